// The tooltip window on the headless display under the test clock: an owner relays its messages
// through the pumps' pre-translation, and the tip shows, hides, places and paints itself.
#include "od_fixture.h"
#include "odctrl/ODTooltip.h"
#include "skin/skin_res_fixture.h"

#include "host/user/icon.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pixel checks compare against this colour: it stays unchanged where the tip paints nothing and
// turns into kBack & shadow where the shadow falls.
constexpr COLORREF kBack = RGB(200, 180, 160);

// A top-level owner painted in one colour that relays its messages to its tip.
class TipOwner : public skin_test::CParentWnd {
public:
    // Null means nothing is relayed. SetUp sets it once the owner window exists, and TearDown
    // clears it before either window is destroyed.
    CODTooltip* m_pTip = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (m_pTip)
            m_pTip->RelayEvent(msg);
        // Relaying does not consume the message: it still takes the base class's normal path,
        // whatever the tip did with it.
        return CWnd::PreTranslateMessage(msg);
    }
};

// Joins one owner window and one tip holding a single whole-window tool. The tests move the mouse,
// advance the clock and then read the tip's state, its window rectangle or screen pixels.
class ODTooltipWindow : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        // The hook makes the pumps walk the pre-translation tree, which is how messages reach
        // TipOwner::PreTranslateMessage. It is global to the display, so TearDown removes it
        // again.
        host::display::SetPreTranslateHook(&CWnd::WalkPreTranslateTree);
        // For WM_ERASEBKGND wParam carries the device context. The 2000-pixel square covers the
        // whole 1024 x 768 owner, and the TRUE result reports the background as erased.
        m_owner.m_fnHandler = [](UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
            if (msg != WM_ERASEBKGND)
                return false;
            HBRUSH b = CreateSolidBrush(kBack);
            RECT rc { 0, 0, 2000, 2000 };
            FillRect(reinterpret_cast<HDC>(wParam), &rc, b);
            DeleteObject(b);
            *result = TRUE;
            return true;
        };
        ASSERT_TRUE(m_owner.Make(0, 0, 1024, 768));
        ::SetActiveWindow(m_owner.m_hWnd);
        m_owner.m_pTip = &m_tip;
        ASSERT_TRUE(m_tip.Create(&m_owner, TRUE));
        // A 100 x 20 text: a rule of 100 pixels in a 20-pixel font.
        LOGFONT lf = ODDefaultLogFont(-20);
        m_tip.SetFont(&lf);
        ASSERT_TRUE(m_tip.AddTool(&m_owner, "<hr>"));
        Pump();
    }
    void TearDown() override
    {
        m_owner.m_pTip = nullptr;
        host::display::SetPreTranslateHook(nullptr);
        m_tip.DestroyWindow();
        m_owner.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    bool Shown() const { return ::IsWindowVisible(m_tip.m_hWnd) != FALSE; }
    CRect TipRect() const
    {
        CRect rc;
        ::GetWindowRect(m_tip.m_hWnd, &rc);
        return rc;
    }
    // Rests the mouse at the point until the tip is up.
    void ShowAt(int x, int y)
    {
        // The move starts the wait and 500 ms is exactly its length, so the tip is up on return if
        // the point yields one.
        Move(x, y);
        host::display::AdvanceClock(500);
    }
    TipOwner m_owner;
    CODTooltip m_tip;
};

TEST_F(ODTooltipWindow, ShowsAfterTheMouseRestsAndHidesOnItsTimers)
{
    Move(300, 300);
    host::display::AdvanceClock(250);
    Move(310, 300); // moving again restarts the wait
    // 450 ms after the second move but 700 ms after the first: without the restart the tip would
    // have been up already.
    host::display::AdvanceClock(450);
    EXPECT_FALSE(Shown());
    host::display::AdvanceClock(50);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(m_tip.GetShownTool(), 0);
    // A move to the same point changes nothing; another point restarts the tip (behaviour 1).
    MSG same {};
    same.hwnd = m_owner.m_hWnd;
    same.message = WM_MOUSEMOVE;
    // The same point as the last Move, handed straight to RelayEvent without going through a pump.
    same.pt = POINT { 310, 300 };
    m_tip.RelayEvent(&same);
    EXPECT_TRUE(Shown());
    // The tip stays for 5000 ms: it is still up after 4999 and goes with the next millisecond.
    host::display::AdvanceClock(4999);
    EXPECT_TRUE(Shown());
    host::display::AdvanceClock(1);
    EXPECT_FALSE(Shown());

    // Behaviour 0x10 keeps it up.
    m_tip.SetBehaviour(CODTooltip::BEHAVE_NO_AUTOPOP | CODTooltip::BEHAVE_RESTART);
    ShowAt(320, 300);
    ASSERT_TRUE(Shown());
    // Well past the 5000 ms that hid the tip above.
    host::display::AdvanceClock(8000);
    EXPECT_TRUE(Shown());
    // A key hides it.
    host::display::InjectKey('A', true);
    host::display::InjectKey('A', false);
    // The tip learns of the key only when the pump relays the queued messages.
    Pump();
    EXPECT_FALSE(Shown());
}

