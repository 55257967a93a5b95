// Menu items and bands drawn into a memory surface.
#include "host/gdi_fixture.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMenuItem.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBack = RGB(250, 250, 250);
// All 32 bits set, which RGB() cannot produce because it leaves the top byte 0. The tests can
// therefore use it both to clear a colour and to recognise a refused call.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);

// Right and bottom are exclusive, as in any RECT. One exact match is enough, so blended pixels at
// a glyph's rim do not count as ink.
bool Has(const MemSurface& s, RECT box, COLORREF c)
{
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (s.At(x, y) == c)
                return true;
    return false;
}

class ODMenuItemTest : public ::testing::Test {
protected:
    // CDC::FromHandle puts temporary wrappers into a map that MFC empties when idle. No message
    // loop runs here, so each test empties it itself.
    void TearDown() override { CDC::DeleteTempMap(); }
    // An item with a text, background and text colours per state and no edge.
    static void Prepare(CODMenuItem& item)
    {
        // A new item brings colours of its own, such as RGB(49, 106, 197) behind state 2, so all 4
        // rows by 5 states are cleared before the wanted ones are set.
        for (int state = 0; state < 5; ++state)
            for (int row = 0; row < 4; ++row)
                item.SetColor(kNone, row, state);
        item.SetColor(RGB(0, 0, 200), CODMenuItem::ROW_BACKGROUND, 0);
        item.SetColor(RGB(0, 200, 0), CODMenuItem::ROW_BACKGROUND, 2);
        item.SetColor(RGB(255, 255, 255), CODMenuItem::ROW_TEXT, 0);
        item.SetColor(RGB(255, 255, 0), CODMenuItem::ROW_TEXT, 2);
        // Column 3 gets a text colour but no background: a disabled item keeps the background of
        // its state and takes only its ink from here.
        item.SetColor(RGB(255, 0, 0), CODMenuItem::ROW_TEXT, 3);
        LOGFONT lf = ODDefaultLogFont(-12);
        item.SetFont(&lf);
        item.SetText("剪切");
    }
};

TEST_F(ODMenuItemTest, TextBackgroundAndEdgeFollowTheStateAndADisabledTextTakesColumnThree)
{
    CODMenuItem item;
    Prepare(item);
    MemSurface s(120, 30, 32, kBack);
    CDC* dc = CDC::FromHandle(s.hdc);
    const RECT cell { 2, 2, 102, 24 };
    // Left is 26: the cell's 2 plus the 16 and 8 handed to Draw.
    const RECT text { 2 + 16 + 8, 3, 102, 23 };
    struct Row {
        int state;
        BOOL enabled;
        COLORREF back, ink;
    };
    const Row rows[] = {
        { 0, TRUE, RGB(0, 0, 200), RGB(255, 255, 255) },
        { 2, TRUE, RGB(0, 200, 0), RGB(255, 255, 0) },
        { 0, FALSE, RGB(0, 0, 200), RGB(255, 0, 0) },
        { 2, FALSE, RGB(0, 200, 0), RGB(255, 0, 0) },
    };
    for (const Row& row : rows) {
        // State and flag in one number: 21 is state 2 enabled, 20 is state 2 disabled.
        SCOPED_TRACE(row.state * 10 + row.enabled);
        // Both disabled rows expect red ink, so text left from the row before could satisfy the
        // search.
        s.Fill(kBack);
        item.SetState(row.state);
        item.SetEnabled(row.enabled);
        item.Draw(dc, &cell, 16, 8, 16);
        EXPECT_EQ(s.At(3, 3), row.back);
        EXPECT_EQ(s.At(1, 1), kBack);
        EXPECT_TRUE(Has(s, text, row.ink));
        EXPECT_FALSE(Has(s, RECT { 2, 2, 2 + 16 + 8, 24 }, row.ink)); // the text starts after the gap
    }
    // An edge colour outlines the cell; -1 everywhere leaves it unpainted.
    item.SetState(2);
    item.SetEnabled(TRUE);
    item.SetColor(RGB(9, 9, 9), CODMenuItem::ROW_EDGE, 2);
    s.Fill(kBack);
    item.Draw(dc, &cell, 16, 8, 16);
    EXPECT_EQ(s.At(2, 2), RGB(9, 9, 9));
    EXPECT_EQ(s.At(50, 2), RGB(9, 9, 9));
    EXPECT_EQ(s.At(2, 12), RGB(9, 9, 9));
    // Column 101 is the cell's last, 102 being exclusive, and it still shows the background.
    EXPECT_EQ(s.At(101, 12), RGB(0, 200, 0));
    CODMenuItem bare;
    Prepare(bare);
    bare.SetColor(kNone, CODMenuItem::ROW_BACKGROUND, 0);
    bare.SetColor(kNone, CODMenuItem::ROW_TEXT, 0);
    bare.SetText("");
    s.Fill(kBack);
    bare.Draw(dc, &cell, 16, 8, 16);
    EXPECT_TRUE(CRect(Ink(s, 120, 30, kBack)).IsRectEmpty());
    // A text colour of -1 keeps the context's own colour.
    bare.SetText("剪切");
    // Black is neither the surface colour nor one set by Prepare, so finding it shows that the ink
    // came from the context.
    SetTextColor(s.hdc, RGB(0, 0, 0));
    bare.Draw(dc, &cell, 16, 8, 16);
    EXPECT_TRUE(Has(s, text, RGB(0, 0, 0)));
    EXPECT_EQ(GetTextColor(s.hdc), RGB(0, 0, 0));
}

