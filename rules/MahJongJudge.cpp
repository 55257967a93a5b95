#include "rules/MahJongJudge.h"

#include "rules/HandSplit.h"
#include "rules/KindSort.h"
#include "rules/MahJongTile.h"
#include "rules/MeldDecomposer.h"
#include "rules/PlainSplit.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

CMahJongJudge::CMahJongJudge(int nParam)
    : m_nParamMode(nParam)
    , m_nParamValue(0)
    , m_nWildCode(WILD_NONE)
    , m_HandCounts()
    , m_nStdFanCount(81)
    , m_nHandSize(14)
    , m_nGroupCount(5)
    , m_aFan()
    , m_pHand(nullptr)
    , m_FanTiles()
    , m_FanMelds()
    , m_abCountable()
    , m_aKindTable()
{
}

CMahJongJudge::~CMahJongJudge() { }

void CMahJongJudge::SetParams(int nMode, int nValue)
{
    m_nParamMode = nMode;
    m_nParamValue = nValue;
}

void CMahJongJudge::SetWildTile(int nCode, int nUnused)
{
    (void)nUnused;
    m_nWildCode = nCode;
}

void CMahJongJudge::AssignWildKind(TileInfo* pTile, int nKindIndex, bool bUnused) const
{
    (void)bUnused;
    if (!pTile || nKindIndex < 0 || nKindIndex >= KIND_COUNT)
        return;
    pTile->type = m_aKindTable[nKindIndex].type;
    pTile->rank = m_aKindTable[nKindIndex].rank;
}

void CMahJongJudge::SetTileKind(TileInfo* pTile, int type, int rank)
{
    pTile->type = type;
    pTile->rank = rank;
}

int CMahJongJudge::IsSameKind(const TileInfo* a, const TileInfo* b)
{
    return a->type == b->type && a->rank == b->rank ? 1 : 0;
}

int CMahJongJudge::GetKindIndex(int type, int rank) { return TileKindIndex(type, rank); }

namespace {

// A group whose tiles do not fill its slots (two for a pair, three otherwise) is not counted.
bool HasItsTiles(const MeldInfo& g)
{
    int n = g.type == MELD_PAIR ? 2 : 3;
    for (int i = 0; i < n; i++) {
        if (g.tiles[i].code == 0)
            return false;
    }
    return true;
}

int LowestRank(const MeldInfo& g) { return std::min(g.tiles[0].rank, std::min(g.tiles[1].rank, g.tiles[2].rank)); }

// Zeroing field by field lets the compiler use a few wide stores; a block memset becomes a
// string instruction whose start-up costs more than the stores, and counting zeroes these often.
template <class T, size_t N> inline void ZeroArray(T (&a)[N])
{
#pragma GCC unroll 64
    for (size_t i = 0; i < N; i++)
        a[i] = T();
}

void ZeroBlock(TileCountBlock* b)
{
    b->wildCount = 0;
    b->typeCount = 0;
    ZeroArray(b->typeTiles);
    ZeroArray(b->kindTiles);
    b->handTypeCount = 0;
    ZeroArray(b->handTypeTiles);
    b->handKindCount = 0;
    ZeroArray(b->handKindTiles);
    b->noChow = 0;
}

void ZeroBlock(MeldCountBlock* b)
{
    b->chowCount = 0;
    b->pungCount = 0;
    for (auto& row : b->chowStarts)
        ZeroArray(row);
    for (auto& row : b->pungKinds)
        ZeroArray(row);
}

void AddType(TileCountBlock* b, int type, int n)
{
    if (b->typeTiles[type] == 0)
        b->typeCount++;
    b->typeTiles[type] += n;
    if (b->typeTiles[type] == 0)
        b->typeCount--;
}

// One group's share of the meld and tile counts; with a sign of -1 the share is taken back out.
void CountOneGroup(const MeldInfo& g, MeldCountBlock* pMelds, TileCountBlock* pTiles, int sign = 1)
{
    int type = g.tiles[0].type;
    bool run = g.type == MELD_CHOW || g.type == MELD_KNITTED;
    int rank = run ? LowestRank(g) : g.tiles[0].rank;
    if (g.type < MELD_CHOW || g.type > MELD_KNITTED || !HasItsTiles(g) || !IsCountedKind(type, rank))
        return;
    if (run && (type > TILE_TYPE_SUIT2 || rank > (g.type == MELD_CHOW ? 6 : 2)))
        return;
    int k = TileKindIndex(type, rank);
    switch (g.type) {
    case MELD_CHOW:
        pMelds->chowCount += sign;
        pMelds->chowStarts[type][rank] += sign;
        AddType(pTiles, type, 3 * sign);
        for (int d = 0; d < 3; d++)
            pTiles->kindTiles[k + d] += sign;
        break;
    case MELD_PUNG:
        pMelds->pungCount += sign;
        pMelds->pungKinds[type][rank] += sign;
        AddType(pTiles, type, 3 * sign);
        pTiles->kindTiles[k] += 3 * sign;
        break;
    case MELD_PAIR:
        AddType(pTiles, type, 2 * sign);
        pTiles->kindTiles[k] += 2 * sign;
        break;
    case MELD_EXPOSED_KONG:
    case MELD_CONCEALED_KONG:
        pMelds->pungCount += sign;
        pMelds->pungKinds[type][rank] += sign;
        AddType(pTiles, type, 4 * sign);
        pTiles->kindTiles[k] += 4 * sign;
        break;
    case MELD_KNITTED:
        AddType(pTiles, type, 3 * sign);
        for (int d = 0; d < 3; d++)
            pTiles->kindTiles[k + 3 * d] += sign;
        break;
    }
}

} // namespace

int CMahJongJudge::CheckHandSize(const HandInfo* pHand) const
{
    if (CheckHandCounts(pHand) != 0)
        return 2;
    for (int i = 0; i < pHand->tileCount; i++) {
        const TileInfo& t = pHand->tiles[i];
        if (IsWild(&t))
            continue;
        if (t.code == 0 || !IsCountedKind(t.type, t.rank))
            return 2;
    }
    return 0;
}

namespace kindsort {

// The selection sort that defines the order: from the last position down, the wild-kind tile met
// first scanning downwards, else the highest key (the nearest on equal keys), is swapped in.
void SortBySelection(const CMahJongJudge& judge, TileInfo* pTiles, int n)
{
    if (judge.IsWildKind(pTiles[0].type, pTiles[0].rank)) {
        TileInfo first = pTiles[0];
        memmove(pTiles, pTiles + 1, sizeof(TileInfo) * (n - 1));
        pTiles[n - 1] = first;
    }
    for (int i = n - 1; i >= 0; i--) {
        if (judge.IsWildKind(pTiles[i].type, pTiles[i].rank))
            continue;
        int best = i;
        int bestKey = pTiles[i].type * 16 + pTiles[i].rank;
        for (int j = i - 1; j >= 0; j--) {
            if (judge.IsWildKind(pTiles[j].type, pTiles[j].rank)) {
                best = j;
                break;
            }
            int key = pTiles[j].type * 16 + pTiles[j].rank;
            if (key > bestKey) {
                best = j;
                bestKey = key;
            }
        }
        if (best != i)
            std::swap(pTiles[i], pTiles[best]);
    }
}

} // namespace kindsort

