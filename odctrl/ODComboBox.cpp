#include "odctrl/ODComboBox.h"

#include "host/gdi/brush.h"
#include "host/gdi/text.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODThemeMgr.h"
#include "platform/LogFile.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNCREATE(CODComboLB, CODNcMgrWnd)

IMPLEMENT_DYNAMIC(CODComboBox, CODNcMgrWnd)

COLORREF CODComboBox::s_crBk = GetSysColor(COLOR_WINDOW);
int CODComboBox::s_nImageDropBtnIn = 0;
int CODComboBox::s_nImageDropBtnOut = 0;

namespace {

constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);
constexpr DWORD kReplacementStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;

HBITMAP DropPicture(int number) { return number ? ODLoadBitmap(number, "GIF") : nullptr; }

RECT ClientRectOf(const CWnd& w)
{
    RECT rc {};
    if (w.m_hWnd)
        ::GetClientRect(w.m_hWnd, &rc);
    return rc;
}

// The dialog's combo box seen through the class library's wrapper, without taking it over.
struct ItemView : CComboBox {
    explicit ItemView(HWND h) { m_hWnd = h; }
    ~ItemView() override { m_hWnd = nullptr; }
};

RECT RectInParent(const CWnd& w)
{
    RECT rc {};
    ::GetWindowRect(w.m_hWnd, &rc);
    if (HWND parent = ::GetParent(w.m_hWnd))
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

} // namespace

// --- the drop-down ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODComboLB, CODNcMgrWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CODComboLB::CODComboLB()
    : m_pContainer(nullptr)
    , m_pList(nullptr)
    , m_pOwner(nullptr)
{
}

CODComboLB::~CODComboLB()
{
    if (m_hWnd)
        DestroyWindow();
    delete m_pContainer;
    delete m_pList;
}

LPCSTR CODComboLB::WindowClass() { return AfxRegisterWndClass(0); }

int CODComboLB::OnCreate(LPCREATESTRUCT cs)
{
    if (CODNcMgrWnd::OnCreate(cs) == -1 || m_pContainer)
        return -1;
    const RECT rc = ClientRectOf(*this);
    m_pContainer = new CSBContainerWnd;
    if (!m_pContainer->Create(&rc, this, 0, WS_CHILD | WS_VISIBLE))
        return -1;
    m_pList = new CODListBox;
    if (!m_pList->Create(WS_CHILD | WS_VISIBLE, ClientRectOf(*m_pContainer), m_pContainer, 0))
        return -1;
    m_pContainer->m_pChild = m_pList;
    return 0;
}

void ODComboPopupSized(CSBContainerWnd* container, int cx, int cy)
{
    if (container && ::IsWindow(container->m_hWnd))
        container->MoveWindow(0, 0, cx, cy);
}

BOOL ODComboPopupWheel(CSBContainerWnd* container, UINT keys, short delta, CPoint point)
{
    if (!container)
        return FALSE;
    container->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(delta)), MAKELPARAM(point.x, point.y));
    return TRUE;
}

void CODComboLB::OnSize(UINT, int cx, int cy)
{
    Default();
    ODComboPopupSized(m_pContainer, cx, cy);
}

BOOL CODComboLB::OnEraseBkgnd(CDC*) { return TRUE; }

void CODComboLB::Hide()
{
    if (m_hWnd && IsWindowVisible())
        ShowWindow(SW_HIDE);
}

void CODComboLB::OnKillFocus(CWnd* newFocus)
{
    const HWND to = newFocus ? newFocus->m_hWnd : nullptr;
    // the bars and the list (which takes the focus on a click) keep the popup open: the choice of a
    // click arrives through the list's notification, a later focus loss still closes it
    if (to && m_pContainer) {
        for (int bar = 0; bar < 2; ++bar)
            if (CWnd* b = m_pContainer->GetScrollBar(bar); b && b->m_hWnd == to) {
                SetFocus();
                return;
            }
        if (m_pList && m_pList->m_hWnd == to) {
            SetFocus();
            return;
        }
    }
    Default();
    if (!m_pOwner)
        return;
    m_pOwner->NoteFocusLoss();
    Hide();
    m_pOwner->SetDroppedState(FALSE, TRUE);
}

