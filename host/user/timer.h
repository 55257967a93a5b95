// Timers: WM_TIMER at the window's thread, on the clock in force (the test clock in tests).
#pragma once

#include "host/base/time.h"
#include "host/user/window.h"

typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Callable from any thread: another thread's call is queued to the window's thread. An existing
// timer of the same window and id is replaced. Periods below 10 ms count as 10 ms.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
