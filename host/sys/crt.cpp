/*
 * C runtime file calls carried out on Linux files. Calls that take a path send it through
 * Translate first, and failures are reported through errno. The read-only attribute is the owner's
 * write bit, tested here before a file is changed instead of being left to the kernel. After a
 * file is opened for writing, renamed or removed, its cached profile is dropped. Descriptor calls
 * work directly on the Linux descriptors that _open returns.
 */
#include "host/sys/crt.h"

#include "host/sys/file.h"
#include "host/sys/path.h"
#include "host/sys/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Translate(const char* path, std::string& linuxPath)
{
    // A null path and one that cannot be translated look the same to the caller: the file does not
    // exist.
    if (!path || !host::ToLinuxPath(path, linuxPath)) {
        errno = ENOENT;
        return false;
    }
    return true;
}

} // namespace

FILE* WinFopen(const char* path, const char* mode)
{
    std::string linuxPath;
    if (!mode || !Translate(path, linuxPath))
        return nullptr;
    // the C library knows 'b' but not the text-mode 't'; both mean nothing here
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't')
            m += *p;
    // Any of 'w', 'a' or '+' can change the file: "rb" only reads, while "r+t" has become "r+" and
    // counts as writing.
    bool writes = m.find_first_of("wa+") != std::string::npos;
    if (writes && host::IsReadOnlyFile(linuxPath)) {
        errno = EACCES;
        return nullptr;
    }
    FILE* f = host::OpenDataStream(linuxPath, m.c_str(), "fopen");
    // Mode "w" has already emptied the file at this point, so a profile cached from its old
    // contents no longer holds.
    if (f && writes)
        host::DropProfileCache(linuxPath);
    return f;
}

// Shares _unlink's refusal of read-only files and its cache drop.
int WinRemove(const char* path) { return _unlink(path); }

