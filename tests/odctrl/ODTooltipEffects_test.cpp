// The tooltip's backgrounds and effect surface, with a fixed noise sequence.
#include "host/gdi_fixture.h"
#include "odctrl/ODTooltip.h"
#include "skin/window_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Checks pixel values and palette entries worked out by hand against what CODTooltip paints and
// what CODDib stores. The derived tip opens up m_curTool, so a test can set an effect, colours or
// a picture directly and then call RenderEffect or DrawBackground. RenderEffect leaves its result
// in the tip's own surface, read back through GetEffectDib, while gradients and backgrounds go
// straight to a memory surface. The noise cycle and its position are globals shared by the tests,
// so the fixture resets them before each test and a test that needs other values calls Noise
// before it renders.
class EffectTip : public CODTooltip {
public:
    using CODTooltip::m_curTool;
};

// The noise the effects draw: a fixed cycle, put back to the library's own afterwards.
std::vector<int> g_noise;
size_t g_next = 0;
// An empty cycle yields 0; without that check the remainder would divide by zero.
int FixedNoise() { return g_noise.empty() ? 0 : g_noise[g_next++ % g_noise.size()]; }

class ODTooltipEffects : public ::testing::Test {
protected:
    void SetUp() override { Noise({ 0 }); }
    void TearDown() override
    {
        CODTooltip::SetNoiseSource(nullptr);
        // CDC::FromHandle makes temporary wrappers for the surfaces' DCs. Dropping them here keeps
        // a later test from finding an old wrapper under a reused handle value.
        CDC::DeleteTempMap();
    }
    static void Noise(std::vector<int> cycle)
    {
        g_noise = std::move(cycle);
        // Starting again at the first value makes a rendering independent of how much noise
        // earlier ones drew.
        g_next = 0;
        CODTooltip::SetNoiseSource(&FixedNoise);
    }
    // Gathers the distinct palette indexes of a surface, so a test can check the range of a noisy
    // pattern without knowing where each value falls.
    static std::set<int> Indexes(const CODDib& dib)
    {
        std::set<int> seen;
        for (int r = 0; r < dib.GetHeight(); ++r)
            for (int x = 0; x < dib.GetWidth(); ++x)
                seen.insert(dib.GetPixelIndex(x, r));
        return seen;
    }
};

TEST_F(ODTooltipEffects, BandGradientsStepBySixtyFourths)
{
    MemSurface s(64, 4, 32, RGB(9, 9, 9));
    CDC* dc = CDC::FromHandle(s.hdc);
    // There are 64 bands and band i has the level 255 * i / 64, so the last one stops at 251 and
    // the end colour itself is not reached.
    CODTooltip::FillGradient(dc, RECT { 0, 0, 64, 4 }, RGB(0, 0, 0), RGB(255, 255, 255), TRUE);
    for (int i : { 0, 1, 2, 3, 32, 63 }) {
        const int g = 255 * i / 64;
        EXPECT_EQ(s.At(i, 2), RGB(g, g, g)) << i;
    }
    EXPECT_EQ(s.At(3, 0), RGB(11, 11, 11));
    EXPECT_EQ(s.At(63, 3), RGB(251, 251, 251));
    // Over 32 pixels every second band is empty: pixel j shows band 2j + 1.
    s.Fill(RGB(9, 9, 9));
    CODTooltip::FillGradient(dc, RECT { 0, 0, 32, 4 }, RGB(0, 0, 0), RGB(255, 255, 255), TRUE);
    for (int j : { 0, 1, 15, 31 }) {
        const int g = 255 * (2 * j + 1) / 64;
        EXPECT_EQ(s.At(j, 1), RGB(g, g, g)) << j;
    }
    EXPECT_EQ(s.At(32, 1), RGB(9, 9, 9));
    // A rectangle of no height draws nothing.
    s.Fill(RGB(9, 9, 9));
    // Black differs from the fill of 9, so even one stray pixel would show up in the ink
    // rectangle.
    CODTooltip::FillGradient(dc, RECT { 0, 2, 64, 2 }, RGB(0, 0, 0), RGB(0, 0, 0), FALSE);
    EXPECT_EQ(CRect(Ink(s, 64, 4, RGB(9, 9, 9))).IsRectEmpty(), TRUE);
}

