// The refused win's fan list: three rows with the scroll bar over five lines, a new showing from
// the first line, the countdown and its absence, few lines and none.
#include "award_fixture.h"
#include "drawn_fixture.h"

#include "platform/SafeFormat.h"
#include "table/ThemeManager.h"
#include "windows/DlgWinFail.h"
#include "windows/SkinScrollBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

namespace {

using award_test::AwardWindowsTest;

class WinFailTest : public AwardWindowsTest {
protected:
    CDlgWinFail* WinFail() { return dynamic_cast<CDlgWinFail*>(m_pFrame->m_pWinFailWnd); }
    // An evaluation of these fans, each listed without tiles, once.
    static EvalResult Fans(std::initializer_list<int> ids)
    {
        EvalResult e {};
        for (int id : ids)
            e.fanCount[id] = 1;
        e.fanTotal = 99;
        return e;
    }
    // The own win claim refused: the frame shows the game's evaluation.
    void RefuseOwnClaim(const EvalResult& eval)
    {
        Game()->m_evaluation = eval;
        tavktest::WinReply refused;
        refused.tileCode = 0x111;
        refused.durationMs = 2000;
        refused.handCodes
            = { 0x111, 0x112, 0x113, 0x121, 0x131, 0x141, 0x151, 0x161, 0x171, 0x181, 0x191, 0x211, 0x221, 0x111 };
        Feed(tavktest::EncodeWinReply(refused));
    }
    // Where the back buffer differs from the background picture in a rectangle: what was drawn.
    std::vector<bool> Drawn(RECT rc)
    {
        HDC pic = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(pic, m_pApp->m_themeMgr.GetBitmap("WinFail.bmp"));
        std::vector<bool> out;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                const COLORREF a = ::GetPixel(WinFail()->m_back.GetDC(), x, y), b = ::GetPixel(pic, x, y);
                out.push_back(std::abs(GetRValue(a) - GetRValue(b)) > 40 || std::abs(GetGValue(a) - GetGValue(b)) > 40
                    || std::abs(GetBValue(a) - GetBValue(b)) > 40);
            }
        ::SelectObject(pic, old);
        ::DeleteDC(pic);
        return out;
    }
    static bool Any(const std::vector<bool>& v)
    {
        for (bool b : v)
            if (b)
                return true;
        return false;
    }
    RECT Row(int i)
    {
        RECT rc = m_pApp->m_themeMgr.Rect("WinFail", "rcFans");
        ::OffsetRect(&rc, 0, i * (rc.bottom - rc.top));
        return rc;
    }
    RECT TimerBox()
    {
        const POINT at = m_pApp->m_themeMgr.Point("WinFail", "ptTimer");
        return { at.x, at.y, at.x + 20, at.y + 14 };
    }
    // The bar moved as a user moves it: it tells the window by a posted message.
    void Scroll(int nDelta)
    {
        WinFail()->m_pScrollBar->ScrollBy(nDelta, TRUE, 0, 0);
        host::display::PumpUntilIdle();
    }
};

// Five fan lines in three rows: the bar offers positions 0 to 2, and at 2 the last three lines
// show; a second showing starts again at the first line.
TEST_F(WinFailTest, FiveLinesScrollThroughThreeRows)
{
    RefuseOwnClaim(Fans({ 2, 3, 5, 6, 7 }));
    CDlgWinFail* w = WinFail();
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(10, w->m_nSeconds);
    ASSERT_EQ(5u, w->m_vFans.size());
    EXPECT_EQ(5, w->m_vFans[2].fanId);
    CSkinScrollBar* bar = w->m_pScrollBar;
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_EQ(3, bar->m_nVisible);
    EXPECT_EQ(5, bar->m_nTotal);
    std::vector<bool> lines[5];
    for (int i = 0; i < 3; ++i)
        lines[i] = Drawn(Row(i));
    EXPECT_NE(lines[0], lines[2]);
    Scroll(1);
    EXPECT_EQ(1, w->m_nFirstRow);
    EXPECT_EQ(lines[1], Drawn(Row(0)));
    Scroll(5);
    EXPECT_EQ(2, bar->GetPos());
    EXPECT_EQ(2, w->m_nFirstRow);
    EXPECT_EQ(lines[2], Drawn(Row(0)));
    lines[3] = Drawn(Row(1));
    lines[4] = Drawn(Row(2));
    EXPECT_TRUE(Any(lines[4]));
    EXPECT_NE(lines[3], lines[4]);
    // No fourth row: below the third only the total, at the left.
    RECT fourth = Row(3);
    fourth.left = (fourth.left + fourth.right) / 2;
    EXPECT_FALSE(Any(Drawn(fourth)));

    m_set.ShowWinFailFans(w, &Game()->m_evaluation, 10);
    EXPECT_EQ(0, w->m_nFirstRow);
    EXPECT_EQ(0, bar->GetPos());
    EXPECT_EQ(lines[0], Drawn(Row(0)));
}

