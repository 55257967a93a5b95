// Frames of the 1024 x 768 table canvas: a frame with the background dirty (table picture, both
// layers stored, 40 keyed tile-sized sprites), a sprite-only frame, and one frame shown on the
// headless display (compose, Present in the paint handler, the compositor's passes). The copy of
// one 1024 x 768 surface is measured in the same run as the baseline.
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

void BM_CopyBaseline(benchmark::State& state)
{
    HWND hwnd = MakeWindow();
    HDC wnd = GetDC(hwnd);
    HDC a = CreateCompatibleDC(wnd), b = CreateCompatibleDC(wnd);
    HBITMAP ha = CreateCompatibleBitmap(wnd, kCx, kCy), hb = CreateCompatibleBitmap(wnd, kCx, kCy);
    ReleaseDC(hwnd, wnd);
    HGDIOBJ oa = SelectObject(a, ha), ob = SelectObject(b, hb);
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(a, 0, 0, kCx, kCy, b, 0, 0, SRCCOPY));
    SelectObject(a, oa);
    SelectObject(b, ob);
    DeleteObject(ha);
    DeleteObject(hb);
    DeleteDC(a);
    DeleteDC(b);
    DestroyWindow(hwnd);
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);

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
        for (auto _ : state)
            stage.Compose(dwLayers, nullptr);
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
        for (auto _ : state) {
            stage.Compose(LAYER_SPRITE, nullptr);
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
            host::display::PumpUntilIdle(); // the compositor's passes
        }
        g_pShown = nullptr;
        stage.Destroy();
    }
    DestroyWindow(hwnd);
}
BENCHMARK(BM_ShownSpriteFrame)->Unit(benchmark::kMillisecond);

} // namespace
