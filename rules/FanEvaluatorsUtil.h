// Small tests over the fan-counting blocks shared by the evaluator files.
#pragma once

#include "rules/MahJongJudge.h"
#include "rules/MahJongTile.h"

#include <algorithm>

namespace fanscan {

inline bool IsSuit(int type) { return type >= TILE_TYPE_SUIT0 && type <= TILE_TYPE_SUIT2; }
inline bool IsHonour(int type) { return type == TILE_TYPE_WIND || type == TILE_TYPE_DRAGON; }
inline bool IsTerminalRank(int rank) { return rank == 0 || rank == 8; }

inline int HonourTiles(const TileCountBlock& t) { return t.typeTiles[TILE_TYPE_WIND] + t.typeTiles[TILE_TYPE_DRAGON]; }

inline int SuitTiles(const TileCountBlock& t, int suit, int rank) { return t.kindTiles[suit * 9 + rank]; }

// Whether every suit tile counted has a rank from lo to hi.
inline bool SuitRanksWithin(const TileCountBlock& t, int lo, int hi)
{
    for (int s = 0; s < 3; s++) {
        for (int r = 0; r < 9; r++) {
            if ((r < lo || r > hi) && SuitTiles(t, s, r) > 0)
                return false;
        }
    }
    return true;
}

// Whether every suit tile counted is a 1 or a 9.
inline bool OnlyTerminals(const TileCountBlock& t)
{
    for (int s = 0; s < 3; s++) {
        for (int r = 1; r < 8; r++) {
            if (SuitTiles(t, s, r) > 0)
                return false;
        }
    }
    return true;
}

// The first suit holding at least n tiles, or -1.
inline int FirstSuitWithTiles(const TileCountBlock& t, int n)
{
    for (int s = 0; s < 3; s++) {
        if (t.typeTiles[s] >= n)
            return s;
    }
    return -1;
}

inline bool HasChow(const MeldCountBlock& m, int suit, int start)
{
    return start >= 0 && start <= 6 && m.chowStarts[suit][start] > 0;
}

inline bool HasPung(const MeldCountBlock& m, int type, int rank)
{
    return rank >= 0 && rank <= 8 && m.pungKinds[type][rank] > 0;
}

// Whether some suit holds a chow at the start (or, for pungs, a pung at the rank).
inline bool AnySuitChow(const MeldCountBlock& m, int start)
{
    return HasChow(m, 0, start) || HasChow(m, 1, start) || HasChow(m, 2, start);
}
inline bool AnySuitPung(const MeldCountBlock& m, int rank)
{
    return HasPung(m, 0, rank) || HasPung(m, 1, rank) || HasPung(m, 2, rank);
}

inline int ClampCount(int n, int max) { return std::clamp(n, 0, max); }

} // namespace fanscan
