// Ready-hand analysis: for each possible discard, every kind that would then win and its fan total.
//
// Evaluating all 34 kinds for every discard is the plain way and gives the answer; most of those
// evaluations fail. A wait search over the tile counts first finds the kinds that can complete a
// pair and melds at all (with wild tiles standing for any tile), and only those are evaluated.
// The wait search answers each suit from the count tables: without wild tiles whether it splits
// with a tile added, with them how many wild tiles it lacks with a tile added at each rank, worked
// out once per suit and kept while discards of other suits are tried. A hand without wild tiles is
// then evaluated on its counts; one with them on tiles sorted and counted once per discard. Equal
// discards give equal records, so each kind of discard is analysed once.
#include "rules/MahJongJudge.h"

#include "platform/LogFile.h"
#include "rules/HandSplit.h"
#include "rules/KindSort.h"
#include "rules/MahJongTile.h"
#include "rules/MeldDecomposer.h"
#include "rules/PlainSplit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using handsplit::Need;
using handsplit::SuitKey;
using handsplit::SuitTables;

enum {
    MAX_READY_RECORDS = HAND_MAX_TILES,
    SUIT_KINDS = handsplit::SUIT_KINDS,
    HONOUR_FIRST = handsplit::HONOUR_FIRST,
    HONOUR_KINDS = 7,
    GROUPS = 4, // the three suits, then the honours
    NEED_NONE = 1000, // more wild tiles than any hand holds
};

constexpr uint64_t kAllKinds = (uint64_t(1) << KIND_COUNT) - 1;
constexpr uint64_t kSuitKinds = (uint64_t(1) << SUIT_KINDS) - 1;
constexpr int kAcceptSuits = ACCEPT_SUIT0 | ACCEPT_SUIT0 << 1 | ACCEPT_SUIT0 << 2;

int GroupOf(int k) { return k < HONOUR_FIRST ? k / SUIT_KINDS : 3; }

uint64_t Bit(int k) { return uint64_t(1) << k; }

// FindWaits without wild tiles, the tiles per suit given (each at most 31). The residues of the
// groups' totals modulo three settle most hands at once: the group that takes the tile must end
// with melds or with melds and the pair, and so must every other group; only then are the suits
// looked up. The first tests inline, the rest (PlainWaitsFrom) called.
uint64_t PlainWaitsFrom(
    const SuitTables& t, const handsplit::SlotKeys& keys, const int* rs, int n1, int n2, int h1, int h2, int nSkipKind);

inline uint64_t FindPlainWaits(
    const SuitTables& t, const handsplit::SlotKeys& keys, const int* pSuitTiles, int nSkipKind)
{
    using handsplit::Mod3;
    // The suits of residue 1 and of residue 2 counted at once, a nibble a residue.
    static constexpr auto kNibbles = [] {
        std::array<uint16_t, 32> a {};
        for (int v = 0; v < 32; v++)
            a[v] = static_cast<uint16_t>(1 << 4 * (v % 3));
        return a;
    }();
    const int residues = kNibbles[pSuitTiles[0] & 31] + kNibbles[pSuitTiles[1] & 31] + kNibbles[pSuitTiles[2] & 31];
    const int n1 = residues >> 4 & 0xF;
    const int n2 = residues >> 8;
    const handsplit::HonourSplit& winds = t.winds[keys.v[handsplit::SLOT_WINDS]];
    const handsplit::HonourSplit& dragons = t.dragons[keys.v[handsplit::SLOT_DRAGONS]];
    const int h1 = winds.ones + dragons.ones;
    const int h2 = winds.twos + dragons.twos;
    // Two groups one tile past melds (or past melds and the pair) take more than one tile.
    if (n1 + h1 > 1)
        return 0;
    // The tiles' total leaves one group a tile past melds, which takes the tile, and none past
    // melds and a pair; or none, and two groups past melds and a pair, one of which takes it. A
    // suit already past melds takes no tile and must be melds as it is.
    if (n1 + h1 == 1 ? n2 + h2 != 0 : n2 + h2 != 2)
        return 0;
    const int rs[3] = { Mod3(pSuitTiles[0] & 31), Mod3(pSuitTiles[1] & 31), Mod3(pSuitTiles[2] & 31) };
    for (int g = 0; g < 3; g++) {
        if (rs[g] == 0 && !SuitMelds(t, handsplit::SuitOf(keys, g)))
            return 0;
    }
    return PlainWaitsFrom(t, keys, rs, n1, n2, h1, h2, nSkipKind);
}

[[gnu::noinline]] uint64_t PlainWaitsFrom(
    const SuitTables& t, const handsplit::SlotKeys& keys, const int* rs, int n1, int n2, int h1, int h2, int nSkipKind)
{
    using handsplit::Mod3;
    SuitKey keyOf[3];
    for (int g = 0; g < 3; g++)
        keyOf[g] = handsplit::SuitOf(keys, g);
    // A suit of residue 0 is melds: FindPlainWaits has asked.
    auto melds = [&](int g) { return g == 3 ? h1 == 0 && h2 == 0 : rs[g] == 0; };
    auto pair = [&](int g) { return g == 3 ? h1 == 0 && h2 == 1 : rs[g] == 2 && SuitPairMelds(t, keyOf[g]); };
    // Every group but g ends in melds, or all but one, which takes the pair.
    auto othersMelds = [&](int g) {
        for (int h = 0; h < GROUPS; h++)
            if (h != g && !melds(h))
                return false;
        return true;
    };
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
        // One more tile: residue 1 becomes melds and the pair here, residue 2 melds with the pair
        // elsewhere; the other groups' residues must then allow that.
        bool withPair;
        if (rs[g] == 1 && n1 == 1 && n2 == 0 && h1 == 0 && h2 == 0)
            withPair = true;
        else if (rs[g] == 2 && n1 == 0 && h1 == 0 && n2 + h2 == 2)
            withPair = false;
        else
            continue;
        if (withPair ? !othersMelds(g) : !pairElsewhere(g))
            continue;
        // Only a rank within two of a held one can join the suit's melds or pair; a fifth tile of
        // a rank is past the tables, worth a search. A tile changes one half: the other's splits
        // are read once.
        const SuitKey key = keyOf[g];
        const handsplit::HalfSplit& lo = t.low[key.low];
        const handsplit::HalfSplit& hi = t.high[key.high];
        unsigned ranks = handsplit::SuitFull(t, key);
        const unsigned near = handsplit::SuitNear(t, key) & ~ranks;
        // The half with the tile splits (pair: with the pair) as the other half allows.
        const unsigned hiForMelds = withPair ? hi.pair : hi.melds;
        const unsigned hiForPair = withPair ? hi.melds : 0;
        for (unsigned left = near & ((1u << handsplit::LOW_RANKS) - 1); left; left &= left - 1) {
            const int r = __builtin_ctz(left);
            const handsplit::HalfSplit& a = t.low[key.low + handsplit::RankWeight(r)];
            ranks |= unsigned(((a.melds & hiForMelds) | (a.pair & hiForPair)) != 0) << r;
        }
        const unsigned loForMelds = withPair ? lo.pair : lo.melds;
        const unsigned loForPair = withPair ? lo.melds : 0;
        for (unsigned left = near >> handsplit::LOW_RANKS; left; left &= left - 1) {
            const int r = __builtin_ctz(left) + handsplit::LOW_RANKS;
            const handsplit::HalfSplit& a = t.high[key.high + handsplit::RankWeight(r)];
            ranks |= unsigned(((a.melds & loForMelds) | (a.pair & loForPair)) != 0) << r;
        }
        waits |= uint64_t(ranks) << (g * SUIT_KINDS);
    }
    if (static_cast<unsigned>(nSkipKind) < HONOUR_FIRST)
        waits &= ~Bit(nSkipKind);
    // Honour kinds stand alone: the kind's count moves up one residue, 1 to the pair, 2 to a pung.
    // (A kind held 3n times cannot take it.)
    if (h1 > 1 || n1 > 0 || h1 + h2 == 0)
        return waits;
    // The kinds' counts, the digits of the winds' and the dragons' keys (which hold every tile here).
    unsigned digits = static_cast<unsigned>(keys.v[handsplit::SLOT_WINDS]);
    for (int k = HONOUR_FIRST; k < KIND_COUNT; k++) {
        if (k == HONOUR_FIRST + 4)
            digits = static_cast<unsigned>(keys.v[handsplit::SLOT_DRAGONS]);
        const int count = static_cast<int>(digits % 5);
        digits /= 5;
        if (k == nSkipKind || count == 0)
            continue;
        const int m = Mod3(count);
        const int ones = h1 - (m == 1) + (m == 0);
        const int twos = h2 - (m == 2) + (m == 1);
        if (ones != 0 || twos > 1)
            continue;
        if (twos == 1) {
            // The new pair here: the suits in melds.
            if (!melds(0) || !melds(1) || !melds(2))
                continue;
        } else if (n2 != 1) {
            continue;
        } else {
            // A pung here: the pair in the one suit of residue 2.
            int g = rs[0] == 2 ? 0 : rs[1] == 2 ? 1 : 2;
            bool ok = pair(g);
            for (int h = 0; h < 3 && ok; h++)
                ok = h == g || melds(h);
            if (!ok)
                continue;
        }
        waits |= Bit(k);
    }
    return waits;
}

