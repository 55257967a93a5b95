/*
 * Feeds server records to a game object and checks what they do to the players, the walls, the
 * animations, the pauses and the replies. A deal takes its tiles from walls that a shuffle or
 * snapshot has built, so Shuffle() comes before Deal(), and RunOut() lets the animations finish
 * before their results are read. The deal runs on a worker thread, while the animation table is
 * shared with drawing and guarded by CAnimLock. Later fixtures hook into the deal's steps to
 * compare partial redraws with whole ones, and draw a finished table to a picture.
 */
#include "table/MahjongClientObj.h"

#include "BackgroundLoop.h"
#include "game_fixture.h"
#include "host/display/desktop.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/sys/module.h"
#include "host/user/paint.h"
#include "platform/AvatarWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace table_test;

namespace {

// Adds two helpers to the game fixture: a valid snapshot that a case can alter field by field, and
// a condensed copy of the state to compare before and after a record.
class MahjongClientObjTest : public GameTest {
protected:
    // What a malformed record must leave as it was.
    struct Fingerprint {
        std::vector<int> v;
        // Compares the numbers in the order Take() appends them, so both sides have to come from
        // the same function.
        bool operator==(const Fingerprint&) const = default;
    };
    Fingerprint Take()
    {
        Fingerprint f;
        for (int i = 0; i < 4; ++i) {
            CMahjongClientPlayer* p = Player(i);
            f.v.insert(f.v.end(),
                { p->m_nHandCount, p->m_nMeldCount, p->m_nDiscardCount, p->m_nFlowerCount, p->m_nOrder,
                    p->GetScreenPos(), p->m_nWallStacks, p->m_nStateBits, p->m_nReadyState, p->m_nScore });
        }
        // The numbers of messages sent, pauses and flow switches belong to the state too: a
        // refused record must neither answer nor hold up the table.
        f.v.insert(f.v.end(),
            { m_pGame->m_nHandNumber, m_pGame->m_nFront, m_pGame->m_nBack, m_pGame->m_nBanker, m_pGame->m_nCurSeat,
                m_pGame->m_nWildCode, m_pGame->m_nPrevailingWind, m_pGame->m_nLastDiscardPos,
                static_cast<int>(m_sender.Sent().size()), static_cast<int>(m_pFrame->m_vPauses.size()),
                static_cast<int>(m_pFrame->Flow().size()) });
        // Only whether a wall place is filled is noted, not which tile lies there.
        for (int i = 0; i < OBJ_MAX_TILES; ++i)
            f.v.push_back(m_pGame->m_apWall[i] != nullptr);
        return f;
    }
    // A valid record for the given phase, from which tests make variants with Put(). Offsets count
    // from the body, and fields left out keep whatever Frame() fills in.
    static Bytes Snapshot(int phase)
    {
        Bytes f = Frame(GAMEMSG_TABLE_SNAPSHOT, { { 0, phase } }, SNAPSHOT_BYTES);
        Put(f, 4, 3); // hand number
        Put(f, 52, 0); // wall break at seat 0
        Put(f, 56, 5);
        for (int s = 0; s < 4; ++s) {
            // Seventeen stacks at each of four seats are 68 stacks or 136 tiles, the whole wall.
            // The second field gives each seat a hand of 13.
            Put(f, 60 + 4 * s, 17);
            Put(f, 152 + 4 * s, 13);
        }
        // Only the own seat's codes are given; they take up 52 bytes from offset 168.
        for (int i = 0; i < 13; ++i)
            Put(f, 168 + 4 * i, OwnCodes()[i]);
        return f;
    }
};

TEST_F(MahjongClientObjTest, InitialisedLikeTheBaseInformationSaysAndRefusesAHandTooLarge)
{
    EXPECT_EQ(m_pGame->GetFullHand(), 14);
    EXPECT_EQ(m_pGame->m_nClientVersion, CLIENT_VERSION);
    ASSERT_NE(m_pGame->GetLastDiscardTile(), nullptr);
    EXPECT_EQ(m_pGame->GetLastDiscardTile()->m_nRow, TILE_ROW_LAST_DISCARD);
    EXPECT_EQ(m_pGame->m_nLastDiscardPos, LAST_DISCARD_NONE);
    // Only the own hand's tiles are known from the start; the other seats' hands count as hidden.
    EXPECT_TRUE(Player(0)->m_bHandKnown);
    EXPECT_FALSE(Player(1)->m_bHandKnown);

    CMahjongClientObj big;
    MahJongInitParam param {};
    param.nPlayerCount = 4;
    param.nTileSets = 0x1F;
    param.nStacksPerGrab = 2;
    // Four passes of two stacks give 16 tiles, and the single last tile and the banker's extra one
    // make 18. With three passes the same sum is 12 + 1 + 1 = 14, the full hand checked above.
    param.nGrabPasses = 4; // 18 tiles a hand
    EXPECT_FALSE(big.InitInstance(&param));
}

TEST_F(MahjongClientObjTest, ConfigurationIsKeptAndCopiedIntoTheBase)
{
    Bytes cfg = Frame(GAMEMSG_GAME_CONFIG, { { 128, 0x281 }, { 132, 7 }, { 144, 2 }, { 148, 8 }, { 160, 99 } }, 164);
    ASSERT_TRUE(m_pGame->SetGameConfig(Msg(cfg)));
    EXPECT_EQ(m_pGame->GetOptions(), 0x281u);
    EXPECT_EQ(m_pGame->m_bConfigFlag, 1);
    EXPECT_EQ(m_pGame->m_nConfigValue, 7);
    EXPECT_EQ(m_pGame->m_nAllowancePerHand, 2);
    EXPECT_EQ(m_pGame->m_nMinFans, 8);
    EXPECT_EQ(m_pGame->ConfigInt(160), 99);
    // The whole message is kept, the 8-byte header and the body of 164, which makes 172 bytes.
    EXPECT_EQ(std::memcmp(m_pGame->m_abConfig, cfg.data(), 172), 0);
    // A body of 100 bytes is refused as a whole, and the options of the earlier record stay in
    // force.
    EXPECT_FALSE(m_pGame->SetGameConfig(Msg(Frame(GAMEMSG_GAME_CONFIG, {}, 100))));
    EXPECT_EQ(m_pGame->GetOptions(), 0x281u);
}

TEST_F(MahjongClientObjTest, ShuffleBuildsTheWallsAndPausesForBothAnimations)
{
    // The four fields from offset 8 are the stacks of the four seats: 4 x 17 x 2 = 136 tiles.
    const Bytes f = Frame(GAMEMSG_SHUFFLE, { { 8, 17 }, { 12, 17 }, { 16, 17 }, { 20, 17 } });
    ASSERT_TRUE(m_pGame->StartShuffle(Msg(f)));
    const CartoonTiming push = Theme().GetTiming(CARTOON_PUSHTILE);
    const CartoonTiming shuffle = Theme().GetTiming(CARTOON_SHUFFLE);
    // One pause covers both animations, each lasting its interval times its loops. Two separate
    // pauses would not add up, because a later pause replaces the running one.
    EXPECT_EQ(
        m_pFrame->m_vPauses, (std::vector<int> { push.nInterval * push.nLoops + shuffle.nInterval * shuffle.nLoops }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Player(i)->m_nPanelAlpha, PANEL_ALPHA_DIM);
    {
        // The entries are read through pointers into the shared table, so the lock has to be held
        // for as long as they are used.
        CAnimLock lock(&Table());
        ASSERT_EQ(Table().GetCount(), 2);
        // The order of the two entries is left open, so the shuffle is looked up by kind. Its x
        // member is no position here but the id of the wall animation that it starts when it ends.
        const AnimEntry* shuf = Table().GetAt(0)->nKind == ANIMKIND_SHUFFLE ? Table().GetAt(0) : Table().GetAt(1);
        const AnimEntry* build = Table().FindById(shuf->x);
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(build->nKind, ANIMKIND_WALL_BUILD);
        EXPECT_EQ(build->nState, ANIMSTATE_ADDED); // started when the shuffle ends
        EXPECT_EQ(build->nUser, 17);
    }
    // Runs both animations to their end; only then are the tiles in the walls' display.
    RunOut(31);
    int shown = 0;
    for (CMahJongTile* t : m_pGame->m_apWallDisplay)
        shown += t != nullptr;
    EXPECT_EQ(shown, 136);
    const auto posted = TakePosted();
    EXPECT_NE(
        std::find(posted.begin(), posted.end(), Posted { WM_PLAY_SOUND_FX, SOUNDKIND_SYSTEM, SYSSOUND_WALL_BUILT }),
        posted.end());

    // Bounces held back for a player: no pause, and the replay when the walls stand.
    m_pFrame->m_vPauses.clear();
    m_pFrame->m_bDeferBounce = TRUE;
    ASSERT_TRUE(m_pGame->StartShuffle(Msg(f)));
    EXPECT_TRUE(m_pFrame->m_vPauses.empty());
    RunOut(31);
    EXPECT_EQ(m_pFrame->m_nReplays, 1);
}

TEST_F(MahjongClientObjTest, DealRepliesAfterTheGrabsAndBeforeTheLastTilesThenResumes)
{
    Shuffle();
    std::vector<int> countsAtSend;
    // Called at the moment of sending, on the deal worker. It catches the hands as they are when
    // the reply leaves, which could not be told once the deal is over.
    m_sender.m_onSend = [&] {
        for (int i = 0; i < 4; ++i)
            countsAtSend.push_back(Player(i)->GetHandCount());
    };
    Deal(0, 5, OwnCodes());
    // Three grabs of four tiles each; the thirteenth and the banker's fourteenth follow after the
    // reply.
    EXPECT_EQ(countsAtSend, (std::vector<int> { 12, 12, 12, 12 }));
    const auto sent = m_sender.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<DWORD>(GetInt32(sent[0].data())), static_cast<DWORD>(GameMsgReply(GAMEMSG_DEAL)));
    EXPECT_EQ(GetInt32(sent[0].data() + 4), 4);
    EXPECT_EQ(GetInt32(sent[0].data() + 12), 0);
    // The messages are held once when the deal begins and released once at its end, so that later
    // records do not meet half-dealt hands.
    EXPECT_EQ(m_pFrame->Flow(), (std::vector<int> { 0, 1 }));
    EXPECT_FALSE(m_pGame->IsDealing());
    EXPECT_EQ(Player(0)->GetHandCount(), 14);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Player(i)->GetHandCount(), 13);
    // The own tiles carry the codes in the order dealt; the others stay hidden.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Player(0)->GetHandTile(i)->m_nCode, OwnCodes()[i]) << i;
    EXPECT_EQ(Player(1)->GetHandTile(0)->m_nCode, 0);
    // The banker's fourteenth comes with the skip of 3 from the front: 53 tiles left the front.
    int left = 0;
    for (int i = 0; i < OBJ_MAX_TILES; ++i)
        left += m_pGame->m_apWall[i] != nullptr;
    // Four hands of 13 and the banker's extra tile are 53, which leaves 83 in the wall.
    EXPECT_EQ(left, 136 - 53);
    // Tiles that left the wall are gone from its display too.
    int shown = 0;
    for (CMahJongTile* t : m_pGame->m_apWallDisplay)
        shown += t != nullptr;
    EXPECT_EQ(shown, left);
    TakePosted();
}

