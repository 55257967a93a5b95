/*
 * Checks when the tooltip shows and hides, which tool it picks, and how it is measured, placed and
 * shaped. A frame, its child and a grandchild give the tools nested windows, and the tip is
 * created on the frame. Timing tests inject a mouse move, let the tip see the queued messages
 * through RelayEvent, then advance a simulated clock by hand, so delays are exact. Other tests
 * call HitTest, Measure or ShowTool directly and read the tool list.
 */
#include "skin/ToolTipObj.h"

#include "host/gdi/text.h"
#include "skin/window_fixture.h"

using namespace skin_test;

namespace {

constexpr COLORREF kFill = RGB(0xE8, 0xE8, 0xE8);

class ToolTipObjTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(frame.Make(100, 100, 400, 300));
        ASSERT_TRUE(child.MakeChild(&frame, CRect(10, 10, 110, 60), 11));
        ASSERT_TRUE(grandchild.MakeChild(&child, CRect(5, 5, 25, 25), 12));
        // TextSize measures with this same stock font, which is what makes its results comparable
        // with the tip's. Stock objects need no deleting.
        font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        ASSERT_TRUE(tip.Create(frame.m_hWnd, font));
        Pump();
    }
    void TearDown() override
    {
        // Innermost first. After the test that destroys these windows itself, the handles are
        // already null and CWnd::DestroyWindow just returns FALSE.
        grandchild.DestroyWindow();
        child.DestroyWindow();
        frame.DestroyWindow();
        WindowTest::TearDown();
    }
    // The application's loop: every message passes the tooltip's relay first.
    void PumpRelay()
    {
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Mouse messages are addressed to the window under the cursor, not to the tip, so the
            // tip learns of them only by being handed each one before dispatch.
            tip.RelayEvent(&m);
            ::TranslateMessage(&m);
            ::DispatchMessage(&m);
        }
        Pump();
    }
    void MoveTo(int x, int y)
    {
        // Screen coordinates: the frame's corner is at (100, 100), so tool rectangles given in the
        // frame's own coordinates lie that much further right and down.
        host::display::InjectMouseMove(x, y);
        PumpRelay();
    }
    bool Shown() const { return ::IsWindowVisible(tip.m_hWnd) != FALSE; }
    // The whole window in screen coordinates, tail included.
    CRect TipRect() const
    {
        CRect rc;
        ::GetWindowRect(tip.m_hWnd, &rc);
        return rc;
    }
    static SIZE TextSize(const char* text)
    {
        HDC dc = ::GetDC(nullptr);
        // DT_CALCRECT only measures, but with the font selected in the DC, so the tip's font has
        // to go in first.
        HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
        RECT rc {};
        ::DrawText(dc, text, -1, &rc, DT_CALCRECT);
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        return SIZE { rc.right - rc.left, rc.bottom - rc.top };
    }

    CParentWnd frame, child, grandchild;
    CToolTipObj tip;
    HFONT font = nullptr;
};

} // namespace

TEST_F(ToolTipObjTest, ShowsAfterTheDelayRestartsOnAMoveAndHidesLater)
{
    tip.AddTool(frame.m_hWnd, "whole");
    MoveTo(300, 300);
    // 999 and then 1 pin the delay to exactly 1000: still hidden just before, shown on the last
    // tick.
    host::display::AdvanceClock(999);
    EXPECT_FALSE(Shown());
    host::display::AdvanceClock(1);
    ASSERT_TRUE(Shown());
    EXPECT_STREQ(tip.m_current.text, "whole");

    // One pixel within the tool: hidden, and shown again a second after that move.
    MoveTo(299, 300);
    EXPECT_FALSE(Shown());
    host::display::AdvanceClock(999);
    EXPECT_FALSE(Shown());
    host::display::AdvanceClock(1);
    ASSERT_TRUE(Shown());

    // The same pairing for the display time: the tip stays up for 5999 after it appears and goes
    // at 6000.
    host::display::AdvanceClock(5999);
    EXPECT_TRUE(Shown());
    host::display::AdvanceClock(1);
    EXPECT_FALSE(Shown());
}

