/*
 * Exercises the host's event and mutex calls, first on one thread and then across several. The
 * single-thread cases read an object's state with a zero-timeout wait, which does not block but
 * does use up an auto-reset event. The concurrent cases park workers in infinite waits and follow
 * them through an atomic that the main thread spins on. Those spins have no time limit, so a lost
 * wake-up shows as a hang and not as a failed expectation.
 */
#include "host/base/error.h"
#include "host/sys/event.h"
#include "host/sys/mutex.h"
#include "host/sys/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// This is a real wait, not a peek: asking resets a set auto-reset event. A timeout and a failed
// wait both read as false.
bool IsSet(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Returns once the value is at least the one wanted, so a value that has already gone past it does
// not hang the caller.
void SpinUntil(const std::atomic<int>& value, int wanted)
{
    while (value.load() < wanted)
        std::this_thread::yield();
}

TEST(Event, InitialStateAndResetKind)
{
    struct Case {
        BOOL bManual;
        BOOL bInitial;
        bool bFirst;
        bool bSecond; // a second wait right after the first
    };
    const Case cases[] = {
        { FALSE, FALSE, false, false },
        { FALSE, TRUE, true, false }, // the first wait resets an auto-reset event
        { TRUE, FALSE, false, false },
        { TRUE, TRUE, true, true },
    };
    for (const Case& c : cases) {
        HANDLE h = CreateEvent(nullptr, c.bManual, c.bInitial, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(IsSet(h), c.bFirst) << c.bManual << c.bInitial;
        EXPECT_EQ(IsSet(h), c.bSecond) << c.bManual << c.bInitial;
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST(Event, SetResetAndPulseWithoutWaiters)
{
    HANDLE h = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(SetEvent(h));
    EXPECT_TRUE(IsSet(h));
    EXPECT_TRUE(ResetEvent(h));
    EXPECT_FALSE(IsSet(h));
    // a pulse with nobody waiting releases nobody later and leaves the event reset
    EXPECT_TRUE(SetEvent(h));
    // The event is set when the pulse comes, so the false below shows that the pulse did the
    // reset.
    EXPECT_TRUE(PulseEvent(h));
    EXPECT_FALSE(IsSet(h));
    CloseHandle(h);
}

TEST(Event, CallsOnClosedOrWrongKindHandlesFail)
{
    HANDLE hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE hMutex = CreateMutex(nullptr, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(hEvent));
    for (HANDLE h : { hEvent, hMutex, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE }) {
        // Cleared on each pass, so that the error left by the previous handle cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_FALSE(SetEvent(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ResetEvent(h));
        EXPECT_FALSE(PulseEvent(h));
    }
    EXPECT_FALSE(CloseHandle(hEvent)); // closed twice
    EXPECT_FALSE(ReleaseMutex(hEvent));
    CloseHandle(hMutex);
}

TEST(Event, CEventLocksThroughItsHandle)
{
    // Outlives the CEvent, so the handle can be tried again after the destructor has run.
    HANDLE hKept;
    {
        // CEvent takes the initial state first and the reset kind second, the reverse of
        // CreateEvent: this one starts unset and is manual-reset.
        CEvent event(FALSE, TRUE);
        hKept = event;
        ASSERT_NE(hKept, nullptr);
        CSingleLock lock(&event);
        EXPECT_FALSE(lock.Lock(0));
        EXPECT_TRUE(event.SetEvent());
        EXPECT_TRUE(lock.Lock(0));
        EXPECT_TRUE(lock.Unlock());
        EXPECT_TRUE(IsSet(event)); // manual reset: still set
        EXPECT_TRUE(event.ResetEvent());
        EXPECT_FALSE(IsSet(event));
    }
    EXPECT_EQ(WaitForSingleObject(hKept, 0), WAIT_FAILED); // the destructor closed it
}

TEST(Mutex, RecursiveOwnership)
{
    // Owned once from the constructor; the wait below makes it twice, two releases bring it to
    // zero, and the third has nothing to release.
    CMutex mutex(TRUE);
    HANDLE h = mutex;
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_OBJECT_0)); // the owner enters again
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(mutex.Unlock());
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(h)); // released as often as taken
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

TEST(MutexConcurrency, OwnedMutexBlocksOtherThreads)
{
    HANDLE h = CreateMutex(nullptr, TRUE, nullptr);
    // otherRelease starts TRUE, so the later FALSE must have come from ReleaseMutex.
    DWORD other = 0, otherRelease = TRUE;
    std::thread([&] {
        other = WaitForSingleObject(h, 0);
        otherRelease = ReleaseMutex(h);
    }).join();
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(otherRelease);

    std::atomic<int> stage { 0 };
    std::thread waiter([&] {
        other = WaitForSingleObject(h, INFINITE);
        // The store also publishes the plain variable other, which the main thread reads only
        // after seeing stage 1.
        stage = 1;
        SpinUntil(stage, 2);
        ReleaseMutex(h);
    });
    EXPECT_TRUE(ReleaseMutex(h));
    SpinUntil(stage, 1);
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // the waiter owns it now
    stage = 2;
    // Once the join returns the waiter has released the mutex, so the zero-timeout wait below
    // cannot come too early.
    waiter.join();
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ReleaseMutex(h);
    CloseHandle(h);
}

TEST(EventConcurrency, AutoResetReleasesOneWaiterPerSet)
{
    constexpr int kWaiters = 4;
    HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> released { 0 };
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0)
                ++released;
        });
    for (int n = 1; n <= kWaiters; ++n) {
        SetEvent(h);
        // Setting an event that is already set adds nothing, so the next set waits until this one
        // has let a waiter through.
        SpinUntil(released, n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(released.load(), n); // no second waiter went through on the same set
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_FALSE(IsSet(h));
    CloseHandle(h);
}

TEST(EventConcurrency, ManualResetReleasesAllWaiters)
{
    constexpr int kWaiters = 4;
    HANDLE h = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> released { 0 };
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0)
                ++released;
        });
    // Some waiters may not have reached their wait yet; they still pass, because the event stays
    // set.
    SetEvent(h);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_TRUE(IsSet(h));
    CloseHandle(h);
}

TEST(EventConcurrency, PulseReleasesWaitersAndLeavesTheEventReset)
{
    // A pulse frees the waiting threads together on a manual-reset event but only one on an
    // auto-reset event, which therefore needs at least three pulses here.
    for (BOOL bManual : { TRUE, FALSE }) {
        constexpr int kWaiters = 3;
        HANDLE h = CreateEvent(nullptr, bManual, FALSE, nullptr);
        std::atomic<int> released { 0 };
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i)
            waiters.emplace_back([&] {
                if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0)
                    ++released;
            });
        // a pulse reaches only the waiters already waiting, so pulse until all have gone through
        while (released.load() < kWaiters) {
            PulseEvent(h);
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // the event free to wait on
        }
        for (auto& t : waiters)
            t.join();
        EXPECT_FALSE(IsSet(h)) << bManual;
        CloseHandle(h);
    }
}

} // namespace