TEST_F(MahjongClientObjTest, DealWithFewerCodesLeavesTheRestHidden)
{
    Shuffle();
    // The banker is seat 1, so the own seat gets 13 tiles, of which the record names only five.
    // The rest get code 0, the code of a hidden tile.
    Deal(1, 5, { 0x001, 0x011, 0x021, 0x031, 0x041 });
    CMahjongClientPlayer* own = Player(0);
    ASSERT_EQ(own->GetHandCount(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(own->GetHandTile(i)->m_nCode, i < 5 ? 0x001 + 0x10 * i : 0) << i;
    TakePosted();
}

TEST_F(MahjongClientObjTest, SecondDealWhileOneRunsIsRefused)
{
    Shuffle();
    std::atomic<bool> release { false };
    // Keeps the worker inside its send, so the deal is certainly still running when the second one
    // is tried.
    m_sender.m_onSend = [&] {
        while (!release)
            std::this_thread::yield();
    };
    const Bytes f = Frame(GAMEMSG_DEAL, { { 0, 0 }, { 4, 5 }, { 8, 0 } });
    ASSERT_TRUE(m_pGame->StartDeal(Msg(f)));
    // The second condition ends the wait if the worker stops without sending anything; otherwise
    // this loop would never finish.
    while (m_sender.m_vSent.empty() && m_pGame->IsDealing())
        std::this_thread::yield();
    EXPECT_FALSE(m_pGame->StartDeal(Msg(f)));
    release = true;
    // The worker has to be let go before it is joined, or both threads would wait for each other.
    // The join also keeps it from touching the local flag after the test has returned.
    m_pGame->JoinDealWorker();
    // Only one hold and one release: the refused deal did not switch the flow.
    EXPECT_EQ(m_pFrame->Flow(), (std::vector<int> { 0, 1 }));
    RunOut(31);
    TakePosted();
}

TEST_F(MahjongClientObjTest, SnapshotOfTheDealAcknowledgesForAPlayerOnly)
{
    // Phase 1 is a table still in its deal, so a player who comes back to it has to send the
    // deal's reply, as the worker would have done.
    ASSERT_TRUE(m_pGame->ApplySnapshot(Msg(Snapshot(1))));
    const auto sent = m_sender.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<DWORD>(GetInt32(sent[0].data())), static_cast<DWORD>(GameMsgReply(GAMEMSG_DEAL)));
    EXPECT_EQ(Player(0)->GetHandCount(), 13);
    EXPECT_EQ(Player(0)->GetHandTile(0)->m_nCode, OwnCodes()[0]);
    EXPECT_EQ(m_pGame->m_nHandNumber, 3);

    m_pFrame->m_bOnlooker = TRUE;
    ASSERT_TRUE(m_pGame->ApplySnapshot(Msg(Snapshot(1))));
    // Still the one reply from before; the onlooker added none.
    EXPECT_EQ(m_sender.Sent().size(), 1u);
}

TEST_F(MahjongClientObjTest, OnlookerOfAHiddenHandSeesItFaceDown)
{
    m_pFrame->m_bOnlooker = TRUE;
    // The record does contain the codes of the hand. They are held back because the field at 132,
    // which lets an onlooker see the hand, is not set.
    ASSERT_TRUE(m_pGame->ApplySnapshot(Msg(Snapshot(4))));
    CMahjongClientPlayer* own = Player(0);
    ASSERT_EQ(own->GetHandCount(), 13);
    EXPECT_FALSE(own->m_bHandKnown);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(own->GetHandTile(i)->m_nCode, 0);
    // With the hand shown the codes are restored.
    Bytes shown = Snapshot(4);
    Put(shown, 132, 1);
    ASSERT_TRUE(m_pGame->ApplySnapshot(Msg(shown)));
    EXPECT_TRUE(own->m_bHandKnown);
    EXPECT_EQ(own->GetHandTile(0)->m_nCode, OwnCodes()[0]);
}

// The hidden hands of an onlooker's table are drawn face down: the watched hand at the bottom
// as the backs of its tiles, not as blank faces, beside the other seats' backs.
TEST_F(MahjongClientObjTest, AnOnlookersTableShowsTheHiddenHandsFaceDown)
{
    m_pFrame->m_bOnlooker = TRUE;
    Bytes f = Snapshot(4);
    // Discard counts start at 1096, one for each seat, and the codes of seat 0 at 1112.
    Put(f, 1096, 2); // the watched seat's two discards, face up
    Put(f, 1112, 0x301);
    Put(f, 1116, 0x181);
    ASSERT_TRUE(m_pGame->ApplySnapshot(Msg(f)));
    CMahjongClientPlayer* own = Player(0);
    ASSERT_EQ(SCREEN_OWN, own->GetScreenPos());
    ASSERT_EQ(13, own->GetHandCount());
    // A real window on the screen, because the picture saved below is taken from the screen.
    HWND wnd = CreateWindowEx(
        0, "TableTestFrame", "onlooker", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    HDC dc = GetDC(wnd);
    {
        // Held across both calls so that table and players are drawn from the same state.
        CAnimLock lock(&Table());
        Theme().DrawBitmap(dc, 0, 0, 1024, 768, Theme().GetBitmap("mainback.bmp"), 0, 0, SRCCOPY);
        m_pGame->DrawTable(dc);
        m_pGame->DrawPlayers(dc);
    }
    // The middle of every hand tile is the back's green, where a face would be near white.
    auto greenAt = [dc](const CMahjongClientTile* t) {
        // Green must exceed red by more than 40 and also exceed blue. A near-white face such as
        // 250, 250, 250 fails, since 250 is not above 290.
        const COLORREF c = GetPixel(dc, t->m_nX + t->m_nCx / 2, t->m_nY + t->m_nCy / 2);
        return GetGValue(c) > GetRValue(c) + 40 && GetGValue(c) > GetBValue(c);
    };
    for (int i = 0; i < own->GetHandCount(); ++i)
        EXPECT_TRUE(greenAt(own->GetHandTile(i))) << i;
    // The counterpart: a tile lying face up must not pass as a back, or the loop above would prove
    // nothing.
    EXPECT_FALSE(greenAt(own->GetDiscardTile(0)));
    host::display::PumpUntilIdle();
    EXPECT_TRUE(host::display::SaveScreenPng((theme_test::OutputFolder() + "/client_onlooker_hidden.png").c_str()));
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
    host::display::PumpUntilIdle();
    TakePosted();
}

TEST_F(MahjongClientObjTest, SnapshotRestoresMeldsDiscardsAndTheLastDiscard)
{
    Bytes f = Snapshot(4);
    Put(f, 28, 1); // current seat
    Put(f, 32, 0x281); // the last discard
    // Each seat has a count at 1096 + 4 x seat and its codes at 1112 + 192 x seat. The 192 bytes
    // are room for 48 discards, the limit that the malformed records overstep with 49.
    Put(f, 1096 + 4 * 1, 2); // seat 1 discarded two
    Put(f, 1112 + 192 * 1, 0x181);
    Put(f, 1112 + 192 * 1 + 4, 0x281);
    Put(f, 248 + 4 * 2, 1); // seat 2 one pung of 0x11x claimed from seat 1
    for (int i = 0; i < 3; ++i)
        Put(f, 264 + 208 * 2 + 12 * i, 0x111 + i);
    // The meld's tiles lie 12 bytes apart, and its type follows at 48, behind the room for four of
    // them.
    Put(f, 264 + 208 * 2 + 48, MELD_PUNG);
    // The claimed tile and the seat it came from are kept apart from the meld, in a block of 48
    // bytes per seat.
    Put(f, 2104 + 48 * 2, 0x112);
    Put(f, 2104 + 48 * 2 + 4, 1);
    // Three tiles lie in the meld, so the hand is down to 10.
    Put(f, 152 + 4 * 2, 10);
    ASSERT_TRUE(m_pGame->ApplySnapshot(Msg(f)));
    EXPECT_EQ(m_pGame->m_nCurSeat, 1);
    ASSERT_EQ(Player(1)->m_nDiscardCount, 2);
    // The record names the last discard only by its code; it has to be resolved to the very tile
    // in seat 1's row, so that the two are not separate copies.
    EXPECT_EQ(m_pGame->m_pLastDiscard, Player(1)->m_apDiscard[1]);
    EXPECT_EQ(m_pGame->m_nLastDiscarder, 1);
    EXPECT_EQ(m_pGame->m_nLastDiscardPos, Player(1)->GetScreenPos());
    ASSERT_EQ(Player(2)->GetMeldCount(), 1);
    EXPECT_EQ(Player(2)->GetMeldType(0), MELD_PUNG);
    // Only the claimed tile, 0x112 in the middle, points to the seat it came from. The others
    // carry -1, meaning no arrow.
    EXPECT_EQ(Player(2)->GetMeldTile(0, 1)->m_nArrow, Player(1)->GetScreenPos());
    EXPECT_EQ(Player(2)->GetMeldTile(0, 0)->m_nArrow, -1);
    EXPECT_EQ(Player(2)->GetMeldTile(0, 0)->m_nRow, Player(2)->GetScreenPos() + TILE_ROW_MELD);
    // The count of visible tiles is rebuilt from the snapshot: the three of the pung.
    EXPECT_EQ(m_pGame->m_anShown[m_pGame->GetKindIndex(0x111)], 3);
}

TEST_F(MahjongClientObjTest, SelfDrawnWinReplyMovesNoTileAndADiscardWinTakesTheTile)
{
    Shuffle();
    Deal(0, 5, OwnCodes());
    const Fingerprint before = Take();
    // Seat and source are both 0, which makes it a self-drawn win on the last tile dealt. That
    // tile is already in the hand, so taking it again would make 15.
    const Bytes self = Frame(GameMsgReply(GAMEMSG_WIN), { { 0, 0 }, { 4, 0 }, { 8, OwnCodes()[13] }, { 16, 0 } }, 24);
    ASSERT_TRUE(m_pGame->ApplyWinReply(Msg(self)));
    EXPECT_EQ(Take(), before);
    // A win on a discard nobody made changes nothing either.
    const Bytes none = Frame(GameMsgReply(GAMEMSG_WIN), { { 0, 0 }, { 4, 1 }, { 8, 0x281 }, { 16, 0 } }, 24);
    ASSERT_TRUE(m_pGame->ApplyWinReply(Msg(none)));
    EXPECT_EQ(Take(), before);
    TakePosted();
}

TEST_F(MahjongClientObjTest, RefusedWinShowsTheClaimersHandForAWhile)
{
    Shuffle();
    Deal(0, 5, OwnCodes());
    // Seat 1 claimed wrongly. The record gives 13 codes at offset 16 and the time to show them,
    // 1000 ms, at 20; the codes follow from 24, 52 bytes in all.
    Bytes f
        = Frame(GameMsgReply(GAMEMSG_WIN), { { 0, 1 }, { 4, 0 }, { 8, 0x281 }, { 16, 13 }, { 20, 1000 } }, 24 + 52, 0);
    // The codes run from 0x101 to 0x181 and start again at 0x101 with the tenth tile.
    for (int i = 0; i < 13; ++i)
        Put(f, 24 + 4 * i, 0x101 + 0x10 * (i % 9));
    ASSERT_TRUE(m_pGame->ApplyWinReply(Msg(f)));
    CMahjongClientPlayer* p = Player(1);
    EXPECT_EQ(p->m_nReadyState, 3);
    EXPECT_EQ(p->GetHandTile(0)->m_nCode, 0x101);
    // While it is shown the hand is drawn in the meld row, and the state of the tiles must be
    // undone afterwards.
    EXPECT_EQ(p->GetHandTile(0)->m_nRow, p->GetScreenPos() + TILE_ROW_MELD);
    EXPECT_EQ(m_pFrame->m_vPauses.back(), 1000);
    // Lets the time of showing run out, which takes the codes and the row back.
    RunOut(200);
    // Shown no longer: hidden again and back in the hand row.
    EXPECT_EQ(p->GetHandTile(0)->m_nCode, 0);
    EXPECT_EQ(p->GetHandTile(0)->m_nRow, p->GetScreenPos());
    TakePosted();
}

TEST_F(MahjongClientObjTest, LastDiscardIsDrawnOnlyWhileShown)
{
    Shuffle();
    // A colour used only as the ground: a pixel in the rectangle that differs from it was drawn by
    // DrawPlayers.
    const COLORREF back = RGB(9, 99, 9);
    // Draws into a fresh bitmap and returns the number of pixels changed where the last discard
    // belongs.
    auto draw = [&](int pos) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bm = CreateCompatibleBitmap(screen, 1024, 768);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bm);
        HBRUSH br = CreateSolidBrush(back);
        RECT all { 0, 0, 1024, 768 };
        FillRect(dc, &all, br);
        DeleteObject(br);
        m_pGame->ShowLastDiscard(1, 0x281, 0);
        // Set after ShowLastDiscard, which chooses a position itself. The two runs then have the
        // same tile and differ only in where it is shown.
        m_pGame->m_nLastDiscardPos = pos;
        {
            CAnimLock lock(&Table());
            m_pGame->DrawPlayers(dc);
        }
        const RECT rc = Theme().Rect("MainWnd", "rcDiscardTileShadow0");
        int changed = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                changed += GetPixel(dc, x, y) != back;
        // The bitmap has to be out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
        return changed;
    };
    EXPECT_GT(draw(0), 0);
    EXPECT_EQ(draw(LAST_DISCARD_NONE), 0);
}

