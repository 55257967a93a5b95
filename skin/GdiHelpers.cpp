/*
 * Creates, copies, stretches, tiles and keys out GDI bitmaps, turns their non-key pixels into
 * regions, and cuts text to a pixel width. Drawing selects the source into a short-lived memory DC
 * through BitmapDC, so a bitmap must not be selected into another DC at that time. The region
 * functions first convert to a 16-bit section, so that keys compare as RGB565 values, and then
 * scan its rows for runs. Bitmaps, regions and memory blocks that are returned belong to the
 * caller.
 */
#include "skin/GdiHelpers.h"

#include "skin/Dib16.h"

#include "host/base/codepage.h"
#include "host/user/clipboard.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The screen's context, released by the caller with DeleteDC.
HDC ScreenDC() { return CreateDC("DISPLAY", nullptr, nullptr, nullptr); }

// Builds a header and colour table in one buffer and makes a section from it. Null for a depth
// outside the switch, a size of zero or less, or a GDI failure.
HBITMAP CreateSectionWith(int cx, int cy, int bpp, void** bits, bool masksInTable)
{
    int colours = 0;
    switch (bpp) {
    case 1:
        colours = 2;
        break;
    case 2:
        colours = 4;
        break;
    case 4:
        colours = 16;
        break;
    case 8:
        colours = 256;
        break;
    case 16:
        // Three table entries hold the red, green and blue masks that BI_BITFIELDS expects.
        colours = 3;
        break;
    case 24:
    case 32:
        colours = 0;
        break;
    default:
        return nullptr;
    }
    // Rows are padded to four bytes: 5 pixels of 16 bits are 80 bits, (80 + 31) / 32 = 3 words, so
    // 12 bytes of which 10 carry pixels.
    int rowBytes = ((cx * bpp + 31) / 32) * 4;
    if (cx <= 0 || rowBytes <= 0 || cy <= 0)
        return nullptr;
    // At least three entries of room, because the masks may be written for depths that have no
    // colour table.
    std::vector<uint8_t> buffer(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * std::max(colours, 3));
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(buffer.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = cx;
    // A negative height makes the section top-down, so the first row in memory is the top one; the
    // region scan relies on this.
    h->biHeight = -cy;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bpp);
    h->biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
    h->biSizeImage = static_cast<DWORD>(cy * rowBytes);
    h->biClrUsed = static_cast<DWORD>(colours);
    auto* table = reinterpret_cast<RGBQUAD*>(buffer.data() + sizeof(BITMAPINFOHEADER));
    if (bpp == 16 || masksInTable) {
        // Five bits red, six green, five blue. Without the masks a 16-bit section would be 5-5-5
        // and RGB565 keys would not match.
        const DWORD masks[3] = { 0xF800, 0x07E0, 0x001F };
        std::memcpy(table, masks, sizeof(masks));
    } else if (bpp <= 8) {
        PALETTEENTRY entries[256] {};
        // The stock palette holds 20 colours, so in an 8-bit table the entries past those returned
        // stay black. The copy reorders the bytes, since RGBQUAD starts with blue and PALETTEENTRY
        // with red.
        UINT n = GetPaletteEntries(
            static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, static_cast<UINT>(colours), entries);
        for (UINT i = 0; i < n; ++i)
            table[i] = { entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0 };
    }
    HDC screen = ScreenDC();
    if (!screen)
        return nullptr;
    void* pixels = nullptr;
    HBITMAP bmp
        = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(buffer.data()), DIB_RGB_COLORS, &pixels, nullptr, 0);
    DeleteDC(screen);
    if (!bmp)
        return nullptr;
    // A caller that takes the pointer gets the pixels as GDI made them; otherwise they are cleared
    // here.
    if (bits)
        *bits = pixels;
    else
        std::memset(pixels, 0, h->biSizeImage);
    return bmp;
}

