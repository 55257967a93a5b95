/*
 * Checks how the judge evaluates, sorts, counts and searches tiles written as short strings. The
 * fixture initialises a judge and loads a small fan file before each test, and Eval clears the
 * shared m_result before it runs a hand, so the checks after it read that call's outcome. In these
 * tests Evaluate gives 0 for a win and 2 for a refusal, and a win with one meld puts that meld in
 * group 0 and the pair in group 4. Tests with wild tiles set the wild kind on the judge first,
 * because the hand is read by it.
 */
#include "rules/MahJongJudge.h"

#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

namespace {

using judgetest::Concat;
using judgetest::CTempFanFile;
using judgetest::CTileMaker;
using judgetest::Hand;
using judgetest::Meld;

class JudgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_judge.Init();
        ASSERT_NE(0, m_judge.LoadFanTree(m_file.Path()));
    }
    int Eval(HandInfo hand)
    {
        memset(&m_result, 0, sizeof(m_result));
        return m_judge.Evaluate(&hand, &m_result);
    }

    // Every reading scores 3 (碰碰和 always counts), a dragon pung one point more.
    CTempFanFile m_file { judgetest::EveryList("47 61") };
    CMahJongJudge m_judge { 0 };
    CTileMaker m_make;
    EvalResult m_result;
};

TEST_F(JudgeTest, WrongSizesAreRejectedWithoutTouchingTheResult)
{
    MeldInfo pung = Meld(MELD_PUNG, m_make("111p"));
    for (const char* tiles : { "123m456s789p1", "123m456s789p11d1", "123m456s789p11d12", "123m456s789p11d" }) {
        std::vector<TileInfo> t = m_make(tiles);
        // One meld stands for 3 of the 14 tiles, so 11 concealed tiles are the right number, and a
        // case of that size is passed over below.
        HandInfo hand = Hand(t, { pung });
        // 14 concealed tiles with a meld is a size error as well.
        if (t.size() == 11)
            continue;
        // With each byte set to 0x55, fanTotal still reads 0x55555555 afterwards if the judge left
        // it alone.
        memset(&m_result, 0x55, sizeof(m_result));
        EXPECT_EQ(2, m_judge.Evaluate(&hand, &m_result)) << tiles;
        EXPECT_EQ(0x55555555, m_result.fanTotal) << tiles;
    }
    EXPECT_EQ(2, m_judge.Evaluate(nullptr, &m_result));
}

TEST_F(JudgeTest, BadTilesAndMeldCountsAreRejected)
{
    std::vector<TileInfo> t = m_make("123m456s789p11d");
    MeldInfo pung = Meld(MELD_PUNG, m_make("111p"));
    struct Case {
        const char* name;
        int index;
        TileInfo tile;
    } cases[] = { { "code 0", 3, { 0, 1, 3 } }, { "flower", 3, { 0x511, 5, 1 } },
        { "rank out of range", 3, { 0x391, 3, 9 } }, { "negative rank", 0, { 0x011, 0, -1 } } };
    for (const Case& c : cases) {
        HandInfo hand = Hand(t, { pung });
        // Only one tile is swapped, so the count still adds up and the refusal has to come from
        // the tile itself.
        hand.tiles[c.index] = c.tile;
        EXPECT_EQ(2, Eval(hand)) << c.name;
    }
    HandInfo good = Hand(t, { pung });
    // The unchanged hand wins, which ties the refusals around it to the one thing altered in each.
    EXPECT_EQ(0, Eval(good));
    HandInfo tooMany = good;
    tooMany.meldCount = 7;
    EXPECT_EQ(2, Eval(tooMany));
    HandInfo negative = good;
    negative.meldCount = -1;
    // 17 tiles and -1 melds add up to 17 - 3 = 14, so a check of the total alone would let this
    // hand through.
    negative.tileCount = 17;
    EXPECT_EQ(2, Eval(negative));
    // A kind code (copy 0xF) counts as a tile: the ready-hand analysis puts them in place 0.
    HandInfo kind = good;
    // Place 0 held 1m, which is type 0 and rank 0 as well, so the shape is still complete.
    kind.tiles[0] = { 0x00F, 0, 0 };
    EXPECT_EQ(0, Eval(kind));
}