// One honour kind: pungs only. The wild tiles its count lacks for melds, and for melds and the
// pair, from a table for the counts a hand holds.
constexpr int HonourMeldsOf(int c) { return (3 - c % 3) % 3; }
constexpr int HonourPairOf(int c)
{
    int best = 2 + HonourMeldsOf(c);
    if (c >= 1)
        best = std::min(best, 1 + HonourMeldsOf(c - 1));
    if (c >= 2)
        best = std::min(best, HonourMeldsOf(c - 2));
    return best;
}
struct HonourNeeds {
    int8_t melds[16];
    int8_t pair[16];
};
constexpr HonourNeeds kHonourNeeds = [] {
    HonourNeeds n {};
    for (int c = 0; c < 16; c++) {
        n.melds[c] = static_cast<int8_t>(HonourMeldsOf(c));
        n.pair[c] = static_cast<int8_t>(HonourPairOf(c));
    }
    return n;
}();
int HonourMelds(int c) { return static_cast<unsigned>(c) < 16 ? kHonourNeeds.melds[c] : HonourMeldsOf(c); }
int HonourPair(int c) { return static_cast<unsigned>(c) < 16 ? kHonourNeeds.pair[c] : HonourPairOf(c); }

enum {
    BUDGETS = 16, // wild tiles a suit's ranks are sorted by, as bit masks
};

// What one suit lacks in wild tiles, as is and with a tile added at each rank. A rank with no
// held rank within two takes its tile alone: two wild tiles make it a meld, one a pair.
// pairWithin[b] and meldsWithin[b]: the ranks whose added tile leaves the suit lacking at most b
// wild tiles for melds and the pair, and for melds, so that a discard's waits in a suit are two
// look-ups for the wild tiles the other groups leave it.
struct SuitWaits {
    SuitKey key;
    bool bNeed; // need is the key's
    bool bFilled; // and so is the rest
    Need need;
    Need added[SUIT_KINDS];
    uint16_t pairWithin[BUDGETS];
    uint16_t meldsWithin[BUDGETS];
};

// The ranks of a suit whose added tile lacks at most b wild tiles (pair: with the pair).
unsigned RanksWithin(const SuitWaits& w, bool bPair, int b)
{
    if (b < 0)
        return 0;
    if (b < BUDGETS)
        return bPair ? w.pairWithin[b] : w.meldsWithin[b];
    unsigned ranks = 0;
    for (int r = 0; r < SUIT_KINDS; r++)
        ranks |= unsigned((bPair ? w.added[r].pair : w.added[r].melds) <= b) << r;
    return ranks;
}

// RanksWithin(bPair, with the pair) | RanksWithin(bMelds, melds) for a suit of need asked once,
// so that no table per budget is built.
unsigned RanksWithinOnce(const SuitTables& t, SuitKey key, Need need, int bPair, int bMelds)
{
    const unsigned near = handsplit::SuitNear(t, key);
    const unsigned full = handsplit::SuitFull(t, key);
    unsigned ranks = 0;
    // A rank far from the held ones, as FillSuitWaits has it; one held four times: past the tables.
    if (std::min(need.pair + 2, need.melds + 1) <= bPair || need.melds + 2 <= bMelds)
        ranks = ~near & 0x1FF;
    if (bPair >= 0 || bMelds >= 0)
        ranks |= full & near;
    for (unsigned left = near & ~full; left; left &= left - 1) {
        const int r = __builtin_ctz(left);
        const Need a = handsplit::SuitNeed(t, handsplit::WithRank(key, r, 1));
        ranks |= unsigned(a.pair <= bPair || a.melds <= bMelds) << r;
    }
    return ranks;
}

// The rest of a suit's answer, its need known. Budgets past the nWild wild tiles held are never
// asked, nor the ranks' needs (but past the budgets' tables).
void FillSuitWaits(const SuitTables& t, SuitKey key, int nWild, SuitWaits* pWaits)
{
    pWaits->bFilled = true;
    const Need need = pWaits->need;
    const unsigned near = handsplit::SuitNear(t, key);
    const unsigned full = handsplit::SuitFull(t, key);
    const unsigned far = ~near & 0x1FF;
    const int budgets = std::min(nWild + 1, static_cast<int>(BUDGETS));
    const bool bAdded = nWild >= BUDGETS;
    // A rank far from the held ones takes its tile alone; a fifth tile is past the tables: worth a
    // search.
    const Need alone { need.melds + 2, std::min(need.pair + 2, need.melds + 1) };
    uint16_t pairAt[BUDGETS] = {};
    uint16_t meldsAt[BUDGETS] = {};
    if (alone.pair < budgets)
        pairAt[alone.pair] = static_cast<uint16_t>(far);
    if (alone.melds < budgets)
        meldsAt[alone.melds] = static_cast<uint16_t>(far);
    pairAt[0] |= static_cast<uint16_t>(full);
    meldsAt[0] |= static_cast<uint16_t>(full);
    for (unsigned left = near & ~full; left; left &= left - 1) {
        const int r = __builtin_ctz(left);
        const Need a = handsplit::SuitNeed(t, handsplit::WithRank(key, r, 1));
        if (bAdded)
            pWaits->added[r] = a;
        if (a.pair < budgets)
            pairAt[a.pair] |= uint16_t(1 << r);
        if (a.melds < budgets)
            meldsAt[a.melds] |= uint16_t(1 << r);
    }
    if (bAdded) {
        for (unsigned left = far | full; left; left &= left - 1) {
            const int r = __builtin_ctz(left);
            pWaits->added[r] = far >> r & 1 ? alone : Need { 0, 0 };
        }
    }
    uint16_t pair = 0;
    uint16_t melds = 0;
    for (int b = 0; b < budgets; b++) {
        pair |= pairAt[b];
        melds |= meldsAt[b];
        pWaits->pairWithin[b] = pair;
        pWaits->meldsWithin[b] = melds;
    }
}

