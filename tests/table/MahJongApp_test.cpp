/*
 * Drives the client through start-up and the exit question and checks what a player would meet:
 * message boxes, log lines, sounds and the table window. The start-up cases prepare a launch
 * block, files or a scripted server, start the app, then compare the recorded boxes and the app's
 * fields with a table. The later tests skip start-up and call the app object directly for its
 * window size, game number and exit decision. Much of what they set is process-wide, such as the
 * working folder, share values, hooks, metric overrides and the launch parameters, so it has to be
 * set before the call under test and put back before the next test.
 */
#include "startup_fixture.h"

#include "host/gdi/bitmap.h"
#include "host/user/msgbox.h"
#include "host/user/sysinfo.h"
#include "platform/SoundManager.h"
#include "platform/zksocket_fixture.h"
#include "rules/MahJongPlayer.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using startup_test::StartupTest;
using tavktest::ScriptedServer;

// One argument that names no launch block: string 5, and no window.
TEST_F(StartupTest, ABadLaunchShowsItsTextAndMakesNoWindow)
{
    char arg0[] = "tavk", arg1[] = "no-such-block";
    char* argv[] = { arg0, arg1, nullptr };
    host::SetCommandLine(2, argv);
    // The recorder has to be alive before start-up runs, because the box is raised and answered
    // inside that call.
    CMessageBoxRecorder rec;
    EXPECT_FALSE(Start());
    EXPECT_EQ(startup_test::BoxIds(rec), std::vector<UINT>({ IDS_BAD_LAUNCH }));
    EXPECT_EQ(static_cast<UINT>(MB_ICONHAND), rec.boxes[0].nType);
    EXPECT_EQ(10, rec.boxes[0].nTimeout);
    EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
    EXPECT_FALSE(m_pApp->m_bStarted);
}

