/*
 * Turns poll readiness of non-blocking sockets into notification messages handled on the thread
 * that attached each socket. Attach gives the socket a serial, enters it in a shared map and lets
 * AsyncSelect register a wait source; when that fires, SourceReady posts a message to the thread's
 * hidden window, whose procedure finds the socket again by serial and passes the event to
 * Dispatch, which calls the virtual handler. Serial and generation travel in the message, so
 * anything queued for an earlier attachment or event mask is dropped. The blocking send pumps
 * messages on the owner thread and defers the socket's own events until it ends.
 */
#include "host/net/asyncsocket.h"

#include "host/base/error.h"
#include "host/net/internal.h"
#include "host/sys/process.h"
#include "host/user/message.h"
#include "host/user/window.h"

#include <cstring>
#include <mutex>
#include <poll.h>
#include <unordered_map>

// The notification message of the hidden window: wParam = serial | generation << 32,
// lParam = event | error << 16, as WSAAsyncSelect packs it.
#define WM_SOCKET_NOTIFY 0x0373
// A generation that every attachment accepts: closes posted from other threads.
#define ANY_GENERATION 0xFFFFFFFFu

// Lets the free callbacks below, a window procedure and a wait-source lambda, reach the private
// entry points of the class, which names this struct as its friend.
struct AsyncSocketAccess {
    static void Dispatch(CAsyncSocket* p, UINT nGen, long lEvent, int nError) { p->Dispatch(nGen, lEvent, nError); }
    static void SourceReady(CAsyncSocket* p, short revents) { p->SourceReady(revents); }
};

namespace {

std::mutex& MapLock()
{
    // These live to the end: static objects of the program reach them at exit.
    static auto* s_lock = new std::mutex;
    return *s_lock;
}

// Attached sockets by serial. Entries are added and removed on their owner thread, which is
// also the only thread that looks them up to call them.
std::unordered_map<UINT, CAsyncSocket*>& Sockets()
{
    static auto* s_map = new std::unordered_map<UINT, CAsyncSocket*>;
    return *s_map;
}

std::atomic<UINT> s_nNextSerial { 1 };

// The lock is released on return, so the pointer is good only on the owner thread, where no other
// thread can remove the entry meanwhile. Null means the attachment is over.
CAsyncSocket* Lookup(UINT serial)
{
    std::lock_guard<std::mutex> g(MapLock());
    auto it = Sockets().find(serial);
    return it == Sockets().end() ? nullptr : it->second;
}

// Unpacks what Post packed. With serial 5 and generation 3, wParam is 0x0000000300000005: the low
// half finds the socket and the high half goes to Dispatch. A serial that is no longer in the map
// is dropped silently.
LRESULT CALLBACK NotifyProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_SOCKET_NOTIFY)
        return DefWindowProc(hWnd, msg, wParam, lParam);
    UINT serial = static_cast<UINT>(wParam & 0xFFFFFFFFu);
    UINT gen = static_cast<UINT>(static_cast<ULONGLONG>(wParam) >> 32);
    CAsyncSocket* p = Lookup(serial);
    if (p)
        AsyncSocketAccess::Dispatch(
            p, gen, static_cast<long>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
    return 0;
}

// The hidden window of the calling thread that receives its sockets' notifications.
HWND NotifyWindow()
{
    thread_local HWND t_hWnd = nullptr;
    // A window that has been destroyed is replaced; the handle is per thread because messages must
    // arrive on the thread that attached the socket.
    if (t_hWnd && IsWindow(t_hWnd))
        return t_hWnd;
    // The window class is shared by all threads, so it is registered once, while each thread
    // creates its own window.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        WNDCLASS wc {};
        wc.lpfnWndProc = NotifyProc;
        wc.lpszClassName = "ZkSocketNotify";
        RegisterClass(&wc);
    });
    t_hWnd = CreateWindowEx(0, "ZkSocketNotify", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    return t_hWnd;
}

int Fd(SOCKET s) { return host::SocketFd(s); }

// The calling thread's id, asked of the system once per thread (it is a system call).
DWORD SelfId()
{
    thread_local const DWORD t_id = GetCurrentThreadId();
    return t_id;
}

} // namespace

BOOL AfxSocketInit(WSADATA* lpwsaData)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD_WS(1, 1), &data) != 0)
        return FALSE;
    if (lpwsaData)
        *lpwsaData = data;
    return TRUE;
}

