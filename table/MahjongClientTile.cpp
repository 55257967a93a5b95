/*
 * Moves and paints one tile on the table. Each motion method picks a target and calls StartTimed,
 * which takes period and frame count from the theme and passes them to StartMove. The animation
 * table then calls back through OnAnimEvent: Step places the tile frame by frame, EndMove puts it
 * on the target, and FinishKind starts what follows the landing. Painting composes the tile in the
 * theme's scratch DC, or takes a picture composed before, and lays it on the screen through a
 * mask. The render thread shares position, row and motion under the animation table's lock; the
 * methods nest that lock, so it has to be re-entrant.
 */
#include "table/MahjongClientTile.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/user/message.h"
#include "table/GameView.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"

#include <cstdlib>

namespace {

// v moved by step toward to, stopping on it.
int Toward(int v, int to, int step)
{
    // Clamped on both sides: from 10 to 20 by 4 gives 14, from 18 to 20 by 4 gives 20, not 22.
    if (v < to)
        return v + step < to ? v + step : to;
    if (v > to)
        return v - step > to ? v - step : to;
    return v;
}

// from + (to - from) * num / den, the destination itself when the divisor is not positive.
int Lerp(int from, int to, int num, int den)
{
    // A slide whose frames are all waiting time comes here with a zero divisor and lands at once.
    if (den <= 0)
        return to;
    // The product is taken in 64 bits so that it cannot overflow. The division cuts toward zero:
    // 100 to 90 at 1 of 3 gives 97, and num equal to den gives the destination exactly.
    return from + static_cast<int>(static_cast<long long>(to - from) * num / den);
}

} // namespace

CMahjongClientTile::CMahjongClientTile(CMahJongObj* pOwner)
    : CMahJongTile(pOwner)
{
    ClearClientFields();
}

CMahjongClientTile::~CMahjongClientTile() = default;

// Clearing the motion id does not take a running entry out of the animation table. Its later steps
// no longer match the tile, and its end runs only FinishKind.
void CMahjongClientTile::ClearClientFields()
{
    m_nX = m_nY = m_nCx = m_nCy = m_nRow = 0;
    m_nFromX = m_nFromY = m_nFromRow = 0;
    m_nToX = m_nToY = m_nToRow = 0;
    m_nMoveId = 0;
    m_nMoveKind = 0;
    m_bSelectable = 1;
    // -1 means no arrow, because 0 to 3 are columns of the arrow bitmap.
    m_nArrow = -1;
    m_bBlankFace = 0;
    m_nMark = 0;
    SetRectEmpty(&m_rcRest);
}

void CMahjongClientTile::Reset()
{
    // The render thread paints the face and the client fields under the same lock.
    CAnimLock lock(TableAnimations());
    CMahJongTile::Reset();
    ClearClientFields();
}

BOOL CMahjongClientTile::GetFaceCell(int nType, int nRank, int* pColumn, int* pLine)
{
    if (!IsValidTileKind(nType, nRank))
        return FALSE;
    int column = nRank;
    int line = nType;
    switch (nType) {
    case TILE_TYPE_WIND:
        line = 3;
        break;
    case TILE_TYPE_DRAGON:
        column = nRank + 4;
        line = 3;
        break;
    case TILE_TYPE_FLOWER:
        line = 4;
        break;
    case TILE_TYPE_SEASON:
        column = nRank + 4;
        line = 4;
        break;
    default:
        break;
    }
    if (pColumn)
        *pColumn = column;
    if (pLine)
        *pLine = line;
    return TRUE;
}

BOOL CMahjongClientTile::GetFaceCell(int* pColumn, int* pLine) const
{
    // An unknown code and a blanked face both take the last cell of the sheet, without looking at
    // type and rank.
    if (m_nCode == 0 || m_bBlankFace) {
        if (pColumn)
            *pColumn = TILE_FACE_COLUMNS - 1;
        if (pLine)
            *pLine = TILE_FACE_LINES - 1;
        return TRUE;
    }
    return GetFaceCell(m_nType, m_nRank, pColumn, pLine);
}

// The caller holds the animation table's lock. The row is stored even when it is out of range, and
// the size then stays that of the row before; PaintNoLock checks the row again.
void CMahjongClientTile::SetRowNoLock(int nRow)
{
    m_nRow = nRow;
    CThemeManager* pTheme = TableTheme();
    if (pTheme && nRow >= 0 && nRow < TILE_ROWS) {
        const TileMetrics& m = pTheme->GetTileMetrics(nRow);
        m_nCx = m.nBodyWidth;
        m_nCy = m.nBodyHeight;
    }
}