namespace {

using kindsort::kSortLanes;
using kindsort::LanesOf;

// The selection sort's swaps over tiles whose kinds are known, as positions. Positions run down
// the lanes, position i in lane 15 - i: kinds (kind + 1, 0 past the tiles) in and lost, and
// order out, order[15 - i] being where the tile that ends at i stood. Kinds are taken from the
// highest (present: bit per kind index), and a kind's tiles from the nearest, the lowest lane: the
// lanes of a kind are one compare over all lanes. Tiles of other kinds move only into the taken
// tiles' places, so a kind's positions stay as found until its last tile is taken, and only the
// moved tile's kind and origin need following; the tiles are moved once, at the end.
void SortOrder(uint8_t* kinds, int n, uint64_t present, uint8_t* order)
{
    static const uint8_t kPositions[kSortLanes] = { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    memcpy(order, kPositions, kSortLanes);
    int top = kSortLanes - n; // the lane of the highest position not yet sorted
    while (present) {
        const int k = __builtin_clzll(present) ^ 63;
        present ^= uint64_t(1) << k;
        const uint8_t kind = static_cast<uint8_t>(k + 1);
        uint32_t left = LanesOf(kinds, kind);
        do {
            const int from = __builtin_ctz(left);
            left &= left - 1;
            if (from != top) {
                kinds[from] = kinds[top];
                kinds[top] = kind;
                const uint8_t moved = order[top];
                order[top] = order[from];
                order[from] = moved;
            }
            top++;
        } while (left);
    }
}

// Where the tile that stood at a position ended.
int PositionOf(const uint8_t* order, int from) { return kSortLanes - 1 - __builtin_ctz(LanesOf(order, from)); }

void ApplyOrder(const TileInfo* pFrom, const uint8_t* order, int n, TileInfo* pTo)
{
    for (int i = 0; i < n; i++)
        pTo[i] = pFrom[order[kSortLanes - 1 - i]];
}

} // namespace

void CMahJongJudge::SortTiles(TileInfo* pTiles, int n)
{
    if (!pTiles || n <= 1)
        return;
    SortByKinds(pTiles, n, nullptr, nullptr);
}

void CMahJongJudge::CountTiles(const TileInfo* pTiles, int n, TileCountBlock* b)
{
    b->noChow = 1;
    // The wild code read once: the block may be one of the judge's own members.
    const bool bWild = m_nWildCode != 0 && m_nWildCode != WILD_NONE;
    const int wildKind = m_nWildCode & TILE_KIND_MASK;
    for (int i = 0; i < n; i++) {
        const int code = pTiles[i].code;
        const int type = pTiles[i].type;
        const int rank = pTiles[i].rank;
        if (bWild && code != 0 && (code & TILE_KIND_MASK) == wildKind) {
            b->wildCount++;
            continue;
        }
        const int k
            = static_cast<unsigned>(rank) < 16 ? handsplit::KindOfKey(static_cast<unsigned>(type) << 4 | rank) : -1;
        if (k < 0)
            continue;
        if (b->handKindTiles[k]++ == 0)
            b->handKindCount++;
        if (b->handTypeTiles[type]++ == 0)
            b->handTypeCount++;
    }
    AddWholeHandCounts(n, b);
}

void CMahJongJudge::AddWholeHandCounts(int n, TileCountBlock* b) const
{
    b->typeCount = b->handTypeCount;
    memcpy(b->typeTiles, b->handTypeTiles, sizeof(b->typeTiles));
    memcpy(b->kindTiles, b->handKindTiles, sizeof(b->kindTiles));
    if (n >= m_nHandSize || !m_pHand)
        return;
    int melds = std::clamp(m_pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    for (int i = 0; i < melds; i++)
        AddMeldToWhole(m_pHand->melds[i], b);
}

void CMahJongJudge::AddMeldToWhole(const MeldInfo& m, TileCountBlock* b)
{
    int type = m.tiles[0].type;
    int rank = m.type == MELD_CHOW ? LowestRank(m) : m.tiles[0].rank;
    if (!HasItsTiles(m) || !IsCountedKind(type, rank))
        return;
    int k = GetKindIndex(type, rank);
    if (m.type == MELD_CHOW) {
        if (type > TILE_TYPE_SUIT2 || rank > 6)
            return;
        AddType(b, type, 3);
        for (int d = 0; d < 3; d++)
            b->kindTiles[k + d]++;
        b->noChow = 0;
    } else if (m.type == MELD_PUNG) {
        AddType(b, type, 3);
        b->kindTiles[k] += 3;
    } else {
        AddType(b, type, 3);
        b->kindTiles[k] += 4;
    }
}

void CMahJongJudge::CountMelds(const MeldInfo* pGroups, MeldCountBlock* pMelds, TileCountBlock* pTiles)
{
    CountMeldsExcept(pGroups, -1, -1, pMelds, pTiles);
}

void CMahJongJudge::CountMeldsExcept(
    const MeldInfo* pGroups, int nSkip1, int nSkip2, MeldCountBlock* pMelds, TileCountBlock* pTiles) const
{
    ZeroBlock(pMelds);
    ZeroBlock(pTiles);
    pTiles->noChow = m_HandCounts.noChow;
    for (int i = 0; i < m_nGroupCount && i < HAND_MAX_MELDS; i++) {
        if (i != nSkip1 && i != nSkip2)
            CountOneGroup(pGroups[i], pMelds, pTiles);
    }
}

void CMahJongJudge::CountForShape(const EvalResult* pResult, MeldCountBlock* pMelds, TileCountBlock* pTiles)
{
    int shape = pResult->shape;
    if (shape == 0 || shape == 4 || shape == 8) {
        CountMelds(pResult->groups, pMelds, pTiles);
        return;
    }
    ZeroBlock(pTiles);
    for (int i = 0; i < 14; i++) {
        const TileInfo& t = pResult->shapeTiles[i];
        if (!IsCountedKind(t.type, t.rank))
            continue;
        AddType(pTiles, t.type, 1);
        pTiles->kindTiles[GetKindIndex(t.type, t.rank)]++;
    }
}

int CMahJongJudge::SearchTileInGroups(
    int nCode, const MeldInfo* pGroups, int* pGroup, int* pPos, int* pType, int* pRank) const
{
    if (nCode == 0 || !pGroups)
        return 0;
    int found = -1;
    int at = -1;
    if (pGroups == m_pWinGroups && nCode == m_nWinCode) {
        found = m_nWinGroup;
        at = m_nWinPos;
    } else {
        for (int g = 0; g < m_nGroupCount && g < HAND_MAX_MELDS && found < 0; g++) {
            int n = pGroups[g].type == MELD_PAIR ? 2 : 3;
            for (int p = 0; p < n; p++) {
                if (pGroups[g].tiles[p].code == nCode) {
                    found = g;
                    at = p;
                    break;
                }
            }
        }
    }
    return TileAt(pGroups, found, at, pGroup, pPos, pType, pRank);
}

int CMahJongJudge::FindPairCandidates(const TileInfo* pTiles, int n, int nWild, int (*pOut)[2]) const
{
    int count = 0;
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && IsSameKind(&pTiles[i], &pTiles[j]))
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

int CMahJongJudge::PreparePair(const TileInfo* pTiles, int n, int nWild, const int* pCand, MeldInfo* pPair,
    TileInfo* pRest, int* pRestCount, int* pRestWild) const
{
    int a = pCand[0];
    int b = pCand[1];
    memset(pPair, 0, sizeof(*pPair));
    pPair->type = MELD_PAIR;
    pPair->tiles[0] = pTiles[a];
    pPair->tiles[1] = pTiles[b];
    if (a < n && b >= n) {
        pPair->tiles[1].type = pTiles[a].type;
        pPair->tiles[1].rank = pTiles[a].rank;
    }
    // The tiles around the two taken (a before b), in three runs.
    const int total = n + nWild;
    memcpy(pRest, pTiles, sizeof(TileInfo) * a);
    memcpy(pRest + a, pTiles + a + 1, sizeof(TileInfo) * (b - a - 1));
    memcpy(pRest + b - 1, pTiles + b + 1, sizeof(TileInfo) * (total - b - 1));
    const int k = total - 2;
    int naturals = (a < n) + (b < n);
    *pRestCount = n - naturals;
    *pRestWild = nWild - (2 - naturals);
    return k;
}

int CMahJongJudge::HasDecomposition(const TileInfo* pTiles, int nCount)
{
    if (!pTiles || nCount < 2 || nCount > 14)
        return 0;
    TileInfo tiles[14];
    memcpy(tiles, pTiles, sizeof(TileInfo) * nCount);
    SortTiles(tiles, nCount);
    int wild = 0;
    for (int i = 0; i < nCount; i++)
        wild += IsWild(&tiles[i]);
    int n = nCount - wild;
    int cand[15][2];
    int nCand = FindPairCandidates(tiles, n, wild, cand);
    CMeldDecomposer dec;
    for (int c = 0; c < nCand; c++) {
        MeldInfo pair;
        TileInfo rest[14];
        int rn = 0;
        int rw = 0;
        PreparePair(tiles, n, wild, cand[c], &pair, rest, &rn, &rw);
        if (dec.Decompose(&pair, rest, rn, rw))
            return 1;
    }
    return 0;
}

int CMahJongJudge::SeenByAcceptanceRule(const MeldInfo* pGroups, int nGroups)
{
    int seen = 0;
    for (int g = 0; g < nGroups; g++) {
        const MeldInfo& group = pGroups[g];
        if (group.type == MELD_PUNG || group.type == MELD_EXPOSED_KONG || group.type == MELD_CONCEALED_KONG)
            seen |= ACCEPT_PUNG_OR_DRAGON;
        int n = group.type == MELD_PAIR ? 2 : 3;
        for (int i = 0; i < n; i++) {
            const TileInfo& t = group.tiles[i];
            if (t.type >= 0 && t.type <= 2) {
                seen |= ACCEPT_SUIT0 << t.type;
                if (t.rank == 0 || t.rank == 8)
                    seen |= ACCEPT_TERMINAL_OR_HONOUR;
            } else if (t.type == TILE_TYPE_WIND) {
                seen |= ACCEPT_TERMINAL_OR_HONOUR;
            } else if (t.type == TILE_TYPE_DRAGON) {
                seen |= ACCEPT_TERMINAL_OR_HONOUR | ACCEPT_PUNG_OR_DRAGON;
            }
        }
    }
    return seen;
}

int CMahJongJudge::PassesAcceptanceRule(const EvalResult* pResult) const
{
    int groups = std::min(m_nGroupCount, static_cast<int>(HAND_MAX_MELDS));
    return SeenByAcceptanceRule(pResult->groups, groups) == ACCEPT_ALL ? 1 : 0;
}

namespace {

// A pair's or a pung's reading class by kind, before whether it brings the kind to four tiles
// (bit 0): its type (bits 2 and up) and whether it is a terminal (bit 1).
constexpr auto kReadingClass = [] {
    std::array<uint8_t, KIND_COUNT> c {};
    for (int k = 0; k < KIND_COUNT; k++) {
        const int type = k < 27 ? k / 9 : k < 31 ? TILE_TYPE_WIND : TILE_TYPE_DRAGON;
        const bool terminal = k < 27 && (k % 9 == 0 || k % 9 == 8);
        c[k] = static_cast<uint8_t>(type * 4 + terminal * 2);
    }
    return c;
}();

// A pair of two wild tiles or a group of wild tiles only, which the judge reads many ways.
bool HasWildReadings(const CMahJongJudge& judge, int nMeldCount, const EvalResult& w, bool* pWildPair = nullptr,
    bool* pWildGroup = nullptr)
{
    bool wildPair = judge.IsWild(&w.groups[4].tiles[0]) && judge.IsWild(&w.groups[4].tiles[1]);
    bool wildGroup = w.groups[nMeldCount].type == MELD_WILD_GROUP;
    if (pWildPair)
        *pWildPair = wildPair;
    if (pWildGroup)
        *pWildGroup = wildGroup;
    return wildPair || wildGroup;
}

} // namespace

int CMahJongJudge::ExpandWildGroups(int nMeldCount, EvalResult* pW, CountedSetUp* pFused)
{
    if (nMeldCount < 0 || nMeldCount > 4)
        return 0;
    bool wildPair = false;
    bool wildGroup = false;
    if (!HasWildReadings(*this, nMeldCount, *pW, &wildPair, &wildGroup)) {
        // One reading only: score it in place.
        CountFans(pW);
        return 0;
    }
    int pairKinds = wildPair ? KIND_COUNT : 1;
    int groupReadings = wildGroup ? 55 : 1;
    // Readings change only the wild groups: the other groups are counted once, and each reading
    // adds its own to those counts (counting does not depend on the order of the groups).
    int pairAt = wildPair ? 4 : -1;
    int groupAt = wildGroup ? nMeldCount : -1;
    bool bFromGroups = pW->shape == 0 || pW->shape == 4 || pW->shape == 8;
    MeldCountBlock fixedMelds;
    TileCountBlock fixedTiles;
    if (bFromGroups) {
        CountMeldsExcept(pW->groups, pairAt, groupAt, &fixedMelds, &fixedTiles);
        m_FanMelds = fixedMelds;
        m_FanTiles = fixedTiles;
    }
    int groups = std::min(m_nGroupCount, static_cast<int>(HAND_MAX_MELDS));
    // Readings change types and ranks, never codes or pairs, so the winning tile keeps its place.
    m_pWinGroups = nullptr;
    m_nWinCode = WinTileCode();
    m_nWinGroup = -1;
    m_nWinPos = -1;
    FindTileInGroups(m_nWinCode, pW->groups, &m_nWinGroup, &m_nWinPos, nullptr, nullptr);
    // Readings of one wild pair, or of one wild group, that share all that the count and the
    // acceptance rule read of them score alike: a later one never scores above the first, so it is
    // not counted. What is read of a reading (the winning tile elsewhere, only the start fans
    // evaluated): its type (colours, one suit, dragons, honours), its terminals (the terminal chow
    // wait, the acceptance rule), whether it is a pung, and how many kinds reach four tiles with
    // it. The edge and closed waits also look for chows of a start or two in the winning tile's
    // suit when that tile is in a chow: chow readings of those starts are all counted.
    const bool bClasses = bFromGroups && m_bPlainKindTable && wildPair != wildGroup && m_nWinGroup != pairAt
        && m_nWinGroup != groupAt && (pFused || StartFansAsBuilt()); // a fused count is set up only then
    const int waitSuit = m_nWinGroup >= 0 && pW->groups[m_nWinGroup].type == MELD_CHOW
        ? pW->groups[m_nWinGroup].tiles[m_nWinPos].type
        : -1;
    unsigned waitStarts = 0; // bit per start
    if (waitSuit >= 0) {
        const int q = pW->groups[m_nWinGroup].tiles[m_nWinPos].rank;
        if (m_nWinPos == 2 && q == 2)
            waitStarts |= 1u << 2;
        if (m_nWinPos == 0 && q == 6)
            waitStarts |= 1u << 4;
        if (m_nWinPos == 1 && q >= 1 && q <= 7)
            waitStarts |= q == 1 ? 1u << 1 : q == 7 ? 1u << 5 : 1u << (q - 2) | 1u << q;
    }
    auto chowClassOf = [&](int suit, int start) {
        const int* held = fixedTiles.kindTiles + suit * 9 + start;
        const int reaches = (held[0] == 3) + (held[1] == 3) + (held[2] == 3);
        return 1u << (suit * 8 + (start == 0 || start == 6) * 4 + reaches);
    };
    auto classOf = [&](int k, int added) {
        const int held = fixedTiles.kindTiles[k];
        return 1u << (kReadingClass[k] + (held < 4 && held + added >= 4));
    };
    // Whether the chow reading j is passed over, its class met already.
    uint32_t chowClasses = 0;
    auto chowMet = [&](int j) {
        if (j / 7 == waitSuit && waitStarts >> (j % 7) & 1)
            return false;
        const uint32_t c = chowClassOf(j / 7, j % 7);
        const bool met = (chowClasses & c) != 0;
        chowClasses |= c;
        return met;
    };
    // With the classes, the fused count takes the other groups' share once a split, and only the
    // first best reading is written into the record. That count reads no more of a reading's suit
    // than whether the other groups have tiles of it, and, for a chow, whether it is the winning
    // tile's suit: so the suits with such tiles share classes, and so do the suits without. The
    // first reading of each class, in the order of the loop below, is the one counted: every other
    // scores as it does, so the first best reading stays the same.
    FusedReadings fused;
    if (pFused && bClasses && PrepareFusedReadings(*pW, wildPair ? pairAt : groupAt, fixedMelds, fixedTiles, &fused)) {
        uint8_t readings[55][2]; // shape and kind (a chow's lowest), in the order of the loop below
        int n = 0;
        bool present[3];
        constexpr uint64_t kSuit = (uint64_t(1) << 9) - 1;
        uint64_t presentSuits = 0;
        for (int suit = 0; suit < 3; suit++) {
            present[suit] = fixedTiles.typeTiles[suit] > 0;
            presentSuits |= present[suit] ? kSuit << suit * 9 : 0;
        }
        auto firstOfClasses = [&](int shape, uint64_t reaching) {
            constexpr uint64_t kTerminals = uint64_t(0x101) | uint64_t(0x101) << 9 | uint64_t(0x101) << 18;
            const uint64_t types[4] = { presentSuits, (kSuit | kSuit << 9 | kSuit << 18) & ~presentSuits,
                uint64_t(0xF) << 27, uint64_t(7) << 31 };
            uint64_t first = 0;
            for (uint64_t type : types) {
                for (uint64_t c : { type & kTerminals, type & ~kTerminals }) {
                    for (uint64_t r : { c & reaching, c & ~reaching })
                        first |= r & (0 - r);
                }
            }
            for (; first; first &= first - 1) {
                readings[n][0] = static_cast<uint8_t>(shape);
                readings[n++][1] = static_cast<uint8_t>(__builtin_ctzll(first));
            }
        };
        if (wildPair) {
            firstOfClasses(MELD_PAIR, handsplit::KindsBetween(fixedTiles.kindTiles, 1, 3));
        } else {
            uint32_t classes = 0;
            for (int j = 0; j < 21; j++) {
                const int suit = j / 7;
                const int start = j % 7;
                if (suit != waitSuit || !(waitStarts >> start & 1)) {
                    const int* held = fixedTiles.kindTiles + suit * 9 + start;
                    const int reaches = (held[0] == 3) + (held[1] == 3) + (held[2] == 3);
                    const uint32_t c = 1u << (present[suit] * 8 + (start == 0 || start == 6) * 4 + reaches);
                    if (classes & c)
                        continue;
                    classes |= c;
                }
                readings[n][0] = MELD_CHOW;
                readings[n++][1] = static_cast<uint8_t>(suit * 9 + start);
            }
            firstOfClasses(MELD_PUNG, handsplit::KindsBetween(fixedTiles.kindTiles, 0, 3));
        }
        int bestAt = -1;
        const int best = CountFusedWildReadings(fused, pFused, readings, n, &bestAt);
        if (best != INT_MIN) {
            pW->fanTotal = best;
            if (bestAt >= 0) {
                const int shape = readings[bestAt][0];
                const int kind = readings[bestAt][1];
                if (shape == MELD_PAIR) {
                    AssignWildKind(&pW->groups[4].tiles[0], kind, false);
                    AssignWildKind(&pW->groups[4].tiles[1], kind, false);
                } else {
                    MeldInfo& g = pW->groups[groupAt];
                    for (int t = 0; t < 3; t++) {
                        if (shape == MELD_CHOW)
                            SetTileKind(&g.tiles[t], KindIndexType(kind), KindIndexRank(kind) + t);
                        else
                            AssignWildKind(&g.tiles[t], kind, false);
                    }
                    g.type = shape;
                }
            }
            return 0;
        }
    }
    EvalResult L = *pW;
    pW->fanTotal = 0;
    m_pWinGroups = L.groups;
    uint32_t pairClasses = 0;
    for (int k = 0; k < pairKinds; k++) {
        if (wildPair) {
            if (bClasses) {
                const uint32_t c = classOf(k, 2);
                if (pairClasses & c)
                    continue;
                pairClasses |= c;
            }
            AssignWildKind(&L.groups[4].tiles[0], k, false);
            AssignWildKind(&L.groups[4].tiles[1], k, false);
        }
        uint32_t pungClasses = 0;
        chowClasses = 0;
        for (int j = 0; j < groupReadings; j++) {
            if (wildGroup) {
                MeldInfo& g = L.groups[nMeldCount];
                if (j < 21) {
                    if (bClasses && chowMet(j))
                        continue;
                    for (int t = 0; t < 3; t++)
                        SetTileKind(&g.tiles[t], j / 7, j % 7 + t);
                    g.type = MELD_CHOW;
                } else {
                    if (bClasses) {
                        const uint32_t c = classOf(j - 21, 3);
                        if (pungClasses & c)
                            continue;
                        pungClasses |= c;
                    }
                    for (int t = 0; t < 3; t++)
                        AssignWildKind(&g.tiles[t], j - 21, false);
                    g.type = MELD_PUNG;
                }
            }
            if (bFromGroups) {
                // The readings' groups added to the fixed counts and taken out again after.
                for (int at : { pairAt, groupAt }) {
                    if (at >= 0 && at < groups)
                        CountOneGroup(L.groups[at], &m_FanMelds, &m_FanTiles);
                }
                if (pFused)
                    L.fanTotal = CountFusedReading(&L, pFused);
                else
                    CountFansOnBlocks(&L);
                for (int at : { pairAt, groupAt }) {
                    if (at >= 0 && at < groups)
                        CountOneGroup(L.groups[at], &m_FanMelds, &m_FanTiles, -1);
                }
            } else {
                CountFans(&L);
            }
            if (L.fanTotal > pW->fanTotal) {
                if (pFused && bFromGroups) {
                    // The fused count changes no more of the record than this.
                    pW->fanTotal = L.fanTotal;
                    memcpy(pW->groups, L.groups, sizeof(L.groups));
                } else {
                    *pW = L;
                }
            }
        }
    }
    m_pWinGroups = nullptr;
    return 0;
}

int CMahJongJudge::FindBestDecomposition(const TileInfo* pTiles, int n, int nWild, int nMeldCount, EvalResult* pResult)
{
    int cand[15][2];
    if (FindPairCandidates(pTiles, n, nWild, cand) == 0)
        return 2;
    int code = FindBestFrom(pTiles, n, nWild, nMeldCount, *pResult, pResult);
    pResult->groupCount = m_nGroupCount;
    return code;
}

int CMahJongJudge::FindBestFrom(const TileInfo* pTiles, int n, int nWild, int nMeldCount, const EvalResult& base,
    EvalResult* pBest, uint64_t pairKinds)
{
    int cand[15][2];
    int nCand = FindPairCandidates(pTiles, n, nWild, cand);
    if (nCand == 0)
        return 2;
    CMeldDecomposer dec;
    int code = 2;
    // The working record is made from the base only once a split exists, so that the many hands
    // that do not split copy nothing; the base may be the best record itself, hence its groups are
    // kept aside before the best can change.
    EvalResult W;
    MeldInfo baseGroups[HAND_MAX_MELDS];
    bool bStarted = false;
    for (int c = 0; c < nCand; c++) {
        // A pair whose kind the counts rule out leaves tiles that the decomposer cannot split.
        const TileInfo& first = pTiles[cand[c][0]];
        const int kind = static_cast<unsigned>(first.rank) < 16
            ? handsplit::KindOfKey(static_cast<unsigned>(first.type) << 4 | first.rank)
            : -1;
        if (kind >= 0 && !(pairKinds >> kind & 1))
            continue;
        MeldInfo pair;
        TileInfo rest[14];
        int rn = 0;
        int rw = 0;
        PreparePair(pTiles, n, nWild, cand[c], &pair, rest, &rn, &rw);
        if (!dec.Decompose(&pair, rest, rn, rw))
            continue;
        if (!bStarted) {
            W = base;
            W.fanTotal = 0;
            W.groupCount = m_nGroupCount;
            memcpy(baseGroups, base.groups, sizeof(baseGroups));
            bStarted = true;
        }
        // Only the concealed groups differ between solutions: counting and readings rewrite the fans.
        for (int s = 0; s < dec.GetSolutionCount(); s++) {
            memcpy(&W.groups[nMeldCount], &baseGroups[nMeldCount], sizeof(MeldInfo) * (HAND_MAX_MELDS - nMeldCount));
            int written = dec.GetSolution(s, &W.groups[nMeldCount], HAND_MAX_MELDS - nMeldCount);
            if (nMeldCount + written != m_nGroupCount)
                continue;
            // With one reading the groups are the same before and after the count, so a solution
            // the acceptance rule drops is dropped before it is scored rather than after.
            bool readings = HasWildReadings(*this, nMeldCount, W);
            if (!readings && !PassesAcceptanceRule(&W))
                continue;
            ExpandWildGroups(nMeldCount, &W);
            if (readings && !PassesAcceptanceRule(&W))
                continue;
            if (W.fanTotal > pBest->fanTotal)
                *pBest = W;
            code = 0;
        }
    }
    return code;
}

bool CMahJongJudge::CanCountSplits(const TileInfo* pTiles, int n, int nWild) const
{
    // Natural tiles of the tables' kinds in ascending order, then wild tiles only: the layout the
    // decomposer's order on counts relies on.
    int prev = -1;
    for (int i = 0; i < n; i++) {
        const TileInfo& t = pTiles[i];
        const unsigned type = static_cast<unsigned>(t.type);
        const unsigned rank = static_cast<unsigned>(t.rank);
        const int k = type <= TILE_TYPE_DRAGON && rank < 16 ? handsplit::kTileSlots.kind[type << 4 | rank] - 1 : -1;
        if (k < prev || IsWild(&t) || t.code == 0)
            return false;
        prev = k;
    }
    for (int i = n; i < n + nWild; i++) {
        if (!IsWild(&pTiles[i]))
            return false;
    }
    return n + nWild <= CMeldDecomposer::MAX_TILES;
}

void CMahJongJudge::WriteWildSplit(const CountedHand& h, int nPairShape, int nPair, const handsplit::WildStep* pSteps,
    int nDepth, EvalResult* pW, int* pWinGroup, int* pWinPos) const
{
    uint8_t used[KIND_COUNT] = {};
    const TileInfo* tiles = h.pTiles;
    const TileInfo* wilds = tiles + h.n;
    int top = h.nWild; // the wild tiles are taken from the last
    const int pairAt = pW->meldCount + nDepth;
    MeldInfo* groups = pW->groups;
    // The winning tile: the tile at h.winAt, natural or wild.
    const int winWild = h.winAt >= h.n ? h.winAt - h.n : -1;
    auto natural = [&](int kind, MeldInfo& m, int slot) {
        const int at = h.start[kind] + used[kind]++;
        m.tiles[slot] = tiles[at];
        if (at == h.winAt) {
            *pWinGroup = static_cast<int>(&m - groups);
            *pWinPos = slot;
        }
    };
    auto wild = [&](MeldInfo& m, int slot) {
        const int at = --top;
        m.tiles[slot] = wilds[at];
        if (at == winWild) {
            *pWinGroup = static_cast<int>(&m - groups);
            *pWinPos = slot;
        }
    };
    *pWinGroup = -1;
    // Every slot a group holds is written below; the empty ones are cleared here.
    MeldInfo& pair = groups[pairAt];
    pair.tiles[2] = pair.tiles[3] = TileInfo {};
    pair.type = MELD_PAIR;
    if (nPairShape == handsplit::PAIR_OF_WILDS) {
        // The last two wild tiles, in their order.
        top -= 2;
        for (int slot = 0; slot < 2; slot++) {
            pair.tiles[slot] = wilds[top + slot];
            if (top + slot == winWild) {
                *pWinGroup = pairAt;
                *pWinPos = slot;
            }
        }
    } else {
        natural(nPair, pair, 0);
        if (nPairShape == handsplit::PAIR_NATURAL) {
            natural(nPair, pair, 1);
        } else {
            wild(pair, 1);
            pair.tiles[1].type = pair.tiles[0].type;
            pair.tiles[1].rank = pair.tiles[0].rank;
        }
    }
    for (int d = 0; d < nDepth; d++) {
        const handsplit::WildStep& step = pSteps[d];
        MeldInfo& m = groups[pairAt - 1 - d];
        m.tiles[3] = TileInfo {};
        if (step.shape == handsplit::STEP_WILD_GROUP) {
            m.type = MELD_WILD_GROUP;
            for (int t = 0; t < 3; t++) {
                m.tiles[t] = wilds[t];
                if (t == winWild) {
                    *pWinGroup = pairAt - 1 - d;
                    *pWinPos = t;
                }
            }
            top = 0;
            continue;
        }
        const int k = step.kind;
        const bool pung = step.shape == handsplit::STEP_PUNG;
        const int type = KindIndexType(k);
        const int rank = KindIndexRank(k);
        const int lowest = pung ? rank : rank - step.shape;
        m.type = pung ? MELD_PUNG : MELD_CHOW;
        for (int t = 0; t < 3; t++) {
            const int tileRank = pung ? rank : lowest + t;
            if (step.wildSlots >> t & 1) {
                wild(m, t);
                m.tiles[t].type = type;
                m.tiles[t].rank = tileRank;
            } else {
                natural(k - rank + tileRank, m, t);
            }
        }
    }
}

namespace {

// What the acceptance rule sees in a split of one reading, from the kinds of its pair and melds
// alone, so that a split it drops is dropped before anything is counted.
int SeenOfSplit(int nPair, const handsplit::WildStep* pSteps, int nDepth)
{
    uint64_t kinds = uint64_t(1) << nPair;
    int pung = 0;
    for (int d = 0; d < nDepth; d++) {
        const handsplit::WildStep& step = pSteps[d];
        if (step.shape == handsplit::STEP_PUNG) {
            kinds |= uint64_t(1) << step.kind;
            pung = ACCEPT_PUNG_OR_DRAGON;
        } else {
            kinds |= uint64_t(7) << (step.kind - step.shape);
        }
    }
    return handsplit::SeenOfKinds(kinds) | pung;
}

} // namespace

void CMahJongJudge::CountSplit(int nPair, const handsplit::WildStep* pSteps, int nDepth)
{
    // The groups' share of the counting blocks, straight from the kinds of the pair and the melds;
    // only splits of one reading come here (no pair of wild tiles, no group of them), so every
    // wild tile has the kind of its place.
    AddType(&m_FanTiles, KindIndexType(nPair), 2);
    m_FanTiles.kindTiles[nPair] += 2;
    for (int d = 0; d < nDepth; d++) {
        const handsplit::WildStep& step = pSteps[d];
        const int k = step.kind;
        const int type = KindIndexType(k);
        const int rank = KindIndexRank(k);
        AddType(&m_FanTiles, type, 3);
        if (step.shape == handsplit::STEP_PUNG) {
            m_FanMelds.pungCount++;
            m_FanMelds.pungKinds[type][rank]++;
            m_FanTiles.kindTiles[k] += 3;
        } else {
            const int lowest = k - step.shape;
            m_FanMelds.chowCount++;
            m_FanMelds.chowStarts[type][rank - step.shape]++;
            for (int t = 0; t < 3; t++)
                m_FanTiles.kindTiles[lowest + t]++;
        }
    }
}

void CMahJongJudge::PrepareCounted(const HandInfo* pHand, const EvalResult* pBase, CountedSetUp* pSetUp) const
{
    pSetUp->exposedSeen = ShareOfMelds(pHand, &pSetUp->exposedMelds, &pSetUp->exposedTiles, nullptr);
    // Made again costs less than a copy.
    if (pBase)
        pSetUp->work = *pBase;
    else
        PrepareResult(pHand, &pSetUp->work);
    pSetUp->work.fanTotal = 0;
    pSetUp->work.groupCount = m_nGroupCount;
    pSetUp->fused.state = 0;
}

void CMahJongJudge::MakeCountedHand(const TileInfo* pTiles, int n, int nWild, int nMeldCount, CountedHand* pHand) const
{
    using namespace handsplit;
    CountedHand& h = *pHand;
    h.pTiles = pTiles;
    h.n = n;
    h.nWild = nWild;
    memset(h.counts, 0, sizeof(h.counts));
    h.live = 0;
    for (int i = n - 1; i >= 0; i--) {
        const int k = kTileSlots.kind[pTiles[i].type << 4 | pTiles[i].rank] - 1;
        h.counts[k]++;
        h.start[k] = i;
        h.live |= uint64_t(1) << k;
    }
    h.keys = SlotKeys {};
    for (uint64_t left = h.live; left; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        const unsigned key = kTileSlots.keyOfKind[k];
        h.keys.v[kTileSlots.slot[key]] += h.counts[k] * kTileSlots.weight[key];
    }
    NoteCountedNeeds(&h);
    // The winning tile, when its code is found once among the tiles and in no meld.
    const int winCode = WinTileCode();
    h.winAt = -1;
    for (int i = 0; i < n + nWild; i++) {
        if (pTiles[i].code == winCode)
            h.winAt = h.winAt == -1 ? i : -2;
    }
    for (int g = 0; g < nMeldCount && h.winAt >= 0; g++) {
        const MeldInfo& m = m_pHand->melds[g];
        for (int p = 0; p < (m.type == MELD_PAIR ? 2 : 3); p++)
            h.winAt = m.tiles[p].code == winCode ? -2 : h.winAt;
    }
}

void CMahJongJudge::NoteCountedNeeds(CountedHand* pHand)
{
    using namespace handsplit;
    CountedHand& h = *pHand;
    const SuitTables& t = Tables();
    h.bInTables = InTables(t, h.keys, h.n);
    h.allNeed = 0;
    if (!h.bInTables)
        return;
    for (int g = 0; g < 3; g++) {
        h.suitNeed[g] = SuitMeldNeed(t, SuitOf(h.keys, g));
        h.allNeed += h.suitNeed[g];
    }
    for (uint64_t left = h.live >> HONOUR_FIRST; left; left &= left - 1) {
        const int k = HONOUR_FIRST + __builtin_ctzll(left);
        h.allNeed += (3 - h.counts[k] % 3) % 3;
    }
}

int CMahJongJudge::FindBestCounted(
    const TileInfo* pTiles, int n, int nWild, int nMeldCount, const EvalResult& base, EvalResult* pBest)
{
    CountedHand h;
    MakeCountedHand(pTiles, n, nWild, nMeldCount, &h);
    CountedSetUp setUp;
    bool bPrepared = false;
    // Set up once a split is found, so that the many hands that do not split copy nothing.
    auto prepare = [&]() {
        if (!bPrepared) {
            PrepareCounted(m_pHand, &base, &setUp);
            bPrepared = true;
        }
        return &setUp;
    };
    return FindBestCountedWith(h, nMeldCount, prepare, pBest, nullptr, nullptr);
}

namespace {

// Splits of one hand into the same groups, in another order or with the wild tiles elsewhere,
// score alike: the count (only the start fans are evaluated) and the acceptance rule read no
// tile's wildness, and the order of the concealed melds only through the winning tile's place,
// which goes with its group. Such a split is passed over after the first. Hands of two wild
// tiles or more meet them often; the winning tile is then a natural one, once in the hand.
class CSplitsSeen {
public:
    // Whether a split of this key was met before; it is noted when not.
    bool Seen(uint64_t melds, uint32_t rest)
    {
        if (!m_bClear) {
            memset(m_aSlots, 0, sizeof(m_aSlots));
            m_bClear = true;
        }
        unsigned at = static_cast<unsigned>((melds * 0x9E3779B97F4A7C15ull ^ rest * 0xC2B2AE3Dull) >> 56);
        while (m_aSlots[at].rest != 0) {
            if (m_aSlots[at].melds == melds && m_aSlots[at].rest == rest)
                return true;
            at = (at + 1) % SLOTS;
        }
        if (m_nUsed < SLOTS * 3 / 4) {
            m_aSlots[at] = Slot { melds, rest };
            m_nUsed++;
        }
        return false;
    }

    // The key of a split: its melds sorted and its pair, each with the winning tile's place in it,
    // that tile being natural tile nWinIndex of kind nWinKind in the order WriteWildSplit takes them.
    static void KeyOf(int nPairShape, int nPair, const handsplit::WildStep* pSteps, int nDepth, int nWinKind,
        int nWinIndex, uint64_t* pMelds, uint32_t* pRest)
    {
        int left = nWinIndex;
        auto isWin = [&](int kind) { return kind == nWinKind && left-- == 0; };
        uint32_t pair = 63 << 2;
        if (nPairShape != handsplit::PAIR_OF_WILDS) {
            pair = static_cast<uint32_t>(nPair) << 2;
            if (isWin(nPair))
                pair |= 1;
            else if (nPairShape == handsplit::PAIR_NATURAL && isWin(nPair))
                pair |= 2;
        }
        uint16_t melds[4] = {};
        int n = 0;
        bool wildGroup = false;
        for (int d = 0; d < nDepth; d++) {
            const handsplit::WildStep& step = pSteps[d];
            if (step.shape == handsplit::STEP_WILD_GROUP) {
                wildGroup = true;
                continue;
            }
            const bool pung = step.shape == handsplit::STEP_PUNG;
            const int lowest = pung ? step.kind : step.kind - step.shape;
            unsigned code = static_cast<unsigned>(lowest + 1) << 3 | unsigned(pung) << 2;
            // Only a meld of the winning tile's kind, while that tile is not placed yet, can hold it.
            if (left >= 0 && nWinKind >= lowest && nWinKind <= lowest + (pung ? 0 : 2)) {
                for (int t = 0; t < 3; t++) {
                    if (!(step.wildSlots >> t & 1) && isWin(pung ? lowest : lowest + t))
                        code |= static_cast<unsigned>(t + 1);
                }
            }
            melds[n++] = static_cast<uint16_t>(code);
        }
        for (int i = 1; i < n; i++) {
            for (int j = i; j > 0 && melds[j - 1] > melds[j]; j--)
                std::swap(melds[j - 1], melds[j]);
        }
        *pMelds = uint64_t(melds[0]) | uint64_t(melds[1]) << 16 | uint64_t(melds[2]) << 32 | uint64_t(melds[3]) << 48;
        *pRest = pair | static_cast<uint32_t>(nDepth + 1) << 8 | uint32_t(wildGroup) << 12;
    }

private:
    enum { SLOTS = 256 };
    struct Slot {
        uint64_t melds;
        uint32_t rest; // 0: empty
    };
    Slot m_aSlots[SLOTS];
    bool m_bClear = false;
    int m_nUsed = 0;
};

} // namespace

template <class SetUp>
int CMahJongJudge::FindBestCountedWith(
    const CountedHand& h, int nMeldCount, SetUp& setUp, EvalResult* pBest, int* pBestTotal, int* pBestNoWild)
{
    using namespace handsplit;
    const SuitTables& t = Tables();
    // What a rest must at least take in wild tiles to split into melds: the tables' answer per
    // suit (the pair's suit changed) and per honour kind.
    auto mayHold = [&](int p, int taken, int wild) {
        if (!h.bInTables)
            return true;
        if (taken == 0)
            return h.allNeed <= wild;
        if (p >= HONOUR_FIRST) {
            // (3 - c % 3) % 3 of counts the tables hold, at most four.
            static constexpr int8_t kMelds[5] = { 0, 2, 1, 0, 2 };
            const int c = h.counts[p];
            return h.allNeed - kMelds[c] + kMelds[c - taken] <= wild;
        }
        // The other suits and the honours alone may take more than there is; with none to spare,
        // the suit must split into melds as it is.
        const int g = p / SUIT_KINDS;
        const int spare = wild - (h.allNeed - h.suitNeed[g]);
        if (spare < 0)
            return false;
        const SuitKey rest = WithRank(SuitOf(h.keys, g), p % SUIT_KINDS, -taken);
        return spare == 0 ? SuitMelds(t, rest) : SuitMeldNeed(t, rest) <= spare;
    };
    int code = 2;
    CSplitsSeen seen;
    // A fused count is set up only where the start fans are as built.
    const bool bSkipSeen = h.nWild >= 2 && h.winAt >= 0 && h.winAt < h.n
        && ((pBestTotal && setUp()->fused.state == 1) || StartFansAsBuilt());
    int winKind = -1;
    int winIndex = -1;
    if (bSkipSeen) {
        const TileInfo& win = h.pTiles[h.winAt];
        winKind = kTileSlots.kind[win.type << 4 | win.rank] - 1;
        winIndex = h.winAt - h.start[winKind];
    }
    int fused = 0; // the fused count: 0 not set up yet, 1 set up for h, -1 not for h
    FusedCandidate candidate;
    // Every split holds the natural tiles' kinds: where those and the exposed melds show all the
    // acceptance rule asks, no split of one reading is dropped by it. The ready-hand search has
    // its set-up made already.
    const int liveSeen = pBestTotal && h.nWild > 0 ? setUp()->exposedSeen | SeenOfKinds(h.live) : 0;
    // What the splits only read goes in by value: fewer addresses to set up for each hand.
    auto onSplit = [&, this, nMeldCount, liveSeen, bSkipSeen, winKind, winIndex, pBest, pBestTotal, pBestNoWild](
                       int shape, int p, const WildStep* steps, int depth) {
        if (nMeldCount + depth + 1 != m_nGroupCount)
            return;
        CountedSetUp& s = *setUp();
        EvalResult& W = s.work;
        int winGroup = -1;
        int winPos = -1;
        // A pair of two wild tiles or a group of wild tiles is read many ways; any other split
        // has one reading, its groups stay as they are, and the acceptance rule comes first.
        const bool readings = shape == PAIR_OF_WILDS || (depth > 0 && steps[depth - 1].shape == STEP_WILD_GROUP);
        if (!readings && liveSeen != ACCEPT_ALL && (s.exposedSeen | SeenOfSplit(p, steps, depth)) != ACCEPT_ALL)
            return;
        if (bSkipSeen) {
            uint64_t melds;
            uint32_t rest;
            CSplitsSeen::KeyOf(shape, p, steps, depth, winKind, winIndex, &melds, &rest);
            if (seen.Seen(melds, rest))
                return;
        }
        if (!readings && pBestTotal) {
            // The ready-hand search keeps only the total: counted from the split's kinds.
            if (fused == 0) {
                if (s.fused.state == 0)
                    PrepareFusedCount(&s);
                fused = PrepareFusedCandidate(h, s, &candidate) ? 1 : -1;
            }
            const int total = fused > 0 ? CountFusedSplit(h, &s, candidate, shape, p, steps, depth) : INT_MIN;
            if (total != INT_MIN) {
                if (total > *pBestTotal) {
                    *pBestTotal = total;
                    *pBestNoWild = 0;
                }
                code = 0;
                return;
            }
        }
        if (!readings) {
            m_FanMelds = s.exposedMelds;
            m_FanTiles = s.exposedTiles;
            CountSplit(p, steps, depth);
            WriteWildSplit(h, shape, p, steps, depth, &W, &winGroup, &winPos);
            m_FanTiles.noChow = m_HandCounts.noChow;
            // The winning tile is the one tile of its code among the groups.
            m_pWinGroups = h.winAt >= 0 && winGroup >= 0 ? W.groups : nullptr;
            m_nWinCode = WinTileCode();
            m_nWinGroup = winGroup;
            m_nWinPos = winPos;
            CountFansOnBlocks(&W);
            m_pWinGroups = nullptr;
        } else {
            WriteWildSplit(h, shape, p, steps, depth, &W, &winGroup, &winPos);
            if (pBestTotal && s.fused.state == 0)
                PrepareFusedCount(&s);
            ExpandWildGroups(nMeldCount, &W, pBestTotal && s.fused.state == 1 ? &s : nullptr);
            if (!PassesAcceptanceRule(&W))
                return;
        }
        if (pBestTotal) {
            if (W.fanTotal > *pBestTotal) {
                *pBestTotal = W.fanTotal;
                *pBestNoWild = W.fanCount[FAN_NO_WILD];
            }
        } else if (W.fanTotal > pBest->fanTotal) {
            *pBest = W;
        }
        code = 0;
    };
    // A split of one reading takes its suits from the natural tiles: where those and the exposed
    // melds miss a suit, the acceptance rule drops every such split, and only the splits with wild
    // pairs or groups are searched. The ready-hand search has its set-up made already.
    constexpr int kSuits = ACCEPT_SUIT0 | ACCEPT_SUIT0 << 1 | ACCEPT_SUIT0 << 2;
    const bool bWildReadingsOnly = pBestTotal && h.nWild > 0 && (liveSeen & kSuits) != kSuits;
    // Such splits need a pair of wild tiles or a group of them.
    if (bWildReadingsOnly && h.nWild < 2)
        return code;
    // Nor is a pair of a suit tried when the other suits and the honours take more wild tiles than
    // there are.
    uint64_t pairKinds = ~uint64_t(0);
    if (h.bInTables) {
        for (int g = 0; g < 3; g++) {
            if (h.allNeed - h.suitNeed[g] > h.nWild)
                pairKinds &= ~(((uint64_t(1) << SUIT_KINDS) - 1) << (SUIT_KINDS * g));
        }
    }
    ForEachWildSplit(h.counts, h.n, h.live, h.nWild, bWildReadingsOnly, mayHold, onSplit, pairKinds);
    return code;
}

int CMahJongJudge::FindBestCountedReady(
    const CountedHand& h, int nMeldCount, CountedSetUp* pSetUp, int* pBestTotal, int* pBestNoWild)
{
    auto setUp = [pSetUp]() { return pSetUp; };
    return FindBestCountedWith(h, nMeldCount, setUp, nullptr, pBestTotal, pBestNoWild);
}

namespace {

// Whole vector stores: a memset of this size becomes a string instruction that costs more. The
// record is cleared on every evaluation that gets past the size test, so the wider stores are
// taken where the processor has them.
static_assert(sizeof(EvalResult) % 8 == 0);
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void ZeroResultWide(EvalResult* pResult)
{
    char* p = reinterpret_cast<char*>(pResult);
    const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 40
    for (size_t i = 0; i + 32 <= sizeof(EvalResult); i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), zero);
    if (sizeof(EvalResult) % 32)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + sizeof(EvalResult) - 8), _mm_setzero_si128());
}

