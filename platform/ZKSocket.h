// The one connection of the client to the game server: frames with optional compressed
// payloads, reassembled on the user-interface thread one frame per read notification, ten reply
// waiters, suspended dispatch, and every complete frame dispatched to OnMessage.
//
// Threads: everything runs on the user-interface thread (the thread that attached the handle),
// except sends without a reply wait, which the deal worker also makes. One lock per socket is
// held from Request's checks through the send filter and the whole write, so frames of two
// threads never interleave. A send on another thread never shows a box and never closes the
// socket: it fails, and a close it makes necessary is posted to the user-interface thread.
#pragma once

#include "host/base/types.h"
#include "host/net/asyncsocket.h"
#include "platform/ConnectWorker.h"
#include "platform/LaunchParams.h"
#include "platform/MsgHeader.h"
#include "platform/PlatformMsg.h"
#include "platform/ProxySettings.h"
#include "platform/X86Filter.h"

#include <deque>

class CZKChatEx;
class CWnd;
class ITipsPopup;

// The reply argument of Request that waits for the reply and lets OnMessage have it too.
#define KEEP_NOTHING (reinterpret_cast<MsgHeader**>(static_cast<UINT_PTR>(1)))
#define ZK_MAX_WAITERS 10
#define ZK_REPLY_TIMEOUT 30
// Our own close error: a malformed or oversized incoming frame (shown as the generic network error).
#define ZKERR_BAD_FRAME 10310
// The platform message that installs the stream filters.
#define PLATMSG_SET_FILTERS 352

struct ReplyWaiter {
    BOOL inUse;
    DWORD replyId;
    MsgHeader* reply;
    BOOL done;
    BOOL keepReply;
};

class CZKSocket : public CSocket {
public:
    CZKSocket();
    ~CZKSocket() override;

    // WinSock through the class library; the start-up record stays for the version tests.
    static BOOL SocketInit();
    static const WSADATA& GetWsaData();

