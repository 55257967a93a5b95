/*
 * Tests the picture codecs through the functions their modules export by name, and the host's
 * loader that turns a picture in memory into a bitmap. The pictures are built in memory, decoded
 * and compared with known pixels and measures. A GIF handle steps forward one frame per call, so
 * the order of the calls decides which frame is checked. Decoded bitmaps, raw pixels and palettes
 * belong to the test, which frees them.
 */
#include "host/codec/codec.h"

#include "host/picture_writers.h"
#include "host/sys/module.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {

// Registers the codec modules before LoadLibrary asks for one; the folder in the path does not
// keep the module from being found.
class CodecModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::RegisterCodecModules();
        gif = LoadLibrary("C:\\platform\\ZKGIFTGA.dll");
        ASSERT_NE(gif, nullptr);
    }
    void TearDown() override { FreeLibrary(gif); }
    // F is a function type, not a pointer type, so the PFN_ names are passed as they are and the
    // result is an F*.
    template <class F> F* Get(const char* name) { return reinterpret_cast<F*>(GetProcAddress(gif, name)); }

    HMODULE gif = nullptr;
};

// Index 0 is black, 1 red, 2 green and 3 the dark 0x0A141E that serves as background.
const std::vector<GifColorType> kGlobal = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 10, 20, 30 } };

} // namespace

TEST_F(CodecModules, ExportsAreThereAndCanBeHidden)
{
    // The first export of a module is also the one hidden and shown again below.
    const std::pair<const char*, std::vector<const char*>> modules[] = {
        { "ZKGIFTGA.dll",
            { "GetNextRawFrameData", "GetGlobalColorIndexData", "GetGlobalColorIndexTotal", "GetNextImage",
                "GetImageSize", "CloseGifHandle", "LoadGifFromMem", "LoadGifFile", "Reset", "CreateCurrentBmp",
                "LoadTGAFile", "GetTgaGetImageAlphaData" } },
        { "zkjpg.dll",
            { "LoadJpgFromMem", "WriteDibToJpeg", "LoadJpgFileImageData", "LoadJpgImageDataFromMem", "LoadJpgFile",
                "WriteBitmapToJpeg", "WriteDibToJpegMEM", "GetPointerFromHandleLock", "UnLockDataHandle",
                "FreeDataHandle" } },
        { "ZKPNG.dll",
            { "LoadPNGFromMem", "LoadPNGFile", "WriteBmpToPNGMem", "WriteBmpToPNGFile", "WriteImageDataToPNGMem" } },
    };
    for (const auto& [name, exports] : modules) {
        SCOPED_TRACE(name);
        // Case does not matter in module names: the list has "zkjpg.dll", the block after the loop
        // loads "ZKJPG.dll".
        HMODULE m = LoadLibrary(name);
        ASSERT_NE(m, nullptr);
        for (const char* e : exports)
            EXPECT_NE(GetProcAddress(m, e), nullptr) << e;
        // Begins with the real name "LoadGifFromMem", so a lookup that compared only a prefix
        // would fail here.
        EXPECT_EQ(GetProcAddress(m, "LoadGifFromMemory"), nullptr);
        // The export is hidden by module name, yet the handle already open must see the change,
        // both ways.
        host::HideCodecExport(name, exports[0], true);
        EXPECT_EQ(GetProcAddress(m, exports[0]), nullptr);
        host::HideCodecExport(name, exports[0], false);
        EXPECT_NE(GetProcAddress(m, exports[0]), nullptr);
        FreeLibrary(m);
    }
    // An entry point that the client resolves but never calls fails.
    HMODULE jpg = LoadLibrary("ZKJPG.dll");
    auto* unprovided = reinterpret_cast<int (*)()>(GetProcAddress(jpg, "LoadJpgFile"));
    EXPECT_EQ(unprovided(), 0);
    FreeLibrary(jpg);
}

