// The host's own access to a region handle's pixels as a pixman region: the paint path and the
// desktop read and make regions without copying them out rectangle by rectangle.
#pragma once

#include "host/gdi/region.h"

#include <pixman.h>

namespace host::gdi {

// Adds the region's pixels, moved by (dx, dy), to out; false when the handle is no region.
bool AddRegionTo(HRGN hrgn, pixman_region32_t* out, int dx = 0, int dy = 0);
// A new region handle with these pixels (null when none can be issued).
HRGN CreateRegionOf(const pixman_region32_t* pixels);

} // namespace host::gdi
