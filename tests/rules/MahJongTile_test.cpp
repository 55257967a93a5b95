/*
 * Checks how a tile code is split into type, rank and copy, and how a tile derives its names and
 * its wild status from it. SetCode validates and blanks the tile on a bad code, whereas SetInfo
 * stores the fields as given and only leaves the names empty when they are out of range. Wild
 * status looks at the tile's own override first and at the owner's wild code only without one.
 * Names are compared as hex because they are GBK bytes.
 */
#include "rules/MahJongObj.h"
#include "rules/MahJongTile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Goes through unsigned char because GBK bytes above 0x7F may be negative as plain char, and the
// shift would then give a bad index.
std::string Hex(const char* s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p++) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out;
}

// type and rank are the expected outputs even when ok is 0.
struct DecodeCase {
    int code;
    int ok;
    int type;
    int rank;
};

// Covers both ends of the ranges: ranks reach 8 for types 0 to 2, 2 for type 4, and 3 for types 3,
// 5 and 6. The cases just past them fail.
TEST(TileCodeTest, DecodeAcceptsEveryTypeInRangeAndRejectsTheRest)
{
    const DecodeCase cases[] = {
        { 0x011, 1, 0, 1 },
        { 0x084, 1, 0, 8 },
        { 0x185, 1, 1, 8 },
        { 0x28F, 1, 2, 8 },
        { 0x301, 1, 3, 0 },
        { 0x332, 1, 3, 3 },
        { 0x403, 1, 4, 0 },
        { 0x42F, 1, 4, 2 },
        { 0x501, 1, 5, 0 },
        { 0x534, 1, 5, 3 },
        { 0x601, 1, 6, 0 },
        { 0x63F, 1, 6, 3 },
        { 0x0F5, 0, 0, 15 },
        { 0x091, 0, 0, 9 },
        { 0x341, 0, 3, 4 },
        { 0x431, 0, 4, 3 },
        { 0x541, 0, 5, 4 },
        { 0x641, 0, 6, 4 },
        { 0x701, 0, 7, 0 },
        { 0xF01, 0, 15, 0 },
    };
    for (const DecodeCase& c : cases) {
        int type = -1;
        int rank = -1;
        EXPECT_EQ(c.ok, CMahJongTile::DecodeCode(c.code, &type, &rank)) << std::hex << c.code;
        // A failure after decoding still reports the rejected fields.
        EXPECT_EQ(c.type, type) << std::hex << c.code;
        EXPECT_EQ(c.rank, rank) << std::hex << c.code;
    }
}

// The copy digit is tested before anything is written, so the outputs keep their -1. Callers must
// not read them after this kind of failure. Null outputs are accepted.
TEST(TileCodeTest, CopyZeroFailsBeforeDecoding)
{
    for (int code : { 0x280, 0x000, 0x330, 0x420 }) {
        int type = -1;
        int rank = -1;
        EXPECT_EQ(0, CMahJongTile::DecodeCode(code, &type, &rank));
        EXPECT_EQ(-1, type);
        EXPECT_EQ(-1, rank);
    }
    // Every non-zero copy passes, 5 and 0xF included.
    for (int copy = 1; copy <= 15; copy++)
        EXPECT_EQ(1, CMahJongTile::DecodeCode(0x120 | copy, nullptr, nullptr)) << copy;
}

// Three suits of nine take 0 to 26, four winds 27 to 30 and three dragons 31 to 33, which makes 34
// kinds.
TEST(TileCodeTest, KindIndexOfEveryKind)
{
    int expected = 0;
    for (int type = 0; type <= 4; type++) {
        for (int rank = 0; rank <= MaxTileRank(type); rank++) {
            EXPECT_EQ(expected, TileKindIndex(type, rank));
            EXPECT_EQ(expected, TileKindIndexOfCode(MakeTileCode(type, rank, 1)));
            expected++;
        }
    }
    EXPECT_EQ(34, expected);
    // Flowers and seasons alias onto the dragons (and one past them).
    EXPECT_EQ(31, TileKindIndex(5, 0));
    // An index of 34 lies outside a table of 34 kinds, so flowers and seasons must be filtered out
    // before indexing one.
    EXPECT_EQ(34, TileKindIndex(6, 3));
}

struct NameCase {
    int code;
    const char* name; // GBK bytes as hex
    const char* debugName;
};

