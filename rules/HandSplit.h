// Whether natural tile counts (no wild tiles) split into melds, or into melds and one pair: the
// tests the judge makes on counts before it sorts or searches anything.
#pragma once

#include "rules/MahJongRecords.h"

#include <cstdint>
#include <cstring>

namespace handsplit {

enum {
    SUIT_KINDS = 9,
    HONOUR_FIRST = 27, // winds 27 to 30, dragons 31 to 33
};

// The counts of one suit split into chows and pungs. Three equal chows are three pungs, so at the
// lowest rank left exactly count % 3 chows start and the rest are pungs.
// Kind index of type << 4 | rank for the kinds of the 34-entry tables, -1 for any other value.
inline int KindOfKey(unsigned key)
{
    static const signed char kKinds[80] = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, //
        9, 10, 11, 12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, //
        18, 19, 20, 21, 22, 23, 24, 25, 26, -1, -1, -1, -1, -1, -1, -1, //
        27, 28, 29, 30, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
        31, 32, 33, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    };
    return key < 80 ? kKinds[key] : -1;
}

// v % 3 for counts, which are never negative.
inline int Mod3(int v)
{
    static const signed char kMod3[32]
        = { 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1 };
    return static_cast<unsigned>(v) < 32 ? kMod3[v] : v % 3;
}

inline bool SuitMelds(const int* c)
{
    int here = c[0];
    int next = c[1];
    for (int r = 0; r < SUIT_KINDS; r++) {
        int after = r + 2 < SUIT_KINDS ? c[r + 2] : 0;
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

// The same with one pair. Chows and pungs add up to rank sums divisible by three, so the pair's
// rank is congruent to twice the suit's rank sum, modulo three.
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

// Counts per kind index (KIND_COUNT of them) and the tiles per type (three suits, winds, dragons):
// the kinds (bit k) whose pair leaves melds, 0 when the tiles split into no pair and melds. The
// cheap tests on the totals come first, since most hands that do not split fail them.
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
    // Honour kinds stand alone: pungs, and the pair unless a suit holds it.
    int honourPair = -1;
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
    if (honourPair >= 0)
        return uint64_t(1) << honourPair;
    // Chows and pungs add up to rank sums divisible by three, so the pair's rank is congruent to
    // twice the suit's rank sum, modulo three.
    const int* suit = counts + pairSuit * SUIT_KINDS;
    int ranks = 0;
    for (int r = 0; r < SUIT_KINDS; r++)
        ranks += r * suit[r];
    int d[SUIT_KINDS];
    memcpy(d, suit, sizeof(d));
    uint64_t kinds = 0;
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

} // namespace handsplit
