// A short, deterministic run of the resource-library fuzzer's entry point over the built library
// and mutations of it; the full fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/ResourceLibFuzz.h"
#include "fuzz/SmokeMutator.h"
#include "skin_res_fixture.h"

#include <gtest/gtest.h>

TEST(ResourceLibFuzzSmoke, MutatedLibrariesAreCheckedAndReadWithoutFaults)
{
    const std::vector<std::string> seeds = reslib_fuzz::Seeds({ skin_test::BinFolder() + "/TAVK_Res.dll" });
    ASSERT_EQ(2u, seeds.size()) << "the built library and the bare header";
    const HMODULE saved = AfxGetResourceHandle();
    for (const std::string& seed : seeds)
        reslib_fuzz::Run(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    fuzz_smoke::Mutator m(0xD1B54A32D192ED03ull);
    m.Walk(seeds, 400, &reslib_fuzz::Run);
    EXPECT_EQ(saved, AfxGetResourceHandle());
}
