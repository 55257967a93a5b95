// Text in code page 936: drawing, measuring and formatting. Extents are additive: integer advances
// and no kerning, so a line measured whole equals the sum of its characters.
#pragma once

#include "host/gdi/font.h"

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000

BOOL TextOut(HDC hdc, int x, int y, LPCSTR str, int count);
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR str, UINT count, const INT* dx);
// The height of the text drawn (or measured with DT_CALCRECT); 0 on failure. A count of -1 means
// the string runs to its terminator.
int DrawText(HDC hdc, LPCSTR str, int count, LPRECT rc, UINT format);
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR str, int count, LPSIZE size);
BOOL GetTextExtentPoint(HDC hdc, LPCSTR str, int count, LPSIZE size);
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm);
int GetTextFace(HDC hdc, int count, LPSTR face);
BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT widths);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);

namespace host::gdi {
// Tests: the vector paths text may take, as on a processor without the vector instructions (0:
// the plain row path), with AVX2 alone (1) or with AVX-512 too (2, the default).
void SetTextVectors(int nMost);
} // namespace host::gdi
