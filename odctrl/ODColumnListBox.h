// The column list: a list box offering the list control's hidden columns (those its header does
// not show), each by its title with the column index as item data.
#pragma once

#include "host/user/controls.h"

class CODListCtrl;

class CODColumnListBox : public CListBox {
    DECLARE_MESSAGE_MAP()
public:
    explicit CODColumnListBox(CODListCtrl* list = nullptr)
        : m_pList(list)
    {
    }
    // Empties the list and adds every hidden column it accepts; 1.
    BOOL Refill();
    // Whether the column may be offered; every column by default.
    virtual BOOL AcceptColumn(int column)
    {
        (void)column;
        return TRUE;
    }

    CODListCtrl* m_pList;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
};
