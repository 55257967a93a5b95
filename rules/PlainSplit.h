// The splits of concealed tiles without wild tiles into a pair and melds, found on their counts in
// the order the decomposer finds them on the sorted tiles, and the hand they are found on.
//
// Without wild tiles the decomposer takes each meld's tiles from the front of each kind's run in
// the sorted tiles, and what it leaves keeps that order, so a split is fixed by its pair and its
// melds' kinds: the pair kinds ascending, then depth first, each meld led by the lowest kind left,
// a chow before a pung.
#pragma once

#include "rules/HandSplit.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongRecords.h"

#include <cstdint>
#include <cstring>

struct SplitStep {
    int kind; // the meld's lowest kind
    bool pung;
};

// The concealed tiles of a hand without wild tiles, the winning tile among them.
struct PlainHand {
    int counts[KIND_COUNT];
    const TileInfo* pRest; // sorted
    int start[KIND_COUNT]; // where each kind's run starts in pRest
    // One kind (or -1) whose run is *pCand followed by its tiles in pRest: a tile added first.
    int cand;
    const TileInfo* pCand;
    // The winning tile's kind and place in its kind's run; winIndex -1 when its code is not
    // unique among the groups, so that the evaluators look for it themselves.
    int winKind;
    int winIndex;
    int seen; // the acceptance rule's findings in the melds and the tiles, pungs aside

    const TileInfo& Tile(int k, int j) const
    {
        if (k == cand)
            return j == 0 ? *pCand : pRest[start[k] + j - 1];
        return pRest[start[k] + j];
    }
};

// Sorted tiles as the judge's search with wild tiles reads them: n natural tiles, then nWild wild ones.
struct CountedHand {
    const TileInfo* pTiles;
    int n;
    int nWild;
    int counts[KIND_COUNT];
    int start[KIND_COUNT]; // where each kind's tiles start
    uint64_t live; // bit per kind held
    handsplit::SlotKeys keys;
    bool bInTables;
    int suitNeed[3]; // the fewest wild tiles each suit lacks for melds
    int allNeed; // and all the tiles together
    int winAt; // where the winning tile is, when its code is found once and in no meld; else < 0
};

// A hand copied with whole vector moves: a plain copy of this size becomes a string instruction,
// whose start costs more than the copy itself, once for each candidate.
inline void CopyCountedHand(const CountedHand& from, CountedHand* pTo)
{
#if defined(__SSE2__)
    static_assert(sizeof(CountedHand) % 8 == 0);
    const char* p = reinterpret_cast<const char*>(&from);
    char* q = reinterpret_cast<char*>(pTo);
#pragma GCC unroll 32
    for (size_t i = 0; i + 16 <= sizeof(CountedHand); i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (sizeof(CountedHand) % 16) {
        constexpr size_t tail = sizeof(CountedHand) - 8;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + tail), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + tail)));
    }
#else
    *pTo = from;
#endif
}

