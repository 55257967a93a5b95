// A window with two skinned buttons and a tooltip, to try the window system by hand
// (TAVK_DISPLAY=sdl) and from a test (TAVK_DISPLAY=headless). It ends after TAVK_DEMO_SECONDS
// seconds (20 by default), at once when TAVK_DEMO_QUIT is set, or when its window is closed.
// Headless, it rests the mouse on the first button until the tip shows, writes the screen to the
// PNG that TAVK_DEMO_PNG names and ends.
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/gdi/dc.h"
#include "host/gdi/text.h"
#include "host/user/afxwin.h"
#include "skin/GdiHelpers.h"
#include "skin/SkinButton.h"
#include "skin/ToolTipObj.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One state cell of a button strip. MakeButtonStrip and both button rectangles use the same size,
// so a cell fills its button exactly.
constexpr int kCellW = 120, kCellH = 40;
constexpr UINT kStartId = 101, kQuitId = 102;
constexpr UINT_PTR kEndTimer = 1, kScriptMoveTimer = 2, kScriptShotTimer = 3;
constexpr COLORREF kFelt = RGB(0, 96, 64);

// Four state cells of a rounded button over magenta, which the button cuts away.
HBITMAP MakeButtonStrip(COLORREF base)
{
    void* bits = nullptr;
    HBITMAP strip = CreateDibSection(kCellW * 4, kCellH, 32, &bits);
    if (!strip)
        return nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, strip);
    RECT all { 0, 0, kCellW * 4, kCellH };
    HBRUSH magenta = ::CreateSolidBrush(RGB(255, 0, 255));
    ::FillRect(dc, &all, magenta);
    ::DeleteObject(magenta);
    // Scales each channel of the base colour by k percent and clamps it to 0..255. For RGB(40, 90,
    // 200), 130 gives 52, 117 and 260, cut to 255; 70 gives 28, 63 and 140.
    auto shade = [&](int k) {
        auto f = [&](int c) { return std::min(255, std::max(0, c * k / 100)); };
        return RGB(f(GetRValue(base)), f(GetGValue(base)), f(GetBValue(base)));
    };
    const COLORREF faces[4] = { base, shade(130), shade(70), RGB(128, 128, 128) };
    for (int i = 0; i < 4; ++i) {
        HBRUSH face = ::CreateSolidBrush(faces[i]);
        // The third cell, the darkened one, gets a dark edge; the other three get a light one.
        HPEN edge = ::CreatePen(PS_SOLID, 2, i == 2 ? RGB(20, 20, 20) : RGB(240, 240, 240));
        HGDIOBJ oldBrush = ::SelectObject(dc, face);
        HGDIOBJ oldPen = ::SelectObject(dc, edge);
        ::RoundRect(dc, i * kCellW + 1, 1, (i + 1) * kCellW - 1, kCellH - 1, 16, 16);
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(edge);
        ::DeleteObject(face);
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // The strip now belongs to the caller; the frame keeps it in m_hStart or m_hQuit and deletes
    // it in its destructor.
    return strip;
}

bool Headless() { return std::strcmp(host::display::BackendName(), "headless") == 0; }

