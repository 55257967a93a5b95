/*
 * Works out where the tile pictures of an evaluated hand go; the drawing is left to the caller.
 * LayOutHand cuts the counts of its own copy first, since the loops and the sort index arrays by
 * them, and then walks either the shape tiles or the groups from left to right. Both walks pass
 * each tile through one local check, which drops codes that name no tile and keeps within the
 * caller's array.
 */
#include "windows/HandLayout.h"

#include "rules/MahJongTile.h"

#include <algorithm>
#include <utility>

void SortMelds(MeldInfo* pMelds, int nCount)
{
    if (!pMelds)
        return;
    // While ranks stay below 16 the type decides first: type 1 rank 9 gives 25, type 2 rank 1
    // gives 33.
    auto key = [](const MeldInfo& m) { return m.tiles[0].type * 16 + m.tiles[0].rank; };
    for (int i = 0; i + 1 < nCount; ++i) {
        int least = i;
        for (int j = i + 1; j < nCount; ++j)
            if (key(pMelds[j]) < key(pMelds[least]))
                least = j;
        if (least != i)
            std::swap(pMelds[i], pMelds[least]);
    }
}

BOOL ClampEvalCounts(EvalResult* pEval)
{
    const EvalResult before = *pEval;
    pEval->groupCount = std::clamp(pEval->groupCount, 0, static_cast<int>(HAND_MAX_MELDS));
    // Must follow the cut of groupCount, which is its upper limit: 9 groups with 8 melds become 6
    // and 6.
    pEval->meldCount = std::clamp(pEval->meldCount, 0, pEval->groupCount);
    pEval->flowerCount = std::clamp(pEval->flowerCount, 0, static_cast<int>(HAND_MAX_FLOWERS));
    return before.groupCount != pEval->groupCount || before.meldCount != pEval->meldCount
        || before.flowerCount != pEval->flowerCount;
}

BOOL IsPlaceableCode(int nCode)
{
    // A bit above the low twelve rejects the code, which also rules out negative values.
    return (nCode & ~0xFFF) == 0 && TileCodeCopy(nCode) != 0
        && IsValidTileKind(TileCodeType(nCode), TileCodeRank(nCode));
}

int LayOutHand(const EvalResult& eval, POINT pt, int nStep, int nLift, HandTilePlace* pOut, int nMax, BOOL* pCut)
{
    // A copy, because counts are cut and groups sorted in place. With 5 groups and 1 meld, groups
    // 1 to 3 are sorted and group 4 keeps the last place.
    EvalResult e = eval;
    BOOL cut = ClampEvalCounts(&e);
    int n = 0;
    // FALSE for a bad code and for a full array alike; x moves on only after a success, so a
    // dropped tile leaves no hole. Only the full array counts as a cut.
    auto place = [&](int code, int x, int y, int row) {
        if (!IsPlaceableCode(code))
            return false;
        if (n >= nMax) {
            cut = TRUE;
            return false;
        }
        pOut[n++] = { code, x, y, row };
        return true;
    };
    int x = pt.x;
    if (e.shape != 0 && e.shape != 8) {
        for (int i = 0; i < HAND_SHAPE_TILES; ++i)
            if (place(e.shapeTiles[i].code, x, pt.y, HAND_LAYOUT_ROW))
                x += nStep;
    } else {
        // The concealed groups in order; the pair stays last.
        if (e.groupCount - 1 > e.meldCount)
            SortMelds(e.groups + e.meldCount, e.groupCount - 1 - e.meldCount);
        for (int g = 0; g < e.groupCount; ++g) {
            const MeldInfo& m = e.groups[g];
            const int row = m.type == MELD_CONCEALED_KONG ? HAND_LAYOUT_ROW_CONCEALED_KONG : HAND_LAYOUT_ROW;
            // From x 100 with a step of 20, three tiles land at 100, 120 and 140 and middle
            // becomes 120. A fourth goes to 120, raised by nLift, without moving x, so the next
            // group starts at 164.
            int laid = 0, middle = x;
            for (const TileInfo& t : m.tiles) {
                if (!t.code)
                    continue;
                if (laid < 3) {
                    if (!place(t.code, x, pt.y, row))
                        continue;
                    if (laid == 1)
                        middle = x;
                    x += nStep;
                    ++laid;
                } else if (place(t.code, middle, pt.y - nLift, row)) {
                    break;
                }
            }
            x += HAND_LAYOUT_GAP;
        }
    }
    if (pCut)
        *pCut = cut;
    return n;
}
