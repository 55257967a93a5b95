/*
 * Runs the host's Windows-style file calls against a real temporary folder and checks the results
 * from the other side, with POSIX calls and the TempFolder helpers. Bare names such as "Data.bin"
 * work because that folder is the current one while a test runs. Many calls spell a name in a
 * different case from the one on disk and must still reach the same file. Failures are mostly
 * checked in pairs, the return value first and GetLastError straight after, before another call
 * can change it. The last test runs its opens on a separate thread, so that one that blocks is
 * reported instead of hanging the run.
 */
#include "host/sys/file.h"

#include "host/base/error.h"
#include "host/sys/crt.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/profile.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_host::TempFolder;

namespace {

// gtest builds a new fixture object for each test, so every test starts with a TempFolder of its
// own and may reuse names from other tests.
class FileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, so no test works in a folder
    // that was not set up.
    void SetUp() override { ASSERT_TRUE(m_tmp.Ok()); }
    std::string Win(const std::string& rel) const { return host::ToWindowsPath(m_tmp / rel); }

    // Gives the matches in the order of the search, "." and ".." included, so callers can compare
    // whole lists and counts. FindFirstFile already delivers the first entry, hence the do-while;
    // when it fails the list is empty.
    std::vector<std::string> Find(const char* pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATA fd;
        HANDLE h = FindFirstFile(pattern, &fd);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(fd.cFileName);
        while (FindNextFile(h, &fd));
        // Shows that the loop ended because the entries ran out and not on some other error. It
        // has to come before FindClose, which may change the last error.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        return names;
    }

    TempFolder m_tmp;
};

TEST_F(FileTest, WriteSeekReadAndSize)
{
    HANDLE h
        = CreateFile("Data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    // Offset 6 is just past "hello ", which leaves 5 of the 11 bytes to read although the buffer
    // asks for 32.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    // Zero-filled, so the five bytes read are followed by a terminator for the string comparison.
    char buf[32] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "world");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr)); // at the end: success with nothing read
    EXPECT_EQ(n, 0u);
    // The pointer stands at 11: five back from the end is 6, one back from there is 5, and ten
    // back from 5 would be before the start, which fails.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    // a closed handle is an invalid one
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "Data.bin"), "hello world");
}

TEST_F(FileTest, ReadOnlyHandleRefusesWrites)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "r.txt", "abc"));
    HANDLE h = CreateFile("R.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts at 7, so the zero below shows that the refused write cleared the count.
    DWORD n = 7;
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
}