// A memory DC holding a bitmap for the length of a call.
struct BitmapDC {
    HDC hdc = nullptr;
    HGDIOBJ old = nullptr;
    BitmapDC(HDC compatible, HBITMAP bitmap)
    {
        hdc = CreateCompatibleDC(compatible);
        if (hdc)
            old = SelectObject(hdc, bitmap);
    }
    ~BitmapDC()
    {
        // The old bitmap goes back first: a bitmap still selected into a DC cannot be deleted by
        // its owner.
        if (hdc) {
            SelectObject(hdc, old);
            DeleteDC(hdc);
        }
    }
    // A copy would delete the same DC twice.
    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;
    // SelectObject gives null for a bad handle or a bitmap held by another DC, so both members
    // have to be set.
    explicit operator bool() const { return hdc && old; }
};

inline uint64_t Load4(const WORD* p)
{
    uint64_t v;
    // Copied rather than read through a cast pointer, because a run may start at an address that
    // is not a multiple of eight.
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Whether any of the four 16-bit lanes is zero.
inline bool HasZeroLane(uint64_t v) { return ((v - 0x0001000100010001ull) & ~v & 0x8000800080008000ull) != 0; }

// Covers the pixels that differ from the key with rectangles one row high, one for each run, and
// joins them in batches. Null when the whole picture is key; otherwise the caller owns the region.
HRGN RegionFromSection(const WORD* pixels, int width, int height, int stride, WORD key)
{
    constexpr int kBatch = 800;
    constexpr size_t kBufferSize = sizeof(RGNDATAHEADER) + kBatch * sizeof(RECT);
    // A header of 32 bytes plus 800 rectangles of 16 bytes.
    static_assert(kBufferSize == 12832);
    std::vector<uint8_t> buffer(kBufferSize);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    auto* rects = reinterpret_cast<RECT*>(buffer.data() + sizeof(RGNDATAHEADER));
    // The multiplication repeats the key in four lanes: 0xF81F becomes 0xF81FF81FF81FF81F.
    const uint64_t key4 = 0x0001000100010001ull * key;
    HRGN result = nullptr;
    DWORD count = 0;
    // Starts inverted, so that the first rectangle sets all four sides through min and max.
    RECT bound { 0x7fff, 0x7fff, 0, 0 };
    // Turns the collected rectangles into a region, merges it into the result, and resets count
    // and bound for the next batch.
    auto flush = [&](DWORD bytes) {
        data->rdh.dwSize = sizeof(RGNDATAHEADER);
        data->rdh.iType = RDH_RECTANGLES;
        data->rdh.nCount = count;
        data->rdh.nRgnSize = 0;
        data->rdh.rcBound = bound;
        HRGN part = ExtCreateRegion(nullptr, bytes, data);
        if (part) {
            if (result) {
                CombineRgn(result, result, part, RGN_OR);
                DeleteObject(part);
            } else {
                result = part;
            }
        }
        count = 0;
        bound = { 0x7fff, 0x7fff, 0, 0 };
    };
    for (int y = 0; y < height; ++y) {
        const WORD* row = reinterpret_cast<const WORD*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * stride);
        int x = 0;
        while (x < width) {
            // Four pixels a word while they are all key, or all not.
            while (x + 4 <= width && Load4(row + x) == key4)
                x += 4;
            while (x < width && row[x] == key)
                ++x;
            if (x >= width)
                break;
            // In a row of key, key, A, B, key the run starts at a = 2 and stops at x = 4, giving {
            // 2, y, 4, y + 1 }; right and bottom are exclusive.
            int a = x;
            // The XOR makes a lane zero where the pixel equals the key. A group of four that
            // contains a key pixel is left to the single steps below, which find the exact end.
            while (x + 4 <= width && !HasZeroLane(Load4(row + x) ^ key4))
                x += 4;
            while (x < width && row[x] != key)
                ++x;
            rects[count] = { a, y, x, y + 1 };
            bound.left = std::min<LONG>(bound.left, a);
            bound.top = std::min<LONG>(bound.top, y);
            bound.right = std::max<LONG>(bound.right, x);
            bound.bottom = std::max<LONG>(bound.bottom, y + 1);
            // Flushed as soon as the buffer is full, since the next rectangle would be written
            // past its end.
            if (++count == kBatch)
                flush(static_cast<DWORD>(kBufferSize));
        }
    }
    // The last, partly filled batch passes just the bytes it uses.
    if (count)
        flush(static_cast<DWORD>(sizeof(RGNDATAHEADER) + sizeof(RECT) * count));
    return result;
}

