/*
 * Pins which value each interlocked call returns, old or new, on one thread, then updates two
 * shared counters from eight threads to show that no change is lost.
 */
#include "host/sys/interlocked.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Interlocked, ResultsAreTheWindowsOnes)
{
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6); // the new value
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5); // the old value
    EXPECT_EQ(InterlockedExchangeAdd(&v, -4), 9);
    EXPECT_EQ(v, 5);
    // The new value comes before the expected one: 4 is not the 5 held, so 1 is not stored.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 4), 5); // no match: unchanged
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 5), 5);
    EXPECT_EQ(v, 1);
    v = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&v), static_cast<LONG>(0x80000000u)); // wraps as the hardware does
}

TEST(InterlockedConcurrency, NoUpdateIsLost)
{
    constexpr int kThreads = 8, kRounds = 10000;
    volatile LONG counter = 0, sum = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                InterlockedIncrement(&counter);
                InterlockedExchangeAdd(&sum, 2);
                LONG seen;
                // Each round adds 2, then takes 1 off, retrying until no other thread has changed
                // the sum in between: 8 * 10000 rounds leave 80000.
                do
                    seen = InterlockedExchangeAdd(&sum, 0); // a plain read would race
                while (InterlockedCompareExchange(&sum, seen - 1, seen) != seen);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    EXPECT_EQ(sum, kThreads * kRounds);
}

} // namespace
