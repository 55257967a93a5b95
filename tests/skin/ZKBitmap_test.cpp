/*
 * Loads small pictures made in code into CZKBitmap, draws them on a memory surface and compares
 * single pixels. The bytes go through Write into the temporary folder and come back through
 * LoadFile, so file parsing is tested along with drawing. The surface is filled with kBack, a
 * colour that none of the drawn pictures contain, so untouched pixels can be told from drawn ones.
 * Many probes come in pairs on either side of an edge, which shows an area one pixel too large or
 * too small.
 */
#include "skin/ZKBitmap.h"

#include "host/gdi_fixture.h"
#include "host/picture_writers.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {

constexpr COLORREF kBack = RGB(1, 2, 3);

// A 24-bit BMP whose pixel (x, y) is colour(x, y) (0x00RRGGBB).
template <class F> Bytes Bmp24(int w, int h, F colour)
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    return MakeBmp(s, colour);
}

// COLORREF keeps red in its low byte, the reverse of 0x00RRGGBB, so expected colours are
// converted: 0x102030 becomes RGB(16, 32, 48), stored as 0x302010.
COLORREF Ref(uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

bool Write(const std::string& path, const Bytes& b)
{
    return testing_host::TempFolder::WriteText(path, std::string(b.begin(), b.end()));
}

struct Surface {
    // Must stay declared before dc: members are built in declaration order, and dc is made from
    // s.hdc.
    MemSurface s;
    CDC* dc;
    explicit Surface(int w, int h)
        : s(w, h, 32, kBack)
        , dc(CDC::FromHandle(s.hdc))
    {
    }
    COLORREF At(int x, int y) const { return s.At(x, y); }
};

class ZKBitmapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Ok()); }
    // Loads a BMP written to the test folder.
    bool Load(CZKBitmap& b, const Bytes& bytes, const char* name = "p.bmp")
    {
        // The file is written by its path in the folder but loaded by its bare name, so a load
        // also depends on bare names being looked up there.
        return Write(folder / name, bytes) && b.LoadFile(name, TRUE, 0, 0);
    }
    testing_host::TempFolder folder;
};

} // namespace

TEST_F(ZKBitmapTest, LoadFileReadsBmpsAndOtherPictures)
{
    CZKBitmap b;
    EXPECT_EQ(b.m_dwRop, DWORD(SRCCOPY));
    EXPECT_TRUE(b.m_bBackgroundPalette);
    SIZE size {};
    EXPECT_FALSE(b.GetSize(&size));
    Surface out(4, 4);
    EXPECT_FALSE(b.Draw(out.dc, 0, 0, 0));

    // Blue grows by 0x10 per column and red by 0x10 per row, so swapped axes or flipped rows would
    // show. Pixel (2, 1) is 0x202050 and, drawn at (1, 1), lands on (3, 2).
    const Bytes bmp = Bmp24(3, 2, [](int x, int y) { return uint32_t(0x102030 + x * 0x10 + y * 0x100000); });
    ASSERT_TRUE(Load(b, bmp, "PIC.BMP"));
    ASSERT_TRUE(b.GetSize(&size));
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 2);
    EXPECT_TRUE(b.Draw(out.dc, 1, 1, 0));
    EXPECT_EQ(out.At(1, 1), Ref(0x102030));
    EXPECT_EQ(out.At(3, 2), Ref(0x202050));

    // A part of a file: offset 100 to the end.
    Bytes padded(100 + bmp.size(), 0xEE);
    std::copy(bmp.begin(), bmp.end(), padded.begin() + 100);
    ASSERT_TRUE(Write(folder / "packed.bmp", padded));
    CZKBitmap part;
    EXPECT_TRUE(part.LoadFile("packed.bmp", TRUE, 100, 0));
    EXPECT_TRUE(part.GetSize(&size));
    EXPECT_FALSE(part.LoadFile("packed.bmp", TRUE, 0, 0)) << "does not begin with BM";
    EXPECT_FALSE(part.LoadFile("packed.bmp", TRUE, 100, int(bmp.size()) + 1)) << "a short read";

    // Other pictures go through the picture loader, which takes JPEG and GIF but not PNG.
    std::vector<BYTE> rgb(8 * 8 * 3, 200);
    ASSERT_TRUE(Write(folder / "p.jpg", MakeJpeg(8, 8, rgb)));
    CZKBitmap jpeg;
    EXPECT_TRUE(jpeg.LoadFile("p.jpg", TRUE, 0, 0));
    EXPECT_TRUE(jpeg.GetSize(&size));
    EXPECT_EQ(size.cx, 8);
    ASSERT_TRUE(Write(folder / "p.png", MakePng(2, 1, { 1, 2, 3, 4, 5, 6 }, PNG_FORMAT_RGB)));
    EXPECT_FALSE(jpeg.LoadFile("p.png", TRUE, 0, 0));
    EXPECT_FALSE(jpeg.LoadFile("missing.bmp", TRUE, 0, 0));
}

