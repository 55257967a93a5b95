// Connecting the game socket: the proxy settings, the relay port, the connect thread with the
// user-interface thread waiting and pumping, the SOCKS handshakes and the exact-length read.
#include "platform/ZKSocket.h"

#include "host/base/error.h"
#include "host/base/time.h"
#include "platform/LogFile.h"
#include "platform/ProxySettings.h"
#include "platform/ProxyTunnel.h"
#include "platform/SocksHandshake.h"

#include <cstdlib>
#include <cstring>

namespace {

// The handshakes talk through the socket's own Send and RecvExact.
class SocketChannel : public ISocksChannel {
public:
    explicit SocketChannel(CZKSocket& sock)
        : m_sock(sock)
    {
    }
    int Send(const void* data, int len, int flags) override { return m_sock.Send(data, len, flags); }
    BOOL RecvExact(void* buf, int n, int flags) override { return m_sock.RecvExact(buf, n, flags); }

private:
    CZKSocket& m_sock;
};

class SocketRecvSource : public IRecvExactSource {
public:
    explicit SocketRecvSource(CZKSocket& sock)
        : m_sock(sock)
        , m_nStart(GetTickCount())
    {
    }
    BOOL HasHandle() override { return m_sock.m_hSocket != INVALID_SOCKET; }
    BOOL WaitStep() override { return m_sock.WaitStep(&m_nStart, TRUE); }
    int Receive(void* buf, int len, int flags) override { return m_sock.Receive(buf, len, flags); }

private:
    CZKSocket& m_sock;
    DWORD m_nStart;
};

BOOL HasWinSock2() { return CZKSocket::GetWsaData().wHighVersion >= 0x200; }

} // namespace