// The bitmap in a 16-bit section, so that keys compare as RGB565 values.
HBITMAP Section565(HBITMAP bitmap, int* cx, int* cy, WORD** pixels)
{
    // The caller deletes the returned section, and the pixel pointer is valid until then.
    if (!GetBitmapSize(bitmap, cx, cy))
        return nullptr;
    void* bits = nullptr;
    HBITMAP section = CreateDibSection(*cx, *cy, 16, &bits);
    if (!section)
        return nullptr;
    if (!StretchBitmapInto(section, bitmap, nullptr, nullptr, nullptr)) {
        DeleteObject(section);
        return nullptr;
    }
    *pixels = static_cast<WORD*>(bits);
    return section;
}

HRGN RegionAt(HBITMAP bitmap, int x, int y)
{
    int cx = 0, cy = 0;
    WORD* pixels = nullptr;
    HBITMAP section = Section565(bitmap, &cx, &cy, &pixels);
    if (!section)
        return nullptr;
    // Must equal the row size CreateSectionWith computes: for cx = 5 it is 13 & ~3 = 12 in both.
    int stride = (2 * cx + 3) & ~3;
    // -1 picks the last column or row; other coordinates outside the picture give null.
    int kx = x == -1 ? cx - 1 : x, ky = y == -1 ? cy - 1 : y;
    HRGN rgn = nullptr;
    if (kx >= 0 && kx < cx && ky >= 0 && ky < cy) {
        WORD key = reinterpret_cast<const WORD*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(ky) * stride)[kx];
        rgn = RegionFromSection(pixels, cx, cy, stride, key);
    }
    DeleteObject(section);
    return rgn;
}

} // namespace

HBITMAP CreateDibSection(int cx, int cy, int bpp, void** bits) { return CreateSectionWith(cx, cy, bpp, bits, false); }

HBITMAP CreateDibSection2(int cx, int cy, int bpp, void** bits) { return CreateSectionWith(cx, cy, bpp, bits, true); }

