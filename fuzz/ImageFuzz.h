// The entry points that the picture fuzzers drive, shared by the libFuzzer targets and the
// smoke run in the unit tests. Each forces its format's signature so that the input reaches
// that decoder, then walks every output.
#pragma once

#include "host/codec/codec.h"
#include "skin/ImageDecoder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace image_fuzz {

inline std::vector<BYTE> WithPrefix(const uint8_t* data, size_t size, const char* prefix, size_t n)
{
    std::vector<BYTE> v(data, data + size);
    if (v.size() < n)
        v.resize(n, 0);
    std::memcpy(v.data(), prefix, n);
    return v;
}

inline void Decode(const std::vector<BYTE>& v)
{
    if (HBITMAP h = DecodeImage(v.data(), static_cast<int>(v.size())))
        DeleteObject(h);
    if (HBITMAP h = host::LoadPictureBitmap(v.data(), v.size()))
        DeleteObject(h);
}

inline void FuzzBmp(const uint8_t* data, size_t size)
{
    std::vector<BYTE> v = WithPrefix(data, size, "BM", 2);
    if (v.size() >= 6) {
        const DWORD n = static_cast<DWORD>(v.size());
        std::memcpy(v.data() + 2, &n, 4); // the size field agrees, so the rows are reached
    }
    Decode(v);
    // The same bytes after the file header as a packed DIB for the JPEG writer.
    if (v.size() > sizeof(BITMAPFILEHEADER)) {
        HGLOBAL dib = GlobalAlloc(GHND, v.size() - sizeof(BITMAPFILEHEADER));
        if (void* p = GlobalLock(dib)) {
            std::memcpy(p, v.data() + sizeof(BITMAPFILEHEADER), v.size() - sizeof(BITMAPFILEHEADER));
            GlobalUnlock(dib);
            WriteDibToJpegFile(dib, "/dev/null", 80);
        }
        GlobalFree(dib);
    }
}

inline void FuzzGif(const uint8_t* data, size_t size)
{
    const std::vector<BYTE> v = WithPrefix(data, size, "GIF89a", 6);
    Decode(v);
    CGifHandle gif;
    if (gif.Open(v.data(), static_cast<int>(v.size()), 1) != 0)
        return;
    int w = 0, h = 0, value = 0;
    COLORREF bg = 0;
    gif.GetImageSize(&w, &h, &bg);
    std::vector<BYTE> rgb(static_cast<size_t>(gif.GetGlobalColorCount(&value)) * 3 + 3);
    gif.GetGlobalColors(rgb.data(), static_cast<int>(rgb.size()));
    unsigned sum = 0;
    while (GifRawFrame* f = gif.GetNextRawFrame()) {
        for (int y = 0; y < f->nHeight; ++y)
            for (int x = 0; x < f->nWidth; ++x)
                sum += f->pPixels[static_cast<size_t>(y) * f->nStride + x];
        std::free(f->pPixels);
        if (f->hPalette)
            DeleteObject(f->hPalette);
        delete f;
    }
    (void)sum;
    CGifHandle again;
    if (again.Open(v.data(), static_cast<int>(v.size()), 1) != 0)
        return;
    int left, top, cx, cy, transparent, index, disposal, delay;
    HBITMAP bmp = nullptr;
    HGDIOBJ extra = nullptr;
    while (again.GetNextImage(&left, &top, &cx, &cy, &bmp, &transparent, &index, &extra, &disposal, &delay))
        DeleteObject(bmp);
}

inline void FuzzPng(const uint8_t* data, size_t size) { Decode(WithPrefix(data, size, "\x89PNG\r\n\x1a\n", 8)); }

inline void FuzzJpeg(const uint8_t* data, size_t size) { Decode(WithPrefix(data, size, "\xFF\xD8", 2)); }

} // namespace image_fuzz
