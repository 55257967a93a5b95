// The list control's in-place cell editor: an edit over a cell's label, with an optional "..."
// browse button beside it, that reports its end once to its owner and then closes itself.
#pragma once

#include "host/user/button.h"
#include "host/user/controls.h"
#include "host/user/dialog.h"

#include <string>

// Sends the end-of-edit record (ODLN_ENDEDIT with the editor's text) to the editor's owner, else
// its parent, then posts WM_CLOSE to the editor. Both cell editors end this way.
void ODListSendEndEdit(HWND editor, int item, int subItem, int browse, int key);

class CODListEdit : public CEdit {
    DECLARE_MESSAGE_MAP()
public:
    CODListEdit(int item, int subItem, int browse);
    ~CODListEdit() override;

    // The character that started the edit: 1 or 13 caret at the end, 8 removes the last
    // character, 9 and 32..40 select everything, any other replaces the text.
    void BeginWithKey(int key);
    void EndEdit();
    BOOL HasBrowseButton() const { return m_bBrowse; }
    CWnd* GetBrowseButton() { return m_btnBrowse.m_hWnd ? &m_btnBrowse : nullptr; }
    int GetLastKey() const { return m_nLastKey; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override { delete this; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    // Tab, Return and Esc end the edit; true when the key was one of them.
    bool EndKey(UINT key);

    BOOL m_bDone = FALSE;
    int m_nItem;
    int m_nSubItem;
    BOOL m_bBrowse;
    CButton m_btnBrowse;
    int m_nLastKey = 13;
};
