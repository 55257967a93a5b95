// One-suit patterns, tested on tile counts alone.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;
using judgetest::Kind;

class FanEvaluatorsOneSuitTest : public CFanEvalFixture { };

const std::vector<int> kNineGatesClears = { 21, 75, 55, 58, 74, 72 };

TEST_F(FanEvaluatorsOneSuitTest, Patterns)
{
    CheckAll({
        { 3, "p111m c234m c678m p999m 55*m", 1, kNineGatesClears },
        { 3, "c123m c456m c789m p99*9m 11m", 1, kNineGatesClears },
        { 3, "p11*1m c123m c456m c789m 99m", 1, kNineGatesClears },
        { 3, "p111m c2*34m c678m p999m 55m", 0, {}, 0, {}, "the extra tile is 5万, the winning tile 2万" },
        { 3, "p111m | c234m c678m p999m 55*m", 0, {}, 0, {}, "an exposed pung" },
        { 3, "k9999m | c123m c456m c789m 11*m", 0, {}, 0, {}, "a concealed kong" },
        { 3, "p111s c234s c678s p999s 55*s", 1, kNineGatesClears },
        // The steps read the first suit's counts: a standard hand of chows passes.
        { 5, "c123m c123m c456m c456m 77m", 1, { 21, 18, 55, 78, 58 }, 0, {},
            "the standard rule would need seven pairs" },
        { 5, "c234m c234m c567m c567m 88m", 1, { 21, 18, 55, 78, 58 } },
        { 5, "c345s c345s c678s c678s 99s", 1, { 21, 18, 55, 78, 58 } },
        { 5, "c123m c123m c456m c456m 88m", 0, {} },
        { 5, "c123m c123m c456m c456m 77s", 0, {} },
        { 5, "c123s c123s c456s c456s 77s", 1, { 21, 18, 55, 78, 58 } },
        { 12, "c123m c123m c789m c789m 55m", 1, { 18, 21, 75, 74, 62, 68, 71 } },
        { 12, "c123p | c123p c789p c789p 55p", 1, { 18, 21, 75, 74, 62, 68, 71 } },
        { 12, "c123m c123m c789m c789m 55s", 0, {} },
        { 12, "c123m c123m c789m c789m 66m", 0, {} },
    });
}

TEST_F(FanEvaluatorsOneSuitTest, NineGatesWinningTile)
{
    std::vector<int> cleared;
    // A wild 5饼 stands for 5万 in the pair: its reading there is the winning kind.
    m_judge.SetWildTile(Kind(2, 4), 0);
    EvalResult r = Prepare("p111m c234m c678m p999m 55m");
    TileInfo wild = m_make.Make(2, 4);
    wild.type = 0;
    r.groups[4].tiles[1] = wild;
    m_hand.tiles[0] = wild;
    EXPECT_EQ(1, Run(3, &r, &cleared));
    // Not found in the groups: nothing to read it by.
    r.groups[4].tiles[1] = m_make.Make(0, 4);
    EXPECT_EQ(0, Run(3, &r, &cleared));
    EXPECT_TRUE(cleared.empty());
    // A winning tile that is no suit tile.
    m_judge.SetWildTile(WILD_NONE, 0);
    r = Prepare("p111m c234m c678m p999m 55m");
    m_hand.tiles[0] = m_make.Make(4, 0);
    EXPECT_EQ(0, Run(3, &r, &cleared));
    m_hand.tiles[0].rank = 9;
    m_hand.tiles[0].type = 0;
    EXPECT_EQ(0, Run(3, &r, &cleared));
    m_hand.tileCount = 0;
    EXPECT_EQ(0, Run(3, &r, &cleared));
}

} // namespace
