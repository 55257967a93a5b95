// The judge against its former self (JudgeReference.h) on seeded hands: win evaluation and
// ready-hand analysis give the same codes, records, hands and orders. CI runs a sample; the full
// check runs by hand with a count, e.g. TAVK_JUDGE_HANDS=1000000 tests_rules --gtest_filter='JudgeDiff*'.
#include "rules/MahJongJudge.h"

#include "JudgeOracle.h"
#include "JudgeReference.h"
#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using judgetest::CDeck;
using judgetest::CTempFanFile;
using judgetest::KindTile;

struct DrawnHand {
    HandInfo hand;
    int wildCode;
};

// A hand near a win, or tiles straight from the wall: melds (kongs among them) from a four-copy
// wall, then a pair and groups with a tile out (3n + 1 tiles) or not (3n + 2), a few tiles
// swapped, 0 to 4 of them wild. Now and then an odd hand: a fifth copy of a kind, a tile with a
// kind code, two tiles with one code, a flower among the tiles, a wild kind outside the tables.
// nMinWild: the fewest wild tiles drawn.
DrawnHand DrawHand(std::mt19937& rng, int nMinWild = 0)
{
    for (;;) {
        CDeck deck(rng);
        const int wildKind = static_cast<int>(rng() % KIND_COUNT);
        const int wild = nMinWild + static_cast<int>(rng() % (5 - nMinWild));
        int wildCode = wild || rng() % 2 ? KindTile(wildKind, 1).code : WILD_NONE;
        std::vector<TileInfo> wilds;
        for (int w = 0; w < wild; w++)
            wilds.push_back(KindTile(wildKind, deck.Take(wildKind)));
        auto isWildKind = [&](int k) { return wildCode != WILD_NONE && k == wildKind; };

        const int skipKind = wildCode != WILD_NONE ? wildKind : -1;
        const int meldCount = static_cast<int>(rng() % 5);
        std::vector<MeldInfo> melds = judgetest::DrawMelds(deck, rng, meldCount, skipKind);
        if (static_cast<int>(melds.size()) < meldCount)
            continue;

        const bool full = rng() % 2;
        const int size = 14 - 3 * meldCount;
        // Now and then tiles straight from the wall.
        std::vector<TileInfo> tiles = judgetest::DrawGroups(deck, rng, rng() % 4 ? size : 0, skipKind);
        while (static_cast<int>(tiles.size()) < size) {
            const int k = deck.Random();
            if (k != skipKind)
                tiles.push_back(KindTile(k, deck.Take(k)));
        }
        tiles.resize(size);
        std::shuffle(tiles.begin(), tiles.end(), rng);
        if (!full)
            tiles.pop_back();
        for (int swaps = static_cast<int>(rng() % 3); swaps > 0; swaps--) {
            const int k = deck.Random();
            if (!isWildKind(k))
                tiles[rng() % tiles.size()] = KindTile(k, deck.Take(k));
        }
        if (static_cast<int>(tiles.size()) < wild)
            continue;
        for (int w = 0; w < wild; w++)
            tiles[w] = wilds[w];
        std::shuffle(tiles.begin(), tiles.end(), rng);

        switch (rng() % 40) {
        case 0: { // a fifth copy
            TileInfo t = tiles[rng() % tiles.size()];
            t.code = (t.code & ~0xF) | 5;
            tiles[rng() % tiles.size()] = t;
            break;
        }
        case 1: // the kind table's code
            tiles[rng() % tiles.size()].code |= 0xF;
            break;
        case 2: // two tiles, one code
            tiles[rng() % tiles.size()] = tiles[rng() % tiles.size()];
            break;
        case 3: // a flower where a tile should be
            tiles[rng() % tiles.size()] = TileInfo { MakeTileCode(TILE_TYPE_FLOWER, 1, 1), TILE_TYPE_FLOWER, 1 };
            break;
        case 4: // a wild kind the tables do not hold
            wildCode = MakeTileCode(TILE_TYPE_FLOWER, 0, 1);
            break;
        case 5: // wild tiles given another kind's type and rank
            for (TileInfo& t : tiles) {
                if (wildCode != WILD_NONE && ((t.code ^ wildCode) & 0xFF0) == 0) {
                    t.type = 0;
                    t.rank = static_cast<int>(rng() % 9);
                }
            }
            break;
        default:
            break;
        }

        DrawnHand d;
        d.wildCode = wildCode;
        d.hand = judgetest::Hand(tiles, melds);
        if (!full) {
            memmove(d.hand.tiles + 1, d.hand.tiles, sizeof(TileInfo) * tiles.size());
            memset(&d.hand.tiles[0], 0, sizeof(TileInfo));
        }
        static const int kMinFans[] = { 0, 0, 0, 1, 8, 30 };
        d.hand.minFans = kMinFans[rng() % 6];
        d.hand.flowerCount = static_cast<int>(rng() % 3);
        for (int f = 0; f < d.hand.flowerCount; f++)
            d.hand.flowers[f] = TileInfo { MakeTileCode(TILE_TYPE_FLOWER, f, 1), TILE_TYPE_FLOWER, f };
        static const int kFlags[] = { 0, WIN_SELF_DRAWN, WIN_LAST_OF_KIND, WIN_SELF_DRAWN | WIN_WALL_EXHAUSTED,
            WIN_READY, WIN_AFTER_KONG_DRAW, WIN_FIRST_TURN_BANKER, WIN_OWN_KONG | WIN_SELF_DRAWN };
        d.hand.winFlags = kFlags[rng() % 8];
        d.hand.prevailingWindCode = 0x300 + 16 * static_cast<int>(rng() % 4);
        d.hand.seatWindCode = 0x300 + 16 * static_cast<int>(rng() % 4);
        return d;
    }
}

