#include "host/com/browserctrl.h"
#include "host/com/dispatch.h"
#include "host/sys/shell.h"

#include "user_fixture.h"

#include <string>
#include <vector>

namespace {

using host::DispArg;

TEST(ComBrowserPageTest, OnlyPlainWebAddressesAreLinks)
{
    struct Case {
        const char* address;
        const char* title;
        bool link;
    } cases[] = {
        { "http://www.a.cn/tips?id=7", "www.a.cn", true },
        { "HTTPS://b.example:8443/x", "b.example", true },
        { "about:blank", "", false },
        { "ABOUT:BLANK", "", false },
        { "", "", false },
        { "file:///tmp/page.htm", "file:///tmp/page.htm", false },
        { "javascript:alert(1)", "javascript:alert(1)", false },
        { "ftp://files.example/a", "ftp://files.example/a", false },
        // Refused by the outside-link check, so shown but never opened.
        { "http://a.cn/a b", "a.cn", false },
        { "http://a.cn/\x7f", "a.cn", false },
    };
    for (const Case& c : cases) {
        const host::BrowserPage page = host::DescribeBrowserPage(c.address);
        EXPECT_EQ(page.strTitle, c.title) << c.address;
        EXPECT_EQ(page.bLink, c.link) << c.address;
        EXPECT_EQ(page.strAddress.empty(), *c.title == 0) << c.address;
    }
    EXPECT_TRUE(host::DescribeBrowserPage(nullptr).strTitle.empty());
}

class ComBrowserTest : public UserTest, private host::IControlEvents {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        s_opened.clear();
        host::SetOpenLinkHook([](const std::string& url) { s_opened.push_back(url); });
        m_hParent = Make(WS_POPUP | WS_VISIBLE, 40, 40, 320, 200);
        host::ControlCreateParams params;
        params.hParent = m_hParent;
        params.rc = RECT { 0, 0, 300, 180 };
        params.nId = 101;
        params.dwStyle = WS_VISIBLE;
        m_pBrowser = host::CreateControl(HOST_BROWSER_CLSID, params);
        ASSERT_NE(m_pBrowser, nullptr);
        m_hBrowser = m_pBrowser->GetControlWindow();
        ASSERT_TRUE(IsWindow(m_hBrowser));
        m_pBrowser->SetEventSink(this);
    }
    void TearDown() override
    {
        m_pBrowser.reset();
        host::SetOpenLinkHook(nullptr);
        UserTest::TearDown();
    }
    BOOL Navigate(const char* address)
    {
        return m_pBrowser->Invoke(
            104, DISPATCH_METHOD, { DispArg::Str(address), DispArg(), DispArg(), DispArg(), DispArg() }, nullptr);
    }
    std::string Property(DISPID id)
    {
        DispArg r;
        EXPECT_TRUE(m_pBrowser->Invoke(id, DISPATCH_PROPERTYGET, {}, &r));
        return r.str;
    }
    void Click(int x, int y)
    {
        POINT pt { x, y };
        ClientToScreen(m_hBrowser, &pt);
        host::display::InjectMouseMove(pt.x, pt.y);
        host::display::InjectMouseButton(0, true, pt.x, pt.y);
        host::display::InjectMouseButton(0, false, pt.x, pt.y);
        host::display::PumpUntilIdle();
    }
    int Count(COLORREF colour)
    {
        int n = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 300; ++x)
                n += host::display::WindowPixel(m_hBrowser, x, y) == colour;
        return n;
    }
    void OnControlEvent(DISPID id, const std::vector<DispArg>& args) override
    {
        m_vEvents.push_back(id);
        if (args.size() == 2 && args[1].nKind == DispArg::kI2Ref && args[1].pI2)
            *args[1].pI2 = m_nCancelAnswer;
    }

    static std::vector<std::string> s_opened;
    HWND m_hParent = nullptr;
    HWND m_hBrowser = nullptr;
    std::unique_ptr<host::IControlDispatch> m_pBrowser;
    std::vector<DISPID> m_vEvents;
    SHORT m_nCancelAnswer = 0;
};

std::vector<std::string> ComBrowserTest::s_opened;

TEST_F(ComBrowserTest, AWebAddressIsALinkThatOpensOnlyWhenClicked)
{
    ASSERT_TRUE(Navigate("http://www.a.cn/tips?id=7"));
    host::display::PumpUntilIdle();
    EXPECT_EQ(Property(211), "http://www.a.cn/tips?id=7");
    EXPECT_EQ(Property(210), "www.a.cn");
    // Shown, not opened.
    EXPECT_TRUE(s_opened.empty());
    const RECT link = host::BrowserLinkRect(m_hBrowser);
    ASSERT_GT(link.right, link.left);
    EXPECT_GT(Count(RGB(0, 0, 255)), 20);
    Click(link.right + 20, link.bottom + 20);
    EXPECT_TRUE(s_opened.empty());
    Click((link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_EQ(s_opened, (std::vector<std::string> { "http://www.a.cn/tips?id=7" }));

    // Another kind of address is only text: the same place opens nothing.
    s_opened.clear();
    ASSERT_TRUE(Navigate("file:///etc/passwd"));
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::BrowserLinkRect(m_hBrowser).right, 0);
    EXPECT_EQ(Count(RGB(0, 0, 255)), 0);
    Click((link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_TRUE(s_opened.empty());

    // A blank page shows nothing but the page's background.
    ASSERT_TRUE(Navigate("about:blank"));
    host::display::PumpUntilIdle();
    EXPECT_EQ(Count(RGB(255, 255, 255)), 300 * 180);
    EXPECT_EQ(Property(211), "about:blank");
}

TEST_F(ComBrowserTest, CallsOfTheWrongShapeAreRefused)
{
    EXPECT_FALSE(m_pBrowser->Invoke(104, DISPATCH_METHOD, {}, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(104, DISPATCH_METHOD, { DispArg::I4(3) }, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(104, DISPATCH_METHOD, { DispArg::Str(nullptr) }, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(211, DISPATCH_METHOD, {}, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(999, DISPATCH_METHOD, {}, nullptr));
}

TEST_F(ComBrowserTest, WindowClosingReachesTheHostWithItsCancelAnswer)
{
    bool cancelled = true;
    ASSERT_TRUE(host::RaiseBrowserWindowClosing(m_hBrowser, false, &cancelled));
    EXPECT_EQ(m_vEvents, (std::vector<DISPID> { 263 }));
    EXPECT_FALSE(cancelled);
    m_nCancelAnswer = -1;
    ASSERT_TRUE(host::RaiseBrowserWindowClosing(m_hBrowser, true, &cancelled));
    EXPECT_TRUE(cancelled);
    // Not a browser's window, or a browser that is gone.
    EXPECT_FALSE(host::RaiseBrowserWindowClosing(m_hParent, false, &cancelled));
    m_pBrowser.reset();
    EXPECT_FALSE(IsWindow(m_hBrowser));
    EXPECT_FALSE(host::RaiseBrowserWindowClosing(m_hBrowser, false, &cancelled));
}

} // namespace
