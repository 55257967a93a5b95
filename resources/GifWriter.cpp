/*
 * Turns a list of equally sized pictures into one palette-indexed GIF on disk. The pixels of the
 * frames first go into a single index buffer, frame after frame, with one 256-entry colour map
 * beside it; only then is the file opened and written in stream order: screen, loop block, then
 * control block, descriptor and rows per frame. A failed step clears the running result, which
 * skips the later writes but still closes the file and frees the map.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <cstring>

namespace picwriter {

namespace {

bool PutLoop(GifFileType* gif)
{
    // Spelled as single characters so that sizeof is 11, the length the block needs; a string
    // literal would add its closing zero.
    static const GifByteType app[] = { 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0' };
    static const GifByteType sub[] = { 1, 0, 0 }; // loop for ever
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK
        && EGifPutExtensionBlock(gif, sizeof sub, sub) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

} // namespace

bool WriteGif(const std::string& path, const std::vector<Picture>& frames, int delayMs, bool grey)
{
    // frames[0] gives the size for the whole file, so each other frame must hold at least w * h
    // pixels in the same layout.
    if (frames.empty())
        return false;
    const int w = frames[0].w, h = frames[0].h;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<GifByteType> index(n * frames.size());
    ColorMapObject* map = nullptr;
    if (grey) {
        map = GifMakeMapObject(256, nullptr);
        if (!map)
            return false;
        for (int i = 0; i < 256; ++i)
            map->Colors[i] = { static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i) };
        for (size_t f = 0; f < frames.size(); ++f)
            for (size_t i = 0; i < n; ++i)
                index[f * n + i] = static_cast<GifByteType>(frames[f].px[i].r);
    } else {
        std::vector<GifByteType> r(index.size()), g(index.size()), b(index.size());
        for (size_t f = 0; f < frames.size(); ++f)
            for (size_t i = 0; i < n; ++i) {
                r[f * n + i] = static_cast<GifByteType>(frames[f].px[i].r);
                g[f * n + i] = static_cast<GifByteType>(frames[f].px[i].g);
                b[f * n + i] = static_cast<GifByteType>(frames[f].px[i].b);
            }
        GifColorType colours[256] {};
        int count = 256;
        // The frames go in as one tall image, so they share a palette: three frames of 10 x 4 are
        // quantised as 10 x 12. count comes back as the number of colours used; the entries past
        // it stay black.
        if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h * frames.size()), &count, r.data(),
                g.data(), b.data(), index.data(), colours)
            != GIF_OK)
            return false;
        map = GifMakeMapObject(256, colours);
        if (!map)
            return false;
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    // Has to precede the screen descriptor, which writes the file's signature; the extensions
    // below belong to GIF89a.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK && PutLoop(gif);
    for (size_t f = 0; ok && f < frames.size(); ++f) {
        GraphicsControlBlock gcb {};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        // GIF counts delays in hundredths of a second, so 125 ms becomes 12 and anything under 10
        // ms becomes 0.
        gcb.DelayTime = delayMs / 10;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK
            && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, index.data() + f * n + static_cast<size_t>(y) * w, w) == GIF_OK;
    }
    // The close stands first so that it runs even after a failure; in the other order && would
    // skip it and leave the file open.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

} // namespace picwriter