TEST_F(CodecModules, GifFramesWithTheirTenOutputs)
{
    // In order: left, top, width, height, pixel indices, transparent index, delay, disposal, own
    // palette, interlaced.
    GifFrameSpec first { 1, 0, 2, 2, { 1, 0, 2, 1 }, 0, 7, 2, {}, false };
    // Interlaced, with its own palette, and partly outside the logical screen.
    std::vector<BYTE> rows;
    // Even rows are 0 1 and odd rows 1 0. Nine rows fill the four interlace passes (0 and 8; 4; 2
    // and 6; the odd rows), so rows left in file order would show up as wrong colours.
    for (int y = 0; y < 9; ++y)
        rows.insert(rows.end(), { BYTE(y % 2), BYTE(1 - y % 2) });
    GifFrameSpec second { 3, 1, 2, 9, rows, NO_TRANSPARENT_COLOR, 12, 3, { { 9, 9, 9 }, { 200, 100, 50 } }, true };
    const Bytes file = MakeGif(4, 4, kGlobal, 3, { first, second });

    auto* load = Get<PFN_LoadGifFromMem>("LoadGifFromMem");
    auto* close = Get<PFN_CloseGifHandle>("CloseGifHandle");
    HANDLE h = load(file.data(), int(file.size()), 1);
    ASSERT_NE(h, nullptr);
    int w = 0, hh = 0, value = 0;
    COLORREF bg = 0;
    EXPECT_NE(Get<PFN_GetImageSize>("GetImageSize")(h, &w, &hh, &bg), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(hh, 4);
    EXPECT_EQ(bg, RGB(10, 20, 30));
    EXPECT_EQ(Get<PFN_GetGlobalColorIndexTotal>("GetGlobalColorIndexTotal")(h, &value), 4);
    // Nine bytes hold three of the four colours, red first, so rgb[3] is the red of index 1.
    BYTE rgb[9] = {};
    EXPECT_EQ(Get<PFN_GetGlobalColorIndexData>("GetGlobalColorIndexData")(h, rgb, 9), 3) << "as many as fit";
    EXPECT_EQ(rgb[3], 255);

    auto* next = Get<PFN_GetNextImage>("GetNextImage");
    int left, top, cx, cy, transparent, index, disposal, delay;
    HBITMAP bmp = nullptr;
    // Starts non-null, to show that a frame without its own palette sets it to null.
    HGDIOBJ extra = reinterpret_cast<HGDIOBJ>(1);
    ASSERT_EQ(next(h, &left, &top, &cx, &cy, &bmp, &transparent, &index, &extra, &disposal, &delay), 1);
    // GIF delays count hundredths of a second; the 7 comes out as 70 ms.
    EXPECT_EQ(std::vector<int>({ left, top, cx, cy, transparent, index, disposal, delay }),
        std::vector<int>({ 1, 0, 2, 2, 1, 0, 2, 70 }));
    EXPECT_EQ(extra, nullptr);
    // Indices 1 0 2 1 give red, background, green, red: the transparent pixel is filled with the
    // background colour.
    EXPECT_EQ(PixelsOf(bmp), (std::vector<uint32_t> { 0xFF0000, 0x0A141E, 0x00FF00, 0xFF0000 }));
    DeleteObject(bmp);
    ASSERT_EQ(next(h, &left, &top, &cx, &cy, &bmp, &transparent, &index, &extra, &disposal, &delay), 1);
    // The transparent index is left out, since this frame has none. The size stays 2 by 9 although
    // the frame reaches past the 4 by 4 screen.
    EXPECT_EQ(std::vector<int>({ left, top, cx, cy, transparent, disposal, delay }),
        std::vector<int>({ 3, 1, 2, 9, 0, 3, 120 }));
    const auto px = PixelsOf(bmp);
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(px[y * 2], y % 2 ? 0xC86432u : 0x090909u) << "row " << y;
    DeleteObject(bmp);
    EXPECT_EQ(next(h, &left, &top, &cx, &cy, &bmp, &transparent, &index, &extra, &disposal, &delay), 0);
    close(h);
    EXPECT_EQ(Get<PFN_GetImageSize>("GetImageSize")(h, &w, &hh, &bg), 0) << "a closed handle";

    // The same frames as raw records, owned by the caller.
    h = load(file.data(), int(file.size()), 1);
    auto* raw = Get<PFN_GetNextRawFrameData>("GetNextRawFrameData");
    GifRawFrame* f = raw(h);
    ASSERT_NE(f, nullptr);
    // The stride equals the width of 2, so raw rows are not padded to four bytes as bitmap rows
    // are.
    EXPECT_EQ(std::vector<int>({ f->nLeft, f->nTop, f->nWidth, f->nHeight, f->nStride, f->bTransparent,
                  f->nTransparentIndex, f->nDelay, f->nDisposal, f->nLocalColors }),
        std::vector<int>({ 1, 0, 2, 2, 2, 1, 0, 70, 2, 0 }));
    EXPECT_EQ(f->hPalette, nullptr);
    // Raw pixels are palette indices, and the transparent one keeps its index 0.
    EXPECT_EQ(std::vector<BYTE>(f->pPixels, f->pPixels + 4), (std::vector<BYTE> { 1, 0, 2, 1 }));
    // The pixels are released with free but the record with delete; the two must not be swapped.
    std::free(f->pPixels);
    delete f;
    f = raw(h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nLocalColors, 2);
    ASSERT_NE(f->hPalette, nullptr);
    PALETTEENTRY e[2] {};
    EXPECT_EQ(GetPaletteEntries(f->hPalette, 0, 2, e), 2u);
    EXPECT_EQ(e[1].peRed, 200);
    // The first pixel of row 3 is 1 only if the raw rows are also put in display order; the fourth
    // row in the file is row 2, which starts with 0.
    EXPECT_EQ(f->pPixels[3 * 2], 1);
    std::free(f->pPixels);
    // Deleting the record does not release its palette, so that goes first.
    DeleteObject(f->hPalette);
    delete f;
    EXPECT_EQ(raw(h), nullptr);
    close(h);
}

TEST_F(CodecModules, DamagedGifsStayInBounds)
{
    auto* load = Get<PFN_LoadGifFromMem>("LoadGifFromMem");
    auto* close = Get<PFN_CloseGifHandle>("CloseGifHandle");
    auto* next = Get<PFN_GetNextImage>("GetNextImage");
    int left, top, cx, cy, transparent, index, disposal, delay;
    HBITMAP bmp = nullptr;
    HGDIOBJ extra = nullptr;

    // Indices past a two-colour palette come out black.
    const Bytes past = MakeGif(2, 1, { { 255, 255, 255 }, { 255, 0, 0 } }, 0,
        { GifFrameSpec { 0, 0, 2, 1, { 1, 3 }, NO_TRANSPARENT_COLOR, 0, 0, {}, false } });
    HANDLE h = load(past.data(), int(past.size()), 1);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(next(h, &left, &top, &cx, &cy, &bmp, &transparent, &index, &extra, &disposal, &delay), 1);
    // GIF codes use at least two bits per pixel, so index 3 can occur beside a palette of two
    // colours.
    EXPECT_EQ(PixelsOf(bmp), (std::vector<uint32_t> { 0xFF0000, 0 }));
    DeleteObject(bmp);
    close(h);

    // No frame at all.
    const Bytes empty = MakeGif(3, 3, kGlobal, 0, {});
    h = load(empty.data(), int(empty.size()), 1);
    ASSERT_NE(h, nullptr);
    // A GIF without frames still opens; that it is empty shows only when a frame is asked for.
    EXPECT_EQ(next(h, &left, &top, &cx, &cy, &bmp, &transparent, &index, &extra, &disposal, &delay), 0);
    EXPECT_EQ(Get<PFN_GetNextRawFrameData>("GetNextRawFrameData")(h), nullptr);
    close(h);

    // A huge logical screen, and a file cut inside its first frame.
    Bytes huge = past;
    // Bytes 6 to 9 of a GIF hold the logical screen's width and height, here 65535 by 65535.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EXPECT_EQ(load(huge.data(), int(huge.size()), 1), nullptr);
    const Bytes cut(past.begin(), past.end() - 6);
    h = load(cut.data(), int(cut.size()), 1);
    // The loader may refuse the cut file or open it; either way it must not hand out the broken
    // frame.
    if (h) {
        EXPECT_EQ(next(h, &left, &top, &cx, &cy, &bmp, &transparent, &index, &extra, &disposal, &delay), 0);
        close(h);
    }
    EXPECT_EQ(load(nullptr, 10, 1), nullptr);
}

TEST(CodecLimits, OversizedPngAndJpegAreRefusedBeforeDecoding)
{
    // This test has no fixture, so it registers the modules itself.
    host::RegisterCodecModules();
    HMODULE png = LoadLibrary("ZKPNG.dll");
    HMODULE jpg = LoadLibrary("ZKJPG.dll");
    auto* loadPng = reinterpret_cast<PFN_LoadPNGFromMem*>(GetProcAddress(png, "LoadPNGFromMem"));
    auto* loadJpg = reinterpret_cast<PFN_LoadJpgFromMem*>(GetProcAddress(jpg, "LoadJpgFromMem"));
    HBITMAP bmp = nullptr;
    // Non-null at first, to show that a refused picture clears the palette.
    HPALETTE pal = reinterpret_cast<HPALETTE>(1);
    int cx = 0, cy = 0;
    // One pixel over the limit in width and only one row high, so the side length is what gets it
    // refused, not the amount of data.
    const Bytes widePng
        = MakePng(host::codec::kMaxSide + 1, 1, std::vector<BYTE>((host::codec::kMaxSide + 1) * 3, 7), PNG_FORMAT_RGB);
    EXPECT_FALSE(loadPng(widePng.data(), int(widePng.size()), &bmp, &pal, &cx, &cy));
    EXPECT_EQ(pal, nullptr);
    const Bytes wideJpg = MakeJpeg(host::codec::kMaxSide + 1, 1, std::vector<BYTE>((host::codec::kMaxSide + 1) * 3, 7));
    // Makes sure that the refusal below is not just the answer to an empty file.
    ASSERT_FALSE(wideJpg.empty());
    EXPECT_FALSE(loadJpg(wideJpg.data(), int(wideJpg.size()), &bmp, &pal, &cx, &cy));
    // A 3 by 2 picture of 18 RGB bytes passes through the same loader, which ties the refusal
    // above to the size.
    const Bytes small = MakeJpeg(3, 2, std::vector<BYTE>(18, 50));
    ASSERT_TRUE(loadJpg(small.data(), int(small.size()), &bmp, &pal, &cx, &cy));
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 2);
    DeleteObject(bmp);
    // A file cut to a third must fail as a whole instead of giving a partly decoded picture.
    EXPECT_FALSE(loadJpg(small.data(), int(small.size()) / 3, &bmp, &pal, &cx, &cy));
    FreeLibrary(png);
    FreeLibrary(jpg);
}

