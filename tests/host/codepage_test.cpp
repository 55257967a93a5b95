/*
 * Checks the conversions between byte code pages and UTF-16, the lead-byte and character-stepping
 * calls, and the whole-string helpers built for GBK and UTF-8. Most conversion tests go through
 * two helpers that ask for the size first and then convert, so a wrong size answer shows up as a
 * failure too. Tables hold the valid and the malformed inputs, and separate tests cover buffer
 * limits, bad arguments, long text and parallel use. The expected values take 936 as the active
 * code page.
 */
#include "host/base/codepage.h"
#include "host/base/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Asks for the length with a null buffer, then converts into a string of exactly that size, and
// the second call must report the same count. A failed or empty conversion gives n = 0 and so an
// empty string, which means a caller must check GetLastError itself to tell the two apart.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0)
{
    int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0) {
        EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
    }
    return out;
}

// The same two steps in the other direction. Both calls receive def and used, so the flag holds
// what the last call made wrote to it.
std::string ToBytes(UINT cp, const std::u16string& wide, LPCSTR def = nullptr, LPBOOL used = nullptr)
{
    int n = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, def, used);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0) {
        EXPECT_EQ(n, WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, def, used));
    }
    return out;
}

struct KnownRow {
    UINT cp;
    const char* bytes;
    const char16_t* wide;
};

