/*
 * Checks where an avatar picture is placed for a given area and which badge is drawn on it. The
 * offset from AvatarPlacement is the kind of value AvatarBadgePlace takes to find the badge's
 * corner.
 */
#include "platform/ZKAvatar.h"

#include <gtest/gtest.h>

namespace {

TEST(ZKAvatarTest, PlacementTable)
{
    struct Case {
        int h, y;
    } cases[] = {
        { 0, -54 },
        { 54, -27 },
        { 55, -27 },
        { 78, -27 },
        { 79, -27 },
        { 90, -27 },
        { 91, -26 },
        { 96, -26 },
        { 139, -22 },
        { 144, -22 },
        { 145, -22 },
        { 190, 1 },
        { 191, 0 },
        { 200, 5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvatarPlacement(71, c.h).y, c.y) << "h " << c.h;
    // The x values fit (width - 150) / 2: 71 gives -39.5, hence -39.
    EXPECT_EQ(AvatarPlacement(71, 96).x, -39); // truncated toward zero
    EXPECT_EQ(AvatarPlacement(150, 96).x, 0);
    EXPECT_EQ(AvatarPlacement(160, 96).x, 5);
}

TEST(ZKAvatarTest, BadgeChoiceAndPlace)
{
    // Where flags are combined, 0x40 wins over 0x4, and 0x4 over 0x2.
    struct Case {
        DWORD flags;
        UINT id;
    } cases[] = {
        { 0, 0 },
        { 0x1, 0 },
        { 0x2, 29708 },
        { 0x4, 29709 },
        { 0x44, 29713 },
        { 0x40, 29713 },
        { 0x10, 29712 },
        { 0x22, 29712 },
        { 0x6, 29709 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvatarBadgeBitmap(c.flags), c.id) << std::hex << c.flags;
    const POINT place = AvatarBadgePlace(71, 96, POINT { -39, -26 }, SIZE { 14, 14 });
    EXPECT_EQ(place.x, 71 + 39 - 14);
    EXPECT_EQ(place.y, 96 + 26 - 14);
    // A positive offset does not pull the badge inward: 200 - 14 = 186, not 161.
    const POINT inside = AvatarBadgePlace(200, 200, POINT { 25, 5 }, SIZE { 14, 14 });
    EXPECT_EQ(inside.x, 186);
    EXPECT_EQ(inside.y, 186);
}

} // namespace
