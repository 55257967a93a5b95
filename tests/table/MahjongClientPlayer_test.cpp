/*
 * Checks where a player's tiles, panel and animations end up: slot positions against theme points
 * and tile metrics, choices made over the hand, and whole moves fed in as message payloads. The
 * fixtures build on one another, adding theme and seat lookups first, then a different player
 * count, a window size, or a dealt hand of fourteen. A move test passes a payload to the game
 * object, plays the motions out, and then compares tiles with the slots the player reports. The
 * game type and the wild code live in the game object, so the tests that change them set them
 * back.
 */
#include "table/MahjongClientPlayer.h"

#include "game_fixture.h"
#include "host/display/desktop.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/user/paint.h"
#include "skin/GifAnimSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace table_test;

namespace {

class MahjongClientPlayerTest : public GameTest {
protected:
    // Theme keys end in the screen position, so "ptHandFirstTile" with 3 looks up
    // "ptHandFirstTile3". The buffer has room for 47 characters; a longer key would be cut short
    // and look up a different name.
    POINT Pt(const char* key, int pos)
    {
        char k[48];
        std::snprintf(k, sizeof k, "%s%d", key, pos);
        return Theme().Point("MainWnd", k);
    }
    RECT Rc(const char* key, int pos)
    {
        char k[48];
        std::snprintf(k, sizeof k, "%s%d", key, pos);
        return Theme().Rect("MainWnd", k);
    }
    // The player at a screen position.
    CMahjongClientPlayer* At(int pos)
    {
        // Seat numbers and screen positions run in different orders, hence the search. The result
        // is null when no seat sits at the position, and most callers use it unchecked.
        for (int i = 0; i < 4; ++i)
            if (Player(i)->GetScreenPos() == pos)
                return Player(i);
        return nullptr;
    }
};

TEST_F(MahjongClientPlayerTest, TurnOrderGivesTheFourScreenPositions)
{
    // The own seat at the bottom, the next in turn order right, the opposite at the top.
    EXPECT_EQ(Player(0)->GetScreenPos(), SCREEN_OWN);
    // Turn order runs down through the seat numbers, 0, 3, 2, 1, so it is seat 3 that sits right
    // and seat 1 left.
    EXPECT_EQ(Player(m_pGame->GetNextSeat(0))->GetScreenPos(), SCREEN_RIGHT);
    EXPECT_EQ(Player(2)->GetScreenPos(), SCREEN_TOP);
    EXPECT_EQ(Player(1)->GetScreenPos(), SCREEN_LEFT);
    EXPECT_EQ(Player(0)->m_dwClaimPermission, 0x0F0E0C08u);
    EXPECT_EQ(Player(1)->m_dwClaimPermission, 0u);
}

// For each screen position: the hand's step per slot and the side slot 0 stands off to.
TEST_F(MahjongClientPlayerTest, HandSlotsOfEveryPosition)
{
    // One of kx and ky is zero in each case, because a hand is a straight row or column; the sign
    // gives the direction in which it grows.
    struct Case {
        int pos;
        int kx, ky; // step per k in units of width (x) or spacing (y)
        int ex, ey; // slot 0's extra 5 px
    };
    const Case cases[] = {
        { SCREEN_LEFT, 0, 1, 0, 5 },
        { SCREEN_TOP, -1, 0, -5, 0 },
        { SCREEN_RIGHT, 0, -1, 0, -5 },
        { SCREEN_OWN, 1, 0, 5, 0 },
    };
    for (const Case& c : cases) {
        CMahjongClientPlayer* p = At(c.pos);
        const POINT p0 = Pt("ptHandFirstTile", c.pos);
        const TileMetrics& m = Theme().GetTileMetrics(c.pos);
        POINT pt;
        // Slots count down from 13, which is the theme point itself, so slot k lies 13 - k steps
        // along. With a width of 40 the own slot 1 is at p0.x + 480, and slot 0, where the drawn
        // tile goes, at p0.x + 520 + 5.
        ASSERT_TRUE(p->GetHandSlotPos(13, &pt));
        EXPECT_EQ(pt.x, p0.x) << c.pos;
        EXPECT_EQ(pt.y, p0.y) << c.pos;
        ASSERT_TRUE(p->GetHandSlotPos(1, &pt));
        EXPECT_EQ(pt.x, p0.x + 12 * c.kx * m.nBodyWidth) << c.pos;
        EXPECT_EQ(pt.y, p0.y + 12 * c.ky * m.nSpacing) << c.pos;
        ASSERT_TRUE(p->GetHandSlotPos(0, &pt));
        EXPECT_EQ(pt.x, p0.x + 13 * c.kx * m.nBodyWidth + c.ex) << c.pos;
        EXPECT_EQ(pt.y, p0.y + 13 * c.ky * m.nSpacing + c.ey) << c.pos;
        // Slots outside 0 to 13 are refused, and the refused call also has to clear the x left
        // over from slot 0.
        EXPECT_FALSE(p->GetHandSlotPos(14, &pt));
        EXPECT_EQ(pt.x, 0);
        EXPECT_FALSE(p->GetHandSlotPos(-1, &pt));
    }
}

TEST_F(MahjongClientPlayerTest, MeldDiscardAndWallSlots)
{
    CMahjongClientPlayer* own = At(SCREEN_OWN);
    const POINT show = Pt("ptShowFirstTile", SCREEN_OWN);
    // An image row is a screen position plus a base for the kind of row, the hand being the bare
    // position. The same number selects the metrics here and is compared with m_nRow in later
    // checks.
    const TileMetrics& mm = Theme().GetTileMetrics(SCREEN_OWN + TILE_ROW_MELD);
    POINT pt;
    // The tile within the meld comes first, the meld second. The third tile of the second meld
    // lies past three widths, a gap of 5 and two more widths: 155 px for a width of 30.
    ASSERT_TRUE(own->GetMeldSlotPos(2, 1, &pt));
    EXPECT_EQ(pt.x, show.x + 3 * mm.nBodyWidth + 5 + 2 * mm.nBodyWidth);
    EXPECT_EQ(pt.y, show.y);
    ASSERT_TRUE(own->GetMeldSlotPos(3, 1, &pt)); // the fourth over the middle, s higher
    EXPECT_EQ(pt.x, show.x + 3 * mm.nBodyWidth + 5 + mm.nBodyWidth);
    EXPECT_EQ(pt.y, show.y - mm.nSpacing);
    CMahjongClientPlayer* left = At(SCREEN_LEFT);
    const POINT lshow = Pt("ptShowFirstTile", SCREEN_LEFT);
    const TileMetrics& lm = Theme().GetTileMetrics(SCREEN_LEFT + TILE_ROW_MELD);
    ASSERT_TRUE(left->GetMeldSlotPos(1, 2, &pt));
    // The left melds run downwards with each tile covering the spacing of its neighbour, so three
    // tiles take 3 * height - 2 * spacing, plus a gap of 3. With height 30 and spacing 10 a meld
    // takes 73, and the second tile of the third meld starts at 146 + 20 = 166.
    EXPECT_EQ(pt.y, lshow.y + 2 * (3 * lm.nBodyHeight - 2 * lm.nSpacing + 3) + lm.nBodyHeight - lm.nSpacing);
    // Tile places within a meld run from 0 to 3, the last being a kong's fourth tile.
    EXPECT_FALSE(own->GetMeldSlotPos(0, 6, &pt));
    EXPECT_FALSE(own->GetMeldSlotPos(4, 0, &pt));
    EXPECT_FALSE(own->GetMeldSlotPos(0, -1, &pt)); // no last meld yet

    // Discard 27 of the 9 x 3 grid starts the second layer, s higher than discard 0.
    const TileMetrics& dm = Theme().GetTileMetrics(SCREEN_OWN + TILE_ROW_DISCARD);
    POINT first, layer;
    ASSERT_TRUE(own->GetDiscardSlotPos(0, &first));
    ASSERT_TRUE(own->GetDiscardSlotPos(27, &layer));
    EXPECT_EQ(layer.x, first.x);
    EXPECT_EQ(layer.y, first.y - dm.nSpacing);
    const RECT rc = Rc("rcDiscardTile", SCREEN_OWN);
    // The own seat's first discard fills the bottom right corner of the rectangle. The vertical
    // step is the height less the spacing, and each row of the grid runs upwards on screen.
    EXPECT_EQ(first.x, rc.right - dm.nBodyWidth);
    EXPECT_EQ(first.y, rc.bottom - (dm.nBodyHeight - dm.nSpacing));
    ASSERT_TRUE(own->GetDiscardSlotPos(9, &pt)); // the next row of the own seat goes left
    EXPECT_EQ(pt.x, rc.right - 2 * dm.nBodyWidth);
    // Two full layers would have 54 places, yet 48 is refused, so the limit does not follow from
    // the grid.
    EXPECT_FALSE(own->GetDiscardSlotPos(48, &pt));

    // A game of type 1 lays its discards six a row in five rows: discard 6 starts the next row,
    // discard 30 the second layer.
    const int type = m_pGame->m_InitParam.nGameType;
    // Each change of the type is followed by a Reset so that the player lays out by the new value.
    // The old type is put back the same way before the wall checks.
    m_pGame->m_InitParam.nGameType = 1;
    own->Reset();
    ASSERT_TRUE(own->GetDiscardSlotPos(6, &pt));
    EXPECT_EQ(pt.x, rc.right - 2 * dm.nBodyWidth);
    EXPECT_EQ(pt.y, first.y);
    // 29 is 4 * 6 + 5: the fifth row to the left and the sixth tile up, the last place of the
    // first layer.
    ASSERT_TRUE(own->GetDiscardSlotPos(29, &pt));
    EXPECT_EQ(pt.x, rc.right - 5 * dm.nBodyWidth);
    EXPECT_EQ(pt.y, rc.bottom - 6 * (dm.nBodyHeight - dm.nSpacing));
    ASSERT_TRUE(own->GetDiscardSlotPos(30, &layer));
    EXPECT_EQ(layer.x, first.x);
    EXPECT_EQ(layer.y, first.y - dm.nSpacing);
    m_pGame->m_InitParam.nGameType = type;
    own->Reset();

    // Wall starts of a 17-stack wall, by turn-order position 0, 3, 2, 1.
    Shuffle();
    // A wall of 17 stacks holds 34 tiles, so each start lies 34 entries after the one before and
    // the four walls fill 136 entries.
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(0)), 0);
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(3)), 34);
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(2)), 68);
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(1)), 102);
    const RECT wall = Rc("rcTileWall", SCREEN_OWN);
    const TileMetrics& wm = Theme().GetTileMetrics(TILE_ROW_WALL + 3);
    POINT lower, upper;
    ASSERT_TRUE(own->GetWallSlotPos(0, FALSE, &lower));
    ASSERT_TRUE(own->GetWallSlotPos(0, TRUE, &upper));
    // Stack 0 is the rightmost of 17, hence 16 widths from the left edge, and stack 17 below is
    // already out of range.
    EXPECT_EQ(lower.x, wall.left + 16 * wm.nBodyWidth); // the own wall runs right to left
    EXPECT_EQ(upper.y, lower.y - wm.nSpacing);
    EXPECT_FALSE(own->GetWallSlotPos(17, FALSE, &pt));
    // Every stack of the built wall lies at its slot in the wall row.
    CMahJongTile** display = m_pGame->GetWallDisplay();
    const int start = m_pGame->GetWallStart(own);
    // Each stack takes two neighbouring entries, the upper tile first, so start + 1 is the lower
    // tile of stack 0.
    auto* t = static_cast<CMahjongClientTile*>(display[start + 1]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_nX, lower.x);
    EXPECT_EQ(t->m_nY, lower.y);
    EXPECT_EQ(t->m_nRow, TILE_ROW_WALL + SCREEN_OWN);
}