TEST_F(ODTooltipEffects, TheSurfaceSizesItsRowsAndPalette)
{
    CODDib dib;
    // Rows are padded to four bytes: 10 pixels take 12 bytes, and three rows 36. The palette is
    // 256 entries of four bytes, and the header adds 40.
    ASSERT_NE(dib.Create(10, 3, 8), nullptr);
    EXPECT_EQ(dib.GetStride(), 12);
    EXPECT_EQ(dib.GetHeader().biSizeImage, 36u);
    EXPECT_EQ(dib.GetPaletteSize(), 1024u);
    EXPECT_EQ(dib.GetSize(), 40u + 1024u + 36u);
    EXPECT_TRUE(dib.SetPaletteIndex(255, 1, 2, 3));
    dib.Clear(7);
    dib.SetPixelIndex(2, 0, 9); // the top row is stored last
    // Both positions are outside the surface: x 10 is one past the last column, though still
    // within the 12-byte row, and y -1 is above the top.
    dib.SetPixelIndex(10, 0, 9);
    dib.SetPixelIndex(0, -1, 9);
    // SetPixelIndex counts y from the top, GetPixelIndex counts rows from the bottom as they are
    // stored. Of three rows, y 0 therefore reads back as row 2.
    EXPECT_EQ(dib.GetPixelIndex(2, 2), 9);
    EXPECT_EQ(dib.GetPixelIndex(2, 0), 7);
    EXPECT_EQ(dib.GetBits()[0], 7);
    dib.BlendPalette(RGB(200, 100, 0), 150); // limited to 100 percent
    EXPECT_EQ(dib.GetPaletteEntry(255).rgbRed, 200);
    EXPECT_EQ(dib.GetPaletteEntry(255).rgbGreen, 100);

    // Ten pixels of three bytes make 30, padded to 32. This depth has no palette, so setting an
    // entry fails.
    ASSERT_NE(dib.Create(10, 3, 24), nullptr);
    EXPECT_EQ(dib.GetStride(), 32);
    EXPECT_EQ(dib.GetPaletteSize(), 0u);
    EXPECT_FALSE(dib.SetPaletteIndex(0, 1, 2, 3));
    dib.Clear(5);
    dib.SetPixelIndex(0, 0, 9);
    EXPECT_EQ(dib.GetBits()[0], 5);

    // Too large: an empty surface, which draws nothing.
    EXPECT_EQ(dib.Create(20000, 20000, 8), nullptr);
    // The failed Create also gives up the 24-bit surface the object held before.
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_EQ(dib.GetSize(), 0u);
    MemSurface s(4, 4);
    EXPECT_FALSE(dib.Draw(s.hdc, 0, 0));
}

