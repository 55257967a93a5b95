#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "host/sys/user32.h"
#include "table/BalloonTip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------- geometry

TEST(BalloonTipGeometry, TheAnchorCornerPlacesTheBox)
{
    struct Case {
        int corner;
        POINT want;
    } cases[] = { { 0, { 300, 200 } }, { 1, { 201, 200 } }, { 2, { 300, 141 } }, { 3, { 201, 141 } }, { 4, { 0, 0 } },
        { -1, { 0, 0 } } };
    for (const Case& c : cases) {
        const POINT got = CBalloonTip::GetBoxOrigin(300, 200, 100, 60, c.corner);
        EXPECT_EQ(c.want.x, got.x) << c.corner;
        EXPECT_EQ(c.want.y, got.y) << c.corner;
    }
}

// A box of 100 x 60 at (100, 100), a stem 12 wide 8 in: each of the twelve positions, where the
// window starts, where the box lies in it, and the stem's tip and base.
TEST(BalloonTipGeometry, EachOfTheTwelveStemPositions)
{
    const RECT box = { 100, 100, 200, 160 };
    struct Case {
        POINT target;
        int pos;
        POINT window;
        RECT box;
        POINT tip, base1, base2;
    } cases[] = {
        { { 90, 50 }, 0, { 90, 50 }, { 10, 50, 110, 110 }, { 0, 0 }, { 18, 50 }, { 30, 50 } },
        { { 150, 50 }, 1, { 100, 50 }, { 0, 50, 100, 110 }, { 50, 0 }, { 52, 50 }, { 64, 50 } },
        { { 210, 50 }, 2, { 100, 50 }, { 0, 50, 100, 110 }, { 110, 0 }, { 92, 50 }, { 80, 50 } },
        { { 50, 90 }, 3, { 50, 90 }, { 50, 10, 150, 70 }, { 0, 0 }, { 50, 18 }, { 50, 30 } },
        { { 50, 130 }, 4, { 50, 100 }, { 50, 0, 150, 60 }, { 0, 30 }, { 50, 32 }, { 50, 44 } },
        { { 50, 170 }, 5, { 50, 100 }, { 50, 0, 150, 60 }, { 0, 70 }, { 50, 52 }, { 50, 40 } },
        { { 90, 200 }, 6, { 90, 100 }, { 10, 0, 110, 60 }, { 0, 100 }, { 18, 59 }, { 30, 59 } },
        { { 150, 200 }, 7, { 100, 100 }, { 0, 0, 100, 60 }, { 50, 100 }, { 52, 59 }, { 64, 59 } },
        { { 210, 200 }, 8, { 100, 100 }, { 0, 0, 100, 60 }, { 110, 100 }, { 80, 59 }, { 92, 59 } },
        { { 250, 90 }, 9, { 100, 90 }, { 0, 10, 100, 70 }, { 150, 0 }, { 99, 30 }, { 99, 18 } },
        { { 250, 130 }, 10, { 100, 100 }, { 0, 0, 100, 60 }, { 150, 30 }, { 99, 32 }, { 99, 44 } },
        { { 250, 170 }, 11, { 100, 100 }, { 0, 0, 100, 60 }, { 150, 70 }, { 99, 40 }, { 99, 52 } },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.pos, CBalloonTip::GetStemPosition(box, c.target.x, c.target.y)) << c.pos;
        const auto g = CBalloonTip::GetStemPoints(c.pos, box, c.target.x, c.target.y, 12, 8);
        EXPECT_EQ(c.window.x, g.ptWindow.x) << c.pos;
        EXPECT_EQ(c.window.y, g.ptWindow.y) << c.pos;
        EXPECT_TRUE(EqualRect(&c.box, &g.rcBox)) << c.pos;
        const POINT want[3] = { c.tip, c.base1, c.base2 };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(want[i].x, g.aptStem[i].x) << c.pos << " point " << i;
            EXPECT_EQ(want[i].y, g.aptStem[i].y) << c.pos << " point " << i;
        }
    }
}

