// A person's clicks against the scripted game server: the server's action requests go through
// the table's own handlers, which offer the buttons and plates; the clicks on the screen answer.
#include "input_fixture.h"

#include "tools/testserver/ScriptedServer.h"

#include <string>

namespace {

using namespace input_test;

std::string Ints(std::initializer_list<int> v)
{
    std::string s;
    for (int n : v)
        s += tavktest::U32(static_cast<uint32_t>(n));
    return s;
}

// The payload's ints from an offset on.
tavktest::FrameCheck Starts(std::initializer_list<int> v)
{
    const std::string want = Ints(v);
    return [want](const tavktest::WireFrame& f, std::string& why) {
        if (f.payload.compare(0, want.size(), want) == 0)
            return true;
        why = "the payload begins otherwise:\n" + tavktest::HexDump(f.payload);
        return false;
    };
}

class ScriptedPlayTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        m_pConn.reset();
        m_pApp->m_socket.Close();
        DealOwn({ 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x201, 0x211, 0x221, 0x301, 0x311, 0x401, 0x411 });
        Own()->m_dwClaimPermission = 0x0F0F0F0F;
        ::SendMessage(m_pFrame->m_hWnd, WM_DEAL_ENDED, 0, 0);
        Settle();
    }
    void TearDown() override
    {
        m_pApp->m_socket.Close();
        InputTest::TearDown();
    }
    bool Attach()
    {
        SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(m_server.Port());
        return c != INVALID_SOCKET && connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0
            && m_pApp->m_socket.Attach(c, FD_ALL_EVENTS);
    }
    // A click at a client point of the frame, the cursor moved there first (from elsewhere: a
    // plate under a cursor that stays is not hovered).
    void Click(POINT pt)
    {
        // Two clicks within the double-click time make a double click.
        testing_zk::PumpFor(GetDoubleClickTime() + 50);
        RECT rc;
        m_pFrame->GetWindowRect(&rc);
        host::display::InjectMouseMove(rc.left + pt.x + 40, rc.top + pt.y - 40);
        host::display::PumpUntilIdle();
        host::display::InjectMouseMove(rc.left + pt.x, rc.top + pt.y);
        host::display::PumpUntilIdle();
        host::display::InjectClick(rc.left + pt.x, rc.top + pt.y);
        host::display::PumpUntilIdle();
    }
    void ClickButton(int i)
    {
        RECT rc;
        m_pFrame->m_buttons[i].GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        host::display::PumpUntilIdle();
    }
    // The plate of the meld type among those shown.
    int Plate(int nType)
    {
        for (int i = 0; i < m_pFrame->m_nPlates; ++i)
            if (m_pFrame->m_pPlates[i]->m_nKind == nType)
                return i;
        return -1;
    }
    POINT PlateCentre(int i)
    {
        CMeldChoiceBox* p = m_pFrame->m_pPlates[i];
        return { p->m_nX + p->m_nCx / 2, p->m_nY + p->m_nCy / 2 };
    }
    void LastDiscard(int nSeat, int nCode)
    {
        m_pGame->m_nLastDiscarder = nSeat;
        m_pGame->m_pLastDiscard = Loose(nCode);
    }

    tavktest::ScriptedServer m_server;
};

} // namespace

TEST_F(ScriptedPlayTest, DiscardChowPungReadyAndWinByClicks)
{
    const int discard = Hand(12)->m_nCode;
    m_server.Timeout(10000)
        .SendFrame(GAMEMSG_ACTION_REQUEST, Ints({ 0, 1, ACTION_TURN, 15 }))
        .ExpectFrame(GAMEMSG_DISCARD, Starts({ 0, 1, discard, 0 }), "the own discard")
        .SendFrame(GAMEMSG_DISCARD, Ints({ 0, 1, discard, 0 }))
        .Sync("chow")
        .SendFrame(GAMEMSG_ACTION_REQUEST, Ints({ 0, 2, ACTION_CHOW | ACTION_PUNG, 15 }))
        .ExpectFrame(GAMEMSG_CHOW, Starts({ 0, 2, 0x231, 0x211, 0x221, 0x231 }), "the chow on its plate")
        .Sync("pung")
        .SendFrame(GAMEMSG_ACTION_REQUEST, Ints({ 0, 3, ACTION_CHOW | ACTION_PUNG, 15 }))
        .ExpectFrame(GAMEMSG_PUNG, Starts({ 0, 3, 0x201, 0x201, 0x201, 0x201 }), "the pung on its plate")
        .Mark("pung sent")
        .SendFrame(GAMEMSG_ACTION_REQUEST, Ints({ 0, 4, ACTION_TURN | ACTION_CALL, 15 }))
        .ExpectFrame(GAMEMSG_CALL, Starts({ 0, 4, 0x301 }), "the ready declaration with its discard")
        .Sync("win")
        .SendFrame(GAMEMSG_ACTION_REQUEST, Ints({ 0, 5, ACTION_TURN | ACTION_WIN, 15 }))
        .ExpectFrame(GAMEMSG_WIN, Starts({ 0, 5 }), "the win claim")
        .Close();
    m_server.Start();
    ASSERT_TRUE(Attach());

    // The own turn: the tile under the cursor rises and the click discards it; the server's
    // echo takes it out of the hand.
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return m_pGame->m_nRequestId == 1; }));
    Click(At(12));
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return Own()->GetHandCount() == 13; })) << m_server.Report();
    Settle();
    Settle();

    // The seat before discards the 4 that the 2-3 waits for: plates for a chow.
    LastDiscard(1, 0x231);
    m_server.Release("chow");
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return Plate(MELD_CHOW) >= 0; })) << m_server.Report();
    EXPECT_TRUE(Visible(BTN_PASS));
    Click(PlateCentre(Plate(MELD_CHOW)));
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return m_pFrame->m_nPlates == 0; }));

    // Another seat's 1 of the pair: a pung.
    LastDiscard(2, 0x201);
    m_server.Release("pung");
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return Plate(MELD_PUNG) >= 0; })) << m_server.Report();
    Click(PlateCentre(Plate(MELD_PUNG)));
    ASSERT_TRUE(m_server.WaitReached("pung sent")) << m_server.Report();

    // The ready declaration: the call button, then the tile to discard with it.
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return m_pGame->m_nRequestId == 4 && Visible(BTN_CALL); }))
        << m_server.Report();
    ClickButton(BTN_CALL);
    ASSERT_EQ(1, m_pFrame->m_bCallMode);
    int at = 0;
    while (at < Own()->GetHandCount() && Hand(at)->m_nCode != 0x301)
        ++at;
    ASSERT_LT(at, Own()->GetHandCount());
    Click(At(at));
    EXPECT_EQ(0, m_pFrame->m_bCallMode);

    // The win button as the request offers it (the hand is no win: the claim goes all the same).
    m_server.Release("win");
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return m_pGame->m_nRequestId == 5; })) << m_server.Report();
    m_pFrame->ShowButton(BTN_WIN, TRUE);
    ClickButton(BTN_WIN);
    EXPECT_TRUE(m_server.Finish(5000)) << m_server.Report();
}
