// The table window's handlers of the set-up, the hand's end, notices, players, purchases and
// items: a whole set-up and hand end against the scripted server, then each handler fed its
// records directly on a table the set-up made.
#include "frame_fixture.h"
#include "startup_fixture.h"

#include "host/com/chatctrl.h"
#include "host/item_server_double.h"
#include "platform/AvatarWnd.h"
#include "platform/OpenLink.h"
#include "platform/ResourceCheck.h"
#include "platform/SafeFormat.h"
#include "platform/SocketWindows.h"
#include "platform/ZKChatEx.h"
#include "platform/control_double.h"
#include "platform/zksocket_fixture.h"
#include "table/GameMsg.h"
#include "table/GameWindows.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "tools/tablesrv/TableRecords.h"

#include <algorithm>
#include <array>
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
    int ShowResult(CWnd* pResult, const MsgHeader* pRecord) override
    {
        // Null hides the window, as the result window does.
        if (!pRecord) {
            Note("result hidden");
            pResult->ShowWindow(SW_HIDE);
            return 0;
        }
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
    void ShowYesnoRequest(CWnd*, int nSeconds, int nValue) override
    {
        Note("yesno " + std::to_string(nSeconds) + " " + std::to_string(nValue));
    }
    void ShowMopaiRequest(CWnd*, int nSeconds, const int* an, int nMode) override
    {
        Note("mopai " + std::to_string(nSeconds) + " " + std::to_string(an[0]) + std::to_string(an[1])
            + std::to_string(an[2]) + " " + std::to_string(nMode));
    }
    void SetMopaiResult(CWnd*, int nResult) override { Note("mopai result " + std::to_string(nResult)); }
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
        .Send(tavktest::EncodeReadyReply(OwnReady(0)))
        .Send(tavktest::EncodeGameState(1, 0))
        .Send(tavktest::EncodeNotice(NOTICE_DEAL_START, 0))
        .Send(tavktest::EncodeWinReply(win))
        .Send(tavktest::EncodeHandResult(result))
        .ExpectFrame(GAMEMSG_HAND_RESULT | 0x80000000u, Ints({ 0, 7 }), "the result acknowledged")
        .Send(tavktest::EncodeNotice(NOTICE_HAND_OVER, 0))
        .Send(tavktest::EncodeGameState(0, 1))
        .Mark("hand over")
        .Sync("next")
        .Send(tavktest::EncodeReadyReply(OwnReady(1)))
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
    // The view draws the game object now: the four panels with their names.
    EXPECT_EQ(static_cast<IGameViewModel*>(game), frame->GetGameModel());
    for (int i = 0; i < 10; ++i) {
        host::display::AdvanceClock(50);
        testing_zk::PumpFor(20);
    }
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/setup_table.png").c_str()));

    ASSERT_TRUE(PumpTo(server, "hand over")) << server.Report() << Log();
    ASSERT_TRUE(PumpUntil([&] { return m_pApp->m_nGameSubState == 1; })) << Log();
    EXPECT_TRUE(m_windows.Saw("result 0xB008"));
    EXPECT_TRUE(m_windows.Saw("row 0 24 -8 eval")); // no hand before this one: its row is the first
    EXPECT_EQ(0, m_pApp->m_nGameState);
    EXPECT_EQ(1, m_pApp->m_nGameSubState);
    // The deal's notice enabled the player's buttons; the result and the hand's end took them back.
    EXPECT_FALSE(frame->m_buttons[BTN_AUTOPLAY].IsWindowEnabled());
    EXPECT_FALSE(frame->m_buttons[BTN_CLOSE].IsWindowEnabled());
    EXPECT_FALSE(frame->m_buttons[BTN_PHRASES].IsWindowEnabled());
    // Between hands the greyed close button does nothing; the window's own close (the title
    // bar, Alt+F4, the system menu) asks whether to leave, and No keeps the table.
    RECT close {};
    frame->m_buttons[BTN_CLOSE].GetWindowRect(&close);
    host::display::InjectClick((close.left + close.right) / 2, (close.top + close.bottom) / 2);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(boxes.boxes.empty());
    frame->SendMessage(WM_CLOSE);
    ASSERT_EQ(1u, boxes.boxes.size());
    char leave[128] = "";
    LoadString(AfxGetResourceHandle(), 3, leave, sizeof leave);
    EXPECT_EQ(leave, boxes.boxes[0].text);
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    boxes.boxes.clear();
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
    EXPECT_TRUE(m_windows.Saw("result hidden"));
    EXPECT_TRUE(m_windows.Saw("award reset"));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(std::string::npos, Log().find("no handler yet")) << Log();
}

} // namespace

namespace {

using frame_test::FrameTest;

Bytes Text(const std::string& s) { return s + std::string(1, '\0'); }
Bytes Name(const std::string& s) { return tavktest::Padded(s, 20); }

using frame_test::FeedTo;
using frame_test::SentFrame;

// A table the set-up made, on the test clock, against a loopback connection; the chat control
// records its calls.
class HandlerTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        host::EnableTestClock(true, 3000000);
        m_pChat = std::make_unique<testing_platform::ScopedDouble>(ZKCHATEX_CLSID);
        m_pApp->m_bPlayer = 1;
        m_pApp->m_nPlayerCount = 4;
        SetGameWindows(&m_windows);
        MakeFrame();
        Connect();
        Feed(tavktest::EncodeBaseInfo(FourSeats()));
        Feed(tavktest::EncodeGameConfig(0, 0));
        const int order[4] = { 3, 2, 1, 0 };
        Feed(tavktest::EncodeSeatOrder(order, 0, 0x0F0E0C08));
        ASSERT_NE(nullptr, Game());
        Sent(); // the voice pack
        testing_platform::Log() = testing_platform::ControlLog();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetGameWindows(nullptr);
        m_pChat.reset();
        host::EnableTestClock(false);
    }
    void Feed(const Bytes& frame) { FeedTo(m_pFrame.get(), frame); }
    void Feed(DWORD id, const Bytes& payload, DWORD status = 1) { Feed(tavktest::EncodeFrame(id, payload, status)); }
    CMahjongClientObj* Game() { return m_pFrame->GetMahJongObj(); }
    CMahjongClientPlayer* Player(int seat) { return Game()->GetClientPlayer(seat); }
    // The texts the chat control was given.
    static std::vector<std::string> ChatLines()
    {
        std::vector<std::string> v;
        for (const auto& c : testing_platform::Log().calls)
            if (c.id == kChatAddText && !c.args.empty())
                v.push_back(host::ParseChatLine(c.args[0].str.c_str()).strText);
        return v;
    }

    CRecordingWindows m_windows;
    std::unique_ptr<testing_platform::ScopedDouble> m_pChat;
};

