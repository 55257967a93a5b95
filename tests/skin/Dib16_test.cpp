/*
 * Pins down a 16-bit 5-6-5 image class and the image list that draws cells from a strip of it.
 * Small images are filled with known words, run through one operation, and compared pixel by
 * pixel, either as raw 565 values or as colours on a memory device. Many expected values depend on
 * rounding: the blends handle pixels in pairs where they can and singly otherwise, and the two
 * forms give different results at full alpha. A change to how rows are split into pairs therefore
 * shows up here as a changed pixel.
 */
#include "skin/Dib16.h"

#include "MemCanvas.h"
#include "host/gdi/dc.h"

#include <gtest/gtest.h>

namespace {

void Fill(CDib16& d, WORD v) { d.FillRect(0, 0, d.m_nWidth, d.m_nHeight, v); }

TEST(Dib16, ConversionsAndHeader)
{
    // Red and blue keep their top five bits and green its top six: 128 gives green 32 and blue 16,
    // which pack to 0x0410.
    EXPECT_EQ(CDib16::ToRGB565(RGB(255, 0, 255)), 0xF81F);
    EXPECT_EQ(CDib16::ToRGB565(RGB(0, 128, 128)), 0x0410);
    CDib16 d;
    ASSERT_TRUE(d.Create(3, 2));
    // Three pixels take 6 bytes, and rows are padded to a multiple of 4, so 8; two such rows make
    // the image size of 16.
    EXPECT_EQ(d.m_nStride, 8);
    // A negative height marks a top-down bitmap, with row 0 first in memory.
    EXPECT_EQ(d.m_pbmi->bmiHeader.biHeight, -2);
    EXPECT_EQ(d.m_pbmi->bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(d.m_pbmi->bmiHeader.biSizeImage, 16u);
    EXPECT_EQ(d.m_pbmi->bmiHeader.biClrUsed, 3u);
    Fill(d, 0xF81F);
    EXPECT_EQ(d.GetPixel(0, 0), RGB(255, 0, 255));
    d.FillRect(1, 0, 1, 1, 0x0410);
    // Green 32 widens to 32 * 4 + 2 = 130 and blue 16 to 16 * 8 + 4 = 132, so a colour does not
    // survive the round trip exactly.
    EXPECT_EQ(d.GetPixel(1, 0), RGB(0, 130, 132)); // bit replication
    // Reads outside the image give 0, which looks the same as a black pixel.
    EXPECT_EQ(d.GetPixel(3, 0), 0u);
    EXPECT_EQ(d.GetPixel565(-1, 0), 0);
}

TEST(Dib16, CreateRefusesBadSizesAndLeavesTheImageEmpty)
{
    CDib16 d;
    ASSERT_TRUE(d.Create(2, 2));
    // Only the first size meets a live 2 x 2 image, and shows that a refused Create also gives up
    // the old one; the later sizes start from an empty object.
    for (auto size : { std::pair { 0, 5 }, std::pair { 5, 0 }, std::pair { -1, 4 }, std::pair { 20000, 20000 } }) {
        EXPECT_FALSE(d.Create(size.first, size.second));
        EXPECT_EQ(d.m_pBits, nullptr);
        EXPECT_EQ(d.m_pbmi, nullptr);
        EXPECT_EQ(d.m_nWidth, 0);
        EXPECT_EQ(d.m_nStride, 0);
    }
}

TEST(Dib16, KeyModes)
{
    CDib16 d;
    ASSERT_TRUE(d.Create(2, 1));
    COLORREF key = 1;
    EXPECT_FALSE(d.GetColorKey(&key)); // mode 0
    d.SetColorKey(RGB(1, 2, 3));
    EXPECT_TRUE(d.GetColorKey(&key));
    // The colour comes back unrounded, although 5-6-5 could not hold RGB(1, 2, 3).
    EXPECT_EQ(key, RGB(1, 2, 3));
    d.FillRect(0, 0, 1, 1, 0xF81F);
    d.FillRect(1, 0, 1, 1, 0x001F);
    d.SetColorKeyTopLeft();
    EXPECT_TRUE(d.GetColorKey(&key));
    EXPECT_EQ(key, RGB(255, 0, 255));
    d.SetColorKeyAt(1, 0);
    // Picking a pixel stores its colour as a fixed key (mode 1), unlike the top-left mode set
    // before it.
    EXPECT_EQ(d.m_nKeyMode, 1);
    EXPECT_EQ(d.m_crKey, RGB(0, 0, 255));
    d.SetColorKeyAt(2, 0); // outside: unchanged
    EXPECT_EQ(d.m_crKey, RGB(0, 0, 255));
    d.Destroy();
    EXPECT_FALSE(d.GetColorKey(&key));
}

// ClipRects trims the source rectangle and the destination point together, so the remaining pixels
// keep their places. At (-1, -2) the source starts at (1, 2) and the destination moves to (0, 0).
// An all-zero clip rectangle means no clip.
TEST(Dib16, ClippingStep)
{
    CDib16 dst;
    ASSERT_TRUE(dst.Create(10, 10));
    struct Case {
        RECT src;
        int x, y;
        RECT clip;
        POINT offset;
        BOOL ok;
        RECT wantSrc;
        int wantX, wantY;
    } cases[] = {
        { { 0, 0, 4, 4 }, 2, 3, {}, {}, TRUE, { 0, 0, 4, 4 }, 2, 3 },
        { { 0, 0, 4, 4 }, -1, -2, {}, {}, TRUE, { 1, 2, 4, 4 }, 0, 0 },
        { { 0, 0, 4, 4 }, 8, 9, {}, {}, TRUE, { 0, 0, 2, 1 }, 8, 9 },
        { { -2, 0, 4, 4 }, 0, 0, {}, {}, TRUE, { 0, 0, 4, 4 }, 2, 0 }, // source edge cut moves the destination
        { { 4, 4, 8, 8 }, 0, 0, {}, {}, FALSE, {}, 0, 0 }, // wholly outside the source
        { { 0, 0, 4, 4 }, 10, 0, {}, {}, FALSE, {}, 0, 0 }, // wholly outside the destination
        { { 0, 0, 4, 4 }, 0, 0, { 0, 0, 2, 2 }, {}, TRUE, { 0, 0, 2, 2 }, 0, 0 },
        { { 0, 0, 4, 4 }, 0, 0, { 6, 6, 8, 8 }, {}, FALSE, {}, 0, 0 }, // outside the clip
        { { 0, 0, 4, 4 }, 0, 0, {}, { 10, 5 }, FALSE, {}, 0, 0 }, // offset pushes it out
        { { 0, 0, 4, 4 }, 0, 0, {}, { 7, 5 }, TRUE, { 0, 0, 3, 4 }, 7, 5 }, // offset included in the result
    };
    for (const Case& c : cases) {
        dst.m_rcClip = c.clip;
        dst.m_nOffsetX = c.offset.x;
        dst.m_nOffsetY = c.offset.y;
        RECT s = c.src;
        int x = c.x, y = c.y;
        BOOL ok = dst.ClipRects(&s, 4, 4, &x, &y, 10, 10);
        EXPECT_EQ(ok, c.ok) << c.src.left << "," << c.x;
        // The rectangle and point are compared only on success; after a FALSE the test expects
        // nothing of them.
        if (ok && c.ok) {
            EXPECT_TRUE(EqualRect(&s, &c.wantSrc)) << s.left << " " << s.top << " " << s.right << " " << s.bottom;
            EXPECT_EQ(x, c.wantX);
            EXPECT_EQ(y, c.wantY);
        }
    }
    EXPECT_FALSE(dst.ClipRects(nullptr, 4, 4, nullptr, nullptr, 10, 10));
}

TEST(Dib16, BlitResultsAndOffsetsAndClip)
{
    CDib16 src, dst, empty;
    ASSERT_TRUE(src.Create(4, 4));
    ASSERT_TRUE(dst.Create(20, 20));
    Fill(src, 0x1234);
    Fill(dst, 0);
    RECT outside { 10, 10, 12, 12 };
    // Runs the four blits through the same calls, because they share one convention for results:
    // FALSE for a null or empty image, TRUE when clipping leaves nothing to draw.
    for (int op = 0; op < 4; ++op) {
        auto blit = [&](CDib16& d, const CDib16* s, const RECT* r, int x, int y) -> BOOL {
            switch (op) {
            case 0:
                return d.Blt(s, r, x, y);
            case 1:
                return d.BltKeyed(s, r, x, y);
            case 2:
                return d.AlphaBlt(s, r, x, y, 128);
            default:
                // The filled source doubles as the weight image, so only the arguments under test
                // can make this call fail.
                return d.MaskBlend(&src, s, r, x, y);
            }
        };
        EXPECT_FALSE(blit(dst, nullptr, nullptr, 0, 0)) << op;
        EXPECT_FALSE(blit(dst, &empty, nullptr, 0, 0)) << op;
        EXPECT_FALSE(blit(empty, &src, nullptr, 0, 0)) << op;
        EXPECT_TRUE(blit(dst, &src, &outside, 0, 0)) << op;
        EXPECT_TRUE(blit(dst, &src, nullptr, 30, 0)) << op;
    }
    EXPECT_EQ(dst.GetPixel565(0, 0), 0);
    dst.m_nOffsetX = 10;
    dst.m_nOffsetY = 5;
    EXPECT_TRUE(dst.Blt(&src, nullptr, 0, 0));
    EXPECT_EQ(dst.GetPixel565(10, 5), 0x1234);
    EXPECT_EQ(dst.GetPixel565(9, 5), 0);
    // The offset is cleared before the clip is tried, so the two effects are not mixed.
    dst.m_nOffsetX = dst.m_nOffsetY = 0;
    Fill(dst, 0);
    dst.m_rcClip = { 0, 0, 2, 2 };
    EXPECT_TRUE(dst.Blt(&src, nullptr, 0, 0));
    EXPECT_EQ(dst.GetPixel565(1, 1), 0x1234);
    EXPECT_EQ(dst.GetPixel565(2, 1), 0);
}

TEST(Dib16, KeyedCopySkipsTheSourceKey)
{
    CDib16 src, dst;
    ASSERT_TRUE(src.Create(3, 1));
    ASSERT_TRUE(dst.Create(3, 1));
    Fill(src, 0xF81F);
    src.FillRect(1, 0, 1, 1, 0x07E0);
    Fill(dst, 0x001F);
    src.SetColorKey(RGB(255, 0, 255));
    EXPECT_TRUE(dst.BltKeyed(&src, nullptr, 0, 0));
    EXPECT_EQ(dst.GetPixel565(0, 0), 0x001F);
    EXPECT_EQ(dst.GetPixel565(1, 0), 0x07E0);
    src.m_nKeyMode = 0; // without a key: a plain copy
    EXPECT_TRUE(dst.BltKeyed(&src, nullptr, 0, 0));
    EXPECT_EQ(dst.GetPixel565(0, 0), 0xF81F);

    // Rows long enough for the vector path, with a tail, at an odd column.
    CDib16 wide, under;
    ASSERT_TRUE(wide.Create(37, 2));
    ASSERT_TRUE(under.Create(40, 2));
    // Every third column holds the key. The others never do: the largest is 36 * 997 + 1 = 35893,
    // below 0xF81F (63519).
    auto value = [](int x, int y) { return static_cast<WORD>(x % 3 ? x * 997 + y : 0xF81F); };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 37; ++x)
            wide.FillRect(x, y, 1, 1, value(x, y));
    Fill(under, 0x001F);
    wide.SetColorKey(RGB(255, 0, 255));
    EXPECT_TRUE(under.BltKeyed(&wide, nullptr, 1, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 40; ++x) {
            // The copy lands one column to the right, so column 2 shows source column 1, while
            // column 1 (a key pixel) and columns 0, 38 and 39 keep the fill.
            bool from = x >= 1 && x < 38 && (x - 1) % 3;
            EXPECT_EQ(under.GetPixel565(x, y), from ? value(x - 1, y) : 0x001F) << x << "," << y;
        }
}

TEST(Dib16, ConstantAlphaPairAndSingleForms)
{
    CDib16 white, dst;
    ASSERT_TRUE(white.Create(3, 1));
    ASSERT_TRUE(dst.Create(3, 1));
    Fill(white, 0xFFFF);
    Fill(dst, 0);
    EXPECT_TRUE(dst.AlphaBlt(&white, nullptr, 0, 0, 0));
    EXPECT_EQ(dst.GetPixel565(0, 0), 0);
    EXPECT_TRUE(dst.AlphaBlt(&white, nullptr, 0, 0, 255));
    EXPECT_EQ(dst.GetPixel565(0, 0), 0xFFFF); // pair form
    EXPECT_EQ(dst.GetPixel565(1, 0), 0xFFFF);
    // 0xF7DE is 30, 62, 30, one level short of white in each channel: 31 * 255 / 256 rounds down
    // to 30 and 63 * 255 / 256 to 62.
    EXPECT_EQ(dst.GetPixel565(2, 0), 0xF7DE); // last pixel of an odd row, single form
}

TEST(Dib16, MaskBlendWeightsPerChannelAndStaysInsideTheWeights)
{
    CDib16 weights, src, dst;
    ASSERT_TRUE(weights.Create(2, 1));
    ASSERT_TRUE(src.Create(4, 1));
    ASSERT_TRUE(dst.Create(4, 1));
    weights.FillRect(0, 0, 1, 1, 0xF800); // red weight only
    weights.FillRect(1, 0, 1, 1, 0xFFFF);
    Fill(src, 0xFFFF);
    Fill(dst, 0);
    EXPECT_TRUE(dst.MaskBlend(&weights, &src, nullptr, 0, 0));
    // The mask term keeps just the red field, so the expected word is 0xF000: green and blue have
    // weight 0 and stay black.
    EXPECT_EQ(dst.GetPixel565(0, 0), 0xF800 & (30 << 11)); // floor(31 * 255 / 256) = 30
    EXPECT_EQ(dst.GetPixel565(1, 0), (30 << 11) | (62 << 5) | 30);
    EXPECT_EQ(dst.GetPixel565(2, 0), 0); // beyond the weight image: untouched
}

TEST(Dib16, FillRectClipsToTheImage)
{
    CDib16 d;
    ASSERT_TRUE(d.Create(4, 2));
    Fill(d, 0);
    // Starts at -3 with width 5, so columns 0 and 1 remain after clipping; the width must shrink
    // with the cut, or column 2 would be filled too.
    d.FillRect(-3, 0, 5, 1, 0x1111);
    EXPECT_EQ(d.GetPixel565(0, 0), 0x1111);
    EXPECT_EQ(d.GetPixel565(1, 0), 0x1111);
    EXPECT_EQ(d.GetPixel565(2, 0), 0);
    d.FillRect(3, 1, 10, 10, 0x2222);
    EXPECT_EQ(d.GetPixel565(3, 1), 0x2222);
}

// The pairs are pixels 0-1 and 2-3, with pixel 4 alone. A key pixel in a pair forces its neighbour
// into the single form, so the same black pixel 1 ends as 0xFFFF without protection and 0xF7DE
// with it.
TEST(Dib16, BlendTintsAndProtectsTheKey)
{
    for (BOOL skip : { FALSE, TRUE }) {
        CDib16 d;
        ASSERT_TRUE(d.Create(5, 1));
        Fill(d, 0);
        d.FillRect(0, 0, 1, 1, 0xF81F); // the key (mode 2) at the top left
        d.FillRect(3, 0, 1, 1, 0xF81F); // second of a pair
        d.FillRect(4, 0, 1, 1, 0xF81F); // last pixel of an odd row
        d.SetColorKeyTopLeft();
        RECT rc { 0, 0, 5, 1 };
        EXPECT_TRUE(d.Blend(RGB(255, 255, 255), &rc, 255, skip));
        if (skip) {
            EXPECT_EQ(d.GetPixel565(0, 0), 0xF81F);
            EXPECT_EQ(d.GetPixel565(1, 0), 0xF7DE); // alone beside a protected pixel: single form
            EXPECT_EQ(d.GetPixel565(2, 0), 0xF7DE);
            EXPECT_EQ(d.GetPixel565(3, 0), 0xF81F);
            EXPECT_EQ(d.GetPixel565(4, 0), 0xF81F);
        } else {
            EXPECT_EQ(d.GetPixel565(1, 0), 0xFFFF); // pair form
            // Red and blue are already full and stay at 31; green climbs from 0 to 62.
            EXPECT_EQ(d.GetPixel565(4, 0), 0xFFDF); // 0xF81F toward white, single form
        }
    }
    CDib16 d;
    ASSERT_TRUE(d.Create(2, 2));
    Fill(d, 0);
    // Reaches far past the 2 x 2 image, so only pixel (1, 1) is left to blend.
    RECT wide { 1, 1, 50, 50 };
    EXPECT_TRUE(d.Blend(RGB(255, 255, 255), &wide, 255, FALSE));
    EXPECT_EQ(d.GetPixel565(0, 0), 0);
    EXPECT_EQ(d.GetPixel565(1, 1), 0xF7DE);
    CDib16 empty;
    EXPECT_FALSE(empty.Blend(0, nullptr, 10, FALSE));
}

TEST(Dib16, DeviceDrawsAndBitmapRoundTrip)
{
    CDib16 d;
    ASSERT_TRUE(d.Create(3, 2));
    Fill(d, 0xF81F);
    d.FillRect(1, 1, 1, 1, 0x07E0);
    CMemCanvas dev(6, 4, RGB(1, 2, 3));
    EXPECT_TRUE(d.Draw(dev.hdc, nullptr, 1, 1));
    EXPECT_EQ(dev.At(1, 1), RGB(255, 0, 255));
    EXPECT_EQ(dev.At(2, 2), RGB(0, 255, 0));
    EXPECT_EQ(dev.At(0, 0), RGB(1, 2, 3));
    CMemCanvas dev2(6, 4, RGB(1, 2, 3));
    d.SetColorKey(RGB(255, 0, 255));
    EXPECT_TRUE(d.DrawTransparent(dev2.hdc, nullptr, 0, 0));
    EXPECT_EQ(dev2.At(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(dev2.At(1, 1), RGB(0, 255, 0));
    RECT part { 1, 1, 2, 2 };
    // Draw ignores the key set above, and the one-pixel part lands in the last pixel of the 6 x 4
    // canvas.
    EXPECT_TRUE(d.Draw(dev2.hdc, &part, 5, 3));
    EXPECT_EQ(dev2.At(5, 3), RGB(0, 255, 0));

    HBITMAP bmp = d.CreateBitmap();
    ASSERT_NE(bmp, nullptr);
    CDib16 back;
    ASSERT_TRUE(back.CreateFromBitmap(bmp));
    EXPECT_EQ(back.m_nWidth, 3);
    EXPECT_EQ(back.GetPixel565(1, 1), 0x07E0);
    EXPECT_EQ(back.GetPixel565(0, 0), 0xF81F);
    // The bitmap belongs to the caller; the copy in back does not depend on it.
    DeleteObject(bmp);
    // A brush is a valid GDI handle but not a bitmap, so it is refused.
    EXPECT_FALSE(back.CreateFromBitmap(static_cast<HBITMAP>(GetStockObject(WHITE_BRUSH))));
}

// The cells share one strip, and a keyed draw sets the key on that strip, so a draw leaves state
// behind. The draws also build on each other on one canvas: the later checks depend on what the
// earlier ones put at its left half.
TEST(DibImageList, DrawsCellsWithItsFlags)
{
    CDibImageList list;
    list.m_pImage = new CDib16();
    ASSERT_TRUE(list.m_pImage->Create(8, 2));
    list.m_nCount = 2;
    list.m_nCellWidth = 4;
    list.m_nCellHeight = 2;
    list.m_crBlend = RGB(0, 0, 0);
    CDib16& strip = *list.m_pImage;
    strip.FillRect(0, 0, 4, 2, 0x001F);
    strip.FillRect(4, 0, 4, 2, 0xFFFF);
    strip.FillRect(7, 0, 1, 1, 0x0410); // cell 1: the teal top-right pixel is the key
    CDC* dc;
    CMemCanvas dev(8, 2, RGB(9, 9, 9));
    // FromHandle gives a temporary wrapper that the map owns; it must not be deleted here, and dc
    // is no longer usable after DeleteTempMap below.
    dc = CDC::FromHandle(dev.hdc);
    EXPECT_FALSE(list.Draw(dc, 2, 0, 0, 0));
    EXPECT_FALSE(list.Draw(dc, -1, 0, 0, 0));
    EXPECT_TRUE(list.Draw(dc, 0, 0, 0, 0));
    EXPECT_EQ(dev.At(0, 0), RGB(0, 0, 255));
    EXPECT_TRUE(list.Draw(dc, 1, 4, 0, 1));
    EXPECT_EQ(dev.At(7, 0), RGB(9, 9, 9)); // key
    EXPECT_EQ(dev.At(4, 0), RGB(255, 255, 255));
    // The key found at the cell's top-right corner is stored as a fixed colour and remains after
    // the draw.
    EXPECT_EQ(strip.m_nKeyMode, 1);
    EXPECT_EQ(strip.m_crKey, strip.GetPixel(7, 0));
    // Flag 2 alone: the cell at alpha 25 over the tint colour.
    EXPECT_TRUE(list.Draw(dc, 1, 0, 0, 2));
    // Red: (31 + 64) * 25 >> 8 is 9, less 6 is 3, which widens to 24. Green: (63 + 64) * 25 >> 8
    // is 12, less 6 is 6, which also widens to 24.
    EXPECT_EQ(dev.At(0, 0), RGB(24, 24, 24)); // each channel D + ((S - D + 64) * 25 >> 8) - 6 from black
    EXPECT_TRUE(list.Draw(dc, 1, 0, 0, 4));
    // Red and blue are at level 6 (widened to 49) and green at 12 (widened to 48), twice the
    // levels that flag 2 gave.
    EXPECT_EQ(dev.At(0, 0), RGB(49, 48, 49));
    // Flags 1 and 2 together: keyed and tinted at 150 toward black.
    COLORREF under = dev.At(3, 0);
    EXPECT_TRUE(list.Draw(dc, 1, 0, 0, 1 | 2));
    // Column 3 is where the cell's key pixel falls, so it must keep what the previous draw left.
    EXPECT_EQ(dev.At(3, 0), under);
    EXPECT_NE(dev.At(0, 0), RGB(255, 255, 255));
    CDC::DeleteTempMap();
    list.m_nCellWidth = 4;
    list.Release();
    EXPECT_EQ(list.m_pImage, nullptr);
    EXPECT_EQ(list.m_nCount, 0);
    // Release drops the image and the count but leaves the cell size as it was.
    EXPECT_EQ(list.m_nCellWidth, 4);
}

} // namespace