const bool s_bWideStores = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

void ZeroResult(EvalResult* pResult)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (s_bWideStores) {
        ZeroResultWide(pResult);
        return;
    }
#endif
#if defined(__SSE2__)
    char* p = reinterpret_cast<char*>(pResult);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 80
    for (size_t i = 0; i + 16 <= sizeof(EvalResult); i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), zero);
    if (sizeof(EvalResult) % 16)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + sizeof(EvalResult) - 8), zero);
#else
    memset(pResult, 0, sizeof(*pResult));
#endif
}

// What a suit's tiles (at most 14) add towards the test that every suit can end in melds, one of
// them with the pair: 0 for residue 0, 1 for residue 2, 2 for residue 1; the suits of a hand that
// can split add up to 1 at most.
inline int SuitsOffMelds(const uint64_t* packs)
{
    struct Off {
        uint8_t v[256];
    };
    static constexpr Off kOff = [] {
        Off off {};
        for (int n = 0; n < 256; n++)
            off.v[n] = static_cast<uint8_t>(n % 3 == 1 ? 2 : n % 3 == 2 ? 1 : 0);
        return off;
    }();
    auto off = [&](int g) { return kOff.v[static_cast<uint8_t>(handsplit::PackTiles(packs[g]))]; };
    return off(0) + off(1) + off(2);
}

