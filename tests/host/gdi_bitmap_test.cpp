/*
 * Exercises bitmaps, DIB sections and palettes through the GDI calls themselves, from creation to
 * deletion. Pixels are written through a device context and then checked both by call and straight
 * in the section's memory, so a wrong stride, row order or channel order shows even when SetPixel
 * and GetPixel agree with each other. Objects are created in each test and deselected, or their
 * context deleted, before they are deleted.
 */
#include "gdi_fixture.h"

#include <cstring>
#include <vector>

namespace {

TEST(GdiObject, StaleAndWrongKindHandlesFailHarmlessly)
{
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    BITMAP bm {};
    EXPECT_EQ(GetObject(bmp, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_TRUE(DeleteObject(bmp));
    // No object is created between the first deletion and these three checks, so the old handle
    // value cannot have been given to something new.
    EXPECT_FALSE(DeleteObject(bmp));
    EXPECT_EQ(GetObject(bmp, sizeof(bm), &bm), 0);
    EXPECT_EQ(GetObjectType(bmp), 0u);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, bmp), nullptr);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))); // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_FALSE(DeleteObject(dc)); // a DC is not a GDI object to DeleteObject
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    LOGBRUSH lb {};
    EXPECT_EQ(GetObject(brush, sizeof(lb), &lb), static_cast<int>(sizeof(LOGBRUSH)));
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    DeleteObject(brush);
}

