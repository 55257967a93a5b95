/*
 * Gives controls off-screen drawing over GDI, plus small helpers for bitmaps, borders and regions.
 * CODMemDC works by scope: its constructor makes the buffer and its destructor copies the picture
 * back, so the target must outlive it. CODLazyMemDC does the same between Begin and End and can be
 * begun again afterwards. The two differ in coordinates, since the first keeps the target's and
 * the second counts from 0,0. CODDibSnapshot instead keeps its pixels across many draws until
 * Reset.
 */
#include "odctrl/ODMemDC.h"

#include "host/gdi/region.h"

#include "skin/GdiHelpers.h"

#include <algorithm>

CODMemDC::CODMemDC(CDC* target, const RECT* rect, BOOL copyBackground)
    : m_pTarget(target)
    , m_rc {}
    , m_hBitmap(nullptr)
    , m_hOldBitmap(nullptr)
    , m_bBuffered(FALSE)
{
    if (!target)
        return;
    if (rect)
        m_rc = *rect;
    else
        target->GetClipBox(&m_rc);
    const int w = m_rc.right - m_rc.left, h = m_rc.bottom - m_rc.top;
    // An empty rectangle stops here with m_bBuffered still FALSE, so the destructor copies
    // nothing.
    if (w <= 0 || h <= 0 || !CreateCompatibleDC(target))
        return;
    m_hBitmap = CreateCompatibleBitmap(target->m_hDC, w, h);
    if (!m_hBitmap)
        return;
    m_hOldBitmap = SelectObject(m_hBitmap);
    // With the rectangle starting at (50, 20), a point drawn at (50, 20) lands on bitmap pixel (0,
    // 0), so callers keep the target's coordinates.
    SetWindowOrg(m_rc.left, m_rc.top);
    if (copyBackground)
        BitBlt(m_rc.left, m_rc.top, w, h, target, m_rc.left, m_rc.top, SRCCOPY);
    m_bBuffered = TRUE;
}

CODMemDC::~CODMemDC()
{
    if (m_bBuffered) {
        m_pTarget->BitBlt(
            m_rc.left, m_rc.top, m_rc.right - m_rc.left, m_rc.bottom - m_rc.top, this, m_rc.left, m_rc.top, SRCCOPY);
        // GDI does not delete a bitmap that is still selected, so the old one goes back in first.
        SelectObject(m_hOldBitmap);
    }
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
}

CODLazyMemDC::CODLazyMemDC()
    : m_bActive(FALSE)
    , m_rc {}
    , m_hBitmap(nullptr)
    , m_hOldBitmap(nullptr)
    , m_pTarget(nullptr)
{
}

CODLazyMemDC::~CODLazyMemDC() { End(TRUE); }

HGDIOBJ CODLazyMemDC::Begin(CDC* target, const RECT& rect)
{
    // The value 1 only marks a buffer already running; it is not a handle to select or delete.
    if (m_bActive)
        return reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(1));
    if (!target || !CreateCompatibleDC(target))
        return nullptr;
    m_pTarget = target;
    m_rc = rect;
    m_hBitmap = CreateCompatibleBitmap(target->m_hDC, rect.right - rect.left, rect.bottom - rect.top);
    m_hOldBitmap = m_hBitmap ? SelectObject(m_hBitmap) : nullptr;
    // The buffer counts as active even if no bitmap could be made, so that End still deletes the
    // context.
    m_bActive = TRUE;
    return m_hOldBitmap;
}

void CODLazyMemDC::End(BOOL flush)
{
    if (!m_bActive)
        return;
    // The source starts at 0,0 because Begin does not move the origin.
    if (flush && m_hBitmap)
        m_pTarget->BitBlt(m_rc.left, m_rc.top, m_rc.right - m_rc.left, m_rc.bottom - m_rc.top, this, 0, 0, SRCCOPY);
    if (m_hOldBitmap)
        SelectObject(m_hOldBitmap);
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_hOldBitmap = nullptr;
    // Dropping the context lets a later Begin create a new one on this object.
    DeleteDC();
    m_bActive = FALSE;
}

