#include "platform/ZKSocket.h"

#include "host/base/time.h"
#include "host/sys/module.h"
#include "host/sys/process.h"
#include "host/user/afxwin.h"
#include "host/user/message.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

WSADATA s_wsaData;

// The login requests: while one waits, every other request is refused.
bool IsLoginRequest(DWORD id) { return id == 256 || id == 512; }

} // namespace

CZKSocket::CZKSocket()
{
    std::memset(m_aWaiters, 0, sizeof m_aWaiters);
    ResetState();
}

CZKSocket::~CZKSocket()
{
    Close();
    FreeLoginReply();
}

BOOL CZKSocket::SocketInit() { return AfxSocketInit(&s_wsaData); }

const WSADATA& CZKSocket::GetWsaData() { return s_wsaData; }

void CZKSocket::ResetState()
{
    // A handle still attached is closed rather than forgotten, so no descriptor is left behind.
    if (m_hSocket != INVALID_SOCKET)
        CSocket::Close();
    m_nConnectState = 0;
    m_nLastError = ZKERR_NONE_RECORDED;
    m_bUserCancelled = FALSE;
    for (ReplyWaiter& w : m_aWaiters) {
        std::free(w.reply);
        std::memset(&w, 0, sizeof w);
    }
    m_bDispatch = TRUE;
    m_bPending = FALSE;
    m_bHolding = FALSE;
    m_bBacklog = FALSE;
    m_dwFrameWait = 0;
    FreeRecvBuffer();
    FreeHeldFrames();
    m_bProxyEnable = FALSE;
    EnterCriticalSection(&m_csSend);
    m_bLoginBusy = FALSE;
    m_bSendFilterOn = FALSE;
    m_bRecvFilterOn = FALSE;
    std::free(m_pSendFilter);
    std::free(m_pRecvFilter);
    m_pSendFilter = nullptr;
    m_pRecvFilter = nullptr;
    m_nSendFilterLen = 0;
    m_nRecvFilterLen = 0;
    m_bFilterFault = FALSE;
    m_sendSpending.Reset();
    m_recvSpending.Reset();
    LeaveCriticalSection(&m_csSend);
}

void CZKSocket::FreeRecvBuffer()
{
    std::free(m_pRecvBuf);
    m_pRecvBuf = nullptr;
    m_nRecvLen = 0;
    m_nRecvSize = 0;
}

int CZKSocket::ReceiveFrameBytes(BYTE* into, int n)
{
    const int r = Receive(into, n, 0);
    if (r == 0) {
        CloseWhenDispatched(0); // the end of the stream: closed by the server
        return 0;
    }
    if (r == SOCKET_ERROR) {
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK && err != WSAEINPROGRESS)
            CloseWhenDispatched(err);
        return 0;
    }
    return r;
}

void CZKSocket::FreeHeldFrames()
{
    for (const HeldFrame& h : m_heldFrames)
        std::free(h.frame);
    m_heldFrames.clear();
    m_nHeldBytes = 0;
    m_bHeldClose = FALSE;
    m_nHeldCloseError = 0;
}

void CZKSocket::Close()
{
    // The hall learns that the client has gone however the connection ends.
    UnregisterProcess();
    m_bMayClose = TRUE;
    m_bClosing = TRUE;
    KillConnectThread();
    if (m_bTunnelInUse) {
        Detach();
        CloseTunnel();
        m_bTunnelInUse = FALSE;
    }
    CSocket::Close();
    ResetState();
    m_bClosing = FALSE;
    DestroyTipsPopup();
}

void CZKSocket::OnClose(int nErrorCode)
{
    UnregisterProcess();
    CloseTunnel();
    m_bMayClose = TRUE;
    m_nLastError = nErrorCode;
    if (m_bClosing)
        return;
    CSocket::OnClose(nErrorCode);
    // The reset clears the user's "stop waiting", which must still silence this close's report.
    const BOOL bCancelled = m_bUserCancelled;
    Close();
    m_bUserCancelled = bCancelled;
    ReportError(nErrorCode);
}

void CZKSocket::Disconnect(int)
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    m_nCloseReason = 6;
    OnClose(-1);
}