// All three hands have a complete shape. A concealed kong does not open the hand, while an exposed
// one does and fills the place of a group of three.
TEST_F(JudgeTest, HandsWithoutAnOpenMeldNeverWin)
{
    EXPECT_EQ(2, Eval(Hand(m_make("123m456s789p111m11d"))));
    MeldInfo kong = Meld(MELD_CONCEALED_KONG, m_make("1111m"));
    EXPECT_EQ(2, Eval(Hand(m_make("456s789p111p11d"), { kong })));
    MeldInfo exposed = Meld(MELD_EXPOSED_KONG, m_make("9999m"));
    EXPECT_EQ(0, Eval(Hand(m_make("456s789p111p11d"), { exposed })));
}

// By these cases a win needs tiles of all three suits, a terminal or honour, and a pung or a
// dragon pair. The wind pair serves as the honour only, so its hand brings a pung along.
TEST_F(JudgeTest, AcceptanceRuleCases)
{
    struct Case {
        const char* name;
        const char* concealed;
        int meldType;
        const char* meld;
        int expected;
    } cases[] = {
        { "suit 0 missing", "123s456s777s55s", MELD_PUNG, "111p", 2 },
        { "all suits", "123s456s999m55s", MELD_PUNG, "111p", 0 },
        { "chows only, no terminal or honour", "345s456p567m55p", MELD_CHOW, "234m", 2 },
        { "chows only with a dragon pair", "345s456p567m11d", MELD_CHOW, "234m", 0 },
        { "a pung but no terminal or honour", "345s456p555m55p", MELD_CHOW, "234m", 2 },
        { "a terminal but no pung or dragon", "345s456p789m55p", MELD_CHOW, "234m", 2 },
        { "wind pair is an honour, pung present", "345s456p555m11z", MELD_CHOW, "234m", 0 },
    };
    for (const Case& c : cases) {
        CTileMaker make;
        HandInfo hand = Hand(make(c.concealed), { Meld(c.meldType, make(c.meld)) });
        memset(&m_result, 0, sizeof(m_result));
        EXPECT_EQ(c.expected, m_judge.Evaluate(&hand, &m_result)) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(5, m_result.groupCount) << c.name;
            EXPECT_EQ(1, m_result.meldCount) << c.name;
            EXPECT_EQ(MELD_PAIR, m_result.groups[4].type) << c.name;
            EXPECT_EQ(hand.melds[0].tiles[0].code, m_result.groups[0].tiles[0].code) << c.name;
            EXPECT_EQ(0, m_result.winTileCode);
            EXPECT_EQ(0, m_result.winFlags);
        }
    }
}

TEST_F(JudgeTest, OneWildTileCompletesThePair)
{
    m_judge.SetWildTile(0x301, 0); // 东风 is wild
    std::vector<TileInfo> wild = m_make("1z");
    // Ten natural tiles and one wild tile make 11. No 7s or 8s is held to build a group on the
    // lone 9s, so the wild tile has to pair it.
    HandInfo hand = Hand(Concat(m_make("123s456s999m9s"), wild), { Meld(MELD_PUNG, m_make("111p")) });
    ASSERT_EQ(0, Eval(hand));
    const MeldInfo& pair = m_result.groups[4];
    EXPECT_EQ(MELD_PAIR, pair.type);
    // A wild tile keeps its own code in the reading, while type and rank become those of the tile
    // it stands for, here 1 and 8 for 9s.
    EXPECT_EQ(wild[0].code, pair.tiles[1].code);
    EXPECT_EQ(1, pair.tiles[1].type);
    EXPECT_EQ(8, pair.tiles[1].rank);
    // The caller's hand is unchanged.
    EXPECT_EQ(wild[0].code, hand.tiles[13 - 3].code);
}

