/*
 * Drives a registry kept in text files through the Win32 Reg* calls, checking both what the calls
 * return and what ends up in HKCU.reg and HKLM.reg. A typical test creates a key, sets values,
 * closes the handle, resets the store and then reads again, so that the second read has to come
 * from disk. Other tests put a hive file in place first and see what the store makes of it. The
 * folder comes from an environment variable and the store is shared by the whole process, so the
 * variable has to be set before a reset.
 */
#include "host/sys/registry.h"

#include "host/base/error.h"
#include "host/base/hostlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A u8 literal has its own character type and does not mix with std::string, hence the cast. The
// plain literals below are in GBK: four Chinese characters are given nine bytes, two each and the
// terminator.
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Takes the length from the caller, so zero bytes inside the data are kept. A DWORD wrapped this
// way can be compared directly with what Get returns.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Each test gets its own configuration folder and a store that has forgotten the last one.
class RegistryTest : public ::testing::Test {
protected:
    // The order matters: the folder is made, the variable points to it, and only then is the store
    // reset, so that its next load looks there. mkdtemp writes the final name over the X's, which
    // is why the template is a writable array and not a pointer to a literal.
    void SetUp() override
    {
        char tmpl[] = "/tmp/regtest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv("ZEKORA_CONFIG_DIR", m_dir.c_str(), 1);
        host::ResetRegistryForTest();
    }
    void TearDown() override
    {
        // The reset comes while the folder still exists; the variable goes next, so that it does
        // not name a folder that has been removed.
        host::ResetRegistryForTest();
        unsetenv("ZEKORA_CONFIG_DIR");
        std::filesystem::remove_all(m_dir);
    }

