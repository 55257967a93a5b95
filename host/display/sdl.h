// The SDL2 backend: one SDL window shows the desktop through its window surface (or, 1:1 on a
// local X server, through shared memory of its own), 1:1 or scaled by the largest whole factor
// that fits; SDL mouse, keyboard and text input become window input.
#pragma once

#include "host/display/desktop.h"

#include <memory>

namespace host::display {

// asked: TAVK_DISPLAY named the sdl backend, which then takes whatever driver SDL chooses; by
// default a driver that shows nothing (offscreen, dummy) does not open.
std::unique_ptr<Backend> MakeSdlBackend(bool asked);

// Test seam: the usable area the sdl backend reports instead of SDL's (null: SDL's again).
void SetUsableAreaForTest(const SIZE* area);

// Whether the window shows the desktop through memory shared with the X server (a present of our
// own that waits on the server only when it still reads the pixels about to be written).
bool SdlPresentsThroughSharedMemory();
// Test seam, before the display opens: true shows through SDL's window surface, as on a server
// that shares no memory.
void RefuseSharedMemoryPresentForTest(bool refuse);
// Test seam: what the X server shows at a point of the sdl window, read back from the server.
COLORREF ShownOnDisplayForTest(int x, int y);

// The virtual key of an SDL key code (0 when none).
UINT VirtualKeyOfSdl(int sdlKey);

} // namespace host::display
