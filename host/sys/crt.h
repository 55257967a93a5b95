// The C runtime's file calls that take a path, through the host's path translation.
// Client code never hands a path to the C library directly; FILE* calls that take no path
// (fread, fwrite, fprintf, fclose...) are the C library's own.
#pragma once

#include "host/base/types.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

FILE* WinFopen(const char* path, const char* mode);
int WinRemove(const char* path);
int WinRename(const char* oldPath, const char* newPath);

// Formatting that always terminates the buffer and returns -1 when the text was cut.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Folders and file status. Failures return -1 with errno set (EEXIST, ENOENT, EACCES...).
int _mkdir(const char* dirname);
int _unlink(const char* filename);
// mode 0: exists; 2: may be written (the read-only attribute is clear); 4: may be read; 6: both.
int _access(const char* path, int mode);

#define _S_IFMT 0xF000
#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000
#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

// The times are kept as the system's own status record keeps them, so that the C library's
// st_mtime names (macros for st_mtim.tv_sec) read the same whether or not its header is seen.
struct _stat_time {
    time_t tv_sec;
    long tv_nsec;
};
struct _stat {
    unsigned int st_dev;
    unsigned short st_ino;
    unsigned short st_mode; // _S_IFDIR or _S_IFREG, with _S_IREAD and (unless read-only) _S_IWRITE
    short st_nlink;
    short st_uid;
    short st_gid;
    unsigned int st_rdev;
    long long st_size;
    struct _stat_time st_atim;
    struct _stat_time st_mtim;
    struct _stat_time st_ctim;
};
#ifndef st_atime
#define st_atime st_atim.tv_sec
#endif
#ifndef st_mtime
#define st_mtime st_mtim.tv_sec
#endif
#ifndef st_ctime
#define st_ctime st_ctim.tv_sec
#endif
int _stat(const char* path, struct _stat* buffer);

// Descriptor calls. _O_BINARY means nothing here (there is no text mode); a file created with
// _O_CREAT is read-only unless pmode holds _S_IWRITE. Opening a read-only file for writing
// fails with EACCES, as the read-only attribute says. Failures return -1 with errno set.
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_CREAT 0x0100
#define _O_BINARY 0x8000
int _open(const char* filename, int oflag, int pmode = 0);
int _read(int fd, void* buffer, unsigned int count);
int _write(int fd, const void* buffer, unsigned int count);
long _lseek(int fd, long offset, int origin);
int _close(int fd);
int _chsize(int fd, long size);
long _filelength(int fd);