CAsyncSocket::CAsyncSocket() { InitializeCriticalSection(&m_csSend); }

CAsyncSocket::~CAsyncSocket()
{
    // The derived part is already destroyed here, so a Close override does not run. The lock is
    // deleted last because Close enters it.
    if (m_hSocket != INVALID_SOCKET)
        CAsyncSocket::Close();
    DeleteCriticalSection(&m_csSend);
}

// Either the new socket ends up attached or it is closed again; on failure the caller has nothing
// to release.
BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent, LPCSTR lpszSocketAddress)
{
    SOCKET s = socket(AF_INET, nSocketType, 0);
    if (s == INVALID_SOCKET)
        return FALSE;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<USHORT>(nSocketPort));
    sa.sin_addr.s_addr = INADDR_ANY;
    if (lpszSocketAddress && *lpszSocketAddress) {
        ULONG addr = inet_addr(lpszSocketAddress);
        if (addr == INADDR_NONE) {
            closesocket(s);
            WSASetLastError(WSAEINVAL);
            return FALSE;
        }
        sa.sin_addr.s_addr = addr;
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || !Attach(s, lEvent)) {
        // Saved first because closesocket may overwrite the error that the caller is to see.
        int err = WSAGetLastError();
        closesocket(s);
        WSASetLastError(err);
        return FALSE;
    }
    return TRUE;
}

// On failure the handle stays the caller's, though it may already be non-blocking. The checks that
// can fail come before any member changes.
BOOL CAsyncSocket::Attach(SOCKET hSocket, long lEvent)
{
    if (hSocket == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    ULONG on = 1;
    if (ioctlsocket(hSocket, FIONBIO, &on) != 0)
        return FALSE;
    HWND hWnd = NotifyWindow();
    if (!hWnd) {
        WSASetLastError(WSAENOBUFS);
        return FALSE;
    }
    EnterCriticalSection(&m_csSend);
    m_hSocket = hSocket;
    // A fresh serial for each attachment is what makes messages queued for an earlier handle miss
    // in Lookup, even when the same object is attached again.
    UINT serial = s_nNextSerial.fetch_add(1);
    m_nSerial.store(serial);
    LeaveCriticalSection(&m_csSend);
    m_dwOwnerThread.store(SelfId());
    m_hNotifyWnd.store(hWnd);
    {
        std::lock_guard<std::mutex> g(MapLock());
        Sockets()[serial] = this;
    }
    // Makes the first writable poll give one write notification if FD_WRITE is selected.
    m_bWriteWanted = true;
    m_bConnectPending = false;
    m_bCloseDelivered = false;
    m_lDeferred = 0;
    // Comes after the map entry and the owner thread are set: Watch does nothing off the owner
    // thread, and the messages posted from here are resolved through the map.
    return AsyncSelect(lEvent);
}

SOCKET CAsyncSocket::Detach()
{
    // The wait source goes first, while the descriptor is still this object's, so the pump does
    // not go on polling a handle that the caller may close or reuse.
    Unwatch();
    {
        std::lock_guard<std::mutex> g(MapLock());
        Sockets().erase(m_nSerial.load());
    }
    EnterCriticalSection(&m_csSend);
    SOCKET s = m_hSocket;
    m_hSocket = INVALID_SOCKET;
    m_nSerial.store(0);
    LeaveCriticalSection(&m_csSend);
    // With the serial cleared and the generation moved on, messages still in the queue match
    // nothing.
    ++m_nGen;
    m_lEvent = 0;
    m_bReadQueued = m_bWriteWanted = m_bConnectPending = m_bCloseQueued = false;
    m_lDeferred = 0;
    return s;
}

void CAsyncSocket::Close()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    // A whole send on another thread holds the lock: shutting the socket down ends its wait.
    DWORD sender = m_dwSendingThread.load();
    if (sender && sender != SelfId())
        shutdown(m_hSocket, SD_BOTH);
    // The lock is recursive, so a handler run by a blocking send's pump can close the socket on
    // the same thread; the send then sees that m_hSocket changed. On another thread this waits
    // until the sender has left.
    EnterCriticalSection(&m_csSend);
    SOCKET s = Detach();
    if (s != INVALID_SOCKET)
        closesocket(s);
    LeaveCriticalSection(&m_csSend);
}

BOOL CAsyncSocket::IsOwnerThread() const { return m_dwOwnerThread.load() == SelfId(); }