// The split test on Evaluate's counts (packs, the tiles of no kind aside): 1 when the tiles split
// into a pair and melds, with the kinds (bit per kind index) whose pair leaves melds; 0 when they
// do not; -1 when a count is past the tables' reach (a fifth tile of a kind) and only a search can
// tell, the kinds then all of them. The residues come from the tiles themselves, so most hands
// that cannot win end before any look-up.
__attribute__((noinline)) int PairKindsOfPacks(const uint64_t* packs, uint64_t* pPairKinds)
{
    using namespace handsplit;
    *pPairKinds = ~uint64_t(0);
    int pairSuit = -1;
    for (int g = 0; g < 3; g++) {
        const int m = Mod3(PackTiles(packs[g]));
        if (m == 1 || (m == 2 && pairSuit >= 0))
            return 0;
        if (m == 2)
            pairSuit = g;
    }
    const SuitTables& t = Tables();
    const uint64_t honours = packs[PACK_HONOURS];
    const HonourSplit& winds = t.winds[PackLowKey(honours)];
    const HonourSplit& dragons = t.dragons[PackHighKey(honours)];
    if (winds.tiles + dragons.tiles != PackTiles(honours))
        return -1;
    const int twos = winds.twos + dragons.twos;
    if (winds.ones + dragons.ones != 0 || twos > 1 || (twos == 1) == (pairSuit >= 0))
        return 0;
    for (int g = 0; g < 3; g++) {
        const int tiles = PackTiles(packs[g]);
        const SuitKey key { PackLowKey(packs[g]), PackHighKey(packs[g]) };
        if (tiles == 0)
            continue;
        if (SuitTiles(t, key) != tiles)
            return -1;
        if (g != pairSuit && !SuitMelds(t, key))
            return 0;
    }
    if (twos == 1) {
        *pPairKinds = uint64_t(1) << (winds.twos ? HONOUR_FIRST + winds.twoAt : 31 + dragons.twoAt);
        return 1;
    }
    const SuitKey key { PackLowKey(packs[pairSuit]), PackHighKey(packs[pairSuit]) };
    uint64_t kinds = 0;
    for (unsigned left = SuitPairable(t, key); left; left &= left - 1) {
        const int r = __builtin_ctz(left);
        if (SuitMelds(t, WithRank(key, r, -2)))
            kinds |= uint64_t(1) << (pairSuit * SUIT_KINDS + r);
    }
    *pPairKinds = kinds;
    return kinds ? 1 : 0;
}

} // namespace

