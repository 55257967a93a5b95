/*
 * Checks the border and the redraw switch of CODNcMgrWnd by reading screen pixels, and the strips,
 * pictures and region of CODSkinFrame on a memory surface. The window tests share a parent placed
 * at (100, 100), so a child's position plus 100 gives the pixel to read. Invalidated areas reach
 * the screen in Pump, which is why most pixel checks follow one. The border colour is a static of
 * the class and acts on every window in a test, so the fixture sets it before and puts it back
 * after. The frame test needs neither window nor fixture.
 */
#include "odctrl/ODNcMgrWnd.h"

#include "host/gdi_fixture.h"
#include "od_fixture.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODScrollCtrl.h"
#include "odctrl/ODSkinFrame.h"
#include "odctrl/SBContainerWnd.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kClient = RGB(240, 240, 200);

// A window of the base class with a plain client and counters of its paints.
class TestNcWnd : public CODNcMgrWnd {
public:
    BOOL Make(CWnd* parent, const RECT& rc, DWORD style)
    {
        // Made once and kept, because the registered window class goes on using it.
        // AfxRegisterWndClass derives the class name from its arguments, so the same brush leads
        // to the same class on each call.
        static HBRUSH s_brush = CreateSolidBrush(kClient);
        return CWnd::Create(AfxRegisterWndClass(0, nullptr, s_brush), nullptr, style, rc, parent, 3);
    }
    int m_nPaints = 0;
    int m_nNcPaints = 0;

protected:
    // Counts a message on arrival, before the base class decides what to do with it. A higher
    // count therefore does not prove that pixels changed; the tests read those separately.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PAINT)
            ++m_nPaints;
        if (message == WM_NCPAINT)
            ++m_nNcPaints;
        return CODNcMgrWnd::WindowProc(message, wParam, lParam);
    }
};

class ODNcMgrWndTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        CODNcMgrWnd::s_crBorder = RGB(200, 0, 0);
        ASSERT_TRUE(m_parent.Make(100, 100, 300, 200));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        // A COLORREF keeps red in its low byte, so this value is pure blue, not red.
        CODNcMgrWnd::s_crBorder = 0xFF0000;
        od_test::ODTest::TearDown();
    }
    skin_test::CParentWnd m_parent;
};

} // namespace

TEST_F(ODNcMgrWndTest, SkinBorderOnlyWithWsBorderAndNoRegion)
{
    TestNcWnd border, plain, shaped;
    ASSERT_TRUE(border.Make(&m_parent, RECT { 10, 10, 60, 60 }, WS_CHILD | WS_VISIBLE | WS_BORDER));
    ASSERT_TRUE(plain.Make(&m_parent, RECT { 70, 10, 120, 60 }, WS_CHILD | WS_VISIBLE));
    ASSERT_TRUE(shaped.Make(&m_parent, RECT { 130, 10, 180, 60 }, WS_CHILD | WS_VISIBLE | WS_BORDER));
    // The system owns the region after this call, so it is not deleted here. It covers the full 50
    // by 50 window and clips nothing; its mere presence makes the difference.
    SetWindowRgn(shaped.m_hWnd, CreateRectRgn(0, 0, 50, 50), TRUE);
    Pump();
    EXPECT_EQ(At(110, 110), RGB(200, 0, 0));
    EXPECT_EQ(At(110 + 49, 110 + 49), RGB(200, 0, 0));
    EXPECT_EQ(At(111, 111), kClient);
    EXPECT_EQ(At(170, 110), kClient); // no border at all
    EXPECT_EQ(At(230, 110), RGB(0, 0, 0)); // the system's border
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(border.m_hWnd, "ODNcMgrWnd")), 0x1007u);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(border.m_hWnd, "ODCtrl")), 0x1000u);

    // the theme message re-reads the class-wide colour and repaints the window that got it
    CODNcMgrWnd::s_crBorder = RGB(0, 0, 200);
    border.SendMessage(ODGetThemeMessage()); // no skin started: the colour stays
    Pump();
    EXPECT_EQ(At(110, 110), RGB(0, 0, 200));
    EXPECT_EQ(border.GetBorderColor(), RGB(0, 0, 200));
}

TEST_F(ODNcMgrWndTest, RedrawOffPaintsNothingAndOnRepaintsAtOnce)
{
    TestNcWnd wnd;
    ASSERT_TRUE(wnd.Make(&m_parent, RECT { 10, 10, 60, 60 }, WS_CHILD | WS_VISIBLE | WS_BORDER));
    Pump();
    wnd.SetRedraw(FALSE);
    EXPECT_FALSE(wnd.GetRedraw());
    CODNcMgrWnd::s_crBorder = RGB(0, 150, 0);
    wnd.RefreshBorder();
    wnd.Invalidate();
    // Taken after Invalidate and before Pump, so a paint that slipped through while redraw is off
    // would raise the count.
    const int paints = wnd.m_nPaints;
    Pump();
    EXPECT_EQ(wnd.m_nPaints, paints);
    EXPECT_EQ(At(110, 110), RGB(200, 0, 0));
    wnd.SetRedraw(TRUE);
    EXPECT_GT(wnd.m_nPaints, paints); // at once, before any pump
    Pump();
    EXPECT_EQ(At(110, 110), RGB(0, 150, 0));
}

