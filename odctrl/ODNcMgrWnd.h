// The base window of the library's self-drawn child windows: a one-pixel border in the skin's
// colour over windows made with WS_BORDER, the library's window properties, and the redraw switch
// that also reaches the two bars of a scroll-bar container hosting the window.
#pragma once

#include "host/user/afxwin.h"

class CODNcMgrWnd : public CWnd {
    DECLARE_DYNAMIC(CODNcMgrWnd)
    DECLARE_MESSAGE_MAP()
public:
    CODNcMgrWnd();
    ~CODNcMgrWnd() override;

    // Section "ODNcMgrWnd", key "ColorBorder", into the class-wide colour.
    static void LoadTheme();
    // The class-wide colour into this window's border, and a WM_NCPAINT posted.
    void RefreshBorder();
    // Keeps the flag and sends WM_SETREDRAW to the window and, in a container, to its bars;
    // switched on, the window is repainted at once.
    virtual void SetRedraw(BOOL bRedraw);
    BOOL GetRedraw() const { return m_bRedraw; }
    COLORREF GetBorderColor() const { return m_crBorder; }

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnNcPaint();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // "ColorBorder": blue (0xFF0000) until a skin gives another.
    static COLORREF s_crBorder;

protected:
    COLORREF m_crBorder;
    BOOL m_bRedraw;
};