TEST_F(MahjongClientPlayerTest, DealtHandLeavesTheDrawnSlotEmptyAndTheFourteenthStandsOff)
{
    Shuffle();
    // With seat 1 as the first argument the own hand gets 13 tiles; the moves fixture further down
    // passes 0 and gets 14.
    Deal(1, 5, OwnCodes());
    CMahjongClientPlayer* own = Player(0);
    ASSERT_EQ(own->GetHandCount(), 13);
    own->LayOutHand(FALSE, TRUE);
    POINT slot0;
    own->GetHandSlotPos(0, &slot0);
    const POINT p0 = Pt("ptHandFirstTile", SCREEN_OWN);
    // Hand indices run against slot numbers: tile i lies in slot 13 - i. Thirteen tiles therefore
    // fill slots 13 to 1 and leave slot 0 free.
    EXPECT_EQ(own->GetHandTile(0)->m_nX, p0.x);
    for (int i = 0; i < 13; ++i)
        EXPECT_NE(own->GetHandTile(i)->m_nX, slot0.x);
    // Sorted: the codes ascend along the row.
    for (int i = 1; i < 13; ++i)
        EXPECT_LT(own->GetHandTile(i - 1)->m_nCode, own->GetHandTile(i)->m_nCode);
    // A fourteenth tile takes slot 0, 5 px apart from the others.
    CMahJongTile* extra = m_pGame->TakeShownWallTile(1, 0);
    ASSERT_NE(extra, nullptr);
    extra->SetCode(0x431);
    own->AddToHand(extra);
    own->LayOutHand(FALSE, FALSE);
    const int w = Theme().GetTileMetrics(SCREEN_OWN).nBodyWidth;
    // Tile 12 is in slot 1 and tile 13 in slot 0. With a width of 40 they stand at 480 and 525
    // from the theme point, 45 apart.
    EXPECT_EQ(own->GetHandTile(13)->m_nX - own->GetHandTile(12)->m_nX, w + 5);
    EXPECT_EQ(own->GetHandTile(13)->m_nX, slot0.x);
}

