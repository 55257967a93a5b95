// The table window's handlers of the deal, the turns and the claims, fed through the socket by the
// scripted game server on the test clock, with the animation table ticked by the test.
#include "frame_fixture.h"
#include "game_param.h"
#include "theme_fixture.h"

#include "rules/MahJongPlayer.h"
#include "table/GameMsg.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/ThemeManager.h"
#include "tools/testserver/ScriptedServer.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testing_zk::Frame;
using testing_zk::PumpFor;
using testing_zk::PumpUntil;
using testing_zk::U32;

typedef std::pair<int, int> Voice; // kind, id

// Hears every voice the handlers ask for.
class VoiceFrame : public frame_test::RecordingFrame {
public:
    int PlaySoundFx(int nKind, int nId, int, int, int) override
    {
        // The seats' voices; the table's own sounds are not asked for here.
        if (m_bHeard && (nKind == SOUNDKIND_TILE || nKind == SOUNDKIND_ACTION))
            m_vVoices.push_back({ nKind, nId });
        return m_bHeard;
    }
    std::vector<Voice> m_vVoices;
    int m_bHeard = 1;
};

// The server's side: a script step that sends what the test hands it, in order, until the test
// ends; what the client sends is taken and passed over.
class CRecordFeed {
public:
    CRecordFeed()
    {
        m_server.Timeout(30000).Serve(
            [this](tavktest::ScriptPeer& peer, std::string& why) {
                for (;;) {
                    std::string frame;
                    size_t nTaken = 0;
                    bool stop = false;
                    {
                        std::lock_guard<std::mutex> g(m_mutex);
                        stop = m_bStop;
                        // What waits goes in one write: a flood of small writes fills the
                        // client's receive queue with their overhead long before their bytes,
                        // and the rest would trickle in as the client reads.
                        for (; !m_queue.empty(); m_queue.pop_front())
                            frame += m_queue.front();
                        nTaken = m_nPushed;
                    }
                    if (!frame.empty()) {
                        if (!peer.SendNow(frame)) {
                            why = "a record did not go";
                            return false;
                        }
                        std::lock_guard<std::mutex> g(m_mutex);
                        m_nSent = nTaken;
                        continue;
                    }
                    if (stop)
                        return true;
                    tavktest::WireFrame f;
                    const auto next = peer.NextFrame(5, f);
                    if (next == tavktest::ScriptPeer::Next::Closed || next == tavktest::ScriptPeer::Next::Stopped)
                        return true;
                }
            },
            "the table's records");
        m_server.Start();
    }
    ~CRecordFeed() { Stop(); }
    // The client's end, attached to the socket.
    bool Connect(CZKSocket& sock)
    {
        SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(m_server.Port());
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        return c != INVALID_SOCKET && connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0
            && sock.Attach(c, FD_ALL_EVENTS);
    }
    void Push(const std::string& frame)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_queue.push_back(frame);
        ++m_nPushed;
    }
    // Every record pushed so far lies in the client's receive queue: a flood read from there
    // counts its wait from its first record, however slowly this thread sent it.
    bool WaitSent(int ms)
    {
        for (int waited = 0; waited < ms; waited += 5) {
            {
                std::lock_guard<std::mutex> g(m_mutex);
                if (m_nSent == m_nPushed)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool Stop()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_bStop = true;
        }
        return m_server.Finish(5000);
    }
    std::string Report() const { return m_server.Report(); }

private:
    tavktest::ScriptedServer m_server;
    std::mutex m_mutex;
    std::deque<std::string> m_queue;
    size_t m_nPushed = 0;
    size_t m_nSent = 0;
    bool m_bStop = false;
};

std::vector<DWORD>& Handled()
{
    static std::vector<DWORD> s_v;
    return s_v;
}

BOOL Note(const char*, const MsgHeader* pRecord)
{
    Handled().push_back(pRecord->id);
    return TRUE;
}

std::string Ints(std::initializer_list<int> v)
{
    std::string s;
    for (int n : v)
        s += U32(static_cast<DWORD>(n));
    return s;
}

int PayloadSeat(const BYTE* pFrame) { return GetInt32(pFrame + 8); }

std::vector<int> OwnCodes()
{
    return { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311, 0x321, 0x401, 0x411 };
}

