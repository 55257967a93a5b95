// Evaluators of the fans made of sequences and repeats of chows and pungs.
#include "rules/FanEvaluatorsUtil.h"

using namespace fanscan;

namespace {

// The suit that the one-suit sequence fans look at: the first with nine tiles or more.
int SequenceSuit(const TileCountBlock& t) { return FirstSuitWithTiles(t, 9); }

// Chows or pungs of the three suits, read through one shape so that the stepped and the mixed
// searches serve both.
struct Runs {
    // Held by reference, so a Runs must not outlive the count block it reads. The evaluators build
    // it as a temporary for one search.
    const MeldCountBlock& m;
    // True reads chow starts, false reads pung ranks.
    bool chows;
    // Callers pass 6 for chows, since 6-7-8 is the highest, and 8 for pungs.
    int last; // highest start or rank
    bool Has(int suit, int at) const { return chows ? HasChow(m, suit, at) : HasPung(m, suit, at); }
    int Count(int suit, int at) const
    {
        // An index outside the table counts as no run, so it is never used to read the array.
        if (at < 0 || at > last)
            return 0;
        return chows ? m.chowStarts[suit][at] : m.pungKinds[suit][at];
    }
    bool Any(int at) const { return Has(0, at) || Has(1, at) || Has(2, at); }
};

// 三色三节高 and 三色三步高: one suit anchors the steps, the two others fill them.
int SteppedSearch(const TileCountBlock& t, const Runs& runs, bool exactlyThree)
{
    // The anchor is a suit with tiles for a single run, so its step is fixed and the two other
    // suits have to fit around it.
    int s = -1;
    for (int i = 0; i < 3 && s < 0; i++) {
        int n = t.typeTiles[i];
        // A three-suit pattern needs every suit. The loop stops at the anchor, so an empty suit
        // after it is not seen here but fails in the Has tests at the end.
        if (n == 0)
            return 0;
        // Four tiles are accepted for pungs, where the one group may be a kong. Chows ask for
        // exactly three, because four tiles cannot be a lone chow.
        if (n == 3 || (n == 4 && !exactlyThree))
            s = i;
    }
    if (s < 0)
        return 0;
    int r = 0;
    while (r <= runs.last && !runs.Has(s, r))
        r++;
    if (r > runs.last)
        return 0;
    int a = (s + 1) % 3;
    int b = (s + 2) % 3;
    // The steps the other suits must supply, with the anchor r as the lowest, middle or highest of
    // three. For r = 3 these are 4 and 5, 2 and 4, or 1 and 2. The range tests drop those that
    // leave the table: r = 0 keeps only 1 and 2.
    int cand[3][2];
    int n = 0;
    if (r + 2 <= runs.last) {
        cand[n][0] = r + 1;
        cand[n++][1] = r + 2;
    }
    if (r >= 1 && r + 1 <= runs.last) {
        cand[n][0] = r - 1;
        cand[n++][1] = r + 1;
    }
    if (r >= 2) {
        cand[n][0] = r - 2;
        cand[n++][1] = r - 1;
    }
    for (int i = 0; i < n; i++) {
        int x = cand[i][0];
        int y = cand[i][1];
        // Either remaining suit may take either step, so both assignments are tried.
        if ((runs.Has(a, x) && runs.Has(b, y)) || (runs.Has(b, x) && runs.Has(a, y)))
            return 1;
    }
    return 0;
}

// 混四节 and 混四步: four steps from the lowest single one, spread over every suit.
int MixedFourSteps(const Runs& runs)
{
    int r = 0;
    auto single = [&](int at) { return runs.Count(0, at) == 1 || runs.Count(1, at) == 1 || runs.Count(2, at) == 1; };
    // A start above last - 3 has no room for three more steps, so the search covers 0 to 5 for
    // pungs and 0 to 3 for chows.
    while (r <= runs.last - 3 && !single(r))
        r++;
    if (r > runs.last - 3)
        return 0;
    // No higher start is tried after a gap: four steps use up all four groups, so the lowest run
    // has to be the first step.
    for (int at = r; at <= r + 3; at++) {
        if (!runs.Any(at))
            return 0;
    }
    // All three suits must take part. Steps 2 and 3 in one suit, 4 in another and 5 in the third
    // pass; the same steps shared by two suits fail.
    for (int s = 0; s < 3; s++) {
        bool part = false;
        for (int at = r; at <= r + 3; at++)
            part = part || runs.Has(s, at);
        if (!part)
            return 0;
    }
    return 1;
}

// 混三节 and 混三步: three steps, each in any suit.
bool MixedThreeSteps(const Runs& runs)
{
    // Suits are not compared, so one suit may supply all three steps. The evaluators that call
    // this first turn away hands where certain other fans have counted.
    for (int r = 0; r + 2 <= runs.last; r++) {
        if (runs.Any(r) && runs.Any(r + 1) && runs.Any(r + 2))
            return true;
    }
    return false;
}

} // namespace

