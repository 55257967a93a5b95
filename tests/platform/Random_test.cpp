/*
 * Pins the exact numbers the generator yields from seed 1, its reduction modulo n, and the range
 * of clock-seeded draws.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, KnownSequenceFromSeedOne)
{
    CRandom random(1);
    const int expect[] = { 346, 130, 10982, 1090, 11656, 7117, 17595, 6415 };
    for (int value : expect)
        EXPECT_EQ(random.Random(32768), value);
}

TEST(Random, ValueIsTakenModuloN)
{
    CRandom a(1), b(1);
    EXPECT_EQ(a.Random(100), 46);
    EXPECT_EQ(a.Random(7), 130 % 7);
    EXPECT_EQ(b.Random(1), 0);
    // n not above 0 gives 0 instead of a division fault, and still advances
    EXPECT_EQ(b.Random(0), 0);
    EXPECT_EQ(b.Random(-3), 0);
    // The three calls before this one used up 346, 130 and 10982, so the fourth value, 1090, is
    // due.
    EXPECT_EQ(b.Random(32768), 1090);
}

TEST(Random, ClockSeededValuesStayInRange)
{
    CRandom random;
    for (int i = 0; i < 1000; ++i) {
        int v = random.Random(6);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 6);
    }
}

} // namespace
