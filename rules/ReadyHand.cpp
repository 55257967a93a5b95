// Ready-hand analysis: for each possible discard, every kind that would then win and its fan total.
//
// Evaluating all 34 kinds for every discard is the plain way and gives the answer; most of those
// evaluations fail. A wait search over the tile counts first finds the kinds that can complete a
// pair and melds at all (with wild tiles standing for any tile), and only those are evaluated, on
// tiles sorted and counted once per discard. Equal discards give equal records, so each kind of
// discard is analysed once.
#include "rules/MahJongJudge.h"

#include "platform/LogFile.h"
#include "rules/HandSplit.h"
#include "rules/MahJongTile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace {

using handsplit::SuitMelds;
using handsplit::SuitPairMelds;

enum {
    FAN_NO_WILD = 92, // its points do not count towards the minimum
    MAX_READY_RECORDS = HAND_MAX_TILES,
    SUIT_KINDS = handsplit::SUIT_KINDS,
    HONOUR_FIRST = handsplit::HONOUR_FIRST,
    DRAGON_FIRST = 31,
    GROUPS = 4, // the three suits, then the honours
    NEED_NONE = 1000, // more wild tiles than any hand holds
};

int GroupOf(int k) { return k < HONOUR_FIRST ? k / SUIT_KINDS : 3; }

// Fewest wild tiles that turn the counts of one suit into chows and pungs (melds), and into those
// and a pair (pair). Ranks are taken from the lowest, the state being the chows started one and two
// ranks below that still need this rank, with at most two equal chows (three are three pungs).
struct Need {
    int melds;
    int pair;
};

