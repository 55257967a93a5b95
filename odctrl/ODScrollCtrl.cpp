/*
 * Scrolls a window's content in device pixels and keeps the scroll bars in step with the content
 * and client sizes. Position, range and page are not stored here: the accessors look up the parent
 * on each call and use its self-drawn bars if it is a CSBContainerWnd, otherwise the window's own
 * system bars. SetScrollSizes, SetScaleToFitSize and resizing lead to UpdateBars, which decides
 * which bars are needed, pulls the position into range and sets page and range. Scroll messages
 * and the wheel end in OnScrollBy, which limits the move, shifts the pixels and stores the new
 * position. OnPaint then calls OnDraw with the origin moved by that position.
 */
#include "odctrl/ODScrollCtrl.h"

#include "host/gdi/brush.h"
#include "host/gdi/pen.h"
#include "host/user/icon.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"
#include "odctrl/SBContainerWnd.h"

#include <algorithm>
#include <climits>

IMPLEMENT_DYNAMIC(CODScrollCtrl, CODNcMgrWnd)

namespace {

// Asks the parent for the rectangle a child may take; 0 when it leaves the child its own size.
constexpr UINT kRecalcParent = 0x0368;

UINT s_nWheelLines = 3;
bool s_bWheelLinesAsked = false;

// Narrows a 64-bit sum to int by saturating instead of wrapping: INT_MAX minus a position of -5
// stays INT_MAX.
int Clamp(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Looked up afresh on each call, so a change of parent takes effect at once. A null window, or a
// parent of another kind, gives null, which callers take as "use the system bars".
CSBContainerWnd* ContainerOf(HWND hWnd)
{
    HWND parent = hWnd ? ::GetParent(hWnd) : nullptr;
    return IsCSBContainerWnd(parent) ? static_cast<CSBContainerWnd*>(CWnd::FromHandlePermanent(parent)) : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(CODAnchorWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

void CODAnchorWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT rc;
    GetClientRect(&rc);
    InflateRect(&rc, -1, -1);
    ::Ellipse(dc, rc.left, rc.top, rc.right, rc.bottom);
    if (m_hIcon)
        ::DrawIcon(dc, 0, 0, m_hIcon);
    ::EndPaint(m_hWnd, &ps);
}

// While m_bStop is clear, each tick only sets the cursor again. The first tick after it is set
// stops the timer, releases the capture and destroys the window.
void CODAnchorWnd::OnTimer(UINT_PTR id)
{
    if (id != kTimerId) {
        Default();
        return;
    }
    if (!m_bStop) {
        ::SetCursor(m_hCursor);
        return;
    }
    KillTimer(kTimerId);
    ReleaseCapture();
    ::SetCursor(nullptr);
    // Ends in PostNcDestroy, which deletes this object, so no member may be touched after this
    // call.
    DestroyWindow();
}

void CODAnchorWnd::PostNcDestroy()
{
    // The owner's pointer is cleared only while it still refers to this window, so an anchor that
    // was already replaced or dropped leaves the owner alone.
    if (m_pOwner && m_pOwner->m_pAnchorWnd == this)
        m_pOwner->m_pAnchorWnd = nullptr;
    delete this;
}

BEGIN_MESSAGE_MAP(CODScrollCtrl, CODNcMgrWnd)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_MESSAGE(WM_MBUTTONDOWN, OnMButtonDown)
ON_WM_PAINT()
END_MESSAGE_MAP()

CODScrollCtrl::CODScrollCtrl()
    : m_pAnchorWnd(nullptr)
    , m_nMapMode(0)
    , m_totalLog {}
    , m_totalDev {}
    , m_pageDev {}
    , m_lineDev {}
    , m_bInsideUpdate(0)
{
    // Done in the constructor so that the window class exists before Create names it.
    RegisterClass();
}

CODScrollCtrl::~CODScrollCtrl() { DropAnchor(); }

// Unlinks both sides first, so that PostNcDestroy finds no owner to write to; this matters in the
// destructor. An anchor with a window is freed by its own PostNcDestroy, and one without a window
// never gets there and is deleted directly. Doing both would free it twice.
void CODScrollCtrl::DropAnchor()
{
    CODAnchorWnd* anchor = m_pAnchorWnd;
    m_pAnchorWnd = nullptr;
    if (!anchor)
        return;
    anchor->m_pOwner = nullptr;
    if (anchor->m_hWnd)
        anchor->DestroyWindow(); // it deletes itself
    else
        delete anchor;
}

void CODScrollCtrl::RegisterClass() { ODRegisterWndClass(GetClassTag(), CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS); }

BOOL CODScrollCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(GetClassTag(), nullptr, style, rect, parent, id);
}

// Returning -1 makes the window's creation fail.
int CODScrollCtrl::OnCreate(LPCREATESTRUCT cs) { return CODNcMgrWnd::OnCreate(cs) == -1 ? -1 : 0; }

void CODScrollCtrl::SetScrollSizes(int mapMode, SIZE total, SIZE page, SIZE line)
{
    const int old = m_nMapMode;
    m_nMapMode = mapMode;
    m_totalLog = total;
    HDC screen = ::GetDC(nullptr);
    POINT pts[3] = { { total.cx, total.cy }, { page.cx, page.cy }, { line.cx, line.cy } };
    if (screen) {
        if (mapMode > 0)
            ::SetMapMode(screen, mapMode);
        ::LPtoDP(screen, pts, 3);
        ::ReleaseDC(nullptr, screen);
    }
    // In the metric and English mapping modes y grows upwards, so LPtoDP returns negative heights;
    // the sign is dropped to leave plain lengths.
    m_totalDev = SIZE { pts[0].x, std::abs(pts[0].y) };
    m_pageDev = SIZE { pts[1].x, std::abs(pts[1].y) };
    m_lineDev = SIZE { pts[2].x, std::abs(pts[2].y) };
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    if (m_hWnd) {
        UpdateBars();
        if (old != mapMode)
            Invalidate(TRUE);
    }
}

// Makes the device total equal to the client area, so there is nothing to scroll. It has to run
// again after each resize, which OnSize does with the stored logical size. Without a window the
// device total is 0 by 0 until then.
void CODScrollCtrl::SetScaleToFitSize(SIZE total)
{
    m_totalLog = total;
    m_nMapMode = kScaleToFit;
    if (m_hWnd && (GetStyle() & (WS_HSCROLL | WS_VSCROLL))) {
        // The bars are reset and hidden before the client rectangle is read, so that the space
        // they took counts as client area.
        SetScrollPos(SB_HORZ, 0);
        SetScrollPos(SB_VERT, 0);
        ShowScrollBar(SB_BOTH, FALSE);
    }
    RECT rc {};
    if (m_hWnd)
        GetClientRect(&rc);
    m_totalDev = SIZE { rc.right, rc.bottom };
    if (m_hWnd) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

POINT CODScrollCtrl::GetScrollPosition() { return POINT { GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT) }; }

// A negative coordinate in either direction cancels the whole move.
void CODScrollCtrl::ScrollToDevicePosition(POINT pt)
{
    if (pt.x < 0 || pt.y < 0)
        return;
    const int xOrig = GetScrollPos(SB_HORZ);
    SetScrollPos(SB_HORZ, pt.x);
    const int yOrig = GetScrollPos(SB_VERT);
    SetScrollPos(SB_VERT, pt.y);
    // Shifts by the positions read back, not by those asked for, because the bar may limit them:
    // going from 0 to 500 on a bar that stops at 300 moves the pixels by -300.
    ScrollWindow(m_hWnd, xOrig - GetScrollPos(SB_HORZ), yOrig - GetScrollPos(SB_VERT), nullptr, nullptr);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CODScrollCtrl::UpdateBars()
{
    // Showing or hiding a system bar changes the client area and sends WM_SIZE, which comes back
    // here through OnSize; the flag ends that recursion. Each way out below has to clear it again.
    if (m_bInsideUpdate)
        return;
    m_bInsideUpdate = 1;
    SIZE client {}, sizeSb {};
    BOOL inside = TRUE;
    RECT rc {};
    HWND parent = ::GetParent(m_hWnd);
    // A parent that answers non-zero fixes the area itself. GetScrollBarState is then told not to
    // count one bar's thickness against the other direction.
    if (parent && ::SendMessage(parent, kRecalcParent, 0, reinterpret_cast<LPARAM>(&rc))) {
        client = SIZE { rc.right - rc.left, rc.bottom - rc.top };
        GetScrollBarSizes(&sizeSb);
        inside = FALSE;
    } else if (!GetTrueClientSize(&client, &sizeSb)) {
        // There is no room for bars beside any content, so both are hidden, unless the client area
        // is already empty.
        RECT own;
        GetClientRect(&own);
        if (own.right > 0 && own.bottom > 0)
            ShowScrollBar(SB_BOTH, FALSE);
        m_bInsideUpdate = 0;
        return;
    }
    SIZE need {}, range {};
    POINT move {};
    GetScrollBarState(client, &need, &range, &move, inside);
    // A horizontal bar costs height and a vertical one width, so that the pages set below cover
    // only what stays visible.
    if (need.cx)
        client.cy -= sizeSb.cy;
    if (need.cy)
        client.cx -= sizeSb.cx;
    ScrollToDevicePosition(move);
    SCROLLINFO si { sizeof si, SIF_PAGE | SIF_RANGE, 0, 0, 0, 0, 0 };
    ShowScrollBar(SB_HORZ, need.cx != 0);
    if (need.cx) {
        // The maximum is inclusive. With a total of 1000 and a page of 300 it is 999, and the
        // highest position is 999 - 299 = 700, just the part that does not fit.
        si.nMax = m_totalDev.cx - 1;
        si.nPage = static_cast<UINT>(std::max<LONG>(0, client.cx));
        SetScrollInfo(SB_HORZ, &si, TRUE);
    }
    ShowScrollBar(SB_VERT, need.cy != 0);
    if (need.cy) {
        si.nMax = m_totalDev.cy - 1;
        si.nPage = static_cast<UINT>(std::max<LONG>(0, client.cy));
        SetScrollInfo(SB_VERT, &si, TRUE);
    }
    m_bInsideUpdate = 0;
}

// Works out per direction how far the content exceeds the client size, whether that calls for a
// bar, and where the current position must go to stay in range. A direction without overflow goes
// back to 0.
void CODScrollCtrl::GetScrollBarState(SIZE sizeClient, SIZE* needSb, SIZE* range, POINT* move, BOOL insideClient)
{
    SIZE sizeSb {};
    GetScrollBarSizes(&sizeSb);
    *range = SIZE { m_totalDev.cx - sizeClient.cx, m_totalDev.cy - sizeClient.cy };
    *move = GetScrollPosition();
    BOOL needH = range->cx > 0;
    if (!needH)
        move->x = 0;
    else if (insideClient)
        range->cy += sizeSb.cy;
    BOOL needV = range->cy > 0;
    if (!needV) {
        move->y = 0;
    } else if (insideClient) {
        range->cx += sizeSb.cx;
        // The vertical bar's width can itself make a horizontal bar necessary. With a client of
        // 300 by 200, content of 290 by 400 and bars 17 thick, the ranges start at -10 and 200;
        // the vertical bar raises the first to 7, so a horizontal bar is needed too and the second
        // becomes 217.
        if (!needH && range->cx > 0) {
            needH = TRUE;
            range->cy += sizeSb.cy;
        }
    }
    // After the content shrinks or the window grows, the old position may lie past the new end and
    // is pulled back to it.
    if (range->cx > 0 && move->x >= range->cx)
        move->x = range->cx;
    if (range->cy > 0 && move->y >= range->cy)
        move->y = range->cy;
    *needSb = SIZE { needH, needV };
}

// A bar supplied by the container counts as 0, since it takes nothing from this window's client
// area. A system bar counts one pixel less when the window has WS_BORDER.
void CODScrollCtrl::GetScrollBarSizes(SIZE* sizeSb)
{
    *sizeSb = SIZE { 0, 0 };
    const bool border = (GetStyle() & WS_BORDER) != 0;
    if (!GetScrollBar(SB_VERT))
        sizeSb->cx = GetSystemMetrics(SM_CXVSCROLL) - (border ? 1 : 0);
    if (!GetScrollBar(SB_HORZ))
        sizeSb->cy = GetSystemMetrics(SM_CYHSCROLL) - (border ? 1 : 0);
}

// Gives the client size as it would be with no bars, by adding back those now shown: 283 wide plus
// a 17-pixel vertical bar is 300. FALSE means that no area would be left beside the bars.
BOOL CODScrollCtrl::GetTrueClientSize(SIZE* size, SIZE* sizeSb)
{
    RECT rc;
    GetClientRect(&rc);
    *size = SIZE { rc.right, rc.bottom };
    GetScrollBarSizes(sizeSb);
    const DWORD style = GetStyle();
    if (style & WS_VSCROLL)
        size->cx += sizeSb->cx;
    if (style & WS_HSCROLL)
        size->cy += sizeSb->cy;
    return size->cx > sizeSb->cx && size->cy > sizeSb->cy;
}

int CODScrollCtrl::GetScrollPos(int bar)
{
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        return c->GetBarPos(bar);
    return ::GetScrollPos(m_hWnd, bar);
}

int CODScrollCtrl::SetScrollPos(int bar, int pos, BOOL redraw)
{
    // A caller's wish to redraw counts only while the window's own redraw flag is on.
    redraw = redraw && m_bRedraw;
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        return c->SetBarPos(bar, pos, redraw);
    return ::SetScrollPos(m_hWnd, bar, pos, redraw);
}

void CODScrollCtrl::GetScrollRange(int bar, int* min, int* max)
{
    if (CSBContainerWnd* c = ContainerOf(m_hWnd)) {
        // A failed query reports the empty range 0 to 0, so callers such as GetScrollLimit always
        // get defined values.
        if (!c->GetBarRange(bar, min, max)) {
            *min = 0;
            *max = 0;
        }
        return;
    }
    if (!::GetScrollRange(m_hWnd, bar, min, max)) {
        *min = 0;
        *max = 0;
    }
}

BOOL CODScrollCtrl::GetScrollInfo(int bar, SCROLLINFO* si, UINT mask)
{
    if (!si)
        return FALSE;
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        return c->GetBarInfo(bar, si, mask);
    // For a system bar the mask is not used: all fields are fetched and the caller's cbSize and
    // fMask are overwritten. Only the container receives the mask.
    si->cbSize = sizeof *si;
    si->fMask = SIF_ALL;
    return ::GetScrollInfo(m_hWnd, bar, si);
}

BOOL CODScrollCtrl::SetScrollInfo(int bar, SCROLLINFO* si, BOOL redraw)
{
    redraw = redraw && m_bRedraw;
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        return c->SetBarInfo(bar, si, redraw);
    ::SetScrollInfo(m_hWnd, bar, si, redraw);
    // The system call returns the thumb position, where 0 is valid, so its result is not passed on
    // as success or failure.
    return TRUE;
}

void CODScrollCtrl::ShowScrollBar(int bar, BOOL show)
{
    if (CSBContainerWnd* c = ContainerOf(m_hWnd)) {
        c->ShowBar(bar, show);
        return;
    }
    ::ShowScrollBar(m_hWnd, bar, show);
}

// The highest position that can be reached, not the range's maximum: a maximum of 999 with a page
// of 300 gives 700. A page of 0 or 1 takes nothing off, and if the page cannot be read the maximum
// itself is returned.
int CODScrollCtrl::GetScrollLimit(int bar)
{
    int min = 0, max = 0;
    GetScrollRange(bar, &min, &max);
    SCROLLINFO si { sizeof si, SIF_PAGE, 0, 0, 0, 0, 0 };
    if (GetScrollInfo(bar, &si, SIF_PAGE))
        max = Clamp(static_cast<long long>(max) - std::max<long long>(static_cast<long long>(si.nPage) - 1, 0));
    return max;
}

int CODScrollCtrl::GetBarSize(int bar)
{
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        return bar == SB_HORZ ? c->GetHorzBarHeight() : bar == SB_VERT ? c->GetVertBarWidth() : 0;
    return bar == SB_HORZ ? GetSystemMetrics(SM_CYHSCROLL) : bar == SB_VERT ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}

CODScrollBarCtrl* CODScrollCtrl::GetScrollBar(int bar)
{
    CSBContainerWnd* c = ContainerOf(m_hWnd);
    return c ? c->GetScrollBar(bar) : nullptr;
}

void CODScrollCtrl::OnDraw(CDC*) { }

void CODScrollCtrl::CalcLineSize(SIZE* line, int pageCx, int pageCy, BOOL horz, BOOL vert)
{
    line->cx = horz ? pageCx / 10 : 0;
    line->cy = vert ? pageCy / 10 : 0;
}

void CODScrollCtrl::SetRedraw(BOOL bRedraw)
{
    CODNcMgrWnd::SetRedraw(bRedraw);
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        c->SetBarsRedraw(bRedraw);
}

void CODScrollCtrl::OnSize(UINT type, int cx, int cy)
{
    // In scale-to-fit mode the device total depends on the client size and must be worked out
    // again; otherwise only the bars change.
    CODNcMgrWnd::OnSize(type, cx, cy);
    if (m_nMapMode == kScaleToFit)
        SetScaleToFitSize(m_totalLog);
    else
        UpdateBars();
}

void CODScrollCtrl::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // A bar that is a control of its own gets the message first and may use it up.
    if (bar && bar->OnChildNotify(WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar->m_hWnd), nullptr))
        return;
    // The low byte carries the horizontal code and the high byte the vertical one. 0xFF matches no
    // case in OnScroll, so the other direction keeps its position.
    OnScroll(MAKEWORD(code, 0xFF), pos, TRUE);
}

void CODScrollCtrl::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (bar && bar->OnChildNotify(WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar->m_hWnd), nullptr))
        return;
    OnScroll(MAKEWORD(0xFF, code), pos, TRUE);
}