// A theme picture, a fan-order file (a missing one too: the judge of every hand needs it) or a
// sound set that cannot be loaded ends start-up before the connection, with a box that names the
// file. The program folder's theme is linked into a folder of the test's, whose TAVK.ini, fans.dat
// and sound set list are the case's.
TEST_F(StartupTest, AnUnloadableThemeOrFanOrderFileEndsStartUpBeforeConnectingWithItsName)
{
    // Compared by address further down, not by content, so a case has to use this very array; a
    // second literal with the same text would be written out as a fan-order file.
    static const char kNone[] = "<none>";
    struct Case {
        const char* what;
        const char* theme; // TAVK.ini's theme
        const char* fans; // fans.dat, null for the program folder's, kNone for none
        const char* sounds; // the set list sound/sound00.ini, "" for none, null for the program folder's
        const char* named; // in the box's text
    };
    // Each row breaks one thing and leaves the rest as in the program folder, so the name in the
    // box can be traced to that one fault. The theme "gone" gets no picture folder at all, while
    // "nolayout" gets the default's pictures but no .thm file, which separates the two theme
    // failures.
    const Case cases[] = {
        { "a theme without its pictures", "gone", nullptr, nullptr, "gone\\Lmainback.bmp" },
        { "a theme with its pictures and no layout file", "nolayout", nullptr, nullptr, ".\\nolayout.thm" },
        { "a fan-order file that gives no order", "default", "not a fan tree\n", nullptr, ".\\fans.dat" },
        { "an empty fan-order file", "default", "", nullptr, ".\\fans.dat" },
        { "no fan-order file", "default", kNone, nullptr, ".\\fans.dat" },
        { "no sound set", "default", nullptr, "", ".\\sound\\sound00.ini" },
        { "a sound set naming a file it does not have", "default", nullptr,
            "[config]\nname=x\n[02-000]\nSound=tile_000.wav\nSound0=tile_000.wav, gone.wav\n",
            ".\\sound\\sound00\\gone.wav" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = m_strDir + "/work";
        // Rebuilt for each case, since symlink fails on a name that already exists. The shared
        // entries are links, so the removal takes away the links and leaves the program folder's
        // own files alone.
        ASSERT_EQ(0, std::system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()));
        for (const char* entry : { "default.thm", "TAVK.thm", "default", "tile" })
            ASSERT_EQ(0, symlink((startup_test::BinFolder() + "/" + entry).c_str(), (dir + "/" + entry).c_str()));
        // Three states: null links the program folder's sounds, an empty string leaves the case
        // without a sound folder, and other text becomes the set list in a folder of its own.
        if (!c.sounds) {
            ASSERT_EQ(0, symlink((startup_test::BinFolder() + "/sound").c_str(), (dir + "/sound").c_str()));
        } else if (*c.sounds) {
            ASSERT_EQ(0, mkdir((dir + "/sound").c_str(), 0755));
            std::ofstream(dir + "/sound/sound00.ini") << c.sounds;
        }
        // Every theme's pictures are the default theme's; only the default has its layout file.
        if (std::strcmp(c.theme, "default") != 0 && std::strcmp(c.theme, "gone") != 0) {
            ASSERT_EQ(0, symlink((startup_test::BinFolder() + "/default").c_str(), (dir + "/" + c.theme).c_str()));
        }
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the app starts. The other files written here rely on the same
        // thing.
        std::ofstream(dir + "/TAVK.ini") << "[theme]\ntheme=" << c.theme << "\n";
        if (!c.fans) {
            ASSERT_EQ(0, symlink((startup_test::BinFolder() + "/fans.dat").c_str(), (dir + "/fans.dat").c_str()));
        } else if (c.fans != kNone) {
            std::ofstream(dir + "/fans.dat") << c.fans;
        }
        // The expected names begin with ".\", so the files are looked up from the working folder;
        // moving there is what puts the case's files in front of the client.
        ASSERT_EQ(0, chdir(dir.c_str()));
        const auto boxes = StartEndingBeforeConnecting();
        // Exactly one box, and a hard stop if not, because the next lines index the first entry.
        ASSERT_EQ(1u, boxes.size()) << Log();
        EXPECT_NE(std::string::npos, boxes[0].text.find(c.named)) << boxes[0].text;
        EXPECT_EQ(static_cast<UINT>(MB_ICONHAND), boxes[0].nType);
        EndApp();
        // Leave the case's folder before the next round deletes it.
        ASSERT_EQ(0, chdir(startup_test::BinFolder().c_str()));
    }
}