TEST_F(ODTooltipEffects, PatternsFollowTheirFormulas)
{
    EffectTip tip;
    tip.m_curTool.crBegin = RGB(255, 255, 255);
    tip.m_curTool.crMid = RGB(128, 128, 128);
    tip.m_curTool.crEnd = RGB(0, 0, 0);
    // Effect 7 at granularity 2: noise 0 to 4 around the middle.
    Noise({ 0, 8191, 16382, 24573, 32767 });
    // The five noise values become 0 to 4 and are centred on index 128, giving 128 - 2 to 128 + 2.
    tip.RenderEffect(RECT { 0, 0, 16, 8 }, 7, 2, 0, 0);
    EXPECT_EQ(Indexes(tip.GetEffectDib()), (std::set<int> { 126, 127, 128, 129, 130 }));
    // Effect 9 at granularity 0 rises from index 0 in the bottom row.
    Noise({ 0 });
    tip.RenderEffect(RECT { 0, 0, 5, 10 }, 9, 0, 0, 0);
    const CODDib& dib = tip.GetEffectDib();
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(dib.GetPixelIndex(3, r), 255 * r / 10) << r;
    // The palette runs from the end colour through the middle to the begin colour, then is
    // blended towards the blend colour.
    EXPECT_EQ(dib.GetPaletteEntry(0).rgbRed, 0);
    // The lower half climbs from 0 to the middle's 128 over 128 entries, so entry 64 is 64.
    EXPECT_EQ(dib.GetPaletteEntry(64).rgbRed, 64);
    EXPECT_EQ(dib.GetPaletteEntry(255).rgbRed, 255);
    tip.RenderEffect(RECT { 0, 0, 5, 10 }, 9, 0, 50, RGB(0, 0, 200));
    // At 50 percent, blue is (200 * 50 + 255 * 50) / 100 = 227, and red, with nothing to add from
    // the blend colour, falls to 127.
    EXPECT_EQ(tip.GetEffectDib().GetPaletteEntry(255).rgbBlue, (200 * 50 + 255 * 50) / 100);
    EXPECT_EQ(tip.GetEffectDib().GetPaletteEntry(255).rgbRed, 255 / 2);
    // Drawn through its section: the bottom row in the end colour, the top near the begin colour.
    tip.RenderEffect(RECT { 0, 0, 5, 10 }, 9, 0, 0, 0);
    MemSurface s(5, 10);
    EXPECT_TRUE(tip.GetEffectDib().Draw(s.hdc, 0, 0));
    EXPECT_EQ(s.At(0, 9), RGB(0, 0, 0));
    // The top row is stored row 9, so its index is 255 * 9 / 10 = 229, short of the begin colour
    // at 255.
    const int top = 255 * 9 / 10;
    const BYTE level = tip.GetEffectDib().GetPaletteEntry(top).rgbRed;
    EXPECT_EQ(s.At(0, 0), RGB(level, level, level));
    EXPECT_GT(level, 200);
    // Nothing for an empty rectangle.
    tip.RenderEffect(RECT { 0, 0, 0, 10 }, 9, 0, 0, 0);
    // The width of 5 comes from the previous rendering, which an empty rectangle leaves in place.
    EXPECT_EQ(tip.GetEffectDib().GetWidth(), 5);
}

TEST_F(ODTooltipEffects, RimsAndStrokesSurviveSurfacesTooNarrowOrTooWideForTheirSteps)
{
    EffectTip tip;
    // The cycle includes 0 and 32767, the two ends of the noise range, where a scaled position is
    // most likely to leave the surface.
    Noise({ 0, 12345, 32767, 777 });
    for (int effect = 7; effect <= 15; ++effect) {
        SCOPED_TRACE(effect);
        tip.RenderEffect(RECT { 0, 0, 40, 30 }, effect, 2, 5, 0);
        EXPECT_EQ(tip.GetEffectDib().GetWidth(), 40);
    }
    tip.RenderEffect(RECT { 0, 0, 4, 30 }, 14, 2, 5, 0);
    // A side of 40000 is longer than the largest noise value, and the other side is just 2 pixels.
    // These calls mainly have to return without failing.
    tip.RenderEffect(RECT { 0, 0, 40000, 2 }, 15, 2, 5, 0);
    tip.RenderEffect(RECT { 0, 0, 2, 40000 }, 15, 2, 5, 0);
    tip.RenderEffect(RECT { 0, 0, 1, 1 }, 13, 200, 5, 0);
    EXPECT_EQ(tip.GetEffectDib().GetWidth(), 1);
}