int WinRename(const char* oldPath, const char* newPath)
{
    std::string from, to;
    if (!Translate(oldPath, from) || !Translate(newPath, to))
        return -1;
    // the C runtime's rename does not replace an existing file
    if (from != to && ::access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    // Equal paths skip the check above and get here, where renaming a file to itself succeeds and
    // changes nothing.
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return -1;
    host::DropProfileCache(from);
    host::DropProfileCache(to);
    return 0;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    // With a count of 0 the terminator below would be written in front of the buffer.
    if (!buffer || count == 0)
        return -1;
    int n = std::vsnprintf(buffer, count, format, args);
    buffer[count - 1] = '\0';
    // vsnprintf returns the length the whole text needs, without the terminator. "hello" with
    // count 5 gives n = 5 and leaves "hell", so the result is -1; with count 6 it fits and 5 is
    // returned.
    if (n < 0 || static_cast<size_t>(n) >= count)
        return -1;
    return n;
}

int _snprintf(char* buffer, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

int _mkdir(const char* dirname)
{
    std::string path;
    if (!Translate(dirname, path))
        return -1;
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

int _unlink(const char* filename)
{
    std::string path;
    if (!Translate(filename, path))
        return -1;
    // Linux lets a file be unlinked when its folder is writable, whatever the file's own bits say,
    // so the attribute has to be checked here.
    if (host::IsReadOnlyFile(path)) {
        errno = EACCES;
        return -1;
    }
    if (::unlink(path.c_str()) != 0)
        return -1;
    host::DropProfileCache(path);
    return 0;
}

int _access(const char* path, int mode)
{
    std::string linuxPath;
    if (!Translate(path, linuxPath))
        return -1;
    // Bits other than 2 and 4 are refused, so the execute test of the C library (mode 1) gives
    // EINVAL.
    if (mode & ~6) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    // For modes 0 and 4 a successful stat is the whole answer; modes 2 and 6 go on to the write
    // test, which a folder passes whatever its bits.
    if (::stat(linuxPath.c_str(), &st) != 0)
        return -1;
    // as on the original, every existing entry may be read, and writing is what the read-only attribute says
    if ((mode & 2) && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int _stat(const char* path, struct _stat* buffer)
{
    std::string linuxPath;
    if (!buffer || !Translate(path, linuxPath)) {
        // A failed Translate has set ENOENT, which is kept; only a null buffer gives EINVAL.
        errno = buffer ? errno : EINVAL;
        return -1;
    }
    struct stat st;
    if (::stat(linuxPath.c_str(), &st) != 0)
        return -1;
    // Fields not filled below, such as st_dev, st_ino and st_uid, read as 0.
    std::memset(buffer, 0, sizeof *buffer);
    unsigned short mode = S_ISDIR(st.st_mode) ? _S_IFDIR : _S_IFREG;
    mode |= _S_IREAD;
    // A regular file with Linux mode 0644 ends as 0x8000 | 0x0100 | 0x0080 = 0x8180, one with 0444
    // as 0x8100, and a folder as 0x4180 whatever its bits.
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR))
        mode |= _S_IWRITE;
    buffer->st_mode = mode;
    buffer->st_nlink = static_cast<short>(st.st_nlink);
    buffer->st_size = S_ISDIR(st.st_mode) ? 0 : static_cast<long long>(st.st_size);
    buffer->st_atim = { st.st_atim.tv_sec, st.st_atim.tv_nsec };
    buffer->st_mtim = { st.st_mtim.tv_sec, st.st_mtim.tv_nsec };
    buffer->st_ctim = { st.st_ctim.tv_sec, st.st_ctim.tv_nsec };
    return 0;
}

int _open(const char* filename, int oflag, int pmode)
{
    std::string path;
    if (!Translate(filename, path))
        return -1;
    const int access = oflag & (_O_WRONLY | _O_RDWR);
    // Flags outside the five known ones are refused rather than ignored, and so is asking for
    // write-only and read-write together (0x0003).
    if (oflag & ~(_O_WRONLY | _O_RDWR | _O_CREAT | _O_BINARY) || access == (_O_WRONLY | _O_RDWR)) {
        errno = EINVAL;
        return -1;
    }
    const bool writes = access != _O_RDONLY;
    if (writes && host::IsReadOnlyFile(path)) {
        errno = EACCES;
        return -1;
    }
    int flags = O_CLOEXEC | (access == _O_RDWR ? O_RDWR : access == _O_WRONLY ? O_WRONLY : O_RDONLY);
    if (oflag & _O_CREAT)
        flags |= O_CREAT;
    // Used only when the call creates the file, and reduced by the umask. With the default pmode
    // of 0 the new file is read-only for later opens, yet this descriptor can still write to it.
    const mode_t mode = (pmode & _S_IWRITE) ? 0666 : 0444;
    const int fd = host::OpenDataFile(path, flags, mode, "_open");
    if (fd >= 0 && writes)
        host::DropProfileCache(path);
    return fd;
}

int _read(int fd, void* buffer, unsigned int count)
{
    if (!buffer && count) {
        errno = EINVAL;
        return -1;
    }
    size_t done = 0;
    // One read may deliver less than was asked, so the loop goes on until count is reached or the
    // file ends. An error after some bytes returns those bytes; -1 is for an error before the
    // first.
    while (done < count) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? static_cast<int>(done) : -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

int _write(int fd, const void* buffer, unsigned int count)
{
    if (!buffer && count) {
        errno = EINVAL;
        return -1;
    }
    size_t done = 0;
    // Repeats after a partial write. As in _read, an error that follows some progress returns the
    // bytes done so far.
    while (done < count) {
        const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? static_cast<int>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

long _lseek(int fd, long offset, int origin)
{
    // Accepts the three standard origins only; other values become -1 and are refused before lseek
    // sees them.
    const int whence = origin == SEEK_SET ? SEEK_SET
        : origin == SEEK_CUR              ? SEEK_CUR
        : origin == SEEK_END              ? SEEK_END
                                          : -1;
    if (whence < 0) {
        errno = EINVAL;
        return -1;
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return -1;
    // Positions are limited to what a 32-bit long holds: 2147483647 is still returned, one more
    // gives EINVAL.
    if (at > 0x7FFFFFFF) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<long>(at);
}

int _close(int fd) { return ::close(fd) == 0 ? 0 : -1; }

int _chsize(int fd, long size)
{
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    // A larger size extends the file with zero bytes, a smaller one cuts it; the descriptor's
    // position does not move.
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : -1;
}

long _filelength(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    // The same 32-bit limit as in _lseek, here applied to the length.
    if (st.st_size > 0x7FFFFFFF) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<long>(st.st_size);
}
