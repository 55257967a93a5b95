/*
 * Draws a skinned column header and takes over column dragging, width limits, sort arrows and
 * column tips, while the native control keeps the items and does the resizing. A column record
 * runs beside each native item, so insert and delete messages change both. OnNcHitTest stores the
 * item under the pointer, and the cursor, button and tip handlers work from that stored result. A
 * press leads either to a native resize with the pointer confined or to a drag with a floating
 * picture and a drop marker. EndTracking ends both, whichever way they stop. Painting goes through
 * DrawItemContent, which the drag picture shares.
 */
#include "odctrl/ODHeaderCtrl.h"

#include "host/base/codepage.h"
#include "host/gdi/pen.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"
#include "platform/LogFile.h"
#include "skin/Dib16.h"

#include <algorithm>
#include <cstring>
#include <new>

IMPLEMENT_DYNCREATE(CODHeaderCtrl, CHeaderCtrl)

COLORREF CODHeaderCtrl::s_crText = RGB(212, 200, 175);
COLORREF CODHeaderCtrl::s_crDividerLight = RGB(150, 128, 89);
COLORREF CODHeaderCtrl::s_crDividerDark = RGB(10, 2, 0);
int CODHeaderCtrl::s_nHeaderImageID = 0;
int CODHeaderCtrl::s_nLeftShadowImageID = 0;


namespace {

// The sort arrow's colours are not read by LoadTheme; the constructor and OnSysColorChange set
// them from here.
constexpr COLORREF kArrowLight = RGB(150, 128, 89);
constexpr COLORREF kArrowDark = RGB(10, 2, 0);

void Line(CDC* dc, COLORREF colour, int x0, int y0, int x1, int y1)
{
    // A colour of -1 means no line at all.
    if (colour == static_cast<COLORREF>(-1))
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = dc->SelectObject(pen);
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    // The pen has to leave the device context before it is deleted, as GDI does not free a
    // selected pen.
    dc->SelectObject(old);
    DeleteObject(pen);
}

// A copy of the text cut to fit size bytes with its terminator, never inside a character.
void CopyCut(char* out, size_t size, const char* text)
{
    // Size must be at least 1 for the terminator. Three two-byte characters into 4 bytes: the
    // first fits, the second would need 4 of the 3 usable bytes, so 2 bytes and the terminator are
    // written. A lead byte at the very end counts as one byte.
    size_t n = 0, len = std::strlen(text);
    while (n < len) {
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && n + 1 < len ? 2 : 1;
        if (n + step > size - 1)
            break;
        n += step;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

// The ANSI and wide insert messages share a handler because it looks at the index alone and leaves
// the item structure to the native control.
BEGIN_MESSAGE_MAP(CODHeaderCtrl, CHeaderCtrl)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SETFONT, OnSetFont)
ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
ON_MESSAGE(HDM_INSERTITEMA, OnInsertItem)
ON_MESSAGE(HDM_INSERTITEMW, OnInsertItem)
ON_MESSAGE(HDM_DELETEITEM, OnDeleteItem)
ON_MESSAGE(HDM_SETIMAGELIST, OnSetImageList)
ON_MESSAGE(HDM_SETHOTDIVIDER, OnSetHotDivider)
ON_MESSAGE(HDM_LAYOUT, OnLayout)
ON_WM_NCHITTEST()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
ON_WM_CAPTURECHANGED()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CODHeaderCtrl::CODHeaderCtrl()
    : m_crBackground(GetSysColor(COLOR_BTNFACE))
    , m_crText(s_crText)
    , m_crArrowLight(kArrowLight)
    , m_crArrowDark(kArrowDark)
    , m_crDividerLight(s_crDividerLight)
    , m_crDividerDark(s_crDividerDark)
{
    // The font is kept as a description, not a handle, so painting doesn't depend on how long
    // somebody else's font lives.
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_lf, &m_lf);
    m_pressedItem.pszText = m_szPressedText;
    m_pressedItem.cchTextMax = sizeof m_szPressedText;
}

CODHeaderCtrl::~CODHeaderCtrl()
{
    // Tracking ends while the window still exists, since it may have to free the pointer, release
    // the capture and close the helper windows. The pictures go last, after the window that paints
    // with them.
    EndTracking();
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    delete m_pBkImage;
    delete m_pLeftShadow;
}

void CODHeaderCtrl::LoadTheme()
{
    // Changes the class-wide values; a header takes them over in ApplyTheme.
    const char* s = "ODHeaderCtrl";
    s_crText = ODGetColor(s, "ColorText", s_crText);
    s_crDividerLight = ODGetColor(s, "ColorDividerLight", s_crDividerLight);
    s_crDividerDark = ODGetColor(s, "ColorDividerDark", s_crDividerDark);
    s_nHeaderImageID = static_cast<int>(ODGetColor(s, "HeaderImageID", static_cast<COLORREF>(s_nHeaderImageID)));
    s_nLeftShadowImageID
        = static_cast<int>(ODGetColor(s, "LeftShadowImageID", static_cast<COLORREF>(s_nLeftShadowImageID)));
}

void CODHeaderCtrl::ApplyTheme()
{
    m_crText = s_crText;
    m_crDividerLight = s_crDividerLight;
    m_crDividerDark = s_crDividerDark;
    // The handles loaded here are handed over for deletion, and the repaint is put off to the
    // single Invalidate below.
    SetBkImage(TRUE, ODLoadBitmap(s_nHeaderImageID, "ZKImage"), 2, FALSE);
    SetLeftShadow(TRUE, ODLoadBitmap(s_nLeftShadowImageID, "ZKImage"), FALSE);
    if (m_hWnd)
        Invalidate(FALSE);
}

BOOL CODHeaderCtrl::GetColumnInfo(int item, ColumnRecord* out) const
{
    if (item < 0 || item >= static_cast<int>(m_aColumns.size()) || !out)
        return FALSE;
    *out = m_aColumns[static_cast<size_t>(item)];
    // A fixed column reports its present width as both limits. This is done in the copy; the
    // stored record keeps its own limits.
    if (out->nFlags & COLUMN_FIXED) {
        HDITEM hdi {};
        hdi.mask = HDI_WIDTH;
        GetItem(item, &hdi);
        out->nMinWidth = out->nMaxWidth = hdi.cxy;
    }
    return TRUE;
}

BOOL CODHeaderCtrl::SetColumnInfo(int item, const ColumnRecord& record)
{
    if (item < 0 || item >= static_cast<int>(m_aColumns.size()))
        return FALSE;
    // The whole record is replaced, tip and flags included, so to change one field read the record
    // first. For a fixed column that copy carries the current width as its limits.
    m_aColumns[static_cast<size_t>(item)] = record;
    return TRUE;
}

void CODHeaderCtrl::SetSortMark(int column, BOOL ascending)
{
    // Column is an item index, not a display position, and stays with its column when the order
    // changes. The mark affects drawing alone; nothing is sorted here.
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    if (m_hWnd)
        Invalidate(FALSE);
}

int CODHeaderCtrl::GetSortMark(BOOL* ascending) const
{
    if (ascending)
        *ascending = m_bSortAscending;
    return m_nSortColumn;
}

void CODHeaderCtrl::SetBkImage(BOOL bDelete, HBITMAP bitmap, int mode, BOOL repaint)
{
    // The old picture goes first, so a null bitmap or a failed conversion leaves none, and
    // DrawBackground then fills with the plain colour.
    delete m_pBkImage;
    m_pBkImage = nullptr;
    if (bitmap) {
        m_pBkImage = new CDib16;
        if (!m_pBkImage->CreateFromBitmap(bitmap)) {
            delete m_pBkImage;
            m_pBkImage = nullptr;
        }
    }
    m_nBkDrawMode = mode;
    if (repaint && m_hWnd)
        Invalidate(FALSE);
    // Done after the conversion, which still needs the handle. Without bDelete the caller remains
    // the owner.
    if (bDelete && bitmap)
        DeleteObject(bitmap);
}

void CODHeaderCtrl::SetLeftShadow(BOOL bDelete, HBITMAP bitmap, BOOL repaint)
{
    // Works as SetBkImage does; without a picture the shadow is simply left out.
    delete m_pLeftShadow;
    m_pLeftShadow = nullptr;
    if (bitmap) {
        m_pLeftShadow = new CDib16;
        if (!m_pLeftShadow->CreateFromBitmap(bitmap)) {
            delete m_pLeftShadow;
            m_pLeftShadow = nullptr;
        }
    }
    if (repaint && m_hWnd)
        Invalidate(FALSE);
    if (bDelete && bitmap)
        DeleteObject(bitmap);
}

void CODHeaderCtrl::ShowSortArrows(BOOL show, BOOL repaint)
{
    m_bShowSortArrows = show;
    if (repaint && m_hWnd)
        Invalidate(FALSE);
}

int CODHeaderCtrl::ItemOrder(int item) const
{
    // Item indexes stay fixed while the user rearranges columns; the order is the place on screen.
    // -1 means the item could not be read.
    HDITEM hdi {};
    hdi.mask = HDI_ORDER;
    return GetItem(item, &hdi) ? hdi.iOrder : -1;
}

LRESULT CODHeaderCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The test against 0 keeps WM_NULL from being taken for a theme change should the theme
    // message have no number. The message still goes on to the base class.
    if (message == ODGetThemeMessage() && message != 0) {
        LoadTheme();
        ApplyTheme();
        Invalidate(FALSE);
    }
    return CHeaderCtrl::DefWindowProc(message, wParam, lParam);
}

