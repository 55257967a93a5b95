// The list control's layout, scrolling, cell rectangles and painting.
#include "host/gdi/draw.h"
#include "host/gdi/text.h"
#include "host/user/scrollbar.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODFill.h"
#include "odctrl/ODListCtrl.h"
#include "odctrl/ODMemDC.h"
#include "odctrl/SBContainerWnd.h"
#include "skin/Dib16.h"

#include <algorithm>

namespace {

// Height of the 3D bar under the entry row. Layout adds it to the entry row's space and Paint
// subtracts it again to find the row proper, so both must use this one value.
int BandHeight() { return 2 * GetSystemMetrics(SM_CYDLGFRAME); }

// A null result means that the list has no container parent and must drive its own window scroll
// bars. The static_cast relies on the IsCSBContainerWnd test before it.
CSBContainerWnd* ContainerOf(HWND hWnd)
{
    HWND parent = hWnd ? ::GetParent(hWnd) : nullptr;
    return IsCSBContainerWnd(parent) ? static_cast<CSBContainerWnd*>(CWnd::FromHandlePermanent(parent)) : nullptr;
}

// In C++ the remainder takes the sign of the dividend, so m is added before the second modulo: for
// a = -3 and m = 10 this gives (-3 + 10) % 10 = 7. m must be above zero, which DrawBackground
// checks before it tiles.
int PositiveMod(int a, int m) { return ((a % m) + m) % m; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Scroll bars: a container parent's, else the window's own.

int CODListCtrl::SetScrollInfo(int bar, const SCROLLINFO* si, BOOL redraw)
{
    if (!si || !m_hWnd)
        return 0;
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        return c->SetBarInfo(bar, si, redraw);
    return ::SetScrollInfo(m_hWnd, bar, si, redraw);
}

// The caller need not prepare the structure for the window's own bar, since cbSize and fMask are
// filled in here. A container gets the mask as an argument instead.
BOOL CODListCtrl::GetScrollInfo(int bar, SCROLLINFO* si, UINT mask)
{
    if (!si || !m_hWnd)
        return FALSE;
    if (CSBContainerWnd* c = ContainerOf(m_hWnd))
        return c->GetBarInfo(bar, si, mask);
    si->cbSize = sizeof *si;
    si->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, si);
}

void CODListCtrl::ShowScrollBar(int bar, BOOL show)
{
    if (!m_hWnd)
        return;
    if (CSBContainerWnd* c = ContainerOf(m_hWnd)) {
        c->ShowBar(bar, show);
        // With the vertical bar gone the strip it covered shows again, so the header is repainted
        // as well.
        if (!show && (bar == SB_VERT || bar == SB_BOTH) && m_header.m_hWnd)
            m_header.Invalidate(TRUE);
        return;
    }
    ::ShowScrollBar(m_hWnd, bar, show);
}

// Returns pixels for the horizontal bar and a display row for the vertical one, or 0 if the bar
// can't be read.
int CODListCtrl::GetScrollPosition(int bar, BOOL tracking)
{
    SCROLLINFO si {};
    si.cbSize = sizeof si;
    if (!GetScrollInfo(bar, &si, SIF_POS | SIF_TRACKPOS))
        return 0;
    const int pos = tracking ? si.nTrackPos : si.nPos;
    // The vertical limit is the row count itself, not the last row, so callers must still test the
    // result against m_nDisplayCount before using it as a row.
    const int limit = bar == SB_HORZ ? m_nTotalWidth : m_nDisplayCount;
    return std::max(0, std::min(pos, limit));
}

// Moves the thumb and nothing else: the header stays where it is and no area is invalidated.
// UpdateScroll is the call that does all of that.
void CODListCtrl::SetScrollPosition(int bar, int position, BOOL redraw)
{
    SCROLLINFO si {};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    si.nPos = position;
    SetScrollInfo(bar, &si, redraw && m_bAutoRedraw);
}

// ---------------------------------------------------------------------------------------------
// Layout.

void CODListCtrl::Layout(int cx, int cy)
{
    m_rcItems = RECT { 0, 0, cx, cy };
    if (!m_header.m_hWnd)
        return;
    // The header control works out its own place: it writes its position to wp and cuts rc down to
    // what is left for the items.
    RECT rc = m_rcItems;
    WINDOWPOS wp {};
    HDLAYOUT layout { &rc, &wp };
    m_header.Layout(&layout);
    if (m_dwStyle & ODLS_NOHEADER) {
        // A hidden header keeps its x and width but gets no height, so code that uses the header's
        // bottom or height needs no special case.
        m_rcHeader = RECT { wp.x, 0, wp.x + wp.cx, 0 };
        m_rcItems.top = 0;
    } else {
        m_rcHeader = RECT { wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy };
        m_rcItems.top = rc.top;
    }
    m_rcHeaderLayout = m_rcHeader;
    // The entry row sits between header and items. With a header 20 high, rows of 16 and a bar of
    // 6, d is 22: the entry row covers 20 to 42 and the items start at 42.
    if (m_dwStyle & ODLS_ENTRYROW) {
        const int d = m_nRowHeight + BandHeight();
        m_rcHeaderLayout.bottom += d;
        m_rcItems.top += d;
        m_rcEntryRow = m_rcHeaderLayout;
        m_rcEntryRow.top = m_rcHeader.bottom;
    } else {
        SetRectEmpty(&m_rcEntryRow);
    }
    // Showing or hiding a bar can change the client size and so bring OnSize and Layout back in
    // before UpdateScroll returns. The nested call still refreshes the rectangles, but the flag
    // keeps it from updating the bars again without end.
    if (!m_bInLayout) {
        m_bInLayout = TRUE;
        UpdateScroll(SB_HORZ, GetScrollPosition(SB_HORZ, FALSE));
        UpdateScroll(SB_VERT, GetScrollPosition(SB_VERT, FALSE));
        m_bInLayout = FALSE;
    }
}

void CODListCtrl::OnSize(UINT type, int cx, int cy)
{
    // The editor is closed while the old rectangles still hold, before the layout moves the cell
    // from under it.
    EndOpenEdit();
    CWnd::OnSize(type, cx, cy);
    Layout(cx, cy);
}

// The common path for a scroll or a change of extent: sets range, page and position, shows or
// hides the bar, moves the header along, then invalidates and repaints. The position is in pixels
// for SB_HORZ and a display row for SB_VERT.
void CODListCtrl::UpdateScroll(int bar, int position)
{
    const int width = m_rcItems.right - m_rcItems.left;
    const int height = m_rcItems.bottom - m_rcItems.top;
    // An empty items area has no usable page size, so the bars keep their former state.
    if (width <= 0 || height <= 0 || !m_hWnd)
        return;
    SCROLLINFO si {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (bar == SB_HORZ) {
        // Scroll ranges include their last value, hence the -1. With columns 500 wide in a view of
        // 300, nMax is 499 and the furthest position is 499 - 300 + 1 = 200, which is 500 - 300. A
        // maximum of 0 also serves below as the sign to hide the bar.
        si.nMax = m_nTotalWidth > width ? m_nTotalWidth - 1 : 0;
        si.nPage = static_cast<UINT>(width);
        si.nPos = position;
        SetScrollInfo(SB_HORZ, &si, m_bAutoRedraw);
        ShowScrollBar(SB_HORZ, si.nMax > 0);
        if (m_header.m_hWnd) {
            // The position is read back rather than taken from the argument, because setting it
            // may have clamped it. The header is a child window as wide as all columns and is
            // scrolled by moving it to a negative x.
            const int x = -GetScrollPosition(SB_HORZ, FALSE);
            const UINT show = (m_dwStyle & ODLS_NOHEADER) ? SWP_HIDEWINDOW : SWP_SHOWWINDOW;
            ::SetWindowPos(m_header.m_hWnd, HWND_TOP, x, m_rcHeader.top, std::max(width, m_nTotalWidth),
                m_rcHeader.bottom - m_rcHeader.top, show | SWP_NOACTIVATE);
        }
    } else {
        int first = position, last = -1;
        // The page is counted from the requested position because rows with extra height make the
        // number that fit depend on where the view starts.
        const int page = CountRowsFitting(TRUE, &first, &last, FALSE);
        si.nMax = page < m_nDisplayCount ? m_nDisplayCount - 1 : 0;
        si.nPage = static_cast<UINT>(page);
        si.nPos = position;
        SetScrollInfo(SB_VERT, &si, m_bAutoRedraw);
        ShowScrollBar(SB_VERT, si.nMax > 0);
    }
    // The entry row scrolls sideways with the columns but lies outside m_rcItems, so it has to be
    // invalidated separately.
    if (m_dwStyle & ODLS_ENTRYROW)
        InvalidateRect(&m_rcEntryRow, FALSE);
    InvalidateRect(&m_rcItems, FALSE);
    if (::IsWindowVisible(m_hWnd))
        UpdateWindow();
}

// Counts rows from a starting display row until the items area is used up. Forward it starts at
// *first, or at the scroll position if that is absent or negative, and writes the last row counted
// to *last, -1 if none. Backward it starts at *last and writes the topmost row counted to *first,
// which stays unchanged if no row fits.
int CODListCtrl::CountRowsFitting(BOOL wholeOnly, int* first, int* last, BOOL backward)
{
    int space = m_rcItems.bottom - m_rcItems.top;
    int count = 0;
    auto rowHeight = [&](int d) {
        int h = m_nRowHeight;
        // Row records are fetched just when rows can differ in height; otherwise the count needs
        // the base height alone.
        if (m_bExtraHeight) {
            if (ODListRow* r = GetRowRecord(DisplayToRow(d), -1, ODLIF_EXTRAHEIGHT))
                h += r->extraHeight;
        }
        return h;
    };
    if (!backward) {
        int d = first && *first >= 0 ? *first : GetScrollPosition(SB_VERT, FALSE);
        int lastCounted = -1;
        while (d < m_nDisplayCount && space > 0) {
            space -= rowHeight(d);
            // A whole row must leave at least one pixel over. With rows of 20, a height of 101
            // counts five whole rows, while a height of 100 counts four.
            if (wholeOnly && space <= 0)
                break;
            lastCounted = d++;
            ++count;
        }
        if (last)
            *last = lastCounted;
        return count;
    }
    int d = last ? *last : -1;
    int firstCounted = -1;
    while (d >= 0 && space > 0) {
        space -= rowHeight(d);
        if (wholeOnly && space <= 0)
            break;
        firstCounted = d--;
        ++count;
    }
    if (first && firstCounted >= 0)
        *first = firstCounted;
    return count;
}

// Takes a display row and scrolls as little as is needed. Returns FALSE for a row out of range,
// and TRUE otherwise, whether or not it had to scroll.
BOOL CODListCtrl::EnsureVisible(int row, BOOL wholeOnly)
{
    if (row < 0 || row >= m_nDisplayCount)
        return FALSE;
    int top = GetScrollPosition(SB_VERT, FALSE);
    int first = top, last = -1;
    CountRowsFitting(wholeOnly, &first, &last, FALSE);
    if (row < top) {
        top = row;
    } else if (row > last) {
        // A row below the view becomes the last one shown: counting back from it finds the new
        // top. With rows of 20, a height of 101 and top 0, rows 0 to 4 are in view; asking for row
        // 9 counts 9 back to 5, so the top becomes 5. If not even that row fits, f stays at row
        // and it goes to the top.
        int f = row, l = row;
        CountRowsFitting(wholeOnly, &f, &l, TRUE);
        top = f;
    } else {
        return TRUE;
    }
    UpdateScroll(SB_VERT, top);
    return TRUE;
}

void CODListCtrl::EnsureColumnVisible(int displayColumn)
{
    if (displayColumn < 0 || static_cast<size_t>(displayColumn) >= m_columnOrder.size())
        return;
    // m_columnOrder maps a display position to a header item index, so the left edge is the sum of
    // the widths of the columns displayed before this one.
    int left = 0;
    for (int d = 0; d < displayColumn; ++d) {
        HDITEM hdi {};
        hdi.mask = HDI_WIDTH;
        if (m_header.GetItem(m_columnOrder[static_cast<size_t>(d)], &hdi))
            left += hdi.cxy;
    }
    HDITEM hdi {};
    hdi.mask = HDI_WIDTH;
    m_header.GetItem(m_columnOrder[static_cast<size_t>(displayColumn)], &hdi);
    const int p = GetScrollPosition(SB_HORZ, FALSE);
    const int width = m_rcItems.right - m_rcItems.left;
    // A column cut off on either side is brought to the left edge of the view; one that is fully
    // visible causes no scroll.
    if (left + hdi.cxy > p + width || left < p)
        UpdateScroll(SB_HORZ, left);
}

// ---------------------------------------------------------------------------------------------
// Cell rectangles.

BOOL CODListCtrl::GetCellRect(int displayRow, int displayColumn, RECT* rect, int code)
{
    // A negative column asks for the row as a whole, which has a meaning for code 0 alone.
    if (!rect || (displayColumn < 0 && code != 0))
        return FALSE;
    RECT r;
    // Display row -1 stands for the entry row, which doesn't scroll vertically and exists just
    // with its style.
    if (displayRow == -1) {
        if (!(m_dwStyle & ODLS_ENTRYROW))
            return FALSE;
        r = m_rcEntryRow;
    } else {
        const int top = GetScrollPosition(SB_VERT, FALSE);
        if (displayRow < top || displayRow >= m_nDisplayCount)
            return FALSE;
        int y = m_rcItems.top;
        // Heights are summed from the top row on, as extra height rules out a plain
        // multiplication. With the items at 42, top row 5 and plain rows of 16, row 7 starts at 42
        // + 32 = 74. A row that would start at or below the bottom edge fails; one that is partly
        // visible succeeds.
        for (int d = top; d < displayRow; ++d) {
            y += m_nRowHeight;
            if (m_bExtraHeight)
                if (ODListRow* row = GetRowRecord(DisplayToRow(d), -1, ODLIF_EXTRAHEIGHT))
                    y += row->extraHeight;
            if (y >= m_rcItems.bottom)
                return FALSE;
        }
        r = m_rcItems;
        r.top = y;
    }
    // The height is one base row even if the row has extra height; InvalidateRow adds the extra
    // part itself.
    r.bottom = r.top + m_nRowHeight;
    const int hpos = GetScrollPosition(SB_HORZ, FALSE);
    r.left -= hpos;
    r.right -= hpos;
    if (displayColumn >= 0) {
        if (static_cast<size_t>(displayColumn) >= m_columnOrder.size())
            return FALSE;
        const int rowLeft = r.left;
        for (int d = 0; d < displayColumn; ++d) {
            HDITEM hdi {};
            hdi.mask = HDI_WIDTH;
            if (m_header.GetItem(m_columnOrder[static_cast<size_t>(d)], &hdi))
                r.left += hdi.cxy;
        }
        HDITEM hdi {};
        hdi.mask = HDI_WIDTH;
        if (!m_header.GetItem(m_columnOrder[static_cast<size_t>(displayColumn)], &hdi))
            return FALSE;
        // Code 4 reaches to the end of the last column. The sum starts at rowLeft, which already
        // has the horizontal scroll taken off.
        r.right = code == 4 ? rowLeft + m_nTotalWidth : r.left + hdi.cxy;
    }
    *rect = r;
    return TRUE;
}

// Takes a row and a column id, unlike GetCellRect, which takes display positions. Codes: 0 the
// whole cell, 1 the image, 2 the state image, 3 the label, 4 the label area from the first column
// across the full row. After a FALSE result the rectangle may already have been changed.
BOOL CODListCtrl::GetSubItemRect(int row, int column, RECT* rect, int code)
{
    if (!rect || code < 0 || code > 4)
        return FALSE;
    const int displayRow = RowToDisplay(row);
    const int displayColumn = code == 4 ? 0 : FindColumn(column);
    if (displayColumn < 0 || !GetCellRect(displayRow, displayColumn, rect, code))
        return FALSE;
    return CellPartRect(row, code == 4 ? GetColumnId(0) : column, displayColumn, rect, code);
}

// Narrows a cell rectangle to one part by walking from left to right: indent, margin, image,
// margin, state image, margin, label. DrawCell lays the parts out in the same order, so a change
// in one must be made in the other.
BOOL CODListCtrl::CellPartRect(int row, int column, int displayColumn, RECT* rect, int code)
{
    ODListItem item;
    item.mask = ODLIF_ALL & ~ODLIF_TEXT;
    item.row = row;
    item.column = column;
    if (!GetItem(&item))
        return FALSE;
    // Leaves before the indent is applied, so the whole cell includes the indent area.
    if (code == 0)
        return TRUE;
    if (displayColumn == 0 && item.indent > 0) {
        // Each level takes one row height. With left 0, indent 2, rows of 16, margin 2, an image
        // 16 wide and a state image 13 wide, the image covers 34 to 50, the state image 52 to 65,
        // and the label starts at 67.
        rect->left += item.indent * m_nRowHeight;
        if (rect->left > rect->right)
            return FALSE;
    }
    const int m = m_nTextMargin;
    // The mask as GetItem leaves it, not as it was requested, tells which parts this cell has.
    const bool image = (item.mask & ODLIF_IMAGE) != 0;
    const bool kind = (item.mask & ODLIF_STATEIMAGE) != 0;
    int left = rect->left + m;
    if (code == 1) {
        // A part that would run into the right margin counts as absent rather than being cut.
        if (!image || left + m_cxImage > rect->right - m)
            return FALSE;
        rect->left = left;
        rect->right = left + m_cxImage;
        return TRUE;
    }
    if (image)
        left += m_cxImage + m;
    if (code == 2) {
        if (!kind || left + m_cxStateImage > rect->right - m)
            return FALSE;
        rect->left = left;
        rect->right = left + m_cxStateImage;
        return TRUE;
    }
    if (kind)
        left += m_cxStateImage + m;
    if (left > rect->right - m)
        return FALSE;
    rect->left = left;
    rect->right -= m;
    return TRUE;
}

// Takes display rows. If a equals b or b is -2, one row is invalidated; two different rows
// invalidate the whole items area, not just the range between them. An a of -1 means the entry
// row.
void CODListCtrl::InvalidateRow(int a, int b, BOOL updateNow)
{
    if (!m_hWnd)
        return;
    if (a == b || b == -2) {
        if (a == -2)
            return;
        RECT rc;
        // A row outside the view has nothing to repaint, so this also skips the immediate update.
        if (!GetCellRect(a, -1, &rc, 0))
            return;
        if (m_bExtraHeight && a >= 0)
            if (ODListRow* row = GetRowRecord(DisplayToRow(a), -1, ODLIF_EXTRAHEIGHT))
                rc.bottom += row->extraHeight;
        // GetCellRect shifts the row by the horizontal scroll, so the sides are reset to cover the
        // full visible width.
        rc.left = m_rcItems.left;
        rc.right = m_rcItems.right;
        InvalidateRect(&rc, FALSE);
    } else {
        InvalidateRect(&m_rcItems, FALSE);
    }
    if (updateNow)
        UpdateWindow();
}

void CODListCtrl::RedrawRow(int row, int row2)
{
    // The -2 is a marker for a single row, not a row index, so it must not go through
    // RowToDisplay.
    InvalidateRow(RowToDisplay(row), row2 == -2 ? -2 : RowToDisplay(row2), FALSE);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void CODListCtrl::OnPaint()
{
    // BeginPaint and EndPaint run even if the window is hidden, since they validate the update
    // region; without them WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && ::IsWindowVisible(m_hWnd)) {
        CDC* dc = CDC::FromHandle(hdc);
        HPALETTE oldPalette = nullptr;
        if (m_palette.m_hObject && (dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE)) {
            oldPalette = ::SelectPalette(hdc, static_cast<HPALETTE>(m_palette.m_hObject), FALSE);
            ::RealizePalette(hdc);
        }
        // The header is a child window that paints itself, so its area is kept out of the list's
        // painting.
        dc->ExcludeClipRect(&m_rcHeader);
        if (m_bDoubleBuffer) {
            RECT clip;
            dc->GetClipBox(&clip);
            if (m_hEdit && ::IsWindowVisible(m_hEdit)) {
                RECT edit;
                ::GetWindowRect(m_hEdit, &edit);
                ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&edit.left));
                ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&edit.right));
                // Without this the copy from the buffer would overwrite the open editor and make
                // it flicker.
                dc->ExcludeClipRect(&edit);
            }
            CODMemDC buffer(dc, &clip, FALSE);
            Paint(&buffer);
        } else {
            Paint(dc);
        }
        if (oldPalette)
            ::SelectPalette(hdc, oldPalette, FALSE);
    }
    ::EndPaint(m_hWnd, &ps);
}

