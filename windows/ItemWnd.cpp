/*
 * Provides the shared life of the item popups: creation, layout, skinned buttons and painting.
 * Drawing has two stages: Redraw builds the whole picture in the back buffer and calls the derived
 * Compose, while OnPaint merely copies that buffer to the screen. A change of state therefore
 * becomes visible only after Redraw. Positions are looked up in the theme under the window's
 * section at each use, so they follow a theme change.
 */
#include "windows/ItemWnd.h"

#include "windows/Item.h"

#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "table/AnimationMgr.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"
#include "table/ThemeManager.h"

#include <cstdio>

namespace {

constexpr int kRegionBand = 20;

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }

} // namespace

BEGIN_MESSAGE_MAP(CItemWnd, CWnd)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CItemWnd::CItemWnd(CMainFrame* pFrame, LPCSTR pszName, LPCSTR pszSection, LPCSTR pszPicture)
    : m_pFrame(pFrame)
    , m_pszName(pszName)
    , m_pszSection(pszSection)
    , m_pszPicture(pszPicture)
{
}

CItemWnd::~CItemWnd()
{
    // Covers derived classes that do not destroy their window themselves; the back buffer and font
    // still exist here for OnDestroy to release.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CItemWnd::Create()
{
    if (!m_pFrame || !m_pFrame->m_hWnd)
        return FALSE;
    // The popup starts without size and hidden; MoveToLayout gives it its rectangle. The derived
    // OnCreate runs inside this call, and its -1 makes the result FALSE.
    return CreateEx(0, AfxRegisterWndClass(CS_SAVEBITS), m_pszName, WS_POPUP, 0, 0, 0, 0, m_pFrame->m_hWnd, nullptr);
}

CItem* CItemWnd::ItemService() const { return m_pFrame ? dynamic_cast<CItem*>(m_pFrame->m_pItem) : nullptr; }

RECT CItemWnd::LayoutRect(LPCSTR pszKey) const { return Theme().Rect(m_pszSection, pszKey); }

POINT CItemWnd::LayoutPoint(LPCSTR pszKey) const { return Theme().Point(m_pszSection, pszKey); }

int CItemWnd::CreateBase(LPCREATESTRUCT lpcs, LPCSTR pszClass)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【%s::OnCreate】call CWnd::OnCreate() failed", pszClass);
        return -1;
    }
    Theme().SetWindowRgnFromBitmap(m_hWnd, Theme().GetBitmap(m_pszPicture), kRegionBand, 0xFF00FF);
    const RECT rc = LayoutRect("rcWnd");
    if (m_back.Create(rc.right - rc.left, rc.bottom - rc.top) != CBackBuffer::OK)
        return -1;
    const CString face = LoadResourceText(kFontFace);
    m_font.CreateFont(22, 0, 0, 0, 300, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, DEFAULT_PITCH, face);
    return 0;
}

BOOL CItemWnd::MakeButton(CSkinButton& button, UINT nId, LPCSTR pszRectKey, LPCSTR pszPicture)
{
    if (!button.Create("", BS_OWNERDRAW | WS_VISIBLE, LayoutRect(pszRectKey), this, nId))
        return FALSE;
    // There are two slots; a further button would work but not be left out of the window's paint,
    // which would then draw over it.
    for (CSkinButton*& b : m_apButtons)
        if (!b) {
            b = &button;
            break;
        }
    SkinButton(button, pszRectKey, pszPicture);
    return TRUE;
}

void CItemWnd::SkinButton(CSkinButton& button, LPCSTR pszRectKey, LPCSTR pszPicture)
{
    if (!button.m_hWnd)
        return;
    button.SetBitmap(Theme().GetBitmap(pszPicture), 4, 0, 250);
    const RECT rc = LayoutRect(pszRectKey);
    // Only the position changes here; the button keeps its size.
    button.SetWindowPos(nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CItemWnd::MoveToLayout()
{
    if (!m_hWnd || !m_pFrame)
        return;
    RECT rc = LayoutRect("rcWnd");
    // The theme rectangle is relative to the frame's client area, while a popup is placed in
    // screen coordinates: left 100 in a client area that starts at 300 becomes 400.
    m_pFrame->ClientToScreen(&rc);
    MoveWindow(&rc, TRUE);
}

// Relies on the font and transparent background that Redraw sets before Compose. The longest int,
// -2147483648, takes 11 characters and fits the buffer.
void CItemWnd::DrawNumber(HDC hdc, int nValue, COLORREF crColour, POINT pt)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", nValue);
    ::SetTextColor(hdc, crColour);
    ::TextOut(hdc, pt.x, pt.y, text, n);
}

void CItemWnd::Redraw()
{
    const HDC hdc = m_back.GetDC();
    if (!hdc)
        return;
    CThemeManager& theme = Theme();
    const RECT rc = LayoutRect("rcWnd");
    {
        // The theme's drawing contexts serve the render thread too.
        CAnimLock lock(theme.GetAnimationTable());
        theme.DrawBitmap(
            hdc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, theme.GetBitmap(m_pszPicture), 0, 0, SRCCOPY);
    }
    // The previous font is put back after composing, so m_font is not left selected in the buffer
    // when OnDestroy deletes it.
    HGDIOBJ old = m_font.m_hObject ? ::SelectObject(hdc, m_font.m_hObject) : nullptr;
    ::SetBkMode(hdc, TRANSPARENT);
    Compose(hdc);
    if (old)
        ::SelectObject(hdc, old);
    // No erase is asked for, since the paint covers the area and erasing first would flicker.
    if (m_hWnd)
        Invalidate(FALSE);
}

void CItemWnd::OnPaint()
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a back buffer; otherwise the area would stay
    // invalid and WM_PAINT would keep coming.
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        // The buttons draw themselves, so their areas are clipped out before the copy.
        for (CSkinButton* b : m_apButtons)
            if (b && b->m_hWnd)
                b->ExcludeFromParentClip(dc);
        const RECT rc = LayoutRect("rcWnd");
        ::BitBlt(hdc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CItemWnd::OnDestroy()
{
    KillTimer(TIMER_SECOND);
    m_back.Release();
    m_font.DeleteObject();
    CWnd::OnDestroy();
}

void CItemWnd::OnClose()
{
    // Closing the popup closes the table window instead. The message is posted, so this handler
    // returns before the frame acts on it.
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->PostMessage(WM_CLOSE, 0, 0);
}

// The system takes every point as title bar and does the dragging itself. The buttons are windows
// of their own and still receive their clicks.
LRESULT CItemWnd::OnNcHitTest(CPoint) { return HTCAPTION; }
