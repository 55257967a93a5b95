// The count tables against the per-rank tests and the wild-tile count they stand in for, on every
// suit of up to 14 tiles and every set of honours.
#include "rules/HandSplit.h"

#include "JudgeReference.h"

#include <gtest/gtest.h>

namespace {

TEST(HandSplitTest, EverySuitAnswersAsItsRanksDo)
{
    const handsplit::SuitTables& t = handsplit::Tables();
    int c[9] = {};
    long suits = 0;
    // Walks the nine counts like an odometer in base 5, c[0] being the fastest digit, so each of
    // the 5^9 vectors of counts 0 to 4 comes up once.
    for (;;) {
        int tiles = 0;
        for (int v : c)
            tiles += v;
        if (tiles <= 14) {
            handsplit::SuitKey key;
            ASSERT_TRUE(handsplit::KeyOfSuit(c, &key));
            const judgeref::Need need = judgeref::SuitNeed(c);
            const handsplit::Need got = handsplit::SuitNeed(t, key);
            unsigned held = 0;
            unsigned full = 0;
            unsigned pairable = 0;
            for (int r = 0; r < 9; r++) {
                // Bit r stands for rank index r: counts 2, 0, 4 and then zeros give held 0b101,
                // full 0b100 and pairable 0b101.
                held |= (c[r] > 0) << r;
                full |= (c[r] == 4) << r;
                pairable |= (c[r] >= 2) << r;
            }
            // Spells the nine counts as digits; the assertions call it only when they fail, so
            // passing suits build no string.
            const auto where = [&] {
                std::string s;
                for (int v : c)
                    s += static_cast<char>('0' + v);
                return s;
            };
            ASSERT_EQ(judgeref::SuitMelds(c), handsplit::SuitMelds(t, key)) << where();
            ASSERT_EQ(judgeref::SuitPairMelds(c), handsplit::SuitPairMelds(t, key)) << where();
            ASSERT_EQ(need.melds, got.melds) << where();
            ASSERT_EQ(need.pair, got.pair) << where();
            ASSERT_EQ(tiles, handsplit::SuitTiles(t, key)) << where();
            ASSERT_EQ(held, handsplit::SuitHeld(t, key)) << where();
            ASSERT_EQ(full, handsplit::SuitFull(t, key)) << where();
            ASSERT_EQ(pairable, handsplit::SuitPairable(t, key)) << where();
            suits++;
        }
        int i = 0;
        // Fours roll over to 0 and the next count goes up: 4, 4, 1 becomes 0, 0, 2. With all nine
        // at 4, i reaches 9 and the loop must end before c[i] is touched.
        while (i < 9 && c[i] == 4)
            c[i++] = 0;
        if (i == 9)
            break;
        c[i]++;
    }
    // Guards the walk itself: a suit skipped or met twice would change this total.
    EXPECT_EQ(405350, suits);
}

// Winds and dragons by their counts modulo three; a fifth tile of a kind, carried into the next
// digit, leaves the keys short of the tiles counted.
TEST(HandSplitTest, HonoursAndFifthTiles)
{
    const handsplit::SuitTables& t = handsplit::Tables();
    for (int key = 0; key < handsplit::WIND_KEYS; key++) {
        int ones = 0;
        int twos = 0;
        int tiles = 0;
        // Each base-5 digit is the count of one kind. Key 38 is 123 in base 5, so tiles is 6, ones
        // 1 and twos 1; a digit of 3 adds to neither, and a 4 counts among the ones.
        for (int v = key; v; v /= 5) {
            tiles += v % 5;
            ones += v % 5 % 3 == 1;
            twos += v % 5 % 3 == 2;
        }
        EXPECT_EQ(tiles, t.winds[key].tiles) << key;
        EXPECT_EQ(ones, t.winds[key].ones) << key;
        EXPECT_EQ(twos, t.winds[key].twos) << key;
        // The dragon table has its own key range, so larger wind keys must not index it.
        if (key < handsplit::DRAGON_KEYS) {
            EXPECT_EQ(tiles, t.dragons[key].tiles) << key;
        }
    }
    struct Case {
        const char* name;
        int kind;
        int copies;
        bool inTables;
    };
    const Case cases[] = {
        { "four of a suit's low half", 4, 4, true },
        { "five of a suit's low half", 4, 5, false },
        { "five of a suit's high half", 8, 5, false },
        { "five in the middle of a half", 11, 5, false },
        { "five winds", 30, 5, false },
        { "five dragons", 33, 5, false },
        { "four dragons", 33, 4, true },
    };
    for (const Case& c : cases) {
        handsplit::SlotKeys keys = {};
        for (int i = 0; i < c.copies; i++)
            keys.AddKind(c.kind);
        // One more tile, of kind 0, joins every case, hence copies + 1 as the tile count.
        keys.AddKind(0);
        EXPECT_EQ(c.inTables, handsplit::InTables(t, keys, c.copies + 1)) << c.name;
    }
}

} // namespace
