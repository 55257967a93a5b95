// Whole hands end to end: the client as the hall starts it, inside the test program, against the
// local table server on a fixed wall, played by clicks on the headless screen as a person plays.
#include "startup_fixture.h"

#include "platform/zksocket_fixture.h"
#include "table/GameMsg.h"
#include "table/GameMsgRecords.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MeldChoiceBox.h"
#include "tablesrv/deals.h"
#include "tools/tablesrv/TableServer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using startup_test::StartupTest;
using tavktest::Bytes;
using tavktest::WireFrame;

class WholeHandTest : public StartupTest {
protected:
    void TearDown() override
    {
        EndApp();
        host::EnableTestClock(false);
        if (m_pServer)
            m_pServer->Finish(5000);
        m_pServer.reset();
        StartupTest::TearDown();
    }

    // The server on this wall and the client against it, pumped until the table is set up.
    void Play(tavktest::TableOptions options)
    {
        options.paceMs = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vLines.clear();
        }
        options.report = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vLines.push_back(line);
        };
        m_pServer = std::make_unique<tavktest::TableServer>(options);
        ASSERT_TRUE(m_pServer->Start());
        SetLaunch(1, m_pServer->Port());
        ASSERT_TRUE(Start()) << Log();
        host::EnableTestClock(true, 5000000);
        ASSERT_TRUE(PumpUntil([&] { return Reported("table set up"); })) << Log();
        m_pFrame = m_pApp->GetMainFrame();
        ASSERT_NE(nullptr, m_pFrame);
        m_pGame = m_pFrame->GetMahJongObj();
        ASSERT_NE(nullptr, m_pGame);
    }
    // Pumps with the clock moving until done holds (at most about a minute of table time).
    static bool PumpUntil(const std::function<bool()>& done, int nSteps = 1200)
    {
        for (int i = 0; i < nSteps && !done(); ++i) {
            host::display::AdvanceClock(50);
            testing_zk::PumpFor(2);
        }
        return done();
    }
    bool Reported(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_vLines.begin(), m_vLines.end(), line) != m_vLines.end();
    }
    std::string Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const std::string& l : m_vLines)
            all += l + "\n";
        return all;
    }
    // The frames of this id the client sent so far.
    std::vector<WireFrame> Sent(uint32_t id) const
    {
        std::vector<WireFrame> out;
        for (const WireFrame& f : m_pServer->Received())
            if (f.id == id)
                out.push_back(f);
        return out;
    }
    static int Word(const WireFrame& f, size_t i)
    {
        int v = 0;
        if (f.payload.size() >= 4 * (i + 1))
            std::memcpy(&v, f.payload.data() + 4 * i, 4);
        return v;
    }

    CMahjongClientPlayer* Own() { return m_pGame->GetClientPlayer(m_pGame->GetOwnSeat()); }
    // A click at a point of the table window, the cursor moving there first as a hand does.
    void ClickAt(POINT pt)
    {
        RECT frame;
        m_pFrame->GetWindowRect(&frame);
        host::display::InjectMouseMove(frame.left + pt.x, frame.top + pt.y);
        host::display::PumpUntilIdle();
        host::display::InjectClick(frame.left + pt.x, frame.top + pt.y);
        host::display::PumpUntilIdle();
    }
    void ClickButton(int nButton)
    {
        CSkinButton& b = m_pFrame->m_buttons[nButton];
        ASSERT_TRUE(PumpUntil([&] { return b.IsWindowVisible() && b.IsWindowEnabled(); }, 100)) << nButton;
        RECT rc;
        b.GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        host::display::PumpUntilIdle();
    }
    // The ready button, then the shuffle and the deal to their end.
    void ReadyAndDeal()
    {
        ClickButton(BTN_READY);
        ASSERT_TRUE(PumpUntil([&] {
            return !Sent(GAMEMSG_DEAL | 0x80000000u).empty() && !m_pGame->IsDealing()
                && m_pFrame->m_mouseHandlers[0] != nullptr;
        })) << Lines()
            << Log();
    }
    // Waits for a request to the own seat that asks for one of these actions and was not answered.
    bool AwaitRequest(int nFlags)
    {
        const bool got = PumpUntil([&] {
            return m_pGame->m_nRequestId != m_nAnswered && (m_pGame->m_nRequestFlags & nFlags) != 0
                && (nFlags != ACTION_TURN || Own()->GetHandCount() % 3 == 2);
        });
        m_nAnswered = m_pGame->m_nRequestId;
        PumpUntil([] { return false; }, 4); // the prompt's motions settle
        return got;
    }
    // The own discard of the hand tile of this code, clicked at its slot.
    void Discard(int nCode)
    {
        ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Log();
        // The hand's motions (a meld's closing up) end before the hand can be clicked.
        ASSERT_TRUE(PumpUntil([&] {
            for (int i = 0; i < Own()->GetHandCount(); ++i)
                if (CMahjongClientTile* x = Own()->GetHandTile(i); x && x->IsMoving())
                    return false;
            return true;
        }));
        // -1: the hand's last tile, the drawn one.
        if (nCode < 0)
            nCode = Own()->GetHandTile(Own()->GetHandCount() - 1)->m_nCode;
        int at = -1;
        for (int i = 0; i < Own()->GetHandCount(); ++i)
            if (Own()->GetHandTile(i)->m_nCode == nCode)
                at = i;
        ASSERT_GE(at, 0) << std::hex << nCode;
        // The slot the tile stands in.
        CMahjongClientTile* t = Own()->GetHandTile(at);
        POINT pt {};
        bool found = false;
        for (int slot = 0; slot < 14 && !found; ++slot)
            found = Own()->GetHandSlotPos(slot, &pt) && pt.x == t->m_nX;
        ASSERT_TRUE(found) << std::hex << nCode;
        const size_t before = Sent(GAMEMSG_DISCARD).size();
        ClickAt({ pt.x + t->m_nCx / 2, pt.y + t->m_nCy / 2 });
        ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_DISCARD).size() > before; }, 100)) << std::hex << nCode;
        EXPECT_EQ(nCode, Word(Sent(GAMEMSG_DISCARD).back(), 2));
    }
    // The ids the client sent, in order.
    std::string Ids() const
    {
        std::string s;
        char buf[16];
        for (const WireFrame& f : m_pServer->Received()) {
            std::snprintf(buf, sizeof buf, " %X", f.id);
            s += buf;
        }
        return s;
    }
    void Save(const char* name)
    {
        PumpUntil([] { return false; }, 10);
        EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/" + name).c_str()));
    }

    std::unique_ptr<tavktest::TableServer> m_pServer;
    CMainFrame* m_pFrame = nullptr;
    CMahjongClientObj* m_pGame = nullptr;
    int m_nAnswered = -1;
    std::mutex m_mutex;
    std::vector<std::string> m_vLines;
};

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
