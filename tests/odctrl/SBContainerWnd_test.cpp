/*
 * Puts a scroll bar container with a hosted child into a parent window and checks its layout, the
 * messages it hands on and its theme values. The fixture's handlers record the scroll and wheel
 * messages that reach the child and the senders of notifications that reach the parent; tests send
 * messages to the container or a bar and compare these records. Scroll size, picture id and
 * minimum slider size are class-wide statics, so SetUp gives them known values before a container
 * is made. MakeContainer builds container and child, and bars take up room only after ShowBar.
 */
#include "odctrl/SBContainerWnd.h"

#include "od_fixture.h"
#include "odctrl/ODCtrl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using testing_host::TempFolder;

namespace {

// The window rectangle comes in screen coordinates and is mapped to the parent's client area, so
// results do not depend on where the parent stands.
RECT RectIn(CWnd& wnd, CWnd& parent)
{
    RECT r;
    wnd.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

bool Is(const RECT& r, int l, int t, int rr, int b)
{
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}
// Zero or negative extent counts as empty, whatever the position, which is how a bar without a
// layout or a missing size box is recognised.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Owns the three nested windows and the records of what arrived at the outer and the inner one.
class SBContainerTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        // The expected rectangles below are worked out from a bar thickness of 13, and a container
        // takes the value when it is made.
        CSBContainerWnd::s_nScrollSize = 13;
        CSBContainerWnd::s_nScrollImageId = 0;
        CSBContainerWnd::s_nMinSliderSize = 8;
        m_parent.m_fnHandler = [this](UINT msg, WPARAM, LPARAM l, LRESULT*) {
            if (msg == WM_NOTIFY)
                m_vNotifyFrom.push_back(reinterpret_cast<NMHDR*>(l)->hwndFrom);
            return false;
        };
        ASSERT_TRUE(m_parent.Make(100, 100, 400, 300));
        // Recording returns false, so the child's default handling still runs; the wheel check
        // relies on that.
        m_child.m_fnHandler = [this](UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg == WM_VSCROLL || msg == WM_HSCROLL || msg == WM_MOUSEWHEEL)
                m_vChildGot.push_back({ msg, w, l });
            return false;
        };
    }
    void TearDown() override
    {
        // the tests' handlers may hold their own locals
        m_parent.m_fnHandler = nullptr;
        m_child.m_fnHandler = nullptr;
        // Innermost first, so each window is destroyed while its parent still exists.
        m_child.DestroyWindow();
        m_container.DestroyWindow();
        m_parent.DestroyWindow();
        // Tests that load a skin leave 16 or 20 here.
        CSBContainerWnd::s_nScrollSize = 13;
        od_test::ODTest::TearDown();
    }
    // A 200 x 150 container at (10, 10) of the parent with a child window hosted.
    void MakeContainer(DWORD exStyle = 0)
    {
        const RECT rc { 10, 10, 210, 160 };
        ASSERT_TRUE(m_container.Create(&rc, &m_parent, 5, WS_CHILD | WS_VISIBLE));
        // Set before any ShowBar call, so the first layout already sees the style.
        if (exStyle)
            SetWindowLong(m_container.m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
        ASSERT_TRUE(m_child.MakeChild(&m_container, RECT { 0, 0, 50, 50 }, 9));
        // The container lays out and forwards to the window named here, and the assignment alone
        // moves nothing: the child keeps its 50 x 50 rectangle until a bar is shown.
        m_container.m_pChild = &m_child;
    }
    struct Got {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };

    skin_test::CParentWnd m_parent;
    CSBContainerWnd m_container;
    skin_test::CParentWnd m_child;
    std::vector<Got> m_vChildGot;
    std::vector<HWND> m_vNotifyFrom;
};

} // namespace