class TurnTest : public frame_test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        host::EnableTestClock(true, 5000000);
        m_pApp->m_bPlayer = 1;
        m_pApp->m_nPlayerCount = 4;
        m_pFrame = std::make_unique<VoiceFrame>();
        m_pApp->m_pMainWnd = m_pFrame.get();
        ASSERT_TRUE(m_pApp->m_themeMgr.Init(m_pFrame->GetGameView(), 1024, 768));
        ASSERT_TRUE(m_pFrame->Create(nullptr, "TAVK", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, CRect(0, 0, 1024, 768)));
        m_pFrame->ShowWindow(SW_SHOW);
        m_pFrame->m_settings.EnableAnimate = 1;
        // The test ticks the table itself.
        m_pFrame->GetGameView()->StopRenderThread();
        host::display::PumpUntilIdle();
        ASSERT_TRUE(m_feed.Connect(m_pApp->m_socket));
        Handled().clear();
        m_pfnOld = CMainFrame::SetGameMsgProbe(&Note);

        m_pGame = new CMahjongClientObj;
        MahJongInitParam param = TestGameParam(4, m_pFrame.get());
        ASSERT_TRUE(m_pGame->InitInstance(&param));
        m_pGame->Reset();
        // Turn order 3 - seat, the banker at seat 0.
        std::string order = Ints({ 3, 2, 1, 0, 0, 0x0F0E0C08 });
        ASSERT_TRUE(m_pGame->SetSeatOrder(
            reinterpret_cast<const MsgHeader*>(testing_zk::HeapFrame(Frame(GAMEMSG_SEAT_ORDER, order)).p)));
        m_pFrame->SetGameObject(m_pGame);
    }
    void TearDown() override
    {
        CMainFrame::SetGameMsgProbe(m_pfnOld);
        EXPECT_TRUE(m_feed.Stop()) << m_feed.Report();
        FrameTest::TearDown();
    }

    VoiceFrame* Frame_() { return static_cast<VoiceFrame*>(m_pFrame.get()); }
    std::vector<Voice>& Voices() { return Frame_()->m_vVoices; }
    CAnimationMgr* Table() { return m_pFrame->GetGameView()->GetAnimationTable(); }
    CMahjongClientPlayer* Player(int nSeat) { return m_pGame->GetClientPlayer(nSeat); }

    // Moves the clock in steps of 10 ms, ticking the table and serving what falls due.
    void Advance(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            host::AdvanceTestClock(10);
            {
                CAnimLock lock(Table());
                Table()->Tick(10);
            }
            host::display::PumpUntilIdle();
        }
    }
    // Until no motion is left (the countdown and the wait marker stay) and the records flow,
    // with the re-layouts the motions' ends post done too.
    void Settle()
    {
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 2000 && (Moving() || !m_pApp->m_socket.IsDispatching()); ++i)
                Advance(10);
            Advance(100);
        }
    }
    bool Moving()
    {
        CAnimLock lock(Table());
        for (int i = 0; i < Table()->GetCount(); ++i)
            if (AnimEntry* e = Table()->GetAt(i))
                if (e->nKind != ANIMKIND_COUNTDOWN && e->nKind != ANIMKIND_WAIT_MARKER)
                    return true;
        return false;
    }
    // The server's record, and the client's handling of it.
    bool Send(DWORD id, const std::string& payload)
    {
        const size_t before = Handled().size();
        m_feed.Push(Frame(id, payload));
        return PumpUntil([&] { return Handled().size() > before; });
    }
    // The record goes; the client may hold it back.
    void Queue(DWORD id, const std::string& payload) { m_feed.Push(Frame(id, payload)); }
    void HandleDirect(DWORD id, const std::string& payload)
    {
        testing_zk::HeapFrame f(Frame(id, payload));
        m_pFrame->OnGameMessage(reinterpret_cast<MsgHeader*>(f.p));
    }
    int CountKind(int nKind)
    {
        CAnimLock lock(Table());
        int n = 0;
        for (int i = 0; i < Table()->GetCount(); ++i)
            if (AnimEntry* e = Table()->GetAt(i))
                n += e->nKind == nKind;
        return n;
    }

    // Shuffle, wall building and the deal of the own codes to the banker, played out.
    void DealTable()
    {
        ASSERT_TRUE(Send(GAMEMSG_SHUFFLE, Ints({ 0, 0, 17, 17, 17, 17 })));
        Settle();
        std::string deal = Ints({ 0, 5, 14 });
        for (int c : OwnCodes())
            deal += U32(static_cast<DWORD>(c));
        ASSERT_TRUE(Send(GAMEMSG_DEAL, deal));
        m_pGame->JoinDealWorker();
        Settle();
        ASSERT_TRUE(m_pApp->m_socket.IsDispatching());
        Voices().clear();
    }
    // Seat 1 draws a hidden tile and discards the code.
    void SeatOneDiscards(int nCode, int nMark = 0)
    {
        ASSERT_TRUE(Send(GAMEMSG_DRAW, Ints({ 1, 0, 1, 0, 0 })));
        Settle();
        ASSERT_TRUE(Send(GAMEMSG_DISCARD, Ints({ 1, 7, nCode, nMark })));
        Settle();
    }
    int Seen(int nCode) { return m_pGame->GetTileKind(TileCodeType(nCode), TileCodeRank(nCode))->nUsed; }

    CRecordFeed m_feed;
    CMahjongClientObj* m_pGame = nullptr;
    CMainFrame::PFN_GAMEMSG_PROBE m_pfnOld = nullptr;
};

