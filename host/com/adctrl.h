// The advertisement control stand-in and the start-up exchange it shares with its wrapper.
#pragma once

#include "host/base/types.h"

namespace host {

// The answer that dispatch 8 gives for the value of dispatch 7 (first) and its own (second).
inline DWORD AdHandshakeAnswer(DWORD first, DWORD second)
{
    const DWORD mixed = (first ^ 0x5A4B4144u) * 2654435761u;
    return mixed + ((second << 13) | (second >> 19));
}

} // namespace host
