// Evaluations built from a short text, for running one evaluator at a time.
#pragma once

#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace judgetest {

// Groups separated by spaces: "c123m" chow, "p111m" pung, "e1111m" exposed kong, "k1111m" concealed
// kong, a bare "55m" the pair. Groups before a "|" are the hand's own melds, the others the
// decomposition's concealed groups. A "*" after a digit marks the winning tile (tiles[0]);
// without one the pair's second tile is the winning tile.
struct EvalRow {
    int id;
    const char* hand;
    int expect;
    std::vector<int> cleared; // flags the evaluator clears, in any order
    int flags = 0; // WinFlags
    std::vector<int> counted = {}; // fans already counted earlier in the list
    const char* note = "";
    int wild = 0; // kind code of the wild tile, 0 for none
};

// A kind code, as the wild indicator gives it.
inline int Kind(int type, int rank) { return MakeTileCode(type, rank, 0xF); }

class CFanEvalFixture : public ::testing::Test {
protected:
    void SetUp() override { m_judge.Init(); }

    EvalResult Prepare(const std::string& text)
    {
        // Fresh copy numbers: a copy above 15 would spill into the rank.
        m_make = CTileMaker();
        EvalResult r;
        memset(&r, 0, sizeof(r));
        memset(&m_hand, 0, sizeof(m_hand));
        m_hand.prevailingWindCode = 0x300;
        m_hand.seatWindCode = 0x300;
        std::vector<MeldInfo> groups;
        std::vector<std::vector<bool>> marks;
        int melds = -1;
        std::istringstream in(text);
        std::string token;
        while (in >> token) {
            if (token == "|") {
                melds = static_cast<int>(groups.size());
                continue;
            }
            int type = MELD_PAIR;
            size_t at = 0;
            if (std::isalpha(static_cast<unsigned char>(token[0]))) {
                type = token[0] == 'c' ? MELD_CHOW
                    : token[0] == 'p'  ? MELD_PUNG
                    : token[0] == 'e'  ? MELD_EXPOSED_KONG
                    : token[0] == 'k'  ? MELD_CONCEALED_KONG
                                       : MELD_NONE;
                at = 1;
            }
            std::vector<bool> marked;
            std::string plain;
            for (size_t i = at; i < token.size(); i++) {
                if (token[i] == '*')
                    marked.back() = true;
                else {
                    plain += token[i];
                    if (std::isdigit(static_cast<unsigned char>(token[i])))
                        marked.push_back(false);
                }
            }
            groups.push_back(Meld(type, m_make(plain)));
            marks.push_back(marked);
        }
        if (melds < 0)
            melds = 0;
        for (size_t i = 0; i < groups.size() && i < HAND_MAX_MELDS; i++)
            r.groups[i] = groups[i];
        r.groupCount = static_cast<int>(groups.size());
        r.meldCount = melds;
        m_hand.meldCount = melds;
        for (int i = 0; i < melds; i++) {
            m_hand.melds[i] = groups[i];
            m_hand.exposedKongCount += groups[i].type == MELD_EXPOSED_KONG;
            m_hand.concealedKongCount += groups[i].type == MELD_CONCEALED_KONG;
        }
        // The winning tile first, then the other concealed tiles.
        std::vector<TileInfo> concealed;
        TileInfo win {};
        bool found = false;
        for (size_t g = melds; g < groups.size(); g++) {
            int n = groups[g].type == MELD_PAIR ? 2 : (groups[g].type >= MELD_EXPOSED_KONG ? 4 : 3);
            for (int j = 0; j < n && j < static_cast<int>(marks[g].size()); j++) {
                if (marks[g][j] && !found) {
                    win = groups[g].tiles[j];
                    found = true;
                } else {
                    concealed.push_back(groups[g].tiles[j]);
                }
            }
        }
        if (!found && groups.size() >= 5 && groups[4].type == MELD_PAIR) {
            win = groups[4].tiles[1];
            concealed.erase(std::find_if(
                concealed.begin(), concealed.end(), [&](const TileInfo& t) { return t.code == win.code; }));
            found = true;
        }
        if (found)
            concealed.insert(concealed.begin(), win);
        for (size_t i = 0; i < concealed.size() && i < HAND_MAX_TILES; i++)
            m_hand.tiles[i] = concealed[i];
        m_hand.tileCount = static_cast<int>(std::min<size_t>(concealed.size(), HAND_MAX_TILES));
        m_judge.m_pHand = &m_hand;
        return r;
    }

    // Every flag set, the evaluator run; the ids whose flags it cleared.
    int Run(int id, EvalResult* r, std::vector<int>* cleared)
    {
        memset(m_judge.m_abCountable, 1, sizeof(m_judge.m_abCountable));
        int v = m_judge.RunEvaluator(id, r);
        cleared->clear();
        for (int i = 0; i < FAN_SLOTS; i++) {
            if (!m_judge.m_abCountable[i])
                cleared->push_back(i);
        }
        return v;
    }

    void Check(const EvalRow& row)
    {
        EvalResult r = Prepare(row.hand);
        m_hand.winFlags = row.flags;
        m_judge.SetWildTile(row.wild ? row.wild : WILD_NONE, 0);
        for (int id : row.counted)
            r.fanCount[id] = 1;
        std::vector<int> cleared;
        int v = Run(row.id, &r, &cleared);
        std::vector<int> want = row.cleared;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(row.expect, v) << "fan " << row.id << ": " << row.hand << " " << row.note;
        EXPECT_EQ(want, cleared) << "fan " << row.id << ": " << row.hand << " " << row.note;
    }

    // The counting loop's walk over a list, from every flag set, so that fans no count can reach
    // show how their clears act on the fans after them.
    void Walk(const std::vector<int>& ids, EvalResult* r)
    {
        memset(m_judge.m_abCountable, 1, sizeof(m_judge.m_abCountable));
        memset(r->fanCount, 0, sizeof(r->fanCount));
        r->fanTotal = 0;
        for (int id : ids) {
            if (!m_judge.m_abCountable[id])
                continue;
            int b = m_judge.RunEvaluator(id, r);
            if (b != 0) {
                r->fanCount[id] = b;
                r->fanTotal += b * m_judge.GetFanEntry(id).points;
            }
        }
    }

    void CheckAll(const std::vector<EvalRow>& rows)
    {
        for (const EvalRow& row : rows)
            Check(row);
    }

    CMahJongJudge m_judge { 0 };
    CTileMaker m_make;
    HandInfo m_hand;
};

} // namespace judgetest
