// The hand result window: its sound, digits, timers, continue button and advertisement worker on
// a table the frame set up, its layout of winning hands, and two screenshots.
#include "result_fixture.h"

#include "host/com/adctrl.h"
#include "platform/SafeFormat.h"
#include "platform/control_double.h"
#include "table/MahjongClientTile.h"
#include "windows/HandLayout.h"
#include "windows/ResultWnd.h"
#include "windows/SkinScrollBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace {

using tavktest::Bytes;
using windows_test::AlignedFrame;
using windows_test::GameWindowsTest;
using windows_test::Group;
using windows_test::T;

// An exposed pung of red dragons, the chows 1-3 of the second and of the first suit, a concealed
// kong of 4 of the third suit and a pair of east winds, the concealed groups out of order.
EvalResult StandardHand()
{
    EvalResult e {};
    e.groups[0] = Group(MELD_PUNG, { 0x401, 0x402, 0x403 });
    e.groups[1] = Group(MELD_CHOW, { 0x101, 0x111, 0x121 });
    e.groups[2] = Group(MELD_CONCEALED_KONG, { 0x231, 0x232, 0x233, 0x234 });
    e.groups[3] = Group(MELD_CHOW, { 0x001, 0x011, 0x021 });
    e.groups[4] = Group(MELD_PAIR, { 0x301, 0x302 });
    e.groupCount = 5;
    e.meldCount = 1;
    return e;
}

// The standard hand with fans that list no tiles, one point apiece as the total says.
EvalResult WinningEval(int nFans)
{
    static const int kIds[] = { 47, 48, 50, 51, 54, 55, 57, 58 };
    EvalResult e = StandardHand();
    for (int i = 0; i < nFans; ++i)
        e.fanCount[kIds[i]] = 1;
    e.fanTotal = 8 * nFans;
    e.flowers[0] = T(0x501);
    e.flowers[1] = T(0x621);
    e.flowerCount = 2;
    return e;
}

tavktest::HandResult Win(int nWinner, int nDiscarder, const EvalResult& eval)
{
    tavktest::HandResult r;
    r.winner = nWinner;
    r.discarder = nDiscarder;
    r.tileCode = 0x302;
    r.scoreChange[nWinner] = 123456;
    if (nDiscarder != nWinner)
        r.scoreChange[nDiscarder] = -123456;
    r.eval = eval;
    return r;
}

tavktest::HandResult Drawn(int nCountdown)
{
    tavktest::HandResult r;
    r.drawn = 1;
    r.countdown = nCountdown;
    return r;
}

TEST(ResultModelTest, TheSoundFollowsTheSeats)
{
    struct Case {
        int drawn, own, winner, discarder, sound;
    };
    for (const Case c : { Case { 1, 0, -1, -1, 34 }, Case { 0, 0, 0, 0, 35 }, Case { 0, 0, 0, 2, 32 },
             Case { 0, 0, 1, 0, 40 }, Case { 0, 0, 1, 1, 33 }, Case { 0, 0, 1, 2, 36 }, Case { 0, 0, 9, -3, 36 } })
        EXPECT_EQ(c.sound, CResultWnd::ChooseSound(c.drawn, c.own, c.winner, c.discarder))
            << c.drawn << c.own << c.winner << c.discarder;
}

TEST(ResultModelTest, ScoresBecomeUnitsAndFiveDigits)
{
    struct Case {
        int value, unit;
        const char* digits;
        int sign;
    };
    CResultWnd wnd(nullptr);
    for (const Case c :
        { Case { 123456, 1, "00012", 1 }, Case { -2000000000, 2, "00020", -1 }, Case { 0, 0, "00000", 0 },
            Case { INT_MIN, 2, "00021", -1 }, Case { 99999, 0, "99999", 1 }, Case { -1000000000, 2, "00010", -1 } }) {
        SCOPED_TRACE(c.value);
        wnd.m_result.anScoreChange[1] = c.value;
        wnd.m_anSign[1] = 0;
        wnd.SetSeatScore(1, c.value);
        EXPECT_EQ(c.unit, wnd.m_anUnit[1]);
        std::string digits;
        for (int i = 3; i < 8; ++i)
            digits += static_cast<char>('0' + wnd.m_anTarget[1][i]);
        EXPECT_EQ(c.digits, digits);
        for (int v : wnd.m_anCurrent[1])
            EXPECT_EQ(0, v);
        wnd.StepScoreDigits(1);
        EXPECT_EQ(c.sign, wnd.m_anSign[1]);
    }
}

