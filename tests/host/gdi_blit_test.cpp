/*
 * Draws small pictures with the block transfer calls and checks single pixels against values
 * worked out by hand or by a plain formula. It covers raster operations, conversion between
 * depths, stretching, colour keys, alpha, clipping and origins, and transfers from memory images.
 * The pattern is mostly the same: fill a source and a destination surface, set the state of the
 * context on which the result depends, transfer, then read the destination back by pixel or in its
 * memory. Which of the two contexts holds that state matters, above all for monochrome bitmaps.
 */
#include "gdi_fixture.h"

#include <vector>

namespace {

struct RopCase {
    DWORD rop;
    COLORREF expect; // source 0x00F0F0F0 ... see below
};

TEST(GdiBlit, RasterOperationsCombineSourceAndDestination)
{
    // Source RGB(0xF0, 0x0F, 0x55), destination RGB(0xCC, 0x33, 0x0F), brush RGB(0x81, 0x42, 0x24).
    const BYTE s[3] = { 0xF0, 0x0F, 0x55 }, d[3] = { 0xCC, 0x33, 0x0F }, p[3] = { 0x81, 0x42, 0x24 };
    struct Case {
        DWORD rop;
        // The expected result for one channel. SRCAND gives 0xF0 & 0xCC = 0xC0 for red; the last
        // case gives (0x81 & 0x0F) | (0xF0 & 0xCC) = 0xC1.
        BYTE (*f)(BYTE p, BYTE s, BYTE d);
    } cases[] = {
        { SRCCOPY, [](BYTE, BYTE s, BYTE) { return s; } }, { SRCAND, [](BYTE, BYTE s, BYTE d) { return BYTE(s & d); } },
        { SRCPAINT, [](BYTE, BYTE s, BYTE d) { return BYTE(s | d); } },
        { SRCINVERT, [](BYTE, BYTE s, BYTE d) { return BYTE(s ^ d); } },
        { NOTSRCCOPY, [](BYTE, BYTE s, BYTE) { return BYTE(~s); } },
        { SRCERASE, [](BYTE, BYTE s, BYTE d) { return BYTE(s & ~d); } },
        { NOTSRCERASE, [](BYTE, BYTE s, BYTE d) { return BYTE(~(s | d)); } },
        { MERGECOPY, [](BYTE p, BYTE s, BYTE) { return BYTE(p & s); } },
        { MERGEPAINT, [](BYTE, BYTE s, BYTE d) { return BYTE(~s | d); } },
        { PATCOPY, [](BYTE p, BYTE, BYTE) { return p; } },
        { PATINVERT, [](BYTE p, BYTE, BYTE d) { return BYTE(p ^ d); } },
        { DSTINVERT, [](BYTE, BYTE, BYTE d) { return BYTE(~d); } },
        { BLACKNESS, [](BYTE, BYTE, BYTE) { return BYTE(0); } },
        { WHITENESS, [](BYTE, BYTE, BYTE) { return BYTE(0xFF); } },
        { 0x00B8074A, [](BYTE p, BYTE s, BYTE d) { return BYTE((p & ~s) | (s & d)); } }, // generic path
    };
    for (const Case& c : cases) {
        MemSurface src(4, 3, 32, RGB(s[0], s[1], s[2]));
        MemSurface dst(4, 3, 32, RGB(d[0], d[1], d[2]));
        HBRUSH brush = CreateSolidBrush(RGB(p[0], p[1], p[2]));
        HGDIOBJ oldBrush = SelectObject(dst.hdc, brush);
        // Only pixels 1 and 2 of row 1 are covered, which leaves one on each side to show a
        // transfer that runs too wide.
        ASSERT_TRUE(BitBlt(dst.hdc, 1, 1, 2, 1, src.hdc, 0, 0, c.rop));
        COLORREF want = RGB(c.f(p[0], s[0], d[0]), c.f(p[1], s[1], d[1]), c.f(p[2], s[2], d[2]));
        EXPECT_EQ(dst.At(1, 1), want) << std::hex << c.rop;
        EXPECT_EQ(dst.At(2, 1), want) << std::hex << c.rop;
        EXPECT_EQ(dst.At(0, 1), RGB(d[0], d[1], d[2])) << std::hex << c.rop;
        EXPECT_EQ(dst.At(3, 1), RGB(d[0], d[1], d[2])) << std::hex << c.rop;
        // The brush must be out of the context before it can be deleted.
        SelectObject(dst.hdc, oldBrush);
        DeleteObject(brush);
    }
}

TEST(GdiBlit, SixteenBitDestinationKeepsRgb565)
{
    MemSurface src(2, 1, 32, RGB(255, 0, 255));
    MemSurface dst(2, 1, 16);
    ASSERT_TRUE(BitBlt(dst.hdc, 0, 0, 2, 1, src.hdc, 0, 0, SRCCOPY));
    EXPECT_EQ(static_cast<uint16_t*>(dst.bits)[0], 0xF81F);
    EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 255));
    SetPixel(src.hdc, 1, 0, RGB(0, 128, 128));
    BitBlt(dst.hdc, 0, 0, 2, 1, src.hdc, 0, 0, SRCCOPY);
    // 128 becomes 32 in six bits of green and 16 in five bits of blue: 32 << 5 | 16 is 0x0410.
    EXPECT_EQ(static_cast<uint16_t*>(dst.bits)[1], 0x0410);
}