TEST_F(SBContainerTest, LayoutOfTheBarsAndTheHostedControl)
{
    MakeContainer();
    CODScrollBarCtrl* h = m_container.GetScrollBar(0);
    CODScrollBarCtrl* v = m_container.GetScrollBar(1);
    ASSERT_TRUE(h && v && m_container.GetScrollBar(2) == nullptr);
    // A bar's control id is 0xEA00 plus its number: 0 is horizontal, 1 vertical.
    EXPECT_EQ(GetDlgCtrlID(h->m_hWnd), 0xEA00);
    EXPECT_EQ(GetDlgCtrlID(v->m_hWnd), 0xEA01);
    EXPECT_TRUE(GetWindowLong(m_container.m_hWnd, GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(m_container.m_hWnd, "SBContainer")), 0x100Du);
    // right after creation nothing is laid out
    EXPECT_TRUE(Empty(RectIn(*v, m_container)));
    EXPECT_TRUE(Is(RectIn(m_child, m_container), 0, 0, 50, 50));

    // only the vertical bar: the full height on the right, no size box
    m_container.ShowBar(0, FALSE);
    m_container.ShowBar(1, TRUE);
    // 200 - 13 = 187 is the bar's left edge, and the child gets the columns before it.
    EXPECT_TRUE(Is(RectIn(*v, m_container), 187, 0, 200, 150));
    EXPECT_TRUE(Is(RectIn(m_child, m_container), 0, 0, 187, 150));
    EXPECT_TRUE(Empty(m_container.SizeBoxRect()));

    // both: the horizontal strip stops at the vertical bar's column; a size change lays out again
    m_container.ShowBar(0, TRUE);
    // The arguments are position, width and height, so the client area is now 220 x 160. The
    // strips begin at 220 - 13 = 207 and 160 - 13 = 147, and the size box fills the corner between
    // them.
    m_container.MoveWindow(10, 10, 220, 160);
    EXPECT_TRUE(Is(RectIn(*h, m_container), 0, 147, 207, 160));
    EXPECT_TRUE(Is(RectIn(*v, m_container), 207, 0, 220, 147));
    EXPECT_TRUE(Is(RectIn(m_child, m_container), 0, 0, 207, 147));
    EXPECT_TRUE(Is(m_container.SizeBoxRect(), 207, 147, 220, 160));
    // the bar sizes of a combo's drop button
    m_container.SetBarSizes(20, 18);
    // The first size is the vertical bar's width, 220 - 20 = 200, and the second the horizontal
    // bar's height, 160 - 18 = 142.
    EXPECT_TRUE(Is(RectIn(*v, m_container), 200, 0, 220, 142));
    EXPECT_TRUE(Is(RectIn(m_child, m_container), 0, 0, 200, 142));
}

TEST_F(SBContainerTest, LeftScrollBarLayout)
{
    MakeContainer(WS_EX_LEFTSCROLLBAR);
    // 3 addresses both bars at once. The layout is mirrored: the vertical bar takes columns 0 to
    // 13, and the horizontal bar and the child start at 13.
    m_container.ShowBar(3, TRUE);
    CODScrollBarCtrl* h = m_container.GetScrollBar(0);
    CODScrollBarCtrl* v = m_container.GetScrollBar(1);
    EXPECT_TRUE(Is(RectIn(*v, m_container), 0, 0, 13, 137));
    EXPECT_TRUE(Is(RectIn(*h, m_container), 13, 137, 200, 150));
    EXPECT_TRUE(Is(RectIn(m_child, m_container), 13, 0, 200, 137));
    EXPECT_TRUE(Is(m_container.SizeBoxRect(), 0, 137, 13, 150));
    // The pixel read next needs a finished paint. It is at column 1, row 138 of the container,
    // inside the size box that starts at row 137; 100 is the parent's place on the screen and 10
    // the container's in the parent.
    Pump();
    // the system's size grip under the vertical bar
    EXPECT_EQ(At(100 + 10 + 1, 100 + 10 + 138), GetSysColor(COLOR_3DFACE));
}