int CMahJongJudge::EvalQuadrupleChow(const EvalResult* pResult)
{
    const TileInfo& lead = pResult->groups[0].tiles[0];
    // The type and rank of the first tile index chowStarts below, so their ranges are settled
    // first. A chow starts at rank 6 at most.
    if (m_FanMelds.chowCount != 4 || !IsSuit(lead.type) || lead.rank < 0 || lead.rank > 6)
        return 0;
    if (m_FanMelds.chowStarts[lead.type][lead.rank] != 4)
        return 0;
    ClearCountable({ 23, 68, 63 });
    return 1;
}

int CMahJongJudge::EvalFourPureShiftedPungs(const EvalResult* pResult)
{
    int t = pResult->groups[0].tiles[0].type;
    if (m_FanMelds.pungCount != 4 || !IsSuit(t))
        return 0;
    int r = 0;
    while (r <= 8 && !HasPung(m_FanMelds, t, r))
        r++;
    // Reached with r = 9 when the suit has no pung. Any start above 5 leaves no room for r + 3
    // within rank 8.
    if (r > 5)
        return 0;
    for (int q = r + 1; q <= r + 3; q++) {
        if (!HasPung(m_FanMelds, t, q))
            return 0;
    }
    ClearCountable({ 23, 22, 47 });
    return 1;
}

int CMahJongJudge::EvalFourPureShiftedChows(const EvalResult* pResult)
{
    int t = pResult->groups[0].tiles[0].type;
    if (m_FanMelds.chowCount != 4 || !IsSuit(t))
        return 0;
    const int* starts = m_FanMelds.chowStarts[t];
    int r = 0;
    while (r <= 3 && starts[r] == 0)
        r++;
    if (r > 3)
        return 0;
    // Four chows one rank apart. Since r is at most 3, r + 3 stays within the last start, 6.
    bool step1 = starts[r + 1] == 1 && starts[r + 2] == 1 && starts[r + 3] == 1;
    // Four chows two ranks apart fit only as 0, 2, 4 and 6, so the lowest start must be 0.
    bool step2 = r == 0 && starts[2] == 1 && starts[4] == 1 && starts[6] == 1;
    if (!step1 && !step2)
        return 0;
    ClearCountable({ 29, 70 });
    return 1;
}

int CMahJongJudge::EvalPureTripleChow(const EvalResult*)
{
    // Three groups of one suit take at least nine tiles, so a suit with fewer cannot hold the
    // pattern and a negative result ends the search. The other one-suit evaluators rely on the
    // same test.
    int t = SequenceSuit(m_FanTiles);
    if (t < 0)
        return 0;
    for (int r = 0; r <= 6; r++) {
        if (m_FanMelds.chowStarts[t][r] == 3)
            return 1;
    }
    return 0;
}