BOOL CAsyncSocket::AsyncSelect(long lEvent)
{
    if (m_hSocket == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    m_lEvent = lEvent;
    // Notifications queued under the old mask carry the old generation and are dropped, so the
    // queued flags are cleared too; otherwise CheckReadable would wait for a message that never
    // gets delivered.
    ++m_nGen;
    m_bReadQueued = false;
    m_bCloseQueued = false;
    m_bReadArmed = true;
    // Looks at once, so bytes or a close that arrived before the call are reported without waiting
    // for the next poll.
    if (lEvent & (FD_READ | FD_CLOSE))
        CheckReadable();
    Watch();
    return TRUE;
}

// Whether bytes or the peer's close wait; posts the one notification that applies.
void CAsyncSocket::CheckReadable()
{
    const int fd = Fd(m_hSocket);
    // At most one read or close is outstanding, and none follows a delivered close. An unarmed
    // socket is left alone until Receive or AsyncSelect arms it.
    if (fd < 0 || m_bReadQueued || m_bCloseQueued || m_bCloseDelivered || !m_bReadArmed)
        return;
    ULONG waiting = 0;
    // -1 means no close was found, 0 the end of the stream, and a positive value the error that
    // ended the connection.
    int closeError = -1;
    if (host::netsys::BytesWaiting(fd, &waiting) != 0) {
        closeError = WSAGetLastError();
    } else if (waiting > 0) {
        if (m_lEvent & FD_READ) {
            m_bReadQueued = true;
            Post(FD_READ, 0);
        } else {
            m_bReadArmed = false; // wait for a Receive or an AsyncSelect before looking again
        }
        return;
    } else {
        // A count of zero fits both an idle connection and a closed one. Peeking one byte tells
        // them apart without consuming data: 0 is the peer's close, WSAEWOULDBLOCK is merely idle.
        char c;
        int r = host::netsys::Recv(fd, &c, 1, true, false);
        if (r == 0)
            closeError = 0;
        else if (r < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            closeError = WSAGetLastError();
    }
    if (closeError < 0)
        return;
    if (m_lEvent & FD_CLOSE) {
        m_bCloseQueued = true;
        Post(FD_CLOSE, closeError);
    } else {
        // Nobody asked for the close. Disarming drops POLLIN in Watch, which would otherwise keep
        // reporting the same condition.
        m_bReadArmed = false;
    }
}

// Packs event and error into lParam: FD_CLOSE (0x20) with error 10054 (0x2746) gives 0x27460020.
void CAsyncSocket::Post(long lEvent, int nError)
{
    HWND hWnd = m_hNotifyWnd.load();
    WPARAM wp = static_cast<WPARAM>(m_nSerial.load()) | (static_cast<WPARAM>(m_nGen) << 32);
    PostMessage(hWnd, WM_SOCKET_NOTIFY, wp, static_cast<LPARAM>((lEvent & 0xFFFF) | ((nError & 0xFFFF) << 16)));
}

// Reads only the atomic members, since it may run on any thread; m_nGen is a plain field of the
// owner thread, hence the wildcard generation. The serial still ties the message to this
// attachment, so a later Detach makes it void.
void CAsyncSocket::PostCloseNotification(int nErrorCode)
{
    UINT serial = m_nSerial.load();
    HWND hWnd = m_hNotifyWnd.load();
    if (!serial || !hWnd)
        return;
    WPARAM wp = static_cast<WPARAM>(serial) | (static_cast<WPARAM>(ANY_GENERATION) << 32);
    PostMessage(hWnd, WM_SOCKET_NOTIFY, wp, static_cast<LPARAM>(FD_CLOSE | ((nErrorCode & 0xFFFF) << 16)));
}

// Registers the poll events the socket wants now with the owner thread's pump.
void CAsyncSocket::Watch()
{
    // The watch state has no lock and the wait source belongs to the owner's pump, so other
    // threads leave both alone.
    if (!IsOwnerThread())
        return;
    short want = 0;
    if (m_hSocket != INVALID_SOCKET) {
        // Kept while a read notification is queued (the queue wakes the pump anyway), so that a
        // handler that reads costs no re-registration; dropped once a handler did not read.
        if ((m_lEvent & (FD_READ | FD_CLOSE)) && (m_bReadArmed || m_bReadQueued) && !m_bCloseQueued
            && !m_bCloseDelivered)
            want |= POLLIN;
        if (((m_lEvent & FD_WRITE) && m_bWriteWanted) || ((m_lEvent & FD_CONNECT) && m_bConnectPending))
            want |= POLLOUT;
    }
    // Nothing to do when the registered events already match. The second test retries when events
    // are wanted but no source is registered.
    if (want == m_nWatched && (m_nSourceId != 0) == (want != 0))
        return;
    if (m_nSourceId)
        host::RemoveWaitSource(m_nSourceId);
    m_nSourceId = 0;
    m_nWatched = want;
    if (!want)
        return;
    // Captures the serial instead of this, so a callback that comes after the object is gone finds
    // nothing in the map.
    UINT serial = m_nSerial.load();
    m_nSourceId = host::AddWaitSource(Fd(m_hSocket), want, [serial](int, short revents) {
        if (CAsyncSocket* p = Lookup(serial))
            AsyncSocketAccess::SourceReady(p, revents);
    });
}

void CAsyncSocket::Unwatch()
{
    if (m_nSourceId)
        host::RemoveWaitSource(m_nSourceId);
    m_nSourceId = 0;
    m_nWatched = 0;
}

void CAsyncSocket::SourceReady(short revents)
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    if (revents & (POLLOUT | POLLERR | POLLHUP)) {
        // A finished connect is reported first, whether it succeeded or failed. Success also asks
        // for a write notification, which a later poll delivers because this pass takes only one
        // branch.
        if (m_bConnectPending && (m_lEvent & FD_CONNECT)) {
            m_bConnectPending = false;
            int err = host::netsys::ConnectResult(Fd(m_hSocket)) == 0 ? 0 : WSAGetLastError();
            if (err == 0)
                m_bWriteWanted = true;
            Post(FD_CONNECT, err);
        } else if (m_bWriteWanted && (m_lEvent & FD_WRITE) && (revents & POLLOUT)) {
            // Cleared before posting so that Watch drops POLLOUT; a socket with free buffer space
            // is nearly always writable and would notify without end.
            m_bWriteWanted = false;
            Post(FD_WRITE, 0);
        }
    }
    // Errors and hang-ups also lead here, since CheckReadable is what turns them into a close,
    // after any unread bytes.
    if (revents & (POLLIN | POLLERR | POLLHUP))
        CheckReadable();
    Watch();
}

void CAsyncSocket::Dispatch(UINT nGen, long lEvent, int nError)
{
    if (nGen != ANY_GENERATION && nGen != m_nGen)
        return; // queued before an AsyncSelect or a Detach
    if (m_bInBlockingCall) {
        // Only the kind of event is kept, so repeats merge into one bit. m_bReadQueued stays set
        // for a deferred read, which prevents a second one until EndBlockingCall posts it again.
        m_lDeferred |= lEvent;
        if (lEvent == FD_CLOSE)
            m_nDeferredCloseError = nError;
        return;
    }
    switch (lEvent) {
    case FD_READ: {
        m_bReadQueued = false;
        m_bReadArmed = false; // until the handler's Receive
        if (m_lEvent & FD_READ) {
            // Taken before the handler runs, because the handler may close or delete this object;
            // afterwards only the map lookup tells whether the members may still be touched.
            const UINT serial = m_nSerial.load();
            OnReceive(nError);
            if (Lookup(serial) != this)
                return; // closed or gone
        }
        // If the handler did not call Receive, the socket is still unarmed and this removes
        // POLLIN; if it did, the registration stays as it was.
        Watch();
        return;
    }
    case FD_WRITE:
        if (m_lEvent & FD_WRITE)
            OnSend(nError);
        return;
    case FD_CONNECT:
        OnConnect(nError);
        return;
    case FD_CLOSE:
        // A close posted from another thread and one found by polling can both be queued; only the
        // first reaches the handler.
        if (m_bCloseDelivered)
            return;
        m_bCloseDelivered = true;
        m_bCloseQueued = false;
        Watch();
        // The state is settled before this call and nothing is touched after it, so the handler
        // may delete the object.
        OnClose(nError);
        return;
    default:
        return;
    }
}

// Posts the held events again instead of calling the handlers, so they run from the normal pump
// after the send has returned. The close is posted last, behind any read.
void CAsyncSocket::EndBlockingCall()
{
    m_bInBlockingCall = FALSE;
    long deferred = m_lDeferred;
    m_lDeferred = 0;
    if (m_hSocket == INVALID_SOCKET)
        return;
    for (long e : { FD_READ, FD_WRITE, FD_CONNECT, FD_CLOSE })
        if (deferred & e)
            Post(e, e == FD_CLOSE ? m_nDeferredCloseError : 0);
}

void CAsyncSocket::NoteWouldBlock()
{
    if (!IsOwnerThread())
        return;
    m_bWriteWanted = true;
    Watch();
}

BOOL CAsyncSocket::Connect(LPCSTR lpszHostAddress, UINT nHostPort)
{
    ULONG addr = 0;
    if (!lpszHostAddress || !host::ResolveName(lpszHostAddress, &addr))
        return FALSE;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<USHORT>(nHostPort));
    sa.sin_addr.s_addr = addr;
    return Connect(reinterpret_cast<const SOCKADDR*>(&sa), sizeof sa);
}

