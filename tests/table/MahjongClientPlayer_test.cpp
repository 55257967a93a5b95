#include "table/MahjongClientPlayer.h"

#include "game_fixture.h"
#include "host/display/desktop.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/user/paint.h"

#include <gtest/gtest.h>

using namespace table_test;

namespace {

class MahjongClientPlayerTest : public GameTest {
protected:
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
    EXPECT_EQ(Player(m_pGame->GetNextSeat(0))->GetScreenPos(), SCREEN_RIGHT);
    EXPECT_EQ(Player(2)->GetScreenPos(), SCREEN_TOP);
    EXPECT_EQ(Player(1)->GetScreenPos(), SCREEN_LEFT);
    EXPECT_EQ(Player(0)->m_dwClaimPermission, 0x0F0E0C08u);
    EXPECT_EQ(Player(1)->m_dwClaimPermission, 0u);
}

// For each screen position: the hand's step per slot and the side slot 0 stands off to.
TEST_F(MahjongClientPlayerTest, HandSlotsOfEveryPosition)
{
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
        ASSERT_TRUE(p->GetHandSlotPos(13, &pt));
        EXPECT_EQ(pt.x, p0.x) << c.pos;
        EXPECT_EQ(pt.y, p0.y) << c.pos;
        ASSERT_TRUE(p->GetHandSlotPos(1, &pt));
        EXPECT_EQ(pt.x, p0.x + 12 * c.kx * m.nBodyWidth) << c.pos;
        EXPECT_EQ(pt.y, p0.y + 12 * c.ky * m.nSpacing) << c.pos;
        ASSERT_TRUE(p->GetHandSlotPos(0, &pt));
        EXPECT_EQ(pt.x, p0.x + 13 * c.kx * m.nBodyWidth + c.ex) << c.pos;
        EXPECT_EQ(pt.y, p0.y + 13 * c.ky * m.nSpacing + c.ey) << c.pos;
        EXPECT_FALSE(p->GetHandSlotPos(14, &pt));
        EXPECT_EQ(pt.x, 0);
        EXPECT_FALSE(p->GetHandSlotPos(-1, &pt));
    }
}

TEST_F(MahjongClientPlayerTest, MeldDiscardAndWallSlots)
{
    CMahjongClientPlayer* own = At(SCREEN_OWN);
    const POINT show = Pt("ptShowFirstTile", SCREEN_OWN);
    const TileMetrics& mm = Theme().GetTileMetrics(SCREEN_OWN + TILE_ROW_MELD);
    POINT pt;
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
    EXPECT_EQ(pt.y, lshow.y + 2 * (3 * lm.nBodyHeight - 2 * lm.nSpacing + 3) + lm.nBodyHeight - lm.nSpacing);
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
    EXPECT_EQ(first.x, rc.right - dm.nBodyWidth);
    EXPECT_EQ(first.y, rc.bottom - (dm.nBodyHeight - dm.nSpacing));
    ASSERT_TRUE(own->GetDiscardSlotPos(9, &pt)); // the next row of the own seat goes left
    EXPECT_EQ(pt.x, rc.right - 2 * dm.nBodyWidth);
    EXPECT_FALSE(own->GetDiscardSlotPos(48, &pt));

    // Wall starts of a 17-stack wall, by turn-order position 0, 3, 2, 1.
    Shuffle();
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(0)), 0);
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(3)), 34);
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(2)), 68);
    EXPECT_EQ(m_pGame->GetWallStart(m_pGame->GetPlayerByOrder(1)), 102);
    const RECT wall = Rc("rcTileWall", SCREEN_OWN);
    const TileMetrics& wm = Theme().GetTileMetrics(TILE_ROW_WALL + 3);
    POINT lower, upper;
    ASSERT_TRUE(own->GetWallSlotPos(0, FALSE, &lower));
    ASSERT_TRUE(own->GetWallSlotPos(0, TRUE, &upper));
    EXPECT_EQ(lower.x, wall.left + 16 * wm.nBodyWidth); // the own wall runs right to left
    EXPECT_EQ(upper.y, lower.y - wm.nSpacing);
    EXPECT_FALSE(own->GetWallSlotPos(17, FALSE, &pt));
    // Every stack of the built wall lies at its slot in the wall row.
    CMahJongTile** display = m_pGame->GetWallDisplay();
    const int start = m_pGame->GetWallStart(own);
    auto* t = static_cast<CMahjongClientTile*>(display[start + 1]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_nX, lower.x);
    EXPECT_EQ(t->m_nY, lower.y);
    EXPECT_EQ(t->m_nRow, TILE_ROW_WALL + SCREEN_OWN);
}

TEST_F(MahjongClientPlayerTest, DealtHandLeavesTheDrawnSlotEmptyAndTheFourteenthStandsOff)
{
    Shuffle();
    Deal(1, 5, OwnCodes());
    CMahjongClientPlayer* own = Player(0);
    ASSERT_EQ(own->GetHandCount(), 13);
    own->LayOutHand(FALSE, TRUE);
    POINT slot0;
    own->GetHandSlotPos(0, &slot0);
    const POINT p0 = Pt("ptHandFirstTile", SCREEN_OWN);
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
    EXPECT_EQ(own->GetHandTile(13)->m_nX - own->GetHandTile(12)->m_nX, w + 5);
    EXPECT_EQ(own->GetHandTile(13)->m_nX, slot0.x);
}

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
    p->SetPanelAlpha(FALSE, 1);
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_HIGHLIGHT);
    p->SetPanelAlpha(TRUE, 0); // dimmed while highlighted: kept for later
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_HIGHLIGHT);
    p->SetPanelAlpha(TRUE, 1);
    EXPECT_EQ(p->m_nPanelAlpha, PANEL_ALPHA_DIM);
}

TEST_F(MahjongClientPlayerTest, ShuffleStepsGrowEachWallFromItsMiddle)
{
    for (int i = 0; i < 4; ++i)
        Player(i)->m_nWallStacks = 17;
    m_pGame->LayWall();
    CMahjongClientPlayer* own = Player(0);
    CMahJongTile** display = m_pGame->GetWallDisplay();
    const int start = m_pGame->GetWallStart(own);
    auto placed = [&] {
        int n = 0;
        for (int j = 0; j < 34; ++j)
            n += display[start + j] != nullptr;
        return n;
    };
    own->StepShuffleStacks(1, 8); // 17 stacks: m = 8, k = 1: stacks 7 to 9
    EXPECT_EQ(placed(), 6);
    EXPECT_NE(display[start + 16], nullptr);
    POINT pt;
    own->GetWallSlotPos(8, TRUE, &pt);
    EXPECT_EQ(static_cast<CMahjongClientTile*>(display[start + 16])->m_nY, pt.y + 80); // set back
    own->StepShuffleStacks(8, 8);
    EXPECT_EQ(placed(), 34);
    own->SlideWall(1);
    EXPECT_EQ(static_cast<CMahjongClientTile*>(display[start + 16])->m_nY, pt.y + 65);
    own->SlideWall(9); // frames past the eighth add nothing
    EXPECT_EQ(static_cast<CMahjongClientTile*>(display[start + 16])->m_nY, pt.y + 65);
}

} // namespace
