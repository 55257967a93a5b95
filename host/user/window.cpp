/*
 * Implements the core of the window manager: the class registry, the life of a window, its
 * position, show state, z-order, parent links and hit testing. A handle resolves to a
 * reference-counted Window, and messages reach its procedure through CallProc. A procedure may
 * destroy its window, so the handle is looked up again after such calls. The tree and the styles
 * are shared with other threads under the recursive S().lock, which is not held here while a
 * procedure runs. Showing, hiding, moving and sizing meet in SetWindowPos, which hands calls from
 * other threads to the window's own.
 */
#include "host/base/error.h"
#include "host/sys/process.h"
#include "host/user/button.h"
#include "host/user/internal.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif

namespace host::user {

// Runs when the last reference goes, which can be well after DestroyWindow if a caller still holds
// the pointer. The region has belonged to the window since SetWindowRgn and is deleted with it.
Window::~Window()
{
    pixman_region32_fini(&update);
    if (rgn)
        DeleteObject(rgn);
    if (ownDC)
        DeleteDC(ownDC);
}

// Relaxed order suffices for a bare count; it publishes nothing else, so reading the tree itself
// still needs the lock.
void NoteTreeChange() { S().treeChanges.fetch_add(1, std::memory_order_relaxed); }

State& S()
{
    // Lives to the end: other threads and static objects of the program reach it at exit.
    static auto* s_state = new State;
    return *s_state;
}

std::shared_ptr<Window> WinQuiet(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    // Only windows are issued as window handles: the kind check stands for a type check on this
    // hot path (every message and paint search looks windows up).
    auto w = std::static_pointer_cast<Window>(LookupHandle(hwnd, HandleKind::Window));
    // alive is cleared before the handle is released, so a window being freed is no longer found
    // in between.
    if (!w || !w->alive.load())
        return nullptr;
    return w;
}

// For API entry points, whose callers may ask for the last error. Internal checks use WinQuiet so
// that they do not overwrite it.
std::shared_ptr<Window> Win(HWND hwnd)
{
    auto w = WinQuiet(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Copies the procedure and lets go of the window before calling, so the procedure may destroy the
// window or replace itself. A dead handle gives 0, which callers cannot tell from a real answer of
// 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    WNDPROC proc = nullptr;
    {
        auto w = WinQuiet(hwnd);
        if (!w)
            return 0;
        proc = w->proc;
    }
    if (!proc)
        return DefWindowProc(hwnd, msg, wp, lp);
    return proc(hwnd, msg, wp, lp);
}

// rc of a child is relative to its parent's client area, so each ancestor adds its own position
// and its client offset. A child at (10,10) in a top-level window at (100,50) with client offset
// (4,22) starts at (114,82). An owned top-level window is not offset by its owner.
POINT WindowOrigin(const Window& w)
{
    POINT p { w.rc.left, w.rc.top };
    HWND parent = w.IsChild() ? w.parent : nullptr;
    while (parent) {
        auto pw = WinQuiet(parent);
        if (!pw)
            break;
        p.x += pw->rc.left + pw->rcClient.left;
        p.y += pw->rc.top + pw->rcClient.top;
        parent = pw->IsChild() ? pw->parent : nullptr;
    }
    return p;
}

// rcClient is relative to the window's own top left corner, so adding it to the window origin is
// enough.
POINT ClientOrigin(const Window& w)
{
    POINT p = WindowOrigin(w);
    p.x += w.rcClient.left;
    p.y += w.rcClient.top;
    return p;
}

// Stricter than IsWindowVisible: a minimised window or ancestor counts as hidden. Only child links
// are followed, so a hidden owner makes no difference.
bool ReallyVisible(const Window& w)
{
    if (!(w.style & WS_VISIBLE) || w.bMinimized)
        return false;
    HWND parent = w.IsChild() ? w.parent : nullptr;
    while (parent) {
        auto pw = WinQuiet(parent);
        if (!pw || !(pw->style & WS_VISIBLE) || pw->bMinimized)
            return false;
        parent = pw->IsChild() ? pw->parent : nullptr;
    }
    return true;
}

// If a parent is already gone, the last live window on the way up is the answer. A dead starting
// handle gives null.
HWND TopLevelOf(HWND hwnd)
{
    auto w = WinQuiet(hwnd);
    while (w && w->IsChild()) {
        auto p = WinQuiet(w->parent);
        if (!p)
            break;
        hwnd = w->parent;
        w = p;
    }
    return w ? hwnd : nullptr;
}

namespace {

// Keeps the picture where old and new size overlap. At an unchanged size the same surface comes
// back, so references to it stay good.
std::shared_ptr<gdi::Bitmap> ResizedSurface(const std::shared_ptr<gdi::Bitmap>& old, int cx, int cy)
{
    // An empty window still gets one pixel, so it always has a surface to draw on.
    cx = std::max(cx, 1);
    cy = std::max(cy, 1);
    int ow = 0, oh = 0, os = 0;
    uint32_t* op = gdi::SurfacePixels(old, &ow, &oh, &os);
    if (op && ow == cx && oh == cy)
        return old;
    auto fresh = gdi::CreateSurface(cx, cy);
    int nw = 0, nh = 0, ns = 0;
    uint32_t* np = gdi::SurfacePixels(fresh, &nw, &nh, &ns);
    if (op && np) {
        int w = std::min(ow, nw), h = std::min(oh, nh);
        // The two surfaces can have different strides, so the copy goes row by row, four bytes to
        // a pixel.
        for (int y = 0; y < h; ++y)
            std::memcpy(reinterpret_cast<uint8_t*>(np) + static_cast<size_t>(y) * ns,
                reinterpret_cast<uint8_t*>(op) + static_cast<size_t>(y) * os, static_cast<size_t>(w) * 4);
    }
    return fresh;
}

} // namespace

void ResizeSurfaces(Window& w)
{
    // A window whose client area is the whole window has no frame to draw: its window and client
    // DCs draw the same pixels, on one surface.
    const bool bFrameless = w.rcClient.left == 0 && w.rcClient.top == 0 && w.rcClient.right == w.Width()
        && w.rcClient.bottom == w.Height();
    if (!bFrameless)
        w.frame = ResizedSurface(w.frame, w.Width(), w.Height());
    w.client = ResizedSurface(w.client, w.rcClient.right - w.rcClient.left, w.rcClient.bottom - w.rcClient.top);
    // Only after the client surface has its new size, or the frame would share the outdated one.
    if (bFrameless)
        w.frame = w.client;
    // The window's own DC would go on drawing into the surface it was made for, so it is dropped
    // with it.
    if (w.ownDC) {
        DeleteDC(w.ownDC);
        w.ownDC = nullptr;
    }
}

// Covers the full rectangle at its current screen place, without clipping to parents. To repaint
// both places of a window that moves, call it before and after the move.
void MarkWindowDirty(const Window& w)
{
    POINT o = WindowOrigin(w);
    RECT r { o.x, o.y, o.x + w.Width(), o.y + w.Height() };
    MarkScreenDirty(r);
}

namespace {

// Both live to the end: static objects of the program unregister their classes at exit.
std::mutex& ClassLock()
{
    static std::mutex* s_lock = new std::mutex;
    return *s_lock;
}
std::map<std::string, std::shared_ptr<WindowClass>>& Classes()
{
    static auto* s_classes = new std::map<std::string, std::shared_ptr<WindowClass>>;
    return *s_classes;
}

// Folds ASCII letters only, so the bytes of other characters stay as they are and the locale plays
// no part. Null becomes an empty string.
std::string Lower(const char* s)
{
    std::string r(s ? s : "");
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// The system's own classes exist before anyone looks for a class. The registering thread's own
// look-ups during registration go on without them.
void EnsureSystemClasses()
{
    static std::atomic<int> s_state { 0 };
    int expected = 0;
    // 0 is not begun, 1 is running, 2 is done. The exchange lets one caller through; a FindClass
    // nested in the registration sees 1 and does not start it again.
    if (s_state.load() == 0 && s_state.compare_exchange_strong(expected, 1)) {
        RegisterSystemClasses();
        s_state = 2;
    }
}

// Takes ClassLock(), which is not recursive, so it must not be called with that lock held.
std::shared_ptr<WindowClass> FindClass(LPCSTR name)
{
    EnsureSystemClasses();
    std::lock_guard<std::mutex> g(ClassLock());
    // A pointer value below 0x10000 is an atom and not a string. Null lands here as atom 0, which
    // no class has, and so finds nothing.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [n, c] : Classes())
            if (c->atom == atom)
                return c;
        return nullptr;
    }
    auto it = Classes().find(Lower(name));
    return it == Classes().end() ? nullptr : it->second;
}

host::CreateHook g_createHook = nullptr;

// Places a top-level window in the z-order list: topmost windows stay in front of the others.
void PlaceTopLevel(HWND hwnd, HWND after)
{
    // The caller holds S().lock. The list runs from front to back, and taking the window out first
    // lets the same code serve new and already listed windows.
    auto& v = S().topLevels;
    v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    auto w = WinQuiet(hwnd);
    bool topmost = w && (w->exStyle & WS_EX_TOPMOST);
    // The border between the topmost windows and the others. A handle that is already dead counts
    // as an ordinary window.
    auto firstNormal = std::find_if(v.begin(), v.end(), [](HWND h) {
        auto o = WinQuiet(h);
        return !o || !(o->exStyle & WS_EX_TOPMOST);
    });
    // The bottom of a topmost window is the end of the topmost group, not the end of the list.
    if (after == HWND_BOTTOM) {
        if (topmost)
            v.insert(firstNormal, hwnd);
        else
            v.push_back(hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !after) {
        v.insert(topmost ? v.begin() : firstNormal, hwnd);
    } else {
        // Goes directly behind the named window, or to the front of its group when that window is
        // not in the list.
        auto it = std::find(v.begin(), v.end(), after);
        if (it == v.end())
            v.insert(topmost ? v.begin() : firstNormal, hwnd);
        else
            v.insert(it + 1, hwnd);
    }
    NotePaintChange();
    NoteTreeChange();
}

// Owned windows stay above their owner: after the owner moved, its owned windows move in front of it.
void LiftOwned(HWND owner)
{
    // The caller holds S().lock. The owned windows are collected first, since the list is
    // rearranged while they are handled.
    auto& v = S().topLevels;
    std::vector<HWND> owned;
    for (HWND h : v) {
        auto o = WinQuiet(h);
        if (o && o->owner == owner)
            owned.push_back(h);
    }
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        auto pos = std::find(v.begin(), v.end(), owner);
        auto cur = std::find(v.begin(), v.end(), *it);
        // One that is already in front of its owner stays where it is.
        if (pos == v.end() || cur == v.end() || cur < pos)
            continue;
        v.erase(cur);
        pos = std::find(v.begin(), v.end(), owner);
        v.insert(pos, *it);
    }
    NoteTreeChange();
}

// The same front-to-back order among siblings, but without a topmost group: HWND_TOPMOST and
// HWND_NOTOPMOST mean simply the front. The caller holds S().lock.
void PlaceChild(Window& parent, HWND hwnd, HWND after)
{
    auto& v = parent.children;
    v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    if (after == HWND_BOTTOM) {
        v.push_back(hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !after) {
        v.insert(v.begin(), hwnd);
    } else {
        auto it = std::find(v.begin(), v.end(), after);
        v.insert(it == v.end() ? v.begin() : it + 1, hwnd);
    }
    NotePaintChange();
    NoteTreeChange();
}

// Takes the window out of the one list that holds it, chosen by its present style. A change of
// WS_CHILD must therefore come after this call, as in SetParent.
void Unlink(Window& w)
{
    std::lock_guard<std::recursive_mutex> g(S().lock);
    if (w.IsChild()) {
        if (auto p = WinQuiet(w.parent))
            p->children.erase(std::remove(p->children.begin(), p->children.end(), w.hwnd), p->children.end());
    } else {
        auto& v = S().topLevels;
        v.erase(std::remove(v.begin(), v.end(), w.hwnd), v.end());
    }
    NoteTreeChange();
}

// WM_DESTROY goes to the parent before its children, so its handler still finds them alive. The
// list is copied because handlers may destroy children; those are skipped when their turn comes.
void SendDestroy(HWND hwnd)
{
    auto w = WinQuiet(hwnd);
    if (!w)
        return;
    std::vector<HWND> kids = w->children;
    w.reset();
    CallProc(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : kids)
        SendDestroy(c);
}

// The reverse order of SendDestroy: the children are gone before their parent gets WM_NCDESTROY.
// The local reference keeps the Window in memory until the handle has been released.
void SendNcDestroyAndFree(HWND hwnd)
{
    auto w = WinQuiet(hwnd);
    if (!w)
        return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        SendNcDestroyAndFree(c);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    // Needs a live window to find its queue, so it comes before alive is cleared.
    RemoveWindowTimers(hwnd);
    WindowDestroyed(hwnd);
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        // Unlinking and clearing alive happen under one lock, so a search holding the lock never
        // meets a dead window in the lists because of this step.
        Unlink(*w);
        w->alive.store(false);
        NoteTreeChange();
        w->object = nullptr;
    }
    ReleaseHandle(hwnd, HandleKind::Window);
}

// Other threads' pumps read these in their paint search, under the window list's lock.
void SetMinimized(Window& w, bool bMinimized)
{
    // The flag and the WS_MINIMIZE bit change together, so no reader holding the lock sees them
    // disagree.
    std::lock_guard<std::recursive_mutex> g(S().lock);
    w.bMinimized = bMinimized;
    if (bMinimized)
        w.style |= WS_MINIMIZE;
    else
        w.style &= ~WS_MINIMIZE;
    NotePaintChange();
    NoteTreeChange();
}

} // namespace

} // namespace host::user

using namespace host;
using namespace host::user;

void host::SetCreateHook(CreateHook hook) { g_createHook = hook; }

void host::SetWindowObject(HWND hwnd, void* object)
{
    if (auto w = WinQuiet(hwnd))
        w->object = object;
}

void* host::GetWindowObject(HWND hwnd)
{
    auto w = WinQuiet(hwnd);
    return w ? w->object : nullptr;
}

// Border width from the strongest frame style, then the caption on top, then the edges on all
// sides. WS_THICKFRAME with WS_CAPTION gives 4 at the sides and 4 + 18 = 22 on top;
// WS_EX_CLIENTEDGE makes that 6 and 24. Scroll bars are not counted.
RECT host::NonClientInsets(DWORD style, DWORD exStyle)
{
    RECT r { 0, 0, 0, 0 };
    int b = 0;
    if (style & WS_THICKFRAME)
        b = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        b = 3;
    else if (style & WS_BORDER)
        b = 1;
    r = { b, b, b, b };
    // WS_CAPTION consists of the WS_BORDER and WS_DLGFRAME bits, so one of them alone must not
    // pass for a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += (exStyle & WS_EX_TOOLWINDOW) ? 15 : 18;
    int e = 0;
    if (exStyle & WS_EX_CLIENTEDGE)
        e += 2;
    if (exStyle & WS_EX_STATICEDGE)
        e += 1;
    r.left += e;
    r.top += e;
    r.right += e;
    r.bottom += e;
    return r;
}

ATOM RegisterClassEx(const WNDCLASSEX* wc)
{
    // Classes are registered by name only; an atom in place of the name is refused.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static ATOM s_atom = 0xC000;
    std::lock_guard<std::mutex> g(ClassLock());
    // The lower-case key makes class names case-insensitive, while strName keeps the spelling
    // GetClassName returns.
    std::string key = Lower(wc->lpszClassName);
    if (Classes().count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->strName = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->cbClsExtra = std::max(0, wc->cbClsExtra);
    c->cbWndExtra = std::max(0, wc->cbWndExtra);
    c->hInstance = wc->hInstance;
    c->hIcon = wc->hIcon;
    c->hIconSm = wc->hIconSm;
    c->hCursor = wc->hCursor;
    c->hbrBackground = wc->hbrBackground;
    // Atoms count up from 0xC000 under ClassLock() and are not reused after UnregisterClass.
    c->atom = s_atom++;
    Classes()[key] = c;
    return c->atom;
}

// Copies the older record into the extended one, so classes are entered in a single place. The
// small icon, which the older record lacks, stays null.
ATOM RegisterClass(const WNDCLASS* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEX ex {};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassEx(&ex);
}

BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE)
{
    // Must finish before the lock below is taken, because FindClass takes the same one.
    auto c = FindClass(lpClassName);
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(ClassLock());
    // Only the name disappears. Existing windows hold their own reference to the class and go on
    // working.
    Classes().erase(Lower(c->strName.c_str()));
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR lpClassName, LPWNDCLASS wc)
{
    auto c = FindClass(lpClassName);
    if (!c || !wc) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *wc = WNDCLASS {};
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->cbClsExtra;
    wc->cbWndExtra = c->cbWndExtra;
    wc->hInstance = c->hInstance;
    wc->hIcon = c->hIcon;
    wc->hCursor = c->hCursor;
    wc->hbrBackground = c->hbrBackground;
    // The caller's own pointer comes back, so it lives as long as the caller's string, and it is
    // an atom if an atom was passed.
    wc->lpszClassName = lpClassName;
    return TRUE;
}

int GetClassName(HWND hWnd, LPSTR lpClassName, int nMaxCount)
{
    auto w = Win(hWnd);
    if (!w || !lpClassName || nMaxCount <= 0)
        return 0;
    // Leaves room for the closing zero: "Button" with a count of 4 becomes "But", and the result
    // is 3.
    int n = std::min<int>(static_cast<int>(w->cls->strName.size()), nMaxCount - 1);
    std::memcpy(lpClassName, w->cls->strName.data(), static_cast<size_t>(n));
    lpClassName[n] = 0;
    return n;
}

LONG_PTR GetClassLong(HWND hWnd, int nIndex)
{
    auto w = Win(hWnd);
    if (!w)
        return 0;
    switch (nIndex) {
    case GCL_HBRBACKGROUND:
        return reinterpret_cast<LONG_PTR>(w->cls->hbrBackground);
    case GCL_HCURSOR:
        return reinterpret_cast<LONG_PTR>(w->cls->hCursor);
    case GCL_HICON:
        return reinterpret_cast<LONG_PTR>(w->cls->hIcon);
    case GCL_STYLE:
        return w->cls->style;
    case GCL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->cls->proc);
    }
    return 0;
}

