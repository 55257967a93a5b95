/*
 * Draws an owner-drawn push button from a strip of cells and keeps its hover and animation state.
 * SetBitmap comes first, on an existing window, since it sets the cell size, the shape and the
 * timer; SetStateFrames can then give each state its own run of cells. The mouse handlers go
 * through SetHover, which ties the hover flag to the mouse capture and repaints at once. OnTimer
 * counts m_nFrame up, while DrawItem wraps it and picks the cell.
 */
#include "skin/SkinButton.h"

#include "host/base/codepage.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "skin/Dib16.h"
#include "skin/GdiHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr UINT_PTR kFrameTimer = 1;

// -1 not read yet, else the cached answer.
int g_nWin9x = -1;

} // namespace

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSkinButton::CSkinButton()
    : m_nTimerId(-1)
    , m_nFrame(0)
    , m_hStrip(nullptr)
    , m_nStates(0)
    , m_nFirst {}
    , m_nFrames {}
    , m_nCellWidth(0)
    , m_nCellHeight(0)
    , m_hCursor(nullptr)
    , m_bHover(FALSE)
    , m_szText {}
    , m_hFont(nullptr)
    , m_crText(0)
{
    // GetWindowRgn copies into an existing region, so an empty one is made here for
    // ExcludeFromParentClip to reuse.
    m_rgnWork.CreateRectRgn(0, 0, 0, 0);
}

CSkinButton::~CSkinButton() = default;

void CSkinButton::SetCaption(LPCSTR text)
{
    // At most 31 bytes, never half a two-byte character.
    size_t n = 0;
    // With 30 single bytes taken so far, a two-byte character would need 32 and the loop stops at
    // 30. A lead byte right before the terminator counts as one, so the step cannot jump over the
    // end.
    while (text[n]) {
        size_t step = (IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1]) ? 2 : 1;
        if (n + step > sizeof m_szText - 1)
            break;
        n += step;
    }
    std::memcpy(m_szText, text, n);
    m_szText[n] = '\0';
}

void CSkinButton::SetBitmap(
    HBITMAP strip, int states, int regionState, int frameMs, LPCSTR text, HFONT font, COLORREF colour)
{
    if (!::IsWindow(m_hWnd))
        return;
    m_hStrip = strip;
    m_nStates = states;
    m_nFrame = 0;
    if (!strip)
        return;
    // No cell width can come of a count of 0: such a strip is left out as a null one is.
    if (states <= 0) {
        m_hStrip = nullptr;
        return;
    }
    BITMAP bm {};
    if (!::GetObject(strip, sizeof bm, &bm)) {
        m_hStrip = nullptr;
        return;
    }
    // A strip 102 pixels wide with 4 states gives cells of 25; the 2 columns left over on the
    // right are not drawn.
    m_nCellWidth = bm.bmWidth / states;
    m_nCellHeight = bm.bmHeight;
    for (int i = 0; i < 4; ++i) {
        // Only a strip of exactly 4 cells is mapped one cell to a state. With other counts the
        // zeros make DrawItem show cell 0 for each state until SetStateFrames sets the runs.
        m_nFirst[i] = states == 4 ? i : 0;
        m_nFrames[i] = states == 4 ? 1 : 0;
    }
    if (regionState >= 0 && regionState < states) {
        // The region is made from the whole strip and cut down to the first cell. SetWindowRgn
        // hands it to the system, so it is not deleted here.
        HRGN rgn = BitmapToRegion(strip, kMagenta);
        if (rgn) {
            HRGN cell = ::CreateRectRgn(0, 0, m_nCellWidth, m_nCellHeight);
            ::CombineRgn(rgn, rgn, cell, RGN_AND);
            ::DeleteObject(cell);
        }
        ::SetWindowRgn(m_hWnd, rgn, TRUE);
    } else {
        ::SetWindowRgn(m_hWnd, nullptr, TRUE);
    }
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_nCellWidth, m_nCellHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_nTimerId != -1) {
        KillTimer(static_cast<UINT_PTR>(m_nTimerId));
        m_nTimerId = -1;
    }
    m_bTicking = FALSE;
    m_nFrameMs = frameMs > 0 ? static_cast<UINT>(frameMs) : 0;
    if (frameMs > 0 && SetTimer(kFrameTimer, m_nFrameMs, nullptr)) {
        m_nTimerId = static_cast<int>(kFrameTimer);
        m_bTicking = TRUE;
    }
    if (text) {
        SetCaption(text);
        m_hFont = font;
        m_crText = colour;
    }
}

void CSkinButton::SetText(LPCSTR text, HFONT font, COLORREF colour)
{
    // An empty text leaves the old caption standing; SetBitmap with an empty, non-null text clears
    // it.
    if (!text || !*text || !font)
        return;
    SetCaption(text);
    m_hFont = font;
    m_crText = colour;
}

BOOL CSkinButton::SetStateFrames(const int first[4], const int count[4])
{
    if (!m_hStrip || !first || !count)
        return FALSE;
    // Everything is checked before anything is stored. In a strip of 6 cells, first 4 with count 3
    // ends at 7 and is refused.
    for (int i = 0; i < 4; ++i)
        if (first[i] < 0 || count[i] < 1 || first[i] + count[i] > m_nStates)
            return FALSE;
    for (int i = 0; i < 4; ++i) {
        m_nFirst[i] = first[i];
        m_nFrames[i] = count[i];
    }
    return TRUE;
}