// What the honours lack in wild tiles, as held and with a tile added to each kind: the pair's
// extra over melds from the best kind (for the kind that gains the tile, the best of the others).
struct HonourWaits {
    int keys[2]; // the winds' and the dragons' slot keys, which hold the kinds' counts
    int melds;
    int pairExtra;
    int addedMelds[HONOUR_KINDS];
    int addedPairExtra[HONOUR_KINDS];
};

// One honour kind's count as FillHonourWaits reads it: what it lacks for melds, the pair's extra
// over that, and the same with a tile added.
struct HonourCount {
    int8_t melds;
    int8_t extra;
    int8_t addedMelds;
    int8_t addedExtra;
};
constexpr auto kHonourCounts = [] {
    std::array<HonourCount, 16> a {};
    for (int c = 0; c < 16; c++) {
        a[c] = HonourCount { static_cast<int8_t>(HonourMeldsOf(c)),
            static_cast<int8_t>(HonourPairOf(c) - HonourMeldsOf(c)), static_cast<int8_t>(HonourMeldsOf(c + 1)),
            static_cast<int8_t>(HonourPairOf(c + 1) - HonourMeldsOf(c + 1)) };
    }
    return a;
}();
HonourCount HonourCountOf(int c)
{
    if (static_cast<unsigned>(c) < kHonourCounts.size())
        return kHonourCounts[c];
    return HonourCount { static_cast<int8_t>(HonourMelds(c)), static_cast<int8_t>(HonourPair(c) - HonourMelds(c)),
        static_cast<int8_t>(HonourMelds(c + 1)), static_cast<int8_t>(HonourPair(c + 1) - HonourMelds(c + 1)) };
}

[[gnu::noinline]] void FillHonourWaits(const int* c, HonourWaits* pWaits)
{
    HonourCount counts[HONOUR_KINDS];
    int honourMelds = 0;
    int best1 = NEED_NONE;
    int best2 = NEED_NONE;
    for (int h = 0; h < HONOUR_KINDS; h++) {
        counts[h] = HonourCountOf(c[HONOUR_FIRST + h]);
        const int e = counts[h].extra;
        honourMelds += counts[h].melds;
        if (e < best1) {
            best2 = best1;
            best1 = e;
        } else if (e < best2) {
            best2 = e;
        }
    }
    pWaits->melds = honourMelds;
    pWaits->pairExtra = best1;
    for (int h = 0; h < HONOUR_KINDS; h++) {
        const HonourCount& n = counts[h];
        const int others = n.extra == best1 ? best2 : best1;
        pWaits->addedMelds[h] = honourMelds - n.melds + n.addedMelds;
        pWaits->addedPairExtra[h] = std::min(others, static_cast<int>(n.addedExtra));
    }
}

// The suits' answers of one hand: a discard changes one suit, so each suit keeps its answer for
// the whole hand and for the last discard of its own. The honours' answer is kept while their
// counts stay.
class CDiscardNeeds;
class CSuitNeeds {
public:
    // Before the first use: a hand without wild tiles asks none of it. pWhole: the needs of the
    // hand before its discards, if known.
    void Clear(const CDiscardNeeds* pWhole)
    {
        for (auto& suit : m_aWaits)
            for (SuitWaits& w : suit)
                w.bNeed = false;
        m_Honours.keys[0] = m_Honours.keys[1] = -1;
        m_pWhole = pWhole;
    }
    const CDiscardNeeds* Whole() const { return m_pWhole; }
    // The honours' answer for counts c, whose kinds' counts the keys hold.
    const HonourWaits& HonoursOf(const handsplit::SlotKeys& keys, const int* c)
    {
        const int winds = keys.v[handsplit::SLOT_WINDS];
        const int dragons = keys.v[handsplit::SLOT_DRAGONS];
        if (winds != m_Honours.keys[0] || dragons != m_Honours.keys[1]) {
            m_Honours.keys[0] = winds;
            m_Honours.keys[1] = dragons;
            FillHonourWaits(c, &m_Honours);
        }
        return m_Honours;
    }
    // The suit's need alone, which may tell that no tile completes the hand.
    Need NeedOf(const SuitTables& t, int g, SuitKey key, bool bWhole)
    {
        SuitWaits& w = m_aWaits[g][bWhole ? 0 : 1];
        if (!w.bNeed || key.low != w.key.low || key.high != w.key.high) {
            w.key = key;
            w.need = handsplit::SuitNeed(t, key);
            w.bNeed = true;
            w.bFilled = false;
        }
        return w.need;
    }
    // The need of a key worked out elsewhere.
    void NoteNeed(int g, SuitKey key, bool bWhole, Need need)
    {
        SuitWaits& w = m_aWaits[g][bWhole ? 0 : 1];
        w.key = key;
        w.need = need;
        w.bNeed = true;
        w.bFilled = false;
    }
    // Filled for budgets up to nWild, which must be the same on every call.
    const SuitWaits& Of(const SuitTables& t, int g, SuitKey key, bool bWhole, int nWild)
    {
        NeedOf(t, g, key, bWhole);
        SuitWaits& w = m_aWaits[g][bWhole ? 0 : 1];
        if (!w.bFilled)
            FillSuitWaits(t, key, nWild, &w);
        return w;
    }

private:
    SuitWaits m_aWaits[3][2];
    HonourWaits m_Honours;
    const CDiscardNeeds* m_pWhole;
};

// The keys' tiles by suit into pSuitTiles, false when they are not nTiles: a fifth tile of a kind
// carries into the next digit and leaves fewer tiles in the digits.
inline bool SuitTilesOf(const SuitTables& t, const handsplit::SlotKeys& keys, int nTiles, int* pSuitTiles)
{
    int tiles = t.winds[keys.v[handsplit::SLOT_WINDS]].tiles + t.dragons[keys.v[handsplit::SLOT_DRAGONS]].tiles;
    for (int g = 0; g < 3; g++) {
        pSuitTiles[g] = handsplit::SuitTiles(t, handsplit::SuitOf(keys, g));
        tiles += pSuitTiles[g];
    }
    return tiles == nTiles;
}

uint64_t AllKindsBut(int nSkipKind) { return nSkipKind >= 0 ? kAllKinds & ~Bit(nSkipKind) : kAllKinds; }

