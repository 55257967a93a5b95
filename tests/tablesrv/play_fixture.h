// The table client as the hall starts it, inside the test program, against the local table
// server: fixed walls, the test clock, and clicks on the headless screen as a person plays.
#pragma once

#include "table/startup_fixture.h"

#include "platform/zksocket_fixture.h"
#include "table/GameMsg.h"
#include "table/GameMsgRecords.h"
#include "table/GameWindows.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MeldChoiceBox.h"
#include "tools/tablesrv/TableRecords.h"
#include "tools/tablesrv/TableServer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tablesrv_play {

// The default game windows, but the multiplier offer answered at once with a chosen index, as
// the multiplier window sends it.
class ChoosingWindows : public IGameWindows {
public:
    CWnd* Create(int nKind, CMainFrame* pFrame) override
    {
        m_pFrame = pFrame;
        return GetDefaultGameWindows()->Create(nKind, pFrame);
    }
    void Destroy(int nKind, CWnd* pWnd) override { GetDefaultGameWindows()->Destroy(nKind, pWnd); }
    void ApplyTheme(int nKind, CWnd* pWnd) override { GetDefaultGameWindows()->ApplyTheme(nKind, pWnd); }
    IItemService* CreateItemService(CMainFrame* pFrame) override
    {
        return GetDefaultGameWindows()->CreateItemService(pFrame);
    }
    void ShowMultipleChoice(CWnd*, DWORD dwChoice, int nSeconds) override
    {
        offers.push_back(dwChoice);
        seconds = nSeconds;
        CGameFrame answer = EncodeMultipleChoice(CMahJongApp::GetOwnSeat(), index);
        if (m_pFrame)
            m_pFrame->SendGameMsg(answer.GetFrame());
    }

    int index = 1;
    int seconds = 0;
    std::vector<DWORD> offers;

private:
    CMainFrame* m_pFrame = nullptr;
};

class PlayTest : public startup_test::StartupTest {
protected:
    void TearDown() override
    {
        EndApp();
        host::EnableTestClock(false);
        if (m_pServer)
            m_pServer->Finish(5000);
        m_pServer.reset();
        SetGameWindows(nullptr);
        StartupTest::TearDown();
    }

