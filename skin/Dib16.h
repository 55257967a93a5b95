// The 16-bit RGB565 image, top row first, with a colour key, a destination clip rectangle and a
// draw offset; and the image list, a strip of equal cells in one image.
#pragma once

#include "host/gdi/dc.h"

class CDib16 {
public:
    CDib16();
    virtual ~CDib16();
    CDib16(const CDib16&) = delete;
    CDib16& operator=(const CDib16&) = delete;

    int m_nWidth;
    int m_nHeight;
    int m_nStride;
    WORD* m_pBits;
    BITMAPINFO* m_pbmi;
    RECT m_rcClip;
    int m_nOffsetX;
    int m_nOffsetY;
    COLORREF m_crKey;
    int m_nKeyMode;

    BOOL Create(int cx, int cy);
    void Destroy();
    void SetColorKey(COLORREF key);
    void SetColorKeyTopLeft();
    void SetColorKeyAt(int x, int y);
    BOOL GetColorKey(COLORREF* out) const;
    COLORREF GetPixel(int x, int y) const;
    WORD GetPixel565(int x, int y) const;
    static WORD ToRGB565(COLORREF colour);
    BOOL ClipRects(RECT* src, int srcW, int srcH, int* x, int* y, int dstW, int dstH) const;
    BOOL Blt(const CDib16* src, const RECT* srcRect, int x, int y);
    BOOL BltKeyed(const CDib16* src, const RECT* srcRect, int x, int y);
    BOOL AlphaBlt(const CDib16* src, const RECT* srcRect, int x, int y, BYTE alpha);
    BOOL MaskBlend(const CDib16* weights, const CDib16* src, const RECT* srcRect, int x, int y);
    void FillRect(int x, int y, int cx, int cy, WORD color565);
    BOOL Blend(COLORREF color, const RECT* rect, BYTE alpha, BOOL skipKey);
    BOOL Draw(HDC hdc, const RECT* srcRect, int x, int y);
    BOOL DrawTransparent(HDC hdc, const RECT* srcRect, int x, int y);
    // The device's own way: a section on a 16-bit device, else the mask method with the key as
    // the device shows it. DrawTransparent gives the same pixels in one keyed transfer wherever
    // the device keeps every 16-bit colour apart, and draws this way elsewhere.
    BOOL DrawTransparentMasked(HDC hdc, const RECT* srcRect, int x, int y);
    BOOL CreateFromBitmap(HBITMAP bitmap);
    HBITMAP CreateBitmap();

    // The key in RGB565 (mode 1 from the colour, mode 2 the pixel at (0, 0)); false without a key.
    bool Key565(WORD* key) const;
    WORD* Row(int y) const { return reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(m_pBits) + size_t(y) * m_nStride); }

private:
    // The key in RGB565 as a full-colour device shows it for the clipped source area s: in key
    // mode 1 the value nearest to m_crKey found there.
    WORD DeviceKey565(const RECT& s) const;
    // Source rectangle and destination point clipped for a blit from src; false when nothing is left.
    bool PrepareBlit(const CDib16* src, const RECT* srcRect, int* x, int* y, RECT* s, BOOL* result) const;
};

class CDibImageList {
public:
    CDibImageList() = default;
    virtual ~CDibImageList() { Release(); }
    CDibImageList(const CDibImageList&) = delete;
    CDibImageList& operator=(const CDibImageList&) = delete;

    CDib16* m_pImage = nullptr;
    DWORD m_dwReserved1 = 0;
    DWORD m_dwReserved2 = 0;
    int m_nCount = 0;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    COLORREF m_crBlend = 0;

    void Release();
    // Flags: 1 transparent, 2 and 4 tinted with m_crBlend.
    BOOL Draw(CDC* dc, int cell, int x, int y, UINT flags);
};
