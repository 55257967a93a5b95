// Random item replies for the item service's three decoders (layout in ItemReplyFuzz.h).
#include "fuzz/ItemReplyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    itemreply_fuzz::Run(data, size);
    return 0;
}
