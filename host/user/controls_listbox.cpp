// A plain list box: single selection, strings with item data, fixed rows in the font's height.
// It erases with the parent's WM_CTLCOLORLISTBOX brush, enabled or not, so a subclass that wants
// another look when disabled only has to answer WM_ERASEBKGND itself.
#include "host/base/strings.h"
#include "host/user/controls_common.h"
#include "host/user/dialog.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace host::user::controls {

namespace {

// Per-window state, allocated in WM_NCCREATE, kept in the window's extra bytes and deleted in
// WM_NCDESTROY. sel is -1 when nothing is selected, and insertions and deletions shift it so that
// it stays on the same item. hFont is only stored, not owned: deleting the record leaves the font
// alone.
struct ListRecord {
    std::vector<StringItem> items;
    int sel = -1;
    int top = 0;
    int itemHeight = 0; // 0: the font's height
    HFONT hFont = nullptr;
};

// Gives the row height that Paint, the mouse handler and LB_GETITEMRECT must agree on. A height
// set with LB_SETITEMHEIGHT wins; otherwise the control's font is selected into a temporary DC and
// measured. The result is at least 1, because the mouse handler divides by it and Paint steps by
// it.
int ItemHeight(HWND hwnd, ListRecord* r)
{
    if (r->itemHeight > 0)
        return r->itemHeight;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return std::max(1, static_cast<int>(tm.tmHeight));
}

// Draws only the rows; BeginPaint has the background erased first through WM_ERASEBKGND, which is
// why the handlers invalidate with TRUE. Rows start at top and stop at the first one below the
// client area, so a partly visible last row is still drawn.
void Paint(HWND hwnd, ListRecord* r)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int h = ItemHeight(hwnd, r);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    for (int i = r->top, y = rc.top; i < static_cast<int>(r->items.size()) && y < rc.bottom; ++i, y += h) {
        RECT row { rc.left, y, rc.right, y + h };
        COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // A disabled list shows its selection as an ordinary grey row, though sel keeps its value.
        if (i == r->sel && enabled) {
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        SetTextColor(dc, text);
        RECT tr { row.left + 2, row.top, row.right - 2, row.bottom };
        const std::string& s = r->items[static_cast<size_t>(i)].text;
        DrawText(dc, s.c_str(), static_cast<int>(s.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* r = Record<ListRecord>(hwnd);
    if (!r && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wp, lp);
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // The cast to int rejects negative indexes such as -1, which arrive as huge WPARAM values.
    auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<size_t>(i) < r->items.size(); };
    auto notify = [&](UINT code) {
        if (style & LBS_NOTIFY)
            Notify(hwnd, code);
    };
    // Sends no notification, so a program's LB_SETCURSEL stays silent; the mouse and keyboard
    // handlers notify after calling it.
    auto select = [&](int sel) {
        r->sel = sel;
        InvalidateRect(hwnd, nullptr, TRUE);
    };
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(new ListRecord));
        return DefWindowProc(hwnd, msg, wp, lp);
    case WM_NCDESTROY:
        // Cleared before the delete so that a later message does not find the freed record.
        SetWindowLong(hwnd, 0, 0);
        delete r;
        return DefWindowProc(hwnd, msg, wp, lp);
    case WM_SETFONT:
        r->hFont = reinterpret_cast<HFONT>(wp);
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->hFont);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
        InvalidateRect(hwnd, nullptr, TRUE);
        return InsertItem(r->items, &r->sel, -1, reinterpret_cast<const char*>(lp), (style & LBS_SORT) != 0);
    case LB_INSERTSTRING:
        InvalidateRect(hwnd, nullptr, TRUE);
        return InsertItem(r->items, &r->sel, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
    case LB_DELETESTRING:
        if (!valid(wp))
            return LB_ERR;
        r->items.erase(r->items.begin() + static_cast<int>(wp));
        // Keeps sel on its item: with sel 3, deleting row 1 makes it 2, while deleting row 3
        // leaves nothing selected.
        if (r->sel == static_cast<int>(wp))
            r->sel = -1;
        else if (r->sel > static_cast<int>(wp))
            --r->sel;
        // Keeps top on an existing row: with five items and top 4, deleting one gives min(4, 3) =
        // 3. An emptied list gives 0.
        r->top = std::min(r->top, std::max(0, static_cast<int>(r->items.size()) - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(r->items.size());
    case LB_RESETCONTENT:
        r->items.clear();
        r->top = 0;
        select(-1);
        return 0;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(r->items.size());
    case LB_GETCURSEL:
        return r->sel;
    case LB_SETCURSEL:
        // An invalid index, -1 included, clears the selection and returns LB_ERR, so that result
        // does not mean the list was left unchanged.
        select(valid(wp) ? static_cast<int>(wp) : -1);
        return valid(wp) ? static_cast<LRESULT>(wp) : LB_ERR;
    case LB_GETTEXT:
        return GetItemText(r->items, wp, lp);
    case LB_GETTEXTLEN:
        return GetItemTextLength(r->items, wp);
    case LB_GETITEMDATA:
        return GetItemData(r->items, wp);
    case LB_SETITEMDATA:
        return SetItemData(r->items, wp, lp);
    case LB_FINDSTRINGEXACT: {
        const char* s = reinterpret_cast<const char*>(lp);
        const int n = static_cast<int>(r->items.size());
        if (!s || n == 0)
            return LB_ERR;
        const int start = static_cast<int>(wp) < n ? static_cast<int>(wp) : -1; // -1 and beyond: from the top
        // Searches the items after start first, then wraps: with four items and start 2 the order
        // is 3, 0, 1, 2, so the start item itself is tried last.
        for (int k = 1; k <= n; ++k) {
            int i = (start + k) % n;
            if (lstrcmpi(r->items[static_cast<size_t>(i)].text.c_str(), s) == 0)
                return i;
        }
        return LB_ERR;
    }
    case LB_GETTOPINDEX:
        return r->top;
    case LB_SETTOPINDEX:
        if (!valid(wp))
            return LB_ERR;
        r->top = static_cast<int>(wp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT:
        return ItemHeight(hwnd, r);
    case LB_SETITEMHEIGHT:
        if (LOWORD(lp) == 0 || LOWORD(lp) > 255)
            return LB_ERR;
        r->itemHeight = LOWORD(lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT: {
        auto* out = reinterpret_cast<RECT*>(lp);
        if (!out || !valid(wp))
            return LB_ERR;
        GetClientRect(hwnd, out);
        const int h = ItemHeight(hwnd, r);
        // Rows scrolled off the top get negative coordinates: with top 5 and height 16, item 3
        // starts at -32.
        out->top = (static_cast<int>(wp) - r->top) * h;
        out->bottom = out->top + h;
        return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        const int i = r->top + static_cast<short>(HIWORD(lp)) / ItemHeight(hwnd, r);
        // The sign test is needed because division truncates towards zero: y = -3 with height 16
        // gives 0 and would pick the top row.
        if (static_cast<short>(HIWORD(lp)) >= 0 && valid(static_cast<WPARAM>(i))) {
            if (i != r->sel) {
                select(i);
                notify(LBN_SELCHANGE);
            }
            if (msg == WM_LBUTTONDBLCLK)
                notify(LBN_DBLCLK);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        const int n = static_cast<int>(r->items.size());
        int next = r->sel;
        // From no selection (-1), up gives max(0, -2) = 0 and down gives min(n - 1, 0) = 0, so
        // either key picks the first row.
        if (wp == VK_UP)
            next = std::max(0, r->sel - 1);
        else if (wp == VK_DOWN)
            next = std::min(n - 1, r->sel + 1);
        else if (wp == VK_HOME)
            next = 0;
        else if (wp == VK_END)
            next = n - 1;
        // In an empty list Home would yield 0, a row that does not exist, so n is tested as well.
        if (n > 0 && next != r->sel) {
            select(next);
            notify(LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_SETFOCUS:
        notify(LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        notify(LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wp);
        RECT rc;
        GetClientRect(hwnd, &rc);
        HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORLISTBOX);
        FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    case WM_PAINT:
        Paint(hwnd, r);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

// CS_DBLCLKS makes Windows deliver WM_LBUTTONDBLCLK, without which LBN_DBLCLK would not be sent.
void RegisterListBox() { RegisterControlClass("ListBox", ListProc, CS_DBLCLKS | CS_PARENTDC); }

} // namespace host::user::controls

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    host::user::RegisterDialogClasses();
    return CWnd::CreateEx(0, "ListBox", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CListBox::GetText(int i, CString& s) const
{
    int n = GetTextLen(i);
    if (n < 0) {
        s.Empty();
        return;
    }
    // One byte beyond the length for the terminator that is copied with the text; ReleaseBuffer
    // then finds the length from it.
    LPSTR buf = s.GetBuffer(n + 1);
    GetText(i, buf);
    s.ReleaseBuffer();
}
