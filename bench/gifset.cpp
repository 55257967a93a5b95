// Sprite frames from an animated picture: a late frame must cost about what an early one does
// once each frame has been made once.
#include "skin/GifAnimSet.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <vector>

namespace {

// giflib hands over the encoded bytes piece by piece. UserData is the vector given to EGifOpen,
// and returning len reports the whole piece as written.
int Write(GifFileType* gif, const GifByteType* data, int len)
{
    auto* out = static_cast<std::vector<BYTE>*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

// Twenty 64 x 64 frames: full pictures, patches with each disposal, transparency throughout.
std::vector<BYTE> TwentyFrames()
{
    std::vector<BYTE> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &Write, &error);
    // Asks for GIF89a, the version that has the graphics control extension used for each frame.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours(256);
    // The casts wrap modulo 256, but green runs from 255 down to 0, so all 256 colours differ.
    for (int i = 0; i < 256; ++i)
        colours[i] = { GifByteType(i * 7), GifByteType(255 - i), GifByteType(i * 13) };
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, 64, 64, 8, 3, map);
    for (int f = 0; f < 20; ++f) {
        // Frames 0, 4, 8 and so on are full size with disposal 0. The others are centred patches
        // with disposal 1 to 3, from 25 pixels at offset 19 (frame 1) to 43 at offset 10 (frame
        // 19).
        const int size = f % 4 == 0 ? 64 : 24 + f;
        const int at = (64 - size) / 2;
        GraphicsControlBlock gcb {};
        gcb.DisposalMode = f % 4;
        gcb.DelayTime = 10;
        gcb.TransparentColor = 0;
        GifByteType ext[4];
        // Has to come before the image descriptor, because the extension applies to the next
        // image.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
        EGifPutImageDesc(gif, at, at, size, size, false, nullptr);
        std::vector<GifPixelType> row(static_cast<size_t>(size));
        for (int y = 0; y < size; ++y) {
            // Index 0 is the transparent one. The other branch gives 1 to 255, so only the
            // multiples of 97 are see-through.
            for (int x = 0; x < size; ++x)
                row[size_t(x)] = GifPixelType((x * 3 + y * 5 + f * 11) % 97 == 0 ? 0 : (x + y + f) % 255 + 1);
            EGifPutLine(gif, row.data(), size);
        }
    }
    GifFreeMapObject(map);
    // Closing writes the trailer into out, so it must happen before the return.
    EGifCloseFile(gif, &error);
    return out;
}

void BM_CreateFrameBitmap(benchmark::State& state)
{
    static const std::vector<BYTE> gif = TwentyFrames();
    CGifAnimSet set;
    if (!set.LoadMemory(gif.data(), int(gif.size()), 1) || set.GetFrameCount(0) != 20) {
        state.SkipWithError("the picture did not load");
        return;
    }
    // Makes each frame once beforehand, so the timed loop does not pay for a first composition.
    for (int k = 0; k < 20; ++k)
        DeleteObject(set.CreateFrameBitmap(0, k));
    const int frame = int(state.range(0));
    for (auto _ : state) {
        HBITMAP h = set.CreateFrameBitmap(0, frame);
        benchmark::DoNotOptimize(h);
        DeleteObject(h);
    }
}
BENCHMARK(BM_CreateFrameBitmap)->Arg(1)->Arg(19)->Repetitions(9)->ReportAggregatesOnly(true);

// The same without kept frames: every call composes frames 0 to k.
void BM_CreateFrameBitmapUnkept(benchmark::State& state)
{
    static const std::vector<BYTE> gif = TwentyFrames();
    CGifAnimSet set;
    // Set before any frame is made. There is no warming loop here, and frame 19 goes through 20
    // frames against 2 for frame 1.
    set.m_nComposedBudget = 0;
    if (!set.LoadMemory(gif.data(), int(gif.size()), 1)) {
        state.SkipWithError("the picture did not load");
        return;
    }
    const int frame = int(state.range(0));
    for (auto _ : state) {
        HBITMAP h = set.CreateFrameBitmap(0, frame);
        benchmark::DoNotOptimize(h);
        DeleteObject(h);
    }
}
BENCHMARK(BM_CreateFrameBitmapUnkept)->Arg(1)->Arg(19)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
