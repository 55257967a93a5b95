// The judge against an independent backtracking decomposer: each wild tile may stand for any
// tile that a group lacks; no fans are scored.
#include "rules/MahJongJudge.h"

#include "JudgeOracle.h"
#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using judgetest::CDeck;
using judgetest::COracle;
using judgetest::Group;
using judgetest::KindTile;

// Every one-suit concealed part of 2, 5, 8, 11 and 14 tiles with 0 to 4 wild tiles (白板).
TEST(JudgeOracleTest, EveryOneSuitPartWithWildTiles)
{
    CMahJongJudge judge(0);
    judge.Init();
    // The wild kind lies outside the suit under test, as k stays below 9 in the loops below, so no
    // natural tile can be taken for a wild one.
    judge.SetWildTile(0x421, 0);
    COracle oracle;
    long cases = 0;
    long wins = 0;
    // Copies held of each rank, stepped like a nine-digit number in base 5 with the lowest digit
    // first, so that each combination of 0 to 4 copies comes up once.
    int c[9] = {};
    for (;;) {
        int naturals = 0;
        for (int v : c)
            naturals += v;
        for (int wild = 0; wild <= 4; wild++) {
            int size = naturals + wild;
            // Only 2 + 3n tiles can split into n groups and a pair. With 13 naturals one wild tile
            // makes 14 and is tried, while four would make 17 and are passed over.
            if (size > 14 || size % 3 != 2)
                continue;
            std::vector<TileInfo> tiles;
            for (int w = 0; w < wild; w++)
                tiles.push_back(TileInfo { 0x421 + w, 4, 2 });
            for (int k = 0; k < 9; k++)
                for (int i = 0; i < c[k]; i++)
                    tiles.push_back(KindTile(k, i + 1));
            int counts[34] = {};
            for (int k = 0; k < 9; k++)
                counts[k] = c[k];
            bool expected = oracle.CanPartition(counts, wild);
            int got = judge.HasDecomposition(tiles.data(), size);
            ASSERT_EQ(expected, got != 0) << "counts " << c[0] << c[1] << c[2] << c[3] << c[4] << c[5] << c[6] << c[7]
                                          << c[8] << " wild " << wild;
            cases++;
            wins += expected;
        }
        // The carry: leading fours go back to 0 and the next digit goes up, so 4 4 1 becomes 0 0
        // 2. When all nine are 4 no digit is left to raise and the loop ends.
        int i = 0;
        while (i < 9 && c[i] == 4)
            c[i++] = 0;
        if (i == 9)
            break;
        c[i]++;
    }
    // The wild count acts as a tenth digit from 0 to 4, so the total is the number of ten-digit
    // settings that add up to 2, 5, 8, 11 or 14: 55 + 1992 + 22110 + 118360 + 363165.
    EXPECT_EQ(505682, cases);
    EXPECT_GT(wins, 1000);
}

