// A table window made the way start-up makes it, without the login: an application of the
// test's own (a registry of its own, the program folder as the current folder, the theme on the
// frame's view), and a frame that records which messages reach it on which thread. The socket
// can be given a loopback connection.
#pragma once

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/thread.h"
#include "host/user/message.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"
#include "platform/registry_fixture.h"
#include "platform/zksocket_fixture.h"
#include "rules/MahJongObj.h"
#include "rules/MahJongPlayer.h"
#include "startup_fixture.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace frame_test {

struct Seen {
    UINT msg;
    WPARAM wParam;
    DWORD thread;
};

// Keeps what reaches it, and stays an object of the test's when its window goes.
class RecordingFrame : public CMainFrame {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MESSAGE_FLOW || message == WM_CLOSE || message == WM_TIMER || message == WM_PLAY_SOUND_FX
            || message == WM_PAINT) {
            std::lock_guard<std::mutex> g(m_lock);
            m_seen.push_back({ message, wParam, GetCurrentThreadId() });
        }
        return CMainFrame::WindowProc(message, wParam, lParam);
    }
    // Set, the frame goes with its window as the program's does.
    void PostNcDestroy() override
    {
        if (m_bDeleteAtEnd)
            delete this;
    }
    bool m_bDeleteAtEnd = false;
    void RedrawTable(DWORD dwLayers) override
    {
        if (dwLayers & LAYER_BACKGROUND)
            ++m_nBackgroundRedraws;
        CMainFrame::RedrawTable(dwLayers);
    }
    int m_nBackgroundRedraws = 0;
    // A mouse handler that notes the kinds it gets; the About box that only counts.
    void RecordMouse(int nKind, UINT, int, int) { m_vMouseKinds.push_back(nKind); }
    std::vector<int> m_vMouseKinds;
    int RunAboutBox() override
    {
        ++m_nAboutBoxes;
        return IDOK;
    }
    int m_nAboutBoxes = 0;
    std::vector<Seen> Seen_(UINT msg)
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Seen> out;
        for (const Seen& s : m_seen)
            if (s.msg == msg)
                out.push_back(s);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// A frame the client sent, as the server end of the connection reads it.
struct SentFrame {
    DWORD id;
    DWORD status; // replies only
    std::string payload;
    // The payload's 32-bit field i, 0 when the payload ends before it.
    int Word(size_t i) const
    {
        int v = 0;
        if (payload.size() >= 4 * (i + 1))
            std::memcpy(&v, payload.data() + 4 * i, 4);
        return v;
    }
};