// An owner-draw skin or resource library that is missing or broken ends start-up before the
// connection, on a screen a person sees: the library says what it misses in the system's boxes,
// then a box names the file. A missing or broken skin used to leave the library on its defaults
// and the client went on; a missing library was named as the skin.
std::vector<std::string> s_vSystemBoxes;
// Runs for a system box once it is shown. It takes the first child other than the OK button that
// has text as the message, so a child without text, such as an icon, is passed over, and then
// clicks OK so that the modal box closes and start-up can go on. The hook is a plain function
// address, so the texts are gathered in the variable above.
void AnswerSystemBox(HWND box)
{
    char text[256] = "";
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) != IDOK && GetWindowText(c, text, sizeof text) > 0)
            break;
    s_vSystemBoxes.push_back(text);
    SendMessage(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

TEST_F(StartupTest, AMissingOrBrokenOwnerDrawSkinEndsStartUpBeforeConnectingWithItsName)
{
    // The texts say that the configuration file, or in the second the resource file, cannot be
    // found and that setting up the owner-draw control library failed.
    const std::string noSkin = "无法找到配置文件，初始化自绘控件类库失败！";
    const std::string noLibrary = "无法找到资源文件，初始化自绘控件类库失败！";
    struct Case {
        const char* what;
        const char* skin; // null: none; "": the build's
        bool library;
        std::vector<std::string> systemBoxes;
        const char* named;
    };
    // With both files gone the library complains about the skin and then the library, yet the
    // client's box names only the skin. A skin that exists but is unusable draws no system box, so
    // there the client's own box is the sole message.
    const Case cases[] = {
        { "no skin and no library", nullptr, false, { noSkin, noLibrary }, "\\odctrls\\TAVK_skn.ini" },
        { "no skin", nullptr, true, { noSkin }, "\\odctrls\\TAVK_skn.ini" },
        { "a skin of one line of garbage", "garbage\n", true, {}, "\\odctrls\\TAVK_skn.ini" },
        { "a skin without the combo box's pictures", "[Resource]\nResFile=ODCtrlRes.dll\n[ODComboBox]\nColorBk=0\n",
            true, {}, "\\odctrls\\TAVK_skn.ini" },
        { "no library", "", false, { noLibrary }, "\\odctrls\\ODCtrlRes.dll" },
    };
    host::display::SetDisplaySeenForTest(1);
    host::SetMessageBoxShownHook(&AnswerSystemBox);
    const std::string built = startup_test::BinFolder() + "/../platform/odctrls/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_vSystemBoxes.clear();
        const std::string platform = m_strDir + "/platform", skins = platform + "/odctrls";
        ASSERT_EQ(0, std::system(("rm -rf '" + platform + "' && mkdir -p '" + skins + "'").c_str()));
        // Null writes no skin, an empty string links the build's own, and other text becomes the
        // skin file.
        if (c.skin && *c.skin) {
            std::ofstream(skins + "/TAVK_skn.ini") << c.skin;
        } else if (c.skin) {
            ASSERT_EQ(0, symlink((built + "TAVK_skn.ini").c_str(), (skins + "/TAVK_skn.ini").c_str()));
        }
        if (c.library) {
            ASSERT_EQ(0, symlink((built + "ODCtrlRes.dll").c_str(), (skins + "/ODCtrlRes.dll").c_str()));
        }
        // The platform folder is handed over as a share value in Windows form. It differs per run,
        // so the cases match only the tail from "\odctrls" on.
        startup_test::SetShareValue("Path", host::ToWindowsPath(platform));
        const auto boxes = StartEndingBeforeConnecting();
        EXPECT_EQ(c.systemBoxes, s_vSystemBoxes);
        ASSERT_EQ(1u, boxes.size()) << Log();
        EXPECT_NE(std::string::npos, boxes[0].text.find(c.named)) << boxes[0].text;
        EndApp();
    }
    // Hook and display setting are global; left in place, they would answer and show boxes in
    // later tests.
    host::SetMessageBoxShownHook(nullptr);
    host::display::SetDisplaySeenForTest(-1);
}

// Seats 9 and above (8 and above after the hall's count) are refused with the launch text
// before the client connects.
TEST_F(StartupTest, ASeatTheClientCannotPlayIsRefusedBeforeConnecting)
{
    // 9 is the first seat past the limit. 65536 has only zeros in its low 16 bits, so a check made
    // after cutting the number to 16 bits would take it for seat 0 and let it through.
    for (int seat : { 9, 100, 65536 }) {
        SCOPED_TRACE(seat);
        ScriptedServer server;
        server.Timeout(300).Mark("connected");
        server.Start();
        SetLaunch(seat, server.Port());
        CMessageBoxRecorder rec;
        EXPECT_FALSE(Start());
        // Passing means this wait runs out: the mark is reached only if a client connects.
        EXPECT_FALSE(server.WaitReached("connected", 300)) << server.Report();
        EXPECT_EQ(startup_test::BoxIds(rec), std::vector<UINT>({ IDS_BAD_LAUNCH }));
        EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
        // The same box also answers a launch block that cannot be found, so the log line is what
        // proves the seat was the reason.
        EXPECT_NE(std::string::npos, Log().find("launch seat " + std::to_string(seat))) << Log();
        EndApp();
    }
}

