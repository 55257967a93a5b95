// The table's bubbles, dice and a game window's scroll bar on the headless screen, with the frame
// made as start-up makes it.
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "platform/zksocket_fixture.h"
#include "rules/MahJongPlayer.h"
#include "table/frame_fixture.h"
#include "windows/SkinScrollBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using frame_test::FrameTest;

class TableEffectsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_pApp->m_bPlayer = 1;
        MakeFrame();
        SeatFourPlayers(m_game);
    }
    void TearDown() override
    {
        m_bar.reset();
        if (m_pFrame)
            m_pFrame->SetGameObject(nullptr, nullptr, nullptr);
        FrameTest::TearDown();
    }
    CThemeManager& Theme() { return m_pApp->m_themeMgr; }
    POINT MainPoint(const char* key, int i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%s%d", key, i);
        return Theme().Point("MainWnd", name);
    }
    int SeatAt(int nScreenPos)
    {
        for (int s = 0; s < 4; ++s)
            if (m_pFrame->GetScreenPos(s) == nScreenPos)
                return s;
        return -1;
    }
    void Chat(int nSeat, const char* pszText)
    {
        std::string text = pszText;
        ChatEvent e { nSeat, 1, text.data() };
        m_pFrame->OnChatEvent(1, 0, &e, 0);
    }
    // The pixels of a tip's window region outside its box: the stem, in screen coordinates.
    std::vector<POINT> StemPixels(CBalloonTip* tip)
    {
        std::vector<POINT> out;
        RECT wr;
        tip->GetWindowRect(&wr);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(tip->m_hWnd, rgn) == ERROR) {
            DeleteObject(rgn);
            return out;
        }
        const int bx = tip->m_nBoxLeft - tip->m_nWindowX, by = tip->m_nBoxTop - tip->m_nWindowY;
        const RECT box = { bx, by, bx + tip->m_nBoxWidth, by + tip->m_nBoxHeight };
        for (int y = 0; y < wr.bottom - wr.top; ++y)
            for (int x = 0; x < wr.right - wr.left; ++x)
                if (PtInRegion(rgn, x, y) && !PtInRect(&box, POINT { x, y }))
                    out.push_back({ wr.left + x, wr.top + y });
        DeleteObject(rgn);
        return out;
    }
    // Throws four dice from the own seat and steps them until all rest.
    void ThrowDice()
    {
        std::string p = testing_zk::U32(0) + testing_zk::U32(1u << 27) + testing_zk::U32(4);
        for (int i = 0; i < 4; ++i)
            p += testing_zk::U32(static_cast<DWORD>(i + 2));
        testing_zk::HeapFrame request(testing_zk::Frame(0xB011, p));
        m_pFrame->m_bDeferBounce = FALSE;
        m_pFrame->OnBounceMsg(request.p);
        CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
        const UINT period = static_cast<UINT>(Theme().GetTiming(CARTOON_DICE).nInterval);
        for (int k = 0; k < 60; ++k) {
            bool resting = true;
            {
                CAnimLock lock(table);
                for (int i = 0; i < 4; ++i) {
                    const AnimEntry* e = table->FindById(m_pFrame->m_bounce[i].m_nAnimId);
                    resting = resting && e && e->nFrame > 40;
                }
            }
            if (resting)
                break;
            table->Tick(period);
        }
    }

    CMahJongObj m_game;
    std::unique_ptr<CSkinScrollBar> m_bar;
};