// With wild tiles, the needs of the whole hand per group, from which a discard's rest's are one
// look-up in the discard's group: FindWaits' first answer, that the rest lacks two wild tiles more
// than it holds, without its set-up, for the many discards that end there. The needs go to the
// suits' answers, which FindWaits reads.
class CDiscardNeeds {
public:
    // Off when the keys do not hold every tile.
    void Set(const SuitTables& t, CSuitNeeds* pNeeds, const handsplit::SlotKeys& keys, const int* c, int nTiles)
    {
        int tiles[3];
        m_bOn = SuitTilesOf(t, keys, nTiles, tiles);
        if (!m_bOn)
            return;
        int extra[GROUPS];
        for (int g = 0; g < 3; g++) {
            const SuitKey key = handsplit::SuitOf(keys, g);
            m_Need[g] = handsplit::SuitNeed(t, key);
            pNeeds->NoteNeed(g, key, true, m_Need[g]);
            m_Full[g] = handsplit::SuitFull(t, key);
            extra[g] = m_Need[g].pair - m_Need[g].melds;
        }
        const HonourWaits& honours = pNeeds->HonoursOf(keys, c);
        m_Need[3] = Need { honours.melds, honours.melds + honours.pairExtra };
        extra[3] = honours.pairExtra;
        m_AllMelds = m_Need[0].melds + m_Need[1].melds + m_Need[2].melds + m_Need[3].melds;
        for (int g = 0; g < GROUPS; g++) {
            int least = NEED_NONE;
            for (int h = 0; h < GROUPS; h++)
                least = h != g ? std::min(least, extra[h]) : least;
            m_LeastBut[g] = least;
        }
    }
    // Whether FindWaits finds no wait for the rest of a discard of kind d (keys and counts c the
    // rest's). An honour discard, whose honours' answer FindWaits works out anyway, is not told.
    bool Hopeless(const SuitTables& t, CSuitNeeds* pNeeds, const handsplit::SlotKeys& keys, const int* c, int d,
        int nWild) const
    {
        if (!m_bOn)
            return false;
        if (d >= HONOUR_FIRST)
            return false;
        const int g = d / SUIT_KINDS;
        const SuitKey key = handsplit::SuitOf(keys, g);
        const Need rest = handsplit::SuitNeed(t, key);
        pNeeds->NoteNeed(g, key, false, rest);
        unsigned full = m_Full[0] | m_Full[1] | m_Full[2];
        if (c[d] == 3)
            full = m_Full[(g + 1) % 3] | m_Full[(g + 2) % 3] | handsplit::SuitFull(t, key);
        const int allMelds = m_AllMelds - m_Need[g].melds + rest.melds;
        const int least = std::min(m_LeastBut[g], rest.pair - rest.melds);
        return allMelds + least - 1 > nWild && full == 0;
    }

private:
    bool m_bOn;
    Need m_Need[GROUPS];
    unsigned m_Full[3];
    int m_AllMelds;
    int m_LeastBut[GROUPS];
};

// FindWaits without wild tiles: past the tables every kind is worth a search.
inline uint64_t FindWaitsPlain(const SuitTables& t, const handsplit::SlotKeys& keys, int nTiles, int nSkipKind)
{
    int suitTiles[3];
    if (!SuitTilesOf(t, keys, nTiles, suitTiles))
        return AllKindsBut(nSkipKind);
    return FindPlainWaits(t, keys, suitTiles, nSkipKind);
}

// The kinds (bit k) that could complete counts (natural tiles per kind) and nWild wild tiles into a
// pair and melds; a kind that does is never left out, and without wild tiles the answer is exact
// for counts the tables reach. nDiscard: the discard's kind (-1: none), whose group's answer is the
// discard's own. nTiles: the natural tiles counted. Without wild tiles the keys
// alone are read, not the counts; with them pRest gets the needs for melds of the counts, which
// the search on counts would work out again.
uint64_t FindWaits(const SuitTables& t, CSuitNeeds* pNeeds, const handsplit::SlotKeys& keys,
    const int* c, int nTiles, int nWild, int nSkipKind, int nDiscard, CountedHand* pRest)
{
    if (nWild == 0)
        return FindWaitsPlain(t, keys, nTiles, nSkipKind);
    const CDiscardNeeds* pWhole = pNeeds->Whole();
    if (pWhole && nDiscard >= 0 && pWhole->Hopeless(t, pNeeds, keys, c, nDiscard, nWild))
        return 0;
    const int nDiscardGroup = nDiscard >= 0 ? GroupOf(nDiscard) : -1;
    // A fifth tile of a kind is past the tables, and every kind is worth a search.
    int suitTiles[3];
    if (!SuitTilesOf(t, keys, nTiles, suitTiles)) {
        pRest->bInTables = false;
        pRest->allNeed = 0;
        return AllKindsBut(nSkipKind);
    }

    // With wild tiles: the fewest wild tiles each suit needs, the pair in one of them; wild tiles
    // left over make groups of three among themselves.
    Need need[GROUPS];
    unsigned full = 0;
    for (int g = 0; g < 3; g++) {
        const SuitKey key = handsplit::SuitOf(keys, g);
        need[g] = pNeeds->NeedOf(t, g, key, g != nDiscardGroup);
        full |= handsplit::SuitFull(t, key);
    }
    // Honours: each kind alone (the keys hold their counts, the tiles being all in the digits).
    const HonourWaits& honours = pNeeds->HonoursOf(keys, c);
    need[3] = Need { honours.melds, honours.melds + honours.pairExtra };
    // The rest's needs for melds, as NoteCountedNeeds would find them.
    pRest->bInTables = true;
    pRest->allNeed = need[0].melds + need[1].melds + need[2].melds + need[3].melds;
    for (int g = 0; g < 3; g++)
        pRest->suitNeed[g] = need[g].melds;
    // What the pair adds in each group: the least of all, and of all but the group giving it.
    int allMelds = 0;
    int least = NEED_NONE;
    int next = NEED_NONE;
    int leastAt = -1;
    for (int g = 0; g < GROUPS; g++) {
        allMelds += need[g].melds;
        const int extra = need[g].pair - need[g].melds;
        if (extra < least) {
            next = least;
            least = extra;
            leastAt = g;
        } else if (extra < next) {
            next = extra;
        }
    }
    // A tile added saves at most the one wild tile that could stand for it, so a hand that lacks
    // two more than it holds has no wait; but for a fifth tile of a kind, which is past the
    // tables and always worth a search.
    if (allMelds + least - 1 > nWild && full == 0)
        return 0;
    // Per group, the least a pair elsewhere adds.
    int pairElsewhere[GROUPS];
    for (int g = 0; g < GROUPS; g++)
        pairElsewhere[g] = g == leastAt ? next : least;
    // A kind wins when the other groups' melds, its group's with the tile and the pair (in its
    // group or the cheapest elsewhere) take at most the wild tiles held. Each group's pair need
    // covers a pair of two wild tiles read as that group's kind.
    uint64_t waits = 0;
    for (int g = 0; g < 3; g++) {
        // A suit the other groups leave no wild tile, with the pair here or elsewhere, takes no
        // tile: its ranks are not worked out.
        const int budget = nWild - (allMelds - need[g].melds);
        if (budget < 0 && budget - pairElsewhere[g] < 0)
            continue;
        // Nor does one that lacks two more than that: a tile saves at most the wild tile that could
        // stand for it (but for a fifth tile of a kind, which is past the tables).
        const SuitKey key = handsplit::SuitOf(keys, g);
        if (need[g].pair - 1 > budget && need[g].melds - 1 > budget - pairElsewhere[g] && !handsplit::SuitFull(t, key))
            continue;
        // The answer of a suit that other discards keep is worked out for every budget; that of
        // the discard's own suit, or of a hand of one discard, only for these.
        unsigned ranks;
        if (g != nDiscardGroup && nDiscardGroup >= 0) {
            const SuitWaits& suit = pNeeds->Of(t, g, key, true, nWild);
            ranks = RanksWithin(suit, true, budget) | RanksWithin(suit, false, budget - pairElsewhere[g]);
        } else {
            ranks = RanksWithinOnce(t, key, need[g], budget, budget - pairElsewhere[g]);
        }
        waits |= uint64_t(ranks) << (SUIT_KINDS * g);
    }
    // The honours with the tile lack none or more, with the pair or without it; the suits lack
    // their melds, and the pair's extra if it is there.
    const int honourBudget = nWild - (allMelds - need[3].melds);
    if (honourBudget - std::min(0, pairElsewhere[3]) >= 0) {
        uint64_t kinds = 0;
        for (int h = 0; h < HONOUR_KINDS; h++) {
            const int lacks = honours.addedMelds[h] + std::min(honours.addedPairExtra[h], pairElsewhere[3]);
            kinds |= uint64_t(lacks <= honourBudget) << h;
        }
        waits |= kinds << HONOUR_FIRST;
    }
    return static_cast<unsigned>(nSkipKind) < KIND_COUNT ? waits & ~Bit(nSkipKind) : waits;
}