// Writes header, colour table and pixels in one block, without a file header. GetDIBits runs
// twice, first without a buffer to learn the image size, then to fetch the pixels. On failure out
// stays empty.
BOOL BitmapToPackedDibBytes(HBITMAP bitmap, DWORD compression, HPALETTE palette, std::vector<BYTE>& out)
{
    out.clear();
    BITMAP bm {};
    // BI_BITFIELDS is refused because the block reserves no room for masks above 8 bits.
    if (!bitmap || compression == BI_BITFIELDS || GetObjectType(bitmap) != OBJ_BITMAP
        || !GetObject(bitmap, sizeof(bm), &bm))
        return FALSE;
    if (!palette)
        palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    int bits = bm.bmPlanes * bm.bmBitsPixel;
    if (bits < 1 || bits > 32)
        return FALSE;
    // 256 entries for 8 bits, 2 for 1 bit, none above 8.
    size_t entries = bits <= 8 ? size_t(1) << bits : 0;
    HDC screen = ScreenDC();
    if (!screen)
        return FALSE;
    HPALETTE oldPalette = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * entries);
    // Looks up the address at each use, because the block is swapped for a larger one further
    // down.
    auto header = [&]() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); };
    header()->biSize = sizeof(BITMAPINFOHEADER);
    header()->biWidth = bm.bmWidth;
    header()->biHeight = bm.bmHeight;
    header()->biPlanes = 1;
    header()->biBitCount = static_cast<WORD>(bits);
    header()->biCompression = compression;
    BOOL ok = GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr,
                  reinterpret_cast<BITMAPINFO*>(block.data()), DIB_RGB_COLORS)
        != 0;
    if (ok) {
        uint64_t image = header()->biSizeImage;
        // GetDIBits may leave the size at 0, so it is computed: 10 pixels of 24 bits take ((240 +
        // 31) / 32) * 4 = 32 bytes a row. Compressed formats get half as much again, as their data
        // can outgrow the plain rows.
        if (image == 0) {
            image = ((uint64_t(bm.bmWidth) * bits + 31) / 32) * 4 * uint64_t(bm.bmHeight);
            if (compression != BI_RGB)
                image = image * 3 / 2;
        }
        size_t headerBytes = block.size();
        // Images above 512 MB are refused before memory is requested; the 64-bit size keeps the
        // product from wrapping.
        if (image > (uint64_t(512) << 20)) {
            ok = FALSE;
        } else {
            std::vector<BYTE> grown(headerBytes + static_cast<size_t>(image));
            std::memcpy(grown.data(), block.data(), headerBytes);
            block.swap(grown);
        }
        ok = ok
            && GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), block.data() + headerBytes,
                   reinterpret_cast<BITMAPINFO*>(block.data()), DIB_RGB_COLORS)
                != 0;
    }
    // The caller's palette must not stay selected in a DC that is about to go.
    if (oldPalette)
        SelectPalette(screen, oldPalette, FALSE);
    DeleteDC(screen);
    if (ok)
        out.swap(block);
    return ok;
}

HGLOBAL BitmapToPackedDib(HBITMAP bitmap, DWORD compression, HPALETTE palette)
{
    std::vector<BYTE> bytes;
    if (!BitmapToPackedDibBytes(bitmap, compression, palette, bytes) || bytes.empty())
        return nullptr;
    // Movable memory is what the clipboard requires of a block handed to it. The caller owns the
    // block until then.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

BOOL CopyBitmapToClipboard(HBITMAP bitmap)
{
    // The clipboard keeps a copy of the pixels, so the caller may delete its bitmap at once.
    int cx = 0, cy = 0;
    if (!GetBitmapSize(bitmap, &cx, &cy))
        return FALSE;
    void* bits = nullptr;
    HBITMAP copy = CreateDibSection(cx, cy, 32, &bits);
    if (!copy || !StretchBitmapInto(copy, bitmap, nullptr, nullptr, nullptr)) {
        if (copy)
            DeleteObject(copy);
        return FALSE;
    }
    if (!OpenClipboard(nullptr)) {
        DeleteObject(copy);
        return FALSE;
    }
    // After a successful SetClipboardData the system owns the copy, so it is deleted here just on
    // failure.
    BOOL ok = EmptyClipboard() && SetClipboardData(CF_BITMAP, copy) != nullptr;
    if (!ok)
        DeleteObject(copy);
    CloseClipboard();
    return ok;
}

BOOL GetBitmapSize(HBITMAP bitmap, int* cx, int* cy)
{
    BITMAP bm {};
    // The type check rejects null and other kinds of GDI object, for which GetObject would fill a
    // different structure.
    if (GetObjectType(bitmap) != OBJ_BITMAP || !GetObject(bitmap, sizeof(bm), &bm))
        return FALSE;
    if (cx)
        *cx = bm.bmWidth;
    if (cy)
        *cy = bm.bmHeight;
    return TRUE;
}

BOOL StretchBitmapInto(HBITMAP dst, HBITMAP src, HPALETTE palette, const RECT* srcRect, const RECT* dstRect)
{
    int sw = 0, sh = 0, dw = 0, dh = 0;
    if (!GetBitmapSize(src, &sw, &sh) || !GetBitmapSize(dst, &dw, &dh))
        return FALSE;
    // A null rectangle stands for the whole bitmap.
    RECT s = srcRect ? *srcRect : RECT { 0, 0, sw, sh };
    RECT d = dstRect ? *dstRect : RECT { 0, 0, dw, dh };
    BitmapDC srcDC(nullptr, src);
    BitmapDC dstDC(nullptr, dst);
    if (!srcDC || !dstDC)
        return FALSE;
    HPALETTE oldPalette = nullptr;
    // Selecting a palette matters on palette devices alone; elsewhere the step is skipped.
    if (palette && (GetDeviceCaps(srcDC.hdc, RASTERCAPS) & RC_PALETTE)) {
        oldPalette = SelectPalette(srcDC.hdc, palette, FALSE);
        RealizePalette(srcDC.hdc);
    }
    // COLORONCOLOR drops rows and columns instead of blending them, so key colours stay exact when
    // a picture shrinks.
    int oldMode = SetStretchBltMode(dstDC.hdc, COLORONCOLOR);
    int scx = s.right - s.left, scy = s.bottom - s.top, dcx = d.right - d.left, dcy = d.bottom - d.top;
    BOOL ok = (scx == dcx && scy == dcy)
        ? BitBlt(dstDC.hdc, d.left, d.top, dcx, dcy, srcDC.hdc, s.left, s.top, SRCCOPY)
        : StretchBlt(dstDC.hdc, d.left, d.top, dcx, dcy, srcDC.hdc, s.left, s.top, scx, scy, SRCCOPY);
    SetStretchBltMode(dstDC.hdc, oldMode);
    if (oldPalette)
        SelectPalette(srcDC.hdc, oldPalette, FALSE);
    return ok;
}

BOOL DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y)
{
    int cx = 0, cy = 0;
    if (!GetBitmapSize(bitmap, &cx, &cy))
        return FALSE;
    BitmapDC mem(hdc, bitmap);
    if (!mem)
        return FALSE;
    return BitBlt(hdc, x, y, cx, cy, mem.hdc, 0, 0, SRCCOPY);
}

