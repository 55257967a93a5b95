// The table client's start-up as the hall launches it, inside the test program: a registry of
// its own whose "Share" path names the platform folder the build lays out, the program folder
// (the test program's, where the build writes the resource library, theme and sounds) as the
// current folder, the log in a file of the test's, the message boxes recorded, and a scripted
// server that accepts the login.
#pragma once

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/media/audio.h"
#include "host/sys/cmdline.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/registry.h"
#include "host/user/message.h"
#include "platform/LaunchParams.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/SkinPaths.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"
#include "tools/testserver/ScriptedServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace startup_test {

inline std::string BinFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

inline std::string OutputFolder()
{
    const std::string out = BinFolder() + "/../test-output";
    mkdir(out.c_str(), 0755);
    return out;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void SetShareValue(const char* name, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(
            HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    RegSetValueEx(
        key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// The login reply of the scripted server: four seats "player", "south", "west", "north".
inline tavktest::Bytes LoginReply()
{
    using namespace tavktest;
    Bytes p = U16(4) + U16(2);
    const char* names[] = { "player", "south", "west", "north" };
    for (int i = 0; i < 4; ++i)
        p += U32(1001 + i) + Padded(names[i], 20) + Padded(names[i], 20) + U32(0);
    return p + U32(0);
}

inline std::vector<UINT> BoxIds(const CMessageBoxRecorder& rec)
{
    std::vector<UINT> ids;
    for (const auto& b : rec.boxes)
        ids.push_back(b.nStringId);
    return ids;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::display::EnsureDisplay();
        DropQuit();
        char tmpl[] = "/tmp/tavk_startup_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strDir = tmpl;
        const char* old = getenv("ZEKORA_CONFIG_DIR");
        m_bHadConfig = old != nullptr;
        m_strOldConfig = old ? old : "";
        setenv("ZEKORA_CONFIG_DIR", (m_strDir + "/config").c_str(), 1);
        host::ResetRegistryForTest();
        SetShareValue("Path", host::ToWindowsPath(BinFolder() + "/../platform"));
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            m_strOldCwd = cwd;
        ASSERT_EQ(0, chdir(BinFolder().c_str()));
        const std::string image = ReadFile(BinFolder() + "/../resources/TAVK.verimage");
        ASSERT_TRUE(host::SetProgramVersionImage(image.data(), image.size()));
        m_strOldLog = theLog.GetFileName();
        theLog.SetFileName((m_strDir + "/log.txt").c_str());
        m_skinPaths = g_skinPaths;
        host::SetAudioBackend(host::AudioBackend::Recorder);
        host::TakeAudioLog();
    }
    void TearDown() override
    {
        EndApp();
        // The start-up installed the skinned boxes; later tests of this process expect the plain ones.
        SetMessageBoxHooks(nullptr);
        host::SetAudioBackend(host::AudioBackend::Mixer);
        g_skinPaths = m_skinPaths;
        g_launchParams = LaunchParams();
        theLog.SetFileName(m_strOldLog.c_str());
        if (!m_strOldCwd.empty() && chdir(m_strOldCwd.c_str()) != 0)
            std::perror("chdir");
        if (m_bHadConfig)
            setenv("ZEKORA_CONFIG_DIR", m_strOldConfig.c_str(), 1);
        else
            unsetenv("ZEKORA_CONFIG_DIR");
        host::ResetRegistryForTest();
        const std::string cmd = "rm -rf '" + m_strDir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::perror("rm");
    }

    // The hall's 14 arguments for a seat (1-based) against the port.
    static void SetLaunch(int seat, uint16_t port)
    {
        static std::vector<std::string> s_args;
        s_args = { "tavk", std::to_string(seat), "player", "Player", "-", "0", "-", "127.0.0.1", std::to_string(port),
            "-", "127.0.0.1", "0", "-", "0" };
        static std::vector<char*> s_argv;
        s_argv.clear();
        for (std::string& a : s_args)
            s_argv.push_back(a.data());
        s_argv.push_back(nullptr);
        host::SetCommandLine(static_cast<int>(s_args.size()), s_argv.data());
    }
    // A server that takes the login and then lets the client be.
    static void ServeLogin(tavktest::ScriptedServer& server)
    {
        server.Timeout(10000)
            .ExpectFrame(512, nullptr, "login")
            .SendFrame(0x80000200, LoginReply(), 1)
            .Ignore({ 513 })
            .ExpectFrame(520, nullptr, "start-up message")
            .Mark("ready")
            .Timeout(60000)
            .ExpectClose("the client goes");
        server.Start();
    }

    // A start-up for seat 1 that must end before it connects, with no main window: the boxes it
    // showed.
    std::vector<CMessageBoxRecorder::Box> StartEndingBeforeConnecting()
    {
        tavktest::ScriptedServer server;
        server.Timeout(30000).Mark("connected");
        server.Start();
        SetLaunch(1, server.Port());
        CMessageBoxRecorder rec;
        EXPECT_FALSE(Start());
        EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
        EXPECT_FALSE(server.WaitReached("connected", 300)) << server.Report();
        return rec.boxes;
    }

    // Runs the application's start-up with the boxes recorded.
    BOOL Start()
    {
        m_pApp = std::make_unique<CMahJongApp>();
        return m_pApp->InitInstance();
    }
    void EndApp()
    {
        if (!m_pApp)
            return;
        if (CWnd* main = m_pApp->m_pMainWnd)
            main->DestroyWindow();
        m_pApp->m_socket.Close();
        m_pApp->ExitInstance();
        host::display::PumpUntilIdle();
        m_pApp.reset();
        DropQuit();
    }
    // The quit a main window's end posts: left in the queue, the next client of this thread
    // would take it for its program's end and read nothing.
    static void DropQuit()
    {
        MSG quit;
        while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { }
    }
    std::string Log() const { return ReadFile(m_strDir + "/log.txt"); }

    std::unique_ptr<CMahJongApp> m_pApp;
    std::string m_strDir;

private:
    bool m_bHadConfig = false;
    std::string m_strOldConfig;
    std::string m_strOldCwd;
    std::string m_strOldLog;
    SkinPaths m_skinPaths;
};

} // namespace startup_test