// Each malformed record is refused with a line in the log and changes nothing.
TEST_F(MahjongClientObjTest, MalformedRecordsChangeNothing)
{
    Shuffle();
    // Starts from a dealt table, since on an empty one many wrong changes would leave the numbers
    // as they were.
    Deal(0, 5, OwnCodes());
    struct Case {
        const char* what;
        std::function<BOOL(const MsgHeader*)> apply;
        Bytes frame;
    };
    // A valid snapshot with the given offset and value pairs written over it, so that a refusal
    // can only come from those fields.
    auto snap = [&](std::initializer_list<std::pair<size_t, int>> fields) {
        Bytes f = Snapshot(4);
        Put(f, 28, 0);
        for (const auto& kv : fields)
            Put(f, kv.first, kv.second);
        return f;
    };
    CMahjongClientObj* g = m_pGame;
    auto snapshot = [g](const MsgHeader* m) { return g->ApplySnapshot(m); };
    auto order = [g](const MsgHeader* m) { return g->SetSeatOrder(m); };
    auto shuffle = [g](const MsgHeader* m) { return g->StartShuffle(m); };
    auto deal = [g](const MsgHeader* m) { return g->StartDeal(m); };
    auto ready = [g](const MsgHeader* m) { return g->OnSeatReady(m); };
    auto win = [g](const MsgHeader* m) { return g->ApplyWinReply(m); };
    auto hand = [g](const MsgHeader* m) { return g->SetSeatHand(m); };
    auto wind = [g](const MsgHeader* m) { return g->ApplyWind(m); };
    auto wild = [g](const MsgHeader* m) { return g->ShowWildTile(m); };
    // Most values stand one past a limit: a hand of 18 where 17 fit, seat 4 where 0 to 3 exist, 49
    // discards. Stacks of 18, 18, 17 and 17 are each plausible but add up to 70, more than the 68
    // of the wall. The short records miss their last field, or name more codes than the body
    // holds.
    const Case cases[] = {
        { "snapshot short", snapshot, Shortened(Snapshot(4)) },
        { "hand of 18", snapshot, snap({ { 152 + 4, 18 } }) },
        { "five melds", snapshot, snap({ { 248 + 8, 5 } }) },
        { "49 discards", snapshot, snap({ { 1096, 49 } }) },
        { "nine flowers", snapshot, snap({ { 1880 + 12, 9 } }) },
        { "call index 48", snapshot, snap({ { 2088, 48 } }) },
        { "meld source 4", snapshot, snap({ { 248, 1 }, { 2104 + 4, 4 } }) },
        { "stacks past the wall", snapshot, snap({ { 60, 18 }, { 64, 18 } }) },
        { "break seat 4", snapshot, snap({ { 52, 4 } }) },
        { "negative dice", snapshot, snap({ { 56, -1 } }) },
        { "current seat 5", snapshot, snap({ { 28, 5 } }) },
        { "bad indicator", snapshot, snap({ { 76, 0x905 }, { 80, 0x110 } }) },
        { "order twice", order, Frame(GAMEMSG_SEAT_ORDER, { { 0, 0 }, { 4, 0 }, { 8, 1 }, { 12, 2 }, { 20, 0 } }) },
        { "order 4", order, Frame(GAMEMSG_SEAT_ORDER, { { 0, 0 }, { 4, 1 }, { 8, 2 }, { 12, 4 }, { 20, 0 } }) },
        { "order short", order, Frame(GAMEMSG_SEAT_ORDER, { { 0, 3 }, { 4, 2 }, { 8, 1 }, { 12, 0 } }) },
        { "shuffle past the wall", shuffle, Frame(GAMEMSG_SHUFFLE, { { 8, 18 }, { 12, 18 }, { 16, 17 }, { 20, 17 } }) },
        { "shuffle short", shuffle, Frame(GAMEMSG_SHUFFLE, { { 8, 17 }, { 12, 17 }, { 16, 17 } }) },
        { "deal of 21", deal, Frame(GAMEMSG_DEAL, { { 0, 0 }, { 4, 5 }, { 8, 21 } }, 12 + 84) },
        { "deal codes missing", deal, Frame(GAMEMSG_DEAL, { { 0, 0 }, { 4, 5 }, { 8, 3 }, { 12, 1 } }) },
        { "deal banker 4", deal, Frame(GAMEMSG_DEAL, { { 0, 4 }, { 4, 5 }, { 8, 0 } }) },
        { "ready seat 4", ready, Frame(GameMsgReply(GAMEMSG_READY), { { 0, 4 }, { 16, 0 } }, 40) },
        { "ready short", ready, Frame(GameMsgReply(GAMEMSG_READY), { { 0, 1 }, { 16, 0 } }, 36) },
        { "win codes missing", win, Frame(GameMsgReply(GAMEMSG_WIN), { { 0, 1 }, { 4, 0 }, { 16, 5 } }, 24, 0) },
        { "win of 18", win, Frame(GameMsgReply(GAMEMSG_WIN), { { 0, 1 }, { 4, 0 }, { 16, 18 } }, 24 + 72, 0) },
        { "win seat 7", win, Frame(GameMsgReply(GAMEMSG_WIN), { { 0, 7 }, { 4, 0 }, { 16, 0 } }, 24, 0) },
        { "hand codes missing", hand, Frame(GameMsgReply(GAMEMSG_WATCHABLE), { { 0, 1 }, { 4, 1 }, { 8, 4 } }, 12) },
        { "wind 4", wind, Frame(GAMEMSG_SET_WIND, { { 0, 4 } }) },
        { "wild code 0", wild, Frame(GAMEMSG_WILD_TILE, { { 8, 0x111 }, { 16, 0 } }) },
    };
    for (const Case& c : cases) {
        // The search below starts at this length, so a line logged by an earlier case cannot stand
        // in for this one.
        const size_t logged = Log().size();
        const Fingerprint before = Take();
        EXPECT_FALSE(c.apply(Msg(c.frame))) << c.what;
        EXPECT_EQ(Take(), before) << c.what;
        EXPECT_NE(Log().find("【CMahjongClientObj::", logged), std::string::npos) << c.what;
    }
    TakePosted();
}

