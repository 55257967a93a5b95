// Whole games end to end: the table client against the local table server through a real socket,
// played by clicks. Flowers and their replacements, the wild tile in a win, every kind of kong and
// a robbed one, a ready declaration, the countdown and auto-play, multipliers and hand after hand.
#include "tablesrv/deals.h"
#include "tablesrv/play_fixture.h"
#include "windows/DlgMultipleScore.h"

#include <numeric>

#include <dirent.h>

namespace {

using tablesrv_play::PlayTest;
using tavktest::TableOptions;

// The own seat lays its plum out at once and draws from the back; a robot does the same with its
// orchid; the wild 4s stands in for the second south of the own win.
TEST_F(PlayTest, FlowersAreReplacedFromTheBackAndTheWildTileCompletesAWin)
{
    const tablesrv_deals::WildFlowerDeal d;
    TableOptions options;
    options.flowers = true;
    options.wild = true;
    options.deal = d.Order();
    options.back = d.back;
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(18, Own()->m_nWallStacks) << "144 tiles make 18 stacks a seat";
    ASSERT_TRUE(PumpUntil([&] { return Own()->m_nFlowerCount == 1; })) << Lines() << Log();
    EXPECT_EQ(0x501, Own()->m_apFlower[0]->m_nCode);
    ASSERT_EQ(1u, Sent(GAMEMSG_FLOWER).size());
    EXPECT_EQ(0x501, Word(Sent(GAMEMSG_FLOWER)[0], 2));
    EXPECT_EQ(0x13F, m_pGame->m_nWildCode) << "the kind after the indicator 3s";
    EXPECT_NE(std::string::npos, Lines().find("wild tile 0x13F (indicator 0x121)")) << Lines();

    Discard(0x331);
    EXPECT_TRUE(Holds(0x301)) << "the replacement from the back";
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    EXPECT_EQ(1, Seat(3)->m_nFlowerCount) << "the robot's orchid";
    EXPECT_EQ(0x403, m_pGame->GetLastDiscardTile()->m_nCode) << "its replacement thrown";
    ClickPlate(MELD_PUNG);
    ASSERT_TRUE(PumpUntil([&] { return Own()->GetMeldCount() == 1; })) << Lines();
    Discard(0x301);

    WinByButton();
    EXPECT_EQ(0x311, m_pGame->GetLastDiscardTile()->m_nCode);
    ASSERT_TRUE(OwnWinAcknowledged()) << Lines() << Log();
    const std::vector<tavktest::WireFrame> claim = Sent(GAMEMSG_WIN);
    ASSERT_EQ(1u, claim.size());
    EXPECT_EQ(0x311, Word(claim[0], 3));
    EXPECT_NE(-1, Word(claim[0], 4)) << "the client's own judge found the win with the wild tile";
    EXPECT_TRUE(boxes.boxes.empty());
}

// The concealed kong of four easts, the exposed kong on a robot's red and the added kong of the
// greens, each followed by a draw from the back; the picture shows the table with its flower,
// the wild tile's indicator, three kongs and the own countdown.
TEST_F(PlayTest, EveryKindOfKongDrawsItsReplacementFromTheBack)
{
    const tablesrv_deals::KongDeal d;
    TableOptions options;
    options.flowers = true;
    options.wild = true;
    options.countdownSeconds = 60;
    options.deal = d.Order();
    options.back = d.back;
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(AwaitRequest(ACTION_KONG)) << Lines() << Log();
    ASSERT_TRUE(PumpUntil([&] { return Own()->m_nFlowerCount == 1 && Holds(0x181); })) << Lines();
    ClickPlate(MELD_CONCEALED_KONG);
    ASSERT_TRUE(PumpUntil([&] { return Own()->GetMeldCount() == 1; })) << Lines() << Log();
    EXPECT_EQ(MELD_CONCEALED_KONG, Own()->m_anMeldType[0]);
    ASSERT_EQ(1u, Sent(GAMEMSG_KONG).size());
    EXPECT_EQ(1, Word(Sent(GAMEMSG_KONG)[0], 3)) << "a concealed kong";
    Discard(0x001);
    EXPECT_TRUE(Holds(0x271)) << "the concealed kong's replacement";

    ASSERT_TRUE(AwaitRequest(ACTION_KONG)) << Lines() << Log();
    ClickPlate(MELD_EXPOSED_KONG);
    ASSERT_TRUE(PumpUntil([&] { return Own()->GetMeldCount() == 2; })) << Lines() << Log();
    EXPECT_EQ(MELD_EXPOSED_KONG, Own()->m_anMeldType[1]);
    EXPECT_EQ(0, Word(Sent(GAMEMSG_KONG)[1], 3)) << "an exposed kong";
    Discard(0x081);
    EXPECT_TRUE(Holds(0x011)) << "the exposed kong's replacement";

    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ClickPlate(MELD_PUNG);
    ASSERT_TRUE(PumpUntil([&] { return Own()->GetMeldCount() == 3; })) << Lines() << Log();
    Discard(0x101);

    // Three robot winds pass; the last green is drawn and added to its pung.
    ASSERT_TRUE(AwaitRequest(ACTION_KONG)) << Lines() << Log();
    EXPECT_TRUE(Holds(0x414));
    ClickPlate(MELD_EXPOSED_KONG);
    ASSERT_TRUE(PumpUntil([&] { return Holds(0x111); })) << Lines() << Log();
    EXPECT_EQ(2, Word(Sent(GAMEMSG_KONG)[2], 3)) << "an added kong";
    EXPECT_EQ(3, Own()->GetMeldCount());
    EXPECT_EQ(MELD_EXPOSED_KONG, Own()->m_anMeldType[2]);
    ASSERT_TRUE(PumpUntil([&] {
        return (m_pGame->m_nRequestFlags & ACTION_TURN) && Own()->GetHandCount() == 5 && m_pFrame->m_bCountdown;
    })) << Lines();
    Save("e2e_flowers_wild_kongs_countdown.png");
    Discard(0x281);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The robbed kong's wall: the own 9s goes to seat 3's pung, and its red dragon to the own pung.
class RobTest : public PlayTest {
protected:
    void PungTheRed()
    {
        TableOptions options;
        options.deal = tablesrv_deals::RobDeal().Order();
        PlayDealt(options);
        ASSERT_FALSE(HasFatalFailure());
        Discard(0x183);
        ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
        EXPECT_EQ(0x401, m_pGame->GetLastDiscardTile()->m_nCode);
        ClickPlate(MELD_PUNG);
    }
};

// A robot adds the last 9s to its pung; the own seat, waiting on it, wins by the win button.
TEST_F(RobTest, ARobotsAddedKongIsRobbedByTheWinButton)
{
    CMessageBoxRecorder boxes;
    PungTheRed();
    if (HasFatalFailure())
        return;
    Discard(0x331);
    ASSERT_TRUE(PumpUntil([&] { return m_pGame->m_nRequestFlags == ACTION_WIN; })) << Lines() << Log();
    EXPECT_EQ(MELD_EXPOSED_KONG, Seat(3)->m_anMeldType[0]) << "a win check alone: the kong may be robbed";
    WinByButton();
    ASSERT_TRUE(OwnWinAcknowledged()) << Lines() << Log();
    EXPECT_EQ(0x184, Word(Sent(GAMEMSG_WIN)[0], 3));
    EXPECT_EQ(3, Word(Sent(GAMEMSG_WIN)[0], 2)) << "from the kong's seat";
    EXPECT_EQ(MELD_PUNG, Seat(3)->m_anMeldType[0]) << "the robbed tile left the kong";
    EXPECT_TRUE(boxes.boxes.empty());
}

// The own seat declares ready with the north by the call button and a click on the tile; the
// declared hand then robs the kong by itself.
TEST_F(RobTest, AReadyDeclarationThrowsItsTileAndTheReadyHandWinsByItself)
{
    CMessageBoxRecorder boxes;
    PungTheRed();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(AwaitRequest(ACTION_CALL)) << Lines() << Log();
    ClickButton(BTN_CALL);
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->m_bCallMode != FALSE; }, 100)) << Log();
    // One click on the north: it is selectable however far the pung's motion got.
    ClickHandTile(0x331);
    ASSERT_TRUE(PumpUntil([&] { return !Sent(GAMEMSG_CALL).empty(); })) << Log();
    EXPECT_EQ(0x331, Word(Sent(GAMEMSG_CALL)[0], 2));
    ASSERT_TRUE(PumpUntil([&] { return Own()->m_nReadyState == 1; })) << Lines() << Log();
    EXPECT_TRUE(Reported("seat 0 is ready")) << Lines();
    ASSERT_TRUE(OwnWinAcknowledged()) << Lines() << Log();
    EXPECT_EQ(0x184, Word(Sent(GAMEMSG_WIN)[0], 3)) << "claimed without a click";
    EXPECT_TRUE(boxes.boxes.empty());
}

