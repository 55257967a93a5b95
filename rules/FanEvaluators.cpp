// Evaluators of the fans a count can reach: each returns how many times its fan counts and
// clears the countable flags of the fans its fan implies.
#include "rules/MahJongJudge.h"

#include "rules/MahJongTile.h"

#include <algorithm>

namespace {

bool IsDragonLead(const MeldInfo& m) { return m.tiles[0].type == TILE_TYPE_DRAGON; }

int ChowStart(const MeldInfo& m) { return std::min(m.tiles[0].rank, std::min(m.tiles[1].rank, m.tiles[2].rank)); }

} // namespace

int CMahJongJudge::ClampedGroupCount(const EvalResult* pResult) const
{
    return std::clamp(pResult->groupCount, 0, static_cast<int>(HAND_MAX_MELDS));
}

int CMahJongJudge::ClampedMeldCount(const EvalResult* pResult) const
{
    return std::clamp(pResult->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
}

int CMahJongJudge::EvalAlways0(const EvalResult*) { return 0; }

int CMahJongJudge::EvalAlways1(const EvalResult*) { return 1; }

int CMahJongJudge::EvalFullFlush(const EvalResult*)
{
    if (m_FanTiles.typeCount != 1)
        return 0;
    m_abCountable[74] = false;
    m_abCountable[75] = false;
    return 1;
}

int CMahJongJudge::EvalAllMelded(const EvalResult* pResult)
{
    if (pResult->meldCount != 4 || pResult->fanCount[47] <= 0)
        return 0;
    m_abCountable[78] = true;
    return 1;
}

int CMahJongJudge::EvalExposedDragonKongs(const EvalResult*)
{
    if (!m_pHand)
        return 0;
    int n = 0;
    int melds = std::clamp(m_pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    for (int i = 0; i < melds; i++)
        n += m_pHand->melds[i].type == MELD_EXPOSED_KONG && IsDragonLead(m_pHand->melds[i]);
    return n;
}

int CMahJongJudge::EvalConcealedDragonKongs(const EvalResult*)
{
    if (!m_pHand)
        return 0;
    int n = 0;
    int melds = std::clamp(m_pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    for (int i = 0; i < melds; i++)
        n += m_pHand->melds[i].type == MELD_CONCEALED_KONG && IsDragonLead(m_pHand->melds[i]);
    return n;
}

int CMahJongJudge::EvalDragonPungs(const EvalResult* pResult)
{
    int n = 0;
    int groups = ClampedGroupCount(pResult);
    for (int i = 0; i < groups; i++)
        n += pResult->groups[i].type == MELD_PUNG && IsDragonLead(pResult->groups[i]);
    return n;
}

int CMahJongJudge::EvalFourOfAKind(const EvalResult*)
{
    int n = 0;
    for (int k = 0; k < KIND_COUNT; k++)
        n += m_FanTiles.kindTiles[k] >= 4;
    if (m_pHand)
        n -= m_pHand->concealedKongCount + m_pHand->exposedKongCount;
    return std::max(n, 0);
}

int CMahJongJudge::EvalConcealedKongs(const EvalResult* pResult)
{
    int n = 0;
    int melds = ClampedMeldCount(pResult);
    for (int i = 0; i < melds; i++)
        n += pResult->groups[i].type == MELD_CONCEALED_KONG && !IsDragonLead(pResult->groups[i]);
    return n;
}

int CMahJongJudge::EvalExposedKongs(const EvalResult* pResult)
{
    int n = 0;
    int melds = ClampedMeldCount(pResult);
    for (int i = 0; i < melds; i++)
        n += pResult->groups[i].type == MELD_EXPOSED_KONG && !IsDragonLead(pResult->groups[i]);
    return n;
}

int CMahJongJudge::EvalTerminalChowWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int g = 0, pos = 0, type = 0, rank = 0;
    if (!FindTileInGroups(WinTileCode(), pResult->groups, &g, &pos, &type, &rank))
        return 0;
    if (pResult->groups[g].type != MELD_CHOW || (rank != 0 && rank != 8))
        return 0;
    int terminals = 0;
    for (int i = 0; i < m_nGroupCount && i < HAND_MAX_MELDS; i++) {
        const MeldInfo& group = pResult->groups[i];
        int n = group.type == MELD_PAIR ? 2 : 3;
        for (int j = 0; j < n; j++) {
            const TileInfo& t = group.tiles[j];
            if (t.type == TILE_TYPE_WIND || t.type == TILE_TYPE_DRAGON)
                return 0;
            terminals += t.rank == 0 || t.rank == 8;
        }
    }
    if (terminals != 1)
        return 0;
    m_abCountable[76] = false;
    m_abCountable[78] = false;
    return 1;
}

int CMahJongJudge::EvalEdgeWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int g = 0, pos = 0, type = 0, rank = 0;
    if (!FindTileInGroups(WinTileCode(), pResult->groups, &g, &pos, &type, &rank))
        return 0;
    if (pResult->groups[g].type != MELD_CHOW)
        return 0;
    int other = -1;
    if (rank == 2 && pos == 2)
        other = 2;
    else if (rank == 6 && pos == 0)
        other = 4;
    else
        return 0;
    int first = std::max(ClampedMeldCount(pResult), 0);
    for (int i = first; i < 4; i++) {
        const MeldInfo& c = pResult->groups[i];
        if (c.type == MELD_CHOW && c.tiles[0].type == type && ChowStart(c) == other)
            return 0;
    }
    m_abCountable[77] = false;
    m_abCountable[78] = false;
    return 1;
}

int CMahJongJudge::EvalClosedWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int g = 0, pos = 0, type = 0, q = 0;
    if (!FindTileInGroups(WinTileCode(), pResult->groups, &g, &pos, &type, &q))
        return 0;
    if (pResult->groups[g].type != MELD_CHOW || pos != 1)
        return 0;
    int starts[2] = { -1, -1 };
    if (q >= 2 && q <= 6) {
        starts[0] = q - 2;
        starts[1] = q;
    } else if (q == 1) {
        starts[0] = 1;
    } else if (q == 7) {
        starts[0] = 5;
    } else {
        return 0;
    }
    int first = ClampedMeldCount(pResult);
    for (int i = first; i < 4; i++) {
        const MeldInfo& c = pResult->groups[i];
        if (c.type != MELD_CHOW || c.tiles[0].type != type)
            continue;
        int s = ChowStart(c);
        if (s == starts[0] || s == starts[1])
            return 0;
    }
    m_abCountable[76] = false;
    m_abCountable[78] = false;
    return 1;
}

int CMahJongJudge::EvalSingleWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int code = WinTileCode();
    if (code == 0)
        return 0;
    const MeldInfo& pair = pResult->groups[4];
    return code == pair.tiles[0].code || code == pair.tiles[1].code ? 1 : 0;
}
