#include "gdi_fixture.h"

namespace {

TEST(GdiDraw, RectanglesUseThePenOutlineAndBrushInside)
{
    MemSurface s(6, 6);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ op = SelectObject(s.hdc, pen);
    HGDIOBJ ob = SelectObject(s.hdc, brush);
    Rectangle(s.hdc, 1, 1, 5, 5);
    EXPECT_EQ(s.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(s.At(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(s.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(s.At(5, 5), RGB(0, 0, 0));
    SelectObject(s.hdc, GetStockObject(NULL_PEN));
    s.Fill(0);
    Rectangle(s.hdc, 1, 1, 5, 5);
    EXPECT_EQ(s.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(s.At(4, 4), RGB(0, 0, 0)); // one pixel smaller without a pen
    SelectObject(s.hdc, op);
    SelectObject(s.hdc, ob);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(GdiDraw, LinesLeaveTheirLastPointAndMix)
{
    MemSurface s(5, 3);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    SelectObject(s.hdc, pen);
    MoveToEx(s.hdc, 0, 1, nullptr);
    LineTo(s.hdc, 4, 1);
    EXPECT_EQ(s.At(0, 1), RGB(0, 255, 0));
    EXPECT_EQ(s.At(3, 1), RGB(0, 255, 0));
    EXPECT_EQ(s.At(4, 1), RGB(0, 0, 0));
    SetROP2(s.hdc, R2_NOT);
    MoveToEx(s.hdc, 0, 1, nullptr);
    LineTo(s.hdc, 2, 1);
    EXPECT_EQ(s.At(0, 1), RGB(255, 0, 255));
    SelectObject(s.hdc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiDraw, FillFrameInvertAndEdges)
{
    MemSurface s(6, 6, 32, RGB(255, 255, 255));
    RECT rc { 1, 1, 5, 5 };
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FrameRect(s.hdc, &rc, red);
    EXPECT_EQ(s.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(s.At(4, 2), RGB(255, 0, 0));
    EXPECT_EQ(s.At(2, 2), RGB(255, 255, 255));
    InvertRect(s.hdc, &rc);
    EXPECT_EQ(s.At(1, 1), RGB(0, 255, 255));
    EXPECT_EQ(s.At(2, 2), RGB(0, 0, 0));
    RECT edge { 0, 0, 6, 6 };
    DrawEdge(s.hdc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(s.At(0, 0), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(s.At(5, 5), GetSysColor(COLOR_3DHIGHLIGHT));
    EXPECT_EQ(s.At(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(s.At(4, 4), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(edge.left, 2);
    CDC* dc = CDC::FromHandle(s.hdc);
    dc->Draw3dRect(0, 0, 6, 6, RGB(1, 1, 1), RGB(2, 2, 2));
    EXPECT_EQ(s.At(0, 5), RGB(2, 2, 2)); // bottom-left corner belongs to the bottom edge
    EXPECT_EQ(s.At(5, 0), RGB(2, 2, 2));
    EXPECT_EQ(s.At(4, 0), RGB(1, 1, 1));
    dc->FillSolidRect(2, 2, 2, 2, RGB(3, 3, 3));
    EXPECT_EQ(GetBkColor(s.hdc), RGB(3, 3, 3));
    EXPECT_EQ(s.At(3, 3), RGB(3, 3, 3));
    CDC::DeleteTempMap();
    DeleteObject(red);
}

TEST(GdiDraw, RegionFillsFollowTheMixMode)
{
    // A mask pen keeps only the bits both colours have: a shadow darkens, it does not paint over.
    MemSurface s(4, 4, 32, RGB(200, 180, 240));
    HRGN rgn = CreateRectRgn(0, 0, 2, 4);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    SetROP2(s.hdc, R2_MASKPEN);
    ASSERT_TRUE(FillRgn(s.hdc, rgn, grey));
    EXPECT_EQ(s.At(1, 1), RGB(128, 128, 128 & 240));
    EXPECT_EQ(s.At(2, 1), RGB(200, 180, 240));
    SetROP2(s.hdc, R2_COPYPEN);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    ASSERT_TRUE(FillRgn(s.hdc, rgn, blue));
    EXPECT_EQ(s.At(0, 0), RGB(0, 0, 255));
    DeleteObject(blue);
    DeleteObject(grey);
    DeleteObject(rgn);
}

TEST(GdiDc, DisplayContextsDrawOnTheInstalledDesktop)
{
    auto desktop = host::gdi::CreateSurface(8, 4);
    host::gdi::SetDesktopSurface(desktop);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    SetPixel(screen, 3, 2, RGB(1, 2, 3));
    int w = 0, h = 0, stride = 0;
    uint32_t* px = host::gdi::SurfacePixels(desktop, &w, &h, &stride);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(px[2 * stride / 4 + 3], 0x010203u);
    HBITMAP bmp = CreateBitmap(1, 1, 1, 32, nullptr);
    EXPECT_EQ(SelectObject(screen, bmp), nullptr); // a display context takes no bitmap
    DeleteObject(bmp);
    EXPECT_EQ(CreateDC("PRINTER", nullptr, nullptr, nullptr), nullptr);
    DeleteDC(screen);
    host::gdi::SetDesktopSurface(nullptr);
}

TEST(GdiDc, SaveAndRestoreState)
{
    MemSurface s(4, 4);
    SetTextColor(s.hdc, RGB(1, 1, 1));
    int level = SaveDC(s.hdc);
    EXPECT_EQ(level, 1);
    SetTextColor(s.hdc, RGB(2, 2, 2));
    IntersectClipRect(s.hdc, 0, 0, 1, 1);
    SetViewportOrgEx(s.hdc, 3, 3, nullptr);
    SaveDC(s.hdc);
    EXPECT_TRUE(RestoreDC(s.hdc, -2));
    EXPECT_EQ(GetTextColor(s.hdc), RGB(1, 1, 1));
    POINT vp {};
    GetViewportOrgEx(s.hdc, &vp);
    EXPECT_EQ(vp.x, 0);
    EXPECT_TRUE(PtVisible(s.hdc, 3, 3));
    EXPECT_FALSE(RestoreDC(s.hdc, 1));
}

} // namespace
