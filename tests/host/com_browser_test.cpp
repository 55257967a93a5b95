/*
 * Checks the embedded browser control from its pure helpers up to a live window. Addresses are
 * classified, help markup is parsed into blocks and laid out with a fake measurer, and then a
 * control is created, driven through numbered Invoke calls and injected input, and judged by its
 * pixels, scroll positions and recorded calls. The fixtures build on one another: ComBrowserTest
 * owns the control, the open-link hook and the event sink, and BrowserLocalPageShowTest adds pages
 * on disk. Messages are pumped after navigation and input, before drawn pixels are read.
 */
#include "host/com/browserctrl.h"
#include "host/com/dispatch.h"
#include "host/com/htmlpage.h"
#include "host/sys/path.h"
#include "host/sys/shell.h"

#include "picture_writers.h"
#include "temp_folder.h"
#include "user_fixture.h"

#include <fstream>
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
        // The stored address is empty in just the cases whose title is empty: both spellings of
        // about:blank and the empty string.
        EXPECT_EQ(page.strAddress.empty(), *c.title == 0) << c.address;
    }
    EXPECT_TRUE(host::DescribeBrowserPage(nullptr).strTitle.empty());
}

// Headings, paragraphs, bold, lists, entities, pictures, links and anchors; what is not known
// is passed over with its text kept, script and style left out.
TEST(HtmlPageTest, TheHelpSubsetParsesIntoBlocksOfItems)
{
    // The first list item is never closed; the next li tag ends it. That gives seven blocks:
    // heading, paragraph, two bulleted items, two numbered items and the last paragraph. The
    // newline after the heading makes no block.
    const host::HtmlDocument doc = host::ParseHtml("<html><head><title>T&amp;itle</title><style>p{}</style></head>"
                                                   "<body><h2 id=\"fan_005\">连七对 <b>88</b></h2>\n"
                                                   "<p>one  <b>two</b> &lt;x&gt;&#65;<br>three<!-- gone --></p>"
                                                   "<ul><li>a<li><a href=\"#top\">b</a></ul>"
                                                   "<ol><li>c</li><li>d</li></ol>"
                                                   "<p><img src='fan_005.gif' width=20 height=10><a name=x></a>"
                                                   "<font color=red>kept</font><script>lost()</script></p>");
    EXPECT_EQ("T&itle", doc.strTitle);
    ASSERT_EQ(7u, doc.vBlocks.size());
    const host::HtmlBlock& h = doc.vBlocks[0];
    EXPECT_EQ(2, h.nHeading);
    ASSERT_EQ(3u, h.vItems.size());
    // An id on a tag becomes an anchor item ahead of the tag's text, which is why the heading has
    // three items and not two.
    EXPECT_EQ(host::HtmlInline::kAnchor, h.vItems[0].kind);
    EXPECT_EQ("fan_005", h.vItems[0].str);
    EXPECT_EQ("连七对 ", h.vItems[1].str);
    EXPECT_EQ("88", h.vItems[2].str);
    EXPECT_TRUE(h.vItems[2].bBold);
    const host::HtmlBlock& p = doc.vBlocks[1];
    ASSERT_EQ(5u, p.vItems.size());
    // The two spaces before the bold word collapse to one at the end of this item, while the space
    // after it opens the third item. The entities are decoded there too, so &#65; becomes A.
    EXPECT_EQ("one ", p.vItems[0].str);
    EXPECT_FALSE(p.vItems[0].bBold);
    EXPECT_EQ("two", p.vItems[1].str);
    EXPECT_TRUE(p.vItems[1].bBold);
    EXPECT_EQ(" <x>A", p.vItems[2].str);
    EXPECT_EQ(host::HtmlInline::kBreak, p.vItems[3].kind);
    EXPECT_EQ("three", p.vItems[4].str);
    EXPECT_EQ("·", doc.vBlocks[2].strMarker);
    EXPECT_EQ(1, doc.vBlocks[2].nDepth);
    ASSERT_EQ(1u, doc.vBlocks[3].vItems.size());
    // nLink is an index into the document's vLinks, not the address itself; 0 picks "#top", the
    // one link found.
    EXPECT_EQ(0, doc.vBlocks[3].vItems[0].nLink);
    EXPECT_EQ((std::vector<std::string> { "#top" }), doc.vLinks);
    EXPECT_EQ("1.", doc.vBlocks[4].strMarker);
    EXPECT_EQ("2.", doc.vBlocks[5].strMarker);
    const host::HtmlBlock& last = doc.vBlocks[6];
    ASSERT_EQ(3u, last.vItems.size());
    EXPECT_EQ(host::HtmlInline::kPicture, last.vItems[0].kind);
    EXPECT_EQ("fan_005.gif", last.vItems[0].str);
    EXPECT_EQ(20, last.vItems[0].nWidth);
    EXPECT_EQ(host::HtmlInline::kAnchor, last.vItems[1].kind);
    EXPECT_EQ("kept", last.vItems[2].str);
    // Broken markup ends where the text does.
    EXPECT_EQ(1u, host::ParseHtml("<p>a<b").vBlocks.size());
    EXPECT_TRUE(host::ParseHtml("<h1 id=\"").vBlocks.size() <= 1);
    // An ampersand that starts no known entity stays as typed. A missing block or item makes at()
    // throw, which fails the test instead of reading past the end.
    EXPECT_EQ("&x", host::ParseHtml("&x").vBlocks.at(0).vItems.at(0).str);
}

