/*
 * Generates small BMP, PNG, GIF and JPEG pictures in memory, decodes them and compares the
 * resulting pixels, as 0xRRGGBB values, with the colours that went in. Test pictures are computed
 * from a pixel's position or written out by hand, so the expected value never depends on the
 * decoder. Damaged or unreadable input has to come back as a null bitmap. The codec libraries'
 * load state outlives a single decode, so the fixture resets it around each test, and the last
 * test relies on that state to show that a failed load is remembered.
 */
#include "skin/ImageDecoder.h"

#include "host/gdi_fixture.h"
#include "host/picture_writers.h"
#include "host/temp_folder.h"
#include "skin/GdiHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

using namespace pictures;

namespace {

class ImageDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ResetImageLibraries(); }
    void TearDown() override
    {
        // An ASSERT that stops a test early skips the test's own unhide call, so the modules are
        // made visible again here before the remembered load results are dropped.
        for (const char* m : { "ZKGIFTGA.dll", "ZKJPG.dll", "ZKPNG.dll" })
            host::HideBuiltinModule(m, false);
        ResetImageLibraries();
    }
};

// stat and remove on the host need the UTF-8 bytes of the name, while the picture functions get
// the plain literal. The cast is needed where u8 literals have the type char8_t.
const std::string kSnapshotUtf8(reinterpret_cast<const char*>(u8"快照.jpg"));

HBITMAP Decode(const Bytes& b) { return DecodeImage(b.data(), int(b.size())); }

// Red rises and blue falls with x while green rises with y, so mirrored rows or exchanged channels
// show up as a mismatch. Pixel (1, 2) gives red 60, green 130, blue 170, which is 0x3C82AA.
uint32_t Colour(int x, int y)
{
    return uint32_t(40 * x + 20) << 16 | uint32_t(60 * y + 10) << 8 | uint32_t(200 - 30 * x);
}
// The odd multipliers make every channel differ between any two of the 256 entries. Entry 1 is
// 0x355B25, and entry 0 is black.
uint32_t PaletteColour(int i)
{
    return uint32_t(i * 53 % 256) << 16 | uint32_t(i * 91 % 256) << 8 | uint32_t(i * 37 % 256);
}

struct BmpCase {
    const char* name;
    int width, bpp;
    bool topDown;
    DWORD headerSize, compression;
    // Red, green, blue, in that order; they matter only with BI_BITFIELDS.
    uint32_t masks[3];
    int tableEntries; // colour entries written (0: none)
    // Largest accepted difference. The 16-bit cases need 8 because a five-bit channel loses its
    // low three bits, up to 7; the other depths must match exactly.
    int tolerance;
};

} // namespace