TEST_F(HandlerTest, EachNoticeSubCodeHasItsEffect)
{
    const std::string longUrl = "https://example.invalid/" + std::string(400, 'a');
    struct Case {
        int nSubCode;
        Bytes tail;
        std::function<void(CMainFrame*, CMahJongApp*, CMessageBoxRecorder&, CRecordingWindows&)> check;
    } cases[] = {
        { 2, U32(0),
            [](CMainFrame* f, CMahJongApp* app, CMessageBoxRecorder&, CRecordingWindows&) {
                EXPECT_FALSE(f->m_buttons[BTN_CLOSE].IsWindowEnabled());
                EXPECT_FALSE(f->m_buttons[BTN_PHRASES].IsWindowEnabled());
                EXPECT_FALSE(app->m_socket.IsDispatching()); // the 2000 ms pause
            } },
        { 5, U32(0),
            [](CMainFrame*, CMahJongApp* app, CMessageBoxRecorder&, CRecordingWindows&) {
                EXPECT_EQ(1, app->m_bKeepScore);
            } },
        { 8, Text("hello table"),
            [](CMainFrame*, CMahJongApp*, CMessageBoxRecorder&, CRecordingWindows&) {
                EXPECT_EQ(std::vector<std::string>({ "hello table" }), ChatLines());
                EXPECT_EQ(
                    0xFF0000u, host::ParseChatLine(testing_platform::Log().calls.back().args[0].str.c_str()).crText);
            } },
        { 9, Text("https://help.invalid/a"),
            [](CMainFrame*, CMahJongApp*, CMessageBoxRecorder&, CRecordingWindows& w) {
                EXPECT_TRUE(w.Saw("help https://help.invalid/a"));
            } },
        { 10, Text(longUrl),
            [](CMainFrame* f, CMahJongApp*, CMessageBoxRecorder&, CRecordingWindows&) {
                EXPECT_EQ(255, f->m_strBuyUrl.GetLength()); // kept inside the address's room
                EXPECT_EQ(0, std::strncmp(f->m_strBuyUrl, "https://example.invalid/aaa", 27));
            } },
        { 11, Text("https://charge.invalid/"),
            [](CMainFrame* f, CMahJongApp*, CMessageBoxRecorder&, CRecordingWindows&) {
                EXPECT_STREQ("https://charge.invalid/", f->m_strChargeUrl);
            } },
        { 12, U32(0),
            [](CMainFrame*, CMahJongApp*, CMessageBoxRecorder&, CRecordingWindows& w) {
                EXPECT_TRUE(w.Saw("score shown"));
            } },
        { 13, U32(700),
            [](CMainFrame*, CMahJongApp* app, CMessageBoxRecorder&, CRecordingWindows&) {
                EXPECT_FALSE(app->m_socket.IsDispatching());
                host::display::AdvanceClock(650);
                EXPECT_FALSE(app->m_socket.IsDispatching());
                host::display::AdvanceClock(100);
                EXPECT_TRUE(app->m_socket.IsDispatching());
            } },
        { 14, Text("https://link.invalid/"),
            [](CMainFrame* f, CMahJongApp*, CMessageBoxRecorder&, CRecordingWindows&) {
                EXPECT_STREQ("https://link.invalid/", f->m_strLinkUrl);
                EXPECT_TRUE(f->m_buttons[BTN_LINK].IsWindowVisible());
                EXPECT_TRUE(f->m_buttons[BTN_LINK].IsWindowEnabled());
            } },
        { 15, Text("the table closes soon"),
            [](CMainFrame*, CMahJongApp*, CMessageBoxRecorder& boxes, CRecordingWindows&) {
                ASSERT_EQ(1u, boxes.boxes.size());
                EXPECT_EQ("the table closes soon", boxes.boxes[0].text);
                EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), boxes.boxes[0].nType & MB_ICONMASK);
                EXPECT_EQ(10, boxes.boxes[0].nTimeout);
            } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.nSubCode);
        m_pApp->m_socket.ResumeDispatch();
        for (int i : { BTN_CLOSE, BTN_PHRASES })
            m_pFrame->EnableButton(i, TRUE);
        testing_platform::Log() = testing_platform::ControlLog();
        m_windows.m_vCalls.clear();
        CMessageBoxRecorder boxes;
        Feed(GAMEMSG_NOTICE, U32(static_cast<uint32_t>(c.nSubCode)) + c.tail);
        c.check(m_pFrame.get(), m_pApp.get(), boxes, m_windows);
    }
    EXPECT_TRUE(Sent().empty());
}

// The edge cases of the handlers change nothing.
// The game configuration points the chat control at the launch record's chat server and adds
// the own row: enable, host, port, connect, the columns, the row.
TEST_F(HandlerTest, TheGameConfigurationSetsTheChatControlUp)
{
    Feed(tavktest::EncodeGameConfig(0, 0));
    EXPECT_EQ((std::vector<DISPID> { kChatEnableControl, kChatSetServerHost, kChatSetServerPort, kChatConnect,
                  kChatSetColumns, kChatAddUser }),
        testing_platform::CallIds());
}

TEST_F(HandlerTest, RecordsThatDoNotApplyChangeNothing)
{
    CMahjongClientPlayer* west = Player(2);
    const int voice = west->m_nVoiceVariant;
    // A sub-code 8 notice without its text.
    Feed(GAMEMSG_NOTICE, U32(8));
    EXPECT_TRUE(ChatLines().empty());
    // The watched hand on a player's client.
    const int codes = Player(0)->m_nHandCount;
    Feed(GAMEMSG_WATCHABLE_REPLY, U32(0) + U32(1) + U32(2) + U32(0x011) + U32(0x021));
    EXPECT_EQ(codes, Player(0)->m_nHandCount);
    // Auto-play reported with status 0.
    Feed(PLATMSG_AUTOPLAY, U32(1) + Name("west"), 0);
    EXPECT_EQ(0, west->m_nStateBits & 0x20);
    // A voice record of another code than 3.
    Feed(GAMEMSG_PLAYER_VOICE, U32(2) + U32(4) + U32(9));
    EXPECT_EQ(voice, west->m_nVoiceVariant);
    Feed(GAMEMSG_PLAYER_VOICE, U32(2) + U32(3) + U32(9));
    EXPECT_EQ(9, west->m_nVoiceVariant);
    // Item notices with ShowItemTip off reach no item server.
    item_double::ScopedItemServer server;
    Feed(GAMEMSG_ITEM_BAR, U32(1));
    item_double::S().calls.clear();
    m_pFrame->GetSettings()->ShowItemTip = 0;
    Feed(GAMEMSG_ITEM_NOTIFY, U32(5) + U32(6) + U32(0) + U32(0) + U32(2) + Text("tip"));
    EXPECT_TRUE(item_double::S().calls.empty());
    m_pFrame->GetSettings()->ShowItemTip = 1;
    Feed(GAMEMSG_ITEM_NOTIFY, U32(5) + U32(6) + U32(0) + U32(0) + U32(2) + Text("tip"));
    EXPECT_EQ(std::vector<int>({ 104, 104 }), item_double::Positions());
    EXPECT_TRUE(Sent().empty());
}

// What a record could change, as text.
std::string Digest(CMainFrame* f, CMahJongApp* app)
{
    CMahjongClientObj* g = f->GetMahJongObj();
    std::string d = std::to_string(g->m_nHandNumber) + "/" + std::to_string(g->m_nBanker) + "/"
        + std::to_string(g->m_nPrevailingWind) + "/" + std::to_string(g->m_nRequestId) + "/"
        + std::to_string(g->GetOptions()) + "/" + std::to_string(g->m_nFanTreeVersion) + "/"
        + std::to_string(app->m_nGameState) + std::to_string(app->m_nGameSubState) + std::to_string(app->m_bKeepScore)
        + "/" + std::string(f->m_strBuyUrl) + "/" + std::string(f->m_strChargeUrl) + "/" + std::string(f->m_strLinkUrl)
        + "/" + f->m_szExchangeUrl + "/" + std::to_string(f->m_nWinCartoonId) + "/" + std::to_string(f->m_nServerNumber)
        + std::string(f->m_strServerText) + "/" + std::to_string(f->m_bItemBar) + "/"
        + std::to_string(f->GetGameView()->GetAnimationTable()->GetCount()) + "/"
        + std::to_string(app->m_socket.IsDispatching());
    for (int i = 0; i < 4; ++i) {
        CMahjongClientPlayer* p = g->GetClientPlayer(i);
        d += "|" + std::to_string(p->m_nStateBits) + "," + std::to_string(p->m_nStateValue) + ","
            + std::to_string(p->m_nVoiceVariant) + "," + std::to_string(p->m_nPoints) + ","
            + std::to_string(p->m_nPoints2) + "," + std::to_string(p->m_nMultiplier) + ","
            + std::to_string(p->m_nReadyState) + "," + std::to_string(p->m_nHandCount) + ","
            + std::to_string(p->m_nAllowance) + "," + std::to_string(p->m_nOrder) + "," + p->m_szUserName;
    }
    return d;
}

