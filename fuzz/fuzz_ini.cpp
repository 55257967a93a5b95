// Random INI text (layout in IniFuzz.h): every private-profile read and every reader of what it
// returns must end without reading past the text or a buffer.
#include "fuzz/IniFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ini_fuzz::Run(data, size);
    return 0;
}
