/*
 * Drives CMahjongClientTile through face lookup, timed motions, hit tests and painting. Motion
 * tests place a tile, start a motion that adds an entry to the shared animation table, then
 * advance that table with Tick or RunOut and read back the tile's position, row and move id.
 * Landings and cancels report through messages that TakePosted collects and empties, so each
 * comparison sees only what was posted since the last one. Painting tests draw into memory
 * canvases and compare pixels with the theme's bitmaps or with another canvas. A pointer from
 * FindById is read under CAnimLock, the same lock the render thread of the concurrency test holds
 * while it steps and paints.
 */
#include "table/MahjongClientTile.h"

#include "BackgroundLoop.h"
#include "MemCanvas.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/sys/module.h"
#include "host/user/paint.h"
#include "rules/MahJongObj.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using table_test::Posted;

namespace {

// One code and the sheet cell it must map to, both counted from zero. In a code the first hex
// digit is the type and the second the rank, so 0x281 is type 2, rank 8.
struct FaceCase {
    int code;
    int column;
    int line;
};

TEST(MahjongClientTileFace, CellsOfEveryKindAndTheBlank)
{
    const FaceCase cases[] = {
        { 0x113, 1, 1 }, // second suit, rank 1
        { 0x001, 0, 0 }, { 0x281, 8, 2 }, { 0x331, 3, 3 }, // the last wind
        { 0x401, 4, 3 }, // dragons follow the winds
        { 0x421, 6, 3 }, { 0x501, 0, 4 }, // flowers
        { 0x631, 7, 4 }, // seasons follow the flowers
        { 0, 8, 4 }, // no code: the blank cell
    };
    for (const FaceCase& c : cases) {
        CMahjongClientTile tile(nullptr);
        if (c.code) {
            ASSERT_TRUE(tile.SetCode(c.code)) << std::hex << c.code;
        }
        // Starting from -1, which is no valid cell, makes a call that returns TRUE without filling
        // the outputs fail the comparisons below.
        int column = -1, line = -1;
        EXPECT_TRUE(tile.GetFaceCell(&column, &line)) << std::hex << c.code;
        EXPECT_EQ(column, c.column) << std::hex << c.code;
        EXPECT_EQ(line, c.line) << std::hex << c.code;
    }
    CMahjongClientTile blank(nullptr);
    blank.SetCode(0x113);
    // The blank flag wins over a valid code: 0x113 alone would give cell 1, 1.
    blank.m_bBlankFace = 1;
    int column = -1, line = -1;
    EXPECT_TRUE(blank.GetFaceCell(&column, &line));
    EXPECT_EQ(column, 8);
    EXPECT_EQ(line, 4);
}

TEST(MahjongClientTileFace, KindsOutsideTheSheetHaveNoCell)
{
    // A season of rank 5 would read past the sheet's nine columns.
    const int kinds[][2] = { { 6, 5 }, { 5, 4 }, { 3, 4 }, { 4, 3 }, { 0, 9 }, { 7, 0 }, { -1, 0 } };
    // Each pair is a type and a rank. Five go one or more past the last rank of their type, the
    // other two use types on either side of the range 0 to 6. Null outputs are passed because a
    // refusal is reported by the return value alone.
    for (const auto& k : kinds) {
        EXPECT_FALSE(CMahjongClientTile::GetFaceCell(k[0], k[1], nullptr, nullptr)) << k[0] << "," << k[1];
        CMahjongClientTile tile(nullptr);
        // The code has to be nonzero, because code 0 would yield the blank cell and succeed. Its
        // digits do not match the pairs, so the result must come from the type and rank fields,
        // not from decoding the code again.
        tile.m_nCode = 0x999; // filled field by field
        tile.m_nType = k[0];
        tile.m_nRank = k[1];
        EXPECT_FALSE(tile.GetFaceCell(nullptr, nullptr));
    }
}

TEST(MahjongClientTileFace, ConstructionAndResetClearTheTableFields)
{
    // Cleared does not mean zero for two fields: a tile starts selectable, and its arrow is -1
    // because 0 is already the arrow of a seat.
    CMahjongClientTile tile(nullptr);
    EXPECT_EQ(tile.m_bSelectable, 1);
    EXPECT_EQ(tile.m_nArrow, -1);
    EXPECT_EQ(tile.m_nMoveId, 0);
    tile.SetCode(0x113);
    tile.m_nX = 5;
    tile.m_nRow = 3;
    tile.m_bSelectable = 0;
    tile.m_nArrow = 2;
    tile.m_nMark = 1;
    tile.m_bBlankFace = 1;
    tile.Reset();
    EXPECT_EQ(tile.m_nCode, 0);
    EXPECT_EQ(tile.m_nX, 0);
    EXPECT_EQ(tile.m_nRow, 0);
    EXPECT_EQ(tile.m_bSelectable, 1);
    EXPECT_EQ(tile.m_nArrow, -1);
    EXPECT_EQ(tile.m_nMark, 0);
    EXPECT_EQ(tile.m_bBlankFace, 0);
}

// Shared setup for tests that need a theme and an animation table. Expected heights are written
// relative to m_nBase, so they follow the theme's layout instead of fixed pixels.
class MahjongClientTileTest : public table_test::TableTest {
protected:
    void BeforeTheme() override
    {
        // Fixes the lift at 4 frames of 31 ms, which makes Tick(31) exactly one frame. Changing
        // either value breaks the expected length of 124 ms and the heights sampled frame by
        // frame.
        SetKey("CartoonConfig", "UpIntervalTime", "31");
        SetKey("CartoonConfig", "UpLoopCount", "4");
    }
    void SetUp() override
    {
        // The base setup has to come first, since the next line already reads a point from the
        // theme.
        TableTest::SetUp();
        m_nBase = Theme().Point("MainWnd", "ptHandFirstTile3").y;
    }
    // A tile of the own hand at rest on the base line.
    void OwnHandTile(CMahjongClientTile& tile, int code, int x)
    {
        // Row 3 is what makes this an own-hand tile: Lift refuses the same tile in row 4.
        tile.SetCode(code);
        tile.SetImageRow(3);
        tile.SetPos(x, m_nBase);
    }
    int m_nBase = 0;
};

TEST_F(MahjongClientTileTest, LiftRaisesTwelvePixelsInThreeStepsAndHolds)
{
    CMahjongClientTile tile(nullptr);
    OwnHandTile(tile, 0x113, 100);
    ASSERT_EQ(tile.Lift(TRUE), 31 * 4);
    // Heights are sampled after each frame. The tile climbs 4 pixels in each of the first three,
    // reaching 12, and the fourth frame only holds that height before the motion ends.
    std::vector<int> ys;
    for (int i = 0; i < 4; ++i) {
        Tick(31);
        ys.push_back(tile.m_nY);
    }
    EXPECT_EQ(ys, (std::vector<int> { m_nBase - 4, m_nBase - 8, m_nBase - 12, m_nBase - 12 }));
    // When a motion ends its entry leaves the table and the tile's move id returns to 0, the value
    // that stands for a tile at rest.
    EXPECT_EQ(Table().GetCount(), 0);
    EXPECT_EQ(tile.m_nMoveId, 0);
    EXPECT_EQ(tile.m_nRow, 3);

    // Lowering while it is still going up restarts from where it is.
    tile.Lift(FALSE);
    // One frame down takes the tile from 12 to 8 pixels above the base. The new lift starts at
    // those 8 but still aims for 12, not for 8 + 12, so repeated reversals cannot make a tile
    // drift upwards.
    Tick(31);
    tile.Lift(TRUE);
    EXPECT_EQ(tile.m_nFromY, m_nBase - 8);
    RunOut(31);
    EXPECT_EQ(tile.m_nY, m_nBase - 12);
}

TEST_F(MahjongClientTileTest, LiftIsRefusedOutsideTheOwnHandRowAndDuringOtherMotions)
{
    CMahjongClientTile tile(nullptr);
    tile.SetCode(0x113);
    tile.SetImageRow(4);
    tile.SetPos(100, m_nBase);
    // A refused lift returns 0 and adds no entry, so a caller that waits for the returned time
    // waits for nothing.
    EXPECT_EQ(tile.Lift(TRUE), 0);
    EXPECT_EQ(Table().GetCount(), 0);

    OwnHandTile(tile, 0x113, 100);
    // With a 100 pixel sort under way, the lift must neither start nor replace it; the move kind
    // checked below shows that the sort kept running.
    ASSERT_GT(tile.SortTo(200, m_nBase), 0);
    EXPECT_EQ(tile.Lift(TRUE), 0);
    EXPECT_EQ(tile.m_nMoveKind, ANIMKIND_TILE_SORT);
    // Nothing to do when the tile is already there.
    RunOut(31);
    EXPECT_EQ(tile.SortTo(200, m_nBase), 0);
    EXPECT_EQ(tile.SlideTo(200, m_nBase, 0), 0);
}

// Covers the hit area of a tile at rest, raised, in motion and wild.
TEST_F(MahjongClientTileTest, HitTestFollowsRaisedTilesAndMotions)
{
    CMahjongClientTile raised(nullptr), resting(nullptr);
    OwnHandTile(raised, 0x113, 100);
    OwnHandTile(resting, 0x123, 200);
    raised.Lift(TRUE);
    RunOut(31);
    // The raised tile's bottom edge is 12 pixels above its resting place, so this point is 5
    // pixels below the drawn tile yet still inside the strip the lift uncovered. That strip counts
    // as part of a raised tile, while the same 5 pixels below a resting tile miss.
    const int below = raised.m_nY + raised.m_nCy + 5;
    POINT pt { 110, below };
    EXPECT_TRUE(raised.HitTest(&pt));
    pt = { 210, resting.m_nY + resting.m_nCy + 5 };
    EXPECT_FALSE(resting.HitTest(&pt));
    pt = { 200 + resting.m_nCx, resting.m_nY + resting.m_nCy }; // both edges count
    EXPECT_TRUE(resting.HitTest(&pt));
    // The previous point lay exactly on the right and bottom edges. One pixel further right is the
    // first miss.
    pt.x += 1;
    EXPECT_FALSE(resting.HitTest(&pt));

    // A lift in flight stays hit, any other motion is not.
    pt = { 110, m_nBase + 5 };
    // The point is low enough to be inside the tile at both ends of the lowering, so only the
    // motion itself could make the test miss.
    raised.Lift(FALSE);
    EXPECT_TRUE(raised.HitTest(&pt));
    RunOut(31);
    resting.SlideTo(300, m_nBase, 0);
    pt = { 210, m_nBase + 5 };
    EXPECT_FALSE(resting.HitTest(&pt));
    RunOut(31);

    // A wild tile is never hit.
    CMahJongObj obj;
    CMahjongClientTile wild(&obj);
    OwnHandTile(wild, 0x113, 400);
    // The wild code 0x110 matches the tile 0x113: type and rank decide, the last digit does not. A
    // wild code of 0 means no tile is wild.
    obj.m_nWildCode = 0x110;
    pt = { 410, m_nBase + 5 };
    EXPECT_FALSE(wild.HitTest(&pt));
    obj.m_nWildCode = 0;
    EXPECT_TRUE(wild.HitTest(&pt));
}

// Cancelling a discard halfway keeps the tile at its current place and row, but still gives the
// sound the landing would have made.
TEST_F(MahjongClientTileTest, CancelledDiscardSoundsItsLandingAndStaysPut)
{
    CMahjongClientTile tile(nullptr);
    OwnHandTile(tile, 0x113, 100);
    ASSERT_GT(tile.DiscardTo(400, 300, TILE_ROW_DISCARD + 3, 0), 0);
    const UINT period = Theme().GetTiming(CARTOON_DISCARD).nInterval;
    // The tile is stopped after five frames, so the theme must give the discard more than five or
    // it would already have landed.
    ASSERT_GT(Theme().GetTiming(CARTOON_DISCARD).nLoops, 5);
    for (int i = 0; i < 5; ++i)
        Tick(period);
    ASSERT_TRUE(tile.IsMoving());
    // Position and row are read before the cancel, to prove that the cancel jumps neither to the
    // destination nor back to the start.
    int x = 0, y = 0;
    tile.GetPos(&x, &y);
    const int row = tile.m_nRow;
    EXPECT_EQ(tile.CancelMove(), ANIMKIND_TILE_DISCARD);
    EXPECT_EQ(tile.m_nX, x);
    EXPECT_EQ(tile.m_nY, y);
    EXPECT_EQ(tile.m_nRow, row);
    EXPECT_EQ(Table().GetCount(), 0);
    EXPECT_EQ(TakePosted(), (std::vector<Posted> { { WM_PLAY_SOUND_FX, SOUNDKIND_SYSTEM, SYSSOUND_DISCARD } }));
    // A second cancel finds no motion and returns 0, where the first returned the kind it stopped.
    EXPECT_EQ(tile.CancelMove(), 0);
}

TEST_F(MahjongClientTileTest, LandingsSoundResumeChainAndRedraw)
{
    CMahjongClientTile tile(nullptr);
    OwnHandTile(tile, 0x113, 100);
    // A draw lands with its sound and releases the hold its own motion took; a draw that took
    // none (a dealt tile's) releases nothing.
    for (const bool bHolds : { true, false }) {
        // The two rounds use different targets so that the second draw also has a distance to
        // cover, from 300 to 340.
        tile.DrawTo(bHolds ? 300 : 340, m_nBase, 3, 1);
        // The id must be kept now, because the tile's own move id goes back to 0 on landing while
        // the release message still carries this value.
        const int nMotion = tile.GetMoveId();
        ASSERT_NE(nMotion, 0);
        if (bHolds)
            tile.SetHoldMotion(nMotion);
        RunOut(31);
        // The order matters in this comparison: the sound is posted first, then the release of the
        // hold with the motion's id. Without a hold the sound is the only message.
        std::vector<Posted> want { { WM_PLAY_SOUND_FX, SOUNDKIND_SYSTEM, SYSSOUND_DRAW } };
        if (bHolds)
            want.push_back({ WM_MESSAGE_FLOW, 1, static_cast<LPARAM>(nMotion) });
        EXPECT_EQ(TakePosted(), want) << bHolds;
        EXPECT_EQ(tile.m_nX, bHolds ? 300 : 340);
    }
    // While the frame drops sound requests, the landing asks for none.
    m_pFrame->m_bDropsSounds = TRUE;
    tile.DrawTo(300, m_nBase, 3, 1);
    RunOut(31);
    EXPECT_TRUE(TakePosted().empty());
    m_pFrame->m_bDropsSounds = FALSE;

    // A discard starts the entry chained to it when it lands.
    AnimParam follow;
    // One frame of 100000 ms outlasts the loop below, which advances at most 100 * 31 = 3100 ms,
    // so the chained entry is still in the table when its state is read.
    follow.nFrames = 1;
    follow.nPeriod = 100000;
    follow.nKind = ANIMKIND_PLAYER_WAIT;
    const int nFollow = Table().Add(&follow);
    tile.DiscardTo(600, 400, TILE_ROW_DISCARD + 3, nFollow);
    // The limit of 100 keeps the test from hanging if the tile never lands; the row check further
    // down would then fail.
    for (int i = 0; i < 100 && tile.IsMoving(); ++i)
        Tick(31);
    {
        // The lock covers both lookups and ends with this block, before the table is advanced
        // again.
        CAnimLock lock(&Table());
        ASSERT_NE(Table().FindById(nFollow), nullptr);
        EXPECT_EQ(Table().FindById(nFollow)->nState, ANIMSTATE_RUNNING);
    }
    // The row changes to the discard row on landing and the tile's width follows it, since each
    // row has its own body size.
    EXPECT_EQ(tile.m_nRow, TILE_ROW_DISCARD + 3);
    EXPECT_EQ(tile.m_nCx, Theme().GetTileMetrics(TILE_ROW_DISCARD + 3).nBodyWidth);

    // The wild indicator ends on its spot and redraws the table below it.
    RunOut(31);
    tile.ShowWild();
    RunOut(31);
    const POINT spot = Theme().Point("MainWnd", "ptDecideHunTile");
    EXPECT_EQ(tile.m_nX, spot.x);
    EXPECT_EQ(tile.m_nY, spot.y);
    EXPECT_EQ(tile.m_nRow, TILE_ROW_SPARE);
}

// Samples a sort frame by frame. Ten frames split into three rising, four travelling and three
// falling, the last of which lands.
TEST_F(MahjongClientTileTest, SortRisesTravelsAndFalls)
{
    CMahjongClientTile tile(nullptr);
    OwnHandTile(tile, 0x113, 100);
    UINT frames = 10;
    // The count is passed by address. The trip is 200 pixels sideways at the same height and in
    // the same row, so a change in height can only come from the rise and fall.
    tile.StartMove(10, &frames, ANIMKIND_TILE_SORT, 0, 100, m_nBase, 3, 300, m_nBase, 3);
    const int h = tile.m_nCy;
    std::vector<int> xs, ys;
    for (int f = 1; f <= 9; ++f) {
        Tick(10);
        xs.push_back(tile.m_nX);
        ys.push_back(tile.m_nY);
    }
    // Each rising frame adds h / 3 + 2 with whole-number division. For a height of 61 that is 22 a
    // frame, 66 after three, while the travelling height below is exactly 61 + 6 = 67.
    for (int f = 0; f < 3; ++f) { // rising in place
        EXPECT_EQ(xs[f], 100);
        EXPECT_EQ(ys[f], m_nBase - (f + 1) * (h / 3 + 2));
    }
    // The sideways trip is spread over four frames of 50 pixels, giving 150, 200, 250 and 300, so
    // the tile is above its destination before it starts to fall.
    for (int f = 3; f < 7; ++f) { // travelling above the row
        EXPECT_EQ(ys[f], m_nBase - h - 6);
        EXPECT_EQ(xs[f], 100 + (f - 2) * 200 / 4);
    }
    EXPECT_EQ(xs[6], 300);
    for (int f = 7; f < 9; ++f) { // falling at the destination
        EXPECT_EQ(xs[f], 300);
        EXPECT_GT(ys[f], ys[f - 1]);
    }
    Tick(10);
    EXPECT_EQ(tile.m_nY, m_nBase);
}

// Every kind with every short frame count ends at its destination and never divides by zero.
TEST_F(MahjongClientTileTest, EveryKindWithShortCountsEndsAtItsDestination)
{
    // Counts of 1 and 2 matter most here, because they cannot give each of a sort's three phases a
    // frame of its own. The user values and start rows multiply the cases to 8 * 3 * 7 * 6 = 1008.
    const int kinds[] = { ANIMKIND_TILE_LIFT, ANIMKIND_TILE_SORT, ANIMKIND_TILE_MOVE, ANIMKIND_TILE_MELD,
        ANIMKIND_TILE_DISCARD, ANIMKIND_TILE_DRAW, ANIMKIND_TILE_SHOW, ANIMKIND_TILE_WILD };
    for (int kind : kinds) {
        for (int user : { 0, 1, 3 }) {
            for (UINT n = 1; n <= 7; ++n) {
                for (int fromRow : { 0, 1, 2, 3, 7, 17 }) {
                    CMahjongClientTile tile(nullptr);
                    tile.SetCode(0x113);
                    tile.SetImageRow(fromRow);
                    tile.SetPos(100, 200);
                    // The count is set anew for each motion because StartMove receives its address
                    // and a value from an earlier run must not carry over.
                    UINT frames = n;
                    tile.StartMove(10, &frames, kind, user, 100, 200, fromRow, 420, 90, 5);
                    // Each tick equals one period, so the number of ticks until the motion is over
                    // must equal the number of frames asked for.
                    ASSERT_EQ(RunOut(10), static_cast<int>(n)) << kind << " " << n;
                    EXPECT_EQ(tile.m_nX, 420) << kind << " n " << n << " user " << user;
                    EXPECT_EQ(tile.m_nY, 90) << kind << " n " << n << " user " << user;
                    EXPECT_EQ(tile.m_nRow, 5);
                    EXPECT_FALSE(tile.IsMoving());
                }
            }
        }
    }
    // Motions that sound on landing have posted messages along the way; they are emptied out here.
    TakePosted();
}

TEST_F(MahjongClientTileTest, StartersTakeTheThemeTimingsAndTheFramesUsed)
{
    CMahjongClientTile tile(nullptr);
    OwnHandTile(tile, 0x113, 100);
    const CartoonTiming move = Theme().GetTiming(CARTOON_MOVE);
    // The third argument of SlideTo adds frames to the theme's count, and the returned length is
    // the period times that sum.
    EXPECT_EQ(tile.SlideTo(400, m_nBase, 2), move.nInterval * (move.nLoops + 2));
    {
        // The entry is inspected while the motion is pending. Its x is the distance to cover, 400
        // - 100 = 300, not the destination, and nUser holds the extra frames passed to SlideTo.
        CAnimLock lock(&Table());
        const AnimEntry* e = Table().FindById(tile.m_nMoveId);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->nUser, 2);
        EXPECT_EQ(e->z, 100);
        EXPECT_EQ(e->dwEventMask, DWORD(ANIMEVT_REMOVE | ANIMEVT_STEP));
        EXPECT_EQ(e->x, 300);
    }
    RunOut(31);
    // A short discard takes half its frames; with animations off every motion takes one.
    const CartoonTiming discard = Theme().GetTiming(CARTOON_DISCARD);
    // The tile stands at 400, so this discard covers only 50 pixels. Half the frames are taken,
    // rounded up: 9 loops become 5, and 8 become 4. The period stays the same.
    EXPECT_EQ(tile.DiscardTo(450, m_nBase, 3, 0), discard.nInterval * ((discard.nLoops + 1) / 2));
    RunOut(31);
    // Stays off for the remainder of the test. A motion is still started and must still be run
    // out, only with a single frame.
    m_pFrame->m_bAnimate = FALSE;
    const CartoonTiming draw = Theme().GetTiming(CARTOON_DRAWTILE);
    EXPECT_EQ(tile.DrawTo(100, m_nBase, 3, 1), draw.nInterval);
    EXPECT_EQ(RunOut(draw.nInterval), 1);

