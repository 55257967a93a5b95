#include "odctrl/ODScrollCtrl.h"

#include "host/user/sysinfo.h"
#include "od_fixture.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/SBContainerWnd.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr COLORREF kPaper = RGB(250, 248, 240);
constexpr COLORREF kMark = RGB(200, 30, 30);

// Draws its document: paper, a marker square at (300, 200) and ruled lines every 20 pixels; and
// notes whether a WM_SIZE arrived while its bars were being updated.
class TestScrollCtrl : public CODScrollCtrl {
    DECLARE_MESSAGE_MAP()
public:
    void OnDraw(CDC* dc) override
    {
        dc->FillSolidRect(0, 0, 2000, 2000, kPaper);
        for (int y = 0; y < 2000; y += 20)
            dc->FillSolidRect(0, y, 2000, 1, RGB(180, 200, 190));
        dc->FillSolidRect(300, 200, 10, 10, kMark);
    }
    afx_msg void OnSize(UINT type, int cx, int cy)
    {
        m_vSizesInsideUpdate.push_back(m_bInsideUpdate);
        CODScrollCtrl::OnSize(type, cx, cy);
    }
    std::vector<int> m_vSizesInsideUpdate;
};

BEGIN_MESSAGE_MAP(TestScrollCtrl, CODScrollCtrl)
ON_WM_SIZE()
END_MESSAGE_MAP()

// A derived container with a record of its own name, and one that keeps the container's record.
class DerivedContainer : public CSBContainerWnd {
    DECLARE_DYNAMIC(DerivedContainer)
};
IMPLEMENT_DYNAMIC(DerivedContainer, CSBContainerWnd)
class PlainDerivedContainer : public CSBContainerWnd { };

SCROLLINFO Info(CODScrollCtrl& c, int bar)
{
    SCROLLINFO si { sizeof si, SIF_ALL, 0, 0, 0, 0, 0 };
    c.GetScrollInfo(bar, &si, SIF_ALL);
    return si;
}

class ODScrollCtrlTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        CSBContainerWnd::s_nScrollSize = 13;
        CSBContainerWnd::s_nScrollImageId = 0;
        CODScrollCtrl::SetWheelScrollLinesForTest(3);
        ASSERT_TRUE(m_parent.Make(100, 100, 500, 400));
    }
    void TearDown() override
    {
        m_ctrl.DestroyWindow();
        m_container.DestroyWindow();
        m_parent.DestroyWindow();
        CSBContainerWnd::s_nScrollSize = 13;
        CODScrollCtrl::SetWheelScrollLinesForTest(3);
        od_test::ODTest::TearDown();
    }
    // With its own bars: a 200 x 100 client.
    void MakeOwn() { ASSERT_TRUE(m_ctrl.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, 200, 100 }, &m_parent, 1)); }
    // In a container whose free area is 200 x 100 with both bars (13 thick) shown.
    void MakeInContainer(CSBContainerWnd& container)
    {
        const RECT rc { 0, 0, 213, 113 };
        ASSERT_TRUE(container.Create(&rc, &m_parent, 2, WS_CHILD | WS_VISIBLE));
        ASSERT_TRUE(m_ctrl.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, 200, 100 }, &container, 1));
        container.m_pChild = &m_ctrl;
    }
    void Scroll(UINT msg, int code, int pos = 0) { m_ctrl.SendMessage(msg, MAKEWPARAM(code, pos), 0); }

    skin_test::CParentWnd m_parent;
    CSBContainerWnd m_container;
    TestScrollCtrl m_ctrl;
};

} // namespace

