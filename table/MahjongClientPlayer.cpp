/*
 * Holds what one seat shows on the table: it turns slots of the hand, melds, discards and wall
 * into pixels, moves tile objects there and paints them with the seat's panel. Positions come from
 * theme entries for the seat's screen position, so that position must be set before tiles are laid
 * out. A move first lets the base class change the lists, then starts the tiles' motions, and may
 * add a waiting entry whose end posts a re-layout to the frame's window. The lists are shared with
 * the render thread and are mostly handled under the animation table's lock together with the
 * player's own.
 */
#include "table/MahjongClientPlayer.h"

#include "host/base/cstring.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/gdi/text.h"
#include "platform/AvatarWnd.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongTile.h"
#include "skin/GifAnimSet.h"
#include "table/GameMsgRecords.h"
#include "table/GameView.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientTile.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Order matters: the animation table's lock is taken first, then the player's. Code that holds the
// player's lock and then asks for the table's could deadlock with a thread that is inside this
// guard.
CPlayerListLock::CPlayerListLock(CMahJongPlayer* pPlayer)
    : m_pTable(TableAnimations())
    , m_pPlayer(pPlayer)
{
    if (m_pTable)
        m_pTable->Lock();
    m_pPlayer->Lock();
}

// Given back in the reverse order of the constructor. The table pointer is the one stored there,
// so the same table is unlocked even if the current one has changed since.
CPlayerListLock::~CPlayerListLock()
{
    m_pPlayer->Unlock();
    if (m_pTable)
        m_pTable->Unlock();
}

namespace {

CMahjongClientTile* Client(CMahJongTile* pTile) { return static_cast<CMahjongClientTile*>(pTile); }

// Without a theme, or with a row outside the table, the metrics are all zero. Callers need no
// test, but their slots then fall together on the first point.
const TileMetrics& Metrics(int nRow)
{
    static const TileMetrics s_none {};
    CThemeManager* pTheme = TableTheme();
    return pTheme && nRow >= 0 && nRow < TILE_ROWS ? pTheme->GetTileMetrics(nRow) : s_none;
}

// The step of a screen position's lines (flowers, items): down, left, up, right.
POINT StepOf(int nPos)
{
    // Indexed by screen position: 0 left, 1 top, 2 right, 3 own. The mask keeps any value inside
    // the four entries.
    static const POINT s_step[4] = { { 0, 1 }, { -1, 0 }, { 0, -1 }, { 1, 0 } };
    return s_step[nPos & 3];
}

// The way to the table's centre from a screen position's wall.
POINT CentreOf(int nPos)
{
    // Multiplied by a distance this moves a tile towards the centre; with a negative distance it
    // moves outwards, as StepShuffleStacks needs.
    static const POINT s_centre[4] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
    return s_centre[nPos & 3];
}

// A theme up to 800 pixels wide, or none, gives 16. GetFlowerSlotRect and DrawPanel must use the
// same unit, or the flowers and the multiplier would not line up.
int LayoutUnit(CThemeManager* pTheme) { return pTheme && pTheme->GetWidth() > 800 ? 12 : 16; }

} // namespace

CMahjongClientPlayer::CMahjongClientPlayer(int nSeat, int nPlayerCount)
    : CMahJongPlayer(nSeat, nPlayerCount)
    , m_nScreenPos(0)
    , m_nPanelAlpha(0)
    , m_nDiscardCols(9)
    , m_nDiscardRows(3)
    , m_nBankerCount(0)
    , m_bSavedAlpha(0)
    , m_nSavedAlpha(0)
    , m_bMarksSet(0)
    , m_dwClaimPermission(0)
    , m_bHandShown(0)
    , m_nMultiplier(-1)
    , m_nPlayerValue(0)
    , m_pGame(nullptr)
{
}

CMahjongClientPlayer::~CMahjongClientPlayer() = default;

// The discard grid depends on the game type: 6 by 5 gives 30 tiles a layer for type 1, 9 by 3
// gives 27 otherwise. A missing game object counts as another type than 1.
void CMahjongClientPlayer::Reset()
{
    CMahJongPlayer::Reset();
    m_nPanelAlpha = PANEL_ALPHA_DIM;
    const BOOL bType1 = m_pGame && m_pGame->GetGameType() == 1;
    m_nDiscardCols = bType1 ? 6 : 9;
    m_nDiscardRows = bType1 ? 5 : 3;
    m_bMarksSet = 0;
}

void CMahjongClientPlayer::SetReadyState(int nState, int bSelfDrawOnly, int bKongAllowed)
{
    // DrawTiles reads the ready state for the badge on the render thread, so the change is made
    // under the table's lock.
    CAnimLock lock(TableAnimations());
    CMahJongPlayer::SetReadyState(nState, bSelfDrawOnly, bKongAllowed);
}

// Only the value 1 means automatic play. The same member holds 4 once the seat has left.
int CMahjongClientPlayer::IsAutoPlay() { return m_nStateValue == 1; }

int CMahjongClientPlayer::FullHand() const
{
    // The game's hand size is used only within 1 to PLAYER_MAX_HAND; anything else, or no game,
    // counts as 14. Slot numbers depend on it, so it must not change while tiles are laid out.
    const int n = m_pGame ? m_pGame->GetFullHand() : 14;
    return n > 0 && n <= PLAYER_MAX_HAND ? n : 14;
}

void CMahjongClientPlayer::SetScreenPos(int nOwnOrder)
{
    CAnimLock lock(TableAnimations());
    const int nCount = m_pGame ? m_pGame->GetPlayerCount() : 4;
    const int mine = m_nOrder;
    if (nCount == 4) {
        // The own seat gives 3. With own order 1, order 2 gives (1 - 2 + 3) % 4 = 2, the right
        // side, order 3 gives 1, the top, and order 0 gives 0, the left.
        m_nScreenPos = ((nOwnOrder - mine + 3) % 4 + 4) % 4;
    } else if (nCount == 3) {
        if (mine == nOwnOrder) {
            m_nScreenPos = SCREEN_OWN;
        } else {
            // The seat after the own one gives r = 0 and sits right, the one before it gives r = 1
            // and sits left; the top stays empty. With own order 0, order 1 gives (1 + 2) % 3 = 0.
            const int r = ((mine - nOwnOrder + 2) % 3 + 3) % 3;
            m_nScreenPos = r == 1 ? SCREEN_LEFT : SCREEN_RIGHT;
        }
    } else if (nCount == 2) {
        m_nScreenPos = mine == nOwnOrder ? SCREEN_OWN : SCREEN_TOP;
    }
}

void CMahjongClientPlayer::SetState(int nBit, int nValue, const BYTE* pReadyPayload, size_t nReadyLen)
{
    // The render thread draws the badges from them.
    CAnimLock lock(TableAnimations());
    // This call only adds bits. A bit once set stays until other code writes m_nStateBits, as the
    // snapshot restore does.
    m_nStateBits |= nBit;
    if (nBit == PLAYER_STATE_LEFT)
        m_nStateValue = 4;
    else if (nBit == PLAYER_STATE_AUTOPLAY)
        m_nStateValue = nValue;
    else if (nBit == PLAYER_STATE_READY_MARK && pReadyPayload && nReadyLen >= 16) {
        // Read only when the payload has at least 16 bytes, since the last field ends at byte 16.
        // A shorter payload still sets the bit above.
        m_nVoiceSet = GetInt32(pReadyPayload + 4);
        m_bHandShown = GetInt32(pReadyPayload + 8);
        m_nPlayerValue = GetInt32(pReadyPayload + 12);
    }
}

// Mode 1 switches a temporary highlight: bDim FALSE starts it, TRUE ends it and brings the earlier
// alpha back. Any other mode sets the lasting alpha, dim or normal.
void CMahjongClientPlayer::SetPanelAlpha(BOOL bDim, int nMode)
{
    CAnimLock lock(TableAnimations());
    if (nMode == 1) {
        if (bDim) {
            if (m_bSavedAlpha)
                m_nPanelAlpha = m_nSavedAlpha;
            m_bSavedAlpha = 0;
        } else {
            // The earlier alpha is saved only at the first highlight. A second one in a row would
            // otherwise save the highlight itself, and ending it would change nothing.
            if (!m_bSavedAlpha)
                m_nSavedAlpha = m_nPanelAlpha;
            m_bSavedAlpha = 1;
            m_nPanelAlpha = PANEL_ALPHA_HIGHLIGHT;
        }
        return;
    }
    const BYTE n = bDim ? PANEL_ALPHA_DIM : PANEL_ALPHA_NORMAL;
    // During a highlight the new value goes into the saved one, so it shows when the highlight
    // ends. For example dimming a highlighted panel leaves it bright until mode 1 ends the
    // highlight.
    if (m_bSavedAlpha)
        m_nSavedAlpha = n;
    else
        m_nPanelAlpha = n;
}

// ------------------------------------------------------------------------------ slot geometry

POINT CMahjongClientPlayer::ThemePoint(const char* pszKey) const
{
    // The key is the name with the screen position added: "ptHandFirstTile" at position 3 becomes
    // "ptHandFirstTile3". Without a theme the point is the origin.
    CThemeManager* pTheme = TableTheme();
    char key[64];
    std::snprintf(key, sizeof key, "%s%d", pszKey, m_nScreenPos);
    return pTheme ? pTheme->Point("MainWnd", key) : POINT { 0, 0 };
}

RECT CMahjongClientPlayer::ThemeRect(const char* pszKey) const
{
    CThemeManager* pTheme = TableTheme();
    char key[64];
    std::snprintf(key, sizeof key, "%s%d", pszKey, m_nScreenPos);
    return pTheme ? pTheme->Rect("MainWnd", key) : RECT { 0, 0, 0, 0 };
}