// Nobody claims on the drawn hand's wall, so the own turns come one after the other.
class AutoPlayTest : public PlayTest {
protected:
    void PlayDrawn(int nCountdown)
    {
        TableOptions options;
        options.countdownSeconds = nCountdown;
        options.deal = tablesrv_deals::DrawnDeal().Order();
        PlayDealt(options);
    }
};

// The own countdown runs out on the own turn: the client hands the seat to the server, which
// plays it from then on.
TEST_F(AutoPlayTest, ACountdownRunsOutIntoTheServersAutoPlay)
{
    CMessageBoxRecorder boxes;
    PlayDrawn(3);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Log();
    EXPECT_TRUE(m_pFrame->m_bCountdown);
    ASSERT_TRUE(PumpUntil([&] { return !Sent(PLATMSG_AUTOPLAY_REQUEST).empty(); }, 200)) << Lines() << Log();
    EXPECT_EQ(2, Word(Sent(PLATMSG_AUTOPLAY_REQUEST)[0], 0)) << "on because the time ran out";
    ASSERT_TRUE(PumpUntil([&] { return (Own()->m_nStateBits & 0x20) != 0; })) << Lines() << Log();
    EXPECT_EQ(2, Own()->m_nStateValue);
    EXPECT_TRUE(Reported("auto-play on: the time ran out")) << Lines();
    // The server plays the own seat: its discards come without a click, to the hand's end.
    ASSERT_TRUE(PumpUntil([&] { return Own()->m_nDiscardCount >= 2; })) << Lines() << Log();
    EXPECT_TRUE(Sent(GAMEMSG_DISCARD).empty());
    EXPECT_TRUE(Reported("hand 1 over: drawn")) << Lines();
}

