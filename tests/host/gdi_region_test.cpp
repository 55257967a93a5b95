/*
 * Checks region arithmetic and clipping by asking about single points. Random regions are combined
 * in every mode and compared with a plain grid of booleans that is built alongside them, while the
 * other region tests use fixed shapes with known edges. The clip test sets clips on a MemSurface,
 * draws through them and reads the pixels back. Regions belong to the test that creates them, also
 * after they have been selected as a clip.
 */
#include "gdi_fixture.h"

#include <random>
#include <vector>

namespace {

constexpr int kN = 24;

struct PixelSet {
    bool in[kN][kN] = {};
};

PixelSet SetOf(HRGN rgn)
{
    PixelSet s;
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x)
            s.in[y][x] = PtInRegion(rgn, x, y);
    return s;
}

TEST(GdiRegion, CombineModesMatchAPixelSetModel)
{
    std::mt19937 rng(7);
    // Includes kN itself because it can be an exclusive right or bottom edge; the pixels still end
    // at kN - 1, within the grid.
    std::uniform_int_distribution<int> pos(0, kN);
    // Builds a region and its model from the same three rectangles. Corners come in any order, so
    // the model sorts them: a = 9 and c = 4 cover columns 4 to 8. The caller deletes the returned
    // region.
    auto randomRegion = [&](PixelSet& model) {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            int a = pos(rng), b = pos(rng), c = pos(rng), d = pos(rng);
            HRGN piece = CreateRectRgn(a, b, c, d);
            CombineRgn(r, r, piece, RGN_OR);
            DeleteObject(piece);
            for (int y = std::min(b, d); y < std::max(b, d); ++y)
                for (int x = std::min(a, c); x < std::max(a, c); ++x)
                    model.in[y][x] = true;
        }
        return r;
    };
    for (int round = 0; round < 40; ++round) {
        PixelSet ma, mb;
        HRGN a = randomRegion(ma);
        HRGN b = randomRegion(mb);
        for (int mode : { RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY }) {
            HRGN out = CreateRectRgn(0, 0, 0, 0);
            int type = CombineRgn(out, a, b, mode);
            ASSERT_NE(type, ERROR);
            PixelSet got = SetOf(out);
            bool any = false;
            for (int y = 0; y < kN; ++y)
                for (int x = 0; x < kN; ++x) {
                    bool pa = ma.in[y][x], pb = mb.in[y][x];
                    // RGN_COPY takes the last branch: the result is a alone, whatever b holds.
                    bool want = mode == RGN_AND ? (pa && pb)
                        : mode == RGN_OR        ? (pa || pb)
                        : mode == RGN_XOR       ? (pa != pb)
                        : mode == RGN_DIFF      ? (pa && !pb)
                                                : pa;
                    any = any || want;
                    ASSERT_EQ(got.in[y][x], want) << "mode " << mode << " at " << x << "," << y;
                }
            EXPECT_EQ(type == NULLREGION, !any);
            DeleteObject(out);
        }
        DeleteObject(a);
        DeleteObject(b);
    }
}

TEST(GdiRegion, BoxOffsetEqualityAndData)
{
    HRGN a = CreateRectRgn(2, 3, 6, 5);
    HRGN b = CreateRectRgn(10, 10, 12, 12);
    RECT box {};
    EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(GetRgnBox(a, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 12);
    // Without a buffer the call returns the size needed: a 32-byte header and two rectangles of 16
    // bytes, 64 in all.
    DWORD size = GetRegionData(a, 0, nullptr);
    EXPECT_EQ(size, 32u + 2 * 16u);
    std::vector<char> data(size);
    ASSERT_EQ(GetRegionData(a, size, reinterpret_cast<RGNDATA*>(data.data())), size);
    HRGN back = ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(data.data()));
    EXPECT_TRUE(EqualRgn(a, back));
    // One byte less cuts into the second rectangle that the header announces, so the data is
    // refused.
    EXPECT_EQ(ExtCreateRegion(nullptr, size - 1, reinterpret_cast<RGNDATA*>(data.data())), nullptr);
    // Moves the first rectangle to 0..4 by 0..2, so (0, 0) is inside and (4, 0) is just past its
    // right edge.
    EXPECT_EQ(OffsetRgn(back, -2, -3), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(back, 0, 0));
    EXPECT_FALSE(PtInRegion(back, 4, 0));
    EXPECT_FALSE(EqualRgn(a, back));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(back);
}

