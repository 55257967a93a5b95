// The multiplier choice: the buttons an offer enables and shows, the choice kept and lowered,
// the countdown drawn and its answer, the answer's bytes sent once per offer, and limits past
// the five buttons.
#include "award_fixture.h"
#include "drawn_fixture.h"

#include "platform/SafeFormat.h"
#include "table/ThemeManager.h"
#include "windows/DlgMultipleScore.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using award_test::AwardWindowsTest;
using frame_test::SentFrame;

class MultipleTest : public AwardWindowsTest {
protected:
    CDlgMultipleScore* Multiple() { return dynamic_cast<CDlgMultipleScore*>(m_pFrame->m_pMultipleWnd); }
    void Offer(int nBase, int nShown, int nSelectable, int nSeconds)
    {
        Feed(tavktest::EncodeMultiplierOffer(0, nBase, nShown, nSelectable, nSeconds));
    }
    // The raw offer word, for limits the table server's encoder does not take.
    void OfferWord(DWORD dwChoice, int nSeconds)
    {
        Feed(tavktest::EncodeFrame(0xB00A, tavktest::U32(0) + tavktest::U32(dwChoice) + tavktest::U32(nSeconds)));
    }
    std::vector<SentFrame> Answers()
    {
        std::vector<SentFrame> out;
        for (const SentFrame& f : Sent())
            if (f.id == 0xB00A)
                out.push_back(f);
        return out;
    }
    void ClickButton(int i)
    {
        RECT rc;
        Multiple()->m_buttons[i].GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        host::display::PumpUntilIdle();
    }
    // The back buffer at (x, y) holds the picture's cell at (xSrc, ySrc), pixel for pixel.
    bool Holds(int x, int y, const char* pszPicture, int xSrc, int ySrc, int cx, int cy)
    {
        HDC pic = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(pic, m_pApp->m_themeMgr.GetBitmap(pszPicture));
        bool same = true;
        for (int j = 0; j < cy && same; ++j)
            for (int i = 0; i < cx && same; ++i)
                same = ::GetPixel(Multiple()->m_back.GetDC(), x + i, y + j) == ::GetPixel(pic, xSrc + i, ySrc + j);
        ::SelectObject(pic, old);
        ::DeleteDC(pic);
        return same;
    }
    // The two digits the countdown shows.
    bool ShowsSeconds(int n)
    {
        const RECT t = m_pApp->m_themeMgr.Rect("MultipleScore", "rcTimer");
        const int w = t.right - t.left, h = t.bottom - t.top;
        return Holds(t.left, t.top, "timernumber.bmp", w * (n / 10), 0, w, h)
            && Holds(t.right, t.top, "timernumber.bmp", w * (n % 10), 0, w, h);
    }
    // The choice marker around button i.
    bool MarkerOn(int i)
    {
        char key[16];
        std::snprintf(key, sizeof key, "rcButton%d", i);
        const RECT b = m_pApp->m_themeMgr.Rect("MultipleScore", key);
        const RECT d = m_pApp->m_themeMgr.Rect("MultipleScore", "rcFlagDistance");
        return Holds(b.left + d.left, b.top + d.top, "autoflag.bmp", 0, 0, b.right - b.left + d.right - d.left, 4);
    }
};

