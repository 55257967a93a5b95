// A double-buffered stage of three layers: the background and the overlay are drawn only when
// they change and are kept in memory DCs; the sprites (the animation entries) are drawn every
// frame over a copy of the kept layers.
#pragma once

#include "host/sys/sync.h"
#include "table/RenderStage.h"

class CLayeredStage : public CRenderStage {
public:
    CLayeredStage();
    ~CLayeredStage() override;

    BOOL Init(StageInit* pInit) override;
    BOOL Uninit() override;
    void OnViewSize(int cx, int cy) override;
    void EndFrame() override;
    void Render(DWORD dwLayers, const RECT* rc) override;
    virtual void DrawBackground(HDC hdc, const RECT* rcView, const RECT* rcClip);
    virtual void DrawOverlay(HDC hdc, const RECT* rcView, const RECT* rcClip);
    virtual void DrawSprite(HDC hdc, const RECT* rcView, AnimEntry* pEntry);

    // Copies the latest complete frame to hdc at (x, y); cx and cy of 0 mean the view size, any
    // other size stretches the whole view into it. User-interface thread (the paint handler).
    // The window's own paint at (0, 0) in the view size copies nothing: from then on the window
    // shows the front buffer itself, each new one from its flip.
    void Present(HDC hdc, int x, int y, int cx, int cy);
    void Flip();
    // Copies cx x cy of the bitmap from (xSrc, ySrc) to (x, y), leaving the key colour out.
    void DrawTransparent(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, COLORREF crKey);

protected:
    void DrawMasked(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, COLORREF crKey);
    void DrawLayer(DWORD dwLayer, HDC hdc, const RECT* rcView, const RECT* rcClip);
    void FreeBitmaps();
    void FreeDCs();
    BOOL ShowFront();
    void EndShowing();

    enum { kSlotBuf0, kSlotBuf1, kSlotBack, kSlotOverlay, kSlots };

    HDC m_hdcBuf[2] = {};
    HDC m_hdcBack = nullptr;
    HDC m_hdcOverlay = nullptr;
    HDC m_hdcScratch = nullptr;
    HBITMAP m_hbmBuf[2] = {};
    HBITMAP m_hbmBack = nullptr;
    HBITMAP m_hbmOverlay = nullptr;
    HBITMAP m_ahbmSaved[kSlots] = {}; // what the buffer and layer DCs held before, in kSlotBuf0 .. kSlotOverlay order
    int m_nBitmapCx = 0; // size of the bitmaps, which only grow
    int m_nBitmapCy = 0;
    BOOL m_bWin9x = FALSE;
    int m_nBack = 0;
    BOOL m_bShown = FALSE; // the window shows the front buffer (ShowClientBitmap)
    CRITICAL_SECTION m_csBuffer; // guards m_nBack and m_bShown; held by Present for its whole copy
};
