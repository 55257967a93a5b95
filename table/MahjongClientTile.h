// The table's tile: the rules tile with a place on the canvas, a picture row, the motions that
// carry it between places (each an entry of the game view's animation table whose listener is
// the tile) and its painting from the theme's tile sheets.
#pragma once

#include "host/base/geometry.h"
#include "rules/MahJongTile.h"
#include "table/AnimationMgr.h"

class CThemeManager;

enum {
    TILE_ROWS = 20,
    TILE_ROW_LAST_DISCARD = 3, // also the own hand's row
    TILE_ROW_MELD = 4, // + screen position
    TILE_ROW_BACK = 8, // + screen position: face down
    TILE_ROW_WALL = 12, // + screen position
    TILE_ROW_DISCARD = 16, // + screen position
    TILE_ROW_SPARE = 19, // the wild indicator and spare tiles
    TILE_FACE_COLUMNS = 9,
    TILE_FACE_LINES = 5,
    TILE_LIFT_HEIGHT = 12,
};

class CMahjongClientTile : public CMahJongTile, public IAnimListener {
public:
    explicit CMahjongClientTile(CMahJongObj* pOwner);
    ~CMahjongClientTile() override;

    void Reset() override;
    void OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry) override;
    void Draw(HDC hdc, AnimEntry* pEntry) override;

    // The face sheet's cell of a kind (column, line), or FALSE when the kind has none.
    static BOOL GetFaceCell(int nType, int nRank, int* pColumn, int* pLine);
    // This tile's cell: the blank cell (8, 4) without a code or with the blank flag.
    BOOL GetFaceCell(int* pColumn, int* pLine) const;

    void SetImageRow(int nRow);
    void SetPos(int x, int y);
    void GetPos(int* px, int* py) const;
    void MoveBy(int dx, int dy);
    int HitTest(const POINT* pt) const;
    void Paint(HDC hdc);
    // Paints the tile where it lies in the table's overlay, and keeps that place: a motion that
    // takes it away, and the one that lays it down again, ask for the overlay there alone.
    void PaintAtRest(HDC hdc);

    // The animation table's Start result; *pFrames becomes the count the frame used (0 when the
    // frame catches up: the tile is at once where the motion ends, with its end's effects).
    int StartMove(UINT nPeriod, UINT* pFrames, int nKind, int nUser, int nFromX, int nFromY, int nFromRow, int nToX,
        int nToY, int nToRow);
    // The kind of the motion taken out, or 0 when none ran.
    int CancelMove();
    BOOL IsMoving() const { return m_nMoveId != 0; }
    // The id of the running motion, 0 when none runs (read under the table's lock).
    int GetMoveId() const;
    // Under the table's lock, before the motion can land: the frame holds the server's messages
    // until this motion lands, so its landing posts the release. Other landings post none, and
    // the frame's thread is not woken for them.
    void SetHoldMotion(int nMotionId) { m_nHoldMotion = nMotionId; }
    // The body's place where the tile comes to rest: its motion's end, else where it lies; empty
    // without a theme (under the table's lock).
    RECT EndRect() const;

    // Each starts a motion from where the tile is and returns its length in ms, or 0.
    int Lift(BOOL bRaise);
    int SortTo(int x, int y);
    int SlideTo(int x, int y, int nExtraFrames);
    int MoveToMeld(int x, int y, int nChainedId);
    int DiscardTo(int x, int y, int nRow, int nChainedId);
    int DrawTo(int x, int y, int nRow, int bFaceUp);
    int ShowTo(int x, int y, int nRow);
    int ShowWild();

    int m_nX;
    int m_nY;
    int m_nCx;
    int m_nCy;
    int m_nRow;
    int m_nFromX;
    int m_nFromY;
    int m_nFromRow;
    int m_nToX;
    int m_nToY;
    int m_nToRow;
    int m_nMoveId;
    int m_nMoveKind;
    int m_bSelectable;
    int m_nArrow;
    int m_bBlankFace;
    int m_nMark;
    RECT m_rcRest; // where PaintAtRest last drew it (render thread, table's lock)
    int m_nHoldMotion = 0; // the motion whose landing releases the frame's hold (table's lock)

protected:
    // The body's place at the tile's position in its row; empty without a theme.
    RECT RestRect() const { return BodyRect(m_nX, m_nY, m_nRow); }
    static RECT BodyRect(int x, int y, int nRow);
    void ClearClientFields();
    void Step(const AnimEntry* pEntry);
    void EndMove(const AnimEntry* pEntry);
    // What the end of a motion of the kind does besides placing the tile; nMotionId: the motion's
    // id, 0 for a landing without a flight.
    void FinishKind(int nKind, int nUser, int nMotionId);
    void SetRowNoLock(int nRow);
    int StartTimed(int nCartoon, int nExtraFrames, int nKind, int nUser, int nToX, int nToY, int nToRow);
    void PaintNoLock(HDC hdc, CThemeManager* pTheme);
    void PaintBack(HDC hdc, CThemeManager* pTheme, int nBackRow);
    void Shade(HDC hdcScratch, HDC hdcTarget, CThemeManager* pTheme, HBITMAP hbmBody, int nCell, BYTE nAlpha);
};