// With three seats, seat 2 moves from the top to the right, so a place cannot be worked out from
// the seat number alone.
class ThreePlayerTest : public MahjongClientPlayerTest {
protected:
    int PlayerCount() const override { return 3; }
};

TEST_F(ThreePlayerTest, OtherSeatsSitLeftAndRight)
{
    EXPECT_EQ(Player(0)->GetScreenPos(), SCREEN_OWN);
    EXPECT_EQ(Player(1)->GetScreenPos(), SCREEN_LEFT);
    EXPECT_EQ(Player(2)->GetScreenPos(), SCREEN_RIGHT);
}

TEST_F(MahjongClientPlayerTest, PanelAlphaSavesAndRestoresAroundAHighlight)
{
    CMahjongClientPlayer* p = Player(1);
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_DIM); // reset
    p->SetPanelAlpha(FALSE, 0);
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_NORMAL);
    // With 1 as the second argument the call concerns the highlight: FALSE starts it, and TRUE
    // ends it further down.
    p->SetPanelAlpha(FALSE, 1);
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_HIGHLIGHT);
    p->SetPanelAlpha(TRUE, 0); // dimmed while highlighted: kept for later
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_HIGHLIGHT);
    // The level after the highlight is the dim one asked for while it lasted, not the normal one
    // in force before it began.
    p->SetPanelAlpha(TRUE, 1);
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_DIM);
}

// The multiplier beside a panel: drawn where a banker count would sit beside it, and one layout
// unit nearer the table's middle when the seat has no banker count. The text is found as what
// the multiplier option adds to the panel's drawing.
class PanelMultiplierTest : public MahjongClientPlayerTest, public ::testing::WithParamInterface<SIZE> {
protected:
    // The table is set up at the parameter's size, which is also the size of the bitmaps compared
    // below.
    SIZE WindowSize() const override { return GetParam(); }

