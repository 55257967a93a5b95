// The judge's win evaluation and ready-hand analysis as they were before they answered from count
// tables: the tile sort by selection, the pair candidates and the tree decomposer for every hand,
// the split test and the wait search over per-rank loops, and the fewest wild tiles of a suit
// worked out afresh for every candidate kind. Kept here, and only here, to check the judge against.
// It drives the judge through its public members, as the judge's own search does with its private ones.
#pragma once

#include "rules/MahJongJudge.h"
#include "rules/MahJongTile.h"
#include "rules/MeldDecomposer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace judgeref {

enum {
    SUIT_KINDS = 9,
    // Kind indices run through the three suits nine at a time (0 to 26), then the winds from 27
    // and the dragons from 31. The honours together form the fourth of the GROUPS.
    HONOUR_FIRST = 27,
    DRAGON_FIRST = 31,
    GROUPS = 4,
    // Stands for a state that cannot be reached. It has to stay above any real number of wild
    // tiles, since costs are compared with it by size.
    NEED_NONE = 1000,
    FAN_NO_WILD = 92,
};

inline int Mod3(int v) { return v % 3; }

// Gives -1 for a tile outside the counted kinds, so callers must test the sign before using the
// result as an index or a shift.
inline int KindOf(const TileInfo& t) { return IsCountedKind(t.type, t.rank) ? TileKindIndex(t.type, t.rank) : -1; }

// From the last position down, the wild-kind tile met first scanning downwards, else the highest
// key (the nearest of equal keys), is swapped in.
inline void SelectionSort(const CMahJongJudge& judge, TileInfo* t, int n)
{
    if (n <= 1)
        return;
    // A wild-kind tile in front goes to the end and the others move down one place in their old
    // order. The result is naturals ascending, then the wild kinds, which the pair search and the
    // decomposer call rely on.
    if (judge.IsWildKind(t[0].type, t[0].rank)) {
        TileInfo first = t[0];
        memmove(t, t + 1, sizeof(TileInfo) * (n - 1));
        t[n - 1] = first;
    }
    for (int i = n - 1; i >= 0; i--) {
        if (judge.IsWildKind(t[i].type, t[i].rank))
            continue;
        int best = i;
        // Multiplying the type by 16 keeps the types apart, as a counted rank is at most 8: the
        // last rank of type 0 has key 8, the first of type 1 has key 16.
        int bestKey = t[i].type * 16 + t[i].rank;
        for (int j = i - 1; j >= 0; j--) {
            if (judge.IsWildKind(t[j].type, t[j].rank)) {
                best = j;
                break;
            }
            if (t[j].type * 16 + t[j].rank > bestKey) {
                best = j;
                bestKey = t[j].type * 16 + t[j].rank;
            }
        }
        std::swap(t[i], t[best]);
    }
}

// Works upwards with no backtracking. Three equal chows are the same tiles as three pungs, so only
// the count modulo 3 at a rank has to start chows. Counts 3,1,1,1 leave a pung at the first rank
// and start one chow at the second.
inline bool SuitMelds(const int* c)
{
    int here = c[0];
    int next = c[1];
    for (int r = 0; r < SUIT_KINDS; r++) {
        int after = r + 2 < SUIT_KINDS ? c[r + 2] : 0;
        // A negative count means that chows begun lower down need more tiles of this rank than
        // there are. The test must come before Mod3, whose remainder is also negative for negative
        // values.
        if (here < 0)
            return false;
        int chows = Mod3(here);
        if (chows && r > 6)
            return false;
        here = next - chows;
        next = after - chows;
    }
    return true;
}

// The rank sum of a chow or a pung is a multiple of 3, so twice the pair's rank equals the whole
// sum modulo 3, and the pair's rank equals twice the sum modulo 3. For ranks 0,0,1,2,3 the sum is
// 6, so just ranks 0, 3 and 6 are tried.
inline bool SuitPairMelds(const int* c)
{
    int total = 0;
    int ranks = 0;
    for (int r = 0; r < SUIT_KINDS; r++) {
        total += c[r];
        ranks += r * c[r];
    }
    if (Mod3(total) != 2)
        return false;
    int d[SUIT_KINDS];
    memcpy(d, c, sizeof(d));
    for (int r = ranks * 2 % 3; r < SUIT_KINDS; r += 3) {
        if (d[r] < 2)
            continue;
        d[r] -= 2;
        bool ok = SuitMelds(d);
        d[r] += 2;
        if (ok)
            return true;
    }
    return false;
}

