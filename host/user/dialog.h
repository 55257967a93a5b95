// Dialogs from templates (DLGTEMPLATEEX), the dialog manager (keyboard navigation, default
// buttons, focus), modal loops, and the class library's CDialog with data exchange.
#pragma once

#include "host/user/afxwin.h"

#include <string>
#include <vector>

// Dialog results and the standard command ids.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Dialog messages.
#define WM_NEXTDLGCTL 0x0028
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Window extra bytes of the dialog class, with the dialog procedure's result first.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA 30

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef const void* LPCDLGTEMPLATE;

// Creates a dialog from a template held in memory; the procedure may be null (a class-library
// dialog handles its messages through its window object). Null when the template is malformed.
HWND CreateDialogIndirectParam(
    HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND CreateDialogParam(
    HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
inline HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc)
{
    return CreateDialogParam(inst, name, parent, proc, 0);
}
// Modal: the owner is disabled and a nested loop runs until EndDialog; -1 when the dialog
// cannot be created.
INT_PTR DialogBoxIndirectParam(
    HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR DialogBoxParam(
    HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Ends the modal loop with the result (a modeless dialog is hidden, not destroyed).
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Keyboard navigation for the dialog: TRUE when the message was dealt with (also dispatched).
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
LONG GetDialogBaseUnits();
LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

namespace host::user {

// A template read into plain values (texts in code page 936). Classes given by atom are named
// "Button", "Edit", "Static", "ListBox", "ScrollBar" and "ComboBox".
struct DialogItem {
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD dwId = 0;
    std::string strClass;
    std::string strTitle;
    WORD wTitleOrdinal = 0; // a title given as a resource id (an icon of a static)
    bool bTitleIsOrdinal = false;
};

struct DialogTemplate {
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string strClass;
    std::string strTitle;
    bool bHasFont = false;
    WORD wPointSize = 0;
    WORD wWeight = 0;
    BYTE bItalic = 0;
    BYTE bCharSet = 0;
    std::string strFace;
    std::vector<DialogItem> vItems;
};

// Reads a DLGTEMPLATEEX of size bytes; false (with a log line) for anything malformed or cut.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate* out);
// The dialog-unit base of a template font: x and y pixels per 4 and 8 units.
SIZE DialogBaseUnits(const char* face, int pointSize);
// Registers the dialog class and the standard controls once (also done by the first dialog).
void RegisterDialogClasses();
// The template of a resource (a name or MAKEINTRESOURCE id), its bytes and size; null when missing.
const BYTE* FindDialogTemplate(HINSTANCE hInstance, LPCSTR name, DWORD* size);
// A dialog from a template made in code: modeless, or modal (-1 when it cannot be created).
HWND CreateDialogFromTemplate(const DialogTemplate& t, HINSTANCE hInstance, HWND hParent, DLGPROC proc, LPARAM init);
INT_PTR DialogBoxFromTemplate(const DialogTemplate& t, HINSTANCE hInstance, HWND hParent, DLGPROC proc, LPARAM init);

// The modal loops (dialogs, boxes, menus tracked modally) running on the calling thread.
int GetModalLoopDepth();
// A modal loop of another kind counts while one of these lives.
class ModalLoopScope {
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};

} // namespace host::user

class CDialog;

// Data exchange between a dialog's controls and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate)
        , m_pDlgWnd(pDlgWnd)
    {
    }
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control of that id (null, with a log line, when missing).
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
    void Fail() { m_bFailed = TRUE; }
    BOOL m_bFailed = FALSE;
};

// Binds the member window object to the control (subclassing it the first time).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The radio group that starts at the control (up to the next WS_GROUP): the index of its checked
// button, -1 when none is.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
    DECLARE_MESSAGE_MAP()
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless, from the resource module's template.
    virtual BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
    {
        return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd);
    }
    BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr);
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont*) { }
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) { }
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    BOOL SetDlgItemText(int nID, LPCSTR text) { return ::SetDlgItemText(m_hWnd, nID, text); }
    int GetDlgItemText(int nID, LPSTR text, int max) const
    {
        return static_cast<int>(::GetDlgItemText(m_hWnd, nID, text, max));
    }
    LRESULT SendDlgItemMessage(int nID, UINT m, WPARAM w = 0, LPARAM l = 0) const
    {
        return ::SendDlgItemMessage(m_hWnd, nID, m, w, l);
    }
    void MapDialogRect(LPRECT rc) const { ::MapDialogRect(m_hWnd, rc); }
    // The module the dialog's template (and its controls' resources) come from; null: the
    // class library's resource module.
    void SetTemplateModule(HINSTANCE hModule) { m_hTemplateModule = hModule; }
    HINSTANCE GetTemplateModule() const;

    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    // The result given to EndDialog (-1 until then).
    INT_PTR m_nModalResult = -1;

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);
    afx_msg LRESULT HandleSetFont(WPARAM, LPARAM);
    // Creates the window from the template with this object attached before its first message.
    BOOL CreateFromTemplate(const BYTE* tpl, DWORD size, CWnd* pParentWnd);
    HWND PreModal();
    void PostModal();
    BOOL RunModalLoop();
    BOOL m_bModal = FALSE;
    HINSTANCE m_hTemplateModule = nullptr;
};