// Six pixels a byte, twelve high (a heading's level adds four): lines break at spaces and
// anywhere between double-byte characters, a word wider than a line stands alone, anchors take
// their line's top.
class FixedMeasure : public host::IHtmlMeasure {
public:
    SIZE MeasureText(const std::string& text, int nHeading, bool) override
    {
        return { static_cast<LONG>(6 * text.size()), 12 + 4 * nHeading };
    }
    // A 0 by 0 answer means there is no picture to show, and the layout then makes no box for it.
    SIZE MeasurePicture(const std::string& src) override { return src == "p.gif" ? SIZE { 50, 30 } : SIZE { 0, 0 }; }
};

TEST(HtmlPageTest, LinesWrapAtSpacesAndBetweenDoubleByteCharacters)
{
    FixedMeasure m;
    const host::HtmlDocument doc
        = host::ParseHtml("<p>aaaa bbbb cccc</p><p>好好好好好好</p><p>xxxxxxxxxxxxxxxx</p><h1 id=h>T</h1>"
                          "<p><img src=p.gif><img src=none.gif>z</p>");
    // The text width is 60 pixels, ten bytes of 6. "aaaa bbbb " fills it with its trailing space,
    // so cccc wraps; a double-byte character takes 12, so five fit and the sixth wraps; the
    // sixteen x's need 96 and overflow on a line of their own.
    const host::HtmlLayout lay = host::LayOutHtml(doc, 60, m);
    std::vector<std::string> lines;
    // Flattening each box to text@left,top lets one comparison check texts, order, positions and
    // the number of boxes.
    for (const host::HtmlBox& b : lay.vBoxes)
        lines.push_back(b.str + "@" + std::to_string(b.rc.left) + "," + std::to_string(b.rc.top));
    const int l = host::HTML_MARGIN;
    // Builds expected entries in the same form. In the last line z rests on the picture's lower
    // edge, 130 + 30 - 12 = 148, and starts 50 pixels in because the missing picture took no
    // width.
    auto at = [&](const char* t, int x, int y) {
        return std::string(t) + "@" + std::to_string(x) + "," + std::to_string(y);
    };
    // 14 high lines; blocks 6 apart; the heading's 20-high line; the picture's 30-high one.
    EXPECT_EQ((std::vector<std::string> { at("aaaa bbbb ", l, 12), at("cccc", l, 26), at("好好好好好", l, 46),
                  at("好", l, 60), at("xxxxxxxxxxxxxxxx", l, 80), at("T", l, 100), at("p.gif", l, 130),
                  at("z", l + 50, 148) }),
        lines);
    EXPECT_EQ(100, lay.mAnchors.at("h"));
    // The last line starts at 130 and is 32 high: the 30-high picture plus the 2 pixels that also
    // turn 12-high text into a 14-high line. The block gap and the margin follow.
    EXPECT_EQ(130 + 32 + 6 + l, lay.nHeight);
}