BOOL BltBitmap(CDC* dc, HBITMAP bitmap, int x, int y, int srcX, int srcY, int cx, int cy)
{
    BitmapDC mem(dc ? dc->m_hDC : nullptr, bitmap);
    if (dc && mem)
        dc->BitBlt(x, y, cx, cy, CDC::FromHandle(mem.hdc), srcX, srcY, SRCCOPY);
    return TRUE;
}

// Mode 1 copies at the original size, 3 tiles the whole source, 4 keeps the left and right thirds
// and repeats the middle one, 5 does so in both directions, and other values stretch. A null src
// means the whole bitmap.
void DrawBitmapMode(CDC* dc, const RECT* dst, HBITMAP bitmap, int mode, const RECT* src, int)
{
    int bw = 0, bh = 0;
    if (!dc || !dst || !GetBitmapSize(bitmap, &bw, &bh))
        return;
    int srcX = src ? src->left : 0, srcY = src ? src->top : 0;
    int srcW = src ? src->right - src->left : bw, srcH = src ? src->bottom - src->top : bh;
    BitmapDC mem(dc->m_hDC, bitmap);
    if (!mem)
        return;
    HDC out = dc->m_hDC;
    const RECT& D = *dst;
    int dw = D.right - D.left;
    int tw = srcW / 3, th = srcH / 3;
    // One band of three columns: left third, middle pieces, right third right-aligned.
    auto band = [&](int y, int h, int sy) {
        BitBlt(out, D.left, y, std::min(dw, tw), h, mem.hdc, srcX, sy, SRCCOPY);
        // With thirds of 10 and a target 35 wide, the middle is drawn at 10 to 20 and 20 to 25,
        // and the right third at 25 to 35.
        int x = D.left + tw;
        while (x < D.right - tw) {
            int w = std::min<int>(D.right - x - tw, tw);
            BitBlt(out, x, y, w, h, mem.hdc, srcX + tw, sy, SRCCOPY);
            x += w;
        }
        // In a target narrower than two thirds the right part shrinks but keeps its outer edge:
        // for 15 wide and thirds of 10 it shows the last 5 source columns, from 20 + 5.
        if (dw > tw)
            BitBlt(out, x, y, D.right - x, h, mem.hdc, srcX + 2 * tw + std::max(0, 2 * tw - dw), sy, SRCCOPY);
    };
    switch (mode) {
    case 1:
        BitBlt(out, D.left, D.top, dw, D.bottom - D.top, mem.hdc, srcX, srcY, SRCCOPY);
        break;
    case 3:
        // An empty source would never advance.
        if (srcW <= 0 || srcH <= 0)
            return;
        for (int y = D.top; y < D.bottom; y += srcH)
            for (int x = D.left; x < D.right; x += srcW)
                BitBlt(out, x, y, std::min<int>(srcW, D.right - x), std::min<int>(srcH, D.bottom - y), mem.hdc, srcX,
                    srcY, SRCCOPY);
        break;
    case 4:
        // With a third of no width the loop in band would never advance.
        if (tw <= 0 || srcH <= 0)
            return;
        for (int y = D.top; y < D.bottom; y += srcH)
            band(y, std::min<int>(srcH, D.bottom - y), srcY);
        break;
    case 5:
        if (tw <= 0 || th <= 0)
            return;
        // For thirds of 10 and a height of 35 the bands start at 0, 10, 20 and 30: top, middle,
        // middle, then a bottom band 5 high read from row 20 + 5.
        for (int y = D.top; y < D.bottom; y += th) {
            int h = std::min<int>(th, D.bottom - y);
            int sy;
            if (y == D.top)
                sy = srcY;
            else if (D.bottom - y > th)
                sy = srcY + th;
            else
                sy = srcY + 2 * th + (th - h); // a short last band keeps the bottom edge
            band(y, h, sy);
        }
        break;
    default:
        StretchBlt(out, D.left, D.top, dw, D.bottom - D.top, mem.hdc, srcX, srcY, srcW, srcH, SRCCOPY);
        break;
    }
}

