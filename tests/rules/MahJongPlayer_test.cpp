/*
 * Drives one player's hand, discards, flowers, melds, runs and totals, checking both return values
 * and the fields left behind. The fixture owns the tiles and gives the player raw pointers, so
 * tiles can be compared by identity as well as by code. Log output goes to a temporary file, where
 * a refused call is recognised by the method name it logs. Tile codes read as hex digits for type,
 * rank and copy: 0x283 is type 2, rank 8, copy 3. Adding tiles decides whether there is a current
 * tile, which discarding and hand records then build on.
 */
#include "rules/MahJongObj.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"

#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A small table: one owner, a pool of tiles and a known-hand player at seat 1 of 4.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp overwrites the six X characters in place, so the template must be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/tavk_rules_log_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        // Only the unique name is needed, since both the log and Log() open the file by path.
        close(fd);
        m_logPath = tmpl;
        theLog.SetFileName(m_logPath.c_str());
        // Code lookups and sorting depend on this flag; tests of a hidden hand set it back to 0.
        m_player.m_bHandKnown = 1;
    }
    void TearDown() override
    {
        // The log object is global and outlives the fixture, so it is detached from the path
        // before the file goes away.
        theLog.SetFileName(nullptr);
        std::remove(m_logPath.c_str());
    }
    // Returns a pointer that m_tiles owns until the test ends. Growing the vector moves the
    // unique_ptrs but not the tiles, so pointers handed out earlier stay valid.
    CMahJongTile* Tile(int code)
    {
        m_tiles.push_back(std::make_unique<CMahJongTile>(&m_owner));
        m_tiles.back()->SetCode(code);
        return m_tiles.back().get();
    }
    // Slot i of an empty hand receives the i-th code. Dealing 2 or 5 codes also leaves the last
    // one as the current tile, because AddToHand sets it at those sizes.
    void Deal(std::initializer_list<int> codes)
    {
        for (int code : codes)
            m_player.AddToHand(Tile(code));
    }
    // Gives the log's text at the time of the call, so it must be called again to see later lines.
    // A file that cannot be opened gives an empty string.
    std::string Log()
    {
        FILE* f = fopen(m_logPath.c_str(), "rb");
        std::string text;
        if (f) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
                text.append(buf, n);
            fclose(f);
        }
        return text;
    }

    // Members are destroyed in reverse order: the player goes before the tiles it points to, and
    // the tiles before the owner they were built with.
    CMahJongObj m_owner;
    std::vector<std::unique_ptr<CMahJongTile>> m_tiles;
    CMahJongPlayer m_player { 1, 4 };
    std::string m_logPath;
};

TEST_F(PlayerTest, ConstructorDefaults)
{
    CMahJongPlayer p(1, 4);
    EXPECT_EQ(1, p.m_nSeat);
    EXPECT_EQ(2, p.m_nOrder);
    // Wind and client index start at -1, not 0. Reset puts the client index back to -1 but keeps
    // the wind.
    EXPECT_EQ(-1, p.m_nWind);
    EXPECT_EQ(-1, p.m_nClientIndex);
    EXPECT_EQ(0, p.m_nHandCount);
    EXPECT_EQ(nullptr, p.m_pCurTile);
    EXPECT_EQ(0, p.IsAutoPlay());
}

// A current tile exists just when the count has the form 3n + 2, as 14 = 3 * 4 + 2 does. AddToHand
// applies this on each call: it picks the tile just added, or clears the pointer at 13 = 3 * 4 + 1
// and 15 = 3 * 5.
TEST_F(PlayerTest, AddToHandSetsCurrentTileOnlyAt3nPlus2)
{
    for (int n = 0; n < 12; n++)
        m_player.AddToHand(Tile(0x011 + 0x10 * (n % 9)));
    CMahJongTile* t13 = Tile(0x101);
    m_player.AddToHand(t13);
    EXPECT_EQ(nullptr, m_player.m_pCurTile); // 13 tiles
    CMahJongTile* t14 = Tile(0x102);
    m_player.AddToHand(t14);
    EXPECT_EQ(t14, m_player.m_pCurTile); // 14 tiles
    m_player.AddToHand(Tile(0x103));
    EXPECT_EQ(nullptr, m_player.m_pCurTile); // 15 tiles
}

