// The award panel: each kind's line, the fan's picture as its tooltip and the help at its name,
// the sprites' timers, the frame's awards that only animate, the texts' formats, and the three
// windows of this family over the table on the headless screen.
#include "award_fixture.h"
#include "drawn_fixture.h"

#include "host/display/desktop.h"
#include "host/picture_writers.h"
#include "platform/MessageBox.h"
#include "platform/SafeFormat.h"
#include "skin/GifAnimSet.h"
#include "table/ThemeManager.h"
#include "windows/DlgAward.h"
#include "windows/DlgMultipleScore.h"
#include "windows/DlgWinFail.h"
#include "windows/SkinScrollBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using award_test::AwardWindowsTest;
using tavktest::Bytes;
using tavktest::U32;

Bytes AwardFrame(int nSeat, int nValue, int nKind, int nArgument, bool bArgument = true)
{
    Bytes p = U32(static_cast<uint32_t>(nSeat)) + U32(0) + U32(static_cast<uint32_t>(nValue))
        + U32(static_cast<uint32_t>(nKind));
    if (bArgument)
        p += U32(static_cast<uint32_t>(nArgument));
    return tavktest::EncodeFrame(0xB00B, p);
}

// A GIF of n frames of 32 x 32, each a plain colour.
pictures::Bytes Frames(int n)
{
    std::vector<GifColorType> palette = { { 0, 0, 0 }, { 250, 200, 40 } };
    std::vector<pictures::GifFrameSpec> frames(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        pictures::GifFrameSpec& f = frames[static_cast<size_t>(i)];
        f.width = f.height = 32;
        f.indices.assign(32 * 32, static_cast<BYTE>(i % 2));
        f.delayCs = 10;
    }
    return pictures::MakeGif(32, 32, palette, 0, frames);
}

class AwardTest : public AwardWindowsTest {
protected:
    void SetUp() override
    {
        AwardWindowsTest::SetUp();
        m_strPictures = m_pRegistry->Folder() + "/pictures";
        mkdir(m_strPictures.c_str(), 0755);
        mkdir((m_strPictures + "/help").c_str(), 0755);
    }
    CDlgAward* Award() { return dynamic_cast<CDlgAward*>(m_pFrame->m_pAwardWnd); }
    // An award for the panel, read where the fan pictures of the help lie.
    void Panel(int nKind, int nValue, int nArgument)
    {
        ASSERT_EQ(0, chdir(m_strPictures.c_str()));
        Feed(AwardFrame(-1, nValue, nKind, nArgument));
        ASSERT_EQ(0, chdir(startup_test::BinFolder().c_str()));
    }
    void WriteFanPicture(int nFan)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/help/fan_%03d.gif", nFan);
        const pictures::Bytes gif = Frames(1);
        FILE* f = std::fopen((m_strPictures + name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(gif.data(), 1, gif.size(), f);
        std::fclose(f);
    }
    // The award window's tools in the application's tooltip.
    std::vector<ToolTipEntry> Tools()
    {
        std::vector<ToolTipEntry> out;
        for (const ToolTipEntry& t : m_pApp->m_tooltip.m_tools)
            if (t.owner == Award()->m_hWnd)
                out.push_back(t);
        return out;
    }
    // A left click at a point of the panel.
    void ClickPanel(POINT pt)
    {
        RECT wr;
        Award()->GetWindowRect(&wr);
        host::display::InjectClick(wr.left + pt.x, wr.top + pt.y);
        host::display::PumpUntilIdle();
    }
    void LoadSprite(const char* pszSet, int nFrames)
    {
        CGifAnimSet* set = m_pApp->m_themeMgr.GetGifSet(pszSet);
        ASSERT_NE(nullptr, set);
        set->RemoveAll();
        if (nFrames > 0) {
            const pictures::Bytes gif = Frames(nFrames);
            ASSERT_TRUE(set->LoadMemory(gif.data(), static_cast<int>(gif.size()), 1));
        }
        ASSERT_EQ(nFrames, set->GetFrameCount(0));
    }
    // Ticks of 200 ms until the sprite's counter stops; -1 when it has not after limit ticks.
    int TicksToStop(int nSprite, int nLimit = 100)
    {
        for (int i = 1; i <= nLimit; ++i) {
            Advance(CDlgAward::kFrameMs);
            if (Award()->m_anCounter[nSprite] == -1)
                return i;
        }
        return -1;
    }

    std::string m_strPictures;
};

// Every kind fills its own line and leaves the other's as it was; a kind outside 0 to 7 fills
// nothing and shows the panel; a code that names no tile gives an empty name.
TEST_F(AwardTest, EachKindFillsItsLine)
{
    struct Case {
        int kind, value, argument;
        const char *first, *second;
        int firstValue, secondValue;
    } cases[] = {
        { 1, 7, 0x131, "4条", "", 7, 0 },
        { 2, 50, 3, "4条", "连庄 3 次", 7, 50 },
        { 3, 20, 2, "4条", "连续和牌 2 次", 7, 20 },
        { 4, 9, 5, "4条", "连续自摸 5 次", 7, 9 },
        { 5, 30, 0x1310241, "4条", "幸运牌 4条 5饼", 7, 30 },
        { 6, 40, 0x3010401, "4条", "奖励牌 东风 红中", 7, 40 },
        { 7, 60, 0x9910001, "4条", "彩金牌  1万", 7, 60 },
        { 8, 99, 0x111, "4条", "彩金牌  1万", 7, 60 },
        { -1, 99, 0x111, "4条", "彩金牌  1万", 7, 60 },
        { 1, 3, 0x991, "", "彩金牌  1万", 3, 60 },
    };
    CDlgAward* award = Award();
    ASSERT_NE(nullptr, award);
    EXPECT_FALSE(award->IsWindowVisible());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        award->ShowWindow(SW_HIDE);
        Panel(c.kind, c.value, c.argument);
        EXPECT_TRUE(award->IsWindowVisible());
        EXPECT_STREQ(c.first, award->m_strFirst);
        EXPECT_STREQ(c.second, award->m_strSecond);
        EXPECT_EQ(c.firstValue, award->m_nFirstValue);
        EXPECT_EQ(c.secondValue, award->m_nSecondValue);
    }
    // In the frame's client coordinates, where the layout puts it.
    RECT wr;
    award->GetWindowRect(&wr);
    m_pFrame->ScreenToClient(&wr);
    const RECT rc = m_pApp->m_themeMgr.Rect("Award", "rcWnd");
    EXPECT_TRUE(::EqualRect(&rc, &wr));
    // The ready button's reset empties it and hides it.
    m_pFrame->OnBtnReady();
    EXPECT_FALSE(award->IsWindowVisible());
    EXPECT_STREQ("", award->m_strFirst);
    EXPECT_STREQ("", award->m_strSecond);
    EXPECT_EQ(0, award->m_nSecondValue);
    EXPECT_EQ(-1, award->m_nFanId);
}

