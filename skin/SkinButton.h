// The skinned push button of the table and the game windows: its look is a strip of state cells
// (normal, hover, pressed, disabled) that the owner took from the theme; a state may show several
// cells in turn on a frame timer; magenta is transparent and cuts the window's shape; an optional
// caption is centred over it.
#pragma once

#include "host/user/button.h"

class CSkinButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    CSkinButton();
    ~CSkinButton() override;

    // states of 0 or less leaves the button without a strip; the strip stays the owner's.
    void SetBitmap(HBITMAP strip, int states, int regionState, int frameMs, LPCSTR text = nullptr, HFONT font = nullptr,
        COLORREF colour = 0);
    void SetText(LPCSTR text, HFONT font, COLORREF colour);
    // Refused as a whole unless every state's cells lie within the strip.
    BOOL SetStateFrames(const int first[4], const int count[4]);
    // Removes the button's shape from the parent DC's clip; 0 when the button is hidden.
    int ExcludeFromParentClip(CDC* parentDC);
    void SetHover(BOOL bHover);
    static void DrawTransparent(
        HDC hdc, int x, int y, int cx, int cy, HBITMAP bitmap, int xSrc, int ySrc, COLORREF key);
    static BOOL IsWin95Or98();
    // Tests change the reported system; the next IsWin95Or98 reads it again.
    static void ForgetSystemVersion();

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    int m_nTimerId;
    int m_nFrame;
    UINT m_nFrameMs = 0; // the frame timer's period
    BOOL m_bTicking = FALSE; // the frame timer runs (it rests while nothing it shows would change)
    HBITMAP m_hStrip;
    int m_nStates;
    int m_nFirst[4];
    int m_nFrames[4];
    int m_nCellWidth, m_nCellHeight;
    HCURSOR m_hCursor;
    CRgn m_rgnWork;
    BOOL m_bHover;
    char m_szText[32];
    HFONT m_hFont;
    COLORREF m_crText;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

private:
    void SetCaption(LPCSTR text);
};
