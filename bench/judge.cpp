// The judge on the hands the client meets when the server asks it to act: win evaluation,
// ready-hand analysis and the claim finder. Fan lists name every fan id, the longest a server sends.
#include "rules/MahJongJudge.h"
#include "rules/MahJongTile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kWildCode = 0x421; // 白板

// "123m 55s 9p 11z 3d 4w": digits then the type (m, s, p suits; z winds; d dragons); "w" alone is one wild tile.
class CTiles {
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
            if (c == 'w') {
                out.push_back(Make(4, 2));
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

private:
    TileInfo Make(int type, int rank)
    {
        int copy = ++m_copies[type * 16 + rank];
        return TileInfo { MakeTileCode(type, rank, copy), type, rank };
    }
    std::map<int, int> m_copies;
};

MeldInfo Meld(int type, const std::vector<TileInfo>& tiles)
{
    MeldInfo m;
    memset(&m, 0, sizeof(m));
    for (size_t i = 0; i < tiles.size() && i < 4; i++)
        m.tiles[i] = tiles[i];
    m.type = type;
    return m;
}

// first: index of the first concealed tile (1 for a hand without its current tile).
HandInfo Hand(const std::vector<TileInfo>& concealed, const std::vector<MeldInfo>& melds, int first = 0)
{
    HandInfo h;
    memset(&h, 0, sizeof(h));
    for (size_t i = 0; i < concealed.size(); i++)
        h.tiles[first + i] = concealed[i];
    h.tileCount = static_cast<int>(concealed.size());
    for (size_t i = 0; i < melds.size(); i++)
        h.melds[i] = melds[i];
    h.meldCount = static_cast<int>(melds.size());
    h.prevailingWindCode = 0x300;
    h.seatWindCode = 0x310;
    return h;
}

class CJudgeFixture {
public:
    CJudgeFixture()
        : m_judge(0)
    {
        char dir[] = "/tmp/tavk_bench_XXXXXX";
        m_dir = mkdtemp(dir);
        m_path = m_dir + "/fans.dat";
        std::string ids;
        for (int id = 0; id <= FAN_ID_MAX; id++)
            ids += std::to_string(id) + " ";
        std::string text = "[Info]\nVersion=1\n";
        for (int mode = 0; mode < FAN_LIST_MODES; mode++) {
            text += "[mode" + std::to_string(mode) + "]\n";
            for (int colour = 0; colour < FAN_LIST_COLOURS; colour++)
                text += "color" + std::to_string(colour) + "=" + ids + "\n";
        }
        FILE* f = fopen(m_path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        m_judge.Init();
        m_judge.LoadFanTree(m_path.c_str());
    }
    ~CJudgeFixture()
    {
        remove(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    CMahJongJudge& Judge() { return m_judge; }

private:
    CMahJongJudge m_judge;
    std::string m_dir;
    std::string m_path;
};

CJudgeFixture& Fixture()
{
    static CJudgeFixture s_fixture;
    return s_fixture;
}

// A winning hand: an exposed pung of 9饼 and 11 concealed tiles, `wild` of them wild.
HandInfo WinningHand(int wild)
{
    static const char* const hands[]
        = { "3m12m456s789s11z", "w12m456s789s11z", "w12m456s7w9s11z", "", "w12m4w6s7w9s1wz" };
    CTiles t;
    return Hand(t(hands[wild]), { Meld(MELD_PUNG, t("999p")) });
}

void BM_Evaluate(benchmark::State& state)
{
    CMahJongJudge& judge = Fixture().Judge();
    int wild = static_cast<int>(state.range(0));
    judge.SetWildTile(wild ? kWildCode : WILD_NONE, 0);
    HandInfo hand = WinningHand(wild);
    EvalResult result;
    if (judge.Evaluate(&hand, &result) != 0)
        state.SkipWithError("not a winning hand");
    for (auto _ : state) {
        benchmark::DoNotOptimize(judge.Evaluate(&hand, &result));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Evaluate)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void RunReady(benchmark::State& state, const HandInfo& hand, int wildCode)
{
    CMahJongJudge& judge = Fixture().Judge();
    judge.SetWildTile(wildCode, 0);
    std::vector<ReadyInfo> out;
    HandInfo work = hand;
    int code = judge.GetReadyInfo(&work, &out);
    size_t wins = 0;
    for (const ReadyInfo& r : out)
        wins += r.count;
    state.counters["discards"] = static_cast<double>(out.size());
    state.counters["wins"] = static_cast<double>(wins);
    state.counters["result"] = code;
    for (auto _ : state) {
        work = hand;
        benchmark::DoNotOptimize(judge.GetReadyInfo(&work, &out));
        benchmark::ClobberMemory();
    }
}

// Ten concealed tiles and a pung, without the current tile: waits on 1万 and 4万 (and 7万).
void BM_GetReadyInfo_3n1(benchmark::State& state)
{
    CTiles t;
    RunReady(state, Hand(t("23m456m789s11z"), { Meld(MELD_PUNG, t("999p")) }, 1), WILD_NONE);
}
BENCHMARK(BM_GetReadyInfo_3n1)->Unit(benchmark::kMicrosecond);

// Eleven concealed tiles with the one just drawn and a pung, no wild tile.
void BM_GetReadyInfo_3n2(benchmark::State& state)
{
    CTiles t;
    RunReady(state, Hand(t("5p23m456m789s11z"), { Meld(MELD_PUNG, t("999p")) }), WILD_NONE);
}
BENCHMARK(BM_GetReadyInfo_3n2)->Unit(benchmark::kMicrosecond);

// 3333-44-5 of one suit with four wild tiles and a pung: every discard and kind splits many ways.
void BM_GetReadyInfo_Worst(benchmark::State& state)
{
    CTiles t;
    RunReady(state, Hand(t("3333m44m5mwwww"), { Meld(MELD_PUNG, t("999p")) }), kWildCode);
}
BENCHMARK(BM_GetReadyInfo_Worst)->Unit(benchmark::kMillisecond);

// Seeded hand sets of the kinds the table meets, drawn from a wall of four copies a kind and built
// once, outside the timed loops. No wild tile; one or two exposed melds (chows and pungs).
class CWall {
public:
    explicit CWall(std::mt19937& rng)
        : m_rng(rng)
    {
        for (int& n : m_left)
            n = 4;
    }
    int Left(int k) const { return k >= 0 && k < KIND_COUNT ? m_left[k] : 0; }
    int RandomKind()
    {
        for (;;) {
            int k = static_cast<int>(m_rng() % KIND_COUNT);
            if (m_left[k] > 0)
                return k;
        }
    }
    TileInfo Take(int k)
    {
        int copy = 5 - m_left[k]--;
        int type = k < 27 ? k / 9 : k < 31 ? 3 : 4;
        int rank = k < 27 ? k % 9 : k < 31 ? k - 27 : k - 31;
        return TileInfo { MakeTileCode(type, rank, copy), type, rank };
    }
    void Put(const TileInfo& t) { m_left[CMahJongJudge::GetKindIndex(&t)]++; }

private:
    std::mt19937& m_rng;
    int m_left[KIND_COUNT];
};

bool IsChowStart(int k) { return k < 27 && k % 9 <= 6; }

// A chow or a pung from the wall into out (tiles) or false when the wall cannot give it.
bool TakeGroup(CWall& wall, std::mt19937& rng, std::vector<TileInfo>* out, int* pType)
{
    int k = wall.RandomKind();
    if (rng() % 2 && IsChowStart(k) && wall.Left(k + 1) && wall.Left(k + 2)) {
        for (int i = 0; i < 3; i++)
            out->push_back(wall.Take(k + i));
        *pType = MELD_CHOW;
        return true;
    }
    if (wall.Left(k) < 3)
        return false;
    for (int i = 0; i < 3; i++)
        out->push_back(wall.Take(k));
    *pType = MELD_PUNG;
    return true;
}

// The exposed melds and a complete concealed shape (a pair and chows or pungs) of a hand.
struct Shape {
    std::vector<MeldInfo> melds;
    std::vector<TileInfo> tiles;
};

Shape DrawShape(CWall& wall, std::mt19937& rng, int meldCount)
{
    Shape s;
    while (static_cast<int>(s.melds.size()) < meldCount) {
        std::vector<TileInfo> t;
        int type = 0;
        if (TakeGroup(wall, rng, &t, &type))
            s.melds.push_back(Meld(type, t));
    }
    for (;;) {
        int k = wall.RandomKind();
        if (wall.Left(k) >= 2) {
            s.tiles.push_back(wall.Take(k));
            s.tiles.push_back(wall.Take(k));
            break;
        }
    }
    while (static_cast<int>(s.tiles.size()) < 14 - 3 * meldCount) {
        int type = 0;
        TakeGroup(wall, rng, &s.tiles, &type);
    }
    std::shuffle(s.tiles.begin(), s.tiles.end(), rng);
    return s;
}

enum HandSetKind {
    SET_WINNING_14,
    SET_NOT_WINNING_14,
    SET_READY_13,
    SET_NOT_READY_13,
    SET_DISCARD_14,
};

// 256 hands of one kind; 13-tile hands come without their current tile (tiles[1] onward).
const std::vector<HandInfo>& HandSet(int kind, int meldCount)
{
    static std::map<int, std::vector<HandInfo>> s_sets;
    std::vector<HandInfo>& set = s_sets[kind * 16 + meldCount];
    if (!set.empty())
        return set;
    CMahJongJudge& judge = Fixture().Judge();
    judge.SetWildTile(WILD_NONE, 0);
    std::mt19937 rng(1000 + kind * 16 + meldCount);
    EvalResult result;
    std::vector<ReadyInfo> out;
    while (set.size() < 256) {
        CWall wall(rng);
        Shape s = DrawShape(wall, rng, meldCount);
        HandInfo hand;
        if (kind == SET_NOT_WINNING_14) {
            // Tiles straight from the wall.
            for (const TileInfo& t : s.tiles)
                wall.Put(t);
            s.tiles.clear();
            while (static_cast<int>(s.tiles.size()) < 14 - 3 * meldCount)
                s.tiles.push_back(wall.Take(wall.RandomKind()));
        }
        if (kind == SET_WINNING_14 || kind == SET_NOT_WINNING_14) {
            hand = Hand(s.tiles, s.melds);
            int code = judge.Evaluate(&hand, &result);
            if (code != (kind == SET_WINNING_14 ? 0 : 2))
                continue;
        } else {
            // One tile out of a complete shape; a hand that is not ready also has one tile changed.
            wall.Put(s.tiles.back());
            s.tiles.pop_back();
            if (kind == SET_NOT_READY_13) {
                wall.Put(s.tiles.back());
                s.tiles.back() = wall.Take(wall.RandomKind());
            }
            HandInfo waiting = Hand(s.tiles, s.melds, 1);
            HandInfo work = waiting;
            int code = judge.GetReadyInfo(&work, &out);
            if (code != (kind == SET_NOT_READY_13 ? 2 : 0))
                continue;
            hand = waiting;
            if (kind == SET_DISCARD_14) {
                // The ready hand with the tile just drawn.
                hand = Hand(s.tiles, s.melds, 1);
                hand.tiles[0] = wall.Take(wall.RandomKind());
                hand.tileCount++;
            }
        }
        set.push_back(hand);
    }
    return set;
}

// One hand per iteration, cycling through the set; the copy the ready analysis sorts is timed too.
// Kept apart from the set's building so that a profiler can count this loop alone.
__attribute__((noinline)) void TimeSet(benchmark::State& state, int kind, std::vector<HandInfo>& set)
{
    CMahJongJudge& judge = Fixture().Judge();
    judge.SetWildTile(WILD_NONE, 0);
    EvalResult result;
    std::vector<ReadyInfo> out;
    HandInfo work;
    size_t i = 0;
    for (auto _ : state) {
        if (kind == SET_WINNING_14 || kind == SET_NOT_WINNING_14) {
            benchmark::DoNotOptimize(judge.Evaluate(&set[i], &result));
        } else {
            work = set[i];
            benchmark::DoNotOptimize(judge.GetReadyInfo(&work, &out));
        }
        benchmark::ClobberMemory();
        i = i + 1 < set.size() ? i + 1 : 0;
    }
}

void RunSet(benchmark::State& state, int kind)
{
    std::vector<HandInfo> set = HandSet(kind, static_cast<int>(state.range(0)));
    TimeSet(state, kind, set);
}

// The hands of a set with one concealed tile made wild: a tile of a kind that the hand holds
// nowhere takes its place, and that kind is wild for the hand.
struct WildHands {
    std::vector<HandInfo> hands;
    std::vector<int> wildCodes;
};

const WildHands& WildSet(int kind, int meldCount)
{
    static std::map<int, WildHands> s_sets;
    WildHands& set = s_sets[kind * 16 + meldCount];
    if (!set.hands.empty())
        return set;
    std::mt19937 rng(2000 + kind * 16 + meldCount);
    for (HandInfo hand : HandSet(kind, meldCount)) {
        const int first = kind == SET_READY_13 ? 1 : 0;
        bool held[KIND_COUNT] = {};
        for (int i = first; i < first + hand.tileCount; i++)
            held[CMahJongJudge::GetKindIndex(&hand.tiles[i])] = true;
        for (int m = 0; m < hand.meldCount; m++)
            for (const TileInfo& t : hand.melds[m].tiles)
                if (t.code)
                    held[CMahJongJudge::GetKindIndex(&t)] = true;
        int wildKind = static_cast<int>(rng() % KIND_COUNT);
        while (held[wildKind])
            wildKind = (wildKind + 1) % KIND_COUNT;
        const int type = wildKind < 27 ? wildKind / 9 : wildKind < 31 ? 3 : 4;
        const int rank = wildKind < 27 ? wildKind % 9 : wildKind < 31 ? wildKind - 27 : wildKind - 31;
        hand.tiles[first + static_cast<int>(rng() % hand.tileCount)]
            = TileInfo { MakeTileCode(type, rank, 1), type, rank };
        set.hands.push_back(hand);
        set.wildCodes.push_back(MakeTileCode(type, rank, 1));
    }
    return set;
}

// As TimeSet, each hand with its wild kind.
__attribute__((noinline)) void TimeWildSet(benchmark::State& state, const WildHands& set)
{
    CMahJongJudge& judge = Fixture().Judge();
    std::vector<ReadyInfo> out;
    HandInfo work;
    size_t i = 0;
    for (auto _ : state) {
        judge.SetWildTile(set.wildCodes[i], 0);
        work = set.hands[i];
        benchmark::DoNotOptimize(judge.GetReadyInfo(&work, &out));
        benchmark::ClobberMemory();
        i = i + 1 < set.hands.size() ? i + 1 : 0;
    }
    judge.SetWildTile(WILD_NONE, 0);
}

void BM_Evaluate_Winning14(benchmark::State& state) { RunSet(state, SET_WINNING_14); }
void BM_Evaluate_NotWinning14(benchmark::State& state) { RunSet(state, SET_NOT_WINNING_14); }
void BM_GetReadyInfo_Ready13(benchmark::State& state) { RunSet(state, SET_READY_13); }
void BM_GetReadyInfo_NotReady13(benchmark::State& state) { RunSet(state, SET_NOT_READY_13); }
void BM_GetReadyInfo_Discard14(benchmark::State& state) { RunSet(state, SET_DISCARD_14); }
BENCHMARK(BM_Evaluate_Winning14)->Arg(1)->Arg(2);
BENCHMARK(BM_Evaluate_NotWinning14)->Arg(1)->Arg(2);
BENCHMARK(BM_GetReadyInfo_Ready13)->Arg(1)->Arg(2);
BENCHMARK(BM_GetReadyInfo_NotReady13)->Arg(1)->Arg(2);
BENCHMARK(BM_GetReadyInfo_Discard14)->Arg(1)->Arg(2);

// Against the rows above: the same hands, one tile of each made wild.
void BM_GetReadyInfo_Ready13Wild(benchmark::State& state)
{
    TimeWildSet(state, WildSet(SET_READY_13, static_cast<int>(state.range(0))));
}
void BM_GetReadyInfo_Discard14Wild(benchmark::State& state)
{
    TimeWildSet(state, WildSet(SET_DISCARD_14, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_GetReadyInfo_Ready13Wild)->Arg(1)->Arg(2);
BENCHMARK(BM_GetReadyInfo_Discard14Wild)->Arg(1)->Arg(2);

// A discard of 4万 to a hand holding 2, 3, 4, 4, 4, 5, 6万: three chows, a pung and a kong.
void BM_FindClaims(benchmark::State& state)
{
    CMahJongJudge& judge = Fixture().Judge();
    judge.SetWildTile(WILD_NONE, 0);
    CTiles t;
    HandInfo hand = Hand(t("4m23m444m56m11z"), { Meld(MELD_PUNG, t("999p")) });
    MeldInfo out[CLAIM_ROOM];
    if (judge.FindClaims(&hand, CLAIM_CHOW | CLAIM_PUNG | CLAIM_KONG, out, CLAIM_ROOM) != 5)
        state.SkipWithError("expected five claims");
    for (auto _ : state) {
        benchmark::DoNotOptimize(judge.FindClaims(&hand, CLAIM_CHOW | CLAIM_PUNG | CLAIM_KONG, out, CLAIM_ROOM));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FindClaims);

} // namespace
