// Code pages: the program's ANSI code page is 936 (GBK). Conversion happens only at the edges
// (file names, drawn text, titles, clipboard, registry files, terminal) and goes through iconv.
#pragma once

#include "host/base/types.h"

#include <string>
#include <string_view>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

int MultiByteToWideChar(
    UINT codePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
    int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
UINT GetACP();
BOOL IsDBCSLeadByte(BYTE testChar);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
LPSTR CharNext(LPCSTR lpsz);
LPSTR CharPrev(LPCSTR lpszStart, LPCSTR lpszCurrent);

namespace host {

// A GBK lead byte (0x81 to 0xFE) starts a two-byte character.
inline bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Whole-string conversions for the host's edges. They return false when some bytes do not
// convert; with replace set, each such character becomes '?' and the rest is still converted.
bool GbkToUtf8(std::string_view gbk, std::string& utf8, bool replace = true);
bool Utf8ToGbk(std::string_view utf8, std::string& gbk, bool replace = true);
bool ConvertCodePage(UINT fromCodePage, UINT toCodePage, std::string_view in, std::string& out, bool replace = true);

} // namespace host
