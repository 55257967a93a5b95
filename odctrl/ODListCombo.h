// The list control's drop-down cell editor: a combo box that ends the edit with the list's
// end-of-edit record when it loses the focus, then closes and deletes itself.
#pragma once

#include "host/user/controls.h"
#include "host/user/dialog.h"

class CODListCombo : public CComboBox {
    DECLARE_MESSAGE_MAP()
public:
    CODListCombo(int item, int subItem);

    // Sends the end-of-edit record once and closes the editor.
    void EndEdit();
    int GetLastKey() const { return m_nLastKey; }

protected:
    void PostNcDestroy() override { delete this; }

    afx_msg UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
    afx_msg void OnKillFocusReflect() { EndEdit(); }

    BOOL m_bDone = FALSE;
    int m_nItem;
    int m_nSubItem;
    int m_nLastKey = 13;
};
