#include "skin/SkinButton.h"

#include "host/sys/module.h"
#include "skin/window_fixture.h"

#include <cstring>

using namespace skin_test;

namespace {

constexpr COLORREF kCell[5] = { RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90), RGB(200, 200, 0) };
constexpr int kCellW = 20, kCellH = 16;
// The button's top-left on the screen.
constexpr int kX = 120, kY = 120;
constexpr UINT kId = 77;

std::vector<COLORREF> Cells(int n) { return std::vector<COLORREF>(kCell, kCell + n); }

class SkinButtonTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.Make(100, 100, 300, 200));
        ASSERT_TRUE(button.Create(nullptr, WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 60, 60), &parent, kId));
        Pump();
    }
    void TearDown() override
    {
        button.DestroyWindow();
        parent.DestroyWindow();
        for (HBITMAP b : strips)
            ::DeleteObject(b);
        WindowTest::TearDown();
    }
    HBITMAP Strip(int n)
    {
        strips.push_back(MakeStrip(kCellW, kCellH, Cells(n)));
        return strips.back();
    }
    // The cell shown, by its colour in the button's middle; -1 for none of them.
    static int Shown()
    {
        COLORREF c = At(kX + kCellW / 2, kY + kCellH / 2);
        for (int i = 0; i < 5; ++i)
            if (c == kCell[i])
                return i;
        return -1;
    }
    CParentWnd parent;
    CSkinButton button;
    std::vector<HBITMAP> strips;
};

} // namespace

TEST_F(SkinButtonTest, FourCellStripShowsEachStateAndClicks)
{
    button.SetBitmap(Strip(4), 4, -1, 0);
    Pump();
    CRect rc;
    button.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(kX, kY, kX + kCellW, kY + kCellH)); // resized to one cell, kept in place
    EXPECT_EQ(Shown(), 0);

    Move(kX + 5, kY + 5);
    EXPECT_TRUE(button.m_bHover);
    EXPECT_EQ(::GetCapture(), button.m_hWnd);
    EXPECT_EQ(Shown(), 1);

    Button(true, kX + 5, kY + 5);
    EXPECT_EQ(Shown(), 2);
    Button(false, kX + 5, kY + 5);
    ASSERT_EQ(parent.m_vCommands.size(), 1u);
    EXPECT_EQ(parent.m_vCommands[0], MAKEWPARAM(kId, BN_CLICKED));
    EXPECT_EQ(parent.m_vCommandSources[0], reinterpret_cast<LPARAM>(button.m_hWnd));
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(Shown(), 0);

    // Back over it, then away: hover follows and the capture goes.
    Move(kX + 6, kY + 6);
    EXPECT_EQ(Shown(), 1);
    Move(kX + 60, kY + 60);
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(Shown(), 0);

    button.EnableWindow(FALSE);
    Pump();
    EXPECT_EQ(Shown(), 3);
}

TEST_F(SkinButtonTest, PressThenReleaseOutsideIsNoClick)
{
    button.SetBitmap(Strip(4), 4, -1, 0);
    Move(kX + 5, kY + 5);
    Button(true, kX + 5, kY + 5);
    Move(kX + 80, kY + 5);
    Button(false, kX + 80, kY + 5);
    EXPECT_TRUE(parent.m_vCommands.empty());
    EXPECT_EQ(Shown(), 0);
}

TEST_F(SkinButtonTest, RegionComesFromTheMagentaOfTheFirstCell)
{
    // A 6 x 6 magenta corner at the top left of every cell.
    strips.push_back(MakeStrip(kCellW, kCellH, Cells(4), [](int x, int y) { return x < 6 && y < 6; }));
    button.SetBitmap(strips.back(), 4, 0, 0);
    Pump();
    HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(button.m_hWnd, rgn), ERROR);
    EXPECT_FALSE(::PtInRegion(rgn, 2, 2));
    EXPECT_TRUE(::PtInRegion(rgn, 8, 2));
    EXPECT_TRUE(::PtInRegion(rgn, kCellW - 1, kCellH - 1));
    EXPECT_FALSE(::PtInRegion(rgn, kCellW, 8)); // the second cell is not part of the shape
    ::DeleteObject(rgn);

    // The cut-out corner shows the parent, and a click there reaches the parent.
    EXPECT_EQ(At(kX + 2, kY + 2), CParentWnd::kBackground);
    EXPECT_EQ(At(kX + 10, kY + 10), kCell[0]);
    EXPECT_EQ(::WindowFromPoint(POINT { kX + 2, kY + 2 }), parent.m_hWnd);
    EXPECT_EQ(::WindowFromPoint(POINT { kX + 10, kY + 10 }), button.m_hWnd);

    // Without a region state in range the window gets no region.
    button.SetBitmap(strips.back(), 4, 4, 0);
    rgn = ::CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(::GetWindowRgn(button.m_hWnd, rgn), ERROR);
    ::DeleteObject(rgn);
}

