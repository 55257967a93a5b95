// Kong fans, from the hand's own kong counts and melds.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;
using judgetest::EvalRow;
using judgetest::Kind;

// Checks the fans that depend on the number and kind of kongs among the hand's own melds. Prepare
// fills the exposed and concealed kong counts only from groups before the bar, so the kongs in
// these rows stand there, concealed ones too. Fan 85 also needs a wild tile and gets a test of its
// own.
class FanEvaluatorsKongsTest : public CFanEvalFixture { };

TEST_F(FanEvaluatorsKongsTest, KongCountsAndDragonKongs)
{
    // Fans 16, 52 and 56 match an exact number, so a further kong of the same sort gives 0. Fans
    // 66 and 73 return a number and leave dragon kongs out: e1111m e2222s e1111d gives 73 a count
    // of 2.
    CheckAll({
        { 4, "e1111m e2222s k3333p e4444z | 33d", 1, { 16, 56, 52, 66, 73, 78, 47 } },
        { 4, "e1111m e2222s k3333p | c345s 33d", 0, {} },
        { 16, "e1111m e2222s k3333p | c345s 33d", 1, { 56, 52, 73, 66 } },
        { 16, "e1111m e2222s k3333p e4444z | 33d", 0, {}, 0, {}, "four kongs are not three" },
        { 52, "k1111m k2222s p333p | c345s 33d", 1, { 65 } },
        { 52, "k1111m e2222s p333p | c345s 33d", 0, {} },
        { 52, "k1111m k2222s k3333p | c345s 33d", 0, {}, 0, {}, "exactly two" },
        { 56, "e1111m e9999s | c123p c456p 33d", 1, { 73 } },
        { 56, "e1111m e9999s e1111d | c123p 55p", 0, {} },
        // 圈风刻 and 门风刻 here count dragon kongs, exposed and concealed.
        { 59, "e1111d e2222d | c123m c456s 55p", 2, {} },
        { 59, "e1111z p222d | c123m c456s 55p", 0, {}, 0, {}, "the standard rule would count a prevailing-wind pung" },
        { 59, "k1111d | c123m c456s c789p 55p", 0, {} },
        { 60, "k3333d e1111d | c123m c456s 55p", 1, {} },
        { 60, "k1111z | c123m c456s c789p 33d", 0, {}, 0, {}, "the standard rule would count a seat-wind pung" },
        { 66, "k1111m k1111d | c123s c456p 55p", 1, {}, 0, {}, "a dragon kong is left to 门风刻" },
        { 66, "k1111m k9999s e1111p | c123s 55p", 2, {} },
        { 73, "e1111m e2222s e1111d | c123p 55p", 2, {} },
        { 73, "k1111m | c123s c456p c789p 55p", 0, {} },
    });
}

TEST_F(FanEvaluatorsKongsTest, WildKong)
{
    const int five = Kind(0, 4); // 5万 is wild
    // Fan 85 needs a kong and a wild lead tile among the own melds, though not in the same meld.
    // Check sets the wild tile anew for each row, so the row without one runs with WILD_NONE.
    CheckAll({
        { 85, "e5555m | c123s c456p c789p 11d", 1, {}, 0, {}, "", five },
        { 85, "e1111s p555m | c123p c789p 11d", 1, {}, 0, {}, "the wild lead tile may sit in any meld", five },
        { 85, "p555m | c123s c456p c789p 11d", 0, {}, 0, {}, "no kong", five },
        { 85, "e5555m | c123s c456p c789p 11d", 0, {}, 0, {}, "no wild tile" },
        { 85, "e1111s | p555m c456p c789p 11d", 0, {}, 0, {}, "wild tiles in concealed groups only", five },
    });
    // A wild tile standing for 9条 at the head of a kong of 9条 is still wild by its code.
    m_judge.SetWildTile(five, 0);
    EvalResult r = Prepare("e9999s | c123m c456p c789p 11d");
    m_hand.melds[0].tiles[0] = m_make.Make(0, 4);
    // Only the reading changes, to 9条 with ranks counted from zero; the code still names 5万.
    m_hand.melds[0].tiles[0].type = 1;
    m_hand.melds[0].tiles[0].rank = 8;
    // Prepare keeps the melds in both the hand and the result, so the altered one is copied to
    // keep them alike.
    r.groups[0] = m_hand.melds[0];
    std::vector<int> cleared;
    EXPECT_EQ(1, Run(85, &r, &cleared));
}

} // namespace
