// Evaluators of the concealed-pung fans and of the fans tested group by group.
#include "rules/FanEvaluatorsUtil.h"

using namespace fanscan;

// Counts concealed pungs that are not kongs, looking between the melds and the pair. Callers add
// concealedKongCount themselves when kongs should count too.
int CMahJongJudge::CountConcealedPungs(const EvalResult* pResult) const
{
    // A pung completed by another seat's discard is not concealed.
    int code = (HandWinFlags() & WIN_SELF_DRAWN) ? 0 : WinTileCode();
    int n = 0;
    for (int i = ClampedMeldCount(pResult); i < 4; i++) {
        const MeldInfo& g = pResult->groups[i];
        if (g.type != MELD_PUNG)
            continue;
        // A code of 0, set for a self-drawn win, switches this test off. With two concealed pungs
        // and a discard that belongs to one of them, the result is 1.
        bool claimed = code != 0 && (g.tiles[0].code == code || g.tiles[1].code == code || g.tiles[2].code == code);
        n += !claimed;
    }
    return n;
}

// Needs four pungs and no meld other than concealed kongs, and then checks that the winning tile
// did not spoil one of the pungs.
int CMahJongJudge::EvalFourConcealedPungs(const EvalResult* pResult)
{
    if (m_FanMelds.pungCount != 4 || !m_pHand || m_pHand->meldCount != m_pHand->concealedKongCount)
        return 0;
    bool selfDrawn = (m_pHand->winFlags & WIN_SELF_DRAWN) != 0;
    int code = WinTileCode();
    const MeldInfo& pair = pResult->groups[4];
    // On a discard the winning tile must have completed the pair; otherwise it finished a pung,
    // which then is not concealed. An unknown winning tile fails too.
    if (!selfDrawn && (code == 0 || (code != pair.tiles[0].code && code != pair.tiles[1].code)))
        return 0;
    ClearCountable({ 58, 47, 55, 32, 65 });
    // Slot 78 is cleared only on a discard, where the test above has shown that the win came on
    // the pair. A self-drawn tile may have finished a pung instead.
    if (!selfDrawn)
        ClearCountable({ 78 });
    return 1;
}

int CMahJongJudge::EvalThreeConcealedPungs(const EvalResult* pResult)
{
    // Concealed kongs make up the number, so two concealed pungs and one concealed kong pass as 2
    // + 1. Four pass as well.
    if (!m_pHand || CountConcealedPungs(pResult) + m_pHand->concealedKongCount < 3)
        return 0;
    ClearCountable({ 65 });
    return 1;
}

int CMahJongJudge::EvalTwoConcealedPungs(const EvalResult* pResult)
{
    // Exactly two: with three or more this gives 0.
    return m_pHand && CountConcealedPungs(pResult) + m_pHand->concealedKongCount == 2 ? 1 : 0;
}

// Ranks start at zero, so the accepted 1, 3, 5 and 7 are the tiles numbered 2, 4, 6 and 8. The
// loop runs to index 4 so that the pair is held to the same rule.
int CMahJongJudge::EvalAllEvenPungs(const EvalResult* pResult)
{
    if (m_FanMelds.pungCount != 4)
        return 0;
    // Only the rank is read: 南风, 北风 and 绿发 pass as well.
    for (int i = 0; i < 5; i++) {
        int rank = pResult->groups[i].tiles[0].rank;
        if (rank != 1 && rank != 3 && rank != 5 && rank != 7)
            return 0;
    }
    ClearCountable({ 47, 67, 75 });
    return 1;
}

// Rank 4 is the tile numbered five. Each of the four groups and the pair needs one, wherever it
// stands in the group, so a chow of ranks 2-3-4 passes through its last tile.
int CMahJongJudge::EvalAllFives(const EvalResult* pResult)
{
    for (int i = 0; i < 5; i++) {
        const MeldInfo& g = pResult->groups[i];
        bool five = false;
        for (const TileInfo& t : g.tiles)
            five = five || t.rank == 4;
        if (!five)
            return 0;
    }
    ClearCountable({ 67, 75 });
    return 1;
}

int CMahJongJudge::EvalOutsideHand(const EvalResult* pResult)
{
    for (int i = 0; i < 5; i++) {
        const MeldInfo& g = pResult->groups[i];
        bool outside = false;
        // A chow may have its terminal at either end, as in 0-1-2 or 6-7-8, so all three tiles are
        // read. Other groups repeat one kind and are settled by their first tile.
        if (g.type == MELD_CHOW) {
            for (int j = 0; j < 3; j++)
                outside = outside || IsTerminalRank(g.tiles[j].rank);
        } else {
            outside = IsHonour(g.tiles[0].type) || IsTerminalRank(g.tiles[0].rank);
        }
        if (!outside)
            return 0;
    }
    return 1;
}

int CMahJongJudge::EvalTwoFiveEightPair(const EvalResult* pResult)
{
    const TileInfo& lead = pResult->groups[4].tiles[0];
    // Ranks 1, 4 and 7 are the tiles numbered 2, 5 and 8. The suit test keeps out honours that
    // share those ranks.
    return IsSuit(lead.type) && (lead.rank == 1 || lead.rank == 4 || lead.rank == 7) ? 1 : 0;
}

// Adds the pungs of ranks 0 and 8 in each suit to the pungs of winds that are neither prevailing
// nor seat wind. With prevailing 0 and seat 1, a pung of wind 2 and a suit pung of rank 8 give 2.
int CMahJongJudge::EvalTerminalOrWindPungs(const EvalResult* pResult)
{
    int n = 0;
    for (int s = 0; s < 3; s++)
        n += m_FanMelds.pungKinds[s][0] + m_FanMelds.pungKinds[s][8];
    int windGroups = 0;
    for (int i = 0; i < 5; i++)
        windGroups += pResult->groups[i].tiles[0].type == TILE_TYPE_WIND;
    // The pair is included in windGroups. From three wind groups up, or without a hand to name the
    // two winds, only the suit terminals are counted.
    if (windGroups >= 3 || !m_pHand)
        return n;
    int prevailing = TileCodeRank(m_pHand->prevailingWindCode);
    int seat = TileCodeRank(m_pHand->seatWindCode);
    for (int w = 0; w < 4; w++) {
        if (w != prevailing && w != seat)
            n += m_FanMelds.pungKinds[TILE_TYPE_WIND][w];
    }
    return n;
}
