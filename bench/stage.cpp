// Frames of the 1024 x 768 table canvas: a frame with the background dirty (table picture, both
// layers stored, 40 keyed tile-sized sprites), a sprite-only frame, and one frame shown on the
// headless display (compose, Present in the paint handler, the compositor's passes). The copy of
// one 1024 x 768 surface is measured in the same run as the baseline. Each frame row counts the
// pixels it copied, in whole frames ("copies").
// And the table itself in play on the headless display: the client (in a child process, since
// it lives once a process) against the local table server (seeded, flowers and the wild tile),
// its start button pressed and, once dealt, its auto-play button; the deal and the hand played
// under auto-play each give their processor share ("cpu_pct", target at most 1.5 in a window,
// where bench/hand_window.sh measures it), frames a second and pixels copied a frame ("copies").
#include "client_launch.h"

#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/process.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"
#include "skin/SkinButton.h"
#include "table/LayeredStage.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"
#include "windows/GameWindowSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kCx = 1024;
constexpr int kCy = 768;
constexpr int kTileCx = 40;
constexpr int kTileCy = 56;
constexpr COLORREF kKey = RGB(255, 0, 255);

HBITMAP Picture(int cx, int cy, bool bKeyedCorners)
{
    HDC screen = GetDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(screen, cx, cy);
    HDC hdc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(hdc, hbm);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            const bool corner = bKeyedCorners && (x < 3 || x >= cx - 3) && (y < 3 || y >= cy - 3);
            SetPixel(hdc, x, y, corner ? kKey : RGB((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
        }
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return hbm;
}

// A table: the picture as background, a light overlay, and sprites as keyed tiles.
class BenchStage : public CLayeredStage, public IAnimListener {
public:
    BenchStage()
    {
        m_hbmTable = Picture(kCx, kCy, false);
        m_hbmTile = Picture(kTileCx, kTileCy, true);
        m_hdcTable = CreateCompatibleDC(nullptr);
        m_hOld = SelectObject(m_hdcTable, m_hbmTable);
        for (int i = 0; i < 40; ++i) {
            AnimParam p;
            p.x = 60 + (i % 10) * 90;
            p.y = 120 + (i / 10) * 140;
            p.z = i;
            p.nPeriod = 31;
            p.nFrames = 100000;
            p.pListener = this;
            m_table.Start(m_table.Add(&p));
        }
        m_pAnimMgr = &m_table; // composed by the caller, no thread
    }
    ~BenchStage() override
    {
        m_pAnimMgr = nullptr;
        SelectObject(m_hdcTable, m_hOld);
        DeleteDC(m_hdcTable);
        DeleteObject(m_hbmTable);
        DeleteObject(m_hbmTile);
    }

    void DrawBackground(HDC hdc, const RECT* rcView, const RECT*) override
    {
        BitBlt(hdc, 0, 0, rcView->right - rcView->left, rcView->bottom - rcView->top, m_hdcTable, 0, 0, SRCCOPY);
    }
    void DrawSprite(HDC hdc, const RECT*, AnimEntry* pEntry) override { Draw(hdc, pEntry); }
    void OnAnimEvent(DWORD, AnimEntry*) override { }
    void Draw(HDC hdc, AnimEntry* pEntry) override
    {
        DrawTransparent(hdc, pEntry->x, pEntry->y, kTileCx, kTileCy, m_hbmTile, 0, 0, kKey);
    }

private:
    CAnimationMgr m_table;
    HBITMAP m_hbmTable;
    HBITMAP m_hbmTile;
    HDC m_hdcTable;
    HGDIOBJ m_hOld;
};

BenchStage* g_pShown = nullptr;

LRESULT CALLBACK PresentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_PAINT && g_pShown) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        g_pShown->Present(hdc, 0, 0, 0, 0);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

HWND MakeWindow()
{
    setenv("TAVK_DISPLAY", "headless", 0);
    setenv("TAVK_SCREEN", "1024x768", 0);
    host::display::EnsureDisplay();
    static bool s_registered = false;
    if (!s_registered) {
        WNDCLASS wc {};
        wc.lpfnWndProc = PresentProc;
        wc.lpszClassName = "BenchStageWnd";
        RegisterClass(&wc);
        s_registered = true;
    }
    HWND hwnd = CreateWindowEx(
        0, "BenchStageWnd", "stage", WS_POPUP | WS_VISIBLE, 0, 0, kCx, kCy, nullptr, nullptr, nullptr, nullptr);
    host::display::PumpUntilIdle();
    return hwnd;
}

BOOL CreateStage(BenchStage& stage, HWND hwnd)
{
    StageInit init;
    init.hWnd = hwnd;
    init.dwLayers = LAYER_ALL;
    init.nCanvasCx = init.nViewCx = kCx;
    init.nCanvasCy = init.nViewCy = kCy;
    return stage.Create(&init);
}

// Window-compatible 1024 x 768 surfaces, as many as asked for.
class Surfaces {
public:
    Surfaces(HWND hwnd, int n)
    {
        HDC wnd = GetDC(hwnd);
        for (int i = 0; i < n; ++i) {
            HDC hdc = CreateCompatibleDC(wnd);
            HBITMAP hbm = CreateCompatibleBitmap(wnd, kCx, kCy);
            m_old.push_back(SelectObject(hdc, hbm));
            m_dc.push_back(hdc);
            m_bm.push_back(hbm);
        }
        ReleaseDC(hwnd, wnd);
    }
    ~Surfaces()
    {
        for (size_t i = 0; i < m_dc.size(); ++i) {
            SelectObject(m_dc[i], m_old[i]);
            DeleteObject(m_bm[i]);
            DeleteDC(m_dc[i]);
        }
    }
    HDC operator[](size_t i) const { return m_dc[i]; }

private:
    std::vector<HDC> m_dc;
    std::vector<HBITMAP> m_bm;
    std::vector<HGDIOBJ> m_old;
};

// One copy between two surfaces.
void BM_OneCopyBaseline(benchmark::State& state)
{
    HWND hwnd = MakeWindow();
    {
        Surfaces s(hwnd, 2);
        for (auto _ : state)
            benchmark::DoNotOptimize(BitBlt(s[0], 0, 0, kCx, kCy, s[1], 0, 0, SRCCOPY));
    }
    DestroyWindow(hwnd);
}
BENCHMARK(BM_OneCopyBaseline)->Unit(benchmark::kMillisecond);

// The copies of a background frame over the frame's own five surfaces: picture to buffer,
// buffer to the kept background, buffer to the kept overlay (the other buffer sits idle).
void BM_ThreeCopiesBaseline(benchmark::State& state)
{
    HWND hwnd = MakeWindow();
    {
        Surfaces s(hwnd, 5);
        int back = 0;
        for (auto _ : state) {
            BitBlt(s[back], 0, 0, kCx, kCy, s[2], 0, 0, SRCCOPY);
            BitBlt(s[3], 0, 0, kCx, kCy, s[back], 0, 0, SRCCOPY);
            BitBlt(s[4], 0, 0, kCx, kCy, s[back], 0, 0, SRCCOPY);
            back = 1 - back;
        }
    }
    DestroyWindow(hwnd);
}
BENCHMARK(BM_ThreeCopiesBaseline)->Unit(benchmark::kMillisecond);

// Pixels copied a frame since `from`, in whole 1024 x 768 frames.
void CountCopies(benchmark::State& state, uint64_t from)
{
    const double frames = static_cast<double>(state.iterations()) * kCx * kCy;
    if (frames > 0)
        state.counters["copies"] = static_cast<double>(host::gdi::PixelsCopied() - from) / frames;
}

void ComposeFrames(benchmark::State& state, DWORD dwLayers)
{
    HWND hwnd = MakeWindow();
    {
        BenchStage stage;
        if (!CreateStage(stage, hwnd)) {
            state.SkipWithError("the stage could not be made");
            return;
        }
        stage.Compose(LAYER_BACKGROUND, nullptr); // the kept layers exist before a sprite frame
        const uint64_t from = host::gdi::PixelsCopied();
        for (auto _ : state)
            stage.Compose(dwLayers, nullptr);
        CountCopies(state, from);
        stage.Destroy();
    }
    DestroyWindow(hwnd);
}

void BM_ComposeBackgroundFrame(benchmark::State& state) { ComposeFrames(state, LAYER_BACKGROUND); }
BENCHMARK(BM_ComposeBackgroundFrame)->Unit(benchmark::kMillisecond);

void BM_ComposeSpriteFrame(benchmark::State& state) { ComposeFrames(state, LAYER_SPRITE); }
BENCHMARK(BM_ComposeSpriteFrame)->Unit(benchmark::kMillisecond);

void BM_ShownSpriteFrame(benchmark::State& state)
{
    HWND hwnd = MakeWindow();
    {
        BenchStage stage;
        if (!CreateStage(stage, hwnd)) {
            state.SkipWithError("the stage could not be made");
            return;
        }
        stage.Compose(LAYER_BACKGROUND, nullptr);
        g_pShown = &stage;
        const uint64_t from = host::gdi::PixelsCopied();
        for (auto _ : state) {
            stage.Compose(LAYER_SPRITE, nullptr);
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
            host::display::PumpUntilIdle(); // the compositor's passes
        }
        CountCopies(state, from);
        g_pShown = nullptr;
        stage.Destroy();
    }
    DestroyWindow(hwnd);
}
BENCHMARK(BM_ShownSpriteFrame)->Unit(benchmark::kMillisecond);

// --- The table in play ---------------------------------------------------------------------

long long NowUs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Processor and wall microseconds, frames and pixels copied at one moment.
struct Mark {
    long long cpu = NowUs(CLOCK_PROCESS_CPUTIME_ID);
    long long wall = NowUs(CLOCK_MONOTONIC);
    uint64_t frames = host::gdi::FramesComposed();
    uint64_t pixels = host::gdi::PixelsCopied();
};

// The table server's lines, read as they come from its standard output.
class ServerLines {
public:
    explicit ServerLines(int fd)
        : m_fd(fd)
    {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // A line wakes the pump; at its end the output is watched no more.
        m_nSource = host::AddWaitSource(fd, POLLIN, [this](int, short) {
            if (!Read() && m_nSource) {
                host::RemoveWaitSource(m_nSource);
                m_nSource = 0;
            }
            PostThreadMessage(GetCurrentThreadId(), WM_NULL, 0, 0);
        });
    }
    bool Saw(const char* text)
    {
        Read();
        return m_text.find(text) != std::string::npos;
    }
    const std::string& Text() const { return m_text; }

private:
    // False at the output's end.
    bool Read()
    {
        char buf[512];
        ssize_t n;
        while ((n = read(m_fd, buf, sizeof buf)) > 0)
            m_text.append(buf, static_cast<size_t>(n));
        return n != 0;
    }

    int m_fd;
    UINT m_nSource = 0;
    std::string m_text;
};

// Pumps as the program's own loop does, sleeping until a message, input or a due timer (or the
// table server's output, when it is watched) arrives: the pump adds no wake-ups of its own.
template <class F> bool PumpUntil(F done, int ms)
{
    const long long until = NowUs(CLOCK_MONOTONIC) + ms * 1000LL;
    for (long long now = NowUs(CLOCK_MONOTONIC); now < until; now = NowUs(CLOCK_MONOTONIC)) {
        host::display::PumpUntilIdle();
        if (done())
            return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>((until - now) / 1000 + 1), QS_ALLINPUT);
    }
    return done();
}

