// The table's drawing building blocks on a 1024 x 768 surface at 32 bits.
#include "host/gdi/dc.h"
#include "skin/Dib16.h"
#include "skin/GdiHelpers.h"

#include <benchmark/benchmark.h>

namespace {

struct Surface {
    HDC hdc;
    HBITMAP bmp;
    HGDIOBJ old;
    uint32_t* px;
    int w, h;
    Surface(int width, int height)
        : w(width)
        , h(height)
    {
        void* bits = nullptr;
        bmp = CreateDibSection(w, h, 32, &bits);
        px = static_cast<uint32_t*>(bits);
        hdc = CreateCompatibleDC(nullptr);
        old = SelectObject(hdc, bmp);
        for (int i = 0; i < w * h; ++i)
            px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
    ~Surface()
    {
        SelectObject(hdc, old);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
};

void BM_BitBltCopy(benchmark::State& state)
{
    Surface src(1024, 768), dst(1024, 768);
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(dst.hdc, 0, 0, 1024, 768, src.hdc, 0, 0, SRCCOPY));
}
BENCHMARK(BM_BitBltCopy)->Unit(benchmark::kMillisecond);

void BM_TransparentBlt(benchmark::State& state)
{
    Surface src(1024, 768), dst(1024, 768);
    for (int i = 0; i < 1024 * 768; i += 3)
        src.px[i] = 0xFF00FF;
    for (auto _ : state)
        benchmark::DoNotOptimize(TransparentBlt(dst.hdc, 0, 0, 1024, 768, src.hdc, 0, 0, 1024, 768, RGB(255, 0, 255)));
}
BENCHMARK(BM_TransparentBlt)->Unit(benchmark::kMillisecond);

void BM_AlphaBlendConstant(benchmark::State& state)
{
    Surface src(1024, 768), dst(1024, 768);
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 128, 0 };
    for (auto _ : state)
        benchmark::DoNotOptimize(AlphaBlend(dst.hdc, 0, 0, 1024, 768, src.hdc, 0, 0, 1024, 768, bf));
}
BENCHMARK(BM_AlphaBlendConstant)->Unit(benchmark::kMillisecond);

void BM_StretchBlt800To1024(benchmark::State& state)
{
    Surface src(800, 600), dst(1024, 768);
    for (auto _ : state)
        benchmark::DoNotOptimize(StretchBlt(dst.hdc, 0, 0, 1024, 768, src.hdc, 0, 0, 800, 600, SRCCOPY));
}
BENCHMARK(BM_StretchBlt800To1024)->Unit(benchmark::kMillisecond);

void BM_BitmapToRegion(benchmark::State& state)
{
    // Opaque but for magenta rounded corners and a 20-pixel magenta band with notches.
    Surface pic(1024, 768);
    const uint32_t key = 0xFF00FF;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            bool band = (x >= 100 && x < 120) || (y >= 100 && y < 120);
            bool notch = band && ((x / 40 + y / 40) % 3 == 0);
            int cx = x < 32 ? 32 - x : (x >= 992 ? x - 991 : 0);
            int cy = y < 32 ? 32 - y : (y >= 736 ? y - 735 : 0);
            bool corner = cx * cx + cy * cy > 32 * 32 && cx && cy;
            pic.px[y * 1024 + x] = (corner || (band && !notch)) ? key : 0x336699;
        }
    for (auto _ : state) {
        HRGN rgn = BitmapToRegion(pic.bmp, RGB(255, 0, 255));
        benchmark::DoNotOptimize(rgn);
        DeleteObject(rgn);
    }
}
BENCHMARK(BM_BitmapToRegion)->Unit(benchmark::kMillisecond);

void BM_Dib16Blt(benchmark::State& state)
{
    CDib16 src, dst;
    src.Create(1024, 768);
    dst.Create(1024, 768);
    src.FillRect(0, 0, 1024, 768, 0x1234);
    for (auto _ : state)
        benchmark::DoNotOptimize(dst.Blt(&src, nullptr, 0, 0));
}
BENCHMARK(BM_Dib16Blt)->Unit(benchmark::kMillisecond);

void BM_Dib16BltKeyed(benchmark::State& state)
{
    CDib16 src, dst;
    src.Create(1024, 768);
    dst.Create(1024, 768);
    src.FillRect(0, 0, 1024, 768, 0x1234);
    for (int y = 0; y < 768; y += 2)
        src.FillRect(0, y, 512, 1, 0xF81F);
    src.SetColorKey(RGB(255, 0, 255));
    for (auto _ : state)
        benchmark::DoNotOptimize(dst.BltKeyed(&src, nullptr, 0, 0));
}
BENCHMARK(BM_Dib16BltKeyed)->Unit(benchmark::kMillisecond);

} // namespace