// Tiles the middle thirds in the directions where the target exceeds the source and leaves an
// equal direction in one piece. A target smaller in either direction gets a plain copy of the
// source.
BOOL TileNinePart(CDC* dc, HBITMAP bitmap, int x, int y, int cx, int cy, int srcX, int srcY, int srcW, int srcH)
{
    if (cx == 0 || cy == 0 || srcW == 0 || srcH == 0)
        return FALSE;
    if (cx == srcW && cy == srcH)
        return BltBitmap(dc, bitmap, x, y, srcX, srcY, srcW, srcH);
    if (cx < srcW || cy < srcH)
        return BltBitmap(dc, bitmap, x, y, srcX, srcY, srcW, srcH);
    int tw = srcW / 3, th = srcH / 3;
    // Thirds of no size cannot tile.
    if ((cx > srcW && tw == 0) || (cy > srcH && th == 0))
        return FALSE;
    if (!dc)
        return FALSE;
    BitmapDC mem(dc->m_hDC, bitmap);
    if (!mem)
        return FALSE;
    int oldMode = dc->SetStretchBltMode(COLORONCOLOR);
    // A source 30 wide and a target 35 wide give pw = 10, cols = 3 + 1 = 4 and rx = 5.
    int pw = cx, cols = 1, rx = 0;
    if (cx > srcW) {
        pw = tw;
        cols = cx / tw + (cx % tw ? 1 : 0);
        rx = cx % tw;
    }
    int ph = cy, rows = 1, ry = 0;
    if (cy > srcH) {
        ph = th;
        rows = cy / th + (cy % th ? 1 : 0);
        ry = cy % th;
    }
    for (int i = 0; i < rows; ++i) {
        int py = y + i * ph;
        int sy = i == 0 ? srcY : (i == rows - 1 ? srcY + srcH - ph : srcY + th);
        if (i == rows - 1 && rows > 1 && ry > 0)
            py -= ph - ry;
        for (int j = 0; j < cols; ++j) {
            int px = x + j * pw;
            int sx = j == 0 ? srcX : (j == cols - 1 ? srcX + srcW - pw : srcX + tw);
            // The last column moves back to end flush with the target: in that example from 30 to
            // 25, covering 5 pixels of the column before it. It is drawn later, so the edge stays
            // whole; rows work the same way.
            if (j == cols - 1 && cols > 1 && rx > 0)
                px -= pw - rx;
            BitBlt(dc->m_hDC, px, py, pw, ph, mem.hdc, sx, sy, SRCCOPY);
        }
    }
    dc->SetStretchBltMode(oldMode);
    return TRUE;
}