void Click(CSkinButton& b)
{
    RECT rc {};
    b.GetWindowRect(&rc);
    host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// The child: the client against the server whose output comes on fd; one line of figures.
int PlayOnce(int fd)
{
    ServerLines lines(fd);
    const std::string port = [&] {
        PumpUntil([&] { return lines.Saw("listening on 127.0.0.1:") && lines.Text().find('\n') != std::string::npos; },
            10000);
        const std::string& t = lines.Text();
        const size_t at = t.find("127.0.0.1:");
        return at == std::string::npos ? std::string() : t.substr(at + 10, t.find('\n', at) - at - 10);
    }();
    if (port.empty() || !bench::LaunchAs(port)) {
        std::fprintf(stderr, "bench_stage: no table server, program folder or version image\n");
        return 1;
    }
    host::display::EnsureDisplay();
    CMahJongApp app;
    InstallGameWindows();
    CMainFrame* frame = app.InitInstance() ? app.GetMainFrame() : nullptr;
    if (!frame || !PumpUntil([&] { return lines.Saw("table set up"); }, 10000)) {
        std::fprintf(stderr, "bench_stage: the table was not set up\n");
        return 1;
    }
    PumpUntil([] { return false; }, 2000); // the first frames and the start cue settle
    const Mark start;
    Click(frame->m_buttons[BTN_READY]);
    const bool dealt = PumpUntil([&] { return lines.Saw("wild tile"); }, 60000);
    const Mark deal;
    for (int i = 0; dealt && i < 30 && !lines.Saw("auto-play on"); ++i) {
        Click(frame->m_buttons[BTN_AUTOPLAY]);
        PumpUntil([&] { return lines.Saw("auto-play on"); }, 1000);
    }
    const bool played = dealt && PumpUntil([&] { return lines.Saw("hand 1 over"); }, 200000);
    const Mark hand;
    if (!played) {
        std::fprintf(stderr, "bench_stage: the hand was not played:\n%s\n", lines.Text().c_str());
        return 1;
    }
    std::printf("%lld %lld %llu %llu %lld %lld %llu %llu\n", deal.cpu - start.cpu, deal.wall - start.wall,
        static_cast<unsigned long long>(deal.frames - start.frames),
        static_cast<unsigned long long>(deal.pixels - start.pixels), hand.cpu - deal.cpu, hand.wall - deal.wall,
        static_cast<unsigned long long>(hand.frames - deal.frames),
        static_cast<unsigned long long>(hand.pixels - deal.pixels));
    std::fflush(stdout);
    std::_Exit(0);
}

pid_t Spawn(const std::vector<std::string>& args, int in, int out)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 3);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    pid_t pid = -1;
    const bool ok = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    return ok ? pid : -1;
}

