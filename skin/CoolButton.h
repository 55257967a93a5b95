// The button of the skinned dialogs: it subclasses a push button of a dialog template and takes
// its strip from the skin INI, four cells (normal, hover, pressed, disabled) or, with the comma
// form of the skin value, five, whose fifth cell gives the window's shape and the drawing mask.
#pragma once

#include "host/user/button.h"
#include "skin/ZKBitmap.h"

// What the cool buttons play their hover and click sounds through: the application's platform
// sound player, installed at start-up. Without one the buttons stay silent.
typedef void (*PFN_BUTTONSOUND)(UINT id);
void SetButtonSoundPlayer(PFN_BUTTONSOUND pfn);

class CCoolButton : public CButton {
    DECLARE_DYNAMIC(CCoolButton)
    DECLARE_MESSAGE_MAP()
public:
    CCoolButton();
    ~CCoolButton() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // TRUE when a strip was loaded; a strip that cannot be loaded leaves the button zero-sized.
    BOOL AttachSkin(CWnd* parent, int id, LPCSTR section, LPCSTR key, int hoverSound, int clickSound, BOOL subclass);
    // The picture file the skin gives a button of that key in that dialog section, and whether it
    // is the five-cell form.
    static CString SkinPicture(LPCSTR section, LPCSTR key, BOOL* pb5Cells);
    BOOL IsMouseOver();
    BOOL IsLButtonDown();
    void UpdateState();

    int m_nID;
    CZKBitmap m_bmp;
    CZKBitmap m_bmpAlt;
    BOOL m_bUseAlt;
    int m_nState;
    int m_nHoverSound;
    int m_nClickSound;
    BOOL m_bTransparent;
    COLORREF m_crKey;
    BOOL m_b5Cells;
    int m_nBlink;

protected:
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

private:
    // Draws the strip's cell over rc of the DC, as the state drawing does.
    void DrawCell(HDC hdc, const RECT& rc, int cell);
    void PlayButtonSound(int id);
};