    // The box of the pixels that the multiplier option changes in the panel's drawing.
    RECT MultiplierBox(CMahjongClientPlayer* p, HDC dc, int nBankerCount)
    {
        // Draws the panel twice, with and without the option, and encloses the pixels that differ.
        // If none differ, the box keeps its starting values, with left at the window width and
        // right at -1, which the caller can tell from a real box.
        const SIZE size = GetParam();
        auto draw = [&](int nOptions, HDC into) {
            EXPECT_TRUE(m_pGame->SetGameConfig(Msg(Frame(GAMEMSG_GAME_CONFIG, { { 128, nOptions } }, 164))));
            // Set for both drawings alike, so that the option is the one thing that can make them
            // differ.
            p->m_nBankerCount = nBankerCount;
            // Held until the lambda returns, so the animation table stays locked while the panel
            // is drawn.
            CAnimLock lock(&Table());
            // The background covers the whole bitmap first. Without it, whatever the new bitmaps
            // happened to contain could count as a difference.
            Theme().DrawBitmap(into, 0, 0, size.cx, size.cy, Theme().GetBitmap("mainback.bmp"), 0, 0, SRCCOPY);
            p->DrawPanel(into);
        };
        HDC with = CreateCompatibleDC(dc), without = CreateCompatibleDC(dc);
        // Made from the window's DC, not from the new memory DCs: those still hold a monochrome
        // bitmap, and a bitmap compatible with them would be monochrome too.
        HBITMAP bmWith = CreateCompatibleBitmap(dc, size.cx, size.cy);
        HBITMAP bmWithout = CreateCompatibleBitmap(dc, size.cx, size.cy);
        HGDIOBJ oldWith = SelectObject(with, bmWith), oldWithout = SelectObject(without, bmWithout);
        draw(GAMEOPT_MULTIPLIER, with);
        draw(0, without);
        // Reading single pixels is slow, so only the theme rectangle and 80 px around it are
        // compared, clipped to the bitmap. A shift of one layout unit stays well within that
        // margin.
        const RECT near = p->ThemeRect("rcMultiple");
        RECT box { size.cx, size.cy, -1, -1 };
        for (int y = std::max(0, int(near.top) - 80); y < std::min(int(size.cy), int(near.bottom) + 80); ++y)
            for (int x = std::max(0, int(near.left) - 80); x < std::min(int(size.cx), int(near.right) + 80); ++x)
                if (GetPixel(with, x, y) != GetPixel(without, x, y)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    // Right and bottom are exclusive: changed pixels from 100 to 109 give left 100
                    // and right 110, a width of 10.
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        // GDI does not delete a bitmap that is still selected into a DC, so the old ones go back
        // in first.
        SelectObject(with, oldWith);
        SelectObject(without, oldWithout);
        DeleteObject(bmWith);
        DeleteObject(bmWithout);
        DeleteDC(with);
        DeleteDC(without);
        return box;
    }
};

TEST_P(PanelMultiplierTest, WithoutABankerCountTheMultiplierStandsOneUnitTowardsTheTable)
{
    const SIZE size = GetParam();
    HWND wnd = CreateWindowEx(0, "TableTestFrame", "panels", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr,
        nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    {
        // The inner block ends the panels' life before the window they were created on is
        // destroyed.
        auto panels = std::make_unique<TablePanels>(m_pFrame, wnd);
        ASSERT_TRUE(panels->Ok());
        // The layout unit is larger in the smaller window: the left seat's text moves 12 px at
        // 1024 x 768 and 16 px at 800 x 600.
        const int d = size.cx > 800 ? 12 : 16;
        // Towards the middle from the left, top, right and own places.
        const POINT toTable[4] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
        HDC dc = GetDC(wnd);
        // The loop counter serves as screen position and as index into toTable, so the table has
        // to keep the order of the SCREEN_ constants.
        for (int pos = 0; pos < 4; ++pos) {
            SCOPED_TRACE(pos);
            CMahjongClientPlayer* p = At(pos);
            ASSERT_NE(nullptr, p);
            // The same value goes into both boxes, so the text has the same size and only its
            // place can differ.
            p->m_nMultiplier = 4;
            const RECT banker = MultiplierBox(p, dc, 2);
            const RECT plain = MultiplierBox(p, dc, 0);
            // Only the first box needs this check: an empty second one would have a negative width
            // and fail the size comparison that follows.
            ASSERT_LT(banker.left, banker.right) << "no multiplier drawn";
            EXPECT_EQ(banker.right - banker.left, plain.right - plain.left);
            EXPECT_EQ(banker.bottom - banker.top, plain.bottom - plain.top);
            EXPECT_EQ(toTable[pos].x * d, plain.left - banker.left);
            EXPECT_EQ(toTable[pos].y * d, plain.top - banker.top);
        }
        ReleaseDC(wnd, dc);
    }
    DestroyWindow(wnd);
    // Handles the messages left by the destroyed window before the next window size is tried.
    host::display::PumpUntilIdle();
}

// One size on each side of the 800 px limit, so both layout units are tested.
INSTANTIATE_TEST_SUITE_P(Layouts, PanelMultiplierTest, ::testing::Values(SIZE { 1024, 768 }, SIZE { 800, 600 }));

TEST_F(MahjongClientPlayerTest, ShuffleStepsGrowEachWallFromItsMiddle)
{
    // The wall is laid directly here, without the Shuffle helper, so the stack counts are set by
    // hand beforehand.
    for (int i = 0; i < 4; ++i)
        Player(i)->m_nWallStacks = 17;
    m_pGame->LayWall();
    CMahjongClientPlayer* own = Player(0);
    CMahJongTile** display = m_pGame->GetWallDisplay();
    const int start = m_pGame->GetWallStart(own);
    // Counts the filled entries among the 34 of the own wall; an entry stays null until its stack
    // is shown.
    auto placed = [&] {
        int n = 0;
        for (int j = 0; j < 34; ++j)
            n += display[start + j] != nullptr;
        return n;
    };
    own->StepShuffleStacks(1, 8); // 17 stacks: m = 8, k = 1: stacks 7 to 9
    EXPECT_EQ(placed(), 6);
    // Entry 16 is the upper tile of stack 8, the middle one, and so among the first to appear.
    EXPECT_NE(display[start + 16], nullptr);
    POINT pt;
    own->GetWallSlotPos(8, TRUE, &pt);
    EXPECT_EQ(static_cast<CMahjongClientTile*>(display[start + 16])->m_nY, pt.y + 80); // set back
    // With k = 8 the range m - k to m + k is stacks 0 to 16, the whole wall of 34 tiles.
    own->StepShuffleStacks(8, 8);
    EXPECT_EQ(placed(), 34);
    own->SlideWall(1);
    // One slide frame takes 15 px off the 80 the wall was set back by.
    EXPECT_EQ(static_cast<CMahjongClientTile*>(display[start + 16])->m_nY, pt.y + 65);
    own->SlideWall(9); // frames past the eighth add nothing
    EXPECT_EQ(static_cast<CMahjongClientTile*>(display[start + 16])->m_nY, pt.y + 65);
}

} // namespace

namespace {

// Move frames of the rules object, payload offsets (the frame offsets less the 8-byte header).
Bytes DiscardFrame(int seat, int code, int flag = 0)
{
    return Frame(MSG_MOVE_DISCARD, { { 0, seat }, { 4, 7 }, { 8, code }, { 12, flag } });
}
Bytes DrawFrame(int seat, int code)
{
    return Frame(MSG_MOVE_DRAW, { { 0, seat }, { 4, 0 }, { 8, 1 }, { 12, 0 }, { 16, code } });
}
// Pung and chow share this layout, so the caller passes the id. The claimed code is given on its
// own and again among the three codes of the meld.
Bytes ClaimFrame(DWORD id, int seat, int claimed, int a, int b, int c)
{
    return Frame(id, { { 0, seat }, { 8, claimed }, { 12, a }, { 16, b }, { 20, c } });
}
// An added kong fills in only the first of the four codes and passes 0 for the others; a concealed
// one names all four.
Bytes KongFrame(int seat, int code, int flags, int a, int b, int c, int d)
{
    return Frame(
        MSG_MOVE_KONG, { { 0, seat }, { 8, code }, { 12, flags }, { 16, a }, { 20, b }, { 24, c }, { 28, d } });
}
// The pointers name members of the base rules class, and a call through one still reaches the
// derived class's override when the member is virtual.
typedef CMahJongTile* (CMahJongObj::*ApplyFn)(const void*, size_t);
CMahJongTile* Apply(CMahjongClientObj* g, ApplyFn f, const Bytes& b) { return (g->*f)(b.data(), b.size()); }

class MahjongClientPlayerMoves : public MahjongClientPlayerTest {
protected:
    void SetUp() override
    {
        // The order matters: the base sets up the table, the wall has to exist before tiles are
        // dealt from it, and the layout needs the dealt tiles.
        MahjongClientPlayerTest::SetUp();
        Shuffle();
        Deal(0, 5, OwnCodes());
        Player(0)->LayOutHand(FALSE, TRUE);
        // Pauses and messages left by the deal are thrown away, so a test sees only what its own
        // moves cause.
        m_pFrame->m_vPauses.clear();
        TakePosted();
    }
    // Plays every motion out, doing the re-layouts the render thread posts.
    void PlayOut()
    {
        // A re-layout can start new motions, so the rounds go on until one brings no re-layout and
        // the animation table is empty. The limit of ten keeps an endless animation from hanging
        // the test. Other posted messages are taken off and dropped, so a test that compares them
        // has to call RunOut itself.
        for (int round = 0; round < 10; ++round) {
            RunOut(31);
            bool bAny = false;
            for (const Posted& p : TakePosted()) {
                if (p.nMsg == WM_PLAYER_RELAYOUT) {
                    m_pGame->OnPlayerRelayout(static_cast<int>(p.wParam));
                    bAny = true;
                }
            }
            if (!bAny && Table().GetCount() == 0)
                return;
        }
    }
    CMahjongClientTile* Own(int i) { return Player(0)->GetHandTile(i); }
};

TEST_F(MahjongClientPlayerMoves, HitTestBandsOfTheOwnHand)
{
    CMahjongClientPlayer* own = Player(0);
    const POINT p0 = Pt("ptHandFirstTile", SCREEN_OWN);
    const TileMetrics& m = Theme().GetTileMetrics(SCREEN_OWN);
    CMahjongClientTile* t = Own(2);
    // Lifting is animated as well, so the motion is run out before the tile's position is used.
    ASSERT_GT(t->Lift(TRUE), 0);
    RunOut(31);
    // The lifted tile is hit up to 16 px above the row's theme point, and at 17 px no longer.
    POINT pt { t->m_nX + 3, p0.y - 16 };
    EXPECT_EQ(own->HitTestHand(&pt), t);
    pt.y = p0.y - 17;
    EXPECT_EQ(own->HitTestHand(&pt), nullptr);
    // The drawn tile: its right edge counts, a pixel beyond it does not.
    CMahjongClientTile* drawn = Own(13);
    // The drawn tile starts at 13 widths + 5 and ends at 14 widths + 5. With a width of 40, x =
    // 565 from the theme point still hits and 566 does not, unlike a RECT, whose right edge is
    // exclusive.
    pt = { p0.x + 14 * m.nBodyWidth + 5, p0.y + 5 };
    EXPECT_EQ(drawn->m_nX + drawn->m_nCx, pt.x);
    EXPECT_EQ(own->HitTestHand(&pt), drawn);
    pt.x += 1;
    EXPECT_EQ(own->HitTestHand(&pt), nullptr);
    // A tile that left the hand row is not hit.
    pt = { Own(5)->m_nX + 3, p0.y + 5 };
    EXPECT_EQ(own->HitTestHand(&pt), Own(5));
    // The point is the one that has just hit this tile, so the miss comes from the image row.
    Own(5)->SetImageRow(SCREEN_OWN + TILE_ROW_MELD);
    EXPECT_EQ(own->HitTestHand(&pt), nullptr);
}

TEST_F(MahjongClientPlayerMoves, SelectionMarksAndKinds)
{
    CMahjongClientPlayer* own = Player(0);
    const int codes[] = { 0x011, 0x411, 0x999 };
    EXPECT_FALSE(own->SelectByCodes(codes, 3)); // one code is in no tile
    // Two codes leave exactly two of the fourteen tiles selectable, so the call also clears the
    // flag on the others.
    EXPECT_TRUE(own->SelectByCodes(codes, 2));
    int selectable = 0;
    for (int i = 0; i < 14; ++i)
        selectable += Own(i)->m_bSelectable;
    EXPECT_EQ(selectable, 2);
    // An empty list lifts the restriction and makes the whole hand selectable again.
    EXPECT_TRUE(own->SelectByCodes(nullptr, 0));
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(Own(i)->m_bSelectable);

    CMahjongClientTile* marked = own->SetTileMark(0x121, 2);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->m_nCode, 0x121);
    EXPECT_EQ(marked->m_nMark, 2);
    own->ClearTileMarks();
    EXPECT_EQ(marked->m_nMark, 0);

