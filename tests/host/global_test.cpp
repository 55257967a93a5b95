/*
 * Takes one movable block through allocation, locking, growth and freeing, and pins that later
 * calls refuse the freed handle.
 */
#include "host/sys/global.h"

#include <gtest/gtest.h>

TEST(GlobalMemory, BlocksLockResizeAndFree)
{
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[7], 0);
    p[0] = 42;
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 100, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(h))[0], 42);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    // A failed free hands the handle back, where a successful one returns null.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T(4) << 30), nullptr);
}
