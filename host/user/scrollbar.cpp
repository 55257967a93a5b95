/*
 * Keeps the range, page and position of a window's horizontal and vertical scroll bars in the
 * window's own scroll array, and draws the bars from those numbers. Changes to the model go
 * through SetScrollInfo, which brings the values into agreement before anything is painted; the
 * position and range getters read through GetScrollInfo. ScrollBarInsets and PaintScrollBars use
 * the same system metrics and style bits, so the room reserved beside the client area has to match
 * the strips drawn there. ShowScrollBar switches style bits and has the frame recalculated,
 * leaving the model untouched.
 */
#include "host/user/scrollbar.h"

#include "host/base/error.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/user/internal.h"
#include "host/user/sysinfo.h"

#include <algorithm>

using namespace host;
using namespace host::user;

namespace {

// The highest position: max - page + 1, never below min.
int HighestPos(const Window::ScrollModel& m)
{
    // A page of 10 over 0..99 gives 90, the position at which the last page ends exactly on 99.
    // The sum is done in 64 bits because a large page or a very negative maximum would overflow an
    // int.
    const long long high = static_cast<long long>(m.nMax) - (m.nPage ? static_cast<long long>(m.nPage) - 1 : 0);
    return static_cast<int>(std::max<long long>(m.nMin, high));
}

// Null for any other bar code, SB_BOTH included, so callers must check before using the model.
Window::ScrollModel* ModelOf(Window& w, int bar) { return bar == SB_HORZ || bar == SB_VERT ? &w.scroll[bar] : nullptr; }

void Repaint(HWND hWnd, BOOL redraw)
{
    if (redraw)
        PaintNonClient(hWnd);
}

// A bar drawn in the classic look: two arrow buttons, the checkered channel and a raised thumb.
void PaintBar(HDC dc, const RECT& r, const Window::ScrollModel& m, bool vertical)
{
    const int along = vertical ? r.bottom - r.top : r.right - r.left;
    const int across = vertical ? r.right - r.left : r.bottom - r.top;
    // On a bar shorter than two full buttons the arrows shrink to half its length each, so the
    // channel never gets a negative length.
    const int arrow = std::min(across, along / 2);
    RECT first = r, second = r, channel = r;
    if (vertical) {
        first.bottom = r.top + arrow;
        second.top = r.bottom - arrow;
        channel.top = first.bottom;
        channel.bottom = second.top;
    } else {
        first.right = r.left + arrow;
        second.left = r.right - arrow;
        channel.left = first.right;
        channel.right = second.left;
    }
    DrawFrameControl(dc, &first, DFC_SCROLL, vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
    DrawFrameControl(dc, &second, DFC_SCROLL, vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
    // One WORD per row, since CreateBitmap expects each scan line padded to 16 bits.
    WORD pattern[8];
    for (int i = 0; i < 8; ++i)
        pattern[i] = static_cast<WORD>(i % 2 ? 0xAA : 0x55);
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, pattern);
    HBRUSH checker = CreatePatternBrush(bits);
    // A monochrome pattern brush takes its two colours from the DC's text and background colours,
    // so they are set before the fill and put back after it.
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_3DHIGHLIGHT));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_SCROLLBAR));
    FillRect(dc, &channel, checker);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    DeleteObject(checker);
    DeleteObject(bits);
    const int length = vertical ? channel.bottom - channel.top : channel.right - channel.left;
    const long long range = static_cast<long long>(m.nMax) - m.nMin + 1;
    // With a page covering the whole range there is nowhere to scroll, and the bar is left with
    // arrows and channel but no thumb.
    if (range <= 0 || length <= 0 || (m.nPage && m.nPage >= range))
        return;
    int thumb
        = m.nPage ? static_cast<int>(static_cast<long long>(length) * m.nPage / range) : GetSystemMetrics(SM_CXHTHUMB);
    // The minimum of 8 keeps the thumb visible for huge ranges; the channel length still wins when
    // it is smaller.
    thumb = std::min(length, std::max(thumb, 8));
    const int high = HighestPos(m);
    // The thumb travels over what the channel has left. With a channel of 200, range 0..99 and
    // page 10, the thumb is 20 long; position 45 of at most 90 starts it at 45 * 180 / 90 = 90,
    // and position 90 at 180, flush with the end.
    const int start = high > m.nMin ? static_cast<int>((static_cast<long long>(m.nPos) - m.nMin) * (length - thumb)
                          / (static_cast<long long>(high) - m.nMin))
                                    : 0;
    RECT t = channel;
    if (vertical) {
        t.top += start;
        t.bottom = t.top + thumb;
    } else {
        t.left += start;
        t.right = t.left + thumb;
    }
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

} // namespace

// The result holds a thickness for each side, not a rectangle with a position; sides without a bar
// stay 0.
RECT host::user::ScrollBarInsets(DWORD style, DWORD exStyle)
{
    RECT r { 0, 0, 0, 0 };
    if (style & WS_VSCROLL)
        ((exStyle & WS_EX_LEFTSCROLLBAR) ? r.left : r.right) = GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        r.bottom = GetSystemMetrics(SM_CYHSCROLL);
    return r;
}

