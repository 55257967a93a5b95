/*
 * Checks the game object that keeps the wall, the players' tiles and the fan file. Frames built by
 * MakeFrame go through Apply, which picks the object's method by the frame's id, and the outcome
 * is compared as text: Seat and Turn show what a move should change, Snapshot shows that a refused
 * move changed nothing. ObjTest lays the wall and hands out tiles, MoveTest deals a fixed table on
 * top of it, and FanTreeTest catches the fatal exit. InitInstance needs fans.dat in the working
 * directory, and the wall has to be laid and broken before a tile can be drawn.
 */
#include "rules/MahJongJudge.h"
#include "rules/MahJongObj.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"

#include "TempWorkDir.h"
#include "host/base/time.h"
#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char* const FANS_A = "[Info]\nVersion=5\n[mode0]\ncolor0=47 61\n";

// A game message frame: the 8-byte header {id, payload length}, then ints at the given offsets.
typedef std::vector<BYTE> Frame;
// The frame ends with the field that reaches furthest: a last field at offset 16 gives 20 bytes
// and a payload length of 12. Bytes that no field covers stay 0.
Frame MakeFrame(DWORD id, std::initializer_list<std::pair<size_t, int>> fields)
{
    size_t size = 8;
    for (const auto& f : fields)
        size = std::max(size, f.first + 4);
    Frame frame(size, 0);
    // Writes the lowest byte first, whatever the byte order of the machine.
    auto put = [&frame](size_t off, DWORD v) {
        for (int i = 0; i < 4; i++)
            frame[off + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put(0, id);
    put(4, static_cast<DWORD>(size - 8));
    for (const auto& f : fields)
        put(f.first, static_cast<DWORD>(f.second));
    return frame;
}
// The same frame one byte short, header included.
Frame Truncated(Frame frame)
{
    frame.pop_back();
    // The header's length drops along with the buffer, so the two still agree and the refusal has
    // to come from the size the move itself needs. Rewriting the low byte is enough, as these
    // payloads stay under 256.
    frame[4] = static_cast<BYTE>(frame.size() - 8);
    return frame;
}

Frame Flower(int seat, int code) { return MakeFrame(MSG_MOVE_FLOWER, { { 8, seat }, { 16, code } }); }
Frame Discard(int seat, int code)
{
    return MakeFrame(MSG_MOVE_DISCARD, { { 8, seat }, { 12, 7 }, { 16, code }, { 20, 0 } });
}
Frame Draw(int seat, int kind, int front, int skip, int code)
{
    return MakeFrame(MSG_MOVE_DRAW, { { 8, seat }, { 12, kind }, { 16, front }, { 20, skip }, { 24, code } });
}
// Chow and pung share this layout and differ in the id. The claimed code stands at 16 and is
// expected again among the three tiles from 20 on.
Frame Claim(DWORD id, int seat, int claimed, int a, int b, int c)
{
    return MakeFrame(id, { { 8, seat }, { 16, claimed }, { 20, a }, { 24, b }, { 28, c } });
}
Frame Chow(int seat, int claimed, int a, int b, int c) { return Claim(MSG_MOVE_CHOW, seat, claimed, a, b, c); }
Frame Pung(int seat, int claimed, int a, int b, int c) { return Claim(MSG_MOVE_PUNG, seat, claimed, a, b, c); }
// An added kong names its one tile in code and leaves a to d at 0; the other two kinds list all
// four tiles.
Frame Kong(int seat, int code, int flags, int a, int b, int c, int d)
{
    return MakeFrame(
        MSG_MOVE_KONG, { { 8, seat }, { 16, code }, { 20, flags }, { 24, a }, { 28, b }, { 32, c }, { 36, d } });
}

// Applies a frame by its id.
CMahJongTile* Apply(CMahJongObj& obj, const Frame& f)
{
    DWORD id = f.size() >= 4 ? static_cast<DWORD>(f[0] | f[1] << 8 | f[2] << 16 | f[3] << 24) : 0;
    switch (id) {
    case MSG_MOVE_FLOWER:
        return obj.ApplyFlower(f.data(), f.size());
    case MSG_MOVE_DISCARD:
        return obj.ApplyDiscard(f.data(), f.size());
    case MSG_MOVE_DRAW:
        return obj.ApplyDraw(f.data(), f.size());
    case MSG_MOVE_CHOW:
        return obj.ApplyChow(f.data(), f.size());
    case MSG_MOVE_PUNG:
        return obj.ApplyPung(f.data(), f.size());
    case MSG_MOVE_KONG:
        return obj.ApplyKong(f.data(), f.size());
    }
    // A refused frame gives null as well, so an id that is not listed here looks like a refusal.
    return nullptr;
}

std::string Codes(CMahJongTile* const* tiles, int n)
{
    std::string s;
    char buf[16];
    for (int i = 0; i < n; i++) {
        // An empty place prints as FFF and a hidden tile, whose code is 0, as 000, so the two can
        // be told apart.
        snprintf(buf, sizeof(buf), "%s%03X", s.empty() ? "" : " ", tiles[i] ? tiles[i]->m_nCode : 0xFFF);
        s += buf;
    }
    return s;
}

// A game object of four players (or the count given) with the tile sets given and a fan-order file.
class ObjTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fan file has to be in place before Init runs, because InitInstance fails without it.
        ASSERT_TRUE(m_dir.Ok());
        TempWorkDir::WriteFile("fans.dat", FANS_A);
    }
    void Init(int count = 4, int sets = 0x1F)
    {
        MahJongInitParam p = {};
        p.nPlayerCount = count;
        // 0x1F takes suits, winds and dragons, 34 kinds of 4 tiles or 136. Bit 0x20 adds four
        // flowers and bit 0x40 four seasons, for 140 and 144.
        p.nTileSets = sets;
        ASSERT_EQ(1, m_obj.InitInstance(&p));
        m_obj.Reset();
    }
    // Every player gets the stacks, and the wall positions take tiles 0 to length - 1.
    void LayWall(int length, int stacks)
    {
        m_obj.m_nWallLength = length;
        for (int s = 0; s < 4; s++)
            if (m_obj.m_apPlayer[s])
                m_obj.m_apPlayer[s]->m_nWallStacks = stacks;
        // Position i takes tile i, so the index WallIndex finds for a drawn tile is also the wall
        // position it came from.
        for (int i = 0; i < length; i++)
            m_obj.m_apWall[i] = m_obj.m_apTile[i];
    }
    CMahJongTile* Give(int seat, int code)
    {
        // Tiles are handed out from the object's pool in order. Where a wall is laid too,
        // m_nNextTile must first be moved past its length, or one tile would be in the wall and in
        // a hand.
        CMahJongTile* t = m_obj.m_apTile[m_nNextTile++];
        t->SetCode(code);
        m_obj.m_apPlayer[seat]->AddToHand(t);
        return t;
    }
    CMahJongPlayer* P(int seat) { return m_obj.m_apPlayer[seat]; }
    // Searches the object's pool and not the wall, so it still works for a tile that has left the
    // wall. A null pointer gives -1.
    int WallIndex(const CMahJongTile* t)
    {
        for (int i = 0; i < OBJ_MAX_TILES; i++)
            if (m_obj.m_apTile[i] == t)
                return i;
        return -1;
    }
    // Everything a move may change, as text.
    std::string Snapshot()
    {
        std::string s;
        char buf[160];
        for (int seat = 0; seat < 4; seat++) {
            CMahJongPlayer* p = P(seat);
            if (!p)
                continue;
            s += "H[" + Codes(p->m_apHand, p->m_nHandCount) + "] M[";
            for (int m = 0; m < p->m_nMeldCount; m++)
                s += std::to_string(p->m_anMeldType[m]) + ":" + Codes(p->m_apMeld[m], 4) + ";";
            s += "] D[" + Codes(p->m_apDiscard, p->m_nDiscardCount) + "] F[" + Codes(p->m_apFlower, p->m_nFlowerCount)
                + "] cur " + std::to_string(WallIndex(p->m_pCurTile)) + "\n";
        }
        for (int k = 0; k < OBJ_SHOWN_KINDS; k++)
            s += std::to_string(m_obj.m_anShown[k]) + ",";
        // The wall is noted as filled or empty places. The codes of all tiles follow, which would
        // show a hidden tile that got its code from a move refused later on.
        for (int i = 0; i < OBJ_MAX_TILES; i++)
            s += m_obj.m_apWall[i] ? "#" : ".";
        for (int i = 0; i < OBJ_MAX_TILES; i++)
            s += std::to_string(m_obj.m_apTile[i]->m_nCode) + ",";
        snprintf(buf, sizeof(buf), "\n%d %d %d %d %d %d %d %d %d %d %d %d %d %d%d%d%d", m_obj.m_nFront, m_obj.m_nBack,
            m_obj.m_nLastMark, m_obj.m_nCurSeat, m_obj.m_nLastDrawKind, m_obj.m_nLastDiscarder,
            WallIndex(m_obj.m_pLastDiscard), m_obj.m_nKongSeat, WallIndex(m_obj.m_pKongTile), m_obj.m_nKongFlags,
            m_obj.m_nKongFromSeat, m_obj.m_nWildKongSeat, m_obj.m_bWallExhausted, m_obj.m_abFirstTurn[0],
            m_obj.m_abFirstTurn[1], m_obj.m_abFirstTurn[2], m_obj.m_abFirstTurn[3]);
        return s + buf;
    }
    // Hand, melds, discards and flowers of one seat.
    std::string Seat(int seat)
    {
        CMahJongPlayer* p = P(seat);
        std::string s = "hand ";
        s += Codes(p->m_apHand, p->m_nHandCount);
        s += "|melds";
        for (int m = 0; m < p->m_nMeldCount; m++) {
            s += " ";
            s += std::to_string(p->m_anMeldType[m]);
            s += ":";
            // The fourth place decides between three and four tiles, so a pung that has grown into
            // a kong shows in the text.
            s += Codes(p->m_apMeld[m], p->m_apMeld[m][3] ? 4 : 3);
        }
        s += "|disc ";
        s += Codes(p->m_apDiscard, p->m_nDiscardCount);
        s += "|flow ";
        s += Codes(p->m_apFlower, p->m_nFlowerCount);
        return s;
    }
    std::string Turn()
    {
        char buf[160];
        // The kong prints as seat:flags:source seat, -1:0:-1 when there is none, and the
        // first-turn flags as one digit per seat.
        snprintf(buf, sizeof(buf), "front %d back %d mark %d cur %d draw %d kong %d:%d:%d first %d%d%d%d",
            m_obj.m_nFront, m_obj.m_nBack, m_obj.m_nLastMark, m_obj.m_nCurSeat, m_obj.m_nLastDrawKind,
            m_obj.m_nKongSeat, m_obj.m_nKongFlags, m_obj.m_nKongFromSeat, m_obj.m_abFirstTurn[0],
            m_obj.m_abFirstTurn[1], m_obj.m_abFirstTurn[2], m_obj.m_abFirstTurn[3]);
        return buf;
    }

    // Declared ahead of m_obj, so the directory is set up before the game object is built and
    // outlives it.
    TempWorkDir m_dir;
    CMahJongObj m_obj;
    int m_nNextTile = 0;
};

