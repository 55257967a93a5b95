// The score history on a table the frame set up: its rows and labels, totals, scrolling,
// selection and hit tests, the names in the header and their tooltips, and a screenshot.
#include "result_fixture.h"

#include "platform/SafeFormat.h"
#include "skin/ToolTipObj.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientTile.h"
#include "windows/HandLayout.h"
#include "windows/ScoreWnd.h"
#include "windows/SkinScrollBar.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using windows_test::GameWindowsTest;
using windows_test::Group;
using windows_test::T;

// A won hand: two chows, a pung of the wild kind (2 of the second suit), a concealed kong and a pair.
EvalResult WonHand()
{
    EvalResult e {};
    e.groups[0] = Group(MELD_CHOW, { 0x041, 0x051, 0x061 });
    e.groups[1] = Group(MELD_PUNG, { 0x111, 0x112, 0x113 });
    e.groups[2] = Group(MELD_CONCEALED_KONG, { 0x281, 0x282, 0x283, 0x284 });
    e.groups[3] = Group(MELD_CHOW, { 0x001, 0x011, 0x021 });
    e.groups[4] = Group(MELD_PAIR, { 0x411, 0x412 });
    e.groupCount = 5;
    e.fanTotal = 12;
    e.winTileCode = 0x412;
    return e;
}

class ScoreWndTest : public GameWindowsTest {
protected:
    void SetUp() override
    {
        static const char* const kNames[4] = { "player", "abcdefghijklm", "west", "north" };
        m_apszNames = kNames;
        GameWindowsTest::SetUp();
    }
    CScoreWnd* Wnd() { return dynamic_cast<CScoreWnd*>(m_pFrame->m_pScoreWnd); }
    void Add(int nHand, std::initializer_list<int> scores, const EvalResult* pEval)
    {
        int s[4] = {};
        int i = 0;
        for (int v : scores)
            s[i++] = v;
        GetGameWindows()->AddHandRow(Wnd(), nHand, s, pEval);
    }
    std::string Label(int nRow) { return Wnd()->m_rows[nRow].szLabel; }
    // A point of the client area of the row shown at this offset.
    POINT RowPoint(int nOffset)
    {
        const CScoreWnd* w = Wnd();
        return { w->m_ptList.x + 10, w->m_ptList.y + nOffset * w->m_nRowHeight + w->m_nRowHeight / 2 };
    }
    void ClickAt(POINT pt) { Wnd()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y)); }
};

TEST_F(ScoreWndTest, BeforeAnyHandOnlyTheTotalsRowAndTheDefaultPicture)
{
    CScoreWnd* wnd = Wnd();
    ASSERT_NE(nullptr, wnd);
    EXPECT_FALSE(wnd->IsWindowVisible());
    CString name;
    wnd->GetWindowText(name);
    EXPECT_STREQ("ScoreWnd", name);
    ASSERT_EQ(1u, wnd->m_rows.size());
    EXPECT_EQ(LoadResourceText(13151), CString(Label(0).c_str()));
    GetGameWindows()->ShowScoreAtLayout(wnd);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(-1, wnd->m_nSelected);
    EXPECT_EQ(0, wnd->m_nSprites);
    RECT rc;
    wnd->GetWindowRect(&rc);
    const POINT def = Theme().Point("ScoreWnd", "ptDefault");
    EXPECT_EQ(RGB(255, 252, 244), host::display::ScreenPixel(rc.left + def.x + 22, rc.top + def.y + 2));
    wnd->SendMessage(WM_COMMAND, CScoreWnd::IDC_CLOSE, 0);
    EXPECT_FALSE(wnd->IsWindowVisible());
}

TEST_F(ScoreWndTest, RowsAreLabelledAndTotalled)
{
    EvalResult won = WonHand();
    Add(3, { 10, -10, 0, 0 }, nullptr);
    Add(1, { 0, 5, -5, 0 }, nullptr);
    Add(4, { 40, -20, -10, -10 }, &won);
    Add(0, { 1, 1, 1, 1 }, nullptr);
    Add(INT_MAX, { INT_MAX, 0, 0, INT_MIN }, &won);
    CScoreWnd* wnd = Wnd();
    ASSERT_EQ(6u, wnd->m_rows.size());
    EXPECT_EQ(FormatStringId(13153, "d", 3), CString(Label(0).c_str()));
    EXPECT_EQ(FormatStringId(13152, "d", 1), CString(Label(1).c_str()));
    EXPECT_EQ(FormatStringId(13152, "d", 5), CString(Label(2).c_str()));
    EXPECT_EQ(FormatStringId(13153, "d", 0), CString(Label(3).c_str()));
    EXPECT_EQ(FormatStringId(13152, "d", INT_MIN), CString(Label(4).c_str())) << "the number wraps as the scores do";
    EXPECT_EQ(0, wnd->m_rows[0].eval.fanTotal);
    EXPECT_EQ(12, wnd->m_rows[2].eval.fanTotal);
    const int totals[4] = { static_cast<int>(51u + 2147483647u), -24, -14, static_cast<int>(2147483648u - 9u) };
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(totals[s], wnd->m_rows.back().anScore[s]) << s;
    EXPECT_EQ(LoadResourceText(13151), CString(Label(5).c_str()));
}

