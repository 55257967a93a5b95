// A short, deterministic run of the picture fuzzers' entry points over mutated seeds; the full
// fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/ImageFuzz.h"
#include "fuzz/ImageSeeds.h"

#include <gtest/gtest.h>

namespace {

class Mutator {
public:
    explicit Mutator(uint64_t seed)
        : m_state(seed | 1)
    {
    }
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<uint32_t>(m_state);
    }
    // One of the mutations libFuzzer favours: bit flips, interesting bytes and words, cuts,
    // copies of a part elsewhere.
    void Mutate(std::vector<BYTE>& v)
    {
        if (v.empty()) {
            v.push_back(static_cast<BYTE>(Next()));
            return;
        }
        const size_t at = Next() % v.size();
        switch (Next() % 6) {
        case 0:
            v[at] ^= static_cast<BYTE>(1u << (Next() % 8));
            break;
        case 1: {
            static const BYTE interesting[] = { 0, 1, 0x7F, 0x80, 0xFF, 0x10, 0x40 };
            v[at] = interesting[Next() % std::size(interesting)];
            break;
        }
        case 2:
            if (at + 4 <= v.size()) {
                static const uint32_t words[] = { 0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 16384, 16385, 65535 };
                const uint32_t w = words[Next() % std::size(words)];
                std::memcpy(v.data() + at, &w, 4);
            }
            break;
        case 3:
            v.resize(at + 1);
            break;
        case 4: {
            const size_t len = std::min<size_t>(Next() % 16 + 1, v.size() - at);
            const std::vector<BYTE> part(v.begin() + at, v.begin() + at + len);
            v.insert(v.begin() + Next() % v.size(), part.begin(), part.end());
            break;
        }
        default:
            v[at] = static_cast<BYTE>(Next());
            break;
        }
    }

private:
    uint64_t m_state;
};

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
        Mutator m(0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(c.format));
        std::vector<BYTE> input;
        for (int i = 0; i < 3000; ++i) {
            // A walk of up to eight stacked mutations, restarted from a seed.
            if (i % 8 == 0)
                input = seeds[m.Next() % seeds.size()];
            m.Mutate(input);
            c.entry(input.data(), input.size());
        }
    }
}