// Base 1, b 4, a 2: "x1", "x2" and "x4" enabled; with the own value below 10 also "x8" and "x16"
// shown disabled; the hint takes 16; the choice starts at the limit.
TEST_F(MultipleTest, AnOfferShowsItsButtonsAndHint)
{
    for (int value : { 20, 5 }) {
        SCOPED_TRACE(value);
        Own()->m_nSeatValue = value;
        Offer(1, 4, 2, 15);
        CDlgMultipleScore* m = Multiple();
        ASSERT_NE(nullptr, m);
        EXPECT_TRUE(m->IsWindowVisible());
        EXPECT_EQ(1, m->m_bPending);
        EXPECT_EQ(2, m->m_nChoice);
        const char* captions[5] = { "x1", "x2", "x4", "x8", "x16" };
        for (int i = 0; i < 5; ++i) {
            EXPECT_STREQ(captions[i], m->m_buttons[i].m_szText) << i;
            EXPECT_EQ(i <= 2, m->m_buttons[i].IsWindowEnabled() != FALSE) << i;
            EXPECT_EQ(i <= 2 || value < 10, m->m_buttons[i].IsWindowVisible() != FALSE) << i;
        }
        EXPECT_STREQ("倍数最高可到 16 倍", m->m_strTip);
        // The hint at ptTip in 0xE0C79B, the normal face.
        CThemeManager& theme = m_pApp->m_themeMgr;
        HGDIOBJ normal = theme.GetFont(THEMEFONT_NORMAL);
        const POINT tip = theme.Point("MultipleScore", "ptTip");
        EXPECT_EQ(0,
            drawn_test::Differs(theme, m_pFrame->GetGameView()->GetAnimationTable(), m->m_back.GetDC(),
                "multiplescore.bmp", drawn_test::TextPlace(normal, tip, m->m_strTip),
                [&](HDC dc) { drawn_test::TextAt(dc, normal, tip, m->m_strTip, 0xE0C79B); }));
        EXPECT_TRUE(MarkerOn(2));
        RECT wr;
        m->GetWindowRect(&wr);
        m_pFrame->ScreenToClient(&wr);
        const RECT rc = m_pApp->m_themeMgr.Rect("MultipleScore", "rcWnd");
        EXPECT_TRUE(::EqualRect(&rc, &wr));
        ClickButton(2);
        EXPECT_FALSE(m->IsWindowVisible());
        for (CSkinButton& b : m->m_buttons) {
            EXPECT_FALSE(b.IsWindowVisible());
            EXPECT_FALSE(b.IsWindowEnabled());
        }
        Sent();
    }
}

// The choice survives between offers and is lowered to a new limit: 3, then 1 with a = 1, the
// marker on the second button.
TEST_F(MultipleTest, AnEarlierChoiceIsLoweredToTheLimit)
{
    Offer(2, 4, 4, 15);
    ClickButton(3);
    EXPECT_EQ(3, Multiple()->m_nChoice);
    ASSERT_EQ(1u, Answers().size());
    Offer(2, 4, 1, 15);
    EXPECT_EQ(1, Multiple()->m_nChoice);
    EXPECT_TRUE(MarkerOn(1));
    EXPECT_FALSE(MarkerOn(3));
    EXPECT_FALSE(Multiple()->m_buttons[3].IsWindowEnabled());
    EXPECT_STREQ("x8", Multiple()->m_buttons[2].m_szText);
}

// Seconds 15 are drawn and counted down; the answer with the current choice goes out at the tick
// that reaches 0, which is the last value drawn; the answer's bytes; nothing more after it.
TEST_F(MultipleTest, TheCountdownAnswersWithTheCurrentChoice)
{
    Offer(1, 4, 2, 15);
    CDlgMultipleScore* m = Multiple();
    EXPECT_TRUE(ShowsSeconds(15));
    for (int s = 14; s >= 1; --s) {
        Advance(CDlgMultipleScore::kCountdownMs);
        EXPECT_EQ(s, m->m_nSeconds);
        EXPECT_TRUE(ShowsSeconds(s)) << s;
    }
    EXPECT_TRUE(Answers().empty());
    EXPECT_TRUE(m->IsWindowVisible());
    Advance(CDlgMultipleScore::kCountdownMs);
    EXPECT_FALSE(m->IsWindowVisible());
    EXPECT_TRUE(ShowsSeconds(0));
    const std::vector<SentFrame> sent = Answers();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(std::string("\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00", 12), sent[0].payload);
    Advance(5 * CDlgMultipleScore::kCountdownMs);
    EXPECT_TRUE(Answers().empty());
    EXPECT_TRUE(ShowsSeconds(0));
}

