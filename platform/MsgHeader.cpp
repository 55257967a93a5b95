/*
 * Builds message frames and turns compressed ones into plain ones. InflateFrame checks the
 * announced raw size against the shared cap before it allocates, gets the decompressor from
 * LoadZip and writes the result behind a copy of the header. LoadZip caches the function under
 * s_zipLock, but the decompression itself runs outside that lock. The caller owns the blocks
 * returned.
 */
#include "platform/MsgHeader.h"

#include "host/sys/module.h"
#include "host/sys/sync.h"
#include "host/sys/zip.h"
#include "platform/LogFile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// destLen holds the room in dest on entry and the bytes written on return; a result of 0 means
// success.
typedef int (*UncompressFn)(BYTE* dest, ULONG* destLen, const BYTE* source, ULONG sourceLen);

std::atomic<DWORD> s_dwMaxFrame { 16u << 20 };

// "ZKZip.dll" stays loaded once both exports resolved; a failed load is tried again next time.
CCriticalSection s_zipLock;
UncompressFn s_pfnUncompress = nullptr;
HMODULE s_hZip = nullptr;

UncompressFn LoadZip()
{
    CSingleLock lock(&s_zipLock, TRUE);
    if (s_pfnUncompress)
        return s_pfnUncompress;
    host::RegisterZipModule();
    HMODULE module = LoadLibrary("ZKZip.dll");
    // This export is looked up just to accept the library; its address is not kept.
    FARPROC compress = module ? GetProcAddress(module, "compress") : nullptr;
    FARPROC uncompress = module ? GetProcAddress(module, "uncompress") : nullptr;
    if (!module || !compress || !uncompress) {
        theLog.Printf("【InflateFrame】load of ZKZip.dll failed");
        if (module)
            FreeLibrary(module);
        return nullptr;
    }
    s_hZip = module;
    s_pfnUncompress = reinterpret_cast<UncompressFn>(uncompress);
    return s_pfnUncompress;
}

} // namespace

void ForgetZipLibraryForTest()
{
    // A pointer that LoadZip has already returned is used without the lock, so no InflateFrame may
    // be running when the library is freed here.
    CSingleLock lock(&s_zipLock, TRUE);
    if (s_hZip)
        FreeLibrary(s_hZip);
    s_hZip = nullptr;
    s_pfnUncompress = nullptr;
}

DWORD GetMaxFrameSize() { return s_dwMaxFrame.load(); }
void SetMaxFrameSize(DWORD dwBytes) { s_dwMaxFrame.store(dwBytes); }

MsgHeader* InflateFrame(const MsgHeader* frame)
{
    if (!frame || !(frame->id & MSG_COMPRESSED_FLAG))
        return nullptr;
    const size_t head = MsgHeaderSize(frame->id);
    if (frame->len < 4) {
        theLog.Printf("【InflateFrame】message %08X: payload of %u bytes has no raw size", frame->id, frame->len);
        return nullptr;
    }
    const BYTE* payload = MsgPayload(frame);
    DWORD raw;
    std::memcpy(&raw, payload, sizeof raw);
    // The header counts towards the cap: at 16 MiB a reply, with its 12 header bytes, may inflate
    // to 16777204 bytes at most.
    if (raw > GetMaxFrameSize() || raw > GetMaxFrameSize() - head) {
        theLog.Printf(
            "【InflateFrame】message %08X: raw size %u above the limit of %u", frame->id, raw, GetMaxFrameSize());
        return nullptr;
    }
    UncompressFn pfn = LoadZip();
    if (!pfn)
        return nullptr;
    // The spare byte after the payload is not set, so readers must go by len and not expect a
    // terminator.
    BYTE* block = static_cast<BYTE*>(std::malloc(head + raw + 1));
    if (!block) {
        theLog.Printf("【InflateFrame】no memory for %u bytes", raw);
        return nullptr;
    }
    ULONG produced = raw;
    int r = pfn(block + head, &produced, payload + 4, frame->len - 4);
    if (r != 0 || produced > raw) {
        theLog.Printf("【InflateFrame】message %08X: damaged payload (%d)", frame->id, r);
        std::free(block);
        return nullptr;
    }
    // Copying head bytes instead of sizeof(MsgHeader) takes the status word along for a reply
    // only. Clearing bit 30 afterwards does not move the payload, as the header size depends on
    // bit 31 alone.
    std::memcpy(block, frame, head);
    MsgHeader* out = reinterpret_cast<MsgHeader*>(block);
    out->id &= ~MSG_COMPRESSED_FLAG;
    out->len = produced;
    return out;
}

MsgHeader* NewMsgFrame(DWORD id, const void* payload, DWORD len, DWORD status)
{
    const size_t head = MsgHeaderSize(id);
    // With an 8-byte header and no payload the four extra bytes still make the block 12 bytes, a
    // whole MsgHeader.
    MsgHeader* msg = static_cast<MsgHeader*>(std::calloc(1, head + len + 4));
    if (!msg)
        return nullptr;
    msg->id = id;
    msg->len = len;
    if (head == 12)
        msg->status = status;
    if (len)
        std::memcpy(reinterpret_cast<BYTE*>(msg) + head, payload, len);
    return msg;
}