TEST_F(ZKBitmapTest, PixelOffsetIsTakenOnlyWhenItLiesInsideTheBlock)
{
    // Two 24-bit pixels take 6 bytes, padded to 8 because BMP rows are multiples of 4, so the file
    // has 54 + 8 = 62 bytes.
    const Bytes bmp = Bmp24(2, 1, [](int x, int) { return x ? 0x00FF00u : 0xFF0000u; });
    // Four bytes of gap before the rows, which the pixel offset skips.
    Bytes gap(bmp.size() + 4, 9);
    std::copy(bmp.begin(), bmp.begin() + 54, gap.begin());
    std::copy(bmp.begin() + 54, bmp.end(), gap.begin() + 58);
    // Byte 10 of a BMP holds the pixel offset and byte 2 the file size; both have to account for
    // the gap.
    Put32(gap, 10, 58);
    Put32(gap, 2, uint32_t(gap.size()));
    CZKBitmap b;
    ASSERT_TRUE(Load(b, gap));
    Surface out(2, 1);
    b.Draw(out.dc, 0, 0, 0);
    EXPECT_EQ(out.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(out.At(1, 0), RGB(0, 255, 0));

    // An offset past the block: the rows right after the header.
    Bytes far = bmp;
    Put32(far, 10, 5000);
    ASSERT_TRUE(Load(b, far));
    b.Draw(out.dc, 0, 0, 0);
    EXPECT_EQ(out.At(1, 0), RGB(0, 255, 0));

    // Too short for its rows, or for its colour table.
    Bytes cut(bmp.begin(), bmp.end() - 2);
    // The two bytes dropped are only the row's padding, yet the load must fail: a row counts with
    // its padding.
    EXPECT_FALSE(Load(b, cut));
    Bytes table = bmp;
    // Byte 28 holds the bits per pixel. Declared as 8-bit, the picture needs a colour table, and
    // the 8 bytes after the headers cannot hold one.
    Put16(table, 28, 8);
    EXPECT_FALSE(Load(b, table));
}

TEST_F(ZKBitmapTest, DrawModes)
{
    // 10 x 10: red with a blue first column.
    CZKBitmap b;
    ASSERT_TRUE(Load(b, Bmp24(10, 10, [](int x, int) { return x == 0 ? 0x0000FFu : 0xFF0000u; })));
    {
        SCOPED_TRACE("centred in 25 x 25");
        Surface out(40, 40);
        // (25 - 10) / 2 is cut to 7, so the picture covers 7 to 16 on both axes.
        b.Draw(out.dc, 0, 0, 25, 25, ZKB_CENTER_X | ZKB_CENTER_Y);
        EXPECT_EQ(out.At(6, 7), kBack);
        EXPECT_EQ(out.At(7, 7), RGB(0, 0, 255));
        EXPECT_EQ(out.At(16, 16), RGB(255, 0, 0));
        EXPECT_EQ(out.At(17, 16), kBack);
    }
    {
        SCOPED_TRACE("a part at a point");
        Surface out(20, 20);
        const POINT src { 0, 0 };
        const SIZE part { 2, 3 };
        b.Draw(out.dc, 5, 6, 0, &src, nullptr, &part);
        EXPECT_EQ(out.At(5, 6), RGB(0, 0, 255));
        EXPECT_EQ(out.At(6, 8), RGB(255, 0, 0));
        EXPECT_EQ(out.At(7, 6), kBack);
        EXPECT_EQ(out.At(5, 9), kBack);
    }
    {
        SCOPED_TRACE("stretched");
        Surface out(30, 30);
        // Doubling 10 to 20 makes the blue column two pixels wide, so red begins at x 2.
        b.Draw(out.dc, 0, 0, 20, 20, ZKB_STRETCH);
        EXPECT_EQ(out.At(1, 19), RGB(0, 0, 255));
        EXPECT_EQ(out.At(2, 0), RGB(255, 0, 0));
        EXPECT_EQ(out.At(19, 19), RGB(255, 0, 0));
        EXPECT_EQ(out.At(20, 5), kBack);
    }
    {
        SCOPED_TRACE("ROP");
        Surface out(12, 12);
        // NOTSRCCOPY turns blue (0, 0, 255) into (255, 255, 0). The ROP is a field of the bitmap,
        // so it stays in force for later draws until set back.
        b.m_dwRop = NOTSRCCOPY;
        b.Draw(out.dc, 0, 0, 0);
        b.m_dwRop = SRCCOPY;
        EXPECT_EQ(out.At(0, 0), RGB(255, 255, 0));
    }
}

TEST_F(ZKBitmapTest, TilesAreClippedToTheArea)
{
    // 16 x 16 with a green top-left pixel marking each tile's origin.
    CZKBitmap b;
    ASSERT_TRUE(Load(b, Bmp24(16, 16, [](int x, int y) { return x == 0 && y == 0 ? 0x00FF00u : 0x808080u; })));
    Surface out(60, 40);
    // The area covers x 2 to 41 and y 3 to 22. Tiles start at x 2, 18 and 34 and at y 3 and 19, so
    // the last column is cut to 8 pixels and the last row to 4.
    b.Draw(out.dc, 2, 3, 40, 20, ZKB_TILE);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx)
            EXPECT_EQ(out.At(2 + 16 * tx, 3 + 16 * ty), RGB(0, 255, 0)) << tx << "," << ty;
    EXPECT_EQ(out.At(41, 10), RGB(128, 128, 128));
    EXPECT_EQ(out.At(42, 10), kBack) << "clipped at the right";
    EXPECT_EQ(out.At(10, 23), kBack) << "clipped at the bottom";

    Surface empty(20, 20);
    // An area without width is not an error: the call returns TRUE and draws nothing.
    EXPECT_TRUE(b.Draw(empty.dc, 0, 0, 0, 10, ZKB_TILE));
    EXPECT_TRUE(b.Draw(empty.dc, 0, 0, 0, 0, ZKB_TILE));
    EXPECT_EQ(empty.At(0, 0), kBack);
}