    // Moving to a meld turns a hand row into its meld row; showing from a discard row goes
    // straight.
    tile.SetImageRow(2);
    // The row changes from 2 to 6 as soon as the motion starts; no tick has passed when it is
    // checked.
    tile.MoveToMeld(200, 200, 0);
    EXPECT_EQ(tile.m_nRow, 6);
    RunOut(31);
    tile.SetImageRow(TILE_ROW_DISCARD + 1);
    tile.ShowTo(10, 10, 5);
    {
        CAnimLock lock(&Table());
        EXPECT_EQ(Table().FindById(tile.m_nMoveId)->nUser, 1);
    }
    RunOut(31);
    TakePosted();
}

TEST_F(MahjongClientTileTest, FullTableLeavesTheTileInPlace)
{
    // The same parameters are added until the table returns 0, its sign that no entry is free.
    AnimParam p;
    p.nFrames = 5;
    while (Table().Add(&p)) { }
    CMahjongClientTile tile(nullptr);
    OwnHandTile(tile, 0x113, 100);
    // With no free entry the tile gets no motion and keeps its old place, but a caller that
    // schedules its next step by the returned time still works.
    EXPECT_GT(tile.SlideTo(300, m_nBase, 0), 0); // the caller still gets the length
    EXPECT_FALSE(tile.IsMoving());
    EXPECT_EQ(tile.m_nX, 100);
    Table().Remove(-1);
}