RECT* CODLazyMemDC::ToLocal(RECT* out, const RECT& rect) const
{
    *out = rect;
    // For a buffer begun at (100, 50), a rectangle at (110, 60) becomes one at (10, 10).
    OffsetRect(out, -m_rc.left, -m_rc.top);
    return out;
}

BOOL CODDibSnapshot::Capture(CDC* source, const RECT* rect, const POINT* sourcePoint)
{
    if (!source || !rect)
        return FALSE;
    // The old copy goes first, so a failure below leaves nothing captured rather than stale
    // pixels.
    Reset();
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    const POINT at = sourcePoint ? *sourcePoint : POINT { rect->left, rect->top };
    CDC mem;
    HBITMAP bmp = w > 0 && h > 0 ? CreateCompatibleBitmap(source->m_hDC, w, h) : nullptr;
    if (!bmp || !mem.CreateCompatibleDC(source)) {
        if (bmp)
            DeleteObject(bmp);
        return FALSE;
    }
    HGDIOBJ old = mem.SelectObject(bmp);
    mem.BitBlt(0, 0, w, h, source, at.x, at.y, SRCCOPY);
    mem.SelectObject(old);
    m_bCaptured = CreateFromBitmap(bmp);
    DeleteObject(bmp);
    return TRUE;
}

BOOL CODDibSnapshot::Draw(CDC* dc, CDC* source, const RECT* rect, const POINT* sourcePoint)
{
    if (!dc || !source || !rect)
        return FALSE;
    // Once captured, later changes in the source do not show until Reset.
    if (!m_bCaptured)
        Capture(source, rect, sourcePoint);
    CDib16::Draw(dc->m_hDC, nullptr, rect->left, rect->top);
    return TRUE;
}

void CODDibSnapshot::Reset()
{
    Destroy();
    m_bCaptured = FALSE;
}

void DrawBitmapRect(CDC* dc, const RECT* rect, HBITMAP bitmap, int mode)
{
    if (!dc || !rect || !bitmap)
        return;
    int bw = 0, bh = 0;
    if (!GetBitmapSize(bitmap, &bw, &bh) || bw <= 0 || bh <= 0)
        return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc))
        return;
    HGDIOBJ old = mem.SelectObject(bitmap);
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (mode == 3) {
        for (int y = rect->top; y < rect->bottom; y += bh)
            for (int x = rect->left; x < rect->right; x += bw)
                dc->BitBlt(x, y, bw, bh, &mem, 0, 0, SRCCOPY);
    } else if (mode == 1) {
        dc->BitBlt(rect->left, rect->top, std::min(bw, w), std::min(bh, h), &mem, 0, 0, SRCCOPY);
    } else {
        dc->StretchBlt(rect->left, rect->top, w, h, &mem, 0, 0, bw, bh, SRCCOPY);
    }
    mem.SelectObject(old);
}

HINSTANCE GetLibInstance()
{
    static const HINSTANCE s_hInstance = AfxGetInstanceHandle();
    return s_hInstance;
}

RECT ODDeflateRect(const RECT& rc, const RECT& widths)
{
    return RECT { rc.left + widths.left, rc.top + widths.top, rc.right - widths.right, rc.bottom - widths.bottom };
}

void ODFillBorder(CDC* dc, const RECT& rc, const RECT& widths, COLORREF colour)
{
    if (!dc)
        return;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    dc->FillSolidRect(rc.left, rc.top, widths.left, h, colour);
    dc->FillSolidRect(rc.right - widths.right, rc.top, widths.right, h, colour);
    // These strips run the full width and cross the side strips in the corners, which is harmless
    // with one colour.
    dc->FillSolidRect(rc.left, rc.top, w, widths.top, colour);
    dc->FillSolidRect(rc.left, rc.bottom - widths.bottom, w, widths.bottom, colour);
}

void ODJoinRegion(HRGN& all, HRGN piece)
{
    if (!piece)
        return;
    // The first piece becomes the union itself, so its ownership passes to the holder of the
    // union.
    if (!all) {
        all = piece;
        return;
    }
    CombineRgn(all, all, piece, RGN_OR);
    DeleteObject(piece);
}