    // A file that cannot be opened gives an empty string and no failure here; the caller's search
    // for a line is what fails then.
    std::string FileText(const char* name) const
    {
        std::ifstream in(m_dir + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Replaces the whole file behind the store's back. Tests call it before their first registry
    // call, so that the store's first read of that hive finds this text.
    void WriteFile(const char* name, const std::string& text) const
    {
        std::ofstream out(m_dir + "/" + name, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Uses EXPECT because the fatal ASSERT forms work only in functions returning void. After a
    // failed create the handle starts from null, and later calls on it report the error. The
    // caller closes the handle.
    static HKEY Create(HKEY root, const char* path)
    {
        HKEY h = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
        return h;
    }
    // Passes the size of the data exactly as given, so a test can store text without a terminator
    // or a DWORD of two bytes.
    static LONG Set(HKEY h, const char* name, DWORD type, const std::string& data)
    {
        return RegSetValueEx(h, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
    }
    // The stored size counts the terminator, as callers of the API do for REG_SZ: "abc" goes in as
    // 4 bytes. c_str() guarantees that the extra byte is there and is zero.
    static LONG SetSz(HKEY h, const char* name, const std::string& text)
    {
        return Set(h, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
    }
    static LONG SetDword(HKEY h, const char* name, DWORD v) { return Set(h, name, REG_DWORD, Bytes(&v, 4)); }
    // The value's bytes, or "<error n>".
    static std::string Get(HKEY h, const char* name, DWORD* type = nullptr)
    {
        // The usual two steps: a call without a buffer asks for the size, a second one fetches the
        // bytes. Errors are returned as text so that a single EXPECT_EQ covers both the result
        // code and the data, and a failure prints the code.
        DWORD size = 0;
        LONG r = RegQueryValueEx(h, name, nullptr, type, nullptr, &size);
        if (r != ERROR_SUCCESS)
            return "<error " + std::to_string(r) + ">";
        std::string data(size, '\0');
        r = RegQueryValueEx(h, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (r != ERROR_SUCCESS)
            return "<error " + std::to_string(r) + ">";
        // The second call sets the size again; the string is cut to that, so it holds only bytes
        // the call reported.
        data.resize(size);
        return data;
    }
    // Opens and closes its own handle, so the key is looked up by path each time. A missing key
    // and a missing value both come out as "<error 2>"; a test that must tell them apart needs a
    // second check.
    static std::string GetPath(HKEY root, const char* path, const char* name, DWORD* type = nullptr)
    {
        HKEY h = nullptr;
        LONG r = RegOpenKeyEx(root, path, 0, KEY_READ, &h);
        if (r != ERROR_SUCCESS)
            return "<error " + std::to_string(r) + ">";
        std::string v = Get(h, name, type);
        RegCloseKey(h);
        return v;
    }

    // Has no trailing slash, so the helpers add one. Everything a test creates should be below it,
    // since TearDown removes the whole tree.
    std::string m_dir;
};

TEST_F(RegistryTest, ValuesSurviveARestartWithNamesInAnyCase)
{
    // The same key is written, reopened and read in three different spellings. A store that
    // compared names exactly would end up with separate keys, and the last read would miss the
    // second write.
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share");
    ASSERT_EQ(ERROR_SUCCESS, SetSz(h, "Path", "C:\\home\\ann\\platform"));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "IdleSecond", 120));
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(h));

    // The client writes both "...\Share" and "...\share", "Path" and "path".
    HKEY again = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS,
        RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\zekora\\GAME\\share", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
            &again, &disposition));
    // The disposition is what shows that the create call found the existing key; the success code
    // is the same for a new one.
    EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, SetSz(again, "path", "D:\\other"));
    RegCloseKey(again);

    host::ResetRegistryForTest();
    DWORD type = 0;
    // The length 9 is eight characters and the terminator, which is part of a REG_SZ value. A
    // std::string made from the literal alone would be one byte short and would not match.
    EXPECT_EQ(std::string("D:\\other", 9), GetPath(HKEY_CURRENT_USER, "software\\ZEKORA\\Game\\Share", "PATH", &type));
    EXPECT_EQ(DWORD(REG_SZ), type);
    DWORD idle = 120;
    EXPECT_EQ(Bytes(&idle, 4), GetPath(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\SHARE", "idlesecond", &type));
    EXPECT_EQ(DWORD(REG_DWORD), type);

    // The case first written stays.
    std::string text = FileText("HKCU.reg");
    EXPECT_NE(text.find("[Software\\Zekora\\Game\\Share]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Path\"=sz:\"D:\\\\other\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("share]"), std::string::npos) << text;
}

// One value on its way through the store. The two byte strings differ only where the store itself
// changes the text, and the line is given without its newline.
struct RoundTrip {
    const char* name;
    DWORD type;
    std::string data; // as written
    std::string read; // as read back
    std::string line; // the file's line
};

TEST_F(RegistryTest, TypesRoundTripThroughTheFile)
{
    DWORD n = 123;
    // Explicit lengths keep the terminators and inner zeros: a\b"c is 5 characters, stored as 6
    // bytes. 123 is 7b in hex, padded to eight digits. Data that does not fit the short notation
    // of its type is written as hex with the type number, so two bytes of REG_DWORD become
    // hex(4):01,02 and are still a REG_DWORD when read back. The empty name stands for the default
    // value, written as @.
    const RoundTrip cases[] = {
        { "Text", REG_SZ, std::string("a\\b\"c", 6), std::string("a\\b\"c", 6), "\"Text\"=sz:\"a\\\\b\\\"c\"" },
        { "Empty", REG_SZ, std::string("", 1), std::string("", 1), "\"Empty\"=sz:\"\"" },
        // A missing terminator is supplied; bytes after the first NUL are not text.
        { "NoNul", REG_SZ, "abc", std::string("abc", 4), "\"NoNul\"=sz:\"abc\"" },
        { "Cut", REG_SZ, std::string("ab\0cd", 5), std::string("ab", 3), "\"Cut\"=sz:\"ab\"" },
        { "Count", REG_DWORD, Bytes(&n, 4), Bytes(&n, 4), "\"Count\"=dword:0000007b" },
        { "Blob", REG_BINARY, std::string("\x01\x02\xff\x00", 4), std::string("\x01\x02\xff\x00", 4),
            "\"Blob\"=hex:01,02,ff,00" },
        { "NoBytes", REG_BINARY, "", "", "\"NoBytes\"=hex:" },
        { "Short", REG_DWORD, "\x01\x02", "\x01\x02", "\"Short\"=hex(4):01,02" },
        { "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), std::string("a\0b\0\0", 5),
            "\"Multi\"=hex(7):61,00,62,00,00" },
        { "Quote\"d", REG_SZ, std::string("x", 2), std::string("x", 2), "\"Quote\\\"d\"=sz:\"x\"" },
        { "", REG_SZ, std::string("default", 8), std::string("default", 8), "@=sz:\"default\"" },
    };
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Types");
    for (const RoundTrip& c : cases)
        ASSERT_EQ(ERROR_SUCCESS, Set(h, c.name, c.type, c.data)) << c.name;
    RegCloseKey(h);

    host::ResetRegistryForTest();
    std::string text = FileText("HKCU.reg");
    for (const RoundTrip& c : cases) {
        DWORD type = 0;
        EXPECT_EQ(c.read, GetPath(HKEY_CURRENT_USER, "Software\\Types", c.name, &type)) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        // The newline belongs to the search: without it "NoBytes"=hex: would also match a line
        // that goes on with bytes.
        EXPECT_NE(text.find(c.line + "\n"), std::string::npos) << c.line << "\n" << text;
    }
    // A null name is the default value too.
    EXPECT_EQ(std::string("default", 8), GetPath(HKEY_CURRENT_USER, "Software\\Types", nullptr));
}

TEST_F(RegistryTest, GbkTextIsUtf8InTheFile)
{
    // "乗" ends in the byte 0x5C and must not split the key name.
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\乗提示");
    // Key name, value name and text all go in as GBK, and the file checks below look for their
    // UTF-8 form.
    ASSERT_EQ(ERROR_SUCCESS, SetSz(h, "名字", "温馨提示"));
    // Trail bytes are never case-folded: 0x81 0x41 and 0x81 0x61 are two characters.
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "\x81\x41", 1));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "\x81\x61", 2));
    RegCloseKey(h);

