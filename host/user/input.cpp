/*
 * Turns raw input into window messages and keeps the state these depend on: the active window,
 * focus, capture, keys, pointer and clip rectangle, together with the cursor objects. PushInput
 * puts an event on the UI queue; TranslateInput later makes a message of it, or none, updating the
 * state and sending questions such as WM_SETCURSOR on the way. Activation and focus call each
 * other: SetFocus activates the top-level window first, and Activate clears a focus left outside
 * the new window. Window procedures run in the middle of these functions and may change anything,
 * so state is set before they are called and handles are looked up again afterwards.
 */
#include "host/base/error.h"
#include "host/sys/module.h"
#include "host/sys/process.h"
#include "host/user/internal.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host::user {

HWND HitTestScreen(POINT pt, int* hit);
void ForgetWindowDCs(HWND hwnd);

namespace {

// Guards the pointer held by UiQueueRef. As a local static it is built on first use, whatever the
// order of static initialization.
std::mutex& UiLock()
{
    static std::mutex s_lock;
    return s_lock;
}
std::shared_ptr<Queue>& UiQueueRef()
{
    static std::shared_ptr<Queue> s_q;
    return s_q;
}

// The window that takes the activation when the active one goes: its owner, else the next one down.
HWND NextToActivate(HWND leaving)
{
    // The owner is taken only if it can be used now: visible, enabled, not minimized and not being
    // destroyed.
    auto w = WinQuiet(leaving);
    if (w && w->owner) {
        auto o = WinQuiet(w->owner);
        if (o && (o->style & WS_VISIBLE) && !o->bMinimized && !(o->style & WS_DISABLED) && !o->bDestroying)
            return w->owner;
    }
    std::vector<HWND> tops;
    {
        // The list is copied so that the lock is not held during the search.
        std::lock_guard<std::recursive_mutex> g(S().lock);
        tops = S().topLevels;
    }
    for (HWND h : tops) {
        if (h == leaving)
            continue;
        // The same conditions hold as for the owner; tool windows, windows that refuse activation
        // and those owned by the leaving one are passed over too. The search starts at the front
        // of the list, not at the leaving window's place.
        auto o = WinQuiet(h);
        if (o && (o->style & WS_VISIBLE) && !o->bMinimized && !(o->style & WS_DISABLED) && !o->bDestroying
            && !(o->exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) && o->owner != leaving)
            return h;
    }
    return nullptr;
}

// Reads the key table that TranslateInput maintains. That table is updated before the message is
// built, so a left button press carries MK_LBUTTON and its release does not.
UINT KeyFlags()
{
    const BYTE* k = S().keys;
    UINT f = 0;
    if (k[VK_LBUTTON] & 0x80)
        f |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80)
        f |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80)
        f |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80)
        f |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80)
        f |= MK_CONTROL;
    return f;
}

} // namespace

// The first queue noted stays; later calls change nothing.
void NoteUiQueue(const std::shared_ptr<Queue>& q)
{
    std::lock_guard<std::mutex> g(UiLock());
    if (!UiQueueRef())
        UiQueueRef() = q;
}

std::shared_ptr<Queue> UiQueue()
{
    {
        std::lock_guard<std::mutex> g(UiLock());
        if (UiQueueRef())
            return UiQueueRef();
    }
    // The lock is free again here because NoteUiQueue takes it and a std::mutex cannot be locked
    // twice by one thread. The queue is read anew below, as another thread may have noted its own
    // first.
    NoteUiQueue(CurrentQueue());
    std::lock_guard<std::mutex> g(UiLock());
    return UiQueueRef();
}

void PushInput(const InputEvent& e)
{
    auto q = UiQueue();
    {
        std::lock_guard<std::mutex> g(q->m);
        q->input.push_back(e);
    }
    // Woken after the queue's mutex is released, so the woken thread does not run straight into
    // it.
    q->Wake();
}

// Keeps the table of GetAsyncKeyState, apart from the one TranslateInput fills. asyncPressed stays
// set after the release, so a key pressed and let go between two polls is still reported once.
void NoteAsyncKey(UINT vk, bool down)
{
    std::lock_guard<std::recursive_mutex> g(S().lock);
    vk &= 0xFF;
    S().asyncKeys[vk] = down ? 0x80 : 0;
    if (down)
        S().asyncPressed[vk] = 1;
}