TEST_F(SkinButtonTest, FiveCellsWithoutFramesShowCellZeroInEveryState)
{
    button.SetBitmap(Strip(5), 5, -1, 0);
    Pump();
    EXPECT_EQ(Shown(), 0);
    Move(kX + 5, kY + 5);
    EXPECT_EQ(Shown(), 0);
    Button(true, kX + 5, kY + 5);
    EXPECT_EQ(Shown(), 0);
    Button(false, kX + 5, kY + 5);
    button.EnableWindow(FALSE);
    Pump();
    EXPECT_EQ(Shown(), 0);
}

TEST_F(SkinButtonTest, StateFramesOutsideTheStripAreRefusedAsAWhole)
{
    const int first[4] = { 0, 2, 3, 4 }, count[4] = { 1, 1, 1, 1 };
    const int bad[4] = { 0, 2, 3, 4 }, badCount[4] = { 1, 1, 1, 2 };
    EXPECT_FALSE(button.SetStateFrames(first, count)); // no strip yet
    button.SetBitmap(Strip(5), 5, -1, 0);
    EXPECT_TRUE(button.SetStateFrames(first, count));
    EXPECT_FALSE(button.SetStateFrames(bad, badCount));
    const int negative[4] = { -1, 2, 3, 4 }, zero[4] = { 1, 0, 1, 1 };
    EXPECT_FALSE(button.SetStateFrames(negative, count));
    EXPECT_FALSE(button.SetStateFrames(first, zero));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(button.m_nFirst[i], first[i]);
        EXPECT_EQ(button.m_nFrames[i], count[i]);
    }
    Move(kX + 5, kY + 5);
    EXPECT_EQ(Shown(), 2); // hover shows cell 2
}

TEST_F(SkinButtonTest, FrameTimerAlternatesTwoCellsAndRepeatsOne)
{
    button.SetBitmap(Strip(5), 5, -1, 250);
    const int first[4] = { 0, 2, 3, 4 }, count[4] = { 2, 1, 1, 1 };
    ASSERT_TRUE(button.SetStateFrames(first, count));
    Pump();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(Shown());
        host::display::AdvanceClock(250);
    }
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 0, 1 }));

    // A one-cell state shows its cell at every tick; with nothing to change the timer rests
    // (the counter stands) until a state of two cells is drawn again.
    Move(kX + 5, kY + 5);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        host::display::AdvanceClock(250);
        seen.push_back(Shown());
    }
    EXPECT_EQ(seen, (std::vector<int> { 2, 2, 2 }));
    const int resting = button.m_nFrame;
    host::display::AdvanceClock(1000);
    EXPECT_EQ(button.m_nFrame, resting);
    EXPECT_NE(button.m_nTimerId, -1);
    Move(kX + 100, kY + 100);
    Pump();
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        seen.push_back(Shown());
        host::display::AdvanceClock(250);
    }
    EXPECT_EQ(seen[0] + seen[1], 1) << "cells 0 and 1";
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_EQ(seen[3], seen[1]);
    // Hidden, it rests too, and shown again it goes on.
    button.ShowWindow(SW_HIDE);
    host::display::AdvanceClock(250);
    const int hidden = button.m_nFrame;
    host::display::AdvanceClock(1000);
    EXPECT_EQ(button.m_nFrame, hidden);
    button.ShowWindow(SW_SHOW);
    Pump();
    const int shown = button.m_nFrame;
    host::display::AdvanceClock(250);
    EXPECT_EQ(button.m_nFrame, shown + 1);

    // A later SetBitmap without a period stops the timer.
    button.SetBitmap(Strip(5), 5, -1, 0);
    EXPECT_EQ(button.m_nTimerId, -1);
}

TEST_F(SkinButtonTest, NoCellCountOrANullStripLeavesNothingToDraw)
{
    for (int states : { 0, -3 }) {
        button.SetBitmap(Strip(4), states, 0, 250);
        EXPECT_EQ(button.m_hStrip, nullptr) << states;
        EXPECT_EQ(button.m_nTimerId, -1) << states;
    }
    button.SetBitmap(nullptr, 4, 0, 0);
    EXPECT_EQ(button.m_hStrip, nullptr);
    CRect rc;
    button.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 40); // never resized
    Pump();
}

