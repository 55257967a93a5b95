// The check-box, radio-button and group-box kinds of the button control: their classic look,
// with the parent's WM_CTLCOLORSTATIC colours, and the automatic checks.
#include "host/user/controls_common.h"
#include "host/user/dialog.h"

#include <string>

namespace host::user::controls {

// Draws check boxes, radio buttons and group boxes, and moves the check on for the automatic
// kinds. The BS_TYPEMASK bits of the style pick the kind throughout. No state is kept here:
// PaintCheckKind gets the BST_ bits and the font from its caller, while AutoCheck reads and writes
// the check through BM_GETCHECK and BM_SETCHECK. Group boxes count as a check kind for painting,
// but AutoCheck leaves them alone.
bool IsCheckKind(DWORD style)
{
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_GROUPBOX:
        return true;
    }
    return false;
}

void PaintCheckKind(HWND hwnd, HDC dc, LONG_PTR state, HFONT font)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    DWORD kind = style & BS_TYPEMASK;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // Asking the parent comes before GetTextColor, because its WM_CTLCOLORSTATIC handler may set
    // the text colour on this DC.
    HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    COLORREF textColour = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    FillBackground(hwnd, dc, brush, rc);
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    int len = GetWindowTextLength(hwnd);
    // One extra character leaves room for the terminator GetWindowText writes; the resize below
    // drops it again.
    std::string text(static_cast<size_t>(len) + 1, '\0');
    GetWindowText(hwnd, text.data(), len + 1);
    text.resize(static_cast<size_t>(len));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColour);
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    if (kind == BS_GROUPBOX) {
        // The frame starts half a text line down, so the label straddles its top edge: with a
        // 16-pixel font it starts at 8.
        RECT frame { rc.left, rc.top + tm.tmHeight / 2, rc.right, rc.bottom };
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            SIZE ext {};
            GetTextExtentPoint32(dc, text.c_str(), len, &ext);
            RECT label { 8, 0, 8 + ext.cx + 4, tm.tmHeight };
            // Clears the etched line behind the label. A 40-pixel text clears 8 to 52 and is drawn
            // from 10 to 50, leaving two pixels on both sides.
            FillBackground(hwnd, dc, brush, label);
            TextOut(dc, 10, 0, text.c_str(), len);
        }
        SelectObject(dc, old);
        return;
    }
    const int box = 13;
    int top = (rc.bottom - box) / 2;
    RECT b { 0, top, box, top + box };
    bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
    // The condition groups as (pushed or disabled), so both cases get the grey face.
    HBRUSH face = GetSysColorBrush((state & BST_PUSHED) || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    HBRUSH ink = GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (radio) {
        HGDIOBJ ob = SelectObject(dc, face);
        HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
        Ellipse(dc, b.left, b.top, b.right, b.bottom);
        if (state & BST_CHECKED) {
            // The returned brush is dropped on purpose: ob already holds the DC's original one,
            // restored below.
            SelectObject(dc, ink);
            Ellipse(dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
        }
        SelectObject(dc, ob);
        SelectObject(dc, op);
    } else {
        FillRect(dc, &b, face);
        RECT e = b;
        DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
        if (state & (BST_CHECKED | BST_INDETERMINATE)) {
            // A tick of short strokes, grey for the third state.
            HBRUSH t = (state & BST_INDETERMINATE) ? GetSysColorBrush(COLOR_GRAYTEXT) : ink;
            for (int i = 0; i < 7; ++i) {
                // The strokes start 5, 6, 7 and 8 pixels down, then 7, 6 and 5, which makes the
                // short and the long arm of the tick.
                int x = b.left + 3 + i, y = i < 3 ? b.top + 5 + i : b.top + 9 - (i - 2);
                RECT px { x, y, x + 1, y + 3 };
                FillRect(dc, &px, t);
            }
        }
    }
    RECT tr { box + 4, rc.top, rc.right, rc.bottom };
    DrawText(dc, text.c_str(), len, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (state & BST_FOCUS) {
        SIZE ext {};
        GetTextExtentPoint32(dc, text.c_str(), len, &ext);
        RECT fr { tr.left - 1, (rc.bottom - tm.tmHeight) / 2 - 1, tr.left + ext.cx + 1,
            (rc.bottom + tm.tmHeight) / 2 + 1 };
        DrawFocusRect(dc, &fr);
    }
    SelectObject(dc, old);
}

// Goes through messages so that the button's own procedure stores the new check. Kinds that are
// not automatic are left unchanged.
void AutoCheck(HWND hwnd)
{
    DWORD kind = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK;
    LRESULT check = SendMessage(hwnd, BM_GETCHECK, 0, 0);
    if (kind == BS_AUTOCHECKBOX) {
        SendMessage(hwnd, BM_SETCHECK, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (kind == BS_AUTO3STATE) {
        SendMessage(hwnd, BM_SETCHECK,
            check == BST_UNCHECKED     ? BST_CHECKED
                : check == BST_CHECKED ? BST_INDETERMINATE
                                       : BST_UNCHECKED,
            0);
    } else if (kind == BS_AUTORADIOBUTTON) {
        // The group: back to its WS_GROUP control, then on to the next group's first.
        HWND first = hwnd;
        // Stops at the first sibling when no control before it has WS_GROUP.
        while (!(GetWindowLong(first, GWL_STYLE) & WS_GROUP)) {
            HWND prev = GetWindow(first, GW_HWNDPREV);
            if (!prev)
                break;
            first = prev;
        }
        for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
            // The first control usually has WS_GROUP itself, so it must be exempt or the loop
            // would end at once.
            if (h != first && (GetWindowLong(h, GWL_STYLE) & WS_GROUP))
                break;
            if (h != hwnd && (GetWindowLong(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        // Set last, after the others are cleared, so two buttons of the group are not left checked
        // together. A button already checked stays checked.
        SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    }
}

} // namespace host::user::controls