int CMahJongJudge::EvalPureShiftedPungs(const EvalResult*)
{
    int t = SequenceSuit(m_FanTiles);
    if (t < 0)
        return 0;
    // Stops at 6 so that the third pung, r + 2, is at most rank 8.
    for (int r = 0; r <= 6; r++) {
        if (HasPung(m_FanMelds, t, r) && HasPung(m_FanMelds, t, r + 1) && HasPung(m_FanMelds, t, r + 2))
            return 1;
    }
    return 0;
}

int CMahJongJudge::EvalPureStraight(const EvalResult*)
{
    int t = SequenceSuit(m_FanTiles);
    // Chows starting at 0, 3 and 6 cover the ranks 0 to 8 once each.
    if (t < 0 || !HasChow(m_FanMelds, t, 0) || !HasChow(m_FanMelds, t, 3) || !HasChow(m_FanMelds, t, 6))
        return 0;
    ClearCountable({ 70, 71, 93 });
    return 1;
}

int CMahJongJudge::EvalPureShiftedChows(const EvalResult*)
{
    int t = SequenceSuit(m_FanTiles);
    if (t < 0)
        return 0;
    for (int r = 0; r <= 4; r++) {
        if (!HasChow(m_FanMelds, t, r))
            continue;
        // Steps of one rank: the last possible set is 4, 5 and 6, which is why the loop ends at 4.
        if (HasChow(m_FanMelds, t, r + 1) && HasChow(m_FanMelds, t, r + 2))
            return 1;
        // Steps of two ranks need r + 4 to be a valid start, so r goes no higher than 2, giving 2,
        // 4 and 6.
        if (r <= 2 && HasChow(m_FanMelds, t, r + 2) && HasChow(m_FanMelds, t, r + 4))
            return 1;
    }
    return 0;
}

int CMahJongJudge::EvalMixedStraight(const EvalResult*)
{
    // Each suit in turn takes the chow at 0, and the two others take 3 and 6 in either order.
    // Together this covers all six ways to spread the three chows over the suits.
    for (int s = 0; s < 3; s++) {
        if (!HasChow(m_FanMelds, s, 0))
            continue;
        int a = (s + 1) % 3;
        int b = (s + 2) % 3;
        if ((HasChow(m_FanMelds, a, 3) && HasChow(m_FanMelds, b, 6))
            || (HasChow(m_FanMelds, b, 3) && HasChow(m_FanMelds, a, 6))) {
            ClearCountable({ 93 });
            return 1;
        }
    }
    return 0;
}

// Each of the three chows may come from any suit, so a suit can supply two or even all of them;
// EvalMixedStraight demands three different suits.
int CMahJongJudge::EvalMixedDragon(const EvalResult*)
{
    return AnySuitChow(m_FanMelds, 0) && AnySuitChow(m_FanMelds, 3) && AnySuitChow(m_FanMelds, 6) ? 1 : 0;
}

int CMahJongJudge::EvalMixedTripleChow(const EvalResult*)
{
    for (int r = 0; r <= 6; r++) {
        if (HasChow(m_FanMelds, 0, r) && HasChow(m_FanMelds, 1, r) && HasChow(m_FanMelds, 2, r))
            return 1;
    }
    return 0;
}

int CMahJongJudge::EvalTriplePung(const EvalResult*)
{
    for (int r = 0; r <= 8; r++) {
        if (HasPung(m_FanMelds, 0, r) && HasPung(m_FanMelds, 1, r) && HasPung(m_FanMelds, 2, r)) {
            // Slot 64 is the one EvalDoublePung clears as its own, so the three matching pungs are
            // not counted again as a double.
            ClearCountable({ 64 });
            return 1;
        }
    }
    return 0;
}

int CMahJongJudge::EvalMixedShiftedPungs(const EvalResult*)
{
    // Pungs run up to rank 8, and the final false lets the anchor suit hold a kong of four tiles.
    if (!SteppedSearch(m_FanTiles, Runs { m_FanMelds, false, 8 }, false))
        return 0;
    ClearCountable({ 91 });
    return 1;
}