TEST_F(SkinButtonTest, CaptionIsCutToThirtyOneBytesAtACharacterBoundary)
{
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    struct Case {
        std::string text;
        size_t kept;
    } cases[] = {
        { std::string(40, 'a'), 31 },
        { std::string(31, 'b'), 31 },
        { "中中中中中中中中中中中中中中中中中中中中", 30 }, // 20 two-byte characters
        { "x中中中中中中中中中中中中中中中中中中中", 31 },
    };
    for (const auto& c : cases) {
        button.SetBitmap(Strip(4), 4, -1, 0, c.text.c_str(), font, RGB(255, 255, 255));
        EXPECT_EQ(std::strlen(button.m_szText), c.kept) << c.text;
        EXPECT_EQ(std::string(button.m_szText), c.text.substr(0, c.kept));
    }
    // SetText wants a text and a font.
    button.SetText("", font, 0);
    button.SetText("ok", nullptr, 0);
    EXPECT_EQ(std::strlen(button.m_szText), 31u);
    button.SetText("OK", font, RGB(255, 255, 255));
    EXPECT_STREQ(button.m_szText, "OK");
}

TEST_F(SkinButtonTest, CaptionIsDrawnCentredInItsColour)
{
    const int cellW = 60, cellH = 24;
    strips.push_back(MakeStrip(cellW, cellH, Cells(4)));
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    button.SetBitmap(strips.back(), 4, -1, 0, "WW", font, RGB(255, 255, 255));
    Pump();
    int white = 0, left = cellW, right = 0;
    for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x)
            if (At(kX + x, kY + y) == RGB(255, 255, 255)) {
                ++white;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(white, 10);
    EXPECT_NEAR(left + right, cellW - 1, 3); // centred
}

TEST_F(SkinButtonTest, ExcludeFromParentClipRemovesTheShape)
{
    strips.push_back(MakeStrip(kCellW, kCellH, Cells(4), [](int x, int y) { return x < 6 && y < 6; }));
    button.SetBitmap(strips.back(), 4, 0, 0);
    CDC* dc = parent.GetDC();
    EXPECT_EQ(button.ExcludeFromParentClip(dc), COMPLEXREGION);
    EXPECT_FALSE(dc->PtVisible(30, 30)); // inside the shape (button at 20, 20 in the parent)
    EXPECT_TRUE(dc->PtVisible(21, 21)); // the cut-out corner
    EXPECT_TRUE(dc->PtVisible(5, 5));
    parent.ReleaseDC(dc);

    button.ShowWindow(SW_HIDE);
    dc = parent.GetDC();
    EXPECT_EQ(button.ExcludeFromParentClip(dc), 0);
    parent.ReleaseDC(dc);

    // A button that lost its region removes nothing, not its old shape.
    button.ShowWindow(SW_SHOW);
    button.SetBitmap(strips.back(), 4, -1, 0);
    dc = parent.GetDC();
    button.ExcludeFromParentClip(dc);
    EXPECT_TRUE(dc->PtVisible(30, 30));
    parent.ReleaseDC(dc);
}

TEST_F(SkinButtonTest, OldSystemsDrawThroughTheSixteenBitImage)
{
    const COLORREF odd = RGB(0x13, 0x37, 0x59); // not exact in RGB565
    // The 16-bit image finds the key among the cell's own pixels: the strip holds some magenta.
    strips.push_back(MakeStrip(kCellW, kCellH, { odd, odd, odd, odd }, [](int x, int y) { return x < 2 && y < 2; }));
    EXPECT_FALSE(CSkinButton::IsWin95Or98());
    button.SetBitmap(strips.back(), 4, -1, 0);
    Pump();
    EXPECT_EQ(At(kX + 10, kY + 10), odd);

    host::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
    CSkinButton::ForgetSystemVersion();
    EXPECT_TRUE(CSkinButton::IsWin95Or98());
    host::ResetVersion(); // cached: the button keeps the old-system path until asked again
    EXPECT_TRUE(CSkinButton::IsWin95Or98());
    button.Invalidate();
    Pump();
    COLORREF c = At(kX + 10, kY + 10);
    EXPECT_NE(c, odd);
    EXPECT_NEAR(GetRValue(c), 0x13, 8);
    EXPECT_NEAR(GetGValue(c), 0x37, 4);
    EXPECT_NEAR(GetBValue(c), 0x59, 8);
    CSkinButton::ForgetSystemVersion();
    EXPECT_FALSE(CSkinButton::IsWin95Or98());

    // Windows ME is not the old path.
    host::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000);
    CSkinButton::ForgetSystemVersion();
    EXPECT_FALSE(CSkinButton::IsWin95Or98());
    host::ResetVersion();
    CSkinButton::ForgetSystemVersion();
}

TEST_F(SkinButtonTest, DestroyKillsTheFrameTimer)
{
    button.SetBitmap(Strip(4), 4, -1, 250);
    EXPECT_NE(button.m_nTimerId, -1);
    button.DestroyWindow();
    EXPECT_EQ(button.m_nTimerId, -1);
    host::display::AdvanceClock(1000);
}
