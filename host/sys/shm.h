// Named shared memory: a mapping named N is the POSIX shared-memory object "/zekora." + N,
// with every '/' and '\' turned into '_'. The game hall writes the launch record into one.
#pragma once

#include "host/base/types.h"

#include <string>

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

// Only page-file mappings (hFile INVALID_HANDLE_VALUE) with a name: the hall stand-in and tests
// make the block; it is removed when the handle that created it is closed.
HANDLE CreateFileMapping(
    HANDLE hFile, LPVOID lpAttributes, DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Maps the bytes asked for (0: all); fails when the object is shorter than offset + bytes.
// The offset must be a multiple of 65536, as on Windows.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
    SIZE_T dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

namespace host {

// The POSIX object name of a mapping name (code page 936, at most 200 bytes); empty when too long.
std::string SharedMemoryName(const char* name);

} // namespace host
