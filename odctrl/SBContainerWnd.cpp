/*
 * Joins a hosted control to two scroll bar windows that the container creates itself. Create, or
 * PreSubclassWindow for a window made another way, leads to InitBars, which makes the bars and
 * applies the theme. Size and visibility changes meet in Layout, the one place that positions the
 * bars and the control. Scroll and wheel messages are sent down to the control, while its commands
 * and notifications go up to the container's parent. The theme numbers are static and shared by
 * all containers; ApplyTheme carries them to the bars of one.
 */
#include "odctrl/SBContainerWnd.h"

#include "host/gdi/draw.h"
#include "odctrl/ODCtrl.h"

#include <cstring>

IMPLEMENT_DYNCREATE(CSBContainerWnd, CODNcMgrWnd)

int CSBContainerWnd::s_nScrollSize = 13;
int CSBContainerWnd::s_nScrollImageId = 0;
int CSBContainerWnd::s_nMinSliderSize = 8;


BEGIN_MESSAGE_MAP(CSBContainerWnd, CODNcMgrWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_PAINT()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

// By the record's name: a class derived from the container with a record of its own is none.
BOOL IsCSBContainerWnd(const CWnd* wnd)
{
    const CRuntimeClass* rc = wnd ? wnd->GetRuntimeClass() : nullptr;
    return rc && std::strcmp(rc->m_lpszClassName, "CSBContainerWnd") == 0;
}

// FromHandlePermanent finds only windows that already have a C++ object attached, so the handle of
// a foreign window gives null and the answer FALSE.
BOOL IsCSBContainerWnd(HWND hWnd) { return hWnd && IsCSBContainerWnd(CWnd::FromHandlePermanent(hWnd)); }

// The -1 pair in m_anLastSize marks a window that has not received a size yet; OnSize tests for
// it.
CSBContainerWnd::CSBContainerWnd()
    : m_pChild(nullptr)
    , m_nVertWidth(13)
    , m_nHorzHeight(13)
    , m_nHorzArrow(13)
    , m_nVertArrow(13)
    , m_anLastSize { -1, -1 }
    , m_bCreatedByCreate(FALSE)
    , m_bForwardingWheel(FALSE)
{
    ODRegisterWndClass("MFCSBContainerWnd", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS);
    SetArrowSizes(13, 13);
}

CSBContainerWnd::~CSBContainerWnd()
{
    // The bars are members, so their windows are destroyed here while the container's window and
    // all three objects still exist.
    if (m_barHorz.m_hWnd)
        m_barHorz.DestroyWindow();
    if (m_barVert.m_hWnd)
        m_barVert.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSBContainerWnd::Create(const RECT* rect, CWnd* parent, UINT id, DWORD style)
{
    // Must be set before CWnd::Create, because PreSubclassWindow runs during that call and would
    // otherwise make the bars too, ahead of the InitBars below.
    m_bCreatedByCreate = TRUE;
    const RECT rc = rect ? *rect : RECT {};
    if (!CWnd::Create("MFCSBContainerWnd", nullptr, style, rc, parent, id))
        return FALSE;
    return InitBars();
}

void CSBContainerWnd::PreSubclassWindow()
{
    CODNcMgrWnd::PreSubclassWindow();
    // Reached with the flag unset when an existing window is subclassed or the window is created
    // without Create. This function has no result to report a failure with, so it throws.
    if (!m_bCreatedByCreate && !InitBars())
        AfxThrowMemoryException();
}

// Adds WS_CLIPCHILDREN so that the container's own painting stays off the bars and the hosted
// control. The bars start with an empty rectangle and get their place from Layout. On failure, a
// bar that was already created stays until the destructor.
BOOL CSBContainerWnd::InitBars()
{
    ::SetWindowLong(m_hWnd, GWL_STYLE, ::GetWindowLong(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);
    const RECT empty {};
    if (!m_barHorz.Create(WS_CHILD | WS_VISIBLE, empty, this, kHorzBarId))
        return FALSE;
    if (!m_barVert.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, empty, this, kVertBarId))
        return FALSE;
    for (CODScrollBarCtrl* bar : { &m_barHorz, &m_barVert }) {
        bar->SetThumbColor(RGB(198, 215, 255));
        bar->SetHotColors(RGB(148, 182, 255), TRUE);
        bar->SetChannelColor(RGB(170, 170, 187));
    }
    ApplyTheme();
    return TRUE;
}

// The values are read as colours, hence the casts to and from COLORREF. Only the statics change
// here; a container shows them after ApplyTheme.
void CSBContainerWnd::LoadTheme()
{
    s_nScrollSize = static_cast<int>(ODGetColor("SBContainer", "ScrollSize", static_cast<COLORREF>(s_nScrollSize)));
    s_nScrollImageId
        = static_cast<int>(ODGetColor("SBContainer", "ScrollImageID", static_cast<COLORREF>(s_nScrollImageId)));
    s_nMinSliderSize
        = static_cast<int>(ODGetColor("SBContainer", "MinSliderSize", static_cast<COLORREF>(s_nMinSliderSize)));
}

void CSBContainerWnd::ApplyTheme()
{
    SetMinSliderSizes(s_nMinSliderSize, s_nMinSliderSize);
    SetArrowSizes(s_nScrollSize, s_nScrollSize);
    // Returns early when the sizes are unchanged, and otherwise lays the window out again through
    // ShowBar.
    SetBarSizes(s_nScrollSize, s_nScrollSize);
    SetCellSizes(3, s_nScrollSize, s_nScrollSize, s_nScrollSize, s_nScrollSize);
    SetBarImage(3, ODLoadBitmap(s_nScrollImageId, "ZKImage"));
}

LRESULT CSBContainerWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message number is obtained at run time, so it is compared here and has no entry in the
    // message map. The message still goes on to the base class.
    if (message == ODGetThemeMessage()) {
        LoadTheme();
        ApplyTheme();
        Invalidate(TRUE);
    }
    return CODNcMgrWnd::DefWindowProc(message, wParam, lParam);
}

int CSBContainerWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CODNcMgrWnd::OnCreate(cs) == -1)
        return -1;
    // Marks the window by a property whose value is a plain number, not a real handle. It is set
    // only on WM_CREATE, so a window that is subclassed after its creation does not carry it.
    SetProp(m_hWnd, "SBContainer", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(ODPROP_SBCONTAINER)));
    return 0;
}

