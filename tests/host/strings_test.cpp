/*
 * The Win32 and C runtime string functions of the host are checked against fixed results: bounded
 * copies, comparisons, case mapping, number conversion and formatting. The cases sit on the edges,
 * such as null pointers, zero sizes, double-byte characters and full buffers. One buffer often
 * passes through several calls, so the order of the checks matters.
 */
#include "host/base/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

TEST(Strings, CopiesAlwaysTerminate)
{
    char buf[6];
    std::memset(buf, 'x', sizeof(buf));
    // The size counts the terminator: 6 leaves room for five characters.
    EXPECT_EQ(buf, lstrcpyn(buf, "abcdefgh", sizeof(buf)));
    EXPECT_STREQ("abcde", buf);
    EXPECT_STREQ("", lstrcpyn(buf, "abc", 1));
    buf[0] = 'q';
    lstrcpyn(buf, "abc", 0); // nothing written
    EXPECT_EQ('q', buf[0]);
    EXPECT_STREQ("", lstrcpyn(buf, nullptr, 4));

    EXPECT_STREQ("ab", lstrcpy(buf, "ab"));
    EXPECT_STREQ("abcd", lstrcat(buf, "cd"));
    // A null source leaves the buffer as it was, which the length of 4 below relies on.
    EXPECT_EQ(nullptr, lstrcpy(buf, nullptr));
    EXPECT_EQ(4, lstrlen(buf));
    EXPECT_EQ(0, lstrlen(nullptr));
}

TEST(Strings, Comparisons)
{
    EXPECT_EQ(0, lstrcmp("abc", "abc"));
    EXPECT_LT(lstrcmp("abc", "abd"), 0);
    // Bytes compare as unsigned: 0xCE is 206, above 'z' at 122.
    EXPECT_GT(lstrcmp("\xCE\xC2", "z"), 0);
    EXPECT_EQ(0, lstrcmp(nullptr, ""));
    EXPECT_LT(lstrcmp(nullptr, "a"), 0);

    EXPECT_EQ(0, lstrcmpi("Game.INI", "game.ini"));
    EXPECT_EQ(0, _stricmp("ABC", "abc"));
    EXPECT_LT(_stricmp("_", "a"), 0); // compared as lower case, as the C runtime does
    EXPECT_NE(0, _stricmp("\x81\x61", "\x81\x41")); // different characters, trail bytes differ in case only
    EXPECT_NE(0, _stricmp("\xB0\x41", "\xB0\x61"));
    // The literals are split because a hex escape takes every hex digit after it; joined, "\x41A"
    // would be one escape.
    EXPECT_EQ(0,
        _stricmp("\xB0\x41"
                 "A",
            "\xB0\x41"
            "a"));
    EXPECT_EQ(0, _strnicmp("ABCx", "abcy", 3));
    EXPECT_NE(0, _strnicmp("ABCx", "abcy", 4));
    EXPECT_EQ(0, _strnicmp("a", "b", 0));
}

TEST(Strings, CaseMappingIsLeadByteAware)
{
    // 0x61 and 0x41 are second halves of characters here and must not change case; the last 0x95
    // has no second half and stays.
    char s[] = "ab\x81\x61\xB0\x41Zz\x95";
    EXPECT_STREQ("AB\x81\x61\xB0\x41ZZ\x95", _strupr(s));
    EXPECT_STREQ("ab\x81\x61\xB0\x41zz\x95", _strlwr(s));
    EXPECT_EQ(nullptr, _strupr(nullptr));
}

TEST(Strings, IntegerToText)
{
    struct Row {
        int value;
        int radix;
        const char* text;
    };
    // A minus sign appears in radix 10 alone; elsewhere the 32 bits are read as unsigned, so -8 is
    // 0xFFFFFFF8, octal 37777777770. A radix outside 2 to 36 gives an empty text.
    const Row rows[] = {
        { 0, 10, "0" },
        { -123, 10, "-123" },
        { INT_MIN, 10, "-2147483648" },
        { INT_MAX, 10, "2147483647" },
        { -1, 16, "ffffffff" },
        { 255, 16, "ff" },
        { 5, 2, "101" },
        { INT_MIN, 2, "10000000000000000000000000000000" },
        { 35, 36, "z" },
        { -8, 8, "37777777770" },
        { 12, 1, "" },
        { 12, 37, "" },
    };
    for (const Row& row : rows) {
        char buf[40];
        EXPECT_STREQ(row.text, _itoa(row.value, buf, row.radix)) << row.value << " radix " << row.radix;
        EXPECT_STREQ(row.text, _ltoa(row.value, buf, row.radix));
    }
}

TEST(Strings, WsprintfStopsAt1024)
{
    char buf[2048];
    EXPECT_EQ(10, wsprintf(buf, "%s=%d", "count", 1234));
    EXPECT_STREQ("count=1234", buf);

    std::string big(3000, 'y');
    std::memset(buf, 'x', sizeof(buf));
    // 1023 characters and the terminator fill indexes 0 to 1023.
    EXPECT_EQ(1023, wsprintf(buf, "%s", big.c_str()));
    EXPECT_EQ(1023u, std::strlen(buf));
    EXPECT_EQ('x', buf[1024]); // nothing past the limit
}

} // namespace
