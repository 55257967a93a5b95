/*
 * Checks that the C runtime's file calls keep Windows rules on the host's file system. Paths come
 * with backslashes and in any letter case, and the tests look at the same files through
 * TempFolder's own paths to see what really reached the disk. Failures are checked by return value
 * and mostly by errno, which has to be read before another call can change it. The read-only
 * attribute runs through most tests: it must stop writing and deleting but not reading.
 */
#include "host/sys/crt.h"

#include "host/sys/file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>

using testing_host::TempFolder;

namespace {

// Relative Windows paths in the tests resolve inside m_tmp, so "sound\\x" and m_tmp / "sound/x"
// name one file. The assertion in SetUp keeps a test body from running without its folder.
class CrtTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.Ok()); }
    TempFolder m_tmp;
};

TEST_F(CrtTest, FopenTranslatesThePath)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "sound"));
    // The existing folder "sound" is found despite the capital S, while the new file keeps the
    // spelling it was given, Order.TXT.
    FILE* f = WinFopen(".\\Sound\\Order.TXT", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("1 2 3", f);
    std::fclose(f);
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "sound/Order.TXT"), "1 2 3");
    f = WinFopen("SOUND\\order.txt", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
    std::fclose(f);
    EXPECT_EQ(WinFopen("sound\\none.txt", "r"), nullptr);
    EXPECT_EQ(WinFopen(nullptr, "r"), nullptr);
    // the read-only attribute refuses writing
    ASSERT_TRUE(SetFileAttributes("sound\\order.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(WinFopen("sound\\order.txt", "a"), nullptr);
    EXPECT_EQ(errno, EACCES);
}

TEST_F(CrtTest, MkdirAccessUnlink)
{
    EXPECT_EQ(_mkdir("Logs"), 0);
    // A name that differs only in case counts as the same folder.
    EXPECT_EQ(_mkdir("LOGS"), -1);
    EXPECT_EQ(errno, EEXIST);
    // Only the last part of a path is created, so the missing parent "a" is an error.
    EXPECT_EQ(_mkdir("a\\b"), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "Logs/rw.txt", "x"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "Logs/ro.txt", "x"));
    ASSERT_TRUE(SetFileAttributes("logs\\ro.txt", FILE_ATTRIBUTE_READONLY));
    // Mode 0 asks whether the path exists, 2 for writing, 4 for reading and 6 for both. The
    // read-only file therefore fails 2 and 6 and passes 4.
    struct Case {
        const char* path;
        int mode;
        int result;
    } cases[] = {
        { "logs\\RW.TXT", 0, 0 },
        { "logs\\rw.txt", 2, 0 },
        { "logs\\rw.txt", 4, 0 },
        { "logs\\rw.txt", 6, 0 },
        { "logs\\ro.txt", 0, 0 },
        { "logs\\ro.txt", 2, -1 },
        { "logs\\ro.txt", 4, 0 },
        { "logs\\ro.txt", 6, -1 },
        { "logs", 0, 0 },
        { "logs", 6, 0 },
        { "logs\\none", 0, -1 },
        { "C:\\", 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(_access(c.path, c.mode), c.result) << c.path << " " << c.mode;
    // A plain POSIX unlink looks at the folder's permissions and not the file's, so this refusal
    // has to come from the attribute.
    EXPECT_EQ(_unlink("logs\\ro.txt"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(_unlink("LOGS\\RW.txt"), 0);
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "Logs/rw.txt"));
    EXPECT_EQ(_unlink("logs\\rw.txt"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtTest, StatReportsSizeTimeAndKind)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "Dir"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "Dir/f.bin", "12345"));
    // Taken just after the file is written; five seconds of difference leave room for a slow
    // machine and coarse file times.
    time_t now = std::time(nullptr);
    struct _stat st;
    ASSERT_EQ(_stat("dir\\F.BIN", &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFREG);
    EXPECT_NE(st.st_mode & _S_IWRITE, 0);
    EXPECT_LE(std::abs(static_cast<long>(st.st_mtime - now)), 5);
    ASSERT_EQ(_stat("DIR", &st), 0);
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFDIR);
    ASSERT_TRUE(SetFileAttributes("dir\\f.bin", FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(_stat("dir\\f.bin", &st), 0);
    // The write bit follows the attribute: it was set above and is gone once the file is
    // read-only.
    EXPECT_EQ(st.st_mode & _S_IWRITE, 0);
    EXPECT_EQ(_stat("dir\\none", &st), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtTest, RemoveAndRename)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "a.txt", "A"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "b.txt", "B"));
    EXPECT_EQ(WinRename("A.TXT", "b.txt"), -1); // rename does not replace
    EXPECT_EQ(errno, EEXIST);
    // Works only because the refused rename above left a.txt in place.
    EXPECT_EQ(WinRename("A.TXT", "c.txt"), 0);
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "c.txt"), "A");
    EXPECT_EQ(WinRemove("C.txt"), 0);
    EXPECT_EQ(WinRemove("c.txt"), -1);
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "c.txt"));
}