// The deal worker, a render thread and the test's own thread at once.
class MahjongClientObjConcurrency : public MahjongClientObjTest { };

TEST_F(MahjongClientObjConcurrency, DealAgainstRenderingAndLayout)
{
    Shuffle();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, 1024, 768);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bm);
    {
        // The render loop lives in its own block, so that it is gone before the device context and
        // the bitmap it draws into are released.
        CBackgroundLoop render([&] {
            // One lock over the tick and the drawing, so no tile is moved between them.
            CAnimLock lock(&Table());
            Table().Tick(31);
            m_pGame->DrawPlayers(dc);
            m_pGame->DrawTable(dc);
        });
        Bytes f = Frame(GAMEMSG_DEAL, { { 0, 0 }, { 4, 5 }, { 8, 14 } }, 12 + 56);
        for (int i = 0; i < 14; ++i)
            Put(f, 12 + 4 * i, OwnCodes()[i]);
        ASSERT_TRUE(m_pGame->StartDeal(Msg(f)));
        // A bounded number of layouts, each leaving the lock free for a while, as the pump does.
        for (int i = 0; i < 200 && m_pGame->IsDealing(); ++i) {
            // Goes over the same hand that the worker is filling, from a third thread. The results
            // do not matter; the calls must only get along with the deal.
            Player(0)->LayOutHand(FALSE, FALSE);
            POINT pt { 500, 700 };
            static_cast<void>(Player(0)->HitTestHand(&pt));
            static_cast<void>(m_pGame->GetRemainingCount(0x111));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // The deal may outlast the 200 rounds above, so it is waited for before the hand is
        // counted.
        m_pGame->JoinDealWorker();
    }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    EXPECT_EQ(Player(0)->GetHandCount(), 14);
    RunOut(31);
    TakePosted();
}