BOOL CODComboLB::OnMouseWheel(UINT keys, short delta, CPoint point)
{
    return ODComboPopupWheel(m_pContainer, keys, delta, point) || Default();
}

BOOL CODComboLB::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_pOwner && m_pList) {
        const WORD code = HIWORD(wParam);
        if (lParam == reinterpret_cast<LPARAM>(m_pList->m_hWnd) && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
            m_pOwner->SendMessage(WM_COMMAND, wParam, lParam);
            m_pOwner->SetDroppedState(FALSE, FALSE);
            Hide();
        }
    } else if (HWND parent = ::GetParent(m_hWnd)) {
        ::SendMessage(parent, WM_COMMAND, wParam, lParam);
    }
    return CODNcMgrWnd::OnCommand(wParam, lParam);
}

BOOL CODComboLB::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        switch (pMsg->wParam) {
        case VK_RETURN:
            if (m_pOwner && m_pList) {
                const int hot = m_pList->GetHotItem();
                if (m_pList->GetCurSel() < 0 && hot >= 0 && hot < m_pList->GetCount())
                    m_pList->SetCurSel(hot);
                m_pOwner->SendMessage(WM_COMMAND, MAKEWPARAM(m_pList->GetDlgCtrlID(), LBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(m_pList->m_hWnd));
                m_pOwner->SetDroppedState(FALSE, FALSE);
            }
            Hide();
            break;
        case VK_ESCAPE:
            Hide();
            if (m_pOwner)
                m_pOwner->SetDroppedState(FALSE, TRUE);
            break;
        case VK_UP:
        case VK_DOWN:
            if (m_pOwner && m_pList) {
                m_pList->SetNotify(FALSE);
                m_pList->SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
                m_pList->SetNotify(TRUE);
                const int sel = m_pList->GetCurSel();
                if (sel >= 0) {
                    CString text;
                    m_pList->GetText(sel, text);
                    m_pOwner->TakeIntoFace(text);
                }
                m_pOwner->Notify(CBN_SELCHANGE);
            }
            break;
        default:
            break;
        }
    }
    return CODNcMgrWnd::PreTranslateMessage(pMsg);
}

// --- the face --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODComboBox, CODNcMgrWnd)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_COMMAND(CODComboBox::kButtonId, OnDropButton)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
ON_MESSAGE(CB_GETCURSEL, OnCbGetCurSel)
ON_MESSAGE(CB_SETCURSEL, OnCbSetCurSel)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

CODComboBox::CODComboBox()
    : m_nDropWidth(200)
    , m_nDropHeight(200)
    , m_bDropped(FALSE)
    , m_nButtonWidth(20)
    , m_nFaceHeight(20)
    , m_crBk(s_crBk)
    , m_bSwallowPress(FALSE)
{
    ODRegisterWndClass("ODComboBox", CS_VREDRAW | CS_HREDRAW);
    m_comboLB.m_pOwner = this;
}

