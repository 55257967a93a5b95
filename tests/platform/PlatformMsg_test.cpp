/*
 * Pins the byte layout of the login messages and the text rules around them. U16, U32, Padded and
 * Entry assemble payload strings by hand, ReplyFrame puts one in a heap block behind a 12-byte
 * header, and DecodeLoginReply turns it into a view whose pointers and lengths are checked, or
 * refuses it. The remaining tests cover cutting double-byte text, comparing user names and
 * matching formats to the kinds of their arguments.
 */
#include "platform/PlatformMsg.h"
#include "platform/SafeFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Copies the value's bytes as they lie in memory, so on a little-endian host 0x1234 gives 34 12.
std::string U16(WORD v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Cuts first, then fills with NULs: "ann" at width 20 becomes 3 letters and 17 zero bytes, and a
// text of 20 or more characters is left without a terminator.
std::string Padded(const std::string& s, size_t width)
{
    std::string out = s.substr(0, width);
    out.resize(width, '\0');
    return out;
}

// A reply frame in a heap block, as the socket hands it over.
struct ReplyFrame {
    explicit ReplyFrame(const std::string& payload, DWORD status = 1)
    {
        // len counts the payload alone; the 12 header bytes and the spare byte at the end are
        // outside it.
        p = static_cast<MsgHeader*>(std::malloc(12 + payload.size() + 1));
        p->id = PLATMSG_LOGIN_REPLY;
        p->len = static_cast<DWORD>(payload.size());
        p->status = status;
        std::memcpy(reinterpret_cast<BYTE*>(p) + 12, payload.data(), payload.size());
    }
    ~ReplyFrame() { std::free(p); }
    ReplyFrame(const ReplyFrame&) = delete;
    ReplyFrame& operator=(const ReplyFrame&) = delete;
    MsgHeader* p;
};

// One entry takes 4 + 20 + 20 + 4 = 48 bytes; no test reads the last four back.
std::string Entry(DWORD idCodePage, const std::string& name, const std::string& nick)
{
    return U32(idCodePage) + Padded(name, 20) + Padded(nick, 20) + U32(0xDEADBEEF);
}

} // namespace

TEST(LoginRequestTest, GoldenBytes)
{
    LaunchParams lp;
    std::strcpy(lp.szUserName, "ann");
    std::strcpy(lp.szLoginField1, "field one");
    std::strcpy(lp.szLoginField2, "field two");
    lp.wLoginValue = 0x1234;
    // A text that fills its width without a terminator stops at the width.
    std::memset(lp.szNickName, 'N', sizeof lp.szNickName);
    BYTE out[LOGIN_REQUEST_SIZE];
    EncodeLoginRequest(lp, 0x10003, out);
    // 20 + 40 + 40 + 2 + 2 + 4 = 108 bytes. The second login field goes before the first, the
    // nickname is not sent, and 0x10003 arrives as 3 in both closing fields.
    const std::string want = Padded("ann", 20) + Padded("field two", 40) + Padded("field one", 40) + U16(0x1234)
        + U16(3) + std::string("\x03\0\0\0", 4);
    ASSERT_EQ(want.size(), sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), want);

    // With no NUL in the name, the copy must stop after 20 bytes and leave byte 20 as the first
    // letter of "field two".
    std::memset(lp.szUserName, 'U', sizeof lp.szUserName);
    EncodeLoginRequest(lp, 1, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 20), std::string(20, 'U'));
    EXPECT_EQ(out[20], 'f');
}

TEST(LoginReplyTest, EntriesAndBlocks)
{
    const std::string entries = Entry(0x03B60001, "east", "nick") + Entry(2, "south", "two");
    {
        // The entries run from payload offset 4 to 100, the first length sits at 100 and its text
        // at 104, so the second length falls on the odd offset 107.
        ReplyFrame f(U16(2) + U16(7) + entries + U32(3) + "abc" + U32(2) + "xy");
        LoginReplyView v;
        ASSERT_TRUE(DecodeLoginReply(f.p, &v));
        EXPECT_EQ(v.nCount, 2);
        EXPECT_EQ(v.wValue, 7);
        ASSERT_NE(v.pEntries, nullptr);
        EXPECT_EQ(v.pEntries[0].dwIdCodePage, 0x03B60001u);
        EXPECT_STREQ(v.pEntries[1].szUserName, "south");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(v.pData1), v.nLen1), "abc");
        ASSERT_TRUE(v.bHasBlock2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(v.pData2), v.nLen2), "xy");
    }
    {
        // No entries: the first block follows at payload offset 4; nothing after it, no second block.
        ReplyFrame f(U16(0) + U16(2) + U32(1) + "z");
        LoginReplyView v;
        ASSERT_TRUE(DecodeLoginReply(f.p, &v));
        EXPECT_EQ(v.pEntries, nullptr);
        // The view points into the frame instead of copying: 12 header bytes, 4 for count and
        // value, 4 for the length. It must not outlive the frame.
        EXPECT_EQ(v.pData1, reinterpret_cast<BYTE*>(f.p) + 12 + 8);
        EXPECT_FALSE(v.bHasBlock2);
        EXPECT_EQ(v.nLen2, 0u);
    }
    {
        // Names that fill their widths are cut inside them.
        ReplyFrame f(U16(1) + U16(0) + U32(0) + std::string(40, 'A') + U32(0) + U32(0));
        LoginReplyView v;
        ASSERT_TRUE(DecodeLoginReply(f.p, &v));
        EXPECT_EQ(std::string(v.pEntries[0].szUserName), std::string(19, 'A'));
        EXPECT_EQ(std::string(v.pEntries[0].szNickName), std::string(19, 'A'));
    }
}