// A game whose deal worker runs a check after each of its steps.
class SteppedDeal : public CMahjongClientObj {
public:
    std::function<void()> m_onStep;

protected:
    // The step itself comes first, so the callback sees its result. It runs on the deal worker,
    // which waits for it before dealing on.
    void DealTo(CMahjongClientPlayer* pPlayer, int nTiles, BOOL bBankerExtra) override
    {
        CMahjongClientObj::DealTo(pPlayer, nTiles, bBankerExtra);
        if (m_onStep)
            m_onStep();
    }
};

// A 32-bit picture of the window's size, its pixels readable.
struct Picture {
    // Creates the bitmap and a device context to draw into it. The destructor frees both, so a
    // Picture must not be copied.
    explicit Picture(SIZE size)
        : n(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy))
    {
        BITMAPINFO bi {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = size.cx;
        // The negative height puts the top row first in memory. With 32 bits a pixel the rows have
        // no padding, so the pixels can be compared as one plain array of n values.
        bi.bmiHeader.biHeight = -size.cy;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        hbm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, hbm);
    }
    ~Picture()
    {
        // The old object goes back first, because a bitmap still selected cannot be deleted. The
        // pixel memory belongs to the bitmap and ends with it.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(hbm);
    }
    const uint32_t* Pixels() const { return static_cast<const uint32_t*>(bits); }
    size_t n;
    void* bits = nullptr;
    HBITMAP hbm;
    HDC dc;
    HGDIOBJ old;
};

