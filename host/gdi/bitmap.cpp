/*
 * Creates device bitmaps and DIB sections and converts pixels between them and DIB memory owned by
 * the caller. NewBitmap allocates zeroed pixels with a default format, which callers replace
 * through SetMasks or SetColours before Issue turns the object into a handle. A pixel crosses from
 * one format to another as raw value, then 0x00RRGGBB through RgbOfRaw, then raw value again
 * through RawOfRgb. DIB headers are read by ParseDib, and the resulting Bitmap may merely point at
 * the caller's bits without owning them. Depths of 8 bits or fewer depend on a colour table, whose
 * nearest-colour cache is guarded by a mutex and must be emptied when the table changes.
 */
#include "host/gdi/internal.h"

#include "host/base/error.h"
#include "host/gdi/rowcopy.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

namespace host::gdi {
namespace {

// 512 MiB; NewBitmap refuses anything larger.
constexpr int64_t kMaxBitmapBytes = int64_t(512) << 20;
// From this size on pixels are mapped pages of their own.
constexpr size_t kMappedBitmapBytes = size_t(128) << 10;
// Rounds mapped sizes up to whole pages, so that the deleter hands munmap the same length that
// mmap was given.
constexpr size_t kPageBytes = 4096;

// Position of the lowest set bit: 0x7C00 gives 10 and 0x03E0 gives 5. A zero mask gives 0, which
// the test of m in the loop ensures, as it would otherwise never end.
int LowBit(uint32_t m)
{
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

int BitCount(uint32_t m)
{
    int n = 0;
    // Each m &= m - 1 clears the lowest set bit, so the loop runs once per set bit: five times for
    // 0x03E0.
    for (; m; m &= m - 1)
        ++n;
    return n;
}

// A channel of n bits widened to 8 by repeating its bits.
inline uint32_t Widen(uint32_t v, int n)
{
    // A channel wider than 8 bits keeps its top 8; v must already be shifted down to bit 0 and fit
    // in n bits.
    if (n >= 8)
        return v >> (n - 8);
    // A channel with no mask reads as 0. It must leave here, as the loop below would not advance
    // with n at 0.
    if (n <= 0)
        return 0;
    // Repeating the bits maps the largest value to 255, which a plain shift would not. With n = 5
    // and v = 22 (10110), two rounds give 726 in 10 bits, and dropping the lowest 2 gives 181
    // (10110101); v = 31 gives 1023, then 255.
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
        out = (out << n) | v;
        filled += n;
    }
    return out >> (filled - 8);
}

} // namespace

// Shift and width are derived here once, as RgbOfRaw and RawOfRgb need them for each pixel.
// Changing m_aMask without this call would leave them stale. The arithmetic treats each mask as
// one unbroken run of bits.
void Bitmap::SetMasks(uint32_t r, uint32_t g, uint32_t b)
{
    m_aMask[0] = r;
    m_aMask[1] = g;
    m_aMask[2] = b;
    for (int i = 0; i < 3; ++i) {
        m_aShift[i] = LowBit(m_aMask[i]);
        m_aBits[i] = BitCount(m_aMask[i]);
    }
}

// Keeps two forms of the table in step: the RGBQUADs handed back to callers, and packed 0x00RRGGBB
// words for conversion and comparison. The colours must not point into this bitmap's own
// m_vColours, since assign may not read from the vector it overwrites.
void Bitmap::SetColours(const RGBQUAD* colours, int count)
{
    m_vColours.assign(colours, colours + count);
    m_vColourRgb.resize(count);
    for (int i = 0; i < count; ++i)
        m_vColourRgb[i]
            = (uint32_t(colours[i].rgbRed) << 16) | (uint32_t(colours[i].rgbGreen) << 8) | colours[i].rgbBlue;
    // Cached answers are indices into the old table and would now name the wrong colours.
    std::lock_guard<std::mutex> guard(m_lockNearest);
    m_vNearest.clear();
}

// The raw value is a table index up to 8 bits and the packed pixel above that. x and y must lie
// inside the bitmap.
uint32_t Bitmap::GetRaw(int x, int y) const
{
    const uint8_t* row = Row(y);
    switch (m_nBpp) {
    case 1:
        // The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 is byte 1
        // shifted right by 5; at 2 bits, x = 5 is byte 1 shifted by 4; at 4 bits, an even x is the
        // upper half.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2:
        return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8:
        return row[x];
    case 16:
        return reinterpret_cast<const uint16_t*>(row)[x];
    case 24:
        // Stored blue, green, red, so the assembled value is already 0x00RRGGBB and RgbOfRaw can
        // pass it through.
        return row[3 * x] | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
    default:
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
}

// The counterpart of GetRaw, with the same bit order. Below 8 bits several pixels share a byte, so
// it is read, changed and written back to keep the neighbours; bits of raw beyond the depth are
// dropped.
void Bitmap::PutRaw(int x, int y, uint32_t raw)
{
    uint8_t* row = Row(y);
    switch (m_nBpp) {
    case 1: {
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = (raw & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 2: {
        int sh = 6 - 2 * (x & 3);
        row[x >> 2] = uint8_t((row[x >> 2] & ~(3 << sh)) | ((raw & 3) << sh));
        break;
    }
    case 4: {
        int sh = (x & 1) ? 0 : 4;
        row[x >> 1] = uint8_t((row[x >> 1] & ~(15 << sh)) | ((raw & 15) << sh));
        break;
    }
    case 8:
        row[x] = uint8_t(raw);
        break;
    case 16:
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(raw);
        break;
    case 24:
        row[3 * x] = uint8_t(raw);
        row[3 * x + 1] = uint8_t(raw >> 8);
        row[3 * x + 2] = uint8_t(raw >> 16);
        break;
    default:
        reinterpret_cast<uint32_t*>(row)[x] = raw;
        break;
    }
}

// Gives 0x00RRGGBB whatever the depth, the common form in which formats meet.
uint32_t Bitmap::RgbOfRaw(uint32_t raw) const
{
    switch (m_nBpp) {
    case 16:
    case 32: {
        // The usual 32-bit layout needs no channel work; only the unused top byte is cleared.
        if (m_nBpp == 32 && m_aMask[0] == 0xFF0000 && m_aMask[1] == 0xFF00 && m_aMask[2] == 0xFF)
            return raw & 0xFFFFFF;
        uint32_t r = Widen((raw & m_aMask[0]) >> m_aShift[0], m_aBits[0]);
        uint32_t g = Widen((raw & m_aMask[1]) >> m_aShift[1], m_aBits[1]);
        uint32_t b = Widen((raw & m_aMask[2]) >> m_aShift[2], m_aBits[2]);
        return (r << 16) | (g << 8) | b;
    }
    case 24:
        return raw & 0xFFFFFF;
    default:
        // An index past the end of the table reads as black.
        return raw < m_vColourRgb.size() ? m_vColourRgb[raw] : 0;
    }
}

// The inverse of RgbOfRaw, as near as the format allows. Not const, because palette depths record
// their answer in the cache.
uint32_t Bitmap::RawOfRgb(uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    switch (m_nBpp) {
    case 16:
    case 32: {
        if (m_nBpp == 32 && m_aMask[0] == 0xFF0000 && m_aMask[1] == 0xFF00 && m_aMask[2] == 0xFF)
            return rgb;
        uint32_t c[3] = { (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF };
        uint32_t raw = 0;
        for (int i = 0; i < 3; ++i) {
            int n = m_aBits[i];
            // Narrow channels keep their top bits, wider ones are shifted up. With 5-5-5 masks,
            // 0xFF8040 becomes 31, 16 and 8, which combine to 0x7E08. A zero mask has width 0 and
            // contributes nothing.
            uint32_t v = n >= 8 ? c[i] << (n - 8) : c[i] >> (8 - n);
            raw |= (v << m_aShift[i]) & m_aMask[i];
        }
        return raw;
    }
    case 24:
        return rgb;
    default: {
        // Held for the search as well as the lookup, since both the scan and the insertion touch
        // the shared cache.
        std::lock_guard<std::mutex> guard(m_lockNearest);
        for (auto& [k, v] : m_vNearest)
            if (k == rgb)
                return v;
        // An empty table leaves the answer at index 0.
        uint32_t best = 0;
        int64_t bestD = INT64_MAX;
        for (size_t i = 0; i < m_vColourRgb.size(); ++i) {
            int dr = int((m_vColourRgb[i] >> 16) & 0xFF) - int((rgb >> 16) & 0xFF);
            int dg = int((m_vColourRgb[i] >> 8) & 0xFF) - int((rgb >> 8) & 0xFF);
            int db = int(m_vColourRgb[i] & 0xFF) - int(rgb & 0xFF);
            // Squared distance over the three channels. Against a black and white table, 0x808080
            // is 49152 from black and 48387 from white, so it becomes index 1.
            int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
            // Strictly less, so among equally near colours the lowest index wins; an exact match
            // ends the search.
            if (d < bestD) {
                bestD = d;
                best = uint32_t(i);
                if (d == 0)
                    break;
            }
        }
        // At most 64 colours are remembered. New ones go to the end, so the front is the oldest
        // insertion, however often it has been used.
        if (m_vNearest.size() >= 64)
            m_vNearest.erase(m_vNearest.begin());
        m_vNearest.emplace_back(rgb, best);
        return best;
    }
    }
}

// All bits a raw pixel can have: 15 at 4 bits, 0xFFFFFF at 24. Depth 32 is split off because
// shifting a 32-bit value by 32 is undefined.
uint32_t RawMask(const Bitmap* b) { return b->m_nBpp >= 32 ? 0xFFFFFFFFu : ((1u << b->m_nBpp) - 1); }

// nMapped tells where the pixels came from: non-zero is the length of a mapping, zero means heap
// memory. The wrong choice would hand a mapping to free or a heap block to munmap.
void FreeBitmapBits::operator()(uint8_t* p) const
{
    if (nMapped)
        munmap(p, nMapped);
    else
        std::free(p);
}

// Returns null for a size that is not positive, an unsupported depth, a bitmap over the limit, or
// failed allocation, without setting the last error; Issue does that. Pixels start as zero on both
// allocation paths.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool topDown, bool dibSection)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    // Kept in 64 bits so that stride * height is computed without 32-bit overflow before it meets
    // the limit.
    int64_t stride = Bitmap::StrideFor(width, bpp);
    if (stride * height > kMaxBitmapBytes)
        return nullptr;
    auto b = std::make_shared<Bitmap>();
    size_t bytes = static_cast<size_t>(stride * height);
    if (bytes >= kMappedBitmapBytes) {
        // 160000 bytes become 163840, which is 40 pages. The mask trick needs a page size that is
        // a power of two.
        const size_t mapped = (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
        // Anonymous mappings arrive zero-filled, so unlike the heap path this one needs no memset.
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        b->m_storage
            = std::unique_ptr<uint8_t[], Bitmap::FreeBits>(static_cast<uint8_t*>(p), Bitmap::FreeBits { mapped });
    } else {
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding to
        // 64. reset leaves the deleter as it was, so its nMapped must be 0 for the block to reach
        // free.
        b->m_storage.reset(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63))));
        if (!b->m_storage)
            return nullptr;
        std::memset(b->m_storage.get(), 0, bytes);
    }
    // Pixel access goes through m_pBits and ownership through m_storage. They agree here, while
    // DibView sets only m_pBits.
    b->m_pBits = b->m_storage.get();
    b->m_nWidth = width;
    b->m_nHeight = height;
    b->m_nBpp = bpp;
    b->m_nStride = static_cast<int>(stride);
    b->m_bBottomUp = !topDown;
    b->m_bDibSection = dibSection;
    // Defaults that match BI_RGB: 5-5-5 at 16 bits and 0x00RRGGBB at 32. Callers with another
    // format overwrite them afterwards.
    if (bpp == 16)
        b->SetMasks(0x7C00, 0x03E0, 0x001F);
    else if (bpp == 32)
        b->SetMasks(0xFF0000, 0xFF00, 0xFF);
    else if (bpp == 1) {
        RGBQUAD bw[2] = { { 0, 0, 0, 0 }, { 255, 255, 255, 0 } };
        b->SetColours(bw, 2);
    } else if (bpp <= 8) {
        // The default palette's colours, the rest black.
        std::vector<RGBQUAD> table(size_t(1) << bpp, RGBQUAD { 0, 0, 0, 0 });
        const auto& def = DefaultPaletteEntries();
        if (bpp == 8) {
            // The first ten default entries go to 0 to 9 and the next ten to 246 to 255, leaving
            // 10 to 245 black.
            for (int i = 0; i < 10; ++i) {
                table[i] = { def[i].peBlue, def[i].peGreen, def[i].peRed, 0 };
                table[246 + i] = { def[10 + i].peBlue, def[10 + i].peGreen, def[10 + i].peRed, 0 };
            }
        } else if (bpp == 4) {
            // The sixteen VGA colours.
            static const int kVga[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19 };
            // Entries 8 to 11 of the default palette are passed over, so indices 8 to 15 come from
            // entries 12 to 19.
            for (int i = 0; i < 16; ++i)
                table[i] = { def[kVga[i]].peBlue, def[kVga[i]].peGreen, def[kVga[i]].peRed, 0 };
        } else {
            static const int kFour[4] = { 0, 12, 7, 19 };
            for (int i = 0; i < 4; ++i)
                table[i] = { def[kFour[i]].peBlue, def[kFour[i]].peGreen, def[kFour[i]].peRed, 0 };
        }
        b->SetColours(table.data(), static_cast<int>(table.size()));
    }
    return b;
}

namespace {

// Turns a bitmap into a handle that shares ownership of it. A null from NewBitmap is reported as
// lack of memory whatever its cause, so callers can pass the result straight in.
HBITMAP Issue(std::shared_ptr<Bitmap> b)
{
    if (!b) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return static_cast<HBITMAP>(IssueHandle(HandleKind::GdiBitmap, std::move(b)));
}

// The format a DIB header describes: depth, masks and colour table, with the bits at top-first rows.
struct DibFormat {
    int width = 0, height = 0, bpp = 0;
    bool bottomUp = true;
    bool fields = false;
    uint32_t masks[3] = { 0, 0, 0 };
    std::vector<RGBQUAD> colours;
    int stride = 0;
};

// Returns false for a header it cannot use, possibly with f partly filled, so f counts only on
// success. hdc matters only for DIB_PAL_COLORS.
bool ParseDib(const BITMAPINFO* bmi, UINT usage, HDC hdc, DibFormat& f)
{
    if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    f.width = h.biWidth;
    // A negative height marks a top-down DIB: -50 means 50 rows, first row on top.
    f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    f.bottomUp = h.biHeight > 0;
    f.bpp = h.biBitCount;
    if (f.width <= 0 || f.height <= 0)
        return false;
    if (f.bpp != 1 && f.bpp != 2 && f.bpp != 4 && f.bpp != 8 && f.bpp != 16 && f.bpp != 24 && f.bpp != 32)
        return false;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        if (f.bpp != 16 && f.bpp != 32)
            return false;
        f.fields = true;
        std::memcpy(f.masks, table, sizeof(f.masks));
    } else if (h.biCompression == BI_RGB) {
        if (f.bpp == 16) {
            f.masks[0] = 0x7C00;
            f.masks[1] = 0x03E0;
            f.masks[2] = 0x001F;
        } else if (f.bpp == 32) {
            f.masks[0] = 0xFF0000;
            f.masks[1] = 0xFF00;
            f.masks[2] = 0xFF;
        }
    } else {
        return false;
    }
    if (f.bpp <= 8) {
        // A biClrUsed of 0 means a full table, and larger counts are cut to what the depth can
        // index: at 4 bits, 0 and 20 both read 16 entries.
        size_t n = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << f.bpp) : (size_t(1) << f.bpp);
        // Sized for the full depth even when fewer entries are given, so each possible index has a
        // colour, black where none was supplied.
        f.colours.resize(size_t(1) << f.bpp, RGBQUAD { 0, 0, 0, 0 });
        if (usage == DIB_PAL_COLORS) {
            auto dc = LookupDC(hdc);
            // Here the table holds 16-bit indices into the palette selected in the DC, or into the
            // default one when there is no DC or palette. An index beyond the palette takes its
            // entry 0.
            auto pal = dc && dc->m_s.hPalette ? LookupPalette(dc->m_s.hPalette) : nullptr;
            const auto& entries = pal ? pal->m_vEntries : DefaultPaletteEntries();
            const WORD* idx = reinterpret_cast<const WORD*>(table);
            for (size_t i = 0; i < n; ++i) {
                const PALETTEENTRY& e = idx[i] < entries.size() ? entries[idx[i]] : entries[0];
                f.colours[i] = { e.peBlue, e.peGreen, e.peRed, 0 };
            }
        } else {
            std::memcpy(f.colours.data(), table, n * sizeof(RGBQUAD));
        }
    }
    f.stride = Bitmap::StrideFor(f.width, f.bpp);
    return true;
}

// Replaces the defaults set by NewBitmap, or fills in a bare view. At 24 bits there is nothing to
// set, as the byte order is fixed.
void ApplyFormat(Bitmap& b, const DibFormat& f)
{
    if (f.bpp == 16 || f.bpp == 32)
        b.SetMasks(f.masks[0], f.masks[1], f.masks[2]);
    else if (f.bpp <= 8)
        b.SetColours(f.colours.data(), static_cast<int>(f.colours.size()));
}

} // namespace