// ---- initialisation ----

TEST_F(ObjTest, InitCreatesPlayersAndEveryTileAndReadsTheFanFile)
{
    Init(4, 0x1F);
    for (int s = 0; s < 4; s++) {
        ASSERT_NE(nullptr, P(s));
        // Order positions run against the seats: seat 3 is position 0 and seat 0 is position 3.
        EXPECT_EQ(3 - s, P(s)->m_nOrder);
    }
    for (int i = 0; i < OBJ_MAX_TILES; i++)
        ASSERT_NE(nullptr, m_obj.m_apTile[i]) << i;
    EXPECT_EQ(136, m_obj.m_nWallLength);
    EXPECT_EQ(12, m_obj.m_nWallReserve);
    EXPECT_EQ(5, m_obj.m_nFanTreeVersion);
    EXPECT_EQ(CMahJongObj::GetFileSum(".\\fans.dat"), m_obj.m_nFanTreeSum);
    EXPECT_EQ(-1, m_obj.m_nBanker);
    ASSERT_NE(nullptr, m_obj.m_pJudge);
    EXPECT_EQ((std::vector<int> { 47, 61 }), m_obj.m_pJudge->GetFanList(0, 0));
}

TEST_F(ObjTest, EverySetMakesAWallOf144)
{
    Init(4, 0x7F);
    EXPECT_EQ(144, m_obj.m_nWallLength);
    ASSERT_NE(nullptr, m_obj.GetTileKind(TILE_TYPE_SEASON, 3));
    EXPECT_EQ(1, m_obj.GetTileKind(TILE_TYPE_SEASON, 3)->nCopies);
    EXPECT_EQ(TILE_TYPE_SEASON, m_obj.GetTileKind(TILE_TYPE_SEASON, 3)->nType);
}

TEST_F(ObjTest, ResetGivesFlowersOneCopyAndLeftOutSeasonsNone)
{
    Init(4, 0x3F);
    EXPECT_EQ(140, m_obj.m_nWallLength);
    // A used count and a copy count are spoiled by hand, so the right values below can only come
    // from the second Reset.
    m_obj.GetTileKind(TILE_TYPE_FLOWER, 2)->nUsed = 1;
    m_obj.GetTileKind(TILE_TYPE_SUIT1, 4)->nCopies = 0;
    m_obj.Reset();
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(1, m_obj.GetTileKind(TILE_TYPE_FLOWER, r)->nCopies);
        EXPECT_EQ(0, m_obj.GetTileKind(TILE_TYPE_FLOWER, r)->nUsed);
        EXPECT_EQ(0, m_obj.GetTileKind(TILE_TYPE_SEASON, r)->nCopies);
    }
    EXPECT_EQ(4, m_obj.GetTileKind(TILE_TYPE_SUIT1, 4)->nCopies);
    EXPECT_EQ(140, m_obj.m_nWallLength); // the wall length stays
    EXPECT_EQ(nullptr, m_obj.GetTileKind(TILE_TYPE_DRAGON, 3));
    EXPECT_EQ(m_obj.GetTileKind(0, 5), m_obj.GetTileKind(9, 5)); // an unknown type reads as type 0
}

TEST_F(ObjTest, InitRefusesBadPlayerCountsAndAMissingFanFile)
{
    for (int count : { 0, 5, -1 }) {
        CMahJongObj obj;
        MahJongInitParam p = {};
        p.nPlayerCount = count;
        EXPECT_EQ(0, obj.InitInstance(&p)) << count;
        EXPECT_EQ(nullptr, obj.m_apPlayer[0]);
    }
    EXPECT_NE(std::string::npos, m_dir.Log().find("【CMahJongObj::InitInstance】player count 5"));
    CMahJongObj obj;
    EXPECT_EQ(0, obj.InitInstance(nullptr));
    // Without the file a valid player count is no longer enough, and both the inner and the outer
    // step leave a line in the log.
    std::remove("fans.dat");
    MahJongInitParam p = {};
    p.nPlayerCount = 4;
    EXPECT_EQ(0, obj.InitInstance(&p));
    EXPECT_NE(std::string::npos, m_dir.Log().find("【CMahJongObj::OnInitInstance】m_pJudge=0x"));
    EXPECT_NE(std::string::npos, m_dir.Log().find("【CMahJongObj::InitInstance】call OnInitInstance() failed!"));
}