// The table drawn whole after every step, and drawn again only where the step's marks named
// (everywhere when one named no place) over the picture before.
class DealAreaTest : public MahjongClientObjTest {
protected:
    // The fixture gets its game from here, which is what makes the casts to SteppedDeal below
    // valid.
    CMahjongClientObj* NewGame() override { return new SteppedDeal; }
    void Begin()
    {
        DrawWholeTable(m_part.dc, WindowSize());
        // Throws away the marks collected so far, since the picture just drawn already includes
        // them. Otherwise the first step would redraw more than it named itself and could hide a
        // missing mark.
        m_pFrame->m_view.TakeDirtyArea(m_area);
    }
    // Brings the partial picture up to date by the marks alone, draws the other one whole and
    // compares them. The partial picture is never refreshed otherwise, so a place that some step
    // failed to name stays wrong and is found.
    void Step()
    {
        ++m_nSteps;
        SetRectRgn(m_area, 0, 0, 0, 0);
        // FALSE means that a mark came without a place, and everything has to be drawn again.
        const BOOL bNamed = m_pFrame->m_view.TakeDirtyArea(m_area);
        RECT box {};
        // An empty region does not count as named, so a step without marks adds to neither number.
        m_nNamed += bNamed && GetRgnBox(m_area, &box) > NULLREGION;
        m_nWhole += !bNamed;
        // A null region removes the clipping, so drawing then covers the whole window.
        SelectClipRgn(m_part.dc, bNamed ? m_area : nullptr);
        DrawWholeTable(m_part.dc, WindowSize());
        SelectClipRgn(m_part.dc, nullptr);
        DrawWholeTable(m_whole.dc, WindowSize());
        size_t differ = 0;
        // Even a single differing pixel fails the step.
        for (size_t i = 0; i < m_whole.n; ++i)
            differ += m_part.Pixels()[i] != m_whole.Pixels()[i];
        EXPECT_EQ(differ, 0u) << "step " << m_nSteps;
    }
    void TearDown() override
    {
        DeleteObject(m_area);
        MahjongClientObjTest::TearDown();
    }

