// The SDL2 backend: one SDL window shows the desktop through its window surface, 1:1 or scaled
// by the largest whole factor that fits; SDL mouse, keyboard and text input become window input.
#pragma once

#include "host/display/desktop.h"

#include <memory>

namespace host::display {

// asked: TAVK_DISPLAY named the sdl backend, which then takes whatever driver SDL chooses; by
// default a driver that shows nothing (offscreen, dummy) does not open.
std::unique_ptr<Backend> MakeSdlBackend(bool asked);

// Test seam: the usable area the sdl backend reports instead of SDL's (null: SDL's again).
void SetUsableAreaForTest(const SIZE* area);

// The virtual key of an SDL key code (0 when none).
UINT VirtualKeyOfSdl(int sdlKey);

} // namespace host::display
