// Sequences and repeats of chows and pungs.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;

// Checks fans built from steps or repeats of chows and pungs, first within one suit, then across
// suits, then those that can count more than once. CheckAll runs each evaluator alone, with
// earlier fans supplied by hand where they matter. The last test uses Walk instead, because what
// one fan's clears do to another shows only when several run in list order.
class FanEvaluatorsSequencesTest : public CFanEvalFixture { };

TEST_F(FanEvaluatorsSequencesTest, OneSuit)
{
    // Fans 15 and 29 accept a steady step of one or two: 123, 345, 567 passes for 29, but 123,
    // 234, 456 mixes the steps and fails. Fan 22 wants exactly three identical chows, so a fourth
    // gives 0 and leaves the hand to 13.
    CheckAll({
        { 13, "c123m c123m | c123m c123m 55s", 1, { 23, 68, 63 } },
        { 13, "c123m c123m | c123m c234m 55s", 0, {} },
        { 13, "p111s | c123m c123m c123m 55s", 0, {}, 0, {}, "three chows" },
        { 22, "c123m c123m | c123m c456s 55s", 1, {} },
        { 22, "c123m c123m | c123m c123m 55s", 0, {}, 0, {}, "four identical chows" },
        { 22, "c123m c123m | c456s c456s 55p", 0, {}, 0, {}, "no suit holds nine tiles" },
        { 14, "p111m p222m | p333m p444m 55s", 1, { 23, 22, 47 } },
        { 14, "p222m e3333m | p444m p555m 99s", 1, { 23, 22, 47 } },
        { 14, "p111s | p111m p222m p333m 55s", 0, {}, 0, {}, "the first group's suit has one pung" },
        { 14, "p111m p222m | p333m p555m 55s", 0, {} },
        { 15, "c123m c234m | c345m c456m 99s", 1, { 29, 70 } },
        { 15, "c234m c345m | c456m c567m 11s", 1, { 29, 70 } },
        { 15, "c123m c345m | c567m c789m 99s", 1, { 29, 70 } },
        { 15, "c123m c234m | c345m c567m 99s", 0, {} },
        { 15, "c123s | c123m c234m c345m 99s", 0, {}, 0, {}, "the first group's suit holds one chow" },
        { 23, "p111m p222m | p333m c789s 55p", 1, {} },
        { 23, "p111m p222m | p444m c789s 55p", 0, {} },
        { 27, "c123m c456m | c789m p111s 55p", 1, { 70, 71, 93 } },
        { 27, "c123m c456m | c789s p111s 55p", 0, {} },
        { 29, "c123m c234m | c345m p111s 55p", 1, {} },
        { 29, "c123m c345m | c567m p111s 55p", 1, {} },
        { 29, "c123m c234m | c456m p111s 55p", 0, {} },
    });
}

TEST_F(FanEvaluatorsSequencesTest, AcrossSuits)
{
    // The ids in the last braces are marked as counted before the evaluator runs. Fan 91 returns 0
    // once 41, 23 or 14 has counted, and 94 does so after 49 or 29, though the groups still match.
    // Fans 89 and 90 need all three suits among their four steps, while 91 and 94 also pass with
    // two.
    CheckAll({
        { 38, "c123m c456s | c789p p111z 33d", 1, { 93 } },
        { 38, "c123s c456p | c789m p111z 33d", 1, { 93 } },
        { 38, "c123m c456m | c789s p111z 33d", 0, {} },
        // 混龙: the three chows of a dragon in any suits.
        { 93, "c123m c456m | c789s p111z 33d", 1, {} },
        { 93, "c123m c456s | c789p p111z 33d", 1, {} },
        { 93, "c123m c456s | c678p p111z 33d", 0, {} },
        { 40, "c123m c123s | c123p p999m 33d", 1, {} },
        { 40, "c123m c123s | c234p p999m 33d", 0, {} },
        { 31, "p222m p222s | p222p c789m 33d", 1, { 64 } },
        { 31, "p222m p222s | p333p c789m 33d", 0, {} },
        { 41, "p111m p222s | p333p c789m 33d", 1, { 91 } },
        { 41, "p666m p444s | p555p c123s 99p", 1, { 91 } },
        { 41, "p111m p222s | p444p c789m 33d", 0, {} },
        { 41, "p222s p333p | p444s c789s 33d", 0, {}, 0, {}, "no 万: the search ends at the first suit" },
        { 49, "c123m c234s | c345p p999m 33d", 1, { 94 } },
        { 49, "c345m c123s | c234p p999s 33d", 1, { 94 } },
        { 49, "c123m c234s | c456p p999m 33d", 0, {} },
        { 49, "c234s c345p | c456s p111z 33d", 0, {}, 0, {}, "no 万: the search ends at the first suit" },
        { 89, "p111m p222s | p333p p444m 33d", 1, { 91 } },
        { 89, "p333s p444m | p555p p666m 11d", 1, { 91 } },
        { 89, "p111m p222s | p333m p444m 33d", 0, {}, 0, {}, "饼 takes no part" },
        { 90, "c123m c234s | c345p c456m 33d", 1, { 94 } },
        { 90, "c123m c234s | c345m c456m 33d", 0, {} },
        { 91, "p111m p222s | p333m c789p 33d", 1, {} },
        { 91, "p111m p222s | p333m c789p 33d", 0, {}, 0, { 41 } },
        { 91, "p111m p222s | p333m c789p 33d", 0, {}, 0, { 23 } },
        { 91, "p111m p222s | p333m c789p 33d", 0, {}, 0, { 14 } },
        { 94, "c123m c234s | c345m p999p 33d", 1, {} },
        { 94, "c123m c234s | c345m p999p 33d", 0, {}, 0, { 49 } },
        { 94, "c123m c234s | c345m p999p 33d", 0, {}, 0, { 29 } },
        { 94, "c123m c234s | c456m p999p 33d", 0, {} },
        { 28, "c123m c789m | c123s c789s 55p", 1, { 69, 71, 75, 62 } },
        { 28, "c123m c789m | c123s c789s 55m", 0, {} },
        { 28, "c123m c789m | c123s c678s 55p", 0, {} },
    });
}

