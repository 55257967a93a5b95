// Reading one received game message. The record is the whole frame as the socket reassembled it:
// its payload starts at byte 8, or at byte 12 after the status word of a reply (id bit 31), and
// is as long as the header says. Every read names its offset from the payload's start and fails,
// leaving the output untouched, when the field does not lie wholly inside the payload.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "platform/MsgHeader.h"

#include <cstddef>

class CGameRecord {
public:
    // A null record reads as an empty payload of id 0.
    explicit CGameRecord(const MsgHeader* pMsg);

    DWORD GetId() const { return m_pMsg ? m_pMsg->id : 0; }
    BOOL IsReply() const { return (GetId() & MSG_REPLY_FLAG) ? TRUE : FALSE; }
    // The status word of a reply; 0 for other records.
    DWORD GetStatus() const { return IsReply() && m_pMsg ? m_pMsg->status : 0; }
    const MsgHeader* GetFrame() const { return m_pMsg; }
    size_t GetFrameSize() const { return m_pMsg ? static_cast<size_t>(MsgFrameSize(m_pMsg)) : 0; }
    const BYTE* GetPayload() const { return m_pPayload; }
    size_t GetLength() const { return m_nLength; }

    // nBytes bytes at nOffset lie inside the payload.
    BOOL Has(size_t nOffset, size_t nBytes) const;

    BOOL ReadInt(size_t nOffset, int* pOut) const;
    BOOL ReadDword(size_t nOffset, DWORD* pOut) const;
    BOOL ReadWord(size_t nOffset, WORD* pOut) const;
    // n consecutive 32-bit fields.
    BOOL ReadInts(size_t nOffset, int* pOut, size_t n) const;
    BOOL ReadBytes(size_t nOffset, void* pOut, size_t n) const;

    // A text field nWidth bytes wide at nOffset: read up to its terminator, the field's end or
    // the payload's end, whichever comes first, into pszOut (nOut bytes, always terminated; a
    // text that fills it is cut before a double-byte character that would not fit). FALSE when
    // no byte of the field lies inside the payload.
    BOOL ReadText(size_t nOffset, size_t nWidth, char* pszOut, size_t nOut) const;
    // A text from nOffset to its terminator or the payload's end. FALSE when nOffset lies at or
    // past the payload's end.
    BOOL ReadTrailingText(size_t nOffset, CString* pOut) const;

private:
    const MsgHeader* m_pMsg;
    const BYTE* m_pPayload;
    size_t m_nLength;
};