int CZKSocket::SocketBox(UINT stringId, UINT type)
{
    if (m_pfnMsgBoxId)
        return m_pfnMsgBoxId(stringId, type, 0);
    if (m_pfnMsgBox) {
        char text[1024] = "";
        LoadString(AfxGetResourceHandle(), stringId, text, sizeof text);
        return m_pfnMsgBox(text, type, 0);
    }
    return DoMessageBoxId(stringId, type, 0);
}

void CZKSocket::ReportError(int error)
{
    if (!m_bMsgBoxAllowed || m_bUserCancelled)
        return;
    UINT id;
    switch (error) {
    case 0:
    case WSAECONNRESET:
        id = 29900;
        break;
    case WSAECONNREFUSED:
        id = 29901;
        break;
    case WSAENETRESET:
        id = 29902;
        break;
    case WSAECONNABORTED:
        id = 29903;
        break;
    case ZKERR_PROXY_CONNECT:
        id = 29904;
        break;
    case ZKERR_PROXY_HANDSHAKE:
        id = 29905;
        break;
    case WSAETIMEDOUT:
        id = 29907;
        break;
    case WSAHOST_NOT_FOUND:
        id = 29909;
        break;
    case ZKERR_CANCELLED:
    case -1:
        return;
    default:
        id = 29906;
        break;
    }
    SocketBox(id, MB_ICONEXCLAMATION);
}

int CZKSocket::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    int r = CSocket::Receive(lpBuf, nBufLen, nFlags);
    if (m_bRecvFilterOn && r != 0 && r != SOCKET_ERROR && !FilterIncoming(static_cast<BYTE*>(lpBuf), r)) {
        // Bytes the filter could not decode are never handed on: the caller closes.
        WSASetLastError(ZKERR_BAD_FRAME);
        return SOCKET_ERROR;
    }
    return r;
}

int CZKSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    EnterCriticalSection(&m_csSend);
    int r;
    if (m_bSendFilterOn && nBufLen > 0) {
        // The filter works on a copy: the caller's bytes never change.
        BYTE* copy = static_cast<BYTE*>(std::malloc(static_cast<size_t>(nBufLen)));
        if (!copy) {
            LeaveCriticalSection(&m_csSend);
            CloseAfterSendFailure(-1);
            return 0;
        }
        std::memcpy(copy, lpBuf, static_cast<size_t>(nBufLen));
        if (!FilterOutgoing(copy, nBufLen)) {
            std::free(copy);
            LeaveCriticalSection(&m_csSend);
            CloseAfterSendFailure(ZKERR_BAD_FRAME);
            WSASetLastError(ZKERR_BAD_FRAME);
            return 0;
        }
        r = CSocket::Send(copy, nBufLen, nFlags);
        int err = WSAGetLastError();
        std::free(copy);
        WSASetLastError(err);
    } else {
        r = CSocket::Send(lpBuf, nBufLen, nFlags);
    }
    LeaveCriticalSection(&m_csSend);
    return r;
}

void CZKSocket::CloseAfterSendFailure(int error)
{
    if (!IsOwnerThread()) {
        PostCloseNotification(error);
        return;
    }
    if (m_hSocket != INVALID_SOCKET)
        OnClose(error);
}

