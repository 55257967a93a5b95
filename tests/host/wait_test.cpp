/*
 * Checks the wait functions on event handles: which arguments they refuse, which signalled objects
 * a wait takes, and how a wait ends by signal, timeout or closing. Most single-threaded checks
 * poll with a timeout of 0, so their result does not depend on timing. The WaitConcurrency tests
 * block on worker threads while the main thread moves the test clock, sets the event or closes the
 * handle, and they join the workers before reading the results.
 */
#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/base/time.h"
#include "host/sys/event.h"
#include "host/sys/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Makes one unsignalled event per flag, TRUE for manual reset and FALSE for auto reset, and closes
// them at the end. The position in h is the index that a wait reports.
struct Events {
    explicit Events(std::vector<BOOL> manual)
    {
        for (BOOL b : manual)
            h.push_back(CreateEvent(nullptr, b, FALSE, nullptr));
    }
    ~Events()
    {
        for (HANDLE e : h)
            CloseHandle(e);
    }
    std::vector<HANDLE> h;
};

// Keeps the test clock from leaking into other tests.
class WaitConcurrency : public ::testing::Test {
protected:
    void TearDown() override { host::EnableTestClock(false); }
};

TEST(Wait, BadHandlesAndArgumentsFail)
{
    // Created signalled, so a wait that still reached the object would succeed instead of failing.
    HANDLE hClosed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(hClosed);
    // a live handle of a kind that is not waitable, and an event-kind number never issued
    HANDLE hOther = host::IssueHandle(host::HandleKind::Other, std::make_shared<host::HandleObject>());
    HANDLE hForged = host::HandleFromNumber(host::HandleNumber(hClosed) + 0x400000);
    for (HANDLE h : { static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, hClosed, hOther, hForged }) {
        // Cleared for each handle, so that an error code left by the one before cannot pass the
        // check.
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    Events ev({ TRUE });
    SetEvent(ev.h[0]);
    // The signalled event stands first: a wait that looked at the handles one by one would return
    // index 0 before meeting the closed one.
    HANDLE mixed[] = { ev.h[0], hClosed };
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED); // even with one signalled
    EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
    // The array has just two entries, so the count must be refused before the handles are read.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
    host::ReleaseHandle(hOther, host::HandleKind::Other);
}

TEST(Wait, AnyReturnsLowestSignalledIndexAndTakesOnlyThatOne)
{
    Events ev({ FALSE, FALSE, TRUE, FALSE });
    EXPECT_EQ(WaitForMultipleObjects(4, ev.h.data(), FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The higher index is set first, which shows that position decides and not the order of
    // signalling.
    SetEvent(ev.h[3]);
    SetEvent(ev.h[1]);
    EXPECT_EQ(WaitForMultipleObjects(4, ev.h.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(4, ev.h.data(), FALSE, 0), WAIT_OBJECT_0 + 3); // 1 was reset, 3 untouched
    SetEvent(ev.h[2]); // manual reset stays set
    EXPECT_EQ(WaitForMultipleObjects(4, ev.h.data(), FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(4, ev.h.data(), FALSE, 0), WAIT_OBJECT_0 + 2);
}

TEST(Wait, AllNeedsEveryObjectAndTakesNothingUntilThen)
{
    Events ev({ FALSE, TRUE, FALSE });
    SetEvent(ev.h[0]);
    SetEvent(ev.h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, ev.h.data(), TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(ev.h[0], 0), WAIT_OBJECT_0); // the failed wait-all left it set
    // The single wait above used up this auto-reset event, so it has to be set again.
    SetEvent(ev.h[0]);
    SetEvent(ev.h[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, ev.h.data(), TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev.h[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Index 1 is the manual-reset event and outlasts the wait; the two auto-reset ones were taken
    // together.
    EXPECT_EQ(WaitForSingleObject(ev.h[1], 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev.h[2], 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Wait, TimesOutOnTheRealClock)
{
    Events ev({ FALSE, FALSE });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(ev.h[0], 20), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForMultipleObjects(2, ev.h.data(), TRUE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(38)); // whole milliseconds: each wait may start 1 ms late
}

TEST_F(WaitConcurrency, TimesOutWhenTheTestClockPassesTheDeadline)
{
    host::EnableTestClock(true, 1000);
    Events ev({ FALSE });
    std::atomic<bool> done { false };
    DWORD result = 0;
    uint64_t before = 0, after = 0;
    std::thread waiter([&] {
        // Read on the waiting thread, since the main thread may already have moved the clock on
        // from 1000.
        before = host::NowMs();
        result = WaitForSingleObject(ev.h[0], 500);
        after = host::NowMs();
        done = true;
    });
    // Keeps advancing because the waiter may start late, and steps made before its wait began do
    // not count towards the 500.
    while (!done.load()) {
        host::AdvanceTestClock(50);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(result, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(after, before + 500);
}

TEST_F(WaitConcurrency, RealTimeDoesNotEndATestClockWait)
{
    host::EnableTestClock(true, 0);
    Events ev({ FALSE });
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(ev.h[0], 30); });
    // 100 ms is well past the timeout of 30, so a wait measured in real time would have ended with
    // WAIT_TIMEOUT.
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // real time, the test clock stands still
    SetEvent(ev.h[0]);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST_F(WaitConcurrency, ClosingAnObjectEndsWaitsOnItWithFailure)
{
    for (BOOL bAll : { FALSE, TRUE }) {
        // Stays unsignalled throughout, so neither the wait for any nor the wait for all can end
        // by success.
        HANDLE hOther = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE hClosed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE both[] = { hOther, hClosed };
        std::atomic<bool> waiting { false };
        DWORD single = 0, multiple = 0;
        std::thread a([&] {
            waiting = true;
            single = WaitForSingleObject(hClosed, INFINITE);
        });
        std::thread b([&] { multiple = WaitForMultipleObjects(2, both, bAll, INFINITE); });
        while (!waiting.load())
            std::this_thread::yield();
        // The flag is set just before thread a waits and thread b has none, so the pause covers
        // the rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // let both reach the wait
        EXPECT_TRUE(CloseHandle(hClosed));
        a.join();
        b.join();
        EXPECT_EQ(single, WAIT_FAILED);
        EXPECT_EQ(multiple, WAIT_FAILED) << bAll;
        CloseHandle(hOther);
    }
}

} // namespace
