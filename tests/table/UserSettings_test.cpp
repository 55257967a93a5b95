/*
 * Checks how the user's settings are stored and how a picture of the table window is saved. The
 * record tests turn the settings into bytes and back without an application, while the settings
 * tests go through the application's profile. The snapshot tests write the target folder to that
 * profile, fix the clock so that the file name is known, make the frame and call SaveSnapshot.
 * They then decode the JPEG and compare single pixels, allowing for its losses. The folder has to
 * be set and the frame made before the call, because a snapshot without a main window fails.
 */
#include "frame_fixture.h"
#include "platform/control_double.h"

#include "host/base/codepage.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/user/clipboard.h"
#include "platform/Utilities.h"
#include "skin/ImageDecoder.h"
#include "table/UserSettings.h"

#include <cstring>
#include <sys/stat.h>

namespace {

using frame_test::FrameTest;

// Writes two capital digits per byte in memory order, so an int of 1 stored little-endian reads
// "01000000".
std::string Hex(const BYTE* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

// Six of the eight numbers differ from the defaults of a fresh profile, so a load that only
// returned defaults would be noticed. The -1 also shows that the sign survives. Clearing the
// structure first leaves zeros behind the short path, which the byte comparisons count on.
UserSettings Sample()
{
    UserSettings s {};
    s.Watchable = 1;
    s.EnableSound = 0;
    s.EnableAnimate = 1;
    std::strcpy(s.SnapshotPath, "C:\\a");
    s.ThemeSound = 0;
    s.Language = 2;
    s.ListenMode = 0;
    s.ShowItemTip = 1;
    s.ShowFlash = -1;
    return s;
}

// The 292 bytes: three ints, the path in its 260 bytes, five ints, little-endian.
TEST(UserSettingsRecordTest, TheImageIsTheRecordByteForByte)
{
    BYTE out[USER_SETTINGS_SIZE];
    EncodeUserSettings(Sample(), out);
    // Sixteen bytes: the three ints take 12, and the path starts at once with "C:\a" as 43 3A 5C
    // 61.
    EXPECT_EQ("010000000000000001000000"
              "433A5C61",
        Hex(out, 16));
    // The path field runs from byte 12 to 271. Four letters are used, so the remaining 256 bytes
    // must be zero, which makes 512 digits.
    EXPECT_EQ(std::string(256 * 2, '0'), Hex(out + 16, 256));
    // The last five ints start at 12 + 260 = 272 and take 20 bytes, which ends the record at 292.
    EXPECT_EQ("00000000"
              "02000000"
              "00000000"
              "01000000"
              "FFFFFFFF",
        Hex(out + 272, 20));

    // Compares two encoded images, so a field lost on the way back would show as a difference in
    // the bytes.
    UserSettings back {};
    ASSERT_TRUE(DecodeUserSettings(out, sizeof out, &back));
    BYTE again[USER_SETTINGS_SIZE];
    EncodeUserSettings(back, again);
    EXPECT_EQ(0, std::memcmp(out, again, sizeof out));
    // A buffer one byte short is refused as a whole, not decoded in part.
    EXPECT_FALSE(DecodeUserSettings(out, sizeof out - 1, &back));
    // A path without its terminator keeps 259 bytes.
    std::memset(out + 12, 'x', 260);
    // The fill covers exactly the path field and leaves the ints alone. The last of the 260
    // letters gives way to the terminator.
    ASSERT_TRUE(DecodeUserSettings(out, sizeof out, &back));
    EXPECT_EQ(259u, std::strlen(back.SnapshotPath));
}

class SettingsTest : public FrameTest { };

TEST_F(SettingsTest, AFreshProfileGivesTheDefaults)
{
    UserSettings s;
    // Fills the record with a pattern, so that a field LoadSettings forgot to set could not pass
    // as a 0 or 1.
    std::memset(&s, 0x55, sizeof s);
    m_pApp->LoadSettings(&s);
    EXPECT_EQ(0, s.Watchable);
    EXPECT_EQ(1, s.EnableSound);
    EXPECT_EQ(1, s.EnableAnimate);
    EXPECT_EQ(1, s.ThemeSound);
    EXPECT_EQ(0, s.Language);
    EXPECT_EQ(1, s.ListenMode);
    EXPECT_EQ(1, s.ShowItemTip);
    EXPECT_EQ(1, s.ShowFlash);
    char dir[MAX_PATH];
    GetExeDir(dir);
    EXPECT_EQ(std::string(dir) + "\\snapshot", s.SnapshotPath);
}

TEST_F(SettingsTest, SavedSettingsLoadAgainFromTheSettingsSection)
{
    const UserSettings in = Sample();
    m_pApp->SaveSettings(&in);
    UserSettings out;
    m_pApp->LoadSettings(&out);
    // Compares whole records, including the bytes after the path's terminator. As out starts
    // uninitialised, LoadSettings has to clear that rest too.
    EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
    // Reads the profile directly: a save and a load that agreed on a wrong section would still
    // pass the comparison above.
    EXPECT_EQ(2u, m_pApp->GetProfileInt("Settings", "Language", 0));
    EXPECT_EQ("C:\\a", std::string(m_pApp->GetProfileString("Settings", "SnapshotPath")));
}

TEST_F(SettingsTest, AStoredFolderTooLongForTheRecordGivesWayToTheDefault)
{
    // 303 characters, while the record holds at most 259 and a terminator. The path is not cut
    // short but replaced by the default, and the log says so.
    const std::string longPath = "C:\\" + std::string(300, 'p');
    m_pApp->WriteProfileString("Settings", "SnapshotPath", longPath.c_str());
    UserSettings s;
    m_pApp->LoadSettings(&s);
    char dir[MAX_PATH];
    GetExeDir(dir);
    EXPECT_EQ(std::string(dir) + "\\snapshot", s.SnapshotPath);
    EXPECT_NE(std::string::npos, Log().find("【CMahJongApp::LoadSettings】"));
}

// The snapshot of the table window: its JPEG named after the fixed clock, in a folder made for it.
class SnapshotTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SYSTEMTIME t {};
        t.wYear = 2024;
        t.wMonth = 3;
        t.wDay = 7;
        t.wHour = 9;
        t.wMinute = 5;
        t.wSecond = 4;
        t.wMilliseconds = 12;
        host::SetLocalTimeOverride(&t);
        // Two levels below the test's own folder, so creating only the last one would not be
        // enough.
        m_strFolder = m_pRegistry->Folder() + "/shots/deep";
        SetFolder(host::ToWindowsPath(m_strFolder));
    }
    void TearDown() override
    {
        // Null takes the override away, so later tests see the real clock again.
        host::SetLocalTimeOverride(nullptr);
        FrameTest::TearDown();
    }
    // Writes to the profile in the Windows form; the tests open the file through m_strFolder,
    // which keeps the host's form.
    void SetFolder(const std::string& folder)
    {
        m_pApp->WriteProfileString("Settings", "SnapshotPath", folder.c_str());
    }
    std::string m_strFolder;
};

