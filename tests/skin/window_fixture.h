// Windows for the skinned-control tests: a headless desktop on the test clock, a top-level parent
// that logs the commands it gets and relays mouse messages to a tooltip, and strips made in code.
#pragma once

#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/user/afxwin.h"
#include "host/user/button.h"
#include "skin/GdiHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace skin_test {

// A top-level window of the class library; WM_COMMAND is logged as it arrives.
class CParentWnd : public CWnd {
public:
    std::vector<WPARAM> m_vCommands;
    std::vector<LPARAM> m_vCommandSources;
    // BN_SETFOCUS and BN_KILLFOCUS of owner-drawn buttons, kept apart from the commands.
    std::vector<WPARAM> m_vFocusReports;
    // Answers a message before the window's own handling when it returns true.
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> m_fnHandler;

    BOOL Make(int x, int y, int cx, int cy, DWORD style = WS_POPUP | WS_VISIBLE)
    {
        return CreateEx(0, nullptr, "parent", style, x, y, cx, cy, nullptr, nullptr);
    }
    BOOL MakeChild(CWnd* parent, const RECT& rc, UINT id = 0)
    {
        return Create(nullptr, "child", WS_VISIBLE, rc, parent, id);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT r = 0;
        if (m_fnHandler && m_fnHandler(message, wParam, lParam, &r))
            return r;
        if (message == WM_COMMAND && IsButtonFocusReport(wParam, lParam)) {
            m_vFocusReports.push_back(wParam);
        } else if (message == WM_COMMAND) {
            m_vCommands.push_back(wParam);
            m_vCommandSources.push_back(lParam);
        }
        if (message == WM_ERASEBKGND) {
            RECT rc;
            ::GetClientRect(m_hWnd, &rc);
            HBRUSH b = ::CreateSolidBrush(kBackground);
            ::FillRect(reinterpret_cast<HDC>(wParam), &rc, b);
            ::DeleteObject(b);
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    static bool IsButtonFocusReport(WPARAM wParam, LPARAM lParam)
    {
        const WORD code = HIWORD(wParam);
        char cls[16] = "";
        if ((code != BN_SETFOCUS && code != BN_KILLFOCUS) || !lParam
            || !::GetClassName(reinterpret_cast<HWND>(lParam), cls, sizeof cls))
            return false;
        return std::strcmp(cls, "Button") == 0;
    }

public:
    static constexpr COLORREF kBackground = RGB(10, 20, 30);
};

// A 32-bit strip of cells, cell i filled with colours[i]; mark(x, y) answers true for the
// pixels of every cell that become magenta.
template <class F> HBITMAP MakeStrip(int cellWidth, int height, const std::vector<COLORREF>& colours, F mark)
{
    int cells = static_cast<int>(colours.size());
    void* bits = nullptr;
    HBITMAP bmp = CreateDibSection(cellWidth * cells, height, 32, &bits);
    if (!bmp || !bits)
        return nullptr;
    auto* px = static_cast<uint32_t*>(bits);
    // DIB sections of this helper are top-down.
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < cells; ++c)
            for (int x = 0; x < cellWidth; ++x) {
                COLORREF cr = mark(x, y) ? RGB(255, 0, 255) : colours[static_cast<size_t>(c)];
                px[static_cast<size_t>(y) * static_cast<size_t>(cellWidth * cells)
                    + static_cast<size_t>(c * cellWidth + x)]
                    = (GetRValue(cr) << 16) | (GetGValue(cr) << 8) | GetBValue(cr);
            }
    return bmp;
}

inline HBITMAP MakeStrip(int cellWidth, int height, const std::vector<COLORREF>& colours)
{
    return MakeStrip(cellWidth, height, colours, [](int, int) { return false; });
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::EnableTestClock(true, 1000000);
        host::display::EnsureDisplay();
        host::display::InjectMouseMove(1000, 760);
        host::display::PumpUntilIdle();
    }
    void TearDown() override
    {
        ReleaseCapture();
        host::display::PumpUntilIdle();
        host::EnableTestClock(false);
    }
    static void Pump() { host::display::PumpUntilIdle(); }
    static COLORREF At(int x, int y) { return host::display::ScreenPixel(x, y); }
    static void Move(int x, int y)
    {
        host::display::InjectMouseMove(x, y);
        Pump();
    }
    static void Button(bool down, int x, int y)
    {
        host::display::InjectMouseButton(0, down, x, y);
        Pump();
    }
};

} // namespace skin_test
