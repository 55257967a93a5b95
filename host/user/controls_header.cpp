// The header control: a row of column items in display order, resized by dragging their
// dividers and, with HDS_DRAGDROP, reordered by dragging the items; it tells its parent through
// WM_NOTIFY. Drawn in the classic look.
#include "host/base/codepage.h"
#include "host/user/commctrl.h"
#include "host/user/controls_common.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace host::user::controls {

namespace {

// Keeps the columns in a vector by index and, beside it, a list that gives the index at each
// display position. Layout derives the rectangles from both on demand, and hit testing, painting
// and dropping all use it, so no stored geometry can go stale. HeaderProc runs the mouse gestures
// as a small state machine: a press starts tracking a divider or holding an item, a held item may
// turn into a drag, and the release or a lost capture ends it. The parent hears of clicks and
// width changes and can refuse a drag at its start or its end. The display list must stay a
// permutation of the indices, which inserting, deleting and reordering each take care of.
constexpr int kDivider = 4; // half the width of a divider's grip

// One column as the program gave it. The bitmap handle is only stored and handed back; the control
// does not delete it.
struct HeaderItem {
    int cxy = 0;
    std::string text;
    HBITMAP hbm = nullptr;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
};

// Press holds an item that may still become a click or a drag, Track changes a width, and Drag
// moves an item to another position.
enum class Mode { None, Press, Track, Drag };

struct HeaderRecord {
    std::vector<HeaderItem> items;
    std::vector<int> order; // display position -> index
    HFONT hFont = nullptr;
    // Belongs to the program; the control draws from it and never destroys it.
    HIMAGELIST hImages = nullptr;
    // The display position before which the drop mark is drawn; the number of items puts it behind
    // the last one, and -1 means no mark.
    int hotDivider = -1;
    Mode mode = Mode::None;
    // An index into items, not a display position.
    int item = -1; // pressed or tracked item
    POINT press {};
    // The width when the tracking began; each mouse move computes the new width from it.
    int startWidth = 0;
};

int Count(const HeaderRecord* r) { return static_cast<int>(r->items.size()); }

int Height(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // Leaves 6 pixels for the edges and the space around the text: a font 13 high gives 19.
    return tm.tmHeight + 6;
}

// The item rectangles by index, laid out in display order.
std::vector<RECT> Layout(HWND hwnd, const HeaderRecord* r)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    std::vector<RECT> out(r->items.size(), RECT {});
    int x = 0;
    for (int idx : r->order) {
        // Widths are stored as given, and a negative one is laid out as zero. With widths 50 and
        // 80 and the order 1, 0, item 1 spans 0 to 80 and item 0 spans 80 to 130.
        int w = std::max(0, r->items[static_cast<size_t>(idx)].cxy);
        out[static_cast<size_t>(idx)] = RECT { x, 0, x + w, rc.bottom };
        x += w;
    }
    return out;
}

// The inverse of order, found by searching; -1 when the index is not in it.
int PositionOf(const HeaderRecord* r, int index)
{
    auto it = std::find(r->order.begin(), r->order.end(), index);
    return it == r->order.end() ? -1 : static_cast<int>(it - r->order.begin());
}

