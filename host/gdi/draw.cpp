/*
 * Paints rectangles, regions, lines, polygons, edges and control parts onto the bitmap behind a
 * device context, for the GDI calls defined here. A typical call resolves its handles, maps
 * logical coordinates to device pixels, turns the brush or pen into a BrushInk, and hands
 * rectangles or region boxes to ForEachVisible, whose visible pieces FillSpanRect writes with a
 * raster operation. The DC's state in m_s links the calls: selected pen and brush, colours, raster
 * mode, and the current point that MoveToEx and LineTo pass on. Button marks, grips and arrows are
 * instead plotted pixel by pixel through SetPixelV. LineDDA draws nothing and only reports points
 * to a callback.
 */
#include "host/gdi/internal.h"

#include <algorithm>
#include <cstdlib>

namespace host::gdi {

// Gives the raw pixel value of the ink at a device position. Solid ink and ink without a brush
// return before dc or target is read, so such inks may leave those pointers unset.
uint32_t BrushInk::RawAt(int x, int y) const
{
    if (solid || !brush)
        return solidRaw;
    // Patterns are anchored at the brush origin rather than at the filled shape, so areas painted
    // separately with one origin join without a seam.
    int ox = x - dc->m_s.ptBrushOrg.x, oy = y - dc->m_s.ptBrushOrg.y;
    if (brush->m_lb.lbStyle == BS_HATCHED) {
        // The second modulo keeps the index in 0..7 left of or above the origin, where C++ gives a
        // negative remainder: ox = -3 gives -3 + 8 = 5.
        int hx = ((ox % 8) + 8) % 8, hy = ((oy % 8) + 8) % 8;
        bool on = false;
        switch (brush->m_lb.lbHatch) {
        case HS_HORIZONTAL:
            on = hy == 4;
            break;
        case HS_VERTICAL:
            on = hx == 4;
            break;
        case HS_FDIAGONAL:
            on = hx == hy;
            break;
        case HS_BDIAGONAL:
            // In the 8 by 8 cell this runs from the bottom-left pixel (0, 7) up to the top-right
            // pixel (7, 0).
            on = hx == 7 - hy;
            break;
        case HS_CROSS:
            on = hx == 4 || hy == 4;
            break;
        // Any remaining hatch value gets both diagonals.
        default:
            on = hx == hy || hx == 7 - hy;
            break;
        }
        return on ? fgRaw : bgRaw;
    }
    // Styles other than null, solid and hatched end up here, so such a brush needs a pattern
    // bitmap of non-zero size: it is dereferenced and its sides are divisors.
    const Bitmap* p = brush->m_pattern.get();
    int px = ((ox % p->m_nWidth) + p->m_nWidth) % p->m_nWidth;
    int py = ((oy % p->m_nHeight) + p->m_nHeight) % p->m_nHeight;
    uint32_t raw = p->GetRaw(px, py);
    // In a monochrome pattern a set bit takes the background colour and a clear bit the text
    // colour, as InkOf chose them. Colour patterns go through RGB because their pixel format may
    // differ from the target's.
    if (p->IsMono())
        return (raw & 1) ? bgRaw : fgRaw;
    return target->RawOfRgb(p->RgbOfRaw(raw));
}

// Converts a brush's colours to the surface's raw format once, so that filling needs no conversion
// per pixel except for colour patterns. The ink keeps plain pointers to the DC, the surface and
// the brush, so it must not outlive them.
BrushInk InkOf(DeviceContext& dc, const Brush* brush)
{
    BrushInk ink;
    ink.dc = &dc;
    ink.target = dc.Surface();
    // Handing back the fresh ink means "paint nothing", which relies on BrushInk starting with
    // none set.
    if (!brush || !ink.target || brush->m_lb.lbStyle == BS_NULL)
        return ink;
    ink.none = false;
    ink.brush = brush;
    switch (brush->m_lb.lbStyle) {
    case BS_SOLID:
        ink.solid = true;
        ink.solidRaw = ink.target->RawOfRgb(RgbFromColorref(brush->m_lb.lbColor));
        break;
    case BS_HATCHED:
        ink.solid = false;
        ink.fgRaw = ink.target->RawOfRgb(RgbFromColorref(brush->m_lb.lbColor));
        ink.bgRaw = ink.target->RawOfRgb(RgbFromColorref(dc.m_s.crBk));
        break;
    // These two colours matter to monochrome patterns alone; RawAt ignores them for a colour
    // pattern.
    default:
        ink.solid = false;
        ink.fgRaw = ink.target->RawOfRgb(RgbFromColorref(dc.m_s.crText));
        ink.bgRaw = ink.target->RawOfRgb(RgbFromColorref(dc.m_s.crBk));
        break;
    }
    return ink;
}

// Writes one rectangle of pixels without clipping. The rectangle must already lie on the surface
// with left <= right, which is why callers pass the pieces they get from ForEachVisible.
void FillSpanRect(DeviceContext& dc, const RECT& r, const BrushInk& ink, int rop2)
{
    Bitmap* b = dc.Surface();
    if (!b || ink.none)
        return;
    uint32_t mask = RawMask(b);
    for (int y = r.top; y < r.bottom; ++y) {
        // A solid copy does not depend on the old pixel, so at 32 bits the row can be filled
        // without reading the surface. Other depths, inks and raster modes take the slower loop.
        if (b->m_nBpp == 32 && ink.solid && rop2 == R2_COPYPEN) {
            uint32_t* row = reinterpret_cast<uint32_t*>(b->Row(y));
            std::fill(row + r.left, row + r.right, ink.solidRaw);
            continue;
        }
        for (int x = r.left; x < r.right; ++x) {
            uint32_t p = ink.solid ? ink.solidRaw : ink.RawAt(x, y);
            // The old pixel is an operand of the raster operation. The mask is applied afterwards
            // because an operation such as inversion can set bits that do not belong to the pixel.
            b->PutRaw(x, y, Rop2(rop2, p, b->GetRaw(x, y)) & mask);
        }
    }
}

// Region boxes do not overlap, so a box never repaints another's pixels. That matters for
// inverting modes, where a second pass would undo the first.
void FillDeviceRegion(DeviceContext& dc, const pixman_region32_t* rgn, const BrushInk& ink, int rop2)
{
    int n = 0;
    // The box array belongs to the region: it must not be freed, and the region must stay
    // unchanged during the loop.
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(rgn), &n);
    for (int i = 0; i < n; ++i)
        dc.ForEachVisible(RECT { boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2 },
            [&](const RECT& part) { FillSpanRect(dc, part, ink, rop2); });
}