// ------------------------------------------------------------------------------------ painting

TEST_F(MahjongClientTileTest, PaintShowsTheThemeCellsThroughTheMask)
{
    // A background colour unlike black makes pixels outside the mask recognisable as untouched.
    const COLORREF back = RGB(10, 200, 30);
    CMemCanvas canvas(200, 200, back);
    CMahjongClientTile tile(nullptr);
    tile.SetCode(0x113);
    tile.SetImageRow(3);
    tile.SetPos(20, 30);
    tile.Paint(canvas.hdc);

    const TileMetrics& m = Theme().GetTileMetrics(3);
    HBITMAP body = Theme().GetTileBody(3);
    HBITMAP face = Theme().GetTileFace(3);
    // The face starts 2 pixels in from the left and 2 plus the row's own offset from the top of
    // the body.
    const int fy = 2 + Theme().GetFaceOffset(3);
    int faceWrong = 0, faceSeen = 0, outsideWrong = 0, bodyWrong = 0;
    for (int y = 0; y < m.nBodyHeight; ++y) {
        for (int x = 0; x < m.nBodyWidth; ++x) {
            const COLORREF got = GetPixel(canvas.hdc, 20 + x, 30 + y);
            // The body bitmap holds the picture in its left half and the mask in the right, one
            // body width further on. Black in the mask means the pixel belongs to the tile.
            const bool inTile = BitmapPixel(body, m.nBodyWidth + x, y) == RGB(0, 0, 0);
            if (!inTile) {
                outsideWrong += got != back;
            } else if (x >= 2 && x < 2 + m.nFaceWidth && y >= fy && y < fy + m.nFaceHeight) {
                ++faceSeen;
                // Cells on the face sheet are separated by one pixel, hence the step of width + 1
                // and height + 1. Code 0x113 is cell 1, 1, so both steps are taken once.
                faceWrong += got != BitmapPixel(face, 1 * (m.nFaceWidth + 1) + x - 2, 1 * (m.nFaceHeight + 1) + y - fy);
            } else {
                bodyWrong += got != BitmapPixel(body, x, y);
            }
        }
    }
    // Guards against an empty pass: if the mask let hardly any face pixel through, the zero error
    // counts would prove nothing.
    EXPECT_GT(faceSeen, m.nFaceWidth * m.nFaceHeight / 2);
    EXPECT_EQ(faceWrong, 0);
    EXPECT_EQ(bodyWrong, 0);
    EXPECT_EQ(outsideWrong, 0);
    // Nothing beyond the body cell.
    EXPECT_EQ(GetPixel(canvas.hdc, 19, 30), back);
    EXPECT_EQ(GetPixel(canvas.hdc, 20 + m.nBodyWidth, 30), back);
}

