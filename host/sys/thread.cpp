#include "host/sys/thread.h"

#include "host/base/hostlog.h"

#include "host/base/error.h"
#include "host/base/time.h"
#include "host/sys/wait.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread> // brings the clocks; <chrono> itself has a literal outside GBK

#include <limits.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace host {
namespace {

constexpr int kLeaveWaitMs = 2000; // how long TerminateThread waits for an abandoned thread to leave

// Members are guarded by WaitLock() except the routine and parameter (fixed before the start)
// and the abandoned flag, which is atomic so that the thread can read it without the lock.
class ThreadObject : public Waitable {
public:
    ThreadObject(LPTHREAD_START_ROUTINE pfn, LPVOID pParam, DWORD nSuspend)
        : m_pfnStart(pfn)
        , m_pParam(pParam)
        , m_nSuspend(nSuspend)
    {
    }
    ~ThreadObject() override
    {
        if (m_fdWake >= 0)
            close(m_fdWake);
    }

    bool IsSignalled(DWORD, uint64_t) const override { return m_bEnded; }

    void Abandon(DWORD dwExitCode)
    {
        m_bAbandoned.store(true);
        m_dwExitCode = dwExitCode;
        if (m_fdWake >= 0) {
            uint64_t one = 1;
            ssize_t n = write(m_fdWake, &one, sizeof one);
            (void)n; // a full counter is readable already
        }
    }

    const LPTHREAD_START_ROUTINE m_pfnStart;
    const LPVOID m_pParam;
    DWORD m_nSuspend;
    DWORD m_dwThreadId = 0;
    DWORD m_dwExitCode = STILL_ACTIVE;
    bool m_bEnded = false; // signalled: the routine returned, or the thread was detached
    bool m_bLeft = false; // the routine returned
    std::atomic<bool> m_bAbandoned { false };
    int m_fdWake = -1;
};

thread_local ThreadObject* t_pSelf = nullptr; // the host thread running here, kept alive by Run
void Log(const char* line) { HostLog("%s", line); }

// Sleep on a host thread: returns at once once abandoned, and is woken by the abandoning.
bool SleepOnHostThread(DWORD dwMilliseconds)
{
    ThreadObject* self = t_pSelf;
    if (!self)
        return false;
    if (self->m_bAbandoned.load())
        return true;
    if (TestClockEnabled())
        return false; // the test clock's Sleep moves the clock and returns
    std::unique_lock<std::mutex> lock(WaitLock());
    WaitCond().wait_for(lock, std::chrono::milliseconds(dwMilliseconds), [self] { return self->m_bAbandoned.load(); });
    return true;
}

void Run(std::shared_ptr<ThreadObject> thread)
{
    t_pSelf = thread.get();
    bool bRun;
    {
        std::unique_lock<std::mutex> lock(WaitLock());
        thread->m_dwThreadId = CachedThreadId();
        WaitCond().notify_all();
        WaitCond().wait(lock, [&] { return thread->m_nSuspend == 0 || thread->m_bAbandoned.load(); });
        bRun = !thread->m_bAbandoned.load();
    }
    DWORD code = bRun ? thread->m_pfnStart(thread->m_pParam) : 0;
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        thread->m_bLeft = true;
        if (!thread->m_bEnded) {
            thread->m_bEnded = true;
            if (!thread->m_bAbandoned.load())
                thread->m_dwExitCode = code;
        }
    }
    WaitCond().notify_all();
    t_pSelf = nullptr;
}

std::shared_ptr<ThreadObject> FindThread(HANDLE hThread)
{
    auto thread = LookupHandleAs<ThreadObject>(hThread, HandleKind::Thread);
    if (!thread)
        SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

} // namespace

bool CurrentThreadAbandoned()
{
    ThreadObject* self = t_pSelf;
    return self && self->m_bAbandoned.load();
}