    // Read before the reset and compared as raw UTF-8, so a wrong conversion that happens to undo
    // itself on reading is still caught.
    std::string text = FileText("HKCU.reg");
    EXPECT_NE(text.find(Utf8(u8"[Software\\乗提示]\n")), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(u8"\"名字\"=sz:\"温馨提示\"\n")), std::string::npos) << text;

    host::ResetRegistryForTest();
    EXPECT_EQ(std::string("温馨提示", 9), GetPath(HKEY_CURRENT_USER, "software\\乗提示", "名字"));
    // 0x41 and 0x61 are also the codes of A and a. If names were folded byte by byte, the two
    // values would be one and the second write would leave 2 under both names.
    DWORD one = 1, two = 2;
    EXPECT_EQ(Bytes(&one, 4), GetPath(HKEY_CURRENT_USER, "Software\\乗提示", "\x81\x41"));
    EXPECT_EQ(Bytes(&two, 4), GetPath(HKEY_CURRENT_USER, "Software\\乗提示", "\x81\x61"));

    HKEY sw = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &sw));
    char name[64];
    // Going in, the count is the room in the buffer; coming out, it is the length without the
    // terminator, here 6 for three characters. That is why it is set again before the next call.
    DWORD cch = sizeof(name);
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyEx(sw, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string("乗提示"), std::string(name, cch));
    cch = sizeof(name);
    // Only one key may be under Software. Had the 0x5C byte been taken for a separator, the first
    // part would have become a key of its own.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyEx(sw, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(sw);
}

TEST_F(RegistryTest, TextThatDoesNotConvertIsKeptAsHex)
{
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Raw");
    // 0xFF cannot be turned into UTF-8 from GBK, and a line break inside quotes would split the
    // entry over two lines of the file. Both go out as hex(1), the number of REG_SZ, with the
    // terminator as a last 00.
    ASSERT_EQ(ERROR_SUCCESS, SetSz(h, "Bad", "ok\xff"));
    ASSERT_EQ(ERROR_SUCCESS, SetSz(h, "Lines", "a\r\nb"));
    RegCloseKey(h);

    std::string text = FileText("HKCU.reg");
    EXPECT_NE(text.find("\"Bad\"=hex(1):6f,6b,ff,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Lines\"=hex(1):61,0d,0a,62,00\n"), std::string::npos) << text;

    host::ResetRegistryForTest();
    DWORD type = 0;
    EXPECT_EQ(std::string("ok\xff", 4), GetPath(HKEY_CURRENT_USER, "Software\\Raw", "Bad", &type));
    // The hex notation must not change the type: a caller that stored text gets text back, not
    // REG_BINARY.
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_EQ(std::string("a\r\nb", 5), GetPath(HKEY_CURRENT_USER, "Software\\Raw", "Lines"));
}

