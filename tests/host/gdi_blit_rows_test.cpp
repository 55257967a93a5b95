// The row paths of the block transfers against the general per-pixel path: for every source and
// destination format and row order, each transfer must leave the same bytes.
#include "host/gdi/dc.h"
#include "host/gdi/rowcopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Format {
    const char* name;
    int bpp;
    // Red, green and blue in that order, as they are copied behind the header. A non-zero first
    // mask is what selects BI_BITFIELDS.
    DWORD masks[3]; // bit fields; all zero for BI_RGB
    // Such a bitmap is made by CreateBitmap and gives no pointer to its memory, so it is filled
    // and read through SetBitmapBits and GetBitmapBits.
    bool ddb; // a monochrome device bitmap
};

// The order matters: the test of long rows picks its formats from this table by index.
const Format kFormats[] = {
    { "1", 1, {}, false },
    { "mono", 1, {}, true },
    { "2", 2, {}, false },
    { "4", 4, {}, false },
    { "8", 8, {}, false },
    { "555", 16, {}, false },
    { "565", 16, { 0xF800, 0x07E0, 0x001F }, false },
    { "24", 24, {}, false },
    { "32", 32, {}, false },
    { "32bgr", 32, { 0x0000FF, 0x00FF00, 0xFF0000 }, false },
};

const COLORREF kKey = RGB(255, 0, 255);

// A xorshift step on the caller's state. The same start gives the same sequence, which both passes
// of a comparison depend on; a state of zero would stay zero for good.
uint32_t Next(uint32_t& r)
{
    r ^= r << 13;
    r ^= r >> 17;
    r ^= r << 5;
    return r;
}

// A bitmap of noise in its own DC, with some pixels of the key colour.
struct Pic {
    HDC hdc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // Stays null for a device bitmap, and Bytes chooses its way of reading by that.
    uint8_t* bits = nullptr;
    size_t size = 0;

