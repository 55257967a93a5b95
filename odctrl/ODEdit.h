// The library's single-line edit: its own text in code page 936 (a byte with the high bit set
// starts a two-byte character), caret, selection, scrolling, keys, mouse, clipboard and context
// menu, drawn over a solid colour, a skin picture or the parent's own pixels, inside a skin frame.
#pragma once

#include "host/user/afxwin.h"
#include "host/user/controls.h"
#include "odctrl/ODImage.h"
#include "odctrl/ODMemDC.h"
#include "odctrl/ODMenu.h"
#include "odctrl/ODSkinFrame.h"

// The commands of the context menu.
#define ID_ODEDIT_CUT 9001
#define ID_ODEDIT_COPY 9002
#define ID_ODEDIT_PASTE 9003
#define ID_ODEDIT_CLEAR 9004
#define ID_ODEDIT_SELALL 9005

class CODEdit : public CWnd, public CODSkinFrame {
    DECLARE_DYNAMIC(CODEdit)
    DECLARE_MESSAGE_MAP()
public:
    // The skin values of section "ODEdit", shared by every edit.
    struct ThemeValues {
        COLORREF crDisableText, crText, crDisableBkgnd, crBkgnd, crSelText, crSelBkgnd, crCaret, crBorder;
        int nCaretWidth, nBorderWidth, bUsePwdImg, nBkMode;
        char szPwdChar[2];
        char szBkImg[128];
        char szPwdImg[128];
        char szMenuText[5][128]; // cut, copy, paste, delete, select all
    };
    // The values in force; the first use takes the start-up values (system colours and texts).
    static ThemeValues& Theme();
    static void LoadTheme();

    CODEdit();
    ~CODEdit() override;

    virtual BOOL ReplaceDlgItem(DWORD style, UINT id, CWnd* parent);
    virtual BOOL ReplaceDlgItem(HWND item);
    // Posts EN_CHANGE to the parent.
    virtual void NotifyChange();
    virtual void ApplyTheme();
    virtual void DrawContent(CDC* dc, const RECT* area);
    virtual void DrawFrame(CDC* dc, const RECT* client);
    virtual void DrawBackground(CDC* dc, const RECT* area);
    virtual void DrawPasswordImages(CDC* dc, const RECT* area);
    virtual void DrawEditText(CDC* dc, const RECT* area);

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
        UINT nID, void* pContext = nullptr) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The whole text, without notifying; CR and LF at both ends are dropped.
    void SetText(const char* text);
    void SetFont(const LOGFONT* font, BOOL redraw);
    void InheritDialogFont();
    void SelectAll();
    void Cut();
    void Copy();
    void Paste();
    // The Clear command: the selection deleted unless read-only, with a notification.
    void Clear();
    int GetSelText(CString& out) const;
    // The byte index under x, which is measured from the text area's left edge.
    int CharFromPos(int x);
    int GetCaretX(CDC* dc, const CString& text);
    void ScrollToCaretRight();
    void ScrollToCaretLeft();
    void CopyToClipboard(const CString& text);
    void GetClipboardText(CString& out);
    // Walking from the start: TRUE when index is the second byte of a two-byte character.
    static BOOL IsTrailByte(const char* text, int index);

    const CString& GetText() const { return m_strText; }
    int GetCaret() const { return m_nCaret; }
    int GetSelStart() const { return m_nSelStart; }
    int GetSelAnchor() const { return m_nSelAnchor; }
    int GetSelLength() const { return m_nSelLen; }
    int GetScroll() const { return m_nScroll; }
    int GetTextLeft() const { return m_nTextLeft; }
    BOOL IsCaretOn() const { return m_bCaretOn; }
    const LOGFONT& GetLogFont() const { return m_logFont; }
    CODMenu& GetMenu() { return m_menu; }
    // The client rectangle less the frame's borders.
    RECT GetTextArea() const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg LRESULT OnGetText(WPARAM size, LPARAM buffer);
    afx_msg LRESULT OnGetTextLength(WPARAM, LPARAM);
    afx_msg LRESULT OnSetText(WPARAM, LPARAM text);
    afx_msg LRESULT OnCutMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnCopyMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnPasteMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnClearMessage(WPARAM, LPARAM);

    // The image owners, timers, border and properties of a new window.
    void SetUpWindow();
    void Repaint();
    BOOL IsPassword() const { return (m_dwStyle & ES_PASSWORD) != 0; }
    BOOL IsReadOnly() const { return (m_dwStyle & ES_READONLY) != 0; }
    BOOL UsesPasswordImages() const;
    BOOL HasSelection() const { return m_nSelStart >= 0 && m_nSelLen != 0; }
    // No selection and no anchor.
    void DropSelection();
    // The selection's bytes removed, the caret at its start; TRUE when something was removed.
    BOOL DeleteSelection();
    // The same without scrolling and repainting; the number of bytes removed.
    int RemoveSelectedBytes();
    void CopyThemeValues();
    void DrawCaretLine(CDC* dc, int x, int y, int height);
    // The password character drawn for every byte.
    char PasswordChar() const;
    // The text as drawn: itself, or the password character once for every byte.
    CString ShownText() const;
    // Character boundaries found by walking from the start of the text.
    int CharStartBefore(int pos) const;
    int CharEnd(int pos) const;
    BOOL IsBoundary(int pos) const;
    // Inserts bytes at the caret and moves the caret behind them, onto a character boundary.
    void InsertAtCaret(const CString& bytes);
    int PasswordCellStep() const;
    int FontHeight(CDC* dc);

    CODDibSnapshot m_bkSnapshot;
    COLORREF m_clrDisableText;
    COLORREF m_clrText;
    COLORREF m_clrDisableBkgnd;
    COLORREF m_clrBkgnd;
    COLORREF m_clrSelText;
    COLORREF m_clrSelBkgnd;
    COLORREF m_clrCaret;
    COLORREF m_clrBorder;
    int m_nCaretWidth;
    int m_nBorderWidth;
    BOOL m_bUsePwdImg;
    int m_nBkMode;
    char m_szPwdChar[2];
    char m_szBkImg[128];
    char m_szPwdImg[128];
    char m_szMenuText[5][128];
    LOGFONT m_logFont;
    DWORD m_dwStyle;
    int m_nCaret;
    BOOL m_bCaretOn;
    BOOL m_bFocused;
    CString m_strText;
    int m_nCellPad;
    CODMenu m_menu;
    int m_nTextLeft;
    int m_nSelStart;
    int m_nSelAnchor;
    int m_nSelLen;
    BOOL m_bTracking;
    int m_nScroll;
    int m_nDragAnchor;
    CODImage m_imgBk;
    CODImage m_imgPwd;
};
