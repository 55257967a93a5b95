/*
 * Carries out Windows file calls with Linux system calls. Windows paths are turned into Linux
 * paths before the system sees them, and errno becomes a Windows error code for SetLastError. Open
 * files and searches are objects behind handles, looked up again on each call. Data files are
 * opened through OpenDataFile, which keeps folders and FIFOs out, while atomic writes and copies
 * fill a temporary file beside the target and then move it into place. Code that changes a file's
 * contents or name also drops its cached profile.
 */
#include "host/sys/file.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/hostlog.h"
#include "host/sys/path.h"
#include "host/sys/profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

// Null until SetModuleNameResolver is called; until then GetModuleFileName can name only the
// program itself.
std::atomic<ModuleNameResolver> s_moduleResolver { nullptr };
// Shared by OpenTemporaryBeside and GetTempFileName. Threads draw different numbers, and the
// process id in the names keeps processes apart.
std::atomic<unsigned> s_tempSerial { 0 };

// Owns one descriptor, which is closed by OnClose or by the destructor, whichever comes first. The
// path is kept for dropping the cached profile.
class FileObject : public HandleObject {
public:
    FileObject(int fd, bool canWrite, std::string path)
        : m_fd(fd)
        , m_bWrite(canWrite)
        , m_strPath(std::move(path))
    {
    }
    ~FileObject() override { Close(); }
    void OnClose() override { Close(); }

    int Fd() const { return m_fd; }
    bool CanWrite() const { return m_bWrite; }
    const std::string& Path() const { return m_strPath; }

private:
    void Close()
    {
        // The exchange gives the descriptor to a single caller. A second close of the same number
        // could hit a file that was opened in the meantime.
        int fd = m_fd.exchange(-1);
        if (fd >= 0) {
            ::close(fd);
            // A profile may have been cached from the file while this handle was still open for
            // writing.
            if (m_bWrite)
                DropProfileCache(m_strPath);
        }
    }

    // -1 once closed; FileOf then treats the handle as invalid even if the object still exists.
    std::atomic<int> m_fd;
    bool m_bWrite;
    std::string m_strPath;
};

// A finished search result: FindFirstFile collects the matches at once and FindNextFile only steps
// through them, so later changes in the folder do not show.
class FindObject : public HandleObject {
public:
    std::vector<WIN32_FIND_DATA> m_vEntries;
    size_t m_nNext = 0;
};

