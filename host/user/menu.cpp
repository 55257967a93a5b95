/*
 * Keeps menus as handle objects with a list of items, and shows one open menu at a time as a popup
 * window of its own class. OpenSystemMenu and TrackPopupMenu copy a menu's items and pass them to
 * OpenMenuAt, which lays them out, creates the window and captures the mouse. MenuProc then turns
 * mouse and keys into SetHot, Step and Choose, and Choose closes the menu before it posts the
 * result to the owner. What is open lives in the single record behind Open(), and CloseOpenMenu
 * resets it, so callers must copy what they need first. Item lists and the map of system menus are
 * changed under S().lock.
 */
#include "host/user/menu.h"

#include "host/base/error.h"
#include "host/base/hostlog.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/gdi/text.h"
#include "host/sys/module.h"
#include "host/sys/pe.h"
#include "host/user/dialog.h"
#include "host/user/internal.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace host::user {

namespace {

// A separator keeps id 0 and an empty text. For MF_POPUP the id holds the popup's handle value,
// the same as hSub.
struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text; // "label\taccelerator", '&' before the mnemonic
    HMENU hSub = nullptr; // MF_POPUP: the popup, owned by this menu
};

struct Menu : HandleObject {
    std::vector<MenuItem> items;
};

// The shared pointer keeps the item list alive for the caller even if the handle is released
// meanwhile.
std::shared_ptr<Menu> MenuOf(HMENU h)
{
    auto m = LookupHandleAs<Menu>(h, HandleKind::Menu);
    if (!m)
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

HMENU NewMenu() { return static_cast<HMENU>(IssueHandle(HandleKind::Menu, std::make_shared<Menu>())); }

// Each top-level window's system menu, made on first use.
std::map<HWND, HMENU>& SystemMenus()
{
    // Lives to the end: static objects of the program reach it at exit.
    static auto* s_menus = new std::map<HWND, HMENU>;
    return *s_menus;
}

// The ids are SC_ commands because Choose posts them unchanged as the wParam of WM_SYSCOMMAND.
// SC_RESTORE is also the id OpenSystemMenu looks for when it greys the entry.
void AddDefaultItems(HMENU h)
{
    AppendMenu(h, MF_STRING, SC_RESTORE, "还原(&R)");
    AppendMenu(h, MF_STRING, SC_MOVE, "移动(&M)");
    AppendMenu(h, MF_STRING, SC_MINIMIZE, "最小化(&N)");
    AppendMenu(h, MF_SEPARATOR, 0, nullptr);
    AppendMenu(h, MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4");
}

// ---- The open menu ---------------------------------------------------------------------------------

const char kMenuClass[] = "#32768";
// Margin in pixels between the window's edge and the rows, on all four sides.
const int kBorder = 3;
// Height of a separator row, whatever the font.
const int kSeparator = 9;

// A null hwnd means that no menu is open. rects runs parallel to items: the same index names the
// same row, separators included. hot is an index into both, or -1 for none.
struct OpenMenu {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    bool bCommand = false; // a tracked popup: its choice is a WM_COMMAND
    std::vector<MenuItem> items; // a copy: the menu may change while it is open
    std::vector<RECT> rects; // client coordinates
    int hot = -1;
};

OpenMenu& Open()
{
    // Lives to the end: other threads and static objects of the program reach it at exit.
    static auto* s_open = new OpenMenu;
    return *s_open;
}

// Splits an item's text at the first tab and strips the mnemonic marks from the left part.
// "关闭(&C)\tAlt+F4" gives "关闭(C)" and the accelerator "Alt+F4"; without a tab the accelerator is
// empty. accel may be null.
std::string Label(const std::string& text, std::string* accel)
{
    std::string label = text;
    const size_t tab = label.find('\t');
    if (accel)
        *accel = tab == std::string::npos ? std::string() : label.substr(tab + 1);
    if (tab != std::string::npos)
        label.resize(tab);
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        // Skips the mark and copies the character after it, so "A&&B" becomes "A&B". A '&' at the
        // very end has nothing to mark and is kept.
        if (label[i] == '&' && i + 1 < label.size())
            ++i;
        out += label[i];
    }
    return out;
}

// Gives the marked letter in upper case, because MenuProc compares it with a virtual key code and
// those of letters are the upper-case ASCII codes. "移动(&M)" gives 'M'; a text without a mark gives
// 0.
char Mnemonic(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&' && text[i + 1] != '&') {
            const char c = text[i + 1];
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return 0;
}

// Items with a popup count as not choosable, so Paint draws them grey, and clicks, Step and
// mnemonics pass over them.
bool Choosable(const MenuItem& m) { return !(m.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)); }