// Takes logical coordinates and copies the colour whatever raster mode the DC has selected.
// DrawEdge builds its lines and its middle from this.
void FillSolid(DeviceContext& dc, const RECT& logical, COLORREF colour)
{
    Bitmap* b = dc.Surface();
    if (!b)
        return;
    BrushInk ink;
    ink.none = false;
    ink.solid = true;
    ink.solidRaw = b->RawOfRgb(RgbFromColorref(colour));
    RECT d = DeviceRect(dc, logical.left, logical.top, logical.right, logical.bottom);
    dc.ForEachVisible(d, [&](const RECT& part) { FillSpanRect(dc, part, ink, R2_COPYPEN); });
}

namespace {

void FillDevRect(DeviceContext& dc, RECT d, const BrushInk& ink, int rop2)
{
    dc.ForEachVisible(d, [&](const RECT& part) { FillSpanRect(dc, part, ink, rop2); });
}

// Only PS_NULL, or a missing pen or surface, yields an empty ink; every other pen style becomes
// solid ink in the pen's colour.
BrushInk PenInk(DeviceContext& dc)
{
    BrushInk ink;
    ink.dc = &dc;
    ink.target = dc.Surface();
    const Pen* p = dc.m_s.pen.get();
    if (!p || !ink.target || (p->m_lp.lopnStyle & PS_STYLE_MASK) == PS_NULL)
        return ink;
    ink.none = false;
    ink.solid = true;
    ink.solidRaw = ink.target->RawOfRgb(RgbFromColorref(p->m_lp.lopnColor));
    return ink;
}

// Widths of 0 and below count as one pixel. The value is used as device pixels, with no mapping
// applied.
int PenWidth(const DeviceContext& dc)
{
    const Pen* p = dc.m_s.pen.get();
    return p && p->m_lp.lopnWidth.x > 1 ? p->m_lp.lopnWidth.x : 1;
}

// A line in device coordinates without its last point; wide pens draw squares along it.
void DevLine(DeviceContext& dc, int x0, int y0, int x1, int y1, const BrushInk& ink)
{
    if (ink.none)
        return;
    int w = PenWidth(dc);
    // Bresenham stepping with dy held negative, so one error term serves all directions. From
    // (0,0) to (3,1): dx = 3, dy = -1, err = 2, and the points painted are (0,0), (1,0) and (2,1).
    // Equal ends paint nothing.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    while (!(x == x1 && y == y1)) {
        // Centres the square for odd widths: w = 3 reaches one pixel to each side. An even width
        // has its extra pixel to the right and below, so w = 2 starts at the point itself.
        int l = x - (w - 1) / 2, t = y - (w - 1) / 2;
        FillDevRect(dc, RECT { l, t, l + w, t + w }, ink, dc.m_s.nRop2);
        // Taken once before either step, so that both tests judge the same error even after the
        // first has changed err.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The pixels of r whose neighbours w across or h down are not all in r.
void Outline(const pixman_region32_t* r, int w, int h, pixman_region32_t* out)
{
    pixman_region32_t inner, shifted;
    pixman_region32_init(&inner);
    pixman_region32_init(&shifted);
    // A pixel stays in inner only if the pixels w to its left and right and h above and below are
    // all in r. For a 10 by 10 square with w = h = 2, inner is 2..8 on both axes and the result is
    // a ring two pixels thick. A shape no more than 2w wide or 2h high becomes all edge.
    pixman_region32_copy(&inner, const_cast<pixman_region32_t*>(r));
    const int shifts[4][2] = { { w, 0 }, { -w, 0 }, { 0, h }, { 0, -h } };
    for (const auto& s : shifts) {
        pixman_region32_copy(&shifted, const_cast<pixman_region32_t*>(r));
        pixman_region32_translate(&shifted, s[0], s[1]);
        pixman_region32_intersect(&inner, &inner, &shifted);
    }
    // The caller must have initialised out, and releases it.
    pixman_region32_subtract(out, const_cast<pixman_region32_t*>(r), &inner);
    pixman_region32_fini(&inner);
    pixman_region32_fini(&shifted);
}

// Fills a region (device coordinates) with the brush and outlines it with the pen.
void FillAndOutline(DeviceContext& dc, HRGN rgn)
{
    auto r = LookupRegion(rgn);
    if (!r)
        return;
    // The brush covers the whole region, edge included, so the pen has to come second to end up on
    // top.
    BrushInk brush = InkOf(dc, dc.m_s.brush.get());
    FillDeviceRegion(dc, &r->m_rgn, brush, dc.m_s.nRop2);
    BrushInk pen = PenInk(dc);
    if (!pen.none) {
        pixman_region32_t edge;
        pixman_region32_init(&edge);
        int w = PenWidth(dc);
        Outline(&r->m_rgn, w, w, &edge);
        FillDeviceRegion(dc, &edge, pen, dc.m_s.nRop2);
        pixman_region32_fini(&edge);
    }
}

} // namespace

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

// Copies the brush whatever the DC's raster mode is. A null brush paints nothing but still counts
// as success.
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    auto dc = LookupDC(hdc);
    auto b = LookupBrush(brush);
    if (!dc || !rc || !b)
        return 0;
    RECT d { dc->DX(rc->left), dc->DY(rc->top), dc->DX(rc->right), dc->DY(rc->bottom) };
    FillDevRect(*dc, d, InkOf(*dc, b.get()), R2_COPYPEN);
    return 1;
}

