// The judge's quick paths against the plain ones they stand in for: the tile sort against the
// selection sort that defines its order, and Evaluate's count test against the whole search.
#include "rules/MahJongJudge.h"

#include "JudgeOracle.h"
#include "JudgeReference.h"
#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using judgetest::CTempFanFile;

using judgeref::SelectionSort;

TEST(JudgeSortTest, TilesEndInTheSelectionSortsOrder)
{
    CMahJongJudge judge(0);
    judge.Init();
    std::mt19937 rng(60);
    for (int round = 0; round < 20000; round++) {
        // Few kinds, so that copies of one kind meet often; now and then a wild kind and tiles
        // outside the tables (flowers, ranks past the suit, negative fields).
        judge.SetWildTile(round % 4 == 0 ? MakeTileCode(rng() % 5, rng() % 3, 1) : WILD_NONE, 0);
        const int n = 2 + static_cast<int>(rng() % (HAND_MAX_TILES - 1));
        const int kinds = 2 + static_cast<int>(rng() % 8);
        TileInfo tiles[HAND_MAX_TILES];
        for (int i = 0; i < n; i++) {
            int type = static_cast<int>(rng() % 5);
            int rank = static_cast<int>(rng() % kinds) % (type < 3 ? 9 : type == 3 ? 4 : 3);
            if (round % 50 == 0 && rng() % 6 == 0) {
                type = static_cast<int>(rng() % 8) - 1;
                rank = static_cast<int>(rng() % 18) - 1;
            }
            tiles[i] = TileInfo { MakeTileCode(type & 0xF, rank & 0xF, 1 + i % 4), type, rank };
            tiles[i].code += i << 16; // every tile told apart
        }
        TileInfo want[HAND_MAX_TILES];
        memcpy(want, tiles, sizeof(tiles));
        SelectionSort(judge, want, n);
        judge.SortTiles(tiles, n);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(want[i].code, tiles[i].code) << "round " << round << " position " << i;
    }
}

// Evaluate as its steps read, with the judge's own public pieces: size check, the record zeroed
// with the melds, an open meld, the sorted and counted tiles, the search into a working copy.
int PlainEvaluate(CMahJongJudge& judge, HandInfo* pHand, EvalResult* pResult)
{
    if (judge.CheckHandSize(pHand) != 0)
        return 2;
    memset(pResult, 0, sizeof(*pResult));
    bool open = false;
    for (int i = 0; i < pHand->meldCount; i++) {
        pResult->groups[i] = pHand->melds[i];
        int t = pHand->melds[i].type;
        open |= t == MELD_CHOW || t == MELD_PUNG || t == MELD_EXPOSED_KONG;
    }
    pResult->meldCount = pHand->meldCount;
    if (!open)
        return 2;
    judge.m_pHand = pHand;
    TileInfo tiles[HAND_MAX_TILES];
    memcpy(tiles, pHand->tiles, sizeof(TileInfo) * pHand->tileCount);
    SelectionSort(judge, tiles, pHand->tileCount);
    memset(&judge.m_HandCounts, 0, sizeof(judge.m_HandCounts));
    judge.CountTiles(tiles, pHand->tileCount, &judge.m_HandCounts);
    const int wild = judge.m_HandCounts.wildCount;
    EvalResult work = *pResult;
    int code = judge.FindBestDecomposition(tiles, pHand->tileCount - wild, wild, pHand->meldCount, &work);
    if (work.fanTotal > pResult->fanTotal)
        *pResult = work;
    judge.m_pHand = nullptr;
    return code;
}

// A 14-tile hand from a four-copy wall: one to four melds, then either random tiles or a pair and
// groups with a tile or two changed, so that hands that split but fail the acceptance rule, hands
// one tile off and plain non-wins all come up; a few hands hold wild tiles.
HandInfo DrawHand(std::mt19937& rng, int* pWildCode)
{
    judgetest::CDeck deck(rng);
    const int meldCount = 1 + static_cast<int>(rng() % 4);
    std::vector<MeldInfo> melds;
    while (static_cast<int>(melds.size()) < meldCount) {
        const int k = deck.Random();
        std::vector<TileInfo> t;
        if (rng() % 2 && k < 27 && k % 9 <= 6 && deck.Left(k + 1) && deck.Left(k + 2)) {
            for (int i = 0; i < 3; i++)
                t.push_back(judgetest::KindTile(k + i, deck.Take(k + i)));
            melds.push_back(judgetest::Meld(MELD_CHOW, t));
        } else if (deck.Left(k) >= 3) {
            for (int i = 0; i < 3; i++)
                t.push_back(judgetest::KindTile(k, deck.Take(k)));
            melds.push_back(judgetest::Meld(MELD_PUNG, t));
        }
    }
    const int size = 14 - 3 * meldCount;
    std::vector<TileInfo> tiles;
    auto take = [&](int k) { tiles.push_back(judgetest::KindTile(k, deck.Take(k))); };
    if (rng() % 3) {
        while (static_cast<int>(tiles.size()) < size) {
            const int k = deck.Random();
            if (tiles.empty()) {
                if (deck.Left(k) >= 2)
                    take(k), take(k);
            } else if (rng() % 2 && k < 27 && k % 9 <= 6 && deck.Left(k + 1) && deck.Left(k + 2)) {
                take(k), take(k + 1), take(k + 2);
            } else if (deck.Left(k) >= 3) {
                take(k), take(k), take(k);
            }
            if (static_cast<int>(tiles.size()) > size)
                tiles.clear();
        }
        for (int changes = static_cast<int>(rng() % 3); changes > 0; changes--)
            tiles[rng() % tiles.size()] = judgetest::KindTile(deck.Random(), 4);
    } else {
        while (static_cast<int>(tiles.size()) < size)
            take(deck.Random());
    }
    *pWildCode = WILD_NONE;
    if (rng() % 10 == 0) {
        *pWildCode = tiles[rng() % tiles.size()].code;
    }
    std::shuffle(tiles.begin(), tiles.end(), rng);
    return judgetest::Hand(tiles, melds);
}

TEST(JudgeFastPathTest, CountTestGivesWhatTheWholeSearchGives)
{
    CTempFanFile file(judgetest::EveryFanIdList());
    CMahJongJudge judge(0);
    judge.Init();
    ASSERT_NE(0, judge.LoadFanTree(file.Path()));
    std::mt19937 rng(6060);
    int wins = 0;
    const int kHands = 100000;
    EvalResult got;
    EvalResult want;
    for (int h = 0; h < kHands; h++) {
        int wildCode = WILD_NONE;
        HandInfo hand = DrawHand(rng, &wildCode);
        judge.SetWildTile(wildCode, 0);
        // Whatever the records held before: a failing path must leave them alike.
        memset(&got, 0xA5, sizeof(got));
        memset(&want, 0xA5, sizeof(want));
        HandInfo a = hand;
        HandInfo b = hand;
        const int code = judge.Evaluate(&a, &got);
        ASSERT_EQ(PlainEvaluate(judge, &b, &want), code) << "hand " << h;
        ASSERT_EQ(0, memcmp(&a, &b, sizeof(a))) << "hand " << h;
        ASSERT_EQ(0, memcmp(&got, &want, sizeof(got))) << "hand " << h;
        wins += code == 0;
    }
    // Both answers often enough for the comparison to mean something.
    EXPECT_GT(wins, kHands / 20);
    EXPECT_LT(wins, kHands / 2);
}

} // namespace