// Makes the top-level window of hwnd active, or none for null. how is the WA_ value the window
// gets in WM_ACTIVATE. Nothing happens if it is active already or has WS_EX_NOACTIVATE.
void Activate(HWND hwnd, int how)
{
    hwnd = hwnd ? TopLevelOf(hwnd) : nullptr;
    HWND old = S().active;
    if (old == hwnd)
        return;
    if (hwnd) {
        auto w = WinQuiet(hwnd);
        if (!w || (w->exStyle & WS_EX_NOACTIVATE))
            return;
        // Finds whether the window is as high as it may be. Topmost windows above a normal one and
        // windows it owns do not count; the first other window decides. With the order topmost T,
        // a dialog owned by hwnd, hwnd, X, the first two are skipped and hwnd needs no move.
        bool onTop = false;
        {
            std::lock_guard<std::recursive_mutex> g(S().lock);
            for (HWND t : S().topLevels) {
                auto o = WinQuiet(t);
                if (!o || ((o->exStyle & WS_EX_TOPMOST) && !(w->exStyle & WS_EX_TOPMOST)) || o->owner == hwnd)
                    continue;
                onTop = t == hwnd;
                break;
            }
        }
        w.reset();
        // SWP_NOACTIVATE matters: the active window has not been switched yet, and this function
        // does that itself below.
        if (!onTop)
            SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Set before any message goes out, so a handler that asks, or calls SetFocus inside the new
    // window, already finds it active.
    S().active = hwnd;
    if (WinQuiet(old)) {
        auto ow = WinQuiet(old);
        BOOL minimized = ow && ow->bMinimized;
        CallProc(old, WM_NCACTIVATE, FALSE, 0);
        CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized), reinterpret_cast<LPARAM>(hwnd));
    }
    // WM_ACTIVATEAPP goes out only on a change between some active window and none, not when
    // activation moves from one window to another.
    bool appNow = hwnd != nullptr;
    if (appNow != S().appActive) {
        S().appActive = appNow;
        std::vector<HWND> tops;
        {
            std::lock_guard<std::recursive_mutex> g(S().lock);
            tops = S().topLevels;
        }
        // Works on a copy of the list because the handlers may create or destroy windows; each is
        // looked up before its call.
        for (HWND h : tops)
            if (WinQuiet(h))
                CallProc(h, WM_ACTIVATEAPP, appNow ? TRUE : FALSE, 0);
    }
    if (!hwnd) {
        SetFocus(nullptr);
        return;
    }
    // The handlers called so far may have activated another window or destroyed this one; the rest
    // would then be out of date.
    if (S().active != hwnd || !WinQuiet(hwnd))
        return;
    auto w = WinQuiet(hwnd);
    BOOL minimized = w->bMinimized;
    w.reset();
    CallProc(hwnd, WM_NCACTIVATE, TRUE, 0);
    CallProc(hwnd, WM_ACTIVATE, MAKEWPARAM(how, minimized), reinterpret_cast<LPARAM>(old));
    // The window may have set the focus within itself while handling WM_ACTIVATE, and that is
    // kept. A focus still elsewhere is dropped.
    HWND f = S().focus;
    if (f && f != hwnd && !IsChild(hwnd, f) && S().active == hwnd)
        SetFocus(nullptr);
}

// Takes focus, capture and activation away from a window no longer shown.
void WindowHidden(HWND hwnd)
{
    HWND f = S().focus;
    if (f && (f == hwnd || IsChild(hwnd, f))) {
        auto w = WinQuiet(hwnd);
        // Only a child drops the focus here. For a top-level window the call to Activate below
        // deals with it.
        if (w && w->IsChild())
            SetFocus(nullptr);
    }
    HWND c = S().capture;
    if (c && (c == hwnd || IsChild(hwnd, c)))
        ReleaseCapture();
    if (S().active == hwnd)
        Activate(NextToActivate(hwnd), WA_ACTIVE);
}

