// The chows, pungs and kongs a player can make with a tile, offered as meld choices.
#include "rules/MahJongJudge.h"

#include "platform/LogFile.h"
#include "rules/MahJongTile.h"

#include <algorithm>
#include <cstring>

namespace {

// The count comes from the caller's hand, so it is held between 0 and HAND_MAX_TILES to keep the
// loops below within the tile array.
int ConcealedCount(const HandInfo* pHand) { return std::clamp(pHand->tileCount, 0, static_cast<int>(HAND_MAX_TILES)); }

int MeldCount(const HandInfo* pHand) { return std::clamp(pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS)); }

// The tiles are copied by value, so a meld stays valid when the hand changes. Clearing first
// leaves the fourth tile zero in melds of three. Only d may be null.
MeldInfo MakeMeld(int type, const TileInfo* a, const TileInfo* b, const TileInfo* c, const TileInfo* d = nullptr)
{
    MeldInfo m;
    memset(&m, 0, sizeof(m));
    m.type = type;
    m.tiles[0] = *a;
    m.tiles[1] = *b;
    m.tiles[2] = *c;
    if (d)
        m.tiles[3] = *d;
    return m;
}

// Writes a claim when there is room; counts what had to be dropped.
void PutClaim(const MeldInfo& meld, MeldInfo* pOut, int nRoom, int* pWritten, int* pDropped)
{
    // A null pOut also lands in the dropped count, so the finders can be called without a buffer;
    // they then return 0.
    if (pOut && *pWritten < nRoom)
        pOut[(*pWritten)++] = meld;
    else
        (*pDropped)++;
}

void LogDropped(const char* pszMethod, int nRoom, int nDropped)
{
    if (nDropped > 0)
        theLog.Printf("【CMahJongJudge::%s】room for %d claims, %d dropped", pszMethod, nRoom, nDropped);
}

} // namespace

// Expects the claimed tile in tiles[0] and the player's own tiles after it. Only suit tiles of
// rank 0 to 8 that aren't wild can start a chow, and at most three chows result.
int CMahJongJudge::FindChows(HandInfo* pHand, MeldInfo* pOut, int nRoom)
{
    if (!pHand || pHand->tileCount < 1)
        return 0;
    const TileInfo& claimed = pHand->tiles[0];
    if (IsWild(&claimed) || claimed.type < TILE_TYPE_SUIT0 || claimed.type > TILE_TYPE_SUIT2 || claimed.rank < 0
        || claimed.rank > 8)
        return 0;
    // The first hand tile at each offset -2, -1, +1, +2 from the claimed rank.
    const TileInfo* at[5] = {};
    at[2] = &claimed;
    int n = ConcealedCount(pHand);
    for (int i = 1; i < n; i++) {
        const TileInfo& t = pHand->tiles[i];
        if (t.type != claimed.type || IsWild(&t))
            continue;
        // With rank 4 claimed and 2, 3, 3, 5 in hand, slots 0, 1 and 3 fill and the second 3 is
        // ignored, so no chow is offered twice. The loop below then finds 2-3-4 and 3-4-5, while
        // 4-5-6 fails on the empty slot 4.
        int d = t.rank - claimed.rank;
        if (d >= -2 && d <= 2 && d != 0 && !at[d + 2])
            at[d + 2] = &t;
    }
    int written = 0;
    int dropped = 0;
    // Claimed tile highest, in the middle, lowest.
    for (int lo = 0; lo < 3; lo++) {
        if (at[lo] && at[lo + 1] && at[lo + 2])
            PutClaim(MakeMeld(MELD_CHOW, at[lo], at[lo + 1], at[lo + 2]), pOut, nRoom, &written, &dropped);
    }
    LogDropped("FindChows", nRoom, dropped);
    return written;
}

int CMahJongJudge::FindPungs(HandInfo* pHand, MeldInfo* pOut, int nRoom)
{
    if (!pHand || pHand->tileCount < 1)
        return 0;
    const TileInfo& claimed = pHand->tiles[0];
    if (IsWild(&claimed))
        return 0;
    const TileInfo* match[2] = {};
    int found = 0;
    int n = ConcealedCount(pHand);
    // Starts at 1 to leave out the claimed tile itself, and stops at two matches since more can't
    // give a different pung.
    for (int i = 1; i < n && found < 2; i++) {
        if (IsSameKind(&pHand->tiles[i], &claimed))
            match[found++] = &pHand->tiles[i];
    }
    if (found < 2)
        return 0;
    int written = 0;
    int dropped = 0;
    PutClaim(MakeMeld(MELD_PUNG, &claimed, match[0], match[1]), pOut, nRoom, &written, &dropped);
    LogDropped("FindPungs", nRoom, dropped);
    return written;
}

int CMahJongJudge::FindKongs(HandInfo* pHand, MeldInfo* pOut, int nRoom)
{
    if (!pHand || pHand->tileCount < 1)
        return 0;
    // On the player's own turn every tile is tried, for concealed kongs and for pungs to extend;
    // otherwise only tiles[0], the claimed one, is.
    bool ownTurn = (pHand->winFlags & WIN_SELF_DRAWN) != 0;
    if (!ownTurn && IsWild(&pHand->tiles[0]))
        return 0;
    int n = ConcealedCount(pHand);
    int tried = ownTurn ? n : 1;
    int melds = MeldCount(pHand);
    int written = 0;
    int dropped = 0;
    for (int i = 0; i < tried; i++) {
        const TileInfo& t = pHand->tiles[i];
        const TileInfo* match[3] = {};
        int found = 0;
        // Looking only forward reports four alike once: from the first copy three matches are
        // found, from the second only two.
        for (int j = i + 1; j < n && found < 3; j++) {
            if (IsSameKind(&pHand->tiles[j], &t))
                match[found++] = &pHand->tiles[j];
        }
        if (found == 3) {
            int type = ownTurn ? MELD_CONCEALED_KONG : MELD_EXPOSED_KONG;
            PutClaim(MakeMeld(type, &t, match[0], match[1], match[2]), pOut, nRoom, &written, &dropped);
            continue;
        }
        if (!ownTurn)
            continue;
        // Own turn only: a single tile that matches a pung already laid down extends it to an
        // exposed kong, with the added tile placed first.
        for (int m = 0; m < melds; m++) {
            const MeldInfo& pung = pHand->melds[m];
            if (pung.type == MELD_PUNG && IsSameKind(&pung.tiles[0], &t)) {
                PutClaim(MakeMeld(MELD_EXPOSED_KONG, &t, &pung.tiles[0], &pung.tiles[1], &pung.tiles[2]), pOut, nRoom,
                    &written, &dropped);
                break;
            }
        }
    }
    LogDropped("FindKongs", nRoom, dropped);
    return written;
}

// Packs the claims without gaps, chows, then pungs, then kongs. With room for 4 and two chows
// found, the pung goes to pOut[2] with room 2 left. The result counts claims written, not those
// dropped.
int CMahJongJudge::FindClaims(HandInfo* pHand, int nFlags, MeldInfo* pOut, int nRoom)
{
    // A null buffer or a negative room is treated as no room, so n stays 0 and the offsets below
    // stay valid.
    if (!pOut || nRoom < 0)
        nRoom = 0;
    int n = 0;
    if (nFlags & CLAIM_CHOW)
        n += FindChows(pHand, pOut, nRoom);
    if (nFlags & CLAIM_PUNG)
        n += FindPungs(pHand, pOut ? pOut + n : nullptr, nRoom - n);
    if (nFlags & CLAIM_KONG)
        n += FindKongs(pHand, pOut ? pOut + n : nullptr, nRoom - n);
    return n;
}