// A digit rolls through the picture's frames from 10 and settles on its value; with fewer cells
// it settles as soon as the next frame is missing. Places of 0 never move.
TEST(ResultModelTest, DigitsRollThroughTheirFramesToRest)
{
    struct Case {
        int cells;
        std::vector<int> frames;
        std::vector<bool> changed;
    };
    for (const Case& c : { Case { 18, { 10, 11, 12, 13, 3, 3 }, { true, true, true, true, false, false } },
             Case { 12, { 10, 11, 3, 3 }, { true, true, true, false } } }) {
        SCOPED_TRACE(c.cells);
        CResultWnd wnd(nullptr);
        wnd.m_nDigitCells = c.cells;
        wnd.m_result.anScoreChange[0] = 3;
        wnd.SetSeatScore(0, 3);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(c.changed[i], wnd.StepScoreDigits(0) != FALSE) << i;
            EXPECT_EQ(c.frames[i], wnd.m_anCurrent[0][7]) << i;
            EXPECT_EQ(0, wnd.m_anCurrent[0][6]);
        }
    }
}

TEST(HandLayoutTest, SortMeldsTakesTheFirstOfEqualKeys)
{
    MeldInfo m[3] = { Group(MELD_PUNG, { 0x021 }), Group(MELD_PUNG, { 0x051 }), Group(MELD_PUNG, { 0x022 }) };
    m[1].tiles[0] = { 0x051, 0, 5 };
    m[0].tiles[0] = { 0x211, 2, 1 };
    m[2].tiles[0] = { 0x212, 2, 1 };
    SortMelds(m, 3);
    EXPECT_EQ(0x051, m[0].tiles[0].code);
    EXPECT_EQ(0x211, m[1].tiles[0].code);
    EXPECT_EQ(0x212, m[2].tiles[0].code);
    SortMelds(m, 1);
    SortMelds(nullptr, 3);
    EXPECT_EQ(0x051, m[0].tiles[0].code);
}

TEST(HandLayoutTest, ASpecialShapeLiesInOneRow)
{
    EvalResult e {};
    e.shape = 7;
    for (int i = 0; i < 14; ++i)
        e.shapeTiles[i] = T(i < 9 ? 0x001 + 16 * i : 0x301 + 16 * (i - 9) % 64);
    e.shapeTiles[3].code = 0x0F0; // no copy: left out
    HandTilePlace p[26];
    BOOL cut = TRUE;
    const int n = LayOutHand(e, { 20, 58 }, 30, 12, p, 26, &cut);
    ASSERT_EQ(13, n);
    EXPECT_FALSE(cut);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(20 + 30 * i, p[i].x);
        EXPECT_EQ(58, p[i].y);
        EXPECT_EQ(HAND_LAYOUT_ROW, p[i].nRow);
    }
    EXPECT_EQ(0x041, p[3].nCode);
}

// The exposed pung first, the concealed groups sorted, the pair last; the kong's tiles from the
// face-down row with the fourth over the second; 4 pixels after each group.
TEST(HandLayoutTest, StandardGroupsWithAConcealedKong)
{
    HandTilePlace p[26];
    const int s = 30, lift = 12;
    const int n = LayOutHand(StandardHand(), { 20, 58 }, s, lift, p, 26, nullptr);
    ASSERT_EQ(15, n);
    const int codes[15]
        = { 0x401, 0x402, 0x403, 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x231, 0x232, 0x233, 0x234, 0x301, 0x302 };
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(codes[i], p[i].nCode) << i;
    auto x = [&](int nTile, int nGroup) { return 20 + nTile * s + nGroup * HAND_LAYOUT_GAP; };
    EXPECT_EQ(x(3, 1), p[3].x);
    EXPECT_EQ(x(9, 3), p[9].x);
    EXPECT_EQ(HAND_LAYOUT_ROW_CONCEALED_KONG, p[9].nRow);
    EXPECT_EQ(HAND_LAYOUT_ROW, p[8].nRow);
    EXPECT_EQ(p[10].x, p[12].x);
    EXPECT_EQ(58 - lift, p[12].y);
    EXPECT_EQ(x(12, 4), p[13].x);
    EXPECT_EQ(58, p[14].y);
}

TEST(HandLayoutTest, AHostileEvaluationIsCutToItsRooms)
{
    EvalResult e {};
    for (MeldInfo& m : e.groups)
        m = Group(MELD_CONCEALED_KONG, { 0x011, 0x012, 0x013, 0x014 });
    e.groups[2].tiles[1].code = 0x7FFFFFFF;
    e.groups[3].tiles[0].code = -1;
    e.groupCount = 1000;
    e.meldCount = -5;
    e.flowerCount = 99;
    EvalResult clamped = e;
    EXPECT_TRUE(ClampEvalCounts(&clamped));
    EXPECT_EQ(6, clamped.groupCount);
    EXPECT_EQ(0, clamped.meldCount);
    EXPECT_EQ(8, clamped.flowerCount);
    HandTilePlace p[26];
    BOOL cut = FALSE;
    EXPECT_EQ(22, LayOutHand(e, { 0, 0 }, 30, 12, p, 26, &cut));
    EXPECT_TRUE(cut);
    ASSERT_EQ(10, LayOutHand(e, { 0, 0 }, 30, 12, p, 10, &cut));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(IsPlaceableCode(p[i].nCode)) << i;
}

