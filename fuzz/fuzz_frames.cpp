// The stream a game server sends (layout in FrameFuzz.h): the socket's frame reader must take
// every frame, close on a bad one, and never read or grow past what the stream holds.
#include "fuzz/FrameFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    frame_fuzz::Run(data, size);
    return 0;
}