void CMahjongClientTile::SetImageRow(int nRow)
{
    CAnimLock lock(TableAnimations());
    SetRowNoLock(nRow);
}

void CMahjongClientTile::SetPos(int x, int y)
{
    CAnimLock lock(TableAnimations());
    m_nX = x;
    m_nY = y;
}

void CMahjongClientTile::GetPos(int* px, int* py) const
{
    // Both values are read under one hold, so x and y belong to the same frame.
    CAnimLock lock(TableAnimations());
    if (px)
        *px = m_nX;
    if (py)
        *py = m_nY;
}

void CMahjongClientTile::MoveBy(int dx, int dy)
{
    CAnimLock lock(TableAnimations());
    m_nX += dx;
    m_nY += dy;
}

int CMahjongClientTile::HitTest(const POINT* pt) const
{
    if (!pt || IsWild())
        return 0;
    CAnimLock lock(TableAnimations());
    // Both edges count: a tile at x 100 with width 30 is hit from 100 to 130.
    if (pt->x < m_nX || pt->x > m_nX + m_nCx)
        return 0;
    // In flight only a lift can be hit, and then at any height of its column, so the tile does not
    // lose the cursor by moving away from it.
    if (m_nMoveId)
        return m_nMoveKind == ANIMKIND_TILE_LIFT;
    // Relies on EndMove leaving the kind and both end points in place after the landing.
    if (m_nMoveKind == ANIMKIND_TILE_LIFT && m_nToY < m_nFromY)
        return 1; // a raised tile stays hit while the cursor is below it
    return pt->y >= m_nY && pt->y <= m_nY + m_nCy;
}

// ---------------------------------------------------------------------------------- motions

int CMahjongClientTile::StartMove(UINT nPeriod, UINT* pFrames, int nKind, int nUser, int nFromX, int nFromY,
    int nFromRow, int nToX, int nToY, int nToRow)
{
    ITableFrame* pFrame = GetTableFrame();
    CAnimLock lock(TableAnimations());
    // The old motion goes while its id is still known. Its end event still runs FinishKind, so an
    // animation chained to it is started and not lost.
    CancelMove();
    m_nFromX = nFromX;
    m_nFromY = nFromY;
    m_nFromRow = nFromRow;
    m_nToX = nToX;
    m_nToY = nToY;
    m_nToRow = nToRow;
    // The test gets the whole duration: 12 frames of 30 ms ask about 360 ms. When catching up, the
    // tile lands here without an entry in the table, and the frame count of 0 makes StartTimed
    // report no waiting time.
    if (pFrame && pFrame->IsCatchingUp(static_cast<int>(nPeriod * (pFrames ? *pFrames : 1)))) {
        // The record came too late for its motion.
        if (pFrames)
            *pFrames = 0;
        m_nMoveKind = nKind;
        SetRowNoLock(m_nToRow);
        m_nX = m_nToX;
        m_nY = m_nToY;
        AddTableFrameLayers(LAYER_OVERLAY);
        // Motion id 0 says that there was no flight, so FinishKind releases no hold.
        FinishKind(nKind, nUser, 0);
        return 0;
    }
    AnimParam p;
    p.x = nToX - nFromX;
    p.y = nToY - nFromY;
    p.z = 100;
    p.nPeriod = nPeriod;
    p.nFrames = pFrames ? *pFrames : 1;
    p.nMode = ANIMMODE_REMOVE;
    p.nKind = nKind;
    p.nUser = nUser;
    // Both events are needed: without the step event the tile would not move, without the removal
    // event it would neither land on its target nor run its follow-up.
    p.dwEventMask = ANIMEVT_REMOVE | ANIMEVT_STEP;
    p.pListener = this;
    const int nId = pFrame ? pFrame->AddAnimation(&p) : 0;
    // Read back after AddAnimation, which gets the parameters by address, so the caller's duration
    // rests on the count the entry was given.
    if (pFrames)
        *pFrames = p.nFrames;
    // Stored before the start, so that the first step already matches in OnAnimEvent.
    m_nMoveId = nId;
    m_nMoveKind = nKind;
    // a full table gives id 0, which Start refuses: the tile stays where it is
    return pFrame ? pFrame->StartAnimation(nId) : 0;
}

// Stops the tile where the last step left it, without moving it to the target. Returns the kind of
// the stopped motion, or 0 when none was running.
int CMahjongClientTile::CancelMove()
{
    CAnimationMgr* pTable = TableAnimations();
    CAnimLock lock(pTable);
    if (!m_nMoveId)
        return 0;
    const int nId = m_nMoveId;
    m_nMoveId = 0; // the removal's end event then runs the kind's effects without the snap
    if (pTable)
        pTable->Remove(nId);
    return m_nMoveKind;
}

