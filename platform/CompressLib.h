// The platform's compression library "ZKCompress.dll" and the size-prefixed buffers it unpacks.
#pragma once

#include "host/base/types.h"

// The largest unpacked size a buffer may declare.
constexpr DWORD kMaxUnpackedSize = 16u << 20;

// Loads the library once, under a lock; TRUE only when both exports resolve. A failed load is
// never tried again.
BOOL LoadCompressLibrary();

// data: u32 little-endian unpacked size, then the packed bytes; *length is the whole input.
// Returns a new block (free with delete[]) and sets *length to the bytes produced; null when
// the input is shorter than its size word, the size is 0 or above kMaxUnpackedSize, the
// library is missing or the unpacking fails.
BYTE* UnpackSizedBuffer(const void* data, int* length);

// Tests: forget the load so that the next call loads again.
void ResetCompressLibraryForTest();
