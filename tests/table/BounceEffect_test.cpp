/*
 * Checks the dice throw at three levels: the speed curve as a pure function, single steps fed
 * straight to a CBounceEffect, and whole requests handed to the frame. A request is unpacked by
 * OnBounceMsg, which either starts the frame's dice or counts the throw as deferred. A started die
 * owns one entry in the game view's animation table, found again through m_nAnimId. Ticking the
 * table advances that entry, and the step event moves the die and writes position and face back
 * into it. Pointers to table entries are used here only while a CAnimLock is held.
 */
#include "frame_fixture.h"

#include "platform/zksocket_fixture.h"
#include "rules/MahJongObj.h"
#include "rules/MahJongPlayer.h"
#include "table/BounceEffect.h"

#include <cstring>

namespace {

using frame_test::FrameTest;
using testing_zk::Frame;
using testing_zk::U32;

// With 60 frames: full speed up to frame 12, then 0.8, 0.6 and 0.5; from frame 41 the die rests.
TEST(BounceEffectSpeed, TheSpeedFallsInFifths)
{
    // A fifth of 60 frames is 12, and the boundary frame still belongs to the faster range: 12
    // gives 1.0, 13 gives 0.8. The last two fifths share 0.5.
    struct Case {
        UINT from, to;
        double factor;
    } cases[] = { { 0, 12, 1.0 }, { 13, 24, 0.8 }, { 25, 36, 0.6 }, { 37, 60, 0.5 } };
    for (const Case& c : cases)
        for (UINT n = c.from; n <= c.to; ++n)
            EXPECT_EQ(c.factor, CBounceEffect::SpeedFactor(n, 60)) << n;
}

// Drives dice without a running clock. Expected positions are built from the theme's dice
// rectangle, so they hold for whatever area the theme defines.
class BounceEffectTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_pApp->m_bPlayer = 1;
        MakeFrame();
        m_domain = m_pApp->m_themeMgr.Rect("MainWnd", "rcDiceDomain");
    }
    CAnimationMgr* Table() { return m_pFrame->GetGameView()->GetAnimationTable(); }
    CBounceEffect& Die(int i) { return m_pFrame->m_bounce[i]; }
    // One step of a die at frame n of 60 from (x, y) with the speeds given.
    AnimEntry Step(CBounceEffect& die, UINT n, int x, int y, double vx, double vy)
    {
        // Position and speed are set afresh on each call, so damping from an earlier step cannot
        // add up.
        die.m_x = x;
        die.m_y = y;
        die.m_vx = vx;
        die.m_vy = vy;
        die.m_nFace = 3;
        AnimEntry e;
        e.nFrame = n;
        e.nFrames = 60;
        // Starts at 0 while the face is 3, so a 3 read back proves that the step itself wrote the
        // face.
        e.nUser = 0;
        die.OnAnimEvent(ANIMEVT_STEP, &e);
        return e;
    }
    RECT m_domain {};
};

// The factor of the frame scales the damped speed; a resting die keeps its place and shows its face.
TEST_F(BounceEffectTest, EachFrameMovesByItsFactorUntilTheDieRests)
{
    CBounceEffect die;
    // The centre leaves room for the largest move, so no edge interferes with the distances.
    const int cx = (m_domain.left + m_domain.right) / 2, cy = (m_domain.top + m_domain.bottom) / 2;
    struct Case {
        UINT frame;
        // The speed of 10 is first damped by 0.975 to 9.75, then scaled and cut to whole pixels:
        // 9.75 gives 9, times 0.8 is 7.8 and gives 7, times 0.6 is 5.85 and gives 5, times 0.5 is
        // 4.875 and gives 4.
        int dx;
    } cases[] = { { 12, 9 }, { 13, 7 }, { 24, 7 }, { 25, 5 }, { 36, 5 }, { 37, 4 }, { 40, 4 }, { 41, 0 }, { 55, 0 } };
    for (const Case& c : cases) {
        const AnimEntry e = Step(die, c.frame, cx, cy, 10.0, 0.0);
        EXPECT_EQ(cx + c.dx, die.m_x) << c.frame;
        EXPECT_EQ(c.frame > 40 ? 3 : 0, e.nUser) << c.frame;
        if (c.frame <= 40) {
            EXPECT_EQ(cx + c.dx, e.x) << c.frame;
            EXPECT_EQ(cy, e.y) << c.frame;
        }
    }
}

