// The hyperlink static: link finding over a table of texts, and a control on the headless
// display that gathers its links when painted, hovers and opens exactly the link clicked.
#include "skin/LinkStatic.h"

#include "skin_res_fixture.h"

#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "host/sys/shell.h"
#include "host/user/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Segments as one string: characters as they are, a link as [text|address], a break as '/'.
std::string Render(const char* text)
{
    // Each piece is cut from the input by the segment's own offset and length, so a table row
    // checks positions as well as kinds.
    std::string out;
    for (const LinkSegment& s : SplitLinkText(text)) {
        // For a break the piece is cut and then dropped, so a break of one character and one of
        // two both come out as a single '/'.
        std::string piece(text + s.nStart, static_cast<size_t>(s.nLength));
        if (s.kind == LinkSegment::kBreak)
            out += '/';
        else if (s.kind == LinkSegment::kLink)
            out += "[" + piece + "|" + s.strUrl + "]";
        else
            out += piece;
    }
    return out;
}

// The rows fix the rules at the edges. A tag without an end runs to the end of the text, a stray
// end tag vanishes, and a start that is cut off stays plain text. In the row with a comma the
// address stops at the comma, the comma and the space are dropped where the quote and bracket
// would stand, and q">t is left as the link's text.
TEST(LinkStaticTest, LinksFoundInText)
{
    // A break may be a typed backslash and n or real control characters. A carriage return and
    // line feed in either order are one break, so two pairs give two, and a lone backslash at the
    // end stays text.
    struct Case {
        const char* text;
        const char* segments;
    } cases[] = {
        { "plain", "plain" },
        { "see www.a.com, ok", "see [www.a.com|www.a.com], ok" },
        { "(http://b.cn/x) end", "([http://b.cn/x|http://b.cn/x]) end" },
        { "go http://e.org/p?q=1", "go [http://e.org/p?q=1|http://e.org/p?q=1]" },
        { "www.x.cn你好", "[www.x.cn|www.x.cn]你好" },
        { "前www.x.cn后", "前[www.x.cn|www.x.cn]后" },
        { "<A href=\"http://a.cn/k\">click</a>!", "[click|http://a.cn/k]!" },
        { "<a HREF=\"HTTP://a.cn\">x</A>", "[x|HTTP://a.cn]" },
        { "<a Href=\"WWW.a.cn\">y</a>", "[y|WWW.a.cn]" },
        { "<A href=\"http://a.cn/路径\">点这里</a>", "[点这里|http://a.cn/路径]" },
        { "<A href=\"www.a.cn, q\">t</a>", "[q\">t|www.a.cn]" },
        { "<A href=\"www.q.com\">rest of it", "[rest of it|www.q.com]" },
        { "x</A>y</a>", "xy" },
        { "<A href=\"ww", "<A href=\"ww" },
        { "<A href=\"http:/x", "<A href=\"http:/x" },
        { "htt", "htt" },
        { "ww.", "ww." },
        { "a\\nb", "a/b" },
        { "a\r\nb", "a/b" },
        { "a\n\rb", "a/b" },
        { "a\r\n\r\nb", "a//b" },
        { "a\\n\\nb", "a//b" },
        { "a\\", "a\\" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Render(c.text), c.segments) << c.text;
}

// The length of 2 holds only if the compiler stores the literal in a double-byte character set; in
// UTF-8 the same character takes three bytes.
TEST(LinkStaticTest, DoubleByteCharactersStayWhole)
{
    const char text[] = "中a";
    std::vector<LinkSegment> segs = SplitLinkText(text);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].nLength, 2);
    EXPECT_EQ(segs[1].nLength, 1);
    // A lead byte at the very end is one byte of its own.
    segs = SplitLinkText("a\xB0");
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[1].nLength, 1);
    EXPECT_TRUE(SplitLinkText(nullptr).empty());
}

