/*
 * Checks that CODFill splits a gradient into strips of the right colour and length, and paints
 * them from the correct edge for four direction values. The strip tests need no drawing surface:
 * they pass BuildStrips an offset, a total length and the start and end of the part wanted, with
 * -1 as the end for the whole length. Spread turns strips into one colour per position, so lists
 * split at different places can still be compared. The drawing test then reads pixels back from a
 * memory surface.
 */
#include "odctrl/ODFill.h"

#include "host/gdi_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

int Sum(const ODFillStrips& s)
{
    return std::accumulate(s.begin(), s.end(), 0, [](int n, const ODFillStrip& x) { return n + x.nLength; });
}

// The colour at each position of a strip list.
std::vector<COLORREF> Spread(const ODFillStrips& s)
{
    std::vector<COLORREF> v;
    for (const ODFillStrip& x : s)
        v.insert(v.end(), static_cast<size_t>(x.nLength), x.crColor);
    return v;
}

} // namespace

TEST(CODFill, StripsOfPairs)
{
    CODFill fill;
    // The return value is one less than the number of colours: 1 for a pair, 2 for three, 0 for
    // one and -1 for none. Two equal colours leave nothing to blend, so the 50 positions come back
    // as one strip.
    EXPECT_EQ(fill.SetColors2(RGB(9, 9, 9), RGB(9, 9, 9)), 1);
    ODFillStrips s;
    fill.BuildStrips(s, 0, 50, 0, -1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].nLength, 50);

    fill.SetColors2(kBlack, kWhite);
    s.clear();
    fill.BuildStrips(s, 0, 100, 0, -1);
    ASSERT_EQ(s.size(), 100u);
    for (const ODFillStrip& x : s)
        EXPECT_EQ(x.nLength, 1);
    EXPECT_EQ(s[1].crColor, RGB(2, 2, 2)); // 2.55 per step, truncated
    // 99 steps of 2.55 give 252.45, cut to 252. The end colour itself is not reached, because
    // position 100 lies outside the fill.
    EXPECT_EQ(s[99].crColor, RGB(252, 252, 252));

    s.clear();
    fill.BuildStrips(s, 0, 1000, 0, -1);
    // Black to white has 255 steps, fewer than the 1000 pixels, so strips widen instead of
    // repeating. 1000 / 255 is about 3.9, which whole pixels can only meet with a mix of 235
    // strips of 4 and 20 of 3.
    ASSERT_EQ(s.size(), 255u);
    for (const ODFillStrip& x : s)
        EXPECT_TRUE(x.nLength == 3 || x.nLength == 4) << x.nLength;
    EXPECT_EQ(Sum(s), 1000);
    EXPECT_EQ(s[254].crColor, RGB(254, 254, 254));

    // three stops: the middle colour at half the length
    EXPECT_EQ(fill.SetColors(3, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)), 2);
    s.clear();
    fill.BuildStrips(s, 0, 101, 0, -1);
    EXPECT_EQ(Sum(s), 101);
    const std::vector<COLORREF> at = Spread(s);
    EXPECT_EQ(at[0], RGB(255, 0, 0));
    EXPECT_EQ(at[50], RGB(0, 255, 0)); // 101 x 0.5 truncated
    EXPECT_NE(at[49], RGB(0, 255, 0));
    // one colour: one strip; none: nothing
    EXPECT_EQ(fill.SetColors(1, RGB(1, 2, 3)), 0);
    s.clear();
    fill.BuildStrips(s, 7, 30, 5, 20);
    ASSERT_EQ(s.size(), 1u);
    // The part from 5 to 20 is 15 long; the offset of 7 does not split a single colour.
    EXPECT_EQ(s[0].nLength, 15);
    EXPECT_EQ(fill.SetColors(0, kBlack), -1);
}

