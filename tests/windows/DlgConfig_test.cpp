// The settings dialog over a copy of the settings: the voice packs it finds, what OK and Cancel
// leave in the copy, an onlooker's box; and the table's close while it is open, against the
// scripted server.
#include "dialogs_fixture.h"

#include "host/display/desktop.h"
#include "host/sys/path.h"
#include "odctrl/ODCtrl.h"
#include "windows/DlgConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using dialogs_test::DialogsTest;
using dialogs_test::Scripted;

class DlgConfigTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // The owner-draw skin the program loads, for the voice-pack box's look.
        ASSERT_TRUE(ODInitialize(
            host::ToWindowsPath(startup_test::BinFolder() + "/../platform/odctrls/TAVK_skn.ini").c_str(), 1));
        char tmpl[] = "/tmp/tavk_packs_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_strPacks = tmpl;
        ASSERT_EQ(0, mkdir((m_strPacks + "/Sound").c_str(), 0755));
        MakeFrame();
        m_settings = *m_pFrame->GetSettings();
        m_settings.Language = 3;
        m_settings.ListenMode = 1;
        m_settings.ShowItemTip = 1;
        m_settings.ShowFlash = 0;
    }
    void TearDown() override
    {
        DestroyFrame();
        ODUninitialize();
        const std::string cmd = "rm -rf '" + m_strPacks + "'";
        if (std::system(cmd.c_str()) != 0)
            std::perror("rm");
        DialogsTest::TearDown();
    }
    // Packs by number with their names (GBK bytes, as the sound generator writes them).
    void WritePacks(const std::map<int, std::string>& packs)
    {
        for (const auto& [n, name] : packs) {
            char file[64];
            std::snprintf(file, sizeof file, "/Sound/Sound%02d.ini", n);
            std::ofstream out(m_strPacks + file, std::ios::binary);
            out << "[config]\r\nname=" << name << "\r\n\r\n[other]\r\nname=not this\r\n";
        }
    }
    // The dialog run over m_settings in the packs' folder, the step ending it.
    int Run(std::function<void(Scripted<CDlgConfig>&)> step, const char* shot = nullptr)
    {
        char cwd[4096];
        EXPECT_NE(nullptr, getcwd(cwd, sizeof cwd));
        EXPECT_EQ(0, chdir(m_strPacks.c_str()));
        Scripted<CDlgConfig> dlg(&m_settings, nullptr);
        dlg.m_vSteps.push_back([&](auto& d) {
            if (shot) {
                host::display::PumpUntilIdle();
                EXPECT_TRUE(host::display::SaveScreenPng(Shot(shot).c_str()));
            }
            step(d);
        });
        const int r = static_cast<int>(dlg.DoModal());
        EXPECT_EQ(0, chdir(cwd));
        return r;
    }
    static std::vector<DWORD> ItemData(CDlgConfig& d)
    {
        std::vector<DWORD> v;
        for (int i = 0; i < d.m_cmbVoicePack.GetCount(); ++i)
            v.push_back(d.m_cmbVoicePack.GetItemData(i));
        return v;
    }
    static void Click(CDlgConfig& d, int id) { d.SendDlgItemMessage(id, BM_CLICK); }

    std::string m_strPacks;
    UserSettings m_settings {};
};

// Packs 00, 03 and 31 give item data 0, 3 and 31; Language 3 selects the second; OK as loaded
// keeps every field.
TEST_F(DlgConfigTest, PacksFoundAreListedByTheirNumbers)
{
    WritePacks({ { 0, "标准男声" }, { 3, "四川话" }, { 31, "温柔女声" } });
    const UserSettings before = m_settings;
    const int r = Run(
        [](auto& d) {
            EXPECT_EQ((std::vector<DWORD> { 0, 3, 31 }), ItemData(d));
            EXPECT_EQ(1, d.m_cmbVoicePack.GetCurSel());
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d.m_hWnd, IDC_CONFIG_LISTEN + 1));
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d.m_hWnd, IDC_CONFIG_ITEMTIP));
            EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(d.m_hWnd, IDC_CONFIG_FLASH));
            EXPECT_TRUE(d.m_cmbVoicePack.IsWindowEnabled());
            EXPECT_EQ(::GetDlgItem(d.m_hWnd, IDOK), ::GetFocus());
            d.SendMessage(WM_COMMAND, IDOK);
        },
        "dialog_config.png");
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(0, std::memcmp(&before, &m_settings, sizeof before));
}