TEST(LinkStaticTest, AddressToOpen)
{
    LinkRect l {};
    std::strcpy(l.szUrl, "www.a.cn/x");
    EXPECT_EQ(LinkAddressToOpen(l), "http://www.a.cn/x");
    std::strcpy(l.szUrl, "HTTP://b.cn");
    EXPECT_EQ(LinkAddressToOpen(l), "HTTP://b.cn");
    l.szUrl[0] = '\0';
    EXPECT_EQ(LinkAddressToOpen(l), "");
}

// The hook is a plain function that carries no object, so the opened addresses are collected in a
// global.
std::vector<std::string> g_opened;
void RecordOpen(const std::string& url) { g_opened.push_back(url); }

class LinkStaticWindowTest : public skin_test::SkinResTest {
protected:
    void SetUp() override
    {
        SkinResTest::SetUp();
        // The list outlives each test, and an address left from the one before would spoil the
        // counts.
        g_opened.clear();
        host::SetOpenLinkHook(RecordOpen);
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 10, 10, 400, 200, nullptr, nullptr));
    }
    void TearDown() override
    {
        // The child goes before its parent, and the hook is removed only after the queue has
        // drained.
        m_link.DestroyWindow();
        m_parent.DestroyWindow();
        host::display::PumpUntilIdle();
        host::SetOpenLinkHook(nullptr);
        SkinResTest::TearDown();
    }
    void Make(const char* text, int cx = 300, int cy = 100)
    {
        ASSERT_TRUE(m_link.Create(text, WS_CHILD | WS_VISIBLE, CRect(0, 0, cx, cy), &m_parent, 100));
        // Links are gathered while painting, so m_nLinks and m_pLinks mean nothing until this
        // forced paint has run.
        m_link.UpdateWindow();
    }
    // WM_NCHITTEST carries screen coordinates, while WM_MOUSEMOVE and WM_LBUTTONDOWN carry client
    // ones, so only the hit test needs this conversion.
    LPARAM ScreenPoint(int x, int y)
    {
        POINT pt { x, y };
        ::ClientToScreen(m_link.m_hWnd, &pt);
        return MAKELPARAM(pt.x, pt.y);
    }
    // Hovers the middle of link i, then clicks.
    void Click(int i)
    {
        const RECT& rc = m_link.m_pLinks[i].rc;
        int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
        // The hit test is what starts the hover; the cursor test sends nothing else and already
        // finds the hand.
        m_link.SendMessage(WM_NCHITTEST, 0, ScreenPoint(x, y));
        m_link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }

    CWnd m_parent;
    CLinkStatic m_link;
};

TEST_F(LinkStaticWindowTest, ClickOpensExactlyThatLink)
{
    Make("one www.a.cn two <A href=\"http://b.cn/q\">here</a> end");
    ASSERT_EQ(m_link.m_nLinks, 2);
    EXPECT_STREQ(m_link.m_pLinks[0].szUrl, "www.a.cn");
    EXPECT_STREQ(m_link.m_pLinks[1].szUrl, "http://b.cn/q");
    EXPECT_LT(m_link.m_pLinks[0].rc.left, m_link.m_pLinks[0].rc.right);
    EXPECT_LT(m_link.m_pLinks[0].rc.right, m_link.m_pLinks[1].rc.left);

    // The second link is clicked first, so code that took the first link for every click would
    // fail here.
    Click(1);
    EXPECT_EQ(m_link.m_bHover, 1);
    // With the capture the control still hears of the mouse once it has left the window, which it
    // needs to end the hover.
    EXPECT_EQ(::GetCapture(), m_link.m_hWnd);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], "http://b.cn/q");

    // Moving off the link ends the hover and the capture.
    m_link.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(m_link.m_pLinks[1].rc.right + 5, 1));
    EXPECT_EQ(m_link.m_bHover, 0);
    EXPECT_NE(::GetCapture(), m_link.m_hWnd);

    Click(0);
    ASSERT_EQ(g_opened.size(), 2u);
    // The stored address has no scheme; it is added on opening.
    EXPECT_EQ(g_opened[1], "http://www.a.cn");

    // A click on ordinary text opens nothing.
    m_link.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(299, 99));
    // Client point (1, 1) lies in the word "one", before the first link.
    m_link.SendMessage(WM_NCHITTEST, 0, ScreenPoint(1, 1));
    m_link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_EQ(g_opened.size(), 2u);
}