void BM_TableDealAndHand(benchmark::State& state)
{
    const std::string bin = host::ProgramFolder();
    char config[] = "/tmp/tavk_bench_stage_XXXXXX";
    if (!mkdtemp(config)) {
        state.SkipWithError("no configuration folder");
        return;
    }
    setenv("ZEKORA_CONFIG_DIR", config, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string hall = "'" + bin + "/tavk_hall' '" + bin + "/../platform'";
    if (std::system(hall.c_str()) != 0) {
        state.SkipWithError("the hall failed");
        return;
    }
    double figures[8] = {};
    for (auto _ : state) {
        int server[2], child[2];
        if (pipe2(server, O_CLOEXEC) != 0 || pipe2(child, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipes");
            return;
        }
        const pid_t srv
            = Spawn({ bin + "/tavk_tablesrv", "--port", "0", "--seed", "7", "--flowers", "--wild" }, -1, server[1]);
        const pid_t pid = Spawn({ bin + "/bench_stage", "--play", "3" }, server[0], child[1]);
        close(server[0]);
        close(server[1]);
        close(child[1]);
        std::string text;
        char buf[256];
        ssize_t n;
        while (pid > 0 && (n = read(child[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        close(child[0]);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        if (srv > 0) {
            kill(srv, SIGTERM);
            waitpid(srv, nullptr, 0);
        }
        if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &figures[0], &figures[1], &figures[2],
                &figures[3], &figures[4], &figures[5], &figures[6], &figures[7])
            != 8) {
            state.SkipWithError("the table was not played");
            break;
        }
    }
    const double frame = static_cast<double>(kCx) * kCy;
    state.counters["deal_cpu_pct"] = 100.0 * figures[0] / std::max(1.0, figures[1]);
    state.counters["deal_fps"] = 1e6 * figures[2] / std::max(1.0, figures[1]);
    state.counters["deal_copies"] = figures[3] / std::max(1.0, figures[2]) / frame;
    state.counters["hand_cpu_pct"] = 100.0 * figures[4] / std::max(1.0, figures[5]);
    state.counters["hand_fps"] = 1e6 * figures[6] / std::max(1.0, figures[5]);
    state.counters["hand_copies"] = figures[7] / std::max(1.0, figures[6]) / frame;
    const std::string rm = std::string("rm -rf '") + config + "'";
    if (std::system(rm.c_str()) != 0)
        state.SkipWithError("the configuration folder stayed");
}
BENCHMARK(BM_TableDealAndHand)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("TAVK_DISPLAY", "headless", 0);
    setenv("TAVK_SCREEN", "1024x768", 0);
    if (argc == 3 && std::strcmp(argv[1], "--play") == 0)
        return PlayOnce(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
