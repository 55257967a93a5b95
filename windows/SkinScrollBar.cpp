/*
 * Draws a scroll bar from skin pictures and turns mouse input into row positions. RecalcLayout
 * derives the arrows and the thumb's size from the client area and the counts, and UpdateThumbPos
 * derives the thumb's offset from m_nPos. Render composes the picture in the memory DC m_hdcBack,
 * and OnPaint copies it, so a visible change needs Render and then Repaint. User scrolling is
 * posted to the owner as WM_SKINSCROLL_POS, whereas SetPos called by the owner sends nothing back.
 * SetCounts resets the position, so a wanted position has to be set after it.
 */
#include "windows/SkinScrollBar.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "platform/LogFile.h"
#include "table/MahJongApp.h"
#include "table/ThemeManager.h"

#include <algorithm>

namespace {

constexpr unsigned kAllParts = 0x3E; // parts 1 to 5
// The page areas are left out: they show plain track and have no highlighted look, so hovering
// over them needs no redraw.
constexpr unsigned kHotParts
    = (1u << CSkinScrollBar::PART_ARROW1) | (1u << CSkinScrollBar::PART_THUMB) | (1u << CSkinScrollBar::PART_ARROW2);
// Skin picture columns: vertical bar first, horizontal bar second.
constexpr int kColArrow1[2] = { 4, 0 }, kColArrow2[2] = { 5, 1 }, kColThumb[2] = { 6, 2 }, kColTrack[2] = { 7, 3 };
constexpr int kStrip = 4; // the thumb's middle is filled with strips of this many pixels

} // namespace

