#include "rules/MahJongJudge.h"

#include "JudgeOracle.h"
#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

using judgetest::CTempFanFile;
using judgetest::CTileMaker;
using judgetest::Hand;
using judgetest::Meld;

// Kind codes (copy nibble 0xF).
int Kind(int type, int rank) { return MakeTileCode(type, rank, 0xF); }

// A hand without its current tile: the tiles go to tiles[1] onward.
HandInfo Waiting(const std::vector<TileInfo>& concealed, const std::vector<MeldInfo>& melds)
{
    HandInfo h = Hand(concealed, melds);
    memmove(h.tiles + 1, h.tiles, sizeof(TileInfo) * concealed.size());
    memset(&h.tiles[0], 0, sizeof(TileInfo));
    return h;
}

std::vector<int> WinCodes(const ReadyInfo& info)
{
    std::vector<int> codes;
    for (int i = 0; i < info.count; i++)
        codes.push_back(info.wins[i].tileCode);
    return codes;
}

class ReadyHandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_judge.Init();
        ASSERT_NE(0, m_judge.LoadFanTree(m_file.Path()));
    }
    int Ready(HandInfo* hand) { return m_judge.GetReadyInfo(hand, &m_out); }

    // Every win scores 3 (碰碰和 always counts), one more per dragon pung.
    CTempFanFile m_file { judgetest::EveryList("47 61") };
    CMahJongJudge m_judge { 0 };
    CTileMaker m_make;
    std::vector<ReadyInfo> m_out;
};