// The panel's four texts at their points: the two lines in 0xCAEA6A, the two values in 0x00D2FF,
// in the small bold face, over the panel's picture and nothing else while no sprite runs.
TEST_F(AwardTest, TheLinesAndValuesAreDrawnAtTheirPoints)
{
    Panel(2, 50, 3);
    CDlgAward* award = Award();
    for (int& n : award->m_anCounter)
        n = -1;
    award->Redraw();
    CThemeManager& theme = m_pApp->m_themeMgr;
    const RECT wnd = theme.Rect("Award", "rcWnd");
    const RECT all { 0, 0, wnd.right - wnd.left, wnd.bottom - wnd.top };
    EXPECT_EQ(0,
        drawn_test::Differs(
            theme, m_pFrame->GetGameView()->GetAnimationTable(), award->m_back.GetDC(), "Award.bmp", all, [&](HDC dc) {
                SelectObject(dc, theme.GetFont(THEMEFONT_SMALLBOLD));
                SetBkMode(dc, TRANSPARENT);
                auto text = [&](const char* key, COLORREF cr, const CString& s) {
                    const POINT at = theme.Point("Award", key);
                    SetTextColor(dc, cr);
                    TextOut(dc, at.x, at.y, s, s.GetLength());
                };
                CString first;
                first.Format("%d", award->m_nFirstValue);
                text("ptRequest1", 0xCAEA6A, award->m_strFirst);
                text("ptAward1", 0x00D2FF, first);
                text("ptRequest2", 0xCAEA6A, award->m_strSecond);
                text("ptAward2", 0x00D2FF, FormatStringId(13219, "d", award->m_nSecondValue));
            }));
}

// A record that ends before its argument is dropped with a line in the log.
TEST_F(AwardTest, AnAwardWithoutItsArgumentIsDropped)
{
    Feed(AwardFrame(-1, 5, 2, 0, false));
    EXPECT_FALSE(Award()->IsWindowVisible());
    EXPECT_STREQ("", Award()->m_strSecond);
    EXPECT_NE(std::string::npos, Log().find("【CDlgAward::ShowAward】award of 16 bytes without its argument")) << Log();
}