// Truncated records and values out of their range, for every id these handlers take: each is
// dropped whole, sends nothing, shows nothing and changes nothing.
TEST_F(HandlerTest, MalformedRecordsAreDropped)
{
    auto ints = [](std::initializer_list<int> v) {
        Bytes b;
        for (int x : v)
            b += U32(static_cast<uint32_t>(x));
        return b;
    };
    // One byte shorter, the header's length with it.
    auto cut = [](Bytes b) {
        b.pop_back();
        uint32_t len = 0;
        std::memcpy(&len, b.data() + 4, 4);
        std::memcpy(b.data() + 4, U32(len - 1).data(), 4);
        return b;
    };
    const int order[4] = { 3, 2, 1, 0 };
    tavktest::BaseInfo five = FourSeats();
    five.seats.push_back(five.seats[0]);
    Bytes shortSeat = tavktest::EncodeBaseInfo(FourSeats());
    std::memcpy(shortSeat.data() + 8 + 32, U32(55).data(), 4);
    const Bytes result = tavktest::EncodeHandResult(tavktest::HandResult());
    Bytes resultLong = result;
    std::memcpy(resultLong.data() + 8 + 48, U32(18).data(), 4); // the first seat's hand count
    const Bytes ready = tavktest::EncodeReadyReply(OwnReady(5));
    tavktest::WinReply win;
    win.status = 1;
    win.claimer = 5;
    const Bytes winBad = tavktest::EncodeWinReply(win);
    win.claimer = 0;
    win.handCodes = std::vector<int>(4, 0x011);
    Bytes winLong = tavktest::EncodeWinReply(win);
    std::memcpy(winLong.data() + 12 + 16, U32(18).data(), 4);
    const Bytes snapshot = tavktest::EncodeFrame(GAMEMSG_TABLE_SNAPSHOT, Bytes(SNAPSHOT_BYTES - 1, '\0'));
    const Bytes counts = Bytes(ITEM_COUNTS_BYTES, '\0');
    Bytes counts7 = counts;
    std::memcpy(counts7.data() + 96, U32(7).data(), 4);
    const struct {
        const char* label;
        Bytes frame;
    } cases[] = {
        { "base info, L 55", shortSeat },
        { "base info, five players", tavktest::EncodeBaseInfo(five) },
        { "base info, a second one", tavktest::EncodeBaseInfo(FourSeats()) },
        { "configuration, 163 bytes", cut(tavktest::EncodeGameConfig(0x040, 3)) },
        { "ready reply, 39 bytes", cut(ready) },
        { "fan tree, no bytes", tavktest::EncodeFrame(GAMEMSG_FAN_TREE, U32(1)) },
        { "seat order, short", cut(tavktest::EncodeSeatOrder(order, 1, 0)) },
        { "seat order, not a permutation", tavktest::EncodeSeatOrder(std::array<int, 4> { 0, 0, 1, 2 }.data(), 1, 0) },
        { "wind 4", tavktest::EncodeSetWind(4) },
        { "watched hand, 18 codes", tavktest::EncodeFrame(GAMEMSG_WATCHABLE_REPLY, ints({ 0, 1, 18 }), 1) },
        { "hand result, 1619 bytes", cut(result) },
        { "hand result, 18 codes", resultLong },
        { "game state, 4 bytes", tavktest::EncodeFrame(GAMEMSG_GAME_STATE, ints({ 1 })) },
        { "multiplier offer, short", tavktest::EncodeFrame(GAMEMSG_MULTIPLIER, ints({ 0, 0x10001 })) },
        { "multiplier index 31", tavktest::EncodeFrame(GAMEMSG_MULTIPLIER_REPLY, ints({ 0, 31, 0, 0, 1 }), 1) },
        { "multiplier overflow", tavktest::EncodeFrame(GAMEMSG_MULTIPLIER_REPLY, ints({ 0, 2, 0, 0, 1 << 30 }), 1) },
        { "award seat 4", tavktest::EncodeFrame(GAMEMSG_AWARD, ints({ 4, 0, 1, 0 })) },
        { "withdrawal, short", tavktest::EncodeFrame(GAMEMSG_ACTION_REPLY, ints({ 0, 1 }), 1) },
        { "win reply, claimer 5", winBad },
        { "win reply, 18 codes", winLong },
        { "snapshot, 2299 bytes", snapshot },
        { "phrase, seat 7", tavktest::EncodeFrame(GAMEMSG_PHRASE, U32(7) + Name("x") + ints({ 0, 0, 3 })) },
        { "notice, no sub-code", tavktest::EncodeFrame(GAMEMSG_NOTICE, Bytes(3, '\0')) },
        { "voice, seat 9", tavktest::EncodeFrame(GAMEMSG_PLAYER_VOICE, ints({ 9, 3, 1 })) },
        { "seat notice, short", tavktest::EncodeFrame(GAMEMSG_SEAT_NOTICE, ints({ 1 })) },
        { "more time, seat -1", tavktest::EncodeFrame(GAMEMSG_MORE_TIME_REPLY, ints({ -1, 10, 1 }), 1) },
        { "item bar, empty", tavktest::EncodeFrame(GAMEMSG_ITEM_BAR, "") },
        { "replaced tiles, 18", tavktest::EncodeFrame(GAMEMSG_REPLACE_TILES, ints({ 18 })) },
        { "replaced tiles, past the payload", tavktest::EncodeFrame(GAMEMSG_REPLACE_TILES, ints({ 2, 0x011, 0x021 })) },
        { "seat state, seat 4", tavktest::EncodeFrame(GAMEMSG_SEAT_STATE, ints({ 4, 0, 1 })) },
        { "calculator item, empty", tavktest::EncodeFrame(GAMEMSG_FAN_HELPER_ITEM, "") },
        { "item counts, 111 bytes", tavktest::EncodeFrame(GAMEMSG_ITEM_COUNTS_REPLY, cut(counts), 1) },
        { "item counts, 7 a seat", tavktest::EncodeFrame(GAMEMSG_ITEM_COUNTS_REPLY, counts7, 1) },
        { "item notices, 5", tavktest::EncodeFrame(GAMEMSG_ITEM_NOTIFY, ints({ 1, 2, 3, 4, 5 })) },
        { "item use, short", tavktest::EncodeFrame(GAMEMSG_ITEM_USE_REPLY, ints({ 0, 0, 0, 1 }), 1) },
        { "item result, short", tavktest::EncodeFrame(GAMEMSG_ITEM_RESULT_REPLY, ints({ 0 }), 1) },
        { "exchange address, empty", tavktest::EncodeFrame(GAMEMSG_EXCHANGE_URL, "") },
        { "result data, empty", tavktest::EncodeFrame(GAMEMSG_RESULT_DATA, "") },
        { "offline, empty", tavktest::EncodeFrame(PLATMSG_PLAYER_OFFLINE, "") },
        { "back, empty", tavktest::EncodeFrame(PLATMSG_PLAYER_BACK, "") },
        { "server text, empty", tavktest::EncodeFrame(GAMEMSG_SERVER_TEXT, "") },
        { "score change, short", tavktest::EncodeFrame(GAMEMSG_SCORE_CHANGE, Name("west")) },
        { "left with auto-play, empty", tavktest::EncodeFrame(PLATMSG_QUIT_REPLY, "", 1) },
        { "auto-play, short", tavktest::EncodeFrame(PLATMSG_AUTOPLAY, U32(1) + "west", 1) },
        { "exchange, short", tavktest::EncodeFrame(GAMEMSG_EXCHANGE_REPLY, Name("west") + U32(5), 1) },
        { "purchase, short", tavktest::EncodeFrame(GAMEMSG_BUY_REPLY, Name("west") + U32(5), 0) },
    };
    item_double::ScopedItemServer server;
    CMessageBoxRecorder boxes;
    const std::string before = Digest(m_pFrame.get(), m_pApp.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Feed(c.frame);
        EXPECT_EQ(before, Digest(m_pFrame.get(), m_pApp.get()));
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(ChatLines().empty());
    EXPECT_TRUE(item_double::S().calls.empty());
    EXPECT_TRUE(m_windows.m_vCalls.empty());
}

// 570 and 0xB008 are answered byte for byte: 0x8000023A with the client version and the
// settings' 292-byte image, 0x8000B008 with the own seat and the result window's value.
TEST_F(HandlerTest, TheSettingsQueryAndTheHandResultAreAnsweredByteForByte)
{
    const ProgramVersionInfo saved = g_versionInfo;
    g_versionInfo.dwProgramVersionMS = 0x00020103; // 2.259 -> the low bytes 2 and 3
    g_versionInfo.dwProgramVersionLS = 0x00040005;
    UserSettings* settings = m_pFrame->GetSettings();
    settings->Watchable = 1;
    settings->Language = 6;
    std::snprintf(settings->SnapshotPath, sizeof settings->SnapshotPath, "C:\\snap");
    Feed(GAMEMSG_QUERY_SETTINGS, "");
    g_versionInfo = saved;
    Bytes image(USER_SETTINGS_SIZE, '\0');
    EncodeUserSettings(*settings, reinterpret_cast<BYTE(&)[USER_SETTINGS_SIZE]>(image[0]));
    std::vector<SentFrame> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x8000023Au, sent[0].id);
    EXPECT_EQ(1u, sent[0].status);
    EXPECT_EQ(U32(292) + U32(0x02030405) + image, sent[0].payload);

    Feed(tavktest::EncodeHandResult(tavktest::HandResult()));
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x8000B008u, sent[0].id);
    EXPECT_EQ(1u, sent[0].status);
    EXPECT_EQ(U32(0) + U32(7), sent[0].payload);
}