TEST_F(ODScrollCtrlTest, TheThousandByFiveHundredDocumentWithItsOwnBars)
{
    MakeOwn();
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 500 });
    EXPECT_EQ(m_ctrl.GetDevicePage().cx, 100);
    EXPECT_EQ(m_ctrl.GetDevicePage().cy, 50);
    EXPECT_EQ(m_ctrl.GetDeviceLine().cx, 10);
    EXPECT_EQ(m_ctrl.GetDeviceLine().cy, 5);
    const DWORD style = m_ctrl.GetStyle();
    EXPECT_TRUE((style & WS_HSCROLL) && (style & WS_VSCROLL));
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    const SCROLLINFO h = Info(m_ctrl, SB_HORZ), v = Info(m_ctrl, SB_VERT);
    EXPECT_EQ(h.nMin, 0);
    EXPECT_EQ(h.nMax, 999);
    EXPECT_EQ(static_cast<int>(h.nPage), 200 - sb);
    EXPECT_EQ(v.nMax, 499);
    EXPECT_EQ(static_cast<int>(v.nPage), 100 - sb);
    EXPECT_EQ(m_ctrl.GetTotalSize().cx, 1000);
    // the WM_SIZE that showing a bar causes came while updating, and changed nothing
    bool inside = false;
    for (int flag : m_ctrl.m_vSizesInsideUpdate)
        inside = inside || flag;
    EXPECT_TRUE(inside);

    // codes: line, page, thumb, top, bottom; SB_THUMBPOSITION changes nothing
    const struct {
        int code, pos, expected;
    } codes[] = {
        { SB_LINEDOWN, 0, 5 },
        { SB_PAGEDOWN, 0, 55 },
        { SB_THUMBTRACK, 300, 300 },
        { SB_THUMBPOSITION, 100, 300 },
        { SB_ENDSCROLL, 0, 300 },
        { SB_BOTTOM, 0, 500 - (100 - sb) },
        { SB_LINEUP, 0, 500 - (100 - sb) - 5 },
        { SB_TOP, 0, 0 },
        { SB_LINEUP, 0, 0 },
    };
    for (const auto& c : codes) {
        Scroll(WM_VSCROLL, c.code, c.pos);
        EXPECT_EQ(m_ctrl.GetScrollPos(SB_VERT), c.expected) << c.code;
    }
    Scroll(WM_HSCROLL, SB_BOTTOM);
    EXPECT_EQ(m_ctrl.GetScrollPos(SB_HORZ), 1000 - (200 - sb));
    EXPECT_EQ(m_ctrl.GetScrollLimit(SB_HORZ), 1000 - (200 - sb));

    // a total smaller than the client hides both bars and puts the positions back at 0
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 150, 80 });
    EXPECT_FALSE(m_ctrl.GetStyle() & (WS_HSCROLL | WS_VSCROLL));
    EXPECT_EQ(m_ctrl.GetScrollPos(SB_HORZ), 0);
    EXPECT_EQ(m_ctrl.GetScrollPos(SB_VERT), 0);
    Scroll(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(m_ctrl.GetScrollPos(SB_VERT), 0);
}

TEST_F(ODScrollCtrlTest, AHorizontalBarCanForceAVerticalOne)
{
    MakeOwn();
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    const struct {
        SIZE total;
        bool horz, vert;
    } cases[] = {
        { { 300, 90 }, true, true }, // the horizontal bar takes the height the content needed
        { { 300, 100 - sb }, true, false },
        { { 200 - sb + 1, 150 }, true, true }, // the vertical bar's width makes a horizontal one needed
        { { 200 - sb, 150 }, false, true },
        { { 200, 100 }, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total.cx << " x " << c.total.cy);
        m_ctrl.SetScrollSizes(MM_TEXT, c.total);
        EXPECT_EQ((m_ctrl.GetStyle() & WS_HSCROLL) != 0, c.horz);
        EXPECT_EQ((m_ctrl.GetStyle() & WS_VSCROLL) != 0, c.vert);
    }
}

TEST_F(ODScrollCtrlTest, ContainerBarsTakeEverything)
{
    MakeInContainer(m_container);
    m_container.ShowBar(3, TRUE);
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 500 });
    CODScrollBarCtrl* h = m_container.GetScrollBar(0);
    CODScrollBarCtrl* v = m_container.GetScrollBar(1);
    EXPECT_EQ(m_ctrl.GetScrollBar(SB_VERT), v);
    EXPECT_TRUE(h->IsWindowVisible() && v->IsWindowVisible());
    // the pages are the client extent itself
    RECT client;
    m_ctrl.GetClientRect(&client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    SCROLLINFO si { sizeof si, 0, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(v->GetScrollInfo(&si, SIF_RANGE | SIF_PAGE));
    EXPECT_EQ(si.nMax, 499);
    EXPECT_EQ(si.nPage, 100u);
    ASSERT_TRUE(h->GetScrollInfo(&si, SIF_RANGE | SIF_PAGE));
    EXPECT_EQ(si.nMax, 999);
    EXPECT_EQ(si.nPage, 200u);
    EXPECT_EQ(m_ctrl.GetBarSize(SB_VERT), 13);

    // a notification of the bar scrolls the control; nothing reaches its own bars
    v->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(m_ctrl.GetScrollPos(SB_VERT), 400);
    EXPECT_EQ(v->GetPos(), 400);
    Scroll(WM_HSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(h->GetPos(), 100);
    EXPECT_FALSE(m_ctrl.GetStyle() & (WS_HSCROLL | WS_VSCROLL));
    EXPECT_EQ(::GetScrollPos(m_ctrl.m_hWnd, SB_VERT), 0);
    SCROLLINFO own { sizeof own, SIF_ALL, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(::GetScrollInfo(m_ctrl.m_hWnd, SB_VERT, &own));
    EXPECT_EQ(own.nMax, 100); // untouched
    EXPECT_EQ(own.nPage, 0u);
    // a smaller total hides the container's bars
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 100, 50 });
    EXPECT_FALSE(v->IsWindowVisible());
    EXPECT_FALSE(h->IsWindowVisible());
    EXPECT_EQ(v->GetPos(), 0);
}

TEST_F(ODScrollCtrlTest, ADerivedContainerDoesNotCount)
{
    DerivedContainer derived;
    MakeInContainer(derived);
    EXPECT_FALSE(IsCSBContainerWnd(derived.m_hWnd));
    EXPECT_FALSE(IsCSBContainerWnd(static_cast<const CWnd*>(nullptr)));
    const PlainDerivedContainer plain;
    EXPECT_TRUE(IsCSBContainerWnd(&plain));
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 500 });
    EXPECT_EQ(m_ctrl.GetScrollBar(SB_VERT), nullptr);
    EXPECT_TRUE(m_ctrl.GetStyle() & WS_VSCROLL);
    EXPECT_EQ(Info(m_ctrl, SB_VERT).nMax, 499);
    m_ctrl.DestroyWindow();
    derived.DestroyWindow();
}