BOOL CZKSocket::Connect(LPCSTR host, int port, BOOL showErrors)
{
    if (m_bConnecting) {
        theLog.Printf("【CZKSocket::Connect】a connect is already running");
        return FALSE;
    }
    Close();
    m_bConnecting = TRUE;
    m_nCloseReason = 0;
    m_bProxyEnable = LoadProxySettings(&m_socks);
    if (m_nP80Port == 0)
        m_nP80Port = GetP80Port(port);

    CProxyTunnel tunnel;
    int tunnelComplete = 0;
    tunnel.LoadSettings(&tunnelComplete);
    const ConnectPlan plan
        = PlanConnect(m_bProxyEnable, m_socks, tunnelComplete, m_bTunnelAllowed, host, port, m_nP80Port);
    m_bProxyEnable = plan.bProxyOn;
    if (plan.bUseTunnel) {
        // Nothing in the program allows the tunnel, and the socket keeps no tunnel connection.
        theLog.Printf("【CZKSocket::Connect】the HTTP tunnel is not available");
        m_bTunnelInUse = FALSE;
        m_bConnecting = FALSE;
        return FALSE;
    }
    m_bTunnelInUse = FALSE;
    m_strConnectHost = plan.strTargetHost;
    m_nConnectPort = plan.nTargetPort;

    const BOOL bSavedBoxes = m_bMsgBoxAllowed;
    m_bMsgBoxAllowed = showErrors;

    m_nConnectState = 1;
    if (!m_connectWorker.Start(m_strConnectHost, m_nConnectPort, m_bProxyEnable)) {
        m_nConnectState = 0;
        m_nLastError = static_cast<int>(::GetLastError());
        return ConnectFailed(bSavedBoxes);
    }
    DWORD start = GetTickCount();
    while (m_nConnectState == 1) {
        m_nConnectState = m_connectWorker.GetState();
        if (m_nConnectState != 1)
            break;
        if (!WaitStep(&start, m_bPumpWhileConnecting)) {
            KillConnectThread();
            return ConnectFailed(bSavedBoxes);
        }
    }
    if (m_nConnectState != 2) {
        // Failed on the thread, or given up by a close while the wait pumped.
        if (m_connectWorker.IsRunning())
            m_nLastError = m_connectWorker.GetLastError();
        KillConnectThread();
        return ConnectFailed(bSavedBoxes);
    }
    m_connectWorker.Finish();
    const SOCKET h = m_connectWorker.TakeSocket();
    KillConnectThread(); // forgets the finished job
    m_nConnectState = 2;

    if (HasWinSock2()) {
        LINGER l;
        l.l_onoff = 1;
        l.l_linger = 5;
        setsockopt(h, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    if (!Attach(h, FD_ALL_EVENTS)) {
        const int err = WSAGetLastError();
        closesocket(h);
        m_nConnectState = 0;
        OnClose(err);
        m_bMsgBoxAllowed = bSavedBoxes;
        m_bConnecting = FALSE;
        return FALSE;
    }

    if (m_bProxyEnable && (plan.nSocksVersion == 4 || plan.nSocksVersion == 5)) {
        // A proxy that hangs up mid-handshake is the handshake's failure, reported once: its
        // close must not reach OnClose from the handshake's own pumping (the reads see the end
        // of the stream anyway). Switching back on delivers whatever waits meanwhile.
        AsyncSelect(0);
        const BOOL ok = plan.nSocksVersion == 4 ? Socks4Connect(host, port) : Socks5Connect(host, port);
        if (!ok) {
            if (!m_bUserCancelled)
                m_nLastError = ZKERR_PROXY_HANDSHAKE;
            return ConnectFailed(bSavedBoxes);
        }
        AsyncSelect(FD_ALL_EVENTS);
    }

    if (m_nP80Port > 0) {
        BYTE payload[P80_HELLO_PAYLOAD_SIZE];
        EncodeP80HelloPayload(payload, port, m_nP80Second);
        if (MsgHeader* hello = NewMsgFrame(PLATMSG_P80_HELLO, payload, sizeof payload)) {
            Request(hello, nullptr, 0);
            std::free(hello);
        }
    }

    m_bConnecting = FALSE;
    m_bMsgBoxAllowed = bSavedBoxes;
    return TRUE;
}

BOOL CZKSocket::ConnectFailed(BOOL bSavedBoxes)
{
    m_nConnectState = 0;
    OnClose(m_nLastError);
    m_bMsgBoxAllowed = bSavedBoxes;
    m_bConnecting = FALSE;
    return FALSE;
}

BOOL CZKSocket::Socks4Connect(LPCSTR host, int port)
{
    SocketChannel channel(*this);
    return ::Socks4Connect(channel, host, m_nP80Port > 0 ? m_nP80Port : port);
}

BOOL CZKSocket::Socks5Connect(LPCSTR host, int port)
{
    SocketChannel channel(*this);
    return ::Socks5Connect(channel, host, m_nP80Port > 0 ? m_nP80Port : port, m_socks.szUserName, m_socks.szPassword);
}

BOOL CZKSocket::RecvExact(void* buf, int n, int flags)
{
    if (m_hSocket == INVALID_SOCKET)
        return FALSE;
    const BOOL bSavedDispatch = m_bDispatch;
    const BOOL bSavedHolding = m_bHolding;
    m_bDispatch = FALSE;
    m_bHolding = FALSE;
    SocketRecvSource source(*this);
    int error = 0;
    BOOL bWaitEnded = FALSE;
    if (!RecvExactLoop(source, buf, n, flags, &error, &bWaitEnded)) {
        // A wait that ended leaves the dispatch off: the caller closes the connection.
        if (!bWaitEnded) {
            m_nLastError = error;
            m_bDispatch = bSavedDispatch;
            m_bHolding = bSavedHolding;
        }
        return FALSE;
    }
    m_bDispatch = bSavedDispatch;
    m_bHolding = bSavedHolding;
    if (m_bDispatch && m_bPending) {
        // A read notification came while the reader held back: switching on queues it again.
        m_bPending = FALSE;
        AsyncSelect(FD_ALL_EVENTS);
    }
    return TRUE;
}

void CZKSocket::LingerClose()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    if (!HasWinSock2()) {
        Sleep(2000);
        return;
    }
    AsyncSelect(0);
    const SOCKET h = Detach();
    ULONG blocking = 0;
    ioctlsocket(h, FIONBIO, &blocking);
    closesocket(h); // with the connect's linger the close lets unsent data leave
}

void CZKSocket::KillConnectThread()
{
    const BOOL bRunning = m_connectWorker.IsRunning();
    m_connectWorker.Kill();
    if (bRunning)
        m_nConnectState = 0;
}
