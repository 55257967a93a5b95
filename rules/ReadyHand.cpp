// Ready-hand analysis: for each possible discard, every kind that would then win and its fan total.
#include "rules/MahJongJudge.h"

#include "platform/LogFile.h"
#include "rules/MahJongTile.h"

namespace {

enum {
    FAN_NO_WILD = 92, // its points do not count towards the minimum
    MAX_READY_RECORDS = HAND_MAX_TILES,
};

} // namespace

int CMahJongJudge::GetReadyInfo(HandInfo* pHand, std::vector<ReadyInfo>* pOut)
{
    if (!pOut)
        return 2;
    pOut->clear();
    if (!pHand)
        return 2;
    int n = pHand->tileCount;
    // A 3n + 1 hand grows by the placeholder, so it may hold one tile less than the array.
    if (n < 1 || n > (n % 3 == 1 ? HAND_MAX_TILES - 1 : HAND_MAX_TILES)) {
        theLog.Printf("【CMahJongJudge::GetReadyInfo】tile count %d", n);
        return 2;
    }
    TileInfo* tiles = pHand->tiles;
    int last = 0;
    if (n % 3 == 1) {
        SortTiles(tiles + 1, n);
        tiles[0] = TileInfo { TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER };
        pHand->tileCount = n + 1;
    } else {
        SortTiles(tiles, n);
        last = n - 1;
    }
    // Once per call, so that later calls with the same list allocate nothing.
    if (pOut->capacity() < MAX_READY_RECORDS)
        pOut->reserve(MAX_READY_RECORDS);

    const long long noWildPoints = m_aFan[FAN_NO_WILD].points;
    const long long flowers = pHand->flowerCount;
    bool anyBelow = false;
    EvalResult result;
    for (int i = 0; i <= last; i++) {
        if (IsWild(&tiles[i]))
            continue;
        ReadyInfo& info = pOut->emplace_back();
        info.discardCode = tiles[i].code;
        info.count = 0;
        const TileInfo first = tiles[0];
        const TileInfo aside = tiles[i];
        tiles[i] = first;
        for (int k = 0; k < KIND_COUNT; k++) {
            const TileInfo& kind = m_aKindTable[k];
            if (IsWildKind(kind.type, kind.rank))
                continue;
            tiles[0] = kind;
            if (Evaluate(pHand, &result) != 0)
                continue;
            // Wide arithmetic: fan counts may be large on a hand built by hand.
            long long x = result.fanTotal - noWildPoints * result.fanCount[FAN_NO_WILD] - flowers;
            if (x < pHand->minFans) {
                anyBelow = true;
                continue;
            }
            info.wins[info.count].tileCode = kind.code;
            info.wins[info.count].fanTotal = result.fanTotal;
            info.count++;
        }
        tiles[0] = first;
        tiles[i] = aside;
        if (info.count == 0)
            pOut->pop_back();
    }
    if (!pOut->empty())
        return 0;
    return anyBelow ? 1 : 2;
}