TEST(GdiRegion, RoundRectanglesAndPolygons)
{
    // The corner ellipse is 10 across, a radius of 5 around (5, 5): (0, 0) lies about 7.1 away and
    // is cut off, (3, 3) about 2.8 and is kept.
    HRGN rr = CreateRoundRectRgn(0, 0, 20, 20, 10, 10);
    EXPECT_FALSE(PtInRegion(rr, 0, 0));
    EXPECT_FALSE(PtInRegion(rr, 19, 19));
    EXPECT_TRUE(PtInRegion(rr, 10, 0));
    EXPECT_TRUE(PtInRegion(rr, 0, 10));
    EXPECT_TRUE(PtInRegion(rr, 3, 3));
    EXPECT_FALSE(PtInRegion(rr, 20, 10));
    DeleteObject(rr);

    const POINT tri[3] = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
    HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(t, 1, 1));
    EXPECT_TRUE(PtInRegion(t, 8, 0));
    EXPECT_FALSE(PtInRegion(t, 8, 8));
    EXPECT_FALSE(PtInRegion(t, 10, 0));
    DeleteObject(t);

    // A five-pointed star: the centre is outside under ALTERNATE and inside under WINDING.
    const POINT star[5] = { { 10, 0 }, { 16, 20 }, { 0, 7 }, { 20, 7 }, { 4, 20 } };
    HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE);
    HRGN wind = CreatePolygonRgn(star, 5, WINDING);
    EXPECT_FALSE(PtInRegion(alt, 10, 11));
    EXPECT_TRUE(PtInRegion(wind, 10, 11));
    EXPECT_TRUE(PtInRegion(alt, 10, 3));
    DeleteObject(alt);
    DeleteObject(wind);
}

TEST(GdiClip, RectanglesRegionsAndVisibility)
{
    MemSurface s(10, 10);
    EXPECT_EQ(IntersectClipRect(s.hdc, 2, 2, 8, 8), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(s.hdc, 4, 4, 6, 6), COMPLEXREGION);
    EXPECT_TRUE(PtVisible(s.hdc, 2, 2));
    EXPECT_FALSE(PtVisible(s.hdc, 4, 4));
    EXPECT_FALSE(PtVisible(s.hdc, 8, 8));
    // inner lies wholly in the excluded hole, while edge overlaps the clip in the single pixel (7,
    // 7), which is enough to be visible.
    RECT inner { 4, 4, 6, 6 }, edge { 7, 7, 12, 12 };
    EXPECT_FALSE(RectVisible(s.hdc, &inner));
    EXPECT_TRUE(RectVisible(s.hdc, &edge));
    // The clip is still in force, so only the ring turns white, and the hole and the margin stay
    // black.
    s.Fill(RGB(255, 255, 255));
    HRGN all = CreateRectRgn(0, 0, 10, 10);
    // Dropped before reading, because GetPixel returns CLR_INVALID for points outside the clip.
    SelectClipRgn(s.hdc, nullptr);
    EXPECT_EQ(s.At(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(s.At(2, 7), RGB(255, 255, 255));
    EXPECT_EQ(s.At(1, 1), RGB(0, 0, 0));
    // ExtSelectClipRgn combines with the clip in force; the whole surface when none is set.
    HRGN left = CreateRectRgn(0, 0, 5, 10);
    EXPECT_EQ(ExtSelectClipRgn(s.hdc, left, RGN_DIFF), SIMPLEREGION);
    RECT box {};
    GetClipBox(s.hdc, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    // Clip regions are in device coordinates, rectangles logical.
    SelectClipRgn(s.hdc, nullptr);
    SetWindowOrgEx(s.hdc, 5, 5, nullptr);
    // With the window origin at 5, logical (5, 5) is device (0, 0). The clip is kept in device
    // coordinates, so it stays on that pixel when the origin goes back.
    IntersectClipRect(s.hdc, 5, 5, 6, 6);
    EXPECT_TRUE(PtVisible(s.hdc, 5, 5));
    SetWindowOrgEx(s.hdc, 0, 0, nullptr);
    EXPECT_TRUE(PtVisible(s.hdc, 0, 0));
    HBRUSH b = CreateSolidBrush(RGB(9, 9, 9));
    SelectClipRgn(s.hdc, nullptr);
    FillRgn(s.hdc, left, b);
    EXPECT_EQ(s.At(4, 9), RGB(9, 9, 9));
    EXPECT_EQ(s.At(6, 7), RGB(255, 255, 255));
    // The frame runs one pixel wide inside the region's edge: column 9 is painted, column 7 keeps
    // its white.
    FrameRgn(s.hdc, all, b, 1, 1);
    EXPECT_EQ(s.At(9, 5), RGB(9, 9, 9));
    EXPECT_EQ(s.At(7, 5), RGB(255, 255, 255));
    DeleteObject(b);
    DeleteObject(all);
    DeleteObject(left);
}

} // namespace