// Draws a bitmap without its key pixels, by way of a one-bit mask and an image whose key pixels
// are black. Zero cx or cy means the bitmap's own size. The text and background colours set on hdc
// are not put back, so a caller sets its own afterwards.
BOOL DrawTransparentBitmap(HBITMAP bitmap, COLORREF key, int mode, HDC hdc, int x, int y, int cx, int cy, BOOL grayed)
{
    int bw = 0, bh = 0;
    if ((mode != 1 && mode != 2) || !GetBitmapSize(bitmap, &bw, &bh) || bw == 0 || bh == 0)
        return FALSE;
    // A one-bit source takes the target's colours: its 1 bits become the background colour and its
    // 0 bits the text colour. White and black therefore make the mask keep or clear the target
    // under SRCAND.
    SetBkColor(hdc, RGB(255, 255, 255));
    SetTextColor(hdc, grayed ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
    int ww = bw, wh = bh, drawW = bw, drawH = bh;
    if (cx != 0 && cy != 0) {
        // The work bitmaps use the absolute size; the sign is kept for the final StretchBlt, which
        // mirrors on a negative one.
        ww = std::abs(cx);
        wh = std::abs(cy);
        drawW = cx;
        drawH = cy;
    }
    HDC desktop = ScreenDC();
    if (!desktop)
        return FALSE;
    BOOL ok = FALSE;
    HBITMAP image = CreateCompatibleBitmap(desktop, ww, wh);
    HBITMAP mask = CreateBitmap(ww, wh, 1, 1, nullptr);
    if (image && mask) {
        BitmapDC src(desktop, bitmap);
        BitmapDC img(desktop, image);
        BitmapDC msk(desktop, mask);
        if (src && img && msk) {
            SetMapMode(img.hdc, MM_TEXT);
            SetMapMode(msk.hdc, MM_TEXT);
            if (ww == bw && wh == bh)
                BitBlt(img.hdc, 0, 0, ww, wh, src.hdc, 0, 0, SRCCOPY);
            else
                StretchBlt(img.hdc, 0, 0, ww, wh, src.hdc, 0, 0, bw, bh, SRCCOPY);
            // Copying colour to one bit sets 1 where a pixel equals the background colour, so the
            // key becomes 1 in the mask and the rest 0.
            SetBkColor(img.hdc, key);
            SetTextColor(img.hdc, RGB(0, 0, 0));
            BitBlt(msk.hdc, 0, 0, ww, wh, img.hdc, 0, 0, SRCCOPY);
            // With the colours swapped, the mask's 1 bits turn black, so the AND blackens the key
            // pixels of the image and keeps the others.
            SetBkColor(img.hdc, RGB(0, 0, 0));
            SetTextColor(img.hdc, RGB(255, 255, 255));
            BitBlt(img.hdc, 0, 0, ww, wh, msk.hdc, 0, 0, SRCAND);
            bool same = drawW == ww && drawH == wh;
            auto put = [&](HDC from, DWORD rop) {
                if (same)
                    BitBlt(hdc, x, y, ww, wh, from, 0, 0, rop);
                else
                    StretchBlt(hdc, x, y, drawW, drawH, from, 0, 0, ww, wh, rop);
            };
            // Mode 1 clears the target where the picture goes and then ORs it in; black key pixels
            // change nothing. Mode 2 XORs the image, so drawing it a second time restores the
            // target.
            if (mode == 1) {
                put(msk.hdc, SRCAND);
                put(img.hdc, SRCPAINT);
            } else {
                put(img.hdc, SRCINVERT);
            }
            ok = TRUE;
        }
    }
    if (image)
        DeleteObject(image);
    if (mask)
        DeleteObject(mask);
    DeleteDC(desktop);
    return ok;
}

HRGN BitmapToRegionAt(HBITMAP bitmap, int x, int y) { return RegionAt(bitmap, x, y); }

HRGN BitmapToRegionAt2(HBITMAP bitmap, int x, int y) { return RegionAt(bitmap, x, y); }

HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key)
{
    int cx = 0, cy = 0;
    WORD* pixels = nullptr;
    HBITMAP section = Section565(bitmap, &cx, &cy, &pixels);
    if (!section)
        return nullptr;
    // The key is reduced to RGB565 as well, so colours that coincide there count as the same key.
    HRGN rgn = RegionFromSection(pixels, cx, cy, (2 * cx + 3) & ~3, CDib16::ToRGB565(key));
    DeleteObject(section);
    return rgn;
}

