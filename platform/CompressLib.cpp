/*
 * Unpacks size-prefixed buffers through a function found in a library that is loaded on first use.
 * UnpackSizedBuffer checks its input and then asks LoadCompressLibrary, which keeps its outcome in
 * one atomic state, so that later calls read it without the lock. The function pointer may be used
 * only after the state has read kLoaded.
 */
#include "platform/CompressLib.h"

#include "host/sys/compress.h"
#include "host/sys/crt.h"
#include "host/sys/module.h"
#include "host/sys/sync.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"

#include <atomic>
#include <new>

namespace {

typedef int (*ZipFn)(void* dst, int dstSize, const void* src, int srcLength);

enum LoadState { kNotTried, kLoaded, kFailed };

std::atomic<int> s_nState { kNotTried };
std::atomic<ZipFn> s_pfnUncompress { nullptr };
HMODULE s_hModule = nullptr;

CCriticalSection& LoadLock()
{
    static CCriticalSection s_lock;
    return s_lock;
}

} // namespace

BOOL LoadCompressLibrary()
{
    const int state = s_nState.load(std::memory_order_acquire);
    if (state != kNotTried)
        return state == kLoaded ? TRUE : FALSE;
    CSingleLock lock(&LoadLock(), TRUE);
    if (s_nState.load(std::memory_order_relaxed) != kNotTried) // loaded while we waited
        return s_nState.load(std::memory_order_relaxed) == kLoaded ? TRUE : FALSE;
    host::RegisterCompressModule();
    char path[MAX_PATH];
    if (g_skinPaths.szLibraryFolder[0])
        _snprintf(path, sizeof(path), "%s\\ZKCompress.dll", g_skinPaths.szLibraryFolder);
    else
        _snprintf(path, sizeof(path), "ZKCompress.dll");
    HMODULE module = LoadLibrary(path);
    FARPROC compress = module ? GetProcAddress(module, "ZK_ZIPCompress") : nullptr;
    FARPROC uncompress = module ? GetProcAddress(module, "ZK_ZIPUncompress") : nullptr;
    // The compress export is only tested for: a library with one of the pair counts as failed, and
    // the address is not kept.
    if (!module || !compress || !uncompress) {
        theLog.Printf("【LoadCompressLibrary】load of %s failed", path);
        if (module)
            FreeLibrary(module);
        s_nState.store(kFailed, std::memory_order_release);
        return FALSE;
    }
    s_hModule = module;
    s_pfnUncompress.store(reinterpret_cast<ZipFn>(uncompress), std::memory_order_relaxed);
    // This release store must come last. A thread that reads kLoaded with acquire then also sees
    // the pointer, which is why the pointer itself can be stored and loaded relaxed.
    s_nState.store(kLoaded, std::memory_order_release);
    return TRUE;
}

BYTE* UnpackSizedBuffer(const void* data, int* length)
{
    if (!data || !length || *length <= 4) {
        theLog.Printf("【UnpackSizedBuffer】input of %d bytes is too short", length ? *length : -1);
        return nullptr;
    }
    const BYTE* p = static_cast<const BYTE*>(data);
    // The first byte is the lowest: 00 00 01 00 declares 65536 bytes.
    const DWORD size = static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16
        | static_cast<DWORD>(p[3]) << 24;
    // The limit, 16777216, also keeps the size positive when it is cast to int for the call.
    if (size == 0 || size > kMaxUnpackedSize) {
        theLog.Printf("【UnpackSizedBuffer】declared size %lu refused", static_cast<unsigned long>(size));
        return nullptr;
    }
    if (!LoadCompressLibrary())
        return nullptr;
    BYTE* block = new (std::nothrow) BYTE[size];
    if (!block) {
        theLog.Printf("【UnpackSizedBuffer】no memory for %lu bytes", static_cast<unsigned long>(size));
        return nullptr;
    }
    const ZipFn uncompress = s_pfnUncompress.load(std::memory_order_relaxed);
    const int produced = uncompress(block, static_cast<int>(size), p + 4, *length - 4);
    // On failure *length keeps the input's length; on success it becomes the count produced, not
    // the declared size.
    if (produced <= 0) {
        delete[] block;
        return nullptr;
    }
    *length = produced;
    return block;
}

// Call it only while nothing is unpacking, because the unpacker calls into the library without
// holding the lock.
void ResetCompressLibraryForTest()
{
    CSingleLock lock(&LoadLock(), TRUE);
    if (s_hModule)
        FreeLibrary(s_hModule);
    s_hModule = nullptr;
    s_pfnUncompress.store(nullptr);
    s_nState.store(kNotTried);
}
