#include "odctrl/ODTxtMov.h"

#include "host/base/time.h"
#include "host/sys/event.h"
#include "od_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

constexpr COLORREF kPlain = RGB(255, 255, 0);
constexpr COLORREF kHotPlain = RGB(255, 128, 0);
constexpr COLORREF kLinkColour = RGB(0, 255, 255);
constexpr COLORREF kLinkHot = RGB(255, 0, 255);
constexpr COLORREF kVisitedColour = RGB(0, 255, 0);
constexpr UINT kTimer = 77;

// The moving text drawn by an owner window at (100, 100) into its rectangle (0, 0, 200, 20),
// stepped on the owner's timer.
class ODTxtMovTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        m_txt.SetColor(CODTxtMov::kNormal, kPlain);
        m_txt.SetColor(CODTxtMov::kFocus, kHotPlain);
        m_txt.SetColor(CODTxtMov::kLink, kLinkColour);
        m_txt.SetColor(CODTxtMov::kLinkFocus, kLinkHot);
        m_txt.SetColor(CODTxtMov::kVisited, kVisitedColour);
        m_owner.m_fnHandler = [this](UINT msg, WPARAM w, LPARAM, LRESULT* r) {
            if (msg == WM_PAINT) {
                PAINTSTRUCT ps;
                CDC* dc = CDC::FromHandle(BeginPaint(m_owner.m_hWnd, &ps));
                dc->FillSolidRect(0, 0, 300, 60, RGB(0, 0, 0));
                m_txt.Draw(dc, &m_rc);
                EndPaint(m_owner.m_hWnd, &ps);
                ++m_nPaints;
                *r = 0;
                return true;
            }
            if (msg == WM_TIMER && w == kTimer) {
                m_txt.Step();
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        m_txt.SetRunning(FALSE);
        m_owner.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    void MakeOwner()
    {
        ASSERT_TRUE(m_owner.Make(100, 100, 300, 60));
        m_txt.SetOwner(&m_owner, kTimer, TRUE);
        Pump();
    }
    // The columns of the owner's band 0..20 that hold pixels of the colour.
    static std::set<int> Ink(COLORREF colour, int top = 100, int bottom = 120)
    {
        std::set<int> xs;
        for (int x = 100; x < 300; ++x)
            for (int y = top; y < bottom; ++y)
                if (At(x, y) == colour)
                    xs.insert(x - 100);
        return xs;
    }
    static std::set<int> Shifted(const std::set<int>& xs, int by, int limit = 200)
    {
        std::set<int> r;
        for (int x : xs)
            if (x + by >= 0 && x + by < limit)
                r.insert(x + by);
        return r;
    }

    CODTxtMov m_txt;
    skin_test::CParentWnd m_owner;
    RECT m_rc { 0, 0, 200, 20 };
    int m_nPaints = 0;
};

} // namespace

TEST_F(ODTxtMovTest, TextsAreCutIntoRowsAtLineBreaks)
{
    m_txt.SetText("ab\n\ncd");
    ASSERT_EQ(m_txt.GetRowCount(), 3);
    TxtMovItem item;
    m_txt.GetItem(1, 0, item);
    EXPECT_STREQ(item.strText, " ");
    m_txt.GetItem(2, 0, item);
    EXPECT_STREQ(item.strText, "cd");
    EXPECT_EQ(item.nFlags, TxtMovItem::kPlain);

    m_txt.SetText("ab\n");
    ASSERT_EQ(m_txt.GetRowCount(), 2);
    m_txt.GetItem(1, 0, item);
    EXPECT_STREQ(item.strText, "");
    m_txt.SetText("");
    EXPECT_EQ(m_txt.GetRowCount(), 1);

    // rows and items out of range are ignored
    m_txt.AddItem(5, "x", "", "", 0);
    item.strText = "kept";
    m_txt.GetItem(0, 3, item);
    EXPECT_STREQ(item.strText, "kept");
    item.strLink = "http://a";
    m_txt.SetItem(0, 0, item);
    TxtMovItem back;
    m_txt.GetItem(0, 0, back);
    EXPECT_STREQ(back.strText, "kept");
    EXPECT_EQ(m_txt.GetItemCount(0), 1);
}

TEST_F(ODTxtMovTest, AStillRowIsDrawnOnceAtItsAlignedPlace)
{
    MakeOwner();
    const struct {
        int align;
        int left; // where the ink may start, relative to the row's width w: 0, (200 - w) / 2, 200 - w
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 } };
    for (const auto& c : cases) {
        m_txt.SetDefaultRow(0, c.align);
        m_txt.SetText("WW");
        m_owner.Invalidate();
        Pump();
        const int w = m_txt.GetRowWidth(0);
        ASSERT_GT(w, 0);
        const int left = c.left == 0 ? 0 : c.left == 1 ? (200 - w) / 2 : 200 - w;
        const std::set<int> ink = Ink(kPlain);
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(*ink.begin(), left) << c.align;
        EXPECT_LT(*ink.rbegin(), left + w) << c.align;
    }
}