// The advertisement control is a recording double that answers the start-up exchange.
class ResultWndTest : public GameWindowsTest {
protected:
    void SetUp() override
    {
        if (!m_bAdStandIn)
            m_pAd = std::make_unique<testing_platform::ScopedDouble>(HOST_AD_CLSID);
        testing_platform::Log().pfnAnswer = [](LONG first, LONG second) {
            return static_cast<LONG>(host::AdHandshakeAnswer(static_cast<DWORD>(first), static_cast<DWORD>(second)));
        };
        GameWindowsTest::SetUp();
        testing_platform::Log().calls.clear();
    }
    void TearDown() override
    {
        GameWindowsTest::TearDown();
        m_pAd.reset();
    }
    // The pages the control was told to show, after the workers ended.
    std::vector<std::string> Pages()
    {
        Wnd()->WaitForAdWorkers(TRUE);
        std::vector<std::string> pages;
        for (const testing_platform::RecordedCall& call : testing_platform::Log().calls)
            if (call.id == kAdShowPage && call.args.size() >= 2)
                pages.push_back(call.args[1].str);
        testing_platform::Log().calls.clear();
        return pages;
    }
    std::unique_ptr<testing_platform::ScopedDouble> m_pAd;
    bool m_bAdStandIn = false; // the host's own control, which shows its page
    CResultWnd* Wnd() { return dynamic_cast<CResultWnd*>(m_pFrame->m_pResultWnd); }
    int Show(const tavktest::HandResult& r)
    {
        AlignedFrame f(tavktest::EncodeHandResult(r));
        return Wnd()->ShowResult(f.Get());
    }
    int Show(const Bytes& frame)
    {
        AlignedFrame f(frame);
        return Wnd()->ShowResult(f.Get());
    }
    void SetAd(const Bytes& frame)
    {
        AlignedFrame f(frame);
        Wnd()->SetAdInfo(f.Get());
    }
    // A 0x205 record of this type and id with its page text.
    static Bytes Advert(int nType, int nId, const std::string& page)
    {
        Bytes p = tavktest::U32(nType) + tavktest::U32(nId) + tavktest::U32(0) + tavktest::U32(0) + tavktest::U32(0)
            + tavktest::U32(0);
        p += std::string(1, static_cast<char>(page.size())) + std::string(3, '\0') + page;
        return tavktest::EncodeFrame(0x205, p);
    }
    BOOL Enabled() { return Wnd()->m_btnContinue.IsWindowEnabled(); }

    // A seat's theme place of the result window: "%d" takes the seat's screen position.
    RECT SeatRect(const char* pszKey, int nSeat)
    {
        char key[32];
        std::snprintf(key, sizeof key, pszKey, m_pFrame->GetScreenPos(nSeat));
        return Theme().Rect("ResultWnd", key);
    }
    POINT SeatPoint(const char* pszKey, int nSeat)
    {
        char key[32];
        std::snprintf(key, sizeof key, pszKey, m_pFrame->GetScreenPos(nSeat));
        return Theme().Point("ResultWnd", key);
    }
    int Differs(const RECT& rc, const std::function<void(HDC)>& draw)
    {
        return DiffersFromPicture(Wnd()->m_back.GetDC(), "ResultWnd.bmp", rc, draw);
    }
};

TEST_F(ResultWndTest, TheFrameMadeTheWindowHiddenWithItsParts)
{
    CResultWnd* wnd = Wnd();
    ASSERT_NE(nullptr, wnd);
    EXPECT_FALSE(wnd->IsWindowVisible());
    CString name;
    wnd->GetWindowText(name);
    EXPECT_STREQ("ResultWnd", name);
    EXPECT_EQ(&wnd->m_ctrlWeb, GetGameWindows()->GetAdControl(wnd));
    ASSERT_NE(nullptr, wnd->m_pScrollBar);
    EXPECT_FALSE(wnd->m_pScrollBar->IsWindowVisible());
    EXPECT_EQ(HTCAPTION, wnd->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(5, 5)));
    EXPECT_EQ(0, GetGameWindows()->ShowResult(wnd, nullptr));
    // The continue button: its own picture of four states at ptBtn0, and again after a theme change.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Theme().GetBitmap("ResultWndBtnStart.bmp"), wnd->m_btnContinue.m_hStrip) << pass;
        EXPECT_EQ(4, wnd->m_btnContinue.m_nStates) << pass;
        wnd->m_btnContinue.m_hStrip = nullptr;
        wnd->m_btnContinue.m_nStates = 0;
        GetGameWindows()->ApplyTheme(GAMEWND_RESULT, wnd);
    }
    CRect button;
    wnd->m_btnContinue.GetWindowRect(&button);
    wnd->ScreenToClient(&button);
    const POINT at = Theme().Point("ResultWnd", "ptBtn0");
    EXPECT_EQ(at.x, button.left);
    EXPECT_EQ(at.y, button.top);
}

