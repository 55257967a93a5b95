// Whole hands end to end: the client as the hall starts it, inside the test program, against the
// local table server on a fixed wall, played by clicks on the headless screen as a person plays.
#include "host/base/time.h"
#include "table/TableFrame.h"
#include "tablesrv/deals.h"
#include "tablesrv/play_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tavktest::Bytes;
using tavktest::WireFrame;

using WholeHandTest = tablesrv_play::PlayTest;

// What the frame's dispatcher handled, and in what state of the table it found each record.
struct Handled {
    uint32_t id;
    int first; // the payload's first word: a seat, a notice's sub-code
    DWORD tick;
    bool dealing;
    bool held; // something held the messages back when it was handled
    int ownHand;
};
std::vector<Handled> g_handled;
CMainFrame* g_pWatched = nullptr;

BOOL NoteHandled(const char*, const MsgHeader* pRecord)
{
    CMahjongClientObj* game = g_pWatched ? g_pWatched->GetMahJongObj() : nullptr;
    const size_t at = (pRecord->id & 0x80000000u) ? 12 : 8;
    auto word = [&](size_t i) {
        int v = 0;
        if (pRecord->len >= 4 * (i + 1))
            std::memcpy(&v, reinterpret_cast<const BYTE*>(pRecord) + at + 4 * i, 4);
        return v;
    };
    CMahJongPlayer* own = game ? game->m_apPlayer[game->GetOwnSeat()] : nullptr;
    g_handled.push_back({ pRecord->id, word(0), GetTickCount(), game && game->IsDealing(),
        g_pWatched && g_pWatched->IsHoldingMessages(), own ? own->m_nHandCount : -1 });
    return TRUE;
}

// The deal worker's pauses pass in table time, as the animations do: on the test clock its Sleep
// waits until the test has moved the clock on (at most about two seconds), where it would move
// the clock itself and outrun the render thread. The interface thread's sleeps move it as before.
host::PFN_SLEEP_HOOK g_pfnHostSleep = nullptr;
DWORD g_dwInterfaceThread = 0;

bool PacedSleep(DWORD ms)
{
    if (g_pfnHostSleep && g_pfnHostSleep(ms))
        return true;
    if (GetCurrentThreadId() == g_dwInterfaceThread || !host::TestClockEnabled())
        return false;
    const DWORD until = GetTickCount() + ms;
    for (int i = 0; i < 2000 && static_cast<int>(until - GetTickCount()) > 0; ++i)
        usleep(1000);
    return true;
}

// Where the deal-start notice goes: dropped, after the deal's reply as the server sends it, or
// before the deal record.
enum class DealNotice { None, AfterReply, BeforeDeal };

std::function<std::vector<Bytes>(const Bytes&)> MoveDealNotice(DealNotice where)
{
    return [where](const Bytes& frame) {
        uint32_t id = 0, sub = 0;
        std::memcpy(&id, frame.data(), 4);
        if (frame.size() >= 12)
            std::memcpy(&sub, frame.data() + 8, 4);
        if (id == GAMEMSG_NOTICE && sub == 3 && where != DealNotice::AfterReply)
            return std::vector<Bytes> {};
        if (id == GAMEMSG_DEAL && where == DealNotice::BeforeDeal)
            return std::vector<Bytes> { tavktest::EncodeNotice(3, 0), frame };
        return std::vector<Bytes> { frame };
    };
}