// Rows without faces (standing backs, face-down tiles, the walls) show their body cell through
// the mask over whatever lay below, stripes here.
TEST_F(MahjongClientTileTest, PaintShowsAFacelessBodyThroughTheMaskInEachRowWithoutFaces)
{
    for (int row = 0; row < TILE_ROWS; ++row) {
        // Only rows that have a body but no face sheet are of interest.
        if (Theme().GetTileFace(row) || !Theme().GetTileBody(row))
            continue;
        SCOPED_TRACE(row);
        CMemCanvas canvas(200, 200, RGB(10, 200, 30));
        for (int x = 0; x < 200; x += 6)
            for (int y = 0; y < 200; ++y)
                SetPixel(canvas.hdc, x, y, RGB(200, 20, 90));
        // Gives the expected background at a canvas column. The tile is painted at 21, so the
        // argument must be a canvas position and not a column within the tile.
        auto below = [](int x) { return x % 6 == 0 ? RGB(200, 20, 90) : RGB(10, 200, 30); };
        CMahjongClientTile tile(nullptr);
        tile.SetImageRow(row);
        tile.SetPos(21, 30);
        tile.Paint(canvas.hdc);
        const TileMetrics& m = Theme().GetTileMetrics(row);
        HBITMAP body = Theme().GetTileBody(row);
        int inside = 0, wrong = 0;
        for (int y = 0; y < m.nBodyHeight; ++y) {
            for (int x = 0; x < m.nBodyWidth; ++x) {
                const COLORREF got = GetPixel(canvas.hdc, 21 + x, 30 + y);
                if (BitmapPixel(body, m.nBodyWidth + x, y) == RGB(0, 0, 0)) {
                    ++inside;
                    wrong += got != BitmapPixel(body, x, y);
                } else {
                    wrong += got != below(21 + x);
                }
            }
        }
        // As with the faces, a mask that covered almost nothing would make the error count
        // meaningless.
        EXPECT_GT(inside, m.nBodyWidth * m.nBodyHeight / 2);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(GetPixel(canvas.hdc, 21 + m.nBodyWidth, 30), below(21 + m.nBodyWidth));
    }
}

