// A bitmap like the screen's, of one colour, selected into a memory DC of its own: what a test
// paints into and reads back from. Freed with the canvas, also when an assertion ends a test early.
#pragma once

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/user/paint.h"

struct CMemCanvas {
    CMemCanvas(int cx, int cy, COLORREF cr)
    {
        HDC screen = GetDC(nullptr);
        hdc = CreateCompatibleDC(screen);
        hbm = CreateCompatibleBitmap(screen, cx, cy);
        ReleaseDC(nullptr, screen);
        old = SelectObject(hdc, hbm);
        HBRUSH br = CreateSolidBrush(cr);
        RECT rc { 0, 0, cx, cy };
        FillRect(hdc, &rc, br);
        DeleteObject(br);
    }
    ~CMemCanvas()
    {
        SelectObject(hdc, old);
        DeleteObject(hbm);
        DeleteDC(hdc);
    }
    CMemCanvas(const CMemCanvas&) = delete;
    CMemCanvas& operator=(const CMemCanvas&) = delete;

    COLORREF At(int x, int y) const { return GetPixel(hdc, x, y); }

    HDC hdc;
    HBITMAP hbm;
    HGDIOBJ old;
};

// One pixel of a bitmap that no DC holds.
inline COLORREF BitmapPixel(HBITMAP hbm, int x, int y)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, hbm);
    const COLORREF cr = GetPixel(hdc, x, y);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return cr;
}
