/*
 * Checks CString on GBK text, where the second byte of a character can equal an ASCII letter or a
 * backslash. Searching, trimming, replacing, case mapping and reversing must step over whole
 * characters, while indexes and lengths still count bytes. Most tests compare through Bytes, which
 * takes GetLength bytes, so embedded zeros and wrong lengths show up. Further tests cover indexes
 * out of range, null arguments, strings passed their own text, direct buffer access and the global
 * hook behind LoadString.
 */
#include "host/base/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// GBK characters whose trail byte is an ASCII byte: 昞 95 5C and 誠 D5 5C end in '\',
// 癆 B0 41 in 'A', 乤 81 61 in 'a', 妟 8A 7A in 'z'.
std::string Bytes(const CString& s) { return std::string(static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength())); }

// The expected values are byte indexes, or -1 when the character does not occur.
struct SearchRow {
    const char* text;
    char ch;
    int find;
    int reverseFind;
};

const SearchRow kSearch[] = {
    { "a\x95\x5C", '\\', -1, -1 },
    { "\x95\x5C\\x", '\\', 2, 2 },
    { "\\\x95\x5C", '\\', 0, 0 },
    { "C:\\\xD5\x5C\\f.ini", '\\', 2, 5 },
    { "\xB0\x41", 'A', -1, -1 },
    { "A\xB0\x41", 'A', 0, 0 },
    { "\x81\x61\x61", 'a', 2, 2 },
    { "\x8A\x7Az\x8A\x7A", 'z', 2, 2 },
    { "ab\x95", 'b', 1, 1 }, // lone lead byte at the end
    { "", 'a', -1, -1 },
};

TEST(CString, FindAndReverseFindSkipTrailBytes)
{
    for (const SearchRow& row : kSearch) {
        SCOPED_TRACE(row.text);
        CString s(row.text);
        EXPECT_EQ(row.find, s.Find(row.ch));
        EXPECT_EQ(row.reverseFind, s.ReverseFind(row.ch));
        // The same character as a one-character string, since the substring search must agree with
        // the character search.
        const char sub[2] = { row.ch, 0 };
        EXPECT_EQ(row.find, s.Find(sub));
    }
}

TEST(CString, FindWithStartAndSubstrings)
{
    // A double-byte character at 0, a backslash at 2, another double-byte character at 3 and a
    // backslash at 5, six bytes in all.
    CString s("\x95\x5C\\\x95\x5C\\");
    EXPECT_EQ(2, s.Find('\\', 1)); // a start on a trail byte does not make it a character
    EXPECT_EQ(5, s.Find('\\', 3));
    EXPECT_EQ(-1, s.Find('\\', 6));
    EXPECT_EQ(-1, s.Find('\\', 100));
    EXPECT_EQ(2, s.Find("\\", 1));
    // The bytes 5C 5C do occur at 1, but the first of them is a trail byte, so there is only one
    // real backslash.
    EXPECT_EQ(-1, CString("\x95\x5C\x5C").Find("\\\\"));
    EXPECT_EQ(-1,
        CString("\x95\x5C"
                "a")
            .Find("\\a"));
    EXPECT_EQ(1,
        CString("a\x95\x5C"
                "a")
            .Find("\x95\x5C"));
    EXPECT_EQ(4, CString("abcabc").Find("bc", 2));
    // An empty substring is found at the start index itself, up to and including the length 3, and
    // not beyond it.
    EXPECT_EQ(1, CString("abc").Find("", 1));
    EXPECT_EQ(3, CString("abc").Find("", 3));
    EXPECT_EQ(-1, CString("abc").Find("", 4));
    EXPECT_EQ(-1, CString("abc").Find(static_cast<LPCTSTR>(nullptr)));
    EXPECT_EQ(3, CString("\x95\x5C/\\x").FindOneOf("\\"));
    EXPECT_EQ(2, CString("\x95\x5C/\\x").FindOneOf("/\\"));
    EXPECT_EQ(1, CString("a\xD5\x5C\x95\x5C").FindOneOf("\x95\x5C\xD5\x5C")); // double-byte members match whole
    EXPECT_EQ(-1, CString("\x95\x5C").FindOneOf("\x5C"));
}