// The 9th hand makes 10 rows: the bar shows and the last 9 rows stay in sight.
TEST_F(ScoreWndTest, TheNinthHandShowsTheBarAndScrolls)
{
    CScoreWnd* wnd = Wnd();
    for (int h = 1; h <= 8; ++h)
        Add(h, { h, -h, 0, 0 }, nullptr);
    auto barShown = [wnd] { return (wnd->m_pScrollBar->GetStyle() & WS_VISIBLE) != 0; };
    EXPECT_FALSE(barShown());
    EXPECT_EQ(0, wnd->m_nFirstRow);
    Add(9, { 9, -9, 0, 0 }, nullptr);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(1, wnd->m_nFirstRow);
    EXPECT_EQ(1, wnd->m_pScrollBar->GetPos());
    wnd->SendMessage(WM_SKINSCROLL_POS, 0, 0);
    EXPECT_EQ(0, wnd->m_nFirstRow);
}

TEST_F(ScoreWndTest, SelectingRowsShowsTheirHands)
{
    EvalResult won = WonHand();
    EvalResult drawn {};
    Add(1, { 12, -12, 0, 0 }, &won);
    Add(2, { 0, 0, 0, 0 }, &drawn);
    CScoreWnd* wnd = Wnd();
    GetGameWindows()->ShowScoreAtLayout(wnd);
    EXPECT_EQ(1, wnd->m_nSelected) << "the last hand";
    EXPECT_EQ(0, wnd->m_nSprites) << "a drawn hand shows the default picture";
    ClickAt(RowPoint(0));
    EXPECT_EQ(0, wnd->m_nSelected);
    EXPECT_EQ(15, wnd->m_nSprites);
    ClickAt(RowPoint(2));
    EXPECT_EQ(2, wnd->m_nSelected) << "the totals row";
    EXPECT_EQ(0, wnd->m_nSprites);
    ClickAt(RowPoint(5));
    EXPECT_EQ(-1, wnd->m_nSelected) << "below the last row";
}

// Counts out of range draw what fits, with one log line however often the row is drawn.
TEST_F(ScoreWndTest, AHostileRowDrawsWhatFits)
{
    EvalResult e = WonHand();
    for (MeldInfo& m : e.groups)
        m = Group(MELD_CONCEALED_KONG, { 0x011, 0x012, 0x013, 0x014 });
    e.groupCount = 1 << 30;
    e.meldCount = -1;
    e.shapeTiles[0].code = 0x0FFF;
    Add(1, { 1, -1, 0, 0 }, &e);
    Add(2, { 1, -1, 0, 0 }, &e);
    CScoreWnd* wnd = Wnd();
    GetGameWindows()->ShowScoreAtLayout(wnd);
    ClickAt(RowPoint(0));
    EXPECT_EQ(0, wnd->m_nSelected);
    EXPECT_EQ(24, wnd->m_nSprites);
    const std::string log = Log();
    const std::string line = "【CScoreWnd::DrawHand】";
    const size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find(line, first + 1));
}

TEST_F(ScoreWndTest, HitCellAtItsBounds)
{
    const CScoreWnd* w = Wnd();
    const int x = w->m_ptList.x, y = w->m_ptList.y, h = w->m_nRowHeight;
    struct Case {
        POINT pt;
        int row;
    };
    for (const Case c : { Case { { x, y }, 0 }, Case { { x - 1, y }, -1 }, Case { { x, y - 1 }, -1 },
             Case { { x + w->m_rcScrollBar.left, y + h }, 1 }, Case { { x + w->m_rcScrollBar.left + 1, y }, -1 },
             Case { { x, y + w->m_nMaxRow * h }, w->m_nMaxRow }, Case { { x, y + (w->m_nMaxRow + 1) * h }, -1 } })
        EXPECT_EQ(c.row, w->HitCell(c.pt)) << c.pt.x << "," << c.pt.y;
}