// Seat 6 watches seat 1: an onlooker with the name of login entry 1, and no start cue.
TEST_F(StartupTest, SeatSixWatchesSeatOneWithoutTheStartCue)
{
    ScriptedServer server;
    ServeLogin(server);
    SetLaunch(6, server.Port());
    CMessageBoxRecorder rec;
    ASSERT_TRUE(Start()) << Log();
    EXPECT_TRUE(server.WaitReached("ready")) << server.Report();
    EXPECT_EQ(1, m_pApp->m_bWatcher);
    EXPECT_EQ(0, m_pApp->m_bPlayer);
    EXPECT_EQ(4, m_pApp->m_nPlayerCount);
    EXPECT_STREQ("south", m_pApp->m_szWatchedName);
    // The launch seat counts from 1 and is kept counting from 0, so 6 becomes 5, while the app's
    // own seat is that of the player being watched.
    EXPECT_EQ(5, g_launchParams.nSeat);
    EXPECT_EQ(1, CMahJongApp::GetOwnSeat());
    EXPECT_TRUE(host::TakeAudioLog().empty());
    EXPECT_TRUE(rec.boxes.empty());
}

// A player logs in, the start-up message leaves once dispatching is on, the table window shows
// the table picture, and the start cue plays.
TEST_F(StartupTest, APlayerSeesTheTableAndHearsTheStartCue)
{
    ScriptedServer server;
    ServeLogin(server);
    SetLaunch(1, server.Port());
    CSoundManager sounds;
    CSoundEffectManager effects;
    CMessageBoxRecorder rec;
    // Built by hand because the sound objects must be attached before InitInstance, which plays
    // the start cue.
    m_pApp = std::make_unique<CMahJongApp>();
    m_pApp->m_pSoundManager = &sounds;
    m_pApp->m_pSoundEffects = &effects;
    ASSERT_TRUE(m_pApp->InitInstance()) << Log();
    ASSERT_TRUE(server.WaitReached("ready")) << server.Report();
    EXPECT_TRUE(m_pApp->m_socket.IsDispatching());
    EXPECT_EQ(0, g_launchParams.nSeat);
    EXPECT_EQ(1, m_pApp->m_bPlayer);
    CMainFrame* frame = m_pApp->GetMainFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(frame->IsWindowVisible());
    char title[64] = "";
    frame->GetWindowText(title, sizeof title);
    CString expect;
    expect.LoadString(IDS_TABLE_TITLE);
    EXPECT_STREQ(expect, title);
    // The start cue is the user-interface sound 37 of set 0.
    bool cue = false;
    // A line counts as the cue when it names sound00, so this checks the set and not the sound's
    // number.
    for (const std::string& line : host::TakeAudioLog())
        cue = cue || line.find("sound00") != std::string::npos;
    EXPECT_TRUE(cue);

    // The frame shows what the render thread composed from the table picture.
    HBITMAP back = m_pApp->m_themeMgr.GetBitmap("mainback.bmp");
    ASSERT_NE(nullptr, back);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, back);
    // The same coordinates are read from the window below, so the match relies on the picture
    // being drawn unscaled from the window's top left corner.
    const COLORREF want = GetPixel(mem, 300, 200);
    // A bitmap can be selected into only one device context at a time, so the theme's picture is
    // released before the context is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    bool shown = false;
    // Drawing happens on another thread, so the pixel is polled while messages are pumped, for at
    // most 200 rounds, and the loop ends at the first match.
    for (int i = 0; i < 200 && !shown; ++i) {
        testing_zk::PumpFor(20);
        shown = host::display::WindowPixel(frame->m_hWnd, 300, 200) == want;
    }
    EXPECT_TRUE(shown);
    // Saved even when the pixel never matched, since the expectation above does not stop the test;
    // the picture then shows what was on screen.
    host::display::SaveScreenPng((startup_test::OutputFolder() + "/startup_table.png").c_str());
    EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(StartupTest, TheSoundObjectComesWithPlatformVersionsAbove2_6_0_12)
{
    struct Case {
        const char* version;
        bool hidden;
        bool started;
        bool object;
    } cases[] = {
        { "2.6.0.12", true, true, false },
        { "2.6.0.13", false, true, true },
        { "2.6.0.13", true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.hidden ? " hidden" : ""));
        startup_test::SetShareValue("version", c.version);
        host::HideBuiltinModule("ZKSound.dll", c.hidden);
        ScriptedServer server;
        ServeLogin(server);
        SetLaunch(1, server.Port());
        CMessageBoxRecorder rec;
        EXPECT_EQ(c.started, Start() != 0) << Log();
        EXPECT_EQ(c.object, m_pApp->m_pSoundObject != nullptr);
        EXPECT_EQ(c.started, m_pApp->m_pMainWnd != nullptr);
        EXPECT_TRUE(rec.boxes.empty());
        host::HideBuiltinModule("ZKSound.dll", false);
        EndApp();
    }
}

