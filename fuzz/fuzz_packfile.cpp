/*
 * Points the log at /dev/null once, before libFuzzer's first input reaches FuzzPackFile.
 */
#include "fuzz/OdctrlFuzz.h"

#include "platform/LogFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    theLog.SetFileName("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    odctrl_fuzz::FuzzPackFile(data, size);
    return 0;
}
