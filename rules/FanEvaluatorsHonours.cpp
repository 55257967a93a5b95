// Evaluators of the wind and dragon fans.
#include "rules/FanEvaluatorsUtil.h"

using namespace fanscan;

namespace {

// Requires a count of exactly one for each of the four winds, which takes up all four groups of a
// hand and leaves only the pair open.
int WindPungsEachOne(const MeldCountBlock& m)
{
    for (int w = 0; w < 4; w++) {
        if (m.pungKinds[TILE_TYPE_WIND][w] != 1)
            return 0;
    }
    return 1;
}

} // namespace

int CMahJongJudge::EvalBigFourWinds(const EvalResult*)
{
    if (!WindPungsEachOne(m_FanMelds))
        return 0;
    ClearCountable({ 59, 60, 37, 47, 8, 72 });
    return 1;
}

int CMahJongJudge::EvalBigThreeDragons(const EvalResult*)
{
    for (int d = 0; d < 3; d++) {
        if (m_FanMelds.pungKinds[TILE_TYPE_DRAGON][d] != 1)
            return 0;
    }
    ClearCountable({ 61, 53, 9 });
    return 1;
}

int CMahJongJudge::EvalLittleFourWinds(const EvalResult* pResult)
{
    for (int w = 0; w < 4; w++) {
        // Wind kinds start at index 27. Winds form no chows, so when all four are present and the
        // pair is one of them, the other three must be pungs.
        if (m_FanTiles.kindTiles[27 + w] <= 0)
            return 0;
    }
    if (pResult->groups[4].tiles[0].type != TILE_TYPE_WIND)
        return 0;
    ClearCountable({ 37 });
    return 1;
}

int CMahJongJudge::EvalLittleThreeDragons(const EvalResult* pResult)
{
    int pungs = 0;
    for (int d = 0; d < 3; d++)
        pungs += m_FanMelds.pungKinds[TILE_TYPE_DRAGON][d] > 0;
    const TileInfo& pair = pResult->groups[4].tiles[0];
    // The rank of the pair is checked here because it indexes pungKinds just below.
    if (pungs != 2 || pair.type != TILE_TYPE_DRAGON || pair.rank < 0 || pair.rank > 2)
        return 0;
    // The pair has to be the dragon without a pung: pungs of ranks 0 and 2 need a pair of rank 1.
    if (m_FanMelds.pungKinds[TILE_TYPE_DRAGON][pair.rank] != 0)
        return 0;
    ClearCountable({ 61, 53 });
    return 1;
}

int CMahJongJudge::EvalThreeWinds(const EvalResult* pResult)
{
    int winds = 0;
    // Stops before index 4, so a pair of winds does not count towards the three.
    for (int i = 0; i < 4; i++)
        winds += pResult->groups[i].tiles[0].type == TILE_TYPE_WIND;
    return winds == 3 ? 1 : 0;
}

int CMahJongJudge::EvalTwoDragonPungs(const EvalResult*)
{
    int pungs = 0;
    // Adds up the pungs themselves, and only a total of exactly two counts; three dragon pungs
    // give 0 here.
    for (int d = 0; d < 3; d++)
        pungs += m_FanMelds.pungKinds[TILE_TYPE_DRAGON][d];
    if (pungs != 2)
        return 0;
    ClearCountable({ 61 });
    return 1;
}

int CMahJongJudge::EvalFourWindsGreenPair(const EvalResult*)
{
    // The four wind pungs fill every group, so exactly two tiles of kind 32 can only be the pair.
    if (!WindPungsEachOne(m_FanMelds) || m_FanTiles.kindTiles[32] != 2)
        return 0;
    ClearCountable({ 0, 8, 10, 59, 60, 37, 47, 17, 54, 72 });
    return 1;
}
