#include "rules/MahJongJudge.h"

#include "rules/MahJongTile.h"
#include "rules/MeldDecomposer.h"

#include <algorithm>
#include <cstring>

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
}

// One group's share of the meld and tile counts.
void CountOneGroup(const MeldInfo& g, MeldCountBlock* pMelds, TileCountBlock* pTiles)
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
        pMelds->chowCount++;
        pMelds->chowStarts[type][rank]++;
        AddType(pTiles, type, 3);
        for (int d = 0; d < 3; d++)
            pTiles->kindTiles[k + d]++;
        break;
    case MELD_PUNG:
        pMelds->pungCount++;
        pMelds->pungKinds[type][rank]++;
        AddType(pTiles, type, 3);
        pTiles->kindTiles[k] += 3;
        break;
    case MELD_PAIR:
        AddType(pTiles, type, 2);
        pTiles->kindTiles[k] += 2;
        break;
    case MELD_EXPOSED_KONG:
    case MELD_CONCEALED_KONG:
        pMelds->pungCount++;
        pMelds->pungKinds[type][rank]++;
        AddType(pTiles, type, 4);
        pTiles->kindTiles[k] += 4;
        break;
    case MELD_KNITTED:
        AddType(pTiles, type, 3);
        for (int d = 0; d < 3; d++)
            pTiles->kindTiles[k + 3 * d]++;
        break;
    }
}

} // namespace

int CMahJongJudge::CheckHandCounts(const HandInfo* pHand) const
{
    if (!pHand || pHand->meldCount < 0 || pHand->meldCount > 4 || pHand->tileCount < 2
        || pHand->tileCount + 3 * pHand->meldCount != m_nHandSize || pHand->tileCount % 3 != 2)
        return 2;
    return 0;
}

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

