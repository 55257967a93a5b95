// The default theme and sound sets against what the table asks of them: every picture and layout
// value the sources name resolves in both layouts; a whole hand in either layout, with the game
// windows in place, logs nothing about a missing key or picture; and every sound request the
// table makes during it resolves to a file of the default sound sets.
#include "host/base/codepage.h"
#include "host/user/sysinfo.h"
#include "source_scan.h"
#include "table/SoundEffectManager.h"
#include "table/ThemeManager.h"
#include "table/theme_fixture.h"
#include "tablesrv/deals.h"
#include "tablesrv/play_fixture.h"
#include "windows/GameWindowSet.h"
#include "windows/ResultWnd.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Gbk(const std::string& utf8)
{
    std::string out;
    host::Utf8ToGbk(utf8, out);
    return out;
}

// The (section, key) pairs the sources read by name, and the per-position families of the
// players and effects, each at the four screen positions.
std::set<std::pair<std::string, std::string>> LayoutKeys()
{
    std::set<std::pair<std::string, std::string>> keys;
    const std::regex pair(R"~(\b(?:Rect|Point|GetRect|GetPoint|Number)\(\s*"(\w+)"\s*,\s*"(\w+)")~");
    const std::regex family(R"~(\b(?:Indexed|IndexedPoint)\(\s*"(\w+)"\s*,\s*"(\w+)%d")~");
    const std::regex own(R"(\b(?:ThemePoint|ThemeRect)\(\s*"(\w+)\")");
    for (const source_scan::SourceFile& f : source_scan::Sources()) {
        if (f.strPath == "table/ThemeManager.cpp")
            continue; // the reader itself
        for (std::sregex_iterator it(f.strText.begin(), f.strText.end(), pair), end; it != end; ++it)
            keys.insert({ (*it)[1], (*it)[2] });
        for (std::sregex_iterator it(f.strText.begin(), f.strText.end(), family), end; it != end; ++it)
            for (int pos = 0; pos < 4; ++pos)
                keys.insert({ (*it)[1], (*it)[2].str() + std::to_string(pos) });
        for (std::sregex_iterator it(f.strText.begin(), f.strText.end(), own), end; it != end; ++it)
            for (int pos = 0; pos < 4; ++pos)
                keys.insert({ "MainWnd", (*it)[1].str() + std::to_string(pos) });
    }
    return keys;
}

class DefaultThemeTest : public theme_test::ThemeFolderTest, public ::testing::WithParamInterface<SIZE> { };