TEST_F(RegistryTest, SizeQueryAndShortBuffers)
{
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Size");
    // Eight characters and a terminator make the 9 bytes expected below.
    ASSERT_EQ(ERROR_SUCCESS, SetSz(h, "version", "2.6.0.13"));

    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, "version", nullptr, &type, nullptr, &size));
    EXPECT_EQ(9u, size);
    EXPECT_EQ(DWORD(REG_SZ), type);

    char buf[16];
    // The filler makes sure that the terminator the string comparison relies on was written by the
    // call and was not there by chance.
    std::memset(buf, 'x', sizeof(buf));
    // Four bytes are too few for nine. The call still has to report the full size and the type, so
    // that a caller can get a larger buffer and try again; type is cleared first to show that it
    // is set anew.
    size = 4;
    type = 0;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueEx(h, "version", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size));
    EXPECT_EQ(9u, size);
    EXPECT_EQ(DWORD(REG_SZ), type);

    size = 9;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, "version", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
    EXPECT_STREQ("2.6.0.13", buf);

    // With no output asked for, the query is a plain test for existence. A buffer without a size
    // is refused, because the call could not know how much room there is.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, "version", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
        RegQueryValueEx(h, "version", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr));
    size = sizeof(buf);
    EXPECT_EQ(
        ERROR_FILE_NOT_FOUND, RegQueryValueEx(h, "missing", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
    RegCloseKey(h);

    // Starts as a value that is not null, to show that a failed open clears the handle instead of
    // leaving it alone.
    HKEY none = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(RegistryTest, DeleteValuesAndKeys)
{
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Del\\Child");
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "Keep", 1));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "Drop", 2));
    // Deletes under another case than the value was written in; the second attempt then finds
    // nothing under the original spelling.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(h, "DROP"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValue(h, "Drop"));
    RegCloseKey(h);

    host::ResetRegistryForTest();
    // The value is gone from the file as well. The next check reads its neighbour, which shows
    // that the error is about the value and not the key.
    EXPECT_EQ("<error 2>", GetPath(HKEY_CURRENT_USER, "Software\\Del\\Child", "Drop"));
    DWORD one = 1;
    EXPECT_EQ(Bytes(&one, 4), GetPath(HKEY_CURRENT_USER, "Software\\Del\\Child", "Keep"));

    HKEY del = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Del", 0, KEY_ALL_ACCESS, &del));
    HKEY child = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(del, "child", 0, KEY_ALL_ACCESS, &child));
    // A key that still has a child is not deleted, so a tree has to be taken down from the leaves.
    // The child's handle stays open across its deletion to test what a stale handle does.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(del, "CHILD"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(del, "Child"));
    // A handle to a deleted key fails without touching anything.
    EXPECT_EQ(ERROR_KEY_DELETED, SetDword(child, "Late", 3));
    RegCloseKey(child);
    RegCloseKey(del);
    // The same call that was denied above succeeds now that the child is gone.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del"));

    host::ResetRegistryForTest();
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Del", 0, KEY_READ, &del));
    HKEY sw = nullptr;
    // Deleting takes only the named key: Software remains, though nothing is left in it.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &sw));
    RegCloseKey(sw);
}

TEST_F(RegistryTest, HandlesAndAccess)
{
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Handles");
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "A", 1));
    HKEY ro = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Handles", 0, KEY_READ, &ro));
    // The rights asked for at open time are tied to the handle: the same key can be written
    // through h but not through ro.
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(ro, "A", 2));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValue(ro, "A"));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(ro));
    // A closed handle is known to be invalid on a second close and on a query, and does not reach
    // the key any more.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(ro));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueEx(ro, "A", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, SetDword(nullptr, "A", 1));
    // The predefined roots are not opened by the caller, so closing one succeeds and leaves it
    // usable; the enumerations and tests after this still depend on it.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));

    // An empty sub-key is the key itself; the short forms open with all access.
    HKEY same = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(h, "", &same));
    EXPECT_EQ(ERROR_SUCCESS, SetDword(same, "B", 2));
    RegCloseKey(same);
    HKEY made = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(h, "Sub\\Deeper", &made));
    RegCloseKey(made);

    char name[8];
    DWORD cch = sizeof(name), type = 0, value = 0, size = 4;
    // Values are numbered in a row from 0: A is 0, B is 1, and 2 is past the end.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValue(h, 1, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_STREQ("B", name);
    EXPECT_EQ(1u, cch);
    EXPECT_EQ(2u, value);
    // One byte has room for the terminator only, and the name A needs two.
    cch = 1;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = sizeof(name);
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValue(h, 2, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = sizeof(name);
    // Creating Sub\Deeper in one call made the level between as well, and the listing shows just
    // the direct child's name, not the path.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyEx(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Sub", name);
    RegCloseKey(h);
}