int CODHeaderCtrl::OnCreate(LPCREATESTRUCT cs)
{
    if (CHeaderCtrl::OnCreate(cs) == -1)
        return -1;
    ApplyTheme();
    // Replaces the picture ApplyTheme has just set, to give a new header draw mode 3 instead of 2.
    SetBkImage(TRUE, ODLoadBitmap(s_nHeaderImageID, "ZKImage"), 3, FALSE);
    ODSetWindowProps(m_hWnd, "ODHeaderCtrl", ODPROP_HEADERCTRL);
    // The column tips show through the class library's tool tips.
    EnableToolTips(TRUE);
    return 0;
}

void CODHeaderCtrl::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    {
        // The inner block destroys the buffer before EndPaint, after which the paint context may
        // no longer be used.
        CODBufferDC buffer(CDC::FromHandle(hdc));
        Paint(&buffer);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CODHeaderCtrl::DrawBackground(CDC* dc, const RECT* rc)
{
    if (m_pBkImage) {
        HBITMAP bmp = m_pBkImage->CreateBitmap();
        // A mode other than 1 or 3 is drawn as 2. The bitmap is made for this one drawing and
        // deleted right after.
        DrawBitmapRect(dc, rc, bmp, m_nBkDrawMode == 1 || m_nBkDrawMode == 3 ? m_nBkDrawMode : 2);
        if (bmp)
            DeleteObject(bmp);
    } else {
        dc->FillSolidRect(rc, m_crBackground);
    }
    // Comes after the background, which would otherwise cover it.
    if (m_pLeftShadow)
        m_pLeftShadow->Draw(dc->m_hDC, nullptr, rc->left, rc->top);
}

void CODHeaderCtrl::Paint(CDC* dc)
{
    RECT clip;
    if (dc->GetClipBox(&clip) == ERROR)
        return;
    RECT rc;
    GetClientRect(&rc);
    DrawBackground(dc, &rc);
    HFONT font = CreateFontIndirect(&m_lf);
    HGDIOBJ oldFont = dc->SelectObject(font);
    dc->SetBkColor(m_crBackground);
    dc->SetTextColor(m_crText);
    const int n = GetItemCount();
    for (int pos = 0; pos < n; ++pos) {
        // Walks the columns in display order and translates to the item index, which records, sort
        // mark and item calls use.
        int idx = OrderToIndex(pos);
        char text[80] = "";
        HDITEM hdi {};
        hdi.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE | HDI_LPARAM;
        hdi.pszText = text;
        hdi.cchTextMax = sizeof text;
        RECT ir {};
        if (!GetItem(idx, &hdi) || !GetItemRect(idx, &ir))
            continue;
        // Owner-drawn items get the full rectangle without the margin, and their state is reported
        // as 0 even during a press.
        if (hdi.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT dis {};
            dis.CtlType = ODT_HEADER;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
            dis.itemID = static_cast<UINT>(idx);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = 0;
            dis.hwndItem = m_hWnd;
            dis.hDC = dc->m_hDC;
            dis.rcItem = ir;
            DrawItem(&dis);
        } else {
            DrawItemContent(dc, ir.left + m_nMargin, ir.top, ir.right - m_nMargin, ir.bottom, &hdi,
                idx == m_nSortColumn, m_bSortAscending);
        }
    }
    // Dividers come after all the contents, because the light line lies in the next column. For an
    // item from 0 to 100 the dark line is at x 99 and the light one at x 100.
    for (int idx = 0; idx < n; ++idx) {
        RECT ir {};
        if (!GetItemRect(idx, &ir))
            continue;
        Line(dc, m_crDividerDark, ir.right - 1, ir.top + 2, ir.right - 1, ir.bottom - 2);
        Line(dc, m_crDividerLight, ir.right, ir.top + 2, ir.right, ir.bottom - 2);
    }
    // Puts the old font back first, so that the new one can be deleted.
    dc->SelectObject(oldFont);
    DeleteObject(font);
}

void CODHeaderCtrl::DrawItemContent(
    CDC* dc, int left, int top, int right, int bottom, const HDITEM* item, BOOL sortColumn, BOOL ascending)
{
    // The free span from l to r shrinks as parts are placed: the helpers below draw a part and
    // return its width, and used() takes that width plus a margin off one side. The alignment
    // decides the order, and with it which part loses out in a narrow column.
    if (!dc || !item)
        return;
    int oldMode = dc->SetBkMode(TRANSPARENT);
    const int fmt = item->fmt;
    const int m = m_nMargin;
    const int H = bottom - top;
    int l = left, r = right;
    const bool imageWanted = (item->mask & HDI_IMAGE) && (fmt & HDF_IMAGE);
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST));

    auto image = [&](bool atLeft) -> int {
        if (!imageWanted || !images || r - l <= 0)
            return 0;
        CImageList* list = CImageList::FromHandle(images);
        int w = std::min(m_cxImage, r - l), h = std::min(m_cyImage, H);
        if (!list || w <= 0 || h <= 0)
            return 0;
        int x = atLeft ? l : r - w;
        list->DrawIndirect(dc, item->iImage, CPoint(x, top + (H - m_cyImage) / 2), CSize(w, h), CPoint(0, 0));
        // The full width is returned even when the picture was cut. A 16 pixel image in a 10 pixel
        // span moves l past r, so the parts after it find no room.
        return m_cxImage;
    };
    auto bitmap = [&](bool atLeft) -> int {
        if (!(fmt & HDF_BITMAP) || !item->hbm)
            return 0;
        BITMAP bm {};
        // A bitmap too wide for the span is left out whole, while one that is too tall is cut to
        // the item's height.
        if (!GetObject(item->hbm, sizeof bm, &bm) || bm.bmWidth > r - l)
            return 0;
        HDC mem = CreateCompatibleDC(dc->m_hDC);
        HGDIOBJ old = SelectObject(mem, item->hbm);
        int x = atLeft ? l : r - bm.bmWidth;
        int h = std::min(static_cast<int>(bm.bmHeight), H);
        ::BitBlt(dc->m_hDC, x, top + (H - h) / 2, bm.bmWidth, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return bm.bmWidth;
    };
    auto text = [&](int from, int to, UINT align) -> int {
        if (!(item->mask & HDI_TEXT) || !(fmt & HDF_STRING) || !item->pszText || item->pszText == LPSTR_TEXTCALLBACK)
            return 0;
        // Reads at most 80 bytes, the size of Paint's buffer, so a missing terminator doesn't lead
        // past it.
        int len = static_cast<int>(strnlen(item->pszText, 80));
        RECT tr { from, top, to, bottom };
        // DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter.
        dc->DrawText(item->pszText, len, &tr, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SIZE ext {};
        GetTextExtentPoint32(dc->m_hDC, item->pszText, len, &ext);
        // The measured width ignores the ellipsis cut, so it is limited to the space given: text
        // 120 wide in 80 pixels counts as 80.
        int w = std::min(static_cast<int>(ext.cx), to - from);
        return w < 1 ? 0 : w;
    };
    auto arrow = [&](int x) {
        const int W = m_cxSortArrow, Ht = m_cySortArrow;
        const int y = top + (H - Ht - 1) / 2;
        const int mid = x + (W - 1) / 2;
        HPEN light = CreatePen(PS_SOLID, 1, m_crArrowLight), dark = CreatePen(PS_SOLID, 1, m_crArrowDark);
        HGDIOBJ old = dc->SelectObject(light);
        // Ascending points up, with a dark left slope and the rest light; descending points down,
        // with a dark left slope and top. With W 9, Ht 5 and x 100, mid is 104, and the light
        // right slope starts one pixel beside it at 105.
        if (ascending) {
            dc->MoveTo(mid + 1, y);
            dc->LineTo(x + W - 1, y + Ht - 1);
            dc->LineTo(x, y + Ht - 1);
            dc->SelectObject(dark);
            dc->MoveTo(mid, y);
            dc->LineTo(x, y + Ht - 1);
        } else {
            dc->MoveTo(mid + 1, y + Ht - 1);
            dc->LineTo(x + W - 1, y);
            dc->SelectObject(dark);
            dc->MoveTo(mid, y + Ht - 1);
            dc->LineTo(x, y);
            dc->LineTo(x + W, y);
        }
        dc->SelectObject(old);
        DeleteObject(light);
        DeleteObject(dark);
        return W;
    };
    // Looks at l and r at the time of the call, so it has to be asked after the earlier parts have
    // taken their space.
    auto arrowFits = [&]() { return sortColumn && m_bShowSortArrows && r - l >= m_cxSortArrow; };
    auto used = [&](int w, bool fromLeft) {
        if (w <= 0)
            return;
        if (fromLeft)
            l += w + m;
        else
            r -= w + m;
    };

    const int align = fmt & HDF_JUSTIFYMASK;
    if (align == HDF_RIGHT) {
        if (!(fmt & HDF_BITMAP_ON_RIGHT))
            used(bitmap(true), true);
        int iw = image(true);
        used(iw, true);
        // When an image is asked for but not drawn, for want of room or of a list, the rest of the
        // item is left out too. The other alignments do the same.
        if (!imageWanted || iw > 0) {
            if (fmt & HDF_BITMAP_ON_RIGHT)
                used(bitmap(false), false);
            if (arrowFits()) {
                arrow(r - m_cxSortArrow);
                // Keeps a margin on both sides of the arrow. With r 200, an arrow 8 wide and m 3,
                // the arrow starts at 192 and the text ends at 186.
                r -= m_cxSortArrow + 2 * m;
            }
            text(l, r, DT_RIGHT);
        }
    } else if (align == HDF_CENTER) {
        int iw = image(true);
        used(iw, true);
        if (!imageWanted || iw > 0) {
            used(bitmap(false), false);
            if (arrowFits()) {
                arrow(r - m_cxSortArrow);
                r -= m_cxSortArrow + 2 * m;
            }
            text(l, r, DT_CENTER);
        }
    } else {
        int iw = image(true);
        used(iw, true);
        if (!imageWanted || iw > 0) {
            // Reserves the arrow's room before the text is drawn, so a long title can't push it
            // out. With a span of 0 to 100, an arrow of 8 and m 3, the text gets 89 pixels; l then
            // becomes 92 and the arrow just fits.
            int hold = sortColumn && m_bShowSortArrows ? m_cxSortArrow + m : 0;
            used(text(l, r - hold, DT_LEFT), true);
            if (arrowFits())
                used(arrow(l), true);
            used(bitmap(false), false);
        }
    }
    dc->SetBkMode(oldMode);
}

LRESULT CODHeaderCtrl::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    // The native control gets the font too, as it lays out the header itself. A null font leaves
    // the description used for painting unchanged.
    LRESULT r = Default();
    (void)lParam;
    if (wParam)
        GetObject(reinterpret_cast<HGDIOBJ>(wParam), sizeof m_lf, &m_lf);
    return r;
}