// Virtual, so a derived class can answer the position, range and info calls with other bars;
// layout, visibility and pictures use the two members directly.
CODScrollBarCtrl* CSBContainerWnd::GetScrollBar(int which)
{
    return which == 0 ? &m_barHorz : which == 1 ? &m_barVert : nullptr;
}

// With a client area of 200 x 100, both bars 13 thick and the vertical one on the right, the
// horizontal bar gets (0, 87, 187, 100), the vertical bar (187, 0, 200, 87) and the control (0, 0,
// 187, 87). The corner of 13 x 13 that remains is the size box. WS_EX_LEFTSCROLLBAR mirrors this.
void CSBContainerWnd::Layout(bool horzShown, bool vertShown)
{
    if (!m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    m_anLastSize[0] = client.right;
    m_anLastSize[1] = client.bottom;
    RECT free = client;
    const bool left = (::GetWindowLong(m_hWnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
    RECT strip = client;
    if (horzShown) {
        strip.top = client.bottom - m_nHorzHeight;
        if (vertShown && left)
            strip.left += m_nVertWidth;
        else if (vertShown)
            strip.right -= m_nVertWidth;
        if (m_barHorz.m_hWnd)
            m_barHorz.MoveWindow(&strip);
        free.bottom = strip.top;
    }
    if (vertShown) {
        RECT column { left ? client.left : client.right - m_nVertWidth, client.top,
            left ? client.left + m_nVertWidth : client.right, horzShown ? strip.top : client.bottom };
        if (m_barVert.m_hWnd)
            m_barVert.MoveWindow(&column);
        if (left)
            free.left += m_nVertWidth;
        else
            free.right -= m_nVertWidth;
    }
    // When the bars leave no room the control keeps its former place, as it would otherwise be
    // given a zero or negative size.
    if (m_pChild && m_pChild->m_hWnd && !IsRectEmpty(&free))
        m_pChild->MoveWindow(&free);
}

void CSBContainerWnd::OnSize(UINT type, int cx, int cy)
{
    CODNcMgrWnd::OnSize(type, cx, cy);
    // Under Create the first size can arrive before InitBars has made the bars, so it is only
    // recorded.
    if (m_anLastSize[0] == -1) {
        m_anLastSize[0] = cx;
        m_anLastSize[1] = cy;
        return;
    }
    // A hosted control whose window is gone stops the layout, but having none set does not: the
    // bars are then still placed.
    if (m_pChild && !::IsWindow(m_pChild->m_hWnd))
        return;
    Layout(m_barHorz.m_hWnd && m_barHorz.IsWindowVisible(), m_barVert.m_hWnd && m_barVert.IsWindowVisible());
}

void CSBContainerWnd::ShowBar(int which, BOOL show)
{
    const int command = show ? SW_SHOW : SW_HIDE;
    if (which == 0 || which == 3)
        m_barHorz.ShowBar(command);
    if (which == 1 || which == 3)
        m_barVert.ShowBar(command);
    // Without a hosted control only the bars' visibility changes, and nothing is moved.
    if (m_pChild)
        Layout(m_barHorz.IsVisibleBar(), m_barVert.IsVisibleBar());
}

void CSBContainerWnd::SetBarSizes(int vertWidth, int horzHeight)
{
    if (vertWidth == m_nVertWidth && horzHeight == m_nHorzHeight)
        return;
    m_nVertWidth = vertWidth;
    m_nHorzHeight = horzHeight;
    // Passing each bar its present state leaves the visibility alone and serves to run Layout with
    // the new sizes.
    ShowBar(0, m_barHorz.IsVisibleBar());
    ShowBar(1, m_barVert.IsVisibleBar());
}

void CSBContainerWnd::SetArrowSizes(int horz, int vert)
{
    m_nHorzArrow = horz;
    m_nVertArrow = vert;
    m_barHorz.SetArrowSize(horz);
    m_barVert.SetArrowSize(vert);
}

void CSBContainerWnd::SetMinSliderSizes(int horz, int vert)
{
    m_barHorz.SetMinSliderSize(horz);
    m_barVert.SetMinSliderSize(vert);
}

void CSBContainerWnd::SetCellSizes(int which, int a, int b, int c, int d)
{
    if (which == 0 || which == 3)
        m_barHorz.SetCellSizes(a, b, c, d);
    if (which == 1 || which == 3)
        m_barVert.SetCellSizes(a, b, c, d);
}

// Ownership of the bitmap passes in here on every path, so each branch hands it to a bar or
// deletes it.
void CSBContainerWnd::SetBarImage(int which, HBITMAP bitmap)
{
    if (which == 0) {
        m_barHorz.SetImage(TRUE, bitmap);
    } else if (which == 1) {
        m_barVert.SetImage(TRUE, bitmap);
    } else if (which == 3) {
        if (!bitmap) {
            // no picture: both bars go back to the system style
            m_barHorz.SetImage(TRUE, nullptr);
            m_barVert.SetImage(TRUE, nullptr);
            return;
        }
        // The copy is taken first, because the bitmap belongs to the horizontal bar once SetImage
        // has it. If that bar refuses the picture, the vertical one is left as it was.
        CDib16 copy;
        copy.CreateFromBitmap(bitmap);
        if (m_barHorz.SetImage(TRUE, bitmap))
            m_barVert.SetImage(TRUE, copy.CreateBitmap());
    } else if (bitmap) {
        DeleteObject(bitmap);
    }
}

void CSBContainerWnd::SetBarsRedraw(BOOL redraw)
{
    m_barHorz.SetRedraw(redraw);
    m_barVert.SetRedraw(redraw);
}

int CSBContainerWnd::GetBarPos(int bar)
{
    // An unknown bar number gives 0, which a caller cannot tell from a real position of 0.
    CODScrollBarCtrl* b = GetScrollBar(bar);
    return b ? b->GetPos() : 0;
}

int CSBContainerWnd::SetBarPos(int bar, int pos, BOOL redraw)
{
    CODScrollBarCtrl* b = GetScrollBar(bar);
    return b ? b->SetPos(pos, redraw) : 0;
}

BOOL CSBContainerWnd::GetBarRange(int bar, int* min, int* max)
{
    CODScrollBarCtrl* b = GetScrollBar(bar);
    if (!b)
        return FALSE;
    b->GetRange(min, max);
    return TRUE;
}

BOOL CSBContainerWnd::SetBarInfo(int bar, const SCROLLINFO* si, BOOL redraw)
{
    CODScrollBarCtrl* b = GetScrollBar(bar);
    return b ? b->SetScrollInfo(si, redraw) : FALSE;
}

BOOL CSBContainerWnd::GetBarInfo(int bar, SCROLLINFO* si, UINT mask)
{
    CODScrollBarCtrl* b = GetScrollBar(bar);
    return b ? b->GetScrollInfo(si, mask) : FALSE;
}

// Taken from the bars' actual window rectangles, not from the stored sizes. Bars at (0, 87, 187,
// 100) and (187, 0, 200, 87) give the box (187, 87, 200, 100).
RECT CSBContainerWnd::SizeBoxRect()
{
    if (!m_hWnd || !IsWindowVisible() || !m_barHorz.m_hWnd || !m_barVert.m_hWnd || !m_barHorz.IsWindowVisible()
        || !m_barVert.IsWindowVisible())
        return RECT {};
    RECT h, v;
    m_barHorz.GetWindowRect(&h);
    m_barVert.GetWindowRect(&v);
    ScreenToClient(&h);
    ScreenToClient(&v);
    const bool left = (::GetWindowLong(m_hWnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
    return left ? RECT { v.left, h.top, v.right, h.bottom } : RECT { h.right, h.top, v.right, h.bottom };
}

void CSBContainerWnd::OnPaint()
{
    // BeginPaint and EndPaint run even when there is no box to draw, since they validate the
    // window; without them WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    RECT box = SizeBoxRect();
    if (!IsRectEmpty(&box))
        DrawSizeBox(CDC::FromHandle(hdc), &box);
    ::EndPaint(m_hWnd, &ps);
}

void CSBContainerWnd::DrawSizeBox(CDC* dc, RECT* rect)
{
    if (!dc || !rect)
        return;
    // OnPaint does not get here without a vertical bar, because SizeBoxRect is then empty; the
    // grey fill serves direct callers.
    if (!m_barVert.m_hWnd) {
        dc->FillSolidRect(rect, RGB(0x80, 0x80, 0x80));
        return;
    }
    const bool left = (::GetWindowLong(m_hWnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
    // The vertical bar's picture also supplies the size box, as part 6 on the right or 7 on the
    // left. Without a picture the system grip is drawn, where DFCS_SCROLLSIZEGRIPRIGHT is the one
    // for a lower left corner.
    ScrollBarPart part { dc, *rect, left ? 7 : 6, 0 };
    if (m_barVert.HasPicture())
        m_barVert.DrawImagePart(&part);
    else
        DrawFrameControl(dc->m_hDC, rect, DFC_SCROLL, left ? DFCS_SCROLLSIZEGRIPRIGHT : DFCS_SCROLLSIZEGRIP);
}

BOOL CSBContainerWnd::OnEraseBkgnd(CDC* dc)
{
    // The bars and the hosted control cover the client area and OnPaint draws the corner, so
    // erasing would only cause flicker.
    if (m_pChild)
        return TRUE;
    return CODNcMgrWnd::OnEraseBkgnd(dc);
}

void CSBContainerWnd::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    // The last argument is 0, as in messages from a window's own standard scroll bar, so the
    // control handles the scroll as its own. The position travels in 16 bits: 70000 would arrive
    // as 4464.
    if (m_pChild && m_pChild->m_hWnd)
        m_pChild->SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos), 0);
    Default();
}

void CSBContainerWnd::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    if (m_pChild && m_pChild->m_hWnd)
        m_pChild->SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), 0);
    Default();
}

BOOL CSBContainerWnd::OnMouseWheel(UINT keys, short delta, CPoint point)
{
    // a hosted control that leaves the wheel to its default handling hands it back here: it then
    // goes on to this window's parent instead of back and forth for ever
    if (m_pChild && m_pChild->m_hWnd && !(keys & (MK_SHIFT | MK_CONTROL)) && !m_bForwardingWheel) {
        // SendMessage returns only after the control has finished, so the flag covers exactly the
        // time in which the wheel can come back. With Shift or Ctrl held the control is passed
        // over.
        m_bForwardingWheel = TRUE;
        m_pChild->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), MAKELPARAM(point.x, point.y));
        m_bForwardingWheel = FALSE;
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

BOOL CSBContainerWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // With a hosted control every command goes to the parent, as if the control were its direct
    // child, and the base class does not see it.
    if (m_pChild) {
        HWND parent = ::GetParent(m_hWnd);
        return parent ? static_cast<BOOL>(::SendMessage(parent, WM_COMMAND, wParam, lParam)) : FALSE;
    }
    return CODNcMgrWnd::OnCommand(wParam, lParam);
}

BOOL CSBContainerWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    // Only the hosted control's notifications are passed up; those of other windows, the bars
    // included, stay with the base class. The parent's answer is returned through result, or 0
    // when there is no parent.
    if (m_pChild && nm && nm->hwndFrom == m_pChild->m_hWnd) {
        HWND parent = ::GetParent(m_hWnd);
        const LRESULT r = parent ? ::SendMessage(parent, WM_NOTIFY, wParam, lParam) : 0;
        if (result)
            *result = r;
        return TRUE;
    }
    return CODNcMgrWnd::OnNotify(wParam, lParam, result);
}