// Slots count from the drawn tile: slot 0 is the drawn one, set 5 pixels apart, and slot H - 1
// lies on the theme's first point. The result is FALSE with a zero point for a slot outside the
// hand.
BOOL CMahjongClientPlayer::GetHandSlotPos(int nSlot, POINT* pt) const
{
    const int H = FullHand();
    if (!pt)
        return FALSE;
    *pt = { 0, 0 };
    if (nSlot < 0 || nSlot >= H)
        return FALSE;
    const POINT p0 = ThemePoint("ptHandFirstTile");
    const TileMetrics& m = Metrics(HandRow());
    // With H = 14, slot 13 gives k = 0, the first point, and slot 0 gives k = 13, the far end. The
    // own hand grows to the right from there, the right seat's upwards.
    const int k = H - nSlot - 1;
    const int extra = nSlot == 0 ? 5 : 0;
    switch (m_nScreenPos) {
    case SCREEN_LEFT:
        *pt = { p0.x, p0.y + k * m.nSpacing + extra };
        break;
    case SCREEN_TOP:
        *pt = { p0.x - k * m.nBodyWidth - extra, p0.y };
        break;
    case SCREEN_RIGHT:
        *pt = { p0.x, p0.y - k * m.nSpacing - extra };
        break;
    default:
        *pt = { p0.x + k * m.nBodyWidth + extra, p0.y };
        break;
    }
    return TRUE;
}

BOOL CMahjongClientPlayer::GetMeldSlotPos(int nTile, int nMeld, POINT* pt) const
{
    if (!pt)
        return FALSE;
    *pt = { 0, 0 };
    // -1 means the newest meld, so the meld must already be in the list. With no melds it stays -1
    // and the range test refuses it.
    if (nMeld == -1)
        nMeld = m_nMeldCount - 1;
    if (nTile < 0 || nTile > 3 || nMeld < 0 || nMeld >= PLAYER_MAX_MELDS)
        return FALSE;
    const POINT p0 = ThemePoint("ptShowFirstTile");
    const TileMetrics& t = Metrics(m_nScreenPos + TILE_ROW_MELD);
    const int w = t.nBodyWidth, h = t.nBodyHeight, s = t.nSpacing;
    const int i = nTile;
    switch (m_nScreenPos) {
    case SCREEN_LEFT: {
        // Tiles overlap by the spacing s, so a meld is 3 * (h - s) + s long, and 3 pixels part it
        // from the next. The fourth tile takes the middle one's place, raised by s: h - s - s.
        const int start = p0.y + nMeld * (3 * h - 2 * s + 3);
        *pt = { p0.x, i == 3 ? start + h - 2 * s : start + i * (h - s) };
        break;
    }
    case SCREEN_TOP: {
        // The opposite seat's melds run to the left, and within a meld tile 0 is the rightmost, as
        // seen from that seat.
        const int start = p0.x - nMeld * (3 * w + 5);
        *pt = i == 3 ? POINT { start + w, p0.y - s } : POINT { start + (2 - i) * w, p0.y };
        break;
    }
    case SCREEN_RIGHT: {
        // Melds run upwards here and tile 0 is the lowest of its meld, the reverse of the left
        // seat.
        const int start = p0.y - nMeld * (3 * h - 2 * s + 3);
        *pt = { p0.x, i == 3 ? start + h - 2 * s : start + (2 - i) * (h - s) };
        break;
    }
    default: {
        const int start = p0.x + nMeld * (3 * w + 5);
        *pt = i == 3 ? POINT { start + w, p0.y - s } : POINT { start + i * w, p0.y };
        break;
    }
    }
    return TRUE;
}

BOOL CMahjongClientPlayer::GetDiscardSlotPos(int nIndex, POINT* pt) const
{
    if (!pt)
        return FALSE;
    *pt = { 0, 0 };
    // The columns and rows are divisors below, so a grid without either has no slots.
    if (nIndex < 0 || nIndex >= PLAYER_MAX_DISCARDS || m_nDiscardCols <= 0 || m_nDiscardRows <= 0)
        return FALSE;
    const RECT rc = ThemeRect("rcDiscardTile");
    const TileMetrics& t = Metrics(m_nScreenPos + TILE_ROW_DISCARD);
    const int w = t.nBodyWidth, h = t.nBodyHeight, s = t.nSpacing;
    // For the side seats a run of m_nDiscardCols tiles lies across the screen; for the top and own
    // seats it goes up or down, and q moves sideways.
    const int c = nIndex % m_nDiscardCols;
    int q = nIndex / m_nDiscardCols;
    int layer = 0;
    if (q >= m_nDiscardRows) {
        // A full grid starts another layer on top. With 9 by 3, index 30 gives c = 3 and q = 3, so
        // layer 1 and row 0: it lies over tile 3, raised by one spacing.
        layer = q / m_nDiscardRows;
        q %= m_nDiscardRows;
    }
    switch (m_nScreenPos) {
    case SCREEN_LEFT:
        *pt = { rc.left + c * w, rc.bottom - (q + 1) * (h - s) };
        break;
    case SCREEN_TOP:
        *pt = { rc.left + q * w, rc.top + c * (h - s) };
        break;
    case SCREEN_RIGHT:
        *pt = { rc.right - (c + 1) * w, rc.top + q * (h - s) };
        break;
    default:
        *pt = { rc.right - (q + 1) * w, rc.bottom - (c + 1) * (h - s) };
        break;
    }
    pt->y -= layer * s;
    return TRUE;
}

BOOL CMahjongClientPlayer::GetWallSlotPos(int nStack, BOOL bUpper, POINT* pt) const
{
    if (!pt)
        return FALSE;
    *pt = { 0, 0 };
    const int n = m_nWallStacks;
    if (nStack < 0 || nStack >= n)
        return FALSE;
    const RECT rc = ThemeRect("rcTileWall");
    const BOOL bSide = m_nScreenPos == SCREEN_LEFT || m_nScreenPos == SCREEN_RIGHT;
    // The side walls and the top and bottom walls use tiles of different shape, hence two metric
    // rows.
    const TileMetrics& t = Metrics(bSide ? TILE_ROW_WALL : TILE_ROW_WALL + 3);
    // Stack 0 lies at the rectangle's start for the top and right seats, at its far end for the
    // left and own ones. With 17 stacks the own stack 0 gets k = 16, the rightmost.
    const int k = (m_nScreenPos == SCREEN_TOP || m_nScreenPos == SCREEN_RIGHT) ? nStack : n - nStack - 1;
    *pt = bSide ? POINT { rc.left, rc.top + k * (t.nBodyHeight - t.nSpacing) }
                : POINT { rc.left + k * t.nBodyWidth, rc.top };
    if (bUpper)
        pt->y -= t.nSpacing;
    return TRUE;
}

// ------------------------------------------------------------------------------------- layout

// Sorts a known hand (all tiles or all but the last); the player's lock is held.
int CMahjongClientPlayer::SortRange(BOOL bSortAll)
{
    // An unknown hand has no codes to sort by and keeps its order. The result is the number of
    // tiles sorted, 0 when nothing was done.
    if (!m_bHandKnown || m_nHandCount <= 1)
        return 0;
    const int n = bSortAll ? m_nHandCount : m_nHandCount - 1;
    // A stable sort keeps tiles that compare equal in their order, so they do not change places at
    // every layout.
    std::stable_sort(m_apHand, m_apHand + n,
        [](const CMahJongTile* a, const CMahJongTile* b) { return CompareHandTiles(a, b) < 0; });
    // A hand of 3n + 2 tiles (14, 11, 8) holds a current tile, and that is the last one. After
    // sorting all tiles it may be another object than before, which is why DrawTile sets it again.
    if (m_nHandCount % 3 == 2)
        m_pCurTile = m_apHand[m_nHandCount - 1];
    return n;
}

// Returns the longest motion's time in milliseconds, 0 when nothing is animated. The sorting
// happens inside the same lock as the placing, so no frame shows the new order in old places.
int CMahjongClientPlayer::LayOutHand(BOOL bAnimate, BOOL bSortAll)
{
    CPlayerListLock lock(this);
    SortRange(bSortAll);
    const int nCount = m_nHandCount;
    // Without a current tile slot 0 stays empty: 13 tiles fill slots 1 to 13, 14 tiles fill 0 to
    // 13.
    const int nFirst = nCount % 3 == 2 ? 0 : 1;
    int nLongest = 0;
    // The last tile takes the first slot and the walk goes backwards through the hand, because
    // slots count from the drawn end. A missing tile still uses up its slot.
    for (int i = nCount - 1, slot = nFirst; i >= 0; --i, ++slot) {
        CMahjongClientTile* pTile = Client(m_apHand[i]);
        POINT pt;
        if (!pTile || !GetHandSlotPos(slot, &pt))
            continue;
        if (!bAnimate) {
            // A motion still under way is ended first, so that it cannot carry the tile off the
            // place set here.
            pTile->CancelMove();
            pTile->SetImageRow(HandRow());
            pTile->SetPos(pt.x, pt.y);
            continue;
        }
        pTile->SetImageRow(HandRow());
        int nMs;
        // Only the drawn tile of a full hand flies in as a draw; the others slide, as does slot 0
        // of a shorter hand.
        if (slot == 0 && nCount == FullHand())
            nMs = pTile->DrawTo(pt.x, pt.y, HandRow(), 1);
        else
            nMs = pTile->SlideTo(pt.x, pt.y, 0);
        nLongest = std::max(nLongest, nMs);
    }
    return nLongest;
}

