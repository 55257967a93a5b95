// The sdl backend on a real X server: Xvfb, started here, driven by xdotool. Each case opens the
// display in a child process of its own (the display opens once per process).
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/display/sdl.h"
#include "host/user/paint.h"
#include "host/user/window.h"
#include "testserver/xvfb.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool Installed(const char* program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

const COLORREF kTable = RGB(0x20, 0x80, 0x40);
const COLORREF kMark = RGB(0xC0, 0x30, 0x20);
COLORREF g_crMark = kMark;
const int kCaption = 30;

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NCHITTEST) {
        POINT pt { GET_X_LPARAM(l), GET_Y_LPARAM(l) };
        ScreenToClient(h, &pt);
        return pt.y < kCaption ? HTCAPTION : HTCLIENT;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT all { 0, 0, 1024, 768 }, mark { 400, 300, 600, 500 };
        HBRUSH table = CreateSolidBrush(kTable), red = CreateSolidBrush(g_crMark);
        FillRect(dc, &all, table);
        FillRect(dc, &mark, red);
        DeleteObject(table);
        DeleteObject(red);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// Runs xdotool with these steps while the pump goes on, then pumps a little more.
bool Drive(const std::vector<std::string>& steps)
{
    std::vector<std::string> args { "xdotool" };
    args.insert(args.end(), steps.begin(), steps.end());
    const pid_t pid = Spawn(args);
    if (pid <= 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        host::display::PumpUntilIdle();
        usleep(10000);
    }
    for (int i = 0; i < 30; ++i) {
        host::display::PumpUntilIdle();
        usleep(10000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SDL_Window* TheSdlWindow()
{
    for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            return w;
    return nullptr;
}

// The pixel the X server shows at a desktop point, read back from it.
COLORREF Shown(SDL_Window*, int x, int y) { return host::display::ShownOnDisplayForTest(x, y); }

[[noreturn]] void Fail(int code, const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(code);
}

// bShared: through memory shared with the server, else through SDL's window surface (as on a
// server that shares none).
void DragThenMinimiseAndRestore(bool bShared)
{
    host::display::RefuseSharedMemoryPresentForTest(!bShared);
    setenv("TAVK_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("TAVK_SCREEN", "1024x768", 1);
    if (!host::display::OpenDisplay() || !host::display::DisplaySeen())
        Fail(10, "the display did not open on the X server");
    if (host::display::SdlPresentsThroughSharedMemory() != bShared)
        Fail(21, "the window is not shown the way asked");
    WNDCLASS wc {};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "XvfbFrame";
    RegisterClass(&wc);
    HWND frame = CreateWindowEx(0, "XvfbFrame", "table", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0, 0,
        1024, 768, nullptr, nullptr, nullptr, nullptr);
    host::display::SetMainWindow(frame);
    UpdateWindow(frame);
    host::display::PumpUntilIdle();
    SDL_Window* sw = TheSdlWindow();
    if (!sw)
        Fail(11, "no SDL window");
    // The frame's own caption is the only title bar: a window manager is told to add none.
    if (!(SDL_GetWindowFlags(sw) & SDL_WINDOW_BORDERLESS))
        Fail(20, "the window has the window manager's border");
    int x0 = 0, y0 = 0;
    SDL_GetWindowPosition(sw, &x0, &y0);
    if (Shown(sw, 500, 400) != kMark || Shown(sw, 100, 600) != kTable)
        Fail(12, "the window does not show the table");

    // A drag in the caption band: the system window follows, the frame keeps its place.
    const int gx = x0 + 300, gy = y0 + 10;
    if (!Drive({ "mousemove", "--sync", std::to_string(gx), std::to_string(gy), "sleep", "0.2", "mousedown", "1",
            "sleep", "0.2", "mousemove", std::to_string(gx + 40), std::to_string(gy + 20), "sleep", "0.2", "mousemove",
            std::to_string(gx + 100), std::to_string(gy + 60), "sleep", "0.3", "mouseup", "1" }))
        Fail(13, "xdotool failed");
    int x1 = 0, y1 = 0;
    SDL_GetWindowPosition(sw, &x1, &y1);
    RECT rc {};
    GetWindowRect(frame, &rc);
    std::fprintf(stderr, "moved by %d,%d; frame at %ld,%ld\n", x1 - x0, y1 - y0, static_cast<long>(rc.left),
        static_cast<long>(rc.top));
    if (rc.left != 0 || rc.top != 0)
        Fail(14, "the frame moved on the desktop");
    if (host::display::ScreenPixel(500, 400) != kMark || Shown(sw, 500, 400) != kMark || Shown(sw, 100, 600) != kTable)
        Fail(15, "the table is not shown after the drag");

    // Minimised, then brought back by a click where no window manager restores it.
    ShowWindow(frame, SW_MINIMIZE);
    host::display::PumpUntilIdle();
    if (!IsIconic(frame))
        Fail(16, "the frame did not minimise");
    if (!Drive({ "mousemove", "--sync", std::to_string(x1 + 500), std::to_string(y1 + 400), "sleep", "0.2", "click",
            "1" }))
        Fail(17, "xdotool failed");
    if (IsIconic(frame))
        Fail(18, "the frame stayed minimised");
    if (Shown(sw, 500, 400) != kMark || Shown(sw, 100, 600) != kTable)
        Fail(19, "the restored window does not show the table");
    // A change after the restore reaches the server too.
    RECT mark { 400, 300, 600, 500 };
    InvalidateRect(frame, &mark, FALSE);
    g_crMark = RGB(0x10, 0x20, 0xD0);
    host::display::PumpUntilIdle();
    if (Shown(sw, 500, 400) != g_crMark || Shown(sw, 100, 600) != kTable)
        Fail(22, "a change after the restore is not shown");
    std::fprintf(stderr, "restored\n");
    std::_Exit(0);
}

class DisplayXvfbDeathTest : public testing::TestWithParam<bool> { };

TEST_P(DisplayXvfbDeathTest, ACaptionDragMovesTheSystemWindowAndARestoreShowsTheTableAgain)
{
    if (!Installed("Xvfb") || !Installed("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/packages.txt lists them): the real-window test is skipped";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again up to the statement: it finds DISPLAY set and starts no
    // server of its own.
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    testing_ts::Xvfb server;
    if (!child) {
        ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    }
    const char* old = std::getenv("DISPLAY");
    const std::string oldDisplay = old ? old : "";
    if (!child)
        setenv("DISPLAY", server.Display().c_str(), 1);
    EXPECT_EXIT(
        DragThenMinimiseAndRestore(GetParam()), testing::ExitedWithCode(0), "moved by 100,60; frame at 0,0\nrestored");
    if (old)
        setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P(Present, DisplayXvfbDeathTest, testing::Values(true, false),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "SharedMemory" : "WindowSurface"; });

} // namespace
