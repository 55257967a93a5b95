/*
 * Exercises the thread message queue: sends and posts between threads, timers, quit messages, wait
 * sources and waits with a mask. A test makes a window with Make, lets messages reach the
 * fixture's log or a procedure set through Handler(), and reads the log back with Of and Seen.
 * Tests that must pump while a worker runs turn the test clock off and use PumpUntil; the
 * single-threaded timer tests move time themselves with AdvanceClock, so their tick counts are
 * exact. A worker that sends is joined only after this thread has served the send, since the send
 * blocks until then.
 */
#include "user_fixture.h"

#include "host/base/error.h"
#include "host/sys/event.h"
#include "host/sys/process.h"
#include "host/sys/wait.h"
#include "host/user/message.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using UserMessage = UserTest;
using UserMessageConcurrency = UserTest;

namespace {

// Pumps the calling thread's messages until fn says stop (a real-clock bound keeps a fault from hanging).
template <class F> void PumpUntil(F&& done)
{
    // Each turn waits at most 1 ms, so a condition that never comes true is given up after some 20
    // seconds of idle waiting.
    for (int i = 0; i < 20000 && !done(); ++i) {
        MSG m;
        // Looking for a message is also what serves sends from other threads, so the loop matters
        // even when the queue holds nothing posted.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        // Tested again before the wait, because a handler run just above may have met the
        // condition.
        if (done())
            break;
        // The short time-out is needed because a worker sets its flag without sending anything: no
        // message would wake this thread to look at it again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

} // namespace

// The worker's send blocks until this thread pumps, so PumpUntil has to come before join; the
// other way round both threads would wait for each other. With wParam 4 and lParam 2 the handler
// gives 4 * 100 + 2 = 402.
TEST_F(UserMessageConcurrency, SendFromAWorkerReturnsTheHandlersResult)
{
    host::EnableTestClock(false);
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    Handler() = [](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_USER + 1 ? static_cast<LRESULT>(w * 100 + l) : -12345;
    };
    std::atomic<bool> done { false };
    std::atomic<LRESULT> result { 0 };
    std::atomic<DWORD> handlerThread { 0 };
    std::thread worker([&] {
        result = SendMessage(h, WM_USER + 1, 4, 2);
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(result.load(), 402);
    (void)handlerThread;
}

// Posts of one thread are taken in the order they were made. The later pair is ordered too:
// SendMessage returns only after its handler ran, and WM_USER + 4 is posted after that.
TEST_F(UserMessageConcurrency, PostsFromAWorkerArriveInOrderAndAfterASend)
{
    host::EnableTestClock(false);
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    std::atomic<bool> done { false };
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            PostMessage(h, WM_USER + 2, static_cast<WPARAM>(i), 0);
        SendMessage(h, WM_USER + 3, 0, 0);
        PostMessage(h, WM_USER + 4, 0, 0);
        done = true;
    });
    // The flag alone is not enough, since WM_USER + 4 may still be in the queue when it is set. As
    // that message was posted last, its arrival means the 200 before it were delivered.
    PumpUntil([&] { return done.load() && !Of(WM_USER + 4).empty(); });
    worker.join();
    auto posts = Of(WM_USER + 2);
    ASSERT_EQ(posts.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(posts[static_cast<size_t>(i)].wp, static_cast<WPARAM>(i));
    auto order = Seen(h, { WM_USER + 3, WM_USER + 4 });
    EXPECT_EQ(order, (std::vector<UINT> { WM_USER + 3, WM_USER + 4 }));
}

// The timer and the invalid area belong to the window's thread although a worker sets them.
// Neither call needs this thread to pump, so here the worker can be joined first.
TEST_F(UserMessageConcurrency, TimersAndInvalidationFromAWorkerAreQueued)
{
    HWND h = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    // Takes the first paint of the new window out of the way, so that the one counted below comes
    // from the worker's invalidation.
    host::display::PumpUntilIdle();
    ClearLog();
    std::thread worker([&] {
        SetTimer(h, 9, 50, nullptr);
        InvalidateRect(h, nullptr, TRUE);
    });
    worker.join();
    // 60 ms reach the 50 ms timer's first tick but not its second at 100, hence exactly one
    // WM_TIMER.
    host::display::AdvanceClock(60);
    ASSERT_EQ(Of(WM_TIMER).size(), 1u);
    EXPECT_EQ(Of(WM_TIMER)[0].wp, 9u);
    EXPECT_EQ(Of(WM_PAINT).size(), 1u);
    KillTimer(h, 9);
}

// Threads that send to a window, post to themselves and set a thread timer, one after the other:
// each one's queue, its wake-up descriptor and what it set up go when the thread ends.
TEST_F(UserMessageConcurrency, AThreadsQueueGoesWhenTheThreadEnds)
{
    host::EnableTestClock(false);
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    // Counts the open descriptors: F_GETFD fails with -1 on a number that is not open.
    auto descriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 4096; ++fd)
            n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    // Taken after the window is made, so whatever this thread opened for it is in both counts.
    const int before = descriptors();
    DWORD ids[20] = {};
    // The worker writes the id through this reference; it is read again only after the join.
    for (DWORD& id : ids) {
        std::atomic<bool> done { false };
        std::thread worker([&] {
            id = GetCurrentThreadId();
            SendMessage(h, WM_USER + 1, 0, 0);
            // This message is never read and the timer below is not due for 10 seconds, so the
            // thread ends with both outstanding.
            PostThreadMessage(id, WM_USER + 2, 0, 0);
            SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {});
            done = true;
        });
        PumpUntil([&] { return done.load(); });
        worker.join();
    }
    EXPECT_EQ(before, descriptors());
    for (DWORD id : ids) {
        // Cleared first, so that an error left by an earlier call cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(PostThreadMessage(id, WM_USER + 3, 0, 0));
        EXPECT_EQ(1444u, GetLastError()) << "ERROR_INVALID_THREAD_ID";
    }
    EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 3, 0, 0)) << "this thread's queue stays";
}