    // Virtual operations, in slot order: the overrides of the class library's first.
    void Close() override;
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;
    void OnReceive(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
    // Then the socket's own.
    virtual BOOL Connect(LPCSTR host, int port, BOOL showErrors);
    virtual BOOL Request(MsgHeader* msg, MsgHeader** reply, UINT replyId);
    virtual BOOL OnMessage(MsgHeader* frame);
    virtual void Disconnect(int nReserved);
    virtual void OnPlayerOffline(MsgHeader* frame);
    virtual void OnPlayerBack(MsgHeader* frame);
    virtual void OnAutoPlayChanged(MsgHeader* frame);
    virtual void OnPlayerQuit(MsgHeader* frame);
    virtual void OnTableClosed();
    virtual void RegisterProcess(MsgHeader* frame);
    virtual void OnPopupPage(MsgHeader* frame);
    // A frame that is dispatched when it arrives even while dispatching is suspended: what the
    // connection itself needs answered (the address query), never a game record.
    virtual BOOL IsAnsweredAtOnce(const MsgHeader* frame) const;
    // Platform message 352: installs both stream filters and their state words.
    void OnSetFilters(MsgHeader* frame);

    // Login with the launch record: the hall's 1-based seat on entry and on return, the 0-based
    // one in the request. The results go to the socket's login fields.
    BOOL LoginFromLaunchParams();
    // Connects with a wait notice, sends the login and waits for its reply. The results point
    // into the reply, which the socket keeps; any of them may be null.
    BOOL Login(
        LaunchParams* lp, int* count, LoginSeatEntry** entries, int* len1, BYTE** data1, int* len2, BYTE** data2);
    // The client's platform requests; all but the result action need a socket handle.
    void SendKeepAlive();
    void SendReady();
    // 514, then a close that lets it leave.
    void Leave();
    // 538 and its reply (made up with status 0 when the request fails).
    void Quit();
    void SendResultAction(int kind, int value);

    // The platform messages' handlers, called by OnMessage with frames whose fixed fields are there.
    void OnNotice(MsgHeader* frame);
    void OnQuestion(MsgHeader* frame);
    void OnQueryLocalAddr(MsgHeader* frame);
    void OnShowMessage(MsgHeader* frame);
    void OnUserInfo(MsgHeader* frame);
    void OnLeaveReply(MsgHeader* frame);
    void OnQuitReply(MsgHeader* frame);
    void OnAutoPlay(MsgHeader* frame);
    void OnScoreList(MsgHeader* frame);
    void OnKicked(MsgHeader* frame);

    // The socket's boxes: the hooks when set, else the helpers, closing the main window's menus first.
    int ShowMessage(LPCSTR text, UINT type, int timeout);
    int ShowMessageId(UINT stringId, UINT type, int timeout);

    // Suspended, the socket goes on reading: the frames wait in order until dispatching resumes,
    // except those answered at once; past kHeldBytesMax of them the rest waits unread.
    void SuspendDispatch();
    void ResumeDispatch();
    BOOL IsDispatching() const { return m_bDispatch; }
    static constexpr size_t kHeldBytesMax = 1 << 20;
    // While a frame is dispatched: how long (ms) it waited unread, counted from the moment unread
    // bytes began to wait without a pause (the frames of a backlog all count from its start).
    DWORD GetFrameWait() const { return m_dwFrameWait; }
    void ResetState();
    // One step of every blocking wait: FALSE ends the wait (time-out declined, cancelled).
    BOOL WaitStep(DWORD* startTick, BOOL pump);
    static void PumpOneMessage();
    // The error message box of a close.
    void ReportError(int error);

    // Connecting: the proxy handshakes over the attached handle, and their exact-length read.
    BOOL Socks4Connect(LPCSTR host, int port);
    BOOL Socks5Connect(LPCSTR host, int port);
    BOOL RecvExact(void* buf, int n, int flags);
    // Closes the handle so that unsent data still leaves.
    void LingerClose();

    // 1. Message-box hooks (by text and by string id); unset, the helpers show the boxes.
    typedef int (*MsgBoxFn)(LPCSTR text, UINT type, int timeout);
    typedef int (*MsgBoxIdFn)(UINT stringId, UINT type, int timeout);
    MsgBoxFn m_pfnMsgBox = nullptr;
    MsgBoxIdFn m_pfnMsgBoxId = nullptr;
    // 2.
    BOOL m_bProxyEnable = FALSE;
    SocksSettings m_socks {};
    // 3. Login results; they point into the kept reply.
    int m_nSeatCount = 0;
    LoginSeatEntry* m_pSeatEntries = nullptr;
    int m_nLoginBlock1Len = 0;
    BYTE* m_pLoginBlock1 = nullptr;
    int m_nLoginBlock2Len = 0;
    BYTE* m_pLoginBlock2 = nullptr;
    // 3. Connect-in-progress, and what the connect thread connects to.
    BOOL m_bConnecting = FALSE;
    CString m_strConnectHost;
    int m_nConnectPort = 0;
    BOOL m_bPumpWhileConnecting = TRUE;
    // The relay port (0 none; once found it stays) and the second value of its hello.
    int m_nP80Port = 0;
    int m_nP80Second = 0;
    // 4.
    BOOL m_bMsgBoxAllowed = TRUE;
    // 5. 0 none, 1 to 4 kick-out kinds, 5 leave reply, 6 disconnect.
    int m_nCloseReason = 0;
    // 6. Set by the table after the chat is up; nothing gives a floating-text window, whose
    // texts reach it through the installed socket windows.
    CZKChatEx* m_pChat = nullptr;
    CWnd* m_pFloatText = nullptr;
    // 7. 0 idle or failed, 1 connecting, 2 connected.
    int m_nConnectState = 0;
    int m_nLastError = ZKERR_NONE_RECORDED;
    // 8.
    int m_nReplyTimeout = ZK_REPLY_TIMEOUT;
    volatile BOOL* m_pCancelFlag = nullptr;
    BOOL m_bUserCancelled = FALSE;
    // 9.
    BOOL m_bDispatch = TRUE;
    BOOL m_bPending = FALSE;
    BOOL m_bHolding = FALSE; // suspended by SuspendDispatch: frames are read and held
    // Unread bytes have waited since m_dwBacklogSince; the wait of the frame in dispatch.
    BOOL m_bBacklog = FALSE;
    DWORD m_dwBacklogSince = 0;
    DWORD m_dwFrameWait = 0;
    // 10.
    ReplyWaiter m_aWaiters[ZK_MAX_WAITERS];
    // 11. The frame being read: its first 8 bytes gather in m_abRecvHead, then the block of the
    // size they give (m_nRecvSize) holds it; m_nRecvLen bytes of it are there.
    BYTE* m_pRecvBuf = nullptr;
    DWORD m_nRecvLen = 0;
    DWORD m_nRecvSize = 0;
    BYTE m_abRecvHead[8] = {};
    // 12.
    BOOL m_bClosing = FALSE;
    // 14. The filters themselves come with the platform message that installs them.
    BOOL m_bLoginBusy = FALSE;
    BOOL m_bSendFilterOn = FALSE;
    BOOL m_bRecvFilterOn = FALSE;
    int m_nSendState = 0;
    int m_nRecvState = 0;
    BYTE* m_pSendFilter = nullptr;
    BYTE* m_pRecvFilter = nullptr;
    UINT m_nSendFilterLen = 0;
    UINT m_nRecvFilterLen = 0;
    // What each filter spent lately (the send side under the send lock).
    CX86Spending m_sendSpending;
    CX86Spending m_recvSpending;
    // A filter faulted: nothing passes either way until the reset, filtered or not.
    std::atomic<BOOL> m_bFilterFault { FALSE };
    // 16. Read by the main frame.
    BOOL m_bMayClose = TRUE;
    BOOL m_bCloseRequested = FALSE;
    DWORD m_dwOptionWord = 0;
    BOOL m_bQuitConfirmed = FALSE;
    BOOL m_bProcessRegistered = FALSE;
    BYTE m_abUserInfo[USER_INFO_SIZE] = {};
    // 17. The popup is made on the first page, by the installed socket windows, and kept.
    ITipsPopup* m_pTipsPopup = nullptr;
    BOOL m_bPopupAllowed = TRUE;
    BOOL m_bShowLoginProgress = TRUE;
    // The launch record of the login: the own user name.
    LaunchParams* m_pLaunch = &g_launchParams;
    // 18.
    BOOL m_bTunnelInUse = FALSE;
    BOOL m_bTunnelAllowed = FALSE;

protected:
    // A box of the socket: the hooks when set, else the helpers without closing menus first.
    int SocketBox(UINT stringId, UINT type);
    // A plain box: the hooks when set, else the helpers, leaving the menus as they are.
    int PlainBox(LPCSTR text, UINT type, int timeout);
    int PlainBoxId(UINT stringId, UINT type, int timeout);
    // A floating notice: to the floating-text window when there is one.
    void FloatText(LPCSTR text);
    CString OwnUserName() const;

private:
    // A request with no payload and no reply; FALSE without a socket handle.
    BOOL SendBare(DWORD id);
    // Stand-in until the tunnel part fills it in.
    void CloseTunnel() { }
    void UnregisterProcess();
    void DestroyTipsPopup();
    void FreeLoginReply();
    // The reply of the last login: the login results point into it.
    MsgHeader* m_pLoginReply = nullptr;
    // Where the stream filters run (the send filter under the send lock). FALSE: the filter
    // faulted, the bytes must not be used.
    BOOL FilterOutgoing(BYTE* data, int len);
    BOOL FilterIncoming(BYTE* data, int len);

    void KillConnectThread();
    BOOL ConnectFailed(BOOL bSavedBoxes);
    CConnectWorker m_connectWorker;

    void FreeRecvBuffer();
    // A receive of frame bytes: the count, or 0 when nothing came (a close is then handled).
    int ReceiveFrameBytes(BYTE* into, int n);
    // Unread bytes wait from now on, unless they already did.
    void NoteBacklog();
    void CloseAfterSendFailure(int error);
    int m_nReceiveDepth = 0;

    // The frames read while dispatching was suspended, each with the tick its wait began; a
    // close met meanwhile waits behind them.
    struct HeldFrame {
        MsgHeader* frame;
        size_t nBytes;
        DWORD dwSince;
    };
    std::deque<HeldFrame> m_heldFrames;
    size_t m_nHeldBytes = 0;
    BOOL m_bHeldClose = FALSE;
    int m_nHeldCloseError = 0;
    void Dispatch(MsgHeader* frame);
    void DispatchHeld();
    void FreeHeldFrames();
    // The connection ends here, or once the frames held before it are dispatched.
    void CloseWhenDispatched(int error);
};

// Dispatching off while a handler's box or popup is up, and on again afterwards unless it was off before.
class CDispatchHold {
public:
    explicit CDispatchHold(CZKSocket& sock)
        : m_sock(sock)
        , m_bWasOn(sock.IsDispatching())
    {
        m_sock.SuspendDispatch();
    }
    ~CDispatchHold() { Release(); }
    CDispatchHold(const CDispatchHold&) = delete;
    CDispatchHold& operator=(const CDispatchHold&) = delete;
    void Release()
    {
        if (m_bWasOn && !m_bReleased)
            m_sock.ResumeDispatch();
        m_bReleased = true;
    }

private:
    CZKSocket& m_sock;
    bool m_bWasOn;
    bool m_bReleased = false;
};

// DWORD "IdleSecond" of HKCU "Software\Zekora\Game\Share": the keep-alive period; 120 when missing.
int GetIdleSeconds();