// Returns a bit for each kind that can be the pair when the hand has no wild tiles, or 0 when no
// split exists. The cheap remainder tests come first: one suit or one honour kind must leave 2
// over, and everything else must leave 0.
inline uint64_t PairKindsOfSplits(const int* counts, const int* typeTiles)
{
    int pairSuit = -1;
    for (int g = 0; g < 3; g++) {
        int m = Mod3(typeTiles[g]);
        if (m == 1 || (m == 2 && pairSuit >= 0))
            return 0;
        if (m == 2)
            pairSuit = g;
    }
    int honourPair = -1;
    // Honours form no chows, so each kind must divide into pungs by itself and the remainder is
    // taken per kind, not per type.
    if (typeTiles[3] + typeTiles[4]) {
        for (int k = HONOUR_FIRST; k < KIND_COUNT; k++) {
            int m = Mod3(counts[k]);
            if (m == 1 || (m == 2 && (honourPair >= 0 || pairSuit >= 0)))
                return 0;
            if (m == 2)
                honourPair = k;
        }
    }
    if (pairSuit < 0 && honourPair < 0)
        return 0;
    for (int g = 0; g < 3; g++) {
        if (g != pairSuit && typeTiles[g] != 0 && !SuitMelds(counts + g * SUIT_KINDS))
            return 0;
    }
    // With the pair on an honour, its kind is already settled by the remainder, and the suits have
    // passed as melds, so the mask has a single bit.
    if (honourPair >= 0)
        return uint64_t(1) << honourPair;
    const int* suit = counts + pairSuit * SUIT_KINDS;
    int ranks = 0;
    for (int r = 0; r < SUIT_KINDS; r++)
        ranks += r * suit[r];
    int d[SUIT_KINDS];
    memcpy(d, suit, sizeof(d));
    uint64_t kinds = 0;
    // Unlike SuitPairMelds this goes on after a success, since different pairs can give different
    // scores. Counts 0,3,1,1,3 have rank sum 20, so ranks 1, 4 and 7 come up; removing two at rank
    // 1 or two at rank 4 leaves melds, and both bits are set.
    for (int r = Mod3(ranks * 2); r < SUIT_KINDS; r += 3) {
        if (d[r] < 2)
            continue;
        d[r] -= 2;
        if (SuitMelds(d))
            kinds |= uint64_t(1) << (pairSuit * SUIT_KINDS + r);
        d[r] += 2;
    }
    return kinds;
}

// A concealed kong does not count as open. Evaluate and the ready search both refuse a hand for
// which this is false.
inline bool HasOpenMeld(const HandInfo* pHand)
{
    for (int i = 0; i < pHand->meldCount; i++) {
        int t = pHand->melds[i].type;
        if (t == MELD_CHOW || t == MELD_PUNG || t == MELD_EXPOSED_KONG)
            return true;
    }
    return false;
}

// The declared melds take the first meldCount places in groups, and the decomposed groups are
// written from there on. The rest is zeroed, including fanTotal, which FindBestFrom needs as its
// starting score.
inline void PrepareResult(const HandInfo* pHand, EvalResult* pResult)
{
    memset(pResult, 0, sizeof(*pResult));
    for (int i = 0; i < pHand->meldCount; i++)
        pResult->groups[i] = pHand->melds[i];
    pResult->meldCount = pHand->meldCount;
}

// Needs the naturals in [0, n) with equal kinds side by side and the wild tiles right after them.
// Each kind gives at most one candidate: its first two tiles, or its single tile with the last
// wild one. A pair of two wild tiles may be added, so pOut needs room for one more than the number
// of kinds.
inline int FindPairCandidates(const TileInfo* pTiles, int n, int nWild, int (*pOut)[2])
{
    int count = 0;
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && CMahJongJudge::IsSameKind(&pTiles[i], &pTiles[j]))
            j++;
        if (j - i >= 2) {
            pOut[count][0] = i;
            pOut[count][1] = i + 1;
            count++;
        } else if (nWild >= 1) {
            pOut[count][0] = i;
            pOut[count][1] = n + nWild - 1;
            count++;
        }
        i = j;
    }
    if (nWild >= 2) {
        pOut[count][0] = n + nWild - 2;
        pOut[count][1] = n + nWild - 1;
        count++;
    }
    return count;
}

