// Opening a web address in the user's browser. Only http and https addresses without spaces or
// control characters are opened, converted to UTF-8 and handed to xdg-open as one argument of
// an argument vector; anything else is refused with a host notice.
#pragma once

#include "host/base/geometry.h"
#include "host/base/types.h"

#include <string>

// Returns a value above 32 when the address was handed over, 2 (file not found) when it was
// refused. Only the verb "open" (or none) is known; other verbs are refused.
HINSTANCE ShellExecute(HWND hWnd, LPCSTR lpVerb, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory, int nShow);

// The taskbar as an application bar: ABM_GETTASKBARPOS fills rc and uEdge and answers TRUE when
// a taskbar is there. The desktop has none unless a test sets one; other messages answer 0.
#define ABM_GETTASKBARPOS 0x00000005
#define ABE_LEFT 0
#define ABE_TOP 1
#define ABE_RIGHT 2
#define ABE_BOTTOM 3
typedef struct _AppBarData {
    DWORD cbSize;
    HWND hWnd;
    UINT uCallbackMessage;
    UINT uEdge;
    RECT rc;
    LPARAM lParam;
} APPBARDATA, *PAPPBARDATA;
UINT_PTR SHAppBarMessage(DWORD dwMessage, PAPPBARDATA pData);

namespace host {

// Tests put a taskbar on an edge of the desktop (ABE_*); null takes it away.
void SetTaskbarOverride(const RECT* rc, UINT edge);

// What a check passes: the address as it will be opened, UTF-8; empty when refused.
std::string CheckOutsideLink(LPCSTR gbkUrl);

// Tests replace the browser: while set, an accepted address goes to the hook instead of
// xdg-open. Null restores xdg-open.
typedef void (*OpenLinkHook)(const std::string& utf8Url);
void SetOpenLinkHook(OpenLinkHook hook);

} // namespace host
