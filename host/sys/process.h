// Process and thread identity.
#pragma once

#include "host/base/types.h"

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