TEST_F(PlayerTest, CapacitiesAreRefusedWithALogLine)
{
    // Seventeen tiles fill the hand, so the next one must be turned away.
    for (int n = 0; n < 17; n++)
        m_player.AddToHand(Tile(0x011));
    CMahJongTile* extra = Tile(0x021);
    m_player.AddToHand(extra);
    EXPECT_EQ(17, m_player.m_nHandCount);
    // Walks the whole array and not just the counted slots, so a refused pointer stored past the
    // count would show too.
    for (CMahJongTile* t : m_player.m_apHand)
        EXPECT_NE(extra, t);
    EXPECT_NE(std::string::npos, Log().find("CMahJongPlayer::AddToHand"));

    // One more than each list holds: 49 discards against 48 places, then 9 flowers against 8.
    for (int n = 0; n < 49; n++)
        m_player.AddDiscard(Tile(0x031));
    EXPECT_EQ(48, m_player.m_nDiscardCount);
    for (int n = 0; n < 9; n++)
        m_player.AddFlowerTile(Tile(0x501));
    EXPECT_EQ(8, m_player.m_nFlowerCount);
    for (int n = 0; n < 6; n++) {
        CMahJongTile* meld[3] = { Tile(0x041), Tile(0x042), Tile(0x043) };
        // The return value is the new meld's index, so six accepted melds give 0 to 5 in turn.
        EXPECT_EQ(n, m_player.AddMeld(MELD_PUNG, meld, 3));
    }
    CMahJongTile* seventh[3] = { Tile(0x051), Tile(0x052), Tile(0x053) };
    // A full meld table answers -1, and neither the total nor the open count moves.
    EXPECT_EQ(-1, m_player.AddMeld(MELD_PUNG, seventh, 3));
    EXPECT_EQ(6, m_player.m_nMeldCount);
    EXPECT_EQ(6, m_player.m_nOpenMeldCount);
    // Read again because the first check saw only the AddToHand line.
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("CMahJongPlayer::AddDiscard"));
    EXPECT_NE(std::string::npos, log.find("CMahJongPlayer::AddFlowerTile"));
    EXPECT_NE(std::string::npos, log.find("CMahJongPlayer::AddMeld"));
}

// Every list here has a count of zero, so a lookup of the last element must not turn into index
// -1. The answer is a null pointer for callers to test.
TEST_F(PlayerTest, EmptyListsGiveNullOrNothing)
{
    EXPECT_EQ(nullptr, m_player.PopLastDiscard());
    EXPECT_EQ(nullptr, m_player.FindHandTile(0x011, 1));
    EXPECT_EQ(nullptr, m_player.ChooseDiscard());
    EXPECT_EQ(nullptr, m_player.SortHand());
    m_player.m_bHandKnown = 0;
    // A hidden hand can answer by position instead of by code, so it needs its own check for an
    // empty hand, with either value of the second argument.
    EXPECT_EQ(nullptr, m_player.FindHandTile(0x011, 1));
    EXPECT_EQ(nullptr, m_player.FindHandTile(0x011, 0));
    // Removing a tile the hand does not hold must leave the count at 0 and not take it to -1.
    m_player.RemoveFromHand(Tile(0x011));
    EXPECT_EQ(0, m_player.m_nHandCount);
}

// Later tiles move down one slot and the vacated last slot becomes null, so the used slots stay
// contiguous. The current tile is not worked out again: four tiles remain, which is not 3n + 2,
// yet the pointer still names the fifth tile dealt.
TEST_F(PlayerTest, RemoveFromHandClosesTheGapAndKeepsCurrentTile)
{
    Deal({ 0x011, 0x021, 0x031, 0x041, 0x051 });
    CMahJongTile* cur = m_player.m_pCurTile;
    ASSERT_NE(nullptr, cur);
    CMahJongTile* second = m_player.m_apHand[1];
    m_player.RemoveFromHand(second);
    ASSERT_EQ(4, m_player.m_nHandCount);
    EXPECT_EQ(0x031, m_player.m_apHand[1]->m_nCode);
    EXPECT_EQ(0x051, m_player.m_apHand[3]->m_nCode);
    EXPECT_EQ(nullptr, m_player.m_apHand[4]);
    EXPECT_EQ(cur, m_player.m_pCurTile);
}

// A one-tile exposed kong is an added kong: AddMeld looks for a pung of the same kind and extends
// it in place instead of taking a new meld slot.
TEST_F(PlayerTest, AddMeldCountsAndAddedKong)
{
    // With no melds at all, the last meld's index is -1. The temporary vector lives until the end
    // of the full expression, so its data pointer is valid during the call.
    EXPECT_EQ(-1, m_player.AddMeld(MELD_EXPOSED_KONG, std::vector<CMahJongTile*> { Tile(0x111) }.data(), 1));
    EXPECT_EQ(0, m_player.m_nMeldCount);

    CMahJongTile* pung[3] = { Tile(0x111), Tile(0x112), Tile(0x113) };
    CMahJongTile* chow[3] = { Tile(0x021), Tile(0x031), Tile(0x041) };
    // The chow takes index 0, which puts the pung at index 1.
    EXPECT_EQ(0, m_player.AddMeld(MELD_CHOW, chow, 3));
    EXPECT_EQ(1, m_player.AddMeld(MELD_PUNG, pung, 3));
    EXPECT_EQ(2, m_player.m_nOpenMeldCount);

    // No pung of that kind: nothing changes, the last meld's index comes back.
    CMahJongTile* other = Tile(0x121);
    // Index 1 is also what a successful upgrade returns here, so a caller cannot tell the two
    // apart by the result; the meld's type has to be checked.
    EXPECT_EQ(1, m_player.AddMeld(MELD_EXPOSED_KONG, &other, 1));
    EXPECT_EQ(2, m_player.m_nMeldCount);
    EXPECT_EQ(MELD_PUNG, m_player.m_anMeldType[1]);

    CMahJongTile* fourth = Tile(0x114);
    // The fourth tile goes into slot 3 of the pung. Both counts stay at 2, because the meld was
    // already counted as an open one.
    EXPECT_EQ(1, m_player.AddMeld(MELD_EXPOSED_KONG, &fourth, 1));
    EXPECT_EQ(MELD_EXPOSED_KONG, m_player.m_anMeldType[1]);
    EXPECT_EQ(fourth, m_player.m_apMeld[1][3]);
    EXPECT_EQ(2, m_player.m_nMeldCount);
    EXPECT_EQ(2, m_player.m_nOpenMeldCount);
    // This lookup matches only the tile in slot 3 of a kong. 0x113 sits in slot 2, so it is found
    // by FindMeldTile alone.
    EXPECT_EQ(fourth, m_player.FindKongFourthTile(0x114));
    EXPECT_EQ(nullptr, m_player.FindKongFourthTile(0x113));
    EXPECT_EQ(pung[2], m_player.FindMeldTile(0x113));
}

