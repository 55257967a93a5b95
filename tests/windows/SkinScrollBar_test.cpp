#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "table/MahJongApp.h"
#include "table/theme_fixture.h"
#include "windows/SkinScrollBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Keeps the positions the bar posts.
class Owner : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SKINSCROLL_POS)
            m_vPosted.push_back(static_cast<int>(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<int> m_vPosted;
};

// A bar 16 pixels thick (the default theme's cells) in a window of the test, with the default
// theme loaded for its picture.
class ScrollBarTest : public theme_test::ThemeFolderTest {
protected:
    void SetUp() override
    {
        ThemeFolderTest::SetUp();
        m_pApp = std::make_unique<CMahJongApp>();
        ASSERT_TRUE(m_pApp->m_themeMgr.Init(nullptr, 1024, 768));
        ASSERT_TRUE(m_owner.CreateEx(
            0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
    }
    void TearDown() override
    {
        m_pBar.reset();
        m_owner.DestroyWindow();
        host::display::PumpUntilIdle();
        host::EnableTestClock(false);
        m_pApp.reset();
        ThemeFolderTest::TearDown();
    }
    // A bar whose track (the length less both arrows) is that long, at (100, 20) of the owner.
    CSkinScrollBar& Bar(int nTrack, int nVisible, int nTotal)
    {
        m_pBar = std::make_unique<CSkinScrollBar>(TRUE);
        EXPECT_TRUE(m_pBar->Create(&m_owner, RECT { 100, 20, 116, 20 + 32 + nTrack }, 1200));
        m_pBar->SetCounts(nVisible, nTotal);
        host::display::PumpUntilIdle();
        m_owner.m_vPosted.clear();
        return *m_pBar;
    }
    // Screen point of a bar point.
    static POINT At(int x, int y) { return { 100 + x, 20 + y }; }
    void Press(int y, bool down = true)
    {
        const POINT p = At(8, y);
        host::display::InjectMouseButton(0, down, p.x, p.y);
        host::display::PumpUntilIdle();
    }
    void Move(int y)
    {
        const POINT p = At(8, y);
        host::display::InjectMouseMove(p.x, p.y);
        host::display::PumpUntilIdle();
    }
    void Click(int y)
    {
        Press(y);
        Press(y, false);
    }
    std::vector<int> Posted()
    {
        host::display::PumpUntilIdle();
        std::vector<int> v = m_owner.m_vPosted;
        m_owner.m_vPosted.clear();
        return v;
    }

    std::unique_ptr<CMahJongApp> m_pApp;
    Owner m_owner;
    std::unique_ptr<CSkinScrollBar> m_pBar;
};

TEST_F(ScrollBarTest, TheThumbFollowsTheCounts)
{
    struct Case {
        int track, visible, total, pos;
        int thumb, offset;
    } cases[] = {
        { 40, 8, 8, 0, 0, 0 }, // all rows visible: no thumb
        { 40, 9, 8, 0, 0, 0 }, { 40, 3, 10, 7, 12, 28 }, { 40, 3, 10, 3, 12, 12 },
        { 40, 3, 10, 9, 12, 28 }, // clamped to 7
        { 3, 3, 10, 0, 2, 0 }, // 3 x 3 / 10 is 0: the 2-pixel thumb
        { 6, 1, 5, 0, 2, 0 }, // 6 / 5 is 1
        { 0, 1, 5, 0, 0, 0 }, // the arrows take the whole length
    };
    for (const Case& c : cases) {
        CSkinScrollBar& bar = Bar(c.track, c.visible, c.total);
        bar.SetPos(c.pos, FALSE);
        EXPECT_EQ(c.thumb, bar.m_nThumbHeight) << c.track << " " << c.visible << "/" << c.total;
        EXPECT_EQ(c.thumb ? 16 : 0, bar.m_nThumbWidth);
        EXPECT_EQ(c.offset, bar.m_nThumbOffset) << c.track << " " << c.visible << "/" << c.total;
        const RECT thumb = bar.GetPartRect(CSkinScrollBar::PART_THUMB);
        EXPECT_EQ(16 + c.offset, thumb.top);
        EXPECT_EQ(16 + c.offset + c.thumb, thumb.bottom);
        EXPECT_EQ(16 + c.track, bar.GetPartRect(CSkinScrollBar::PART_PAGE2).bottom);
    }
    // Counts of 0 or less change nothing.
    CSkinScrollBar& bar = Bar(40, 3, 10);
    bar.SetPos(5, FALSE);
    bar.SetCounts(0, 20);
    bar.SetCounts(4, -1);
    EXPECT_EQ(3, bar.m_nVisible);
    EXPECT_EQ(10, bar.m_nTotal);
    EXPECT_EQ(5, bar.GetPos());
}

// Arrows move one row, page areas three whatever the visible count; every move is posted, also
// one that changes nothing, and the owner sees it only after the message that made it.
TEST_F(ScrollBarTest, ArrowsAndPagesPostTheNewPosition)
{
    Bar(40, 8, 8);
    Click(72 - 4);
    Click(4);
    EXPECT_EQ((std::vector<int> { 0, 0 }), Posted());

    CSkinScrollBar& bar = Bar(40, 2, 20);
    Click(50); // below the thumb
    EXPECT_EQ(3, bar.GetPos());
    Click(50);
    Click(18); // above it
    Click(40);
    Click(72 - 4);
    EXPECT_EQ((std::vector<int> { 3, 6, 3, 6, 7 }), Posted());

    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4));
    EXPECT_TRUE(m_owner.m_vPosted.empty());
    EXPECT_EQ(6, bar.GetPos());
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, 4));
    EXPECT_EQ((std::vector<int> { 6 }), Posted());
}

