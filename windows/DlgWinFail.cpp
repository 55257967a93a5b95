/*
 * Shows a list of fans with their points and total in a popup that closes on a click or after a
 * countdown. ShowFans stores the evaluation, collects its records from the game object, sets up
 * the scroll bar and starts the timer. Redraw composes the visible rows in the back buffer from
 * m_vFans and m_nFirstRow, and OnPaint copies the result. Scrolling and timer ticks change one
 * number each and go through Redraw again, followed by Invalidate.
 */
#include "windows/DlgWinFail.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MainFrame.h"
#include "table/ThemeManager.h"
#include "windows/SkinScrollBar.h"

#include <algorithm>

namespace {

constexpr COLORREF kNameColour = 0xEEE0CD;
constexpr COLORREF kPointsColour = 0x00BFFF;
constexpr int kRegionBand = 20;

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }

SIZE WindowSize()
{
    const RECT rc = Theme().Rect("WinFail", "rcWnd");
    return { rc.right - rc.left, rc.bottom - rc.top };
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgWinFail, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_MESSAGE(WM_SKINSCROLL_POS, OnScrollPos)
END_MESSAGE_MAP()

CDlgWinFail::CDlgWinFail(CMainFrame* pFrame)
    : m_pFrame(pFrame)
{
}

CDlgWinFail::~CDlgWinFail()
{
    // The window is destroyed first because the scroll bar is its child: the child window should
    // be gone before its object is deleted.
    if (m_hWnd)
        DestroyWindow();
    delete m_pScrollBar;
}

BOOL CDlgWinFail::Create()
{
    if (!m_pFrame || !m_pFrame->m_hWnd)
        return FALSE;
    return CreateEx(0, AfxRegisterWndClass(CS_SAVEBITS), "WinFail", WS_POPUP, 0, 0, 0, 0, m_pFrame->m_hWnd, nullptr);
}

int CDlgWinFail::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CDlgWinFail::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    Theme().SetWindowRgnFromBitmap(m_hWnd, Theme().GetBitmap("WinFail.bmp"), kRegionBand, 0xFF00FF);
    const SIZE size = WindowSize();
    if (m_back.Create(size.cx, size.cy) != CBackBuffer::OK)
        return -1;
    m_pScrollBar = new CSkinScrollBar(TRUE);
    // If this fails, the object remains in m_pScrollBar and the destructor deletes it.
    if (!m_pScrollBar->Create(this, Theme().Rect("WinFail", "rcScrollBar"), 0))
        return -1;
    m_pScrollBar->ShowWindow(SW_HIDE);
    return 0;
}

void CDlgWinFail::OnDestroy()
{
    KillTimer(TIMER_COUNTDOWN);
    m_back.Release();
    CWnd::OnDestroy();
}

void CDlgWinFail::OnClose()
{
    // Closing is left to the frame; the popup stays in existence.
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->PostMessage(WM_CLOSE, 0, 0);
}

void CDlgWinFail::ShowFans(const EvalResult* pEval, int nSeconds)
{
    if (!m_hWnd)
        return;
    // The position is worked out again at each showing, since the frame may have moved since the
    // last one.
    RECT rc = Theme().Rect("WinFail", "rcWnd");
    m_pFrame->ClientToScreen(&rc);
    MoveWindow(&rc, TRUE);
    // A countdown of an earlier showing does not end this one.
    KillTimer(TIMER_COUNTDOWN);
    m_nSeconds = nSeconds;
    // The pointer is kept, not a copy. Redraw reads the total through it on later ticks and
    // scrolls, so the evaluation must stay valid until another one replaces it.
    m_pEval = pEval;
    // Emptied first, so that without a game object the list shows no rows instead of those of the
    // last showing.
    m_vFans.clear();
    if (CMahjongClientObj* game = m_pFrame->GetMahJongObj())
        game->GetFanRecords(pEval, &m_vFans);
    m_nFirstRow = 0;
    const int n = static_cast<int>(m_vFans.size());
    // The bar appears from the fourth fan on; with 5 fans it is given 3 visible rows out of 5.
    if (n > kRows) {
        m_pScrollBar->SetCounts(kRows, n);
        m_pScrollBar->SetPos(0, TRUE);
        m_pScrollBar->ShowWindow(SW_SHOW);
    } else {
        m_pScrollBar->ShowWindow(SW_HIDE);
    }
    ShowWindow(SW_SHOW);
    Redraw();
    Invalidate(FALSE);
    // A negative time starts no timer, and the popup then waits for a click. A time of 0 still
    // starts one and hides the popup on the first tick.
    if (nSeconds > -1)
        SetTimer(TIMER_COUNTDOWN, kCountdownMs, nullptr);
}