class DealFlowTest : public WholeHandTest {
protected:
    void SetUp() override
    {
        WholeHandTest::SetUp();
        g_handled.clear();
        m_pfnOld = CMainFrame::SetGameMsgProbe(&NoteHandled);
    }
    void TearDown() override
    {
        CMainFrame::SetGameMsgProbe(m_pfnOld);
        g_pWatched = nullptr;
        WholeHandTest::TearDown();
        if (g_pfnHostSleep)
            host::SetSleepHook(g_pfnHostSleep);
        g_pfnHostSleep = nullptr;
    }
    void PlayFirstDiscard(bool bKong, DealNotice where)
    {
        tavktest::TableOptions options;
        options.deal = tablesrv_deals::FirstDiscardDeal(bKong).Order();
        options.firstBanker = tablesrv_deals::FirstDiscardDeal::kBanker;
        options.outgoing = MoveDealNotice(where);
        g_pWatched = nullptr; // the last round's frame is gone
        Play(options);
        if (HasFatalFailure())
            return;
        g_pWatched = m_pFrame;
        // The app's threads are running: the thread machinery's hook is in place to be chained.
        if (!g_pfnHostSleep) {
            g_dwInterfaceThread = GetCurrentThreadId();
            g_pfnHostSleep = host::SetSleepHook(&PacedSleep);
        }
        ClickButton(BTN_READY);
    }
    // The records handled from the deal record on.
    std::vector<Handled> SinceTheDeal() const
    {
        auto it
            = std::find_if(g_handled.begin(), g_handled.end(), [](const Handled& h) { return h.id == GAMEMSG_DEAL; });
        return std::vector<Handled>(it, g_handled.end());
    }
    std::string Trace() const
    {
        std::string s;
        char buf[96];
        for (const Handled& h : g_handled) {
            std::snprintf(buf, sizeof buf, "%X (%d) at %lu dealing %d held %d hand %d\n", h.id, h.first,
                static_cast<unsigned long>(h.tick), h.dealing, h.held, h.ownHand);
            s += buf;
        }
        return s;
    }

    CMainFrame::PFN_GAMEMSG_PROBE m_pfnOld = nullptr;
};

// The robots at full speed: the banker's first discard after the deal offers the own seat its
// pung (and on the other wall its exposed kong as well) with all thirteen tiles in hand, and a
// click on the plate makes the meld; without the deal-start notice and with it.
TEST_F(DealFlowTest, TheFirstDiscardIsClaimedOnItsPlateWithTheWholeHand)
{
    for (const bool bKong : { false, true }) {
        for (const DealNotice where : { DealNotice::None, DealNotice::AfterReply }) {
            SCOPED_TRACE(std::string(bKong ? "kong" : "pung") + (where == DealNotice::None ? "" : ", notice"));
            g_handled.clear();
            PlayFirstDiscard(bKong, where);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Trace();
            const int own = m_pGame->GetOwnSeat();
            auto claim = std::find_if(g_handled.begin(), g_handled.end(),
                [own](const Handled& h) { return h.id == GAMEMSG_ACTION_REQUEST && h.first == own; });
            ASSERT_NE(claim, g_handled.end());
            EXPECT_EQ(13, claim->ownHand) << Trace();
            EXPECT_EQ(tablesrv_deals::FirstDiscardDeal::kThrown, m_pGame->GetLastDiscardTile()->m_nCode);
            const int nPlates = bKong ? 2 : 1;
            ASSERT_TRUE(PumpUntil([&] { return m_pFrame->m_nPlates == nPlates; }, 100)) << m_pFrame->m_nPlates;
            // The deal's end, when it comes after the plates, leaves them the clicks.
            PumpUntil([] { return false; }, 20);
            const int nKind = bKong ? MELD_EXPOSED_KONG : MELD_PUNG;
            CMeldChoiceBox* plate = nullptr;
            for (int i = 0; i < nPlates; ++i)
                if (m_pFrame->m_pPlates[i]->m_nKind == nKind)
                    plate = m_pFrame->m_pPlates[i];
            ASSERT_NE(nullptr, plate);
            ClickAt({ plate->m_nX + plate->m_nCx / 2, plate->m_nY + plate->m_nCy / 2 });
            const uint32_t id = bKong ? GAMEMSG_KONG : GAMEMSG_PUNG;
            ASSERT_TRUE(PumpUntil([&] { return !Sent(id).empty(); }, 100)) << Log();
            EXPECT_EQ(tablesrv_deals::FirstDiscardDeal::kThrown, Word(Sent(id)[0], 2));
            ASSERT_TRUE(PumpUntil([&] { return Own()->GetMeldCount() == 1; })) << Lines();
            EXPECT_EQ(nKind, Own()->GetMeldType(0));
            // A pung leaves eleven; a kong ten and its replacement.
            ASSERT_TRUE(PumpUntil([&] { return Own()->GetHandCount() == 11; }));
            // Every hold ends, each released by the one that took it.
            EXPECT_TRUE(PumpUntil([&] { return !m_pFrame->IsHoldingMessages(); }, 100));
            EXPECT_EQ(std::string::npos, Log().find("【CMainFrame::OnMessageFlow】")) << Log();
            EndApp();
            m_pServer.reset();
            m_nAnswered = -1;
        }
    }
}