TEST_P(DefaultThemeTest, EveryPictureAndValueTheSourcesNameIsThere)
{
    CThemeManager theme;
    ASSERT_TRUE(theme.Init(nullptr, GetParam().cx, GetParam().cy));
    EXPECT_EQ("", Log());
    std::set<std::string> pictures
        = source_scan::Literals(R"(\bGetBitmap\(\s*(?:[^;()]*\?\s*)?"([^"]+\.(?:bmp|BMP))\")");
    const std::set<std::string> other = source_scan::Literals(R"(\bGetBitmap\([^;]*?:\s*"([^"]+\.(?:bmp|BMP))\"\s*\))");
    pictures.insert(other.begin(), other.end());
    const std::set<std::string> gifs = source_scan::Literals(R"(\bGetGifSet\(\s*"([^"]+\.gif)\")");
    EXPECT_GT(pictures.size(), 25u);
    EXPECT_GT(gifs.size(), 1u);
    for (const std::string& name : pictures)
        EXPECT_NE(nullptr, theme.GetBitmap(Gbk(name).c_str())) << name;
    for (const std::string& name : gifs)
        EXPECT_NE(nullptr, theme.GetGifSet(name.c_str())) << name;
    // The families the table makes names of: the buttons, the winds, the state cartoons, the awards.
    for (int i = 0; i <= 18; ++i)
        EXPECT_NE(nullptr, theme.GetBitmap(("mainbutton" + std::to_string(i) + ".bmp").c_str())) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(nullptr, theme.GetBitmap(("wind" + std::to_string(i) + ".bmp").c_str())) << i;
    for (int i : { 1, 2, 3 })
        EXPECT_NE(nullptr, theme.GetBitmap(("state" + std::to_string(i) + ".bmp").c_str())) << i;
    for (int i : { 0, 4, 5, 6, 7, 8, 9 })
        for (const char* end : { ".gif", "_a.gif" })
            EXPECT_NE(nullptr, theme.GetGifSet(("state" + std::to_string(i) + end).c_str())) << i << end;
    for (int i = 0; i <= 2; ++i)
        for (const char* end : { ".gif", "_a.gif" })
            EXPECT_NE(nullptr, theme.GetGifSet(("award" + std::to_string(i) + end).c_str())) << i << end;

    const auto keys = LayoutKeys();
    EXPECT_GT(keys.size(), 40u);
    for (const auto& [section, key] : keys) {
        RECT rc;
        POINT pt;
        const bool number = key.rfind("n", 0) == 0;
        EXPECT_TRUE(number
                ? theme.Number(section.c_str(), key.c_str()) != 0
                : theme.GetRect(section.c_str(), key.c_str(), &rc) || theme.GetPoint(section.c_str(), key.c_str(), &pt))
            << section << " " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, DefaultThemeTest, ::testing::Values(SIZE { 1024, 768 }, SIZE { 800, 600 }));

// The table's sound effects, with every request kept and resolved as it is played.
class KeptEffects : public CSoundEffectManager {
public:
    BOOL PlayNow(const SoundRequest* pRequest) override
    {
        char path[MAX_PATH];
        SoundRequest r = *pRequest;
        made.push_back(r);
        if (!ResolveSoundFile(&r, path))
            missing.push_back(r);
        return CSoundEffectManager::PlayNow(pRequest);
    }
    std::vector<SoundRequest> made, missing;
};

std::string Name(const SoundRequest& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%d, 0x%X, %d, %d}", r.nKind, r.nId, r.nVariant, r.nVoiceSet);
    return buf;
}

class WholeHandCheckTest : public tablesrv_play::PlayTest, public ::testing::WithParamInterface<SIZE> {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        const SIZE s = GetParam();
        host::SetSystemMetricOverride(SM_CXSCREEN, s.cx);
        host::SetSystemMetricOverride(SM_CYSCREEN, s.cy);
        RECT work { 0, 0, s.cx, s.cy };
        host::SetWorkAreaOverride(&work);
        InstallGameWindows();
    }
    void TearDown() override
    {
        if (m_pApp)
            m_pApp->m_pSoundEffects = nullptr;
        PlayTest::TearDown();
        host::ClearSystemOverrides();
    }
};

TEST_P(WholeHandCheckTest, AHandLogsNoMissingValueOrPictureAndEverySoundResolves)
{
    tavktest::TableOptions options;
    options.deal = tablesrv_deals::WinningDeal().Order();
    CMessageBoxRecorder boxes;
    Play(options);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(GetParam().cx > 800, m_pApp->m_themeMgr.IsLarge() != 0);
    KeptEffects effects;
    m_pApp->m_pSoundEffects = &effects;
    m_pFrame->SetForegroundWindow();
    m_pFrame->m_settings.EnableSound = 1;
    ReadyAndDeal();
    Discard(0x301);
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ClickPlate(MELD_PUNG);
    Discard(0x331);
    WinByButton();
    ASSERT_TRUE(OwnWinAcknowledged()) << Lines() << Log();
    auto* result = dynamic_cast<CResultWnd*>(m_pFrame->m_pResultWnd);
    ASSERT_NE(nullptr, result);
    ASSERT_TRUE(PumpUntil([&] { return result->IsWindowVisible() && !result->m_bRevealing; }, 400));

    // Nothing the theme or a window looked for was missing.
    const std::string log = Log();
    for (const char* missing : { "Load Resouce Error", "Load Resource Error", "LOAD RESOURCE ERROR", "Error!" })
        EXPECT_EQ(std::string::npos, log.find(missing)) << log;
    // The deal, the draws and discards, the tile voices, the pung, the win and the result.
    std::set<int> kinds;
    for (const SoundRequest& r : effects.made)
        kinds.insert(r.nKind);
    EXPECT_EQ((std::set<int> { SOUND_TILE, SOUND_ACTION, SOUND_SYSTEM, SOUND_UI }), kinds);
    for (const SoundRequest& r : effects.missing)
        ADD_FAILURE() << "no file for " << Name(r);
    EXPECT_TRUE(boxes.boxes.empty());
    m_pApp->m_pSoundEffects = nullptr;
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, WholeHandCheckTest, ::testing::Values(SIZE { 1024, 768 }, SIZE { 800, 600 }));

} // namespace