// A hand that ends while the own seat still has a claim on offer (its plates, call choice and a
// raised tile) takes all of it away: nothing of it stays over the result, and the next deal's end
// hands the mouse to the new hand.
TEST_F(HandlerTest, TheHandsEndTakesAwayWhatTheHandStillOffered)
{
    Feed(tavktest::EncodeReadyReply(OwnReady(0)));
    CMahjongClientPlayer* own = Player(0);
    CMahjongClientTile* raised = nullptr;
    {
        CPlayerListLock lock(own);
        raised = static_cast<CMahjongClientTile*>(Game()->m_apTile[0]);
        raised->SetCode(0x011);
        own->AddToHand(raised);
    }
    own->LayOutHand(FALSE, FALSE);
    Game()->m_nRequestId = 5;
    MeldInfo pung {};
    pung.type = MELD_PUNG;
    m_pFrame->ShowMeldChoices(&pung, 1);
    m_pFrame->m_bCallMode = 1;
    m_pFrame->m_pHotTile = raised;
    raised->Lift(TRUE);
    ASSERT_EQ(1, m_pFrame->m_nPlates);
    ASSERT_TRUE(m_pFrame->m_buttons[BTN_PASS].IsWindowVisible());

    Feed(tavktest::EncodeHandResult(tavktest::HandResult()));
    EXPECT_EQ(0, m_pFrame->m_nPlates);
    for (CMeldChoiceBox* plate : m_pFrame->m_pPlates)
        EXPECT_FALSE(plate->m_bVisible);
    EXPECT_FALSE(m_pFrame->m_bCallMode);
    EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
    EXPECT_FALSE(m_pFrame->m_buttons[BTN_PASS].IsWindowVisible());
    EXPECT_EQ(0, Game()->m_nRequestId);
    for (auto handler : m_pFrame->m_mouseHandlers)
        EXPECT_TRUE(handler == nullptr);

    Feed(tavktest::EncodeReadyReply(OwnReady(1)));
    m_pFrame->SendMessage(WM_DEAL_ENDED, 0, 0);
    EXPECT_TRUE(m_pFrame->m_mouseHandlers[0] != nullptr);
    EXPECT_TRUE(m_pFrame->m_mouseHandlers[1] != nullptr);
}

// The score button hid the result window; the own ready reply hides it for good, so closing the
// score window in the next hand does not bring the old result back.
TEST_F(HandlerTest, TheNextHandForgetsTheResultTheScoreButtonHid)
{
    // The hall's score window, whose title the score button looks for.
    HWND titled = CreateWindowEx(
        0, "STATIC", LoadResourceText(13233), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, titled);
    m_pFrame->m_pResultWnd->ShowWindow(SW_SHOW);
    m_pFrame->OnBtnScore();
    EXPECT_FALSE(m_pFrame->m_pResultWnd->IsWindowVisible());
    ASSERT_EQ(1, m_pFrame->m_bResultHidden);
    m_pFrame->m_pScoreWnd->ShowWindow(SW_SHOW);

    Feed(tavktest::EncodeReadyReply(OwnReady(1)));
    m_pFrame->OnBtnScore();
    EXPECT_FALSE(m_pFrame->m_pScoreWnd->IsWindowVisible());
    EXPECT_FALSE(m_pFrame->m_pResultWnd->IsWindowVisible());
    DestroyWindow(titled);
}

// The win cartoon's picture by the kind of win, held on its last frame; a refused own claim
// shows the evaluation for ten seconds and puts the seat out of the hand.
TEST_F(HandlerTest, WinRepliesShowTheirCartoonOrTheRefusedClaim)
{
    const struct {
        const char* label;
        int claimer, source, flags, picture;
    } wins[] = {
        { "self-drawn", 1, 1, 0x01, 4 },
        { "self-drawn with 0x20", 2, 2, 0x21, 9 },
        { "concealed self-drawn", 3, 3, 0x00, 5 },
        { "on a discard", 0, 2, 0x00, 4 },
    };
    CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
    for (const auto& w : wins) {
        SCOPED_TRACE(w.label);
        m_pApp->m_socket.ResumeDispatch();
        tavktest::WinReply win;
        win.status = 1;
        win.claimer = w.claimer;
        win.source = w.source;
        win.tileCode = 0x011;
        win.winFlags = w.flags;
        Feed(tavktest::EncodeWinReply(win));
        CAnimLock lock(table);
        AnimEntry* e = table->FindById(m_pFrame->m_nWinCartoonId);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(w.picture * 65536 + w.claimer * 256 + w.source, e->nUser);
        EXPECT_EQ(ANIMMODE_HOLD, e->nMode);
        EXPECT_FALSE(m_pApp->m_socket.IsDispatching()); // held for the cartoon
    }
    EXPECT_TRUE(m_windows.m_vCalls.empty());
    tavktest::WinReply refused;
    refused.claimer = 0;
    refused.source = 0;
    refused.tileCode = 0x011;
    refused.durationMs = 2000;
    refused.handCodes = { 0x011, 0x021, 0x031 };
    Feed(tavktest::EncodeWinReply(refused));
    EXPECT_TRUE(m_windows.Saw("fans 10"));
    EXPECT_EQ(3, Player(0)->m_nReadyState);
    // Another seat's refused claim shows nothing of the own evaluation.
    m_windows.m_vCalls.clear();
    refused.claimer = refused.source = 1;
    Feed(tavktest::EncodeWinReply(refused));
    EXPECT_TRUE(m_windows.m_vCalls.empty());
    EXPECT_EQ(3, Player(1)->m_nReadyState);
}

// The floating texts a test gives the socket, with the player's state bits when they came.
class CFloatTexts : public ISocketWindows {
public:
    IWaitNotice* CreateWaitNotice(BOOL, BOOL) override { return nullptr; }
    ITipsPopup* CreateTipsPopup(CWnd*) override { return nullptr; }
    BOOL AddFloatText(CWnd*, LPCSTR text) override
    {
        m_vTexts.push_back(text);
        m_vBits.push_back(m_pPlayer ? m_pPlayer->m_nStateBits : -1);
        return TRUE;
    }
    CMahJongPlayer* m_pPlayer = nullptr;
    std::vector<std::string> m_vTexts;
    std::vector<int> m_vBits;
};