// The client ended during the deal animation, as a termination signal ends it (its main window
// goes first): the frame stops and joins the deal worker before its view, its lookups and the
// game go, and the worker touches none of them after the stop. The worker's pauses are held
// after a number of steps, so that the end comes while it deals; the thread sanitizer runs it too.
std::atomic<bool> g_bHoldDeal { false };
std::atomic<int> g_nDealSteps { 0 };
std::atomic<int> g_nStepsLet { 0 };
DWORD g_dwTestThread = 0;

bool HoldDealPause(DWORD)
{
    if (GetCurrentThreadId() == g_dwTestThread || g_nDealSteps.fetch_add(1) < g_nStepsLet.load())
        return false;
    while (g_bHoldDeal.load())
        usleep(1000);
    return false;
}

class DealEndConcurrency : public WholeHandTest {
protected:
    void TearDown() override
    {
        g_bHoldDeal = false;
        host::SetSleepHook(m_pfnOldSleep);
        WholeHandTest::TearDown();
    }
    host::PFN_SLEEP_HOOK m_pfnOldSleep = nullptr;
};

TEST_F(DealEndConcurrency, EndingTheClientDuringTheDealStopsAndJoinsTheWorkerFirst)
{
    g_dwTestThread = GetCurrentThreadId();
    for (int steps : { 0, 4, 13 }) {
        SCOPED_TRACE(steps);
        tavktest::TableOptions options;
        options.deal = tablesrv_deals::WinningDeal().Order();
        CMessageBoxRecorder boxes;
        Play(options);
        if (HasFatalFailure())
            return;
        g_nDealSteps = 0;
        g_nStepsLet = steps;
        g_bHoldDeal = true;
        m_pfnOldSleep = host::SetSleepHook(&HoldDealPause);
        ClickButton(BTN_READY);
        ASSERT_TRUE(PumpUntil([&] { return m_pGame->IsDealing() && g_nDealSteps.load() > steps; }))
            << Lines() << Log();
        g_bHoldDeal = false;
        m_pFrame->DestroyWindow();
        host::SetSleepHook(m_pfnOldSleep);
        m_pFrame = nullptr;
        m_pGame = nullptr;
        EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
        EXPECT_EQ(nullptr, GetTableFrame());
        EndApp();
        m_pServer.reset();
        m_nAnswered = -1;
    }
}

// Between the deal record and the deal's end no record is handled: none before the worker's
// last resume, none during the deal-start notice's 600 ms, whether the notice comes after the
// deal's reply or before the deal.
TEST_F(DealFlowTest, NoRecordIsHandledWhileTheDealOrItsNoticeHoldsThem)
{
    for (const DealNotice where : { DealNotice::AfterReply, DealNotice::BeforeDeal }) {
        SCOPED_TRACE(where == DealNotice::AfterReply ? "notice after the reply" : "notice before the deal");
        g_handled.clear();
        PlayFirstDiscard(false, where);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Trace();
        ASSERT_TRUE(PumpUntil([&] { return m_pFrame->m_nPlates == 1; }, 100));
        const std::vector<Handled> since = SinceTheDeal();
        ASSERT_FALSE(since.empty()) << Trace();
        auto notice = std::find_if(g_handled.begin(), g_handled.end(),
            [](const Handled& h) { return h.id == GAMEMSG_NOTICE && h.first == 3; });
        ASSERT_NE(notice, g_handled.end()) << Trace();
        int nDuringDeal = 0, nDuringPause = 0, nHeld = 0;
        for (auto it = g_handled.begin(); it != g_handled.end(); ++it) {
            nHeld += it->held ? 1 : 0;
            if (it > notice && it->tick - notice->tick < 600)
                ++nDuringPause;
        }
        for (const Handled& h : since)
            nDuringDeal += h.dealing ? 1 : 0;
        EXPECT_EQ(0, nDuringDeal) << Trace();
        EXPECT_EQ(0, nDuringPause) << Trace();
        EXPECT_EQ(0, nHeld) << Trace();
        // The records after the deal found the whole deal done.
        for (const Handled& h : since) {
            if (h.id != GAMEMSG_DEAL) {
                EXPECT_EQ(13, h.ownHand) << std::hex << h.id;
            }
        }
        EndApp();
        m_pServer.reset();
        m_nAnswered = -1;
    }
}