// Suit ranks count from 0, so rank 8 is shown as 9. The debug name adds the code in brackets.
TEST(TileNameTest, NamesAreGbkBytes)
{
    const NameCase cases[] = {
        { 0x283, "39b1fd", "39b1fd28307832383329" }, // 9饼(0x283)
        { 0x331, "b1b1b7e7", "b1b1b7e728307833333129" }, // 北风(0x331)
        { 0x411, "c2ccb7a2", "c2ccb7a228307834313129" }, // 绿发(0x411)
        { 0x401, "baecd6d0", "baecd6d028307834303129" }, // 红中
        { 0x421, "b0d7b0e5", "b0d7b0e528307834323129" }, // 白板: rank 2 is the white dragon
        { 0x011, "32cdf2", "32cdf228307830313129" }, // 2万(0x011)
        { 0x184, "39ccf5", "39ccf528307831383429" }, // 9条(0x184)
        { 0x501, "c3b7", "c3b728307835303129" }, // 梅
        { 0x632, "b6ac", "b6ac28307836333229" }, // 冬
    };
    // One tile serves all cases, so each SetCode must fully replace the previous names.
    CMahJongTile tile(nullptr);
    for (const NameCase& c : cases) {
        ASSERT_EQ(1, tile.SetCode(c.code));
        EXPECT_EQ(c.name, Hex(tile.m_szName)) << std::hex << c.code;
        EXPECT_EQ(c.debugName, Hex(tile.m_szDebugName)) << std::hex << c.code;
    }
    ASSERT_EQ(1, tile.SetCode(0x283));
    EXPECT_EQ(2, tile.m_nType);
    EXPECT_EQ(8, tile.m_nRank);
}

TEST(TileNameTest, SetCodeRejectsAndBlanks)
{
    CMahJongTile tile(nullptr);
    for (int code : { 0x280, 0x731, 0x391, 0x431 }) {
        // Filled with a valid code first, so that anything the rejected call leaves behind is
        // seen.
        ASSERT_EQ(1, tile.SetCode(0x283));
        EXPECT_EQ(0, tile.SetCode(code)) << std::hex << code;
        EXPECT_EQ(0, tile.m_nCode);
        EXPECT_EQ(0, tile.m_nType);
        EXPECT_EQ(0, tile.m_nRank);
        EXPECT_STREQ("", tile.m_szName);
        EXPECT_STREQ("", tile.m_szDebugName);
    }
    ASSERT_EQ(1, tile.SetCode(0x283));
    // Code 0 blanks the tile too but counts as success, unlike a rejected code.
    EXPECT_EQ(1, tile.SetCode(0));
    EXPECT_EQ(0, tile.m_nCode);
    EXPECT_STREQ("", tile.m_szName);
}

TEST(TileNameTest, SetInfoOutOfRangeLeavesNamesEmpty)
{
    CMahJongTile tile(nullptr);
    const TileInfo cases[]
        = { { 0x731, 7, 3 }, { 0x391, 3, 9 }, { 0x0C1, 0, 12 }, { 0x12345678, 15, -1 }, { 0x431, 4, 3 } };
    for (const TileInfo& info : cases) {
        ASSERT_EQ(1, tile.SetCode(0x283));
        // The call succeeds and keeps the code even though type or rank has no name; the lookup
        // must not index past its tables.
        EXPECT_EQ(1, tile.SetInfo(&info, 0));
        EXPECT_EQ(info.code, tile.m_nCode);
        EXPECT_STREQ("", tile.m_szName);
        EXPECT_STREQ("", tile.m_szDebugName);
    }
    // A huge code still fits the debug name's 16 bytes.
    TileInfo big = { static_cast<int>(0xFFFFF331u), 3, 3 };
    EXPECT_EQ(1, tile.SetInfo(&big, 0));
    // Four name bytes plus the 12 characters of (0xFFFFF331) need 17 bytes with the terminator, so
    // the end is cut. The check covers the first 13 bytes.
    EXPECT_EQ("b1b1b7e7283078464646464633", Hex(tile.m_szDebugName).substr(0, 26));
    EXPECT_LT(strlen(tile.m_szDebugName), sizeof(tile.m_szDebugName));
}

TEST(TileInfoTest, SetInfoAndGetInfo)
{
    CMahJongTile tile(nullptr);
    TileInfo zero = { 0, 2, 3 };
    // Code 0 is refused, and the override passed with it is not stored.
    EXPECT_EQ(0, tile.SetInfo(&zero, 0x15F));
    EXPECT_EQ(0, tile.m_nWildOverride);
    // Unvalidated: a wild tile may carry another kind's type and rank.
    TileInfo info = { 0x151, 2, 7 };
    EXPECT_EQ(1, tile.SetInfo(&info, 0x15F));
    EXPECT_EQ(0x15F, tile.m_nWildOverride);
    EXPECT_EQ(2, tile.m_nType);
    EXPECT_EQ(7, tile.m_nRank);
    TileInfo keep = { 0x152, 1, 5 };
    // An override argument of 0 means no change, not removal: 0x15F from the call before stays.
    EXPECT_EQ(1, tile.SetInfo(&keep, 0));
    EXPECT_EQ(0x15F, tile.m_nWildOverride);
    TileInfo out = { 9, 9, 9 };
    tile.GetInfo(&out);
    EXPECT_EQ(0x152, out.code);
    EXPECT_EQ(1, out.type);
    EXPECT_EQ(5, out.rank);
    TileInfo untouched = { 9, 9, 9 };
    // A null tile leaves the target untouched.
    GetTileInfo(nullptr, &untouched);
    EXPECT_EQ(9, untouched.code);
}