TEST_F(LinkStaticWindowTest, HandCursorWhileHovered)
{
    Make("www.a.cn");
    ASSERT_NE(m_link.m_hHandCursor, nullptr);
    host::CursorImage img;
    ASSERT_TRUE(host::GetCursorImage(m_link.m_hHandCursor, &img));
    EXPECT_EQ(img.cx, 32);
    EXPECT_EQ(img.cy, 32);
    EXPECT_EQ(img.xHot, 6);
    EXPECT_EQ(img.yHot, 0);
    // Pixels are stored row by row, so index 6 is row 0, column 6, the hot spot itself, and index
    // 1023 is row 31, column 31.
    ASSERT_EQ(img.vPixels.size(), 32u * 32u);
    // The fingertip is at the hot spot's column; the far corner is transparent.
    EXPECT_EQ(img.vPixels[6], 1);
    EXPECT_EQ(img.vPixels[32 * 32 - 1], 0);

    // A known cursor is set first, so that the checks below can tell that this very one comes
    // back.
    HCURSOR before = ::LoadCursor(nullptr, IDC_ARROW);
    ::SetCursor(before);
    const RECT rc = m_link.m_pLinks[0].rc;
    m_link.SendMessage(WM_NCHITTEST, 0, ScreenPoint(rc.left + 1, rc.top + 1));
    EXPECT_EQ(::GetCursor(), m_link.m_hHandCursor);
    m_link.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rc.right + 3, rc.top + 1));
    EXPECT_EQ(::GetCursor(), before);
    // Losing the capture some other way also puts the cursor back.
    m_link.SendMessage(WM_NCHITTEST, 0, ScreenPoint(rc.left + 1, rc.top + 1));
    ::ReleaseCapture();
    EXPECT_EQ(m_link.m_bHover, 0);
    EXPECT_EQ(::GetCursor(), before);
}

TEST_F(LinkStaticWindowTest, TextBelowTheControlIsCutWithItsLinks)
{
    // Room for one line only: the second line's link is neither drawn nor clickable.
    Make("first\\nwww.b.cn", 300, 20);
    EXPECT_EQ(m_link.m_nLinks, 0);
    m_link.SendMessage(WM_NCHITTEST, 0, ScreenPoint(5, 25));
    EXPECT_EQ(m_link.m_bHover, 0);
}

TEST_F(LinkStaticWindowTest, NewTextGathersLinksAgain)
{
    Make("www.a.cn");
    ASSERT_EQ(m_link.m_nLinks, 1);
    m_link.SetWindowText("plain then http://c.cn and www.d.cn");
    m_link.UpdateWindow();
    // The old link is replaced: were the new ones added to it, the count would be 3.
    ASSERT_EQ(m_link.m_nLinks, 2);
    Click(0);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], "http://c.cn");
}

TEST_F(LinkStaticWindowTest, TooLongAddressIsNotOpenedCutShort)
{
    // The address has 12 + 300 = 312 characters. It still counts as a link and takes the click,
    // but nothing is opened.
    std::string text = "http://a.cn/" + std::string(300, 'x');
    Make(text.c_str(), 4000, 100);
    ASSERT_EQ(m_link.m_nLinks, 1);
    Click(0);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(LinkStaticWindowTest, LinkDrawnInLinkColourAndUnderlined)
{
    Make("www.a.cn");
    const RECT rc = m_link.m_pLinks[0].rc;
    HDC dc = ::GetDC(m_link.m_hWnd);
    // The underline row lies one above the box's bottom.
    int blue = 0;
    // The bottom edge is exclusive, so the last row is bottom - 1 and the underline is at bottom -
    // 2. Each column must be blue for the count to equal the width, so a gap in the line fails.
    for (int x = rc.left; x < rc.right; ++x)
        blue += ::GetPixel(dc, x, rc.bottom - 2) == RGB(0, 0, 255);
    ::ReleaseDC(m_link.m_hWnd, dc);
    EXPECT_EQ(blue, rc.right - rc.left);
}

} // namespace