void CMahjongClientPlayer::MoveToDrawnSlot(int nCode)
{
    CPlayerListLock lock(this);
    int at = -1;
    // Searched from the end, so of several tiles with the code the last one is taken. Without a
    // match the hand stays as it is.
    for (int i = m_nHandCount - 1; i >= 0; --i) {
        if (m_apHand[i] && m_apHand[i]->IsCode(nCode)) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    CMahJongTile* pTile = m_apHand[at];
    // The tiles behind the found one close up and it goes to the end: from index 5 of 14, tiles 6
    // to 13 become 5 to 12 and the found one becomes 13. The order before index 5, and its slots,
    // stay.
    for (int i = at; i < m_nHandCount - 1; ++i)
        m_apHand[i] = m_apHand[i + 1];
    m_apHand[m_nHandCount - 1] = pTile;
    if (m_nHandCount % 3 == 2)
        m_pCurTile = pTile;
    // Slots count from the last tile: every tile from the old place on takes its new one.
    const int nFirst = m_nHandCount % 3 == 2 ? 0 : 1;
    for (int i = at; i < m_nHandCount; ++i) {
        POINT pt;
        if (GetHandSlotPos(nFirst + m_nHandCount - 1 - i, &pt))
            Client(m_apHand[i])->SetPos(pt.x, pt.y);
    }
}

void CMahjongClientPlayer::LayHandOpen(BOOL bNormal, BOOL bFaceUp)
{
    if (bNormal) {
        LayOutHand(FALSE, FALSE);
        return;
    }
    CPlayerListLock lock(this);
    const int nRow = m_nScreenPos + (bFaceUp ? TILE_ROW_MELD : TILE_ROW_BACK);
    const POINT line = ThemePoint("ptShowFirstTile");
    const BOOL bSide = m_nScreenPos == SCREEN_LEFT || m_nScreenPos == SCREEN_RIGHT;
    for (int i = 0; i < m_nHandCount; ++i) {
        CMahjongClientTile* pTile = Client(m_apHand[i]);
        if (!pTile)
            continue;
        pTile->CancelMove();
        pTile->SetImageRow(nRow);
        // Only the coordinate across the hand's line changes, and the one along it is kept. The
        // tiles must therefore already stand in their slots, which is why OpenHandForResult lays
        // the hand out first.
        if (bSide)
            pTile->SetPos(line.x, pTile->m_nY);
        else
            pTile->SetPos(pTile->m_nX, line.y);
    }
}

void CMahjongClientPlayer::AddDealtTiles(CMahJongTile** ppTiles, int n)
{
    if (!ppTiles)
        return;
    const int H = FullHand();
    for (int i = 0; i < n; ++i) {
        CMahjongClientTile* pTile = Client(ppTiles[i]);
        if (!pTile)
            continue;
        int nSlot;
        {
            // Locked for each tile rather than for the whole batch, so the render thread can draw
            // between two tiles.
            CPlayerListLock lock(this);
            if (m_nHandCount >= PLAYER_MAX_HAND)
                return;
            // Taken before the tile is added: the first tile of a 14-tile hand gets slot 13, the
            // theme's first point, and the fourteenth gets slot 0.
            nSlot = H - m_nHandCount - 1;
            AddToHand(pTile);
        }
        POINT pt;
        pTile->SetImageRow(HandRow());
        if (GetHandSlotPos(nSlot, &pt))
            pTile->DrawTo(pt.x, pt.y, HandRow(), m_bHandKnown ? 1 : 0);
    }
}

// Puts a hand without a current tile back into its slots, starting at slot 1, and returns how many
// tiles had to be moved. A 3n + 2 hand is left alone, since it has a tile in the drawn slot.
int CMahjongClientPlayer::ResetHandSlots()
{
    CPlayerListLock lock(this);
    if (m_nHandCount % 3 == 2)
        return 0;
    int nFixed = 0;
    for (int i = m_nHandCount - 1, slot = 1; i >= 0; --i, ++slot) {
        CMahjongClientTile* pTile = Client(m_apHand[i]);
        POINT pt;
        if (!pTile || !GetHandSlotPos(slot, &pt))
            continue;
        // A raised tile sits at its x but above the row: it goes back too.
        if (pTile->m_nX != pt.x || pTile->m_nY != pt.y || pTile->m_nRow != HandRow()) {
            pTile->CancelMove();
            pTile->SetImageRow(HandRow());
            pTile->SetPos(pt.x, pt.y);
            ++nFixed;
        }
    }
    return nFixed;
}

void CMahjongClientPlayer::RelayoutAfterTheme()
{
    {
        // This scope ends before LayOutHand, which takes the same guard for itself.
        CPlayerListLock lock(this);
        for (int i = 0; i < m_nDiscardCount && i < PLAYER_MAX_DISCARDS; ++i) {
            CMahjongClientTile* pTile = Client(m_apDiscard[i]);
            POINT pt;
            if (pTile && GetDiscardSlotPos(i, &pt)) {
                pTile->CancelMove();
                pTile->SetImageRow(m_nScreenPos + TILE_ROW_DISCARD);
                pTile->SetPos(pt.x, pt.y);
            }
        }
        for (int m = 0; m < m_nMeldCount; ++m) {
            for (int i = 0; i < 4; ++i) {
                CMahjongClientTile* pTile = Client(m_apMeld[m][i]);
                POINT pt;
                if (pTile && GetMeldSlotPos(i, m, &pt)) {
                    pTile->CancelMove();
                    // A meld tile keeps its own row, because a concealed kong can have tiles on
                    // the face-up row beside ones on the back row. Discards above get their row
                    // from the screen position instead.
                    pTile->SetImageRow(pTile->m_nRow);
                    pTile->SetPos(pt.x, pt.y);
                }
            }
        }
    }
    LayOutHand(FALSE, FALSE);
}

void CMahjongClientPlayer::OpenHandForResult(const ResultRecord& result)
{
    if (m_nSeat < 0 || m_nSeat >= GAME_MAX_SEATS)
        return;
    // The record's count is capped at the hand's capacity, so that the codes of one seat cannot
    // run past the list.
    const int n = std::min(result.anHandCount[m_nSeat], static_cast<int>(PLAYER_MAX_HAND));
    // A drawn round has no winner, whatever seat the record names.
    const BOOL bWinner = result.nWinner == m_nSeat && !result.bDrawn;
    // Set before the layout below, because SortRange leaves an unknown hand unsorted.
    m_bHandKnown = 1;
    {
        CPlayerListLock lock(this);
        // No more codes are written than there are tiles on the table. The winning tile's code is
        // passed only for the winner; the other hands get 0.
        SetHand(result.anHand[m_nSeat], std::min(n, m_nHandCount), bWinner ? result.nWinTile : 0);
    }
    // The order matters: all tiles are sorted into their slots, the winning tile is then pulled
    // out to the drawn end, and the hand is last laid on the open line, which relies on those
    // positions.
    LayOutHand(FALSE, TRUE);
    if (bWinner && result.nWinTile)
        MoveToDrawnSlot(result.nWinTile);
    LayHandOpen(FALSE, TRUE);
}

// ------------------------------------------------------------------------------ snapshot restore

namespace {

// Offsets of the table snapshot's payload.
enum {
    // Most fields are arrays of one 32-bit value a seat, so seat 2's hand count is at 152 + 4 * 2
    // = 160. Larger blocks have a stride of their own: 208 bytes of melds, 192 of discards and 32
    // of flowers a seat.
    SNAP_STATE_BITS = 84,
    SNAP_READY = 100,
    SNAP_HAND_SHOWN = 132,
    SNAP_PLAYER_VALUE = 140,
    SNAP_SELF_DRAW = 144,
    SNAP_KONG_ALLOWED = 148,
    SNAP_HAND_COUNT = 152,
    SNAP_HAND_CODES = 168,
    SNAP_MELD_COUNT = 248,
    SNAP_MELDS = 264,
    SNAP_DISCARD_COUNT = 1096,
    SNAP_DISCARDS = 1112,
    SNAP_FLOWER_COUNT = 1880,
    SNAP_FLOWERS = 1896,
    SNAP_SCORE = 2024,
    SNAP_COUNTERS = 2040,
    SNAP_CALL_INDEX = 2088,
    SNAP_MELD_SOURCES = 2104,
    SNAP_BANKER_COUNT = 2296,
    SNAP_MELDS_A_SEAT = 4,
};

int Field(const BYTE* p, int nOffset) { return GetInt32(p + nOffset); }
int SeatField(const BYTE* p, int nOffset, int nSeat) { return GetInt32(p + nOffset + 4 * nSeat); }

} // namespace

// Looks at one seat's counts and sources without changing anything. Each count is bounded by the
// list it will fill, and a call index of -1 is allowed and marks no discard.
BOOL CMahjongClientPlayer::CheckSnapshotSeat(const BYTE* p, size_t nLen, int nSeat)
{
    if (!p || nLen < SNAPSHOT_BYTES || nSeat < 0 || nSeat > 3)
        return FALSE;
    const int nHand = SeatField(p, SNAP_HAND_COUNT, nSeat);
    const int nMelds = SeatField(p, SNAP_MELD_COUNT, nSeat);
    const int nDiscards = SeatField(p, SNAP_DISCARD_COUNT, nSeat);
    const int nFlowers = SeatField(p, SNAP_FLOWER_COUNT, nSeat);
    const int nCall = SeatField(p, SNAP_CALL_INDEX, nSeat);
    if (nHand < 0 || nHand > PLAYER_MAX_HAND || nMelds < 0 || nMelds > SNAP_MELDS_A_SEAT || nDiscards < 0
        || nDiscards > PLAYER_MAX_DISCARDS || nFlowers < 0 || nFlowers > PLAYER_MAX_FLOWERS || nCall < -1
        || nCall >= PLAYER_MAX_DISCARDS)
        return FALSE;
    for (int m = 0; m < nMelds; ++m) {
        // A seat has 48 bytes here and a meld 8: the claimed code, then the source seat. Seat 1,
        // meld 2 has its source at 2104 + 48 + 16 + 4 = 2172.
        const int nSource = Field(p, SNAP_MELD_SOURCES + 48 * nSeat + 8 * m + 4);
        if (nSource < 0 || nSource > 3)
            return FALSE;
    }
    return TRUE;
}

BOOL CMahjongClientPlayer::RestoreFromSnapshot(const BYTE* p, size_t nLen, int nOwnSeat)
{
    const int seat = m_nSeat;
    // Checked before the first write, so a refused snapshot leaves the seat as it was.
    if (!m_pGame || !CheckSnapshotSeat(p, nLen, seat))
        return FALSE;
    m_nStateBits = SeatField(p, SNAP_STATE_BITS, seat);
    m_nReadyState = SeatField(p, SNAP_READY, seat);
    // A seat with this bit gets no tiles from the snapshot: it shows a normal panel, and the
    // scores and counters below are not read either.
    if (m_nStateBits & PLAYER_STATE_READY_MARK) {
        m_nPanelAlpha = PANEL_ALPHA_NORMAL;
        return TRUE;
    }
    const int pos = m_nScreenPos;
    const int nHand = SeatField(p, SNAP_HAND_COUNT, seat);
    // 14 tiles start at slot 13 and end at slot 0; 13 tiles also start at 13 but end at slot 1,
    // leaving the drawn slot empty.
    const int nFirstSlot = nHand % 3 == 2 ? nHand - 1 : nHand;
    for (int i = 0; i < nHand; ++i) {
        // Tiles are real wall objects taken from the front, so the wall shrinks by what the seat
        // holds. They carry no code yet; a known hand gets its codes at the end. An empty wall
        // ends the loop.
        CMahjongClientTile* pTile = Client(m_pGame->TakeShownWallTile(1, 0));
        if (!pTile)
            break;
        pTile->SetImageRow(pos);
        POINT pt;
        if (GetHandSlotPos(nFirstSlot - i, &pt))
            pTile->SetPos(pt.x, pt.y);
        AddToHand(pTile);
    }
    const int nDiscards = SeatField(p, SNAP_DISCARD_COUNT, seat);
    const int nCall = SeatField(p, SNAP_CALL_INDEX, seat);
    for (int i = 0; i < nDiscards; ++i) {
        CMahjongClientTile* pTile = Client(m_pGame->TakeShownWallTile(1, 0));
        if (!pTile)
            break;
        const int nCode = Field(p, SNAP_DISCARDS + 192 * seat + 4 * i);
        pTile->SetCode(nCode);
        pTile->SetImageRow(pos + TILE_ROW_DISCARD);
        POINT pt;
        if (GetDiscardSlotPos(i, &pt))
            pTile->SetPos(pt.x, pt.y);
        // For a declared ready seat the discards up to and including the call index lose the
        // selectable mark: with index 4 these are discards 0 to 4.
        if ((m_nReadyState == 1 || m_nReadyState == 2) && i <= nCall)
            pTile->m_bSelectable = 0;
        AddDiscard(pTile);
        m_pGame->CountSeenTile(pTile);
        // The seen count and the shown count are kept separately, so a tile laid open here is
        // added to both.
        m_pGame->AddShownTiles(nCode, 1);
    }
    const int nMelds = SeatField(p, SNAP_MELD_COUNT, seat);
    for (int m = 0; m < nMelds; ++m) {
        // A meld takes 52 bytes: 12 for each of four tiles, of which the code comes first, then
        // the type at 48. Four melds make the seat's 208.
        const BYTE* meld = p + SNAP_MELDS + 208 * seat + 52 * m;
        const int nType = GetInt32(meld + 48);
        const int nClaimed = Field(p, SNAP_MELD_SOURCES + 48 * seat + 8 * m);
        const int nSource = Field(p, SNAP_MELD_SOURCES + 48 * seat + 8 * m + 4);
        CMahjongClientPlayer* pSource = m_pGame->GetClientPlayer(nSource);
        // The arrow holds the screen position of the seat the tile came from, or -1 without one. A
        // chow puts it on the tile with the claimed code, a pung on the middle tile, an exposed
        // kong on the fourth.
        const int nArrow = pSource ? pSource->m_nScreenPos : -1;
        const BOOL bKong = nType == MELD_EXPOSED_KONG || nType == MELD_CONCEALED_KONG;
        const int nRow = pos + (nType == MELD_CONCEALED_KONG ? TILE_ROW_BACK : TILE_ROW_MELD);
        CMahJongTile* apTiles[4] = {};
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            CMahjongClientTile* pTile = Client(m_pGame->TakeShownWallTile(1, 0));
            if (!pTile)
                break;
            const int nCode = GetInt32(meld + 12 * i);
            pTile->SetCode(nCode);
            pTile->SetImageRow(nRow);
            if (nType == MELD_CHOW ? (nCode && pTile->IsCode(nClaimed)) : (nType == MELD_PUNG && i == 1))
                pTile->m_nArrow = nArrow;
            m_pGame->CountSeenTile(pTile);
            m_pGame->AddShownTiles(nCode, 1);
            apTiles[n++] = pTile;
        }
        // Fewer than three tiles means the wall ran out: the unfinished meld is not added and no
        // further one is tried.
        if (n < 3)
            break;
        if (bKong) {
            // A kong's fourth tile comes from the wall's other end, as the flowers below do, while
            // its first three come from the front.
            CMahjongClientTile* pTile = Client(m_pGame->TakeShownWallTile(0, 0));
            if (pTile) {
                const int nCode = GetInt32(meld + 36);
                pTile->SetCode(nCode);
                // Unlike the first three, whose row follows the type, the fourth tile goes by its
                // code: a concealed kong with a code here shows this one tile open, and with code
                // 0 its back.
                pTile->SetImageRow(pos + (nCode ? TILE_ROW_MELD : TILE_ROW_BACK));
                if (nType == MELD_EXPOSED_KONG)
                    pTile->m_nArrow = nArrow;
                m_pGame->CountSeenTile(pTile);
                m_pGame->AddShownTiles(nCode, 1);
                apTiles[n++] = pTile;
            }
        }
        // Positions can only be set now, because they depend on the index the meld got. A negative
        // index leaves the tiles where they were.
        const int nIndex = AddMeld(nType, apTiles, n);
        for (int i = 0; i < n && nIndex >= 0; ++i) {
            POINT pt;
            if (GetMeldSlotPos(i, nIndex, &pt))
                Client(apTiles[i])->SetPos(pt.x, pt.y);
        }
    }
    const int nFlowers = SeatField(p, SNAP_FLOWER_COUNT, seat);
    for (int i = 0; i < nFlowers; ++i) {
        CMahjongClientTile* pTile = Client(m_pGame->TakeShownWallTile(0, 0));
        if (!pTile)
            break;
        pTile->SetCode(Field(p, SNAP_FLOWERS + 32 * seat + 4 * i));
        AddFlowerTile(pTile);
        m_pGame->CountSeenTile(pTile);
    }
    m_nScore = SeatField(p, SNAP_SCORE, seat);
    m_nWins = SeatField(p, SNAP_COUNTERS, seat);
    m_nLosses = SeatField(p, SNAP_COUNTERS + 16, seat);
    m_nDraws = SeatField(p, SNAP_COUNTERS + 32, seat);
    // Only the banker's seat, named at payload offset 28, gets the count; for the others 0 hides
    // the banker line in DrawPanel.
    m_nBankerCount = seat == Field(p, 28) ? Field(p, SNAP_BANKER_COUNT) : 0;
    if (seat == nOwnSeat) {
        const int nShown = Field(p, SNAP_HAND_SHOWN);
        m_bHandShown = nShown;
        m_nPlayerValue = Field(p, SNAP_PLAYER_VALUE);
        m_bSelfDrawOnly = Field(p, SNAP_SELF_DRAW);
        m_bKongAllowed = Field(p, SNAP_KONG_ALLOWED);
        ITableFrame* pFrame = GetTableFrame();
        const BOOL bOnlooker = pFrame && pFrame->IsOnlooker();
        // An onlooker who may not see the hand keeps it unknown and its codes are not read.
        if (bOnlooker && !nShown) {
            m_bHandKnown = 0;
        } else {
            int anCodes[DEAL_MAX_CODES] = {};
            const int n = std::min(nHand, static_cast<int>(DEAL_MAX_CODES));
            for (int i = 0; i < n; ++i)
                anCodes[i] = Field(p, SNAP_HAND_CODES + 4 * i);
            // the first code is the drawn tile: it goes last, where a 3n + 2 hand keeps it
            int anOrdered[DEAL_MAX_CODES] = {};
            // For 14 codes the order becomes 1 to 13, then 0. For 13 codes there is no drawn tile
            // and the order stays.
            for (int i = 0; i < n; ++i)
                anOrdered[i] = n % 3 == 2 ? anCodes[(i + 1) % n] : anCodes[i];
            m_bHandKnown = 1;
            // The hand is marked known first, and the drawn code is passed separately so that it
            // can be told from an equal tile in the hand.
            SetHand(anOrdered, n, n % 3 == 2 ? anCodes[0] : 0);
            for (int i = 0; i < m_nHandCount; ++i)
                m_pGame->CountSeenTile(m_apHand[i]);
        }
        LayOutHand(FALSE, FALSE);
    }
    return TRUE;
}

