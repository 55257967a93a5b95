// A self-drawn scroll bar: arrows, page areas and a thumb from cells of one skin picture or, without
// one, in the system's style with the library's colours; the system bar's scroll model; press and
// repeat, drag, hover, wheel and keys; notifications to the parent as WM_HSCROLL or WM_VSCROLL.
#pragma once

#include "host/user/afxwin.h"
#include "host/user/scrollbar.h"
#include "skin/Dib16.h"

// Parts: 0 first arrow, 1 second arrow, 2 page before the thumb, 3 page after it, 5 thumb, 6 size box
// beside a right-hand vertical bar, 7 beside a left-hand one, 8 the whole bar's background.
// State bits: 1 pressed, 2 hot, 4 disabled.
struct ScrollBarPart {
    CDC* dc;
    RECT rect;
    int part;
    int state;
};

// Hit codes; a vertical bar's arrows and page areas are 30 higher.
enum {
    ODSB_HIT_NONE = -1,
    ODSB_HIT_FIRST = 0,
    ODSB_HIT_SECOND = 1,
    ODSB_HIT_BEFORE = 2,
    ODSB_HIT_AFTER = 3,
    ODSB_HIT_THUMB = 10,
    ODSB_HIT_VERTICAL = 30
};

class CODScrollBarCtrl : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CODScrollBarCtrl();
    ~CODScrollBarCtrl() override;

    // Horizontal unless the style has SBS_VERT.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void ShowBar(int show);
    void Enable(BOOL enable);
    void SetChannelColor(COLORREF colour);
    void SetThumbColor(COLORREF colour);
    void SetHotColors(COLORREF thumbHot, BOOL hotTracking);
    void SetMinSliderSize(int length) { m_nMinSlider = length; }
    void SetArrowSize(int length) { m_nArrowSize = length; }
    int GetArrowSize() const { return m_nArrowSize; }
    // mode 0 the system thumb size, 1 a fixed length, 2 a percentage of the channel.
    void SetSliderSize(int mode, int value);
    // The picture is a copy; with own the bitmap is deleted afterwards.
    BOOL SetImage(BOOL own, HBITMAP bitmap);
    // a, b: a horizontal arrow cell's width and height; c, d: a vertical cell's width and arrow height.
    void SetCellSizes(int a, int b, int c, int d);
    void SetRedraw(BOOL redraw) { m_bRedraw = redraw; }

    BOOL SetScrollInfo(const SCROLLINFO* si, BOOL redraw);
    BOOL GetScrollInfo(SCROLLINFO* si, UINT mask);
    void SetRange(int min, int max, BOOL redraw);
    void SetPage(int page, BOOL redraw);
    int SetPos(int pos, BOOL redraw);
    int SetTrackPos(int pos, BOOL redraw);
    int GetPos() const;
    int GetTrackPos() const { return m_nTrackPos; }
    // max = page + highest position - 1.
    void GetRange(int* min, int* max) const;

    static void LoadTheme();
    void ApplyTheme();

    // Geometry in client coordinates.
    BOOL IsHorizontal() const { return m_nHorizontal == 1; }
    BOOL IsVisibleBar() const { return m_bVisible; }
    int SliderLength() const;
    RECT ArrowRect(int which) const;
    RECT ChannelRect() const;
    RECT ThumbRect(BOOL tracked) const;
    int HitTest(int x, int y) const;
    int GetSliderMode() const { return m_nSliderMode; }
    int GetSliderValue() const { return m_nSliderValue; }
    int GetHighestPos() const { return m_nHighest; }
    int GetPage() const { return m_nPage; }
    BOOL HasPicture() const { return m_img.m_pBits != nullptr; }
    // The source rectangle of a picture cell: orientation 0 horizontal, 1 vertical; band 0 normal,
    // 1 hot, 2 pressed; slot 0 first arrow, 1 second arrow, 2 page, 3 thumb start, 4 middle, 5 end.
    RECT GetCell(int orientation, int band, int slot) const { return m_aCells[orientation][band][slot]; }
    RECT GetSizeBoxCell(int which) const { return m_aSizeBox[which]; }

    virtual void DrawPart(ScrollBarPart* part);
    void DrawImagePart(ScrollBarPart* part);
    void Redraw(BOOL tracked);

    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseLeave();

    // "FixedSliderSize": -1 lets the thumb follow page and range.
    static int s_nFixedSliderSize;

protected:
    void PreSubclassWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ScrollStep();
    void TrackHover(BOOL inside, int x, int y);
    void Notify(int code, int pos);
    // The clamp's upper end: the highest position, or the minimum when it lies below.
    int Highest() const;
    void SetSliderForRange();
    int Along(int x, int y) const { return IsHorizontal() ? x : y; }
    int Length() const;
    bool CursorOver(int hit) const;
    HBITMAP PictureBitmap();

    BOOL m_bVisible;
    int m_nSliderMode;
    int m_nMinSlider;
    short m_nSliderValue;
    COLORREF m_crChannel;
    COLORREF m_crThumb;
    COLORREF m_crThumbHot;
    BOOL m_bHotTracking;
    BOOL m_bPagePressed;
    int m_nHorizontal;
    int m_nMin;
    int m_nHighest;
    int m_nPage;
    int m_nPos;
    int m_nTrackPos;
    BOOL m_abArrowPressed[2];
    BOOL m_bDragging;
    BOOL m_bTracking;
    BOOL m_bHoverRegistered;
    BOOL m_bCursorInside;
    int m_nPressedPart;
    int m_nDragOffset;
    int m_nFixedSlider;
    int m_nArrowSize;
    int m_nLastHover;
    BOOL m_bRedraw;
    CDib16 m_img;
    HBITMAP m_hPicture; // the picture as a bitmap for stretching, made on first use
    RECT m_aCells[2][3][6];
    RECT m_aSizeBox[2];
    int m_anCellSize[4];
    int m_anCellHalf[4];
};
