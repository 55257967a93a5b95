// A table window in play for the mouse and the buttons: the frame with a loopback connection as
// its server, a client game object of four whose own seat 0 sits at the bottom with a hand laid
// out, the five plates, item windows and an item service of the test's own, and game windows
// that record the entry points the frame calls.
#pragma once

#include "frame_fixture.h"
#include "game_param.h"

#include "table/GameMsg.h"
#include "table/GameMsgRecords.h"
#include "table/GameWindows.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/TableFrame.h"

#include <cstring>
#include <string>
#include <vector>

namespace input_test {

typedef std::vector<BYTE> Bytes;

// An item service that may be picking a target.
class CTestItemService : public IItemService {
public:
    IItemServer* GetItemServer() override { return nullptr; }
    IItemServer2* GetItemServer2() override { return nullptr; }
    BOOL IsSelecting() override { return m_bSelecting; }
    int GetCurrentKind() override { return m_nKind; }
    void OnTableClick(POINT pt) override { m_vClicks.push_back(pt); }
    void CancelSelection(POINT pt) override
    {
        m_vCancels.push_back(pt);
        m_bSelecting = FALSE;
    }
    BOOL m_bSelecting = FALSE;
    int m_nKind = 0;
    std::vector<POINT> m_vClicks;
    std::vector<POINT> m_vCancels;
};

// The plain windows, with the entry points the frame calls noted.
class CTestWindows : public IGameWindows {
public:
    CWnd* Create(int nKind, CMainFrame* pFrame) override { return GetDefaultGameWindows()->Create(nKind, pFrame); }
    void Destroy(int nKind, CWnd* pWnd) override { GetDefaultGameWindows()->Destroy(nKind, pWnd); }
    void ApplyTheme(int, CWnd*) override { }
    IItemService* CreateItemService(CMainFrame*) override { return new CTestItemService; }
    void Dismiss(int nKind, CWnd* pWnd) override
    {
        Note("dismiss " + std::to_string(nKind));
        if (pWnd)
            pWnd->ShowWindow(SW_HIDE);
    }
    void EnableItemOk(int nKind, CWnd*, BOOL b) override { Note("ok " + std::to_string(nKind) + (b ? " on" : " off")); }
    void ShowAtLayout(int nKind, CWnd* pWnd) override
    {
        Note("show " + std::to_string(nKind));
        IGameWindows::ShowAtLayout(nKind, pWnd);
    }
    void ShowScoreAtLayout(CWnd* pScore) override { ShowAtLayout(GAMEWND_SCORE, pScore); }
    void ShowFanHelperAtLayout(CWnd* pFanHelper) override { ShowAtLayout(GAMEWND_FANHELPER, pFanHelper); }
    void ShowHelp(CWnd* pHelp, int nFan) override
    {
        Note("help " + std::to_string(nFan));
        pHelp->ShowWindow(SW_SHOW);
    }
    void ResetAward(CWnd*) override { Note("award reset"); }
    int RunSettingsDialog(CMainFrame*, UserSettings* p) override
    {
        Note("settings");
        if (m_nLanguage >= 0)
            p->Language = m_nLanguage;
        p->ShowFlash = 7;
        return m_nSettingsAnswer;
    }
    void Note(const std::string& s) { m_vNotes.push_back(s); }

