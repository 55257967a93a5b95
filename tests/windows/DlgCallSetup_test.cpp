// The call set-up panel as the table window makes it, shows it and reads its options.
#include "dialogs_fixture.h"

#include "host/display/desktop.h"
#include "host/user/button.h"
#include "windows/DlgCallSetup.h"

#include <gtest/gtest.h>

namespace {

using dialogs_test::DialogsTest;

class DlgCallSetupTest : public DialogsTest {
protected:
    CDlgCallSetup* Panel() { return dynamic_cast<CDlgCallSetup*>(m_pFrame->m_pCallSetup); }
    void Show() { GetGameWindows()->ShowCallSetupAtLayout(m_pFrame->m_pCallSetup, TRUE); }
    void Options(int* o1, int* o2) { GetGameWindows()->GetCallSetupOptions(m_pFrame->m_pCallSetup, o1, o2); }
    // A click on the box's centre, as the player would.
    void ClickBox(int id)
    {
        RECT rc;
        ::GetWindowRect(::GetDlgItem(Panel()->m_hWnd, id), &rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        host::display::PumpUntilIdle();
    }
    BOOL Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(Panel()->m_hWnd, id)); }
};

// Made hidden with the frame, skinned without its close button, shown at the layout's point.
TEST_F(DlgCallSetupTest, TheFrameMakesItAndItShowsAtTheLayoutPoint)
{
    MakeFrameWithGame();
    ASSERT_NE(nullptr, Panel());
    EXPECT_FALSE(Panel()->IsWindowVisible());
    EXPECT_STREQ("ZKDLG_CallSetup", Panel()->m_szSkinSection);
    ASSERT_GE(Panel()->m_SysButtons.m_nCount, 1);
    EXPECT_EQ(0, Panel()->m_SysButtons.m_Buttons[0].bVisible);

    Show();
    EXPECT_TRUE(Panel()->IsWindowVisible());
    POINT pt = m_pApp->m_themeMgr.Point("CallSetupWnd", "ptWnd");
    m_pFrame->ClientToScreen(&pt);
    RECT rc;
    Panel()->GetWindowRect(&rc);
    EXPECT_EQ(pt.x, rc.left);
    EXPECT_EQ(pt.y, rc.top);
    ClickBox(IDC_CALLSETUP_OPTION2);
    int o1 = 5, o2 = 5;
    Options(&o1, &o2);
    EXPECT_EQ(0, o1);
    EXPECT_EQ(1, o2);
    host::display::PumpUntilIdle();
    ASSERT_TRUE(host::display::SaveScreenPng(Shot("dialog_callsetup.png").c_str()));
    GetGameWindows()->ShowCallSetupAtLayout(m_pFrame->m_pCallSetup, FALSE);
    EXPECT_FALSE(Panel()->IsWindowVisible());
}

// The configuration's int at 140 forces the first option: ticked and disabled, 1 whatever the
// player clicks, disabled at later showings; every showing clears both boxes first.
TEST_F(DlgCallSetupTest, AForcedFirstOptionStaysTickedAndDisabled)
{
    MakeFrameWithGame({ { 132, 1 } });
    Show();
    EXPECT_FALSE(Enabled(IDC_CALLSETUP_OPTION1));
    ClickBox(IDC_CALLSETUP_OPTION1);
    ClickBox(IDC_CALLSETUP_OPTION2);
    int o1 = 0, o2 = 0;
    Options(&o1, &o2);
    EXPECT_EQ(1, o1);
    EXPECT_EQ(1, o2);

    // The next showing, no longer forced: both cleared, the first still disabled.
    Configure({});
    Show();
    Options(&o1, &o2);
    EXPECT_EQ(0, o1);
    EXPECT_EQ(0, o2);
    EXPECT_FALSE(Enabled(IDC_CALLSETUP_OPTION1));
    EXPECT_TRUE(Enabled(IDC_CALLSETUP_OPTION2));
}

// Without a forced option the first box is the player's own, and a frame without a game object
// shows it the same.
TEST_F(DlgCallSetupTest, WithoutAGameObjectNothingIsForced)
{
    MakeFrame();
    ASSERT_NE(nullptr, Panel());
    Show();
    EXPECT_TRUE(Enabled(IDC_CALLSETUP_OPTION1));
    ClickBox(IDC_CALLSETUP_OPTION1);
    int o1 = 0, o2 = 0;
    Options(&o1, &o2);
    EXPECT_EQ(1, o1);
    EXPECT_EQ(0, o2);
}

} // namespace