TEST_F(ReadyHandTest, WaitsOfHandsWithoutTheirCurrentTile)
{
    struct Case {
        const char* name;
        const char* concealed;
        std::vector<int> waits;
    } cases[] = {
        { "two-sided and a third", "23m456m789s11z", { Kind(0, 0), Kind(0, 3), Kind(0, 6) } },
        { "single tile", "123m456m789s1z", { Kind(3, 0) } },
        { "two pairs", "11d22z123m456s", { Kind(3, 1), Kind(4, 0) } },
        // Four 1万 held: a fifth still completes the hand and is listed.
        { "a kind held four times", "1111m789s456p", { Kind(0, 0) } },
        { "not ready", "1357m2468s1z3d", {} },
    };
    for (const Case& c : cases) {
        CTileMaker make;
        HandInfo hand = Waiting(make(c.concealed), { Meld(MELD_PUNG, make("999p")) });
        int result = Ready(&hand);
        EXPECT_EQ(11, hand.tileCount) << c.name;
        EXPECT_EQ(TILE_READY_PLACEHOLDER, hand.tiles[0].code) << c.name;
        EXPECT_EQ(TILE_READY_PLACEHOLDER, hand.tiles[0].type) << c.name;
        if (c.waits.empty()) {
            EXPECT_EQ(2, result) << c.name;
            EXPECT_TRUE(m_out.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(0, result) << c.name;
        ASSERT_EQ(1u, m_out.size()) << c.name;
        EXPECT_EQ(TILE_READY_PLACEHOLDER, m_out[0].discardCode) << c.name;
        EXPECT_EQ(c.waits, WinCodes(m_out[0])) << c.name;
        // The tiles after the placeholder are sorted.
        for (int i = 2; i < hand.tileCount; i++)
            EXPECT_LE(
                hand.tiles[i - 1].type * 16 + hand.tiles[i - 1].rank, hand.tiles[i].type * 16 + hand.tiles[i].rank);
    }
}

TEST_F(ReadyHandTest, WaitsThatOnlyTheAcceptanceRuleDecides)
{
    // An exposed chow: a pung or a dragon must come from the concealed tiles or the winning one.
    struct Case {
        const char* name;
        const char* concealed;
        std::vector<int> waits;
    } cases[] = {
        { "a concealed pung", "999s456p789m5p", { Kind(2, 4) } },
        { "a pung made by the winning tile", "99s456p789m55p", { Kind(1, 8), Kind(2, 4) } },
        { "a dragon pair", "456s789s234p1d", { Kind(4, 0) } },
        { "chows only", "456s789s234p5p", {} },
    };
    for (const Case& c : cases) {
        CTileMaker make;
        HandInfo hand = Waiting(make(c.concealed), { Meld(MELD_CHOW, make("123m")) });
        EXPECT_EQ(c.waits.empty() ? 2 : 0, Ready(&hand)) << c.name;
        std::vector<int> got = m_out.empty() ? std::vector<int> {} : WinCodes(m_out[0]);
        EXPECT_EQ(c.waits, got) << c.name;
    }
}

TEST_F(ReadyHandTest, HandsWithoutAnOpenMeldAreNeverReady)
{
    HandInfo closed = Waiting(m_make("23m456m789s11z"), { Meld(MELD_CONCEALED_KONG, m_make("9999p")) });
    EXPECT_EQ(2, Ready(&closed));
    EXPECT_TRUE(m_out.empty());
    HandInfo none = Waiting(m_make("23m456m789s11z111p"), {});
    EXPECT_EQ(2, Ready(&none));
}

TEST_F(ReadyHandTest, EveryDiscardOfAFullHandIsTried)
{
    // Sorted: 2 3 4 5 6万 7 8 9条 5饼 1东 1东; only discarding 5饼 leaves a ready hand.
    HandInfo hand = Hand(m_make("5p23m456m789s11z"), { Meld(MELD_PUNG, m_make("999p")) });
    ASSERT_EQ(0, Ready(&hand));
    EXPECT_EQ(11, hand.tileCount);
    ASSERT_EQ(1u, m_out.size());
    EXPECT_EQ(MakeTileCode(2, 4, 1), m_out[0].discardCode);
    EXPECT_EQ((std::vector<int> { Kind(0, 0), Kind(0, 3), Kind(0, 6) }), WinCodes(m_out[0]));
    EXPECT_EQ(3, m_out[0].wins[0].fanTotal);
    // Every discard and kind was put back: the hand stays sorted and a second call agrees.
    for (int i = 1; i < 11; i++)
        EXPECT_LE(hand.tiles[i - 1].type * 16 + hand.tiles[i - 1].rank, hand.tiles[i].type * 16 + hand.tiles[i].rank);
    EXPECT_EQ(MakeTileCode(2, 4, 1), hand.tiles[8].code);
    HandInfo again = hand;
    std::vector<ReadyInfo> second;
    EXPECT_EQ(0, m_judge.GetReadyInfo(&again, &second));
    EXPECT_EQ(0, memcmp(&again, &hand, sizeof(hand)));
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(0, memcmp(&second[0], &m_out[0], sizeof(ReadyInfo)));
}

TEST_F(ReadyHandTest, WildTilesAreNeitherDiscardsNorWinningKinds)
{
    m_judge.SetWildTile(0x421, 0); // 白板
    // Two wild tiles: 白板 as a kind would complete many shapes, and is never listed.
    HandInfo hand = Hand(m_make("3d3d23m456m789s1z"), { Meld(MELD_PUNG, m_make("999p")) });
    ASSERT_EQ(0, Ready(&hand));
    // Sorting put the wild tiles last.
    EXPECT_EQ(4, hand.tiles[9].type);
    EXPECT_EQ(4, hand.tiles[10].type);
    for (const ReadyInfo& r : m_out) {
        EXPECT_NE(4, TileCodeType(r.discardCode)) << std::hex << r.discardCode;
        for (int code : WinCodes(r))
            EXPECT_NE(Kind(4, 2), code);
        EXPECT_GT(r.count, 0);
    }
    // A placeholder discard is never taken for a wild tile either.
    HandInfo waiting = Waiting(m_make("3d23m456m789s1z"), { Meld(MELD_PUNG, m_make("999p")) });
    ASSERT_EQ(0, Ready(&waiting));
    ASSERT_EQ(1u, m_out.size());
    std::vector<int> waits = WinCodes(m_out[0]);
    EXPECT_EQ(waits.end(), std::find(waits.begin(), waits.end(), Kind(4, 2)));
    for (int code : { Kind(0, 0), Kind(0, 3), Kind(3, 0) })
        EXPECT_NE(waits.end(), std::find(waits.begin(), waits.end(), code)) << std::hex << code;
    EXPECT_EQ(waits.end(), std::find(waits.begin(), waits.end(), Kind(2, 0)));
}

// The counts of wild hands keep what they make of the fan lists only while the lists stay.
TEST_F(ReadyHandTest, WildTotalsFollowTheFanListsReadAgain)
{
    m_judge.SetWildTile(0x421, 0); // 白板
    // 中 twice and a wild tile: 8条 or 中 makes a pung of 中 (one point more under fan 61), 6, 7 or 9条 a chow.
    const std::vector<int> waits = { Kind(1, 5), Kind(1, 6), Kind(1, 7), Kind(1, 8), Kind(4, 0) };
    for (const std::string ids : { "47 61", "47", "47 61" }) {
        CTempFanFile file(judgetest::EveryList(ids));
        ASSERT_NE(0, m_judge.LoadFanTree(file.Path()));
        CTileMaker make;
        HandInfo hand = Waiting(make("11d3d123m456m8s"), { Meld(MELD_PUNG, make("999p")) });
        ASSERT_EQ(0, Ready(&hand)) << ids;
        ASSERT_EQ(1u, m_out.size()) << ids;
        EXPECT_EQ(waits, WinCodes(m_out[0])) << ids;
        for (int i = 0; i < m_out[0].count; i++) {
            const int code = m_out[0].wins[i].tileCode;
            const bool pung = code == Kind(1, 7) || code == Kind(4, 0);
            EXPECT_EQ(pung && ids != "47" ? 4 : 3, m_out[0].wins[i].fanTotal) << ids << " " << std::hex << code;
        }
    }
}

TEST_F(ReadyHandTest, MinimumFans)
{
    // Waits 1东 (3 points) and 1中 (a dragon pung: 4 points).
    struct Case {
        const char* name;
        int minFans;
        int flowers;
        int result;
        std::vector<int> listed;
    } cases[] = {
        { "no minimum", 0, 0, 0, { Kind(3, 1), Kind(4, 0) } },
        { "one reaches it", 4, 0, 0, { Kind(4, 0) } },
        { "flowers count against it", 2, 2, 0, { Kind(4, 0) } },
        { "both below", 5, 0, 1, {} },
        { "both below with flowers", 3, 2, 1, {} },
    };
    for (const Case& c : cases) {
        CTileMaker make;
        HandInfo hand = Waiting(make("11d22z123m456s"), { Meld(MELD_PUNG, make("999p")) });
        hand.minFans = c.minFans;
        hand.flowerCount = c.flowers;
        EXPECT_EQ(c.result, Ready(&hand)) << c.name;
        if (c.listed.empty()) {
            EXPECT_TRUE(m_out.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(1u, m_out.size()) << c.name;
        EXPECT_EQ(c.listed, WinCodes(m_out[0])) << c.name;
        for (int i = 0; i < m_out[0].count; i++)
            EXPECT_EQ(m_out[0].wins[i].tileCode == Kind(4, 0) ? 4 : 3, m_out[0].wins[i].fanTotal) << c.name;
    }
}

TEST_F(ReadyHandTest, BadArgumentsAndSizes)
{
    EXPECT_EQ(2, m_judge.GetReadyInfo(nullptr, &m_out));
    HandInfo hand = Waiting(m_make("23m456m789s11z"), { Meld(MELD_PUNG, m_make("999p")) });
    EXPECT_EQ(2, m_judge.GetReadyInfo(&hand, nullptr));
    for (int count : { 0, -3, 17 + 1, 16 + 3 }) {
        HandInfo bad = hand;
        bad.tileCount = count;
        m_out.resize(2);
        EXPECT_EQ(2, Ready(&bad)) << count;
        EXPECT_TRUE(m_out.empty()) << count;
    }
    // 16 tiles without the current one would need a 17th place: still fits; 17 is a full array.
    HandInfo full = hand;
    full.tileCount = 16;
    EXPECT_EQ(2, Ready(&full));
    EXPECT_EQ(17, full.tileCount);
}

// Seeded random hands against a wait finder that adds each kind and asks the oracle.
TEST(ReadyHandOracleTest, WinningKindsMatchTheOracle)
{
    CTempFanFile file(judgetest::EveryList("47 61"));
    CMahJongJudge judge(0);
    judge.Init();
    ASSERT_NE(0, judge.LoadFanTree(file.Path()));
    judgetest::COracle oracle;
    std::mt19937 rng(4711);
    int readyHands = 0;
    int records = 0;
    const int kHands = 1000;
    for (int h = 0; h < kHands; h++) {
        judgetest::CDeck deck(rng);
        int meldCount = 1 + static_cast<int>(rng() % 4);
        std::vector<MeldInfo> melds;
        std::vector<judgetest::Group> exposed;
        bool open = false;
        while (static_cast<int>(melds.size()) < meldCount) {
            int k = deck.Random();
            if (rng() % 3 == 0 && k < 27 && k % 9 <= 6 && deck.Left(k + 1) && deck.Left(k + 2)) {
                std::vector<TileInfo> t;
                for (int i = 0; i < 3; i++)
                    t.push_back(judgetest::KindTile(k + i, deck.Take(k + i)));
                melds.push_back(Meld(MELD_CHOW, t));
                exposed.push_back(judgetest::Group { { k, k + 1, k + 2 }, 3, false });
                open = true;
            } else if (deck.Left(k) >= 3) {
                int type = rng() % 8 == 0 && deck.Left(k) == 4 ? MELD_CONCEALED_KONG : MELD_PUNG;
                std::vector<TileInfo> t;
                for (int i = 0; i < (type == MELD_PUNG ? 3 : 4); i++)
                    t.push_back(judgetest::KindTile(k, deck.Take(k)));
                melds.push_back(Meld(type, t));
                exposed.push_back(judgetest::Group { { k, k, k }, 3, true });
                open |= type == MELD_PUNG;
            }
        }
        // A winning shape of 14 - 3m tiles, then one tile taken out (3n + 1) or swapped (3n + 2).
        int size = 14 - 3 * meldCount;
        std::vector<int> kinds;
        int p = deck.Random();
        if (deck.Left(p) >= 2) {
            deck.Take(p);
            deck.Take(p);
            kinds = { p, p };
        }
        for (int tries = 0; tries < 40 && static_cast<int>(kinds.size()) + 3 <= size; tries++) {
            int s = deck.Random();
            if (rng() % 2 && s < 27 && s % 9 <= 6 && deck.Left(s + 1) && deck.Left(s + 2)) {
                for (int i = 0; i < 3; i++)
                    kinds.push_back(s + i), deck.Take(s + i);
            } else if (deck.Left(s) >= 3) {
                for (int i = 0; i < 3; i++)
                    kinds.push_back(s), deck.Take(s);
            }
        }
        while (static_cast<int>(kinds.size()) < size) {
            int k = deck.Random();
            deck.Take(k);
            kinds.push_back(k);
        }
        std::shuffle(kinds.begin(), kinds.end(), rng);
        bool full = h % 3 == 0;
        if (full) {
            int k = deck.Random();
            deck.Take(k);
            kinds[0] = k;
        } else {
            kinds.pop_back();
        }
        std::vector<TileInfo> tiles;
        int copies[34] = {};
        for (int k : kinds)
            tiles.push_back(judgetest::KindTile(k, 1 + copies[k]++));
        HandInfo hand = full ? Hand(tiles, melds) : Waiting(tiles, melds);
        std::vector<ReadyInfo> out;
        int result = judge.GetReadyInfo(&hand, &out);

        // The oracle's answer for every discard position of the sorted hand.
        std::vector<ReadyInfo> expected;
        int first = full ? 0 : 1;
        int last = full ? hand.tileCount - 1 : 0;
        for (int i = 0; i <= last; i++) {
            int counts[34] = {};
            for (int j = first; j < hand.tileCount; j++) {
                if (j != i || !full)
                    counts[judge.GetKindIndex(&hand.tiles[j])]++;
            }
            ReadyInfo want {};
            want.discardCode = hand.tiles[i].code;
            for (int k = 0; k < 34; k++) {
                counts[k]++;
                if (open && oracle.AnyAccepted(counts, exposed))
                    want.wins[want.count++].tileCode = judge.GetKindEntry(k).code;
                counts[k]--;
            }
            if (want.count > 0)
                expected.push_back(want);
        }
        ASSERT_EQ(expected.size(), out.size()) << "hand " << h;
        for (size_t r = 0; r < out.size(); r++) {
            EXPECT_EQ(expected[r].discardCode, out[r].discardCode) << "hand " << h;
            EXPECT_EQ(WinCodes(expected[r]), WinCodes(out[r])) << "hand " << h << " record " << r;
        }
        EXPECT_EQ(out.empty() ? 2 : 0, result) << "hand " << h;
        readyHands += !out.empty();
        records += static_cast<int>(out.size());
    }
    // The generator must reach ready hands often enough for the check to mean something.
    EXPECT_GT(readyHands, kHands / 5);
    EXPECT_GT(records, readyHands);
}

// A seeded hand near a win: melds from a four-copy wall, a pair and groups for the concealed part,
// then a tile out (13 tiles) or a tile drawn (14), a few tiles swapped, and some tiles made wild.
struct DrawnHand {
    HandInfo hand;
    int wildCode;
};

DrawnHand DrawNearWin(std::mt19937& rng)
{
    for (;;) {
        judgetest::CDeck deck(rng);
        int wildKind = static_cast<int>(rng() % KIND_COUNT);
        int wild = static_cast<int>(rng() % 5);
        int wildCode = wild || rng() % 2 ? judgetest::KindTile(wildKind, 1).code : WILD_NONE;
        std::vector<TileInfo> wilds;
        for (int w = 0; w < wild; w++)
            wilds.push_back(judgetest::KindTile(wildKind, deck.Take(wildKind)));
        auto isWildKind = [&](int k) { return wildCode != WILD_NONE && k == wildKind; };

        const int skipKind = wildCode != WILD_NONE ? wildKind : -1;
        int meldCount = static_cast<int>(rng() % 5);
        std::vector<MeldInfo> melds = judgetest::DrawMelds(deck, rng, meldCount, skipKind);
        if (static_cast<int>(melds.size()) < meldCount)
            continue;

        bool full = rng() % 2;
        int size = 14 - 3 * meldCount;
        std::vector<TileInfo> tiles = judgetest::DrawGroups(deck, rng, size, skipKind);
        std::shuffle(tiles.begin(), tiles.end(), rng);
        if (!full)
            tiles.pop_back();
        for (int swaps = static_cast<int>(rng() % 3); swaps > 0; swaps--) {
            int k = deck.Random();
            if (!isWildKind(k))
                tiles[rng() % tiles.size()] = judgetest::KindTile(k, deck.Take(k));
        }
        if (static_cast<int>(tiles.size()) < wild)
            continue;
        for (int w = 0; w < wild; w++)
            tiles[w] = wilds[w];
        std::shuffle(tiles.begin(), tiles.end(), rng);
        // Now and then a tile whose code carries the copy the kind table uses.
        if (rng() % 25 == 0)
            tiles[rng() % tiles.size()].code |= 0xF;

        DrawnHand d;
        d.wildCode = wildCode;
        d.hand = full ? Hand(tiles, melds) : Waiting(tiles, melds);
        static const int kMinFans[] = { 0, 0, 0, 1, 8, 30 };
        d.hand.minFans = kMinFans[rng() % 6];
        d.hand.flowerCount = static_cast<int>(rng() % 3);
        for (int f = 0; f < d.hand.flowerCount; f++)
            d.hand.flowers[f] = TileInfo { MakeTileCode(TILE_TYPE_FLOWER, f, 1), TILE_TYPE_FLOWER, f };
        static const int kFlags[] = { 0, WIN_SELF_DRAWN, WIN_LAST_OF_KIND, WIN_SELF_DRAWN | WIN_WALL_EXHAUSTED,
            WIN_READY, WIN_AFTER_KONG_DRAW };
        d.hand.winFlags = kFlags[rng() % 6];
        d.hand.prevailingWindCode = 0x300 + 16 * static_cast<int>(rng() % 4);
        d.hand.seatWindCode = 0x300 + 16 * static_cast<int>(rng() % 4);
        return d;
    }
}

// The wait search against every kind evaluated, on every fan the fan-order file can name.
TEST(ReadyHandDifferentialTest, SearchGivesTheRecordsOfEveryKindEvaluated)
{
    CTempFanFile file(judgetest::EveryFanIdList());
    CMahJongJudge judge(0);
    judge.Init();
    ASSERT_NE(0, judge.LoadFanTree(file.Path()));
    std::mt19937 rng(52);
    int results[3] = {};
    int wildReady = 0;
    int fullReady = 0;
    std::vector<ReadyInfo> fast;
    std::vector<ReadyInfo> plain;
    const int kHands = 3000;
    for (int h = 0; h < kHands; h++) {
        DrawnHand d = DrawNearWin(rng);
        judge.SetWildTile(d.wildCode, 0);
        HandInfo a = d.hand;
        HandInfo b = d.hand;
        int got = judge.GetReadyInfo(&a, &fast);
        int want = judgetest::PlainReadyInfo(judge, &b, &plain);
        ASSERT_EQ(want, got) << "hand " << h;
        ASSERT_EQ(0, memcmp(&a, &b, sizeof(a))) << "hand " << h;
        ASSERT_EQ("", judgetest::FirstDifference(plain, fast)) << "hand " << h;
        results[got]++;
        int wild = 0;
        for (int i = 0; i < a.tileCount; i++)
            wild += judge.IsWild(&a.tiles[i]);
        wildReady += got == 0 && wild > 0;
        fullReady += got == 0 && d.hand.tileCount % 3 == 2;
    }
    // Enough of each answer, with and without wild tiles and for both sizes, to mean something.
    EXPECT_GT(results[0], kHands / 5);
    EXPECT_GT(results[1], kHands / 100);
    EXPECT_GT(results[2], kHands / 5);
    EXPECT_GT(wildReady, kHands / 10);
    EXPECT_GT(fullReady, kHands / 10);
}

} // namespace