TEST_F(RegistryTest, FilesArePrivateAndAtomic)
{
    // Neither of the two folder levels exists yet, so the store has to create them. The reset is
    // needed for it to leave the folder chosen in SetUp.
    std::string nested = m_dir + "/a/zekora";
    setenv("ZEKORA_CONFIG_DIR", nested.c_str(), 1);
    host::ResetRegistryForTest();
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Proxy");
    ASSERT_EQ(ERROR_SUCCESS, SetSz(h, "Password", "secret"));
    RegCloseKey(h);

    struct stat st;
    ASSERT_EQ(0, stat(nested.c_str(), &st));
    // The hives can hold passwords, so the folder is open to its owner only, and the same goes for
    // the files below.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    // Only the user hive was written to, yet the machine hive must be there too, along with the
    // lock file.
    for (const char* file : { "/HKCU.reg", "/HKLM.reg", "/HKCU.lock" }) {
        ASSERT_EQ(0, stat((nested + file).c_str(), &st)) << file;
        EXPECT_EQ(0600u, st.st_mode & 0777) << file;
    }
    // The temporary files were renamed over the hives.
    std::vector<std::string> left;
    if (DIR* d = opendir(nested.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strstr(e->d_name, ".tmp"))
                left.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(left, std::vector<std::string>());
}

struct FolderCase {
    const char* xdg; // null: unset
    const char* expected; // under the test folder
};

TEST_F(RegistryTest, FolderFollowsTheEnvironment)
{
    // Only an absolute XDG_CONFIG_HOME counts. Empty, relative and unset ones lead to .config
    // under HOME.
    const FolderCase cases[] = {
        { "/xdg", "/xdg/zekora" },
        { "", "/home/.config/zekora" },
        { "relative/cfg", "/home/.config/zekora" },
        { nullptr, "/home/.config/zekora" },
    };
    const char* oldHome = getenv("HOME");
    // Copied at once, because the pointer from getenv may not be good any longer after setenv.
    std::string savedHome = oldHome ? oldHome : "";
    // The fixture's variable names the folder outright, so it has to go for the HOME and XDG rules
    // to be reached.
    unsetenv("ZEKORA_CONFIG_DIR");
    setenv("HOME", (m_dir + "/home").c_str(), 1);
    for (const FolderCase& c : cases) {
        // Absolute cases are moved under the test folder; the relative and empty ones are passed
        // as they are, since a prefix would turn them into absolute paths.
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", (c.xdg[0] == '/' ? m_dir + c.xdg : std::string(c.xdg)).c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        host::ResetRegistryForTest();
        EXPECT_EQ(m_dir + c.expected, host::RegistryFolder()) << (c.xdg ? c.xdg : "(unset)");
        struct stat st;
        // No key has been opened at this point: the reset and the question for the folder are
        // enough for the machine hive to be made.
        EXPECT_EQ(0, stat((m_dir + c.expected + "/HKLM.reg").c_str(), &st));
    }
    unsetenv("XDG_CONFIG_HOME");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(RegistryTest, AnotherWritersChangeIsSeen)
{
    HKEY h = Create(HKEY_CURRENT_USER, "Software\\Shared");
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "Seat", 1));
    DWORD one = 1;
    // The parent reads the value first so that it has something out of date in memory when the
    // children write.
    ASSERT_EQ(Bytes(&one, 4), Get(h, "Seat")); // cached now

    // Four processes (one per seat) write at once; every write lands.
    constexpr int kChildren = 4;
    constexpr int kValues = 25;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // fork copies the parent's store with all it has loaded. The child drops that copy and
            // opens its own handle.
            host::ResetRegistryForTest();
            HKEY k = nullptr;
            bool ok = RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS;
            // The child uses no test assertions, as their results would stay in its own memory. It
            // stops at the first error and reports through its exit status.
            for (int i = 0; ok && i < kValues; ++i) {
                std::string name = "Child" + std::to_string(c) + "_" + std::to_string(i);
                // Each number tells who wrote it: child 2 stores 213 at index 13, so a mixed-up
                // value shows.
                ok = SetDword(k, name.c_str(), DWORD(c * 100 + i)) == ERROR_SUCCESS;
            }
            if (ok && c == 0)
                ok = SetDword(k, "Seat", 2) == ERROR_SUCCESS;
            // _exit skips the exit handlers and the fixture's TearDown, which in a child would
            // remove the folder the others still use.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    DWORD two = 2;
    // The handle dates from before the fork and there was no reset, so the parent has to notice by
    // itself that the file has changed.
    EXPECT_EQ(Bytes(&two, 4), Get(h, "Seat"));
    // All 100 values must be there. A process that wrote back an outdated copy of the hive would
    // have dropped those added by the others in between.
    for (int c = 0; c < kChildren; ++c) {
        for (int i = 0; i < kValues; ++i) {
            std::string name = "Child" + std::to_string(c) + "_" + std::to_string(i);
            DWORD v = DWORD(c * 100 + i);
            EXPECT_EQ(Bytes(&v, 4), Get(h, name.c_str())) << name;
        }
    }
    RegCloseKey(h);
}

// Adds nothing to the fixture; the separate name lets a test filter pick out or skip the threaded
// test.
class RegistryConcurrencyTest : public RegistryTest { };