// Pins the edges of the size choice. A screen of 1023 drops to the 800 width. A low work area does
// not shrink the window without limit: 700 still gives 740 on the wide layout and 540 gives 572 on
// the narrow one. A screen under 800 gets 800 by 600 even with a work area of 480.
TEST(WindowSizeTest, FollowsTheScreenWidthAndTheWorkAreaHeight)
{
    struct Case {
        int screenCx, workCy, cx, cy;
    } cases[] = {
        { 1280, 1024, 1024, 768 },
        { 1024, 740, 1024, 740 },
        { 1024, 700, 1024, 740 },
        { 1024, 768, 1024, 768 },
        { 1023, 600, 800, 600 },
        { 800, 572, 800, 572 },
        { 800, 540, 800, 572 },
        { 700, 480, 800, 600 },
    };
    CMahJongApp app;
    for (const Case& c : cases) {
        host::SetSystemMetricOverride(SM_CXSCREEN, c.screenCx);
        RECT work { 0, 0, c.screenCx, c.workCy };
        host::SetWorkAreaOverride(&work);
        int cx = 0, cy = 0;
        app.GetWindowSize(cx, cy);
        EXPECT_EQ(c.cx, cx) << c.screenCx << "x" << c.workCy;
        EXPECT_EQ(c.cy, cy) << c.screenCx << "x" << c.workCy;
    }
    host::ClearSystemOverrides();
}

// Kind 2 gives the same number as 0, so 1 is the special value and not merely any non-zero kind.
TEST(GameIdTest, KindOneIsTheHallsOtherGame)
{
    EXPECT_EQ(20031, CMahJongApp::GetGameId(1));
    EXPECT_EQ(22032, CMahJongApp::GetGameId(0));
    EXPECT_EQ(22032, CMahJongApp::GetGameId(2));
}

// The exit question against a connected socket, with and without a game object.
class CanExitTest : public ::testing::Test {
protected:
    // Static because the dialog runner is a plain function and has no fixture object to reach.
    static int s_nDialogs;
    static int s_nDialogAnswer;
    // Stands in for the exit dialog: checks that it is given 10 seconds, counts the call and
    // returns the prepared answer without opening a window.
    static int Dialog(CWnd*, int seconds)
    {
        EXPECT_EQ(10, seconds);
        ++s_nDialogs;
        return s_nDialogAnswer;
    }
    void SetUp() override
    {
        host::display::EnsureDisplay();
        s_nDialogs = 0;
        SetExitDialogRunner(&Dialog);
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            m_strOldCwd = cwd;
        // The game object reads the fan-order file beside the program.
        ASSERT_EQ(0, chdir(startup_test::BinFolder().c_str()));
    }
    void TearDown() override
    {
        SetExitDialogRunner(nullptr);
        g_launchParams = LaunchParams();
        if (chdir(m_strOldCwd.c_str()) != 0)
            std::perror("chdir");
    }
    std::string m_strOldCwd;
};
int CanExitTest::s_nDialogs = 0;
int CanExitTest::s_nDialogAnswer = IDCANCEL;