TEST_F(ObjTest, SeatsOrderAndNames)
{
    Init(2);
    // With two players seat 3 wraps to 3 % 2 = 1, and order positions wrap the same way.
    // GetNextSeat does not wrap its argument and answers -1 for seat 2.
    EXPECT_EQ(P(1), m_obj.GetPlayer(3));
    EXPECT_EQ(nullptr, m_obj.GetPlayer(-1));
    EXPECT_EQ(1, m_obj.GetNextSeat(0));
    EXPECT_EQ(0, m_obj.GetNextSeat(1));
    EXPECT_EQ(-1, m_obj.GetNextSeat(2));
    EXPECT_EQ(P(1), m_obj.GetPlayerByOrder(0));
    EXPECT_EQ(P(0), m_obj.GetPlayerByOrder(3));
    EXPECT_EQ(nullptr, m_obj.GetPlayerByOrder(-2));
    strcpy(P(1)->m_szUserName, "Ann张");
    // Latin letters match in either case, but the whole name has to match, so "ann" finds no one.
    EXPECT_EQ(P(1), m_obj.GetPlayerByName("aNN张"));
    EXPECT_EQ(nullptr, m_obj.GetPlayerByName("ann"));
    EXPECT_EQ(nullptr, m_obj.GetPlayerByName(nullptr));
}

// ---- winds and the wall ----

TEST_F(ObjTest, SetWindForEachBanker)
{
    Init();
    // Rows are bankers and columns seats. The wind is (banker - seat + 4) % 4, so with banker 1
    // seat 3 gets (1 - 3 + 4) % 4 = 2.
    const int expected[4][4] = { { 0, 3, 2, 1 }, { 1, 0, 3, 2 }, { 2, 1, 0, 3 }, { 3, 2, 1, 0 } };
    for (int banker = 0; banker < 4; banker++) {
        m_obj.m_nBanker = banker;
        EXPECT_EQ(1, m_obj.SetWind(2));
        for (int s = 0; s < 4; s++)
            EXPECT_EQ(expected[banker][s], P(s)->m_nWind) << "banker " << banker << " seat " << s;
    }
    // Without a banker the players' winds cannot be worked out and the call gives 0, yet the
    // prevailing wind is stored.
    m_obj.m_nBanker = -1;
    EXPECT_EQ(0, m_obj.SetWind(3));
    EXPECT_EQ(3, m_obj.m_nPrevailingWind);
    EXPECT_NE(std::string::npos, m_dir.Log().find("【CMahJongObj::SetWind(3)】,banker=-1"));
}

TEST_F(ObjTest, WallStartsAndBreakPositions)
{
    Init();
    LayWall(136, 17);
    m_obj.m_nBanker = 2;
    // Each player has 17 stacks of two tiles, which is 34 positions. The starts 0, 34, 68 and 102
    // belong to order positions 0, 3, 2 and 1, that is to seats 3, 0, 1 and 2.
    EXPECT_EQ(0, m_obj.GetWallStart(m_obj.GetPlayerByOrder(0)));
    EXPECT_EQ(34, m_obj.GetWallStart(m_obj.GetPlayerByOrder(3)));
    EXPECT_EQ(68, m_obj.GetWallStart(m_obj.GetPlayerByOrder(2)));
    EXPECT_EQ(102, m_obj.GetWallStart(m_obj.GetPlayerByOrder(1)));
    // The front is the seat's start plus two per dice point, the back is two before it and the
    // marker 15 before the back, all modulo 136. Seat 0 with 5 gives 34 + 10 = 44, then 42 and 27.
    // Seat 3 with 3 gives 6, 4 and 4 - 15 + 136 = 125.
    struct {
        int seat, dice, front, back, mark;
    } const cases[] = {
        { 0, 5, 44, 42, 27 }, // seat 0 is order position 3
        { 3, 3, 6, 4, 125 }, { 1, 0, 68, 66, 51 }, { 2, 17, 0, 134, 119 }, // the front reaches the wall length
        { 3, 0, 0, 134, 119 }, { 4, 5, 44, 42, 27 }, // seats wrap at the player count
    };
    for (const auto& c : cases) {
        m_obj.SetWallBreak(c.seat, c.dice);
        EXPECT_EQ(c.front, m_obj.m_nFront) << c.seat << "/" << c.dice;
        EXPECT_EQ(c.back, m_obj.m_nBack) << c.seat << "/" << c.dice;
        EXPECT_EQ(c.mark, m_obj.m_nLastMark) << c.seat << "/" << c.dice;
        EXPECT_EQ(2, m_obj.m_nCurSeat);
        // The break seat is kept as given, so 4 stays 4 although the wall breaks as for seat 0.
        // The turn goes to the banker, not to the breaker.
        EXPECT_EQ(c.seat, m_obj.m_nBreakSeat);
    }
}

TEST_F(ObjTest, WallBreakRefusesBadSeatsDiceAndWallLengths)
{
    Init();
    LayWall(136, 17);
    m_obj.SetWallBreak(-1, 5);
    m_obj.SetWallBreak(-2, 5);
    m_obj.SetWallBreak(0, -1);
    EXPECT_EQ(-1, m_obj.m_nFront);
    EXPECT_EQ(-1, m_obj.m_nBreakSeat);
    EXPECT_EQ(nullptr, m_obj.TakeWallTile(1, 0)); // not broken yet
    // An odd length, an empty wall, one longer than the 144 tiles and a negative one. The front
    // keeps the -1 it had before the refused break.
    for (int len : { 135, 0, 146, -2 }) {
        m_obj.m_nWallLength = len;
        m_obj.SetWallBreak(0, 5);
        EXPECT_EQ(-1, m_obj.m_nFront) << len;
        EXPECT_EQ(-1, m_obj.FindWallPos(1, 0)) << len;
    }
    EXPECT_NE(std::string::npos, m_dir.Log().find("【CMahJongObj::SetWallBreak】wall length 135"));
    m_obj.m_nWallLength = 136;
    m_obj.SetWallBreak(0, 5);
    // Taking a tile checks the length too: nothing is drawn and the back stays where it was.
    m_obj.m_nWallLength = 137; // set oddly after the break
    EXPECT_EQ(nullptr, m_obj.TakeWallTile(0, 0));
    EXPECT_EQ(42, m_obj.m_nBack);
}

TEST_F(ObjTest, BackDrawsTakeEvenThenOddThenTheStackBefore)
{
    Init();
    LayWall(136, 17);
    m_obj.SetWallBreak(0, 5);
    std::vector<int> taken;
    for (int i = 0; i < 5; i++)
        taken.push_back(WallIndex(m_obj.TakeWallTile(0, 0)));
    EXPECT_EQ((std::vector<int> { 42, 43, 40, 41, 38 }), taken);
    EXPECT_EQ(39, m_obj.m_nBack);
    EXPECT_EQ(44, m_obj.m_nFront);

    // From the first stack the back goes on at the last one.
    m_obj.Reset();
    LayWall(136, 17);
    // Seat 3 starts at 0, so one dice point gives front 2 and back 0, the lowest stack.
    m_obj.SetWallBreak(3, 1);
    ASSERT_EQ(0, m_obj.m_nBack);
    taken.clear();
    for (int i = 0; i < 5; i++)
        taken.push_back(WallIndex(m_obj.TakeWallTile(0, 0)));
    EXPECT_EQ((std::vector<int> { 0, 1, 134, 135, 132 }), taken);
}