// Shuffle, deal, wild tile, then another seat's draw and discard, each changing the table.
TEST_F(TurnTest, ShuffleDealWildTileDrawAndDiscardOfAnotherSeat)
{
    ASSERT_TRUE(Send(GAMEMSG_SHUFFLE, Ints({ 0, 0, 17, 17, 17, 17 })));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(17, Player(s)->m_nWallStacks);
    Settle();
    int shown = 0;
    for (CMahJongTile* t : m_pGame->m_apWallDisplay)
        shown += t != nullptr;
    EXPECT_EQ(136, shown);
    ASSERT_TRUE(Send(GAMEMSG_DEAL,
        Ints({ 0, 5, 14, 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311, 0x321, 0x401,
            0x411 })));
    m_pGame->JoinDealWorker();
    Settle();
    EXPECT_TRUE(m_pApp->m_socket.IsDispatching());
    EXPECT_EQ(14, Player(0)->GetHandCount());
    for (int s = 1; s < 4; ++s)
        EXPECT_EQ(13, Player(s)->GetHandCount());

    ASSERT_TRUE(Send(GAMEMSG_WILD_TILE, Ints({ 0, 0, 0x231, 0, 0x240 })));
    ASSERT_NE(nullptr, m_pGame->GetWildIndicator());
    EXPECT_EQ(0x231, m_pGame->GetWildIndicator()->m_nCode);
    Settle();

    Voices().clear();
    const int seenBefore = Seen(0x204);
    ASSERT_TRUE(Send(GAMEMSG_DRAW, Ints({ 1, 0, 1, 0, 0 })));
    EXPECT_EQ(14, Player(1)->GetHandCount());
    Settle();
    ASSERT_TRUE(Send(GAMEMSG_DISCARD, Ints({ 1, 7, 0x204, 0 })));
    EXPECT_EQ(13, Player(1)->GetHandCount());
    ASSERT_EQ(1, Player(1)->m_nDiscardCount);
    CMahjongClientTile* d = Player(1)->GetDiscardTile(0);
    EXPECT_EQ(0x204, d->m_nCode);
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_TILE, 0x204 } }), Voices());
    EXPECT_EQ(0x204, m_pGame->GetLastDiscardTile()->m_nCode);
    EXPECT_EQ(seenBefore + 1, Seen(0x204));
    EXPECT_EQ(nullptr, m_pFrame->m_pLastDiscard);
    // The tile lands in its discard slot.
    Settle();
    POINT pt;
    ASSERT_TRUE(Player(1)->GetDiscardSlotPos(0, &pt));
    EXPECT_EQ(TILE_ROW_DISCARD + Player(1)->GetScreenPos(), d->m_nRow);
    EXPECT_EQ(pt.x, d->m_nX);
    EXPECT_EQ(pt.y, d->m_nY);
}

