// A short, deterministic run of the launch fuzzer's entry point over mutated seeds; the full
// fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/LaunchFuzz.h"
#include "fuzz/SmokeMutator.h"

#include <gtest/gtest.h>

TEST(LaunchFuzzSmoke, MutatedArgumentsAndBlocksAreParsedWithoutFaults)
{
    std::vector<std::vector<BYTE>> seeds;
    for (const std::string& s : launch_fuzz::Seeds())
        seeds.emplace_back(s.begin(), s.end());
    for (const auto& seed : seeds)
        launch_fuzz::Run(seed.data(), seed.size());
    fuzz_smoke::Mutator m(0x6A09E667F3BCC909ull);
    m.Walk(seeds, 3000, &launch_fuzz::Run);
    g_launchParams = LaunchParams();
}