// ------------------------------------------------------------------------------- wall stacks

void CMahjongClientPlayer::PlaceWallStack(
    BOOL bUpper, int nStack, CMahJongTile** ppWall, CMahJongTile** ppDisplay, int dx, int dy)
{
    if (!m_pGame || !ppWall || !ppDisplay)
        return;
    // Two places a stack, the upper tile first: with a wall start of 34, stack 3 has its upper
    // tile at 40 and its lower at 41.
    const int nSlot = m_pGame->GetWallStart(this) + 2 * nStack + (bUpper ? 0 : 1);
    const int nLength = m_pGame->m_nWallLength;
    if (nStack < 0 || nStack >= m_nWallStacks || nSlot < 0 || nSlot >= nLength || nSlot >= OBJ_MAX_TILES)
        return;
    // A tile enters the display table only when its stack is placed, which lets the wall appear
    // stack by stack. An empty wall place clears its display place too.
    ppDisplay[nSlot] = ppWall[nSlot];
    CMahjongClientTile* pTile = Client(ppDisplay[nSlot]);
    POINT pt;
    if (pTile && GetWallSlotPos(nStack, bUpper, &pt)) {
        pTile->SetImageRow(m_nScreenPos + TILE_ROW_WALL);
        pTile->SetPos(pt.x + dx, pt.y + dy);
    }
}

// Shows the wall growing from its middle to both ends as f goes from 0 to F. Each step places the
// whole range again, so a skipped step leaves no gap.
void CMahjongClientPlayer::StepShuffleStacks(int f, int F)
{
    if (!m_pGame || F <= 0)
        return;
    const int n = m_nWallStacks;
    int first, last;
    if (n % 2) {
        // With 17 stacks m is 8: half way k is 4 and stacks 4 to 12 stand, at f = F all of 0 to
        // 16.
        const int m = (n - 1) / 2;
        const int k = f * m / F;
        first = m - k;
        last = m + k;
    } else {
        // An even wall starts with its two middle stacks: for 18 these are 8 and 9. At f = F the
        // right end computes to 9 + 9 = 18, one too many, which the clamp below brings back to 17.
        first = (n - 1) / 2 - f * ((n - 1) / 2) / F;
        last = (n + 1) / 2 + f * ((n + 1) / 2) / F;
    }
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    const POINT c = CentreOf(m_nScreenPos);
    for (int j = first; j <= last; ++j) {
        // The stacks are built 80 pixels outside their resting place, away from the centre;
        // SlideWall brings them in by the same distance.
        PlaceWallStack(TRUE, j, m_pGame->m_apWall, m_pGame->GetWallDisplay(), -80 * c.x, -80 * c.y);
        PlaceWallStack(FALSE, j, m_pGame->m_apWall, m_pGame->GetWallDisplay(), -80 * c.x, -80 * c.y);
    }
}