    Picture m_whole { WindowSize() }, m_part { WindowSize() };
    HRGN m_area = CreateRectRgn(0, 0, 0, 0);
    int m_nSteps = 0;
    int m_nNamed = 0; // steps that named where
    int m_nWhole = 0; // steps with a mark that named no place
};

// Each deal step names where the overlay changed (the tiles' places in the wall and in the hand,
// and their flights' own): the table redrawn there alone shows the very pixels of the table
// redrawn whole, step after step.
TEST_F(DealAreaTest, EachStepRedrawnWhereItNamesShowsTheWholeRedraw)
{
    Shuffle();
    // Called after the shuffle, so the steps start from standing walls and the shuffle's marks are
    // not counted with theirs.
    Begin();
    static_cast<SteppedDeal*>(m_pGame)->m_onStep = [this] {
        // Without this the tiles would still be in flight, and the two drawings would depend on
        // how far they had come.
        RunOut(31); // the step's flights land
        Step();
    };
    Deal(0, 5, OwnCodes());
    static_cast<SteppedDeal*>(m_pGame)->m_onStep = nullptr;
    EXPECT_EQ(Player(0)->GetHandCount(), 14);
    // Three grabs for each of four seats are 12, and one last round of four makes 16. The banker's
    // extra tile is dealt in the same call as its last one.
    EXPECT_EQ(m_nSteps, 16);
    // No step fell back to redrawing everything, which would have made the comparison succeed
    // without proving the marks.
    EXPECT_EQ(m_nNamed, m_nSteps);
    TakePosted();
}