// Fixed bytes each way: these are what files, resources and peers hold.
const KnownRow kKnown[] = {
    { 936, "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", u"\u6E29\u99A8\u63D0\u793A" }, // 温馨提示
    { CP_ACP, "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", u"\u6E29\u99A8\u63D0\u793A" },
    { 936, "A\x80z", u"A\u20ACz" }, // the euro sign of 936
    { 936, "\x95\x5C", u"\u661E" }, // trail byte 0x5C
    { 950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587" }, // 中文 in Big5
    { CP_UTF8, "\xE6\xB8\xA9\xE9\xA6\xA8\xE6\x8F\x90\xE7\xA4\xBA", u"\u6E29\u99A8\u63D0\u793A" },
    { CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600" },
};

TEST(CodePage, KnownBytesBothWays)
{
    for (const KnownRow& row : kKnown) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(std::u16string(row.wide), ToWide(row.cp, row.bytes, MB_ERR_INVALID_CHARS));
        // Starts as TRUE so that the check below passes only if the call itself writes FALSE.
        // UTF-8 gets a null pointer instead, because that code page does not take the
        // default-character arguments.
        BOOL used = TRUE;
        const bool utf8 = row.cp == CP_UTF8;
        EXPECT_EQ(std::string(row.bytes), ToBytes(row.cp, row.wide, nullptr, utf8 ? nullptr : &used));
        if (!utf8) {
            EXPECT_FALSE(used);
        }
    }
}

// Compares escaped GBK bytes with a literal typed as characters, so it fails if the compiler is
// set to store narrow strings in another encoding such as UTF-8.
TEST(CodePage, SourceLiteralsAreGbk) { EXPECT_STREQ("\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", "温馨提示"); }

TEST(CodePage, TerminatorCountedWithMinusOne)
{
    WCHAR buf[8];
    // Filled with nonzero units so that building a string from buf below stops at the right place
    // only if the call wrote the terminator.
    std::memset(buf, 0xFF, sizeof(buf));
    // A length of -1 makes the terminator part of the input: four characters plus the NUL give 5
    // here, and eight bytes plus the NUL give 9 on the way back.
    EXPECT_EQ(5, MultiByteToWideChar(CP_ACP, 0, "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", -1, nullptr, 0));
    EXPECT_EQ(5, MultiByteToWideChar(CP_ACP, 0, "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", -1, buf, 8));
    EXPECT_EQ(std::u16string(u"\u6E29\u99A8\u63D0\u793A"), std::u16string(buf));

    char out[16];
    EXPECT_EQ(9, WideCharToMultiByte(CP_ACP, 0, buf, -1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(9, WideCharToMultiByte(CP_ACP, 0, buf, -1, out, sizeof(out), nullptr, nullptr));
    EXPECT_STREQ("\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", out);
}

TEST(CodePage, TooSmallBufferFailsAndLeavesItAlone)
{
    WCHAR wbuf[4] = { u'x', u'x', u'x', u'x' };
    // Cleared first, so the code read afterwards must come from the call under test.
    SetLastError(0);
    // With -1 the result needs 5 units and the buffer has 4. The later call passes 8 bytes without
    // the terminator, needs 4 units and fits.
    EXPECT_EQ(0, MultiByteToWideChar(936, 0, "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", -1, wbuf, 4));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(u'x', wbuf[0]);
    // Exactly the size asked for fits.
    EXPECT_EQ(4, MultiByteToWideChar(936, 0, "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", 8, wbuf, 4));

    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    SetLastError(0);
    // Four double-byte characters and the terminator need 9 bytes, one more than the buffer holds.
    EXPECT_EQ(0, WideCharToMultiByte(936, 0, u"\u6E29\u99A8\u63D0\u793A", -1, buf, 8, nullptr, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ('x', buf[0]);
}

TEST(CodePage, InvalidArguments)
{
    WCHAR w[4];
    char b[4];
    // The rows cover a zero length, a null source, a negative length other than -1, a null output
    // with a nonzero size, an unknown code page, a negative output size and a default character
    // given for UTF-8. Every call has run before the loop starts, so the error code is checked on
    // a separate call below.
    const int results[] = {
        MultiByteToWideChar(936, 0, "a", 0, w, 4),
        MultiByteToWideChar(936, 0, nullptr, 1, w, 4),
        MultiByteToWideChar(936, 0, "a", -2, w, 4),
        MultiByteToWideChar(936, 0, "a", 1, nullptr, 4),
        MultiByteToWideChar(1234, 0, "a", 1, w, 4),
        WideCharToMultiByte(936, 0, u"a", 0, b, 4, nullptr, nullptr),
        WideCharToMultiByte(936, 0, u"a", 1, b, -1, nullptr, nullptr),
        WideCharToMultiByte(CP_UTF8, 0, u"a", 1, b, 4, "?", nullptr),
    };
    for (int r : results)
        EXPECT_EQ(0, r);
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(936, 0, "a", 0, w, 4));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

struct BadRow {
    UINT cp;
    // A std::string with its own length, because one row has a NUL inside that a plain C string
    // would cut off.
    std::string bytes;
    std::u16string replaced; // what comes out without MB_ERR_INVALID_CHARS
};

// A double-byte code page gives '?' per bad character; UTF-8 gives U+FFFD per maximal
// ill-formed subpart. With MB_ERR_INVALID_CHARS every row fails.
const BadRow kBad[] = {
    { 936, "A\xCE", u"A?" }, // lone lead byte at the end
    { 936, std::string("\xCE\0B", 3), std::u16string(u"?\0B", 3) }, // lead byte before a NUL
    { 936, "\x81\x30Z", u"?0Z" }, // lead byte before a byte that is no trail
    { 936,
        "\xFF"
        "a",
        u"?a" },
    { 950, "\xA4", u"?" }, { CP_UTF8, "\xE6\xB8", u"\uFFFD" }, // truncated sequence
    { CP_UTF8, "\xC0\xAFx", u"\uFFFD\uFFFDx" }, // overlong form
    { CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // encoded surrogate
};

TEST(CodePage, BytesThatDoNotConvert)
{
    for (const BadRow& row : kBad) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(row.replaced, ToWide(row.cp, row.bytes));
        // No row has more than three bytes, so 16 units are plenty and a zero result cannot be
        // blamed on the buffer size.
        WCHAR w[16];
        SetLastError(0);
        EXPECT_EQ(0,
            MultiByteToWideChar(
                row.cp, MB_ERR_INVALID_CHARS, row.bytes.data(), static_cast<int>(row.bytes.size()), w, 16));
        EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
    }
}

TEST(CodePage, CharactersWithoutMapping)
{
    BOOL used = FALSE;
    EXPECT_EQ("a?b", ToBytes(936, u"a\u0E01b", nullptr, &used)); // Thai has no GBK form
    EXPECT_TRUE(used);
    EXPECT_EQ("a*b", ToBytes(936, u"a\u0E01b", "*", &used));
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // would otherwise become part of \xF6.
    EXPECT_EQ("a\xA1\xF6"
              "b",
        ToBytes(936, u"a\u0E01b", "\xA1\xF6", &used)); // a double-byte default
    // The character is two UTF-16 units, D83D DE00, yet it must give one '?' and not two.
    EXPECT_EQ("?", ToBytes(936, u"\U0001F600")); // one default for a surrogate pair
    EXPECT_EQ("?x", ToBytes(936, std::u16string(u"\xD800x"))); // lone surrogate
    EXPECT_EQ("x?", ToBytes(936, std::u16string(u"x\xDC00")));

    // UTF-8 without flags writes EF BF BD, the encoding of U+FFFD, for a lone surrogate. With
    // WC_ERR_INVALID_CHARS the same input fails below.
    EXPECT_EQ("\xEF\xBF\xBDx", ToBytes(CP_UTF8, std::u16string(u"\xD800x")));
    char buf[8];
    const char16_t lone[] = { 0xD800, u'x' };
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, buf, 8, nullptr, nullptr));
    EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
}

TEST(CodePage, LeadBytes)
{
    // The calls without a code page argument, and those given CP_ACP, depend on this value.
    EXPECT_EQ(936u, GetACP());
    EXPECT_FALSE(IsDBCSLeadByte(0x80));
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_TRUE(IsDBCSLeadByte(0xFE));
    EXPECT_FALSE(IsDBCSLeadByte(0xFF));
    // 0x5C can be the second byte of a pair in 936 but does not start one, so a backslash test
    // must know where characters begin.
    EXPECT_FALSE(IsDBCSLeadByte('\\'));
    EXPECT_TRUE(IsDBCSLeadByteEx(950, 0xA4));
    EXPECT_TRUE(IsDBCSLeadByteEx(CP_ACP, 0xCE));
    EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, 0xCE));
}

TEST(CodePage, CharNextAndPrevKeepPairsWhole)
{
    // a, 昞 (95 5C), \, b, lone lead byte at the end.
    const char s[] = "a\x95\x5C\\b\xCE";
    const char* p = s;
    std::vector<int> steps;
    // The offsets are a at 0, the pair at 1 and 2, the backslash at 3, b at 4 and the lone lead
    // byte at 5. The last step moves one byte, from 5 to 6, because a two-byte step would jump
    // over the terminator.
    while (*p) {
        p = CharNext(p);
        steps.push_back(static_cast<int>(p - s));
    }
    EXPECT_EQ((std::vector<int> { 1, 3, 4, 5, 6 }), steps);
    EXPECT_EQ(p, CharNext(p)); // stays on the terminator

    EXPECT_EQ(s + 5, CharPrev(s, s + 6));
    EXPECT_EQ(s + 3, CharPrev(s, s + 4));
    EXPECT_EQ(s + 1, CharPrev(s, s + 3)); // back over the pair, not onto its trail byte
    EXPECT_EQ(s, CharPrev(s, s + 1));
    EXPECT_EQ(s, CharPrev(s, s));
}

TEST(CodePage, WholeStringConversions)
{
    std::string out;
    // The result tells whether the conversion was free of loss, and out is replaced on each call.
    EXPECT_TRUE(host::GbkToUtf8("\xCE\xC2\xDC\xB0 ok", out));
    EXPECT_EQ("\xE6\xB8\xA9\xE9\xA6\xA8 ok", out);
    EXPECT_TRUE(host::Utf8ToGbk("\xE6\xB8\xA9\xE9\xA6\xA8 ok", out));
    EXPECT_EQ("\xCE\xC2\xDC\xB0 ok", out);

    // Unmappable characters become '?', and the loss is reported.
    EXPECT_FALSE(host::Utf8ToGbk("a\xE0\xB8\x81"
                                 "b\xF0\x9F\x98\x80",
        out));
    EXPECT_EQ("a?b?", out);
    EXPECT_FALSE(host::Utf8ToGbk("a\xFF"
                                 "b",
        out));
    EXPECT_EQ("a?b", out);
    EXPECT_FALSE(host::GbkToUtf8("x\xCE", out));
    EXPECT_EQ("x?", out);
    // With false as the third argument a bad byte empties out, so the "x?" left by the call before
    // must not survive.
    EXPECT_FALSE(host::GbkToUtf8("x\xCE", out, false));
    EXPECT_EQ("", out);

    EXPECT_TRUE(host::ConvertCodePage(950, 936, "\xA4\xA4", out));
    EXPECT_EQ("\xD6\xD0", out); // 中
    // The view carries its length, so the NUL in the middle is converted like other characters and
    // does not end the text.
    EXPECT_TRUE(host::GbkToUtf8(std::string_view("a\0b", 3), out));
    EXPECT_EQ(std::string("a\0b", 3), out);
    EXPECT_FALSE(host::ConvertCodePage(1234, 936, "a", out));
}

TEST(CodePage, LongTextCrossesChunks)
{
    std::string gbk;
    std::u16string wide;
    for (int i = 0; i < 3000; ++i) {
        // Each round adds 3 bytes, 9000 in all, so a split at a power of two can land inside a
        // pair: 4096 is 3 * 1365 + 1, just after a lead byte.
        gbk += "\xCE\xC2"
               "a";
        wide += u"\u6E29a";
    }
    gbk += "\xFF";
    wide += u"?";
    EXPECT_EQ(wide, ToWide(936, gbk));
    // Puts a character without a GBK form at the very end, so the replacement is also checked
    // after the long text in this direction.
    wide.back() = u'\u0E01';
    gbk.back() = '?';
    EXPECT_EQ(gbk, ToBytes(936, wide));
}

TEST(CodePageConcurrency, ThreadsConvertAtOnce)
{
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so each thread counts in its own
    // element and no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            // Odd threads use 936 and even ones 950, so conversions with different tables overlap
            // in time.
            const char* gbk = t % 2 ? "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE" : "\xA4\xA4\xA4\xE5";
            const UINT cp = t % 2 ? 936 : 950;
            const std::u16string want = t % 2 ? u"\u6E29\u99A8\u63D0\u793A" : u"\u4E2D\u6587";
            for (int i = 0; i < 2000; ++i) {
                WCHAR w[8];
                int n = MultiByteToWideChar(cp, 0, gbk, static_cast<int>(std::strlen(gbk)), w, 8);
                char b[16];
                int m = WideCharToMultiByte(cp, 0, w, n, b, sizeof(b), nullptr, nullptr);
                if (std::u16string(w, static_cast<size_t>(n)) != want || std::string(b, static_cast<size_t>(m)) != gbk)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    }
    // Joining comes before the counts are read, and it also keeps failures alive for as long as a
    // thread refers to it.
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(0, f);
}

} // namespace
