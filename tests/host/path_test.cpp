/*
 * Tests the translation of Windows-style GBK paths to Linux UTF-8 paths and back, together with
 * full paths, the program's own file name and the copy into a fixed buffer. Tests that need real
 * files make a TempFolder and expect relative names to resolve inside it. Matching without regard
 * to case depends on what is on disk, so those tests create the entries first.
 */
#include "host/sys/path.h"

#include "host/base/error.h"
#include "temp_folder.h"

#include "host/base/hostlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_host::TempFolder;

namespace {

// A failure becomes a text that no real result equals, so a comparison shows it plainly in the
// test output.
std::string Linux(const char* winPath)
{
    std::string out;
    return host::ToLinuxPath(winPath, out) ? out : std::string("<failed>");
}

// The GBK character U+661E is the bytes 95 5C: its trail byte is a backslash.
const char kGbkTrail5C[] = "\x95\x5c";
// The same character in UTF-8, as it is spelled on disk: three bytes, none of them a backslash.
const char kUtf8Of955C[] = "\xe6\x98\x9e";

TEST(PathTranslation, AbsoluteFormsMapToTheRoot)
{
    struct Case {
        const char* win;
        const char* linux;
    } cases[] = {
        { "C:\\", "/" },
        { "C:", "/" },
        { "c:/", "/" },
        { "D:\\data\\x.ini", "/data/x.ini" },
        { "\\usr\\share", "/usr/share" },
        { "/usr//share/", "/usr/share" },
        { "C:\\usr\\.\\lib\\..\\share", "/usr/share" },
        { "C:\\..\\..\\usr", "/usr" },
        { "file://C:\\usr\\share", "/usr/share" },
        { "file:///usr/share", "/usr/share" },
        { "file:///C:/usr/share", "/usr/share" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Linux(c.win), c.linux) << c.win;
}

TEST(PathTranslation, EmptyOrUnconvertiblePathFails)
{
    std::string out;
    EXPECT_FALSE(host::ToLinuxPath("", out));
    EXPECT_FALSE(host::ToLinuxPath(nullptr, out));
    // Cleared first, so that the error checked below must come from this call.
    SetLastError(0);
    EXPECT_FALSE(host::ToLinuxPath("a\x81", out)); // a lone lead byte
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(PathTranslation, RelativePathsStartAtTheCurrentFolder)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    EXPECT_EQ(Linux("a\\b.txt"), tmp / "a/b.txt");
    EXPECT_EQ(Linux(".\\a"), tmp / "a");
    // No folder x exists; the ".." cancels it in the text alone.
    EXPECT_EQ(Linux("x\\..\\y"), tmp / "y");
}

TEST(PathTranslation, NamesAreMatchedWithoutRegardToCase)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    ASSERT_TRUE(TempFolder::MakeDir(tmp / "tile"));
    ASSERT_TRUE(TempFolder::WriteText(tmp / "tile/Ltilebody0.bmp", "BM"));
    // Each component is matched by itself, and the result takes the spelling found on disk for
    // both the folder and the file.
    EXPECT_EQ(Linux(".\\Tile\\LTileBody0.BMP"), tmp / "tile/Ltilebody0.bmp");
    // a file not there takes the name as written, in the folder that is there
    EXPECT_EQ(Linux("TILE\\New.Txt"), tmp / "tile/New.Txt");
    // nothing under a missing folder exists either
    EXPECT_EQ(Linux("Missing\\TILE"), tmp / "Missing/TILE");
}

void CollectNotice(const char* line);
// The log hook is a plain function without a context argument, so the lines are collected in a
// global that is emptied before use.
std::vector<std::string> g_vNotices;
void CollectNotice(const char* line) { g_vNotices.push_back(line); }

TEST(PathTranslation, SeveralMatchesTakeExactSpellingElseFirstInByteOrder)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    for (const char* name : { "aBC", "Abc", "abC" })
        ASSERT_TRUE(TempFolder::WriteText(tmp / name, name));
    g_vNotices.clear();
    host::SetLogHook(CollectNotice);
    EXPECT_EQ(Linux("abC"), tmp / "abC");
    EXPECT_TRUE(g_vNotices.empty());
    // Capital A is 0x41 and small a is 0x61, so "Abc" comes first in byte order. The repeated call
    // has to give the same answer without a second notice.
    EXPECT_EQ(Linux("ABC"), tmp / "Abc");
    EXPECT_EQ(Linux("ABC"), tmp / "Abc");
    // Removed before the assertion below, which could leave the test early with the hook still
    // set.
    host::SetLogHook(nullptr);
    ASSERT_EQ(g_vNotices.size(), 1u); // given once per name
    EXPECT_NE(g_vNotices[0].find("ABC"), std::string::npos);
}

