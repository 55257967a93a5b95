// A window's own scroll bars: their strips of the window, their models, their classic drawing,
// and the frame controls they are drawn with.
#include "host/user/scrollbar.h"

#include "gdi_fixture.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/user/sysinfo.h"
#include "user_fixture.h"

#include <climits>

namespace {

class ScrollBarTest : public UserTest {
protected:
    static COLORREF At(int x, int y) { return host::display::ScreenPixel(x, y); }
};

} // namespace

// A bar takes its width or height from the client area. Adding one to a shown window therefore
// changes the client size and sends a single WM_SIZE carrying the new one.
TEST_F(ScrollBarTest, BarsTakeTheirStripsAndSendTheSize)
{
    HWND w = Make(WS_POPUP | WS_VISIBLE | WS_VSCROLL, 10, 10, 100, 80);
    ASSERT_TRUE(w);
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 100 - cx);
    EXPECT_EQ(rc.bottom, 80);
    ClearLog();
    ASSERT_TRUE(ShowScrollBar(w, SB_HORZ, TRUE));
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.bottom, 80 - cy);
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_HSCROLL);
    const auto sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lp), 100 - cx);
    EXPECT_EQ(HIWORD(sizes[0].lp), 80 - cy);
    ClearLog();
    EXPECT_TRUE(ShowScrollBar(w, SB_HORZ, TRUE)); // no change, no size
    EXPECT_TRUE(Of(WM_SIZE).empty());
    // SB_BOTH takes away the bar from creation as well as the added one, which gives the whole 100
    // x 80 back to the client area.
    ASSERT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 100);
    EXPECT_EQ(rc.bottom, 80);
    // SB_CTL means a scroll bar that is a window of its own, so it names none of this window's
    // bars.
    EXPECT_FALSE(ShowScrollBar(w, SB_CTL, TRUE));

    // on the left with WS_EX_LEFTSCROLLBAR
    HWND l = Make(WS_POPUP | WS_VISIBLE | WS_VSCROLL, 200, 10, 100, 80, nullptr, WS_EX_LEFTSCROLLBAR);
    // A bar on the left moves the client origin right by its width instead of cutting the right
    // side.
    POINT origin { 0, 0 };
    ClientToScreen(l, &origin);
    EXPECT_EQ(origin.x, 200 + cx);
}

TEST_F(ScrollBarTest, ModelsClampPageAndPosition)
{
    HWND w = Make(WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 100, 100);
    SCROLLINFO si { sizeof si, SIF_ALL, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 100); // the standard bars' default range
    // The cases run in order on one bar, each starting from what the last one left, and only the
    // fields named in the mask are taken. With range 0 to 99 and page 10 the last position is 99 -
    // 10 + 1 = 90, so 95 becomes 90. A page of 500 is cut to the 100 values of the range. The last
    // case spans all of int, so its range length does not fit in an int.
    const struct {
        UINT mask;
        int min, max;
        UINT page;
        int pos;
        int expectPos;
        UINT expectPage;
    } cases[] = {
        { SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 50, 50, 10 },
        { SIF_POS, 0, 0, 0, 95, 90, 10 }, // max - page + 1
        { SIF_POS, 0, 0, 0, -5, 0, 10 },
        { SIF_PAGE, 0, 0, 500, 0, 0, 100 }, // the page is kept within the range
        { SIF_RANGE, 10, 5, 0, 0, 10, 1 }, // max below min becomes min
        { SIF_RANGE | SIF_PAGE | SIF_POS, INT_MIN, INT_MAX, 0, INT_MAX, INT_MAX, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        SCROLLINFO in { sizeof in, c.mask, c.min, c.max, c.page, c.pos, 0 };
        // SetScrollInfo answers the position after clamping, whereas SetScrollPos below answers
        // the one before the call: 0 first, then 30.
        EXPECT_EQ(SetScrollInfo(w, SB_VERT, &in, TRUE), c.expectPos);
        SCROLLINFO out { sizeof out, SIF_ALL, 0, 0, 0, 0, 0 };
        ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &out));
        EXPECT_EQ(out.nPos, c.expectPos);
        // No thumb is being dragged, so the tracking position equals the position.
        EXPECT_EQ(out.nTrackPos, c.expectPos);
        EXPECT_EQ(out.nPage, c.expectPage);
    }
    EXPECT_EQ(SetScrollPos(w, SB_HORZ, 30, TRUE), 0);
    EXPECT_EQ(SetScrollPos(w, SB_HORZ, 40, FALSE), 30);
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 40);
    int min = -1, max = -1;
    EXPECT_TRUE(GetScrollRange(w, SB_HORZ, &min, &max));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(GetScrollPos(w, SB_CTL), 0);
    EXPECT_FALSE(GetScrollInfo(nullptr, SB_VERT, &si));
}