TEST_F(HandlerTest, PlayersStatesFollowTheirRecords)
{
    CMahjongClientPlayer* west = Player(2);
    // 553 and 554 from the connection: the socket's floating text first, then the state.
    CFloatTexts floats;
    floats.m_pPlayer = west;
    ISocketWindows* saved = GetSocketWindows();
    SetSocketWindows(&floats);
    CWnd floatWnd;
    m_pApp->m_socket.m_pFloatText = &floatWnd;
    ASSERT_TRUE(m_pConn->Write(testing_zk::Frame(PLATMSG_PLAYER_OFFLINE, Name("west"))));
    EXPECT_TRUE(testing_zk::PumpUntil([&] { return (west->m_nStateBits & 0x04) != 0; }));
    ASSERT_TRUE(m_pConn->Write(testing_zk::Frame(PLATMSG_PLAYER_BACK, Name("WEST"))));
    EXPECT_TRUE(testing_zk::PumpUntil([&] { return (west->m_nStateBits & 0x04) == 0; }));
    m_pApp->m_socket.m_pFloatText = nullptr;
    SetSocketWindows(saved);
    ASSERT_EQ(2u, floats.m_vTexts.size());
    EXPECT_NE(std::string::npos, floats.m_vTexts[0].find("[west]"));
    EXPECT_EQ(std::vector<int>({ 0, 0x04 }), floats.m_vBits);

    // Auto-play on and off for the own seat: the button's state and the state bits.
    m_pFrame->m_pGame->m_nRequestId = 5;
    m_pFrame->m_pGame->m_nRequestFlags = ACTION_PUNG;
    m_pFrame->ShowButton(BTN_PASS, TRUE);
    Feed(PLATMSG_AUTOPLAY, U32(2) + Name("player"), 1);
    EXPECT_EQ(0x20, Player(0)->m_nStateBits & 0x20);
    EXPECT_EQ(2, Player(0)->m_nStateValue);
    EXPECT_TRUE(m_pFrame->m_buttons[BTN_AUTOPLAY].IsWindowEnabled());
    EXPECT_FALSE(m_pFrame->m_buttons[BTN_MORE_TIME].IsWindowEnabled());
    EXPECT_EQ(0, m_pFrame->m_pGame->m_nRequestId); // the own answer at once: a pass
    const auto answer = Sent();
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ(static_cast<DWORD>(GAMEMSG_ACTION_REPLY), answer[0].id);
    Feed(PLATMSG_AUTOPLAY, U32(0) + Name("player"), 1);
    EXPECT_EQ(0, Player(0)->m_nStateBits & 0x20);
    EXPECT_EQ(0, Player(0)->m_nStateValue);
    // Left with auto-play; an unknown name changes nobody.
    Feed(PLATMSG_QUIT_REPLY, Name("north"), 1);
    EXPECT_EQ(0x40, Player(3)->m_nStateBits & 0x40);
    EXPECT_EQ(4, Player(3)->m_nStateValue);
    Feed(PLATMSG_QUIT_REPLY, Name("nobody"), 1);
    // A new balance, with its chat line.
    Feed(GAMEMSG_SCORE_CHANGE, Name("south") + U32(777));
    EXPECT_EQ(777, Player(1)->m_nPoints);
    ASSERT_EQ(1u, ChatLines().size());
    EXPECT_NE(std::string::npos, ChatLines()[0].find("south"));
    EXPECT_NE(std::string::npos, ChatLines()[0].find("777"));
    // A ready state check: value 1 keeps a seat out of the hand, 0 brings it back.
    Player(1)->m_nReadyState = 3;
    Feed(GAMEMSG_SEAT_STATE, U32(1) + U32(0) + U32(1));
    EXPECT_EQ(3, Player(1)->m_nReadyState);
    Feed(GAMEMSG_SEAT_STATE, U32(1) + U32(0) + U32(0));
    EXPECT_EQ(0, Player(1)->m_nReadyState);
    EXPECT_TRUE(Sent().empty());
}

// Exchanges and purchases: a success changes the balances with a chat line, a failure shows
// the status's text.
TEST_F(HandlerTest, ExchangeAndPurchaseRepliesShowTheirResult)
{
    Feed(GAMEMSG_EXCHANGE_REPLY, Name("west") + U32(50) + U32(60), 2);
    EXPECT_EQ(50, Player(2)->m_nPoints);
    EXPECT_EQ(60, Player(2)->m_nPoints2);
    ASSERT_EQ(1u, ChatLines().size());
    // +28 and +30 two counts, +32 the balance, +40 and +42 two more.
    const Bytes buy = Name("south") + Bytes(8, '\0') + tavktest::U16(5) + tavktest::U16(6) + U32(90) + Bytes(4, '\0')
        + tavktest::U16(3) + tavktest::U16(1);
    Feed(GAMEMSG_BUY_REPLY, buy, 0);
    EXPECT_EQ(90, Player(1)->m_nPoints);
    ASSERT_EQ(2u, ChatLines().size());
    // Three counts: the u16 at +40, and +28 since +42 is set.
    EXPECT_EQ(std::string(FormatStringId(13163, "sddd", "south", 90, 3, 5)), ChatLines()[1]);

    const struct {
        DWORD id, status;
        UINT text;
    } failures[] = {
        { GAMEMSG_EXCHANGE_REPLY, 0, 13164 },
        { GAMEMSG_EXCHANGE_REPLY, 5, 13166 },
        { GAMEMSG_EXCHANGE_REPLY, 9, 13167 },
        { GAMEMSG_BUY_REPLY, 2, 13170 },
        { GAMEMSG_BUY_REPLY, 3, 13171 },
        { GAMEMSG_BUY_REPLY, 4, 13172 },
        { GAMEMSG_BUY_REPLY, 5, 13175 },
        { GAMEMSG_BUY_REPLY, 11, 13173 },
        { GAMEMSG_BUY_REPLY, 7, 13168 },
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.status);
        CMessageBoxRecorder boxes;
        Feed(f.id, Bytes(44, '\0'), f.status);
        ASSERT_EQ(1u, boxes.boxes.size());
        EXPECT_EQ(std::string(LoadResourceText(f.text)), boxes.boxes[0].text);
        EXPECT_EQ(0, boxes.boxes[0].nTimeout);
    }
    CMessageBoxRecorder boxes;
    Feed(GAMEMSG_EXCHANGE_REPLY, Name("west") + U32(12) + U32(0), 4);
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(std::string(FormatStringId(13165, "d", 12)), boxes.boxes[0].text);
    EXPECT_EQ(2u, ChatLines().size());
}

