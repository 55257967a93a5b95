/*
 * Shows the local help pages in a browser control inside a popup shaped and painted from the
 * theme. OnCreate builds the parts once and draws background and text into a back buffer, which
 * OnPaint merely copies. The link control is painted with a brush cut from that buffer, so the
 * background has to be drawn before the brush is made. ShowHelp loads a page and shows the window;
 * the close button hides it again, keeping the controls for the next call.
 */
#include "windows/HelpWnd.h"

#include "host/base/codepage.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/text.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "platform/Utilities.h"
#include "skin/GdiHelpers.h"
#include "table/MainFrame.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kSection[] = "HelpWnd";
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

enum {
    IDS_GAME_TITLE = 4,
    IDS_HELP_LINK = 13181,
    IDS_HELP_LINE = 13182,
};

} // namespace

BEGIN_MESSAGE_MAP(CHelpWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_COMMAND(CHelpWnd::IDC_CLOSE, OnBtnClose)
END_MESSAGE_MAP()

CHelpWnd::CHelpWnd(CMainFrame* pOwner)
    : m_pOwner(pOwner)
{
}

// Children go before their parent. The window itself is destroyed here because OnDestroy, which
// frees the buffer and the brush, can no longer be reached from the base class destructor.
CHelpWnd::~CHelpWnd()
{
    if (m_link.m_hWnd)
        m_link.DestroyWindow();
    m_browser.DestroyControl();
    if (m_btnClose.m_hWnd)
        m_btnClose.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CHelpWnd::Create()
{
    if (!m_pOwner || !m_pOwner->m_hWnd)
        return FALSE;
    // Made without a size and without WS_VISIBLE: OnCreate sizes it to the background picture, and
    // ShowHelp gives it its place and shows it.
    return CreateEx(0, AfxRegisterWndClass(CS_SAVEBITS), "HelpWnd", WS_POPUP, 0, 0, 0, 0, m_pOwner->m_hWnd, nullptr);
}

CString CHelpWnd::GameTitle()
{
    CString title = GetLangRscValue("MahJong");
    if (title.IsEmpty())
        title = LoadResourceText(IDS_GAME_TITLE);
    return title;
}

int CHelpWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // Each -1 in this handler makes the creation fail, so Create returns FALSE and Make deletes
    // the object; the destructor then clears up whatever was already built.
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CHelpWnd::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    CThemeManager* pTheme = TableTheme();
    if (!pTheme)
        return -1;
    HBITMAP hbmBack = pTheme->GetBitmap("HelpWnd.bmp");
    GetBitmapSize(hbmBack, &m_nWidth, &m_nHeight);
    pTheme->SetWindowRgnFromBitmap(m_hWnd, hbmBack, kRegionBand, kKey);
    if (m_back.Create(m_nWidth, m_nHeight) != CBackBuffer::OK) {
        theLog.Printf("【CHelpWnd::OnCreate】CreateCompatibleBitmap(%d,%d) Error!", m_nWidth, m_nHeight);
        return -1;
    }
    HDC hdc = m_back.GetDC();
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kWhite);
    SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    const POINT close = pTheme->Point(kSection, "ptBtnClose");
    m_btnClose.Create(
        "", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, RECT { close.x, close.y, close.x + 1, close.y + 1 }, this, IDC_CLOSE);
    m_btnClose.SetBitmap(pTheme->GetBitmap("HelpWndBtnClose.bmp"), 4, -1, 0);

    if (!m_browser.Create(m_hWnd, pTheme->Rect(kSection, "rcHelp"), IDC_BROWSER, WS_VISIBLE)) {
        theLog.Printf("【CHelpWnd::OnCreate】create the web browser failed");
        return -1;
    }

    const POINT view = pTheme->Point(kSection, "ptBtnView");
    m_rcLink = { view.x, view.y, view.x + kLinkWidth, view.y + kLinkHeight };
    // Background, brush, text, in this order: MakeLinkBrush copies the link's area out of the
    // buffer, so it needs the background there but not yet the line of text drawn at the same spot
    // below.
    pTheme->DrawBitmap(hdc, 0, 0, m_nWidth, m_nHeight, hbmBack, 0, 0, SRCCOPY);
    MakeLinkBrush();
    const CString title = GameTitle();
    m_link.m_crLink = kWhite;
    m_link.m_crText = kWhite;
    m_link.Create(FormatStringId(IDS_HELP_LINK, "s", static_cast<LPCSTR>(title)), WS_CHILD | WS_VISIBLE, m_rcLink, this,
        IDC_LINK);

    const CString line = LoadResourceText(IDS_HELP_LINE);
    HGDIOBJ oldFont = SelectObject(hdc, pTheme->GetFont(THEMEFONT_NORMAL));
    TextOut(hdc, m_rcLink.left, m_rcLink.top + 2, line, line.GetLength());
    SelectObject(hdc, oldFont);
    return 0;
}