BOOL CZKSocket::Request(MsgHeader* msg, MsgHeader** reply, UINT replyId)
{
    const BOOL bOwner = IsOwnerThread();
    EnterCriticalSection(&m_csSend);
    if ((m_hSocket == INVALID_SOCKET && !m_bTunnelInUse) || m_bLoginBusy) {
        LeaveCriticalSection(&m_csSend);
        return FALSE;
    }
    if (reply && (!bOwner || (!msg && replyId == 0))) {
        // Replies are waited for on the user-interface thread only, for a known id.
        LeaveCriticalSection(&m_csSend);
        theLog.Printf(
            "【CZKSocket::Request】a reply wait %s refused", bOwner ? "without an id" : "off the owner thread");
        return FALSE;
    }
    if (msg) {
        const unsigned long long size = MsgFrameSize(msg);
        if (size > MAX_MSG_SIZE) {
            LeaveCriticalSection(&m_csSend);
            theLog.Printf("【CZKSocket::Request】message %08X of %llu bytes is too long to send", msg->id, size);
            if (bOwner)
                SocketBox(29674, MB_ICONASTERISK);
            return FALSE;
        }
        int r = Send(msg, static_cast<int>(size), 0);
        if (r == 0 || r == SOCKET_ERROR) {
            const int err = WSAGetLastError();
            const int partial = GetSentBeforeError();
            LeaveCriticalSection(&m_csSend);
            theLog.Printf("【CZKSocket::Request】send of message %08X failed (%d, %d of %llu bytes sent)", msg->id, err,
                partial, size);
            // Part of the frame left: a retry would corrupt the stream, so the connection ends.
            if (partial > 0)
                CloseAfterSendFailure(err);
            WSASetLastError(err);
            return FALSE;
        }
    }
    LeaveCriticalSection(&m_csSend);
    if (!reply)
        return TRUE;

    const DWORD awaited = replyId ? replyId : (msg->id | MSG_REPLY_FLAG);
    int slot = -1;
    for (int i = 0; i < ZK_MAX_WAITERS && slot < 0; ++i)
        if (!m_aWaiters[i].inUse)
            slot = i;
    if (slot < 0) {
        theLog.Printf("【CZKSocket::Request】no free reply waiter for %08X", awaited);
        OnClose(m_nLastError);
        return FALSE;
    }
    ReplyWaiter& w = m_aWaiters[slot];
    w.replyId = awaited;
    std::free(w.reply);
    w.reply = nullptr;
    w.done = FALSE;
    w.inUse = TRUE;
    w.keepReply = reply != KEEP_NOTHING;
    const bool bLogin = msg && IsLoginRequest(msg->id);
    if (bLogin) {
        EnterCriticalSection(&m_csSend);
        m_bLoginBusy = TRUE;
        LeaveCriticalSection(&m_csSend);
    }
    // However the wait ends, the login no longer blocks other requests.
    auto endLogin = [&]() {
        if (!bLogin)
            return;
        EnterCriticalSection(&m_csSend);
        m_bLoginBusy = FALSE;
        LeaveCriticalSection(&m_csSend);
    };

    DWORD start = GetTickCount();
    while (!w.done) {
        if (m_hSocket == INVALID_SOCKET && !m_bTunnelInUse) {
            w.inUse = FALSE;
            endLogin();
            return FALSE;
        }
        if (!WaitStep(&start, TRUE)) {
            w.inUse = FALSE;
            endLogin();
            if (reply != KEEP_NOTHING)
                OnClose(m_nLastError);
            WSASetLastError(ZKERR_REPLY_GIVEN_UP);
            return FALSE;
        }
    }
    if (m_hSocket == INVALID_SOCKET && !m_bTunnelInUse) {
        endLogin();
        return FALSE;
    }
    w.inUse = FALSE;
    if (reply != KEEP_NOTHING) {
        *reply = w.reply;
        w.reply = nullptr;
    }
    endLogin();
    return TRUE;
}