// Seven fans: one every two seconds after the second's wait, the list scrolled by one once the
// sixth is revealed, the countdown only after the seventh's two seconds.
TEST_F(ResultWndTest, SevenFansAreRevealedOnTheirSchedule)
{
    tavktest::HandResult r = Win(0, 2, WinningEval(7));
    r.countdown = 9;
    Show(r);
    CResultWnd* wnd = Wnd();
    EXPECT_TRUE(wnd->IsWindowVisible());
    ASSERT_EQ(7u, wnd->m_fans.size());
    EXPECT_TRUE(wnd->m_pScrollBar->IsWindowVisible());
    EXPECT_EQ(17, wnd->m_nSprites) << "15 hand tiles and 2 flowers";
    Run(950);
    EXPECT_FALSE(wnd->m_bRevealing) << "the sound was not played: one second's wait";
    Run(100);
    EXPECT_TRUE(wnd->m_bRevealing);
    Run(1950 + 4 * 2000);
    EXPECT_EQ(5, wnd->m_nFansRevealed);
    EXPECT_EQ(0, wnd->m_nFirstFan);
    Run(2000);
    EXPECT_EQ(6, wnd->m_nFansRevealed);
    EXPECT_EQ(1, wnd->m_nFirstFan);
    EXPECT_EQ(1, wnd->m_pScrollBar->GetPos());
    wnd->ApplyTheme(); // lays the hand out again
    EXPECT_EQ(1, wnd->m_nFirstFan);
    EXPECT_EQ(1, wnd->m_pScrollBar->GetPos()) << "the bar went back to the top under a scrolled list";
    Run(1900);
    EXPECT_FALSE(wnd->m_bCountdownShown);
    EXPECT_EQ(9, wnd->m_nCountdown);
    Run(200);
    EXPECT_EQ(7, wnd->m_nFansRevealed);
    EXPECT_FALSE(wnd->m_bRevealing);
    EXPECT_TRUE(wnd->m_bCountdownShown);
    Run(1000);
    EXPECT_EQ(8, wnd->m_nCountdown);
}

// A hand without fan lines ends its reveal after one fan's time and starts its countdown.
TEST_F(ResultWndTest, AHandWithoutFanLinesStillCountsDown)
{
    tavktest::HandResult r = Win(1, 1, StandardHand());
    r.countdown = 3;
    Show(r);
    Run(3100);
    EXPECT_FALSE(Wnd()->m_bRevealing);
    EXPECT_TRUE(Wnd()->m_bCountdownShown);
}

TEST_F(ResultWndTest, ADrawnHandCountsDownAtOnceWithoutTilesOrFans)
{
    tavktest::HandResult r = Drawn(5);
    r.scoreChange[0] = 12;
    Show(r);
    CResultWnd* wnd = Wnd();
    EXPECT_TRUE(wnd->m_bCountdownShown);
    EXPECT_EQ(0, wnd->m_nSprites);
    EXPECT_TRUE(wnd->m_fans.empty());
    EXPECT_FALSE(wnd->m_pScrollBar->IsWindowVisible());
    EXPECT_FALSE(wnd->m_bShowAll);
    Run(100);
    EXPECT_EQ(10, wnd->m_anCurrent[0][7]) << "the digits roll at once";
    Run(900);
    EXPECT_EQ(4, wnd->m_nCountdown);
}

// The advertisement's names: empty for a drawn hand, the winner's two names after a win.
TEST_F(ResultWndTest, TheAdvertisementNamesTheWinnerOnlyAfterAWin)
{
    struct Case {
        bool drawn;
        const char* page;
    };
    for (const Case c :
        { Case { true, "http://ad.example/?u=&n=" }, Case { false, "http://ad.example/?u=west&n=west2" } }) {
        SCOPED_TRACE(c.page);
        SetAd(Advert(1, 44, "http://ad.example/?u=%1&n=%2"));
        Pages();
        const int id = c.drawn ? Show(Drawn(0)) : Show(Win(2, 2, WinningEval(1)));
        EXPECT_EQ(44, id);
        const std::vector<std::string> pages = Pages();
        ASSERT_EQ(1u, pages.size());
        EXPECT_EQ(c.page, pages.back());
        Wnd()->ShowResult(nullptr);
    }
}

// Without a stored record the reply carries 0; an empty page gives the default page; two
// records in quick succession each deliver their own page.
TEST_F(ResultWndTest, EachAdvertisementRecordDeliversItsOwnPage)
{
    EXPECT_EQ(0, Show(Drawn(0)));
    SetAd(Advert(1, 7, ""));
    SetAd(Advert(1, 8, "http://ad.example/8"));
    SetAd(Advert(1, 9, "http://ad.example/9"));
    const std::vector<std::string> pages = Pages();
    ASSERT_EQ(3u, pages.size());
    EXPECT_EQ(std::string(Wnd()->m_szDefaultPage), pages[0]);
    EXPECT_NE(std::string::npos, pages[0].find("\\gg.htm"));
    EXPECT_EQ("http://ad.example/8", pages[1]);
    EXPECT_EQ("http://ad.example/9", pages[2]);
    EXPECT_EQ(9, Show(Drawn(0)));
    EXPECT_EQ(1u, Pages().size());
    // A record too short for its id gives 0.
    SetAd(tavktest::EncodeFrame(0x205, tavktest::U32(1) + tavktest::U32(5)));
    EXPECT_EQ(0, Show(Drawn(0)));
    // A record longer than the buffer is kept only as far as it fits.
    SetAd(Advert(1, 10, "http://ad.example/10") + std::string(5000, 'x'));
    EXPECT_EQ(10, Show(Drawn(0)));
}

