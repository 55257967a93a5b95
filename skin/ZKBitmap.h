// The skinned windows' bitmap: loaded from a BMP file (or a part of one), from any picture the
// platform's picture loader reads, or from a DIB, and drawn plainly, centred, tiled, stretched,
// through a mask, or as a nine-part frame.
#pragma once

#include "host/gdi/dc.h"

// Draw flags.
#define ZKB_CENTER_X 0x01
#define ZKB_CENTER_Y 0x02
#define ZKB_TILE 0x04
#define ZKB_STRETCH 0x08
#define ZKB_MASKED 0x10

class CZKBitmap : public CBitmap {
    DECLARE_DYNAMIC(CZKBitmap)
public:
    CZKBitmap();
    ~CZKBitmap() override;

    DWORD m_dwRop;
    BOOL m_bBackgroundPalette;
    HPALETTE m_hPalette;
    int m_nColors;

    // offset and length select a part of a BMP file (0, 0: the whole file); a path without
    // ".bmp" goes to LoadPicture. The second argument is not used.
    BOOL LoadFile(LPCSTR path, BOOL unused = TRUE, int offset = 0, int length = 0);
    BOOL LoadPicture(LPCSTR path);
    // The bits follow the header and m_nColors colour entries.
    BOOL CreateFromDib(BITMAPINFO* bmi);
    void CreatePaletteFromDib(BITMAPINFO* bmi);
    // FALSE only without a bitmap. With cx and cy non-zero the drawing is clipped to that area.
    BOOL Draw(CDC* dc, int x, int y, int cx, int cy, UINT flags, const POINT* src = nullptr,
        const POINT* mask = nullptr, const SIZE* size = nullptr);
    BOOL Draw(CDC* dc, int x, int y, UINT flags, const POINT* src = nullptr, const POINT* mask = nullptr,
        const SIZE* size = nullptr)
    {
        return Draw(dc, x, y, 0, 0, flags, src, mask, size);
    }
    BOOL GetSize(SIZE* out) const;
    // Corners at their size, edges and (with centre) the middle tiled; the target grows by inflate.
    BOOL DrawNineSlice(CDC* dc, const RECT* rect, int inflate, BOOL centre);

private:
    void DeleteAll();
    BOOL CreateFromDibBits(const BITMAPINFO* bmi, const void* bits);
};

// Type 0 a bitmap resource; 1 resource type "JPG"; 2 "JPEG"; 3 "GIF"; others null.
HBITMAP LoadResourceImage(HINSTANCE module, LPCSTR name, int type);
HBITMAP LoadResourceImageById(HINSTANCE module, UINT id, int type);
// Through the picture loader; a null module is the application's resource module.
HBITMAP LoadResourcePicture(HINSTANCE module, LPCSTR name, LPCSTR type);
