// Image lists: strips cut into pictures, masks from a key colour, drawing and icons.
#include "host/base/handle.h"
#include "host/user/commctrl.h"
#include "host/user/icon.h"

#include "gdi_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a strip of three coloured cells with key-coloured corners, adds it to image lists and
// checks the pictures by drawing them on a plain surface or taking one out as an icon. With
// ILC_MASK the key colour becomes transparent; without it the key is drawn like other pixels. The
// key, the background and the cell colours all differ, so one pixel shows whether the mask, the
// picture index or the offset went wrong.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBack = RGB(0, 0, 80);
const COLORREF kCells[3] = { RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200) };

// A strip of 8 x 6 cells (plus spare columns), cell i in kCells[i] with its top-left 2 x 2 in the key.
HBITMAP Strip(int spare = 0)
{
    const int w = 24 + spare, h = 6;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The clamp to 2 gives spare columns the last cell's colour: x = 26 would otherwise index cell
    // 3, past the array.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(dc, x, y, (x % 8 < 2 && y < 2) ? kKey : kCells[std::min(x / 8, 2)]);
    // Deselected so that the caller gets a bitmap it can select or delete; the caller owns it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

TEST(UserImageList, AStripBecomesMaskedPicturesOfTheListsSize)
{
    CImageList list;
    ASSERT_TRUE(list.Create(8, 6, ILC_COLOR32 | ILC_MASK, 1, 1));
    CBitmap strip;
    strip.Attach(Strip(5)); // a rest narrower than a picture is no picture
    // 29 columns hold three whole cells of 8. Add returns the index of the first new picture, so
    // the second call gives 3 and leaves six pictures, more than the initial size of 1.
    EXPECT_EQ(list.Add(&strip, kKey), 0);
    EXPECT_EQ(list.GetImageCount(), 3);
    EXPECT_EQ(list.Add(&strip, kKey), 3);
    IMAGEINFO info {};
    ASSERT_TRUE(list.GetImageInfo(1, &info));
    EXPECT_EQ(CRect(info.rcImage), CRect(8, 0, 16, 6));
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    // Both sides in one number: 8 * 100 + 6.
    EXPECT_EQ(cx * 100 + cy, 806);

    MemSurface s(20, 20, 32, kBack);
    CDC* dc = CDC::FromHandle(s.hdc);
    ASSERT_TRUE(list.Draw(dc, 1, CPoint(5, 5), ILD_NORMAL));
    EXPECT_EQ(s.At(5, 5), kBack); // masked
    EXPECT_EQ(s.At(7, 5), kCells[1]);
    EXPECT_EQ(s.At(12, 10), kCells[1]);
    EXPECT_EQ(s.At(13, 11), kBack);
    // Six pictures have indexes 0 to 5, so 6 is the first one refused.
    EXPECT_FALSE(list.Draw(dc, 6, CPoint(0, 0), ILD_NORMAL));
    EXPECT_FALSE(list.Draw(dc, -1, CPoint(0, 0), ILD_NORMAL));
    CDC::DeleteTempMap();
}

TEST(UserImageList, WithoutAMaskEveryPixelIsDrawn)
{
    CImageList list;
    ASSERT_TRUE(list.Create(8, 6, ILC_COLOR32, 1, 1));
    HBITMAP strip = Strip();
    EXPECT_EQ(ImageList_AddMasked(list, strip, kKey), 0);
    // The strip is gone before the drawing below, so the list must hold its own copy of the
    // pixels.
    DeleteObject(strip);
    MemSurface s(10, 10, 32, kBack);
    ASSERT_TRUE(ImageList_Draw(list, 0, s.hdc, 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(s.At(0, 0), kKey);
    EXPECT_EQ(s.At(4, 4), kCells[0]);
}

TEST(UserImageList, DrawIndirectCutsThePart)
{
    CImageList list;
    ASSERT_TRUE(list.Create(8, 6, ILC_COLOR32 | ILC_MASK, 1, 1));
    HBITMAP strip = Strip();
    ImageList_AddMasked(list, strip, kKey);
    DeleteObject(strip);
    MemSurface s(20, 20, 32, kBack);
    CDC* dc = CDC::FromHandle(s.hdc);
    // Three columns and two rows from (1, 1): the masked pixel (1, 1) and colour around it.
    ASSERT_TRUE(list.DrawIndirect(dc, 2, CPoint(10, 10), CSize(3, 2), CPoint(1, 1)));
    // Source (1, 1) lands on (10, 10). Its neighbours (2, 1) and (1, 2) lie outside the 2 x 2 key
    // corner and so are coloured.
    EXPECT_EQ(CRect(Ink(s, 20, 20, kBack)), CRect(10, 10, 13, 12));
    EXPECT_EQ(s.At(10, 10), kBack);
    EXPECT_EQ(s.At(11, 10), kCells[2]);
    EXPECT_EQ(s.At(10, 11), kCells[2]);
    // A size past the picture's edge is cut to it.
    s.Fill(kBack);
    ASSERT_TRUE(list.DrawIndirect(dc, 2, CPoint(0, 0), CSize(30, 30), CPoint(4, 0)));
    // From column 4 there are 8 - 4 = 4 columns left, and 6 rows.
    EXPECT_EQ(CRect(Ink(s, 20, 20, kBack)), CRect(0, 0, 4, 6));
    CDC::DeleteTempMap();
}

TEST(UserImageList, APictureComesOutAsAnIconAndHandlesAreReleased)
{
    size_t lists = host::LiveHandleCount(host::HandleKind::ImageList);
    HIMAGELIST raw = nullptr;
    {
        CImageList list;
        ASSERT_TRUE(list.Create(8, 6, ILC_COLOR32 | ILC_MASK, 1, 1));
        // Kept past the list's lifetime to check that calls on the dead handle fail.
        raw = list;
        HBITMAP strip = Strip();
        ImageList_AddMasked(list, strip, kKey);
        DeleteObject(strip);
        HICON icon = list.ExtractIcon(1);
        ASSERT_NE(icon, nullptr);
        int cx = 0, cy = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(host::GetIconPixels(icon, &cx, &cy, &px));
        EXPECT_EQ(cx * 100 + cy, 806);
        EXPECT_EQ(px[0] >> 24, 0u);
        // Pixel 3 is right of the key corner: opaque, with green 200 = 0xC8.
        EXPECT_EQ(px[3], 0xFF00C800u);
        DestroyIcon(icon);
        EXPECT_EQ(list.ExtractIcon(3), nullptr);
        EXPECT_EQ(host::LiveHandleCount(host::HandleKind::ImageList), lists + 1);
    }
    EXPECT_EQ(host::LiveHandleCount(host::HandleKind::ImageList), lists);
    EXPECT_EQ(ImageList_GetImageCount(raw), 0);
    EXPECT_EQ(ImageList_AddMasked(raw, nullptr, kKey), -1);
    EXPECT_EQ(ImageList_Create(0, 6, ILC_MASK, 1, 1), nullptr);
}

} // namespace
