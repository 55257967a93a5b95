/*
 * Checks the GDI helpers by drawing small bitmaps and reading exact pixels, regions and bytes
 * back. A Picture is a source whose pixels the test writes straight into memory, and a Target is a
 * memory DC that a helper draws into and GetPixel reads. Tests that wrap a Target's HDC with
 * CDC::FromHandle drop the temporary wrappers before the Target deletes its DC.
 */
#include "skin/GdiHelpers.h"

#include "host/user/clipboard.h"

#include "skin/Dib16.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>
#include <vector>

namespace {

// A 32-bit top-down section filled with a colour, with its pixels at hand.
struct Picture {
    // Owned here and deleted by the destructor; px points into this section's memory and is dead
    // after that.
    HBITMAP bmp = nullptr;
    uint32_t* px = nullptr;
    int w, h;
    Picture(int width, int height, COLORREF fill)
        : w(width)
        , h(height)
    {
        void* bits = nullptr;
        bmp = CreateDibSection(w, h, 32, &bits);
        px = static_cast<uint32_t*>(bits);
        // COLORREF keeps red in its low byte while the section keeps blue there, so the channels
        // are swapped: RGB(200, 0, 0) is 0x0000C8 as a COLORREF and 0xC80000 as a stored pixel.
        for (int i = 0; i < w * h; ++i)
            px[i] = (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill);
    }
    ~Picture() { DeleteObject(bmp); }
    // Row 0 is the top one. Nothing checks the bounds, so x and y must lie inside w and h.
    void Set(int x, int y, COLORREF c) { px[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
};

struct Target {
    HDC hdc;
    HBITMAP bmp;
    HGDIOBJ old;
    Target(int w, int h)
    {
        hdc = CreateCompatibleDC(nullptr);
        bmp = CreateDibSection(w, h, 32, nullptr);
        old = SelectObject(hdc, bmp);
    }
    ~Target()
    {
        // A bitmap cannot be deleted while a DC holds it, so the DC's first bitmap goes back in
        // before DeleteObject.
        SelectObject(hdc, old);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
    COLORREF At(int x, int y) const { return GetPixel(hdc, x, y); }
};

TEST(GdiHelpers, DibSectionsByDepth)
{
    EXPECT_EQ(CreateDibSection(4, 4, 12, nullptr), nullptr);
    EXPECT_EQ(CreateDibSection(0, 4, 8, nullptr), nullptr);
    void* bits = nullptr;
    HBITMAP s16 = CreateDibSection(3, 2, 16, nullptr);
    ASSERT_NE(s16, nullptr);
    DIBSECTION ds {};
    ASSERT_EQ(GetObject(s16, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    // Sixteen bits without masks would mean 5-5-5; the 0xF800 red mask makes the section 5-6-5.
    EXPECT_EQ(ds.dsBmih.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
    // Three pixels take 6 bytes, rounded up to a multiple of four: 8. Two such rows make the 16
    // bytes checked for zero below.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    const BYTE* p = static_cast<const BYTE*>(ds.dsBm.bmBits);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], 0);
    DeleteObject(s16);
    // Eight bits: the default palette's twenty colours, the rest black.
    HBITMAP s8 = CreateDibSection(4, 1, 8, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, s8);
    RGBQUAD table[256] {};
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 256u);
    EXPECT_EQ(table[6].rgbGreen, 128);
    EXPECT_EQ(table[6].rgbBlue, 128);
    EXPECT_EQ(table[19].rgbRed, 255);
    EXPECT_EQ(table[20].rgbRed, 0);
    DeleteDC(dc);
    DeleteObject(s8);
    // One bit: the first two default colours.
    HBITMAP s1 = CreateDibSection(4, 1, 1, &bits);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, s1);
    EXPECT_EQ(GetDIBColorTable(dc, 0, 2, table), 2u);
    EXPECT_EQ(table[1].rgbRed, 128);
    DeleteDC(dc);
    DeleteObject(s1);
    HBITMAP s2 = CreateDibSection2(4, 1, 8, &bits);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, s2);
    GetDIBColorTable(dc, 0, 4, table);
    // An RGBQUAD lies in memory as blue, green, red, reserved, so the mask 0x0000F800, stored low
    // byte first, puts its 0xF8 in green.
    EXPECT_EQ(table[0].rgbGreen, 0xF8); // the red mask's bytes
    EXPECT_EQ(table[3].rgbRed, 0);
    DeleteDC(dc);
    DeleteObject(s2);
}

TEST(GdiHelpers, RegionsFromKeyPixels)
{
    Picture all(6, 4, RGB(255, 0, 255));
    // With the whole bitmap keyed there is nothing to cover, and the answer is null, not an empty
    // region.
    EXPECT_EQ(BitmapToRegion(all.bmp, RGB(255, 0, 255)), nullptr);
    all.Set(3, 2, RGB(1, 2, 3));
    HRGN one = BitmapToRegion(all.bmp, RGB(255, 0, 255));
    ASSERT_NE(one, nullptr);
    // Right and bottom are exclusive, so the single pixel (3, 2) is the rectangle 3, 2, 4, 3.
    HRGN want = CreateRectRgn(3, 2, 4, 3);
    EXPECT_TRUE(EqualRgn(one, want));
    DeleteObject(one);
    DeleteObject(want);

    // Corners keyed, the key taken from the bottom-right pixel.
    Picture corners(5, 5, RGB(0, 128, 0));
    for (auto [x, y] : { std::pair { 0, 0 }, { 4, 0 }, { 0, 4 }, { 4, 4 } })
        corners.Set(x, y, RGB(255, 0, 255));
    HRGN r = BitmapToRegionAt(corners.bmp, -1, -1);
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);
            EXPECT_EQ(PtInRegion(r, x, y), corner ? FALSE : TRUE) << x << "," << y;
        }
    DeleteObject(r);
    HRGN r2 = BitmapToRegionAt2(corners.bmp, 0, 0);
    HRGN r1 = BitmapToRegionAt(corners.bmp, 0, 0);
    EXPECT_TRUE(EqualRgn(r1, r2));
    DeleteObject(r1);
    DeleteObject(r2);
}

TEST(GdiHelpers, RegionsMatchAPerPixelCheck)
{
    // Runs of random lengths, some long, of key and non-key pixels.
    std::mt19937 rng(11);
    Picture p(103, 17, RGB(255, 0, 255));
    for (int y = 0; y < 17; ++y) {
        int x = 0;
        bool key = rng() % 2;
        while (x < 103) {
            int run = 1 + static_cast<int>(rng() % 15);
            // The other pixels have red 0, so whatever their blue, none can match magenta.
            for (int i = 0; i < run && x < 103; ++i, ++x)
                p.Set(x, y, key ? RGB(255, 0, 255) : RGB(0, 0, static_cast<BYTE>(rng())));
            key = !key;
        }
    }
    HRGN r = BitmapToRegion(p.bmp, RGB(255, 0, 255));
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 103; ++x)
            ASSERT_EQ(PtInRegion(r, x, y), p.px[y * 103 + x] != 0xFF00FF ? TRUE : FALSE) << x << "," << y;
    DeleteObject(r);
}

TEST(GdiHelpers, ManyRunsGoInBatches)
{
    Picture row(2000, 1, RGB(255, 0, 255));
    // Odd columns are black and even ones keyed, so no two runs touch and each of the 1000 needs
    // its own rectangle.
    for (int x = 1; x < 2000; x += 2)
        row.Set(x, 0, RGB(0, 0, 0));
    HRGN r = BitmapToRegion(row.bmp, RGB(255, 0, 255));
    ASSERT_NE(r, nullptr);
    // A 32-byte header and 16 bytes a rectangle. A lost batch would lower this size, and column
    // 1999 checks the very last run.
    EXPECT_EQ(GetRegionData(r, 0, nullptr), 32u + 1000u * 16u);
    EXPECT_TRUE(PtInRegion(r, 1999, 0));
    EXPECT_TRUE(PtInRegion(r, 1, 0));
    EXPECT_FALSE(PtInRegion(r, 1998, 0));
    DeleteObject(r);
}

TEST(GdiHelpers, KeyMatchesInRgb565)
{
    // 0xFC04FC is not magenta but falls on the same RGB565 value, so it is cut too.
    Picture p(2, 1, RGB(255, 0, 255));
    // Red and blue 0xFC drop three bits to 31, as 0xFF does, and green 0x03 drops two bits to 0,
    // so both pixels match the key and no region is left.
    p.Set(1, 0, RGB(0xFC, 0x03, 0xFC));
    EXPECT_EQ(BitmapToRegion(p.bmp, RGB(255, 0, 255)), nullptr);
}

TEST(GdiHelpers, DrawByModeTilesAndStopsOnEmptySources)
{
    Picture src(10, 10, RGB(0, 0, 255));
    src.Set(0, 0, RGB(255, 0, 0));
    Target t(30, 14);
    CDC* dc = CDC::FromHandle(t.hdc);
    RECT dst { 0, 0, 25, 12 };
    DrawBitmapMode(dc, &dst, src.bmp, 3, nullptr, -1);
    // Tiles start at 0, 10 and 20 across and at 0 and 10 down, each with its red corner; outside
    // the 25 x 12 rectangle the new section's black stays.
    EXPECT_EQ(t.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(t.At(10, 0), RGB(255, 0, 0));
    EXPECT_EQ(t.At(20, 10), RGB(255, 0, 0)); // last column 5 wide, last row 2 high
    EXPECT_EQ(t.At(24, 11), RGB(0, 0, 255));
    EXPECT_EQ(t.At(25, 0), RGB(0, 0, 0));
    EXPECT_EQ(t.At(0, 12), RGB(0, 0, 0));
    RECT empty { 0, 0, 0, 0 };
    DrawBitmapMode(dc, &dst, src.bmp, 3, &empty, -1); // would never advance
    // A third of 2 pixels is 0 in whole numbers, so the pieces would have no size. The two draws
    // below give no result to check: the test is that they return.
    RECT thin { 0, 0, 2, 2 };
    DrawBitmapMode(dc, &dst, src.bmp, 4, &thin, -1);
    DrawBitmapMode(dc, &dst, src.bmp, 5, &thin, -1);
    EXPECT_FALSE(TileNinePart(dc, src.bmp, 0, 0, 20, 20, 0, 0, 2, 2));
    CDC::DeleteTempMap();
}

TEST(GdiHelpers, ThreeColumnsKeepTheRightThirdAligned)
{
    // Columns 0-2 red, 3-5 green, 6-8 blue.
    Picture src(9, 3, RGB(0, 255, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            src.Set(x, y, RGB(255, 0, 0));
            src.Set(x + 6, y, RGB(0, 0, 255));
        }
    Target t(20, 3);
    CDC* dc = CDC::FromHandle(t.hdc);
    // The columns are 9 / 3 = 3 wide. In 14 pixels the left one takes 0-2, the right one starts at
    // 14 - 3 = 11, and the middle fills 3-10, which is not a multiple of 3.
    RECT dst { 0, 0, 14, 3 };
    DrawBitmapMode(dc, &dst, src.bmp, 4, nullptr, -1);
    EXPECT_EQ(t.At(2, 0), RGB(255, 0, 0));
    EXPECT_EQ(t.At(3, 0), RGB(0, 255, 0));
    EXPECT_EQ(t.At(10, 0), RGB(0, 255, 0));
    EXPECT_EQ(t.At(11, 0), RGB(0, 0, 255));
    EXPECT_EQ(t.At(13, 2), RGB(0, 0, 255));
    EXPECT_EQ(t.At(14, 0), RGB(0, 0, 0));
    CDC::DeleteTempMap();
}

TEST(GdiHelpers, NinePartPiecesEndAtTheDestinationEdge)
{
    // 30 x 30: the right third marked at column 20 and beyond.
    Picture src(30, 30, RGB(0, 255, 0));
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 30; ++x)
            src.Set(x, y, RGB(0, 0, 255));
    src.Set(29, 0, RGB(255, 0, 0));
    Target t(60, 30);
    CDC* dc = CDC::FromHandle(t.hdc);
    // Pieces are 30 / 3 = 10 wide: left 0-9, middle 10-39, right 40-49, so the red pixel of source
    // column 29 lands at 49.
    EXPECT_TRUE(TileNinePart(dc, src.bmp, 0, 0, 50, 30, 0, 0, 30, 30));
    EXPECT_EQ(t.At(39, 0), RGB(0, 255, 0));
    EXPECT_EQ(t.At(40, 0), RGB(0, 0, 255));
    EXPECT_EQ(t.At(49, 0), RGB(255, 0, 0));
    EXPECT_EQ(t.At(50, 0), RGB(0, 0, 0));
    // A remainder: the last column moves left so that it ends at x + cx.
    Target t2(60, 30);
    dc = CDC::FromHandle(t2.hdc);
    // At width 45 the right piece starts at 35, which leaves 25 pixels for middle tiles of 10.
    EXPECT_TRUE(TileNinePart(dc, src.bmp, 0, 0, 45, 30, 0, 0, 30, 30));
    EXPECT_EQ(t2.At(44, 0), RGB(255, 0, 0));
    EXPECT_EQ(t2.At(45, 0), RGB(0, 0, 0));
    EXPECT_FALSE(TileNinePart(dc, src.bmp, 0, 0, 0, 30, 0, 0, 30, 30));
    CDC::DeleteTempMap();
}

TEST(GdiHelpers, TransparentBitmapShowsTheDestinationThroughTheKey)
{
    Picture src(2, 1, RGB(255, 0, 255));
    src.Set(1, 0, RGB(10, 200, 30));
    Target t(4, 2);
    HBRUSH grey = CreateSolidBrush(RGB(100, 100, 100));
    RECT all { 0, 0, 4, 2 };
    FillRect(t.hdc, &all, grey);
    EXPECT_TRUE(DrawTransparentBitmap(src.bmp, RGB(255, 0, 255), 1, t.hdc, 0, 0, 0, 0, FALSE));
    EXPECT_EQ(t.At(0, 0), RGB(100, 100, 100));
    EXPECT_EQ(t.At(1, 0), RGB(10, 200, 30));
    // Mirrored by a negative width.
    FillRect(t.hdc, &all, grey);
    // Drawing from x 1 with width -2 covers columns 1 and 0, so the keyed source pixel falls on 1
    // and the coloured one on 0.
    EXPECT_TRUE(DrawTransparentBitmap(src.bmp, RGB(255, 0, 255), 1, t.hdc, 1, 0, -2, 1, FALSE));
    EXPECT_EQ(t.At(0, 0), RGB(10, 200, 30));
    EXPECT_EQ(t.At(1, 0), RGB(100, 100, 100));
    EXPECT_FALSE(DrawTransparentBitmap(src.bmp, RGB(255, 0, 255), 3, t.hdc, 0, 0, 0, 0, FALSE));
    EXPECT_FALSE(DrawTransparentBitmap(nullptr, RGB(255, 0, 255), 1, t.hdc, 0, 0, 0, 0, FALSE));
    DeleteObject(grey);
}

TEST(GdiHelpers, PackedDibsAreBottomUpWithTheirColourTable)
{
    Picture p(3, 2, RGB(10, 20, 30));
    p.Set(0, 1, RGB(200, 100, 50)); // bottom-left: the first stored pixel
    std::vector<BYTE> dib;
    ASSERT_TRUE(BitmapToPackedDibBytes(p.bmp, BI_RGB, nullptr, dib));
    ASSERT_EQ(dib.size(), 40u + 2 * 12u);
    auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    EXPECT_EQ(h->biHeight, 2);
    EXPECT_EQ(h->biBitCount, 32);
    EXPECT_EQ(h->biSizeImage, 24u);
    // Stored pixels run blue, green, red: byte 40 is the blue and byte 42 the red of (0, 1). Byte
    // 52 = 40 + 12 starts the top row.
    EXPECT_EQ(dib[40], 50);
    EXPECT_EQ(dib[42], 200);
    EXPECT_EQ(dib[52], 30);
    EXPECT_FALSE(BitmapToPackedDibBytes(p.bmp, BI_BITFIELDS, nullptr, dib));
    EXPECT_FALSE(BitmapToPackedDibBytes(nullptr, BI_RGB, nullptr, dib));
    // The global block holds the same bytes; BI_BITFIELDS gives none.
    HGLOBAL block = BitmapToPackedDib(p.bmp, BI_RGB, nullptr);
    ASSERT_NE(block, nullptr);
    std::vector<BYTE> again;
    ASSERT_TRUE(BitmapToPackedDibBytes(p.bmp, BI_RGB, nullptr, again));
    ASSERT_EQ(GlobalSize(block), again.size());
    EXPECT_EQ(std::memcmp(GlobalLock(block), again.data(), again.size()), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(BitmapToPackedDib(p.bmp, BI_BITFIELDS, nullptr), nullptr);
    // A monochrome bitmap carries its two colours.
    HBITMAP mono = CreateBitmap(8, 1, 1, 1, nullptr);
    ASSERT_TRUE(BitmapToPackedDibBytes(mono, BI_RGB, nullptr, dib));
    // Header, two 4-byte colours and one row: 8 pixels take 1 byte, padded to 4.
    EXPECT_EQ(dib.size(), 40u + 8u + 4u);
    EXPECT_EQ(dib[44], 255); // entry 1 is white
    DeleteObject(mono);
}

TEST(GdiHelpers, CopiesAndStretchesBetweenBitmaps)
{
    Picture src(2, 2, RGB(1, 1, 1));
    src.Set(1, 1, RGB(200, 0, 0));
    Picture dst(4, 4, RGB(0, 0, 0));
    // With the last three arguments null, the whole 2 x 2 source fills the whole 4 x 4 target, so
    // source pixel (1, 1) covers columns and rows 2 to 3.
    EXPECT_TRUE(StretchBitmapInto(dst.bmp, src.bmp, nullptr, nullptr, nullptr));
    EXPECT_EQ(dst.px[3 * 4 + 3], 0xC80000u);
    EXPECT_EQ(dst.px[0], 0x010101u);
    EXPECT_FALSE(StretchBitmapInto(nullptr, src.bmp, nullptr, nullptr, nullptr));
    int cx = 0, cy = 0;
    EXPECT_TRUE(GetBitmapSize(dst.bmp, &cx, &cy));
    EXPECT_EQ(cx, 4);
    EXPECT_FALSE(GetBitmapSize(nullptr, &cx, &cy));
    Target t(3, 3);
    EXPECT_TRUE(DrawBitmap(t.hdc, src.bmp, 1, 1));
    EXPECT_EQ(t.At(2, 2), RGB(200, 0, 0));
    EXPECT_FALSE(DrawBitmap(t.hdc, nullptr, 0, 0));
}

} // namespace

// The clipboard holds its own copy: the caller deletes its bitmap at once, as the snapshot does.
TEST(GdiHelpers, ClipboardKeepsACopyOfThePixelsAndClosesAgain)
{
    {
        Picture pic(3, 2, RGB(10, 20, 30));
        pic.Set(2, 1, RGB(200, 100, 50));
        ASSERT_TRUE(CopyBitmapToClipboard(pic.bmp));
    } // deleted here
    ASSERT_TRUE(OpenClipboard(nullptr)); // closed again by the copy
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    // The clipboard owns this handle, so the test reads from it but does not delete it.
    HBITMAP held = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    CloseClipboard();
    int cx = 0, cy = 0;
    ASSERT_TRUE(GetBitmapSize(held, &cx, &cy));
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 2);
    Target t(3, 2);
    ASSERT_TRUE(DrawBitmap(t.hdc, held, 0, 0));
    EXPECT_EQ(t.At(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(t.At(2, 1), RGB(200, 100, 50));

    EXPECT_FALSE(CopyBitmapToClipboard(nullptr));
    ASSERT_TRUE(OpenClipboard(nullptr)); // a failed copy leaves it closed, and the picture there
    // The same handle shows that the null bitmap was turned away before the contents were emptied.
    EXPECT_EQ(GetClipboardData(CF_BITMAP), held);
    CloseClipboard();
}
