/*
 * Checks how component versions are parsed, read from installed files and compared. A version is
 * four WORD parts, and IsAtLeast weighs them in order against a text in the same form. The last
 * test reaches the same files through the folder set in the registry and through the wrapper
 * classes.
 */
#include "platform/ComponentVersion.h"
#include "platform/ZKAdCtrl.h"
#include "platform/ZKChatEx.h"

#include "registry_fixture.h"
#include "resource_files.h"

#include <gtest/gtest.h>

namespace {

std::string PlatformFolder() { return testing_platform::BinFolder() + "/../platform"; }

TEST(ComponentVersionTest, VersionTextsSplitByDotsOrCommas)
{
    struct Case {
        const char* text;
        WORD parts[4];
    } cases[] = {
        { "2.2.0.0", { 2, 2, 0, 0 } },
        { "2,10", { 2, 10, 0, 0 } },
        { "1.2.3.4.5", { 1, 2, 3, 4 } },
        { "3", { 3, 0, 0, 0 } },
        { "", { 0, 0, 0, 0 } },
        { "65535.1", { 65535, 1, 0, 0 } },
    };
    // Parts a text lacks come out as 0 and those after the fourth are dropped, so "2,10" gives 2,
    // 10, 0, 0; 65535 is the largest value a part can hold.
    for (const Case& c : cases) {
        WORD parts[4];
        ParseVersionParts(c.text, parts);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(parts[i], c.parts[i]) << c.text << " part " << i;
    }
}

TEST(ComponentVersionTest, ReadsTheInstalledFilesAndComparesPartByPart)
{
    CComponentVersion ad;
    ASSERT_TRUE(ad.Read((PlatformFolder() + "/ZKAdCtrl.ocx").c_str()));
    EXPECT_STREQ(ad.GetText(), "2.2.0.0");
    EXPECT_TRUE(ad.IsAtLeast("2.2.0.0"));
    // The first part that differs decides: 2 equals 2, then 2 is above 1, so the 65535 is not
    // weighed.
    EXPECT_TRUE(ad.IsAtLeast("2,1,65535"));
    EXPECT_FALSE(ad.IsAtLeast("2,10")); // 10 is above 2 in the second part
    EXPECT_FALSE(ad.IsAtLeast("2.2.0.1"));

    CComponentVersion chat;
    ASSERT_TRUE(chat.Read((PlatformFolder() + "/ZKChatEx.dll").c_str()));
    EXPECT_STREQ(chat.GetText(), "2.6.0.1");
    EXPECT_TRUE(chat.IsAtLeast("2.2.0.0"));
}

TEST(ComponentVersionTest, MissingFileIsVersionZero)
{
    CComponentVersion v;
    EXPECT_FALSE(v.Read((PlatformFolder() + "/NoSuch.ocx").c_str()));
    EXPECT_STREQ(v.GetText(), "");
    EXPECT_FALSE(v.IsAtLeast("0.0.0.1"));
    EXPECT_TRUE(v.IsAtLeast("0"));
}

TEST(ComponentVersionTest, WrappersLocateTheirFilesInThePlatformFolder)
{
    testing_platform::ScopedRegistry registry;
    // Locate is given a bare file name, so the folder has to be set before the lookups.
    testing_platform::ScopedRegistry::SetShare("path", "C:" + PlatformFolder());
    CComponentVersion v;
    ASSERT_TRUE(v.Locate("ZKAdCtrl.ocx", nullptr));
    EXPECT_STREQ(v.GetText(), "2.2.0.0");

    CZKChatEx chat;
    EXPECT_STREQ(chat.GetVersion().GetText(), "2.6.0.1");
    // Never created: taken as an old control, which may still be used.
    CZKAdCtrl control;
    EXPECT_FALSE(control.IsNewVersion());
    EXPECT_TRUE(control.IsUsable());
}

} // namespace
