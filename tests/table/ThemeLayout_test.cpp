// The default theme's table as the client lays it out, in both layouts: a late table (twenty
// discards at every seat, melds, the hands, the panels with their names) checked by geometry,
// and drawn for a person to look at.
#include "game_fixture.h"
#include "host/display/desktop.h"
#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/user/paint.h"
#include "table/MahjongClientObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace table_test;

namespace {

// What the table shows of one kind at one seat.
struct Area {
    std::string what;
    int pos;
    RECT rc;
};

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
        + std::to_string(r.bottom) + ")";
}

class ThemeLayoutTest : public GameTest, public ::testing::WithParamInterface<SIZE> {
protected:
    SIZE WindowSize() const override { return GetParam(); }
    int TileSets() const override { return 0x7F; } // flowers and seasons too: 144 tiles

    void SetUp() override
    {
        GameTest::SetUp();
        // The names the local table server gives: robots with a login and a Chinese name, the
        // player with its login twice.
        static const char* const names[4][2]
            = { { "player", "player" }, { "robot1", "电脑1" }, { "robot2", "电脑2" }, { "robot3", "电脑3" } };
        for (int i = 0; i < 4; ++i) {
            SeatRecord rec {};
            std::snprintf(rec.szUserName, sizeof rec.szUserName, "%s", names[i][0]);
            std::snprintf(rec.szNickName, sizeof rec.szNickName, "%s", names[i][1]);
            Player(i)->SetUserInfo(&rec);
        }
        ASSERT_TRUE(m_pGame->ApplySnapshot(Msg(LateTable())));
    }

    // Twenty discards at every seat, one or two melds each, two flowers, the rest in the hands, a
    // wall of eighteen stacks a seat (a game with flowers); seat 0 is the own seat and on turn.
    static Bytes LateTable()
    {
        Bytes f = Frame(GAMEMSG_TABLE_SNAPSHOT, { { 0, 4 } }, SNAPSHOT_BYTES);
        Put(f, 4, 3);
        Put(f, 52, 0);
        Put(f, 56, 5);
        Put(f, 28, 0);
        const int melds[4] = { 2, 1, 1, 2 };
        const int hands[4] = { 8, 10, 10, 7 };
        int kind = 0;
        auto code = [&kind] {
            const int k = kind++ % 34;
            const int type = k < 27 ? k / 9 : k < 31 ? 3 : 4;
            const int rank = k < 27 ? k % 9 : k < 31 ? k - 27 : k - 31;
            return type << 8 | rank << 4 | 1;
        };
        for (int s = 0; s < 4; ++s) {
            Put(f, 60 + 4 * s, 18); // a game with flowers
            Put(f, 1880 + 4 * s, 2);
            Put(f, 1896 + 32 * s, 0x501 + 0x10 * s);
            Put(f, 1896 + 32 * s + 4, 0x601 + 0x10 * s);
            Put(f, 152 + 4 * s, hands[s]);
            Put(f, 1096 + 4 * s, 20);
            for (int i = 0; i < 20; ++i)
                Put(f, 1112 + 192 * s + 4 * i, code());
            Put(f, 248 + 4 * s, melds[s]);
            for (int m = 0; m < melds[s]; ++m) {
                const int c = 0x001 + 0x100 * m + 0x10 * s;
                for (int i = 0; i < 3; ++i)
                    Put(f, 264 + 208 * s + 52 * m + 12 * i, m == 0 ? c + 0x10 * i : c);
                Put(f, 264 + 208 * s + 52 * m + 48, m == 0 ? MELD_CHOW : MELD_PUNG);
                Put(f, 2104 + 48 * s + 8 * m, c);
                Put(f, 2104 + 48 * s + 8 * m + 4, (s + 3) % 4);
            }
        }
        for (int i = 0; i < hands[0]; ++i)
            Put(f, 168 + 4 * i, 0x201 + 0x10 * (i % 9));
        // The left seat's last discard is shown large; the wild tile's indicator lies out.
        Put(f, 1112 + 192 * 1 + 4 * 19, 0x412);
        Put(f, 32, 0x412);
        Put(f, 76, 0x231);
        Put(f, 80, 0x240);
        return f;
    }