TEST_F(MahjongClientTileTest, PaintShadesWildAndUnselectableTilesOnEitherSystem)
{
    // The three looks are compared at the centre of the body, and each must differ from the other
    // two.
    const TileMetrics& m = Theme().GetTileMetrics(3);
    auto paint = [&](CMahjongClientTile& tile, CMemCanvas& c) {
        tile.SetImageRow(3);
        tile.SetPos(0, 0);
        tile.Paint(c.hdc);
    };
    const int cx = m.nBodyWidth / 2, cy = m.nBodyHeight / 2;
    CMemCanvas plain(100, 100, 0), grey(100, 100, 0), wild(100, 100, 0), grey98(100, 100, 0);
    CMahJongObj obj;
    CMahjongClientTile tile(&obj);
    tile.SetCode(0x113);
    paint(tile, plain);
    tile.m_bSelectable = 0;
    paint(tile, grey);
    tile.m_bSelectable = 1;
    // The wild code differs from the tile's code in its last digit only, so the tile counts as
    // wild although the numbers are unequal.
    obj.m_nWildCode = 0x110;
    paint(tile, wild);
    EXPECT_NE(GetPixel(grey.hdc, cx, cy), GetPixel(plain.hdc, cx, cy));
    EXPECT_NE(GetPixel(wild.hdc, cx, cy), GetPixel(plain.hdc, cx, cy));
    EXPECT_NE(GetPixel(wild.hdc, cx, cy), GetPixel(grey.hdc, cx, cy));

    // The older systems' blend from a copy gives the same picture.
    obj.m_nWildCode = 0;
    tile.m_bSelectable = 0;
    // Platform 1 with version 4.10 reports Windows 98. It must be set before the second theme is
    // initialised, which is expected to come up as the Win9x kind.
    host::SetVersion(1, 4, 10, 1998);
    {
        CThemeManager old;
        ASSERT_TRUE(old.Init(nullptr, 1024, 768));
        ASSERT_TRUE(old.IsWin9x());
        old.SetAnimationTable(&Table());
        // The override points at a local object, so it has to be cleared before this block ends
        // and the theme is destroyed.
        m_pFrame->m_pThemeOverride = &old;
        paint(tile, grey98);
        m_pFrame->m_pThemeOverride = nullptr;
    }
    host::ResetVersion();
    int differ = 0;
    // Compares the whole body cell, not just the centre, since the two ways of blending must agree
    // pixel for pixel.
    for (int y = 0; y < m.nBodyHeight; ++y)
        for (int x = 0; x < m.nBodyWidth; ++x)
            differ += GetPixel(grey98.hdc, x, y) != GetPixel(grey.hdc, x, y);
    EXPECT_EQ(differ, 0);
}