// Draws from back to front: background, entry row, rows with their grid lines and focus, column
// lines, the text for an empty list, then the tree lines. The DC may be the window's or a buffer.
void CODListCtrl::Paint(CDC* dc)
{
    RECT clip;
    if (dc->GetClipBox(&clip) == ERROR || IsRectEmpty(&clip))
        return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Pairs with RestoreDC at the end, which also undoes the clipping and the colour and mode
    // changes, so no return may be added in between.
    dc->SaveDC();
    dc->IntersectClipRect(&client);
    const COLORREF bk = (m_dwStyle & WS_DISABLED) ? m_colours[ODLC_3DFACE] : m_colours[ODLC_BACKGROUND];
    DrawBackground(dc, clip.left, clip.top, clip.right, clip.bottom, bk);
    HPEN pen = CreatePen(m_nGridPenStyle, 1, m_colours[ODLC_GRID]);
    HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, pen);
    HGDIOBJ oldFont = ::SelectObject(dc->m_hDC, m_hFontNormal);
    dc->SetBkMode(TRANSPARENT);
    // The column loops below and in DrawRow walk m_columnOrder, so it must be up to date before
    // the first cell is drawn.
    if (m_bColumnsChanged)
        SyncColumnOrder();
    const int hpos = GetScrollPosition(SB_HORZ, FALSE);
    const bool grid = (m_dwStyle & (ODLS_HGRID | ODLS_VGRID)) != 0;
    auto focusFrame = [&](RECT r) {
        // DrawRow leaves the colours of its last cell in the DC, so the frame sets its own.
        dc->SetBkColor(bk);
        dc->SetTextColor(m_colours[ODLC_TEXT]);
        DrawFrameRect(dc, &r, m_nFocusFramePen, m_crFocusFrame, 1);
    };

    if (m_dwStyle & ODLS_ENTRYROW) {
        RECT band { client.left, m_rcEntryRow.bottom - BandHeight(), client.right, m_rcEntryRow.bottom };
        dc->FillSolidRect(&band, m_colours[ODLC_3DFACE]);
        dc->Draw3dRect(&band, m_colours[ODLC_3DHILIGHT], m_colours[ODLC_3DDKSHADOW]);
        if (ODListRow* record = GetRowRecord(-1, -1, ODLIF_ALL)) {
            // Works on a copy, because drawing a row fetches further data and notifies the owner
            // while these values are still needed.
            ODListRow row = *record;
            RECT r = m_rcEntryRow;
            r.bottom -= BandHeight();
            r.left -= hpos;
            DrawRow(
                dc, r.left, r.top, r.right, r.bottom, clip.left, clip.top, clip.right, clip.bottom, -1, &row, FALSE);
            // Frames the whole entry row. If a column has the focus, DrawRow frames that cell
            // instead.
            if (m_bHasFocus && !m_hEdit && m_nFocusRow == -1 && m_nFocusColumn < 0) {
                if (grid) {
                    ++r.left;
                    --r.right;
                }
                focusFrame(r);
            }
        }
    }

    // the tree's strip beside the widened first column
    if (m_bIndentStrip && m_nIndentExtra > 0) {
        RECT strip { client.left - hpos, m_rcItems.top, client.left - hpos + m_nRowHeight, client.bottom };
        dc->FillSolidRect(&strip, m_colours[ODLC_3DFACE]);
    }

    // Follows the lower edge of the rows drawn so far, so that the column lines further down know
    // where to end.
    int bottom = m_rcItems.top;
    int d = GetScrollPosition(SB_VERT, FALSE);
    if (m_nDisplayCount > 0) {
        int y = m_rcItems.top;
        for (; d < m_nDisplayCount && y < clip.bottom; ++d) {
            ODListRow* record = GetRowRecord(DisplayToRow(d), -1, ODLIF_STATE | ODLIF_INDENT | ODLIF_EXTRAHEIGHT);
            if (!record)
                break;
            ODListRow row = *record;
            const int extra = m_bExtraHeight ? row.extraHeight : 0;
            RECT rr { m_rcItems.left - hpos, y, m_rcItems.left - hpos + m_nTotalWidth, y + m_nRowHeight + extra };
            y = rr.bottom;
            bottom = rr.bottom;
            // Rows above the clip area are not drawn, but their heights had to be added to y to
            // place the rows after them.
            if (rr.bottom <= clip.top)
                continue;
            if (row.indent > 0) {
                // The left edge moves in here, and DrawRow takes the same amount off the first
                // column's width, so the other columns stay aligned.
                rr.left += row.indent * m_nRowHeight;
                rr.right = std::max(rr.right, rr.left);
            }
            // Striping follows the display position, not the row index, so the stripes keep
            // alternating after sorting or collapsing.
            DrawRow(
                dc, rr.left, rr.top, rr.right, rr.bottom, clip.left, clip.top, clip.right, clip.bottom, d, &row, d & 1);
            if (m_bExtraHeight && row.extraHeight) {
                ODListPaintInfo info;
                info.hdr.code = static_cast<UINT>(ODLN_DRAWEXTRA);
                info.row = DisplayToRow(d);
                info.state = row.state;
                info.dc = dc->m_hDC;
                // The owner draws the part below the base height. A row at y = 100 with height 16
                // and 40 extra gives it 116 to 156.
                info.rect = RECT { rr.left, rr.top + m_nRowHeight, rr.right, rr.bottom };
                info.itemData = row.itemData;
                Notify(&info.hdr);
            }
            // Drawn after the row's fill, on the row's last pixel line, as the fill would
            // otherwise cover it.
            if (m_dwStyle & ODLS_HGRID) {
                dc->MoveTo(m_rcItems.left - hpos, rr.bottom - 1);
                dc->LineTo(rr.right, rr.bottom - 1);
            }
            // The frame goes round the whole row unless cell focus is on and a column has it;
            // DrawRow then handles it. With a grid the frame is pulled in so as not to cover the
            // lines.
            if (m_bHasFocus && !m_hEdit && d == m_nFocusRow && (!(m_dwStyle & ODLS_CELLFOCUS) || m_nFocusColumn < 0)) {
                RECT f = rr;
                if (grid) {
                    ++f.left;
                    --f.right;
                    --f.bottom;
                }
                focusFrame(f);
            }
        }
    }
    bottom = std::min(bottom, static_cast<int>(m_rcItems.bottom));
    // Continues the horizontal lines through the blank area once the last row has been passed, a
    // row height apart. The test for a positive row height keeps the loop from running forever.
    if ((m_dwStyle & ODLS_HGRID) && (m_dwStyle & ODLS_OWNERDRAWCELLS) && d >= m_nDisplayCount && bottom < clip.bottom
        && m_nRowHeight > 0) {
        for (int y = bottom; y <= clip.bottom; y += m_nRowHeight) {
            dc->MoveTo(m_rcItems.left - hpos, y - 1);
            dc->LineTo(m_rcItems.left - hpos + m_nTotalWidth, y - 1);
        }
        // Lets the column lines below run on through the ruled blank area.
        bottom = clip.bottom;
    }
    if (m_dwStyle & ODLS_VGRID) {
        int x = m_rcItems.left - hpos;
        for (size_t c = 0; c < m_columnOrder.size() && x < clip.right; ++c) {
            HDITEM hdi {};
            hdi.mask = HDI_WIDTH;
            m_header.GetItem(m_columnOrder[c], &hdi);
            x += hdi.cxy;
            dc->MoveTo(x - 1, m_rcItems.top);
            dc->LineTo(x - 1, bottom);
        }
    }
    if (m_nDisplayCount == 0 && !m_strEmptyText.empty()) {
        const int width = client.right - client.left;
        // The text is centred over the columns if they are narrower than the window, otherwise
        // over the visible width, so it stays in view.
        RECT r { m_rcItems.left, m_rcItems.top + 2,
            m_nTotalWidth < width ? m_rcItems.left + m_nTotalWidth : client.right, m_rcItems.top + 2 + m_nRowHeight };
        dc->SetTextColor(m_colours[ODLC_TEXT]);
        dc->DrawText(m_strEmptyText.c_str(), -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    ::SelectObject(dc->m_hDC, oldFont);
    ::SelectObject(dc->m_hDC, oldPen);
    // A pen can't be deleted while it is selected into a DC, which is why the old one goes back in
    // first.
    DeleteObject(pen);
    DrawTreeLines(dc);
    dc->RestoreDC(-1);
}

// Returns FALSE if it filled the area with the flat colour and TRUE if it used the background
// image. Image tiles are confined to m_rcItems.
BOOL CODListCtrl::DrawBackground(CDC* dc, int left, int top, int right, int bottom, COLORREF colour)
{
    RECT rc { left, top, right, bottom };
    if (!m_pBkImage || m_cxBkImage <= 0 || m_cyBkImage <= 0) {
        dc->FillSolidRect(&rc, colour);
        return FALSE;
    }
    RECT cut;
    if (IntersectRect(&cut, &rc, &m_rcItems)) {
        const int hpos = GetScrollPosition(SB_HORZ, FALSE);
        // The first tile starts at or before the cut's left edge, in step with the scroll
        // position. For hpos 30, left edge 0 and tiles 64 wide, x0 is -30, so the image moves with
        // the columns. Vertically there is no scroll term, so it stands still while rows scroll.
        const int x0 = cut.left - PositiveMod(hpos + cut.left, m_cxBkImage);
        const int y0 = cut.top - PositiveMod(cut.top, m_cyBkImage);
        for (int y = y0; y < cut.bottom; y += m_cyBkImage)
            for (int x = x0; x < cut.right; x += m_cxBkImage) {
                // the tile's part inside the cut rectangle
                RECT tile { x, y, x + m_cxBkImage, y + m_cyBkImage };
                RECT part;
                if (!IntersectRect(&part, &tile, &cut))
                    continue;
                // The visible part in the tile's own coordinates, so a partial repaint joins up
                // with the tiles already on screen.
                RECT src { part.left - x, part.top - y, part.right - x, part.bottom - y };
                m_pBkImage->Draw(dc->m_hDC, &src, part.left, part.top);
            }
    }
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int below = client.top + (m_rcHeader.bottom - m_rcHeader.top);
    auto band = [&](CDib16* image, RECT r) {
        if (!image || !image->m_pBits || r.right <= r.left || r.bottom <= r.top)
            return;
        // The bitmap is made for this one draw and deleted straight after it, so nothing is kept
        // between paints.
        HBITMAP bmp = image->CreateBitmap();
        if (!bmp)
            return;
        DrawBitmapRect(dc, &r, bmp, 3);
        DeleteObject(bmp);
    };
    band(m_pLeftImage, RECT { client.left, below, client.left + m_pLeftImage->m_nWidth, client.bottom });
    band(m_pTopImage, RECT { client.left, below, client.right, below + m_pTopImage->m_nHeight });
    // Drawn last, because the left and top bands both cover this corner.
    band(m_pTopLeftImage,
        RECT { client.left, below, client.left + m_pTopLeftImage->m_nWidth, below + m_pTopLeftImage->m_nHeight });
    return TRUE;
}

// Fills the row, then draws its cells in display order. Left must already include the indent. The
// clip's top and bottom are not used, as the caller has skipped rows above the clip and stops
// below it.
void CODListCtrl::DrawRow(CDC* dc, int left, int top, int right, int bottom, int clipLeft, int, int clipRight, int,
    int displayRow, ODListRow* row, BOOL odd)
{
    const COLORREF bk = (m_dwStyle & WS_DISABLED) ? m_colours[ODLC_3DFACE] : m_colours[ODLC_BACKGROUND];
    // The fill is chosen by rising priority: the normal background, the stripe colour in table
    // entry 0, the row's own table colour, then the selection colour.
    COLORREF c = (odd && (m_dwStyle & ODLS_ALTROWS) && !m_colourTable.empty()) ? m_colourTable[0] : bk;
    if (row->bkColourIndex >= 0 && static_cast<size_t>(row->bkColourIndex) < m_colourTable.size())
        c = m_colourTable[static_cast<size_t>(row->bkColourIndex)];
    const bool selected = (row->state & ODLIS_SELECTED) != 0;
    if (selected) {
        // Without the focus a selected row looks unselected unless the style asks for it to stay
        // visible; the text colour below follows the same rule.
        if (m_bHasFocus)
            c = m_colours[ODLC_BKSELECTED];
        else if (m_dwStyle & ODLS_SHOWSELALWAYS)
            c = m_colours[ODLC_BKSELECTEDNOFOCUS];
    }
    // Over a background image a row of normal colour is left unfilled so the image shows through.
    // The entry row is filled in any case, because the image tiles do not reach it.
    if (!m_pBkImage || c != bk || displayRow == -1) {
        RECT rr { left, top, right, bottom };
        dc->FillSolidRect(&rr, c);
    }
    dc->SetBkColor(c);
    HGDIOBJ oldFont = (row->state & ODLIS_BOLD) ? ::SelectObject(dc->m_hDC, m_hFontBold) : nullptr;
    const int rowIndex = DisplayToRow(displayRow);
    int x = left;
    for (size_t dcol = 0; dcol < m_columnOrder.size() && x < clipRight; ++dcol) {
        HDITEM hdi {};
        // The header item's lParam holds the column id, which is what GetItem and Column expect.
        hdi.mask = HDI_WIDTH | HDI_LPARAM;
        if (!m_header.GetItem(m_columnOrder[dcol], &hdi))
            continue;
        int width = hdi.cxy;
        // For a column 100 wide, indent 2 and rows of 16, the cell starts at 32 and is 68 wide, so
        // the next column still starts at 100.
        if (dcol == 0 && row->indent > 0)
            width -= row->indent * m_nRowHeight;
        RECT cell { x, top, x + width, top + m_nRowHeight };
        x += std::max(width, 0);
        // Tested after x has moved on, so a cell left of the clip is skipped without shifting
        // those after it.
        if (cell.right <= clipLeft)
            continue;
        char text[256] = "";
        ODListItem item;
        item.mask = ODLIF_ALL;
        item.row = rowIndex;
        item.column = static_cast<int>(hdi.lParam);
        item.text = text;
        item.textMax = sizeof text;
        if (!GetItem(&item))
            continue;
        // The cast turns a negative index into a very large one, so a single comparison rejects
        // both ends.
        const bool own = (item.mask & ODLIF_TEXTCOLOR) && static_cast<size_t>(item.textColour) < m_colourTable.size();
        COLORREF tc = own ? m_colourTable[static_cast<size_t>(item.textColour)] : m_colours[ODLC_TEXT];
        const bool keep = own && (m_dwStyle & ODLS_KEEPCELLCOLOURS);
        if (selected && !keep) {
            if (m_bHasFocus)
                tc = m_colours[ODLC_TEXTSELECTED];
            else if (m_dwStyle & ODLS_SHOWSELALWAYS)
                tc = m_colours[ODLC_TEXTSELECTEDNOFOCUS];
        }
        const bool focusedCell = displayRow == m_nFocusRow && static_cast<int>(dcol) == m_nFocusColumn
            && (displayRow == -1 || (m_dwStyle & ODLS_CELLFOCUS));
        // The focused cell is drawn in normal colours, which sets it apart from a selected row
        // around it.
        if (focusedCell) {
            dc->FillSolidRect(&cell, bk);
            dc->SetBkColor(bk);
            tc = m_colours[ODLC_TEXT];
        }
        dc->SetTextColor(tc);
        // The button goes into the last indent step, a square one row height wide just left of the
        // cell.
        if (dcol == 0 && row->indent > 0 && (row->state & (ODLIS_COLLAPSED | ODLIS_EXPANDED)))
            DrawExpandButton(dc, cell.left - m_nRowHeight, cell.top, cell.left, cell.top + m_nRowHeight,
                (row->state & ODLIS_EXPANDED) != 0);
        // Every cell takes the row's state, so selection, dimming and owner drawing apply across
        // the row.
        item.state = row->state;
        DrawCell(dc, cell.left + m_nTextMargin, cell.top, cell.right - m_nTextMargin, cell.bottom, &item);
        if (focusedCell && m_bHasFocus && !m_hEdit) {
            RECT f = cell;
            if (m_dwStyle & (ODLS_HGRID | ODLS_VGRID)) {
                ++f.left;
                --f.right;
                --f.bottom;
            }
            DrawFrameRect(dc, &f, m_nFocusFramePen, m_crFocusFrame, 1);
            dc->SetBkColor(c);
        }
    }
    if (oldFont)
        ::SelectObject(dc->m_hDC, oldFont);
}

// An owner-drawn cell is handed over whole and the owner's answer returned. Otherwise image, state
// image and label are placed from left to right, and the result is the width of the label, or 0 if
// none was drawn.
int CODListCtrl::DrawCell(CDC* dc, int left, int top, int right, int bottom, ODListItem* item)
{
    if ((item->state & ODLIS_OWNERDRAW) || (m_dwStyle & ODLS_OWNERDRAWCELLS)) {
        ODListCellPaint info;
        info.hdr.code = static_cast<UINT>(ODLN_DRAWCELL);
        info.item = item;
        info.dc = dc->m_hDC;
        info.rect = RECT { left, top, right, bottom };
        return static_cast<int>(Notify(&info.hdr));
    }
    int used = DrawItemImage(dc, left, top, right, bottom, item);
    if (used > 0)
        left += used + m_nTextMargin;
    else if ((item->mask & ODLIF_IMAGE) && m_pImageList)
        return 0;
    used = DrawStateImage(dc, left, top, right, bottom, item);
    if (used > 0)
        left += used + m_nTextMargin;
    else if (item->mask & ODLIF_STATEIMAGE)
        return 0;
    return DrawLabel(dc, left, top, right, bottom, item);
}

// Returns the width to reserve, not just what was drawn: a column with ODLCF_IMAGESPACE reserves
// it for cells without an image too, so the labels line up.
int CODListCtrl::DrawItemImage(CDC* dc, int left, int top, int right, int bottom, ODListItem* item)
{
    const ODListColumn* column = Column(item->column);
    // without an image list an image index draws nothing and takes no room
    if (!(item->mask & ODLIF_IMAGE) || !m_pImageList)
        return column && (column->format & ODLCF_IMAGESPACE) ? m_cxImage : 0;
    if (right <= left)
        return 0;
    const int y = (top + bottom) / 2 - m_cyImage / 2 + 1;
    UINT flags = 1;
    const bool selected = (item->state & ODLIS_SELECTED) != 0;
    const bool focused = (item->state & ODLIS_FOCUSED) != 0;
    // The mode decides which row states alter the image: dimming in 0, selection in 1, focus in 2,
    // and both in 3, where selection wins. Any other mode draws the image plain.
    switch (m_nImageDrawMode) {
    case 0:
        flags |= (item->state & ODLIS_DIMMED) ? 2 : (item->state & ODLIS_DIMMED2) ? 4 : 0;
        break;
    case 1:
        flags |= selected ? 4 : 0;
        break;
    case 2:
        flags |= focused ? 2 : 0;
        break;
    case 3:
        flags |= selected ? 4 : focused ? 2 : 0;
        break;
    default:
        break;
    }
    m_pImageList->Draw(dc, item->image, left, y, flags);
    // The overlay goes on second, at the same spot, so that it lies on top of the image.
    if (item->mask & ODLIF_OVERLAY)
        m_pImageList->Draw(dc, item->overlay, left, y, flags);
    return m_cxImage;
}

int CODListCtrl::DrawStateImage(CDC* dc, int left, int top, int right, int bottom, ODListItem* item)
{
    const ODListColumn* column = Column(item->column);
    if (!(item->mask & ODLIF_STATEIMAGE))
        return column && (column->format & ODLCF_STATESPACE) ? m_cxStateImage : 0;
    if (right - left <= m_cxStateImage)
        return 0;
    const int kind = item->stateImage;
    // With an image list the value is simply an image index; without one, its bits describe a
    // button drawn by the system.
    if (m_pStateImageList) {
        const int y = (top + bottom) / 2 - m_pStateImageList->m_nCellHeight / 2 + 1;
        m_pStateImageList->Draw(dc, kind, left, y, 1);
        return m_cxStateImage;
    }
    const int y = (top + bottom) / 2 - m_cyStateImage / 2;
    RECT box { left, y, left + m_cxStateImage, y + m_cyStateImage };
    // For 0 to 7, bit 4 selects a radio button, bit 1 the check mark and bit 2 a red cross. So 5
    // is a checked radio button and 3 a checked box with a cross. Any other value gives an empty
    // check box.
    const bool known = kind >= 0 && kind <= 7;
    const bool radio = known && (kind & 4);
    UINT state = m_nCheckStyle | (radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK);
    if (known && (kind & 1))
        state |= DFCS_CHECKED;
    DrawFrameControl(dc->m_hDC, &box, DFC_BUTTON, state);
    if (known && (kind & 2)) {
        RECT in = box;
        InflateRect(&in, -1, -1);
        if (radio)
            OffsetRect(&in, 1, 0);
        HPEN red = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
        HGDIOBJ old = ::SelectObject(dc->m_hDC, red);
        dc->MoveTo(in.left, in.top);
        dc->LineTo(in.right, in.bottom);
        dc->MoveTo(in.right, in.top);
        dc->LineTo(in.left, in.bottom);
        ::SelectObject(dc->m_hDC, old);
        DeleteObject(red);
    }
    return m_cxStateImage;
}

int CODListCtrl::DrawLabel(CDC* dc, int left, int top, int right, int bottom, ODListItem* item)
{
    if (right <= left || !(item->mask & ODLIF_TEXT) || !item->text || !*item->text)
        return 0;
    const ODListColumn* column = Column(item->column);
    const UINT align = column ? (column->format & ODLCF_ALIGNMASK) : 0;
    // Alignment value 3 suppresses the label altogether.
    if (align == 3)
        return 0;
    RECT rc { left, top, right, bottom };
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX
        | (align == ODLCF_RIGHT         ? DT_RIGHT
                : align == ODLCF_CENTER ? DT_CENTER
                                        : DT_LEFT);
    dc->DrawText(item->text, -1, &rc, format);
    // Measures the full text in the font now selected, then caps it, so a label shortened with an
    // ellipsis reports the whole available width.
    const CSize size = dc->GetTextExtent(item->text, static_cast<int>(std::strlen(item->text)));
    const int width = std::min(static_cast<int>(size.cx), right - left);
    return width < 1 ? 0 : width;
}

int CODListCtrl::DrawExpandButton(CDC* dc, int left, int top, int right, int bottom, BOOL expanded)
{
    if (right < left)
        return right;
    const int cx = left + (bottom - top) / 2;
    const int cy = (top + bottom) / 2;
    // Right and bottom edges are exclusive, so the box is 9 pixels square around the centre. For a
    // row 16 high at 0, 0 the centre is 8 and the box covers 4 to 12.
    RECT outer { cx - 4, cy - 4, cx + 5, cy + 5 };
    dc->FillSolidRect(&outer, m_colours[ODLC_3DSHADOW]);
    RECT inner = outer;
    InflateRect(&inner, -1, -1);
    dc->FillSolidRect(&inner, m_colours[ODLC_BACKGROUND]);
    HPEN pen = CreatePen(PS_SOLID, 1, m_colours[ODLC_TEXT]);
    HGDIOBJ old = ::SelectObject(dc->m_hDC, pen);
    dc->MoveTo(cx - 2, cy);
    // LineTo leaves out its end point, so +3 gives five pixels, centred on cx.
    dc->LineTo(cx + 3, cy);
    if (!expanded) {
        dc->MoveTo(cx, cy - 2);
        dc->LineTo(cx, cy + 3);
    }
    ::SelectObject(dc->m_hDC, old);
    DeleteObject(pen);
    return left + (bottom - top);
}

// Draws an outline and leaves the inside untouched, thanks to the null brush. PS_NULL or
// CLR_INVALID switches the frame off.
void CODListCtrl::DrawFrameRect(CDC* dc, const RECT* rect, int penStyle, COLORREF colour, int width)
{
    if (!dc || !rect || penStyle == PS_NULL || colour == CLR_INVALID)
        return;
    HPEN pen = CreatePen(penStyle, width, colour);
    HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc->m_hDC, GetStockObject(NULL_BRUSH));
    dc->Rectangle(rect);
    ::SelectObject(dc->m_hDC, oldBrush);
    ::SelectObject(dc->m_hDC, oldPen);
    DeleteObject(pen);
}