TEST_F(RegistryConcurrencyTest, ThreadsShareTheStore)
{
    // Made before the threads start, because they only open the key and do not create it.
    HKEY root = Create(HKEY_CURRENT_USER, "Software\\Threads");
    RegCloseKey(root);
    constexpr int kThreads = 4;
    constexpr int kValues = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value, since the loop changes it while threads are already
        // running. The handle is local to each thread; the store behind it is shared.
        threads.emplace_back([t]() {
            HKEY k = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Threads", 0, KEY_ALL_ACCESS, &k));
            for (int i = 0; i < kValues; ++i) {
                char name[16];
                std::snprintf(name, sizeof(name), "T%d_%d", t, i);
                DWORD v = DWORD(t * 100 + i);
                EXPECT_EQ(ERROR_SUCCESS, SetDword(k, name, v));
                // Each thread reads its own value back while the others go on writing, so a write
                // that disturbs a neighbour's shows up here.
                EXPECT_EQ(Bytes(&v, 4), Get(k, name));
            }
            RegCloseKey(k);
        });
    }
    for (std::thread& th : threads)
        th.join();
    // After the reset the count below is of what reached the file, not of what the threads left in
    // memory.
    host::ResetRegistryForTest();
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Threads", 0, KEY_READ, &k));
    char name[16];
    DWORD count = 0;
    // The step resets cch because a successful call replaces it with the name's length. Left at 4
    // after "T0_0", it would have no room for the terminator of the next name, and the loop would
    // end at a count of 1.
    for (DWORD cch = sizeof(name);
         RegEnumValue(k, count, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; cch = sizeof(name))
        ++count;
    EXPECT_EQ(DWORD(kThreads * kValues), count);
    RegCloseKey(k);
}

TEST_F(RegistryTest, RewriteInPlaceWithTheSameSizeIsSeen)
{
    WriteFile("HKCU.reg", "[Software\\Edit]\n\"N\"=dword:00000001\n");
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Edit", 0, KEY_READ, &h));
    DWORD one = 1, two = 2;
    ASSERT_EQ(Bytes(&one, 4), Get(h, "N"));

    // Same inode, same size; only the nanoseconds of the modification time differ.
    std::string path = m_dir + "/HKCU.reg";
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    {
        // Opening for both reading and writing keeps the content, where an output stream alone
        // would empty the file.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The text up to the last digit is 33 bytes long, so the write position lands on the final
        // 1 and one character is replaced.
        f.seekp(static_cast<std::streamoff>(std::string("[Software\\Edit]\n\"N\"=dword:0000000").size()));
        f.put('2');
    }
    struct timespec times[2] = { st.st_atim, st.st_mtim };
    // The remainder keeps the nanoseconds within the range utimensat accepts: 999999999 becomes 0
    // and not 1000000000.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    // Read through the handle opened before the edit and without a reset, so the store must have
    // compared times finer than a second.
    EXPECT_EQ(Bytes(&two, 4), Get(h, "N"));
    RegCloseKey(h);
}

