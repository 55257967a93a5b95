// What the three item windows share: a small shaped popup owned by the table window, placed at
// its theme rectangle, composed into a back buffer of that size from its background picture
// with numbers in the item font, painted in one piece around its visible buttons, and dragged by
// any point.
#pragma once

#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/user/afxwin.h"
#include "skin/SkinButton.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

class CItem;
class CMainFrame;

class CItemWnd : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum { TIMER_SECOND = 1 };
    static constexpr UINT kSecondMs = 1000;
    static constexpr UINT kFontFace = 13232;
    static constexpr COLORREF kNumberColour = RGB(79, 182, 79);

    // The window's name, its layout section and its background picture.
    CItemWnd(CMainFrame* pFrame, LPCSTR pszName, LPCSTR pszSection, LPCSTR pszPicture);
    ~CItemWnd() override;

    // The hidden popup owned by the frame; FALSE when it cannot be made.
    BOOL Create();
    // The window composed again and repainted.
    void Redraw();
    // Moved to its theme rectangle.
    void MoveToLayout();

    CMainFrame* m_pFrame;
    CBackBuffer m_back;

protected:
    // The window's own composition over its background, the item font selected.
    virtual void Compose(HDC hdc) = 0;

    // Region and back buffer; the class's own name in the log when the window cannot be made.
    int CreateBase(LPCREATESTRUCT lpcs, LPCSTR pszClass);
    // An owner-drawn visible button at the left-top corner of its theme rectangle, skinned; the
    // paint leaves it out.
    BOOL MakeButton(CSkinButton& button, UINT nId, LPCSTR pszRectKey, LPCSTR pszPicture);
    void SkinButton(CSkinButton& button, LPCSTR pszRectKey, LPCSTR pszPicture);
    static void DrawNumber(HDC hdc, int nValue, COLORREF crColour, POINT pt);
    RECT LayoutRect(LPCSTR pszKey) const;
    // The frame's item service, null without a frame or with another service.
    CItem* ItemService() const;
    POINT LayoutPoint(LPCSTR pszKey) const;

    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg LRESULT OnNcHitTest(CPoint point);

private:
    LPCSTR m_pszName;
    LPCSTR m_pszSection;
    LPCSTR m_pszPicture;
    CFont m_font;
    CSkinButton* m_apButtons[2] = {};
};
