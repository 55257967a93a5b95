/*
 * Implements region handles on top of pixman's 32-bit regions. The creating functions turn their
 * shape into rectangles, or into one-row spans for curves and polygons, fill a Region and issue a
 * handle for it. The operations look the Region up from its handle and work on its pixels in
 * place, so a change shows through every holder of that handle. Rectangles are half-open
 * throughout: right and bottom lie outside. Functions that report a region's type get it from the
 * number of rectangles pixman holds.
 */
#include "host/gdi/internal.h"

#include "host/base/error.h"
#include "host/gdi/pixregion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::gdi {

// Pixman merges rectangles where it can, so two halves that meet along a full edge count as one
// and give SIMPLEREGION, while an L shape needs two and gives COMPLEXREGION.
int RegionType(const pixman_region32_t* r)
{
    int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(r));
    return n == 0 ? NULLREGION : (n == 1 ? SIMPLEREGION : COMPLEXREGION);
}

namespace {

HRGN IssueRegion(std::shared_ptr<Region> r)
{
    return static_cast<HRGN>(IssueHandle(HandleKind::GdiRegion, std::move(r)));
}

// A region from spans per row: spans[i] = {y, x1, x2}.
struct Span {
    int y, x1, x2;
};

// Each span becomes a box one row high: {5, 2, 8} turns into (2, 5)-(8, 6), six pixels. Empty
// spans are dropped, and when none are left the Region stays as constructed and still gets a
// handle.
HRGN RegionFromSpans(const std::vector<Span>& spans)
{
    auto r = std::make_shared<Region>();
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(spans.size());
    for (const Span& s : spans)
        if (s.x2 > s.x1)
            boxes.push_back({ s.x1, s.y, s.x2, s.y + 1 });
    if (!boxes.empty()) {
        // init_rects overwrites the structure without releasing what it held, so the old contents
        // are finished first.
        pixman_region32_fini(&r->m_rgn);
        pixman_region32_init_rects(&r->m_rgn, boxes.data(), static_cast<int>(boxes.size()));
    }
    return IssueRegion(r);
}

void Normalise(int& a, int& b)
{
    if (a > b)
        std::swap(a, b);
}

} // namespace

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

namespace host::gdi {

// The caller must have initialised out, since the pixels are added to what it already holds.
bool AddRegionTo(HRGN hrgn, pixman_region32_t* out, int dx, int dy)
{
    auto r = LookupRegion(hrgn);
    if (!r)
        return false;
    if (!dx && !dy) {
        pixman_region32_union(out, out, &r->m_rgn);
        return true;
    }
    // Translation works in place, so it is done on a copy; moving r->m_rgn itself would shift the
    // region for everyone who holds the handle.
    pixman_region32_t moved;
    pixman_region32_init(&moved);
    pixman_region32_copy(&moved, &r->m_rgn);
    pixman_region32_translate(&moved, dx, dy);
    pixman_region32_union(out, out, &moved);
    pixman_region32_fini(&moved);
    return true;
}

// The pixels are copied, so the caller keeps ownership of its own region and must still finish it.
HRGN CreateRegionOf(const pixman_region32_t* pixels)
{
    auto r = std::make_shared<Region>();
    pixman_region32_copy(&r->m_rgn, const_cast<pixman_region32_t*>(pixels));
    return IssueRegion(r);
}

} // namespace host::gdi

// Corners may come in either order. From (10, 10) to (20, 20) the region holds 100 pixels; a
// rectangle without area still yields a handle, not null.
HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    Normalise(left, right);
    Normalise(top, bottom);
    auto r = std::make_shared<Region>();
    if (right > left && bottom > top)
        pixman_region32_init_rect(
            &r->m_rgn, left, top, static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    return IssueRegion(r);
}

HRGN CreateRectRgnIndirect(const RECT* rc)
{
    if (!rc)
        return nullptr;
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// Builds the shape row by row: each row is the full width less an inset at both ends, which is
// zero between the rounded corners.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse)
{
    Normalise(left, right);
    Normalise(top, bottom);
    int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return CreateRectRgn(0, 0, 0, 0);
    // Half axes of the corner ellipse, limited so that opposite corners cannot overlap. Below one
    // pixel no rounding would show, so a plain rectangle is made.
    double a = std::min(std::abs(widthEllipse), w) / 2.0;
    double b = std::min(std::abs(heightEllipse), h) / 2.0;
    if (a < 1 || b < 1)
        return CreateRectRgn(left, top, right, bottom);
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(h));
    for (int y = top; y < bottom; ++y) {
        // dy is how far the row's centre lies beyond the centre line of the nearer corners. For a
        // 20 by 20 box with a 10 by 10 ellipse, row 0 has dy 4.5, so the inset is 5 - 5 * sqrt(1 -
        // 0.81) = 2.82, rounded to 3, and the span runs from 3 to 17.
        double cy = y + 0.5;
        double dy = 0;
        if (cy < top + b)
            dy = top + b - cy;
        else if (cy > bottom - b)
            dy = cy - (bottom - b);
        double inset = 0;
        if (dy > 0) {
            double t = dy / b;
            // The max keeps rounding error from handing sqrt a negative number.
            inset = a - a * std::sqrt(std::max(0.0, 1 - t * t));
        }
        int x1 = left + static_cast<int>(std::lround(inset));
        int x2 = right - static_cast<int>(std::lround(inset));
        spans.push_back({ y, x1, x2 });
    }
    return RegionFromSpans(spans);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    // An ellipse is a rounded rectangle whose corners take up the whole box. The absolute values
    // let reversed corners work, as they are only put in order by the call.
    return CreateRoundRectRgn(left, top, right, bottom, std::abs(right - left), std::abs(bottom - top));
}