LRESULT CODHeaderCtrl::OnSysColorChange(WPARAM, LPARAM)
{
    LRESULT r = Default();
    // Text and divider colours are left alone, since they come from the theme and not from the
    // system.
    m_crArrowLight = kArrowLight;
    m_crArrowDark = kArrowDark;
    m_crBackground = GetSysColor(COLOR_BTNFACE);
    return r;
}

LRESULT CODHeaderCtrl::OnInsertItem(WPARAM wParam, LPARAM)
{
    // A negative index becomes 0 and one past the end appends: with 3 columns, 10 becomes 3.
    size_t at = std::min(static_cast<size_t>(static_cast<int>(wParam) < 0 ? 0 : wParam), m_aColumns.size());
    try {
        m_aColumns.insert(m_aColumns.begin() + static_cast<ptrdiff_t>(at), ColumnRecord {});
    } catch (const std::bad_alloc&) {
        theLog.Printf("【CODHeaderCtrl::OnInsertItem】out of memory for the column record");
        // The native insert is skipped, so records and items keep the same count; -1 is the
        // message's own answer for failure.
        return -1;
    }
    // The record is in place before the native control works, so code called meanwhile finds it.
    // If the insert fails, it is taken out again.
    LRESULT r = Default();
    if (r < 0)
        m_aColumns.erase(m_aColumns.begin() + static_cast<ptrdiff_t>(at));
    return r;
}