TEST_F(ODTooltipWindow, AClickCancelsAPendingShow)
{
    Move(300, 300);
    // 200 of the 500 ms wait have passed when the button goes down. The 1000 ms afterwards would
    // cover the rest of the wait and a whole new one.
    host::display::AdvanceClock(200);
    Button(true, 300, 300);
    Button(false, 300, 300);
    host::display::AdvanceClock(1000);
    EXPECT_FALSE(Shown());
}

TEST_F(ODTooltipWindow, OneToolPerWindowAndTextUpdatesById)
{
    // SetUp already registered the owner window, so this replaces that record and the count stays
    // 1.
    ASSERT_TRUE(m_tip.AddTool(&m_owner, "second", nullptr, 7));
    EXPECT_EQ(m_tip.GetToolCount(), 1);
    ODTooltipTool tool;
    ASSERT_TRUE(m_tip.GetTool(0, tool));
    EXPECT_STREQ(tool.strText, "second");
    // No tool has id 8, so the text stays as it was.
    m_tip.UpdateTipText("third", nullptr, 8);
    m_tip.GetTool(0, tool);
    EXPECT_STREQ(tool.strText, "second");
    m_tip.UpdateTipText("third", nullptr, 7);
    m_tip.GetTool(0, tool);
    EXPECT_STREQ(tool.strText, "third");
    EXPECT_EQ(m_tip.FindToolById(7), 0);
    // A replaced record gives up its icon unless the new one keeps it.
    std::vector<uint32_t> px(16 * 16, 0xFF0000FFu);
    HICON first = host::CreateIconFromPixels(16, 16, px.data());
    HICON second = host::CreateIconFromPixels(16, 16, px.data());
    ASSERT_TRUE(m_tip.AddTool(&m_owner, "icon", first, nullptr, 7, nullptr));
    ASSERT_TRUE(m_tip.AddTool(&m_owner, "same icon", first, nullptr, 7, nullptr));
    // The icon's size serves as a probe of its life: 16 while the icon exists, 0 once it is
    // destroyed. Re-adding the tool with the same icon must therefore not destroy it.
    EXPECT_EQ(CODTooltip::GetIconSize(first).cx, 16);
    ASSERT_TRUE(m_tip.AddTool(&m_owner, "third", second, nullptr, 7, nullptr));
    EXPECT_EQ(CODTooltip::GetIconSize(first).cx, 0);
    EXPECT_EQ(CODTooltip::GetIconSize(second).cx, 16);
    EXPECT_EQ(m_tip.FindTool(&m_owner), 0);
    // A tool of a child's rectangle is found before the parent's whole-window tool.
    skin_test::CParentWnd child;
    ASSERT_TRUE(child.MakeChild(&m_owner, CRect(100, 100, 200, 200), 5));
    RECT part { 0, 0, 50, 50 };
    // The rectangle is in the child's coordinates: 0 to 50 there is 100 to 150 in the owner, so
    // (120, 120) hits it.
    ASSERT_TRUE(m_tip.AddTool(&child, "child", &part, 5));
    POINT pt { 120, 120 };
    EXPECT_EQ(m_tip.HitTest(pt), 1);
    EXPECT_EQ(pt.x, 120); // the owner sits at the screen's origin
    pt = POINT { 180, 180 };
    // (180, 180) lies in the child but outside its tool's rectangle. The child hides the owner's
    // tool there, so the result is -1 and not 0.
    EXPECT_EQ(m_tip.HitTest(pt), -1);
    pt = POINT { 400, 400 };
    EXPECT_EQ(m_tip.HitTest(pt), 0);
    child.DestroyWindow();
}

