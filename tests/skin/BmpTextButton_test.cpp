#include "skin/BmpTextButton.h"

#include "skin/Dib16.h"
#include "skin_res_fixture.h"
#include "skin/window_fixture.h"

using namespace skin_test;

namespace {

constexpr COLORREF kCell[4] = { RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90) };
constexpr COLORREF kNormal = RGB(255, 255, 255), kHover = RGB(255, 255, 0), kPressed = RGB(0, 255, 255),
                   kDisabled = RGB(128, 0, 128), kFocused = RGB(255, 128, 0), kFill = RGB(40, 80, 40);
// The button on the screen: the parent's client starts at (100, 100).
constexpr int kX = 120, kY = 120, kW = 60, kH = 24;
constexpr UINT kId = 78;

class BmpTextButtonTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.Make(100, 100, 300, 200));
        ASSERT_TRUE(button.Create("WW", WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 20 + kW, 20 + kH), &parent, kId));
        button.SetTextColours(kNormal, kHover, kPressed, kDisabled, kFocused);
        button.SetFillColour(kFill);
        strip = MakeStrip(8, 12, std::vector<COLORREF>(kCell, kCell + 4));
        Pump();
    }
    void TearDown() override
    {
        button.DestroyWindow();
        parent.DestroyWindow();
        ::DeleteObject(strip);
        WindowTest::TearDown();
    }
    // The background at the button's corner: a cell's colour, the fill, or -1.
    static int Cell()
    {
        const COLORREF c = At(kX + 1, kY + 1);
        for (int i = 0; i < 4; ++i)
            if (c == kCell[i])
                return i;
        return c == kFill ? 4 : -1;
    }
    // How many of the button's pixels are in the colour.
    static int Count(COLORREF c)
    {
        int n = 0;
        for (int y = kY; y < kY + kH; ++y)
            for (int x = kX; x < kX + kW; ++x)
                n += At(x, y) == c;
        return n;
    }
    // The leftmost column of the button that holds a pixel of the colour, -1 when none.
    static int LeftmostOf(COLORREF c)
    {
        for (int x = kX; x < kX + kW; ++x)
            for (int y = kY; y < kY + kH; ++y)
                if (At(x, y) == c)
                    return x - kX;
        return -1;
    }
    CParentWnd parent;
    CBmpTextButton button;
    HBITMAP strip = nullptr;
};

} // namespace

// Disabled wins over focus, focus over a press, a press (while hovering) over hover.
TEST_F(BmpTextButtonTest, StateOrderOfTheTextColoursAndCells)
{
    struct Case {
        BOOL disabled, focused, pressed, hover;
        COLORREF colour;
        int cell;
    };
    const Case cases[] = {
        { TRUE, TRUE, TRUE, TRUE, kDisabled, 3 },
        { FALSE, TRUE, TRUE, TRUE, kFocused, 2 },
        { FALSE, FALSE, TRUE, TRUE, kPressed, 2 },
        { FALSE, FALSE, TRUE, FALSE, kNormal, 0 }, // pressed, then moved off
        { FALSE, FALSE, FALSE, TRUE, kHover, 1 },
        { FALSE, TRUE, FALSE, FALSE, kFocused, 0 },
        { FALSE, FALSE, FALSE, FALSE, kNormal, 0 },
    };
    for (const Case& c : cases) {
        button.m_bPressed = c.pressed;
        button.m_bHover = c.hover;
        EXPECT_EQ(button.TextColourFor(c.disabled, c.focused), c.colour)
            << c.disabled << c.focused << c.pressed << c.hover;
        EXPECT_EQ(button.CellFor(c.disabled), c.cell) << c.disabled << c.focused << c.pressed << c.hover;
    }
    button.m_bPressed = button.m_bHover = FALSE;
}