TEST(GdiBlit, MonochromeSourceTakesTextAndBackgroundColours)
{
    MonoSurface mono(2, 1);
    SetPixel(mono.hdc, 0, 0, RGB(0, 0, 0));
    SetPixel(mono.hdc, 1, 0, RGB(255, 255, 255));
    MemSurface dst(2, 1);
    // Monochrome to colour uses the colours of the destination's context; those of the monochrome
    // one play no part.
    SetTextColor(dst.hdc, RGB(10, 20, 30));
    SetBkColor(dst.hdc, RGB(200, 100, 50));
    ASSERT_TRUE(BitBlt(dst.hdc, 0, 0, 2, 1, mono.hdc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), RGB(10, 20, 30)); // bit 0: text colour
    EXPECT_EQ(dst.At(1, 0), RGB(200, 100, 50)); // bit 1: background colour
}

TEST(GdiBlit, ColourToMonochromeByTheSourceBackground)
{
    MemSurface src(3, 1, 32, RGB(1, 2, 3));
    SetPixel(src.hdc, 1, 0, RGB(255, 0, 255));
    // In this direction the source's context decides: pixels equal to its background colour become
    // 1, which reads as white, and all others 0.
    SetBkColor(src.hdc, RGB(255, 0, 255));
    MonoSurface mono(3, 1);
    ASSERT_TRUE(BitBlt(mono.hdc, 0, 0, 3, 1, src.hdc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(mono.hdc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mono.hdc, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono.hdc, 2, 0), RGB(0, 0, 0));
}

TEST(GdiBlit, StretchUpDownAndMirrored)
{
    MemSurface src(2, 2);
    SetPixel(src.hdc, 0, 0, RGB(255, 0, 0));
    SetPixel(src.hdc, 1, 0, RGB(0, 255, 0));
    SetPixel(src.hdc, 0, 1, RGB(0, 0, 255));
    SetPixel(src.hdc, 1, 1, RGB(255, 255, 255));
    MemSurface up(4, 4);
    // Each source pixel becomes a block of 2 x 2, so columns 1 and 2 lie on either side of the
    // border between two blocks.
    ASSERT_TRUE(StretchBlt(up.hdc, 0, 0, 4, 4, src.hdc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(up.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(up.At(2, 1), RGB(0, 255, 0));
    EXPECT_EQ(up.At(1, 2), RGB(0, 0, 255));
    EXPECT_EQ(up.At(3, 3), RGB(255, 255, 255));

    MemSurface down(1, 1);
    ASSERT_TRUE(StretchBlt(down.hdc, 0, 0, 1, 1, up.hdc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(down.At(0, 0), RGB(255, 255, 255)); // the centre pixel (2, 2)

    MemSurface mirror(2, 2);
    // A negative width runs leftwards from the start pixel and includes it: from 1 with width -2
    // it fills columns 1 and 0, so source column 0 lands on the right.
    ASSERT_TRUE(StretchBlt(mirror.hdc, 1, 0, -2, 2, src.hdc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(mirror.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(mirror.At(1, 0), RGB(255, 0, 0));
    MemSurface flip(2, 2);
    // The same on the source side: starting at row 1 with height -2 reads row 1 first, then row 0.
    ASSERT_TRUE(StretchBlt(flip.hdc, 0, 0, 2, 2, src.hdc, 0, 1, 2, -2, SRCCOPY));
    EXPECT_EQ(flip.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(flip.At(0, 1), RGB(255, 0, 0));
}

// HALFTONE averages what a reduction leaves out; an enlargement and the other modes pick pixels.
TEST(GdiBlit, AHalftoneReductionAveragesTheSourceUnderEachPixel)
{
    MemSurface src(4, 2, 32, RGB(0, 0, 0));
    // Right and bottom are exclusive, so the white rectangle covers two pixels of row 0 only.
    const RECT white { 0, 0, 2, 1 }, red { 2, 0, 4, 2 };
    HBRUSH w = CreateSolidBrush(RGB(255, 255, 255)), r = CreateSolidBrush(RGB(200, 0, 0));
    FillRect(src.hdc, &white, w); // the left 2 x 2: two white, two black
    FillRect(src.hdc, &red, r); // the right 2 x 2: all red
    DeleteObject(w);
    DeleteObject(r);
    // Two white and two black pixels average to 510 / 4 = 127.5, rounded to 128. Over all eight,
    // red is (510 + 4 * 200) / 8 = 163.75, so 164, and green is 510 / 8 = 63.75, so 64.
    // COLORONCOLOR takes the centre pixel instead, for the left half (1, 1), which is black.
    const struct {
        int mode;
        int cx, cy;
        COLORREF left, right; // the destination's pixels (0, 0) and (cx - 1, 0)
    } cases[] = {
        { HALFTONE, 2, 1, RGB(128, 128, 128), RGB(200, 0, 0) },
        { HALFTONE, 1, 1, RGB(164, 64, 64), RGB(164, 64, 64) },
        { COLORONCOLOR, 2, 1, RGB(0, 0, 0), RGB(200, 0, 0) },
        { HALFTONE, 8, 4, RGB(255, 255, 255), RGB(200, 0, 0) }, // enlarged: no averaging
    };
    for (const auto& c : cases) {
        MemSurface dst(8, 4, 32, RGB(9, 9, 9));
        // The mode is read from the destination's context, and each case has a new surface, so
        // none inherits it.
        SetStretchBltMode(dst.hdc, c.mode);
        ASSERT_TRUE(StretchBlt(dst.hdc, 0, 0, c.cx, c.cy, src.hdc, 0, 0, 4, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), c.left) << c.mode << " " << c.cx;
        EXPECT_EQ(dst.At(c.cx - 1, 0), c.right) << c.mode << " " << c.cx;
        // The enlargement fills the whole 8 x 4 surface and leaves no pixel outside to check.
        if (c.cx < 8) {
            EXPECT_EQ(dst.At(7, 3), RGB(9, 9, 9)) << "outside the destination rectangle";
        }
    }
}

TEST(GdiBlit, TransparentBltLeavesKeyPixels)
{
    // The key has only full and empty channels, so it is still exactly equal after storage in 565.
    for (int bpp : { 32, 16 }) {
        MemSurface src(3, 1, bpp, RGB(255, 0, 255));
        SetPixel(src.hdc, 1, 0, RGB(0, 255, 0));
        MemSurface dst(3, 1, 32, RGB(9, 9, 9));
        ASSERT_TRUE(TransparentBlt(dst.hdc, 0, 0, 3, 1, src.hdc, 0, 0, 3, 1, RGB(255, 0, 255)));
        EXPECT_EQ(dst.At(0, 0), RGB(9, 9, 9)) << bpp;
        EXPECT_EQ(dst.At(1, 0), RGB(0, 255, 0)) << bpp;
        EXPECT_EQ(dst.At(2, 0), RGB(9, 9, 9)) << bpp;
    }
    MemSurface src(1, 1, 32, RGB(1, 2, 3));
    MemSurface dst(2, 2, 32, RGB(9, 9, 9));
    ASSERT_TRUE(TransparentBlt(dst.hdc, 0, 0, 2, 2, src.hdc, 0, 0, 1, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dst.At(1, 1), RGB(1, 2, 3)); // stretched
}

TEST(GdiBlit, ConstantAlphaBlend)
{
    struct Case {
        BYTE alpha;
        // For alpha 128 the channels are 32640 / 255 = 128, (32640 + 100 * 127) / 255 = 177.8 and
        // (32640 + 200 * 127) / 255 = 227.6, which round to 128, 178 and 228.
        COLORREF expect;
    } cases[] = { { 0, RGB(0, 100, 200) }, { 128, RGB(128, 178, 228) }, { 255, RGB(255, 255, 255) } };
    for (const Case& c : cases) {
        MemSurface src(2, 1, 32, RGB(255, 255, 255));
        MemSurface dst(2, 1, 32, RGB(0, 100, 200));
        BLENDFUNCTION bf { AC_SRC_OVER, 0, c.alpha, 0 };
        ASSERT_TRUE(AlphaBlend(dst.hdc, 0, 0, 2, 1, src.hdc, 0, 0, 2, 1, bf));
        // round((s * a + d * (255 - a)) / 255) per channel
        EXPECT_EQ(dst.At(0, 0), c.expect) << int(c.alpha);
    }
    MemSurface src(2, 1);
    MemSurface dst(2, 1);
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 128, 0 };
    // Two pixels from column 1 would need a third column. The blend is refused as a whole, not cut
    // to the part that exists.
    EXPECT_FALSE(AlphaBlend(dst.hdc, 0, 0, 2, 1, src.hdc, 1, 0, 2, 1, bf)); // source rectangle outside
}

TEST(GdiBlit, WideRowsFollowThePerPixelRules)
{
    // Rows long enough for the vector paths, with a tail.
    const int w = 37;
    MemSurface src(w, 2), dst(w, 2), d16(w, 2, 16);
    auto* s = static_cast<uint32_t*>(src.bits);
    auto* d = static_cast<uint32_t*>(dst.bits);
    // 32-bit rows have no padding, so one index can run through both rows. The mask keeps the top
    // byte zero.
    for (int i = 0; i < 2 * w; ++i) {
        s[i] = (i * 2654435761u) & 0xFFFFFF;
        d[i] = (i * 40503u + 77) & 0xFFFFFF;
    }
    // The blend overwrites its destination, and the formula below needs the old values.
    std::vector<uint32_t> before(d, d + 2 * w);
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 77, 0 };
    ASSERT_TRUE(AlphaBlend(dst.hdc, 0, 0, w, 2, src.hdc, 0, 0, w, 2, bf));
    for (int i = 0; i < 2 * w; ++i)
        for (int sh = 0; sh < 24; sh += 8) {
            uint32_t sc = (s[i] >> sh) & 0xFF, dc = (before[i] >> sh) & 0xFF;
            // 178 is 255 - 77, and adding 127 before the division rounds to the nearest value: 255
            // over 0 gives 19762 / 255 = 77.
            uint32_t want = (sc * 77 + dc * 178 + 127) / 255;
            ASSERT_EQ((d[i] >> sh) & 0xFF, want) << i << " " << sh;
        }
    ASSERT_TRUE(BitBlt(d16.hdc, 0, 0, w, 2, src.hdc, 0, 0, SRCCOPY));
    auto* p16 = static_cast<uint16_t*>(d16.bits);
    // Rows of 16-bit pixels are padded here: 74 bytes become 76, so the second row starts at
    // element 38, not 37.
    int stride = ((w * 2 + 3) & ~3) / 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = s[y * w + x];
            // Low bits are cut off, not rounded: 0x123456 becomes 0x1000 | 0x01A0 | 0x000A =
            // 0x11AA.
            ASSERT_EQ(p16[y * stride + x], ((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x1F)) << x;
        }
    // The index runs on across the row end, and 37 is no multiple of 3, so key pixels sit at
    // columns 0, 3, 6 in the first row but at 2, 5, 8 in the second.
    for (int i = 0; i < 2 * w; i += 3)
        s[i] = 0xFF00FF;
    // Taken after the blend above, as this is what must remain visible under the key.
    std::vector<uint32_t> under(d, d + 2 * w);
    ASSERT_TRUE(TransparentBlt(dst.hdc, 0, 0, w, 2, src.hdc, 0, 0, w, 2, RGB(255, 0, 255)));
    for (int i = 0; i < 2 * w; ++i)
        ASSERT_EQ(d[i], i % 3 == 0 ? under[i] : s[i]) << i;
}

TEST(GdiBlit, PerPixelAlphaIsPremultiplied)
{
    MemSurface src(1, 1);
    MemSurface dst(1, 1, 32, RGB(200, 200, 200));
    static_cast<uint32_t*>(src.bits)[0] = 0x80400000; // alpha 128, red 64 premultiplied
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
    ASSERT_TRUE(AlphaBlend(dst.hdc, 0, 0, 1, 1, src.hdc, 0, 0, 1, 1, bf));
    // The source channel is added as it is and only the destination is scaled: 200 * (255 - 128) /
    // 255 rounds to 100, plus 64 for red.
    EXPECT_EQ(dst.At(0, 0), RGB(64 + 100, 100, 100));
}

TEST(GdiBlit, ClippedByRegionAndOrigins)
{
    MemSurface src(4, 4, 32, RGB(255, 255, 255));
    MemSurface dst(4, 4);
    // Covers columns and rows 1 and 2; column 3 is already outside.
    HRGN rgn = CreateRectRgn(1, 1, 3, 3);
    SelectClipRgn(dst.hdc, rgn);
    DeleteObject(rgn); // the DC keeps its own copy
    BitBlt(dst.hdc, 0, 0, 4, 4, src.hdc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), CLR_INVALID); // outside the clip
    // Reading a pixel obeys the clip region too, so it has to be removed before the untouched
    // pixels can be checked.
    SelectClipRgn(dst.hdc, nullptr);
    EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(dst.At(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(dst.At(3, 2), RGB(0, 0, 0));

    MemSurface o(4, 4);
    SetViewportOrgEx(o.hdc, 2, 1, nullptr);
    SetWindowOrgEx(o.hdc, 1, 0, nullptr);
    // Device is logical minus window origin plus viewport origin: x is 0 - 1 + 2 = 1, y is 0 - 0 +
    // 1 = 1.
    BitBlt(o.hdc, 0, 0, 1, 1, src.hdc, 0, 0, SRCCOPY); // device (1, 1)
    // Both origins go back to zero so that the coordinates of the checks below are device
    // coordinates.
    SetViewportOrgEx(o.hdc, 0, 0, nullptr);
    SetWindowOrgEx(o.hdc, 0, 0, nullptr);
    EXPECT_EQ(o.At(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(o.At(0, 0), RGB(0, 0, 0));
}

TEST(GdiBlit, DibTransfersCountSourceRowsFromTheBottom)
{
    // A top-down 2 x 2 image: rows red, green.
    struct {
        BITMAPINFOHEADER h;
    } bi { { sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0 } };
    // As 32-bit values these are 0x00RRGGBB, the reverse of the byte order in a COLORREF.
    uint32_t px[4] = { 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00 };
    MemSurface dst(2, 2);
    // The lower row (source y 0 from the bottom) to the top of the device.
    int n = SetDIBitsToDevice(dst.hdc, 0, 0, 2, 1, 0, 0, 0, 2, px, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    // The result counts the one row drawn, not the two rows supplied.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(dst.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(dst.At(0, 1), RGB(0, 0, 0));
    // With the full height the question of which end to count from drops out, and the image
    // arrives upright, red above green.
    EXPECT_EQ(
        StretchDIBits(dst.hdc, 0, 0, 2, 2, 0, 0, 2, 2, px, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, SRCCOPY),
        2);
    EXPECT_EQ(dst.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(dst.At(1, 1), RGB(0, 255, 0));
}

} // namespace
