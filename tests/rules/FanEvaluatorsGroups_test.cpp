// Fans tested group by group.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;

// Exercises evaluators that one unsuitable group or pair is enough to refuse, and two that return
// a number instead, 63 and 72. The plain rows go through CheckAll. Fan 72 depends on the table's
// winds, which EvalRow cannot carry, so its cases call Prepare and Run themselves.
class FanEvaluatorsGroupsTest : public CFanEvalFixture { };

TEST_F(FanEvaluatorsGroupsTest, Groups)
{
    // Fan 96 wants a suit pair of 2, 5 or 8 beside the three chows, which is why 33m fails. Fan 63
    // adds tiles across groups: c123m and p111m together hold four 1万 and give 1, and the same
    // shape repeated in 条 gives 2.
    CheckAll({
        { 20, "p222m p444s | p666p p888m 22p", 1, { 47, 67, 75 } },
        { 20, "p222z p444s | p666p p888m 22p", 1, { 47, 67, 75 }, 0, {}, "南风: the standard rule would refuse it" },
        { 20, "p222d p444z | p666p p888m 22p", 1, { 47, 67, 75 }, 0, {}, "绿发 and 北风: only the rank is read" },
        { 20, "p222m p444s | p666p p888m 55p", 0, {} },
        { 20, "c234m p444s | p666p p888m 22p", 0, {} },
        { 30, "c345m c456s | c567p p555m 55s", 1, { 67, 75 } },
        { 30, "c345m c456s | c567p p555m 44s", 0, {} },
        { 30, "e5555m c456s | c567p c345p 55s", 1, { 67, 75 } },
        { 54, "c123m c789s | p111z c123p 99p", 1, {} },
        { 54, "c123m c789s | p111z c123p 55p", 0, {} },
        { 54, "c234m c789s | p111z c123p 99p", 0, {} },
        { 54, "e9999m c789s | p222d c123p 11z", 1, {} },
        { 96, "c123m c456s | c789p p111z 22m", 1, {} },
        { 96, "c123m c456s | c789p p111z 55s", 1, {} },
        { 96, "c123m c456s | c789p p111z 88p", 1, {} },
        { 96, "c123m c456s | c789p p111z 33m", 0, {} },
        { 96, "c123m c456s | c789p p111z 22z", 0, {}, 0, {}, "南风 has rank 1 but is no suit tile" },
        // 四归一: kinds of four, less the hand's kongs.
        { 63, "c123m p111m | c456s c789p 33d", 1, {} },
        { 63, "e1111m | c123m c456s c789p 33d", 0, {}, 0, {}, "the four are a kong" },
        { 63, "c123m p111m | c123s p111s 33d", 2, {} },
    });
}

TEST_F(FanEvaluatorsGroupsTest, TerminalAndWindPungs)
{
    // The wind codes run from 0x300 for 1z to 0x330 for 4z. With 0x300 and 0x310 the pungs of 1z
    // and 2z add nothing, so only 1万 and 9条 count, giving 2.
    struct Case {
        const char* hand;
        int prevailing, seat;
        int expect;
        const char* note;
    } cases[] = {
        { "p111m p999s | p222z p333z 33d", 0x300, 0x310, 3, "9条, 1万 and 西风; 南风 is the seat wind" },
        { "p111m p999s | p111z p222z 33d", 0x300, 0x310, 2, "both winds are the table's" },
        { "p111m p999s | p111z p222z 33d", 0x320, 0x330, 4, "neither wind is the table's" },
        { "p111m p222z | p333z p444z 33d", 0x300, 0x300, 1,
            "three wind groups: terminal pungs only; the standard rule would count 南, 西 and 北 too" },
        { "p111m p999s | p333z c123p 44z", 0x300, 0x300, 3, "the pair is the second wind group" },
        { "p111m p333z | p444z c123p 11z", 0x310, 0x310, 1, "the pair makes three wind groups" },
        { "c123m c789s | c456p c789p 33d", 0x300, 0x300, 0, "" },
        { "e1111m e9999p | c123s p333z 33d", 0x300, 0x300, 3, "kongs count" },
    };
    for (const Case& c : cases) {
        EvalResult r = Prepare(c.hand);
        // Prepare clears the hand and sets both winds to 0x300, so the case's winds must be
        // written after it and before Run.
        m_hand.prevailingWindCode = c.prevailing;
        m_hand.seatWindCode = c.seat;
        std::vector<int> cleared;
        EXPECT_EQ(c.expect, Run(72, &r, &cleared)) << c.hand << " " << c.note;
        // Fan 72 leaves every flag set, whether it counts 0 or 4.
        EXPECT_TRUE(cleared.empty());
    }
}

} // namespace