// A split of one reading shows the suits of its natural tiles, and one wild tile makes no other:
// the acceptance rule asks for all three, so a rest of one wild tile whose tiles and melds show
// seen wins only on a tile of the one suit it lacks, if any. The kinds that may win.
[[gnu::noinline]] uint64_t KindsOfLackingSuit(int seen)
{
    const int lacking = ~seen & kAcceptSuits;
    if (!lacking)
        return kAllKinds;
    if (lacking & (lacking - 1))
        return 0;
    const int g = __builtin_ctz(static_cast<unsigned>(lacking)) - __builtin_ctz(static_cast<unsigned>(ACCEPT_SUIT0));
    return kSuitKinds << (SUIT_KINDS * g);
}

// Without wild tiles every reading holds all the tiles and the melds, so the acceptance rule can be
// asked of the hand with the kind added: all three suits and a terminal or honour among them, and
// a pung or kong, a dragon, or a kind held three times (a concealed pung) at least.
uint64_t DropUnaccepted(uint64_t waits, uint64_t present, uint64_t pairs, uint64_t pungs, int seenMelds)
{
    // What the hand lacks the kind must bring: its suit, a terminal or honour, and a dragon or a
    // pung of a kind held twice.
    constexpr uint64_t kSuit = (uint64_t(1) << SUIT_KINDS) - 1;
    constexpr uint64_t kTerminals = uint64_t(0x101) | uint64_t(0x101) << 9 | uint64_t(0x101) << 18;
    constexpr uint64_t kHonours = kAllKinds & ~((uint64_t(1) << HONOUR_FIRST) - 1);
    constexpr uint64_t kDragons = uint64_t(7) << 31;
    static constexpr auto kBrings = [] {
        std::array<uint64_t, ACCEPT_TERMINAL_OR_HONOUR * 2> a {};
        for (int m = 0; m < ACCEPT_TERMINAL_OR_HONOUR * 2; m++) {
            uint64_t kinds = kAllKinds;
            for (int g = 0; g < 3; g++)
                kinds &= m & ACCEPT_SUIT0 << g ? kSuit << (SUIT_KINDS * g) : kAllKinds;
            a[m] = kinds & (m & ACCEPT_TERMINAL_OR_HONOUR ? kTerminals | kHonours : kAllKinds);
        }
        return a;
    }();
    const int missing
        = ACCEPT_ALL & ~(seenMelds | handsplit::SeenOfKinds(present) | (pungs ? ACCEPT_PUNG_OR_DRAGON : 0));
    waits &= kBrings[missing & (ACCEPT_TERMINAL_OR_HONOUR * 2 - 1)];
    return missing & ACCEPT_PUNG_OR_DRAGON ? waits & (kDragons | pairs) : waits;
}

// The sorted tiles with the kind added first among the tiles of its kind, which is where sorting
// the whole hand puts the tile at position 0; the wild tiles stay last. Returns where it went.
// nAt: the place, when known.
int InsertKind(const TileInfo* pRest, int nRest, int nNaturals, const TileInfo& kind, TileInfo* pOut, int nAt = -1)
{
    int at = nAt;
    if (at < 0) {
        at = 0;
        int key = kind.type * 16 + kind.rank;
        while (at < nNaturals && pRest[at].type * 16 + pRest[at].rank < key)
            at++;
    }
    memcpy(pOut, pRest, sizeof(TileInfo) * at);
    pOut[at] = kind;
    memcpy(pOut + at + 1, pRest + at, sizeof(TileInfo) * (nRest - at));
    return at;
}

// Where kind k's tiles start in the natural tiles of a counted hand, or would: before the first
// kind above it. The kinds' order is the sort's.
int PlaceOfKind(const CountedHand& h, int k)
{
    const uint64_t from = h.live >> k;
    return from ? h.start[k + __builtin_ctzll(from)] : h.n;
}

// What counting the tiles with the kind added gives, from the count without it.
void AddKind(TileCountBlock* c, int k, int type)
{
    if (c->handKindTiles[k]++ == 0)
        c->handKindCount++;
    if (c->handTypeTiles[type]++ == 0)
        c->handTypeCount++;
    if (c->typeTiles[type]++ == 0)
        c->typeCount++;
    c->kindTiles[k]++;
}

// Sixteen bytes a store: the counts are cleared on every call.
void ZeroCounts(int (&c)[KIND_COUNT + 2])
{
#if defined(__SSE2__)
    static_assert(sizeof(c) % 16 == 0);
#pragma GCC unroll 9
    for (size_t i = 0; i < sizeof(c) / 16; i++)
        _mm_store_si128(reinterpret_cast<__m128i*>(c) + i, _mm_setzero_si128());
#else
    memset(c, 0, sizeof(c));
#endif
}

// The kinds of plain tiles (IsPlainTile) counted.
void CountPlainKinds(const TileInfo* pTiles, int n, int* pCounts)
{
    for (int i = 0; i < n; i++) {
        const unsigned key = static_cast<unsigned>(pTiles[i].type << 4 | pTiles[i].rank);
        pCounts[handsplit::kTileSlots.kind[key & (handsplit::TILE_KEYS_SPAN - 1)] - 1]++;
    }
}

// Bit per kind index of the kinds held at least once, twice and three times.
struct KindMasks {
    uint64_t present;
    uint64_t pairs;
    uint64_t pungs;
};
KindMasks MasksOf(const int* c)
{
    KindMasks m { 0, 0, 0 };
#if defined(__SSE2__)
    // Counts as bytes, 16 kinds a compare.
    for (int at = 0; at < 32; at += 16) {
        const __m128i* p = reinterpret_cast<const __m128i*>(c + at);
        const __m128i lo = _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
        const __m128i hi = _mm_packs_epi32(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3));
        const __m128i v = _mm_packs_epi16(lo, hi);
        m.present |= uint64_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(0)))) << at;
        m.pairs |= uint64_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(1)))) << at;
        m.pungs |= uint64_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(2)))) << at;
    }
    for (int k = 32; k < KIND_COUNT; k++) {
#else
    for (int k = 0; k < KIND_COUNT; k++) {
#endif
        m.present |= uint64_t(c[k] >= 1) << k;
        m.pairs |= uint64_t(c[k] >= 2) << k;
        m.pungs |= uint64_t(c[k] >= 3) << k;
    }
    return m;
}

// Whether counting the hand's melds counts the meld as a chow: one of a suit's kinds, its three
// tiles there, starting at rank 7 at most.
bool IsCountedChow(const MeldInfo& m)
{
    if (m.type != MELD_CHOW || !m.tiles[0].code || !m.tiles[1].code || !m.tiles[2].code)
        return false;
    const int type = m.tiles[0].type;
    const int rank = std::min(m.tiles[0].rank, std::min(m.tiles[1].rank, m.tiles[2].rank));
    return IsCountedKind(type, rank) && type <= TILE_TYPE_SUIT2 && rank <= 6;
}

