// Win32 files and folders over POSIX, every path through the host's translation (path.h).
// Paths handed back (module file name, current folder, full paths, listings) are Windows form.
#pragma once

#include <cstdio>

#include "host/base/handle.h"
#include "host/base/types.h"

#include <cstddef>
#include <string>

// Callers pass null for both; the tags match the rest of the host's declarations.
struct _SECURITY_ATTRIBUTES;
typedef _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct _OVERLAPPED;
typedef _OVERLAPPED* LPOVERLAPPED;

#ifndef HOST_FILETIME_DEFINED
#define HOST_FILETIME_DEFINED
// 100-nanosecond intervals since 1601-01-01 (UTC).
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH]; // GBK
    CHAR cAlternateFileName[14]; // always empty: there are no short names
} WIN32_FIND_DATA, *PWIN32_FIND_DATA, *LPWIN32_FIND_DATA;

HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
    HANDLE hTemplateFile);
BOOL ReadFile(
    HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
    LPOVERLAPPED lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL FlushFileBuffers(HANDLE hFile);

// Directory: FILE_ATTRIBUTE_DIRECTORY; a file: FILE_ATTRIBUTE_READONLY when its owner may not
// write it, else FILE_ATTRIBUTE_NORMAL. "C:" and "C:\" are the root folder.
DWORD GetFileAttributes(LPCSTR lpFileName);
// Only the read-only bit has a meaning here: it takes away or gives back the write permissions.
BOOL SetFileAttributes(LPCSTR lpFileName, DWORD dwFileAttributes);

BOOL CreateDirectory(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectory(LPCSTR lpPathName);
BOOL DeleteFile(LPCSTR lpFileName);
BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
BOOL CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// Wildcards '*' and '?', names compared without regard to ASCII case, entries in byte order.
HANDLE FindFirstFile(LPCSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData);
BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// A null module is the program: "<program folder>\TAVK.exe". A name that does not fit fails
// (0, ERROR_INSUFFICIENT_BUFFER, empty buffer) rather than being cut.
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// These return the length without the terminator, or the size needed (with it) when the
// buffer is too small, leaving the buffer alone; 0 on failure.
DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectory(LPCSTR lpPathName);
DWORD GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
// The temporary folder ($TMPDIR or /tmp) with a final backslash.
DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);
// A temporary file name in the folder: "<folder>\<prefix, at most 3 bytes><unique>.tmp". With
// uUnique 0 the file is made, empty, under a name unique to the process and the call (never
// one that exists); else only the name is formed from uUnique. The buffer holds MAX_PATH
// bytes. Returns the unique number, 0 on failure.
UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);

namespace host {

// Writes a whole file: a temporary file in the same folder, flushed to disk, then renamed over
// the target, so that a reader sees the old or the new file and never a part. The target is
// the existing file that matches the name, else a new one with the name as written.
bool WriteFileAtomic(const char* winPath, const void* data, size_t size);
bool WriteFileAtomicLinux(const std::string& linuxPath, const void* data, size_t size);
// Opens a file the program reads or writes as data: never waits in open() (O_NONBLOCK, cleared
// once open) and refuses what is not a regular file (a FIFO, a folder, and a device unless it
// is only written to) with a log line naming who asked. The descriptor, or -1 with errno
// (EACCES for a file of another kind).
int OpenDataFile(const std::string& linuxPath, int flags, unsigned mode, const char* who);
// The same for the C library's streams; mode as fopen's.
FILE* OpenDataStream(const std::string& linuxPath, const char* mode, const char* who);
// A new file beside the target (a Linux path) for writing, under a name unique to the process
// and the call, made with O_EXCL and the mode (umask applies): the descriptor, or -1 with errno.
int OpenTemporaryBeside(const std::string& linuxTarget, unsigned mode, std::string& tmpPath);

// The module registry (LoadLibrary) answers GetModuleFileName for the modules it issued.
typedef bool (*ModuleNameResolver)(HMODULE hModule, std::string& winPath);
void SetModuleNameResolver(ModuleNameResolver resolver);

// Whether a Linux path names an existing file its owner may not write (the read-only attribute).
bool IsReadOnlyFile(const std::string& linuxPath);

// Win32 last error for an errno met on path, telling a missing folder from a missing file.
DWORD PathError(int err, const std::string& linuxPath);

} // namespace host