// The item records reach the item server at their positions; the seat items are kept by
// screen position.
TEST_F(HandlerTest, ItemRecordsReachTheItemServer)
{
    item_double::ScopedItemServer server;
    Feed(GAMEMSG_ITEM_BAR, U32(1));
    EXPECT_EQ(1, m_pFrame->m_bItemBar);
    const std::vector<int> setUp = item_double::Positions();
    for (int position : { 7, 8, 19, 22 })
        EXPECT_NE(setUp.end(), std::find(setUp.begin(), setUp.end(), position)) << position;
    EXPECT_EQ("2", item_double::S().calls.back().strArgs); // a seated player
    item_double::S().calls.clear();
    // Item states: each id enabled or not.
    Feed(GAMEMSG_ITEM_STATES, U32(1) + U32(2) + U32(11001) + U32(11002));
    EXPECT_EQ(std::vector<int>({ 12, 12 }), item_double::Positions());
    // The ids each seat holds, by screen position; only the marked ones are kept.
    Bytes counts(ITEM_COUNTS_BYTES, '\0');
    std::memcpy(counts.data() + 24 * 2, (U32(11004) + U32(11001) + U32(11006)).data(), 12);
    std::memcpy(counts.data() + 96 + 4 * 2, U32(3).data(), 4);
    Feed(GAMEMSG_ITEM_COUNTS_REPLY, counts, 1);
    int items[6] = {};
    ASSERT_EQ(2, m_pFrame->GetSeatItems(Player(2)->GetScreenPos(), items, 6));
    EXPECT_EQ(11004, items[0]);
    EXPECT_EQ(11006, items[1]);
    EXPECT_EQ(0, m_pFrame->GetSeatItems(SCREEN_OWN, items, 6));
    // A failing item server ends the notices' handler without its prompt.
    item_double::S().calls.clear();
    item_double::S().bFailAll = true;
    Feed(GAMEMSG_ITEM_NOTIFY, U32(5) + U32(6) + U32(0) + U32(0) + U32(2) + Text("tip"));
    EXPECT_EQ(std::vector<int>({ 104 }), item_double::Positions());
    EXPECT_NE(std::string::npos, Log().find("【CMainFrame::OnItemNotify】"));
    item_double::S().bFailAll = false;
    // The calculator as an item: opened with item 11000 active, then closed and gone.
    item_double::S().calls.clear();
    Feed(GAMEMSG_FAN_HELPER_ITEM, U32(1));
    EXPECT_EQ(std::vector<int>({ 18, 12, 12 }), item_double::Positions());
    EXPECT_TRUE(m_windows.Saw("reset off")); // the own hand is empty
    Feed(GAMEMSG_FAN_HELPER_ITEM, U32(0));
    EXPECT_EQ(nullptr, m_pFrame->GetGameWindow(GAMEWND_FANHELPER));
    // A hand result turns every table item off.
    item_double::S().calls.clear();
    Feed(tavktest::EncodeHandResult(tavktest::HandResult()));
    EXPECT_EQ(std::vector<int>(9, 12), item_double::Positions());
    // The exchange panel's address stays inside its 256 bytes.
    Feed(GAMEMSG_EXCHANGE_URL, Text("https://x.invalid/" + std::string(300, 'b')));
    EXPECT_EQ(255u, std::strlen(m_pFrame->m_szExchangeUrl));
}

// Phrases, multipliers, awards and more thinking time.
TEST_F(HandlerTest, PhrasesMultipliersAwardsAndMoreTime)
{
    CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
    Feed(GAMEMSG_PHRASE, U32(2) + Name("west") + U32(1) + U32(0) + U32(12));
    {
        CAnimLock lock(table);
        AnimEntry* phrase = nullptr;
        for (int i = 0; i < table->GetCount(); ++i)
            if (table->GetAt(i)->nKind == ANIMKIND_PHRASE)
                phrase = table->GetAt(i);
        ASSERT_NE(nullptr, phrase);
        char key[16];
        std::snprintf(key, sizeof key, "ptTip%d", Player(2)->GetScreenPos());
        const POINT pt = m_pApp->m_themeMgr.Point("ThemeSoundWnd", key);
        EXPECT_EQ(pt.x, phrase->x);
        EXPECT_EQ(pt.y, phrase->y);
        EXPECT_EQ(12, phrase->nUser);
        EXPECT_EQ(6u, phrase->nFrames);
    }
    // Base x 2^index for each seat.
    Feed(GAMEMSG_MULTIPLIER_REPLY, U32(0) + U32(1) + U32(2) + U32(30) + U32(1), 1);
    EXPECT_EQ(1, Player(0)->m_nMultiplier);
    EXPECT_EQ(4, Player(2)->m_nMultiplier);
    EXPECT_EQ(1 << 30, Player(3)->m_nMultiplier);
    // The next hand's offer takes them off the panels until its own result comes.
    Feed(GAMEMSG_MULTIPLIER, U32(0) + U32((1 << 16) | 0x0202) + U32(10));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(-1, Player(s)->m_nMultiplier) << s;
    // An award cartoon over a seat holds the messages for its length with pause mode 1.
    Feed(GAMEMSG_AWARD, U32(1) + U32(0) + U32(2) + U32(1));
    EXPECT_FALSE(m_pApp->m_socket.IsDispatching());
    m_pApp->m_socket.ResumeDispatch();
    Feed(GAMEMSG_AWARD, U32(1) + U32(0) + U32(2) + U32(2));
    EXPECT_TRUE(m_pApp->m_socket.IsDispatching());
    // More time for the own seat: the running countdown grows, one request is used.
    Player(0)->m_nAllowance = 2;
    m_pFrame->StartCountdown(SCREEN_OWN, 10);
    Feed(GAMEMSG_MORE_TIME_REPLY, U32(0) + U32(15) + U32(1), 1);
    {
        CAnimLock lock(table);
        AnimEntry* e = table->FindById(m_pFrame->m_nCountdownId);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(25u, e->nFrames);
    }
    EXPECT_EQ(1, Player(0)->m_nAllowance);
    EXPECT_TRUE(m_pFrame->m_buttons[BTN_MORE_TIME].IsWindowEnabled());
    EXPECT_EQ(2u, ChatLines().size());
    // Another seat's grant leaves the own countdown alone; a refusal changes nothing.
    Feed(GAMEMSG_MORE_TIME_REPLY, U32(1) + U32(15) + U32(0), 1);
    Feed(GAMEMSG_MORE_TIME_REPLY, U32(0) + U32(15) + U32(0), 0);
    CAnimLock lock(table);
    EXPECT_EQ(25u, table->FindById(m_pFrame->m_nCountdownId)->nFrames);
    EXPECT_EQ(1, Player(0)->m_nAllowance);
}

// A client entering a running table: the snapshot's onlooker setting taken over, its score row,
// and the question whether to end the auto-play the seat is in.
TEST_F(HandlerTest, ASnapshotAsksWhetherToEndAutoPlay)
{
    Bytes f(SNAPSHOT_BYTES, '\0');
    auto put = [&f](size_t at, int v) { std::memcpy(f.data() + at, U32(static_cast<uint32_t>(v)).data(), 4); };
    put(0, 1); // phase 1
    put(4, 3); // hand number
    put(52, 0); // the wall broken at seat 0 with dice 5
    put(56, 5);
    for (int s = 0; s < 4; ++s) {
        put(60 + 4 * s, 17);
        put(152 + 4 * s, 13);
    }
    const int codes[13] = { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311, 0x321, 0x401 };
    for (int i = 0; i < 13; ++i)
        put(168 + 4 * static_cast<size_t>(i), codes[i]);
    put(SNAPSHOT_OFFSET_SHOWN, 1);
    put(84, PLAYER_STATE_AUTOPLAY); // the own seat is on auto-play, with state value 0
    put(SNAPSHOT_OFFSET_SCORES, 16);
    put(SNAPSHOT_OFFSET_SCORES + 4, -16);
    m_pFrame->GetSettings()->Watchable = 0;
    m_pFrame->EnableButton(BTN_PHRASES, TRUE);
    CMessageBoxRecorder boxes;
    boxes.answer = [](const CMessageBoxRecorder::Box&) { return IDOK; };
    m_pApp->m_socket.m_dwOptionWord |= 1; // the table allows auto-play
    Feed(GAMEMSG_TABLE_SNAPSHOT, f);
    EXPECT_EQ(13, Player(0)->m_nHandCount);
    EXPECT_EQ(1, m_pFrame->GetSettings()->Watchable);
    EXPECT_TRUE(m_windows.Saw("row 3 16 -16"));
    EXPECT_FALSE(m_pFrame->m_buttons[BTN_PHRASES].IsWindowEnabled());
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(13263u, boxes.boxes[0].nStringId);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), boxes.boxes[0].nType & MB_ICONMASK);
    EXPECT_EQ(0, boxes.boxes[0].nTimeout);
    // OK ran the auto-play command, which asks the server to switch auto-play off.
    std::vector<SentFrame> autoPlay;
    for (const SentFrame& sent : Sent())
        if (sent.id == 539u)
            autoPlay.push_back(sent);
    ASSERT_EQ(1u, autoPlay.size());
    ASSERT_GE(autoPlay[0].payload.size(), 4u);
    EXPECT_EQ('\0', autoPlay[0].payload[0]); // mode 0
}

