// A short, deterministic run of the help-page fuzzer's entry point over mutated seeds; the full
// fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/HelpPageFuzz.h"
#include "fuzz/SmokeMutator.h"

#include <gtest/gtest.h>

TEST(HelpPageFuzzSmoke, MutatedPagesAreParsedAndLaidOutWithoutFaults)
{
    std::vector<std::vector<BYTE>> seeds;
    for (const std::string& s : helppage_fuzz::Seeds())
        seeds.emplace_back(s.begin(), s.end());
    for (const auto& seed : seeds)
        helppage_fuzz::Run(seed.data(), seed.size());
    fuzz_smoke::Mutator m(0xA0761D6478BD642Full);
    m.Walk(seeds, 3000, &helppage_fuzz::Run);
    // The seed of every element: its title, its link and its anchors.
    const std::string all = helppage_fuzz::Seeds()[0];
    const host::HtmlDocument doc = host::ParseHtml(all.substr(1));
    EXPECT_EQ("T&itle", doc.strTitle);
    EXPECT_EQ(std::vector<std::string> { "#top" }, doc.vLinks);
}