struct CaseRow {
    const char* text;
    const char* upper;
    const char* lower;
};

// Mapping a trail byte would turn one character into another: 81 61 would become 81 41. A lone
// lead byte at the end stays as it is.
const CaseRow kCase[] = {
    { "a\x81\x61"
      "b",
        "A\x81\x61"
        "B",
        "a\x81\x61"
        "b" },
    { "\xB0\x41Zz", "\xB0\x41ZZ", "\xB0\x41zz" },
    { "\x8A\x7A", "\x8A\x7A", "\x8A\x7A" },
    { "Mix\xC4\x61"
      "ed",
        "MIX\xC4\x61"
        "ED",
        "mix\xC4\x61"
        "ed" },
    { "end\x81", "END\x81", "end\x81" },
};

TEST(CString, CaseMappingLeavesTrailBytes)
{
    for (const CaseRow& row : kCase) {
        SCOPED_TRACE(row.text);
        CString up(row.text);
        CString low(row.text);
        EXPECT_EQ(std::string(row.upper), Bytes(up.MakeUpper()));
        EXPECT_EQ(std::string(row.lower), Bytes(low.MakeLower()));
    }
}

TEST(CString, CompareNoCaseTellsCharactersApart)
{
    EXPECT_EQ(0, CString("Hello").CompareNoCase("hELLO"));
    // Folding single bytes would make 61 and 41 equal and the two characters the same.
    EXPECT_NE(0, CString("\x81\x61").CompareNoCase("\x81\x41")); // 乤 is not 丄
    EXPECT_EQ(0,
        CString("\x81\x61"
                "A")
            .CompareNoCase("\x81\x61"
                           "a"));
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("b").Compare("a"), 0);
    // With signed char, CE would be negative and sort before 'a'.
    EXPECT_GT(CString("\xCE\xC2").Compare("a"), 0); // bytes compare unsigned
    EXPECT_EQ(0, CString().Compare(nullptr));
}

TEST(CString, OperatorsAndComparisons)
{
    CString a("ab");
    CString b = a + "c" + 'd';
    EXPECT_TRUE(b == "abcd");
    EXPECT_TRUE("abcd" == b);
    EXPECT_TRUE(b != a);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < "b");
    EXPECT_TRUE("a" < a);
    EXPECT_TRUE(b > a && b >= a && a <= b);
    b += a;
    b += 'x';
    // The argument points into the buffer that has to grow, so its text must survive the growth: 7
    // characters become 14.
    b += static_cast<LPCTSTR>(b); // appending itself
    EXPECT_EQ("abcdabxabcdabx", Bytes(b));
    EXPECT_EQ("x" + a, CString("xab"));
    EXPECT_EQ('y' + a, CString("yab"));
    EXPECT_EQ('b', a[1]);
    // Reading past the end gives 0, and the write at 9 below is ignored, so only index 0 changes.
    EXPECT_EQ(0, a.GetAt(5));
    a.SetAt(0, 'z');
    a.SetAt(9, 'q');
    EXPECT_EQ("zb", Bytes(a));
    // Source and target overlap in one buffer: "zb" from index 1 leaves "b".
    a = static_cast<LPCTSTR>(a) + 1; // assigning a tail of itself
    EXPECT_EQ("b", Bytes(a));
    a = 'c';
    EXPECT_EQ("c", Bytes(a));
    a = static_cast<LPCTSTR>(nullptr);
    EXPECT_TRUE(a.IsEmpty());

    EXPECT_EQ("---", Bytes(CString('-', 3)));
    EXPECT_EQ("", Bytes(CString('-', 0)));
    EXPECT_EQ("ab", Bytes(CString("abc", 2)));
    // A given length counts, not the first zero, so all three bytes are kept.
    EXPECT_EQ(std::string("a\0c", 3), Bytes(CString("a\0c", 3)));
    EXPECT_EQ("", Bytes(CString("abc", -1)));
    EXPECT_EQ("", Bytes(CString(static_cast<LPCTSTR>(nullptr))));
}