LRESULT CODHeaderCtrl::OnDeleteItem(WPARAM wParam, LPARAM)
{
    int at = static_cast<int>(wParam);
    // An index out of range removes no record; the native control then answers for it.
    if (at >= 0 && at < static_cast<int>(m_aColumns.size()))
        m_aColumns.erase(m_aColumns.begin() + at);
    return Default();
}

LRESULT CODHeaderCtrl::OnSetImageList(WPARAM, LPARAM lParam)
{
    IMAGEINFO info {};
    // The first image sets the size for all. No list or an empty one gives 0, which makes
    // DrawItemContent draw no image.
    if (lParam && ImageList_GetImageInfo(reinterpret_cast<HIMAGELIST>(lParam), 0, &info)) {
        m_cxImage = info.rcImage.right - info.rcImage.left;
        m_cyImage = info.rcImage.bottom - info.rcImage.top;
    } else {
        m_cxImage = m_cyImage = 0;
    }
    return Default();
}

LRESULT CODHeaderCtrl::OnSetHotDivider(WPARAM wParam, LPARAM lParam)
{
    // The native control never sees this message, so its own divider highlight doesn't appear
    // beside the drop marker.
    return ShowDropMarker(static_cast<BOOL>(wParam), lParam);
}

LRESULT CODHeaderCtrl::OnNcHitTest(CPoint point)
{
    // While a press runs the hot item stays the pressed one, so a release anywhere ends it.
    if (!m_bButtonDown && !m_bDragging && !m_bResizing) {
        // The point comes in screen coordinates. Windows sends this message ahead of the mouse
        // messages while nothing holds the capture, so the handlers below find the stored result
        // up to date.
        CPoint pt = point;
        ScreenToClient(&pt);
        m_hitInfo = HDHITTESTINFO {};
        m_hitInfo.pt = pt;
        m_nHotItem = HitTest(&m_hitInfo);
        if (m_nHotItem >= 0) {
            m_nHotOrder = ItemOrder(m_nHotItem);
            // An item without a record counts as not resizable.
            m_bHotResizable = m_nHotItem < static_cast<int>(m_aColumns.size())
                && !(m_aColumns[static_cast<size_t>(m_nHotItem)].nFlags & COLUMN_FIXED);
        }
    }
    return Default();
}

