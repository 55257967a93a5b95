/*
 * Pins down how the host's private profile calls read, list, write and cache INI files. The tests
 * put files into a temporary folder and reach them by bare names, often in another case than on
 * disk. The parameterised tests run once with CR LF and once with LF line ends over the same
 * kLines text. The later ones look at when a parsed copy may be reused: a change that no file
 * check can see is missed if made from outside, but must be noticed when it goes through the
 * host's own file calls. The last test reads from several threads while the file is rewritten.
 */
#include "host/sys/profile.h"

#include "host/sys/crt.h"
#include "host/sys/file.h"
#include "BackgroundLoop.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testing_host::TempFolder;

namespace {

// Lines of a test INI; joined with CR LF or LF.
const char* const kLines[] = {
    "; a comment line",
    "[Main]",
    "  Name = Zhang San ",
    "Quoted=\"  padded  \"",
    "Single='x'",
    "Half=\"abc",
    "Url=http://host/a;b ; not a comment",
    "Empty=",
    "  ;Hidden=1",
    "dup=first",
    "DUP=second",
    "",
    "[main]",
    "Late=1",
    "[ Other ]",
    "Color=0x1F",
    "Neg=-5",
    "Big=99999999999",
    "[\x81\x5d"
    "X]", // a GBK character whose trail byte is ']'
    "k=in 81 5D",
    "[\x81\x41]", // trail byte 'A' is not a letter to fold
    "k=in 81 41",
};

// Names each followed by a NUL, as the listings give them.
std::string List(std::initializer_list<const char*> names)
{
    // The NUL is appended as a character, so it counts in the size; comparing with a returned
    // length therefore checks the terminators too.
    std::string out;
    for (const char* n : names)
        out += std::string(n) + '\0';
    return out;
}

// The last line gets its line end as well.
std::string Join(const char* eol)
{
    std::string text;
    for (const char* line : kLines)
        text += std::string(line) + eol;
    return text;
}

// The parameter is the line end, so each TEST_P below runs once per style.
class ProfileTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.Ok()); }
    std::string Get(
        const char* section, const char* key, const char* def = "def", DWORD size = 256, const char* file = "Theme.INI")
    {
        // The buffer is filled with '#' first, so the check of buf[n] catches a call that returns
        // a length without writing the terminator. Size must not exceed 256, the real length of
        // buf. The string is built from n rather than up to the first NUL, which keeps lists of
        // names whole.
        char buf[256];
        std::memset(buf, '#', sizeof buf);
        DWORD n = GetPrivateProfileString(section, key, def, buf, size, file);
        std::string s(buf, std::min<size_t>(n, sizeof buf));
        EXPECT_EQ(buf[n], '\0');
        return s;
    }
    TempFolder m_tmp;
};

TEST_P(ProfileTest, ReadsValuesByTheRules)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "theme.ini", Join(GetParam())));
    // What the table fixes: names match without regard to case, blanks around a name or value are
    // dropped, and one matching pair of quotes is removed while a lone quote stays. A semicolon
    // starts a comment only at the front of a line. The first of two equal keys or sections wins.
    // In a two-byte character the trail byte is neither a bracket nor a letter, so 81 61 doesn't
    // match the section 81 41.
    struct Case {
        const char* section;
        const char* key;
        const char* expect;
    } cases[] = {
        { "main", "NAME", "Zhang San" },
        { "MAIN", "quoted", "  padded  " },
        { "Main", "Single", "x" },
        { "Main", "Half", "\"abc" },
        { "Main", "Url", "http://host/a;b ; not a comment" },
        { "Main", "Empty", "" },
        { "Main", "Hidden", "def" },
        { "Main", ";Hidden", "def" },
        { "Main", "dup", "first" },
        { "Main", "Late", "def" }, // the first of two sections wins
        { "other", "color", "0x1F" },
        { "Nowhere", "Name", "def" },
        { "Main", "Nothing", "def" },
        { "\x81\x5d"
          "X",
            "k", "in 81 5D" },
        { "\x81\x41", "k", "in 81 41" },
        { "\x81\x61", "k", "def" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.expect) << c.section << "/" << c.key;
    EXPECT_EQ(Get("Main", "Name", "def", 256, "missing.ini"), "def");
    // A null default acts as an empty one.
    EXPECT_EQ(Get("Main", "Nothing", nullptr), "");
}