// Cuts the link's area out of the back buffer as a pattern brush, so that the control seems
// transparent. On failure m_hbrLink stays null and OnCtlColor uses the default brush.
void CHelpWnd::MakeLinkBrush()
{
    const int cx = m_rcLink.right - m_rcLink.left, cy = m_rcLink.bottom - m_rcLink.top;
    HDC hdcScreen = ::GetDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(hdcScreen, cx, cy);
    HDC mem = CreateCompatibleDC(hdcScreen);
    ::ReleaseDC(nullptr, hdcScreen);
    if (hbm && mem) {
        HGDIOBJ old = SelectObject(mem, hbm);
        BitBlt(mem, 0, 0, cx, cy, m_back.GetDC(), m_rcLink.left, m_rcLink.top, SRCCOPY);
        // The bitmap is taken out of the DC before the brush is made from it. The brush keeps its
        // own copy of the pattern, so the bitmap can be deleted below.
        SelectObject(mem, old);
        m_hbrLink = CreatePatternBrush(hbm);
    }
    if (mem)
        DeleteDC(mem);
    if (hbm)
        DeleteObject(hbm);
}

void CHelpWnd::OnDestroy()
{
    m_back.Release();
    if (m_hbrLink)
        DeleteObject(m_hbrLink);
    // Cleared because OnCtlColor takes a non-null handle for a usable brush.
    m_hbrLink = nullptr;
    CWnd::OnDestroy();
}

CString CHelpWnd::HelpAddress(int nFan)
{
    char folder[MAX_PATH] = {};
    GetExeDir(folder);
    CString address = CString("file://") + folder + "/help/index.html";
    // -1 opens the page at its top. Other numbers are padded to at least three digits: 7 gives
    // "#fan_007".
    if (nFan != -1) {
        char anchor[32];
        std::snprintf(anchor, sizeof anchor, "#fan_%03d", nFan);
        address += anchor;
    }
    return address;
}

void CHelpWnd::Navigate(int nFan) { m_browser.Navigate(HelpAddress(nFan)); }

void CHelpWnd::ShowHelp(int nFan)
{
    if (!m_hWnd)
        return;
    // Also run when the window is already visible: the page is loaded anew and the window returns
    // to the theme's position.
    Navigate(nFan);
    const POINT pt = TableTheme()->Point(kSection, "ptWnd");
    SetWindowPos(nullptr, pt.x, pt.y, m_nWidth, m_nHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Keeps as much of the text as fits, without splitting a double-byte character; null stores an
// empty text.
void CHelpWnd::SetHelpPage(LPCSTR pszUrl)
{
    const char* p = pszUrl ? pszUrl : "";
    size_t i = 0;
    while (p[i] && i < kPageBytes - 1) {
        // A lead byte right before the terminator counts as one byte, so the scan cannot step over
        // the end of the string.
        const size_t step = IsDBCSLeadByte(static_cast<BYTE>(p[i])) && p[i + 1] ? 2 : 1;
        // If kPageBytes were 8, a two-byte character starting at offset 6 would need 8 bytes where
        // 7 are free, so the text would end at 6.
        if (i + step > kPageBytes - 1)
            break;
        i += step;
    }
    std::memcpy(m_szServerPage, p, i);
    m_szServerPage[i] = '\0';
}

void CHelpWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC())
        BitBlt(hdc, 0, 0, m_nWidth, m_nHeight, m_back.GetDC(), 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, which avoids a flicker before OnPaint covers the window from
// the buffer.
BOOL CHelpWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Reports the area outside the link as a caption, so the player can drag the window by its
// background. The button and the browser are child windows and still get their own mouse messages.
LRESULT CHelpWnd::OnNcHitTest(CPoint point)
{
    POINT pt = point;
    ::ScreenToClient(m_hWnd, &pt);
    if (PtInRect(&m_rcLink, pt))
        return CWnd::OnNcHitTest(point);
    return HTCAPTION;
}

// Matched by handle, so other children keep their default colours. The brush still belongs to this
// window and is freed in OnDestroy.
HBRUSH CHelpWnd::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (m_hbrLink && pWnd && pWnd->m_hWnd == m_link.m_hWnd) {
        pDC->SetBkMode(TRANSPARENT);
        return m_hbrLink;
    }
    return CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
}

// A close request is passed on to the frame and the base handler is not called, so this window is
// not destroyed here. The message is posted, so the frame handles it after this handler has
// returned.
void CHelpWnd::OnClose()
{
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->PostMessage(WM_CLOSE);
}

void CHelpWnd::OnBtnClose() { ShowWindow(SW_HIDE); }

void CHelpWnd::ApplyTheme()
{
    if (m_btnClose.m_hWnd)
        m_btnClose.SetBitmap(TableTheme()->GetBitmap("HelpWndBtnClose.bmp"), 4, 0, 250);
}

// ---- The set's members for GAMEWND_HELP -----------------------------------------------------------

CWnd* CGameWindowSet::CreateHelp(CMainFrame* pFrame) { return Make<CHelpWnd>(pFrame); }

void CGameWindowSet::ShowHelp(CWnd* pHelp, int nFan)
{
    if (auto* wnd = dynamic_cast<CHelpWnd*>(pHelp))
        wnd->ShowHelp(nFan);
}

void CGameWindowSet::SetHelpPage(CWnd* pHelp, LPCSTR pszUrl)
{
    if (auto* wnd = dynamic_cast<CHelpWnd*>(pHelp))
        wnd->SetHelpPage(pszUrl);
}