TEST_F(ImageDecoderTest, BmpDepthsHeadersAndRowOrders)
{
    // The widths exercise row padding as well as depth: 33 pixels at 1 bit spill into a second
    // 32-bit word, and 5 pixels at 24 bits take 15 bytes, padded to 16.
    const BmpCase cases[] = {
        { "1 bit, 33 wide", 33, 1, false, 40, BI_RGB, {}, 2, 0 },
        { "1 bit top-down", 9, 1, true, 40, BI_RGB, {}, 2, 0 },
        { "4 bits", 5, 4, false, 40, BI_RGB, {}, 16, 0 },
        { "8 bits top-down", 6, 8, true, 40, BI_RGB, {}, 256, 0 },
        { "8 bits, short table", 6, 8, false, 40, BI_RGB, {}, 5, 0 },
        { "16 bits 555", 5, 16, false, 40, BI_RGB, {}, 0, 8 },
        { "16 bits 565 bitfields", 5, 16, true, 40, BI_BITFIELDS, { 0xF800, 0x07E0, 0x001F }, 0, 8 },
        { "16 bits bitfields, 108-byte header", 3, 16, false, 108, BI_BITFIELDS, { 0xF800, 0x07E0, 0x001F }, 0, 8 },
        { "24 bits", 5, 24, false, 40, BI_RGB, {}, 0, 0 },
        { "24 bits top-down", 7, 24, true, 40, BI_RGB, {}, 0, 0 },
        { "32 bits", 4, 32, false, 40, BI_RGB, {}, 0, 0 },
        { "32 bits, 108-byte header", 4, 32, true, 108, BI_RGB, {}, 0, 0 },
        { "32 bits bitfields, 124-byte header", 4, 32, true, 124, BI_BITFIELDS, { 0xFF000000, 0xFF0000, 0xFF00 }, 0,
            0 },
        { "32 bits bitfields after a 40-byte header", 4, 32, false, 40, BI_BITFIELDS, { 0xFF, 0xFF00, 0xFF0000 }, 0,
            0 },
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.width = c.width;
        s.height = 3;
        s.bpp = c.bpp;
        s.topDown = c.topDown;
        s.headerSize = c.headerSize;
        s.compression = c.compression;
        std::copy(c.masks, c.masks + 3, s.masks);
        for (int i = 0; i < c.tableEntries; ++i) {
            const uint32_t p = PaletteColour(i);
            // RGBQUAD stores blue first, and blue is the low byte of p.
            s.colours.push_back(RGBQUAD { BYTE(p), BYTE(p >> 8), BYTE(p >> 16), 0 });
        }
        const int entries = c.tableEntries;
        // The modulo keeps every index inside the table, however short. With 5 entries, pixel (5,
        // 2) has index 11 % 5 = 1.
        auto expected = [&](int x, int y) { return entries ? PaletteColour((x + 3 * y) % entries) : Colour(x, y); };
        // Returns the raw value to store for a pixel: a table index, or the colour packed in the
        // layout that the case's depth and masks declare.
        const Bytes bmp = MakeBmp(s, [&](int x, int y) -> uint32_t {
            if (entries)
                return uint32_t((x + 3 * y) % entries);
            const uint32_t c32 = Colour(x, y);
            const uint32_t r = c32 >> 16, g = (c32 >> 8) & 0xFF, b = c32 & 0xFF;
            // For red 60, green 130, blue 170 the 555 form is 7, 16, 21, or 0x1E15; the 565 form
            // keeps six bits of green, giving 7, 32, 21, or 0x3C15.
            if (c.bpp == 16)
                return c.compression == BI_RGB ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
                                               : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
            if (c.compression == BI_BITFIELDS && c.masks[0] == 0xFF000000)
                return r << 24 | g << 16 | b << 8;
            // The remaining bitfield case has red in the low byte, the reverse of the usual order,
            // so a decoder that ignored the masks would swap red and blue.
            if (c.compression == BI_BITFIELDS)
                return b << 16 | g << 8 | r;
            return c32;
        });
        HBITMAP h = Decode(bmp);
        ASSERT_NE(h, nullptr);
        int w = 0, hh = 0;
        const auto px = PixelsOf(h, &w, &hh);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(hh, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_TRUE(Near(px[y * w + x], expected(x, y), c.tolerance))
                    << x << "," << y << ": " << std::hex << px[y * w + x] << " vs " << expected(x, y);
        BITMAP bm {};
        GetObject(h, sizeof(bm), &bm);
        // The bitmap must keep the depth of the file instead of being converted to a common one.
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        DeleteObject(h);
    }
}

// The unspoiled picture has to decode first; otherwise a null result further down could come from
// the base picture and not from the damage.
TEST_F(ImageDecoderTest, BmpOutsideTheBufferOrUnsupportedGivesNull)
{
    BmpSpec s;
    auto pixel = [](int, int) { return 0x123456u; };
    const Bytes good = MakeBmp(s, pixel);
    ASSERT_NE(Decode(good), nullptr);

    struct Bad {
        const char* name;
        void (*spoil)(Bytes&);
    };
    // Offsets count from the start of the file: a 14-byte file header, then the info header with
    // its size at 14, width at 18, height at 22, bit count at 28, compression at 30 and colour
    // count at 46. The case with cut rows rewrites the size field at 2, so that the size
    // comparison passes and the missing pixel byte itself has to be noticed.
    const Bad bad[] = {
        { "file size differs from the buffer", [](Bytes& b) { Put32(b, 2, uint32_t(b.size() + 1)); } },
        { "rows cut short", [](Bytes& b) { b.resize(b.size() - 1), Put32(b, 2, uint32_t(b.size())); } },
        { "pixel offset past the end", [](Bytes& b) { Put32(b, 10, uint32_t(b.size() + 4)); } },
        { "pixel offset inside the header", [](Bytes& b) { Put32(b, 10, 20); } },
        { "RLE8", [](Bytes& b) { Put16(b, 28, 8), Put32(b, 30, BI_RLE8); } },
        { "JPEG compression", [](Bytes& b) { Put32(b, 30, 4); } },
        { "2 bits", [](Bytes& b) { Put16(b, 28, 2); } },
        { "64-byte header", [](Bytes& b) { Put32(b, 14, 64); } },
        { "huge width", [](Bytes& b) { Put32(b, 18, 100000); } },
        { "zero height", [](Bytes& b) { Put32(b, 22, 0); } },
        { "huge colour count", [](Bytes& b) { Put32(b, 46, 0x40000000); } },
        { "bitfields with a zero mask", [](Bytes& b) { Put16(b, 28, 32), Put32(b, 30, BI_BITFIELDS); } },
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        // Each case spoils a fresh copy, so damage does not add up.
        Bytes b = good;
        c.spoil(b);
        EXPECT_EQ(Decode(b), nullptr);
    }
    // One byte short of a complete six-byte GIF signature.
    const BYTE five[] = { 'G', 'I', 'F', '8', '9' };
    EXPECT_EQ(DecodeImage(five, 5), nullptr);
    // The length claims data that a null pointer cannot supply, so the pointer has to be checked
    // before any byte is read.
    EXPECT_EQ(DecodeImage(nullptr, 100), nullptr);
}

// The half-transparent pixel 200, 100, 50 with alpha 128 must come back as 0xC86432; multiplying
// by alpha would give about 0x643219.
TEST_F(ImageDecoderTest, PngWithAndWithoutAlphaAndPalette)
{
    // Alpha is dropped and the stored colour kept: a fully transparent magenta stays magenta.
    const std::vector<BYTE> rgba = { 255, 0, 255, 0, 10, 20, 30, 255, 200, 100, 50, 128, 1, 2, 3, 255 };
    const std::vector<BYTE> rgb = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7 };
    const std::vector<BYTE> palette = { 255, 0, 255, 0, 128, 64 };
    const std::vector<BYTE> indices = { 0, 1, 1, 0 };
    struct Case {
        const char* name;
        Bytes png;
        std::vector<uint32_t> expected;
    } cases[] = {
        { "RGBA", MakePng(2, 2, rgba, PNG_FORMAT_RGBA), { 0xFF00FF, 0x0A141E, 0xC86432, 0x010203 } },
        { "RGB", MakePng(2, 2, rgb, PNG_FORMAT_RGB), { 0xFF0000, 0x00FF00, 0x0000FF, 0x090807 } },
        { "palette", MakePng(2, 2, indices, PNG_FORMAT_RGB_COLORMAP, palette, 2),
            { 0xFF00FF, 0x008040, 0x008040, 0xFF00FF } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty buffer means the PNG writer failed, which is reported apart from a decoding
        // failure.
        ASSERT_FALSE(c.png.empty());
        HBITMAP h = Decode(c.png);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(PixelsOf(h), c.expected);
        DeleteObject(h);
    }
}

TEST_F(ImageDecoderTest, GifGivesItsFirstFrameAtItsOwnSize)
{
    const std::vector<GifColorType> global = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 10, 20, 30 } };
    // The frame is 3 by 2 at position (1, 1) of a 4 by 4 screen, so a decoder returning the whole
    // screen would fail the size checks.
    GifFrameSpec first { 1, 1, 3, 2, { 1, 0, 2, 2, 0, 1 }, 0, 5, 0, {}, false };
    // Filled with entry 3 alone, so its pixels would overwrite red and green ones if a later frame
    // were drawn or returned.
    GifFrameSpec second { 0, 0, 2, 2, { 3, 3, 3, 3 }, NO_TRANSPARENT_COLOR, 5, 0, {}, false };
    const Bytes gif = MakeGif(4, 4, global, 3, { first, second });
    HBITMAP h = Decode(gif);
    ASSERT_NE(h, nullptr);
    int w = 0, hh = 0;
    const auto px = PixelsOf(h, &w, &hh);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(hh, 2);
    // Transparent pixels (index 0) hold the background colour, entry 3.
    EXPECT_EQ(px, (std::vector<uint32_t> { 0xFF0000, 0x0A141E, 0x00FF00, 0x00FF00, 0x0A141E, 0xFF0000 }));
    DeleteObject(h);
    // A signature alone reaches the GIF library, which refuses it.
    const BYTE sig[] = { 'G', 'I', 'F', '8', '9', 'a' };
    EXPECT_EQ(DecodeImage(sig, 6), nullptr);
}

