/*
 * Fixes the byte layout of the tile, meld and evaluation records. Each field is a 32-bit integer,
 * low byte first, and a call returns the record's size or 0 when the buffer is too short. Expected
 * bytes are written out because a round trip alone would miss a mistake shared by encoder and
 * decoder.
 */
#include "rules/MahJongRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds expected bytes by shifting, so the result does not depend on the host's byte order: 0x283
// becomes 83 02 00 00.
std::vector<BYTE> Le(std::initializer_list<uint32_t> words)
{
    std::vector<BYTE> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            out.push_back(static_cast<BYTE>(w >> (8 * i)));
    return out;
}

TEST(RecordsTest, TileInfoGoldenBytes)
{
    TileInfo t = { 0x283, 2, 8 };
    BYTE buf[12];
    EXPECT_EQ(0u, EncodeTileInfo(t, buf, 11));
    ASSERT_EQ(12u, EncodeTileInfo(t, buf, sizeof(buf)));
    const BYTE golden[12] = { 0x83, 0x02, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0 };
    EXPECT_EQ(0, memcmp(golden, buf, 12));
    TileInfo back = {};
    EXPECT_EQ(0u, DecodeTileInfo(golden, 11, &back));
    // A refused decode leaves the target as it was.
    EXPECT_EQ(0, back.code);
    ASSERT_EQ(12u, DecodeTileInfo(golden, 12, &back));
    EXPECT_EQ(0x283, back.code);
    EXPECT_EQ(2, back.type);
    EXPECT_EQ(8, back.rank);
}

// Four tiles of 12 bytes and the type make 52. A chow's unused fourth tile is still written, as
// zeros, and negative values keep their bits: -2 is FE FF FF FF.
TEST(RecordsTest, MeldInfoGoldenBytes)
{
    MeldInfo m = {};
    m.tiles[0] = { 0x011, 0, 1 };
    m.tiles[1] = { 0x021, 0, 2 };
    m.tiles[2] = { static_cast<int>(0xFFFFFFFFu), -1, -2 };
    m.type = MELD_CHOW;
    BYTE buf[52];
    ASSERT_EQ(52u, EncodeMeldInfo(m, buf, sizeof(buf)));
    std::vector<BYTE> golden = Le({ 0x011, 0, 1, 0x021, 0, 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0, 0, 0, 1 });
    ASSERT_EQ(52u, golden.size());
    EXPECT_EQ(0, memcmp(golden.data(), buf, 52));
    MeldInfo back;
    ASSERT_EQ(52u, DecodeMeldInfo(golden.data(), golden.size(), &back));
    EXPECT_EQ(0, memcmp(&m, &back, sizeof(m)));
    EXPECT_EQ(0u, EncodeMeldInfo(m, buf, 51));
}

TEST(RecordsTest, EvalResultGoldenBytesAtTheWireOffsets)
{
    EvalResult r;
    // Everything not set below must be zero for the byte count and the final comparison to hold.
    memset(&r, 0, sizeof(r));
    r.fanTotal = 0x01020304;
    r.fanCount[0] = 5;
    r.fanCount[127] = 6;
    r.shape = 8;
    r.groups[0].tiles[0] = { 0x101, 1, 0 };
    r.groups[5].type = 3;
    r.shapeTiles[16].rank = 7;
    r.groupCount = 5;
    r.winTileCode = 0x283;
    r.flowers[7].code = 0x631;
    r.flowerCount = 2;
    r.prevailingWindCode = 0x300;
    r.seatWindCode = 0x320;
    r.meldCount = 1;
    r.winFlags = 0x810;
    // The four extra bytes act as a guard behind the record.
    std::vector<BYTE> buf(EVALRESULT_BYTES + 4, 0xEE);
    EXPECT_EQ(0u, EncodeEvalResult(r, buf.data(), EVALRESULT_BYTES - 1));
    ASSERT_EQ(1160u, EncodeEvalResult(r, buf.data(), buf.size()));
    EXPECT_EQ(0xEE, buf[1160]); // nothing beyond the record
    // Offsets follow from the sizes: fanCount[127] is at 4 + 127 * 4 = 512, and six groups of 52
    // bytes from 520 end at 832, where the shape tiles begin.
    struct Field {
        size_t offset;
        std::vector<BYTE> bytes;
    } fields[] = {
        { 0, { 0x04, 0x03, 0x02, 0x01 } },
        { 4, { 5, 0, 0, 0 } },
        { 512, { 6, 0, 0, 0 } },
        { 516, { 8, 0, 0, 0 } },
        { 520, { 0x01, 0x01, 0, 0, 1, 0, 0, 0 } },
        { 520 + 5 * 52 + 48, { 3, 0, 0, 0 } },
        { 832 + 16 * 12 + 8, { 7, 0, 0, 0 } },
        { 1036, { 5, 0, 0, 0 } },
        { 1040, { 0x83, 0x02, 0, 0 } },
        { 1044 + 7 * 12, { 0x31, 0x06, 0, 0 } },
        { 1140, { 2, 0, 0, 0 } },
        { 1144, { 0x00, 0x03, 0, 0 } },
        { 1148, { 0x20, 0x03, 0, 0 } },
        { 1152, { 1, 0, 0, 0 } },
        { 1156, { 0x10, 0x08, 0, 0 } },
    };
    // Comparing the number of non-zero bytes in the table and in the record catches a value
    // written at an unlisted offset.
    size_t nonZero = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(0, memcmp(f.bytes.data(), buf.data() + f.offset, f.bytes.size())) << f.offset;
        for (BYTE b : f.bytes)
            nonZero += b != 0;
    }
    size_t total = 0;
    for (size_t i = 0; i < 1160; i++)
        total += buf[i] != 0;
    EXPECT_EQ(nonZero, total);

    EvalResult back;
    // The filler shows up in any field the decoder fails to write.
    memset(&back, 0x55, sizeof(back));
    EXPECT_EQ(0u, DecodeEvalResult(buf.data(), 1159, &back));
    ASSERT_EQ(1160u, DecodeEvalResult(buf.data(), 1160, &back));
    EXPECT_EQ(0, memcmp(&r, &back, sizeof(r)));
}

} // namespace
