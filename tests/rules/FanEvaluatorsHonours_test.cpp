// Wind and dragon fans.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;

// Checks the wind and dragon fans against hands that differ by one group or by the pair. The
// larger patterns clear the smaller ones they contain: 0 and 8 clear 37, 1 clears 9 and 53, and 81
// clears 0, 8 and 37. Each row therefore pins the cleared ids as well as the count.
class FanEvaluatorsHonoursTest : public CFanEvalFixture { };

TEST_F(FanEvaluatorsHonoursTest, WindsAndDragons)
{
    // Fans 37 and 53 want exactly three wind pungs and exactly two dragon pungs, so one more pung
    // gives 0 rather than a pass. Fan 81 accepts a pair of 22d but not 11d. A kong serves as a
    // pung for 0, 9 and 53, while 61 skips it.
    CheckAll({
        { 0, "p111z p222z | p333z p444z 55m", 1, { 59, 60, 37, 47, 8, 72 } },
        { 0, "e1111z p222z | p333z p444z 55m", 1, { 59, 60, 37, 47, 8, 72 }, 0, {}, "a kong counts as a pung" },
        { 0, "p111z p222z | p333z c123m 44z", 0, {} },
        { 1, "p111d p222d | p333d c123m 55s", 1, { 61, 53, 9 } },
        { 1, "p111d p222d | c123m c456s 33d", 0, {} },
        { 8, "p111z p222z | p333z c123m 44z", 1, { 37 } },
        { 8, "p111z p222z | p333z p444z 55m", 0, {}, 0, {}, "the pair is no wind" },
        { 8, "p111z p222z | p333z c123m 11d", 0, {}, 0, {}, "no 北风 at all" },
        { 9, "p111d p222d | c123m c456s 33d", 1, { 61, 53 } },
        { 9, "e1111d p333d | c123m c456s 22d", 1, { 61, 53 } },
        { 9, "p111d p222d | p333d c123m 55s", 0, {} },
        { 9, "p111d p222d | c123m c456s 55p", 0, {}, 0, {}, "the pair is no dragon" },
        { 37, "p111z p222z | p333z c123m 55s", 1, {} },
        { 37, "p111z p222z | p333z p444z 55m", 0, {}, 0, {}, "four wind pungs" },
        { 37, "p111z p222z | c123m c456s 33z", 0, {}, 0, {}, "the pair is not one of the four" },
        { 53, "p111d p222d | c123m c456s 55p", 1, { 61 } },
        { 53, "e1111d p333d | c123m c456s 55p", 1, { 61 } },
        { 53, "p111d p222d | p333d c123m 55s", 0, {}, 0, {}, "three dragon pungs" },
        // 门前清 here counts dragon pungs (meld type 2 only).
        { 61, "p111d p222d | c123m c456s 55p", 2, {}, 0, {}, "the standard rule would ask for a concealed hand" },
        { 61, "e1111d p222d | c123m c456s 55p", 1, {} },
        { 61, "c123m c456s c789p p111m 55p", 0, {}, 0, {}, "the standard rule would count a concealed hand" },
        { 81, "p111z p222z | p333z p444z 22d", 1, { 0, 8, 10, 59, 60, 37, 47, 17, 54, 72 } },
        { 81, "p111z p222z | p333z p444z 11d", 0, {} },
        { 81, "p111z p222z | p333z p222d 44z", 0, {} },
    });
}

} // namespace