inline void PreparePair(
    const TileInfo* pTiles, int n, int nWild, const int* pCand, MeldInfo* pPair, TileInfo* pRest, int* pRn, int* pRw)
{
    int a = pCand[0];
    int b = pCand[1];
    memset(pPair, 0, sizeof(*pPair));
    pPair->type = MELD_PAIR;
    pPair->tiles[0] = pTiles[a];
    pPair->tiles[1] = pTiles[b];
    // The wild tile takes the type and rank of its natural partner but keeps its own code. The
    // natural is always at index a, because candidates list the lower position first.
    if (a < n && b >= n) {
        pPair->tiles[1].type = pTiles[a].type;
        pPair->tiles[1].rank = pTiles[a].rank;
    }
    const int total = n + nWild;
    int k = 0;
    // Copying in order keeps the naturals ahead of the wild tiles in pRest, the layout that the
    // two counts below describe.
    for (int i = 0; i < total; i++) {
        if (i != a && i != b)
            pRest[k++] = pTiles[i];
    }
    // For a natural and a wild tile naturals is 1, so each count falls by one; for two naturals
    // only the natural count falls, by two.
    int naturals = (a < n) + (b < n);
    *pRn = n - naturals;
    *pRw = nWild - (2 - naturals);
}

// Every reading of a pair of two wild tiles and of a group of wild tiles, each scored whole.
inline void ExpandWildGroups(CMahJongJudge& judge, int nMeldCount, EvalResult* pW)
{
    // The pair is read from groups[4], and a group of three wild tiles is looked for only in the
    // first place after the declared melds. Without either there is one reading, scored in place.
    bool wildPair = judge.IsWild(&pW->groups[4].tiles[0]) && judge.IsWild(&pW->groups[4].tiles[1]);
    bool wildGroup = pW->groups[nMeldCount].type == MELD_WILD_GROUP;
    if (!wildPair && !wildGroup) {
        judge.CountFans(pW);
        return;
    }
    // L is rewritten for each reading while pW keeps the best so far. From a score of 0, only a
    // reading worth more replaces pW, so when none scores, pW keeps its groups as they were.
    EvalResult L = *pW;
    pW->fanTotal = 0;
    for (int k = 0; k < (wildPair ? KIND_COUNT : 1); k++) {
        if (wildPair) {
            judge.AssignWildKind(&L.groups[4].tiles[0], k, false);
            judge.AssignWildKind(&L.groups[4].tiles[1], k, false);
        }
        // 55 readings are 21 chows (three suits, seven starting ranks) and then a pung of each of
        // the 34 kinds. For j = 16 the chow lies in suit 2 and starts at rank 2; j = 21 is the
        // pung of kind 0.
        for (int j = 0; j < (wildGroup ? 55 : 1); j++) {
            if (wildGroup) {
                MeldInfo& g = L.groups[nMeldCount];
                if (j < 21) {
                    for (int t = 0; t < 3; t++)
                        CMahJongJudge::SetTileKind(&g.tiles[t], j / 7, j % 7 + t);
                    g.type = MELD_CHOW;
                } else {
                    for (int t = 0; t < 3; t++)
                        judge.AssignWildKind(&g.tiles[t], j - 21, false);
                    g.type = MELD_PUNG;
                }
            }
            judge.CountFans(&L);
            if (L.fanTotal > pW->fanTotal)
                *pW = L;
        }
    }
}

inline bool PassesAcceptanceRule(const CMahJongJudge& judge, const EvalResult& w)
{
    // The cap keeps the rule from reading past the end of groups if m_nGroupCount is larger than
    // the array.
    int groups = std::min(judge.m_nGroupCount, static_cast<int>(HAND_MAX_MELDS));
    return CMahJongJudge::SeenByAcceptanceRule(w.groups, groups) == ACCEPT_ALL;
}

// The best accepted reading made from base goes to pBest when it scores above pBest.
inline int FindBestFrom(CMahJongJudge& judge, const TileInfo* pTiles, int n, int nWild, int nMeldCount,
    const EvalResult& base, EvalResult* pBest, uint64_t pairKinds = ~uint64_t(0))
{
    // Returns 0 as soon as one reading is accepted, even one that does not beat pBest, and 2 if
    // none is. A caller can therefore get 0 with pBest unwritten, and must set pBest->fanTotal
    // beforehand.
    int cand[15][2];
    int nCand = FindPairCandidates(pTiles, n, nWild, cand);
    if (nCand == 0)
        return 2;
    CMeldDecomposer dec;
    int code = 2;
    EvalResult W = base;
    W.fanTotal = 0;
    W.groupCount = judge.m_nGroupCount;
    // Evaluate passes the same record as base and pBest, so writing a better reading also changes
    // base. The groups are copied first so that later solutions still start from the declared
    // melds alone.
    MeldInfo baseGroups[HAND_MAX_MELDS];
    memcpy(baseGroups, base.groups, sizeof(baseGroups));
    for (int c = 0; c < nCand; c++) {
        const TileInfo& first = pTiles[cand[c][0]];
        // The mask is narrowed only for hands without wild tiles. With wild tiles it has every bit
        // set, so a pair that uses one is not dropped here.
        const int kind = KindOf(first);
        if (kind >= 0 && !(pairKinds >> kind & 1))
            continue;
        MeldInfo pair;
        TileInfo rest[14];
        int rn = 0;
        int rw = 0;
        PreparePair(pTiles, n, nWild, cand[c], &pair, rest, &rn, &rw);
        if (!dec.Decompose(&pair, rest, rn, rw))
            continue;
        for (int s = 0; s < dec.GetSolutionCount(); s++) {
            // Clears what the previous solution and ExpandWildGroups left behind the declared
            // melds, before the next solution is written there.
            memcpy(&W.groups[nMeldCount], &baseGroups[nMeldCount], sizeof(MeldInfo) * (HAND_MAX_MELDS - nMeldCount));
            int written = dec.GetSolution(s, &W.groups[nMeldCount], HAND_MAX_MELDS - nMeldCount);
            if (nMeldCount + written != judge.m_nGroupCount)
                continue;
            ExpandWildGroups(judge, nMeldCount, &W);
            if (!PassesAcceptanceRule(judge, W))
                continue;
            if (W.fanTotal > pBest->fanTotal)
                *pBest = W;
            code = 0;
        }
    }
    return code;
}

