// A table frame for the tests of the game object, players and tiles: the default theme in a
// folder of the test's own (theme_fixture.h), a game view whose animation table the test ticks
// by hand, and a window that records what the render thread posts to the frame.
#pragma once

#include "TempWorkDir.h"
#include "host/display/headless.h"
#include "host/user/message.h"
#include "host/user/window.h"
#include "platform/MsgHeader.h"
#include "rules/MahJongRecords.h"
#include "rules/MahJongTile.h"
#include "table/GameView.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"
#include "theme_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace table_test {

struct Posted {
    UINT nMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

inline std::vector<Posted>& PostedMessages()
{
    static std::vector<Posted> s_v;
    return s_v;
}

inline LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_MESSAGE_FLOW || m == WM_PLAY_SOUND_FX || m == WM_PLAYER_RELAYOUT) {
        PostedMessages().push_back({ m, w, l });
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// What the main frame does for the table, with a record of the calls.
class CTestTableFrame : public ITableFrame {
public:
    virtual ~CTestTableFrame() = default;
    CGameView* GetGameView() override { return &m_view; }
    CThemeManager* GetTheme() override { return m_pThemeOverride ? m_pThemeOverride : &m_theme; }
    HWND GetFrameHwnd() override { return m_hWnd; }
    int AddAnimation(AnimParam* p) override
    {
        if ((p->nKind == ANIMKIND_TILE_DISCARD || p->nKind == ANIMKIND_TILE_DRAW) && p->x > -150 && p->x < 150
            && p->y > -150 && p->y < 150)
            p->nFrames = (p->nFrames + 1) / 2;
        if (!m_bAnimate)
            p->nFrames = 1;
        return m_view.m_animMgr.Add(p);
    }
    int StartAnimation(int nId) override { return m_view.m_animMgr.Start(nId); }
    void RedrawTable(DWORD dwLayers) override { m_dwRedraw |= dwLayers; }
    void PauseMessages(int nMs) override { m_vPauses.push_back(nMs); }
    // The deal worker calls this one from its own thread.
    void SetMessageFlow(int bResume) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vFlow.push_back(bResume);
    }
    void HoldMessagesForMotion(int nMotionId) override { m_vFlowMotions.push_back(nMotionId); }
    BOOL DropsSoundRequests() override { return m_bDropsSounds; }
    std::vector<int> Flow()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vFlow;
    }
    int PlaySoundFx(int nKind, int nId, int, int, int) override
    {
        m_vSounds.push_back({ static_cast<UINT>(nKind), static_cast<WPARAM>(nId), 0 });
        return 1;
    }
    BOOL IsDeferBounce() override { return m_bDeferBounce; }
    void ReplayDeferred() override { ++m_nReplays; }
    int GetOwnSeat() override { return m_nOwnSeat; }
    BOOL IsOnlooker() override { return m_bOnlooker; }
    BOOL IsSpecialMode() override { return FALSE; }
    CAvatarWnd* GetAvatarWnd(int nSeat) override { return nSeat >= 0 && nSeat < 4 ? m_apAvatar[nSeat] : nullptr; }
    int GetSeatItems(int, int*, int) override { return 0; }

    // The action prompt, as lines: "button 2 on", "setup on", "plates 3", "choose 0",
    // "discard 0x113", "action 0x8000B014", "flash"; the frames sent as actions.
    void ShowButton(int n, BOOL b) override { Note("button " + std::to_string(n) + (b ? " on" : " off")); }
    void ShowCallSetup(BOOL b) override { Note(b ? "setup on" : "setup off"); }
    void ShowMeldChoices(const MeldInfo* p, int n) override
    {
        Note("plates " + std::to_string(n));
        m_vPlates.assign(p, p + (n > 0 ? n : 0));
    }
    void ChooseMeld(int i) override { Note("choose " + std::to_string(i)); }
    int SendDiscard(CMahJongTile* p) override
    {
        Note("discard " + Hex(p ? static_cast<DWORD>(p->m_nCode) : 0));
        return 1;
    }
    int SendAction(MsgHeader* p) override
    {
        Note("action " + Hex(p ? p->id : 0));
        if (p)
            m_vActions.emplace_back(
                reinterpret_cast<const BYTE*>(p), reinterpret_cast<const BYTE*>(p) + MsgFrameSize(p));
        return 1;
    }
    void FlashIfInactive() override { Note("flash"); }
    void Note(const std::string& s) { m_vPrompt.push_back(s); }
    static std::string Hex(DWORD v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "0x%X", v);
        return b;
    }

    CGameView m_view;
    CThemeManager m_theme;
    CThemeManager* m_pThemeOverride = nullptr;
    HWND m_hWnd = nullptr;
    CAvatarWnd* m_apAvatar[4] = {};
    BOOL m_bAnimate = TRUE;
    BOOL m_bDropsSounds = FALSE;
    BOOL m_bDeferBounce = FALSE;
    BOOL m_bOnlooker = FALSE;
    int m_nOwnSeat = 0;
    int m_nReplays = 0;
    DWORD m_dwRedraw = 0;
    std::vector<int> m_vPauses;
    std::vector<int> m_vFlow;
    std::vector<int> m_vFlowMotions; // the draw motions that hold the messages
    std::vector<Posted> m_vSounds;
    std::vector<std::string> m_vPrompt;
    std::vector<MeldInfo> m_vPlates;
    std::vector<std::vector<BYTE>> m_vActions;
    std::mutex m_mutex;
};