TEST_F(ScrollBarTest, ScrollByKeepsWithinItsBounds)
{
    CSkinScrollBar& bar = Bar(40, 3, 10);
    struct Case {
        int from, delta, low, high;
        int want;
        bool posted;
    } cases[] = {
        { 2, 1, 0, 0, 3, true },
        { 2, 0, 0, 0, 2, false },
        { 2, -5, 0, 0, 0, true },
        { 2, 1, 5, 0, 5, true }, // raised to the low bound
        { 2, 4, 0, 4, 4, true }, // cut to the high bound
        { 2, 9, 0, 0, 7, true },
        { 2, 1, 5, 3, 2, false }, // low above a nonzero high: nothing
        { 2, 1, -1, 0, 2, false },
        { 2, 1, 0, -3, 2, false },
    };
    for (const Case& c : cases) {
        bar.SetPos(c.from, FALSE);
        Posted();
        bar.ScrollBy(c.delta, TRUE, c.low, c.high);
        EXPECT_EQ(c.want, bar.GetPos()) << c.delta << " " << c.low << " " << c.high;
        EXPECT_EQ(c.posted ? std::vector<int> { c.want } : std::vector<int> {}, Posted())
            << c.delta << " " << c.low << " " << c.high;
    }
}

// A held arrow repeats every 250 ms and stops at the end, on the test clock.
TEST_F(ScrollBarTest, AHeldArrowRepeatsUntilTheEnd)
{
    host::EnableTestClock(true, 1000);
    CSkinScrollBar& bar = Bar(40, 3, 6);
    Press(72 - 4);
    EXPECT_EQ(1, bar.GetPos());
    host::display::AdvanceClock(249);
    EXPECT_EQ(1, bar.GetPos());
    host::display::AdvanceClock(1);
    EXPECT_EQ(2, bar.GetPos());
    host::display::AdvanceClock(250);
    EXPECT_EQ(3, bar.GetPos());
    EXPECT_FALSE(bar.m_bRepeating);
    host::display::AdvanceClock(1000);
    Press(72 - 4, false);
    EXPECT_EQ((std::vector<int> { 1, 2, 3 }), Posted());

    Press(4);
    host::display::AdvanceClock(2000);
    Press(4, false);
    EXPECT_EQ(0, bar.GetPos());
    EXPECT_EQ((std::vector<int> { 2, 1, 0 }), Posted());
    // At the end already: one post for the click, nothing repeats.
    Press(4);
    host::display::AdvanceClock(1000);
    Press(4, false);
    EXPECT_EQ((std::vector<int> { 0 }), Posted());
}

