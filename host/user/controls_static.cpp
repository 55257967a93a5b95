/*
 * Implements the Static control and the helpers that the list box and tab control also lean on:
 * string-item storage, class registration, background brushes, parent notification and font
 * lookup. StaticProc keeps a small record per window and passes WM_PAINT to Paint, which asks the
 * parent for colours and a brush, then draws by the style's type bits. FontOf and ParentBrush get
 * their answers by message, from the control itself and from its parent. The MFC Create methods at
 * the end have the window classes registered before they create a window.
 */
#include "host/base/strings.h"
#include "host/user/commctrl.h"
#include "host/user/controls_common.h"

#include "host/user/dialog.h"

#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CStatic, CWnd)

namespace host::user::controls {

namespace {

struct StaticRecord {
    HFONT hFont = nullptr;
    HICON hIcon = nullptr;
};

// Maps the style to DrawText flags. The type bits hold one number, not separate flags, so they are
// compared as a whole; types without a case fall to left-aligned, wrapped text.
UINT TextFormat(DWORD style)
{
    UINT f = DT_EXPANDTABS;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        f |= DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        f |= DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP:
        f |= DT_LEFT | DT_SINGLELINE;
        break;
    default:
        f |= DT_LEFT | DT_WORDBREAK;
        break;
    }
    if (style & SS_NOPREFIX)
        f |= DT_NOPREFIX;
    // DT_VCENTER works only with DT_SINGLELINE, so wrapping has to go: SS_CENTER with
    // SS_CENTERIMAGE ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER plus the tab expansion.
    if (style & SS_CENTERIMAGE)
        f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (style & SS_ENDELLIPSIS)
        f |= DT_END_ELLIPSIS;
    return f;
}

void Paint(HWND hwnd, StaticRecord* rec)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    DWORD type = style & SS_TYPEMASK;
    // Asked for before any drawing because the call also lets the parent set the DC's text colour,
    // which the text case below relies on.
    HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
        int c = type == SS_BLACKRECT ? COLOR_WINDOWTEXT : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW;
        FillRect(dc, &rc, GetSysColorBrush(c));
        break;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
        FillBackground(hwnd, dc, brush, rc);
        int c = type == SS_BLACKFRAME ? COLOR_WINDOWTEXT : type == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_WINDOW;
        FrameRect(dc, &rc, GetSysColorBrush(c));
        break;
    }
    case SS_ETCHEDFRAME:
        FillBackground(hwnd, dc, brush, rc);
        DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT);
        break;
    case SS_ICON:
        FillBackground(hwnd, dc, brush, rc);
        if (rec && rec->hIcon) {
            int cx = 0, cy = 0;
            host::GetIconPixels(rec->hIcon, &cx, &cy, nullptr);
            int x = 0, y = 0;
            // The client rectangle starts at 0, so right and bottom are its size: a 32-pixel icon
            // in a width of 100 lands at x = 34.
            if (style & SS_CENTERIMAGE) {
                x = (rc.right - cx) / 2;
                y = (rc.bottom - cy) / 2;
            }
            DrawIconEx(dc, x, y, rec->hIcon, 0, 0, 0, nullptr, DI_NORMAL);
        }
        break;
    case SS_OWNERDRAW: {
        // The parent draws everything here, background included, since nothing was erased or
        // filled. itemState stays 0, even for a disabled control.
        DRAWITEMSTRUCT di {};
        di.CtlType = 5; // ODT_STATIC
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        di.itemAction = 0x0001; // ODA_DRAWENTIRE
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = rc;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        break;
    }
    default: {
        FillBackground(hwnd, dc, brush, rc);
        int len = GetWindowTextLength(hwnd);
        std::string text(static_cast<size_t>(len) + 1, '\0');
        GetWindowText(hwnd, text.data(), len + 1);
        text.resize(static_cast<size_t>(len));
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        // Set after ParentBrush so that grey overrides a text colour the parent chose.
        if (!IsWindowEnabled(hwnd))
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        SetBkMode(dc, TRANSPARENT);
        DrawText(dc, text.c_str(), len, &rc, TextFormat(style));
        SelectObject(dc, old);
        break;
    }
    }
    if (style & SS_SUNKEN)
        DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* rec = Record<StaticRecord>(hwnd);
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(new StaticRecord));
        return TRUE;
    case WM_NCDESTROY:
        SetWindowLong(hwnd, 0, 0);
        delete rec;
        return 0;
    case WM_SETFONT:
        if (rec)
            rec->hFont = reinterpret_cast<HFONT>(wp);
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(rec ? rec->hFont : nullptr);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
        if (msg == STM_SETIMAGE && wp != IMAGE_ICON)
            return 0;
        // STM_SETICON carries the icon in wParam, STM_SETIMAGE in lParam with the image type in
        // wParam. The previous icon is not destroyed but handed back to the caller.
        HICON icon = reinterpret_cast<HICON>(msg == STM_SETICON ? wp : static_cast<WPARAM>(lp));
        HICON old = rec ? rec->hIcon : nullptr;
        if (rec)
            rec->hIcon = icon;
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(rec ? rec->hIcon : nullptr);
    case WM_NCHITTEST:
        // Statics let the mouse through to their parent unless they notify.
        if (!(GetWindowLong(hwnd, GWL_STYLE) & SS_NOTIFY))
            return HTTRANSPARENT;
        return HTCLIENT;
    case WM_LBUTTONUP:
        if (GetWindowLong(hwnd, GWL_STYLE) & SS_NOTIFY)
            Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        // Claims the erase without doing it: Paint fills the background itself, which avoids a
        // flash between the two.
        return 1;
    case WM_PAINT:
        Paint(hwnd, rec);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