// Returns 0 for a win and 2 for anything else. Refusals before PrepareResult leave pResult
// untouched; later ones leave it holding just the declared melds and a zero score.
inline int Evaluate(CMahJongJudge& judge, HandInfo* pHand, EvalResult* pResult)
{
    if (!pResult || judge.CheckHandCounts(pHand) != 0)
        return 2;
    const int n = pHand->tileCount;
    int counts[KIND_COUNT] = {};
    int typeTiles[5] = {};
    int wild = 0;
    for (int i = 0; i < n; i++) {
        const TileInfo& t = pHand->tiles[i];
        if (judge.IsWild(&t)) {
            wild++;
            continue;
        }
        const int k = KindOf(t);
        if (t.code == 0 || k < 0)
            return 2;
        counts[k]++;
        typeTiles[t.type]++;
    }
    PrepareResult(pHand, pResult);
    if (!HasOpenMeld(pHand))
        return 2;
    uint64_t pairKinds = ~uint64_t(0);
    // The split test runs only with no wild tile in hand, because its counts leave wild tiles out.
    // An empty mask means no split exists, which spares the sort and the decomposer.
    if (wild == 0 && !(pairKinds = PairKindsOfSplits(counts, typeTiles)))
        return 2;
    // The judge holds the hand pointer only for the length of the search; it is cleared below,
    // with no return in between.
    judge.m_pHand = pHand;
    TileInfo tiles[HAND_MAX_TILES];
    // Sorting a copy leaves the order of pHand->tiles as the caller had it.
    memcpy(tiles, pHand->tiles, sizeof(TileInfo) * n);
    SelectionSort(judge, tiles, n);
    memset(&judge.m_HandCounts, 0, sizeof(judge.m_HandCounts));
    judge.CountTiles(tiles, n, &judge.m_HandCounts);
    wild = judge.m_HandCounts.wildCount;
    int code = FindBestFrom(judge, tiles, n - wild, wild, pHand->meldCount, *pResult, pResult, pairKinds);
    judge.m_pHand = nullptr;
    return code;
}

// Fewest wild tiles that turn one suit into melds, and into melds and a pair.
struct Need {
    int melds;
    int pair;
};

// Goes rank by rank, keeping the lowest cost for each state: chows begun one rank back, chows
// begun two ranks back, and whether the pair is placed. Two chows per starting rank are enough, as
// three equal ones count as pungs. Counts 1,0,1 give melds = 1 (a chow with its middle wild) and
// pair = 3.
inline Need SuitNeed(const int* c)
{
    int cost[3][3][2];
    for (auto& a : cost)
        for (auto& b : a)
            b[0] = b[1] = NEED_NONE;
    cost[0][0][0] = 0;
    for (int r = 0; r < SUIT_KINDS; r++) {
        int next[3][3][2];
        for (auto& a : next)
            for (auto& b : a)
                b[0] = b[1] = NEED_NONE;
        // No chow can begin at the last two ranks, so both chow indices are back at 0 after the
        // last rank and the answer stands in cost[0][0].
        int maxChows = r <= 6 ? 2 : 0;
        for (int one = 0; one < 3; one++) {
            for (int two = 0; two < 3; two++) {
                for (int paired = 0; paired < 2; paired++) {
                    int spent = cost[one][two][paired];
                    if (spent >= NEED_NONE)
                        continue;
                    for (int chows = 0; chows <= maxChows; chows++) {
                        for (int pair = 0; pair <= 1 - paired; pair++) {
                            // Tiles left after the chows and the pair must fill up to pungs: one
                            // left over costs 2, two cost 1, three cost 0. A negative value is a
                            // shortage, and each tile short costs one wild tile.
                            int extra = c[r] - (one + two + chows + 2 * pair);
                            int wild = extra > 0 ? (3 - extra % 3) % 3 : -extra;
                            // The chows begun here become "one rank back" for the next rank, and
                            // those one rank back become "two ranks back".
                            int& to = next[chows][one][paired | pair];
                            to = std::min(to, spent + wild);
                        }
                    }
                }
            }
        }
        memcpy(cost, next, sizeof(cost));
    }
    return Need { cost[0][0][0], cost[0][0][1] };
}

