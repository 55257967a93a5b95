// The stream filters that the server installs with platform message 352. The routines are machine
// code from the server and run only in our own interpreter; a fault closes the connection, since
// from then on neither direction of the stream could be decoded.
#include "platform/LogFile.h"
#include "platform/X86Filter.h"
#include "platform/ZKSocket.h"

#include <cstdlib>
#include <cstring>

namespace {

void LogFault(const char* where, const BYTE* code, UINT len, const X86Result& r)
{
    char text[512];
    CX86Filter::FormatFault(text, sizeof text, code, len, r);
    theLog.Printf("【%s】%s", where, text);
}

bool RoutineSizeOk(DWORD n) { return n > 0 && n <= CX86Filter::MAX_ROUTINE; }

// A call that stayed in its own budget, counted against the running one; false past it.
bool WithinSpending(
    CX86Spending& spending, const char* where, const BYTE* code, UINT codeLen, int len, const X86Result& r)
{
    if (spending.Add(static_cast<UINT>(len), r.nSteps))
        return true;
    theLog.Printf("【%s】filter fault: %llu instructions on the last %llu bytes filtered, more than %llu a byte; "
                  "routine %u bytes, CRC-32 0x%08X",
        where, static_cast<unsigned long long>(spending.Steps()), static_cast<unsigned long long>(spending.Bytes()),
        static_cast<unsigned long long>(CX86Spending::PER_BYTE), codeLen, CX86Filter::Crc32(code, codeLen));
    return false;
}

} // namespace

void CZKSocket::OnSetFilters(MsgHeader* frame)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(frame) + MsgHeaderSize(frame->id);
    const DWORD n = frame->len;
    int sendState = 0;
    int recvState = 0;
    DWORD sendLen = 0;
    DWORD recvLen = 0;
    if (n >= 16) {
        std::memcpy(&sendState, p, 4);
        std::memcpy(&recvState, p + 4, 4);
        std::memcpy(&sendLen, p + 8, 4);
        std::memcpy(&recvLen, p + 12, 4);
    }
    // In 64 bits: two sizes near 4 GiB must not wrap round to something that fits.
    if (n < 16 || 16ull + sendLen + recvLen > n) {
        theLog.Printf("【CZKSocket::OnSetFilters】payload of %u bytes does not hold routines of %u and %u bytes", n,
            sendLen, recvLen);
        OnClose(ZKERR_BAD_FRAME);
        return;
    }
    if (!RoutineSizeOk(sendLen) || !RoutineSizeOk(recvLen)) {
        theLog.Printf("【CZKSocket::OnSetFilters】routines of %u and %u bytes refused (1 to %u allowed)", sendLen,
            recvLen, CX86Filter::MAX_ROUTINE);
        OnClose(ZKERR_BAD_FRAME);
        return;
    }
    BYTE* sendCode = static_cast<BYTE*>(std::malloc(sendLen));
    BYTE* recvCode = static_cast<BYTE*>(std::malloc(recvLen));
    if (!sendCode || !recvCode) {
        std::free(sendCode);
        std::free(recvCode);
        theLog.Printf("【CZKSocket::OnSetFilters】no memory for the routines");
        OnClose(-1);
        return;
    }
    std::memcpy(sendCode, p + 16, sendLen);
    std::memcpy(recvCode, p + 16 + sendLen, recvLen);
    // A worker may be sending: the send filter changes only between two whole sends.
    EnterCriticalSection(&m_csSend);
    std::free(m_pSendFilter);
    std::free(m_pRecvFilter);
    m_pSendFilter = sendCode;
    m_pRecvFilter = recvCode;
    m_nSendFilterLen = sendLen;
    m_nRecvFilterLen = recvLen;
    m_nSendState = sendState;
    m_nRecvState = recvState;
    m_bSendFilterOn = TRUE;
    m_bRecvFilterOn = TRUE;
    m_sendSpending.Reset();
    m_recvSpending.Reset();
    LeaveCriticalSection(&m_csSend);
    theLog.Printf("【CZKSocket::OnSetFilters】filters of %u bytes (CRC-32 0x%08X) and %u bytes (CRC-32 0x%08X)",
        sendLen, CX86Filter::Crc32(sendCode, sendLen), recvLen, CX86Filter::Crc32(recvCode, recvLen));
}

BOOL CZKSocket::FilterOutgoing(BYTE* data, int len)
{
    if (m_bFilterFault)
        return FALSE;
    const X86Result r = CX86Filter::Run(m_pSendFilter, m_nSendFilterLen, data, len, &m_nSendState);
    if (r.fault == X86_OK) {
        if (WithinSpending(m_sendSpending, "CZKSocket::FilterOutgoing", m_pSendFilter, m_nSendFilterLen, len, r))
            return TRUE;
    } else {
        LogFault("CZKSocket::FilterOutgoing", m_pSendFilter, m_nSendFilterLen, r);
    }
    m_bFilterFault = TRUE;
    return FALSE;
}

BOOL CZKSocket::FilterIncoming(BYTE* data, int len)
{
    // The receive filter and its state belong to the user-interface thread; only the fault flag
    // is shared with senders.
    if (!m_bFilterFault) {
        const X86Result r = CX86Filter::Run(m_pRecvFilter, m_nRecvFilterLen, data, len, &m_nRecvState);
        if (r.fault == X86_OK) {
            if (WithinSpending(m_recvSpending, "CZKSocket::FilterIncoming", m_pRecvFilter, m_nRecvFilterLen, len, r))
                return TRUE;
        } else {
            LogFault("CZKSocket::FilterIncoming", m_pRecvFilter, m_nRecvFilterLen, r);
        }
        m_bFilterFault = TRUE;
    }
    // Whatever the routine left half done is not handed on.
    std::memset(data, 0, static_cast<size_t>(len));
    return FALSE;
}
