// Small pictures written by the tests themselves: BMP bytes by hand, PNG with libpng, JPEG with
// TurboJPEG and GIF with giflib.
#pragma once

#include "host/gdi/dc.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace pictures {

using Bytes = std::vector<BYTE>;

// Low byte first, with no range check: at + 1 must lie inside b.
inline void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}
// Negative values arrive already wrapped to 32 bits, so a height of -3 is stored as FD FF FF FF.
inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = BYTE(v >> (8 * i));
}

// A BMP file: header of headerSize bytes (40, 108, 124), masks after a 40-byte header when
// given, a colour table, and rows made by pixel(x, y) (the value stored: an index, or the
// packed pixel), top row first in the picture whatever the row order.
struct BmpSpec {
    // Height stays positive even for a top-down picture; topDown alone sets the sign in the
    // header.
    int width = 4, height = 3, bpp = 24;
    bool topDown = false;
    DWORD headerSize = 40;
    DWORD compression = BI_RGB;
    // Written only when compression is BI_BITFIELDS.
    uint32_t masks[3] = { 0, 0, 0 };
    // The number of entries also goes into the header's count of colours used; leave it empty for
    // pictures without a table.
    std::vector<RGBQUAD> colours;
};
template <class F> Bytes MakeBmp(const BmpSpec& s, F pixel)
{
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes for 9 bytes of pixels.
    const size_t stride = size_t((s.width * s.bpp + 31) / 32) * 4;
    // The masks land at offset 54 in either case. Behind a 40-byte header that is extra space of
    // 12 bytes, which moves the colour table to 66; longer headers already contain that spot.
    const bool masksAfter = s.compression == BI_BITFIELDS && s.headerSize == 40;
    const size_t tableOff = 14 + s.headerSize + (masksAfter ? 12 : 0);
    const size_t bitsOff = tableOff + s.colours.size() * 4;
    // The zero fill matters: it supplies the row padding, and pixels under 8 bits are ORed into
    // it.
    Bytes b(bitsOff + stride * s.height, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, uint32_t(bitsOff));
    Put32(b, 14, s.headerSize);
    Put32(b, 18, uint32_t(s.width));
    Put32(b, 22, uint32_t(s.topDown ? -s.height : s.height));
    Put16(b, 26, 1);
    Put16(b, 28, uint32_t(s.bpp));
    Put32(b, 30, s.compression);
    Put32(b, 46, uint32_t(s.colours.size()));
    if (s.compression == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i)
            Put32(b, 14 + 40 + 4 * i, s.masks[i]);
    if (!s.colours.empty())
        std::memcpy(b.data() + tableOff, s.colours.data(), s.colours.size() * 4);
    for (int y = 0; y < s.height; ++y) {
        // Bottom-up files store the last row first, so with height 3 the picture's row 0 goes to
        // stored row 2.
        BYTE* row = b.data() + bitsOff + stride * (s.topDown ? y : s.height - 1 - y);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = pixel(x, y);
            if (s.bpp < 8) {
                // The leftmost pixel takes the highest bits. At 4 bits there are 2 pixels per
                // byte: x = 0 is shifted by 4 and x = 1 by 0. A value wider than bpp bits would
                // spill into its neighbour.
                const int per = 8 / s.bpp;
                row[x / per] |= BYTE(v << ((per - 1 - x % per) * s.bpp));
            } else {
                // Whole-byte pixels go low byte first, so at 24 bits a value of 0x00RRGGBB is
                // stored as B, G, R.
                for (int i = 0; i < s.bpp / 8; ++i)
                    row[x * (s.bpp / 8) + i] = BYTE(v >> (8 * i));
            }
        }
    }
    return b;
}

// PNG through libpng's simplified writer; rgba holds R, G, B, A per pixel.
inline Bytes MakePng(int w, int h, const std::vector<BYTE>& pixels, png_uint_32 format,
    const std::vector<BYTE>& colormap = {}, int colormapEntries = 0)
{
    // The format argument, not this function, decides how pixels is laid out and whether colormap
    // is used. The structure must start zeroed, as libpng requires.
    png_image img {};
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    img.format = format;
    img.colormap_entries = png_uint_32(colormapEntries);
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    // With no output buffer, libpng only works out the size needed; the second call writes. A row
    // stride of 0 means rows are packed without gaps. A failure in either call gives an empty
    // result.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, map))
        return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, map))
        return {};
    // The writing call sets size to the bytes really used, so the buffer is cut to that.
    out.resize(size);
    return out;
}