// Sets the last error itself, so callers only return their failure value. The shared pointer keeps
// the object alive for the length of the call.
std::shared_ptr<FileObject> FileOf(HANDLE h)
{
    auto file = LookupHandleAs<FileObject>(h, HandleKind::File);
    if (!file || file->Fd() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return file;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& linuxPath)
{
    size_t slash = linuxPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : linuxPath.substr(0, slash);
}

std::string NameOf(const std::string& linuxPath)
{
    size_t slash = linuxPath.find_last_of('/');
    return slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
}

bool IsDir(const std::string& linuxPath)
{
    struct stat st;
    return ::stat(linuxPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& linuxPath)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // existing name.
    return ::lstat(linuxPath.c_str(), &st) == 0;
}

// Must come directly after the failed call, while errno is still its own.
BOOL FailErrno(const std::string& linuxPath)
{
    SetLastError(PathError(errno, linuxPath));
    return FALSE;
}

FILETIME FileTimeOf(const struct timespec& ts)
{
    // FILETIME counts 100-nanosecond steps from 1601, and 11644473600 is the number of seconds
    // from there to 1970. The Unix time 0 becomes 116444736000000000, which is then split into a
    // low and a high half.
    uint64_t t
        = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME { static_cast<DWORD>(t), static_cast<DWORD>(t >> 32) };
}

DWORD AttributesOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that the owner's write bit is clear; the bits of group and others are not
    // looked at.
    return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // The system may take only part of the data, so the rest is offered again. After a failure
        // errno is that of the write, and some bytes may already be in the file.
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A new temporary file beside target, created with the usual permissions (umask applies).
int MakeTemporary(const std::string& target, std::string& tmpPath)
{
    return OpenTemporaryBeside(target, 0666, tmpPath);
}

void SyncFolder(const std::string& folder)
{
    // A new or renamed entry is part of the folder's data, which an fsync of the file itself need
    // not cover. A failure here is ignored, since the file is already in place.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves a finished temporary file onto target; with noReplace an existing target stays.
bool CommitTemporary(const std::string& tmpPath, const std::string& target, bool noReplace)
{
    // link fails with EEXIST when the target exists, which makes the check and the move one step;
    // rename replaces the target in one step.
    int rc = noReplace ? ::link(tmpPath.c_str(), target.c_str()) : ::rename(tmpPath.c_str(), target.c_str());
    int err = errno;
    // After a link the file has two names and the temporary one must go; after a successful rename
    // it is gone already. errno was saved above because unlink may change it.
    if (noReplace || rc != 0)
        ::unlink(tmpPath.c_str());
    if (rc != 0) {
        errno = err;
        return false;
    }
    SyncFolder(ParentOf(target));
    DropProfileCache(target);
    return true;
}

// Copies src into a temporary beside dst (keeping src's permissions), then commits it.
bool CopyWhole(const std::string& src, const std::string& dst, bool noReplace)
{
    int in = OpenDataFile(src, O_RDONLY | O_CLOEXEC, 0, "CopyFile");
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        errno = err;
        return false;
    }
    std::string tmp;
    int out = MakeTemporary(dst, tmp);
    if (out < 0) {
        int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Holds the read or write error of the loop; a failure in the next step replaces it. The saved
    // value is put back at the end because the closes and the unlink may change errno.
    int err = errno;
    // fchmod sets the source's exact bits, which the umask may have reduced at creation. The fsync
    // comes before the commit, so that the target's name does not lead to unwritten data after a
    // crash.
    ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
    if (!ok)
        err = errno ? errno : EIO;
    ::close(in);
    ::close(out);
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = err;
        return false;
    }
    return CommitTemporary(tmp, dst, noReplace);
}

// Windows wildcard match on code points: '*' any run, '?' one character.
std::u32string CodePoints(const std::string& utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The top bits of the first byte give the length. E4 B8 AD starts with 1110, so it has
        // three bytes: 4, then (4 << 6) | 0x38 = 0x138, then (0x138 << 6) | 0x2D = 0x4E2D.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the string is taken byte by byte, so the loop below
        // never reads past it.
        if (i + len > utf8.size())
            len = 1;
        char32_t cp = len == 1 ? c : (c & (0x7F >> len));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Only ASCII letters are folded, in the pattern and the name alike; other letters stay
        // case-sensitive.
        if (cp >= 'A' && cp <= 'Z')
            cp += 'a' - 'A';
        out += cp;
        i += len;
    }
    return out;
}

bool WildMatch(const std::u32string& pat, const std::u32string& name)
{
    // star is the place of the last '*' and mark the name position up to which it has swallowed.
    // On a mismatch the star takes one character more and matching resumes behind it: "a*c" on
    // "abcc" first ends at the third letter, goes back, and matches the last 'c'.
    size_t p = 0, n = 0, star = std::u32string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == U'?' || pat[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == U'*') {
            star = p++;
            mark = n;
        } else if (star != std::u32string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty rest.
    while (p < pat.size() && pat[p] == U'*')
        ++p;
    return p == pat.size();
}

// Position just after the last separator of a GBK path (trail bytes are not separators); 0 when none.
size_t AfterLastSeparator(const char* s)
{
    size_t after = 0;
    for (size_t i = 0; s[i];) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A trail byte can have the value of '\'. For x, \, 0x81, 0x5C the pair is skipped as one
        // character and the result is 2, not 4.
        if (IsGbkLead(c) && s[i + 1]) {
            i += 2;
            continue;
        }
        ++i;
        if (c == '\\' || c == '/')
            after = i;
    }
    return after;
}