int CMahjongClientTile::GetMoveId() const
{
    CAnimLock lock(TableAnimations());
    return m_nMoveId;
}

// Starts from the tile's present place and row and returns the duration in ms: interval 30, 8
// loops and 4 extra frames give 360. A motion skipped while catching up returns 0. The motion
// methods call it with the lock held, so the start values belong together.
int CMahjongClientTile::StartTimed(int nCartoon, int nExtraFrames, int nKind, int nUser, int nToX, int nToY, int nToRow)
{
    CThemeManager* pTheme = TableTheme();
    CartoonTiming t = pTheme ? pTheme->GetTiming(nCartoon) : CThemeManager::DefaultTiming(nCartoon, TRUE);
    // Zero or negative theme values become 1 before they turn unsigned; a negative one would
    // otherwise become a huge count.
    UINT nPeriod = t.nInterval > 0 ? t.nInterval : 1;
    const int nWanted = t.nLoops + nExtraFrames;
    UINT nFrames = nWanted > 0 ? nWanted : 1;
    StartMove(nPeriod, &nFrames, nKind, nUser, m_nX, m_nY, m_nRow, nToX, nToY, nToRow);
    return static_cast<int>(nPeriod * nFrames);
}

// Only a tile in row TILE_ROW_LAST_DISCARD lifts, and not while another kind of motion carries it;
// a running lift may be turned round. The target comes from the theme's hand line and not from the
// present y, so raising twice does not lift the tile twice as high.
int CMahjongClientTile::Lift(BOOL bRaise)
{
    CAnimLock lock(TableAnimations());
    if (m_nRow != TILE_ROW_LAST_DISCARD || (m_nMoveId && m_nMoveKind != ANIMKIND_TILE_LIFT))
        return 0;
    CThemeManager* pTheme = TableTheme();
    const int nBase = pTheme ? pTheme->Point("MainWnd", "ptHandFirstTile3").y : m_nY;
    return StartTimed(CARTOON_UP, 0, ANIMKIND_TILE_LIFT, 0, m_nX, bRaise ? nBase - TILE_LIFT_HEIGHT : nBase, m_nRow);
}

// A tile already in place starts nothing and returns 0, so it adds no time to a layout.
int CMahjongClientTile::SortTo(int x, int y)
{
    CAnimLock lock(TableAnimations());
    if (m_nX == x && m_nY == y)
        return 0;
    return StartTimed(CARTOON_SORT, 0, ANIMKIND_TILE_SORT, 0, x, y, m_nRow);
}

// The extra frames are passed twice: they lengthen the motion, and as the user value they tell
// Step how long to wait before moving.
int CMahjongClientTile::SlideTo(int x, int y, int nExtraFrames)
{
    CAnimLock lock(TableAnimations());
    if (m_nX == x && m_nY == y)
        return 0;
    return StartTimed(CARTOON_MOVE, nExtraFrames, ANIMKIND_TILE_MOVE, nExtraFrames, x, y, m_nRow);
}

int CMahjongClientTile::MoveToMeld(int x, int y, int nChainedId)
{
    CAnimLock lock(TableAnimations());
    // A hand row becomes the meld row of the same side before the flight starts, so the tile
    // already flies in its meld size. Rows from TILE_ROW_MELD up stay as they are.
    if (m_nRow >= 0 && m_nRow < TILE_ROW_MELD)
        SetRowNoLock(m_nRow + TILE_ROW_MELD);
    return StartTimed(CARTOON_MOVE, 0, ANIMKIND_TILE_MELD, nChainedId, x, y, m_nRow);
}

int CMahjongClientTile::DiscardTo(int x, int y, int nRow, int nChainedId)
{
    CAnimLock lock(TableAnimations());
    return StartTimed(CARTOON_DISCARD, 0, ANIMKIND_TILE_DISCARD, nChainedId, x, y, nRow);
}

// The face-up flag travels as the user value. Step compares it with exactly 1, and any other value
// flies face down until the landing.
int CMahjongClientTile::DrawTo(int x, int y, int nRow, int bFaceUp)
{
    CAnimLock lock(TableAnimations());
    return StartTimed(CARTOON_DRAWTILE, 0, ANIMKIND_TILE_DRAW, bFaceUp, x, y, nRow);
}

