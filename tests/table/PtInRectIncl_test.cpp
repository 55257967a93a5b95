/*
 * Checks a point-in-rectangle test that takes all four borders as inside, whereas the Win32
 * PtInRect leaves out the right and bottom edges.
 */
#include "table/PtInRectIncl.h"

#include <gtest/gtest.h>

TEST(PtInRectInclTest, EveryBorderBelongsToTheRectangle)
{
    const RECT rc { 10, 20, 30, 40 };
    struct Case {
        int x, y;
        bool in;
    } cases[] = {
        { 10, 25, true },
        { 30, 25, true },
        { 15, 20, true },
        { 15, 40, true },
        { 10, 20, true },
        { 30, 40, true },
        { 9, 25, false },
        { 31, 25, false },
        { 15, 19, false },
        { 15, 41, false },
    };
    // Any nonzero answer counts as inside.
    for (const Case& c : cases)
        EXPECT_EQ(c.in, PtInRectIncl(c.x, c.y, rc) != 0) << c.x << "," << c.y;
}