// Puts a 300 by 180 control in a popup parent and plays its host: events arrive in OnControlEvent,
// which records them and supplies the cancel answer.
class ComBrowserTest : public UserTest, private host::IControlEvents {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        s_opened.clear();
        // The hook records addresses instead of opening them. Its lambda captures nothing and so
        // can reach only static storage, hence the static s_opened, which must be cleared for each
        // test.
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
        // The control has this fixture as its event sink, so it goes first. Resetting an empty
        // pointer does nothing, which lets a test drop the control itself.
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
        // Injected input uses screen coordinates while callers pass client ones. The pointer is
        // moved before the button goes down, and pumping delivers it all before the caller checks
        // anything.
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
        // The host answers through a reference to a SHORT in the second argument; events of
        // another shape are only recorded.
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
    // This point is 20 pixels outside the link's box on both axes, so it shows that the box is the
    // target and not the whole page.
    Click(link.right + 20, link.bottom + 20);
    EXPECT_TRUE(s_opened.empty());
    Click((link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_EQ(s_opened, (std::vector<std::string> { "http://www.a.cn/tips?id=7" }));

    // Another kind of address is only text: the same place opens nothing.
    s_opened.clear();
    ASSERT_TRUE(Navigate("file:///etc/passwd"));
    host::display::PumpUntilIdle();
    // With no link the rectangle is empty, so the click below reuses the centre measured while the
    // web address was showing.
    EXPECT_EQ(host::BrowserLinkRect(m_hBrowser).right, 0);
    EXPECT_EQ(Count(RGB(0, 0, 255)), 0);
    Click((link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_TRUE(s_opened.empty());

    // A blank page shows nothing but the page's background.
    ASSERT_TRUE(Navigate("about:blank"));
    host::display::PumpUntilIdle();
    // That is the whole client area, 54000 pixels, so one stray pixel fails. The address property
    // still answers about:blank, although DescribeBrowserPage leaves its own address empty for it.
    EXPECT_EQ(Count(RGB(255, 255, 255)), 300 * 180);
    EXPECT_EQ(Property(211), "about:blank");
}

TEST_F(ComBrowserTest, CallsOfTheWrongShapeAreRefused)
{
    // Refused in turn: no address, a number in its place, a null string, a property called as a
    // method, and an unknown member.
    EXPECT_FALSE(m_pBrowser->Invoke(104, DISPATCH_METHOD, {}, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(104, DISPATCH_METHOD, { DispArg::I4(3) }, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(104, DISPATCH_METHOD, { DispArg::Str(nullptr) }, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(211, DISPATCH_METHOD, {}, nullptr));
    EXPECT_FALSE(m_pBrowser->Invoke(999, DISPATCH_METHOD, {}, nullptr));
}

TEST_F(ComBrowserTest, WindowClosingReachesTheHostWithItsCancelAnswer)
{
    // Starting from true proves that the answer is written even when it is no. An answer of 0 lets
    // the closing go on; -1, the COM form of true, cancels it.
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

// A "file://" address in Windows form is a local page only inside the program's folder.
TEST(BrowserLocalPageTest, OnlyFilesInsideTheProgramFolderAreLocalPages)
{
    testing_host::TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    mkdir((tmp / "prog").c_str(), 0755);
    mkdir((tmp / "prog/help").c_str(), 0755);
    // Each temporary stream closes at the end of its statement, so the text is on disk before any
    // lookup.
    std::ofstream(tmp / "prog/help/index.html") << "<p>x</p>";
    std::ofstream(tmp / "outside.html") << "<p>y</p>";
    // The link lies inside the program's folder but its target does not, so a test of the path's
    // text alone would accept it.
    ASSERT_EQ(0, symlink((tmp / "outside.html").c_str(), (tmp / "prog/link.html").c_str()));
    host::SetModuleFolderForTest((tmp / "prog").c_str());
    const std::string win = host::ToWindowsPath(tmp / "prog");
    std::string path, anchor;
    EXPECT_TRUE(host::LocalPageFile(("file://" + win + "/help/index.html#fan_005").c_str(), &path, &anchor));
    EXPECT_EQ(tmp / "prog/help/index.html", path);
    EXPECT_EQ("fan_005", anchor);
    // Upper case and backslashes still find help/index.html. The anchor is overwritten with an
    // empty string, so fan_005 from the call before does not linger.
    EXPECT_TRUE(host::LocalPageFile(("FILE://" + win + "\\help\\INDEX.HTML").c_str(), &path, &anchor));
    EXPECT_EQ("", anchor);
    // Besides the two ways out of the folder, a missing file, a directory and the program's folder
    // itself are refused: the path must name an existing file.
    for (const std::string& a : { "file://" + win + "/help/../../outside.html", "file://" + win + "/link.html",
             "file://" + win + "/help/missing.html", "file://" + win + "/help", "file://" + win,
             std::string("file:///etc/passwd"), std::string("http://a.cn/help/index.html"), std::string("file://") })
        EXPECT_FALSE(host::LocalPageFile(a.c_str(), &path, &anchor)) << a;
    host::SetModuleFolderForTest(nullptr);
}

// A local page: laid out, scrolled to the address's anchor, its picture drawn, its links going
// to anchors and to pages beside it, the wheel and the keys scrolling it within the page.
class BrowserLocalPageShowTest : public ComBrowserTest {
protected:
    void SetUp() override
    {
        ComBrowserTest::SetUp();
        ASSERT_TRUE(m_tmp.Ok());
        std::string page = "<html><head><title>帮助</title></head><body><h1 id=top>目录</h1>"
                           "<p><a href=\"#b\">to b</a> <a href=\"other.html#c\">to c</a> "
                           "<a href=\"http://www.a.cn/x\">web</a></p>";
        // Thirty paragraphs push b below the 180-pixel window; the thirty after it leave enough
        // page to scroll b up to the window's top.
        for (int i = 0; i < 30; ++i)
            page += "<p>filler " + std::to_string(i) + "</p>";
        page += "<h2 id=b>B</h2><p><img src=\"pic.bmp\"></p>";
        for (int i = 0; i < 30; ++i)
            page += "<p>more " + std::to_string(i) + "</p>";
        std::ofstream(m_tmp / "index.html") << page;
        std::ofstream(m_tmp / "other.html") << "<h2>first</h2><p>x</p><h2 id=c>C</h2>";
        pictures::BmpSpec spec;
        spec.width = 20;
        spec.height = 10;
        // This is red C0, green 80, blue 40, the colour counted later in the window.
        const pictures::Bytes bmp = pictures::MakeBmp(spec, [](int, int) { return 0x00C08040u; });
        std::ofstream(m_tmp / "pic.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        host::SetModuleFolderForTest(m_tmp.Path().c_str());
        m_strFolder = host::ToWindowsPath(m_tmp.Path());
    }
    void TearDown() override
    {
        host::SetModuleFolderForTest(nullptr);
        ComBrowserTest::TearDown();
    }
    int Top(const char* anchor)
    {
        // The result is relative to the client area, so it is negative for an anchor scrolled off
        // above.
        int top = 0;
        EXPECT_TRUE(host::BrowserAnchorTop(m_hBrowser, anchor, &top)) << anchor;
        return top;
    }
    // The first client point whose link is href.
    POINT LinkPoint(const std::string& href)
    {
        // Only links in view can be found, so callers scroll to them first, and href is compared
        // as written in the page, unresolved. The scan steps by two pixels and returns a point one
        // further in.
        for (int y = 0; y < 180; y += 2)
            for (int x = 0; x < 300; x += 2)
                if (host::BrowserLinkAt(m_hBrowser, POINT { x, y }) == href)
                    return { x + 1, y + 1 };
        ADD_FAILURE() << href;
        return { -1, -1 };
    }
    void Wheel(int delta)
    {
        // The signed delta travels in the high word, so it passes through short first: -120
        // becomes 0xFF88.
        SendMessage(m_hBrowser, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
        host::display::PumpUntilIdle();
    }

    testing_host::TempFolder m_tmp;
    std::string m_strFolder;
};

TEST_F(BrowserLocalPageShowTest, APageOpensAtItsAnchorAndFollowsItsLinks)
{
    ASSERT_TRUE(Navigate(("file://" + m_strFolder + "/index.html#b").c_str()));
    host::display::PumpUntilIdle();
    EXPECT_EQ("帮助", Property(210));
    EXPECT_EQ(host::BROWSER_ANCHOR_GAP, Top("b"));
    EXPECT_LT(Top("top"), 0);
    // The heading in its colour, the picture under it.
    const int b = Top("b");
    int heading = 0, picture = 0;
    for (int y = b; y < b + 40; ++y)
        for (int x = 0; x < 100; ++x) {
            const COLORREF c = host::display::WindowPixel(m_hBrowser, x, y);
            heading += c == RGB(150, 40, 20);
            picture += c == RGB(0xC0, 0x80, 0x40);
        }
    EXPECT_GT(heading, 5);
    // All 20 x 10 pixels must be there, so the picture is neither scaled nor cut.
    EXPECT_EQ(200, picture);

    // Home, then the link to the anchor below.
    SendMessage(m_hBrowser, WM_KEYDOWN, VK_HOME, 0);
    host::display::PumpUntilIdle();
    EXPECT_EQ(0, host::BrowserScrollPos(m_hBrowser));
    const POINT toB = LinkPoint("#b");
    Click(toB.x, toB.y);
    EXPECT_EQ(host::BROWSER_ANCHOR_GAP, Top("b"));
    EXPECT_EQ("file://" + m_strFolder + "/index.html#b", Property(211));
    EXPECT_TRUE(s_opened.empty());

    // The wheel scrolls three lines a notch, never above the page.
    const int pos = host::BrowserScrollPos(m_hBrowser);
    Wheel(-WHEEL_DELTA);
    // 48 pixels is three lines of 16. The twenty notches up that follow ask for 960, more than was
    // scrolled, and stop at 0.
    EXPECT_EQ(pos + 48, host::BrowserScrollPos(m_hBrowser));
    Wheel(20 * WHEEL_DELTA);
    EXPECT_EQ(0, host::BrowserScrollPos(m_hBrowser));
    SendMessage(m_hBrowser, WM_KEYDOWN, VK_END, 0);
    const int end = host::BrowserScrollPos(m_hBrowser);
    Wheel(-WHEEL_DELTA);
    EXPECT_EQ(end, host::BrowserScrollPos(m_hBrowser));

    // A web link goes to the user's browser; a page beside it opens at its anchor.
    SendMessage(m_hBrowser, WM_KEYDOWN, VK_HOME, 0);
    host::display::PumpUntilIdle();
    const POINT web = LinkPoint("http://www.a.cn/x");
    // The click leaves the page in place, which is why the link to other.html can still be found
    // on it below.
    Click(web.x, web.y);
    EXPECT_EQ((std::vector<std::string> { "http://www.a.cn/x" }), s_opened);
    const POINT toC = LinkPoint("other.html#c");
    Click(toC.x, toC.y);
    // The page's folder and the link are joined with a backslash, though the first address used a
    // slash. As other.html has no title, its file name stands in.
    EXPECT_EQ("file://" + m_strFolder + "\\other.html#c", Property(211));
    EXPECT_EQ("other.html", Property(210));
    EXPECT_GT(Top("c"), 0);
}

} // namespace
