/*
 * Checks CThemeManager against a generated theme folder: which size class a window gets, which
 * layout values, pictures, fonts and timings come out, and what a failed load writes to the log. A
 * typical test first changes default.thm, the pictures or the pretended Windows version, then
 * calls Init on a fresh manager and compares its getters and the log. That order matters, because
 * Init reads these sources once and the getters serve the result. The last part leaves the theme
 * folder aside and checks how the machine's speed is read and which default timings follow from
 * it.
 */
#include "table/ThemeManager.h"

#include "host/sys/module.h"
#include "host/sys/registry.h"
#include "skin/GifAnimSet.h"
#include "table/AnimationMgr.h"
#include "theme_fixture.h"

#include <cstring>

namespace {

using theme_test::SizeOf;
using theme_test::ThemeFolderTest;

class ThemeManagerTest : public ThemeFolderTest {
protected:
    // The Windows version lives outside the fixture, so a test that pretended to run on Windows 98
    // would pass it on to the next one without this reset.
    void TearDown() override
    {
        host::ResetVersion();
        ThemeFolderTest::TearDown();
    }
};

// The generated theme loads in both classes without a word in the log; 1024 x 600 is small.
TEST_F(ThemeManagerTest, GeneratedThemeLoadsInEitherSizeClass)
{
    struct Case {
        int cx, cy;
        bool large;
        int mainWidth;
    } cases[] = { { 1024, 768, true, 1024 }, { 800, 600, false, 800 }, { 1024, 600, false, 800 } };
    for (const Case& c : cases) {
        // Packs both sizes into one number for the failure message: 1024 by 768 shows as 10240768.
        SCOPED_TRACE(c.cx * 10000 + c.cy);
        // The case expects an empty log, so lines from an earlier round must not count against
        // this one.
        ClearLog();
        CThemeManager theme;
        ASSERT_TRUE(theme.Init(nullptr, c.cx, c.cy));
        EXPECT_EQ("", Log());
        EXPECT_EQ(c.large, theme.IsLarge() != 0);
        EXPECT_EQ(c.mainWidth, SizeOf(theme.GetBitmap("mainback.bmp")).cx);
        // The layout section of the class, the fixed large sections whatever the class.
        char value[64];
        // Reads the raw text straight from the file under the prefixed section name, while the
        // theme is asked for plain "MainWnd" and has to find the right prefix itself.
        GetPrivateProfileString(
            c.large ? "lMainWnd" : "mMainWnd", "rcChatDlg", "", value, sizeof value, ".\\default.thm");
        const RECT chat = theme.Rect("MainWnd", "rcChatDlg");
        char expect[64];
        std::snprintf(expect, sizeof expect, "%d,%d,%d,%d", chat.left, chat.top, chat.right, chat.bottom);
        // The comparison is by text, so it also relies on the file writing the four numbers with
        // single commas and no spaces.
        EXPECT_STREQ(expect, value);
        EXPECT_EQ(18, theme.Number("ScoreWnd", "nRowHeigt"));
        // Every picture is there, and each row has a body; the rows with faces a face sheet.
        for (const char* name : { "mainbutton0.bmp", "mainbutton18.bmp", "tile\\Dice.bmp", "default\\state.bmp",
                 "tile\\gaintilemarkl.bmp", "showgroup1.bmp", "88番.bmp", "WinMode.BMP", "ExchangeBtn2.bmp" })
            EXPECT_NE(nullptr, theme.GetBitmap(name)) << name;
        // A missing set counts as 0 frames, so the check fails with the name of the picture
        // instead of going through a null pointer.
        for (const char* gif : { "state0.gif", "state9_a.gif", "award2.gif", "lightball_a.gif" })
            EXPECT_GT(theme.GetGifSet(gif) ? theme.GetGifSet(gif)->GetFrameCount(0) : 0, 0) << gif;
        for (int row = 0; row < CThemeManager::kTileRows; ++row) {
            EXPECT_NE(nullptr, theme.GetTileBody(row)) << row;
            // For rows 0 to 2 and 8 to 15 a null face sheet is the right answer, not a failed
            // load.
            const bool faces = (row >= 3 && row <= 7) || row >= 16;
            EXPECT_EQ(faces, theme.GetTileFace(row) != nullptr) << row;
        }
        // Derived while the layout was read.
        EXPECT_EQ(SizeOf(theme.GetBitmap("calltip.bmp")).cx / 2, theme.Number("Calltip", "nCellWidth"));
        // The layout's height has to come from the loaded picture, so replacing HelpWnd.bmp with a
        // taller one needs no change in this test.
        EXPECT_EQ(SizeOf(theme.GetBitmap("HelpWnd.bmp")).cy, theme.Number("HelpWnd", "nHeight"));
    }
}

// The view's table guards the shared DCs, and the view reads this theme.
TEST_F(ThemeManagerTest, InitTakesTheViewsTableAndBecomesItsTheme)
{
    // Declared before the theme, so the view is destroyed after it and the theme's pointer to the
    // view stays valid for the theme's whole life.
    CGameView view;
    CThemeManager theme;
    ASSERT_TRUE(theme.Init(&view, 1024, 768));
    EXPECT_EQ(&view, theme.GetGameView());
    EXPECT_EQ(view.GetAnimationTable(), theme.GetAnimationTable());
    // The cast makes both sides pointers to the interface, since that base need not begin at the
    // manager's own address.
    EXPECT_EQ(static_cast<IGameViewTheme*>(&theme), view.GetTheme());
    EXPECT_EQ(theme.GetBitmap("mainback.bmp"), view.GetTheme()->GetBitmap("mainback.bmp"));
}

// Pictures marked for both letters follow the class; the game windows' keep the large one.
TEST_F(ThemeManagerTest, SmallLayoutReadsAwardWithMAndWinFailWithL)
{
    CThemeManager small;
    ASSERT_TRUE(small.Init(nullptr, 800, 600));
    CThemeManager large;
    ASSERT_TRUE(large.Init(nullptr, 1024, 768));
    EXPECT_NE(SizeOf(large.GetBitmap("Award.bmp")).cx, SizeOf(small.GetBitmap("Award.bmp")).cx);
    EXPECT_EQ(SizeOf(large.GetBitmap("WinFail.bmp")).cx, SizeOf(small.GetBitmap("WinFail.bmp")).cx);
    // The rectangle in the layout must be as wide as the picture of the same class. A small layout
    // combined with the large Award picture would fail here.
    EXPECT_EQ(small.Rect("Award", "rcWnd").right - small.Rect("Award", "rcWnd").left,
        SizeOf(small.GetBitmap("Award.bmp")).cx);
}

// A resize inside the large class returns true but leaves the manager as it was, down to the same
// bitmap handle. Going from 1024 to 800 changes the class, and then picture, layout and tile
// metrics must all be those of the small one.
TEST_F(ThemeManagerTest, ResizeReloadsOnlyAcrossTheWidthOf800)
{
    CThemeManager theme;
    ASSERT_TRUE(theme.Init(nullptr, 1024, 768));
    HBITMAP before = theme.GetBitmap("mainback.bmp");
    ASSERT_TRUE(theme.Resize(1024, 740));
    EXPECT_EQ(768, theme.GetHeight()); // not even stored
    EXPECT_EQ(before, theme.GetBitmap("mainback.bmp"));
    ASSERT_TRUE(theme.Resize(800, 600));
    EXPECT_FALSE(theme.IsLarge());
    EXPECT_EQ(800, SizeOf(theme.GetBitmap("mainback.bmp")).cx);
    char value[64];
    GetPrivateProfileString("mMainWnd", "rcChatDlg", "", value, sizeof value, ".\\default.thm");
    // The value is a list such as "left,top,right,bottom"; strtol stops at the first comma and so
    // yields the left edge alone.
    EXPECT_EQ(std::strtol(value, nullptr, 10), theme.Rect("MainWnd", "rcChatDlg").left);
    // Row 16 steps by 9 in the small class and by 12 in the large one, so a 12 here would mean
    // that the metrics were not worked out again.
    EXPECT_EQ(9, theme.GetTileMetrics(16).nSpacing);
    EXPECT_EQ("", Log());
}

// The first missing value ends the load with its own line; optional keys and numbers do not.
TEST_F(ThemeManagerTest, MissingLayoutValueNamesItself)
{
    // The log field is the whole expected log, so a failing load must stop after one line. The
    // name in that line need not be the key: without rcAvatar2 it says rcAvatar, and without ptTip
    // it says ptTip2Line although the load goes on.
    struct Case {
        int cx, cy;
        const char* section;
        const char* key;
        const char* second; // another key taken away from the same section, or null
        bool loads;
        const char* log;
    } cases[] = {
        { 800, 600, "mMultipleScore", "rcTimer", nullptr, false, "LOAD RESOURCE ERROR:mMultipleScore-rcTimer\n" },
        { 800, 600, "mMultipleScore", "ptTip", nullptr, true, "LOAD RESOURCE ERROR:ptTip2Line\n" },
        { 1024, 768, "lMainWnd", "rcAvatar2", nullptr, false, "Load Resouce Error::rcAvatar\n" },
        { 1024, 768, "lMainWnd", "ptWinCartoon1", nullptr, false, "Load Resouce Error::ptWinCartoon1\n" },
        // A group is read index by index: ptTail0 comes before ptShow1.
        { 1024, 768, "lMainWnd", "ptShow1", "ptTail0", false, "Load Resouce Error::ptTail\n" },
        { 1024, 768, "lMainWnd", "rcCaption", nullptr, false, "Load Resource Error::rcCaption\n" },
        // The score window's list is read from the large section in the small class too.
        { 800, 600, "lScoreWnd", "ptList", nullptr, false, "LOAD RESOURCE ERROR:lScoreWnd-ptList\n" },
        { 800, 600, "mCallSetupWnd", "ptWnd", nullptr, false, "LOAD RESOURCE ERROR:mCallSetupWnd-ptCallSetupWnd\n" },
        { 1024, 768, "lItemDlgYesNo", "rcWnd", nullptr, false, "LOAD RESOURCE ERROR:YESNO窗口的位置rcWnd\n" },
        { 1024, 768, "lFanHelper", "ptBtn1", nullptr, false, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.ptBtn[ i ]\n" },
        { 1024, 768, "lTimer", "rcArrow3", nullptr, false, "Load Resouce Error::arcArrow\n" },
        { 1024, 768, "lMainWnd", "nLineWidth", nullptr, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // The framework has already run SetUp once, so each round ends that fixture and starts a
        // new one. This brings back the key deleted in the round before. The framework's own
        // TearDown then matches the last SetUp.
        TearDown();
        SetUp();
        // Must come before Init, which reads the layout.
        DeleteKey(c.section, c.key);
        if (c.second)
            DeleteKey(c.section, c.second);
        CThemeManager theme;
        EXPECT_EQ(c.loads, theme.Init(nullptr, c.cx, c.cy) != 0);
        EXPECT_EQ(c.log, Log());
        // A missing line width leaves no trace in the log, so only the value can show that the
        // fallback of 190 was used.
        if (!std::strcmp(c.key, "nLineWidth")) {
            EXPECT_EQ(190, theme.Number("MainWnd", "nLineWidth"));
        }
    }
}

// The numbers fill the rectangle from the left, and fields without a number keep what the caller
// put there: "10,20" read over 1, 2, 3, 4 gives 10, 20, 3, 4. Spaces and commas both separate, a
// fifth number is ignored, and an empty value returns FALSE and changes nothing.
TEST_F(ThemeManagerTest, ReadRectTakesWhatTheValueHolds)
{
    struct Case {
        const char* value;
        BOOL ok;
        RECT expect;
    } cases[] = {
        { "10,20", TRUE, { 10, 20, 3, 4 } },
        { " 5 6, 7  8", TRUE, { 5, 6, 7, 8 } },
        { "-1,-2,-3,-4,99", TRUE, { -1, -2, -3, -4 } },
        { "", FALSE, { 1, 2, 3, 4 } },
    };
    for (const Case& c : cases) {
        SetKey("probe", "rc", c.value);
        // Set afresh for each case, because the expected values include fields that the read
        // leaves alone.
        RECT rc { 1, 2, 3, 4 };
        EXPECT_EQ(c.ok, CThemeManager::ReadRect("probe", "rc", &rc, ".\\default.thm")) << c.value;
        EXPECT_TRUE(EqualRect(&c.expect, &rc))
            << c.value << ": " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
    POINT pt { 7, 8 };
    // A missing key behaves like an empty value: the result is FALSE and the caller's point keeps
    // its 7.
    EXPECT_FALSE(CThemeManager::ReadPoint("probe", "missing", &pt, ".\\default.thm"));
    EXPECT_EQ(7, pt.x);
}

TEST_F(ThemeManagerTest, PicturesThatMayBeMissingAndThoseThatMayNot)
{
    // Of these pictures only showgroup1 may be missing: the log mentions it and the load still
    // succeeds. The manager's lines leave out the L or M of the file name. Lstate5_a.gif is
    // removed in an 800 by 600 case and still stops the load, so the small class depends on that L
    // file too. Without mainbutton0 there are two lines, one from the image loader and one from
    // the manager.
    struct Case {
        const char* remove;
        int cx, cy;
        bool loads;
        const char* log;
    } cases[] = {
        { "default/Lshowgroup1.bmp", 1024, 768, true, "Load Resouce Error::showgroup1.bmp\n" },
        { "tile/Ltileface19.bmp", 1024, 768, false, "Load Resouce Error::tileface.bmp\n" },
        { "tile/Mtilebody13.bmp", 800, 600, false, "Load Resouce Error::tilebody.bmp\n" },
        { "default/MAward.bmp", 800, 600, false, "Load Resource Error:Award.bmp\n" },
        { "default/mainbutton0.bmp", 800, 600, false,
            "【LoadImage】no bitmap in default\\mainbutton0.bmp\nLoad Resouce Error::mainbutton0.bmp.bmp\n" },
        { "default/Lstate5_a.gif", 800, 600, false, "Load Resource Error::state5_a.gif\n" },
        { "tile/Dice.bmp", 800, 600, false, "Load Resource Error::tile\\dice.bmp\n" },
        { "default/LItemDlgMopaiAgainBtn.bmp", 1024, 768, false, "Load Resource Error:ItemDlgMopaiAgain.bmp\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remove);
        TearDown();
        SetUp();
        RemovePicture(c.remove);
        CThemeManager theme;
        EXPECT_EQ(c.loads, theme.Init(nullptr, c.cx, c.cy) != 0);
        EXPECT_EQ(c.log, Log());
    }
}

// The metrics: cells from the sheets, the spacing of each row as the layout steps by it.
TEST_F(ThemeManagerTest, TileMetricsPerRow)
{
    // The first list is the small class and the second the large one, so the loop variable serves
    // as the index.
    const int spacing[2][20] = { { 19, 6, 19, 19, 9, 9, 9, 16, 7, 7, 7, 16, 7, 7, 7, 7, 9, 9, 9, 9 },
        { 26, 6, 26, 23, 12, 13, 12, 20, 9, 9, 9, 20, 9, 9, 9, 9, 12, 12, 12, 12 } };
    for (int large = 0; large < 2; ++large) {
        CThemeManager theme;
        ASSERT_TRUE(theme.Init(nullptr, large ? 1024 : 800, large ? 768 : 600));
        for (int row = 0; row < 20; ++row) {
            const TileMetrics& m = theme.GetTileMetrics(row);
            EXPECT_EQ(spacing[large][row], m.nSpacing) << row;
            // A body sheet is four cells wide, hence a quarter of its width.
            EXPECT_EQ(SizeOf(theme.GetTileBody(row)).cx / 4, m.nBodyWidth) << row;
            // Rows without a face sheet pass null here and must come out with a width of 0, which
            // the next check turns into an expected face width of 0.
            const SIZE face = SizeOf(theme.GetTileFace(row));
            // Nine cells share the width once eight pixels are taken off: a sheet 188 wide would
            // give (188 - 8) / 9 = 20.
            EXPECT_EQ(face.cx ? (face.cx - 8) / 9 : 0, m.nFaceWidth) << row;
            // A face fits its body where the tile draws it: two pixels in, row 3 lower.
            if (m.nFaceWidth) {
                EXPECT_LE(m.nFaceWidth + 2, m.nBodyWidth) << row;
                EXPECT_LE(m.nFaceHeight + 2 + theme.GetFaceOffset(row), m.nBodyHeight) << row;
            }
        }
        EXPECT_EQ(large ? 22 : 16, theme.GetFaceOffset(3));
        // Shared sheets are the same bitmaps.
        EXPECT_EQ(theme.GetTileBody(4), theme.GetTileBody(6));
        // Bodies and faces are shared independently. Rows 17 and 19 have one body sheet between
        // them but different face sheets, while row 17 takes its faces from the sheet of row 5.
        EXPECT_EQ(theme.GetTileBody(17), theme.GetTileBody(19));
        EXPECT_EQ(theme.GetTileFace(5), theme.GetTileFace(17));
        EXPECT_NE(theme.GetTileFace(17), theme.GetTileFace(19));
    }
}

// Gives each test a machine hive of its own. SetUp makes a temporary folder and names it in
// ZEKORA_CONFIG_DIR, the test writes HKLM.reg there, and TearDown restores the variable and
// removes the folder. The registry is reset after each change of the variable, so that nothing
// read from the earlier folder carries over.
class ThemeMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, since mkdtemp writes the final name over the X
        // letters.
        char tmpl[] = "/tmp/tavk_hklm_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strDir = tmpl;
        const char* old = std::getenv("ZEKORA_CONFIG_DIR");
        // The text is copied because setenv may invalidate the pointer from getenv. An empty
        // string stands for "was not set", and TearDown then removes the variable.
        m_strOld = old ? old : "";
        setenv("ZEKORA_CONFIG_DIR", m_strDir.c_str(), 1);
        host::ResetRegistryForTest();
    }
    void TearDown() override
    {
        // The file has to go first, as rmdir removes only an empty folder.
        std::remove((m_strDir + "/HKLM.reg").c_str());
        if (m_strOld.empty())
            unsetenv("ZEKORA_CONFIG_DIR");
        else
            setenv("ZEKORA_CONFIG_DIR", m_strOld.c_str(), 1);
        host::ResetRegistryForTest();
        host::ResetVersion();
        rmdir(m_strDir.c_str());
    }
    std::string m_strDir, m_strOld;
};

TEST_F(ThemeMachineTest, ProcessorSpeedFromTheMachineHive)
{
    // Hexadecimal 2bc is 700. If the processor's key exists but has no numeric speed, the result
    // is 666; if the key itself is absent, it is 0.
    struct Case {
        const char* hive;
        DWORD mhz;
    } cases[] = {
        { "[HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n\"~MHz\"=dword:000002bc\n", 700 },
        { "[HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n\"Identifier\"=sz:\"x86\"\n", 666 },
        { "[HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n\"~MHz\"=sz:\"fast\"\n", 666 },
        { "[HARDWARE\\DESCRIPTION\\System]\n\"Identifier\"=sz:\"AT\"\n", 0 },
    };
    for (const Case& c : cases) {
        // Reset before and after the write, so that the state of the previous case cannot reach
        // the new file or be read in its place.
        host::ResetRegistryForTest();
        FILE* f = std::fopen((m_strDir + "/HKLM.reg").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(c.hive, f);
        std::fclose(f);
        host::ResetRegistryForTest();
        MachineInfo info;
        ASSERT_TRUE(CThemeManager::GetMachineInfo(&info));
        EXPECT_EQ(c.mhz, info.dwCpuMHz) << c.hive;
        EXPECT_GT(info.dwRamKB, 0u);
        EXPECT_STREQ("WinXP", info.szOsName);
    }
}

// Memory and processor must both be sufficient: 255999 KB is refused even at 3000 MHz, and 666
// MHz, the figure used when the speed cannot be read, is refused even with 4000000 KB.
TEST(ThemeTimingTest, FastMachineAndTheDefaults)
{
    struct Case {
        DWORD ram, mhz;
        bool fast;
    } cases[] = { { 262144, 700, true }, { 255999, 3000, false }, { 4000000, 666, false }, { 256000, 699, false } };
    for (const Case& c : cases) {
        MachineInfo info;
        info.dwRamKB = c.ram;
        info.dwCpuMHz = c.mhz;
        EXPECT_EQ(c.fast, CThemeManager::IsFastMachine(info) != 0) << c.ram << " " << c.mhz;
    }
    EXPECT_EQ(31, CThemeManager::DefaultTiming(CARTOON_DISCARD, TRUE).nInterval);
    EXPECT_EQ(62, CThemeManager::DefaultTiming(CARTOON_DISCARD, FALSE).nInterval);
    EXPECT_EQ(100, CThemeManager::DefaultTiming(CARTOON_AWARD, TRUE).nInterval);
    EXPECT_EQ(150, CThemeManager::DefaultTiming(CARTOON_AWARD, FALSE).nInterval);
    EXPECT_EQ(60, CThemeManager::DefaultTiming(CARTOON_DICE, TRUE).nLoops);
}

// The timings of the theme file, none below 1 since later code divides by them.
TEST_F(ThemeManagerTest, CartoonTimingsFromTheFile)
{
    // One usable value and two below the limit: 45 is kept, while 0 and -5 both become 1.
    SetKey("CartoonConfig", "UpIntervalTime", "45");
    SetKey("CartoonConfig", "UpLoopCount", "0");
    SetKey("CartoonConfig", "WinIntervalTime", "-5");
    CThemeManager theme;
    ASSERT_TRUE(theme.Init(nullptr, 1024, 768));
    EXPECT_EQ(45, theme.GetTiming(CARTOON_UP).nInterval);
    EXPECT_EQ(1, theme.GetTiming(CARTOON_UP).nLoops);
    EXPECT_EQ(1, theme.GetTiming(CARTOON_WIN).nInterval);
    // The test sets no discard interval, so the default applies, and that depends on the machine
    // running the test. A fixed 31 or 62 would fail on some machines.
    EXPECT_EQ(theme.IsFast() ? 31 : 62, theme.GetTiming(CARTOON_DISCARD).nInterval);
    EXPECT_EQ(10, theme.GetTiming(CARTOON_SORT).nLoops);
}

// On Windows 95 and 98 fonts are four pixels taller and pictures come from the own decoder.
TEST_F(ThemeManagerTest, Windows98Branches)
{
    // The version must be in place before Init, which creates the fonts. The first round checks
    // the normal heights, the second the same fonts with four added.
    for (bool win98 : { false, true }) {
        if (win98)
            host::SetVersion(1, 4, 10, 1998);
        else
            host::ResetVersion();
        CThemeManager theme;
        ASSERT_TRUE(theme.Init(nullptr, 1024, 768));
        EXPECT_EQ(win98, theme.IsWin9x() != 0);
        // One structure serves all three fonts, so each GetObject has to stand directly before the
        // checks that belong to it. The weight of 1000 below is that of the small bold font.
        LOGFONT lf {};
        GetObject(theme.GetFont(THEMEFONT_NORMAL), sizeof lf, &lf);
        EXPECT_EQ(win98 ? 16 : 12, lf.lfHeight);
        GetObject(theme.GetFont(THEMEFONT_SMALLBOLD), sizeof lf, &lf);
        EXPECT_EQ(win98 ? 16 : 12, lf.lfHeight);
        EXPECT_EQ(1000, lf.lfWeight);
        // The lambda puts the query for the third font inside the check, so the height is read
        // only after lf has been filled again.
        EXPECT_EQ(win98 ? 15 : 11, [&] {
            GetObject(theme.GetFont(THEMEFONT_SMALL), sizeof lf, &lf);
            return lf.lfHeight;
        }());
        EXPECT_EQ(SizeOf(theme.GetBitmap("mainback.bmp")).cx, 1024);
    }
}

} // namespace
