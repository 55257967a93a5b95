/*
 * Pins down the text, path and directory helpers, mostly through tables of input and expected
 * result. The text tests need no set-up; the file tests use a fixture that makes a temporary
 * folder the program folder, against which relative paths are resolved. Much of the tables is
 * about limits and odd input: overflow, empty and null strings, and double-byte characters whose
 * second byte looks like a letter or a backslash.
 */
#include "platform/Utilities.h"

#include "host/sys/file.h"
#include "host/sys/path.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using testing_host::TempFolder;

namespace {

// Hexadecimal and decimal overflow differently. Hex digits fill 32 bits and wrap, so 0xFFFFFFFF is
// -1; decimal values stop at INT_MAX or INT_MIN. Parsing ends at the first character that doesn't
// fit, so "0x1g" gives 1 and a bare "0x" gives 0.
TEST(Utilities, ParseIntAuto)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        { "0x1F", 31 },
        { "0x1f", 31 },
        { "0X1F", 31 },
        { "0x1g", 1 },
        { "0x", 0 },
        { "12ab", 12 },
        { "  -7", -7 },
        { "", 0 },
        { "abc", 0 },
        { "0xFFFFFFFF", -1 },
        { "0x123456789", 0x23456789 }, // more than eight digits wrap
        { "0x80000000", INT_MIN },
        { "2147483647", INT_MAX },
        { "2147483648", INT_MAX },
        { "99999999999999999999999", INT_MAX },
        { "-2147483648", INT_MIN },
        { "-2147483649", INT_MIN },
        { "-99999999999999999999999", INT_MIN },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIntAuto(c.text), c.value) << c.text;
    EXPECT_EQ(ParseIntAuto(nullptr), 0);
}

TEST(Utilities, ParseVersionString)
{
    struct Case {
        const char* text;
        DWORD value;
    } cases[] = {
        { "2.6.0.13", 0x0206000Du },
        { "v2.6", 0x02060000u },
        { "ver 3", 0x03000000u },
        { "1.2.3.4.5", 0x01020304u },
        { "256.257.0.1", 0x00010001u },
        { "99999999999.1", 0xFF010000u },
        { "2.6a.7", 0x02060000u },
        { "2..6", 0x02000600u },
        { ",2.6", 0 }, // a comma stops the skipping before any digit
        { "", 0 },
        { "none", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersionString(c.text), c.value) << c.text;
    EXPECT_EQ(ParseVersionString(nullptr), 0u);
}

// The returned pointer stands just behind the number and is passed to the next call. Called at the
// end of the text, the function returns null, which is the signal to stop a loop.
TEST(Utilities, ParseNextIntWalksAList)
{
    char text[] = " ,7,8";
    int v = 0;
    char* p = ParseNextInt(text, &v);
    EXPECT_EQ(v, 7);
    p = ParseNextInt(p, &v);
    EXPECT_EQ(v, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, '\0');
    EXPECT_EQ(ParseNextInt(p, &v), nullptr);

    char list[] = "1, 2,3 99999999999,-4";
    // Blanks and commas separate alike, and a number that is too large becomes INT_MAX without
    // disturbing the one after it.
    const int expect[] = { 1, 2, 3, INT_MAX, -4 };
    p = list;
    for (int e : expect) {
        p = ParseNextInt(p, &v);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(v, e);
    }
    EXPECT_EQ(*p, '\0');

    char blanks[] = "  , ";
    v = 42;
    p = ParseNextInt(blanks, &v);
    EXPECT_EQ(v, 42); // nothing read: left alone
    // The pointer is the end of the text and not null, so a non-null result alone doesn't mean
    // that a number was stored.
    EXPECT_EQ(p, blanks + 4);
    EXPECT_EQ(ParseNextInt(nullptr, &v), nullptr);
}

// Cuts at the last backslash or colon and drops that character too, so "C:y" leaves "C". A name
// without either becomes empty, and the call still succeeds.
TEST(Utilities, CutFileName)
{
    struct Case {
        const char* path;
        const char* cut;
    } cases[] = {
        { "C:\\x\\y.exe", "C:\\x" },
        { "C:y", "C" },
        { "name.txt", "" },
        { "a\\\x95\x5c.txt", "a" }, // the character's trail byte 0x5C is not a backslash
        { "C:\\", "C:" },
    };
    for (const Case& c : cases) {
        char buf[64];
        // The function shortens its argument in place, so it needs a writable copy of the literal.
        std::strcpy(buf, c.path);
        EXPECT_TRUE(CutFileName(buf));
        EXPECT_STREQ(buf, c.cut) << c.path;
    }
    EXPECT_FALSE(CutFileName(nullptr));
}

TEST(Utilities, StrStrNoCase)
{
    const char* text = "Skin\\Back.BMP";
    EXPECT_EQ(StrStrNoCase(text, ".bmp"), text + 9);
    EXPECT_EQ(StrStrNoCase(text, "SKIN"), text);
    EXPECT_EQ(StrStrNoCase(text, "gif"), nullptr);
    EXPECT_EQ(StrStrNoCase(text, ""), text);
    EXPECT_EQ(StrStrNoCase(nullptr, "a"), nullptr);
    // the trail byte 'A' of a GBK character is neither folded nor matched
    const char* gbk = "\x81\x41"
                      "a";
    // The bytes are 81 41 61. The match is the single letter at offset 2, not the 41 that belongs
    // to the double-byte character.
    EXPECT_EQ(StrStrNoCase(gbk, "A"), gbk + 2);
    EXPECT_EQ(StrStrNoCase("\x81\x41", "\x81\x61"), nullptr);
    // only the first 1023 characters are searched
    std::string longText(1100, 'a');
    longText += ".bmp";
    EXPECT_EQ(StrStrNoCase(longText.c_str(), ".bmp"), nullptr);
    // 1019 + 4 = 1023, so the match ends exactly on the last character that is searched.
    std::string nearEnd(1019, 'a');
    nearEnd += ".bmp";
    EXPECT_EQ(StrStrNoCase(nearEnd.c_str(), ".BMP"), nearEnd.c_str() + 1019);
}

// The start value is the highest position at which a match may begin. The two matches are at 5 and
// 16: starting at 16 finds 16, starting at 15 falls back to 5, and a start beyond the end is taken
// as the end.
TEST(Utilities, ReverseFindSubstringAsTheRelayPortLookupUsesIt)
{
    struct Case {
        const char* text;
        int start; // -1: from the end
        int found;
    } cases[] = {
        { "c:\\zk\\share\\game\\share\\mj", -1, 16 },
        { "c:\\zk\\share\\game\\share\\mj", 16, 16 },
        { "c:\\zk\\share\\game\\share\\mj", 15, 5 },
        { "c:\\zk\\share\\game\\share\\mj", 1000, 16 },
        { "c:\\zk\\game\\mj", -1, -1 },
        { "\\share\\mj", -1, -1 }, // position 0 is never taken
        { "x\\share", -1, 1 },
        { "\\sha", -1, -1 },
    };
    for (const Case& c : cases) {
        // The -1 is a shorthand of this table; the function itself receives the text's length.
        int start = c.start < 0 ? static_cast<int>(std::strlen(c.text)) : c.start;
        EXPECT_EQ(ReverseFindSubstring(c.text, "\\share", start), c.found) << c.text << " " << c.start;
    }
    // An empty pattern is not found here, whereas StrStrNoCase returns the start of the text for
    // it.
    EXPECT_EQ(ReverseFindSubstring("abc", "", 3), -1);
    EXPECT_EQ(ReverseFindSubstring(nullptr, "a", 3), -1);
}

// Redirects the module folder to a fresh temporary one for the length of a test. TearDown clears
// the setting, which would otherwise name a folder of a finished test.
class UtilitiesFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.Ok());
        host::SetModuleFolderForTest(m_tmp.Path().c_str());
    }
    void TearDown() override { host::SetModuleFolderForTest(nullptr); }
    TempFolder m_tmp;
};

