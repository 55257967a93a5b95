// INI files (the private-profile functions). Text is read as GBK bytes, lines end at LF or
// CR LF, names compare without regard to ASCII case (trail bytes are never folded), names and
// values are trimmed of spaces and tabs and a value wholly inside one pair of quotes loses them.
// A relative file name is taken from the current folder (Windows would use its own folder).
#pragma once

#include "host/base/types.h"

#include <string>

// A value longer than the buffer is cut to nSize - 1 bytes and the result is nSize - 1.
// A null key lists the section's keys, a null section the sections: each name NUL-terminated
// and a final extra NUL; a cut list ends with two NULs and the result is nSize - 2.
DWORD GetPrivateProfileString(
    LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// The value as a number (decimal, or hexadecimal after 0x; an optional sign); nDefault when the
// key is missing or empty.
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// The section's lines "key=value", each NUL-terminated, with a final extra NUL (cut as a list).
DWORD GetPrivateProfileSection(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionNames(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);

// Keeps the file's other lines and their order; appends a missing section or key; a null value
// deletes the key, a null key the section; creates a missing file. The file is written whole
// through a temporary file that is renamed over it.
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
// Replaces the section's lines with the "key=value" strings of the list (each NUL-terminated,
// a final extra NUL); a null list deletes the section.
BOOL WritePrivateProfileSection(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);

namespace host {

// Forgets the parsed copy of a file (a Linux path); every write or rename through the host calls it.
void DropProfileCache(const std::string& linuxPath);

} // namespace host