// Follows the current tile and the run counters through a concealed kong, a pung and an added kong
// in that order.
TEST_F(PlayerTest, ConcealedKongKeepsCurrentTileOthersClearIt)
{
    Deal({ 0x011, 0x012, 0x013, 0x014, 0x021 });
    ASSERT_NE(nullptr, m_player.m_pCurTile);
    // The pointers are copied first because each removal shifts the hand: once slot 0 is removed,
    // slot 1 holds what was in slot 2.
    CMahJongTile* kong[4] = { m_player.m_apHand[0], m_player.m_apHand[1], m_player.m_apHand[2], m_player.m_apHand[3] };
    for (CMahJongTile* t : kong)
        m_player.RemoveFromHand(t);
    // No claimed tile and four tiles of its own make this concealed. It does not count as open,
    // and 0x021, current since the deal, stays current.
    m_player.Kong(nullptr, kong, 4, 1);
    EXPECT_EQ(MELD_CONCEALED_KONG, m_player.m_anMeldType[0]);
    EXPECT_EQ(0, m_player.m_nOpenMeldCount);
    EXPECT_NE(nullptr, m_player.m_pCurTile);
    EXPECT_EQ(1, m_player.m_nKongRun);

    CMahJongTile* pung[3] = { Tile(0x031), Tile(0x032), Tile(0x033) };
    // A claimed meld clears the current tile. It also starts the pung run at 1 and sets the kong
    // run back to 0, since a run counts only unbroken melds of one type.
    m_player.Pung(pung[0], pung, 2);
    EXPECT_EQ(nullptr, m_player.m_pCurTile);
    EXPECT_EQ(1, m_player.m_nPungRun);
    EXPECT_EQ(0, m_player.m_nKongRun);
    CMahJongTile* claimed = Tile(0x034);
    // Passing one tile takes the added-kong path, so meld 1 turns from pung into exposed kong and
    // the open count stays at 1.
    m_player.Kong(claimed, &claimed, 1, 1); // added kong
    EXPECT_EQ(MELD_EXPOSED_KONG, m_player.m_anMeldType[1]);
    EXPECT_EQ(1, m_player.m_nOpenMeldCount);
}

// A meld of another type ends the chow run. For a draw, the second argument decides whether the
// kong run survives.
TEST_F(PlayerTest, RunsAndDrawKinds)
{
    CMahJongTile* chow[3] = { Tile(0x021), Tile(0x031), Tile(0x041) };
    m_player.Chow(chow[0], chow, 0);
    EXPECT_EQ(1, m_player.m_nChowRun);
    CMahJongTile* kong[4] = { Tile(0x101), Tile(0x102), Tile(0x103), Tile(0x104) };
    m_player.Kong(kong[0], kong, 4, 0);
    EXPECT_EQ(0, m_player.m_nChowRun);
    EXPECT_EQ(1, m_player.m_nKongRun);
    // Draw kind 4 keeps the kong run going, while the ordinary kind 0 below ends it.
    m_player.DrawTile(Tile(0x201), 4);
    EXPECT_EQ(1, m_player.m_nKongRun);
    m_player.DrawTile(Tile(0x202), 0);
    EXPECT_EQ(0, m_player.m_nKongRun);
}

// Discard moves the tile from the hand to the discard list and raises two counters.
// m_nDiscardCount is the list's length and falls when a tile is popped; m_nDiscardTotal counts
// discards made and never goes back.
TEST_F(PlayerTest, DiscardAndPopLastDiscard)
{
    Deal({ 0x011, 0x021 });
    CMahJongTile* t = m_player.m_apHand[0];
    m_player.Discard(t, 0);
    EXPECT_EQ(1, m_player.m_nHandCount);
    EXPECT_EQ(1, m_player.m_nDiscardCount);
    EXPECT_EQ(1, m_player.m_nDiscardTotal);
    EXPECT_EQ(t, m_player.FindDiscardTile(0x011));
    EXPECT_EQ(t, m_player.PopLastDiscard());
    EXPECT_EQ(0, m_player.m_nDiscardCount);
    EXPECT_EQ(1, m_player.m_nDiscardTotal);
    EXPECT_EQ(nullptr, m_player.PopLastDiscard());
}