TEST_F(ZKBitmapTest, MaskedDrawing)
{
    // 40 x 20: the picture's left half is yellow with a black (see-through) left column; the
    // mask half is black where the picture shows and white in the left column.
    CZKBitmap b;
    ASSERT_TRUE(Load(b, Bmp24(40, 20, [](int x, int) -> uint32_t {
        if (x < 20)
            return x == 0 ? 0x000000 : 0xFFFF00;
        return x == 20 ? 0xFFFFFF : 0x000000;
    })));
    Surface out(50, 30);
    // With no part size given, the left 20 of the 40 columns are the image and the rest its mask,
    // so drawing covers x 5 to 24.
    b.Draw(out.dc, 5, 5, ZKB_MASKED);
    EXPECT_EQ(out.At(5, 5), kBack);
    EXPECT_EQ(out.At(6, 5), RGB(255, 255, 0));
    EXPECT_EQ(out.At(24, 24), RGB(255, 255, 0));
    EXPECT_EQ(out.At(25, 10), kBack) << "only the left half is drawn";

    Surface tiled(50, 30);
    const POINT src { 0, 0 }, mask { 20, 0 };
    const SIZE part { 20, 20 };
    // Here the mask's place is given by a point of its own. The second tile starts at x 20, so its
    // see-through column shows the background there.
    b.Draw(tiled.dc, 0, 0, 40, 10, ZKB_TILE | ZKB_MASKED, &src, &mask, &part);
    EXPECT_EQ(tiled.At(0, 0), kBack);
    EXPECT_EQ(tiled.At(20, 0), kBack);
    EXPECT_EQ(tiled.At(21, 9), RGB(255, 255, 0));
    EXPECT_EQ(tiled.At(21, 10), kBack);
}