int HandsToCheck(int nDefault)
{
    const char* env = getenv("TAVK_JUDGE_HANDS");
    return env && atoi(env) > 0 ? atoi(env) : nDefault;
}

class JudgeDifferentialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (CMahJongJudge* judge : { &m_judge, &m_before }) {
            judge->Init();
            ASSERT_NE(0, judge->LoadFanTree(m_file.Path()));
        }
    }
    void SetWildTile(int nCode)
    {
        m_judge.SetWildTile(nCode, 0);
        m_before.SetWildTile(nCode, 0);
    }

    // Both judges on a drawn hand: the win test on it complete (a tile drawn when it lacks one),
    // and its ready-hand analysis. Returns the codes through pWin and pReady.
    void Compare(const DrawnHand& d, std::mt19937& rng, int h, int* pWin, int* pReady)
    {
        SetWildTile(d.wildCode);
        HandInfo whole = d.hand;
        if (whole.tileCount % 3 == 1) {
            CDeck deck(rng);
            whole.tiles[0] = KindTile(deck.Random(), 6);
            whole.tileCount++;
        }
        memset(&m_got, 0xA5, sizeof(m_got));
        memset(&m_want, 0xA5, sizeof(m_want));
        HandInfo a = whole;
        HandInfo b = whole;
        *pWin = m_judge.Evaluate(&a, &m_got);
        ASSERT_EQ(judgeref::Evaluate(m_before, &b, &m_want), *pWin) << "hand " << h;
        ASSERT_EQ(0, memcmp(&a, &b, sizeof(a))) << "hand " << h;
        ASSERT_EQ(0, memcmp(&m_got, &m_want, sizeof(m_got))) << "hand " << h;

        a = d.hand;
        b = d.hand;
        *pReady = m_judge.GetReadyInfo(&a, &m_fast);
        ASSERT_EQ(judgeref::GetReadyInfo(m_before, &b, &m_plain), *pReady) << "hand " << h;
        ASSERT_EQ(0, memcmp(&a, &b, sizeof(a))) << "hand " << h;
        ASSERT_EQ("", judgetest::FirstDifference(m_plain, m_fast)) << "hand " << h;
    }

    CTempFanFile m_file { judgetest::EveryFanIdList() };
    CMahJongJudge m_judge { 0 };
    CMahJongJudge m_before { 0 };
    EvalResult m_got;
    EvalResult m_want;
    std::vector<ReadyInfo> m_fast;
    std::vector<ReadyInfo> m_plain;
};

TEST_F(JudgeDifferentialTest, EvaluateAndReadyHandsAsBefore)
{
    std::mt19937 rng(77);
    const int kHands = HandsToCheck(5000);
    int wins = 0;
    int ready[3] = {};
    int wildReady = 0;
    for (int h = 0; h < kHands; h++) {
        const DrawnHand d = DrawHand(rng);
        int win = 2;
        int result = 2;
        ASSERT_NO_FATAL_FAILURE(Compare(d, rng, h, &win, &result));
        wins += win == 0;
        ready[result]++;
        wildReady += result == 0 && d.wildCode != WILD_NONE;
    }
    // Each answer often enough for the comparison to mean something.
    EXPECT_GT(wins, kHands / 20);
    EXPECT_GT(ready[0], kHands / 5);
    EXPECT_GT(ready[1], kHands / 200);
    EXPECT_GT(ready[2], kHands / 5);
    EXPECT_GT(wildReady, kHands / 10);
}

// Three or four wild tiles: pairs and groups of wild tiles read as many kinds, and many splits of
// one hand into the same groups.
TEST_F(JudgeDifferentialTest, HandsOfManyWildTilesAsBefore)
{
    std::mt19937 rng(7704);
    const int kHands = HandsToCheck(5000);
    int wins = 0;
    int ready = 0;
    for (int h = 0; h < kHands; h++) {
        const DrawnHand d = DrawHand(rng, 3);
        int win = 2;
        int result = 2;
        ASSERT_NO_FATAL_FAILURE(Compare(d, rng, h, &win, &result));
        wins += win == 0;
        ready += result == 0;
    }
    EXPECT_GT(wins, kHands / 10);
    EXPECT_GT(ready, kHands / 5);
}

// Fan lists in other orders: the wait fans' flags and fan 51's depend on which of them comes first.
TEST_F(JudgeDifferentialTest, WildReadyHandsUnderOtherFanOrdersAsBefore)
{
    std::string reversed;
    for (int id = FAN_ID_MAX; id >= 0; id--)
        reversed += std::to_string(id) + " ";
    const std::string orders[] = { reversed, "78 76 68 77 51 47 63 61 21 66 73 59 60 79 100 42",
        "77 68 78 76 47 51 61 63 59 60 66 73 21 79 100 42" };
    std::mt19937 rng(7705);
    const int kHands = HandsToCheck(5000) / 2;
    for (const std::string& order : orders) {
        CTempFanFile file { judgetest::EveryList(order) };
        for (CMahJongJudge* judge : { &m_judge, &m_before })
            ASSERT_NE(0, judge->LoadFanTree(file.Path()));
        int ready = 0;
        for (int h = 0; h < kHands; h++) {
            const DrawnHand d = DrawHand(rng, 1);
            int win = 2;
            int result = 2;
            ASSERT_NO_FATAL_FAILURE(Compare(d, rng, h, &win, &result)) << order;
            ready += result == 0;
        }
        EXPECT_GT(ready, kHands / 5) << order;
    }
}

} // namespace