// AddFlower does the whole move, taking the tile out of the hand and appending it to the flowers.
// AddFlowerTile, used elsewhere here, is given tiles that were never in the hand.
TEST_F(PlayerTest, AddFlowerMovesFromHand)
{
    Deal({ 0x011, 0x511, 0x021 });
    CMahJongTile* flower = m_player.FindFlowerInHand();
    ASSERT_NE(nullptr, flower);
    EXPECT_EQ(0x511, flower->m_nCode);
    m_player.AddFlower(flower);
    EXPECT_EQ(2, m_player.m_nHandCount);
    EXPECT_EQ(1, m_player.m_nFlowerCount);
    EXPECT_EQ(nullptr, m_player.FindFlowerInHand());
}

TEST_F(PlayerTest, ChooseDiscard)
{
    // The copy digit does not matter for a wild code: 0x272 names kind 0x27, so 0x271, 0x273 and
    // 0x274 are wild as well.
    m_owner.m_nWildCode = 0x272;
    Deal({ 0x271, 0x011, 0x021, 0x273, 0x274 });
    // Current tile wild: the first non-wild tile in hand order.
    ASSERT_EQ(0x274, m_player.m_pCurTile->m_nCode);
    // 0x271 in slot 0 is skipped as wild, which makes 0x011 in slot 1 the answer.
    EXPECT_EQ(0x011, m_player.ChooseDiscard()->m_nCode);
    // In ready state 1 the current tile is the discard even when it is wild.
    m_player.SetReadyState(1, 0, 0);
    EXPECT_EQ(0x274, m_player.ChooseDiscard()->m_nCode);
    m_player.SetReadyState(0, 0, 0);
    // Without a current tile the last hand tile; a non-wild one is returned as it is.
    m_player.m_pCurTile = nullptr;
    // Slot 4 is removed before slot 3 so that the second index still means the same tile. What
    // remains is 0x271, 0x011, 0x021.
    m_player.RemoveFromHand(m_player.m_apHand[4]);
    m_player.RemoveFromHand(m_player.m_apHand[3]);
    EXPECT_EQ(0x021, m_player.ChooseDiscard()->m_nCode);
    // Every tile wild: the last hand tile.
    CMahJongPlayer all(0, 4);
    // Two tiles are 3 * 0 + 2, so 0x272 is both the current and the last tile.
    all.AddToHand(Tile(0x271));
    all.AddToHand(Tile(0x272));
    EXPECT_EQ(0x272, all.ChooseDiscard()->m_nCode);
}

// In a known hand the match is on the low 16 bits, so 0x7F0012 finds 0x012. In a hidden hand codes
// need not match: with second argument 1 even 0x999 gives the last tile.
TEST_F(PlayerTest, FindHandTileKnownAndHidden)
{
    Deal({ 0x011, 0x021, 0x011 + 1 });
    EXPECT_EQ(m_player.m_apHand[2], m_player.FindHandTile(0x7F0012, 0));
    EXPECT_EQ(nullptr, m_player.FindHandTile(0x031, 0));
    m_player.m_bHandKnown = 0;
    EXPECT_EQ(m_player.m_apHand[2], m_player.FindHandTile(0x999, 1));
    EXPECT_EQ(m_player.m_apHand[0], m_player.FindHandTile(0x011, 0));
}

// The hand's size can be known before its codes. SetHand writes codes into tiles already held,
// slot by slot, and looks up the current tile by its third argument.
TEST_F(PlayerTest, SetHandGivesCodesAndFindsCurrentTile)
{
    m_player.m_bHandKnown = 0;
    // Code 0 makes blank tiles; the fifth becomes current by count, so the later move to slot 2 is
    // SetHand's doing.
    for (int i = 0; i < 5; i++)
        m_player.AddToHand(Tile(0));
    m_player.m_bHandKnown = 1;
    const int codes[5] = { 0x011, 0x021, 0x031, 0x041, 0x051 };
    m_player.SetHand(codes, 5, 0x031);
    EXPECT_EQ(0x051, m_player.m_apHand[4]->m_nCode);
    EXPECT_EQ(m_player.m_apHand[2], m_player.m_pCurTile);
    // Null codes with count 0 blank every tile but remove none: the five pointers and the count
    // stay.
    m_player.SetHand(nullptr, 0, 0);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(0, m_player.m_apHand[i]->m_nCode);
    EXPECT_EQ(5, m_player.m_nHandCount);
}

TEST_F(PlayerTest, SetHandIgnoresCodesBeyondTheHand)
{
    Deal({ 0x011, 0x021 });
    // Only five codes are spelled out; the language sets the other fifteen to 0.
    const int codes[20] = { 0x101, 0x102, 0x103, 0x104, 0x105 };
    // Twenty codes meet two tiles: the first two are applied, the rest are dropped with a log
    // line, and no slot beyond the hand is touched.
    m_player.SetHand(codes, 20, 0);
    EXPECT_EQ(2, m_player.m_nHandCount);
    EXPECT_EQ(0x101, m_player.m_apHand[0]->m_nCode);
    EXPECT_EQ(0x102, m_player.m_apHand[1]->m_nCode);
    EXPECT_EQ(nullptr, m_player.m_apHand[2]);
    EXPECT_NE(std::string::npos, Log().find("CMahJongPlayer::SetHand"));
    // A negative count changes nothing, unlike the count of 0 with null codes, which blanks the
    // hand.
    m_player.SetHand(codes, -3, 0);
    EXPECT_EQ(0x101, m_player.m_apHand[0]->m_nCode);
}

