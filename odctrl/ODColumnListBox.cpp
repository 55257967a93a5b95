#include "odctrl/ODColumnListBox.h"

#include "odctrl/ODListCtrl.h"

BEGIN_MESSAGE_MAP(CODColumnListBox, CListBox)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CODColumnListBox::Refill()
{
    ResetContent();
    CODListCtrl* list
        = m_pList ? m_pList : dynamic_cast<CODListCtrl*>(CWnd::FromHandlePermanent(host::OwnerOrParent(m_hWnd)));
    if (!list)
        return TRUE;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        ODListColumn info;
        if (list->HasColumn(column) || !AcceptColumn(column) || !list->GetColumn(column, &info))
            continue;
        const int at = AddString(info.title);
        if (at >= 0)
            SetItemData(at, static_cast<DWORD_PTR>(column));
    }
    return TRUE;
}

BOOL CODColumnListBox::OnEraseBkgnd(CDC* dc)
{
    if (IsWindowEnabled())
        return CListBox::OnEraseBkgnd(dc);
    RECT rc;
    GetClientRect(&rc);
    ::FillRect(dc->m_hDC, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}