    int counts[34] = {};
    // The counters are indexed by kind, not by code, and add up to the hand's 14 tiles.
    own->CountHandKinds(counts);
    EXPECT_EQ(counts[m_pGame->GetKindIndex(0x001)], 1);
    EXPECT_EQ(counts[m_pGame->GetKindIndex(0x411)], 1);
    int total = 0;
    for (int c : counts)
        total += c;
    EXPECT_EQ(total, 14);
    // The remaining count relies on this tally: four copies of the kind less the one in the own
    // hand gives 3.
    m_pGame->CountOwnHandKinds();
    EXPECT_EQ(m_pGame->GetRemainingCount(0x001), 3);
}

// The automatic discard: the rules' score over the sorted hand, the later tile on a tie.
TEST_F(MahjongClientPlayerMoves, AutomaticDiscardScoresTheSortedHand)
{
    struct Case {
        const char* what;
        std::vector<int> hand; // the last is the drawn tile
        // A wild is given with a last digit of 0, as 0x300 for the tile 0x301, because that digit
        // tells the copies of one kind apart.
        int wild;
        int expected;
    };
    // The order within a list does not decide a tie: in the second case 0x301 is drawn last, but
    // 0x401 sorts behind it and is chosen.
    const std::vector<Case> cases = {
        { "lone honour",
            { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x031, 0x041, 0x051, 0x061, 0x301 }, 0,
            0x301 },
        { "two lone honours: the later",
            { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x031, 0x041, 0x051, 0x401, 0x301 }, 0,
            0x401 },
        { "the far suit tile",
            { 0x001, 0x011, 0x021, 0x031, 0x041, 0x051, 0x061, 0x071, 0x081, 0x002, 0x012, 0x022, 0x032, 0x281 }, 0,
            0x281 },
        // The lone honour is wild: kept, and of the two ends at 510 the later goes.
        { "a wild is kept",
            { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x031, 0x041, 0x051, 0x061, 0x301 }, 0x300,
            0x221 },
    };
    CMahjongClientPlayer* own = Player(0);
    for (const Case& c : cases) {
        ASSERT_EQ(c.hand.size(), 14u);
        m_pGame->m_nWildCode = c.wild;
        {
            // The list lock covers only the change of the hand and is released before the discard
            // is chosen.
            CPlayerListLock lock(own);
            own->SetHand(c.hand.data(), 14, c.hand.back());
        }
        CMahJongTile* t = own->ChooseDiscard();
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->m_nCode, c.expected) << c.what;
        // The free function gets a copy of the pointers, so it cannot reorder the player's own
        // list, and has to pick the very same tile.
        std::vector<CMahJongTile*> tiles(own->m_apHand, own->m_apHand + 14);
        EXPECT_EQ(t, ChooseDiscardTile(tiles.data(), 14, own->m_pCurTile)) << c.what;
    }
    // Only a known hand of 3n + 2 tiles has an automatic discard.
    own->m_bHandKnown = 0;
    EXPECT_EQ(own->ChooseDiscard(), nullptr);
    EXPECT_EQ(Player(1)->ChooseDiscard(), nullptr);
    m_pGame->m_nWildCode = 0;
}