// Wild tiles come first and the others follow by ascending code. With kind 0x04 wild, 0x042 goes
// ahead of 0x011.
TEST_F(PlayerTest, SortHandPutsWildFirstAndCurrentLast)
{
    m_owner.m_nWildCode = 0x041;
    Deal({ 0x231, 0x011, 0x042, 0x121, 0x012 });
    // The macro takes the slot by reference, so it is compared after sorting: the result is 0x231,
    // now last, and not 0x012, which was dealt last.
    EXPECT_EQ(m_player.m_apHand[4], m_player.SortHand());
    const int expected[5] = { 0x042, 0x011, 0x012, 0x121, 0x231 };
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(expected[i], m_player.m_apHand[i]->m_nCode) << i;
    m_player.RemoveFromHand(m_player.m_apHand[0]);
    // Four tiles are not 3n + 2, so there is no current tile to return.
    EXPECT_EQ(nullptr, m_player.SortHand());
    // A hidden hand is not sorted.
    m_player.m_bHandKnown = 0;
    // The new 0x011 would move to the front if this hand were sorted; it stays in slot 4, where it
    // was added.
    m_player.AddToHand(Tile(0x001 + 0x10));
    m_player.SortHand();
    EXPECT_EQ(0x011, m_player.m_apHand[4]->m_nCode);
}

TEST_F(PlayerTest, GetHandInfoFillsOnlyThePlayersFields)
{
    m_player.m_nWind = 2;
    Deal({ 0x011, 0x021, 0x031, 0x041, 0x051 });
    CMahJongTile* kong[4] = { Tile(0x101), Tile(0x102), Tile(0x103), Tile(0x104) };
    m_player.AddMeld(MELD_CONCEALED_KONG, kong, 4);
    CMahJongTile* chow[3] = { Tile(0x201), Tile(0x211), Tile(0x221) };
    // Saved and put back after the chow, so that the slot 0 check does not depend on what laying a
    // meld does to the current tile.
    CMahJongTile* cur = m_player.m_pCurTile;
    m_player.AddMeld(MELD_CHOW, chow, 3);
    m_player.m_pCurTile = cur;
    m_player.AddFlowerTile(Tile(0x511));
    HandInfo info;
    // GetHandInfo writes only the fields it knows, so the caller must clear the record first.
    // minFans, set to 8 below, has to come through unchanged.
    memset(&info, 0, sizeof(info));
    info.minFans = 8;
    m_player.GetHandInfo(&info);
    EXPECT_EQ(5, info.tileCount);
    // The current tile goes to slot 0 and the others follow from slot 1 in hand order, without
    // repeating it.
    EXPECT_EQ(0x051, info.tiles[0].code);
    // Having a current tile is what marks the record as self-drawn; without one the flags stay 0.
    EXPECT_EQ(WIN_SELF_DRAWN, info.winFlags);
    EXPECT_EQ(0x011, info.tiles[1].code);
    EXPECT_EQ(0x041, info.tiles[4].code);
    EXPECT_EQ(0, info.tiles[5].code);
    EXPECT_EQ(2, info.meldCount);
    EXPECT_EQ(0x104, info.melds[0].tiles[3].code);
    EXPECT_EQ(MELD_CHOW, info.melds[1].type);
    EXPECT_EQ(0, info.melds[1].tiles[3].code);
    // meldCount covers both melds, while kongs are also counted apart as concealed or exposed.
    EXPECT_EQ(1, info.concealedKongCount);
    EXPECT_EQ(0, info.exposedKongCount);
    EXPECT_EQ(1, info.flowerCount);
    EXPECT_EQ(0x511, info.flowers[0].code);
    // Wind 2 gives 0x300 + 2 * 0x10 = 0x320, a kind code whose copy digit is 0.
    EXPECT_EQ(0x320, info.seatWindCode);
    EXPECT_EQ(8, info.minFans);
    m_player.GetHandInfo(nullptr);
}

TEST_F(PlayerTest, GetHandInfoWithoutCurrentTileLeavesSlotZero)
{
    Deal({ 0x011, 0x021, 0x031, 0x041 });
    HandInfo info;
    memset(&info, 0, sizeof(info));
    // A marker value shows that slot 0 is left alone, not cleared. The four tiles still start at
    // slot 1, so readers must not take slot 0 for the first hand tile.
    info.tiles[0].code = 0x777;
    m_player.GetHandInfo(&info);
    EXPECT_EQ(0x777, info.tiles[0].code);
    EXPECT_EQ(0x011, info.tiles[1].code);
    EXPECT_EQ(0x041, info.tiles[4].code);
    EXPECT_EQ(0, info.winFlags);
}