// The frame is one device pixel thick whatever the mapping, because the edges are offset after
// conversion.
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    auto dc = LookupDC(hdc);
    auto b = LookupBrush(brush);
    if (!dc || !rc || !b)
        return 0;
    RECT d { dc->DX(rc->left), dc->DY(rc->top), dc->DX(rc->right), dc->DY(rc->bottom) };
    // An empty or reversed rectangle succeeds without drawing.
    if (d.right <= d.left || d.bottom <= d.top)
        return 1;
    BrushInk ink = InkOf(*dc, b.get());
    FillDevRect(*dc, RECT { d.left, d.top, d.right, d.top + 1 }, ink, R2_COPYPEN);
    FillDevRect(*dc, RECT { d.left, d.bottom - 1, d.right, d.bottom }, ink, R2_COPYPEN);
    // The sides leave out the top and bottom rows, which already cover the corners.
    FillDevRect(*dc, RECT { d.left, d.top + 1, d.left + 1, d.bottom - 1 }, ink, R2_COPYPEN);
    FillDevRect(*dc, RECT { d.right - 1, d.top + 1, d.right, d.bottom - 1 }, ink, R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc)
{
    auto dc = LookupDC(hdc);
    if (!dc || !rc)
        return FALSE;
    // R2_NOT ignores the ink's colour, so none is set; clearing the none flag is enough to get
    // past the early return in FillSpanRect.
    BrushInk ink;
    ink.none = false;
    FillDevRect(*dc, DeviceRect(*dc, rc->left, rc->top, rc->right, rc->bottom), ink, R2_NOT);
    return TRUE;
}

