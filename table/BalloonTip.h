// The speech bubble of the table: a borderless popup shaped as a rounded box with a triangular
// stem whose tip points at a target point. It shows one text, as one centred line or wrapped over
// several lines, semi-transparent, and hides itself after a delay. The frame owns four seat
// bubbles (chat lines) and the prompt bubble; the item service holds one too.
#pragma once

#include "host/base/cstring.h"
#include "host/gdi/region.h"
#include "host/user/afxwin.h"

#include <string>
#include <vector>

class CBalloonTip : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    enum { TIMER_AUTOHIDE = 1, TIMER_RETRY = 2 };
    static constexpr int kRetryMs = 50;

    CBalloonTip() = default;
    ~CBalloonTip() override;

    // A hidden popup owned by the frame, with its two fonts; FALSE when the window cannot be made.
    BOOL Create(CWnd* pOwner);
    // Anchor and target in the owner's client coordinates; the anchor corner says which corner
    // of the box lies on the anchor (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
    void ShowTip(LPCSTR pszText, int nAnchorX, int nAnchorY, int nTargetX, int nTargetY, int nAnchorCorner);
    void HideTip();
    // Takes effect at the next show; 0 or less keeps the tip until it is hidden.
    void SetAutoHideTime(int ms) { m_nAutoHideTime = ms; }
    void SetFrame(COLORREF crFrame, int nWidth);
    void SetStemSize(int nWidth, int nOffset);
    void SetMinSize(int cx, int cy);
    // FALSE (nothing changed) for a width of 0 or less or a height below -1; -1 leaves the
    // height of wrapped text unbounded.
    BOOL SetMaxSize(int cx, int cy);
    void SetAlpha(int nPercent);
    // 0 the small font, 1 the big one.
    void SelectFontSize(int nSize);
    void CopyFont(CFont* pFont);
    void SetCloseOnClick(BOOL bClose) { m_bCloseOnClick = bClose; }

    // The box's top-left corner for an anchor, a box size and an anchor corner.
    static POINT GetBoxOrigin(int nAnchorX, int nAnchorY, int cx, int cy, int nCorner);
    // Which of the twelve stem positions a target outside (or inside) the box gets: 0 to 2 the
    // top side left to right, 3 to 5 the left side, 6 to 8 the bottom side, 9 to 11 the right.
    static int GetStemPosition(const RECT& rcBox, int nTargetX, int nTargetY);
    struct StemGeometry {
        POINT ptWindow; // the window's top-left corner, owner coordinates
        RECT rcBox; // the box, window coordinates
        POINT aptStem[3]; // tip, then the two base points, window coordinates
    };
    static StemGeometry GetStemPoints(
        int nPosition, const RECT& rcBox, int nTargetX, int nTargetY, int nStemWidth, int nStemOffset);
    // The bytes of the next line when more than nPer bytes of p remain: nPer, or one less where a
    // two-byte character would straddle the limit; always at least one whole character.
    static int LineCut(LPCSTR p, int nLen, int nPer);

    // With the current font selected into pDC: the box size and the text rectangle of the text.
    void MeasureText(CDC* pDC);
    // The lines the text takes at the max width; *pnLongest is raised to the longest in bytes.
    int WrapText(LPCSTR pszText, int nLen, int* pnLongest, CDC* pDC) const;
    // The bytes a line keeps before " ..." is appended: 4 fewer, 5 where 4 would split a
    // two-byte character, never below 0.
    static int DotsCut(LPCSTR p, int nLen);
    struct TipLine {
        std::string strText;
        RECT rc;
    };
    // The wrapped text's lines in rc, nGap apart, each with the rectangle it is drawn into; the
    // last that fits ends in " ..." when text is left over.
    std::vector<TipLine> LayoutLines(CDC* pDC, const RECT& rc, int nGap) const;
    void DrawLines(CDC* pDC, const RECT& rc, int nGap);
    void BuildRegion();
    void Paint(CDC* pDC);
    void RetryShow();

    BOOL m_bCloseOnClick = TRUE;
    BOOL m_bVisible = FALSE;
    int m_nAlpha = 70;
    CFont m_fontCurrent;
    CFont m_fontSmall;
    CFont m_fontBig;
    int m_nAnchorCorner = 0;
    CRgn m_rgnBalloon;
    CRgn m_rgnShadow;
    CWnd* m_pOwner = nullptr;
    BOOL m_bSingleLine = TRUE;
    CString m_strText;
    int m_nAutoHideTime = 2000;
    int m_nFrameWidth = 1;
    COLORREF m_crFrame = 0x3C3C3C;
    COLORREF m_crText = 0x000000;
    COLORREF m_crFill = 0xDCDCDC;
    int m_nMaxWidth = 150, m_nMaxHeight = -1;
    int m_nMinWidth = 20, m_nMinHeight = 20;
    int m_nStemWidth = 0;
    int m_nStemOffset = 0;
    int m_nMarginX = 8, m_nMarginY = 8;
    int m_nCornerWidth = 12, m_nCornerHeight = 12;
    int m_nShadowOffsetY = 0, m_nShadowOffsetX = 0;
    int m_nShadowPercent = 25;
    int m_nLineGap = 2;
    int m_nBoxLeft = 0, m_nBoxTop = 0;
    int m_nAnchorX = 0, m_nAnchorY = 0;
    int m_nTargetX = 0, m_nTargetY = 0;
    int m_nWindowX = 0, m_nWindowY = 0;
    int m_nBoxWidth = 0, m_nBoxHeight = 0;
    RECT m_rcText {};

protected:
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);

private:
    void OnButtonUp(UINT nMessage, UINT nFlags, CPoint point);
};

// Makes the window layered again with percent opacity through "User32.DLL"'s
// SetLayeredWindowAttributes; FALSE (the window stays opaque) when the library or the function
// is missing.
BOOL SetLayeredAlpha(HWND hWnd, int nPercent);
