// Whole hands end to end: the client as the hall starts it, inside the test program, against the
// local table server on a fixed wall, played by clicks on the headless screen as a person plays.
#include "tablesrv/deals.h"
#include "tablesrv/play_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using tavktest::Bytes;
using tavktest::WireFrame;

using WholeHandTest = tablesrv_play::PlayTest;

// The own seat discards by clicks and pungs a robot's discard on its plate; the claims it cannot
// take pass.
TEST_F(WholeHandTest, ClicksDiscardAndPungOnThePlate)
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
    int discards = 0;
    while (Sent(GAMEMSG_HAND_RESULT | 0x80000000u).empty() && discards < 20) {
        const bool turn = PumpUntil([&] {
            return !Sent(GAMEMSG_HAND_RESULT | 0x80000000u).empty()
                || (m_pGame->m_nRequestId != m_nAnswered && (m_pGame->m_nRequestFlags & ACTION_TURN)
                    && Own()->GetHandCount() % 3 == 2);
        });
        ASSERT_TRUE(turn) << Lines() << Ids();
        if (!Sent(GAMEMSG_HAND_RESULT | 0x80000000u).empty())
            break;
        Discard(-1);
        if (HasFatalFailure())
            return;
        ++discards;
    }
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