// Drawn with XOR, so a second call with the same rectangle and mapping removes the frame again.
BOOL DrawFocusRect(HDC hdc, const RECT* rc)
{
    auto dc = LookupDC(hdc);
    if (!dc || !rc || !dc->Surface())
        return FALSE;
    RECT d = DeviceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
    BrushInk ink;
    ink.none = false;
    // The ink has no brush, so RawAt returns this value even though solid is not set. Keeping to
    // the low 24 bits leaves the top byte of a 32-bit pixel unchanged.
    ink.solidRaw = RawMask(dc->Surface()) & 0xFFFFFF;
    // Every other pixel of the frame, inverted.
    for (int x = d.left; x < d.right; ++x) {
        // Dots are counted from the rectangle's own corner, so the pattern moves with it.
        if (((x - d.left) & 1) == 0) {
            FillDevRect(*dc, RECT { x, d.top, x + 1, d.top + 1 }, ink, R2_XORPEN);
            // In a rectangle one pixel high, top and bottom are the same row, and a second XOR
            // would erase the dots just drawn. The column loop guards a width of one in the same
            // way.
            if (d.bottom - 1 > d.top)
                FillDevRect(*dc, RECT { x, d.bottom - 1, x + 1, d.bottom }, ink, R2_XORPEN);
        }
    }
    // The corner rows are skipped because the loop above has already handled them; XORing a corner
    // twice would cancel it.
    for (int y = d.top + 1; y < d.bottom - 1; ++y) {
        if (((y - d.top) & 1) == 0) {
            FillDevRect(*dc, RECT { d.left, y, d.left + 1, y + 1 }, ink, R2_XORPEN);
            if (d.right - 1 > d.left)
                FillDevRect(*dc, RECT { d.right - 1, y, d.right, y + 1 }, ink, R2_XORPEN);
        }
    }
    return TRUE;
}

namespace {
// A region's copy moved from logical to device coordinates.
bool DeviceCopy(const DeviceContext& dc, HRGN rgn, pixman_region32_t* out)
{
    // On failure out is left as it was, so callers initialise it first and release it whatever the
    // result.
    auto r = LookupRegion(rgn);
    if (!r)
        return false;
    pixman_region32_copy(out, &r->m_rgn);
    // Moves the region by where logical (0, 0) lands in device space; its size is not scaled.
    pixman_region32_translate(out, dc.DX(0), dc.DY(0));
    return true;
}
} // namespace

// Unlike FillRect, this honours the DC's raster mode.
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush)
{
    auto dc = LookupDC(hdc);
    auto b = LookupBrush(brush);
    if (!dc || !b)
        return FALSE;
    pixman_region32_t r;
    pixman_region32_init(&r);
    bool ok = DeviceCopy(*dc, rgn, &r);
    if (ok)
        FillDeviceRegion(*dc, &r, InkOf(*dc, b.get()), dc->m_s.nRop2);
    pixman_region32_fini(&r);
    return ok ? TRUE : FALSE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h)
{
    auto dc = LookupDC(hdc);
    auto b = LookupBrush(brush);
    // A shift of zero would compare the region with itself and find no edge along that axis, so
    // both thicknesses must be at least 1.
    if (!dc || !b || w < 1 || h < 1)
        return FALSE;
    pixman_region32_t r, edge;
    pixman_region32_init(&r);
    pixman_region32_init(&edge);
    bool ok = DeviceCopy(*dc, rgn, &r);
    if (ok) {
        Outline(&r, w, h, &edge);
        FillDeviceRegion(*dc, &edge, InkOf(*dc, b.get()), R2_COPYPEN);
    }
    pixman_region32_fini(&r);
    pixman_region32_fini(&edge);
    return ok ? TRUE : FALSE;
}