// Old and new codes are paired by index, and the copy digit must match too: 0x012 becomes 0x112
// while 0x011, of the same kind, is kept.
TEST_F(PlayerTest, ReplaceHandCodesMatchesFullCodes)
{
    Deal({ 0x011, 0x021, 0x011 + 1 });
    const int oldCodes[3] = { 0x021, 0x099, 0x012 };
    const int newCodes[3] = { 0x121, 0x131, 0x112 };
    // 0x099 is not in the hand, so that pair does nothing, yet the pairs before and after it are
    // applied. The result here is 0.
    EXPECT_EQ(0, m_player.ReplaceHandCodes(oldCodes, newCodes, 3));
    EXPECT_EQ(0x011, m_player.m_apHand[0]->m_nCode);
    EXPECT_EQ(0x121, m_player.m_apHand[1]->m_nCode);
    EXPECT_EQ(0x112, m_player.m_apHand[2]->m_nCode);
}

// Reset clears what belongs to one hand, such as tiles, allowance and ready state, and keeps name,
// wind, score and win counts.
TEST_F(PlayerTest, ResetKeepsIdentityAndScores)
{
    SeatRecord rec;
    // Filling with 'x' leaves the user name without a terminator, so SetUserInfo must cut it at 19
    // characters and end it itself.
    memset(&rec, 'x', sizeof(rec));
    memcpy(rec.szNickName, "ann", 4);
    rec.nVoiceVariant = 2;
    rec.nPoints = 100;
    rec.nPoints2 = 7;
    rec.nSeatValue = 11;
    m_player.SetUserInfo(&rec);
    EXPECT_EQ(std::string(19, 'x'), m_player.m_szUserName);
    EXPECT_STREQ("ann", m_player.m_szNickName);
    EXPECT_EQ(2, m_player.m_nVoiceVariant);
    EXPECT_EQ(100, m_player.m_nPoints);
    EXPECT_EQ(7, m_player.m_nPoints2);
    EXPECT_EQ(11, m_player.m_nSeatValue);

    m_player.m_nWind = 1;
    m_player.m_nScore = 40;
    m_player.m_nWins = 3;
    m_player.m_nLosses = 2;
    m_player.m_nDraws = 1;
    m_player.m_nClientIndex = 5;
    m_player.m_nClientData[0] = 8;
    m_player.m_nClientData[1] = 9;
    m_player.AddAllowance(3);
    m_player.SetReadyState(2, 1, 1);
    Deal({ 0x011, 0x021 });
    m_player.AddDiscard(Tile(0x031));
    m_player.Reset();
    EXPECT_EQ(0, m_player.m_nHandCount);
    EXPECT_EQ(nullptr, m_player.m_pCurTile);
    EXPECT_EQ(0, m_player.m_nDiscardCount);
    EXPECT_EQ(0, m_player.m_nAllowance);
    EXPECT_EQ(0, m_player.m_nReadyState);
    EXPECT_EQ(-1, m_player.m_nClientIndex);
    // Only the second of the two client values is cleared.
    EXPECT_EQ(8, m_player.m_nClientData[0]);
    EXPECT_EQ(0, m_player.m_nClientData[1]);
    EXPECT_EQ(1, m_player.m_nWind);
    EXPECT_EQ(40, m_player.m_nScore);
    EXPECT_EQ(3, m_player.m_nWins);
    EXPECT_EQ(2, m_player.m_nLosses);
    EXPECT_EQ(1, m_player.m_nDraws);
    EXPECT_STREQ("ann", m_player.m_szNickName);
}

// A seat record takes 56 bytes: two 20-byte names, then four 32-bit integers from offset 40, low
// byte first. 0x10, 0x27 is 0x2710, or 10000, and four 0xFF bytes are -1.
TEST_F(PlayerTest, SeatRecordDecodesFromWireBytes)
{
    BYTE buf[56] = {};
    memcpy(buf, "bob", 3);
    memcpy(buf + 20, "nick", 4);
    const BYTE tail[16] = { 3, 0, 0, 0, 0x10, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 10, 0, 0, 0 };
    memcpy(buf + 40, tail, 16);
    SeatRecord rec;
    // One byte short gives 0; otherwise the result is the number of bytes used.
    EXPECT_EQ(0u, DecodeSeatRecord(buf, 55, &rec));
    ASSERT_EQ(56u, DecodeSeatRecord(buf, 56, &rec));
    EXPECT_STREQ("bob", rec.szUserName);
    EXPECT_STREQ("nick", rec.szNickName);
    EXPECT_EQ(3, rec.nVoiceVariant);
    EXPECT_EQ(10000, rec.nPoints);
    EXPECT_EQ(-1, rec.nPoints2);
    EXPECT_EQ(10, rec.nSeatValue);
}

