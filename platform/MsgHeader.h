// The frame of the game connection, both ways, little-endian: {u32 id; u32 len; u32 status only
// when bit 31 of id is set} and len payload bytes. Frames live in runtime-heap blocks that start
// with the header; the status word is valid only in replies.
#pragma once

#include "host/base/types.h"

#include <cstddef>

#define MSG_REPLY_FLAG 0x80000000u
#define MSG_COMPRESSED_FLAG 0x40000000u
#define PLATMSG_KICKED 0xFFFFFFFFu
// The largest whole frame the client sends (header and payload).
#define MAX_MSG_SIZE 0x10000

struct MsgHeader {
    DWORD id;
    DWORD len;
    DWORD status; // replies only: the payload starts here otherwise
};
static_assert(sizeof(MsgHeader) == 12, "wire header");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "frames are read in place");

// 12 for a reply or status frame, else 8.
inline size_t MsgHeaderSize(DWORD id) { return (id & MSG_REPLY_FLAG) ? 12 : 8; }
// Header and payload, computed without overflow.
inline unsigned long long MsgFrameSize(const MsgHeader* msg)
{
    return MsgHeaderSize(msg->id) + static_cast<unsigned long long>(msg->len);
}
inline BYTE* MsgPayload(MsgHeader* msg) { return reinterpret_cast<BYTE*>(msg) + MsgHeaderSize(msg->id); }
inline const BYTE* MsgPayload(const MsgHeader* msg)
{
    return reinterpret_cast<const BYTE*>(msg) + MsgHeaderSize(msg->id);
}
// Bit 30 marks a compressed payload, except on the kick-out id.
inline bool IsCompressedMsg(DWORD id) { return (id & MSG_COMPRESSED_FLAG) && id != PLATMSG_KICKED; }

// A frame of the id and payload in a new runtime-heap block (free it), as Request takes it: the
// status word only for ids with bit 31, four zero bytes after the payload. Null without memory.
MsgHeader* NewMsgFrame(DWORD id, const void* payload, DWORD len, DWORD status = 0);

// The cap on an incoming frame and on an inflated payload (16 MiB unless set).
DWORD GetMaxFrameSize();
void SetMaxFrameSize(DWORD dwBytes);

// The frame with its payload inflated through "ZKZip.dll": a new block (free it) holding the
// header as received with bit 30 cleared and len the bytes produced, then the payload. Null for
// a null frame, bit 30 clear, a payload shorter than its raw-size word, a raw size above the
// cap, a missing library (tried again on the next call), no memory or a damaged stream; each
// failure but the first two writes a log line. The frame must hold its whole payload.
MsgHeader* InflateFrame(const MsgHeader* frame);

// Tests make the next compressed frame load the library again.
void ForgetZipLibraryForTest();