// Needs no brush: as in InvertRect, the ink merely has to be marked as present.
BOOL InvertRgn(HDC hdc, HRGN rgn)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    pixman_region32_t r;
    pixman_region32_init(&r);
    bool ok = DeviceCopy(*dc, rgn, &r);
    if (ok) {
        BrushInk ink;
        ink.none = false;
        FillDeviceRegion(*dc, &r, ink, R2_NOT);
    }
    pixman_region32_fini(&r);
    return ok ? TRUE : FALSE;
}

// Works like FillRgn but with the brush selected in the DC. If that brush paints nothing, the call
// still succeeds.
BOOL PaintRgn(HDC hdc, HRGN rgn)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    pixman_region32_t r;
    pixman_region32_init(&r);
    bool ok = DeviceCopy(*dc, rgn, &r);
    if (ok)
        FillDeviceRegion(*dc, &r, InkOf(*dc, dc->m_s.brush.get()), dc->m_s.nRop2);
    pixman_region32_fini(&r);
    return ok ? TRUE : FALSE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->m_s.ptCur;
    // The point is stored in logical units and converted when LineTo draws, so a mapping change in
    // between also moves the start of the line.
    dc->m_s.ptCur = { x, y };
    return TRUE;
}

// The end point is not painted, but it becomes the current point, so the next LineTo starts by
// painting it. The position advances even when the pen draws nothing.
BOOL LineTo(HDC hdc, int x, int y)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    POINT from = dc->m_s.ptCur;
    DevLine(*dc, dc->DX(from.x), dc->DY(from.y), dc->DX(x), dc->DY(y), PenInk(*dc));
    dc->m_s.ptCur = { x, y };
    return TRUE;
}

// Neither reads nor moves the current point. Each segment omits its last point and the next one
// supplies it, so the final point of the whole line stays unpainted.
BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    auto dc = LookupDC(hdc);
    if (!dc || !points || count < 2)
        return FALSE;
    BrushInk ink = PenInk(*dc);
    for (int i = 0; i + 1 < count; ++i)
        DevLine(*dc, dc->DX(points[i].x), dc->DY(points[i].y), dc->DX(points[i + 1].x), dc->DY(points[i + 1].y), ink);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    auto dc = LookupDC(hdc);
    if (!dc || !points || count < 2)
        return FALSE;
    // The vertices are converted once, so the fill region and the outline use identical device
    // points.
    std::vector<POINT> dev(points, points + count);
    for (POINT& p : dev)
        p = { dc->DX(p.x), dc->DY(p.y) };
    HRGN rgn = CreatePolygonRgn(dev.data(), count, dc->m_s.nPolyFill);
    // If no region comes back, the fill is skipped and the outline is still drawn. The looked-up
    // region goes out of scope before the handle is deleted.
    if (auto r = LookupRegion(rgn))
        FillDeviceRegion(*dc, &r->m_rgn, InkOf(*dc, dc->m_s.brush.get()), dc->m_s.nRop2);
    DeleteObject(rgn);
    BrushInk ink = PenInk(*dc);
    for (int i = 0; i < count; ++i) {
        const POINT& a = dev[i];
        // The modulo closes the shape: three points give the edges 0-1, 1-2 and 2-0. As every edge
        // starts where the previous one stopped, no vertex is missed.
        const POINT& b = dev[(i + 1) % count];
        DevLine(*dc, a.x, a.y, b.x, b.y, ink);
    }
    return TRUE;
}

