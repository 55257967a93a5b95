// The table's drawing building blocks on a 1024 x 768 surface at 32 bits, each reported at the
// end as a ratio to a plain memcpy of the same bytes measured in the same run. Run with
// --benchmark_repetitions=N to have the ratios taken between medians.
#include "bench/ratios.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/gdi/dc.h"
#include "host/user/internal.h"
#include "host/user/window.h"
#include "skin/Dib16.h"
#include "skin/GdiHelpers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// main gives the headless screen this same size unless the environment already names one, and
// BM_PresentWindow needs its window to fill that screen.
constexpr int kW = 1024, kH = 768;
// A tile row moves 64 * 96 * 4 * 1000 = 24,576,000 bytes per iteration, about 7.8 times a whole
// 32-bit surface. Tile timings therefore compare only with BM_MemcpyTiles, not with BM_Memcpy.
constexpr int kTileW = 64, kTileH = 96, kTiles = 1000;

// A DIB section selected into its own memory DC, so that a benchmark can reach the same pixels
// through GDI calls on hdc and directly through bits. It owns both handles and releases them in
// its destructor, so keep it in place and never copy it.
struct Surface {
    HDC hdc;
    HBITMAP bmp;
    HGDIOBJ old;
    uint8_t* bits;
    int w, h, bpp, stride;
    Surface(int width, int height, int depth = 32)
        : w(width)
        , h(height)
        , bpp(depth)
    {
        void* p = nullptr;
        bmp = CreateDibSection(w, h, bpp, &p);
        bits = static_cast<uint8_t*>(p);
        // DIB rows are padded to a multiple of 4 bytes: 3 pixels at 16 bits take 6 bytes and get a
        // stride of 8. At the widths used here the padding is zero.
        stride = ((w * bpp / 8) + 3) & ~3;
        hdc = CreateCompatibleDC(nullptr);
        old = SelectObject(hdc, bmp);
        // The seed is fixed, so surfaces of equal size and depth start with equal bytes, and a
        // source and its destination begin identical. The fill also touches every row before any
        // timing starts.
        uint32_t v = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * bpp / 8; ++x) {
                v = v * 1103515245u + 12345u;
                // Bits 16 to 23 are taken because the low bits of a generator modulo a power of
                // two repeat after very few steps.
                bits[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(v >> 16);
            }
    }
    ~Surface()
    {
        // The bitmap has to leave the DC first, since GDI does not delete a bitmap that is still
        // selected.
        SelectObject(hdc, old);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
    uint8_t* Row(int y) const { return bits + static_cast<size_t>(y) * stride; }
    // x counts pixels, not bytes, and nothing checks bpp: use Px32 only on 32-bit surfaces and
    // Px16 only on 16-bit ones.
    uint32_t* Px32(int x, int y) const { return reinterpret_cast<uint32_t*>(Row(y)) + x; }
    uint16_t* Px16(int x, int y) const { return reinterpret_cast<uint16_t*>(Row(y)) + x; }
};

// Where the tile-sized rows put their 1000 tiles: spread over the surface, odd columns included.
const std::vector<POINT>& TilePositions()
{
    // Built on the first call and then shared, so each tile benchmark and its memcpy baseline
    // visit the same places in the same order.
    static const std::vector<POINT> s_v = [] {
        std::vector<POINT> v;
        // Any seed but zero will do: the xorshift steps below turn zero into zero for ever, which
        // would put every tile at the same point.
        uint32_t r = 2463534242u;
        for (int i = 0; i < kTiles; ++i) {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            // The remainders keep a whole tile on the surface, as CopyRows does no clipping: x is
            // at most 959 and 959 + 64 = 1023, y is at most 671 and 671 + 96 = 767. y comes from
            // higher bits so that it does not simply follow x.
            v.push_back({ static_cast<LONG>(r % (kW - kTileW)), static_cast<LONG>((r >> 12) % (kH - kTileH)) });
        }
        return v;
    }();
    return s_v;
}

// Magenta in a third of the pixels (32 bits) or of the 16-bit values.
void KeyEveryThird(Surface& s)
{
    // Keyed pixels stand alone in vertical stripes, at x = 0, 3, 6 and so on, 342 in a row of
    // 1024. No run of equal treatment is longer than two pixels. 0xF81F is magenta in 5-6-5: red
    // 31, green 0, blue 31.
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; x += 3) {
            if (s.bpp == 32)
                *s.Px32(x, y) = 0xFF00FF;
            else
                *s.Px16(x, y) = 0xF81F;
        }
}