TEST_F(SBContainerTest, ScrollsWheelCommandsAndNotificationsAreHandedOn)
{
    MakeContainer();
    m_container.ShowBar(3, TRUE);
    CODScrollBarCtrl* v = m_container.GetScrollBar(1);
    v->SetRange(0, 99, TRUE);
    v->SetPos(20, TRUE);
    v->SendMessage(WM_KEYDOWN, VK_END, 0);
    ASSERT_EQ(m_vChildGot.size(), 1u);
    EXPECT_EQ(m_vChildGot[0].msg, static_cast<UINT>(WM_VSCROLL));
    // The end position is 90 and not 99, because a scroll bar stops at maximum - page + 1; with a
    // page of 10 that is 99 - 10 + 1.
    EXPECT_EQ(m_vChildGot[0].w, MAKEWPARAM(SB_BOTTOM, 90));
    // A zero lParam is what a window gets from its own standard scroll bars, so the child need not
    // know that a separate control sent this.
    EXPECT_EQ(m_vChildGot[0].l, 0);

    m_vChildGot.clear();
    const struct {
        UINT keys;
        // Shift and Control keep the wheel from the child, while a held mouse button does not.
        bool passed;
    } wheels[] = { { 0, true }, { MK_LBUTTON, true }, { MK_SHIFT, false }, { MK_CONTROL, false } };
    for (const auto& w : wheels) {
        m_vChildGot.clear();
        m_container.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(w.keys, static_cast<WORD>(-120)), MAKELPARAM(150, 160));
        ASSERT_EQ(m_vChildGot.size(), w.passed ? 1u : 0u) << w.keys;
        if (w.passed) {
            EXPECT_EQ(m_vChildGot[0].w, MAKEWPARAM(w.keys, static_cast<WORD>(-120)));
            EXPECT_EQ(m_vChildGot[0].l, MAKELPARAM(150, 160));
        }
    }

    // the test's child leaves the wheel to its default handling, which hands it to its parent: it
    // reaches the child once and goes on to the container's parent
    int parentWheels = 0;
    // Replaces the recorder from SetUp, so it has to go on recording notifications for the checks
    // further down.
    m_parent.m_fnHandler = [&](UINT msg, WPARAM, LPARAM l, LRESULT*) {
        parentWheels += msg == WM_MOUSEWHEEL;
        if (msg == WM_NOTIFY)
            m_vNotifyFrom.push_back(reinterpret_cast<NMHDR*>(l)->hwndFrom);
        return false;
    };
    m_vChildGot.clear();
    m_container.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(m_vChildGot.size(), 1u);
    EXPECT_EQ(parentWheels, 1);

    // the hosted control's commands and notifications reach the container's parent
    m_child.SendMessage(WM_NULL);
    ::SendMessage(m_container.m_hWnd, WM_COMMAND, MAKEWPARAM(9, 5), reinterpret_cast<LPARAM>(m_child.m_hWnd));
    ASSERT_EQ(m_parent.m_vCommands.size(), 1u);
    EXPECT_EQ(m_parent.m_vCommands[0], MAKEWPARAM(9, 5));
    NMHDR fromChild { m_child.m_hWnd, 9, 123 };
    NMHDR fromBar { v->m_hWnd, 0xEA01, 124 };
    ::SendMessage(m_container.m_hWnd, WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&fromChild));
    ::SendMessage(m_container.m_hWnd, WM_NOTIFY, 0xEA01, reinterpret_cast<LPARAM>(&fromBar));
    // Only the child's notification arrives; the bar's own stays in the container.
    ASSERT_EQ(m_vNotifyFrom.size(), 1u);
    EXPECT_EQ(m_vNotifyFrom[0], m_child.m_hWnd);
}

TEST_F(SBContainerTest, AThemeMessageWithScrollSize16LaysOutAgain)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "skin"));
    {
        // The resource library is copied into the folder that gets the ini file, so the skin loads
        // from the temporary folder alone.
        std::ifstream in(od_test::DefaultSkinDir() + "/ODCtrlRes.dll", std::ios::binary);
        std::ofstream out(m_tmp / "skin/ODCtrlRes.dll", std::ios::binary);
        out << in.rdbuf();
    }
    MakeContainer();
    m_container.ShowBar(3, TRUE);
    CODScrollBarCtrl* v = m_container.GetScrollBar(1);
    EXPECT_EQ(RectIn(*v, m_container).right - RectIn(*v, m_container).left, 13);
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "skin/skin.ini", "[SBContainer]\nScrollSize=16\nMinSliderSize=10\n"));
    ASSERT_TRUE(ODInitialize("skin\\skin.ini", 1));
    EXPECT_EQ(CSBContainerWnd::s_nScrollSize, 16); // class-wide at once, this container at its message
    // The bars keep their old size until the theme message reaches their container.
    EXPECT_EQ(v->GetArrowSize(), 13);
    m_container.SendMessage(ODGetThemeMessage());
    EXPECT_EQ(v->GetArrowSize(), 16);
    // 200 - 16 = 184 and 150 - 16 = 134.
    EXPECT_TRUE(Is(RectIn(*v, m_container), 184, 0, 200, 134));
    EXPECT_TRUE(Is(RectIn(m_child, m_container), 0, 0, 184, 134));
    v->SetRange(0, 99, TRUE);
    // With page 0 there is no proportional length left, so the 10 must come from MinSliderSize,
    // against the 8 set in SetUp.
    v->SetPage(0, TRUE);
    EXPECT_EQ(v->SliderLength(), 10);
}