BOOL CODScrollCtrl::OnScroll(UINT scrollCode, UINT pos, BOOL doScroll)
{
    const int xOrig = GetScrollPos(SB_HORZ), yOrig = GetScrollPos(SB_VERT);
    // Gives the wanted position before limiting, in 64 bits so that adding a line or page cannot
    // overflow. SB_BOTTOM simply asks for INT_MAX, and OnScrollBy cuts it to the limit. Codes not
    // listed leave the position as it is.
    auto step = [&pos](BYTE code, int orig, int line, int page) -> long long {
        switch (code) {
        case SB_LINEUP:
            return static_cast<long long>(orig) - line;
        case SB_LINEDOWN:
            return static_cast<long long>(orig) + line;
        case SB_PAGEUP:
            return static_cast<long long>(orig) - page;
        case SB_PAGEDOWN:
            return static_cast<long long>(orig) + page;
        case SB_THUMBTRACK:
            return static_cast<int>(pos);
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            return INT_MAX;
        default:
            return orig;
        }
    };
    const long long x = step(LOBYTE(scrollCode), xOrig, m_lineDev.cx, m_pageDev.cx);
    const long long y = step(HIBYTE(scrollCode), yOrig, m_lineDev.cy, m_pageDev.cy);
    const BOOL result = OnScrollBy(SIZE { Clamp(x - xOrig), Clamp(y - yOrig) }, doScroll);
    if (doScroll) {
        // OnScrollBy invalidates the window only when it moves, so the case without movement is
        // covered here. UpdateWindow then paints at once, which lets the content follow a dragged
        // thumb.
        if (!result)
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateWindow();
    }
    return result;
}