// Returns the index of the item, not its position, and writes the same index with the kind of hit
// into info. -1 means no item.
int HitTest(HWND hwnd, const HeaderRecord* r, HDHITTESTINFO* info)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    const POINT pt = info->pt;
    info->flags = 0;
    info->iItem = -1;
    if (pt.y < 0)
        info->flags |= HHT_ABOVE;
    if (pt.y >= rc.bottom)
        info->flags |= HHT_BELOW;
    if (pt.x < 0)
        info->flags |= HHT_TOLEFT;
    if (pt.x >= rc.right)
        info->flags |= HHT_TORIGHT;
    // Outside the client area only the direction is reported; beyond a corner two flags are set
    // together.
    if (info->flags)
        return -1;
    std::vector<RECT> rects = Layout(hwnd, r);
    const int n = Count(r);
    // Dividers first: the grip straddles each item's right edge; past the edge, a hidden item
    // that follows opens there.
    for (int p = 0; p < n; ++p) {
        int idx = r->order[static_cast<size_t>(p)];
        int right = rects[static_cast<size_t>(idx)].right;
        // For an edge at 100 the grip covers 96 to 103. It is tested before the bodies, so near an
        // edge the divider wins over the item under the pointer.
        if (pt.x < right - kDivider || pt.x >= right + kDivider)
            continue;
        if (pt.x >= right) {
            int q = p + 1;
            // Following items of zero width end at the same edge. With widths 50, 0, 0 and 80, a
            // hit at 51 passes both hidden items and gives the last of them, at position 2.
            while (q < n && rects[static_cast<size_t>(r->order[static_cast<size_t>(q)])].right == right)
                ++q;
            if (q > p + 1) {
                info->flags = HHT_ONDIVOPEN;
                info->iItem = r->order[static_cast<size_t>(q - 1)];
                return info->iItem;
            }
        }
        // A later item ending at the same edge is hidden; the visible one owns the divider.
        if (rects[static_cast<size_t>(idx)].left == right && p > 0 && pt.x < right)
            continue;
        info->flags = HHT_ONDIVIDER;
        info->iItem = idx;
        return idx;
    }
    for (int p = 0; p < n; ++p) {
        int idx = r->order[static_cast<size_t>(p)];
        const RECT& ir = rects[static_cast<size_t>(idx)];
        // The right edge belongs to the next item, so neighbours do not overlap, and an item of
        // zero width is never hit here.
        if (pt.x >= ir.left && pt.x < ir.right) {
            info->flags = HHT_ONHEADER;
            info->iItem = idx;
            return idx;
        }
    }
    info->flags = HHT_NOWHERE;
    return -1;
}

