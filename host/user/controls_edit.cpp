// The single-line edit: text in code page 936 (a two-byte character is never split), selection,
// caret, clipboard and the notifications its parent watches.
#include "host/user/caret.h"
#include "host/user/clipboard.h"
#include "host/user/controls_common.h"
#include "host/user/dialog.h"

#include "host/base/codepage.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace host::user::controls {

namespace {

// Keeps one line of text as bytes in a record that lives from WM_NCCREATE to WM_NCDESTROY, with
// the selection and the caret as byte offsets into it. Typing, deleting and pasting meet in
// Replace, which checks the limit and the width, stores the new text and tells the parent;
// WM_SETTEXT stores its text directly. Changes of text, caret, font or size end in PlaceCaret,
// which corrects the scrolling and asks for a repaint. Drawing and mouse hits work on the shown
// string, which in a password field has other offsets than the text, so ShownOffset translates
// between the two.
struct EditRecord {
    std::string text;
    size_t anchor = 0; // the fixed end of the selection
    size_t caret = 0; // the moving end, where the caret is
    // Counted in bytes, so a two-byte character uses up two of it.
    size_t limit = 0x7FFFFFFE;
    // Null until WM_SETFONT; drawing and measuring then fall back to FontOf. The record does not
    // own the font and never deletes it.
    HFONT hFont = nullptr;
    int scroll = 0; // pixels of text scrolled out on the left
    // Backspace, a new text and the loss of the focus drop it, so a later byte is not joined to a
    // stale one.
    int lead = -1; // a lead byte typed, waiting for its trail byte
    // Zero shows the text itself; otherwise this character stands for each character of the text.
    char password = 0;
    bool focused = false;
    bool dragging = false;
};

// The selection is the half-open range from SelStart to SelEnd; the caret lies before the anchor
// after extending to the left. Equal offsets mean nothing is selected.
size_t SelStart(const EditRecord& r) { return std::min(r.anchor, r.caret); }
size_t SelEnd(const EditRecord& r) { return std::max(r.anchor, r.caret); }

// The greatest character boundary not beyond the offset. The walk starts at the front because a
// trail byte can have the value of a lead byte, so a byte alone does not tell what it is. With a
// two-byte character followed by "a", offset 1 gives 0 and offset 2 stays 2.
size_t Snap(const std::string& s, size_t at)
{
    at = std::min(at, s.size());
    size_t i = 0, prev = 0;
    while (i < at) {
        prev = i;
        i += (IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    }
    return i == at ? at : prev;
}

// The offset must be on a character boundary. A lead byte with nothing after it counts as one
// byte, so the result never passes the end.
size_t NextChar(const std::string& s, size_t at)
{
    if (at >= s.size())
        return s.size();
    return std::min(s.size(), at + ((IsGbkLead(static_cast<unsigned char>(s[at])) && at + 1 < s.size()) ? 2 : 1));
}

// Stepping back also has to walk from the front, keeping the last boundary before the offset: with
// a two-byte character and "a", offset 3 gives 2 and offset 2 gives 0. At the start it stays 0.
size_t PrevChar(const std::string& s, size_t at)
{
    size_t i = 0, prev = 0;
    while (i < at && i < s.size()) {
        prev = i;
        i = NextChar(s, i);
    }
    return prev;
}

std::string Shown(const EditRecord& r)
{
    if (!r.password)
        return r.text;
    std::string s;
    // One mask per character, not per byte: two two-byte characters, four bytes, show as two
    // masks.
    for (size_t i = 0; i < r.text.size(); i = NextChar(r.text, i))
        s.push_back(r.password);
    return s;
}

// Position in the shown string of a byte offset of the text.
size_t ShownOffset(const EditRecord& r, size_t at)
{
    if (!r.password)
        return at;
    size_t n = 0;
    // Counts the characters that begin before the offset, matching the masks Shown produces;
    // offset 4 after two two-byte characters becomes 2.
    for (size_t i = 0; i < at && i < r.text.size(); i = NextChar(r.text, i))
        ++n;
    return n;
}

// Holds a DC with the font selected for as long as the object lives. The members are initialised
// in the order they are declared, so dc must stay before old, whose initialiser uses it.
struct Measure {
    HWND hwnd;
    HDC dc;
    HGDIOBJ old;
    explicit Measure(HWND h, HFONT f)
        : hwnd(h)
        , dc(GetDC(h))
        , old(SelectObject(dc, f))
    {
    }
    ~Measure()
    {
        // The old font goes back first; the DC must not be released with the control's font still
        // selected.
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    // The width of the first n bytes, so n is an offset in the shown string and not in the text.
    int Width(const std::string& s, size_t n) const
    {
        SIZE sz {};
        GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(n), &sz);
        return sz.cx;
    }
    int Height() const
    {
        TEXTMETRIC tm {};
        GetTextMetrics(dc, &tm);
        return tm.tmHeight;
    }
};

int ClientWidth(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.right - rc.left;
}

// Horizontal start of the text for the alignment, before scrolling.
int AlignOffset(HWND hwnd, int textWidth)
{
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // One pixel is kept free on each side. With a client width of 102, 100 remain: a text 40 wide
    // starts at 31 when centred and at 61 when right-aligned.
    int avail = ClientWidth(hwnd) - 2;
    // A text that fills the space starts at the left whatever the style; centring it would give a
    // negative offset on top of the scrolling.
    if (textWidth >= avail)
        return 1;
    if (style & ES_CENTER)
        return 1 + (avail - textWidth) / 2;
    if (style & ES_RIGHT)
        return 1 + avail - textWidth;
    return 1;
}

// To be called after a change of anything the caret position depends on. It scrolls just enough to
// keep the caret in view, moves the system caret and invalidates the window.
void PlaceCaret(HWND hwnd, EditRecord* r)
{
    std::string shown = Shown(*r);
    Measure m(hwnd, r->hFont ? r->hFont : FontOf(hwnd));
    int x = m.Width(shown, ShownOffset(*r, r->caret));
    int avail = std::max(1, ClientWidth(hwnd) - 3);
    // Past the right edge the text scrolls until the caret stands at that edge: with 100 available
    // and x at 130, scroll becomes 30.
    if (x - r->scroll > avail)
        r->scroll = x - avail;
    // Past the left edge it scrolls further than needed, so some text before the caret is seen:
    // with 100 available, scroll 120 and x 90, scroll becomes 57 and the caret lands 33 pixels in.
    if (x < r->scroll)
        r->scroll = std::max(0, x - avail / 3);
    // A text that fits has no use for scrolling, and a leftover from a longer text would shift it
    // away from its alignment.
    if (m.Width(shown, shown.size()) <= avail)
        r->scroll = 0;
    int left = AlignOffset(hwnd, m.Width(shown, shown.size()));
    RECT rc;
    GetClientRect(hwnd, &rc);
    int y = std::max(0, static_cast<int>((rc.bottom - m.Height()) / 2));
    // The system caret is shared by the windows of a thread, so without the focus this call could
    // move the caret of another window.
    if (r->focused)
        SetCaretPos(left + x - r->scroll, y);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Replaces the selection with the bytes given; false when the limit or the width refuses them.
bool Replace(HWND hwnd, EditRecord* r, const std::string& with, bool notify)
{
    size_t s = SelStart(*r), e = SelEnd(*r);
    // The result is built aside, so a refusal below leaves text and selection as they were.
    std::string next = r->text.substr(0, s) + with + r->text.substr(e);
    // Deletions pass even above the limit, as EM_LIMITTEXT can set a limit below the length of the
    // present text.
    if (next.size() > r->limit && !with.empty()) {
        Notify(hwnd, EN_MAXTEXT);
        return false;
    }
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // Without ES_AUTOHSCROLL the text may not grow beyond the visible width.
    if (!(style & ES_AUTOHSCROLL) && !with.empty()) {
        // The copy lets Shown apply the password mask to the new text, so the width checked is the
        // one that would be drawn.
        EditRecord probe = *r;
        probe.text = next;
        std::string shown = Shown(probe);
        Measure m(hwnd, r->hFont ? r->hFont : FontOf(hwnd));
        if (m.Width(shown, shown.size()) > ClientWidth(hwnd) - 2) {
            Notify(hwnd, EN_MAXTEXT);
            return false;
        }
    }
    // Nothing selected and nothing inserted, as with Backspace at the start: no notification is
    // sent. A selection replaced by equal text goes on, since it still has to collapse.
    if (next == r->text && s == e)
        return true;
    r->text = std::move(next);
    // The caret goes behind the inserted bytes: in "abcd" with 1 to 3 selected, "X" gives "aXd"
    // and caret 2.
    r->anchor = r->caret = s + with.size();
    PlaceCaret(hwnd, r);
    // The record is complete before the parent hears of the change, as its handler may ask for the
    // text at once.
    if (notify) {
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
    }
    return true;
}

void CopySelection(HWND hwnd, EditRecord* r)
{
    // Masked text is never put on the clipboard.
    if (r->password || SelStart(*r) == SelEnd(*r))
        return;
    std::string sel = r->text.substr(SelStart(*r), SelEnd(*r) - SelStart(*r));
    if (!OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    // The extra byte holds the terminating zero that CF_TEXT requires.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sel.size() + 1);
    if (char* p = static_cast<char*>(GlobalLock(h))) {
        std::memcpy(p, sel.c_str(), sel.size() + 1);
        GlobalUnlock(h);
        // The clipboard takes over the block here, so it must not be freed afterwards; only a
        // block that could not be locked is freed below.
        SetClipboardData(CF_TEXT, h);
    } else if (h) {
        GlobalFree(h);
    }
    CloseClipboard();
}

void Paste(HWND hwnd, EditRecord* r)
{
    if (GetWindowLong(hwnd, GWL_STYLE) & ES_READONLY)
        return;
    if (!OpenClipboard(hwnd))
        return;
    std::string text;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(h))) {
            // The length is bounded by the size of the block, in case the data has no terminating
            // zero.
            text.assign(p, strnlen(p, GlobalSize(h)));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    // One line: the text up to its first line break, never ending in half a character.
    size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos)
        text.resize(cut);
    text.resize(Snap(text, text.size()));
    // One character that is not a digit refuses the whole paste: "12a" inserts nothing.
    if (GetWindowLong(hwnd, GWL_STYLE) & ES_NUMBER)
        for (char c : text)
            if (c < '0' || c > '9')
                return;
    // The selected bytes will go, so they count as free: limit 10, text 8 and 3 selected leave
    // room for 5. The inner minimum keeps the unsigned subtraction from wrapping when the text
    // already exceeds the limit.
    size_t room = r->limit - std::min(r->limit, r->text.size() - (SelEnd(*r) - SelStart(*r)));
    // Cut to the room on a character boundary, because Replace would refuse the whole string
    // instead.
    if (text.size() > room)
        text.resize(Snap(text, room));
    // With nothing left to insert the selection stays; Replace with an empty string would delete
    // it.
    if (!text.empty())
        Replace(hwnd, r, text, true);
}

// Finds the character boundary nearest to x by measuring each one. With boundaries at 1, 11 and
// 21, x 7 gives the second; x 6 is equally far from two, and the earlier wins.
size_t OffsetAt(HWND hwnd, EditRecord* r, int x)
{
    std::string shown = Shown(*r);
    Measure m(hwnd, r->hFont ? r->hFont : FontOf(hwnd));
    int left = AlignOffset(hwnd, m.Width(shown, shown.size())) - r->scroll;
    size_t best = 0;
    int bestD = 1 << 30;
    size_t si = 0;
    // The end of the text is a possible position too, so the loop leaves only after measuring it.
    // si counts characters along with i and is the offset in the masked string.
    for (size_t i = 0;; i = NextChar(r->text, i), ++si) {
        int px = left + m.Width(shown, r->password ? si : i);
        int d = std::abs(px - x);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
        if (i >= r->text.size())
            break;
    }
    return best;
}

void Paint(HWND hwnd, EditRecord* r)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    bool enabled = IsWindowEnabled(hwnd);
    // Disabled and read-only controls ask the parent for its static colours instead of its edit
    // colours.
    UINT colourMsg = (!enabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = ParentBrush(hwnd, dc, colourMsg);
    FillBackground(hwnd, dc, brush, rc);
    HGDIOBJ old = SelectObject(dc, r->hFont ? r->hFont : FontOf(hwnd));
    // Set after ParentBrush, which gives the parent the chance to choose a text colour; grey has
    // to win for a disabled control.
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    std::string shown = Shown(*r);
    SIZE whole {};
    GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &whole);
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    int y = std::max(0, static_cast<int>((rc.bottom - tm.tmHeight) / 2));
    int x = AlignOffset(hwnd, whole.cx) - r->scroll;
    // Keeps scrolled text out of the one-pixel margins.
    IntersectClipRect(dc, 1, 0, rc.right - 1, rc.bottom);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, x, y, shown.c_str(), static_cast<int>(shown.size()));
    size_t s = ShownOffset(*r, SelStart(*r)), e = ShownOffset(*r, SelEnd(*r));
    // Without the focus the selection is drawn only with ES_NOHIDESEL.
    if (s != e && (r->focused || (style & ES_NOHIDESEL))) {
        SIZE a {}, b {};
        GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(s), &a);
        GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(e), &b);
        RECT hl { x + a.cx, y, x + b.cx, y + tm.tmHeight };
        // The highlight covers the text already drawn, so the selected slice is drawn again on top
        // of it.
        FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOut(dc, x + a.cx, y, shown.c_str() + s, static_cast<int>(e - s));
    }
    HWND owner = nullptr;
    RECT crc {};
    bool visible = false;
    // The background fill has covered the caret, so it is drawn again as part of the painting, if
    // it is shown and belongs to this window.
    if (r->focused && host::GetCaretState(&owner, &crc, &visible) && owner == hwnd && visible) {
        HBRUSH cb = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
        FillRect(dc, &crc, cb);
        DeleteObject(cb);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

bool Shift() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
bool Ctrl() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// Extending leaves the anchor in place, so the selection grows or shrinks with the caret;
// otherwise both ends meet and it is gone.
void MoveCaret(HWND hwnd, EditRecord* r, size_t to, bool extend)
{
    r->caret = to;
    if (!extend)
        r->anchor = to;
    PlaceCaret(hwnd, r);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* r = Record<EditRecord>(hwnd);
    // Windows sends some messages before WM_NCCREATE, and the record is gone after WM_NCDESTROY;
    // both cases have no record to work on.
    if (!r && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_NCCREATE: {
        auto* rec = new EditRecord;
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        if (cs && cs->lpszName)
            rec->text = cs->lpszName;
        if (cs && (cs->style & ES_PASSWORD))
            rec->password = '*';
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(rec));
        return TRUE;
    }
    case WM_NCDESTROY:
        // Cleared before the record is deleted, so a later message finds null and not a dangling
        // pointer.
        SetWindowLong(hwnd, 0, 0);
        delete r;
        return 0;
    case WM_SETFONT:
        r->hFont = reinterpret_cast<HFONT>(wp);
        PlaceCaret(hwnd, r);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->hFont);
    case WM_SETTEXT: {
        std::string t = lp ? reinterpret_cast<LPCSTR>(lp) : "";
        if (t.size() > r->limit)
            t.resize(Snap(t, r->limit));
        r->text = t;
        r->anchor = r->caret = 0;
        r->scroll = 0;
        r->lead = -1;
        PlaceCaret(hwnd, r);
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPSTR>(lp);
        if (!buf || wp == 0)
            return 0;
        // The buffer size includes the terminating zero. With a size of 4 and two two-byte
        // characters, 3 bytes are free and Snap cuts that to 2.
        size_t n = Snap(r->text, std::min(r->text.size(), static_cast<size_t>(wp) - 1));
        std::memcpy(buf, r->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(r->text.size());
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_CHAR: {
        BYTE ch = static_cast<BYTE>(wp);
        DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
        if (ch == 8) {
            r->lead = -1;
            if (style & ES_READONLY)
                return 0;
            // With no selection the character before the caret becomes the selection, and the same
            // Replace removes it.
            if (SelStart(*r) == SelEnd(*r))
                r->anchor = PrevChar(r->text, r->caret);
            Replace(hwnd, r, "", true);
            return 0;
        }
        // Control codes, such as those Ctrl+C and Enter produce, are not text; the shortcuts are
        // handled in WM_KEYDOWN.
        if (ch < 0x20 && r->lead < 0)
            return 0;
        if (style & ES_READONLY)
            return 0;
        std::string in;
        // Both bytes go in with one Replace, so the limit accepts or refuses the character as a
        // whole.
        if (r->lead >= 0) {
            in.push_back(static_cast<char>(r->lead));
            in.push_back(static_cast<char>(ch));
            r->lead = -1;
        } else if (IsGbkLead(ch)) {
            r->lead = ch;
            return 0;
        } else {
            in.push_back(static_cast<char>(ch));
        }
        if ((style & ES_NUMBER) && (in.size() != 1 || in[0] < '0' || in[0] > '9'))
            return 0;
        // Only single bytes change case; a trail byte can lie in the range of the letters, and
        // changing it would give another character.
        if (style & ES_UPPERCASE)
            for (char& c : in)
                if (in.size() == 1 && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
        if (style & ES_LOWERCASE)
            for (char& c : in)
                if (in.size() == 1 && c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c + 32);
        Replace(hwnd, r, in, true);
        return 0;
    }
    case WM_KEYDOWN: {
        bool ro = (GetWindowLong(hwnd, GWL_STYLE) & ES_READONLY) != 0;
        switch (wp) {
        case VK_LEFT:
            // Without Shift an arrow key first collapses a selection to its edge on that side
            // instead of moving by a character.
            if (!Shift() && SelStart(*r) != SelEnd(*r))
                MoveCaret(hwnd, r, SelStart(*r), false);
            else
                MoveCaret(hwnd, r, PrevChar(r->text, r->caret), Shift());
            return 0;
        case VK_RIGHT:
            if (!Shift() && SelStart(*r) != SelEnd(*r))
                MoveCaret(hwnd, r, SelEnd(*r), false);
            else
                MoveCaret(hwnd, r, NextChar(r->text, r->caret), Shift());
            return 0;
        case VK_HOME:
            MoveCaret(hwnd, r, 0, Shift());
            return 0;
        case VK_END:
            MoveCaret(hwnd, r, r->text.size(), Shift());
            return 0;
        case VK_DELETE:
            if (ro)
                return 0;
            if (Shift()) {
                SendMessage(hwnd, WM_CUT, 0, 0);
                return 0;
            }
            if (SelStart(*r) == SelEnd(*r))
                r->anchor = NextChar(r->text, r->caret);
            Replace(hwnd, r, "", true);
            return 0;
        case VK_INSERT:
            if (Ctrl())
                SendMessage(hwnd, WM_COPY, 0, 0);
            else if (Shift())
                SendMessage(hwnd, WM_PASTE, 0, 0);
            return 0;
        }
        if (Ctrl()) {
            switch (wp) {
            case 'A':
                r->anchor = 0;
                MoveCaret(hwnd, r, r->text.size(), true);
                return 0;
            case 'C':
                SendMessage(hwnd, WM_COPY, 0, 0);
                return 0;
            case 'X':
                SendMessage(hwnd, WM_CUT, 0, 0);
                return 0;
            case 'V':
                SendMessage(hwnd, WM_PASTE, 0, 0);
                return 0;
            }
        }
        return 0;
    }
    case EM_GETSEL:
        if (wp)
            *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(SelStart(*r));
        if (lp)
            *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(SelEnd(*r));
        // The packed form has 16 bits for each end, so larger offsets are capped at 65535; the
        // pointers receive the full values.
        return MAKELONG(std::min<size_t>(SelStart(*r), 0xFFFF), std::min<size_t>(SelEnd(*r), 0xFFFF));
    case EM_SETSEL: {
        long s = static_cast<long>(static_cast<int>(wp)), e = static_cast<long>(static_cast<int>(lp));
        // A negative start only removes the selection and leaves the caret. A negative end means
        // the end of the text, so 0 and -1 select everything.
        if (s < 0) {
            r->anchor = r->caret;
        } else {
            size_t n = r->text.size();
            size_t a = Snap(r->text, std::min(static_cast<size_t>(s), n));
            size_t b = e < 0 ? n : Snap(r->text, std::min(static_cast<size_t>(e), n));
            r->anchor = std::min(a, b);
            r->caret = std::max(a, b);
        }
        PlaceCaret(hwnd, r);
        return 0;
    }
    case EM_SCROLLCARET:
        PlaceCaret(hwnd, r);
        return 1;
    // Goes straight to Replace, so the read-only and digits-only styles do not hold it back; the
    // limit and the width still do.
    case EM_REPLACESEL:
        Replace(hwnd, r, lp ? reinterpret_cast<LPCSTR>(lp) : "", true);
        return 0;
    case EM_LIMITTEXT:
        r->limit = wp ? static_cast<size_t>(wp) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(r->limit);
    case EM_SETREADONLY: {
        LONG_PTR st = GetWindowLong(hwnd, GWL_STYLE);
        SetWindowLong(hwnd, GWL_STYLE, wp ? (st | ES_READONLY) : (st & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        r->password = static_cast<char>(wp);
        PlaceCaret(hwnd, r);
        return 0;
    case WM_COPY:
        CopySelection(hwnd, r);
        return 0;
    case WM_CUT:
        if (GetWindowLong(hwnd, GWL_STYLE) & ES_READONLY)
            return 0;
        CopySelection(hwnd, r);
        // Nothing was copied from a password field, so cutting must not delete the text.
        if (!r->password)
            Replace(hwnd, r, "", true);
        return 0;
    case WM_CLEAR:
        if (!(GetWindowLong(hwnd, GWL_STYLE) & ES_READONLY))
            Replace(hwnd, r, "", true);
        return 0;
    case WM_PASTE:
        Paste(hwnd, r);
        return 0;
    case WM_SETFOCUS: {
        // Set before PlaceCaret, which moves the caret only for a focused control; it is shown
        // last, when it is in position.
        r->focused = true;
        Measure m(hwnd, r->hFont ? r->hFont : FontOf(hwnd));
        CreateCaret(hwnd, nullptr, 1, m.Height());
        PlaceCaret(hwnd, r);
        ShowCaret(hwnd);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS:
        r->focused = false;
        r->lead = -1;
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        // Taking the focus first creates the caret that MoveCaret then positions.
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        size_t at = OffsetAt(hwnd, r, GET_X_LPARAM(lp));
        MoveCaret(hwnd, r, at, (wp & MK_SHIFT) != 0);
        r->dragging = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (r->dragging && GetCapture() == hwnd)
            MoveCaret(hwnd, r, OffsetAt(hwnd, r, GET_X_LPARAM(lp)), true);
        return 0;
    case WM_LBUTTONUP:
        if (r->dragging) {
            // Cleared before the release, which itself sends WM_CAPTURECHANGED.
            r->dragging = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        r->anchor = 0;
        MoveCaret(hwnd, r, r->text.size(), true);
        return 0;
    case WM_CAPTURECHANGED:
        r->dragging = false;
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SIZE:
        PlaceCaret(hwnd, r);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            SetCursor(LoadCursor(nullptr, IDC_IBEAM));
            return TRUE;
        }
        break;
    case WM_ERASEBKGND:
        // Paint fills the whole background itself; erasing before it would only flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd, r);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

void RegisterEdit()
{
    // Without CS_DBLCLKS the double click that selects everything would never arrive.
    RegisterControlClass("Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM);
}

} // namespace host::user::controls
