/*
 * Drives a frame window against a loopback connection while the test clock stands in for real
 * time. SendTest calls the frame's methods or lets its timers fall due in Advance, then judges the
 * result from the log, the clock, the frame's counters and the bytes Received takes off the server
 * end. CloseTest sends WM_CLOSE and watches whether the window goes, a question appears or the
 * chat control is asked again. The chat double keeps its counters in one shared object, so a test
 * must reset them and register the double before it makes the frame.
 */
#include "frame_fixture.h"

#include "host/sys/registry.h"
#include "rules/MahJongPlayer.h"

#include <cstring>
#include <map>

namespace {

using frame_test::FrameTest;
using testing_zk::Frame;
using testing_zk::U32;

// Overlapping matches count, because the search resumes one character after each hit: "aa" is
// found three times in "aaaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The frame's sending and timers on the test clock, against a loopback connection.
class SendTest : public FrameTest {
protected:
    void SetUp() override
    {
        // The clock and the player flag are set before MakeFrame, so the frame starts out on test
        // time and in the player's role.
        FrameTest::SetUp();
        host::EnableTestClock(true, 7000000);
        m_pApp->m_bPlayer = 1;
        MakeFrame();
        Connect();
    }
    // Moves the clock in steps of 100 ms, serving what falls due.
    void Advance(int ms)
    {
        // A time that is not a multiple of 100 is rounded up: 250 runs three steps and moves the
        // clock 300 ms. Pumping after each step lets a timer fire near its due time instead of
        // once after one big jump.
        for (int t = 0; t < ms; t += 100) {
            host::AdvanceTestClock(100);
            host::display::PumpUntilIdle();
        }
    }
    std::string Record(DWORD id, const std::string& payload) { return Frame(id, payload); }
    // Frames the server end got, by id.
    std::map<DWORD, int> Received(int ms = 200)
    {
        // Reading uses the bytes up, so a second call counts just what came in since the first. An
        // id that never arrived reads as 0 through the map's operator[], which the tests rely on.
        std::map<DWORD, int> ids;
        const std::string bytes = m_pConn->Read(1 << 20, ms);
        for (size_t at = 0; at + 8 <= bytes.size();) {
            DWORD id = 0, len = 0;
            // Copied with memcpy because a frame can start at an unaligned offset after a payload
            // of odd length.
            std::memcpy(&id, bytes.data() + at, 4);
            std::memcpy(&len, bytes.data() + at + 4, 4);
            ++ids[id];
            // The length field leaves out the 8-byte header and also the 4 extra bytes that follow
            // when the id's top bit is set. A 0xB016 frame with length 16 therefore takes 24
            // bytes.
            at += 8 + ((id & 0x80000000u) ? 4 : 0) + len;
        }
        return ids;
    }
};

TEST_F(SendTest, AnOnlookerSendsNothingAndLogsNothing)
{
    m_pApp->m_bWatcher = 1;
    testing_zk::HeapFrame f(Record(0xB016, std::string(16, '\0')));
    EXPECT_EQ(0, m_pFrame->SendMsg(f.p, 0));
    EXPECT_TRUE(Received().empty());
    // The missing log line shows that the onlooker is turned away before a try is made, since a
    // refused try would be logged.
    EXPECT_EQ(std::string::npos, Log().find("【CMainFrame::SendMsg】"));
}

// A socket that refuses every send: ten logged tries after 100, 200, ... 1000 ms, then 0.
TEST_F(SendTest, ARefusingSocketIsTriedTenTimesWithGrowingPauses)
{
    testing_zk::HeapFrame f(Record(0xB016, std::string(16, '\0')));
    m_pApp->m_socket.m_bLoginBusy = TRUE;
    const DWORD start = GetTickCount();
    EXPECT_EQ(0, m_pFrame->SendMsg(f.p, 0));
    // 100 + 200 + ... + 1000 is 5500, so the pause after the tenth try is included; nine pauses
    // would give 4500. Nothing here advances the clock, so the time comes from SendMsg's own
    // waiting.
    EXPECT_EQ(5500u, GetTickCount() - start);
    EXPECT_EQ(10u, Count(Log(), "【CMainFrame::SendMsg】"));
    m_pApp->m_socket.m_bLoginBusy = FALSE;
    EXPECT_EQ(1, m_pFrame->SendMsg(f.p, 0));
    // One arrival, not eleven: the refused tries left nothing behind to be sent later.
    EXPECT_EQ(1, Received()[0xB016]);
}

TEST_F(SendTest, AClosedSocketAndAnOversizedFrameAreNotTriedAgain)
{
    CMessageBoxRecorder rec;
    std::string big(0x10000, 'x');
    testing_zk::HeapFrame large(Record(0xB016, big));
    const DWORD start = GetTickCount();
    EXPECT_EQ(0, m_pFrame->SendMsg(large.p, 0));
    // An unmoved clock proves there was no retry, as even the first pause would add 100 ms.
    EXPECT_EQ(start, GetTickCount());
    EXPECT_EQ(1u, Count(Log(), "too long to send"));
    EXPECT_EQ(0u, Count(Log(), "【CMainFrame::SendMsg】"));
    m_pApp->m_socket.Close();
    // A frame of the size that an open socket accepts, so the closed socket alone accounts for the
    // failure.
    testing_zk::HeapFrame f(Record(0xB016, std::string(16, '\0')));
    EXPECT_EQ(0, m_pFrame->SendMsg(f.p, 0));
    EXPECT_EQ(start, GetTickCount());
    EXPECT_EQ(0u, Count(Log(), "【CMainFrame::SendMsg】"));
}

// "IdleSecond" 5: a keep-alive every five seconds.
TEST_F(SendTest, TheKeepAliveLeavesEveryIdlePeriod)
{
    startup_test::SetShareValue("IdleSecond", "");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
        RegCreateKeyEx(
            HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD five = 5;
    RegSetValueEx(key, "IdleSecond", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof five);
    RegCloseKey(key);
    // The frame has existed since SetUp, before the value was written, so the period has to be
    // picked up later than the frame's creation.
    m_pFrame->SetTimer(TIMER_SECOND, 1000, nullptr);
    // The checks stand either side of the due time: 4900 ms is too early, 5100 is past the first
    // period and 10100 past the second.
    Advance(4900);
    EXPECT_EQ(0, Received(50)[513]);
    Advance(200);
    EXPECT_EQ(1, Received(50)[513]);
    Advance(5000);
    EXPECT_EQ(1, Received(50)[513]);
}

// The watchdog acts after more than 30 silent seconds, then at most every 31.
TEST_F(SendTest, TheWatchdogActsAfterThirtySilentSeconds)
{
    m_pFrame->SetTimer(TIMER_SECOND, 1000, nullptr);
    Advance(30000);
    // The thirtieth tick does not act yet; the thirty-first exceeds 30 and sets the count back to
    // 0.
    EXPECT_EQ(30, m_pFrame->m_nWatchdogTicks);
    Advance(1000);
    EXPECT_EQ(0, m_pFrame->m_nWatchdogTicks);
    Advance(31000);
    EXPECT_EQ(0, m_pFrame->m_nWatchdogTicks);
    // A game message in between keeps it quiet although its own count runs on.
    Advance(20000);
    ASSERT_TRUE(m_pConn->Write(Frame(0xB0FF, "")));
    Advance(15000);
    EXPECT_LT(m_pFrame->m_nIdleSeconds, 20);
    // 20 + 15 ticks without a reset: 35 is over the limit, but the message has restarted the idle
    // count, and the watchdog needs that one to be high as well.
    EXPECT_EQ(35, m_pFrame->m_nWatchdogTicks);
}

TEST_F(SendTest, EachTableSnapshotRedrawsThreeTimes)
{
    // The second round proves that the redraws can be started again once a series has run out.
    for (int round = 0; round < 2; ++round) {
        m_pFrame->m_nBackgroundRedraws = 0;
        m_pFrame->StartSnapshotRedraws();
        Advance(30000);
        EXPECT_EQ(3, m_pFrame->m_nBackgroundRedraws) << round;
    }
}

// Dice: more than four are ignored; each seat's throw starts at its corner; two kept back replay
// in turn and a third is lost.
TEST_F(SendTest, BounceRequestsStartAtTheSeatsCornerAndTwoAreKeptBack)
{
    MahJongInitParam init {};
    init.nPlayerCount = 4;
    init.nTileSets = 0x7F;
    CMahJongObj game;
    ASSERT_TRUE(game.InitInstance(&init));
    for (int s = 0; s < 4; ++s)
        game.GetPlayer(s)->m_nOrder = s;
    m_pFrame->SetGameObject(nullptr, &game, nullptr);
    m_pApp->m_nPlayerCount = 4;
    auto request = [](int seat, int n) {
        // Seat, a zero, the number of dice, then one value per die, each 4 bytes. Behind the
        // 8-byte header the seat lies at offset 8, where the kept frame is read further down.
        std::string p = U32(static_cast<DWORD>(seat)) + U32(0) + U32(static_cast<DWORD>(n));
        for (int i = 0; i < n; ++i)
            p += U32(static_cast<DWORD>(i + 1));
        return Frame(0xB011, p);
    };
    testing_zk::HeapFrame five(request(0, 5));
    m_pFrame->m_bDeferBounce = 0;
    m_pFrame->PlayBounceEffect(five.p);
    EXPECT_EQ(0, m_pFrame->m_bounce[0].m_nAnimId);
    // Seat s is at screen position 3 - s; the corner of its discard area.
    CThemeManager& theme = m_pApp->m_themeMgr;
    for (int seat = 0; seat < 4; ++seat) {
        const int p = 3 - seat;
        char key[32];
        std::snprintf(key, sizeof key, "rcDiscardTile%d", p);
        const RECT rc = theme.Rect("MainWnd", key);
        // Indexed by screen position: seat 3 is at position 0 and starts bottom left, seat 0 is at
        // position 3 and starts bottom right.
        const POINT want[4]
            = { { rc.left, rc.bottom }, { rc.left, rc.top }, { rc.right, rc.top }, { rc.right, rc.bottom } };
        const POINT got = m_pFrame->BounceStart(seat);
        EXPECT_EQ(want[p].x, got.x) << seat;
        EXPECT_EQ(want[p].y, got.y) << seat;
    }
    // Kept back while the shuffle runs.
    m_pFrame->m_bDeferBounce = 1;
    testing_zk::HeapFrame a(request(1, 2)), b(request(2, 2)), c(request(3, 2));
    m_pFrame->OnBounceMsg(a.p);
    m_pFrame->OnBounceMsg(b.p);
    m_pFrame->OnBounceMsg(c.p);
    EXPECT_EQ(2, m_pFrame->m_nDeferred);
    m_pFrame->ReplayDeferred();
    // One replay plays the oldest request and moves the other down to slot 0.
    EXPECT_EQ(1, m_pFrame->m_nDeferred);
    EXPECT_NE(0, m_pFrame->m_bounce[1].m_nAnimId);
    int seatOfSecond = 0;
    std::memcpy(&seatOfSecond, m_pFrame->m_deferred[0] + 8, 4);
    EXPECT_EQ(2, seatOfSecond);
    m_pFrame->ReplayDeferred();
    EXPECT_EQ(0, m_pFrame->m_nDeferred);
    // The end of the last throw's length replays nothing more.
    Advance(5000);
    EXPECT_EQ(0, m_pFrame->m_nDeferred);
    // The game is a local object and the frame outlives it, so the frame must let go of the
    // pointer first.
    m_pFrame->SetGameObject(nullptr, nullptr, nullptr);
}

} // namespace

namespace {

// A chat control that refuses to close a number of times.
struct ChatPolls {
    int nRefusals = 0;
    int nAsked = 0;
};
ChatPolls& Polls()
{
    // The control is made by a plain function that takes no test state, so the counters are kept
    // here. They last from test to test until assigned anew.
    static ChatPolls s_polls;
    return s_polls;
}

class RefusingChat : public host::IControlDispatch {
public:
    BOOL Invoke(DISPID id, WORD, const std::vector<host::DispArg>&, host::DispArg* result) override
    {
        LONG value = 0;
        if (id == kChatCanClose) {
            // Counted before comparing, so with two refusals asks 1 and 2 get 0 and ask 3 gets 1.
            ++Polls().nAsked;
            value = Polls().nAsked > Polls().nRefusals ? 1 : 0;
        }
        if (result)
            *result = host::DispArg::Bool(value);
        return TRUE;
    }
};

std::unique_ptr<host::IControlDispatch> MakeRefusingChat(const host::ControlCreateParams&)
{
    return std::make_unique<RefusingChat>();
}

// No frame is made in SetUp, because each test first decides on the connection or the chat
// control. The clock moves in steps of 10 ms to place the repeated asks closely.
class CloseTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        host::EnableTestClock(true, 9000000);
        m_pApp->m_bPlayer = 1;
    }
    void Advance(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            host::AdvanceTestClock(10);
            host::display::PumpUntilIdle();
        }
    }
    bool Gone() const { return !m_pFrame->m_hWnd; }
};