// Baselines: the same bytes moved by memcpy, between bitmaps allocated as every blit's are.
// The row length is a run-time value so that the library's memcpy does the copy.
void CopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, size_t bytes, int rows)
{
    // Each side steps by its own stride while only bytes are copied per row, so a small tile can
    // go into the middle of a wide surface.
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(y) * srcStride, bytes);
}

// Whole surfaces of one depth.
template <int Bpp> void BM_Memcpy(benchmark::State& state)
{
    Surface src(kW, kH, Bpp), dst(kW, kH, Bpp);
    size_t bytes = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        CopyRows(dst.bits, dst.stride, src.bits, src.stride, bytes, kH);
        // Makes the compiler take the copied bytes as read, so that it cannot drop copies whose
        // result nobody uses.
        benchmark::ClobberMemory();
    }
}
// The argument is the row length in bytes and must follow the depth: 1024 * 4 = 4096 here, 1024 *
// 2 = 2048 for 16 bits. A longer one would run past the last row.
BENCHMARK_TEMPLATE(BM_Memcpy, 32)->Arg(kW * 4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Memcpy, 16)->Arg(kW * 2)->Unit(benchmark::kMillisecond);

void BM_MemcpyTiles(benchmark::State& state)
{
    // One tile picture serves all positions, so the source is 24,576 bytes read again and again,
    // while the writes spread over the whole destination.
    Surface tile(kTileW, kTileH), dst(kW, kH);
    size_t bytes = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (const POINT& p : TilePositions())
            CopyRows(reinterpret_cast<uint8_t*>(dst.Px32(p.x, p.y)), dst.stride, tile.bits, tile.stride, bytes, kTileH);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyTiles)->Arg(kTileW * 4)->Unit(benchmark::kMillisecond);

void BM_BitBltCopy(benchmark::State& state)
{
    Surface src(kW, kH), dst(kW, kH);
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(dst.hdc, 0, 0, kW, kH, src.hdc, 0, 0, SRCCOPY));
}
BENCHMARK(BM_BitBltCopy)->Unit(benchmark::kMillisecond);

void BM_BitBltCopyTiles(benchmark::State& state)
{
    Surface tile(kTileW, kTileH), dst(kW, kH);
    for (auto _ : state)
        for (const POINT& p : TilePositions())
            benchmark::DoNotOptimize(BitBlt(dst.hdc, p.x, p.y, kTileW, kTileH, tile.hdc, 0, 0, SRCCOPY));
}
BENCHMARK(BM_BitBltCopyTiles)->Unit(benchmark::kMillisecond);

void BM_TransparentBlt(benchmark::State& state)
{
    Surface src(kW, kH), dst(kW, kH);
    KeyEveryThird(src);
    for (auto _ : state)
        benchmark::DoNotOptimize(TransparentBlt(dst.hdc, 0, 0, kW, kH, src.hdc, 0, 0, kW, kH, RGB(255, 0, 255)));
}
BENCHMARK(BM_TransparentBlt)->Unit(benchmark::kMillisecond);

// A 16-bit keyed picture onto the 32-bit surface.
void BM_TransparentBlt16To32(benchmark::State& state)
{
    // The source holds 16-bit values while the key is passed as a COLORREF, so both the key and
    // the copied pixels need converting between formats.
    Surface src(kW, kH, 16), dst(kW, kH);
    KeyEveryThird(src);
    for (auto _ : state)
        benchmark::DoNotOptimize(TransparentBlt(dst.hdc, 0, 0, kW, kH, src.hdc, 0, 0, kW, kH, RGB(255, 0, 255)));
}
BENCHMARK(BM_TransparentBlt16To32)->Unit(benchmark::kMillisecond);

void BM_TransparentBltTiles(benchmark::State& state)
{
    Surface tile(kTileW, kTileH), dst(kW, kH);
    KeyEveryThird(tile);
    for (auto _ : state)
        for (const POINT& p : TilePositions())
            benchmark::DoNotOptimize(
                TransparentBlt(dst.hdc, p.x, p.y, kTileW, kTileH, tile.hdc, 0, 0, kTileW, kTileH, RGB(255, 0, 255)));
}
BENCHMARK(BM_TransparentBltTiles)->Unit(benchmark::kMillisecond);