TEST_F(ToolTipObjTest, AClickOrAMoveOffTheToolsHidesIt)
{
    // With the frame's corner at (100, 100) this covers 250 to 350 on the screen both ways, so
    // (300, 300) is on the tool and (120, 380) is off it.
    tip.AddToolRect(frame.m_hWnd, 1, CRect(150, 150, 250, 250), "rect");
    MoveTo(300, 300);
    host::display::AdvanceClock(1000);
    ASSERT_TRUE(Shown());
    host::display::InjectMouseButton(1, true, 300, 300);
    PumpRelay();
    EXPECT_FALSE(Shown());
    host::display::InjectMouseButton(1, false, 300, 300);

    // One pixel from the last position, still on the tool, which starts a new wait after the
    // click.
    MoveTo(301, 300);
    host::display::AdvanceClock(1000);
    ASSERT_TRUE(Shown());
    MoveTo(120, 380); // in the frame, off the tool
    EXPECT_FALSE(Shown());
    host::display::AdvanceClock(2000);
    EXPECT_FALSE(Shown()); // the wait ended with the move
}

TEST_F(ToolTipObjTest, RectangleToolWinsOverTheWholeWindowTool)
{
    tip.AddTool(frame.m_hWnd, "whole");
    tip.AddToolRect(frame.m_hWnd, 5, CRect(150, 150, 200, 200), "rect");
    tip.AddToolRect(child.m_hWnd, 6, CRect(0, 0, 100, 50), "child");
    // (270, 270) is (170, 170) in the frame, inside the rectangle tool. The whole-window tool was
    // added first and matches too, so order of adding does not decide.
    auto a = tip.HitTest(POINT { 270, 270 });
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->text, "rect");
    auto b = tip.HitTest(POINT { 400, 270 });
    ASSERT_TRUE(b);
    EXPECT_STREQ(b->text, "whole");
    // Over the child only the child's tools count; over the grandchild, none.
    auto c = tip.HitTest(POINT { 180, 150 });
    ASSERT_TRUE(c);
    EXPECT_STREQ(c->text, "child");
    // This point is (10, 10) in the child and inside the child's tool, yet the grandchild lies on
    // top and has no tool of its own.
    EXPECT_FALSE(tip.HitTest(POINT { 120, 120 }));

    MoveTo(270, 270);
    host::display::AdvanceClock(1000);
    ASSERT_TRUE(Shown());
    EXPECT_STREQ(tip.m_current.text, "rect");
}

TEST_F(ToolTipObjTest, PlacementKeepsTheTailOnTheCursor)
{
    tip.AddTool(frame.m_hWnd, "tip");
    SIZE t = TextSize("tip");
    // W and H are the body alone: the text plus 24 across and 20 down. The tail adds 10 to the
    // height, which is why the expected rectangles are H + 10 tall.
    int W = t.cx + 24, H = t.cy + 20;
    struct Case {
        POINT cursor;
        BOOL left, above;
        CRect rect;
        POINT inTail, outTail;
    } cases[] = {
        // Room left and above: the tip stands up-left, its tail at the bottom right.
        { { 300, 300 }, TRUE, TRUE, CRect(300 - W + 12, 300 - H - 10, 312, 300), { W - 13, H + 7 }, { 13, H + 7 } },
        // Near the left edge: right of the cursor, the tail at x = 12.
        { { 20, 300 }, FALSE, TRUE, CRect(8, 300 - H - 10, 8 + W, 300), { 13, H + 7 }, { W - 13, H + 7 } },
        // Near the top: below, the tail at the top.
        { { 300, 20 }, TRUE, FALSE, CRect(300 - W + 12, 20, 312, 20 + H + 10), { W - 13, 3 }, { 13, 3 } },
    };
    for (const auto& c : cases) {
        tip.Hide();
        // The tail sits 12 pixels in from the side nearest the cursor. For a cursor at x = 300
        // with the tip to the left, the right edge is 312; at x = 20 with the tip to the right,
        // the left edge is 8.
        tip.ShowTool(tip.m_tools[0], c.cursor);
        Pump();
        EXPECT_EQ(tip.m_bLeft, c.left);
        EXPECT_EQ(tip.m_bAbove, c.above);
        EXPECT_EQ(TipRect(), c.rect);
        HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
        // GetWindowRgn copies into an existing region, hence the empty one made above. Its
        // coordinates start at the window's own corner, as do the two test points: one in the
        // tail, the other at the same height on the opposite side.
        ASSERT_NE(::GetWindowRgn(tip.m_hWnd, rgn), ERROR);
        EXPECT_TRUE(::PtInRegion(rgn, c.inTail.x, c.inTail.y));
        EXPECT_FALSE(::PtInRegion(rgn, c.outTail.x, c.outTail.y));
        ::DeleteObject(rgn);
        // Painted: the body filled.
        int bodyTop = c.above ? 0 : 10;
        // With the tail on top the body starts 10 pixels lower, so the sampled point moves down
        // with it.
        EXPECT_EQ(At(c.rect.left + 6, c.rect.top + bodyTop + H / 2), kFill);
    }
}

