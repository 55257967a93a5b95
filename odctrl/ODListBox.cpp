/*
 * Keeps a vector of heap records and draws, hit-tests and scrolls them as one vertical stack of
 * rows. Row positions are not stored: ItemTop derives them from one fixed height or, with
 * LBS_OWNERDRAWVARIABLE, from the sum of the records' measured heights, and painting, mouse and
 * keyboard handling reach it through GetItemRect. Those rectangles are in scroll coordinates, so a
 * client point needs the scroll position added before it is compared with them. Once the window
 * exists, a change to the rows' total height must end in SetScrollSizes, or the scroll range no
 * longer matches the rows.
 */
#include "odctrl/ODListBox.h"

#include "host/gdi/brush.h"
#include "host/gdi/text.h"
#include "host/user/dialog.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODScrollBarCtrl.h"

#include <cstring>
#include <new>

IMPLEMENT_DYNCREATE(CODListBox, CODScrollCtrl)

COLORREF CODListBox::s_crNormalBk = GetSysColor(COLOR_WINDOW);
COLORREF CODListBox::s_crSelBk = GetSysColor(COLOR_HIGHLIGHT);
COLORREF CODListBox::s_crNormalText = GetSysColor(COLOR_WINDOWTEXT);
COLORREF CODListBox::s_crSelText = GetSysColor(COLOR_HIGHLIGHTTEXT);
// A COLORREF keeps blue in its high byte, so this is pure blue, not red.
COLORREF CODListBox::s_crHotText = 0xFF0000;


namespace {

constexpr int kDefaultItemHeight = 12;
constexpr int kLineStep = 14;

void FreeItem(ODListBoxItem* item)
{
    if (!item)
        return;
    delete[] item->pszText;
    delete item;
}

// Null text gives an allocated empty string, so a null result means only that memory ran out. The
// caller owns the copy and releases it with delete[].
char* CopyText(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new (std::nothrow) char[n + 1];
    if (!copy)
        return nullptr;
    if (n)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

} // namespace

BEGIN_MESSAGE_MAP(CODListBox, CODScrollCtrl)
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CODListBox::CODListBox()
    : m_nItemHeight(kDefaultItemHeight)
    , m_nHotItem(-1)
    , m_nAnchor(-1)
    , m_nTopIndex(-1)
    , m_nLastWidth(0)
    , m_nTotalWidth(0)
    , m_crNormalBk(s_crNormalBk)
    , m_crSelBk(s_crSelBk)
    , m_crNormalText(s_crNormalText)
    , m_crSelText(s_crSelText)
    , m_crHotText(s_crHotText)
    , m_lf {}
    , m_bNotify(TRUE)
{
    RegisterClass();
}

CODListBox::~CODListBox()
{
    // The window goes while the items and this class's handlers still exist, since destroying it
    // can send messages here. Overrides of a derived class are already out of reach at this point.
    if (m_hWnd)
        DestroyWindow();
    for (ODListBoxItem* item : m_vItems)
        FreeItem(item);
}

// Changes only the colours shared by all lists. A list that already exists paints with its own
// copies until ApplyTheme runs on it.
void CODListBox::LoadTheme()
{
    s_crNormalBk = ODGetColor("ODListBox", "ColorNormalBk", s_crNormalBk);
    s_crSelBk = ODGetColor("ODListBox", "ColorSelBk", s_crSelBk);
    s_crNormalText = ODGetColor("ODListBox", "ColorNormalText", s_crNormalText);
    s_crSelText = ODGetColor("ODListBox", "ColorSelText", s_crSelText);
    s_crHotText = ODGetColor("ODListBox", "ColorHotText", s_crHotText);
}

void CODListBox::ApplyTheme()
{
    m_crNormalBk = s_crNormalBk;
    m_crSelBk = s_crSelBk;
    m_crNormalText = s_crNormalText;
    m_crSelText = s_crSelText;
    m_crHotText = s_crHotText;
    if (m_hWnd)
        Invalidate(TRUE);
}

LRESULT CODListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ODGetThemeMessage()) {
        // The shared colours must be read before ApplyTheme copies them into this list. The
        // message still goes on to the base class afterwards.
        LoadTheme();
        ApplyTheme();
        Invalidate(TRUE);
    }
    return CODScrollCtrl::DefWindowProc(message, wParam, lParam);
}

int CODListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CODScrollCtrl::OnCreate(cs) == -1)
        return -1;
    ApplyTheme();
    RECT rc;
    GetClientRect(&rc);
    const SIZE page { rc.right, rc.bottom };
    const SIZE line { kLineStep, kLineStep };
    m_nItemHeight = kDefaultItemHeight;
    m_nTotalWidth = 0;
    // This happens once, before any item is involved, so the hook sees itemID and itemData as 0. A
    // hook that leaves itemHeight at 0 keeps the default of 12.
    if (GetStyle() & LBS_OWNERDRAWFIXED) {
        // the measured item governs the fixed height and the document's width
        MEASUREITEMSTRUCT mis {};
        mis.CtlType = ODT_LISTBOX;
        MeasureItem(&mis);
        m_nTotalWidth = static_cast<int>(mis.itemWidth);
        if (mis.itemHeight > 0)
            m_nItemHeight = static_cast<int>(mis.itemHeight);
    }
    SetScrollSizes(MM_TEXT, SIZE { m_nTotalWidth, 0 }, page, line);
    m_lf = ODDefaultLogFont(-12);
    m_nLastWidth = rc.right;
    ODSetWindowProps(m_hWnd, "ODListBox", ODPROP_LISTBOX);
    return 0;
}

void CODListBox::MeasureItem(LPMEASUREITEMSTRUCT) { }

void CODListBox::DrawItem(LPDRAWITEMSTRUCT) { }