// One fan list as the fused count reads it: the points of the fans the hand alone decides, those
// of fans 21, 61 and 63 per time counted, of the kong fans 66, 73, 59 and 60 per kong, and the wait
// fans (and fan 51's setting of fan 78's flag) in the list's order, which their flags depend on.
struct FusedList {
    bool bMade; // false: a fan the fused count does not know, or too many wait fans
    int fixed;
    int flush;
    int dragonPungs;
    int fours;
    int kongs[4];
    int waits;
    uint8_t waitIds[16];
    int waitPoints[16];
    // What the wait fans score, by which of 76, 77, 78 and 68 (bits 0 to 3) are there; listed: the
    // bits of those in the list.
    int waitTotal[16];
    unsigned listed;
};
// The fused lists, made as they are met and kept until the fan table or the lists change: by
// whether fan 51 can count (four exposed melds), then mode * FAN_LIST_COLOURS + colour. Only
// where the start fans are as built is there a fused count at all.
struct FusedLists {
    bool bStartFansAsBuilt;
    uint64_t made[2];
    FusedList lists[2][FAN_LIST_MODES * FAN_LIST_COLOURS];
};
// What the ready-hand search's count of a split of one reading takes from the hand and its exposed
// melds, worked out at the first split counted (state 0: not yet, 1: done, -1: such splits are
// counted the plain way, through the evaluators).
struct FusedCountStart {
    int state;
    // The row of the fused lists for the hand (by whether fan 51 can count), and which are made.
    FusedList* pLists;
    uint64_t* pMade;
    int pungs; // the exposed melds' pungs and kongs, and their types' counts
    int typeCount;
    int typeTiles[5];
    unsigned types; // bit per type among them
    int dragonPungs;
    int kongFans[4]; // fans 66, 73, 59 and 60, which the exposed melds alone decide
    bool bKongFans; // any of them
    bool bHonour; // an honour among the exposed melds' tiles, and their terminals
    int terminals;
    int kongsHeld;
    int8_t fourLimits[KIND_COUNT]; // a kind of more concealed tiles than this has four with the exposed ones
    int flagTotal; // the win situation's points
    bool bNoWaits; // the wait fans score nothing
};
// And what it takes from one candidate's hand, at its first split counted: the fan list's colour
// (a wild tile takes the type of a natural tile of its group, so the types are the candidate's),
// the kinds of four tiles without the wild tiles, and the winning tile, natural tile winIndex of
// its kind.
struct FusedCandidate {
    int colour;
    int typeCount;
    int fours;
    int winKind;
    int winIndex;
    int winType;
    int winRank;
    int winCode;
};
// What the fused count of the readings of a wild pair or a wild group takes from the split's other
// groups, worked out once a split (the winning tile is in one of those): their share of the counts,
// and of each wait fan; a chow read in the winning tile's suit at a start of edgeKill (closedKill)
// takes fan 76 (77) away.
struct FusedReadings {
    const int* kindTiles; // the other groups' tiles per kind
    int pungs;
    int typeCount;
    bool abType[5]; // types among the other groups' tiles
    int dragonPungs;
    int fours; // kinds of four tiles among the other groups, kongs not taken off
    bool bCounted; // the reading's group is counted in the blocks
    bool bDragons; // and among the groups fan 61 looks at
    bool bTerminals; // and those fan 68 looks at; fan 68 still possible, with so many terminals
    int terminals;
    bool bChows; // among the chows fans 76 and 77 look at
    int waitSuit;
    unsigned edgeKill;
    unsigned closedKill;
    unsigned waits; // bits of fans 76, 77, 78 and 68 as the other groups leave them
};
// What that search keeps for the candidates of one hand: the exposed melds' share of the counts
// and of the acceptance rule, the working record made from the base, and the fused count's start.
struct CountedSetUp {
    MeldCountBlock exposedMelds;
    TileCountBlock exposedTiles;
    int exposedSeen;
    EvalResult work;
    FusedCountStart fused;
};

