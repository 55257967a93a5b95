// The list control's hit testing, selection, mouse and keys, editing, header notifications,
// sorting, searching and deletion.
#include "odctrl/ODListCtrl.h"

#include "host/gdi/dc.h"
#include "host/gdi/text.h"
#include "host/user/commctrl.h"
#include "host/user/input.h"
#include "host/user/scrollbar.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODListEdit.h"
#include "platform/LogFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The high bit of GetKeyState means the key was down when the message now being handled was
// queued, so a modifier released since then still counts.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Left and top belong to the rectangle, right and bottom do not. Rows stacked edge to edge
// therefore never both claim a point: with rows 20..38 and 38..56, y = 38 belongs to the second.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

} // namespace

// Goes from display position to header item through m_columnOrder and takes the width from the
// header control, not from the column record. A position out of range or a failed header call
// gives 0, so sums over columns stay usable.
int CODListCtrl::ColumnWidth(int displayColumn)
{
    if (displayColumn < 0 || static_cast<size_t>(displayColumn) >= m_columnOrder.size())
        return 0;
    HDITEM hdi {};
    hdi.mask = HDI_WIDTH;
    return m_header.GetItem(m_columnOrder[static_cast<size_t>(displayColumn)], &hdi) ? hdi.cxy : 0;
}

// A nonzero reply is handed back unchanged; ChangeSelected and OnLButtonDown read it as a refusal
// to the "changing" and "expanding" codes. The node is looked up for real rows of a tree, so the
// entry row (-1) travels without one.
LRESULT CODListCtrl::NotifyItem(int code, int row, int column, int a, LPARAM b)
{
    ODListNotify nm;
    nm.hdr.code = static_cast<UINT>(code);
    nm.row = row;
    nm.column = column;
    nm.value = a;
    nm.itemData = b;
    if (row >= 0 && (m_dwStyle & ODLS_TREE))
        nm.node = GetNode(row);
    return Notify(&nm.hdr);
}

// Reports a filled hit result to the owner. The row's item data is added just for lists that hold
// their own records, and after a bounds check, because hit.row may also be -1 (entry row) or -2
// (nothing hit).
LRESULT CODListCtrl::NotifyHit(int code, UINT keys, const ODListHitInfo& hit)
{
    ODListNotify nm;
    nm.hdr.code = static_cast<UINT>(code);
    nm.key = static_cast<int>(keys);
    nm.x = hit.pt.x;
    nm.y = hit.pt.y;
    nm.flags = hit.flags;
    nm.row = hit.row;
    nm.column = hit.column;
    nm.node = hit.node;
    if (!(m_dwStyle & ODLS_VIRTUAL) && hit.row >= 0 && static_cast<size_t>(hit.row) < m_rows.size())
        nm.itemData = m_rows[static_cast<size_t>(hit.row)].itemData;
    return Notify(&nm.hdr);
}

// ---------------------------------------------------------------------------------------------
// Hit testing.

int CODListCtrl::HitTest(ODListHitInfo* info)
{
    // Takes info->pt as input and overwrites the rest. The result is a row index, -1 for the entry
    // row or -2 for no row; a row can be returned with ODLHT_NOWHERE set when the point misses its
    // columns or the label.
    if (!info)
        return -2;
    const POINT pt = info->pt;
    *info = ODListHitInfo {};
    // The reset above wipes the caller's point too, which is why it was copied out first and is
    // put back here.
    info->pt = pt;
    RECT entry = m_rcEntryRow;
    // A strip at the bottom of the entry row, two dialog frame heights tall, does not count as
    // part of it.
    entry.bottom -= 2 * GetSystemMetrics(SM_CYDLGFRAME);
    const bool inEntry = (m_dwStyle & ODLS_ENTRYROW) && Contains(entry, pt);
    if (!inEntry && !Contains(m_rcItems, pt)) {
        // These tests are independent, so a point beyond a corner gets two flags, for instance
        // ODLHT_ABOVE with ODLHT_TOLEFT.
        if (pt.y < m_rcItems.top)
            info->flags |= ODLHT_ABOVE;
        if (pt.y >= m_rcItems.bottom)
            info->flags |= ODLHT_BELOW;
        if (pt.x < m_rcItems.left)
            info->flags |= ODLHT_TOLEFT;
        if (pt.x >= m_rcItems.right)
            info->flags |= ODLHT_TORIGHT;
        return -2;
    }
    const int hpos = GetScrollPosition(SB_HORZ, FALSE);
    // Client x of the first column's left edge. It moves left as the page scrolls: with
    // m_rcItems.left at 0 and a scroll position of 30 it is -30.
    const int left = m_rcItems.left - hpos;
    RECT rowRect {};
    // The entry row ends where the columns end; to the right of them the point falls through to
    // ODLHT_NOWHERE.
    if (inEntry && pt.x >= left && pt.x < left + m_nTotalWidth) {
        info->row = info->displayRow = -1;
        info->flags |= ODLHT_ONENTRYROW;
        rowRect = entry;
    } else if (inEntry) {
        info->flags |= ODLHT_NOWHERE;
        return -2;
    } else {
        if (m_nDisplayCount == 0) {
            info->flags |= ODLHT_NOWHERE;
            return -2;
        }
        int y = m_rcItems.top;
        bool found = false;
        // Rows can differ in height, so the row is found by walking down from the top visible one
        // and adding heights up, not by a division. The walk stops at the bottom of the item area.
        for (int d = GetScrollPosition(SB_VERT, FALSE); d < m_nDisplayCount && y < m_rcItems.bottom; ++d) {
            ODListRow* row = GetRowRecord(DisplayToRow(d), -1, ODLIF_EXTRAHEIGHT);
            const int extra = (m_bExtraHeight && row) ? row->extraHeight : 0;
            const RECT r { left, y, left + m_nTotalWidth, y + m_nRowHeight + extra };
            y = r.bottom;
            if (!Contains(r, pt))
                continue;
            info->displayRow = d;
            info->row = DisplayToRow(d);
            if (m_dwStyle & ODLS_TREE)
                info->node = GetNode(info->row);
            // Below the normal row height lies the row's extra area, which has no columns, so the
            // search ends here. With m_nRowHeight 18, extra 10 and a row starting at 20, the row
            // covers 20..48 and y = 40 is in the extra part, which begins at 38.
            if (pt.y >= r.top + m_nRowHeight) {
                info->flags |= ODLHT_ONEXTRA;
                info->rect = RECT { r.left, r.top + m_nRowHeight, r.right, r.bottom };
                return info->row;
            }
            rowRect = r;
            found = true;
            break;
        }
        if (!found) {
            info->flags |= ODLHT_NOWHERE;
            return -2;
        }
    }
    // the column
    RECT cell = rowRect;
    // Cells cover the normal row height; the extra area was dealt with in the row walk.
    cell.bottom = cell.top + m_nRowHeight;
    bool hitColumn = false;
    if ((m_dwStyle & ODLS_TREE) && info->node && info->node->spanColumn >= 0 && info->row >= 0) {
        // one cell across the whole row, with its button, image and check box as in column 0
        info->column = info->node->spanColumn;
        info->displayColumn = 0;
        hitColumn = true;
    }
    // A spanning row has its column already, and a count of 0 skips the header search for it.
    const int count = hitColumn ? 0 : m_header.GetItemCount();
    for (int i = 0; i < count; ++i) {
        // Header rectangles do not scroll with the page, so the scroll position is added to the
        // point for the comparison and taken off again when the cell is placed.
        RECT item;
        if (!m_header.GetItemRect(i, &item) || pt.x + hpos < item.left || pt.x + hpos >= item.right)
            continue;
        info->column = ColumnOfHeaderItem(i);
        info->displayColumn = FindColumn(info->column);
        cell.left = item.left - hpos + m_rcItems.left;
        cell.right = item.right - hpos + m_rcItems.left;
        hitColumn = true;
        break;
    }
    if (!hitColumn) {
        info->flags |= ODLHT_NOWHERE;
        return info->row;
    }
    // the part of the cell
    ODListItem item;
    // Text is left out because no buffer is supplied; the parts of the cell follow from indent,
    // state and the image bits that GetItem leaves in the mask.
    item.mask = ODLIF_ALL & ~ODLIF_TEXT;
    item.row = info->row;
    item.column = info->column;
    GetItem(&item);
    // Indentation applies to the first displayed column, one row height per level, and the expand
    // button fills the last of these squares. With indent 2, row height 18 and a cell starting at
    // 0, content starts at 36 and the button covers 18..36.
    if (info->displayColumn == 0 && item.indent > 0) {
        cell.left += item.indent * m_nRowHeight;
        if ((item.state & (ODLIS_COLLAPSED | ODLIS_EXPANDED)) && pt.x >= cell.left - m_nRowHeight && pt.x < cell.left) {
            info->flags |= ODLHT_ONBUTTON;
            info->rect = RECT { cell.left - m_nRowHeight, cell.top, cell.left, cell.top + m_nRowHeight };
            return info->row;
        }
    }
    info->rect = cell;
    const int m = m_nTextMargin;
    const bool image = (item.mask & ODLIF_IMAGE) && m_pImageList;
    const bool kind = (item.mask & ODLIF_STATEIMAGE) != 0;
    int x = cell.left;
    // The zones adjoin without gaps. With margin 3, image width 16, state image width 13 and the
    // cell at 0, the image takes x below 22, x then becomes 19, the state image takes up to 38,
    // and the label starts at 38.
    if (image && pt.x < x + 2 * m + m_cxImage) {
        info->flags |= ODLHT_ONIMAGE;
        return info->row;
    }
    if (image)
        x += m + m_cxImage;
    if (kind && pt.x < x + m + m_cxStateImage + m) {
        info->flags |= ODLHT_ONSTATEIMAGE;
        return info->row;
    }
    if (kind)
        x += m + m_cxStateImage;
    info->flags |= (pt.x >= x + m && pt.x < cell.right - m) ? ODLHT_ONLABEL : ODLHT_NOWHERE;
    return info->row;
}