// An answer given while the table lies minimised brings the table back, without activating it.
TEST_F(MultipleTest, AnAnswerRestoresAMinimisedTable)
{
    Offer(1, 4, 2, 1);
    m_pFrame->ShowWindow(SW_SHOWMINIMIZED);
    ASSERT_TRUE(m_pFrame->IsIconic());
    Advance(CDlgMultipleScore::kCountdownMs);
    ASSERT_EQ(1u, Answers().size());
    EXPECT_FALSE(m_pFrame->IsIconic());
    EXPECT_TRUE(m_pFrame->IsWindowVisible());
}

// One answer per offer: a second click, or a choice taken from elsewhere, sends nothing; the
// frame's replay after its deferred dice sends the current choice when the window is hidden and
// owes it again while it shows.
TEST_F(MultipleTest, AnOfferIsAnsweredOnce)
{
    // The wall built before any offer: no answer with index -1.
    m_pFrame->m_nDeferred = 0;
    m_pFrame->ReplayDeferred();
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(-1, Multiple()->m_nChoice);

    Offer(1, 4, 2, 15);
    ClickButton(1);
    std::vector<SentFrame> sent = Answers();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0, sent[0].Word(0));
    EXPECT_EQ(1, sent[0].Word(1));
    CDlgMultipleScore* m = Multiple();
    m->SendMessage(WM_COMMAND, CDlgMultipleScore::FIRST_BUTTON_ID + 2, 0);
    m->OnChoose(0);
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(0, m->m_nChoice);

    m_pFrame->m_nDeferred = 0;
    m_pFrame->ReplayDeferred();
    sent = Answers();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0, sent[0].Word(1));
    Offer(1, 4, 2, 15);
    m->m_bPending = 0;
    m_pFrame->ReplayDeferred();
    EXPECT_EQ(1, m->m_bPending);
    EXPECT_TRUE(Answers().empty());
}

// Limits of 255 touch no sixth button and keep the choice within 0 to 4; the hint shows at most
// base x 16; a countdown of 0 or below answers at its first tick and draws 00.
TEST_F(MultipleTest, LimitsPastTheButtonsAndNoSeconds)
{
    for (int seconds : { 0, -7 }) {
        SCOPED_TRACE(seconds);
        OfferWord(3u << 16 | 255u << 8 | 255u, seconds);
        CDlgMultipleScore* m = Multiple();
        EXPECT_EQ(4, m->m_nChoice);
        for (CSkinButton& b : m->m_buttons)
            EXPECT_TRUE(b.IsWindowEnabled());
        EXPECT_STREQ("x48", m->m_buttons[4].m_szText);
        EXPECT_STREQ("倍数最高可到 48 倍", m->m_strTip);
        EXPECT_TRUE(MarkerOn(4));
        EXPECT_TRUE(ShowsSeconds(0));
        Advance(CDlgMultipleScore::kCountdownMs);
        const std::vector<SentFrame> sent = Answers();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(4, sent[0].Word(1));
        EXPECT_FALSE(m->IsWindowVisible());
    }
    // A negative base, and multiples that leave the int range have no caption.
    const CDlgMultipleScore::Offer o = CDlgMultipleScore::Unpack(0xFFFF0000u | 2u << 8 | 1u);
    EXPECT_EQ(-1, o.nBase);
    EXPECT_EQ(2, o.nShown);
    EXPECT_EQ(1, o.nSelectable);
    EXPECT_STREQ("x-4", CDlgMultipleScore::Caption(-1, 2));
    EXPECT_STREQ("", CDlgMultipleScore::Caption(INT_MAX, 1));
    EXPECT_STREQ("", CDlgMultipleScore::Caption(INT_MIN, 4));
}

} // namespace
