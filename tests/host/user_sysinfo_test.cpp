// System values that callers read as records.
#include "host/user/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(UserSysInfo, NonClientMetricsNameTheSystemFontsInTheirRecord)
{
    NONCLIENTMETRICS m {};
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_STREQ(m.lfStatusFont.lfFaceName, "宋体");
    EXPECT_EQ(m.lfStatusFont.lfHeight, -12);
    EXPECT_EQ(m.lfStatusFont.lfWeight, FW_NORMAL);
    EXPECT_EQ(m.lfCaptionFont.lfWeight, FW_BOLD);
    EXPECT_EQ(m.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
    // A record of another size is refused and left as it was.
    NONCLIENTMETRICS other {};
    other.cbSize = 344;
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 344, &other, 0));
    EXPECT_EQ(other.lfStatusFont.lfHeight, 0);
    other.cbSize = sizeof other;
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, &other, 0));
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, nullptr, 0));
}

} // namespace
