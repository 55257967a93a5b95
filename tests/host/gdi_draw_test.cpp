/*
 * Draws through GDI calls and reads single pixels back to see exactly which ones were touched and
 * in what colour. The first tests cover shapes, lines, edges and region fills; the later ones
 * cover display contexts, saved state and the record of what drawing reached. Apart from the
 * desktop test, which installs a surface of its own, the tests draw into a MemSurface that owns
 * the DC and bitmap, while pens, brushes and regions are deleted by the test that made them.
 */
#include "gdi_fixture.h"

#include "host/gdi/blit.h"

#include <vector>

namespace {

TEST(GdiDraw, RectanglesUseThePenOutlineAndBrushInside)
{
    MemSurface s(6, 6);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ op = SelectObject(s.hdc, pen);
    HGDIOBJ ob = SelectObject(s.hdc, brush);
    // Right and bottom are exclusive, so the shape covers pixels 1 to 4: (4, 4) is the last
    // outline pixel and (5, 5) stays black.
    Rectangle(s.hdc, 1, 1, 5, 5);
    EXPECT_EQ(s.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(s.At(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(s.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(s.At(5, 5), RGB(0, 0, 0));
    SelectObject(s.hdc, GetStockObject(NULL_PEN));
    // Wipes the first rectangle, so black at (4, 4) afterwards can only mean that the second call
    // did not reach it.
    s.Fill(0);
    Rectangle(s.hdc, 1, 1, 5, 5);
    EXPECT_EQ(s.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(s.At(4, 4), RGB(0, 0, 0)); // one pixel smaller without a pen
    // The old objects go back first because GDI objects must not be deleted while a DC still has
    // them selected.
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
    // R2_NOT inverts what is already there and ignores the pen colour, so green (0, 255, 0) turns
    // into (255, 0, 255).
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
    // Inversion flips each channel: the red frame becomes cyan and the white inside becomes black.
    InvertRect(s.hdc, &rc);
    EXPECT_EQ(s.At(1, 1), RGB(0, 255, 255));
    EXPECT_EQ(s.At(2, 2), RGB(0, 0, 0));
    RECT edge { 0, 0, 6, 6 };
    // The edge is two rings, each with its own top-left and bottom-right colour. BF_ADJUST then
    // shrinks the rectangle past both, which moves left from 0 to 2.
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
    // FillSolidRect also leaves its colour behind as the DC's background colour, which later
    // opaque text would use.
    dc->FillSolidRect(2, 2, 2, 2, RGB(3, 3, 3));
    EXPECT_EQ(GetBkColor(s.hdc), RGB(3, 3, 3));
    EXPECT_EQ(s.At(3, 3), RGB(3, 3, 3));
    // Frees the temporary CDC that FromHandle made, so dc must not be used after this; the HDC
    // still belongs to s.
    CDC::DeleteTempMap();
    DeleteObject(red);
}

TEST(GdiDraw, RegionFillsFollowTheMixMode)
{
    // A mask pen keeps only the bits both colours have: a shadow darkens, it does not paint over.
    MemSurface s(4, 4, 32, RGB(200, 180, 240));
    HRGN rgn = CreateRectRgn(0, 0, 2, 4);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    // Each channel is ANDed with the brush: 200 & 128, 180 & 128 and 240 & 128 all give 128.
    SetROP2(s.hdc, R2_MASKPEN);
    ASSERT_TRUE(FillRgn(s.hdc, rgn, grey));
    EXPECT_EQ(s.At(1, 1), RGB(128, 128, 128 & 240));
    EXPECT_EQ(s.At(2, 1), RGB(200, 180, 240));
    // Back to plain copying; under the mask mode the blue brush would leave only (0, 0, 128) on
    // these pixels.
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
    // The stride is in bytes, hence the division by 4; with 32 bytes a row this is index 19.
    // Surface pixels hold red in the high byte, the reverse of a COLORREF, where RGB(1, 2, 3) is
    // 0x030201.
    EXPECT_EQ(px[2 * stride / 4 + 3], 0x010203u);
    HBITMAP bmp = CreateBitmap(1, 1, 1, 32, nullptr);
    EXPECT_EQ(SelectObject(screen, bmp), nullptr); // a display context takes no bitmap
    DeleteObject(bmp);
    EXPECT_EQ(CreateDC("PRINTER", nullptr, nullptr, nullptr), nullptr);
    DeleteDC(screen);
    // The desktop is installed without naming a DC, so it is taken away here, once the DC drawing
    // on it is gone.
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
    // A negative level counts back from the newest save: -2 skips the second save and returns to
    // the first. Both levels are used up by this, so the later request for level 1 fails.
    EXPECT_TRUE(RestoreDC(s.hdc, -2));
    EXPECT_EQ(GetTextColor(s.hdc), RGB(1, 1, 1));
    POINT vp {};
    GetViewportOrgEx(s.hdc, &vp);
    EXPECT_EQ(vp.x, 0);
    EXPECT_TRUE(PtVisible(s.hdc, 3, 3));
    EXPECT_FALSE(RestoreDC(s.hdc, 1));
}

// What drawing reaches, after clipping, three ways: the bounds once accumulation is on (in
// logical coordinates, kept across saved states), each rectangle for a collector, and where two
// pictures differ, in blocks, looking only where asked.
TEST(GdiDc, WhatDrawingReachesIsNotedAndTwoPicturesAreCompared)
{
    MemSurface s(100, 60), t(100, 60);
    RECT rc {};
    EXPECT_EQ(GetBoundsRect(s.hdc, &rc, 0), static_cast<UINT>(DCB_DISABLE | DCB_RESET));
    s.Fill(RGB(1, 1, 1)); // before accumulation: not noted
    EXPECT_EQ(SetBoundsRect(s.hdc, nullptr, DCB_ENABLE | DCB_RESET), static_cast<UINT>(DCB_DISABLE | DCB_RESET));
    std::vector<RECT> drawn;
    // The collector writes into drawn through this pointer, so the vector must outlive the
    // collection, which ends when nullptr is passed.
    host::gdi::CollectDrawnRects(s.hdc, &drawn);
    IntersectClipRect(s.hdc, 0, 0, 50, 60);
    HBRUSH br = CreateSolidBrush(RGB(9, 9, 9));
    RECT a { 10, 10, 20, 20 }, b { 40, 30, 70, 40 }, c { 60, 0, 90, 10 };
    FillRect(s.hdc, &a, br);
    SaveDC(s.hdc);
    // Shifts b from 40..70 to 45..75 on the device, while the clip set earlier stays at 0..50.
    SetViewportOrgEx(s.hdc, 5, 0, nullptr);
    FillRect(s.hdc, &b, br); // reaches 45..50 once clipped
    RestoreDC(s.hdc, -1);
    FillRect(s.hdc, &c, br); // clipped away
    DeleteObject(br);
    host::gdi::CollectDrawnRects(s.hdc, nullptr);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(EqualRect(&drawn[0], &a));
    const RECT bClipped { 45, 30, 50, 40 };
    EXPECT_TRUE(EqualRect(&drawn[1], &bClipped));
    // DCB_RESET empties the bounds after they are read, so the next query finds nothing. The
    // result is the union of a and clipped b; c adds nothing.
    EXPECT_EQ(GetBoundsRect(s.hdc, &rc, DCB_RESET), static_cast<UINT>(DCB_ENABLE | DCB_SET));
    const RECT both { 10, 10, 50, 40 };
    EXPECT_TRUE(EqualRect(&rc, &both));
    EXPECT_EQ(GetBoundsRect(s.hdc, &rc, 0), static_cast<UINT>(DCB_ENABLE | DCB_RESET));
    EXPECT_TRUE(IsRectEmpty(&rc));

    // The two pictures differ in a and in b's clipped part: the blocks those lie in.
    t.Fill(RGB(1, 1, 1));
    // DiffRegion writes its answer into an existing region, so an empty one is made first and
    // reused for each comparison.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    const RECT all { 0, 0, 100, 60 };
    ASSERT_TRUE(host::gdi::DiffRegion(s.hdc, t.hdc, all, nullptr, out));
    for (POINT p : { POINT { 10, 10 }, POINT { 19, 19 }, POINT { 45, 30 }, POINT { 49, 39 } })
        EXPECT_TRUE(PtInRegion(out, p.x, p.y)) << p.x << "," << p.y;
    for (POINT p : { POINT { 70, 5 }, POINT { 5, 50 }, POINT { 90, 50 } })
        EXPECT_FALSE(PtInRegion(out, p.x, p.y)) << p.x << "," << p.y;
    RECT box {};
    GetRgnBox(out, &box);
    EXPECT_EQ(box.left % host::gdi::kDiffBlockCx, 0);
    EXPECT_EQ(box.top % host::gdi::kDiffBlockCy, 0);
    // Only where asked: b's block alone.
    HRGN within = CreateRectRgn(44, 29, 46, 31);
    ASSERT_TRUE(host::gdi::DiffRegion(s.hdc, t.hdc, all, within, out));
    EXPECT_TRUE(PtInRegion(out, 45, 30));
    EXPECT_FALSE(PtInRegion(out, 15, 15));
    // Equal pictures differ nowhere; pictures that cannot be compared differ everywhere.
    ASSERT_TRUE(host::gdi::DiffRegion(s.hdc, s.hdc, all, nullptr, out));
    EXPECT_EQ(GetRgnBox(out, &box), NULLREGION);
    MemSurface small(10, 10);
    // A 10 by 10 surface cannot cover the area asked for. The call fails but still marks the whole
    // area, down to its last pixel (99, 59).
    EXPECT_FALSE(host::gdi::DiffRegion(s.hdc, small.hdc, all, nullptr, out));
    EXPECT_TRUE(PtInRegion(out, 99, 59));
    DeleteObject(within);
    DeleteObject(out);
}

} // namespace
