// Icons from .ico files: the image nearest the size asked for is the one taken.
#include "host/user/controls.h"
#include "host/user/icon.h"

#include "resources/PictureWriter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

picwriter::Image Plain(int n, uint32_t argb)
{
    picwriter::Image img;
    img.nSize = n;
    img.argb.assign(static_cast<size_t>(n) * n, argb);
    return img;
}

TEST(UserIconTest, TheNearestImageOfAFileIsTaken)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir / "two.ico";
    // The exact size must win over an entry listed after it.
    ASSERT_TRUE(picwriter::WriteIco(path, { Plain(32, 0xFFFF0000), Plain(16, 0xFF00FF00), Plain(48, 0xFF0000FF) }));
    struct Case {
        int cx;
        int wantSize;
        uint32_t wantColour;
    } cases[] = { { 0, 32, 0xFFFF0000 }, { 32, 32, 0xFFFF0000 }, { 16, 16, 0xFF00FF00 }, { 48, 48, 0xFF0000FF },
        { 20, 16, 0xFF00FF00 } };
    for (const Case& c : cases) {
        HICON icon = static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, c.cx, c.cx, LR_LOADFROMFILE));
        ASSERT_NE(icon, nullptr) << c.cx;
        int cx = 0, cy = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(host::GetIconPixels(icon, &cx, &cy, &px));
        // A size between images is the nearest one scaled to it.
        EXPECT_EQ(cx, c.cx ? c.cx : c.wantSize) << c.cx;
        EXPECT_EQ(px.at(0), c.wantColour) << c.cx;
        DestroyIcon(icon);
    }
}

} // namespace
