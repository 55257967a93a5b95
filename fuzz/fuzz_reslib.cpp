// Random resource libraries (layout in ResourceLibFuzz.h): the start-up check and every resource
// reader must refuse or read each image without following an offset outside it.
#include "fuzz/ResourceLibFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reslib_fuzz::Run(data, size);
    return 0;
}