// Chow and pung by other seats: the meld, the badge, the voice and the two hand tiles seen;
// the second record waits until the first one's motion is over.
TEST_F(TurnTest, ChowAndPungByOtherSeatsWaitForTheMotionBeforeThem)
{
    DealTable();
    SeatOneDiscards(0x204);
    Voices().clear();
    const int seen = Seen(0x214) + Seen(0x224);
    ASSERT_TRUE(Send(GAMEMSG_CHOW, Ints({ 2, 8, 0x204, 0x204, 0x214, 0x224 })));
    ASSERT_EQ(1, Player(2)->GetMeldCount());
    EXPECT_EQ(0, Player(1)->m_nDiscardCount);
    EXPECT_EQ(MELD_CHOW, Player(2)->GetMeldType(0));
    EXPECT_EQ(Player(1)->GetScreenPos(), Player(2)->GetMeldTile(0, 0)->m_nArrow);
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_ACTION, 1 } }), Voices());
    EXPECT_EQ(1, CountKind(ANIMKIND_ACTION_BADGE));
    EXPECT_EQ(seen + 2, Seen(0x214) + Seen(0x224));
    // The large last discard is the last discard made, claimed or not, until the next one.
    EXPECT_EQ(0x204, m_pGame->GetLastDiscardTile()->m_nCode);
    EXPECT_EQ(Player(1)->GetScreenPos(), m_pGame->m_nLastDiscardPos);

    // Seat 2 discards and seat 3 pungs: both records go at once, the pung waits for the discard.
    Settle();
    const size_t before = Handled().size();
    Queue(GAMEMSG_DISCARD, Ints({ 2, 9, 0x304, 0 }));
    Queue(GAMEMSG_PUNG, Ints({ 3, 10, 0x304, 0x302, 0x304, 0x303 }));
    ASSERT_TRUE(PumpUntil([&] { return Handled().size() > before; }));
    PumpFor(100);
    EXPECT_EQ(before + 1, Handled().size());
    EXPECT_EQ(0, Player(3)->GetMeldCount());
    EXPECT_EQ(0x304, m_pGame->GetLastDiscardTile()->m_nCode);
    EXPECT_EQ(Player(2)->GetScreenPos(), m_pGame->m_nLastDiscardPos);
    Voices().clear();
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return Handled().size() > before + 1; }));
    ASSERT_EQ(1, Player(3)->GetMeldCount());
    EXPECT_EQ(MELD_PUNG, Player(3)->GetMeldType(0));
    EXPECT_EQ(Player(2)->GetScreenPos(), Player(3)->GetMeldTile(0, 1)->m_nArrow);
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_ACTION, 2 } }), Voices());
    Settle();

    // The melds show where they lie, over the table picture; the picture is kept for a person.
    CThemeManager& theme = m_pApp->m_themeMgr;
    HBITMAP back = theme.GetBitmap("mainback.bmp");
    ASSERT_NE(nullptr, back);
    HWND wnd = CreateWindowEx(
        0, "STATIC", "melds", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, wnd);
    HDC dc = GetDC(wnd);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, back);
    {
        CAnimLock lock(Table());
        BitBlt(dc, 0, 0, 1024, 768, mem, 0, 0, SRCCOPY);
        m_pGame->DrawTable(dc);
        m_pGame->DrawPlayers(dc);
    }
    for (int seat : { 2, 3 }) {
        for (int i = 0; i < 3; ++i) {
            const CMahjongClientTile* t = Player(seat)->GetMeldTile(0, i);
            int differ = 0;
            for (int y = t->m_nY + 2; y < t->m_nY + t->m_nCy - 2; y += 2)
                for (int x = t->m_nX + 2; x < t->m_nX + t->m_nCx - 2; x += 2)
                    differ += GetPixel(dc, x, y) != GetPixel(mem, x, y);
            EXPECT_GT(differ, 0) << seat << " " << i;
        }
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    EXPECT_TRUE(host::display::SaveScreenPng((theme_test::OutputFolder() + "/turn_melds.png").c_str()));
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
}

// Kongs and a flower of other seats: the meld or the flower, badge 3 for a kong, the voice, and
// the seen counts of a hidden hand (a concealed kong's four tiles, none of an exposed one).
TEST_F(TurnTest, KongsAndAFlowerOfOtherSeats)
{
    DealTable();
    SeatOneDiscards(0x204);
    Voices().clear();
    int seen = Seen(0x204);
    ASSERT_TRUE(Send(GAMEMSG_KONG, Ints({ 2, 8, 0x204, 0, 0x204, 0x203, 0x202, 0x201 })));
    ASSERT_EQ(1, Player(2)->GetMeldCount());
    EXPECT_EQ(MELD_EXPOSED_KONG, Player(2)->GetMeldType(0));
    EXPECT_EQ(0, Player(1)->m_nDiscardCount);
    EXPECT_EQ(10, Player(2)->GetHandCount());
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_ACTION, 4 } }), Voices());
    EXPECT_EQ(1, CountKind(ANIMKIND_ACTION_BADGE));
    EXPECT_EQ(seen, Seen(0x204));
    Settle();

    Voices().clear();
    seen = Seen(0x111);
    ASSERT_TRUE(Send(GAMEMSG_KONG, Ints({ 3, 9, 0x111, 1, 0x111, 0x112, 0x113, 0x114 })));
    ASSERT_EQ(1, Player(3)->GetMeldCount());
    EXPECT_EQ(MELD_CONCEALED_KONG, Player(3)->GetMeldType(0));
    EXPECT_EQ(9, Player(3)->GetHandCount());
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_ACTION, 4 } }), Voices());
    EXPECT_EQ(seen + 4, Seen(0x111));
    Settle();

    Voices().clear();
    seen = Seen(0x501);
    ASSERT_TRUE(Send(GAMEMSG_FLOWER, Ints({ 1, 10, 0x501 })));
    ASSERT_EQ(1, Player(1)->GetFlowerCount());
    EXPECT_EQ(0x501, Player(1)->GetFlowerTile(0)->m_nCode);
    EXPECT_EQ(12, Player(1)->GetHandCount());
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_ACTION, 64 } }), Voices());
    EXPECT_EQ(seen + 1, Seen(0x501));
}

