// Random "History" texts (layout in HistoryFuzz.h): the recent phrases read from any text, and
// what is saved reads back as itself.
#include "fuzz/HistoryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    history_fuzz::Run(data, size);
    return 0;
}
