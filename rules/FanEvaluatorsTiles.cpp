// Evaluators of the fans that limit which tiles a hand holds, the one-suit patterns read from
// tile counts, and the special shapes.
#include "rules/FanEvaluatorsUtil.h"

using namespace fanscan;

namespace {

// Whether every kind stays within its limit; kinds without a limit must be absent.
bool KindsWithin(const TileCountBlock& t, const int (&limits)[KIND_COUNT])
{
    for (int k = 0; k < KIND_COUNT; k++) {
        if (t.kindTiles[k] > limits[k])
            return false;
    }
    return true;
}

// Only the suit tiles of ranks lo to hi, and no honour.
bool OnlySuitRanks(const TileCountBlock& t, int lo, int hi)
{
    return HonourTiles(t) == 0 && SuitRanksWithin(t, lo, hi);
}

// Reads all fourteen shape tiles, so it is meaningful only for a shape that fills them.
int ShapeHonours(const EvalResult* pResult)
{
    int n = 0;
    for (int i = 0; i < 14; i++)
        n += IsHonour(pResult->shapeTiles[i].type);
    return n;
}

} // namespace

int CMahJongJudge::EvalAllGreen(const EvalResult*)
{
    // Every limit starts at zero, which means the kind must be absent. The value 8 lies above the
    // four copies a tile has, so it simply permits a kind.
    int limits[KIND_COUNT] = {};
    for (int r : { 1, 2, 3, 5, 7 })
        limits[9 + r] = 8;
    limits[32] = 8;
    if (!KindsWithin(m_FanTiles, limits))
        return 0;
    ClearCountable({ 48 });
    return 1;
}

int CMahJongJudge::EvalReversibleTiles(const EvalResult*)
{
    // Kinds 0 to 8 are given no limit of their own and stay at zero, so a single tile of that suit
    // ends the fan. The two other suits permit different ranks, hence the two lists.
    int limits[KIND_COUNT] = {};
    for (int r : { 0, 1, 2, 3, 4, 7, 8 })
        limits[18 + r] = 8;
    for (int r : { 1, 3, 4, 5, 7, 8 })
        limits[9 + r] = 8;
    limits[33] = 4;
    if (!KindsWithin(m_FanTiles, limits))
        return 0;
    ClearCountable({ 74 });
    return 1;
}

int CMahJongJudge::EvalAllTerminals(const EvalResult*)
{
    // OnlyTerminals does not settle the honours, so they are ruled out separately;
    // EvalAllTerminalsAndHonours leaves that test off.
    if (HonourTiles(m_FanTiles) != 0 || !OnlyTerminals(m_FanTiles))
        return 0;
    ClearCountable({ 47, 64, 75, 17, 54, 72, 100 });
    return 1;
}

int CMahJongJudge::EvalAllTerminalsAndHonours(const EvalResult*)
{
    if (!OnlyTerminals(m_FanTiles))
        return 0;
    ClearCountable({ 47, 72, 54 });
    return 1;
}

int CMahJongJudge::EvalUpperTiles(const EvalResult*)
{
    // Ranks 6 to 8 are the tiles numbered 7 to 9. The middle and lower thirds below use 3 to 5 and
    // 0 to 2 in the same way.
    if (!OnlySuitRanks(m_FanTiles, 6, 8))
        return 0;
    ClearCountable({ 35, 75 });
    return 1;
}

int CMahJongJudge::EvalMiddleTiles(const EvalResult*)
{
    if (!OnlySuitRanks(m_FanTiles, 3, 5))
        return 0;
    ClearCountable({ 67, 75 });
    return 1;
}

int CMahJongJudge::EvalLowerTiles(const EvalResult*)
{
    if (!OnlySuitRanks(m_FanTiles, 0, 2))
        return 0;
    ClearCountable({ 36, 75 });
    return 1;
}

int CMahJongJudge::EvalUpperFour(const EvalResult*)
{
    if (!OnlySuitRanks(m_FanTiles, 5, 8))
        return 0;
    ClearCountable({ 75 });
    return 1;
}

int CMahJongJudge::EvalLowerFour(const EvalResult*)
{
    if (!OnlySuitRanks(m_FanTiles, 0, 3))
        return 0;
    // Its own flag too: a list that names it twice counts it once.
    ClearCountable({ 36, 75 });
    return 1;
}

int CMahJongJudge::EvalAllSimples(const EvalResult*)
{
    if (!OnlySuitRanks(m_FanTiles, 1, 7))
        return 0;
    ClearCountable({ 75 });
    return 1;
}

int CMahJongJudge::EvalNoHonours(const EvalResult*) { return HonourTiles(m_FanTiles) == 0 ? 1 : 0; }

