// Small memory surfaces for pixel probes.
#pragma once

#include "host/gdi/dc.h"

#include <gtest/gtest.h>

#include <algorithm>

// A memory DC with a DIB section selected into it, both freed by the destructor. The pixels at
// bits live only as long as bmp. Pass it by reference, since a copy would hold the same handles.
struct MemSurface {
    HDC hdc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;

    MemSurface(int w, int h, int bpp = 32, COLORREF fill = RGB(0, 0, 0), bool topDown = true)
    {
        // BITMAPINFO has room for one colour entry only; this layout puts three masks right behind
        // the header, where BI_BITFIELDS expects them.
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } bi {};
        bi.h.biSize = sizeof(BITMAPINFOHEADER);
        bi.h.biWidth = w;
        bi.h.biHeight = topDown ? -h : h;
        bi.h.biPlanes = 1;
        bi.h.biBitCount = static_cast<WORD>(bpp);
        // 16-bit pixels are 5-6-5 through the masks, as BI_RGB would mean 5-5-5 at that depth.
        bi.h.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
        bi.masks[0] = 0xF800;
        bi.masks[1] = 0x07E0;
        bi.masks[2] = 0x001F;
        hdc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(hdc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(hdc, bmp);
        Fill(fill);
    }
    ~MemSurface()
    {
        SelectObject(hdc, old);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
    void Fill(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        BITMAP bm {};
        GetObject(bmp, sizeof(bm), &bm);
        RECT rc { 0, 0, bm.bmWidth, bm.bmHeight };
        // Fills through the DC, so a clip region or moved origin limits what is reached.
        FillRect(hdc, &rc, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) const { return GetPixel(hdc, x, y); }
};

// The box of pixels that are not the background, in device pixels; empty when none.
inline RECT Ink(const MemSurface& s, int w, int h, COLORREF background)
{
    // Starts inside out, so the first pixel found sets all four sides: one at (3, 2) gives { 3, 2,
    // 4, 3 }. Without ink left stays at w; test left < right.
    RECT box { w, h, 0, 0 };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (s.At(x, y) != background) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// A monochrome device bitmap in its own DC.
struct MonoSurface {
    HDC hdc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    MonoSurface(int w, int h)
    {
        hdc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(w, h, 1, 1, nullptr);
        old = SelectObject(hdc, bmp);
    }
    ~MonoSurface()
    {
        SelectObject(hdc, old);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
};