TEST_F(ODTooltipEffects, BackgroundsPaintByEffectNumber)
{
    EffectTip tip;
    // Green comes from the middle colour alone and red from the end colour alone, so a pixel's
    // channels tell which colours were mixed.
    tip.SetColor(CODTooltip::COLOR_BK_BEGIN, RGB(0, 0, 0));
    tip.SetColor(CODTooltip::COLOR_BK_MID, RGB(0, 255, 0));
    tip.SetColor(CODTooltip::COLOR_BK_END, RGB(255, 0, 0));
    MemSurface s(64, 64, 32, RGB(9, 9, 9));
    CDC* dc = CDC::FromHandle(s.hdc);
    const RECT all { 0, 0, 64, 64 };
    struct Row {
        int effect;
        POINT at;
        COLORREF expected;
    };
    // In effect 3 the second half runs back from the end colour: x 32 shows band 1, 255 * 63 / 64
    // = 251, and x 63 shows band 63, 255 / 64 = 3. Effects 5 and 6 pass through the middle colour
    // instead, so there green falls as red rises.
    const Row rows[] = {
        { 0, { 40, 40 }, RGB(0, 0, 0) },
        { 18, { 40, 40 }, RGB(0, 0, 0) }, // no picture: solid
        { 99, { 40, 40 }, RGB(0, 0, 0) },
        { 1, { 63, 0 }, RGB(251, 0, 0) },
        { 2, { 0, 63 }, RGB(251, 0, 0) },
        // Halves of 32 pixels: pixel j shows band 2j + 1.
        { 3, { 31, 5 }, RGB(251, 0, 0) },
        { 3, { 32, 5 }, RGB(251, 0, 0) },
        { 3, { 63, 5 }, RGB(3, 0, 0) },
        { 4, { 5, 63 }, RGB(3, 0, 0) },
        { 5, { 31, 5 }, RGB(0, 251, 0) },
        { 5, { 63, 5 }, RGB(251, 3, 0) },
        { 6, { 5, 32 }, RGB(3, 251, 0) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.effect);
        tip.m_curTool.nEffect = row.effect;
        // Refilling keeps a row that paints nothing from passing on the pixels of the row before.
        s.Fill(RGB(9, 9, 9));
        tip.DrawBackground(dc, all);
        EXPECT_EQ(s.At(row.at.x, row.at.y), row.expected);
    }
    // A picture: tiled with 18, at the corner with 16, stretched otherwise.
    HBITMAP pic = skin_test::MakeStrip(2, 2, { RGB(0, 0, 200) }, [](int x, int y) { return x == 0 && y == 0; });
    ASSERT_NE(pic, nullptr);
    tip.m_curTool.hBkBitmap = pic;
    tip.m_curTool.nEffect = 18;
    s.Fill(RGB(9, 9, 9));
    tip.DrawBackground(dc, all);
    // Tiles are 2 x 2 with magenta at their top left, so even coordinates such as (10, 10) hit
    // magenta and (11, 10) hits blue.
    EXPECT_EQ(s.At(10, 10), RGB(255, 0, 255));
    EXPECT_EQ(s.At(11, 10), RGB(0, 0, 200));
    tip.m_curTool.nEffect = 16;
    s.Fill(RGB(9, 9, 9));
    tip.DrawBackground(dc, all);
    EXPECT_EQ(s.At(0, 0), RGB(255, 0, 255));
    EXPECT_EQ(s.At(1, 1), RGB(0, 0, 200));
    // With a picture set, effect 1 paints no gradient. Each source pixel is stretched to 32 x 32,
    // so (10, 10) lies in the magenta quarter and (40, 40) in a blue one.
    tip.m_curTool.nEffect = 1;
    s.Fill(RGB(9, 9, 9));
    tip.DrawBackground(dc, all);
    EXPECT_EQ(s.At(10, 10), RGB(255, 0, 255));
    EXPECT_EQ(s.At(40, 40), RGB(0, 0, 200));
    // The tip outlives the bitmap, so its handle is cleared before the bitmap is deleted.
    tip.m_curTool.hBkBitmap = nullptr;
    DeleteObject(pic);
}

} // namespace
