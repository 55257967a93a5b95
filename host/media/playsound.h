// PlaySound as the client calls it: a WAVE resource of a module played without waiting, and
// purging. One PlaySound sound sounds at a time: a new one stops the one before.
#pragma once

#include "host/base/types.h"

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_PURGE 0x0040
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004

// Never waits: a synchronous request plays as an asynchronous one does. A null sound or
// SND_PURGE stops the current sound. Sounds from files or memory are not offered and fail.
// A sound that cannot be found or is not a PCM WAVE fails; one dropped because audio is off
// does not.
BOOL PlaySound(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);
