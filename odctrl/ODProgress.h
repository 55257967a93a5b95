// The library's progress bar: a range, a position and a step, drawn as a gradient, pictures or
// blocks over a background, with a wrapping mode in which a block of the bar travels along it and
// starts again from the lower end.
#pragma once

#include "host/user/afxwin.h"
#include "odctrl/ODFill.h"
#include "odctrl/ODImage.h"

class CODProgress : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Style bits: the wrapping mode, the bit toggled at each wrap, and a bar that grows upwards.
    static constexpr DWORD kWrap = 0x8000;
    static constexpr DWORD kWrapped = 0x4000;
    static constexpr DWORD kVertical = 0x0004;

    enum { kBkImg, kVertBkImg, kBarImg, kVertBarImg, kGrowImg, kVertGrowImg, kImages };
    struct ThemeValues {
        COLORREF crBkgnd, crText, crTextOnBar, crBarStart, crBarEnd;
        int nBkMode, nPrgMode;
        COLORREF crBorder;
        int nBorderWidth;
        char szImg[kImages][128];
    };
    static ThemeValues& Theme();
    // Section "ODProgress", with the block keys first.
    static void LoadTheme();

    CODProgress();
    ~CODProgress() override;

    // A child window of the class "ODProgress".
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void ApplyTheme();
    void SetStyle(DWORD remove, DWORD add);
    DWORD GetStyleBits() const { return m_dwStyle; }
    void SetRange(int lower, int upper);
    void GetRange(int* lower, int* upper) const;
    int GetPos() const { return m_nPos; }
    int SetPos(int pos);
    int OffsetPos(int delta);
    int SetStep(int step);
    int GetStep() const { return m_nStep; }
    int StepIt() { return OffsetPos(m_nStep); }
    BOOL MovePos(int pos, BOOL force);
    BOOL WrapPos(int value, BOOL relative);
    void SetBlockLength(int length) { m_nBlockLength = length; }
    int GetBlockStart() const { return m_nBlockStart; }
    int GetBlockLength() const { return m_nBlockLength; }
    // The inner rectangle's part the bar covers, for drawing and tests.
    RECT BarRect(const RECT& inner) const;

    // The position changed to pos; nothing here.
    virtual void OnPosChanged(int pos);
    // Whether a move from old to pos may happen when not forced; TRUE here.
    virtual BOOL CanMove(int oldPos, int pos);
    virtual void DrawBar(CDC* dc, const RECT* inner);
    virtual void DrawFrame(CDC* dc, const PAINTSTRUCT* ps);
    virtual void DrawBackground(CDC* dc, const RECT* inner);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    RECT InnerRect() const;
    void DrawBlocks(CDC* dc, const RECT& inner, const RECT& bar);

    RECT m_rcBorder;
    DWORD m_dwStyle;
    CRgn m_rgnClip;
    int m_nPos;
    int m_nLower;
    int m_nUpper;
    int m_nStep;
    int m_nBlockStart;
    int m_nBlockLength;
    // Stepped by timers 1, 3, 4 and 5: background, bar, growing edge and block pictures.
    CODImage m_img[4];
    BOOL m_bMouseInside;
    int m_nBkMode;
    int m_nPrgMode;
    COLORREF m_crBkgnd, m_crText, m_crTextOnBar, m_crBorder;
    CODFill m_fillBar;
};
