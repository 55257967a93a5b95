// Small helpers for paths, files and numbers in text, used across the program.
#pragma once

#include "host/base/types.h"

// The program's folder: its module file name (at most 260 bytes) up to the last backslash.
void GetExeDir(char* buffer);
BOOL IsDirectory(LPCSTR path);
// Creates every missing folder of the path (at most 259 characters), outermost first.
BOOL CreateDirectoryTree(LPCSTR path);
BOOL FileExists(LPCSTR path);
// Cuts the path in place at its last backslash or colon (the separator goes, the folder stays);
// a path with neither becomes empty.
BOOL CutFileName(char* path);
// Case-insensitive search within the first 1023 characters of each text.
LPCSTR StrStrNoCase(LPCSTR text, LPCSTR sought);
// atoi without its overflow: a value that does not fit an int saturates.
int SaturatingAtoi(LPCSTR text);
// "0x" or "0X" and hexadecimal digits, else a decimal number; a decimal that does not fit saturates.
int ParseIntAuto(LPCSTR text);
// Reads the number at text into *out (when there is one) and returns the start of the next one
// in a list separated by spaces and commas; null for a null or empty text.
char* ParseNextInt(char* text, int* out);
// "a.b.c.d" as (a << 24) | (b << 16) | (c << 8) | d, each part taken modulo 256.
DWORD ParseVersionString(LPCSTR text);
// The position of the last occurrence of sought that begins at or before start (from the end
// when start is negative or beyond it), searching backwards; position 0 is never taken. -1 when none.
int ReverseFindSubstring(LPCSTR text, LPCSTR sought, int start);
