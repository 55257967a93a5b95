// Whole counts: winning hands through Evaluate and CountFans with a fan-order file of their own.
#include "FanEvalTestUtil.h"

#include <map>

namespace {

using judgetest::CTempFanFile;
using judgetest::CTileMaker;
using judgetest::Hand;
using judgetest::Kind;
using judgetest::Meld;

// The ids a count can reach, with others that it never evaluates (18, 62, 75; 10, 0).
std::string FanOrder()
{
    std::string lower = "76 77 78 68 66 73 61 63 59 60 21 79 100 42 18 62 75";
    std::string upper = "47 51 78 61 63 66 73 59 60 21 79 100 42 10 0";
    std::string text = "[Info]\nVersion=1\n";
    for (int mode = 0; mode < 9; mode++) {
        text += "[mode" + std::to_string(mode) + "]\n";
        for (int colour = 0; colour < 6; colour++)
            text += "color" + std::to_string(colour) + "=" + (mode == 4 ? upper : lower) + "\n";
    }
    return text;
}

class FanEvaluatorsCountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_judge.Init();
        ASSERT_NE(0, m_judge.LoadFanTree(m_file.Path()));
    }
    std::map<int, int> Counted() const
    {
        std::map<int, int> out;
        for (int id = 0; id < FAN_SLOTS; id++) {
            if (m_result.fanCount[id] != 0)
                out[id] = m_result.fanCount[id];
        }
        return out;
    }
    void Expect(HandInfo hand, const std::map<int, int>& fans, int total, const char* name)
    {
        memset(&m_result, 0, sizeof(m_result));
        ASSERT_EQ(0, m_judge.Evaluate(&hand, &m_result)) << name;
        EXPECT_EQ(fans, Counted()) << name;
        EXPECT_EQ(total, m_result.fanTotal) << name;
    }

    CTempFanFile m_file { FanOrder() };
    CMahJongJudge m_judge { 0 };
    CTileMaker m_make;
    EvalResult m_result;
};

TEST_F(FanEvaluatorsCountTest, AllMeldedPungs)
{
    // Four exposed pungs, won on the pair: 碰碰和, 全求人, 单钓将 and the pung of 红中.
    HandInfo hand = Hand(m_make("55p"),
        { Meld(MELD_PUNG, m_make("111d")), Meld(MELD_PUNG, m_make("999m")), Meld(MELD_PUNG, m_make("222s")),
            Meld(MELD_PUNG, m_make("333p")) });
    Expect(hand, { { 47, 1 }, { 51, 1 }, { 78, 1 }, { 61, 1 } }, 3 + 1 + 1 + 1, "four pungs");
}

TEST_F(FanEvaluatorsCountTest, KongsSelfDrawn)
{
    // An exposed kong of 红中, a concealed kong of 9条 and an exposed chow; self-drawn 6饼.
    HandInfo hand = Hand(m_make("6p45p77m"),
        { Meld(MELD_EXPOSED_KONG, m_make("1111d")), Meld(MELD_CONCEALED_KONG, m_make("9999s")),
            Meld(MELD_CHOW, m_make("123m")) });
    hand.winFlags = WIN_SELF_DRAWN;
    Expect(hand, { { 66, 1 }, { 59, 1 }, { 79, 1 } }, 2 + 2 + 2, "kongs");
    // Won on the own kong's replacement tile: 杠上开花 in place of 自摸.
    hand.winFlags = WIN_SELF_DRAWN | WIN_OWN_KONG;
    Expect(hand, { { 66, 1 }, { 59, 1 }, { 45, 1 } }, 2 + 2 + 2, "kong replacement");
}

TEST_F(FanEvaluatorsCountTest, WaitsAndTheFallback)
{
    MeldInfo dragons = Meld(MELD_PUNG, m_make("111d"));
    // 3万 on 1-2: 边张 clears 坎张 and 单钓将.
    Expect(Hand(m_make("3m12m567s789p55p"), { dragons }), { { 76, 1 }, { 61, 1 } }, 1 + 1, "edge wait");
    // 1万 on 2-3 with no other terminal or honour: 一般高 here.
    Expect(Hand(m_make("1m23m456s345p55p"), { Meld(MELD_PUNG, m_make("222s")) }), { { 68, 1 } }, 1, "terminal chow");
    // Nothing the count reaches: 无番和 alone.
    Expect(Hand(m_make("4s56s789p222s55p"), { Meld(MELD_CHOW, m_make("123m")) }), { { 42, 1 } }, 88, "no fan");
}

TEST_F(FanEvaluatorsCountTest, WildTileCompletesThePair)
{
    m_judge.SetWildTile(Kind(1, 8), 0);
    // 9条 is wild and pairs the winning 5饼.
    Expect(Hand(m_make("5p9s123m567s789p"), { Meld(MELD_PUNG, m_make("111d")) }), { { 78, 1 }, { 61, 1 } }, 1 + 1,
        "wild pair");
    EXPECT_EQ(2, m_result.groups[4].tiles[1].type);
    EXPECT_EQ(4, m_result.groups[4].tiles[1].rank);
}

} // namespace
