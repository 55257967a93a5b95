// Waits: where the winning tile sits in the groups.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;

class FanEvaluatorsWaitsTest : public CFanEvalFixture { };

// Fans 76, 77 and 78 give 0 under WIN_FIRST_TURN_BANKER even when the groups fit. An edge or
// closed wait that counts clears the other wait flags, so one winning tile is not paid as two
// waits; 78 clears none.
TEST_F(FanEvaluatorsWaitsTest, Waits)
{
    // The star stands after the winning tile: c123*m is won on 3万 and c7*89m on 7万. A second chow
    // of the same suit spoils the wait if it also holds that tile. With c45*6m, c567m holds a 5万
    // and gives 0, while c678m does not and leaves the count at 1. The same ranks in another suit
    // do no harm, as c345s beside c123*m shows.
    CheckAll({
        { 76, "p111d | c123*m c567s c789p 55p", 1, { 77, 78 } },
        { 76, "p111d | c7*89m c567s c789p 55p", 1, { 77, 78 } },
        { 76, "p111d | c123*m c345m c789p 55p", 0, {}, 0, {}, "3万 could also open 3-4-5" },
        { 76, "p111d | c7*89m c567m c789p 55p", 0, {}, 0, {}, "7万 could also close 5-6-7" },
        { 76, "p111d | c123*m c345s c789p 55p", 1, { 77, 78 }, 0, {}, "the other chow is of another suit" },
        { 76, "p111d | c12*3m c567s c789p 55p", 0, {} },
        { 76, "p111d | c123*m c567s c789p 55p", 0, {}, WIN_FIRST_TURN_BANKER },
        { 77, "p111d | c12*3m c567s c789p 55p", 1, { 76, 78 } },
        { 77, "p111d | c12*3m c234m c789p 55p", 0, {}, 0, {}, "2万 could also open 2-3-4" },
        { 77, "p111d | c45*6m c345m c789p 55p", 0, {}, 0, {}, "5万 could also close 3-4-5" },
        { 77, "p111d | c45*6m c567m c789p 55p", 0, {}, 0, {}, "5万 could also open 5-6-7" },
        { 77, "p111d | c45*6m c678m c789p 55p", 1, { 76, 78 } },
        { 77, "p111d | c78*9m c678m c789p 55p", 0, {}, 0, {}, "8万 could also close 6-7-8" },
        { 77, "p111d | c78*9m c567m c789p 55p", 1, { 76, 78 } },
        { 77, "p111d | c45*6m c567s c789p 55p", 0, {}, WIN_FIRST_TURN_BANKER },
        { 78, "p111d | c123m c456s c789p 5*5p", 1, {}, 0, {},
            "the standard rule would also ask that no other tile completes the hand" },
        { 78, "p111d | c123*m c456s c789p 55p", 0, {} },
        { 78, "p111d | c123m c456s c789p 5*5p", 0, {}, WIN_FIRST_TURN_BANKER },
        // 一般高 here is a wait on a terminal chow in a hand with no other terminal or honour.
        { 68, "p222s | c1*23m c456s c345p 55p", 1, { 76, 78 }, 0, {},
            "the standard rule would need two identical chows" },
        { 68, "p222s | c789*m c456s c345p 55p", 1, { 76, 78 } },
        { 68, "p222d | c1*23m c456s c345p 55p", 0, {}, 0, {}, "an honour" },
        { 68, "p999s | c1*23m c456s c345p 55p", 0, {}, 0, {}, "a second terminal" },
        { 68, "p222s | c12*3m c456s c345p 55p", 0, {}, 0, {}, "3万 is no terminal" },
        { 68, "p111s | c234m c456s c345p 1*1m", 0, {}, 0, {}, "a terminal pair" },
    });
}

} // namespace