// LineDDA calls this for each point of a line and every second one is drawn, starting with the
// second. The phase carries over from one line to the next until DrawTreeLines resets it. The DC
// comes from a field that is set just while DrawTreeLines runs.
void CALLBACK DottedPixelProc(int x, int y, LPARAM data)
{
    auto* list = reinterpret_cast<CODListCtrl*>(data);
    if (list->m_nTreeLinePhase == 1)
        list->m_pTreeLineDC->SetPixel(x, y, list->m_crTreeLine);
    list->m_nTreeLinePhase ^= 1;
}

void CODListCtrl::DrawTreeLines(CDC* dc)
{
    if (!dc || !(m_dwStyle & ODLS_TREELINES) || !m_bTreeLines)
        return;
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    HGDIOBJ old = ::SelectObject(dc->m_hDC, grey);
    // The callback receives nothing but the list pointer, so DC, colour and phase are passed to it
    // through fields.
    m_pTreeLineDC = dc;
    m_crTreeLine = m_colours[ODLC_TREELINE];
    m_nTreeLinePhase = 0;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int hpos = GetScrollPosition(SB_HORZ, FALSE);
    const int h = m_nRowHeight / 2;
    int top = m_rcItems.top;
    for (int d = GetScrollPosition(SB_VERT, FALSE); d < m_nDisplayCount && top < client.bottom; ++d) {
        const int rowIndex = DisplayToRow(d);
        ODListRow* row = GetRowRecord(rowIndex, -1, ODLIF_INDENT | ODLIF_EXTRAHEIGHT);
        if (!row)
            break;
        const int indent = std::max(row->indent, 0);
        const int x = m_rcItems.left - hpos + indent * m_nRowHeight;
        const int extra = m_bExtraHeight ? row->extraHeight : 0;
        // A short branch to the row, ending at the x of the vertical line. With indent 1, rows of
        // 16 and no scroll, x is 16 and h is 8, so it runs from 22 to 8.
        LineDDA(x + h - 2, top + h, x - h, top + h, &DottedPixelProc, reinterpret_cast<LPARAM>(this));
        ODListNode* node = GetNode(rowIndex);
        if (node && node->nextSibling) {
            RECT sibling;
            // The vertical line runs into the next sibling's row, or to the bottom of the window
            // if that row is out of view.
            const int end
                = GetCellRect(RowToDisplay(node->nextSibling->row), -1, &sibling, 0) ? sibling.top + 10 : client.bottom;
            LineDDA(x - h, top, x - h, end, &DottedPixelProc, reinterpret_cast<LPARAM>(this));
        }
        top += m_nRowHeight + extra;
    }
    ::SelectObject(dc->m_hDC, old);
    DeleteObject(grey);
    m_pTreeLineDC = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Other window messages.

void CODListCtrl::OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params)
{
    // Makes room for the sunken edge that OnNcPaint draws, so both must test the same style. It is
    // done before Default, which works on the same structure.
    if ((::GetWindowLong(m_hWnd, GWL_STYLE) & WS_BORDER) && params)
        InflateRect(&params->rgrc[0], -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    (void)calcValid;
    Default();
}

void CODListCtrl::OnNcPaint()
{
    Default();
    if (!(::GetWindowLong(m_hWnd, GWL_STYLE) & WS_BORDER))
        return;
    HDC dc = ::GetWindowDC(m_hWnd);
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    // A window DC has its origin at the window's corner, so the screen rectangle is moved to 0, 0.
    OffsetRect(&rc, -rc.left, -rc.top);
    DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
    ::ReleaseDC(m_hWnd, dc);
}

BOOL CODListCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    // TRUE stops further processing, which could otherwise replace the arrow.
    return TRUE;
}