// A die leaving the area is put back at its edge and flies back at two thirds of its damped speed.
TEST_F(BounceEffectTest, TheEdgesOfTheAreaSendTheDieBack)
{
    CBounceEffect die;
    // The step of 19.5 would reach right - 25.5, past the last allowed left edge of the die at
    // right - 39, so the die is set there.
    Step(die, 1, m_domain.right - 45, m_domain.top + 50, 20.0, 0.0);
    EXPECT_EQ(m_domain.right - 39, die.m_x);
    EXPECT_EQ(20.0 * 0.975 * (-2.0 / 3.0), die.m_vx);
    EXPECT_DOUBLE_EQ(-13.0, die.m_vx);
    // Both axes hit in one step: x falls to left - 6.75 and y rises to bottom - 31.25. Each is
    // clamped and reversed by itself, 9.75 * 2/3 being 6.5.
    Step(die, 1, m_domain.left + 3, m_domain.bottom - 41, -10.0, 10.0);
    EXPECT_EQ(m_domain.left, die.m_x);
    EXPECT_EQ(m_domain.bottom - 39, die.m_y);
    EXPECT_DOUBLE_EQ(6.5, die.m_vx);
    EXPECT_DOUBLE_EQ(-6.5, die.m_vy);
    Step(die, 1, m_domain.left + 50, m_domain.top + 2, 0.0, -10.0);
    EXPECT_EQ(m_domain.top, die.m_y);
    EXPECT_DOUBLE_EQ(6.5, die.m_vy);
}

// The long flag adds 60 frames to the entry but not to the length returned; a second throw
// removes the first one's entry at once.
TEST_F(BounceEffectTest, LongThrowsAndSecondThrows)
{
    const CartoonTiming& t = m_pApp->m_themeMgr.GetTiming(CARTOON_DICE);
    CBounceEffect& die = Die(0);
    // The returned length leaves out the 60 extra frames, so a caller waiting for it is done
    // before the entry runs out.
    EXPECT_EQ(t.nInterval * t.nLoops, die.Start(300, 300, 5.0, 5.0, 2, TRUE));
    const int first = die.m_nAnimId;
    {
        CAnimLock lock(Table());
        AnimEntry* e = Table()->FindById(first);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(static_cast<UINT>(t.nLoops + 60), e->nFrames);
        EXPECT_EQ(static_cast<UINT>(t.nInterval), e->nPeriod);
        EXPECT_EQ(64, e->z);
        EXPECT_EQ(ANIMKIND_BOUNCE, e->nKind);
        EXPECT_EQ(static_cast<DWORD>(ANIMEVT_STEP), e->dwEventMask);
    }
    EXPECT_EQ(t.nInterval * t.nLoops, die.Start(310, 310, 5.0, 5.0, 4, FALSE));
    CAnimLock lock(Table());
    // The lookup uses the old id, since m_nAnimId already names the second throw's entry.
    EXPECT_EQ(nullptr, Table()->FindById(first));
    ASSERT_NE(nullptr, Table()->FindById(die.m_nAnimId));
    EXPECT_EQ(static_cast<UINT>(t.nLoops), Table()->FindById(die.m_nAnimId)->nFrames);
    EXPECT_EQ(4, die.m_nFace);
}

class BounceRequestTest : public BounceEffectTest {
protected:
    void SetUp() override
    {
        BounceEffectTest::SetUp();
        SeatFourPlayers(m_game);
    }
    void TearDown() override
    {
        // The game is a member of this fixture and is destroyed before the base fixture's members,
        // so the frame must let go of it first. The frame can be null if the set-up failed early.
        if (m_pFrame)
            m_pFrame->SetGameObject(nullptr, nullptr, nullptr);
        BounceEffectTest::TearDown();
    }
    // Builds a request of seat, options and dice count followed by ascending faces. The count n
    // and the number of faces really written are separate, so n = 3 with given = 2 makes a record
    // that is too short.
    static std::string Request(int seat, DWORD options, int n, int faces, int given)
    {
        std::string p = U32(static_cast<DWORD>(seat)) + U32(options) + U32(static_cast<DWORD>(n));
        for (int i = 0; i < given; ++i)
            p += U32(static_cast<DWORD>(faces + i));
        return Frame(0xB011, p);
    }
    CMahJongObj m_game;
};