BEGIN_MESSAGE_MAP(CSkinScrollBar, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SIZE()
ON_WM_LBUTTONDBLCLK()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CSkinScrollBar::CSkinScrollBar(BOOL bVertical)
    : m_bVertical(bVertical)
{
}

CSkinScrollBar::~CSkinScrollBar()
{
    // Destroying the window runs OnDestroy, which frees the buffers and nulls the handles, so the
    // checks below then find nothing to do.
    if (m_hWnd)
        DestroyWindow();
    // A creation that failed half-way leaves its buffers here.
    if (m_hdcSkin)
        ::DeleteDC(m_hdcSkin);
    if (m_hdcBack) {
        ::SelectObject(m_hdcBack, m_hbmOld);
        ::DeleteDC(m_hdcBack);
    }
    if (m_hbmBack)
        ::DeleteObject(m_hbmBack);
}

BOOL CSkinScrollBar::Create(CWnd* pOwner, const RECT& rc, UINT nID)
{
    if (!pOwner)
        return FALSE;
    m_pOwner = pOwner;
    if (!CWnd::Create(AfxRegisterWndClass(CS_DBLCLKS), "", WS_CHILD | WS_VISIBLE, rc, pOwner, nID))
        return FALSE;
    HDC hdcScreen = ::GetDC(nullptr);
    m_hdcSkin = ::CreateCompatibleDC(hdcScreen);
    m_hdcBack = ::CreateCompatibleDC(hdcScreen);
    if (!m_hdcSkin || !m_hdcBack) {
        ::ReleaseDC(nullptr, hdcScreen);
        theLog.Printf("CreateCompatibleDC Error!");
        return FALSE;
    }
    // The bitmap is made from the screen DC. A new memory DC holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    m_hbmBack = ::CreateCompatibleBitmap(hdcScreen, rc.right - rc.left, rc.bottom - rc.top);
    ::ReleaseDC(nullptr, hdcScreen);
    if (!m_hbmBack) {
        theLog.Printf("CreateCompatibleBitmap Error!");
        return FALSE;
    }
    // The original bitmap is kept because it must be selected back before the DC and m_hbmBack are
    // deleted.
    m_hbmOld = ::SelectObject(m_hdcBack, m_hbmBack);
    Render();
    return TRUE;
}

void CSkinScrollBar::SetCounts(int nVisible, int nTotal)
{
    // Counts of zero or below are ignored and the earlier ones stay, which also keeps m_nTotal
    // usable as a divisor in RecalcLayout.
    if (nVisible <= 0 || nTotal <= 0)
        return;
    m_nVisible = nVisible;
    m_nTotal = nTotal;
    RecalcLayout();
    // The old position may lie beyond the new range, so the bar starts again at 0. This comes
    // after RecalcLayout because the offset depends on the new thumb length.
    SetPos(0, FALSE);
    Render();
}

// FALSE with bRedraw off means only that nothing was repainted; the position is set all the same.
// The caller then has to call Render and Repaint itself.
BOOL CSkinScrollBar::SetPos(int nPos, BOOL bRedraw)
{
    m_nPos = std::clamp(nPos, 0, MaxPos());
    UpdateThumbPos();
    if (!bRedraw)
        return FALSE;
    Render();
    return RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

// A limit of 0 means no limit on that side, and contradictory limits make the call do nothing.
// From position 3, a delta of 5 with nHigh 6 gives 8, then 6, which is finally clamped to
// 0..MaxPos().
void CSkinScrollBar::ScrollBy(int nDelta, BOOL bRedraw, int nLow, int nHigh)
{
    if (nLow < 0 || (nHigh != 0 && nLow > nHigh))
        return;
    // The sum is formed in 64 bits so that a large delta cannot overflow before it is clamped.
    long long pos = static_cast<long long>(m_nPos) + nDelta;
    if (nLow != 0)
        pos = std::max<long long>(pos, nLow);
    if (nHigh != 0)
        pos = std::min<long long>(pos, nHigh);
    pos = std::clamp<long long>(pos, 0, MaxPos());
    // The message goes out for every nonzero delta, even if clamping leaves the position where it
    // was.
    if (nDelta != 0)
        Notify(static_cast<int>(pos));
    SetPos(static_cast<int>(pos), bRedraw);
}

void CSkinScrollBar::Notify(int nPos)
{
    // Posting lets the mouse or timer handler finish before the owner redraws. The position
    // travels in the message, so the owner need not ask for it.
    if (m_pOwner && m_pOwner->m_hWnd)
        ::PostMessage(m_pOwner->m_hWnd, WM_SKINSCROLL_POS, static_cast<WPARAM>(nPos), 0);
}

// ---------------------------------------------------------------------------- layout

int CSkinScrollBar::Length() const
{
    RECT rc {};
    if (m_hWnd)
        GetClientRect(&rc);
    return m_bVertical ? rc.bottom - rc.top : rc.right - rc.left;
}

int CSkinScrollBar::Thickness() const
{
    RECT rc {};
    if (m_hWnd)
        GetClientRect(&rc);
    return m_bVertical ? rc.right - rc.left : rc.bottom - rc.top;
}

int CSkinScrollBar::Arrow1End() const { return m_bVertical ? m_rcArrow1.bottom : m_rcArrow1.right; }

int CSkinScrollBar::Arrow2Start() const { return m_bVertical ? m_rcArrow2.top : m_rcArrow2.left; }

void CSkinScrollBar::RecalcLayout()
{
    RECT rc {};
    if (m_hWnd)
        GetClientRect(&rc);
    const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
    if (m_bVertical) {
        // The arrows are squares as wide as the bar. A vertical bar of 16 by 200 gets them at 0 to
        // 16 and at 184 to 200.
        m_rcArrow1 = { l, t, r, r };
        m_rcArrow2 = { l, b - r, r, b };
    } else {
        m_rcArrow1 = { l, t, b, b };
        m_rcArrow2 = { r - b, t, r, b };
    }
    const int nArrow = m_bVertical ? m_rcArrow1.bottom - m_rcArrow1.top : m_rcArrow1.right - m_rcArrow1.left;
    const int nLength = Length();
    m_nThumbWidth = m_nThumbHeight = 0;
    // A thumb exists only if there is something to scroll and room between the arrows. Otherwise
    // both sizes stay 0, which Render and UpdateThumbPos read as no thumb.
    if (m_nVisible < m_nTotal && 2 * nArrow < nLength) {
        const long long track = nLength - 2 * nArrow;
        // The thumb takes the visible share of the track: 9 of 12 rows on a track of 168 pixels
        // give 126, unless kMinThumb is larger. The product is computed in 64 bits.
        const int nThumb = std::max(kMinThumb, static_cast<int>(m_nVisible * track / m_nTotal));
        (m_bVertical ? m_nThumbHeight : m_nThumbWidth) = nThumb;
        (m_bVertical ? m_nThumbWidth : m_nThumbHeight) = Thickness();
    }
    UpdateThumbPos();
}

void CSkinScrollBar::UpdateThumbPos()
{
    // Besides the missing thumb, this catches a MaxPos() of 0, which the division below could not
    // take.
    if (m_nTotal == 0 || m_nThumbWidth == 0 || m_nThumbHeight == 0 || MaxPos() == 0) {
        m_nThumbOffset = 0;
        return;
    }
    // The distance the thumb can travel. With arrows ending at 16 and starting at 184 and a thumb
    // of 126 it is 42, so position 1 of 3 gives offset 14, and position 3 brings the thumb right
    // up to the second arrow.
    const long long free = Arrow2Start() - Arrow1End() - ThumbLength();
    m_nThumbOffset = static_cast<int>(free * m_nPos / MaxPos());
}

RECT CSkinScrollBar::GetPartRect(int nPart) const
{
    // Parts meet edge to edge: with A 16, o 14 and L 126, the first page area is 16 to 30, the
    // thumb 30 to 156, the second page area 156 to 184. Without a thumb, o and L are 0 and the
    // second page area covers the whole track.
    const int A = Arrow1End(), o = m_nThumbOffset, L = ThumbLength();
    int from = 0, to = 0;
    switch (nPart) {
    case PART_ARROW1:
        return m_rcArrow1;
    case PART_ARROW2:
        return m_rcArrow2;
    case PART_PAGE1:
        from = A;
        to = A + o;
        break;
    case PART_THUMB:
        from = A + o;
        to = A + o + L;
        break;
    case PART_PAGE2:
        from = A + o + L;
        to = Arrow2Start();
        break;
    default:
        return {};
    }
    const RECT& across = m_rcArrow1;
    return m_bVertical ? RECT { across.left, from, across.right, to } : RECT { from, across.top, to, across.bottom };
}

int CSkinScrollBar::HitTest(POINT pt, unsigned nParts) const
{
    // Bit n of nParts admits part n, and the loop relies on the parts being numbered in sequence.
    // PtInRect leaves out the right and bottom edges, so a point on a shared edge belongs to one
    // part only, and an empty part is never hit.
    for (int part = PART_ARROW1; part <= PART_ARROW2; ++part) {
        if (!(nParts & (1u << part)))
            continue;
        const RECT rc = GetPartRect(part);
        if (::PtInRect(&rc, pt))
            return part;
    }
    return PART_NONE;
}

BOOL CSkinScrollBar::AtEnd() const
{
    // Only the arrows can be at an end; for any other pressed part this is FALSE. With 9 of 12
    // rows visible, the second arrow is at its end from position 3.
    return (m_nPressed == PART_ARROW1 && m_nPos == 0) || (m_nPressed == PART_ARROW2 && m_nPos + m_nVisible >= m_nTotal);
}

// ---------------------------------------------------------------------------- drawing

void CSkinScrollBar::Cell(int nColumn, int nRow, int xSrc, int ySrc, int x, int y, int cx, int cy)
{
    // Callers may pass a piece that has shrunk to nothing, for instance on a very short thumb.
    if (cx <= 0 || cy <= 0)
        return;
    // The skin picture is read as a grid of square cells whose side is the bar's thickness: for a
    // bar 16 wide, column 2 in row 1 starts at 32, 16.
    const int s = Thickness();
    ::BitBlt(m_hdcBack, x, y, cx, cy, m_hdcSkin, nColumn * s + xSrc, nRow * s + ySrc, SRCCOPY);
}

void CSkinScrollBar::Render()
{
    if (!m_hdcBack || !m_hdcSkin)
        return;
    // The picture is fetched anew for each drawing, so no bitmap handle is kept between calls.
    HBITMAP hbmSkin = GetMahJongApp()->m_themeMgr.GetBitmap("Scrollbar.bmp");
    if (!hbmSkin)
        return;
    HGDIOBJ hOld = ::SelectObject(m_hdcSkin, hbmSkin);
    // A vertical bar uses index 1 of the column pairs: columns 0 and 1 for the arrows, 2 for the
    // thumb and 3 for the track.
    const int s = Thickness(), v = m_bVertical ? 1 : 0;
    // Along the bar, a piece of a cell from offset "from" of length n placed at "at".
    auto piece = [&](int nColumn, int nRow, int from, int at, int n) {
        if (m_bVertical)
            Cell(nColumn, nRow, 0, from, 0, at, s, n);
        else
            Cell(nColumn, nRow, from, 0, at, 0, n, s);
    };
    const int A = Arrow1End(), B = Arrow2Start();
    // Repeats the track cell and cuts the last one: from 16 to 184 in steps of 16, the piece at
    // 176 is 8 pixels long.
    for (int at = A; at < B; at += s)
        piece(kColTrack[v], 0, 0, at, std::min(s, B - at));
    // The skin row shows the state, and pressed wins over hot: 2 while pressed, 1 under the mouse,
    // 0 otherwise.
    auto row = [&](int nPart) { return m_nPressed == nPart ? 2 : m_nHot == nPart ? 1 : 0; };
    Cell(kColArrow1[v], row(PART_ARROW1), 0, 0, m_rcArrow1.left, m_rcArrow1.top, s, s);
    Cell(kColArrow2[v], row(PART_ARROW2), 0, 0, m_rcArrow2.left, m_rcArrow2.top, s, s);

    const int L = ThumbLength();
    if (m_nThumbWidth > 0 && m_nThumbHeight > 0) {
        const int c = kColThumb[v], r = row(PART_THUMB), start = A + m_nThumbOffset, end = start + L;
        if (m_bVertical) {
            // Caps from the cell's halves, the middle from 4-pixel strips of its middle row.
            const int top = std::min(s / 2, L), bottom = std::min(s - s / 2, L);
            piece(c, r, 0, start, top);
            const int midFrom = start + top, midTo = end - bottom;
            // The last strip is pulled back to overlap its neighbour instead of being cut. For a
            // middle from 38 to 148 it would start at 146 but is drawn at 144, so it ends exactly
            // at the cap.
            for (int at = midFrom; at < midTo; at += kStrip) {
                const int n = std::min(kStrip, midTo - midFrom);
                piece(c, r, s / 2 - kStrip / 2, std::min(at, midTo - n), n);
            }
            piece(c, r, s - bottom, end - bottom, bottom);
        } else {
            // A whole cell, half-cell pieces from 5 pixels in, the cell's right half at the end.
            const int first = std::min(s, L), half = s / 2, last = std::min(s - half, L);
            piece(c, r, 0, start, first);
            // The last middle piece is cut to fit: for s 16 and a thumb of 50, pieces of 8 stand
            // at 16, 24 and 32 from its start, then one of 2 at 40, and the end piece fills the
            // last 8.
            for (int at = start + first; at < end - last; at += half)
                piece(c, r, 5, at, std::min(half, end - last - at));
            piece(c, r, half, end - last, last);
        }
    }
    ::SelectObject(m_hdcSkin, hOld);
}

// RDW_UPDATENOW has the paint done before the call returns, so the bar keeps up with a drag. It
// shows what Render last drew.
void CSkinScrollBar::Repaint() { RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW); }

// ---------------------------------------------------------------------------- messages

int CSkinScrollBar::OnCreate(LPCREATESTRUCT lpcs) { return CWnd::OnCreate(lpcs); }

void CSkinScrollBar::OnDestroy()
{
    if (m_hdcSkin)
        ::DeleteDC(m_hdcSkin);
    // The handles are nulled so that the destructor does not free them a second time and late
    // calls to Render or OnPaint do nothing.
    m_hdcSkin = nullptr;
    if (m_hdcBack) {
        ::SelectObject(m_hdcBack, m_hbmOld);
        ::DeleteDC(m_hdcBack);
    }
    m_hdcBack = nullptr;
    if (m_hbmBack)
        ::DeleteObject(m_hbmBack);
    m_hbmBack = nullptr;
    m_hbmOld = nullptr;
    CWnd::OnDestroy();
}

void CSkinScrollBar::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_hdcBack) {
        RECT rc;
        GetClientRect(&rc);
        ::BitBlt(hdc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, m_hdcBack, 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL CSkinScrollBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinScrollBar::OnSize(UINT nType, int cx, int cy)
{
    // The arrows and the thumb are measured from the client area, so a new size makes the old
    // rectangles useless.
    RecalcLayout();
    CWnd::OnSize(nType, cx, cy);
}

void CSkinScrollBar::OnLButtonDown(UINT, CPoint point)
{
    m_nPressed = HitTest(point, kAllParts);
    m_nGrabOffset = 0;
    switch (m_nPressed) {
    case PART_ARROW1:
        // These steps pass FALSE for the redraw because the Render and Repaint at the end also
        // have to show the pressed part.
        ScrollBy(-1, FALSE, 0, 0);
        break;
    case PART_PAGE1:
        ScrollBy(-kPageRows, FALSE, 0, 0);
        break;
    case PART_THUMB:
        // Remembers how far into the thumb it was grabbed, so that it does not jump to the
        // pointer. A press at 50, with the arrow ending at 16 and offset 14, gives 20.
        m_nGrabOffset = Along(point) - m_nThumbOffset - Arrow1End();
        break;
    case PART_PAGE2:
        ScrollBy(kPageRows, FALSE, 0, 0);
        break;
    case PART_ARROW2:
        ScrollBy(1, FALSE, 0, 0);
        break;
    default:
        break;
    }
    // The first step has been taken above. The timer starts only if the pressed arrow can still
    // move the position, so a click at the end sets none going.
    if ((m_nPressed == PART_ARROW1 && m_nPos > 0) || (m_nPressed == PART_ARROW2 && m_nPos + m_nVisible < m_nTotal)) {
        m_bRepeating = TRUE;
        SetTimer(TIMER_REPEAT, kRepeatMs, nullptr);
    }
    Render();
    Repaint();
    Default();
}

// With CS_DBLCLKS the second of two quick clicks arrives as a double click. Treated as a press, it
// still counts when an arrow is clicked rapidly.
void CSkinScrollBar::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }

void CSkinScrollBar::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_REPEAT) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // A hidden bar must not go on scrolling its owner.
    if (!IsWindowVisible()) {
        KillTimer(TIMER_REPEAT);
        return;
    }
    if (!m_bRepeating) {
        KillTimer(TIMER_REPEAT);
    } else if (AtEnd()) {
        m_bRepeating = FALSE;
        KillTimer(TIMER_REPEAT);
    } else {
        ScrollBy(m_nPressed == PART_ARROW1 ? -1 : 1, FALSE, 0, 0);
        // Checked again after the step, so the timer stops with the step that reaches the end
        // instead of one tick later.
        if (AtEnd()) {
            m_bRepeating = FALSE;
            KillTimer(TIMER_REPEAT);
        }
        Render();
        Repaint();
    }
    CWnd::OnTimer(nIDEvent);
}