TEST_F(ObjTest, FrontDrawsWrapAndSkipEmptyPositions)
{
    Init();
    LayWall(136, 17);
    m_obj.SetWallBreak(2, 16); // front 134
    ASSERT_EQ(134, m_obj.m_nFront);
    m_obj.m_apWall[1] = nullptr;
    EXPECT_EQ(134, WallIndex(m_obj.TakeWallTile(1, 0)));
    EXPECT_EQ(135, WallIndex(m_obj.TakeWallTile(1, 0)));
    EXPECT_EQ(0, m_obj.m_nFront);
    EXPECT_EQ(0, WallIndex(m_obj.TakeWallTile(1, 0)));
    // Position 1 was emptied above, so the front moves on from 0 straight to 2.
    EXPECT_EQ(2, m_obj.m_nFront);
    // A skip counts occupied positions and leaves the front where it is.
    EXPECT_EQ(5, WallIndex(m_obj.TakeWallTile(1, 3)));
    EXPECT_EQ(2, m_obj.m_nFront);
}

TEST_F(ObjTest, SkipsStopAfterOneLap)
{
    Init();
    LayWall(136, 17);
    m_obj.SetWallBreak(0, 5);
    // 44 + 135 - 136 = 43 is the last position of the lap. One more step would come back to the
    // front and is refused.
    EXPECT_EQ(43, m_obj.FindWallPos(1, 135));
    EXPECT_EQ(-1, m_obj.FindWallPos(1, 136));
    EXPECT_EQ(-1, m_obj.FindWallPos(0, 0x7FFFFFFF));
    EXPECT_EQ(-1, m_obj.FindWallPos(1, 0x7FFFFFFF));
    EXPECT_EQ(nullptr, m_obj.TakeWallTile(1, 0x7FFFFFFF));
    EXPECT_EQ(136, std::count_if(m_obj.m_apWall, m_obj.m_apWall + 136, [](CMahJongTile* t) { return t != nullptr; }));
}

TEST_F(ObjTest, TakingTheMarkerFromTheFrontExhaustsTheWall)
{
    Init();
    LayWall(136, 17);
    m_obj.SetWallBreak(0, 5); // front 44, marker 27
    // Positions 44 to 135 hold 92 tiles and 0 to 26 another 27, together 119, so the next tile is
    // the marker.
    for (int i = 0; i < 119; i++)
        ASSERT_NE(nullptr, m_obj.TakeWallTile(1, 0));
    EXPECT_EQ(27, m_obj.m_nFront);
    EXPECT_EQ(0, m_obj.m_bWallExhausted);
    EXPECT_EQ(27, WallIndex(m_obj.TakeWallTile(1, 0)));
    EXPECT_EQ(1, m_obj.m_bWallExhausted);
}

TEST_F(ObjTest, ABackTakeThatEmptiesTheMarkerExhaustsTheWall)
{
    Init();
    LayWall(136, 17);
    m_obj.SetWallBreak(0, 5); // back 42, marker 27: stacks 21 down to 13 come first
    // Sixteen takes empty stacks 21 to 14 and the next one takes 26, so the back stands on 27, the
    // odd half of stack 13.
    for (int i = 0; i < 17; i++)
        ASSERT_NE(nullptr, m_obj.TakeWallTile(0, 0));
    EXPECT_EQ(27, m_obj.m_nBack);
    EXPECT_EQ(0, m_obj.m_bWallExhausted);
    EXPECT_EQ(27, WallIndex(m_obj.TakeWallTile(0, 0)));
    EXPECT_EQ(1, m_obj.m_bWallExhausted);
}

TEST_F(ObjTest, KongMovesTheMarkerFromOddAndEvenBacks)
{
    Init();
    LayWall(136, 17);
    // The wall uses tiles 0 to 135, so the hand gets the eight that remain of the 144.
    m_nNextTile = 136;
    for (int code : { 0x211, 0x212, 0x213, 0x214, 0x221, 0x222, 0x223, 0x224 })
        Give(1, code);
    P(1)->m_bHandKnown = 1;
    m_obj.SetWallBreak(0, 5);
    // SetWallBreak has already put the marker at 27, so another value is set to show that the kong
    // works it out itself.
    m_obj.m_nLastMark = 99;
    Apply(m_obj, Kong(1, 0x211, KONG_FLAG_CONCEALED, 0x211, 0x212, 0x213, 0x214));
    EXPECT_EQ(27, m_obj.m_nLastMark); // back 42: 15 behind
    m_obj.TakeWallTile(0, 0);
    ASSERT_EQ(43, m_obj.m_nBack);
    Apply(m_obj, Kong(1, 0x221, KONG_FLAG_CONCEALED, 0x221, 0x222, 0x223, 0x224));
    EXPECT_EQ(25, m_obj.m_nLastMark); // back 43: 18 behind
}

// ---- moves ----

// Wall of 40 (five stacks a player), broken at seat 0 with dice 2: front 14, back 12, marker 37.
// Seat 0: 011 021 031 501; seat 1: 002 022 012 013 014 211 212 213 214; seat 2: four hidden tiles;
// seat 3: empty.
class MoveTest : public ObjTest {
protected:
    void SetUp() override
    {
        ObjTest::SetUp();
        Init();
        Deal();
    }
    // A fresh hand on the same object.
    void Deal()
    {
        m_obj.Reset();
        LayWall(40, 5);
        m_obj.m_nBanker = 0;
        // Seat 0 is order position 3, whose part starts at 5 * 2 = 10, and dice 2 adds 4 for front
        // 14. The marker is 12 - 15 + 40 = 37.
        m_obj.SetWallBreak(0, 2);
        m_nNextTile = 40;
        // Seat 2's hand is marked as not known and holds blank tiles, so its moves name codes that
        // the hand does not show.
        for (int s = 0; s < 4; s++)
            P(s)->m_bHandKnown = s != 2;
        for (int code : { 0x011, 0x021, 0x031, 0x501 })
            Give(0, code);
        for (int code : { 0x002, 0x022, 0x012, 0x013, 0x014, 0x211, 0x212, 0x213, 0x214 })
            Give(1, code);
        for (int i = 0; i < 4; i++)
            Give(2, 0);
    }
};

const char* const BASE_TURN = "front 14 back 12 mark 37 cur 0 draw 0 kong -1:0:-1 first 1111";
const char* const SEAT1_HAND = "hand 002 022 012 013 014 211 212 213 214|melds|disc |flow ";

struct GoodMove {
    const char* name;
    std::vector<Frame> frames; // the last one is checked
    int returned; // code of the tile returned, -1 for none
    int seat;
    const char* seatAfter;
    int otherSeat;
    const char* otherAfter;
    // In the suits the kind index is type * 9 + rank, so 0x211 is 2 * 9 + 1 = 19.
    std::vector<std::pair<int, int>> shown; // kind index, count
    const char* turn;
};