TEST_F(MahjongClientPlayerMoves, DiscardFliesToItsSlotThenTheHandCloses)
{
    CMahjongClientPlayer* own = Player(0);
    CMahjongClientTile* t = Own(4);
    const int code = t->m_nCode;
    // The returned pointer is the hand's own tile: a move carries the same object from the hand to
    // the discards, so t stays usable afterwards.
    ASSERT_EQ(Apply(m_pGame, &CMahJongObj::ApplyDiscard, DiscardFrame(0, code)), t);
    EXPECT_TRUE(t->IsMoving());
    ASSERT_EQ(m_pFrame->m_vPauses.size(), 1u);
    const CartoonTiming discard = Theme().GetTiming(CARTOON_DISCARD);
    // The pause is a whole number of discard frames.
    EXPECT_EQ(m_pFrame->m_vPauses[0] % discard.nInterval, 0);
    PlayOut();
    POINT slot;
    ASSERT_TRUE(own->GetDiscardSlotPos(0, &slot));
    EXPECT_EQ(t->m_nX, slot.x);
    EXPECT_EQ(t->m_nY, slot.y);
    EXPECT_EQ(t->m_nRow, SCREEN_OWN + TILE_ROW_DISCARD);
    // The 13 left close up from the theme point on.
    const POINT p0 = Pt("ptHandFirstTile", SCREEN_OWN);
    const int w = Theme().GetTileMetrics(SCREEN_OWN).nBodyWidth;
    ASSERT_EQ(own->GetHandCount(), 13);
    // Neither the hole at index 4 nor the 5 px before the drawn tile is left: tile 12 stands
    // exactly 12 widths along.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(Own(i)->m_nX, p0.x + i * w) << i;
}

