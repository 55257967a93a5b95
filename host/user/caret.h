// The caret: one per thread's focus window, drawn by the window that owns it (no blinking, so
// that pictures of the screen are the same every time).
#pragma once

#include "host/user/window.h"

BOOL CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hWnd);
BOOL HideCaret(HWND hWnd);
BOOL SetCaretPos(int X, int Y);
BOOL GetCaretPos(LPPOINT lpPoint);
UINT GetCaretBlinkTime();

namespace host {

// The caret's owner and rectangle in its client coordinates; false when there is none.
// visible counts ShowCaret against HideCaret.
bool GetCaretState(HWND* owner, RECT* rc, bool* visible);

} // namespace host
