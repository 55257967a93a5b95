// The next hand end to end: the client with this room's game windows against the local table
// server, a hand won by clicks to its result, the result window's continue button clicked, and
// the server's next deal on the table.
#include "tablesrv/deals.h"
#include "tablesrv/play_fixture.h"

#include "windows/GameWindowSet.h"
#include "windows/ResultWnd.h"

#include <gtest/gtest.h>

namespace {

class NextHandTest : public tablesrv_play::PlayTest {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        InstallGameWindows();
    }
};

TEST_F(NextHandTest, TheContinueButtonReadiesTheNextDeal)
{
    tavktest::TableOptions options;
    options.deal = tablesrv_deals::WinningDeal().Order();
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ReadyAndDeal();
    // The own seat pungs the third seat's tile on its plate and wins on the first seat's.
    Discard(0x301);
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ClickPlate(MELD_PUNG);
    Discard(0x331);
    WinByButton();
    ASSERT_TRUE(OwnWinAcknowledged()) << Lines() << Log();

    auto* result = dynamic_cast<CResultWnd*>(m_pFrame->m_pResultWnd);
    ASSERT_NE(nullptr, result);
    ASSERT_TRUE(PumpUntil([&] { return result->IsWindowVisible() && result->m_bRevealing; }, 200));
    EXPECT_FALSE(result->m_fans.empty());
    EXPECT_GT(result->m_nSprites, 13);
    ASSERT_TRUE(result->m_btnContinue.IsWindowEnabled());
    const size_t readies = Sent(GAMEMSG_READY).size();
    RECT rc;
    result->m_btnContinue.GetWindowRect(&rc);
    host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_READY).size() == readies + 1; }, 100)) << Ids() << Log();

    // The own ready reply hides the window with its reveal and countdown stopped; the deal follows.
    ASSERT_TRUE(PumpUntil([&] { return !result->IsWindowVisible(); }, 200)) << Lines() << Log();
    EXPECT_FALSE(result->m_bRevealing);
    const int revealed = result->m_nFansRevealed;
    ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_DEAL | 0x80000000u).size() == 2 && !m_pGame->IsDealing(); }))
        << Lines() << Log();
    EXPECT_EQ(2, m_pGame->m_nHandNumber);
    EXPECT_GE(Own()->GetHandCount(), 13);
    EXPECT_EQ(revealed, result->m_nFansRevealed);
    EXPECT_EQ(readies + 1, Sent(GAMEMSG_READY).size());
    Save("next_hand_dealt.png");
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