TEST_F(ODTxtMovTest, RowsWrapSeamlesslyAfterTheirCycleUnderTheTestClock)
{
    MakeOwner();
    const struct {
        const char* text;
        int gap;
    } cases[] = { { "Hi", 20 }, { "A row of text wider than the two hundred pixels of the band", 30 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_txt.SetText(c.text);
        m_owner.Invalidate();
        Pump();
        const int w = m_txt.GetRowWidth(0);
        // a gap that makes the cycle a whole number of 4-pixel steps
        const int gap = c.gap + (4 - (std::max(w, 200) + c.gap) % 4) % 4;
        const int cycle = std::max(w, 200) + gap;
        m_txt.SetRowSpeed(0, 4.0f, gap);
        const std::set<int> at0 = Ink(kPlain);
        ASSERT_FALSE(at0.empty());
        // the columns a shifted picture is compared in: those the first picture covers
        auto within = [](const std::set<int>& xs, int from, int to) {
            std::set<int> r;
            for (int x : xs)
                if (x >= from && x < to)
                    r.insert(x);
            return r;
        };
        m_txt.SetRunning(TRUE);
        host::display::AdvanceClock(25 * 5);
        EXPECT_EQ(m_txt.GetRowOffset(0), 20.0f);
        EXPECT_EQ(Ink(kPlain), Shifted(at0, 20));
        // eight pixels before the cycle ends, the second copy stands eight pixels left of the start
        host::display::AdvanceClock(25 * (cycle / 4 - 2 - 5));
        EXPECT_EQ(m_txt.GetRowOffset(0), static_cast<float>(cycle - 8));
        EXPECT_EQ(within(Ink(kPlain), 0, 192), Shifted(at0, -8));
        // a full cycle on, the row stands where it started, and the next step starts it again
        host::display::AdvanceClock(25 * 2);
        EXPECT_EQ(m_txt.GetRowOffset(0), static_cast<float>(cycle));
        EXPECT_EQ(Ink(kPlain), at0);
        host::display::AdvanceClock(25);
        EXPECT_EQ(m_txt.GetRowOffset(0), 0.0f);
        m_txt.SetRunning(FALSE);
        host::display::AdvanceClock(25 * 4);
        EXPECT_EQ(m_txt.GetRowOffset(0), 0.0f);
    }
}

TEST_F(ODTxtMovTest, LinksAreUnderlinedHotUnderTheMouseAndVisitedWhenMarked)
{
    MakeOwner();
    const int row = m_txt.AddRow(0, 0, 0.0f, 0);
    m_txt.AddItem(row, "plain", "", "", 0);
    m_txt.AddItem(row, "link", "http://example.com/", "the tip", 10);
    m_owner.Invalidate();
    Pump();
    const std::set<int> plain = Ink(kPlain), link = Ink(kLinkColour);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(link.empty());
    EXPECT_LT(*plain.rbegin(), *link.begin());
    // the underline: one row of the link's colour under its whole width, none under the plain text
    auto longestRun = [](COLORREF colour) {
        int best = 0;
        for (int y = 100; y < 120; ++y) {
            int run = 0;
            for (int x = 100; x < 300; ++x) {
                run = At(x, y) == colour ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
        return best;
    };
    EXPECT_GE(longestRun(kLinkColour), *link.rbegin() - *link.begin());
    EXPECT_LT(longestRun(kPlain), 10);

    CString out;
    EXPECT_FALSE(m_txt.GetHotText(out, 1)); // the mouse is not inside
    POINT over { *link.begin() + 2, 8 };
    m_txt.SetMouse(TRUE, &over);
    Pump();
    EXPECT_TRUE(Ink(kLinkColour).empty());
    EXPECT_EQ(Ink(kLinkHot), link);
    ASSERT_TRUE(m_txt.GetHotText(out, 1));
    EXPECT_STREQ(out, "http://example.com/");
    ASSERT_TRUE(m_txt.GetHotText(out, 2));
    EXPECT_STREQ(out, "the tip");
    ASSERT_TRUE(m_txt.GetHotText(out, 0));
    EXPECT_STREQ(out, "link");

    m_txt.MarkHotVisited();
    m_owner.Invalidate();
    Pump();
    EXPECT_EQ(Ink(kVisitedColour), link); // visited wins over hot
    // plain text under the mouse takes the focus colour and cannot be visited
    POINT overPlain { *plain.begin() + 1, 8 };
    m_txt.SetMouse(TRUE, &overPlain);
    Pump();
    EXPECT_EQ(Ink(kHotPlain), plain);
    m_txt.MarkHotVisited();
    m_owner.Invalidate();
    Pump();
    EXPECT_EQ(Ink(kHotPlain), plain);
    m_txt.SetMouse(FALSE, nullptr);
    Pump();
    EXPECT_FALSE(m_txt.GetHotText(out, 0));
    EXPECT_EQ(Ink(kPlain), plain);
}

TEST_F(ODTxtMovTest, ThemeColoursReachObjectsThatDidNotSetTheirOwn)
{
    const COLORREF saved = CODTxtMov::s_crTheme[CODTxtMov::kLink];
    CODTxtMov fresh;
    EXPECT_EQ(fresh.GetColor(CODTxtMov::kVisited), CODTxtMov::s_crTheme[CODTxtMov::kVisited]);
    CODTxtMov::s_crTheme[CODTxtMov::kLink] = RGB(1, 2, 3);
    fresh.ApplyTheme();
    m_txt.ApplyTheme();
    EXPECT_EQ(fresh.GetColor(CODTxtMov::kLink), RGB(1, 2, 3));
    EXPECT_EQ(m_txt.GetColor(CODTxtMov::kLink), kLinkColour);
    CODTxtMov::s_crTheme[CODTxtMov::kLink] = saved;
}

TEST_F(ODTxtMovTest, TheOwnerRepaintsTheNonClientAreaInFrameMode)
{
    int ncPaints = 0;
    auto paint = m_owner.m_fnHandler;
    m_owner.m_fnHandler = [&](UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
        if (msg == WM_NCPAINT)
            ++ncPaints;
        return paint(msg, w, l, r);
    };
    ASSERT_TRUE(m_owner.Make(100, 100, 300, 60));
    m_txt.SetOwner(&m_owner, kTimer, FALSE);
    m_txt.SetText("x");
    m_txt.SetRowSpeed(0, 1.0f, 0);
    Pump();
    ncPaints = 0;
    m_txt.SetRunning(TRUE);
    host::display::AdvanceClock(25 * 3);
    EXPECT_EQ(ncPaints, 3);
    EXPECT_EQ(m_txt.GetRowOffset(0), 3.0f);
    m_owner.m_fnHandler = paint;
}

namespace {

// Steps of an ownerless text: each waits until the thread sits in its timed wait, moves the test
// clock by one period and waits until the step is done.
bool StepThread(CODTxtMov& txt, int steps, float speed)
{
    using namespace std::chrono;
    for (int i = 0; i < steps; ++i) {
        const float want = txt.GetRowOffset(0) + speed;
        const auto until = steady_clock::now() + seconds(5);
        while (host::EventWaiters(txt.GetWakeEvent()) < 1) {
            if (steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(microseconds(200));
        }
        host::AdvanceTestClock(static_cast<uint64_t>(txt.GetStepPeriod()));
        while (txt.GetRowOffset(0) != want) {
            if (steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(microseconds(200));
        }
    }
    return true;
}

class ODTxtMovConcurrency : public ODTxtMovTest { };

} // namespace

TEST_F(ODTxtMovConcurrency, WithoutAnOwnerWindowAThreadStepsOnTheTestClockAndEndsAtOnce)
{
    m_txt.SetText("moving");
    m_txt.SetRowSpeed(0, 2.0f, 0);
    m_txt.SetOwner(&m_owner, kTimer, TRUE); // not yet a window
    m_txt.SetRunning(TRUE);
    ASSERT_TRUE(m_txt.IsRunning());
    ASSERT_TRUE(m_txt.IsOnOwnThread());
    ASSERT_TRUE(StepThread(m_txt, 3, 2.0f));
    EXPECT_EQ(m_txt.GetRowOffset(0), 6.0f);

    // the owner becomes a window: the thread's steps repaint it (queued) while it draws
    ASSERT_TRUE(m_owner.Make(100, 100, 300, 60));
    Pump();
    const int paints = m_nPaints;
    ASSERT_TRUE(StepThread(m_txt, 4, 2.0f));
    Pump();
    EXPECT_GT(m_nPaints, paints);
    EXPECT_FALSE(Ink(kPlain).empty());

    // stopping wakes the thread out of its wait: the clock does not move
    const uint64_t before = host::NowMs();
    const auto start = std::chrono::steady_clock::now();
    m_txt.SetRunning(FALSE);
    EXPECT_FALSE(m_txt.IsRunning());
    EXPECT_FALSE(m_txt.IsOnOwnThread());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(host::NowMs(), before);
    const float offset = m_txt.GetRowOffset(0);
    host::AdvanceTestClock(500);
    EXPECT_EQ(m_txt.GetRowOffset(0), offset);

    // with the owner a window now, running again uses its timer
    m_txt.SetRunning(TRUE);
    EXPECT_FALSE(m_txt.IsOnOwnThread());
    host::display::AdvanceClock(25 * 2);
    EXPECT_EQ(m_txt.GetRowOffset(0), offset + 4.0f);
}

TEST_F(ODTxtMovConcurrency, DestroyingAMovingTextEndsItsThread)
{
    auto txt = std::make_unique<CODTxtMov>();
    txt->SetText("a\nb");
    txt->SetRowSpeed(1, 1.0f, 0);
    txt->SetRunning(TRUE);
    ASSERT_TRUE(txt->IsOnOwnThread());
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    HBITMAP bmp = CreateCompatibleBitmap(mem.m_hDC, 50, 40);
    HGDIOBJ old = mem.SelectObject(bmp);
    for (int i = 0; i < 20; ++i) {
        host::AdvanceTestClock(25);
        // drawing on this thread meanwhile reads what the thread writes
        RECT rc { 0, 0, 50, 40 };
        txt->Draw(&mem, &rc);
    }
    mem.SelectObject(old);
    DeleteObject(bmp);
    txt.reset();
    SUCCEED();
}