TEST_F(CloseTest, ACloseDuringAHandAsksWhetherToLeave)
{
    MakeFrame();
    Connect();
    m_pApp->SetGameState(1, 1);
    CMessageBoxRecorder rec;
    ::SendMessage(m_pFrame->m_hWnd, WM_CLOSE, 0, 0);
    Advance(300);
    EXPECT_EQ(startup_test::BoxIds(rec), std::vector<UINT>({ IDS_NO_EXIT_DURING_HAND }));
    EXPECT_FALSE(Gone());
    // No bytes at the server end means that no leave was sent while the question stood.
    EXPECT_TRUE(m_pConn->Read(8, 50).empty());
}

TEST_F(CloseTest, AClosedConnectionClosesWithoutAQuestionOrALeave)
{
    MakeFrame();
    CMessageBoxRecorder rec;
    ::SendMessage(m_pFrame->m_hWnd, WM_CLOSE, 0, 0);
    Advance(300);
    EXPECT_TRUE(Gone());
    EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(CloseTest, WhileTheChatRefusesTheWindowWaitsAndKeepsPainting)
{
    Polls() = ChatPolls();
    Polls().nRefusals = 2;
    host::ControlFactory old = host::RegisterControlClass(ZKCHATEX_CLSID, &MakeRefusingChat);
    MakeFrame();
    ::SendMessage(m_pFrame->m_hWnd, WM_CLOSE, 0, 0);
    host::display::PumpUntilIdle();
    EXPECT_EQ(1, Polls().nAsked);
    EXPECT_FALSE(Gone());
    const size_t paints = m_pFrame->Seen_(WM_PAINT).size();
    // The window must paint this while it waits, which fails if the close blocks the message loop.
    m_pFrame->InvalidateRect(nullptr, FALSE);
    Advance(50);
    EXPECT_GT(m_pFrame->Seen_(WM_PAINT).size(), paints);
    Advance(100);
    EXPECT_EQ(2, Polls().nAsked);
    EXPECT_FALSE(Gone());
    // The asks are spread over time: one at once, a second by 150 ms, the third by 270 ms, and
    // that one lets the window go.
    Advance(120);
    EXPECT_EQ(3, Polls().nAsked);
    EXPECT_TRUE(Gone());
    // The registration outlives the test, so the former factory is put back for those that follow.
    host::RegisterControlClass(ZKCHATEX_CLSID, old);
}

} // namespace
