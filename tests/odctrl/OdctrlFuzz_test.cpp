// A short, deterministic run of the skin-store fuzzers' entry points over mutated seeds; the full
// fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/OdctrlFuzz.h"
#include "fuzz/SmokeMutator.h"

#include <gtest/gtest.h>

TEST(OdctrlFuzzSmoke, MutatedStoresLoadWithoutFaults)
{
    const struct {
        const char* name;
        std::vector<std::vector<BYTE>> seeds;
        void (*entry)(const uint8_t*, size_t);
        int runs;
    } cases[] = {
        { "inistore", odctrl_fuzz::IniSeeds(), &odctrl_fuzz::FuzzIniStore, 3000 },
        { "packfile", odctrl_fuzz::PackSeeds(), &odctrl_fuzz::FuzzPackFile, 1500 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.seeds.empty());
        for (const auto& seed : c.seeds)
            c.entry(seed.data(), seed.size());
        fuzz_smoke::Mutator m(0x2545F4914F6CDD1Dull ^ c.runs);
        m.Walk(c.seeds, c.runs, c.entry);
    }
    EXPECT_NE(access(odctrl_fuzz::PackPath().c_str(), F_OK), 0);
}