// Ten seconds count down, drawn each second, and the window hides at the tenth tick.
TEST_F(WinFailTest, TheCountdownHidesAtTheTenthTick)
{
    RefuseOwnClaim(Fans({ 2 }));
    CDlgWinFail* w = WinFail();
    EXPECT_TRUE(Any(Drawn(TimerBox())));
    std::vector<bool> ten = Drawn(TimerBox());
    for (int i = 1; i <= 9; ++i) {
        Advance(CDlgWinFail::kCountdownMs);
        EXPECT_TRUE(w->IsWindowVisible()) << i;
        EXPECT_EQ(10 - i, w->m_nSeconds);
    }
    EXPECT_NE(ten, Drawn(TimerBox()));
    Advance(CDlgWinFail::kCountdownMs);
    EXPECT_FALSE(w->IsWindowVisible());
}

// Seconds -1 draw no countdown and the window stays until a click anywhere on it.
TEST_F(WinFailTest, WithoutSecondsTheListStaysUntilAClick)
{
    const EvalResult eval = Fans({ 2, 3 });
    CDlgWinFail* w = WinFail();
    m_set.ShowWinFailFans(w, &eval, -1);
    EXPECT_FALSE(Any(Drawn(TimerBox())));
    EXPECT_FALSE(w->m_pScrollBar->IsWindowVisible());
    EXPECT_TRUE(Any(Drawn(Row(1))));
    EXPECT_FALSE(Any(Drawn(Row(2))));
    Advance(20 * CDlgWinFail::kCountdownMs);
    EXPECT_TRUE(w->IsWindowVisible());
    RECT wr;
    w->GetWindowRect(&wr);
    host::display::InjectClick((wr.left + wr.right) / 2, wr.bottom - 30);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(w->IsWindowVisible());
}

// A row as the window draws it: the fan's name left in 0xEEE0CD, its points right in 0x00BFFF,
// in the bold face.
TEST_F(WinFailTest, ARowShowsTheNameLeftAndThePointsRight)
{
    RefuseOwnClaim(Fans({ 61, 79 }));
    CDlgWinFail* w = WinFail();
    ASSERT_EQ(2u, w->m_vFans.size());
    for (int i = 0; i < 2; ++i) {
        const RECT row = Row(i);
        const FanRecord& fan = w->m_vFans[static_cast<size_t>(i)];
        EXPECT_EQ(0,
            drawn_test::Differs(m_pApp->m_themeMgr, m_pFrame->GetGameView()->GetAnimationTable(), w->m_back.GetDC(),
                "WinFail.bmp", row,
                [&](HDC dc) {
                    SelectObject(dc, m_pApp->m_themeMgr.GetFont(THEMEFONT_BOLD));
                    drawn_test::Text(
                        dc, LoadResourceText(13000 + static_cast<UINT>(fan.fanId)), row, DT_LEFT, 0xEEE0CD);
                    drawn_test::Text(dc, FormatStringId(13103, "d", fan.points), row, DT_RIGHT, 0x00BFFF);
                }))
            << i;
    }
}

// An evaluation with no fan lines shows only its total, in the points' colour.
TEST_F(WinFailTest, NoLinesShowOnlyTheTotal)
{
    const EvalResult eval = Fans({});
    CDlgWinFail* w = WinFail();
    m_set.ShowWinFailFans(w, &eval, 10);
    EXPECT_TRUE(w->m_vFans.empty());
    EXPECT_FALSE(Any(Drawn(Row(0))));
    const POINT at = m_pApp->m_themeMgr.Point("WinFail", "ptFan");
    const RECT total { at.x, at.y, at.x + 40, at.y + 16 };
    bool points = false;
    for (int y = total.top; y < total.bottom; ++y)
        for (int x = total.left; x < total.right; ++x) {
            const COLORREF c = ::GetPixel(w->m_back.GetDC(), x, y);
            points
                = points || (GetRValue(c) > 0xE0 && GetGValue(c) > 0xA8 && GetGValue(c) < 0xD0 && GetBValue(c) < 0x20);
        }
    EXPECT_TRUE(points);
}

} // namespace