// A throw of three ends with each die resting on its face inside the dice area, drawn with the
// face's frame of the sheet.
TEST_F(BounceRequestTest, ThrownDiceRestOnTheirFacesInsideTheArea)
{
    testing_zk::HeapFrame request(Request(2, 1u << 27, 3, 4, 3));
    m_pFrame->m_bDeferBounce = FALSE;
    m_pFrame->OnBounceMsg(request.p);
    const CartoonTiming& t = m_pApp->m_themeMgr.GetTiming(CARTOON_DICE);
    // Ticks one interval at a time until all three dice are past frame 40; the bound of 60 keeps a
    // die that never rests from hanging the test.
    for (int k = 0; k < 60; ++k) {
        bool resting = true;
        {
            CAnimLock lock(Table());
            for (int i = 0; i < 3; ++i) {
                const AnimEntry* e = Table()->FindById(Die(i).m_nAnimId);
                ASSERT_NE(nullptr, e) << i;
                resting = resting && e->nFrame > 40;
            }
        }
        if (resting)
            break;
        // Ticks after the lock's block has closed, and stops at the first resting frame so that
        // the entries are still in the table.
        Table()->Tick(static_cast<UINT>(t.nInterval));
    }
    HBITMAP sheet = m_pApp->m_themeMgr.GetBitmap("tile\\Dice.bmp");
    ASSERT_NE(nullptr, sheet);
    HDC hdcSheet = CreateCompatibleDC(nullptr), hdcDraw = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSheet = SelectObject(hdcSheet, sheet);
    // Made from the sheet's context after the sheet is selected into it: a fresh memory context
    // holds a monochrome bitmap, and the canvas would lose its colours.
    HBITMAP canvas = CreateCompatibleBitmap(hdcSheet, 1024, 768);
    HGDIOBJ oldDraw = SelectObject(hdcDraw, canvas);
    CAnimLock lock(Table());
    for (int i = 0; i < 3; ++i) {
        AnimEntry* e = Table()->FindById(Die(i).m_nAnimId);
        ASSERT_NE(nullptr, e);
        ASSERT_GT(e->nFrame, 40u);
        EXPECT_EQ(4 + i, e->nUser) << i;
        EXPECT_GE(e->x, m_domain.left) << i;
        EXPECT_LE(e->x, m_domain.right - 39) << i;
        EXPECT_GE(e->y, m_domain.top) << i;
        EXPECT_LE(e->y, m_domain.bottom - 39) << i;
        // Each die is compared right after it is drawn, so a later die overlapping it cannot spoil
        // the result.
        Die(i).Draw(hdcDraw, e);
        int same = 0;
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x) {
                // Face f lies in column f - 1 of the sheet, 33 pixels wide: face 4 starts at x =
                // 99, face 6 at 165.
                const COLORREF want = GetPixel(hdcSheet, (3 + i) * 33 + x, y);
                // Magenta marks the transparent part of the sheet, so those pixels match whatever
                // the canvas holds.
                same += want == RGB(255, 0, 255) || GetPixel(hdcDraw, e->x + x, e->y + y) == want;
            }
        EXPECT_EQ(33 * 33, same) << "die " << i << " shows face " << 4 + i;
    }
    // The bitmaps are selected out first, as GDI does not delete one still selected into a
    // context. The sheet belongs to the theme manager and is not deleted here.
    SelectObject(hdcDraw, oldDraw);
    SelectObject(hdcSheet, oldSheet);
    DeleteObject(canvas);
    DeleteDC(hdcDraw);
    DeleteDC(hdcSheet);
}

// Records too short for their dice or naming no seat are dropped with a log line, held back or not.
TEST_F(BounceRequestTest, RecordsWithoutTheirDiceOrSeatAreDropped)
{
    struct Case {
        int seat, n, given;
        // Seats run from 0 to 3, so 4 and -1 both fail. The last case carries all five of its
        // faces and is still dropped, so the dice count has an upper limit too.
        BOOL defer;
    } cases[] = { { 0, 3, 2, FALSE }, { 0, 3, 2, TRUE }, { 4, 1, 1, TRUE }, { -1, 1, 1, FALSE }, { 1, 5, 5, TRUE } };
    for (const Case& c : cases) {
        m_pFrame->m_bDeferBounce = c.defer;
        // The old log length is the start of the search, so a line from an earlier case cannot
        // satisfy this one.
        const std::string before = Log();
        testing_zk::HeapFrame request(Request(c.seat, 0, c.n, 1, c.given));
        m_pFrame->OnBounceMsg(request.p);
        EXPECT_EQ(0, m_pFrame->m_nDeferred) << c.seat << " " << c.n;
        EXPECT_EQ(0, Die(0).m_nAnimId) << c.seat << " " << c.n;
        EXPECT_NE(std::string::npos, Log().find("【CMainFrame::OnBounceMsg】", before.size()))
            << c.seat << " " << c.n;
    }
    // A valid record is counted, which shows that the zeros above come from dropping and not from
    // a counter that stands still.
    m_pFrame->m_bDeferBounce = TRUE;
    testing_zk::HeapFrame good(Request(1, 0, 2, 1, 2));
    m_pFrame->OnBounceMsg(good.p);
    EXPECT_EQ(1, m_pFrame->m_nDeferred);
}

} // namespace