TEST_F(ResultWndTest, ACountdownOfOnePostsTheReadyCommandAtItsFirstTick)
{
    Show(Drawn(1));
    Run(500); // the digits have nothing to roll
    const int redraws = Wnd()->m_nRedraws;
    Run(550);
    EXPECT_EQ(0, Wnd()->m_nCountdown);
    EXPECT_EQ(redraws, Wnd()->m_nRedraws);
    Run(3000);
    EXPECT_EQ(1u, Count(SentIds(), GAMEMSG_READY)) << "once: the countdown stopped with it";
}

TEST_F(ResultWndTest, TheContinueDelayEnablesTheButton)
{
    struct Case {
        int delay, ownChange;
        bool atOnce;
    };
    for (const Case c : { Case { 0, 10, true }, Case { 5, 0, true }, Case { 5, 10, false }, Case { INT_MAX, 10, false },
             Case { -3, 10, true } }) {
        SCOPED_TRACE(c.delay);
        tavktest::HandResult r = Drawn(0);
        r.continueDelay = c.delay;
        r.scoreChange[0] = c.ownChange;
        Show(r);
        EXPECT_EQ(c.atOnce, Enabled() != FALSE);
        if (c.delay == 5 && !c.atOnce) {
            Run(4950);
            EXPECT_FALSE(Enabled());
            Run(100);
            EXPECT_TRUE(Enabled());
        }
        Wnd()->ShowResult(nullptr);
    }
    m_pApp->m_bWatcher = 1;
    Show(Drawn(0));
    EXPECT_FALSE(Enabled());
    Run(6000);
    EXPECT_FALSE(Enabled());
    m_pApp->m_bWatcher = 0;
}

// The continue button readies the frame; the null result stops every timer mid-reveal.
TEST_F(ResultWndTest, NullStopsEveryTimerMidReveal)
{
    tavktest::HandResult r = Win(0, 0, WinningEval(7));
    r.countdown = 2;
    r.continueDelay = 5;
    Show(r);
    Run(3500);
    CResultWnd* wnd = Wnd();
    ASSERT_TRUE(wnd->m_bRevealing);
    const int revealed = wnd->m_nFansRevealed;
    const int digit = wnd->m_anCurrent[0][7];
    EXPECT_EQ(0, GetGameWindows()->ShowResult(wnd, nullptr));
    EXPECT_FALSE(wnd->IsWindowVisible());
    Run(20000);
    EXPECT_EQ(revealed, wnd->m_nFansRevealed);
    EXPECT_EQ(digit, wnd->m_anCurrent[0][7]);
    EXPECT_FALSE(wnd->m_bCountdownShown);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(0u, Count(SentIds(), GAMEMSG_READY));
    wnd->SendMessage(WM_COMMAND, CResultWnd::IDC_CONTINUE, 0);
    host::display::PumpUntilIdle();
    EXPECT_EQ(1u, Count(SentIds(), GAMEMSG_READY));
}

// Every seat's status line: 听牌 for a positive value, 点炮 for the seat that discarded the
// winning tile (never for a self-drawn winner), 托管 for a set flag, joined by spaces; none at all
// for a drawn hand.
TEST_F(ResultWndTest, EachSeatsStatusLineSaysWhatTheRecordSays)
{
    auto text = [](std::initializer_list<UINT> ids) {
        CString line;
        for (UINT id : ids) {
            if (!line.IsEmpty())
                line += " ";
            line += LoadResourceText(id);
        }
        return line;
    };
    struct Case {
        const char* what;
        tavktest::HandResult r;
        CString lines[4];
    };
    tavktest::HandResult discard = Win(0, 2, WinningEval(2));
    discard.seatValue[1] = 1;
    discard.seatValue[2] = -4;
    discard.seatFlag[3] = 1;
    tavktest::HandResult self = Win(1, 1, WinningEval(2));
    self.seatValue[1] = 1;
    self.seatFlag[1] = 1;
    tavktest::HandResult drawn = Drawn(0);
    drawn.seatValue[0] = 1;
    drawn.seatFlag[0] = 1;
    const Case cases[] = {
        { "a win on a discard", discard, { "", text({ 13624 }), text({ 13625 }), text({ 13626 }) } },
        { "a self-drawn win", self, { "", text({ 13624, 13626 }), "", "" } },
        { "a drawn hand", drawn, { "", "", "", "" } },
    };
    for (const Case& c : cases) {
        Show(c.r);
        for (int s = 0; s < 4; ++s) {
            const RECT rc = SeatRect("rcState%d", s);
            EXPECT_EQ(0,
                Differs(rc,
                    [&](HDC dc) {
                        SelectObject(dc, Theme().GetFont(THEMEFONT_NORMAL));
                        drawn_test::Text(dc, c.lines[s], rc, DT_CENTER, CResultWnd::kStateColour);
                    }))
                << c.what << ": seat " << s << " should read \"" << c.lines[s] << "\"";
        }
        Wnd()->ShowResult(nullptr);
    }
}

