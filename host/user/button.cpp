/*
 * Implements the "Button" window class and the thin CButton wrapper. ButtonProc keeps each
 * button's state bits and font in window extra bytes, so the helpers work from the HWND alone.
 * Mouse and space-bar input set and clear BST_PUSHED; a completed press runs AutoCheck and then
 * reaches the parent as BN_CLICKED. Paint reads the same bits and draws the button, hands it to
 * the check-kind painter, or sends WM_DRAWITEM to the parent, which CButton::OnChildNotify turns
 * into DrawItem. RegisterSystemClasses must run before the first button is created.
 */
#include "host/user/button.h"
#include "host/user/controls_common.h"
#include "host/user/dialog.h"

#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/gdi/text.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)

namespace {

// Window extra bytes: the state bits, then the font.
constexpr int kStateIndex = 0;
// A byte offset, not a slot number: with an 8-byte LONG_PTR it is 8, and cbWndExtra must reserve
// 16 bytes for both values.
constexpr int kFontIndex = static_cast<int>(sizeof(LONG_PTR));
// The left button went down on the button, which holds the capture until it goes up.
constexpr LONG_PTR kTracking = 0x100;
// The space bar went down while the button had the focus.
constexpr LONG_PTR kSpaceDown = 0x200;

LONG_PTR State(HWND h) { return GetWindowLong(h, kStateIndex); }
void SetStateBits(HWND h, LONG_PTR s) { SetWindowLong(h, kStateIndex, s); }
bool Has(HWND h, LONG_PTR bit) { return (State(h) & bit) != 0; }

void Redraw(HWND h)
{
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

// Sets or clears bits; redraws when the drawn state changed.
void Change(HWND h, LONG_PTR bits, bool on)
{
    LONG_PTR s = State(h);
    LONG_PTR n = on ? (s | bits) : (s & ~bits);
    if (n == s)
        return;
    SetStateBits(h, n);
    // XOR leaves the bits that differ: from 0x108 to 0x10C it gives 0x4, BST_PUSHED, so the button
    // repaints. A change to the check bits alone would not.
    if ((n ^ s) & (BST_PUSHED | BST_FOCUS))
        Redraw(h);
}

// The parent's handler runs before SendMessage returns and may alter or destroy the button, so
// ButtonProc makes this its last step.
void Notify(HWND h, WORD code)
{
    HWND parent = GetParent(h);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

// Owner-drawn buttons report their focus always: their owners repaint around them.
bool NotifiesFocus(HWND h)
{
    // The type is a number in the low four bits, not a set of flags: BS_OWNERDRAW (0xB) contains
    // the bits of BS_AUTOCHECKBOX (0x3), so it must be masked and compared whole.
    const LONG_PTR style = GetWindowLong(h, GWL_STYLE);
    return (style & BS_NOTIFY) || (style & BS_TYPEMASK) == BS_OWNERDRAW;
}

bool Inside(HWND h, LPARAM lp)
{
    RECT rc;
    GetClientRect(h, &rc);
    // These macros keep the sign. While the button holds the capture, a mouse left of or above it
    // gives negative coordinates.
    POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
    return PtInRect(&rc, pt) != FALSE;
}

void Paint(HWND h, HDC dc)
{
    RECT rc;
    GetClientRect(h, &rc);
    LONG_PTR s = State(h);
    DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
    bool enabled = IsWindowEnabled(h) != FALSE;
    if (host::user::controls::IsCheckKind(style)) {
        host::user::controls::PaintCheckKind(h, dc, s, reinterpret_cast<HFONT>(GetWindowLong(h, kFontIndex)));
        return;
    }
    if ((style & BS_TYPEMASK) == BS_OWNERDRAW) {
        // The record lives on the stack and the DC belongs to the current paint, so the owner may
        // use both only until SendMessage returns.
        DRAWITEMSTRUCT dis {};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState
            = ((s & BST_PUSHED) ? ODS_SELECTED : 0) | ((s & BST_FOCUS) ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = rc;
        if (HWND parent = GetParent(h))
            SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // The classic push button: face, raised or sunken edge, centred caption.
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = rc;
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &edge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Moves the edge inside the black frame, which it would otherwise cover.
        InflateRect(&edge, -1, -1);
    }
    DrawEdge(dc, &edge, (s & BST_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    char text[256] = {};
    GetWindowText(h, text, sizeof text);
    HFONT font = reinterpret_cast<HFONT>(GetWindowLong(h, kFontIndex));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT tr = rc;
    if (s & BST_PUSHED)
        OffsetRect(&tr, 1, 1);
    DrawText(dc, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The DC must not keep the control's font, since a font cannot be properly deleted while it is
    // selected.
    SelectObject(dc, old);
    if (s & BST_FOCUS) {
        RECT fr = rc;
        InflateRect(&fr, -4, -4);
        DrawFocusRect(dc, &fr);
    }
}

// Leaves the pressed state that a click started.
void EndTracking(HWND h)
{
    LONG_PTR s = State(h);
    if (!(s & kTracking))
        return;
    // Dropping the tracking bit needs no redraw; Change repaints only if the button still looked
    // pressed.
    SetStateBits(h, s & ~kTracking);
    Change(h, BST_PUSHED, false);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // With CS_DBLCLKS the second press of a quick pair arrives as a double click. Treating it as a
    // press lets both clicks count.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != h)
            SetFocus(h);
        SetCapture(h);
        SetStateBits(h, State(h) | kTracking);
        Change(h, BST_PUSHED, true);
        return 0;
    case WM_MOUSEMOVE:
        // Dragging off the button raises it and dragging back presses it again, as long as the
        // capture is held.
        if (Has(h, kTracking) && GetCapture() == h)
            Change(h, BST_PUSHED, Inside(h, lp));
        return 0;
    case WM_LBUTTONUP: {
        if (!Has(h, kTracking))
            return 0;
        // Must be read before EndTracking, which clears BST_PUSHED.
        bool click = Has(h, BST_PUSHED) && Inside(h, lp);
        // Comes before ReleaseCapture, whose WM_CAPTURECHANGED then finds no tracking bit and does
        // nothing.
        EndTracking(h);
        if (GetCapture() == h)
            ReleaseCapture();
        if (click) {
            // AutoCheck goes first, so whatever it changes is in place when the parent handles
            // BN_CLICKED.
            host::user::controls::AutoCheck(h);
            Notify(h, BN_CLICKED);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        EndTracking(h);
        return 0;
    case WM_KEYDOWN:
        // A held key repeats WM_KEYDOWN; kSpaceDown lets only the first one count.
        if (wp == VK_SPACE && !Has(h, kSpaceDown)) {
            SetStateBits(h, State(h) | kSpaceDown);
            Change(h, BST_PUSHED, true);
        }
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE && Has(h, kSpaceDown)) {
            SetStateBits(h, State(h) & ~kSpaceDown);
            Change(h, BST_PUSHED, false);
            host::user::controls::AutoCheck(h);
            Notify(h, BN_CLICKED);
        }
        return 0;
    case WM_SETFOCUS:
        Change(h, BST_FOCUS, true);
        if (NotifiesFocus(h))
            Notify(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Without the bit, a space bar released after the focus has left is no click.
        SetStateBits(h, State(h) & ~kSpaceDown);
        Change(h, BST_FOCUS, false);
        // ReleaseCapture reaches EndTracking through WM_CAPTURECHANGED; without the capture it is
        // called directly.
        if (GetCapture() == h)
            ReleaseCapture();
        else
            EndTracking(h);
        if (NotifiesFocus(h))
            Notify(h, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(h);
        return 0;
    case WM_SETTEXT: {
        // The new caption must be stored first, because Redraw paints at once and Paint reads it
        // back.
        LRESULT r = DefWindowProc(h, msg, wp, lp);
        Redraw(h);
        return r;
    }
    case WM_SETFONT:
        // Only the handle is kept and it is never deleted here, so the sender must keep the font
        // alive.
        SetWindowLong(h, kFontIndex, static_cast<LONG_PTR>(wp));
        if (lp)
            Redraw(h);
        return 0;
    case WM_GETFONT:
        return GetWindowLong(h, kFontIndex);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (dc)
            Paint(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case BM_GETSTATE:
        return State(h) & (BST_CHECKED | BST_INDETERMINATE | BST_PUSHED | BST_FOCUS);
    case BM_SETSTATE:
        Change(h, BST_PUSHED, wp != 0);
        return 0;
    case BM_GETCHECK:
        return State(h) & (BST_CHECKED | BST_INDETERMINATE);
    case BM_SETCHECK: {
        // Clearing both check bits first makes the new value replace the old: going from 1 to 2
        // gives 2, not 3. The other state bits stay.
        LONG_PTR s = State(h) & ~static_cast<LONG_PTR>(BST_CHECKED | BST_INDETERMINATE);
        SetStateBits(h, s | (static_cast<LONG_PTR>(wp) & (BST_CHECKED | BST_INDETERMINATE)));
        Redraw(h);
        return 0;
    }
    case BM_SETSTYLE: {
        LONG_PTR style = GetWindowLong(h, GWL_STYLE);
        // Only the low word, which holds the BS_ styles, is replaced: 0x5001000B with wp 1 becomes
        // 0x50010001.
        style = (style & ~static_cast<LONG_PTR>(0xFFFF)) | static_cast<LONG_PTR>(wp & 0xFFFF);
        SetWindowLong(h, GWL_STYLE, style);
        if (lp)
            Redraw(h);
        return 0;
    }
    case BM_CLICK:
        // A press and release at the client origin, as the mouse would make them.
        SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessage(h, WM_LBUTTONUP, 0, 0);
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

} // namespace

namespace host::user {

void RegisterSystemClasses()
{
    WNDCLASS wc {};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ButtonProc;
    wc.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "Button";
    RegisterClass(&wc);
    RegisterDialogClasses();
}

} // namespace host::user

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) { }

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM && lParam) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}
