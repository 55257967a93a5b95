// The library's column header: paints every item itself from the "ODHeaderCtrl" skin, keeps a
// record per column with width limits and a tip, keeps divider drags within those limits, and
// shows its own feedback while a column is dragged: a floating picture of the column and a red
// marker where it would land.
#pragma once

#include "host/user/commctrl.h"

#include <vector>

class CDib16;
class CODFHDragWnd;
class CODFHDropWnd;

// Per column: flags, width limits (0 none; a maximum of 0 or below is none), a tip and two
// values the owner keeps here.
struct ColumnRecord {
    int nFlags = 0;
    int nMinWidth = 0;
    int nMaxWidth = 0;
    CString strTip;
    int nData1 = 0;
    int nData2 = 0;
};

class CODHeaderCtrl : public CHeaderCtrl {
    DECLARE_DYNCREATE(CODHeaderCtrl)
    DECLARE_MESSAGE_MAP()
public:
    // The column has a fixed width; it stays in the header when dragged out of it.
    static constexpr int COLUMN_FIXED = 0x4;
    static constexpr int COLUMN_KEEP = 0x10;
    static constexpr int NO_MAXIMUM = 0x4000;
    static constexpr UINT_PTR TOOL_ID = 0xFF37ED5D;

    CODHeaderCtrl();
    ~CODHeaderCtrl() override;

    static void LoadTheme();
    void ApplyTheme();

    BOOL GetColumnInfo(int item, ColumnRecord* out) const;
    // The record of an item, as the list sets its limits and tips.
    BOOL SetColumnInfo(int item, const ColumnRecord& record);
    void SetSortMark(int column, BOOL ascending);
    int GetSortMark(BOOL* ascending) const;
    int GetDropZone() const { return m_nDropZone; }
    void SetBkImage(BOOL bDelete, HBITMAP bitmap, int mode, BOOL repaint);
    void SetLeftShadow(BOOL bDelete, HBITMAP bitmap, BOOL repaint);
    void ShowSortArrows(BOOL show, BOOL repaint);
    int ShowDropMarker(BOOL byPoint, LPARAM value);

    virtual void DrawItemContent(
        CDC* dc, int left, int top, int right, int bottom, const HDITEM* item, BOOL sortColumn, BOOL ascending);
    void DrawBackground(CDC* dc, const RECT* rc);

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

    // Class-wide skin values.
    static COLORREF s_crText;
    static COLORREF s_crDividerLight;
    static COLORREF s_crDividerDark;
    static int s_nHeaderImageID;
    static int s_nLeftShadowImageID;

    COLORREF m_crBackground;
    COLORREF m_crText;
    LOGFONT m_lf {};

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSysColorChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInsertItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeleteItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetImageList(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetHotDivider(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLayout(WPARAM, LPARAM) { return Default(); }
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCancelMode();
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg void OnKillFocus(CWnd* wnd);

    void Paint(CDC* dc);
    // Ends a resize or a drag whichever way it ends: the cursor freed, the feedback windows gone
    // and the capture released.
    void EndTracking();
    BOOL OnToolTipText(NMHDR* nm, LRESULT* pResult);
    int ItemOrder(int item) const;
    BOOL IsOnDivider() const { return (m_hitInfo.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0; }

    int m_nMargin = 6;
    int m_cxImage = 0;
    int m_cyImage = 0;
    int m_cxSortArrow = 8;
    int m_cySortArrow = 8;
    int m_nDropZone = 0;
    int m_nHotItem = -1;
    int m_nHotOrder = -1;
    BOOL m_bHotResizable = FALSE;
    HDHITTESTINFO m_hitInfo {};
    HDITEM m_pressedItem {};
    char m_szPressedText[80] {};
    ColumnRecord m_pressedColumn;
    int m_nDropPos = -1;
    COLORREF m_crMarker = RGB(255, 0, 0);
    CODFHDropWnd* m_pDropWnd = nullptr;
    BOOL m_bButtonDown = FALSE;
    BOOL m_bDragging = FALSE;
    BOOL m_bResizing = FALSE;
    CODFHDragWnd* m_pDragWnd = nullptr;
    UINT m_nPressFlags = 0;
    CPoint m_ptPress;
    BOOL m_bSortAscending = TRUE;
    int m_nSortColumn = -1;
    std::vector<ColumnRecord> m_aColumns;
    COLORREF m_crArrowLight;
    COLORREF m_crArrowDark;
    COLORREF m_crDividerLight;
    COLORREF m_crDividerDark;
    CDib16* m_pBkImage = nullptr;
    int m_nBkDrawMode = 3;
    CDib16* m_pLeftShadow = nullptr;
    BOOL m_bShowSortArrows = TRUE;

    friend class CODFHDragWnd;
};

// The floating picture of a dragged column.
class CODFHDragWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CODFHDragWnd();
    virtual void DrawContent(CDC* dc);
    virtual BOOL Create(int left, int top, int right, int bottom, CODHeaderCtrl* header, int item, const HDITEM* hdi);

protected:
    void PostNcDestroy() override { delete this; }
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    CODHeaderCtrl* m_pHeader = nullptr;
    int m_nItem = -1;
    HDITEM m_item {};
    char m_szText[80] {};
};

// The red arrows above and below the place a dragged column would land.
class CODFHDropWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    explicit CODFHDropWnd(COLORREF colour);
    ~CODFHDropWnd() override;
    virtual BOOL Create(int height);
    void MoveTo(POINT pt);

protected:
    void PostNcDestroy() override { delete this; }
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    HBRUSH m_hBrush = nullptr;
    HRGN m_hRgn = nullptr;
    int m_nHeight = 0;
};
