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

} // namespace handsplit