// The class record is shared, so the change reaches every window of the class. An index without a
// case changes nothing and returns 0.
LONG_PTR SetClassLong(HWND hWnd, int nIndex, LONG_PTR v)
{
    auto w = Win(hWnd);
    if (!w)
        return 0;
    LONG_PTR old = GetClassLong(hWnd, nIndex);
    switch (nIndex) {
    case GCL_HBRBACKGROUND:
        w->cls->hbrBackground = reinterpret_cast<HBRUSH>(v);
        break;
    case GCL_HCURSOR:
        w->cls->hCursor = reinterpret_cast<HCURSOR>(v);
        break;
    case GCL_HICON:
        w->cls->hIcon = reinterpret_cast<HICON>(v);
        break;
    case GCL_STYLE:
        w->cls->style = static_cast<UINT>(v);
        break;
    }
    return old;
}

// Builds the Window, gives it a handle and a place in the tree, and then sends the creation
// messages in order. Any of these calls may destroy the window, so its handle is checked along the
// way, and null is returned when it did not survive.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    auto cls = FindClass(lpClassName);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::shared_ptr<Window> parent;
    if (hWndParent && hWndParent != HWND_MESSAGE) {
        parent = Win(hWndParent);
        if (!parent)
            return nullptr;
    }
    // A child lives in its parent's list and coordinates, so it cannot exist without one.
    // HWND_MESSAGE does not count as a parent here.
    if ((dwStyle & WS_CHILD) && !(dwStyle & WS_POPUP) && !parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->cls = cls;
    // The window starts hidden whatever the caller asked; ShowWindow at the end makes it visible,
    // once the creation messages are through.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    w->proc = cls->proc;
    w->hInstance = hInstance;
    w->text = lpWindowName ? lpWindowName : "";
    w->extra.assign(static_cast<size_t>(cls->cbWndExtra), 0);
    // The creating thread owns the window: its queue receives the messages, and DestroyWindow
    // refuses other threads.
    w->threadId = GetCurrentThreadId();
    w->queue = CurrentQueue();
    NoteUiQueue(w->queue);
    if (w->IsChild()) {
        w->parent = hWndParent;
        // For a child the menu argument carries the control id, the one GetDlgItem looks for.
        w->id = reinterpret_cast<LONG_PTR>(hMenu);
    } else if (parent) {
        // An owner is always a top-level window, so passing a child as the parent picks the window
        // that contains it.
        w->owner = TopLevelOf(hWndParent);
        w->parent = w->owner;
    }
    SIZE screen = gdi::ScreenSize();
    // A default X settles Y too, and a default width settles the height. On a 1024 by 768 screen
    // the default top-level size is 768 by 576.
    if (X == CW_USEDEFAULT) {
        X = w->IsChild() ? 0 : 26;
        Y = w->IsChild() ? 0 : 26;
    }
    if (nWidth == CW_USEDEFAULT) {
        nWidth = w->IsChild() ? 0 : screen.cx * 3 / 4;
        nHeight = w->IsChild() ? 0 : screen.cy * 3 / 4;
    }
    w->rc = { X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight) };
    // A first estimate from the styles, so handlers that run before WM_NCCALCSIZE already find a
    // sensible client area. The upper bounds keep a window smaller than its frame from getting a
    // negative one.
    RECT ins = NonClientInsets(w->style, w->exStyle);
    w->rcClient = { ins.left, ins.top, std::max(ins.left, w->Width() - ins.right),
        std::max(ins.top, w->Height() - ins.bottom) };
    HWND hwnd = static_cast<HWND>(IssueHandle(HandleKind::Window, w));
    if (!hwnd) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    w->hwnd = hwnd;
    {
        // Listed before the first message, so a handler can already find the window through its
        // parent.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        if (w->IsChild())
            PlaceChild(*parent, hwnd, HWND_TOP);
        else
            PlaceTopLevel(hwnd, HWND_TOP);
    }
    parent.reset();

    CREATESTRUCT cs {};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cx = w->Width();
    cs.cy = w->Height();
    cs.x = X;
    cs.y = Y;
    // Handlers see the style as requested, with WS_VISIBLE, although the window itself does not
    // have it yet.
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    // Runs before any message reaches the procedure, so an object attached here is in place for
    // all of them.
    if (g_createHook)
        g_createHook(hwnd, &cs);

    if (!w->IsChild()) {
        MINMAXINFO mmi {};
        mmi.ptMaxSize = { screen.cx, screen.cy };
        mmi.ptMaxTrackSize = { screen.cx, screen.cy };
        CallProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    if (!WinQuiet(hwnd))
        return nullptr;
    // A refusal at this stage ends with WM_NCDESTROY alone; WM_DESTROY is not sent, as WM_CREATE
    // never was.
    if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        w->bDestroying = true;
        SendNcDestroyAndFree(hwnd);
        return nullptr;
    }
    // The handler shrinks the window rectangle to the client area in the parent's coordinates. It
    // is stored relative to the window: left 26 for the window and 30 in the answer give 4.
    RECT calc = w->rc;
    CallProc(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        w->rcClient
            = { calc.left - w->rc.left, calc.top - w->rc.top, calc.right - w->rc.left, calc.bottom - w->rc.top };
        if (w->rcClient.right < w->rcClient.left)
            w->rcClient.right = w->rcClient.left;
        if (w->rcClient.bottom < w->rcClient.top)
            w->rcClient.bottom = w->rcClient.top;
    }
    // Comes before WM_CREATE, so a handler that draws there has surfaces of the right size.
    ResizeSurfaces(*w);
    // A refusal here takes the full way through DestroyWindow, unless the handler has already
    // destroyed the window.
    if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (WinQuiet(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    if (!WinQuiet(hwnd))
        return nullptr;
    // Without SWP_NOMOVE and SWP_NOSIZE in the flags, the default procedure can turn this into the
    // window's first WM_MOVE and WM_SIZE.
    WINDOWPOS wp { hwnd, nullptr, w->rc.left, w->rc.top, w->Width(), w->Height(), SWP_NOZORDER | SWP_NOACTIVATE };
    CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (!WinQuiet(hwnd))
        return nullptr;
    if (dwStyle & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return WinQuiet(hwnd) ? hwnd : nullptr;
}

// Works only on the creating thread. Owned windows go first, then the window is hidden, then
// WM_DESTROY runs down the tree and WM_NCDESTROY follows.
BOOL DestroyWindow(HWND hWnd)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A handler that calls DestroyWindow again for the same window during its destruction gets
    // FALSE instead of a second round.
    if (w->bDestroying)
        return FALSE;
    w->bDestroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    {
        // A copy, because each destruction takes entries out of the list being searched.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        for (HWND h : S().topLevels) {
            auto o = WinQuiet(h);
            if (o && o->owner == hWnd && !o->IsChild())
                owned.push_back(h);
        }
    }
    for (HWND h : owned)
        DestroyWindow(h);
    // SWP_NOSENDCHANGING keeps a WM_WINDOWPOSCHANGING handler from taking the hide flag out again.
    if (w->style & WS_VISIBLE)
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
            SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
    // Done while the parent links still tell where on the screen the window was.
    MarkWindowDirty(*w);
    w.reset();
    SendDestroy(hWnd);
    SendNcDestroyAndFree(hWnd);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return WinQuiet(hWnd) ? TRUE : FALSE; }