TEST_F(MahjongClientTileTest, PaintLaysMarksAndArrowsOnTheFace)
{
    const TileMetrics& m = Theme().GetTileMetrics(3);
    CMemCanvas plain(100, 100, 0), marked(100, 100, 0), arrowed(100, 100, 0);
    CMahjongClientTile tile(nullptr);
    tile.SetCode(0x113);
    tile.SetImageRow(3);
    // The tile is never given a position, so all three pictures land on the same spot and differ
    // only by the mark or arrow.
    tile.Paint(plain.hdc);
    tile.m_nMark = 1;
    tile.Paint(marked.hdc);
    tile.m_nMark = 0;
    tile.m_nArrow = 2;
    tile.Paint(arrowed.hdc);
    auto differing = [&](CMemCanvas& a) {
        int n = 0;
        for (int y = 0; y < m.nBodyHeight; ++y)
            for (int x = 0; x < m.nBodyWidth; ++x)
                n += GetPixel(a.hdc, x, y) != GetPixel(plain.hdc, x, y);
        return n;
    };
    EXPECT_GT(differing(marked), 0);
    EXPECT_GT(differing(arrowed), 0);

    // A tile whose kind has no cell paints nothing at all.
    CMemCanvas none(100, 100, RGB(1, 2, 3));
    CMahjongClientTile bad(nullptr);
    // The fields are filled directly to build a season of rank 5, which has no face cell. Not even
    // the body is drawn, so the centre keeps the canvas colour.
    bad.m_nCode = 0x651;
    bad.m_nType = 6;
    bad.m_nRank = 5;
    bad.SetImageRow(3);
    bad.Paint(none.hdc);
    EXPECT_EQ(GetPixel(none.hdc, m.nBodyWidth / 2, m.nBodyHeight / 2), RGB(1, 2, 3));
}