BOOL CODHeaderCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    // Shows the plain arrow where the native control would offer its resize cursor. TRUE stops
    // further cursor handling.
    if (m_nHotItem >= 0 && IsOnDivider() && !m_bHotResizable) {
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

void CODHeaderCtrl::OnLButtonDblClk(UINT, CPoint)
{
    // Swallowed so that the native control doesn't report a divider double click for a fixed
    // column.
    if (m_nHotItem >= 0 && IsOnDivider() && !m_bHotResizable)
        return;
    Default();
}

void CODHeaderCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    m_nPressFlags = flags;
    m_ptPress = point;
    if (m_nHotItem >= 0) {
        // A copy of the item as it was at the press; both drag notifications and the drag picture
        // use it. Clearing the structure also clears the text pointer, so the buffer has to be set
        // again.
        m_pressedItem = HDITEM {};
        m_pressedItem.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM | HDI_BITMAP | HDI_IMAGE | HDI_ORDER;
        m_pressedItem.pszText = m_szPressedText;
        m_pressedItem.cchTextMax = sizeof m_szPressedText;
        m_szPressedText[0] = 0;
        GetItem(m_nHotItem, &m_pressedItem);
        if (m_nHotItem < static_cast<int>(m_aColumns.size()))
            m_pressedColumn = m_aColumns[static_cast<size_t>(m_nHotItem)];
        if (m_hitInfo.flags & HHT_ONHEADER) {
            RECT ir {};
            GetItemRect(m_nHotItem, &ir);
            InvalidateRect(&ir, FALSE);
            m_bButtonDown = TRUE;
        } else if (IsOnDivider()) {
            // Returns without Default, so the native control never starts to resize a fixed
            // column.
            if (!m_bHotResizable)
                return;
            m_bButtonDown = TRUE;
            const ColumnRecord& rec = m_pressedColumn;
            // With neither limit set the pointer stays free. Otherwise the limits are kept by
            // confining the pointer, as the native control does the resizing.
            if (rec.nMinWidth > 0 || rec.nMaxWidth > 0) {
                RECT ir {};
                GetItemRect(m_nHotItem, &ir);
                // The divider follows the pointer at the press's distance from the item's edge.
                int offset = point.x - ir.left - (ir.right - ir.left);
                int maxWidth = rec.nMaxWidth > 0 ? rec.nMaxWidth : NO_MAXIMUM;
                // An item from 100 to 180 pressed at 182 gives offset 2. Limits of 50 and 120 then
                // let the pointer move from 152 to 222, which puts the item's edge at 150 to 220.
                CPoint lo(ir.left + rec.nMinWidth + offset, 0), hi(ir.left + maxWidth + offset, 0);
                ClientToScreen(&lo);
                ClientToScreen(&hi);
                RECT clip;
                ::GetClipCursor(&clip);
                // Top and bottom stay as they were. The right side of a clip rectangle is
                // exclusive, hence the + 1, and the maximum keeps it one pixel wide even if the
                // limits cross.
                clip.left = lo.x;
                clip.right = std::max(hi.x + 1, lo.x + 1);
                ::ClipCursor(&clip);
            }
            m_bResizing = TRUE;
        }
    }
    Default();
}

void CODHeaderCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // The flags are those stored at the press, not the ones of this move. Without a press of its
    // own the header leaves the move to the native control.
    if (!m_bButtonDown || !(m_nPressFlags & MK_LBUTTON) || m_nHotItem < 0) {
        Default();
        return;
    }
    (void)flags;
    if (m_bResizing) {
        Default();
        return;
    }
    // From here on a press on a column is handled without Default, so the native control doesn't
    // start a drag of its own.
    if (!(m_hitInfo.flags & HHT_ONHEADER))
        return;
    if (m_bDragging) {
        // Without a picture the drag was refused or the window failed; m_bDragging stays set, so
        // the moves are still swallowed and the parent isn't asked again.
        if (!m_pDragWnd)
            return;
        CPoint screen = point;
        ClientToScreen(&screen);
        RECT wr;
        m_pDragWnd->GetWindowRect(&wr);
        int w = wr.right - wr.left, h = wr.bottom - wr.top;
        ::SetWindowPos(m_pDragWnd->m_hWnd, HWND_TOP, screen.x - w / 2, screen.y - h / 2, 0, 0,
            SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        HDHITTESTINFO hi {};
        hi.pt = point;
        int over = HitTest(&hi);
        int drop = -1;
        if (over < 0) {
            ::SetCursor(::LoadCursor(nullptr, IDC_NO));
            m_nDropZone = (m_pressedColumn.nFlags & COLUMN_KEEP) ? 2 : -1;
        } else {
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            m_nDropZone = 0;
            RECT ir {};
            GetItemRect(over, &ir);
            // The right half of a column means the place behind it, so the position can reach the
            // item count.
            drop = ItemOrder(over) + (point.x > (ir.left + ir.right) / 2 ? 1 : 0);
            // Both sides of the dragged column are its present place: from order 2, positions 2
            // and 3 would change nothing.
            if (drop == m_nHotOrder || drop == m_nHotOrder + 1)
                drop = -1;
        }
        if (drop != m_nDropPos)
            ShowDropMarker(FALSE, drop);
        return;
    }
    if (!(GetStyle() & HDS_DRAGDROP))
        return;
    // A small shake during a click doesn't count; one of the two distances has to exceed the
    // system's drag threshold.
    if (std::abs(point.x - m_ptPress.x) <= GetSystemMetrics(SM_CXDRAG)
        && std::abs(point.y - m_ptPress.y) <= GetSystemMetrics(SM_CYDRAG))
        return;
    NMHEADER nm {};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = HDN_BEGINDRAG;
    nm.iItem = m_nHotItem;
    nm.iButton = 1;
    nm.pitem = &m_pressedItem;
    HWND parent = ::GetParent(m_hWnd);
    // Any answer but 0 forbids the drag; without a parent it is allowed.
    if (!parent || ::SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) == 0) {
        RECT ir {};
        GetItemRect(m_nHotItem, &ir);
        ClientToScreen(&ir);
        auto* wnd = new CODFHDragWnd;
        if (wnd->Create(ir.left, ir.top, ir.right, ir.bottom, this, m_nHotItem, &m_pressedItem))
            m_pDragWnd = wnd;
        else
            delete wnd;
    }
    // The capture brings moves and the release here even when the pointer has left the header.
    SetCapture();
    m_bDragging = TRUE;
}

void CODHeaderCtrl::OnLButtonUp(UINT flags, CPoint point)
{
    m_nPressFlags = flags;
    m_ptPress = point;
    // The hot item is still the pressed one, as OnNcHitTest leaves it alone during a press, so the
    // release is handled for that column wherever the pointer is.
    m_bButtonDown = FALSE;
    if (m_nHotItem >= 0) {
        if (IsOnDivider() && m_bResizing) {
            ::ClipCursor(nullptr);
        } else if ((m_hitInfo.flags & HHT_ONHEADER) && m_bDragging) {
            NMHEADER nm {};
            nm.hdr.hwndFrom = m_hWnd;
            nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
            nm.hdr.code = HDN_ENDDRAG;
            nm.iItem = m_nHotItem;
            nm.iButton = 0;
            // This is the copy from the press, so its order is the old one, not the place of the
            // drop.
            nm.pitem = &m_pressedItem;
            HWND parent = ::GetParent(m_hWnd);
            LRESULT answer
                = parent ? ::SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
            const int n = GetItemCount();
            // The parent may refuse the move with a non-zero answer, and its handler may also have
            // destroyed the window, so that is checked again.
            if (answer == 0 && m_nDropPos >= 0 && m_nDropPos <= n && ::IsWindow(m_hWnd)) {
                std::vector<int> order(static_cast<size_t>(n));
                if (n > 0 && GetOrderArray(order.data(), n)) {
                    // Remembers the item to insert before, because taking out the dragged one
                    // shifts the positions. Order 0, 1, 2, 3 with item 0 dropped at 3: item 3 is
                    // noted, the rest is 1, 2, 3, and the result is 1, 2, 0, 3. Position n
                    // appends.
                    int before = m_nDropPos < n ? order[static_cast<size_t>(m_nDropPos)] : -1;
                    order.erase(std::find(order.begin(), order.end(), m_nHotItem));
                    auto at = before >= 0 ? std::find(order.begin(), order.end(), before) : order.end();
                    order.insert(at, m_nHotItem);
                    SetOrderArray(n, order.data());
                }
            }
            // Closes the picture and marker and releases the capture before the native control
            // sees the release.
            EndTracking();
        } else if (m_hitInfo.flags & HHT_ONHEADER) {
            RECT ir {};
            GetItemRect(m_nHotItem, &ir);
            InvalidateRect(&ir, FALSE);
        }
    }
    Default();
    // Needed for a resize and a plain click, which have not been cleared yet; after a drag it
    // finds nothing left to do.
    EndTracking();
}

void CODHeaderCtrl::EndTracking()
{
    // May run several times for one press. State is cleared before the calls that can lead back
    // here: ReleaseCapture sends a capture change, whose handler calls this method again.
    const bool capture = m_bDragging;
    m_nPressFlags = 0;
    m_bButtonDown = FALSE;
    if (m_bResizing) {
        m_bResizing = FALSE;
        ::ClipCursor(nullptr);
    }
    m_bDragging = FALSE;
    if (m_pDragWnd) {
        CODFHDragWnd* w = m_pDragWnd;
        // The member is cleared before the window goes, so nothing reached during its destruction
        // can use it.
        m_pDragWnd = nullptr;
        w->DestroyWindow();
    }
    if (m_pDropWnd || m_nDropPos != -1)
        ShowDropMarker(FALSE, -1);
    // Releases a capture taken for a drag alone; one the native control holds for its own tracking
    // is left to it.
    if (capture && m_hWnd && ::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        Invalidate(FALSE);
    }
}