void CMahJongJudge::PrepareResult(const HandInfo* pHand, EvalResult* pResult)
{
    ZeroResult(pResult);
    for (int i = 0; i < pHand->meldCount; i++)
        pResult->groups[i] = pHand->melds[i];
    pResult->meldCount = pHand->meldCount;
}

int CMahJongJudge::ShareOfMelds(
    const HandInfo* pHand, MeldCountBlock* pMelds, TileCountBlock* pTiles, TileCountBlock* pWhole) const
{
    ZeroBlock(pMelds);
    ZeroBlock(pTiles);
    int seen = 0;
    for (int i = 0; i < pHand->meldCount && i < m_nGroupCount; i++) {
        const MeldInfo& m = pHand->melds[i];
        const TileInfo* t = m.tiles;
        const unsigned type = static_cast<unsigned>(t[0].type);
        const unsigned rank = static_cast<unsigned>(t[0].rank);
        // A chow in rank order, or a pung or kong of one kind, its tiles all there.
        const bool bRun = m.type == MELD_CHOW;
        bool bPlain = type <= TILE_TYPE_DRAGON && rank < 16 && t[0].code && t[1].code && t[2].code
            && static_cast<unsigned>(t[1].type) == type && static_cast<unsigned>(t[2].type) == type;
        if (bPlain && bRun)
            bPlain = type <= TILE_TYPE_SUIT2 && rank <= 6 && static_cast<unsigned>(t[1].rank) == rank + 1
                && static_cast<unsigned>(t[2].rank) == rank + 2;
        else if (bPlain)
            bPlain = (m.type == MELD_PUNG || m.type == MELD_EXPOSED_KONG || m.type == MELD_CONCEALED_KONG)
                && static_cast<unsigned>(t[1].rank) == rank && static_cast<unsigned>(t[2].rank) == rank;
        const int kindPlusOne = bPlain ? handsplit::kTileSlots.kind[type << 4 | rank] : 0;
        if (!kindPlusOne) {
            CountOneGroup(m, pMelds, pTiles);
            if (pWhole)
                AddMeldToWhole(m, pWhole);
            seen |= SeenByAcceptanceRule(&m, 1);
            continue;
        }
        const int k = kindPlusOne - 1;
        if (bRun) {
            pMelds->chowCount++;
            pMelds->chowStarts[type][rank]++;
            AddType(pTiles, type, 3);
            for (int d = 0; d < 3; d++)
                pTiles->kindTiles[k + d]++;
            if (pWhole) {
                AddType(pWhole, type, 3);
                for (int d = 0; d < 3; d++)
                    pWhole->kindTiles[k + d]++;
                pWhole->noChow = 0;
            }
            seen |= handsplit::SeenOfKinds(uint64_t(7) << k);
        } else {
            const int n = m.type == MELD_PUNG ? 3 : 4;
            pMelds->pungCount++;
            pMelds->pungKinds[type][rank]++;
            AddType(pTiles, type, n);
            pTiles->kindTiles[k] += n;
            if (pWhole) {
                AddType(pWhole, type, 3);
                pWhole->kindTiles[k] += n;
            }
            seen |= handsplit::SeenOfKinds(uint64_t(1) << k) | ACCEPT_PUNG_OR_DRAGON;
        }
    }
    return seen;
}

