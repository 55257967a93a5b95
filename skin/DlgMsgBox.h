// The two message boxes behind the platform's message-box helpers: a plain dialog and a skinned
// one (skin "MsgBox"). Both take the platform's type flags (buttons, icon, default button), size
// themselves to the text, can count down to their default answer and can take an answer text.
#pragma once

#include "host/user/button.h"
#include "host/user/controls.h"
#include "skin/CoolButton.h"
#include "skin/LinkStatic.h"
#include "skin/SkinDialog.h"

#include <string>

#define IDD_MSGBOX_PLAIN 29810
#define IDD_MSGBOX_SKIN 29733
#define IDC_MSGBOX_TEXT 29811
#define IDC_MSGBOX_ICON 29812
#define IDC_MSGBOX_COUNTDOWN 29813
#define IDC_MSGBOX_BTN1 29714
#define IDC_MSGBOX_BTN2 29715
#define IDC_MSGBOX_BTN3 29716
#define IDC_MSGBOX_ANSWER1 29852
#define IDC_MSGBOX_ANSWER2 29853

// A button set's count, results, caption string ids and skin keys; sets beyond 5 are shown as 0.
struct MsgBoxButtons {
    int nButtons;
    int nResult[3];
    UINT nCaption[3];
    LPCSTR szKey[3];
};
MsgBoxButtons MsgBoxButtonSet(UINT type);
// The system icon for the icon bits of a type.
LPCSTR MsgBoxSystemIcon(UINT type);
// Text width and height for the box: lines cut where the text control breaks them (CR or LF, a
// CR or LF right after it in the same break, and backslash-n), an empty line measured as a
// space; height is the sum of line height + 2.
SIZE MeasureMsgBoxText(HDC hdc, LPCSTR text);
// The text as the box shows it within maxWidth x maxHeight: lines too wide cut with "…", and
// where lines are left out, the last one shown ends in "…". A text that fits comes back whole.
std::string FitMsgBoxText(HDC hdc, LPCSTR text, int maxWidth, int maxHeight);

class CDlgMsgBoxPlain : public CDialog {
public:
    CDlgMsgBoxPlain(int answer, LPCSTR text, UINT type, int countdown);
    CDlgMsgBoxPlain(LPCSTR text, UINT type, int countdown);
    CDlgMsgBoxPlain(UINT textId, UINT type, int countdown);

    CStatic m_stcIcon;
    CStatic m_stcCountdown;
    CLinkStatic m_stcText;
    CButton m_btn1, m_btn2, m_btn3;
    CString m_strText;
    CString m_strAnswer1;
    CString m_strAnswer2;
    UINT m_nType;
    int m_nCountdown;
    int m_nButtons;
    int m_nResult[3];
    int m_nDefaultResult;
    CFont* m_pFont;
    int m_bAltAnswer;
    int m_bAnswer;
    int m_nChosen;

    BOOL OnInitDialog() override;
    void OnSetFont(CFont* pFont) override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    virtual void OnButton2();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnButton1();
    void OnButton3();
    void OnButton(int index);
};

class CDlgMsgBox : public CSkinDialog {
public:
    CDlgMsgBox(int answer, LPCSTR text, UINT type, int countdown);
    CDlgMsgBox(LPCSTR text, UINT type, int countdown);
    CDlgMsgBox(UINT textId, UINT type, int countdown);
    ~CDlgMsgBox() override;

    CStatic m_stcIcon;
    CStatic m_stcCountdown;
    CLinkStatic m_stcText;
    CCoolButton m_btn1, m_btn2, m_btn3;
    CString m_strText;
    CString m_strAnswer1;
    CString m_strAnswer2;
    UINT m_nType;
    int m_nCountdown;
    int m_nButtons;
    int m_nResult[3];
    int m_nDefaultResult;
    HICON m_hSkinIcon;
    CFont* m_pFont;
    int m_bAltAnswer;
    int m_bAnswer;
    int m_nChosen;

    BOOL OnInitDialog() override;
    void OnSetFont(CFont* pFont) override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnPaintFore(CDC* pDC) override;
    virtual void OnButton2();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnButton1();
    void OnButton3();
    void OnButton(int index);
};

// Makes these boxes the platform's message boxes; the application calls it at start-up.
void InstallSkinMessageBoxes();