BOOL CAsyncSocket::Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen)
{
    if (connect(m_hSocket, lpSockAddr, nSockAddrLen) == 0) {
        m_bWriteWanted = true;
        Watch();
        return TRUE;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK) {
        m_bConnectPending = true;
        Watch();
        // Set again because Watch may have changed the thread's error, and callers recognise a
        // connect under way by this value.
        WSASetLastError(WSAEWOULDBLOCK);
    }
    return FALSE;
}

BOOL CAsyncSocket::IOCtl(long lCommand, DWORD* lpArgument)
{
    return ioctlsocket(m_hSocket, lCommand, reinterpret_cast<ULONG*>(lpArgument)) == 0 ? TRUE : FALSE;
}

BOOL CAsyncSocket::GetSockName(SOCKADDR* lpSockAddr, int* lpSockAddrLen)
{
    return getsockname(m_hSocket, lpSockAddr, lpSockAddrLen) == 0 ? TRUE : FALSE;
}

BOOL CAsyncSocket::GetSockName(CString& rSocketAddress, UINT& rSocketPort)
{
    sockaddr_in sa;
    int len = sizeof sa;
    if (!GetSockName(reinterpret_cast<SOCKADDR*>(&sa), &len))
        return FALSE;
    rSocketAddress = inet_ntoa(sa.sin_addr);
    rSocketPort = ntohs(sa.sin_port);
    return TRUE;
}

