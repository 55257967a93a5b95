// Fans whose presence the fan list decides: their evaluators test nothing.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;

class FanEvaluatorsListTest : public CFanEvalFixture { };

const char* const kMixedHand = "p111d | c123m c456s c789p 55p";

TEST_F(FanEvaluatorsListTest, ListDecidedFans)
{
    CheckAll({
        // 十三幺 and 全不靠 share one evaluator; the list chosen by shape puts them where they belong.
        { 6, kMixedHand, 1, { 50, 55, 78, 58 }, 0, {}, "the standard rule would test the thirteen orphans" },
        { 33, kMixedHand, 1, { 50, 55, 78, 58 } },
        { 10, "p111z p222z | p333z p111d 22d", 1, { 47, 17, 54, 72, 74 } },
        { 10, kMixedHand, 1, { 47, 17, 54, 72, 74 }, 0, {},
            "suits present: the list, not the evaluator, keeps it out" },
        { 18, kMixedHand, 1, { 58, 55, 78 }, 0, {}, "the standard rule would need seven pairs" },
        { 47, "c123m | c456s c789p p222s 55p", 1, {}, 0, {}, "the standard rule would need four pungs" },
        { 48, kMixedHand, 1, {} },
        { 50, kMixedHand, 1, {} },
        { 42, kMixedHand, 0, {} },
        { 43, kMixedHand, 0, {}, WIN_WALL_EXHAUSTED | WIN_SELF_DRAWN },
        { 44, kMixedHand, 0, {}, WIN_WALL_EXHAUSTED | WIN_SELF_DRAWN, {}, "the count adds it from the win flags" },
        { 79, kMixedHand, 0, {}, WIN_SELF_DRAWN, {}, "the count adds it from the win flags" },
        { 87, kMixedHand, 0, {} },
        { 100, kMixedHand, 0, {}, WIN_AFTER_KONG_DRAW },
    });
}

TEST_F(FanEvaluatorsListTest, UnboundAndOutOfRangeIdsReturnZero)
{
    EvalResult r = Prepare(kMixedHand);
    std::vector<int> cleared;
    for (int id : { 80, 82, 83, 84, 88, 101, 127, 128, -1 }) {
        EXPECT_EQ(0, Run(id, &r, &cleared)) << id;
        EXPECT_TRUE(cleared.empty()) << id;
    }
    for (int id = 0; id <= FAN_ID_MAX; id++) {
        bool unbound = id == 80 || id == 82 || id == 83 || id == 84 || id == 88;
        EXPECT_EQ(unbound, m_judge.GetFanEntry(id).evaluator == nullptr) << id;
    }
    EXPECT_EQ(m_judge.GetFanEntry(6).evaluator, m_judge.GetFanEntry(33).evaluator);
}

// Records from the server may carry any type, rank and count: no evaluator reads outside its blocks.
TEST_F(FanEvaluatorsListTest, MalformedRecordsStayInsideTheBlocks)
{
    const int odd[][2] = { { 9, 15 }, { -1, -3 }, { 3, 12 }, { 4, 7 }, { 2, 9 }, { 0, -1 } };
    for (int shape : { 0, 3, 7 }) {
        EvalResult r = Prepare(kMixedHand);
        r.shape = shape;
        r.groupCount = 99;
        r.meldCount = 40;
        for (int g = 0; g < HAND_MAX_MELDS; g++) {
            r.groups[g].type = g + 2;
            for (int j = 0; j < 4; j++) {
                const int* o = odd[(g + j) % 6];
                r.groups[g].tiles[j] = TileInfo { MakeTileCode(o[0] & 0xF, o[1] & 0xF, 1), o[0], o[1] };
            }
        }
        for (int i = 0; i < HAND_MAX_TILES; i++)
            r.shapeTiles[i] = TileInfo { 0x991, odd[i % 6][0], odd[i % 6][1] };
        m_hand.meldCount = 99;
        m_hand.tileCount = 200;
        m_hand.flowerCount = 50;
        m_hand.exposedKongCount = 3;
        m_hand.concealedKongCount = 1;
        m_hand.seatWindCode = 0xFFF0;
        m_hand.tiles[0] = r.groups[4].tiles[0];
        m_hand.winFlags = -1;
        m_judge.SetWildTile(r.groups[4].tiles[0].code, 0);
        std::vector<int> cleared;
        for (int id = 0; id < FAN_SLOTS; id++)
            Run(id, &r, &cleared);
        // 九莲宝灯 with a winning tile that is no suit tile.
        EXPECT_EQ(0, Run(3, &r, &cleared)) << shape;
    }
}

// A fan whose flag an earlier fan cleared is not evaluated, though its own test would pass.
TEST_F(FanEvaluatorsListTest, ClearedFansAreSkippedLaterInTheList)
{
    EvalResult r = Prepare("p111z p222z | p333z p111d 22d");
    Walk({ 10, 47 }, &r);
    EXPECT_EQ(1, r.fanCount[10]);
    EXPECT_EQ(0, r.fanCount[47]);
    EXPECT_EQ(64, r.fanTotal);
    Walk({ 47, 10 }, &r);
    EXPECT_EQ(1, r.fanCount[47]);
    EXPECT_EQ(1, r.fanCount[10]);
    EXPECT_EQ(3 + 64, r.fanTotal);
}

} // namespace
