/*
 * Runs an in-place cell edit from the keystroke that opens it to the single record that reports
 * its end. Tab, Return and Esc end it by moving focus to the parent, so they and a plain loss of
 * focus share one path: OnKillFocus, EndEdit, ODListSendEndEdit. Focus going to the browse button
 * is the exception: the owning list is notified, may supply new text, and editing continues.
 */
#include "odctrl/ODListEdit.h"

#include "host/user/button.h"
#include "host/user/dialog.h"
#include "odctrl/ODListCtrl.h"
#include "platform/LogFile.h"

BEGIN_MESSAGE_MAP(CODListEdit, CEdit)
ON_WM_CREATE()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CODListEdit::CODListEdit(int item, int subItem, int browse)
    : m_nItem(item)
    , m_nSubItem(subItem)
    , m_bBrowse(browse)
{
}

CODListEdit::~CODListEdit() = default;

// The button's width is taken from the editor's own: at 100 by 20 the edit shrinks to 80 and
// OnCreate puts the button at 80 to 100. At 30 by 20 the test fails, and clearing m_bBrowse keeps
// OnCreate from making a button.
BOOL CODListEdit::PreCreateWindow(CREATESTRUCT& cs)
{
    // room for a square button at the right when the editor is wide enough
    if (m_bBrowse && cs.cx > cs.cy + 10)
        cs.cx -= cs.cy;
    else
        m_bBrowse = FALSE;
    return CEdit::PreCreateWindow(cs);
}

int CODListEdit::OnCreate(LPCREATESTRUCT cs)
{
    if (CEdit::OnCreate(cs) == -1)
        return -1;
    if (!m_bBrowse)
        return 0;
    const RECT rc { cs->x + cs->cx, cs->y, cs->x + cs->cx + cs->cy, cs->y + cs->cy };
    CWnd* parent = GetParent();
    if (!parent || !m_btnBrowse.Create("...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rc, parent, 0)) {
        theLog.Printf("【CODListEdit::OnCreate】the browse button could not be created");
        return -1;
    }
    m_btnBrowse.SendMessage(WM_SETFONT, parent->SendMessage(WM_GETFONT), FALSE);
    return 0;
}

void CODListEdit::BeginWithKey(int key)
{
    const int length = GetWindowTextLength();
    if (key == 1 || key == 13) {
        SetSel(length, length);
    } else if (key == 8) {
        SetSel(length, length);
        SendMessage(WM_CHAR, 8, 0);
    } else if (key == 9 || (key >= 32 && key <= 40)) {
        SetSel(0, -1);
    } else {
        SetSel(0, -1);
        // Going through BYTE keeps a negative key from being sign-extended: -28 is sent as 228.
        // The full selection makes the character replace the old text.
        SendMessage(WM_CHAR, static_cast<WPARAM>(static_cast<BYTE>(key)), 0);
    }
    SendMessage(EM_SCROLLCARET);
}

bool CODListEdit::EndKey(UINT key)
{
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE)
        return false;
    // Must be stored before SetFocus, which runs OnKillFocus and so sends the record before it
    // returns. When focus is lost without an ending key, the initial 13 is reported.
    m_nLastKey = static_cast<int>(key);
    if (CWnd* parent = GetParent())
        parent->SetFocus();
    return true;
}

BOOL CODListEdit::PreTranslateMessage(MSG* msg)
{
    // Returning TRUE stops the key here, so it is neither dispatched nor turned into a WM_CHAR for
    // the edit.
    if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd && EndKey(static_cast<UINT>(msg->wParam)))
        return TRUE;
    return CEdit::PreTranslateMessage(msg);
}

void CODListEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // keys that no pre-translation saw
    if (!EndKey(key))
        CEdit::OnKeyDown(key, repeat, flags);
}

LRESULT CODListEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCHAR)
        return 0;
    return CEdit::WindowProc(message, wParam, lParam);
}

void CODListEdit::OnKillFocus(CWnd* next)
{
    CEdit::OnKillFocus(next);
    if (m_btnBrowse.m_hWnd && next && next->m_hWnd == m_btnBrowse.m_hWnd) {
        const HWND owner = host::OwnerOrParent(m_hWnd);
        if (auto* list = dynamic_cast<CODListCtrl*>(CWnd::FromHandlePermanent(owner))) {
            CString text;
            GetWindowText(text);
            // Backs info.text during Notify; a handler that wants other text repoints info.text
            // and returns 1.
            std::string buffer = static_cast<LPCSTR>(text);
            ODListEditInfo info;
            info.hdr.hwndFrom = owner;
            info.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(owner));
            info.hdr.code = static_cast<UINT>(ODLN_BROWSE);
            info.row = m_nItem;
            info.column = m_nSubItem;
            info.editor = m_hWnd;
            info.text = buffer.c_str();
            // the handler may hand back a text of its own through the record
            if (list->Notify(&info.hdr) == 1 && info.text)
                SetWindowText(info.text);
        }
        SetFocus();
        return;
    }
    EndEdit();
}

void CODListEdit::EndEdit()
{
    if (m_bDone)
        return;
    // Set before sending, so a further focus loss while the owner handles the record cannot report
    // the end twice.
    m_bDone = TRUE;
    ODListSendEndEdit(m_hWnd, m_nItem, m_nSubItem, m_bBrowse, m_nLastKey);
}

void ODListSendEndEdit(HWND editor, int item, int subItem, int browse, int key)
{
    CString text;
    CWnd::FromHandle(editor)->GetWindowText(text);
    const HWND target = host::OwnerOrParent(editor);
    ODListEditInfo info;
    info.hdr.hwndFrom = editor;
    info.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(editor));
    info.hdr.code = static_cast<UINT>(ODLN_ENDEDIT);
    info.row = item;
    info.column = subItem;
    info.editorValue = browse;
    info.editor = editor;
    info.key = key;
    // Points into the local string, so the receiver must copy the text before returning.
    info.text = text;
    if (target)
        ::SendMessage(target, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    // the owner may have destroyed the editor while it handled the record
    if (::IsWindow(editor))
        ::PostMessage(editor, WM_CLOSE, 0, 0);
}
