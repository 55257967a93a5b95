// The C runtime's file calls that take a path, through the host's path translation.
// Client code never hands a path to the C library directly; FILE* calls that take no path
// (fread, fwrite, fprintf, fclose...) are the C library's own.
#pragma once

#include "host/base/types.h"

#include <cstdarg>
#include <cstdio>

FILE* WinFopen(const char* path, const char* mode);
int WinRemove(const char* path);
int WinRename(const char* oldPath, const char* newPath);

// Formatting that always terminates the buffer and returns -1 when the text was cut.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));