// A win on a discard once its fans are revealed and its digits rest, part by part against the
// part drawn alone on the background: each seat's sign, unit mark, five digits and name; the
// fan rows with their names left and points right, the total at ptFan; the win's picture half
// and the winning tile; the countdown; the flowers in a row. A first-turn win shows the other
// half and no winning tile; a drawn hand its two pictures.
TEST_F(ResultWndTest, EveryPartIsDrawnInItsPlace)
{
    EvalResult e = WinningEval(2);
    tavktest::HandResult r = Win(0, 2, e);
    r.scoreChange[1] = -2000000000;
    r.countdown = 9;
    Show(r);
    Run(1000 + 2 * 2000 + 1500);
    CResultWnd* wnd = Wnd();
    ASSERT_TRUE(wnd->m_bCountdownShown);
    auto half = [this](HDC dc, const char* picture, POINT at, bool right) {
        HBITMAP hbm = Theme().GetBitmap(picture);
        const SIZE size = drawn_test::PictureSize(hbm);
        CAnimLock lock(TableAnimations());
        Theme().DrawBitmap(dc, at.x, at.y, size.cx / 2, size.cy, hbm, right ? size.cx / 2 : 0, 0, SRCCOPY);
    };
    auto halfRect = [this](const char* picture, POINT at) {
        const SIZE size = drawn_test::PictureSize(Theme().GetBitmap(picture));
        return RECT { at.x, at.y, at.x + size.cx / 2, at.y + size.cy };
    };
    const char* const digits[4] = { "00012", "00020", "00012", "00000" };
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const int c = m_pFrame->GetScreenPos(s), change = r.scoreChange[s];
        const char* sign = c == 3 ? "resultsign1.bmp" : "resultsign2.bmp";
        const POINT ptSign = SeatPoint("ptSign%d", s), ptDigit = SeatPoint("ptDigit%d", s);
        EXPECT_EQ(0, Differs(halfRect(sign, ptSign), [&](HDC dc) {
            if (change != 0)
                half(dc, sign, ptSign, change < 0);
        }));
        EXPECT_EQ(0, Differs(halfRect("digit.bmp", ptDigit), [&](HDC dc) {
            if (change != 0)
                half(dc, "digit.bmp", ptDigit, change < -999999999);
        }));
        const RECT score = SeatRect("rcScore%d", s);
        HBITMAP cells = Theme().GetBitmap(c == 3 ? "resultnumber1.bmp" : "resultnumber2.bmp");
        const SIZE size = drawn_test::PictureSize(cells);
        const int cell = size.cx / Theme().Number("ResultWnd", "nNumber"), step = score.right - score.left;
        const RECT all { score.left, score.top, score.left + 4 * step + cell, score.top + size.cy };
        EXPECT_EQ(0, Differs(all, [&](HDC dc) {
            CAnimLock lock(TableAnimations());
            for (int k = 0; k < 5; ++k)
                Theme().DrawBitmap(dc, score.left + k * step, score.top, cell, size.cy, cells,
                    (digits[s][k] - '0') * cell, 0, SRCCOPY);
        })) << digits[s];
        const RECT name = SeatRect("rcNickName%d", s);
        EXPECT_EQ(0, Differs(name, [&](HDC dc) {
            SelectObject(dc, Theme().GetFont(THEMEFONT_NORMAL));
            drawn_test::Text(dc, Game()->GetPlayer(s)->m_szNickName, name, DT_CENTER, CResultWnd::kNameColour);
        }));
    }
    const RECT fans = Theme().Rect("ResultWnd", "rcFans");
    const int h = fans.bottom - fans.top;
    ASSERT_EQ(2u, wnd->m_fans.size());
    for (int k = 0; k < 3; ++k) {
        RECT row = fans;
        OffsetRect(&row, 0, k * h);
        EXPECT_EQ(0,
            Differs(row,
                [&](HDC dc) {
                    if (k == 2)
                        return; // no third fan
                    SelectObject(dc, Theme().GetFont(THEMEFONT_BOLD));
                    drawn_test::Text(dc, LoadResourceText(13000 + static_cast<UINT>(wnd->m_fans[k].fanId)), row,
                        DT_LEFT, CResultWnd::kNameColour);
                    drawn_test::Text(dc, FormatStringId(13103, "d", wnd->m_fans[k].points), row, DT_RIGHT,
                        CResultWnd::kPointsColour);
                }))
            << "fan row " << k;
    }
    RECT total = fans;
    OffsetRect(&total, 0, Theme().Point("ResultWnd", "ptFan").y - fans.top);
    EXPECT_EQ(0, Differs(total, [&](HDC dc) {
        SelectObject(dc, Theme().GetFont(THEMEFONT_BOLD));
        drawn_test::Text(dc, FormatStringId(13103, "d", e.fanTotal), total, DT_RIGHT, CResultWnd::kPointsColour);
    }));
    const RECT mode = Theme().Rect("ResultWnd", "rcWinMode");
    const POINT modeAt { mode.left, mode.top };
    EXPECT_EQ(0, Differs(halfRect("WinMode.BMP", modeAt), [&](HDC dc) { half(dc, "WinMode.BMP", modeAt, false); }));
    const CMahjongClientTile* win = wnd->m_pWinTile;
    const POINT winAt = Theme().Point("ResultWnd", "ptWinTile");
    EXPECT_EQ(r.tileCode, win->m_nCode);
    const RECT winRect { winAt.x, winAt.y, winAt.x + win->m_nCx, winAt.y + win->m_nCy };
    EXPECT_GT(Differs(winRect, [](HDC) {}), win->m_nCx * win->m_nCy / 4) << "the winning tile is painted";
    const RECT timer = Theme().Rect("ResultWnd", "rcTimer");
    const int tw = timer.right - timer.left, th = timer.bottom - timer.top;
    EXPECT_EQ(0, Differs(RECT { timer.left, timer.top, timer.left + 2 * tw, timer.bottom }, [&](HDC dc) {
        CAnimLock lock(TableAnimations());
        HBITMAP hbm = Theme().GetBitmap("timernumber.bmp");
        Theme().DrawBitmap(dc, timer.left, timer.top, tw, th, hbm, (wnd->m_nCountdown / 10) * tw, 0, SRCCOPY);
        Theme().DrawBitmap(dc, timer.left + tw, timer.top, tw, th, hbm, (wnd->m_nCountdown % 10) * tw, 0, SRCCOPY);
    })) << wnd->m_nCountdown;
    // The flowers stand in a row of their own after the hand's tiles, one tile width apart.
    const POINT flower = Theme().Point("ResultWnd", "ptFlowerTile");
    const int width = Theme().GetTileMetrics(HAND_LAYOUT_ROW).nBodyWidth;
    ASSERT_GE(wnd->m_nSprites, e.flowerCount);
    for (int i = 0; i < e.flowerCount; ++i) {
        const CMahjongClientTile* t = wnd->m_apSprite[wnd->m_nSprites - e.flowerCount + i];
        EXPECT_EQ(e.flowers[i].code, t->m_nCode) << i;
        EXPECT_EQ(flower.x + i * width, t->m_nX) << i;
        EXPECT_EQ(flower.y, t->m_nY) << i;
    }

    // The banker's first-turn win: the other half, and no winning tile.
    Wnd()->ShowResult(nullptr);
    tavktest::HandResult first = r;
    first.eval.winFlags = WIN_FIRST_TURN_BANKER;
    Show(first);
    EXPECT_EQ(0, Differs(halfRect("WinMode.BMP", modeAt), [&](HDC dc) { half(dc, "WinMode.BMP", modeAt, true); }));
    EXPECT_EQ(0, Differs(winRect, [](HDC) {})) << "no winning tile";

    // A drawn hand: its text picture keyed over the background, then its picture.
    Wnd()->ShowResult(nullptr);
    Show(Drawn(0));
    const POINT text = Theme().Point("ResultWnd", "ptDrawnText"), drawn = Theme().Point("ResultWnd", "ptDrawn");
    const SIZE textSize = drawn_test::PictureSize(Theme().GetBitmap("state10.bmp")),
               drawnSize = drawn_test::PictureSize(Theme().GetBitmap("ResultWndDrawn.bmp"));
    const RECT both { std::min(text.x, drawn.x), std::min(text.y, drawn.y),
        std::max(text.x + textSize.cx, drawn.x + drawnSize.cx),
        std::max(text.y + textSize.cy, drawn.y + drawnSize.cy) };
    EXPECT_EQ(0, Differs(both, [&](HDC dc) {
        CAnimLock lock(TableAnimations());
        Theme().DrawTransparent(
            dc, text.x, text.y, textSize.cx, textSize.cy, Theme().GetBitmap("state10.bmp"), 0, 0, RGB(255, 0, 255));
        Theme().DrawBitmap(
            dc, drawn.x, drawn.y, drawnSize.cx, drawnSize.cy, Theme().GetBitmap("ResultWndDrawn.bmp"), 0, 0, SRCCOPY);
    }));
}

