// What the local table server sends beyond the hands, reached end to end by the table client
// through a real socket and played by clicks: the dice of the deal, an award panel, more thinking
// time, the fan calculator, items of the item bar, a refused win and a client that comes back.
#include "host/com/itemserver.h"
#include "host/user/menu.h"
#include "rules/MahJongJudge.h"
#include "table/AnimationMgr.h"
#include "tablesrv/deals.h"
#include "tablesrv/play_fixture.h"
#include "windows/DlgAward.h"
#include "windows/DlgMultipleScore.h"
#include "windows/DlgWinFail.h"
#include "windows/FanHelperWnd.h"
#include "windows/HelpWnd.h"
#include "windows/Item.h"
#include "windows/ItemDlgYesno.h"

#include <atomic>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using tavktest::TableOptions;

class ExtrasTest : public tablesrv_play::PlayTest {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        InstallGameWindows();
    }
    void TearDown() override
    {
        PlayTest::TearDown();
        host::RegisterComClass(CLSID_ItemServer, nullptr);
    }
    // The first entry of the animation table that passes the test, copied, or an empty one.
    AnimEntry FindAnimation(const std::function<bool(const AnimEntry&)>& test)
    {
        CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
        CAnimLock lock(table);
        for (int i = 0; i < table->GetCount(); ++i)
            if (const AnimEntry* e = table->GetAt(i); e && test(*e))
                return *e;
        return AnimEntry();
    }
    // A click at a point of a window's client area.
    static void ClickIn(HWND hWnd, POINT pt, int nButton = 0)
    {
        ::ClientToScreen(hWnd, &pt);
        host::display::InjectMouseMove(pt.x, pt.y);
        host::display::PumpUntilIdle();
        host::display::InjectClick(pt.x, pt.y, nButton);
        host::display::PumpUntilIdle();
    }
    static void ClickButtonOf(CSkinButton& b)
    {
        RECT rc;
        b.GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        host::display::PumpUntilIdle();
    }
    // The numbers after the start of a reported line ("dice 3 4 2 6").
    std::vector<int> Numbers(const std::string& start)
    {
        std::istringstream in(ReportedStart(start).substr(start.size()));
        std::vector<int> v;
        for (int n = 0; in >> n;)
            v.push_back(n);
        return v;
    }
};

// The multiplier offered before the deal and the dice thrown at it: the client keeps the dice
// back until its wall is built, each of the four lands on its face, and only then does it answer
// again (with its multiplier), upon which the table deals.
TEST_F(ExtrasTest, TheFourDiceLandOnTheirFacesAtTheDeal)
{
    TableOptions options;
    options.multiplier = true;
    options.extras.bounce = true;
    options.deal = tablesrv_deals::DrawnDeal().Order();
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ClickButton(BTN_READY);
    auto* multiple = dynamic_cast<CDlgMultipleScore*>(m_pFrame->m_pMultipleWnd);
    ASSERT_NE(nullptr, multiple);
    ASSERT_TRUE(PumpUntil([&] { return multiple->IsWindowVisible() != FALSE; }, 200)) << Lines() << Log();
    ClickButtonOf(multiple->m_buttons[1]);
    ASSERT_TRUE(PumpUntil([&] { return !ReportedStart("dice ").empty(); })) << Lines();
    const std::vector<int> faces = Numbers("dice ");
    ASSERT_EQ(4u, faces.size());
    auto resting = [&] {
        for (int i = 0; i < 4; ++i) {
            const int id = m_pFrame->m_bounce[i].m_nAnimId;
            const AnimEntry e = FindAnimation([id](const AnimEntry& a) { return id && a.nId == id; });
            if (!e.nId || e.nFrame <= CBounceEffect::kRestFrame || static_cast<int>(e.nUser) != faces[size_t(i)])
                return false;
        }
        return true;
    };
    ASSERT_TRUE(PumpUntil(resting, 600)) << Lines() << Log();
    EXPECT_TRUE(m_pFrame->m_bDeferBounce) << "the configuration holds the dice back";
    EXPECT_EQ(1u, Sent(GAMEMSG_MULTIPLIER).size()) << "no word before the dice are shown";
    EXPECT_TRUE(Sent(GAMEMSG_DEAL | 0x80000000u).empty());
    Save("e2e_dice.png");
    ASSERT_TRUE(PumpUntil([&] { return !Sent(GAMEMSG_DEAL | 0x80000000u).empty(); })) << Lines() << Log();
    EXPECT_EQ(2u, Sent(GAMEMSG_MULTIPLIER).size()) << "the word after the dice";
    EXPECT_EQ(faces[0] + faces[1], m_pGame->m_nBreakDice) << "the first two count the wall's break";
    EXPECT_TRUE(boxes.boxes.empty());
}