// Moves by an offset, limited to 0 up to GetScrollLimit: from 95 by 10 with a limit of 100 the
// result is 100. It returns whether the position would change; with doScroll FALSE it only tests
// that and moves nothing.
BOOL CODScrollCtrl::OnScrollBy(SIZE scroll, BOOL doScroll)
{
    const DWORD style = GetStyle();
    CODScrollBarCtrl* vert = GetScrollBar(SB_VERT);
    CODScrollBarCtrl* horz = GetScrollBar(SB_HORZ);
    // A direction is scrolled only while its bar is showing. If the container supplies the bar,
    // that bar's visibility decides, otherwise the window style does.
    if ((vert && !(vert->m_hWnd && vert->IsWindowVisible())) || (!vert && !(style & WS_VSCROLL)))
        scroll.cy = 0;
    if ((horz && !(horz->m_hWnd && horz->IsWindowVisible())) || (!horz && !(style & WS_HSCROLL)))
        scroll.cx = 0;
    const int xOrig = GetScrollPos(SB_HORZ), yOrig = GetScrollPos(SB_VERT);
    const int x = Clamp(std::clamp<long long>(static_cast<long long>(xOrig) + scroll.cx, 0, GetScrollLimit(SB_HORZ)));
    const int y = Clamp(std::clamp<long long>(static_cast<long long>(yOrig) + scroll.cy, 0, GetScrollLimit(SB_VERT)));
    if (x == xOrig && y == yOrig)
        return FALSE;
    if (doScroll) {
        // The pixels move against the position: going 40 further down shifts them up by 40.
        ScrollWindow(m_hWnd, -(x - xOrig), -(y - yOrig), nullptr, nullptr);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        if (x != xOrig)
            SetScrollPos(SB_HORZ, x);
        if (y != yOrig)
            SetScrollPos(SB_VERT, y);
    }
    return TRUE;
}