BOOL CAsyncSocket::GetPeerName(SOCKADDR* lpSockAddr, int* lpSockAddrLen)
{
    return getpeername(m_hSocket, lpSockAddr, lpSockAddrLen) == 0 ? TRUE : FALSE;
}

BOOL CAsyncSocket::SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen, int nLevel)
{
    return setsockopt(m_hSocket, nLevel, nOptionName, static_cast<const char*>(lpOptionValue), nOptionLen) == 0 ? TRUE
                                                                                                                : FALSE;
}

BOOL CAsyncSocket::GetSockOpt(int nOptionName, void* lpOptionValue, int* lpOptionLen, int nLevel)
{
    return getsockopt(m_hSocket, nLevel, nOptionName, static_cast<char*>(lpOptionValue), lpOptionLen) == 0 ? TRUE
                                                                                                           : FALSE;
}

BOOL CAsyncSocket::ShutDown(int nHow) { return shutdown(m_hSocket, nHow) == 0 ? TRUE : FALSE; }

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    // Never blocking, whatever the handle's mode.
    int r;
    if (Fd(m_hSocket) < 0) {
        WSASetLastError(WSAENOTSOCK);
        r = SOCKET_ERROR;
    } else if (nBufLen < 0 || (!lpBuf && nBufLen > 0)) {
        WSASetLastError(WSAEFAULT);
        r = SOCKET_ERROR;
    } else {
        r = host::netsys::Recv(Fd(m_hSocket), lpBuf, nBufLen, (nFlags & MSG_PEEK) != 0, (nFlags & MSG_OOB) != 0);
        if (r < 0)
            r = SOCKET_ERROR;
    }
    // A peek leaves the bytes waiting, so re-arming after it would repeat the notification at
    // once. Any other Receive re-arms, even one that failed or found nothing.
    if (!(nFlags & MSG_PEEK) && IsOwnerThread()) {
        m_bReadArmed = true;
        Watch();
    }
    return r;
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    // Waits for a whole send on another thread, so the bytes of the two do not mix.
    EnterCriticalSection(&m_csSend);
    int r = send(m_hSocket, static_cast<const char*>(lpBuf), nBufLen, nFlags);
    // Kept because leaving the lock and NoteWouldBlock may change the thread's error. Only a
    // refused send asks for a write notification; a short count does not.
    int err = WSAGetLastError();
    LeaveCriticalSection(&m_csSend);
    if (r == SOCKET_ERROR && err == WSAEWOULDBLOCK)
        NoteWouldBlock();
    WSASetLastError(r == SOCKET_ERROR ? err : 0);
    return r;
}