TEST_P(ProfileTest, TruncatesToTheBuffer)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "theme.ini", Join(GetParam())));
    char buf[16];
    // The size includes the terminator: 5 leaves room for 4 characters, and "Zhang San" with its 9
    // needs exactly 10.
    EXPECT_EQ(GetPrivateProfileString("Main", "Name", "", buf, 5, "theme.ini"), 4u);
    EXPECT_STREQ(buf, "Zhan");
    EXPECT_EQ(GetPrivateProfileString("Main", "Name", "", buf, 10, "theme.ini"), 9u);
    EXPECT_STREQ(buf, "Zhang San");
    EXPECT_EQ(GetPrivateProfileString("Main", "Name", "", buf, 1, "theme.ini"), 0u);
    EXPECT_STREQ(buf, "");
    // The default is cut by the same rule as a value from the file.
    EXPECT_EQ(GetPrivateProfileString("Main", "None", "default", buf, 4, "theme.ini"), 3u);
    EXPECT_STREQ(buf, "def");
    // With size 0 there is no room even for a terminator, so only the returned 0 is checked.
    EXPECT_EQ(GetPrivateProfileString("Main", "Name", "", buf, 0, "theme.ini"), 0u);
}

TEST_P(ProfileTest, ListsSectionsKeysAndLines)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "theme.ini", Join(GetParam())));
    // The second [main] isn't listed again, and names keep the spelling of their first appearance,
    // in file order.
    std::string sections = List({ "Main", "Other",
        "\x81\x5d"
        "X",
        "\x81\x41" });
    // The returned length counts the NUL behind each name but not the extra one that closes the
    // list: 5 + 6 + 4 + 3 = 18 here.
    EXPECT_EQ(Get(nullptr, nullptr), sections);
    char buf[256];
    EXPECT_EQ(GetPrivateProfileSectionNames(buf, sizeof buf, "theme.ini"), sections.size());
    EXPECT_EQ(buf[sections.size()], '\0');
    // The commented-out Hidden and the second DUP are left out, and so is Late, which stands in
    // the second [main].
    std::string keys = List({ "Name", "Quoted", "Single", "Half", "Url", "Empty", "dup" });
    EXPECT_EQ(Get("MAIN", nullptr), keys);
    // cut: two terminators, result size - 2
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buf, 8, "theme.ini"), 6u);
    // "Main" and its NUL take 5 of the 8 bytes and the closing pair takes 2, so just the "O" of
    // the next name fits, which makes 6.
    EXPECT_EQ(std::string(buf, 8), std::string("Main\0O\0\0", 8));
    EXPECT_EQ(GetPrivateProfileString("Nowhere", nullptr, "", buf, 8, "theme.ini"), 0u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buf, 8, "missing.ini"), 0u);

    DWORD n = GetPrivateProfileSection("other", buf, sizeof buf, "theme.ini");
    std::string lines = List({ "Color=0x1F", "Neg=-5", "Big=99999999999" });
    EXPECT_EQ(std::string(buf, n), lines);
    EXPECT_EQ(buf[n], '\0');
}

TEST_P(ProfileTest, ReadsNumbers)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "theme.ini", Join(GetParam())));
    EXPECT_EQ(GetPrivateProfileInt("Other", "Color", 7, "theme.ini"), 31u);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Other", "Neg", 7, "theme.ini")), -5);
    // A key with text that isn't a number gives 0; the default is used only when the key is
    // missing or its value is empty, as the next two lines show.
    EXPECT_EQ(GetPrivateProfileInt("Main", "Name", 7, "theme.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileInt("Main", "Empty", 7, "theme.ini"), 7u);
    EXPECT_EQ(GetPrivateProfileInt("Main", "None", 7, "theme.ini"), 7u);
    // The result is unsigned, so a default of -1 comes back as 0xFFFFFFFF.
    EXPECT_EQ(GetPrivateProfileInt("Main", "None", -1, "missing.ini"), 0xFFFFFFFFu);
    // Too large a number keeps its low 32 bits: 99999999999 becomes 1215752191.
    EXPECT_EQ(GetPrivateProfileInt("Other", "Big", 7, "theme.ini"), static_cast<UINT>(99999999999ull));
}

TEST_P(ProfileTest, WritesKeepOtherLines)
{
    const std::string eol = GetParam();
    auto text = [&](std::initializer_list<const char*> lines) {
        std::string t;
        for (const char* l : lines)
            t += std::string(l) + eol;
        return t;
    };
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "cfg.ini", text({ "; top", "[A]", "x = 1", "y=2", "", "[B]", "z=3" })));
    const char* file = "CFG.ini";
    // The file has "x = 1": the key found keeps its own spelling, but the line is rewritten
    // without blanks around the equals sign.
    ASSERT_TRUE(WritePrivateProfileString("a", "X", "10", file));
    // A new key goes after the section's last filled line, ahead of the blank line that sets off
    // [B]. A new section goes to the end of the file.
    ASSERT_TRUE(WritePrivateProfileString("a", "new", "n", file));
    ASSERT_TRUE(WritePrivateProfileString("C", "k", "v;w", file));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "cfg.ini"),
        text({ "; top", "[A]", "x=10", "y=2", "new=n", "", "[B]", "z=3", "[C]", "k=v;w" }));
    EXPECT_EQ(Get("A", "x", "", 256, file), "10");
    EXPECT_EQ(Get("c", "K", "", 256, file), "v;w");

    // A null value deletes the key, and a null key deletes the whole section. Deleting what isn't
    // there counts as success.
    ASSERT_TRUE(WritePrivateProfileString("A", "Y", nullptr, file));
    ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, file));
    ASSERT_TRUE(WritePrivateProfileString("Nowhere", "k", nullptr, file)); // nothing to delete
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "cfg.ini"), text({ "; top", "[A]", "x=10", "new=n", "", "[C]", "k=v;w" }));
    EXPECT_EQ(Get("A", "y", "gone", 256, file), "gone");

    // Replaces all keys of the section but leaves the blank line after it. The literal's own NUL
    // supplies the second terminator that ends the list.
    ASSERT_TRUE(WritePrivateProfileSection("A", "p=1\0q=2\0", file));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "cfg.ini"), text({ "; top", "[A]", "p=1", "q=2", "", "[C]", "k=v;w" }));
    // Writes under another spelling must go to the existing file, not create a second one beside
    // it.
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "CFG.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ProfileTest, ::testing::Values("\r\n", "\n"), [](const ::testing::TestParamInfo<const char*>& info) {
        // Test names may hold only letters, digits and underscores, so the line ends need names of
        // their own.
        return std::string(info.param[0] == '\r' ? "CrLf" : "Lf");
    });

class ProfileWriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.Ok()); }
    TempFolder m_tmp;
};

TEST_F(ProfileWriteTest, CreatesAMissingFileAndRefusesBadInput)
{
    ASSERT_TRUE(WritePrivateProfileString("Seat", "Name", "\xce\xc2\xdc\xb0", "new.ini"));
    // A new file gets CR LF line ends, and the value's bytes go in unconverted.
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "new.ini"), "[Seat]\r\nName=\xce\xc2\xdc\xb0\r\n");
    // A missing folder is not created for the file.
    EXPECT_FALSE(WritePrivateProfileString("Seat", "Name", "x", "nodir\\new.ini"));
    // These would not read back as written: a line break would start a new line, '=' would end the
    // key early and ']' the section name. They must fail and, as the last check shows, leave the
    // file as it was.
    EXPECT_FALSE(WritePrivateProfileString("Seat", "Name", "a\r\n[Evil]", "new.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Seat", "a=b", "x", "new.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Se]at", "a", "x", "new.ini"));
    // Deleting from a missing file succeeds without creating it.
    EXPECT_TRUE(WritePrivateProfileString("Gone", "k", nullptr, "other.ini"));
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "other.ini"));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "new.ini"), "[Seat]\r\nName=\xce\xc2\xdc\xb0\r\n");
}

// A missing file, section or key gives an empty string, because the default is empty.
std::string Read(const char* key, const char* file = "fan.ini")
{
    char buf[64];
    GetPrivateProfileString("Fan", key, "", buf, sizeof buf, file);
    return buf;
}

// Overwrites the file in place with text of the same size and puts its times back, so that
// inode, size and modification time all look unchanged.
void SneakyRewrite(const std::string& path, const std::string& text)
{
    // The times must be taken before the write. A failed ASSERT here leaves only this helper, not
    // the test that called it.
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_TRUE(TempFolder::WriteText(path, text));
    struct timespec times[2] = { st.st_atim, st.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(ProfileWriteTest, ParsedCopyLastsUntilTheFileChanges)
{
    const std::string path = m_tmp / "fan.ini";
    ASSERT_TRUE(TempFolder::WriteText(path, "[Fan]\nOrder=1\n"));
    // This first read is what creates the parsed copy that the next step relies on.
    EXPECT_EQ(Read("Order"), "1");
    // unchanged to every check: the parsed copy is still used
    SneakyRewrite(path, "[Fan]\nOrder=2\n");
    EXPECT_EQ(Read("Order"), "1");
    // a change of size is seen
    ASSERT_TRUE(TempFolder::WriteText(path, "[Fan]\nOrder=33\n"));
    // The text is one byte longer, so the change shows in the size even if the clock hasn't
    // visibly moved on.
    EXPECT_EQ(Read("Order"), "33");
}

TEST_F(ProfileWriteTest, ARelativeNameIsTakenInTheCurrentFolderAndExactSpellingWins)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "a"));
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "b"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "a/fan.ini", "[Fan]\nOrder=1\n"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "b/fan.ini", "[Fan]\nOrder=2\n"));
    // Both files have the same size, and the same name is read in a, a again, b and back in a. A
    // copy remembered by the name alone would give the wrong folder's value.
    for (const char* name : { "fan.ini", ".\\fan.ini", "FAN.INI" }) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::chdir((m_tmp / "a").c_str()), 0);
        EXPECT_EQ(Read("Order", name), "1");
        EXPECT_EQ(Read("Order", name), "1");
        ASSERT_EQ(::chdir((m_tmp / "b").c_str()), 0);
        EXPECT_EQ(Read("Order", name), "2");
        ASSERT_EQ(::chdir((m_tmp / "a").c_str()), 0);
        EXPECT_EQ(Read("Order", name), "1");
    }
    // once a file of the exact spelling is there, it is the one read
    EXPECT_EQ(Read("Order", "..\\a\\FAN.INI"), "1");
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "a/FAN.INI", "[Fan]\nOrder=3\n"));
    EXPECT_EQ(Read("Order", "FAN.INI"), "3");
    EXPECT_EQ(Read("Order", "..\\a\\FAN.INI"), "3");
    EXPECT_EQ(Read("Order", "fan.ini"), "1");
    // The current folder belongs to the whole process, so it is set back from a to the temporary
    // folder.
    ASSERT_EQ(::chdir(m_tmp.Path().c_str()), 0);
}