BOOL CODScrollCtrl::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // With Shift or Ctrl held the wheel is reported as not handled. Otherwise it counts as handled
    // even if the content is already at its end.
    if (flags & (MK_SHIFT | MK_CONTROL))
        return FALSE;
    DoMouseWheel(flags, delta, point);
    return TRUE;
}

// The system is asked once and the answer is shared by all windows of this kind; if the call
// fails, the value stays 3.
UINT CODScrollCtrl::GetWheelScrollLines()
{
    if (!s_bWheelLinesAsked) {
        s_bWheelLinesAsked = true;
        UINT lines = 3;
        if (SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
            s_nWheelLines = lines;
    }
    return s_nWheelLines;
}

void CODScrollCtrl::SetWheelScrollLinesForTest(UINT lines)
{
    // Marks the setting as already asked, so that GetWheelScrollLines does not overwrite the given
    // value.
    s_bWheelLinesAsked = true;
    s_nWheelLines = lines;
}

void CODScrollCtrl::CheckScrollBars(BOOL* hasHorz, BOOL* hasVert)
{
    const DWORD style = GetStyle();
    CODScrollBarCtrl* vert = GetScrollBar(SB_VERT);
    CODScrollBarCtrl* horz = GetScrollBar(SB_HORZ);
    *hasVert = (vert && vert->m_hWnd && vert->IsWindowVisible()) || (style & WS_VSCROLL);
    *hasHorz = (horz && horz->m_hWnd && horz->IsWindowVisible()) || (style & WS_HSCROLL);
}

BOOL CODScrollCtrl::DoMouseWheel(UINT, short delta, CPoint)
{
    BOOL hasHorz = FALSE, hasVert = FALSE;
    CheckScrollBars(&hasHorz, &hasVert);
    // With both bars present the wheel moves vertically; horizontal scrolling is used only when
    // there is no vertical bar.
    if (!hasHorz && !hasVert)
        return FALSE;
    const UINT lines = GetWheelScrollLines();
    // Turning the wheel towards the user gives a negative delta and a positive step count: -120
    // with 3 lines is 3 steps, or 30 pixels with a 10-pixel line. MulDiv rounds, so a quarter
    // notch of -30 still gives 1 step.
    const int steps = MulDiv(-delta, static_cast<int>(lines), WHEEL_DELTA);
    auto amount = [&](int line, int page) {
        // WHEEL_PAGESCROLL is a marker and not a count, so it must be tested before steps is used.
        if (lines == WHEEL_PAGESCROLL)
            return delta > 0 ? -page : page;
        const int d = Clamp(static_cast<long long>(steps) * line);
        return std::min(d, page); // downward moves go at most a page
    };
    BOOL result;
    if (hasVert)
        result = OnScrollBy(SIZE { 0, amount(m_lineDev.cy, m_pageDev.cy) }, TRUE);
    else
        result = OnScrollBy(SIZE { amount(m_lineDev.cx, m_pageDev.cx), 0 }, TRUE);
    if (result)
        UpdateWindow();
    return result;
}

LRESULT CODScrollCtrl::OnMButtonDown(WPARAM wParam, LPARAM)
{
    if (wParam & (MK_SHIFT | MK_CONTROL)) {
        Default();
        return 0;
    }
    if (!GetSystemMetrics(SM_MOUSEWHEELPRESENT)) {
        Default();
        return 1;
    }
    // A plain middle click while the anchor window exists closes it and goes no further.
    if (m_pAnchorWnd) {
        DropAnchor();
        return 1;
    }
    Default();
    return 0;
}

void CODScrollCtrl::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    // BeginPaint and EndPaint run even when nothing is drawn, because the update region must be
    // validated or WM_PAINT would keep coming.
    if (m_bRedraw && IsWindowVisible()) {
        CDC* dc = CDC::FromHandle(hdc);
        const POINT pos = GetScrollPosition();
        // Shifts the origin so that OnDraw can use content coordinates: at position 0, 200 the
        // content's row 200 lands on the top client row.
        dc->SetViewportOrg(-pos.x, -pos.y);
        // Lives only in this block, so its destructor has run before EndPaint gives up the DC it
        // was built on.
        CODBufferDC buffer(dc);
        OnDraw(&buffer);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CODScrollCtrl::CalcWindowRect(RECT* rect, UINT adjustType)
{
    if (!rect)
        return;
    // This case adds the extended-style frame and, except in scale-to-fit mode, room for each
    // system bar that content larger than the rectangle will need. Other types get the usual frame
    // without the client edge.
    if (adjustType == 1) {
        AdjustWindowRectEx(rect, 0, FALSE, GetExStyle());
        if (m_nMapMode != kScaleToFit) {
            SIZE sizeSb {};
            GetScrollBarSizes(&sizeSb);
            if (m_totalDev.cy > rect->bottom - rect->top)
                rect->right += sizeSb.cx;
            if (m_totalDev.cx > rect->right - rect->left)
                rect->bottom += sizeSb.cy;
        }
    } else {
        AdjustWindowRectEx(rect, GetStyle(), FALSE, GetExStyle() & ~WS_EX_CLIENTEDGE);
    }
}
