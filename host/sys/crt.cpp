#include "host/sys/crt.h"

#include <cstdio>

FILE* WinFopen(const char* path, const char* mode) { return path && mode ? std::fopen(path, mode) : nullptr; }
int WinRemove(const char* path) { return path ? std::remove(path) : -1; }
int WinRename(const char* oldPath, const char* newPath)
{
    return oldPath && newPath ? std::rename(oldPath, newPath) : -1;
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
