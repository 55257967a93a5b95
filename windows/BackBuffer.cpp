/*
 * Pairs a memory DC with a screen-compatible bitmap and takes the pair apart again; Create starts
 * with Release, so it can be called repeatedly to change the size.
 */
#include "windows/BackBuffer.h"

#include "host/gdi/bitmap.h"
#include "host/user/paint.h"

CBackBuffer::Result CBackBuffer::Create(int cx, int cy)
{
    Release();
    HDC hdcScreen = ::GetDC(nullptr);
    m_hdc = CreateCompatibleDC(hdcScreen);
    m_hbm = m_hdc && cx > 0 && cy > 0 ? CreateCompatibleBitmap(hdcScreen, cx, cy) : nullptr;
    ::ReleaseDC(nullptr, hdcScreen);
    const Result r = !m_hdc ? NO_DC : !m_hbm ? NO_BITMAP : OK;
    if (r != OK) {
        Release();
        return r;
    }
    m_hbmOld = SelectObject(m_hdc, m_hbm);
    return OK;
}

void CBackBuffer::Release()
{
    if (m_hdc) {
        // A bitmap cannot be deleted while selected into a DC.
        if (m_hbmOld)
            SelectObject(m_hdc, m_hbmOld);
        DeleteDC(m_hdc);
    }
    if (m_hbm)
        DeleteObject(m_hbm);
    m_hdc = nullptr;
    m_hbm = nullptr;
    m_hbmOld = nullptr;
}
