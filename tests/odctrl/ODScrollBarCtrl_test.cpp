#include "odctrl/ODScrollBarCtrl.h"

#include "od_fixture.h"
#include "odctrl/ODCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

struct Note {
    UINT msg;
    int code;
    int pos;
    bool operator==(const Note& o) const { return msg == o.msg && code == o.code && pos == o.pos; }
};

// A parent at (100, 100) that records the scroll notifications of its bars.
class ODScrollBarTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        CODScrollBarCtrl::s_nFixedSliderSize = -1;
        m_parent.m_fnHandler = [this](UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
                EXPECT_EQ(l, 0);
                m_notes.push_back(Note { msg, LOWORD(w), static_cast<short>(HIWORD(w)) });
            }
            return false;
        };
        ASSERT_TRUE(m_parent.Make(100, 100, 400, 300));
    }
    void TearDown() override
    {
        m_bars.clear();
        m_parent.DestroyWindow();
        CODScrollBarCtrl::s_nFixedSliderSize = -1;
        od_test::ODTest::TearDown();
    }
    // A bar 20 thick with 20-pixel arrows at (x, y) of the parent.
    CODScrollBarCtrl* Bar(bool vertical, int x = 0, int y = 0, int length = 200)
    {
        auto bar = std::make_unique<CODScrollBarCtrl>();
        const RECT rc = vertical ? RECT { x, y, x + 20, y + length } : RECT { x, y, x + length, y + 20 };
        EXPECT_TRUE(bar->Create(WS_CHILD | WS_VISIBLE | (vertical ? SBS_VERT : 0), rc, &m_parent, 77));
        bar->SetArrowSize(20);
        m_bars.push_back(std::move(bar));
        return m_bars.back().get();
    }
    int Codes(int code) const
    {
        int n = 0;
        for (const Note& note : m_notes)
            n += note.code == code;
        return n;
    }

    skin_test::CParentWnd m_parent;
    std::vector<std::unique_ptr<CODScrollBarCtrl>> m_bars;
    std::vector<Note> m_notes;
};

} // namespace

