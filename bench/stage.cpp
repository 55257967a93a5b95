// Frames of the 1024 x 768 table canvas: a frame with the background dirty (table picture, both
// layers stored, 40 keyed tile-sized sprites), a sprite-only frame, and one frame shown on the
// headless display (compose, Present in the paint handler, the compositor's passes). The copy of
// one 1024 x 768 surface is measured in the same run as the baseline. Each frame row counts the
// pixels it copied, in whole frames ("copies").
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/user/paint.h"
#include "host/user/window.h"
#include "table/LayeredStage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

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

} // namespace
