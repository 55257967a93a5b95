// A window for a stage to repaint, the test clock, and steps of the render thread: each step
// waits until the thread sits in its wait, moves the clock and, when the thread is due, waits
// (pumping, since its forced repaint waits for this thread) until that wake-up is done.
#pragma once

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/event.h"
#include "host/sys/interlocked.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"
#include "table/RenderStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace stage_test {

inline std::atomic<int>& Paints()
{
    static std::atomic<int> s_n { 0 };
    return s_n;
}

inline LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_PAINT)
        ++Paints();
    return DefWindowProc(h, m, w, l);
}

// Pumps until done() holds; false when five seconds of real time pass first.
inline bool PumpUntil(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        host::display::PumpUntilIdle();
        if (done())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A stage whose hooks count what the render thread asks of them.
template <class Base> class Observed : public Base {
public:
    using Base::Base;
    LONG Wakes() { return InterlockedCompareExchange(&this->m_nWakes, 0, 0); }
    DWORD Dirty() { return static_cast<DWORD>(InterlockedCompareExchange(&this->m_dwDirty, 0, 0)); }
    DWORD TakeDirty() { return static_cast<DWORD>(InterlockedExchange(&this->m_dwDirty, 0)); }
    HANDLE StopEvent() const { return this->m_hStopEvent; }
    HANDLE Thread() const { return this->m_hThread; }
    int Interval() const { return this->m_nInterval; }
    int ViewX() const { return this->m_nViewX; }
    int ViewY() const { return this->m_nViewY; }

    // The thread is inside its wait on the stop event, its time-out fixed.
    bool Waiting() { return this->m_hStopEvent && host::EventWaiters(this->m_hStopEvent) == 1; }

    // Moves the test clock by ms once the thread waits; with bWake, waits for the wake-up it causes.
    ::testing::AssertionResult Step(DWORD ms, bool bWake = true)
    {
        if (!PumpUntil([&] { return Waiting(); }))
            return ::testing::AssertionFailure() << "the render thread never waited";
        const LONG before = Wakes();
        host::AdvanceTestClock(ms);
        if (bWake && !PumpUntil([&] { return Wakes() > before && Waiting(); }))
            return ::testing::AssertionFailure() << "no wake-up after " << ms << " ms";
        return ::testing::AssertionSuccess();
    }
};

class StageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::EnableTestClock(true, 5000000);
        host::display::EnsureDisplay();
        static bool s_registered = false;
        if (!s_registered) {
            WNDCLASS wc {};
            wc.lpfnWndProc = CountingProc;
            wc.lpszClassName = "StageTestWnd";
            ASSERT_NE(RegisterClass(&wc), 0);
            s_registered = true;
        }
        m_hWnd = CreateWindowEx(
            0, "StageTestWnd", "stage", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        host::display::PumpUntilIdle();
        Paints() = 0;
    }

    void TearDown() override
    {
        if (IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
        host::display::PumpUntilIdle();
        host::EnableTestClock(false);
    }

    StageInit InitRecord(int cx, int cy, DWORD dwLayers = LAYER_ALL) const
    {
        StageInit init;
        init.hWnd = m_hWnd;
        init.dwLayers = dwLayers;
        init.nCanvasCx = init.nViewCx = cx;
        init.nCanvasCy = init.nViewCy = cy;
        return init;
    }

    HWND m_hWnd = nullptr;
};

} // namespace stage_test