void CMahjongClientPlayer::SlideWall(int f)
{
    // The eight steps add up to 80: two of 15, four of 10, two of 5, so the wall slows down as it
    // arrives. The sum must match the offset in StepShuffleStacks, and each step must run once.
    static const int s_step[8] = { 15, 15, 10, 10, 10, 10, 5, 5 };
    if (!m_pGame || f < 1 || f > 8)
        return;
    const int v = s_step[f - 1];
    const POINT c = CentreOf(m_nScreenPos);
    const int nStart = m_pGame->GetWallStart(this);
    CMahJongTile** ppDisplay = m_pGame->GetWallDisplay();
    for (int i = 0; i < 2 * m_nWallStacks; ++i) {
        const int nSlot = nStart + i;
        if (nSlot >= 0 && nSlot < OBJ_MAX_TILES && ppDisplay[nSlot])
            Client(ppDisplay[nSlot])->MoveBy(v * c.x, v * c.y);
    }
}

// Puts every stack straight at its resting place without an offset, and fills this seat's part of
// the display table from the wall.
void CMahjongClientPlayer::PlaceAllStacks()
{
    if (!m_pGame)
        return;
    for (int j = 0; j < m_nWallStacks; ++j) {
        PlaceWallStack(TRUE, j, m_pGame->m_apWall, m_pGame->GetWallDisplay(), 0, 0);
        PlaceWallStack(FALSE, j, m_pGame->m_apWall, m_pGame->GetWallDisplay(), 0, 0);
    }
}

// ------------------------------------------------------------------------------------ accessors

CMahjongClientTile* CMahjongClientPlayer::GetHandTile(int i) const
{
    // An index outside the list gives null, so callers can ask without knowing the count. No lock
    // is taken here.
    return i >= 0 && i < m_nHandCount && i < PLAYER_MAX_HAND ? Client(m_apHand[i]) : nullptr;
}

CMahjongClientTile* CMahjongClientPlayer::GetMeldTile(int nMeld, int nTile) const
{
    return nMeld >= 0 && nMeld < m_nMeldCount && nMeld < PLAYER_MAX_MELDS && nTile >= 0 && nTile < 4
        ? Client(m_apMeld[nMeld][nTile])
        : nullptr;
}

int CMahjongClientPlayer::GetMeldType(int nMeld) const
{
    // 0 stands for no such meld.
    return nMeld >= 0 && nMeld < m_nMeldCount && nMeld < PLAYER_MAX_MELDS ? m_anMeldType[nMeld] : 0;
}

CMahjongClientTile* CMahjongClientPlayer::GetFlowerTile(int i) const
{
    return i >= 0 && i < m_nFlowerCount && i < PLAYER_MAX_FLOWERS ? Client(m_apFlower[i]) : nullptr;
}

CMahjongClientTile* CMahjongClientPlayer::GetDiscardTile(int i) const
{
    return i >= 0 && i < m_nDiscardCount && i < PLAYER_MAX_DISCARDS ? Client(m_apDiscard[i]) : nullptr;
}

// -------------------------------------------------------------------------------------- drawing

namespace {

void PaintResting(CMahJongTile* p, HDC hdc)
{
    CMahjongClientTile* pTile = Client(p);
    if (pTile && !pTile->IsMoving())
        pTile->PaintAtRest(hdc);
}

} // namespace

void CMahjongClientPlayer::DrawTiles(HDC hdc)
{
    CThemeManager* pTheme = TableTheme();
    if (!hdc || !pTheme)
        return;
    // Held over the whole drawing, flowers and items included, so that tiles cannot change lists
    // half way and be painted twice or not at all.
    CPlayerListLock lock(this);
    try {
        const int pos = m_nScreenPos;
        // Discards, layer over layer.
        const int nPerLayer = m_nDiscardCols * m_nDiscardRows;
        const int nDiscards = std::min(m_nDiscardCount, static_cast<int>(PLAYER_MAX_DISCARDS));
        for (int base = 0; nPerLayer > 0 && base < nDiscards; base += nPerLayer) {
            for (int qi = 0; qi < m_nDiscardRows; ++qi) {
                // For the left seat the last row lies furthest up, so q counts down and rows are
                // painted from the top of the screen downwards. The right seat counts its columns
                // down to paint from left to right.
                const int q = (pos == SCREEN_LEFT || pos == SCREEN_OWN) ? m_nDiscardRows - 1 - qi : qi;
                for (int ci = 0; ci < m_nDiscardCols; ++ci) {
                    const int c = pos == SCREEN_RIGHT ? m_nDiscardCols - 1 - ci : ci;
                    const int k = base + q * m_nDiscardCols + c;
                    if (k < nDiscards)
                        PaintResting(m_apDiscard[k], hdc);
                }
            }
        }
        // Melds; each fourth tile over its three.
        const BOOL bBackwards = pos == SCREEN_TOP || pos == SCREEN_RIGHT;
        const int nMelds = std::min(m_nMeldCount, static_cast<int>(PLAYER_MAX_MELDS));
        for (int mi = 0; mi < nMelds; ++mi) {
            // The top seat's melds run leftwards and the right seat's upwards; going backwards
            // paints them from left to right and from top to bottom. The tiles within a meld and
            // the hand follow the same rule.
            const int m = bBackwards ? nMelds - 1 - mi : mi;
            for (int ti = 0; ti < 3; ++ti)
                PaintResting(m_apMeld[m][bBackwards ? 2 - ti : ti], hdc);
            PaintResting(m_apMeld[m][3], hdc);
        }
        const int nHand = std::min(m_nHandCount, static_cast<int>(PLAYER_MAX_HAND));
        for (int hi = 0; hi < nHand; ++hi)
            PaintResting(m_apHand[bBackwards ? nHand - 1 - hi : hi], hdc);
        // The state badge.
        int nFrame = -1;
        // One badge at most, by rank: left, offline, automatic play, declared ready, ready state
        // 3. A seat that is ready but offline therefore shows the offline picture.
        if (m_nStateBits & PLAYER_STATE_LEFT)
            nFrame = 1;
        else if (m_nStateBits & PLAYER_STATE_OFFLINE)
            nFrame = 2;
        else if (m_nStateBits & PLAYER_STATE_AUTOPLAY)
            nFrame = 0;
        else if (m_nReadyState == 1 || m_nReadyState == 2)
            nFrame = 4;
        else if (m_nReadyState == 3)
            nFrame = 3;
        HBITMAP hbmState = pTheme->GetBitmap("default\\state.bmp");
        BITMAP bm {};
        if (nFrame >= 0 && hbmState && GetObject(hbmState, sizeof bm, &bm)) {
            const RECT rc = ThemeRect("rcState");
            // The picture holds five frames side by side, and magenta is its transparent colour.
            const int w = bm.bmWidth / 5;
            pTheme->DrawTransparent(hdc, rc.left, rc.top, w, bm.bmHeight, hbmState, nFrame * w, 0, RGB(255, 0, 255));
        }
    } catch (...) {
        // what was drawn stays; the lock is given back by its guard
    }
    // A block of its own, so that a failure among the tiles or the badge does not keep the flowers
    // and items from being drawn.
    try {
        DrawFlowersAndItems(hdc, pTheme);
    } catch (...) {
    }
}

BOOL CMahjongClientPlayer::GetFlowerSlotRect(int i, RECT* prc) const
{
    if (!prc)
        return FALSE;
    *prc = { 0, 0, 0, 0 };
    CThemeManager* pTheme = TableTheme();
    if (!pTheme || i < 0 || i >= PLAYER_MAX_FLOWERS)
        return FALSE;
    const RECT rcFlower = ThemeRect("rcFlower");
    const int fw = rcFlower.right - rcFlower.left;
    const int fh = rcFlower.bottom - rcFlower.top;
    const POINT step = StepOf(m_nScreenPos);
    const int d = LayoutUnit(pTheme);
    int nBack = 0; // how far against the step, in pixels
    if (m_pGame && (m_pGame->GetOptions() & GAMEOPT_MULTIPLIER)) {
        const int m = m_nMultiplier;
        // The shorter the multiplier text, the further back the flowers start: with d = 12, one
        // digit gives 36 pixels, two give 24, three give 12 and four give none. The unset value -1
        // counts as one digit.
        nBack = m <= 9 ? 3 * d : m < 100 ? 2 * d : m < 1000 ? d : 0;
    } else {
        const RECT rcMul = ThemeRect("rcMultiple");
        nBack = step.y ? rcMul.bottom - rcMul.top : rcMul.right - rcMul.left;
    }
    // Without a banker count DrawPanel moves the multiplier off this line, which frees one more
    // unit.
    if (m_nBankerCount == 0)
        nBack += d;
    // For the own seat the step is (1, 0): flower i stands at left - nBack + i * fw. The other
    // seats run in their own direction by the same formula.
    const int x = rcFlower.left - step.x * nBack + i * step.x * fw;
    const int y = rcFlower.top - step.y * nBack + i * step.y * fh;
    *prc = { x, y, x + fw, y + fh };
    return TRUE;
}

