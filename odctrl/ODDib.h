// A device-independent surface in one block (header, palette, bottom-up pixels) with a DIB
// section and memory DC made at its first Draw; the tooltip renders its effect patterns into it.
#pragma once

#include "host/gdi/bitmap.h"
#include "host/gdi/dc.h"

#include <cstddef>

class CODDib {
public:
    CODDib();
    virtual ~CODDib();
    CODDib(const CODDib&) = delete;
    CODDib& operator=(const CODDib&) = delete;

    // The buffer, or null (an empty surface) when it cannot be had; palette and pixels start
    // undefined. Surfaces above 256 MiB are refused.
    BYTE* Create(int width, int height, WORD bits);
    void Free();

    size_t GetSize() const;
    size_t GetPaletteSize() const { return static_cast<size_t>(m_wPaletteEntries) * sizeof(RGBQUAD); }
    BYTE* GetBits() const;
    int GetWidth() const { return m_header.biWidth; }
    int GetHeight() const { return m_header.biHeight; }
    int GetStride() const { return m_nStride; }
    WORD GetPaletteEntries() const { return m_wPaletteEntries; }
    const BITMAPINFOHEADER& GetHeader() const { return m_header; }

    BOOL SetPaletteIndex(BYTE index, BYTE red, BYTE green, BYTE blue);
    // y counts from the top; palettised surfaces only.
    void SetPixelIndex(int x, int y, BYTE value);
    // The byte at column x of stored row r (0 the bottom), or 0 outside.
    BYTE GetPixelIndex(int x, int r) const;
    RGBQUAD GetPaletteEntry(int index) const;
    void BlendPalette(COLORREF colour, int percent);
    void Clear(BYTE value);
    BOOL Draw(HDC hdc, int x, int y);

private:
    BYTE* m_pBuffer;
    BITMAPINFOHEADER m_header;
    int m_nStride;
    WORD m_wPaletteEntries;
    HBITMAP m_hSection;
    HDC m_hMemDC;
    void* m_pSectionBits;
};