TEST_F(MahjongClientPlayerMoves, DrawLandsInTheDrawnSlotAndHoldsTheMessagesTillThen)
{
    CMahjongClientPlayer* own = Player(0);
    // The drawn tile is discarded first, so the hand is down to 13 and slot 0 is free for the
    // draw.
    ASSERT_NE(Apply(m_pGame, &CMahJongObj::ApplyDiscard, DiscardFrame(0, Own(13)->m_nCode)), nullptr);
    PlayOut();
    // The discard recorded entries of its own; without clearing them the comparison below would
    // not see the draw alone.
    m_pFrame->m_vFlow.clear();
    m_pFrame->m_vFlowMotions.clear();
    CMahJongTile* drawn = Apply(m_pGame, &CMahJongObj::ApplyDraw, DrawFrame(0, 0x431));
    ASSERT_NE(drawn, nullptr);
    // The drawn tile's own flight holds the messages, and its landing releases that hold.
    const int nMotion = static_cast<CMahjongClientTile*>(drawn)->GetMoveId();
    ASSERT_NE(nMotion, 0);
    EXPECT_EQ(m_pFrame->m_vFlowMotions, (std::vector<int> { nMotion }));
    EXPECT_TRUE(m_pFrame->Flow().empty());
    for (CMahJongTile* shown : m_pGame->m_apWallDisplay)
        EXPECT_NE(shown, drawn); // gone from the wall at once
    // RunOut and not PlayOut, since PlayOut would take away the messages compared next.
    RunOut(31);
    // The order counts too: the sound comes first, then the message that releases the flow,
    // carrying the id of the motion that held it.
    EXPECT_EQ(TakePosted(),
        (std::vector<Posted> { { WM_PLAY_SOUND_FX, SOUNDKIND_SYSTEM, SYSSOUND_DRAW },
            { WM_MESSAGE_FLOW, 1, static_cast<LPARAM>(nMotion) } }));
    POINT slot0;
    own->GetHandSlotPos(0, &slot0);
    auto* t = static_cast<CMahjongClientTile*>(drawn);
    EXPECT_EQ(t->m_nX, slot0.x);
    EXPECT_EQ(t->m_nRow, SCREEN_OWN);
}

TEST_F(MahjongClientPlayerMoves, PungByAnotherSeatMarksTheSourceAndLaysTheMeld)
{
    // The own seat discards 0x111; seat 2 pungs it with two of its (hidden) tiles.
    CMahjongClientTile* t = nullptr;
    for (int i = 0; i < 14; ++i)
        if (Own(i)->m_nCode == 0x111)
            t = Own(i);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(Apply(m_pGame, &CMahJongObj::ApplyDiscard, DiscardFrame(0, 0x111)), nullptr);
    PlayOut();
    m_pFrame->m_vPauses.clear();
    CMahjongClientPlayer* top = Player(2);
    // Seat 2's own tiles are hidden and get their codes from the payload, while the claimed tile
    // is the discarded object itself.
    ASSERT_EQ(Apply(m_pGame, &CMahJongObj::ApplyPung, ClaimFrame(MSG_MOVE_PUNG, 2, 0x111, 0x112, 0x111, 0x113)), t);
    ASSERT_EQ(top->GetMeldCount(), 1);
    // The arrow holds the screen position of the seat the tile came from and sits on the middle
    // tile; -1 means no arrow.
    EXPECT_EQ(top->GetMeldTile(0, 1)->m_nArrow, SCREEN_OWN);
    EXPECT_EQ(top->GetMeldTile(0, 0)->m_nArrow, -1);
    EXPECT_EQ(m_pFrame->m_vPauses.size(), 1u);
    PlayOut();
    for (int i = 0; i < 3; ++i) {
        POINT pt;
        // The argument orders differ: the slot lookup takes the tile first and then the meld,
        // GetMeldTile the meld first.
        ASSERT_TRUE(top->GetMeldSlotPos(i, 0, &pt));
        EXPECT_EQ(top->GetMeldTile(0, i)->m_nX, pt.x) << i;
        EXPECT_EQ(top->GetMeldTile(0, i)->m_nY, pt.y) << i;
        EXPECT_EQ(top->GetMeldTile(0, i)->m_nRow, SCREEN_TOP + TILE_ROW_MELD) << i;
    }
    // Two of the 13 tiles went into the meld; the third came from the discards.
    EXPECT_EQ(top->GetHandCount(), 11);
}

TEST_F(MahjongClientPlayerMoves, AddedKongTakesTheArrowOfThePungsMiddle)
{
    ASSERT_NE(Apply(m_pGame, &CMahJongObj::ApplyDiscard, DiscardFrame(0, 0x111)), nullptr);
    PlayOut();
    CMahjongClientPlayer* top = Player(2);
    ASSERT_NE(
        Apply(m_pGame, &CMahJongObj::ApplyPung, ClaimFrame(MSG_MOVE_PUNG, 2, 0x111, 0x112, 0x111, 0x113)), nullptr);
    PlayOut();
    // The old kong state is cleared first, so the kong tile checked below comes from this move.
    m_pGame->ClearKongState();
    Apply(m_pGame, &CMahJongObj::ApplyKong, KongFrame(2, 0x114, KONG_FLAG_ADDED, 0x114, 0, 0, 0));
    ASSERT_NE(m_pGame->m_pKongTile, nullptr);
    EXPECT_EQ(top->GetMeldType(0), MELD_EXPOSED_KONG);
    // The added tile lies over the middle one, so the arrow moves from index 1 to index 3.
    EXPECT_EQ(top->GetMeldTile(0, 3)->m_nArrow, SCREEN_OWN);
    EXPECT_EQ(top->GetMeldTile(0, 1)->m_nArrow, -1);
    PlayOut();
    POINT pt;
    top->GetMeldSlotPos(3, 0, &pt);
    EXPECT_EQ(top->GetMeldTile(0, 3)->m_nX, pt.x);
    EXPECT_EQ(top->GetMeldTile(0, 3)->m_nY, pt.y);
}

