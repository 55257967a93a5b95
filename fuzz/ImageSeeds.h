// Small valid pictures of each format to start mutating from.
#pragma once

#include "tests/host/picture_writers.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstdlib>

namespace image_fuzz {

// Builds a starting set of encoded pictures in memory for one format at a time. Seeds is the way
// in: it takes the simple pictures from the pictures:: writers and calls MakeRichPng or
// MakeRichJpeg for the variations that need libpng or TurboJPEG directly. Both of those return an
// empty buffer when the encoder fails, and Seeds adds it to the list unchecked. MakeRichJpeg also
// sets and clears a process-wide environment variable, so its calls depend on nothing else
// touching TJ_RESTART meanwhile.
enum class Format { Bmp, Gif, Png, Jpeg };

// A PNG through libpng's full writer: any colour type and bit depth, Adam7 or not, a palette
// and a transparency chunk where the type takes them.
inline pictures::Bytes MakeRichPng(int w, int h, int colorType, int depth, bool interlace, bool trns)
{
    pictures::Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero. The null
    // test comes first because png_jmpbuf needs a live png; the destroy call accepts null
    // pointers.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<pictures::Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType,
        interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = { png_byte(i * 7), png_byte(255 - i), png_byte(i * 3) };
        // The palette has exactly as many entries as the depth can index, 2 at depth 1 and 256 at
        // depth 8, so any row bits name a defined colour.
        png_set_PLTE(png, info, palette, 1 << depth);
        if (trns) {
            png_byte alpha[4] = { 0, 128, 255, 64 };
            // tRNS may not hold more entries than the palette, and depth 1 has only two. Palette
            // entries beyond the list stay opaque.
            png_set_tRNS(png, info, alpha, depth == 1 ? 2 : 4, nullptr);
        }
    } else if (trns && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB)) {
        // One colour is marked transparent instead of an alpha list. Grey 1 still fits the
        // smallest depth, where samples are 0 or 1.
        png_color_16 key {};
        key.gray = 1;
        key.red = 2, key.green = 3, key.blue = 4;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> row(rowBytes);
    // With Adam7 this returns 7, and libpng expects the whole image again for each pass, picking
    // out that pass's pixels itself. The row bytes depend only on i and y, so each pass sees the
    // same picture.
    const int passes = interlace ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = png_byte(i * 31 + y * 17);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A JPEG through TurboJPEG: colour or grey, a subsampling, baseline or progressive, and with
// restart markers every MCU row when asked (the library reads them from its environment).
inline pictures::Bytes MakeRichJpeg(int w, int h, bool grey, int samp, bool progressive, bool restarts)
{
    std::vector<BYTE> px(size_t(w) * size_t(h) * (grey ? 1 : 3));
    // i * 29 alone repeats every 256 bytes; the shifted term breaks that up. At i = 32 the sum is
    // 929, stored as 161.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = BYTE(i * 29 + (i >> 5));
    // Must be set before the compressor runs, and is cleared below so that the next call without
    // restarts doesn't inherit it.
    if (restarts)
        setenv("TJ_RESTART", "1", 1);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    pictures::Bytes out;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    // A null jpeg with size 0 lets the library allocate the output, which is why tjFree releases
    // it. Pitch 0 means tightly packed rows, as px is filled.
    if (tjCompress2(
            tj, px.data(), w, 0, h, grey ? TJPF_GRAY : TJPF_RGB, &jpeg, &size, grey ? TJSAMP_GRAY : samp, 75, flags)
        == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    unsetenv("TJ_RESTART");
    return out;
}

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
            // Keeps the value within the pixel's bits: at 4 bpp, x = 4, y = 2 gives 0x222222, cut
            // to 2. For 32 bpp the shift stops at 31, since shifting by 32 is undefined, and the
            // pattern never exceeds 24 bits.
            out.push_back(
                MakeBmp(s, [&](int x, int y) { return pattern(x, y) & ((1u << (bpp < 32 ? bpp : 31)) - 1); }));
        }
        break;
    case Format::Gif: {
        const std::vector<GifColorType> global = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
        GifFrameSpec a { 0, 0, 4, 4, std::vector<BYTE>(16, 1), 0, 10, 2, {}, false };
        // Starts at row 1 and is 9 rows high on a canvas of 4, so the frame runs past the bottom
        // edge.
        GifFrameSpec b { 1, 1, 3, 9, std::vector<BYTE>(27, 2), NO_TRANSPARENT_COLOR, 5, 3, global, true };
        out.push_back(MakeGif(4, 4, global, 3, { a, b }));
        // No global colours here, so the frame brings its own four; its transparent index 5 lies
        // outside them.
        out.push_back(MakeGif(2, 2, {}, 0, { GifFrameSpec { 0, 0, 2, 2, { 0, 1, 2, 3 }, 5, 0, 0, global, false } }));
        break;
    }
    case Format::Png: {
        out.push_back(MakePng(3, 2, std::vector<BYTE>(24, 77), PNG_FORMAT_RGBA));
        out.push_back(MakePng(3, 2, std::vector<BYTE>(18, 99), PNG_FORMAT_RGB));
        out.push_back(MakePng(2, 2, { 0, 1, 1, 0 }, PNG_FORMAT_RGB_COLORMAP, { 255, 0, 255, 0, 0, 0 }, 2));
        // Every colour type at its bit depths, interlaced and not, with transparency chunks.
        struct Kind {
            int type;
            std::vector<int> depths;
        };
        const Kind kinds[] = { { PNG_COLOR_TYPE_GRAY, { 1, 2, 4, 8, 16 } }, { PNG_COLOR_TYPE_RGB, { 8, 16 } },
            { PNG_COLOR_TYPE_PALETTE, { 1, 2, 4, 8 } }, { PNG_COLOR_TYPE_GRAY_ALPHA, { 8, 16 } },
            { PNG_COLOR_TYPE_RGB_ALPHA, { 8, 16 } } };
        for (const Kind& k : kinds)
            for (int depth : k.depths)
                for (bool interlace : { false, true }) {
                    // Palette pictures get transparency in both layouts, grey and RGB only when
                    // not interlaced, and the alpha types never, as PNG forbids tRNS there.
                    const bool trns = k.type == PNG_COLOR_TYPE_PALETTE
                        || (!interlace && k.type != PNG_COLOR_TYPE_GRAY_ALPHA && k.type != PNG_COLOR_TYPE_RGB_ALPHA);
                    // 7 by 5 is large enough for all seven Adam7 passes to hold pixels: the second
                    // needs a fifth column and the third a fifth row.
                    out.push_back(MakeRichPng(7, 5, k.type, depth, interlace, trns));
                }
        break;
    }
    case Format::Jpeg: {
        std::vector<BYTE> rgb(8 * 8 * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = BYTE(i * 13);
        out.push_back(MakeJpeg(8, 8, rgb));
        out.push_back(MakeJpeg(3, 5, std::vector<BYTE>(45, 128), 50));
        // Baseline and progressive, grey and colour at each subsampling, with restart markers.
        for (bool progressive : { false, true })
            for (bool restarts : { false, true }) {
                // 17 by 9, like 33 by 18 below, leaves partly filled blocks at the right and
                // bottom edges and gives at least two MCU rows, so a restart marker has a place to
                // go.
                out.push_back(MakeRichJpeg(17, 9, true, TJSAMP_GRAY, progressive, restarts));
                for (int samp : { TJSAMP_444, TJSAMP_422, TJSAMP_420 })
                    out.push_back(MakeRichJpeg(33, 18, false, samp, progressive, restarts));
            }
        break;
    }
    }
    return out;
}

} // namespace image_fuzz
