// Concealed pungs: a concealed group of meld type 2, unless another seat's winning tile completed it.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;

// Checks how concealed pungs are counted, one evaluator per row: fan 11 wants four, fan 32 three
// or more, fan 65 exactly two. CheckAll builds each hand, runs its evaluator with every flag set
// and compares both the count and the exact set of cleared flags.
class FanEvaluatorsConcealedPungsTest : public CFanEvalFixture { };

TEST_F(FanEvaluatorsConcealedPungsTest, ConcealedPungs)
{
    // A star moves that tile to tiles[0], so in p22*2s a discard completes the pung and fan 11 is
    // left with three concealed pungs instead of four; WIN_SELF_DRAWN restores the fourth. Fan 11
    // clears 78 only in the rows won on the pair.
    CheckAll({
        { 11, "p111m p222s p333p p444z 33*d", 1, { 58, 47, 55, 32, 65, 78 }, 0, {}, "won on the pair" },
        { 11, "p111m p22*2s p333p p444z 33d", 1, { 58, 47, 55, 32, 65 }, WIN_SELF_DRAWN },
        { 11, "p111m p22*2s p333p p444z 33d", 0, {}, 0, {}, "a discard completed a pung" },
        { 11, "k1111m | p222s p333p p444z 33*d", 1, { 58, 47, 55, 32, 65, 78 } },
        { 11, "p111m | p222s p333p p444z 33*d", 0, {}, 0, {}, "an exposed pung" },
        { 11, "p111m p222s p333p c456s 33*d", 0, {} },
        { 32, "p111m | p222s p333p p444z 33*d", 1, { 65 } },
        { 32, "p111m p222s p333p p444z 33*d", 1, { 65 }, 0, {},
            "four concealed pungs; the standard rule would leave it to 四暗刻" },
        { 32, "p111m | p22*2s p333p p444z 33d", 0, {}, 0, {}, "a discard completed 2条" },
        { 32, "p111m | p22*2s p333p p444z 33d", 1, { 65 }, WIN_SELF_DRAWN },
        { 32, "k1111m | p222s p333p c456m 33*d", 1, { 65 }, 0, {}, "a concealed kong counts" },
        { 32, "e1111m | p222s p333p c456m 33*d", 0, {}, 0, {}, "an exposed kong does not" },
        { 65, "p111m p999s | p222s p333p 33*d", 1, {} },
        { 65, "p111m | p222s p333p p444z 33*d", 0, {}, 0, {}, "three concealed pungs" },
        { 65, "k1111m | p222s c345p c678p 33*d", 1, {} },
        { 65, "c123m | p22*2s p333p c456m 33d", 0, {}, 0, {}, "one is completed by a discard" },
        { 65, "c123m | p22*2s p333p c456m 33d", 1, {}, WIN_SELF_DRAWN },
    });
}

} // namespace
