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

// Calls sink(steps, depth) for each way to split counts (with the pair taken out) into melds.
template <class Sink> void MeldSplits(int* c, int from, SplitStep* steps, int depth, int left, Sink& sink)
{
    if (left <= 0) {
        sink(steps, depth);
        return;
    }
    if (depth >= 4)
        return;
    int k = from;
    while (c[k] == 0)
        k++;
    if (k < HONOUR_FIRST && k % SUIT_KINDS <= 6 && c[k + 1] && c[k + 2]) {
        c[k]--;
        c[k + 1]--;
        c[k + 2]--;
        steps[depth] = SplitStep { k, false };
        MeldSplits(c, k, steps, depth + 1, left - 3, sink);
        c[k]++;
        c[k + 1]++;
        c[k + 2]++;
    }
    if (c[k] >= 3) {
        c[k] -= 3;
        steps[depth] = SplitStep { k, true };
        MeldSplits(c, k, steps, depth + 1, left - 3, sink);
        c[k] += 3;
    }
}

// Every split of n tiles (n % 3 == 2) of counts c, pair kinds in pairKinds only: sink(pair, steps, depth).
template <class Sink> void ForEachSplit(const int* counts, int n, uint64_t pairKinds, Sink&& sink)
{
    int c[KIND_COUNT + 2];
    memcpy(c, counts, sizeof(int) * KIND_COUNT);
    c[KIND_COUNT] = c[KIND_COUNT + 1] = 0;
    SplitStep steps[4];
    for (uint64_t left = pairKinds & ((uint64_t(1) << KIND_COUNT) - 1); left; left &= left - 1) {
        const int p = __builtin_ctzll(left);
        if (c[p] < 2)
            continue;
        c[p] -= 2;
        auto withPair = [&](const SplitStep* s, int depth) { sink(p, s, depth); };
        MeldSplits(c, 0, steps, 0, n - 2, withPair);
        c[p] += 2;
    }
}

} // namespace handsplit