// Five characters and the terminator fill the buffer, and the cut is reported as -1 instead of the
// length needed. Microsoft's own _snprintf leaves a cut text without a terminator.
TEST(CrtFormat, SnprintfAlwaysTerminates)
{
    char buf[6];
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%d", 42), 2);
    EXPECT_STREQ(buf, "42");
}

} // namespace

TEST_F(CrtTest, DescriptorCalls)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "Pack"));
    // a missing file opens only with _O_CREAT; the path is translated as for fopen
    EXPECT_EQ(_open("pack\\skin.zks", _O_BINARY | _O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    int fd = _open("pack\\skin.zks", _O_BINARY | _O_RDWR | _O_CREAT, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_filelength(fd), 0);
    EXPECT_EQ(_write(fd, "0123456789", 10), 10);
    // The write moved the position to 10. From 4 the read gets the 6 bytes that are left, and the
    // next read returns 0 for the end of the file.
    EXPECT_EQ(_lseek(fd, 0, SEEK_CUR), 10);
    EXPECT_EQ(_lseek(fd, 4, SEEK_SET), 4);
    char buf[16] = {};
    EXPECT_EQ(_read(fd, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "456789");
    EXPECT_EQ(_read(fd, buf, sizeof buf), 0);
    // Cuts the file to its first three bytes, which is why "012" is read back after the close.
    EXPECT_EQ(_chsize(fd, 3), 0);
    EXPECT_EQ(_filelength(fd), 3);
    EXPECT_EQ(_lseek(fd, -1, SEEK_SET), -1);
    EXPECT_EQ(_close(fd), 0);
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "Pack/skin.zks"), "012");
    EXPECT_EQ(_filelength(fd), -1);

    fd = _open("PACK\\SKIN.ZKS", _O_BINARY | _O_RDONLY);
    ASSERT_GE(fd, 0);
    // The file itself is writable here; the write fails because the descriptor was opened for
    // reading only.
    EXPECT_EQ(_write(fd, "x", 1), -1);
    EXPECT_EQ(_close(fd), 0);

    // created without _S_IWRITE the file is read-only, and read-only files refuse writing
    fd = _open("pack\\ro.bin", _O_BINARY | _O_RDWR | _O_CREAT, _S_IREAD);
    // The creating open succeeds although it asks for writing; the missing _S_IWRITE shows as the
    // attribute afterwards.
    ASSERT_GE(fd, 0);
    _close(fd);
    EXPECT_EQ(GetFileAttributes("pack\\ro.bin") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributes("pack\\skin.zks", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(_open("pack\\skin.zks", _O_BINARY | _O_RDWR), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_GE(fd = _open("pack\\skin.zks", _O_BINARY | _O_RDONLY), 0);
    _close(fd);
}