// Timer 2 ticks at 30, 60 and 90 ms and timer 1 at 100, so one advance of 100 ms must yield the
// two timers' ticks merged by due time. After timer 2 is killed, the next 100 ms bring only timer
// 1, at 200.
TEST_F(UserMessage, TimersFireInOrderUnderTheTestClock)
{
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    DWORD start = GetTickCount();
    // Static so that the handler, which captures nothing, can reach it; cleared because it
    // outlives one run of the test.
    static std::vector<std::pair<UINT_PTR, DWORD>> s_fired;
    s_fired.clear();
    Handler() = [](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        // The tick count read here must be the timer's due time, not the end of the whole advance:
        // 30, not 100, for the first tick.
        if (m == WM_TIMER)
            s_fired.push_back({ w, GetTickCount() });
        return -12345;
    };
    SetTimer(h, 1, 100, nullptr);
    SetTimer(h, 2, 30, nullptr);
    host::display::PumpUntilIdle();
    // Pumping does not move the test clock, so no timer is due yet.
    EXPECT_TRUE(s_fired.empty());
    host::display::AdvanceClock(100);
    std::vector<std::pair<UINT_PTR, DWORD>> want { { 2, start + 30 }, { 2, start + 60 }, { 2, start + 90 },
        { 1, start + 100 } };
    EXPECT_EQ(s_fired, want);
    KillTimer(h, 2);
    s_fired.clear();
    host::display::AdvanceClock(100);
    EXPECT_EQ(s_fired, (std::vector<std::pair<UINT_PTR, DWORD>> { { 1, start + 200 } }));
    EXPECT_FALSE(KillTimer(h, 2));
}

