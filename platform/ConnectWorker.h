// The connect thread of CZKSocket::Connect. The socket starts it (connect state 1), polls its
// state between steps of its wait, and on state 2 takes the produced handle (or the tunnel's
// connection). The thread works on a job of its own: it never touches the socket object, and a
// thread that was given up (KillConnectThread, a declined time-out) writes nothing back and
// closes whatever it made once its blocking step returns. Its connect watches a cancel flag and
// the thread's wake descriptor; a name lookup that hangs is simply left behind.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "host/net/socket.h"

#include <memory>

class CProxyTunnel;

class CConnectWorker {
public:
    CConnectWorker() = default;
    ~CConnectWorker(); // Kill
    CConnectWorker(const CConnectWorker&) = delete;
    CConnectWorker& operator=(const CConnectWorker&) = delete;

    // A direct or SOCKS connect to host and port (the target of the connect plan). bProxyOn
    // turns a failed connect into ZKERR_PROXY_CONNECT. FALSE when the thread cannot start.
    BOOL Start(LPCSTR host, int port, BOOL bProxyOn);
    // The tunnel: the thread runs CProxyTunnel::Connect(target) on a copy of tunnel's settings.
    BOOL StartTunnel(const CProxyTunnel& tunnel, const sockaddr_in& target);

    // 0 failed or given up, 1 connecting, 2 connected.
    int GetState() const;
    int GetLastError() const;
    BOOL IsRunning() const { return m_hThread != nullptr; }
    HANDLE GetThread() const { return m_hThread; }

    // After state 2: the handle, which belongs to the caller from then on.
    SOCKET TakeSocket();
    // After state 2 of a tunnel connect: the connection moves into the socket's connector.
    void TakeTunnel(CProxyTunnel& into);

    // The thread has finished: its handle is closed.
    void Finish();
    // KillConnectThread: the thread is given up (cancel flag, TerminateThread), its handle
    // closed and the job forgotten; the state reads 0.
    void Kill();

    // The thread's body (the job is passed as the argument); returns 0.
    static DWORD WINAPI ConnectThreadProc(LPVOID param);

    struct Job;

private:
    BOOL Launch(std::shared_ptr<Job> job);

    std::shared_ptr<Job> m_pJob;
    HANDLE m_hThread = nullptr;
};