void CMahJongJudge::SortTiles(TileInfo* pTiles, int n)
{
    if (!pTiles || n <= 1)
        return;
    if (IsWildKind(pTiles[0].type, pTiles[0].rank)) {
        TileInfo first = pTiles[0];
        memmove(pTiles, pTiles + 1, sizeof(TileInfo) * (n - 1));
        pTiles[n - 1] = first;
    }
    for (int i = n - 1; i >= 0; i--) {
        if (IsWildKind(pTiles[i].type, pTiles[i].rank))
            continue;
        int best = i;
        int bestKey = pTiles[i].type * 16 + pTiles[i].rank;
        for (int j = i - 1; j >= 0; j--) {
            if (IsWildKind(pTiles[j].type, pTiles[j].rank)) {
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

void CMahJongJudge::CountTiles(const TileInfo* pTiles, int n, TileCountBlock* b)
{
    b->noChow = 1;
    for (int i = 0; i < n; i++) {
        const TileInfo& t = pTiles[i];
        if (IsWild(&t)) {
            b->wildCount++;
            continue;
        }
        if (!IsCountedKind(t.type, t.rank))
            continue;
        int k = GetKindIndex(t.type, t.rank);
        if (b->handKindTiles[k]++ == 0)
            b->handKindCount++;
        if (b->handTypeTiles[t.type]++ == 0)
            b->handTypeCount++;
    }
    b->typeCount = b->handTypeCount;
    memcpy(b->typeTiles, b->handTypeTiles, sizeof(b->typeTiles));
    memcpy(b->kindTiles, b->handKindTiles, sizeof(b->kindTiles));
    if (n >= m_nHandSize || !m_pHand)
        return;
    int melds = std::clamp(m_pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    for (int i = 0; i < melds; i++) {
        const MeldInfo& m = m_pHand->melds[i];
        int type = m.tiles[0].type;
        int rank = m.type == MELD_CHOW ? LowestRank(m) : m.tiles[0].rank;
        if (!HasItsTiles(m) || !IsCountedKind(type, rank))
            continue;
        int k = GetKindIndex(type, rank);
        if (m.type == MELD_CHOW) {
            if (type > TILE_TYPE_SUIT2 || rank > 6)
                continue;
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

int CMahJongJudge::FindTileInGroups(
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
    if (found < 0)
        return 0;
    const TileInfo& t = pGroups[found].tiles[at];
    if (pGroup)
        *pGroup = found;
    if (pPos)
        *pPos = at;
    if (pType)
        *pType = t.type;
    if (pRank)
        *pRank = t.rank;
    return 1;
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
    int k = 0;
    for (int i = 0; i < n + nWild; i++) {
        if (i != a && i != b)
            pRest[k++] = pTiles[i];
    }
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

int CMahJongJudge::ExpandWildGroups(int nMeldCount, EvalResult* pW)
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
    EvalResult L = *pW;
    pW->fanTotal = 0;
    int pairKinds = wildPair ? KIND_COUNT : 1;
    int groupReadings = wildGroup ? 55 : 1;
    // Readings change only the wild groups: the other groups are counted once, and each reading
    // adds its own to those counts (counting does not depend on the order of the groups).
    int pairAt = wildPair ? 4 : -1;
    int groupAt = wildGroup ? nMeldCount : -1;
    bool bFromGroups = L.shape == 0 || L.shape == 4 || L.shape == 8;
    MeldCountBlock fixedMelds;
    TileCountBlock fixedTiles;
    if (bFromGroups)
        CountMeldsExcept(L.groups, pairAt, groupAt, &fixedMelds, &fixedTiles);
    int groups = std::min(m_nGroupCount, static_cast<int>(HAND_MAX_MELDS));
    // Readings change types and ranks, never codes or pairs, so the winning tile keeps its place.
    m_pWinGroups = nullptr;
    m_nWinCode = WinTileCode();
    m_nWinGroup = -1;
    m_nWinPos = -1;
    FindTileInGroups(m_nWinCode, L.groups, &m_nWinGroup, &m_nWinPos, nullptr, nullptr);
    m_pWinGroups = L.groups;
    for (int k = 0; k < pairKinds; k++) {
        if (wildPair) {
            AssignWildKind(&L.groups[4].tiles[0], k, false);
            AssignWildKind(&L.groups[4].tiles[1], k, false);
        }
        for (int j = 0; j < groupReadings; j++) {
            if (wildGroup) {
                MeldInfo& g = L.groups[nMeldCount];
                if (j < 21) {
                    for (int t = 0; t < 3; t++)
                        SetTileKind(&g.tiles[t], j / 7, j % 7 + t);
                    g.type = MELD_CHOW;
                } else {
                    for (int t = 0; t < 3; t++)
                        AssignWildKind(&g.tiles[t], j - 21, false);
                    g.type = MELD_PUNG;
                }
            }
            if (bFromGroups) {
                m_FanMelds = fixedMelds;
                m_FanTiles = fixedTiles;
                for (int at : { pairAt, groupAt }) {
                    if (at >= 0 && at < groups)
                        CountOneGroup(L.groups[at], &m_FanMelds, &m_FanTiles);
                }
                CountFansOnBlocks(&L);
            } else {
                CountFans(&L);
            }
            if (L.fanTotal > pW->fanTotal)
                *pW = L;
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

int CMahJongJudge::FindBestFrom(
    const TileInfo* pTiles, int n, int nWild, int nMeldCount, const EvalResult& base, EvalResult* pBest)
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

int CMahJongJudge::HasOpenMeld(const HandInfo* pHand)
{
    for (int i = 0; i < pHand->meldCount; i++) {
        int t = pHand->melds[i].type;
        if (t == MELD_CHOW || t == MELD_PUNG || t == MELD_EXPOSED_KONG)
            return 1;
    }
    return 0;
}

void CMahJongJudge::PrepareResult(const HandInfo* pHand, EvalResult* pResult)
{
    memset(pResult, 0, sizeof(*pResult));
    for (int i = 0; i < pHand->meldCount; i++)
        pResult->groups[i] = pHand->melds[i];
    pResult->meldCount = pHand->meldCount;
}

int CMahJongJudge::Evaluate(HandInfo* pHand, EvalResult* pResult)
{
    if (!pResult || CheckHandSize(pHand) != 0)
        return 2;
    PrepareResult(pHand, pResult);
    if (!HasOpenMeld(pHand))
        return 2;

    m_pHand = pHand;
    TileInfo tiles[HAND_MAX_TILES];
    int n = pHand->tileCount;
    memcpy(tiles, pHand->tiles, sizeof(TileInfo) * n);
    SortTiles(tiles, n);
    memset(&m_HandCounts, 0, sizeof(m_HandCounts));
    CountTiles(tiles, n, &m_HandCounts);

    // The prepared record is the base and receives the best reading: it changes only when a
    // reading scores above its total of 0, so a hand that does not win leaves it as prepared.
    int wild = m_HandCounts.wildCount;
    int code = FindBestFrom(tiles, n - wild, wild, pHand->meldCount, *pResult, pResult);
    // The caller's hand is not ours to keep.
    m_pHand = nullptr;
    return code;
}
