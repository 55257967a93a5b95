// The tips popup with the resource library's frame: requests that rebuild it, its caption, the
// close button's press and release, the page closing itself, and sizes kept to what fits.
#include "skin/DlgTips.h"

#include "skin_res_fixture.h"

#include "host/com/browserctrl.h"
#include "host/com/dispatch.h"
#include "host/user/sysinfo.h"
#include "skin/GdiHelpers.h"

#include <string>

namespace {

using skin_test::SkinResTest;

// Fixture for the popup's tests: the helpers inject mouse input in screen coordinates and turn the
// popup's window-relative zones into that same space, so a test can aim at the button it then
// reads back from the screen.
class DlgTipsTest : public SkinResTest {
protected:
    static void Move(int x, int y)
    {
        // Injection only queues the input; pumping at once lets the hover state and the repaint
        // settle, because callers check members and pixels on the very next line.
        host::display::InjectMouseMove(x, y);
        Pump();
    }
    static void Button(bool down, int x, int y)
    {
        // Button 0 with down true is a press, false a release. The pump runs after each one, so a
        // press and its release are handled separately, with checks possible in between.
        host::display::InjectMouseButton(0, down, x, y);
        Pump();
    }
    // The close button's zone in screen coordinates.
    static RECT CloseZone(CDlgTips& tips)
    {
        RECT wr = WindowRect(tips.m_hWnd);
        // GetZones works from the window's size alone and answers relative to its top-left corner,
        // hence the offset: a zone starting at 330 in a window placed at 100 starts at 430 on the
        // screen.
        FrameZones z = tips.GetZones(wr.right - wr.left, wr.bottom - wr.top);
        ::OffsetRect(&z.rcClose, wr.left, wr.top);
        return z.rcClose;
    }
    // A face pixel of the close strip's cell, as the bitmap holds it.
    static COLORREF CellPixel(CDlgTips& tips, int cell, int x, int y)
    {
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, tips.m_hbmClose);
        // The strip holds four cells of equal width side by side. In a strip 64 wide a cell is 16,
        // so cell 2 with x 3 reads column 35. The popup keeps using this bitmap, so it is selected
        // out again before the DC is deleted.
        const COLORREF c = ::GetPixel(dc, cell * (tips.m_sizeClose.cx / 4) + x, y);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        return c;
    }
};

TEST_F(DlgTipsTest, TwoRequestsShowOnlyTheSecondAtItsSize)
{
    CDlgTips tips;
    ASSERT_TRUE(tips.Open(400, 300));
    tips.SetTitle("第一页");
    ASSERT_TRUE(tips.Navigate("http://www.a.cn/first"));
    // Both handles are saved now because the second Open replaces them in the object; they are
    // needed later to show that the old window and its browser are gone.
    HWND first = tips.m_hWnd;
    HWND firstBrowser = tips.m_wndBrowser.GetControlWindow();
    EXPECT_TRUE(::IsWindowVisible(first));

    ASSERT_TRUE(tips.Open(520, 360));
    tips.SetTitle("第二页");
    ASSERT_TRUE(tips.Navigate("https://b.example/second"));
    Pump();
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_FALSE(::IsWindow(firstBrowser));
    RECT wr = WindowRect(tips.m_hWnd);
    EXPECT_EQ(wr.right - wr.left, 520);
    EXPECT_EQ(wr.bottom - wr.top, 360);
    EXPECT_EQ(tips.m_cx, 520);
    EXPECT_EQ(tips.m_cy, 360);
    EXPECT_STREQ(tips.m_strUrl, "https://b.example/second");
    EXPECT_STREQ(tips.m_wndBrowser.GetLocationURL(), "https://b.example/second");
    // The caption is the fixed prefix plus the latest title. The first page's title must not
    // remain in it.
    EXPECT_STREQ(tips.m_strTitle, "温馨提示 - 第二页");

    // The browser fills the client area, which lies inside the frame pieces.
    HWND browser = tips.m_wndBrowser.GetControlWindow();
    RECT client, br;
    tips.GetClientRect(&client);
    ::GetWindowRect(browser, &br);
    // The client area is the window less the side pieces: with sides of 8 each, 520 would leave
    // 504. The browser's rectangle is in screen coordinates, so the window's origin is subtracted
    // before comparing.
    EXPECT_EQ(client.right, 520 - tips.m_sizeLeft.cx - tips.m_sizeRight.cx);
    EXPECT_EQ(client.bottom, 360 - tips.m_sizeTop.cy - tips.m_sizeBottom.cy);
    EXPECT_EQ(br.left - wr.left, tips.m_sizeLeft.cx);
    EXPECT_EQ(br.top - wr.top, tips.m_sizeTop.cy);
    EXPECT_EQ(br.right - br.left, client.right);
    EXPECT_EQ(br.bottom - br.top, client.bottom);
    // Shaped at its corners: what lies under the window shows through its top-left pixel, and
    // the frame's outline runs along its top.
    EXPECT_EQ(At(wr.left, wr.top), At(wr.left - 1, wr.top));
    EXPECT_EQ(At(wr.left + 20, wr.top), RGB(150, 86, 30));
    EXPECT_TRUE(skin_test::SaveShot("DlgTipsTest_TwoRequests.png"));
}

