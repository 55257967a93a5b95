// The SDL2 backend: one SDL window shows the desktop through its window surface, 1:1 or scaled
// by the largest whole factor that fits; SDL mouse, keyboard and text input become window input.
#pragma once

#include "host/display/desktop.h"

#include <memory>

namespace host::display {

std::unique_ptr<Backend> MakeSdlBackend();

// Test seam: the usable area the sdl backend reports instead of SDL's (null: SDL's again).
void SetUsableAreaForTest(const SIZE* area);

// The virtual key of an SDL key code (0 when none).
UINT VirtualKeyOfSdl(int sdlKey);

} // namespace host::display