inline int HonourMelds(int c) { return (3 - c % 3) % 3; }
// Tries the pair with none, one or two natural tiles, the rest going to pungs. One tile costs 1,
// two cost 0, three cost 2 and four cost 1.
inline int HonourPair(int c)
{
    int best = 2 + HonourMelds(c);
    if (c >= 1)
        best = std::min(best, 1 + HonourMelds(c - 1));
    if (c >= 2)
        best = std::min(best, HonourMelds(c - 2));
    return best;
}

inline Need HonoursNeed(const int* c)
{
    Need need { 0, 0 };
    // Holds the cheapest change from making one honour kind the pair instead of melds. It can be
    // negative: a single tile costs 2 as a pung but 1 as a pair, so the change is -1.
    int pairExtra = NEED_NONE;
    for (int k = HONOUR_FIRST; k < KIND_COUNT; k++) {
        need.melds += HonourMelds(c[k]);
        pairExtra = std::min(pairExtra, HonourPair(c[k]) - HonourMelds(c[k]));
    }
    need.pair = need.melds + pairExtra;
    return need;
}

// True when neither the kind itself nor, in a suit, any rank within two of it is held. No meld or
// pair can then join a tile of this kind to a natural one.
inline bool IsIsolated(const int* c, int k)
{
    if (k >= HONOUR_FIRST)
        return c[k] == 0;
    int rank = k % SUIT_KINDS;
    int first = k - rank;
    for (int r = std::max(0, rank - 2); r <= std::min(8, rank + 2); r++) {
        if (c[first + r])
            return false;
    }
    return true;
}

inline int GroupOf(int k) { return k < HONOUR_FIRST ? k / SUIT_KINDS : 3; }

// For hands without wild tiles. Remainders modulo 3 show which group can take the drawn tile, and
// the split tests run only where they allow it. Honours are judged by kind, so only the three suit
// totals are read.
inline uint64_t FindPlainWaits(const int* c, const int* totals, int nSkipKind)
{
    int rs[3];
    int n1 = 0;
    int n2 = 0;
    for (int g = 0; g < 3; g++) {
        rs[g] = Mod3(totals[g]);
        n1 += rs[g] == 1;
        n2 += rs[g] == 2;
    }
    int h1 = 0;
    int h2 = 0;
    for (int k = HONOUR_FIRST; k < KIND_COUNT; k++) {
        const int m = Mod3(c[k]);
        h1 += m == 1;
        h2 += m == 2;
    }
    auto melds = [&](int g) { return g == 3 ? h1 == 0 && h2 == 0 : rs[g] == 0 && SuitMelds(c + g * SUIT_KINDS); };
    auto pair = [&](int g) { return g == 3 ? h1 == 0 && h2 == 1 : rs[g] == 2 && SuitPairMelds(c + g * SUIT_KINDS); };
    auto othersMelds = [&](int g) {
        for (int h = 0; h < GROUPS; h++)
            if (h != g && !melds(h))
                return false;
        return true;
    };
    // True when exactly one group other than g has the remainder of a pair and really splits so,
    // and all the others split into melds.
    auto pairElsewhere = [&](int g) {
        int pairAt = -1;
        for (int h = 0; h < GROUPS; h++) {
            if (h == g)
                continue;
            const bool residuePair = h == 3 ? h2 == 1 : rs[h] == 2;
            if (residuePair) {
                if (pairAt >= 0)
                    return false;
                pairAt = h;
            }
        }
        if (pairAt < 0 || !pair(pairAt))
            return false;
        for (int h = 0; h < GROUPS; h++)
            if (h != g && h != pairAt && !melds(h))
                return false;
        return true;
    };
    uint64_t waits = 0;
    for (int g = 0; g < 3; g++) {
        bool withPair;
        // A remainder of 1 becomes 2 with the drawn tile, so this suit must then hold the pair and
        // everything else must be melds already. A remainder of 2 becomes 0, so this suit turns
        // into melds and the pair has to lie in exactly one other group.
        if (rs[g] == 1 && n1 == 1 && n2 == 0 && h1 == 0 && h2 == 0)
            withPair = true;
        else if (rs[g] == 2 && n1 == 0 && h1 == 0 && n2 + h2 == 2)
            withPair = false;
        else
            continue;
        if (withPair ? !othersMelds(g) : !pairElsewhere(g))
            continue;
        int d[SUIT_KINDS];
        memcpy(d, c + g * SUIT_KINDS, sizeof(d));
        for (int r = 0; r < SUIT_KINDS; r++) {
            int k = g * SUIT_KINDS + r;
            // With no wild tiles a lone drawn tile can join nothing, so it never completes the
            // hand.
            if (k == nSkipKind || IsIsolated(c, k))
                continue;
            d[r]++;
            if (withPair ? SuitPairMelds(d) : SuitMelds(d))
                waits |= uint64_t(1) << k;
            d[r]--;
        }
    }
    // An honour tile changes one honour kind only. It cannot mend two kinds with remainder 1 or a
    // suit with remainder 1, and with no remainders at all there is no pair for it to leave or
    // make.
    if (h1 > 1 || n1 > 0 || h1 + h2 + n2 == 0)
        return waits;
    for (int k = HONOUR_FIRST; k < KIND_COUNT; k++) {
        if (k == nSkipKind || c[k] == 0)
            continue;
        const int m = Mod3(c[k]);
        // The drawn tile moves the remainder of its kind from 0 to 1, 1 to 2 or 2 to 0. With two
        // honour pairs, h2 is 2; a third tile on one gives ones = 0 and twos = 1, a pung and the
        // hand's pair.
        const int ones = h1 - (m == 1) + (m == 0);
        const int twos = h2 - (m == 2) + (m == 1);
        if (ones != 0 || twos > 1)
            continue;
        if (twos == 1) {
            if (!melds(0) || !melds(1) || !melds(2))
                continue;
        } else if (n2 != 1) {
            continue;
        } else {
            // Here n2 is 1, so exactly one suit has remainder 2 and must supply the pair.
            int g = rs[0] == 2 ? 0 : rs[1] == 2 ? 1 : 2;
            bool ok = pair(g);
            for (int h = 0; h < 3 && ok; h++)
                ok = h == g || melds(h);
            if (!ok)
                continue;
        }
        waits |= uint64_t(1) << k;
    }
    return waits;
}