TEST(GdiBitmap, SectionsOfEveryDepthKeepTheirLayout)
{
    struct Case {
        int bpp;
        int height; // negative: top-down
        // At 16 bits the channels are only 0 or 255, which survive the cut to five bits and come
        // back exact.
        COLORREF colour;
    } cases[] = {
        { 1, -3, RGB(255, 255, 255) },
        { 1, 3, RGB(255, 255, 255) },
        { 2, -3, RGB(255, 255, 255) },
        { 4, -3, RGB(255, 0, 0) },
        { 4, 3, RGB(255, 0, 0) },
        { 8, -3, RGB(0, 255, 255) },
        { 16, -3, RGB(255, 0, 255) },
        { 16, 3, RGB(255, 0, 255) },
        { 24, -3, RGB(1, 2, 3) },
        { 24, 3, RGB(1, 2, 3) },
        { 32, -3, RGB(1, 2, 3) },
        { 32, 3, RGB(1, 2, 3) },
    };
    for (const Case& c : cases) {
        struct {
            BITMAPINFOHEADER h;
            // The colour table must directly follow the header, and 256 entries are enough for the
            // deepest indexed format.
            RGBQUAD colours[256];
        } bi {};
        // A width of 5 makes most depths need row padding: at 24 bits a row is 15 bytes of pixels
        // in a stride of 16, at 16 bits 10 in 12.
        bi.h = { sizeof(BITMAPINFOHEADER), 5, c.height, 1, static_cast<WORD>(c.bpp), BI_RGB, 0, 0, 0, 0, 0 };
        if (c.bpp <= 8) {
            // Index 1 holds the colour, the rest black.
            bi.colours[1] = { GetBValue(c.colour), GetGValue(c.colour), GetRValue(c.colour), 0 };
        }
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bmp, nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        EXPECT_EQ(SetPixel(dc, 1, 0, c.colour), c.colour) << c.bpp;
        EXPECT_EQ(GetPixel(dc, 1, 0), c.colour) << c.bpp;
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0)) << c.bpp;
        // Row 0 is the first stored row of a top-down section and the last of a bottom-up one.
        int stride = ((5 * c.bpp + 31) / 32) * 4;
        const uint8_t* row = static_cast<uint8_t*>(bits) + (c.height < 0 ? 0 : 2 * stride);
        bool any = false;
        // Only pixel (1, 0) is not black, so a non-zero byte in this row shows where it was stored
        // without spelling out the encoding of each depth.
        for (int i = 0; i < stride; ++i)
            any = any || row[i] != 0;
        EXPECT_TRUE(any) << c.bpp << " " << c.height;
        DIBSECTION ds {};
        EXPECT_EQ(GetObject(bmp, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
        // The section has to leave the context first, since GDI does not delete a bitmap that is
        // still selected.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
}

TEST(GdiBitmap, SixteenBitSectionsDefaultTo555AndTakeBitfields)
{
    MemSurface s565(1, 1, 16);
    SetPixel(s565.hdc, 0, 0, RGB(255, 0, 255));
    // Red and blue at 31 with six green bits between them: 31 << 11 | 31 is 0xF81F.
    EXPECT_EQ(static_cast<uint16_t*>(s565.bits)[0], 0xF81F);
    struct {
        BITMAPINFOHEADER h;
    } bi { { sizeof(BITMAPINFOHEADER), 1, -1, 1, 16, BI_RGB, 0, 0, 0, 0, 0 } };
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    SetPixel(dc, 0, 0, RGB(255, 0, 255));
    // Without bit fields green has five bits and red starts one bit lower: 31 << 10 | 31 is
    // 0x7C1F.
    EXPECT_EQ(static_cast<uint16_t*>(bits)[0], 0x7C1F);
    DeleteDC(dc);
    DeleteObject(bmp);
}

TEST(GdiBitmap, GetDIBitsConvertsToTheCallersFormat)
{
    MemSurface src(3, 2);
    SetPixel(src.hdc, 0, 0, RGB(10, 20, 30));
    SetPixel(src.hdc, 2, 1, RGB(40, 50, 60));
    HBITMAP bmp = static_cast<HBITMAP>(GetCurrentObject(src.hdc, OBJ_BITMAP));
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } bi {};
    bi.h.biSize = sizeof(BITMAPINFOHEADER);
    // With a null buffer and a zero bit count the call only fills in the header; biSize must be
    // set beforehand. The height comes back positive, so the later transfer is bottom-up.
    ASSERT_NE(GetDIBits(src.hdc, bmp, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi.h.biWidth, 3);
    EXPECT_EQ(bi.h.biHeight, 2);
    EXPECT_EQ(bi.h.biBitCount, 32);
    bi.h.biBitCount = 24;
    // The query may have described the bitmap with bit fields, which do not apply to 24 bits, so
    // the compression is reset along with the depth.
    bi.h.biCompression = BI_RGB;
    // Three pixels take 9 bytes, padded to 12 per row. The 0xEE fill keeps bytes that were not
    // written from passing as a result.
    std::vector<uint8_t> out(2 * 12, 0xEE);
    // Pixels are stored blue, green, red. Pixel (2, 1) is in the first stored row at 2 * 3 = 6,
    // and pixel (0, 0) opens the second stored row at 12.
    EXPECT_EQ(GetDIBits(src.hdc, bmp, 0, 2, out.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 2);
    EXPECT_EQ(bi.h.biSizeImage, 24u);
    // Bottom-up: the first stored row is the image's last.
    EXPECT_EQ(out[6], 60);
    EXPECT_EQ(out[7], 50);
    EXPECT_EQ(out[8], 40);
    EXPECT_EQ(out[12], 30);
    EXPECT_EQ(out[13], 20);
    EXPECT_EQ(out[14], 10);
}

TEST(GdiBitmap, CompatibleBitmapsFollowTheContext)
{
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(mem, 4, 4); // a fresh memory DC holds a monochrome bitmap
    BITMAP bm {};
    GetObject(mono, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 4, 4);
    GetObject(colour, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    DeleteObject(mono);
    DeleteObject(colour);
    DeleteDC(mem);
    DeleteDC(screen);
}

TEST(GdiPalette, DefaultPaletteHoldsTheStaticColours)
{
    HPALETTE def = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // Asking for no entries returns how many the palette has.
    EXPECT_EQ(GetPaletteEntries(def, 0, 0, nullptr), 20u);
    PALETTEENTRY e[20] {};
    ASSERT_EQ(GetPaletteEntries(def, 0, 20, e), 20u);
    EXPECT_EQ(e[6].peGreen, 128);
    EXPECT_EQ(e[6].peBlue, 128);
    EXPECT_EQ(e[19].peRed, 255);
    EXPECT_EQ(e[8].peGreen, 220);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    PALETTEENTRY sys[256] {};
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, sys), 256u);
    // The twenty static colours are split in the system palette: the first ten stay at 0 to 9, the
    // last ten go to 246 to 255. Entry 19 of the default palette is therefore found at 255, and
    // entry 10 at 246.
    EXPECT_EQ(sys[255].peRed, 255);
    EXPECT_EQ(sys[246].peRed, 255);
    EXPECT_EQ(sys[246].peGreen, 251);
    // LOGPALETTE declares room for one entry only, so this struct has the same layout with two.
    struct {
        WORD v, n;
        PALETTEENTRY e[2];
    } lp { 0x300, 2, { { 1, 2, 3, 0 }, { 4, 5, 6, 0 } } };
    HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(SelectPalette(screen, pal, FALSE), def);
    // A 32-bit screen has no hardware palette to change, so no entry is remapped.
    EXPECT_EQ(RealizePalette(screen), 0u);
    // The colour is one step of blue away from entry 1 but at least three steps per channel from
    // entry 0.
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(4, 5, 7)), 1u);
    DeleteDC(screen);
    DeleteObject(pal);
}

} // namespace