TEST_F(SnapshotTest, WritesTheWindowAsAJpegNamedByTheClock)
{
    MakeFrame();
    // A child painted red stands where the window shows a child.
    HWND child = CreateWindowEx(
        0, "STATIC", "", WS_CHILD | WS_VISIBLE, 100, 100, 50, 40, m_pFrame->m_hWnd, nullptr, nullptr, nullptr);
    // Lets waiting paint messages run first, since one handled later could draw over the red.
    host::display::PumpUntilIdle();
    HDC cdc = GetDC(child);
    RECT rc { 0, 0, 50, 40 };
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(cdc, &rc, red);
    DeleteObject(red);
    ReleaseDC(child, cdc);
    char name[MAX_PATH] = "";
    ASSERT_TRUE(m_pApp->SaveSnapshot(name, 80)) << Log();
    // The parts are padded with zeros: month 3 becomes 03 and 12 milliseconds become 012.
    const std::string want = host::ToWindowsPath(m_strFolder) + "\\2024年03月07日09时05分04秒012.jpg";
    EXPECT_EQ(want, name);
    // On the disk the name is in UTF-8.
    const std::string bytes = startup_test::ReadFile(
        m_strFolder + "/" + reinterpret_cast<const char*>(u8"2024年03月07日09时05分04秒012.jpg"));
    ASSERT_FALSE(bytes.empty());
    HBITMAP shot = DecodeImage(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    ASSERT_NE(nullptr, shot);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    // The child lies at 100, 100 and measures 50 by 40, so 125, 120 is its centre, away from edges
    // that JPEG blurs. The loss in JPEG is also why the colour is checked by limits.
    const COLORREF c = GetPixel(mem, 125, 120);
    EXPECT_GT(GetRValue(c), 200);
    EXPECT_LT(GetGValue(c), 60);
    // The old bitmap is selected back first, because a bitmap still selected into a DC cannot be
    // deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shot);
    // The clipboard holds the picture too, though the snapshot's own bitmap is gone.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HBITMAP held = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    CloseClipboard();
    ASSERT_NE(nullptr, held);
    mem = CreateCompatibleDC(nullptr);
    old = SelectObject(mem, held);
    // The exact red is expected here, as this picture never went through JPEG.
    EXPECT_EQ(GetPixel(mem, 125, 120), RGB(255, 0, 0));
    // The clipboard owns this bitmap, so the test does not delete it as it did the decoded one.
    SelectObject(mem, old);
    DeleteDC(mem);
    DestroyWindow(child);
}

TEST_F(SnapshotTest, FailuresAreReportedAndLeaveNoName)
{
    // Stays in place through all four failures below, and a single check at the end shows that
    // none of them wrote to it.
    char name[MAX_PATH] = "unchanged";
    // No main window.
    EXPECT_FALSE(m_pApp->SaveSnapshot(name, 80));
    MakeFrame();
    // A folder that cannot be made: a file stands in its way.
    const std::string blocker = m_pRegistry->Folder() + "/file";
    // An empty result shows that nothing is in the way yet, before the blocking file is created.
    ASSERT_TRUE(startup_test::ReadFile(blocker).empty());
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    SetFolder(host::ToWindowsPath(blocker + "/sub"));
    EXPECT_FALSE(m_pApp->SaveSnapshot(name, 80));
    // A folder that leaves no room for the name.
    const std::string deep = m_pRegistry->Folder() + "/" + std::string(200, 'd');
    SetFolder(host::ToWindowsPath(deep));
    EXPECT_FALSE(m_pApp->SaveSnapshot(name, 80));
    // The JPEG library missing: no file comes.
    SetFolder(host::ToWindowsPath(m_strFolder));
    // (An earlier snapshot in this process may have loaded it already.)
    ResetImageLibraries();
    host::HideBuiltinModule("ZKJPG.dll", true);
    EXPECT_FALSE(m_pApp->SaveSnapshot(name, 80));
    // Shown again and the libraries reset, so that later snapshots in this process can load the
    // library.
    host::HideBuiltinModule("ZKJPG.dll", false);
    ResetImageLibraries();
    EXPECT_STREQ("unchanged", name);
    EXPECT_NE(std::string::npos, Log().find("was not written"));
    EXPECT_NE(std::string::npos, Log().find("cannot be made"));
    EXPECT_NE(std::string::npos, Log().find("no room for the file name"));
}

// The chat's notice names the file where it lies on this machine, not in the Windows form the
// program reads paths in.
TEST_F(SnapshotTest, TheChatNoticeNamesTheFilesRealPlace)
{
    // Stands in for the chat control and records its calls, so it has to be there before the frame
    // is made.
    testing_platform::ScopedDouble chat(ZKCHATEX_CLSID);
    MakeFrame();
    // Drops the calls made while the frame was built; what follows comes from the button's
    // command.
    testing_platform::Log().calls.clear();
    ::SendMessage(m_pFrame->m_hWnd, WM_COMMAND, kFirstButtonId + BTN_SNAPSHOT, 0);
    const auto& calls = testing_platform::Log().calls;
    ASSERT_FALSE(calls.empty());
    // The notice has to be the last call, since the text is taken from that one.
    ASSERT_EQ(kChatAddText, calls.back().id);
    std::string place;
    // The chat line is in GBK, so the expected path is converted before the search.
    host::Utf8ToGbk(m_strFolder + reinterpret_cast<const char*>(u8"/2024年03月07日09时05分04秒012.jpg"), place);
    const std::string line = calls.back().args.at(0).str;
    EXPECT_NE(std::string::npos, line.find(place)) << line;
    EXPECT_EQ(std::string::npos, line.find("C:\\")) << line;
}

} // namespace