void BM_AlphaBlendConstant(benchmark::State& state)
{
    Surface src(kW, kH), dst(kW, kH);
    // A constant weight of 128 out of 255, about one half. With the format field 0, the source's
    // top byte is not used as alpha.
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 128, 0 };
    for (auto _ : state)
        benchmark::DoNotOptimize(AlphaBlend(dst.hdc, 0, 0, kW, kH, src.hdc, 0, 0, kW, kH, bf));
}
BENCHMARK(BM_AlphaBlendConstant)->Unit(benchmark::kMillisecond);

void BM_AlphaBlendPerPixel(benchmark::State& state)
{
    Surface src(kW, kH), dst(kW, kH);
    // Premultiplied: every channel at most the pixel's alpha.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The noise fills the top byte too, so alpha varies from pixel to pixel. Example:
            // alpha 128 and red 200 give 200 * 128 / 255 = 100.
            uint32_t v = *src.Px32(x, y), a = v >> 24;
            uint32_t r = ((v >> 16) & 0xFF) * a / 255, g = ((v >> 8) & 0xFF) * a / 255, b = (v & 0xFF) * a / 255;
            *src.Px32(x, y) = a << 24 | r << 16 | g << 8 | b;
        }
    // A constant alpha of 255 adds no scaling, which leaves each pixel's own alpha as the only
    // weight.
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
    for (auto _ : state)
        benchmark::DoNotOptimize(AlphaBlend(dst.hdc, 0, 0, kW, kH, src.hdc, 0, 0, kW, kH, bf));
}
BENCHMARK(BM_AlphaBlendPerPixel)->Unit(benchmark::kMillisecond);

void BM_StretchBlt800To1024(benchmark::State& state)
{
    // The scale is 1.28 in both directions (1024 / 800 and 768 / 600), so source pixels are
    // repeated or mixed unevenly.
    Surface src(800, 600), dst(kW, kH);
    for (auto _ : state)
        benchmark::DoNotOptimize(StretchBlt(dst.hdc, 0, 0, kW, kH, src.hdc, 0, 0, 800, 600, SRCCOPY));
}
BENCHMARK(BM_StretchBlt800To1024)->Unit(benchmark::kMillisecond);