TEST_F(ODNcMgrWndTest, AHostedControlsSwitchStopsItsContainersBars)
{
    CSBContainerWnd container;
    const RECT rc { 0, 0, 200, 150 };
    ASSERT_TRUE(container.Create(&rc, &m_parent, 4, WS_CHILD | WS_VISIBLE));
    CODScrollCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, 10, 10 }, &container, 1));
    container.m_pChild = &ctrl;
    // The content of 1000 by 1000 exceeds the 200 by 150 container in both directions.
    ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 1000 }); // both bars needed
    CODScrollBarCtrl* v = container.GetScrollBar(1);
    ASSERT_TRUE(v->IsWindowVisible());
    Pump();
    RECT bar;
    v->GetWindowRect(&bar);
    // the channel below the thumb, on a square of the checkerboard that shows the channel colour
    const int localY = bar.bottom - bar.top - 20;
    // The channel colour lies where local x plus y is odd. With localY 114 the sum 1 + 114 is odd
    // and y stays; with 113 it is even, so y moves down one.
    const int x = bar.left + 1, y = bar.top + localY + ((1 + localY) % 2 ? 0 : 1);
    const COLORREF before = At(x, y);
    // Switched off on the control, while the pixel watched belongs to a bar of its container.
    ctrl.SetRedraw(FALSE);
    v->SetChannelColor(RGB(10, 200, 10));
    // Ending on 11 makes the later return to 10 a real change of value.
    v->SetChannelColor(RGB(10, 200, 11));
    Pump();
    EXPECT_EQ(At(x, y), before);
    ctrl.SetRedraw(TRUE);
    v->SetChannelColor(RGB(10, 200, 10));
    Pump();
    EXPECT_EQ(At(x, y), RGB(10, 200, 10));
    ctrl.DestroyWindow();
}

TEST(CODSkinFrame, StripsPicturesAndRegion)
{
    CODSkinFrame frame;
    // Indices 4 and -1 are refused with -1, while index 0 answers the colour it replaces.
    EXPECT_EQ(frame.SetColor(RGB(9, 9, 9), 4), static_cast<COLORREF>(-1));
    EXPECT_EQ(frame.SetColor(RGB(1, 2, 3), -1), static_cast<COLORREF>(-1));
    EXPECT_EQ(frame.SetColor(RGB(200, 0, 0), 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    MemSurface s(40, 30, 32, RGB(0, 0, 0));
    const RECT rc { 0, 0, 40, 30 };
    // all widths 0: nothing is painted
    RECT old;
    const RECT none { 0, 0, 0, 0 };
    // The first argument receives the widths being replaced, here 2; null skips that.
    frame.SetBorderWidths(&old, &none);
    EXPECT_EQ(old.left, 2);
    EXPECT_EQ(old.bottom, 2);
    EXPECT_EQ(frame.Draw(CDC::FromHandle(s.hdc), &rc), 0);
    EXPECT_EQ(s.At(0, 0), RGB(0, 0, 0));
    // widths 3, 1, 2, 4: the strips in colour 0
    const RECT widths { 3, 1, 2, 4 };
    frame.SetBorderWidths(nullptr, &widths);
    EXPECT_EQ(frame.Draw(CDC::FromHandle(s.hdc), &rc), 1);
    EXPECT_EQ(s.At(2, 15), RGB(200, 0, 0));
    EXPECT_EQ(s.At(3, 15), RGB(0, 0, 0));
    EXPECT_EQ(s.At(38, 15), RGB(200, 0, 0));
    EXPECT_EQ(s.At(20, 0), RGB(200, 0, 0));
    EXPECT_EQ(s.At(20, 1), RGB(0, 0, 0));
    EXPECT_EQ(s.At(20, 26), RGB(200, 0, 0));

    // no picture: no region; one keyed left edge: that edge's region
    EXPECT_EQ(frame.GetWindowRegion(&rc), nullptr);
    // The predicate marks columns 0 and 1 as keyed. The region consists of those keyed columns and
    // not of the visible ones, hence (1, 29) is inside and (2, 0) outside. Row 29 also shows that
    // the 5-row picture is repeated down the whole side.
    HBITMAP edge = skin_test::MakeStrip(4, 5, { RGB(0, 0, 255) }, [](int x, int) { return x < 2; });
    ASSERT_EQ(frame.m_imgEdge[CODSkinFrame::kLeft].LoadStrip(edge, 0, 1, 1, 1, 0, 0), 1);
    DeleteObject(edge);
    HRGN region = frame.GetWindowRegion(&rc);
    ASSERT_NE(region, nullptr);
    frame.m_imgEdge[CODSkinFrame::kLeft].SetDrawMode(1);
    const RECT edgeRect { 0, 0, 4, 30 };
    HRGN own = frame.m_imgEdge[CODSkinFrame::kLeft].GetRegion(&edgeRect, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(EqualRgn(region, own));
    EXPECT_TRUE(PtInRegion(region, 1, 29));
    EXPECT_FALSE(PtInRegion(region, 2, 0));
    // Both regions belong to the caller.
    DeleteObject(region);
    DeleteObject(own);
    // the edge is tiled down its side, its key leaving the strip's colour
    s.Fill(RGB(0, 0, 0));
    frame.Draw(CDC::FromHandle(s.hdc), &rc);
    EXPECT_EQ(s.At(3, 27), RGB(0, 0, 255));
    EXPECT_EQ(s.At(1, 27), RGB(200, 0, 0));
}