// A tile drawn again comes from the picture the theme kept of it: each state, after the others
// and after the layout changed, shows what a theme that never drew a tile composes for it.
TEST_F(MahjongClientTileTest, KeptPicturesMatchAFreshCompositionOfEachState)
{
    // One look of a tile. A wild value of 1 makes the tile's own code the wild one.
    struct State {
        int code, row, selectable, wild, mark, arrow;
    };
    // Nearly all entries differ from the first in a single field. If the kept picture were looked
    // up without that field, the state would show the picture of another one.
    const State states[] = {
        { 0x113, 3, 1, 0, 0, -1 },
        { 0x114, 3, 1, 0, 0, -1 },
        { 0x113, 3, 0, 0, 0, -1 },
        { 0x113, 3, 1, 1, 0, -1 },
        { 0x113, 3, 1, 0, 1, -1 },
        { 0x113, 3, 1, 0, 2, -1 },
        { 0x113, 3, 1, 0, 0, 2 },
        { 0x113, 3, 1, 0, 0, 3 },
        { 0x113, TILE_ROW_DISCARD + 1, 1, 0, 0, -1 },
        { 0x113, TILE_ROW_MELD, 0, 0, 0, -1 },
    };
    CMahJongObj obj;
    auto paint = [&](const State& st, CMemCanvas& c) {
        // A new tile is made for each painting, so a picture that survives between calls can only
        // be held by the theme.
        CMahjongClientTile tile(&obj);
        tile.SetCode(st.code);
        tile.m_bSelectable = st.selectable;
        tile.m_nMark = st.mark;
        tile.m_nArrow = st.arrow;
        obj.m_nWildCode = st.wild ? st.code : 0;
        tile.SetImageRow(st.row);
        tile.SetPos(3, 4);
        tile.Paint(c.hdc);
    };
    auto same = [](CMemCanvas& a, CMemCanvas& b) {
        int n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                n += GetPixel(a.hdc, x, y) != GetPixel(b.hdc, x, y);
        return n;
    };
    for (const int width : { 1024, 800 }) {
        SCOPED_TRACE(width);
        // The layout changes while pictures of the larger one have been kept, so reusing one of
        // them would show up as differing pixels.
        if (width == 800) {
            ASSERT_TRUE(Theme().Resize(800, 600));
        }
        // Each state twice, the second time over the others' kept pictures.
        for (int pass = 0; pass < 2; ++pass)
            for (const State& st : states) {
                SCOPED_TRACE(testing::Message() << "pass " << pass << " code " << st.code << " row " << st.row);
                // Both canvases have the same background, which must show through around the tile
                // in a kept picture just as in a fresh one.
                CMemCanvas kept(120, 120, RGB(10, 200, 30)), fresh(120, 120, RGB(10, 200, 30));
                paint(st, kept);
                // A theme created for this one painting has nothing kept. The override is removed
                // again before it goes out of scope.
                CThemeManager other;
                ASSERT_TRUE(other.Init(nullptr, width, width == 800 ? 600 : 768));
                other.SetAnimationTable(&Table());
                m_pFrame->m_pThemeOverride = &other;
                paint(st, fresh);
                m_pFrame->m_pThemeOverride = nullptr;
                EXPECT_EQ(same(kept, fresh), 0);
            }
    }
    ASSERT_TRUE(Theme().Resize(1024, 768));
}

// The render thread steps motions while the user-interface thread lays tiles out and tests hits.
class MahjongClientTileConcurrency : public MahjongClientTileTest { };