class CDemoFrame : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    ~CDemoFrame() override
    {
        ::DeleteObject(m_hStart);
        ::DeleteObject(m_hQuit);
    }
    CSkinButton m_start, m_quit;
    HBITMAP m_hStart = nullptr, m_hQuit = nullptr;
    CFont m_font;
    int m_nClicks = 0;

    // Runs inside frame->Create, so both buttons have their windows by the time InitInstance hands
    // them to the tooltip. The font, the strips and the button windows must exist before
    // SetBitmap, which takes all three together.
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        m_font.CreateFont(-14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        m_hStart = MakeButtonStrip(RGB(40, 90, 200));
        m_hQuit = MakeButtonStrip(RGB(190, 50, 40));
        m_start.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(40, 80, 40 + kCellW, 80 + kCellH), this, kStartId);
        m_quit.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(220, 80, 220 + kCellW, 80 + kCellH), this, kQuitId);
        m_start.SetBitmap(m_hStart, 4, 0, 0, "开始", m_font, RGB(255, 255, 255));
        m_quit.SetBitmap(m_hQuit, 4, 0, 0, "退出", m_font, RGB(255, 255, 255));
        return 0;
    }
    // Paints the whole client area itself and returns TRUE, which tells the system that no further
    // erasing is needed.
    afx_msg BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect rc;
        GetClientRect(&rc);
        CBrush felt;
        felt.CreateSolidBrush(kFelt);
        dc->FillRect(&rc, &felt);
        return TRUE;
    }
    // Draws the click count with a transparent background, so it relies on OnEraseBkgnd having
    // wiped the previous digits.
    afx_msg void OnPaint()
    {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        char line[64];
        std::snprintf(line, sizeof line, "点击次数: %d", m_nClicks);
        RECT rc { 40, 20, 360, 50 };
        HGDIOBJ old = ::SelectObject(dc, m_font);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 220));
        ::DrawText(dc, line, -1, &rc, DT_SINGLELINE | DT_LEFT);
        ::SelectObject(dc, old);
        ::EndPaint(m_hWnd, &ps);
    }
    afx_msg void OnStart()
    {
        ++m_nClicks;
        // Erases as well as repaints; without the erase the new count would be drawn over the old
        // one.
        Invalidate();
    }
    // Posted, not sent, so the button's click handling ends before the frame starts to close.
    afx_msg void OnQuit() { PostMessage(WM_CLOSE); }
    afx_msg void OnTimer(UINT_PTR id)
    {
        // Every timer here is a one-shot: it is stopped before its work is done.
        KillTimer(id);
        if (id == kScriptMoveTimer) {
            CRect rc;
            // The rectangle is in screen coordinates, which the injected mouse position needs too.
            m_start.GetWindowRect(&rc);
            host::display::InjectMouseMove(rc.CenterPoint().x, rc.CenterPoint().y);
        } else if (id == kScriptShotTimer) {
            // Brings the screen up to date first, so the saved picture includes the tip.
            host::display::Compose();
            const char* png = std::getenv("TAVK_DEMO_PNG");
            // With the variable unset or empty no picture is written, but the window still closes.
            if (png && *png && !host::display::SaveScreenPng(png))
                std::fprintf(stderr, "window_demo: %s could not be written\n", png);
            PostMessage(WM_CLOSE);
        } else {
            PostMessage(WM_CLOSE);
        }
    }
};

BEGIN_MESSAGE_MAP(CDemoFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_TIMER()
ON_COMMAND(kStartId, OnStart)
ON_COMMAND(kQuitId, OnQuit)
END_MESSAGE_MAP()

class CDemoApp : public CWinApp {
public:
    CToolTipObj m_tip;

    BOOL InitInstance() override
    {
        auto* frame = new CDemoFrame;
        if (!frame->Create(nullptr, "TAVK window demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 520, 320)))
            return FALSE;
        m_pMainWnd = frame;
        host::display::SetMainWindow(frame->m_hWnd);
        // The tip needs the frame's and the buttons' window handles, so it is set up only after
        // Create has succeeded.
        m_tip.Create(frame->m_hWnd, static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        m_tip.AddTool(frame->m_start.m_hWnd, "开始一局\r\n(点击计数)");
        m_tip.AddTool(frame->m_quit.m_hWnd, "关闭示例窗口");

        const char* quit = std::getenv("TAVK_DEMO_QUIT");
        // An empty value and "0" count as not set. The close is only posted: InitInstance still
        // returns TRUE and the message loop then handles it.
        if (quit && *quit && std::strcmp(quit, "0") != 0) {
            frame->PostMessage(WM_CLOSE);
            return TRUE;
        }
        const char* secs = std::getenv("TAVK_DEMO_SECONDS");
        // Text that is no number reads as 0 and is raised to 1 below, so the timer gets at least
        // 1000 ms; the default of 20 gives 20000.
        int seconds = secs && *secs ? std::atoi(secs) : 20;
        frame->SetTimer(kEndTimer, static_cast<UINT>(std::max(1, seconds) * 1000), nullptr);
        if (Headless()) {
            frame->SetTimer(kScriptMoveTimer, 100, nullptr);
            // The shot comes 300 ms after the tip is due: with a show delay of 500 ms the mouse
            // moves at 100 ms and the picture is taken at 900 ms.
            frame->SetTimer(kScriptShotTimer, 100 + static_cast<UINT>(m_tip.m_nShowDelay) + 300, nullptr);
        }
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // The tip learns of mouse movement from the messages relayed here, before they are
        // dispatched.
        m_tip.RelayEvent(msg);
        return CWinApp::PreTranslateMessage(msg);
    }
};

} // namespace

int main()
{
    host::display::EnsureDisplay();
    // The application object must exist before AfxWinMain, which finds it and calls its
    // InitInstance.
    CDemoApp app;
    return AfxWinMain();
}