    // A tile's drawn part: its body cell less the rows and columns its mask leaves out.
    RECT TileRect(const CMahjongClientTile* t)
    {
        const RECT in = Inside(t->m_nRow);
        return { t->m_nX + in.left, t->m_nY + in.top, t->m_nX + in.right, t->m_nY + in.bottom };
    }
    RECT Inside(int row)
    {
        if (m_aInside[row].right > 0)
            return m_aInside[row];
        const TileMetrics& m = Theme().GetTileMetrics(row);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, Theme().GetTileBody(row));
        RECT r { m.nBodyWidth, m.nBodyHeight, 0, 0 };
        for (int y = 0; y < m.nBodyHeight; ++y)
            for (int x = 0; x < m.nBodyWidth; ++x)
                if (GetPixel(dc, m.nBodyWidth + x, y) == RGB(0, 0, 0)) // the mask is black on the tile
                    r = { std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                        std::max<LONG>(r.bottom, y + 1) };
        SelectObject(dc, old);
        DeleteDC(dc);
        return m_aInside[row] = r;
    }
    RECT m_aInside[TILE_ROWS] {};

    // Every area the test keeps apart: each seat's hand, melds, discards, flowers (the room of
    // four, whichever banker count moves the line), wall (all eighteen stacks), name lines
    // and panel.
    std::vector<Area> Areas()
    {
        std::vector<Area> v;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFont = SelectObject(dc, Theme().GetFont(THEMEFONT_NORMAL));
        for (int seat = 0; seat < 4; ++seat) {
            CMahjongClientPlayer* p = Player(seat);
            const int pos = p->GetScreenPos();
            for (int i = 0; i < p->GetHandCount(); ++i)
                v.push_back({ "hand", pos, TileRect(p->GetHandTile(i)) });
            for (int m = 0; m < p->GetMeldCount(); ++m)
                for (int i = 0; i < 4; ++i)
                    if (CMahjongClientTile* t = p->GetMeldTile(m, i))
                        v.push_back({ "meld", pos, TileRect(t) });
            for (int i = 0; i < 20; ++i) {
                CMahjongClientTile* t = p->GetDiscardTile(i);
                EXPECT_NE(t, nullptr) << seat << " " << i;
                if (t)
                    v.push_back({ "discard", pos, TileRect(t) });
            }
            for (int banker : { 0, 1 }) {
                p->m_nBankerCount = banker;
                for (int i = 0; i < 4; ++i) {
                    RECT rc;
                    EXPECT_TRUE(p->GetFlowerSlotRect(i, &rc));
                    v.push_back({ "flower", pos, rc });
                }
            }
            p->m_nBankerCount = 0;
            for (int stack = 0; stack < 18; ++stack)
                for (BOOL upper : { FALSE, TRUE }) {
                    POINT pt;
                    EXPECT_TRUE(p->GetWallSlotPos(stack, upper, &pt));
                    const RECT in = Inside(pos + TILE_ROW_WALL);
                    v.push_back({ "wall", pos, { pt.x + in.left, pt.y + in.top, pt.x + in.right, pt.y + in.bottom } });
                }
            char lines[2][48] = {};
            RECT rcLines[2] {};
            const int n = p->GetNameLines(dc, lines, rcLines);
            for (int i = 0; i < n; ++i)
                v.push_back({ "name", pos, rcLines[i] });
            v.push_back({ "panel", pos, p->ThemeRect("rcAvatar") });
        }
        SelectObject(dc, oldFont);
        DeleteDC(dc);
        return v;
    }
};

