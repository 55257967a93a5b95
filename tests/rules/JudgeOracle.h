// An independent backtracking decomposer for judge tests (each wild tile may stand for any tile
// that a group lacks; no fans are scored) and a seeded deck of the 34 kinds.
#pragma once

#include "rules/MahJongJudge.h"
#include "rules/MahJongTile.h"

#include "JudgeTestUtil.h"

#include <random>
#include <vector>

namespace judgetest {

inline bool IsSuit(int k) { return k < 27; }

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

inline TileInfo KindTile(int k, int copy)
{
    int type = k < 27 ? k / 9 : (k < 31 ? 3 : 4);
    int rank = k < 27 ? k % 9 : (k < 31 ? k - 27 : k - 31);
    return TileInfo { MakeTileCode(type, rank, copy), type, rank };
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

// Exposed melds from the deck, none holding skipKind (-1: none), a kong now and then: fewer than
// asked for when the deck runs short of groups.
inline std::vector<MeldInfo> DrawMelds(CDeck& deck, std::mt19937& rng, int count, int skipKind)
{
    std::vector<MeldInfo> melds;
    for (int tries = 0; tries < 50 && static_cast<int>(melds.size()) < count; tries++) {
        const int k = deck.Random();
        if (k == skipKind)
            continue;
        std::vector<TileInfo> t;
        if (rng() % 2 && k < 27 && k % 9 <= 6 && deck.Left(k + 1) && deck.Left(k + 2) && k + 1 != skipKind
            && k + 2 != skipKind) {
            for (int i = 0; i < 3; i++)
                t.push_back(KindTile(k + i, deck.Take(k + i)));
            melds.push_back(Meld(MELD_CHOW, t));
        } else if (deck.Left(k) >= 3) {
            int type = MELD_PUNG;
            if (deck.Left(k) == 4 && rng() % 4 == 0)
                type = rng() % 2 ? MELD_EXPOSED_KONG : MELD_CONCEALED_KONG;
            for (int i = 0; i < (type == MELD_PUNG ? 3 : 4); i++)
                t.push_back(KindTile(k, deck.Take(k)));
            melds.push_back(Meld(type, t));
        }
    }
    return melds;
}

// A pair and groups from the deck, none of skipKind, then single tiles up to size (or a few past it,
// when the last group does not fit).
inline std::vector<TileInfo> DrawGroups(CDeck& deck, std::mt19937& rng, int size, int skipKind)
{
    std::vector<TileInfo> tiles;
    auto take = [&](int k) { tiles.push_back(KindTile(k, deck.Take(k))); };
    for (int tries = 0; tries < 60 && static_cast<int>(tiles.size()) < size; tries++) {
        const int k = deck.Random();
        if (k == skipKind)
            continue;
        if (tiles.empty()) {
            if (deck.Left(k) >= 2)
                take(k), take(k);
        } else if (rng() % 2 && k < 27 && k % 9 <= 6 && deck.Left(k + 1) && deck.Left(k + 2) && k + 1 != skipKind
            && k + 2 != skipKind) {
            take(k), take(k + 1), take(k + 2);
        } else if (deck.Left(k) >= 3) {
            take(k), take(k), take(k);
        }
    }
    while (static_cast<int>(tiles.size()) < size) {
        const int k = deck.Random();
        if (k != skipKind)
            take(k);
    }
    return tiles;
}

} // namespace judgetest