void CDlgWinFail::ApplyTheme() { Redraw(); }

void CDlgWinFail::Redraw()
{
    const HDC hdc = m_back.GetDC();
    // Before the first ShowFans there is no evaluation, so a theme change at that point draws
    // nothing.
    if (!m_pEval || !hdc)
        return;
    CThemeManager& theme = Theme();
    const SIZE size = WindowSize();
    theme.DrawBitmap(hdc, 0, 0, size.cx, size.cy, theme.GetBitmap("WinFail.bmp"), 0, 0, SRCCOPY);
    HGDIOBJ oldFont = ::SelectObject(hdc, theme.GetFont(THEMEFONT_BOLD));
    ::SetBkMode(hdc, TRANSPARENT);
    // The theme describes the first row only; each further row is the same rectangle moved down by
    // its height.
    RECT row = theme.Rect("WinFail", "rcFans");
    const int height = row.bottom - row.top;
    const int n = static_cast<int>(m_vFans.size());
    for (int i = m_nFirstRow; i >= 0 && i < n && i < m_nFirstRow + kRows; ++i) {
        const FanRecord& fan = m_vFans[static_cast<size_t>(i)];
        // Fan names lie in the string table by id, so fan 12 is string 13012.
        const CString name = LoadResourceText(kFanNames + static_cast<UINT>(fan.fanId));
        const CString points = FormatStringId(kPointsFormat, "d", fan.points);
        ::SetTextColor(hdc, kNameColour);
        ::DrawText(hdc, name, name.GetLength(), &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        ::SetTextColor(hdc, kPointsColour);
        ::DrawText(hdc, points, points.GetLength(), &row, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        ::OffsetRect(&row, 0, height);
    }
    // The total in the points' colour, with rows or without.
    const POINT total = theme.Point("WinFail", "ptFan");
    // The total comes from the evaluation and is not added up from the rows, so it does not depend
    // on the scroll position.
    const CString sum = FormatStringId(kPointsFormat, "d", m_pEval->fanTotal);
    ::SetTextColor(hdc, kPointsColour);
    ::TextOut(hdc, total.x, total.y, sum, sum.GetLength());
    // A popup without a countdown has -1 here and shows no number.
    if (m_nSeconds > 0) {
        const POINT at = theme.Point("WinFail", "ptTimer");
        CString seconds;
        seconds.Format("%d", m_nSeconds);
        ::SelectObject(hdc, theme.GetFont(THEMEFONT_NORMAL));
        ::SetTextColor(hdc, kNameColour);
        ::TextOut(hdc, at.x, at.y, seconds, seconds.GetLength());
    }
    ::SelectObject(hdc, oldFont);
}

void CDlgWinFail::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_COUNTDOWN) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // The old value is compared: from 3, two ticks redraw with 2 and 1, and the third hides the
    // popup.
    if (m_nSeconds-- >= 2) {
        Redraw();
        Invalidate(FALSE);
    } else {
        ShowWindow(SW_HIDE);
        KillTimer(TIMER_COUNTDOWN);
    }
}

LRESULT CDlgWinFail::OnScrollPos(WPARAM wParam, LPARAM)
{
    // The highest first row that still fills the list: 5 fans give 2, so a position of 4 is taken
    // as 2. With three fans or fewer the result is 0.
    const int last = std::max(0, static_cast<int>(m_vFans.size()) - kRows);
    m_nFirstRow = std::clamp(static_cast<int>(wParam), 0, last);
    Redraw();
    Invalidate(FALSE);
    return 0;
}

void CDlgWinFail::OnLButtonDown(UINT nFlags, CPoint point)
{
    // The countdown is not stopped here. It runs out on the hidden window, or the next ShowFans
    // kills it before starting its own.
    ShowWindow(SW_HIDE);
    CWnd::OnLButtonDown(nFlags, point);
}

void CDlgWinFail::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC()) {
        const SIZE size = WindowSize();
        ::BitBlt(hdc, 0, 0, size.cx, size.cy, m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// ---------------------------------------------------------------------------- the set's entry points

CWnd* CGameWindowSet::CreateWinFail(CMainFrame* pFrame) { return Make<CDlgWinFail>(pFrame); }

void CGameWindowSet::ShowWinFailFans(CWnd* pWinFail, const EvalResult* pEval, int nSeconds)
{
    // A null pointer or a window of another type is ignored.
    if (auto* wnd = dynamic_cast<CDlgWinFail*>(pWinFail))
        wnd->ShowFans(pEval, nSeconds);
}