TEST_F(ScrollBarTest, BarsAreDrawnInTheClassicLook)
{
    // Placed at the screen's origin, so that window and screen coordinates are the same for At.
    HWND w = Make(WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100);
    // A page of 50 in 100 values makes the thumb half as long as the channel, and position 0 puts
    // it directly under the up arrow.
    SCROLLINFO si { sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 50, 0, 0 };
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    host::display::PumpUntilIdle();
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const int x = 100 - cx / 2;
    // the up arrow's glyph in button text, its face, the thumb at the top (half the channel)
    EXPECT_EQ(At(x, cx / 2 - 1), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(At(100 - 3, 3), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(At(x, cx + 10), GetSysColor(COLOR_BTNFACE)); // thumb
    // Just above the down arrow, well below the thumb. The channel alternates two colours, so
    // either may be found here, but the neighbouring pixel must have the other.
    const COLORREF channel = At(x, 100 - cx - 5);
    EXPECT_TRUE(channel == GetSysColor(COLOR_SCROLLBAR) || channel == GetSysColor(COLOR_3DHIGHLIGHT));
    EXPECT_NE(At(x, 100 - cx - 5), At(x + 1, 100 - cx - 5)); // checkered
}

TEST(DrawFrameControl, ScrollArrowsAndGrips)
{
    MemSurface s(64, 16, 32, RGB(1, 2, 3));
    // Four cells of 16 x 16 side by side: adding 16, 32 or 48 to x looks at the same spot in the
    // next state.
    RECT up { 0, 0, 16, 16 }, pushed { 16, 0, 32, 16 }, inactive { 32, 0, 48, 16 }, grip { 48, 0, 64, 16 };
    EXPECT_TRUE(DrawFrameControl(s.hdc, &up, DFC_SCROLL, DFCS_SCROLLUP));
    EXPECT_TRUE(DrawFrameControl(s.hdc, &pushed, DFC_SCROLL, DFCS_SCROLLUP | DFCS_PUSHED));
    EXPECT_TRUE(DrawFrameControl(s.hdc, &inactive, DFC_SCROLL, DFCS_SCROLLUP | DFCS_INACTIVE));
    EXPECT_TRUE(DrawFrameControl(s.hdc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP));
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    EXPECT_EQ(s.At(8, 6), text); // the tip
    EXPECT_EQ(s.At(16 + 9, 7), text); // a pixel down and right when pushed
    // The tip's usual place shows the face once the glyph has moved, so the arrow is shifted and
    // not drawn twice.
    EXPECT_EQ(s.At(16 + 8, 6), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(s.At(16, 0), GetSysColor(COLOR_3DSHADOW)); // the pushed button's flat rim
    EXPECT_EQ(s.At(32 + 8, 6), GetSysColor(COLOR_3DSHADOW)); // greyed
    EXPECT_EQ(s.At(32 + 12, 9), GetSysColor(COLOR_3DHIGHLIGHT)); // its highlight a pixel below
    // the grip's ridges toward the bottom-right corner, none at the top-left
    bool ridge = false;
    for (int x = 48 + 8; x < 64; ++x)
        ridge = ridge || s.At(x, 14) == GetSysColor(COLOR_3DSHADOW);
    EXPECT_TRUE(ridge);
    EXPECT_EQ(s.At(49, 1), GetSysColor(COLOR_3DFACE));
    RECT any { 0, 0, 8, 8 };
    EXPECT_FALSE(DrawFrameControl(s.hdc, &any, 1, 0));
}

TEST(MulDiv, RoundsHalfAwayFromZero)
{
    // Halves round away from zero: 5 / 2 gives 3 and -5 / 2 gives -3, while 7 / 3 = 2.33 gives 2.
    // A zero divisor and a result too large for an int both give -1. INT_MAX * 2 / 2 must come
    // back as INT_MAX, so the product needs more than 32 bits.
    const struct {
        int a, b, c, expected;
    } cases[] = {
        { -120, 3, 120, -3 },
        { 120, 3, 120, 3 },
        { 5, 1, 2, 3 },
        { -5, 1, 2, -3 },
        { 7, 1, 3, 2 },
        { 5, 1, -2, -3 },
        { 1, 1, 0, -1 },
        { INT_MAX, INT_MAX, 1, -1 },
        { INT_MAX, 2, 2, INT_MAX },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}
