// The library's scrollable window: a logical document size with page and line steps, scroll bars
// shown as the client area requires (the window's own, or a scroll-bar container's when that is
// its parent), scrolling by bar code, amount and wheel, and painting through a double buffer into
// OnDraw in document coordinates.
#pragma once

#include "host/user/scrollbar.h"
#include "odctrl/ODNcMgrWnd.h"

class CODScrollBarCtrl;
class CODScrollCtrl;

// The middle-button anchor the control may hold: it draws its icon in an ellipse and ends itself
// from its timer once its stop flag is set. The control only ever destroys one it holds.
class CODAnchorWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT_PTR kTimerId = 0xE000;
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);

    CODScrollCtrl* m_pOwner = nullptr;
    HICON m_hIcon = nullptr;
    HCURSOR m_hCursor = nullptr;
    BOOL m_bStop = FALSE;

protected:
    CODAnchorWnd() = default;
    void PostNcDestroy() override;
};

class CODScrollCtrl : public CODNcMgrWnd {
    DECLARE_DYNAMIC(CODScrollCtrl)
    DECLARE_MESSAGE_MAP()
public:
    // The mapping mode of SetScaleToFitSize.
    static constexpr int kScaleToFit = -1;

    CODScrollCtrl();
    ~CODScrollCtrl() override;

    void RegisterClass();
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    afx_msg int OnCreate(LPCREATESTRUCT cs);

    // Logical units; a page of 0 is a tenth of the total, a line of 0 a tenth of the page.
    void SetScrollSizes(int mapMode, SIZE total, SIZE page = SIZE { 0, 0 }, SIZE line = SIZE { 0, 0 });
    void SetScaleToFitSize(SIZE total);
    SIZE GetTotalSize() const { return m_totalLog; }
    POINT GetScrollPosition();
    void ScrollToDevicePosition(POINT pt);
    void UpdateBars();
    int GetMapMode() const { return m_nMapMode; }
    SIZE GetDeviceTotal() const { return m_totalDev; }
    SIZE GetDevicePage() const { return m_pageDev; }
    SIZE GetDeviceLine() const { return m_lineDev; }

    // Routed to the parent container's bars when the parent is one, else to the window's own.
    int GetScrollPos(int bar);
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* min, int* max);
    BOOL GetScrollInfo(int bar, SCROLLINFO* si, UINT mask = SIF_ALL);
    BOOL SetScrollInfo(int bar, SCROLLINFO* si, BOOL redraw = TRUE);
    void ShowScrollBar(int bar, BOOL show = TRUE);
    int GetScrollLimit(int bar);
    int GetBarSize(int bar);
    void GetScrollBarSizes(SIZE* sizeSb);
    BOOL GetTrueClientSize(SIZE* size, SIZE* sizeSb);
    void GetScrollBarState(SIZE sizeClient, SIZE* needSb, SIZE* range, POINT* move, BOOL insideClient);
    void CheckScrollBars(BOOL* hasHorz, BOOL* hasVert);
    BOOL DoMouseWheel(UINT flags, short delta, CPoint point);
    void CalcWindowRect(RECT* rect, UINT adjustType);

    void SetRedraw(BOOL bRedraw) override;
    virtual CODScrollBarCtrl* GetScrollBar(int bar);
    virtual void OnDraw(CDC* dc);
    virtual const char* GetClassTag() const { return "ODScrollCtrl"; }
    virtual void CalcLineSize(SIZE* line, int pageCx, int pageCy, BOOL horz, BOOL vert);
    virtual BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll);
    virtual BOOL OnScrollBy(SIZE scroll, BOOL doScroll);

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg LRESULT OnMButtonDown(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();

    // Lines per wheel notch: the system's setting, asked once per process (3 until then).
    static UINT GetWheelScrollLines();
    static void SetWheelScrollLinesForTest(UINT lines);

    CODAnchorWnd* m_pAnchorWnd;

protected:
    void DropAnchor();

    int m_nMapMode;
    SIZE m_totalLog;
    SIZE m_totalDev;
    SIZE m_pageDev;
    SIZE m_lineDev;
    int m_bInsideUpdate;
};