// A bitmap over the caller's DIB bits, for the transfers that read them in place.
std::shared_ptr<Bitmap> DibView(const BITMAPINFO* bmi, UINT usage, HDC hdc, const void* bits)
{
    DibFormat f;
    if (!bits || !ParseDib(bmi, usage, hdc, f))
        return nullptr;
    // m_storage stays empty, so the view never frees the bits, and they must outlive it. The
    // const_cast is only to fit m_pBits; writing through such a view would change memory the
    // caller passed as const.
    auto b = std::make_shared<Bitmap>();
    b->m_nWidth = f.width;
    b->m_nHeight = f.height;
    b->m_nBpp = f.bpp;
    b->m_nStride = f.stride;
    b->m_bBottomUp = f.bottomUp;
    b->m_bDibSection = true;
    b->m_pBits = static_cast<uint8_t*>(const_cast<void*>(bits));
    ApplyFormat(*b, f);
    return b;
}

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (planes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A zero width or height gives a 1 by 1 monochrome bitmap instead of failing. Negative sizes
    // go on to NewBitmap, which refuses them.
    if (width == 0 || height == 0)
        return Issue(NewBitmap(1, 1, 1, true, false));
    auto b = NewBitmap(width, height, static_cast<int>(bitsPerPixel), true, false);
    if (b && bits) {
        // Device bitmap rows are word-aligned.
        int src = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
        // Copied row by row because the source stride may differ from the bitmap's. At 1 bit, 10
        // pixels take (10 + 15) / 16 * 2 = 2 source bytes and 17 pixels take 4.
        for (int y = 0; y < height; ++y)
            std::memcpy(b->Row(y), static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * src, src);
    }
    return Issue(b);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm)
{
    if (!bm)
        return nullptr;
    // bmWidthBytes is not consulted: rows are taken to be packed to 16-bit words, as CreateBitmap
    // expects.
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    auto dc = LookupDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (width <= 0 || height <= 0)
        return Issue(NewBitmap(1, 1, 1, true, false));
    const Bitmap* cur = dc->Surface();
    // The display, or a DC without a surface, counts as 32-bit.
    if (dc->m_bDisplay || !cur)
        return Issue(NewBitmap(width, height, 32, true, false));
    // The new bitmap is flagged as a DIB section when the selected one is, except at 1 bit. That
    // flag is what GetDIBColorTable and SetDIBColorTable check.
    auto b = NewBitmap(width, height, cur->m_nBpp, true, cur->m_bDibSection && cur->m_nBpp != 1);
    if (b) {
        // With masks or colours copied too, raw values mean the same in both bitmaps.
        if (cur->m_nBpp == 16 || cur->m_nBpp == 32)
            b->SetMasks(cur->m_aMask[0], cur->m_aMask[1], cur->m_aMask[2]);
        else if (cur->m_nBpp <= 8)
            b->SetColours(cur->m_vColours.data(), static_cast<int>(cur->m_vColours.size()));
    }
    return Issue(b);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    (void)offset;
    // Cleared first, so a caller sees null on each failure path below.
    if (bits)
        *bits = nullptr;
    DibFormat f;
    // Pixels are always allocated here, so a caller's file mapping section is refused.
    if (section || !ParseDib(bmi, usage, hdc, f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = NewBitmap(f.width, f.height, f.bpp, !f.bottomUp, true);
    if (!b) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ApplyFormat(*b, f);
    HBITMAP h = Issue(b);
    // The address of the first stored row, which for a bottom-up DIB is the bottom one. The bitmap
    // owns this memory, so the pointer lasts only as long as the bitmap does.
    if (h && bits)
        *bits = b->m_pBits;
    return h;
}

namespace {

// Copies bitmap rows from topRow into the DIB, through colours unless the formats agree.
void CopyRowsOut(const Bitmap& bmp, Bitmap& dib, int topRow)
{
    // Equal depth is not enough: 16 and 32 bits also need equal masks, and palette depths equal
    // colours, or the copied raw values would show differently. At 24 bits there is only one
    // layout.
    bool same = bmp.m_nBpp == dib.m_nBpp
        && (bmp.m_nBpp == 24 || (bmp.m_nBpp > 8 && std::memcmp(bmp.m_aMask, dib.m_aMask, sizeof(bmp.m_aMask)) == 0)
            || (bmp.m_nBpp <= 8 && bmp.m_vColourRgb == dib.m_vColourRgb));
    int bytes = std::min(bmp.m_nStride, dib.m_nStride);
    for (int r = 0; r < dib.m_nHeight; ++r) {
        if (same) {
            CopyRow(dib.Row(r), bmp.Row(topRow + r), static_cast<size_t>(bytes));
            continue;
        }
        // Each pixel goes through 0x00RRGGBB, and at palette depths RawOfRgb picks the nearest
        // entry. Both bitmaps must have the same width, which GetDIBits checks beforehand.
        for (int x = 0; x < bmp.m_nWidth; ++x)
            dib.PutRaw(x, r, dib.RawOfRgb(bmp.Get(x, topRow + r)));
    }
}

} // namespace

// Works in three ways: a biBitCount of 0 only reports the format; null bits fills in the header
// and colour table or masks; otherwise scans are copied as well. The first two return the bitmap's
// height, the last the number of scans copied.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT usage)
{
    auto b = LookupBitmap(bitmap);
    if (!b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biBitCount == 0) {
        // Only the bitmap's own format.
        h.biWidth = b->m_nWidth;
        h.biHeight = b->m_nHeight;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->m_nBpp);
        // At 16 bits the green mask tells 5-5-5, which BI_RGB implies, from other layouts such as
        // 5-6-5, which need their masks spelled out.
        h.biCompression = (b->m_nBpp == 16 && b->m_aMask[1] != 0x03E0) ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = static_cast<DWORD>(Bitmap::StrideFor(b->m_nWidth, b->m_nBpp) * b->m_nHeight);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return b->m_nHeight;
    }
    if (h.biWidth == 0)
        h.biWidth = b->m_nWidth;
    int wanted = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // A zero height is filled in as positive, which asks for a bottom-up DIB.
    if (wanted == 0) {
        h.biHeight = b->m_nHeight;
        wanted = b->m_nHeight;
    }
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return 0;
    h.biSizeImage = static_cast<DWORD>(Bitmap::StrideFor(h.biWidth, bpp) * wanted);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(bmi) + h.biSize);
    std::vector<RGBQUAD> colours;
    if (bpp <= 8) {
        // The bitmap's own colours at its own depth, else those of a fresh bitmap of that depth.
        colours = b->m_nBpp == bpp ? b->m_vColours : NewBitmap(1, 1, bpp, true, true)->m_vColours;
        // The full table for the depth is written behind the header, so the caller must leave room
        // for 2 to the power of bpp entries. For palette indices each entry is simply its own
        // number.
        if (usage == DIB_RGB_COLORS)
            std::memcpy(table, colours.data(), colours.size() * sizeof(RGBQUAD));
        else
            for (size_t i = 0; i < colours.size(); ++i)
                reinterpret_cast<WORD*>(table)[i] = static_cast<WORD>(i);
    } else if (h.biCompression == BI_BITFIELDS) {
        uint32_t* masks = reinterpret_cast<uint32_t*>(table);
        // Masks the caller has supplied choose the output format. Only when all three are zero are
        // defaults written, 5-6-5 at 16 bits.
        if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) {
            masks[0] = bpp == 16 ? 0xF800 : 0xFF0000;
            masks[1] = bpp == 16 ? 0x07E0 : 0xFF00;
            masks[2] = bpp == 16 ? 0x001F : 0xFF;
        }
    }
    if (!bits)
        return b->m_nHeight;
    // Rows are never stretched or cropped, so the widths must match.
    if (h.biWidth != b->m_nWidth)
        return 0;
    // The caller's buffer holds lines scans from start (scan 0 is the bottom row of a bottom-up DIB).
    int first = static_cast<int>(start);
    int count = std::min(static_cast<int>(lines), b->m_nHeight - first);
    if (count <= 0)
        return 0;
    bool bottomUp = h.biHeight > 0;
    // For a bitmap of 100 rows with start 10 and 20 lines, a bottom-up request covers rows 70 to
    // 89, as 100 - 10 - 20 = 70. A top-down one starts at row 10.
    int topRow = bottomUp ? b->m_nHeight - first - count : first;
    // A view over the caller's buffer that owns nothing. Its height is count and not the full DIB
    // height, so row positions are worked out within the scans the buffer holds.
    Bitmap dib;
    dib.m_nWidth = b->m_nWidth;
    dib.m_nHeight = count;
    dib.m_nBpp = bpp;
    dib.m_nStride = Bitmap::StrideFor(b->m_nWidth, bpp);
    dib.m_bBottomUp = bottomUp;
    dib.m_pBits = static_cast<uint8_t*>(bits);
    dib.m_bDibSection = true;
    if (bpp <= 8) {
        dib.SetColours(colours.data(), static_cast<int>(colours.size()));
    } else if (h.biCompression == BI_BITFIELDS) {
        const uint32_t* masks = reinterpret_cast<const uint32_t*>(table);
        dib.SetMasks(masks[0], masks[1], masks[2]);
    } else if (bpp == 16) {
        dib.SetMasks(0x7C00, 0x03E0, 0x001F);
    } else if (bpp == 32) {
        dib.SetMasks(0xFF0000, 0xFF00, 0xFF);
    }
    CopyRowsOut(*b, dib, topRow);
    return count;
}