class TableTest : public theme_test::ThemeFolderTest {
protected:
    // The layout: 1024 x 768 the large one, 800 x 600 the small one.
    virtual SIZE WindowSize() const { return { 1024, 768 }; }
    // Changes to the theme's files before it loads.
    virtual void BeforeTheme() { }

    void SetUp() override
    {
        ThemeFolderTest::SetUp();
        static bool s_registered = false;
        if (!s_registered) {
            WNDCLASS wc {};
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = "TableTestFrame";
            ASSERT_NE(RegisterClass(&wc), 0);
            s_registered = true;
        }
        m_pFrame = new CTestTableFrame;
        m_pFrame->m_hWnd
            = CreateWindowEx(0, "TableTestFrame", "table", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_pFrame->m_hWnd, nullptr);
        TempWorkDir::WriteFile("fans.dat", TempWorkDir::ReadFile(theme_test::BinFolder() + "/fans.dat"));
        BeforeTheme();
        const SIZE size = WindowSize();
        ASSERT_TRUE(m_pFrame->m_theme.Init(&m_pFrame->m_view, size.cx, size.cy));
        m_pOldFrame = SetTableFrame(m_pFrame);
        PostedMessages().clear();
    }

    void TearDown() override
    {
        SetTableFrame(m_pOldFrame);
        if (m_pFrame) {
            if (m_pFrame->m_hWnd)
                DestroyWindow(m_pFrame->m_hWnd);
            delete m_pFrame;
        }
        host::display::PumpUntilIdle();
        PostedMessages().clear();
        ThemeFolderTest::TearDown();
    }

    CAnimationMgr& Table() { return m_pFrame->m_view.m_animMgr; }
    CThemeManager& Theme() { return m_pFrame->m_theme; }
    // Advances the table by ms, as the render thread would.
    int Tick(UINT nMs)
    {
        CAnimLock lock(&Table());
        return Table().Tick(nMs);
    }
    // Ticks until the table is empty; the number of ticks, or -1 after 1000.
    int RunOut(UINT nMs)
    {
        for (int i = 0; i < 1000; ++i) {
            if (Table().GetCount() == 0)
                return i;
            Tick(nMs);
        }
        return -1;
    }
    std::vector<Posted> TakePosted()
    {
        host::display::PumpUntilIdle();
        std::vector<Posted> v;
        v.swap(PostedMessages());
        return v;
    }

    CTestTableFrame* m_pFrame = nullptr;
    ITableFrame* m_pOldFrame = nullptr;
};

} // namespace table_test