// True at any depth, but not for the window itself. The walk ends at a top-level window, so an
// owned window is not a child of its owner.
BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    auto w = WinQuiet(hWnd);
    while (w && w->IsChild()) {
        if (w->parent == hWndParent)
            return TRUE;
        w = WinQuiet(w->parent);
    }
    return FALSE;
}

// Looks at the WS_VISIBLE bits of the window and its ancestors only; a minimised or covered window
// still counts as visible.
BOOL IsWindowVisible(HWND hWnd)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    if (!(w->style & WS_VISIBLE))
        return FALSE;
    HWND p = w->IsChild() ? w->parent : nullptr;
    while (p) {
        auto pw = WinQuiet(p);
        if (!pw || !(pw->style & WS_VISIBLE))
            return FALSE;
        p = pw->IsChild() ? pw->parent : nullptr;
    }
    return TRUE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    auto w = Win(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd)
{
    auto w = Win(hWnd);
    return w && w->bMinimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd)
{
    auto w = Win(hWnd);
    return w && w->bMaximized ? TRUE : FALSE;
}

// Returns whether the window was disabled before, not whether the call succeeded.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled;
    bool loseFocus = false, loseCapture = false;
    {
        // Other threads' pumps read the style in their paint search.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
        // No change, so no WM_ENABLE is sent.
        if (bEnable == !wasDisabled)
            return wasDisabled;
        if (bEnable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            // Only noted here and carried out below: giving up focus or capture can run window
            // procedures, which must not happen under the lock. Focus is also taken from a
            // descendant, capture only from the window itself.
            loseFocus = S().focus == hWnd || IsChild(hWnd, S().focus);
            loseCapture = S().capture == hWnd;
        }
    }
    if (loseFocus)
        SetFocus(nullptr);
    if (loseCapture)
        ReleaseCapture();
    w.reset();
    CallProc(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// Works on one WINDOWPOS from start to end: fill it, let the window change it, compute the client
// area, store, reorder, show or hide, repaint, and report the result with WM_WINDOWPOSCHANGED.
BOOL SetWindowPos(HWND hWnd, HWND after, int X, int Y, int cx, int cy, UINT flags)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    // The rest touches surfaces and sends messages, which belongs to the window's thread. The
    // caller gets TRUE whatever comes of the call there.
    if (w->threadId != GetCurrentThreadId()) {
        RunOnWindowThread(hWnd, [=] { SetWindowPos(hWnd, after, X, Y, cx, cy, flags); });
        return TRUE;
    }
    // Requests that would change nothing are dropped, so a show or hide flag further down stands
    // for a real change.
    bool visible = (w->style & WS_VISIBLE) != 0;
    if ((flags & SWP_SHOWWINDOW) && visible)
        flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !visible)
        flags &= ~SWP_HIDEWINDOW;
    WINDOWPOS wp { hWnd, after, X, Y, cx, cy, flags };
    // Puts in the present values, so that handlers and the comparison below see true numbers
    // instead of the ignored arguments.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rc.left;
        wp.y = w->rc.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->Width();
        wp.cy = w->Height();
    }
    // The handler may change any field, including the flags. From here on wp counts, not the
    // arguments.
    if (!(flags & SWP_NOSENDCHANGING)) {
        CallProc(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!WinQuiet(hWnd))
            return FALSE;
    }
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    RECT before = w->rc;
    RECT oldScreen;
    {
        // Taken before rc changes, since the old place has to be repainted too.
        POINT o = WindowOrigin(*w);
        oldScreen = { o.x, o.y, o.x + w->Width(), o.y + w->Height() };
    }
    // Compared with the handler's final values, so a move it undid is no move.
    bool sized = wp.cx != w->Width() || wp.cy != w->Height();
    bool moved = wp.x != w->rc.left || wp.y != w->rc.top;
    if (sized || moved || (wp.flags & SWP_FRAMECHANGED)) {
        // The three rectangles that go with WM_NCCALCSIZE: the new window, the old window and the
        // old client area, all in the parent's coordinates. On return the first one holds the new
        // client area.
        NCCALCSIZE_PARAMS p {};
        p.rgrc[0] = { wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy };
        p.rgrc[1] = before;
        p.rgrc[2] = { before.left + w->rcClient.left, before.top + w->rcClient.top, before.left + w->rcClient.right,
            before.top + w->rcClient.bottom };
        p.lppos = &wp;
        // In a pure move the client area keeps its offset, so the window is not asked.
        if (sized || (wp.flags & SWP_FRAMECHANGED))
            CallProc(hWnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        else
            p.rgrc[0] = { wp.x + w->rcClient.left, wp.y + w->rcClient.top, wp.x + w->rcClient.right,
                wp.y + w->rcClient.bottom };
        // Taken only now, after the message, and held until both rectangles are stored, so that
        // other threads do not see a new window with an old client area.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        w->rc = { wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy };
        NoteTreeChange();
        w->rcClient = { p.rgrc[0].left - wp.x, p.rgrc[0].top - wp.y, p.rgrc[0].right - wp.x, p.rgrc[0].bottom - wp.y };
        // A frame larger than the window leaves an empty client area rather than a negative one.
        if (w->rcClient.right < w->rcClient.left)
            w->rcClient.right = w->rcClient.left;
        if (w->rcClient.bottom < w->rcClient.top)
            w->rcClient.bottom = w->rcClient.top;
    }
    // Tells the receiver of WM_WINDOWPOSCHANGED what really stayed the same, so no WM_MOVE or
    // WM_SIZE needs to follow from it.
    if (!moved)
        wp.flags |= SWP_NOMOVE;
    if (!sized)
        wp.flags |= SWP_NOSIZE;
    if (sized || (wp.flags & SWP_FRAMECHANGED))
        ResizeSurfaces(*w);
    if (!(wp.flags & SWP_NOZORDER)) {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        // The style bit is set before the placing, because PlaceTopLevel reads it to choose the
        // group.
        if (wp.hwndInsertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (wp.hwndInsertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
        if (w->IsChild()) {
            if (auto p = WinQuiet(w->parent))
                PlaceChild(*p, hWnd, wp.hwndInsertAfter);
        } else {
            PlaceTopLevel(hWnd, wp.hwndInsertAfter);
            LiftOwned(hWnd);
        }
    }
    if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) {
        // Other threads' pumps read the style in their paint search.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        if (wp.flags & SWP_SHOWWINDOW)
            w->style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW)
            w->style &= ~WS_VISIBLE;
        NotePaintChange();
        NoteTreeChange();
    }
    // New surface areas and a frame that may look different need painting. A pure move or a change
    // of order keeps the window's pixels.
    if ((wp.flags & SWP_SHOWWINDOW) || sized || (wp.flags & SWP_FRAMECHANGED)) {
        if (!(wp.flags & SWP_NOREDRAW))
            InvalidateAll(*w, true, true, true);
    }
    // The old place shows what was behind the window, the new one shows the window itself.
    MarkScreenDirty(oldScreen);
    MarkWindowDirty(*w);
    // A window that has no brush starts with what lies below it; a pure move keeps its picture.
    if (!w->IsChild() && (w->style & WS_VISIBLE) && !w->cls->hbrBackground && ((wp.flags & SWP_SHOWWINDOW) || sized)
        && g_displayBackdrop)
        g_displayBackdrop(hWnd);
    if (moved || sized) {
        // Children keep their place in the parent; their screen area moves with it.
        std::vector<HWND> stack(w->children.begin(), w->children.end());
        while (!stack.empty()) {
            auto c = WinQuiet(stack.back());
            stack.pop_back();
            if (!c)
                continue;
            MarkWindowDirty(*c);
            stack.insert(stack.end(), c->children.begin(), c->children.end());
        }
    }
    // Released before the messages below, which may destroy the window. What follows works from
    // the handle.
    w.reset();
    if (wp.flags & SWP_HIDEWINDOW)
        WindowHidden(hWnd);
    CallProc(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    auto w2 = WinQuiet(hWnd);
    // Only a top-level window that is visible and enabled is activated, and not one that declines
    // activation by WS_EX_NOACTIVATE.
    if (w2 && !w2->IsChild() && !(wp.flags & SWP_NOACTIVATE) && (w2->style & WS_VISIBLE)
        && !(w2->exStyle & WS_EX_NOACTIVATE) && !(w2->style & WS_DISABLED))
        Activate(hWnd, WA_ACTIVE);
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(
        hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

// Returns whether the window was visible before. WM_SHOWWINDOW is sent only when that changes,
// ahead of the SetWindowPos that does the work.
BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    if (w->threadId != GetCurrentThreadId()) {
        BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
        RunOnWindowThread(hWnd, [=] { ShowWindow(hWnd, nCmdShow); });
        return was;
    }
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    // Children are never activated, nor are windows that decline it by style.
    UINT noact = (w->IsChild() || (w->exStyle & WS_EX_NOACTIVATE)) ? SWP_NOACTIVATE : 0;
    switch (nCmdShow) {
    case SW_HIDE:
        if (!was)
            return FALSE;
        w.reset();
        CallProc(hWnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(
            hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    // Minimising leaves WS_VISIBLE and the window rectangle as they are; the flag alone takes the
    // window off the screen. A second request does nothing.
    case SW_SHOWMINNOACTIVE: {
        if (!w->bMinimized) {
            SetMinimized(*w, true);
            MarkWindowDirty(*w);
            w.reset();
            if (!was)
                CallProc(hWnd, WM_SHOWWINDOW, TRUE, 0);
            SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                (was ? 0 : SWP_SHOWWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The rectangle did not change, so SetWindowPos reports no new size and this message
            // has to be sent by hand.
            CallProc(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
            WindowHidden(hWnd);
            if (g_displayWindowRequest)
                g_displayWindowRequest(hWnd, kDisplayMinimise);
        }
        return was;
    }
    case SW_MAXIMIZE: {
        RECT work {};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        // The restore rectangle is saved only on the way in. Saving again for a window already
        // maximised would overwrite it with the maximised one.
        if (!w->bMaximized) {
            w->rcRestore = w->rc;
            w->bMaximized = true;
            std::lock_guard<std::recursive_mutex> g(S().lock);
            w->style |= WS_MAXIMIZE;
        }
        SetMinimized(*w, false);
        w.reset();
        if (!was)
            CallProc(hWnd, WM_SHOWWINDOW, TRUE, 0);
        // SWP_FRAMECHANGED has the client area worked out anew even if the window already had the
        // size of the work area.
        SetWindowPos(hWnd, HWND_TOP, work.left, work.top, work.right - work.left, work.bottom - work.top,
            SWP_SHOWWINDOW | noact | SWP_FRAMECHANGED);
        return was;
    }
    default: {
        bool activate = nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE && !noact;
        // SW_SHOW and its like show a maximised window as it is; just these three commands bring
        // back its former size.
        bool restore = (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWDEFAULT);
        // Remembered now, because the flag is cleared a few lines below and the end of this case
        // still needs it.
        bool wasMin = w->bMinimized;
        if (w->bMinimized) {
            SetMinimized(*w, false);
            MarkWindowDirty(*w);
            InvalidateAll(*w, true, true, true);
            if (g_displayWindowRequest)
                g_displayWindowRequest(hWnd, kDisplayRestore);
        }
        if (restore && w->bMaximized) {
            w->bMaximized = false;
            {
                std::lock_guard<std::recursive_mutex> g(S().lock);
                w->style &= ~WS_MAXIMIZE;
            }
            // Copied before the reference is given up, since WM_SHOWWINDOW may destroy the window.
            RECT r = w->rcRestore;
            w.reset();
            if (!was)
                CallProc(hWnd, WM_SHOWWINDOW, TRUE, 0);
            SetWindowPos(hWnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE) | SWP_FRAMECHANGED);
            return was;
        }
        w.reset();
        if (!was)
            CallProc(hWnd, WM_SHOWWINDOW, TRUE, 0);
        // A show without activation also keeps its place in the z-order, so it cannot cover the
        // window in use.
        SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0,
            SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER));
        // Minimising kept the rectangle, so no size change was seen and WM_SIZE with the client
        // size is sent here.
        if (wasMin) {
            if (auto w3 = WinQuiet(hWnd))
                CallProc(hWnd, WM_SIZE, w3->bMaximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    MAKELPARAM(w3->rcClient.right - w3->rcClient.left, w3->rcClient.bottom - w3->rcClient.top));
        }
        return was;
    }
    }
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// The comma drops ShowWindow's result, which tells the earlier visibility and not success.
BOOL CloseWindow(HWND hWnd) { return ShowWindow(hWnd, SW_MINIMIZE), TRUE; }

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* p)
{
    auto w = Win(hWnd);
    if (!w || !p)
        return FALSE;
    p->flags = 0;
    p->showCmd = w->bMinimized ? SW_SHOWMINIMIZED : w->bMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // For a maximised window this is the rectangle it would return to, not the one it has now.
    p->rcNormalPosition = w->bMaximized ? w->rcRestore : w->rc;
    return TRUE;
}

// A child has a parent and a top-level window an owner; this answers with whichever applies.
// GetAncestor with GA_PARENT leaves the owner out.
HWND GetParent(HWND hWnd)
{
    auto w = Win(hWnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    if (w->IsChild())
        return w->parent;
    return w->owner;
}

// Returns the former parent, which is null for a window that was top-level, so null does not
// always mean failure. rc stays as it is but now counts from the new parent: (10,10) under a
// client origin of (100,80) appears at (110,90).
HWND SetParent(HWND hWndChild, HWND hWndNewParent)
{
    auto w = Win(hWndChild);
    if (!w)
        return nullptr;
    std::shared_ptr<Window> np;
    if (hWndNewParent) {
        np = Win(hWndNewParent);
        // A window placed under itself or its own descendant would close a ring, and the loops
        // that walk up the parents would not end.
        if (!np || hWndNewParent == hWndChild || IsChild(hWndChild, hWndNewParent))
            return nullptr;
    }
    HWND old = w->IsChild() ? w->parent : nullptr;
    MarkWindowDirty(*w);
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        // Has to come before the style changes, as it uses WS_CHILD to find the list the window is
        // in.
        Unlink(*w);
        if (np) {
            w->style |= WS_CHILD;
            w->style &= ~WS_POPUP;
            w->parent = hWndNewParent;
            w->owner = nullptr;
            PlaceChild(*np, hWndChild, HWND_TOP);
        } else {
            w->style &= ~WS_CHILD;
            w->parent = nullptr;
            PlaceTopLevel(hWndChild, HWND_TOP);
        }
    }
    // Marked before and after, because the window has a different screen place under each parent.
    MarkWindowDirty(*w);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    auto w = Win(hwnd);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->IsChild() ? w->parent : nullptr;
    case GA_ROOT:
        return TopLevelOf(hwnd);
    // Climbs from the top-level window through the owners until one has none.
    case GA_ROOTOWNER: {
        HWND h = TopLevelOf(hwnd);
        while (auto t = WinQuiet(h)) {
            if (!t->owner)
                break;
            h = t->owner;
        }
        return h;
    }
    }
    return nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    auto w = Win(hWnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    // These two need no sibling list, so they are answered before it is looked up.
    if (uCmd == GW_OWNER)
        return w->IsChild() ? nullptr : w->owner;
    if (uCmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    // Siblings are the top-level windows or the parent's children, both from front to back, so
    // GW_HWNDNEXT is the window just behind.
    const std::vector<HWND>* list = &S().topLevels;
    std::shared_ptr<Window> p;
    if (w->IsChild()) {
        p = WinQuiet(w->parent);
        if (!p)
            return nullptr;
        list = &p->children;
    }
    auto it = std::find(list->begin(), list->end(), hWnd);
    if (it == list->end())
        return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST:
        return list->front();
    case GW_HWNDLAST:
        return list->back();
    case GW_HWNDNEXT:
        return it + 1 == list->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == list->begin() ? nullptr : *(it - 1);
    }
    return nullptr;
}

HWND GetTopWindow(HWND hWnd)
{
    if (!hWnd) {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        return S().topLevels.empty() ? nullptr : S().topLevels.front();
    }
    return GetWindow(hWnd, GW_CHILD);
}

// Null stands for the desktop: GetTopWindow, FindWindowEx and MapWindowPoints take it as the whole
// screen.
HWND GetDesktopWindow() { return nullptr; }

// Searches direct children only, from the front, so the frontmost wins if two share an id.
HWND GetDlgItem(HWND hDlg, int id)
{
    auto w = Win(hDlg);
    if (!w)
        return nullptr;
    for (HWND c : w->children) {
        auto cw = WinQuiet(c);
        if (cw && cw->id == id)
            return c;
    }
    return nullptr;
}

// The id field has a meaning for children only; a top-level window gives 0.
int GetDlgCtrlID(HWND hWnd)
{
    auto w = Win(hWnd);
    return w && w->IsChild() ? static_cast<int>(w->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC fn, LPARAM lParam)
{
    std::vector<HWND> tops;
    {
        // The callback may create or destroy windows, so it runs on a copy and without the lock.
        // Windows that died meanwhile are skipped.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        tops = S().topLevels;
    }
    for (HWND h : tops)
        if (WinQuiet(h) && !fn(h, lParam))
            return FALSE;
    return TRUE;
}

// Each child is reported before its own descendants. A FALSE from the callback ends the walk at
// all levels.
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC fn, LPARAM lParam)
{
    auto w = Win(hWndParent);
    if (!w)
        return FALSE;
    std::vector<HWND> kids = w->children;
    w.reset();
    for (HWND h : kids) {
        if (!WinQuiet(h))
            continue;
        if (!fn(h, lParam))
            return FALSE;
        if (!EnumChildWindows(h, fn, lParam))
            return FALSE;
    }
    return TRUE;
}

HWND FindWindowEx(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow)
{
    std::vector<HWND> list;
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        if (hWndParent) {
            auto p = WinQuiet(hWndParent);
            if (!p)
                return nullptr;
            list = p->children;
        } else {
            list = S().topLevels;
        }
    }
    // Looked up after the lock is released. A class name nobody registered cannot match, so the
    // search ends at once.
    auto cls = lpszClass ? FindClass(lpszClass) : nullptr;
    if (lpszClass && !cls)
        return nullptr;
    // The search starts just behind hWndChildAfter; if that window is not in the list, nothing is
    // found.
    bool started = hWndChildAfter == nullptr;
    for (HWND h : list) {
        if (!started) {
            started = h == hWndChildAfter;
            continue;
        }
        auto w = WinQuiet(h);
        if (!w)
            continue;
        if (cls && w->cls != cls)
            continue;
        // Compares the stored text exactly, case included, and sends no message to the window.
        if (lpszWindow && w->text != lpszWindow)
            continue;
        return h;
    }
    return nullptr;
}

HWND FindWindow(LPCSTR lpClassName, LPCSTR lpWindowName)
{
    return FindWindowEx(nullptr, nullptr, lpClassName, lpWindowName);
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid)
{
    auto w = Win(hWnd);
    if (!w)
        return 0;
    if (pid)
        *pid = GetCurrentProcessId();
    return w->threadId;
}

BOOL SetWindowText(HWND hWnd, LPCSTR lpString)
{
    if (!Win(hWnd))
        return FALSE;
    // Goes through a message, so a control that keeps its own text can handle it.
    return static_cast<BOOL>(SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0)
        return 0;
    // The buffer is a valid empty string even if the handle turns out to be bad.
    lpString[0] = 0;
    if (!Win(hWnd))
        return 0;
    return static_cast<int>(
        SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd)
{
    if (!Win(hWnd))
        return 0;
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// Negative indices name fields of the window; from 0 on they are byte offsets into the extra bytes
// reserved by the class. 0 is also the answer on failure.
LONG_PTR GetWindowLong(HWND hWnd, int nIndex)
{
    auto w = Win(hWnd);
    if (!w)
        return 0;
    switch (nIndex) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->hInstance);
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA:
        return w->userData;
    case GWL_ID:
        return w->id;
    }
    // Reads a full LONG_PTR if it fits and otherwise a LONG. With 8-byte and 4-byte types and 12
    // extra bytes, offset 4 reads eight bytes and offset 8 reads four. memcpy allows offsets that
    // are not aligned.
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
    }
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG_PTR SetWindowLong(HWND hWnd, int nIndex, LONG_PTR v)
{
    auto w = Win(hWnd);
    if (!w)
        return 0;
    // Read first, so that each case can return the previous value.
    LONG_PTR old = GetWindowLong(hWnd, nIndex);
    switch (nIndex) {
    case GWL_WNDPROC:
        // CallProc picks the procedure up anew for each message, so the next message already goes
        // to the new one.
        w->proc = reinterpret_cast<WNDPROC>(v);
        return old;
    case GWL_HINSTANCE:
        w->hInstance = reinterpret_cast<HINSTANCE>(v);
        return old;
    case GWL_HWNDPARENT:
        // A null value clears the owner; a child given as owner is replaced by its top-level
        // window.
        if (!w->IsChild())
            w->owner = TopLevelOf(reinterpret_cast<HWND>(v));
        return old;
    case GWL_STYLE: {
        DWORD ns = static_cast<DWORD>(v);
        // Visibility changes only through ShowWindow and SetWindowPos.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        w->style = (ns & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        NotePaintChange();
        NoteTreeChange();
        return old;
    }
    case GWL_EXSTYLE:
        // A window that stops being layered loses its opacity and colour key.
        if ((w->exStyle & WS_EX_LAYERED) && !(static_cast<DWORD>(v) & WS_EX_LAYERED))
            w->lwaFlags = 0;
        w->exStyle = static_cast<DWORD>(v);
        MarkWindowDirty(*w);
        return old;
    case GWL_USERDATA:
        w->userData = v;
        return old;
    case GWL_ID:
        w->id = v;
        return old;
    }
    // The same choice of width as in GetWindowLong, so a value is read back at the offset and
    // width it was stored with.
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(w->extra.data() + nIndex, &v, sizeof v);
        return old;
    }
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG) <= w->extra.size()) {
        LONG l = static_cast<LONG>(v);
        std::memcpy(w->extra.data() + nIndex, &l, sizeof l);
        return old;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

namespace {
// One map holds both kinds of names. The atom 7 becomes "#7", the same key as the string "#7", and
// strings are matched without regard to case.
std::string PropKey(LPCSTR s)
{
    if (IS_INTRESOURCE(s)) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "#%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s)));
        return buf;
    }
    return Lower(s);
}
} // namespace

