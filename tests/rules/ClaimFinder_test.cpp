#include "rules/MahJongJudge.h"

#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using judgetest::CTileMaker;
using judgetest::Hand;
using judgetest::Meld;

// A claim as its type and the codes of its tiles.
struct Claim {
    int type;
    std::vector<int> codes;
    bool operator==(const Claim&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Claim& c)
{
    os << "type " << c.type << ":";
    for (int code : c.codes)
        os << " " << std::hex << code << std::dec;
    return os;
}

std::vector<Claim> Claims(const MeldInfo* out, int n)
{
    std::vector<Claim> claims;
    for (int i = 0; i < n; i++) {
        Claim c { out[i].type, {} };
        for (const TileInfo& t : out[i].tiles) {
            if (t.code != 0)
                c.codes.push_back(t.code);
        }
        claims.push_back(c);
    }
    return claims;
}

int Code(int type, int rank, int copy) { return MakeTileCode(type, rank, copy); }

class ClaimFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_judge.Init();
        memset(m_out, 0xAB, sizeof(m_out));
    }
    // Claims on tiles[0] in the order FindClaims gives, at most `room`.
    std::vector<Claim> Find(HandInfo hand, int flags, int room = CLAIM_ROOM)
    {
        int n = m_judge.FindClaims(&hand, flags, m_out, room);
        return Claims(m_out, n);
    }

    CMahJongJudge m_judge { 0 };
    MeldInfo m_out[8];
};

const int kAll = CLAIM_CHOW | CLAIM_PUNG | CLAIM_KONG;

TEST_F(ClaimFinderTest, ChowsInTheirOrder)
{
    struct Case {
        const char* name;
        const char* tiles; // claimed tile first
        std::vector<std::vector<int>> chows; // ranks of each chow, ascending
    } cases[] = {
        { "rank 4 with 2, 3, 5, 6", "5m3467m", { { 2, 3, 4 }, { 3, 4, 5 }, { 4, 5, 6 } } },
        { "rank 0 gives at most 0-1-2", "1m23456m", { { 0, 1, 2 } } },
        { "rank 8 gives at most 6-7-8", "9m78m", { { 6, 7, 8 } } },
        { "other suits do not join", "5m46s46p", {} },
        { "a gap", "5m37m", {} },
        { "the middle only", "5m46m", { { 3, 4, 5 } } },
        { "a wind", "2z13z", {} },
        { "a dragon", "2d13d", {} },
    };
    for (const Case& c : cases) {
        CTileMaker make;
        std::vector<TileInfo> tiles = make(c.tiles);
        std::vector<Claim> got = Find(Hand(tiles), CLAIM_CHOW);
        ASSERT_EQ(c.chows.size(), got.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(MELD_CHOW, got[i].type) << c.name;
            ASSERT_EQ(3u, got[i].codes.size()) << c.name;
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(c.chows[i][k], TileCodeRank(got[i].codes[k])) << c.name << " chow " << i;
            // The claimed tile itself is in every chow.
            EXPECT_NE(got[i].codes.end(), std::find(got[i].codes.begin(), got[i].codes.end(), tiles[0].code)) << c.name;
        }
    }
}

TEST_F(ClaimFinderTest, FirstMatchingTilesAreTaken)
{
    // Two 4万 and two 6万: the chow takes the first of each, the pung the first two 5万.
    CTileMaker make;
    HandInfo hand = Hand(make("5m4466m55m"));
    std::vector<Claim> got = Find(hand, kAll);
    std::vector<Claim> want = {
        { MELD_CHOW, { Code(0, 3, 1), Code(0, 4, 1), Code(0, 5, 1) } },
        { MELD_PUNG, { Code(0, 4, 1), Code(0, 4, 2), Code(0, 4, 3) } },
    };
    EXPECT_EQ(want, got);
}

TEST_F(ClaimFinderTest, PungThenKongOnADiscard)
{
    CTileMaker make;
    HandInfo hand = Hand(make("7p777p1z"));
    std::vector<Claim> want = {
        { MELD_PUNG, { Code(2, 6, 1), Code(2, 6, 2), Code(2, 6, 3) } },
        { MELD_EXPOSED_KONG, { Code(2, 6, 1), Code(2, 6, 2), Code(2, 6, 3), Code(2, 6, 4) } },
    };
    EXPECT_EQ(want, Find(hand, kAll));
    // Only the asked kinds; bits beyond the three are not read.
    EXPECT_EQ(std::vector<Claim>(want.begin() + 1, want.end()), Find(hand, CLAIM_KONG | 0x18));
    EXPECT_TRUE(Find(hand, 0x8).empty());
    // On a discard only the claimed tile is tried, so four in hand give nothing.
    EXPECT_TRUE(Find(Hand(make("1z7777p")), CLAIM_KONG).empty());
}

