/*
 * Draws a one-pixel frame over the system border once default non-client painting is done. The
 * colour is held twice: a class-wide value read from the skin, and a copy in each window that
 * painting uses, refreshed at creation and on the theme message.
 */
#include "odctrl/ODNcMgrWnd.h"

#include "host/gdi/pen.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/SBContainerWnd.h"

IMPLEMENT_DYNAMIC(CODNcMgrWnd, CWnd)

COLORREF CODNcMgrWnd::s_crBorder = 0xFF0000;


BEGIN_MESSAGE_MAP(CODNcMgrWnd, CWnd)
ON_WM_CREATE()
ON_WM_NCPAINT()
END_MESSAGE_MAP()

CODNcMgrWnd::CODNcMgrWnd()
    : m_crBorder(s_crBorder)
    , m_bRedraw(TRUE)
{
}

CODNcMgrWnd::~CODNcMgrWnd() = default;

void CODNcMgrWnd::LoadTheme() { s_crBorder = ODGetColor("ODNcMgrWnd", "ColorBorder", s_crBorder); }

void CODNcMgrWnd::RefreshBorder()
{
    m_crBorder = s_crBorder;
    // Posted, so the frame is painted after the current handler returns; without a window only the
    // colour is copied.
    if (m_hWnd)
        PostMessage(WM_NCPAINT, 0, 0);
}

int CODNcMgrWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    RefreshBorder();
    ODSetWindowProps(m_hWnd, "ODNcMgrWnd", ODPROP_NCMGRWND);
    return 0;
}

void CODNcMgrWnd::OnNcPaint()
{
    // With redraw off even the default painting is skipped.
    if (!::IsWindow(m_hWnd) || !IsWindowVisible() || !m_bRedraw)
        return;
    Default();
    if (!(::GetWindowLong(m_hWnd, GWL_STYLE) & WS_BORDER))
        return;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // ERROR means the window has no region; a window shaped by one keeps just the default
    // painting.
    const bool shaped = GetWindowRgn(m_hWnd, rgn) != ERROR;
    DeleteObject(rgn);
    if (shaped)
        return;
    RECT rc;
    GetWindowRect(&rc);
    CDC* dc = GetWindowDC();
    if (!dc)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, m_crBorder);
    HGDIOBJ oldPen = dc->SelectObject(pen);
    HGDIOBJ oldBrush = dc->SelectObject(GetStockObject(NULL_BRUSH));
    // A window DC starts at the window's own corner, so the screen rectangle 100,50,300,150
    // becomes 0,0,200,100.
    dc->Rectangle(0, 0, rc.right - rc.left, rc.bottom - rc.top);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    DeleteObject(pen);
    ReleaseDC(dc);
}

void CODNcMgrWnd::SetRedraw(BOOL bRedraw)
{
    // Set before the final RedrawWindow, whose RDW_FRAME triggers OnNcPaint, which tests this
    // flag.
    m_bRedraw = bRedraw;
    SendMessage(WM_SETREDRAW, bRedraw, 0);
    HWND parent = ::GetParent(m_hWnd);
    if (IsCSBContainerWnd(parent)) {
        auto* container = static_cast<CSBContainerWnd*>(CWnd::FromHandlePermanent(parent));
        for (int bar = 0; bar < 2; ++bar)
            if (CWnd* b = container->GetScrollBar(bar); b && b->m_hWnd)
                b->SendMessage(WM_SETREDRAW, bRedraw, 0);
    }
    if (bRedraw)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}

LRESULT CODNcMgrWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message number is obtained at run time, so it is compared here and then still passed to
    // the base class.
    if (message == ODGetThemeMessage()) {
        LoadTheme();
        RefreshBorder();
        Invalidate(TRUE);
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