// ---------------------------------------------------------------------------------------------
// Selection.

BOOL CODListCtrl::ChangeSelected(int display, BOOL select, BOOL toggle, BOOL notify)
{
    // Works on a display position and returns TRUE only when the selection bit was really changed.
    // With toggle set, select is ignored.
    const UINT old = GetRowState(display);
    UINT state = old;
    if (toggle)
        state ^= ODLIS_SELECTED;
    else if (select)
        state |= ODLIS_SELECTED;
    else
        state &= ~ODLIS_SELECTED;
    // A row already in the wanted state causes no notification, so selecting an overlapping range
    // reports just the rows that change.
    if (state == old)
        return FALSE;
    const int row = DisplayToRow(display);
    // The owner is asked before the change and a nonzero reply cancels it. The value sent is the
    // complete new state, not the selection bit alone.
    if (notify && NotifyItem(ODLN_STATECHANGING, row, -1, static_cast<int>(state), 0))
        return FALSE;
    SetItemState(row, state, ODLIS_SELECTED);
    if (notify)
        NotifyItem(ODLN_STATECHANGED, row, -1, static_cast<int>(state), 0);
    return TRUE;
}

// Takes display positions, lo and hi included. SelectRange calls it after selecting the new range,
// so the owner hears of the new rows before the old ones are released.
void CODListCtrl::DeselectOutside(int lo, int hi, BOOL notify)
{
    // The loop runs over a copy, so a change to m_selection made by a state update or by the
    // owner's notification handler cannot invalidate the iterator.
    const std::list<int> selected = m_selection;
    for (int row : selected) {
        const int d = RowToDisplay(row);
        if (d >= lo && d <= hi)
            continue;
        if (d == -2) {
            // a row no longer shown leaves the selection quietly
            SetItemState(row, 0, ODLIS_SELECTED);
            continue;
        }
        ChangeSelected(d, FALSE, FALSE, notify);
        InvalidateRow(d, -2, FALSE);
    }
}

// first is where the focus lands and last is the other end, normally the anchor; either may be the
// larger. With select FALSE the focus moves and the selection stays as it is.
BOOL CODListCtrl::SelectRange(int first, int last, BOOL select, BOOL keepOthers, BOOL toggle, BOOL notify)
{
    // With single selection the range shrinks to first, and the old selection is dropped without
    // notifications. Because that happens before the toggle, a Ctrl+click on the selected row
    // clears it and then selects it again.
    if (m_dwStyle & ODLS_SINGLESEL) {
        last = first;
        keepOthers = FALSE;
        if (select) {
            for (int row : std::list<int>(m_selection))
                SetItemState(row, 0, ODLIS_SELECTED);
            if (m_hWnd)
                Invalidate(FALSE);
        }
    }
    // A focus row of -2 means there is no focus, and -1 is the entry row, so -1 and up carry a
    // focus bit that must be cleared before the focus moves.
    if (m_nFocusRow >= -1 && m_nFocusRow != first) {
        SetRowState(m_nFocusRow, 0, ODLIS_FOCUSED);
        InvalidateRow(m_nFocusRow, -2, FALSE);
    }
    m_nFocusRow = first;
    if (first >= -1)
        SetRowState(first, ODLIS_FOCUSED, ODLIS_FOCUSED);
    // ChangeSelected needs valid positions, yet the anchor passed as last may be stale or -2; the
    // bounds test in the loop skips such positions.
    const int lo = std::min(first, last), hi = std::max(first, last);
    if (select) {
        for (int d = lo; d <= hi; ++d)
            if (d >= -1 && d < m_nDisplayCount)
                ChangeSelected(d, TRUE, toggle, notify);
        InvalidateRow(lo, lo == hi ? -2 : hi, FALSE);
        if (!keepOthers)
            DeselectOutside(lo, hi, notify);
    } else {
        InvalidateRow(lo, -2, FALSE);
    }
    // Paints now instead of waiting for the message queue to empty, so the focus keeps up while a
    // key repeats.
    if (m_hWnd)
        UpdateWindow();
    return TRUE;
}

// Sends no state notifications and leaves the focus row alone. Rows without a display position,
// such as children of a collapsed node, cannot be reached by SetRowState, so their record is
// changed directly.
void CODListCtrl::ClearSelection()
{
    for (int row : m_selection) {
        const int d = RowToDisplay(row);
        if (d >= -1)
            SetRowState(d, 0, ODLIS_SELECTED);
        else if (row >= 0 && static_cast<size_t>(row) < m_rows.size())
            m_rows[static_cast<size_t>(row)].state &= ~ODLIS_SELECTED;
        InvalidateRow(d, -2, FALSE);
    }
    m_selection.clear();
}

// ---------------------------------------------------------------------------------------------
// Mouse.

void CODListCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    // The order matters: focus, hit test, expand button, selection, editing, and last the click
    // notification, so the owner sees the new selection when ODLN_CLICK arrives.
    SetFocus();
    ODListHitInfo hit;
    hit.pt = point;
    HitTest(&hit);
    // A click on the expand button toggles the node and ends here, leaving selection and focus
    // untouched. If the owner refuses ODLN_EXPANDING, the click is handled like one on the row.
    if ((m_dwStyle & ODLS_TREE) && (hit.flags & ODLHT_ONBUTTON) && hit.node) {
        if (!NotifyItem(ODLN_EXPANDING, hit.row, hit.column, 0, 0)) {
            Expand(hit.node, 2);
            NotifyItem(ODLN_EXPANDED, hit.row, hit.column, 0, 0);
            return;
        }
    }
    // SelectRange overwrites the focus, so the old cell is kept to recognise a second click on the
    // same cell further down.
    const int oldFocusRow = m_nFocusRow, oldFocusColumn = m_nFocusColumn;
    m_nFocusColumn = -1;
    // Columns marked ODLCF_NOFOCUS leave m_nFocusColumn at -1: the row gets the focus but no cell
    // does. The stored value is a display position, not a column id.
    if ((m_dwStyle & ODLS_CELLFOCUS) && hit.column >= 0) {
        const ODListColumn* column = Column(hit.column);
        if (column && !(column->format & ODLCF_NOFOCUS))
            m_nFocusColumn = hit.displayColumn;
    }
    // A click on no row clears the selection but keeps the focus row and the anchor for a later
    // Shift+click.
    if (hit.displayRow == -2) {
        ClearSelection();
    } else {
        const int p = hit.displayRow;
        const bool shift = (flags & MK_SHIFT) != 0, ctrl = (flags & MK_CONTROL) != 0;
        // Shift+Ctrl adds the range to the selection and moves the anchor.
        if (shift && ctrl) {
            SelectRange(p, m_nAnchor, TRUE, TRUE, FALSE, TRUE);
            m_nAnchor = p;
        } else if (shift) {
            // Shift alone keeps the anchor, so further Shift+clicks pivot on the same row: with
            // the anchor at 3, clicking 7 selects 3..7 and then clicking 1 selects 1..3.
            SelectRange(p, m_nAnchor, TRUE, FALSE, FALSE, TRUE);
        } else if (ctrl) {
            SelectRange(p, p, TRUE, TRUE, TRUE, TRUE);
            m_nAnchor = p;
        } else {
            SelectRange(p, p, TRUE, FALSE, FALSE, TRUE);
            m_nAnchor = p;
            // A plain click starts editing when the cell clicked already had the focus, so the
            // first click on a cell merely moves there. The entry row can be edited this way even
            // without ODLS_CELLFOCUS.
            if (p == oldFocusRow && m_nFocusColumn == oldFocusColumn && m_nFocusColumn >= 0
                && (p == -1 || (m_dwStyle & ODLS_CELLFOCUS)))
                BeginEdit(m_nFocusRow, m_nFocusColumn, 1);
        }
    }
    if (NotifyHit(ODLN_CLICK, flags, hit))
        CWnd::OnLButtonDown(flags, point);
}

void CODListCtrl::OnRButtonDown(UINT flags, CPoint point)
{
    SetFocus();
    ODListHitInfo hit;
    hit.pt = point;
    HitTest(&hit);
    // A right click on a row that is already selected keeps the whole selection, so a context menu
    // can act on several rows. On an unselected row it selects that row alone.
    if (hit.displayRow >= -1 && !(flags & (MK_SHIFT | MK_CONTROL)) && !(GetRowState(hit.displayRow) & ODLIS_SELECTED)) {
        SelectRange(hit.displayRow, hit.displayRow, TRUE, FALSE, FALSE, TRUE);
        m_nAnchor = hit.displayRow;
    }
    if (NotifyHit(ODLN_RCLICK, flags, hit))
        CWnd::OnRButtonDown(flags, point);
}

void CODListCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    ODListHitInfo hit;
    hit.pt = point;
    HitTest(&hit);
    // A nonzero reply to ODLN_DBLCLK passes the message to the base class and prevents the toggle
    // below. Windows sends the first click of the pair as an ordinary button-down, so
    // OnLButtonDown has already moved the selection.
    if (NotifyHit(ODLN_DBLCLK, flags, hit)) {
        CWnd::OnLButtonDblClk(flags, point);
        return;
    }
    if ((m_dwStyle & ODLS_TREE) && hit.node && hit.node->firstChild) {
        Expand(hit.node, 2);
        NotifyItem(ODLN_EXPANDED, hit.row, hit.column, 0, 0);
    }
}

void CODListCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // Hover labels are skipped while a mouse button is held, while the list lacks focus, and while
    // a cell is being edited.
    if (!(flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && m_bHasFocus && (m_dwStyle & ODLS_HOVERLABEL) && !m_hEdit) {
        ODListHitInfo hit;
        hit.pt = point;
        HitTest(&hit);
        if ((hit.flags & ODLHT_ONLABEL) && hit.row >= -1 && hit.column >= 0) {
            char text[256] = "";
            ODListItem item;
            item.mask = ODLIF_TEXT | ODLIF_STATE;
            item.row = hit.row;
            item.column = hit.column;
            item.text = text;
            item.textMax = sizeof text;
            // GetItem may succeed for a cell without text, hence the look at the returned mask and
            // at the first character.
            if (GetItem(&item) && (item.mask & ODLIF_TEXT) && text[0])
                OnHoverLabel(&item);
        }
    }
    CWnd::OnMouseMove(flags, point);
}