// Disabled items are found too, as Choose and Paint check Choosable themselves. The border and
// separators give -1.
int ItemAt(const OpenMenu& o, POINT p)
{
    for (size_t i = 0; i < o.rects.size(); ++i)
        if (PtInRect(&o.rects[i], p) && !(o.items[i].flags & MF_SEPARATOR))
            return static_cast<int>(i);
    return -1;
}

void SetHot(int hot)
{
    OpenMenu& o = Open();
    // Mouse moves within one row end here, which saves a repaint for each of them.
    if (hot == o.hot)
        return;
    o.hot = hot;
    // No erase is asked for, since Paint fills the whole client area itself.
    InvalidateRect(o.hwnd, nullptr, FALSE);
}

// An index of -1 or an item that cannot be chosen is ignored and leaves the menu open.
void Choose(int index)
{
    OpenMenu& o = Open();
    if (index < 0 || index >= static_cast<int>(o.items.size()) || !Choosable(o.items[static_cast<size_t>(index)]))
        return;
    // Copied before CloseOpenMenu, which resets the record that o refers to; read afterwards, the
    // owner and the id would be empty.
    const HWND owner = o.owner;
    const UINT id = static_cast<UINT>(o.items[static_cast<size_t>(index)].id);
    const bool command = o.bCommand;
    CloseOpenMenu();
    if (command) {
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        return;
    }
    POINT pt;
    GetCursorPos(&pt);
    // A system command carries the cursor's screen position in lParam, as WM_SYSCOMMAND does for a
    // mouse choice.
    PostMessage(owner, WM_SYSCOMMAND, id, MAKELPARAM(pt.x, pt.y));
}

// Moves the highlight to the next choosable item in the direction, wrapping at the ends and trying
// each item at most once. An empty menu skips the loop, so there is no modulo by zero.
void Step(int dir)
{
    OpenMenu& o = Open();
    const int n = static_cast<int>(o.items.size());
    for (int k = 1; k <= n; ++k) {
        // Adding n * 2 keeps the left side of % from going negative. With five items and nothing
        // hot, down gives (-1 + 1 + 10) % 5 = 0, the first, and up gives (0 - 1 + 10) % 5 = 4, the
        // last. From item 2 of the default system menu, down meets the separator at 3 and goes on
        // to 4.
        const int i = ((o.hot < 0 ? (dir > 0 ? -1 : 0) : o.hot) + dir * k + n * 2) % n;
        if (Choosable(o.items[static_cast<size_t>(i)])) {
            SetHot(i);
            return;
        }
    }
}