TEST_F(FileTest, CreationDispositions)
{
    // One row for each disposition with and without an existing file. The error is checked on
    // success too: CREATE_ALWAYS and OPEN_ALWAYS open an existing file and still report
    // ERROR_ALREADY_EXISTS, which is how a caller tells it from a new one. "<missing>" is the text
    // ReadText gives for a file that is not there.
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* after; // content after opening
    } cases[] = {
        { CREATE_NEW, false, true, ERROR_SUCCESS, "" },
        { CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old" },
        { CREATE_ALWAYS, false, true, ERROR_SUCCESS, "" },
        { CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "" },
        { OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>" },
        { OPEN_EXISTING, true, true, ERROR_SUCCESS, "old" },
        { OPEN_ALWAYS, false, true, ERROR_SUCCESS, "" },
        { OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old" },
        { TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>" },
        { TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, "" },
    };
    for (const Case& c : cases) {
        // The file is removed under both spellings, f.txt here and F.txt at the end of the pass; a
        // leftover of either would be matched by the next row.
        std::string path = m_tmp / "f.txt";
        ::unlink(path.c_str());
        if (c.exists) {
            ASSERT_TRUE(TempFolder::WriteText(path, "old"));
        }
        HANDLE h = CreateFile("F.txt", GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
        // Taken before anything else can change it. The loop does not clear it beforehand, so a
        // row that expects ERROR_SUCCESS after a failed row needs the successful open to write
        // that value itself.
        DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
        EXPECT_EQ(error, c.error) << c.disposition << " " << c.exists;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        // an existing file is matched without regard to case; a new one takes the name as written
        std::string actual = c.exists ? path : m_tmp / "F.txt";
        EXPECT_EQ(TempFolder::ReadText(actual), c.after) << c.disposition << " " << c.exists;
        ::unlink((m_tmp / "F.txt").c_str());
    }
    SetLastError(0);
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, where a missing last part gave
    // ERROR_FILE_NOT_FOUND in the table.
    EXPECT_EQ(CreateFile("nodir\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "d"));
    // A folder that exists is refused as well, but with ERROR_ACCESS_DENIED.
    EXPECT_EQ(CreateFile("d", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FileTest, AttributesAndTheReadOnlyBit)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "Sub"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "Sub/a.txt", "a"));
    // The drive counts as a folder with or without its trailing backslash.
    EXPECT_EQ(GetFileAttributes("C:"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributes("C:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributes("sub"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // An ordinary file reports FILE_ATTRIBUTE_NORMAL and not zero; this is also the case with a
    // full path.
    EXPECT_EQ(GetFileAttributes(Win("Sub\\A.TXT").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes("sub\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributes("none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    ASSERT_TRUE(SetFileAttributes("sub\\a.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes("sub\\a.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // the attribute holds even where the system would let this process write
    EXPECT_EQ(CreateFile("sub\\a.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // POSIX lets a process with write access to the folder unlink a read-only file or rename
    // another over it, so these two refusals depend on the attribute being checked.
    EXPECT_FALSE(DeleteFile("sub\\a.txt"));
    EXPECT_FALSE(host::WriteFileAtomic("sub\\a.txt", "b", 1));
    // The attribute stops only writing and deleting; a read still opens.
    HANDLE h = CreateFile("sub\\a.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributes("sub\\a.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile("sub\\a.txt"));
    EXPECT_FALSE(DeleteFile("sub\\a.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, FoldersCreateAndRemove)
{
    EXPECT_TRUE(CreateDirectory("New", nullptr));
    // Differs from the existing "New" only in case, so it counts as the same folder.
    EXPECT_FALSE(CreateDirectory("NEW", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last part would be created, and "a" does not exist.
    EXPECT_FALSE(CreateDirectory("a\\b", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "New/x", "x"));
    EXPECT_FALSE(RemoveDirectory("new"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFile("new\\X"));
    EXPECT_TRUE(RemoveDirectory("new"));
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "New"));
}

TEST_F(FileTest, MoveAndCopy)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "a.txt", "A"));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "b.txt", "B"));
    // Without the replace flag a move does not overwrite, even when the target is spelled in
    // another case.
    EXPECT_FALSE(MoveFile("a.txt", "B.TXT"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileEx("A.TXT", "b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "b.txt"), "A");
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "a.txt"));
    EXPECT_TRUE(MoveFile("b.txt", "c.txt"));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "c.txt"), "A");
    EXPECT_FALSE(MoveFile("missing", "d.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "e.txt", "E"));
    ::chmod((m_tmp / "c.txt").c_str(), 0640);
    // The last argument means "fail if the target exists": TRUE passes here because there is no
    // d.txt yet, and fails further down once there is one.
    EXPECT_TRUE(CopyFile("C.TXT", "d.txt", TRUE));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "d.txt"), "A");
    struct stat st;
    ASSERT_EQ(::stat((m_tmp / "d.txt").c_str(), &st), 0);
    // The copy takes the permissions of its source, 0640 from c.txt.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(CopyFile("e.txt", "d.txt", TRUE));
    // CopyFile reports an existing target as ERROR_FILE_EXISTS, where MoveFile above gave
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "d.txt"), "A");
    // Overwrites d.txt under its existing spelling; a separate D.TXT would raise the count below
    // to six.
    EXPECT_TRUE(CopyFile("e.txt", "D.TXT", FALSE));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "d.txt"), "E");
    EXPECT_FALSE(CopyFile("none", "f.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Find("*").size(), 5u); // ".", "..", c, d, e: no temporary file left behind
}

TEST_F(FileTest, FindFilesWithWildcards)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "Skin"));
    for (const char* name : { "Back.BMP", "abc.bmp", "aXc.txt", "note", "a.b.c" })
        ASSERT_TRUE(TempFolder::WriteText(m_tmp / (std::string("Skin/") + name), name));
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "Skin/Sub"));
    using V = std::vector<std::string>;
    // Matching ignores case, but the names come back in byte order, so "Back.BMP" precedes
    // "abc.bmp".
    EXPECT_EQ(Find("skin\\*.bmp"), (V { "Back.BMP", "abc.bmp" }));
    // The question mark takes exactly one character. "aXc.txt" comes first because a capital X
    // sorts below a small b.
    EXPECT_EQ(Find("skin\\A?C.*"), (V { "aXc.txt", "abc.bmp" }));
    // "*.*" also matches names without a dot, such as "Sub" and "note", and a forward slash works
    // as a separator.
    EXPECT_EQ(Find("SKIN/*.*"), (V { ".", "..", "Back.BMP", "Sub", "a.b.c", "aXc.txt", "abc.bmp", "note" }));
    EXPECT_EQ(Find("skin\\NOTE"), (V { "note" }));
    // The star may span a dot: here it takes "a.b".
    EXPECT_EQ(Find("skin\\*.c"), (V { "a.b.c" }));

    WIN32_FIND_DATA fd;
    // Without a wildcard the search returns the folder itself, not what is in it.
    HANDLE h = FindFirstFile("skin\\sub", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(h);
    h = FindFirstFile("skin\\back.bmp", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Each file holds its own name as its text, and "Back.BMP" has 8 characters.
    EXPECT_EQ(fd.nFileSizeLow, 8u);
    EXPECT_GT(fd.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(h);
    EXPECT_FALSE(FindClose(h));

    // The folder exists but nothing matches, which is ERROR_FILE_NOT_FOUND; the missing folder
    // below gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFile("skin\\*.wav", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFile("nothere\\*.*", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // the root has no parent entries
    for (const std::string& name : Find("C:\\*"))
        EXPECT_TRUE(name != "." && name != "..");
}

TEST_F(FileTest, FindGivesGbkNames)
{
    // The name is UTF-8 on disk and GBK in the result, so the two characters shrink from six bytes
    // to four.
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "\xe6\xb8\xa9\xe9\xa6\xa8.ini", "x")); // 温馨.ini
    EXPECT_EQ(Find("*.INI"), (std::vector<std::string> { "\xce\xc2\xdc\xb0.ini" }));
}

TEST_F(FileTest, WriteFileAtomicReplacesWholeAndKeepsPermissions)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "cfg.ini", "old"));
    ::chmod((m_tmp / "cfg.ini").c_str(), 0604);
    // The write has to land in the existing cfg.ini; a file created under the caller's spelling
    // would leave two that differ only in case.
    ASSERT_TRUE(host::WriteFileAtomic("CFG.INI", "new text", 8));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "cfg.ini"), "new text");
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "CFG.INI"));
    struct stat st;
    ASSERT_EQ(::stat((m_tmp / "cfg.ini").c_str(), &st), 0);
    // A new file would not get 0604 under the usual umasks, so finding it shows that the old
    // file's mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    // Zero bytes is a valid content: the file is still created, empty.
    ASSERT_TRUE(host::WriteFileAtomic("fresh.bin", "", 0));
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "fresh.bin"), "");
    EXPECT_FALSE(host::WriteFileAtomic("nodir\\x.bin", "x", 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The count also shows that neither the writes nor the failed call left a temporary file here.
    EXPECT_EQ(Find("*").size(), 4u); // ".", "..", cfg.ini, fresh.bin
}

TEST_F(FileTest, CurrentFolderAndFullPaths)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "Work"));
    std::string win = host::ToWindowsPath(m_tmp.Path());
    char buf[MAX_PATH];
    DWORD n = GetCurrentDirectory(sizeof buf, buf);
    EXPECT_EQ(std::string(buf), win);
    EXPECT_EQ(n, win.size());
    // too small: the size needed, terminator included, and the buffer untouched
    char small[4] = "abc";
    EXPECT_EQ(GetCurrentDirectory(sizeof small, small), win.size() + 1);
    EXPECT_STREQ(small, "abc");

    ASSERT_TRUE(SetCurrentDirectory("WORK"));
    GetCurrentDirectory(sizeof buf, buf);
    // Given as "WORK" but reported with the spelling on disk.
    EXPECT_EQ(std::string(buf), win + "\\Work");
    // The failed change must leave the current folder at Work, or the ".." after it would not lead
    // back to the test's folder.
    EXPECT_FALSE(SetCurrentDirectory("nothere"));
    ASSERT_TRUE(SetCurrentDirectory(".."));

    LPSTR part = nullptr;
    // There is no folder "a": the path is worked out as text, without looking at the disk.
    n = GetFullPathName("a\\..\\Theme.ini", sizeof buf, buf, &part);
    EXPECT_EQ(std::string(buf), win + "\\Theme.ini");
    // "\Theme.ini" adds ten characters, and the terminator is not counted.
    EXPECT_EQ(n, win.size() + 10);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "Theme.ini");
    n = GetFullPathName("sub\\", sizeof buf, buf, &part);
    EXPECT_EQ(std::string(buf), win + "\\sub\\");
    // A path that ends in a backslash has no file part, so the pointer left by the previous call
    // must be overwritten with null.
    EXPECT_EQ(part, nullptr);
    // Five bytes are too few, so the result is the size needed with the terminator: one more than
    // the length above.
    EXPECT_EQ(GetFullPathName("Theme.ini", 5, buf, &part), win.size() + 11);

    n = GetTempPath(sizeof buf, buf);
    // Fatal on failure, because the next line indexes with n - 1.
    ASSERT_GT(n, 3u);
    EXPECT_EQ(buf[n - 1], '\\');
    EXPECT_EQ(std::string(buf, 3), "C:\\");
}