CODComboBox::~CODComboBox()
{
    if (m_button.m_hWnd)
        m_button.DestroyWindow();
    if (m_edit.m_hWnd)
        m_edit.DestroyWindow();
    if (m_comboLB.m_hWnd)
        m_comboLB.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

void CODComboBox::LoadTheme() { ReadThemeValues(&s_crBk, &s_nImageDropBtnIn, &s_nImageDropBtnOut); }

void CODComboBox::ReadThemeValues(COLORREF* bk, int* imageIn, int* imageOut)
{
    *bk = ODGetColor("ODComboBox", "ColorBk", *bk);
    *imageIn = static_cast<int>(ODGetColor("ODComboBox", "ImageDropBtnIn", static_cast<COLORREF>(*imageIn)));
    *imageOut = static_cast<int>(ODGetColor("ODComboBox", "ImageDropBtnOut", static_cast<COLORREF>(*imageOut)));
}

BOOL CODComboBox::CheckTheme(CString* pFailed)
{
    CODThemeMgr& mgr = ODThemeMgr();
    const char* failed = mgr.GetFailedFile();
    for (const char* key : { "ImageDropBtnIn", "ImageDropBtnOut" }) {
        if (*failed)
            break;
        const int number = static_cast<int>(mgr.GetColor("ODComboBox", key, 0));
        if (HBITMAP picture = DropPicture(number)) {
            DeleteObject(picture);
            continue;
        }
        failed = number && *mgr.GetLibraryFile() ? mgr.GetLibraryFile() : mgr.GetSkinFile();
        theLog.Printf("【CODComboBox::CheckTheme】no picture %d for [ODComboBox] %s in %s", number, key, failed);
    }
    if (!*failed)
        return TRUE;
    if (pFailed)
        *pFailed = failed;
    return FALSE;
}

void CODComboBox::ApplyTheme() { ApplyThemeValues(s_crBk, s_nImageDropBtnIn, s_nImageDropBtnOut); }

void CODComboBox::ApplyThemeValues(COLORREF bk, int imageIn, int imageOut)
{
    m_crBk = bk;
    if (m_hWnd)
        Invalidate(TRUE);
    if (!m_button.m_hWnd)
        return;
    m_button.SetBitmaps(TRUE, DropPicture(imageIn), kNoColor, DropPicture(imageOut), kNoColor);
    m_button.SetImageOrg(0, 0);
    m_button.SetDrawBorder(FALSE, TRUE);
    m_button.SetPressedOffset(0, 0);
}

LRESULT CODComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ODGetThemeMessage()) {
        LoadTheme();
        ApplyTheme();
        Invalidate(TRUE);
    }
    return CODNcMgrWnd::DefWindowProc(message, wParam, lParam);
}

void CODComboBox::PreSubclassWindow()
{
    CODNcMgrWnd::PreSubclassWindow();
    ODSetWindowProps(m_hWnd, "ODComboBox", ODPROP_COMBOBOX);
}