// The thumb follows a drag; beyond either end nothing more is posted; leaving the bar ends it.
TEST_F(ScrollBarTest, DraggingTheThumb)
{
    CSkinScrollBar& bar = Bar(40, 3, 10);
    Move(22);
    EXPECT_EQ(CSkinScrollBar::PART_THUMB, bar.m_nHot);
    Press(22); // 6 pixels into the thumb
    Move(26);
    Move(50);
    Move(60);
    Move(70);
    EXPECT_EQ(7, bar.GetPos());
    Move(26);
    Move(10);
    Move(21);
    EXPECT_EQ((std::vector<int> { 1, 7, 1, 0 }), Posted());

    // Out of the bar and back: the drag has ended.
    host::display::InjectMouseMove(250, 250);
    host::display::PumpUntilIdle();
    EXPECT_EQ(CSkinScrollBar::PART_NONE, bar.m_nPressed);
    EXPECT_EQ(CSkinScrollBar::PART_NONE, bar.m_nHot);
    Move(50);
    EXPECT_TRUE(Posted().empty());
    Press(50, false);
}

// A 1-pixel track with its 2-pixel thumb leaves no range to divide by: a drag moves nothing.
TEST_F(ScrollBarTest, ADragWithoutRangeMovesNothing)
{
    CSkinScrollBar& bar = Bar(1, 1, 10);
    ASSERT_EQ(2, bar.m_nThumbHeight);
    Press(16);
    EXPECT_EQ(CSkinScrollBar::PART_THUMB, bar.m_nPressed);
    Move(17);
    Move(30);
    Press(30, false);
    EXPECT_EQ(0, bar.GetPos());
    EXPECT_TRUE(Posted().empty());
}

// The bar draws its picture's cells: pressed, hot and normal rows for the arrows and the thumb.
TEST_F(ScrollBarTest, TheBarDrawsTheCellsOfItsState)
{
    CSkinScrollBar& bar = Bar(40, 3, 10);
    HBITMAP skin = m_pApp->m_themeMgr.GetBitmap("Scrollbar.bmp");
    ASSERT_NE(nullptr, skin);
    HDC hdcSkin = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdcSkin, skin);
    auto cell = [&](int col, int row, int x, int y) { return GetPixel(hdcSkin, col * 16 + x, row * 16 + y); };
    auto shown = [&](int x, int y) {
        host::display::PumpUntilIdle();
        return host::display::WindowPixel(bar.m_hWnd, x, y);
    };
    EXPECT_EQ(cell(0, 0, 8, 8), shown(8, 8));
    EXPECT_EQ(cell(1, 0, 8, 8), shown(8, 72 - 8));
    EXPECT_EQ(cell(3, 0, 8, 7), shown(8, 16 + 16 + 7));
    EXPECT_EQ(cell(2, 0, 8, 2), shown(8, 16 + 2));
    EXPECT_EQ(cell(2, 0, 8, 14), shown(8, 16 + 12 - 2));
    Move(20);
    EXPECT_EQ(cell(2, 1, 8, 2), shown(8, 16 + 2));
    Move(4);
    EXPECT_EQ(cell(0, 1, 8, 8), shown(8, 8));
    Press(4);
    EXPECT_EQ(cell(0, 2, 8, 8), shown(8, 8));
    Press(4, false);
    SelectObject(hdcSkin, old);
    DeleteDC(hdcSkin);
}

// Every scroll bar of the default theme, in both sizes, is as wide as one cell of the picture.
TEST_F(ScrollBarTest, EveryThemeBarIsOneCellWide)
{
    for (bool large : { true, false }) {
        CThemeManager theme;
        ASSERT_TRUE(theme.Init(nullptr, large ? 1024 : 800, large ? 768 : 600));
        const SIZE skin = theme_test::SizeOf(theme.GetBitmap("Scrollbar.bmp"));
        ASSERT_EQ(0, skin.cx % 8);
        for (const char* section : { "ResultWnd", "ThemeSoundWnd", "ScoreWnd", "WinFail", "FanHelper" }) {
            const RECT rc = theme.Rect(section, "rcScrollBar");
            EXPECT_EQ(skin.cx / 8, rc.right - rc.left) << section << " " << large;
            EXPECT_GE(skin.cy, 3 * (rc.right - rc.left)) << section;
        }
    }
}

} // namespace
