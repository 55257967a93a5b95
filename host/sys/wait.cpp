/*
 * Implements single and multiple waits as one loop over shared state. A wait resolves its handles,
 * takes WaitLock(), collects a ticket from each object, then tests and sleeps on WaitCond() until
 * an object is signalled, one is closed, the thread is abandoned or time runs out. Code that
 * changes such state must do so under the lock and then notify, or sleepers miss it.
 */
#include "host/sys/wait.h"

#include "host/base/error.h"
#include "host/base/time.h"
#include "host/sys/process.h"
#include "host/sys/thread.h"

#include <memory>
#include <thread> // brings the clocks; <chrono> itself has a literal outside GBK
#include <vector>

namespace host {

std::mutex& WaitLock()
{
    static std::mutex* s_pLock = new std::mutex(); // outlives every static destructor
    return *s_pLock;
}

std::condition_variable& WaitCond()
{
    static std::condition_variable* s_pCond = new std::condition_variable();
    return *s_pCond;
}

void Waitable::OnClose()
{
    {
        // Set under the lock, so a waiter sees the flag in its test or is already asleep when the
        // notification comes.
        std::lock_guard<std::mutex> guard(WaitLock());
        m_bClosed = true;
    }
    WaitCond().notify_all();
}

DWORD CachedThreadId()
{
    thread_local DWORD s_dwId = GetCurrentThreadId();
    return s_dwId;
}

namespace {

// A move of the test clock may end timed waits; installed before the first wait.
void ListenToClock()
{
    static const bool s_bInstalled = [] {
        AddClockListener([] {
            {
                // Taking and dropping the lock lets a waiter that has just read the old time reach
                // its sleep first; without this the notification could fall between the two and be
                // lost.
                std::lock_guard<std::mutex> guard(WaitLock());
            }
            WaitCond().notify_all();
        });
        return true;
    }();
    (void)s_bInstalled;
}

DWORD Wait(DWORD nCount, const HANDLE* lpHandles, bool bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    ListenToClock();
    // the handles are looked up outside the wait lock: the handle table's lock is never taken inside it
    std::vector<std::shared_ptr<Waitable>> objects(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        objects[i] = LookupHandleAs<Waitable>(lpHandles[i], KindOfHandle(lpHandles[i]));
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const DWORD tid = CachedThreadId();
    std::vector<uint64_t> tickets(nCount);

    std::unique_lock<std::mutex> lock(WaitLock());
    // Tested before any BeginWait, so this return owes no EndWait.
    if (CurrentThreadAbandoned()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    for (DWORD i = 0; i < nCount; ++i)
        tickets[i] = objects[i]->BeginWait();

    bool bTestClock = TestClockEnabled();
    // With NowMs() at 1000 and a time-out of 50 the deadline is 1050; a wake at 1020 sleeps 30
    // more. A time-out of 0 tests the objects once and returns.
    uint64_t deadline = NowMs() + dwMilliseconds;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        // Runs after every wake. Abandonment and closing come before the signal test, so a closed
        // object fails the wait even if it is signalled.
        bool bFailed = CurrentThreadAbandoned();
        for (DWORD i = 0; i < nCount && !bFailed; ++i)
            bFailed = objects[i]->m_bClosed;
        if (bFailed) {
            SetLastError(ERROR_INVALID_HANDLE);
            result = WAIT_FAILED;
            break;
        }
        if (bWaitAll) {
            bool bAll = true;
            for (DWORD i = 0; i < nCount && bAll; ++i)
                bAll = objects[i]->IsSignalled(tid, tickets[i]);
            // Objects are acquired only once all are signalled together, under the same lock, so a
            // wait for all never holds just some of them.
            if (bAll) {
                for (DWORD i = 0; i < nCount; ++i)
                    objects[i]->Acquire(tid, tickets[i]);
                result = WAIT_OBJECT_0;
                break;
            }
        } else {
            // The lowest signalled index wins and only that object is acquired: with 1 and 2
            // signalled, the result is WAIT_OBJECT_0 + 1.
            DWORD i = 0;
            while (i < nCount && !objects[i]->IsSignalled(tid, tickets[i]))
                ++i;
            if (i < nCount) {
                objects[i]->Acquire(tid, tickets[i]);
                result = WAIT_OBJECT_0 + i;
                break;
            }
        }
        if (dwMilliseconds == INFINITE) {
            WaitCond().wait(lock);
            continue;
        }
        if (TestClockEnabled() != bTestClock) {
            // the clock was switched under the wait: its time-out starts again on the new clock
            bTestClock = !bTestClock;
            deadline = NowMs() + dwMilliseconds;
        }
        uint64_t now = NowMs();
        if (now >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (bTestClock)
            WaitCond().wait(lock); // the clock listener wakes us when the test clock moves
        else
            WaitCond().wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
    // Every exit from the loop is a break, so each BeginWait gets its EndWait while the lock is
    // still held.
    for (DWORD i = 0; i < nCount; ++i)
        objects[i]->EndWait();
    return result;
}

} // namespace
} // namespace host

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return host::Wait(1, &hHandle, false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    return host::Wait(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}
