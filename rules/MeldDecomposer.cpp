/*
 * Searches depth first for groupings of sorted tiles. The first tile left must belong to some
 * group, so each step tries it as a chow lead in three positions and as a pung, then passes the
 * remaining tiles on in a fresh stack array. A path that runs out of tiles records its last node,
 * and GetSolution later rebuilds the groups by climbing from there to the pair. A node has one
 * parent and is tried at most once per search, so later branches do not overwrite recorded paths.
 */
#include "rules/MeldDecomposer.h"

#include <cstring>

// Every node is written before a search reads it, so a new search only forgets its solutions:
// zeroing the whole tree each time would cost more than the search.
CMeldDecomposer::CMeldDecomposer()
    : m_nSolutions(0)
{
}

void CMeldDecomposer::Reset()
{
    memset(m_aNode, 0, sizeof(m_aNode));
    memset(m_anLeaf, 0, sizeof(m_anLeaf));
    m_nSolutions = 0;
}

void CMeldDecomposer::AddLeaf(int nNode)
{
    // Leaves end separate branches and the lowest level has 4^4 = 256 nodes, so the solutions of
    // one search fit.
    if (m_nSolutions < MAX_SOLUTIONS)
        m_anLeaf[m_nSolutions++] = nNode;
}

int CMeldDecomposer::Decompose(const MeldInfo* pPair, const TileInfo* pTiles, int nCount, int nWild)
{
    // Cleared before the arguments are checked, so a rejected call also drops the previous
    // solutions.
    m_nSolutions = 0;
    if (!pPair || nCount < 0 || nWild < 0 || nCount + nWild > MAX_TILES || (nCount + nWild > 0 && !pTiles))
        return 0;
    m_aNode[0] = *pPair;
    if (nCount + nWild == 0) {
        AddLeaf(0);
        return 1;
    }
    if (nCount == 0)
        return AddWildGroup(1, pTiles, nWild);
    // The results are joined with |= and not ||, because a success must not stop the other
    // branches from being explored.
    int found = TryChow(0, 0, pTiles, nCount, nWild);
    found |= TryChow(0, 1, pTiles, nCount, nWild);
    found |= TryChow(0, 2, pTiles, nCount, nWild);
    found |= TryPung(0, pTiles, nCount, nWild);
    return found;
}

int CMeldDecomposer::GetSolution(int k, MeldInfo* pOut, int nMax) const
{
    if (!pOut || k < 0 || k >= m_nSolutions)
        return 0;
    int n = 0;
    // Children of p are 4p + 1 to 4p + 4, so (node - 1) / 4 is the parent: leaf 24 climbs to 5, 1
    // and 0, giving four groups. If nMax is too small the result is 0, though pOut has been partly
    // filled.
    for (int node = m_anLeaf[k];; node = (node - 1) / 4) {
        if (n >= nMax)
            return 0;
        pOut[n++] = m_aNode[node];
        if (node == 0)
            break;
    }
    return n;
}

// Steps 3 to 5 shared by chows and pungs: a leaf, a group of the wild tiles left, or deeper.
int CMeldDecomposer::Continue(int nNode, const TileInfo* pLeft, int nCount, int nWild)
{
    // One or two leftover tiles still end a solution and appear in none of its groups. Each group
    // takes three tiles, so a total divisible by three is used up completely.
    if (nCount + nWild < 3) {
        AddLeaf(nNode);
        return 1;
    }
    if (nCount == 0)
        return AddWildGroup(4 * nNode + 1, pLeft, nWild);
    // Nodes from 85 up have no children in the array. Fourteen tiles make at most four groups, so
    // a search begun by Decompose ends before needing a fifth level.
    if (4 * nNode + 4 >= MAX_NODES)
        return 0;
    int found = TryChow(nNode, 0, pLeft, nCount, nWild);
    found |= TryChow(nNode, 1, pLeft, nCount, nWild);
    found |= TryChow(nNode, 2, pLeft, nCount, nWild);
    found |= TryPung(nNode, pLeft, nCount, nWild);
    return found;
}

int CMeldDecomposer::TryChow(int nParent, int nPosition, const TileInfo* pTiles, int nCount, int nWild)
{
    int node = 4 * nParent + 1 + nPosition;
    if (node >= MAX_NODES || nCount <= 0)
        return 0;
    if (pTiles[0].type >= 3)
        return 0;
    // BuildChow and FillFromWild take code 0 as an empty slot, so old contents must go first.
    memset(&m_aNode[node], 0, sizeof(MeldInfo));
    TileInfo left[MAX_TILES];
    if (!BuildChow(pTiles, nCount, nWild, nPosition, node, left))
        return 0;
    return Continue(node, left, nCount, nWild);
}

