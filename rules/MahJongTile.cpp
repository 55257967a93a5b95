/*
 * Keeps a tile's code, type, rank and printable names in step, and tells whether the tile is wild.
 * A face arrives either as a packed code, which is unpacked and validated, or as a record whose
 * fields are taken as they are; both ways then rebuild the names. Wildness is worked out at each
 * call from the tile's override or the owner's wild code, so a change in the owner shows at once
 * without touching the tiles.
 */
#include "rules/MahJongTile.h"

#include "rules/MahJongObj.h"

#include "host/sys/crt.h"
#include <cstring>

namespace {

const char* const s_aszSuitWord[3] = { "万", "条", "饼" };
const char* const s_aszHonourWord[4][4] = {
    { "东风", "南风", "西风", "北风" },
    { "红中", "绿发", "白板", "" },
    { "梅", "兰", "竹", "菊" },
    { "春", "夏", "秋", "冬" },
};

} // namespace

const char* GetTileWord(int type, int rank)
{
    // Keeps both table lookups in range: dragons end at rank 2, so type 4 with rank 3 gives null.
    if (!IsValidTileKind(type, rank))
        return nullptr;
    if (type <= TILE_TYPE_SUIT2)
        return s_aszSuitWord[type];
    return s_aszHonourWord[type - TILE_TYPE_WIND][rank];
}

CMahJongTile::CMahJongTile(CMahJongObj* pOwner)
    : m_pOwner(pOwner)
    , m_nCode(0)
    , m_nType(0)
    , m_nRank(0)
    , m_szName()
    , m_szDebugName()
    , m_nWildOverride(0)
{
}

CMahJongTile::~CMahJongTile() { }

void CMahJongTile::ClearFace()
{
    m_nCode = 0;
    m_nType = 0;
    m_nRank = 0;
    m_szName[0] = '\0';
    m_szDebugName[0] = '\0';
}

void CMahJongTile::Reset() { ClearFace(); }

int CMahJongTile::DecodeCode(int code, int* pType, int* pRank)
{
    // Copy 0 returns before the outputs are written, but an invalid kind still fills them: 0x123
    // gives type 1, rank 2 and success, while 0x195 gives type 1, rank 9 and 0.
    if (TileCodeCopy(code) == 0)
        return 0;
    int type = TileCodeType(code);
    int rank = TileCodeRank(code);
    if (pType)
        *pType = type;
    if (pRank)
        *pRank = rank;
    return IsValidTileKind(type, rank) ? 1 : 0;
}

int CMahJongTile::SetCode(int code)
{
    // Code 0 is a valid request for a blank tile and returns 1; a bad code blanks the tile too but
    // returns 0.
    if (code == 0) {
        ClearFace();
        return 1;
    }
    int type = 0;
    int rank = 0;
    if (!DecodeCode(code, &type, &rank)) {
        ClearFace();
        return 0;
    }
    m_nCode = code;
    m_nType = type;
    m_nRank = rank;
    BuildNames();
    return 1;
}

int CMahJongTile::SetInfo(const TileInfo* pInfo, int nWildOverride)
{
    if (!pInfo)
        return 0;
    // Unlike SetCode, a blank record returns 0, and the override argument is then ignored.
    if (pInfo->code == 0) {
        ClearFace();
        return 0;
    }
    m_nCode = pInfo->code;
    m_nType = pInfo->type;
    m_nRank = pInfo->rank;
    BuildNames();
    // Passing 0 keeps the earlier override, so this call cannot remove one.
    if (nWildOverride != 0)
        m_nWildOverride = nWildOverride;
    return 1;
}

void CMahJongTile::GetInfo(TileInfo* pInfo) const
{
    if (!pInfo)
        return;
    pInfo->code = m_nCode;
    pInfo->type = m_nType;
    pInfo->rank = m_nRank;
}

int CMahJongTile::IsWild() const
{
    // A blank tile is never wild, whatever the override says.
    if (m_nCode == 0)
        return 0;
    // An override replaces the owner's wild code instead of adding to it. The copy nibble is
    // ignored: override 0x12F makes tile 0x123 wild.
    if (m_nWildOverride != 0)
        return IsSameTileKind(m_nWildOverride, m_nCode) ? 1 : 0;
    if (!m_pOwner || m_pOwner->m_nWildCode == 0)
        return 0;
    return IsSameTileKind(m_pOwner->m_nWildCode, m_nCode) ? 1 : 0;
}

void CMahJongTile::BuildNames()
{
    // Records from the server may carry any type and rank: only a real kind gets a name.
    m_szName[0] = '\0';
    m_szDebugName[0] = '\0';
    const char* word = GetTileWord(m_nType, m_nRank);
    if (!word)
        return;
    // Both are cut to size; a longer code than 0xFFFF only shortens the debug name.
    unsigned code = static_cast<unsigned>(m_nCode);
    if (m_nType <= TILE_TYPE_SUIT2) {
        _snprintf(m_szName, sizeof(m_szName), "%d%s", m_nRank + 1, word);
        _snprintf(m_szDebugName, sizeof(m_szDebugName), "%d%s(0x%03X)", m_nRank + 1, word, code);
    } else {
        _snprintf(m_szName, sizeof(m_szName), "%s", word);
        _snprintf(m_szDebugName, sizeof(m_szDebugName), "%s(0x%03X)", word, code);
    }
}
