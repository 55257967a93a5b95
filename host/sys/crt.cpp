#include "host/sys/crt.h"

#include "host/sys/file.h"
#include "host/sys/path.h"
#include "host/sys/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Translate(const char* path, std::string& linuxPath)
{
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
    bool writes = m.find_first_of("wa+") != std::string::npos;
    if (writes && host::IsReadOnlyFile(linuxPath)) {
        errno = EACCES;
        return nullptr;
    }
    FILE* f = std::fopen(linuxPath.c_str(), m.c_str());
    if (f && writes)
        host::DropProfileCache(linuxPath);
    return f;
}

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
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return -1;
    host::DropProfileCache(from);
    host::DropProfileCache(to);
    return 0;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    if (!buffer || count == 0)
        return -1;
    int n = std::vsnprintf(buffer, count, format, args);
    buffer[count - 1] = '\0';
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
    if (mode & ~6) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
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
        errno = buffer ? errno : EINVAL;
        return -1;
    }
    struct stat st;
    if (::stat(linuxPath.c_str(), &st) != 0)
        return -1;
    std::memset(buffer, 0, sizeof *buffer);
    unsigned short mode = S_ISDIR(st.st_mode) ? _S_IFDIR : _S_IFREG;
    mode |= _S_IREAD;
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