int CMahjongClientTile::ShowTo(int x, int y, int nRow)
{
    CAnimLock lock(TableAnimations());
    // Tiles from these rows fly straight to their place; Step lets tiles from hand rows 0 to 3
    // step out of the row first.
    const int bStraight = m_nRow >= TILE_ROW_DISCARD && m_nRow <= TILE_ROW_SPARE;
    return StartTimed(CARTOON_SHOWTILE, 0, ANIMKIND_TILE_SHOW, bStraight, x, y, nRow);
}

int CMahjongClientTile::ShowWild()
{
    CAnimLock lock(TableAnimations());
    CThemeManager* pTheme = TableTheme();
    const POINT pt = pTheme ? pTheme->Point("MainWnd", "ptDecideHunTile") : POINT { m_nX, m_nY };
    return StartTimed(CARTOON_HUNTILE, 0, ANIMKIND_TILE_WILD, 0, pt.x, pt.y, TILE_ROW_SPARE);
}

// ---------------------------------------------------------------------------- animation events

void CMahjongClientTile::OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry)
{
    if (!pEntry)
        return;
    if (dwEvent == ANIMEVT_STEP) {
        // Steps of a motion that was cancelled or replaced are ignored, or two motions would pull
        // at the same tile.
        if (pEntry->nId == m_nMoveId)
            Step(pEntry);
    } else if (dwEvent == ANIMEVT_REMOVE) {
        // The end is handled for a cancelled motion too, because its chained animation, sound or
        // hold is still due.
        EndMove(pEntry);
    }
}