TEST(CODFill, OffsetsAndBands)
{
    CODFill fill;
    fill.SetColors2(kBlack, kWhite);
    ODFillStrips plain, rotated;
    fill.BuildStrips(plain, 0, 100, 0, -1);
    // An offset equal to the total length is a full turn, so it must match no offset at all.
    fill.BuildStrips(rotated, 100, 100, 0, -1);
    EXPECT_EQ(Spread(rotated), Spread(plain));

    const std::vector<COLORREF> full = Spread(plain);
    ODFillStrips back;
    fill.BuildStrips(back, -1, 100, 0, -1);
    const std::vector<COLORREF> minus = Spread(back);
    ASSERT_EQ(minus.size(), 100u);
    // moved forward by total - 1: the last 99 pixels first
    EXPECT_EQ(minus[0], full[1]);
    EXPECT_EQ(minus[98], full[99]);
    EXPECT_EQ(minus[99], full[0]);

    // a rotation that splits a strip: 1000 pixels moved on by 5
    ODFillStrips wide, moved;
    fill.BuildStrips(wide, 0, 1000, 0, -1);
    fill.BuildStrips(moved, 5, 1000, 0, -1);
    const std::vector<COLORREF> w = Spread(wide), m = Spread(moved);
    ASSERT_EQ(m.size(), 1000u);
    // Position i shows what stood 5 earlier, wrapping at the start: position 5 takes the colour of
    // 0, and position 0 that of 995.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(m[static_cast<size_t>(i)], w[static_cast<size_t>((i + 995) % 1000)]) << i;

    // the band 30 to 60 in the colours it has in the full gradient
    ODFillStrips band;
    fill.BuildStrips(band, 0, 100, 30, 60);
    const std::vector<COLORREF> b = Spread(band);
    ASSERT_EQ(b.size(), 30u);
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(b[i], full[30 + i]) << i;
    ODFillStrips bandMoved;
    fill.BuildStrips(bandMoved, 5, 1000, 300, 600);
    const std::vector<COLORREF> bm = Spread(bandMoved);
    ASSERT_EQ(bm.size(), 300u);
    // The part is cut after the rotation, so it matches positions 300 to 599 of the moved
    // gradient, not of the plain one.
    EXPECT_EQ(bm[0], m[300]);
    EXPECT_EQ(bm[299], m[599]);
}

TEST(CODFill, EachDirectionStartsAtItsEdge)
{
    CODFill fill;
    fill.SetColors2(RGB(255, 0, 0), RGB(0, 0, 255));
    const struct {
        int direction;
        POINT first, last;
    } cases[] = {
        { 0, { 2, 5 }, { 17, 5 } },
        { 1, { 17, 5 }, { 2, 5 } },
        { 2, { 5, 3 }, { 5, 12 } },
        { 3, { 5, 12 }, { 5, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        MemSurface s(20, 16, 32, RGB(0, 255, 0));
        fill.SetDirection(c.direction);
        // Right and bottom are exclusive: the painted pixels run from 2 to 17 across and 3 to 12
        // down, which is where the expected end points lie.
        fill.Draw(CDC::FromHandle(s.hdc), 2, 3, 18, 13);
        EXPECT_EQ(s.At(c.first.x, c.first.y), RGB(255, 0, 0));
        // The last pixel falls a step short of pure blue, so a threshold is used instead of an
        // exact colour.
        EXPECT_EQ(GetBValue(s.At(c.last.x, c.last.y)) > 200, true);
        EXPECT_EQ(s.At(1, 2), RGB(0, 255, 0));
        EXPECT_EQ(s.At(18, 13), RGB(0, 255, 0));
        // a part of the band only
        MemSurface p(20, 16, 32, RGB(0, 255, 0));
        fill.Draw(CDC::FromHandle(p.hdc), 2, 3, 18, 13, 4, 6);
        RECT band;
        // StripRect gives the rectangle that positions 4 to 6 cover in the current direction, so
        // the same checks serve all four cases. Position 0 lies outside it and keeps the
        // background.
        fill.StripRect(&band, 2, 3, 18, 13, 4, 6);
        EXPECT_NE(p.At(band.left, band.top), RGB(0, 255, 0));
        EXPECT_NE(p.At(band.right - 1, band.bottom - 1), RGB(0, 255, 0));
        EXPECT_EQ(p.At(c.first.x, c.first.y), RGB(0, 255, 0));
    }
}