void CAsyncSocket::OnReceive(int) { }
void CAsyncSocket::OnSend(int) { }
void CAsyncSocket::OnOutOfBandData(int) { }
void CAsyncSocket::OnAccept(int) { }
void CAsyncSocket::OnConnect(int) { }
void CAsyncSocket::OnClose(int) { }

BOOL CSocket::Create(UINT nSocketPort, int nSocketType, LPCSTR lpszSocketAddress)
{
    return CAsyncSocket::Create(nSocketPort, nSocketType, FD_ALL_EVENTS, lpszSocketAddress);
}

BOOL CSocket::OnMessagePending() { return FALSE; }

// Handles at most one message per call, then returns so that the caller can test its own
// condition. With an empty queue it sleeps until something wakes the pump.
BOOL CSocket::PumpMessages(UINT)
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posted again so that the outer message loop also sees the quit and ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        return TRUE;
    }
    WaitMessage();
    return TRUE;
}

// The lock is held for the whole send, pumping included, so sends from other threads queue behind
// it. If 600 of 1000 bytes have left when a handler closes the socket, the result is SOCKET_ERROR
// with WSAENOTSOCK, and GetSentBeforeError gives 600. A length of zero succeeds and returns 0.
int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    if (nBufLen < 0 || (!lpBuf && nBufLen > 0)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    EnterCriticalSection(&m_csSend);
    m_nSentBeforeError = 0;
    const DWORD self = SelfId();
    // The recursive lock does not stop the thread that already holds it, so re-entry is recognised
    // by thread id.
    if (m_dwSendingThread.load() == self) {
        // A handler run by this send's own pump: WinSock 1.1 refuses a second blocking call.
        LeaveCriticalSection(&m_csSend);
        WSASetLastError(WSAEINPROGRESS);
        return SOCKET_ERROR;
    }
    if (m_hSocket == INVALID_SOCKET) {
        LeaveCriticalSection(&m_csSend);
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    m_dwSendingThread.store(self);
    // A copy to compare with later: a handler may close the socket during the pump, and then
    // m_hSocket differs.
    const SOCKET s = m_hSocket;
    const char* p = static_cast<const char*>(lpBuf);
    int sent = 0;
    int err = 0;
    bool bBlocked = false;
    if (!IsOwnerThread()) {
        if (!host::SendAll(s, p, nBufLen, nullptr, &sent))
            err = WSAGetLastError();
    } else {
        while (sent < nBufLen) {
            int n = host::netsys::Send(Fd(s), p + sent, nBufLen - sent, (nFlags & MSG_OOB) != 0);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
                err = WSAGetLastError();
                break;
            }
            // Full: pump until it can be written, holding the socket's own notifications back.
            bBlocked = true;
            m_bInBlockingCall = TRUE;
            bool bReady = false;
            // The callback writes to a local variable, so the source must be removed before bReady
            // goes out of scope.
            UINT src = host::AddWaitSource(Fd(s), POLLOUT, [&bReady](int, short) { bReady = true; });
            while (!bReady && m_hSocket == s) {
                if (!PumpMessages(FD_WRITE)) {
                    err = WSAEINTR;
                    break;
                }
            }
            host::RemoveWaitSource(src);
            if (m_hSocket != s && !err)
                err = WSAENOTSOCK; // closed by a handler meanwhile
            if (err)
                break;
        }
    }
    // Cleared before the lock is released; the next sender stores its own id under the lock, and a
    // late zero would erase it.
    m_dwSendingThread.store(0);
    if (sent < nBufLen)
        m_nSentBeforeError = sent;
    LeaveCriticalSection(&m_csSend);
    // Done outside the lock. The buffer was full at some point, so the program is owed a write
    // notification as after a refused non-blocking send.
    if (bBlocked) {
        EndBlockingCall();
        NoteWouldBlock();
    }
    if (sent < nBufLen) {
        WSASetLastError(err ? err : WSAENOTCONN);
        return SOCKET_ERROR;
    }
    WSASetLastError(0);
    return nBufLen;
}