TEST_P(ThemeLayoutTest, NothingOfOneSeatOrKindMeetsAnother)
{
    const std::vector<Area> areas = Areas();
    int discards = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
        discards += areas[i].what == "discard";
        for (size_t j = i + 1; j < areas.size(); ++j) {
            const Area& a = areas[i];
            const Area& b = areas[j];
            if (a.what == b.what && a.pos == b.pos)
                continue; // a seat's own tiles of one kind overlap as they are laid
            EXPECT_FALSE(Overlap(a.rc, b.rc)) << a.what << " " << a.pos << " " << Text(a.rc) << " meets " << b.what
                                              << " " << b.pos << " " << Text(b.rc);
        }
    }
    EXPECT_EQ(discards, 80);
    // Names and panels lie on the felt, clear of the caption, the chat column and the rim.
    const RECT caption = Theme().Rect("MainWnd", "rcCaption");
    const RECT chat = Theme().Rect("MainWnd", "rcChatDlg");
    const RECT felt { 4, caption.bottom + 2, chat.left - 4, GetParam().cy - 4 };
    for (const Area& a : areas) {
        if (a.what != "name" && a.what != "panel")
            continue;
        EXPECT_TRUE(
            a.rc.left >= felt.left && a.rc.top >= felt.top && a.rc.right <= felt.right && a.rc.bottom <= felt.bottom)
            << a.what << " " << a.pos << " " << Text(a.rc);
    }
}

// A phrase bubble stands for a few seconds beside its seat's panel: it hides neither the panel,
// the multiplier (where a banker count leaves it, or a unit nearer the middle), the badge nor the
// banker count of that seat, whose two lines of 12 run along the seat's turn from its point.
TEST_P(ThemeLayoutTest, APhraseBubbleLeavesItsSeatsPanelMultiplierBadgeAndBankerCountClear)
{
    BITMAP bm {};
    ASSERT_TRUE(GetObject(Theme().GetBitmap("ThemeSoundTip.bmp"), sizeof bm, &bm));
    const int d = GetParam().cx > 800 ? 12 : 16;
    // By screen position: towards the middle, and the banker text's run and line step.
    static const POINT middle[4] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
    static const POINT run[4] = { { 0, 1 }, { -1, 0 }, { 0, -1 }, { 1, 0 } };
    static const POINT step[4] = { { -1, 0 }, { 0, -1 }, { 1, 0 }, { 0, 1 } };
    auto span = [](POINT a, POINT b) {
        return RECT { std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y) };
    };
    for (int seat = 0; seat < 4; ++seat) {
        CMahjongClientPlayer* p = Player(seat);
        const int pos = p->GetScreenPos();
        SCOPED_TRACE(pos);
        const POINT at = Theme().Point("ThemeSoundWnd", ("ptTip" + std::to_string(pos)).c_str());
        const RECT bubble { at.x, at.y, at.x + bm.bmWidth, at.y + bm.bmHeight };
        RECT multiple = p->ThemeRect("rcMultiple"), moved = multiple;
        OffsetRect(&moved, middle[pos].x * d, middle[pos].y * d);
        UnionRect(&multiple, &multiple, &moved);
        const POINT e = p->ThemePoint("ptEastWin");
        const RECT banker = span(e, { e.x + 24 * (run[pos].x + step[pos].x), e.y + 24 * (run[pos].y + step[pos].y) });
        for (const auto& [what, rc] : { std::pair { "panel", p->ThemeRect("rcAvatar") },
                 std::pair { "multiplier", multiple }, std::pair { "badge", p->ThemeRect("rcState") },
                 std::pair { "banker count", banker } })
            EXPECT_FALSE(Overlap(bubble, rc)) << "the bubble " << Text(bubble) << " meets the " << what << " " << Text(rc);
    }
}

