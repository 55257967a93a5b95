/*
 * Keeps a plate's meld, position and hover state and paints them onto the table canvas. ShowPlates
 * looks up a theme corner for each plate and hands it to SetMeld, which stores the kind and codes
 * and places the tiles; MovePlates later shifts the plates without changing their melds. HitTest
 * records the hover that Draw turns into a stronger alpha. The plate's size comes from the theme
 * bitmap through ApplyTheme, and until that is found Draw paints nothing.
 */
#include "table/MeldChoiceBox.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "table/MahjongClientTile.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstdio>

namespace {

SIZE BitmapSize(HBITMAP hbm)
{
    BITMAP bm {};
    if (!hbm || !GetObject(hbm, sizeof bm, &bm))
        return SIZE { 0, 0 };
    return SIZE { bm.bmWidth, bm.bmHeight };
}

} // namespace

CMeldChoiceBox::CMeldChoiceBox(CMahJongObj* pOwner)
    : m_bVisible(0)
    , m_bHovered(0)
    , m_nKind(-1)
    , m_apTile {}
    , m_nX(0)
    , m_nY(0)
    , m_nCx(0)
    , m_nCy(0)
{
    // Four tiles are made whatever the kind and live as long as the plate, so a later kong needs
    // no allocation.
    for (CMahjongClientTile*& pTile : m_apTile) {
        pTile = new CMahjongClientTile(pOwner);
        pTile->SetImageRow(PLATE_TILE_ROW);
    }
    ApplyTheme();
}

CMeldChoiceBox::~CMeldChoiceBox()
{
    for (CMahjongClientTile* pTile : m_apTile)
        delete pTile;
}

void CMeldChoiceBox::SetMeld(int x, int y, const MeldInfo* pMeld)
{
    if (!pMeld)
        return;
    CAnimLock lock(TableAnimations());
    m_nX = x;
    m_nY = y;
    m_bVisible = 1;
    m_nKind = pMeld->type;
    for (int i = 0; i < 3; ++i)
        m_apTile[i]->SetCode(pMeld->tiles[i].code);
    // For a chow or pung the fourth tile keeps its old code, so its users must ask IsKong first.
    if (IsKong())
        m_apTile[3]->SetCode(pMeld->tiles[3].code);
    PlaceTiles(TableTheme());
}

void CMeldChoiceBox::MoveTo(int x, int y)
{
    CAnimLock lock(TableAnimations());
    m_nX = x;
    m_nY = y;
    PlaceTiles(TableTheme());
}

// Takes no lock itself: SetMeld and MoveTo call it with the animation lock held.
void CMeldChoiceBox::PlaceTiles(CThemeManager* pTheme)
{
    if (!pTheme)
        return;
    POINT offset {};
    pTheme->GetPoint("MainWnd", m_nKind > MELD_PUNG ? "ptShowGroupFirstTile1" : "ptShowGroupFirstTile0", &offset);
    const TileMetrics& m = pTheme->GetTileMetrics(PLATE_TILE_ROW);
    const int x = m_nX + offset.x, y = m_nY + offset.y;
    // With x = 100 and a body width of 30 the tiles stand at 100, 130 and 160, and a kong's fourth
    // at 130, raised by nSpacing.
    for (int i = 0; i < 3; ++i)
        m_apTile[i]->SetPos(x + i * m.nBodyWidth, y);
    // The fourth tile of a kong lies over the second.
    if (IsKong())
        m_apTile[3]->SetPos(x + m.nBodyWidth, y - m.nSpacing);
}