// A kind is a wait when the hand with it needs no more wild tiles than it has. The needs of the
// unchanged groups are worked out once, and only the group of the drawn kind is done again.
inline uint64_t FindWaits(const int* c, const int* totals, int nWild, int nSkipKind)
{
    if (nWild == 0)
        return FindPlainWaits(c, totals, nSkipKind);
    uint64_t waits = 0;
    Need need[GROUPS];
    for (int g = 0; g < 3; g++)
        need[g] = SuitNeed(c + g * SUIT_KINDS);
    need[3] = HonoursNeed(c);
    int d[KIND_COUNT];
    memcpy(d, c, sizeof(d));
    for (int k = 0; k < KIND_COUNT; k++) {
        if (k == nSkipKind)
            continue;
        int g = GroupOf(k);
        Need changed;
        if (IsIsolated(c, k)) {
            // A lone tile needs two wild tiles for a meld or one for the pair, whatever the rest
            // of its group does, so the new need follows from the old one.
            changed = Need { need[g].melds + 2, std::min(need[g].pair + 2, need[g].melds + 1) };
        } else {
            d[k]++;
            changed = g == 3 ? HonoursNeed(d) : SuitNeed(d + g * SUIT_KINDS);
            d[k]--;
        }
        int melds = changed.melds;
        for (int h = 0; h < GROUPS; h++)
            melds += h == g ? 0 : need[h].melds;
        // Exactly one group supplies the pair. Each is tried in turn by replacing its melds cost
        // in the sum with its pair cost.
        int best = NEED_NONE;
        for (int h = 0; h < GROUPS; h++) {
            const Need& n = h == g ? changed : need[h];
            best = std::min(best, melds - n.melds + n.pair);
        }
        if (best <= nWild)
            waits |= uint64_t(1) << k;
    }
    return waits;
}

inline int SeenOfKind(int k)
{
    if (k >= HONOUR_FIRST)
        return ACCEPT_TERMINAL_OR_HONOUR | (k >= DRAGON_FIRST ? ACCEPT_PUNG_OR_DRAGON : 0);
    int rank = k % SUIT_KINDS;
    return (ACCEPT_SUIT0 << (k / SUIT_KINDS)) | (rank == 0 || rank == 8 ? ACCEPT_TERMINAL_OR_HONOUR : 0);
}

