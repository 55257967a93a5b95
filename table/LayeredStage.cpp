#include "table/LayeredStage.h"

#include "host/base/error.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/sys/module.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// More parts than this of one sprite are kept as their bounding box.
constexpr size_t kMaxSpriteParts = 512;

// A region of the rectangles, which may overlap; null when it cannot be made.
HRGN RegionOfRects(const std::vector<RECT>& rects)
{
    if (rects.empty())
        return CreateRectRgn(0, 0, 0, 0);
    thread_local std::vector<BYTE> t_data; // kept, so that a frame allocates nothing
    t_data.resize(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(t_data.data());
    data->rdh = RGNDATAHEADER {};
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(t_data.size()), data);
}

// Copies the region's rectangles from src to dst, one to one.
void CopyRegion(HDC hdcDst, HDC hdcSrc, HRGN hrgn)
{
    const DWORD n = hrgn ? GetRegionData(hrgn, 0, nullptr) : 0;
    if (!n)
        return;
    thread_local std::vector<BYTE> t_buf; // kept, so that a frame allocates nothing
    t_buf.resize(n);
    auto* data = reinterpret_cast<RGNDATA*>(t_buf.data());
    if (!GetRegionData(hrgn, n, data))
        return;
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        const RECT& r = rects[i];
        BitBlt(hdcDst, r.left, r.top, r.right - r.left, r.bottom - r.top, hdcSrc, r.left, r.top, SRCCOPY);
    }
}

// A region of the places' rectangles (Place::rc); null when it cannot be made.
template <class It> HRGN RegionOfPlaces(It first, It last)
{
    thread_local std::vector<RECT> t_rects; // kept, so that a frame allocates nothing
    t_rects.clear();
    for (It it = first; it != last; ++it)
        t_rects.push_back(it->rc);
    return RegionOfRects(t_rects);
}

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
    // Without these every frame counts as changed everywhere.
    for (HRGN* phrgn : Regions())
        *phrgn = CreateRectRgn(0, 0, 0, 0);
    for (HDC hdc : m_hdcBuf)
        SetBoundsRect(hdc, nullptr, DCB_RESET | DCB_ENABLE);
    ForgetSprites();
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
        // A new bitmap's pages are only mapped once written: written now, black as they are,
        // so that the first frames drawn into them do not stall on page faults.
        PatBlt(dcs[k], 0, 0, w, h, BLACKNESS);
        SetBoundsRect(dcs[k], nullptr, DCB_RESET);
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

// Neither buffer's sprites are known, nor where the kept overlay was drawn: the next frame in
// each buffer restores all of it and shows all.
void CLayeredStage::ForgetSprites()
{
    m_abSpritesKnown[0] = m_abSpritesKnown[1] = FALSE;
    m_bOverlayDrawnKnown = FALSE;
    m_bFrameOpen = FALSE;
    m_hrgnFrameChange = nullptr;
}

// What the DC's drawing reached since the last note is one place of the frame.
void CLayeredStage::NoteDrawn(HDC hdc, int nId)
{
    RECT rc;
    if (GetBoundsRect(hdc, &rc, DCB_RESET) & DCB_ACCUMULATE)
        m_avPlaces[m_nBack].push_back(Place { nId, rc });
}

