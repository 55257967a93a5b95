// The class library's tool tips: a window that enables them is asked at each mouse move which
// tool lies under the pointer; a pointer resting on one tool for the initial delay shows a tip
// window with the tool's text, asked of the tool's window with TTN_NEEDTEXT for callback tools.
#include "host/user/commctrl.h"
#include "host/user/sysinfo.h"

#include <cstring>
#include <string>

namespace host::user {

namespace {

// In milliseconds, counted from the pointer's arrival on a tool.
constexpr UINT kInitialDelay = 500;

// The one tip of the program, pending or shown. hOwner, nHit and ti describe the tool last hit,
// nTimer is nonzero while the delay runs, and strText is what TipProc paints.
struct TipState {
    HWND hTip = nullptr;
    HWND hOwner = nullptr; // the window whose tool is pending or shown
    // The hit-test result, with -1 for no tool.
    INT_PTR nHit = -1;
    TOOLINFO ti {};
    UINT_PTR nTimer = 0;
    bool bShown = false;
    std::string strText;
};

TipState& T()
{
    static TipState s;
    return s;
}

LRESULT CALLBACK TipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // WM_PAINT fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &rc, GetSysColorBrush(COLOR_INFOTEXT));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        RECT tr { rc.left + 3, rc.top + 1, rc.right - 3, rc.bottom - 1 };
        const std::string& s = T().strText;
        DrawText(dc, s.c_str(), static_cast<int>(s.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The mouse goes to what lies below, so the tip cannot take the pointer away from its own
    // tool.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    // Drops the handle even when something other than Hide destroyed the window.
    case WM_NCDESTROY:
        if (T().hTip == hwnd)
            T().hTip = nullptr;
        break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// Killing by the stored id needs the thread that set the timer, since it has no window.
void KillPending()
{
    if (T().nTimer) {
        KillTimer(nullptr, T().nTimer);
        T().nTimer = 0;
    }
}

// Leaves hOwner and nHit alone, so the caller decides whether the tool is still remembered.
void Hide()
{
    KillPending();
    TipState& t = T();
    // The tip window goes with its tip, so no hidden top-most window stays behind.
    if (IsWindow(t.hTip))
        DestroyWindow(t.hTip);
    t.hTip = nullptr;
    t.bShown = false;
    t.strText.clear();
}

// After this the next mouse move over the same tool counts as a new arrival and starts the delay
// again.
void Forget()
{
    Hide();
    T().hOwner = nullptr;
    T().nHit = -1;
}

// Created on first need with no size and not visible; Show gives it its place once the text has
// been measured.
HWND TipWindow()
{
    TipState& t = T();
    if (!IsWindow(t.hTip)) {
        RegisterCommonControls();
        t.hTip = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0,
            0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    return t.hTip;
}

// Runs when the delay is over. Timers repeat, so the pending one is killed first to make it fire
// once. If the tool's window is gone or no text comes back, no tip is shown.
void Show()
{
    TipState& t = T();
    KillPending();
    if (!IsWindow(t.ti.hwnd))
        return;
    HWND tip = TipWindow();
    if (!tip)
        return;
    std::string text;
    if (t.ti.lpszText == LPSTR_TEXTCALLBACK) {
        NMTTDISPINFOA di {};
        di.hdr.hwndFrom = tip;
        di.hdr.idFrom = t.ti.uId;
        di.hdr.code = TTN_NEEDTEXTA;
        di.uFlags = t.ti.uFlags;
        di.lParam = t.ti.lParam;
        SendMessage(t.ti.hwnd, WM_NOTIFY, static_cast<WPARAM>(t.ti.uId), reinterpret_cast<LPARAM>(&di));
        // The handler may fill the built-in buffer or point to a string of its own. The buffer's
        // length is bounded because a full one need not end in a zero.
        if (di.lpszText == di.szText)
            text.assign(di.szText, strnlen(di.szText, sizeof di.szText));
        else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACK)
            text = di.lpszText;
    } else if (t.ti.lpszText) {
        text = t.ti.lpszText;
    }
    if (text.empty())
        return;
    t.strText = text;
    HDC dc = GetDC(tip);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE sz {};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(tip, dc);
    POINT pt;
    GetCursorPos(&pt);
    // Room for the margins TipProc leaves around the text: a text of 60 by 12 gets a tip of 68 by
    // 16.
    int cx = sz.cx + 8, cy = sz.cy + 4;
    int x = pt.x, y = pt.y + 20;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // At the right edge the tip slides left; at the bottom it flips above the pointer. With the
    // pointer at y 760, a height of 16 and a screen of 768, 780 + 16 is too low, so y becomes 760
    // - 16 - 2 = 742.
    if (x + cx > sw)
        x = sw - cx;
    if (y + cy > sh)
        y = pt.y - cy - 2;
    SetWindowPos(tip, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(tip, nullptr, FALSE);
    t.bShown = true;
}

void CALLBACK TipTimer(HWND, UINT, UINT_PTR, DWORD) { Show(); }

} // namespace

HWND ToolTipWindow() { return IsWindow(T().hTip) ? T().hTip : nullptr; }

// The text is handed out even when the answer is false; it is empty after Hide.
bool ToolTipShown(std::string* text)
{
    if (text)
        *text = T().strText;
    return T().bShown && IsWindow(T().hTip) && IsWindowVisible(T().hTip);
}

void RegisterToolTipClass()
{
    WNDCLASS wc {};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = TipProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = TOOLTIPS_CLASS;
    RegisterClass(&wc);
}

// Runs for every message a class-library window gets, before its own handling.
void FilterToolTipMessage(CWnd* wnd, UINT msg, WPARAM, LPARAM lp)
{
    TipState& t = T();
    // Comes before the check of m_bToolTips, so the state never keeps the handle of a destroyed
    // window whose tips were turned off.
    if (msg == WM_NCDESTROY) {
        if (t.hOwner == wnd->m_hWnd || t.ti.hwnd == wnd->m_hWnd)
            Forget();
        return;
    }
    if (!wnd->m_bToolTips)
        return;
    switch (msg) {
    case WM_MOUSEMOVE: {
        TOOLINFO ti {};
        ti.cbSize = sizeof ti;
        CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        INT_PTR hit = wnd->OnToolHitTest(pt, &ti);
        // Moves within one tool neither restart the delay nor disturb a shown tip. uId is compared
        // as well because two children can share one control id, which is all that hit tells.
        if (t.hOwner == wnd->m_hWnd && hit == t.nHit && (hit == -1 || ti.uId == t.ti.uId))
            return;
        Hide();
        t.hOwner = wnd->m_hWnd;
        t.nHit = hit;
        t.ti = ti;
        // A thread timer with id 0 gets a fresh id, which KillPending needs later.
        if (hit != -1)
            t.nTimer = SetTimer(nullptr, 0, kInitialDelay, TipTimer);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSELEAVE:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
        // Another window's click or lost focus leaves the current tip alone.
        if (t.hOwner == wnd->m_hWnd)
            Forget();
        return;
    }
}

} // namespace host::user

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    BOOL old = m_bToolTips;
    m_bToolTips = bEnable;
    if (!bEnable && m_hWnd)
        host::user::FilterToolTipMessage(this, WM_CANCELMODE, 0, 0);
    return old;
}

// Treats each direct child with a usable control id as a tool. The child's handle goes into uId,
// the text is left to be asked for at show time, and the rectangle is turned into this window's
// client coordinates.
INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* pTI) const
{
    HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (!child || child == m_hWnd)
        return -1;
    int id = ::GetDlgCtrlID(child);
    // 0 and -1 mean a child without an id of its own, such as a static label.
    if (id == 0 || id == -1)
        return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = reinterpret_cast<UINT_PTR>(child);
        pTI->uFlags |= TTF_IDISHWND | TTF_CENTERTIP;
        pTI->lpszText = LPSTR_TEXTCALLBACK;
        ::GetWindowRect(child, &pTI->rect);
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&pTI->rect.left));
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&pTI->rect.right));
    }
    return id;
}