// OK takes the pack's number, the listen choice and the two checks; Cancel takes nothing.
TEST_F(DlgConfigTest, OkStoresTheChoicesAndCancelLeavesThem)
{
    WritePacks({ { 0, "标准男声" }, { 3, "四川话" }, { 31, "温柔女声" } });
    auto change = [](auto& d) {
        d.m_cmbVoicePack.SetCurSel(2);
        Click(d, IDC_CONFIG_LISTEN);
        Click(d, IDC_CONFIG_ITEMTIP);
        Click(d, IDC_CONFIG_FLASH);
    };
    const UserSettings before = m_settings;
    EXPECT_EQ(IDCANCEL, Run([&](auto& d) {
        change(d);
        d.SendMessage(WM_COMMAND, IDCANCEL);
    }));
    EXPECT_EQ(0, std::memcmp(&before, &m_settings, sizeof before));

    EXPECT_EQ(IDOK, Run([&](auto& d) {
        change(d);
        d.SendMessage(WM_COMMAND, IDOK);
    }));
    EXPECT_EQ(31, m_settings.Language);
    EXPECT_EQ(0, m_settings.ListenMode);
    EXPECT_EQ(0, m_settings.ShowItemTip);
    EXPECT_EQ(1, m_settings.ShowFlash);
    EXPECT_EQ(before.EnableSound, m_settings.EnableSound);
    EXPECT_STREQ(before.SnapshotPath, m_settings.SnapshotPath);
}

// No pack: an empty box, and OK leaves Language as it was; an onlooker's box is disabled.
TEST_F(DlgConfigTest, NoPackGivesAnEmptyBoxAndOnlookersCannotChoose)
{
    WritePacks({ { 5, "" } });
    m_settings.Language = 7;
    EXPECT_EQ(IDOK, Run([](auto& d) {
        EXPECT_EQ(0, d.m_cmbVoicePack.GetCount());
        EXPECT_EQ(-1, d.m_cmbVoicePack.GetCurSel());
        d.SendMessage(WM_COMMAND, IDOK);
    }));
    EXPECT_EQ(7, m_settings.Language);

    WritePacks({ { 0, "标准男声" } });
    m_pApp->m_bWatcher = 1;
    Run([](auto& d) {
        EXPECT_FALSE(d.m_cmbVoicePack.IsWindowEnabled());
        d.SendMessage(WM_COMMAND, IDCANCEL);
    });
}

// A name is kept to 30 bytes, never splitting a double-byte character.
TEST_F(DlgConfigTest, PackNamesAreCutOnACharacter)
{
    const std::string fifteen = "一二三四五六七八九十甲乙丙丁戊"; // 30 bytes in GBK
    WritePacks({ { 1, fifteen }, { 2, "A" + fifteen }, { 4, "AB" + fifteen } });
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(m_strPacks.c_str()));
    EXPECT_EQ(fifteen, std::string(ReadVoicePackName(1)));
    EXPECT_EQ("A" + fifteen.substr(0, 28), std::string(ReadVoicePackName(2)));
    EXPECT_EQ("AB" + fifteen.substr(0, 28), std::string(ReadVoicePackName(4)));
    EXPECT_EQ("", std::string(ReadVoicePackName(9)));
    ASSERT_EQ(0, chdir(cwd));
}

} // namespace

namespace {

using startup_test::StartupTest;
using tavktest::ScriptedServer;

// The server goes while the settings dialog is open: the table stays until the dialog has
// returned, then closes (the frame deletes itself, so a frame used after its end shows under
// the sanitizers).
TEST_F(StartupTest, AServerCloseDuringTheSettingsDialogWaitsForIt)
{
    InstallGameWindows();
    ScriptedServer server;
    server.Timeout(10000)
        .ExpectFrame(512, nullptr, "login")
        .SendFrame(0x80000200, startup_test::LoginReply(), 1)
        .Ignore({ 513 })
        .ExpectFrame(520, nullptr, "start-up message")
        .Mark("ready")
        .Sync("close")
        .Close();
    server.Start();
    SetLaunch(1, server.Port());
    CMessageBoxRecorder rec;
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(server.WaitReached("ready")) << server.Report();
    CMainFrame* frame = m_pApp->GetMainFrame();
    ASSERT_NE(nullptr, frame);
    const HWND hFrame = frame->m_hWnd;

    int phase = 0, polls = 0;
    bool aliveWhileOpen = false;
    dialogs_test::PollUntil([&] {
        HWND dlg = dialogs_test::ShownWindow("设置");
        if (!dlg)
            return false;
        if (phase == 0) {
            server.Release("close");
            phase = 1;
            return false;
        }
        // The close has come and had its time to act: the table must still be there.
        if (m_pApp->m_socket.m_hSocket != INVALID_SOCKET || ++polls < 15)
            return false;
        aliveWhileOpen = ::IsWindow(hFrame) && m_pApp->m_pMainWnd == frame;
        ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
        return true;
    });
    frame->SendMessage(WM_COMMAND, kFirstButtonId + BTN_SETTINGS);
    EXPECT_TRUE(aliveWhileOpen);
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return !::IsWindow(hFrame); }, 5000));
    EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
    EXPECT_TRUE(server.Finish()) << server.Report();
    dialogs_test::PollStep() = nullptr;
    // The main window's end posted a quit: later tests of this thread pump on.
    MSG quit;
    while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { }
}

} // namespace