// A win worth a fan of 24 points or more (here the 88 of a win without other fans) earns an award:
// its panel names the fan, and a click on the name opens the help at that fan.
TEST_F(ExtrasTest, AnAwardPanelNamesTheFanAndOpensTheHelpAtIt)
{
    TableOptions options;
    options.extras.awards = true;
    options.deal = tablesrv_deals::WinningDeal().Order();
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    Discard(0x301);
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ClickPlate(MELD_PUNG);
    Discard(0x331);
    WinByButton();
    auto* award = dynamic_cast<CDlgAward*>(m_pFrame->m_pAwardWnd);
    ASSERT_NE(nullptr, award);
    ASSERT_TRUE(PumpUntil([&] { return award->IsWindowVisible() != FALSE; })) << Lines() << Log();
    const std::vector<int> fan = Numbers("award: seat 0 for fan ");
    ASSERT_EQ(1u, fan.size()) << Lines();
    EXPECT_EQ(fan[0], award->m_nFanId);
    EXPECT_GE(award->m_nFirstValue, 24);
    ASSERT_FALSE(award->m_strFirst.IsEmpty());
    ASSERT_TRUE(OwnWinAcknowledged()) << Lines() << Log();
    Save("e2e_award.png");
    const RECT name = award->m_rcFanName;
    ClickIn(award->m_hWnd, { (name.left + name.right) / 2, (name.top + name.bottom) / 2 });
    auto* help = dynamic_cast<CHelpWnd*>(m_pFrame->m_pHelpWnd);
    ASSERT_NE(nullptr, help);
    ASSERT_TRUE(PumpUntil([&] { return help->IsWindowVisible() != FALSE; }, 100)) << Log();
    char anchor[16];
    std::snprintf(anchor, sizeof anchor, "#fan_%03d", fan[0]);
    EXPECT_NE(std::string::npos, std::string(help->m_browser.GetLocationURL()).find(anchor))
        << help->m_browser.GetLocationURL();
    Save("e2e_award_help.png");
    EXPECT_TRUE(boxes.boxes.empty());
}

// The more-time button, enabled at the deal, asks for time; the table grants 10 seconds, which
// lengthen the running countdown, and the button stays on for the request that is left.
TEST_F(ExtrasTest, MoreTimeLengthensTheRunningCountdown)
{
    TableOptions options;
    options.countdownSeconds = 30;
    options.extras.moreTime = true;
    options.deal = tablesrv_deals::DrawnDeal().Order();
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Log();
    auto countdown = [&] {
        const int id = m_pFrame->m_nCountdownId;
        return FindAnimation([id](const AnimEntry& a) { return id && a.nId == id; });
    };
    ASSERT_TRUE(PumpUntil([&] { return countdown().nId != 0; }, 100));
    const UINT frames = countdown().nFrames;
    ClickButton(BTN_MORE_TIME);
    ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_MORE_TIME).size() == 1; }, 40));
    ASSERT_TRUE(PumpUntil([&] { return countdown().nFrames == frames + 10; }, 100)) << Lines() << Log();
    EXPECT_TRUE(Reported("more time: 10 seconds, 1 requests left")) << Lines();
    EXPECT_TRUE(m_pFrame->m_buttons[BTN_MORE_TIME].IsWindowEnabled());
    EXPECT_EQ(1, Own()->m_nAllowance);
    Save("e2e_more_time.png");
    EXPECT_TRUE(boxes.boxes.empty());
}