TEST_F(BmpTextButtonTest, EachStateDrawsItsCellAndTextColour)
{
    EXPECT_EQ(Cell(), 4); // no strip: the fill colour
    EXPECT_GT(Count(kNormal), 10);

    button.SetStrip(strip);
    Pump();
    EXPECT_EQ(Cell(), 0);
    EXPECT_EQ(At(kX + kW - 1, kY + kH - 1), kCell[0]); // tiled over the whole button

    Move(kX + 5, kY + 5);
    EXPECT_EQ(Cell(), 1);
    EXPECT_GT(Count(kHover), 10);
    EXPECT_TRUE(SaveShot("BmpTextButtonTest_Hover.png"));

    Button(true, kX + 5, kY + 5);
    EXPECT_EQ(Cell(), 2);
    EXPECT_GT(Count(kFocused), 10); // the press gave it the focus
    Button(false, kX + 5, kY + 5);
    ASSERT_EQ(parent.m_vCommands.size(), 1u);
    EXPECT_EQ(parent.m_vCommands[0], MAKEWPARAM(kId, BN_CLICKED));
    EXPECT_EQ(Cell(), 1);

    ::SetFocus(parent.m_hWnd);
    Pump();
    EXPECT_GT(Count(kHover), 10);

    button.EnableWindow(FALSE);
    Pump();
    EXPECT_EQ(Cell(), 3);
    EXPECT_GT(Count(kDisabled), 10);
    EXPECT_EQ(Count(kHover), 0);
}

TEST_F(BmpTextButtonTest, CaptureIsHeldWhileHoveringOrPressed)
{
    button.SetStrip(strip);
    Move(kX + 5, kY + 5);
    EXPECT_TRUE(button.m_bCaptured);
    EXPECT_EQ(::GetCapture(), button.m_hWnd);
    Move(kX + 100, kY + 5);
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(Cell(), 0);

    // Pressed, then off the button: hover goes, the capture stays until the release.
    Move(kX + 5, kY + 5);
    Button(true, kX + 5, kY + 5);
    Move(kX + 100, kY + 5);
    EXPECT_FALSE(button.m_bHover);
    EXPECT_TRUE(button.m_bPressed);
    EXPECT_EQ(::GetCapture(), button.m_hWnd);
    EXPECT_EQ(Cell(), 0);
    Button(false, kX + 100, kY + 5);
    EXPECT_FALSE(button.m_bPressed);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_TRUE(parent.m_vCommands.empty());

    // Another window taking the capture clears the flag; once that one lets go, the next move
    // over the button captures again.
    Move(kX + 5, kY + 5);
    ::SetCapture(parent.m_hWnd);
    Pump();
    EXPECT_FALSE(button.m_bCaptured);
    ::ReleaseCapture();
    Move(kX + 6, kY + 5);
    EXPECT_EQ(::GetCapture(), button.m_hWnd);
}

TEST_F(BmpTextButtonTest, IconAndOffsetsMoveTheText)
{
    button.SetTextFormat(DT_LEFT);
    Pump();
    const int plain = LeftmostOf(kNormal);
    ASSERT_GE(plain, 0);
    button.SetTextOffset(10);
    Pump();
    EXPECT_EQ(LeftmostOf(kNormal), plain + 10);

    // A 6 x 6 icon keyed at its top-left pixel, with a magenta border around a red middle.
    CDib16 icon;
    ASSERT_TRUE(icon.Create(6, 6));
    icon.FillRect(0, 0, 6, 6, CDib16::ToRGB565(RGB(255, 0, 255)));
    icon.FillRect(1, 1, 4, 4, CDib16::ToRGB565(RGB(255, 0, 0)));
    icon.SetColorKeyTopLeft();
    button.SetIcon(&icon);
    button.SetIconOffset(4);
    Pump();
    EXPECT_EQ(At(kX + 4 + 2, kY + 2), RGB(255, 0, 0));
    EXPECT_EQ(At(kX + 4, kY), kFill); // the key shows what lies below
    EXPECT_EQ(LeftmostOf(kNormal), plain + 14);
    button.SetIcon(nullptr);
}
