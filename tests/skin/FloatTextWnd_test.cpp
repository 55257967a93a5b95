// Floating notices over a parent window: the queue's limit, the rising text's steps from its
// duration, and texts queued together starting one after another.
#include "skin/FloatTextWnd.h"

#include "window_fixture.h"

#include <vector>

namespace {

using skin_test::CParentWnd;
using skin_test::WindowTest;

class FloatTextTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_font.CreatePointFont(90, "宋体");
        m_parent.m_fnHandler = [this](UINT m, WPARAM, LPARAM, LRESULT* r) {
            if (m != WM_GETFONT || !m_bParentFont)
                return false;
            *r = reinterpret_cast<LRESULT>(m_font.m_hObject);
            return true;
        };
        ASSERT_TRUE(m_parent.Make(0, 0, 600, 400));
        ASSERT_TRUE(m_wnd.Create(&m_parent));
    }
    void TearDown() override
    {
        m_wnd.DestroyWindow();
        m_parent.DestroyWindow();
        WindowTest::TearDown();
    }
    void Tick() { m_wnd.SendMessage(WM_TIMER, FLOATTEXT_TIMER); }
    int Running() const
    {
        int n = 0;
        for (const CRisingText& e : m_wnd.m_Effects)
            n += !e.m_bDone;
        return n;
    }

    CFont m_font;
    bool m_bParentFont = true;
    CParentWnd m_parent;
    CFloatTextWnd m_wnd;
};

TEST_F(FloatTextTest, TheQueueHoldsTenWaitingTexts)
{
    EXPECT_FALSE(m_wnd.AddText(nullptr));
    EXPECT_FALSE(m_wnd.AddText(""));
    // The first starts at once; ten more wait behind it; the next is refused.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(m_wnd.AddText("[张三] 断线了，请稍候...")) << i;
    EXPECT_EQ(Running(), 1);
    EXPECT_FALSE(m_wnd.AddText("one too many"));
    EXPECT_EQ(m_wnd.m_nQueueIn, m_wnd.m_nQueueOut);
}

TEST_F(FloatTextTest, StepsFollowTheDuration)
{
    RECT client;
    m_parent.GetClientRect(&client);
    struct Case {
        int duration;
        int steps;
    } cases[] = { { 50, 1 }, { 0, 31 }, { 7000, 71 }, { 149, 2 } };
    for (const Case& c : cases) {
        CRisingText text;
        ASSERT_TRUE(text.Start("断线后回来了", &m_parent, 0, 0, 0, c.duration, &m_font, 0xFFFF, 0));
        EXPECT_EQ(text.m_nSteps, c.steps) << c.duration;
        EXPECT_DOUBLE_EQ(text.m_dStep, client.bottom * 50 * 0.01 / c.steps);
        // Centred at half the width, its top at 70 percent of the height.
        EXPECT_EQ(text.m_rcStart.top, client.bottom * 70 / 100);
        EXPECT_LE(std::abs((text.m_rcStart.left + text.m_rcStart.right) - client.right), 1);
        int steps = 0;
        while (text.Step())
            ++steps;
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(text.m_bDone, 1);
        // The last box lies at 20 percent, within the rounding of the steps.
        EXPECT_NEAR(text.m_rcCur.top, client.bottom * 20 / 100, 1);
    }
    // The floating window's own default: 7000 ms.
    ASSERT_TRUE(m_wnd.AddText("x"));
    EXPECT_EQ(m_wnd.m_nDuration, 7000);
    EXPECT_EQ(m_wnd.m_Effects[0].m_nSteps, 71);
    EXPECT_EQ(m_wnd.m_crText, 0xFFFFu);
    EXPECT_EQ(m_wnd.m_crOutline, 0u);
    CRisingText none;
    EXPECT_FALSE(none.Start("", &m_parent, 0, 0, 0, 0, &m_font, 0, 0));
    EXPECT_FALSE(none.Start("x", nullptr, 0, 0, 0, 0, &m_font, 0, 0));
}

// Each queued text starts on the first tick that finds the one before risen by more than its
// height and a fifth.
TEST_F(FloatTextTest, QueuedTextsStartOneAfterAnother)
{
    for (const char* t : { "一", "二", "三" })
        ASSERT_TRUE(m_wnd.AddText(t));
    // The tick (counted from 1) at which the text of slot k, started on tick `from`, lets the next
    // one go; h is that text's own height. A tick starts the next text before it steps the
    // running ones, so a text started by a tick has taken that tick's step too, while the first,
    // started when it was queued (tick 0), has not.
    auto release = [&](int k, int from) {
        const CRisingText& e = m_wnd.m_Effects[k];
        const int h = e.m_rcStart.bottom - e.m_rcStart.top;
        EXPECT_GT(h, 0);
        for (int t = from + 1;; ++t)
            if (static_cast<int>((from == 0 ? t - 1 : t - from) * e.m_dStep) > h + (h + 5) / 5)
                return t;
    };
    std::vector<int> startedAt(3, -1);
    startedAt[0] = 0;
    for (int t = 1; t <= 80 && startedAt[2] < 0; ++t) {
        Tick();
        for (int k = 1; k < 3; ++k)
            if (startedAt[k] < 0 && !m_wnd.m_Effects[k].m_bDone)
                startedAt[k] = t;
    }
    EXPECT_EQ(startedAt[1], release(0, 0));
    EXPECT_EQ(startedAt[2], release(1, startedAt[1]));
    EXPECT_GT(startedAt[1], 1);
    EXPECT_EQ(Running(), 3);
    EXPECT_EQ(m_wnd.m_nNextEffect, 3);
}

TEST_F(FloatTextTest, TheTimerRisesTheTextsUntilTheyAreDone)
{
    ASSERT_TRUE(m_wnd.AddText("托管"));
    for (int i = 0; i < 10; ++i) {
        host::AdvanceTestClock(100);
        Pump();
    }
    EXPECT_EQ(m_wnd.m_Effects[0].m_nStep, 10);
    for (int i = 0; i < 70; ++i) {
        host::AdvanceTestClock(100);
        Pump();
    }
    EXPECT_EQ(Running(), 0);
}

TEST_F(FloatTextTest, AParentWithoutAFontRefusesEveryText)
{
    m_bParentFont = false;
    EXPECT_TRUE(m_wnd.AddText("a"));
    EXPECT_TRUE(m_wnd.AddText("b"));
    EXPECT_EQ(Running(), 0);
    // The texts were due and are gone, not waiting.
    EXPECT_EQ(m_wnd.m_nQueueOut, 2);
    EXPECT_EQ(m_wnd.m_szQueue[0][0], 0);
    EXPECT_EQ(m_wnd.m_szQueue[1][0], 0);
}

} // namespace