// Out-of-range seats, counts and codes: shown without a read outside the record.
TEST_F(ResultWndTest, AHostileRecordIsClamped)
{
    EvalResult e = WinningEval(3);
    e.groupCount = 77;
    e.meldCount = 99;
    e.flowerCount = -4;
    e.shapeTiles[0].code = 0x7FFFFFFF;
    tavktest::HandResult r = Win(0, 0, e);
    r.winner = 9;
    r.discarder = -7;
    r.tileCode = 0x7FFF;
    r.countdown = INT_MIN;
    r.seatValue[1] = 1;
    r.seatFlag[2] = 1;
    SetAd(Advert(1, 3, "http://ad.example/?u=%1"));
    EXPECT_EQ(3, Show(r));
    Run(6000);
    CResultWnd* wnd = Wnd();
    EXPECT_LE(wnd->m_nSprites, CResultWnd::kMaxSprites);
    EXPECT_EQ(6, wnd->m_result.eval.groupCount);
    EXPECT_EQ(0, wnd->m_pWinTile->m_nCode);
    EXPECT_EQ(0, wnd->m_nCountdown);
    EXPECT_EQ("http://ad.example/?u=", Pages().back());
    // A short record is not shown again: hidden, with 0.
    Bytes shortFrame = tavktest::EncodeFrame(GAMEMSG_HAND_RESULT, Bytes(100, '\0'));
    EXPECT_EQ(0, Show(shortFrame));
    EXPECT_FALSE(wnd->IsWindowVisible());
}