TEST_F(UtilitiesFiles, ExeDirIsTheProgramFolder)
{
    char dir[MAX_PATH];
    GetExeDir(dir);
    // GetExeDir answers in Windows form, so the host path is converted before the comparison.
    EXPECT_EQ(std::string(dir), host::ToWindowsPath(m_tmp.Path()));
    EXPECT_TRUE(IsDirectory(dir));
}

TEST_F(UtilitiesFiles, ExistenceChecks)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "Dir"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "Dir/f.txt", "x"));
    // The folder was created as "Dir": the lookup is relative to the program folder and ignores
    // case.
    EXPECT_TRUE(IsDirectory("dir"));
    EXPECT_TRUE(IsDirectory("C:"));
    EXPECT_FALSE(IsDirectory("dir\\F.TXT"));
    EXPECT_FALSE(IsDirectory(""));
    EXPECT_FALSE(IsDirectory(nullptr));
    EXPECT_TRUE(FileExists("dir\\F.TXT"));
    // A directory counts as existing too, so telling a file from a folder takes IsDirectory.
    EXPECT_TRUE(FileExists("DIR"));
    EXPECT_FALSE(FileExists("dir\\g.txt"));
    EXPECT_FALSE(FileExists(nullptr));
}

TEST_F(UtilitiesFiles, CreateDirectoryTreeUnderTheProgramFolder)
{
    char dir[MAX_PATH];
    GetExeDir(dir);
    std::string tree = std::string(dir) + "\\Share\\Sub\\Deep";
    EXPECT_TRUE(CreateDirectoryTree(tree.c_str()));
    EXPECT_TRUE(IsDirectory(tree.c_str()));
    EXPECT_TRUE(TempFolder::Exists(m_tmp / "Share/Sub/Deep"));
    // again, with other letter cases and a final backslash: nothing new
    std::string again = std::string(dir) + "\\share\\SUB\\deep\\";
    EXPECT_TRUE(CreateDirectoryTree(again.c_str()));
    // The host path check does tell the cases apart, so this proves that the existing "Share" was
    // used again and no second folder was made.
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "share"));
    // relative, and with a GBK character whose trail byte is 0x5C
    EXPECT_TRUE(CreateDirectoryTree("rel\\\x95\x5c\\x"));
    EXPECT_TRUE(TempFolder::Exists(m_tmp / "rel/\xe6\x98\x9e/x"));

    // A plain file stands where a folder is needed, so the tree below it can't be made.
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "file", "x"));
    EXPECT_FALSE(CreateDirectoryTree("file\\sub"));
    EXPECT_FALSE(CreateDirectoryTree(""));
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    // 2 + 258 = 260 characters, which leaves no room for the zero in a MAX_PATH buffer. The
    // refusal comes before the first level is made, as the missing "a" shows.
    std::string tooLong = "a\\" + std::string(258, 'b');
    EXPECT_FALSE(CreateDirectoryTree(tooLong.c_str()));
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "a"));
}

} // namespace