// What the sprite pass drew since the last note becomes the entry's places, a rectangle each
// (a tile's mask and picture, drawn one over the other, make one).
void CLayeredStage::NotePlaces(int nId)
{
    std::vector<Place>& v = m_avPlaces[m_nBack];
    const size_t first = v.size();
    for (size_t i = m_nNoted; i < m_vDrawn.size(); ++i) {
        const RECT& rc = m_vDrawn[i];
        if (!IsRectEmpty(&rc) && (v.size() == first || !EqualRect(&v.back().rc, &rc)))
            v.push_back(Place { nId, rc });
    }
    m_nNoted = m_vDrawn.size();
    if (v.size() - first > kMaxSpriteParts) {
        RECT box = v[first].rc;
        for (size_t i = first + 1; i < v.size(); ++i)
            UnionRect(&box, &box, &v[i].rc);
        v.resize(first);
        v.push_back(Place { nId, box });
    }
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

    // What lies below the asked layer comes from the kept copies. The buffer differs from them
    // only where its own sprites were drawn, when that is known, and the kept overlay from the
    // kept background only where the overlay was drawn: a sprite frame puts back only the
    // former, an overlay frame only both (or, when the overlay changes in a known place alone,
    // only that place and the sprites outside it).
    const int nBack = m_nBack;
    if (m_bFrameOpen)
        m_abSpritesKnown[nBack] = FALSE; // a frame left unfinished here drew who knows where
    m_bFrameOpen = TRUE;
    m_bDeepFrame = dwFrom != LAYER_SPRITE;
    m_bLayerChangeKnown = FALSE;
    m_avPlaces[nBack].clear();
    const BOOL bRegions = m_hrgnScratch && m_hrgnLayerChange && m_hrgnOverlayDrawn;
    const BOOL bOverlayKnown = dwFrom == LAYER_OVERLAY && m_hdcBack && m_hdcOverlay && m_bOverlayDrawnKnown && bRegions;
    const BOOL bInArea = bOverlayKnown && m_abSpritesKnown[nBack] && m_hrgnOverlayArea;
    if (bInArea) {
        SetRectRgn(m_hrgnScratch, 0, 0, cx, cy);
        CombineRgn(m_hrgnLayerChange, m_hrgnOverlayArea, m_hrgnScratch, RGN_AND);
        CombineRgn(m_hrgnScratch, m_ahrgnSprites[nBack], m_hrgnLayerChange, RGN_DIFF);
        CopyRegion(hdc, m_hdcOverlay, m_hrgnScratch);
        CopyRegion(hdc, m_hdcBack, m_hrgnLayerChange);
    } else if (dwFrom == LAYER_SPRITE) {
        HDC hdcBelow = m_hdcOverlay ? m_hdcOverlay : m_hdcBack;
        if (hdcBelow && m_abSpritesKnown[nBack])
            CopyRegion(hdc, hdcBelow, m_ahrgnSprites[nBack]);
        else if (hdcBelow)
            BitBlt(hdc, 0, 0, cx, cy, hdcBelow, 0, 0, SRCCOPY);
    } else if (dwFrom == LAYER_OVERLAY && m_hdcBack) {
        if (bOverlayKnown && m_abSpritesKnown[nBack]) {
            CombineRgn(m_hrgnScratch, m_hrgnOverlayDrawn, m_ahrgnSprites[nBack], RGN_OR);
            CopyRegion(hdc, m_hdcBack, m_hrgnScratch);
        } else {
            BitBlt(hdc, 0, 0, cx, cy, m_hdcBack, 0, 0, SRCCOPY);
        }
    }

    BOOL bOverlay = dwFrom == LAYER_OVERLAY;
    if (dwFrom == LAYER_BACKGROUND) {
        DrawLayer(LAYER_BACKGROUND, hdc, &rcView, rcClip);
        if (m_hdcBack && m_hdcOverlay)
            BitBlt(m_hdcBack, 0, 0, cx, cy, hdc, 0, 0, SRCCOPY);
        bOverlay = (m_dwLayers & LAYER_OVERLAY) != 0;
    }
    HRGN hrgnDrawn = nullptr; // what the overlay pass drew
    if (bOverlay) {
        m_vDrawn.clear();
        host::gdi::CollectDrawnRects(hdc, &m_vDrawn);
        if (bInArea) {
            // Drawn there alone: the rest of the overlay stays as it is kept.
            SelectClipRgn(hdc, m_hrgnLayerChange);
            RECT rcArea {};
            GetRgnBox(m_hrgnLayerChange, &rcArea);
            OffsetRect(&rcArea, m_nViewX, m_nViewY);
            DrawLayer(LAYER_OVERLAY, hdc, &rcView, &rcArea);
            SelectClipRgn(hdc, nullptr);
        } else {
            DrawLayer(LAYER_OVERLAY, hdc, &rcView, rcClip);
        }
        host::gdi::CollectDrawnRects(hdc, nullptr);
        hrgnDrawn = RegionOfRects(m_vDrawn);
    }
    // What was redrawn is stored in the kept layer below the sprites only where it differs from
    // what that layer held: a redrawn overlay over the same background can differ only where
    // the old one or the new one was drawn (in a known place alone, only there), anything else
    // anywhere. The frame then knows where the kept layer changed.
    HDC hdcKept = !m_bDeepFrame      ? nullptr
        : m_hdcOverlay               ? m_hdcOverlay
        : dwFrom == LAYER_BACKGROUND ? m_hdcBack
                                     : nullptr;
    HRGN hrgnWithin = nullptr;
    if (hdcKept && bInArea) {
        CombineRgn(m_hrgnScratch, m_hrgnLayerChange, nullptr, RGN_COPY);
        hrgnWithin = m_hrgnScratch;
    } else if (hdcKept && bOverlayKnown && hrgnDrawn) {
        CombineRgn(m_hrgnScratch, m_hrgnOverlayDrawn, hrgnDrawn, RGN_OR);
        hrgnWithin = m_hrgnScratch;
    }
    // Where the kept overlay now differs from the kept background: in a redrawn place, what was
    // drawn there and, outside it, what was before.
    if (bOverlay && bInArea && hrgnDrawn) {
        CombineRgn(m_hrgnOverlayDrawn, m_hrgnOverlayDrawn, m_hrgnLayerChange, RGN_DIFF);
        CombineRgn(m_hrgnOverlayDrawn, m_hrgnOverlayDrawn, hrgnDrawn, RGN_OR);
    } else if (bOverlay) {
        m_bOverlayDrawnKnown = hrgnDrawn && m_hrgnOverlayDrawn && m_hdcBack;
        if (m_bOverlayDrawnKnown)
            CombineRgn(m_hrgnOverlayDrawn, hrgnDrawn, nullptr, RGN_COPY);
    }
    if (hdcKept) {
        const RECT rcBuffer { 0, 0, cx, cy };
        m_bLayerChangeKnown = bRegions && host::gdi::DiffRegion(hdc, hdcKept, rcBuffer, hrgnWithin, m_hrgnLayerChange);
        if (m_bLayerChangeKnown)
            CopyRegion(hdcKept, hdc, m_hrgnLayerChange);
        else
            BitBlt(hdcKept, 0, 0, cx, cy, hdc, 0, 0, SRCCOPY);
    }
    if (hrgnDrawn)
        DeleteObject(hrgnDrawn);
    if (dwFrom == LAYER_SPRITE || (m_dwLayers & LAYER_SPRITE)) {
        m_vDrawn.clear();
        m_nNoted = 0;
        host::gdi::CollectDrawnRects(hdc, &m_vDrawn);
        DrawLayer(LAYER_SPRITE, hdc, &rcView, rcClip);
        host::gdi::CollectDrawnRects(hdc, nullptr);
    }
    // The kept layers' and the sprites' drawing is noted: what the frame's end draws is apart.
    SetBoundsRect(hdc, nullptr, DCB_RESET | DCB_ENABLE);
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
            // Each sprite's own rectangle: two far apart are not one large one.
            for (int i = 0; AnimEntry* pEntry = m_pAnimMgr->GetAt(i); ++i)
                if (pEntry->nState != ANIMSTATE_ADDED) {
                    DrawSprite(hdc, rcView, pEntry);
                    NotePlaces(pEntry->nId);
                }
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
        // Shown already, the window has the latest frame: each flip hands it over.
        if (cx == vw && cy == vh && x == 0 && y == 0
            && ((m_bShown && m_nShownCx == vw && m_nShownCy == vh) || ShowFront(nullptr)))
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
    const int nBack = m_nBack;
    const int nFront = 1 - nBack;
    // The new frame can differ from the one shown until now only where either one's sprites lie
    // (and where a kept overlay changed). Sprites that moved, and a changed kept layer, changed
    // their places; of those drawn where they were, only what does differ is shown again. A
    // frame that redrew a kept layer everywhere changed everything.
    BOOL bChangeKnown = FALSE;
    if (m_bFrameOpen && m_ahrgnSprites[nBack] && m_hrgnMoved) {
        NoteDrawn(m_hdcBuf[nBack], 0); // what the frame's end drew over the sprites
        HRGN hrgnDrawn = RegionOfPlaces(m_avPlaces[nBack].begin(), m_avPlaces[nBack].end());
        m_abSpritesKnown[nBack] = hrgnDrawn && CombineRgn(m_ahrgnSprites[nBack], hrgnDrawn, nullptr, RGN_COPY) != ERROR;
        if (hrgnDrawn)
            DeleteObject(hrgnDrawn);
        if (m_bDeepFrame && !m_bLayerChangeKnown) {
            m_abSpritesKnown[nFront] = FALSE;
        } else if (m_abSpritesKnown[nFront]) {
            // Against a changed overlay the old frame differs where its sprites were and where
            // the overlay changed.
            if (m_bDeepFrame)
                CombineRgn(m_ahrgnSprites[nFront], m_ahrgnSprites[nFront], m_hrgnLayerChange, RGN_OR);
            SetPlaces(nBack, nFront);
            const RECT rcView { 0, 0, m_nViewCx, m_nViewCy };
            bChangeKnown
                = host::gdi::DiffRegion(m_hdcBuf[nBack], m_hdcBuf[nFront], rcView, m_hrgnScratch, m_hrgnChange);
            CombineRgn(m_hrgnChange, m_hrgnChange, m_hrgnMoved, RGN_OR);
            SetRectRgn(m_hrgnScratch, 0, 0, m_nViewCx, m_nViewCy);
            CombineRgn(m_hrgnChange, m_hrgnChange, m_hrgnScratch, RGN_AND);
        }
    }
    m_bFrameOpen = FALSE;
    m_hrgnFrameChange = bChangeKnown ? m_hrgnChange : nullptr;
    m_nBack = nFront;
    // Handed over before the next frame draws into the buffer the window showed until now.
    if (m_bShown)
        ShowFront(m_hrgnFrameChange);
}

