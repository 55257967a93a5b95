/*
 * Provides the ZKCompress.dll functions as built-in code: a table pairs export names with
 * functions, and RegisterCompressModule hands that table to the module registry once.
 */
#include "host/sys/compress.h"

#include "host/base/hostlog.h"
#include "host/sys/module.h"

#include <iterator>
#include <mutex>
#include <zlib.h>

namespace host {

int ZkZipUncompress(void* dst, int dstSize, const void* src, int srcLength)
{
    if (!dst || !src || dstSize <= 0 || srcLength <= 0)
        return 0;
    // Goes in as the room in dst and comes back as the bytes produced. On a failure dst may
    // already hold part of the output.
    uLongf written = static_cast<uLongf>(dstSize);
    if (uncompress(static_cast<Bytef*>(dst), &written, static_cast<const Bytef*>(src), static_cast<uLong>(srcLength))
        != Z_OK)
        return 0;
    return static_cast<int>(written);
}

int ZkZipCompress(void*, int, const void*, int)
{
    HostLog("【ZKCompress.dll】ZK_ZIPCompress is not provided");
    return 0;
}

namespace {

// Drops the signature so that differing functions fit one table; a caller must cast back to the
// exact type before calling.
template <class F> FARPROC Export(F* f) { return reinterpret_cast<FARPROC>(f); }

const BuiltinExport s_aExports[] = {
    { "ZK_ZIPCompress", Export(&ZkZipCompress) },
    { "ZK_ZIPUncompress", Export(&ZkZipUncompress) },
};

const BuiltinModule s_module = { "ZKCompress.dll", s_aExports, std::size(s_aExports) };

} // namespace

void RegisterCompressModule()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { RegisterBuiltinModule(&s_module); });
}

} // namespace host