struct SliceRow {
    const char* what;
    CString result;
    const char* expected;
};

TEST(CString, MidLeftRightClampAtTheEdges)
{
    const CString s("abcdef");
    // A negative start counts as 0 without shortening the count, so Mid(-1, 2) gives "ab". For
    // Mid(2, INT_MAX) the sum of start and count would overflow an int, so the count has to be
    // limited by what is left after the start.
    const SliceRow rows[] = {
        { "Mid(2)", s.Mid(2), "cdef" },
        { "Mid(2, 2)", s.Mid(2, 2), "cd" },
        { "Mid(-1, 2)", s.Mid(-1, 2), "ab" },
        { "Mid(4, 100)", s.Mid(4, 100), "ef" },
        { "Mid(6)", s.Mid(6), "" },
        { "Mid(10)", s.Mid(10), "" },
        { "Mid(1, -5)", s.Mid(1, -5), "" },
        { "Mid(2, INT_MAX)", s.Mid(2, 0x7FFFFFFF), "cdef" },
        { "Left(2)", s.Left(2), "ab" },
        { "Left(-1)", s.Left(-1), "" },
        { "Left(100)", s.Left(100), "abcdef" },
        { "Right(2)", s.Right(2), "ef" },
        { "Right(0)", s.Right(0), "" },
        { "Right(-3)", s.Right(-3), "" },
        { "Right(100)", s.Right(100), "abcdef" },
        { "SpanIncluding",
            CString("aab\x95\x5C"
                    "c")
                .SpanIncluding("ab\x95\x5C"),
            "aab\x95\x5C" },
        { "SpanIncluding trail", CString("\\\x95\x5C").SpanIncluding("\\"), "\\" },
        { "SpanExcluding", CString("key=value").SpanExcluding("=;"), "key" },
        { "SpanExcluding trail", CString("\x95\x5Cx\\y").SpanExcluding("\\"), "\x95\x5Cx" },
        { "SpanExcluding none", CString("abc").SpanExcluding("\\"), "abc" },
    };
    for (const SliceRow& row : rows)
        EXPECT_EQ(std::string(row.expected), Bytes(row.result)) << row.what;
}