// A chat line shows in the bubble of the writer's screen position, anchored at ptShow%i (the
// top-right corner for position 2) with its stem reaching towards ptTail%i.
TEST_F(TableEffectsTest, ChatLinesShowAtTheirSeatsWithTheStemTowardsTheTail)
{
    for (int p = 0; p < 4; ++p)
        Chat(SeatAt(p), "你好");
    host::display::PumpUntilIdle();
    for (int p = 0; p < 4; ++p) {
        CBalloonTip* tip = m_pFrame->m_pSeatTips[p];
        ASSERT_NE(nullptr, tip);
        const POINT show = MainPoint("ptShow", p), tail = MainPoint("ptTail", p);
        EXPECT_TRUE(tip->IsWindowVisible()) << p;
        EXPECT_EQ(p == 2 ? 1 : 0, tip->m_nAnchorCorner) << p;
        EXPECT_EQ(show.x, tip->m_nAnchorX) << p;
        EXPECT_EQ(tail.x, tip->m_nTargetX) << p;
        // Corner 1 puts the box's top-right corner on the anchor.
        EXPECT_EQ(p == 2 ? show.x - tip->m_nBoxWidth + 1 : show.x, tip->m_nBoxLeft) << p;
        EXPECT_EQ(show.y, tip->m_nBoxTop) << p;
        RECT wr;
        tip->GetWindowRect(&wr);
        EXPECT_TRUE(tail.x >= wr.left && tail.x <= wr.right && tail.y >= wr.top && tail.y <= wr.bottom) << p;
        const bool left = tail.x<tip->m_nBoxLeft, right = tail.x> tip->m_nBoxLeft + tip->m_nBoxWidth;
        if (!left && !right)
            continue; // the stem lies over the box
        const std::vector<POINT> stem = StemPixels(tip);
        ASSERT_FALSE(stem.empty()) << p;
        // The table's own pixel under each stem pixel differs from what the screen shows there.
        int drawn = 0;
        for (const POINT& pt : stem) {
            EXPECT_TRUE(left ? pt.x >= tail.x && pt.x < tip->m_nBoxLeft : pt.x <= tail.x) << p;
            drawn += host::display::WindowPixel(m_pFrame->m_hWnd, pt.x, pt.y) != host::display::ScreenPixel(pt.x, pt.y);
        }
        EXPECT_EQ(static_cast<int>(stem.size()), drawn) << "stem of position " << p << " is drawn";
        // Beside the box away from the stem the table shows through.
        const int away = left ? tip->m_nBoxLeft + tip->m_nBoxWidth + 2 : tip->m_nBoxLeft - 3, y = show.y + 30;
        EXPECT_EQ(host::display::WindowPixel(m_pFrame->m_hWnd, away, y), host::display::ScreenPixel(away, y)) << p;
    }
}

// The bubbles as the frame sets them: the chat bubbles show their text in 0x282828, in the big
// face, at 60 percent, in a box of at least 150 x 60 that wraps at 150 wide and stops at 300 high,
// with a stem 12 wide; they go after 8 seconds or at a click. The prompt takes the small face at
// 80 percent and stays while it is clicked.
TEST_F(TableEffectsTest, TheBubblesKeepTheFramesSettings)
{
    host::EnableTestClock(true, 1000000);
    auto alpha = [](CBalloonTip* tip) {
        BYTE a = 0;
        DWORD flags = 0;
        GetLayeredWindowAttributes(tip->m_hWnd, nullptr, &a, &flags);
        return static_cast<int>(a);
    };
    auto height = [](CFont& font) {
        LOGFONT lf {};
        font.GetLogFont(&lf);
        return static_cast<int>(lf.lfHeight);
    };
    auto inked = [](CBalloonTip* tip) {
        int n = 0;
        for (int y = 0; y < tip->m_nBoxHeight; ++y)
            for (int x = 0; x < tip->m_nBoxWidth; ++x)
                n += host::display::WindowPixel(tip->m_hWnd, x, y) == RGB(0x28, 0x28, 0x28);
        return n;
    };
    for (int p = 0; p < 4; ++p) {
        CBalloonTip* tip = m_pFrame->m_pSeatTips[p];
        Chat(SeatAt(p), "好");
        host::display::PumpUntilIdle();
        ASSERT_TRUE(tip->IsWindowVisible()) << p;
        EXPECT_EQ(60 * 255 / 100, alpha(tip)) << p;
        EXPECT_EQ(height(tip->m_fontBig), height(tip->m_fontCurrent)) << p;
        EXPECT_EQ(150, tip->m_nBoxWidth) << p;
        EXPECT_EQ(60, tip->m_nBoxHeight) << p;
        EXPECT_GT(inked(tip), 10) << p;
        EXPECT_EQ(12, tip->m_nStemWidth) << p;
        EXPECT_EQ(8, tip->m_nStemOffset) << p;
        Chat(SeatAt(p), std::string(400, 'x').c_str());
        host::display::PumpUntilIdle();
        EXPECT_LE(tip->m_nBoxWidth, 150) << p; // whole characters up to the width
        EXPECT_GT(tip->m_nBoxWidth, 140) << p;
        EXPECT_EQ(300, tip->m_nBoxHeight) << p;
        for (int t = 0; t < 7950; t += 50) {
            host::display::AdvanceClock(50);
            host::display::PumpUntilIdle();
        }
        EXPECT_TRUE(tip->IsWindowVisible()) << p << " before its 8 seconds";
        host::display::AdvanceClock(100);
        host::display::PumpUntilIdle();
        EXPECT_FALSE(tip->IsWindowVisible()) << p << " after its 8 seconds";
        Chat(SeatAt(p), "好");
        host::display::PumpUntilIdle();
        RECT wr;
        tip->GetWindowRect(&wr);
        host::display::InjectClick(
            wr.left + tip->m_nBoxLeft - tip->m_nWindowX + 20, wr.top + tip->m_nBoxTop - tip->m_nWindowY + 20, 0);
        host::display::PumpUntilIdle();
        EXPECT_FALSE(tip->IsWindowVisible()) << p << " after a click";
    }
    CBalloonTip* prompt = m_pFrame->m_pPromptTip;
    m_pFrame->ShowPrompt("好", 0, 0, 0);
    host::display::PumpUntilIdle();
    ASSERT_TRUE(prompt->IsWindowVisible());
    EXPECT_EQ(80 * 255 / 100, alpha(prompt));
    EXPECT_EQ(height(prompt->m_fontSmall), height(prompt->m_fontCurrent));
    EXPECT_NE(height(prompt->m_fontBig), height(prompt->m_fontCurrent));
    EXPECT_EQ(150, prompt->m_nBoxWidth);
    EXPECT_EQ(60, prompt->m_nBoxHeight);
    EXPECT_GT(inked(prompt), 10);
    host::EnableTestClock(false);
}