void CMahJongJudge::AddConcealed(const int* pCounts, uint64_t present, TileCountBlock* pTiles) const
{
    for (uint64_t left = present; left; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        pTiles->kindTiles[k] += pCounts[k];
        pTiles->typeTiles[KindIndexType(k)] += pCounts[k];
    }
    pTiles->typeCount = 0;
    for (int type = 0; type < 5; type++)
        pTiles->typeCount += pTiles->typeTiles[type] != 0;
    pTiles->noChow = m_HandCounts.noChow;
}

void CMahJongJudge::WritePlainSplit(
    const PlainHand& h, int nPair, const SplitStep* pSteps, int nDepth, const MeldCountBlock& exposed, EvalResult* pW)
{
    uint8_t used[KIND_COUNT + 2] = {};
    const int pairAt = pW->meldCount + nDepth;
    MeldInfo* groups = pW->groups;
    int winGroup = -1;
    int winPos = -1;
    MeldInfo& pair = groups[pairAt];
    pair.tiles[0] = h.Tile(nPair, 0);
    pair.tiles[1] = h.Tile(nPair, 1);
    pair.tiles[2] = pair.tiles[3] = TileInfo {};
    pair.type = MELD_PAIR;
    used[nPair] = 2;
    if (nPair == h.winKind && h.winIndex < 2) {
        winGroup = pairAt;
        winPos = h.winIndex;
    }
    m_FanMelds = exposed;
    for (int d = 0; d < nDepth; d++) {
        const int at = pairAt - 1 - d;
        MeldInfo& m = groups[at];
        const int k = pSteps[d].kind;
        const bool pung = pSteps[d].pung;
        for (int t = 0; t < 3; t++) {
            const int kind = pung ? k : k + t;
            const int j = used[kind]++;
            m.tiles[t] = h.Tile(kind, j);
            if (kind == h.winKind && j == h.winIndex) {
                winGroup = at;
                winPos = t;
            }
        }
        m.tiles[3] = TileInfo {};
        const int type = KindIndexType(k);
        const int rank = KindIndexRank(k);
        if (pung) {
            m.type = MELD_PUNG;
            m_FanMelds.pungCount++;
            m_FanMelds.pungKinds[type][rank]++;
        } else {
            m.type = MELD_CHOW;
            m_FanMelds.chowCount++;
            m_FanMelds.chowStarts[type][rank]++;
        }
    }
    m_pWinGroups = h.winIndex >= 0 ? groups : nullptr;
    m_nWinCode = WinTileCode();
    m_nWinGroup = winGroup;
    m_nWinPos = winPos;
}

