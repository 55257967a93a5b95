// The tab control: one row of tabs above a display area. Tabs that do not fit scroll with an
// up-down child ("msctls_updown32", UDS_HORZ) at the right end of the row, made the first time
// it is needed and kept (hidden) after. A click on another tab asks TCN_SELCHANGING and tells
// TCN_SELCHANGE. Drawn in the classic look.
#include "host/user/commctrl.h"
#include "host/user/controls_common.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace host::user::controls {

namespace {

constexpr int kMargin = 2; // around the row and the display area
constexpr int kPadding = 6; // each side of a tab's label
constexpr int kUpDownWidth = 32;

struct TabItem {
    std::string text;
    int iImage = -1;
    LPARAM lParam = 0;
    DWORD dwState = 0;
};

// Per-window state, created in WM_NCCREATE and deleted in WM_NCDESTROY. cur and focus are -1 when
// no tab holds them and are shifted when tabs are inserted or removed in front. hFont and hImages
// are borrowed handles that the control does not destroy. hUpDown is a child window, so Windows
// destroys it with the control.
struct TabRecord {
    std::vector<TabItem> items;
    int cur = -1;
    int focus = -1;
    int first = 0; // first tab shown when the row scrolls
    HFONT hFont = nullptr;
    HIMAGELIST hImages = nullptr;
    HWND hUpDown = nullptr;
    // True while UpdateScroll runs, so that a nested call returns at once.
    bool laying = false;
};

int Count(const TabRecord* r) { return static_cast<int>(r->items.size()); }

// Height of one tab, measured with the control's font: a tmHeight of 13 gives 20. TabRects, Adjust
// and UpdateScroll share it, so the row, the display area and the up-down stay in line.
int RowHeight(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return tm.tmHeight + 7;
}

// One width per tab, in item order and regardless of scrolling. A 40-pixel label takes 40 + 12 =
// 52; with an image list, an image index and 16-pixel icons it takes 52 + 16 + 3 = 71.
std::vector<int> Widths(HWND hwnd, const TabRecord* r)
{
    std::vector<int> w;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    int icx = 0, icy = 0;
    if (r->hImages)
        ImageList_GetIconSize(r->hImages, &icx, &icy);
    for (const TabItem& it : r->items) {
        SIZE sz {};
        GetTextExtentPoint32(dc, it.text.c_str(), static_cast<int>(it.text.size()), &sz);
        int cx = sz.cx + 2 * kPadding;
        if (it.iImage >= 0 && r->hImages)
            cx += icx + kPadding / 2;
        w.push_back(cx);
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return w;
}

// Tab rectangles in client coordinates, scrolled so that the first shown tab starts the row.
std::vector<RECT> TabRects(HWND hwnd, const TabRecord* r)
{
    std::vector<int> w = Widths(hwnd, r);
    int h = RowHeight(hwnd);
    std::vector<RECT> out;
    int x = kMargin;
    for (int cx : w) {
        out.push_back(RECT { x, kMargin, x + cx, kMargin + h });
        x += cx;
    }
    // Moves the whole row left so that tab first begins at the margin. With widths 50, 60, 70 and
    // first = 1 the left edges 2, 52, 112 become -48, 2, 62. The range test keeps the lookup
    // inside out.
    if (r->first > 0 && r->first < Count(r)) {
        int shift = out[static_cast<size_t>(r->first)].left - kMargin;
        for (RECT& rc : out)
            OffsetRect(&rc, -shift, 0);
    }
    return out;
}

// Decides whether the row needs scrolling, and must run after a change to the tabs, the font, the
// image list or the size. It creates or places the up-down, or hides it and goes back to the first
// tab, and leaves first within the items.
void UpdateScroll(HWND hwnd, TabRecord* r)
{
    if (r->laying)
        return;
    r->laying = true;
    RECT rc;
    GetClientRect(hwnd, &rc);
    std::vector<int> w = Widths(hwnd, r);
    int total = kMargin;
    for (int cx : w)
        total += cx;
    // A single tab that is too wide gets no up-down, as there is no other tab to scroll to.
    const bool needed = total > rc.right && Count(r) > 1;
    if (needed) {
        int h = RowHeight(hwnd);
        if (!IsWindow(r->hUpDown))
            r->hUpDown
                = CreateWindowEx(0, UPDOWN_CLASS, "", WS_CHILD | UDS_HORZ, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        if (r->hUpDown) {
            // The position is simply the index of the first shown tab, so WM_HSCROLL can store it
            // in first directly.
            SendMessage(r->hUpDown, UDM_SETRANGE32, 0, Count(r) - 1);
            SendMessage(r->hUpDown, UDM_SETPOS32, 0, r->first);
            SetWindowPos(r->hUpDown, HWND_TOP, rc.right - kUpDownWidth, kMargin, kUpDownWidth, h - 2,
                SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    } else {
        r->first = 0;
        if (IsWindow(r->hUpDown))
            ShowWindow(r->hUpDown, SW_HIDE);
    }
    r->first = std::clamp(r->first, 0, std::max(0, Count(r) - 1));
    r->laying = false;
}

// Converts between the window rectangle and the display area in place; larger goes outward from
// the display area. The two branches undo each other: with a row height of 20, top is 24 and (0,
// 0, 200, 100) shrinks to (2, 24, 198, 98).
void Adjust(HWND hwnd, BOOL larger, RECT* rc)
{
    int top = kMargin + RowHeight(hwnd) + kMargin;
    if (larger) {
        rc->left -= kMargin;
        rc->right += kMargin;
        rc->bottom += kMargin;
        rc->top -= top;
    } else {
        rc->left += kMargin;
        rc->right -= kMargin;
        rc->bottom -= kMargin;
        rc->top += top;
    }
}

// Takes info->pt in client coordinates and returns the tab index or -1, writing the matching flag.
// Points under the visible up-down are excluded, because tabs may run on beneath it.
int HitTest(HWND hwnd, const TabRecord* r, TCHITTESTINFO* info)
{
    std::vector<RECT> rects = TabRects(hwnd, r);
    RECT client;
    GetClientRect(hwnd, &client);
    if (IsWindow(r->hUpDown) && IsWindowVisible(r->hUpDown))
        client.right -= kUpDownWidth;
    info->flags = TCHT_NOWHERE;
    if (!PtInRect(&client, info->pt))
        return -1;
    for (int i = 0; i < Count(r); ++i)
        if (PtInRect(&rects[static_cast<size_t>(i)], info->pt)) {
            info->flags = TCHT_ONITEMLABEL;
            return i;
        }
    return -1;
}

// Hides the controls::Notify of the same signature within this namespace. This one sends WM_NOTIFY
// and returns the parent's answer, which TCN_SELCHANGING needs; with no parent the answer is 0,
// which permits the change.
LRESULT Notify(HWND hwnd, UINT code)
{
    NMHDR nm { hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code };
    HWND parent = GetParent(hwnd);
    return parent ? SendMessage(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

void Paint(HWND hwnd, TabRecord* r)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    RECT area = rc;
    Adjust(hwnd, FALSE, &area);
    RECT frame { rc.left, area.top - kMargin, rc.right, rc.bottom };
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    std::vector<RECT> rects = TabRects(hwnd, r);
    auto draw = [&](int i) {
        RECT t = rects[static_cast<size_t>(i)];
        // The selected tab grows by 2 on each side and one more at the bottom. With a row height
        // of 20 it goes from 2..22 to 0..25, so it covers the frame's top edge at 22 and looks
        // joined to the display area.
        if (i == r->cur)
            InflateRect(&t, 2, 2);
        t.bottom += i == r->cur ? 1 : 0;
        FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
        RECT e = t;
        DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        const std::string& s = r->items[static_cast<size_t>(i)].text;
        DrawText(dc, s.c_str(), static_cast<int>(s.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    };
    for (int i = 0; i < Count(r); ++i)
        if (i != r->cur)
            draw(i);
    // Drawn last because it overlaps its neighbours; after the selected tab is deleted cur is -1
    // and no tab is drawn selected.
    if (r->cur >= 0 && r->cur < Count(r))
        draw(r->cur);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void FillItem(const TabItem& it, TCITEM* out)
{
    if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0) {
        // cchTextMax counts the terminator: with 5, "General" is copied as "Gene" and a zero.
        size_t n = std::min(it.text.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::memcpy(out->pszText, it.text.data(), n);
        out->pszText[n] = 0;
    }
    if (out->mask & TCIF_IMAGE)
        out->iImage = it.iImage;
    if (out->mask & TCIF_PARAM)
        out->lParam = it.lParam;
    if (out->mask & TCIF_STATE)
        out->dwState = it.dwState & out->dwStateMask;
}

// Copies only the fields named in mask. On insertion the others keep TabItem's defaults, and on
// TCM_SETITEMA their old values.
void ApplyItem(TabItem& it, const TCITEM* in)
{
    if (in->mask & TCIF_TEXT)
        it.text = in->pszText ? in->pszText : "";
    if (in->mask & TCIF_IMAGE)
        it.iImage = in->iImage;
    if (in->mask & TCIF_PARAM)
        it.lParam = in->lParam;
    // Only bits in dwStateMask change: old state 1, mask 2 and new state 2 give 3.
    if (in->mask & TCIF_STATE)
        it.dwState = (it.dwState & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* r = Record<TabRecord>(hwnd);
    if (!r && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wp, lp);
    auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(r); };
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(new TabRecord));
        return TRUE;
    case WM_NCDESTROY:
        SetWindowLong(hwnd, 0, 0);
        delete r;
        return 0;
    case WM_SETFONT:
        r->hFont = reinterpret_cast<HFONT>(wp);
        UpdateScroll(hwnd, r);
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->hFont);
    case WM_SIZE:
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case TCM_GETITEMCOUNT:
        return Count(r);
    case TCM_INSERTITEMA: {
        const auto* in = reinterpret_cast<const TCITEM*>(lp);
        if (!in || static_cast<int>(wp) < 0)
            return -1;
        int at = std::min(static_cast<int>(wp), Count(r));
        TabItem it;
        ApplyItem(it, in);
        r->items.insert(r->items.begin() + at, std::move(it));
        if (r->cur >= at)
            ++r->cur;
        if (r->focus >= at)
            ++r->focus;
        if (r->cur < 0) // the first tab is selected from the start
            r->cur = r->focus = 0;
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, FALSE);
        return at;
    }
    case TCM_DELETEITEM: {
        if (!valid(wp))
            return FALSE;
        int at = static_cast<int>(wp);
        r->items.erase(r->items.begin() + at);
        // Deleting the selected tab picks no neighbour: cur becomes -1 and the caller has to
        // select another.
        if (r->cur == at)
            r->cur = -1;
        else if (r->cur > at)
            --r->cur;
        if (r->focus == at)
            r->focus = -1;
        else if (r->focus > at)
            --r->focus;
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        r->items.clear();
        r->cur = r->focus = -1;
        r->first = 0;
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case TCM_GETITEMA:
        if (!valid(wp) || !lp)
            return FALSE;
        FillItem(r->items[wp], reinterpret_cast<TCITEM*>(lp));
        return TRUE;
    case TCM_SETITEMA:
        if (!valid(wp) || !lp)
            return FALSE;
        ApplyItem(r->items[wp], reinterpret_cast<const TCITEM*>(lp));
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case TCM_GETCURSEL:
        return r->cur;
    case TCM_SETCURSEL: {
        int old = r->cur;
        // An invalid index leaves the selection alone. Neither notification is sent from here;
        // only a mouse click sends them.
        if (!valid(wp))
            return -1;
        r->cur = r->focus = static_cast<int>(wp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case TCM_GETCURFOCUS:
        return r->focus;
    case TCM_SETCURFOCUS:
        if (valid(wp))
            r->focus = static_cast<int>(wp);
        return 0;
    case TCM_GETITEMRECT:
        // The rectangle follows scrolling, so a tab before first has a negative left edge.
        if (!valid(wp) || !lp)
            return FALSE;
        *reinterpret_cast<RECT*>(lp) = TabRects(hwnd, r)[wp];
        return TRUE;
    case TCM_ADJUSTRECT:
        if (lp)
            Adjust(hwnd, static_cast<BOOL>(wp), reinterpret_cast<RECT*>(lp));
        return 0;
    case TCM_HITTEST:
        return lp ? HitTest(hwnd, r, reinterpret_cast<TCHITTESTINFO*>(lp)) : -1;
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = r->hImages;
        r->hImages = reinterpret_cast<HIMAGELIST>(lp);
        UpdateScroll(hwnd, r);
        InvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(r->hImages);
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lp) == r->hUpDown && LOWORD(wp) == SB_THUMBPOSITION) {
            // The high word is a signed 16-bit position, so it is widened with its sign and
            // clamped before it is used as a tab index.
            r->first = std::clamp(static_cast<int>(static_cast<short>(HIWORD(wp))), 0, std::max(0, Count(r) - 1));
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN: {
        TCHITTESTINFO hi { { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) }, 0 };
        int at = HitTest(hwnd, r, &hi);
        if (!(GetWindowLong(hwnd, GWL_STYLE) & TCS_FOCUSNEVER))
            SetFocus(hwnd);
        if (at < 0 || at == r->cur)
            return 0;
        // A nonzero answer vetoes the change. cur still holds the old tab during this call and
        // already holds the new one when TCN_SELCHANGE is sent, so a handler can read
        // TCM_GETCURSEL in both.
        if (Notify(hwnd, TCN_SELCHANGING))
            return 0;
        r->cur = r->focus = at;
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, TCN_SELCHANGE);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so nothing is erased here.
        return 1;
    case WM_PAINT:
        Paint(hwnd, r);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

void RegisterTab()
{
    RegisterControlClass(WC_TABCONTROL, TabProc, CS_DBLCLKS | CS_GLOBALCLASS);
}

} // namespace host::user::controls
