// The up-down control: two arrow buttons over a range and a position. A press in either half
// asks the parent with UDN_DELTAPOS and, unless refused, moves the position and tells the
// parent with a scroll message; a held button repeats.
#include "host/user/commctrl.h"
#include "host/user/controls_common.h"

#include <algorithm>

namespace host::user::controls {

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 500;
constexpr UINT kRepeatDelay = 100;

// One record lives for each control: WM_NCCREATE allocates it into the window's slot 0 and
// WM_NCDESTROY frees it. lower may be greater than upper, so code that needs ordered bounds takes
// their min and max first.
struct UpDownRecord {
    int lower = 100; // as the system's: a new control counts down from 100 to 0
    int upper = 0;
    int pos = 0;
    HWND buddy = nullptr;
    int pressed = 0; // 0 none, -1 the first half, 1 the second
};

bool Horizontal(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & UDS_HORZ) != 0; }

// The half under the point: the left or upper half is -1.
int HalfAt(HWND hwnd, POINT pt)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    // PtInRect leaves out the right and bottom edges. In a control 17 wide the split is at 8, so x
    // 0 to 7 is the first half and 8 to 16 the second.
    if (!PtInRect(&rc, pt))
        return 0;
    if (Horizontal(hwnd))
        return pt.x < rc.right / 2 ? -1 : 1;
    return pt.y < rc.bottom / 2 ? -1 : 1;
}

// Makes one step for a press or a timer tick. A refused step, or one that leaves the position
// where it was, sends no scroll message.
void Step(HWND hwnd, UpDownRecord* r, int half)
{
    // The left arrow goes down; the upper arrow goes up. A range from high to low turns them.
    int delta = Horizontal(hwnd) ? (half < 0 ? -1 : 1) : (half < 0 ? 1 : -1);
    // With the initial range of 100 to 0, the upper arrow's +1 becomes -1, so a position of 5 goes
    // to 4, still towards upper.
    if (r->lower > r->upper)
        delta = -delta;
    NMUPDOWN nm {};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = r->pos;
    nm.iDelta = delta;
    HWND parent = GetParent(hwnd);
    // The parent gets a pointer to nm and may change iDelta as well as refuse with a nonzero
    // answer, so the code below reads nm.iDelta and not delta.
    if (parent && SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)))
        return;
    int lo = std::min(r->lower, r->upper), hi = std::max(r->lower, r->upper);
    int next = std::clamp(r->pos + nm.iDelta, lo, hi);
    // A clamped sum that differs from the raw one has left the range. In 0 to 10, a step of 1 from
    // 10 gives 11 and wraps to 0; a larger overshoot also lands exactly on the opposite end.
    if ((GetWindowLong(hwnd, GWL_STYLE) & UDS_WRAP) && r->pos + nm.iDelta != next)
        next = r->pos + nm.iDelta > hi ? lo : hi;
    if (next == r->pos)
        return;
    // Stored before the scroll message, so a parent that asks for the position while handling it
    // gets the new one. The message itself carries only the low 16 bits.
    r->pos = next;
    if (parent)
        SendMessage(parent, Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
            MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(hwnd));
}

void Paint(HWND hwnd, UpDownRecord* r)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    RECT a = rc, b = rc;
    UINT ka, kb;
    if (Horizontal(hwnd)) {
        // The same split as in HalfAt, so the arrow drawn as pushed is the one under the press.
        a.right = b.left = rc.right / 2;
        ka = DFCS_SCROLLLEFT;
        kb = DFCS_SCROLLRIGHT;
    } else {
        a.bottom = b.top = rc.bottom / 2;
        ka = DFCS_SCROLLUP;
        kb = DFCS_SCROLLDOWN;
    }
    UINT off = IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE;
    DrawFrameControl(dc, &a, DFC_SCROLL, ka | off | (r->pressed < 0 ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &b, DFC_SCROLL, kb | off | (r->pressed > 0 ? DFCS_PUSHED : 0));
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* r = Record<UpDownRecord>(hwnd);
    // The record is missing before WM_NCCREATE and after WM_NCDESTROY, and messages at those times
    // get the default handling.
    if (!r && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(new UpDownRecord));
        return TRUE;
    case WM_NCDESTROY:
        SetWindowLong(hwnd, 0, 0);
        delete r;
        return 0;
    case UDM_SETRANGE:
        // The high word is lower and the low word upper. The cast to short keeps the sign, so
        // 0xFFFB is read as -5.
        r->lower = static_cast<short>(HIWORD(lp));
        r->upper = static_cast<short>(LOWORD(lp));
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(r->upper), static_cast<WORD>(r->lower));
    case UDM_SETRANGE32:
        r->lower = static_cast<int>(wp);
        r->upper = static_cast<int>(lp);
        return 0;
    case UDM_GETRANGE32:
        if (wp)
            *reinterpret_cast<int*>(wp) = r->lower;
        if (lp)
            *reinterpret_cast<int*>(lp) = r->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = r->pos;
        int want = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
        // std::clamp needs its low bound first, hence the min and max on a range that may run
        // downwards. The parent is not told of a position set this way.
        r->pos = std::clamp(want, std::min(r->lower, r->upper), std::max(r->lower, r->upper));
        return old;
    }
    case UDM_GETPOS:
        return MAKELONG(static_cast<WORD>(r->pos), 0);
    case UDM_GETPOS32:
        if (lp)
            *reinterpret_cast<BOOL*>(lp) = FALSE;
        return r->pos;
    case UDM_SETBUDDY: {
        HWND old = r->buddy;
        r->buddy = reinterpret_cast<HWND>(wp);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(r->buddy);
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses comes as a double click and
    // must step too.
    case WM_LBUTTONDBLCLK: {
        int half = HalfAt(hwnd, POINT { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) });
        if (!half)
            return 0;
        // Capture brings the button's release here even when the mouse has left the control.
        SetCapture(hwnd);
        r->pressed = half;
        InvalidateRect(hwnd, nullptr, FALSE);
        Step(hwnd, r, half);
        // Step sends messages to the parent, which may have destroyed the control by now.
        if (IsWindow(hwnd))
            SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wp == kRepeatTimer && r->pressed) {
            // Setting the same timer id again replaces the first 500 ms delay with 100 ms for the
            // repeats.
            SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(hwnd, &pt);
            // Off the pressed half the timer runs on without stepping, so the repeat resumes when
            // the mouse comes back.
            if (HalfAt(hwnd, pt) == r->pressed)
                Step(hwnd, r, r->pressed);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        if (r->pressed) {
            // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED that follows finds nothing
            // pressed and doesn't end the press twice.
            r->pressed = 0;
            KillTimer(hwnd, kRepeatTimer);
            InvalidateRect(hwnd, nullptr, FALSE);
            if (msg != WM_CAPTURECHANGED && GetCapture() == hwnd)
                ReleaseCapture();
            HWND parent = GetParent(hwnd);
            if (parent && msg == WM_LBUTTONUP)
                SendMessage(parent, Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                    MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(r->pos)), reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, r);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

void RegisterUpDown()
{
    RegisterControlClass(UPDOWN_CLASS, UpDownProc, CS_DBLCLKS | CS_GLOBALCLASS);
}

} // namespace host::user::controls