BOOL SetProp(HWND hWnd, LPCSTR lpString, HANDLE hData)
{
    auto w = Win(hWnd);
    if (!w || !lpString)
        return FALSE;
    // An existing entry is replaced. The handle is only stored; destroying the window does not
    // close it.
    w->props[PropKey(lpString)] = hData;
    return TRUE;
}

// A missing window or property gives null and leaves the last error alone.
HANDLE GetProp(HWND hWnd, LPCSTR lpString)
{
    auto w = WinQuiet(hWnd);
    if (!w || !lpString)
        return nullptr;
    auto it = w->props.find(PropKey(lpString));
    return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored handle back, so the caller can free what it refers to.
HANDLE RemoveProp(HWND hWnd, LPCSTR lpString)
{
    auto w = WinQuiet(hWnd);
    if (!w || !lpString)
        return nullptr;
    auto it = w->props.find(PropKey(lpString));
    if (it == w->props.end())
        return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    auto w = Win(hWnd);
    if (!w || !lpRect)
        return FALSE;
    // Held across the walk up the parents, so that all positions added up belong to the same
    // moment.
    std::lock_guard<std::recursive_mutex> g(S().lock);
    POINT o = WindowOrigin(*w);
    *lpRect = { o.x, o.y, o.x + w->Width(), o.y + w->Height() };
    return TRUE;
}

// The origin is always (0,0), so right and bottom are the width and height.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    auto w = Win(hWnd);
    if (!w || !lpRect)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    *lpRect = { 0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top };
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT p)
{
    auto w = Win(hWnd);
    if (!w || !p)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    POINT o = ClientOrigin(*w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT p)
{
    auto w = Win(hWnd);
    if (!w || !p)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    POINT o = ClientOrigin(*w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

// A null window means screen coordinates on that side. With client origins (100,50) and (30,20)
// each point moves by (70,30).
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n)
{
    POINT a { 0, 0 }, b { 0, 0 };
    if (from) {
        auto w = Win(from);
        if (!w)
            return 0;
        a = ClientOrigin(*w);
    }
    if (to) {
        auto w = Win(to);
        if (!w)
            return 0;
        b = ClientOrigin(*w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < n; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    // A result of 0 may mean no shift or a bad handle. Clearing the error lets the caller tell
    // them apart, since Win sets one on failure.
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// The reverse of taking the frame off: a client area of 200 by 100 with WS_THICKFRAME and
// WS_CAPTION becomes (-4,-22) to (204,104), which is 208 by 126.
BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL, DWORD exStyle)
{
    if (!rc)
        return FALSE;
    RECT i = NonClientInsets(style, exStyle);
    rc->left -= i.left;
    rc->top -= i.top;
    rc->right += i.right;
    rc->bottom += i.bottom;
    return TRUE;
}

namespace host::user {

// Whether the screen point is on the window: inside its rectangle and its region.
bool OnWindow(const Window& w, POINT screen)
{
    POINT o = WindowOrigin(w);
    RECT r { o.x, o.y, o.x + w.Width(), o.y + w.Height() };
    if (!PtInRect(&r, screen))
        return false;
    // The region is in window coordinates, so the point is shifted by the window's origin.
    if (w.rgn && !PtInRegion(w.rgn, screen.x - o.x, screen.y - o.y))
        return false;
    return true;
}

HWND SearchPoint(const std::vector<HWND>& list, POINT pt, int* hit, bool topLevel)
{
    // Goes from front to back, and in each window looks at the children before the window itself,
    // so the deepest and frontmost one wins.
    for (HWND h : list) {
        auto w = WinQuiet(h);
        if (!w || !(w->style & WS_VISIBLE) || w->bMinimized || !OnWindow(*w, pt))
            continue;
        // A layered window that is also transparent lets the mouse through to the windows below
        // it.
        if (topLevel && (w->exStyle & WS_EX_LAYERED) && (w->exStyle & WS_EX_TRANSPARENT))
            continue;
        // A disabled child is passed over, and its parent can get the point. A disabled top-level
        // window is still found.
        if (!topLevel && (w->style & WS_DISABLED))
            continue;
        POINT co = ClientOrigin(*w);
        RECT client { co.x, co.y, co.x + w->rcClient.right - w->rcClient.left,
            co.y + w->rcClient.bottom - w->rcClient.top };
        // Children are searched only inside the client area; a point on the frame belongs to the
        // window.
        if (PtInRect(&client, pt)) {
            std::vector<HWND> kids = w->children;
            HWND c = SearchPoint(kids, pt, hit, false);
            if (c)
                return c;
        }
        int ht = HTCLIENT;
        // Only windows of the calling thread are asked; for another thread's window HTCLIENT is
        // assumed, so the search never waits for that thread.
        if (w->threadId == GetCurrentThreadId()) {
            w.reset();
            ht = static_cast<int>(CallProc(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)));
        }
        // The window declines the point, and the search goes on with what lies behind it.
        if (ht == HTTRANSPARENT)
            continue;
        if (hit)
            *hit = ht;
        return h;
    }
    return nullptr;
}

HWND HitTestScreen(POINT pt, int* hit)
{
    std::vector<HWND> tops;
    {
        // Works on a copy, since WM_NCHITTEST handlers run during the search and must not run
        // under the lock.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        tops = S().topLevels;
    }
    return SearchPoint(tops, pt, hit, true);
}

} // namespace host::user

HWND WindowFromPoint(POINT Point)
{
    int hit = 0;
    return HitTestScreen(Point, &hit);
}

// Looks at direct children only, with the point in client coordinates. A point outside the client
// area gives null, and one that hits no child gives the window itself.
HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags)
{
    auto w = Win(hwnd);
    if (!w)
        return nullptr;
    RECT client { 0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top };
    if (!PtInRect(&client, pt))
        return nullptr;
    for (HWND c : w->children) {
        auto cw = WinQuiet(c);
        if (!cw)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (cw->exStyle & WS_EX_TRANSPARENT))
            continue;
        // A child's rc is in these same client coordinates, so no conversion is needed.
        if (!PtInRect(&cw->rc, pt))
            continue;
        if (cw->rgn && !PtInRegion(cw->rgn, pt.x - cw->rc.left, pt.y - cw->rc.top))
            continue;
        return c;
    }
    return hwnd;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) { return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL); }