// Redraws everything from the record at each paint, so a change of the hot item needs no more than
// an invalidation.
void Paint(HWND hwnd)
{
    OpenMenu& o = Open();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_MENU));
    DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < o.items.size(); ++i) {
        const MenuItem& m = o.items[i];
        RECT r = o.rects[i];
        if (m.flags & MF_SEPARATOR) {
            // A strip two pixels high in the middle of the row: with a height of 9 it covers top +
            // 3 and top + 4.
            RECT line { r.left + 1, r.top + kSeparator / 2 - 1, r.right - 1, r.top + kSeparator / 2 + 1 };
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        // The mouse can make a disabled item hot, but it gets no highlight.
        const bool hot = static_cast<int>(i) == o.hot && Choosable(m);
        if (hot)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(!Choosable(m) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        std::string accel;
        const std::string label = Label(m.text, &accel);
        // The 18 and 12 pixel margins must match those in OpenMenuAt's width, or the label and the
        // accelerator can run into each other.
        RECT t { r.left + 18, r.top, r.right - 12, r.bottom };
        // DT_NOPREFIX because Label has already resolved the marks; a literal '&' left in the
        // label would otherwise be taken for a new one.
        DrawText(dc, label.c_str(), static_cast<int>(label.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (!accel.empty())
            DrawText(dc, accel.c_str(), static_cast<int>(accel.size()), &t,
                DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// Runs on the thread that dispatches the window's messages and works on the shared record of the
// open menu.
LRESULT CALLBACK MenuProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    OpenMenu& o = Open();
    // While CreateWindowEx still runs, o.hwnd is not set yet, and CloseOpenMenu clears it before
    // the window is destroyed. Messages at either time get the default handling and leave the
    // record alone.
    if (hwnd != o.hwnd)
        return DefWindowProc(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased; Paint covers it all, so erasing first would only
        // flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        // A click on the menu must not take the activation from the owner.
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
        SetHot(ItemAt(o, POINT { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) }));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // The capture brings presses outside the window here as well, and those dismiss the menu.
        // A press inside waits for the release, which makes the choice.
        RECT rc;
        GetClientRect(hwnd, &rc);
        const POINT p { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
        if (!PtInRect(&rc, p))
            CloseOpenMenu();
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // A release off the items gives -1, which Choose ignores, so the menu stays open.
        Choose(ItemAt(o, POINT { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) }));
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        switch (wp) {
        case VK_ESCAPE:
        case VK_MENU:
            CloseOpenMenu();
            return 0;
        case VK_UP:
            Step(-1);
            return 0;
        case VK_DOWN:
            Step(1);
            return 0;
        case VK_RETURN:
            Choose(o.hot);
            return 0;
        default:
            // The first choosable item with the mnemonic wins; other keys are swallowed.
            for (size_t i = 0; i < o.items.size(); ++i)
                if (Choosable(o.items[i]) && Mnemonic(o.items[i].text) == static_cast<char>(wp)) {
                    Choose(static_cast<int>(i));
                    return 0;
                }
            return 0;
        }
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        // Kept from DefWindowProc, so that the keys used in the menu have no second effect there.
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so outside clicks would no longer arrive here and the
        // menu could not be dismissed by them.
        if (reinterpret_cast<HWND>(lp) != hwnd)
            CloseOpenMenu();
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

bool RegisterMenuClass()
{
    // The static runs the registration once, also with several threads calling. A failure is
    // remembered too, and OpenMenuAt then keeps returning false.
    static bool s_done = [] {
        WNDCLASS wc {};
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = MenuProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kMenuClass;
        return RegisterClass(&wc) != 0;
    }();
    return s_done;
}

} // namespace

// The map is keyed by top-level windows, so a child's handle finds nothing here. Handle and entry
// go together, and GetSystemMenu builds a fresh default menu if asked again.
void ForgetSystemMenu(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> g(S().lock);
    auto it = SystemMenus().find(hwnd);
    if (it == SystemMenus().end())
        return;
    ReleaseHandle(it->second, HandleKind::Menu);
    SystemMenus().erase(it);
}

namespace {

// Opens a menu window of the items for the owner at the screen point; false when it cannot.
bool OpenMenuAt(HWND hOwner, std::vector<MenuItem> items, POINT ptScreen, bool bCommand)
{
    if (!RegisterMenuClass())
        return false;
    OpenMenu& o = Open();
    // Starts from an empty record, as the rows are appended to rects below. Callers run
    // CloseOpenMenu first: this reset would lose the handle of a window that is still open.
    o = OpenMenu();
    o.owner = hOwner;
    o.bCommand = bCommand;
    o.items = std::move(items);

    // Lay the items out in the menu font.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm {};
    GetTextMetrics(dc, &tm);
    // A font 13 pixels high gives rows of 19; smaller ones stop at 18.
    const int itemHeight = std::max(18, static_cast<int>(tm.tmHeight) + 6);
    int width = 100;
    for (const MenuItem& m : o.items) {
        if (m.flags & MF_SEPARATOR)
            continue;
        std::string accel;
        const std::string label = Label(m.text, &accel);
        SIZE a {}, b {};
        GetTextExtentPoint32(dc, label.c_str(), static_cast<int>(label.size()), &a);
        GetTextExtentPoint32(dc, accel.c_str(), static_cast<int>(accel.size()), &b);
        // Left margin, label, a gap of 24 before an accelerator, right margin. A label of 60 and
        // an accelerator of 40 need 18 + 60 + 24 + 40 + 12 = 154; the minimum is 100.
        width = std::max(width, 18 + static_cast<int>(a.cx) + (accel.empty() ? 0 : 24 + static_cast<int>(b.cx)) + 12);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // With rows of 19, the default system menu starts its rows at 3, 22 and 41, the separator at
    // 60 and the last row at 69, which ends at 88. The window is then 91 high.
    int y = kBorder;
    for (const MenuItem& m : o.items) {
        const int h2 = (m.flags & MF_SEPARATOR) ? kSeparator : itemHeight;
        o.rects.push_back(RECT { kBorder, y, kBorder + width, y + h2 });
        y += h2;
    }
    const int cx = width + 2 * kBorder;
    const int cy = y + kBorder;

    // Kept on the desktop.
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    // The outer max comes last, so a menu larger than the screen starts at 0 and shows its
    // beginning. On a screen 1024 wide, a menu 200 wide asked for at 900 opens at 824.
    int x = std::max(0, std::min(static_cast<int>(ptScreen.x), sx - cx));
    int top = std::max(0, std::min(static_cast<int>(ptScreen.y), sy - cy));
    o.hwnd = CreateWindowEx(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, "", WS_POPUP, x, top, cx, cy, hOwner, nullptr, nullptr, nullptr);
    if (!o.hwnd) {
        o = OpenMenu();
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        S().menu = o.hwnd;
    }
    // Shown without activation, so the owner stays the active window while its menu is open.
    ShowWindow(o.hwnd, SW_SHOWNOACTIVATE);
    SetCapture(o.hwnd);
    return true;
}

} // namespace

// Returns as soon as the menu is open, without a loop of its own: the thread's normal message pump
// drives it, and the choice arrives as WM_SYSCOMMAND.
BOOL OpenSystemMenu(HWND hWnd, POINT ptScreen)
{
    CloseOpenMenu();
    auto w = WinQuiet(hWnd);
    // Only a window with a system menu style has one to open.
    HMENU h = w && (w->style & WS_SYSMENU) ? GetSystemMenu(hWnd, FALSE) : nullptr;
    auto menu = h ? MenuOf(h) : nullptr;
    if (!menu)
        return FALSE;
    const bool restorable = w->bMinimized || w->bMaximized;
    w.reset();
    std::vector<MenuItem> items = menu->items;
    // Greys the entry in the copy, so the stored menu keeps its flags and the next opening decides
    // anew.
    for (MenuItem& m : items)
        if (m.id == SC_RESTORE && !restorable)
            m.flags |= MF_GRAYED;
    return OpenMenuAt(hWnd, std::move(items), ptScreen, false) ? TRUE : FALSE;
}

// The window is checked for life, so a menu window destroyed by other means counts as closed.
HWND GetOpenMenuWindow()
{
    const HWND h = Open().hwnd;
    return WinQuiet(h) ? h : nullptr;
}

void CloseOpenMenu()
{
    OpenMenu& o = Open();
    const HWND h = o.hwnd;
    if (!h)
        return;
    // Cleared before the capture and the window go: messages sent by those steps then take
    // MenuProc's default path, and a nested CloseOpenMenu returns at once.
    o.hwnd = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        if (S().menu == h)
            S().menu = nullptr;
    }
    if (GetCapture() == h)
        ReleaseCapture();
    DestroyWindow(h);
    o = OpenMenu();
}

// Chooses by id instead of by mouse or key, with the same result as a click. FALSE when no menu is
// open or no choosable item has the id; a greyed item counts as absent.
BOOL ChooseOpenMenuItem(UINT id)
{
    OpenMenu& o = Open();
    if (!GetOpenMenuWindow())
        return FALSE;
    for (size_t i = 0; i < o.items.size(); ++i)
        if (Choosable(o.items[i]) && o.items[i].id == id) {
            Choose(static_cast<int>(i));
            return TRUE;
        }
    return FALSE;
}

} // namespace host::user

using namespace host;
using namespace host::user;

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    if (!Win(hWnd))
        return nullptr;
    // A child window shares the menu of its top-level window.
    const HWND top = TopLevelOf(hWnd);
    std::lock_guard<std::recursive_mutex> g(S().lock);
    auto& menus = SystemMenus();
    auto it = menus.find(top);
    // Reverting just drops the changed menu and returns null; the next call without bRevert builds
    // the default one.
    if (bRevert) {
        if (it != menus.end()) {
            ReleaseHandle(it->second, HandleKind::Menu);
            menus.erase(it);
        }
        return nullptr;
    }
    // An entry whose handle is no longer valid is passed over and replaced below. The lock is held
    // from the search to the store, so two threads cannot each make a menu for one window;
    // AppendMenu may take it again because it is recursive.
    if (it != menus.end() && MenuOf(it->second))
        return it->second;
    HMENU h = NewMenu();
    if (!h)
        return nullptr;
    AddDefaultItems(h);
    menus[top] = h;
    return h;
}

HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU hMenu)
{
    auto m = MenuOf(hMenu);
    if (!m)
        return FALSE;
    // The popups' handles are gathered first, so that no item list is being walked under the lock
    // while the popups are destroyed.
    std::vector<HMENU> subs;
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        for (const MenuItem& item : m->items)
            if (item.hSub)
                subs.push_back(item.hSub);
    }
    // A popup goes with the menu that holds it.
    for (HMENU sub : subs)
        DestroyMenu(sub);
    std::lock_guard<std::recursive_mutex> g(S().lock);
    // A system menu may be destroyed through its handle as well; without its entry, GetSystemMenu
    // makes a new one.
    for (auto it = SystemMenus().begin(); it != SystemMenus().end(); ++it)
        if (it->second == hMenu) {
            SystemMenus().erase(it);
            break;
        }
    return ReleaseHandle(hMenu, HandleKind::Menu) ? TRUE : FALSE;
}

// On success a popup belongs to hMenu and is destroyed with it; on failure it stays the caller's.
// The text is copied.
BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    auto m = MenuOf(hMenu);
    if (!m)
        return FALSE;
    const UINT known = MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP;
    // With MF_POPUP the id is a menu handle and must name a live menu. Flags outside the known set
    // are refused rather than ignored.
    if ((uFlags & ~known) || ((uFlags & MF_POPUP) && !MenuOf(reinterpret_cast<HMENU>(uIDNewItem)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MenuItem item;
    item.flags = uFlags;
    // A separator ignores the id and the text, so a null text is accepted for it alone.
    if (!(uFlags & MF_SEPARATOR)) {
        if (!lpNewItem) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        item.id = uIDNewItem;
        item.text = lpNewItem;
        if (uFlags & MF_POPUP)
            item.hSub = reinterpret_cast<HMENU>(uIDNewItem);
    }
    std::lock_guard<std::recursive_mutex> g(S().lock);
    m->items.push_back(item);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    auto m = MenuOf(hMenu);
    if (!m)
        return -1;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    auto m = MenuOf(hMenu);
    std::lock_guard<std::recursive_mutex> g(S().lock);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size()))
        return static_cast<UINT>(-1);
    const MenuItem& item = m->items[static_cast<size_t>(nPos)];
    // Separators and popups have no command id and give -1, just as a bad position does.
    return (item.flags & (MF_SEPARATOR | MF_POPUP)) ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

// Copies the raw text, with its '&' marks and tab. An id is looked up in this menu alone, not in
// its popups.
int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags)
{
    auto m = MenuOf(hMenu);
    if (!m)
        return 0;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    const MenuItem* found = nullptr;
    if (flags & MF_BYPOSITION) {
        if (uIDItem < m->items.size())
            found = &m->items[uIDItem];
    } else {
        for (const MenuItem& item : m->items)
            if (!(item.flags & MF_SEPARATOR) && item.id == uIDItem) {
                found = &item;
                break;
            }
    }
    if (!found)
        return 0;
    const int n = static_cast<int>(found->text.size());
    // Without a usable buffer the answer is the full length, not counting the terminator.
    if (!lpString || cchMax <= 0)
        return n;
    // Leaves room for the terminator: "Open" with cchMax 3 is stored as "Op" and returns 2.
    const int cut = std::min(n, cchMax - 1);
    std::memcpy(lpString, found->text.data(), static_cast<size_t>(cut));
    lpString[cut] = '\0';
    return cut;
}

namespace {

// A menu of the template's items, its popups made first; null when a part cannot be made.
HMENU BuildMenu(const std::vector<host::PeMenuItem>& items)
{
    HMENU h = CreatePopupMenu();
    for (const host::PeMenuItem& item : items) {
        if (!h)
            return nullptr;
        // Keeps just the flags AppendMenu accepts, as an unknown bit would make it refuse the
        // item; MF_POPUP is added back below.
        const UINT flags = item.nFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
        BOOL ok = FALSE;
        if (item.nFlags & MF_POPUP) {
            HMENU sub = BuildMenu(item.vItems);
            ok = sub && AppendMenu(h, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.strText.c_str());
            // A popup that was not attached has no owner yet and must be destroyed here.
            if (sub && !ok)
                DestroyMenu(sub);
        } else {
            ok = AppendMenu(h, flags, item.wId, (flags & MF_SEPARATOR) ? nullptr : item.strText.c_str());
        }
        if (!ok) {
            // Takes the popups attached so far with it, so a half-built menu leaves nothing
            // behind.
            DestroyMenu(h);
            return nullptr;
        }
    }
    return h;
}

// The item of an id (popups searched in order) or at a position; its menu's lock is taken.
template <class Fn> bool WithItem(HMENU hMenu, UINT uItem, UINT uFlags, Fn fn, int depth = 0)
{
    auto m = MenuOf(hMenu);
    // Stops the descent into popups after nine levels, depths 0 to 8.
    if (!m || depth > 8)
        return false;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    if (uFlags & MF_BYPOSITION) {
        if (uItem >= m->items.size())
            return false;
        // fn runs once, under the lock, and its reference is not to be kept: a later append may
        // move the items.
        fn(m->items[uItem]);
        return true;
    }
    for (MenuItem& item : m->items) {
        // A popup item does not match by id, because its id is a handle value.
        if (!(item.flags & (MF_SEPARATOR | MF_POPUP)) && item.id == uItem) {
            fn(item);
            return true;
        }
        // Depth first: the popup of an earlier item is searched before later items of this menu,
        // and the first match ends the search.
        if (item.hSub && WithItem(item.hSub, uItem, uFlags, fn, depth + 1))
            return true;
    }
    return false;
}

} // namespace

HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName)
{
    HRSRC res = FindResource(hInstance, lpMenuName, RT_MENU);
    const BYTE* p = res ? static_cast<const BYTE*>(LockResource(LoadResource(hInstance, res))) : nullptr;
    const DWORD size = res ? SizeofResource(hInstance, res) : 0;
    std::vector<host::PeMenuItem> items;
    if (!p || !host::ParseMenuTemplate(p, size, &items)) {
        // Logged as a pointer because the name may be a resource number rather than a string.
        host::HostLog("【LoadMenu】no menu %p", static_cast<const void*>(lpMenuName));
        return nullptr;
    }
    return BuildMenu(items);
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    HMENU sub = nullptr;
    // A negative position is turned away before the cast would make it a large unsigned one.
    if (nPos >= 0)
        WithItem(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION, [&](MenuItem& item) { sub = item.hSub; });
    return sub;
}

