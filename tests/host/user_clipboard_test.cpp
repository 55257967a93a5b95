#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/user/dataobject.h"
#include "host/user/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void PutText(const char* text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (text) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::strlen(text) + 1);
        std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
        GlobalUnlock(h);
        SetClipboardData(CF_TEXT, h);
    }
    CloseClipboard();
}

std::string BlockText(HGLOBAL h)
{
    const char* p = static_cast<const char*>(GlobalLock(h));
    std::string s(p, strnlen(p, GlobalSize(h)));
    GlobalUnlock(h);
    return s;
}

} // namespace

// The data object hands out copies of the clipboard's text that the caller frees, and nothing
// while it is not attached or the clipboard is held by another.
TEST(OleDataObject, CopiesTheClipboardsTextAsItStandsAtEachCall)
{
    COleDataObject data;
    PutText("abc");
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT));
    EXPECT_EQ(data.GetGlobalData(CF_TEXT), nullptr);

    data.AttachClipboard();
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    HGLOBAL copy = data.GetGlobalData(CF_TEXT);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GlobalSize(copy), 4u);
    EXPECT_EQ(BlockText(copy), "abc");
    EXPECT_EQ(GlobalFree(copy), nullptr);

    PutText("中文");
    copy = data.GetGlobalData(CF_TEXT);
    EXPECT_EQ(BlockText(copy), "中文");
    GlobalFree(copy);
    // the clipboard's own block is untouched by freeing the copies
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(BlockText(GetClipboardData(CF_TEXT)), "中文");
    EXPECT_EQ(data.GetGlobalData(CF_TEXT), nullptr); // held open here
    CloseClipboard();

    PutText(nullptr);
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT));
    EXPECT_EQ(data.GetGlobalData(CF_TEXT), nullptr);
}

TEST(SystemParameters, IconTitleFontIsNinePointSongTi)
{
    LOGFONT lf {};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_STREQ(lf.lfFaceName, "宋体");
    EXPECT_FALSE(SystemParametersInfo(SPI_GETICONTITLELOGFONT, 0, nullptr, 0));
}