TEST_P(ThemeLayoutTest, EveryDiscardLiesBetweenItsHandAndTheMiddle)
{
    const std::vector<Area> areas = Areas();
    // Each seat's hand line (all fourteen places) and wall, and the middle of the box the four
    // walls enclose.
    auto Grow = [](RECT& r, const RECT& by) {
        r = { std::min(r.left, by.left), std::min(r.top, by.top), std::max(r.right, by.right),
            std::max(r.bottom, by.bottom) };
    };
    RECT hand[4], wall[4];
    for (int i = 0; i < 4; ++i)
        hand[i] = wall[i] = { 100000, 100000, -100000, -100000 };
    for (int seat = 0; seat < 4; ++seat) {
        CMahjongClientPlayer* p = Player(seat);
        const int pos = p->GetScreenPos();
        const TileMetrics& m = Theme().GetTileMetrics(pos);
        for (int slot = 0; slot < 14; ++slot) {
            POINT pt;
            ASSERT_TRUE(p->GetHandSlotPos(slot, &pt));
            Grow(hand[pos], { pt.x, pt.y, pt.x + m.nBodyWidth, pt.y + m.nBodyHeight });
        }
    }
    for (const Area& a : areas)
        if (a.what == "wall")
            Grow(wall[a.pos], a.rc);
    const int cx = (wall[SCREEN_LEFT].right + wall[SCREEN_RIGHT].left) / 2;
    const int cy = (wall[SCREEN_TOP].bottom + wall[SCREEN_OWN].top) / 2;
    for (const Area& a : areas) {
        if (a.what != "discard")
            continue;
        const RECT& d = a.rc;
        const RECT& h = hand[a.pos];
        bool between = false;
        switch (a.pos) {
        case SCREEN_LEFT:
            between = d.left >= h.right && d.right <= cx && d.top >= h.top && d.bottom <= h.bottom;
            break;
        case SCREEN_TOP:
            between = d.top >= h.bottom && d.bottom <= cy && d.left >= h.left && d.right <= h.right;
            break;
        case SCREEN_RIGHT:
            between = d.left >= cx && d.right <= h.left && d.top >= h.top && d.bottom <= h.bottom;
            break;
        default:
            between = d.top >= cy && d.bottom <= h.top && d.left >= h.left && d.right <= h.right;
            break;
        }
        EXPECT_TRUE(between) << "discard of position " << a.pos << " at " << Text(d) << ", hand " << Text(h)
                             << ", middle " << cx << "," << cy;
    }
}