// The own 0x8000B003 hides the window through ShowResult with null: nothing runs on after it.
TEST_F(ResultWndTest, TheOwnReadyReplyHidesTheWindowWithItsTimers)
{
    tavktest::HandResult r = Win(0, 0, WinningEval(2));
    r.countdown = 1;
    Show(r);
    Run(2000);
    ASSERT_TRUE(Wnd()->m_bRevealing);
    tavktest::ReadyReply ready;
    ready.seat = 0;
    ready.handNumber = 2;
    Feed(tavktest::EncodeReadyReply(ready));
    EXPECT_FALSE(Wnd()->IsWindowVisible());
    Run(8000);
    EXPECT_FALSE(Wnd()->m_bCountdownShown);
    EXPECT_EQ(0u, Count(SentIds(), GAMEMSG_READY));
}

class ResultScreenTest : public ResultWndTest {
protected:
    void SetUp() override
    {
        m_bAdStandIn = true;
        ResultWndTest::SetUp();
    }
};

// Without a page the advertisement place shows the window's own picture, not a white box.
TEST_F(ResultScreenTest, TheAdvertisementPlaceWithoutAPageShowsTheWindowsPicture)
{
    Show(Drawn(0));
    Run(1500);
    CResultWnd* wnd = Wnd();
    RECT win;
    wnd->GetWindowRect(&win);
    const RECT ad = Theme().Rect("ResultWnd", "rcAdvert");
    ASSERT_GT(ad.right - ad.left, 20);
    ASSERT_GT(ad.bottom - ad.top, 20);
    int white = 0, same = 0, n = 0;
    for (int y = ad.top + 2; y < ad.bottom - 2; y += 7)
        for (int x = ad.left + 2; x < ad.right - 2; x += 7, ++n) {
            const COLORREF shown = host::display::ScreenPixel(win.left + x, win.top + y);
            white += shown == RGB(255, 255, 255);
            same += shown == GetPixel(wnd->m_back.GetDC(), x, y);
        }
    EXPECT_EQ(n, same);
    EXPECT_LT(white, n / 4);
}

// The fan names in their colour in the first row once the first fan is being revealed; the
// screenshots of a win with six fans and of a drawn hand.
TEST_F(ResultScreenTest, TheWindowOnTheScreen)
{
    EvalResult e = WinningEval(6);
    std::vector<FanRecord> lines;
    Game()->GetFanRecords(&e, &lines);
    e.fanTotal = 0;
    for (const FanRecord& f : lines)
        e.fanTotal += f.points;
    SetAd(Advert(1, 12, "http://ad.example/hall"));
    tavktest::HandResult r = Win(0, 2, e);
    r.countdown = 15;
    r.seatValue[0] = 1;
    r.seatFlag[3] = 1;
    r.scoreChange[1] = -2000000000;
    Show(r);
    Run(1100);
    CResultWnd* wnd = Wnd();
    RECT win;
    wnd->GetWindowRect(&win);
    const RECT fans = Theme().Rect("ResultWnd", "rcFans");
    auto rowHas = [&](int row, COLORREF cr) {
        const int h = fans.bottom - fans.top;
        for (int y = fans.top + row * h; y < fans.bottom + row * h; ++y)
            for (int x = fans.left; x < fans.left + (fans.right - fans.left) / 2; ++x)
                if (host::display::ScreenPixel(win.left + x, win.top + y) == cr)
                    return true;
        return false;
    };
    EXPECT_TRUE(rowHas(0, CResultWnd::kNameColour));
    EXPECT_FALSE(rowHas(1, CResultWnd::kNameColour)) << "the second fan is not revealed yet";
    Run(6 * 2000 + 2000);
    EXPECT_TRUE(rowHas(5, CResultWnd::kNameColour));
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/result_win_six_fans.png").c_str()));

    Wnd()->ShowResult(nullptr);
    tavktest::HandResult d = Drawn(12);
    d.scoreChange[2] = 300;
    Show(d);
    Run(1500);
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/result_drawn.png").c_str()));
}

} // namespace