TEST_F(ODTooltipWindow, TheBalloonIsSizedByItsTextAndKeptOnTheScreen)
{
    // Direction 3 (the default): below and to the right, the anchor 20 pixels under the cursor.
    ShowAt(300, 300);
    ASSERT_TRUE(Shown());
    // The body is the 100 x 20 text plus 12 pixels on each side, 124 x 44. The anchor adds 16 in
    // height, and the shadow 4 and a further 2 pixels add to both sizes: 130 x 66.
    EXPECT_EQ(TipRect().Size(), CSize(130, 66));
    EXPECT_EQ(TipRect().TopLeft(), CPoint(300 - 16, 320));
    EXPECT_EQ(m_tip.GetCurrentDirection(), 3);
    skin_test::SaveShot("od_tooltip.png");
    // Direction 2 moves by the shadow offset as well.
    m_tip.SetDirection(2);
    ShowAt(500, 300);
    EXPECT_EQ(m_tip.GetCurrentDirection(), 2);
    // The anchor stands 16 pixels inside the body's right edge: the 124-pixel body runs from 392
    // to 516, which is 500 + 16.
    EXPECT_EQ(TipRect().TopLeft(), CPoint(500 + 16 - 128 + 4, 320 + 4));
    // Direction 1 at the right edge flips to 0; direction 0 at the top flips to 2.
    m_tip.SetDirection(1);
    // To the right the window would start at 994 and end at 1124, past the 1024-pixel edge.
    ShowAt(1010, 400);
    EXPECT_EQ(m_tip.GetCurrentDirection(), 0);
    EXPECT_LE(TipRect().right, 1024 + 4 + 2);
    m_tip.SetDirection(0);
    // A 66-pixel window does not fit above y = 30.
    ShowAt(400, 30);
    EXPECT_EQ(m_tip.GetCurrentDirection(), 2);
    EXPECT_GE(TipRect().top, 30);
    // Direction 0 where it fits stays, above the point.
    ShowAt(400, 400);
    EXPECT_EQ(m_tip.GetCurrentDirection(), 0);
    // Taking off the 2 extra pixels and the 4 of the shadow leaves the anchor's tip, which touches
    // the cursor's y without the 20-pixel gap used below it.
    EXPECT_EQ(TipRect().bottom - 2 - 4, 400);
}

TEST_F(ODTooltipWindow, AMarkedUpTextOverAGradient)
{
    LOGFONT lf = ODDefaultLogFont(-12);
    m_tip.SetFont(&lf);
    m_tip.UpdateTipText(
        "<b>东风</b> 碰 <cti=11>红中</cti><br><hr=80%><br><ct=0x808000>摸牌</ct>\t<u>打出</u>", nullptr, 0);
    m_tip.SetColor(CODTooltip::COLOR_BK_BEGIN, RGB(255, 255, 255));
    m_tip.SetColor(CODTooltip::COLOR_BK_END, RGB(250, 220, 140));
    m_tip.SetEffect(1, 2);
    ShowAt(300, 300);
    ASSERT_TRUE(Shown());
    skin_test::SaveShot("od_tooltip_markup.png");
    const CRect rc = TipRect();
    // Left to right from white to the end colour.
    EXPECT_GT(GetBValue(At(rc.left + 3, rc.bottom - 12)), 240);
    // The window ends 6 pixels beyond the body, so this point is 3 pixels inside the body's right
    // edge, mirroring the left sample. Both lie in the margin under the text.
    const COLORREF right = At(rc.right - 9, rc.bottom - 12);
    // Blue falls from 255 to 140 across the body while red only falls from 255 to 250, so the two
    // channels together tell the end colour from mere darkening.
    EXPECT_LT(GetBValue(right), 160);
    EXPECT_GT(GetRValue(right), 245);
}

TEST_F(ODTooltipWindow, TheShadowDarkensWhatLiesBelow)
{
    ShowAt(300, 300);
    ASSERT_TRUE(Shown());
    const CRect rc = TipRect();
    const COLORREF shadow = m_tip.GetColor(CODTooltip::COLOR_SHADOW);
    const COLORREF darkened = kBack & shadow;
    // A black result could not be told from a shadow painted as plain black.
    ASSERT_NE(darkened, RGB(0, 0, 0));
    // Body (0, 16)-(124, 60); shadow 4 pixels right and down.
    EXPECT_EQ(At(rc.left + 127, rc.top + 40), darkened);
    // Row 5 is beside the anchor, above the body and its shadow, so the owner shows through.
    EXPECT_EQ(At(rc.left + 127, rc.top + 5), kBack);
    EXPECT_EQ(At(rc.left - 1, rc.top + 40), kBack);
    EXPECT_EQ(At(rc.left, rc.top + 40), m_tip.GetColor(CODTooltip::COLOR_BORDER));
    EXPECT_EQ(At(rc.left + 60, rc.top + 40), m_tip.GetColor(CODTooltip::COLOR_BK_BEGIN));
}