// Some phases add to the present position and others compute it from the end points. The adding
// phases count on one call for each frame; what rounding leaves over, EndMove puts right.
void CMahjongClientTile::Step(const AnimEntry* pEntry)
{
    const int f = static_cast<int>(pEntry->nFrame);
    const int n = static_cast<int>(pEntry->nFrames);
    if (f == 1) {
        // The resting place is drawn again without the tile.
        const RECT rc = m_rcRest;
        // Cleared once used, so the old place is handed over a single time. PaintAtRest records
        // the next one.
        SetRectEmpty(&m_rcRest);
        AddTableFrameLayers(LAYER_OVERLAY, IsRectEmpty(&rc) ? nullptr : &rc);
    }
    const int w = m_nCx;
    const int h = m_nCy;
    switch (pEntry->nKind) {
    case ANIMKIND_TILE_LIFT:
        m_nY = Toward(m_nY, m_nToY, 4);
        break;
    case ANIMKIND_TILE_SORT:
        // Up, across, down. With height 60 a step is 22, so three frames rise 66, which is the h +
        // 6 held while crossing. With 12 frames the tile crosses in frames 4 to 9 and comes down
        // in 10 to 12.
        if (f <= 3) {
            m_nX = m_nFromX;
            m_nY -= h / 3 + 2;
        } else if (f > n - 3) {
            m_nX = m_nToX;
            m_nY = Toward(m_nY, m_nToY, h / 3 + 2);
        } else {
            m_nX = Lerp(m_nFromX, m_nToX, f - 3, n - 6);
            m_nY = m_nFromY - h - 6;
        }
        break;
    case ANIMKIND_TILE_MOVE:
        // The user value is the number of waiting frames: with 4 of 12, frame 4 is still at the
        // start and frame 8 is halfway. Only x is moved here; a different y is reached in EndMove.
        if (f >= pEntry->nUser)
            m_nX = Lerp(m_nFromX, m_nToX, f - pEntry->nUser, n - pEntry->nUser);
        break;
    case ANIMKIND_TILE_MELD: {
        // Face-up and face-down meld rows step out the same way.
        int dx = 0, dy = 0;
        // The row modulo 4 is the screen side, and each side steps toward the middle of the table:
        // left goes right, top goes down, right goes left, own goes up. Rows outside the meld
        // range do not step out.
        switch (m_nRow >= TILE_ROW_MELD && m_nRow < TILE_ROW_WALL ? m_nRow % 4 : -1) {
        case 0:
            dx = 1;
            break;
        case 1:
            dy = 1;
            break;
        case 2:
            dx = -1;
            break;
        case 3:
            dy = -1;
            break;
        default:
            break;
        }
        if (f <= 3) {
            m_nX += dx * (w / 3);
            m_nY += dy * (h / 3);
        } else {
            // Three steps of a third make one body size, so the flight begins where the stepping
            // out ended.
            const int sx = m_nFromX + dx * w;
            const int sy = m_nFromY + dy * h;
            m_nX = Lerp(sx, m_nToX, f - 3, n - 3);
            m_nY = Lerp(sy, m_nToY, f - 3, n - 3);
        }
        break;
    }
    case ANIMKIND_TILE_DISCARD:
        if (f <= 3) {
            m_nX = m_nFromX;
            m_nY -= h / 3;
        } else {
            // The new row changes the tile's size, so the height is read again after it. The
            // bottom edge is what is interpolated: after the rise it lies at m_nFromY, and it ends
            // at m_nToY + h2. From 500 to 300 with h2 40 and 13 frames, frame 4 has the bottom at
            // 484 and the top at 444.
            SetRowNoLock(m_nToRow);
            const int h2 = m_nCy;
            m_nX = Lerp(m_nFromX, m_nToX, f - 3, n - 3);
            m_nY = Lerp(m_nFromY, m_nToY + h2, f - 3, n - 3) - h2;
        }
        break;
    case ANIMKIND_TILE_DRAW:
    case ANIMKIND_TILE_WILD:
        if (f <= 3) {
            m_nX = m_nFromX;
            m_nY -= 4;
        } else {
            int nRow = m_nToRow;
            // a draw that is not shown flies face down, in the wall's row of the same seat
            if (pEntry->nKind == ANIMKIND_TILE_DRAW && pEntry->nUser != 1 && nRow + TILE_ROW_WALL < TILE_ROWS)
                nRow += TILE_ROW_WALL;
            // The face-down row is for the flight only; EndMove sets m_nToRow, and the tile turns
            // over as it lands.
            SetRowNoLock(nRow);
            m_nX = Lerp(m_nFromX, m_nToX, f - 3, n - 3);
            // The 12 is the rise of the first three frames, 4 each.
            m_nY = Lerp(m_nFromY - 12, m_nToY, f - 3, n - 3);
        }
        break;
    case ANIMKIND_TILE_SHOW: {
        const int r = m_nFromRow;
        if (pEntry->nUser == 1 || r < 0 || r > 3) {
            if (f > 3)
                SetRowNoLock(m_nToRow);
            m_nX = Lerp(m_nFromX, m_nToX, f, n);
            m_nY = Lerp(m_nFromY, m_nToY, f, n);
            break;
        }
        CThemeManager* pTheme = TableTheme();
        const int d = pTheme ? pTheme->GetTileMetrics(r).nBodyHeight : h;
        // Three steps of e give the distance held during the crossing: height 60 gives 22 and so
        // 66, which is d + 6. Row 1 uses 6 and so the 18 below. Changing one of these without the
        // other makes the tile jump at frame 4.
        const int e = r == 1 ? 6 : (d + 6) / 3;
        if (f <= 3) {
            switch (r) {
            case 0:
                m_nX += e;
                break;
            case 1:
                m_nY += e;
                break;
            case 2:
                m_nX -= e;
                break;
            default:
                m_nY -= e;
                break;
            }
            break;
        }
        SetRowNoLock(m_nToRow);
        const BOOL bSide = r == 0 || r == 2; // side seats slide across in x and travel in y
        // The crossing ends at frame n - 3, which leaves three frames to close in on the target by
        // e each. A longer rest is covered in one go by EndMove.
        if (f <= n - 3) {
            if (bSide) {
                m_nX = r == 0 ? m_nFromX + d + 6 : m_nFromX - d - 6;
                m_nY = Lerp(m_nFromY, m_nToY, f - 3, n - 6);
            } else {
                m_nY = r == 1 ? m_nFromY + 18 : m_nFromY - d - 6;
                m_nX = Lerp(m_nFromX, m_nToX, f - 3, n - 6);
            }
        } else if (bSide) {
            m_nY = m_nToY;
            m_nX = Toward(m_nX, m_nToX, e);
        } else {
            m_nX = m_nToX;
            m_nY = Toward(m_nY, m_nToY, e);
        }
        break;
    }
    default:
        break;
    }
}

void CMahjongClientTile::EndMove(const AnimEntry* pEntry)
{
    // Only the current motion puts the tile on its target. CancelMove has set the id to 0, so a
    // cancelled motion leaves the position alone and goes on to FinishKind.
    if (m_nMoveId && pEntry->nId == m_nMoveId) {
        SetRowNoLock(m_nToRow);
        m_nX = m_nToX;
        m_nY = m_nToY;
        m_nMoveId = 0;
        const RECT rc = RestRect();
        AddTableFrameLayers(LAYER_OVERLAY, IsRectEmpty(&rc) ? nullptr : &rc);
    }
    FinishKind(pEntry->nKind, pEntry->nUser, pEntry->nId);
}

