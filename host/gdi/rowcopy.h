// Copying rows of pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// memmove for pixel rows. The C library copies long blocks with `rep movsb`, which some processors
// run an order of magnitude slower when the two addresses are not aligned alike; bitmaps and
// blit positions give every alignment, so long rows are moved by a vector loop instead.
void CopyRow(void* dst, const void* src, size_t bytes);

// Whether the processor runs the AVX2 forms of the row loops.
bool HasAvx2();

// Copies the 16-bit pixels that are not the key; the rows must not overlap.
void CopyRowKeyed16(uint16_t* dst, const uint16_t* src, size_t count, uint16_t key);

} // namespace host
