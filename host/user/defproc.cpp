/*
 * Gives the default answer to window messages and runs the modal loop that moves or sizes a window
 * with the mouse. A press on the frame is hit-tested, turned into WM_SYSCOMMAND and sent through
 * the window's own procedure, which can act on it first; if it comes back here, it starts the
 * loop, opens a menu or changes the window's state. The w obtained from WinQuiet is reset before
 * messages are sent or the frame is painted, since those can run other window code. Whatever is
 * needed later is copied out first, and the window is looked up again where it may have gone.
 */
#include "host/base/error.h"
#include "host/user/internal.h"
#include "host/user/menu.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstring>

#define ICON_SMALL 0
#define ICON_BIG 1

namespace host::user {

namespace {

// Takes a screen point and tests from the inside out: client area, sizing edges, caption, and
// border for what remains. rcClient is relative to the window's corner, so the point is made
// relative too.
int NcHitTest(const Window& w, POINT pt)
{
    POINT o = WindowOrigin(w);
    POINT p { pt.x - o.x, pt.y - o.y };
    RECT all { 0, 0, w.Width(), w.Height() };
    if (!PtInRect(&all, p))
        return HTNOWHERE;
    if (PtInRect(&w.rcClient, p))
        return HTCLIENT;
    // The edges are 4 pixels thick, but a corner reaches 18 along each side. The point (2, 10) is
    // HTTOPLEFT and (2, 30) is HTLEFT, which is why corners are tested before plain edges. A
    // maximized window has no sizing edges.
    if ((w.style & WS_THICKFRAME) && !w.bMaximized) {
        const int b = 4, corner = 18;
        bool left = p.x < b, right = p.x >= all.right - b, top = p.y < b, bottom = p.y >= all.bottom - b;
        bool nearLeft = p.x < corner, nearRight = p.x >= all.right - corner;
        bool nearTop = p.y < corner, nearBottom = p.y >= all.bottom - corner;
        if ((top && nearLeft) || (left && nearTop))
            return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop))
            return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom))
            return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom))
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    // WS_CAPTION is made of two style bits, one of them WS_BORDER, so both must be compared; a
    // plain bordered window would pass a nonzero test.
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        int h = (w.exStyle & WS_EX_TOOLWINDOW) ? 15 : 18;
        int edge = (w.style & WS_THICKFRAME) ? 4 : 3;
        // The caption reaches down to the client area that WM_NCCALCSIZE gave, so a window that
        // draws a taller title band of its own is moved from all of it.
        const int bottom = w.rcClient.top > edge ? w.rcClient.top : edge + h;
        if (p.y >= edge && p.y < bottom) {
            // The first h pixels of the band belong to the system menu: x 4 to 21 with a sizing
            // frame and the normal caption height.
            if ((w.style & WS_SYSMENU) && p.x >= edge && p.x < edge + h && !(w.exStyle & WS_EX_TOOLWINDOW))
                return HTSYSMENU;
            return HTCAPTION;
        }
    }
    return HTBORDER;
}

// Prepares the control's DC and returns the matching brush as the message's result. It is a system
// brush, so the receiver must not delete it.
LRESULT CtlColour(HDC dc, bool face)
{
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(face ? COLOR_BTNFACE : COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(face ? COLOR_BTNFACE : COLOR_WINDOW));
}

HBRUSH ClassBrush(const Window& w)
{
    HBRUSH b = w.cls->hbrBackground;
    uintptr_t v = reinterpret_cast<uintptr_t>(b);
    // A class may give a colour number plus one in place of a brush handle: 6 means system colour
    // 5. Null stays null and tells WM_ERASEBKGND that there is nothing to paint with.
    if (v > 0 && v <= 31)
        return GetSysColorBrush(static_cast<int>(v - 1)); // COLOR_x + 1
    return b;
}

} // namespace