TEST_F(MoveTest, GoodFramesUpdateTheModel)
{
    // A claimed tile has to leave the thrower's discards and appear in the new meld. A pung shows
    // 3 tiles of its kind: the discard, counted when it was thrown, and two from the hand, so the
    // claim does not count the discard again. A discard clears the thrower's first-turn flag
    // alone, while a chow, pung or kong clears all four.
    const GoodMove cases[] = {
        { "flower", { Flower(0, 0x501) }, 0x501, 0, "hand 011 021 031|melds|disc |flow 501", 1, SEAT1_HAND, {},
            BASE_TURN },
        { "discard", { Discard(0, 0x021) }, 0x021, 0, "hand 011 031 501|melds|disc 021|flow ", 1, SEAT1_HAND,
            { { 2, 1 } }, "front 14 back 12 mark 37 cur 0 draw 0 kong -1:0:-1 first 0111" },
        { "chow", { Discard(0, 0x011), Chow(1, 0x011, 0x002, 0x011, 0x022) }, 0x011, 1,
            "hand 012 013 014 211 212 213 214|melds 1:002 011 022|disc |flow ", 0, "hand 021 031 501|melds|disc |flow ",
            { { 0, 1 }, { 1, 1 }, { 2, 1 } }, "front 14 back 12 mark 37 cur 0 draw 0 kong -1:0:-1 first 0000" },
        { "pung", { Discard(0, 0x011), Pung(1, 0x011, 0x012, 0x011, 0x013) }, 0x011, 1,
            "hand 002 022 014 211 212 213 214|melds 2:012 011 013|disc |flow ", 0, "hand 021 031 501|melds|disc |flow ",
            { { 1, 3 } }, "front 14 back 12 mark 37 cur 0 draw 0 kong -1:0:-1 first 0000" },
        { "exposed kong", { Discard(0, 0x011), Kong(1, 0x011, 0, 0x011, 0x012, 0x013, 0x014) }, 0x011, 1,
            "hand 002 022 211 212 213 214|melds 4:011 012 013 014|disc |flow ", 0, "hand 021 031 501|melds|disc |flow ",
            { { 1, 4 } }, "front 14 back 12 mark 37 cur 0 draw 0 kong 1:0:0 first 0000" },
        { "concealed kong", { Kong(1, 0x211, KONG_FLAG_CONCEALED, 0x211, 0x212, 0x213, 0x214) }, -1, 1,
            "hand 002 022 012 013 014|melds 5:211 212 213 214|disc |flow ", 0, "hand 011 021 031 501|melds|disc |flow ",
            { { 19, 4 } }, "front 14 back 12 mark 37 cur 0 draw 0 kong 1:1:1 first 0000" },
        { "added kong",
            { Discard(0, 0x011), Pung(1, 0x011, 0x012, 0x011, 0x013), Kong(1, 0x014, KONG_FLAG_ADDED, 0, 0, 0, 0) }, -1,
            1, "hand 002 022 211 212 213 214|melds 4:012 011 013 014|disc |flow ", 0,
            "hand 021 031 501|melds|disc |flow ", { { 1, 4 } },
            "front 14 back 12 mark 37 cur 0 draw 0 kong 1:2:1 first 0000" },
        { "hidden discard", { Discard(2, 0x231) }, 0x231, 2, "hand 000 000 000|melds|disc 231|flow ", 1, SEAT1_HAND,
            { { 21, 1 } }, "front 14 back 12 mark 37 cur 0 draw 0 kong -1:0:-1 first 1101" },
        { "hidden pung", { Discard(0, 0x031), Pung(2, 0x031, 0x032, 0x031, 0x033) }, 0x031, 2,
            "hand 000 000|melds 2:032 031 033|disc |flow ", 0, "hand 011 021 501|melds|disc |flow ", { { 3, 3 } },
            "front 14 back 12 mark 37 cur 0 draw 0 kong -1:0:-1 first 0000" },
        { "draw front", { Draw(3, 0, 1, 0, 0x151) }, 0x151, 3, "hand 151|melds|disc |flow ", 1, SEAT1_HAND, {},
            "front 15 back 12 mark 37 cur 3 draw 0 kong -1:0:-1 first 1111" },
        { "draw back, kong replacement", { Draw(3, 4, 0, 0, 0x152) }, 0x152, 3, "hand 152|melds|disc |flow ", 1,
            SEAT1_HAND, {}, "front 14 back 13 mark 37 cur 3 draw 4 kong -1:0:-1 first 1111" },
        { "draw with skip, kind 1", { Draw(3, 1, 1, 2, 0x153) }, 0x153, 3, "hand 153|melds|disc |flow ", 1, SEAT1_HAND,
            {}, "front 14 back 12 mark 37 cur 0 draw 1 kong -1:0:-1 first 1111" },
        { "discard after kong clears it",
            { Kong(1, 0x211, KONG_FLAG_CONCEALED, 0x211, 0x212, 0x213, 0x214), Discard(1, 0x002) }, 0x002, 1,
            "hand 022 012 013 014|melds 5:211 212 213 214|disc 002|flow ", 0, "hand 011 021 031 501|melds|disc |flow ",
            { { 19, 4 }, { 0, 1 } }, "front 14 back 12 mark 37 cur 0 draw 0 kong -1:0:-1 first 0000" },
    };
    for (const GoodMove& c : cases) {
        SCOPED_TRACE(c.name);
        Deal();
        CMahJongTile* last = nullptr;
        for (size_t i = 0; i < c.frames.size(); i++) {
            std::string before = Snapshot();
            last = Apply(m_obj, c.frames[i]);
            // A concealed or added kong gives null even when it succeeds, so the return value
            // cannot tell success from refusal. The changed snapshot can.
            ASSERT_NE(before, Snapshot()) << "frame " << i << " changed nothing";
        }
        if (c.returned < 0)
            EXPECT_EQ(nullptr, last);
        else {
            ASSERT_NE(nullptr, last);
            EXPECT_EQ(c.returned, last->m_nCode);
        }
        EXPECT_EQ(c.seatAfter, Seat(c.seat));
        EXPECT_EQ(c.otherAfter, Seat(c.otherSeat));
        int total = 0;
        for (const auto& k : c.shown) {
            EXPECT_EQ(k.second, m_obj.m_anShown[k.first]) << "kind " << k.first;
            total += k.second;
        }
        // The sum over all kinds catches a tile counted under a kind that the case does not list.
        int all = 0;
        for (int n : m_obj.m_anShown)
            all += n;
        EXPECT_EQ(total, all);
        EXPECT_EQ(c.turn, Turn());
    }
}

TEST_F(MoveTest, KongStateAndDiscardPointers)
{
    CMahJongTile* discard = Apply(m_obj, Discard(0, 0x011));
    EXPECT_EQ(discard, m_obj.m_pLastDiscard);
    EXPECT_EQ(0, m_obj.m_nLastDiscarder);
    // The tile returned is the very one that was discarded: it moves from the discards into the
    // meld and is not copied.
    EXPECT_EQ(discard, Apply(m_obj, Kong(1, 0x011, 0, 0x011, 0x012, 0x013, 0x014)));
    EXPECT_EQ(discard, m_obj.m_pKongTile);
    EXPECT_EQ(1, m_obj.IsKongTile(0x011));
    EXPECT_EQ(0, m_obj.IsKongTile(0x012));
    EXPECT_EQ(P(1)->m_apMeld[0][1], m_obj.FindMeldTile(0x012));
    EXPECT_EQ(nullptr, m_obj.FindDiscard(0x011));
    // The one-argument form reads the size from the header.
    Frame f = Discard(1, 0x002);
    EXPECT_EQ(0x002, m_obj.ApplyDiscard(f.data())->m_nCode);
    EXPECT_EQ(-1, m_obj.m_nKongSeat);
    EXPECT_EQ(P(1)->m_apDiscard[0], m_obj.FindDiscard(0x002));
}

TEST_F(MoveTest, AWildFourthTileMarksTheWildKongSeat)
{
    // Copy digit F names the kind as a whole, so it matches a kong made of 0x211 to 0x214.
    m_obj.m_nWildCode = 0x21F;
    Apply(m_obj, Kong(1, 0x211, KONG_FLAG_CONCEALED, 0x211, 0x212, 0x213, 0x214));
    EXPECT_EQ(1, m_obj.m_nWildKongSeat);
}

struct BadMove {
    const char* name;
    // Each of these has to succeed and return a tile, so a concealed or added kong, which returns
    // null, cannot stand here.
    std::vector<Frame> before;
    Frame frame;
    // Runs after the frames above and ahead of the snapshot, so what it alters is not taken for a
    // change made by the move.
    std::function<void(CMahJongObj&)> prep;
};

