// A simple combo box: a field that shows its window text and a drop button, no list. It keeps
// the strings added to it and answers for its dropped rectangle, the size its creator gave it.
// The window text is its own: choosing a string copies it there, WM_SETTEXT replaces it.
#include "host/user/controls_common.h"
#include "host/user/dialog.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace host::user::controls {

namespace {

// Implements a combo box without a drop-down window: the field shows one string and the keys step
// through the others. ComboProc makes one record per window in WM_NCCREATE and frees it in
// WM_NCDESTROY. Choosing a string goes through Select, which also replaces the window text that
// Paint draws. The control has two heights: the window takes the field's, derived from the font,
// while droppedHeight is just remembered and reported. FitField and WM_WINDOWPOSCHANGING work
// together to keep them apart.
struct ComboRecord {
    std::vector<StringItem> items;
    // An index into items, or -1 for none; it must be corrected whenever items move.
    int sel = -1;
    HFONT hFont = nullptr;
    int droppedHeight = 0; // the height given at creation or by a later resize
    // True while FitField resizes the window, so that WM_WINDOWPOSCHANGING does not take the
    // field's height for a new dropped height.
    bool sizing = false;
};

// The control's font must be selected before measuring. A text height of 16 gives a field of 24
// pixels.
int FieldHeight(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return tm.tmHeight + 8;
}

void FitField(HWND hwnd, ComboRecord* r)
{
    RECT wr;
    GetWindowRect(hwnd, &wr);
    // SetWindowPos sends WM_WINDOWPOSCHANGING before it returns, so the flag has to be set around
    // exactly this call.
    r->sizing = true;
    SetWindowPos(
        hwnd, nullptr, 0, 0, wr.right - wr.left, FieldHeight(hwnd), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    r->sizing = false;
}

void Paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLOREDIT);
    RECT field = rc;
    // BF_ADJUST shrinks field to the inside of the edge, and the button and text are placed within
    // that.
    DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillBackground(hwnd, dc, brush, field);
    int bw = GetSystemMetrics(SM_CXVSCROLL);
    RECT btn { field.right - bw, field.top, field.right, field.bottom };
    FillRect(dc, &btn, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = btn;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    // The drop arrow.
    int cx = (btn.left + btn.right) / 2, cy = (btn.top + btn.bottom) / 2 - 1;
    HBRUSH ab = GetSysColorBrush(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int i = 0; i < 4; ++i) {
        // Rows of 7, 5, 3 and 1 pixels, centred on cx, form the arrow pointing down.
        RECT line { cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1 };
        FillRect(dc, &line, ab);
    }
    // Limits what is drawn to 255 characters; the window text itself is not cut.
    char buf[256];
    int n = GetWindowText(hwnd, buf, sizeof buf);
    std::string text(buf, static_cast<size_t>(std::max(n, 0)));
    RECT tr { field.left + 2, field.top, btn.left - 1, field.bottom };
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    // Comes after ParentBrush so that grey replaces a colour the parent may have set.
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// The selection and the window text move together.
void Select(HWND hwnd, ComboRecord* r, int sel)
{
    // Needs a valid index or a negative one, as the text is fetched without a range check. It
    // sends no notification; callers do that where the user made the change.
    r->sel = sel;
    const char* text = sel >= 0 ? r->items[static_cast<size_t>(sel)].text.c_str() : "";
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* r = Record<ComboRecord>(hwnd);
    // Messages can arrive before WM_NCCREATE has stored the record or after WM_NCDESTROY has
    // cleared it; the cases below use r freely because of this test.
    if (!r && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wp, lp);
    const bool sorted = (GetWindowLong(hwnd, GWL_STYLE) & CBS_SORT) != 0;
    // The cast to int turns a WPARAM made from -1 back into a negative number, which is then
    // refused.
    auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<size_t>(i) < r->items.size(); };
    switch (msg) {
    case WM_NCCREATE: {
        auto* rec = new ComboRecord;
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        rec->droppedHeight = cs ? cs->cy : 0;
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(rec));
        return TRUE;
    }
    case WM_CREATE:
        // A control created 100 high with a 24-pixel field shrinks to 24 here and still reports
        // 100 as its dropped height.
        FitField(hwnd, r);
        return 0;
    case WM_NCDESTROY:
        // The slot is cleared before the delete, so a later message finds no record instead of a
        // freed one.
        SetWindowLong(hwnd, 0, 0);
        delete r;
        return 0;
    case WM_WINDOWPOSCHANGING: {
        // A height given from outside is the dropped height; the field keeps its own.
        auto* p = reinterpret_cast<WINDOWPOS*>(lp);
        if (p && !(p->flags & SWP_NOSIZE) && !r->sizing) {
            r->droppedHeight = p->cy;
            p->cy = FieldHeight(hwnd);
        }
        return 0;
    }
    case WM_SETFONT:
        r->hFont = reinterpret_cast<HFONT>(wp);
        // The field's height depends on the font, so a new font means a new fit. The font handle
        // is stored but not owned.
        FitField(hwnd, r);
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->hFont);
    case WM_GETDLGCODE:
        // Keeps the dialog manager from using the arrow keys to move the focus, so they reach
        // WM_KEYDOWN below.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_ADDSTRING:
        InvalidateRect(hwnd, nullptr, FALSE);
        return InsertItem(r->items, &r->sel, -1, reinterpret_cast<const char*>(lp), sorted);
    case CB_INSERTSTRING:
        InvalidateRect(hwnd, nullptr, FALSE);
        return InsertItem(r->items, &r->sel, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
    case CB_DELETESTRING:
        if (!valid(wp))
            return CB_ERR;
        r->items.erase(r->items.begin() + static_cast<int>(wp));
        // Deleting the chosen string clears the selection and the text. Deleting an earlier one
        // shifts the index: with 3 chosen, deleting 1 leaves 2, the same string, so the text
        // stays.
        if (r->sel == static_cast<int>(wp))
            Select(hwnd, r, -1);
        else if (r->sel > static_cast<int>(wp))
            --r->sel;
        InvalidateRect(hwnd, nullptr, FALSE);
        return static_cast<LRESULT>(r->items.size());
    case CB_RESETCONTENT:
        r->items.clear();
        Select(hwnd, r, -1);
        return TRUE;
    case CB_GETCOUNT:
        return static_cast<LRESULT>(r->items.size());
    case CB_GETCURSEL:
        return r->sel;
    case CB_SETCURSEL:
        Select(hwnd, r, valid(wp) ? static_cast<int>(wp) : -1);
        return valid(wp) ? static_cast<LRESULT>(wp) : CB_ERR;
    case CB_GETLBTEXT:
        return GetItemText(r->items, wp, lp);
    case CB_GETLBTEXTLEN:
        return GetItemTextLength(r->items, wp);
    case CB_GETITEMDATA:
        return GetItemData(r->items, wp);
    case CB_SETITEMDATA:
        return SetItemData(r->items, wp, lp);
    case CB_GETDROPPEDCONTROLRECT: {
        auto* out = reinterpret_cast<RECT*>(lp);
        if (!out)
            return CB_ERR;
        GetWindowRect(hwnd, out);
        // Only the bottom changes: with the top at 50 and a dropped height of 100 it becomes 150.
        out->bottom = out->top + r->droppedHeight;
        return TRUE;
    }
    case WM_SETTEXT:
        // The selection is left alone, so the text shown can differ from the chosen string.
        DefWindowProc(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case WM_KEYDOWN: {
        int n = static_cast<int>(r->items.size());
        int next = r->sel;
        if (wp == VK_UP || wp == VK_LEFT)
            next = std::max(0, r->sel - 1);
        else if (wp == VK_DOWN || wp == VK_RIGHT)
            next = std::min(n - 1, r->sel + 1);
        else if (wp == VK_HOME)
            next = 0;
        else if (wp == VK_END)
            next = n - 1;
        // With nothing chosen (-1), Up and Down both arrive at 0. An empty list can yield an index
        // with no string behind it, which the n > 0 test stops. The parent hears about real
        // changes only.
        if (n > 0 && next != r->sel) {
            Select(hwnd, r, next);
            Notify(hwnd, CBN_SELCHANGE);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, since Paint covers the whole client area; erasing
        // first would cause flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

void RegisterCombo() { RegisterControlClass("ComboBox", ComboProc, CS_DBLCLKS | CS_PARENTDC); }

} // namespace host::user::controls