TEST_F(UserMessage, TheTestPumpsRunThePreTranslateHookBeforeEachDispatch)
{
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    static std::vector<UINT> s_seen;
    s_seen.clear();
    // TRUE from the hook swallows the message, FALSE lets it be dispatched. WM_APP is therefore
    // recorded but never reaches the window, while WM_TIMER is recorded and dispatched.
    host::display::SetPreTranslateHook([](HWND stop, MSG* m) -> BOOL {
        EXPECT_EQ(stop, nullptr);
        if (m->message == WM_APP || m->message == WM_TIMER)
            s_seen.push_back(m->message);
        return m->message == WM_APP; // taken by the hook, never dispatched
    });
    PostMessage(h, WM_APP, 0, 0);
    PostMessage(h, WM_APP + 1, 0, 0);
    SetTimer(h, 7, 50, nullptr);
    host::display::PumpUntilIdle();
    host::display::AdvanceClock(50);
    // From here WM_APP is dispatched again, which is why it comes last in the window's log and
    // only once in s_seen. A hook left in place would also act on later pumps.
    host::display::SetPreTranslateHook(nullptr);
    PostMessage(h, WM_APP, 0, 0);
    host::display::PumpUntilIdle();
    KillTimer(h, 7);
    EXPECT_EQ(s_seen, (std::vector<UINT> { WM_APP, WM_TIMER }));
    EXPECT_EQ(Seen(h, { WM_APP, WM_APP + 1, WM_TIMER }), (std::vector<UINT> { WM_APP + 1, WM_TIMER, WM_APP }));
}