int CMahJongJudge::FindBestPlain(const PlainHand& h, uint64_t live, uint64_t pairKinds, const MeldCountBlock& exposed,
    EvalResult* pW, int* pBestTotal, int* pBestNoWild)
{
    int code = 2;
    bool bHave = false;
    EvalResult scratch;
    handsplit::ForEachSplit(h.counts, live, pairKinds, [&](int p, const SplitStep* steps, int depth) {
        // With no wild tile every split holds the same tiles: the acceptance rule asks only for a pung.
        bool pung = false;
        for (int d = 0; d < depth; d++)
            pung |= steps[d].pung;
        if ((h.seen | (pung ? ACCEPT_PUNG_OR_DRAGON : 0)) != ACCEPT_ALL)
            return;
        code = 0;
        EvalResult* w = pW;
        if (bHave) {
            // The best so far stays where it is until this split scores above it.
            scratch = *pW;
            w = &scratch;
        }
        WritePlainSplit(h, p, steps, depth, exposed, w);
        w->groupCount = m_nGroupCount;
        CountFansOnBlocks(w);
        m_pWinGroups = nullptr;
        if (pBestTotal) {
            if (w->fanTotal > *pBestTotal) {
                *pBestTotal = w->fanTotal;
                *pBestNoWild = w->fanCount[FAN_NO_WILD];
            }
        } else if (w != pW) {
            if (w->fanTotal > pW->fanTotal)
                *pW = *w;
        } else if (w->fanTotal > 0) {
            bHave = true;
        } else {
            // Not above the record as prepared: the record goes back to that.
            w->fanTotal = 0;
            memset(w->fanCount, 0, sizeof(w->fanCount));
            w->groupCount = 0;
            memset(&w->groups[w->meldCount], 0, sizeof(MeldInfo) * (HAND_MAX_MELDS - w->meldCount));
        }
    });
    return code;
}

