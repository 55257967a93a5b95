// Small builders for judge tests: tiles from short strings, hands and evaluation records.
#pragma once

#include "rules/MahJongJudge.h"
#include "rules/MahJongTile.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace judgetest {

// "123m 55s 9p 11z 3d": digits then the type letter (m, s, p suits; z winds 1-4; d dragons 1-3).
// Copies count up per kind so that every code is distinct.
class CTileMaker {
public:
    std::vector<TileInfo> operator()(const std::string& text)
    {
        std::vector<TileInfo> out;
        std::string digits;
        for (char c : text) {
            if (c >= '0' && c <= '9') {
                digits += c;
                continue;
            }
            int type = c == 'm' ? 0 : c == 's' ? 1 : c == 'p' ? 2 : c == 'z' ? 3 : c == 'd' ? 4 : -1;
            if (type < 0)
                continue;
            for (char d : digits)
                out.push_back(Make(type, d - '1'));
            digits.clear();
        }
        return out;
    }
    TileInfo Make(int type, int rank)
    {
        int copy = ++m_copies[type * 16 + rank];
        return TileInfo { MakeTileCode(type, rank, copy), type, rank };
    }

private:
    std::map<int, int> m_copies;
};

inline MeldInfo Meld(int type, const std::vector<TileInfo>& tiles)
{
    MeldInfo m;
    memset(&m, 0, sizeof(m));
    for (size_t i = 0; i < tiles.size() && i < 4; i++)
        m.tiles[i] = tiles[i];
    m.type = type;
    return m;
}

// concealed[0] becomes tiles[0], the current tile.
inline HandInfo Hand(const std::vector<TileInfo>& concealed, const std::vector<MeldInfo>& melds = {})
{
    HandInfo h;
    memset(&h, 0, sizeof(h));
    for (size_t i = 0; i < concealed.size() && i < 17; i++)
        h.tiles[i] = concealed[i];
    h.tileCount = static_cast<int>(concealed.size());
    for (size_t i = 0; i < melds.size() && i < 6; i++) {
        h.melds[i] = melds[i];
        if (melds[i].type == MELD_EXPOSED_KONG)
            h.exposedKongCount++;
        if (melds[i].type == MELD_CONCEALED_KONG)
            h.concealedKongCount++;
    }
    h.meldCount = static_cast<int>(melds.size());
    h.prevailingWindCode = 0x300;
    h.seatWindCode = 0x300;
    return h;
}

inline std::vector<TileInfo> Concat(std::vector<TileInfo> a, const std::vector<TileInfo>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A fan-order file in a temporary folder, removed at the end.
class CTempFanFile {
public:
    explicit CTempFanFile(const std::string& text)
    {
        char tmpl[] = "/tmp/tavk_fans_XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_path = m_dir + "/fans.dat";
        Write(text);
    }
    ~CTempFanFile()
    {
        std::remove(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    void Write(const std::string& text)
    {
        // A fresh name each time keeps the host's parsed copy from standing in for the new text.
        FILE* f = fopen(m_path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    const char* Path() const { return m_path.c_str(); }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_path;
};

// Every mode and colour given the same list.
inline std::string EveryList(const std::string& ids)
{
    std::string text = "[Info]\nVersion=1\n";
    for (int mode = 0; mode < 9; mode++) {
        text += "[mode" + std::to_string(mode) + "]\n";
        for (int colour = 0; colour < 6; colour++)
            text += "color" + std::to_string(colour) + "=" + ids + "\n";
    }
    return text;
}

// Every fan id in every list: the longest lists a server sends.
inline std::string EveryFanIdList()
{
    std::string ids;
    for (int id = 0; id <= FAN_ID_MAX; id++)
        ids += std::to_string(id) + " ";
    return EveryList(ids);
}

// Ready hands the plain way: for every discard, every kind but the wild one through Evaluate, each
// win weighed against minFans with fan 92's points and the flowers taken off.
inline int PlainReadyInfo(CMahJongJudge& judge, HandInfo* pHand, std::vector<ReadyInfo>* pOut)
{
    pOut->clear();
    int n = pHand->tileCount;
    TileInfo* tiles = pHand->tiles;
    int last = 0;
    if (n % 3 == 1) {
        judge.SortTiles(tiles + 1, n);
        tiles[0] = TileInfo { TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER, TILE_READY_PLACEHOLDER };
        pHand->tileCount = n + 1;
    } else {
        judge.SortTiles(tiles, n);
        last = n - 1;
    }
    bool below = false;
    EvalResult result;
    for (int i = 0; i <= last; i++) {
        if (judge.IsWild(&tiles[i]))
            continue;
        ReadyInfo info {};
        info.discardCode = tiles[i].code;
        TileInfo first = tiles[0];
        TileInfo aside = tiles[i];
        tiles[i] = first;
        for (int k = 0; k < KIND_COUNT; k++) {
            const TileInfo& kind = judge.GetKindEntry(k);
            if (judge.IsWildKind(kind.type, kind.rank))
                continue;
            tiles[0] = kind;
            if (judge.Evaluate(pHand, &result) != 0)
                continue;
            long long x = static_cast<long long>(result.fanTotal)
                - static_cast<long long>(judge.GetFanEntry(92).points) * result.fanCount[92] - pHand->flowerCount;
            if (x < pHand->minFans) {
                below = true;
                continue;
            }
            info.wins[info.count].tileCode = kind.code;
            info.wins[info.count].fanTotal = result.fanTotal;
            info.count++;
        }
        tiles[0] = first;
        tiles[i] = aside;
        if (info.count > 0)
            pOut->push_back(info);
    }
    return !pOut->empty() ? 0 : below ? 1 : 2;
}

// The first place where two lists of ready records differ, in words, or "" when they do not.
inline std::string FirstDifference(const std::vector<ReadyInfo>& want, const std::vector<ReadyInfo>& got)
{
    if (want.size() != got.size())
        return "records " + std::to_string(want.size()) + " against " + std::to_string(got.size());
    for (size_t r = 0; r < want.size(); r++) {
        const std::string at = "record " + std::to_string(r) + ": ";
        if (want[r].discardCode != got[r].discardCode)
            return at + "discard " + std::to_string(want[r].discardCode) + " against "
                + std::to_string(got[r].discardCode);
        if (want[r].count != got[r].count)
            return at + "wins " + std::to_string(want[r].count) + " against " + std::to_string(got[r].count);
        for (int w = 0; w < want[r].count; w++) {
            const ReadyWin& a = want[r].wins[w];
            const ReadyWin& b = got[r].wins[w];
            if (a.tileCode != b.tileCode || a.fanTotal != b.fanTotal)
                return at + "win " + std::to_string(w) + " " + std::to_string(a.tileCode) + "/"
                    + std::to_string(a.fanTotal) + " against " + std::to_string(b.tileCode) + "/"
                    + std::to_string(b.fanTotal);
        }
    }
    return "";
}

} // namespace judgetest
