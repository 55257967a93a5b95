// The candidate's hand copy: every byte of the rest's hand, the last ones too, and nothing past it.
#include "rules/PlainSplit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PlainSplitTest, CopyCountedHandCopiesEveryByteAndNoMore)
{
    struct Padded {
        CountedHand hand;
        unsigned char after[16];
    };
    CountedHand from;
    unsigned char* p = reinterpret_cast<unsigned char*>(&from);
    for (size_t i = 0; i < sizeof(from); i++)
        p[i] = static_cast<unsigned char>(i * 7 + 1);
    Padded to;
    memset(&to, 0xEE, sizeof(to));
    CopyCountedHand(from, &to.hand);
    EXPECT_EQ(memcmp(&from, &to.hand, sizeof(from)), 0);
    for (unsigned char c : to.after)
        EXPECT_EQ(c, 0xEE);
}

} // namespace