DWORD SizeOrNeeded(const std::string& text, DWORD nBufferLength, LPSTR lpBuffer)
{
    // The two results differ by the terminator: "C:\" returns 3 when copied, but 4 when the buffer
    // has fewer than 4 bytes, and then the buffer is left untouched. GetFullPathName relies on
    // this difference.
    if (!lpBuffer || text.size() + 1 > nBufferLength)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

} // namespace

DWORD PathError(int err, const std::string& linuxPath)
{
    // ENOENT does not say which part is missing, so the parent folder is tested: without it the
    // path is wrong, with it only the file is.
    if (err == ENOENT && !IsDir(ParentOf(linuxPath)))
        return ERROR_PATH_NOT_FOUND;
    if (err == EISDIR)
        return ERROR_ACCESS_DENIED;
    return ErrorFromErrno(err);
}

bool IsReadOnlyFile(const std::string& linuxPath)
{
    struct stat st;
    // A missing file is not read-only, so callers go on and either create it or get the system's
    // own error.
    return ::stat(linuxPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

int OpenDataFile(const std::string& linuxPath, int flags, unsigned mode, const char* who)
{
    // Without O_NONBLOCK, opening a FIFO for reading would block until a writer turns up, before
    // the type check below could refuse it.
    int fd = ::open(linuxPath.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) {
        // A FIFO without a reader refuses a non-blocking writer.
        if (errno == ENXIO) {
            HostLog("【%s】%s is not a regular file (a FIFO): refused", who, linuxPath.c_str());
            errno = EACCES;
        }
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // A device is refused to a reader (it may never end or never answer); /dev/null takes
    // what a writer throws away.
    const bool reads = (flags & O_ACCMODE) != O_WRONLY;
    const bool device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
    // Regular files pass. Of the rest only a device opened for writing alone is accepted; O_RDWR
    // counts as reading, and folders, FIFOs and sockets are refused either way.
    if (!S_ISREG(st.st_mode) && (reads || !device)) {
        const char* kind = S_ISDIR(st.st_mode)           ? "a folder"
            : S_ISFIFO(st.st_mode)                       ? "a FIFO"
            : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                         : "not a file";
        HostLog("【%s】%s is not a regular file (%s): refused", who, linuxPath.c_str(), kind);
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    // The flag served only the opening; it is taken off again unless the caller asked for it, so
    // that later reads and writes behave normally.
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* OpenDataStream(const std::string& linuxPath, const char* mode, const char* who)
{
    if (!mode)
        return nullptr;
    const std::string m = mode;
    const bool plus = m.find('+') != std::string::npos;
    int flags = O_CLOEXEC;
    // The first letter picks the base mode and '+' adds the other direction: "r+b" opens with
    // O_RDWR, "w" with O_WRONLY | O_CREAT | O_TRUNC. An empty mode is opened like "r".
    switch (m.empty() ? 'r' : m[0]) {
    case 'w':
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        flags |= plus ? O_RDWR : O_RDONLY;
        break;
    }
    const int fd = OpenDataFile(linuxPath, flags, 0666, who);
    if (fd < 0)
        return nullptr;
    // fdopen neither creates nor truncates, which is why the flags above had to do it. On success
    // the stream owns the descriptor; on failure it is closed here.
    FILE* f = ::fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

int OpenTemporaryBeside(const std::string& linuxTarget, unsigned mode, std::string& tmpPath)
{
    // For "/d/a.ini", process 42 and serial 7 the name is "/d/.a.ini.tmp42.7". Staying in the
    // target's folder keeps both on one file system, which link and rename need.
    std::string base = ParentOf(linuxTarget) + "/." + NameOf(linuxTarget) + ".tmp" + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpPath = base + std::to_string(s_tempSerial.fetch_add(1));
        // O_EXCL refuses a name that is already there, such as a leftover of an earlier process
        // with the same id; the next serial is then tried. Other errors end the search at once.
        int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Readers of the path see either the old contents or the complete new ones, since the data is
// written under another name and renamed at the end. Until then a failure removes the temporary
// file and leaves the target as it was.
bool WriteFileAtomicLinux(const std::string& linuxPath, const void* data, size_t size)
{
    struct stat st;
    bool existed = ::stat(linuxPath.c_str(), &st) == 0;
    // Only a regular file is replaced: a device or a FIFO under the name stays what it is.
    if (existed && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string tmp;
    int fd = MakeTemporary(linuxPath, tmp);
    if (fd < 0) {
        SetLastError(PathError(errno, linuxPath));
        return false;
    }
    // The order matters: data first, then the old file's permissions, then the fsync, all before
    // the rename. A size of 0 writes an empty file and does not touch data.
    bool ok = (size == 0 || WriteAll(fd, data, size)) && (!existed || ::fchmod(fd, st.st_mode & 07777) == 0)
        && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        SetLastError(ErrorFromErrno(err));
        return false;
    }
    if (!CommitTemporary(tmp, linuxPath, false)) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool WriteFileAtomic(const char* winPath, const void* data, size_t size)
{
    std::string path;
    if (!ToLinuxPath(winPath, path))
        return false;
    return WriteFileAtomicLinux(path, data, size);
}

void SetModuleNameResolver(ModuleNameResolver resolver) { s_moduleResolver.store(resolver); }

} // namespace host

using namespace host;

HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
    LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
    HANDLE /*hTemplateFile*/)
{
    std::string path;
    if (!ToLinuxPath(lpFileName, path))
        return INVALID_HANDLE_VALUE;
    bool read = (dwDesiredAccess & GENERIC_READ) != 0;
    bool write = (dwDesiredAccess & GENERIC_WRITE) != 0;
    // Only the two generic bits count; a request with neither of them opens the file for reading.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // O_TRUNC changes the file, so a handle that cannot write may not ask for it.
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Looked up before opening, because afterwards it can no longer be told whether the file was
    // there. The result serves the checks below and the final error code.
    bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (existed && dwCreationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // The read-only attribute holds even for a process that the system would let write.
    if (existed && (write || (flags & O_TRUNC)) && !(st.st_mode & S_IWUSR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Applies only to a file created here. The new handle can write even when the file is created
    // read-only; later opens for writing are refused.
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = OpenDataFile(path, flags, mode, "CreateFile");
    if (fd < 0) {
        // With CREATE_NEW the file may have appeared since the check above; O_EXCL catches that,
        // and the caller gets the same error either way.
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : PathError(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    if (write || (flags & O_TRUNC))
        DropProfileCache(path);
    // If no handle is issued, the last reference to the object goes away and its destructor closes
    // the descriptor.
    HANDLE h = IssueHandle(HandleKind::File, std::make_shared<FileObject>(fd, write, path));
    if (!h) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // ERROR_ALREADY_EXISTS comes with a valid handle here: it tells the caller that CREATE_ALWAYS
    // or OPEN_ALWAYS found a file and did not create one.
    bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
    LPOVERLAPPED /*lpOverlapped*/)
{
    // Cleared first, so that a bad handle or argument reports 0 bytes.
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file)
        return FALSE;
    if (!lpBuffer && nNumberOfBytesToRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char* p = static_cast<char*>(lpBuffer);
    DWORD done = 0;
    // Reads on until the request is met or the file ends. At the end of the file the call still
    // returns TRUE, with a count of 0 or less than was asked for.
    while (done < nNumberOfBytesToRead) {
        ssize_t n = ::read(file->Fd(), p + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The handle was checked before, so EBADF here points to a descriptor opened for
            // writing only, which is reported as denied access.
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
            if (lpNumberOfBytesRead)
                *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
    LPOVERLAPPED /*lpOverlapped*/)
{
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    auto file = FileOf(hFile);
    if (!file)
        return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!lpBuffer && nNumberOfBytesToWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Done on each write and once more when the handle closes, because a profile may be read and
    // cached in between.
    DropProfileCache(file->Path());
    if (!WriteAll(file->Fd(), lpBuffer, nNumberOfBytesToWrite)) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    auto file = FileOf(hFile);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    // Without a high part the low one is a signed 32-bit distance. With one, the low part is taken
    // unsigned, so that its sign does not overwrite the upper half: high -1 with low -16 joins to
    // 0xFFFFFFFFFFFFFFF0, which is -16.
    int64_t distance = lpDistanceToMoveHigh
        ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32)
            | static_cast<uint32_t>(lDistanceToMove))
        : static_cast<int64_t>(lDistanceToMove);
    int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET
        : dwMoveMethod == FILE_CURRENT      ? SEEK_CUR
        : dwMoveMethod == FILE_END          ? SEEK_END
                                            : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = ::lseek(file->Fd(), static_cast<off_t>(distance), whence);
    if (pos < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    // The high part is both input and output; after a failure it still holds the caller's
    // distance.
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    SetLastError(ERROR_SUCCESS); // a low part of 0xFFFFFFFF is then a position, not a failure
    return static_cast<DWORD>(static_cast<uint64_t>(pos));
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    auto file = FileOf(hFile);
    if (!file)
        return INVALID_FILE_SIZE;
    struct stat st;
    if (::fstat(file->Fd(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, and the cleared error tells the two
    // apart. A file of 5368709120 bytes gives high 1 and low 1073741824.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    auto file = FileOf(hFile);
    if (!file)
        return FALSE;
    if (::fsync(file->Fd()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR lpFileName)
{
    std::string path;
    if (!ToLinuxPath(lpFileName, path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(PathError(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

BOOL SetFileAttributes(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    std::string path;
    if (!ToLinuxPath(lpFileName, path))
        return FALSE;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return FailErrno(path);
    if (S_ISDIR(st.st_mode))
        return TRUE; // a folder's read-only bit means nothing here, as on Windows
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears the write bits of owner, group and others; clearing it gives back
    // only the owner's. A file with 0666 becomes 0444 and then 0644. Other attribute flags have no
    // effect.
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0)
        return FailErrno(path);
    return TRUE;
}

BOOL CreateDirectory(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/)
{
    std::string path;
    if (!ToLinuxPath(lpPathName, path))
        return FALSE;
    if (::mkdir(path.c_str(), 0777) != 0)
        return FailErrno(path);
    return TRUE;
}

BOOL RemoveDirectory(LPCSTR lpPathName)
{
    std::string path;
    if (!ToLinuxPath(lpPathName, path))
        return FALSE;
    if (::rmdir(path.c_str()) != 0)
        return FailErrno(path);
    return TRUE;
}

BOOL DeleteFile(LPCSTR lpFileName)
{
    std::string path;
    if (!ToLinuxPath(lpFileName, path))
        return FALSE;
    // unlink asks for write permission on the folder and not on the file, so it would remove a
    // read-only file.
    if (IsReadOnlyFile(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0)
        return FailErrno(path);
    DropProfileCache(path);
    return TRUE;
}

BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    std::string from, to;
    if (!ToLinuxPath(lpExistingFileName, from) || !ToLinuxPath(lpNewFileName, to))
        return FALSE;
    if (!Exists(from))
        return FailErrno(from);
    // Moving a file onto itself succeeds without touching it, even without the replace flag; the
    // existence check below would otherwise refuse it.
    if (from == to)
        return TRUE;
    bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (Exists(to)) {
        // Even with the replace flag a folder or a read-only file is not overwritten. Without the
        // flag an existing target is reported as such, whatever it is.
        if (!replace || IsDir(to) || IsReadOnlyFile(to)) {
            SetLastError(replace ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    // RENAME_NOREPLACE lets the kernel check and rename in one step, so a target that appears
    // after the check above is not overwritten.
    int rc = replace ? ::rename(from.c_str(), to.c_str())
                     : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        // a file system without the no-replace form: the existence check above stands in
        rc = ::rename(from.c_str(), to.c_str());
    }
    // rename cannot cross file systems. A file is then copied, if the caller allows it, and the
    // source is removed only after the copy is in place; a folder fails with the error below.
    if (rc != 0 && errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !IsDir(from)) {
        if (!CopyWhole(from, to, !replace))
            return FailErrno(to);
        ::unlink(from.c_str());
        rc = 0;
    }
    if (rc != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : PathError(errno, to));
        return FALSE;
    }
    DropProfileCache(from);
    DropProfileCache(to);
    return TRUE;
}

BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName)
{
    // Without the replace flag an existing target makes the move fail, while a move to another
    // file system may copy.
    return MoveFileEx(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    std::string from, to;
    if (!ToLinuxPath(lpExistingFileName, from) || !ToLinuxPath(lpNewFileName, to))
        return FALSE;
    if (Exists(to)) {
        if (bFailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        // Copying a file onto itself is refused as a sharing violation, ahead of the other reasons
        // in the choice of error.
        if (IsDir(to) || IsReadOnlyFile(to) || from == to) {
            SetLastError(from == to ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // The flag is passed on so that a target created during the copy is also kept: the final link
    // then fails with EEXIST.
    if (!CopyWhole(from, to, bFailIfExists != FALSE)) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : PathError(errno, errno == ENOENT ? from : to));
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstFile(LPCSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // "C:\a\*.txt" splits into the folder "C:\a\" and the pattern "*.txt". A path that ends in a
    // separator leaves no pattern and finds nothing.
    size_t split = AfterLastSeparator(lpFileName);
    std::string folderPart(lpFileName, split);
    std::string pattern(lpFileName + split);
    // "C:*" names the root as "C:" does
    if (split == 0 && pattern.size() >= 2 && pattern[1] == ':') {
        folderPart = pattern.substr(0, 2);
        pattern.erase(0, 2);
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder;
    if (folderPart.empty())
        folder = CurrentFolder();
    else if (!ToLinuxPath(folderPart.c_str(), folder))
        return INVALID_HANDLE_VALUE;
    std::string pat8;
    if (!GbkToUtf8(pattern, pat8, false)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // In Windows "*.*" also matches names without a dot, which the plain matcher would miss. Only
    // this exact pattern is treated so.
    if (pat8 == "*.*")
        pat8 = "*";
    std::u32string pat = CodePoints(pat8);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (folder == "/" && (name == "." || name == ".."))
            continue; // a drive's root has no parent entries
        if (WildMatch(pat, CodePoints(name)))
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir promises no order; sorting by the bytes of the UTF-8 names makes the results
    // repeatable.
    std::sort(names.begin(), names.end());
    auto find = std::make_shared<FindObject>();
    for (const std::string& name : names) {
        std::string gbk;
        Utf8ToGbk(name, gbk, true);
        struct stat st;
        // Leaves out names that do not fit cFileName with their terminator, and entries that stat
        // cannot reach, such as a file deleted since the listing or a link without a target.
        if (gbk.size() >= MAX_PATH || ::stat((folder == "/" ? "/" + name : folder + "/" + name).c_str(), &st) != 0)
            continue;
        WIN32_FIND_DATA fd {};
        fd.dwFileAttributes = AttributesOf(st);
        // Filled from the Linux status-change time, which also moves on when a file's permissions
        // or contents change.
        fd.ftCreationTime = FileTimeOf(st.st_ctim);
        fd.ftLastAccessTime = FileTimeOf(st.st_atim);
        fd.ftLastWriteTime = FileTimeOf(st.st_mtim);
        uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(size);
        std::memcpy(fd.cFileName, gbk.c_str(), gbk.size() + 1);
        find->m_vEntries.push_back(fd);
    }
    if (find->m_vEntries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->m_vEntries[0];
    // Entry 0 has just been handed out, so FindNextFile goes on with entry 1.
    find->m_nNext = 1;
    HANDLE h = IssueHandle(HandleKind::FindFile, find);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData)
{
    auto find = LookupHandleAs<FindObject>(hFindFile, HandleKind::FindFile);
    if (!find || !lpFindFileData) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (find->m_nNext >= find->m_vEntries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->m_vEntries[find->m_nNext++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    if (!ReleaseHandle(hFindFile, HandleKind::FindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    std::string name;
    if (hModule) {
        ModuleNameResolver resolver = s_moduleResolver.load();
        if (!resolver || !resolver(hModule, name)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    } else {
        name = ModuleFileName();
    }
    if (!CopyToBuffer(name, lpFilename, nSize))
        return 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
}

DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string cwd = CurrentFolder();
    if (cwd.empty()) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return SizeOrNeeded(ToWindowsPath(cwd), nBufferLength, lpBuffer);
}

BOOL SetCurrentDirectory(LPCSTR lpPathName)
{
    std::string path;
    if (!ToLinuxPath(lpPathName, path))
        return FALSE;
    // The current folder belongs to the whole process, so relative paths in other threads change
    // with it.
    if (::chdir(path.c_str()) != 0)
        return FailErrno(path);
    return TRUE;
}

DWORD GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart)
{
    if (lpFilePart)
        *lpFilePart = nullptr;
    std::string full;
    if (!FullWindowsPath(lpFileName, full))
        return 0;
    size_t len = std::strlen(lpFileName);
    // A path that ends in a separator names a folder: the result gets its '\' back if the
    // conversion dropped it, and no file part is reported.
    bool trailing = len > 0 && AfterLastSeparator(lpFileName) == len;
    if (trailing && full.back() != '\\')
        full += '\\';
    DWORD n = SizeOrNeeded(full, nBufferLength, lpBuffer);
    // Equality means that the text was copied; when the buffer is too small n is one larger, and
    // lpBuffer must not be searched.
    if (n == full.size() && lpFilePart && !trailing) {
        size_t after = AfterLastSeparator(lpBuffer);
        *lpFilePart = lpBuffer[after] ? lpBuffer + after : nullptr;
    }
    return n;
}

UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder = lpPathName;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    // At most three bytes of the prefix are used; a null prefix counts as empty.
    const std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
    char unique[32];
    for (int attempt = 0; attempt < 100; ++attempt) {
        UINT number = uUnique;
        if (uUnique) {
            // With a number given, the name is only built and no file is created: folder "C:\t",
            // prefix "abc" and 0x1F make "C:\t\abc1F.tmp". Only the low 16 bits enter the name.
            std::snprintf(unique, sizeof unique, "%X", uUnique & 0xFFFF);
        } else {
            // Adding 1 keeps the first number from being 0, which callers read as failure.
            number = s_tempSerial.fetch_add(1) + 1;
            std::snprintf(unique, sizeof unique, "%X-%X", static_cast<unsigned>(::getpid()), number);
        }
        const std::string name = folder + "\\" + prefix + unique + ".tmp";
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        if (!uUnique) {
            std::string path;
            if (!ToLinuxPath(name.c_str(), path))
                return 0;
            // Creating the empty file claims the name for the caller. If it is taken, the loop
            // goes on with the next serial, up to 100 tries.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0) {
                FailErrno(path);
                return 0;
            }
            ::close(fd);
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer)
{
    const char* tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored in favour of "/tmp".
    std::string folder = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    std::string win = ToWindowsPath(folder);
    // The result ends in a separator, so that callers can append a file name directly.
    if (win.back() != '\\')
        win += '\\';
    return SizeOrNeeded(win, nBufferLength, lpBuffer);
}