void CSkinScrollBar::OnMouseMove(UINT, CPoint point)
{
    // Windows reports one leave per request. OnMouseLeave clears the flag, so the next move over
    // the bar asks again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme { sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1 };
        ::TrackMouseEvent(&tme);
        m_bTracking = TRUE;
    }
    const int nHot = HitTest(point, kHotParts);
    // Mouse moves come in quickly, so the bar is drawn again only when the highlighted part
    // changes.
    if (nHot != m_nHot) {
        m_nHot = nHot;
        Render();
        Repaint();
    }
    if (m_nPressed == PART_THUMB) {
        // A track no longer than the thumb leaves no range to divide by: the drag moves nothing.
        const int nRange = Arrow2Start() - ThumbLength() - Arrow1End();
        if (nRange > 0) {
            const long long pos
                = static_cast<long long>(MaxPos()) * (Along(point) - m_nGrabOffset - Arrow1End()) / nRange;
            // A pointer dragged beyond either end gives a value outside the range, which is
            // dropped, so the last position stays.
            if (pos != m_nPos && pos >= 0 && pos <= MaxPos()) {
                Notify(static_cast<int>(pos));
                // The offset is computed again from the whole row number, so the thumb moves in
                // row steps and not pixel by pixel.
                SetPos(static_cast<int>(pos), FALSE);
                Render();
                Repaint();
            }
        }
    }
    Default();
}

void CSkinScrollBar::OnLButtonUp(UINT, CPoint)
{
    // Ends both kinds of held press: OnMouseMove stops dragging and the repeat timer is removed.
    m_nPressed = PART_NONE;
    m_bRepeating = FALSE;
    KillTimer(TIMER_REPEAT);
    Render();
    Repaint();
    Default();
}

void CSkinScrollBar::OnMouseLeave()
{
    // The bar does not capture the mouse: leaving it ends a drag.
    m_bTracking = FALSE;
    // If the pointer comes back with the button still down, nothing moves until a new press.
    m_nPressed = PART_NONE;
    m_bRepeating = FALSE;
    m_nHot = PART_NONE;
    KillTimer(TIMER_REPEAT);
    Render();
    Repaint();
}
