#include "odctrl/ODTitleTip.h"

#include "host/user/timer.h"
#include "od_fixture.h"

#include <vector>

namespace {

class ODTitleTipTest : public od_test::ODTest { };

TEST_F(ODTitleTipTest, LeavingTheTipHidesItAndPassesTheMoveOn)
{
    skin_test::CParentWnd parent;
    ASSERT_TRUE(parent.Make(100, 100, 300, 200));
    std::vector<POINT> moves;
    parent.m_fnHandler = [&](UINT msg, WPARAM, LPARAM lp, LRESULT*) {
        if (msg == WM_MOUSEMOVE)
            moves.push_back(POINT { static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)) });
        return false;
    };
    CODTitleTip tip;
    ASSERT_TRUE(tip.Create(&parent, RECT { 150, 150, 250, 170 }, TRUE));
    tip.ShowWindow(SW_SHOWNOACTIVATE);
    Pump();
    // inside the tip nothing happens
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_TRUE(moves.empty());
    // outside: hidden, and the parent gets the move in its own coordinates
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-20, 40));
    EXPECT_FALSE(tip.IsWindowVisible());
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 150 - 20 - 100);
    EXPECT_EQ(moves[0].y, 150 + 40 - 100);
    // the fade: 255 at the hide, the first tick takes it to 0 and ends
    EXPECT_EQ(tip.GetAlpha(), 255);
    host::AdvanceTestClock(110);
    Pump();
    EXPECT_EQ(tip.GetAlpha(), 0);
    host::AdvanceTestClock(500);
    Pump();
    EXPECT_EQ(tip.GetAlpha(), 0);
    tip.DestroyWindow();
    parent.DestroyWindow();
}

} // namespace