TEST(PathTranslation, GbkTrailByte5CIsNotASeparator)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    ASSERT_TRUE(TempFolder::MakeDir(tmp / "dir"));
    std::string onDisk = std::string("dir/") + kUtf8Of955C + "x.txt";
    ASSERT_TRUE(TempFolder::WriteText(tmp / onDisk, "x"));
    // Holds the bytes 95 5C after the real separator. Splitting at every 5C would look for a
    // folder named by the lone byte 95.
    std::string win = std::string("DIR\\") + kGbkTrail5C + "X.TXT";
    EXPECT_EQ(Linux(win.c_str()), tmp / onDisk);
    // and back: the Windows form carries the same two bytes
    std::string back = host::ToWindowsPath(tmp / onDisk);
    EXPECT_NE(back.find(std::string(kGbkTrail5C) + "x.txt"), std::string::npos) << back;
}

TEST(PathTranslation, WindowsFormOfLinuxPaths)
{
    EXPECT_EQ(host::ToWindowsPath("/"), "C:\\");
    EXPECT_EQ(host::ToWindowsPath("/home/ann/tavk"), "C:\\home\\ann\\tavk");
    EXPECT_EQ(host::ToWindowsPath("/home/ann/"), "C:\\home\\ann");
    // a UTF-8 name comes out in GBK
    EXPECT_EQ(host::ToWindowsPath("/\xe6\xb8\xa9"), "C:\\\xce\xc2");

    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    std::string win = host::ToWindowsPath(tmp.Path());
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(win.rfind("C:\\tmp\\tavk_host_", 0), 0u) << win;
    EXPECT_EQ(Linux(win.c_str()), tmp.Path());
    EXPECT_EQ(host::ToWindowsPath("rel"), win + "\\rel");
}

TEST(PathTranslation, FullPathIsLexical)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    std::string full;
    // "Sub" was never created and "Name.ini" does not exist: the path is worked out from the text
    // and keeps its spelling.
    ASSERT_TRUE(host::FullWindowsPath("Sub\\..\\Name.ini", full));
    EXPECT_EQ(full, host::ToWindowsPath(tmp.Path()) + "\\Name.ini");
    ASSERT_TRUE(host::FullWindowsPath("C:/a/./b", full));
    EXPECT_EQ(full, "C:\\a\\b");
}

TEST(PathTranslation, ModuleFileNameIsTavkExeInTheProgramFolder)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminator, so the string is built from the returned length.
    std::string real(exe, static_cast<size_t>(n));
    EXPECT_EQ(host::ProgramFolder(), real.substr(0, real.rfind('/')));
    EXPECT_EQ(host::ModuleFileName(), host::ToWindowsPath(host::ProgramFolder()) + "\\TAVK.exe");

    // The slash at the end must not give a doubled backslash; the root folder below is the edge
    // case of that.
    host::SetModuleFolderForTest("/opt/zk/");
    EXPECT_EQ(host::ModuleFileName(), "C:\\opt\\zk\\TAVK.exe");
    host::SetModuleFolderForTest("/");
    EXPECT_EQ(host::ModuleFileName(), "C:\\TAVK.exe");
    host::SetModuleFolderForTest(nullptr);
    EXPECT_EQ(host::ProgramFolder(), real.substr(0, real.rfind('/')));
}

TEST(PathTranslation, CopyToBufferFailsRatherThanCut)
{
    char buf[6] = "xxxxx";
    // Five letters and the terminator fill the six bytes exactly; one more letter needs seven.
    EXPECT_TRUE(host::CopyToBuffer("abcde", buf, 6));
    EXPECT_STREQ(buf, "abcde");
    SetLastError(0);
    EXPECT_FALSE(host::CopyToBuffer("abcdef", buf, 6));
    // A failed copy empties the buffer, so the earlier "abcde" cannot be taken for a result.
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
