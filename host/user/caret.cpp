/*
 * Keeps a single caret record for the whole process and lets its owner window do the drawing. Each
 * change is made under the lock and copied out; the affected rectangles are invalidated after the
 * lock is released, so the window manager is not entered while it is held. The owner can then read
 * the result through GetCaretState.
 */
#include "host/user/caret.h"

#include "host/user/paint.h"

#include <mutex>

namespace {

struct Caret {
    HWND owner = nullptr;
    RECT rc {};
    // Can go below zero: after two HideCaret calls, it takes three ShowCaret calls to make the
    // caret visible.
    int shown = 0; // ShowCaret minus HideCaret, from 0 at creation
};

std::mutex& Lock()
{
    static std::mutex s_lock;
    return s_lock;
}

Caret& TheCaret()
{
    // Lives to the end: other threads and static objects of the program reach it at exit.
    static auto* s_caret = new Caret;
    return *s_caret;
}

// The owner repaints where the caret was and where it is.
void Repaint(HWND owner, const RECT& rc)
{
    if (owner && IsWindow(owner))
        InvalidateRect(owner, &rc, FALSE);
}

} // namespace

BOOL CreateCaret(HWND hWnd, HBITMAP, int nWidth, int nHeight)
{
    if (!IsWindow(hWnd))
        return FALSE;
    Caret old;
    {
        std::lock_guard<std::mutex> g(Lock());
        old = TheCaret();
        // Replaces any earlier caret, whoever owned it, and starts hidden. A width or height of
        // zero or less becomes 1 or 16.
        TheCaret() = Caret { hWnd, { 0, 0, nWidth > 0 ? nWidth : 1, nHeight > 0 ? nHeight : 16 }, 0 };
    }
    Repaint(old.owner, old.rc);
    return TRUE;
}

BOOL DestroyCaret()
{
    Caret old;
    {
        std::lock_guard<std::mutex> g(Lock());
        old = TheCaret();
        TheCaret() = Caret {};
    }
    if (!old.owner)
        return FALSE;
    Repaint(old.owner, old.rc);
    return TRUE;
}

BOOL ShowCaret(HWND hWnd)
{
    Caret c;
    {
        std::lock_guard<std::mutex> g(Lock());
        Caret& t = TheCaret();
        // A null hWnd means whichever window owns the caret; any other window is refused.
        if (!t.owner || (hWnd && hWnd != t.owner))
            return FALSE;
        ++t.shown;
        c = t;
    }
    Repaint(c.owner, c.rc);
    return TRUE;
}

BOOL HideCaret(HWND hWnd)
{
    Caret c;
    {
        std::lock_guard<std::mutex> g(Lock());
        Caret& t = TheCaret();
        if (!t.owner || (hWnd && hWnd != t.owner))
            return FALSE;
        --t.shown;
        c = t;
    }
    Repaint(c.owner, c.rc);
    return TRUE;
}

BOOL SetCaretPos(int X, int Y)
{
    Caret old, now;
    {
        std::lock_guard<std::mutex> g(Lock());
        Caret& t = TheCaret();
        if (!t.owner)
            return FALSE;
        old = t;
        // Shifts by the difference, so the size stays: from left 10 to X 25 moves both sides by
        // 15.
        OffsetRect(&t.rc, X - t.rc.left, Y - t.rc.top);
        now = t;
    }
    Repaint(old.owner, old.rc);
    Repaint(now.owner, now.rc);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT p)
{
    if (!p)
        return FALSE;
    std::lock_guard<std::mutex> g(Lock());
    p->x = TheCaret().rc.left;
    p->y = TheCaret().rc.top;
    return TRUE;
}

UINT GetCaretBlinkTime() { return 530; }

bool host::GetCaretState(HWND* owner, RECT* rc, bool* visible)
{
    std::lock_guard<std::mutex> g(Lock());
    const Caret& t = TheCaret();
    // The owner may have been destroyed without DestroyCaret, so the handle is checked again.
    if (!t.owner || !IsWindow(t.owner))
        return false;
    if (owner)
        *owner = t.owner;
    if (rc)
        *rc = t.rc;
    if (visible)
        *visible = t.shown > 0;
    return true;
}
