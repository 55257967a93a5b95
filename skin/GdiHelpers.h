// GDI helpers shared by the image layer, the skinned windows and the table: DIB sections by depth,
// bitmap copies and stretches, drawing by mode and in nine parts, keyed drawing, and window
// regions cut from a bitmap's non-key pixels. Returned bitmaps and regions belong to the caller.
#pragma once

#include "host/gdi/dc.h"
#include "host/sys/global.h"

#include <string>
#include <vector>

HBITMAP CreateDibSection(int cx, int cy, int bpp, void** bits);
// The dialog code's copy: for 8 bits and fewer the colour table starts with the three masks.
HBITMAP CreateDibSection2(int cx, int cy, int bpp, void** bits);
// The packed DIB (header, colour table, bottom-up bits) of a bitmap, as the global block of
// BitmapToPackedDib holds it; FALSE for a missing bitmap or BI_BITFIELDS.
BOOL BitmapToPackedDibBytes(HBITMAP bitmap, DWORD compression, HPALETTE palette, std::vector<BYTE>& out);
// The same bytes in a movable global block that the caller frees; null on failure.
HGLOBAL BitmapToPackedDib(HBITMAP bitmap, DWORD compression, HPALETTE palette);
// Puts a copy of the bitmap's pixels on the clipboard as CF_BITMAP (the caller keeps its bitmap);
// the clipboard is closed on every path.
BOOL CopyBitmapToClipboard(HBITMAP bitmap);
BOOL GetBitmapSize(HBITMAP bitmap, int* cx, int* cy);
BOOL StretchBitmapInto(HBITMAP dst, HBITMAP src, HPALETTE palette, const RECT* srcRect, const RECT* dstRect);
BOOL DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y);
BOOL BltBitmap(CDC* dc, HBITMAP bitmap, int x, int y, int srcX, int srcY, int cx, int cy);
// Modes: 1 copy, 3 tile, 4 three columns, 5 three by three, other stretch. The last argument is unused.
void DrawBitmapMode(CDC* dc, const RECT* dst, HBITMAP bitmap, int mode, const RECT* src, int unused);
BOOL TileNinePart(CDC* dc, HBITMAP bitmap, int x, int y, int cx, int cy, int srcX, int srcY, int srcW, int srcH);
// Modes: 1 masked (the key shows the destination), 2 XOR.
BOOL DrawTransparentBitmap(HBITMAP bitmap, COLORREF key, int mode, HDC hdc, int x, int y, int cx, int cy, BOOL grayed);
// The key is the pixel at (x, y); -1 means the last column or row.
HRGN BitmapToRegionAt(HBITMAP bitmap, int x, int y);
HRGN BitmapToRegionAt2(HBITMAP bitmap, int x, int y);
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key);

// The text cut to at most maxWidth pixels in the DC's font, ending in "…" where it was cut (or
// always, with ellipsis); never splits a double-byte character. Lines far wider than any
// screen are cut before they are measured.
std::string CutTextToWidth(HDC hdc, const char* text, size_t length, int maxWidth, bool ellipsis = false);
// A paint handler or DC user that got no device context: logs where and, for a paint, marks
// the window painted so that it is not asked again at once.
void SkipPaint(HWND hWnd, const char* where, bool painting);
