// The client's start-up against the local table server, one start-up per process: from the
// program's start (the spawn) to the first composed table frame on the headless screen with the
// default theme, the resident memory (VmRSS) once the table is dealt and the render thread's
// wake-ups a second while the dealt table is left alone. Five runs; the median.
// Targets: under 500 ms, under 80 MB and under 2 wake-ups a second. Run from anywhere; it works in
// the program's folder.
//   bench_startup [runs]          the runs and their median
//   bench_startup --once PORT     one start-up (what each run is)
#include "client_launch.h"

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/gdi/dc.h"
#include "host/sys/cmdline.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MainFrame.h"
#include "tools/tablesrv/TableServer.h"
#include "windows/GameWindowSet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

long long MonotonicUs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

long ResidentKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Pumps the client until done() or ms pass.
template <class F> bool PumpUntil(F done, int ms)
{
    const long long until = MonotonicUs() + ms * 1000LL;
    while (MonotonicUs() < until) {
        host::display::PumpUntilIdle();
        if (done())
            return true;
        usleep(1000);
    }
    return false;
}

int Once(const char* port)
{
    if (!bench::LaunchAs(port)) {
        std::fprintf(stderr, "bench_startup: no program folder or version image\n");
        return 1;
    }
    host::display::EnsureDisplay();
    // The table area left of the chat panel: the desktop shows there first, then the frame's
    // own black, until the view's first composed frame lays the theme's table over it.
    const COLORREF desktop = host::display::ScreenPixel(400, 200);

    CMahJongApp app;
    InstallGameWindows();
    if (!app.InitInstance()) {
        std::fprintf(stderr, "bench_startup: the client did not start\n");
        return 1;
    }
    CMainFrame* frame = app.GetMainFrame();
    const bool framed = frame
        && PumpUntil(
            [&] {
                const COLORREF c = host::display::ScreenPixel(400, 200);
                return IsWindowVisible(frame->m_hWnd) && c != desktop && c != 0;
            },
            10000);
    const long long firstFrame = MonotonicUs();
    if (!framed) {
        std::fprintf(stderr, "bench_startup: no table frame within 10 s\n");
        return 1;
    }
    // The ready button as the player presses it; then the shuffle and the deal.
    CSkinButton& ready = frame->m_buttons[BTN_READY];
    bool dealt = false;
    if (ready.m_hWnd) {
        PumpUntil([&] { return IsWindowVisible(ready.m_hWnd) != FALSE; }, 5000);
        RECT rc {};
        ready.GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        dealt = PumpUntil(
            [&] {
                CMahjongClientObj* game = frame->GetMahJongObj();
                CMahjongClientPlayer* own = game ? game->GetClientPlayer(game->GetOwnSeat()) : nullptr;
                return own && own->m_nHandCount >= 13 && !game->IsDealing();
            },
            15000);
    }
    // The render thread's wake-ups over three seconds at the dealt table, the client left alone
    // once the deal's animations have ended.
    PumpUntil([] { return false; }, 1000);
    const LONG wakesBefore = frame->m_view.GetWakeCount();
    const long long idleFrom = MonotonicUs();
    PumpUntil([] { return false; }, 3000);
    const double idleSeconds = static_cast<double>(MonotonicUs() - idleFrom) / 1e6;
    const double wakes = static_cast<double>(frame->m_view.GetWakeCount() - wakesBefore) / idleSeconds;
    std::printf("frame %lld rss %ld dealt %d wakes %.2f\n", firstFrame, ResidentKb(), dealt ? 1 : 0, wakes);
    std::fflush(stdout);
    frame->DestroyWindow();
    app.m_socket.Close();
    app.ExitInstance();
    host::display::PumpUntilIdle();
    std::_Exit(0);
}

struct Run {
    double ms = -1;
    long rssKb = -1;
    bool dealt = false;
    double wakes = -1; // the render thread's wake-ups a second at the dealt table
};

Run SpawnOnce(uint16_t port)
{
    Run r;
    const std::string self = host::ProgramFolder() + "/bench_startup";
    std::string p = std::to_string(port);
    std::vector<char*> argv = { const_cast<char*>(self.c_str()), const_cast<char*>("--once"), p.data(), nullptr };
    int out[2];
    if (pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = -1;
    const long long start = MonotonicUs();
    const bool spawned = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while (spawned && (n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    if (spawned)
        waitpid(pid, nullptr, 0);
    long long frame = 0;
    int dealt = 0;
    if (std::sscanf(text.c_str(), "frame %lld rss %ld dealt %d wakes %lf", &frame, &r.rssKb, &dealt, &r.wakes) == 4) {
        r.ms = static_cast<double>(frame - start) / 1000.0;
        r.dealt = dealt != 0;
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return Once(argv[2]);
    setenv("TAVK_DISPLAY", "headless", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char tmpl[] = "/tmp/tavk_bench_XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    setenv("ZEKORA_CONFIG_DIR", tmpl, 1);
    const std::string bin = host::ProgramFolder();
    const std::string hall = "'" + bin + "/tavk_hall' '" + bin + "/../platform'";
    if (chdir(bin.c_str()) != 0 || std::system(hall.c_str()) != 0) {
        std::fprintf(stderr, "bench_startup: the hall failed\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> times;
    std::vector<long> rss;
    std::vector<double> wakes;
    for (int i = 0; i < runs; ++i) {
        tavktest::TableOptions options;
        options.seed = 7;
        tavktest::TableServer server(options);
        if (!server.Start()) {
            std::fprintf(stderr, "bench_startup: the table server did not start\n");
            return 1;
        }
        const Run r = SpawnOnce(server.Port());
        server.Finish(5000);
        std::printf("run %d: first table frame %.1f ms, VmRSS %ld kB%s, render thread %.2f wake-ups/s idle there\n",
            i + 1, r.ms, r.rssKb, r.dealt ? " at the dealt table" : " (the table was not dealt)", r.wakes);
        if (r.ms < 0)
            return 1;
        times.push_back(r.ms);
        rss.push_back(r.rssKb);
        wakes.push_back(r.wakes);
    }
    std::sort(times.begin(), times.end());
    std::sort(rss.begin(), rss.end());
    std::sort(wakes.begin(), wakes.end());
    std::printf("median: first table frame %.1f ms (target < 500), VmRSS %.1f MB (target < 80), %.2f render "
                "wake-ups/s at the idle dealt table (target < 2)\n",
        times[times.size() / 2], static_cast<double>(rss[rss.size() / 2]) / 1024.0, wakes[wakes.size() / 2]);
    const std::string rm = std::string("rm -rf '") + tmpl + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