const TileInfo kPlaceholder { TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER };

} // namespace

long long CMahJongJudge::WeighWin(const EvalResult* pResult, const HandInfo* pHand) const
{
    // Wide arithmetic: fan counts may be large on a hand built by hand.
    return static_cast<long long>(pResult->fanTotal)
        - static_cast<long long>(m_aFan[FAN_NO_WILD].points) * pResult->fanCount[FAN_NO_WILD] - pHand->flowerCount;
}

int CMahJongJudge::CanSearchReadyHand(int nWildCode) const
{
    if (!m_bPlainKindTable)
        return 0;
    int wildKind = nWildCode & TILE_KIND_MASK;
    if (nWildCode != 0 && nWildCode != WILD_NONE && !IsCountedKind(wildKind >> 8, (wildKind >> 4) & 0xF))
        return 0;
    return 1;
}

void CMahJongJudge::NoteKindTableChanged()
{
    m_bPlainKindTable = true;
    for (int k = 0; k < KIND_COUNT; k++) {
        const TileInfo& e = m_aKindTable[k];
        const int type = KindIndexType(k);
        const int rank = KindIndexRank(k);
        if (e.code != MakeTileCode(type, rank, 0xF) || e.type != type || e.rank != rank)
            m_bPlainKindTable = false;
    }
}

int CMahJongJudge::GetReadyInfo(HandInfo* pHand, std::vector<ReadyInfo>* pOut)
{
    if (!pOut)
        return 2;
    pOut->clear();
    if (!pHand)
        return 2;
    int n = pHand->tileCount;
    // A 3n + 1 hand grows by the placeholder, so it may hold one tile less than the array.
    if (n < 1 || n > (handsplit::Mod3(n) == 1 ? HAND_MAX_TILES - 1 : HAND_MAX_TILES)) {
        theLog.Printf("【CMahJongJudge::GetReadyInfo】tile count %d", n);
        return 2;
    }
    TileInfo* tiles = pHand->tiles;
    const bool bWaiting = handsplit::Mod3(n) == 1;
    const int first = bWaiting ? 1 : 0;
    // The judge's own sort, when no derived class replaces it, counts the tiles on the way.
    const bool bOwn = typeid(*this) == typeid(CMahJongJudge);
    // The counts per kind are set up past the quick answer, which needs only the slot keys.
    alignas(16) int countsOrNone[KIND_COUNT + 2];
    int* const counts = countsOrNone + 1;
    handsplit::SlotKeys keys; // set by the sort, or below
    int sorted = SORTED_BY_SELECTION;
    // The hand's array has room for the count's reads past the tiles.
    static_assert(HAND_MAX_TILES >= 1 + kindsort::kSortLanes && kindsort::kSortLanes % 4 == 0);
    uint64_t held = 0; // the kinds sorted plain
    if (n > 1 && bOwn)
        sorted = SortByKinds(tiles + first, n, &keys, &held);
    else
        SortTiles(tiles + first, n);
    if (first) {
        tiles[0] = kPlaceholder;
        pHand->tileCount = n + 1;
    }
    n = pHand->tileCount;

    // Hands of an odd make (codes that do not name their tiles, tiles that are no kind) go the
    // plain way; so do hands that cannot win at all, where every evaluation fails at once. The
    // wild code is read once: the tiles written above may be any int.
    const int wildCode = m_nWildCode;
    const bool bWildCode = wildCode != 0 && wildCode != WILD_NONE;
    bool bSearch = CanSearchReadyHand(wildCode);
    int wild = 0;
    if (sorted == SORTED_BY_KINDS)
        bSearch = false; // a tile that is not plain
    else if (sorted == SORTED_BY_SELECTION) {
        ZeroCounts(countsOrNone);
        keys = handsplit::SlotKeys {};
    }
    for (int j = first; bSearch && sorted == SORTED_BY_SELECTION && j < n; j++) {
        const TileInfo& tile = tiles[j];
        if (!IsPlainTile(tile)) {
            bSearch = false;
        } else if (IsWild(&tile)) {
            wild++;
        } else {
            const int k = TileKindIndex(tile.type, tile.rank);
            counts[k]++;
            keys.AddKind(k);
        }
    }
    const int skipKind = bSearch && bWildCode ? TileKindIndexOfCode(wildCode) : -1;
    // A hand without its current tile has one discard, the placeholder; without wild tiles, when
    // no kind completes it, it is not ready and nothing more is set up. The answer is the same
    // as for a hand of wrong counts or without an open meld, so those are told after it.
    uint64_t firstWaits = kAllKinds;
    if (bSearch && bWaiting && wild == 0) {
        firstWaits = FindWaitsPlain(handsplit::Tables(), keys, n - first, skipKind);
        if (!firstWaits)
            return 2;
    }
    if (bSearch && (CheckHandCounts(pHand) != 0 || !HasOpenMeld(pHand)))
        return 2;
    bool bCounted = sorted == SORTED_BY_SELECTION;
    auto countKinds = [&]() {
        if (bCounted)
            return;
        bCounted = true;
        ZeroCounts(countsOrNone);
        if (bSearch)
            CountPlainKinds(tiles + first, n - first, counts);
    };
    // Without wild tiles the acceptance rule is asked of the waits at once: most waits of a hand
    // that is not ready end there. The kinds held twice or more matter only to a hand without a
    // pung or dragon.
    int seenMelds = -1;
    if (bSearch && bWaiting && wild == 0) {
        seenMelds = SeenByAcceptanceRule(pHand->melds, pHand->meldCount);
        KindMasks m { held, 0, 0 };
        if (bCounted || !((seenMelds | handsplit::SeenOfKinds(held)) & ACCEPT_PUNG_OR_DRAGON)) {
            countKinds();
            m = MasksOf(counts);
        }
        firstWaits = DropUnaccepted(firstWaits, m.present, m.pairs, m.pungs, seenMelds);
        if (!firstWaits)
            return 2;
    }
    countKinds();
    const ReadyStart start { counts, &keys, firstWaits, wild, skipKind, seenMelds, bSearch, bOwn, bWaiting };
    return AnalyseReadyHand(pHand, pOut, start);
}

