// The library's self-drawn button: a push button, check box or radio button whose face comes from
// the "ODButton" pictures and colours, with a flat look that shows a raised edge under the mouse
// and a sunken one while pressed, an optional see-through background, and a window that can take
// its picture's size and shape. Any "Button" window becomes one when the class library attaches
// it; it then stays an owner-drawn button of that class.
#pragma once

#include "host/user/button.h"
#include "odctrl/ODMemDC.h"

// One picture slot: the picture, the size recorded when one was last loaded, and the colour that
// is not drawn (-1 draws every pixel).
struct ButtonPicture {
    CDib16* m_pDib;
    int m_cx;
    int m_cy;
    COLORREF m_crTransparent;
};

// Colour indexes of the button.
enum ODButtonColor {
    ODBTN_BK_IN = 0,
    ODBTN_FG_IN,
    ODBTN_BK_OUT,
    ODBTN_FG_OUT,
    ODBTN_BK_FOCUS,
    ODBTN_FG_FOCUS,
    ODBTN_SOLID_BORDER,
    ODBTN_3D_TOPLEFT,
    ODBTN_3D_BOTTOMRIGHT,
    ODBTN_CHECK_FG_IN,
    ODBTN_CHECK_FG_OUT,
    ODBTN_CHECK_FG_FOCUS,
    ODBTN_RADIO_FG_IN,
    ODBTN_RADIO_FG_OUT,
    ODBTN_RADIO_FG_FOCUS,
    ODBTN_COLOR_COUNT
};

// The out value of SetBitmaps that asks for a darkened copy of the in picture.
#define ODBTN_DARKEN_IN reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(-2))

// A new bitmap of that size: the transparent colour's pixels as they are, every other pixel's red,
// green and blue multiplied by 1 - factor (a factor outside 0 < factor <= 1 changes nothing).
// Null when the bitmap cannot be read.
HBITMAP DarkenBitmap(HBITMAP bitmap, int width, int height, COLORREF transparent, double factor = 0.25);

// Where the picture goes in the item rectangle for the alignment (0 left of the text, 1 above it,
// 2 right of it, 3 at the top-left), and how the text area gives way to it.
RECT ButtonPictureRect(int align, BOOL hasText, const RECT& item, RECT* textArea, POINT imageOrg, int cx, int cy);

class CODButton : public CButton {
    DECLARE_DYNAMIC(CODButton)
    DECLARE_MESSAGE_MAP()
public:
    CODButton();
    ~CODButton() override;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void SetDrawTransparent(BOOL repaint);
    virtual void DrawBackground(CDC* dc, RECT* rect);
    virtual void DrawBorder(CDC* dc, RECT* rect);
    virtual void DrawPicture(CDC* dc, BOOL hasText, const RECT* item, RECT* textArea, BOOL pressed, BOOL disabled);
    virtual void DrawButtonText(
        CDC* dc, const char* text, const RECT* item, RECT* textArea, BOOL pressed, BOOL disabled);

    // 0, or 1 (both slots left empty) when a picture's size cannot be read; ODBTN_DARKEN_IN (or
    // the value -3) as out makes the out picture a darkened copy of the in picture.
    DWORD SetBitmaps(BOOL deleteAfter, HBITMAP in, COLORREF inTransparent, HBITMAP out, COLORREF outTransparent);
    // 4 for an alignment above 3.
    DWORD SetAlign(BYTE align, BOOL repaint);
    // Style 0 shifts a pressed face by (1, 1), style 1 by (0, 2); 6 for another style.
    DWORD SetPressedStyle(BYTE style, BOOL repaint);
    DWORD SetPressedOffset(int x, int y);
    DWORD SetImageOrg(int x, int y);
    DWORD SetTextOffset(int x, int y);
    // The previous flag.
    BOOL SetCenterText(BOOL center, BOOL repaint);
    DWORD SetDrawBorder(BOOL draw, BOOL repaint);
    // 3 for an index above 14.
    DWORD SetColor(BYTE index, COLORREF colour, BOOL repaint);
    DWORD SetDefaultColors(BOOL repaint, BOOL setFlag);
    // A check box keeps 0 or 1, a radio button the value given, a push button nothing.
    DWORD SetCheck(int check, BOOL repaint);
    int GetCheck() const { return m_nCheck; }
    DWORD SizeToContent(BOOL irregular);
    void ApplyThemeImages();

    static void LoadTheme();

    BOOL IsCheckBox() const { return m_bCheckBox; }
    BOOL IsRadio() const { return m_bRadio; }
    BOOL IsDefault() const { return m_bDefault; }
    BOOL IsMouseOver() const { return m_bMouseOver; }
    COLORREF GetColor(int index) const { return index >= 0 && index < ODBTN_COLOR_COUNT ? m_crColors[index] : 0; }
    const ButtonPicture& GetPicture(int slot) const { return m_pictures[slot ? 1 : 0]; }
    const LOGFONT& GetLogFont() const { return m_logFont; }

    // The class-wide skin values.
    static COLORREF s_crColors[ODBTN_COLOR_COUNT];
    static int s_nImageChecked;
    static int s_nImageUnchecked;
    static COLORREF s_crTransChecked;
    static COLORREF s_crTransUnchecked;
    static COLORREF s_crTransRadioed;
    static COLORREF s_crTransUnradioed;
    static COLORREF s_crTransOut;
    static COLORREF s_crTransIn;
    static int s_nImageRadioed;
    static int s_nImageUnradioed;
    static int s_nImageOut;
    static int s_nImageIn;
    static int s_nSizeToContent;
    static int s_nMakeIrregular;

protected:
    void PreSubclassWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* newFocus);
    afx_msg void OnCancelMode();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnEnable(BOOL enable);
    afx_msg UINT OnGetDlgCode();
    afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCheckMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCheckMessage(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg LRESULT OnSysColorChange(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnClicked();
    afx_msg int OnCreate(LPCREATESTRUCT cs);

    void CancelHover();
    void Repaint();
    // The kind settings and pictures the theme gives this kind of button.
    void ApplyKindImages();
    void EmptyPictures();
    BOOL HasPicture(int slot) const;
    // Loads one slot; FALSE when the bitmap's size cannot be read.
    BOOL LoadPicture(int slot, HBITMAP bitmap, COLORREF transparent);
    void DrawParentBackground(CDC* dc, const RECT& rect);

    BOOL m_bMouseOver;
    BOOL m_bTransparent;
    BOOL m_bPressed;
    BOOL m_bFocused;
    BOOL m_bDisabled;
    BOOL m_bDefault;
    BOOL m_bCheckBox;
    BOOL m_bRadio;
    BYTE m_nAlign;
    BOOL m_bDrawBorder;
    COLORREF m_crColors[ODBTN_COLOR_COUNT];
    BOOL m_bColorSet[ODBTN_COLOR_COUNT];
    LOGFONT m_logFont;
    POINT m_ptImageOrg;
    POINT m_ptPressedOffset;
    POINT m_ptTextOffset;
    BOOL m_bThemeImages;
    BOOL m_bCenterText;
    CODDibSnapshot* m_pBkSnapshot;
    int m_nCheck;
    ButtonPicture m_pictures[2];
};