// The placement edge cases: lower left further below or further left, targets on the box's
// left and right edges, inside the box, and anchor and target on one point with corner 0.
TEST(BalloonTipGeometry, TargetsOnTheEdgesAndInsideTheBox)
{
    const RECT box = { 100, 100, 200, 160 };
    struct Case {
        POINT target;
        int pos;
    } cases[] = {
        { { 95, 190 }, 6 }, // 5 to the left, 30 below
        { { 60, 165 }, 5 }, // 40 to the left, 5 below
        { { 100, 40 }, 1 }, // on the left edge, above
        { { 200, 40 }, 1 }, // on the right edge, above
        { { 100, 300 }, 7 }, // on the left edge, below
        { { 200, 300 }, 7 }, // on the right edge, below
        { { 150, 130 }, 7 }, // inside
        { { 100, 100 }, 7 }, // the anchor itself
        { { 80, 80 }, 0 }, // as far left as above: the top side
        { { 220, 80 }, 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pos, CBalloonTip::GetStemPosition(box, c.target.x, c.target.y)) << c.target.x << "," << c.target.y;
    // With anchor and target on one point the stem runs from the box's corner to its bottom side.
    const auto g = CBalloonTip::GetStemPoints(7, box, 100, 100, 12, 8);
    EXPECT_EQ(0, g.aptStem[0].x);
    EXPECT_EQ(0, g.aptStem[0].y);
    EXPECT_EQ(59, g.aptStem[1].y);
}

// Cuts of a line: whole characters, a straddling two-byte character moving on, at least one
// character whatever the limit; and the room made for " ...".
TEST(BalloonTipGeometry, LinesAreCutAtWholeCharacters)
{
    struct Case {
        const char* text;
        int per, want;
    } cases[] = {
        { "abcdefgh", 5, 5 },
        { "a中中中", 4, 3 }, // the second 中 would end at 5
        { "a中中中", 5, 5 },
        { "中中中", 0, 2 },
        { "中中中", 1, 2 },
        { "abc", 0, 1 },
        { "abc", -3, 1 },
        { "中", 1, 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, CBalloonTip::LineCut(c.text, static_cast<int>(std::strlen(c.text)), c.per))
            << c.text << " " << c.per;
    struct Dots {
        const char* text;
        int want;
    } dots[] = { { "abcdef", 2 }, { "中中中a", 2 }, { "中中中", 2 }, { "中中", 0 }, { "ab", 0 }, { "", 0 } };
    for (const Dots& d : dots)
        EXPECT_EQ(d.want, CBalloonTip::DotsCut(d.text, static_cast<int>(std::strlen(d.text)))) << d.text;
}

// ---------------------------------------------------------------------------- measuring, drawing

class BalloonTipTest : public ::testing::Test {
protected:
    // Records the button releases a tip passes on.
    class Owner : public CWnd {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_LBUTTONUP || message == WM_RBUTTONUP)
                m_vReleases.push_back({ message, wParam, lParam });
            return CWnd::WindowProc(message, wParam, lParam);
        }
        struct Release {
            UINT msg;
            WPARAM wParam;
            LPARAM lParam;
        };
        std::vector<Release> m_vReleases;
    };

    void SetUp() override
    {
        host::display::EnsureDisplay();
        ASSERT_TRUE(m_owner.CreateEx(
            0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
        ASSERT_TRUE(m_tip.Create(&m_owner));
        m_pDC = m_tip.GetDC();
        ASSERT_NE(nullptr, m_pDC);
        m_pOldFont = m_pDC->SelectObject(&m_tip.m_fontCurrent);
        m_cw = m_pDC->GetTextExtent("a", 1).cx;
        ASSERT_GT(m_cw, 0);
    }
    void TearDown() override
    {
        m_pDC->SelectObject(m_pOldFont);
        m_tip.ReleaseDC(m_pDC);
        m_tip.DestroyWindow();
        m_owner.DestroyWindow();
        host::display::PumpUntilIdle();
        host::EnableTestClock(false);
    }
    // The text measured as the tip measures it; the line count.
    int Measure(const std::string& text)
    {
        m_tip.m_strText = text.c_str();
        m_tip.MeasureText(m_pDC);
        int longest = 0;
        return m_tip.WrapText(text.c_str(), static_cast<int>(text.size()), &longest, m_pDC);
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        for (const auto& l : m_tip.LayoutLines(m_pDC, m_tip.m_rcText, m_tip.m_nLineGap))
            out.push_back(l.strText);
        return out;
    }
    int LineHeight() { return m_pDC->GetTextExtent("a", 1).cy; }
    // The tip as the frame sets up a chat bubble.
    void AsChatBubble()
    {
        m_tip.m_crText = 0x282828;
        m_tip.SetAlpha(60);
        m_tip.SetStemSize(12, 8);
        m_tip.SetMinSize(150, 60);
        m_tip.SetMaxSize(150, 300);
    }

    Owner m_owner;
    CBalloonTip m_tip;
    CDC* m_pDC = nullptr;
    CFont* m_pOldFont = nullptr;
    int m_cw = 0;
};

TEST_F(BalloonTipTest, SettersTakeOnlyWhatTheyAccept)
{
    EXPECT_FALSE(m_tip.SetMaxSize(0, 100));
    EXPECT_FALSE(m_tip.SetMaxSize(100, -2));
    EXPECT_EQ(150, m_tip.m_nMaxWidth);
    m_tip.SetMinSize(60, 0);
    EXPECT_TRUE(m_tip.SetMaxSize(40, 10));
    EXPECT_EQ(60, m_tip.m_nMaxWidth);
    EXPECT_EQ(20, m_tip.m_nMaxHeight);
    EXPECT_TRUE(m_tip.SetMaxSize(100, -1));
    EXPECT_EQ(-1, m_tip.m_nMaxHeight);
    m_tip.SetStemSize(0, 5);
    EXPECT_EQ(0, m_tip.m_nStemWidth);
    EXPECT_EQ(5, m_tip.m_nStemOffset);
    m_tip.SetAlpha(101);
    EXPECT_EQ(70, m_tip.m_nAlpha);
    m_tip.SetAlpha(100);
    EXPECT_EQ(100, m_tip.m_nAlpha);
    LOGFONT lf {};
    m_tip.SelectFontSize(0);
    m_tip.m_fontCurrent.GetLogFont(&lf);
    EXPECT_EQ(12, lf.lfHeight);
    m_tip.SelectFontSize(2);
    m_tip.m_fontCurrent.GetLogFont(&lf);
    EXPECT_EQ(12, lf.lfHeight);
    m_tip.SelectFontSize(1);
    m_tip.m_fontCurrent.GetLogFont(&lf);
    EXPECT_EQ(14, lf.lfHeight);
    EXPECT_EQ(450, lf.lfWeight);
    EXPECT_EQ(GB2312_CHARSET, lf.lfCharSet);
}

// A text exactly as wide as the box's inside stays one line; one pixel less wraps it.
TEST_F(BalloonTipTest, TheWidthBoundaryKeepsOneLine)
{
    const std::string text(10, 'a');
    const int inside = 10 * m_cw;
    ASSERT_TRUE(m_tip.SetMaxSize(inside + 2 * m_tip.m_nMarginX, -1));
    EXPECT_EQ(1, Measure(text));
    EXPECT_TRUE(m_tip.m_bSingleLine);
    EXPECT_EQ(inside + 2 * m_tip.m_nMarginX, m_tip.m_nBoxWidth);
    EXPECT_EQ(std::max(20, LineHeight() + 16), m_tip.m_nBoxHeight);

    ASSERT_TRUE(m_tip.SetMaxSize(inside + 2 * m_tip.m_nMarginX - 1, -1));
    EXPECT_EQ(2, Measure(text));
    EXPECT_FALSE(m_tip.m_bSingleLine);
    EXPECT_EQ(9 * m_cw + 16, m_tip.m_nBoxWidth);
    EXPECT_EQ((std::vector<std::string> { std::string(9, 'a'), "a" }), Lines());

    // The same for GBK text: as wide as the inside, one line; a pixel less, the last character
    // that would straddle the byte limit moves whole.
    const std::string gbk = "麻将麻将麻";
    const int wide = m_pDC->GetTextExtent(gbk.c_str(), static_cast<int>(gbk.size())).cx;
    ASSERT_TRUE(m_tip.SetMaxSize(wide + 2 * m_tip.m_nMarginX, -1));
    EXPECT_EQ(1, Measure(gbk));
    EXPECT_EQ(wide + 2 * m_tip.m_nMarginX, m_tip.m_nBoxWidth);
    ASSERT_TRUE(m_tip.SetMaxSize(wide + 2 * m_tip.m_nMarginX - 1, -1));
    EXPECT_EQ(2, Measure(gbk));
    const int per = (wide - 1) / m_cw;
    EXPECT_EQ(per - per % 2, static_cast<int>(Lines()[0].size()));

    // A short text takes the min width; no more bytes than fit but too wide: the max width.
    m_tip.SetMinSize(4 * m_cw + 16, 0);
    EXPECT_EQ(1, Measure("ab"));
    EXPECT_EQ(4 * m_cw + 16, m_tip.m_nBoxWidth);
    ASSERT_TRUE(m_tip.SetMaxSize(4 * m_cw + 16, -1));
    EXPECT_EQ(1, Measure("WWWW"));
    EXPECT_TRUE(m_tip.m_bSingleLine);
    EXPECT_EQ(4 * m_cw + 16, m_tip.m_nBoxWidth);
}

// A two-byte character that would straddle the limit moves whole to the next line, in the
// measuring and in the lines drawn alike; so does one at a limit below one character.
TEST_F(BalloonTipTest, ATwoByteCharacterAtTheLimitMovesWhole)
{
    ASSERT_TRUE(m_tip.SetMaxSize(10 * m_cw + 16, -1));
    const std::string text = "a中中中中中中中";
    EXPECT_EQ(2, Measure(text));
    EXPECT_EQ(9 * m_cw + 16, m_tip.m_nBoxWidth);
    EXPECT_EQ((std::vector<std::string> { "a中中中中", "中中中" }), Lines());

    // A box narrower than one character: one character a line, nothing split, no endless loop.
    m_tip.SetMinSize(1, 1);
    ASSERT_TRUE(m_tip.SetMaxSize(17, -1));
    EXPECT_EQ(3, Measure("中中中"));
    EXPECT_EQ((std::vector<std::string> { "中", "中", "中" }), Lines());
}

// Line feeds break the text; empty lines count and take nothing; -1 leaves the height unbounded.
TEST_F(BalloonTipTest, LineFeedsBreakAndEmptyLinesAddNone)
{
    EXPECT_EQ(3, Measure("ab\n\n\ncd\nef\n"));
    EXPECT_FALSE(m_tip.m_bSingleLine);
    EXPECT_EQ((std::vector<std::string> { "ab", "cd", "ef" }), Lines());
    const int h = LineHeight();
    EXPECT_EQ(3 * (2 + h) + 16, m_tip.m_nBoxHeight);

    // Nothing but line feeds measures nothing: the box keeps the last size.
    const int width = m_tip.m_nBoxWidth, height = m_tip.m_nBoxHeight;
    EXPECT_EQ(0, Measure("\n\n"));
    EXPECT_EQ(width, m_tip.m_nBoxWidth);
    EXPECT_EQ(height, m_tip.m_nBoxHeight);

    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "line\n";
    EXPECT_EQ(40, Measure(many));
    EXPECT_EQ(40 * (2 + h) + 16, m_tip.m_nBoxHeight);
    EXPECT_EQ(40u, Lines().size());
}

// A long chat text at max height 300: as many lines as fit, the last ending in " ..." without a
// split character; a lone lead byte at the end is dropped.
TEST_F(BalloonTipTest, ALongChatTextEndsInDotsAtMaxHeight)
{
    AsChatBubble();
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "麻将";
    text += "\xC2";
    m_tip.ShowTip(text.c_str(), 10, 10, 5, 5, 0);
    EXPECT_EQ(static_cast<int>(text.size()) - 1, m_tip.m_strText.GetLength());
    EXPECT_EQ(300, m_tip.m_nBoxHeight);
    const auto lines = m_tip.LayoutLines(m_pDC, m_tip.m_rcText, m_tip.m_nLineGap);
    ASSERT_GT(lines.size(), 2u);
    const int h = LineHeight();
    EXPECT_EQ(static_cast<size_t>((300 - 16 - h) / (h + 2) + 1), lines.size());
    EXPECT_LE(lines.back().rc.top + h, 300 - 8);
    const std::string& last = lines.back().strText;
    ASSERT_GE(last.size(), 4u);
    EXPECT_EQ(" ...", last.substr(last.size() - 4));
    EXPECT_EQ(0u, (last.size() - 4) % 2) << "no half character before the dots";
    EXPECT_EQ(lines[0].strText.size() - 4, last.size() - 4);
    // Any length of mixed text stays inside the box.
    std::string mixed;
    for (int i = 0; i < 500; ++i)
        mixed += i % 3 ? "中" : "a";
    m_tip.ShowTip(mixed.c_str(), 10, 10, 5, 5, 0);
    EXPECT_EQ(300, m_tip.m_nBoxHeight);
    for (const auto& l : m_tip.LayoutLines(m_pDC, m_tip.m_rcText, m_tip.m_nLineGap))
        EXPECT_LE(l.rc.top + h, m_tip.m_rcText.bottom);
}

// ---------------------------------------------------------------------------- the window

TEST_F(BalloonTipTest, ASecondShowRestartsTheFullHideDelay)
{
    host::EnableTestClock(true, 1000);
    m_tip.SetAutoHideTime(2000);
    m_tip.ShowTip("one", 100, 100, 90, 90, 0);
    EXPECT_TRUE(m_tip.IsWindowVisible());
    host::display::AdvanceClock(1500);
    m_tip.ShowTip("two", 100, 100, 90, 90, 0);
    EXPECT_STREQ("two", m_tip.m_strText);
    host::display::AdvanceClock(1500);
    EXPECT_TRUE(m_tip.IsWindowVisible());
    host::display::AdvanceClock(600);
    EXPECT_FALSE(m_tip.IsWindowVisible());
    EXPECT_FALSE(m_tip.m_bVisible);
    EXPECT_TRUE(m_tip.m_strText.IsEmpty());
}

// The window lies where the box and the target together lie, in the owner's client coordinates
// on the screen, shaped as the bubble.
TEST_F(BalloonTipTest, TheWindowCoversTheBoxAndTheStem)
{
    AsChatBubble();
    m_owner.MoveWindow(40, 30, 640, 480);
    m_tip.ShowTip("hello", 200, 100, 190, 130, 0);
    host::display::PumpUntilIdle();
    RECT rc;
    m_tip.GetWindowRect(&rc);
    EXPECT_EQ(40 + 190, rc.left);
    EXPECT_EQ(30 + 100, rc.top);
    EXPECT_EQ(40 + 200 + 150, rc.right);
    EXPECT_EQ(30 + 100 + 60, rc.bottom);
    // The corners are cut round; the stem's tip and the box are in the window's region.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(m_tip.m_hWnd, rgn));
    EXPECT_TRUE(PtInRegion(rgn, 10 + 75, 30));
    EXPECT_FALSE(PtInRegion(rgn, 10, 0));
    EXPECT_TRUE(PtInRegion(rgn, 3, 32));
    EXPECT_FALSE(PtInRegion(rgn, 3, 10));
    DeleteObject(rgn);
}

// A click hides a tip that closes on click; one that does not passes the release to its owner.
TEST_F(BalloonTipTest, AClickHidesOrReachesTheOwner)
{
    AsChatBubble();
    m_tip.ShowTip("chat", 200, 100, 190, 130, 0);
    host::display::PumpUntilIdle();
    RECT rc;
    m_tip.GetWindowRect(&rc);
    host::display::InjectClick(rc.left + 60, rc.top + 20);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(m_tip.IsWindowVisible());
    EXPECT_TRUE(m_owner.m_vReleases.empty());

    m_tip.SetCloseOnClick(FALSE);
    m_tip.ShowTip("prompt", 200, 100, 200, 100, 0);
    host::display::PumpUntilIdle();
    m_tip.GetWindowRect(&rc);
    host::display::InjectClick(rc.left + 60, rc.top + 20, 1);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(m_tip.IsWindowVisible());
    ASSERT_EQ(1u, m_owner.m_vReleases.size());
    EXPECT_EQ(static_cast<UINT>(WM_RBUTTONUP), m_owner.m_vReleases[0].msg);
    EXPECT_EQ(60, GET_X_LPARAM(m_owner.m_vReleases[0].lParam));
    EXPECT_EQ(20, GET_Y_LPARAM(m_owner.m_vReleases[0].lParam));
}

// Semi-transparent through "User32.DLL"; without the library the tip shows opaque.
TEST_F(BalloonTipTest, WithoutUser32TheTipShowsOpaque)
{
    AsChatBubble();
    const COLORREF fill = m_tip.m_crFill;
    auto inside = [&] {
        host::display::PumpUntilIdle();
        RECT rc;
        m_tip.GetWindowRect(&rc);
        return host::display::ScreenPixel(rc.left + 40, rc.top + 30);
    };
    m_tip.ShowTip("seen through", 200, 100, 190, 130, 0);
    EXPECT_NE(fill, inside());
    EXPECT_TRUE(SetLayeredAlpha(m_tip.m_hWnd, 70));
    host::HideBuiltinModule("User32.DLL", true);
    m_tip.ShowTip("opaque", 200, 100, 190, 130, 0);
    const COLORREF opaque = inside();
    EXPECT_FALSE(SetLayeredAlpha(m_tip.m_hWnd, 70));
    host::HideBuiltinModule("User32.DLL", false);
    EXPECT_EQ(fill, opaque);
}

} // namespace
