// The C runtime's and Windows' string helpers, in code page 936: the case-insensitive ones
// and the case mapping fold ASCII letters only where they are not trail bytes.
// Formatting and copying always leave the buffer terminated.
#pragma once

#include "host/base/types.h"

#include <cstdarg>

int lstrlen(LPCSTR lpString);
LPSTR lstrcpy(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength - 1 bytes and always terminates (for iMaxLength > 0).
LPSTR lstrcpyn(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPSTR lstrcat(LPSTR lpString1, LPCSTR lpString2);
// Byte comparisons; a null pointer counts as an empty string.
int lstrcmp(LPCSTR lpString1, LPCSTR lpString2);
int lstrcmpi(LPCSTR lpString1, LPCSTR lpString2);

int _stricmp(const char* string1, const char* string2);
int _strnicmp(const char* string1, const char* string2, size_t count);
char* _strupr(char* str);
char* _strlwr(char* str);

// value in radix 2 to 36, lower-case digits; only radix 10 gives a sign, other radixes show
// the 32-bit pattern. The buffer needs 33 bytes for radix 2.
char* _itoa(int value, char* buffer, int radix);
char* _ltoa(long value, char* buffer, int radix);

// Windows caps the output at 1024 bytes, the terminator included; the result is the number
// of bytes stored without it.
#define WSPRINTF_LIMIT 1024
int wsprintf(LPSTR lpOut, LPCSTR lpFmt, ...) __attribute__((format(printf, 2, 3)));
int wvsprintf(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

namespace host {

// ASCII case folding that leaves every other byte alone (no locale).
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive comparison of at most count bytes, trail bytes compared as they are.
int CompareNoCase(const char* a, const char* b, size_t count);

} // namespace host
