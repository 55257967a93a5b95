// Random frames for the socket's platform-message handlers (layout in PlatMsgFuzz.h). Every
// input must be handled without a fault; boxes are answered at once and links only recorded.
#include "fuzz/PlatMsgFuzz.h"

#include "platform/LogFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every dropped record writes a line: keep them out of the working folder.
    theLog.SetFileName("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platmsg_fuzz::Run(data, size);
    return 0;
}
