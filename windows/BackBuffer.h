// The window-sized memory drawing surface a game window composes into and paints from.
#pragma once

#include "host/gdi/dc.h"

class CBackBuffer {
public:
    enum Result { OK, NO_DC, NO_BITMAP };

    CBackBuffer() = default;
    ~CBackBuffer() { Release(); }
    CBackBuffer(const CBackBuffer&) = delete;
    CBackBuffer& operator=(const CBackBuffer&) = delete;

    // A surface compatible with the screen; nothing is kept when a part cannot be made.
    Result Create(int cx, int cy);
    void Release();
    HDC GetDC() const { return m_hdc; }

private:
    HDC m_hdc = nullptr;
    HBITMAP m_hbm = nullptr;
    HGDIOBJ m_hbmOld = nullptr;
};