Need SuitNeed(const int* c)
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
        int maxChows = r <= 6 ? 2 : 0;
        for (int one = 0; one < 3; one++) {
            for (int two = 0; two < 3; two++) {
                for (int paired = 0; paired < 2; paired++) {
                    int spent = cost[one][two][paired];
                    if (spent >= NEED_NONE)
                        continue;
                    for (int chows = 0; chows <= maxChows; chows++) {
                        for (int pair = 0; pair <= 1 - paired; pair++) {
                            // Places at this rank; tiles beyond them go into pungs, wild tiles fill the rest.
                            int extra = c[r] - (one + two + chows + 2 * pair);
                            int wild = extra > 0 ? (3 - extra % 3) % 3 : -extra;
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

// One honour kind: pungs only.
int HonourMelds(int c) { return (3 - c % 3) % 3; }
int HonourPair(int c)
{
    int best = 2 + HonourMelds(c);
    if (c >= 1)
        best = std::min(best, 1 + HonourMelds(c - 1));
    if (c >= 2)
        best = std::min(best, HonourMelds(c - 2));
    return best;
}

Need HonoursNeed(const int* c)
{
    Need need { 0, 0 };
    int pairExtra = NEED_NONE;
    for (int k = HONOUR_FIRST; k < KIND_COUNT; k++) {
        need.melds += HonourMelds(c[k]);
        pairExtra = std::min(pairExtra, HonourPair(c[k]) - HonourMelds(c[k]));
    }
    need.pair = need.melds + pairExtra;
    return need;
}

// No suit tile within two ranks of kind k: k can only be completed by wild tiles.
bool IsIsolated(const int* c, int k)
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

// The kinds (bit k) that could complete counts (natural tiles per kind) and nWild wild tiles into a
// pair and melds; a kind that does is never left out, and without wild tiles the answer is exact.
// FindWaits without wild tiles, the tiles per suit given. The residues of the groups' totals
// modulo three settle most hands at once: the group that takes the tile must end with melds or
// with melds and the pair, and so must every other group; only then are the counts split.
uint64_t FindPlainWaits(const int* c, const int* totals, int nSkipKind)
{
    using handsplit::Mod3;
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
    // Whether group g splits into melds (or melds and the pair), asked once each.
    signed char meldsOf[4] = { -1, -1, -1, -1 };
    signed char pairOf[4] = { -1, -1, -1, -1 };
    auto melds = [&](int g) {
        if (meldsOf[g] < 0)
            meldsOf[g] = g == 3 ? h1 == 0 && h2 == 0 : rs[g] == 0 && SuitMelds(c + g * SUIT_KINDS);
        return meldsOf[g] != 0;
    };
    auto pair = [&](int g) {
        if (pairOf[g] < 0)
            pairOf[g] = g == 3 ? h1 == 0 && h2 == 1 : rs[g] == 2 && SuitPairMelds(c + g * SUIT_KINDS);
        return pairOf[g] != 0;
    };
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
        const int* suit = c + g * SUIT_KINDS;
        int d[SUIT_KINDS];
        memcpy(d, suit, sizeof(d));
        for (int r = 0; r < SUIT_KINDS; r++) {
            int k = g * SUIT_KINDS + r;
            if (k == nSkipKind || IsIsolated(c, k))
                continue;
            d[r]++;
            if (withPair ? SuitPairMelds(d) : SuitMelds(d))
                waits |= uint64_t(1) << k;
            d[r]--;
        }
    }
    // Honour kinds stand alone: the kind's count moves up one residue, 1 to the pair, 2 to a pung.
    if (h1 > 1 || n1 > 0 || h1 + h2 + n2 == 0)
        return waits;
    for (int k = HONOUR_FIRST; k < KIND_COUNT; k++) {
        if (k == nSkipKind || c[k] == 0)
            continue;
        const int m = Mod3(c[k]);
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
        waits |= uint64_t(1) << k;
    }
    return waits;
}

// totals: the tiles of each suit.
uint64_t FindWaits(const int* c, const int* totals, int nWild, int nSkipKind)
{
    uint64_t waits = 0;
    if (nWild == 0)
        return FindPlainWaits(c, totals, nSkipKind);

    // With wild tiles: the fewest wild tiles each suit needs, the pair in one of them; wild tiles
    // left over make groups of three among themselves.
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
            // Its group is itself with wild tiles: a pair with one, a pung or chow with two.
            changed = Need { need[g].melds + 2, std::min(need[g].pair + 2, need[g].melds + 1) };
        } else {
            d[k]++;
            changed = g == 3 ? HonoursNeed(d) : SuitNeed(d + g * SUIT_KINDS);
            d[k]--;
        }
        int melds = changed.melds;
        for (int h = 0; h < GROUPS; h++)
            melds += h == g ? 0 : need[h].melds;
        // Each group's pair need covers a pair of two wild tiles read as that group's kind.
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

// A kind's share of what the acceptance rule looks for.
int SeenOfKind(int k)
{
    if (k >= HONOUR_FIRST)
        return ACCEPT_TERMINAL_OR_HONOUR | (k >= DRAGON_FIRST ? ACCEPT_PUNG_OR_DRAGON : 0);
    int rank = k % SUIT_KINDS;
    return (ACCEPT_SUIT0 << (k / SUIT_KINDS)) | (rank == 0 || rank == 8 ? ACCEPT_TERMINAL_OR_HONOUR : 0);
}

// Without wild tiles every reading holds all the tiles and the melds, so the acceptance rule can be
// asked of the hand with the kind added: all three suits and a terminal or honour among them, and
// a pung or kong, a dragon, or a kind held three times (a concealed pung) at least.
uint64_t DropUnaccepted(uint64_t waits, const int* c, int seenMelds)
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

// The sorted tiles with the kind added first among the tiles of its kind, which is where sorting
// the whole hand puts the tile at position 0; the wild tiles stay last.
void InsertKind(const TileInfo* pRest, int nRest, int nNaturals, const TileInfo& kind, TileInfo* pOut)
{
    int at = 0;
    int key = kind.type * 16 + kind.rank;
    while (at < nNaturals && pRest[at].type * 16 + pRest[at].rank < key)
        at++;
    memcpy(pOut, pRest, sizeof(TileInfo) * at);
    pOut[at] = kind;
    memcpy(pOut + at + 1, pRest + at, sizeof(TileInfo) * (nRest - at));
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

const TileInfo kPlaceholder { TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER };

} // namespace

long long CMahJongJudge::WeighWin(const EvalResult* pResult, const HandInfo* pHand) const
{
    // Wide arithmetic: fan counts may be large on a hand built by hand.
    return static_cast<long long>(pResult->fanTotal)
        - static_cast<long long>(m_aFan[FAN_NO_WILD].points) * pResult->fanCount[FAN_NO_WILD] - pHand->flowerCount;
}

int CMahJongJudge::CanSearchReadyHand() const
{
    if (!m_bPlainKindTable)
        return 0;
    int wildKind = m_nWildCode & TILE_KIND_MASK;
    if (m_nWildCode != 0 && m_nWildCode != WILD_NONE && !IsCountedKind(wildKind >> 8, (wildKind >> 4) & 0xF))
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
    int first = bWaiting ? 1 : 0;
    int last = bWaiting ? 0 : n - 1;
    // The judge's own sort, when no derived class replaces it, counts the tiles on the way.
    int counts[KIND_COUNT] = {};
    int types[5] = {};
    int sorted = SORTED_BY_SELECTION;
    if (n > 1 && typeid(*this) == typeid(CMahJongJudge))
        sorted = SortByKinds(tiles + first, n, counts, types);
    else
        SortTiles(tiles + first, n);
    if (first) {
        tiles[0] = kPlaceholder;
        pHand->tileCount = n + 1;
    }
    n = pHand->tileCount;
    // Once per call, so that later calls with the same list allocate nothing.
    if (pOut->capacity() < MAX_READY_RECORDS)
        pOut->reserve(MAX_READY_RECORDS);

    // Hands of an odd make (codes that do not name their tiles, tiles that are no kind) go the
    // plain way; so do hands that cannot win at all, where every evaluation fails at once.
    // Set up once: the counts of the concealed tiles, the record each evaluation starts from.
    bool bSearch = CanSearchReadyHand();
    int wild = 0;
    if (sorted == SORTED_BY_KINDS)
        bSearch = false; // a tile that is not plain
    else if (sorted == SORTED_BY_SELECTION) {
        memset(counts, 0, sizeof(counts));
        memset(types, 0, sizeof(types));
    }
    for (int j = first; bSearch && sorted == SORTED_BY_SELECTION && j < n; j++) {
        const TileInfo& t = tiles[j];
        if (!IsPlainTile(t)) {
            bSearch = false;
        } else if (IsWild(&t)) {
            wild++;
        } else {
            counts[TileKindIndex(t.type, t.rank)]++;
            types[t.type]++;
        }
    }
    if (bSearch && (CheckHandCounts(pHand) != 0 || !HasOpenMeld(pHand)))
        return 2;
    int seenMelds = -1; // asked for once a wait is found
    EvalResult base;
    EvalResult best;
    bool bPrepared = false;
    int skipKind = -1;
    if (bSearch && m_nWildCode != 0 && m_nWildCode != WILD_NONE)
        skipKind = TileKindIndexOfCode(m_nWildCode);

    bool anyBelow = false;
    int prevKind = -1;
    bool prevListed = false;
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

        uint64_t waits = (uint64_t(1) << KIND_COUNT) - 1;
        if (bSearch) {
            if (discardKind >= 0) {
                counts[discardKind]--;
                types[KindIndexType(discardKind)]--;
            }
            waits = FindWaits(counts, types, wild, skipKind);
            if (wild == 0 && waits) {
                if (seenMelds < 0)
                    seenMelds = SeenByAcceptanceRule(pHand->melds, pHand->meldCount);
                waits = DropUnaccepted(waits, counts, seenMelds);
            }
            if (discardKind >= 0) {
                counts[discardKind]++;
                types[KindIndexType(discardKind)]++;
            }
            if (!waits)
                continue;
        }

        ReadyInfo& info = pOut->emplace_back();
        info.discardCode = tiles[i].code;
        info.count = 0;
        const TileInfo firstTile = tiles[0];
        const TileInfo aside = tiles[i];
        tiles[i] = firstTile;

        // The concealed tiles without the discard, sorted (the discard's place taken out), and
        // counted; each evaluation adds its kind to both.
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
            m_pHand = pHand;
            memset(&restCounts, 0, sizeof(restCounts));
            CountTiles(rest, restCount, &restCounts);
        }

        for (int k = 0; k < KIND_COUNT; k++) {
            const TileInfo& kind = m_aKindTable[k];
            if (!(waits >> k & 1) || IsWildKind(kind.type, kind.rank))
                continue;
            tiles[0] = kind;
            int code;
            if (bSearch) {
                // What Evaluate would do, from the set-up of this discard.
                TileInfo sorted[HAND_MAX_TILES];
                InsertKind(rest, restCount, naturals, kind, sorted);
                m_HandCounts = restCounts;
                AddKind(&m_HandCounts, k, kind.type);
                m_pHand = pHand;
                best.fanTotal = 0;
                best.fanCount[FAN_NO_WILD] = 0;
                code = FindBestFrom(sorted, naturals + 1, wild, pHand->meldCount, base, &best);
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
    if (!pOut->empty())
        return 0;
    return anyBelow ? 1 : 2;
}
