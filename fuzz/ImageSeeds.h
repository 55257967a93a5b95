// Small valid pictures of each format to start mutating from.
#pragma once

#include "tests/host/picture_writers.h"

namespace image_fuzz {

enum class Format { Bmp, Gif, Png, Jpeg };

inline std::vector<pictures::Bytes> Seeds(Format format)
{
    using namespace pictures;
    std::vector<Bytes> out;
    auto pattern = [](int x, int y) { return uint32_t((x * 7 + y * 3) & 0xFF) * 0x010101u; };
    switch (format) {
    case Format::Bmp:
        for (int bpp : { 1, 4, 8, 16, 24, 32 }) {
            BmpSpec s;
            s.width = 5;
            s.height = 3;
            s.bpp = bpp;
            s.topDown = bpp == 8;
            if (bpp <= 8)
                s.colours.assign(size_t(1) << bpp, RGBQUAD { 10, 20, 30, 0 });
            if (bpp == 32) {
                s.headerSize = 124;
                s.compression = BI_BITFIELDS;
                s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF;
            }
            out.push_back(
                MakeBmp(s, [&](int x, int y) { return pattern(x, y) & ((1u << (bpp < 32 ? bpp : 31)) - 1); }));
        }
        break;
    case Format::Gif: {
        const std::vector<GifColorType> global = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
        GifFrameSpec a { 0, 0, 4, 4, std::vector<BYTE>(16, 1), 0, 10, 2, {}, false };
        GifFrameSpec b { 1, 1, 3, 9, std::vector<BYTE>(27, 2), NO_TRANSPARENT_COLOR, 5, 3, global, true };
        out.push_back(MakeGif(4, 4, global, 3, { a, b }));
        out.push_back(MakeGif(2, 2, {}, 0, { GifFrameSpec { 0, 0, 2, 2, { 0, 1, 2, 3 }, 5, 0, 0, global, false } }));
        break;
    }
    case Format::Png: {
        out.push_back(MakePng(3, 2, std::vector<BYTE>(24, 77), PNG_FORMAT_RGBA));
        out.push_back(MakePng(3, 2, std::vector<BYTE>(18, 99), PNG_FORMAT_RGB));
        out.push_back(MakePng(2, 2, { 0, 1, 1, 0 }, PNG_FORMAT_RGB_COLORMAP, { 255, 0, 255, 0, 0, 0 }, 2));
        break;
    }
    case Format::Jpeg: {
        std::vector<BYTE> rgb(8 * 8 * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = BYTE(i * 13);
        out.push_back(MakeJpeg(8, 8, rgb));
        out.push_back(MakeJpeg(3, 5, std::vector<BYTE>(45, 128), 50));
        break;
    }
    }
    return out;
}

} // namespace image_fuzz