// The own seat's discard is never marked, and for an onlooker it ends the countdown.
TEST_F(TurnTest, AnOwnDiscardIsNeverMarkedAndEndsAnOnlookersCountdown)
{
    DealTable();
    m_pApp->m_bWatcher = 1;
    m_pApp->m_bPlayer = 0;
    m_pFrame->StartCountdown(3, 10);
    ASSERT_EQ(1, m_pFrame->m_bCountdown);
    ASSERT_TRUE(Send(GAMEMSG_DISCARD, Ints({ 0, 1, 0x411, 1 })));
    ASSERT_EQ(1, Player(0)->m_nDiscardCount);
    EXPECT_EQ(0, Player(0)->GetDiscardTile(0)->m_nMark);
    EXPECT_EQ(nullptr, m_pFrame->m_pLastDiscard);
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_TILE, 0x411 } }), Voices());
    EXPECT_EQ(0, m_pFrame->m_bCountdown);
    EXPECT_EQ(1, m_pFrame->m_bWaitMark);
}

// A discard of another seat puts a raised own tile back in its row, and the tile under the
// cursor rises again at the next move.
TEST_F(TurnTest, ADiscardOfAnotherSeatLowersARaisedOwnTile)
{
    DealTable();
    ASSERT_TRUE(Send(GAMEMSG_DISCARD, Ints({ 0, 1, 0x411, 0 })));
    // The deal animation's end gives the table its normal play.
    ::SendMessage(m_pFrame->m_hWnd, WM_DEAL_ENDED, 0, 0);
    Settle();
    CMahjongClientTile* t = Player(0)->GetHandTile(3);
    const int y = t->m_nY;
    const POINT at = { t->m_nX + t->m_nCx / 2, t->m_nY + t->m_nCy / 2 };
    m_pFrame->SetForegroundWindow();
    m_pFrame->DispatchMouse(MOUSE_MOVE, 0, at.x, at.y);
    ASSERT_EQ(t, m_pFrame->m_pHotTile);
    Advance(500);
    ASSERT_LT(t->m_nY, y);
    SeatOneDiscards(0x204);
    EXPECT_EQ(y, t->m_nY);
    EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
    m_pFrame->DispatchMouse(MOUSE_MOVE, 0, at.x, at.y);
    EXPECT_EQ(t, m_pFrame->m_pHotTile);
    Advance(500);
    EXPECT_LT(t->m_nY, y);
}

// A flood of animated records (pauses, another seat's draws and discards): once a record has
// waited longer than its animation and the grace for the holds of normal play, it is applied
// without its animation, and the rest of the flood is worked off at once; a record that comes on
// time is animated again.
TEST_F(TurnTest, AFloodOfAnimatedRecordsCatchesUp)
{
    DealTable();
    const size_t before = Handled().size();
    for (int i = 0; i < 200; ++i)
        Queue(GAMEMSG_NOTICE, Ints({ 13, 1000 }));
    const int discards[] = { 0x402, 0x403, 0x404, 0x421, 0x422, 0x423, 0x331, 0x332 };
    for (int code : discards) {
        Queue(GAMEMSG_DRAW, Ints({ 1, 0, 1, 0, 0 }));
        Queue(GAMEMSG_DISCARD, Ints({ 1, 7, code, 0 }));
    }
    const size_t flood = 200 + 2 * std::size(discards);
    ASSERT_TRUE(m_feed.WaitSent(20000));
    ASSERT_TRUE(PumpUntil([&] { return Handled().size() > before; }));
    // Pauses of a second each, until one has waited past its second and the grace: the n-th
    // record of the flood has waited n seconds.
    const int nPaused = static_cast<int>(CMainFrame::kCatchUpGraceMs / 1000) + 2;
    Advance(1000 * nPaused - 100);
    EXPECT_EQ(before + nPaused, Handled().size());
    // The rest without the table's time going on (a loaded machine only takes longer).
    Advance(300);
    EXPECT_TRUE(PumpUntil([&] { return Handled().size() == before + flood; }, 20000));
    EXPECT_EQ(before + flood, Handled().size());
    EXPECT_TRUE(m_pApp->m_socket.IsDispatching());
    ASSERT_EQ(static_cast<int>(std::size(discards)), Player(1)->m_nDiscardCount);
    CMahjongClientTile* last = Player(1)->GetDiscardTile(Player(1)->m_nDiscardCount - 1);
    EXPECT_FALSE(last->IsMoving());
    EXPECT_EQ(last->m_nToX, last->m_nX);
    EXPECT_EQ(last->m_nToY, last->m_nY);
    // On time again: the next draw flies and holds the records behind it.
    Advance(100);
    ASSERT_TRUE(Send(GAMEMSG_DRAW, Ints({ 2, 0, 1, 0, 0 })));
    EXPECT_FALSE(m_pApp->m_socket.IsDispatching());
    Settle();
}

