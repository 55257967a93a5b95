/*
 * Supplies the out-of-line parts of the common-control wrappers. The Create methods call
 * RegisterCommonControls first, so the window class exists when CWnd::Create asks for it;
 * call_once makes repeated or concurrent calls harmless.
 */
#include "host/user/commctrl.h"

#include "host/user/controls_common.h"

#include <mutex>

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)

namespace host::user {

void RegisterCommonControls()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        controls::RegisterHeader();
        controls::RegisterTab();
        controls::RegisterUpDown();
        RegisterToolTipClass();
    });
}

} // namespace host::user

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    host::user::RegisterCommonControls();
    return CWnd::Create(WC_HEADER, nullptr, dwStyle, rect, pParentWnd, nID);
}

CImageList* CHeaderCtrl::SetImageList(CImageList* list)
{
    // A null list sends a null handle. The message's result, by convention the previous list,
    // comes back wrapped.
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
        SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    host::user::RegisterCommonControls();
    return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    host::user::RegisterCommonControls();
    return CWnd::Create(WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCSTR text)
{
    TCITEM it {};
    it.mask = TCIF_TEXT;
    // The cast is needed because TCITEM also serves for reading text, where pszText is a buffer to
    // fill.
    it.pszText = const_cast<LPSTR>(text);
    return InsertItem(nItem, &it);
}