TEST_F(DlgTipsTest, AnEmptyTitleKeepsTheCaption)
{
    CDlgTips tips;
    EXPECT_STREQ(tips.m_strTitle, "温馨提示");
    ASSERT_TRUE(tips.Open(300, 200));
    tips.SetTitle("");
    EXPECT_STREQ(tips.m_strTitle, "温馨提示");
    tips.SetTitle("活动");
    EXPECT_STREQ(tips.m_strTitle, "温馨提示 - 活动");
    // The caption belongs to the object, not the window, so it outlives the rebuild and an empty
    // title leaves the previous request's text in place.
    ASSERT_TRUE(tips.Open(300, 200));
    tips.SetTitle("");
    EXPECT_STREQ(tips.m_strTitle, "温馨提示 - 活动");
}

TEST_F(DlgTipsTest, PressOnCloseLeaveAndReleaseDoesNotClose)
{
    CDlgTips tips;
    ASSERT_TRUE(tips.Open(360, 240));
    ASSERT_TRUE(tips.Navigate("http://www.a.cn/"));
    Pump();
    const RECT zone = CloseZone(tips);
    // A face pixel of the button, away from its sign.
    const int fx = 3, fy = 8;
    // The same offset is read on the screen and in the strip, which tells which cell is drawn
    // without fixing any colour here: cell 0 at rest, 1 under the mouse, 2 pressed.
    EXPECT_EQ(At(zone.left + fx, zone.top + fy), CellPixel(tips, 0, fx, fy));
    Move(zone.left + 8, zone.top + 8);
    EXPECT_EQ(tips.m_bCloseHover, 1);
    EXPECT_EQ(At(zone.left + fx, zone.top + fy), CellPixel(tips, 1, fx, fy));
    Button(true, zone.left + 8, zone.top + 8);
    EXPECT_EQ(tips.m_bClosePressed, 1);
    EXPECT_EQ(At(zone.left + fx, zone.top + fy), CellPixel(tips, 2, fx, fy));
    // Off the button across the caption into the page, released there; the mouse then comes
    // back over the frame.
    RECT wr = WindowRect(tips.m_hWnd);
    // The button is still held here, yet leaving the zone alone must clear the hover and bring
    // back the resting cell.
    Move(wr.left + 60, wr.top + 10);
    EXPECT_EQ(tips.m_bCloseHover, 0);
    EXPECT_EQ(At(zone.left + fx, zone.top + fy), CellPixel(tips, 0, fx, fy));
    Move(wr.left + 100, wr.top + 100);
    Button(false, wr.left + 100, wr.top + 100);
    Move(wr.left + 60, wr.top + 10);
    EXPECT_TRUE(tips.IsWindowVisible());
    EXPECT_STREQ(tips.m_strUrl, "http://www.a.cn/");
    // The pressed flag is checked only after the mouse has come back over the frame, so the test
    // does not require it to drop at the release over the page itself.
    EXPECT_EQ(tips.m_bClosePressed, 0);
    EXPECT_EQ(At(zone.left + fx, zone.top + fy), CellPixel(tips, 0, fx, fy));

    // Pressed and released on the button: the popup is hidden with a blank page.
    Move(zone.left + 8, zone.top + 8);
    Button(true, zone.left + 8, zone.top + 8);
    Button(false, zone.left + 8, zone.top + 8);
    EXPECT_FALSE(tips.IsWindowVisible());
    // Closing hides the window without destroying it: the handle stays valid while the page is
    // replaced by a blank one.
    EXPECT_TRUE(::IsWindow(tips.m_hWnd));
    EXPECT_STREQ(tips.m_strUrl, "about:blank");
    EXPECT_STREQ(tips.m_wndBrowser.GetLocationURL(), "about:blank");
}

TEST_F(DlgTipsTest, CaptionDragsThePopup)
{
    CDlgTips tips;
    ASSERT_TRUE(tips.Open(360, 240));
    ASSERT_TRUE(tips.Navigate("http://www.a.cn/"));
    Pump();
    RECT before = WindowRect(tips.m_hWnd);
    const int x = before.left + 60, y = before.top + 10;
    EXPECT_EQ(tips.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(x, y)), HTCAPTION);
    EXPECT_EQ(tips.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(before.left + 100, before.top + 100)), HTCLIENT);
    EXPECT_EQ(tips.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(before.left + 2, before.bottom - 2)), HTNOWHERE);
    Move(x, y);
    // These three go in without a pump between them, unlike Move and Button. A press on a caption
    // starts a move loop that runs until the button is released, so the move and the release must
    // already be queued when the press is handled.
    host::display::InjectMouseButton(0, true, x, y);
    host::display::InjectMouseMove(x + 30, y + 20);
    host::display::InjectMouseButton(0, false, x + 30, y + 20);
    Pump();
    RECT after = WindowRect(tips.m_hWnd);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);
    EXPECT_TRUE(tips.IsWindowVisible());
}