// Returns the number of scans written, or 0 when the handle, header or width does not fit. The
// DibView serves for format and colours only; its rows are not used.
int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    auto b = LookupBitmap(bitmap);
    auto dib = DibView(bmi, usage, hdc, bits);
    if (!b || !dib || dib->m_nWidth != b->m_nWidth)
        return 0;
    int first = static_cast<int>(start);
    // Limited by the request, by the DIB's own height and by the rows the bitmap has left.
    int count = std::min({ static_cast<int>(lines), dib->m_nHeight - first, b->m_nHeight - first });
    if (count <= 0)
        return 0;
    // Scans counted from the DIB's first stored row; bitmap rows are top first.
    for (int s = first; s < first + count; ++s) {
        // Scan 0 of a bottom-up DIB is the bottom row: in a bitmap of 100 rows it lands in row 99.
        int row = dib->m_bBottomUp ? b->m_nHeight - 1 - s : s;
        // The caller's buffer holds only the scans given.
        const uint8_t* src = static_cast<const uint8_t*>(bits) + static_cast<size_t>(s - first) * dib->m_nStride;
        for (int x = 0; x < b->m_nWidth; ++x) {
            uint32_t raw;
            // Decodes as GetRaw does, but from src, because GetRaw would locate rows as if the
            // buffer held the whole DIB.
            switch (dib->m_nBpp) {
            case 1:
                raw = (src[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case 2:
                raw = (src[x >> 2] >> (6 - 2 * (x & 3))) & 3;
                break;
            case 4:
                raw = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
                break;
            case 8:
                raw = src[x];
                break;
            case 16:
                raw = reinterpret_cast<const uint16_t*>(src)[x];
                break;
            case 24:
                raw = src[3 * x] | (uint32_t(src[3 * x + 1]) << 8) | (uint32_t(src[3 * x + 2]) << 16);
                break;
            default:
                raw = reinterpret_cast<const uint32_t*>(src)[x];
                break;
            }
            // Converted through colour even between equal formats, so the top byte of a 0x00RRGGBB
            // pixel arrives as 0.
            b->PutRaw(x, row, b->RawOfRgb(dib->RgbOfRaw(raw)));
        }
    }
    return count;
}

// The header gives only the size; depth and colours follow the DC, or are 32-bit without one. bmi
// describes the initial bits, which are used only with CBM_INIT. The bitmap is returned even if no
// scan could be copied.
HBITMAP CreateDIBitmap(
    HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    if (!header)
        return nullptr;
    int w = header->biWidth;
    int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    HBITMAP bm = nullptr;
    auto dc = LookupDC(hdc);
    if (dc)
        bm = CreateCompatibleBitmap(hdc, w, h);
    else
        bm = Issue(NewBitmap(w, h, 32, true, false));
    if (bm && (init & CBM_INIT) && bits && bmi) {
        int hh = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
        SetDIBits(hdc, bm, 0, static_cast<UINT>(hh), bits, bmi, usage);
    }
    return bm;
}

// Rows come out top first, packed to 16-bit words without the bitmap's own stride. Null bits asks
// for the total size.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits)
{
    auto b = LookupBitmap(bitmap);
    if (!b || size < 0)
        return 0;
    int rowBytes = ((b->m_nWidth * b->m_nBpp + 15) / 16) * 2;
    LONG total = rowBytes * b->m_nHeight;
    if (!bits)
        return total;
    LONG done = 0;
    for (int y = 0; y < b->m_nHeight && done < size; ++y) {
        // The last row may be partial. A bitmap of 10 by 3 at 24 bits has 30-byte rows and 90
        // bytes in all; a size of 70 copies 30, 30 and 10.
        LONG n = std::min<LONG>(rowBytes, size - done);
        std::memcpy(static_cast<uint8_t*>(bits) + done, b->Row(y), n);
        done += n;
    }
    return done;
}

// Takes the layout GetBitmapBits gives. Input that ends early leaves the remaining pixels as they
// were, and the return value is the number of bytes used.
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits)
{
    auto b = LookupBitmap(bitmap);
    if (!b || !bits)
        return 0;
    int rowBytes = ((b->m_nWidth * b->m_nBpp + 15) / 16) * 2;
    LONG done = 0;
    for (int y = 0; y < b->m_nHeight && done < static_cast<LONG>(size); ++y) {
        LONG n = std::min<LONG>(rowBytes, static_cast<LONG>(size) - done);
        std::memcpy(b->Row(y), static_cast<const uint8_t*>(bits) + done, n);
        done += n;
    }
    return done;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours)
{
    auto dc = LookupDC(hdc);
    Bitmap* b = dc ? dc->Surface() : nullptr;
    // Only a DIB section with a colour table qualifies. The check on start also keeps the
    // subtraction below from wrapping: 16 colours with start 10 and count 20 yield 6.
    if (!b || !b->m_bDibSection || b->m_nBpp > 8 || !colours || start >= b->m_vColours.size())
        return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(b->m_vColours.size()) - start);
    std::memcpy(colours, b->m_vColours.data() + start, n * sizeof(RGBQUAD));
    return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colours)
{
    auto dc = LookupDC(hdc);
    Bitmap* b = dc ? dc->Surface() : nullptr;
    if (!b || !b->m_bDibSection || b->m_nBpp > 8 || !colours || start >= b->m_vColours.size())
        return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(b->m_vColours.size()) - start);
    // Edited in a copy and passed through SetColours, so that the packed colours and the
    // nearest-colour cache follow. The table keeps its size and the pixels their indices, so
    // existing pixels take on the new colours.
    std::vector<RGBQUAD> table = b->m_vColours;
    std::memcpy(table.data() + start, colours, n * sizeof(RGBQUAD));
    b->SetColours(table.data(), static_cast<int>(table.size()));
    return n;
}

BOOL GdiFlush() { return TRUE; }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    // The leading :: reaches the global function; without it the name would find this member. The
    // new handle goes to Attach, whose result is returned.
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}
