/*
 * Offers zlib decompression under the exports of a built-in module; its compress entry only logs
 * and returns an error.
 */
#include "host/sys/zip.h"

#include "host/base/hostlog.h"
#include "host/sys/module.h"

#include <iterator>
#include <mutex>
#include <zlib.h>

namespace host {

int ZipUncompress(BYTE* dest, ULONG* pdwDestLen, const BYTE* source, ULONG dwSourceLen)
{
    // A null pointer is accepted only with a length of zero.
    if (!pdwDestLen || (!dest && *pdwDestLen) || (!source && dwSourceLen))
        return Z_STREAM_ERROR;
    // zlib's length type can be wider than ULONG, so it gets its own variable instead of a cast
    // pointer.
    uLongf written = *pdwDestLen;
    // zlib wants a non-null output pointer even for an empty result.
    Bytef empty = 0;
    int r = uncompress(dest ? dest : &empty, &written, source ? source : &empty, dwSourceLen);
    // On failure the caller's length stays as it was.
    if (r == Z_OK)
        *pdwDestLen = static_cast<ULONG>(written);
    return r;
}

int ZipCompress(BYTE*, ULONG*, const BYTE*, ULONG)
{
    HostLog("【ZKZip.dll】compress is not provided");
    return Z_STREAM_ERROR;
}

namespace {

// Callers must cast back to the real signature.
template <class F> FARPROC Export(F* f) { return reinterpret_cast<FARPROC>(f); }

const BuiltinExport s_aExports[] = {
    { "compress", Export(&ZipCompress) },
    { "uncompress", Export(&ZipUncompress) },
};

const BuiltinModule s_module = { "ZKZip.dll", s_aExports, std::size(s_aExports) };

} // namespace

void RegisterZipModule()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { RegisterBuiltinModule(&s_module); });
}

} // namespace host