// Drops waits whose tiles cannot show everything the acceptance rule asks for. It is called only
// without wild tiles, since a wild tile could stand for a kind not counted here. Three copies
// count as a pung even if a split would use them in chows, so this only narrows the list and
// FindBestFrom still decides.
inline uint64_t DropUnaccepted(uint64_t waits, const int* c, int seenMelds)
{
    if (!waits)
        return 0;
    int seen = seenMelds;
    bool pung = false;
    for (int k = 0; k < KIND_COUNT; k++) {
        if (c[k])
            seen |= SeenOfKind(k);
        pung |= c[k] >= 3;
    }
    for (uint64_t left = waits; left; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        int s = seen | SeenOfKind(k) | (pung || c[k] >= 2 ? ACCEPT_PUNG_OR_DRAGON : 0);
        if (s != ACCEPT_ALL)
            waits &= ~(uint64_t(1) << k);
    }
    return waits;
}

// Puts the drawn kind ahead of the first natural whose key is not lower, so no new sort is needed.
// Wild tiles are not compared and stay last. pOut must hold nRest + 1 tiles.
inline void InsertKind(const TileInfo* pRest, int nRest, int nNaturals, const TileInfo& kind, TileInfo* pOut)
{
    int at = 0;
    int key = kind.type * 16 + kind.rank;
    while (at < nNaturals && pRest[at].type * 16 + pRest[at].rank < key)
        at++;
    memcpy(pOut, pRest, sizeof(TileInfo) * at);
    pOut[at] = kind;
    memcpy(pOut + at + 1, pRest + at, sizeof(TileInfo) * (nRest - at));
}

// Accepts a tile only if its low four bits are neither 0 nor 15 and its code agrees with its type
// and rank fields, because the count search goes by kind alone.
inline bool IsPlainTile(const TileInfo& t)
{
    const int copy = t.code & 0xF;
    return copy != 0 && copy != 0xF && IsCountedKind(t.type, t.rank)
        && (t.code & TILE_KIND_MASK) == (t.type << 8 | t.rank << 4);
}

// The search uses k both as a count index and as a place in the judge's kind table, so every entry
// must match its index. If this fails, GetReadyInfo gives every kind to Evaluate instead.
inline bool CanSearchReadyHand(const CMahJongJudge& judge)
{
    for (int k = 0; k < KIND_COUNT; k++) {
        const TileInfo& e = judge.GetKindEntry(k);
        const int type = KindIndexType(k);
        const int rank = KindIndexRank(k);
        if (e.code != MakeTileCode(type, rank, 0xF) || e.type != type || e.rank != rank)
            return false;
    }
    const int wildKind = judge.m_nWildCode & TILE_KIND_MASK;
    if (judge.m_nWildCode != 0 && judge.m_nWildCode != WILD_NONE
        && !IsCountedKind(wildKind >> 8, (wildKind >> 4) & 0xF))
        return false;
    return true;
}

