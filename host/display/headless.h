// The test side of the display: input injected at screen points, the test clock, pumping until
// idle and pixel probes (host/display/desktop.h reads pixels and saves PNGs).
#pragma once

#include "host/base/geometry.h"
#include "host/base/types.h"
#include "host/user/message.h"

namespace host::display {

void InjectMouseMove(int x, int y);
// button: 0 left, 1 right, 2 middle. The cursor first moves to the point when it is elsewhere.
void InjectMouseButton(int button, bool down, int x, int y);
void InjectClick(int x, int y, int button = 0);
void InjectWheel(int delta);
void InjectKey(UINT vk, bool down);
// UTF-8 text as typed: each character reaches the focus window as code-page-936 bytes,
// one WM_CHAR per byte, lead byte first.
void InjectText(const char* utf8);

// Runs before each message the two pumps below dispatch, as an application's pre-translation does
// in its own loop; a message it answers TRUE for is not dispatched. Tests that need owners to see
// their windows' messages first (tooltips relaying mouse moves) set CWnd::WalkPreTranslateTree
// and put null back. hWndStop is null.
typedef BOOL (*PreTranslateHook)(HWND hWndStop, MSG* pMsg);
void SetPreTranslateHook(PreTranslateHook hook);

// Dispatches every waiting message (sent, posted, input, paint, due timers) of the calling thread
// until none is left, then composes the screen. A WM_QUIT met on the way is put back; the result
// says whether one was met.
bool PumpUntilIdle();
// Chooses the open menu's item with this id as a click on it would (its WM_SYSCOMMAND is
// posted); false when no menu is open or the item is not there or not enabled.
bool ChooseMenuItem(UINT id);
// The open menu's window, or null.
HWND GetOpenMenu();

// Moves the test clock on by ms in steps to each timer that falls due, pumping at each step.
void AdvanceClock(DWORD ms);

} // namespace host::display