    std::vector<std::string> m_vNotes;
    int m_nSettingsAnswer = IDOK;
    int m_nLanguage = -1;
};

// The game object as the view's model.
class CTestModel : public IGameViewModel {
public:
    void DrawTable(HDC hdc) override { m_pGame->DrawTable(hdc); }
    void DrawPlayers(HDC hdc) override { m_pGame->DrawPlayers(hdc); }
    void GetMiniHelp(MiniHelpInfo* p) override { p->bShow = FALSE; }
    CMahjongClientObj* m_pGame = nullptr;
};

inline int IntAt(const Bytes& b, size_t offset)
{
    int v = 0;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// A frame's bytes from its header and payload ints.
inline Bytes Golden(DWORD id, std::vector<int> ints, DWORD status = 0xFFFFFFFF)
{
    const size_t head = status != 0xFFFFFFFF ? 12 : 8;
    Bytes b(head + 4 * ints.size());
    const DWORD len = static_cast<DWORD>(4 * ints.size());
    std::memcpy(b.data(), &id, 4);
    std::memcpy(b.data() + 4, &len, 4);
    if (head == 12)
        std::memcpy(b.data() + 8, &status, 4);
    if (!ints.empty())
        std::memcpy(b.data() + head, ints.data(), 4 * ints.size());
    return b;
}

class InputTest : public frame_test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SetGameWindows(&m_windows);
        m_pApp->m_bPlayer = 1;
        m_pApp->m_nPlayerCount = 4;
        MakeFrame();
        Connect();
        m_pFrame->SetForegroundWindow();
        MakeGame();
        m_pFrame->m_pItemYesno = m_windows.Create(GAMEWND_ITEM_YESNO, m_pFrame.get());
        m_pFrame->m_pItemMopai = m_windows.Create(GAMEWND_ITEM_MOPAI, m_pFrame.get());
        host::display::PumpUntilIdle();
    }
    void TearDown() override
    {
        DestroyFrame();
        SetGameWindows(nullptr);
        FrameTest::TearDown();
    }
    // A game of four, seat 0 at the bottom, with the plates over it; the frame owns both.
    void MakeGame()
    {
        m_pGame = new CMahjongClientObj;
        MahJongInitParam param = TestGameParam(4, m_pFrame.get());
        ASSERT_TRUE(m_pGame->InitInstance(&param));
        m_pGame->Reset();
        for (int s = 0; s < 4; ++s)
            m_pGame->GetPlayer(s)->m_nOrder = 3 - s;
        for (int s = 0; s < 4; ++s)
            m_pGame->GetClientPlayer(s)->SetScreenPos(3);
        std::snprintf(Own()->m_szUserName, sizeof Own()->m_szUserName, "%s", "alice");
        m_model.m_pGame = m_pGame;
        m_pFrame->SetGameObject(m_pGame, m_pGame, &m_model);
        for (CMeldChoiceBox*& p : m_pFrame->m_pPlates)
            p = new CMeldChoiceBox(m_pGame);
        for (CMahjongClientTile*& t : m_pFrame->m_pCallTiles) {
            t = new CMahjongClientTile(m_pGame);
            t->SetImageRow(TILE_ROW_SPARE);
        }
    }
    // The game configuration with these options.
    void Configure(int nOptions)
    {
        std::vector<int> config(41, 0);
        config[32] = nOptions;
        const Bytes f = Golden(GAMEMSG_GAME_CONFIG, config);
        ASSERT_TRUE(m_pGame->SetGameConfig(reinterpret_cast<const MsgHeader*>(f.data())));
        ASSERT_EQ(static_cast<DWORD>(nOptions), m_pGame->GetOptions());
    }
    CMahjongClientPlayer* Own() { return m_pGame->GetClientPlayer(0); }
    CMahjongClientTile* Hand(int i) { return Own()->GetHandTile(i); }
    // The own hand of these codes, laid out at rest.
    void DealOwn(const std::vector<int>& codes)
    {
        for (int c : codes) {
            CMahJongTile* t = m_pGame->m_apTile[m_nNext++];
            t->SetCode(c);
            Own()->AddToHand(t);
        }
        Own()->LayOutHand(FALSE, FALSE);
        Settle();
    }
    CMahJongTile* Loose(int nCode)
    {
        CMahJongTile* t = m_pGame->m_apTile[m_nNext++];
        t->SetCode(nCode);
        return t;
    }
    // The pending request to the own seat.
    void Request(int nFlags, int nId = 7)
    {
        m_pGame->m_nRequestId = nId;
        m_pGame->m_nRequestFlags = nFlags;
    }
    // Motions played out.
    void Settle() { testing_zk::PumpFor(150); }
    // A point inside hand tile i, read under the table's lock: the render thread moves tiles.
    POINT At(int i)
    {
        CMahjongClientTile* t = Hand(i);
        CAnimLock lock(TableAnimations());
        return { t->m_nX + t->m_nCx / 2, t->m_nY + t->m_nCy / 2 };
    }
    void Mouse(int nKind, POINT pt, UINT nFlags = 0) { m_pFrame->DispatchMouse(nKind, nFlags, pt.x, pt.y); }
    // Every frame the server end received by now (ms: how long to wait for the first bytes).
    std::vector<Bytes> Sent(int ms = 150)
    {
        std::vector<Bytes> frames;
        const std::string bytes = m_pConn->Read(1 << 20, ms);
        for (size_t at = 0; at + 8 <= bytes.size();) {
            DWORD id = 0, len = 0;
            std::memcpy(&id, bytes.data() + at, 4);
            std::memcpy(&len, bytes.data() + at + 4, 4);
            const size_t size = 8 + ((id & 0x80000000u) ? 4 : 0) + len;
            if (at + size > bytes.size())
                break;
            frames.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
            at += size;
        }
        return frames;
    }
    BOOL Visible(int nButton) { return m_pFrame->m_buttons[nButton].IsWindowVisible(); }
    BOOL Enabled(int nButton) { return m_pFrame->m_buttons[nButton].IsWindowEnabled(); }
    CTestItemService* Items() { return static_cast<CTestItemService*>(m_pFrame->m_pItem); }

    CTestWindows m_windows;
    CTestModel m_model;
    CMahjongClientObj* m_pGame = nullptr;
    int m_nNext = 0;
};

} // namespace input_test