HRGN CreateEllipticRgnIndirect(const RECT* rc)
{
    if (!rc)
        return nullptr;
    return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// Scan conversion: for every pixel row the crossings of the outline with the row's centre line are
// found and sorted, and the gaps between neighbours that the fill mode counts as inside become
// spans.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (!points || count < 2 || (fillMode != ALTERNATE && fillMode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int ymin = points[0].y, ymax = points[0].y;
    for (int i = 1; i < count; ++i) {
        ymin = std::min<int>(ymin, points[i].y);
        ymax = std::max<int>(ymax, points[i].y);
    }
    std::vector<Span> spans;
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    // A pixel belongs when its centre is inside the outline.
    for (int y = ymin; y < ymax; ++y) {
        double cy = y + 0.5;
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& p = points[i];
            // The last point joins back to the first, so the caller need not repeat it.
            const POINT& q = points[(i + 1) % count];
            // A horizontal edge never crosses a row's centre line, and would divide by zero below.
            if (p.y == q.y)
                continue;
            bool down = q.y > p.y;
            double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
            // Vertices are whole numbers and cy ends in .5, so no crossing falls on a vertex and
            // none is counted twice.
            if (cy < y0 || cy >= y1)
                continue;
            double x = p.x + (cy - p.y) * double(q.x - p.x) / double(q.y - p.y);
            xs.push_back({ x, down ? 1 : -1 });
        }
        std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // ALTERNATE counts crossings and fills after odd ones; WINDING adds directions and
            // fills while the sum is not zero. For directions 1, 1, -1, -1 the middle gap is
            // filled by WINDING (sum 2) but left out by ALTERNATE (count 2).
            wind += fillMode == ALTERNATE ? 1 : xs[i].dir;
            bool inside = fillMode == ALTERNATE ? (wind & 1) : wind != 0;
            if (!inside)
                continue;
            // Gives the first pixel whose centre is at or right of the crossing. In the triangle
            // (0, 0), (4, 0), (0, 4), row 1 is crossed at 0 and 2.5, which gives the span 0 to 2.
            // The same rounding at both ends lets shapes that share an edge meet without gap or
            // overlap.
            int x1 = static_cast<int>(std::ceil(xs[i].x - 0.5));
            int x2 = static_cast<int>(std::ceil(xs[i + 1].x - 0.5));
            if (x2 > x1)
                spans.push_back({ y, x1, x2 });
        }
    }
    return RegionFromSpans(spans);
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD count, const RGNDATA* data)
{
    // count is tested before the header is read, so a buffer too short to hold one is refused
    // untouched.
    if (!data || count < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER)
        || data->rdh.iType != RDH_RECTANGLES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (xform
        && (xform->eM11 != 1.0f || xform->eM12 != 0.0f || xform->eM21 != 0.0f || xform->eM22 != 1.0f
            || xform->eDx != 0.0f || xform->eDy != 0.0f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Computed in 64 bits because nCount * 16 can pass 32 bits: 0x10000000 rectangles would wrap
    // to 0. The test also has to come before the reserve, which trusts nCount.
    uint64_t need = uint64_t(data->rdh.dwSize) + uint64_t(data->rdh.nCount) * sizeof(RECT);
    if (need > count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The rectangles start where dwSize says, not at Buffer, so a longer header is accepted. That
    // offset need not be aligned, hence the memcpy for each one.
    const RECT* rects = reinterpret_cast<const RECT*>(reinterpret_cast<const uint8_t*>(data) + data->rdh.dwSize);
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(data->rdh.nCount);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        RECT rc;
        std::memcpy(&rc, rects + i, sizeof(RECT));
        if (rc.right > rc.left && rc.bottom > rc.top)
            boxes.push_back({ rc.left, rc.top, rc.right, rc.bottom });
    }
    auto r = std::make_shared<Region>();
    if (!boxes.empty()) {
        pixman_region32_fini(&r->m_rgn);
        // Takes overlapping and unordered rectangles.
        pixman_region32_init_rects(&r->m_rgn, boxes.data(), static_cast<int>(boxes.size()));
    }
    return IssueRegion(r);
}

// dst must already be a region; its pixels are replaced and it may also be one of the sources. The
// result is the new type, or ERROR.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode)
{
    auto d = LookupRegion(dst);
    auto a = LookupRegion(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    // Handled before src2 is looked up, because a copy takes no second source and CRgn::CopyRgn
    // passes null for it.
    if (mode == RGN_COPY) {
        pixman_region32_copy(&d->m_rgn, &a->m_rgn);
        return RegionType(&d->m_rgn);
    }
    auto b = LookupRegion(src2);
    if (!b)
        return ERROR;
    bool ok = true;
    switch (mode) {
    case RGN_AND:
        ok = pixman_region32_intersect(&d->m_rgn, &a->m_rgn, &b->m_rgn);
        break;
    case RGN_OR:
        ok = pixman_region32_union(&d->m_rgn, &a->m_rgn, &b->m_rgn);
        break;
    case RGN_DIFF:
        ok = pixman_region32_subtract(&d->m_rgn, &a->m_rgn, &b->m_rgn);
        break;
    case RGN_XOR: {
        // Exclusive or is (a - b) joined with (b - a). Both differences go to temporaries, since
        // dst may be a or b and must not change until both are known. Columns 0 to 10 and 5 to 15
        // leave 0 to 5 and 10 to 15.
        pixman_region32_t ab, ba;
        pixman_region32_init(&ab);
        pixman_region32_init(&ba);
        ok = pixman_region32_subtract(&ab, &a->m_rgn, &b->m_rgn) && pixman_region32_subtract(&ba, &b->m_rgn, &a->m_rgn)
            && pixman_region32_union(&d->m_rgn, &ab, &ba);
        pixman_region32_fini(&ab);
        pixman_region32_fini(&ba);
        break;
    }
    default:
        break;
    }
    return ok ? RegionType(&d->m_rgn) : ERROR;
}

int OffsetRgn(HRGN rgn, int dx, int dy)
{
    auto r = LookupRegion(rgn);
    if (!r)
        return ERROR;
    pixman_region32_translate(&r->m_rgn, dx, dy);
    return RegionType(&r->m_rgn);
}

int GetRgnBox(HRGN rgn, LPRECT rc)
{
    auto r = LookupRegion(rgn);
    if (!r || !rc)
        return ERROR;
    int type = RegionType(&r->m_rgn);
    // An empty region succeeds with an empty rectangle; on ERROR rc is left as it was.
    if (type == NULLREGION) {
        SetRectEmpty(rc);
        return type;
    }
    const pixman_box32_t* e = pixman_region32_extents(&r->m_rgn);
    SetRect(rc, e->x1, e->y1, e->x2, e->y2);
    return type;
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    auto r = LookupRegion(rgn);
    return r && pixman_region32_contains_point(&r->m_rgn, x, y, nullptr) ? TRUE : FALSE;
}

// TRUE as soon as one pixel is shared, not only when the whole rectangle is inside. Reversed
// corners count as empty here, unlike in CreateRectRgn.
BOOL RectInRegion(HRGN rgn, const RECT* rc)
{
    auto r = LookupRegion(rgn);
    if (!r || !rc || rc->right <= rc->left || rc->bottom <= rc->top)
        return FALSE;
    pixman_box32_t box { rc->left, rc->top, rc->right, rc->bottom };
    return pixman_region32_contains_rectangle(&r->m_rgn, &box) != PIXMAN_REGION_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    auto ra = LookupRegion(a);
    auto rb = LookupRegion(b);
    if (!ra || !rb)
        return ERROR;
    return pixman_region32_equal(&ra->m_rgn, &rb->m_rgn) ? TRUE : FALSE;
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom)
{
    auto r = LookupRegion(rgn);
    if (!r)
        return FALSE;
    Normalise(left, right);
    Normalise(top, bottom);
    // After this the region must be initialised again on both paths, even for an empty rectangle,
    // or the live handle would refer to released data.
    pixman_region32_fini(&r->m_rgn);
    if (right > left && bottom > top)
        pixman_region32_init_rect(
            &r->m_rgn, left, top, static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    else
        pixman_region32_init(&r->m_rgn);
    return TRUE;
}

DWORD GetRegionData(HRGN rgn, DWORD count, LPRGNDATA data)
{
    auto r = LookupRegion(rgn);
    if (!r)
        return 0;
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&r->m_rgn, &n);
    // Header plus one RECT for each rectangle: three need 32 + 3 * 16 = 80 bytes. ExtCreateRegion
    // accepts this same layout.
    DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + sizeof(RECT) * static_cast<size_t>(n));
    if (!data)
        return need;
    if (count < need)
        return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(n);
    data->rdh.nRgnSize = static_cast<DWORD>(sizeof(RECT) * static_cast<size_t>(n));
    if (n) {
        const pixman_box32_t* e = pixman_region32_extents(&r->m_rgn);
        data->rdh.rcBound = { e->x1, e->y1, e->x2, e->y2 };
    } else {
        data->rdh.rcBound = { 0, 0, 0, 0 };
    }
    RECT* out = reinterpret_cast<RECT*>(data->Buffer);
    for (int i = 0; i < n; ++i) {
        RECT rc { boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2 };
        std::memcpy(out + i, &rc, sizeof(RECT));
    }
    return need;
}