// The auto-play button: the client answers its own turn by itself, and a second press gives the
// seat back, so the next turn waits for a click.
TEST_F(AutoPlayTest, TheAutoPlayButtonSwitchesTheClientsOwnAutoPlayOnAndOff)
{
    CMessageBoxRecorder boxes;
    PlayDrawn(30);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Log();
    ClickButton(BTN_AUTOPLAY);
    ASSERT_TRUE(PumpUntil([&] { return !Sent(GAMEMSG_DISCARD).empty(); })) << Lines() << Log();
    EXPECT_EQ(1, Word(Sent(PLATMSG_AUTOPLAY_REQUEST)[0], 0)) << "on";
    EXPECT_EQ(1, Own()->m_nStateValue);
    EXPECT_TRUE(Reported("auto-play on")) << Lines();

    ClickButton(BTN_AUTOPLAY);
    ASSERT_TRUE(PumpUntil([&] { return (Own()->m_nStateBits & 0x20) == 0; })) << Lines() << Log();
    ASSERT_EQ(2u, Sent(PLATMSG_AUTOPLAY_REQUEST).size());
    EXPECT_EQ(0, Word(Sent(PLATMSG_AUTOPLAY_REQUEST)[1], 0)) << "off";
    EXPECT_TRUE(Reported("auto-play off")) << Lines();
    const size_t before = Sent(GAMEMSG_DISCARD).size();
    ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Log();
    PumpUntil([] { return false; }, 40);
    EXPECT_EQ(before, Sent(GAMEMSG_DISCARD).size()) << "the turn waits for the player";
    m_nAnswered = -1;
    Discard(-1);
    EXPECT_EQ(before + 1, Sent(GAMEMSG_DISCARD).size());
}

