// Enumerates every way to split the concealed tiles left after a pair into chows and pungs,
// wild tiles filling any gap. Each solution is a path in a fixed 4-ary tree of groups:
// node 0 is the pair, the children of node n are 4n + 1 to 4n + 3 (a chow whose lead tile sits
// at position 0, 1 or 2) and 4n + 4 (a pung). Nothing is allocated.
#pragma once

#include "rules/MahJongRecords.h"

class CMeldDecomposer {
public:
    enum {
        MAX_NODES = 341, // 1 + 4 + 16 + 64 + 256
        MAX_SOLUTIONS = 256,
        MAX_TILES = 14,
    };

    CMeldDecomposer();
    virtual ~CMeldDecomposer() = default;

    // Zeroes the whole tree; a search needs no reset, since it writes each node it reads.
    void Reset();
    // tiles: the count non-wild tiles in ascending kind order, then the wild ones.
    int Decompose(const MeldInfo* pPair, const TileInfo* pTiles, int nCount, int nWild);
    // Writes solution k leaf first, the pair last; returns the number of groups written, 0 for no such solution.
    int GetSolution(int k, MeldInfo* pOut, int nMax) const;
    int GetSolutionCount() const { return m_nSolutions; }
    int GetLeaf(int k) const { return k >= 0 && k < m_nSolutions ? m_anLeaf[k] : -1; }
    const MeldInfo& GetNode(int n) const { return m_aNode[n]; }

    int TryChow(int nParent, int nPosition, const TileInfo* pTiles, int nCount, int nWild);
    int TryPung(int nParent, const TileInfo* pTiles, int nCount, int nWild);
    int AddWildGroup(int nNode, const TileInfo* pWildTiles, int nWild);

private:
    int BuildChow(const TileInfo* pTiles, int& nCount, int& nWild, int nPosition, int nNode, TileInfo* pLeft);
    int FillFromWild(int nNode, int nPosition, const TileInfo* pWildTiles, int& nWild);
    int Continue(int nNode, const TileInfo* pLeft, int nCount, int nWild);
    void AddLeaf(int nNode);

    MeldInfo m_aNode[MAX_NODES];
    int m_anLeaf[MAX_SOLUTIONS];
    int m_nSolutions;
};
