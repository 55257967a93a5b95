// Icons from .ico files: the image nearest the size asked for is the one taken.
#include "host/base/handle.h"
#include "host/user/controls.h"
#include "host/user/icon.h"

#include "gdi_fixture.h"
#include "resources/PictureWriter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Makes icons from known pixels, both through an .ico file on disk and directly in memory, then
// checks what loading, querying and drawing give back. Plain fills a square picture with one
// colour, so a single pixel tells which picture of the file was taken. Pixels are 0xAARRGGBB, and
// a zero pixel is transparent. The tests destroy the icons they make, and the bitmaps from
// GetIconInfo are deleted separately.
picwriter::Image Plain(int n, uint32_t argb)
{
    picwriter::Image img;
    img.nSize = n;
    img.argb.assign(static_cast<size_t>(n) * n, argb);
    return img;
}

TEST(UserIconTest, TheNearestImageOfAFileIsTaken)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir / "two.ico";
    // The exact size must win over an entry listed after it.
    ASSERT_TRUE(picwriter::WriteIco(path, { Plain(32, 0xFFFF0000), Plain(16, 0xFF00FF00), Plain(48, 0xFF0000FF) }));
    struct Case {
        int cx;
        int wantSize;
        uint32_t wantColour;
    } cases[] = { { 0, 32, 0xFFFF0000 }, { 32, 32, 0xFFFF0000 }, { 16, 16, 0xFF00FF00 }, { 48, 48, 0xFF0000FF },
        { 20, 16, 0xFF00FF00 } };
    // For 20 the distances to 32, 16 and 48 are 12, 4 and 28, so the green 16 picture wins and is
    // scaled up to 20. A request of 0 takes the 32 picture unscaled.
    for (const Case& c : cases) {
        HICON icon = static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, c.cx, c.cx, LR_LOADFROMFILE));
        ASSERT_NE(icon, nullptr) << c.cx;
        int cx = 0, cy = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(host::GetIconPixels(icon, &cx, &cy, &px));
        // A size between images is the nearest one scaled to it.
        EXPECT_EQ(cx, c.cx ? c.cx : c.wantSize) << c.cx;
        EXPECT_EQ(px.at(0), c.wantColour) << c.cx;
        DestroyIcon(icon);
    }
}

TEST(UserIconTest, IconInfoGivesTheCentreAndBitmapsTheCallerOwns)
{
    // A 20 x 12 icon, its left column transparent.
    std::vector<uint32_t> px(20 * 12, 0xFF102030);
    for (int y = 0; y < 12; ++y)
        px[static_cast<size_t>(y) * 20] = 0;
    HICON icon = host::CreateIconFromPixels(20, 12, px.data());
    ASSERT_NE(icon, nullptr);
    ICONINFO ii {};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    EXPECT_TRUE(ii.fIcon);
    // The centre is half of each side: 20 / 2 = 10 and 12 / 2 = 6.
    EXPECT_EQ(ii.xHotspot, 10u);
    EXPECT_EQ(ii.yHotspot, 6u);
    BITMAP bm {};
    ASSERT_TRUE(GetObject(ii.hbmColor, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(bm.bmHeight, 12);
    ASSERT_TRUE(GetObject(ii.hbmMask, sizeof bm, &bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    // The mask is white where the screen shows through, here column 0, and black where the icon is
    // opaque.
    HGDIOBJ old = SelectObject(dc, ii.hbmMask);
    EXPECT_EQ(GetPixel(dc, 0, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 5), RGB(0, 0, 0));
    SelectObject(dc, ii.hbmColor);
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0x10, 0x20, 0x30));
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    size_t bitmaps = host::LiveHandleCount(host::HandleKind::GdiBitmap);
    EXPECT_TRUE(DeleteObject(ii.hbmColor));
    EXPECT_TRUE(DeleteObject(ii.hbmMask));
    EXPECT_EQ(host::LiveHandleCount(host::HandleKind::GdiBitmap), bitmaps - 2);
    EXPECT_FALSE(GetIconInfo(nullptr, &ii));
    DestroyIcon(icon);
}

TEST(UserIconTest, DrawStateDrawsAnIconAtASize)
{
    std::vector<uint32_t> px(4 * 4, 0xFFFF0000);
    // Scaled from 4 to 8, this pixel covers 2 x 2: drawn at (2, 2) it leaves (3, 3) blue.
    px[0] = 0; // the top-left corner lets the background through
    HICON icon = host::CreateIconFromPixels(4, 4, px.data());
    MemSurface s(20, 20, 32, RGB(0, 0, 255));
    ASSERT_TRUE(
        DrawState(s.hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 2, 2, 8, 8, DST_ICON | DSS_NORMAL));
    EXPECT_EQ(CRect(Ink(s, 20, 20, RGB(0, 0, 255))), CRect(2, 2, 10, 10));
    EXPECT_EQ(s.At(3, 3), RGB(0, 0, 255));
    EXPECT_EQ(s.At(9, 9), RGB(255, 0, 0));
    s.Fill(RGB(0, 0, 255));
    // A width and height of 0 mean the icon's own size, 4 x 4.
    ASSERT_TRUE(DrawState(s.hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 0, 0, 0, 0, DST_ICON));
    EXPECT_EQ(CRect(Ink(s, 20, 20, RGB(0, 0, 255))), CRect(0, 0, 4, 4));
    EXPECT_FALSE(DrawState(s.hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 0, 0, 0, 0, DST_BITMAP));
    DestroyIcon(icon);
}

} // namespace