void CMahjongClientPlayer::DrawFlowersAndItems(HDC hdc, CThemeManager* pTheme)
{
    const int pos = m_nScreenPos;
    const POINT step = StepOf(pos);
    RECT rc0;
    GetFlowerSlotRect(0, &rc0);
    // The step to the next flower with its sign; one of the two is 0 because the line runs either
    // across or down.
    const int sx = step.x * (rc0.right - rc0.left), sy = step.y * (rc0.bottom - rc0.top);
    HBITMAP hbmFlower = pTheme->GetBitmap("flower.bmp");
    BITMAP bm {};
    const int nFlowers = std::min(m_nFlowerCount, static_cast<int>(PLAYER_MAX_FLOWERS));
    if (hbmFlower && GetObject(hbmFlower, sizeof bm, &bm)) {
        const int half = bm.bmWidth / 2;
        for (int i = 0; i < nFlowers; ++i) {
            RECT rc;
            GetFlowerSlotRect(i, &rc);
            // The right half of the picture is the mask, the left half the flower. AND clears the
            // flower's shape in the background and OR then puts the colours in, so the order of
            // the two calls matters.
            pTheme->DrawBitmap(hdc, rc.left, rc.top, half, bm.bmHeight, hbmFlower, half, 0, SRCAND);
            pTheme->DrawBitmap(hdc, rc.left, rc.top, half, bm.bmHeight, hbmFlower, 0, 0, SRCPAINT);
        }
    }
    // The items follow straight after the last flower, so they move along as flowers are added.
    const POINT at { rc0.left + nFlowers * sx, rc0.top + nFlowers * sy };
    ITableFrame* pFrame = GetTableFrame();
    if (!pFrame)
        return;
    CAnimLock lock(TableAnimations());
    int anItems[8] = {};
    const int nItems = std::min(pFrame->GetSeatItems(pos, anItems, 8), 8);
    static const POINT s_shift[4] = { { 0, 5 }, { -5, 0 }, { 0, -8 }, { 5, 0 } };
    POINT box { at.x + s_shift[pos].x, at.y + s_shift[pos].y };
    for (int i = 0; i < nItems; ++i) {
        const char* pszPicture = anItems[i] == ITEM_DOUBLE ? "DoubleState.bmp"
            : anItems[i] == ITEM_TORTOISE                  ? "TortoiseState.bmp"
                                                           : nullptr;
        // An item without a picture takes up no place; the next one moves up.
        if (!pszPicture)
            continue;
        // One 25-pixel frame for each screen position. The boxes lie 30 apart, which leaves a gap
        // of 5.
        if (HBITMAP hbm = pTheme->GetBitmap(pszPicture))
            pTheme->DrawTransparent(hdc, box.x, box.y, 25, 25, hbm, pos * 25, 0, RGB(255, 0, 255));
        box.x += 30 * step.x;
        box.y += 30 * step.y;
    }
}

void CMahjongClientPlayer::DrawPanel(HDC hdc)
{
    ITableFrame* pFrame = GetTableFrame();
    CThemeManager* pTheme = TableTheme();
    CAvatarWnd* pAvatar = pFrame ? pFrame->GetAvatarWnd(m_nSeat) : nullptr;
    if (!hdc || !pTheme || !pAvatar)
        return;
    try {
        const int pos = m_nScreenPos;
        const RECT rc = ThemeRect("rcAvatar");
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        // The avatar shows its whole portrait from kAvatarPortrait pixels on; a smaller panel
        // gets it drawn at that size and scaled down, not cut.
        const int nMin = std::min(w, h);
        // The smaller side is raised to kAvatarPortrait and the other grows in proportion: a panel
        // of 60 by 90 is drawn at P by 1.5 P, where P is that constant. An empty panel is not
        // scaled, which avoids a division by zero.
        const int cw = nMin > 0 && nMin < kAvatarPortrait ? w * kAvatarPortrait / nMin : w;
        const int ch = nMin > 0 && nMin < kAvatarPortrait ? h * kAvatarPortrait / nMin : h;
        HDC hdcScratch = pTheme->GetScratchDC();
        // A canvas larger than the scratch bitmap is not drawn at all, but the names and the rest
        // of the panel still are.
        if (w > 0 && h > 0 && cw <= CThemeManager::kScratchWidth && ch <= CThemeManager::kScratchHeight && hdcScratch) {
            CAnimLock lock(TableAnimations());
            // The table behind the panel is copied in first and the avatar drawn over it. Parts
            // the avatar leaves free then blend to the same background.
            StretchBlt(hdcScratch, 0, 0, cw, ch, hdc, rc.left, rc.top, w, h, SRCCOPY);
            pAvatar->DrawTo(CDC::FromHandle(hdcScratch), 0, 0, cw, ch);
            const BLENDFUNCTION bf { AC_SRC_OVER, 0, m_nPanelAlpha, 0 };
            // The scaled copy needs room to the right of the full-size one in the same bitmap.
            // Without that room AlphaBlend does the scaling itself.
            if ((cw != w || ch != h) && cw + w <= CThemeManager::kScratchWidth) {
                // Scaled down smoothly beside itself, then blended as it is.
                const int nOldMode = SetStretchBltMode(hdcScratch, HALFTONE);
                StretchBlt(hdcScratch, cw, 0, w, h, hdcScratch, 0, 0, cw, ch, SRCCOPY);
                SetStretchBltMode(hdcScratch, nOldMode);
                AlphaBlend(hdc, rc.left, rc.top, w, h, hdcScratch, cw, 0, w, h, bf);
            } else {
                AlphaBlend(hdc, rc.left, rc.top, w, h, hdcScratch, 0, 0, cw, ch, bf);
            }
        }
        DrawNames(hdc, pTheme);
        // Any other wind value means none is shown. The four winds lie side by side, each as wide
        // as the target rectangle.
        if (m_nWind >= 0 && m_nWind < 4) {
            char name[16];
            std::snprintf(name, sizeof name, "wind%d.bmp", pos);
            const RECT rcWind = ThemeRect("rcDoorWind");
            const int ww = rcWind.right - rcWind.left;
            if (HBITMAP hbm = pTheme->GetBitmap(name))
                pTheme->DrawBitmap(
                    hdc, rcWind.left, rcWind.top, ww, rcWind.bottom - rcWind.top, hbm, m_nWind * ww, 0, SRCCOPY);
        }
        const int d = LayoutUnit(pTheme);
        const POINT toTable = CentreOf(pos);
        if ((m_pGame && (m_pGame->GetOptions() & GAMEOPT_MULTIPLIER)) && m_nMultiplier != -1) {
            CString fmt;
            fmt.LoadString(IDS_PANEL_MULTIPLIER);
            char text[64];
            std::snprintf(text, sizeof text, "%s",
                static_cast<LPCSTR>(
                    FormatChecked(fmt.IsEmpty() ? "x%d" : static_cast<LPCSTR>(fmt), "d", m_nMultiplier)));
            const RECT rcMul = ThemeRect("rcMultiple");
            int x = rcMul.left, y = rcMul.top;
            // Without a banker line the multiplier moves one unit towards the table.
            // GetFlowerSlotRect makes the matching shift for the flowers.
            if (m_nBankerCount == 0) {
                x += toTable.x * d;
                y += toTable.y * d;
            }
            DrawRotatedText(hdc, text, 22, 300, pTheme->IsWin9x() ? IDS_PANEL_FACE_OLD : IDS_PANEL_FACE, x, y, FALSE);
        }
        if (m_nBankerCount != 0) {
            CString text;
            text.LoadString(IDS_PANEL_BANKER);
            const POINT pt = ThemePoint("ptEastWin");
            DrawRotatedText(hdc, text, 12, 400, IDS_PANEL_BANKER_FACE, pt.x, pt.y, TRUE);
            // The count goes 12 pixels below the banker text as the seat reads it. For the own
            // seat a is 0, so y grows by 12; for the left seat a is three quarter turns and x
            // shrinks by 12.
            const double a = (3 - pos) * 1.57079632675;
            double x = pt.x + 12 * std::sin(a), y = pt.y + 12 * std::cos(a);
            // A single digit moves 3 pixels along the reading direction so that it stands centred
            // under the text: for the own seat x grows by 3.
            if (m_nBankerCount < 10) {
                x += 3 * std::cos(a);
                y -= 3 * std::sin(a);
            }
            char count[16];
            std::snprintf(count, sizeof count, "%d", m_nBankerCount);
            DrawRotatedText(hdc, count, 12, 400, IDS_PANEL_BANKER_FACE, static_cast<int>(x), static_cast<int>(y), TRUE);
        }
    } catch (...) {
    }
}

// Fills one line for the top and own seats and two for the side seats, so both arrays need room
// for two. The sizes are measured with the font selected in hdc, which the caller must set first.
// Names too long for 48 bytes are cut.
int CMahjongClientPlayer::GetNameLines(HDC hdc, char (*pszLines)[48], RECT* prcLines) const
{
    const int pos = m_nScreenPos;
    const RECT rc = ThemeRect("rcAvatar");
    int nLines = 1;
    if (pos == SCREEN_TOP || pos == SCREEN_OWN) {
        std::snprintf(pszLines[0], 48, "%s[%s]", m_szNickName, m_szUserName);
    } else {
        std::snprintf(pszLines[0], 48, "[%s]", m_szUserName);
        std::snprintf(pszLines[1], 48, "%s", m_szNickName);
        nLines = 2;
    }
    SIZE size {};
    GetTextExtentPoint32(hdc, pszLines[0], static_cast<int>(std::strlen(pszLines[0])), &size);
    const int lineHeight = size.cy;
    // Above the panel for the opposite seat, below it otherwise; 2 pixels apart either way.
    int y = pos == SCREEN_TOP ? rc.top - lineHeight - 2 : rc.bottom + 2;
    for (int i = 0; i < nLines; ++i, y += lineHeight) {
        GetTextExtentPoint32(hdc, pszLines[i], static_cast<int>(std::strlen(pszLines[i])), &size);
        // Centred on the panel, but not pushed past the left edge of the window when the name is
        // wider than the panel allows.
        const int x = std::max(0, static_cast<int>(rc.left + (rc.right - rc.left - size.cx) / 2));
        prcLines[i] = { x, y, x + size.cx, y + lineHeight };
    }
    return nLines;
}

