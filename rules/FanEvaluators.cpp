// Evaluators of the fans a count can reach: each returns how many times its fan counts and
// clears the countable flags of the fans its fan implies.
#include "rules/MahJongJudge.h"

#include "rules/MahJongTile.h"

#include <algorithm>
#include <cstring>

namespace {

// Reading the first tile is enough for a pung or kong, where every tile repeats one kind.
bool IsDragonLead(const MeldInfo& m) { return m.tiles[0].type == TILE_TYPE_DRAGON; }

// Takes the minimum of the three ranks, so the order of tiles within the group does not matter:
// ranks 5, 3, 4 give a start of 3.
int ChowStart(const MeldInfo& m) { return std::min(m.tiles[0].rank, std::min(m.tiles[1].rank, m.tiles[2].rank)); }

} // namespace

// Bounds the count before it is used as a loop limit over the groups array: a negative count gives
// 0 and a count that is too large gives HAND_MAX_MELDS.
int CMahJongJudge::ClampedGroupCount(const EvalResult* pResult) const
{
    return std::clamp(pResult->groupCount, 0, static_cast<int>(HAND_MAX_MELDS));
}

// Melds fill the front of the groups array. Loops over melds run from 0 up to this count, and
// loops over the concealed groups start at it and stop before index 4, where the pair sits.
int CMahJongJudge::ClampedMeldCount(const EvalResult* pResult) const
{
    return std::clamp(pResult->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
}

int CMahJongJudge::EvalAlways0(const EvalResult*) { return 0; }

int CMahJongJudge::EvalAlways1(const EvalResult*) { return 1; }

// Works from m_FanTiles alone, so it needs the tile counts that RunEvaluator refreshes just before
// the call.
int CMahJongJudge::EvalFullFlush(const EvalResult*)
{
    if (m_FanTiles.typeCount != 1)
        return 0;
    m_abCountable[74] = false;
    m_abCountable[75] = false;
    return 1;
}

// Builds on an earlier result: fanCount[47] has to be filled in before this runs, otherwise four
// melds still give 0.
int CMahJongJudge::EvalAllMelded(const EvalResult* pResult)
{
    if (pResult->meldCount != 4 || pResult->fanCount[47] <= 0)
        return 0;
    m_abCountable[78] = true;
    return 1;
}

// Reads the melds of the hand itself instead of the groups of the result, so without a hand there
// is nothing to count. Each match adds 1, which makes two exposed dragon kongs return 2.
int CMahJongJudge::EvalExposedDragonKongs(const EvalResult*)
{
    if (!m_pHand)
        return 0;
    int n = 0;
    // The hand's own count is bounded here because it limits an index into the melds array.
    int melds = std::clamp(m_pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    for (int i = 0; i < melds; i++)
        n += m_pHand->melds[i].type == MELD_EXPOSED_KONG && IsDragonLead(m_pHand->melds[i]);
    return n;
}

// Same walk as EvalExposedDragonKongs with the other kong type. A meld has one type, so no kong is
// counted by both.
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

// Covers the groups of the result, melded or concealed, but only those typed MELD_PUNG. Dragon
// kongs are left to the two kong evaluators above.
int CMahJongJudge::EvalDragonPungs(const EvalResult* pResult)
{
    int n = 0;
    int groups = ClampedGroupCount(pResult);
    for (int i = 0; i < groups; i++)
        n += pResult->groups[i].type == MELD_PUNG && IsDragonLead(pResult->groups[i]);
    return n;
}

// Counts the kinds held four times or more, then takes off the declared kongs, since they are four
// of a kind as well. Three such kinds with one concealed and one exposed kong leave 3 - 2 = 1.
int CMahJongJudge::EvalFourOfAKind(const EvalResult*)
{
    int n = 0;
    for (int k = 0; k < KIND_COUNT; k++)
        n += m_FanTiles.kindTiles[k] >= 4;
    if (m_pHand)
        n -= m_pHand->concealedKongCount + m_pHand->exposedKongCount;
    // Keeps the result from going negative when the hand reports more kongs than the tile counts
    // show.
    return std::max(n, 0);
}

// Dragon kongs are skipped because EvalConcealedDragonKongs counts them. Only the leading groups,
// which are the melds, can hold a declared kong, so the loop stops at the meld count.
int CMahJongJudge::EvalConcealedKongs(const EvalResult* pResult)
{
    int n = 0;
    int melds = ClampedMeldCount(pResult);
    for (int i = 0; i < melds; i++)
        n += pResult->groups[i].type == MELD_CONCEALED_KONG && !IsDragonLead(pResult->groups[i]);
    return n;
}

// Exposed counterpart of EvalConcealedKongs, with dragon kongs again left to their own evaluator.
int CMahJongJudge::EvalExposedKongs(const EvalResult* pResult)
{
    int n = 0;
    int melds = ClampedMeldCount(pResult);
    for (int i = 0; i < melds; i++)
        n += pResult->groups[i].type == MELD_EXPOSED_KONG && !IsDragonLead(pResult->groups[i]);
    return n;
}

// Counts when the winning tile is a terminal inside a chow and is also the only terminal of the
// hand. A single honour anywhere rules it out.
int CMahJongJudge::EvalTerminalChowWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int g = 0, pos = 0, type = 0, rank = 0;
    // Fills in the group, the position inside it, and the type and rank of the winning tile. If
    // the tile is in no group, there is no wait to judge.
    if (!FindTileInGroups(WinTileCode(), pResult->groups, &g, &pos, &type, &rank))
        return 0;
    if (pResult->groups[g].type != MELD_CHOW || (rank != 0 && rank != 8))
        return 0;
    int terminals = 0;
    for (int i = 0; i < m_nGroupCount && i < HAND_MAX_MELDS; i++) {
        const MeldInfo& group = pResult->groups[i];
        // A pair has two tiles to read. Every other group is read as three, which is enough here
        // because a terminal pung or kong already pushes the total past one.
        int n = group.type == MELD_PAIR ? 2 : 3;
        for (int j = 0; j < n; j++) {
            const TileInfo& t = group.tiles[j];
            if (t.type == TILE_TYPE_WIND || t.type == TILE_TYPE_DRAGON)
                return 0;
            terminals += t.rank == 0 || t.rank == 8;
        }
    }
    // Ranks start at zero, so 0 and 8 are the terminals. Winning on rank 0 in 0-1-2 with simples
    // elsewhere gives 1 and passes; a further pung of rank 8 makes it 4 and fails.
    if (terminals != 1)
        return 0;
    m_abCountable[76] = false;
    m_abCountable[78] = false;
    return 1;
}

// Counts a chow that could be completed at one end only, unless another concealed chow lets the
// same tiles be regrouped into a wider wait.
int CMahJongJudge::EvalEdgeWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int g = 0, pos = 0, type = 0, rank = 0;
    if (!FindTileInGroups(WinTileCode(), pResult->groups, &g, &pos, &type, &rank))
        return 0;
    if (pResult->groups[g].type != MELD_CHOW)
        return 0;
    // Holds the start of the chow that would widen the wait. Winning on 2 in 0-1-2 next to a chow
    // 2-3-4 means the hand held 0-1-2-3-4, which also waits on 5. Winning on 6 in 6-7-8 is the
    // mirror case, with a chow 4-5-6 and a second wait on 3.
    int other = -1;
    if (rank == 2 && pos == 2)
        other = 2;
    else if (rank == 6 && pos == 0)
        other = 4;
    else
        return 0;
    // Melded chows are fixed and cannot be regrouped, so the search begins after them.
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

// Counts a chow completed by its middle tile, unless another concealed chow of the same suit holds
// that tile at one of its ends and so offers a second way to wait.
int CMahJongJudge::EvalClosedWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int g = 0, pos = 0, type = 0, q = 0;
    if (!FindTileInGroups(WinTileCode(), pResult->groups, &g, &pos, &type, &q))
        return 0;
    if (pResult->groups[g].type != MELD_CHOW || pos != 1)
        return 0;
    // Starts of the chows that have the winning rank q at an end: q - 2 when it is the last tile,
    // q when it is the first. For q = 4 in 3-4-5 these are 2-3-4 and 4-5-6. An entry left at -1
    // matches no valid start.
    int starts[2] = { -1, -1 };
    if (q >= 2 && q <= 6) {
        starts[0] = q - 2;
        // Both chows fit only for q from 2 to 6, because q - 2 must not drop below 0 and a chow
        // cannot start above 6.
        starts[1] = q;
    } else if (q == 1) {
        // With q = 1 a chow ending on it would start at -1, so only 1-2-3 is possible. With q = 7
        // only 5-6-7 is.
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

// The wait is on the pair, stored at groups[4]: either of its tiles may be the winning one.
int CMahJongJudge::EvalSingleWait(const EvalResult* pResult)
{
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return 0;
    int code = WinTileCode();
    // Zero stands for no winning tile. Without this exit it would match a pair slot whose codes
    // are zero.
    if (code == 0)
        return 0;
    const MeldInfo& pair = pResult->groups[4];
    return code == pair.tiles[0].code || code == pair.tiles[1].code ? 1 : 0;
}

// Entry point for an evaluator by fan id. It refreshes m_FanMelds and m_FanTiles for the given
// shape, which most evaluators read without filling them. A bad id, a null result or an empty
// evaluator slot gives 0 and leaves both blocks as they were.
int CMahJongJudge::RunEvaluator(int id, const EvalResult* pResult)
{
    if (id < 0 || id >= FAN_SLOTS || !pResult)
        return 0;
    FanEvaluator eval = m_aFan[id].evaluator;
    if (!eval)
        return 0;
    // The blocks are members and still hold the counts of the previous run, so they are zeroed
    // before CountForShape fills them for this shape.
    memset(&m_FanMelds, 0, sizeof(m_FanMelds));
    memset(&m_FanTiles, 0, sizeof(m_FanTiles));
    CountForShape(pResult, &m_FanMelds, &m_FanTiles);
    return (this->*eval)(pResult);
}

// The ids index the flag array without a range check, so callers must pass valid slots. Clearing a
// slot twice does no harm, which lets the lists of several fans overlap.
void CMahJongJudge::ClearCountable(std::initializer_list<int> ids)
{
    for (int id : ids)
        m_abCountable[id] = false;
}

// Fans whose presence the fan list decides.

int CMahJongJudge::EvalKnittedHands(const EvalResult*)
{
    ClearCountable({ 50, 55, 78, 58 });
    return 1;
}

// Nothing is tested here, so the caller must already know that the fan applies; a call for another
// hand would still return 1 and strike these slots.
int CMahJongJudge::EvalAllHonours(const EvalResult*)
{
    ClearCountable({ 47, 17, 54, 72, 74 });
    return 1;
}

int CMahJongJudge::EvalSevenPairs(const EvalResult*)
{
    ClearCountable({ 58, 55, 78 });
    return 1;
}

// The win situation.

int CMahJongJudge::EvalOwnKongWin(const EvalResult*)
{
    // The situation is tested before any flag is cleared, so a win of another sort leaves slot 79
    // as it was.
    if (!(HandWinFlags() & WIN_OWN_KONG))
        return 0;
    ClearCountable({ 79 });
    return 1;
}

int CMahJongJudge::EvalRobbingKong(const EvalResult*)
{
    if (!(HandWinFlags() & WIN_ROB_KONG))
        return 0;
    ClearCountable({ 57 });
    return 1;
}

int CMahJongJudge::EvalLastOfKind(const EvalResult*) { return HandWinFlags() & WIN_LAST_OF_KIND ? 1 : 0; }

int CMahJongJudge::EvalReadyDeclared(const EvalResult*)
{
    // Concealed kongs are included in meldCount, so even one of them stops this fan, unlike
    // EvalNoMelds, which accepts them.
    return m_pHand && (m_pHand->winFlags & WIN_READY) && m_pHand->meldCount == 0 ? 1 : 0;
}

// The two counts are equal when every meld is a concealed kong. No melds at all (0 and 0) passes,
// one concealed kong (1 and 1) passes, and an added exposed pung (2 and 1) fails.
int CMahJongJudge::EvalNoMelds(const EvalResult*)
{
    return m_pHand && m_pHand->meldCount == m_pHand->concealedKongCount ? 1 : 0;
}

int CMahJongJudge::EvalNoMeldsSelfDrawn(const EvalResult* pResult)
{
    // EvalNoMelds is called directly instead of through RunEvaluator: it reads only the hand, so
    // no recount is needed.
    if (!EvalNoMelds(pResult) || !(HandWinFlags() & WIN_SELF_DRAWN))
        return 0;
    ClearCountable({ 58, 79 });
    return 1;
}

int CMahJongJudge::EvalEightFlowers(const EvalResult*) { return m_pHand && m_pHand->flowerCount == 8 ? 1 : 0; }

// Counts bonus tiles by type and rank. A negative type accepts flowers and seasons alike, and a
// negative rank accepts every rank.
int CMahJongJudge::CountFlowers(int type, int rank) const
{
    if (!m_pHand)
        return 0;
    int n = 0;
    int flowers = std::clamp(m_pHand->flowerCount, 0, static_cast<int>(HAND_MAX_FLOWERS));
    for (int i = 0; i < flowers; i++) {
        const TileInfo& f = m_pHand->flowers[i];
        bool kind = type < 0 ? f.type == TILE_TYPE_FLOWER || f.type == TILE_TYPE_SEASON : f.type == type;
        n += kind && (rank < 0 || f.rank == rank);
    }
    return n;
}

int CMahJongJudge::EvalFourFlowers(const EvalResult*) { return CountFlowers(TILE_TYPE_FLOWER, -1) == 4 ? 1 : 0; }

int CMahJongJudge::EvalFourSeasons(const EvalResult*) { return CountFlowers(TILE_TYPE_SEASON, -1) == 4 ? 1 : 0; }

// The rank of the seat wind picks the bonus tiles of the same rank from both types. With seat rank
// 0, holding the flower and the season of rank 0 returns 2.
int CMahJongJudge::EvalSeatFlowers(const EvalResult*)
{
    return m_pHand ? CountFlowers(-1, TileCodeRank(m_pHand->seatWindCode)) : 0;
}

// Kongs, from the hand's own kong counts and melds.

int CMahJongJudge::EvalFourKongs(const EvalResult*)
{
    // The sum lets exposed and concealed kongs mix, so 1 + 3 counts just as 4 + 0 does.
    if (!m_pHand || m_pHand->exposedKongCount + m_pHand->concealedKongCount != 4)
        return 0;
    ClearCountable({ 16, 56, 52, 66, 73, 78, 47 });
    return 1;
}

int CMahJongJudge::EvalThreeKongs(const EvalResult*)
{
    if (!m_pHand || m_pHand->exposedKongCount + m_pHand->concealedKongCount != 3)
        return 0;
    ClearCountable({ 56, 52, 73, 66 });
    return 1;
}

int CMahJongJudge::EvalTwoConcealedKongs(const EvalResult*)
{
    // Exactly two, not at least two. One concealed and one exposed kong satisfy neither this nor
    // EvalTwoExposedKongs.
    if (!m_pHand || m_pHand->concealedKongCount != 2)
        return 0;
    ClearCountable({ 65 });
    return 1;
}

int CMahJongJudge::EvalTwoExposedKongs(const EvalResult*)
{
    if (!m_pHand || m_pHand->exposedKongCount != 2)
        return 0;
    ClearCountable({ 73 });
    return 1;
}

int CMahJongJudge::EvalWildKong(const EvalResult*)
{
    // Leaves before the scan when no kong has been declared.
    if (!m_pHand || m_pHand->exposedKongCount + m_pHand->concealedKongCount <= 0)
        return 0;
    int melds = std::clamp(m_pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    for (int i = 0; i < melds; i++) {
        if (IsWild(&m_pHand->melds[i].tiles[0]))
            return 1;
    }
    return 0;
}
