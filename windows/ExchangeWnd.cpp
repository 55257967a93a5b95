/*
 * Shows a themed popup with three buttons, one of which opens a web address held by the main
 * frame. OnCreate takes the shape, size and button places from the theme and composes the
 * background once. ShowAtLayout places the popup over the frame and shows it, and may be called
 * again after a right click has hidden it. Compose and OnPaint share m_rcWnd for the size, so it
 * has to be set before either runs.
 */
#include "windows/ExchangeWnd.h"

#include "host/base/strings.h"
#include "host/gdi/blit.h"
#include "platform/LogFile.h"
#include "platform/OpenLink.h"
#include "table/MainFrame.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"

#include <cstdio>

namespace {

constexpr char kSection[] = "Exchange";
constexpr COLORREF kKey = RGB(255, 0, 255);

BOOL IsWebAddress(LPCSTR url) { return _strnicmp(url, "http://", 7) == 0 || _strnicmp(url, "https://", 8) == 0; }

} // namespace

BEGIN_MESSAGE_MAP(CExchangeWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_RBUTTONDOWN()
ON_WM_CLOSE()
ON_COMMAND(CExchangeWnd::IDC_FIRST, OnBtnNothing)
ON_COMMAND(CExchangeWnd::IDC_THIRD, OnBtnNothing)
ON_COMMAND(CExchangeWnd::IDC_OPEN, OnBtnOpenUrl)
END_MESSAGE_MAP()

CExchangeWnd::CExchangeWnd(CMainFrame* pOwner)
    : m_pOwner(pOwner)
{
}

CExchangeWnd::~CExchangeWnd()
{
    // Destroyed here so that OnDestroy still finds the back buffer and the rest of this class in
    // place.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CExchangeWnd::Create()
{
    if (!m_pOwner || !m_pOwner->m_hWnd)
        return FALSE;
    return CreateEx(
        0, AfxRegisterWndClass(CS_SAVEBITS), "ExchangeWnd", WS_POPUP, 0, 0, 0, 0, m_pOwner->m_hWnd, nullptr);
}

int CExchangeWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CExchangeWnd::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    CThemeManager* pTheme = TableTheme();
    // Without a theme there is neither size nor picture, so the creation fails.
    if (!pTheme)
        return -1;
    m_rcWnd = pTheme->Rect(kSection, "rcWnd");
    pTheme->SetWindowRgnFromBitmap(m_hWnd, pTheme->GetBitmap("ExchangeWnd.bmp"), kRegionBand, kKey);
    const int cx = m_rcWnd.right - m_rcWnd.left, cy = m_rcWnd.bottom - m_rcWnd.top;
    if (m_back.Create(cx, cy) != CBackBuffer::OK) {
        theLog.Printf("【CExchangeWnd::OnCreate】CreateCompatibleBitmap(%d,%d) Error!", cx, cy);
        return -1;
    }
    // Only the size is set here; the position waits for ShowAtLayout.
    SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    struct Button {
        CSkinButton* pButton;
        UINT nId;
        int nIndex;
    };
    // The index forms the theme key and the bitmap name: the open button, index 1, uses "ptBtn1"
    // and "ExchangeBtn1.bmp".
    const Button buttons[]
        = { { &m_btnFirst, IDC_FIRST, 0 }, { &m_btnOpen, IDC_OPEN, 1 }, { &m_btnThird, IDC_THIRD, 2 } };
    for (const Button& b : buttons) {
        char key[32], name[32];
        std::snprintf(key, sizeof key, "ptBtn%d", b.nIndex);
        std::snprintf(name, sizeof name, "ExchangeBtn%d.bmp", b.nIndex);
        const POINT pt = pTheme->Point(kSection, key);
        // The theme gives a point, not a rectangle, so the button starts as 1 by 1 pixel at that
        // point.
        b.pButton->Create(
            "", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, RECT { pt.x, pt.y, pt.x + 1, pt.y + 1 }, this, b.nId);
        b.pButton->SetBitmap(pTheme->GetBitmap(name), 4, 0, 250);
        // SWP_NOSIZE makes the two zeros meaningless: the button keeps the size it has by now.
        b.pButton->SetWindowPos(nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        b.pButton->ShowWindow(SW_SHOW);
    }
    Compose();
    return 0;
}

void CExchangeWnd::OnDestroy()
{
    m_back.Release();
    CWnd::OnDestroy();
}

void CExchangeWnd::Compose()
{
    CThemeManager* pTheme = TableTheme();
    if (!m_back.GetDC() || !pTheme)
        return;
    pTheme->DrawBitmap(m_back.GetDC(), 0, 0, m_rcWnd.right - m_rcWnd.left, m_rcWnd.bottom - m_rcWnd.top,
        pTheme->GetBitmap("ExchangeWnd.bmp"), 0, 0, SRCCOPY);
}

void CExchangeWnd::ShowAtLayout()
{
    if (!m_hWnd || !TableTheme())
        return;
    // Read again because the theme may have changed since creation. The member keeps the frame's
    // client coordinates, and only the local copy is converted to screen coordinates.
    m_rcWnd = TableTheme()->Rect(kSection, "rcWnd");
    RECT rc = m_rcWnd;
    ::ClientToScreen(m_pOwner->m_hWnd, reinterpret_cast<POINT*>(&rc.left));
    ::ClientToScreen(m_pOwner->m_hWnd, reinterpret_cast<POINT*>(&rc.right));
    MoveWindow(&rc, TRUE);
    ShowWindow(SW_SHOW);
    Compose();
    Invalidate(FALSE);
}

void CExchangeWnd::ApplyTheme()
{
    // Repaints the background from the current theme; the popup's position and its buttons are
    // left alone.
    Compose();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CExchangeWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        // Leaving the buttons out of the clip region keeps the background copy from covering them.
        for (CSkinButton* b : { &m_btnFirst, &m_btnOpen, &m_btnThird })
            b->ExcludeFromParentClip(dc);
        BitBlt(hdc, 0, 0, m_rcWnd.right - m_rcWnd.left, m_rcWnd.bottom - m_rcWnd.top, m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// TRUE reports the background as erased, which avoids a flash before OnPaint fills the window.
BOOL CExchangeWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CExchangeWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    // The window is hidden, not destroyed, so ShowAtLayout can bring it back.
    ShowWindow(SW_HIDE);
    CWnd::OnRButtonDown(nFlags, point);
}

void CExchangeWnd::OnClose()
{
    // The close request goes to the frame instead of ending this popup.
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->PostMessage(WM_CLOSE);
}

// Bound to the first and third buttons: clicking them has no effect and leaves the popup open.
void CExchangeWnd::OnBtnNothing() { }

void CExchangeWnd::OnBtnOpenUrl()
{
    const char* url = m_pOwner->m_szExchangeUrl;
    // With no address set, a click does nothing and leaves no log line.
    if (!url[0])
        return;
    // Only a web page leaves the program: never a file or a program the address might name.
    if (!IsWebAddress(url)) {
        theLog.Printf("【CExchangeWnd::OnBtnOpenUrl】the exchange address is not a web address: not opened");
        return;
    }
    OpenServerLink(url);
}

// ---- The set's members for GAMEWND_EXCHANGE -------------------------------------------------------

CWnd* CGameWindowSet::CreateExchange(CMainFrame* pFrame) { return Make<CExchangeWnd>(pFrame); }

void CGameWindowSet::ShowExchangeAtLayout(CWnd* pExchange)
{
    // A null pointer or a window of another type is ignored.
    if (auto* wnd = dynamic_cast<CExchangeWnd*>(pExchange))
        wnd->ShowAtLayout();
}
