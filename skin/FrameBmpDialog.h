// A dialog whose non-client frame is drawn from ten bitmaps of the resource library (eight frame
// pieces, the client background and a close-button strip), shaped by the key-colour pixels of
// its corner pictures, with a caption that drags it and a close button that cancels it.
#pragma once

#include "host/user/dialog.h"

#define IDB_FRAME_TOPLEFT 29664
#define IDB_FRAME_TOP 29665
#define IDB_FRAME_TOPRIGHT 29666
#define IDB_FRAME_LEFT 29667
#define IDB_FRAME_RIGHT 29668
#define IDB_FRAME_BOTTOMLEFT 29669
#define IDB_FRAME_BOTTOM 29670
#define IDB_FRAME_BOTTOMRIGHT 29671
#define IDB_FRAME_BACKGROUND 29672
#define IDB_FRAME_CLOSE 29673

// The zones of the frame for a window of W x H at (0, 0), from the pieces' sizes.
struct FrameZones {
    RECT rcClient; // inside the four frame pieces
    RECT rcClose; // where the close button's cell is drawn
    RECT rcCaption;
};

class CFrameBmpDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CFrameBmpDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CFrameBmpDialog() override;

    HBITMAP m_hbmTopLeft, m_hbmTop, m_hbmTopRight, m_hbmLeft, m_hbmRight, m_hbmBottomLeft, m_hbmBottom,
        m_hbmBottomRight;
    HBITMAP m_hbmBackground;
    HBITMAP m_hbmClose;
    SIZE m_sizeBackground, m_sizeLeft, m_sizeRight, m_sizeBottom, m_sizeBottomLeft, m_sizeBottomRight, m_sizeTopLeft,
        m_sizeTop, m_sizeTopRight, m_sizeClose;
    int m_bCloseHover;
    int m_bClosePressed;
    int m_bDrawText;
    CFont* m_pTitleFont;
    COLORREF m_crTitle;

    BOOL OnInitDialog() override;
    // Draws the whole non-client frame.
    virtual void DrawFrame();

    // Loads 29664 to 29673 from the resource module; FALSE at the first that fails.
    BOOL LoadFrameBitmaps();
    void FreeFrameBitmaps();
    // Shapes the window by its corner pictures; nothing without the window or a corner.
    void ApplyRegion();
    // The smallest window the frame fits: left plus right width and top plus bottom height, plus one.
    SIZE GetMinFrameSize() const;
    FrameZones GetZones(int W, int H) const;

protected:
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonUp(UINT nHitTest, CPoint point);
    afx_msg void OnNcRButtonUp(UINT nHitTest, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
};
