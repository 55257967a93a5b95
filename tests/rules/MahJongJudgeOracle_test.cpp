// The judge against an independent backtracking decomposer: each wild tile may stand for any
// tile that a group lacks; no fans are scored.
#include "rules/MahJongJudge.h"

#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

bool IsSuit(int k) { return k < 27; }

// The kinds of one group, for the acceptance rule.
struct Group {
    int kinds[3];
    int n;
    bool pungLike;
};

class COracle {
public:
    // Whether counts (34 kinds) and wild tiles split into one pair and melds.
    bool CanPartition(int* c, int wild)
    {
        for (int k = 0; k < 34; k++) {
            if (c[k] >= 2) {
                c[k] -= 2;
                bool ok = Melds(c, wild);
                c[k] += 2;
                if (ok)
                    return true;
            }
            if (c[k] >= 1 && wild >= 1) {
                c[k]--;
                bool ok = Melds(c, wild - 1);
                c[k]++;
                if (ok)
                    return true;
            }
        }
        return wild >= 2 && Melds(c, wild - 2);
    }

    // Without wild tiles: whether some partition, with the exposed groups, passes the acceptance rule.
    bool AnyAccepted(int* c, const std::vector<Group>& exposed)
    {
        m_groups = exposed;
        for (int k = 0; k < 34; k++) {
            if (c[k] < 2)
                continue;
            c[k] -= 2;
            m_groups.push_back(Group { { k, k, 0 }, 2, false });
            bool ok = AcceptedMelds(c);
            m_groups.pop_back();
            c[k] += 2;
            if (ok)
                return true;
        }
        return false;
    }

private:
    bool Melds(int* c, int wild)
    {
        int k = 0;
        while (k < 34 && c[k] == 0)
            k++;
        if (k == 34)
            return wild % 3 == 0;
        // A pung of k from one to three natural tiles.
        for (int used = 1; used <= 3 && used <= c[k]; used++) {
            if (3 - used > wild)
                continue;
            c[k] -= used;
            bool ok = Melds(c, wild - (3 - used));
            c[k] += used;
            if (ok)
                return true;
        }
        if (!IsSuit(k))
            return false;
        int rank = k % 9;
        for (int p = 0; p < 3; p++) {
            int start = rank - p;
            if (start < 0 || start > 6)
                continue;
            int base = k - p;
            // Every other place of the chow is a natural tile or a wild one, in every combination.
            for (int mask = 0; mask < 4; mask++) {
                int need = 0;
                bool ok = true;
                int others[2];
                int n = 0;
                for (int q = 0; q < 3; q++)
                    if (q != p)
                        others[n++] = q;
                for (int i = 0; i < 2; i++) {
                    bool natural = mask & (1 << i);
                    if (natural && c[base + others[i]] == 0)
                        ok = false;
                    if (!natural)
                        need++;
                }
                if (!ok || need > wild)
                    continue;
                c[k]--;
                for (int i = 0; i < 2; i++)
                    if (mask & (1 << i))
                        c[base + others[i]]--;
                bool found = Melds(c, wild - need);
                c[k]++;
                for (int i = 0; i < 2; i++)
                    if (mask & (1 << i))
                        c[base + others[i]]++;
                if (found)
                    return true;
            }
        }
        return false;
    }

    bool AcceptedMelds(int* c)
    {
        int k = 0;
        while (k < 34 && c[k] == 0)
            k++;
        if (k == 34)
            return Accepts();
        if (c[k] >= 3) {
            c[k] -= 3;
            m_groups.push_back(Group { { k, k, k }, 3, true });
            bool ok = AcceptedMelds(c);
            m_groups.pop_back();
            c[k] += 3;
            if (ok)
                return true;
        }
        if (IsSuit(k) && k % 9 <= 6 && c[k + 1] > 0 && c[k + 2] > 0) {
            c[k]--;
            c[k + 1]--;
            c[k + 2]--;
            m_groups.push_back(Group { { k, k + 1, k + 2 }, 3, false });
            bool ok = AcceptedMelds(c);
            m_groups.pop_back();
            c[k]++;
            c[k + 1]++;
            c[k + 2]++;
            if (ok)
                return true;
        }
        return false;
    }

    bool Accepts() const
    {
        bool suit[3] = {};
        bool pungOrDragon = false;
        bool terminalOrHonour = false;
        for (const Group& g : m_groups) {
            pungOrDragon |= g.pungLike;
            for (int i = 0; i < g.n; i++) {
                int k = g.kinds[i];
                if (IsSuit(k)) {
                    suit[k / 9] = true;
                    terminalOrHonour |= k % 9 == 0 || k % 9 == 8;
                } else {
                    terminalOrHonour = true;
                    pungOrDragon |= k >= 31;
                }
            }
        }
        return suit[0] && suit[1] && suit[2] && pungOrDragon && terminalOrHonour;
    }

    std::vector<Group> m_groups;
};

TileInfo KindTile(int k, int copy)
{
    int type = k < 27 ? k / 9 : (k < 31 ? 3 : 4);
    int rank = k < 27 ? k % 9 : (k < 31 ? k - 27 : k - 31);
    return TileInfo { MakeTileCode(type, rank, copy), type, rank };
}

// Every one-suit concealed part of 2, 5, 8, 11 and 14 tiles with 0 to 4 wild tiles (白板).
TEST(JudgeOracleTest, EveryOneSuitPartWithWildTiles)
{
    CMahJongJudge judge(0);
    judge.Init();
    judge.SetWildTile(0x421, 0);
    COracle oracle;
    long cases = 0;
    long wins = 0;
    int c[9] = {};
    for (;;) {
        int naturals = 0;
        for (int v : c)
            naturals += v;
        for (int wild = 0; wild <= 4; wild++) {
            int size = naturals + wild;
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
        int i = 0;
        while (i < 9 && c[i] == 4)
            c[i++] = 0;
        if (i == 9)
            break;
        c[i]++;
    }
    EXPECT_EQ(505682, cases);
    EXPECT_GT(wins, 1000);
}

class CDeck {
public:
    explicit CDeck(std::mt19937& rng)
        : m_rng(rng)
    {
        for (int& v : m_left)
            v = 4;
    }
    int Take(int k)
    {
        if (k < 0 || k >= 34 || m_left[k] == 0)
            return 0;
        return 5 - m_left[k]--;
    }
    int Random()
    {
        for (;;) {
            int k = static_cast<int>(m_rng() % 34);
            if (m_left[k] > 0)
                return k;
        }
    }
    int Left(int k) const { return m_left[k]; }

private:
    std::mt19937& m_rng;
    int m_left[34];
};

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
        bool expected = open && oracle.AnyAccepted(counts, exposed);
        EvalResult result;
        int got = judge.Evaluate(&hand, &result);
        ASSERT_EQ(expected ? 0 : 2, got) << "hand " << h;
        wins += expected;
    }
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
        for (int i = 0; i < 4; i++)
            deck.Take(wildKind);
        int counts[34] = {};
        // Mostly a few neighbouring kinds, so that many parts do split.
        int centre = deck.Random();
        while (static_cast<int>(tiles.size()) < size) {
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