// Returns 0 with records in pOut, 1 when there are wins but all fall below minFans, and 2 for no
// win or a refused hand. The hand itself is changed: its tiles are sorted in place, and a waiting
// hand gains a placeholder and one in tileCount.
inline int GetReadyInfo(CMahJongJudge& judge, HandInfo* pHand, std::vector<ReadyInfo>* pOut)
{
    if (!pOut)
        return 2;
    pOut->clear();
    if (!pHand)
        return 2;
    int n = pHand->tileCount;
    // A waiting hand (n % 3 == 1) keeps its n tiles in places 1 to n, with place 0 for the drawn
    // tile, so it may hold one tile fewer than the array.
    if (n < 1 || n > (n % 3 == 1 ? HAND_MAX_TILES - 1 : HAND_MAX_TILES))
        return 2;
    TileInfo* tiles = pHand->tiles;
    const bool bWaiting = n % 3 == 1;
    const int first = bWaiting ? 1 : 0;
    const int last = bWaiting ? 0 : n - 1;
    SelectionSort(judge, tiles + first, n);
    if (first) {
        tiles[0] = TileInfo { TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER };
        pHand->tileCount = n + 1;
    }
    n = pHand->tileCount;

    bool bSearch = CanSearchReadyHand(judge);
    int wild = 0;
    int counts[KIND_COUNT] = {};
    int types[5] = {};
    for (int j = first; bSearch && j < n; j++) {
        const TileInfo& t = tiles[j];
        if (!IsPlainTile(t)) {
            bSearch = false;
        } else if (judge.IsWild(&t)) {
            wild++;
        } else {
            counts[TileKindIndex(t.type, t.rank)]++;
            types[t.type]++;
        }
    }
    if (bSearch && (judge.CheckHandCounts(pHand) != 0 || !HasOpenMeld(pHand)))
        return 2;
    int seenMelds = -1;
    EvalResult base;
    EvalResult best;
    bool bPrepared = false;
    int skipKind = -1;
    if (bSearch && judge.m_nWildCode != 0 && judge.m_nWildCode != WILD_NONE)
        skipKind = TileKindIndexOfCode(judge.m_nWildCode);

    bool anyBelow = false;
    int prevKind = -1;
    bool prevListed = false;
    for (int i = 0; i <= last; i++) {
        if (judge.IsWild(&tiles[i]))
            continue;
        int discardKind = i >= first ? KindOf(tiles[i]) : -1;
        // Sorting puts equal kinds side by side, and discarding either copy leaves the same hand.
        // The record is repeated with this tile's own code, or nothing is added if the first copy
        // had no wins.
        if (bSearch && discardKind >= 0 && discardKind == prevKind) {
            if (prevListed) {
                ReadyInfo copy = pOut->back();
                copy.discardCode = tiles[i].code;
                pOut->push_back(copy);
            }
            continue;
        }
        prevKind = discardKind;
        prevListed = false;

        uint64_t waits = (uint64_t(1) << KIND_COUNT) - 1;
        if (bSearch) {
            // The discard leaves the counts for the wait search only and is put back before the
            // early continue, so the next discard starts from the full hand.
            if (discardKind >= 0) {
                counts[discardKind]--;
                types[KindIndexType(discardKind)]--;
            }
            waits = FindWaits(counts, types, wild, skipKind);
            if (wild == 0 && waits) {
                if (seenMelds < 0)
                    seenMelds = CMahJongJudge::SeenByAcceptanceRule(pHand->melds, pHand->meldCount);
                waits = DropUnaccepted(waits, counts, seenMelds);
            }
            if (discardKind >= 0) {
                counts[discardKind]++;
                types[KindIndexType(discardKind)]++;
            }
            if (!waits)
                continue;
        }

        ReadyInfo info {};
        info.discardCode = tiles[i].code;
        info.count = 0;
        // Place 0 is where the drawn tile goes, so its tile moves into the discard's place and the
        // discard is held in aside. Both are put back after the kinds have been tried.
        const TileInfo firstTile = tiles[0];
        const TileInfo aside = tiles[i];
        tiles[i] = firstTile;

        TileInfo rest[HAND_MAX_TILES];
        TileCountBlock restCounts;
        int restCount = 0;
        int naturals = 0;
        if (bSearch) {
            for (int j = first; j < n; j++) {
                if (j != i)
                    rest[restCount++] = tiles[j];
            }
            naturals = restCount - wild;
            if (!bPrepared) {
                PrepareResult(pHand, &base);
                bPrepared = true;
            }
            judge.m_pHand = pHand;
            memset(&restCounts, 0, sizeof(restCounts));
            judge.CountTiles(rest, restCount, &restCounts);
        }
        for (int k = 0; k < KIND_COUNT; k++) {
            const TileInfo& kind = judge.GetKindEntry(k);
            if (!(waits >> k & 1) || judge.IsWildKind(kind.type, kind.rank))
                continue;
            tiles[0] = kind;
            int code;
            if (bSearch) {
                TileInfo sorted[HAND_MAX_TILES];
                InsertKind(rest, restCount, naturals, kind, sorted);
                // Starts again from the counts of the hand without the drawn tile and adds that
                // one tile. The distinct totals rise only where a count was 0.
                judge.m_HandCounts = restCounts;
                TileCountBlock& c = judge.m_HandCounts;
                if (c.handKindTiles[k]++ == 0)
                    c.handKindCount++;
                if (c.handTypeTiles[kind.type]++ == 0)
                    c.handTypeCount++;
                if (c.typeTiles[kind.type]++ == 0)
                    c.typeCount++;
                c.kindTiles[k]++;
                judge.m_pHand = pHand;
                // A win worth 0 returns code 0 without writing best, so these two values are
                // cleared first; otherwise those of the previous kind would remain.
                best.fanTotal = 0;
                best.fanCount[FAN_NO_WILD] = 0;
                code = FindBestFrom(judge, sorted, naturals + 1, wild, pHand->meldCount, base, &best);
                judge.m_pHand = nullptr;
            } else {
                code = Evaluate(judge, pHand, &best);
            }
            if (code != 0)
                continue;
            if (judge.WeighWin(&best, pHand) < pHand->minFans) {
                anyBelow = true;
                continue;
            }
            info.wins[info.count].tileCode = kind.code;
            info.wins[info.count].fanTotal = best.fanTotal;
            info.count++;
        }
        judge.m_pHand = nullptr;
        tiles[0] = firstTile;
        tiles[i] = aside;
        if (info.count > 0) {
            pOut->push_back(info);
            prevListed = true;
        }
    }
    if (!pOut->empty())
        return 0;
    return anyBelow ? 1 : 2;
}

} // namespace judgeref