// A ready declaration with a discard: the call voice, 500 ms in which nothing is dispatched and
// the interface thread runs on, then the discard marked and without a tile voice.
TEST_F(TurnTest, AReadyDeclarationsDiscardFallsHalfASecondAfterTheVoice)
{
    DealTable();
    SeatOneDiscards(0x204);
    ASSERT_TRUE(Send(GAMEMSG_DRAW, Ints({ 1, 0, 1, 0, 0 })));
    Settle();
    // Another seat's discard first would be shaded from now on.
    Voices().clear();
    ASSERT_TRUE(Send(GAMEMSG_CALL, Ints({ 1, 11, 0x203, 0, 1, 1, 1 })));
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_ACTION, 8 } }), Voices());
    EXPECT_EQ(1, Player(1)->m_nReadyState);
    EXPECT_EQ(1, Player(1)->m_bKongAllowed);
    EXPECT_FALSE(m_pApp->m_socket.IsDispatching());
    const size_t before = Handled().size();
    Queue(GAMEMSG_DRAW, Ints({ 2, 0, 1, 0, 0 }));
    // The interface thread serves its timers meanwhile.
    m_pFrame->StartCountdown(3, 9);
    Advance(490);
    EXPECT_EQ(before, Handled().size());
    EXPECT_EQ(1, Player(1)->m_nDiscardCount);
    EXPECT_EQ(1, m_pFrame->m_bCountdown);
    Advance(20);
    ASSERT_EQ(2, Player(1)->m_nDiscardCount);
    CMahjongClientTile* d = Player(1)->GetDiscardTile(1);
    EXPECT_EQ(0x203, d->m_nCode);
    EXPECT_EQ(1, d->m_nMark);
    EXPECT_EQ(static_cast<CMahJongTile*>(d), static_cast<CMahJongTile*>(m_pFrame->m_pLastDiscard));
    EXPECT_EQ(std::vector<Voice>({ { SOUNDKIND_ACTION, 8 } }), Voices());
    EXPECT_EQ(1, CountKind(ANIMKIND_CALL));
    EXPECT_EQ(0, Player(1)->GetDiscardTile(0)->m_bSelectable);
    // The held record comes once the discard has landed.
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return Handled().size() > before; }));
    Settle();
    EXPECT_EQ(14, Player(2)->GetHandCount());
    // The next discard takes the mark away.
    ASSERT_TRUE(Send(GAMEMSG_DISCARD, Ints({ 2, 12, 0x421, 0 })));
    EXPECT_EQ(0, d->m_nMark);
    EXPECT_EQ(nullptr, m_pFrame->m_pLastDiscard);
}

// Without the voice nothing waits: the discard falls at once.
TEST_F(TurnTest, ADeclarationWithoutVoiceDiscardsAtOnceAndShadesTheEarlierDiscards)
{
    DealTable();
    SeatOneDiscards(0x204);
    ASSERT_TRUE(Send(GAMEMSG_DRAW, Ints({ 1, 0, 1, 0, 0 })));
    Settle();
    Frame_()->m_bHeard = 0;
    HandleDirect(GAMEMSG_CALL, Ints({ 1, 11, 0x213, 0, 0, 2, 1 }));
    ASSERT_EQ(2, Player(1)->m_nDiscardCount);
    EXPECT_EQ(0, Player(1)->GetDiscardTile(0)->m_bSelectable);
    EXPECT_NE(0, Player(1)->GetDiscardTile(1)->m_bSelectable);
}