TEST_F(ProfileWriteTest, WritesThroughTheHostAreSeenAtOnce)
{
    const std::string path = m_tmp / "fan.ini";
    ASSERT_TRUE(TempFolder::WriteText(path, "[Fan]\nOrder=1\n"));
    EXPECT_EQ(Read("Order"), "1");
    // all within the same second, the same size each time
    ASSERT_TRUE(WritePrivateProfileString("fan", "order", "2", "FAN.INI"));
    EXPECT_EQ(Read("Order"), "2");
    // 14 is the length of the text without its terminator, the same as that of the file it
    // replaces.
    ASSERT_TRUE(host::WriteFileAtomic("fan.ini", "[Fan]\nOrder=3\n", 14));
    EXPECT_EQ(Read("Order"), "3");

    // in place through the C runtime, even with the times put back
    struct stat st;
    // Taken before the file is opened, since opening with "wb" already empties it and changes its
    // times.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    FILE* f = WinFopen("fan.ini", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[Fan]\nOrder=4\n", f);
    std::fclose(f);
    struct timespec times[2] = { st.st_atim, st.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // SneakyRewrite makes the same kind of change from outside and it goes unseen; here it must be
    // seen because the write went through WinFopen.
    EXPECT_EQ(Read("Order"), "4");

    // replaced by a rename through the host
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "next.ini", "[Fan]\nOrder=5\n"));
    ASSERT_TRUE(MoveFileEx("next.ini", "fan.ini", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Read("Order"), "5");

    // through a file handle
    HANDLE h = CreateFile("fan.ini", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "[Fan]\nOrder=6\n", 14, &n, nullptr));
    CloseHandle(h);
    // Reuses the times saved earlier, so the modification time can't be what gives the write away.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(Read("Order"), "6");

    // Deleting the file must drop the parsed copy too, or the old 6 would still be read.
    ASSERT_EQ(_unlink("fan.ini"), 0);
    EXPECT_EQ(Read("Order"), "");
}

} // namespace

namespace {

TEST(ProfileConcurrencyTest, ReadersSeeOldOrNewWhileAWriterRewrites)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    // The file must exist before the readers start, or they would rightly get "missing" and count
    // it as bad.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "0", "c.ini"));
    std::atomic<int> bad { 0 };
    // Declared after bad and tmp, so it is destroyed before them even when an ASSERT returns
    // early; the lambdas hold bad by reference.
    std::vector<std::unique_ptr<CBackgroundLoop>> readers;
    for (int t = 0; t < 4; ++t)
        readers.push_back(std::make_unique<CBackgroundLoop>([&] {
            char buf[16];
            GetPrivateProfileString("S", "k", "missing", buf, sizeof buf, "c.ini");
            // A good value is a single digit. The default "missing" or an empty value fails this
            // test, so a moment with the file absent or half written is counted.
            if (buf[0] < '0' || buf[0] > '9')
                bad.fetch_add(1);
        }));
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(WritePrivateProfileString("S", "k", std::to_string(i % 10).c_str(), "c.ini"));
    // The readers are destroyed first, so the count is checked after they are gone.
    readers.clear();
    EXPECT_EQ(bad.load(), 0);
    // The last value written is 20 % 10 = 0, and the default of -1 keeps a lost key from passing
    // for it.
    EXPECT_EQ(GetPrivateProfileInt("S", "k", -1, "c.ini"), 0u);
}

} // namespace