int CurrentThreadWakeFd()
{
    ThreadObject* self = t_pSelf;
    if (!self)
        return -1;
    std::lock_guard<std::mutex> guard(WaitLock());
    if (self->m_fdWake < 0) {
        self->m_fdWake = eventfd(self->m_bAbandoned.load() ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    return self->m_fdWake;
}

} // namespace host

namespace {

// A detached thread with a stack of the size asked for (at least the system's minimum).
bool StartWithStack(std::shared_ptr<host::ThreadObject> thread, SIZE_T stackSize)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max(static_cast<size_t>(stackSize), static_cast<size_t>(PTHREAD_STACK_MIN));
    size = (size + page - 1) / page * page;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    bool ok = pthread_attr_setstacksize(&attr, size) == 0;
    auto* arg = new std::shared_ptr<host::ThreadObject>(std::move(thread));
    pthread_t id;
    ok = ok
        && pthread_create(
               &id, &attr,
               [](void* p) -> void* {
                   std::unique_ptr<std::shared_ptr<host::ThreadObject>> own(
                       static_cast<std::shared_ptr<host::ThreadObject>*>(p));
                   host::Run(*own);
                   return nullptr;
               },
               arg)
            == 0;
    if (!ok)
        delete arg;
    pthread_attr_destroy(&attr);
    return ok;
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    using namespace host;
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    static const bool s_bSleepHook = (SetSleepHook(SleepOnHostThread), true);
    (void)s_bSleepHook;

    auto thread
        = std::make_shared<ThreadObject>(lpStartAddress, lpParameter, (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0);
    HANDLE h = IssueHandle(HandleKind::Thread, thread);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        // its end is the object's signal; nothing joins it
        if (dwStackSize) {
            if (!StartWithStack(thread, dwStackSize))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        } else {
            std::thread(Run, thread).detach();
        }
    } catch (const std::system_error&) {
        ReleaseHandle(h, HandleKind::Thread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD id;
    {
        // the id is the one the thread itself reads, so it is known only once the thread runs
        std::unique_lock<std::mutex> lock(WaitLock());
        WaitCond().wait(lock, [&] { return thread->m_dwThreadId != 0; });
        id = thread->m_dwThreadId;
    }
    if (lpThreadId)
        *lpThreadId = id;
    return h;
}

DWORD ResumeThread(HANDLE hThread)
{
    auto thread = host::FindThread(hThread);
    if (!thread)
        return 0xFFFFFFFF;
    DWORD previous;
    {
        std::lock_guard<std::mutex> guard(host::WaitLock());
        previous = thread->m_nSuspend;
        if (thread->m_nSuspend > 0)
            --thread->m_nSuspend;
    }
    host::WaitCond().notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto thread = host::FindThread(hThread);
    if (!thread || !lpExitCode) {
        if (thread)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(host::WaitLock());
    *lpExitCode = thread->m_bEnded ? thread->m_dwExitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode)
{
    using namespace host;
    auto thread = FindThread(hThread);
    if (!thread)
        return FALSE;
    DWORD id;
    {
        std::unique_lock<std::mutex> lock(WaitLock());
        if (thread->m_bEnded)
            return TRUE;
        if (!thread->m_bAbandoned.load())
            thread->Abandon(dwExitCode);
        WaitCond().notify_all();
        if (thread.get() == t_pSelf)
            return TRUE; // it cannot wait for itself; it leaves when its routine returns
        // the leaving is a real-time matter, whatever clock the waits use
        if (WaitCond().wait_for(lock, std::chrono::milliseconds(kLeaveWaitMs), [&] { return thread->m_bLeft; }))
            return TRUE;
        thread->m_bEnded = true; // detached: waits on it end, its later return changes nothing
        id = thread->m_dwThreadId;
    }
    WaitCond().notify_all();
    char line[128];
    std::snprintf(line, sizeof line, "【TerminateThread】thread %u did not leave within %d ms; detached",
        static_cast<unsigned>(id), kLeaveWaitMs);
    Log(line);
    return TRUE;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

BOOL SetThreadPriority(HANDLE hThread, int)
{
    if (hThread == GetCurrentThread())
        return TRUE;
    return host::FindThread(hThread) ? TRUE : FALSE;
}

int GetThreadPriority(HANDLE hThread)
{
    if (hThread == GetCurrentThread() || host::FindThread(hThread))
        return THREAD_PRIORITY_NORMAL;
    return THREAD_PRIORITY_ERROR_RETURN;
}

// The class library's thread object.

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc)
    , m_pThreadParams(pParam)
{
}

CWinThread::~CWinThread()
{
    if (m_hThread)
        CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

namespace {

DWORD WINAPI WinThreadEntry(LPVOID pParam)
{
    CWinThread* pThread = static_cast<CWinThread*>(pParam);
    UINT code = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    if (pThread->m_bAutoDelete)
        delete pThread;
    return code;
}

} // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
    DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pfnThreadProc)
        return nullptr;
    CWinThread* pThread = new CWinThread(pfnThreadProc, pParam);
    // started suspended so that the object is filled in before the routine can see it
    pThread->m_hThread = CreateThread(
        lpSecurityAttrs, nStackSize, WinThreadEntry, pThread, dwCreateFlags | CREATE_SUSPENDED, &pThread->m_nThreadID);
    if (!pThread->m_hThread) {
        delete pThread;
        return nullptr;
    }
    pThread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}