// A whole frame to the frame's dispatcher, from a buffer aligned as the socket's.
inline void FeedTo(CMainFrame* pFrame, const std::string& frame)
{
    std::vector<DWORD> aligned((frame.size() + 3) / 4 + 1, 0);
    std::memcpy(aligned.data(), frame.data(), frame.size());
    pFrame->OnGameMessage(reinterpret_cast<MsgHeader*>(aligned.data()));
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::display::EnsureDisplay();
        DropQuit();
        m_pRegistry = std::make_unique<testing_platform::ScopedRegistry>();
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            m_strOldCwd = cwd;
        ASSERT_EQ(0, chdir(startup_test::BinFolder().c_str()));
        m_skinPaths = g_skinPaths;
        ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
        m_strOldLog = theLog.GetFileName();
        m_strLog = m_pRegistry->Folder() + "/log.txt";
        theLog.SetFileName(m_strLog.c_str());
        g_launchParams = LaunchParams();
        // The texts, templates, accelerators and icon come from the resource library.
        m_hRes = LoadLibrary((startup_test::BinFolder() + "/TAVK_Res.dll").c_str());
        ASSERT_NE(nullptr, m_hRes);
        AfxSetResourceHandle(m_hRes);
        m_pApp = std::make_unique<CMahJongApp>();
        m_pApp->SetRegistryKey("Zekora\\Game");
    }
    void TearDown() override
    {
        DestroyFrame();
        m_pConn.reset();
        m_pApp->m_socket.Close();
        m_pApp.reset();
        host::display::PumpUntilIdle();
        DropQuit();
        host::EnableTestClock(false);
        AfxSetResourceHandle(nullptr);
        if (m_hRes)
            FreeLibrary(m_hRes);
        g_launchParams = LaunchParams();
        g_skinPaths = m_skinPaths;
        theLog.SetFileName(m_strOldLog.c_str());
        if (chdir(m_strOldCwd.c_str()) != 0)
            std::perror("chdir");
        m_pRegistry.reset();
    }

    // A main window's end posts a quit; left in the queue it would end every later pump of this
    // thread before its timers, so a second frame in one process never saw a tick.
    static void DropQuit()
    {
        MSG quit;
        while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { }
    }

    // The frame of a window of cx x cy, with the theme for that size on its view.
    void MakeFrame(int cx = 1024, int cy = 768)
    {
        m_pFrame = std::make_unique<RecordingFrame>();
        m_pApp->m_pMainWnd = m_pFrame.get();
        ASSERT_TRUE(m_pApp->m_themeMgr.Init(m_pFrame->GetGameView(), cx, cy));
        ASSERT_TRUE(m_pFrame->Create(nullptr, "TAVK", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, CRect(0, 0, cx, cy)));
        m_pFrame->ShowWindow(SW_SHOW);
        host::display::PumpUntilIdle();
    }
    void DestroyFrame()
    {
        if (m_pFrame && m_pFrame->m_hWnd)
            m_pFrame->DestroyWindow();
        if (m_pApp)
            m_pApp->m_pMainWnd = nullptr;
        m_pFrame.reset();
    }
    void Connect()
    {
        m_pConn = std::make_unique<testing_zk::Connection>(m_pApp->m_socket);
        ASSERT_TRUE(m_pConn->ok);
    }
    std::string Log() const { return startup_test::ReadFile(m_strLog); }
    // The frames the client sent since the last look (ms: how long to wait for the first bytes),
    // keep-alives left out.
    std::vector<SentFrame> Sent(int ms = 100)
    {
        std::vector<SentFrame> out;
        const std::string bytes = m_pConn->Read(1 << 20, ms);
        for (size_t at = 0; at + 8 <= bytes.size();) {
            SentFrame f {};
            DWORD len = 0;
            std::memcpy(&f.id, bytes.data() + at, 4);
            std::memcpy(&len, bytes.data() + at + 4, 4);
            const size_t head = (f.id & 0x80000000u) ? 12 : 8;
            if (head == 12 && at + 12 <= bytes.size())
                std::memcpy(&f.status, bytes.data() + at + 8, 4);
            f.payload = bytes.substr(std::min(at + head, bytes.size()), len);
            at += head + len;
            if (f.id != 513)
                out.push_back(f);
        }
        return out;
    }
    // A game of four on the frame whose own seat is 0 and whose turn order puts seat s at screen
    // position 3 - s.
    void SeatFourPlayers(CMahJongObj& game)
    {
        MahJongInitParam init {};
        init.nPlayerCount = 4;
        init.nTileSets = 0x7F;
        ASSERT_TRUE(game.InitInstance(&init));
        for (int s = 0; s < 4; ++s)
            game.GetPlayer(s)->m_nOrder = s;
        m_pFrame->SetGameObject(nullptr, &game, nullptr);
        m_pApp->m_nPlayerCount = 4;
    }

    std::unique_ptr<testing_platform::ScopedRegistry> m_pRegistry;
    std::unique_ptr<CMahJongApp> m_pApp;
    std::unique_ptr<RecordingFrame> m_pFrame;
    std::unique_ptr<testing_zk::Connection> m_pConn;
    std::string m_strLog;

private:
    HMODULE m_hRes = nullptr;
    std::string m_strOldCwd;
    std::string m_strOldLog;
    SkinPaths m_skinPaths;
};

} // namespace frame_test
