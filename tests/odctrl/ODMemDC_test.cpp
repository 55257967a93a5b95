/*
 * Checks the off-screen drawing helpers by drawing on small memory surfaces and reading single
 * pixels back. The buffered contexts collect drawing and copy it to the target when they end or go
 * out of scope, so the inner blocks decide when that happens. The snapshot copies its source once
 * and repeats it until reset, and the bitmap function is tried in three fill modes. Edges are
 * tested in pairs, the last pixel inside and the first one outside, because right and bottom are
 * exclusive.
 */
#include "odctrl/ODMemDC.h"

#include "host/gdi_fixture.h"
#include "skin/window_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBack = RGB(10, 20, 30);
constexpr COLORREF kInk = RGB(200, 0, 0);

// FromHandle gives a temporary wrapper, so it is fetched anew for each use and not stored.
CDC* Dc(MemSurface& s) { return CDC::FromHandle(s.hdc); }

} // namespace

TEST(CODMemDC, CopiesBackExactlyItsRectangle)
{
    MemSurface s(30, 30, 32, kBack);
    SetPixel(s.hdc, 7, 8, RGB(0, 0, 255));
    {
        const RECT rc { 5, 6, 15, 12 };
        CODMemDC mem(Dc(s), &rc, TRUE);
        // target coordinates; what lies outside the rectangle is not copied back
        mem.FillSolidRect(0, 0, 30, 30, kInk);
        // The buffer covers only the rectangle, yet (7, 8) names the same point as on the target,
        // so drawing code need not subtract the corner (5, 6).
        SetPixel(mem.m_hDC, 7, 8, RGB(0, 0, 255));
        EXPECT_EQ(mem.GetPixel(7, 8), RGB(0, 0, 255));
        EXPECT_EQ(s.At(6, 6), kBack); // nothing reaches the target before the end
    }
    const RECT box = Ink(s, 30, 30, kBack);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.right, 15);
    EXPECT_EQ(box.bottom, 12);
    // with the copy flag the target's pixels come in first
    {
        const RECT rc { 0, 0, 4, 4 };
        CODMemDC mem(Dc(s), &rc, TRUE);
        // Just one pixel is drawn. The others go back as they came in, so (0, 0) still has the
        // background colour.
        SetPixel(mem.m_hDC, 1, 1, kInk);
    }
    EXPECT_EQ(s.At(0, 0), kBack);
    EXPECT_EQ(s.At(1, 1), kInk);
    // without a rectangle the clip box
    HRGN clip = CreateRectRgn(20, 20, 25, 22);
    // Selecting a clip region copies it, so the handle can be deleted straight away.
    SelectClipRgn(s.hdc, clip);
    DeleteObject(clip);
    {
        CODMemDC mem(Dc(s));
        EXPECT_EQ(mem.GetRect().left, 20);
        EXPECT_EQ(mem.GetRect().bottom, 22);
        mem.FillSolidRect(20, 20, 5, 2, RGB(0, 255, 0));
    }
    SelectClipRgn(s.hdc, nullptr);
    EXPECT_EQ(s.At(24, 21), RGB(0, 255, 0));
    EXPECT_EQ(s.At(25, 21), kBack);
}

TEST(CODLazyMemDC, BegunOnceAndFlushedToItsRectangle)
{
    MemSurface s(30, 30, 32, kBack);
    CODLazyMemDC lazy;
    const RECT rc { 4, 5, 12, 9 };
    EXPECT_NE(lazy.Begin(Dc(s), rc), nullptr);
    // A second Begin returns the marker 1 and changes nothing; the box checked after End is still
    // rc and not the larger rectangle.
    EXPECT_EQ(lazy.Begin(Dc(s), RECT { 0, 0, 30, 30 }), reinterpret_cast<HGDIOBJ>(1));
    RECT local;
    // Unlike CODMemDC, this context draws from its own corner: 6 - 4 = 2 across and 6 - 5 = 1
    // down. The fill below therefore starts at 0, 0 with the size of rc, 8 by 4.
    lazy.ToLocal(&local, RECT { 6, 6, 8, 8 });
    EXPECT_EQ(local.left, 2);
    EXPECT_EQ(local.top, 1);
    lazy.FillSolidRect(0, 0, 8, 4, kInk);
    lazy.End(TRUE);
    EXPECT_FALSE(lazy.IsActive());
    const RECT box = Ink(s, 30, 30, kBack);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.right, 12);
    EXPECT_EQ(box.bottom, 9);
    // ended without a flush nothing is copied; the destructor flushes
    s.Fill(kBack);
    lazy.Begin(Dc(s), rc);
    lazy.FillSolidRect(0, 0, 8, 4, kInk);
    lazy.End(FALSE);
    EXPECT_EQ(s.At(5, 6), kBack);
    {
        CODLazyMemDC scoped;
        // No End follows, so the copy is left to the destructor at the closing brace.
        scoped.Begin(Dc(s), rc);
        scoped.FillSolidRect(0, 0, 1, 1, kInk);
    }
    EXPECT_EQ(s.At(4, 5), kInk);
    EXPECT_EQ(s.At(5, 5), RGB(0, 0, 0)); // the fresh buffer's own pixels
}

