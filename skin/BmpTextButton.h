// A text button over a four-cell strip (normal, hover, pressed, disabled) tiled to its size, or
// over a plain colour, with a text colour for each state and an optional keyed icon. Its owner
// creates it owner-drawn (BS_OWNERDRAW).
#pragma once

#include "host/user/button.h"

class CDib16;

class CBmpTextButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    CBmpTextButton();
    ~CBmpTextButton() override;

    void SetTextColours(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled, COLORREF focused);
    void SetFillColour(COLORREF fill);
    // DrawText flags; DT_SINGLELINE | DT_VCENTER are always added.
    void SetTextFormat(UINT format);
    void SetTextOffset(int dx);
    void SetIconOffset(int dx);
    // Neither the strip nor the icon is owned: the owner keeps them while the button shows them.
    void SetStrip(HBITMAP strip);
    void SetIcon(CDib16* icon);

    // The strip cell of the state: 3 disabled, 2 hovering and pressed, 1 hovering, 0 otherwise.
    int CellFor(BOOL bDisabled) const;
    // Disabled, else focused, else pressed while hovering, else hovering, else normal.
    COLORREF TextColourFor(BOOL bDisabled, BOOL bFocused) const;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    COLORREF m_crNormal;
    COLORREF m_crHover;
    COLORREF m_crPressed;
    COLORREF m_crDisabled;
    COLORREF m_crFocused;
    COLORREF m_crFill;
    UINT m_nFormat;
    int m_nTextOffset;
    int m_nIconOffset;
    BOOL m_bHover;
    BOOL m_bPressed;
    BOOL m_bCaptured;
    HBITMAP m_hStrip;
    CDib16* m_pIcon;

protected:
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
};
