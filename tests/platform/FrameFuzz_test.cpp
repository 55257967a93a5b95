// A short, deterministic run of the frame fuzzer's entry point over its seeds and mutations of
// them; the full fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/FrameFuzz.h"
#include "fuzz/SmokeMutator.h"

#include "host/display/desktop.h"

#include <gtest/gtest.h>

TEST(FrameFuzzSmoke, TheReaderTakesWholeFramesInAnyPiecesAndSurvivesMutations)
{
    host::display::EnsureDisplay();
    const std::vector<std::string> seeds = frame_fuzz::Seeds();
    auto run
        = [](const std::string& s) { return frame_fuzz::Run(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    // Three plain frames whole, then in pieces of three bytes with a compressed one behind them.
    EXPECT_EQ(3, run(seeds[0]));
    EXPECT_EQ(4, run(seeds[1]));
    EXPECT_EQ(1, run(seeds[2]));
    // A length above the cap closes before anything is read of it.
    EXPECT_EQ(0, run(seeds[3]));
    std::vector<std::vector<BYTE>> bytes;
    for (const std::string& s : seeds)
        bytes.emplace_back(s.begin(), s.end());
    fuzz_smoke::Mutator m(0xBF58476D1CE4E5B9ull);
    m.Walk(bytes, 600, [](const uint8_t* d, size_t n) { EXPECT_GE(frame_fuzz::Run(d, n), 0); });
}