TEST_F(ODTooltipWindow, TheNotifyWindowMayChangeTheText)
{
    int seen = 0;
    // This replaces the handler from SetUp, so the owner no longer paints kBack here.
    m_owner.m_fnHandler = [&seen](UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg != WM_NOTIFY)
            return false;
        auto* n = reinterpret_cast<ODTooltipNotify*>(lParam);
        if (n->hdr.code != CODTooltip::NOTIFY_SHOW)
            return false;
        ++seen;
        // The point arrives already moved 20 pixels below the cursor, and the handler may change
        // it before the tip is placed.
        EXPECT_EQ(n->pt->y, 320);
        n->ti->strText = "<hr=40>";
        n->pt->x += 100;
        return true;
    };
    m_tip.SetNotify(TRUE);
    ShowAt(300, 300);
    EXPECT_EQ(seen, 1);
    // The 40-pixel rule makes the width 40 + 24 + 4 + 2 = 70, so the size is worked out after the
    // handler has run.
    EXPECT_EQ(TipRect().Size(), CSize(70, 66));
    EXPECT_EQ(TipRect().left, 400 - 16);
}

TEST_F(ODTooltipWindow, ThemeChangesReachOnlyTheEntriesTheOwnerLeftAndRepaintTheTip)
{
    // The theme table is shared by the whole class, so it is kept here and copied back at the end.
    const COLORREF saved[9] = { CODTooltip::s_crTheme[0], CODTooltip::s_crTheme[1], CODTooltip::s_crTheme[2],
        CODTooltip::s_crTheme[3], CODTooltip::s_crTheme[4], CODTooltip::s_crTheme[5], CODTooltip::s_crTheme[6],
        CODTooltip::s_crTheme[7], CODTooltip::s_crTheme[8] };
    m_tip.SetColor(CODTooltip::COLOR_LINK, RGB(1, 2, 3));
    ShowAt(300, 300);
    ASSERT_TRUE(Shown());
    const CRect rc = TipRect();
    // Each entry gets its own red value, so a colour read back names its index: 0x38 is entry 8,
    // the border, and 0x31 is entry 1, the background.
    for (int i = 0; i < 9; ++i)
        CODTooltip::s_crTheme[i] = RGB(0x30 + i, 0x70, 0xF0);
    CODTooltip::s_crTheme[7] = RGB(0xF0, 0x0F, 0xFF); // the shadow
    ::SendMessage(m_tip.m_hWnd, ODGetThemeMessage(), 0, 0);
    Pump();
    EXPECT_EQ(m_tip.GetColor(CODTooltip::COLOR_LINK), RGB(1, 2, 3));
    EXPECT_EQ(m_tip.GetColor(CODTooltip::COLOR_BORDER), RGB(0x38, 0x70, 0xF0));
    EXPECT_EQ(At(rc.left, rc.top + 40), RGB(0x38, 0x70, 0xF0));
    // Channel by channel: 200 & 0xF0 = 192, 180 & 0x0F = 4, 160 & 0xFF = 160.
    EXPECT_EQ(At(rc.left + 127, rc.top + 40), kBack & RGB(0xF0, 0x0F, 0xFF));
    EXPECT_EQ(At(rc.left + 60, rc.top + 40), RGB(0x31, 0x70, 0xF0));
    std::copy(std::begin(saved), std::end(saved), CODTooltip::s_crTheme);
}

TEST_F(ODTooltipWindow, TheSkinSectionSetsTheThemeColoursAndMissingKeysKeepThem)
{
    const COLORREF saved[9] = { CODTooltip::s_crTheme[0], CODTooltip::s_crTheme[1], CODTooltip::s_crTheme[2],
        CODTooltip::s_crTheme[3], CODTooltip::s_crTheme[4], CODTooltip::s_crTheme[5], CODTooltip::s_crTheme[6],
        CODTooltip::s_crTheme[7], CODTooltip::s_crTheme[8] };
    // Two notations are read: #1#2#3 gives the three channels, and a bare 255 is taken as the
    // whole colour value. The shadow has no key and keeps its colour.
    ASSERT_TRUE(od_test::StartPackageSkin(m_tmp, "[ODToolTip]\r\nColorBorder=#1#2#3\r\nColorLink=255\r\n"));
    EXPECT_EQ(CODTooltip::s_crTheme[8], RGB(1, 2, 3));
    EXPECT_EQ(CODTooltip::s_crTheme[4], 255u);
    EXPECT_EQ(CODTooltip::s_crTheme[7], saved[7]);
    std::copy(std::begin(saved), std::end(saved), CODTooltip::s_crTheme);
}

} // namespace