// The table as the client draws it: the picture, the panels, the tiles, the last discard and
// the dial where the frame puts it.
TEST_P(ThemeLayoutTest, LateTableForAPersonToLookAt)
{
    const SIZE size = GetParam();
    HWND wnd = CreateWindowEx(
        0, "TableTestFrame", "late", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    auto panels = std::make_unique<TablePanels>(m_pFrame, wnd);
    ASSERT_TRUE(panels->Ok());
    for (int i = 0; i < 4; ++i)
        Player(i)->SetPanelAlpha(FALSE, 0);
    ASSERT_TRUE(m_pGame->ApplyWind(Msg(Frame(GAMEMSG_SET_WIND, { { 0, 0 } }))));
    // Every panel with its multiplier, two with a banker count.
    ASSERT_TRUE(m_pGame->SetGameConfig(Msg(Frame(GAMEMSG_GAME_CONFIG, { { 128, GAMEOPT_MULTIPLIER } }, 164))));
    for (int i = 0; i < 4; ++i)
        Player(i)->m_nMultiplier = 1 << i;
    Player(0)->m_nBankerCount = 2;
    Player(2)->m_nBankerCount = 1;
    host::display::PumpUntilIdle();
    HDC dc = GetDC(wnd);
    DrawWholeTable(dc, size);
    {
        // The dial as the frame draws it on the own turn: twelve seconds, the arrow to the own seat.
        const COLORREF key = RGB(255, 0, 255);
        const RECT orb = Theme().Rect("Timer", "rcOrb"), num = Theme().Rect("Timer", "rcNumber");
        const RECT arrow = Theme().Rect("Timer", "rcArrow3");
        Theme().DrawTransparent(dc, orb.left, orb.top, orb.right - orb.left, orb.bottom - orb.top,
            Theme().GetBitmap("timer0.bmp"), 0, 0, key);
        const int nw = num.right - num.left, nh = num.bottom - num.top;
        Theme().DrawTransparent(dc, num.left, num.top, nw, nh, Theme().GetBitmap("timer2.bmp"), nw, 0, key);
        Theme().DrawTransparent(dc, num.left + nw, num.top, nw, nh, Theme().GetBitmap("timer2.bmp"), 2 * nw, nh, key);
        const int aw = arrow.right - arrow.left;
        Theme().DrawTransparent(
            dc, arrow.left, arrow.top, aw, arrow.bottom - arrow.top, Theme().GetBitmap("timer1.bmp"), 3 * aw, 0, key);
    }
    ReleaseDC(wnd, dc);
    host::display::PumpUntilIdle();
    const std::string out = theme_test::OutputFolder() + "/theme_late_table_" + (size.cx > 800 ? "L" : "M") + ".png";
    EXPECT_TRUE(host::display::SaveScreenPng(out.c_str()));
    panels.reset();
    DestroyWindow(wnd);
    host::display::PumpUntilIdle();
    TakePosted();
}

// The first frames of a hand: the walls grow set back towards their seats and slide in, the
// top wall from under the caption. The caption and the chat column stay as the table picture
// has them in every frame; two frames are kept for a person to look at.
TEST_P(ThemeLayoutTest, TheWallsSlideInUnderTheCaptionNeverOverIt)
{
    const SIZE size = GetParam();
    HWND wnd = CreateWindowEx(
        0, "TableTestFrame", "deal", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    HDC dc = GetDC(wnd);
    HBITMAP back = Theme().GetBitmap("mainback.bmp");
    HDC pic = CreateCompatibleDC(dc);
    HGDIOBJ oldPic = SelectObject(pic, back);
    // What the layered stage draws for a frame: the picture and the table, the players, then
    // every started animation.
    auto compose = [&] {
        DrawWholeTable(dc, size);
        CAnimLock lock(&Table());
        for (int i = 0; i < Table().GetCount(); ++i) {
            AnimEntry* e = Table().GetAt(i);
            if (e && e->nState != ANIMSTATE_ADDED && e->pListener)
                e->pListener->Draw(dc, e);
        }
    };
    const RECT area = Theme().GetTableArea();
    auto changed = [&](const RECT& rc) {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                n += GetPixel(dc, x, y) != GetPixel(pic, x, y);
        return n;
    };
    auto keep = [&](const char* name) {
        // The screen takes what a window's DC drew when the DC is given back.
        ReleaseDC(wnd, dc);
        host::display::PumpUntilIdle();
        const std::string out
            = theme_test::OutputFolder() + "/theme_deal_" + name + "_" + (size.cx > 800 ? "L" : "M") + ".png";
        EXPECT_TRUE(host::display::SaveScreenPng(out.c_str()));
        dc = GetDC(wnd);
    };
    MakeGame(); // a new table, its wall whole
    const Bytes f = Frame(GAMEMSG_SHUFFLE, { { 8, 17 }, { 12, 17 }, { 16, 17 }, { 20, 17 } });
    ASSERT_TRUE(m_pGame->StartShuffle(Msg(f)));
    const RECT caption { 0, 0, size.cx, area.top };
    const RECT column { area.right, 0, size.cx, size.cy };
    const RECT underCaption { area.left, area.top, area.right, area.top + 12 };
    int frames = 0, slideFrames = 0;
    bool keptShuffle = false, keptSlide = false;
    for (; frames < 200 && Table().GetCount() > 0; ++frames) {
        Tick(50);
        compose();
        EXPECT_EQ(changed(caption), 0) << "frame " << frames;
        EXPECT_EQ(changed(column), 0) << "frame " << frames;
        bool sliding = false;
        for (int i = 0; i < Table().GetCount(); ++i) {
            const AnimEntry* e = Table().GetAt(i);
            sliding = sliding || (e->nKind == ANIMKIND_WALL_BUILD && e->nState != ANIMSTATE_ADDED);
        }
        slideFrames += sliding;
        // Half way through the shuffle: the walls grown, set back towards their seats.
        if (!keptShuffle && !sliding && frames == 7) {
            EXPECT_GT(changed(area), 0);
            keep("shuffle");
            keptShuffle = true;
        }
        // The first frame of the slide that shows the top wall: right under the caption, cut by it.
        if (!keptSlide && sliding && changed(underCaption) > 0) {
            keep("slide");
            keptSlide = true;
        }
    }
    EXPECT_TRUE(keptShuffle);
    EXPECT_TRUE(keptSlide);
    EXPECT_GT(slideFrames, 2);
    SelectObject(pic, oldPic);
    DeleteDC(pic);
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
    host::display::PumpUntilIdle();
    TakePosted();
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ThemeLayoutTest, ::testing::Values(SIZE { 1024, 768 }, SIZE { 800, 600 }));

} // namespace
