// A short, deterministic run of the "History" fuzzer's entry point over mutated seeds, from the
// folder the sound sets lie in; the full fuzzing runs with libFuzzer in its own build
// (scripts/fuzz.sh).
#include "fuzz/HistoryFuzz.h"
#include "fuzz/SmokeMutator.h"
#include "host/sys/path.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(HistoryFuzzSmoke, MutatedHistoriesReadAndSaveAsThemselves)
{
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(host::ProgramFolder().c_str()));
    std::vector<std::vector<BYTE>> seeds;
    for (const std::string& s : history_fuzz::Seeds())
        seeds.emplace_back(s.begin(), s.end());
    for (const auto& seed : seeds)
        history_fuzz::Run(seed.data(), seed.size());
    fuzz_smoke::Mutator m(0xE7037ED1A0B428DBull);
    m.Walk(seeds, 3000, &history_fuzz::Run);
    EXPECT_FALSE(CThemeSoundWnd::ParseHistory(history_fuzz::Seeds()[0].c_str()).empty());
    EXPECT_EQ(0, chdir(cwd));
}
