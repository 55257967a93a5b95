#include "table/LayeredStage.h"

#include "host/base/error.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/sys/module.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"

#include <algorithm>

namespace {

BOOL IsWin9x()
{
    OSVERSIONINFO vi {};
    vi.dwOSVersionInfoSize = sizeof vi;
    return GetVersionEx(&vi) && vi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && vi.dwMajorVersion == 4
        && vi.dwMinorVersion < 90;
}

} // namespace

CLayeredStage::CLayeredStage() { InitializeCriticalSection(&m_csBuffer); }

CLayeredStage::~CLayeredStage()
{
    // The thread draws into the DCs freed below, through this object's virtuals.
    StopRenderThread();
    FreeBitmaps();
    FreeDCs();
    DeleteCriticalSection(&m_csBuffer);
}

BOOL CLayeredStage::Init(StageInit* pInit)
{
    if (!CRenderStage::Init(pInit))
        return FALSE;
    HDC hdcWnd = GetDC(m_hWnd);
    if (!hdcWnd) {
        theLog.Printf("【CLayeredStage::Init】GetDC failed");
        return FALSE;
    }
    BOOL bOk = TRUE;
    for (HDC& hdc : m_hdcBuf) {
        hdc = CreateCompatibleDC(hdcWnd);
        if (!hdc)
            bOk = FALSE;
        else
            SetBkMode(hdc, TRANSPARENT);
    }
    if (bOk && (m_dwLayers & LAYER_BACKGROUND))
        bOk = (m_hdcBack = CreateCompatibleDC(hdcWnd)) != nullptr;
    if (bOk && (m_dwLayers & LAYER_OVERLAY))
        bOk = (m_hdcOverlay = CreateCompatibleDC(hdcWnd)) != nullptr;
    if (bOk)
        bOk = (m_hdcScratch = CreateCompatibleDC(hdcWnd)) != nullptr;
    ReleaseDC(m_hWnd, hdcWnd);
    if (!bOk) {
        theLog.Printf("【CLayeredStage::Init】CreateCompatibleDC failed");
        FreeDCs();
        return FALSE;
    }
    m_bWin9x = IsWin9x();
    return TRUE;
}

BOOL CLayeredStage::Uninit()
{
    // Stopped first: a frame may be under way in the DCs about to go.
    StopRenderThread();
    FreeBitmaps();
    FreeDCs();
    // The view has no buffers any more: a later Create sizes them afresh.
    m_nViewCx = 0;
    m_nViewCy = 0;
    return CRenderStage::Uninit();
}

void CLayeredStage::OnViewSize(int cx, int cy)
{
    if (cx <= m_nBitmapCx && cy <= m_nBitmapCy)
        return;
    const int w = std::max(cx, m_nBitmapCx);
    const int h = std::max(cy, m_nBitmapCy);
    FreeBitmaps();
    HDC hdcWnd = GetDC(m_hWnd);
    HDC dcs[kSlots] = { m_hdcBuf[0], m_hdcBuf[1], m_hdcBack, m_hdcOverlay };
    HBITMAP* bitmaps[kSlots] = { &m_hbmBuf[0], &m_hbmBuf[1], &m_hbmBack, &m_hbmOverlay };
    BOOL bOk = hdcWnd != nullptr;
    for (int k = 0; k < kSlots && bOk; ++k) {
        if (!dcs[k])
            continue;
        *bitmaps[k] = CreateCompatibleBitmap(hdcWnd, w, h);
        if (!*bitmaps[k]) {
            bOk = FALSE;
            break;
        }
        m_ahbmSaved[k] = static_cast<HBITMAP>(SelectObject(dcs[k], *bitmaps[k]));
    }
    if (hdcWnd)
        ReleaseDC(m_hWnd, hdcWnd);
    if (!bOk) {
        theLog.Printf("【CLayeredStage::OnViewSize】CreateCompatibleBitmap %d x %d failed", w, h);
        FreeBitmaps();
        return;
    }
    m_nBitmapCx = w;
    m_nBitmapCy = h;
}

