#include "table/BalloonTip.h"

CBalloonTip::~CBalloonTip()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CBalloonTip::Create(CWnd* pOwner)
{
    m_pOwner = pOwner;
    return CreateEx(
        0, AfxRegisterWndClass(0), "", WS_POPUP | WS_SYSMENU, 0, 0, 0, 0, pOwner ? pOwner->m_hWnd : nullptr, nullptr);
}

void CBalloonTip::ShowTip(LPCSTR pszText, int nAnchorX, int nAnchorY, int nTargetX, int nTargetY, int nCorner)
{
    m_strText = pszText ? pszText : "";
    m_nAnchorX = nAnchorX;
    m_nAnchorY = nAnchorY;
    m_nTargetX = nTargetX;
    m_nTargetY = nTargetY;
    m_nCorner = nCorner;
    ++m_nShown;
}

void CBalloonTip::Hide()
{
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}
