/*
 * Checks how a concealed hand is split into chows, pungs and wild groups once its pair is set
 * aside. Decompose gets the pair, an array with the natural tiles first and the wild ones behind
 * them, and a count for each part. It leaves a tree of groups whose leaves are the solutions.
 * GetLeaf gives a solution's node number, and GetSolution lists its groups from that leaf back to
 * the pair, so both are read only after Decompose.
 */
#include "rules/MeldDecomposer.h"

#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

namespace {

using judgetest::CTileMaker;

struct Expected {
    // Node number in the tree: the pair is node 0 and the children of node n are 4n + 1 to 4n + 4.
    // Two chows end at 4 * 1 + 1 = 5.
    int leaf;
    std::vector<int> ranks; // of the leaf group's three tiles
    int type;
};

struct DecomposeCase {
    const char* name;
    const char* naturals;
    int wild;
    std::vector<Expected> solutions;
};

// Wild tiles here are 白板 copies; the decomposer only sees them at the end of the array.
TEST(MeldDecomposerTest, EdgeCases)
{
    // Ranks count from zero, so 456m is expected as 3, 4, 5. A lone 9 with two wild tiles gives
    // child 3 for 7-8-9 and child 4 for the pung. A group of three wild tiles keeps their own
    // rank, 2.
    const DecomposeCase cases[] = {
        { "chow 3-4-5", "456m", 0, { { 1, { 3, 4, 5 }, MELD_CHOW } } },
        { "pung of 4", "444m", 0, { { 4, { 3, 3, 3 }, MELD_PUNG } } },
        { "6-7 and a wild", "78m", 1, { { 1, { 6, 7, 8 }, MELD_CHOW }, { 2, { 5, 6, 7 }, MELD_CHOW } } },
        { "lone 9, two wild", "9m", 2, { { 3, { 6, 7, 8 }, MELD_CHOW }, { 4, { 8, 8, 8 }, MELD_PUNG } } },
        { "three wild only", "", 3, { { 1, { 2, 2, 2 }, MELD_WILD_GROUP } } },
        { "wind with a wild", "22z", 1, { { 4, { 1, 1, 1 }, MELD_PUNG } } },
        { "wind alone with two wild", "2z", 2, { { 4, { 1, 1, 1 }, MELD_PUNG } } },
        { "two chows", "123456m", 0, { { 5, { 3, 4, 5 }, MELD_CHOW } } },
        { "nothing after the pair", "", 0, { { 0, { 0, 0 }, MELD_PAIR } } },
    };
    for (const DecomposeCase& c : cases) {
        CTileMaker make;
        std::vector<TileInfo> tiles = make(c.naturals);
        // Taken before the wild tiles are appended, because Decompose wants the two counts apart:
        // 78m with one wild tile passes 2 and 1.
        int count = static_cast<int>(tiles.size());
        for (int i = 0; i < c.wild; i++)
            tiles.push_back(make.Make(4, 2));
        std::vector<TileInfo> pairTiles = make("11p");
        MeldInfo pair = judgetest::Meld(MELD_PAIR, pairTiles);
        CMeldDecomposer dec;
        int found = dec.Decompose(&pair, tiles.data(), count, c.wild);
        ASSERT_EQ(!c.solutions.empty(), found != 0) << c.name;
        ASSERT_EQ(static_cast<int>(c.solutions.size()), dec.GetSolutionCount()) << c.name;
        for (size_t s = 0; s < c.solutions.size(); s++) {
            const Expected& e = c.solutions[s];
            EXPECT_EQ(e.leaf, dec.GetLeaf(static_cast<int>(s))) << c.name << " solution " << s;
            MeldInfo groups[6];
            int n = dec.GetSolution(static_cast<int>(s), groups, 6);
            // The pair is read at groups[n - 1] below, so an empty result must stop the test here.
            ASSERT_GE(n, 1);
            EXPECT_EQ(e.type, groups[0].type) << c.name;
            // The pair-only case lists just two ranks; the loop would read a third.
            if (e.type != MELD_PAIR) {
                for (int t = 0; t < 3; t++)
                    EXPECT_EQ(e.ranks[t], groups[0].tiles[t].rank) << c.name << " slot " << t;
            }
            EXPECT_EQ(MELD_PAIR, groups[n - 1].type) << c.name; // the pair comes last
            EXPECT_EQ(pairTiles[0].code, groups[n - 1].tiles[0].code);
        }
    }
}

TEST(MeldDecomposerTest, GapFillersKeepTheirCodesAndComeFromTheEnd)
{
    CTileMaker make;
    std::vector<TileInfo> tiles = make("178m");
    const TileInfo w1 = make.Make(4, 2);
    const TileInfo w2 = make.Make(4, 2);
    const TileInfo w3 = make.Make(4, 2);
    tiles.push_back(w1);
    tiles.push_back(w2);
    tiles.push_back(w3);
    MeldInfo pair = judgetest::Meld(MELD_PAIR, make("11p"));
    CMeldDecomposer dec;
    // The result only tells success, not the number of solutions: it is 1 here although four are
    // found.
    ASSERT_EQ(1, dec.Decompose(&pair, tiles.data(), 3, 3));
    // 1-2-3 from the last two wild tiles, then 7-8-9 or 6-7-8 with the first;
    // then the pung of 1 from the last two wild tiles, with the same two readings of 7-8.
    ASSERT_EQ(4, dec.GetSolutionCount());
    // Leaves follow from the parent: 4 * 1 + 1 and 4 * 1 + 2 under the chow at node 1, 4 * 4 + 1
    // and 4 * 4 + 2 under the pung at node 4.
    EXPECT_EQ(5, dec.GetLeaf(0));
    EXPECT_EQ(6, dec.GetLeaf(1));
    EXPECT_EQ(17, dec.GetLeaf(2));
    EXPECT_EQ(18, dec.GetLeaf(3));
    MeldInfo groups[6];
    ASSERT_EQ(3, dec.GetSolution(0, groups, 6));
    EXPECT_EQ(w1.code, groups[0].tiles[2].code);
    EXPECT_EQ(8, groups[0].tiles[2].rank);
    ASSERT_EQ(3, dec.GetSolution(1, groups, 6));
    const MeldInfo& deepest = groups[0];
    const MeldInfo& first = groups[1];
    EXPECT_EQ(MELD_CHOW, first.type);
    EXPECT_EQ(tiles[0].code, first.tiles[0].code);
    EXPECT_EQ(w3.code, first.tiles[1].code);
    EXPECT_EQ(w2.code, first.tiles[2].code);
    // A filler takes the type and rank of the tile it replaces, here 2万, while its code still
    // names the wild tile used.
    EXPECT_EQ(0, first.tiles[1].type);
    EXPECT_EQ(1, first.tiles[1].rank);
    EXPECT_EQ(2, first.tiles[2].rank);
    EXPECT_EQ(MELD_CHOW, deepest.type);
    EXPECT_EQ(w1.code, deepest.tiles[0].code);
    EXPECT_EQ(5, deepest.tiles[0].rank);
    EXPECT_EQ(tiles[1].code, deepest.tiles[1].code);
    EXPECT_EQ(tiles[2].code, deepest.tiles[2].code);
    ASSERT_EQ(3, dec.GetSolution(3, groups, 6));
    EXPECT_EQ(MELD_PUNG, groups[1].type);
    EXPECT_EQ(w3.code, groups[1].tiles[1].code);
    EXPECT_EQ(0, groups[1].tiles[2].rank);
}

TEST(MeldDecomposerTest, NodeNumberingFollowsThePath)
{
    CTileMaker make;
    // 1-2-3 then 4-4-4: chow at node 1, pung as its fourth child, node 8.
    std::vector<TileInfo> tiles = make("123444m");
    MeldInfo pair = judgetest::Meld(MELD_PAIR, make("11p"));
    CMeldDecomposer dec;
    ASSERT_EQ(1, dec.Decompose(&pair, tiles.data(), 6, 0));
    ASSERT_EQ(1, dec.GetSolutionCount());
    EXPECT_EQ(8, dec.GetLeaf(0));
    EXPECT_EQ(MELD_PUNG, dec.GetNode(8).type);
    EXPECT_EQ(MELD_CHOW, dec.GetNode(1).type);
}

TEST(MeldDecomposerTest, BadInputIsRefused)
{
    CMeldDecomposer dec;
    MeldInfo pair = {};
    TileInfo tiles[16] = {};
    EXPECT_EQ(0, dec.Decompose(nullptr, tiles, 3, 0));
    // The array has 16 places, so it is the count itself that is refused, not a short buffer.
    EXPECT_EQ(0, dec.Decompose(&pair, tiles, 15, 0));
    EXPECT_EQ(0, dec.Decompose(&pair, tiles, -1, 0));
    // Wild tiles only, but not three of them: no group.
    EXPECT_EQ(0, dec.Decompose(&pair, tiles, 0, 2));
    MeldInfo out[6];
    // After refused calls only, there is no solution 0, and the group count is 0.
    EXPECT_EQ(0, dec.GetSolution(0, out, 6));
}

} // namespace