void CLayeredStage::EndFrame() { Flip(); }

void CLayeredStage::Render(DWORD dwLayers, const RECT* rcClip)
{
    HDC hdc;
    {
        CAutoCriticalSection lock(&m_csBuffer);
        hdc = m_hdcBuf[m_nBack];
    }
    if (!hdc)
        return;
    const RECT rcView { m_nViewX, m_nViewY, m_nViewX + m_nViewCx, m_nViewY + m_nViewCy };
    const int cx = m_nViewCx;
    const int cy = m_nViewCy;
    DWORD dwFrom = 0; // the deepest layer asked for
    if (dwLayers & LAYER_BACKGROUND)
        dwFrom = LAYER_BACKGROUND;
    else if (dwLayers & LAYER_OVERLAY)
        dwFrom = LAYER_OVERLAY;
    else if (dwLayers & LAYER_SPRITE)
        dwFrom = LAYER_SPRITE;
    if (!dwFrom)
        return;

    // What lies below the asked layer comes from the kept copies.
    HDC hdcBelow = nullptr;
    if (dwFrom == LAYER_SPRITE)
        hdcBelow = m_hdcOverlay ? m_hdcOverlay : m_hdcBack;
    else if (dwFrom == LAYER_OVERLAY)
        hdcBelow = m_hdcBack;
    if (hdcBelow)
        BitBlt(hdc, 0, 0, cx, cy, hdcBelow, 0, 0, SRCCOPY);

    BOOL bOverlay = dwFrom == LAYER_OVERLAY;
    if (dwFrom == LAYER_BACKGROUND) {
        DrawLayer(LAYER_BACKGROUND, hdc, &rcView, rcClip);
        if (m_hdcBack)
            BitBlt(m_hdcBack, 0, 0, cx, cy, hdc, 0, 0, SRCCOPY);
        bOverlay = (m_dwLayers & LAYER_OVERLAY) != 0;
    }
    if (bOverlay) {
        DrawLayer(LAYER_OVERLAY, hdc, &rcView, rcClip);
        if (m_hdcOverlay)
            BitBlt(m_hdcOverlay, 0, 0, cx, cy, hdc, 0, 0, SRCCOPY);
    }
    if (dwFrom == LAYER_SPRITE || (m_dwLayers & LAYER_SPRITE))
        DrawLayer(LAYER_SPRITE, hdc, &rcView, rcClip);
}

void CLayeredStage::DrawLayer(DWORD dwLayer, HDC hdc, const RECT* rcView, const RECT* rcClip)
{
    try {
        if (dwLayer == LAYER_BACKGROUND) {
            DrawBackground(hdc, rcView, rcClip);
        } else if (dwLayer == LAYER_OVERLAY) {
            DrawOverlay(hdc, rcView, rcClip);
        } else if (m_pAnimMgr) {
            // Smaller z lies later in the table and so on top; entries never started are not drawn.
            for (int i = 0; AnimEntry* pEntry = m_pAnimMgr->GetAt(i); ++i)
                if (pEntry->nState != ANIMSTATE_ADDED)
                    DrawSprite(hdc, rcView, pEntry);
        }
    } catch (...) {
        // That layer is left as far as it got.
    }
}

void CLayeredStage::DrawBackground(HDC, const RECT*, const RECT*) { }

void CLayeredStage::DrawOverlay(HDC, const RECT*, const RECT*) { }

void CLayeredStage::DrawSprite(HDC, const RECT*, AnimEntry*) { }

