// The platform's image libraries, built in: "ZKGIFTGA.dll" (GIF over giflib), "ZKJPG.dll"
// (JPEG over TurboJPEG, so that a bad file never ends the process) and "ZKPNG.dll" (PNG over
// libpng's simplified reader). Callers reach them through LoadLibrary and GetProcAddress;
// the export types below are what they cast the addresses to.
#pragma once

#include "host/gdi/bitmap.h"
#include "host/gdi/palette.h"
#include "host/sys/global.h"

#include <cstdint>
#include <vector>

// One GIF frame as the GIF library hands it out. The caller owns the record and what it points
// to: the pixels go back with free(), the palette with DeleteObject, the record with delete.
struct GifRawFrame {
    int nLeft = 0; // position in the logical screen
    int nTop = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nStride = 0; // bytes per pixel row (one colour index per byte)
    int bTransparent = 0;
    int nTransparentIndex = -1;
    int nDelay = 0; // milliseconds
    int nDisposal = 0; // 2 restore the background, 3 restore the previous picture
    int nLocalColors = 0;
    HPALETTE hPalette = nullptr; // the local colour table, or null for the global one
    BYTE* pPixels = nullptr;
};

typedef HANDLE(PFN_LoadGifFromMem)(const BYTE* data, int size, int flag);
typedef HANDLE(PFN_LoadGifFile)(LPCSTR path);
// Logical screen size and background colour; non-zero on success.
typedef int(PFN_GetImageSize)(HANDLE gif, int* width, int* height, COLORREF* background);
// The number of global colours; *value receives the colour resolution in bits.
typedef int(PFN_GetGlobalColorIndexTotal)(HANDLE gif, int* value);
// Red, green, blue per global colour, as many as fit; the number of colours written.
typedef int(PFN_GetGlobalColorIndexData)(HANDLE gif, BYTE* rgb, int bytes);
typedef GifRawFrame*(PFN_GetNextRawFrameData)(HANDLE gif);
// The next frame as a 32-bit bitmap of the frame's own size whose transparent pixels hold the
// background colour; 0 after the last frame. extra always receives 0.
typedef int(PFN_GetNextImage)(HANDLE gif, int* left, int* top, int* width, int* height, HBITMAP* bitmap,
    int* transparent, int* transparentIndex, HGDIOBJ* extra, int* disposal, int* delay);
typedef void(PFN_CloseGifHandle)(HANDLE gif);
// A 32-bit bitmap of the picture; *palette receives 0.
typedef BOOL(PFN_LoadJpgFromMem)(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy);
typedef BOOL(PFN_LoadPNGFromMem)(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy);
// Writes a packed DIB (1 to 32 bits, BI_RGB or BI_BITFIELDS) as a JPEG file; value is the quality.
typedef BOOL(PFN_WriteDibToJpeg)(HGLOBAL dib, LPCSTR path, int value);

namespace host {

// Adds the three libraries to the built-in modules; later calls do nothing.
void RegisterCodecModules();
// Tests hide one export so that GetProcAddress finds no such name.
void HideCodecExport(const char* module, const char* name, bool hidden);

// The platform object library's picture loader: BMP, GIF (the first frame over the logical
// screen, transparent pixels black) and JPEG give an independent 32-bit bitmap of the
// picture's pixel size; PNG and anything else give null.
HBITMAP LoadPictureBitmap(const BYTE* data, size_t size);

namespace codec {

// Pictures larger than this are refused before anything is allocated.
constexpr int kMaxSide = 16384;
constexpr size_t kMaxBytes = size_t(256) << 20;
bool SizeAllowed(long long width, long long height, int bytesPerPixel);

// A DIB header (40, 108 or 124 bytes) with its masks and colour table, checked against the
// bytes that follow it, and rewritten as a 40-byte header with three masks or a full colour
// table, the form CreateDIBSection and CreateDIBitmap read.
struct DibLayout {
    std::vector<BYTE> vInfo;
    size_t nTableEnd = 0; // bytes of header, masks and colour table in the source
    size_t nImageBytes = 0; // row bytes x rows
    int nColors = 0; // colour entries in the source's table
};
bool ParseDibInfo(const BYTE* info, size_t size, DibLayout& out);

// The pictures as 0x00RRGGBB pixels, top row first.
struct Image32 {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint32_t> vPixels;
};
// The rows that follow a parsed header (layout.nImageBytes of them at bits), in either row order.
bool DibToImage32(const DibLayout& layout, const BYTE* bits, Image32& out);

// A BMP file in memory (file header first) as a DIB section of the file's depth and row order;
// null for RLE and other compressions and for anything that does not lie inside the buffer.
HBITMAP DecodeBmp(const BYTE* data, size_t size);

// A 32-bit top-down DIB section over 0x00RRGGBB pixels.
HBITMAP MakeSection32(int width, int height, const uint32_t* pixels);

bool ReadJpeg(const BYTE* data, size_t size, Image32& out);
bool ReadPng(const BYTE* data, size_t size, Image32& out);
// The first frame drawn over the logical screen, which starts black; transparent pixels stay black.
bool ReadGifFirstFrame(const BYTE* data, size_t size, Image32& out);

} // namespace codec
} // namespace host