// After a time-out the seat is on auto-play (state value 2); the button gives it back.
TEST_F(AutoPlayTest, TheAutoPlayButtonEndsTheAutoPlayOfATimeOut)
{
    CMessageBoxRecorder boxes;
    PlayDrawn(3);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(PumpUntil([&] { return Own()->m_nStateValue == 2; }, 400)) << Lines() << Log();
    ClickButton(BTN_AUTOPLAY);
    ASSERT_TRUE(PumpUntil([&] { return Sent(PLATMSG_AUTOPLAY_REQUEST).size() == 2; }, 100)) << Log();
    EXPECT_EQ(0, Word(Sent(PLATMSG_AUTOPLAY_REQUEST)[1], 0)) << "off";
    ASSERT_TRUE(PumpUntil([&] { return (Own()->m_nStateBits & 0x20) == 0; })) << Lines() << Log();
}

// Three hands of the full game on random walls, the own seat on its own auto-play: each hand
// offers a multiplier (x2 chosen), the banker passes on in turn, and the totals add up.
TEST_F(PlayTest, ThreeHandsRotateTheBankerAndTheTotalsAddUp)
{
    SetGameWindows(&m_windows);
    TableOptions options = TableOptions::Full();
    options.countdownSeconds = 0;
    options.seed = 7;
    options.hands = 3;
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    ClickButton(BTN_AUTOPLAY);
    int totals[4] = {};
    const int bankers[3] = { 0, 3, 2 };
    for (int hand = 1; hand <= 3; ++hand) {
        SCOPED_TRACE(hand);
        EXPECT_EQ(bankers[hand - 1], m_pGame->m_nBanker);
        EXPECT_EQ(hand - 1, m_pGame->m_nHandNumber) << "the hands before this one";
        EXPECT_EQ(2, Own()->m_nMultiplier) << "the own choice, x2";
        ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_HAND_RESULT | 0x80000000u).size() == size_t(hand); }, 6000))
            << Lines() << Log();
        const std::string over = ReportedStart("hand " + std::to_string(hand) + " over");
        EXPECT_FALSE(over.empty()) << Lines();
        int sum = 0;
        for (int s = 0; s < 4; ++s) {
            const int change = Seat(s)->m_nScore - totals[s];
            sum += change;
            totals[s] = Seat(s)->m_nScore;
        }
        EXPECT_EQ(0, sum) << "what one seat wins the others pay";
        const std::string line = "totals " + std::to_string(totals[0]) + " " + std::to_string(totals[1]) + " "
            + std::to_string(totals[2]) + " " + std::to_string(totals[3]);
        EXPECT_TRUE(Reported(line)) << line << "\n" << Lines();
        if (hand < 3) {
            // The result window's continue: the frame's ready command.
            m_pFrame->PostMessage(WM_COMMAND, 169, 0);
            ASSERT_TRUE(PumpUntil([&] { return m_pGame->m_nHandNumber == hand && !m_pGame->IsDealing(); })) << Lines();
        }
    }
    EXPECT_EQ(3u, m_windows.offers.size());
    EXPECT_EQ(0x10402u, m_windows.offers[0]);
    EXPECT_EQ(8, m_windows.seconds);
    EXPECT_TRUE(Reported("game over after 3 hands")) << Lines();
    // A fourth ready is refused: the game is over.
    m_pFrame->PostMessage(WM_COMMAND, 169, 0);
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(2, m_pGame->m_nHandNumber);
}