// Seeded random hands without wild tiles, each with one to four exposed melds.
TEST(JudgeOracleTest, RandomHandsWithoutWildTiles)
{
    CMahJongJudge judge(0);
    judge.Init();
    COracle oracle;
    std::mt19937 rng(20240611);
    int wins = 0;
    const int kHands = 50000;
    for (int h = 0; h < kHands; h++) {
        CDeck deck(rng);
        int meldCount = 1 + static_cast<int>(rng() % 4);
        std::vector<MeldInfo> melds;
        std::vector<Group> exposed;
        bool open = false;
        while (static_cast<int>(melds.size()) < meldCount) {
            int kind = static_cast<int>(rng() % 10);
            int k = deck.Random();
            // A chow starts at rank index 6 at most, which is 7-8-9, so none runs into the next
            // suit. A pick that does not fit adds nothing and the loop tries again.
            if (kind < 4 && k < 27 && k % 9 <= 6 && deck.Left(k + 1) && deck.Left(k + 2)) {
                std::vector<TileInfo> t = { KindTile(k, 0), KindTile(k + 1, 0), KindTile(k + 2, 0) };
                for (int i = 0; i < 3; i++)
                    t[i].code |= deck.Take(k + i);
                melds.push_back(judgetest::Meld(MELD_CHOW, t));
                exposed.push_back(Group { { k, k + 1, k + 2 }, 3, false });
                open = true;
            } else if (kind >= 4 && deck.Left(k) >= 3) {
                int type = kind < 8 ? MELD_PUNG : (kind == 8 && deck.Left(k) == 4 ? MELD_EXPOSED_KONG : MELD_PUNG);
                if (kind == 9 && deck.Left(k) == 4)
                    type = MELD_CONCEALED_KONG;
                int n = type == MELD_PUNG ? 3 : 4;
                std::vector<TileInfo> t;
                for (int i = 0; i < n; i++) {
                    TileInfo tile = KindTile(k, 0);
                    tile.code |= deck.Take(k);
                    t.push_back(tile);
                }
                melds.push_back(judgetest::Meld(type, t));
                // The oracle gets a kong as three tiles, in step with 14 - 3 * meldCount below,
                // which leaves its fourth tile uncounted.
                exposed.push_back(Group { { k, k, k }, 3, true });
                open |= type != MELD_CONCEALED_KONG;
            }
        }
        int concealed = 14 - 3 * meldCount;
        std::vector<int> kinds;
        if (rng() % 2) {
            // A winning shape, sometimes spoiled by one tile.
            int k = deck.Random();
            if (deck.Left(k) >= 2) {
                kinds.push_back(k);
                kinds.push_back(k);
                deck.Take(k);
                deck.Take(k);
            }
            // With 11 concealed tiles the size goes 2, 5, 8, 11. Without the pair it goes 0, 3, 6,
            // 9 and the fill loop adds the last two. The cap on tries ends the search when picks
            // keep failing.
            for (int tries = 0; tries < 50 && static_cast<int>(kinds.size()) + 3 <= concealed; tries++) {
                int s = deck.Random();
                if (rng() % 2 && s < 27 && s % 9 <= 6 && deck.Left(s + 1) && deck.Left(s + 2)) {
                    for (int i = 0; i < 3; i++) {
                        deck.Take(s + i);
                        kinds.push_back(s + i);
                    }
                } else if (deck.Left(s) >= 3) {
                    for (int i = 0; i < 3; i++) {
                        deck.Take(s);
                        kinds.push_back(s);
                    }
                }
            }
            // The fill loop puts a random tile in place of the removed one, which gives many hands
            // that just miss a win.
            if (rng() % 4 == 0 && !kinds.empty())
                kinds.pop_back();
        }
        while (static_cast<int>(kinds.size()) < concealed) {
            int k = deck.Random();
            deck.Take(k);
            kinds.push_back(k);
        }
        std::shuffle(kinds.begin(), kinds.end(), rng);
        int counts[34] = {};
        std::vector<TileInfo> tiles;
        int copies[34] = {};
        for (int k : kinds) {
            counts[k]++;
            tiles.push_back(KindTile(k, 1 + copies[k]++));
        }
        HandInfo hand = judgetest::Hand(tiles, melds);
        // A hand whose melds are all concealed kongs is not open, so it is expected to lose even
        // with a complete shape.
        bool expected = open && oracle.AnyAccepted(counts, exposed);
        EvalResult result;
        int got = judge.Evaluate(&hand, &result);
        ASSERT_EQ(expected ? 0 : 2, got) << "hand " << h;
        wins += expected;
    }
    // Agreement would prove little if nearly every hand lost, so more than 2500 wins are required.
    EXPECT_GT(wins, kHands / 20);
}

// Seeded random concealed parts of every size over all kinds, with one to four wild tiles.
TEST(JudgeOracleTest, RandomPartsWithWildTiles)
{
    CMahJongJudge judge(0);
    judge.Init();
    COracle oracle;
    std::mt19937 rng(77);
    int wins = 0;
    const int kParts = 30000;
    for (int h = 0; h < kParts; h++) {
        CDeck deck(rng);
        int wildKind = deck.Random();
        TileInfo wildTile = KindTile(wildKind, 1);
        judge.SetWildTile(wildTile.code, 0);
        int size = 2 + 3 * static_cast<int>(rng() % 5);
        int wild = 1 + static_cast<int>(rng() % 4);
        if (wild > size)
            wild = size;
        std::vector<TileInfo> tiles;
        for (int i = 0; i < wild; i++)
            tiles.push_back(KindTile(wildKind, 1 + i));
        // All four copies leave the deck, so the wild kind cannot also turn up as a natural tile
        // in counts.
        for (int i = 0; i < 4; i++)
            deck.Take(wildKind);
        int counts[34] = {};
        // Mostly a few neighbouring kinds, so that many parts do split.
        int centre = deck.Random();
        while (static_cast<int>(tiles.size()) < size) {
            // Two picks in three land within 3 of the centre, so centre 20 gives 17 to 23; the
            // clamp keeps them within 0 to 33 near the ends.
            int k = rng() % 3 ? std::clamp(centre + static_cast<int>(rng() % 7) - 3, 0, 33) : deck.Random();
            if (deck.Left(k) == 0)
                continue;
            tiles.push_back(KindTile(k, deck.Take(k)));
            counts[k]++;
        }
        std::shuffle(tiles.begin(), tiles.end(), rng);
        bool expected = oracle.CanPartition(counts, wild);
        ASSERT_EQ(expected, judge.HasDecomposition(tiles.data(), size) != 0) << "part " << h;
        wins += expected;
    }
    EXPECT_GT(wins, kParts / 10);
}

} // namespace