int CMahJongJudge::EvalMixedShiftedChows(const EvalResult*)
{
    // Chow starts run up to 6, and the final true demands an anchor suit of exactly three tiles.
    if (!SteppedSearch(m_FanTiles, Runs { m_FanMelds, true, 6 }, true))
        return 0;
    ClearCountable({ 94 });
    return 1;
}

int CMahJongJudge::EvalMixedFourPungs(const EvalResult*)
{
    if (!MixedFourSteps(Runs { m_FanMelds, false, 8 }))
        return 0;
    ClearCountable({ 91 });
    return 1;
}

int CMahJongJudge::EvalMixedFourChows(const EvalResult*)
{
    if (!MixedFourSteps(Runs { m_FanMelds, true, 6 }))
        return 0;
    ClearCountable({ 94 });
    return 1;
}

int CMahJongJudge::EvalMixedThreePungs(const EvalResult* pResult)
{
    // Reads the results of slots 41, 23 and 14, so these must be settled before this runs. They
    // have to be tested here because MixedThreeSteps also accepts stricter patterns.
    if (pResult->fanCount[41] != 0 || pResult->fanCount[23] != 0 || pResult->fanCount[14] != 0)
        return 0;
    return MixedThreeSteps(Runs { m_FanMelds, false, 8 }) ? 1 : 0;
}

int CMahJongJudge::EvalMixedThreeChows(const EvalResult* pResult)
{
    // Slots 49 and 29 must already hold their results, for the same reason as in
    // EvalMixedThreePungs.
    if (pResult->fanCount[49] != 0 || pResult->fanCount[29] != 0)
        return 0;
    return MixedThreeSteps(Runs { m_FanMelds, true, 6 }) ? 1 : 0;
}

int CMahJongJudge::EvalThreeSuitedTerminalChows(const EvalResult* pResult)
{
    const TileInfo& pair = pResult->groups[4].tiles[0];
    // The pair is the tile numbered five, and a total of two tiles in its suit shows that the suit
    // holds nothing else. IsSuit is tested before the type is used as an index.
    if (m_FanMelds.chowCount != 4 || pair.rank != 4 || !IsSuit(pair.type) || m_FanTiles.typeTiles[pair.type] != 2)
        return 0;
    // Each of the two other suits supplies 0-1-2 and 6-7-8 once, which accounts for all four
    // chows.
    for (int s : { (pair.type + 1) % 3, (pair.type + 2) % 3 }) {
        if (m_FanMelds.chowStarts[s][0] != 1 || m_FanMelds.chowStarts[s][6] != 1)
            return 0;
    }
    ClearCountable({ 69, 71, 75, 62 });
    return 1;
}

int CMahJongJudge::EvalDoublePung(const EvalResult*)
{
    int n = 0;
    for (int r = 0; r <= 8; r++)
        n += m_FanMelds.pungKinds[0][r] + m_FanMelds.pungKinds[1][r] + m_FanMelds.pungKinds[2][r] >= 2;
    // Its own flag: a list that names it twice counts it once.
    if (n > 0)
        ClearCountable({ 64 });
    return n;
}

int CMahJongJudge::EvalMixedDoubleChow(const EvalResult*)
{
    int n = 0;
    for (int r = 0; r <= 6; r++)
        n += HasChow(m_FanMelds, 0, r) + HasChow(m_FanMelds, 1, r) + HasChow(m_FanMelds, 2, r) == 2;
    return n;
}

int CMahJongJudge::EvalShortStraight(const EvalResult*)
{
    int n = 0;
    for (int s = 0; s < 3; s++) {
        for (int r = 0; r <= 3; r++)
            n += HasChow(m_FanMelds, s, r) && HasChow(m_FanMelds, s, r + 3);
    }
    return n;
}

int CMahJongJudge::EvalTwoTerminalChows(const EvalResult*)
{
    int n = 0;
    for (int s = 0; s < 3; s++)
        n += HasChow(m_FanMelds, s, 0) && HasChow(m_FanMelds, s, 6);
    return n;
}