// Returns the old grey and disabled bits, or -1 when there is no such item. Enabling a greyed item
// with 0 returns MF_GRAYED, clears both bits and leaves a check mark in place. A menu already open
// keeps its own copy and does not change.
UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    UINT previous = static_cast<UINT>(-1);
    WithItem(hMenu, uIDEnableItem, uEnable & MF_BYPOSITION, [&](MenuItem& item) {
        previous = item.flags & (MF_GRAYED | MF_DISABLED);
        item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    });
    return previous;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    UINT state = static_cast<UINT>(-1);
    WithItem(hMenu, uId, uFlags & MF_BYPOSITION, [&](MenuItem& item) { state = item.flags; });
    return state;
}

// Pumps messages until the menu is gone, then returns TRUE whether or not something was chosen;
// the choice is a WM_COMMAND posted to hWnd. The flags and the rectangle are not used: x and y are
// the top left corner.
BOOL TrackPopupMenu(HMENU hMenu, UINT, int x, int y, int, HWND hWnd, const RECT*)
{
    auto m = MenuOf(hMenu);
    if (!m || !IsWindow(hWnd))
        return FALSE;
    std::vector<MenuItem> items;
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        items = m->items;
    }
    CloseOpenMenu();
    if (!OpenMenuAt(hWnd, std::move(items), POINT { x, y }, true))
        return FALSE;
    const HWND menu = GetOpenMenuWindow();
    const ModalLoopScope counted;
    // Comparing with the window opened here also ends the loop when another menu has taken its
    // place.
    while (menu && GetOpenMenuWindow() == menu) {
        if (!IsWindow(hWnd)) {
            CloseOpenMenu();
            break;
        }
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            CloseOpenMenu();
            // GetMessage has consumed the quit message, so it is posted again with its exit code
            // for the outer loop, which would otherwise keep running.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return TRUE;
}