int CSkinButton::ExcludeFromParentClip(CDC* parentDC)
{
    if (!parentDC || !IsWindowVisible())
        return 0;
    CRect rc;
    GetWindowRect(&rc);
    if (HWND parent = ::GetParent(m_hWnd))
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rc), 2);
    // Without a region of its own the button removes nothing (not a shape it had before).
    if (::GetWindowRgn(m_hWnd, m_rgnWork) == ERROR)
        ::SetRectRgn(m_rgnWork, 0, 0, 0, 0);
    // The window region counts from the window's corner, so it is moved to the button's place in
    // the parent's client area.
    m_rgnWork.OffsetRgn(rc.left, rc.top);
    return ::ExtSelectClipRgn(parentDC->m_hDC, m_rgnWork, RGN_DIFF);
}

void CSkinButton::SetHover(BOOL bHover)
{
    if (bHover) {
        m_bHover = TRUE;
        // While it holds the capture the button also gets the moves outside its area, which is how
        // OnMouseMove learns that the pointer has left.
        if (::GetCapture() != m_hWnd)
            ::SetCapture(m_hWnd);
        if (m_hCursor)
            ::SetCursor(m_hCursor);
    } else {
        m_bHover = FALSE;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CSkinButton::DrawTransparent(
    HDC hdc, int x, int y, int cx, int cy, HBITMAP bitmap, int xSrc, int ySrc, COLORREF key)
{
    if (IsWin95Or98()) {
        CDib16 dib;
        if (!dib.CreateFromBitmap(bitmap))
            return;
        dib.SetColorKey(key);
        RECT src { xSrc, ySrc, xSrc + cx, ySrc + cy };
        dib.DrawTransparent(hdc, &src, x, y);
        return;
    }
    HDC mem = ::CreateCompatibleDC(hdc);
    if (!mem)
        return;
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    ::TransparentBlt(hdc, x, y, cx, cy, mem, xSrc, ySrc, cx, cy, key);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

BOOL CSkinButton::IsWin95Or98()
{
    if (g_nWin9x < 0) {
        OSVERSIONINFO info {};
        info.dwOSVersionInfoSize = sizeof info;
        // Set before the query, so a failed one counts as another system and is not repeated.
        g_nWin9x = 0;
        if (::GetVersionEx(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && info.dwMajorVersion == 4
            && (info.dwMinorVersion == 0 || info.dwMinorVersion == 10))
            g_nWin9x = 1;
    }
    return g_nWin9x;
}

void CSkinButton::ForgetSystemVersion() { g_nWin9x = -1; }

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!m_hStrip || !dis)
        return;
    int state = 0;
    if (dis->itemState & ODS_DISABLED)
        state = 3;
    else if (dis->itemState & ODS_SELECTED)
        state = 2;
    else if (m_bHover)
        state = 1;
    // The frame counter is shared by the states. With first 4 and count 3, frames 0, 1 and 2 show
    // cells 4, 5 and 6, and frame 3 starts over at 4.
    if (m_nFrame >= m_nFrames[state])
        m_nFrame = 0;
    // A state of several cells that is drawn runs the frame timer again.
    if (m_nTimerId != -1 && !m_bTicking && m_nFrames[state] > 1)
        m_bTicking = SetTimer(static_cast<UINT_PTR>(m_nTimerId), m_nFrameMs, nullptr) != 0;
    int cell = m_nFirst[state] + m_nFrame;
    DrawTransparent(dis->hDC, dis->rcItem.left, dis->rcItem.top, m_nCellWidth, m_nCellHeight, m_hStrip,
        cell * m_nCellWidth, 0, kMagenta);
    if (m_szText[0] && m_hFont) {
        HGDIOBJ old = ::SelectObject(dis->hDC, m_hFont);
        int mode = ::SetBkMode(dis->hDC, TRANSPARENT);
        COLORREF colour = ::SetTextColor(dis->hDC, m_crText);
        RECT rc = dis->rcItem;
        ::DrawText(dis->hDC, m_szText, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        ::SetTextColor(dis->hDC, colour);
        ::SetBkMode(dis->hDC, mode);
        ::SelectObject(dis->hDC, old);
    }
}

void CSkinButton::OnTimer(UINT_PTR)
{
    ++m_nFrame;
    // The state DrawItem will draw: a state of one cell looks the same at every frame, and a
    // hidden button shows none, so the timer rests until DrawItem draws a state of several cells.
    const int state = !IsWindowEnabled() ? 3 : (GetState() & BST_PUSHED) ? 2 : m_bHover ? 1 : 0;
    if (m_nFrames[state] > 1 && IsWindowVisible()) {
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    } else if (m_nTimerId != -1 && m_bTicking) {
        // m_nTimerId is kept, as DrawItem needs it to start the timer again.
        KillTimer(static_cast<UINT_PTR>(m_nTimerId));
        m_bTicking = FALSE;
    }
    Default();
}

void CSkinButton::OnMouseMove(UINT nFlags, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    // Once the capture is held, further moves inside change nothing, which spares a repaint for
    // each of them.
    if (!rc.PtInRect(point))
        SetHover(FALSE);
    else if (::GetCapture() != m_hWnd && !(nFlags & MK_LBUTTON))
        SetHover(TRUE);
    Default();
}

void CSkinButton::OnLButtonDown(UINT, CPoint)
{
    if (!m_bHover)
        SetHover(TRUE);
    Default();
}

void CSkinButton::OnLButtonUp(UINT, CPoint)
{
    // The standard button finishes the click before SetHover gives up the capture.
    Default();
    SetHover(FALSE);
}

void CSkinButton::OnKillFocus(CWnd*)
{
    Default();
    SetHover(FALSE);
}

void CSkinButton::OnDestroy()
{
    Default();
    if (m_nTimerId != -1) {
        KillTimer(static_cast<UINT_PTR>(m_nTimerId));
        m_nTimerId = -1;
    }
    m_bTicking = FALSE;
}

BOOL CSkinButton::OnEraseBkgnd(CDC*) { return TRUE; }
