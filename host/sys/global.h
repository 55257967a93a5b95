// Global memory blocks: packed DIBs, clipboard data and the blocks handed to picture streams.
// Every block, fixed or movable, is reached through GlobalLock; a stale handle fails.
#pragma once

#include "host/base/types.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
// Sharing between processes is not needed: the flag is accepted and has no effect.
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Blocks above 1 GiB fail, as they would have in the client's 32-bit address space.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Keeps the first bytes; new bytes are zero with GMEM_ZEROINIT.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// Null on success, the handle when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL hMem);