namespace {
bool ValidItem(const std::vector<StringItem>& items, WPARAM index)
{
    return static_cast<int>(index) >= 0 && static_cast<size_t>(index) < items.size();
}
} // namespace

// Copies the text with its terminator and returns the length without it. No buffer size comes with
// the message, so the caller must provide room for GetItemTextLength plus one byte.
LRESULT GetItemText(const std::vector<StringItem>& items, WPARAM index, LPARAM buffer)
{
    if (!ValidItem(items, index) || !buffer)
        return -1;
    const std::string& s = items[index].text;
    std::memcpy(reinterpret_cast<char*>(buffer), s.c_str(), s.size() + 1);
    return static_cast<LRESULT>(s.size());
}

LRESULT GetItemTextLength(const std::vector<StringItem>& items, WPARAM index)
{
    return ValidItem(items, index) ? static_cast<LRESULT>(items[index].text.size()) : -1;
}

LRESULT GetItemData(const std::vector<StringItem>& items, WPARAM index)
{
    return ValidItem(items, index) ? static_cast<LRESULT>(items[index].data) : -1;
}

LRESULT SetItemData(std::vector<StringItem>& items, WPARAM index, LPARAM data)
{
    if (!ValidItem(items, index))
        return -1;
    items[index].data = static_cast<DWORD_PTR>(data);
    return TRUE;
}

// Inserts a copy of text, with null taken as empty, and returns the index used or -1. Unsorted, -1
// appends and a position past the end is refused; sorted ignores at and relies on the items being
// in order already.
LRESULT InsertItem(std::vector<StringItem>& items, int* sel, int at, const char* text, bool sorted)
{
    StringItem it { text ? text : "", 0 };
    if (sorted) {
        at = 0;
        // Steps past equal strings too, ignoring case, so duplicates keep their order of arrival:
        // adding "B" to a, b, c gives index 2.
        while (at < static_cast<int>(items.size())
            && lstrcmpi(items[static_cast<size_t>(at)].text.c_str(), it.text.c_str()) <= 0)
            ++at;
    } else if (at < 0 || at > static_cast<int>(items.size())) {
        if (at >= 0)
            return -1;
        at = static_cast<int>(items.size());
    }
    items.insert(items.begin() + at, std::move(it));
    // Keeps the selection on its item: with sel 2, inserting at 1 makes it 3. No selection (-1) is
    // below every valid at and stays.
    if (*sel >= at)
        ++*sel;
    return at;
}

void RegisterControlClass(LPCSTR pszName, WNDPROC pfnProc, UINT style, LPCSTR pszCursor)
{
    WNDCLASS wc {};
    wc.style = style;
    wc.lpfnWndProc = pfnProc;
    // Room for the record pointer that the window procedures store at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursor(nullptr, pszCursor);
    wc.lpszClassName = pszName;
    RegisterClass(&wc);
}

// Sets default colours first so that the parent's handler can replace them in dc. Without a
// parent, or when it answers 0, the default procedure supplies the brush.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT msg)
{
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE));
    SetBkMode(dc, OPAQUE);
    HWND parent = GetParent(hwnd);
    LRESULT r = parent ? SendMessage(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)) : 0;
    if (!r)
        r = DefWindowProc(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(r);
}

// A null or hollow brush means see-through: the parent's pixels behind the control are copied
// instead. For a child at (10, 20) in its parent, the mapped origin makes the copy start there.
// Without a parent nothing is drawn.
void FillBackground(HWND hwnd, HDC dc, HBRUSH brush, const RECT& rc)
{
    if (brush && brush != static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))) {
        FillRect(dc, &rc, brush);
        return;
    }
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    POINT o { 0, 0 };
    MapWindowPoints(hwnd, parent, &o, 1);
    HDC pdc = GetDC(parent);
    if (pdc) {
        BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, pdc, o.x + rc.left, o.y + rc.top, SRCCOPY);
        ReleaseDC(parent, pdc);
    }
}

void Notify(HWND hwnd, UINT code)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Asks by message, so the answer is the font that the control's own WM_GETFONT handler reports; a
// null answer gives a stock font, which nobody has to delete.
HFONT FontOf(HWND hwnd)
{
    HFONT f = reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0));
    return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void RegisterStatic() { RegisterControlClass("Static", StaticProc, CS_PARENTDC | CS_DBLCLKS); }

} // namespace host::user::controls

void host::user::RegisterStandardControls()
{
    controls::RegisterStatic();
    controls::RegisterEdit();
    controls::RegisterCombo();
    controls::RegisterListBox();
    RegisterCommonControls();
}

namespace {
void EnsureControls() { host::user::RegisterDialogClasses(); }
} // namespace

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    EnsureControls();
    return CWnd::CreateEx(0, "Static", lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    EnsureControls();
    return CWnd::CreateEx(0, "Edit", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    EnsureControls();
    return CWnd::CreateEx(0, "ComboBox", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int i, CString& s) const
{
    int n = GetLBTextLen(i);
    if (n < 0) {
        s.Empty();
        return;
    }
    // The length leaves out the terminator, hence the extra byte.
    LPSTR buf = s.GetBuffer(n + 1);
    GetLBText(i, buf);
    s.ReleaseBuffer();
}