TEST_F(ScoreWndTest, NamesAreShortenedInTheHeaderAndWholeInTheTooltip)
{
    CScoreWnd* wnd = Wnd();
    EXPECT_EQ("abcdefghi...", std::string(wnd->GetPlayerName(1, TRUE)));
    EXPECT_EQ("abcdefghijklm", std::string(wnd->GetPlayerName(1, FALSE)));
    EXPECT_EQ("west", std::string(wnd->GetPlayerName(2, TRUE)));
    EXPECT_EQ("", std::string(wnd->GetPlayerName(7, TRUE)));
    Add(1, { 3, 25, -28, 0 }, nullptr);
    ToolTipEntry tool;
    tool.id = 1;
    wnd->SendMessage(TTO_GETCONTENT, 0, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(FormatStringId(13206, "sd", "abcdefghijklm", 25), tool.text);
    EXPECT_NE(-1, tool.text.Find("abcdefghijklm"));

    // GBK: nine bytes would split the fifth character; a full field without its terminator.
    const std::string gbk = "\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4\xCD\xF5\xCE\xE5\xD5\xD4";
    EXPECT_EQ(gbk.substr(0, 8) + "...", std::string(CScoreWnd::ShortenName(gbk.c_str(), 20, TRUE)));
    const char field[20]
        = { 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a' };
    EXPECT_EQ(20, CScoreWnd::ShortenName(field, sizeof field, FALSE).GetLength());
    EXPECT_EQ(12, CScoreWnd::ShortenName(field, sizeof field, TRUE).GetLength());
    EXPECT_EQ("aaaaaaaaaaaa", std::string(CScoreWnd::ShortenName(field, 12, TRUE)));
}

TEST_F(ScoreWndTest, ShowAtLayoutOnlyFromAShownFrameAndAHiddenWindow)
{
    CScoreWnd* wnd = Wnd();
    m_pFrame->ShowWindow(SW_HIDE);
    EXPECT_EQ(0, wnd->ShowAtLayout());
    EXPECT_FALSE(wnd->IsWindowVisible());
    m_pFrame->ShowWindow(SW_SHOW);
    EXPECT_EQ(1, wnd->ShowAtLayout());
    Add(1, { 1, -1, 0, 0 }, nullptr);
    wnd->m_nSelected = 0;
    EXPECT_EQ(0, wnd->ShowAtLayout());
    EXPECT_EQ(0, wnd->m_nSelected) << "already shown: nothing changes";
    // Dragged by its border; the grid takes clicks.
    POINT border { 2, 2 }, grid = RowPoint(0);
    wnd->ClientToScreen(&border);
    wnd->ClientToScreen(&grid);
    EXPECT_EQ(HTCAPTION, wnd->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(border.x, border.y)));
    EXPECT_EQ(HTCLIENT, wnd->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(grid.x, grid.y)));
}

// The own seat's column is tinted from the first row down to the scroll bar's bottom and the other
// columns are not; the selected row's band lies over its label cell and over the tint.
TEST_F(ScoreWndTest, TheOwnColumnIsTintedUnderTheSelectedRowsBand)
{
    Add(1, { 24, -8, -8, -8 }, nullptr);
    Add(2, { 0, 0, 0, 0 }, nullptr);
    CScoreWnd* wnd = Wnd();
    GetGameWindows()->ShowScoreAtLayout(wnd);
    host::display::PumpUntilIdle();
    ASSERT_EQ(1, wnd->m_nSelected);
    const int own = CMahJongApp::GetOwnSeat();
    ASSERT_TRUE(own >= 0 && own < 4);
    auto at = [wnd](int nSeat, int y) {
        // The left edge of a seat's cell, clear of its centred text.
        return host::display::WindowPixel(
            wnd->m_hWnd, wnd->m_ptList.x + wnd->m_nFirstColWidth + nSeat * wnd->m_nColWidth + 2, y);
    };
    const int emptyRow = wnd->m_ptList.y + 5 * wnd->m_nRowHeight + 2,
              selectedRow = wnd->m_ptList.y + wnd->m_nRowHeight + 2;
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(s == own, at(s, emptyRow) == CScoreWnd::kOwnColumn) << s;
        EXPECT_EQ(CScoreWnd::kHighlight, at(s, selectedRow)) << s;
    }
    EXPECT_EQ(CScoreWnd::kOwnColumn, at(own, wnd->m_ptList.y));
    EXPECT_EQ(CScoreWnd::kOwnColumn, at(own, wnd->m_rcScrollBar.bottom - 1));
    EXPECT_NE(CScoreWnd::kOwnColumn, at(own, wnd->m_rcScrollBar.bottom));
    EXPECT_NE(CScoreWnd::kOwnColumn, at(own, wnd->m_ptList.y - 1)) << "the header is not tinted";
    EXPECT_EQ(CScoreWnd::kHighlight, host::display::WindowPixel(wnd->m_hWnd, wnd->m_ptList.x + 1, selectedRow));
    // The band ends with the rows, where the scroll bar's place ends (the bar hidden for two hands).
    ASSERT_FALSE(wnd->m_pScrollBar->IsWindowVisible());
    const int right = wnd->m_rcScrollBar.right;
    EXPECT_EQ(CScoreWnd::kHighlight, host::display::WindowPixel(wnd->m_hWnd, right - 1, selectedRow));
    EXPECT_NE(CScoreWnd::kHighlight, host::display::WindowPixel(wnd->m_hWnd, right, selectedRow));
}