// The headless display composing one whole-screen window onto the screen surface.
void BM_PresentWindow(benchmark::State& state)
{
    WNDCLASS wc {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "BenchWhole";
    RegisterClass(&wc);
    HWND w
        = CreateWindowEx(0, "BenchWhole", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    // Messages left from creating the window are handled before the picture is drawn, so that they
    // cannot paint over it afterwards.
    host::display::PumpUntilIdle();
    HDC dc = GetDC(w);
    Surface pic(kW, kH);
    BitBlt(dc, 0, 0, kW, kH, pic.hdc, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
    host::display::PumpUntilIdle();
    for (auto _ : state) {
        // Marked again in every round, so that each Compose has the whole screen to bring up to
        // date.
        host::user::MarkScreenDirty(RECT { 0, 0, kW, kH });
        host::display::Compose();
    }
    // Guards against timing a composition that shows nothing: the picture is noise, so a match by
    // chance is unlikely. SkipWithError does not return, so the window is still destroyed.
    if (host::display::ScreenPixel(5, 5) != GetPixel(pic.hdc, 5, 5))
        state.SkipWithError("the screen does not show the window");
    DestroyWindow(w);
}
BENCHMARK(BM_PresentWindow)->Unit(benchmark::kMillisecond);

void BM_BitmapToRegion(benchmark::State& state)
{
    // Opaque but for magenta rounded corners and a 20-pixel magenta band with notches.
    Surface pic(kW, kH);
    // A pixel is 0x00RRGGBB and a COLORREF 0x00BBGGRR. Magenta reads the same in both; a key with
    // unequal red and blue would need its bytes swapped for one of them.
    const uint32_t key = 0xFF00FF;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool band = (x >= 100 && x < 120) || (y >= 100 && y < 120);
            // Notches are opaque gaps that cut the bands by 40-pixel cells. In the upright band x
            // / 40 is 2, so rows 40 to 79 give (2 + 1) % 3 = 0 and are opaque, while rows 0 to 39
            // give 2 and stay keyed.
            bool notch = band && ((x / 40 + y / 40) % 3 == 0);
            // Depth into the corner zone: 32 at x = 0, 1 at x = 31, 0 from 32 to 991, then 1 to 32
            // at the right edge. Pixel (9, 9) gives 23 * 23 * 2 = 1058, above 1024, and is keyed;
            // (10, 10) gives 968 and is opaque.
            int cx = x < 32 ? 32 - x : (x >= 992 ? x - 991 : 0);
            int cy = y < 32 ? 32 - y : (y >= 736 ? y - 735 : 0);
            bool corner = cx * cx + cy * cy > 32 * 32 && cx && cy;
            *pic.Px32(x, y) = (corner || (band && !notch)) ? key : 0x336699;
        }
    for (auto _ : state) {
        HRGN rgn = BitmapToRegion(pic.bmp, RGB(255, 0, 255));
        benchmark::DoNotOptimize(rgn);
        // Freed in every round so that regions do not pile up; the timing includes this.
        DeleteObject(rgn);
    }
}
BENCHMARK(BM_BitmapToRegion)->Unit(benchmark::kMillisecond);

void BM_Dib16Blt(benchmark::State& state)
{
    CDib16 src, dst;
    src.Create(kW, kH);
    dst.Create(kW, kH);
    src.FillRect(0, 0, kW, kH, 0x1234);
    for (auto _ : state)
        benchmark::DoNotOptimize(dst.Blt(&src, nullptr, 0, 0));
}
BENCHMARK(BM_Dib16Blt)->Unit(benchmark::kMillisecond);

void BM_Dib16BltKeyed(benchmark::State& state)
{
    CDib16 src, dst;
    src.Create(kW, kH);
    dst.Create(kW, kH);
    src.FillRect(0, 0, kW, kH, 0x1234);
    // Every other row is keyed over its left half, a quarter of the picture in runs of 512 pixels,
    // unlike the single pixels of KeyEveryThird.
    for (int y = 0; y < kH; y += 2)
        src.FillRect(0, y, 512, 1, 0xF81F);
    // Must name the same colour as the 0xF81F filled in above, or no pixel would be skipped.
    src.SetColorKey(RGB(255, 0, 255));
    for (auto _ : state)
        benchmark::DoNotOptimize(dst.BltKeyed(&src, nullptr, 0, 0));
}
BENCHMARK(BM_Dib16BltKeyed)->Unit(benchmark::kMillisecond);

// A keyed 16-bit tile picture drawn onto the 32-bit surface at the 1000 positions.
void BM_Dib16DrawTransparentTiles(benchmark::State& state)
{
    CDib16 tile;
    tile.Create(kTileW, kTileH);
    tile.FillRect(0, 0, kTileW, kTileH, 0x1234);
    // Keys 32 rows of 32 pixels, one sixth of the tile.
    for (int y = 0; y < kTileH; y += 3)
        tile.FillRect(0, y, kTileW / 2, 1, 0xF81F);
    tile.SetColorKey(RGB(255, 0, 255));
    Surface dst(kW, kH);
    for (auto _ : state)
        for (const POINT& p : TilePositions())
            benchmark::DoNotOptimize(tile.DrawTransparent(dst.hdc, nullptr, p.x, p.y));
}
BENCHMARK(BM_Dib16DrawTransparentTiles)->Unit(benchmark::kMillisecond);

// Strings as the table draws them, transparent over a picture: a 12-pixel line from the bitmap
// strike (CJK and Latin), and a 20-pixel title with grey levels.
struct TextCase {
    const char* face;
    // Negative, which for CreateFont asks for a character height rather than a cell height.
    int height;
    const char* text;
};
// The template arguments of BM_TextOut and BM_MemcpyTextBox index this array, and main's table
// names them by number, so a new order changes what those rows measure.
const TextCase kTextCases[] = {
    { "宋体", -12, "温馨提示：东风圈第一局，Player1 打出 九万 (12 秒)" },
    { "宋体", -20, "本局结束 庄家 Player2 自摸 88 番" },
};
// BM_MemcpyTextBox writes here without clipping, so the box of every text must fit between this
// point and the surface's right and bottom edges.
constexpr int kTextX = 37, kTextY = 101;

// Sets up the font, the colours and the measured box alike for a text benchmark and its baseline.
// dst is declared first and so destroyed last, which keeps its DC alive while the destructor takes
// the font out. c is a reference, so the TextCase must outlive this object.
struct TextOnSurface {
    Surface dst { kW, kH };
    HFONT font;
    HGDIOBJ old;
    const TextCase& c;
    SIZE box {};
    explicit TextOnSurface(const TextCase& tc)
        : c(tc)
    {
        font = CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, c.face);
        old = SelectObject(dst.hdc, font);
        SetBkMode(dst.hdc, TRANSPARENT);
        SetTextColor(dst.hdc, RGB(255, 240, 160));
        // Measured after the font is selected, or the box would be that of the DC's default font.
        // The length is in bytes, not characters.
        GetTextExtentPoint32(dst.hdc, c.text, static_cast<int>(std::strlen(c.text)), &box);
    }
    ~TextOnSurface()
    {
        // The font leaves the DC before it is deleted, as with the bitmap in Surface.
        SelectObject(dst.hdc, old);
        DeleteObject(font);
    }
};

template <int Case> void BM_TextOut(benchmark::State& state)
{
    TextOnSurface t(kTextCases[Case]);
    // Taken outside the loop so that only the drawing is timed. Nothing clears the surface between
    // rounds, so each one draws over the text of the last.
    const int n = static_cast<int>(std::strlen(t.c.text));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextOut(t.dst.hdc, kTextX, kTextY, t.c.text, n));
    state.counters["px"] = static_cast<double>(t.box.cx * t.box.cy);
}
BENCHMARK_TEMPLATE(BM_TextOut, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TextOut, 1)->Unit(benchmark::kMicrosecond);

