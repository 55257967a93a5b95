// Random help pages (layout in HelpPageFuzz.h): the page parser and its layout must take any text
// without reading past it.
#include "fuzz/HelpPageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    helppage_fuzz::Run(data, size);
    return 0;
}