void CMahjongClientPlayer::DrawNames(HDC hdc, CThemeManager* pTheme)
{
    // Selected before GetNameLines, which measures with it; otherwise the lines would be centred
    // for another font.
    HGDIOBJ oldFont = SelectObject(hdc, pTheme->GetFont(THEMEFONT_NORMAL));
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(hdc, RGB(128, 171, 193));
    char lines[2][48] = {};
    RECT rcLines[2] {};
    const int nLines = GetNameLines(hdc, lines, rcLines);
    for (int i = 0; i < nLines; ++i)
        TextOut(hdc, rcLines[i].left, rcLines[i].top, lines[i], static_cast<int>(std::strlen(lines[i])));
    SetTextColor(hdc, oldColour);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

void CMahjongClientPlayer::DrawRotatedText(
    HDC hdc, const char* psz, int nHeight, int nWeight, int nFaceId, int x, int y, BOOL bAa)
{
    LOGFONT lf {};
    lf.lfHeight = nHeight;
    lf.lfWeight = nWeight;
    // In tenths of a degree: the own seat gets 0, the right 900, the top 1800 and the left 2700,
    // so the text reads upright from each seat.
    lf.lfEscapement = lf.lfOrientation = 2700 - 900 * m_nScreenPos;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfQuality = bAa ? ANTIALIASED_QUALITY : DEFAULT_QUALITY;
    CString face;
    face.LoadString(nFaceId);
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", static_cast<const char*>(face));
    HFONT hFont = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(hdc, hFont);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(hdc, RGB(3, 217, 249));
    TextOut(hdc, x, y, psz, static_cast<int>(std::strlen(psz)));
    SetTextColor(hdc, oldColour);
    SetBkMode(hdc, oldMode);
    // The font must be out of the device context before it is deleted.
    SelectObject(hdc, old);
    if (hFont)
        DeleteObject(hFont);
}

// ------------------------------------------------------------------ hit tests and selection

CMahjongClientTile* CMahjongClientPlayer::HitTestHand(const POINT* pt)
{
    if (!pt)
        return nullptr;
    // The box is that of a hand running to the right, as the own seat's does; the 5 covers the gap
    // before the drawn tile. It is a quick test before the lock is taken.
    const POINT p0 = ThemePoint("ptHandFirstTile");
    const TileMetrics& m = Metrics(HandRow());
    // The 16 pixels above the row catch a raised tile.
    if (pt->x < p0.x || pt->x > p0.x + FullHand() * m.nBodyWidth + 5 || pt->y < p0.y - 16
        || pt->y > p0.y + m.nBodyHeight)
        return nullptr;
    CPlayerListLock lock(this);
    for (int i = 0; i < m_nHandCount && i < PLAYER_MAX_HAND; ++i) {
        CMahjongClientTile* pTile = Client(m_apHand[i]);
        // A tile on another row, such as a hand laid open for the result, cannot be hit.
        if (pTile && pTile->m_nRow == HandRow() && pTile->HitTest(pt))
            return pTile;
    }
    return nullptr;
}

// Makes the tiles with the given codes selectable and the others not. Without codes every tile
// becomes selectable and the result is TRUE; with codes it is TRUE only when exactly n tiles
// matched.
BOOL CMahjongClientPlayer::SelectByCodes(const int* pCodes, int n)
{
    CPlayerListLock lock(this);
    int nFound = 0;
    for (int i = 0; i < m_nHandCount && i < PLAYER_MAX_HAND; ++i) {
        CMahjongClientTile* pTile = Client(m_apHand[i]);
        if (!pTile)
            continue;
        BOOL bIn = !pCodes;
        for (int k = 0; pCodes && k < n && !bIn; ++k)
            bIn = pTile->IsCode(pCodes[k]);
        pTile->m_bSelectable = bIn ? 1 : 0;
        nFound += pCodes && bIn;
    }
    return !pCodes || nFound == n;
}

// Marks the first tile with the code and returns it, or null when the hand has none. The flag set
// with it lets ClearTileMarks skip the walk when nothing was marked.
CMahjongClientTile* CMahjongClientPlayer::SetTileMark(int nCode, int nValue)
{
    CPlayerListLock lock(this);
    for (int i = 0; i < m_nHandCount && i < PLAYER_MAX_HAND; ++i) {
        CMahjongClientTile* pTile = Client(m_apHand[i]);
        if (pTile && pTile->IsCode(nCode)) {
            pTile->m_nMark = nValue;
            m_bMarksSet = 1;
            return pTile;
        }
    }
    return nullptr;
}

void CMahjongClientPlayer::ClearTileMarks()
{
    CPlayerListLock lock(this);
    if (!m_bMarksSet)
        return;
    for (int i = 0; i < m_nHandCount && i < PLAYER_MAX_HAND; ++i)
        if (CMahjongClientTile* pTile = Client(m_apHand[i]))
            pTile->m_nMark = 0;
    m_bMarksSet = 0;
}

// Adds to the counts already there, so the caller clears them first. Tiles without a code, as in a
// hidden hand, are left out.
void CMahjongClientPlayer::CountHandKinds(int* pCounts)
{
    if (!pCounts)
        return;
    CPlayerListLock lock(this);
    for (int i = 0; i < m_nHandCount && i < PLAYER_MAX_HAND; ++i) {
        if (!m_apHand[i] || !m_apHand[i]->m_nCode)
            continue;
        const int k = CMahJongObj::GetKindIndex(m_apHand[i]->m_nCode);
        if (k >= 0 && k < OBJ_SHOWN_KINDS)
            pCounts[k]++;
    }
}

CMahJongTile* CMahjongClientPlayer::ChooseDiscard()
{
    CPlayerListLock lock(this);
    // A discard is chosen only from a known hand with a current tile, 3n + 2 in number; otherwise
    // the answer is null.
    if (!m_bHandKnown || m_nHandCount % 3 != 2)
        return nullptr;
    return ChooseDiscardTile(m_apHand, m_nHandCount, m_pCurTile);
}

// ------------------------------------------------------------------------------------ moves

namespace {

void Pause(int nMs)
{
    if (ITableFrame* pFrame = GetTableFrame())
        pFrame->PauseMessages(nMs);
}

} // namespace

// A kind-41 entry of the player: added (and started when asked); its id, or 0.
void CMahjongClientPlayer::FollowUp(int nPeriod, int nFrames, BOOL bStart, int* pId)
{
    ITableFrame* pFrame = GetTableFrame();
    *pId = 0;
    if (!pFrame)
        return;
    AnimParam p;
    p.z = 10;
    // The entry draws nothing: it removes itself after its frames, and the event of that removal
    // makes OnAnimEvent post the re-layout.
    p.nMode = ANIMMODE_REMOVE;
    p.dwEventMask = ANIMEVT_REMOVE;
    p.pListener = this;
    p.nKind = ANIMKIND_PLAYER_WAIT;
    // Period and frame count are at least 1, so a theme without timings still gives an entry that
    // ends.
    p.nPeriod = nPeriod > 0 ? nPeriod : 1;
    p.nFrames = nFrames > 0 ? nFrames : 1;
    *pId = pFrame->AddAnimation(&p);
    if (bStart && *pId)
        pFrame->StartAnimation(*pId);
}

void CMahjongClientPlayer::AddFlower(CMahJongTile* pTile)
{
    CMahJongPlayer::AddFlower(pTile);
    CMahjongClientTile* pClient = Client(pTile);
    if (!pClient)
        return;
    // The re-layout entry is added but not started; its id goes along with the flight. A hidden
    // hand needs none, since it has no order to restore.
    int nFollow = 0;
    if (m_bHandKnown)
        FollowUp(31, 1, FALSE, &nFollow);
    const RECT rc = ThemeRect("rcDoorWind");
    int nMs = pClient->DiscardTo(rc.left, rc.top, m_nScreenPos + TILE_ROW_DISCARD, nFollow);
    // The messages also wait for the hand's sorting after the flight, so the next move does not
    // meet tiles still on their way.
    if (m_bHandKnown) {
        CThemeManager* pTheme = TableTheme();
        const CartoonTiming sort = pTheme ? pTheme->GetTiming(CARTOON_SORT) : CartoonTiming { 1, 1 };
        nMs += sort.nInterval * sort.nLoops;
    }
    Pause(nMs);
}

void CMahjongClientPlayer::DrawTile(CMahJongTile* pTile, int nDrawKind)
{
    CMahJongPlayer::DrawTile(pTile, nDrawKind);
    CMahjongClientTile* pDrawn = Client(pTile);
    if (!pDrawn)
        return;
    if (m_pGame)
        m_pGame->ForgetWallTile(pDrawn);
    const int H = FullHand();
    int nSlot = 0;
    int nCount = 0;
    {
        CPlayerListLock lock(this);
        nCount = m_nHandCount;
        // In a hand that is not full the drawn tile is sorted in at once and the others slide to
        // make room. In a full hand it stays in slot 0, apart from the rest.
        if (nCount != H && m_bHandKnown) {
            CThemeManager* pTheme = TableTheme();
            const CartoonTiming draw = pTheme ? pTheme->GetTiming(CARTOON_DRAWTILE) : CartoonTiming { 1, 1 };
            const CartoonTiming move = pTheme ? pTheme->GetTiming(CARTOON_MOVE) : CartoonTiming { 1, 1 };
            // The sliding tiles get extra frames so that the drawn one has come part of the way:
            // with more than 8 draw loops of 20 ms the delay is 100 ms, which at a move interval
            // of 25 ms makes 4.
            const int nDelay = draw.nLoops > 8 ? 5 * draw.nInterval : 0;
            const int nExtra = move.nInterval > 0 ? nDelay / move.nInterval : 0;
            SortRange(TRUE);
            // SortRange may have named the last tile as the current one, so the drawn tile is set
            // again.
            m_pCurTile = pTile;
            for (int i = nCount - 1, slot = 0; i >= 0; --i, ++slot) {
                CMahjongClientTile* t = Client(m_apHand[i]);
                POINT pt;
                if (t == pDrawn) {
                    nSlot = slot;
                    continue;
                }
                if (t && GetHandSlotPos(slot, &pt)) {
                    t->SetImageRow(HandRow());
                    t->SlideTo(pt.x, pt.y, nExtra);
                }
            }
        }
        // A hidden hand keeps its order: the drawn tile takes the drawn slot.
    }
    // The landing tile lets the messages go on; one that never flies must not hold them. The
    // tile learns it holds them before its flight can land.
    ITableFrame* pFrame = GetTableFrame();
    int nMotion = 0;
    POINT pt;
    const BOOL bSlot = GetHandSlotPos(nSlot, &pt);
    {
        // Starting the flight and telling the tile what it holds happen under one lock. If the
        // tile could land in between, it would release nothing and the messages would stay held.
        CAnimLock lock(TableAnimations());
        if (bSlot)
            pDrawn->DrawTo(pt.x, pt.y, HandRow(), nCount != H ? 1 : 0);
        nMotion = pFrame ? pDrawn->GetMoveId() : 0;
        if (nMotion)
            pDrawn->SetHoldMotion(nMotion);
    }
    if (nMotion)
        pFrame->HoldMessagesForMotion(nMotion);
}

void CMahjongClientPlayer::Discard(CMahJongTile* pTile, int nFlag)
{
    // Read before the base class takes the tile out, since m_pCurTile may change there.
    const BOOL bDrawn = pTile && pTile == m_pCurTile;
    CMahJongPlayer::Discard(pTile, nFlag);
    CMahjongClientTile* pClient = Client(pTile);
    if (!pClient)
        return;
    // The hand closes up only when a tile left from its middle. Throwing the drawn tile away
    // leaves the others in their slots, so no re-layout is asked for.
    int nFollow = 0;
    if (!nFlag && m_bHandKnown && !bDrawn)
        FollowUp(31, 1, FALSE, &nFollow);
    {
        CAnimLock lock(TableAnimations());
        pClient->m_nMark = nFlag;
    }
    POINT pt;
    // The base class has already added the tile, so its slot is the last one. A discard without a
    // slot does not fly and does not pause the messages.
    if (!GetDiscardSlotPos(m_nDiscardCount - 1, &pt))
        return;
    Pause(pClient->DiscardTo(pt.x, pt.y, m_nScreenPos + TILE_ROW_DISCARD, nFollow));
}

void CMahjongClientPlayer::Chow(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat)
{
    CMahJongPlayer::Chow(pClaimed, ppTiles, nFromSeat);
    if (!ppTiles)
        return;
    // Used for the arrow on the claimed tile; without a game or a source seat there is none.
    CMahjongClientPlayer* pSource = m_pGame ? m_pGame->GetClientPlayer(nFromSeat) : nullptr;
    int nMs = 0;
    for (int i = 0; i < 3; ++i) {
        CMahjongClientTile* t = Client(ppTiles[i]);
        POINT pt;
        // -1 asks for the newest meld, which the base call above has just added; the motion would
        // go to the wrong place if it came first.
        if (!t || !GetMeldSlotPos(i, -1, &pt))
            continue;
        t->SetImageRow(m_nScreenPos);
        nMs = t->MoveToMeld(pt.x, pt.y, 0);
        if (t == pClaimed && pSource)
            t->m_nArrow = pSource->m_nScreenPos;
    }
    CThemeManager* pTheme = TableTheme();
    int nFollow = 0;
    // The hand is laid out again after two frames of three show intervals each: at 30 ms that is 2
    // * 90 = 180 ms. It starts at once and does not wait for the tiles to land.
    FollowUp(3 * (pTheme ? pTheme->GetTiming(CARTOON_SHOWTILE).nInterval : 1), 2, TRUE, &nFollow);
    Pause(nMs);
}

void CMahjongClientPlayer::Pung(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat)
{
    CMahJongPlayer::Pung(pClaimed, ppTiles, nFromSeat);
    if (!ppTiles)
        return;
    CMahjongClientPlayer* pSource = m_pGame ? m_pGame->GetClientPlayer(nFromSeat) : nullptr;
    int nMs = 0;
    for (int i = 0; i < 3; ++i) {
        CMahjongClientTile* t = Client(ppTiles[i]);
        POINT pt;
        if (!t || !GetMeldSlotPos(i, -1, &pt))
            continue;
        t->SetImageRow(m_nScreenPos);
        nMs = t->MoveToMeld(pt.x, pt.y, 0);
        // A pung's tiles are alike, so the arrow goes on the middle one whichever was claimed,
        // while Chow marks the claimed tile itself.
        if (i == 1 && pSource)
            t->m_nArrow = pSource->m_nScreenPos;
    }
    CThemeManager* pTheme = TableTheme();
    int nFollow = 0;
    FollowUp(3 * (pTheme ? pTheme->GetTiming(CARTOON_SHOWTILE).nInterval : 1), 2, TRUE, &nFollow);
    Pause(nMs);
}

// nCount 1 adds a single tile to a pung already on the table; otherwise ppTiles holds the tiles of
// a whole new kong. The base class updates the melds first, and the search below finds which one
// it was.
void CMahjongClientPlayer::Kong(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nCount, int nFromSeat)
{
    CMahJongPlayer::Kong(pClaimed, ppTiles, nCount, nFromSeat);
    if (!ppTiles || nCount < 1)
        return;
    CMahjongClientPlayer* pSource = m_pGame ? m_pGame->GetClientPlayer(nFromSeat) : nullptr;
    int nMeld = -1;
    {
        CPlayerListLock lock(this);
        for (int m = 0; m < m_nMeldCount && nMeld < 0; ++m)
            for (int i = 0; i < 4; ++i)
                if (m_apMeld[m][i] == ppTiles[nCount == 1 ? 0 : 3] && ppTiles[nCount == 1 ? 0 : 3])
                    nMeld = m;
    }
    // Without a matching meld there is no place to fly to, so the motion and the pause are left
    // out.
    if (nMeld < 0)
        return;
    int nMs = 0;
    if (nCount == 1) {
        CMahjongClientTile* t = Client(ppTiles[0]);
        POINT pt;
        if (t && GetMeldSlotPos(3, nMeld, &pt)) {
            t->SetImageRow(m_nScreenPos);
            nMs = t->MoveToMeld(pt.x, pt.y, 0);
        }
    } else {
        for (int i = 0; i < 4 && i < nCount; ++i) {
            CMahjongClientTile* t = Client(ppTiles[i]);
            POINT pt;
            if (!t || !GetMeldSlotPos(i, nMeld, &pt))
                continue;
            // With a claimed tile the whole kong lies open. A concealed one shows backs, apart
            // from wild tiles and, when the hand is known, the fourth tile on top.
            const BOOL bFaceUp = t == pClaimed || pClaimed || t->IsWild() || (i == 3 && m_bHandKnown);
            t->SetImageRow(bFaceUp ? m_nScreenPos : m_nScreenPos + TILE_ROW_BACK);
            nMs = t->MoveToMeld(pt.x, pt.y, 0);
        }
    }
    if (GetMeldType(nMeld) == MELD_EXPOSED_KONG) {
        CMahjongClientTile* pMiddle = GetMeldTile(nMeld, 1);
        CMahjongClientTile* pFourth = GetMeldTile(nMeld, 3);
        if (pFourth) {
            // An exposed kong shows its arrow on the fourth tile. When it grew out of a pung, the
            // middle tile's arrow moves up, so it still points to the seat the pung came from, not
            // to nFromSeat.
            if (pMiddle && pMiddle->m_nArrow >= 0) {
                pFourth->m_nArrow = pMiddle->m_nArrow;
                pMiddle->m_nArrow = -1;
            } else if (pSource) {
                pFourth->m_nArrow = pSource->m_nScreenPos;
            }
        }
    }
    CThemeManager* pTheme = TableTheme();
    int nFollow = 0;
    FollowUp(3 * (pTheme ? pTheme->GetTiming(CARTOON_SHOWTILE).nInterval : 1), 2, TRUE, &nFollow);
    Pause(nMs);
}

void CMahjongClientPlayer::PlayAwardSparkle()
{
    ITableFrame* pFrame = GetTableFrame();
    CThemeManager* pTheme = TableTheme();
    CGifAnimSet* pSet = pTheme ? pTheme->GetGifSet("award2.gif") : nullptr;
    if (!pFrame)
        return;
    AnimParam p;
    p.z = 10;
    p.nPeriod = 200;
    // Three runs of the picture at 200 ms a frame: 8 frames make 24 steps, or 4.8 seconds. A
    // missing picture counts as one frame, so the entry still ends.
    p.nFrames = 3 * std::max(1, pSet ? pSet->GetFrameCount(0) : 1);
    p.nMode = ANIMMODE_REMOVE;
    p.dwEventMask = ANIMEVT_REMOVE;
    p.pListener = this;
    p.nKind = ANIMKIND_PLAYER_AWARD;
    pFrame->StartAnimation(pFrame->AddAnimation(&p));
}

void CMahjongClientPlayer::OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry)
{
    // Hands change on the user-interface thread only: the re-layout is posted there.
    if (dwEvent == ANIMEVT_REMOVE && pEntry && pEntry->nKind == ANIMKIND_PLAYER_WAIT) {
        ITableFrame* pFrame = GetTableFrame();
        if (HWND hWnd = pFrame ? pFrame->GetFrameHwnd() : nullptr)
            PostMessage(hWnd, WM_PLAYER_RELAYOUT, static_cast<WPARAM>(m_nSeat), 0);
    }
}

