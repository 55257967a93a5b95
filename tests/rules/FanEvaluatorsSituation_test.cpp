// Fans of the win situation: win flags, melds of the hand, flowers.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::CTempFanFile;
using judgetest::EvalRow;

class FanEvaluatorsSituationTest : public CFanEvalFixture {
protected:
    // Fills the hand, not the evaluation. Each pair gives the type, then the rank counted from 0.
    void Flowers(const std::vector<std::pair<int, int>>& flowers)
    {
        m_hand.flowerCount = static_cast<int>(flowers.size());
        for (size_t i = 0; i < flowers.size(); i++)
            m_hand.flowers[i] = m_make.Make(flowers[i].first, flowers[i].second);
    }
};

// Groups left of the bar are melds, those right of it are still in the hand. The second string
// holds the same five groups with no meld, so a differing result comes from the meld alone.
const char* const kMelded = "p111d | c123m c456s c789p 55p";
const char* const kConcealed = "c123m c456s c789p p111d 55p";

TEST_F(FanEvaluatorsSituationTest, WinFlagsAndMelds)
{
    // A row holds the fan id, the groups, the expected count, the flags the fan clears, the win
    // flags, the fans counted beforehand and a note. Fan 45 clears 79, so a self-drawn win on
    // one's own kong is not paid for both.
    CheckAll({
        { 45, kMelded, 1, { 79 }, WIN_OWN_KONG | WIN_SELF_DRAWN },
        { 45, kMelded, 0, {}, WIN_SELF_DRAWN },
        { 46, kMelded, 1, { 57 }, WIN_ROB_KONG },
        { 46, kMelded, 0, {}, WIN_LAST_OF_KIND },
        { 57, kMelded, 1, {}, WIN_LAST_OF_KIND },
        { 57, kMelded, 0, {}, WIN_ROB_KONG },
        { 95, kConcealed, 1, {}, WIN_READY },
        { 95, kConcealed, 0, {}, WIN_READY_STATE_2 },
        { 95, kMelded, 0, {}, WIN_READY, {}, "an exposed meld" },
        { 95, "k1111d | c123m c456s c789p 55p", 0, {}, WIN_READY, {}, "a concealed kong is a meld too" },
        // 箭刻 here means a hand without melds but concealed kongs.
        { 58, kConcealed, 1, {} },
        { 58, "k1111d | c123m c456s c789p 55p", 1, {} },
        { 58, kMelded, 0, {}, 0, {}, "the standard rule would count the pung of 红中" },
        { 58, "e1111d | c123m c456s c789p 55p", 0, {} },
        { 55, kConcealed, 1, { 58, 79 }, WIN_SELF_DRAWN },
        { 55, "k1111d k9999s | c123m c456p 55p", 1, { 58, 79 }, WIN_SELF_DRAWN },
        { 55, kConcealed, 0, {}, 0, {}, "won on a discard" },
        { 55, kMelded, 0, {}, WIN_SELF_DRAWN },
        { 51, "p111d p999m p222s c345p | 55p", 1, {}, 0, { 47 }, "the standard rule would not ask for 碰碰和" },
        { 51, "p111d p999m p222s c345p | 55p", 0, {}, 0, {}, "碰碰和 not counted before it" },
        { 51, "p111d p999m p222s | c345p 55p", 0, {}, 0, { 47 }, "three melds" },
    });
}

TEST_F(FanEvaluatorsSituationTest, AllMeldedSetsSingleWaitsFlag)
{
    // Four melds leave only the pair in the hand, which is what fan 51 asks for besides a count of
    // 47.
    EvalResult r = Prepare("p111d p999m p222s c345p | 55p");
    // Fan 51 reads this count from the evaluation, so it must be in place before the evaluator
    // runs.
    r.fanCount[47] = 1;
    // With all flags at 0, the loop shows that 51 sets the flag of 78 and leaves the other slots
    // alone.
    memset(m_judge.m_abCountable, 0, sizeof(m_judge.m_abCountable));
    EXPECT_EQ(1, m_judge.RunEvaluator(51, &r));
    for (int id = 0; id < FAN_SLOTS; id++)
        EXPECT_EQ(id == 78, m_judge.m_abCountable[id]) << id;
}

// 边张 clears 单钓将; 全求人 between them gives its flag back, through the count itself.
TEST_F(FanEvaluatorsSituationTest, AllMeldedReenablesSingleWaitInACount)
{
    // The winning 3万 completes the exposed chow's reading and stands in the pair as well.
    EvalResult r = Prepare("c123m p222s p333p p111d | 33m");
    // The hand's first tile is taken as the winning tile. Its code must equal one in the chow and
    // one in the pair, or only one of the two waits would find it.
    m_hand.tiles[0] = r.groups[0].tiles[2];
    r.groups[4].tiles[1] = r.groups[0].tiles[2];
    // The order matters: 47 has to be counted before 51, and 51 has to follow 76, or the flag of
    // 78 would be cleared after it was set.
    CTempFanFile file(judgetest::EveryList("47 76 51 78"));
    ASSERT_NE(0, m_judge.LoadFanTree(file.Path()));
    m_judge.CountFans(&r);
    EXPECT_EQ(1, r.fanCount[76]);
    EXPECT_EQ(1, r.fanCount[51]);
    EXPECT_EQ(1, r.fanCount[78]);
    EXPECT_EQ(3 + 1 + 1 + 1, r.fanTotal);
    CTempFanFile without(judgetest::EveryList("47 76 78"));
    ASSERT_NE(0, m_judge.LoadFanTree(without.Path()));
    // The same evaluation is counted again. Fan 78 stood at 1 and must drop to 0, so CountFans may
    // not keep old counts.
    m_judge.CountFans(&r);
    EXPECT_EQ(1, r.fanCount[76]);
    EXPECT_EQ(0, r.fanCount[78]);
}

TEST_F(FanEvaluatorsSituationTest, Flowers)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> flowers; // type, rank
        // The middle digit of the wind code is its rank, and fan 99 counts the flowers of that
        // rank. 0x310 has rank 1, which matches { 5, 1 } and { 6, 1 } and gives 2; 0x330 has rank
        // 3, which matches only { 6, 3 } and gives 1.
        int seatWind;
        int eight, plants, seasons, seat;
    } cases[] = {
        { "all eight, seat 南风", { { 5, 0 }, { 5, 1 }, { 5, 2 }, { 5, 3 }, { 6, 0 }, { 6, 1 }, { 6, 2 }, { 6, 3 } },
            0x310, 1, 1, 1, 2 },
        { "four flowers and 春, seat 东风", { { 5, 0 }, { 5, 1 }, { 5, 2 }, { 5, 3 }, { 6, 0 } }, 0x300, 0, 1, 0, 2 },
        { "three seasons, seat 北风", { { 6, 1 }, { 6, 2 }, { 6, 3 } }, 0x330, 0, 0, 0, 1 },
        { "none", {}, 0x300, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        EvalResult r = Prepare(kMelded);
        Flowers(c.flowers);
        m_hand.seatWindCode = c.seatWind;
        std::vector<int> cleared;
        EXPECT_EQ(c.eight, Run(86, &r, &cleared)) << c.name;
        EXPECT_EQ(c.plants, Run(97, &r, &cleared)) << c.name;
        EXPECT_EQ(c.seasons, Run(98, &r, &cleared)) << c.name;
        EXPECT_EQ(c.seat, Run(99, &r, &cleared)) << c.name;
        // All eight flowers count for 86, 97 and 98 together, as none of these fans clears
        // another's flag.
        EXPECT_TRUE(cleared.empty()) << c.name;
    }
}

} // namespace
