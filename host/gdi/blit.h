// Block transfers: BitBlt with its raster operations, StretchBlt, TransparentBlt, AlphaBlend,
// the device-independent transfers and single pixels.
#pragma once

#include <vector>

#include "host/gdi/bitmap.h"

#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
#define NOMIRRORBITMAP 0x80000000
#define CAPTUREBLT 0x40000000

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

typedef struct _BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, DWORD rop);
// Nearest pixel; extents of opposite signs mirror.
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, int srcCx, int srcCy, DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop);
// Source pixels of the key colour leave the destination; the source may be stretched.
BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, int srcCx, int srcCy, UINT key);
BOOL AlphaBlend(
    HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, int srcCx, int srcCy, BLENDFUNCTION blend);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD cx, DWORD cy, int srcX, int srcY, UINT startScan, UINT scanLines,
    const void* bits, const BITMAPINFO* bmi, UINT usage);
int StretchDIBits(HDC hdc, int x, int y, int cx, int cy, int srcX, int srcY, int srcCx, int srcCy, const void* bits,
    const BITMAPINFO* bmi, UINT usage, DWORD rop);

COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF colour);

namespace host::gdi {
// TransparentBlt from 16-bit 5-6-5 pixels the caller keeps (width x height, rows top first,
// stride bytes apart), cx x cy from (srcX, srcY) to (x, y): pixels of the raw value key leave the
// device as it was. Nothing is allocated. False, drawing nothing, when the device cannot hold
// every 5-6-5 colour apart (palettes, 5-5-5, monochrome): there which pixels match a key is for
// the device's own colours to decide.
bool TransparentBits565(HDC hdc, int x, int y, int cx, int cy, const uint16_t* bits, int width, int height, int stride,
    int srcX, int srcY, uint16_t key);
// Tests: false sends every transfer and every text run through the general per-pixel path, the
// reference that the row paths must match pixel for pixel.
void SetRowPaths(bool on);
// Where the pixels of two DCs' bitmaps differ inside the rectangle (device coordinates of both),
// looking only at the blocks of kDiffBlockCx x kDiffBlockCy that meet hrgnWithin (null: all),
// as a region of those blocks, cut to the rectangle, into hrgnOut: what a painter has to show
// again of a picture it redrew. False, and hrgnOut the whole rectangle, when the bitmaps are not
// both 32-bit ones that reach over the rectangle.
constexpr int kDiffBlockCx = 32;
constexpr int kDiffBlockCy = 16;
bool DiffRegion(HDC hdcA, HDC hdcB, const RECT& rc, HRGN hrgnWithin, HRGN hrgnOut);
// While pSink is set, every rectangle a drawing on the DC reaches (device coordinates, after
// clipping) is added to it: where a painter's picture may differ from what lay below it.
void CollectDrawnRects(HDC hdc, std::vector<RECT>* pSink);
} // namespace host::gdi
