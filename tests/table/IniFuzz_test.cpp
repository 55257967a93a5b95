// A short, deterministic run of the INI fuzzer's entry point over mutated seeds; the full fuzzing
// runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/IniFuzz.h"
#include "fuzz/SmokeMutator.h"

#include <gtest/gtest.h>

TEST(IniFuzzSmoke, MutatedTextsAreReadWithoutFaults)
{
    std::vector<std::vector<BYTE>> seeds;
    for (const std::string& s : ini_fuzz::Seeds())
        seeds.emplace_back(s.begin(), s.end());
    for (const auto& seed : seeds)
        ini_fuzz::Run(seed.data(), seed.size());
    fuzz_smoke::Mutator m(0x94D049BB133111EBull);
    m.Walk(seeds, 3000, &ini_fuzz::Run);
    EXPECT_NE(0, access(ini_fuzz::IniPath().c_str(), F_OK));
}