namespace {

// The tile test of CheckHandSize, counting the tiles into the split test's packs on the way. Types
// and ranks out of the tables' range are told afterwards (Valid) by their bits; till then they
// index within it.
struct PackedTiles {
    uint64_t packs[handsplit::PACKS] = {};
    // Apart, or the compiler pairs them in a vector register that costs more than it saves.
    unsigned anyType = 0;
    bool bBad = false;
    unsigned anyRank = 0;

    void Add(const TileInfo& t)
    {
        const unsigned type = static_cast<unsigned>(t.type);
        const unsigned rank = static_cast<unsigned>(t.rank);
        anyType |= type;
        anyRank |= rank;
        const unsigned key = (type << 4 | rank) & (handsplit::TILE_KEYS_SPAN - 1);
        packs[handsplit::kTilePacks.pack[key]] += handsplit::kTilePacks.add[key];
        if (__builtin_expect(t.code == 0, 0))
            bBad = true;
    }
    bool Valid() const { return !bBad && packs[handsplit::PACK_NO_KIND] == 0 && anyType <= 7 && anyRank <= 15; }
};

} // namespace

int CMahJongJudge::Evaluate(HandInfo* pHand, EvalResult* pResult)
{
    if (!pResult || CheckHandCounts(pHand) != 0)
        return 2;
    if ((m_nWildCode != 0) & (m_nWildCode != WILD_NONE))
        return EvaluateWithWildCode(pHand, pResult);
    PackedTiles counted;
    const int n = pHand->tileCount;
#pragma GCC unroll 2
    for (int i = 0; i < n; i++)
        counted.Add(pHand->tiles[i]);
    if (!counted.Valid())
        return 2;
    // The counts alone tell whether any split into a pair and melds exists; most hands that do not
    // win end here, with the record as the search would leave it.
    uint64_t pairKinds = ~uint64_t(0);
    if (!HasOpenMeld(pHand)
        || (n <= 14 && (SuitsOffMelds(counted.packs) > 1 || PairKindsOfPacks(counted.packs, &pairKinds) == 0))) {
        PrepareResult(pHand, pResult);
        return 2;
    }
    return EvaluateSplits(pHand, pResult, pairKinds, 0, false);
}

int CMahJongJudge::EvaluateWithWildCode(HandInfo* pHand, EvalResult* pResult)
{
    const int wildKind = m_nWildCode & TILE_KIND_MASK;
    PackedTiles counted;
    int wild = 0;
    bool bWildKind = false; // a tile of the wild kind by its type and rank
    const int n = pHand->tileCount;
    for (int i = 0; i < n; i++) {
        const TileInfo& t = pHand->tiles[i];
        bWildKind |= ((t.type * 16 + t.rank) << 4) == wildKind;
        if (t.code != 0 && (t.code & TILE_KIND_MASK) == wildKind)
            wild++;
        else
            counted.Add(t);
    }
    if (!counted.Valid())
        return 2;
    uint64_t pairKinds = ~uint64_t(0);
    if (!HasOpenMeld(pHand)
        || (wild == 0 && n <= 14
            && (SuitsOffMelds(counted.packs) > 1 || PairKindsOfPacks(counted.packs, &pairKinds) == 0))) {
        PrepareResult(pHand, pResult);
        return 2;
    }
    return EvaluateSplits(pHand, pResult, pairKinds, wild, bWildKind);
}

int CMahJongJudge::EvaluateSplits(HandInfo* pHand, EvalResult* pResult, uint64_t pairKinds, int nWild, bool bWildKind)
{
    PrepareResult(pHand, pResult);
    m_pHand = pHand;
    const int n = pHand->tileCount;
    int code;
    // The judge's own search, when no derived class replaces its sort, count or fans.
    if (nWild == 0 && !bWildKind && n <= kSortLanes && m_nGroupCount == 5 && m_nHandSize == 14
        && typeid(*this) == typeid(CMahJongJudge))
        code = EvaluatePlain(pHand, pairKinds, pResult);
    else {
        TileInfo tiles[HAND_MAX_TILES];
        memcpy(tiles, pHand->tiles, sizeof(TileInfo) * n);
        SortTiles(tiles, n);
        memset(&m_HandCounts, 0, sizeof(m_HandCounts));
        CountTiles(tiles, n, &m_HandCounts);
        // The prepared record is the base and receives the best reading: it changes only when a
        // reading scores above its total of 0, so a hand that does not win leaves it as prepared.
        const int wild = m_HandCounts.wildCount;
        if (typeid(*this) == typeid(CMahJongJudge) && m_nGroupCount == 5 && CanCountSplits(tiles, n - wild, wild))
            code = FindBestCounted(tiles, n - wild, wild, pHand->meldCount, *pResult, pResult);
        else
            code = FindBestFrom(tiles, n - wild, wild, pHand->meldCount, *pResult, pResult, pairKinds);
    }
    // The caller's hand is not ours to keep.
    m_pHand = nullptr;
    return code;
}

int CMahJongJudge::EvaluatePlain(const HandInfo* pHand, uint64_t pairKinds, EvalResult* pResult)
{
    const int n = pHand->tileCount;
    PlainHand h;
    memset(h.counts, 0, sizeof(h.counts));
    int typeTiles[5] = {};
    alignas(16) uint8_t kinds[kSortLanes] = {};
    uint64_t present = 0;
    for (int i = 0; i < n; i++) {
        const TileInfo& t = pHand->tiles[i];
        const int k = handsplit::KindOfKey(t.type << 4 | t.rank);
        h.counts[k]++;
        typeTiles[t.type]++;
        kinds[kSortLanes - 1 - i] = static_cast<uint8_t>(k + 1);
        present |= uint64_t(1) << k;
    }
    h.winKind = kinds[kSortLanes - 1] - 1;
    alignas(16) uint8_t order[kSortLanes];
    SortOrder(kinds, n, present, order);
    TileInfo sorted[kSortLanes];
    ApplyOrder(pHand->tiles, order, n, sorted);
    int at = 0;
    int kindsHeld = 0;
    for (uint64_t left = present; left; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        h.start[k] = at;
        at += h.counts[k];
        kindsHeld++;
    }
    h.pRest = sorted;
    h.cand = -1;
    h.pCand = nullptr;
    // The winning tile: where the sort put it, unless its code is found elsewhere too.
    const TileInfo& win = pHand->tiles[0];
    h.winIndex = PositionOf(order, 0) - h.start[h.winKind];
    bool bTwice = false;
    for (int i = 1; i < n; i++)
        bTwice |= pHand->tiles[i].code == win.code;
    for (int g = 0; g < pHand->meldCount; g++) {
        const MeldInfo& m = pHand->melds[g];
        for (int p = 0; p < (m.type == MELD_PAIR ? 2 : 3); p++)
            bTwice |= m.tiles[p].code == win.code;
    }
    if (bTwice)
        h.winIndex = -1;

    // The hand counts as CountTiles gives them, the melds' share added as the groups' is.
    TileCountBlock& counted = m_HandCounts;
    ZeroBlock(&counted);
    counted.noChow = 1;
    counted.handKindCount = kindsHeld;
    memcpy(counted.handKindTiles, h.counts, sizeof(h.counts));
    memcpy(counted.kindTiles, h.counts, sizeof(h.counts));
    for (int type = 0; type < 5; type++) {
        counted.handTypeTiles[type] = counted.typeTiles[type] = typeTiles[type];
        counted.handTypeCount += typeTiles[type] != 0;
    }
    counted.typeCount = counted.handTypeCount;
    MeldCountBlock exposed;
    h.seen = ShareOfMelds(pHand, &exposed, &m_FanTiles, &counted) | handsplit::SeenOfKinds(present);
    AddConcealed(h.counts, present, &m_FanTiles);
    return FindBestPlain(h, present, pairKinds, exposed, pResult, nullptr, nullptr);
}
