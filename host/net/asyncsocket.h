// The class library's sockets: CAsyncSocket with its notifications and CSocket's blocking sends.
//
// Notifications reach the thread that attached the socket (its owner, the user-interface
// thread) as messages of a hidden window, taken from the message pump like any other: the
// pump's wait source for the socket is polled without blocking on every check for a waiting
// message and ends the pump's sleep. The rules the client relies on:
// - at most one read notification is queued at a time; the next Receive re-arms it, and it
//   repeats while bytes wait;
// - AsyncSelect(0) stops notifications at once (one already queued is dropped); a mask with
//   read or close delivers one at once when bytes or the peer's close are waiting;
// - the peer's close is seen only once no received byte is left unread, as one close
//   notification: error 0 at the end of the stream, the reset error otherwise;
// - the write notification comes once after Attach and once after a send that would block.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "host/net/resolve.h"
#include "host/net/socket.h"
#include "host/sys/sync.h"

#include <atomic>

#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define FD_ALL_EVENTS 0x3F

// Initialises WinSock for the class library; the data record, when given, receives the start-up record.
BOOL AfxSocketInit(WSADATA* lpwsaData = nullptr);

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket(); // closes the handle
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    SOCKET m_hSocket = INVALID_SOCKET;
    operator SOCKET() const { return m_hSocket; }

    // A new stream socket bound to the port (0: any), attached with the events.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, long lEvent = FD_ALL_EVENTS,
        LPCSTR lpszSocketAddress = nullptr);
    // Takes the handle over (switched to non-blocking) and selects the events on the calling thread.
    BOOL Attach(SOCKET hSocket, long lEvent = FD_ALL_EVENTS);
    // Gives the handle back without closing it; no notification follows.
    SOCKET Detach();

    BOOL AsyncSelect(long lEvent = FD_ALL_EVENTS);
    // Non-blocking: WSAEWOULDBLOCK while the connect goes on, then a connect notification.
    BOOL Connect(LPCSTR lpszHostAddress, UINT nHostPort);
    BOOL Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen);
    BOOL IOCtl(long lCommand, DWORD* lpArgument);
    BOOL GetSockName(SOCKADDR* lpSockAddr, int* lpSockAddrLen);
    BOOL GetSockName(CString& rSocketAddress, UINT& rSocketPort);
    BOOL GetPeerName(SOCKADDR* lpSockAddr, int* lpSockAddrLen);
    BOOL SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen, int nLevel = SOL_SOCKET);
    BOOL GetSockOpt(int nOptionName, void* lpOptionValue, int* lpOptionLen, int nLevel = SOL_SOCKET);
    BOOL ShutDown(int nHow = SD_SEND);
    static int GetLastError() { return WSAGetLastError(); }

    virtual void Close();
    // Never blocks; re-arms the read notification.
    virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
    // Non-blocking: what fitted, or SOCKET_ERROR (WSAEWOULDBLOCK: a write notification follows).
    virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);

    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);
    virtual void OnOutOfBandData(int nErrorCode);
    virtual void OnAccept(int nErrorCode);
    virtual void OnConnect(int nErrorCode);
    virtual void OnClose(int nErrorCode);

    // Any thread: queues a close notification with the error to the owner thread (a sender on
    // another thread never closes the socket itself). Ignored once the handle changed.
    void PostCloseNotification(int nErrorCode);
    // The thread that attached the socket and receives its notifications.
    BOOL IsOwnerThread() const;

protected:
    // Whole sends are serialised per socket under this lock; it is recursive, and the socket's
    // handle changes only while it is held.
    CRITICAL_SECTION m_csSend;
    // Set by a blocking send on the owner thread while it pumps messages: the socket's own
    // notifications wait until the send is over.
    BOOL m_bInBlockingCall = FALSE;
    // The thread inside a whole send (0 none): a second send on that thread fails with WSAEINPROGRESS.
    std::atomic<DWORD> m_dwSendingThread { 0 };

    void NoteWouldBlock(); // a send would block: one write notification once writable
    void EndBlockingCall(); // replays notifications held back during a blocking call

private:
    friend struct AsyncSocketAccess;
    void Watch();
    void CheckReadable();
    void SourceReady(short revents);
    void Post(long lEvent, int nError);
    void Unwatch();
    void Dispatch(UINT nGen, long lEvent, int nError);

    std::atomic<UINT> m_nSerial { 0 }; // names this attachment in queued notifications
    std::atomic<DWORD> m_dwOwnerThread { 0 };
    std::atomic<HWND> m_hNotifyWnd { nullptr };
    UINT m_nGen = 0; // bumped by AsyncSelect and Detach: older queued notifications are dropped
    long m_lEvent = 0;
    UINT m_nSourceId = 0;
    short m_nWatched = 0;
    bool m_bReadQueued = false;
    bool m_bReadArmed = true;
    bool m_bWriteWanted = false;
    bool m_bConnectPending = false;
    bool m_bCloseQueued = false;
    bool m_bCloseDelivered = false;
    long m_lDeferred = 0;
    int m_nDeferredCloseError = 0;
};

class CSocket : public CAsyncSocket {
public:
    CSocket() = default;
    ~CSocket() override = default;

    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, LPCSTR lpszSocketAddress = nullptr);
    // Every byte leaves, or SOCKET_ERROR. On the owner thread it pumps messages while the socket
    // is full; on another thread it waits in poll without pumping.
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;
    // How many bytes of the last failed Send had already left.
    int GetSentBeforeError() const { return m_nSentBeforeError; }
    BOOL IsBlocking() const { return m_bInBlockingCall; }

    virtual BOOL OnMessagePending();
    // One round of the pump during a blocking call: FALSE at WM_QUIT (which is posted again).
    virtual BOOL PumpMessages(UINT uStopFlag);

private:
    int m_nSentBeforeError = 0;
};