TEST_F(SBContainerTest, TheirLoadersFillTheirSlots)
{
    const struct {
        int slot;
        ODThemeLoader loader;
    } slots[] = {
        { ODSLOT_NCMGRWND, &CODNcMgrWnd::LoadTheme },
        { ODSLOT_SBCONTAINER, &CSBContainerWnd::LoadTheme },
        { ODSLOT_SCROLLBAREX, &CODScrollBarCtrl::LoadTheme },
    };
    for (const auto& s : slots) {
        // Setting a loader returns the one held before. Getting the same function back shows that
        // the slot was already filled, and the call leaves it as it was.
        const ODThemeLoader held = ODSetThemeLoader(s.slot, s.loader);
        EXPECT_EQ(held, s.loader) << s.slot;
    }
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    EXPECT_EQ(CSBContainerWnd::s_nScrollSize, 20);
    EXPECT_EQ(CSBContainerWnd::s_nScrollImageId, 110);
    EXPECT_EQ(CODNcMgrWnd::s_crBorder, RGB(26, 104, 84));
    EXPECT_EQ(CODScrollBarCtrl::s_nFixedSliderSize, -1);
    // a container made now takes the skin's picture and sizes
    MakeContainer();
    m_container.ShowBar(3, TRUE);
    EXPECT_TRUE(m_container.GetScrollBar(0)->HasPicture());
    EXPECT_TRUE(m_container.GetScrollBar(1)->HasPicture());
    EXPECT_EQ(m_container.GetVertBarWidth(), 20);
    // TearDown puts back only the scroll size, so the other values taken from the skin are reset
    // here.
    CODNcMgrWnd::s_crBorder = 0xFF0000;
    CSBContainerWnd::s_nScrollImageId = 0;
}

// The hosted control reaches the two bars through the container by bar number; any other number
// reads 0 and changes nothing. Sizes and the redraw switch go to both bars.
TEST_F(SBContainerTest, PassThroughsReachTheBarOfTheirNumber)
{
    MakeContainer();
    CODScrollBarCtrl* bars[2] = { m_container.GetScrollBar(0), m_container.GetScrollBar(1) };
    ASSERT_NE(nullptr, bars[0]);
    ASSERT_NE(nullptr, bars[1]);
    for (int bar : { 0, 1 }) {
        // The maximum and, below, the position differ by bar, 90 and 20 against 91 and 21, so a
        // call that reached the wrong bar would show.
        SCROLLINFO si { sizeof si, SIF_ALL, 0, 90 + bar, 10, 0, 0 };
        EXPECT_TRUE(m_container.SetBarInfo(bar, &si, FALSE));
        m_container.SetBarPos(bar, 20 + bar, FALSE);
        EXPECT_EQ(20 + bar, m_container.GetBarPos(bar));
        int lo = -1, hi = -1;
        EXPECT_TRUE(m_container.GetBarRange(bar, &lo, &hi));
        EXPECT_EQ(0, lo);
        EXPECT_EQ(90 + bar, hi);
        // The mask in the structure is 0; the one passed as the argument selects what is filled
        // in.
        SCROLLINFO got { sizeof got, 0, 0, 0, 0, 0, 0 };
        EXPECT_TRUE(m_container.GetBarInfo(bar, &got, SIF_ALL));
        EXPECT_EQ(10u, got.nPage);
        EXPECT_EQ(20 + bar, got.nPos);
        EXPECT_EQ(20 + bar, bars[bar]->GetPos());
    }
    SCROLLINFO si { sizeof si, SIF_ALL, 0, 5, 1, 3, 0 };
    // 3 means both bars to ShowBar but is no bar number here.
    for (int bar : { -1, 2, 3 }) {
        EXPECT_EQ(0, m_container.GetBarPos(bar)) << bar;
        EXPECT_FALSE(m_container.SetBarInfo(bar, &si, FALSE)) << bar;
        EXPECT_FALSE(m_container.GetBarInfo(bar, &si, SIF_ALL)) << bar;
    }
    // The rejected calls carried position 3, and neither bar took it.
    EXPECT_EQ(20, bars[0]->GetPos());
    EXPECT_EQ(21, bars[1]->GetPos());

    // The horizontal bar's size comes first here, unlike in SetBarSizes, where the vertical bar's
    // width does.
    m_container.SetArrowSizes(11, 12);
    EXPECT_EQ(11, bars[0]->GetArrowSize());
    EXPECT_EQ(12, bars[1]->GetArrowSize());
}
