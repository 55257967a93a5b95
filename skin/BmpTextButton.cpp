/*
 * Paints an owner-drawn text button from a few state flags. The mouse handlers keep the hover,
 * pressed and capture flags and invalidate the window; DrawItem then turns the flags, with the
 * disabled and focus bits Windows passes in, into a strip cell and a text colour. Mouse capture is
 * what lets the button notice the pointer leaving it. The setters store a value and ask for a
 * repaint, so they need a window that already exists.
 */
#include "skin/BmpTextButton.h"

#include "host/gdi/font.h"
#include "host/gdi/text.h"
#include "skin/Dib16.h"
#include "skin/GdiHelpers.h"

BEGIN_MESSAGE_MAP(CBmpTextButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CBmpTextButton::CBmpTextButton()
    : m_crNormal(0)
    , m_crHover(0)
    , m_crPressed(0)
    , m_crDisabled(::GetSysColor(COLOR_GRAYTEXT))
    , m_crFocused(0)
    , m_crFill(::GetSysColor(COLOR_BTNFACE))
    , m_nFormat(DT_CENTER)
    , m_nTextOffset(0)
    , m_nIconOffset(0)
    , m_bHover(FALSE)
    , m_bPressed(FALSE)
    , m_bCaptured(FALSE)
    , m_hStrip(nullptr)
    , m_pIcon(nullptr)
{
}

CBmpTextButton::~CBmpTextButton() = default;

void CBmpTextButton::SetTextColours(
    COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled, COLORREF focused)
{
    m_crNormal = normal;
    m_crHover = hover;
    m_crPressed = pressed;
    m_crDisabled = disabled;
    m_crFocused = focused;
    Invalidate();
}

void CBmpTextButton::SetFillColour(COLORREF fill)
{
    m_crFill = fill;
    Invalidate();
}

void CBmpTextButton::SetTextFormat(UINT format)
{
    m_nFormat = format;
    Invalidate();
}

void CBmpTextButton::SetTextOffset(int dx)
{
    m_nTextOffset = dx;
    Invalidate();
}

void CBmpTextButton::SetIconOffset(int dx)
{
    m_nIconOffset = dx;
    Invalidate();
}

// A null strip is allowed and makes DrawItem fill the button with m_crFill.
void CBmpTextButton::SetStrip(HBITMAP strip)
{
    m_hStrip = strip;
    Invalidate();
}

void CBmpTextButton::SetIcon(CDib16* icon)
{
    m_pIcon = icon;
    Invalidate();
}

// A press dragged off the button falls back to cell 0, because pressed counts only together with
// hover. Focus has no cell of its own.
int CBmpTextButton::CellFor(BOOL bDisabled) const
{
    if (bDisabled)
        return 3;
    if (m_bHover)
        return m_bPressed ? 2 : 1;
    return 0;
}

// While the button has the focus, hovering and pressing change the strip cell but not the text
// colour.
COLORREF CBmpTextButton::TextColourFor(BOOL bDisabled, BOOL bFocused) const
{
    if (bDisabled)
        return m_crDisabled;
    if (bFocused)
        return m_crFocused;
    if (m_bHover && m_bPressed)
        return m_crPressed;
    if (m_bHover)
        return m_crHover;
    return m_crNormal;
}

void CBmpTextButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis || !dis->hDC)
        return;
    HDC hdc = dis->hDC;
    const RECT rc = dis->rcItem;
    const BOOL disabled = (dis->itemState & ODS_DISABLED) != 0;
    CFont font;
    // The size is in tenths of a point, so 90 is 9 points. If no font can be made, the DC keeps
    // the one it came with and nothing is put back at the end.
    font.CreatePointFont(90, "宋体");
    HGDIOBJ oldFont = font.m_hObject ? ::SelectObject(hdc, font.m_hObject) : nullptr;
    const int oldMode = ::SetBkMode(hdc, TRANSPARENT);

    BITMAP bm {};
    // The minimum width of 4 keeps a cell at least one pixel wide. A strip 130 wide gives cells of
    // 32, so the pressed cell starts at 64 and the last two columns go unused.
    if (m_hStrip && ::GetObject(m_hStrip, sizeof bm, &bm) && bm.bmWidth >= 4) {
        const int cell = bm.bmWidth / 4;
        CDC* dc = CDC::FromHandle(hdc);
        TileNinePart(dc, m_hStrip, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, CellFor(disabled) * cell, 0,
            cell, bm.bmHeight);
    } else {
        HBRUSH fill = ::CreateSolidBrush(m_crFill);
        ::FillRect(hdc, &rc, fill);
        ::DeleteObject(fill);
    }

    const COLORREF oldColour = ::SetTextColor(hdc, TextColourFor(disabled, (dis->itemState & ODS_FOCUS) != 0));
    RECT text = rc;
    // The icon offset moves the text as well, but only when there is an icon: offsets of 6 and 20
    // put the text rectangle 26 to the right, or 20 without an icon. The rectangle is moved, not
    // narrowed.
    if (m_pIcon) {
        m_pIcon->DrawTransparent(hdc, nullptr, rc.left + m_nIconOffset, rc.top);
        ::OffsetRect(&text, m_nIconOffset, 0);
    }
    ::OffsetRect(&text, m_nTextOffset, 0);
    char caption[256] = "";
    ::GetWindowText(m_hWnd, caption, sizeof caption);
    ::DrawText(hdc, caption, -1, &text, m_nFormat | DT_SINGLELINE | DT_VCENTER);

    ::SetTextColor(hdc, oldColour);
    ::SetBkMode(hdc, oldMode);
    // The font must leave the DC before the local CFont is destroyed on return.
    if (oldFont)
        ::SelectObject(hdc, oldFont);
}

void CBmpTextButton::OnMouseMove(UINT, CPoint point)
{
    Default();
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point)) {
        // With the capture held, moves outside the client area still arrive here, and the code
        // below can end the hover.
        if (!m_bCaptured) {
            SetCapture();
            m_bCaptured = TRUE;
        }
        if (!m_bHover) {
            m_bHover = TRUE;
            Invalidate();
        }
        return;
    }
    // A press keeps the capture, so that the release is seen wherever it happens.
    if (!m_bPressed && m_bCaptured) {
        // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
        m_bCaptured = FALSE;
        ::ReleaseCapture();
    }
    if (m_bHover) {
        m_bHover = FALSE;
        Invalidate();
    }
}

void CBmpTextButton::OnLButtonDown(UINT, CPoint)
{
    // Set before Default so that any drawing done inside it already sees the press.
    m_bPressed = TRUE;
    Default();
    Invalidate();
}

void CBmpTextButton::OnLButtonUp(UINT, CPoint point)
{
    m_bPressed = FALSE;
    Default();
    CRect rc;
    GetClientRect(&rc);
    if (!rc.PtInRect(point) && ::GetCapture() == m_hWnd) {
        m_bCaptured = FALSE;
        ::ReleaseCapture();
    }
    Invalidate();
}

void CBmpTextButton::OnCaptureChanged(CWnd* pWnd)
{
    // pWnd is the window gaining the capture, null on a plain release. The flag survives only when
    // that window is this button.
    if (!pWnd || pWnd->m_hWnd != m_hWnd)
        m_bCaptured = FALSE;
    Default();
}

void CBmpTextButton::OnSetFocus(CWnd*)
{
    Default();
    Invalidate();
}

void CBmpTextButton::OnKillFocus(CWnd*)
{
    Default();
    Invalidate();
}
