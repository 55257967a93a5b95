// The registry: two hives kept as text files in the configuration folder, HKCU.reg and
// HKLM.reg. The folder is $ZEKORA_CONFIG_DIR when set, else $XDG_CONFIG_HOME/zekora (an empty
// or relative variable counts as unset), else ~/.config/zekora; it is created 0700 and the
// files 0600, since the hall's proxy passwords live in them.
//
// File format, UTF-8 lines:
//   [Software\Zekora\Game\Share]
//   "Path"=sz:"C:\\home\\ann\\platform"
//   "IdleSecond"=dword:00000078
//   "Blob"=hex:01,02,ff
//   @=sz:"the default value"
// Strings are GBK in the API and UTF-8 in the file; one whose bytes do not convert (or that
// holds a line break) is kept as hex(1): of its GBK bytes. Other types are hex(<type>):.
// A malformed line is skipped.
//
// Key and value names compare without regard to ASCII case (GBK trail bytes are never folded)
// and keep the case first written. Several processes share the files: a write takes an
// exclusive flock on <hive>.lock, re-reads the file, applies the change and replaces the file
// through a temporary file that is fsynced and renamed; a read re-reads the file when its
// inode, size or modification time changed. HKLM is read-only; when the folder holds no
// HKLM.reg one is made at first use with the processor's speed from /proc/cpuinfo.
// Values are never logged.
#pragma once

#include "host/base/handle.h"
#include "host/base/types.h"

#include <string>

// Callers pass null; the tags match the rest of the host's declarations.
struct _SECURITY_ATTRIBUTES;
typedef _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#ifndef HOST_FILETIME_DEFINED
#define HOST_FILETIME_DEFINED
// 100-nanosecond intervals since 1601-01-01 (UTC).
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
#endif

typedef DWORD REGSAM;

#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000
#endif

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

// The functions return ERROR_SUCCESS or a Windows error code (ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_ACCESS_DENIED for a write to HKLM or through a key opened
// without write access, ERROR_INVALID_HANDLE, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS...).
// A null or empty sub-key opens a new handle to the key itself.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Creates the key and any missing keys above it.
LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
    LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// A null or empty name is the key's default value. With null data the size alone is reported;
// a buffer too small gives ERROR_MORE_DATA with the size needed. Strings are stored with their
// terminating NUL, so the size read back counts it.
LONG RegQueryValueEx(
    HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// A REG_SZ or REG_EXPAND_SZ value keeps its text up to the first NUL (a missing terminator
// is supplied).
LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);
// Closing a predefined key succeeds and does nothing.
LONG RegCloseKey(HKEY hKey);
// Values by index in the order they were first written, sub-keys in the order of their folded
// names; the name sizes are in bytes, with the NUL on entry and without it on return.
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
    LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);

namespace host {

// The configuration folder (a Linux path), created on first use; empty when it cannot be made.
std::string RegistryFolder();

// Forgets every cached hive and the folder, so that the next call reads the files afresh from
// the folder the environment names then. Open key handles keep working on the new store.
void ResetRegistryForTest();

// Lets the calling process write HKLM through the ordinary functions (tests, the hall's
// stand-in), for example to set or remove "~MHz". Reset by ResetRegistryForTest.
void AllowMachineHiveWritesForTest(bool allow);

// The processor speed that a new HKLM.reg records: the first "cpu MHz" of /proc/cpuinfo,
// rounded, else 2000.
DWORD ProcessorMhzFromSystem();

} // namespace host
