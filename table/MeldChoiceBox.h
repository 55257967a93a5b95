// One meld-choice plate: a chow, pung or kong the player may claim, drawn by the frame straight
// onto the table canvas as an alpha-blended plate with the kind's icon and the meld's tiles. The
// frame owns five for the life of a table. Plates are changed on the user-interface thread and
// drawn on the render thread, both under the animation table's lock.
#pragma once

#include "host/base/geometry.h"
#include "host/gdi/object.h"
#include "rules/MahJongRecords.h"

class CMahJongObj;
class CMahjongClientTile;
class CThemeManager;

enum {
    MELD_PLATES = 5,
    PLATE_NONE = 255, // no plate hovered
    PLATE_TILE_ROW = 19,
    PLATE_ALPHA = 180,
    PLATE_ALPHA_HOVERED = 230,
};

class CMeldChoiceBox {
public:
    explicit CMeldChoiceBox(CMahJongObj* pOwner);
    virtual ~CMeldChoiceBox();
    CMeldChoiceBox(const CMeldChoiceBox&) = delete;
    CMeldChoiceBox& operator=(const CMeldChoiceBox&) = delete;

    // The corner of the theme's table ("ptShowGroup%d") for plate i of n shown together.
    static int CornerIndex(int nPlates, int i) { return nPlates * (nPlates - 1) / 2 + i; }
    static BOOL GetCorner(int nPlates, int i, POINT* pPoint);
    // The first n plates take the n melds at their corners (n 1 to 5); the number placed.
    static int ShowPlates(CMeldChoiceBox* const* apPlates, const MeldInfo* pMelds, int n);
    // The first n plates move to their corners of the current layout.
    static void MovePlates(CMeldChoiceBox* const* apPlates, int n);

    void SetMeld(int x, int y, const MeldInfo* pMeld);
    void MoveTo(int x, int y);
    // Draws the plate; whether it is shown is the caller's test.
    void Draw(HDC hdc);
    // 1 (and hovered) for a point of a visible plate, borders included; else 0 (not hovered).
    int HitTest(const POINT* pt);
    // The codes of tiles 0-2, and of tile 3 for a kong; the number written.
    int GetTiles(int anCodes[4]) const;
    void ApplyTheme();
    void SetVisible(BOOL bVisible);

    int m_bVisible;
    int m_bHovered;
    int m_nKind; // MeldType; -1 before the first meld
    CMahjongClientTile* m_apTile[4];
    int m_nX;
    int m_nY;
    int m_nCx;
    int m_nCy;

private:
    BOOL IsKong() const { return m_nKind == MELD_EXPOSED_KONG || m_nKind == MELD_CONCEALED_KONG; }
    void PlaceTiles(CThemeManager* pTheme);
};