TEST_F(ODScrollBarTest, ModelAndThumbLength)
{
    const struct {
        const char* what;
        int min, max, page, pos, fixed, minSlider;
        int highest, thumbLength, thumbTop, pageAfter;
    } cases[] = {
        // channel 160 pixels from y 20
        { "range 0-9, page 10", 0, 9, 10, 5, -1, 8, 0, 160, 20, 10 },
        { "range 0-99, page 10, half way", 0, 99, 10, 45, -1, 8, 90, 16, 20 + 72, 10 },
        { "page 200 in a range of 100", 0, 99, 200, 50, -1, 8, 0, 160, 20, 200 },
        // max - page + 1 with a page of 0 lies one past the maximum
        { "page 0", 0, 99, 0, 99, -1, 8, 100, 8, 20 + 150, 0 },
        { "page 0, the container's minimum", 0, 99, 0, 0, -1, 12, 100, 12, 20, 0 },
        { "fixed slider size 20", 0, 999, 10, 990, 20, 8, 990, 20, 20 + 140, 10 },
        { "fixed 20 whatever the page", 0, 9, 5, 0, 20, 8, 5, 20, 20, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CODScrollBarCtrl::s_nFixedSliderSize = c.fixed;
        CODScrollBarCtrl* bar = Bar(true);
        bar->SetMinSliderSize(c.minSlider);
        bar->SetRange(c.min, c.max, TRUE);
        bar->SetPage(c.page, TRUE);
        bar->SetPos(c.pos, TRUE);
        EXPECT_EQ(bar->GetHighestPos() < c.min ? c.min : bar->GetHighestPos(), c.highest);
        EXPECT_EQ(bar->GetPos(), std::min(c.pos, c.highest));
        EXPECT_EQ(bar->SliderLength(), c.thumbLength);
        EXPECT_EQ(bar->ThumbRect(FALSE).top, c.thumbTop);
        SCROLLINFO si { sizeof si, 0, 0, 0, 0, 0, 0 };
        EXPECT_TRUE(bar->GetScrollInfo(&si, SIF_RANGE | SIF_PAGE));
        EXPECT_EQ(si.nMin, c.min);
        EXPECT_EQ(si.nMax, c.max);
        EXPECT_EQ(static_cast<int>(si.nPage), c.pageAfter);
        EXPECT_TRUE(bar->IsWindowVisible());
        m_bars.pop_back();
    }
    // max equal to min hides and disables the bar, and its page becomes 0
    CODScrollBarCtrl* bar = Bar(true);
    bar->SetRange(5, 5, TRUE);
    EXPECT_FALSE(bar->IsWindowVisible());
    EXPECT_FALSE(bar->IsVisibleBar());
    EXPECT_FALSE(bar->IsWindowEnabled());
    EXPECT_EQ(bar->GetPage(), 0);
    // the next range with redraw shows and enables it again
    bar->SetRange(0, 50, TRUE);
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_TRUE(bar->IsWindowEnabled());
    // the order the info is applied in: range, page, position
    SCROLLINFO si { sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 199, 20, 190, 0 };
    EXPECT_TRUE(bar->SetScrollInfo(&si, TRUE));
    EXPECT_EQ(bar->GetPos(), 180);
    si.fMask = 0;
    EXPECT_FALSE(bar->SetScrollInfo(&si, TRUE));
}

TEST_F(ODScrollBarTest, AHeldArrowRepeatsAfter430Ms)
{
    CODScrollBarCtrl* bar = Bar(true);
    bar->SetRange(0, 99, TRUE);
    bar->SetPos(40, TRUE);
    Button(true, 110, 110); // the up arrow
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0], (Note { WM_VSCROLL, SB_LINEUP, 40 }));
    host::display::AdvanceClock(430); // timer 5 only starts the repeat
    EXPECT_EQ(m_notes.size(), 1u);
    host::display::AdvanceClock(49);
    EXPECT_EQ(m_notes.size(), 1u);
    host::display::AdvanceClock(1);
    EXPECT_EQ(m_notes.size(), 2u);
    host::display::AdvanceClock(50);
    EXPECT_EQ(m_notes.size(), 3u);
    // off the arrow the repeat pauses, back on it goes on
    Move(110, 200);
    host::display::AdvanceClock(100);
    EXPECT_EQ(m_notes.size(), 3u);
    Move(112, 108);
    host::display::AdvanceClock(50);
    EXPECT_EQ(m_notes.size(), 4u);
    Button(false, 112, 108);
    host::display::AdvanceClock(500);
    EXPECT_EQ(m_notes.size(), 4u);
    EXPECT_EQ(Codes(SB_LINEUP), 4);

    // page areas of a horizontal bar: page before and after the thumb, position 0 with a range 0-9
    m_notes.clear();
    CODScrollBarCtrl* h = Bar(false, 40, 250);
    h->SetRange(0, 9, TRUE);
    h->SetSliderSize(1, 20); // a short thumb, so that both page areas exist
    EXPECT_EQ(h->HitTest(100, 10), ODSB_HIT_AFTER);
    Button(true, 140 + 100, 350 + 10);
    Button(false, 140 + 100, 350 + 10);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0], (Note { WM_HSCROLL, SB_PAGEDOWN, 0 }));
    EXPECT_EQ(h->HitTest(0, 10), ODSB_HIT_FIRST);
    EXPECT_EQ(h->HitTest(199, 10), ODSB_HIT_SECOND);
    EXPECT_EQ(h->HitTest(25, 10), ODSB_HIT_THUMB);
    EXPECT_EQ(bar->HitTest(10, 199), ODSB_HIT_SECOND + ODSB_HIT_VERTICAL);
}

TEST_F(ODScrollBarTest, DraggingSendsOnlyThumbTrackAndClamps)
{
    CODScrollBarCtrl* bar = Bar(true);
    bar->SetRange(0, 99, TRUE);
    bar->SetPos(0, TRUE);
    const RECT thumb = bar->ThumbRect(FALSE);
    Button(true, 110, 100 + thumb.top + 5);
    EXPECT_TRUE(m_notes.empty());
    Move(110, 100 + 92 + 5); // the thumb's start at half the free channel
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0], (Note { WM_VSCROLL, SB_THUMBTRACK, 45 }));
    Move(110, 1000);
    Move(110, 0);
    ASSERT_EQ(m_notes.size(), 3u);
    EXPECT_EQ(m_notes[1].pos, 90); // the highest position
    EXPECT_EQ(m_notes[2].pos, 0);
    Button(false, 110, 0);
    EXPECT_EQ(m_notes.size(), 3u);
    EXPECT_EQ(Codes(SB_THUMBTRACK), 3);
    EXPECT_EQ(bar->GetTrackPos(), 0);

    // no free channel: the track position is the minimum, and nothing divides by zero
    m_notes.clear();
    CODScrollBarCtrl* full = Bar(false, 40, 250, 60); // channel 20, fixed thumb 30
    full->SetRange(10, 99, TRUE);
    full->SetSliderSize(1, 30);
    Button(true, 140 + 30, 350 + 10);
    Move(140 + 50, 350 + 10);
    Button(false, 140 + 50, 350 + 10);
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.back(), (Note { WM_HSCROLL, SB_THUMBTRACK, 10 }));
}

