/*
 * Shows a web page in a bitmap-framed popup that is rebuilt on every Open. Open makes the window,
 * the frame and the browser in that order, then SetSize lays them out; Navigate loads an address
 * and shows the window, so Open has to succeed first. DrawFrame paints the caption over the frame,
 * across the width SetSize stored. A cancel by the user or by the page blanks the browser and
 * hides the popup.
 */
#include "skin/DlgTips.h"
#include "skin/GdiHelpers.h"

#include "host/user/sysinfo.h"
#include "platform/LogFile.h"

namespace {

const char kCaption[] = "温馨提示";

} // namespace

CDlgTips::CDlgTips(CWnd* pParent)
    : CFrameBmpDialog(IDD_TIPS, pParent)
    , m_strTitle(kCaption)
    , m_rcBrowser {}
    , m_cx(0)
    , m_cy(0)
{
    m_bDrawText = 0;
    m_fontTitle.CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "宋体");
    m_wndBrowser.m_fnWindowClosing = [this](BOOL isChild, BOOL* pCancel) { OnWindowClosing(isChild, pCancel); };
}

CDlgTips::~CDlgTips()
{
    // The browser goes first: its window is a child of the dialog's.
    m_wndBrowser.DestroyControl();
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    m_fontTitle.DeleteObject();
}

BOOL CDlgTips::OnInitDialog() { return CFrameBmpDialog::OnInitDialog(); }

BOOL CDlgTips::Open(int cx, int cy)
{
    m_wndBrowser.DestroyControl();
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    if (!Create(IDD_TIPS, m_pParentWnd)) {
        theLog.Printf("【CDlgTips::Open】the popup cannot be created");
        return FALSE;
    }
    // A failure from here on leaves the window in place; the next Open or the destructor removes
    // it.
    if (!LoadFrameBitmaps())
        return FALSE;
    ApplyRegion();
    // The browser starts empty because SetSize gives it its real size below.
    RECT rc { 0, 0, 0, 0 };
    if (!m_wndBrowser.Create(m_hWnd, rc, IDC_TIPS_BROWSER, WS_CHILD | WS_VISIBLE)) {
        theLog.Printf("【CDlgTips::Open】the browser cannot be created");
        return FALSE;
    }
    SetSize(cx, cy);
    return TRUE;
}

void CDlgTips::SetSize(int cx, int cy)
{
    if (!m_hWnd || !::IsWindow(m_hWnd) || !m_wndBrowser.GetControlWindow())
        return;
    // A size from the server: never smaller than the frame, never larger than the screen's work area.
    const SIZE least = GetMinFrameSize();
    RECT work;
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    const int maxW = work.right - work.left, maxH = work.bottom - work.top;
    // With a work area 1920 wide and a frame minimum of 200, a request for 50 becomes 200 and one
    // for 5000 becomes 1920.
    cx = cx < least.cx ? least.cx : cx > maxW ? maxW : cx;
    cy = cy < least.cy ? least.cy : cy > maxH ? maxH : cy;
    m_cx = cx;
    m_cy = cy;
    SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    CenterWindow(m_pParentWnd);
    // This rectangle counts from the window's corner, while the browser sits at 0,0 of the client
    // area, so the move below takes just its width and height.
    m_rcBrowser = RECT { m_sizeLeft.cx, m_sizeTop.cy, cx - m_sizeRight.cx, cy - m_sizeBottom.cy };
    ::MoveWindow(m_wndBrowser.GetControlWindow(), 0, 0, m_rcBrowser.right - m_rcBrowser.left,
        m_rcBrowser.bottom - m_rcBrowser.top, TRUE);
}

void CDlgTips::SetTitle(CString title)
{
    if (title.IsEmpty())
        return;
    m_strTitle = CString(kCaption) + " - " + title;
    DrawFrame();
}

BOOL CDlgTips::Navigate(CString address)
{
    HWND browser = m_wndBrowser.GetControlWindow();
    if (!m_hWnd || !::IsWindow(m_hWnd) || !browser)
        return FALSE;
    m_wndBrowser.Navigate(address);
    m_strUrl = address;
    if (!::IsWindowVisible(m_hWnd))
        ShowWindow(SW_SHOW);
    if (!::IsWindowVisible(browser))
        ::ShowWindow(browser, SW_SHOW);
    return TRUE;
}

void CDlgTips::DrawFrame()
{
    CFrameBmpDialog::DrawFrame();
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return;
    // The window DC includes the frame, so the 8 pixels above the title count from the window's
    // top edge.
    CDC* dc = GetWindowDC();
    if (!dc) {
        SkipPaint(m_hWnd, "CDlgTips::DrawFrame", false);
        return;
    }
    CFont* old = dc->SelectObject(&m_fontTitle);
    dc->SetTextColor(0);
    dc->SetBkMode(TRANSPARENT);
    RECT rc { 0, 8, m_cx, m_cy };
    dc->DrawText(m_strTitle, &rc, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(old);
    ReleaseDC(dc);
}

void CDlgTips::OnCancel()
{
    // The blank page keeps the old one from running on in the hidden window.
    if (m_wndBrowser.GetControlWindow())
        m_wndBrowser.Navigate("about:blank");
    m_strUrl = "about:blank";
    // A modeless dialog ends by hiding; the next request rebuilds it.
    EndDialog(IDCANCEL);
}

void CDlgTips::OnWindowClosing(BOOL, BOOL*) { OnCancel(); }
