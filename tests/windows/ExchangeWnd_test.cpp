// The exchange panel: where it shows, and where its middle button leads: only an http or https
// address the server named last reaches the user's browser; anything else is refused and logged.
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "platform/OpenLink.h"
#include "platform/zksocket_fixture.h"
#include "table/ThemeManager.h"
#include "tools/testserver/ScriptedServer.h"
#include "window_set_fixture.h"
#include "windows/ExchangeWnd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ExchangeWndTest : public window_set_test::GameWindowsTest {
protected:
    void SetUp() override
    {
        GameWindowsTest::SetUp();
        Connect();
    }
    CExchangeWnd* Panel() { return dynamic_cast<CExchangeWnd*>(m_pFrame->m_pExchangeWnd); }
    void SetAddress(const std::string& url)
    {
        frame_test::FeedTo(m_pFrame.get(), tavktest::EncodeFrame(0xB120, url + std::string(1, '\0')));
    }
    static void Click(CWnd& button, int mouse = 0)
    {
        RECT rc;
        button.GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, mouse);
        host::display::PumpUntilIdle();
    }
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> v;
        for (const auto& l : m_links.links)
            v.push_back(l.url);
        return v;
    }

    CLinkOpenRecorder m_links;
};

// Shown at rcWnd with its three buttons at their points; a right click hides it.
TEST_F(ExchangeWndTest, ThePanelShowsAtItsLayoutWithThreeButtons)
{
    m_pFrame->OnBtnExchange();
    host::display::PumpUntilIdle();
    ASSERT_TRUE(Panel()->IsWindowVisible());
    RECT wr;
    Panel()->GetWindowRect(&wr);
    const RECT rc = m_pApp->m_themeMgr.Rect("Exchange", "rcWnd");
    EXPECT_EQ(rc.left, wr.left);
    EXPECT_EQ(rc.top, wr.top);
    EXPECT_EQ(rc.right - rc.left, wr.right - wr.left);
    CSkinButton* buttons[3] = { &Panel()->m_btnFirst, &Panel()->m_btnOpen, &Panel()->m_btnThird };
    for (int i = 0; i < 3; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "ptBtn%d", i);
        const POINT pt = m_pApp->m_themeMgr.Point("Exchange", key);
        RECT br;
        buttons[i]->GetWindowRect(&br);
        EXPECT_EQ(wr.left + pt.x, br.left) << i;
        EXPECT_EQ(wr.top + pt.y, br.top) << i;
        EXPECT_EQ(static_cast<UINT>(188 + i), static_cast<UINT>(buttons[i]->GetDlgCtrlID())) << i;
        std::snprintf(key, sizeof key, "ExchangeBtn%d.bmp", i);
        EXPECT_EQ(m_pApp->m_themeMgr.GetBitmap(key), buttons[i]->m_hStrip) << i;
        EXPECT_EQ(4, buttons[i]->m_nStates) << i;
    }
    DrawTable();
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/exchange_panel.png").c_str()));
    host::display::InjectClick(wr.left + 30, wr.top + 60, 1);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(Panel()->IsWindowVisible());
}

// Without an address nothing opens; a web address opens as the server sent it; a later 0xB120
// changes where the next click leads; the other two buttons do nothing.
TEST_F(ExchangeWndTest, TheMiddleButtonOpensTheLatestWebAddress)
{
    m_pFrame->OnBtnExchange();
    Click(Panel()->m_btnOpen);
    EXPECT_TRUE(Opened().empty());
    SetAddress("https://shop.example/exchange?id=7");
    Click(Panel()->m_btnOpen);
    SetAddress("http://other.example/x");
    Click(Panel()->m_btnFirst);
    Click(Panel()->m_btnThird);
    Click(Panel()->m_btnOpen);
    EXPECT_EQ((std::vector<std::string> { "https://shop.example/exchange?id=7", "http://other.example/x" }), Opened());
    for (const auto& l : m_links.links)
        EXPECT_TRUE(l.bAccepted) << l.url;
}

// Files, programs and other schemes never reach the browser's opener: each is refused with a log line.
TEST_F(ExchangeWndTest, AnythingButAWebAddressIsRefusedWithALogLine)
{
    m_pFrame->OnBtnExchange();
    for (const char* url : { "file:///etc/passwd", "C:\\Windows\\explorer.exe", "explorer.exe", "javascript:alert(1)",
             "ftp://files.example/a", " http://lead.example/" }) {
        SetAddress(url);
        Click(Panel()->m_btnOpen);
    }
    EXPECT_TRUE(Opened().empty());
    size_t refusals = 0;
    const std::string log = Log();
    for (size_t at = log.find("【CExchangeWnd::OnBtnOpenUrl】"); at != std::string::npos;
         at = log.find("【CExchangeWnd::OnBtnOpenUrl】", at + 1))
        ++refusals;
    EXPECT_EQ(6u, refusals);
}

} // namespace