TEST_F(ODMenuItemTest, SettersAnswerWhatTheyReplacedAndRefuseWhatIsOutOfRange)
{
    CODMenuItem item;
    EXPECT_EQ(item.GetColor(CODMenuItem::ROW_BACKGROUND, 2), RGB(49, 106, 197));
    EXPECT_EQ(item.GetColor(CODMenuItem::ROW_TEXT, 3), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(item.GetColor(CODMenuItem::ROW_TEXT, 0), kNone);
    EXPECT_EQ(item.SetState(3), 0);
    EXPECT_EQ(item.SetState(5), -1);
    EXPECT_EQ(item.SetState(-1), -1);
    EXPECT_EQ(item.GetState(), 3);
    // The first two calls are refused for row 4 and state 5. The third also answers kNone, but as
    // the old value; only the fourth, answering RGB(1, 2, 3), shows that it was stored.
    EXPECT_EQ(item.SetColor(RGB(1, 2, 3), 4, 0), kNone);
    EXPECT_EQ(item.SetColor(RGB(1, 2, 3), 0, 5), kNone);
    EXPECT_EQ(item.SetColor(RGB(1, 2, 3), 0, 4), kNone);
    EXPECT_EQ(item.SetColor(RGB(4, 5, 6), 0, 4), RGB(1, 2, 3));
    EXPECT_EQ(item.SetCommandId(9001), 0u);
    EXPECT_EQ(item.SetCommandId(9002), 9001u);
    EXPECT_STREQ(item.SetText("a"), "");
    EXPECT_STREQ(item.SetText("b"), "a");
    EXPECT_STREQ(item.SetTip("t"), "");
    EXPECT_EQ(item.SetCommandAlways(TRUE), FALSE);
    EXPECT_EQ(item.GetPicture(3), nullptr);
    EXPECT_EQ(item.GetIconIndex(0), -1);
    item.SetFont(nullptr);
    LOGFONT lf {};
    item.GetFont(&lf);
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_STREQ(lf.lfFaceName, "宋体");
}

TEST_F(ODMenuItemTest, ADefaultBandIsSolidBlue)
{
    CODMenuEntry band;
    EXPECT_EQ(band.GetThickness(), 20);
    EXPECT_EQ(band.SetThickness(24), 20);
    MemSurface s(60, 40, 32, kBack);
    const RECT rc { 5, 5, 55, 29 };
    band.Draw(CDC::FromHandle(s.hdc), &rc);
    EXPECT_EQ(s.At(5, 5), RGB(0, 0, 255));
    // The last pixel inside, since right 55 and bottom 29 are exclusive; row 29 must stay
    // untouched.
    EXPECT_EQ(s.At(54, 28), RGB(0, 0, 255));
    EXPECT_EQ(s.At(30, 17), RGB(0, 0, 255));
    EXPECT_EQ(s.At(4, 5), kBack);
    EXPECT_EQ(s.At(30, 29), kBack);
}

} // namespace
