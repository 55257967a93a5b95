// Windows for the window-system tests: a class whose procedure logs what it receives.
#pragma once

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/user/input.h"
#include "host/user/paint.h"
#include "host/user/timer.h"
#include "host/user/window.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The build's test-output folder, beside the test program's own, made when missing.
inline std::string OutputFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    const std::string out = self.substr(0, self.rfind('/')) + "/../test-output";
    // When the folder is already there mkdir fails and changes nothing, so its result is not
    // looked at. Only the last folder of the path is made.
    mkdir(out.c_str(), 0755);
    return out;
}

// The parameters are stored as plain values. Where lp is a pointer, what it points to may be gone
// once the message has been handled, so a test should compare it but not follow it.
struct LoggedMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

class UserTest : public ::testing::Test {
public:
    static std::vector<LoggedMessage>& Log()
    {
        static std::vector<LoggedMessage> s_log;
        return s_log;
    }
    static std::mutex& LogLock()
    {
        static std::mutex s_lock;
        return s_lock;
    }
    // The answer to the next message of this number, when set.
    static LRESULT (*&Handler())(HWND, UINT, WPARAM, LPARAM)
    {
        static LRESULT (*s_fn)(HWND, UINT, WPARAM, LPARAM) = nullptr;
        return s_fn;
    }

    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        {
            // The lock covers only the logging. The handler and DefWindowProc may send further
            // messages that enter Proc again, and a std::mutex locked twice by one thread would
            // hang.
            std::lock_guard<std::mutex> g(LogLock());
            Log().push_back({ h, m, w, l });
        }
        if (Handler()) {
            LRESULT r = Handler()(h, m, w, l);
            // The value -12345 means that the handler did not answer and the default procedure
            // should. A handler therefore cannot return it as a real result.
            if (r != -12345)
                return r;
        }
        return DefWindowProc(h, m, w, l);
    }

    static void Register()
    {
        // Window classes last for the whole process, so they are registered for the first test
        // only. Both share Proc and the background, but TestDbl also receives double clicks.
        static bool s_done = false;
        if (s_done)
            return;
        s_done = true;
        WNDCLASS wc {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "TestWnd";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        ASSERT_NE(RegisterClass(&wc), 0);
        wc.lpszClassName = "TestDbl";
        wc.style = CS_DBLCLKS;
        ASSERT_NE(RegisterClass(&wc), 0);
    }

    void SetUp() override
    {
        host::EnableTestClock(true, 1000000);
        Register();
        host::display::EnsureDisplay();
        host::display::PumpUntilIdle();
        // Pumping first lets messages left from earlier work arrive and be dropped here, so each
        // test starts with an empty log.
        ClearLog();
        Handler() = nullptr;
    }

    void TearDown() override
    {
        // The test's handler is removed first, so the messages sent while windows are destroyed
        // get default handling. IsWindow skips those already gone, such as children destroyed with
        // their parent.
        Handler() = nullptr;
        for (HWND h : m_windows)
            if (IsWindow(h))
                DestroyWindow(h);
        ReleaseCapture();
        host::display::PumpUntilIdle();
        host::EnableTestClock(false);
    }

    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD ex = 0, const char* cls = "TestWnd")
    {
        HWND hwnd = CreateWindowEx(ex, cls, "t", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        if (hwnd)
            m_windows.push_back(hwnd);
        return hwnd;
    }

    static void ClearLog()
    {
        std::lock_guard<std::mutex> g(LogLock());
        Log().clear();
    }
    // The messages of the listed numbers, in order, for one window (or any when null).
    static std::vector<UINT> Seen(HWND hwnd, std::vector<UINT> only)
    {
        std::lock_guard<std::mutex> g(LogLock());
        std::vector<UINT> r;
        for (auto& m : Log())
            if ((!hwnd || m.hwnd == hwnd) && std::find(only.begin(), only.end(), m.msg) != only.end())
                r.push_back(m.msg);
        return r;
    }
    // Returns copies made under the lock, so callers can walk through them while new messages are
    // being logged.
    static std::vector<LoggedMessage> Of(UINT msg)
    {
        std::lock_guard<std::mutex> g(LogLock());
        std::vector<LoggedMessage> r;
        for (auto& m : Log())
            if (m.msg == msg)
                r.push_back(m);
        return r;
    }

    std::vector<HWND> m_windows;
};