// Keeps control until the button is released, Escape is pressed, WM_QUIT comes, the window is gone
// or a dispatched message takes the capture away. hit is an HT code: HTCAPTION moves, the edge and
// corner codes size.
void RunMoveSizeLoop(HWND hwnd, int hit)
{
    auto w = WinQuiet(hwnd);
    // The loop waits for the button's release, so it must not start when the button is already up.
    if (!w || !(S().keys[VK_LBUTTON] & 0x80))
        return;
    POINT start;
    GetCursorPos(&start);
    RECT orig = w->rc;
    w.reset();
    // The main frame's caption moves the system window; the frame keeps its place on the desktop.
    const bool system = hit == HTCAPTION && g_displayWindowRequest && g_displayWindowRequest(hwnd, kDisplayMoveBegin);
    // Every way out of the loop below is a break, not a return, so that this count is taken down
    // again and the capture released.
    ++S().moveLoop;
    SetCapture(hwnd);
    CallProc(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    MSG m;
    bool quit = false;
    int quitCode = 0;
    while (true) {
        // This loop takes WM_QUIT from the queue, so the exit code is kept and posted again at the
        // end; otherwise the outer message loop would never see it.
        if (!GetMessage(&m, nullptr, 0, 0)) {
            quit = true;
            quitCode = static_cast<int>(m.wParam);
            break;
        }
        bool mouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
            || (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK);
        if (mouse) {
            if ((m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) && system) {
                g_displayWindowRequest(hwnd, kDisplayMoveStep);
            } else if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
                // Measured from the start of the drag and applied to the original rectangle, so a
                // size held at its limit follows the mouse again without drift.
                int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
                RECT r = orig;
                if (hit == HTCAPTION) {
                    OffsetRect(&r, dx, dy);
                } else {
                    // Only the dragged edge gives way at the minimum size. With left 100, right
                    // 400 and a minimum of 112, a move of 250 asks for 350 but stops at 288.
                    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT)
                        r.left = std::min(r.left + dx, r.right - GetSystemMetrics(SM_CXMINTRACK));
                    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT)
                        r.right = std::max(r.right + dx, r.left + GetSystemMetrics(SM_CXMINTRACK));
                    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT)
                        r.top = std::min(r.top + dy, r.bottom - GetSystemMetrics(SM_CYMINTRACK));
                    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT)
                        r.bottom = std::max(r.bottom + dy, r.top + GetSystemMetrics(SM_CYMINTRACK));
                }
                // The window gets a pointer to r and may alter it; SetWindowPos below uses what it
                // leaves there. For sizing, HT codes map in order to WMSZ codes: HTBOTTOMRIGHT is
                // 17 - 10 + 1 = 8.
                if (hit == HTCAPTION)
                    CallProc(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
                else
                    CallProc(
                        hwnd, WM_SIZING, static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(&r));
                if (!WinQuiet(hwnd))
                    break;
                SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    SWP_NOZORDER | SWP_NOACTIVATE | (hit == HTCAPTION ? SWP_NOSIZE : 0));
            } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
                break;
            }
            // Mouse messages end here without being dispatched, so no window reacts to them during
            // the drag.
            continue;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && system) {
            g_displayWindowRequest(hwnd, kDisplayMoveCancel);
            break;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            // Escape puts back both position and size, as the window has already followed the
            // mouse.
            SetWindowPos(hwnd, nullptr, orig.left, orig.top, orig.right - orig.left, orig.bottom - orig.top,
                SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        // Other messages still go out, so painting and timers continue. Their handlers may destroy
        // the window or take the capture, and either ends the loop.
        TranslateMessage(&m);
        DispatchMessage(&m);
        if (!WinQuiet(hwnd) || GetCapture() != hwnd)
            break;
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    --S().moveLoop;
    // Sent after a cancel as well, so each accepted kDisplayMoveBegin gets its kDisplayMoveEnd.
    if (system)
        g_displayWindowRequest(hwnd, kDisplayMoveEnd);
    if (WinQuiet(hwnd))
        CallProc(hwnd, WM_EXITSIZEMOVE, 0, 0);
    if (quit)
        PostQuitMessage(quitCode);
}

} // namespace host::user

using namespace host;
using namespace host::user;