namespace handsplit {

// What the acceptance rule finds among tiles of the kinds present (bit per kind index), pungs aside.
inline int SeenOfKinds(uint64_t present)
{
    constexpr uint64_t kSuit = (uint64_t(1) << SUIT_KINDS) - 1;
    constexpr uint64_t kTerminals = uint64_t(0x101) | uint64_t(0x101) << 9 | uint64_t(0x101) << 18;
    constexpr uint64_t kHonours = ((uint64_t(1) << KIND_COUNT) - 1) & ~((uint64_t(1) << HONOUR_FIRST) - 1);
    constexpr uint64_t kDragons = uint64_t(7) << 31;
    int seen = 0;
    for (int g = 0; g < 3; g++)
        seen |= present & kSuit << (SUIT_KINDS * g) ? ACCEPT_SUIT0 << g : 0;
    seen |= present & (kTerminals | kHonours) ? ACCEPT_TERMINAL_OR_HONOUR : 0;
    seen |= present & kDragons ? ACCEPT_PUNG_OR_DRAGON : 0;
    return seen;
}

// The kinds that can lead a chow: ranks 0 to 6 of the suits.
constexpr uint64_t kChowLeads = uint64_t(0x7F) | uint64_t(0x7F) << 9 | uint64_t(0x7F) << 18;

// Calls sink(steps, depth) for each way to split counts c (live: bit per kind left) into melds.
template <class Sink> void MeldSplits(int* c, uint64_t live, SplitStep* steps, int depth, Sink& sink)
{
    if (!live) {
        sink(steps, depth);
        return;
    }
    if (depth >= 4)
        return;
    const int k = __builtin_ctzll(live);
    const uint64_t bit = uint64_t(1) << k;
    if ((kChowLeads & bit) && (live >> (k + 1) & 3) == 3) {
        uint64_t rest = live;
        for (int d = 0; d < 3; d++) {
            if (--c[k + d] == 0)
                rest &= ~(bit << d);
        }
        steps[depth] = SplitStep { k, false };
        MeldSplits(c, rest, steps, depth + 1, sink);
        c[k]++;
        c[k + 1]++;
        c[k + 2]++;
    }
    if (c[k] >= 3) {
        c[k] -= 3;
        steps[depth] = SplitStep { k, true };
        MeldSplits(c, c[k] ? live : live & ~bit, steps, depth + 1, sink);
        c[k] += 3;
    }
}

// Every split of counts c (live: bit per kind held) into a pair and melds, pair kinds in pairKinds
// only: sink(pair, steps, depth).
template <class Sink> void ForEachSplit(const int* counts, uint64_t live, uint64_t pairKinds, Sink&& sink)
{
    int c[KIND_COUNT];
    memcpy(c, counts, sizeof(c));
    SplitStep steps[4];
    for (uint64_t left = pairKinds & live; left; left &= left - 1) {
        const int p = __builtin_ctzll(left);
        if (c[p] < 2)
            continue;
        c[p] -= 2;
        auto withPair = [&](const SplitStep* s, int depth) { sink(p, s, depth); };
        MeldSplits(c, c[p] ? live : live & ~(uint64_t(1) << p), steps, 0, withPair);
        c[p] += 2;
    }
}

// A meld of a split with wild tiles: its lead (the lowest natural tile left), where the lead sits
// (0 to 2 in a chow, STEP_PUNG, or STEP_WILD_GROUP for three wild tiles and no lead) and the
// slots that wild tiles fill.
enum {
    STEP_PUNG = 3,
    STEP_WILD_GROUP = 4,
    MAX_LEAVES = 256, // the decomposer keeps this many solutions of one pair
};
struct WildStep {
    int8_t kind;
    uint8_t shape;
    uint8_t wildSlots;
};

// The decomposer's search on counts: from the lowest natural kind left, a chow with the lead at
// each place (wild tiles filling the places no natural tile takes), then a pung; three wild tiles
// left alone make a group. Leaves past MAX_LEAVES are counted but not reported, as the decomposer
// drops them. With bGroupOnly only the leaves that end in a group of wild tiles are wanted: a branch
// left with fewer than three wild tiles is not searched. Dropping leaves moves no other past the
// cap: at most four steps of at most four choices each make at most MAX_LEAVES leaves.
template <bool bGroupOnly, class Sink>
void WildMeldSplits(int* c, uint64_t live, int wild, WildStep* steps, int depth, int last, int* pLeaves, Sink& sink);

// The search's last meld: the tiles left (wild ones among them) make three, so a meld that takes
// them all is a leaf and any other leaves tiles over; the same choices in the same order, on the
// counts as they are.
template <class Sink>
void WildLastMeld(const int* c, uint64_t live, int wild, WildStep* steps, int depth, int* pLeaves, Sink& sink)
{
    const int k = __builtin_ctzll(live);
    auto leaf = [&](WildStep step) {
        steps[depth] = step;
        if ((*pLeaves)++ < MAX_LEAVES)
            sink(steps, depth + 1);
    };
    if (k < HONOUR_FIRST) {
        const int r = k % SUIT_KINDS;
        const bool one = live >> (k + 1) & 1;
        const bool two = live >> (k + 2) & 1;
        if (r <= 6 && !one + !two == wild)
            leaf(WildStep { static_cast<int8_t>(k), 0, static_cast<uint8_t>((one ? 0 : 2) | (two ? 0 : 4)) });
        if (wild >= 1 && r >= 1 && r <= 7 && 1 + !one == wild)
            leaf(WildStep { static_cast<int8_t>(k), 1, static_cast<uint8_t>(1 | (one ? 0 : 4)) });
        if (wild == 2 && r >= 2)
            leaf(WildStep { static_cast<int8_t>(k), 2, 3 });
    }
    const int naturals = c[k] < 3 ? c[k] : 3;
    if (3 - naturals == wild)
        leaf(WildStep { static_cast<int8_t>(k), STEP_PUNG, static_cast<uint8_t>(7 & ~((1 << naturals) - 1)) });
}

// A step of WildMeldSplits taken: a leaf is met here rather than in a call of its own, and a branch
// past four melds with tiles left is not entered.
template <bool bGroupOnly, class Sink>
inline void WildMeldStep(int* c, uint64_t live, int wild, WildStep* steps, int depth, int last, int* pLeaves, Sink& sink)
{
    if (bGroupOnly && wild < 3)
        return;
    if (!live) {
        if (wild == 0) {
            if ((*pLeaves)++ < MAX_LEAVES)
                sink(steps, depth);
        } else if (wild == 3 && depth < 4) {
            steps[depth] = WildStep { -1, STEP_WILD_GROUP, 7 };
            if ((*pLeaves)++ < MAX_LEAVES)
                sink(steps, depth + 1);
        }
        return;
    }
    if (depth >= 4)
        return;
    if (!bGroupOnly && depth == last)
        WildLastMeld(c, live, wild, steps, depth, pLeaves, sink);
    else
        WildMeldSplits<bGroupOnly>(c, live, wild, steps, depth, last, pLeaves, sink);
}

template <bool bGroupOnly, class Sink>
void WildMeldSplits(int* c, uint64_t live, int wild, WildStep* steps, int depth, int last, int* pLeaves, Sink& sink)
{
    const int k = __builtin_ctzll(live);
    auto take = [&](int kind, uint64_t* pLive) {
        if (--c[kind] == 0)
            *pLive &= ~(uint64_t(1) << kind);
    };
    if (k < HONOUR_FIRST) {
        const int r = k % SUIT_KINDS;
        if (r <= 6) {
            const bool one = c[k + 1] > 0;
            const bool two = c[k + 2] > 0;
            const int need = !one + !two;
            if (need <= wild) {
                uint64_t rest = live;
                take(k, &rest);
                if (one)
                    take(k + 1, &rest);
                if (two)
                    take(k + 2, &rest);
                steps[depth]
                    = WildStep { static_cast<int8_t>(k), 0, static_cast<uint8_t>((one ? 0 : 2) | (two ? 0 : 4)) };
                WildMeldStep<bGroupOnly>(c, rest, wild - need, steps, depth + 1, last, pLeaves, sink);
                c[k]++;
                c[k + 1] += one;
                c[k + 2] += two;
            }
        }
        if (wild >= 1 && r >= 1 && r <= 7) {
            const bool two = c[k + 1] > 0;
            const int need = 1 + !two;
            if (need <= wild) {
                uint64_t rest = live;
                take(k, &rest);
                if (two)
                    take(k + 1, &rest);
                steps[depth] = WildStep { static_cast<int8_t>(k), 1, static_cast<uint8_t>(1 | (two ? 0 : 4)) };
                WildMeldStep<bGroupOnly>(c, rest, wild - need, steps, depth + 1, last, pLeaves, sink);
                c[k]++;
                c[k + 1] += two;
            }
        }
        if (wild >= 2 && r >= 2) {
            uint64_t rest = live;
            take(k, &rest);
            steps[depth] = WildStep { static_cast<int8_t>(k), 2, 3 };
            WildMeldStep<bGroupOnly>(c, rest, wild - 2, steps, depth + 1, last, pLeaves, sink);
            c[k]++;
        }
    }
    const int naturals = c[k] < 3 ? c[k] : 3;
    if (3 - naturals <= wild) {
        c[k] -= naturals;
        steps[depth] = WildStep { static_cast<int8_t>(k), STEP_PUNG, static_cast<uint8_t>(7 & ~((1 << naturals) - 1)) };
        WildMeldStep<bGroupOnly>(
            c, c[k] ? live : live & ~(uint64_t(1) << k), wild - (3 - naturals), steps, depth + 1, last, pLeaves, sink);
        c[k] += naturals;
    }
}

// How the pair of a split is made: two natural tiles, a natural tile and the last wild tile, or
// the last two wild tiles.
enum { PAIR_NATURAL, PAIR_WITH_WILD, PAIR_OF_WILDS };

// Every split of counts c (live: bit per kind held) and nWild wild tiles into a pair and melds, in
// the order of the pair candidates and the decomposer's search: sink(pairShape, pairKind, steps,
// depth). mayHold(pairKind, naturals, wild) says whether the rest of a pair (naturals of pairKind
// taken, wild tiles left) can split at all (false only when it cannot), so that hopeless pairs
// are not searched. With bWildReadingsOnly only the splits with a pair or a group of wild tiles
// are wanted. Pairs of kinds outside pairKinds are not tried: mayHold says false for them.
template <class MayHold, class Sink>
void ForEachWildSplit(const int* counts, int nNaturals, uint64_t live, int nWild, bool bWildReadingsOnly,
    MayHold&& mayHold, Sink&& sink, uint64_t pairKinds = ~uint64_t(0))
{
    // Every meld takes three tiles, whatever the pair: the last meld is met with three left.
    const int tiles = nNaturals + nWild - 2;
    if (tiles < 0 || tiles % 3 != 0)
        return;
    const int last = tiles / 3 - 1;
    int c[KIND_COUNT + 2];
    memcpy(c, counts, sizeof(int) * KIND_COUNT);
    c[KIND_COUNT] = c[KIND_COUNT + 1] = 0;
    WildStep steps[4];
    auto search = [&](int shape, int p, uint64_t rest, int wild) {
        if (!mayHold(p, shape == PAIR_NATURAL ? 2 : shape == PAIR_WITH_WILD ? 1 : 0, wild))
            return;
        int leaves = 0;
        auto withPair = [&](const WildStep* s, int depth) { sink(shape, p, s, depth); };
        if (bWildReadingsOnly && shape != PAIR_OF_WILDS)
            WildMeldStep<true>(c, rest, wild, steps, 0, last, &leaves, withPair);
        else
            WildMeldStep<false>(c, rest, wild, steps, 0, last, &leaves, withPair);
    };
    for (uint64_t left = live & pairKinds; left; left &= left - 1) {
        const int p = __builtin_ctzll(left);
        const uint64_t bit = uint64_t(1) << p;
        if (c[p] >= 2) {
            c[p] -= 2;
            search(PAIR_NATURAL, p, c[p] ? live : live & ~bit, nWild);
            c[p] += 2;
        } else if (nWild >= 1) {
            c[p]--;
            search(PAIR_WITH_WILD, p, live & ~bit, nWild - 1);
            c[p]++;
        }
    }
    if (nWild >= 2)
        search(PAIR_OF_WILDS, -1, live, nWild - 2);
}

} // namespace handsplit
