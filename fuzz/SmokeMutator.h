// The mutations libFuzzer favours, from a fixed seed, for the short fuzz runs in the unit tests.
#pragma once

#include "host/base/types.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace fuzz_smoke {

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
    // Bit flips, interesting bytes and words, cuts, copies of a part elsewhere.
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

    // A walk of up to eight stacked mutations, restarted from a seed, each input handed to entry.
    template <class Seeds, class Entry> void Walk(const Seeds& seeds, int count, Entry entry)
    {
        std::vector<BYTE> input;
        for (int i = 0; i < count; ++i) {
            if (i % 8 == 0) {
                const auto& seed = seeds[Next() % seeds.size()];
                input.assign(std::begin(seed), std::end(seed));
            }
            Mutate(input);
            entry(input.data(), input.size());
        }
    }

private:
    uint64_t m_state;
};

} // namespace fuzz_smoke