TEST(CString, TrimTable)
{
    struct Row {
        const char* text;
        int kind; // 0 blanks, 1 one byte, 2 a set
        const char* arg;
        const char* both;
        const char* left;
        const char* right;
    };
    // Trimming on the right must know where characters begin, since a 5C at the end may be a trail
    // byte. A set is matched by whole characters too: 95 5C in the set removes that character,
    // while a lone 5C leaves D5 5C alone.
    const Row rows[] = {
        { " \t a b \r\n", 0, nullptr, "a b", "a b \r\n", " \t a b" },
        { "   ", 0, nullptr, "", "", "" },
        { "", 0, nullptr, "", "", "" },
        { "\\\\C:\\\x95\x5C\\\\", 1, "\\", "C:\\\x95\x5C", "C:\\\x95\x5C\\\\", "\\\\C:\\\x95\x5C" },
        { "\x95\x5C", 1, "\\", "\x95\x5C", "\x95\x5C", "\x95\x5C" },
        { "xx\x95\x5Cxx", 1, "x", "\x95\x5C", "\x95\x5Cxx", "xx\x95\x5C" },
        { "/\\ a\x95\x5C/ ", 2, "\\/ ", "a\x95\x5C", "a\x95\x5C/ ", "/\\ a\x95\x5C" },
        { "\x95\x5C"
          "a\x95\x5C",
            2, "\x95\x5C", "a", "a\x95\x5C",
            "\x95\x5C"
            "a" },
        { "\xD5\x5C"
          "a",
            2, "\x5C",
            "\xD5\x5C"
            "a",
            "\xD5\x5C"
            "a",
            "\xD5\x5C"
            "a" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        CString both(row.text), left(row.text), right(row.text);
        if (row.kind == 0) {
            both.Trim();
            left.TrimLeft();
            right.TrimRight();
        } else if (row.kind == 1) {
            both.Trim(row.arg[0]);
            left.TrimLeft(row.arg[0]);
            right.TrimRight(row.arg[0]);
        } else {
            both.Trim(row.arg);
            left.TrimLeft(row.arg);
            right.TrimRight(row.arg);
        }
        EXPECT_EQ(std::string(row.both), Bytes(both));
        EXPECT_EQ(std::string(row.left), Bytes(left));
        EXPECT_EQ(std::string(row.right), Bytes(right));
    }
}

TEST(CString, ReplaceAndRemove)
{
    CString path("a\\\x95\x5C\\b");
    EXPECT_EQ(2, path.Replace('\\', '/'));
    EXPECT_EQ("a/\x95\x5C/b", Bytes(path));
    // Replacing a character by itself counts as no replacement, although the text has two slashes.
    EXPECT_EQ(0, path.Replace('/', '/'));

    // Only the last byte is a real backslash, so one is doubled and the character before it stays
    // whole.
    CString s("\x95\x5C\\");
    EXPECT_EQ(1, s.Replace("\\", "\\\\"));
    EXPECT_EQ("\x95\x5C\\\\", Bytes(s));
    EXPECT_EQ(0,
        CString("\x95\x5C"
                "a")
            .Replace("\\a", "X"));

    CString t("abXabXab");
    // The text grows from 8 to 29 bytes, three times 9 and the two X, so the result does not fit
    // in the old length.
    EXPECT_EQ(3, t.Replace("ab", "long text"));
    EXPECT_EQ("long textXlong textXlong text", Bytes(t));
    EXPECT_EQ(2, t.Replace("X", ""));
    EXPECT_EQ(0, t.Replace("", "y"));
    EXPECT_EQ(0, t.Replace(nullptr, "y"));
    CString u("aaa");
    // The match takes the first two letters and the search goes on behind them, where a single "a"
    // is left.
    EXPECT_EQ(1, u.Replace("aa", "a")); // no rescan of what was put in
    EXPECT_EQ("aa", Bytes(u));

    CString r("\\a\x95\x5C\\");
    EXPECT_EQ(2, r.Remove('\\'));
    EXPECT_EQ("a\x95\x5C", Bytes(r));
}

TEST(CString, InsertDeleteReverse)
{
    CString s("ace");
    // Insert returns the new length and moves an index out of range to the nearer end: 100
    // appends, -5 puts the character first.
    EXPECT_EQ(4, s.Insert(1, 'b'));
    EXPECT_EQ(5, s.Insert(3, "d"));
    EXPECT_EQ(6, s.Insert(100, "f"));
    EXPECT_EQ(7, s.Insert(-5, '_'));
    EXPECT_EQ("_abcdef", Bytes(s));
    EXPECT_EQ(6, s.Delete(0));
    // A count that is too large stops at the end, leaving "abcd". A start past the end or a
    // negative count removes nothing, and the start -3 counts as 0, so "ab" goes and "cd" is left.
    EXPECT_EQ(4, s.Delete(4, 100));
    EXPECT_EQ(4, s.Delete(10, 2));
    EXPECT_EQ(4, s.Delete(1, -1));
    EXPECT_EQ(2, s.Delete(-3, 2));
    EXPECT_EQ("cd", Bytes(s));

    // Characters are reversed, not bytes: 95 5C keeps its order inside the result.
    CString r("ab\x95\x5C"
              "c");
    EXPECT_EQ("c\x95\x5C"
              "ba",
        Bytes(r.MakeReverse()));
    CString odd("x\x95");
    EXPECT_EQ("\x95x", Bytes(odd.MakeReverse()));
}

TEST(CString, FormatAnyLength)
{
    // Long enough that a small fixed buffer inside Format would cut it.
    std::string big(5000, 'x');
    CString s;
    s.Format("[%s] %d %05.1f %c", big.c_str(), -42, 3.14159, 'q');
    EXPECT_EQ("[" + big + "] -42 003.1 q", Bytes(s));

    // The old text must stay readable until the new one is complete. Its length is 5000 and two
    // brackets, 12 for the other values, and 5 for "|tail".
    s.Format("%s|%s", static_cast<LPCTSTR>(s), "tail"); // its own text as an argument
    EXPECT_EQ(5000 + 2 + 12 + 5, s.GetLength());
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());

    CString a("id=");
    a.AppendFormat("%u,%s", 7u, "\xCE\xC2");
    a.AppendFormat("%s", big.c_str());
    EXPECT_EQ("id=7,\xCE\xC2" + big, Bytes(a));
}