// Lets two threads work on four tiles at once. No position or hit result is compared; what counts
// is that the calls overlap and the run completes.
TEST_F(MahjongClientTileConcurrency, RenderStepsAgainstLayoutAndHitTests)
{
    // Declared before the render loop, which uses the tiles by reference, so they are destroyed
    // after it.
    std::vector<std::unique_ptr<CMahjongClientTile>> tiles;
    for (int i = 0; i < 4; ++i) {
        tiles.push_back(std::make_unique<CMahjongClientTile>(nullptr));
        OwnHandTile(*tiles[i], 0x111 + 0x10 * i, 100 + 40 * i);
    }
    CMemCanvas c(400, 300, 0);
    CBackgroundLoop render([&] {
        // One lock spans the step and all four paintings, so a picture never mixes tiles from
        // before and after a tick.
        CAnimLock lock(&Table());
        Table().Tick(7);
        for (auto& t : tiles)
            t->Paint(c.hdc);
    });
    for (int round = 0; round < 200; ++round) {
        // Tile and action rotate at different lengths, 4 and 3, so after 12 rounds each tile has
        // met each action.
        CMahjongClientTile& t = *tiles[round % 4];
        switch (round % 3) {
        case 0:
            t.SlideTo(100 + 40 * ((round + 1) % 4), m_nBase, 0);
            break;
        case 1:
            t.Lift(round % 2);
            break;
        default:
            t.CancelMove();
            t.SetPos(100 + 40 * (round % 4), m_nBase);
            break;
        }
        if (round % 5 == 0) {
            // A new hand clears a face the render thread may be painting.
            t.Reset();
            // Code, row and position are set in three calls. Holding the lock around them keeps
            // the render thread from painting a tile that has only some of them.
            CAnimLock lock(&Table());
            OwnHandTile(t, 0x111 + 0x10 * (round % 4), 100 + 40 * (round % 4));
        }
        POINT pt { 110 + 40 * (round % 4), m_nBase + 5 };
        static_cast<void>(t.HitTest(&pt));
        int x = 0, y = 0;
        t.GetPos(&x, &y);
    }
    // The render thread is stopped first, so the cancels and the emptying of messages run with
    // nothing else stepping the table.
    render.Stop();
    for (auto& t : tiles)
        t->CancelMove();
    TakePosted();
}

} // namespace

namespace {

// Tiles of every row and state painted on a window, saved for a person to look at.
TEST_F(MahjongClientTileTest, ScreenOfPaintedTiles)
{
    HWND wnd = CreateWindowEx(
        0, "TableTestFrame", "tiles", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    // Handles the new window's pending messages before drawing starts.
    host::display::PumpUntilIdle();
    HDC dc = GetDC(wnd);
    HBRUSH back = CreateSolidBrush(RGB(30, 90, 60));
    RECT all { 0, 0, 1024, 768 };
    FillRect(dc, &all, back);
    DeleteObject(back);
    CMahJongObj obj;
    // Type 2, rank 4 is wild throughout, so that tile also appears shaded in the full list of
    // kinds.
    obj.m_nWildCode = 0x240;
    CMahjongClientTile tile(&obj);
    int x = 10, y = 10;
    auto put = [&](int code, int row, int arrow, int mark, int selectable, int blank) {
        // One tile object serves for the whole screen, so its arrow, mark and flags from the
        // previous picture are cleared first.
        tile.Reset();
        tile.SetCode(code);
        tile.SetImageRow(row);
        tile.m_nArrow = arrow;
        tile.m_nMark = mark;
        tile.m_bSelectable = selectable;
        tile.m_bBlankFace = blank;
        tile.SetPos(x, y);
        tile.Paint(dc);
        // The step uses the width of the row just set, because tiles of different rows are not
        // equally wide.
        x += tile.m_nCx + 4;
    };
    // The own hand: every kind once, then the states.
    for (int type = 0; type <= 6; ++type)
        for (int rank = 0; rank <= MaxTileRank(type); ++rank)
            put(MakeTileCode(type, rank, 1), 3, -1, 0, 1, 0), x = x > 960 ? (y += 80, 10) : x;
    y += 80;
    x = 10;
    put(0x241, 3, -1, 0, 1, 0); // wild
    put(0x111, 3, -1, 0, 0, 0); // not selectable
    put(0x111, 3, -1, 1, 1, 0); // marks
    put(0x111, 3, -1, 2, 1, 0);
    for (int a = 0; a < 4; ++a)
        put(0x121, 3, a, 0, 1, 0); // arrows of each seat
    put(0x121, 3, -1, 0, 1, 1); // blank
    put(0, 3, -1, 0, 1, 0); // no code
    y += 80;
    x = 10;
    // Runs through all image rows with one wind tile, adding an arrow in each fourth row.
    for (int row = 0; row < TILE_ROWS; ++row) {
        put(0x331, row, row % 4 == 0 ? 1 : -1, 0, 1, 0);
        if (x > 960)
            x = 10, y += 60;
    }
    ReleaseDC(wnd, dc);
    // Pending drawing is processed before the screen is saved, and the window is destroyed only
    // afterwards.
    host::display::PumpUntilIdle();
    const std::string out = theme_test::OutputFolder() + "/client_tiles_L.png";
    EXPECT_TRUE(host::display::SaveScreenPng(out.c_str()));
    DestroyWindow(wnd);
    host::display::PumpUntilIdle();
}

} // namespace