namespace {

// The table window's snapshot holds its buttons as the screen shows them.
TEST_F(SnapshotTest, TheTablesSnapshotShowsItsButtons)
{
    MakeFrame();
    // Gives the frame and its buttons time to finish drawing before the picture is taken.
    for (int i = 0; i < 40; ++i)
        testing_zk::PumpFor(10);
    char name[MAX_PATH] = "";
    ASSERT_TRUE(m_pApp->SaveSnapshot(name, 95)) << Log();
    const std::string bytes = startup_test::ReadFile(
        m_strFolder + "/" + reinterpret_cast<const char*>(u8"2024年03月07日09时05分04秒012.jpg"));
    HBITMAP shot = DecodeImage(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    ASSERT_NE(nullptr, shot);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    // Four buttons with three points each make 12 probes.
    int near = 0, probes = 0;
    for (int b : { BTN_SNAPSHOT, BTN_HELP, BTN_SCORE, BTN_SETTINGS }) {
        RECT rc;
        m_pFrame->m_buttons[b].GetWindowRect(&rc);
        // The picture is measured from the frame's client corner, so the screen rectangle has to
        // be moved into the same coordinates.
        m_pFrame->ScreenToClient(&rc);
        for (int dx : { 5, 12, 20 }) {
            const int x = rc.left + dx, y = (rc.top + rc.bottom) / 2;
            // This call counts from the button's own corner, hence dx and y - rc.top, while the
            // picture is read at x and y.
            const COLORREF want = host::display::WindowPixel(m_pFrame->m_buttons[b].m_hWnd, dx, y - rc.top);
            const COLORREF got = GetPixel(mem, x, y);
            ++probes;
            // Adds 1 only when red, green and blue each differ by less than 40, which leaves room
            // for JPEG losses.
            near += std::abs(int(GetRValue(want)) - GetRValue(got)) < 40
                && std::abs(int(GetGValue(want)) - GetGValue(got)) < 40
                && std::abs(int(GetBValue(want)) - GetBValue(got)) < 40;
        }
    }
    // One probe may miss, as a point on a sharp edge can change more than that; 11 of the 12 must
    // match.
    EXPECT_GE(near, probes - 1);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shot);
}

} // namespace