TEST_F(ImageDecoderTest, JpegWithinTolerance)
{
    std::vector<BYTE> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // The colour changes at x = 8, on the border of JPEG's 8 by 8 blocks, so each block is
            // flat and loses little.
            const uint32_t c = x < 8 ? 0xC03020 : 0x2040A0;
            rgb.insert(rgb.end(), { BYTE(c >> 16), BYTE(c >> 8), BYTE(c) });
        }
    HBITMAP h = Decode(MakeJpeg(16, 8, rgb));
    ASSERT_NE(h, nullptr);
    int w = 0, hh = 0;
    const auto px = PixelsOf(h, &w, &hh);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(hh, 8);
    // Both samples lie well away from the colour edge, where lossy coding could mix the halves.
    EXPECT_TRUE(Near(px[2 * 16 + 2], 0xC03020, 6)) << std::hex << px[2 * 16 + 2];
    EXPECT_TRUE(Near(px[5 * 16 + 13], 0x2040A0, 6)) << std::hex << px[5 * 16 + 13];
    DeleteObject(h);
    const BYTE junk[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_EQ(DecodeImage(junk, sizeof(junk)), nullptr);
}

TEST_F(ImageDecoderTest, JpegWrittenFromDibsReadsBackUnderAChineseName)
{
    testing_host::TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    for (int bpp : { 16, 24, 32 }) {
        SCOPED_TRACE(bpp);
        void* bits = nullptr;
        HBITMAP section = CreateDibSection(16, 16, bpp, &bits);
        ASSERT_NE(section, nullptr);
        {
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, section);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    SetPixel(dc, x, y, y < 8 ? RGB(200, 40, 40) : RGB(40, 80, 200));
            // GetDIBits requires a bitmap that is not selected into a device context, so the
            // section is released before it is read below.
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        // A packed DIB, bottom-up, as the snapshot makes it.
        BITMAPINFOHEADER bih {};
        bih.biSize = sizeof(bih);
        bih.biWidth = 16;
        bih.biHeight = 16;
        bih.biPlanes = 1;
        bih.biBitCount = WORD(bpp);
        bih.biCompression = BI_RGB;
        // Rows are rounded up to whole 32-bit words: 16 pixels take 32, 48 or 64 bytes at 16, 24
        // or 32 bits.
        const size_t stride = size_t((16 * bpp + 31) / 32) * 4;
        // No room is needed for a colour table at these depths; the pixels follow the header
        // directly. GHND memory is movable, so it must be locked to get a pointer.
        HGLOBAL dib = GlobalAlloc(GHND, sizeof(bih) + stride * 16);
        BYTE* p = static_cast<BYTE*>(GlobalLock(dib));
        std::memcpy(p, &bih, sizeof(bih));
        HDC dc = CreateCompatibleDC(nullptr);
        // The positive height in the header asks for the bottom row first, and the return value is
        // the number of rows copied.
        ASSERT_EQ(GetDIBits(dc, section, 0, 16, p + sizeof(bih), reinterpret_cast<BITMAPINFO*>(p), DIB_RGB_COLORS), 16);
        DeleteDC(dc);
        GlobalUnlock(dib);

        EXPECT_TRUE(WriteDibToJpegFile(dib, "快照.jpg", 80));
        // A folder that is not there, and a folder under the name: a failure, nothing left.
        EXPECT_FALSE(WriteDibToJpegFile(dib, "missing\\快照.jpg", 80));
        // The directory occupies the target name, so the finished picture cannot take its place.
        ASSERT_EQ(mkdir((folder / "dir.jpg").c_str(), 0700), 0);
        EXPECT_FALSE(WriteDibToJpegFile(dib, "dir.jpg", 80));
        if (DIR* d = opendir(folder.Path().c_str())) {
            while (dirent* e = readdir(d))
                EXPECT_EQ(std::strstr(e->d_name, ".tmp"), nullptr) << e->d_name;
            closedir(d);
        }
        // Removed so that mkdir succeeds again for the next depth.
        rmdir((folder / "dir.jpg").c_str());
        struct stat st { };
        EXPECT_EQ(stat((folder / kSnapshotUtf8).c_str(), &st), 0);
        HBITMAP back = LoadImageBitmap(nullptr, "快照.jpg", nullptr, 0);
        ASSERT_NE(back, nullptr);
        int w = 0, hh = 0;
        const auto px = PixelsOf(back, &w, &hh);
        ASSERT_EQ(w, 16);
        ASSERT_EQ(hh, 16);
        // One sample from the top half and one from the bottom, so a picture written upside down
        // would exchange them. The tolerance covers JPEG loss and the rounding of 16-bit colours.
        EXPECT_TRUE(Near(px[2 * 16 + 3], 0xC82828, 16)) << std::hex << px[2 * 16 + 3];
        EXPECT_TRUE(Near(px[13 * 16 + 10], 0x2850C8, 16)) << std::hex << px[13 * 16 + 10];
        DeleteObject(back);
        // The writer leaves the memory block with its caller, which frees it after the last use.
        GlobalFree(dib);
        DeleteObject(section);
        // Without this, the next depth could pass the stat check on the file left by this one.
        std::remove((folder / kSnapshotUtf8).c_str());
    }
}

