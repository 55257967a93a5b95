// Writes animated GIF files for the picture generators on giflib: full-size frames with no
// transparency, looping for ever. Colour frames share one palette made by median cut over all
// of them; grey frames (masks) keep 256 exact levels.
#pragma once

#include "PictureWriter.h"

#include <string>
#include <vector>

namespace picwriter {

// delayMs per frame; grey takes each pixel's red channel as its level.
bool WriteGif(const std::string& path, const std::vector<Picture>& frames, int delayMs, bool grey);

} // namespace picwriter