void CLayeredStage::Present(HDC hdc, int x, int y, int cx, int cy)
{
    if (!hdc || cx < 0 || cy < 0)
        return;
    // Held for the whole copy: a Flip meanwhile would hand this buffer to the next frame.
    CAutoCriticalSection lock(&m_csBuffer);
    const int vw = m_nViewCx;
    const int vh = m_nViewCy;
    HDC hdcFront = m_hdcBuf[1 - m_nBack];
    if (vw <= 0 || vh <= 0 || !hdcFront)
        return;
    if (!cx)
        cx = vw;
    if (!cy)
        cy = vh;
    // A copy into the window would be copied again to the screen: the window shows the buffer.
    // Any other present there hands the window's painting back, the frame kept where this paint
    // does not reach.
    if (m_hWnd && WindowFromDC(hdc) == m_hWnd) {
        if (cx == vw && cy == vh && x == 0 && y == 0 && ShowFront())
            return;
        if (m_bShown) {
            HRGN hrgnPaint = CreateRectRgn(0, 0, 0, 0);
            if (hrgnPaint && GetClipRgn(hdc, hrgnPaint) != 1)
                SetRectRgn(hrgnPaint, 0, 0, 0x7FFF, 0x7FFF);
            host::ShowClientBitmap(m_hWnd, nullptr, nullptr, hrgnPaint);
            if (hrgnPaint)
                DeleteObject(hrgnPaint);
            m_bShown = FALSE;
        }
    }
    if (cx == vw && cy == vh)
        BitBlt(hdc, x, y, cx, cy, hdcFront, 0, 0, SRCCOPY);
    else
        StretchBlt(hdc, x, y, cx, cy, hdcFront, 0, 0, vw, vh, SRCCOPY);
}

void CLayeredStage::Flip()
{
    CAutoCriticalSection lock(&m_csBuffer);
    m_nBack = 1 - m_nBack;
    // Handed over before the next frame draws into the buffer the window showed until now.
    if (m_bShown)
        ShowFront();
}

// Buffer lock held.
BOOL CLayeredStage::ShowFront()
{
    const RECT rc { 0, 0, m_nViewCx, m_nViewCy };
    HBITMAP hbm = m_hbmBuf[1 - m_nBack];
    m_bShown = hbm && host::ShowClientBitmap(m_hWnd, hbm, &rc);
    return m_bShown;
}

// Before the buffers go: the window keeps the last frame in its own pixels.
void CLayeredStage::EndShowing()
{
    CAutoCriticalSection lock(&m_csBuffer);
    if (m_bShown)
        host::ShowClientBitmap(m_hWnd, nullptr, nullptr);
    m_bShown = FALSE;
}

void CLayeredStage::DrawTransparent(
    HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, COLORREF crKey)
{
    if (!hdc || !hbm || cx <= 0 || cy <= 0)
        return;
    if (m_bWin9x) {
        DrawMasked(hdc, x, y, cx, cy, hbm, xSrc, ySrc, crKey);
        return;
    }
    if (!m_hdcScratch)
        return;
    HGDIOBJ hOld = SelectObject(m_hdcScratch, hbm);
    TransparentBlt(hdc, x, y, cx, cy, m_hdcScratch, xSrc, ySrc, cx, cy, crKey);
    SelectObject(m_hdcScratch, hOld);
}

