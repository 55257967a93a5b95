// The table window's handlers of the set-up, the hand's end, notices, players, purchases and
// items: a whole set-up and hand end against the scripted server, then each handler fed its
// records directly on a table the set-up made.
#include "frame_fixture.h"
#include "startup_fixture.h"

#include "host/item_server_double.h"
#include "platform/AvatarWnd.h"
#include "platform/OpenLink.h"
#include "platform/zksocket_fixture.h"
#include "table/GameMsg.h"
#include "table/GameWindows.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "tools/tablesrv/TableRecords.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using startup_test::StartupTest;
using tavktest::Bytes;
using tavktest::ScriptedServer;
using tavktest::U32;
using tavktest::WireFrame;

// The hidden plain windows, with the game windows' entry points recorded; ShowResult answers 7.
class CRecordingWindows : public IGameWindows {
public:
    CWnd* Create(int nKind, CMainFrame* pFrame) override
    {
        if (nKind == m_nFailKind)
            return nullptr;
        return GetDefaultGameWindows()->Create(nKind, pFrame);
    }
    void Destroy(int nKind, CWnd* pWnd) override { GetDefaultGameWindows()->Destroy(nKind, pWnd); }
    void ApplyTheme(int, CWnd*) override { }
    IItemService* CreateItemService(CMainFrame* pFrame) override
    {
        return GetDefaultGameWindows()->CreateItemService(pFrame);
    }
    int ShowResult(CWnd*, const MsgHeader* pRecord) override
    {
        Note("result " + Hex(pRecord->id));
        return 7;
    }
    void AddHandRow(CWnd*, int nHand, const int* anScore, const EvalResult* pEval) override
    {
        Note("row " + std::to_string(nHand) + " " + std::to_string(anScore[0]) + " " + std::to_string(anScore[1])
            + (pEval ? " eval" : ""));
    }
    void ResetAward(CWnd*) override { Note("award reset"); }
    void ShowWinFailFans(CWnd*, const EvalResult*, int nSeconds) override { Note("fans " + std::to_string(nSeconds)); }
    void SetHelpPage(CWnd*, LPCSTR pszUrl) override { Note(std::string("help ") + pszUrl); }
    void ShowScoreAtLayout(CWnd*) override { Note("score shown"); }
    void EnableFanHelperReset(CWnd*, BOOL b) override { Note(b ? "reset on" : "reset off"); }
    void SetFanHelperResetBlink(CWnd*, BOOL b) override { Note(b ? "blink on" : "blink off"); }

    void Note(const std::string& s) { m_vCalls.push_back(s); }
    bool Saw(const std::string& s) const
    {
        for (const std::string& c : m_vCalls)
            if (c == s)
                return true;
        return false;
    }
    static std::string Hex(DWORD v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "0x%X", v);
        return b;
    }
    std::vector<std::string> m_vCalls;
    int m_nFailKind = -1;
};

tavktest::BaseInfo FourSeats()
{
    tavktest::BaseInfo info;
    info.tileSets = 0x1F;
    info.stacksPerGrab = 2;
    info.grabPasses = 3;
    info.bankerSkip = 3;
    const char* names[] = { "player", "south", "west", "north" };
    for (int i = 0; i < 4; ++i) {
        tavktest::TableSeat s;
        s.userName = names[i];
        s.secondName = std::string(names[i]) + "2";
        s.voiceSet = i;
        s.balance = 100 * (i + 1);
        info.seats.push_back(s);
    }
    return info;
}

tavktest::ReadyReply OwnReady(int nHand)
{
    tavktest::ReadyReply r;
    r.seat = 0;
    r.handNumber = nHand;
    return r;
}

// A check that the client's frame carries these ints from the payload's start.
tavktest::FrameCheck Ints(std::vector<int> want)
{
    return [want](const WireFrame& f, std::string& why) {
        for (size_t i = 0; i < want.size(); ++i) {
            int v = 0;
            if (f.payload.size() < 4 * (i + 1)) {
                why = "short payload";
                return false;
            }
            std::memcpy(&v, f.payload.data() + 4 * i, 4);
            if (v != want[i]) {
                why = "field " + std::to_string(i) + " is " + std::to_string(v);
                return false;
            }
        }
        return true;
    };
}

class SetUpTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        SetGameWindows(&m_windows);
    }
    void TearDown() override
    {
        EndApp();
        SetGameWindows(nullptr);
        host::EnableTestClock(false);
        StartupTest::TearDown();
    }
    // Pumps, with the clock moving, until the script reaches the mark.
    bool PumpTo(ScriptedServer& server, const std::string& mark)
    {
        for (int i = 0; i < 600; ++i) {
            if (server.WaitReached(mark, 0))
                return true;
            host::display::AdvanceClock(50);
            testing_zk::PumpFor(5);
        }
        return server.WaitReached(mark, 0);
    }
    // Pumps, with the clock moving past the pauses the handlers set, until done holds.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 600 && !done(); ++i) {
            host::display::AdvanceClock(50);
            testing_zk::PumpFor(5);
        }
        return done();
    }
    CRecordingWindows m_windows;
};

