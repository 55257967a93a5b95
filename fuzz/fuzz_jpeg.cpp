/*
 * Passes each libFuzzer input, empty ones included, straight to FuzzJpeg.
 */
#include "fuzz/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    image_fuzz::FuzzJpeg(data, size);
    return 0;
}
