// What the platform-message tests share: a socket that records what reaches the derived socket
// as the table's does, the application's main window, the hall's "switch window", and a
// fixture with its own registry, the resource library, the box and link recorders and a
// loopback connection.
#pragma once

#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/user/afxwin.h"
#include "host/user/window.h"
#include "platform/CodePageLib.h"
#include "platform/LaunchParams.h"
#include "platform/MessageBox.h"
#include "platform/OpenLink.h"
#include "platform/PlatformMsg.h"
#include "platform/ProcessRegistration.h"
#include "platform/ZKSocket.h"
#include "proxy_registry.h"
#include "resource_files.h"
#include "zksocket_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_platmsg {

using testing_zk::Frame;
using testing_zk::U32;

inline std::string U16(WORD v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
inline std::string I32(int v) { return U32(static_cast<DWORD>(v)); }
inline std::string Padded(const std::string& s, size_t width)
{
    std::string out = s.substr(0, width);
    out.resize(width, '\0');
    return out;
}

// Keeps the close reason as the table's socket does: taken and cleared before the base runs.
class PlatSocket : public testing_zk::TestSocket {
public:
    BOOL OnMessage(MsgHeader* frame) override
    {
        const BOOL r = TestSocket::OnMessage(frame);
        results.push_back(r);
        return r;
    }
    void OnClose(int nErrorCode) override
    {
        reasons.push_back(m_nCloseReason);
        m_nCloseReason = 0;
        TestSocket::OnClose(nErrorCode);
    }
    void OnAutoPlayChanged(MsgHeader* frame) override { autoPlay.push_back(frame->status); }
    void OnPlayerQuit(MsgHeader* frame) override
    {
        quits.push_back(std::string(reinterpret_cast<const char*>(MsgPayload(frame))));
    }
    void OnPopupPage(MsgHeader* frame) override
    {
        ++popups;
        CZKSocket::OnPopupPage(frame);
    }
    std::vector<BOOL> results; // what OnMessage answered, per frame
    std::vector<int> reasons; // close reasons at each OnClose
    std::vector<DWORD> autoPlay; // statuses handed to OnAutoPlayChanged
    std::vector<std::string> quits;
    int popups = 0;
};

// A top-level window of a class of its own that records the messages it gets.
class RecordingWindow {
public:
    RecordingWindow(const char* title, DWORD style)
    {
        host::display::EnsureDisplay();
        WNDCLASS wc {};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = "PlatMsgRecording";
        RegisterClass(&wc);
        hWnd = CreateWindowEx(0, "PlatMsgRecording", title, style, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        SetWindowLong(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingWindow()
    {
        SetWindowLong(hWnd, GWL_USERDATA, 0);
        DestroyWindow(hWnd);
    }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    struct Msg {
        UINT msg;
        WPARAM wParam;
    };
    HWND hWnd = nullptr;
    std::vector<Msg> got;
    std::function<void(UINT)> onMessage;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLong(h, GWL_USERDATA));
        if (self && (m == WM_CLOSE || m == WM_ZK_SWITCH_NOTIFY)) {
            self->got.push_back({ m, w });
            if (self->onMessage)
                self->onMessage(m);
            return 0; // a close request is only recorded
        }
        return DefWindowProc(h, m, w, l);
    }
};

// The application object with a main window, for the handlers that ask it to close or look
// whether it is visible.
class MainWindow {
public:
    explicit MainWindow(bool visible)
        : m_wnd("PlatMsg main", WS_POPUP | (visible ? WS_VISIBLE : 0))
    {
        m_cwnd.Attach(m_wnd.hWnd);
        m_app.m_pMainWnd = &m_cwnd;
    }
    ~MainWindow()
    {
        m_app.m_pMainWnd = nullptr;
        m_cwnd.Detach();
    }
    int Closes() const
    {
        int n = 0;
        for (auto& m : m_wnd.got)
            n += m.msg == WM_CLOSE;
        return n;
    }
    RecordingWindow& Window() { return m_wnd; }

private:
    CWinApp m_app;
    RecordingWindow m_wnd;
    CWnd m_cwnd;
};

// The registry's process registration value of this process, or -1 when there is none.
inline long long RegisteredPid()
{
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, ZK_MPID_KEY, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return -1;
    DWORD v = 0, type = 0, size = sizeof v;
    const LONG rc = RegQueryValueEx(h, "TAVK.exe", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(v) : -1;
}

class PlatformMessageTest : public testing_proxy::RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        ASSERT_NE(m_hLib, nullptr);
        AfxSetResourceHandle(m_hLib);
        LoadCodePageLibrary();
        CZKSocket::SocketInit();
        lp = LaunchParams();
        std::strcpy(lp.szUserName, "Ann");
        sock.m_pLaunch = &lp;
        boxes = std::make_unique<CMessageBoxRecorder>();
        // Boxes that get past the recorder are answered as a person at the screen would.
        host::display::SetDisplaySeenForTest(1);
    }
    void TearDown() override
    {
        host::display::SetDisplaySeenForTest(-1);
        sock.Close();
        conn.reset();
        boxes.reset();
        AfxSetResourceHandle(nullptr);
        if (m_hLib)
            FreeLibrary(m_hLib);
        RegistryTest::TearDown();
    }
    void Connect()
    {
        conn = std::make_unique<testing_zk::Connection>(sock);
        ASSERT_TRUE(conn->ok);
    }
    // Sends one frame from the server and pumps until the socket has dispatched it.
    void Deliver(const std::string& frame)
    {
        const size_t before = sock.seen.size();
        ASSERT_TRUE(conn->Write(frame));
        ASSERT_TRUE(testing_zk::PumpUntil([&] { return sock.seen.size() > before; }));
    }
    // The frame straight to OnMessage, in a block of exactly its size, so that a read past the
    // payload is caught under AddressSanitizer.
    BOOL Handle(const std::string& frame)
    {
        MsgHeader* f = static_cast<MsgHeader*>(std::malloc(frame.size()));
        std::memcpy(f, frame.data(), frame.size());
        const BOOL r = sock.OnMessage(f);
        std::free(f);
        return r;
    }
    std::vector<UINT> BoxIds() const
    {
        std::vector<UINT> ids;
        for (auto& b : boxes->boxes)
            ids.push_back(b.nStringId);
        return ids;
    }
    // A resource string as the box shows it, with its placeholders filled in by hand.
    static std::string Sub(std::string fmt, const std::vector<std::string>& args)
    {
        for (const std::string& a : args) {
            const size_t at = fmt.find('%');
            if (at == std::string::npos || at + 1 >= fmt.size())
                break;
            fmt.replace(at, 2, a);
        }
        return fmt;
    }
    static std::string Res(UINT id)
    {
        char buf[1024] = "";
        LoadString(AfxGetResourceHandle(), id, buf, sizeof buf);
        return buf;
    }
    // The platform folder's language file with the given "String" entries.
    void WriteLangRsc(const std::string& body)
    {
        const std::string folder = m_strFolder + "/platform";
        mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/LangRsc.ini") << "[String]\r\n" << body;
        SetString("Software\\Zekora\\Game\\Share", "Path", host::ToWindowsPath(folder));
    }

    HMODULE m_hLib = nullptr;
    LaunchParams lp;
    std::unique_ptr<CMessageBoxRecorder> boxes;
    CLinkOpenRecorder links;
    PlatSocket sock;
    std::unique_ptr<testing_zk::Connection> conn;
};

} // namespace testing_platmsg
