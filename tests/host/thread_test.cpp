/*
 * Threads made through the Win32 calls and AfxBeginThread are tested over their whole life:
 * creation, suspension, waiting, exit codes and termination. Small structs on the test's stack
 * carry events and atomic flags between the test and the thread routine, so a struct must outlive
 * its thread's last use of it. Termination is tried on threads blocked in the host, on one that
 * never started and on one the host cannot reach, with elapsed time telling the outcomes apart.
 */
#include "host/base/error.h"
#include "host/base/time.h"
#include "host/sys/event.h"
#include "host/sys/process.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"

#include "host/base/hostlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>

namespace {

// hGo is a manual-reset event, so it stays set and a thread that starts waiting after SetEvent
// still gets through.
struct Worker {
    HANDLE hGo = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> dwSeenId { 0 };
    std::atomic<bool> bRan { false };
    ~Worker() { CloseHandle(hGo); }
};

DWORD WINAPI WaitForGoThenReturn42(LPVOID p)
{
    Worker* w = static_cast<Worker*>(p);
    w->dwSeenId = GetCurrentThreadId();
    w->bRan = true;
    WaitForSingleObject(w->hGo, INFINITE);
    return 42;
}

// A failed query is reported by the EXPECT and does not stop the test.
DWORD ExitCode(HANDLE h)
{
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    return code;
}

TEST(Thread, PriorityCallsAcceptValidHandlesOnly)
{
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    // The priority set just above is accepted but not kept: it still reads as normal.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    HANDLE hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // Two kinds of bad handle: null, and a live handle to something that is not a thread.
    for (HANDLE h : { static_cast<HANDLE>(nullptr), hEvent }) {
        EXPECT_FALSE(SetThreadPriority(h, THREAD_PRIORITY_NORMAL));
        EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
        DWORD code;
        EXPECT_FALSE(GetExitCodeThread(h, &code));
        EXPECT_EQ(ResumeThread(h), 0xFFFFFFFF);
        EXPECT_FALSE(TerminateThread(h, 0));
    }
    CloseHandle(hEvent);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(ThreadConcurrency, ExitCodeIdAndWaitableEnd)
{
    Worker w;
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, WaitForGoThenReturn42, &w, 0, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    // The thread cannot end before hGo is set, so this holds whether or not it has started running
    // yet.
    EXPECT_EQ(ExitCode(h), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(w.hGo);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(w.dwSeenId.load(), id); // the id handed out is the one the thread sees
    EXPECT_EQ(ExitCode(h), 42u);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(TerminateThread(h, 5)); // an ended thread keeps its code
    EXPECT_EQ(ExitCode(h), 42u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
}

TEST(ThreadConcurrency, CreateSuspendedRunsOnlyAfterResume)
{
    Worker w;
    // Set beforehand, so that nothing but the suspension can hold the thread back.
    SetEvent(w.hGo);
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, WaitForGoThenReturn42, &w, CREATE_SUSPENDED, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    // The 30 ms give a thread that wrongly started the time to set bRan.
    EXPECT_EQ(WaitForSingleObject(h, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(w.bRan.load());
    // ResumeThread returns the suspend count from before the call: 1 here, and 0 further down once
    // the thread has ended.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(w.bRan.load());
    EXPECT_EQ(w.dwSeenId.load(), id);
    EXPECT_EQ(ResumeThread(h), 0u);
    CloseHandle(h);
}

// What a thread stuck in a host call saw after it was abandoned.
struct Stuck {
    enum How { InWait, InSleep, Suspended } how;
    HANDLE hNever = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> bStarted { false };
    std::atomic<bool> bRan { false };
    // This and the next two fields are not atomic; the test reads them after TerminateThread has
    // returned.
    DWORD firstWait = 0, secondWait = 0;
    bool bWakeFdReadable = false;
    std::chrono::steady_clock::duration sleptFor {};
    ~Stuck() { CloseHandle(hNever); }
};

// The first call blocks until the test terminates the thread. The calls after it show that an
// abandoned thread can no longer block in the host. The 1 returned at the end must not replace the
// exit code given to TerminateThread.
DWORD WINAPI StuckThread(LPVOID p)
{
    Stuck* s = static_cast<Stuck*>(p);
    s->bRan = true;
    s->bStarted = true;
    if (s->how == Stuck::InWait)
        s->firstWait = WaitForSingleObject(s->hNever, INFINITE);
    else
        Sleep(60000);
    s->secondWait = WaitForSingleObject(s->hNever, INFINITE);
    // Sleep reports nothing, so its early return has to be measured.
    auto start = std::chrono::steady_clock::now();
    Sleep(60000);
    s->sleptFor = std::chrono::steady_clock::now() - start;
    // With a timeout of 0, poll asks for the state at this moment and does not wait.
    pollfd fd { host::CurrentThreadWakeFd(), POLLIN, 0 };
    s->bWakeFdReadable = poll(&fd, 1, 0) == 1;
    return 1;
}

TEST(ThreadConcurrency, TerminateAbandonsAThreadStuckInAHostCall)
{
    for (Stuck::How how : { Stuck::InWait, Stuck::InSleep, Stuck::Suspended }) {
        Stuck s;
        s.how = how;
        HANDLE h = CreateThread(nullptr, 0, StuckThread, &s, how == Stuck::Suspended ? CREATE_SUSPENDED : 0, nullptr);
        ASSERT_NE(h, nullptr);
        if (how != Stuck::Suspended) {
            while (!s.bStarted.load())
                std::this_thread::yield();
            // bStarted is set before the blocking call, and no flag can tell when the thread is
            // inside it, so a short pause has to do.
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // into the wait or the sleep
        }
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(TerminateThread(h, 7));
        // The limit lies below the 1900 ms that the detaching test expects at least, so passing
        // means the thread left by itself and was not given up on.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << how;
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << how;
        EXPECT_EQ(ExitCode(h), 7u) << how;
        if (how == Stuck::Suspended) {
            EXPECT_FALSE(s.bRan.load()); // never started its routine
        } else {
            if (how == Stuck::InWait) {
                EXPECT_EQ(s.firstWait, WAIT_FAILED);
            }
            EXPECT_EQ(s.secondWait, WAIT_FAILED) << how; // later waits fail at once
            EXPECT_LT(s.sleptFor, std::chrono::milliseconds(1000)) << how;
            EXPECT_TRUE(s.bWakeFdReadable) << how;
        }
        CloseHandle(h);
    }
}

// Guards g_logText, which the log hook may append to while the test reads it.
std::mutex g_logLock;
std::string g_logText;

void KeepLogLine(const char* line)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_logText += line;
}

// The three flags form a handshake: the thread reports it is running, the test lets it go, the
// thread reports its last step.
struct Spinner {
    std::atomic<bool> bStarted { false };
    std::atomic<bool> bRelease { false };
    std::atomic<bool> bLeaving { false };
};

// The loop makes no host call, so termination has no wait or sleep to break and the thread runs on
// until bRelease.
DWORD WINAPI SpinOutsideTheHost(LPVOID p)
{
    Spinner* s = static_cast<Spinner*>(p);
    s->bStarted = true;
    while (!s->bRelease.load())
        std::this_thread::yield();
    s->bLeaving = true;
    return 3;
}

TEST(ThreadConcurrency, TerminateDetachesAThreadThatDoesNotLeave)
{
    host::SetLogHook(KeepLogLine);
    Spinner s;
    HANDLE h = CreateThread(nullptr, 0, SpinOutsideTheHost, &s, 0, nullptr);
    while (!s.bStarted.load())
        std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(TerminateThread(h, 9));
    // TerminateThread first gives the thread about two seconds to leave, then detaches it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); // detached counts as ended
    EXPECT_EQ(ExitCode(h), 9u);
    {
        std::lock_guard<std::mutex> guard(g_logLock);
        EXPECT_NE(g_logText.find("【TerminateThread】"), std::string::npos) << g_logText;
    }
    host::SetLogHook(nullptr);
    // The detached thread still reads s, which lives on this stack. It is released and awaited
    // until bLeaving, its last access, before s goes away.
    s.bRelease = true;
    while (!s.bLeaving.load())
        std::this_thread::yield();
    // Still 9, although the routine returns 3.
    EXPECT_EQ(ExitCode(h), 9u); // its late return changes nothing
    CloseHandle(h);
}

struct AfxJob {
    HANDLE hDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> dwSeenId { 0 };
    ~AfxJob() { CloseHandle(hDone); }
};

UINT AfxJobProc(LPVOID p)
{
    AfxJob* job = static_cast<AfxJob*>(p);
    job->dwSeenId = GetCurrentThreadId();
    SetEvent(job->hDone);
    return 11;
}

TEST(ThreadConcurrency, AfxBeginThreadFillsTheObjectBeforeTheRoutineRuns)
{
    AfxJob kept;
    CWinThread* pThread = AfxBeginThread(AfxJobProc, &kept, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    // Must be cleared while the thread is still suspended; otherwise the object could be deleted
    // before the checks below read its handle and id.
    pThread->m_bAutoDelete = FALSE;
    EXPECT_EQ(pThread->ResumeThread(), 1u);
    EXPECT_EQ(WaitForSingleObject(*pThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(kept.dwSeenId.load(), pThread->m_nThreadID);
    EXPECT_EQ(ExitCode(pThread->m_hThread), 11u);
    // With auto-delete off, the test owns the object.
    delete pThread;

    // auto-delete: the object goes with its thread (the leak checker sees it otherwise)
    AfxJob freed;
    // The pointer is compared and not kept, since the object may already be gone when the call
    // returns.
    ASSERT_NE(AfxBeginThread(AfxJobProc, &freed), nullptr);
    // The wait is on the job's own event, as the thread's handle belongs to the object that
    // deletes itself.
    EXPECT_EQ(WaitForSingleObject(freed.hDone, INFINITE), WAIT_OBJECT_0);
}

} // namespace