// The rows follow the decision from the outside in. A closed socket or an onlooker may leave at
// once. In state 0 a yes/no box decides, unless bit 0x20 is set. In state 1 without the option a
// notice refuses, even when answered yes. With the option, sub-state 0 asks first and opens the
// dialog only on yes, while sub-state 1 goes straight to the dialog. The dialog answers cancel, so
// each row that reaches it ends in false.
TEST_F(CanExitTest, AsksWhatTheStateOfTheTableCallsFor)
{
    struct Case {
        const char* name;
        bool connected;
        int watcher, state, subState;
        DWORD option;
        bool game;
        DWORD ownBits;
        int answer; // to every box
        bool result;
        std::vector<UINT> boxes; // 0: the text of string 3 by text
        int dialogs;
    } cases[] = {
        { "closed socket", false, 0, 1, 0, 0, false, 0, IDNO, true, {}, 0 },
        { "onlooker", true, 1, 1, 0, 0, false, 0, IDNO, true, {}, 0 },
        { "before 0xB001, yes", true, 0, 0, 1, 0, false, 0, IDYES, true, { 0 }, 0 },
        { "between hands, no", true, 0, 0, 1, 0, true, 0, IDNO, false, { 0 }, 0 },
        { "between hands, on auto-play", true, 0, 0, 1, 0, true, 0x20, IDNO, true, {}, 0 },
        { "hand, no option", true, 0, 1, 0, 0, true, 0, IDYES, false, { IDS_NO_EXIT_DURING_HAND }, 0 },
        { "hand, sub-state 0, no", true, 0, 1, 0, 1, true, 0, IDNO, false, { IDS_EXIT_DURING_HAND }, 0 },
        { "hand, sub-state 0, yes", true, 0, 1, 0, 1, true, 0, IDYES, false, { IDS_EXIT_DURING_HAND }, 1 },
        { "hand, sub-state 1", true, 0, 1, 1, 1, true, 0, IDYES, false, {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMahJongApp app;
        std::unique_ptr<testing_zk::Connection> conn;
        if (c.connected) {
            conn = std::make_unique<testing_zk::Connection>(app.m_socket);
            ASSERT_TRUE(conn->ok);
        }
        app.m_bWatcher = c.watcher;
        app.SetGameState(c.state, c.subState);
        app.m_socket.m_dwOptionWord = c.option;
        CMainFrame* frame = new CMainFrame;
        app.m_pMainWnd = frame;
        // Declared outside the condition so that it outlives the frame, which keeps a pointer to
        // it until it is deleted below.
        CMahJongObj game;
        MahJongInitParam init {};
        init.nPlayerCount = 4;
        init.nTileSets = 0x7F;
        if (c.game) {
            ASSERT_TRUE(game.InitInstance(&init));
            // Player 0 is the client's own seat, matching the launch seat set below; the auto-play
            // bit has to be on that player to count.
            game.GetPlayer(0)->m_nStateBits = static_cast<int>(c.ownBits);
            frame->SetGameObject(nullptr, &game, nullptr);
        }
        g_launchParams.nSeat = 0;
        CMessageBoxRecorder rec;
        rec.answer = [&](const CMessageBoxRecorder::Box&) { return c.answer; };
        s_nDialogAnswer = IDCANCEL;
        EXPECT_EQ(c.result, app.CanExit() != 0);
        EXPECT_EQ(c.boxes, startup_test::BoxIds(rec));
        // Zero marks a box that was shown by text and not by string number, so its wording is
        // compared here. The second button is the default, so pressing Enter keeps the player at
        // the table.
        if (!c.boxes.empty() && c.boxes[0] == 0) {
            CString text;
            text.LoadString(IDS_EXIT_QUESTION);
            EXPECT_EQ(std::string(text), rec.boxes[0].text);
            EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2), rec.boxes[0].nType);
        }
        EXPECT_EQ(c.dialogs, s_nDialogs);
        // SetUp runs once for the whole table, not per row, so the count is cleared here.
        s_nDialogs = 0;
        // Cleared before the delete so that the app never holds a pointer to a destroyed frame.
        app.m_pMainWnd = nullptr;
        delete frame;
        app.m_socket.Close();
    }
}

} // namespace