TEST(CString, BufferAccess)
{
    CString s;
    char* p = s.GetBuffer(MAX_PATH);
    std::strcpy(p, "C:\\game");
    // The text was written behind the string's back, so the length is counted again up to the
    // terminator.
    s.ReleaseBuffer();
    EXPECT_EQ("C:\\game", Bytes(s));

    // A smaller request keeps the text; ReleaseBuffer with a length cuts it.
    p = s.GetBuffer(0);
    EXPECT_STREQ("C:\\game", p);
    p[2] = '/';
    s.ReleaseBuffer(4);
    EXPECT_EQ("C:/g", Bytes(s));
    s.ReleaseBuffer(100); // never past what is there
    EXPECT_EQ(4, s.GetLength());

    // The length becomes 3 at once, which cuts "C:/g" to "C:/" before the first letter is changed.
    p = s.GetBufferSetLength(3);
    EXPECT_EQ(3, s.GetLength());
    p[0] = 'x';
    s.ReleaseBuffer();
    EXPECT_EQ("x:/", Bytes(s));

    p = s.GetBuffer(10);
    // A request for 10 characters has to give 11 bytes, and all of them are used here.
    std::memcpy(p, "0123456789", 11); // the terminator fits too
    s.ReleaseBuffer();
    EXPECT_EQ("0123456789", Bytes(s));

    EXPECT_EQ(static_cast<LPCTSTR>(s), s.LockBuffer());
    s.UnlockBuffer();
}

// Knows the id 7 only and leaves str alone on failure, so the emptied string in the test below is
// LoadString's own doing.
BOOL LoadTestString(UINT nID, CString& str)
{
    if (nID != 7)
        return FALSE;
    str = "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE";
    return TRUE;
}

TEST(CString, LoadStringThroughTheHook)
{
    CString s("old");
    // Needs the hook to be null, so a test that sets it has to clear it again.
    EXPECT_FALSE(s.LoadString(7)); // no resource library yet
    EXPECT_TRUE(s.IsEmpty());

    host::g_pfnLoadString = LoadTestString;
    EXPECT_TRUE(s.LoadString(7));
    EXPECT_EQ("\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", Bytes(s));
    EXPECT_FALSE(s.LoadString(8));
    EXPECT_TRUE(s.IsEmpty());
    // A pointer value this small is taken as a resource id and loaded through the hook; reading it
    // as an address would crash.
    CString fromId(reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(7))); // MAKEINTRESOURCE
    EXPECT_EQ("\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE", Bytes(fromId));
    host::g_pfnLoadString = nullptr;
}

} // namespace