TEST(LoginReplyTest, MalformedRepliesAreRefused)
{
    const std::string one = Entry(1, "a", "b");
    // Lengths near 4 GiB catch a 32-bit sum: offset 8 plus 0xFFFFFFFF wraps to 7, and 12 plus
    // 0xFFFFFFFC to 8, both inside the payload. In "second length cut" the literal ends at its
    // NUL, so a single byte of that length arrives.
    const struct {
        const char* name;
        std::string payload;
    } cases[] = {
        { "empty", "" },
        { "count only", U16(1) },
        { "entry cut", U16(1) + U16(0) + one.substr(0, 47) },
        { "count beyond the entries", U16(3) + U16(0) + one + U32(0) },
        { "no first length", U16(1) + U16(0) + one },
        { "first block past the end", U16(0) + U16(0) + U32(5) + "abcd" },
        { "first length near 4 GiB", U16(0) + U16(0) + U32(0xFFFFFFFF) + "abcd" },
        { "second length cut", U16(0) + U16(0) + U32(1) + "a" + "\x01\x00" },
        { "second block past the end", U16(0) + U16(0) + U32(1) + "a" + U32(9) + "abc" },
        { "second length near 4 GiB", U16(0) + U16(0) + U32(0) + U32(0xFFFFFFFC) + "abcd" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyFrame f(c.payload);
        LoginReplyView v;
        EXPECT_FALSE(DecodeLoginReply(f.p, &v));
    }
}

TEST(PlatformTextTest, TerminateInWidthNeverSplitsACharacter)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        { "abc", "abc" },
        { "abcdef", "abcde" },
        // 中 is two bytes: cutting after byte 5 would leave its lead byte alone
        { "abcd\xD6\xD0", "abcd" },
        { "abc\xD6\xD0z", "abc\xD6\xD0" },
        { "\xD6\xD0\xD6\xD0\xD6\xD0", "\xD6\xD0\xD6\xD0" },
    };
    for (const auto& c : cases) {
        char field[6];
        std::memset(field, 0, sizeof field);
        // Six bytes fill the field without a terminator, which is the state TerminateInWidth has
        // to deal with.
        std::memcpy(field, c.in.data(), std::min(c.in.size(), sizeof field));
        TerminateInWidth(field, sizeof field);
        EXPECT_EQ(std::string(field), c.out) << c.in;
    }
}

TEST(PlatformTextTest, TrailingTextsAndUserNames)
{
    const BYTE data[] = { 'a', 'b', 0, 'c' };
    EXPECT_EQ(std::string(ReadTrailingText(data, 4)), "ab");
    EXPECT_EQ(std::string(ReadTrailingText(data, 1)), "a"); // no terminator: up to the end
    EXPECT_EQ(std::string(ReadTrailingText(data, 0)), "");

    EXPECT_TRUE(SameUserName("Ann", "aNN"));
    EXPECT_FALSE(SameUserName("Ann", "Anna"));
    EXPECT_FALSE(SameUserName("", "a"));
    // Trail bytes that look like letters are compared exactly: 帀 (0x8E 0x41) is not 巃 (0x8E 0x61).
    EXPECT_FALSE(SameUserName("\x8E\x41", "\x8E\x61"));
    // Case folding resumes after the two-byte character, so the comparison has to walk by
    // characters, not by bytes.
    EXPECT_TRUE(SameUserName("\x8E\x41x", "\x8E\x41X"));
}

TEST(SafeFormatTest, FormatsMustTakeExactlyTheirArguments)
{
    // kinds holds one letter per argument, s for text and d for a number. Too few arguments and
    // unused ones both fail; %% takes none, while * would take an extra one and %ld a long.
    const struct {
        const char* fmt;
        const char* kinds;
        bool ok;
    } cases[] = {
        { "[%s] left", "s", true },
        { "%d, %d", "dd", true },
        { "100%% %s", "s", true },
        { "%-5.3s|%04x", "sd", true },
        { "no placeholder", "", true },
        { "no placeholder", "s", false },
        { "%s %s", "s", false },
        { "%d", "s", false },
        { "%s", "d", false },
        { "%n", "d", false },
        { "%*d", "d", false },
        { "%ld", "d", false },
        { "%s%", "s", false },
        { "%99999d", "d", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMatches(c.fmt, c.kinds) != FALSE, c.ok) << c.fmt << " / " << c.kinds;

    EXPECT_EQ(std::string(FormatChecked("[%s] : %d", "sd", "ann", 5)), "[ann] : 5");
    // A format that would read past its arguments is shown as it stands.
    EXPECT_EQ(std::string(FormatChecked("%s and %s", "s", "one")), "%s and %s");
    // The argument is never a format.
    EXPECT_EQ(std::string(FormatChecked("<%s>", "s", "%s%n%d")), "<%s%n%d>");
}