BOOL CODListCtrl::OnMouseWheel(UINT, short delta, CPoint)
{
    // -1 is the Windows setting for scrolling a page per notch, and 120 is one notch. The
    // scrolling is posted as WM_VSCROLL, so the limits in OnVScroll hold for the wheel too.
    if (m_nWheelLines == -1) {
        const int pages = delta / 120;
        for (int i = 0; i < std::abs(pages); ++i)
            PostMessage(WM_VSCROLL, pages > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
        return TRUE;
    }
    // in 64 bits, and never more messages than there are rows to scroll over
    long long lines = static_cast<long long>(delta) * m_nWheelLines / 120;
    const long long limit = std::max(m_nDisplayCount, 0);
    // A negative delta scrolls down: -120 with 3 lines per notch gives -3 and posts SB_LINEDOWN
    // three times. An empty list has limit 0 and posts nothing.
    lines = std::clamp(lines, -limit, limit);
    for (long long i = 0; i < std::llabs(lines); ++i)
        PostMessage(WM_VSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

// The wheel setting is cached in m_nWheelLines, so it has to be read again whenever Windows
// announces a settings change.
LRESULT CODListCtrl::OnSettingChange(WPARAM wParam, LPARAM lParam)
{
    const LRESULT r = CWnd::DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
    m_nWheelLines = ReadWheelScrollLines();
    return r;
}

void CODListCtrl::OnSetFocus(CWnd* old)
{
    m_bHasFocus = TRUE;
    CWnd::OnSetFocus(old);
    Invalidate(FALSE);
}

void CODListCtrl::OnKillFocus(CWnd* next)
{
    CWnd::OnKillFocus(next);
    // Focus going to a child window, such as the cell editor, still counts as the list having
    // focus. EndEdit clears the flag later if the focus is then in another window.
    HWND to = next ? next->m_hWnd : nullptr;
    if (!to || !::IsChild(m_hWnd, to))
        m_bHasFocus = FALSE;
    ODListNotify nm;
    nm.hdr.code = static_cast<UINT>(ODLN_KILLFOCUS);
    // The window gaining the focus travels in itemData, as null when there is none.
    nm.itemData = reinterpret_cast<LPARAM>(to);
    Notify(&nm.hdr);
    Invalidate(FALSE);
}

// ---------------------------------------------------------------------------------------------
// Keys.

void CODListCtrl::KeyMove(int target, BOOL ctrl, BOOL shift)
{
    // Ctrl is tested first and so wins over Shift: it moves focus and anchor without selecting.
    // Shift extends from the unchanged anchor, and a plain move selects the target alone.
    if (ctrl) {
        SelectRange(target, target, FALSE, TRUE, FALSE, TRUE);
        m_nAnchor = target;
    } else if (shift) {
        SelectRange(target, m_nAnchor, TRUE, FALSE, FALSE, TRUE);
    } else {
        m_nAnchor = target;
        SelectRange(target, target, TRUE, FALSE, FALSE, TRUE);
    }
}

void CODListCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // top and last frame the rows that fit on the page now. Page Up and Page Down use them to tell
    // a move within the page from one that must scroll.
    int top = GetScrollPosition(SB_VERT, FALSE), first = top, last = -1;
    CountRowsFitting(TRUE, &first, &last, FALSE);
    // Cleared for each key and set again just in the default branch below. OnChar, which follows
    // for character keys, reads it to decide whether typing may open an editor.
    m_bTypeToEdit = FALSE;
    ODListNotify nm;
    nm.hdr.code = static_cast<UINT>(ODLN_KEYDOWN);
    nm.key = static_cast<int>(key);
    nm.flags = flags;
    nm.row = DisplayToRow(m_nFocusRow);
    nm.column = GetColumnId(m_nFocusColumn);
    if (!(m_dwStyle & ODLS_VIRTUAL) && nm.row >= 0 && static_cast<size_t>(nm.row) < m_rows.size())
        nm.itemData = m_rows[static_cast<size_t>(nm.row)].itemData;
    // A nonzero reply means the list does nothing itself with this key.
    if (Notify(&nm.hdr)) {
        CWnd::OnKeyDown(key, repeat, flags);
        return;
    }
    const BOOL ctrl = KeyDown(VK_CONTROL), shift = KeyDown(VK_SHIFT);
    const int lastRow = m_nDisplayCount - 1;
    // With an entry row the focus can go up to -1, otherwise to row 0.
    const int lowest = (m_dwStyle & ODLS_ENTRYROW) ? -1 : 0;
    switch (key) {
    // Escape goes to the base class with m_bTypeToEdit still FALSE, so its character message
    // cannot start an edit.
    case VK_ESCAPE:
        break;
    case VK_SPACE:
        // Space adds the focused row to the selection; with Ctrl it toggles it. Other selected
        // rows stay.
        SelectRange(m_nFocusRow, m_nFocusRow, TRUE, TRUE, ctrl, TRUE);
        return;
    case VK_PRIOR: {
        if (m_nDisplayCount == 0)
            return;
        // The first Page Up goes to the top row of the page. When the focus is already there, the
        // page scrolls first and the target is the new top.
        int target = top;
        if (m_nFocusRow == top) {
            OnVScroll(SB_PAGEUP, 0, nullptr);
            target = GetScrollPosition(SB_VERT, FALSE);
        }
        target = std::min(target, std::max(last, 0));
        KeyMove(target, ctrl, shift);
        return;
    }
    case VK_NEXT: {
        if (m_nDisplayCount == 0)
            return;
        // Mirrors Page Up: to the last row that fits, or a page further when the focus is there
        // already. When no row fits whole, last falls below top and the top row is used. After
        // scrolling the rows must be counted again, as heights may differ.
        int target = std::max(last, top);
        if (m_nFocusRow == target) {
            OnVScroll(SB_PAGEDOWN, 0, nullptr);
            int f = GetScrollPosition(SB_VERT, FALSE), l = -1;
            CountRowsFitting(TRUE, &f, &l, FALSE);
            target = std::max(l, f);
        }
        KeyMove(std::min(target, lastRow), ctrl, shift);
        return;
    }
    case VK_END:
        if (m_nFocusRow < m_nDisplayCount && lastRow >= 0) {
            OnVScroll(SB_BOTTOM, 0, nullptr);
            // The anchor is moved before it is used as the other end of the range, so End alone
            // selects one row and Shift+End selects from the old anchor. Ctrl turns the selecting
            // off and moves just the focus.
            if (!shift)
                m_nAnchor = lastRow;
            SelectRange(lastRow, m_nAnchor, !ctrl, FALSE, FALSE, TRUE);
        }
        break;
    case VK_HOME:
        // With the focus at row 0 or above, Home has nothing to do.
        if (m_nFocusRow >= 1 && m_nDisplayCount > 0) {
            OnVScroll(SB_TOP, 0, nullptr);
            if (!shift)
                m_nAnchor = 0;
            SelectRange(0, m_nAnchor, !ctrl, FALSE, FALSE, TRUE);
        }
        break;
    case VK_UP:
        if (m_nFocusRow > lowest) {
            // KeyMove changes m_nFocusRow through SelectRange, so the EnsureVisible call that
            // follows uses the new row.
            KeyMove(m_nFocusRow - 1, ctrl, shift);
            EnsureVisible(m_nFocusRow, TRUE);
        }
        return;
    case VK_DOWN:
        if (m_nFocusRow < lastRow) {
            // Without a focus, -2 + 1 would give -1, the entry row. When the list has none,
            // starting from -1 makes the first Down land on row 0.
            if (m_nFocusRow == -2 && m_nDisplayCount > 0 && !(m_dwStyle & ODLS_ENTRYROW))
                m_nFocusRow = -1;
            KeyMove(m_nFocusRow + 1, ctrl, shift);
            EnsureVisible(m_nFocusRow, TRUE);
        }
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        const bool left = key == VK_LEFT;
        // In a tree, Left and Right drive the nodes as long as no cell has the focus. With a
        // focused cell they move between columns, as in a flat list.
        ODListNode* node = (m_dwStyle & ODLS_TREE) && m_nFocusColumn < 0 ? GetNode(DisplayToRow(m_nFocusRow)) : nullptr;
        if (node && left) {
            // Left collapses an open node first; on a closed or childless one it goes to the
            // parent, and from the top level to the entry row if there is one.
            if (node->firstChild && node->expanded) {
                Expand(node, 0);
            } else if (node->parent && node->parent != &m_root) {
                const int d = RowToDisplay(node->parent->row);
                SelectRange(d, d, TRUE, FALSE, FALSE, TRUE);
                m_nAnchor = d;
                EnsureVisible(d, TRUE);
            } else if (m_dwStyle & ODLS_ENTRYROW) {
                SelectRange(-1, -1, TRUE, FALSE, FALSE, TRUE);
                m_nAnchor = -1;
            }
            break;
        }
        if (node && node->firstChild) {
            // Right opens a closed node, and on an open one moves to its first child.
            if (!node->expanded) {
                Expand(node, 1);
            } else {
                const int d = RowToDisplay(node->firstChild->row);
                SelectRange(d, d, TRUE, FALSE, FALSE, TRUE);
                m_nAnchor = d;
                EnsureVisible(d, TRUE);
            }
            break;
        }
        if (m_dwStyle & ODLS_CELLFOCUS) {
            const int count = static_cast<int>(m_columnOrder.size());
            int c = m_nFocusColumn;
            // Steps over columns marked ODLCF_NOFOCUS. Going left past the first column gives -1,
            // so the row alone has the focus; going right past the last leaves the focus column as
            // it was.
            for (;;) {
                c += left ? -1 : 1;
                if (c < 0 || c >= count)
                    break;
                const ODListColumn* column = Column(GetColumnId(c));
                if (!column || !(column->format & ODLCF_NOFOCUS))
                    break;
            }
            if (left)
                m_nFocusColumn = c < 0 ? -1 : c;
            else if (c < count)
                m_nFocusColumn = c;
            EnsureColumnVisible(m_nFocusColumn);
            InvalidateRow(m_nFocusRow, -2, FALSE);
            return;
        }
        const int width = m_rcItems.right - m_rcItems.left;
        // Without cell focus the arrows scroll by an eighth of the page width. To the right, a
        // last short step ends exactly at the limit: with total 1000, width 400 and position 560,
        // 40 remain, less than the step of 50, so the position becomes 600.
        const int pos = GetScrollPosition(SB_HORZ, FALSE), step = width / 8;
        if (left)
            UpdateScroll(SB_HORZ, std::max(pos - step, 0));
        else
            UpdateScroll(SB_HORZ, m_nTotalWidth - width - pos < step ? m_nTotalWidth - width : pos + step);
        return;
    }
    default:
        // Keys without special handling may start an edit through OnChar, except with Ctrl held,
        // which would make them commands and not text.
        m_bTypeToEdit = !ctrl;
        break;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CODListCtrl::OnChar(UINT ch, UINT repeat, UINT flags)
{
    // The typed character goes along to BeginEdit, so it is not lost when the editor opens. If no
    // editor can be opened, the character goes to the base class.
    if (m_bTypeToEdit && m_nFocusColumn >= 0 && (m_nFocusRow == -1 || (m_dwStyle & ODLS_CELLFOCUS))
        && BeginEdit(m_nFocusRow, m_nFocusColumn, static_cast<int>(ch)))
        return;
    CWnd::OnChar(ch, repeat, flags);
}

// ---------------------------------------------------------------------------------------------
// Scroll messages.

void CODListCtrl::OnVScroll(UINT code, UINT, CScrollBar*)
{
    // An open editor is a window at a fixed place and would no longer cover its cell after
    // scrolling, so it is closed first.
    EndOpenEdit();
    int top = GetScrollPosition(SB_VERT, FALSE);
    // Counts backwards from lastRow and returns the first row of a page that ends with it. This is
    // how the scroll limits respect rows of different height.
    auto lastPageTop = [&](int lastRow) {
        int f = lastRow, l = lastRow;
        CountRowsFitting(TRUE, &f, &l, TRUE);
        return f;
    };
    int first = top, last = -1;
    const int page = CountRowsFitting(TRUE, &first, &last, FALSE);
    const int lastRow = m_nDisplayCount - 1;
    switch (code) {
    case SB_LINEUP:
        if (top > 0)
            --top;
        break;
    case SB_LINEDOWN:
        // Stops once the last row fits on the page, so no blank space is scrolled in below it.
        if (last < lastRow)
            ++top;
        break;
    case SB_PAGEUP:
        // The old top row ends up just below the new page. With 10 equal rows to a page and top
        // 20, the page ending at 20 starts at 11, and one less gives 10, which shows 10..19.
        if (top > 0)
            top = std::max(lastPageTop(top) - 1, 0);
        break;
    case SB_PAGEDOWN:
        // Moves on by the rows that fit, at least one so that a row taller than the page cannot
        // block scrolling. The next line keeps the last page full: with 25 rows, 10 to a page and
        // top 10, 20 is cut to 15.
        top = std::min(top + std::max(page, 1), std::max(lastRow, 0));
        top = std::min(top, lastRow >= 0 ? lastPageTop(lastRow) : 0);
        break;
    case SB_TOP:
        top = 0;
        break;
    case SB_BOTTOM:
        top = lastRow >= 0 ? lastPageTop(lastRow) : 0;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The scroll message carries just 16 bits of position, which long lists exceed, so the
        // thumb's place is read through GetScrollPosition.
        top = GetScrollPosition(SB_VERT, TRUE);
        top = std::min(top, lastRow >= 0 ? lastPageTop(lastRow) : 0);
        break;
    default:
        return;
    }
    UpdateScroll(SB_VERT, std::max(top, 0));
}

void CODListCtrl::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    EndOpenEdit();
    const int width = m_rcItems.right - m_rcItems.left;
    const int step = width / 8;
    int p = GetScrollPosition(SB_HORZ, FALSE);
    switch (code) {
    case SB_LINELEFT:
        p = std::max(p - step, 0);
        break;
    case SB_LINERIGHT:
        // Uses the same step and the same exact stop at the right end as the Right key in
        // OnKeyDown.
        p = m_nTotalWidth - width - p < step ? m_nTotalWidth - width : p + step;
        break;
    case SB_PAGELEFT:
        p = std::max(p - width, 0);
        break;
    case SB_PAGERIGHT:
        p = std::min(m_nTotalWidth, p + width);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        p = static_cast<int>(pos);
        break;
    case SB_LEFT:
        p = 0;
        break;
    case SB_RIGHT:
        p = m_nTotalWidth;
        break;
    default:
        return;
    }
    UpdateScroll(SB_HORZ, std::max(p, 0));
}

// ---------------------------------------------------------------------------------------------
// Editing.

BOOL CODListCtrl::BeginEdit(int displayRow, int displayColumn, int firstChar)
{
    // Takes display positions: -1 is valid when there is an entry row. TRUE means an editor is
    // open and has been given the focus.
    if (displayRow == -2 || displayColumn < 0 || displayRow < -2 || (displayRow == -1 && !(m_dwStyle & ODLS_ENTRYROW)))
        return FALSE;
    // EndEdit has no row or column parameter and stores the text by these two members, so they
    // hold a row index and a column id, which sorting and dragging columns do not change.
    m_nEditRow = DisplayToRow(displayRow);
    m_nEditColumn = GetColumnId(displayColumn);
    char text[256] = "";
    ODListItem item;
    item.mask = ODLIF_TEXT | ODLIF_STATE | ODLIF_PARAM;
    item.row = m_nEditRow;
    item.column = m_nEditColumn;
    item.text = text;
    item.textMax = sizeof text;
    if (m_nEditColumn < 0 || !GetItem(&item) || (item.state & ODLIS_READONLY))
        return FALSE;
    ODListEditInfo info;
    info.hdr.code = static_cast<UINT>(ODLN_BEGINEDIT);
    info.row = m_nEditRow;
    info.column = m_nEditColumn;
    if (!GetSubItemRect(m_nEditRow, m_nEditColumn, &info.rect, 0))
        return FALSE;
    info.key = firstChar;
    info.text = (item.mask & ODLIF_TEXT) ? text : nullptr;
    info.itemData = item.itemData;
    // The owner is asked first. A nonzero reply means it takes over: with info.editor set that
    // window becomes the editor, with null the edit is refused. A reply of 0 lets the list create
    // its own editor.
    if (::GetParent(m_hWnd) && Notify(&info.hdr)) {
        if (!info.editor)
            return FALSE;
        m_hEdit = info.editor;
    } else {
        // The list's own editor handles text, so a cell without any can be edited just through a
        // window from the owner.
        if (!(item.mask & ODLIF_TEXT))
            return FALSE;
        RECT rc;
        if (!GetSubItemRect(m_nEditRow, m_nEditColumn, &rc, 3))
            return FALSE;
        rc.top += 2;
        // The nothrow form turns lack of memory into a null pointer, so it shares the failure
        // branch with a window that could not be created; deleting null there is harmless.
        auto* editor = new (std::nothrow) CODListEdit(m_nEditRow, m_nEditColumn, 0);
        if (!editor || !editor->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rc, this, 0)) {
            theLog.Printf("【CODListCtrl::BeginEdit】the cell editor could not be created");
            delete editor;
            return FALSE;
        }
        // Font and text are set before BeginWithKey, so the first key acts on an editor that
        // already holds the cell's content.
        editor->SendMessage(
            WM_SETFONT, reinterpret_cast<WPARAM>((item.state & ODLIS_BOLD) ? m_hFontBold : m_hFontNormal), FALSE);
        editor->SetWindowText(text);
        editor->BeginWithKey(firstChar);
        m_hEdit = editor->m_hWnd;
    }
    ::SetFocus(m_hEdit);
    return TRUE;
}

void CODListCtrl::EndEdit(BOOL save, ODListEditInfo* info)
{
    // A virtual list keeps no text of its own, so nothing is stored for it here. Text given in
    // info comes before what the editor window holds.
    if (save && !(m_dwStyle & ODLS_VIRTUAL)) {
        if (info && info->text) {
            SetItemText(m_nEditRow, m_nEditColumn, info->text);
        } else if (m_hEdit && ::IsWindow(m_hEdit)) {
            char text[255] = "";
            const int n = ::GetWindowText(m_hEdit, text, sizeof text);
            // A length of 0 can mean an emptied editor or a failed read. Empty text is stored when
            // the window also reports length 0, so clearing a cell works and a failed read leaves
            // it alone.
            if (n > 0 || ::GetWindowTextLength(m_hEdit) == 0)
                SetItemText(m_nEditRow, m_nEditColumn, text);
        }
    }
    // The close is posted, so the window outlives this call, which matters if the call comes from
    // the editor's own message handling. m_hEdit is cleared at once, so the list no longer treats
    // the closing window as its editor.
    if (m_hEdit && ::IsWindow(m_hEdit))
        ::PostMessage(m_hEdit, WM_CLOSE, 0, 0);
    m_hEdit = nullptr;
    // Completes OnKillFocus, which kept the flag set while the focus was in a child window.
    HWND focus = ::GetFocus();
    if (focus && focus != m_hWnd)
        m_bHasFocus = FALSE;
    InvalidateRow(m_nFocusRow, -2, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Header notifications and the editor's end.

BOOL CODListCtrl::OnHeaderNotify(NMHDR* nm, LRESULT* result)
{
    // TRUE means the notification was dealt with here, while *result is the answer the header
    // control receives.
    auto* hn = reinterpret_cast<NMHEADER*>(nm);
    *result = 0;
    switch (nm->code) {
    case HDN_ITEMCLICK: {
        EndOpenEdit();
        const int column = ColumnOfHeaderItem(hn->iItem);
        if (column < 0)
            return TRUE;
        ODListColumnNotify note;
        note.hdr.code = static_cast<UINT>(ODLN_COLUMNCLICK);
        note.column = column;
        // The owner is told of the click even when the list does not sort by itself; a nonzero
        // reply stops the sorting.
        if (Notify(&note.hdr) || (m_dwStyle & (ODLS_VIRTUAL | ODLS_NOSORT)))
            return TRUE;
        BOOL ascending = TRUE;
        const int marked = m_header.GetSortMark(&ascending);
        // A click on the column that bears the sort mark reverses the direction; another column
        // starts ascending.
        SortItems(column, marked == hn->iItem ? !ascending : TRUE);
        return TRUE;
    }
    case HDN_BEGINDRAG:
        EndOpenEdit();
        return FALSE;
    case HDN_ENDDRAG:
        // No drop zone means the column was released outside the header. It is then deleted if the
        // style allows, and the result 1 keeps the header from moving the item itself.
        if (m_header.GetDropZone() == -1) {
            const int column = ColumnOfHeaderItem(hn->iItem);
            if ((m_dwStyle & ODLS_DRAGREMOVE) && column >= 0)
                DeleteColumn(column);
            *result = 1;
            return TRUE;
        }
        // The header moves the item after this notification returns, so order 0 still names the
        // old front column. UndoIndentWidening needs that one, since it holds the extra indent
        // width.
        m_bColumnsChanged = TRUE;
        m_nIndentColumnIndex = m_header.OrderToIndex(0);
        Invalidate(FALSE);
        return TRUE;
    case HDN_DIVIDERDBLCLICK: {
        EndOpenEdit();
        const int column = ColumnOfHeaderItem(hn->iItem);
        if (column < 0)
            return TRUE;
        ODListColumnNotify note;
        note.hdr.code = static_cast<UINT>(ODLN_DIVIDERDBLCLK);
        note.column = column;
        const ODListColumn* record = Column(column);
        if (Notify(&note.hdr) || (m_dwStyle & ODLS_VIRTUAL) || !record || (record->format & ODLCF_NOAUTOSIZE)
            || m_nDisplayCount == 0)
            return TRUE;
        int widest = 0;
        // Measures the rows by index, not by display position, so rows hidden under collapsed
        // nodes count too. FALSE includes the images in the width.
        for (int row = 0; row < GetItemCount(); ++row) {
            RECT rc;
            if (MeasureCell(row, column, &rc, FALSE))
                widest = std::max(widest, static_cast<int>(rc.right - rc.left));
        }
        HDITEM width {};
        width.mask = HDI_WIDTH;
        width.cxy = widest;
        m_header.SetItem(hn->iItem, &width);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------------------------
// Searching, sorting, deleting, column widths.

int CODListCtrl::FindItem(const ODListFindInfo* info, int column, int start)
{
    // Returns the matching row index, or -2 when nothing matches; a match on the entry row gives
    // -1. The search begins with the position after start, or before it when searching backwards.
    if (!info)
        return -1;
    if (m_dwStyle & ODLS_VIRTUAL)
        return 0;
    const int count = GetItemCount();
    const bool wrap = (info->flags & ODLFI_WRAP) != 0, back = (info->flags & ODLFI_BACKWARD) != 0;
    int pos = start;
    // every position from -1 to count - 1 at most once
    for (int visited = 0; visited <= count; ++visited) {
        // With 5 rows, start 3 and wrapping, the positions tried are 4, -1, 0, 1, 2, and reaching
        // 3 again ends the search. Without wrapping it ends after 4.
        pos += back ? -1 : 1;
        if (pos >= count) {
            if (!wrap)
                break;
            pos = -1;
        } else if (pos < -1) {
            if (!wrap)
                break;
            pos = count - 1;
        }
        if (pos == start)
            break;
        // rows by index, as the start and the result are, whatever the display order
        const int row = pos;
        char text[256] = "";
        ODListItem item;
        item.mask = ODLIF_TEXT | ODLIF_IMAGE | ODLIF_STATEIMAGE | ODLIF_PARAM;
        item.row = row;
        item.column = column;
        item.text = text;
        item.textMax = sizeof text;
        // A row that cannot be read is passed over and does not end the search.
        if (!GetItem(&item))
            continue;
        bool match = true;
        // The criteria add up: each flag set must match, and the first failure spares the
        // remaining comparisons. Without such flags the first readable row is a match.
        if (info->flags & ODLFI_TEXT) {
            const char* want = info->text ? info->text : "";
            match = (item.mask & ODLIF_TEXT)
                && ((info->flags & ODLFI_PARTIAL) ? std::strncmp(text, want, std::strlen(want)) == 0
                                                  : std::strcmp(text, want) == 0);
        }
        if (match && (info->flags & ODLFI_IMAGE))
            match = (item.mask & ODLIF_IMAGE) && item.image == info->image;
        if (match && (info->flags & ODLFI_STATEIMAGE))
            match = (item.mask & ODLIF_STATEIMAGE) && item.stateImage == info->stateImage;
        if (match && (info->flags & ODLFI_PARAM))
            match = item.itemData == info->itemData;
        if (match)
            return row;
    }
    return -2;
}

// Quicksort on m_displayOrder, both ends included. Row records stay where they are, so row indices
// held elsewhere remain valid. Equal rows may change places.
void CODListCtrl::SortRange(int column, int first, int last, BOOL ascending)
{
    // the smaller part recursively, the larger in the loop: the depth stays logarithmic
    while (first < last) {
        // The pivot is a row index held by value, so swapping its entry does not lose it. Taking
        // the middle one keeps lists that are already sorted fast.
        const int pivot = m_displayOrder[static_cast<size_t>((first + last) / 2)];
        int lo = first, hi = last;
        while (lo <= hi) {
            while (lo <= last) {
                const int c = CompareItems(m_displayOrder[static_cast<size_t>(lo)], column, pivot, column);
                // Both scans stop at rows equal to the pivot, which splits long runs of equal rows
                // evenly. For keys 3, 1, 2 the pivot is 1: swapping gives 1, 3, 2 with lo at 1 and
                // hi at 0, and the loop goes on with 3, 2.
                if (!(ascending ? c < 0 : c > 0))
                    break;
                ++lo;
            }
            while (hi >= first) {
                const int c = CompareItems(m_displayOrder[static_cast<size_t>(hi)], column, pivot, column);
                if (!(ascending ? c > 0 : c < 0))
                    break;
                --hi;
            }
            if (lo <= hi) {
                if (lo != hi)
                    std::swap(m_displayOrder[static_cast<size_t>(lo)], m_displayOrder[static_cast<size_t>(hi)]);
                ++lo;
                --hi;
            }
        }
        // an answer that never stops a scan leaves the indices outside first..last
        lo = std::min(lo, last + 1);
        hi = std::max(hi, first - 1);
        if (hi - first < last - lo) {
            if (first < hi)
                SortRange(column, first, hi, ascending);
            first = lo;
        } else {
            if (lo < last)
                SortRange(column, lo, last, ascending);
            last = hi;
        }
    }
}

void CODListCtrl::SortChildren(int column, ODListNode* parent, BOOL ascending, BOOL recurse)
{
    if (!parent)
        return;
    ODListNode* child = parent->firstChild;
    // The children are detached and put back one at a time at their sorted place, so LinkNode must
    // start from an empty list. This changes links alone; the display order is stale until
    // RebuildDisplayOrder.
    parent->firstChild = nullptr;
    while (child) {
        // Read before LinkNode, which gives the child a new sibling.
        ODListNode* next = child->nextSibling;
        if (recurse && child->firstChild)
            SortChildren(column, child, ascending, TRUE);
        LinkNode(parent, ODLI_SORTED, child, nullptr, column, ascending);
        child = next;
    }
}

BOOL CODListCtrl::SortItems(int column, BOOL ascending)
{
    if ((m_dwStyle & ODLS_VIRTUAL) || !HasColumn(column))
        return FALSE;
    m_header.SetSortMark(HeaderItemOfColumn(column), ascending);
    if (m_dwStyle & ODLS_TREE) {
        // Display positions change with the sort, so the focus is remembered by node. The nodes
        // are relinked, not recreated, and the pointer stays valid.
        ODListNode* focused = GetNode(DisplayToRow(m_nFocusRow));
        if (m_nFocusRow >= -1)
            SetRowState(m_nFocusRow, 0, ODLIS_FOCUSED);
        // No focus while the order is being rebuilt, since the old position would name another
        // row.
        m_nFocusRow = -2;
        SortChildren(column, &m_root, ascending, TRUE);
        RebuildDisplayOrder();
        m_nFocusRow = focused ? RowToDisplay(focused->row) : -1;
        // The focused node is not displayed, so there is no row to keep in view and the list goes
        // to its top.
        if (focused && m_nFocusRow == -2) {
            UpdateScroll(SB_VERT, 0);
        } else {
            SetRowState(m_nFocusRow, ODLIS_FOCUSED, ODLIS_FOCUSED);
            RefitPage();
        }
    } else {
        if (m_displayOrder.empty())
            return FALSE;
        const int focusRow = DisplayToRow(m_nFocusRow);
        SortRange(column, 0, static_cast<int>(m_displayOrder.size()) - 1, ascending);
        // Must be set before RowToDisplay is called, which would otherwise answer from the order
        // before the sort.
        m_bOrderMapDirty = TRUE;
        if (m_nFocusRow >= 0)
            m_nFocusRow = RowToDisplay(focusRow);
        if (m_bSortScrollsFocus && m_nFocusRow >= 0) {
            // Puts the focused row at the top, unless the rows from there reach the end of the
            // list; then the last full page is shown. With 25 rows, 10 to a page and focus 20, the
            // top becomes 15.
            int f = m_nFocusRow, l = -1;
            CountRowsFitting(TRUE, &f, &l, FALSE);
            int top = m_nFocusRow;
            if (l >= 0 && l == m_nDisplayCount - 1) {
                int bf = l, bl = l;
                CountRowsFitting(TRUE, &bf, &bl, TRUE);
                top = bf;
            }
            UpdateScroll(SB_VERT, top);
        }
    }
    RepaintAll();
    return TRUE;
}

BOOL CODListCtrl::MeasureCell(int row, int column, RECT* out, BOOL textOnly)
{
    if (!out)
        return FALSE;
    *out = RECT { 0, 0, m_nDefaultColumnWidth, m_nRowHeight };
    // Column -1 asks for a default-sized cell without reading an item.
    if (column == -1)
        return TRUE;
    char text[256] = "";
    ODListItem item;
    item.mask = ODLIF_ALL;
    item.row = row;
    item.column = column;
    item.text = text;
    item.textMax = sizeof text;
    if (!GetItem(&item))
        return FALSE;
    // One margin in front and one after each part: with margin 3, image 16 and text 40 the width
    // is 3 + 19 + 43 = 65. The height stays at the normal row height.
    int right = m_nTextMargin;
    if (!textOnly && (item.mask & ODLIF_IMAGE))
        right += m_cxImage + m_nTextMargin;
    if (!textOnly && (item.mask & ODLIF_STATEIMAGE))
        right += m_cxStateImage + m_nTextMargin;
    if (item.mask & ODLIF_TEXT) {
        HDC dc = ::GetDC(m_hWnd);
        // Bold text is wider, so the font must match the one for the item's state. The previous
        // font goes back in before the DC is released.
        HGDIOBJ old = ::SelectObject(dc, (item.state & ODLIS_BOLD) ? m_hFontBold : m_hFontNormal);
        SIZE size {};
        GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
        right += size.cx + m_nTextMargin;
    }
    out->right = right;
    return TRUE;
}

BOOL CODListCtrl::SetColumnWidth(int column, int width)
{
    ODListColumn* record = Column(column);
    if (!record)
        return FALSE;
    // A negative width asks for the default. The minimum is applied before the maximum, so the
    // maximum wins if they conflict; a maximum of 0 means no limit.
    if (width < 0)
        width = m_nDefaultColumnWidth;
    width = std::max(width, record->minWidth);
    if (record->maxWidth > 0)
        width = std::min(width, record->maxWidth);
    const int previous = record->width;
    record->width = width;
    const int item = HeaderItemOfColumn(column);
    // A column without a header item just has the width recorded; it does not count in
    // m_nTotalWidth.
    if (item >= 0) {
        HDITEM hdi {};
        hdi.mask = HDI_WIDTH;
        hdi.cxy = width;
        // the header's change note finds the record's width already new: the total moves here
        if (!m_header.SetItem(item, &hdi))
            return FALSE;
        m_nTotalWidth += width - previous;
    }
    return TRUE;
}

void CODListCtrl::WidenIndentColumn()
{
    // Gives the front column room for the tree indentation. The flag prevents adding the extra
    // width twice, and UndoIndentWidening must run before another column can take over the front
    // place.
    if (m_nIndentExtra <= 0 || m_bIndentWidened || m_columnOrder.empty())
        return;
    const int column = GetColumnId(0);
    ODListColumn* record = Column(column);
    if (!record)
        return;
    // The limits are raised first because SetColumnWidth clamps to them. With extra 18, width 100
    // and maximum 100, the maximum becomes 118 and the width can follow to 118.
    record->minWidth += m_nIndentExtra;
    if (record->maxWidth > 0)
        record->maxWidth += m_nIndentExtra;
    SetColumnWidth(column, record->width + m_nIndentExtra);
    m_header.SetColumnWidths(m_columnOrder[0], record->minWidth, record->maxWidth);
    m_bIndentWidened = TRUE;
}

void CODListCtrl::UndoIndentWidening()
{
    if (!m_bIndentWidened)
        return;
    m_bIndentWidened = FALSE;
    // the widened item is the one at the front when a column drag last ended, else the front one
    const int item = m_nIndentColumnIndex >= 0 ? m_nIndentColumnIndex : m_header.OrderToIndex(0);
    m_nIndentColumnIndex = -1;
    const int column = ColumnOfHeaderItem(item);
    ODListColumn* record = Column(column);
    if (!record)
        return;
    record->minWidth = std::max(record->minWidth - m_nIndentExtra, 0);
    // Kept at 1 or more, since 0 would turn a limited column into an unlimited one.
    if (record->maxWidth > 0)
        record->maxWidth = std::max(record->maxWidth - m_nIndentExtra, 1);
    int width = std::max(record->width - m_nIndentExtra, 0);
    // Without a minimum width the column could shrink to nothing, so it keeps 20: width 30 less
    // extra 18 gives 12 and is raised to 20.
    if (record->minWidth == 0)
        width = std::max(width, 20);
    SetColumnWidth(column, width);
    m_header.SetColumnWidths(item, record->minWidth, record->maxWidth);
}

BOOL CODListCtrl::DeleteColumn(int column)
{
    if (HeaderItemOfColumn(column) < 0)
        return FALSE;
    // Deleting may change which column is in front, so the extra width is taken back first and
    // given to the new front column at the end.
    UndoIndentWidening();
    const int item = HeaderItemOfColumn(column);
    BOOL ascending = TRUE;
    const int mark = m_header.GetSortMark(&ascending);
    // The sort mark is an item index, and items behind the deleted one move down by one: deleting
    // item 1 moves a mark at 3 to 2. A list without a mark (-1) is left alone.
    if (mark == item)
        m_header.SetSortMark(-1, TRUE);
    else if (item < mark)
        m_header.SetSortMark(mark - 1, ascending);
    HDITEM hdi {};
    hdi.mask = HDI_WIDTH;
    // The width can be read just while the item exists, and it is needed to correct the total
    // afterwards.
    m_header.GetItem(item, &hdi);
    const BOOL r = m_header.DeleteItem(item);
    m_nTotalWidth -= hdi.cxy;
    SyncColumnOrder();
    if (m_bAutoRedraw)
        UpdateScroll(SB_HORZ, GetScrollPosition(SB_HORZ, FALSE));
    WidenIndentColumn();
    return r;
}

// r must be a valid index, as nothing is checked here. The owner is told first, while the record
// still exists, so it can release what itemData refers to. The node itself is left for the caller
// to delete.
void CODListCtrl::RemoveRowRecord(int r)
{
    NotifyItem(ODLN_DELETEROW, r, 0, 0, m_rows[static_cast<size_t>(r)].itemData);
    // Rows are named by their index in m_rows, so references above r drop by one, here and in the
    // lists below. Deleting row 2 turns 3 and 4 into 2 and 3.
    for (ODListRow& row : m_rows)
        if (row.node && row.node->row > r)
            --row.node->row;
    m_rows.erase(m_rows.begin() + r);
    // In a tree the display order is not corrected entry by entry; DeleteNode rebuilds it once
    // when its rows are gone.
    if (!(m_dwStyle & ODLS_TREE)) {
        m_displayOrder.erase(std::remove(m_displayOrder.begin(), m_displayOrder.end(), r), m_displayOrder.end());
        for (int& entry : m_displayOrder)
            if (entry > r)
                --entry;
        m_nDisplayCount = static_cast<int>(m_displayOrder.size());
    }
    m_selection.remove(r);
    for (int& entry : m_selection)
        if (entry > r)
            --entry;
    m_bOrderMapDirty = TRUE;
}

BOOL CODListCtrl::DeleteRow(int row)
{
    if ((m_dwStyle & ODLS_VIRTUAL) || row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return FALSE;
    // In a tree the row goes through its node, which takes its descendants with it.
    if (m_dwStyle & ODLS_TREE) {
        if (ODListNode* node = GetNode(row))
            return DeleteNode(node, FALSE);
    }
    RemoveRowRecord(row);
    // Deleting the last row moves the focus to the one before it; an emptied list ends at -1.
    m_nFocusRow = std::min(m_nFocusRow, m_nDisplayCount - 1);
    if (m_bAutoRedraw && m_hWnd) {
        UpdateScroll(SB_VERT, std::min(GetScrollPosition(SB_VERT, FALSE), std::max(m_nDisplayCount - 1, 0)));
        RepaintAll();
    }
    return TRUE;
}

void CODListCtrl::UnlinkNode(ODListNode* node)
{
    if (!node->parent)
        return;
    // Walks the links and not the nodes, so removing the first child needs no special case. The
    // node's own children are not touched.
    ODListNode** link = &node->parent->firstChild;
    while (*link && *link != node)
        link = &(*link)->nextSibling;
    if (*link)
        *link = node->nextSibling;
    node->nextSibling = nullptr;
}

void CODListCtrl::DeleteNodeRows(ODListNode* node)
{
    // Deepest rows first. The child is unhooked before it is freed, and child->row is read at the
    // last moment, since earlier removals have renumbered it. The node passed in stays alive.
    while (ODListNode* child = node->firstChild) {
        DeleteNodeRows(child);
        node->firstChild = child->nextSibling;
        RemoveRowRecord(child->row);
        delete child;
    }
}

// The node pointer is invalid after a TRUE return unless childrenOnly was set. The root is refused
// because it is a member of the list and not allocated by itself.
BOOL CODListCtrl::DeleteNode(ODListNode* node, BOOL childrenOnly)
{
    if (!(m_dwStyle & ODLS_TREE) || !node || node == &m_root)
        return FALSE;
    DeleteNodeRows(node);
    if (!childrenOnly) {
        UnlinkNode(node);
        RemoveRowRecord(node->row);
        delete node;
    }
    // The focused row may be among those deleted and the positions have shifted, so the focus is
    // dropped.
    m_nFocusRow = -2;
    RebuildDisplayOrder();
    if (m_bAutoRedraw && m_hWnd) {
        UpdateScroll(SB_VERT, std::min(GetScrollPosition(SB_VERT, FALSE), std::max(m_nDisplayCount - 1, 0)));
        RepaintAll();
    }
    return TRUE;
}

BOOL CODListCtrl::GetItemRect(int row, int column, RECT* rect, int code)
{
    // Row is an index, with -1 for the entry row. A negative column is accepted with code 0 alone
    // and means the whole row. Rows that are not displayed give FALSE.
    if (!rect || code < 0 || code > 4 || (column < 0 && code != 0) || row < -1 || row >= GetItemCount())
        return FALSE;
    const int d = RowToDisplay(row);
    if (d == -2)
        return FALSE;
    const int dc = column < 0 ? -1 : (code == 4 ? 0 : FindColumn(column));
    if (column >= 0 && dc < 0)
        return FALSE;
    RECT base;
    if (d == -1) {
        if (!GetCellRect(-1, dc, &base, code))
            return FALSE;
    } else {
        // from the top row of the page, by the heights of the rows between
        const int top = GetScrollPosition(SB_VERT, FALSE);
        auto height = [&](int p) {
            int h = m_nRowHeight;
            if (m_bExtraHeight)
                if (ODListRow* r = GetRowRecord(DisplayToRow(p), -1, ODLIF_EXTRAHEIGHT))
                    h += r->extraHeight;
            return h;
        };
        int y = m_rcItems.top;
        // One of the two loops runs, depending on which side of the top row d lies. With row
        // height 18, item area top 20 and top row 5, row 7 starts at 56 and row 3 at -16, so the
        // rectangle may lie outside the page.
        for (int p = top; p < d; ++p)
            y += height(p);
        for (int p = d; p < top; ++p)
            y -= height(p);
        const int hpos = GetScrollPosition(SB_HORZ, FALSE);
        base = m_rcItems;
        base.top = y;
        // The row's extra height moves the rows below it but is not part of its own rectangle.
        base.bottom = y + m_nRowHeight;
        base.left -= hpos;
        base.right -= hpos;
        if (dc >= 0) {
            const int rowLeft = base.left;
            // The left edge is the sum of the widths of the columns displayed before this one.
            // Code 4 starts at the first column and spans the total width.
            for (int c = 0; c < dc; ++c)
                base.left += ColumnWidth(c);
            base.right = code == 4 ? rowLeft + m_nTotalWidth : base.left + ColumnWidth(dc);
        }
    }
    *rect = base;
    // the image, check-box and label parts as on the page
    return dc < 0 || CellPartRect(row, code == 4 ? GetColumnId(0) : column, dc, rect, code);
}

// ---------------------------------------------------------------------------------------------
// The list-view messages.

LRESULT CODListCtrl::OnFindItem(WPARAM wParam, LPARAM lParam)
{
    // Translates a standard list-view search into FindItem on column 0. Flags without a
    // counterpart below have no effect.
    const auto* lv = reinterpret_cast<const LVFINDINFO*>(lParam);
    if (!lv)
        return -1;
    ODListFindInfo info;
    if (lv->flags & LVFI_PARAM)
        info.flags |= ODLFI_PARAM;
    // ODLFI_PARTIAL changes how text is compared but does not ask for a comparison, so the text
    // flag is added here.
    if (lv->flags & LVFI_PARTIAL)
        info.flags |= ODLFI_PARTIAL | ODLFI_TEXT;
    if (lv->flags & LVFI_STRING)
        info.flags |= ODLFI_TEXT;
    if (lv->flags & LVFI_WRAP)
        info.flags |= ODLFI_WRAP;
    info.text = lv->psz;
    info.itemData = lv->lParam;
    // -1 starts at row 0 and, wrapping, ends before the entry row: a match there is no item
    const int r = FindItem(&info, 0, static_cast<int>(wParam));
    // FindItem reports failure as -2 and the entry row as -1; list-view callers expect -1 for "not
    // found".
    return r >= 0 ? r : -1;
}

LRESULT CODListCtrl::OnGetItemText(WPARAM wParam, LPARAM lParam)
{
    auto* lv = reinterpret_cast<LVITEM*>(lParam);
    const int row = static_cast<int>(wParam);
    // The entry row cannot be read through this message, since negative rows are refused. The
    // sub-item number is used directly as the column id, so dragging columns does not change what
    // a caller gets.
    if (!lv || !lv->pszText || row < 0 || lv->iSubItem < 0 || lv->cchTextMax <= 0)
        return 0;
    return GetItemText(row, lv->iSubItem, lv->pszText, lv->cchTextMax);
}

LRESULT CODListCtrl::OnSetItemText(WPARAM wParam, LPARAM lParam)
{
    auto* lv = reinterpret_cast<LVITEM*>(lParam);
    const int row = static_cast<int>(wParam);
    if (!lv || !lv->pszText || row < 0 || lv->iSubItem < 0)
        return 0;
    return SetItemText(row, lv->iSubItem, lv->pszText);
}
