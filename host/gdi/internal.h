// The objects behind GDI handles. Only the gdi sources include this.
#pragma once

#include "host/base/handle.h"
#include "host/gdi/dc.h"

#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace host::gdi {

class GdiObject : public HandleObject {
public:
    bool m_bStock = false;
};

// Pixels as 0x00RRGGBB, the layout of a 32-bit DIB in memory (blue first).
inline uint32_t RgbFromColorref(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorrefFromRgb(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// Large pixel blocks are mapped pages of their own (nMapped bytes): zero until written, so a
// surface never drawn on costs no memory, and given back whole when the bitmap goes.
struct FreeBitmapBits {
    size_t nMapped = 0;
    void operator()(uint8_t* p) const;
};

class Bitmap : public GdiObject {
public:
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBpp = 0;
    int m_nStride = 0; // bytes per row, a multiple of 4
    bool m_bBottomUp = false;
    bool m_bDibSection = false;
    uint8_t* m_pBits = nullptr;
    using FreeBits = FreeBitmapBits;
    std::unique_ptr<uint8_t[], FreeBits> m_storage; // 64-byte aligned, so that rows of equal layout align alike
    uint32_t m_aMask[3] = { 0, 0, 0 }; // 16 and 32 bits
    int m_aShift[3] = { 0, 0, 0 };
    int m_aBits[3] = { 0, 0, 0 };
    std::vector<RGBQUAD> m_vColours; // 8 bits and fewer
    std::vector<uint32_t> m_vColourRgb;
    std::mutex m_lockNearest;
    std::vector<std::pair<uint32_t, uint32_t>> m_vNearest; // small cache rgb -> index

    // A monochrome device bitmap: its bits map to the text and background colours in blits.
    bool IsMono() const { return m_nBpp == 1 && !m_bDibSection; }
    uint8_t* Row(int y) const { return m_pBits + static_cast<size_t>(m_bBottomUp ? m_nHeight - 1 - y : y) * m_nStride; }
    static int StrideFor(int width, int bpp)
    {
        return static_cast<int>(((static_cast<int64_t>(width) * bpp + 31) / 32) * 4);
    }

    void SetMasks(uint32_t r, uint32_t g, uint32_t b);
    void SetColours(const RGBQUAD* colours, int count);

    uint32_t GetRaw(int x, int y) const;
    void PutRaw(int x, int y, uint32_t raw);
    uint32_t RgbOfRaw(uint32_t raw) const;
    uint32_t RawOfRgb(uint32_t rgb);
    uint32_t Get(int x, int y) const { return RgbOfRaw(GetRaw(x, y)); }
};

// Allocates a bitmap; null when the size is out of range or memory runs out.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool topDown, bool dibSection);
std::shared_ptr<Bitmap> StockMonoBitmap();
HBITMAP StockMonoBitmapHandle();

class Brush : public GdiObject {
public:
    LOGBRUSH m_lb {};
    std::shared_ptr<Bitmap> m_pattern; // pattern brushes: a private copy
};

class Pen : public GdiObject {
public:
    LOGPEN m_lp {};
};

class Palette : public GdiObject {
public:
    std::vector<PALETTEENTRY> m_vEntries;
};
const std::vector<PALETTEENTRY>& DefaultPaletteEntries();

class Region : public GdiObject {
public:
    Region() { pixman_region32_init(&m_rgn); }
    ~Region() override { pixman_region32_fini(&m_rgn); }
    pixman_region32_t m_rgn;
};
int RegionType(const pixman_region32_t* r);

struct FontObject;

struct DcState {
    HBITMAP hBitmap = nullptr;
    std::shared_ptr<Bitmap> bitmap;
    HBRUSH hBrush = nullptr;
    std::shared_ptr<Brush> brush;
    HPEN hPen = nullptr;
    std::shared_ptr<Pen> pen;
    HFONT hFont = nullptr;
    std::shared_ptr<GdiObject> font;
    HPALETTE hPalette = nullptr;
    COLORREF crBk = RGB(255, 255, 255);
    COLORREF crText = RGB(0, 0, 0);
    int nBkMode = OPAQUE;
    int nRop2 = R2_COPYPEN;
    int nStretchMode = BLACKONWHITE;
    int nPolyFill = ALTERNATE;
    int nMapMode = MM_TEXT;
    POINT ptCur { 0, 0 };
    POINT ptWinOrg { 0, 0 };
    POINT ptVpOrg { 0, 0 };
    POINT ptBrushOrg { 0, 0 };
    UINT nTextAlign = 0;
    int nCharExtra = 0;
    bool bClip = false;
    std::shared_ptr<pixman_region32_t> clip; // device coordinates; shared between saved states, copied on write
};

class DeviceContext : public HandleObject {
public:
    bool m_bDisplay = false; // over a surface its owner keeps
    DcState m_s;
    std::vector<DcState> m_vSaved;
    // SetBoundsRect: while on, what drawing reaches (device coordinates), kept apart from the
    // saved states.
    bool m_bBounds = false;
    mutable RECT m_rcBounds {};
    std::vector<RECT>* m_pvDrawn = nullptr; // CollectDrawnRects

    // Logical to device.
    int DX(int x) const { return x - m_s.ptWinOrg.x + m_s.ptVpOrg.x; }
    int DY(int y) const { return y - m_s.ptWinOrg.y + m_s.ptVpOrg.y; }
    Bitmap* Surface() const { return m_s.bitmap.get(); }
    // Calls fn(RECT) for each part of the device rectangle that is on the surface and inside the clip.
    template <class F> void ForEachVisible(RECT dev, F&& fn) const;
    // Whether any part of the device rectangle is on the surface and inside the clip.
    bool Meets(RECT dev) const
    {
        const Bitmap* b = Surface();
        RECT surf { 0, 0, b ? b->m_nWidth : 0, b ? b->m_nHeight : 0 };
        RECT r;
        if (!IntersectRect(&r, &dev, &surf))
            return false;
        if (!m_s.bClip)
            return true;
        pixman_box32_t box { r.left, r.top, r.right, r.bottom };
        return pixman_region32_contains_rectangle(m_s.clip.get(), &box) != PIXMAN_REGION_OUT;
    }
    void NoteDrawn(const RECT& part) const
    {
        if (m_bBounds)
            UnionRect(&m_rcBounds, &m_rcBounds, &part);
        if (m_pvDrawn)
            m_pvDrawn->push_back(part);
    }
};

std::shared_ptr<DeviceContext> LookupDC(HDC hdc);

// The class library's temporary wrappers live until the thread ends, one per handle met; every
// time a map has doubled, those whose handle is gone are dropped, so a map holds about twice the
// live handles at most.
constexpr size_t kTempPruneMin = 64;
// detach lets go of a wrapper's handle before the wrapper goes, so that it destroys nothing.
template <class Map, class Live, class Detach> void PruneTempMap(Map& map, size_t& pruneAt, Live live, Detach detach)
{
    if (map.size() < pruneAt)
        return;
    for (auto it = map.begin(); it != map.end();) {
        if (live(it->first)) {
            ++it;
            continue;
        }
        detach(*it->second);
        it = map.erase(it);
    }
    pruneAt = std::max(kTempPruneMin, 2 * map.size());
}
std::shared_ptr<Bitmap> LookupBitmap(HGDIOBJ h);
std::shared_ptr<Region> LookupRegion(HGDIOBJ h);
std::shared_ptr<Brush> LookupBrush(HGDIOBJ h);
std::shared_ptr<Pen> LookupPen(HGDIOBJ h);
std::shared_ptr<Palette> LookupPalette(HGDIOBJ h);

// IntersectRect for the drawing loops, in line: false (out unset) when nothing is common.
inline bool Intersect(RECT* out, const RECT& a, const RECT& b)
{
    RECT r { a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
        a.bottom < b.bottom ? a.bottom : b.bottom };
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    *out = r;
    return true;
}

template <class F> void DeviceContext::ForEachVisible(RECT dev, F&& fn) const
{
    const Bitmap* b = Surface();
    if (!b)
        return;
    RECT surf { 0, 0, b->m_nWidth, b->m_nHeight };
    RECT r;
    if (!Intersect(&r, dev, surf))
        return;
    if (!m_s.bClip) {
        NoteDrawn(r);
        fn(r);
        return;
    }
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(m_s.clip.get(), &n);
    for (int i = 0; i < n; ++i) {
        RECT c { boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2 };
        RECT part;
        if (Intersect(&part, r, c)) {
            NoteDrawn(part);
            fn(part);
        }
    }
}

// A 4-byte-aligned row cursor for the brush's colour at a device pixel (solid, hatch, pattern).
struct BrushInk {
    bool none = true;
    bool solid = true;
    uint32_t solidRaw = 0;
    const DeviceContext* dc = nullptr;
    const Brush* brush = nullptr;
    Bitmap* target = nullptr;
    uint32_t fgRaw = 0, bgRaw = 0;
    uint32_t RawAt(int x, int y) const;
};
BrushInk InkOf(DeviceContext& dc, const Brush* brush);

// Applies a binary mix mode (R2_*) to raw pixel values.
inline uint32_t Rop2(int mode, uint32_t pen, uint32_t dst)
{
    switch (mode) {
    case R2_BLACK:
        return 0;
    case R2_NOTMERGEPEN:
        return ~(pen | dst);
    case R2_MASKNOTPEN:
        return ~pen & dst;
    case R2_NOTCOPYPEN:
        return ~pen;
    case R2_MASKPENNOT:
        return pen & ~dst;
    case R2_NOT:
        return ~dst;
    case R2_XORPEN:
        return pen ^ dst;
    case R2_NOTMASKPEN:
        return ~(pen & dst);
    case R2_MASKPEN:
        return pen & dst;
    case R2_NOTXORPEN:
        return ~(pen ^ dst);
    case R2_NOP:
        return dst;
    case R2_MERGENOTPEN:
        return ~pen | dst;
    case R2_MERGEPENNOT:
        return pen | ~dst;
    case R2_MERGEPEN:
        return pen | dst;
    case R2_WHITE:
        return 0xFFFFFFFFu;
    default:
        return pen;
    }
}
uint32_t RawMask(const Bitmap* b);
// Whether transfers and text take their row paths (tests switch them off, see SetRowPaths).
bool RowPathsOn();

// Fills a device rectangle (already clipped) with the brush under a ternary raster operation
// that uses no source (PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS) or with a mix mode.
void FillSpanRect(DeviceContext& dc, const RECT& r, const BrushInk& ink, int rop2);
// Fills a device-coordinate region with the brush, clipped.
void FillDeviceRegion(DeviceContext& dc, const pixman_region32_t* rgn, const BrushInk& ink, int rop2);

} // namespace host::gdi

namespace host::gdi {
// A solid colour over a logical rectangle, clipped, without mix mode.
void FillSolid(DeviceContext& dc, const RECT& logical, COLORREF colour);
// A device rectangle from a logical one, normalised.
RECT DeviceRect(const DeviceContext& dc, int l, int t, int r, int b);
std::shared_ptr<pixman_region32_t> NewClip();
// The DC's visible region in device coordinates: surface bounds within the clip.
void VisibleRegion(const DeviceContext& dc, pixman_region32_t* out);
} // namespace host::gdi