TEST_F(ODScrollBarTest, WheelAndKeys)
{
    for (bool vertical : { true, false }) {
        SCOPED_TRACE(vertical);
        m_notes.clear();
        CODScrollBarCtrl* bar = Bar(vertical);
        bar->SetRange(0, 99, TRUE);
        bar->SetPos(30, TRUE);
        bar->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
        bar->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
        bar->SendMessage(WM_MOUSEWHEEL, 0, 0);
        const UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
        ASSERT_EQ(m_notes.size(), 2u);
        EXPECT_EQ(m_notes[0], (Note { msg, SB_PAGEUP, 30 }));
        EXPECT_EQ(m_notes[1], (Note { msg, SB_PAGEDOWN, 30 }));
        bar->SendMessage(WM_KEYDOWN, VK_END, 0);
        bar->SendMessage(WM_KEYDOWN, VK_END, 0); // already there: nothing
        bar->SendMessage(WM_KEYDOWN, VK_DOWN, 0); // arrows change nothing
        bar->SendMessage(WM_KEYDOWN, VK_HOME, 0);
        ASSERT_EQ(m_notes.size(), 4u);
        EXPECT_EQ(m_notes[2], (Note { msg, SB_BOTTOM, 90 }));
        EXPECT_EQ(m_notes[3], (Note { msg, SB_TOP, 0 }));
        EXPECT_EQ(bar->SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS);
        m_bars.pop_back();
    }
}

TEST_F(ODScrollBarTest, PictureCellsFromTheCellSizes)
{
    CODScrollBarCtrl* bar = Bar(true);
    bar->SetCellSizes(11, 12, 13, 14); // a, b, c, d
    auto is = [](RECT r, int x, int y, int w, int h) {
        return r.left == x && r.top == y && r.right - r.left == w && r.bottom - r.top == h;
    };
    // vertical: arrows, page, thumb caps and middle; d / 2 = 7
    EXPECT_TRUE(is(bar->GetCell(1, 0, 0), 0, 0, 13, 14));
    EXPECT_TRUE(is(bar->GetCell(1, 1, 1), 13, 14, 13, 14));
    EXPECT_TRUE(is(bar->GetCell(1, 2, 2), 39, 28, 13, 1));
    EXPECT_TRUE(is(bar->GetCell(1, 0, 3), 26, 0, 13, 7));
    EXPECT_TRUE(is(bar->GetCell(1, 1, 4), 26, 21, 13, 1));
    EXPECT_TRUE(is(bar->GetCell(1, 2, 5), 26, 35, 13, 7));
    // horizontal, from 4c = 52; a / 2 = 5
    EXPECT_TRUE(is(bar->GetCell(0, 0, 0), 52, 0, 11, 12));
    EXPECT_TRUE(is(bar->GetCell(0, 1, 1), 63, 12, 11, 12));
    EXPECT_TRUE(is(bar->GetCell(0, 2, 2), 85, 24, 1, 12));
    EXPECT_TRUE(is(bar->GetCell(0, 0, 3), 74, 0, 5, 12));
    EXPECT_TRUE(is(bar->GetCell(0, 0, 4), 79, 0, 1, 12));
    EXPECT_TRUE(is(bar->GetCell(0, 0, 5), 79, 0, 5, 12));
    // size boxes at 4 (a + c)
    EXPECT_TRUE(is(bar->GetSizeBoxCell(0), 96, 0, 13, 12));
    EXPECT_TRUE(is(bar->GetSizeBoxCell(1), 96, 12, 13, 12));
}

TEST_F(ODScrollBarTest, DrawnWithoutAPicture)
{
    CODScrollBarCtrl* bar = Bar(true);
    bar->SetRange(0, 99, TRUE);
    bar->SetChannelColor(RGB(0, 0, 200));
    bar->SetThumbColor(RGB(0, 200, 0));
    Pump();
    // the checkered channel, grey at (0, 0)
    EXPECT_EQ(At(100 + 0, 100 + 150), RGB(0x7F, 0x7F, 0x7F));
    EXPECT_EQ(At(100 + 1, 100 + 150), RGB(0, 0, 200));
    EXPECT_EQ(At(100 + 1, 100 + 151), RGB(0x7F, 0x7F, 0x7F));
    // system arrows, the thumb in its colour at the top of the channel
    EXPECT_EQ(At(100 + 10, 100 + 8), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(At(100 + 3, 100 + 3), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(At(100 + 5, 100 + 20 + 4), RGB(0, 200, 0)); // between two grip strips
    // disabled: the plain channel colour
    bar->Enable(FALSE);
    EXPECT_EQ(At(100 + 0, 100 + 150), RGB(0, 0, 200));
    // redraw off: nothing changes on screen
    bar->Enable(TRUE);
    bar->SetRedraw(FALSE);
    bar->SetChannelColor(RGB(200, 0, 0));
    EXPECT_EQ(At(100 + 1, 100 + 150), RGB(0, 0, 200));
}