// The pen lies wholly inside the rectangle rather than centred on its border, unlike the lines of
// Polygon.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    RECT d = DeviceRect(*dc, left, top, right, bottom);
    BrushInk pen = PenInk(*dc);
    BrushInk brush = InkOf(*dc, dc->m_s.brush.get());
    if (pen.none) {
        // Without a pen the filled area is one pixel smaller.
        FillDevRect(*dc, RECT { d.left, d.top, d.right - 1, d.bottom - 1 }, brush, dc->m_s.nRop2);
        return TRUE;
    }
    int w = PenWidth(*dc);
    // The brush gets just the area within the pen's bands. For 0..10 on both axes and w = 2 it
    // fills 2..8, so brush and pen never mix under a raster mode that reads the old pixel.
    FillDevRect(*dc, RECT { d.left + w, d.top + w, d.right - w, d.bottom - w }, brush, dc->m_s.nRop2);
    int rop = dc->m_s.nRop2;
    // The clamp stops a pen thicker than the rectangle from painting below it; the left band is
    // limited in the same way.
    FillDevRect(*dc, RECT { d.left, d.top, d.right, std::min<int>(d.top + w, d.bottom) }, pen, rop);
    if (d.bottom - w > d.top + w)
        FillDevRect(*dc, RECT { d.left, d.bottom - w, d.right, d.bottom }, pen, rop);
    FillDevRect(*dc, RECT { d.left, d.top + w, std::min<int>(d.left + w, d.right), d.bottom - w }, pen, rop);
    if (d.right - w > d.left + w)
        FillDevRect(*dc, RECT { d.right - w, d.top + w, d.right, d.bottom - w }, pen, rop);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int w, int h)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    RECT d = DeviceRect(*dc, left, top, right, bottom);
    // The region is built from device coordinates, as FillAndOutline expects, so it must not go
    // through DeviceCopy. The handle is temporary and deleted here.
    HRGN rgn = CreateRoundRectRgn(d.left, d.top, d.right, d.bottom, w, h);
    FillAndOutline(*dc, rgn);
    DeleteObject(rgn);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    RECT d = DeviceRect(*dc, left, top, right, bottom);
    // Built in device coordinates as in RoundRect, so the same fill and outline step applies
    // unchanged.
    HRGN rgn = CreateEllipticRgn(d.left, d.top, d.right, d.bottom);
    FillAndOutline(*dc, rgn);
    DeleteObject(rgn);
    return TRUE;
}

