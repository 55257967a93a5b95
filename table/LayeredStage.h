// A double-buffered stage of three layers: the background and the overlay are drawn only when
// they change and are kept in memory DCs; the sprites (the animation entries) are drawn every
// frame over a copy of the kept layers. Each buffer remembers where its sprites lie, so that a
// sprite frame restores the kept layers only there and shows only where the frame changed: the
// places the sprites left and the places they took.
#pragma once

#include "host/sys/sync.h"
#include "table/RenderStage.h"

#include <array>
#include <vector>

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
    BOOL ShowFront(HRGN hrgnChanged);
    void EndShowing();
    void NoteDrawn(HDC hdc, int nId);
    void NotePlaces(int nId);
    void SetPlaces(int nNew, int nOld);
    // The regions the stage keeps, made with it and freed with its DCs.
    std::array<HRGN*, 7> Regions();
    void ForgetSprites();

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
    int m_nShownCx = 0; // the view size it was handed over in
    int m_nShownCy = 0;
    CRITICAL_SECTION m_csBuffer; // guards m_nBack and m_bShown; held by Present for its whole copy
    // Render thread: where each buffer differs from the kept layer below the sprites, when known
    // (a frame that redrew a kept layer leaves the other buffer unknown); whether the frame under
    // way redrew a kept layer, and whether one was left unfinished in the back buffer.
    HRGN m_ahrgnSprites[2] = {};
    BOOL m_abSpritesKnown[2] = {};
    HRGN m_hrgnLayerChange = nullptr; // where a redrawn overlay differs from the one kept before
    BOOL m_bLayerChangeKnown = FALSE;
    HRGN m_hrgnOverlayDrawn = nullptr; // where the kept overlay was drawn over the kept background
    BOOL m_bOverlayDrawnKnown = FALSE;
    std::vector<RECT> m_vDrawn; // what the overlay pass or the sprite pass under way drew
    size_t m_nNoted = 0; // of m_vDrawn, what the sprite pass has taken into places
    // Where each buffer's sprites were drawn, by entry id (0: the frame's end), a rectangle a
    // place: a sprite's part drawn in the same place in two frames may look the same, one that
    // moved cannot. One entry may draw many parts far apart (the walls while they are built).
    struct Place {
        int nId;
        RECT rc;
    };
    std::vector<Place> m_avPlaces[2];
    HRGN m_hrgnMoved = nullptr;
    HRGN m_hrgnChange = nullptr; // where the latest flipped frame differs from the one before
    HRGN m_hrgnScratch = nullptr;
    BOOL m_bDeepFrame = FALSE;
    BOOL m_bFrameOpen = FALSE;
};