TEST_F(ImageDecoderTest, LoadImageBitmapReadsAWholeFile)
{
    testing_host::TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    BmpSpec s;
    const Bytes bmp = MakeBmp(s, [](int, int) { return 0x336699u; });
    // The string is built from a byte range, so zero bytes inside the picture do not cut it short.
    ASSERT_TRUE(testing_host::TempFolder::WriteText(folder / "a.bmp", std::string(bmp.begin(), bmp.end())));
    HBITMAP h = LoadImageBitmap(nullptr, "a.bmp", nullptr, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(PixelsOf(h)[0], 0x336699u);
    DeleteObject(h);
    EXPECT_EQ(LoadImageBitmap(nullptr, "missing.bmp", nullptr, 0), nullptr);
}

// A missing library, or one without a required entry point, fails once and is not tried again.
TEST_F(ImageDecoderTest, MissingLibraryOrExportFailsOnceForGood)
{
    std::vector<BYTE> rgb(4 * 4 * 3, 128);
    const Bytes jpeg = MakeJpeg(4, 4, rgb);
    const Bytes png = MakePng(2, 1, { 1, 2, 3, 4, 5, 6 }, PNG_FORMAT_RGB);
    const Bytes gif = MakeGif(1, 1, { { 1, 2, 3 }, { 4, 5, 6 } }, 0,
        { GifFrameSpec { 0, 0, 1, 1, { 1 }, NO_TRANSPARENT_COLOR, 0, 0, {}, false } });
    struct Case {
        const char* module;
        const char* exportName; // null: the whole module is hidden
        const Bytes* picture;
        // Called directly at the end of a case, to show that the loader itself reports the
        // remembered failure.
        BOOL (*load)();
    } cases[] = {
        { "ZKJPG.dll", nullptr, &jpeg, &LoadJpgLibrary },
        { "ZKJPG.dll", "FreeDataHandle", &jpeg, &LoadJpgLibrary },
        { "ZKPNG.dll", nullptr, &png, &LoadPngLibrary },
        { "ZKPNG.dll", "WriteImageDataToPNGMem", &png, &LoadPngLibrary },
        { "ZKGIFTGA.dll", nullptr, &gif, &LoadGifTgaLibrary },
        { "ZKGIFTGA.dll", "CreateCurrentBmp", &gif, &LoadGifTgaLibrary },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + (c.exportName ? c.exportName : "(module)"));
        ResetImageLibraries();
        // Decoding once with everything available proves the picture is good, so the later null
        // results come from the hidden module or export.
        HBITMAP h = Decode(*c.picture);
        ASSERT_NE(h, nullptr);
        DeleteObject(h);

        // Drops the library the first decode loaded; otherwise hiding it now would have no effect
        // on the next decode.
        ResetImageLibraries();
        if (c.exportName)
            host::HideCodecExport(c.module, c.exportName, true);
        else
            host::HideBuiltinModule(c.module, true);
        EXPECT_EQ(Decode(*c.picture), nullptr);
        if (c.exportName)
            host::HideCodecExport(c.module, c.exportName, false);
        else
            host::HideBuiltinModule(c.module, false);
        // Available again, but the failure is remembered.
        EXPECT_EQ(Decode(*c.picture), nullptr);
        EXPECT_FALSE(c.load());
    }
    ResetImageLibraries();
    // A handle on which no GIF was opened must answer with 0 and null, even with null output
    // pointers.
    CGifHandle none;
    EXPECT_EQ(none.GetImageSize(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(none.GetNextRawFrame(), nullptr);
}
