/*
 * Reads typed fields from one received message, checking each against the payload's length. Has is
 * the range test behind the fixed-size and counted reads; the two text reads check only their
 * offset and clip the length instead. The record borrows the message, so the frame must outlive
 * it.
 */
#include "table/GameRecord.h"

#include "platform/PlatformMsg.h"

#include <algorithm>
#include <cstring>

CGameRecord::CGameRecord(const MsgHeader* pMsg)
    : m_pMsg(pMsg)
    , m_pPayload(pMsg ? MsgPayload(pMsg) : nullptr)
    , m_nLength(pMsg ? pMsg->len : 0)
{
}

BOOL CGameRecord::Has(size_t nOffset, size_t nBytes) const
{
    // Subtracting only after the first test keeps large arguments from wrapping: with 10 bytes of
    // payload, offset 8 and size 4 compare 4 with the 2 left and fail.
    return nOffset <= m_nLength && nBytes <= m_nLength - nOffset ? TRUE : FALSE;
}

BOOL CGameRecord::ReadInt(size_t nOffset, int* pOut) const
{
    if (!Has(nOffset, 4))
        return FALSE;
    *pOut = PayloadI32(m_pPayload + nOffset);
    return TRUE;
}

BOOL CGameRecord::ReadDword(size_t nOffset, DWORD* pOut) const
{
    if (!Has(nOffset, 4))
        return FALSE;
    *pOut = PayloadU32(m_pPayload + nOffset);
    return TRUE;
}

BOOL CGameRecord::ReadWord(size_t nOffset, WORD* pOut) const
{
    if (!Has(nOffset, 2))
        return FALSE;
    *pOut = PayloadU16(m_pPayload + nOffset);
    return TRUE;
}

BOOL CGameRecord::ReadInts(size_t nOffset, int* pOut, size_t n) const
{
    // The count is tested first so that n * 4 cannot overflow.
    if (n > m_nLength / 4 || !Has(nOffset, n * 4))
        return FALSE;
    for (size_t i = 0; i < n; ++i)
        pOut[i] = PayloadI32(m_pPayload + nOffset + i * 4);
    return TRUE;
}

BOOL CGameRecord::ReadBytes(size_t nOffset, void* pOut, size_t n) const
{
    if (!Has(nOffset, n))
        return FALSE;
    // A null record passes Has(0, 0) with a null payload, which memcpy must not be given.
    if (n)
        std::memcpy(pOut, m_pPayload + nOffset, n);
    return TRUE;
}

BOOL CGameRecord::ReadText(size_t nOffset, size_t nWidth, char* pszOut, size_t nOut) const
{
    if (!pszOut || nOut == 0 || nWidth == 0 || nOffset >= m_nLength)
        return FALSE;
    const BYTE* p = m_pPayload + nOffset;
    // At offset 20 with width 16 and 30 bytes of payload, at most 10 bytes are searched.
    const size_t n = BoundedLength(p, std::min(nWidth, m_nLength - nOffset));
    const size_t cut = std::min(n, nOut);
    std::memcpy(pszOut, p, cut);
    if (cut < nOut)
        pszOut[cut] = '\0';
    else
        TerminateInWidth(pszOut, nOut);
    return TRUE;
}

BOOL CGameRecord::ReadTrailingText(size_t nOffset, CString* pOut) const
{
    if (nOffset >= m_nLength)
        return FALSE;
    *pOut = ::ReadTrailingText(m_pPayload + nOffset, m_nLength - nOffset);
    return TRUE;
}
