// A short, deterministic run of the item replies' fuzzer over mutated seeds; the full fuzzing
// runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/ItemReplyFuzz.h"

#include "fuzz/SmokeMutator.h"

#include <gtest/gtest.h>

TEST(ItemReplyFuzzSmoke, MutatedRepliesStayInsideTheirRooms)
{
    const std::vector<std::string> seeds = itemreply_fuzz::Seeds();
    for (const std::string& s : seeds)
        itemreply_fuzz::Run(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    fuzz_smoke::Mutator m(0xC2B2AE3D27D4EB4Full);
    std::vector<BYTE> input;
    for (int i = 0; i < 20000; ++i) {
        if (i % 8 == 0) {
            const std::string& seed = seeds[m.Next() % seeds.size()];
            input.assign(seed.begin(), seed.end());
        }
        m.Mutate(input);
        itemreply_fuzz::Run(input.data(), input.size());
    }
    SUCCEED();
}
