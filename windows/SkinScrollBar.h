// The small self-drawn scroll bar of the game windows that list more rows than they show: two
// arrows, a track and a thumb drawn from the theme picture "Scrollbar.bmp". It knows nothing of
// rows: the owner gives it a visible and a total count and is told the new first visible row by
// a posted WM_SKINSCROLL_POS.
#pragma once

#include "host/user/afxwin.h"

// Posted to the owner: wParam the new position, lParam 0.
#define WM_SKINSCROLL_POS (WM_USER + 102)

class CSkinScrollBar : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // The parts under a point, along the bar.
    enum Part { PART_NONE, PART_ARROW1, PART_PAGE1, PART_THUMB, PART_PAGE2, PART_ARROW2 };
    enum { TIMER_REPEAT = 1 };
    static constexpr UINT kRepeatMs = 250;
    static constexpr int kPageRows = 3;
    static constexpr int kMinThumb = 2;

    explicit CSkinScrollBar(BOOL bVertical = TRUE);
    ~CSkinScrollBar() override;

    // A visible child of the owner in the rectangle (owner client coordinates) with its back
    // buffer drawn; FALSE without an owner or when the window or its buffer cannot be made.
    BOOL Create(CWnd* pOwner, const RECT& rc, UINT nID);
    // Ignored unless both are above 0; the position goes back to 0.
    void SetCounts(int nVisible, int nTotal);
    // Clamped to 0 ... total - visible; posts nothing. With redraw: the window's redraw result.
    BOOL SetPos(int nPos, BOOL bRedraw);
    // Moves by a delta within nonzero bounds and posts the position to the owner (a delta of 0
    // posts nothing); a negative low bound, or one above a nonzero high bound, changes nothing.
    void ScrollBy(int nDelta, BOOL bRedraw, int nLow, int nHigh);
    int GetPos() const { return m_nPos; }

    // The arrows and the thumb's size from the client rectangle and the counts.
    void RecalcLayout();
    void UpdateThumbPos();
    // A part's rectangle in client coordinates (empty for PART_NONE).
    RECT GetPartRect(int nPart) const;
    // The first of the given parts (a bit per part) whose rectangle holds the point, else 0.
    int HitTest(POINT pt, unsigned nParts) const;
    // The back buffer drawn from the skin picture.
    void Render();

    CWnd* m_pOwner = nullptr;
    BOOL m_bVertical;
    int m_nPressed = PART_NONE;
    int m_nVisible = 0;
    int m_nTotal = 0;
    RECT m_rcArrow1 {};
    RECT m_rcArrow2 {};
    int m_nThumbWidth = 0, m_nThumbHeight = 0;
    int m_nThumbOffset = 0;
    int m_nPos = 0;
    int m_nGrabOffset = 0;
    BOOL m_bTracking = FALSE;
    BOOL m_bRepeating = FALSE;
    int m_nHot = PART_NONE;
    HDC m_hdcSkin = nullptr;
    HDC m_hdcBack = nullptr;
    HBITMAP m_hbmBack = nullptr;
    HGDIOBJ m_hbmOld = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnMouseLeave();

private:
    // The bar's length and thickness, the first arrow's end and the second arrow's start.
    int Length() const;
    int Thickness() const;
    int Arrow1End() const;
    int Arrow2Start() const;
    int MaxPos() const { return m_nTotal > m_nVisible ? m_nTotal - m_nVisible : 0; }
    int ThumbLength() const { return m_bVertical ? m_nThumbHeight : m_nThumbWidth; }
    // Along the bar: y for a vertical bar, x for a horizontal one.
    int Along(POINT pt) const { return m_bVertical ? pt.y : pt.x; }
    // The arrow held can move no further.
    BOOL AtEnd() const;
    void Repaint();
    void Notify(int nPos);
    // One cell of the skin picture (column, row) drawn in part at dst.
    void Cell(int nColumn, int nRow, int xSrc, int ySrc, int x, int y, int cx, int cy);
};
