// The library's tab control: paints its frame and its tabs from the "ODTabCtrl" skin and takes
// over the up-down arrows the tab control shows when its tabs do not fit.
#pragma once

#include "host/user/commctrl.h"

// The tab control's up-down child once subclassed: the same arrows, drawn from the skin's flip
// pictures, normal or pressed.
class CODTabUpDown : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    int m_nPressed = 0; // 0 none, -1 the left (upper) arrow, 1 the right (lower)

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    void DrawArrow(CDC* dc, const RECT& rc, int picture, int direction, BOOL pressed);
};

class CODTabCtrl : public CTabCtrl {
    DECLARE_MESSAGE_MAP()
public:
    CODTabCtrl();
    ~CODTabCtrl() override;

    static void LoadTheme();

    // Drawing of the parts, each given the paint's DRAWITEMSTRUCT.
    virtual void DrawMainFrame(LPDRAWITEMSTRUCT dis);
    virtual void DrawTabItem(LPDRAWITEMSTRUCT dis);
    virtual void DrawTabBorder(LPDRAWITEMSTRUCT dis);

    void SubclassUpDown();
    CODTabUpDown* GetUpDown() { return m_bUpDownSubclassed ? &m_wndUpDown : nullptr; }

    // Class-wide skin values; the flip pictures in the order left, right, top, bottom, each
    // normal then pressed.
    static COLORREF s_crBorder;
    static COLORREF s_crSelTab;
    static COLORREF s_crBackTab;
    static COLORREF s_crTabText;
    static COLORREF s_crBackTabText;
    static int s_nDefBkImage;
    static int s_anFlipImage[8];
    enum {
        FLIP_LEFT_OUT,
        FLIP_LEFT_IN,
        FLIP_RIGHT_OUT,
        FLIP_RIGHT_IN,
        FLIP_TOP_OUT,
        FLIP_TOP_IN,
        FLIP_BOTTOM_OUT,
        FLIP_BOTTOM_IN
    };

    COLORREF m_crBackground;
    LOGFONT m_lf {};

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnInsertItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);

    CODTabUpDown m_wndUpDown;
    BOOL m_bUpDownSubclassed = FALSE;
};