// Action requests: an away own seat outside auto-play shows nothing; a player sees the countdown
// over the seat; an onlooker only for turns, else the wait marker.
TEST_F(TurnTest, ActionRequestsShowTheCountdownOrTheWaitMarker)
{
    DealTable();
    struct Case {
        const char* name;
        int watcher, seat, bits, flags;
        int countdown, waitMark;
    } cases[] = {
        { "own seat away", 0, 0, 0x04, ACTION_TURN, 0, 0 },
        { "own seat on the server's auto-play", 0, 0, 0x40, ACTION_PUNG, 0, 0 },
        { "own turn", 0, 0, 0, ACTION_TURN, 1, 0 },
        { "another seat's claim", 0, 2, 0, ACTION_PUNG, 1, 0 },
        { "onlooker, a turn", 1, 2, 0, ACTION_TURN, 1, 0 },
        { "onlooker, a claim", 1, 2, 0, ACTION_CHOW, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pApp->m_bWatcher = c.watcher;
        m_pApp->m_bPlayer = !c.watcher;
        Player(0)->m_nStateBits = c.bits;
        m_pFrame->StopWaitMark();
        {
            CAnimLock lock(Table());
            m_pFrame->m_bCountdown = 0;
            Table()->Remove(-1);
        }
        m_pFrame->m_nCountdownId = m_pFrame->m_nWaitMarkId = 0;
        m_pFrame->m_bWaitMark = 0;
        HandleDirect(GAMEMSG_ACTION_REQUEST, Ints({ c.seat, 3, c.flags, 10 }));
        EXPECT_EQ(c.countdown, m_pFrame->m_bCountdown);
        EXPECT_EQ(c.countdown, CountKind(ANIMKIND_COUNTDOWN));
        EXPECT_EQ(c.waitMark, m_pFrame->m_bWaitMark);
    }
}

// Bad records and moves the game object refuses change nothing: no voice, badge or count.
TEST_F(TurnTest, MalformedRecordsAndRefusedMovesAreDropped)
{
    DealTable();
    SeatOneDiscards(0x204);
    struct Case {
        const char* name;
        DWORD id;
        std::string payload;
    } cases[] = {
        { "short shuffle", GAMEMSG_SHUFFLE, Ints({ 0, 0, 17, 17, 17 }) },
        { "shuffle of more stacks than the wall holds", GAMEMSG_SHUFFLE, Ints({ 0, 0, 17, 17, 17, 18 }) },
        { "short deal", GAMEMSG_DEAL, Ints({ 0, 5, 3, 0x001, 0x011 }) },
        { "deal with a bad code", GAMEMSG_DEAL, Ints({ 0, 5, 2, 0x001, 0x090 }) },
        { "short wild tile", GAMEMSG_WILD_TILE, Ints({ 0, 0, 0x231, 0 }) },
        { "short action request", GAMEMSG_ACTION_REQUEST, Ints({ 0, 3, ACTION_TURN }) },
        { "action request for seat 4", GAMEMSG_ACTION_REQUEST, Ints({ 4, 3, ACTION_TURN, 10 }) },
        { "short flower", GAMEMSG_FLOWER, Ints({ 1, 0 }) },
        { "flower of seat -1", GAMEMSG_FLOWER, Ints({ -1, 0, 0x501 }) },
        { "flower not held", GAMEMSG_FLOWER, Ints({ 0, 0, 0x501 }) },
        { "short discard", GAMEMSG_DISCARD, Ints({ 1, 7, 0x204 }) },
        { "discard of seat 4", GAMEMSG_DISCARD, Ints({ 4, 7, 0x204, 0 }) },
        { "discard of code 0", GAMEMSG_DISCARD, Ints({ 1, 7, 0, 0 }) },
        { "discard of a bad rank", GAMEMSG_DISCARD, Ints({ 1, 7, 0x291, 0 }) },
        { "own discard not held", GAMEMSG_DISCARD, Ints({ 0, 7, 0x231, 0 }) },
        { "short draw", GAMEMSG_DRAW, Ints({ 0, 0, 1, 0 }) },
        { "draw of seat 5", GAMEMSG_DRAW, Ints({ 5, 0, 1, 0, 0x111 }) },
        { "own draw without a face", GAMEMSG_DRAW, Ints({ 0, 0, 1, 0, 0 }) },
        { "short declaration", GAMEMSG_CALL, Ints({ 1, 0, 0x213, 0, 0, 1 }) },
        { "declaration of seat 4", GAMEMSG_CALL, Ints({ 4, 0, 0x213, 0, 0, 1, 0 }) },
        { "declaration in state 3", GAMEMSG_CALL, Ints({ 1, 0, 0x213, 0, 0, 3, 0 }) },
        { "declaration with a bad code", GAMEMSG_CALL, Ints({ 1, 0, 0x700, 0, 0, 1, 0 }) },
        { "short chow", GAMEMSG_CHOW, Ints({ 2, 8, 0x204, 0x204, 0x214 }) },
        { "chow of seat 4", GAMEMSG_CHOW, Ints({ 4, 8, 0x204, 0x204, 0x214, 0x224 }) },
        { "chow with a bad code", GAMEMSG_CHOW, Ints({ 2, 8, 0x204, 0x204, 0x214, 0x2A4 }) },
        { "chow without the claimed tile", GAMEMSG_CHOW, Ints({ 2, 8, 0x204, 0x214, 0x224, 0x234 }) },
        { "own chow not held", GAMEMSG_CHOW, Ints({ 0, 8, 0x204, 0x204, 0x234, 0x244 }) },
        { "short pung", GAMEMSG_PUNG, Ints({ 3, 8, 0x204, 0x204 }) },
        { "pung of another discard", GAMEMSG_PUNG, Ints({ 3, 8, 0x104, 0x104, 0x103, 0x102 }) },
        { "short kong", GAMEMSG_KONG, Ints({ 2, 8, 0x204, 0 }) },
        { "kong of seat 4", GAMEMSG_KONG, Ints({ 4, 8, 0x204, 0, 0x204, 0x203, 0x202, 0x201 }) },
        { "kong with a bad code", GAMEMSG_KONG, Ints({ 2, 8, 0x204, 0, 0x204, 0x203, 0x202, 0x2F1 }) },
        { "added kong without its pung", GAMEMSG_KONG, Ints({ 0, 8, 0x001, 2, 0, 0, 0, 0 }) },
        { "own concealed kong not held", GAMEMSG_KONG, Ints({ 0, 8, 0x001, 1, 0x001, 0x002, 0x003, 0x004 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Voices().clear();
        const std::string logBefore = Log();
        int hands[4], discards[4], melds[4], seen = 0;
        for (int s = 0; s < 4; ++s) {
            hands[s] = Player(s)->GetHandCount();
            discards[s] = Player(s)->m_nDiscardCount;
            melds[s] = Player(s)->GetMeldCount();
        }
        for (int k = 0; k < OBJ_KIND_ROWS; ++k)
            seen += m_pGame->m_aKind[k].nUsed;
        const int badges = CountKind(ANIMKIND_ACTION_BADGE);
        const int wallLength = m_pGame->m_nWallLength;
        CMahJongTile* const lastDiscard = m_pGame->m_pLastDiscard;
        HandleDirect(c.id, c.payload);
        EXPECT_TRUE(Voices().empty());
        EXPECT_EQ(badges, CountKind(ANIMKIND_ACTION_BADGE));
        EXPECT_EQ(0, CountKind(ANIMKIND_COUNTDOWN));
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(hands[s], Player(s)->GetHandCount()) << s;
            EXPECT_EQ(discards[s], Player(s)->m_nDiscardCount) << s;
            EXPECT_EQ(melds[s], Player(s)->GetMeldCount()) << s;
        }
        int seenAfter = 0;
        for (int k = 0; k < OBJ_KIND_ROWS; ++k)
            seenAfter += m_pGame->m_aKind[k].nUsed;
        EXPECT_EQ(seen, seenAfter);
        EXPECT_EQ(wallLength, m_pGame->m_nWallLength);
        EXPECT_EQ(lastDiscard, m_pGame->m_pLastDiscard);
        EXPECT_EQ(0, Player(1)->m_nReadyState);
        EXPECT_TRUE(m_pApp->m_socket.IsDispatching());
        EXPECT_GT(Log().size(), logBefore.size());
    }
}

// A bounce record longer than its slot is not kept; a third one while two wait is dropped.
TEST_F(TurnTest, BouncesThatDoNotFitAreNotKept)
{
    m_pFrame->m_bDeferBounce = 1;
    HandleDirect(GAMEMSG_BOUNCE, Ints({ 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(0, m_pFrame->m_nDeferred);
    HandleDirect(GAMEMSG_BOUNCE, Ints({ 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(1, m_pFrame->m_nDeferred);
    EXPECT_EQ(56u, reinterpret_cast<MsgHeader*>(m_pFrame->m_deferred[0])->len);
    HandleDirect(GAMEMSG_BOUNCE, Ints({ 1, 0, 1, 4 }));
    HandleDirect(GAMEMSG_BOUNCE, Ints({ 2, 0, 1, 5 }));
    EXPECT_EQ(2, m_pFrame->m_nDeferred);
    EXPECT_EQ(1, PayloadSeat(m_pFrame->m_deferred[1]));
}

} // namespace