// The menu item that a right click's context menu offers, chosen from the menu's own loop: a
// poll's timer there chooses it while another thread moves the test clock.
std::atomic<UINT> g_nMenuItem { 0 };
std::atomic<bool> g_bMenuChosen { false };
std::atomic<int> g_nMenuPolls { 0 };
void CALLBACK ChooseMenuItem(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_bMenuChosen || !host::user::GetOpenMenuWindow())
        return;
    if (host::user::ChooseOpenMenuItem(g_nMenuItem) || ++g_nMenuPolls > 50) {
        g_bMenuChosen = true;
        host::user::CloseOpenMenu();
    }
}
bool RightClickChoosing(HWND hWnd, POINT pt, UINT nItem)
{
    g_nMenuItem = nItem;
    g_bMenuChosen = false;
    g_nMenuPolls = 0;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, &ChooseMenuItem);
    std::atomic<bool> done { false };
    std::thread ticker([&] {
        for (int i = 0; i < 2000 && !done; ++i) {
            host::AdvanceTestClock(20);
            usleep(2000);
        }
    });
    ::ClientToScreen(hWnd, &pt);
    host::display::InjectClick(pt.x, pt.y, 1);
    host::display::PumpUntilIdle();
    done = true;
    ticker.join();
    ::KillTimer(nullptr, timer);
    return g_bMenuChosen && g_nMenuPolls <= 50;
}

// The table offers the calculator at the first deal; closed, it leaves button 186, which opens it
// again with the own hand. A pung built there from the context menu is evaluated with the hand.
TEST_F(ExtrasTest, TheCalculatorOpensFromItsButtonWithTheOwnHand)
{
    TableOptions options;
    options.extras.calculator = true;
    options.deal = tablesrv_deals::PungHandDeal().Order();
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    auto* calc = dynamic_cast<CFanHelperWnd*>(m_pFrame->m_pFanHelper);
    ASSERT_NE(nullptr, calc);
    ASSERT_TRUE(PumpUntil([&] { return calc->IsWindowVisible() != FALSE; }, 100)) << Lines() << Log();
    ClickButtonOf(calc->m_btnClose);
    EXPECT_FALSE(calc->IsWindowVisible());
    ClickButton(BTN_FAN_HELPER);
    ASSERT_TRUE(PumpUntil([&] { return calc->IsWindowVisible() != FALSE; }, 100)) << Log();
    EXPECT_FALSE(m_pFrame->m_buttons[BTN_FAN_HELPER].IsWindowVisible());
    ASSERT_EQ(14, calc->m_nHandCount);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Own()->GetHandTile(i)->m_nCode, calc->m_aHand[i].code) << i;
    ASSERT_EQ(0x001, calc->m_aHand[0].code) << "the pung's tiles first";
    ASSERT_TRUE(RightClickChoosing(
        calc->m_hWnd, { calc->m_rcHandTiles.left + 10, calc->m_rcHand.top + 16 }, ID_FANHELPER_PUNG));
    ASSERT_EQ(1, calc->m_nMeldCount);
    EXPECT_EQ(MELD_PUNG, calc->m_aMelds[0].type);
    EXPECT_EQ(11, calc->m_nHandCount);
    ClickButtonOf(calc->m_btnCalculate);
    EXPECT_EQ(0, calc->m_nResult) << "a winning hand";
    EXPECT_FALSE(calc->m_vFanLines.empty());
    EXPECT_GT(calc->m_eval.fanTotal, 0);
    Save("e2e_calculator.png");
    EXPECT_TRUE(boxes.boxes.empty());
}

