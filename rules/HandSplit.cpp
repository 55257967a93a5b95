#include "rules/HandSplit.h"

#include <algorithm>

namespace handsplit {

namespace {

// Fewest wild tiles per state as ranks are taken from the lowest: the chows started one and two
// ranks below that still need this rank (at most two equal chows: three are three pungs), and
// whether the pair is placed.
struct Cost {
    int c[3][3][2];
};

constexpr int kNone = 1000;

Cost NoCost()
{
    Cost cost;
    for (auto& a : cost.c)
        for (auto& b : a)
            b[0] = b[1] = kNone;
    return cost;
}

// One rank of count n: the places the chows and the pair take there, tiles beyond them in
// pungs, wild tiles filling the rest.
Cost Step(const Cost& from, int rank, int n)
{
    Cost to = NoCost();
    const int maxChows = rank <= 6 ? 2 : 0;
    for (int one = 0; one < 3; one++) {
        for (int two = 0; two < 3; two++) {
            for (int paired = 0; paired < 2; paired++) {
                const int spent = from.c[one][two][paired];
                if (spent >= kNone)
                    continue;
                for (int chows = 0; chows <= maxChows; chows++) {
                    for (int pair = 0; pair <= 1 - paired; pair++) {
                        const int extra = n - (one + two + chows + 2 * pair);
                        const int wild = extra > 0 ? (3 - extra % 3) % 3 : -extra;
                        int& c = to.c[chows][one][paired | pair];
                        c = std::min(c, spent + wild);
                    }
                }
            }
        }
    }
    return to;
}

uint8_t Clamped(int v) { return static_cast<uint8_t>(std::min(v, static_cast<int>(NEED_NONE))); }

// Per-rank bits of a half: held twice or more, held at all, held four times.
struct Held {
    int pairable;
    int held;
    int full;
    Held With(int rank, int n) const
    {
        return Held { pairable | (n >= 2) << rank, held | (n >= 1) << rank, full | (n >= 4) << rank };
    }
};

// A half's entries from its costs at the boundary: "one" counts the chows started at rank 4,
// "two" those started at 3; paired, whether the pair is among the half's tiles.
void FillHalf(const Cost& cost, int tiles, const Held& held, HalfSplit* pSplit, HalfNeed* pNeed)
{
    HalfSplit& split = *pSplit;
    split = HalfSplit { 0, 0, static_cast<uint8_t>(tiles), static_cast<uint8_t>(held.pairable),
        static_cast<uint8_t>(held.held), static_cast<uint8_t>(held.full) };
    memset(pNeed->need, NEED_NONE, sizeof(pNeed->need));
    for (int one = 0; one < 3; one++) {
        for (int two = 0; two < 3; two++) {
            const int s = one * 3 + two;
            for (int paired = 0; paired < 2; paired++) {
                const int v = cost.c[one][two][paired];
                pNeed->need[paired][s] = Clamped(v);
                if (v == 0)
                    (paired ? split.pair : split.melds) |= static_cast<uint16_t>(1 << s);
            }
        }
    }
}

void FillLow(SuitTables* t, const Cost& cost, int rank, int key, int weight, int tiles, const Held& held)
{
    if (rank == LOW_RANKS) {
        FillHalf(cost, tiles, held, &t->low[key], &t->lowNeed[key]);
        return;
    }
    for (int n = 0; n <= 4; n++)
        FillLow(t, Step(cost, rank, n), rank + 1, key + n * weight, weight * 5, tiles + n, held.With(rank, n));
}

// The same from the other end: the fewest wild tiles that finish the suit from a rank on, per
// state, the pair still to place or not.
Cost Back(const Cost& after, int rank, int n)
{
    Cost before = NoCost();
    const int maxChows = rank <= 6 ? 2 : 0;
    for (int one = 0; one < 3; one++) {
        for (int two = 0; two < 3; two++) {
            for (int pairLeft = 0; pairLeft < 2; pairLeft++) {
                int& best = before.c[one][two][pairLeft];
                for (int chows = 0; chows <= maxChows; chows++) {
                    for (int pair = 0; pair <= pairLeft; pair++) {
                        const int rest = after.c[chows][one][pairLeft - pair];
                        if (rest >= kNone)
                            continue;
                        const int extra = n - (one + two + chows + 2 * pair);
                        const int wild = extra > 0 ? (3 - extra % 3) % 3 : -extra;
                        best = std::min(best, rest + wild);
                    }
                }
            }
        }
    }
    return before;
}

// The high half's ranks 8 down to 5; at rank 5 the states are the boundary's.
void FillHigh(SuitTables* t, const Cost& after, int rank, int key, int tiles, const Held& held)
{
    if (rank < LOW_RANKS) {
        // At rank 5 the states are the boundary's, "paired" the pair still to place in the half.
        FillHalf(after, tiles, held, &t->high[key], &t->highNeed[key]);
        return;
    }
    int weight = 1;
    for (int r = LOW_RANKS; r < rank; r++)
        weight *= 5;
    for (int n = 0; n <= 4; n++)
        FillHigh(t, Back(after, rank, n), rank - 1, key + n * weight, tiles + n, held.With(rank - LOW_RANKS, n));
}

void FillHonours(HonourSplit* pSplits, int nKeys)
{
    for (int key = 0; key < nKeys; key++) {
        HonourSplit& h = pSplits[key];
        h = HonourSplit {};
        for (int r = 0, v = key; v; r++, v /= 5) {
            const int c = v % 5;
            h.tiles = static_cast<uint8_t>(h.tiles + c);
            h.ones = static_cast<uint8_t>(h.ones + (c % 3 == 1));
            if (c % 3 == 2) {
                h.twos++;
                h.twoAt = static_cast<uint8_t>(r);
            }
        }
    }
}

} // namespace

const SuitTables* BuildTables()
{
    // Lives as long as the program: the judge may run during other statics' destruction.
    SuitTables* t = new SuitTables;
    Cost start = NoCost();
    start.c[0][0][0] = 0;
    FillLow(t, start, 0, 0, 1, 0, Held {});
    Cost end = NoCost();
    end.c[0][0][0] = 0;
    FillHigh(t, end, SUIT_KINDS - 1, 0, 0, Held {});
    FillHonours(t->winds, WIND_KEYS);
    FillHonours(t->dragons, DRAGON_KEYS);
    for (int key = LOW_KEYS; key < LOW_SPAN; key++)
        t->low[key] = HalfSplit { 0, 0, NO_TILES, 0, 0, 0 };
    for (int key = HIGH_KEYS; key < HIGH_SPAN; key++)
        t->high[key] = HalfSplit { 0, 0, NO_TILES, 0, 0, 0 };
    for (int key = WIND_KEYS; key < WIND_SPAN; key++)
        t->winds[key] = HonourSplit { NO_TILES, 0, 0, 0 };
    for (int key = DRAGON_KEYS; key < DRAGON_SPAN; key++)
        t->dragons[key] = HonourSplit { NO_TILES, 0, 0, 0 };
    return t;
}

} // namespace handsplit