TEST_F(JudgeTest, ThreeLeftoverWildTilesTakeTheBestReading)
{
    m_judge.SetWildTile(0x301, 0);
    std::vector<TileInfo> wild = m_make("111z");
    HandInfo hand = Hand(Concat(m_make("456s55s789p"), wild), { Meld(MELD_CHOW, m_make("123m")) });
    ASSERT_EQ(0, Eval(hand));
    EXPECT_EQ(4, m_result.fanTotal); // 碰碰和 3 + one dragon pung
    EXPECT_EQ(1, m_result.fanCount[61]);
    // This group consists of the three wild tiles alone and may be read as any group. A dragon
    // pung brings 3 + 1 and beats the readings worth 3.
    const MeldInfo& g = m_result.groups[1];
    EXPECT_EQ(MELD_PUNG, g.type);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(4, g.tiles[i].type);
        EXPECT_EQ(0, g.tiles[i].rank); // the first dragon of equal totals: 红中
        // The mask drops the copy digit. The code still names the wild kind although the type now
        // says dragon.
        EXPECT_EQ(0x300, g.tiles[i].code & 0xFF0);
    }
    EXPECT_EQ(MELD_PAIR, m_result.groups[4].type);
    EXPECT_EQ(4, m_result.groups[4].tiles[0].rank);
}

// The best reading of a solution is chosen before the acceptance rule: here only a chow of 饼
// read from the wild tiles would hold all three suits, but the dragon pung scores more.
TEST_F(JudgeTest, AcceptanceAfterTheBestReadingRejectsALowerAcceptableOne)
{
    m_judge.SetWildTile(0x301, 0);
    std::vector<TileInfo> concealed = Concat(m_make("234s567s88s"), m_make("111z"));
    HandInfo hand = Hand(concealed, { Meld(MELD_PUNG, m_make("111m")) });
    // The shape does split, so the refusal below comes from the acceptance rule: with the wild
    // tiles read as dragons, only the suits of 111m and 234s are present.
    EXPECT_EQ(1, m_judge.HasDecomposition(hand.tiles, hand.tileCount));
    EXPECT_EQ(2, Eval(hand));

    // The reading the rule would have taken.
    EvalResult r;
    memset(&r, 0, sizeof(r));
    r.groups[0] = hand.melds[0];
    // Places 8 to 10 hold the wild tiles. They keep their codes and are written as ranks 0 to 2 of
    // type 2, which brings in the third suit.
    r.groups[1]
        = Meld(MELD_CHOW, { { concealed[8].code, 2, 0 }, { concealed[9].code, 2, 1 }, { concealed[10].code, 2, 2 } });
    r.groups[2] = Meld(MELD_CHOW, { concealed[3], concealed[4], concealed[5] });
    r.groups[3] = Meld(MELD_CHOW, { concealed[0], concealed[1], concealed[2] });
    r.groups[4] = Meld(MELD_PAIR, { concealed[6], concealed[7] });
    EXPECT_EQ(1, m_judge.PassesAcceptanceRule(&r));
}

TEST_F(JudgeTest, EqualTotalsKeepTheFirstDecomposition)
{
    // 111222333s reads as three pungs or three chows; both score 3, the candidate and solution
    // order keeps the chows (lead at position 0 is tried first).
    HandInfo hand = Hand(m_make("111222333s99m"), { Meld(MELD_PUNG, m_make("111p")) });
    ASSERT_EQ(0, Eval(hand));
    EXPECT_EQ(3, m_result.fanTotal);
    EXPECT_EQ(MELD_CHOW, m_result.groups[1].type);
    EXPECT_EQ(MELD_CHOW, m_result.groups[2].type);
    EXPECT_EQ(MELD_CHOW, m_result.groups[3].type);
}

TEST_F(JudgeTest, SortTilesPutsWildLast)
{
    m_judge.SetWildTile(0x121, 0); // 3条
    CTileMaker make;
    // Naturals go by type, then rank. The wild 3s goes last although its type 1 would put it ahead
    // of the dragon, so 3s9m1d3s1m becomes 1m 9m 1d 3s 3s.
    struct Case {
        const char* tiles;
        const char* sorted;
    } cases[] = { { "3s9m1d3s1m", "1m9m1d3s3s" }, { "5p3s1z2m", "2m5p1z3s" }, { "3s3s3s", "3s3s3s" }, { "1m", "1m" } };
    for (const Case& c : cases) {
        std::vector<TileInfo> t = make(c.tiles);
        m_judge.SortTiles(t.data(), static_cast<int>(t.size()));
        CTileMaker again;
        std::vector<TileInfo> want = again(c.sorted);
        ASSERT_EQ(want.size(), t.size());
        bool seenWild = false;
        for (size_t i = 0; i < t.size(); i++) {
            EXPECT_EQ(want[i].type, t[i].type) << c.tiles << " at " << i;
            EXPECT_EQ(want[i].rank, t[i].rank) << c.tiles << " at " << i;
            bool wild = m_judge.IsWild(&t[i]);
            EXPECT_FALSE(seenWild && !wild) << c.tiles;
            seenWild |= wild;
        }
    }
}

