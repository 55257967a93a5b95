// Icons: the standard ones, icons of a module's resources and of .ico files, drawn with their
// alpha over whatever is below them.
#pragma once

#include "host/gdi/dc.h"
#include "host/user/window.h"

#include <vector>

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_CREATEDIBSECTION 0x2000
#define LR_SHARED 0x8000

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// A standard icon for a null instance, else the module's group icon resource (the 32 x 32 image,
// or the nearest in size).
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
// IMAGE_ICON: from the module, or with LR_LOADFROMFILE from an .ico file; cx, cy 0 take the
// image's own size (with LR_DEFAULTSIZE, 32 x 32). The image nearest the size is scaled to it.
// IMAGE_BITMAP: only a BMP file (LR_LOADFROMFILE) at its own size, as a DIB section.
HANDLE LoadImage(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
// cx, cy 0: the icon's own size. The brush and step are not used.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT step, HBRUSH brush, UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon);
// Standard icons are shared and survive; others are gone afterwards.
BOOL DestroyIcon(HICON hIcon);

typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// The hot spot is the icon's centre; the colour bitmap (32 bits, its alpha kept) and the
// monochrome mask (set where the icon is fully transparent) are new and the caller's to delete.
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);

#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080

typedef BOOL(CALLBACK* DRAWSTATEPROC)(HDC hdc, LPARAM lData, WPARAM wData, int cx, int cy);

// DST_ICON only (lData the icon), drawn as DrawIconEx at cx by cy (0: the icon's own size); the
// state flags other than DSS_NORMAL are not drawn, and other kinds fail.
BOOL DrawState(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC qfnCallBack, LPARAM lData, WPARAM wData, int x, int y, int cx,
    int cy, UINT uFlags);

namespace host {

// An icon from 0xAARRGGBB pixels, top row first (tests, generated pictures).
HICON CreateIconFromPixels(int cx, int cy, const uint32_t* argb);
bool GetIconPixels(HICON hIcon, int* cx, int* cy, std::vector<uint32_t>* argb);

} // namespace host