// Splits where the new frame (in buffer nNew) may differ from the old one (nOld): into
// m_hrgnMoved, what surely changed (a sprite's part that moved or came or went, a changed kept
// layer); into m_hrgnScratch, the parts of sprites drawn where they were. Each part drawn in
// both frames is matched once: the places of both are sorted, and what is left over moved.
void CLayeredStage::SetPlaces(int nNew, int nOld)
{
    auto before = [](const Place& a, const Place& b) {
        return std::tie(a.nId, a.rc.left, a.rc.top, a.rc.right, a.rc.bottom)
            < std::tie(b.nId, b.rc.left, b.rc.top, b.rc.right, b.rc.bottom);
    };
    std::vector<Place>& now = m_avPlaces[nNew];
    std::vector<Place>& old = m_avPlaces[nOld];
    std::sort(now.begin(), now.end(), before);
    std::sort(old.begin(), old.end(), before);
    thread_local std::vector<Place> t_moved, t_same; // kept, so that a frame allocates nothing
    t_moved.clear();
    t_same.clear();
    size_t i = 0, k = 0;
    while (i < now.size() || k < old.size()) {
        if (k == old.size() || (i < now.size() && before(now[i], old[k])))
            t_moved.push_back(now[i++]);
        else if (i == now.size() || before(old[k], now[i]))
            t_moved.push_back(old[k++]);
        else {
            t_same.push_back(now[i++]);
            ++k;
        }
    }
    // A region that cannot be made counts as all of the view: shown, or looked at, everywhere.
    const RECT rcView { 0, 0, m_nViewCx, m_nViewCy };
    HRGN hrgnMoved = RegionOfPlaces(t_moved.begin(), t_moved.end());
    if (!hrgnMoved || CombineRgn(m_hrgnMoved, hrgnMoved, nullptr, RGN_COPY) == ERROR)
        SetRectRgn(m_hrgnMoved, rcView.left, rcView.top, rcView.right, rcView.bottom);
    if (m_bDeepFrame)
        CombineRgn(m_hrgnMoved, m_hrgnMoved, m_hrgnLayerChange, RGN_OR);
    HRGN hrgnSame = RegionOfPlaces(t_same.begin(), t_same.end());
    if (!hrgnSame || CombineRgn(m_hrgnScratch, hrgnSame, nullptr, RGN_COPY) == ERROR)
        SetRectRgn(m_hrgnScratch, rcView.left, rcView.top, rcView.right, rcView.bottom);
    CombineRgn(m_hrgnScratch, m_hrgnScratch, m_hrgnMoved, RGN_DIFF);
    for (HRGN hrgn : { hrgnMoved, hrgnSame })
        if (hrgn)
            DeleteObject(hrgn);
}

