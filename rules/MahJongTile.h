// Tile codes and the base tile object.
// A TileCode is type << 8 | rank << 4 | copy in its low 16 bits; copy 0 is no tile, 0xF a kind code.
#pragma once

#include "host/base/types.h"
#include "rules/MahJongRecords.h"

class CMahJongObj;

enum {
    TILE_TYPE_SUIT0 = 0,
    TILE_TYPE_SUIT1 = 1,
    TILE_TYPE_SUIT2 = 2,
    TILE_TYPE_WIND = 3,
    TILE_TYPE_DRAGON = 4,
    TILE_TYPE_FLOWER = 5,
    TILE_TYPE_SEASON = 6,
    TILE_KIND_MASK = 0xFF0,
    TILE_READY_PLACEHOLDER = 0xCCCC,
};

inline int TileCodeType(int code) { return (code >> 8) & 0xF; }
inline int TileCodeRank(int code) { return (code >> 4) & 0xF; }
inline int TileCodeCopy(int code) { return code & 0xF; }
inline int MakeTileCode(int type, int rank, int copy) { return type << 8 | rank << 4 | copy; }
inline bool IsSameTileKind(int a, int b) { return ((a ^ b) & TILE_KIND_MASK) == 0; }

// Highest rank of a type, or -1 for a type that does not exist.
inline int MaxTileRank(int type)
{
    if (type >= 0 && type <= 2)
        return 8;
    if (type == TILE_TYPE_DRAGON)
        return 2;
    if (type == TILE_TYPE_WIND || type == TILE_TYPE_FLOWER || type == TILE_TYPE_SEASON)
        return 3;
    return -1;
}
inline bool IsValidTileKind(int type, int rank) { return rank >= 0 && rank <= MaxTileRank(type); }
// A kind that the 34-entry tables can hold: a suit, wind or dragon in its rank range.
inline bool IsCountedKind(int type, int rank)
{
    return type >= 0 && type <= TILE_TYPE_DRAGON && IsValidTileKind(type, rank);
}

// Kind index 0 to 33 of the per-kind tables. Flowers and seasons alias onto the dragons here,
// so callers that index 34-entry tables reject them first.
inline int TileKindIndex(int type, int rank) { return type <= TILE_TYPE_WIND ? type * 9 + rank : rank + 31; }
inline int TileKindIndexOfCode(int code) { return TileKindIndex(TileCodeType(code), TileCodeRank(code)); }
// The type and rank of kind index 0 to 33.
inline int KindIndexType(int k) { return k < 27 ? k / 9 : (k < 31 ? TILE_TYPE_WIND : TILE_TYPE_DRAGON); }
inline int KindIndexRank(int k) { return k < 27 ? k % 9 : (k < 31 ? k - 27 : k - 31); }

// The word of a tile's short name, GBK: the suit word for types 0 to 2, else the tile's own word.
const char* GetTileWord(int type, int rank);

class CMahJongTile {
public:
    explicit CMahJongTile(CMahJongObj* pOwner);
    virtual ~CMahJongTile();
    CMahJongTile(const CMahJongTile&) = delete;
    CMahJongTile& operator=(const CMahJongTile&) = delete;

    // Clears code, type, rank and names; the wild override stays.
    virtual void Reset();

    int SetCode(int code);
    int SetInfo(const TileInfo* pInfo, int nWildOverride);
    void GetInfo(TileInfo* pInfo) const;
    int IsWild() const;
    int IsFlower() const { return m_nType == TILE_TYPE_FLOWER || m_nType == TILE_TYPE_SEASON; }
    int IsCode(int code) const { return (code & 0xFFFF) == (m_nCode & 0xFFFF); }
    int IsKind(int type, int rank) const { return type == m_nType && rank == m_nRank; }
    void BuildNames();

    static int DecodeCode(int code, int* pType, int* pRank);

    CMahJongObj* m_pOwner;
    int m_nCode;
    int m_nType;
    int m_nRank;
    char m_szName[8];
    char m_szDebugName[16];
    int m_nWildOverride;

private:
    void ClearFace();
};

// GetInfo on a tile pointer that may be null: a null tile writes nothing.
inline void GetTileInfo(const CMahJongTile* pTile, TileInfo* pInfo)
{
    if (pTile)
        pTile->GetInfo(pInfo);
}