void CODHeaderCtrl::OnCancelMode()
{
    Default();
    EndTracking();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CODHeaderCtrl::OnCaptureChanged(CWnd* wnd)
{
    // Taking the capture again in the same window also sends this message, as when a drag starts,
    // and must not end the tracking.
    if (!wnd || wnd->m_hWnd != m_hWnd)
        EndTracking();
    Default();
}

void CODHeaderCtrl::OnKillFocus(CWnd*)
{
    // Losing the focus ends a drag, which is why the helper windows are shown without being
    // activated.
    EndTracking();
    Default();
}

int CODHeaderCtrl::ShowDropMarker(BOOL byPoint, LPARAM value)
{
    int pos = static_cast<int>(value);
    const int n = GetItemCount();
    // With byPoint the value is a packed screen point, otherwise a display position. A point
    // outside the columns gives -1, which hides the marker.
    if (byPoint) {
        CPoint pt(GET_X_LPARAM(value), GET_Y_LPARAM(value));
        ScreenToClient(&pt);
        HDHITTESTINFO hi {};
        hi.pt = pt;
        int over = HitTest(&hi);
        pos = -1;
        if (over >= 0) {
            RECT ir {};
            GetItemRect(over, &ir);
            pos = ItemOrder(over) + (pt.x > (ir.left + ir.right) / 2 ? 1 : 0);
        }
    }
    // Stored before the marker is made, so a drop still works if its window can't be created.
    // OnLButtonUp reads this position.
    m_nDropPos = pos;
    if (pos < 0 || pos > n + 1) {
        if (m_pDropWnd) {
            CODFHDropWnd* w = m_pDropWnd;
            m_pDropWnd = nullptr;
            w->DestroyWindow();
        }
        return m_nDropPos;
    }
    RECT client;
    GetClientRect(&client);
    // Made at the first position shown and then just moved until it is hidden, so its height is
    // the header's at that moment.
    if (!m_pDropWnd) {
        auto* w = new CODFHDropWnd(m_crMarker);
        if (!w->Create(client.bottom - client.top)) {
            delete w;
            return m_nDropPos;
        }
        m_pDropWnd = w;
    }
    int x = 0;
    // The marker stands on the divider before the column at pos, or on the right edge of the last
    // column when pos lies behind it. With no columns it stays at 0.
    if (pos < n) {
        RECT ir {};
        GetItemRect(OrderToIndex(pos), &ir);
        x = ir.left - 1;
    } else if (n > 0) {
        RECT ir {};
        GetItemRect(OrderToIndex(n - 1), &ir);
        x = ir.right;
    }
    CPoint pt(x, (client.top + client.bottom) / 2);
    ClientToScreen(&pt);
    m_pDropWnd->MoveTo(pt);
    return m_nDropPos;
}

INT_PTR CODHeaderCtrl::OnToolHitTest(CPoint point, TOOLINFO* pTI) const
{
    // A tool the base class finds comes first; -1 means it found none.
    INT_PTR base = CHeaderCtrl::OnToolHitTest(point, pTI);
    if (base != -1)
        return base;
    HDHITTESTINFO hi {};
    hi.pt = point;
    int item = static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
    if (item < 0)
        return item;
    if (pTI) {
        pTI->cbSize = 44;
        pTI->uFlags = 0x40000000;
        pTI->hwnd = m_hWnd;
        pTI->uId = TOOL_ID;
        GetItemRect(item, &pTI->rect);
        // No text is given here: the tool tip asks for it with a notification, which OnNotify
        // answers. All columns share one tool id, while the returned index tells them apart.
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return item;
}

BOOL CODHeaderCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // Both text requests are caught before the base class, as the tip control may ask in either
    // character set.
    if (nm && (nm->code == TTN_NEEDTEXTA || nm->code == TTN_NEEDTEXTW))
        return OnToolTipText(nm, pResult);
    return CHeaderCtrl::OnNotify(wParam, lParam, pResult);
}

BOOL CODHeaderCtrl::OnToolTipText(NMHDR* nm, LRESULT* pResult)
{
    // The shared tool id doesn't tell which column is meant, so the hot item from the last hit
    // test decides. FALSE means there is no tip.
    if (nm->idFrom != TOOL_ID || m_nHotItem < 0 || m_nHotItem >= static_cast<int>(m_aColumns.size()))
        return FALSE;
    const CString& tip = m_aColumns[static_cast<size_t>(m_nHotItem)].strTip;
    if (tip.IsEmpty())
        return FALSE;
    if (nm->code == TTN_NEEDTEXTA) {
        auto* di = reinterpret_cast<NMTTDISPINFOA*>(nm);
        CopyCut(di->szText, sizeof di->szText, tip);
        di->lpszText = di->szText;
    } else {
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(nm);
        const int cap = static_cast<int>(sizeof di->szText / sizeof di->szText[0]);
        int need = MultiByteToWideChar(CP_ACP, 0, tip, tip.GetLength(), nullptr, 0);
        // At least one element, so the buffer has an address even when the conversion gives
        // nothing. The length passed leaves out the terminator, so it is added after the copy. A
        // buffer of 80 takes at most 79 characters.
        std::vector<WCHAR> wide(static_cast<size_t>(std::max(need, 1)));
        need = MultiByteToWideChar(CP_ACP, 0, tip, tip.GetLength(), wide.data(), need);
        // The code page has no surrogate pairs, so any cut is a whole character.
        int n = std::clamp(need, 0, cap - 1);
        std::memcpy(di->szText, wide.data(), static_cast<size_t>(n) * sizeof(WCHAR));
        di->szText[std::clamp(n, 0, cap - 1)] = 0;
        di->lpszText = di->szText;
    }
    if (pResult)
        *pResult = 0;
    return TRUE;
}

// ---- The dragged column's picture ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODFHDragWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CODFHDragWnd::CODFHDragWnd() { ODRegisterWndClass("MFCODFHDragWnd", CS_SAVEBITS); }

BOOL CODFHDragWnd::Create(int left, int top, int right, int bottom, CODHeaderCtrl* header, int item, const HDITEM* hdi)
{
    m_pHeader = header;
    m_nItem = item;
    if (hdi) {
        m_item = *hdi;
        // The text is copied into this window's own buffer, so a later change to the header's item
        // doesn't reach the picture. Callback text has no bytes to copy.
        if (hdi->pszText && hdi->pszText != LPSTR_TEXTCALLBACK)
            CopyCut(m_szText, sizeof m_szText, hdi->pszText);
    }
    m_item.pszText = m_szText;
    m_item.cchTextMax = sizeof m_szText;
    // A disabled window takes no mouse input, so the picture under the pointer doesn't get in the
    // header's way.
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "MFCODFHDragWnd", "", WS_POPUP | WS_DISABLED, left, top,
            right - left, bottom - top, nullptr, nullptr))
        return FALSE;
    // Shows it without activation; otherwise the header could lose the focus and end the drag at
    // once.
    ShowWindow(SW_SHOWNA);
    return TRUE;
}

void CODFHDragWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    // BeginPaint and EndPaint run even when hidden, since they validate the area and stop further
    // paint messages.
    if (IsWindowVisible()) {
        CODBufferDC buffer(CDC::FromHandle(hdc));
        DrawContent(&buffer);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CODFHDragWnd::DrawContent(CDC* dc)
{
    // The pointer to the header is not owned. The header closes this window in EndTracking, which
    // its destructor also calls.
    if (!m_pHeader || !::IsWindow(m_pHeader->m_hWnd))
        return;
    RECT rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, m_pHeader->m_crBackground);
    HFONT font = CreateFontIndirect(&m_pHeader->m_lf);
    HGDIOBJ old = dc->SelectObject(font);
    dc->SetBkColor(m_pHeader->m_crBackground);
    dc->SetTextColor(m_pHeader->m_crText);
    // Font, colours, background and content come from the header itself, so the picture matches
    // the column, sort arrow included.
    m_pHeader->DrawBackground(dc, &rc);
    BOOL ascending = TRUE;
    int sort = m_pHeader->GetSortMark(&ascending);
    m_pHeader->DrawItemContent(dc, rc.left + m_pHeader->m_nMargin, rc.top, rc.right - m_pHeader->m_nMargin, rc.bottom,
        &m_item, sort == m_nItem, ascending);
    dc->SelectObject(old);
    DeleteObject(font);
}

// ---- The drop marker -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODFHDropWnd, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CODFHDropWnd::CODFHDropWnd(COLORREF colour)
    : m_hBrush(CreateSolidBrush(colour))
{
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASS wc {};
    // The class is registered once. Later markers of another colour still look right, because
    // OnEraseBkgnd fills with the object's own brush.
    if (GetClassInfo(instance, "MFCODFHDropWnd", &wc))
        return;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    // The class keeps a brush of its own: this object's goes with it.
    wc.hbrBackground = CreateSolidBrush(colour);
    wc.lpszClassName = "MFCODFHDropWnd";
    if (!RegisterClass(&wc)) {
        DeleteObject(wc.hbrBackground);
        // The destructor doesn't run for an object whose constructor throws, so the brush has to
        // be freed here.
        DeleteObject(m_hBrush);
        m_hBrush = nullptr;
        theLog.Printf("【CODFHDropWnd::CODFHDropWnd】the window class MFCODFHDropWnd could not be registered");
        AfxThrowResourceException();
    }
}

CODFHDropWnd::~CODFHDropWnd()
{
    if (m_hBrush)
        DeleteObject(m_hBrush);
}

BOOL CODFHDropWnd::Create(int height)
{
    // Leaves 10 pixels above and below the header for the arrows. A header 20 high gives 40: the
    // upper arrow's tip is at y 9, the lower one's at 30, and the header lies between them.
    const int h = height + 20;
    m_nHeight = h;
    if (!CreateEx(WS_EX_TOOLWINDOW, "MFCODFHDropWnd", "", WS_POPUP | WS_DISABLED, 0, 0, 12, h, nullptr, nullptr))
        return FALSE;
    const POINT down[] = { { 8, 0 }, { 8, 4 }, { 11, 4 }, { 6, 9 }, { 1, 4 }, { 4, 4 }, { 4, 0 } };
    const POINT up[] = { { 4, h }, { 4, h - 4 }, { 0, h - 4 }, { 6, h - 10 }, { 12, h - 4 }, { 8, h - 4 }, { 8, h } };
    HRGN a = CreatePolygonRgn(down, 7, WINDING), b = CreatePolygonRgn(up, 7, WINDING);
    // CombineRgn needs an existing region to write to, so an empty one is made first.
    m_hRgn = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(m_hRgn, a, b, RGN_OR);
    DeleteObject(a);
    DeleteObject(b);
    // After this succeeds the system owns the region, so it must not be deleted or changed through
    // m_hRgn.
    SetWindowRgn(m_hRgn, FALSE);
    return TRUE;
}

// The point is the marker's centre, 6 being half its width. Moving it also shows it, without
// taking the focus.
void CODFHDropWnd::MoveTo(POINT pt)
{
    ::SetWindowPos(
        m_hWnd, HWND_TOP, pt.x - 6, pt.y - m_nHeight / 2, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

BOOL CODFHDropWnd::OnEraseBkgnd(CDC* dc)
{
    RECT rc { 0, 0, 12, m_nHeight };
    ::FillRect(dc->m_hDC, &rc, m_hBrush);
    // TRUE reports the background as erased, so the class brush isn't used over this one.
    return TRUE;
}