TEST_F(DlgTipsTest, HitZonesOfTheEdgesCornersAndCaptionBand)
{
    CDlgTips tips;
    ASSERT_TRUE(tips.Open(360, 240));
    Pump();
    const RECT wr = WindowRect(tips.m_hWnd);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // The band has to start at the left edge's width, not the corner piece's. With an edge of 4
    // and a corner of 20, the first case probes x = 5, which is inside the corner piece and must
    // still drag.
    const int left = tips.m_sizeLeft.cx, right = tips.m_sizeRight.cx, top = tips.m_sizeTop.cy;
    ASSERT_LT(left, tips.m_sizeTopLeft.cx); // the default frame tells the two widths apart
    const RECT close = CloseZone(tips);
    struct Case {
        const char* name;
        int x, y;
        LRESULT hit;
    };
    // Points are relative to the window and sit on either side of a boundary. With W 360 and a
    // right edge of 8, x = 351 is the band's last column and 352 the edge's first. CloseZone
    // answers in screen coordinates, so its centre is converted back.
    const Case cases[] = {
        { "caption band over the top-left corner", left + 1, 10, HTCAPTION },
        { "caption band in the middle", W / 2, top - 2, HTCAPTION },
        { "caption band's right end", W - right - 1, 10, HTCAPTION },
        { "above the band", W / 2, 2, HTNOWHERE },
        { "left edge", left - 1, H / 2, HTNOWHERE },
        { "right edge", W - right, H / 2, HTNOWHERE },
        { "bottom edge", W / 2, H - 1, HTNOWHERE },
        { "top-left corner", 0, 0, HTNOWHERE },
        { "bottom-right corner", W - 1, H - 1, HTNOWHERE },
        { "client", W / 2, H / 2, HTCLIENT },
        { "close button", (close.left + close.right) / 2 - wr.left, (close.top + close.bottom) / 2 - wr.top,
            HTSYSMENU },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tips.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + c.x, wr.top + c.y)), c.hit) << c.name;
}

TEST_F(DlgTipsTest, APageThatClosesItselfHidesThePopup)
{
    CDlgTips tips;
    ASSERT_TRUE(tips.Open(360, 240));
    ASSERT_TRUE(tips.Navigate("http://www.a.cn/popup"));
    // Starts as true so that the later check proves the call wrote false, meaning the page's
    // request to close was let through.
    bool cancelled = true;
    ASSERT_TRUE(host::RaiseBrowserWindowClosing(tips.m_wndBrowser.GetControlWindow(), false, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(tips.IsWindowVisible());
    EXPECT_STREQ(tips.m_strUrl, "about:blank");
    EXPECT_STREQ(tips.m_wndBrowser.GetLocationURL(), "about:blank");
    // The next request shows it again.
    ASSERT_TRUE(tips.Open(360, 240));
    ASSERT_TRUE(tips.Navigate("http://www.a.cn/next"));
    EXPECT_TRUE(tips.IsWindowVisible());
}

// Sizes from the server are kept between the frame's own size and the work area.
TEST_F(DlgTipsTest, SizesAreKeptToWhatFits)
{
    CDlgTips tips;
    RECT work;
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // Zero and negative sizes are both raised to the least frame, which is the border pieces plus
    // one pixel each way, leaving a client area of 1 x 1.
    ASSERT_TRUE(tips.Open(0, -50));
    const SIZE least = tips.GetMinFrameSize();
    EXPECT_EQ(least.cx, tips.m_sizeLeft.cx + tips.m_sizeRight.cx + 1);
    EXPECT_EQ(least.cy, tips.m_sizeTop.cy + tips.m_sizeBottom.cy + 1);
    RECT wr = WindowRect(tips.m_hWnd);
    EXPECT_EQ(wr.right - wr.left, least.cx);
    EXPECT_EQ(wr.bottom - wr.top, least.cy);
    ASSERT_TRUE(tips.Navigate("http://www.a.cn/"));
    Pump();
    // Width and height are each cut to the work area, which is read from the system above so the
    // test does not depend on one screen size.
    ASSERT_TRUE(tips.Open(100000, 5000));
    wr = WindowRect(tips.m_hWnd);
    EXPECT_EQ(wr.right - wr.left, work.right - work.left);
    EXPECT_EQ(wr.bottom - wr.top, work.bottom - work.top);
}

TEST_F(DlgTipsTest, NothingIsShownWhenABrowserCannotBeMade)
{
    CDlgTips tips;
    host::FailControlCreation(HOST_BROWSER_CLSID, true);
    EXPECT_FALSE(tips.Open(300, 200));
    // The failure switch lives outside the popup, so it is turned off again before going on.
    // Navigate's refusal then comes from the failed Open, with browsers creatable again, and the
    // address stays empty. The check before it is an EXPECT, so this reset runs even if that check
    // fails.
    host::FailControlCreation(HOST_BROWSER_CLSID, false);
    EXPECT_FALSE(tips.Navigate("http://www.a.cn/"));
    EXPECT_FALSE(tips.IsWindowVisible());
    EXPECT_STREQ(tips.m_strUrl, "");
}

} // namespace
