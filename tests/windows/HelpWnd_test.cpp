// The help window over the generated help pages: the address of a fan's section and the section
// shown in the browser stand-in, the start page, the help command, the server's page address
// (kept, never opened), the link line and dragging; and the generated folder itself.
#include "host/codec/codec.h"
#include "host/com/browserctrl.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "platform/OpenLink.h"
#include "platform/Utilities.h"
#include "platform/zksocket_fixture.h"
#include "resources/HelpFans.h"
#include "rules/MahJongJudge.h"
#include "table/ThemeManager.h"
#include "tools/testserver/ScriptedServer.h"
#include "window_set_fixture.h"
#include "windows/HelpWnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class HelpWndTest : public window_set_test::GameWindowsTest {
protected:
    CHelpWnd* Help() { return dynamic_cast<CHelpWnd*>(m_pFrame->m_pHelpWnd); }
    HWND Browser() { return Help()->m_browser.GetControlWindow(); }
    std::string Url() { return static_cast<LPCSTR>(Help()->m_browser.GetLocationURL()); }
    static std::string Folder()
    {
        char folder[MAX_PATH] = {};
        GetExeDir(folder);
        return folder;
    }
    // Pixels of the heading colour on the browser's line at top.
    int HeadingPixels(int top)
    {
        int n = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 300; ++x)
                n += host::display::WindowPixel(Browser(), x, y) == RGB(150, 40, 20);
        return n;
    }
};

// Fan 5: "file://", the program's folder in Windows form, "/help/index.html" and "#fan_005";
// the stand-in shows that fan's heading at the top of its view. Fan 80 opens at its own.
TEST_F(HelpWndTest, AFanOpensItsSectionOfTheLocalHelp)
{
    const std::string folder = Folder();
    ASSERT_EQ(0u, folder.rfind("C:\\", 0)) << folder;
    m_pFrame->ShowFanHelp(5);
    host::display::PumpUntilIdle();
    EXPECT_EQ("file://" + folder + "/help/index.html#fan_005", Url());
    EXPECT_TRUE(Help()->IsWindowVisible());
    RECT wr;
    Help()->GetWindowRect(&wr);
    const POINT at = m_pApp->m_themeMgr.Point("HelpWnd", "ptWnd");
    EXPECT_EQ(at.x, wr.left);
    EXPECT_EQ(at.y, wr.top);
    int top = -1;
    ASSERT_TRUE(host::BrowserAnchorTop(Browser(), "fan_005", &top));
    EXPECT_EQ(host::BROWSER_ANCHOR_GAP, top);
    EXPECT_GT(HeadingPixels(top), 40);
    // The section before it is above the view.
    int before = 0;
    ASSERT_TRUE(host::BrowserAnchorTop(Browser(), "fan_004", &before));
    EXPECT_LT(before, 0);
    DrawTable();
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/help_fan_005.png").c_str()));

    m_pFrame->ShowFanHelp(80);
    host::display::PumpUntilIdle();
    EXPECT_EQ("file://" + folder + "/help/index.html#fan_080", Url());
    ASSERT_TRUE(host::BrowserAnchorTop(Browser(), "fan_080", &top));
    EXPECT_EQ(host::BROWSER_ANCHOR_GAP, top);
    EXPECT_GT(HeadingPixels(top), 40);
}

// The help command hides a shown window without navigating, and shows the start page otherwise.
TEST_F(HelpWndTest, TheHelpCommandHidesAShownWindowWithoutNavigating)
{
    m_pFrame->ShowFanHelp(12);
    const std::string fan12 = Url();
    m_pFrame->OnBtnHelp();
    EXPECT_FALSE(Help()->IsWindowVisible());
    EXPECT_EQ(fan12, Url());
    m_pFrame->OnBtnHelp();
    EXPECT_TRUE(Help()->IsWindowVisible());
    EXPECT_EQ("file://" + Folder() + "/help/index.html", Url());
    EXPECT_EQ(0, host::BrowserScrollPos(Browser()));
    // The close button hides it too.
    Help()->SendMessage(WM_COMMAND, MAKEWPARAM(CHelpWnd::IDC_CLOSE, BN_CLICKED), 0);
    EXPECT_FALSE(Help()->IsWindowVisible());
}

// The server's help page address (notice sub-code 9) is kept, cut to 255 bytes, and opened
// nowhere: the window goes on showing the local help.
TEST_F(HelpWndTest, TheServersPageAddressIsKeptAndNeverOpened)
{
    CLinkOpenRecorder links;
    Connect();
    const std::string url = "http://help.example/mahjong?id=" + std::string(300, '7');
    frame_test::FeedTo(m_pFrame.get(), tavktest::EncodeFrame(0xB021, tavktest::U32(9) + url + std::string(1, '\0')));
    EXPECT_EQ(url.substr(0, 255), Help()->m_szServerPage);
    m_pFrame->OnBtnHelp();
    EXPECT_EQ("file://" + Folder() + "/help/index.html", Url());
    EXPECT_TRUE(links.links.empty());
    // A cut never parts a double-byte character.
    Help()->SetHelpPage((std::string(254, 'a') + "好").c_str());
    EXPECT_EQ(254u, std::strlen(Help()->m_szServerPage));
}

// The link line carries the game's title; the window is dragged by its own surface but not by
// the link.
TEST_F(HelpWndTest, TheLinkCarriesTheTitleAndTheSurfaceDragsTheWindow)
{
    CString text;
    Help()->m_link.GetWindowText(text);
    EXPECT_STREQ("国标麻将帮助", text);
    EXPECT_EQ(RGB(255, 255, 255), Help()->m_link.m_crLink);
    RECT wr;
    Help()->GetWindowRect(&wr);
    const RECT& link = Help()->m_rcLink;
    auto hit = [&](int x, int y) { return Help()->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y)); };
    EXPECT_EQ(HTCAPTION, hit(300, 20));
    EXPECT_EQ(HTCAPTION, hit(link.right + 5, link.top + 5));
    EXPECT_EQ(HTCLIENT, hit(link.left + 5, link.top + 5));
}

// Every fan id has its section, anchor and picture; the pages' points are the judge's.
TEST(HelpPagesTest, EveryFanHasAnAnchorAndAPictureWithTheJudgesPoints)
{
    const std::string help = startup_test::BinFolder() + "/help";
    const std::string html = startup_test::ReadFile(help + "/index.html");
    ASSERT_FALSE(html.empty());
    CMahJongJudge judge(0);
    judge.Init();
    for (int id = 0; id <= 100; ++id) {
        char anchor[32], picture[32];
        std::snprintf(anchor, sizeof anchor, "id=\"fan_%03d\"", id);
        std::snprintf(picture, sizeof picture, "fan_%03d.gif", id);
        EXPECT_NE(std::string::npos, html.find(anchor)) << id;
        EXPECT_NE(std::string::npos, html.find(std::string("src=\"") + picture + "\"")) << id;
        const std::string gif = startup_test::ReadFile(help + "/" + picture);
        HBITMAP hbm = host::LoadPictureBitmap(reinterpret_cast<const BYTE*>(gif.data()), gif.size());
        EXPECT_NE(nullptr, hbm) << id;
        if (hbm)
            DeleteObject(hbm);
        EXPECT_EQ(judge.GetFanEntry(id).points, helpgen::kFans[id].nPoints) << id;
    }
    // Fan 5's heading: its name and points.
    EXPECT_NE(std::string::npos, html.find("<h2 id=\"fan_005\">连七对　88番</h2>"));
}

} // namespace