TEST_F(RegistryTest, MalformedLinesAreSkipped)
{
    // Each bad line breaks one rule: no key above it, digits that are not hex, nine digits for a
    // DWORD, half a byte, a wrong separator, an open quote, an unknown escape or type. Good lines
    // are mixed in, with carriage returns, spare blanks, a repeated header and no newline at the
    // very end, to show that reading goes on after an error. The N line is given its length of 20
    // because the zero inside would otherwise end it.
    std::string text = "\"Orphan\"=dword:00000001\n"
                       "; a comment\n"
                       "[Software\\Good]\r\n"
                       "\"A\"=dword:0000000a\r\n"
                       "\"B\"=dword:xyz\n"
                       "\"C\"=dword:123456789\n"
                       "\"D\"=hex:01,0\n"
                       "\"E\"=hex:01;02\n"
                       "\"F\"=sz:\"unterminated\n"
                       "\"G\"=sz:\"bad \\escape\"\n"
                       "\"H\"=qword:1\n"
                       "\"I\"=hex(zz):00\n"
                       "\"J\"\n"
                       "garbage without quotes\n"
                       "\"A\"=dword:00000063\n" // the first of duplicates wins
                       "\"K\"=sz:\"ok\" trailing\n"
                       "[Software\\Unclosed\n"
                       "\"L\"=dword:00000001\n"
                       "[Software\\Good]\n"
                       "  \"M\" = hex: 0a , 0b \n"
        + std::string("\"N\"=sz:\"nul\0inside\"\n", 20) + "\"" + std::string(100000, 'x') + "\n" + "\"O\"=sz:\"last\"";
    WriteFile("HKCU.reg", text);
    // Static so that the lambda can reach it without a capture, and cleared because it outlives
    // one run of the test.
    static std::vector<std::string> s_log;
    s_log.clear();
    // The hook is global to the process, so the earlier one is kept and put back once the writes
    // are done.
    const host::LogHook oldHook = host::GetLogHook();
    host::SetLogHook([](const char* line) { s_log.push_back(line); });

    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Good", 0, KEY_READ, &h));
    DWORD ten = 10;
    // 0000000a is 10; the later line with 63, which is 99, must not replace it.
    EXPECT_EQ(Bytes(&ten, 4), Get(h, "A"));
    EXPECT_EQ("\x0a\x0b", Get(h, "M"));
    EXPECT_EQ(std::string("last", 5), Get(h, "O"));
    EXPECT_EQ(std::string("nul", 4), Get(h, "N")); // text stops at the NUL
    // L is in the list because a broken header also ends the section before it. Otherwise the
    // value would have slipped into Software\Good.
    for (const char* bad : { "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "Orphan" })
        EXPECT_EQ("<error 2>", Get(h, bad)) << bad;
    RegCloseKey(h);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Unclosed", 0, KEY_READ, &h));

    // A write after a damaged file keeps what was read, and the lines it could not read as
    // they were; each is reported once, by number and length only.
    h = Create(HKEY_CURRENT_USER, "Software\\Good");
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "P", 1));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "Q", 2)); // the file read again: no second report
    RegCloseKey(h);
    host::SetLogHook(oldHook);
    host::ResetRegistryForTest();
    EXPECT_EQ(Bytes(&ten, 4), GetPath(HKEY_CURRENT_USER, "Software\\Good", "A"));
    // Searching for the lines as they were shows that the two writes did not clear away what the
    // store could not read.
    const std::string after = FileText("HKCU.reg");
    for (const char* line : { "\"Orphan\"=dword:00000001\n", "; a comment\n", "\"B\"=dword:xyz\n",
             "\"F\"=sz:\"unterminated\n", "garbage without quotes\n", "\"A\"=dword:00000063\n",
             "\"K\"=sz:\"ok\" trailing\n", "[Software\\Unclosed\n", "\"L\"=dword:00000001\n" })
        EXPECT_NE(after.find(line), std::string::npos) << line;
    EXPECT_NE(after.find("\"" + std::string(100000, 'x') + "\n"), std::string::npos);
    EXPECT_EQ("<error 2>", GetPath(HKEY_CURRENT_USER, "Software\\Good", "B"));
    // Orphan, B to J, the garbage, K, the broken header and L under it, and the long line.
    size_t reports = 0;
    for (const std::string& line : s_log)
        if (line.find("【Registry】HKCU.reg line ") == 0) {
            ++reports;
            EXPECT_EQ(line.find("dword"), std::string::npos) << line; // no content
        }
    // One for Orphan, nine for B to J, and five for the rest. The comment line and the second A
    // are not counted.
    EXPECT_EQ(reports, 15u);
}

TEST_F(RegistryTest, AHiveThatIsNoFileIsRefusedAtOnce)
{
    // Opening a FIFO to read normally waits until someone opens it to write, so a store that just
    // opens its hive would hang here.
    ASSERT_EQ(0, mkfifo((m_dir + "/HKCU.reg").c_str(), 0600));
    // Tells the waiting loop that both calls are back. The two results are plain variables,
    // because they are read only after the join.
    std::atomic<bool> finished { false };
    LONG opened = ERROR_SUCCESS, created = ERROR_SUCCESS;
    std::thread t([&] {
        HKEY h = nullptr;
        opened = RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &h);
        created = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        finished = true;
    });
    // Waits for at most 200 times 10 ms, about two seconds.
    for (int i = 0; i < 200 && !finished; ++i)
        usleep(10000);
    if (!finished) {
        ADD_FAILURE() << "the store waits on a FIFO";
        // Opening the write end releases a reader stuck in open; O_NONBLOCK makes this call fail
        // instead of hanging when there is none. The thread has to be joined before returning,
        // since it holds references to locals here.
        const int fd = open((m_dir + "/HKCU.reg").c_str(), O_WRONLY | O_NONBLOCK);
        t.join();
        close(fd);
        return;
    }
    t.join();
    EXPECT_NE(opened, ERROR_SUCCESS);
    EXPECT_NE(created, ERROR_SUCCESS);
    struct stat st;
    ASSERT_EQ(0, stat((m_dir + "/HKCU.reg").c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // never replaced
}

TEST_F(RegistryTest, AKeyThreeThousandDeepRoundTrips)
{
    // Each level adds three characters, so the path is 8 + 3 * 3000 = 9008 long, and a single
    // create call has to make all the levels.
    std::string path = "Software";
    for (int i = 0; i < 3000; ++i)
        path += "\\k" + std::to_string(i % 10);
    HKEY h = Create(HKEY_CURRENT_USER, path.c_str());
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, "Deep", 7));
    RegCloseKey(h);
    host::ResetRegistryForTest();
    DWORD seven = 7;
    EXPECT_EQ(Bytes(&seven, 4), GetPath(HKEY_CURRENT_USER, path.c_str(), "Deep"));
    // The keys above it are there too.
    HKEY mid = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\k0\\k1\\k2", 0, KEY_READ, &mid));
    RegCloseKey(mid);
}