// Returns the text when it fits, otherwise the longest measured prefix with an ellipsis. With
// ellipsis set, the mark is added even to a text that fits.
std::string CutTextToWidth(HDC hdc, const char* text, size_t length, int maxWidth, bool ellipsis)
{
    static const char kEllipsis[] = "…";
    if (!text)
        return std::string();
    if (maxWidth < 1)
        maxWidth = 1;
    // No glyph is narrower than a pixel here: past this many bytes the line is cut anyway.
    const size_t cap = static_cast<size_t>(maxWidth) * 2 + 8;
    auto width = [&](const std::string& s) {
        SIZE sz { 0, 0 };
        ::GetTextExtentPoint32(hdc, s.c_str(), static_cast<int>(s.size()), &sz);
        return sz.cx;
    };
    // Character boundaries of the part worth measuring.
    std::vector<size_t> ends;
    size_t at = 0;
    while (at < length && at <= cap) {
        // A GBK lead byte takes the next byte with it, so no cut splits a character; a lead byte
        // at the very end counts alone. One ASCII letter followed by a double-byte character gives
        // the ends 1 and 3.
        const bool pair = host::IsGbkLead(static_cast<unsigned char>(text[at])) && at + 1 < length;
        at += pair ? 2 : 1;
        ends.push_back(at);
    }
    const std::string whole(text, at);
    if (!ellipsis && at == length && width(whole) <= maxWidth)
        return whole;
    // The longest prefix that leaves room for the ellipsis.
    size_t lo = 0, hi = ends.size();
    while (lo < hi) {
        // Rounded up so that lo = mid makes progress: with lo = 0 and hi = 1, mid is 1. lo counts
        // the characters known to fit, 0 meaning none.
        const size_t mid = (lo + hi + 1) / 2;
        if (width(std::string(text, ends[mid - 1]) + kEllipsis) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When not even one character fits, the ellipsis alone comes back, although it may be wider
    // than maxWidth.
    return std::string(text, lo ? ends[lo - 1] : 0) + kEllipsis;
}

void SkipPaint(HWND hWnd, const char* where, bool painting)
{
    theLog.Printf("【%s】no device context: the drawing is skipped", where);
    // A window left invalid would be sent WM_PAINT again and again, so a failed paint is marked as
    // done.
    if (painting && hWnd)
        ::ValidateRect(hWnd, nullptr);
}