// The own seat discards by clicks and pungs a robot's discard on its plate; the claims it cannot
// take pass. A whole hand's threads (the render thread, the deal worker, the sound worker) run
// beside the interface thread here: the thread sanitizer runs it too.
class WholeHandConcurrency : public WholeHandTest { };

TEST_F(WholeHandConcurrency, ClicksDiscardAndPungOnThePlate)
{
    tavktest::TableOptions options;
    options.deal = tablesrv_deals::WinningDeal().Order();
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ReadyAndDeal();
    ASSERT_EQ(14, Own()->GetHandCount());
    Save("e2e_dealt_table.png");

    Discard(0x301);
    // Seat 3 throws 9m: the pung's plate is offered with the pass button.
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->m_nPlates == 1; }, 100));
    EXPECT_TRUE(m_pFrame->m_buttons[BTN_PASS].IsWindowVisible());
    Save("e2e_claim_offer.png");
    CMeldChoiceBox* plate = m_pFrame->m_pPlates[0];
    ClickAt({ plate->m_nX + plate->m_nCx / 2, plate->m_nY + plate->m_nCy / 2 });
    ASSERT_TRUE(PumpUntil([&] { return !Sent(GAMEMSG_PUNG).empty(); }, 100)) << Log();
    EXPECT_EQ(0x083, Word(Sent(GAMEMSG_PUNG)[0], 2));
    ASSERT_TRUE(PumpUntil([&] { return Own()->GetMeldCount() == 1; })) << Lines();
    EXPECT_EQ(11, Own()->GetHandCount());

    // After the pung the hand closes up and its tiles take clicks again.
    Discard(0x331);
    EXPECT_TRUE(boxes.boxes.empty());
}

// After its pung the own seat passes twice and wins on the seat before's tile by the win
// button: the win is decided, the result taken and acknowledged, the hands laid open.
TEST_F(WholeHandTest, AfterItsPungTheOwnSeatWinsOnTheButton)
{
    tavktest::TableOptions options;
    options.deal = tablesrv_deals::WinningDeal().Order();
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ReadyAndDeal();
    Discard(0x301);
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->m_nPlates == 1; }, 100));
    CMeldChoiceBox* plate = m_pFrame->m_pPlates[0];
    ClickAt({ plate->m_nX + plate->m_nCx / 2, plate->m_nY + plate->m_nCy / 2 });
    const size_t passes = Sent(GAMEMSG_ACTION_REPLY).size();
    Discard(0x331);
    // Seat 3's 7p and seat 2's red dragon offer nothing: the client passes them itself. Seat
    // 1's 9p completes the hand: the win button is offered beside pass.
    CSkinButton& win = m_pFrame->m_buttons[BTN_WIN];
    ASSERT_TRUE(PumpUntil([&] { return win.IsWindowVisible() != FALSE; })) << Lines() << Ids() << Log();
    EXPECT_EQ(passes + 2, Sent(GAMEMSG_ACTION_REPLY).size());
    EXPECT_TRUE(m_pFrame->m_buttons[BTN_PASS].IsWindowVisible());
    EXPECT_EQ(0x281, m_pGame->GetLastDiscardTile()->m_nCode);
    ClickButton(BTN_WIN);
    ASSERT_TRUE(PumpUntil([&] { return !Sent(GAMEMSG_WIN).empty(); }, 100)) << Ids() << Log();
    ASSERT_TRUE(PumpUntil([&] { return !Sent(GAMEMSG_HAND_RESULT | 0x80000000u).empty(); })) << Lines() << Log();
    EXPECT_NE(std::string::npos, Lines().find("hand 1 over: seat 0 wins with ")) << Lines();
    Save("e2e_win_open_hands.png");
    EXPECT_TRUE(boxes.boxes.empty());
}