void CODListCtrl::OnWindowPosChanging(WINDOWPOS* pos)
{
    CWnd::OnWindowPosChanging(pos);
    // Hides the horizontal bar until UpdateScroll next decides whether it is needed.
    if (!m_bKeepHorzBar)
        ShowScrollBar(SB_HORZ, FALSE);
}

LRESULT CODListCtrl::OnQueryNewPalette(WPARAM, LPARAM)
{
    // The repaint brings back OnPaint, which selects and realizes the palette.
    Invalidate(FALSE);
    return TRUE;
}

LRESULT CODListCtrl::OnPaletteChanged(WPARAM wParam, LPARAM)
{
    // wParam is the window that caused the change. Reacting to its own change would make the list
    // realize and repaint again and again.
    if (reinterpret_cast<HWND>(wParam) != m_hWnd)
        Invalidate(FALSE);
    return 0;
}

// Sorts notifications by sender: the open editor, the header, and the rest, which go to the base
// class.
BOOL CODListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (nm && static_cast<int>(nm->code) == ODLN_ENDEDIT && m_hEdit && nm->hwndFrom == m_hEdit) {
        const auto* from = reinterpret_cast<const ODListEditInfo*>(lParam);
        ODListEditInfo own;
        own.hdr.code = static_cast<UINT>(ODLN_ENDEDIT);
        // The list fills in its own record of the edited cell before passing the message on to its
        // owner.
        own.row = m_nEditRow;
        own.column = m_nEditColumn;
        own.editor = from->editor;
        own.key = from->key;
        own.text = from->text;
        own.itemData = from->itemData;
        // A nonzero answer from the owner rejects the edit. Otherwise the text is handed to
        // EndEdit, with FALSE if the editor was left with Escape, key 27.
        if (Notify(&own.hdr))
            EndEdit(FALSE, nullptr);
        else
            EndEdit(own.key != 27, &own);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    if (!nm || !m_header.m_hWnd || nm->hwndFrom != m_header.m_hWnd)
        return CWnd::OnNotify(wParam, lParam, pResult);
    LRESULT headerResult = 0;
    // Gets the first chance at header messages; the code below sees just those it leaves
    // unhandled.
    if (OnHeaderNotify(nm, &headerResult)) {
        if (pResult)
            *pResult = headerResult;
        return TRUE;
    }
    if (nm->code == HDN_ITEMCHANGED) {
        EndOpenEdit();
        auto* hn = reinterpret_cast<NMHEADER*>(lParam);
        HDITEM hdi {};
        hdi.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
        // The new values are read back from the header, since the notification need not carry the
        // width, format and column id all together.
        if (m_header.GetItem(hn->iItem, &hdi)) {
            const int id = static_cast<int>(hdi.lParam);
            ODListColumn* column = Column(id);
            const UINT changed = hn->pitem ? hn->pitem->mask : (HDI_WIDTH | HDI_FORMAT);
            // Copies the header's justification bits straight into the column's format, which
            // relies on both using the same values for them.
            if (column && (changed & HDI_FORMAT))
                column->format = (column->format & ~ODLCF_ALIGNMASK) | (static_cast<UINT>(hdi.fmt) & HDF_JUSTIFYMASK);
            if (column && (changed & HDI_WIDTH)) {
                // The total is adjusted by the difference, so it must be done before the old width
                // is overwritten: a total of 500 with a column going from 100 to 130 becomes 530.
                m_nTotalWidth += hdi.cxy - column->width;
                column->width = hdi.cxy;
            }
            // The new total changes the scroll range; this also moves the header and repaints the
            // items.
            UpdateScroll(SB_HORZ, GetScrollPosition(SB_HORZ, FALSE));
            ODListNotify note;
            note.hdr.code = static_cast<UINT>(ODLN_COLUMNCHANGED);
            // Row -2 marks the message as one about a column, with no row.
            note.row = -2;
            note.column = id;
            Notify(&note.hdr);
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}
