// The reader every game-message handler reads its record with.
#include "table/GameRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A frame of the id with the payload, the status word when the id is a reply's.
std::string Frame(DWORD id, const std::string& payload, DWORD status = 0)
{
    std::string f(MsgHeaderSize(id), '\0');
    const DWORD len = static_cast<DWORD>(payload.size());
    std::memcpy(&f[0], &id, 4);
    std::memcpy(&f[4], &len, 4);
    if (f.size() == 12)
        std::memcpy(&f[8], &status, 4);
    return f + payload;
}

std::string U32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

const MsgHeader* Msg(const std::string& f) { return reinterpret_cast<const MsgHeader*>(f.data()); }

} // namespace

TEST(GameRecordTest, FieldsEndingAtThePayloadsEndAreReadAndOneByteFurtherIsRefused)
{
    const std::string f = Frame(0xB006, U32(7) + U32(0xFFFFFFFE) + "\x34\x12");
    CGameRecord rec(Msg(f));
    ASSERT_EQ(rec.GetLength(), 10u);
    int n = 0;
    EXPECT_TRUE(rec.ReadInt(0, &n));
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(rec.ReadInt(4, &n));
    EXPECT_EQ(n, -2);
    WORD w = 0;
    EXPECT_TRUE(rec.ReadWord(8, &w));
    EXPECT_EQ(w, 0x1234);

    n = 99;
    w = 99;
    EXPECT_FALSE(rec.ReadInt(7, &n));
    EXPECT_FALSE(rec.ReadWord(9, &w));
    EXPECT_FALSE(rec.ReadInt(static_cast<size_t>(-2), &n)); // an offset that would wrap
    EXPECT_EQ(n, 99);
    EXPECT_EQ(w, 99);

    int v[3] = { 5, 5, 5 };
    EXPECT_TRUE(rec.ReadInts(0, v, 2));
    EXPECT_FALSE(rec.ReadInts(4, v, 2));
    EXPECT_FALSE(rec.ReadInts(0, v, static_cast<size_t>(1) << 62)); // a count whose bytes overflow
    EXPECT_TRUE(rec.Has(10, 0));
    EXPECT_FALSE(rec.Has(11, 0));
}

TEST(GameRecordTest, AReplysStatusIsAtEightAndItsPayloadAtTwelve)
{
    const std::string f = Frame(0x8000B01C, U32(3) + U32(1), 1);
    CGameRecord rec(Msg(f));
    EXPECT_TRUE(rec.IsReply());
    EXPECT_EQ(rec.GetStatus(), 1u);
    EXPECT_EQ(rec.GetPayload(), reinterpret_cast<const BYTE*>(f.data()) + 12);
    EXPECT_EQ(rec.GetFrameSize(), 20u);
    int n = 0;
    EXPECT_TRUE(rec.ReadInt(0, &n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(rec.ReadInt(8, &n));

    // A request has no status word: its payload begins where a reply's status would be.
    const std::string g = Frame(0xB01C, U32(3));
    CGameRecord req(Msg(g));
    EXPECT_EQ(req.GetStatus(), 0u);
    EXPECT_TRUE(req.ReadInt(0, &n));
    EXPECT_EQ(n, 3);

    CGameRecord none(nullptr);
    EXPECT_EQ(none.GetId(), 0u);
    EXPECT_FALSE(none.ReadInt(0, &n));
}

TEST(GameRecordTest, TextsStopAtTheirTerminatorTheirWidthOrThePayloadsEnd)
{
    char out[20];
    // Unterminated at the payload's end: read up to it.
    {
        const std::string f = Frame(553, "Ann");
        CGameRecord rec(Msg(f));
        ASSERT_TRUE(rec.ReadText(0, 20, out, sizeof out));
        EXPECT_STREQ(out, "Ann");
        CString s;
        ASSERT_TRUE(rec.ReadTrailingText(1, &s));
        EXPECT_STREQ(s, "nn");
        EXPECT_FALSE(rec.ReadTrailingText(3, &s));
        EXPECT_FALSE(rec.ReadText(3, 20, out, sizeof out));
    }
    // The field's width ends the text before the next field.
    {
        const std::string f = Frame(553, "abcdef" + U32(9));
        CGameRecord rec(Msg(f));
        ASSERT_TRUE(rec.ReadText(0, 4, out, sizeof out));
        EXPECT_STREQ(out, "abcd");
        ASSERT_TRUE(rec.ReadText(0, 20, out, sizeof out));
        EXPECT_STREQ(out, "abcdef\x09");
    }
    // A 20-byte name without terminator fits a 20-byte buffer cut before a split character.
    {
        const std::string name = std::string(18, 'x') + "\xB0\xA1";
        const std::string f = Frame(553, name + U32(1));
        CGameRecord rec(Msg(f));
        ASSERT_TRUE(rec.ReadText(0, 20, out, sizeof out));
        EXPECT_EQ(std::string(out), std::string(18, 'x'));
        char wide[21];
        ASSERT_TRUE(rec.ReadText(0, 20, wide, sizeof wide));
        EXPECT_EQ(std::string(wide), name);
    }
}
