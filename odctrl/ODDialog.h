// The library's skinned dialog: a CDialog that draws its own frame (an eight-picture skin frame) and
// caption (a title bar of a gradient or three pictures, a system-menu picture, minimise,
// maximise or restore and close buttons with hover and pressed looks, and the title as moving
// text), paints its client area with a gradient or a picture, and cuts its window region from
// the pictures' key colour.
#pragma once

#include "host/user/dialog.h"
#include "odctrl/ODFill.h"
#include "odctrl/ODImage.h"
#include "odctrl/ODSkinFrame.h"
#include "odctrl/ODTxtMov.h"

class CODTitleBar {
public:
    // Places: system menu, minimise, maximise, close, text. A place's x is a gap; its y is 0xFFFF
    // for centred, negative for above the band's bottom, else below the band's top.
    enum { kPosSysMenu, kPosMin, kPosMax, kPosClose, kPosText, kPositions };
    // Buttons, as SetButtonState numbers them.
    enum { kClose, kMax, kMin, kButtons };
    // Pictures.
    enum { kStart, kCenter, kEnd, kSysMenu, kMinBtn, kMaxBtn, kCloseBtn, kZoomBtn, kPictures };
    // Hit codes.
    enum { kHitNone = -1, kHitSysMenu = 0, kHitClose = 1, kHitMax = 2, kHitMin = 3 };
    static constexpr int kCentred = 0xFFFF;

    // The title keys of a section, class-wide.
    struct ThemeValues {
        COLORREF crText, crStart, crEnd;
        int nBkMode, nAlign;
        char szMove[128];
        char szImg[kPictures][128];
        POINT pt[kPositions];
    };
    static ThemeValues& Theme();
    static void LoadTheme(const char* section);

    CODTitleBar();
    virtual ~CODTitleBar();

    // Copies the class-wide values and loads the pictures.
    void ApplyTheme();
    int SetButtonState(int button, int state);
    int GetButtonState(int button) const;
    void SetMaximized(BOOL maximized) { m_bMaximized = maximized; }
    void SetMinimized(BOOL minimized) { m_bMinimized = minimized; }
    void SetActive(BOOL active) { m_bActive = active; }
    void SetStyle(DWORD style) { m_dwStyle = style; }
    void Draw(CDC* dc, const RECT* band);
    int HitTest(const RECT* band, const POINT* point);
    // The key-coloured parts of the background pictures in the band, or null.
    HRGN MakeRegion(const RECT* band);
    // Where the parts lie in the band: empty rectangles for parts not drawn.
    struct Layout {
        RECT rcSysMenu, rcClose, rcMax, rcMin, rcText;
    };
    Layout GetLayout(const RECT& band);
    // The picture a button shows now (the zoom picture for a zoomed maximise or an iconic minimise).
    CODImage& ButtonPicture(int button);
    // The tallest part of the caption, for the dialog's title height.
    int TallestPicture() const;

    POINT m_pt[kPositions];
    int m_nBkMode;
    DWORD m_dwStyle;
    int m_anState[kButtons];
    BOOL m_bActive;
    BOOL m_bMaximized;
    BOOL m_bMinimized;
    CODFill m_fill;
    CODImage m_img[kPictures];
    CODTxtMov m_text;

private:
    int PlaceY(const RECT& band, int y, int height) const;
    // The drawing state of a button's picture.
    int ButtonDrawState(int button) const;
};

class CODDialog : public CDialog {
    DECLARE_DYNAMIC(CODDialog)
    DECLARE_MESSAGE_MAP()
public:
    enum { kFramePictures = 8 };
    struct ThemeValues {
        char szClientImg[128];
        COLORREF crBorder, crClientStart, crClientEnd;
        int nClientBkMode;
        char szEdge[kFramePictures][128]; // left, right, top, bottom, then the four corners
        char szBorder[kFramePictures][128];
    };
    static ThemeValues& Theme();
    static void LoadTheme();

    CODDialog();
    explicit CODDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CODDialog() override;

    // Takes the skin values in force: pictures, colours, the title's look and the frame's widths.
    virtual void ApplyTheme();
    // The dialog's own drawing after the client background; nothing here.
    virtual void DrawClient(CDC* dc);
    // Border widths and title height from the pictures held now.
    void RecalcLayout();
    BOOL HasCaption() const;
    int GetTitleHeight() const { return m_nTitleHeight; }
    CODTitleBar& GetTitleBar() { return m_title; }
    CODSkinFrame& GetFrame() { return m_frame; }
    SIZE GetStandardClientSize() const { return SIZE { m_nStdClientWidth, m_nStdClientHeight }; }

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    afx_msg void OnPaint();
    afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    afx_msg void OnNcPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint point);
    afx_msg void OnNcMouseMove(UINT hit, CPoint point);
    afx_msg void OnNcLButtonUp(UINT hit, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg BOOL OnNcActivate(BOOL active);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM, LPARAM text);

    // The point relative to the window's top-left corner, and the caption band.
    POINT WindowPoint(CPoint screen) const;
    RECT CaptionBand() const;
    // The title bar's hit code at a screen point.
    int CaptionHit(CPoint screen);
    void RepaintTitle();
    // Every button back to normal; TRUE when one changed.
    BOOL ResetButtons();
    void StartAnimations();
    void UpdateRegion();

    CODSkinFrame m_frame;
    CODTitleBar m_title;
    int m_nClientBkMode;
    CODImage m_imgClient;
    CODFill m_fillClient;
    int m_nTitleHeight;
    DWORD m_dwStyle;
    int m_nStdClientWidth;
    int m_nStdClientHeight;
};