TEST_F(MoveTest, BadFramesChangeNothing)
{
    Frame overlong = Discard(0, 0x011);
    // The frame has 24 bytes and the header now claims 28, so a method that went by the header
    // alone would read past the end.
    overlong[4] += 4; // the header claims more than the buffer holds
    Frame stub = Discard(0, 0x011);
    // Seven bytes hold the id but not the whole header, so Apply still finds the right method, and
    // that method has to refuse the frame.
    stub.resize(7);
    auto noop = [](CMahJongObj&) {};
    // The cases go through frame size, seat, tiles held, wall state and claims. Some fail only
    // partway: in the chow of tiles not held, seat 1 has 0x002 but not 0x032, so the tile that was
    // found must still be in the hand afterwards. The pung of one tile twice names 0x012 two
    // times, which must not pass as two tiles.
    const BadMove cases[] = {
        { "flower short", {}, Truncated(Flower(0, 0x501)), noop },
        { "discard short", {}, Truncated(Discard(0, 0x011)), noop },
        { "draw short", {}, Truncated(Draw(3, 0, 1, 0, 0x151)), noop },
        { "chow short", { Discard(0, 0x011) }, Truncated(Chow(1, 0x011, 0x002, 0x011, 0x022)), noop },
        { "pung short", { Discard(0, 0x011) }, Truncated(Pung(1, 0x011, 0x012, 0x011, 0x013)), noop },
        { "kong short", {}, Truncated(Kong(1, 0x211, 1, 0x211, 0x212, 0x213, 0x214)), noop },
        { "header beyond buffer", {}, overlong, noop },
        { "no header", {}, stub, noop },
        { "seat -1", {}, Discard(-1, 0x011), noop },
        { "seat 4", {}, Discard(4, 0x011), noop },
        { "seat huge", {}, Flower(0x7FFFFFFF, 0x501), noop },
        { "draw seat 9", {}, Draw(9, 0, 1, 0, 0x151), noop },
        { "discard of a tile not held", {}, Discard(0, 0x099), noop },
        { "flower not held", {}, Flower(1, 0x501), noop },
        { "huge skip", {}, Draw(3, 0, 1, 0x7FFFFFFF, 0x151), noop },
        { "skip of a whole lap", {}, Draw(3, 0, 0, 40, 0x151), noop },
        { "draw before the break", {}, Draw(3, 0, 1, 0, 0x151), [](CMahJongObj& o) { o.m_nFront = o.m_nBack = -1; } },
        { "draw from an odd wall", {}, Draw(3, 0, 1, 0, 0x151), [](CMahJongObj& o) { o.m_nWallLength = 39; } },
        { "draw into a full hand", {}, Draw(3, 0, 1, 0, 0x151),
            [](CMahJongObj& o) {
                // Tiles from 100 on are neither in the 40-tile wall nor dealt, so the hand fills
                // up without sharing a tile with them.
                for (int i = 0; i < PLAYER_MAX_HAND; i++)
                    o.m_apPlayer[3]->AddToHand(o.m_apTile[100 + i]);
            } },
        { "draw at an empty position", {}, Draw(3, 0, 1, 0, 0x151), [](CMahJongObj& o) { o.m_apWall[14] = nullptr; } },
        { "chow without a discard", {}, Chow(1, 0x011, 0x002, 0x011, 0x022), noop },
        { "pung without a discard", {}, Pung(1, 0x011, 0x012, 0x011, 0x013), noop },
        { "exposed kong without a discard", {}, Kong(1, 0x011, 0, 0x011, 0x012, 0x013, 0x014), noop },
        { "second claim of one discard", { Discard(0, 0x011), Pung(1, 0x011, 0x012, 0x011, 0x013) },
            Chow(1, 0x011, 0x002, 0x011, 0x022), noop },
        { "chow without the claimed tile", { Discard(0, 0x011) }, Chow(1, 0x011, 0x002, 0x012, 0x022), noop },
        { "chow of tiles not held", { Discard(0, 0x011) }, Chow(1, 0x011, 0x002, 0x011, 0x032), noop },
        { "pung of one tile twice", { Discard(0, 0x011) }, Pung(1, 0x011, 0x012, 0x011, 0x012), noop },
        { "added kong without a pung", {}, Kong(1, 0x014, KONG_FLAG_ADDED, 0, 0, 0, 0), noop },
        { "concealed kong short of a tile", {}, Kong(1, 0x211, KONG_FLAG_CONCEALED, 0x211, 0x212, 0x213, 0x215), noop },
        { "exposed kong short of a tile", { Discard(0, 0x011) }, Kong(1, 0x011, 0, 0x011, 0x012, 0x013, 0x015), noop },
    };
    for (const BadMove& c : cases) {
        SCOPED_TRACE(c.name);
        Deal();
        for (const Frame& f : c.before)
            ASSERT_NE(nullptr, Apply(m_obj, f));
        c.prep(m_obj);
        std::string before = Snapshot();
        EXPECT_EQ(nullptr, Apply(m_obj, c.frame));
        EXPECT_EQ(before, Snapshot());
    }
}

TEST_F(MoveTest, FramesWithoutASizeAreRefused)
{
    EXPECT_EQ(nullptr, m_obj.ApplyDiscard(nullptr));
    EXPECT_EQ(nullptr, m_obj.ApplyKong(nullptr, 100));
    EXPECT_EQ(0u, MoveFrameLength(nullptr, 100));
    Frame f = Discard(0, 0x011);
    // The length comes from the header, so spare bytes in the buffer do not count. A buffer
    // shorter than the header claims gives 0.
    EXPECT_EQ(f.size(), MoveFrameLength(f.data(), f.size() + 10));
    EXPECT_EQ(0u, MoveFrameLength(f.data(), f.size() - 1));
}

// ---- win flags ----

struct WinCase {
    const char* name;
    std::function<void(CMahJongObj&)> prep;
    // The source is the seat the winning tile came from and equals the winner when the tile was
    // self-drawn.
    int winner, source, code, flags;
};