TEST_F(ODScrollCtrlTest, TheWheelScrollsLinesAtMostAPageDownward)
{
    MakeOwn();
    // line 10, page 25
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 1000 }, SIZE { 100, 25 }, SIZE { 10, 10 });
    const struct {
        UINT lines;
        UINT keys;
        short delta;
        int expected;
    } notches[] = {
        { 3, 0, -120, 25 }, // 30 pixels, cut to a page
        { 3, 0, -120, 50 },
        { 3, 0, 120, 20 }, // upward moves are not limited
        { 3, 0, 60, 0 }, // half a notch: 1.5 lines, rounded as MulDiv rounds to 2
        { 3, MK_SHIFT, -120, 0 },
        { 3, MK_CONTROL, -120, 0 },
        { WHEEL_PAGESCROLL, 0, -120, 25 },
        { WHEEL_PAGESCROLL, 0, 120, 0 },
    };
    for (const auto& n : notches) {
        SCOPED_TRACE(testing::Message() << n.lines << " " << n.keys << " " << n.delta);
        CODScrollCtrl::SetWheelScrollLinesForTest(n.lines);
        const LRESULT r = m_ctrl.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(n.keys, static_cast<WORD>(n.delta)), 0);
        EXPECT_EQ(r, (n.keys & (MK_SHIFT | MK_CONTROL)) ? 0 : 1);
        EXPECT_EQ(m_ctrl.GetScrollPos(SB_VERT), n.expected);
    }
    // a page of 50 lets a whole notch through
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 1000 }, SIZE { 100, 50 }, SIZE { 10, 10 });
    CODScrollCtrl::SetWheelScrollLinesForTest(3);
    m_ctrl.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(m_ctrl.GetScrollPos(SB_VERT), 30);
    // without a vertical bar the horizontal one moves
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 50 }, SIZE { 100, 50 }, SIZE { 10, 10 });
    m_ctrl.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(m_ctrl.GetScrollPos(SB_HORZ), 30);
}

TEST_F(ODScrollCtrlTest, PaintsItsDocumentAtTheScrollPosition)
{
    MakeOwn();
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 1000, 500 });
    Scroll(WM_HSCROLL, SB_THUMBTRACK, 295);
    Scroll(WM_VSCROLL, SB_THUMBTRACK, 195);
    Pump();
    EXPECT_EQ(At(100 + 6, 100 + 6), kMark);
    EXPECT_EQ(At(100 + 4, 100 + 4), kPaper);
    EXPECT_NE(At(100 + 16, 100 + 16), kMark);
    // redraw off: the content stays as it was
    m_ctrl.SetRedraw(FALSE);
    Scroll(WM_VSCROLL, SB_TOP);
    Pump();
    EXPECT_EQ(At(100 + 6, 100 + 6), kMark);
    m_ctrl.SetRedraw(TRUE);
    Pump();
    EXPECT_EQ(At(100 + 6, 100 + 6), kPaper);
}

TEST_F(ODScrollCtrlTest, SkinnedBarsOnScreen)
{
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    CSBContainerWnd container;
    const RECT rc { 20, 20, 260, 200 };
    ASSERT_TRUE(container.Create(&rc, &m_parent, 2, WS_CHILD | WS_VISIBLE | WS_BORDER));
    ASSERT_TRUE(m_ctrl.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, 10, 10 }, &container, 1));
    container.m_pChild = &m_ctrl;
    container.ShowBar(3, TRUE); // laid out first, so that the pages are the control's real extent
    m_ctrl.SetScrollSizes(MM_TEXT, SIZE { 800, 600 });
    Scroll(WM_VSCROLL, SB_THUMBTRACK, 150);
    Scroll(WM_HSCROLL, SB_THUMBTRACK, 300);
    // a window with its own, classic bars beside it
    TestScrollCtrl own;
    ASSERT_TRUE(own.Create(WS_CHILD | WS_VISIBLE, RECT { 280, 20, 480, 200 }, &m_parent, 3));
    own.SetScrollSizes(MM_TEXT, SIZE { 600, 400 });
    own.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), 0);
    Pump();
    CODScrollBarCtrl* v = container.GetScrollBar(1);
    RECT bar;
    v->GetWindowRect(&bar);
    EXPECT_EQ(bar.right - bar.left, 20);
    EXPECT_TRUE(v->HasPicture());
    // the jade up arrow of the skin's strip, not the system's grey
    EXPECT_NE(At(bar.left + 10, bar.top + 4), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(At(100 + 21, 100 + 21 + 5), kPaper);
    EXPECT_TRUE(skin_test::SaveShot("od_scroll_bars.png"));
    own.DestroyWindow();
    m_ctrl.DestroyWindow();
    container.DestroyWindow();
}
