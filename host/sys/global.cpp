/*
 * Backs movable and fixed global memory alike with a zero-filled byte vector, held in an object
 * behind a host handle. Callers allocate, lock to get the address, unlock and free. Calls on a
 * live block turn the handle back into that object and, where they touch its bytes or lock count,
 * hold the block's own mutex, so work on different blocks does not wait.
 */
#include "host/sys/global.h"

#include "host/base/error.h"
#include "host/base/handle.h"

#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr SIZE_T kMaxBlock = SIZE_T(1) << 30;

class GlobalBlock : public host::HandleObject {
public:
    std::mutex lock;
    std::vector<BYTE> vBytes;
    int nLocks = 0;
};

std::shared_ptr<GlobalBlock> Lookup(HGLOBAL h) { return host::LookupHandleAs<GlobalBlock>(h, host::HandleKind::Other); }

} // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    (void)uFlags; // new bytes are always zero
    if (dwBytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto block = std::make_shared<GlobalBlock>();
    try {
        block->vBytes.resize(dwBytes);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return host::IssueHandle(host::HandleKind::Other, block);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    (void)uFlags;
    auto block = Lookup(hMem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (dwBytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(block->lock);
    try {
        // The vector may move when it grows, so an address from an earlier GlobalLock must be
        // fetched again; hMem itself stays the same. If the resize throws, the old bytes and size
        // remain.
        block->vBytes.resize(dwBytes);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return hMem;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    auto block = Lookup(hMem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(block->lock);
    ++block->nLocks;
    // An empty block still gives a pointer that no byte is read through.
    static BYTE s_empty = 0;
    return block->vBytes.empty() ? &s_empty : block->vBytes.data();
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    auto block = Lookup(hMem);
    if (!block)
        return FALSE;
    std::lock_guard<std::mutex> guard(block->lock);
    if (block->nLocks > 0)
        --block->nLocks;
    // TRUE while locks remain: after two GlobalLock calls the first unlock gives TRUE, the second
    // FALSE.
    return block->nLocks > 0;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    auto block = Lookup(hMem);
    if (!block)
        return 0;
    std::lock_guard<std::mutex> guard(block->lock);
    return block->vBytes.size();
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (!hMem)
        return nullptr;
    // The lookup checks for a GlobalBlock first, because ReleaseHandle is told only the kind.
    if (!Lookup(hMem) || !host::ReleaseHandle(hMem, host::HandleKind::Other)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}