// The grid's texts, each cell against the cell drawn alone on the background: the row labels and
// the scores centred in their cells, the header's names (shortened) centred over their columns.
TEST_F(ScoreWndTest, TheGridsTextsAreCentredInTheirCells)
{
    Add(1, { 24, -8, -8, -8 }, nullptr);
    Add(2, { 0, 12, -4, -8 }, nullptr);
    CScoreWnd* wnd = Wnd();
    GetGameWindows()->ShowScoreAtLayout(wnd);
    host::display::PumpUntilIdle();
    wnd->m_nSelected = -1; // no band over the rows
    wnd->Redraw();
    const int own = CMahJongApp::GetOwnSeat();
    auto cell = [wnd](int nColumn, int nRow) {
        const int left
            = nColumn < 0 ? wnd->m_ptList.x : wnd->m_ptList.x + wnd->m_nFirstColWidth + nColumn * wnd->m_nColWidth;
        const int top = wnd->m_ptList.y + nRow * wnd->m_nRowHeight;
        return RECT { left, top, left + (nColumn < 0 ? wnd->m_nFirstColWidth : wnd->m_nColWidth),
            top + wnd->m_nRowHeight };
    };
    auto expect = [&](const RECT& rc, const CString& text, const char* what) {
        EXPECT_EQ(0,
            DiffersFromPicture(wnd->m_back.GetDC(), "ScoreWnd.bmp", rc,
                [&](HDC dc) {
                    SelectObject(dc, Theme().GetFont(THEMEFONT_NORMAL));
                    drawn_test::Text(dc, text, rc, DT_CENTER, CScoreWnd::kTextColour);
                }))
            << what << " \"" << text << "\"";
    };
    for (int r = 0; r < 3; ++r) {
        expect(cell(-1, r), wnd->m_rows[r].szLabel, "label");
        for (int s = 0; s < 4; ++s) {
            if (s == own)
                continue; // tinted
            CString score;
            score.Format("%d", wnd->m_rows[r].anScore[s]);
            expect(cell(s, r), score, "score");
        }
    }
    for (int s = 0; s < 4; ++s)
        expect(cell(s, -1), wnd->GetPlayerName(s, TRUE), "name");
    EXPECT_EQ(CString("abcdefghi..."), wnd->GetPlayerName(1, TRUE));
}

// Four hands, the last with the wild tile marked: the screenshot.
TEST_F(ScoreWndTest, TheWindowAfterFourHands)
{
    EvalResult won = WonHand();
    EvalResult drawn {};
    Add(1, { 24, -8, -8, -8 }, &won);
    Add(2, { 0, 0, 0, 0 }, &drawn);
    Add(3, { -16, 48, -16, -16 }, &won);
    Game()->m_nWildCode = 0x110;
    Add(4, { -30, -30, 90, -30 }, &won);
    EXPECT_EQ(0x110, Wnd()->m_rows[3].nWildCode);
    GetGameWindows()->ShowScoreAtLayout(Wnd());
    Run(300); // the table behind it is drawn too
    EXPECT_EQ(3, Wnd()->m_nSelected);
    ASSERT_EQ(15, Wnd()->m_nSprites);
    EXPECT_EQ(0x111, Wnd()->m_apSprite[6]->m_nCode) << "the groups sorted";
    EXPECT_TRUE(Wnd()->m_apSprite[6]->IsWild());
    EXPECT_FALSE(Wnd()->m_apSprite[0]->IsWild());
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/score_four_hands.png").c_str()));
    // The first hand's tiles are not marked: it had no wild tile.
    ClickAt(RowPoint(0));
    EXPECT_FALSE(Wnd()->m_apSprite[6]->IsWild());
}

} // namespace
