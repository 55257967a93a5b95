// Random code for the filter interpreter: the first two bytes give the routine's length, the
// rest is the routine followed by the data it filters. Every call must end, by success or fault.
#include "platform/X86Filter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    size_t codeLen = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % (size - 2)
        + 1; // 1 to the bytes there are
    std::vector<BYTE> code(data + 2, data + 2 + codeLen);
    std::vector<BYTE> buffer(data + 2 + codeLen, data + size);
    int state = 0x12345678;
    // A loop the mutations make endless ends at a budget far below the call's own, so that the
    // fuzzer tries many routines a second; the budget's own fault path is still reached.
    CX86Filter::Run(
        code.data(), static_cast<UINT>(code.size()), buffer.data(), static_cast<int>(buffer.size()), &state, 20000);
    return 0;
}