// An item replaces own tiles: the new ones are marked; a code that is no tile drops the record.
TEST_F(HandlerTest, ReplacedTilesAreMarkedInTheOwnHand)
{
    const int codes[4] = { 0x011, 0x021, 0x031, 0x101 };
    {
        CPlayerListLock lock(Player(0));
        for (int i = 0; i < 4; ++i)
            Player(0)->AddToHand(Game()->m_apTile[i]);
        Player(0)->SetHand(codes, 4, 0);
    }
    Feed(GAMEMSG_REPLACE_TILES, U32(1) + U32(0x021) + U32(0x7FFF1));
    EXPECT_NE(nullptr, Player(0)->FindHandTile(0x021, FALSE));
    Feed(GAMEMSG_REPLACE_TILES, U32(1) + U32(0x021) + U32(0x222));
    EXPECT_EQ(nullptr, Player(0)->FindHandTile(0x021, FALSE));
    auto* tile = dynamic_cast<CMahjongClientTile*>(Player(0)->FindHandTile(0x222, FALSE));
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(2, tile->m_nMark);
    EXPECT_EQ(0, dynamic_cast<CMahjongClientTile*>(Player(0)->FindHandTile(0x011, FALSE))->m_nMark);
}

// An item use's steps reach their windows only for the own name; the draw-again item's result
// goes to its window.
TEST_F(HandlerTest, ItemUseStepsReachTheirWindows)
{
    auto step = [](int kind, const std::string& name, int passOn) {
        Bytes b = U32(4) + U32(5) + U32(6) + U32(static_cast<uint32_t>(kind)) + U32(0) + U32(30) + Name(name)
            + Bytes(20, '\0') + U32(static_cast<uint32_t>(passOn)) + U32(0) + U32(1);
        return b;
    };
    Feed(GAMEMSG_ITEM_USE_REPLY, step(1, "south", 0), 1);
    EXPECT_TRUE(m_windows.m_vCalls.empty());
    Feed(GAMEMSG_ITEM_USE_REPLY, step(1, "PLAYER", 0), 1);
    EXPECT_TRUE(m_windows.Saw("yesno 30 1"));
    Feed(GAMEMSG_ITEM_USE_REPLY, step(3, "player", 1), 1);
    EXPECT_TRUE(m_windows.Saw("mopai 30 456 2"));
    Bytes result(60, '\0');
    std::memcpy(result.data() + 48, U32(11005).data(), 4);
    std::memcpy(result.data() + 56, U32(2).data(), 4);
    Feed(GAMEMSG_ITEM_RESULT_REPLY, result, 1);
    EXPECT_TRUE(m_windows.Saw("mopai result 2"));
}

// A withdrawal passes only when it voids every action still offered on the pending request.
TEST_F(HandlerTest, AWithdrawalPassesWhenNothingOfferedIsLeft)
{
    Game()->m_nRequestId = 5;
    m_pFrame->EnableButton(BTN_WIN, TRUE);
    MeldInfo pung {};
    pung.type = MELD_PUNG;
    m_pFrame->ShowMeldChoices(&pung, 1);
    ASSERT_EQ(1, m_pFrame->m_nPlates);
    const struct {
        int id, flags;
        bool pass;
    } cases[] = { { 4, ACTION_WIN | ACTION_PUNG, false }, { 5, ACTION_WIN, false }, { 5, ACTION_PUNG, false },
        { 5, ACTION_WIN | ACTION_PUNG | ACTION_CHOW, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Feed(GAMEMSG_ACTION_REPLY, U32(0) + U32(static_cast<uint32_t>(c.id)) + U32(static_cast<uint32_t>(c.flags)), 1);
        std::vector<SentFrame> sent = Sent();
        ASSERT_EQ(c.pass ? 1u : 0u, sent.size());
        if (c.pass) {
            EXPECT_EQ(static_cast<DWORD>(GAMEMSG_ACTION_REPLY), sent[0].id);
            EXPECT_EQ(U32(0) + U32(5), sent[0].payload.substr(0, 8));
        }
    }
}

// Not enough currency: the box for ten seconds, then the leave (514).
TEST_F(HandlerTest, NoBeansLeavesTheTable)
{
    CMessageBoxRecorder boxes;
    Feed(GAMEMSG_NO_BEANS, "");
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(10, boxes.boxes[0].nTimeout);
    std::vector<DWORD> ids;
    for (const SentFrame& f : Sent())
        ids.push_back(f.id);
    EXPECT_EQ(std::vector<DWORD>({ 514u }), ids);
}

// Records that open boxes while a server box is up wait their turn: they open one after the
// other in the order of their records when it ends, never one inside another's modal loop.
TEST_F(HandlerTest, ServerBoxesOpenOneAtATimeInTheOrderOfTheirRecords)
{
    CMessageBoxRecorder boxes;
    int depth = 0, deepest = 0;
    boxes.answer = [&](const CMessageBoxRecorder::Box&) {
        deepest = std::max(deepest, ++depth);
        if (boxes.boxes.size() == 1) {
            // The socket goes on dispatching while the box is up.
            Feed(GAMEMSG_EXCHANGE_REPLY, Bytes(44, '\0'), 5);
            Feed(GAMEMSG_BUY_REPLY, Bytes(44, '\0'), 2);
            Feed(GAMEMSG_NOTICE, U32(15) + Text("a notice"));
            EXPECT_EQ(1u, boxes.boxes.size());
            EXPECT_EQ(3u, m_pFrame->GetServerBoxesWaiting());
        }
        --depth;
        return IDOK;
    };
    Feed(GAMEMSG_EXCHANGE_REPLY, Bytes(44, '\0'), 0);
    std::vector<std::string> texts;
    for (const auto& b : boxes.boxes)
        texts.push_back(b.text);
    EXPECT_EQ((std::vector<std::string> { std::string(LoadResourceText(13164)), std::string(LoadResourceText(13166)),
                  std::string(LoadResourceText(13170)), "a notice" }),
        texts);
    EXPECT_EQ(1, deepest);
    EXPECT_EQ(0u, m_pFrame->GetServerBoxesWaiting());
    // The next record's box is up at once again.
    Feed(GAMEMSG_NOTICE, U32(15) + Text("again"));
    EXPECT_EQ("again", boxes.boxes.back().text);
}

// A flood of box records while one is up keeps the last 32 waiting; the older ones go with a
// log line each.
TEST_F(HandlerTest, AtMostThirtyTwoServerBoxesWaitAndTheOldestGo)
{
    CMessageBoxRecorder boxes;
    boxes.answer = [&](const CMessageBoxRecorder::Box&) {
        if (boxes.boxes.size() == 1) {
            for (int i = 0; i < 40; ++i)
                Feed(GAMEMSG_NOTICE, U32(15) + Text("notice " + std::to_string(i)));
            EXPECT_EQ(CMainFrame::kServerBoxesWaiting, m_pFrame->GetServerBoxesWaiting());
        }
        return IDOK;
    };
    Feed(GAMEMSG_NOTICE, U32(15) + Text("first"));
    ASSERT_EQ(33u, boxes.boxes.size());
    EXPECT_EQ("notice 8", boxes.boxes[1].text);
    EXPECT_EQ("notice 39", boxes.boxes.back().text);
    size_t dropped = 0;
    for (size_t at = 0; (at = Log().find("the oldest dropped", at)) != std::string::npos; ++at)
        ++dropped;
    EXPECT_EQ(8u, dropped);
}

// The table ends while a box is up (here its window goes with the frame, as the program's
// does): the handler that waited returns without touching the frame, what it would have done
// after the box is not done, and the boxes still waiting never open.
TEST_F(HandlerTest, TheTablesEndDuringABoxEndsItsHandlerAndTheBoxesWaiting)
{
    m_pApp->m_socket.m_dwOptionWord |= 1;
    frame_test::RecordingFrame* frame = m_pFrame.release();
    frame->m_bDeleteAtEnd = true;
    CMessageBoxRecorder boxes;
    boxes.answer = [&](const CMessageBoxRecorder::Box&) {
        if (boxes.boxes.size() == 1) {
            FeedTo(frame, tavktest::EncodeFrame(GAMEMSG_NO_BEANS, "", 0));
            frame->DestroyWindow();
            m_pApp->m_pMainWnd = nullptr;
        }
        return IDOK; // OK would switch auto-play off
    };
    FeedTo(frame, tavktest::EncodeFrame(GAMEMSG_TABLE_SNAPSHOT, Bytes(SNAPSHOT_BYTES, '\0'), 0));
    EXPECT_EQ(1u, boxes.boxes.size());
    EXPECT_TRUE(Sent().empty()); // neither the auto-play switch nor the 571's leave
}

// A quit while a server box is up (the termination signal): nothing runs after it and no box
// waiting opens.
TEST_F(HandlerTest, AQuitDuringAServerBoxEndsTheBoxesAndWhatFollowsThem)
{
    CMessageBoxRecorder boxes;
    boxes.answer = [&](const CMessageBoxRecorder::Box&) {
        if (boxes.boxes.size() == 1) {
            Feed(GAMEMSG_NO_BEANS, "");
            PostQuitMessage(0);
        }
        return IDOK;
    };
    Feed(GAMEMSG_NO_BEANS, "");
    EXPECT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(0u, m_pFrame->GetServerBoxesWaiting());
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(std::string::npos, Log().find("boxes of the server not shown: 1")) << Log();
    DropQuit();
}

// A closed connection ends the table: the game state is reset and the window asked to close.
TEST_F(HandlerTest, AClosedConnectionClosesTheWindow)
{
    m_pApp->SetGameState(2, 0);
    m_pFrame->OnConnectionClosed(0);
    host::display::PumpUntilIdle();
    EXPECT_EQ(0, m_pApp->m_nGameState);
    EXPECT_EQ(1, m_pApp->m_nGameSubState);
    EXPECT_FALSE(m_pFrame->Seen_(WM_CLOSE).empty());
}

// The set-up's windows that cannot be made: the result window ends the program with 1, the
// score window stops the set-up there.
class SetUpFailureTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_pApp->m_bPlayer = 1;
        m_pApp->m_nPlayerCount = 4;
        SetGameWindows(&m_windows);
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetGameWindows(nullptr);
    }
    // The exit code of a quit the set-up asked for, or -1.
    int SetUpWithout(int nKind)
    {
        m_windows.m_nFailKind = nKind;
        MakeFrame();
        FeedTo(m_pFrame.get(), tavktest::EncodeBaseInfo(FourSeats()));
        MSG msg;
        return PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? static_cast<int>(msg.wParam) : -1;
    }
    CRecordingWindows m_windows;
};