void CMahjongClientPlayer::Draw(HDC hdc, AnimEntry* pEntry)
{
    if (!hdc || !pEntry || pEntry->nKind != ANIMKIND_PLAYER_AWARD)
        return;
    CThemeManager* pTheme = TableTheme();
    CGifAnimSet* pSet = pTheme ? pTheme->GetGifSet("award2.gif") : nullptr;
    if (!pSet)
        return;
    const int nFrames = std::max(1, pSet->GetFrameCount(0));
    // The entry's frame is taken as counting from 1: with 8 pictures, frames 1 to 8 show 0 to 7
    // and frame 9 starts again at 0. The lower bound keeps a frame of 0 from going negative.
    const int nFrame = std::max(0, static_cast<int>(pEntry->nFrame) - 1) % nFrames;
    // The sparkle sits on the middle tile of the newest meld. With no meld the index is -1, the
    // tile is null and the picture goes to the origin.
    CMahjongClientTile* pMiddle = GetMeldTile(m_nMeldCount - 1, 1);
    const int x = pMiddle ? pMiddle->m_nX : 0;
    const int y = pMiddle ? pMiddle->m_nY : 0;
    pTheme->DrawSpriteFrame(hdc, pSet, pTheme->GetGifSet("award2_a.gif"), nFrame, x, y);
}