// JPEG of RGB pixels at high quality, no chroma subsampling.
inline Bytes MakeJpeg(int w, int h, const std::vector<BYTE>& rgb, int quality = 95)
{
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    Bytes out;
    // The null pointer and zero size let TurboJPEG allocate the output itself, which is why it is
    // released with tjFree. A pitch of 0 means packed rows. On failure out stays empty, and the
    // cleanup below still runs.
    if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_444, quality, 0) == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

// One frame for MakeGif. Indices holds width * height entries, top row first even when interlace
// is set, as MakeGif does the reordering. The delay is in hundredths of a second, and an empty
// local table means the global one applies.
struct GifFrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<BYTE> indices;
    int transparent = NO_TRANSPARENT_COLOR;
    int delayCs = 0;
    int disposal = 0;
    std::vector<GifColorType> local;
    bool interlace = false;
};
// The output callback for giflib: UserData is the Bytes passed to EGifOpen. Returning len reports
// the whole piece as written; a smaller number would count as a write error.
inline int GifWrite(GifFileType* gif, const GifByteType* data, int len)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}
// A GIF89a with a global colour table (power-of-two size) and the frames in order.
inline Bytes MakeGif(
    int w, int h, const std::vector<GifColorType>& global, int background, const std::vector<GifFrameSpec>& frames)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &GifWrite, &error);
    if (!gif)
        return {};
    EGifSetGifVersion(gif, true);
    // GIF writing copies the colour maps it is given, so those made here still belong to this
    // function and are freed below.
    ColorMapObject* map = global.empty() ? nullptr : GifMakeMapObject(int(global.size()), global.data());
    EGifPutScreenDesc(gif, w, h, 8, background, map);
    for (const GifFrameSpec& f : frames) {
        GraphicsControlBlock gcb {};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delayCs;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        // A graphics control block applies to the image that follows it, so it must be written
        // before the frame's descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        ColorMapObject* local = f.local.empty() ? nullptr : GifMakeMapObject(int(f.local.size()), f.local.data());
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        std::vector<BYTE> rows(f.indices);
        if (f.interlace) {
            // The writer takes rows in interlaced order.
            rows.clear();
            // Four passes with these starts and steps: a frame of 8 rows is sent in the order 0,
            // 4, 2, 6, 1, 3, 5, 7.
            static const int start[4] = { 0, 4, 2, 1 }, step[4] = { 8, 8, 4, 2 };
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p])
                    rows.insert(rows.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
        }
        for (int y = 0; y < f.height; ++y)
            EGifPutLine(gif, rows.data() + y * f.width, f.width);
        if (local)
            GifFreeMapObject(local);
    }
    if (map)
        GifFreeMapObject(map);
    // Closing writes the end of the file through GifWrite and frees gif, so out is complete only
    // after this call.
    EGifCloseFile(gif, &error);
    return out;
}

// The pixels of a bitmap as 0x00RRGGBB, top row first, read through a 32-bit DIB copy.
inline std::vector<uint32_t> PixelsOf(HBITMAP bmp, int* w = nullptr, int* h = nullptr)
{
    BITMAP bm {};
    // A null handle or one that is no bitmap gives an empty result, and w and h are left as they
    // were.
    if (!bmp || !GetObject(bmp, sizeof(bm), &bm))
        return {};
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for the top row first.
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(size_t(bm.bmWidth) * bm.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bmp, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != bm.bmHeight)
        return {};
    // The fourth byte of a 32-bit pixel carries no colour, so it is cleared to let results compare
    // equal to plain 0x00RRGGBB values.
    for (auto& p : px)
        p &= 0xFFFFFF;
    if (w)
        *w = bm.bmWidth;
    if (h)
        *h = bm.bmHeight;
    return px;
}

// Compares the three colour bytes one by one and ignores the top byte. The tolerance is inclusive:
// 0x102030 and 0x122030 are near at 2 but not at 1.
inline bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int s = 0; s < 24; s += 8) {
        const int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

} // namespace pictures
