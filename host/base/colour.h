// COLORREF and its macros: 0x00BBGGRR.
#pragma once

#include "host/base/types.h"

// Packs three 8-bit channels into one DWORD with red in the lowest byte: RGB(1, 2, 3) gives
// 0x00030201, and GetGValue shifts by 8 to get 2.
typedef DWORD COLORREF;
typedef DWORD* LPCOLORREF;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFF
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