// The frame holds the draw flag at offset 8, each seat's change at 24 + 4 * seat and each seat's
// new points at 40 + 4 * seat.
TEST_F(PlayerTest, AddGameResultCountsByChangeAndDrawFlag)
{
    BYTE frame[60] = {};
    auto put = [&](int off, int v) { PutInt32(frame + off, v); };
    HandResultFields res;
    // The fourth seat's points end at 40 + 16 = 56, so 55 bytes are refused.
    EXPECT_EQ(0, DecodeHandResult(frame, 55, &res));

    // The sign of the change decides first, so -4 is a loss even with the draw flag set. The flag
    // matters only at change 0, where it separates a draw from a result that is not counted.
    struct Case {
        int drawn;
        int change;
        int wins, losses, draws;
    } cases[] = { { 0, 8, 1, 0, 0 }, { 1, -4, 0, 1, 0 }, { 0, 0, 0, 0, 0 }, { 1, 0, 0, 0, 1 } };
    for (const Case& c : cases) {
        CMahJongPlayer p(1, 4);
        p.m_nScore = 10;
        put(8, c.drawn);
        put(24 + 4, c.change);
        put(40 + 4, 777);
        put(24, 99); // seat 0's change is not ours
        ASSERT_EQ(1, DecodeHandResult(frame, sizeof(frame), &res));
        p.AddGameResult(&res);
        EXPECT_EQ(10 + c.change, p.m_nScore);
        // Points are replaced by the value in the frame, whereas the score adds up the changes.
        EXPECT_EQ(777, p.m_nPoints);
        EXPECT_EQ(c.wins, p.m_nWins);
        EXPECT_EQ(c.losses, p.m_nLosses);
        EXPECT_EQ(c.draws, p.m_nDraws);
    }
    // A change past the int's range stops at its bound.
    CMahJongPlayer p(1, 4);
    // The sum would be 2214592512, which is 67108865 above the largest int.
    p.m_nScore = 2046820352;
    put(24 + 4, 167772160);
    ASSERT_EQ(1, DecodeHandResult(frame, sizeof(frame), &res));
    p.AddGameResult(&res);
    EXPECT_EQ(2147483647, p.m_nScore);
}

TEST_F(PlayerTest, StateAllowanceAndPermissions)
{
    m_player.m_nStateBits = PLAYER_STATE_AUTOPLAY | 0x02;
    m_player.m_nStateValue = 5;
    EXPECT_EQ(1, m_player.IsUnattended());
    // Clearing the autoplay bit also zeroes the state value but leaves the other bit, 0x02, set.
    // Either autoplay or having left makes a player unattended.
    m_player.ClearState(PLAYER_STATE_AUTOPLAY);
    EXPECT_EQ(0, m_player.m_nStateValue);
    EXPECT_EQ(0x02, m_player.m_nStateBits);
    EXPECT_EQ(0, m_player.IsUnattended());
    m_player.m_nStateBits = PLAYER_STATE_LEFT;
    EXPECT_EQ(1, m_player.IsUnattended());

    EXPECT_EQ(3, m_player.AddAllowance(3));
    EXPECT_EQ(2, m_player.AddAllowance(-1));

    m_player.SetReadyState(1, 1, 1);
    // Action 4 follows the flags given to SetReadyState, allowed after 1, 1 and refused after 0,
    // 0. Action 16 depends on the second argument, refused at 0 and allowed at 1 and 3.
    EXPECT_EQ(1, m_player.IsActionAllowed(4, 0));
    EXPECT_EQ(0, m_player.IsActionAllowed(16, 0));
    EXPECT_EQ(1, m_player.IsActionAllowed(16, 1));
    EXPECT_EQ(0, m_player.IsActionAllowed(2, 1));
    m_player.SetReadyState(1, 0, 0);
    EXPECT_EQ(0, m_player.IsActionAllowed(4, 0));
    EXPECT_EQ(1, m_player.IsActionAllowed(16, 3));
}

// The score's total and the allowance stay at the int range's ends, whatever the server adds.
TEST_F(PlayerTest, ScoreAndAllowanceStayInRange)
{
    BYTE frame[60] = {};
    HandResultFields res;
    CMahJongPlayer p(0, 4);
    // The first change takes the score from 0 to the lower bound exactly; the second would pass it
    // and must leave it there.
    for (int change : { INT_MIN, INT_MIN }) {
        PutInt32(frame + 24, change);
        ASSERT_EQ(1, DecodeHandResult(frame, sizeof(frame), &res));
        p.AddGameResult(&res);
    }
    EXPECT_EQ(INT_MIN, p.m_nScore);
    PutInt32(frame + 24, INT_MAX);
    ASSERT_EQ(1, DecodeHandResult(frame, sizeof(frame), &res));
    p.AddGameResult(&res);
    // INT_MIN + INT_MAX is -1, which shows that the stored value was the exact bound.
    EXPECT_EQ(-1, p.m_nScore);
    p.m_nAllowance = INT_MIN;
    EXPECT_EQ(INT_MIN, p.AddAllowance(-1));
}

