// The library's static control: its text is moving text with links. Hovering a link changes the
// cursor and the tip; clicking it opens the link in the browser; the text may halt while the
// mouse is over it.
#pragma once

#include "host/user/controls.h"
#include "odctrl/ODFill.h"
#include "odctrl/ODImage.h"
#include "odctrl/ODTxtMov.h"

class CODStatic : public CStatic {
    DECLARE_DYNAMIC(CODStatic)
    DECLARE_MESSAGE_MAP()
public:
    struct ThemeValues {
        COLORREF crBorder;
        int nBorderWidth;
        COLORREF crBkStart, crBkEnd;
        int bStopOnFocus;
        int nBkMode;
        char szBkImg[128];
        int nNormalCursor, nFocusCursor;
    };
    static ThemeValues& Theme();
    // Section "ODStatic", after the moving text's colours.
    static void LoadTheme();

    CODStatic();
    ~CODStatic() override;

    // A static of the system class that notifies its clicks, with the text as moving text.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    // Takes over a dialog's static.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    void ApplyTheme();

    CODTxtMov& GetMovingText() { return m_text; }
    CODImage& GetPicture() { return m_img; }
    void SetTipMode(BOOL on) { m_bTipMode = on; }
    void SetDefaultTip(const CString& tip) { m_strDefaultTip = tip; }
    const CString& GetTip() const { return m_strTip; }
    void SetStopOnFocus(BOOL stop) { m_bStopOnFocus = stop; }
    // A focus cursor of the caller's, which the control then owns and destroys.
    void SetFocusCursor(HCURSOR cursor);
    void UpdateTip();

    // The three drawing steps: the text, the border, the background.
    virtual void DrawText(CDC* dc, const RECT* inner);
    virtual void DrawBorder(CDC* dc, const PAINTSTRUCT* ps);
    virtual void DrawBackground(CDC* dc, const RECT* inner);

protected:
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnClicked();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSetText(WPARAM, LPARAM text);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetUp();
    RECT InnerRect() const;

    RECT m_rcBorder;
    HCURSOR m_hFocusCursor;
    HCURSOR m_hNormalCursor;
    BOOL m_bStopOnFocus;
    BOOL m_bTipMode;
    CODTxtMov m_text;
    CODImage m_img;
    CString m_strDefaultTip;
    BOOL m_bMouseInside;
    BOOL m_bWasRunning;
    CString m_strTip;
    // Which of the cursors the control loaded or was given (a system cursor is never destroyed).
    BOOL m_bOwnFocusCursor;
    BOOL m_bOwnNormalCursor;
    BOOL m_bHaltedByMouse;
    int m_nBkMode;
    COLORREF m_crBorder;
    CODFill m_fill;
};
