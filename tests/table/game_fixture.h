// A table with a client game object set up as the table's base information sets it up (four
// seats, the standard deal), the frames the server sends built in code, and a sender that
// records what the game object sends.
#pragma once

#include "game_param.h"
#include "host/sys/module.h"
#include "host/user/afxwin.h"
#include "platform/AvatarWnd.h"
#include "platform/MsgHeader.h"
#include "rules/MahJongRecords.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table_fixture.h"

#include <functional>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

namespace table_test {

typedef std::vector<BYTE> Bytes;

// A frame of the id: its header (with the status word for a reply) and a payload of at least
// nMinLen bytes with ints at the given payload offsets.
inline Bytes Frame(DWORD id, std::initializer_list<std::pair<size_t, int>> fields, size_t nMinLen = 0, DWORD status = 1)
{
    const size_t head = MsgHeaderSize(id);
    size_t len = nMinLen;
    for (const auto& f : fields)
        len = std::max(len, f.first + 4);
    Bytes b(head + len, 0);
    PutInt32(b.data(), static_cast<int>(id));
    PutInt32(b.data() + 4, static_cast<int>(len));
    if (head == 12)
        PutInt32(b.data() + 8, static_cast<int>(status));
    for (const auto& f : fields)
        PutInt32(b.data() + head + f.first, f.second);
    return b;
}
inline void Put(Bytes& b, size_t nPayloadOffset, int v)
{
    PutInt32(b.data() + MsgHeaderSize(static_cast<DWORD>(GetInt32(b.data()))) + nPayloadOffset, v);
}
// The frame with its payload one byte shorter.
inline Bytes Shortened(Bytes b)
{
    b.pop_back();
    PutInt32(b.data() + 4, GetInt32(b.data() + 4) - 1);
    return b;
}
inline const MsgHeader* Msg(const Bytes& b) { return reinterpret_cast<const MsgHeader*>(b.data()); }

class CRecordingSender : public IMsgSender {
public:
    int SendMsg(MsgHeader* p, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const BYTE* at = reinterpret_cast<const BYTE*>(p);
        m_vSent.emplace_back(at, at + MsgFrameSize(p));
        if (m_onSend)
            m_onSend();
        return 1;
    }
    std::vector<Bytes> Sent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vSent;
    }
    std::function<void()> m_onSend;
    std::vector<Bytes> m_vSent;
    std::mutex m_mutex;
};

// The four seats' avatar windows on a window of the test's, handed out by the frame while this
// lives; the panels' texts come from the resource library beside the program.
class TablePanels {
public:
    TablePanels(CTestTableFrame* pFrame, HWND hParent)
        : m_pFrame(pFrame)
        , m_hSaved(AfxGetResourceHandle())
    {
        static HMODULE s_lib = LoadLibrary((theme_test::BinFolder() + "/TAVK_Res.dll").c_str());
        m_bOk = s_lib != nullptr;
        AfxSetResourceHandle(s_lib);
        m_parent.Attach(hParent);
        for (int i = 0; i < 4; ++i) {
            m_bOk = m_avatars[i].Create("seat", 1234, &m_parent, static_cast<UINT>(i), 0) && m_bOk;
            m_avatars[i].ShowWindow(SW_HIDE);
            pFrame->m_apAvatar[i] = &m_avatars[i];
        }
    }
    ~TablePanels()
    {
        AfxSetResourceHandle(m_hSaved);
        for (auto*& a : m_pFrame->m_apAvatar)
            a = nullptr;
        for (CAvatarWnd& a : m_avatars)
            a.DestroyWindow();
        m_parent.Detach();
    }
    TablePanels(const TablePanels&) = delete;
    TablePanels& operator=(const TablePanels&) = delete;
    bool Ok() const { return m_bOk; }

private:
    CTestTableFrame* m_pFrame;
    HINSTANCE m_hSaved;
    CWnd m_parent;
    CAvatarWnd m_avatars[4];
    bool m_bOk = false;
};

class GameTest : public TableTest {
protected:
    virtual int PlayerCount() const { return 4; }
    // Every set but flowers and seasons unless a test plays with them.
    virtual int TileSets() const { return 0x1F; }

    void SetUp() override
    {
        TableTest::SetUp();
        host::EnableTestClock(true, 1000000);
        MakeGame();
    }
    virtual CMahjongClientObj* NewGame() { return new CMahjongClientObj; }
    // A new game object in place of the one there.
    void MakeGame()
    {
        delete m_pGame;
        m_pGame = NewGame();
        MahJongInitParam param = TestGameParam(PlayerCount(), &m_sender);
        param.nTileSets = TileSets();
        ASSERT_TRUE(m_pGame->InitInstance(&param));
        m_pGame->Reset(); // as the own seat's ready reply does
        // The rules' default turn order, 3 - seat, with the banker at seat 0.
        Bytes order = Frame(GAMEMSG_SEAT_ORDER, { { 16, 0 }, { 20, 0x0F0E0C08 } });
        for (int i = 0; i < PlayerCount(); ++i)
            Put(order, 4 * i, PlayerCount() - 1 - i);
        ASSERT_TRUE(m_pGame->SetSeatOrder(Msg(order)));
    }

    void TearDown() override
    {
        delete m_pGame;
        m_pGame = nullptr;
        Table().Remove(-1);
        host::EnableTestClock(false);
        TableTest::TearDown();
    }

    CMahjongClientPlayer* Player(int nSeat) { return m_pGame->GetClientPlayer(nSeat); }

    // The table as the game view draws it: the picture, the panels and walls, the players, and
    // over them the entries started (the shuffle's and the wall building's walls among them).
    void DrawWholeTable(HDC hdc, SIZE size)
    {
        CAnimLock lock(&Table());
        Theme().DrawBitmap(hdc, 0, 0, size.cx, size.cy, Theme().GetBitmap("mainback.bmp"), 0, 0, SRCCOPY);
        m_pGame->DrawTable(hdc);
        m_pGame->DrawPlayers(hdc);
        for (int i = 0; AnimEntry* e = Table().GetAt(i); ++i)
            if (e->nState != ANIMSTATE_ADDED && e->pListener)
                e->pListener->Draw(hdc, e);
    }

    // The shuffle and wall building of a wall of 17 stacks a seat, played to their end.
    void Shuffle()
    {
        const Bytes f = Frame(GAMEMSG_SHUFFLE, { { 8, 17 }, { 12, 17 }, { 16, 17 }, { 20, 17 } });
        ASSERT_TRUE(m_pGame->StartShuffle(Msg(f)));
        RunOut(31);
    }
    // A deal to the banker with the own codes (the wall broken at the banker's segment), its
    // worker joined and its motions played out.
    void Deal(int nBanker, int nDice, const std::vector<int>& codes)
    {
        m_pGame->m_nBanker = nBanker;
        Bytes f = Frame(GAMEMSG_DEAL, { { 0, nBanker }, { 4, nDice }, { 8, static_cast<int>(codes.size()) } },
            12 + 4 * codes.size());
        for (size_t i = 0; i < codes.size(); ++i)
            Put(f, 12 + 4 * i, codes[i]);
        ASSERT_TRUE(m_pGame->StartDeal(Msg(f)));
        m_pGame->JoinDealWorker();
        RunOut(31);
    }
    static std::vector<int> OwnCodes()
    {
        return { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311, 0x321, 0x401, 0x411 };
    }

    CMahjongClientObj* m_pGame = nullptr;
    CRecordingSender m_sender;
};

} // namespace table_test