TEST_F(ToolTipObjTest, TwoLinesSizeTheBody)
{
    const char* text = "ab\r\nlonger line";
    tip.AddTool(frame.m_hWnd, text);
    SIZE a = TextSize("ab"), b = TextSize("longer line");
    // The wider line sets the width, while the heights of both lines add up.
    SIZE m = tip.Measure(tip.m_tools[0]);
    EXPECT_EQ(m.cx, std::max(a.cx, b.cx));
    EXPECT_EQ(m.cy, a.cy + b.cy);
    tip.ShowTool(tip.m_tools[0], POINT { 300, 300 });
    EXPECT_EQ(TipRect().Width(), std::max(a.cx, b.cx) + 24);
    EXPECT_EQ(TipRect().Height(), a.cy + b.cy + 20 + 10);
}

// Placement 0 measures the image alone, 1 and 3 put image and text side by side, 2 and 4 stack
// them, and 5 gives nothing. Side by side, the 30 by 8 image adds 30 to the text's width and the
// taller of the two sets the height.
TEST_F(ToolTipObjTest, MeasuringImageAndTextByPlacement)
{
    void* bits = nullptr;
    HBITMAP bmp = CreateDibSection(30, 8, 32, &bits);
    ToolTipEntry t;
    t.textMode = 1;
    t.text = "tip";
    t.imageMode = 1;
    t.image = bmp;
    SIZE s = TextSize("tip");
    struct Case {
        int placement;
        SIZE size;
    } cases[] = {
        { 0, { 30, 8 } },
        { 1, { s.cx + 30, std::max<LONG>(s.cy, 8) } },
        { 2, { std::max<LONG>(s.cx, 30), s.cy + 8 } },
        { 3, { s.cx + 30, std::max<LONG>(s.cy, 8) } },
        { 4, { std::max<LONG>(s.cx, 30), s.cy + 8 } },
        { 5, { 0, 0 } },
    };
    for (const auto& c : cases) {
        t.placement = c.placement;
        SIZE m = tip.Measure(t);
        EXPECT_EQ(m.cx, c.size.cx) << c.placement;
        EXPECT_EQ(m.cy, c.size.cy) << c.placement;
    }
    t.placement = 0;
    t.imageMode = 0;
    // Without an image, placement 0 falls back to the text.
    EXPECT_EQ(tip.Measure(t).cx, s.cx);
    ::DeleteObject(bmp);
}

TEST_F(ToolTipObjTest, AddingChecksTheIdAndReplacesTheSameTool)
{
    tip.AddToolRect(frame.m_hWnd, 70000, CRect(0, 0, 10, 10), "no");
    tip.AddImageTool(frame.m_hWnd, -2, CRect(0, 0, 10, 10), nullptr);
    // Both calls are dropped, leaving no entry. Note that -2 is refused although -1 is in use, as
    // the id of a whole-window tool.
    EXPECT_TRUE(tip.m_tools.empty());
    tip.AddToolRect(frame.m_hWnd, 3, CRect(0, 0, 10, 10), "first");
    // Window and id match the entry before, so it is replaced in place. Naming a notify window
    // also turns its text mode from 1 to 2.
    tip.AddToolRect(frame.m_hWnd, 3, CRect(0, 0, 20, 20), "second", child.m_hWnd);
    tip.AddTool(frame.m_hWnd, nullptr);
    ASSERT_EQ(tip.m_tools.size(), 2u);
    EXPECT_STREQ(tip.m_tools[0].text, "second");
    EXPECT_EQ(CRect(tip.m_tools[0].rect), CRect(0, 0, 20, 20));
    EXPECT_EQ(tip.m_tools[0].textMode, 2);
    EXPECT_EQ(tip.m_tools[1].id, -1);
    EXPECT_EQ(tip.m_tools[1].textMode, 1);
    EXPECT_STREQ(tip.m_tools[1].text, "");
    tip.AddCallbackTool(frame.m_hWnd, 3, CRect(0, 0, 5, 5), nullptr, child.m_hWnd);
    EXPECT_EQ(tip.m_tools[0].textMode, 0);
    EXPECT_EQ(tip.m_tools[0].imageMode, 2);
}