// Buffer lock held. hrgnChanged: where the front buffer differs from the one shown until now
// (null: everywhere).
BOOL CLayeredStage::ShowFront(HRGN hrgnChanged)
{
    const RECT rc { 0, 0, m_nViewCx, m_nViewCy };
    HBITMAP hbm = m_hbmBuf[1 - m_nBack];
    m_bShown = hbm && host::ShowClientBitmap(m_hWnd, hbm, &rc, nullptr, hrgnChanged);
    m_nShownCx = m_nViewCx;
    m_nShownCy = m_nViewCy;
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
    ForgetSprites();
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

std::array<HRGN*, 7> CLayeredStage::Regions()
{
    return { &m_ahrgnSprites[0], &m_ahrgnSprites[1], &m_hrgnLayerChange, &m_hrgnOverlayDrawn, &m_hrgnChange,
        &m_hrgnScratch, &m_hrgnMoved };
}

void CLayeredStage::FreeDCs()
{
    for (HDC* phdc : { &m_hdcBuf[0], &m_hdcBuf[1], &m_hdcBack, &m_hdcOverlay, &m_hdcScratch }) {
        if (*phdc)
            DeleteDC(*phdc);
        *phdc = nullptr;
    }
    ForgetSprites();
    for (HRGN* phrgn : Regions()) {
        if (*phrgn)
            DeleteObject(*phrgn);
        *phrgn = nullptr;
    }
}