// The user value means something else for each kind, so only melds and discards may read it as the
// id of a chained animation. nMotionId is 0 for a landing without a flight.
void CMahjongClientTile::FinishKind(int nKind, int nUser, int nMotionId)
{
    switch (nKind) {
    case ANIMKIND_TILE_MELD:
    case ANIMKIND_TILE_DISCARD:
        // The chained animation waits for this landing, also when the flight was cut short or
        // skipped; 0 means that nothing is chained.
        if (nUser) {
            if (CAnimationMgr* pTable = TableAnimations())
                pTable->Start(nUser);
        }
        if (nKind == ANIMKIND_TILE_DISCARD)
            PostSoundToTableFrame(SOUNDKIND_SYSTEM, SYSSOUND_DISCARD);
        break;
    case ANIMKIND_TILE_DRAW:
        PostSoundToTableFrame(SOUNDKIND_SYSTEM, SYSSOUND_DRAW);
        // Releases only the hold this motion took, if any: a dealt tile's flight took none, and
        // a landing without a flight had no motion to hold for.
        if (nMotionId && nMotionId == m_nHoldMotion) {
            // Cleared before the message is posted, so that one hold is given back once.
            m_nHoldMotion = 0;
            PostToTableFrame(WM_MESSAGE_FLOW, 1, static_cast<LPARAM>(nMotionId));
        }
        break;
    case ANIMKIND_TILE_WILD:
        AddTableFrameLayers(LAYER_BACKGROUND); // the indicator belongs to the table drawing
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------- painting

void CMahjongClientTile::Draw(HDC hdc, AnimEntry*)
{
    // A tile in flight stays on the table.
    CTableAreaClip clip(hdc, TableTheme());
    Paint(hdc);
}

// Holds the lock through the whole painting, since the position, the row and the theme's scratch
// DC must not change halfway. Without a DC or a theme nothing is drawn.
void CMahjongClientTile::Paint(HDC hdc)
{
    CThemeManager* pTheme = TableTheme();
    if (!hdc || !pTheme)
        return;
    CAnimLock lock(TableAnimations());
    try {
        PaintNoLock(hdc, pTheme);
    } catch (...) {
        // a tile that cannot be painted is left out of this frame
    }
}

void CMahjongClientTile::PaintAtRest(HDC hdc)
{
    {
        CAnimLock lock(TableAnimations());
        // Remembers where the tile is drawn at rest, which the first step of its next motion needs
        // to have that place drawn again without it.
        m_rcRest = RestRect();
    }
    Paint(hdc);
}

// Empty without a theme or for a row out of range.
RECT CMahjongClientTile::BodyRect(int x, int y, int nRow)
{
    CThemeManager* pTheme = TableTheme();
    if (!pTheme || nRow < 0 || nRow >= TILE_ROWS)
        return RECT {};
    const TileMetrics& m = pTheme->GetTileMetrics(nRow);
    return RECT { x, y, x + m.nBodyWidth, y + m.nBodyHeight };
}

// Where the tile will lie once its motion has ended, or where it lies now when none is running.
RECT CMahjongClientTile::EndRect() const { return m_nMoveId ? BodyRect(m_nToX, m_nToY, m_nToRow) : RestRect(); }

void CMahjongClientTile::PaintNoLock(HDC hdc, CThemeManager* pTheme)
{
    if (m_nRow < 0 || m_nRow >= TILE_ROWS)
        return;
    HDC hdcScratch = pTheme->GetScratchDC();
    HBITMAP hbmBody = pTheme->GetTileBody(m_nRow);
    if (!hdcScratch || !hbmBody)
        return;
    const TileMetrics& m = pTheme->GetTileMetrics(m_nRow);
    const int w = m.nBodyWidth;
    const int h = m.nBodyHeight;
    // The tile is composed in the scratch DC, so a body larger than that is not drawn.
    if (w <= 0 || h <= 0 || w > CThemeManager::kScratchWidth || h > CThemeManager::kScratchHeight)
        return;
    // Outside the clip nothing of it would show: it is not composed at all.
    const RECT rcBody { m_nX, m_nY, m_nX + w, m_nY + h };
    if (!RectVisible(hdc, &rcBody))
        return;
    // A tile whose code is unknown is shown face down, as its seat's back, where its row has faces.
    const int nBackRow = m_nRow == TILE_ROW_LAST_DISCARD    ? TILE_ROW_BACK + TILE_ROW_LAST_DISCARD
        : m_nRow >= TILE_ROW_MELD && m_nRow < TILE_ROW_BACK ? m_nRow + (TILE_ROW_BACK - TILE_ROW_MELD)
                                                            : -1;
    // The meld rows map to the back row of the same side: TILE_ROW_MELD + 2 gives TILE_ROW_BACK +
    // 2. A blanked face is excluded, because it shows the blank cell and not a back.
    if (m_nCode == 0 && !m_bBlankFace && nBackRow >= 0 && pTheme->GetTileBody(nBackRow)) {
        PaintBack(hdc, pTheme, nBackRow);
        return;
    }
    // A body with nothing over it (a tile in the wall) goes onto its mask from the body itself:
    // a copy in the scratch DC would be the same picture, one copy more.
    if (!m_nMark && !pTheme->GetTileFace(m_nRow) && !IsWild() && m_bSelectable) {
        // The body sheet holds the picture in its first cell and the mask in the second, at x = w.
        // The AND cuts the outline out of the background and the OR fills it with the picture.
        pTheme->DrawBitmap(hdc, m_nX, m_nY, w, h, hbmBody, w, 0, SRCAND);
        pTheme->DrawBitmap(hdc, m_nX, m_nY, w, h, hbmBody, 0, 0, SRCPAINT);
        return;
    }
    HBITMAP hbmFace = pTheme->GetTileFace(m_nRow);
    int column = 0, line = 0;
    if (hbmFace && !GetFaceCell(&column, &line))
        return; // a tile without a face cell draws nothing at all
    // The picture depends on these alone: one composed before is drawn again as it is.
    const int nArrow = hbmFace && m_nArrow >= 0 && m_nArrow < 4 ? m_nArrow + 1 : 0;
    // Wild comes before unselectable, so a tile that is both gets the wild shade only.
    const int nShade = IsWild() ? 1 : !m_bSelectable ? 2 : 0;
    const DWORD nMark = m_nMark == 0 ? 0 : m_nMark == 1 ? 1 : 2;
    const DWORD dwKey = static_cast<DWORD>(m_nRow) | static_cast<DWORD>(column) << 5 | static_cast<DWORD>(line) << 9
        | nMark << 12 | static_cast<DWORD>(nArrow) << 14 | static_cast<DWORD>(nShade) << 17;
    BOOL bNew = FALSE;
    HDC hdcComposed = pTheme->SelectComposedTile(dwKey, w, h, &bNew);
    // A DC that is not new already holds the finished picture. With no DC at all the tile is
    // composed below and simply not kept.
    if (hdcComposed && !bNew) {
        pTheme->DrawBitmap(hdc, m_nX, m_nY, w, h, hbmBody, w, 0, SRCAND);
        BitBlt(hdc, m_nX, m_nY, w, h, hdcComposed, 0, 0, SRCPAINT);
        return;
    }
    pTheme->DrawBitmap(hdcScratch, 0, 0, w, h, hbmBody, 0, 0, SRCCOPY);

    // Drawn before the face, so the face covers the mark where they overlap. The bitmap holds two
    // marks side by side: the right half for mark 1, the left for any other.
    if (m_nMark) {
        if (HBITMAP hbmMark = pTheme->GetBitmap("ItemChangeMark.bmp")) {
            BITMAP bm {};
            if (GetObject(hbmMark, sizeof bm, &bm)) {
                const int half = bm.bmWidth / 2;
                pTheme->DrawBitmap(hdcScratch, (m.nFaceWidth - half) / 2 + 3, 0, half, bm.bmHeight, hbmMark,
                    m_nMark == 1 ? half : 0, 0, SRCCOPY);
            }
        }
    }

    if (hbmFace) {
        const int fw = m.nFaceWidth;
        const int fh = m.nFaceHeight;
        const int fy = 2 + pTheme->GetFaceOffset(m_nRow);
        // The cells of the sheet lie one pixel apart: with face width 30, column 5 starts at 155.
        pTheme->DrawBitmap(hdcScratch, 2, fy, fw, fh, hbmFace, column * (fw + 1), line * (fh + 1), SRCCOPY);
        if (m_nArrow >= 0 && m_nArrow < 4) {
            const BOOL bLarge = m_nRow % 4 == 3;
            HBITMAP hbmArrow = pTheme->GetBitmap(bLarge ? "tile\\gaintilemarkl.bmp" : "tile\\gaintilemarkm.bmp");
            BITMAP bm {};
            if (hbmArrow && GetObject(hbmArrow, sizeof bm, &bm)) {
                // The arrow bitmap has four columns and two lines, pictures above and masks below.
                // At 80 by 40, arrow 2 takes its mask from (40, 20) and its picture from (40, 0).
                const int cw = bm.bmWidth / 4;
                const int hh = bm.bmHeight / 2;
                const int ax = (fw - cw) / 2 + 2;
                const int ay = fy + (fh - hh) / 2 + 2;
                pTheme->DrawBitmap(hdcScratch, ax, ay, cw, hh, hbmArrow, m_nArrow * cw, hh, SRCAND);
                pTheme->DrawBitmap(hdcScratch, ax, ay, cw, hh, hbmArrow, m_nArrow * cw, 0, SRCPAINT);
            }
        }
    }

    // The shade comes last, so it also covers the mark, the face and the arrow.
    if (nShade == 1)
        Shade(hdcScratch, hdc, pTheme, hbmBody, 2, 60);
    else if (nShade == 2)
        Shade(hdcScratch, hdc, pTheme, hbmBody, 3, 70);
    // Kept with its shade, as the key includes it; the next tile with this key skips the
    // composing.
    if (hdcComposed)
        BitBlt(hdcComposed, 0, 0, w, h, hdcScratch, 0, 0, SRCCOPY);

    pTheme->DrawBitmap(hdc, m_nX, m_nY, w, h, hbmBody, w, 0, SRCAND);
    BitBlt(hdc, m_nX, m_nY, w, h, hdcScratch, 0, 0, SRCPAINT);
}

// The back row's body and mask, stretched over this row's cell: the own hand's tiles stand taller
// than the backs lying in a meld.
void CMahjongClientTile::PaintBack(HDC hdc, CThemeManager* pTheme, int nBackRow)
{
    const TileMetrics& m = pTheme->GetTileMetrics(m_nRow);
    const TileMetrics& b = pTheme->GetTileMetrics(nBackRow);
    HDC hdcScratch = pTheme->GetScratchDC();
    HDC hdcMem = pTheme->GetMemDC();
    if (!hdcMem || b.nBodyWidth <= 0 || b.nBodyHeight <= 0)
        return;
    const int w = m.nBodyWidth;
    const int h = m.nBodyHeight;
    // The theme's memory DC is shared, so the bitmap it held is put back after use; GDI also lets
    // a bitmap be selected into only one DC at a time.
    HGDIOBJ old = SelectObject(hdcMem, pTheme->GetTileBody(nBackRow));
    StretchBlt(hdcScratch, 0, 0, w, h, hdcMem, 0, 0, b.nBodyWidth, b.nBodyHeight, SRCCOPY);
    StretchBlt(hdc, m_nX, m_nY, w, h, hdcMem, b.nBodyWidth, 0, b.nBodyWidth, b.nBodyHeight, SRCAND);
    SelectObject(hdcMem, old);
    BitBlt(hdc, m_nX, m_nY, w, h, hdcScratch, 0, 0, SRCPAINT);
}

// Blends a body cell over the composed tile with a constant alpha.
void CMahjongClientTile::Shade(
    HDC hdcScratch, HDC hdcTarget, CThemeManager* pTheme, HBITMAP hbmBody, int nCell, BYTE nAlpha)
{
    const TileMetrics& m = pTheme->GetTileMetrics(m_nRow);
    const int w = m.nBodyWidth;
    const int h = m.nBodyHeight;
    // One alpha for the whole cell, without alpha per pixel: 60 of 255 lets the shade count for
    // about 24 percent and the tile for the rest.
    const BLENDFUNCTION bf { AC_SRC_OVER, 0, nAlpha, 0 };
    if (pTheme->IsWin9x()) {
        // the older systems blend only from a bitmap of the target's own kind
        HDC hdcTemp = CreateCompatibleDC(hdcTarget);
        HBITMAP hbmTemp = CreateCompatibleBitmap(hdcTarget, w, h);
        // If either object could not be created, the tile is shown without its shade.
        if (hdcTemp && hbmTemp) {
            HGDIOBJ old = SelectObject(hdcTemp, hbmTemp);
            pTheme->DrawBitmap(hdcTemp, 0, 0, w, h, hbmBody, nCell * w, 0, SRCCOPY);
            AlphaBlend(hdcScratch, 0, 0, w, h, hdcTemp, 0, 0, w, h, bf);
            // The bitmap has to leave the DC first, because GDI does not delete one that is still
            // selected.
            SelectObject(hdcTemp, old);
        }
        if (hbmTemp)
            DeleteObject(hbmTemp);
        if (hdcTemp)
            DeleteDC(hdcTemp);
        return;
    }
    HDC hdcMem = pTheme->GetMemDC();
    if (!hdcMem)
        return;
    HGDIOBJ old = SelectObject(hdcMem, hbmBody);
    AlphaBlend(hdcScratch, 0, 0, w, h, hdcMem, nCell * w, 0, w, h, bf);
    SelectObject(hdcMem, old);
}