// On success the window takes over hRgn and deletes it later, so the caller must not use or delete
// it any more. A null region gives back the full rectangle.
int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw)
{
    auto w = Win(hWnd);
    if (!w)
        return 0;
    if (hRgn) {
        // Tests that the handle is a usable region before the old one is given up; on failure the
        // window stays as it was.
        RECT box;
        if (GetRgnBox(hRgn, &box) == ERROR)
            return 0;
    }
    MarkWindowDirty(*w);
    HRGN old = w->rgn;
    w->rgn = hRgn;
    // Setting the same handle again must not delete the region now in use.
    if (old && old != hRgn)
        DeleteObject(old);
    if (bRedraw)
        InvalidateAll(*w, true, true, false);
    return 1;
}

int GetWindowRgn(HWND hWnd, HRGN hRgn)
{
    auto w = Win(hWnd);
    if (!w || !w->rgn || !hRgn)
        return ERROR;
    // The caller gets a copy in a region of its own, and the window keeps its region.
    return CombineRgn(hRgn, w->rgn, nullptr, RGN_COPY);
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags)
{
    auto w = Win(hwnd);
    // The window must have WS_EX_LAYERED before it can be given an opacity or colour key.
    if (!w || !(w->exStyle & WS_EX_LAYERED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    w->crKey = crKey;
    w->alpha = bAlpha;
    w->lwaFlags = dwFlags;
    MarkWindowDirty(*w);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags)
{
    auto w = Win(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED))
        return FALSE;
    if (pcrKey)
        *pcrKey = w->crKey;
    if (pbAlpha)
        *pbAlpha = w->alpha;
    if (pdwFlags)
        *pdwFlags = w->lwaFlags;
    return TRUE;
}

// Calls the given procedure directly, not the window's current one, so a replaced procedure can be
// continued without calling itself.
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!lpPrevWndFunc)
        return DefWindowProc(hWnd, Msg, wParam, lParam);
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

BOOL FlashWindow(HWND hWnd, BOOL bInvert)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    // The result is the caption's active state before the call, read here so that a call from
    // another thread can return it too.
    BOOL was = w->bActiveCaption ? TRUE : FALSE;
    if (w->threadId != GetCurrentThreadId()) {
        RunOnWindowThread(hWnd, [=] { FlashWindow(hWnd, bInvert); });
        return was;
    }
    // Each call with bInvert turns the flash look over; FALSE ends it and returns to the normal
    // caption.
    w->bFlash = bInvert ? !w->bFlash : false;
    w.reset();
    RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    if (bInvert && g_displayWindowRequest)
        g_displayWindowRequest(hWnd, kDisplayFlash);
    return was;
}

BOOL SetForegroundWindow(HWND hWnd)
{
    if (!Win(hWnd))
        return FALSE;
    // Activation works on top-level windows, so for a child the window that contains it is
    // activated.
    Activate(TopLevelOf(hWnd), WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::recursive_mutex> g(S().lock);
    return S().active;
}