// Fan 12 takes its picture from the help folder as the tooltip of its name, and a click on the
// name opens the help at it; a fan without a picture has string 13218 as its tip; a tile award
// removes the tip but keeps the name's place and the fan; a fan id that is no fan fills nothing.
TEST_F(AwardTest, TheFanNameCarriesItsPictureAndOpensTheHelp)
{
    WriteFanPicture(12);
    Panel(0, 6, 12);
    CDlgAward* award = Award();
    EXPECT_EQ(12, award->m_nFanId);
    EXPECT_STREQ(LoadResourceText(13012), award->m_strFirst);
    EXPECT_EQ(6, award->m_nFirstValue);
    ASSERT_NE(nullptr, award->m_hbmFan);
    const POINT at = m_pApp->m_themeMgr.Point("Award", "ptRequest1");
    const RECT name = award->m_rcFanName;
    EXPECT_EQ(at.x, name.left);
    EXPECT_EQ(at.y, name.top);
    EXPECT_GT(name.right - name.left, 20);
    std::vector<ToolTipEntry> tools = Tools();
    ASSERT_EQ(1u, tools.size());
    EXPECT_EQ(award->m_hbmFan, tools[0].image);
    EXPECT_EQ(0, tools[0].textMode);
    EXPECT_TRUE(::EqualRect(&name, &tools[0].rect));

    ClickPanel({ name.left + 3, (name.top + name.bottom) / 2 });
    ClickPanel({ name.right + 10, name.bottom + 10 });
    EXPECT_EQ(std::vector<int> { 12 }, m_set.vHelp);

    Panel(0, 8, 13);
    EXPECT_EQ(nullptr, award->m_hbmFan);
    tools = Tools();
    ASSERT_EQ(1u, tools.size());
    EXPECT_EQ(1, tools[0].textMode);
    EXPECT_STREQ(LoadResourceText(13218), tools[0].text);

    Panel(1, 2, 0x211);
    EXPECT_TRUE(Tools().empty());
    EXPECT_EQ(13, award->m_nFanId);
    EXPECT_FALSE(::IsRectEmpty(&award->m_rcFanName));
    ClickPanel({ award->m_rcFanName.left + 3, (award->m_rcFanName.top + award->m_rcFanName.bottom) / 2 });
    EXPECT_EQ((std::vector<int> { 12, 13 }), m_set.vHelp);

    WriteFanPicture(101);
    Panel(0, 4, 101);
    EXPECT_STREQ("", award->m_strFirst);
    EXPECT_EQ(nullptr, award->m_hbmFan);
    EXPECT_TRUE(::IsRectEmpty(&award->m_rcFanName));
    EXPECT_TRUE(Tools().empty());
    ClickPanel({ at.x + 3, at.y + 5 });
    EXPECT_EQ(2u, m_set.vHelp.size());
}