// The text's box (its extent at the drawing point) copied from another surface.
template <int Case> void BM_MemcpyTextBox(benchmark::State& state)
{
    TextOnSurface t(kTextCases[Case]);
    Surface src(kW, kH);
    // Four bytes a pixel, as both surfaces have 32 bits.
    const size_t bytes = static_cast<size_t>(t.box.cx) * 4;
    for (auto _ : state) {
        // Both sides start at the same point, so source and destination rows have the same offset
        // within their surfaces.
        CopyRows(reinterpret_cast<uint8_t*>(t.dst.Px32(kTextX, kTextY)), t.dst.stride,
            reinterpret_cast<const uint8_t*>(src.Px32(kTextX, kTextY)), src.stride, bytes, t.box.cy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(BM_MemcpyTextBox, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_MemcpyTextBox, 1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a value that is already set, so the environment can still choose another
    // display or size. This comes before any benchmark can touch the display.
    setenv("TAVK_DISPLAY", "headless", 0);
    setenv("TAVK_SCREEN", "1024x768", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Each row pairs a benchmark with the memcpy that moves as many bytes to the destination:
    // BM_TransparentBlt16To32 writes 32-bit pixels and so goes with BM_Memcpy<32>. The names must
    // follow the registered ones.
    return bench::RunWithRatios(argc, argv,
        {
            { "BM_BitBltCopy", "BM_Memcpy<32>", 2 },
            { "BM_BitBltCopyTiles", "BM_MemcpyTiles", 3 },
            { "BM_TransparentBlt", "BM_Memcpy<32>", 3 },
            { "BM_TransparentBlt16To32", "BM_Memcpy<32>", 3 },
            { "BM_TransparentBltTiles", "BM_MemcpyTiles", 0 },
            { "BM_AlphaBlendConstant", "BM_Memcpy<32>", 3 },
            { "BM_AlphaBlendPerPixel", "BM_Memcpy<32>", 4 },
            { "BM_StretchBlt800To1024", "BM_Memcpy<32>", 4 },
            { "BM_PresentWindow", "BM_Memcpy<32>", 2 },
            { "BM_Dib16Blt", "BM_Memcpy<16>", 0 },
            { "BM_Dib16BltKeyed", "BM_Memcpy<16>", 3 },
            { "BM_Dib16DrawTransparentTiles", "BM_MemcpyTiles", 3 },
            { "BM_TextOut<0>", "BM_MemcpyTextBox<0>", 3 },
            { "BM_TextOut<1>", "BM_MemcpyTextBox<1>", 3 },
        });
}
