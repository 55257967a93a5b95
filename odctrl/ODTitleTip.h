// The list's title tip: a popup over a cut cell text that hides itself once the mouse leaves it,
// passing the move on to the window underneath, and fades with a timer when fading is on.
#pragma once

#include "host/user/afxwin.h"

class CODTitleTip : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CODTitleTip() = default;
    ~CODTitleTip() override = default;

    // A layered popup over the screen rectangle, owned by parent.
    BOOL Create(CWnd* parent, const RECT& screenRect, BOOL fade);
    void Hide();
    int GetAlpha() const { return m_nAlpha; }
    const RECT& GetTipRect() const { return m_rcTip; }

    static constexpr UINT_PTR kFadeTimer = 1;

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);

    CWnd* m_pParent = nullptr;
    BOOL m_bFade = FALSE;
    int m_nAlpha = 0;
    RECT m_rcTip {};
};