void host::user::PaintScrollBars(const Window& w, HDC dc)
{
    // The bars lie just outside the client rectangle, so the DC must use the same coordinates as
    // rcClient.
    const RECT& c = w.rcClient;
    const bool left = (w.exStyle & WS_EX_LEFTSCROLLBAR) != 0;
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    if (w.style & WS_VSCROLL) {
        const RECT r
            = left ? RECT { c.left - cx, c.top, c.left, c.bottom } : RECT { c.right, c.top, c.right + cx, c.bottom };
        PaintBar(dc, r, w.scroll[SB_VERT], true);
    }
    if (w.style & WS_HSCROLL)
        PaintBar(dc, RECT { c.left, c.bottom, c.right, c.bottom + cy }, w.scroll[SB_HORZ], false);
    // Each bar spans only the client area's own width or height, so with both present the corner
    // square belongs to neither and is filled here.
    if ((w.style & WS_VSCROLL) && (w.style & WS_HSCROLL)) {
        const RECT box = left ? RECT { c.left - cx, c.bottom, c.left, c.bottom + cy }
                              : RECT { c.right, c.bottom, c.right + cx, c.bottom + cy };
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// Returns the position after clamping, which may differ from the one asked for: 95 in a range of
// 0..99 with page 10 comes back as 90. Failure returns 0, which is also a valid position.
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO lpsi, BOOL bRedraw)
{
    auto w = WinQuiet(hWnd);
    Window::ScrollModel* m = w ? ModelOf(*w, nBar) : nullptr;
    if (!m || !lpsi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Range first, then page, then position: each limit depends on the one before. A maximum below
    // the minimum collapses the range to the single value nMin.
    if (lpsi->fMask & SIF_RANGE) {
        m->nMin = lpsi->nMin;
        m->nMax = std::max(lpsi->nMin, lpsi->nMax);
    }
    const long long range = static_cast<long long>(m->nMax) - m->nMin + 1;
    if (lpsi->fMask & SIF_PAGE)
        m->nPage = static_cast<UINT>(std::min<long long>(lpsi->nPage, range));
    else if (m->nPage > range)
        m->nPage = static_cast<UINT>(range);
    if (lpsi->fMask & SIF_POS)
        m->nPos = lpsi->nPos;
    // Done even when no position was passed, because a new range or page can leave the old one out
    // of bounds. HighestPos is never below nMin, as std::clamp requires.
    m->nPos = std::clamp(m->nPos, m->nMin, HighestPos(*m));
    // Copied out before the window reference is dropped; m must not be used once painting has
    // started.
    const int pos = m->nPos;
    w.reset();
    Repaint(hWnd, bRedraw);
    return pos;
}

BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO lpsi)
{
    auto w = WinQuiet(hWnd);
    Window::ScrollModel* m = w ? ModelOf(*w, nBar) : nullptr;
    // A mask that asks for none of the known fields is an error; otherwise fields not asked for
    // keep the caller's values.
    if (!m || !lpsi || !(lpsi->fMask & SIF_ALL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpsi->fMask & SIF_RANGE) {
        lpsi->nMin = m->nMin;
        lpsi->nMax = m->nMax;
    }
    if (lpsi->fMask & SIF_PAGE)
        lpsi->nPage = m->nPage;
    if (lpsi->fMask & SIF_POS)
        lpsi->nPos = m->nPos;
    // nothing drags a standard bar here, so its track position is its position
    if (lpsi->fMask & SIF_TRACKPOS)
        lpsi->nTrackPos = m->nPos;
    return TRUE;
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw)
{
    // Read before SetScrollInfo overwrites it, as the previous position is what gets returned.
    const int old = GetScrollPos(hWnd, nBar);
    // Only SIF_POS is set, so range and page stay as they are and the new position is clamped to
    // them.
    SCROLLINFO si { sizeof si, SIF_POS, 0, 0, 0, nPos, 0 };
    if (!WinQuiet(hWnd) || (nBar != SB_HORZ && nBar != SB_VERT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return old;
}

int GetScrollPos(HWND hWnd, int nBar)
{
    SCROLLINFO si { sizeof si, SIF_POS, 0, 0, 0, 0, 0 };
    return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos)
{
    SCROLLINFO si { sizeof si, SIF_RANGE, 0, 0, 0, 0, 0 };
    // Both outputs are required, and neither is written unless the query succeeds.
    if (!lpMinPos || !lpMaxPos || !GetScrollInfo(hWnd, nBar, &si))
        return FALSE;
    *lpMinPos = si.nMin;
    *lpMaxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow)
{
    DWORD bits = wBar == SB_HORZ ? WS_HSCROLL
        : wBar == SB_VERT        ? WS_VSCROLL
        : wBar == SB_BOTH        ? WS_HSCROLL | WS_VSCROLL
                                 : 0;
    if (!bits || !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD style = static_cast<DWORD>(GetWindowLong(hWnd, GWL_STYLE));
    const DWORD next = bShow ? style | bits : style & ~bits;
    // Nothing to change counts as success and skips the frame recalculation.
    if (next == style)
        return TRUE;
    RECT before, after;
    GetClientRect(hWnd, &before);
    // The style has to be in place before SetWindowPos, whose SWP_FRAMECHANGED makes the window
    // work out its client area again with or without the bar.
    SetWindowLong(hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    GetClientRect(hWnd, &after);
    // A client rectangle starts at 0,0, so right and bottom are its width and height; WM_SIZE goes
    // out here only if one of them changed.
    if (after.right != before.right || after.bottom != before.bottom)
        SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.right, after.bottom));
    return TRUE;
}
