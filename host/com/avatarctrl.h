// The avatar control stand-in: a plain head-and-shoulders figure, drawn once into a cached
// picture of the control's size. Drawing into a caller's context (the render thread does) only
// copies from that picture under the control's lock; settings change state and queue a repaint,
// so no call waits for the user-interface thread.
#pragma once

#include "host/base/colour.h"
#include "host/base/geometry.h"

#define HOST_AVATAR_CLSID "{26174E2F-0B86-4D78-812B-A8063CBF4333}"

namespace host {

// Registers the stand-in under the avatar control's class id (the registry holds it from the
// start; this puts it back after a test replaced it).
void RegisterAvatarControl();

constexpr int kAvatarPictureWidth = 150;
constexpr int kAvatarPictureHeight = 190;
constexpr COLORREF kAvatarBackground = 0x00E8D8C8; // light blue-grey
constexpr COLORREF kAvatarFigure = 0x00806050; // slate
// Head and shoulders in picture coordinates, inside the part that a seat's frame shows.
constexpr RECT kAvatarHead = { 57, 36, 93, 74 };
constexpr RECT kAvatarShoulders = { 35, 78, 115, 170 };

} // namespace host
