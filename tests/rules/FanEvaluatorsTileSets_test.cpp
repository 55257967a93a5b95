// Fans that limit which tiles a hand holds, tested on the tile counts of the groups.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;
using judgetest::Kind;

class FanEvaluatorsTileSetsTest : public CFanEvalFixture { };

TEST_F(FanEvaluatorsTileSetsTest, KindLimits)
{
    // Many rows come in pairs that differ by one group, so the limit itself decides. For fan 24,
    // c789m counts and c678m does not, since the 6万 lies below 7; fan 36 accepts c234s but not
    // c345s, since the 5条 is not below 5. When adding a row, change one group at a time to keep
    // this.
    CheckAll({
        { 2, "c234s c234s | p666s p888s 22d", 1, { 48 } },
        { 2, "p222s p333s | p444s p888s 66s", 1, { 48 }, 0, {}, "without 发 as well" },
        { 2, "c234s | c234s c678s p222d 88s", 0, {}, 0, {}, "7条 is not green" },
        { 2, "c234s | c234s p666s p222d 88p", 0, {} },
        { 39, "c123p c345p | c456s p999s 33d", 1, { 74 } },
        { 39, "c123p c345p | c456s p999s 22d", 0, {}, 0, {}, "发 is not symmetric" },
        { 39, "c123p c234s | c456s p999s 33d", 0, {}, 0, {}, "3条 is not symmetric" },
        { 7, "p111m p999m | p111s p999s 99p", 1, { 47, 64, 75, 17, 54, 72, 100 } },
        { 7, "p111m p999m | p111s p111z 99p", 0, {} },
        { 7, "c123m p999m | p111s p999s 99p", 0, {} },
        { 17, "p111m p999m | p111z p222d 99p", 1, { 47, 72, 54 } },
        { 17, "p111m p999m | p111s p999s 99p", 1, { 47, 72, 54 }, 0, {}, "the standard rule would need an honour" },
        { 17, "c123m p999m | p111z p222d 99p", 0, {} },
        { 24, "c789m c789s | p888p c789p 99s", 1, { 35, 75 } },
        { 24, "c678m c789s | p888p c789p 99s", 0, {} },
        { 25, "c456m c456s | p555p c456p 66s", 1, { 67, 75 } },
        { 25, "c456m c456s | p555p c456p 22z", 0, {} },
        { 26, "c123m c123s | p222p c123p 33s", 1, { 36, 75 } },
        { 26, "c123m c234s | p222p c123p 33s", 0, {} },
        { 35, "c678m c678s | p999p c789p 66s", 1, { 75 } },
        { 35, "c567m c678s | p999p c789p 66s", 0, {} },
        { 36, "c123m c234s | p444p c123p 22s", 1, { 36, 75 } },
        { 36, "c123m c345s | p444p c123p 22s", 0, {} },
        { 67, "c234m c567s | p888p c345p 66s", 1, { 75 } },
        { 67, "c234m c789s | p888p c345p 66s", 0, {} },
        { 67, "c234m c567s | p222d c345p 66s", 0, {} },
        { 75, "c123m c456s | p999p c789p 55m", 1, {} },
        { 75, "c123m c456s | p999p c789p 33d", 0, {} },
        { 74, "c123m c456s | p999s c789m 55m", 1, {} },
        { 74, "c123m c456s | p999p c789m 55m", 0, {} },
        { 74, "c123m c456m | p999m c789m 11z", 0, {}, 0, {}, "two suits missing" },
        { 21, "c123m c456m | p999m c789m 55m", 1, { 74, 75 } },
        { 21, "c123m c456m | p999m c789m 11z", 0, {} },
        { 62, "c123m c456s | c789s c234p 55m", 1, { 75 } },
        { 62, "e1111m | c456s c789s c234p 55m", 1, { 75 }, 0, {}, "a kong; the standard rule would need four chows" },
        { 62, "c123m c456s | c789s c234p 11d", 0, {} },
        { 62, "p111m | c456s c789s c234p 55m", 0, {} },
    });
}

TEST_F(FanEvaluatorsTileSetsTest, NoWildLooksAtTheConcealedTilesOnly)
{
    // Type 0 and rank 4, with ranks counted from 0, make 5万. The rows that end with it name it as
    // the wild kind; the first row names none.
    const int five = Kind(0, 4);
    CheckAll({
        { 92, "c123m | c456s c789s c234p 55p", 1, {} },
        { 92, "c123m | c456s c789s c234p 55p", 1, {}, 0, {}, "no 5万 held", five },
        { 92, "c123m | c456m c789s c234p 55p", 0, {}, 0, {}, "a concealed 5万", five },
        { 92, "c456m | c123s c789s c234p 55p", 1, {}, 0, {}, "only a meld holds 5万", five },
    });
}

// 小于五 clears its own flag: a list that names it twice counts it once; the 75 after it is skipped.
TEST_F(FanEvaluatorsTileSetsTest, ClearedFlagsActLaterInTheList)
{
    // Each tile here is a 4 or lower and no honour, so both 36 and 75 would count if their flags
    // stayed set.
    EvalResult r = Prepare("c123m c234s | p444p c123p 22s");
    Walk({ 36, 36, 75 }, &r);
    EXPECT_EQ(1, r.fanCount[36]);
    EXPECT_EQ(0, r.fanCount[75]);
    // One count of 36 gives 12 points; a second would make it 24.
    EXPECT_EQ(12, r.fanTotal);
    r = Prepare("c123m c456s | c789s c234p 55m");
    // Fan 62 comes first and clears 75 before the walk gets there.
    Walk({ 62, 75 }, &r);
    EXPECT_EQ(1, r.fanCount[62]);
    EXPECT_EQ(0, r.fanCount[75]);
    // In the other order 75 is counted before 62 clears its flag, and a count once made stays.
    // Walk starts from fresh flags and counts: 75 was cleared by the walk before, and 62 ends at 1
    // rather than 2.
    Walk({ 75, 62 }, &r);
    EXPECT_EQ(1, r.fanCount[62]);
    EXPECT_EQ(1, r.fanCount[75]);
}

} // namespace