// Sends synchronously and returns the parent's answer. The structure is on the stack, so the
// parent may use it only during the call. Without a parent the answer is 0, which the drag code
// takes as consent.
LRESULT Notify(HWND hwnd, UINT code, int item, int button, HDITEM* pitem)
{
    NMHEADER nm {};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = pitem;
    HWND parent = GetParent(hwnd);
    return parent ? SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

// Writes only the fields the mask asks for. The index must be valid; the callers check it.
void Fill(const HeaderRecord* r, int index, HDITEM* it)
{
    const HeaderItem& h = r->items[static_cast<size_t>(index)];
    if (it->mask & HDI_WIDTH)
        it->cxy = h.cxy;
    if ((it->mask & HDI_TEXT) && it->pszText && it->cchTextMax > 0) {
        // One byte is kept for the terminating zero: with cchTextMax 4, "Width" arrives as "Wid".
        size_t n = std::min(h.text.size(), static_cast<size_t>(it->cchTextMax - 1));
        std::memcpy(it->pszText, h.text.data(), n);
        it->pszText[n] = 0;
    }
    if (it->mask & HDI_FORMAT)
        it->fmt = h.fmt;
    if (it->mask & HDI_LPARAM)
        it->lParam = h.lParam;
    if (it->mask & HDI_BITMAP)
        it->hbm = h.hbm;
    if (it->mask & HDI_IMAGE)
        it->iImage = h.iImage;
    if (it->mask & HDI_ORDER)
        it->iOrder = PositionOf(r, index);
}

void MoveToPosition(HeaderRecord* r, int index, int pos)
{
    int at = PositionOf(r, index);
    if (at < 0)
        return;
    // The item is taken out first, so the position counts in the row without it: moving item 0 to
    // position 2 in 0, 1, 2 gives 1, 2, 0. The clamp turns a position too large into the last one
    // and a negative one into the first.
    r->order.erase(r->order.begin() + at);
    pos = std::clamp(pos, 0, static_cast<int>(r->order.size()));
    r->order.insert(r->order.begin() + pos, index);
}

// The counterpart of Fill: fields outside the mask keep their values. The index must be valid here
// too.
void Apply(HeaderRecord* r, int index, const HDITEM* it)
{
    HeaderItem& h = r->items[static_cast<size_t>(index)];
    if (it->mask & HDI_WIDTH)
        h.cxy = it->cxy;
    // LPSTR_TEXTCALLBACK is a marker and not an address that can be read; it and null are stored
    // as empty text.
    if (it->mask & HDI_TEXT)
        h.text = it->pszText && it->pszText != LPSTR_TEXTCALLBACK ? it->pszText : "";
    if (it->mask & HDI_FORMAT)
        h.fmt = it->fmt;
    if (it->mask & HDI_LPARAM)
        h.lParam = it->lParam;
    if (it->mask & HDI_BITMAP)
        h.hbm = it->hbm;
    if (it->mask & HDI_IMAGE)
        h.iImage = it->iImage;
    if (it->mask & HDI_ORDER)
        MoveToPosition(r, index, it->iOrder);
}

int Insert(HeaderRecord* r, int at, const HDITEM* it)
{
    if (!it)
        return -1;
    // An index past the end appends and a negative one inserts at the front.
    at = std::clamp(at, 0, Count(r));
    // Indices from the insertion point on move up by one, so the display list must be renumbered
    // to go on naming the same items. Inserting at 1 with the order 1, 0 first gives 2, 0 and
    // then, without HDI_ORDER, 2, 1, 0.
    for (int& idx : r->order)
        if (idx >= at)
            ++idx;
    r->items.insert(r->items.begin() + at, HeaderItem {});
    // The item is already in the vector, so Count includes it and a requested order may name the
    // place behind the old last item. An order out of range falls back to the index.
    int pos = (it->mask & HDI_ORDER) && it->iOrder >= 0 && it->iOrder < Count(r) ? it->iOrder : at;
    r->order.insert(r->order.begin() + std::min(pos, static_cast<int>(r->order.size())), at);
    HDITEM copy = *it;
    // The position is already settled, so Apply must not move the item again.
    copy.mask &= ~static_cast<UINT>(HDI_ORDER);
    Apply(r, at, &copy);
    return at;
}

// The wide forms carry their text in UTF-16; the header keeps the program's code page.
HDITEM Narrow(const HDITEMW* w, std::string* keep)
{
    HDITEM it {};
    // Both forms of the structure have the same layout and differ only in the type of the text
    // they point to.
    std::memcpy(&it, w, sizeof it);
    // The copied pointer leads to UTF-16 text and must not be read as bytes; it stays null when no
    // text is given.
    it.pszText = nullptr;
    if ((w->mask & HDI_TEXT) && w->pszText) {
        size_t n = 0;
        while (w->pszText[n])
            ++n;
        // The first call only asks for the number of bytes; the second fills the string once it
        // has that size.
        int len = WideCharToMultiByte(
            CP_ACP, 0, reinterpret_cast<LPCWSTR>(w->pszText), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        keep->assign(static_cast<size_t>(std::max(0, len)), 0);
        if (len > 0)
            WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(w->pszText), static_cast<int>(n), keep->data(),
                len, nullptr, nullptr);
        // The item now points into keep, so the caller's string must live as long as the item is
        // used.
        it.pszText = keep->data();
    }
    return it;
}

// The display position a drop at x lands before.
int DropPosition(HWND hwnd, const HeaderRecord* r, int x)
{
    std::vector<RECT> rects = Layout(hwnd, r);
    for (int p = 0; p < Count(r); ++p) {
        const RECT& ir = rects[static_cast<size_t>(r->order[static_cast<size_t>(p)])];
        // The half of the item decides: over an item from 0 to 100, x 30 lands before it and x 70
        // after it, while the exact middle still counts as before. Anything left of the row gives
        // 0, anything right of it the number of items.
        if (x < ir.right)
            return x > (ir.left + ir.right) / 2 ? p + 1 : p;
    }
    return Count(r);
}

void PaintItem(HWND hwnd, HDC dc, const HeaderRecord* r, int idx, const RECT& ir, bool pushed)
{
    const HeaderItem& h = r->items[static_cast<size_t>(idx)];
    // The parent draws such an item entirely, edges included, and gets the item's lParam as its
    // data.
    if (h.fmt & HDF_OWNERDRAW) {
        DRAWITEMSTRUCT di {};
        di.CtlType = ODT_HEADER;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        di.itemID = static_cast<UINT>(idx);
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = pushed ? ODS_SELECTED : 0;
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = ir;
        di.itemData = static_cast<ULONG_PTR>(h.lParam);
        SendMessage(GetParent(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    RECT rc = ir;
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = rc;
    DrawEdge(dc, &edge, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT tr { rc.left + 6, rc.top + 1, rc.right - 6, rc.bottom - 1 };
    // The content moves with the sunken edge, which makes the item look pressed.
    if (pushed)
        OffsetRect(&tr, 1, 1);
    if ((h.fmt & HDF_IMAGE) && r->hImages) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(r->hImages, &cx, &cy);
        // The image is left out when the column is too narrow for it; the text then starts at its
        // usual place instead of behind the image.
        if (tr.right - tr.left >= cx) {
            ImageList_Draw(r->hImages, h.iImage, dc, tr.left, (rc.top + rc.bottom - cy) / 2, ILD_NORMAL);
            tr.left += cx + 6;
        }
    }
    // Text is also drawn when the format names no content at all, so an item with only a width and
    // a text still shows it.
    if ((h.fmt & HDF_STRING) || !(h.fmt & (HDF_BITMAP | HDF_IMAGE))) {
        UINT align = (h.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
            : (h.fmt & HDF_JUSTIFYMASK) == HDF_CENTER       ? DT_CENTER
                                                            : DT_LEFT;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        // DT_NOPREFIX keeps an ampersand in a title as it is, and a title too long ends in an
        // ellipsis.
        DrawText(dc, h.text.c_str(), static_cast<int>(h.text.size()), &tr,
            align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void Paint(HWND hwnd, HeaderRecord* r)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    std::vector<RECT> rects = Layout(hwnd, r);
    int x = 0;
    for (int idx : r->order) {
        const RECT& ir = rects[static_cast<size_t>(idx)];
        // Hidden items are skipped, as drawing their edges would leave marks at the divider.
        if (ir.right > ir.left)
            PaintItem(hwnd, dc, r, idx, ir,
                r->mode == Mode::Press && r->item == idx && (GetWindowLong(hwnd, GWL_STYLE) & HDS_BUTTONS));
        // Ends up at the right end of the row, where the filler begins and where the mark for the
        // last position goes.
        x = std::max(x, static_cast<int>(ir.right));
    }
    // The space behind the last item is drawn as one empty raised item.
    if (x < rc.right) {
        RECT rest { x, 0, rc.right, rc.bottom };
        FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
    }
    if (r->hotDivider >= 0) {
        int at = r->hotDivider < Count(r)
            ? rects[static_cast<size_t>(r->order[static_cast<size_t>(r->hotDivider)])].left
            : x;
        RECT mark { at - 1, 0, at + 1, rc.bottom };
        FillRect(dc, &mark, GetSysColorBrush(COLOR_BTNTEXT));
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// Abandons a gesture without telling the parent, and a width already changed stays. With no
// gesture it does nothing, so calling it again is harmless. It does not release the capture; that
// is left to the caller.
void EndMode(HWND hwnd, HeaderRecord* r)
{
    if (r->mode == Mode::None)
        return;
    r->mode = Mode::None;
    r->item = -1;
    r->hotDivider = -1;
    InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* r = Record<HeaderRecord>(hwnd);
    if (!r && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wp, lp);
    // The cast to int makes an index passed as -1 negative, so it fails the test.
    auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(r); };
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(new HeaderRecord));
        return TRUE;
    case WM_NCDESTROY:
        SetWindowLong(hwnd, 0, 0);
        delete r;
        return 0;
    case WM_SETFONT:
        r->hFont = reinterpret_cast<HFONT>(wp);
        // Repaints only when the sender asks for it in lParam.
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->hFont);
    case HDM_GETITEMCOUNT:
        return Count(r);
    case HDM_INSERTITEMA: {
        int at = Insert(r, static_cast<int>(wp), reinterpret_cast<const HDITEM*>(lp));
        InvalidateRect(hwnd, nullptr, FALSE);
        return at;
    }
    case HDM_INSERTITEMW: {
        if (!lp)
            return -1;
        std::string keep;
        HDITEM it = Narrow(reinterpret_cast<const HDITEMW*>(lp), &keep);
        int at = Insert(r, static_cast<int>(wp), &it);
        InvalidateRect(hwnd, nullptr, FALSE);
        return at;
    }
    case HDM_DELETEITEM: {
        if (!valid(wp))
            return FALSE;
        int idx = static_cast<int>(wp);
        r->items.erase(r->items.begin() + idx);
        // The position has to be looked up while the list still has the old numbers; only then do
        // the higher indices move down. Deleting 0 from the order 2, 0, 1 leaves 2, 1, which
        // becomes 1, 0.
        r->order.erase(r->order.begin() + PositionOf(r, idx));
        for (int& o : r->order)
            if (o > idx)
                --o;
        // A gesture on the deleted item has lost its object and ends here.
        if (r->item == idx)
            EndMode(hwnd, r);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case HDM_GETITEMA:
        if (!valid(wp) || !lp)
            return FALSE;
        Fill(r, static_cast<int>(wp), reinterpret_cast<HDITEM*>(lp));
        return TRUE;
    case HDM_GETITEMW: {
        if (!valid(wp) || !lp)
            return FALSE;
        auto* w = reinterpret_cast<HDITEMW*>(lp);
        HDITEM it {};
        std::memcpy(&it, w, sizeof it);
        it.pszText = nullptr;
        it.mask &= ~static_cast<UINT>(HDI_TEXT);
        Fill(r, static_cast<int>(wp), &it);
        WCHAR* text = w->pszText;
        std::memcpy(w, &it, sizeof it);
        w->pszText = text;
        if ((w->mask & HDI_TEXT) && text && w->cchTextMax > 0) {
            const std::string& s = r->items[wp].text;
            int n = MultiByteToWideChar(
                CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), reinterpret_cast<LPWSTR>(text), w->cchTextMax - 1);
            text[std::max(0, n)] = 0;
        }
        return TRUE;
    }
    case HDM_SETITEMA:
    case HDM_SETITEMW: {
        if (!valid(wp) || !lp)
            return FALSE;
        std::string keep;
        HDITEM it = msg == HDM_SETITEMW ? Narrow(reinterpret_cast<const HDITEMW*>(lp), &keep)
                                        : *reinterpret_cast<const HDITEM*>(lp);
        Apply(r, static_cast<int>(wp), &it);
        InvalidateRect(hwnd, nullptr, FALSE);
        // Sent after the change is stored; the text it carries lives in keep until this case
        // returns.
        Notify(hwnd, HDN_ITEMCHANGED, static_cast<int>(wp), 0, &it);
        return TRUE;
    }
    case HDM_LAYOUT: {
        auto* l = reinterpret_cast<HDLAYOUT*>(lp);
        if (!l || !l->prc || !l->pwpos)
            return FALSE;
        // A hidden header takes no height but still answers with a valid position.
        int h = (style & HDS_HIDDEN) ? 0 : Height(hwnd);
        *l->pwpos = WINDOWPOS {};
        l->pwpos->hwnd = hwnd;
        l->pwpos->x = l->prc->left;
        l->pwpos->y = l->prc->top;
        l->pwpos->cx = l->prc->right - l->prc->left;
        l->pwpos->cy = h;
        l->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
        // The header takes its strip from the top and leaves the rest to the caller: with the top
        // at 0 and a height of 19, the remaining rectangle begins at 19.
        l->prc->top += h;
        return TRUE;
    }
    case HDM_HITTEST:
        return lp ? HitTest(hwnd, r, reinterpret_cast<HDHITTESTINFO*>(lp)) : -1;
    case HDM_GETITEMRECT:
        if (!valid(wp) || !lp)
            return FALSE;
        *reinterpret_cast<RECT*>(lp) = Layout(hwnd, r)[wp];
        return TRUE;
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = r->hImages;
        r->hImages = reinterpret_cast<HIMAGELIST>(lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        // The previous list goes back to the caller, since the control does not own it.
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(r->hImages);
    case HDM_ORDERTOINDEX:
        return static_cast<int>(wp) >= 0 && static_cast<int>(wp) < Count(r) ? r->order[wp] : -1;
    case HDM_GETORDERARRAY: {
        if (static_cast<int>(wp) != Count(r) || !lp)
            return FALSE;
        std::copy(r->order.begin(), r->order.end(), reinterpret_cast<int*>(lp));
        return TRUE;
    }
    case HDM_SETORDERARRAY: {
        if (static_cast<int>(wp) != Count(r) || !lp)
            return FALSE;
        const int* a = reinterpret_cast<const int*>(lp);
        std::vector<int> next(a, a + wp);
        // The sorted copy must read 0, 1, 2 and so on, which proves that each index occurs exactly
        // once; 0, 2, 2 is refused and the old order stays.
        std::vector<int> sorted = next;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < Count(r); ++i)
            if (sorted[static_cast<size_t>(i)] != i)
                return FALSE;
        r->order = next;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case HDM_SETHOTDIVIDER: {
        int pos = static_cast<int>(lp);
        // With wParam set, lParam is a point and the position is worked out from its x; otherwise
        // lParam is the position itself.
        if (wp) {
            POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
            pos = DropPosition(hwnd, r, pt.x);
        }
        r->hotDivider = pos < 0 || pos > Count(r) ? -1 : pos;
        InvalidateRect(hwnd, nullptr, FALSE);
        return r->hotDivider;
    }
    case WM_SETCURSOR: {
        POINT pt;
        // WM_SETCURSOR carries no coordinates, so the pointer is asked for and converted to client
        // coordinates for HitTest.
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        HDHITTESTINFO hi { pt, 0, -1 };
        HitTest(hwnd, r, &hi);
        SetCursor(LoadCursor(nullptr, (hi.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? IDC_SIZEWE : IDC_ARROW));
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
        HDHITTESTINFO hi { pt, 0, -1 };
        int idx = HitTest(hwnd, r, &hi);
        if (idx < 0)
            return 0;
        // A double click is only reported; it starts no gesture and takes no capture.
        if (msg == WM_LBUTTONDBLCLK) {
            Notify(hwnd, (hi.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? HDN_DIVIDERDBLCLICK : HDN_ITEMDBLCLICKA, idx, 0,
                nullptr);
            return 0;
        }
        // With the capture the moves and the release arrive even when the pointer leaves the
        // narrow control.
        SetCapture(hwnd);
        r->item = idx;
        r->press = pt;
        if (hi.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
            r->mode = Mode::Track;
            // For HHT_ONDIVOPEN the item is a hidden one, so the tracking starts at zero and pulls
            // it open.
            r->startWidth = std::max(0, r->items[static_cast<size_t>(idx)].cxy);
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        } else {
            r->mode = Mode::Press;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
        // The parent may have deleted items since the press, so the index is checked again.
        if (r->mode == Mode::Track && valid(static_cast<WPARAM>(r->item))) {
            // Measured from the press and not from the last move, so nothing is lost at the zero
            // limit: from 80 wide and pressed at 100, x 70 gives 50, x 10 gives 0 and x 70 again
            // 50.
            int w = std::max(0, r->startWidth + static_cast<int>(pt.x - r->press.x));
            HeaderItem& h = r->items[static_cast<size_t>(r->item)];
            // The parent is told only when the width really changes.
            if (w != h.cxy) {
                h.cxy = w;
                InvalidateRect(hwnd, nullptr, FALSE);
                HDITEM it {};
                it.mask = HDI_WIDTH;
                it.cxy = w;
                Notify(hwnd, HDN_ITEMCHANGED, r->item, 0, &it);
            }
            // Windows sends no WM_SETCURSOR while the mouse is captured, so the cursor is set
            // here.
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        } else if (r->mode == Mode::Press && (style & HDS_DRAGDROP)
            && (std::abs(pt.x - r->press.x) > GetSystemMetrics(SM_CXDRAG)
                || std::abs(pt.y - r->press.y) > GetSystemMetrics(SM_CYDRAG))) {
            // Past the system's drag distance the press is no longer a click, and the parent is
            // asked before the item starts to move.
            HDITEM it {};
            it.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM | HDI_ORDER;
            Fill(r, r->item, &it);
            // Zero lets the drag begin; any other answer ends the gesture, and the release that
            // follows reports no click.
            if (Notify(hwnd, HDN_BEGINDRAG, r->item, 0, &it) == 0)
                r->mode = Mode::Drag;
            else
                EndMode(hwnd, r);
        } else if (r->mode == Mode::Drag) {
            r->hotDivider = DropPosition(hwnd, r, pt.x);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
        Mode mode = r->mode;
        int idx = r->item;
        r->mode = Mode::None; // the capture change below must not end anything twice
        if (mode == Mode::Press && valid(static_cast<WPARAM>(idx))) {
            HDHITTESTINFO hi { pt, 0, -1 };
            // A click counts only when the button is released over the body of the item it was
            // pressed on.
            if (HitTest(hwnd, r, &hi) == idx && (hi.flags & HHT_ONHEADER))
                Notify(hwnd, HDN_ITEMCLICK, idx, 0, nullptr);
        } else if (mode == Mode::Drag && valid(static_cast<WPARAM>(idx))) {
            int drop = DropPosition(hwnd, r, pt.x);
            int from = PositionOf(r, idx);
            HDITEM it {};
            it.mask = HDI_ORDER;
            // DropPosition counts with the dragged item still in the row, MoveToPosition without
            // it, so a drop further right is one less: item 0 of 0, 1, 2 dropped before position 2
            // gets 1, giving 1, 0, 2.
            it.iOrder = drop > from ? drop - 1 : drop;
            // A nonzero answer keeps the old order. The position is read after the call, so a
            // value the parent writes into the item is the one used.
            if (Notify(hwnd, HDN_ENDDRAG, idx, 0, &it) == 0)
                MoveToPosition(r, idx, it.iOrder);
        }
        r->item = -1;
        r->hotDivider = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lp) != hwnd)
            EndMode(hwnd, r);
        return 0;
    case WM_CANCELMODE:
        // The gesture ends before the release, so the WM_CAPTURECHANGED it causes finds nothing
        // left to do.
        EndMode(hwnd, r);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, r);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

void RegisterHeader()
{
    // CS_DBLCLKS is needed for the double-click notifications, and CS_GLOBALCLASS lets other
    // modules of the process create the control.
    RegisterControlClass(WC_HEADER, HeaderProc, CS_DBLCLKS | CS_GLOBALCLASS);
}

} // namespace host::user::controls