TEST_F(SetUpFailureTest, NoResultWindowEndsTheProgram)
{
    EXPECT_EQ(1, SetUpWithout(GAMEWND_RESULT));
    EXPECT_NE(std::string::npos, Log().find("【CMainFrame::OnReqBaseInfo】create result wnd failed!"));
    EXPECT_EQ(nullptr, m_pFrame->GetGameWindow(GAMEWND_SCORE));
}

TEST_F(SetUpFailureTest, NoScoreWindowStopsTheSetUp)
{
    EXPECT_EQ(-1, SetUpWithout(GAMEWND_SCORE));
    EXPECT_NE(std::string::npos, Log().find("【CMainFrame::OnReqBaseInfo】create score wnd failed!"));
    EXPECT_NE(nullptr, m_pFrame->GetGameWindow(GAMEWND_RESULT));
    EXPECT_EQ(nullptr, m_pFrame->GetGameWindow(GAMEWND_FANHELPER));
    EXPECT_NE(nullptr, m_pFrame->GetMahJongObj());
}

TEST_F(SetUpFailureTest, NoCalculatorStopsTheSetUpSilently)
{
    EXPECT_EQ(-1, SetUpWithout(GAMEWND_FANHELPER));
    EXPECT_NE(nullptr, m_pFrame->GetGameWindow(GAMEWND_ITEM_MOPAI));
    EXPECT_EQ(std::string::npos, Log().find("【CMainFrame::OnReqBaseInfo】"));
}

// The platform's sound object, where the platform makes one: the frame tells it where its window
// stands after every resize, the own seat with its voice set and the chat sink once the table is
// set up, hands it the records the server sends for it and lets it take messages first.
class CRecordingSoundObject final : public ISoundObject {
public:
    void Reserved0() override { }
    void Release() override { }
    void SetOption(int nKind, WPARAM wParam, LPARAM lParam) override
    {
        if (nKind == 1)
            m_vPoints.push_back(*reinterpret_cast<const POINT*>(lParam));
        m_vOptions.push_back({ nKind, wParam, lParam });
    }
    void Reserved3() override { }
    void Reserved4() override { }
    void Reserved5() override { }
    BOOL PreTranslateMessage(tagMSG* pMsg) override
    {
        m_vMessages.push_back(pMsg->message);
        return pMsg->message == kTaken;
    }
    void OnRecord(const BYTE* pData, int nLength) override { m_vRecords.emplace_back(pData, pData + nLength); }

    static constexpr UINT kTaken = WM_USER + 77;
    struct Option {
        int nKind;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Option> m_vOptions;
    std::vector<POINT> m_vPoints;
    std::vector<UINT> m_vMessages;
    std::vector<Bytes> m_vRecords;
};

class SoundObjectTest : public FrameTest {
protected:
    void TearDown() override
    {
        if (m_pApp)
            m_pApp->m_pSoundObject = nullptr;
        FrameTest::TearDown();
    }
};

TEST_F(SoundObjectTest, TheFrameFeedsTheObjectAndLetsItTakeMessagesFirst)
{
    m_pApp->m_bPlayer = 1;
    m_pApp->m_nPlayerCount = 4;
    MakeFrame();
    Connect();
    CRecordingSoundObject sound;
    m_pApp->m_pSoundObject = &sound;

    m_pFrame->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(1u, sound.m_vOptions.size());
    EXPECT_EQ(1, sound.m_vOptions[0].nKind);
    POINT pt = m_pApp->m_themeMgr.Point("ThemeSoundWnd", "ptWnd");
    m_pFrame->ClientToScreen(&pt);
    EXPECT_EQ(pt.x, sound.m_vPoints[0].x);
    EXPECT_EQ(pt.y, sound.m_vPoints[0].y);

    tavktest::BaseInfo info = FourSeats();
    for (tavktest::TableSeat& seat : info.seats)
        seat.voiceSet = 5;
    FeedTo(m_pFrame.get(), tavktest::EncodeBaseInfo(info));
    ASSERT_EQ(3u, sound.m_vOptions.size());
    EXPECT_EQ(4, sound.m_vOptions[1].nKind);
    EXPECT_EQ(static_cast<WPARAM>(CMahJongApp::GetOwnSeat() + 256 * 5), sound.m_vOptions[1].wParam);
    EXPECT_EQ(reinterpret_cast<LPARAM>(&m_pApp->m_socket), sound.m_vOptions[1].lParam);
    EXPECT_EQ(3, sound.m_vOptions[2].nKind);
    EXPECT_EQ(reinterpret_cast<WPARAM>(static_cast<IChatSink*>(m_pFrame.get())), sound.m_vOptions[2].wParam);

    const Bytes record = tavktest::EncodeFrame(0x66100, "sound object's own bytes");
    FeedTo(m_pFrame.get(), record);
    ASSERT_EQ(1u, sound.m_vRecords.size());
    EXPECT_EQ(record, sound.m_vRecords[0]) << "the whole record, header and all";

    MSG taken {};
    taken.hwnd = m_pFrame->m_hWnd;
    taken.message = CRecordingSoundObject::kTaken;
    EXPECT_TRUE(m_pApp->PreTranslateMessage(&taken));
    MSG passed = taken;
    passed.message = WM_NULL;
    EXPECT_FALSE(m_pApp->PreTranslateMessage(&passed));
    EXPECT_EQ((std::vector<UINT> { CRecordingSoundObject::kTaken, WM_NULL }), sound.m_vMessages);
}
} // namespace