// Clears every place below that names the window, without the messages WindowHidden would cause:
// no WM_KILLFOCUS and no WM_CAPTURECHANGED is sent from here.
void WindowDestroyed(HWND hwnd)
{
    ForgetSystemMenu(hwnd);
    State& s = S();
    if (s.capture == hwnd)
        s.capture = nullptr;
    if (s.focus == hwnd)
        s.focus = nullptr;
    if (s.active == hwnd)
        s.active = nullptr;
    if (s.track == hwnd)
        s.track = nullptr;
    if (s.lastMouse == hwnd)
        s.lastMouse = nullptr;
    if (s.lastClickWnd == hwnd)
        s.lastClickWnd = nullptr;
    ForgetWindowDCs(hwnd);
}

// Returns false when the event gives no message to dispatch; the changes to keys, pointer and
// tracking stay in force all the same.
bool TranslateInput(Queue& q, const InputEvent& e, MSG* out)
{
    (void)q;
    State& s = S();
    *out = MSG {};
    out->time = e.time;
    out->pt = e.pt;
    switch (e.kind) {
    case InputEvent::Move:
    case InputEvent::Button: {
        POINT pt = e.pt;
        {
            std::lock_guard<std::recursive_mutex> g(s.lock);
            // The right and bottom edges are outside the rectangle: a clip from 0 to 100 lets the
            // pointer reach 99.
            if (s.bClip) {
                pt.x = std::clamp(pt.x, s.rcClip.left, s.rcClip.right - 1);
                pt.y = std::clamp(pt.y, s.rcClip.top, s.rcClip.bottom - 1);
            }
            s.cursor = pt;
        }
        out->pt = pt;
        static const UINT vkOf[3] = { VK_LBUTTON, VK_RBUTTON, VK_MBUTTON };
        if (e.kind == InputEvent::Button)
            s.keys[vkOf[e.button % 3]] = e.down ? 0x80 : 0;
        HWND target = nullptr;
        int hit = HTCLIENT;
        // With a capture, hit stays HTCLIENT, so the captured window gets client messages wherever
        // the pointer is. A capture whose window is gone is dropped here.
        if (s.capture && WinQuiet(s.capture)) {
            target = s.capture;
        } else {
            s.capture = nullptr;
            target = HitTestScreen(pt, &hit);
        }
        if (s.track && (s.track != target || hit != HTCLIENT)) {
            HWND t = s.track;
            // Tracking ends with one leave message; the window has to call TrackMouseEvent again
            // for the next.
            s.track = nullptr;
            PostMessage(t, (s.trackFlags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
        }
        if (!target)
            return false;
        auto w = WinQuiet(target);
        if (!w)
            return false;
        bool client = s.capture == target || hit == HTCLIENT;
        UINT msg;
        if (e.kind == InputEvent::Move) {
            msg = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
        } else {
            static const UINT base[3] = { WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN };
            // Each button has three messages in a row: down, up, double-click. The non-client ones
            // follow the same order, so one offset converts them: WM_RBUTTONUP 0x205 - 0x201 +
            // 0xA1 gives 0xA5, WM_NCRBUTTONUP.
            msg = base[e.button % 3] + (e.down ? 0 : 1);
            if (!client)
                msg = msg - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
        }
        if (w->style & WS_DISABLED) {
            // A disabled window (the owner of a modal box) gets the cursor question only.
            w.reset();
            if (!s.capture)
                SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, msg));
            return false;
        }
        // Double clicks outside the client area are always recognized, inside it only with
        // CS_DBLCLKS. This is read while w is still held, before a handler can run.
        bool dblAllowed = !client || (w->cls->style & CS_DBLCLKS);
        w.reset();
        if (!s.capture)
            SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, msg));
        if (e.kind == InputEvent::Button && e.down) {
            HWND top = TopLevelOf(target);
            auto tw = WinQuiet(top);
            // A press on a window that is not active first asks the target what to do. An answer
            // of 0 counts as MA_ACTIVATE, and the two EAT answers swallow the press. During a
            // capture nothing is asked.
            if (!s.capture && top && top != s.active && tw && !(tw->exStyle & WS_EX_NOACTIVATE)) {
                tw.reset();
                LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, msg));
                if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0)
                    Activate(top, WA_CLICKACTIVE);
                if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT)
                    return false;
            }
            if (!WinQuiet(target))
                return false;
            // Unsigned subtraction survives the wrap of the tick count: 0x10 - 0xFFFFFFF0 is 0x20,
            // 32 ms.
            DWORD dt = e.time - s.lastClickTime;
            // The metrics are the full width and height of the area, so half applies on each side:
            // a width of 4 allows 2 pixels left or right.
            bool near = std::abs(pt.x - s.lastClickPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2
                && std::abs(pt.y - s.lastClickPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
            bool sameKind = (s.lastClickHit == HTCLIENT) == client;
            if (dblAllowed && s.lastClickWnd == target && s.lastClickButton == e.button && sameKind && near
                && dt <= GetDoubleClickTime()) {
                msg += 2; // the double-click message of the button
                // Forgetting the window makes a third quick click a plain press again instead of a
                // second double click.
                s.lastClickWnd = nullptr;
            } else {
                s.lastClickWnd = target;
                s.lastClickButton = e.button;
                s.lastClickTime = e.time;
                s.lastClickPt = pt;
                s.lastClickHit = client ? HTCLIENT : hit;
            }
        }
        out->hwnd = target;
        out->message = msg;
        // Client messages carry the held buttons and a point relative to the window; non-client
        // ones carry the hit code and the screen point.
        if (client) {
            POINT p = pt;
            ScreenToClient(target, &p);
            out->wParam = KeyFlags();
            out->lParam = MAKELPARAM(p.x, p.y);
        } else {
            out->wParam = static_cast<WPARAM>(hit);
            out->lParam = MAKELPARAM(pt.x, pt.y);
        }
        s.lastMouse = target;
        return true;
    }
    // The wheel goes to the focus, or to the active window without one, not to the window under
    // the pointer. Its point stays in screen coordinates. The delta passes through short to keep
    // its sign: -120 becomes 0xFF88 in the high word.
    case InputEvent::Wheel: {
        HWND target = s.focus ? s.focus : s.active;
        if (!WinQuiet(target))
            return false;
        out->hwnd = target;
        out->message = WM_MOUSEWHEEL;
        out->wParam = MAKEWPARAM(KeyFlags(), static_cast<WORD>(static_cast<short>(e.delta)));
        out->lParam = MAKELPARAM(s.cursor.x, s.cursor.y);
        out->pt = s.cursor;
        return true;
    }
    case InputEvent::Key: {
        UINT vk = e.vk & 0xFF;
        // Read before the table changes, as it tells a repeat from a first press. Only a first
        // press flips the toggle bit, so holding Caps Lock does not switch it back and forth.
        bool wasDown = (s.keys[vk] & 0x80) != 0;
        if (e.down) {
            if (!wasDown)
                s.keys[vk] ^= 0x01;
            s.keys[vk] |= 0x80;
        } else {
            s.keys[vk] &= static_cast<BYTE>(~0x80);
        }
        // The side keys move the generic ones too.
        if (vk == VK_LSHIFT || vk == VK_RSHIFT)
            s.keys[VK_SHIFT] = s.keys[vk];
        if (vk == VK_LCONTROL || vk == VK_RCONTROL)
            s.keys[VK_CONTROL] = s.keys[vk];
        if (vk == VK_LMENU || vk == VK_RMENU)
            s.keys[VK_MENU] = s.keys[vk];
        // An open menu takes the keys before the focus does.
        HWND target = WinQuiet(s.menu) ? s.menu : s.focus;
        bool sys = (s.keys[VK_MENU] & 0x80) != 0 || vk == VK_MENU || vk == VK_F10;
        // Without a usable focus the active window gets the key, as a system key message.
        if (!WinQuiet(target)) {
            target = s.active;
            sys = true;
        }
        if (!WinQuiet(target))
            return false;
        out->hwnd = target;
        out->message = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        out->wParam = vk;
        // The repeat count is 1. A first press gives 1, a repeat adds bit 30 (0x40000001), and a
        // release sets bits 30 and 31 (0xC0000001). Bit 29 is added while Alt is down.
        LPARAM lp = 1;
        if (!e.down)
            lp |= static_cast<LPARAM>(0xC0000000u);
        else if (wasDown)
            lp |= static_cast<LPARAM>(0x40000000u);
        if (s.keys[VK_MENU] & 0x80)
            lp |= 0x20000000;
        out->lParam = lp;
        return true;
    }
    case InputEvent::Char: {
        HWND target = s.focus ? s.focus : s.active;
        if (!WinQuiet(target))
            return false;
        out->hwnd = target;
        out->message = WM_CHAR;
        out->wParam = e.ch;
        out->lParam = 1;
        return true;
    }
    }
    return false;
}

} // namespace host::user