BOOL CZKSocket::WaitStep(DWORD* startTick, BOOL pump)
{
    const DWORD elapsed = (GetTickCount() - *startTick) / 1000;
    if (elapsed >= static_cast<DWORD>(m_nReplyTimeout)) {
        if (!m_bMsgBoxAllowed) {
            m_nLastError = WSAETIMEDOUT;
            return FALSE;
        }
        if (SocketBox(29910, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            if (m_pCancelFlag)
                *m_pCancelFlag = TRUE;
            m_bUserCancelled = TRUE;
            m_nLastError = WSAETIMEDOUT;
            return FALSE;
        }
        *startTick = GetTickCount();
    }
    if (m_pCancelFlag && *m_pCancelFlag) {
        m_bUserCancelled = TRUE;
        m_nLastError = ZKERR_CANCELLED;
        return FALSE;
    }
    if (pump)
        PumpOneMessage();
    else
        Sleep(10);
    return TRUE;
}

void CZKSocket::PumpOneMessage()
{
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        Sleep(1);
        return;
    }
    if (!GetMessage(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop that ends the program
        return;
    }
    CWinApp* app = AfxGetApp();
    if (app && app->m_nThreadID && app->m_nThreadID != GetCurrentThreadId())
        app = nullptr;
    if (!app || !app->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void CZKSocket::SuspendDispatch()
{
    m_bDispatch = FALSE;
    m_bHolding = TRUE;
    // Reading goes on, so that what the connection itself needs is answered meanwhile; the
    // peer's close is taken once the frames before it are dispatched.
    if (m_hSocket != INVALID_SOCKET)
        AsyncSelect(FD_READ);
}

void CZKSocket::ResumeDispatch()
{
    if (m_bDispatch)
        return;
    m_bDispatch = TRUE;
    m_bHolding = FALSE;
    if (m_hSocket == INVALID_SOCKET)
        return;
    if (!m_heldFrames.empty()) {
        // Inside a dispatch the frames held wait until it returns.
        if (m_nReceiveDepth == 0)
            DispatchHeld();
        return;
    }
    // Switching notifications on queues one at once when a frame is waiting.
    AsyncSelect(FD_ALL_EVENTS);
    if (m_bPending) {
        m_bPending = FALSE;
        if (m_nReceiveDepth == 0)
            OnReceive(0);
    }
}

BOOL CZKSocket::IsAnsweredAtOnce(const MsgHeader* frame) const { return frame->id == PLATMSG_QUERY_ADDR; }

void CZKSocket::Dispatch(MsgHeader* frame)
{
    ++m_nReceiveDepth;
    try {
        OnMessage(frame);
    } catch (...) {
        theLog.Printf("【CZKSocket::OnReceive】[exception] in OnMessage of message %08X", frame->id);
        std::fflush(stderr);
        std::_Exit(1);
    }
    --m_nReceiveDepth;
    m_dwFrameWait = 0;
    std::free(frame);
}

void CZKSocket::DispatchHeld()
{
    while (m_bDispatch && !m_heldFrames.empty() && !host::IsQuitPending()) {
        const HeldFrame h = m_heldFrames.front();
        m_heldFrames.pop_front();
        m_nHeldBytes -= h.nBytes;
        m_dwFrameWait = GetTickCount() - h.dwSince;
        Dispatch(h.frame);
        if (m_hSocket == INVALID_SOCKET)
            return; // closed by a handler, with what it still held
    }
    if (!m_bDispatch || !m_heldFrames.empty())
        return;
    if (m_bHeldClose) {
        const int error = m_nHeldCloseError;
        m_bHeldClose = FALSE;
        OnClose(error);
        return;
    }
    AsyncSelect(FD_ALL_EVENTS);
    if (m_bPending) {
        m_bPending = FALSE;
        OnReceive(0);
    }
}

void CZKSocket::CloseWhenDispatched(int error)
{
    if (m_heldFrames.empty()) {
        OnClose(error);
        return;
    }
    m_bHeldClose = TRUE;
    m_nHeldCloseError = error;
}

void CZKSocket::NoteBacklog()
{
    if (!m_bBacklog) {
        m_bBacklog = TRUE;
        m_dwBacklogSince = GetTickCount();
    }
}

void CZKSocket::OnReceive(int nErrorCode)
{
    if (m_bHeldClose)
        return; // the connection ends once the frames held before dispatch
    m_nLastError = nErrorCode;
    if (nErrorCode) {
        CloseWhenDispatched(nErrorCode);
        return;
    }
    // A program that is ending takes no more frames: each read queues the next notification,
    // and a backlog would then keep the quit from ever coming up. Unread bytes also wait while
    // a reader of its own holds the socket, and while the frames held fill their room.
    const BOOL bHold = !m_bDispatch || !m_heldFrames.empty();
    if ((!m_bDispatch && !m_bHolding) || (bHold && m_nHeldBytes >= kHeldBytesMax) || host::IsQuitPending()) {
        m_bPending = TRUE;
        NoteBacklog();
        return;
    }
    DWORD waiting = 0;
    if (!IOCtl(FIONREAD, &waiting)) {
        CloseWhenDispatched(WSAGetLastError());
        return;
    }
    if (waiting == 0) {
        m_bBacklog = FALSE;
        AsyncSelect(0);
        AsyncSelect(bHold ? FD_READ : FD_ALL_EVENTS);
        return;
    }
    NoteBacklog();
    // The first 8 bytes of a frame gather in the socket itself; once they are there, the frame's
    // block is made at the size they give and takes the rest, in this notification already when
    // the rest's bytes wait. Never a byte past the current frame.
    DWORD taken = 0;
    if (m_nRecvLen < 8) {
        const int r = ReceiveFrameBytes(m_abRecvHead + m_nRecvLen, 8 - m_nRecvLen);
        if (r <= 0)
            return;
        m_nRecvLen += static_cast<DWORD>(r);
        taken += static_cast<DWORD>(r);
        if (m_nRecvLen < 8)
            return;
        const unsigned long long full = MsgFrameSize(reinterpret_cast<const MsgHeader*>(m_abRecvHead));
        if (full > GetMaxFrameSize()) {
            theLog.Printf("【CZKSocket::OnReceive】frame of %llu bytes above the limit of %u", full, GetMaxFrameSize());
            CloseWhenDispatched(ZKERR_BAD_FRAME);
            return;
        }
        m_pRecvBuf = static_cast<BYTE*>(std::malloc(static_cast<size_t>(full)));
        if (!m_pRecvBuf) {
            theLog.Printf("【CZKSocket::OnReceive】no memory for %llu bytes", full);
            CloseWhenDispatched(m_nLastError);
            return;
        }
        std::memcpy(m_pRecvBuf, m_abRecvHead, 8);
        m_nRecvSize = static_cast<DWORD>(full);
    }
    if (m_nRecvLen < m_nRecvSize) {
        if (taken >= waiting)
            return; // the rest comes with the next notification
        // as much of the rest as has come, which may be more than was counted
        const int r = ReceiveFrameBytes(m_pRecvBuf + m_nRecvLen, static_cast<int>(m_nRecvSize - m_nRecvLen));
        if (r <= 0)
            return;
        m_nRecvLen += static_cast<DWORD>(r);
        taken += static_cast<DWORD>(r);
        if (m_nRecvLen < m_nRecvSize)
            return;
    }

    // One whole frame: how long it waited unread, and whether unread bytes still wait behind it
    // (asked again only when those counted at the start were all taken).
    m_dwFrameWait = GetTickCount() - m_dwBacklogSince;
    DWORD behind = taken < waiting ? waiting - taken : 0;
    if (behind == 0 && !IOCtl(FIONREAD, &behind))
        behind = 0;
    if (behind == 0)
        m_bBacklog = FALSE;
    // It leaves the receive buffer.
    MsgHeader* raw = reinterpret_cast<MsgHeader*>(m_pRecvBuf);
    m_pRecvBuf = nullptr;
    m_nRecvLen = 0;
    m_nRecvSize = 0;
    MsgHeader* frame = raw;
    if (IsCompressedMsg(raw->id)) {
        frame = InflateFrame(raw);
        std::free(raw);
        if (!frame) {
            CloseWhenDispatched(ZKERR_BAD_FRAME);
            return;
        }
    }
    for (ReplyWaiter& w : m_aWaiters) {
        if (!w.inUse || w.replyId != frame->id)
            continue;
        w.done = TRUE;
        if (w.keepReply) {
            std::free(w.reply);
            w.reply = frame;
            return;
        }
    }
    // Behind a suspension, or behind frames that it held, a frame waits its turn.
    if (bHold && !IsAnsweredAtOnce(frame)) {
        const size_t nBytes = static_cast<size_t>(MsgFrameSize(frame));
        m_heldFrames.push_back({ frame, nBytes, m_dwBacklogSince });
        m_nHeldBytes += nBytes;
        m_dwFrameWait = 0;
        return;
    }
    Dispatch(frame);
    if (m_nReceiveDepth == 0 && m_bDispatch && !m_heldFrames.empty())
        DispatchHeld();
}

void CZKSocket::OnAutoPlayChanged(MsgHeader*) { }
void CZKSocket::OnPlayerQuit(MsgHeader*) { }