// The rest of GetReadyInfo, past the quick answer: a function of its own, so that the quick answer
// keeps its few values in registers.
int CMahJongJudge::AnalyseReadyHand(HandInfo* pHand, std::vector<ReadyInfo>* pOut, const ReadyStart& start)
{
    int* const counts = start.pCounts;
    handsplit::SlotKeys& keys = *start.pKeys;
    const uint64_t firstWaits = start.firstWaits;
    const int wild = start.nWild;
    const int skipKind = start.nSkipKind;
    const bool bSearch = start.bSearch;
    const bool bOwn = start.bOwn;
    TileInfo* tiles = pHand->tiles;
    const int n = pHand->tileCount;
    const bool bWaiting = start.bWaiting;
    const int first = bWaiting ? 1 : 0;
    const int last = bWaiting ? 0 : n - 1;
    // Once per call, so that later calls with the same list allocate nothing.
    if (pOut->capacity() < MAX_READY_RECORDS)
        pOut->reserve(MAX_READY_RECORDS);
    const SuitTables& t = handsplit::Tables();
    // Without wild tiles, and with the judge's own counting, candidates are evaluated on counts.
    const bool bPlain = bSearch && wild == 0 && bOwn && m_nGroupCount == 5 && m_nHandSize == 14;
    CSuitNeeds needs;

    // Set up once a wait is found: the record each evaluation starts from, the exposed melds'
    // counts and what the acceptance rule sees in them.
    bool bPrepared = false;
    EvalResult base;
    EvalResult best;
    CountedSetUp counted; // for the wild tiles' search on counts
    bool bCountedReady = false;
    CountedHand restHand;
    MeldCountBlock exposedMelds;
    TileCountBlock exposedTiles;
    int seenMelds = start.nSeenMelds;
    uint64_t exposedKindCodes = 0; // kinds whose kind code an exposed meld holds
    // Of the whole concealed hand, found at the first discard analysed: whether its sorted tiles
    // are laid out as the search on counts needs (then so is every rest of a natural discard), and
    // the one count the search reads, which the exposed melds alone decide.
    int laidOut = -1;
    int restNoChow = -1;
    uint64_t wholeLive; // and the kinds of its natural tiles, set with laidOut
    auto prepare = [&]() {
        if (bPrepared)
            return;
        bPrepared = true;
        PrepareResult(pHand, &base);
        for (int g = 0; g < pHand->meldCount; g++) {
            const MeldInfo& m = pHand->melds[g];
            for (int p = 0; p < (m.type == MELD_PAIR ? 2 : 3); p++) {
                const int code = m.tiles[p].code;
                if ((code & ~TILE_KIND_MASK) == 0xF && IsCountedKind(TileCodeType(code), TileCodeRank(code)))
                    exposedKindCodes |= Bit(TileKindIndexOfCode(code));
            }
        }
        if (!bPlain)
            return;
        base.groupCount = m_nGroupCount;
        // Only what counting reads of the hand counts: whether an exposed chow is there.
        memset(&m_HandCounts, 0, sizeof(m_HandCounts));
        m_HandCounts.noChow = 1;
        ShareOfMelds(pHand, &exposedMelds, &exposedTiles, &m_HandCounts);
    };

    bool anyBelow = false;
    int prevKind = -1;
    bool prevListed = false;
    // The concealed tiles without the discard, sorted (the discard's place taken out), of discard
    // restOf (-1: none); each evaluation adds its kind to them.
    TileInfo rest[HAND_MAX_TILES];
    int restOf = -1;
    CDiscardNeeds wholeNeeds;
    if (bSearch && wild > 0) {
        needs.Clear(bWaiting ? nullptr : &wholeNeeds);
        if (!bWaiting)
            wholeNeeds.Set(t, &needs, keys, counts, n - first - wild);
    }
    for (int i = 0; i <= last; i++) {
        if (IsWild(&tiles[i]))
            continue;
        int discardKind = i >= first ? GetKindIndex(&tiles[i]) : -1;
        if (bSearch && discardKind >= 0 && discardKind == prevKind) {
            // The same kind as the discard before: the same wins.
            if (prevListed) {
                ReadyInfo copy = pOut->back();
                copy.discardCode = tiles[i].code;
                pOut->push_back(copy);
            }
            continue;
        }
        prevKind = discardKind;
        prevListed = false;

        uint64_t waits = kAllKinds;
        if (bSearch) {
            if (discardKind >= 0) {
                counts[discardKind]--;
                keys.RemoveKind(discardKind);
            }
            const int naturals = n - first - wild - (discardKind >= 0);
            waits = i == 0 && bWaiting && wild == 0
                ? firstWaits
                : FindWaits(t, &needs, keys, counts, naturals, wild, skipKind, discardKind, &restHand);
            if (wild == 0 && waits) {
                if (seenMelds < 0)
                    seenMelds = SeenByAcceptanceRule(pHand->melds, pHand->meldCount);
                const KindMasks m = MasksOf(counts);
                waits = DropUnaccepted(waits, m.present, m.pairs, m.pungs, seenMelds);
                if (waits && bPlain) {
                    prepare();
                    AnalyseDiscardPlain(pHand, i, first, counts, m.present, waits, exposedMelds, exposedTiles,
                        exposedKindCodes, seenMelds, &base, &pOut->emplace_back(), &anyBelow);
                }
            }
            if (discardKind >= 0) {
                counts[discardKind]++;
                keys.AddKind(discardKind);
            }
            if (!waits)
                continue;
            if (bPlain) {
                ReadyInfo& info = pOut->back();
                info.discardCode = tiles[i].code;
                if (info.count == 0)
                    pOut->pop_back();
                else
                    prevListed = true;
                continue;
            }
        }

        ReadyInfo& info = pOut->emplace_back();
        info.discardCode = tiles[i].code;
        info.count = 0;
        if (bSearch && laidOut < 0) {
            laidOut = CanCountSplits(tiles + first, n - first - wild, wild);
            wholeLive = MasksOf(counts).present;
        }
        const TileInfo firstTile = tiles[0];
        const TileInfo aside = tiles[i];
        tiles[i] = firstTile;

        // The rest counted; each evaluation adds its kind to it too.
        TileCountBlock restCounts;
        int restCount = 0;
        int naturals = 0;
        bool bCounted = false;
        if (bSearch) {
            if (i >= first && restOf >= first) {
                // From the rest of the discard before: the tiles between the two move down a place.
                for (int j = restOf; j < i; j++)
                    rest[j - first] = tiles[j];
                restCount = n - first - 1;
            } else {
                for (int j = first; j < n; j++) {
                    if (j != i)
                        rest[restCount++] = tiles[j];
                }
            }
            restOf = i >= first ? i : -1;
            naturals = restCount - wild;
            // The judge's own search on counts, when the sorted tiles are laid out as it needs.
            bCounted = bOwn && m_nGroupCount == 5 && naturals + 1 + wild <= CMeldDecomposer::MAX_TILES
                && (laidOut == 1 || CanCountSplits(rest, naturals, wild));
            prepare();
            m_pHand = pHand;
            if (!bCounted) {
                memset(&restCounts, 0, sizeof(restCounts));
                CountTiles(rest, restCount, &restCounts);
                restNoChow = restCounts.noChow;
            } else if (restNoChow < 0) {
                // The one count the search reads, which the exposed melds alone decide, as counting
                // the rest would give it.
                restNoChow = 1;
                if (restCount < m_nHandSize) {
                    const int meldCount = std::clamp(pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
                    for (int g = 0; g < meldCount; g++)
                        restNoChow &= !IsCountedChow(pHand->melds[g]);
                }
            }
            if (bCounted) {
                // The whole hand's tiles laid out as the search needs: the rest is the whole hand's
                // counts less the discard.
                if (laidOut == 1) {
                    MakeRestHand(rest, naturals, wild, counts, wholeLive, keys, discardKind, wild > 0, &restHand);
                } else {
                    MakeCountedHand(rest, naturals, wild, 0, &restHand);
                }
                // Counting reads only this of the hand counts.
                m_HandCounts.noChow = restNoChow;
                if (wild == 1) {
                    if (!bCountedReady) {
                        PrepareCounted(pHand, nullptr, &counted); // base is PrepareResult's
                        bCountedReady = true;
                    }
                    waits &= KindsOfLackingSuit(counted.exposedSeen | handsplit::SeenOfKinds(restHand.live));
                }
            }
        }

        // The sorted tiles with a candidate's tile, for the search on counts: rest's, the tile at
        // sortedAt. Candidates come in ascending kinds, whose places only grow, so each moves the
        // tile up over the rest's tiles between.
        TileInfo sortedTiles[HAND_MAX_TILES];
        int sortedAt = -1;
        for (uint64_t left = waits & kAllKinds; left; left &= left - 1) {
            const int k = __builtin_ctzll(left);
            const TileInfo& kind = m_aKindTable[k];
            if (IsWildKind(kind.type, kind.rank))
                continue;
            tiles[0] = kind;
            int code;
            if (bSearch) {
                // What Evaluate would do, from the set-up of this discard.
                int at;
                if (!bCounted) {
                    at = InsertKind(rest, restCount, naturals, kind, sortedTiles);
                } else if (sortedAt < 0) {
                    at = InsertKind(rest, restCount, naturals, kind, sortedTiles, PlaceOfKind(restHand, k));
                } else {
                    at = PlaceOfKind(restHand, k);
                    for (int j = sortedAt; j < at; j++)
                        sortedTiles[j] = rest[j];
                    sortedTiles[at] = kind;
                }
                sortedAt = at;
                m_pHand = pHand;
                best.fanTotal = 0;
                best.fanCount[FAN_NO_WILD] = 0;
                if (bCounted) {
                    if (!bCountedReady) {
                        PrepareCounted(pHand, nullptr, &counted); // base is PrepareResult's
                        bCountedReady = true;
                    }
                    CountedHand h;
                    AddCandidate(restHand, k, sortedTiles, at, exposedKindCodes, &h);
                    code = FindBestCountedReady(
                        h, pHand->meldCount, &counted, &best.fanTotal, &best.fanCount[FAN_NO_WILD]);
                } else {
                    m_HandCounts = restCounts;
                    AddKind(&m_HandCounts, k, kind.type);
                    code = FindBestFrom(sortedTiles, naturals + 1, wild, pHand->meldCount, base, &best);
                }
                m_pHand = nullptr;
            } else {
                code = Evaluate(pHand, &best);
            }
            if (code != 0)
                continue;
            if (WeighWin(&best, pHand) < pHand->minFans) {
                anyBelow = true;
                continue;
            }
            info.wins[info.count].tileCode = kind.code;
            info.wins[info.count].fanTotal = best.fanTotal;
            info.count++;
        }
        m_pHand = nullptr;
        tiles[0] = firstTile;
        tiles[i] = aside;
        if (info.count == 0)
            pOut->pop_back();
        else
            prevListed = true;
    }
    m_pHand = nullptr;
    if (!pOut->empty())
        return 0;
    return anyBelow ? 1 : 2;
}

void CMahJongJudge::AddCandidate(
    const CountedHand& rest, int k, const TileInfo* pSorted, int nAt, uint64_t exposedKindCodes, CountedHand* pHand)
{
    CountedHand& h = *pHand;
    CopyCountedHand(rest, &h);
    h.pTiles = pSorted;
    h.n = rest.n + 1;
    // The kind's tile goes first among its kind: the kinds above it start one later.
    h.start[k] = nAt;
    for (uint64_t above = rest.live & ~((Bit(k) << 1) - 1); above; above &= above - 1)
        h.start[__builtin_ctzll(above)]++;
    h.counts[k]++;
    h.live |= Bit(k);
    h.keys.AddKind(k);
    // A kind code is no tile's but in a meld: the hand's tiles are plain.
    h.winAt = exposedKindCodes >> k & 1 ? -1 : nAt;
    if (!h.bInTables)
        return;
    if (rest.counts[k] >= 4) {
        h.bInTables = false;
    } else if (k < HONOUR_FIRST) {
        const int g = k / SUIT_KINDS;
        const int need = handsplit::SuitMeldNeed(handsplit::Tables(), handsplit::SuitOf(h.keys, g));
        h.allNeed += need - h.suitNeed[g];
        h.suitNeed[g] = need;
    } else {
        h.allNeed += HonourMelds(h.counts[k]) - HonourMelds(rest.counts[k]);
    }
}

void CMahJongJudge::MakeRestHand(const TileInfo* pRest, int n, int nWild, const int* pCounts, uint64_t live,
    const handsplit::SlotKeys& keys, int d, bool bNeedsNoted, CountedHand* pHand)
{
    CountedHand& h = *pHand;
    h.pTiles = pRest;
    h.n = n;
    h.nWild = nWild;
    memcpy(h.counts, pCounts, sizeof(h.counts));
    h.keys = keys;
    if (d >= 0) {
        if (--h.counts[d] == 0)
            live &= ~Bit(d);
        h.keys.RemoveKind(d);
    }
    h.live = live;
    // The tiles are in the kinds' order.
    int at = 0;
    for (uint64_t left = live; left; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        h.start[k] = at;
        at += h.counts[k];
    }
    h.winAt = -1;
    if (!bNeedsNoted)
        NoteCountedNeeds(&h);
}

void CMahJongJudge::AnalyseDiscardPlain(HandInfo* pHand, int nDiscard, int nFirst, const int* pCounts, uint64_t present,
    uint64_t waits, const MeldCountBlock& exposedMelds, const TileCountBlock& exposedTiles, uint64_t exposedKindCodes,
    int nSeenMelds, EvalResult* pBase, ReadyInfo* pInfo, bool* pAnyBelow)
{
    pInfo->count = 0;
    TileInfo* tiles = pHand->tiles;
    // The concealed tiles without the discard, in their sorted order, and where each kind starts.
    TileInfo rest[HAND_MAX_TILES];
    int restCount = 0;
    for (int j = nFirst; j < pHand->tileCount; j++) {
        if (j != nDiscard)
            rest[restCount++] = tiles[j];
    }
    PlainHand h;
    h.pRest = rest;
    int at = 0;
    for (uint64_t left = present; left; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        h.start[k] = at;
        at += pCounts[k];
    }
    TileCountBlock restTiles = exposedTiles;
    AddConcealed(pCounts, present, &restTiles);
    const TileInfo firstTile = tiles[0];
    const TileInfo aside = tiles[nDiscard];
    tiles[nDiscard] = firstTile;
    m_pHand = pHand;
    for (uint64_t left = waits; left; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        const TileInfo& kind = m_aKindTable[k];
        if (IsWildKind(kind.type, kind.rank))
            continue;
        // What Evaluate would do with the kind as the winning tile, first among its kind.
        tiles[0] = kind;
        memcpy(h.counts, pCounts, sizeof(h.counts));
        h.counts[k]++;
        h.cand = k;
        h.pCand = &kind;
        h.winKind = k;
        h.winIndex = exposedKindCodes >> k & 1 ? -1 : 0;
        h.seen = nSeenMelds | handsplit::SeenOfKinds(present | Bit(k));
        m_FanTiles = restTiles;
        m_FanTiles.kindTiles[k]++;
        if (m_FanTiles.typeTiles[kind.type]++ == 0)
            m_FanTiles.typeCount++;
        int total = 0;
        int noWild = 0;
        const int code = FindBestPlain(h, present | Bit(k), ~uint64_t(0), exposedMelds, pBase, &total, &noWild);
        if (code != 0)
            continue;
        const long long weight = static_cast<long long>(total)
            - static_cast<long long>(m_aFan[FAN_NO_WILD].points) * noWild - pHand->flowerCount;
        if (weight < pHand->minFans) {
            *pAnyBelow = true;
            continue;
        }
        pInfo->wins[pInfo->count].tileCode = kind.code;
        pInfo->wins[pInfo->count].fanTotal = total;
        pInfo->count++;
    }
    m_pHand = nullptr;
    tiles[0] = firstTile;
    tiles[nDiscard] = aside;
}