    // The server with these options and the client against it, pumped until the table is set up.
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
    static bool PumpUntil(const std::function<bool()>& done, int nSteps = 1200, int nStepMs = 50)
    {
        for (int i = 0; i < nSteps && !done(); ++i) {
            host::display::AdvanceClock(nStepMs);
            testing_zk::PumpFor(2);
        }
        return done();
    }
    bool Reported(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_vLines.begin(), m_vLines.end(), line) != m_vLines.end();
    }
    // The first reported line that starts so, or "".
    std::string ReportedStart(const std::string& start)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& l : m_vLines)
            if (l.rfind(start, 0) == 0)
                return l;
        return "";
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
    std::vector<tavktest::WireFrame> Sent(uint32_t id) const
    {
        std::vector<tavktest::WireFrame> out;
        for (const tavktest::WireFrame& f : m_pServer->Received())
            if (f.id == id)
                out.push_back(f);
        return out;
    }
    // The ids the client sent, in order.
    std::string Ids() const
    {
        std::string s;
        char buf[16];
        for (const tavktest::WireFrame& f : m_pServer->Received()) {
            std::snprintf(buf, sizeof buf, " %X", f.id);
            s += buf;
        }
        return s + "\n";
    }
    static int Word(const tavktest::WireFrame& f, size_t i)
    {
        int v = 0;
        if (f.payload.size() >= 4 * (i + 1))
            std::memcpy(&v, f.payload.data() + 4 * i, 4);
        return v;
    }

    CMahjongClientPlayer* Own() { return m_pGame->GetClientPlayer(m_pGame->GetOwnSeat()); }
    CMahjongClientPlayer* Seat(int seat) { return m_pGame->GetClientPlayer(seat); }
    bool Holds(int nCode)
    {
        for (int i = 0; i < Own()->GetHandCount(); ++i)
            if (Own()->GetHandTile(i)->m_nCode == nCode)
                return true;
        return false;
    }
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
        ASSERT_TRUE(PumpUntil([&] { return b.IsWindowVisible() && b.IsWindowEnabled(); }, 200)) << nButton << Log();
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
    // The client at a table of these options, through the deal to the first turn.
    void PlayDealt(const tavktest::TableOptions& options)
    {
        Play(options);
        if (!HasFatalFailure())
            ReadyAndDeal();
    }
    // The win button as soon as it is offered.
    void WinByButton()
    {
        CSkinButton& win = m_pFrame->m_buttons[BTN_WIN];
        ASSERT_TRUE(PumpUntil([&] { return win.IsWindowVisible() != FALSE; })) << Lines() << Ids() << Log();
        ClickButton(BTN_WIN);
    }
    // The own seat won the first hand and the client acknowledged its result.
    bool OwnWinAcknowledged()
    {
        return PumpUntil([&] { return !Sent(GAMEMSG_HAND_RESULT | 0x80000000u).empty(); })
            && !ReportedStart("hand 1 over: seat 0 wins with ").empty();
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
    // The hand's motions (a meld's closing up) end before the hand can be clicked.
    bool HandSettles()
    {
        return PumpUntil([&] {
            for (int i = 0; i < Own()->GetHandCount(); ++i)
                if (CMahjongClientTile* x = Own()->GetHandTile(i); x && x->GetMoveId() != 0)
                    return false;
            return true;
        });
    }
    // A click on the hand tile of this code at its slot.
    void ClickHandTile(int nCode)
    {
        ASSERT_TRUE(HandSettles());
        int at = -1;
        for (int i = 0; i < Own()->GetHandCount(); ++i)
            if (Own()->GetHandTile(i)->m_nCode == nCode)
                at = i;
        ASSERT_GE(at, 0) << std::hex << nCode;
        CMahjongClientTile* t = Own()->GetHandTile(at);
        POINT pt {};
        bool found = false;
        for (int slot = 0; slot < 17 && !found; ++slot)
            found = Own()->GetHandSlotPos(slot, &pt) && pt.x == t->m_nX;
        ASSERT_TRUE(found) << std::hex << nCode;
        ClickAt({ pt.x + t->m_nCx / 2, pt.y + t->m_nCy / 2 });
    }
    // The own discard of the hand tile of this code (-1: the drawn one), clicked at its slot.
    void Discard(int nCode)
    {
        ASSERT_TRUE(AwaitRequest(ACTION_TURN)) << Lines() << Ids() << Log();
        if (nCode < 0)
            nCode = Own()->GetHandTile(Own()->GetHandCount() - 1)->m_nCode;
        const size_t before = Sent(GAMEMSG_DISCARD).size();
        // The tile rises under the cursor first; a loaded machine may take the first click before
        // the hand has settled, so it may need another.
        auto sent = [&] { return Sent(GAMEMSG_DISCARD).size() > before; };
        for (int tries = 0; tries < 3 && !sent(); ++tries) {
            ClickHandTile(nCode);
            if (HasFatalFailure())
                return;
            PumpUntil(sent, 40);
        }
        ASSERT_TRUE(sent()) << std::hex << nCode;
        EXPECT_EQ(nCode, Word(Sent(GAMEMSG_DISCARD).back(), 2));
    }
    // Nobody claims (the drawn hand's wall): the own drawn tile is discarded by a click every own
    // turn until the client acknowledged this many hand results, at most nMax times; the discards.
    int DiscardUntilResults(size_t nResults, int nMax)
    {
        auto over = [&] { return Sent(GAMEMSG_HAND_RESULT | 0x80000000u).size() >= nResults; };
        int discards = 0;
        while (!over() && discards < nMax) {
            const bool turn = PumpUntil([&] {
                return over()
                    || (m_pGame->m_nRequestId != m_nAnswered && (m_pGame->m_nRequestFlags & ACTION_TURN)
                        && Own()->GetHandCount() % 3 == 2);
            });
            if (!turn) {
                ADD_FAILURE() << "no own turn and no result" << Lines() << Ids();
                break;
            }
            if (over())
                break;
            Discard(-1);
            if (::testing::Test::HasFatalFailure())
                break;
            ++discards;
        }
        return discards;
    }
    // A click on the offered plate of this meld type.
    void ClickPlate(int nMeldType)
    {
        CMeldChoiceBox* plate = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (int i = 0; i < m_pFrame->m_nPlates && !plate; ++i)
                    if (m_pFrame->m_pPlates[i]->m_nKind == nMeldType)
                        plate = m_pFrame->m_pPlates[i];
                return plate != nullptr;
            },
            200))
            << "no plate of type " << nMeldType << Lines();
        ClickAt({ plate->m_nX + plate->m_nCx / 2, plate->m_nY + plate->m_nCy / 2 });
    }
    void Save(const char* name)
    {
        PumpUntil([] { return false; }, 10);
        EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/" + name).c_str()));
    }

    std::unique_ptr<tavktest::TableServer> m_pServer;
    ChoosingWindows m_windows; // installed by a test that wants it; outlives the client
    CMainFrame* m_pFrame = nullptr;
    CMahjongClientObj* m_pGame = nullptr;
    int m_nAnswered = -1;
    std::mutex m_mutex;
    std::vector<std::string> m_vLines;
};

} // namespace tablesrv_play