TEST_F(JudgeTest, WildTestsLookAtTheCode)
{
    m_judge.SetWildTile(0x272, 0);
    // 0x273 is another copy of the kind set with 0x272. The copy digit is ignored, and so are the
    // type and rank, which name a different tile here.
    TileInfo readAsOther = { 0x273, 0, 4 };
    EXPECT_EQ(1, m_judge.IsWild(&readAsOther));
    EXPECT_EQ(0, m_judge.IsWildKind(0, 4));
    EXPECT_EQ(1, m_judge.IsWildKind(2, 7));
    // The reverse case: type and rank name the wild kind, but the code is 0, so the tile is not
    // wild.
    TileInfo blank = { 0, 2, 7 };
    EXPECT_EQ(0, m_judge.IsWild(&blank));
    m_judge.SetWildTile(WILD_NONE, 0);
    TileInfo odd = { 0xFF1, 15, 15 };
    EXPECT_EQ(0, m_judge.IsWild(&odd));
    EXPECT_EQ(0, m_judge.IsWildKind(15, 15));
}

TEST_F(JudgeTest, CountingSkipsOutOfRangeGroupsAndTakesTheLowestChowRank)
{
    MeldInfo groups[6];
    memset(groups, 0, sizeof(groups));
    CTileMaker make;
    std::vector<TileInfo> chow = make("789m");
    // The tiles lie as 9, 7, 8, so the start has to be the lowest rank, index 6, and not that of
    // the first tile.
    groups[0] = Meld(MELD_CHOW, { chow[2], chow[0], chow[1] }); // claimer's order
    groups[1] = Meld(MELD_CHOW, { { 0x391, 3, 9 }, { 0x3A1, 3, 10 }, { 0x3B1, 3, 11 } });
    groups[2] = Meld(MELD_PUNG, { { 0x7F1, 7, 15 }, { 0x7F2, 7, 15 }, { 0x7F3, 7, 15 } });
    // Two tiles are no chow, so the group is left out. Its 9m would otherwise raise kindTiles[8]
    // from 1 to 2.
    groups[3] = Meld(MELD_CHOW, make("89m"));
    groups[4] = Meld(MELD_PAIR, make("11d"));
    MeldCountBlock melds;
    TileCountBlock tiles;
    m_judge.CountMelds(groups, &melds, &tiles);
    EXPECT_EQ(1, melds.chowCount);
    EXPECT_EQ(1, melds.chowStarts[0][6]);
    EXPECT_EQ(0, melds.pungCount);
    EXPECT_EQ(2, tiles.typeCount);
    EXPECT_EQ(3, tiles.typeTiles[0]);
    EXPECT_EQ(2, tiles.kindTiles[31]);
    EXPECT_EQ(1, tiles.kindTiles[8]);
}

TEST_F(JudgeTest, FindTileInGroups)
{
    CTileMaker make;
    MeldInfo groups[6];
    memset(groups, 0, sizeof(groups));
    std::vector<TileInfo> a = make("123m");
    std::vector<TileInfo> p = make("55s");
    groups[0] = Meld(MELD_CHOW, a);
    groups[4] = Meld(MELD_PAIR, p);
    int g = -1, pos = -1, type = -1, rank = -1;
    ASSERT_EQ(1, m_judge.FindTileInGroups(a[2].code, groups, &g, &pos, &type, &rank));
    EXPECT_EQ(0, g);
    EXPECT_EQ(2, pos);
    EXPECT_EQ(0, type);
    EXPECT_EQ(2, rank);
    ASSERT_EQ(1, m_judge.FindTileInGroups(p[1].code, groups, &g, &pos, &type, &rank));
    EXPECT_EQ(4, g);
    EXPECT_EQ(1, pos);
    // Unused places in the groups hold code 0, so a search for 0 has to fail instead of finding
    // one of them.
    EXPECT_EQ(0, m_judge.FindTileInGroups(0, groups, &g, &pos, &type, &rank));
    EXPECT_EQ(0, m_judge.FindTileInGroups(0x999, groups, &g, &pos, &type, &rank));
}

} // namespace