    Pic(const Format& f, bool topDown, int w, int h, uint32_t seed)
    {
        hdc = CreateCompatibleDC(nullptr);
        // The added 1 keeps a seed of 0 from giving the zero state on which Next would be stuck.
        uint32_t r = seed * 2654435761u + 1;
        // Rows are padded to four bytes: 13 pixels at 24 bits are 39 bytes in a stride of 40.
        int stride = ((w * f.bpp + 31) / 32) * 4;
        size = static_cast<size_t>(stride) * h;
        if (f.ddb) {
            bmp = CreateBitmap(w, h, 1, 1, nullptr);
            // Device bitmap rows are padded to two bytes only, so this size is an upper bound: a
            // 13-pixel row needs 2 bytes where the stride above says 4.
            std::vector<uint8_t> noise(size);
            for (auto& b : noise)
                b = static_cast<uint8_t>(Next(r));
            SetBitmapBits(bmp, static_cast<DWORD>(noise.size()), noise.data());
        } else {
            struct {
                BITMAPINFOHEADER h;
                RGBQUAD colours[256];
            } bi {};
            bi.h.biSize = sizeof(BITMAPINFOHEADER);
            bi.h.biWidth = w;
            bi.h.biHeight = topDown ? -h : h;
            bi.h.biPlanes = 1;
            bi.h.biBitCount = static_cast<WORD>(f.bpp);
            bi.h.biCompression = f.masks[0] ? BI_BITFIELDS : BI_RGB;
            // The three masks take the place where a colour table would begin.
            if (f.masks[0])
                std::memcpy(bi.colours, f.masks, sizeof(f.masks));
            if (f.bpp <= 8) {
                // The same table for every picture of one depth, the key colour in it.
                uint32_t t = 77u + f.bpp;
                // The table is drawn from its own state, seeded by depth and not by picture, so
                // that source and destination of one depth agree on what each index means.
                for (int i = 0; i < (1 << f.bpp); ++i) {
                    uint32_t v = Next(t);
                    bi.colours[i] = { BYTE(v), BYTE(v >> 8), BYTE(v >> 16), 0 };
                }
                // With the exact key colour in the table, SetPixel can store it at every indexed
                // depth without falling back to a near colour.
                bi.colours[1] = { 255, 0, 255, 0 };
            }
            void* p = nullptr;
            bmp = CreateDIBSection(hdc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p, nullptr, 0);
            bits = static_cast<uint8_t*>(p);
            // The padding gets noise too, so a transfer that writes past the end of a row in one
            // pass only is caught by the byte comparison.
            for (size_t i = 0; i < size; ++i)
                bits[i] = static_cast<uint8_t>(Next(r));
        }
        old = SelectObject(hdc, bmp);
        // Random noise would almost never hit the key at the deeper formats. A 13 x 7 picture gets
        // 91 / 5 = 18 draws, some of which may fall on the same pixel.
        for (int i = 0; i < w * h / 5; ++i) {
            uint32_t v = Next(r);
            SetPixel(hdc, static_cast<int>(v % w), static_cast<int>((v >> 8) % h), kKey);
        }
        // One pixel per stored row, moving along the diagonal. Indexing by i * w works because
        // 32-bit rows have no padding.
        if (f.bpp == 32 && !f.masks[0])
            for (int i = 0; i < h; ++i) // the key under a non-zero alpha byte is still the key
                reinterpret_cast<uint32_t*>(bits)[i * w + (i % w)] = 0x5AFF00FF;
        // Both colours are set on every picture because it may serve as either side: the
        // background of the source decides colour to monochrome, and the colours of the
        // destination decide monochrome to colour.
        SetBkColor(hdc, kKey); // colour to monochrome
        SetTextColor(hdc, RGB(10, 200, 30)); // monochrome to colour
    }
    ~Pic()
    {
        SelectObject(hdc, old);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
    // Returns a copy of the stored bytes, row padding included for a section, since the bitmap is
    // gone once the picture is destroyed.
    std::vector<uint8_t> Bytes() const
    {
        if (bits)
            return std::vector<uint8_t>(bits, bits + size);
        std::vector<uint8_t> out(size + 64);
        // The buffer is larger than the bitmap, and the returned count trims it to the bytes
        // really delivered.
        out.resize(static_cast<size_t>(GetBitmapBits(bmp, static_cast<LONG>(out.size()), out.data())));
        return out;
    }
};

// The row paths stay on for the tests that follow, whatever happens in this one.
struct RowPaths {
    ~RowPaths() { host::gdi::SetRowPaths(true); }
};

struct Transfer {
    const char* name;
    // Results of the calls inside are not looked at. A transfer that refuses a pair of formats
    // passes as long as it leaves the same bytes in both passes.
    std::function<void(HDC dst, HDC src)> run;
    // Compare then hands the destination's context over twice and leaves the source picture
    // unused.
    bool self = false; // the destination is its own source
};

// The first blends with one alpha of 77 for the whole source; the second scales the alpha of each
// pixel by 200. The source is noise and not truly premultiplied, so a channel can be larger than
// its alpha and both paths must treat that alike.
const BLENDFUNCTION kConst { AC_SRC_OVER, 0, 77, 0 };
const BLENDFUNCTION kPerPixel { AC_SRC_OVER, 0, 200, AC_SRC_ALPHA };

// Sources are 13 x 7 (or as wide as the destination), destinations 17 x 9.
std::vector<Transfer> Transfers()
{
    // Offsets of source and destination often differ, so pixels smaller than a byte have to be
    // shifted between rows. "copy partly outside" passes all four edges: it starts at x -2 and
    // ends at 18 on a destination 17 wide, and its source starts at (-3, -1).
    return {
        { "copy", [](HDC d, HDC s) { BitBlt(d, 1, 1, 12, 6, s, 1, 0, SRCCOPY); } },
        { "copy partly outside", [](HDC d, HDC s) { BitBlt(d, -2, 3, 20, 9, s, -3, -1, SRCCOPY); } },
        { "and", [](HDC d, HDC s) { BitBlt(d, 2, 1, 11, 7, s, 0, 0, SRCAND); } },
        { "paint", [](HDC d, HDC s) { BitBlt(d, 3, 0, 13, 7, s, 0, 0, SRCPAINT); } },
        { "invert", [](HDC d, HDC s) { BitBlt(d, 0, 2, 13, 7, s, 0, 0, SRCINVERT); } },
        { "erase", [](HDC d, HDC s) { BitBlt(d, 1, 1, 13, 7, s, 0, 0, SRCERASE); } },
        { "not copy", [](HDC d, HDC s) { BitBlt(d, 1, 1, 13, 7, s, 0, 0, NOTSRCCOPY); } },
        { "solid brush", [](HDC d, HDC s) { BitBlt(d, 1, 1, 13, 7, s, 0, 0, MERGECOPY); } },
        { "hatched brush",
            [](HDC d, HDC s) {
                // The brush belongs in the destination's context, where both calls below take it
                // from.
                HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
                HGDIOBJ old = SelectObject(d, b);
                // This operation needs brush, source and destination at once, where most of the
                // named ones combine only two of them.
                BitBlt(d, 1, 1, 13, 7, s, 0, 0, 0x00B8074A);
                PatBlt(d, 0, 0, 9, 9, PATINVERT);
                SelectObject(d, old);
                DeleteObject(b);
            } },
        { "pattern only", [](HDC d, HDC) { PatBlt(d, 2, 2, 14, 6, PATCOPY); } },
        { "stretch up", [](HDC d, HDC s) { StretchBlt(d, 0, 0, 17, 9, s, 1, 1, 9, 4, SRCCOPY); } },
        { "stretch down", [](HDC d, HDC s) { StretchBlt(d, 1, 1, 5, 3, s, 0, 0, 13, 7, SRCCOPY); } },
        { "mirrored", [](HDC d, HDC s) { StretchBlt(d, 15, 8, -14, -7, s, 0, 0, 13, 7, SRCCOPY); } },
        { "stretch outside the source", [](HDC d, HDC s) { StretchBlt(d, 0, 0, 17, 9, s, -4, -2, 20, 10, SRCCOPY); } },
        { "stretch and", [](HDC d, HDC s) { StretchBlt(d, 0, 0, 17, 9, s, 0, 0, 13, 7, SRCAND); } },
        { "key", [](HDC d, HDC s) { TransparentBlt(d, 1, 1, 13, 7, s, 0, 0, 13, 7, kKey); } },
        { "key stretched", [](HDC d, HDC s) { TransparentBlt(d, 0, 0, 17, 9, s, 0, 0, 13, 7, kKey); } },
        { "alpha", [](HDC d, HDC s) { AlphaBlend(d, 1, 1, 13, 7, s, 0, 0, 13, 7, kConst); } },
        { "alpha stretched", [](HDC d, HDC s) { AlphaBlend(d, 0, 0, 17, 9, s, 0, 0, 13, 7, kConst); } },
        { "alpha per pixel", [](HDC d, HDC s) { AlphaBlend(d, 2, 1, 13, 7, s, 0, 0, 13, 7, kPerPixel); } },
        { "alpha per pixel stretched", [](HDC d, HDC s) { AlphaBlend(d, 0, 0, 17, 9, s, 0, 0, 13, 7, kPerPixel); } },
        { "clipped",
            [](HDC d, HDC s) {
                // Rows 2 to 4 of the union have two spans, x 0 to 5 and 9 to 15, with a gap
                // between them; the other rows have one. A row therefore has to be cut in pieces,
                // each with its matching source offset.
                HRGN a = CreateRectRgn(0, 0, 6, 9), b = CreateRectRgn(9, 2, 16, 5);
                CombineRgn(a, a, b, RGN_OR);
                SelectClipRgn(d, a);
                BitBlt(d, 0, 0, 17, 9, s, 0, 0, SRCCOPY);
                TransparentBlt(d, 2, 0, 13, 7, s, 0, 0, 13, 7, kKey);
                SelectClipRgn(d, nullptr);
                DeleteObject(a);
                DeleteObject(b);
            } },
        { "onto itself, overlapping", [](HDC d, HDC) { BitBlt(d, 2, 1, 10, 5, d, 0, 0, SRCCOPY); }, true },
        { "onto itself, apart", [](HDC d, HDC) { BitBlt(d, 9, 4, 8, 5, d, 0, 0, SRCPAINT); }, true },
    };
}

// Runs the transfer twice on equal destinations, with and without the row paths; "" when the
// bytes agree, else where they first differ.
std::string Compare(
    const Transfer& t, const Format& sf, bool sTop, const Format& df, bool dTop, int sw, int sh, int dw, int dh)
{
    std::vector<uint8_t> out[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 draws with the row paths, pass 1 pixel by pixel.
        host::gdi::SetRowPaths(pass == 0);
        // Both pictures are built anew from fixed seeds, so each pass starts from equal bytes. The
        // seeds differ so that source and destination do not.
        Pic src(sf, sTop, sw, sh, 1), dst(df, dTop, dw, dh, 2);
        t.run(dst.hdc, t.self ? dst.hdc : src.hdc);
        out[pass] = dst.Bytes();
    }
    // Switched back before any of the returns below.
    host::gdi::SetRowPaths(true);
    if (out[0].size() != out[1].size())
        return "sizes differ";
    for (size_t i = 0; i < out[0].size(); ++i)
        if (out[0][i] != out[1][i])
            return "byte " + std::to_string(i) + ": rows " + std::to_string(out[0][i]) + ", pixels "
                + std::to_string(out[1][i]);
    return "";
}

TEST(GdiBlitRows, EveryFormatPairAndRowOrderDrawsAsThePerPixelPath)
{
    // EXPECT_EQ lets the loops go on after a mismatch, so one run names every combination that
    // differs.
    RowPaths guard;
    for (const Transfer& t : Transfers())
        for (const Format& sf : kFormats)
            for (const Format& df : kFormats)
                for (int order = 0; order < 4; ++order) {
                    // Bit 0 is the source's row order and bit 1 the destination's: order 2 is a
                    // bottom-up source onto a top-down destination.
                    bool sTop = order & 1, dTop = order & 2;
                    // Formats are compared by address, which works because both loops walk the
                    // same table. Two section formats run in four orders, a section with the
                    // monochrome bitmap in two, and that bitmap with itself in one.
                    if ((sf.ddb && !sTop) || (df.ddb && !dTop) || (t.self && &sf != &df))
                        continue; // device bitmaps have one row order; a self-copy has one format
                    std::string why = Compare(t, sf, sTop, df, dTop, 13, 7, 17, 9);
                    EXPECT_EQ(why, "") << t.name << ": " << sf.name << (sTop ? " top-down" : " bottom-up") << " to "
                                       << df.name << (dTop ? " top-down" : " bottom-up");
                }
}

TEST(GdiBlitRows, LongRowsAcrossSpansAndVectorTails)
{
    // Wider than a span of the row paths and than a long row of CopyRow, with odd offsets.
    const int w = 301;
    // All rectangles stay inside the 301 pixels, so full row lengths reach the row paths instead
    // of being cut at an edge. "copy", for example, ends at 300 in the destination and at 298 in
    // the source.
    const Transfer cases[] = {
        { "copy", [](HDC d, HDC s) { BitBlt(d, 3, 0, 297, 3, s, 1, 0, SRCCOPY); } },
        { "whole", [](HDC d, HDC s) { BitBlt(d, 0, 0, 301, 3, s, 0, 0, SRCCOPY); } },
        { "and", [](HDC d, HDC s) { BitBlt(d, 1, 0, 299, 3, s, 0, 0, SRCAND); } },
        { "paint", [](HDC d, HDC s) { BitBlt(d, 2, 0, 298, 3, s, 1, 0, SRCPAINT); } },
        { "invert", [](HDC d, HDC s) { BitBlt(d, 0, 0, 297, 3, s, 3, 0, SRCINVERT); } },
        { "stretch", [](HDC d, HDC s) { StretchBlt(d, 0, 0, 301, 3, s, 5, 0, 233, 2, SRCCOPY); } },
        { "key", [](HDC d, HDC s) { TransparentBlt(d, 1, 0, 299, 3, s, 0, 0, 299, 3, kKey); } },
        { "key stretched", [](HDC d, HDC s) { TransparentBlt(d, 0, 0, 301, 3, s, 0, 0, 290, 3, kKey); } },
        { "alpha", [](HDC d, HDC s) { AlphaBlend(d, 1, 0, 299, 3, s, 0, 0, 299, 3, kConst); } },
        { "alpha per pixel", [](HDC d, HDC s) { AlphaBlend(d, 0, 0, 301, 3, s, 0, 0, 301, 3, kPerPixel); } },
    };
    // The monochrome bitmap, 8 bits, 565, 24 bits and 32 bits: one format per pixel size, to keep
    // the number of pairs small.
    const Format* formats[] = { &kFormats[1], &kFormats[4], &kFormats[6], &kFormats[7], &kFormats[8] };
    RowPaths guard;
    for (const Transfer& t : cases)
        for (const Format* sf : formats)
            for (const Format* df : formats)
                for (int order = 0; order < 4; ++order) {
                    bool sTop = order & 1, dTop = order & 2;
                    if ((sf->ddb && !sTop) || (df->ddb && !dTop))
                        continue;
                    EXPECT_EQ(Compare(t, *sf, sTop, *df, dTop, w, 3, w, 3), "")
                        << t.name << ": " << sf->name << " to " << df->name << " order " << order;
                }
}

TEST(GdiBlitRows, CopyRowIsMemmoveAtEveryLengthAndOverlap)
{
    // Large enough for the extremes: the highest byte touched is below 131 + 100 + 700 + 2049 =
    // 2980, the lowest is 100 + 100 - 100 = 100.
    std::vector<uint8_t> base(3000);
    // Neighbouring bytes differ and the pattern repeats only after 256, so a copy that is off by
    // any of the shifts below shows.
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<uint8_t>(i * 7 + 3);
    // Nothing, a single byte, and both sides of 512, besides longer rows with odd tails.
    const size_t lengths[] = { 0, 1, 31, 511, 512, 513, 1000, 2049 };
    // A small positive shift puts the destination over the end of the source, where copying
    // forward would read bytes already overwritten; a negative one needs the opposite direction.
    // 700 overlaps only for the lengths above it.
    const int shifts[] = { -100, -33, -1, 1, 5, 32, 700, 0 }; // destination relative to the source
    for (size_t n : lengths)
        for (int shift : shifts)
            for (size_t at : { size_t(100), size_t(131) }) {
                // Whole buffers are compared, so a write just before or after the range fails as
                // well as a wrong byte within it.
                std::vector<uint8_t> want = base, got = base;
                std::memmove(want.data() + at + 100 + shift, want.data() + at + 100, n);
                host::CopyRow(got.data() + at + 100 + shift, got.data() + at + 100, n);
                ASSERT_EQ(got, want) << "length " << n << " shift " << shift << " at " << at;
            }
}

} // namespace