int CMahJongJudge::EvalOneVoidedSuit(const EvalResult*)
{
    int voids = 0;
    for (int s = 0; s < 3; s++)
        voids += m_FanTiles.typeTiles[s] == 0;
    // Exactly one suit may be missing, so a hand of a single suit, with two missing, gives 0.
    return voids == 1 ? 1 : 0;
}

int CMahJongJudge::EvalAllChows(const EvalResult* pResult)
{
    if (HonourTiles(m_FanTiles) != 0)
        return 0;
    int groups = ClampedGroupCount(pResult);
    for (int i = 0; i < groups; i++) {
        if (pResult->groups[i].type == MELD_PUNG)
            return 0;
    }
    ClearCountable({ 75 });
    return 1;
}

int CMahJongJudge::EvalNoWild(const EvalResult*)
{
    if (!m_pHand)
        return 0;
    int tiles = std::clamp(m_pHand->tileCount, 0, static_cast<int>(HAND_MAX_TILES));
    for (int i = 0; i < tiles; i++) {
        if (IsWild(&m_pHand->tiles[i]))
            return 0;
    }
    return 1;
}

// One-suit patterns.

int CMahJongJudge::EvalNineGates(const EvalResult* pResult)
{
    if (!m_pHand || m_pHand->meldCount != 0 || m_pHand->tileCount <= 0)
        return 0;
    // The first tile of the hand is taken as the winning tile, which is why an empty hand is
    // turned away above.
    const TileInfo& win = m_pHand->tiles[0];
    int type = win.type;
    int rank = win.rank;
    // A wild winning tile has no useful rank of its own, so the type and rank it stands for are
    // taken from its place in the groups. Not finding it there ends the fan.
    if (IsWild(&win) && !FindTileInGroups(win.code, pResult->groups, nullptr, nullptr, &type, &rank))
        return 0;
    if (!IsSuit(type) || rank < 0 || rank > 8)
        return 0;
    for (int r = 0; r < 9; r++) {
        // The hand before the win is 3-1-1-1-1-1-1-1-3, thirteen tiles, and the winning rank adds
        // one. Winning on rank 4 therefore wants 3-1-1-1-2-1-1-1-3.
        int want = (IsTerminalRank(r) ? 3 : 1) + (r == rank);
        if (SuitTiles(m_FanTiles, type, r) != want)
            return 0;
    }
    ClearCountable({ 21, 75, 55, 58, 74, 72 });
    return 1;
}

int CMahJongJudge::EvalSevenShiftedPairs(const EvalResult*)
{
    int s = FirstSuitWithTiles(m_FanTiles, 1);
    if (s < 0)
        return 0;
    int r = 0;
    // Seven ranks in a row fit into nine only from a start of 0, 1 or 2, so r reaching 3 means
    // there is none.
    while (r < 3 && SuitTiles(m_FanTiles, s, r) != 2)
        r++;
    if (r == 3)
        return 0;
    // Together with the start this makes seven pairs, or fourteen tiles, which leaves no place for
    // another suit.
    for (int q = r + 1; q <= r + 6; q++) {
        if (SuitTiles(m_FanTiles, s, q) != 2)
            return 0;
    }
    ClearCountable({ 21, 18, 55, 78, 58 });
    return 1;
}

int CMahJongJudge::EvalPureTerminalChows(const EvalResult*)
{
    if (m_FanTiles.typeCount != 1)
        return 0;
    int s = FirstSuitWithTiles(m_FanTiles, 1);
    if (s < 0)
        return 0;
    for (int r = 0; r < 9; r++) {
        // Two each of 0-1-2 and 6-7-8 and a pair of rank 4 give 2-2-2-0-2-0-2-2-2, fourteen tiles.
        // Only ranks 3 and 5 must be empty.
        if (SuitTiles(m_FanTiles, s, r) != (r == 3 || r == 5 ? 0 : 2))
            return 0;
    }
    ClearCountable({ 18, 21, 75, 74, 62, 68, 71 });
    return 1;
}

// Special shapes, read from the shape's own tiles.

int CMahJongJudge::EvalGreaterHonoursKnitted(const EvalResult* pResult)
{
    // The shape is tested first, so the shape tiles are read only for shape 7.
    if (pResult->shape != 7 || ShapeHonours(pResult) != 7)
        return 0;
    ClearCountable({ 58, 55, 78, 50, 33 });
    return 1;
}

int CMahJongJudge::EvalKnittedStraight(const EvalResult* pResult)
{
    // Any shape other than 7 passes without reading the shape tiles. In shape 7 the nine tiles of
    // the straight leave five of the fourteen places, so more than five honours means the straight
    // is incomplete.
    return pResult->shape != 7 || ShapeHonours(pResult) <= 5 ? 1 : 0;
}
