// The exit confirmation: its countdown under the test clock, its answers, and the application's
// exit check running it once the game windows are installed.
#include "dialogs_fixture.h"

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "windows/DlgExit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dialogs_test::DialogsTest;
using dialogs_test::Scripted;

class DlgExitTest : public DialogsTest {
protected:
    void TearDown() override
    {
        host::EnableTestClock(false);
        DialogsTest::TearDown();
    }
};

TEST_F(DlgExitTest, SecondsOfZeroOrLessGiveTen)
{
    EXPECT_EQ(10, CDlgExit(0, nullptr).m_nSeconds);
    EXPECT_EQ(10, CDlgExit(-3, nullptr).m_nSeconds);
    EXPECT_EQ(4, CDlgExit(4, nullptr).m_nSeconds);
}

// Left alone it counts 9 down to 0 in control 131 and ends as staying at the eleventh tick.
TEST_F(DlgExitTest, LeftAloneItStaysAtTheEleventhTick)
{
    MakeFrame();
    host::EnableTestClock(true, 1000000);
    Scripted<CDlgExit> dlg(0, nullptr);
    int ticks = 0;
    for (int i = 0; i < 14; ++i)
        dlg.m_vSteps.push_back([&](auto& d) {
            if (!d.IsWindowVisible())
                return;
            if (ticks == 0) {
                EXPECT_EQ("10", d.Text(IDC_EXIT_SECONDS));
                EXPECT_EQ(IDCANCEL, LOWORD(d.SendMessage(DM_GETDEFID)));
                EXPECT_EQ(::GetDlgItem(d.m_hWnd, IDCANCEL), ::GetFocus());
            }
            host::AdvanceTestClock(1000);
            host::display::PumpUntilIdle();
            ++ticks;
            if (d.IsWindowVisible())
                d.m_vCountdownTexts.push_back(d.Text(IDC_EXIT_SECONDS));
        });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(11, ticks);
    EXPECT_EQ((std::vector<std::string> { "9", "8", "7", "6", "5", "4", "3", "2", "1", "0" }), dlg.m_vCountdownTexts);
}

// The leave button carries the auto-play strip of the skin and answers IDOK; the close caption
// is hidden.
TEST_F(DlgExitTest, LeavingAnswersIdok)
{
    MakeFrame();
    Scripted<CDlgExit> dlg(10, nullptr);
    dlg.m_vSteps.push_back([&](auto& d) {
        SIZE leave {}, stay {};
        EXPECT_TRUE(d.m_btnLeave.m_bmp.GetSize(&leave));
        EXPECT_TRUE(d.m_btnStay.m_bmp.GetSize(&stay));
        EXPECT_EQ(stay.cx, leave.cx);
        EXPECT_EQ(0, d.m_SysButtons.m_Buttons[0].bVisible);
        host::display::PumpUntilIdle();
        ASSERT_TRUE(host::display::SaveScreenPng(Shot("dialog_exit.png").c_str()));
        RECT rc;
        d.m_btnLeave.GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        host::display::PumpUntilIdle();
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
}

// With the game windows installed, the exit check during a hand runs this dialog; staying sends
// nothing and keeps the table.
TEST_F(DlgExitTest, TheExitCheckRunsItDuringAHand)
{
    MakeFrame();
    Connect();
    m_pApp->SetGameState(1, 1);
    m_pApp->m_socket.m_dwOptionWord = 1;
    bool shown = false;
    dialogs_test::PollUntil([&] {
        HWND h = dialogs_test::ShownWindow("离开游戏");
        if (!h)
            return false;
        shown = dynamic_cast<CDlgExit*>(CWnd::FromHandlePermanent(h)) != nullptr;
        ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_FALSE(m_pApp->CanExit());
    EXPECT_TRUE(shown);
    EXPECT_EQ("", m_pConn->Read(1, 200));
}

} // namespace
