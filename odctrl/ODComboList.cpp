/*
 * Gives the combo box a popup that holds a report list instead of a list box. The popup creates a
 * container and a list inside it, and closes itself on Return, Escape or a focus loss, telling its
 * owner through SetDroppedState whether that was a cancel. Return first sends the owner
 * ODCBN_CHOICE, which ends in SetCurSel; that call moves the list's focus and selection, puts the
 * text into the face and notifies the parent. The popup and the face point at each other, so the
 * owner pointer is set before the popup window is created.
 */
#include "odctrl/ODComboList.h"

#include "host/gdi/text.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "platform/LogFile.h"

#include <algorithm>
#include <list>

IMPLEMENT_DYNCREATE(CODComboLC, CODNcMgrWnd)

COLORREF CODComboList::s_crBk = GetSysColor(COLOR_WINDOW);
int CODComboList::s_nImageDropBtnIn = 0;
int CODComboList::s_nImageDropBtnOut = 0;


namespace {

// The list's own style bits the drop-down asks for: one row at a time, shown also without focus.
constexpr DWORD kListBits = 3;

RECT ClientOf(const CWnd& w)
{
    // Zeroed first, so a failed query yields an empty rectangle rather than stray values.
    RECT rc {};
    ::GetClientRect(w.m_hWnd, &rc);
    return rc;
}

} // namespace

// --- the drop-down ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODComboLC, CODNcMgrWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CODComboLC::CODComboLC()
    : m_pContainer(nullptr)
    , m_pList(nullptr)
    , m_pOwner(nullptr)
{
}

CODComboLC::~CODComboLC()
{
    // The windows go first, while the list and container objects behind the child windows still
    // exist; only then are the objects deleted, the inner one before the outer.
    if (m_hWnd)
        DestroyWindow();
    delete m_pList;
    delete m_pContainer;
}

int CODComboLC::OnCreate(LPCREATESTRUCT cs)
{
    // A container left from an earlier creation makes this one fail, as the popup builds its
    // contents once. Returning -1 makes the system abandon the window; objects already allocated
    // stay in the members for the destructor to delete.
    if (CODNcMgrWnd::OnCreate(cs) == -1 || m_pContainer)
        return -1;
    const RECT rc = ClientOf(*this);
    m_pContainer = new CSBContainerWnd;
    if (!m_pContainer->Create(&rc, this, 0, WS_CHILD | WS_VISIBLE) || m_pList)
        return -1;
    m_pList = new CODListCtrl;
    if (!m_pList->Create(WS_CHILD | WS_VISIBLE | kListBits, ClientOf(*m_pContainer), m_pContainer, 0))
        return -1;
    // Linked only after the list window has been created, so the container is not handed a child
    // without a window.
    m_pContainer->m_pChild = m_pList;
    return 0;
}

void CODComboLC::OnSize(UINT, int cx, int cy)
{
    Default();
    ODComboPopupSized(m_pContainer, cx, cy);
}

BOOL CODComboLC::OnMouseWheel(UINT keys, short delta, CPoint point)
{
    return ODComboPopupWheel(m_pContainer, keys, delta, point) || Default();
}

// Reports the background as erased without painting, since the container fills the popup; this
// avoids a flash before the children draw.
BOOL CODComboLC::OnEraseBkgnd(CDC*) { return TRUE; }

void CODComboLC::Hide()
{
    if (m_hWnd && IsWindowVisible())
        ShowWindow(SW_HIDE);
}

void CODComboLC::OnKillFocus(CWnd* newFocus)
{
    const HWND to = newFocus ? newFocus->m_hWnd : nullptr;
    // Focus moving to one of the container's two scroll bars is still use of the drop-down, so it
    // stays open.
    if (to && m_pContainer)
        for (int bar = 0; bar < 2; ++bar)
            if (CWnd* b = m_pContainer->GetScrollBar(bar); b && b->m_hWnd == to)
                return;
    // Focus that passes from the popup to its list also keeps it open.
    if (to && m_pList && m_pList->m_hWnd == to) {
        m_pList->SetFocus();
        return;
    }
    Default();
    if (!m_pOwner)
        return;
    m_pOwner->NoteFocusLoss();
    Hide();
    m_pOwner->SetDroppedState(FALSE, TRUE);
}

BOOL CODComboLC::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        if (m_pOwner) {
            // SendMessage returns only after the owner has handled the choice, so the row is
            // committed before the drop-down is closed as not cancelled. The key then still goes
            // on to the base class.
            if (m_pList && m_pList->m_hWnd)
                m_pOwner->SendMessage(WM_COMMAND, MAKEWPARAM(m_pList->GetDlgCtrlID(), ODCBN_CHOICE),
                    reinterpret_cast<LPARAM>(m_pList->m_hWnd));
            m_pOwner->SetDroppedState(FALSE, FALSE);
        }
        Hide();
    } else if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        Hide();
        if (m_pOwner)
            m_pOwner->SetDroppedState(FALSE, TRUE);
    }
    return CODNcMgrWnd::PreTranslateMessage(pMsg);
}