TEST_F(MahjongClientPlayerMoves, ConcealedKongOfAnotherSeatShowsBacksUnlessWild)
{
    CMahjongClientPlayer* left = Player(1);
    // Returns the index of the newest meld, so 0 for the first kong and 1 for the second also
    // shows that each was added.
    auto kong = [&](int base) {
        m_pGame->ClearKongState();
        Apply(m_pGame, &CMahJongObj::ApplyKong,
            KongFrame(1, base + 1, KONG_FLAG_CONCEALED, base + 1, base + 2, base + 3, base + 4));
        PlayOut();
        return left->GetMeldCount() - 1;
    };
    const int plain = kong(0x230);
    ASSERT_EQ(plain, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(left->GetMeldTile(plain, i)->m_nRow, SCREEN_LEFT + TILE_ROW_BACK) << i;
    // Set before the move, since the rows of the laid tiles depend on it; 0x240 covers the tiles
    // 0x241 to 0x244.
    m_pGame->m_nWildCode = 0x240;
    const int wild = kong(0x240);
    ASSERT_EQ(wild, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(left->GetMeldTile(wild, i)->m_nRow, SCREEN_LEFT + TILE_ROW_MELD) << i;
    m_pGame->m_nWildCode = 0;
}

TEST_F(MahjongClientPlayerMoves, OwnConcealedKongShowsItsFourthTile)
{
    CMahjongClientPlayer* own = Player(0);
    const std::vector<int> hand
        = { 0x001, 0x002, 0x003, 0x004, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311, 0x321, 0x401, 0x411 };
    {
        CPlayerListLock lock(own);
        // The dealt hand is replaced so that it holds all four copies the kong names.
        own->SetHand(hand.data(), 14, 0x411);
    }
    Apply(m_pGame, &CMahJongObj::ApplyKong, KongFrame(0, 0x001, KONG_FLAG_CONCEALED, 0x001, 0x002, 0x003, 0x004));
    PlayOut();
    ASSERT_EQ(own->GetMeldCount(), 1);
    // For the own seat three backs and one face tell the kind, whereas another seat's plain kong
    // shows four backs.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(own->GetMeldTile(0, i)->m_nRow, SCREEN_OWN + TILE_ROW_BACK) << i;
    EXPECT_EQ(own->GetMeldTile(0, 3)->m_nRow, SCREEN_OWN + TILE_ROW_MELD);
}

TEST_F(MahjongClientPlayerMoves, ChowMarksTheClaimedTile)
{
    // Seat 1 (before the own seat in turn) discards; the own seat chows.
    CMahJongTile* d = Apply(m_pGame, &CMahJongObj::ApplyDiscard, DiscardFrame(1, 0));
    ASSERT_NE(d, nullptr); // a hidden hand's tile takes the code
    PlayOut();
    // The discard was sent with code 0, so the tile gets the code that the chow is about to name
    // as claimed.
    d->SetCode(0x031);
    ASSERT_EQ(Apply(m_pGame, &CMahJongObj::ApplyChow, ClaimFrame(MSG_MOVE_CHOW, 0, 0x031, 0x011, 0x021, 0x031)), d);
    CMahjongClientPlayer* own = Player(0);
    ASSERT_EQ(own->GetMeldCount(), 1);
    // In a chow the arrow goes on the claimed tile itself, here naming the left seat that
    // discarded it.
    EXPECT_EQ(static_cast<CMahjongClientTile*>(d)->m_nArrow, SCREEN_LEFT);
    EXPECT_EQ(own->GetMeldTile(0, 0)->m_nArrow, -1);
    PlayOut();
    EXPECT_EQ(static_cast<CMahjongClientTile*>(d)->m_nRow, SCREEN_OWN + TILE_ROW_MELD);
}

TEST_F(MahjongClientPlayerMoves, FlowerFliesToTheWindMarker)
{
    CMahjongClientPlayer* own = Player(0);
    CMahJongTile* f = own->m_apHand[3];
    // A dealt tile is turned into the flower that the payload names.
    f->SetCode(0x501);
    ASSERT_EQ(Apply(m_pGame, &CMahJongObj::ApplyFlower, Frame(MSG_MOVE_FLOWER, { { 0, 0 }, { 8, 0x501 } })), f);
    EXPECT_EQ(own->GetFlowerCount(), 1);
    ASSERT_EQ(m_pFrame->m_vPauses.size(), 1u);
    const CartoonTiming sort = Theme().GetTiming(CARTOON_SORT);
    // The pause has to outlast the whole sorting animation: with an interval of 50 and 6 loops it
    // must exceed 300.
    EXPECT_GT(m_pFrame->m_vPauses[0], sort.nInterval * sort.nLoops);
    PlayOut();
    const RECT rc = Rc("rcDoorWind", SCREEN_OWN);
    EXPECT_EQ(static_cast<CMahjongClientTile*>(f)->m_nX, rc.left);
    EXPECT_EQ(own->GetHandCount(), 13);
}

TEST_F(MahjongClientPlayerMoves, AwardSparkleRunsThreeTimesTheSetsFrames)
{
    Player(0)->PlayAwardSparkle();
    // The lock stays on to the end of the test because e points to an entry of the animation
    // table.
    CAnimLock lock(&Table());
    ASSERT_EQ(Table().GetCount(), 1);
    const AnimEntry* e = Table().GetAt(0);
    EXPECT_EQ(e->nKind, ANIMKIND_PLAYER_AWARD);
    EXPECT_EQ(e->nPeriod, 200u);
    // A set of 10 frames therefore gives an entry of 30.
    EXPECT_EQ(e->nFrames, static_cast<UINT>(3 * Theme().GetGifSet("award2.gif")->GetFrameCount(0)));
    EXPECT_EQ(e->nState, ANIMSTATE_RUNNING);
}

} // namespace