// Every bubble position, the prompt, resting dice and a scroll bar with its thumb hot, saved as a
// picture of the screen.
TEST_F(TableEffectsTest, TheScreenWithBubblesDiceAndAScrollBar)
{
    const char* const texts[4] = { "左边的玩家：大家好！", "对面：这一局我要做清一色，大家小心一点，别放炮给我哦～",
        "右边：快点出牌吧", "我：好的" };
    for (int p = 0; p < 4; ++p)
        Chat(SeatAt(p), texts[p]);
    m_pFrame->ShowPrompt("轮到你出牌了", 0, 0, 0);
    ThrowDice();
    m_bar = std::make_unique<CSkinScrollBar>(TRUE);
    ASSERT_TRUE(m_bar->Create(m_pFrame.get(), RECT { 600, 250, 616, 410 }, 1300));
    m_bar->SetCounts(4, 12);
    m_bar->SetPos(4, TRUE);
    const RECT thumb = m_bar->GetPartRect(CSkinScrollBar::PART_THUMB);
    host::display::InjectMouseMove(600 + 8, 250 + (thumb.top + thumb.bottom) / 2);
    host::display::PumpUntilIdle();
    EXPECT_EQ(CSkinScrollBar::PART_THUMB, m_bar->m_nHot);
    for (CBalloonTip* tip : m_pFrame->m_pSeatTips)
        EXPECT_TRUE(tip->IsWindowVisible());
    EXPECT_TRUE(m_pFrame->m_pPromptTip->IsWindowVisible());
    EXPECT_STREQ("轮到你出牌了", m_pFrame->m_pPromptTip->m_strText);
    // The prompt sits at ptTipPos with its stem inside the box.
    const POINT tipPos = Theme().Point("Item", "ptTipPos");
    EXPECT_EQ(tipPos.x, m_pFrame->m_pPromptTip->m_nWindowX);
    EXPECT_EQ(tipPos.y, m_pFrame->m_pPromptTip->m_nWindowY);
    // Render the dice's resting faces onto the table before the picture.
    m_pFrame->RedrawTable(LAYER_SPRITE);
    testing_zk::PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(
        host::display::SaveScreenPng((startup_test::OutputFolder() + "/table_bubbles_dice_scrollbar.png").c_str()));
}

} // namespace