BOOL CODComboLC::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT base = 0;
    // The base class runs first, and its result is kept apart, to be used only when there is
    // neither an owner window nor a parent to ask.
    CODNcMgrWnd::OnNotify(wParam, lParam, &base);
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The list holds the focus while the drop-down is open, so its focus loss to a window outside
    // is the drop-down's.
    if (hdr && m_pOwner && m_pList && hdr->hwndFrom == m_pList->m_hWnd && static_cast<int>(hdr->code) == ODLN_KILLFOCUS
        && IsWindowVisible()) {
        const HWND to = reinterpret_cast<HWND>(reinterpret_cast<const ODListNotify*>(hdr)->itemData);
        // For this notification itemData carries the window gaining the focus. Null, or a window
        // that is neither the popup nor inside it, closes the drop-down as cancelled; a scroll bar
        // is a descendant and leaves it open.
        if (!to || (to != m_hWnd && !::IsChild(m_hWnd, to))) {
            m_pOwner->NoteFocusLoss();
            Hide();
            m_pOwner->SetDroppedState(FALSE, TRUE);
        }
    }
    LRESULT r = base;
    if (m_pOwner && m_pList && m_pOwner->m_hWnd)
        r = m_pOwner->SendMessage(WM_NOTIFY, wParam, lParam);
    else if (HWND parent = ::GetParent(m_hWnd))
        r = ::SendMessage(parent, WM_NOTIFY, wParam, lParam);
    if (pResult)
        *pResult = r;
    return TRUE;
}

// --- the face --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODComboList, CODComboBox)
ON_MESSAGE(CB_GETCURSEL, OnCbGetCurSel)
ON_MESSAGE(CB_SETCURSEL, OnCbSetCurSel)
END_MESSAGE_MAP()

CODComboList::CODComboList()
{
    m_comboLC.m_pOwner = this;
    m_crBk = s_crBk;
}

CODComboList::~CODComboList()
{
    // Destroyed here, while the members of this object are still alive, because the popup's
    // messages can call back through m_pOwner.
    if (m_comboLC.m_hWnd)
        m_comboLC.DestroyWindow();
}

void CODComboList::LoadTheme() { ReadThemeValues(&s_crBk, &s_nImageDropBtnIn, &s_nImageDropBtnOut); }

void CODComboList::ApplyTheme() { ApplyThemeValues(s_crBk, s_nImageDropBtnIn, s_nImageDropBtnOut); }

LRESULT CODComboList::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ODGetThemeMessage()) {
        LoadTheme();
        ApplyTheme();
        Invalidate(TRUE);
    }
    // Passes over CODComboBox's own DefWindowProc: the theme message has been answered above with
    // this class's separate set of values.
    return CODNcMgrWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CODComboList::CreatePopup(HWND parent)
{
    // Created hidden, at position 0,0 and with no WS_VISIBLE; only the drop size is settled here.
    m_comboLC.m_pOwner = this;
    return m_comboLC.CreateEx(0, CODComboLB::WindowClass(), nullptr, WS_POPUP | WS_BORDER, 0, 0, m_nDropWidth,
        m_nDropHeight, parent, nullptr);
}

void CODComboList::AfterDropping()
{
    // The list must hold the focus while open: the closing in CODComboLC::OnNotify starts from the
    // list's focus loss.
    if (GetListCtrl() && GetListCtrl()->m_hWnd)
        GetListCtrl()->SetFocus();
}

int CODComboList::GetCurSel()
{
    CODListCtrl* list = GetListCtrl();
    if (!list)
        return -1;
    int column = 0;
    const int row = list->GetFocusCell(&column);
    return row >= 0 ? row : -1;
}

// The argument and the result are display rows, while selection and text go by item. If display
// row 2 shows item 5, SetCurSel(2) focuses row 2, selects item 5, reads item 5's text and returns
// 2.
int CODComboList::SetCurSel(int row)
{
    CODListCtrl* list = GetListCtrl();
    if (!list)
        return -1;
    // The focused column is read first so that changing the row keeps it.
    int column = 0;
    list->GetFocusCell(&column);
    if (!list->SetFocusCell(row, column))
        return -1;
    const int item = list->DisplayToRow(row);
    // one choice at a time: the rows chosen before are no longer selected
    const std::list<int> before = list->GetSelection();
    for (int other : before)
        if (other != item)
            list->SetItemState(other, 0, ODLIS_SELECTED);
    list->SetItemState(item, ODLIS_SELECTED, ODLIS_SELECTED);
    const CString text = list->GetItemText(item, 0);
    if (!text.IsEmpty())
        TakeIntoFace(text);
    Notify(CBN_SELCHANGE);
    return row;
}

LRESULT CODComboList::OnCbGetCurSel(WPARAM, LPARAM) { return GetCurSel(); }

LRESULT CODComboList::OnCbSetCurSel(WPARAM wParam, LPARAM)
{
    const int row = static_cast<int>(wParam);
    if (!GetListCtrl() || row < 0 || row >= GetListCtrl()->GetItemCount())
        return 0;
    return std::max(0, SetCurSel(row));
}

BOOL CODComboList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Return in the drop-down commits the focused row
    if (HIWORD(wParam) == ODCBN_CHOICE && GetListCtrl() && lParam == reinterpret_cast<LPARAM>(GetListCtrl()->m_hWnd)) {
        // The row already has the focus; setting it again is what selects it, fills the face and
        // sends CBN_SELCHANGE.
        const int row = GetCurSel();
        if (row >= 0)
            SetCurSel(row);
        return TRUE;
    }
    return CODComboBox::OnCommand(wParam, lParam);
}

void CODComboList::DrawSelection(CDC* dc, const RECT* rect)
{
    if (!dc || !rect || m_edit.GetText().IsEmpty())
        return;
    LOGFONT lf = ODDefaultLogFont(-12);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    dc->SetTextColor(GetListCtrl() ? GetListCtrl()->GetColour(ODLC_TEXT) : GetSysColor(COLOR_WINDOWTEXT));
    RECT rc = *rect;
    dc->DrawText(m_edit.GetText(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The old font goes back before the local CFont is destroyed, as a font still selected in a
    // device context must not be deleted.
    dc->SelectObject(old);
}
