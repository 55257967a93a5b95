// GetUserName: the name of the account the process runs as.
#pragma once

#include "host/base/types.h"

// *pcbBuffer is the buffer's size on entry and, on success, the name's length with its NUL.
// A buffer too small fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetUserName(LPSTR lpBuffer, LPDWORD pcbBuffer);
