// A window for a stage to repaint, the test clock, and steps of the render thread: each step
// waits until the thread sits in its wait, moves the clock and, when the thread is due, waits
// (pumping, since its forced repaint waits for this thread) until that wake-up is done.
#pragma once

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/sys/event.h"
#include "host/sys/interlocked.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"
#include "table/LayeredStage.h"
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

// What the window's paint handler draws with its paint DC, when set (the frame's Present).
inline std::function<void(HDC)>& Presenter()
{
    static std::function<void(HDC)> s_fn;
    return s_fn;
}

// Sees every message the window receives first, when set (the frame's other handlers).
inline std::function<void(UINT, WPARAM)>& MessageHook()
{
    static std::function<void(UINT, WPARAM)> s_fn;
    return s_fn;
}

inline LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (MessageHook())
        MessageHook()(m, w);
    if (m == WM_PAINT) {
        ++Paints();
        if (Presenter()) {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(h, &ps);
            Presenter()(hdc);
            EndPaint(h, &ps);
            return 0;
        }
    }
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

inline void Fill(HDC hdc, int x, int y, int cx, int cy, COLORREF cr)
{
    HBRUSH br = CreateSolidBrush(cr);
    RECT rc { x, y, x + cx, y + cy };
    FillRect(hdc, &rc, br);
    DeleteObject(br);
}

// The latest complete frame of a stage, through Present into a memory DC of the view's size
// first filled with RGB(1, 2, 3).
class Shot {
public:
    Shot(CLayeredStage& stage, int cx, int cy)
    {
        HDC screen = GetDC(nullptr);
        m_hdc = CreateCompatibleDC(screen);
        m_hbm = CreateCompatibleBitmap(screen, cx, cy);
        ReleaseDC(nullptr, screen);
        m_hOld = SelectObject(m_hdc, m_hbm);
        Fill(m_hdc, 0, 0, cx, cy, RGB(1, 2, 3));
        stage.Present(m_hdc, 0, 0, 0, 0);
    }
    ~Shot()
    {
        SelectObject(m_hdc, m_hOld);
        DeleteObject(m_hbm);
        DeleteDC(m_hdc);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    COLORREF operator()(int x, int y) const { return GetPixel(m_hdc, x, y); }
    int Count(const RECT& rc, COLORREF cr) const
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                n += GetPixel(m_hdc, x, y) == cr;
        return n;
    }

private:
    HDC m_hdc;
    HBITMAP m_hbm;
    HGDIOBJ m_hOld;
};

// A stage whose hooks count what the render thread asks of them.
template <class Base> class Observed : public Base {
public:
    using Base::Base;
    LONG Wakes() { return InterlockedCompareExchange(&this->m_nWakes, 0, 0); }
    LONG Steps() { return InterlockedCompareExchange(&this->m_nSteps, 0, 0); }
    DWORD Dirty() { return static_cast<DWORD>(InterlockedCompareExchange(&this->m_dwDirty, 0, 0)); }
    DWORD TakeDirty() { return static_cast<DWORD>(InterlockedExchange(&this->m_dwDirty, 0)); }
    HANDLE StopEvent() const { return this->m_hStopEvent; }
    HANDLE Thread() const { return this->m_hThread; }
    int Interval() const { return this->m_nInterval; }
    int ViewX() const { return this->m_nViewX; }
    int ViewY() const { return this->m_nViewY; }

    // The thread is inside its wait on the stop event, its time-out fixed.
    bool Waiting() { return this->m_hStopEvent && host::EventWaiters(this->m_hStopEvent) == 1; }

    // Moves the test clock by ms once the thread waits; with bWake, waits for the frame step it
    // causes (a timed wake-up), else for the thread to be waiting again.
    ::testing::AssertionResult Step(DWORD ms, bool bWake = true)
    {
        if (!PumpUntil([&] { return Waiting(); }))
            return ::testing::AssertionFailure() << "the render thread never waited";
        const LONG before = Steps();
        host::AdvanceTestClock(ms);
        if (bWake && !PumpUntil([&] { return Steps() > before && Waiting(); }))
            return ::testing::AssertionFailure() << "no frame step after " << ms << " ms";
        if (!bWake && !PumpUntil([&] { return Waiting(); }))
            return ::testing::AssertionFailure() << "the render thread never waited again";
        return ::testing::AssertionSuccess();
    }
};

// A shown popup window of the stage tests' class, whose paint handler runs Presenter().
inline HWND MakeStageWindow(int cx, int cy)
{
    static bool s_registered = false;
    if (!s_registered) {
        WNDCLASS wc {};
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = "StageTestWnd";
        if (!RegisterClass(&wc))
            return nullptr;
        s_registered = true;
    }
    return CreateWindowEx(
        0, "StageTestWnd", "stage", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr, nullptr, nullptr, nullptr);
}

class StageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::EnableTestClock(true, 5000000);
        host::display::EnsureDisplay();
        m_hWnd = MakeStageWindow(320, 240);
        ASSERT_NE(m_hWnd, nullptr);
        host::display::PumpUntilIdle();
        Paints() = 0;
    }

    void TearDown() override
    {
        Presenter() = nullptr;
        MessageHook() = nullptr;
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