TEST_F(FileTest, ModuleFileNameFailsRatherThanCut)
{
    // This setting belongs to the process and not to the fixture, so the test has to take it back
    // at its end.
    host::SetModuleFolderForTest((m_tmp.Path()).c_str());
    std::string expect = host::ToWindowsPath(m_tmp.Path()) + "\\TAVK.exe";
    char buf[MAX_PATH];
    EXPECT_EQ(GetModuleFileName(nullptr, buf, sizeof buf), expect.size());
    EXPECT_EQ(std::string(buf), expect);
    // An exact fit: the name plus its terminator.
    EXPECT_EQ(GetModuleFileName(nullptr, buf, static_cast<DWORD>(expect.size() + 1)), expect.size());
    // One byte less leaves no room for the terminator; the call then returns 0 and empties the
    // buffer, which still held the full name from the call before.
    EXPECT_EQ(GetModuleFileName(nullptr, buf, static_cast<DWORD>(expect.size())), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(buf, "");
    host::SetModuleFolderForTest(nullptr);
}

} // namespace

namespace {

TEST_F(FileTest, TemporaryNamesAreUniqueFilesInTheFolderGiven)
{
    char a[MAX_PATH], b[MAX_PATH];
    // A number of 0 asks the call to choose a free name and create the file. The folder is given
    // once without and once with a trailing backslash.
    const UINT na = GetTempFileName(".", "fantree", 0, a);
    const UINT nb = GetTempFileName(".\\", "fan", 0, b);
    ASSERT_NE(na, 0u);
    ASSERT_NE(nb, 0u);
    EXPECT_STRNE(a, b);
    // A result of 0 means the name starts with this text.
    EXPECT_EQ(std::string(a).rfind(".\\fan", 0), 0u) << a; // the prefix keeps three bytes
    EXPECT_EQ(std::string(a).substr(std::strlen(a) - 4), ".tmp");
    // Both exist and are empty; the names are the process's own.
    EXPECT_EQ(Find("fan*.tmp").size(), 2u);
    EXPECT_EQ(GetFileAttributes(a), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    char pid[16];
    // The process id stands in the name as upper-case hex with a dash, which keeps two processes
    // that share a folder apart.
    std::snprintf(pid, sizeof pid, "%X-", static_cast<unsigned>(getpid()));
    EXPECT_NE(std::string(a).find(pid), std::string::npos) << a;
    // A given number only forms a name.
    char c[MAX_PATH];
    // The number is returned unchanged and written in hex. No folder "sub" exists here, so the
    // call succeeds without touching the disk.
    EXPECT_EQ(GetTempFileName("sub", "x", 0x1A2B, c), 0x1A2Bu);
    EXPECT_STREQ(c, "sub\\x1A2B.tmp");
    // With 0 a file has to be created, so here a missing folder is an error.
    EXPECT_EQ(GetTempFileName("missing\\folder", "x", 0, c), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

} // namespace

namespace {

// Every way the program opens a file as data refuses a FIFO, a device and a folder at once
// instead of waiting in open() for a writer that never comes.
TEST_F(FileTest, DataFilesMustBeRegularFilesAndNeverWait)
{
    ASSERT_EQ(mkfifo("pipe.dll", 0600), 0);
    ASSERT_EQ(mkdir("folder.dll", 0700), 0);
    // One way of opening a file. Each function also closes what it opened, so only the outcome
    // leaves the worker thread.
    struct Opener {
        const char* name;
        std::function<bool(const char*)> opens; // true when the file was opened
        bool writes = false; // a device only written to is allowed
    };
    const std::vector<Opener> openers = {
        { "CreateFile to read",
            [](const char* p) {
                HANDLE h = CreateFile(p, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                return h != INVALID_HANDLE_VALUE && CloseHandle(h);
            } },
        { "CreateFile to write",
            [](const char* p) {
                // OPEN_ALWAYS would create a missing file, but the names tried here all exist
                // already.
                HANDLE h = CreateFile(p, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                return h != INVALID_HANDLE_VALUE && CloseHandle(h);
            },
            true },
        { "fopen",
            [](const char* p) {
                FILE* f = WinFopen(p, "rb");
                return f && std::fclose(f) == 0;
            } },
        { "_open",
            [](const char* p) {
                const int fd = _open(p, _O_RDONLY, 0);
                return fd >= 0 && _close(fd) == 0;
            } },
        { "LoadLibrary",
            [](const char* p) {
                HMODULE m = LoadLibrary(p);
                return m && FreeLibrary(m);
            } },
        { "GetPrivateProfileString",
            [](const char* p) {
                char buf[16];
                GetPrivateProfileString("a", "b", "", buf, sizeof buf, p);
                return false; // it must return at all
            } },
    };
    // A plain read-only POSIX open succeeds on /dev/null and on a folder and waits on the FIFO, so
    // a refusal has to come from looking at the kind of file.
    for (const char* file : { "pipe.dll", "/dev/null", "folder.dll" }) {
        for (const Opener& o : openers) {
            if (o.writes && std::string(file) == "/dev/null")
                continue;
            std::atomic<bool> finished { false }, opened { false };
            // The open runs on its own thread so that this one can notice when it blocks. The
            // lambda refers to locals of this pass, so both ways out of the pass join the thread
            // first.
            std::thread t([&] {
                opened = o.opens(file);
                finished = true;
            });
            // Allows up to 200 times 10 ms, about two seconds, and stops as soon as the call
            // returns.
            for (int i = 0; i < 200 && !finished; ++i)
                usleep(10000);
            if (!finished) {
                // Not a fatal assertion: returning from here would destroy a thread that is still
                // joinable, which ends the whole process.
                ADD_FAILURE() << o.name << " waits on " << file;
                // A writer lets the waiting open go.
                const int fd = ::open("pipe.dll", O_WRONLY | O_NONBLOCK);
                // The writer stays open until the join returns, so the blocked open can complete.
                // O_NONBLOCK makes the writer's own open fail at once when no reader is waiting,
                // instead of blocking this thread too.
                t.join();
                if (fd >= 0)
                    ::close(fd);
                // The failure is already recorded, and opened now only reflects the open that the
                // writer let go.
                continue;
            }
            t.join();
            EXPECT_FALSE(opened) << o.name << " opened " << file;
        }
    }
}

} // namespace