int CMeldDecomposer::BuildChow(
    const TileInfo* pTiles, int& nCount, int& nWild, int nPosition, int nNode, TileInfo* pLeft)
{
    const TileInfo& lead = pTiles[0];
    int r = lead.rank;
    // The lead is the lowest natural tile left, so the slots below it can be filled by wild tiles
    // alone, one for each position.
    if (nWild < nPosition)
        return 0;
    // Rejects runs that would leave ranks 0 to 8: the run starts at r - nPosition and ends two
    // higher.
    if ((r == 7 && nPosition == 0) || (r == 8 && nPosition <= 1) || (r == 0 && nPosition >= 1)
        || (r == 1 && nPosition == 2) || r < 0 || r > 8)
        return 0;
    MeldInfo& meld = m_aNode[nNode];
    meld.type = MELD_CHOW;
    meld.tiles[nPosition] = lead;
    int nLeft = 0;
    int used = 1;
    int i = 1;
    if (nPosition != 2) {
        for (; i < nCount; i++) {
            const TileInfo& t = pTiles[i];
            if (t.type != lead.type || t.rank - r > 2 - nPosition || t.rank < r)
                break;
            int slot = nPosition + (t.rank - r);
            // A duplicate of a filled slot is set aside in order: ranks 2, 2, 3, 4 with the lead
            // at position 0 form 2-3-4 and leave the second 2.
            if (meld.tiles[slot].code == 0) {
                meld.tiles[slot] = t;
                used++;
                if (slot == 2) {
                    i++;
                    break;
                }
            } else {
                pLeft[nLeft++] = t;
            }
        }
    }
    int wild = nWild;
    if (!FillFromWild(nNode, nPosition, pTiles + nCount, wild))
        return 0;
    for (; i < nCount; i++)
        pLeft[nLeft++] = pTiles[i];
    for (int w = 0; w < wild; w++)
        pLeft[nLeft++] = pTiles[nCount + w];
    // The counts change last, since the wild tiles above are found at pTiles + nCount.
    nCount -= used;
    nWild = wild;
    return 1;
}

int CMeldDecomposer::FillFromWild(int nNode, int nPosition, const TileInfo* pWildTiles, int& nWild)
{
    MeldInfo& meld = m_aNode[nNode];
    const TileInfo& lead = meld.tiles[nPosition];
    for (int slot = 0; slot < 3; slot++) {
        if (slot == nPosition || meld.tiles[slot].code != 0)
            continue;
        if (nWild <= 0)
            return 0;
        TileInfo& t = meld.tiles[slot];
        // Wild tiles are taken from the end, so the unused ones stay at the front for the callers
        // to copy. The tile keeps its own code but takes the type and rank it stands for: a lead
        // of rank 4 at position 1 gets ranks 3 and 5 beside it.
        t = pWildTiles[--nWild];
        t.type = lead.type;
        t.rank = meld.type == MELD_CHOW ? lead.rank - nPosition + slot : lead.rank;
    }
    return 1;
}

int CMeldDecomposer::TryPung(int nParent, const TileInfo* pTiles, int nCount, int nWild)
{
    int node = 4 * nParent + 4;
    if (node >= MAX_NODES || nCount <= 0)
        return 0;
    MeldInfo& meld = m_aNode[node];
    memset(&meld, 0, sizeof(MeldInfo));
    meld.type = MELD_PUNG;
    meld.tiles[0] = pTiles[0];
    int i = 1;
    // Equal tiles are adjacent in the sorted input. Natural ones are used first, so a pair plus
    // one wild tile makes a pung and a fourth equal tile stays for later groups.
    for (; i < nCount && i < 3; i++) {
        if (pTiles[i].type != pTiles[0].type || pTiles[i].rank != pTiles[0].rank)
            break;
        meld.tiles[i] = pTiles[i];
    }
    int wild = nWild;
    if (!FillFromWild(node, 0, pTiles + nCount, wild))
        return 0;
    TileInfo left[MAX_TILES];
    int nLeft = 0;
    for (int j = i; j < nCount; j++)
        left[nLeft++] = pTiles[j];
    for (int w = 0; w < wild; w++)
        left[nLeft++] = pTiles[nCount + w];
    return Continue(node, left, nCount - i, wild);
}

int CMeldDecomposer::AddWildGroup(int nNode, const TileInfo* pWildTiles, int nWild)
{
    // Exactly three wild tiles make the group; any other number leaves tiles without a group.
    if (nNode >= MAX_NODES || nWild != 3 || !pWildTiles)
        return 0;
    MeldInfo& meld = m_aNode[nNode];
    memset(&meld, 0, sizeof(MeldInfo));
    meld.type = MELD_WILD_GROUP;
    // These tiles keep their own type and rank, since no natural tile fixes what they stand for.
    for (int i = 0; i < 3; i++)
        meld.tiles[i] = pWildTiles[i];
    AddLeaf(nNode);
    return 1;
}
