/*
 * Runs one blocking connect on a thread and hands its outcome back through a shared job. Launch
 * gives up the previous job, then starts a thread that holds its own reference to the new one. The
 * thread ends in Report, which stores the outcome under the job's lock, and the getters and takers
 * read it under the same lock. Whichever side drops the last reference destroys the job, so
 * neither has to wait for the other.
 */
#include "platform/ConnectWorker.h"

#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/net/resolve.h"
#include "host/sys/interlocked.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"
#include "platform/ProxySettings.h"
#include "platform/ProxyTunnel.h"

#include <cstring>
#include <mutex>

// The inputs are filled in before the thread starts, so the thread reads them without the lock.
// nState begins at 1, so a job counts as connecting before its thread has run at all.
struct CConnectWorker::Job {
    ~Job()
    {
        if (hSocket != INVALID_SOCKET)
            closesocket(hSocket); // made, never taken
    }

    // what to connect to
    CString strHost;
    int nPort = 0;
    BOOL bProxyOn = FALSE;
    std::unique_ptr<CProxyTunnel> pTunnel;
    sockaddr_in target {};

    // the outcome, under the lock
    mutable std::mutex lock;
    int nState = 1;
    SOCKET hSocket = INVALID_SOCKET;
    int nError = 0;
    bool bAbandoned = false;
    volatile LONG nCancel = 0;
};

namespace {

using Job = CConnectWorker::Job;

// The thread's one write-back: nothing when the job was given up, and then what it made is closed.
void Report(Job& job, SOCKET s, int error)
{
    std::lock_guard<std::mutex> guard(job.lock);
    if (job.bAbandoned) {
        if (s != INVALID_SOCKET && !job.pTunnel)
            closesocket(s);
        // The tunnel holds its own connection, so it is closed through the tunnel and not through
        // s as well.
        if (job.pTunnel)
            job.pTunnel->Close(0);
        return;
    }
    // A tunnel's socket is kept out of hSocket, or ~Job would close a handle that the tunnel still
    // holds.
    job.hSocket = job.pTunnel ? INVALID_SOCKET : s;
    job.nError = error;
    job.nState = s != INVALID_SOCKET ? 2 : 0;
}

void RunTunnel(Job& job)
{
    job.pTunnel->SetCancelFlag(&job.nCancel);
    const SOCKET s = job.pTunnel->Connect(&job.target);
    Report(job, s, s == INVALID_SOCKET ? job.pTunnel->GetLastError() : 0);
}

void RunDirect(Job& job)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        Report(job, INVALID_SOCKET, WSAGetLastError());
        return;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = INADDR_ANY;
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The error is read before closesocket, which can replace the thread's last error. The
        // later failure paths keep the same order.
        const int err = WSAGetLastError();
        closesocket(s);
        Report(job, INVALID_SOCKET, err);
        return;
    }
    ULONG addr = INADDR_NONE;
    if (!host::ResolveName(job.strHost, &addr)) {
        const int err = WSAGetLastError();
        closesocket(s);
        Report(job, INVALID_SOCKET, err);
        return;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<USHORT>(job.nPort));
    to.sin_addr.s_addr = addr;
    // No time limit applies here: the wait ends when the connect succeeds or fails, or when Kill
    // sets nCancel.
    if (host::ConnectWithin(s, &to, INFINITE, &job.nCancel) != 0) {
        const int err = job.bProxyOn ? ZKERR_PROXY_CONNECT : WSAGetLastError();
        closesocket(s);
        Report(job, INVALID_SOCKET, err);
        return;
    }
    Report(job, s, 0);
}

} // namespace

CConnectWorker::~CConnectWorker() { Kill(); }

DWORD WINAPI CConnectWorker::ConnectThreadProc(LPVOID param)
{
    // Takes over the heap-allocated reference from Launch, so the job lives until this function
    // returns even if the worker has forgotten it.
    std::unique_ptr<std::shared_ptr<Job>> holder(static_cast<std::shared_ptr<Job>*>(param));
    Job& job = **holder;
    if (job.pTunnel)
        RunTunnel(job);
    else
        RunDirect(job);
    return 0;
}

BOOL CConnectWorker::Launch(std::shared_ptr<Job> job)
{
    Kill();
    auto* param = new std::shared_ptr<Job>(job);
    HANDLE h = CreateThread(nullptr, 0, &CConnectWorker::ConnectThreadProc, param, 0, nullptr);
    if (!h) {
        // Without a thread nobody else would free the reference. m_pJob is still empty after Kill,
        // so the state reads 0.
        delete param;
        return FALSE;
    }
    m_pJob = std::move(job);
    m_hThread = h;
    return TRUE;
}

BOOL CConnectWorker::Start(LPCSTR host, int port, BOOL bProxyOn)
{
    auto job = std::make_shared<Job>();
    job->strHost = host ? host : "";
    job->nPort = port;
    job->bProxyOn = bProxyOn;
    return Launch(std::move(job));
}

BOOL CConnectWorker::StartTunnel(const CProxyTunnel& tunnel, const sockaddr_in& target)
{
    auto job = std::make_shared<Job>();
    job->pTunnel = std::make_unique<CProxyTunnel>();
    // The thread gets a connector of its own, so the caller's tunnel is not touched while the
    // connect runs.
    job->pTunnel->CopySettingsFrom(tunnel);
    job->target = target;
    return Launch(std::move(job));
}

int CConnectWorker::GetState() const
{
    if (!m_pJob)
        return 0;
    std::lock_guard<std::mutex> guard(m_pJob->lock);
    return m_pJob->nState;
}

int CConnectWorker::GetLastError() const
{
    if (!m_pJob)
        return 0;
    std::lock_guard<std::mutex> guard(m_pJob->lock);
    return m_pJob->nError;
}

SOCKET CConnectWorker::TakeSocket()
{
    if (!m_pJob)
        return INVALID_SOCKET;
    std::lock_guard<std::mutex> guard(m_pJob->lock);
    const SOCKET s = m_pJob->hSocket;
    // Clearing the field hands over ownership: ~Job no longer closes the handle, and a second call
    // gets INVALID_SOCKET.
    m_pJob->hSocket = INVALID_SOCKET;
    return s;
}

void CConnectWorker::TakeTunnel(CProxyTunnel& into)
{
    if (!m_pJob || !m_pJob->pTunnel)
        return;
    std::lock_guard<std::mutex> guard(m_pJob->lock);
    if (m_pJob->nState == 2)
        into.AdoptConnection(*m_pJob->pTunnel);
}

// Blocks until the thread ends. The job stays, so the state, the error and the socket can still be
// read afterwards.
void CConnectWorker::Finish()
{
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
}

void CConnectWorker::Kill()
{
    if (m_pJob) {
        {
            // The lock settles the race with Report. If Report came first, its socket lies in
            // hSocket and ~Job closes it; if it comes later, it sees bAbandoned and closes the
            // connection itself.
            std::lock_guard<std::mutex> guard(m_pJob->lock);
            m_pJob->bAbandoned = true;
            m_pJob->nState = 0;
            InterlockedExchange(&m_pJob->nCancel, 1);
        }
        if (m_hThread)
            TerminateThread(m_hThread, 0);
    }
    if (m_hThread) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_pJob.reset();
}