// What the local table server sends for a hand, as far as these handlers take it: the set-up
// with the voice pack's announcement, the ready reply, the deal's notice, a self-drawn win, the
// result with its acknowledgement carrying the result window's value, and the hand's end.
TEST_F(SetUpTest, TheTableIsSetUpAndAHandResultIsAnswered)
{
    ScriptedServer server;
    const int order[4] = { 3, 2, 1, 0 };
    tavktest::WinReply win;
    win.status = 1;
    win.tileCode = 0x011;
    win.winFlags = 0x01;
    tavktest::HandResult result;
    result.winner = 0;
    result.scoreChange[0] = 24;
    result.scoreChange[1] = -8;
    server.Timeout(10000)
        .ExpectFrame(512, nullptr, "login")
        .SendFrame(0x80000200, startup_test::LoginReply(), 1)
        .Ignore({ 513 })
        .ExpectFrame(520, nullptr, "start-up message")
        .Send(tavktest::EncodeBaseInfo(FourSeats()))
        .Send(tavktest::EncodeGameConfig(0, 0))
        .Send(tavktest::EncodeSeatOrder(order, 0, 0x0F0E0C08))
        .Send(tavktest::EncodeSetWind(0))
        .ExpectFrame(GAMEMSG_PLAYER_VOICE, Ints({ 0, 3, 0 }), "the own voice pack")
        .Mark("set up")
        .Send(tavktest::EncodeReadyReply(OwnReady(1)))
        .Send(tavktest::EncodeGameState(1, 0))
        .Send(tavktest::EncodeNotice(NOTICE_DEAL_START, 0))
        .Send(tavktest::EncodeWinReply(win))
        .Send(tavktest::EncodeHandResult(result))
        .ExpectFrame(GAMEMSG_HAND_RESULT | 0x80000000u, Ints({ 0, 7 }), "the result acknowledged")
        .Send(tavktest::EncodeNotice(NOTICE_HAND_OVER, 0))
        .Send(tavktest::EncodeGameState(0, 1))
        .Mark("hand over")
        .Sync("next")
        .Send(tavktest::EncodeReadyReply(OwnReady(2)))
        .Mark("next hand")
        .Timeout(60000)
        .ExpectClose("the client goes");
    server.Start();
    SetLaunch(1, server.Port());
    CMessageBoxRecorder boxes;
    ASSERT_TRUE(Start()) << Log();
    host::EnableTestClock(true, 5000000);
    ASSERT_TRUE(PumpTo(server, "set up")) << server.Report() << Log();
    CMainFrame* frame = m_pApp->GetMainFrame();
    ASSERT_NE(nullptr, frame);
    CMahjongClientObj* game = frame->GetMahJongObj();
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(4, game->GetPlayerCount());
    EXPECT_STREQ("west", game->GetPlayer(2)->m_szUserName);
    EXPECT_EQ(300, game->GetPlayer(2)->m_nPoints);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(nullptr, frame->m_pAvatar[i]) << i;
        EXPECT_FALSE(frame->m_pAvatar[i]->IsWindowVisible());
        EXPECT_EQ(3 - i, game->GetClientPlayer(i)->m_nOrder);
    }
    EXPECT_EQ(SCREEN_OWN, game->GetClientPlayer(0)->GetScreenPos());
    for (CMeldChoiceBox* plate : frame->m_pPlates)
        EXPECT_NE(nullptr, plate);
    for (CMahjongClientTile* tile : frame->m_pCallTiles)
        EXPECT_NE(nullptr, tile);
    for (int kind : { GAMEWND_RESULT, GAMEWND_SCORE, GAMEWND_FANHELPER, GAMEWND_ITEM_FINDINFO, GAMEWND_ITEM_YESNO,
             GAMEWND_ITEM_MOPAI })
        EXPECT_NE(nullptr, frame->GetGameWindow(kind)) << kind;
    // The view draws the game object now.
    EXPECT_EQ(static_cast<IGameViewModel*>(game), frame->GetGameModel());

    ASSERT_TRUE(PumpTo(server, "hand over")) << server.Report() << Log();
    ASSERT_TRUE(PumpUntil([&] { return m_pApp->m_nGameSubState == 1; })) << Log();
    EXPECT_TRUE(m_windows.Saw("result 0xB008"));
    EXPECT_TRUE(m_windows.Saw("row 1 24 -8 eval"));
    EXPECT_EQ(0, m_pApp->m_nGameState);
    EXPECT_EQ(1, m_pApp->m_nGameSubState);
    // The deal's notice enabled the player's buttons; the result and the hand's end took them back.
    EXPECT_FALSE(frame->m_buttons[BTN_AUTOPLAY].IsWindowEnabled());
    EXPECT_FALSE(frame->m_buttons[BTN_CLOSE].IsWindowEnabled());
    EXPECT_FALSE(frame->m_buttons[BTN_PHRASES].IsWindowEnabled());
    EXPECT_TRUE(m_windows.Saw("blink on"));
    EXPECT_TRUE(m_windows.Saw("reset off")); // the result disables the calculator's reset
    // A self-drawn win with flag 0x01: picture 4, the winner and the source at seat 0, held.
    {
        CAnimationMgr* table = frame->GetGameView()->GetAnimationTable();
        CAnimLock lock(table);
        ASSERT_NE(0, frame->m_nWinCartoonId);
        AnimEntry* e = table->FindById(frame->m_nWinCartoonId);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(ANIMKIND_WIN, e->nKind);
        EXPECT_EQ(4 * 65536, e->nUser);
        EXPECT_EQ(ANIMMODE_HOLD, e->nMode);
    }
    frame->m_pResultWnd->ShowWindow(SW_SHOW);
    server.Release("next");
    ASSERT_TRUE(PumpTo(server, "next hand")) << server.Report();
    ASSERT_TRUE(PumpUntil([&] { return frame->m_nWinCartoonId == 0; }));
    // The own seat's next ready takes the hand's end away.
    EXPECT_EQ(0, frame->m_nWinCartoonId);
    EXPECT_FALSE(frame->m_pResultWnd->IsWindowVisible());
    EXPECT_TRUE(m_windows.Saw("award reset"));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(std::string::npos, Log().find("no handler yet")) << Log();
}

} // namespace