// SendMessage is synchronous: the parent's handler runs before this returns and may query the
// list, so callers update the selection first. The control ID travels in the low word of wParam
// and the code in the high word.
void CODListBox::Notify(WORD code)
{
    if (!m_bNotify || !m_hWnd)
        return;
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

int CODListBox::MeasureHeight(int index)
{
    if (!(GetStyle() & LBS_OWNERDRAWVARIABLE))
        return m_nItemHeight;
    MEASUREITEMSTRUCT mis {};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    mis.itemID = static_cast<UINT>(index);
    // The item must already be in the vector, because its data is read from there. That is why
    // InsertItem inserts first and measures second.
    mis.itemData = m_vItems[static_cast<size_t>(index)]->dwData;
    MeasureItem(&mis);
    return static_cast<int>(mis.itemHeight);
}

void CODListBox::UpdateTotalHeight()
{
    if (!m_hWnd)
        return;
    // ItemTop of the count is the sum of all heights, so it serves as the document height. The
    // page and line steps stay as they were.
    SetScrollSizes(MM_TEXT, SIZE { m_nTotalWidth, ItemTop(GetCount()) }, m_pageDev, m_lineDev);
}

int CODListBox::AddString(const char* text)
{
    // Dropping const is harmless here: InsertItem only reads the text and stores its own copy.
    ODListBoxItem item { 0, const_cast<char*>(text), 0, 0, ODLB_TEXT, -1, 0 };
    return InsertItem(GetCount(), &item);
}

int CODListBox::InsertItem(int index, const ODListBoxItem* item)
{
    if (!item)
        return -1;
    // Growing first means the insert below needs no allocation and cannot throw, which would leak
    // the new record. Room is added for ten items at a time.
    if (m_vItems.size() == m_vItems.capacity()) {
        try {
            m_vItems.reserve(m_vItems.size() + 10);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    auto* copy = new (std::nothrow) ODListBoxItem(*item);
    if (!copy)
        return -1;
    // The record was copied whole, so its text pointer is still the caller's. It is cleared before
    // anything can fail, so the list never frees memory it does not own.
    copy->dwState = 0;
    copy->pszText = nullptr;
    if (item->nMask & ODLB_TEXT) {
        copy->pszText = CopyText(item->pszText);
        if (!copy->pszText) {
            delete copy;
            return -1;
        }
    }
    const int n = GetCount();
    // With 3 items, index -5 becomes 0 and index 7 becomes 3, which appends.
    const int at = index <= 0 ? 0 : (index >= n ? n : index);
    m_vItems.insert(m_vItems.begin() + at, copy);
    // Without a window nothing is measured, and the record keeps the nHeight it came with.
    if (m_hWnd) {
        if (GetStyle() & LBS_OWNERDRAWVARIABLE)
            copy->nHeight = MeasureHeight(at);
        UpdateTotalHeight();
    }
    return GetCount() - 1;
}

void CODListBox::GetText(int index, CString& out) const
{
    out.Empty();
    if (index >= 0 && index < GetCount() && m_vItems[static_cast<size_t>(index)]->pszText)
        out = m_vItems[static_cast<size_t>(index)]->pszText;
}

// The copy is shallow: the caller must neither free pszText nor use it after the item is gone.
BOOL CODListBox::GetItem(int index, ODListBoxItem* out) const
{
    if (!out || index < 0 || index >= GetCount())
        return FALSE;
    *out = *m_vItems[static_cast<size_t>(index)];
    return TRUE;
}

DWORD CODListBox::GetItemData(int index) const
{
    return index >= 0 && index < GetCount() ? m_vItems[static_cast<size_t>(index)]->dwData : 0;
}

void CODListBox::SetItemData(int index, DWORD data)
{
    if (index >= 0 && index < GetCount())
        m_vItems[static_cast<size_t>(index)]->dwData = data;
}

int CODListBox::GetCurSel() const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_vItems[static_cast<size_t>(i)]->dwState & ODLB_SELECTED)
            return i;
    return -1;
}

// An index out of range, such as -1, clears the selection and still notifies. The list is not
// scrolled to the item.
void CODListBox::SetCurSel(int index)
{
    if (IsMultiSel())
        return;
    ClearSelection();
    if (index >= 0 && index < GetCount())
        m_vItems[static_cast<size_t>(index)]->dwState |= ODLB_SELECTED;
    Notify(LBN_SELCHANGE);
    if (m_hWnd)
        Invalidate(FALSE);
}

// Leaves the other items' flags alone, even in a single-selection list, and sends no notification.
void CODListBox::SetSel(int index, BOOL select)
{
    if (index < 0 || index >= GetCount())
        return;
    DWORD& state = m_vItems[static_cast<size_t>(index)]->dwState;
    state = select ? (state | ODLB_SELECTED) : (state & ~ODLB_SELECTED);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CODListBox::ClearSelection()
{
    for (ODListBoxItem* item : m_vItems)
        item->dwState &= ~ODLB_SELECTED;
}

int CODListBox::GetItemHeight(int index) const
{
    if ((GetStyle() & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < GetCount())
        return m_vItems[static_cast<size_t>(index)]->nHeight;
    return m_nItemHeight;
}

// With fixed heights this is a product: item 3 at height 12 starts at 36. With variable heights it
// walks all earlier items, so its cost grows with the index.
int CODListBox::ItemTop(int index) const
{
    if (!(GetStyle() & LBS_OWNERDRAWVARIABLE))
        return index * m_nItemHeight;
    int top = 0;
    for (int i = 0; i < index && i < GetCount(); ++i)
        top += m_vItems[static_cast<size_t>(i)]->nHeight;
    return top;
}

void CODListBox::GetItemRect(int index, RECT* out) const
{
    if (!out)
        return;
    RECT client {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &client);
    out->left = client.left;
    out->right = client.right;
    out->top = client.top + ItemTop(index);
    out->bottom = out->top + GetItemHeight(index);
}

RECT CODListBox::VisibleArea()
{
    RECT rc;
    GetClientRect(&rc);
    const POINT pos = GetScrollPosition();
    OffsetRect(&rc, pos.x, pos.y);
    return rc;
}

BOOL CODListBox::IsItemVisible(int index, RECT* out, BOOL partly)
{
    RECT rc;
    GetItemRect(index, &rc);
    // The caller receives the rectangle in scroll coordinates, as OnDraw needs it; only the local
    // copy is shifted to client coordinates for the test.
    if (out)
        *out = rc;
    const POINT pos = GetScrollPosition();
    OffsetRect(&rc, -pos.x, -pos.y);
    RECT client;
    GetClientRect(&client);
    if (partly) // an empty item strictly inside counts, so drawing goes on past it
        return rc.top < client.bottom && rc.bottom > client.top && rc.left < client.right && rc.right > client.left;
    return rc.left >= client.left && rc.right <= client.right && rc.top >= client.top && rc.bottom <= client.bottom;
}

// Binary search for the first bottom strictly greater than y. With five items of height 12 and y =
// 24, item 2 (bottom 36) lowers hi to 2, item 1 (bottom 24) raises lo to 2, and the result is 2.
int CODListBox::FirstEndingBelow(int y) const
{
    // item bottoms never decrease with the index, so the search runs until its bounds meet
    int lo = 0, hi = GetCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        RECT rc;
        GetItemRect(mid, &rc);
        if (rc.bottom > y)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int CODListBox::GetTopIndex()
{
    const RECT vis = VisibleArea();
    const int first = FirstEndingBelow(vis.top);
    m_nTopIndex = -1;
    // The count means that all items end above the visible area. An item that starts at or below
    // its bottom edge is rejected as well.
    if (first < GetCount()) {
        RECT rc;
        GetItemRect(first, &rc);
        if (rc.top < vis.bottom)
            m_nTopIndex = first;
    }
    return m_nTopIndex;
}

int CODListBox::HitTest(int x, int y)
{
    const POINT pos = GetScrollPosition();
    const POINT pt { x + pos.x, y + pos.y };
    const int first = FirstEndingBelow(pt.y);
    if (first >= GetCount())
        return -1;
    RECT rc;
    GetItemRect(first, &rc);
    // The search looks only at bottoms, so this check rejects points above the item or beside it.
    return PtInRect(&rc, pt) ? first : -1;
}

void CODListBox::SetTopIndex(int index)
{
    // the bar's own state: a list in a hidden drop-down is scrolled before it is shown
    CODScrollBarCtrl* bar = GetScrollBar(SB_VERT);
    // Without a vertical bar the position is forced to 0, whatever the index.
    const bool vert = bar ? bar->IsVisibleBar() != FALSE : (GetStyle() & WS_VSCROLL) != 0;
    const int clamped = index < 0 ? 0 : (index > GetCount() ? GetCount() : index);
    SCROLLINFO si { sizeof si, SIF_POS, 0, 0, 0, vert ? ItemTop(clamped) : 0, 0 };
    SetScrollInfo(SB_VERT, &si, TRUE);
    Invalidate(FALSE);
}

void CODListBox::OnDraw(CDC* dc)
{
    const COLORREF oldText = dc->GetTextColor();
    dc->SetBkMode(TRANSPARENT);
    const RECT vis = VisibleArea();
    const DWORD style = GetStyle();
    if (!(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) {
        // A colour of -1 means no fill, here and for the single rows, so what is already on the
        // device context stays.
        if (m_crNormalBk != static_cast<COLORREF>(-1))
            dc->FillSolidRect(&vis, m_crNormalBk);
        CFont font;
        font.CreateFontIndirect(&m_lf);
        CFont* oldFont = dc->SelectObject(&font);
        RECT rc;
        // The visibility test also fills rc for the drawing below and ends the loop at the first
        // row under the client area. A top index of -1 draws no rows.
        for (int i = GetTopIndex(); i >= 0 && i < GetCount() && IsItemVisible(i, &rc, TRUE); ++i) {
            const ODListBoxItem* item = m_vItems[static_cast<size_t>(i)];
            if (!(item->nMask & ODLB_TEXT) || !item->pszText)
                continue;
            // The highlight follows the hot item, not ODLB_SELECTED; only the owner-draw branch
            // passes the selected flag on.
            const bool hot = i == m_nHotItem;
            const COLORREF bk = hot ? m_crSelBk : m_crNormalBk;
            if (bk != static_cast<COLORREF>(-1))
                dc->FillSolidRect(&rc, bk);
            dc->SetTextColor(hot ? m_crSelText : m_crNormalText);
            dc->DrawText(item->pszText, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        // The old font must go back before the local CFont is destroyed, because GDI does not
        // delete an object properly while it is selected.
        dc->SelectObject(oldFont);
    } else {
        DRAWITEMSTRUCT dis {};
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = m_hWnd;
        dis.hDC = dc->m_hDC;
        dis.rcItem = vis;
        // The first call covers the whole visible area as background, with itemID 0 and no real
        // item behind it. Overrides must tell it from the row calls by itemAction: ODA_DRAWENTIRE
        // here, ODA_SELECT for rows.
        DrawItem(&dis);
        RECT rc;
        for (int i = GetTopIndex(); i >= 0 && i < GetCount() && IsItemVisible(i, &rc, TRUE); ++i) {
            const ODListBoxItem* item = m_vItems[static_cast<size_t>(i)];
            dis.itemAction = ODA_SELECT;
            dis.itemID = static_cast<UINT>(i);
            dis.itemData = item->dwData;
            dis.itemState = ((item->dwState & ODLB_SELECTED) ? ODS_SELECTED : 0) | (i == m_nHotItem ? ODS_HOTLIGHT : 0);
            dis.rcItem = rc;
            DrawItem(&dis);
        }
    }
    dc->SetTextColor(oldText);
}

void CODListBox::OnSize(UINT type, int cx, int cy)
{
    CODScrollCtrl::OnSize(type, cx, cy);
    if (!(GetStyle() & LBS_OWNERDRAWVARIABLE))
        return;
    RECT rc;
    GetClientRect(&rc);
    // Variable heights may depend on the width, so only a new width measures every item again; a
    // change of height alone needs none of it.
    if (rc.right == m_nLastWidth)
        return;
    m_nLastWidth = rc.right;
    for (int i = 0; i < GetCount(); ++i)
        m_vItems[static_cast<size_t>(i)]->nHeight = MeasureHeight(i);
    SetScrollSizes(MM_TEXT, SIZE { m_nTotalWidth, ItemTop(GetCount()) }, SIZE { rc.right, rc.bottom }, m_lineDev);
}

// Claims the erase as done so that Windows does not paint the background before OnDraw does, which
// would flicker.
BOOL CODListBox::OnEraseBkgnd(CDC*) { return TRUE; }

void CODListBox::OnMouseMove(UINT, CPoint point)
{
    Default();
    const int hot = HitTest(point.x, point.y);
    // Movement within one row ends here, which avoids a repaint for every mouse message.
    if (hot == m_nHotItem)
        return;
    m_nHotItem = hot;
    // A newly entered row becomes the only selected one, without notifying the parent. Leaving the
    // rows resets the hot item but keeps the selection.
    if (hot >= 0) {
        ClearSelection();
        m_vItems[static_cast<size_t>(hot)]->dwState |= ODLB_SELECTED;
    }
    Invalidate(FALSE);
}

void CODListBox::OnLButtonDown(UINT flags, CPoint point)
{
    Default();
    SetFocus();
    const int hit = HitTest(point.x, point.y);
    if (hit >= 0) {
        DWORD& state = m_vItems[static_cast<size_t>(hit)]->dwState;
        const DWORD style = GetStyle();
        if (style & LBS_MULTIPLESEL) {
            state ^= ODLB_SELECTED;
        } else if (style & LBS_EXTENDEDSEL) {
            // Ctrl toggles one item and makes it the anchor of later ranges.
            if (flags & MK_CONTROL) {
                state ^= ODLB_SELECTED;
                m_nAnchor = hit;
            } else if (flags & MK_SHIFT) {
                // Shift replaces the selection with the range between anchor and click, in either
                // direction: anchor 5 and a click on 2 select 2 to 5. The anchor stays, so another
                // Shift click spans from the same item; without a valid anchor the range starts at
                // 0.
                ClearSelection();
                const int from = m_nAnchor >= 0 && m_nAnchor < GetCount() ? m_nAnchor : 0;
                for (int i = from < hit ? from : hit; i <= (from < hit ? hit : from); ++i)
                    m_vItems[static_cast<size_t>(i)]->dwState |= ODLB_SELECTED;
            } else {
                ClearSelection();
                state |= ODLB_SELECTED;
                m_nAnchor = hit;
            }
        } else {
            ClearSelection();
            state |= ODLB_SELECTED;
        }
        // Both codes go out for each click on an item, even when the selection ends up the same.
        Notify(ODLBN_CLICKED);
        Notify(LBN_SELCHANGE);
    }
    Invalidate(FALSE);
}

void CODListBox::OnLButtonDblClk(UINT, CPoint)
{
    Notify(LBN_DBLCLK);
    Default();
}

void CODListBox::OnKeyDown(UINT key, UINT, UINT)
{
    Default();
    // Must be read before the flags are cleared, since the current selection exists only in them.
    const int old = GetCurSel();
    ClearSelection();
    int now = key == VK_UP ? old - 1 : key == VK_DOWN ? old + 1 : old;
    const int n = GetCount();
    if (n == 0) {
        // nothing to select: nothing changed
        Invalidate(FALSE);
        return;
    }
    // The selection wraps around: with 3 items, Down from 2 gives 3 and then 0, while Up from 0
    // gives -1 and then 2. Down with nothing selected moves from -1 to 0.
    if (now < 0)
        now = n - 1;
    else if (now >= n)
        now = 0;
    m_nHotItem = now;
    m_vItems[static_cast<size_t>(now)]->dwState |= ODLB_SELECTED;
    Invalidate(FALSE);
    // A row that is partly visible counts as visible and causes no scrolling. Otherwise the ends
    // of the list get fixed positions, and steps in between move by two rows, for example 24 at
    // height 12.
    if (!IsItemVisible(now, nullptr, TRUE)) {
        int pos = GetScrollPos(SB_VERT);
        if (now == 0)
            pos = 0;
        else if (now == n - 1)
            pos = ItemTop(now);
        else if (key == VK_UP)
            pos -= 2 * GetItemHeight(now);
        else if (key == VK_DOWN)
            pos += 2 * GetItemHeight(now);
        SetScrollPos(SB_VERT, pos, TRUE);
    }
    if (now != old)
        Notify(LBN_SELCHANGE);
}

// Without DLGC_WANTARROWS a dialog would use the arrow keys to move the focus, and OnKeyDown would
// not see them.
UINT CODListBox::OnGetDlgCode() { return static_cast<UINT>(Default()) | DLGC_WANTARROWS; }

void CODListBox::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // The scroll message carries only 16 bits of thumb position, which a list taller than 65535
    // pixels exceeds, so the full value is fetched from the scroll info. If that fails, the
    // message's own value is used.
    if (code == SB_THUMBTRACK) {
        SCROLLINFO si { sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0 };
        if (GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS))
            pos = static_cast<UINT>(si.nTrackPos);
    }
    CODScrollCtrl::OnVScroll(code, pos, bar);
}

void CODListBox::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // The same 16-bit limit applies to the horizontal thumb when the document is very wide.
    if (code == SB_THUMBTRACK) {
        SCROLLINFO si { sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0 };
        if (GetScrollInfo(SB_HORZ, &si, SIF_TRACKPOS))
            pos = static_cast<UINT>(si.nTrackPos);
    }
    CODScrollCtrl::OnHScroll(code, pos, bar);
}
