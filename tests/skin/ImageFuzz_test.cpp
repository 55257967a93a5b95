// A short, deterministic run of the picture fuzzers' entry points over mutated seeds; the full
// fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/ImageFuzz.h"
#include "fuzz/ImageSeeds.h"
#include "fuzz/SmokeMutator.h"

#include <gtest/gtest.h>

namespace {

struct FuzzCase {
    const char* name;
    image_fuzz::Format format;
    void (*entry)(const uint8_t*, size_t);
};

} // namespace

TEST(ImageFuzzSmoke, MutatedPicturesDecodeWithoutFaults)
{
    const FuzzCase cases[] = {
        { "bmp", image_fuzz::Format::Bmp, &image_fuzz::FuzzBmp },
        { "gif", image_fuzz::Format::Gif, &image_fuzz::FuzzGif },
        { "png", image_fuzz::Format::Png, &image_fuzz::FuzzPng },
        { "jpeg", image_fuzz::Format::Jpeg, &image_fuzz::FuzzJpeg },
    };
    for (const FuzzCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seeds = image_fuzz::Seeds(c.format);
        ASSERT_FALSE(seeds.empty());
        for (const auto& seed : seeds)
            c.entry(seed.data(), seed.size());
        fuzz_smoke::Mutator m(0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(c.format));
        m.Walk(seeds, 3000, c.entry);
    }
}
