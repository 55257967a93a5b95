// A short, deterministic run of the platform-message fuzzer's entry point over mutated seeds;
// the full fuzzing runs with libFuzzer in its own build (scripts/fuzz.sh).
#include "fuzz/PlatMsgFuzz.h"

#include "host/sys/module.h"
#include "registry_fixture.h"
#include "resource_files.h"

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
    // Bit flips, boundary words where counts and lengths lie, cuts and grown tails.
    void Mutate(std::string& v)
    {
        if (v.empty()) {
            v.push_back(static_cast<char>(Next()));
            return;
        }
        const size_t at = Next() % v.size();
        switch (Next() % 5) {
        case 0:
            v[at] = static_cast<char>(v[at] ^ (1 << (Next() % 8)));
            break;
        case 1:
            if (at + 4 <= v.size()) {
                static const uint32_t words[] = { 0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 19, 20, 28, 648, 0xFFFF };
                const uint32_t w = words[Next() % std::size(words)];
                v.replace(at, 4, reinterpret_cast<const char*>(&w), 4);
            }
            break;
        case 2:
            v.resize(at + 1);
            break;
        case 3:
            v.append(Next() % 24, static_cast<char>(Next() % 3 ? 'A' : 0));
            break;
        default:
            v[at] = static_cast<char>(Next());
            break;
        }
    }

private:
    uint64_t m_state;
};

} // namespace

TEST(PlatMsgFuzzSmoke, MutatedFramesAreHandledWithoutFaults)
{
    testing_platform::ScopedRegistry registry;
    HMODULE lib = LoadLibrary(testing_platform::ResDll().c_str());
    AfxSetResourceHandle(lib);
    const std::vector<std::string> seeds = platmsg_fuzz::Seeds();
    ASSERT_EQ(seeds.size(), platmsg_fuzz::Ids().size());
    for (const std::string& s : seeds)
        platmsg_fuzz::Run(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    Mutator m(0x5DEECE66Dull);
    std::string input;
    for (int i = 0; i < 4000; ++i) {
        // A walk of up to eight stacked mutations, restarted from a seed; the id byte stays.
        if (i % 8 == 0)
            input = seeds[m.Next() % seeds.size()];
        const char id = input.empty() ? 0 : input[0];
        m.Mutate(input);
        if (!input.empty() && m.Next() % 4)
            input[0] = id;
        platmsg_fuzz::Run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    AfxSetResourceHandle(nullptr);
    FreeLibrary(lib);
}