TEST(CODDibSnapshot, TakenOnceFromTheSourcePoint)
{
    // colours that survive the 16-bit copy unchanged
    MemSurface parent(20, 20, 32, RGB(0, 0, 255));
    SetPixel(parent.hdc, 6, 7, RGB(255, 255, 0));
    MemSurface child(10, 10, 32, RGB(0, 0, 0));
    CODDibSnapshot snap;
    const RECT rc { 1, 1, 5, 5 };
    const POINT at { 5, 6 };
    // With nothing captured yet and no source given, there is nothing to draw.
    EXPECT_FALSE(snap.Draw(Dc(child), nullptr, &rc, &at));
    EXPECT_TRUE(snap.Draw(Dc(child), Dc(parent), &rc, &at));
    EXPECT_TRUE(snap.IsCaptured());
    // The point at (5, 6) lands on the rectangle's corner (1, 1), so child (2, 2) shows parent (6,
    // 7), the yellow pixel.
    EXPECT_EQ(child.At(2, 2), RGB(255, 255, 0));
    EXPECT_EQ(child.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(child.At(5, 5), RGB(0, 0, 0));
    // later draws reuse the snapshot
    parent.Fill(RGB(0, 255, 0));
    EXPECT_TRUE(snap.Draw(Dc(child), Dc(parent), &rc, &at));
    EXPECT_EQ(child.At(2, 2), RGB(255, 255, 0));
    // Forgets the snapshot, so the next draw reads the parent again and finds it green.
    snap.Reset();
    EXPECT_TRUE(snap.Draw(Dc(child), Dc(parent), &rc, &at));
    EXPECT_EQ(child.At(2, 2), RGB(0, 255, 0));
}

TEST(ODDrawBitmapRect, TiledPlacedAndStretched)
{
    HBITMAP tile = skin_test::MakeStrip(5, 10, { RGB(255, 0, 0), RGB(0, 0, 255) }); // 10 x 10, red then blue
    MemSurface s(40, 40, 32, kBack);
    const RECT rc { 0, 0, 25, 25 };
    // 25 pixels need three tiles of 10 each way, and the third is drawn whole, up to 29. Pixel 20
    // is the first column of a tile, red, and 29 the last, blue.
    DrawBitmapRect(Dc(s), &rc, tile, 3);
    // nine whole tiles, the last reaching 5 pixels past the right and bottom edges
    EXPECT_EQ(s.At(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(s.At(29, 29), RGB(0, 0, 255));
    EXPECT_EQ(s.At(30, 29), kBack);
    EXPECT_EQ(s.At(29, 30), kBack);

    s.Fill(kBack);
    const RECT small { 2, 2, 9, 5 };
    // Placed once from the corner (2, 2) and cut at the rectangle: x = 8 is column 6 of the tile,
    // blue, and x = 9 is already outside.
    DrawBitmapRect(Dc(s), &small, tile, 1);
    EXPECT_EQ(s.At(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(s.At(8, 4), RGB(0, 0, 255));
    EXPECT_EQ(s.At(9, 4), kBack);
    EXPECT_EQ(s.At(8, 5), kBack);

    s.Fill(kBack);
    const RECT wide { 0, 0, 40, 5 };
    // Ten columns stretched over 40 make each four wide, so red covers 0 to 19 and blue starts at
    // 20.
    DrawBitmapRect(Dc(s), &wide, tile, 0);
    EXPECT_EQ(s.At(19, 4), RGB(255, 0, 0));
    EXPECT_EQ(s.At(20, 0), RGB(0, 0, 255));
    EXPECT_EQ(s.At(20, 5), kBack);
    // No pixel is checked after the null bitmap; the call only has to return.
    DrawBitmapRect(Dc(s), &wide, nullptr, 0);
    DeleteObject(tile);
    EXPECT_NE(GetLibInstance(), nullptr);
    EXPECT_EQ(GetLibInstance(), AfxGetInstanceHandle());
}
