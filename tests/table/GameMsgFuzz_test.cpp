// A short, deterministic run of the game-message fuzzer's entry point over mutated seeds; the
// full fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/GameMsgFuzz.h"

#include "TempWorkDir.h"
#include "fuzz/SmokeMutator.h"
#include "theme_fixture.h"

#include <gtest/gtest.h>

TEST(GameMsgFuzzSmoke, MutatedRecordsAreHandledWithoutFaults)
{
    TempWorkDir dir;
    TempWorkDir::WriteFile("fans.dat", TempWorkDir::ReadFile(theme_test::BinFolder() + "/fans.dat"));
    const std::vector<std::string> seeds = gamemsg_fuzz::Seeds();
    for (const std::string& s : seeds)
        gamemsg_fuzz::Run(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    fuzz_smoke::Mutator m(0x9E3779B97F4A7C15ull);
    std::vector<BYTE> input;
    for (int i = 0; i < 3000; ++i) {
        // A walk of up to eight stacked mutations, restarted from a seed; the id byte stays.
        if (i % 8 == 0) {
            const std::string& seed = seeds[m.Next() % seeds.size()];
            input.assign(seed.begin(), seed.end());
        }
        const BYTE id = input.empty() ? 0 : input[0];
        m.Mutate(input);
        if (!input.empty() && m.Next() % 4)
            input[0] = id;
        gamemsg_fuzz::Run(input.data(), input.size());
    }
    EXPECT_NE(gamemsg_fuzz::Table(), nullptr);
}
