// The drawing helpers the library's controls share: a double buffer over a drawing context, one
// begun on demand, a captured piece of a drawing context, a bitmap placed, tiled or stretched into
// a rectangle, and the library's module instance.
#pragma once

#include "host/gdi/dc.h"
#include "host/sys/module.h"
#include "skin/Dib16.h"

// Drawing goes to the target's coordinates; the rectangle (or the target's clip box) is copied
// back when the buffer is destroyed, with the target's pixels copied in first when asked.
class CODMemDC : public CDC {
public:
    CODMemDC(CDC* target, const RECT* rect = nullptr, BOOL copyBackground = FALSE);
    ~CODMemDC() override;
    const RECT& GetRect() const { return m_rc; }
    // FALSE when no buffer could be made: draw to the target itself.
    BOOL IsBuffered() const { return m_bBuffered; }

protected:
    CDC* m_pTarget;
    RECT m_rc;
    HBITMAP m_hBitmap;
    HGDIOBJ m_hOldBitmap;
    BOOL m_bBuffered;
};

// A double buffer over a paint context: the clip box (in the context's logical coordinates)
// buffered and copied back at the end.
class CODBufferDC : public CODMemDC {
public:
    explicit CODBufferDC(CDC* paintDC)
        : CODMemDC(paintDC, nullptr, FALSE)
    {
    }
};

// A buffer of the rectangle's size with its origin at the rectangle's top-left: callers convert
// with ToLocal. End copies it to the target when asked; the destructor ends with copying.
class CODLazyMemDC : public CDC {
public:
    CODLazyMemDC();
    ~CODLazyMemDC() override;
    // The previously selected bitmap, or a non-null value when already begun.
    HGDIOBJ Begin(CDC* target, const RECT& rect);
    void End(BOOL flush);
    RECT* ToLocal(RECT* out, const RECT& rect) const;
    BOOL IsActive() const { return m_bActive; }

protected:
    BOOL m_bActive;
    RECT m_rc;
    HBITMAP m_hBitmap;
    HGDIOBJ m_hOldBitmap;
    CDC* m_pTarget;
};

// A 16-bit copy of a piece of a drawing context (a parent's pixels under a control), taken once.
class CODDibSnapshot : public CDib16 {
public:
    CODDibSnapshot() = default;
    // Captures first when nothing is captured, then draws the whole copy at the rectangle's top-left.
    BOOL Draw(CDC* dc, CDC* source, const RECT* rect, const POINT* sourcePoint);
    // The rectangle's size from the source at the point.
    BOOL Capture(CDC* source, const RECT* rect, const POINT* sourcePoint);
    void Reset();
    BOOL IsCaptured() const { return m_bCaptured; }

protected:
    BOOL m_bCaptured = FALSE;
};

// mode 3 tiles whole copies from the top-left (the last row and column may pass the edges);
// mode 1 copies once at the top-left, cut to the rectangle; any other mode stretches.
void DrawBitmapRect(CDC* dc, const RECT* rect, HBITMAP bitmap, int mode);

HINSTANCE GetLibInstance();

// The rectangle less border widths (left, top, right and bottom held in a RECT).
RECT ODDeflateRect(const RECT& rc, const RECT& widths);
// Solid strips of those widths along the rectangle's four sides.
void ODFillBorder(CDC* dc, const RECT& rc, const RECT& widths, COLORREF colour);
// Adds a region to a union that may not exist yet; the piece is consumed.
void ODJoinRegion(HRGN& all, HRGN piece);