using namespace host;
using namespace host::user;

HWND SetCapture(HWND hWnd)
{
    if (!Win(hWnd))
        return nullptr;
    HWND old = S().capture;
    if (old == hWnd)
        return old;
    // The change is made before the old window hears of it, so its handler already sees the new
    // capture.
    S().capture = hWnd;
    if (WinQuiet(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = S().capture;
    // Cleared before the message: a handler that calls ReleaseCapture again finds no capture and
    // does not start a loop.
    S().capture = nullptr;
    if (WinQuiet(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return WinQuiet(S().capture) ? S().capture : nullptr; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT t)
{
    if (!t || t->cbSize < sizeof(TRACKMOUSEEVENT))
        return FALSE;
    State& s = S();
    if (t->dwFlags & TME_QUERY) {
        t->hwndTrack = s.track;
        t->dwFlags = s.track ? (s.trackFlags | TME_LEAVE) : 0;
        return TRUE;
    }
    // Cancelling for a window that is not the tracked one changes nothing but still succeeds.
    if (t->dwFlags & TME_CANCEL) {
        if (s.track == t->hwndTrack)
            s.track = nullptr;
        return TRUE;
    }
    if (!Win(t->hwndTrack))
        return FALSE;
    if (t->dwFlags & TME_LEAVE) {
        // The mouse is already elsewhere: the leave comes at once.
        int hit = 0;
        HWND under = HitTestScreen(s.cursor, &hit);
        bool nc = (t->dwFlags & TME_NONCLIENT) != 0;
        if (under != t->hwndTrack || (!nc && hit != HTCLIENT)) {
            PostMessage(t->hwndTrack, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
            return TRUE;
        }
        // One window is tracked at a time; a new request replaces the old one. Only the non-client
        // flag is stored, and a query adds TME_LEAVE back.
        s.track = t->hwndTrack;
        s.trackFlags = t->dwFlags & TME_NONCLIENT;
    }
    return TRUE;
}

// The result is the window that was active before the call, even if Activate leaves things as they
// are. Null clears the activation.
HWND SetActiveWindow(HWND hWnd)
{
    HWND old = S().active;
    if (hWnd && !Win(hWnd))
        return nullptr;
    Activate(hWnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() { return WinQuiet(S().active) ? S().active : nullptr; }

// Returns the window that had the focus, or null if there was none or the change was refused. Null
// as the argument takes the focus away.
HWND SetFocus(HWND hWnd)
{
    State& s = S();
    HWND old = WinQuiet(s.focus) ? s.focus : nullptr;
    if (!hWnd) {
        s.focus = nullptr;
        if (old)
            CallProc(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    auto w = Win(hWnd);
    // A disabled window or one of another thread cannot take the focus.
    if (!w || (w->style & WS_DISABLED) || w->threadId != GetCurrentThreadId())
        return nullptr;
    w.reset();
    HWND top = TopLevelOf(hWnd);
    // The focus must lie in the active window, so activation comes first. It may be refused or
    // redirected by a handler, and then the focus is not set. It may also move the focus, hence
    // the second look at the old one.
    if (top != s.active) {
        Activate(top, WA_ACTIVE);
        if (s.active != top)
            return nullptr;
        old = WinQuiet(s.focus) ? s.focus : nullptr;
    }
    if (old == hWnd)
        return old;
    s.focus = hWnd;
    if (old)
        CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The handler of WM_KILLFOCUS may have set the focus elsewhere or destroyed the window;
    // WM_SETFOCUS would then be wrong.
    if (WinQuiet(hWnd) && s.focus == hWnd)
        CallProc(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return WinQuiet(S().focus) ? S().focus : nullptr; }

// The state as of the last event TranslateInput handled, not of this moment; the low bit is the
// toggle.
SHORT GetKeyState(int nVirtKey)
{
    BYTE k = S().keys[nVirtKey & 0xFF];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vKey)
{
    std::lock_guard<std::recursive_mutex> g(S().lock);
    int i = vKey & 0xFF;
    SHORT r = static_cast<SHORT>(((S().asyncKeys[i] & 0x80) ? 0x8000 : 0) | (S().asyncPressed[i] ? 1 : 0));
    // The pressed mark is used up by reading, so a second call reports only whether the key is
    // down now.
    S().asyncPressed[i] = 0;
    return r;
}

BOOL GetKeyboardState(BYTE* lpKeyState)
{
    if (!lpKeyState)
        return FALSE;
    std::memcpy(lpKeyState, S().keys, 256);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    *lpPoint = S().cursor;
    return TRUE;
}

// Moves the pointer at once, within the screen and then the clip rectangle, and queues a move
// event, so the window below gets its usual mouse messages.
BOOL SetCursorPos(int X, int Y)
{
    SIZE sz = gdi::ScreenSize();
    X = std::clamp(X, 0, static_cast<int>(sz.cx) - 1);
    Y = std::clamp(Y, 0, static_cast<int>(sz.cy) - 1);
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        if (S().bClip) {
            X = std::clamp(X, S().rcClip.left, S().rcClip.right - 1);
            Y = std::clamp(Y, S().rcClip.top, S().rcClip.bottom - 1);
        }
        S().cursor = { X, Y };
    }
    InputEvent e;
    e.kind = InputEvent::Move;
    e.pt = { X, Y };
    e.time = GetTickCount();
    PushInput(e);
    return TRUE;
}

BOOL ClipCursor(const RECT* lpRect)
{
    std::lock_guard<std::recursive_mutex> g(S().lock);
    if (!lpRect) {
        S().bClip = false;
        return TRUE;
    }
    // Kept on the screen and never empty, so the pointer always has a place.
    SIZE sz = gdi::ScreenSize();
    RECT rc { std::clamp(static_cast<int>(lpRect->left), 0, static_cast<int>(sz.cx) - 1),
        std::clamp(static_cast<int>(lpRect->top), 0, static_cast<int>(sz.cy) - 1), 0, 0 };
    // Depends on the left edge settled above. On a screen 800 wide, a rectangle from 900 to 950
    // becomes 799 to 800, one pixel wide.
    rc.right = std::clamp(static_cast<int>(lpRect->right), static_cast<int>(rc.left) + 1, static_cast<int>(sz.cx));
    rc.bottom = std::clamp(static_cast<int>(lpRect->bottom), static_cast<int>(rc.top) + 1, static_cast<int>(sz.cy));
    S().bClip = true;
    S().rcClip = rc;
    // The pointer is pulled inside straight away; unlike SetCursorPos, this queues no move event.
    S().cursor.x = std::clamp(S().cursor.x, rc.left, rc.right - 1);
    S().cursor.y = std::clamp(S().cursor.y, rc.top, rc.bottom - 1);
    return TRUE;
}

BOOL GetClipCursor(LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(S().lock);
    if (S().bClip) {
        *lpRect = S().rcClip;
    } else {
        SIZE sz = gdi::ScreenSize();
        *lpRect = RECT { 0, 0, sz.cx, sz.cy };
    }
    return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

// --- Cursors ---------------------------------------------------------------------------------

namespace {

// shared marks the standard cursors, which DestroyCursor leaves alone.
struct Cursor : HandleObject {
    CursorImage img;
    bool shared = false;
};

std::mutex& CursorLock()
{
    static std::mutex s_lock;
    return s_lock;
}

void (*g_cursorChanged)(HCURSOR) = nullptr;

// A 32 x 32 picture of a standard cursor is left to the display, which has its own.
HCURSOR StandardCursor(int id)
{
    // One handle per standard id, made on first request and returned again afterwards.
    static std::map<int, HCURSOR> s_std;
    std::lock_guard<std::mutex> g(CursorLock());
    auto it = s_std.find(id);
    if (it != s_std.end())
        return it->second;
    auto c = std::make_shared<Cursor>();
    c->img.nStandard = id;
    c->img.cx = c->img.cy = 32;
    c->shared = true;
    HCURSOR h = static_cast<HCURSOR>(IssueHandle(HandleKind::Cursor, c));
    s_std[id] = h;
    return h;
}

// Builds a cursor from two 1-bit planes, whose strides are in bytes. The result has its top row
// first; with bottomUp the source is read from its last row, so for a height of 32 row 0 comes
// from row 31.
HCURSOR FromMasks(int xHot, int yHot, int w, int h, const BYTE* andPlane, int andStride, const BYTE* xorPlane,
    int xorStride, bool bottomUp)
{
    auto c = std::make_shared<Cursor>();
    c->img.cx = w;
    c->img.cy = h;
    c->img.xHot = xHot;
    c->img.yHot = yHot;
    c->img.vPixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        int sy = bottomUp ? h - 1 - y : y;
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit of a byte: x = 10 is in byte 1, shifted down
            // by 5.
            bool a = (andPlane[sy * andStride + x / 8] >> (7 - x % 8)) & 1;
            bool xo = (xorPlane[sy * xorStride + x / 8] >> (7 - x % 8)) & 1;
            // AND 0 XOR 0 black, AND 0 XOR 1 white, AND 1 XOR 0 screen, AND 1 XOR 1 inverted screen.
            BYTE v = a ? (xo ? 3 : 0) : (xo ? 2 : 1);
            c->img.vPixels[static_cast<size_t>(y) * w + x] = v;
        }
    }
    return static_cast<HCURSOR>(IssueHandle(HandleKind::Cursor, c));
}

// A 1-bit cursor image: BITMAPINFOHEADER (height doubled), two colours, the XOR rows, the AND rows.
HCURSOR FromCursorDib(int xHot, int yHot, const BYTE* d, size_t size)
{
    if (size < 40) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Values are put together byte by byte, low byte first, so the data needs no alignment.
    auto rd32
        = [&](size_t o) { return static_cast<int32_t>(d[o] | (d[o + 1] << 8) | (d[o + 2] << 16) | (d[o + 3] << 24)); };
    int w = rd32(4), h2 = rd32(8);
    int bpp = d[14] | (d[15] << 8);
    int hdr = rd32(0);
    // These limits also keep the size arithmetic below small and positive.
    if (bpp != 1 || w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || hdr < 40 || hdr > 1024) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The header's height covers both masks: 64 stands for a cursor 32 high.
    int h = h2 / 2;
    // DIB rows are padded to 4 bytes: a width of 32 takes 4 bytes, 33 takes 8.
    int stride = ((w + 31) / 32) * 4;
    size_t off = static_cast<size_t>(hdr) + 8;
    // For a 32 x 32 cursor with a 40-byte header, the pixels start at 48 and 48 + 4 * 32 * 2 = 304
    // bytes are needed.
    if (off + static_cast<size_t>(stride) * h * 2 > size) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const BYTE* xorPlane = d + off;
    const BYTE* andPlane = xorPlane + static_cast<size_t>(stride) * h;
    return FromMasks(xHot, yHot, w, h, andPlane, stride, xorPlane, stride, true);
}

} // namespace

namespace host::user {
void SetCursorChangedHook(void (*hook)(HCURSOR)) { g_cursorChanged = hook; }
} // namespace host::user

bool host::GetCursorImage(HCURSOR hCursor, CursorImage* out)
{
    auto c = LookupHandleAs<Cursor>(hCursor, HandleKind::Cursor);
    if (!c || !out)
        return false;
    *out = c->img;
    return true;
}

// A null instance means a standard cursor, given by number. Otherwise the module's group resource
// names the image resource to read, and a new cursor is made on each call.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    if (!hInstance) {
        if (!IS_INTRESOURCE(lpCursorName)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        int id = static_cast<int>(reinterpret_cast<uintptr_t>(lpCursorName));
        if (id < 32512 || id > 32651) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return StandardCursor(id);
    }
    HRSRC group = FindResource(reinterpret_cast<HMODULE>(hInstance), lpCursorName, RT_GROUP_CURSOR);
    if (!group)
        return nullptr;
    const BYTE* g = static_cast<const BYTE*>(LockResource(LoadResource(reinterpret_cast<HMODULE>(hInstance), group)));
    DWORD gsize = SizeofResource(reinterpret_cast<HMODULE>(hInstance), group);
    // The group has a 6-byte header and 14-byte entries. Only the first entry is used; the last
    // two bytes of it are the id of the image.
    if (!g || gsize < 6 + 14)
        return nullptr;
    WORD count = static_cast<WORD>(g[4] | (g[5] << 8));
    if (count == 0)
        return nullptr;
    WORD id = static_cast<WORD>(g[6 + 12] | (g[6 + 13] << 8));
    HRSRC one = FindResource(reinterpret_cast<HMODULE>(hInstance), MAKEINTRESOURCE(id), RT_CURSOR);
    if (!one)
        return nullptr;
    const BYTE* d = static_cast<const BYTE*>(LockResource(LoadResource(reinterpret_cast<HMODULE>(hInstance), one)));
    DWORD size = SizeofResource(reinterpret_cast<HMODULE>(hInstance), one);
    // The image resource begins with the hot spot, two 16-bit values, and the DIB follows at byte
    // 4.
    if (!d || size < 4)
        return nullptr;
    return FromCursorDib(d[0] | (d[1] << 8), d[2] | (d[3] << 8), d + 4, size - 4);
}

HCURSOR host::CursorFromFileBytes(const void* data, size_t size)
{
    const BYTE* d = static_cast<const BYTE*>(data);
    // ICONDIR {reserved, type 2, count}, then 16-byte entries {w, h, colours, reserved, x hot, y hot, size, offset}
    if (!d || size < 6 + 16 || (d[0] | (d[1] << 8)) != 0 || (d[2] | (d[3] << 8)) != 2 || (d[4] | (d[5] << 8)) == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const BYTE* e = d + 6;
    const size_t bytes = static_cast<size_t>(e[8] | (e[9] << 8) | (e[10] << 16)) | static_cast<size_t>(e[11]) << 24;
    const size_t offset = static_cast<size_t>(e[12] | (e[13] << 8) | (e[14] << 16)) | static_cast<size_t>(e[15]) << 24;
    // Compared by subtraction, after offset is known to fit, so that a large offset and size
    // cannot wrap around when added.
    if (offset > size || bytes > size - offset) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // In a cursor file the hot spot is in the directory entry, and the data at offset starts
    // directly with the DIB.
    return FromCursorDib(e[4] | (e[5] << 8), e[6] | (e[7] << 8), d + offset, bytes);
}

HCURSOR CreateCursor(
    HINSTANCE, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const void* pvANDPlane, const void* pvXORPlane)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 256 || nHeight > 256 || !pvANDPlane || !pvXORPlane) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // These planes have rows padded to 2 bytes, not 4 as in a DIB, and run from the top: a width
    // of 33 takes 6 bytes.
    int stride = ((nWidth + 15) / 16) * 2;
    return FromMasks(xHotSpot, yHotSpot, nWidth, nHeight, static_cast<const BYTE*>(pvANDPlane), stride,
        static_cast<const BYTE*>(pvXORPlane), stride, false);
}

BOOL DestroyCursor(HCURSOR hCursor)
{
    auto c = LookupHandleAs<Cursor>(hCursor, HandleKind::Cursor);
    if (!c)
        return FALSE;
    // Destroying a standard cursor succeeds without doing anything, since StandardCursor keeps
    // handing out the same handle.
    if (c->shared)
        return TRUE;
    return ReleaseHandle(hCursor, HandleKind::Cursor) ? TRUE : FALSE;
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR old = S().hCursor;
    S().hCursor = hCursor;
    // The hook, if set, runs only on a real change and after the new cursor is stored, so repeated
    // WM_SETCURSOR answers cost nothing.
    if (old != hCursor && g_cursorChanged)
        g_cursorChanged(hCursor);
    return old;
}

HCURSOR GetCursor() { return S().hCursor; }

// Only counts: each call moves the counter by one and returns its new value.
int ShowCursor(BOOL bShow) { return bShow ? ++S().showCursor : --S().showCursor; }
