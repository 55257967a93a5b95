// A child window that hosts one scrollable control beside a horizontal and a vertical skinned
// scroll bar: it lays them out, paints the size box where the bars meet, passes the bars' scroll
// notifications, the wheel, commands and notifications on, and applies section "SBContainer".
// It does not own the hosted control.
#pragma once

#include "odctrl/ODNcMgrWnd.h"
#include "odctrl/ODScrollBarCtrl.h"

class CSBContainerWnd : public CODNcMgrWnd {
    DECLARE_DYNCREATE(CSBContainerWnd)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kHorzBarId = 0xEA00;
    static constexpr UINT kVertBarId = 0xEA01;

    CSBContainerWnd();
    ~CSBContainerWnd() override;
    static CSBContainerWnd* CreateObject() { return new CSBContainerWnd; }

    BOOL Create(const RECT* rect, CWnd* parent, UINT id, DWORD style);
    // 0 horizontal, 1 vertical, else null.
    virtual CODScrollBarCtrl* GetScrollBar(int which);
    virtual void DrawSizeBox(CDC* dc, RECT* rect);
    // which 0, 1 or 3 (both).
    void ShowBar(int which, BOOL show);
    void SetBarSizes(int vertWidth, int horzHeight);
    void SetArrowSizes(int horz, int vert);
    void SetMinSliderSizes(int horz, int vert);
    void SetCellSizes(int which, int a, int b, int c, int d);
    // The container takes the bitmap (which 3 gives both bars their own copy).
    void SetBarImage(int which, HBITMAP bitmap);
    void SetBarsRedraw(BOOL redraw);

    int GetBarPos(int bar);
    int SetBarPos(int bar, int pos, BOOL redraw);
    BOOL GetBarRange(int bar, int* min, int* max);
    BOOL SetBarInfo(int bar, const SCROLLINFO* si, BOOL redraw);
    BOOL GetBarInfo(int bar, SCROLLINFO* si, UINT mask);

    static void LoadTheme();
    void ApplyTheme();

    // The size box between the bars, or an empty rectangle when both are not shown.
    RECT SizeBoxRect();
    int GetVertBarWidth() const { return m_nVertWidth; }
    int GetHorzBarHeight() const { return m_nHorzHeight; }

    // The hosted control, set by its creator after creating it.
    CWnd* m_pChild;

    static int s_nScrollSize;
    static int s_nScrollImageId;
    static int s_nMinSliderSize;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnPaint();
    afx_msg BOOL OnMouseWheel(UINT keys, short delta, CPoint point);

protected:
    void PreSubclassWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL InitBars();
    // Places the bars that count and the hosted control in the client area.
    void Layout(bool horzShown, bool vertShown);

    CODScrollBarCtrl m_barHorz;
    CODScrollBarCtrl m_barVert;
    int m_nVertWidth;
    int m_nHorzHeight;
    int m_nHorzArrow;
    int m_nVertArrow;
    int m_anLastSize[2];
    BOOL m_bCreatedByCreate;
    BOOL m_bForwardingWheel;
};

// Whether the window's object is a CSBContainerWnd itself (a class derived from it does not count).
BOOL IsCSBContainerWnd(HWND hWnd);
BOOL IsCSBContainerWnd(const CWnd* wnd);