// Messages without a case, and messages to a window that no longer exists, return 0.
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = WinQuiet(hWnd);
    if (!w)
        return 0;
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_NCCALCSIZE: {
        RECT ins = NonClientInsets(w->style, w->exStyle);
        const RECT bars = ScrollBarInsets(w->style, w->exStyle);
        ins.left += bars.left;
        ins.right += bars.right;
        ins.bottom += bars.bottom;
        // With a nonzero wParam the rectangle is the first in NCCALCSIZE_PARAMS, otherwise lParam
        // points to it directly. It comes in as the window's rectangle and leaves as the client's.
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        if (r) {
            r->left += ins.left;
            r->top += ins.top;
            // Keeps a tiny window from getting an inverted client area: 0 to 5 with insets of 4
            // becomes 4 to 4, which is empty.
            r->right = std::max(r->left, r->right - ins.right);
            r->bottom = std::max(r->top, r->bottom - ins.bottom);
        }
        return 0;
    }
    // WM_SIZE and WM_MOVE are sent from here, so a window that handles this message without
    // passing it on gets neither from this path. The WM_SIZE handler may destroy the window, hence
    // the check before WM_MOVE.
    case WM_WINDOWPOSCHANGED: {
        auto* p = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!p)
            return 0;
        RECT c = w->rcClient;
        RECT r = w->rc;
        int state = w->bMinimized ? SIZE_MINIMIZED : w->bMaximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        w.reset();
        if (!(p->flags & SWP_NOSIZE))
            CallProc(hWnd, WM_SIZE, static_cast<WPARAM>(state), MAKELPARAM(c.right - c.left, c.bottom - c.top));
        if (!(p->flags & SWP_NOMOVE) && WinQuiet(hWnd))
            CallProc(hWnd, WM_MOVE, 0, MAKELPARAM(r.left + c.left, r.top + c.top));
        return 0;
    }
    case WM_CLOSE:
        w.reset();
        DestroyWindow(hWnd);
        return 0;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            w.reset();
            PaintNonClient(hWnd);
        }
        return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPSTR>(lParam);
        if (!buf || wParam == 0)
            return 0;
        // One byte is kept for the terminator: a buffer of 5 takes "Wind" from "Window" and the
        // result is 4.
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
        w.reset();
        PAINTSTRUCT ps;
        // BeginPaint validates the update region even though nothing is drawn; without it WM_PAINT
        // would keep coming.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH b = ClassBrush(*w);
        if (!b)
            return 0;
        RECT c { 0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top };
        FillRect(reinterpret_cast<HDC>(wParam), &c, b);
        return 1;
    }
    case WM_NCPAINT:
        w.reset();
        PaintNonClient(hWnd);
        return 0;
    case WM_NCACTIVATE:
        w->bActiveCaption = wParam != 0;
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            w.reset();
            PaintNonClient(hWnd);
        }
        return TRUE;
    case WM_NCHITTEST:
        return NcHitTest(*w, POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
    // The low four bits of the command carry the hit or the edge, as in SC_SIZE | 8 for the bottom
    // right corner.
    case WM_NCLBUTTONDOWN: {
        int hit = static_cast<int>(wParam);
        w.reset();
        if (hit == HTCAPTION)
            CallProc(hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (hit == HTSYSMENU)
            CallProc(hWnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lParam);
        else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
            CallProc(hWnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), lParam);
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) {
            bool max = w->bMaximized;
            w.reset();
            CallProc(hWnd, WM_SYSCOMMAND, max ? SC_RESTORE : SC_MAXIMIZE, lParam);
        }
        return 0;
    case WM_SYSCOMMAND: {
        w.reset();
        // The low four bits are masked off to find the command. SC_SIZE reads them back as the
        // edge, so 8 becomes HTBOTTOMRIGHT again, and an edge of 0 starts no loop.
        switch (wParam & 0xFFF0) {
        case SC_MOVE:
            RunMoveSizeLoop(hWnd, HTCAPTION);
            break;
        case SC_SIZE: {
            int edge = static_cast<int>(wParam & 0x0F);
            if (edge >= WMSZ_LEFT && edge <= WMSZ_BOTTOMRIGHT)
                RunMoveSizeLoop(hWnd, edge - WMSZ_LEFT + HTLEFT);
            break;
        }
        case SC_CLOSE:
            CallProc(hWnd, WM_CLOSE, 0, 0);
            break;
        case SC_MOUSEMENU:
            OpenSystemMenu(TopLevelOf(hWnd), POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
            break;
        case SC_KEYMENU:
            // Alt+Space: under the window's top-left corner.
            if (lParam == ' ') {
                const HWND top = TopLevelOf(hWnd);
                RECT r {};
                GetWindowRect(top, &r);
                OpenSystemMenu(top, POINT { r.left, r.top });
            }
            break;
        case SC_MINIMIZE:
            ShowWindow(hWnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hWnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hWnd, SW_RESTORE);
            break;
        }
        return 0;
    }
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam says that Alt is down. The close is posted, not sent, so this key
        // message is finished before the window can be destroyed.
        if (wParam == VK_F4 && (lParam & 0x20000000)) {
            HWND top = TopLevelOf(hWnd);
            w.reset();
            PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
            // Shift+F10 asks for the context menu from the keyboard: no point.
            w.reset();
            SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
        } else if (wParam == VK_SPACE && (lParam & 0x20000000) && !(lParam & 0x40000000)) {
            HWND top = TopLevelOf(hWnd);
            w.reset();
            CallProc(top, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        }
        return 0;
    case WM_RBUTTONUP: {
        POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
        w.reset();
        // WM_CONTEXTMENU carries a screen point and WM_RBUTTONUP a client one. WM_NCRBUTTONUP
        // below is already in screen coordinates and passes its lParam on unchanged.
        ClientToScreen(hWnd, &pt);
        SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_NCRBUTTONUP:
        w.reset();
        SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
        return 0;
    case WM_SETCURSOR: {
        if (w->IsChild() && w->parent) {
            HWND parent = w->parent;
            w.reset();
            // The parent is asked first and TRUE from it ends the matter. Its code may have
            // destroyed this window, so w is looked up again before use.
            if (SendMessage(parent, WM_SETCURSOR, wParam, lParam))
                return TRUE;
            w = WinQuiet(hWnd);
            if (!w)
                return FALSE;
        }
        // The sign must be kept, as HTERROR is -2 and would arrive as 65534 from the unsigned
        // word.
        int hit = static_cast<short>(LOWORD(lParam));
        switch (hit) {
        case HTCLIENT:
            if (w->cls->hCursor) {
                SetCursor(w->cls->hCursor);
                return TRUE;
            }
            return FALSE;
        case HTLEFT:
        case HTRIGHT:
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            return FALSE;
        case HTTOP:
        case HTBOTTOM:
            SetCursor(LoadCursor(nullptr, IDC_SIZENS));
            return FALSE;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            SetCursor(LoadCursor(nullptr, IDC_SIZENWSE));
            return FALSE;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            SetCursor(LoadCursor(nullptr, IDC_SIZENESW));
            return FALSE;
        case HTERROR:
            return FALSE;
        default:
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            return FALSE;
        }
    }
    case WM_MOUSEACTIVATE:
        if (w->IsChild() && w->parent) {
            HWND parent = w->parent;
            w.reset();
            LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
            // A nonzero answer from the parent decides for the child; zero falls back to
            // activating.
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        // A nonzero high word means that the window is minimized, and then it doesn't get the
        // focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            w.reset();
            SetFocus(hWnd);
        }
        return 0;
    case WM_SETREDRAW:
        w->bRedraw = wParam != 0;
        NotePaintChange();
        return 0;
    case WM_SETICON: {
        // A wParam other than ICON_BIG selects the small icon. The previous icon is handed back
        // and not destroyed here.
        HICON old = wParam == ICON_BIG ? w->hIconBig : w->hIconSmall;
        (wParam == ICON_BIG ? w->hIconBig : w->hIconSmall) = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->hIconBig : w->hIconSmall);
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        // An unhandled wheel or menu message climbs from child to parent, so an ancestor can act
        // on it with the original wParam and lParam.
        if (w->IsChild() && w->parent) {
            HWND parent = w->parent;
            w.reset();
            return SendMessage(parent, Msg, wParam, lParam);
        }
        if (Msg == WM_CONTEXTMENU && lParam != -1 && (w->style & WS_SYSMENU)) {
            // A right click on the caption opens the system menu where it was made.
            const POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            w.reset();
            // Asked by message and not through NcHitTest, so a window that answers HTCAPTION for
            // areas of its own gets the system menu there too.
            const LRESULT hit = SendMessage(hWnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
            if (hit == HTCAPTION || hit == HTSYSMENU)
                OpenSystemMenu(hWnd, pt);
        }
        return 0;
    // Message boxes, dialogs, static controls and buttons get the button face colour; edits, lists
    // and scroll bars below get the window colour.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return CtlColour(reinterpret_cast<HDC>(wParam), true);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
        return CtlColour(reinterpret_cast<HDC>(wParam), false);
    }
    return 0;
}