// So do the frames of the shuffle and of the walls sliding in, each naming its walls' places.
TEST_F(DealAreaTest, ShuffleAndWallFramesRedrawnWhereTheyNameShowTheWholeRedraw)
{
    Begin();
    const Bytes f = Frame(GAMEMSG_SHUFFLE, { { 8, 17 }, { 12, 17 }, { 16, 17 }, { 20, 17 } });
    ASSERT_TRUE(m_pGame->StartShuffle(Msg(f)));
    // The limit makes an animation that never ends fail the check below instead of hanging the
    // test.
    for (int i = 0; i < 1000 && Table().GetCount() > 0; ++i) {
        Tick(31);
        Step();
    }
    EXPECT_EQ(Table().GetCount(), 0);
    // Guards against an empty success: if hardly any frame named a place, equal pictures would
    // mean little.
    EXPECT_GT(m_nNamed, 10);
    EXPECT_EQ(m_nWhole, 0);
    TakePosted();
}

// A dealt table in both layouts, for a person to look at.
class DealtTableScreen : public MahjongClientObjTest, public ::testing::WithParamInterface<SIZE> {
protected:
    // The size comes from the test parameter, so both layouts run through the same code.
    SIZE WindowSize() const override { return GetParam(); }
};

TEST_P(DealtTableScreen, FourSeatsWallsAndTheOwnHand)
{
    const SIZE size = GetParam();
    HWND wnd = CreateWindowEx(0, "TableTestFrame", "dealt", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr,
        nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    auto panels = std::make_unique<TablePanels>(m_pFrame, wnd);
    ASSERT_TRUE(panels->Ok());
    const char* names[4][2] = { { "me", "Own" }, { "west", "Left" }, { "north", "Top" }, { "east", "Right" } };
    for (int i = 0; i < 4; ++i) {
        SeatRecord rec {};
        // Cuts the text to the field if need be and still ends it with a zero.
        std::snprintf(rec.szUserName, sizeof rec.szUserName, "%s", names[i][0]);
        std::snprintf(rec.szNickName, sizeof rec.szNickName, "%s", names[i][1]);
        Player(i)->SetUserInfo(&rec);
        Player(i)->SetPanelAlpha(FALSE, 0);
    }
    ASSERT_TRUE(m_pGame->ApplyWind(Msg(Frame(GAMEMSG_SET_WIND, { { 0, 0 } }))));
    Player(0)->m_nBankerCount = 2;
    Shuffle();
    Deal(0, 5, OwnCodes());
    Player(0)->LayOutHand(FALSE, TRUE);
    // A few moves so that discards, a meld, a flower and the badges show.
    Player(3)->m_nStateBits |= PLAYER_STATE_AUTOPLAY;
    Player(2)->m_nReadyState = 1;
    // The tile turned up is 0x231 at offset 8, and the wild kind it points to, 0x240 at 16, is the
    // next rank.
    ASSERT_TRUE(
        m_pGame->ShowWildTile(Msg(Frame(GAMEMSG_WILD_TILE, { { 0, 0 }, { 4, 0 }, { 8, 0x231 }, { 16, 0x240 } }))));
    RunOut(31);
    for (int seat : { 3, 2, 1 }) {
        // Seats 3, 2 and 1 throw 0x321, 0x311 and 0x301 in turn. Each animation is run out before
        // the next discard, so the last one shown is seat 1's.
        const Bytes d = Frame(MSG_MOVE_DISCARD, { { 0, seat }, { 4, 1 }, { 8, 0x301 + 0x10 * (seat - 1) }, { 12, 0 } });
        ASSERT_NE(m_pGame->ApplyDiscard(d.data(), d.size()), nullptr);
        m_pGame->ShowLastDiscard(seat, 0x301 + 0x10 * (seat - 1), 0);
        RunOut(31);
    }
    // The flower has to be a tile of the game, so one is taken from the shown wall and only then
    // given a flower's code.
    Player(1)->AddFlowerTile(m_pGame->TakeShownWallTile(0, 0));
    Player(1)->GetFlowerTile(0)->SetCode(0x501);
    host::display::PumpUntilIdle();
    HDC dc = GetDC(wnd);
    HBITMAP back = Theme().GetBitmap("mainback.bmp");
    ASSERT_NE(back, nullptr);
    DrawWholeTable(dc, size);
    // The panel is the avatar blended over the table.
    const RECT rc = Theme().Rect("MainWnd", "rcAvatar3");
    int differ = 0;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, back);
    // Every third pixel in both directions is enough to tell whether anything at all was drawn
    // over the background.
    for (int y = rc.top; y < rc.bottom; y += 3)
        for (int x = rc.left; x < rc.right; x += 3)
            differ += GetPixel(dc, x, y) != GetPixel(mem, x, y);
    // The background bitmap belongs to the theme, so it is only taken out of the context and not
    // deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    EXPECT_GT(differ, 0);
    ReleaseDC(wnd, dc);
    host::display::PumpUntilIdle();
    const std::string out = theme_test::OutputFolder() + "/client_dealt_table_" + (size.cx > 800 ? "L" : "M") + ".png";
    EXPECT_TRUE(host::display::SaveScreenPng(out.c_str()));
    // The panels were built on this window, so they go before it is destroyed.
    panels.reset();
    DestroyWindow(wnd);
    host::display::PumpUntilIdle();
    TakePosted();
}

// One run for each window size; the sizes also choose the ending of the picture's name, L above
// 800 pixels of width and M otherwise.
INSTANTIATE_TEST_SUITE_P(BothLayouts, DealtTableScreen, ::testing::Values(SIZE { 1024, 768 }, SIZE { 800, 600 }));

} // namespace