// Nobody can claim: the own seat discards its drawn tile by a click every turn until the wall
// runs out; the drawn hand's result is taken and acknowledged and the hands are laid open.
TEST_F(WholeHandTest, ADrawnHandPlayedByClicksToItsResult)
{
    tavktest::TableOptions options;
    options.deal = tablesrv_deals::DrawnDeal().Order();
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ReadyAndDeal();
    const int discards = DiscardUntilResults(1, 20);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(17, discards) << "the banker's first discard and its sixteen draws";
    EXPECT_TRUE(Reported("hand 1 over: drawn")) << Lines();
    ASSERT_FALSE(Sent(GAMEMSG_HAND_RESULT | 0x80000000u).empty());
    Save("e2e_open_hands.png");
    EXPECT_TRUE(boxes.boxes.empty());
}

// The server goes in the middle of the hand: the connection's loss is reported (string 29900),
// no leave was sent, and the client closes cleanly with its render thread joined.
TEST_F(WholeHandTest, TheServerClosingMidHandIsReportedAndTheClientEndsCleanly)
{
    tavktest::TableOptions options;
    options.deal = tablesrv_deals::DrawnDeal().Order();
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ReadyAndDeal();
    Discard(-1);
    EXPECT_TRUE(Sent(514).empty());
    m_pServer.reset();
    ASSERT_TRUE(PumpUntil([&] { return !boxes.boxes.empty(); }, 200)) << Log();
    EXPECT_EQ(std::vector<UINT> { 29900 }, startup_test::BoxIds(boxes));
    // The client ends: its window goes, and the frame's teardown joins the render thread.
    m_pFrame = nullptr;
    m_pGame = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return m_pApp->m_pMainWnd == nullptr; }, 200));
    EndApp();
    EXPECT_EQ(nullptr, m_pApp);
}

// Records of handled ids cut short on the way: each is dropped with a log line and the hand goes
// on to the own next turn. A frame whose length passes the socket's limit closes the connection
// with string 29906.
TEST_F(WholeHandTest, MalformedRecordsAreDroppedAndAnOverlongFrameCloses)
{
    struct Case {
        uint32_t id;
        const char* logged;
    };
    for (const Case c : { Case { GAMEMSG_DRAW, "【CMainFrame::OnDrawTile】a short draw record: dropped" },
             Case { GAMEMSG_ACTION_REQUEST, "【CMainFrame::OnActionRequest】a short action request: dropped" } }) {
        SCOPED_TRACE(c.logged);
        bool done = false;
        tavktest::TableOptions options;
        options.deal = tablesrv_deals::DrawnDeal().Order();
        // The first such record of a robot's turn loses its last byte.
        options.outgoing = [&done, c](const Bytes& frame) {
            uint32_t id = 0, seat = 0;
            std::memcpy(&id, frame.data(), 4);
            if (frame.size() >= 12)
                std::memcpy(&seat, frame.data() + 8, 4);
            if (done || id != c.id || seat == 0)
                return std::vector<Bytes> { frame };
            done = true;
            Bytes cut(frame.begin(), frame.end() - 1);
            const uint32_t len = static_cast<uint32_t>(cut.size() - 8);
            std::memcpy(cut.data() + 4, &len, 4);
            return std::vector<Bytes> { cut };
        };
        CMessageBoxRecorder boxes;
        Play(options);
        if (HasFatalFailure())
            return;
        ReadyAndDeal();
        Discard(-1);
        Discard(-1);
        EXPECT_TRUE(done);
        EXPECT_NE(std::string::npos, Log().find(c.logged)) << Log();
        EXPECT_TRUE(boxes.boxes.empty());
        EndApp();
        m_pServer.reset();
        m_nAnswered = -1;
    }

    bool sent = false;
    tavktest::TableOptions options;
    options.deal = tablesrv_deals::DrawnDeal().Order();
    options.outgoing = [&sent](const Bytes& frame) {
        uint32_t id = 0;
        std::memcpy(&id, frame.data(), 4);
        if (sent || id != GAMEMSG_DRAW)
            return std::vector<Bytes> { frame };
        sent = true;
        Bytes huge = frame;
        const uint32_t len = 0x7FFFFFF0u;
        std::memcpy(huge.data() + 4, &len, 4);
        return std::vector<Bytes> { huge };
    };
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ReadyAndDeal();
    Discard(-1);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.boxes.empty(); }, 200)) << Log();
    EXPECT_EQ(std::vector<UINT> { 29906 }, startup_test::BoxIds(boxes));
}

} // namespace