TEST(PictureLoader, ReadsBmpGifAndJpegButNotPng)
{
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bpp = 8;
    // BMP palette entries run blue, green, red, so the first is red and the second blue.
    s.colours = { { 0, 0, 255, 0 }, { 255, 0, 0, 0 } };
    const Bytes bmp = MakeBmp(s, [](int x, int) { return uint32_t(x); });
    HBITMAP h = host::LoadPictureBitmap(bmp.data(), bmp.size());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(PixelsOf(h), (std::vector<uint32_t> { 0xFF0000, 0x0000FF }));
    DeleteObject(h);

    // The first frame over the logical screen; transparent and uncovered pixels black.
    const Bytes gif = MakeGif(3, 2, kGlobal, 3, { GifFrameSpec { 1, 1, 3, 1, { 1, 0, 2 }, 0, 0, 0, {}, false } });
    h = host::LoadPictureBitmap(gif.data(), gif.size());
    ASSERT_NE(h, nullptr);
    // The frame starts at column 1 of row 1: index 1 gives red, the transparent 0 black, and index
    // 2 would fall in column 3, outside the screen, and is cut off.
    EXPECT_EQ(PixelsOf(h), (std::vector<uint32_t> { 0, 0, 0, 0, 0xFF0000, 0 }));
    DeleteObject(h);

    const Bytes jpeg = MakeJpeg(4, 4, std::vector<BYTE>(48, 90));
    h = host::LoadPictureBitmap(jpeg.data(), jpeg.size());
    ASSERT_NE(h, nullptr);
    // JPEG is lossy, so the grey 90 (0x5A) is compared with a tolerance of 3.
    EXPECT_TRUE(Near(PixelsOf(h)[5], 0x5A5A5A, 3));
    DeleteObject(h);

    const Bytes png = MakePng(1, 1, { 1, 2, 3 }, PNG_FORMAT_RGB);
    EXPECT_EQ(host::LoadPictureBitmap(png.data(), png.size()), nullptr);
    // Twenty bytes end inside the BMP headers, before the palette and pixels.
    EXPECT_EQ(host::LoadPictureBitmap(bmp.data(), 20), nullptr);
}
