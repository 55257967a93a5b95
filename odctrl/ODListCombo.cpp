#include "odctrl/ODListCombo.h"

#include "odctrl/ODListEdit.h"

BEGIN_MESSAGE_MAP(CODListCombo, CComboBox)
ON_WM_GETDLGCODE()
ON_CONTROL_REFLECT(CBN_KILLFOCUS, OnKillFocusReflect)
END_MESSAGE_MAP()

CODListCombo::CODListCombo(int item, int subItem)
    : m_nItem(item)
    , m_nSubItem(subItem)
{
}

void CODListCombo::EndEdit()
{
    if (m_bDone)
        return;
    m_bDone = TRUE;
    // no browse button here, so the record's browse value stays 0
    ODListSendEndEdit(m_hWnd, m_nItem, m_nSubItem, 0, m_nLastKey);
}
