// The theme's drawing helpers on small pictures made here, drawn into 32-bit DIB sections.
#include "host/display/desktop.h"
#include "host/gdi/region.h"
#include "host/picture_writers.h"
#include "host/sys/module.h"
#include "host/user/window.h"
#include "skin/GifAnimSet.h"
#include "table/AnimationMgr.h"
#include "table/ThemeManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pictures::MakeGif;

// A w x h 32-bit surface with its memory DC.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* px = nullptr;
    int w = 0;
    Surface(int width, int height, uint32_t fill)
        : w(width)
    {
        BITMAPINFO bi {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        px = static_cast<uint32_t*>(bits);
        old = SelectObject(dc, bmp);
        for (int i = 0; i < width * height; ++i)
            px[i] = fill;
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    uint32_t At(int x, int y) const
    {
        GdiFlush();
        return px[y * w + x] & 0xFFFFFF;
    }
};

class ThemeDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::display::EnsureDisplay();
        // The helpers need the shared DCs only; a theme folder is not needed for them.
        theme.Init(nullptr, 1024, 768);
        theme.SetAnimationTable(&table);
    }
    void TearDown() override { host::ResetVersion(); }
    CAnimationMgr table;
    CThemeManager theme;
};

TEST_F(ThemeDrawingTest, AlphaZeroKeepsTheDestinationAndFullShowsThePicture)
{
    // The source: left half the picture (blue square on black), right half its mask.
    Surface src(8, 4, 0x000000);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            src.px[y * 8 + x] = 0x0000FF;
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            src.px[y * 8 + x] = (y >= 1 && y < 3 && x >= 5 && x < 7) ? 0x000000 : 0xFFFFFF;
    struct Case {
        BYTE alpha;
        BOOL masked;
        uint32_t inside, outside;
    } cases[] = {
        { 0, FALSE, 0xFF0000, 0xFF0000 },
        { 0, TRUE, 0xFF0000, 0xFF0000 },
        { 255, FALSE, 0x0000FF, 0x000000 },
        { 255, TRUE, 0x0000FF, 0xFF0000 },
    };
    for (const Case& c : cases) {
        Surface dst(10, 10, 0xFF0000);
        theme.DrawAlpha(dst.dc, 3, 3, 4, 4, src.dc, c.alpha, c.masked);
        EXPECT_EQ(c.inside, dst.At(4, 4)) << int(c.alpha) << " " << c.masked;
        EXPECT_EQ(c.outside, dst.At(3, 3)) << int(c.alpha) << " " << c.masked;
        EXPECT_EQ(0xFF0000u, dst.At(8, 8)); // outside the area
    }
}

// A set of three solid frames (red, green, blue) and masks of full weight.
bool LoadFrames(CGifAnimSet& set, const std::vector<GifColorType>& colours, int frames)
{
    std::vector<pictures::GifFrameSpec> specs;
    for (int i = 0; i < frames; ++i) {
        pictures::GifFrameSpec f;
        f.width = f.height = 4;
        f.indices.assign(16, static_cast<BYTE>(i));
        f.delayCs = 10;
        specs.push_back(f);
    }
    const auto gif = MakeGif(4, 4, colours, 0, specs);
    return set.LoadMemory(gif.data(), static_cast<int>(gif.size()), 1);
}

TEST_F(ThemeDrawingTest, SpriteFramePastTheEndDrawsTheLast)
{
    const std::vector<GifColorType> rgb { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 0, 0, 0 } };
    const std::vector<GifColorType> white { { 255, 255, 255 }, { 255, 255, 255 } };
    CGifAnimSet set, mask, shortMask;
    ASSERT_TRUE(LoadFrames(set, rgb, 3));
    ASSERT_TRUE(LoadFrames(mask, std::vector<GifColorType>(4, { 255, 255, 255 }), 3));
    ASSERT_TRUE(LoadFrames(shortMask, white, 1));
    struct Case {
        int frame;
        CGifAnimSet* mask;
        uint32_t channel; // the channel that must be lit at the sprite
    } cases[] = {
        { 0, &mask, 0xFF0000 }, { 1, &mask, 0x00FF00 }, { 7, &mask, 0x0000FF }, { -1, &mask, 0x0000FF },
        { 1, &shortMask, 0x00FF00 }, // the mask's own last frame
    };
    for (const Case& c : cases) {
        Surface dst(8, 8, 0x404040);
        theme.DrawSpriteFrame(dst.dc, &set, c.mask, c.frame, 2, 2);
        const uint32_t p = dst.At(3, 3);
        EXPECT_GT(p & c.channel, (c.channel / 255) * 200) << c.frame << " " << std::hex << p;
        EXPECT_EQ(0x404040u, dst.At(0, 0));
    }
    // A set without frames draws nothing.
    CGifAnimSet empty;
    Surface dst(8, 8, 0x404040);
    theme.DrawSpriteFrame(dst.dc, &set, &empty, 0, 2, 2);
    theme.DrawSpriteFrame(dst.dc, &empty, &mask, 0, 2, 2);
    EXPECT_EQ(0x404040u, dst.At(3, 3));
}

TEST_F(ThemeDrawingTest, RegionCutsTheKeyOnlyInTheCornerSquares)
{
    Surface pic(100, 100, 0xFF00FF);
    pic.px[0] = 0x123456; // one corner pixel that is not the key stays
    HWND wnd = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    SelectObject(pic.dc, pic.old); // the bitmap is read, not drawn into
    ASSERT_TRUE(theme.SetWindowRgnFromBitmap(wnd, pic.bmp, 20, RGB(255, 0, 255)));
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(wnd, rgn);
    struct Probe {
        int x, y;
        bool in;
    } probes[] = { { 50, 50, true }, { 50, 5, true }, { 5, 50, true }, { 19, 20, true }, { 0, 0, true },
        { 5, 5, false }, { 19, 19, false }, { 80, 19, false }, { 95, 95, false }, { 5, 90, false } };
    for (const Probe& p : probes)
        EXPECT_EQ(p.in, PtInRegion(rgn, p.x, p.y) != 0) << p.x << "," << p.y;
    DeleteObject(rgn);
    DestroyWindow(wnd);
    pic.old = SelectObject(pic.dc, pic.bmp);
}

// Windows 95 and 98: the transparent copy goes through the 16-bit image, with the same result.
TEST_F(ThemeDrawingTest, TransparentCopyOnEitherSystem)
{
    Surface pic(4, 4, 0xFF00FF);
    pic.px[5] = 0x00FF00;
    SelectObject(pic.dc, pic.old);
    for (bool win98 : { false, true }) {
        if (win98)
            host::SetVersion(1, 4, 10, 1998);
        CThemeManager other;
        other.Init(nullptr, 1024, 768);
        EXPECT_EQ(win98, other.IsWin9x() != 0);
        Surface dst(6, 6, 0x101010);
        other.DrawTransparent(dst.dc, 1, 1, 3, 3, pic.bmp, 0, 0, RGB(255, 0, 255));
        EXPECT_EQ(0x101010u, dst.At(1, 1)) << win98;
        EXPECT_GT(dst.At(2, 2) & 0x00FF00, 0x00C000u) << win98;
        EXPECT_EQ(0x101010u, dst.At(4, 4)) << win98;
    }
    pic.old = SelectObject(pic.dc, pic.bmp);
}

} // namespace