// Draws up to two nested one-unit rings, the outer first, each on what the previous one left of r.
// With both rings and BF_RECT on 0..20, the rings start at 0 and 1 and the middle is 2..18.
BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags)
{
    auto dc = LookupDC(hdc);
    if (!dc || !rc)
        return FALSE;
    RECT r = *rc;
    struct Ring {
        UINT raised, sunken;
        int tlRaised, brRaised, tlSunken, brSunken;
    };
    bool soft = flags & BF_SOFT;
    // Each row holds the raised and sunken flag bits of a ring, then its top-left and bottom-right
    // colours for raised and for sunken. BF_SOFT changes the top-left colours only.
    const Ring rings[2] = {
        { BDR_RAISEDOUTER, BDR_SUNKENOUTER, soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW,
            soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW, COLOR_3DHIGHLIGHT },
        { BDR_RAISEDINNER, BDR_SUNKENINNER, soft ? COLOR_3DLIGHT : COLOR_3DHIGHLIGHT, COLOR_3DSHADOW,
            soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT },
    };
    for (const Ring& ring : rings) {
        int tl = -1, br = -1;
        // Raised wins if both bits of a ring are set. A ring with neither bit is skipped and does
        // not shrink the rectangle.
        if (edge & ring.raised) {
            tl = ring.tlRaised;
            br = ring.brRaised;
        } else if (edge & ring.sunken) {
            tl = ring.tlSunken;
            br = ring.brSunken;
        } else {
            continue;
        }
        // Flat and mono edges lose the light and dark sides; mono decides the colour when both
        // flags are given.
        if (flags & (BF_FLAT | BF_MONO)) {
            tl = br = (flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW;
        }
        COLORREF ctl = GetSysColor(tl), cbr = GetSysColor(br);
        if (flags & BF_LEFT)
            FillSolid(*dc, RECT { r.left, r.top, r.left + 1, r.bottom }, ctl);
        if (flags & BF_TOP)
            FillSolid(*dc, RECT { r.left, r.top, r.right, r.top + 1 }, ctl);
        // Right and bottom come after left and top, so they own the top-right and bottom-left
        // corners they share.
        if (flags & BF_RIGHT)
            FillSolid(*dc, RECT { r.right - 1, r.top, r.right, r.bottom }, cbr);
        if (flags & BF_BOTTOM)
            FillSolid(*dc, RECT { r.left, r.bottom - 1, r.right, r.bottom }, cbr);
        // The rectangle shrinks only once all four sides are drawn, and only on the sides
        // requested, so an open side stays flush for the next ring and the middle.
        if (flags & BF_LEFT)
            ++r.left;
        if (flags & BF_TOP)
            ++r.top;
        if (flags & BF_RIGHT)
            --r.right;
        if (flags & BF_BOTTOM)
            --r.bottom;
    }
    if (flags & BF_MIDDLE)
        FillSolid(*dc, r, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
    // Without BF_ADJUST the caller's rectangle is left untouched; with it, the caller receives the
    // area inside the edges.
    if (flags & BF_ADJUST)
        *rc = r;
    return TRUE;
}

namespace {

// A check or radio box in the square of the rectangle's top-left.
BOOL DrawButtonBox(HDC hdc, const RECT& r, UINT state)
{
    const int s = std::min(r.right - r.left, r.bottom - r.top);
    if (s <= 0)
        return TRUE;
    const bool flat = (state & DFCS_FLAT) != 0;
    const bool checked = (state & DFCS_CHECKED) != 0;
    const COLORREF inside = GetSysColor((state & DFCS_INACTIVE) ? COLOR_3DFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor((state & DFCS_INACTIVE) ? COLOR_3DSHADOW : COLOR_WINDOWTEXT);
    RECT box { r.left, r.top, r.left + s, r.top + s };
    if ((state & 0xFF) == DFCS_BUTTONRADIO) {
        // a disc of the inside colour in a ring: shadow (flat) or shadow above, highlight below
        const double c = (s - 1) / 2.0, outer = s / 2.0;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const double dx = x - c, dy = y - c, d = dx * dx + dy * dy;
                if (d > outer * outer)
                    continue;
                COLORREF colour = inside;
                if (d > (outer - 1) * (outer - 1))
                    colour = flat || dx + dy < 0 ? GetSysColor(COLOR_3DSHADOW) : GetSysColor(COLOR_3DHIGHLIGHT);
                else if (checked && d <= (s / 6.0 + 0.5) * (s / 6.0 + 0.5))
                    colour = mark;
                SetPixelV(hdc, box.left + x, box.top + y, colour);
            }
        return TRUE;
    }
    HBRUSH brush = CreateSolidBrush(inside);
    FillRect(hdc, &box, brush);
    DeleteObject(brush);
    if (flat) {
        // System colour brushes are shared and not deleted, unlike the brush created above.
        FrameRect(hdc, &box, GetSysColorBrush(COLOR_3DSHADOW));
    } else {
        RECT edge = box;
        DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
    }
    if (checked && s >= 7) {
        // a tick: down from the left third to the bottom third, then up to the right
        const int x0 = box.left + s / 4, y0 = box.top + s / 2 - 1;
        const int n = s / 4, m = s / 2 - 1;
        for (int i = 0; i <= n; ++i)
            for (int t = 0; t < 3; ++t)
                SetPixelV(hdc, x0 + i, y0 + i + t - 1, mark);
        // Starts at 1 because the first stroke has already drawn the lowest point.
        for (int i = 1; i <= m; ++i)
            for (int t = 0; t < 3; ++t)
                SetPixelV(hdc, x0 + n + i, y0 + n - i + t - 1, mark);
    }
    return TRUE;
}

} // namespace

// Steps like DevLine and passes each point to the callback without drawing. The end point is not
// reported, so equal ends succeed without a single call.
BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data)
{
    if (!proc)
        return FALSE;
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        proc(x, y, data);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state)
{
    // The lookup here only checks the handle; the drawing below goes through public calls that
    // take hdc.
    if (!LookupDC(hdc) || !rc)
        return FALSE;
    if (type == DFC_BUTTON) {
        // The low byte selects the kind of control, while flags such as pushed, checked and
        // inactive sit above it. Other button kinds are refused.
        const UINT kind = state & 0xFF;
        return kind == DFCS_BUTTONCHECK || kind == DFCS_BUTTONRADIO ? DrawButtonBox(hdc, *rc, state) : FALSE;
    }
    if (type != DFC_SCROLL)
        return FALSE;
    const UINT kind = state & 0xFF;
    RECT r = *rc;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return TRUE;
    // Must come before the range test below, since the grip kinds have values above the arrow
    // kinds and would be rejected there.
    if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
        // three ridges of a highlight and two shadow lines toward the corner
        FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
        const bool mirrored = kind == DFCS_SCROLLSIZEGRIPRIGHT;
        const COLORREF ridge[3]
            = { GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW) };
        // anti-diagonals x + y = s + 1 + 4k + line of the corner square
        const int s = std::min(w, h);
        for (int k = 0; k < 3; ++k)
            for (int line = 0; line < 3; ++line)
                for (int x = 0; x < s - 1; ++x) {
                    // A step of 4 with three lines leaves one diagonal of face colour between
                    // ridges. For s = 16 the first line is x + y = 17 with 12 pixels, and the last
                    // is x + y = 27 with 2.
                    const int y = s + 1 + 4 * k + line - x;
                    if (y < 0 || y >= s - 1)
                        continue;
                    // Mirroring flips x within the corner square, so the ridges gather at the
                    // bottom-left. The outermost column and the bottom row stay clear in both
                    // forms.
                    const int px = mirrored ? r.left + (s - 1 - x) : r.right - s + x;
                    SetPixelV(hdc, px, r.bottom - s + y, ridge[line]);
                }
        return TRUE;
    }
    // The four arrow kinds are the lowest values, so one comparison rejects the rest.
    if (kind > DFCS_SCROLLRIGHT)
        return FALSE;
    const bool pushed = (state & DFCS_PUSHED) != 0;
    if (pushed) {
        FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
        HBRUSH shadow = GetSysColorBrush(COLOR_3DSHADOW);
        FrameRect(hdc, &r, shadow);
    } else {
        // BF_ADJUST is not passed, so r keeps its full size for the centring below.
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    // a solid triangle, a pixel down and right when pushed, greyed with a highlight when inactive
    const int s = std::min(w, h);
    // The base is 2 * height - 1 pixels wide: s = 17 gives height 4 and a base of 7. The minimum
    // of 2 keeps a recognisable arrow in tiny boxes.
    const int height = std::max(2, (s + 1) / 4);
    const int cx = r.left + w / 2 + (pushed ? 1 : 0) - (kind == DFCS_SCROLLLEFT ? 1 : 0);
    const int cy = r.top + h / 2 + (pushed ? 1 : 0) - (kind == DFCS_SCROLLUP ? 1 : 0);
    // Plots one arrow with its tip in row 0, shifted by (ox, oy). In an unpushed 17 by 17 box at
    // the origin, the up arrow has its tip at y = 5 and its base at y = 8.
    auto triangle = [&](int ox, int oy, COLORREF c) {
        for (int i = 0; i < height; ++i) {
            // row i from the tip: 2i + 1 pixels across
            for (int j = -i; j <= i; ++j) {
                int x = 0, y = 0;
                switch (kind) {
                case DFCS_SCROLLUP:
                    x = cx + j;
                    y = cy - height / 2 + i;
                    break;
                case DFCS_SCROLLDOWN:
                    x = cx + j;
                    y = cy + height / 2 - i;
                    break;
                case DFCS_SCROLLLEFT:
                    x = cx - height / 2 + i;
                    y = cy + j;
                    break;
                default:
                    x = cx + height / 2 - i;
                    y = cy + j;
                    break;
                }
                SetPixelV(hdc, x + ox, y + oy, c);
            }
        }
    };
    if (state & DFCS_INACTIVE) {
        // The highlight goes first, one pixel down and right, so the shadow arrow covers all but
        // its rim and looks engraved.
        triangle(1, 1, GetSysColor(COLOR_3DHIGHLIGHT));
        triangle(0, 0, GetSysColor(COLOR_3DSHADOW));
    } else {
        triangle(0, 0, GetSysColor(COLOR_BTNTEXT));
    }
    return TRUE;
}
