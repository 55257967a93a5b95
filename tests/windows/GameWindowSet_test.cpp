#include "dialogs_fixture.h"
#include "windows/Item.h"
#include "windows/TilePickerDlg.h"

#include <gtest/gtest.h>

namespace {

class GameWindowSetTest : public dialogs_test::DialogsTest { };

TEST_F(GameWindowSetTest, InstallingPutsTheSetInPlaceOfTheDefault)
{
    IGameWindows* set = GetGameWindows();
    EXPECT_NE(GetDefaultGameWindows(), set);
    EXPECT_NE(nullptr, dynamic_cast<CGameWindowSet*>(set));
    InstallGameWindows();
    EXPECT_EQ(set, GetGameWindows());
    // The item service picks its tiles with the tile picker.
    const CItem::PFN_TILE_PICKER picker = CItem::SetTilePicker(nullptr);
    EXPECT_EQ(&RunTilePicker, picker);
    CItem::SetTilePicker(picker);
}

// Every kind is made hidden under the name the default gives it, takes the theme and goes; entry
// points given no record answer as the default does.
TEST_F(GameWindowSetTest, EveryKindIsMadeHiddenUnderItsName)
{
    MakeFrame();
    IGameWindows* set = GetGameWindows();
    static const char* const kNames[GAMEWND_COUNT]
        = { "ThemeSoundWnd", "HelpWnd", nullptr, "MultipleScore", "Award", "WinFail", "ExchangeWnd", "ResultWnd",
              "ScoreWnd", "FanHelper", "ItemFindInfo", "ItemDlgYesno", "ItemDlgMopai" };
    for (int kind = 0; kind < GAMEWND_COUNT; ++kind) {
        CWnd* wnd = set->Create(kind, m_pFrame.get());
        ASSERT_NE(nullptr, wnd) << kind;
        EXPECT_FALSE(wnd->IsWindowVisible()) << kind;
        CString name;
        wnd->GetWindowText(name);
        if (kNames[kind]) {
            EXPECT_STREQ(kNames[kind], name) << kind;
        }
        set->ApplyTheme(kind, wnd);
        set->Destroy(kind, wnd);
    }
    EXPECT_EQ(nullptr, set->Create(GAMEWND_COUNT, m_pFrame.get()));
    EXPECT_EQ(nullptr, set->Create(GAMEWND_RESULT, nullptr));

    CWnd* result = set->Create(GAMEWND_RESULT, m_pFrame.get());
    EXPECT_EQ(0, set->ShowResult(result, nullptr));
    set->Destroy(GAMEWND_RESULT, result);
    CWnd* callSetup = set->Create(GAMEWND_CALLSETUP, m_pFrame.get());
    int o1 = 5, o2 = 5;
    set->GetCallSetupOptions(callSetup, &o1, &o2);
    EXPECT_EQ(0, o1);
    EXPECT_EQ(0, o2);
    set->Destroy(GAMEWND_CALLSETUP, callSetup);
    CWnd* exchange = set->Create(GAMEWND_EXCHANGE, m_pFrame.get());
    set->ShowAtLayout(GAMEWND_EXCHANGE, exchange);
    EXPECT_TRUE(exchange->IsWindowVisible());
    set->Destroy(GAMEWND_EXCHANGE, exchange);
    IItemService* items = set->CreateItemService(m_pFrame.get());
    EXPECT_NE(nullptr, dynamic_cast<CDefaultItemService*>(items));
    delete items;
}

// A game window that takes the theme again is asked to; the frame stands with the set installed.
TEST_F(GameWindowSetTest, ThemedWindowsTakeTheThemeAndTheFrameStands)
{
    struct Themed : CWnd, IGameWindow {
        void ApplyTheme() override { ++nApplied; }
        int nApplied = 0;
    } themed;
    GetGameWindows()->ApplyTheme(GAMEWND_RESULT, &themed);
    EXPECT_EQ(1, themed.nApplied);

    MakeFrame();
    ASSERT_NE(nullptr, m_pFrame->m_pPhraseWnd);
    CString name;
    m_pFrame->m_pPhraseWnd->GetWindowText(name);
    EXPECT_STREQ("ThemeSoundWnd", name);
    DestroyFrame();
}

} // namespace