// Entries of a folder of /proc/self: the process's descriptors or its threads.
int CountEntries(const char* folder)
{
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (const dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Deal after deal on a long evening: each deal's worker thread and whatever it set up go with it,
// so the descriptors and threads after 200 deals are those after the first few. The banker wins
// every hand at once; the own seat's first turn runs out into the server's auto-play.
TEST_F(PlayTest, TwoHundredDealsLeaveTheDescriptorsAndThreadsAsTheyWere)
{
    TableOptions options;
    options.deal = tablesrv_deals::BankerWinsDeal().Order();
    options.countdownSeconds = 1;
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    int fds = 0, threads = 0;
    constexpr int kDeals = 200, kSettled = 8;
    for (int hand = 1; hand <= kDeals; ++hand) {
        SCOPED_TRACE(hand);
        ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_HAND_RESULT | 0x80000000u).size() == size_t(hand); }, 300, 200))
            << Lines() << Log();
        if (hand == kSettled) {
            fds = CountEntries("/proc/self/fd");
            threads = CountEntries("/proc/self/task");
        }
        if (hand == kDeals)
            break;
        m_pFrame->PostMessage(WM_COMMAND, 169, 0);
        ASSERT_TRUE(PumpUntil([&] { return m_pGame->m_nHandNumber == hand && !m_pGame->IsDealing(); }, 300, 200))
            << Lines();
    }
    EXPECT_LE(CountEntries("/proc/self/fd"), fds + 1) << "descriptors after " << kSettled << " deals: " << fds;
    EXPECT_LE(CountEntries("/proc/self/task"), threads + 1) << "threads after " << kSettled << " deals: " << threads;
}

// Five short hands of the full game (multipliers, the wild tile, flowers) played by the server
// for the own seat once its first countdown ran out, with every thread of a played hand (the
// render thread, the deal worker, the sound worker) beside the interface thread: the thread
// sanitizer runs it.
class GameConcurrency : public PlayTest { };

TEST_F(GameConcurrency, FiveShortHandsOfTheFullGame)
{
    SetGameWindows(&m_windows);
    const tablesrv_deals::QuickWinDeal d;
    TableOptions options = TableOptions::Full();
    options.robots = TableOptions::Robots::Simple;
    options.deal = d.Order();
    options.back = d.back;
    options.countdownSeconds = 1;
    options.hands = 5;
    CMessageBoxRecorder boxes;
    PlayDealt(options);
    if (HasFatalFailure())
        return;
    for (int hand = 1; hand <= options.hands; ++hand) {
        SCOPED_TRACE(hand);
        ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_HAND_RESULT | 0x80000000u).size() == size_t(hand); }, 300, 500))
            << Lines() << Log();
        if (hand < options.hands) {
            m_pFrame->PostMessage(WM_COMMAND, 169, 0);
            ASSERT_TRUE(PumpUntil([&] { return m_pGame->m_nHandNumber == hand && !m_pGame->IsDealing(); }, 300, 200))
                << Lines();
        }
    }
    EXPECT_TRUE(Reported("game over after 5 hands")) << Lines();
}

// The offer answered through the multiplier window of the installed game windows: its "x2"
// before the deal, once, and the table deals with the own seat at x2.
TEST_F(PlayTest, TheMultiplierWindowAnswersTheOffer)
{
    InstallGameWindows();
    TableOptions options;
    options.multiplier = true;
    options.hands = 1;
    Play(options);
    if (HasFatalFailure())
        return;
    ClickButton(BTN_READY);
    auto* window = dynamic_cast<CDlgMultipleScore*>(m_pFrame->m_pMultipleWnd);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(PumpUntil([&] { return window->IsWindowVisible() != FALSE; }, 200)) << Lines() << Log();
    EXPECT_STREQ("x4", window->m_buttons[2].m_szText);
    RECT rc;
    window->m_buttons[1].GetWindowRect(&rc);
    host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(window->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return !Sent(GAMEMSG_DEAL | 0x80000000u).empty(); })) << Lines() << Log();
    const std::vector<tavktest::WireFrame> answers = Sent(GAMEMSG_MULTIPLIER);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(0, Word(answers[0], 0));
    EXPECT_EQ(1, Word(answers[0], 1));
    EXPECT_EQ(2, Own()->m_nMultiplier);
    EXPECT_EQ(0, ReportedStart("multipliers x2 ").rfind("multipliers x2 ", 0)) << Lines();
}

} // namespace