// A hive file may nest keys far deeper than any caller makes them: reading, changing and writing
// it back takes no stack per level, so a thread with a small stack gets through.
TEST_F(RegistryTest, AKeyAHundredThousandDeepNeedsNoDeepStack)
{
    std::string path = "Software";
    for (int i = 0; i < 100000; ++i)
        path += "\\k" + std::to_string(i % 10);
    // The path is about 300,000 characters in one header line, so the reader must not have a line
    // limit below that.
    WriteFile("HKCU.reg", "[" + path + "]\n\"Deep\"=dword:00000007\n");
    // pthread_create takes a plain function, so the lambda cannot capture and passes its data
    // through statics. -1 means that the thread has not reported.
    static std::string s_path;
    static std::atomic<int> s_result { -1 };
    s_path = path;
    s_result = -1;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB over 100,000 levels is under three bytes a level, so a single recursive walk would
    // overflow. std::thread has no way to set this size, hence the pthread calls.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(
                     &thread, &attr,
                     [](void*) -> void* {
                         HKEY h = nullptr;
                         LONG r = RegOpenKeyEx(HKEY_CURRENT_USER, s_path.c_str(), 0, KEY_ALL_ACCESS, &h);
                         DWORD v = 8;
                         if (r == ERROR_SUCCESS)
                             r = RegSetValueEx(h, "More", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
                         RegCloseKey(h);
                         // Holds the first error of open and set; the result of the close is not
                         // looked at.
                         s_result = static_cast<int>(r);
                         return nullptr;
                     },
                     nullptr));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(ERROR_SUCCESS, s_result.load());
    host::ResetRegistryForTest();
    DWORD eight = 8;
    // The new value is read from the file on the main thread, which shows that the small thread
    // also wrote the hive out.
    EXPECT_EQ(Bytes(&eight, 4), GetPath(HKEY_CURRENT_USER, path.c_str(), "More"));
}

TEST_F(RegistryTest, MachineHiveIsMadeAtStartAndReadOnly)
{
    DWORD type = 0;
    // The folder starts out empty, so the value found under the key must have been put there by
    // the store, from this same source.
    DWORD mhz = host::ProcessorMhzFromSystem();
    EXPECT_GT(mhz, 0u);
    EXPECT_EQ(Bytes(&mhz, 4),
        GetPath(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", &type));
    EXPECT_EQ(DWORD(REG_DWORD), type);

    HKEY h = nullptr;
    // Refused even though only read access is asked for, because creating the key would itself
    // change the hive.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr));
    // Write access is turned down when the key is opened, not at the first write.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_WRITE, &h));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(HKEY_LOCAL_MACHINE, "Root", 1));
    EXPECT_EQ(
        ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"));
    ASSERT_EQ(ERROR_SUCCESS,
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, "hardware\\description\\system\\centralprocessor\\0", 0, KEY_READ, &h));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(h, "~MHz", 1));
    RegCloseKey(h);

    // A test may change the machine hive; the value without the key is the client's other case.
    host::AllowMachineHiveWritesForTest(true);
    ASSERT_EQ(ERROR_SUCCESS,
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_ALL_ACCESS, &h));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(h, "~MHz"));
    RegCloseKey(h);
    // After a reset the hive is read from the file again, and the deleted value must not be filled
    // in a second time.
    host::ResetRegistryForTest();
    EXPECT_EQ("<error 2>", GetPath(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz"));
}

TEST_F(RegistryTest, MachineHiveInTheFolderIsKept)
{
    // 4d2 is 1234. The store must take this number and not the speed of the processor the test
    // runs on.
    WriteFile("HKLM.reg", "[HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n\"~MHz\"=dword:000004d2\n");
    DWORD mhz = 1234;
    EXPECT_EQ(
        Bytes(&mhz, 4), GetPath(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz"));
    // The comparison is for the whole text, so loading must not add to the file or write it in
    // another form.
    EXPECT_EQ("[HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n\"~MHz\"=dword:000004d2\n", FileText("HKLM.reg"));
}

} // namespace
