// The wait notices: a small modeless window with an icon and one line of text, shown while a
// lengthy step runs, optionally with a Cancel button that only raises a flag the caller polls.
// The plain form is a system dialog, the skinned one a skinned dialog (skin "Wait" by default).
// Both are painted at once when shown, since their callers are busy and do not pump messages.
#pragma once

#include "host/user/button.h"
#include "host/user/controls.h"
#include "skin/CoolButton.h"
#include "skin/LinkStatic.h"
#include "skin/SkinDialog.h"

#define IDD_WAIT_PLAIN 29800
#define IDD_WAIT_SKIN 29734
#define IDC_WAIT_ICON 29802
#define IDC_WAIT_TEXT 29803
#define IDC_WAIT_CANCEL 29804

class CDlgWaitPlain : public CDialog {
public:
    CDlgWaitPlain(LPCSTR text = nullptr, int canCancel = 0, CWnd* pCenterWnd = nullptr);
    ~CDlgWaitPlain() override;

    // Creates the window on first use, shows the text, sizes, centres and paints it at once.
    void Show(LPCSTR text, int canCancel = 0);
    void ShowTextId(UINT nTextId, int canCancel = 0);
    // Hides the window; a later Show brings it back.
    void Hide();
    // Destroys the window; a later Show makes it again.
    void Destroy();
    BOOL IsCancelled() const { return m_bCancelled != 0; }

    CButton m_btnCancel;
    CStatic m_stcIcon;
    CStatic m_stcText;
    CString m_strText;
    int m_bCanCancel;
    int m_bCancelled; // the user cancelled; cleared at every Show
    int m_bCreated;
    CWnd* m_pCenterWnd;
    CFont* m_pFont;
    int m_nHeightFull;
    int m_nHeightPlain;

    BOOL OnInitDialog() override;
    void OnSetFont(CFont* pFont) override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CDlgWait : public CSkinDialog {
public:
    CDlgWait(LPCSTR text = nullptr, int canCancel = 0, CWnd* pCenterWnd = nullptr, LPCSTR skinName = nullptr);
    ~CDlgWait() override;

    // Creates the window on first use, shows the text, sizes, centres and paints it at once.
    // caption: keep the caption strip without a Cancel button.
    void Show(LPCSTR text, int canCancel = 0, int caption = 0);
    void ShowTextId(UINT nTextId, int canCancel = 0, int caption = 0);
    void Hide();
    void Destroy();
    BOOL IsCancelled() const { return m_bCancelled != 0; }

    CStatic m_stcIcon;
    CCoolButton m_btnCancel;
    CLinkStatic m_stcText;
    CString m_strText;
    int m_bCanCancel;
    int m_bCancelled; // the user cancelled; cleared at every Show
    int m_bCreated;
    HICON m_hIcon; // from the skin's "Icon"
    CWnd* m_pCenterWnd;
    CFont* m_pFont;

    BOOL OnInitDialog() override;
    void OnSetFont(CFont* pFont) override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnPaintFore(CDC* pDC) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