TEST_F(ToolTipObjTest, RemovingAWindowsToolsTakesItsChildrenToo)
{
    CParentWnd other;
    ASSERT_TRUE(other.Make(600, 100, 50, 50));
    tip.AddTool(frame.m_hWnd, "frame");
    tip.AddTool(child.m_hWnd, "child");
    tip.AddToolRect(grandchild.m_hWnd, 1, CRect(0, 0, 5, 5), "grandchild");
    tip.AddTool(other.m_hWnd, "other");
    tip.AddToolRect(child.m_hWnd, 2, CRect(0, 0, 5, 5), "child rect");

    // A specific id removes just that window's tool, taking five entries to four.
    tip.RemoveTools(child.m_hWnd, 2);
    ASSERT_EQ(tip.m_tools.size(), 4u);
    // An id of -1 means all tools of the window and of the windows inside it, so the grandchild's
    // goes as well.
    tip.RemoveTools(child.m_hWnd, -1);
    ASSERT_EQ(tip.m_tools.size(), 2u);
    EXPECT_STREQ(tip.m_tools[0].text, "frame");
    EXPECT_STREQ(tip.m_tools[1].text, "other");
    tip.AddTool(child.m_hWnd, "child");
    // The child's tool has just been added again and must go with the frame's; the other window is
    // not inside the frame and keeps its own.
    tip.RemoveTools(frame.m_hWnd, -1);
    ASSERT_EQ(tip.m_tools.size(), 1u);
    EXPECT_STREQ(tip.m_tools[0].text, "other");
    other.DestroyWindow();
}

TEST_F(ToolTipObjTest, NotifyWindowGivesTheRectangleAndTheContent)
{
    int rectAsks = 0;
    // The child answers for a tool that belongs to the frame. Both requests pass the entry through
    // lParam, and the handler fills in the field asked for.
    child.m_fnHandler = [&](UINT msg, WPARAM, LPARAM lp, LRESULT*) {
        auto* t = reinterpret_cast<ToolTipEntry*>(lp);
        if (msg == TTO_GETRECT) {
            ++rectAsks;
            t->rect = CRect(150, 150, 200, 200);
            return true;
        }
        if (msg == TTO_GETCONTENT) {
            t->text.Format("seat %d", t->id);
            return true;
        }
        return false;
    };
    tip.AddToolRect(frame.m_hWnd, 2, CRect(0, 0, 0, 0), "", child.m_hWnd);
    // The tool was registered with an empty rectangle; mode 2 makes the tip ask the notify window
    // for it instead.
    tip.m_tools[0].rectMode = 2;
    MoveTo(320, 320); // outside what the notify window will answer
    host::display::AdvanceClock(1000);
    EXPECT_FALSE(Shown());
    // (170, 170) in the frame, inside the answered 150 to 200; the earlier point was (220, 220).
    MoveTo(270, 270);
    host::display::AdvanceClock(1000);
    ASSERT_TRUE(Shown());
    EXPECT_GE(rectAsks, 2);
    // The text is the one formatted from the tool's id, 2, and it also sets the width checked
    // below.
    EXPECT_STREQ(tip.m_current.text, "seat 2");
    EXPECT_STREQ(tip.m_tools[0].text, ""); // the registered tool keeps its own text
    EXPECT_EQ(TipRect().Width(), TextSize("seat 2").cx + 24);
}

TEST_F(ToolTipObjTest, DestroyingTheOwnerTakesThePopupAndTheObjectCopes)
{
    tip.AddTool(frame.m_hWnd, "whole");
    MoveTo(300, 300);
    // Kept separately, since the check after the destruction needs the old handle whatever the
    // object then holds.
    HWND popup = tip.m_hWnd;
    grandchild.DestroyWindow();
    child.DestroyWindow();
    frame.DestroyWindow();
    EXPECT_FALSE(::IsWindow(popup));
    // The move above had started a wait that was still running when the windows went. Its time
    // passes here, and no tip may appear.
    host::display::AdvanceClock(1000);
    EXPECT_FALSE(Shown());
}