TEST(TileWildTest, OverrideAppliesToItsKindOnlyAndSurvivesReset)
{
    CMahJongObj owner;
    owner.m_nWildCode = 0x272;
    CMahJongTile tile(&owner);
    tile.m_nWildOverride = 0x15F;
    for (int code = 0x150; code <= 0x160; code++) {
        // Skips 0x150 and 0x160, whose copy digit is 0 and which SetCode would reject.
        if (CMahJongTile::DecodeCode(code, nullptr, nullptr) == 0)
            continue;
        ASSERT_EQ(1, tile.SetCode(code));
        EXPECT_EQ(code >= 0x151 && code <= 0x15F ? 1 : 0, tile.IsWild()) << std::hex << code;
    }
    // The owner's wild kind does not apply while an override is set.
    ASSERT_EQ(1, tile.SetCode(0x271));
    // The override replaces the owner's wild kind and is not added to it.
    EXPECT_EQ(0, tile.IsWild());
    // Reset blanks the code but keeps the override, so the tile is wild again once it gets a code
    // of that kind.
    tile.Reset();
    EXPECT_EQ(0x15F, tile.m_nWildOverride);
    EXPECT_EQ(0, tile.IsWild()); // blank
    ASSERT_EQ(1, tile.SetCode(0x153));
    EXPECT_EQ(1, tile.IsWild());
}

// All four copies match the owner's kind. An owner code of 0 means there is no wild kind, and a
// tile without an owner is not wild.
TEST(TileWildTest, OwnerWildCode)
{
    CMahJongObj owner;
    owner.m_nWildCode = 0x272;
    CMahJongTile tile(&owner);
    for (int copy = 1; copy <= 4; copy++) {
        ASSERT_EQ(1, tile.SetCode(0x270 | copy));
        EXPECT_EQ(1, tile.IsWild());
    }
    ASSERT_EQ(1, tile.SetCode(0x262));
    EXPECT_EQ(0, tile.IsWild());
    tile.Reset();
    EXPECT_EQ(0, tile.IsWild());
    owner.m_nWildCode = 0;
    ASSERT_EQ(1, tile.SetCode(0x271));
    EXPECT_EQ(0, tile.IsWild());
    CMahJongTile orphan(nullptr);
    ASSERT_EQ(1, orphan.SetCode(0x271));
    EXPECT_EQ(0, orphan.IsWild());
}

// Comparing kinds alone would match here, because code 0 without its copy digit equals kind 0. The
// blank tile has to be excluded before the comparison, for both the owner's code and the override.
TEST(TileWildTest, BlankTileIsNeverWild)
{
    CMahJongObj owner;
    owner.m_nWildCode = 0x001; // a wild code whose kind is 0, like a blank tile's
    CMahJongTile tile(&owner);
    EXPECT_EQ(0, tile.IsWild());
    tile.m_nWildOverride = 0x00F;
    EXPECT_EQ(0, tile.IsWild());
    ASSERT_EQ(1, tile.SetCode(0x003));
    EXPECT_EQ(1, tile.IsWild());
}

// Higher bits are ignored by IsCode, so 0x7FFF0283 equals 0x283, but the copy digit counts and
// 0x282 differs. IsFlower accepts both type 5 and type 6.
TEST(TileMatchTest, IsCodeComparesLow16BitsAndIsKindBothFields)
{
    CMahJongTile tile(nullptr);
    ASSERT_EQ(1, tile.SetCode(0x283));
    EXPECT_EQ(1, tile.IsCode(0x283));
    EXPECT_EQ(1, tile.IsCode(0x7FFF0283));
    EXPECT_EQ(1, tile.IsCode(static_cast<int>(0xFFFF0283u)));
    EXPECT_EQ(0, tile.IsCode(0x282));
    EXPECT_EQ(1, tile.IsKind(2, 8));
    EXPECT_EQ(0, tile.IsKind(2, 7));
    EXPECT_EQ(0, tile.IsKind(1, 8));
    EXPECT_EQ(0, tile.IsFlower());
    ASSERT_EQ(1, tile.SetCode(0x511));
    EXPECT_EQ(1, tile.IsFlower());
    ASSERT_EQ(1, tile.SetCode(0x631));
    EXPECT_EQ(1, tile.IsFlower());
}

} // namespace
