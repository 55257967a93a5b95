// The speech bubble of the table: the four seat bubbles and the prompt bubble. This is the
// frame's view of it (create, show at a point with its stem's target, hide, the flags the
// prompt sets); the bubble's drawing and shape come with its own window.
#pragma once

#include "host/base/cstring.h"
#include "host/user/afxwin.h"

class CBalloonTip : public CWnd {
public:
    CBalloonTip() = default;
    ~CBalloonTip() override;

    // A hidden popup owned by the frame; FALSE when it cannot be made.
    BOOL Create(CWnd* pOwner);
    // Anchor and target in the owner's client coordinates; corner 0 or 1.
    void ShowTip(LPCSTR pszText, int nAnchorX, int nAnchorY, int nTargetX, int nTargetY, int nCorner);
    void Hide();
    void SetAutoHide(int ms) { m_nAutoHideMs = ms; }
    void SetCloseOnClick(BOOL b) { m_bCloseOnClick = b; }
    void SetAtCursor(BOOL b) { m_bAtCursor = b; }

    CWnd* m_pOwner = nullptr;
    CString m_strText;
    int m_nAnchorX = 0, m_nAnchorY = 0;
    int m_nTargetX = 0, m_nTargetY = 0;
    int m_nCorner = 0;
    int m_nAutoHideMs = 0;
    BOOL m_bCloseOnClick = FALSE;
    BOOL m_bAtCursor = FALSE;
    int m_nShown = 0; // ShowTip calls, for whoever watches
};