TEST_F(UserMessage, ThreadTimersCallTheirProcedureAndForgedOnesNothing)
{
    static std::vector<std::pair<HWND, UINT_PTR>> s_calls;
    s_calls.clear();
    const TIMERPROC proc = [](HWND h, UINT, UINT_PTR id, DWORD) { s_calls.push_back({ h, id }); };
    // Without a window the timer gets an id of the system's choosing; it is the only handle for
    // killing the timer.
    const UINT_PTR id = SetTimer(nullptr, 0, 50, proc);
    ASSERT_NE(id, 0u);
    // 120 ms hold two periods of 50, at 50 and at 100, so two calls.
    host::display::AdvanceClock(120);
    EXPECT_EQ(s_calls, (std::vector<std::pair<HWND, UINT_PTR>> { { nullptr, id }, { nullptr, id } }));
    EXPECT_TRUE(KillTimer(nullptr, id));
    s_calls.clear();
    host::display::AdvanceClock(100);
    EXPECT_TRUE(s_calls.empty());

    // A WM_TIMER posted with a procedure no timer holds calls nothing.
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    // The timer that used proc was killed above, so its address alone must not be enough to get it
    // called, neither through a window nor through the thread.
    PostMessage(h, WM_TIMER, 5, reinterpret_cast<LPARAM>(proc));
    PostThreadMessage(GetCurrentThreadId(), WM_TIMER, 6, reinterpret_cast<LPARAM>(proc));
    host::display::PumpUntilIdle();
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(UserMessage, QuitEndsGetMessageAndSourcesWakeThePump)
{
    PostQuitMessage(3);
    MSG m;
    // GetMessage answers FALSE for WM_QUIT and carries the exit code in wParam.
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    static int s_calls;
    s_calls = 0;
    // The callback must read the byte: a pipe with unread data stays readable and would call it
    // again on the next look.
    UINT id = host::AddWaitSource(fds[0], POLLIN, [](int fd, short) {
        char c;
        if (read(fd, &c, 1) == 1)
            ++s_calls;
    });
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(s_calls, 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // Serving a source is not a message, so the call still answers FALSE although the callback
    // ran.
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(s_calls, 1);
    host::RemoveWaitSource(id);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(s_calls, 1);
    close(fds[0]);
    close(fds[1]);
}

// A pending quit shows, posted or left by a modal loop, and the look takes nothing.
TEST_F(UserMessage, AQuitPendingIsSeenWithoutTakingIt)
{
    EXPECT_FALSE(host::IsQuitPending());
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    PostMessage(h, WM_USER + 5, 0, 0);
    PostQuitMessage(4);
    EXPECT_TRUE(host::IsQuitPending());
    MSG m;
    // Posted messages go ahead of the quit, which stays pending until the queue has given them
    // out.
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_TRUE(host::IsQuitPending());
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_FALSE(host::IsQuitPending());
    // A WM_QUIT posted like any other message has to count as pending too, not only one from
    // PostQuitMessage.
    PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 0, 0);
    EXPECT_TRUE(host::IsQuitPending());
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_FALSE(host::IsQuitPending());
}

TEST_F(UserMessageConcurrency, SendMessageMaskServesSendsAndCallsButReturnsOnlyForItsObject)
{
    host::EnableTestClock(false);
    HWND h = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    host::display::PumpUntilIdle();
    ClearLog();
    // Posted, input, paint and a due timer all wait: none of them ends this wait.
    PostMessage(h, WM_USER + 5, 0, 0);
    InvalidateRect(h, nullptr, FALSE);
    SetTimer(h, 3, 1, nullptr);
    host::display::InjectMouseMove(5, 5);
    // Manual reset: it stays signalled after a wait, so it must be reset before the time-out
    // checks below.
    HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> served { false };
    std::thread worker([&] {
        EXPECT_EQ(SendMessage(h, WM_USER + 6, 0, 0), 0);
        host::RunOnWindowThread(h, [&] { served = true; });
        while (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Leaves time for the wait to return wrongly after serving the send and the call. Only
        // then is the event set, so WAIT_OBJECT_0 shows that the event ended it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetEvent(ev);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_SENDMESSAGE), WAIT_OBJECT_0);
    worker.join();
    EXPECT_TRUE(served.load());
    // Only the send was served during the wait; the posted message, the paint and the timer are
    // still outstanding.
    EXPECT_EQ(Seen(h, { WM_USER + 5, WM_USER + 6, WM_PAINT, WM_TIMER }), (std::vector<UINT> { WM_USER + 6 }));
    // With nothing to wait for, the same wait ends at its time-out, not at once.
    ResetEvent(ev);
    DWORD start = GetTickCount();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 40, QS_SENDMESSAGE), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(GetTickCount() - start, 40u);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 40, QS_SENDMESSAGE), static_cast<DWORD>(WAIT_TIMEOUT));
    // The full mask still returns for what waits.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    KillTimer(h, 3);
    CloseHandle(ev);
}

// Another thread's pump looks for a window to paint among all windows while this thread moves,
// shows, restacks, enables, minimises and restyles its own: the search reads what those write
// under the window list's lock.
TEST_F(UserMessageConcurrency, AnotherThreadsPaintSearchWhileWindowsMove)
{
    HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
    HWND b = Make(WS_POPUP | WS_VISIBLE, 20, 20, 40, 40);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
    ASSERT_NE(nullptr, child);
    std::atomic<bool> stop { false };
    // This thread owns none of the windows; its looks only walk the list the other thread is
    // changing.
    std::thread pump([&] {
        while (!stop.load()) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&m);
        }
    });
    // The different divisors make position, visibility, enabling, minimising and style change out
    // of step, so the search meets many combinations. There is no result to compare: both threads
    // have to get through.
    for (int i = 0; i < 2000; ++i) {
        SetWindowPos(i % 2 ? a : b, HWND_TOP, i % 50, i % 30, 40 + i % 7, 40, 0);
        SetWindowPos(child, HWND_TOP, i % 9, 0, 10, 10, SWP_NOZORDER);
        InvalidateRect(a, nullptr, FALSE);
        ShowWindow(b, i % 3 ? SW_SHOW : SW_HIDE);
        EnableWindow(child, i % 2);
        ShowWindow(a, i % 4 ? SW_RESTORE : SW_MINIMIZE);
        SetWindowLong(child, GWL_STYLE, WS_CHILD | ((i % 3) ? WS_TABSTOP : 0));
    }
    stop = true;
    pump.join();
}