// Copies of one kind are 1 apart and ranks in a suit differ by 10 a step, so ranks 1 and 4 give
// 30. Different types give 500, as do two different winds or dragons, which have no sequence.
TEST_F(PlayerTest, TileDistanceAndCompare)
{
    struct Case {
        int a, b, d;
    } cases[] = { { 0x011, 0x111, 500 }, { 0x011, 0x012, 1 }, { 0x301, 0x311, 500 }, { 0x401, 0x421, 500 },
        { 0x301, 0x302, 1 }, { 0x011, 0x041, 30 }, { 0x081, 0x011, 70 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.d, TileDistance(Tile(c.a), Tile(c.b))) << std::hex << c.a << " " << c.b;
    m_owner.m_nWildCode = 0x231;
    EXPECT_LT(CompareHandTiles(Tile(0x232), Tile(0x011)), 0);
    EXPECT_GT(CompareHandTiles(Tile(0x011), Tile(0x232)), 0);
    EXPECT_LT(CompareHandTiles(Tile(0x011), Tile(0x012)), 0);
    // Codes far apart, as a record from outside may carry them, keep their order.
    EXPECT_LT(CompareHandTiles(Tile(static_cast<int>(0x80000011u)), Tile(0x7FFF0011)), 0);
    EXPECT_GT(CompareHandTiles(Tile(0x7FFF0011), Tile(static_cast<int>(0x80000011u))), 0);
}

// The automatic discard's score over a hand in any order: the most isolated tile, the later one
// among equals, wild tiles never unless every tile is wild.
TEST_F(PlayerTest, ChooseDiscardTileScoresNeighbours)
{
    struct Case {
        const char* name;
        std::vector<int> codes;
        int wild; // kind code, 0 for none
        int drawn; // index into codes, -1 for none
        int want; // 0: no answer
    } cases[] = {
        { "the gap wins over the ends",
            { 0x231, 0x001, 0x011, 0x021, 0x081, 0x131, 0x141, 0x151, 0x161, 0x171, 0x181, 0x201, 0x211, 0x221 }, 0, 0,
            0x081 },
        { "equal honours: the later", { 0x321, 0x001, 0x301, 0x011, 0x021 }, 0, -1, 0x321 },
        { "same rank scores 1, copies in code order", { 0x002, 0x001 }, 0, -1, 0x002 },
        { "wild tiles score 0 and sort first", { 0x001, 0x301, 0x011, 0x302, 0x021 }, 0x300, -1, 0x021 },
        { "all wild: the drawn tile", { 0x301, 0x302 }, 0x300, 0, 0x301 },
        { "all wild, none drawn: the last", { 0x301, 0x302 }, 0x300, -1, 0x302 },
        { "not 3n + 2", { 0x001, 0x011, 0x021 }, 0, -1, 0 },
    };
    // In the first case 0x081 lies 60 from 0x021 and 500 from 0x131, while every other tile has a
    // neighbour 10 away. In the second, 0x301 and 0x321 tie, and 0x321 wins as later in code order
    // although it comes first in the hand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_owner.m_nWildCode = c.wild;
        std::vector<CMahJongTile*> hand;
        for (int code : c.codes)
            hand.push_back(Tile(code));
        // The neighbours are those in sorted order, but the caller's array must not be rearranged
        // to find them.
        std::vector<CMahJongTile*> before = hand;
        CMahJongTile* got
            = ChooseDiscardTile(hand.data(), static_cast<int>(hand.size()), c.drawn >= 0 ? hand[c.drawn] : nullptr);
        EXPECT_EQ(c.want, got ? got->m_nCode : 0);
        EXPECT_EQ(before, hand) << "the hand keeps its order";
    }
    m_owner.m_nWildCode = 0;
}

// The same thread takes the lock twice; with a lock that is not recursive the second call would
// never return. Each Lock needs its own Unlock.
TEST_F(PlayerTest, LockIsRecursive)
{
    m_player.Lock();
    m_player.Lock();
    Deal({ 0x011 });
    m_player.Unlock();
    m_player.Unlock();
    EXPECT_EQ(1, m_player.m_nHandCount);
}

// Two threads add and remove their own tiles in one shared hand. A lost update would show as a
// wrong count or as a null slot among the first eight.
TEST(PlayerConcurrencyTest, AddAndRemoveFromTwoThreads)
{
    CMahJongObj owner;
    CMahJongPlayer player(0, 4);
    std::vector<std::unique_ptr<CMahJongTile>> tiles;
    // Sixteen tiles are the most both threads can hold at once, below the capacity of 17, so no
    // add is refused.
    for (int i = 0; i < 16; i++) {
        tiles.push_back(std::make_unique<CMahJongTile>(&owner));
        tiles.back()->SetCode(0x011 + i);
    }
    auto worker = [&](int first) {
        for (int round = 0; round < 2000; round++) {
            for (int i = first; i < first + 8; i++)
                player.AddToHand(tiles[i].get());
            for (int i = first; i < first + 8; i++)
                player.RemoveFromHand(tiles[i].get());
        }
        // Each thread leaves four tiles behind, which gives the final count of 8.
        for (int i = first; i < first + 4; i++)
            player.AddToHand(tiles[i].get());
    };
    std::thread a(worker, 0);
    std::thread b(worker, 8);
    a.join();
    b.join();
    EXPECT_EQ(8, player.m_nHandCount);
    for (int i = 0; i < 8; i++)
        ASSERT_NE(nullptr, player.m_apHand[i]);
    EXPECT_EQ(nullptr, player.m_apHand[8]);
}

} // namespace