TEST_F(ObjTest, WinFlags)
{
    // Reset leaves the first-turn flags set, and the winner's would add a first-turn flag to the
    // result, so cases about something else clear them first.
    auto later = [](CMahJongObj& o) {
        for (int& b : o.m_abFirstTurn)
            b = 0;
    };
    // The seat that made the kong decides its flag: the winner's own kong gives WIN_OWN_KONG, and
    // a kong of the seat the tile came from gives WIN_ROB_KONG.
    const WinCase cases[] = {
        { "discard win", later, 1, 0, 0x011, 0 },
        { "self-drawn", later, 1, 1, 0x011, WIN_SELF_DRAWN },
        { "own kong replacement",
            [&](CMahJongObj& o) {
                later(o);
                o.m_nKongSeat = 1;
            },
            1, 1, 0x011, WIN_OWN_KONG | WIN_SELF_DRAWN },
        { "robbing a kong",
            [&](CMahJongObj& o) {
                later(o);
                o.m_nKongSeat = 2;
            },
            1, 2, 0x011, WIN_ROB_KONG },
        { "wall exhausted",
            [&](CMahJongObj& o) {
                later(o);
                o.m_bWallExhausted = 1;
            },
            1, 1, 0x011, WIN_WALL_EXHAUSTED | WIN_SELF_DRAWN },
        { "first turn, banker", [](CMahJongObj& o) { o.m_nBanker = 1; }, 1, 1, 0x011,
            WIN_FIRST_TURN_BANKER | WIN_SELF_DRAWN },
        { "first turn, banker on a discard", [](CMahJongObj& o) { o.m_nBanker = 1; }, 1, 0, 0x011,
            WIN_FIRST_TURN_BANKER | WIN_FIRST_TURN_DISCARD },
        { "first turn, self-drawn", [](CMahJongObj& o) { o.m_nBanker = 0; }, 1, 1, 0x011,
            WIN_FIRST_TURN_SELF_DRAWN | WIN_SELF_DRAWN },
        { "first turn, discard", [](CMahJongObj& o) { o.m_nBanker = 0; }, 1, 0, 0x011, WIN_FIRST_TURN_DISCARD },
        { "ready 1",
            [&](CMahJongObj& o) {
                later(o);
                o.m_apPlayer[1]->m_nReadyState = 1;
            },
            1, 0, 0x011, WIN_READY },
        { "ready 2",
            [&](CMahJongObj& o) {
                later(o);
                o.m_apPlayer[1]->m_nReadyState = 2;
            },
            1, 0, 0x011, WIN_READY | WIN_READY_STATE_2 },
        { "ready 3 counts for nothing",
            [&](CMahJongObj& o) {
                later(o);
                o.m_apPlayer[1]->m_nReadyState = 3;
            },
            1, 0, 0x011, 0 },
        { "discard after a kong replacement draw",
            [&](CMahJongObj& o) {
                later(o);
                // The flag belongs to a win on the discard that follows such a draw. The next
                // case, self-drawn, gets WIN_SELF_DRAWN alone.
                o.m_nLastDrawKind = DRAW_KIND_KONG;
            },
            1, 0, 0x011, WIN_AFTER_KONG_DRAW },
        { "self-drawn after a kong replacement draw",
            [&](CMahJongObj& o) {
                later(o);
                o.m_nLastDrawKind = DRAW_KIND_KONG;
            },
            1, 1, 0x011, WIN_SELF_DRAWN },
        { "three shown, self-drawn",
            [&](CMahJongObj& o) {
                later(o);
                // 0x011 is kind 1. With three shown, the self-drawn tile is the fourth. A claimed
                // tile is among the shown ones itself, so claims need a count of 4.
                o.m_anShown[1] = 3;
            },
            1, 1, 0x011, WIN_LAST_OF_KIND | WIN_SELF_DRAWN },
        { "three shown, claimed",
            [&](CMahJongObj& o) {
                later(o);
                o.m_anShown[1] = 3;
            },
            1, 0, 0x011, 0 },
        { "four shown, claimed",
            [&](CMahJongObj& o) {
                later(o);
                o.m_anShown[1] = 4;
            },
            1, 0, 0x012, WIN_LAST_OF_KIND },
        { "winner out of range", [](CMahJongObj&) {}, 4, 4, 0x011, 0 },
    };
    Init();
    for (const WinCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_obj.Reset();
        c.prep(m_obj);
        EXPECT_EQ(c.flags, m_obj.GetWinFlags(c.winner, c.source, c.code));
    }
}

TEST_F(ObjTest, ShownCountsRejectFlowersSeasonsAndBlanks)
{
    Init();
    // Kinds 0 to 26 are the suits, 27 to 30 the winds and 31 to 33 the dragons, so 0x421 is 31 + 2
    // = 33.
    EXPECT_EQ(1, m_obj.AddShownTiles(0x421, 4)); // a dragon, kind 33
    EXPECT_EQ(4, m_obj.m_anShown[33]);
    EXPECT_EQ(1, m_obj.IsLastOfKind(0x422, 0));
    // A blank, two flowers, a season, and two ranks past the end of their type: dragon rank 3 and
    // suit rank 10.
    for (int code : { 0, 0x501, 0x531, 0x621, 0x431, 0x0A1 }) {
        EXPECT_EQ(0, m_obj.AddShownTiles(code, 1)) << std::hex << code;
        EXPECT_EQ(0, m_obj.IsLastOfKind(code, 1)) << std::hex << code;
    }
    EXPECT_EQ(4, m_obj.m_anShown[33]); // a flower never lands on a dragon's count
    EXPECT_EQ(31, CMahJongObj::GetKindIndex(0x401));
}

// ---- the fan tree ----

int g_nExitCalls = 0;
int g_nExitCode = 0;
// Takes the place of the process exit: it notes the call and returns, so the test goes on and can
// check what SetFanTree left behind.
void RecordExit(int code)
{
    g_nExitCalls++;
    g_nExitCode = code;
}

class FanTreeTest : public ObjTest {
protected:
    void SetUp() override
    {
        ObjTest::SetUp();
        Init();
        g_nExitCalls = 0;
        g_nExitCode = 0;
        // The hook is shared by all game objects, so TearDown puts the old one back. That happens
        // even when a test body stops at a failed ASSERT.
        m_old = CMahJongObj::SetFatalExitHook(RecordExit);
        m_nVersion = m_obj.m_nFanTreeVersion;
        m_nSum = m_obj.m_nFanTreeSum;
    }
    void TearDown() override
    {
        CMahJongObj::SetFatalExitHook(m_old);
        host::EnableTestClock(false);
        ObjTest::TearDown();
    }
    // A refused or failed store has to leave the file, the loaded lists, the version and the sum
    // as they were, and no temporary file behind.
    void ExpectOldTree()
    {
        EXPECT_EQ(FANS_A, TempWorkDir::ReadFile("fans.dat"));
        EXPECT_EQ((std::vector<int> { 47, 61 }), m_obj.m_pJudge->GetFanList(0, 0));
        EXPECT_EQ(m_nVersion, m_obj.m_nFanTreeVersion);
        EXPECT_EQ(m_nSum, m_obj.m_nFanTreeSum);
        EXPECT_EQ(TempWorkDir::TempFiles(), std::vector<std::string>());
    }
    CMahJongObj::PFN_FATAL_EXIT m_old = nullptr;
    int m_nVersion = 0;
    int m_nSum = 0;
};

TEST_F(FanTreeTest, AGoodTreeReplacesTheFileAndIsReadAtOnce)
{
    // CRLF line ends, an upper-case section name and spaces around the equals sign all have to be
    // understood.
    const std::string tree = "[Info]\r\nVersion=1234\r\n[MODE4]\r\ncolor3 = 61 63\r\n";
    EXPECT_EQ(1, m_obj.SetFanTree(1234, -55, tree.data(), static_cast<int>(tree.size())));
    EXPECT_EQ(tree, TempWorkDir::ReadFile("fans.dat"));
    EXPECT_EQ((std::vector<int> { 61, 63 }), m_obj.m_pJudge->GetFanList(4, 3));
    // The old list is gone: a new tree replaces the loaded one and is not merged into it.
    EXPECT_TRUE(m_obj.m_pJudge->GetFanList(0, 0).empty());
    EXPECT_EQ(1234, m_obj.m_nFanTreeVersion);
    // The sum is kept as the caller gave it. The byte sum of this plain ASCII text would be
    // positive.
    EXPECT_EQ(-55, m_obj.m_nFanTreeSum);
    EXPECT_EQ(TempWorkDir::TempFiles(), std::vector<std::string>());
    // A second judge reads the file anew, which shows that the stored text loads and not just the
    // copy in memory.
    CMahJongJudge fresh(0);
    EXPECT_NE(0, fresh.LoadFanTree(".\\fans.dat"));
    EXPECT_EQ((std::vector<int> { 61, 63 }), fresh.GetFanList(4, 3));
    EXPECT_EQ(0, g_nExitCalls);
}