TEST_F(ClaimFinderTest, WildClaimedTile)
{
    m_judge.SetWildTile(0x421, 0); // 白板
    CTileMaker make;
    // A wild discard gives no chow, pung or kong, whatever the hand holds.
    HandInfo discard = Hand(make("3d333d"));
    EXPECT_TRUE(Find(discard, kAll).empty());
    // A wild hand tile does not complete a chow with the kind it would stand for.
    m_judge.SetWildTile(MakeTileCode(0, 4, 1), 0); // 5万
    EXPECT_TRUE(Find(Hand(make("4m56m")), CLAIM_CHOW).empty());
    EXPECT_EQ(1u, Find(Hand(make("4m23m5m")), CLAIM_CHOW).size()); // 2-3-4 only
}

TEST_F(ClaimFinderTest, OwnTurnKongs)
{
    CTileMaker make;
    m_judge.SetWildTile(0x421, 0);
    // Four wild tiles make a concealed kong like any kind; four tiles of a kind are found once.
    HandInfo wild = Hand(make("3d333d1111z5m"));
    wild.winFlags = WIN_SELF_DRAWN;
    std::vector<Claim> want = {
        { MELD_CONCEALED_KONG, { Code(4, 2, 1), Code(4, 2, 2), Code(4, 2, 3), Code(4, 2, 4) } },
        { MELD_CONCEALED_KONG, { Code(3, 0, 1), Code(3, 0, 2), Code(3, 0, 3), Code(3, 0, 4) } },
    };
    EXPECT_EQ(want, Find(wild, CLAIM_KONG));
    // A pung exposed and its fourth tile in hand: an added kong led by the hand tile.
    std::vector<TileInfo> concealed = make("2m5s6p5p");
    HandInfo added = Hand(concealed, { Meld(MELD_CHOW, make("123s")), Meld(MELD_PUNG, make("555p")) });
    added.winFlags = WIN_SELF_DRAWN;
    std::vector<Claim> addedKong = {
        { MELD_EXPOSED_KONG, { Code(2, 4, 1), Code(2, 4, 2), Code(2, 4, 3), Code(2, 4, 4) } },
    };
    EXPECT_EQ(addedKong, Find(added, CLAIM_KONG));
    // Not on another player's discard.
    added.winFlags = 0;
    EXPECT_TRUE(Find(added, CLAIM_KONG).empty());
}

TEST_F(ClaimFinderTest, SixClaimsAreCutToTheRoom)
{
    CTileMaker make;
    // Own turn: three chows, a pung and two concealed kongs exist.
    HandInfo hand = Hand(make("4m23m444m56m1111z"));
    hand.winFlags = WIN_SELF_DRAWN;
    MeldInfo sentinel;
    memset(&sentinel, 0xAB, sizeof(sentinel));
    std::vector<Claim> got = Find(hand, kAll);
    ASSERT_EQ(5u, got.size());
    EXPECT_EQ(MELD_CHOW, got[0].type);
    EXPECT_EQ(MELD_CHOW, got[2].type);
    EXPECT_EQ(MELD_PUNG, got[3].type);
    EXPECT_EQ(MELD_CONCEALED_KONG, got[4].type);
    EXPECT_EQ(Code(0, 3, 1), got[4].codes[0]);
    EXPECT_EQ(0, memcmp(&sentinel, &m_out[5], sizeof(sentinel)));
    // Each finder keeps to the room it is given.
    memset(m_out, 0xAB, sizeof(m_out));
    EXPECT_EQ(1, m_judge.FindChows(&hand, m_out, 1));
    EXPECT_EQ(0, memcmp(&sentinel, &m_out[1], sizeof(sentinel)));
    EXPECT_EQ(0, m_judge.FindKongs(&hand, m_out + 1, 0));
    EXPECT_EQ(0, memcmp(&sentinel, &m_out[1], sizeof(sentinel)));
    EXPECT_EQ(2, m_judge.FindKongs(&hand, m_out + 1, 2));
    EXPECT_TRUE(Find(hand, kAll, 0).empty());
    EXPECT_EQ(0, m_judge.FindClaims(&hand, kAll, nullptr, 5));
    EXPECT_EQ(0, m_judge.FindClaims(nullptr, kAll, m_out, 5));
}

} // namespace
