/*
 * Shows one popup for a fixed screen rectangle and gives the mouse back to whatever lies beneath.
 * Create stores the rectangle, OnMouseMove tests each move against it, and a move outside calls
 * Hide before the message is sent on. Hide also starts the timer that OnTimer serves when fading
 * was asked for.
 */
#include "odctrl/ODTitleTip.h"

#include "host/user/input.h"
#include "host/user/timer.h"

BEGIN_MESSAGE_MAP(CODTitleTip, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CODTitleTip::Create(CWnd* parent, const RECT& screenRect, BOOL fade)
{
    m_pParent = parent;
    m_bFade = fade;
    m_rcTip = screenRect;
    return CreateEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, nullptr, WS_POPUP, screenRect.left,
        screenRect.top, screenRect.right - screenRect.left, screenRect.bottom - screenRect.top,
        parent ? parent->m_hWnd : nullptr, nullptr);
}

void CODTitleTip::Hide()
{
    if (!m_hWnd)
        return;
    if (m_bFade) {
        m_nAlpha = 255;
        SetTimer(kFadeTimer, 100, nullptr);
    }
    if (IsWindowVisible())
        ShowWindow(SW_HIDE);
}

void CODTitleTip::OnMouseMove(UINT flags, CPoint point)
{
    POINT screen = point;
    ClientToScreen(&screen);
    const RECT& r = m_rcTip;
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
        return;
    // Hiding comes first, because WindowFromPoint skips hidden windows and so finds the one below
    // the tip.
    Hide();
    HWND under = ::WindowFromPoint(screen);
    if (!under || under == m_hWnd)
        under = m_pParent ? m_pParent->m_hWnd : nullptr;
    if (!under)
        return;
    // The hit code picks the message: client moves carry client coordinates and the key flags,
    // non-client moves carry screen coordinates and the hit code.
    const LRESULT hit = ::SendMessage(under, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (hit == HTCLIENT) {
        POINT client = screen;
        ::ScreenToClient(under, &client);
        ::SendMessage(under, WM_MOUSEMOVE, flags, MAKELPARAM(client.x, client.y));
    } else {
        ::SendMessage(under, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
    }
}

void CODTitleTip::OnTimer(UINT_PTR id)
{
    if (id != kFadeTimer)
        return;
    if (m_nAlpha > 254) {
        m_nAlpha = 0;
        KillTimer(kFadeTimer);
    } else {
        m_nAlpha += 10;
        // 250 + 10 gives 260, which the cast to BYTE would wrap to 4, so it is held at 255.
        if (m_nAlpha >= 255) {
            m_nAlpha = 255;
            KillTimer(kFadeTimer);
        }
    }
    ::SetLayeredWindowAttributes(m_hWnd, 0xFF00FF, static_cast<BYTE>(m_nAlpha), LWA_ALPHA);
}