// The monochrome-mask copy of systems without TransparentBlt.
void CLayeredStage::DrawMasked(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, COLORREF crKey)
{
    HDC hdcSrc = CreateCompatibleDC(hdc);
    if (!hdcSrc)
        return;
    HGDIOBJ hSrcOld = SelectObject(hdcSrc, hbm);
    POINT size { cx, cy };
    DPtoLP(hdcSrc, &size, 1);
    SetMapMode(hdcSrc, GetMapMode(hdc));

    HDC hdcInverse = CreateCompatibleDC(hdc);
    HDC hdcMask = CreateCompatibleDC(hdc);
    HDC hdcWork = CreateCompatibleDC(hdc);
    HDC hdcSaved = CreateCompatibleDC(hdc);
    HBITMAP hbmInverse = CreateBitmap(size.x, size.y, 1, 1, nullptr);
    HBITMAP hbmMask = CreateBitmap(size.x, size.y, 1, 1, nullptr);
    HBITMAP hbmWork = CreateCompatibleBitmap(hdc, size.x, size.y);
    HBITMAP hbmSaved = CreateCompatibleBitmap(hdc, size.x, size.y);
    if (hdcInverse && hdcMask && hdcWork && hdcSaved && hbmInverse && hbmMask && hbmWork && hbmSaved) {
        HGDIOBJ hInverseOld = SelectObject(hdcInverse, hbmInverse);
        HGDIOBJ hMaskOld = SelectObject(hdcMask, hbmMask);
        HGDIOBJ hWorkOld = SelectObject(hdcWork, hbmWork);
        HGDIOBJ hSavedOld = SelectObject(hdcSaved, hbmSaved);

        BitBlt(hdcSaved, 0, 0, size.x, size.y, hdcSrc, xSrc, ySrc, SRCCOPY);
        // Key-coloured source pixels become 1 in the mask.
        const COLORREF crBk = SetBkColor(hdcSrc, crKey);
        BitBlt(hdcMask, 0, 0, size.x, size.y, hdcSrc, xSrc, ySrc, SRCCOPY);
        SetBkColor(hdcSrc, crBk);
        BitBlt(hdcInverse, 0, 0, size.x, size.y, hdcMask, 0, 0, NOTSRCCOPY);
        // The destination where the key was, the source everywhere else.
        BitBlt(hdcWork, 0, 0, size.x, size.y, hdc, x, y, SRCCOPY);
        BitBlt(hdcWork, 0, 0, size.x, size.y, hdcMask, 0, 0, SRCAND);
        BitBlt(hdcSrc, xSrc, ySrc, size.x, size.y, hdcInverse, 0, 0, SRCAND);
        BitBlt(hdcWork, 0, 0, size.x, size.y, hdcSrc, xSrc, ySrc, SRCPAINT);
        BitBlt(hdc, x, y, cx, cy, hdcWork, 0, 0, SRCCOPY);
        BitBlt(hdcSrc, xSrc, ySrc, size.x, size.y, hdcSaved, 0, 0, SRCCOPY);

        SelectObject(hdcInverse, hInverseOld);
        SelectObject(hdcMask, hMaskOld);
        SelectObject(hdcWork, hWorkOld);
        SelectObject(hdcSaved, hSavedOld);
    }
    for (HBITMAP h : { hbmInverse, hbmMask, hbmWork, hbmSaved })
        if (h)
            DeleteObject(h);
    for (HDC h : { hdcInverse, hdcMask, hdcWork, hdcSaved })
        if (h)
            DeleteDC(h);
    SelectObject(hdcSrc, hSrcOld);
    DeleteDC(hdcSrc);
}

void CLayeredStage::FreeBitmaps()
{
    EndShowing();
    HDC dcs[kSlots] = { m_hdcBuf[0], m_hdcBuf[1], m_hdcBack, m_hdcOverlay };
    HBITMAP* bitmaps[kSlots] = { &m_hbmBuf[0], &m_hbmBuf[1], &m_hbmBack, &m_hbmOverlay };
    for (int k = 0; k < kSlots; ++k) {
        if (!*bitmaps[k])
            continue;
        if (dcs[k] && m_ahbmSaved[k])
            SelectObject(dcs[k], m_ahbmSaved[k]);
        DeleteObject(*bitmaps[k]);
        *bitmaps[k] = nullptr;
        m_ahbmSaved[k] = nullptr;
    }
    m_nBitmapCx = 0;
    m_nBitmapCy = 0;
}

void CLayeredStage::FreeDCs()
{
    for (HDC* phdc : { &m_hdcBuf[0], &m_hdcBuf[1], &m_hdcBack, &m_hdcOverlay, &m_hdcScratch }) {
        if (*phdc)
            DeleteDC(*phdc);
        *phdc = nullptr;
    }
}