// A client killed during a store leaves its temporary behind; the next start removes those of
// the store's pattern that are older than a store takes, and nothing else.
TEST_F(FanTreeTest, StaleTemporariesOfAStoreAreRemoved)
{
    auto make = [](const char* name, int nAgeSeconds) {
        TempWorkDir::WriteFile(name, "x");
        struct timeval times[2];
        gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= nAgeSeconds;
        times[1] = times[0];
        utimes(name, times);
    };
    // The pattern is fan, hex digits, a dash, hex digits and .tmp, in either case of letters. Two
    // of the three matching names are old enough, hence the 2 below. Of the other names, one has
    // nothing after its dash and two have no dash.
    make("fan1A2B-3.tmp", 3600);
    make("FAN77-1F.TMP", 120);
    make("fan1A2B-4.tmp", 0); // a store of a running client
    make("fanother.tmp", 3600);
    make("fan12-.tmp", 3600);
    make("fans.dat.tmp", 3600);
    EXPECT_EQ(2, CMahJongObj::RemoveStaleFanTemps());
    std::vector<std::string> left = TempWorkDir::TempFiles();
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string> { "fan12-.tmp", "fan1A2B-4.tmp", "fanother.tmp", "fans.dat.tmp" }), left);
    EXPECT_EQ(FANS_A, TempWorkDir::ReadFile("fans.dat"));
    EXPECT_EQ(0, CMahJongObj::RemoveStaleFanTemps());
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

TEST_F(FanTreeTest, TreesWithoutListsAreRefusedAtOnce)
{
    // Marks the cases that use the text's own size. It equals none of the lengths under test, so 0
    // and -5 can be passed on as they are.
    const int OWN = INT_MIN;
    // The short payload hands over only "[mo". The long list puts "-1 " a hundred times, 300
    // characters, ahead of the 5, so the reader's 255 characters end before the only known id.
    struct {
        const char* name;
        std::string text;
        int length; // OWN: the text's own
        bool null;
    } const cases[] = {
        { "no lists", "[Info]\nVersion=9\n", OWN, false },
        { "short payload", "[mode0]\ncolor0=12", 3, false },
        { "empty", "", 0, false },
        { "negative length", "[mode0]\ncolor0=12\n", -5, false },
        { "null data", "", 10, true },
        { "only unknown ids", "[mode0]\ncolor0=300 -1\n", OWN, false },
        { "list outside a mode section", "[Info]\ncolor0=5\n[mode9]\ncolor0=5\n", OWN, false },
        { "empty quoted list", "[mode0]\ncolor0=\"\"\n", OWN, false },
        // Passes the first look, but the reader keeps only 255 characters of a value.
        { "list beyond the reader's 255 characters", "[mode0]\ncolor0=" + Repeat("-1 ", 100) + "5\n", OWN, false },
    };
    // A pause between tries would move the test clock, so finding 1000 again at the end shows that
    // no retry took place.
    host::EnableTestClock(true, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int length = c.length == OWN ? static_cast<int>(c.text.size()) : c.length;
        EXPECT_EQ(0, m_obj.SetFanTree(77, 5, c.null ? nullptr : c.text.data(), length));
        ExpectOldTree();
    }
    EXPECT_EQ(1000u, GetTickCount()); // no pause: refused at once
    EXPECT_EQ(0, g_nExitCalls);
    EXPECT_NE(std::string::npos, m_dir.Log().find("【CMahJongObj::SetFanTree】"));
}

TEST_F(FanTreeTest, AFailedWriteKeepsTheOldFileAndEndsTheProcess)
{
    // A read-only file is never replaced: every try fails at the rename and leaves no temporary.
    ASSERT_EQ(0, chmod("fans.dat", 0444));
    host::EnableTestClock(true, 1000);
    const std::string tree = "[mode1]\ncolor1=9\n";
    EXPECT_EQ(0, m_obj.SetFanTree(88, 3, tree.data(), static_cast<int>(tree.size())));
    EXPECT_EQ(1, g_nExitCalls);
    EXPECT_NE(0, g_nExitCode);
    // 1000 + 1800 = 2800: ten tries have nine pauses between them and none after the last.
    EXPECT_EQ(1000u + 9 * 200, GetTickCount()); // ten tries, 200 ms apart
    ExpectOldTree();
    // The loaded tree stays in step with the file: a list from a tree that was not stored must not
    // appear in the judge.
    EXPECT_TRUE(m_obj.m_pJudge->GetFanList(1, 1).empty());
    CMahJongJudge fresh(0);
    EXPECT_NE(0, fresh.LoadFanTree(".\\fans.dat"));
    EXPECT_NE(std::string::npos, m_dir.Log().find("not stored after 10 tries"));
}

TEST_F(FanTreeTest, TwoClientsStoringTreesNeverShowAReaderAPart)
{
    // Two trees of different sizes, large enough that a write takes a while.
    auto tree = [](int mode, char pad, size_t size) {
        // The padding lines begin with a semicolon, which makes them comments, so the text grows
        // without another list. Each adds 202 characters, and the last one may go past size.
        std::string t = "[mode" + std::to_string(mode) + "]\ncolor0=47 61\n";
        while (t.size() < size)
            t += ";" + std::string(200, pad) + "\n";
        return t;
    };
    const std::string trees[2] = { tree(0, 'a', 300000), tree(1, 'b', 120000) };
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        // Each child gets its own copy of m_obj but works in the same directory, so the two meet
        // at fans.dat.
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // Every store of a good tree succeeds, whatever the other client does.
            int stored = 0, refused = 0;
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < 1500) {
                const int r = m_obj.SetFanTree(w, w, trees[w].data(), static_cast<int>(trees[w].size()));
                stored += r == 1;
                refused += r != 1;
            }
            // _exit ends the child without running destructors or the test framework's closing
            // work, which could otherwise touch the directory the parent is still reading.
            _exit(stored > 0 && refused == 0 && g_nExitCalls == 0 ? 0 : 1);
        }
    }
    int reads = 0, bad = 0;
    std::string last;
    for (int alive = 2; alive > 0;) {
        const std::string text = TempWorkDir::ReadFile("fans.dat");
        ++reads;
        // The first file or either tree is fine as long as it is whole. Anything else is a part of
        // one or a mix of both.
        if (text != FANS_A && text != trees[0] && text != trees[1]) {
            ++bad;
            last = text.substr(0, 40) + "... (" + std::to_string(text.size()) + " bytes)";
        }
        alive = 0;
        for (pid_t& pid : writers) {
            int status = 0;
            // WNOHANG returns at once while the child runs, so the reading is not held up. A child
            // that has ended is set to 0 and is then neither counted as alive nor waited for
            // again.
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                pid = 0;
            }
            alive += pid > 0;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << reads << " reads; the last: " << last;
    EXPECT_GT(reads, 100);
    EXPECT_EQ(TempWorkDir::TempFiles(), std::vector<std::string>());
}

TEST_F(ObjTest, FileSumCountsBytesAsSigned)
{
    // As signed bytes these are -1 - 128 + 127 + 1 = -1, while unsigned bytes would add up to 511.
    TempWorkDir::WriteFile("a.bin", std::string("\xFF\x80\x7F\x01", 4));
    EXPECT_EQ(-1, CMahJongObj::GetFileSum(".\\a.bin"));
    // 0xFE counts as -2, and 2500 of them make -5000.
    TempWorkDir::WriteFile("b.bin", std::string(2500, '\xFE')); // across three blocks
    EXPECT_EQ(-5000, CMahJongObj::GetFileSum("b.bin"));
    TempWorkDir::WriteFile("c.bin", "AB");
    EXPECT_EQ(0x41 + 0x42, CMahJongObj::GetFileSum("c.bin"));
    EXPECT_EQ(0, CMahJongObj::GetFileSum("missing.bin"));
    EXPECT_EQ(0, CMahJongObj::GetFileSum(nullptr));
}

} // namespace