void CMeldChoiceBox::Draw(HDC hdc)
{
    CThemeManager* pTheme = TableTheme();
    if (!hdc || !pTheme)
        return;
    HDC hdcScratch = pTheme->GetScratchDC();
    HDC hdcMem = pTheme->GetMemDC();
    HBITMAP hbmPlate = pTheme->GetBitmap("showgroup0.bmp");
    HBITMAP hbmIcons = pTheme->GetBitmap("showgroup1.bmp");
    if (!hdcScratch || !hdcMem || !hbmPlate || m_nCx <= 0 || m_nCy <= 0)
        return;
    CAnimLock lock(TableAnimations());
    const int cx = std::min(m_nCx, CThemeManager::kScratchWidth);
    const int cy = std::min(m_nCy, CThemeManager::kScratchHeight);

    // The canvas under the plate, the plate masked over it, then the kind's icon.
    BitBlt(hdcScratch, 0, 0, cx, cy, hdc, m_nX, m_nY, SRCCOPY);
    HGDIOBJ old = SelectObject(hdcMem, hbmPlate);
    // The bitmap's right half is the mask: white keeps the canvas and black clears it, and then
    // the left half's colours are ORed into the cleared area.
    BitBlt(hdcScratch, 0, 0, cx, cy, hdcMem, m_nCx, 0, SRCAND);
    BitBlt(hdcScratch, 0, 0, cx, cy, hdcMem, 0, 0, SRCPAINT);
    RECT rcIcon {};
    if (hbmIcons && pTheme->GetRect("MainWnd", "rcShowGroupIcon", &rcIcon)) {
        const int cell = m_nKind == MELD_CHOW ? 0 : m_nKind == MELD_PUNG ? 1 : 2;
        const int w = rcIcon.right - rcIcon.left, h = rcIcon.bottom - rcIcon.top;
        SelectObject(hdcMem, hbmIcons);
        // Copied before the blend, so the icon fades with the plate; the tiles are painted
        // afterwards at their own strength.
        BitBlt(hdcScratch, rcIcon.left, rcIcon.top, w, h, hdcMem, w * cell, 0, SRCCOPY);
    }
    SelectObject(hdcMem, old);
    BLENDFUNCTION bf { AC_SRC_OVER, 0, static_cast<BYTE>(m_bHovered ? PLATE_ALPHA_HOVERED : PLATE_ALPHA), 0 };
    // An alpha of 180 out of 255 lets about 29% of the canvas through, the hovered 230 about 10%.
    AlphaBlend(hdc, m_nX, m_nY, cx, cy, hdcScratch, 0, 0, cx, cy, bf);

    const int nTiles = IsKong() ? 4 : 3;
    for (int i = 0; i < nTiles; ++i) {
        m_apTile[i]->SetImageRow(PLATE_TILE_ROW);
        m_apTile[i]->Paint(hdc);
    }
    RECT rcMark {};
    if (m_nKind == MELD_CONCEALED_KONG && m_apTile[0]->IsWild() && pTheme->GetRect("MainWnd", "rc88FanIcon", &rcMark)) {
        if (HBITMAP hbmMark = pTheme->GetBitmap("88番.bmp"))
            pTheme->DrawTransparent(hdc, m_nX + rcMark.left, m_nY + rcMark.top, rcMark.right - rcMark.left,
                rcMark.bottom - rcMark.top, hbmMark, 0, 0, RGB(255, 0, 255));
    }
}

int CMeldChoiceBox::HitTest(const POINT* pt)
{
    CAnimLock lock(TableAnimations());
    const BOOL bHit
        = pt && m_bVisible && pt->x >= m_nX && pt->x <= m_nX + m_nCx && pt->y >= m_nY && pt->y <= m_nY + m_nCy;
    // Stored on every call, so a null point or a hidden plate also clears an earlier hover.
    m_bHovered = bHit ? 1 : 0;
    return m_bHovered;
}

int CMeldChoiceBox::GetTiles(int anCodes[4]) const
{
    for (int i = 0; i < 3; ++i)
        anCodes[i] = m_apTile[i]->m_nCode;
    if (!IsKong())
        return 3;
    anCodes[3] = m_apTile[3]->m_nCode;
    return 4;
}

// The bitmap holds picture and mask side by side, so a width of 200 gives a plate 100 wide. Tiles
// are not moved here; they follow at the next SetMeld or MoveTo.
void CMeldChoiceBox::ApplyTheme()
{
    CThemeManager* pTheme = TableTheme();
    const SIZE size = BitmapSize(pTheme ? pTheme->GetBitmap("showgroup0.bmp") : nullptr);
    CAnimLock lock(TableAnimations());
    m_nCx = size.cx / 2;
    m_nCy = size.cy;
}

BOOL CMeldChoiceBox::GetCorner(int nPlates, int i, POINT* pPoint)
{
    CThemeManager* pTheme = TableTheme();
    if (!pTheme || !pPoint || nPlates < 1 || nPlates > MELD_PLATES || i < 0 || i >= nPlates)
        return FALSE;
    char key[32];
    // Each plate count has its own run of points: plate 1 of 3 uses 3 * 2 / 2 + 1 = 4, and plate 4
    // of 5 uses 14, the last.
    std::snprintf(key, sizeof key, "ptShowGroup%d", CornerIndex(nPlates, i));
    return pTheme->GetPoint("MainWnd", key, pPoint);
}

int CMeldChoiceBox::ShowPlates(CMeldChoiceBox* const* apPlates, const MeldInfo* pMelds, int n)
{
    if (!apPlates || !pMelds || n < 1 || n > MELD_PLATES)
        return 0;
    for (int i = 0; i < n; ++i) {
        POINT pt {};
        GetCorner(n, i, &pt);
        if (apPlates[i])
            apPlates[i]->SetMeld(pt.x, pt.y, &pMelds[i]);
    }
    return n;
}

void CMeldChoiceBox::MovePlates(CMeldChoiceBox* const* apPlates, int n)
{
    if (!apPlates || n < 1 || n > MELD_PLATES)
        return;
    for (int i = 0; i < n; ++i) {
        POINT pt {};
        // A plate whose corner the theme lacks stays where it is.
        if (apPlates[i] && GetCorner(n, i, &pt))
            apPlates[i]->MoveTo(pt.x, pt.y);
    }
}

void CMeldChoiceBox::SetVisible(BOOL bVisible)
{
    CAnimLock lock(TableAnimations());
    m_bVisible = bVisible ? 1 : 0;
}