// Timers 1 and 2 run twice through set 0, timer 3 three times through set 2; a set without
// frames stops at its first tick and draws nothing.
TEST_F(AwardTest, SpritesRunTheirSetsAndStop)
{
    for (const char* set : { "award0.gif", "award0_a.gif" })
        LoadSprite(set, 10);
    LoadSprite("award2.gif", 4);
    CDlgAward* award = Award();
    award->StartFrameTimer(0);
    EXPECT_EQ(0, award->m_anCounter[0]);
    EXPECT_EQ(21, TicksToStop(0));
    award->StartFrameTimer(6);
    EXPECT_EQ(-1, award->m_anCounter[0]);
    EXPECT_EQ(21, TicksToStop(1));
    award->StartFrameTimer(-1);
    EXPECT_EQ(13, TicksToStop(2));

    // The sprite at ptAward1 changes the panel while it runs.
    const POINT a1 = m_pApp->m_themeMgr.Point("Award", "ptAward1");
    award->Redraw();
    const COLORREF still = ::GetPixel(award->m_back.GetDC(), a1.x + 16, a1.y);
    award->StartFrameTimer(1);
    Advance(CDlgAward::kFrameMs);
    EXPECT_NE(still, ::GetPixel(award->m_back.GetDC(), a1.x + 16, a1.y));

    // The third sprite runs centred on the second line's height.
    LoadSprite("award2.gif", 4);
    for (int& n : award->m_anCounter)
        n = -1;
    award->Redraw();
    const RECT wnd = m_pApp->m_themeMgr.Rect("Award", "rcWnd");
    const SIZE panel { wnd.right - wnd.left, wnd.bottom - wnd.top };
    std::vector<COLORREF> resting;
    for (int y = 0; y < panel.cy; ++y)
        for (int x = 0; x < panel.cx; ++x)
            resting.push_back(::GetPixel(award->m_back.GetDC(), x, y));
    award->m_anCounter[2] = 1; // its second frame, drawn whole
    award->Redraw();
    int top = panel.cy, bottom = -1;
    for (int y = 0; y < panel.cy; ++y)
        for (int x = 0; x < panel.cx; ++x)
            if (resting[static_cast<size_t>(y * panel.cx + x)] != ::GetPixel(award->m_back.GetDC(), x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, top);
    EXPECT_NEAR(m_pApp->m_themeMgr.Point("Award", "ptAward2").y, (top + bottom + 1) / 2, 1);
    for (int& n : award->m_anCounter)
        n = -1;

    LoadSprite("award2.gif", 0);
    award->Redraw();
    const COLORREF before
        = ::GetPixel(award->m_back.GetDC(), a1.x + 16, m_pApp->m_themeMgr.Point("Award", "ptAward2").y);
    award->StartFrameTimer(-1);
    EXPECT_EQ(1, TicksToStop(2, 1));
    EXPECT_EQ(before, ::GetPixel(award->m_back.GetDC(), a1.x + 16, m_pApp->m_themeMgr.Point("Award", "ptAward2").y));
}

// The frame's awards for a seat only animate: value 0 the third sprite alone, else the kind's.
TEST_F(AwardTest, ASeatsAwardStartsOneSprite)
{
    CDlgAward* award = Award();
    struct Case {
        int value, kind;
        int counters[3];
    } cases[] = {
        { 0, 2, { -1, -1, 0 } },
        { 0, 0, { -1, -1, 0 } },
        { 5, 1, { 0, -1, -1 } },
        { 5, 7, { -1, 0, -1 } },
    };
    for (const Case& c : cases) {
        for (int& n : award->m_anCounter)
            n = -1;
        Feed(AwardFrame(1, c.value, c.kind, 0x111));
        EXPECT_EQ(c.counters[0], award->m_anCounter[0]) << c.value << " " << c.kind;
        EXPECT_EQ(c.counters[1], award->m_anCounter[1]) << c.value << " " << c.kind;
        EXPECT_EQ(c.counters[2], award->m_anCounter[2]) << c.value << " " << c.kind;
        EXPECT_FALSE(award->IsWindowVisible());
    }
}

// The texts of the award panel and the multiplier hint take exactly what the windows pass.
TEST_F(AwardTest, TheFormatsTakeTheirArguments)
{
    const struct {
        UINT id;
        const char* kinds;
    } strings[] = { { 13211, "sd" }, { 13212, "" }, { 13213, "" }, { 13214, "" }, { 13215, "ss" }, { 13216, "ss" },
        { 13217, "ss" }, { 13218, "" }, { 13219, "d" }, { 13220, "d" } };
    for (const auto& s : strings) {
        const CString text = LoadResourceText(s.id);
        EXPECT_FALSE(text.IsEmpty()) << s.id;
        EXPECT_TRUE(FormatMatches(text, s.kinds)) << s.id << " " << static_cast<LPCSTR>(text);
    }
    EXPECT_STREQ("本桌不允许托管。", LoadResourceText(13210));
}

// A close asked of any of the three goes on to the frame as a posted close (whose question is
// answered No).
TEST_F(AwardTest, ACloseGoesToTheFrame)
{
    CMessageBoxRecorder boxes;
    for (CWnd* wnd : { m_pFrame->m_pAwardWnd, m_pFrame->m_pMultipleWnd, m_pFrame->m_pWinFailWnd }) {
        const size_t before = m_pFrame->Seen_(WM_CLOSE).size();
        wnd->SendMessage(WM_CLOSE, 0, 0);
        EXPECT_TRUE(::IsWindow(wnd->m_hWnd));
        host::display::PumpUntilIdle();
        EXPECT_EQ(before + 1, m_pFrame->Seen_(WM_CLOSE).size());
    }
    EXPECT_EQ(3u, boxes.boxes.size());
}

// Across the layouts' width the panel takes the small class's place and picture, and the
// multiplier's buttons the strip the theme loaded again.
TEST_F(AwardTest, AThemeChangeReachesTheWindows)
{
    Panel(2, 200, 3);
    CThemeManager& theme = m_pApp->m_themeMgr;
    ASSERT_TRUE(theme.Resize(800, 600));
    m_pFrame->ReloadSkin(&theme);
    m_pFrame->LayoutChildren(&theme);
    RECT wr;
    Award()->GetWindowRect(&wr);
    m_pFrame->ScreenToClient(&wr);
    const RECT small = theme.Rect("Award", "rcWnd");
    EXPECT_TRUE(::EqualRect(&small, &wr));
    auto* multiple = dynamic_cast<CDlgMultipleScore*>(m_pFrame->m_pMultipleWnd);
    for (CSkinButton& b : multiple->m_buttons)
        EXPECT_EQ(theme.GetBitmap("MultipleScoreBtn.bmp"), b.m_hStrip);
}

// An award with a fan line and a text line, the multiplier choice counting down and a refused
// win's list with its bar, over the table, as a picture of the screen.
TEST_F(AwardTest, TheThreeWindowsOverTheTable)
{
    Panel(0, 24, 13);
    Panel(2, 200, 3);
    Feed(AwardFrame(1, 5, 0, 0x111));
    Own()->m_nSeatValue = 5;
    Feed(tavktest::EncodeMultiplierOffer(0, 1, 4, 2, 15));
    Advance(3000);
    EvalResult& eval = Game()->m_evaluation;
    std::memset(&eval, 0, sizeof eval);
    for (int id : { 2, 3, 5, 6, 7 })
        eval.fanCount[id] = 1;
    eval.fanTotal = 88 + 88 + 88 + 88 + 64;
    tavktest::WinReply refused;
    refused.claimer = refused.source = 0;
    refused.tileCode = 0x111;
    refused.durationMs = 3000;
    refused.handCodes
        = { 0x111, 0x112, 0x113, 0x121, 0x131, 0x141, 0x151, 0x161, 0x171, 0x181, 0x191, 0x211, 0x221, 0x111 };
    Feed(tavktest::EncodeWinReply(refused));
    auto* winFail = dynamic_cast<CDlgWinFail*>(m_pFrame->m_pWinFailWnd);
    auto* multiple = dynamic_cast<CDlgMultipleScore*>(m_pFrame->m_pMultipleWnd);
    ASSERT_NE(nullptr, winFail);
    ASSERT_NE(nullptr, multiple);
    ASSERT_TRUE(winFail->IsWindowVisible());
    ASSERT_TRUE(multiple->IsWindowVisible());
    ASSERT_EQ(5u, winFail->m_vFans.size());
    EXPECT_TRUE(winFail->m_pScrollBar->IsWindowVisible());
    EXPECT_EQ(12, multiple->m_nSeconds);
    // The two popups share the table's middle; the picture shows the choice above the list.
    RECT mr, fr;
    multiple->GetWindowRect(&mr);
    winFail->GetWindowRect(&fr);
    multiple->SetWindowPos(
        nullptr, mr.left, fr.top - (mr.bottom - mr.top) + 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    winFail->SetWindowPos(nullptr, fr.left, fr.top + 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A moved window shows what lay under it until it paints again.
    multiple->Invalidate(FALSE);
    winFail->Invalidate(FALSE);
    m_pFrame->RedrawTable(LAYER_BACKGROUND);
    testing_zk::PumpUntil([] { return false; }, 200);
    host::display::PumpUntilIdle();

    // Each window shows its back buffer where it stands.
    struct Probe {
        CWnd* wnd;
        HDC hdc;
        POINT pt;
    } probes[] = {
        { Award(), Award()->m_back.GetDC(), m_pApp->m_themeMgr.Point("Award", "ptRequest1") },
        { multiple, multiple->m_back.GetDC(), multiple->m_ptTip },
        { winFail, winFail->m_back.GetDC(), m_pApp->m_themeMgr.Point("WinFail", "ptFan") },
    };
    for (const Probe& p : probes) {
        RECT wr;
        p.wnd->GetWindowRect(&wr);
        const COLORREF want = ::GetPixel(p.hdc, p.pt.x, p.pt.y);
        const COLORREF got = host::display::ScreenPixel(wr.left + p.pt.x, wr.top + p.pt.y);
        EXPECT_NEAR(GetRValue(want), GetRValue(got), 8);
        EXPECT_NEAR(GetGValue(want), GetGValue(got), 8);
        EXPECT_NEAR(GetBValue(want), GetBValue(got), 8);
    }
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/award_multiplier_winfail.png").c_str()));
}

} // namespace
