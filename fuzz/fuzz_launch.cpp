// Random launch arguments and shared blocks (layout in LaunchFuzz.h): the parse must accept or
// refuse every one without reading past what it was given.
#include "fuzz/LaunchFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    launch_fuzz::Run(data, size);
    return 0;
}
