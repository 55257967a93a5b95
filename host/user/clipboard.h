// The clipboard: text in code page 936 (CF_TEXT), exchanged with the desktop's UTF-8 text when
// the display offers one; other formats stay in the process.
#pragma once

#include "host/sys/global.h"
#include "host/user/window.h"

#include <string>

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13

BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the global block (or bitmap); null when it is not open.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);

namespace host {

// The desktop's side: the display may read and write its own clipboard's UTF-8 text.
struct ClipboardBridge {
    bool (*get)(std::string* utf8) = nullptr;
    void (*set)(const std::string& utf8) = nullptr;
};
void SetClipboardBridge(const ClipboardBridge& bridge);

} // namespace host