// The item bar: the stake item picks a robot's seat by its avatar, and the light ball flies
// there; the two-tile item picks two own tiles in its yes/no window, whose OK changes them for
// others. Each use costs the bar's points.
TEST_F(ExtrasTest, ItemsAreUsedOnASeatAndOnOwnTiles)
{
    host::InstallItemServer({ ".\\default\\LItemBar.bmp", ".\\default\\MItemBar.bmp" });
    TableOptions options;
    options.extras.items = true;
    options.deal = tablesrv_deals::DrawnDeal().Order();
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Log();
    const HWND bar = ::FindWindowEx(m_pFrame->m_hWnd, nullptr, "TavkItemBarWnd", nullptr);
    ASSERT_NE(nullptr, bar);
    ASSERT_TRUE(PumpUntil([&] { return CItem::s_adwAccount[0] == 100; }, 100)) << "the bar's points" << Log();
    RECT rc;
    ::GetClientRect(bar, &rc);
    auto cell = [&](int k) { return POINT { 2 + k * 26 + 11, rc.bottom / 2 }; }; // cells of 22, gaps of 4
    auto* item = dynamic_cast<CItem*>(m_pFrame->m_pItem);
    ASSERT_NE(nullptr, item);

    // The stake: a click on the first item, then on seat 1's avatar.
    ClickIn(bar, cell(0));
    ASSERT_TRUE(PumpUntil([&] { return item->IsSelecting() && item->GetCurrentKind() == 1; }, 100)) << Log();
    EXPECT_NE(nullptr, item->m_hPendingCursor) << "the cross over the table";
    char key[16];
    std::snprintf(key, sizeof key, "rcAvatar%d", m_pFrame->GetScreenPos(1));
    const RECT avatar = m_pApp->m_themeMgr.Rect("MainWnd", key);
    ClickAt({ (avatar.left + avatar.right) / 2, (avatar.top + avatar.bottom) / 2 });
    ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_ITEM_USE).size() == 1; }, 40)) << Log();
    ASSERT_TRUE(PumpUntil(
        [&] { return FindAnimation([](const AnimEntry& a) { return a.nKind == ANIMKIND_ITEM_FLIGHT; }).nId != 0; }, 40))
        << Lines() << Log();
    Save("e2e_item_seat.png");
    ASSERT_TRUE(PumpUntil([&] { return CItem::s_adwAccount[0] == 90; }, 100)) << Log();
    EXPECT_TRUE(Reported("item 11004 used on seat 1")) << Lines();
    EXPECT_EQ(1, item->GetSeatItemCount(m_pFrame->GetScreenPos(0))) << "the stake's badge at the own seat";

    // Two own tiles through the yes/no window.
    ClickIn(bar, cell(2));
    auto* yesno = dynamic_cast<CItemDlgYesno*>(m_pFrame->m_pItemYesno);
    ASSERT_NE(nullptr, yesno);
    ASSERT_TRUE(PumpUntil([&] { return yesno->IsWindowVisible() != FALSE; }, 100)) << Lines() << Log();
    EXPECT_FALSE(yesno->m_btnOK.IsWindowEnabled());
    const int first = Own()->GetHandTile(0)->m_nCode, second = Own()->GetHandTile(1)->m_nCode;
    ClickHandTile(first);
    ClickHandTile(second);
    EXPECT_EQ(2, yesno->m_nPicks);
    EXPECT_TRUE(yesno->m_btnOK.IsWindowEnabled());
    Save("e2e_item_yesno.png");
    ClickButtonOf(yesno->m_btnOK);
    ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_ITEM_USE).size() == 2; }, 40)) << Log();
    ASSERT_TRUE(PumpUntil([&] { return !Holds(first) && !Holds(second); }, 100)) << Lines() << Log();
    EXPECT_EQ(14, Own()->GetHandCount());
    EXPECT_FALSE(yesno->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return CItem::s_adwAccount[0] == 82; }, 100)) << Log();
    Save("e2e_item_tiles.png");
    // The turn, asked again with the changed hand, goes on by a click.
    Discard(-1);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A win below the minimum is offered and claimed (robbing a robot's kong, a few fans); the table
// refuses it, and the win-or-fail window shows the fans the client counted.
TEST_F(ExtrasTest, ARefusedWinShowsTheWinOrFailWindow)
{
    TableOptions options;
    options.minFans = 8;
    options.extras.refuseWins = true;
    options.deal = tablesrv_deals::RobDeal().Order();
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    Discard(0x183);
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ClickPlate(MELD_PUNG);
    Discard(0x331);
    ASSERT_TRUE(PumpUntil([&] { return m_pGame->m_nRequestFlags == ACTION_WIN; })) << Lines() << Log();
    WinByButton();
    auto* fail = dynamic_cast<CDlgWinFail*>(m_pFrame->m_pWinFailWnd);
    ASSERT_NE(nullptr, fail);
    ASSERT_TRUE(PumpUntil([&] { return fail->IsWindowVisible() != FALSE; }, 100)) << Lines() << Log();
    ASSERT_FALSE(fail->m_vFans.empty());
    ASSERT_NE(nullptr, fail->m_pEval);
    EXPECT_LT(fail->m_pEval->fanTotal, 8);
    EXPECT_GT(fail->m_nSeconds, 0);
    EXPECT_EQ(3, Own()->m_nReadyState) << "out of the hand";
    Save("e2e_win_refused.png");
    EXPECT_TRUE(boxes.boxes.empty());
}

// The client goes in the middle of the hand without leaving; the table keeps its seat. Started
// again, it logs in to the table's snapshot, takes its seat back from the table's auto-play and
// plays the hand to its end.
TEST_F(ExtrasTest, AClientThatComesBackFinishesTheHand)
{
    TableOptions options;
    options.extras.rejoin = true;
    options.rejoinGraceMs = 60000;
    options.deal = tablesrv_deals::DrawnDeal().Order();
    CMessageBoxRecorder boxes;
    boxes.answer = [](const CMessageBoxRecorder::Box&) { return IDOK; };
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    Discard(-1);
    Discard(-1);
    ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Log();
    const int discards = Own()->m_nDiscardCount;
    EndApp();
    m_pFrame = nullptr;
    m_pGame = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return Reported("the client lost its connection: its seat is kept"); }, 200))
        << Lines();

    SetLaunch(1, m_pServer->Port());
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(PumpUntil([&] {
        m_pFrame = m_pApp->GetMainFrame();
        m_pGame = m_pFrame ? m_pFrame->GetMahJongObj() : nullptr;
        return m_pGame && Reported("the table's snapshot sent");
    })) << Lines()
        << Log();
    ASSERT_TRUE(PumpUntil([&] { return Own()->GetHandCount() == 14 && Own()->m_nDiscardCount == discards; }, 200))
        << Lines() << Log();
    EXPECT_EQ(17, Seat(1)->m_nWallStacks);
    EXPECT_FALSE(m_pFrame->m_buttons[BTN_READY].IsWindowVisible()) << "a hand runs";
    ASSERT_TRUE(PumpUntil([&] { return !Sent(PLATMSG_AUTOPLAY_REQUEST).empty(); }, 200)) << Log();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(13263u, boxes.boxes[0].nStringId) << "take the seat back from auto-play?";
    EXPECT_EQ(0, Word(Sent(PLATMSG_AUTOPLAY_REQUEST).back(), 0)) << "the seat taken back";
    Save("e2e_rejoined.png");
    m_nAnswered = -1;
    DiscardUntilResults(1, 20);
    EXPECT_TRUE(Reported("hand 1 over: drawn")) << Lines();
    // The table would wait for the client to come back again: it is stopped.
    EndApp();
    m_pServer.reset();
}

} // namespace