void CODComboBox::Notify(WORD code)
{
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (parent)
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CODComboBox::NoteFocusLoss()
{
    // a press on the drop button activates the dialog, and so closes the popup, before it reaches
    // the face: the face must not let that press open the popup again
    POINT pt {};
    if (::GetKeyState(VK_LBUTTON) < 0 && ::GetCursorPos(&pt) && m_button.m_hWnd
        && ::WindowFromPoint(pt) == m_button.m_hWnd)
        m_bSwallowPress = TRUE;
}

void CODComboBox::HidePopup()
{
    if (GetPopupWnd()->m_hWnd)
        GetPopupWnd()->ShowWindow(SW_HIDE);
}

void CODComboBox::TakeIntoFace(const char* text)
{
    m_edit.SetText(text);
    if (IsDropDownList())
        Invalidate(FALSE);
}

void CODComboBox::RepaintEdit()
{
    if (m_edit.m_hWnd)
        m_edit.Invalidate(FALSE);
}

BOOL CODComboBox::IsPassword() const { return m_edit.m_hWnd && (m_edit.GetStyle() & ES_PASSWORD); }

BOOL CODComboBox::ReplaceDlgItemByHandle(HWND hItem)
{
    if (!hItem || !::IsWindow(hItem))
        return FALSE;
    return ReplaceDlgItem(static_cast<UINT>(::GetDlgCtrlID(hItem)), CWnd::FromHandle(::GetParent(hItem)));
}

BOOL CODComboBox::ReplaceDlgItem(UINT id, CWnd* dialog)
{
    if (!dialog || !dialog->m_hWnd || m_hWnd)
        return FALSE;
    const HWND hItem = ::GetDlgItem(dialog->m_hWnd, static_cast<int>(id));
    if (!hItem) {
        theLog.Printf("【CODComboBox::ReplaceDlgItem】no item %u in the dialog", id);
        return FALSE;
    }
    ItemView view(hItem);
    CComboBox* item = &view;
    RECT dropped {};
    item->GetDroppedControlRect(&dropped);
    m_nDropWidth = dropped.right - dropped.left;
    m_nDropHeight = dropped.bottom - dropped.top;
    RECT rc;
    ::GetWindowRect(hItem, &rc);
    ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    if (!CWnd::Create("ODComboBox", nullptr, kReplacementStyle, rc, dialog, id)) {
        theLog.Printf("【CODComboBox::ReplaceDlgItem】the face of item %u cannot be created", id);
        return FALSE;
    }
    if (!CreateParts())
        return FALSE;
    ::SetWindowPos(m_hWnd, hItem, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    SetButtonWidth(m_nButtonWidth);
    // the item's texts are read whole, whatever their length
    const int count = item->GetCount();
    for (int i = 0; i < count; ++i) {
        CString text;
        item->GetLBText(i, text);
        AddString(text);
    }
    UpdateWindow();
    ::DestroyWindow(hItem);
    return TRUE;
}

BOOL CODComboBox::Create(DWORD style, const RECT* rect, CWnd* parent, UINT id)
{
    if (!rect || m_hWnd)
        return FALSE;
    m_nDropWidth = rect->right - rect->left;
    if (!CWnd::Create("ODComboBox", nullptr, style, *rect, parent, id)) {
        theLog.Printf("【CODComboBox::Create】the face cannot be created");
        return FALSE;
    }
    return CreateParts();
}

BOOL CODComboBox::CreatePopup(HWND parent)
{
    m_comboLB.m_pOwner = this;
    return m_comboLB.CreateEx(0, CODComboLB::WindowClass(), nullptr, WS_POPUP | WS_BORDER, 0, 0, m_nDropWidth,
        m_nDropHeight, parent, nullptr);
}

BOOL CODComboBox::CreateParts()
{
    if (!CreatePopup(::GetParent(m_hWnd))) {
        theLog.Printf("【CODComboBox::CreateParts】the drop-down cannot be created");
        return FALSE;
    }
    RECT client = ClientRectOf(*this);
    RECT btn { std::max(client.left, client.right - m_nButtonWidth), client.top, client.right, client.bottom };
    if (!m_button.Create("", WS_CHILD | WS_VISIBLE, btn, this, kButtonId)) {
        theLog.Printf("【CODComboBox::CreateParts】the drop button cannot be created");
        return FALSE;
    }
    ApplyTheme();
    RECT edit { client.left, client.top, RectInParent(m_button).left, client.bottom };
    DWORD editStyle = 0;
    if (IsDropDownList()) {
        editStyle = ES_READONLY;
        edit = RECT {};
    }
    // No class: the class library's default one, whose double clicks select all.
    if (!m_edit.Create(nullptr, nullptr, editStyle, edit, this, kEditId)) {
        theLog.Printf("【CODComboBox::CreateParts】the edit part cannot be created");
        return FALSE;
    }
    const RECT none {};
    m_edit.SetBorderWidths(nullptr, &none);
    // the client area is exactly the face height
    RECT win, cl;
    GetWindowRect(&win);
    GetClientRect(&cl);
    const int frame = (win.bottom - win.top) - (cl.bottom - cl.top);
    ::SetWindowPos(
        m_hWnd, nullptr, 0, 0, win.right - win.left, m_nFaceHeight + frame, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsDropDownList()) {
        m_edit.ShowWindow(SW_HIDE);
    } else {
        const RECT er = RectInParent(m_edit);
        m_edit.SetWindowPos(nullptr, er.left, er.top, er.right - er.left, m_nFaceHeight,
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    const RECT br = RectInParent(m_button);
    m_button.SetWindowPos(nullptr, br.left, br.top, br.right - br.left, m_nFaceHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CODComboBox::SetButtonWidth(int width)
{
    m_nButtonWidth = width;
    const RECT client = ClientRectOf(*this);
    if (m_button.m_hWnd)
        m_button.MoveWindow(client.right - width, client.top, width, client.bottom - client.top);
    if (CSBContainerWnd* container = GetPopupContainer())
        container->SetBarSizes(width, width);
    if (m_edit.m_hWnd) {
        const RECT er = RectInParent(m_edit);
        m_edit.MoveWindow(
            er.left, er.top, std::max(0, static_cast<int>(client.right - width - er.left)), er.bottom - er.top);
    }
}

int CODComboBox::AddString(const char* text) { return List() ? List()->AddString(text) : -1; }

int CODComboBox::GetCount() { return List() ? List()->GetCount() : 0; }

int CODComboBox::GetCurSel() { return List() ? List()->GetCurSel() : -1; }

int CODComboBox::SetItemData(int index, DWORD data)
{
    if (!List())
        return -1;
    List()->SetItemData(index, data);
    return 0;
}

DWORD CODComboBox::GetItemData(int index) { return List() ? List()->GetItemData(index) : 0; }

int CODComboBox::SetCurSel(int index)
{
    if (!List())
        return -1;
    // with the list's notify on, this already takes the selection into the face once
    List()->SetCurSel(index);
    CString text;
    List()->GetText(index, text);
    if (!text.IsEmpty()) {
        TakeIntoFace(text);
        Notify(CBN_SELCHANGE);
    }
    return index;
}

void CODComboBox::SetDroppedState(BOOL dropped, BOOL cancel)
{
    if (!dropped == !m_bDropped)
        return;
    m_bDropped = dropped;
    if (!dropped) {
        Notify(cancel ? CBN_SELENDCANCEL : CBN_SELENDOK);
        Notify(CBN_CLOSEUP);
    }
}

void CODComboBox::ToggleDropDown(BOOL cancel)
{
    if (m_bDropped) {
        // the state first: hiding the popup takes its focus, which would close it as cancelled
        SetDroppedState(FALSE, cancel);
        HidePopup();
        RepaintEdit();
        return;
    }
    m_bSwallowPress = FALSE;
    RECT face;
    GetWindowRect(&face);
    int left = face.left, top = face.bottom;
    if (GetSystemMetrics(SM_CYSCREEN) < face.bottom + m_nDropHeight)
        top = face.top - m_nDropHeight;
    if (GetSystemMetrics(SM_CXSCREEN) < face.left + m_nDropWidth)
        left = face.right - m_nDropWidth;
    if (!HasPopupList())
        return;
    BeforeDropping();
    m_bDropped = TRUE; // before the popup takes the focus, whose moves close it
    ::SetWindowPos(GetPopupWnd()->m_hWnd, HWND_NOTOPMOST, left, top, m_nDropWidth, m_nDropHeight, SWP_SHOWWINDOW);
    AfterDropping();
    if (CWnd* dialog = GetTopLevelParent()) {
        dialog->SendMessage(WM_NCACTIVATE, TRUE, 0);
        dialog->SendMessage(WM_SETREDRAW, TRUE, 0);
    }
    if (m_bDropped)
        Notify(CBN_DROPDOWN);
    RepaintEdit();
}

void CODComboBox::BeforeDropping()
{
    const int sel = List()->GetCurSel();
    if (sel >= 0)
        List()->SetTopIndex(sel);
}

void CODComboBox::OnDropButton() { ToggleDropDown(FALSE); }

BOOL CODComboBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const WORD code = HIWORD(wParam);
    if (code == LBN_SELCHANGE) {
        const int sel = GetCurSel();
        if (sel >= 0) {
            CString text;
            List()->GetText(sel, text);
            TakeIntoFace(text);
        }
        Notify(CBN_SELCHANGE);
    } else if (code == BN_KILLFOCUS) {
        RepaintEdit();
    } else if (code == EN_CHANGE && lParam && lParam == reinterpret_cast<LPARAM>(m_edit.m_hWnd)) {
        Notify(CBN_EDITCHANGE);
    }
    return CODNcMgrWnd::OnCommand(wParam, lParam);
}

BOOL CODComboBox::PreTranslateMessage(MSG* pMsg)
{
    if ((pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONDBLCLK)
        && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        const bool onButton = m_button.m_hWnd && pMsg->hwnd == m_button.m_hWnd;
        if (m_bSwallowPress) {
            m_bSwallowPress = FALSE;
            if (onButton)
                return TRUE;
        }
        if (m_bDropped) {
            SetDroppedState(FALSE, TRUE);
            HidePopup();
            POINT pt {};
            ::GetCursorPos(&pt);
            if (m_button.m_hWnd && ::WindowFromPoint(pt) == m_button.m_hWnd)
                return TRUE;
        }
    }
    return CODNcMgrWnd::PreTranslateMessage(pMsg);
}

void CODComboBox::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc) {
        CDC* dc = CDC::FromHandle(hdc);
        const RECT rc = ClientRectOf(*this);
        if (m_crBk != kNoColor)
            dc->FillSolidRect(&rc, m_crBk);
        dc->SetBkMode(TRANSPARENT);
        if (IsDropDownList())
            DrawSelection(dc, &rc);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CODComboBox::DrawSelection(CDC* dc, const RECT* rect)
{
    if (!dc || !rect || !List())
        return;
    ODListBoxItem item {};
    const int sel = List()->GetCurSel();
    if (sel < 0 || !List()->GetItem(sel, &item) || !(item.nMask & ODLB_TEXT) || !item.pszText)
        return;
    LOGFONT lf;
    List()->GetLogFont(&lf);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    dc->SetTextColor(List()->GetNormalTextColor());
    RECT rc = *rect;
    dc->DrawText(item.pszText, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc->SelectObject(old);
}

void CODComboBox::OnLButtonDown(UINT flags, CPoint)
{
    if (IsDropDownList() && !m_bDropped && m_button.m_hWnd)
        m_button.SendMessage(WM_LBUTTONDOWN, flags, 0);
    Default();
}

void CODComboBox::OnSetFocus(CWnd*)
{
    Notify(CBN_SETFOCUS);
    Default();
    if (m_edit.m_hWnd && ::GetFocus() != m_button.m_hWnd)
        m_edit.SetFocus();
}

void CODComboBox::OnKillFocus(CWnd*)
{
    Default();
    Notify(CBN_KILLFOCUS);
    RepaintEdit();
}

void CODComboBox::OnSize(UINT, int, int)
{
    Default();
    RECT win;
    GetWindowRect(&win);
    m_nDropWidth = win.right - win.left;
    const RECT client = ClientRectOf(*this);
    if (m_button.m_hWnd)
        m_button.MoveWindow(client.right - m_nButtonWidth, client.top, m_nButtonWidth, client.bottom - client.top);
    if (m_edit.m_hWnd)
        m_edit.MoveWindow(client.left, client.top, std::max(0, static_cast<int>(client.right - m_nButtonWidth)),
            client.bottom - client.top);
}

LRESULT CODComboBox::OnCbGetCurSel(WPARAM, LPARAM) { return GetCurSel(); }

LRESULT CODComboBox::OnCbSetCurSel(WPARAM wParam, LPARAM)
{
    const int index = static_cast<int>(wParam);
    if (index < 0 || index >= GetCount())
        return 0;
    return SetCurSel(index);
}

LRESULT CODComboBox::OnGetText(WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (IsPassword() || !out || size == 0)
        return 0;
    const CString& text = m_edit.GetText();
    int n = static_cast<int>(std::min<WPARAM>(static_cast<WPARAM>(text.GetLength()), size - 1));
    // never half a double-byte character
    if (n > 0 && n < text.GetLength() && CODEdit::IsTrailByte(text, n))
        --n;
    std::memcpy(out, static_cast<const char*>(text), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

LRESULT CODComboBox::OnGetTextLength(WPARAM, LPARAM) { return IsPassword() ? 0 : m_edit.GetText().GetLength(); }

LRESULT CODComboBox::OnSetText(WPARAM, LPARAM text)
{
    if (IsPassword())
        return 0;
    try {
        m_edit.SetText(text ? reinterpret_cast<const char*>(text) : "");
    } catch (const CException&) {
        return FALSE;
    }
    return TRUE;
}