TEST_F(ZKBitmapTest, NineSliceKeepsCornersAndTilesEdges)
{
    // 9 x 9 in cells of 3: each cell its own colour, with a dark first pixel.
    auto cellColour = [](int col, int row) { return uint32_t(0x200000 * (col + 1) + 0x2000 * (row + 1) + 0x40); };
    CZKBitmap b;
    // The dark pixel shows where each tile begins, which a plain cell colour could not. No cell
    // colour equals it, as their blue is 0x40.
    ASSERT_TRUE(Load(
        b, Bmp24(9, 9, [&](int x, int y) { return x % 3 == 0 && y % 3 == 0 ? 0x010101u : cellColour(x / 3, y / 3); })));
    for (BOOL centre : { FALSE, TRUE }) {
        SCOPED_TRACE(centre);
        Surface out(40, 40);
        const RECT target { 6, 6, 24, 21 }; // grown by 2: 22 x 19 from (4, 4)
        EXPECT_TRUE(b.DrawNineSlice(out.dc, &target, 2, centre));
        // Corners at their size.
        EXPECT_EQ(out.At(4, 4), RGB(1, 1, 1));
        EXPECT_EQ(out.At(5, 5), Ref(cellColour(0, 0)));
        // The right corners start at x 4 + 22 - 3 = 23 and the bottom ones at y 4 + 19 - 3 = 20,
        // flush with the grown rectangle.
        EXPECT_EQ(out.At(4 + 22 - 3, 4), RGB(1, 1, 1));
        EXPECT_EQ(out.At(4 + 21, 4 + 18), Ref(cellColour(2, 2)));
        EXPECT_EQ(out.At(4, 4 + 19 - 3), RGB(1, 1, 1));
        // Edges tiled from the corner on: a dark pixel every 3.
        EXPECT_EQ(out.At(7, 4), RGB(1, 1, 1));
        EXPECT_EQ(out.At(10, 4), RGB(1, 1, 1));
        EXPECT_EQ(out.At(8, 5), Ref(cellColour(1, 0)));
        EXPECT_EQ(out.At(4, 10), RGB(1, 1, 1));
        EXPECT_EQ(out.At(5, 14), Ref(cellColour(0, 1)));
        EXPECT_EQ(out.At(24, 11), Ref(cellColour(2, 1)));
        // The inner area only with centre.
        EXPECT_EQ(out.At(12, 12), centre ? Ref(cellColour(1, 1)) : kBack);
        EXPECT_EQ(out.At(26, 10), kBack);
        EXPECT_EQ(out.At(10, 23), kBack);
    }
    CZKBitmap thin;
    ASSERT_TRUE(Load(thin, Bmp24(2, 9, [](int, int) { return 0xFFFFFFu; }), "thin.bmp"));
    Surface out(20, 20);
    const RECT target { 0, 0, 10, 10 };
    // Two pixels cannot be split into three columns of whole pixels; the call still returns TRUE
    // and leaves the surface alone.
    EXPECT_TRUE(thin.DrawNineSlice(out.dc, &target, 0, TRUE));
    EXPECT_EQ(out.At(0, 0), kBack);
}