TEST_F(FanEvaluatorsSequencesTest, RepeatedFans)
{
    // These evaluators return how many times the pattern occurs. For fan 70 the chows 123, 456 and
    // 789 of one suit make two adjacent pairs, giving 2. Fan 69 gives 2 for two separate pairs of
    // equal chows, but 0 when all three suits share one start. Fan 64 still gives 1 for a pung of
    // 2 in all three suits.
    CheckAll({
        { 64, "p222m p222s | c345p c678p 99m", 1, { 64 } },
        { 64, "p222m p222s | p555m p555p 99m", 2, { 64 } },
        { 64, "p222m p222s | p222p c789m 33d", 1, { 64 } },
        { 64, "p222m p333s | c345p c678p 99m", 0, {} },
        { 69, "c123m c123s | c456p c789p 33d", 1, {} },
        { 69, "c123m c123s | c456m c456p 33d", 2, {} },
        { 69, "c123m c123s | c123p c789p 33d", 0, {}, 0, {}, "all three suits at one start" },
        { 70, "c123m c456m | c789s p111p 33d", 1, {} },
        { 70, "c123m c456m | c789m p111p 33d", 2, {} },
        { 70, "c123m c456s | c789s p111p 33d", 1, {}, 0, {}, "4-5-6 and 7-8-9 of 条" },
        { 70, "c123m c456s | c789p p111p 33d", 0, {} },
        { 71, "c123m c789m | c123s c789s 55p", 2, {} },
        { 71, "c123m c789m | c456s p111p 33d", 1, {} },
        { 71, "c123m c789s | c456s p111p 33d", 0, {} },
    });
}

// 双同刻 clears its own flag: named twice in a list, it counts once.
TEST_F(FanEvaluatorsSequencesTest, DoublePungCountsOncePerList)
{
    EvalResult r = Prepare("p222m p222s | p555m p555p 99m");
    // The first pass returns 2 and clears flag 64, so Walk skips the second entry.
    Walk({ 64, 64 }, &r);
    EXPECT_EQ(2, r.fanCount[64]);
    // Two counts at 2 points each make 4. The total is the telling check: a second evaluation
    // would assign the same fanCount but add its points again, making 8.
    EXPECT_EQ(4, r.fanTotal);
    // 青龙 keeps 连六 and 老少配 out when it comes first.
    r = Prepare("c123m c456m | c789m c789m 55p");
    // Fan 27 clears 70 and 71 before their turn, so neither is evaluated.
    Walk({ 27, 70, 71 }, &r);
    EXPECT_EQ(1, r.fanCount[27]);
    EXPECT_EQ(0, r.fanCount[70]);
    EXPECT_EQ(0, r.fanCount[71]);
    // Walk sets every flag and zeroes the counts again, so the same result can be reused. Neither
    // 70 nor 71 clears 27, so in this order all three count.
    Walk({ 70, 71, 27 }, &r);
    // The pairs are 123 with 456 and 456 with 789; the second 789 adds no third.
    EXPECT_EQ(2, r.fanCount[70]);
    EXPECT_EQ(1, r.fanCount[71]);
    EXPECT_EQ(1, r.fanCount[27]);
}

} // namespace
