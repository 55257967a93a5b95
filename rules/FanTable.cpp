// The judge's fan table, the fan lists of the fan-order file and the counting loop.
#include "rules/MahJongJudge.h"

#include "host/sys/crt.h"
#include "host/sys/profile.h"
#include "platform/LogFile.h"
#include "rules/MahJongTile.h"
#include "rules/PlainSplit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Builds the fan table, loads the fan lists for each mode and colour, and adds up a hand's fans
// from them. Init must build the table before loading, because the load looks at the evaluators.
// There are two ways to count. CountFansOnBlocks runs the listed evaluators in order on the shared
// blocks m_FanMelds and m_FanTiles, with flags through which one fan shuts out another. The fused
// count folds each list once into a few sums and reaches the same total from prepared facts,
// handing the case back when a list cannot be folded.
const char* const s_aszFanName[100] = {
    "大四喜",
    "大三元",
    "绿一色",
    "九莲宝灯",
    "四杠",
    "连七对",
    "十三幺",
    "清幺九",
    "小四喜",
    "小三元",
    "字一色",
    "四暗刻",
    "一色双龙会",
    "一色四同顺",
    "一色四节高",
    "一色四步高",
    "三杠",
    "混幺九",
    "七小对",
    "七星不靠",
    "全双刻",
    "清一色",
    "一色三同顺",
    "一色三节高",
    "全大",
    "全中",
    "全小",
    "青龙",
    "三色双龙会",
    "一色三步高",
    "全带五",
    "三同刻",
    "三暗刻",
    "全不靠",
    "组合龙",
    "大于五",
    "小于五",
    "三风刻",
    "花龙",
    "推不倒",
    "三色三同顺",
    "三色三节高",
    "无番和",
    "妙手回春",
    "海底捞月",
    "杠上开花",
    "抢杠和",
    "碰碰和",
    "混一色",
    "三色三步高",
    "五门齐",
    "全求人",
    "双暗杠",
    "双箭刻",
    "全带幺",
    "不求人",
    "双明杠",
    "和绝张",
    "箭刻",
    "圈风刻",
    "门风刻",
    "门前清",
    "平和",
    "四归一",
    "双同刻",
    "双暗刻",
    "暗杠",
    "断幺九",
    "一般高",
    "喜相逢",
    "连六",
    "老少配",
    "幺九刻",
    "明杠",
    "缺一门",
    "无字",
    "边张",
    "坎张",
    "单钓将",
    "自摸",
    "花牌",
    "四方大发财",
    "天和",
    "地和",
    "人和",
    "混杠",
    "八仙过海",
    "七抢一",
    "天听",
    "混四节",
    "混四步",
    "混三节",
    "无混",
    "混龙",
    "混三步",
    "立直",
    "二五八将",
    "梅兰竹菊",
    "春夏秋冬",
    "季花杠上炮",
};

// The fans a count starts with.
constexpr int s_anStartFans[16] = { 79, 76, 77, 78, 68, 66, 73, 51, 47, 61, 63, 21, 100, 59, 60, 42 };

// Only these fans ever have their countable flag set (全求人 sets 单钓将's, which is one of them),
// so no other listed id is ever evaluated. ExpandWildGroups relies on what these evaluators read
// when it leaves out readings that score alike.
constexpr bool IsStartFan(int id)
{
    for (int start : s_anStartFans) {
        if (start == id)
            return true;
    }
    return false;
}

// The countable flags as a count starts, copied whole at every count.
struct CountableFlags {
    // The array sits in a struct so that a constexpr function can return it by value.
    bool ab[FAN_SLOTS];
};
constexpr CountableFlags MakeStartFlags()
{
    CountableFlags f {};
    for (int id = 0; id < FAN_SLOTS; id++)
        f.ab[id] = IsStartFan(id);
    return f;
}
constexpr CountableFlags s_StartFlags = MakeStartFlags();

int StandardPoints(int id)
{
    // The ids run from dear to cheap, so the first limit that holds decides: 13 passes 6 and 12
    // and gets 48. BuildFanTable then replaces the points of some ids.
    if (id <= 6)
        return 88;
    if (id <= 12)
        return 64;
    if (id <= 14)
        return 48;
    if (id <= 17)
        return 32;
    if (id <= 26)
        return 24;
    if (id <= 32)
        return 16;
    if (id <= 37)
        return 12;
    if (id <= 46)
        return 8;
    if (id <= 53)
        return 6;
    if (id <= 57)
        return 4;
    if (id <= 67)
        return 2;
    return 1;
}

// The colour of a fan list: by the number of tile types, and whether winds and dragons are among them.
int ListColour(int nTypes, bool bWinds, bool bDragons)
{
    // One suit gives 0. A suit with winds gives 2, a suit with both honours 2, two or three suits
    // without honours 4, two suits with winds 3, and all five types 5.
    const int honours = bWinds + bDragons;
    switch (nTypes) {
    case 1:
        return bWinds ? 1 : 0;
    case 2:
        return honours == 2 ? 1 : (honours == 0 ? 4 : 2);
    case 3:
        return honours == 2 ? 2 : (honours == 0 ? 4 : 3);
    case 4:
        return 3;
    default:
        return 5;
    }
}

// The number of kinds in a mask of few (four of a kind is rare): no library call on a plain build.
inline int KindCount(uint64_t kinds)
{
    // Each turn clears the lowest set bit, so the loop runs once per kind in the mask.
    int n = 0;
    for (; kinds; kinds &= kinds - 1)
        n++;
    return n;
}

// Per kind, the most concealed tiles that leave it below four with these exposed ones.
void FourLimits(const int* pExposed, int8_t* pLimits)
{
    // The limit is three less the exposed tiles. One exposed tile gives 2, so three concealed ones
    // exceed it and make four. A kind with an exposed kong gets -1, which even zero concealed
    // tiles exceed.
    int k = 0;
#if defined(__SSE2__)
    const __m128i three = _mm_set1_epi8(3);
    for (; k + 16 <= KIND_COUNT; k += 16) {
        __m128i e[4];
        for (int q = 0; q < 4; q++)
            e[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pExposed + k + 4 * q));
        // Both packing steps keep the order of the kinds and saturate, so a count too large for a
        // byte stays large and does not wrap round.
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(e[0], e[1]), _mm_packs_epi32(e[2], e[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pLimits + k), _mm_subs_epi8(three, bytes));
    }
#endif
    // The kinds left over after the blocks of sixteen, or all of them without SSE2. The clamp
    // keeps the result within a signed byte: 3 - 127 is -124 and 3 + 124 is 127, the ends the
    // saturating subtraction also reaches.
    for (; k < KIND_COUNT; k++)
        pLimits[k] = static_cast<int8_t>(3 - std::clamp(pExposed[k], -124, 127));
}

// Bit per kind whose count is above its limit (counts below 128).
uint64_t KindsAbove(const int* pCounts, const int8_t* pLimits)
{
    // Takes the limits from FourLimits. The comparison is strict, so a kind exactly at its limit
    // holds three tiles and is not reported.
    uint64_t above = 0;
    int k = 0;
#if defined(__SSE2__)
    // The counts as bytes, 16 kinds a compare.
    for (; k + 16 <= KIND_COUNT; k += 16) {
        __m128i c[4];
        for (int q = 0; q < 4; q++)
            c[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pCounts + k + 4 * q));
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(c[0], c[1]), _mm_packs_epi32(c[2], c[3]));
        const __m128i limits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pLimits + k));
        // The compare leaves one mask bit per kind. It is widened to 64 bits before moving to
        // position k, as later blocks go beyond the low 16 bits.
        above |= uint64_t(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, limits))) << k;
    }
#endif
    for (; k < KIND_COUNT; k++)
        above |= uint64_t(pCounts[k] > pLimits[k]) << k;
    return above;
}

// A wait fan's bit in a fused list's table.
int WaitBit(int id) { return id == 76 ? 0 : id == 77 ? 1 : id == 78 ? 2 : 3; }

// The wait fans of a fused list, each evaluated (wait(id)) while its flag is up; fans 76 to 78
// have their flags changed by the others, as their evaluators change them.
template <class Wait> int WaitPoints(const FusedList& l, Wait&& wait)
{
    // These stand for the countable flags of fans 76, 77 and 78, which are up when a count starts.
    bool edge = true;
    bool closed = true;
    bool single = true;
    int total = 0;
    for (int w = 0; w < l.waits; w++) {
        const int id = l.waitIds[w];
        // Fan 68 has no flag here, so it is asked whenever it is listed.
        if ((id == 76 && !edge) || (id == 77 && !closed) || (id == 78 && !single))
            continue;
        if (id == 51) {
            // A wait fan earlier in the list may have cleared this flag, so the place of 51 in the
            // list matters. For the order 76, 51, 78 both waits can count; for 76, 78 a counted 76
            // shuts out 78.
            single = true; // fan 51, counted
            continue;
        }
        const int b = wait(id);
        if (b && id != 78) {
            // 76 clears the flags of 77 and 78; 77 and 68 those of 76 and 78.
            if (id == 76)
                closed = false;
            else
                edge = false;
            // Any of 76, 77 and 68 shuts out the single wait. Fan 78 itself changes no flag.
            single = false;
        }
        total += b * l.waitPoints[w];
    }
    return total;
}

// What the wait fans of a fused list score, given which of them are there: worked out when first met.
__attribute__((noinline)) int FillWaitTotal(FusedList& l, unsigned bits)
{
    // Each fan's answer is read from its bit, and the sum is stored under the whole combination,
    // so WaitPoints runs once per list and combination.
    return l.waitTotal[bits] = WaitPoints(l, [&](int id) { return static_cast<int>(bits >> WaitBit(id) & 1); });
}
inline int WaitTotal(FusedList& l, unsigned bits)
{
    // INT_MIN marks a combination not worked out yet, so 0 stays a valid stored total.
    const int total = l.waitTotal[bits];
    return total != INT_MIN ? total : FillWaitTotal(l, bits);
}

} // namespace

// Names exist for 0 to 99. Id 100 has points and an evaluator but no name, and gives null like any
// other id outside the array.
const char* GetFanName(int id) { return id >= 0 && id < 100 ? s_aszFanName[id] : nullptr; }

void CMahJongJudge::BuildFanTable()
{
    // The fused lists are sums of this table's points, so they are dropped before the table
    // changes.
    m_pFusedLists.reset();
    for (FanEntry& e : m_aFan)
        e = FanEntry { 0, nullptr, nullptr };
    // The standard points come first and the replacements overwrite them, so the order of these
    // two steps matters.
    for (int id = 0; id <= 80; id++)
        m_aFan[id].points = StandardPoints(id);
    const int replaced[][2] = { { 21, 0 }, { 42, 88 }, { 44, 1 }, { 45, 2 }, { 46, 1 }, { 47, 3 }, { 51, 1 }, { 59, 2 },
        { 60, 4 }, { 61, 1 }, { 63, 1 }, { 79, 2 } };
    for (const auto& r : replaced)
        m_aFan[r[0]].points = r[1];
    // Entry i belongs to fan 81 + i: 168 for fans 81 and 82, and the last 1 for fan 100.
    const int regional[20] = { 168, 168, 158, 108, 88, 88, 32, 32, 6, 4, 4, 2, 2, 2, 2, 1, 1, 1, 1, 1 };
    for (int i = 0; i < 20; i++)
        m_aFan[81 + i].points = regional[i];

    // These fans stay in the table for their points but add nothing when evaluated.
    // CountFansOnBlocks adds 44, 79 and 100 itself from the win flags.
    for (int id : { 42, 43, 44, 79, 87, 100 })
        m_aFan[id].evaluator = &CMahJongJudge::EvalAlways0;
    for (int id : { 47, 48, 50 })
        m_aFan[id].evaluator = &CMahJongJudge::EvalAlways1;
    struct Binding {
        int id;
        FanEvaluator evaluator;
    };
    // 80, 82, 83, 84 and 88 stay unbound: no count ever sets their flags.
    const Binding bindings[] = {
        { 0, &CMahJongJudge::EvalBigFourWinds },
        { 1, &CMahJongJudge::EvalBigThreeDragons },
        { 2, &CMahJongJudge::EvalAllGreen },
        { 3, &CMahJongJudge::EvalNineGates },
        { 4, &CMahJongJudge::EvalFourKongs },
        { 5, &CMahJongJudge::EvalSevenShiftedPairs },
        { 6, &CMahJongJudge::EvalKnittedHands },
        { 7, &CMahJongJudge::EvalAllTerminals },
        { 8, &CMahJongJudge::EvalLittleFourWinds },
        { 9, &CMahJongJudge::EvalLittleThreeDragons },
        { 10, &CMahJongJudge::EvalAllHonours },
        { 11, &CMahJongJudge::EvalFourConcealedPungs },
        { 12, &CMahJongJudge::EvalPureTerminalChows },
        { 13, &CMahJongJudge::EvalQuadrupleChow },
        { 14, &CMahJongJudge::EvalFourPureShiftedPungs },
        { 15, &CMahJongJudge::EvalFourPureShiftedChows },
        { 16, &CMahJongJudge::EvalThreeKongs },
        { 17, &CMahJongJudge::EvalAllTerminalsAndHonours },
        { 18, &CMahJongJudge::EvalSevenPairs },
        { 19, &CMahJongJudge::EvalGreaterHonoursKnitted },
        { 20, &CMahJongJudge::EvalAllEvenPungs },
        { 21, &CMahJongJudge::EvalFullFlush },
        { 22, &CMahJongJudge::EvalPureTripleChow },
        { 23, &CMahJongJudge::EvalPureShiftedPungs },
        { 24, &CMahJongJudge::EvalUpperTiles },
        { 25, &CMahJongJudge::EvalMiddleTiles },
        { 26, &CMahJongJudge::EvalLowerTiles },
        { 27, &CMahJongJudge::EvalPureStraight },
        { 28, &CMahJongJudge::EvalThreeSuitedTerminalChows },
        { 29, &CMahJongJudge::EvalPureShiftedChows },
        { 30, &CMahJongJudge::EvalAllFives },
        { 31, &CMahJongJudge::EvalTriplePung },
        { 32, &CMahJongJudge::EvalThreeConcealedPungs },
        { 33, &CMahJongJudge::EvalKnittedHands },
        { 34, &CMahJongJudge::EvalKnittedStraight },
        { 35, &CMahJongJudge::EvalUpperFour },
        { 36, &CMahJongJudge::EvalLowerFour },
        { 37, &CMahJongJudge::EvalThreeWinds },
        { 38, &CMahJongJudge::EvalMixedStraight },
        { 39, &CMahJongJudge::EvalReversibleTiles },
        { 40, &CMahJongJudge::EvalMixedTripleChow },
        { 41, &CMahJongJudge::EvalMixedShiftedPungs },
        { 45, &CMahJongJudge::EvalOwnKongWin },
        { 46, &CMahJongJudge::EvalRobbingKong },
        { 49, &CMahJongJudge::EvalMixedShiftedChows },
        { 51, &CMahJongJudge::EvalAllMelded },
        { 52, &CMahJongJudge::EvalTwoConcealedKongs },
        { 53, &CMahJongJudge::EvalTwoDragonPungs },
        { 54, &CMahJongJudge::EvalOutsideHand },
        { 55, &CMahJongJudge::EvalNoMeldsSelfDrawn },
        { 56, &CMahJongJudge::EvalTwoExposedKongs },
        { 57, &CMahJongJudge::EvalLastOfKind },
        { 58, &CMahJongJudge::EvalNoMelds },
        { 59, &CMahJongJudge::EvalExposedDragonKongs },
        { 60, &CMahJongJudge::EvalConcealedDragonKongs },
        { 61, &CMahJongJudge::EvalDragonPungs },
        { 62, &CMahJongJudge::EvalAllChows },
        { 63, &CMahJongJudge::EvalFourOfAKind },
        { 64, &CMahJongJudge::EvalDoublePung },
        { 65, &CMahJongJudge::EvalTwoConcealedPungs },
        { 66, &CMahJongJudge::EvalConcealedKongs },
        { 67, &CMahJongJudge::EvalAllSimples },
        { 68, &CMahJongJudge::EvalTerminalChowWait },
        { 69, &CMahJongJudge::EvalMixedDoubleChow },
        { 70, &CMahJongJudge::EvalShortStraight },
        { 71, &CMahJongJudge::EvalTwoTerminalChows },
        { 72, &CMahJongJudge::EvalTerminalOrWindPungs },
        { 73, &CMahJongJudge::EvalExposedKongs },
        { 74, &CMahJongJudge::EvalOneVoidedSuit },
        { 75, &CMahJongJudge::EvalNoHonours },
        { 76, &CMahJongJudge::EvalEdgeWait },
        { 77, &CMahJongJudge::EvalClosedWait },
        { 78, &CMahJongJudge::EvalSingleWait },
        { 81, &CMahJongJudge::EvalFourWindsGreenPair },
        { 85, &CMahJongJudge::EvalWildKong },
        { 86, &CMahJongJudge::EvalEightFlowers },
        { 89, &CMahJongJudge::EvalMixedFourPungs },
        { 90, &CMahJongJudge::EvalMixedFourChows },
        { 91, &CMahJongJudge::EvalMixedThreePungs },
        { 92, &CMahJongJudge::EvalNoWild },
        { 93, &CMahJongJudge::EvalMixedDragon },
        { 94, &CMahJongJudge::EvalMixedThreeChows },
        { 95, &CMahJongJudge::EvalReadyDeclared },
        { 96, &CMahJongJudge::EvalTwoFiveEightPair },
        { 97, &CMahJongJudge::EvalFourFlowers },
        { 98, &CMahJongJudge::EvalFourSeasons },
        { 99, &CMahJongJudge::EvalSeatFlowers },
    };
    for (const Binding& b : bindings)
        m_aFan[b.id].evaluator = b.evaluator;
    // Comes after the entries were reset, which also cleared the recorders.
    BindFanRecorders();
}

int CMahJongJudge::Init()
{
    // Fourteen tiles make five groups, four melds and a pair. PrepareFusedCount turns down any
    // other group count.
    m_nHandSize = 14;
    m_nGroupCount = 5;
    m_nStdFanCount = 81;
    BuildFanTable();
    // One table entry per kind index, with the type and rank that index stands for, so a kind can
    // be compared with a tile as a TileInfo.
    for (int k = 0; k < KIND_COUNT; k++) {
        int type = KindIndexType(k);
        int rank = KindIndexRank(k);
        m_aKindTable[k] = TileInfo { MakeTileCode(type, rank, 0xF), type, rank };
    }
    NoteKindTableChanged();
    // The path is relative, so the file is looked for from the current directory. The result is 0
    // when nothing could be read, and the fan table itself is ready even then.
    return LoadFanTree(".\\fans.dat");
}

// Reads one number and returns the position after its token: from " 63 21" it sets 63 and returns
// " 21". When nothing but spaces is left, *pId keeps its value, so the caller sets it beforehand.
const char* CMahJongJudge::ParseFanIdToken(const char* pszText, int* pId)
{
    const char* p = pszText;
    while (*p == ' ')
        p++;
    if (*p) {
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // spoil a good number.
        errno = 0;
        long v = strtol(p, nullptr, 10);
        // A long may be wider than an int, so both limits are tested. The -1 lies outside the
        // valid ids, and LoadFanTree drops it.
        if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
            v = -1;
        *pId = static_cast<int>(v);
    }
    // Skips whatever is left of the token, so the caller moves on even if no digit was read.
    while (*p && *p != ' ')
        p++;
    return p;
}

int CMahJongJudge::LoadFanTree(const char* pszPath)
{
    // The fused lists are folded from m_aCountList, which is about to be refilled.
    m_pFusedLists.reset();
    DWORD sum = 0;
    for (int mode = 0; mode < FAN_LIST_MODES; mode++) {
        for (int colour = 0; colour < FAN_LIST_COLOURS; colour++) {
            // Two lists are kept per mode and colour: the ids as the file gives them, and the ones
            // a count really evaluates. Both keep the file's order and its repeats.
            std::vector<int>& list = m_aFanList[mode][colour];
            std::vector<int>& reachable = m_aCountList[mode][colour];
            list.clear();
            reachable.clear();
            char section[16];
            char key[16];
            char value[256];
            _snprintf(section, sizeof(section), "mode%d", mode);
            _snprintf(key, sizeof(key), "color%d", colour);
            DWORD n = GetPrivateProfileString(section, key, "", value, sizeof(value), pszPath);
            // Text found under any key makes the load a success, even if some of its ids are
            // dropped below.
            sum += n;
            const char* p = value;
            while (true) {
                while (*p == ' ')
                    p++;
                if (!*p)
                    break;
                int id = -1;
                p = ParseFanIdToken(p, &id);
                // The id later indexes the fan table without another check, so anything outside 0
                // to FAN_ID_MAX stops here.
                if (id < 0 || id > FAN_ID_MAX) {
                    theLog.Printf("【CMahJongJudge::LoadFanTree】%s %s: fan id %d dropped", section, key, id);
                    continue;
                }
                list.push_back(id);
                // A fan whose evaluator always gives 0 adds nothing and changes no flag: not worth a call.
                if (IsStartFan(id) && m_aFan[id].evaluator != &CMahJongJudge::EvalAlways0)
                    reachable.push_back(id);
            }
        }
    }
    return sum != 0 ? 1 : 0;
}

// Reads m_FanMelds and m_FanTiles, which must already describe this result. Shapes 0 to 4 take
// their number of pungs as the mode, and later shapes are their own mode: shape 2 with three pungs
// uses mode 3, shape 5 uses mode 5.
void CMahJongJudge::SelectFanList(const EvalResult* pResult, int* pMode, int* pColour) const
{
    int shape = pResult->shape;
    if (shape < 0 || shape >= FAN_LIST_MODES) {
        // No list exists for such a shape.
        *pMode = -1;
        *pColour = -1;
        return;
    }
    if (shape > 4) {
        *pMode = shape;
        // Shape 6 has one list whatever its tile types are, so its colour is fixed.
        if (shape == 6) {
            *pColour = 5;
            return;
        }
    } else {
        *pMode = m_FanMelds.pungCount;
    }
    *pColour = ListColour(
        m_FanTiles.typeCount, m_FanTiles.typeTiles[TILE_TYPE_WIND] > 0, m_FanTiles.typeTiles[TILE_TYPE_DRAGON] > 0);
}

int CMahJongJudge::CountFans(EvalResult* pResult)
{
    // Counting from the groups zeroes both blocks itself; the tile block is always refilled.
    int shape = pResult->shape;
    // The other shapes do not count from groups, so without this the melds of the previous count
    // would remain in the block and feed the evaluators.
    if (shape != 0 && shape != 4 && shape != 8)
        memset(&m_FanMelds, 0, sizeof(m_FanMelds));
    CountForShape(pResult, &m_FanMelds, &m_FanTiles);
    return CountFansOnBlocks(pResult);
}

// The fused count has the rules of these evaluators written into it, so it may be used only while
// the table still holds them.
bool CMahJongJudge::StartFansAsBuilt() const
{
    struct Built {
        int id;
        FanEvaluator evaluator;
    };
    static constexpr Built kBuilt[] = {
        { 79, &CMahJongJudge::EvalAlways0 },
        { 76, &CMahJongJudge::EvalEdgeWait },
        { 77, &CMahJongJudge::EvalClosedWait },
        { 78, &CMahJongJudge::EvalSingleWait },
        { 68, &CMahJongJudge::EvalTerminalChowWait },
        { 66, &CMahJongJudge::EvalConcealedKongs },
        { 73, &CMahJongJudge::EvalExposedKongs },
        { 51, &CMahJongJudge::EvalAllMelded },
        { 47, &CMahJongJudge::EvalAlways1 },
        { 61, &CMahJongJudge::EvalDragonPungs },
        { 63, &CMahJongJudge::EvalFourOfAKind },
        { 21, &CMahJongJudge::EvalFullFlush },
        { 100, &CMahJongJudge::EvalAlways0 },
        { 59, &CMahJongJudge::EvalExposedDragonKongs },
        { 60, &CMahJongJudge::EvalConcealedDragonKongs },
        { 42, &CMahJongJudge::EvalAlways0 },
    };
    // Ties this table to s_anStartFans at compile time: adding, removing or reordering a start fan
    // there stops the build until the table here follows.
    static_assert(
        [] {
            if (std::size(kBuilt) != std::size(s_anStartFans))
                return false;
            for (size_t i = 0; i < std::size(kBuilt); i++) {
                if (kBuilt[i].id != s_anStartFans[i])
                    return false;
            }
            return true;
        }(),
        "every start fan, in order");
    for (const auto& b : kBuilt) {
        const FanEvaluator e = m_aFan[b.id].evaluator;
        // An unbound evaluator is accepted, since the full count and MakeFusedList both skip such
        // a fan.
        if (e && e != b.evaluator)
            return false;
    }
    return true;
}

// Expects both shared blocks to be filled for this result already. CountFans does that for its
// callers.
int CMahJongJudge::CountFansOnBlocks(EvalResult* pResult)
{
    pResult->fanTotal = 0;
    // Plain stores: a memset of this size becomes a string instruction slower than the stores,
    // and a count runs for every reading of every decomposition.
#pragma GCC unroll 128
    for (int& count : pResult->fanCount)
        count = 0;
    static_assert(sizeof(s_StartFlags) == sizeof(m_abCountable));
    // Evaluators change these flags during a count, so each count begins from a fresh copy.
    memcpy(m_abCountable, s_StartFlags.ab, sizeof(m_abCountable));

    int mode = -1;
    int colour = -1;
    SelectFanList(pResult, &mode, &colour);
    if (mode >= 0 && mode < FAN_LIST_MODES && colour >= 0 && colour < FAN_LIST_COLOURS) {
        // The list order is part of the rules: a fan that counts may clear the flag of one further
        // on, so the flag is read just before each call and not filtered in advance.
        for (int id : m_aCountList[mode][colour]) {
            if (!m_abCountable[id] || !m_aFan[id].evaluator)
                continue;
            // Through a local: GCC 12 miscompiles a member-pointer call on an indexed element under UBSan.
            FanEvaluator pfnEval = m_aFan[id].evaluator;
            int b = (this->*pfnEval)(pResult);
            if (b != 0) {
                pResult->fanCount[id] = b;
                // An evaluator returns how often its fan occurs, so two occurrences of a 2-point
                // fan add 4.
                pResult->fanTotal += b * m_aFan[id].points;
            }
        }
    }

    // For fans decided by the win flags alone: they count once and ignore the lists.
    auto add = [&](int id) {
        pResult->fanCount[id] = 1;
        pResult->fanTotal += m_aFan[id].points;
    };
    int flags = HandWinFlags();
    if ((flags & WIN_WALL_EXHAUSTED) && (flags & WIN_SELF_DRAWN))
        add(44);
    if (flags & WIN_OWN_KONG) {
        add(45);
        // A win on the tile drawn after an own kong is self-drawn too. Clearing the flag here,
        // before the test for 79, keeps it from being paid twice.
        m_abCountable[79] = false;
    }
    if (flags & WIN_ROB_KONG) {
        add(46);
        m_abCountable[57] = false;
    }
    if ((flags & WIN_SELF_DRAWN) && m_abCountable[79])
        add(79);
    if ((flags & WIN_AFTER_KONG_DRAW) && m_abCountable[100])
        add(100);
    // Tested by points, not by the number of fans. Fan 21 has 0 points, so a hand with that fan
    // alone still gets the no-fan points.
    if (pResult->fanTotal == 0) {
        pResult->fanCount[FAN_NO_FAN] = 1;
        pResult->fanTotal = m_aFan[FAN_NO_FAN].points;
    }
    return 0;
}

// The fused count reads what CountFansOnBlocks' evaluators read, the start fans' only; fan 92's
// count, which the ready-hand search keeps, is then always 0.
static_assert(!IsStartFan(FAN_NO_WILD));

// Gathers what stays the same for every split of one hand: the exposed melds, the kongs and the
// win flags. State stays -1 on each early return and becomes 1 at the very end, so state 1 means
// all the fields are filled.
void CMahJongJudge::PrepareFusedCount(CountedSetUp* pSetUp) const
{
    FusedCountStart& f = pSetUp->fused;
    const EvalResult& w = pSetUp->work;
    f.state = -1;
    // Only the ordinary shapes of four melds and a pair can be folded. Anything else goes to the
    // full count.
    if (!m_pHand || w.shape < 0 || w.shape > 4 || m_nGroupCount != 5 || w.groupCount != m_nGroupCount || w.meldCount < 0
        || w.meldCount > 4)
        return;
    // Made on first use and kept until the table or the lists change. The check of the evaluators
    // is kept with them, so it runs once per set of lists.
    if (!m_pFusedLists) {
        m_pFusedLists = std::make_unique<FusedLists>();
        m_pFusedLists->made[0] = m_pFusedLists->made[1] = 0;
        m_pFusedLists->bStartFansAsBuilt = StartFansAsBuilt();
    }
    if (!m_pFusedLists->bStartFansAsBuilt)
        return;
    // Fan 51 depends on whether all four melds are exposed, so there are two sets of folded lists,
    // each with its own mask of those made.
    const bool allMelded = w.meldCount == 4;
    f.pLists = m_pFusedLists->lists[allMelded];
    f.pMade = &m_pFusedLists->made[allMelded];
    const TileCountBlock& tiles = pSetUp->exposedTiles;
    f.pungs = pSetUp->exposedMelds.pungCount;
    f.typeCount = tiles.typeCount;
    f.types = 0;
    // The types are kept twice: as counts, and as a mask in which bit t stands for type t.
    for (int t = 0; t < 5; t++) {
        f.typeTiles[t] = tiles.typeTiles[t];
        f.types |= tiles.typeTiles[t] > 0 ? 1u << t : 0;
    }
    // As the evaluators read the exposed groups.
    f.dragonPungs = 0;
    f.kongFans[0] = f.kongFans[1] = f.kongFans[2] = f.kongFans[3] = 0;
    f.bHonour = false;
    f.terminals = 0;
    for (int i = 0; i < w.meldCount; i++) {
        // Slots 0 and 1 count concealed and exposed kongs that are not dragons, weighted later by
        // the points of fans 66 and 73.
        const MeldInfo& m = w.groups[i];
        const bool dragon = m.tiles[0].type == TILE_TYPE_DRAGON;
        f.dragonPungs += m.type == MELD_PUNG && dragon;
        f.kongFans[0] += m.type == MELD_CONCEALED_KONG && !dragon;
        f.kongFans[1] += m.type == MELD_EXPOSED_KONG && !dragon;
        // A kong is read as three tiles here, as in the terminal count of PrepareFusedReadings.
        for (int j = 0; j < (m.type == MELD_PAIR ? 2 : 3); j++) {
            const TileInfo& t = m.tiles[j];
            f.bHonour |= t.type == TILE_TYPE_WIND || t.type == TILE_TYPE_DRAGON;
            f.terminals += t.rank == 0 || t.rank == 8;
        }
    }
    // The dragon kongs, slots 2 and 3 for fans 59 and 60, are counted from the hand's melds and
    // not from the result's groups.
    const int melds = std::clamp(m_pHand->meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    for (int i = 0; i < melds; i++) {
        const MeldInfo& m = m_pHand->melds[i];
        f.kongFans[2] += m.type == MELD_EXPOSED_KONG && m.tiles[0].type == TILE_TYPE_DRAGON;
        f.kongFans[3] += m.type == MELD_CONCEALED_KONG && m.tiles[0].type == TILE_TYPE_DRAGON;
    }
    // Lets the totals skip four multiplications for a hand without kongs.
    f.bKongFans = (f.kongFans[0] | f.kongFans[1] | f.kongFans[2] | f.kongFans[3]) != 0;
    FourLimits(tiles.kindTiles, f.fourLimits);
    // A kong also shows up as a kind with four tiles, so this number is taken off before fan 63 is
    // paid.
    f.kongsHeld = m_pHand->concealedKongCount + m_pHand->exposedKongCount;
    // The win situation's fans, as CountFansOnBlocks adds them: no start fan's evaluator touches
    // their flags.
    const int flags = m_pHand->winFlags;
    // These points do not depend on the split, so they are summed once and added to every total at
    // the end.
    int total = 0;
    bool selfDrawn = true;
    if ((flags & WIN_WALL_EXHAUSTED) && (flags & WIN_SELF_DRAWN))
        total += m_aFan[44].points;
    if (flags & WIN_OWN_KONG) {
        total += m_aFan[45].points;
        selfDrawn = false;
    }
    if (flags & WIN_ROB_KONG)
        total += m_aFan[46].points;
    if ((flags & WIN_SELF_DRAWN) && selfDrawn)
        total += m_aFan[79].points;
    if (flags & WIN_AFTER_KONG_DRAW)
        total += m_aFan[100].points;
    f.flagTotal = total;
    // With this flag set no wait fan is given, and the counts below leave their wait bits empty.
    f.bNoWaits = (flags & WIN_FIRST_TURN_BANKER) != 0;
    f.state = 1;
}

namespace {

// The tile types (bit per type) of the kinds in a mask.
unsigned TypesOfKinds(uint64_t kinds)
{
    // Nine bits per suit, then four winds from bit 27 and three dragons from bit 31. Kind 30 is
    // the last wind and gives 8; kind 31 is the first dragon and gives 16. The shifts bind before
    // the &.
    constexpr uint64_t kSuit = (uint64_t(1) << 9) - 1;
    return (kinds & kSuit ? 1u : 0) | (kinds & kSuit << 9 ? 2u : 0) | (kinds & kSuit << 18 ? 4u : 0)
        | (kinds & uint64_t(0xF) << 27 ? 8u : 0) | (kinds & uint64_t(7) << 31 ? 16u : 0);
}
// How many types a mask of types holds.
constexpr uint8_t s_anTypeCount[32]
    = { 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5 };

// The kong fans' points of a hand's start in a list.
inline int KongPoints(const FusedList& l, const FusedCountStart& f)
{
    // The order of both arrays is fixed by MakeFusedList: fans 66, 73, 59 and 60.
    return f.kongFans[0] * l.kongs[0] + f.kongFans[1] * l.kongs[1] + f.kongFans[2] * l.kongs[2]
        + f.kongFans[3] * l.kongs[3];
}

} // namespace

inline FusedList& CMahJongJudge::FusedListOf(const FusedCountStart& f, int nMode, int nColour) const
{
    // Each pair of mode and colour has its own bit in a 64-bit mask, so modes times colours must
    // not go beyond 64. The callers check both ranges first.
    const int at = nMode * FAN_LIST_COLOURS + nColour;
    FusedList& l = f.pLists[at];
    if (!(*f.pMade >> at & 1)) {
        // The folding of a list is put off until a hand needs it. Its bit is set even if the
        // folding fails; bMade in the list tells that.
        MakeFusedList(nMode, nColour, f.pLists == m_pFusedLists->lists[1], &l);
        *f.pMade |= uint64_t(1) << at;
    }
    return l;
}

// Works out what depends on the winning tile but not on the split. CountFusedSplit may be called
// only after this returned true.
bool CMahJongJudge::PrepareFusedCandidate(const CountedHand& h, const CountedSetUp& s, FusedCandidate* pCand) const
{
    const FusedCountStart& f = s.fused;
    FusedCandidate& c = *pCand;
    c.winCode = WinTileCode();
    if (f.state != 1 || h.winAt < 0 || h.winAt >= h.n || c.winCode == 0 || h.nWild > 8)
        return false;
    const TileInfo& win = h.pTiles[h.winAt];
    // The lookup table holds the kind index plus one, hence the subtraction.
    c.winKind = handsplit::kTileSlots.kind[win.type << 4 | win.rank] - 1;
    // Which copy of its kind the winning tile is: if the kind starts at tile 4 and the winning
    // tile is tile 5, this is 1, the second copy.
    c.winIndex = h.winAt - h.start[c.winKind];
    c.winType = win.type;
    c.winRank = win.rank;
    // A wild tile read in a group takes a kind of that group's type, which a natural tile of the
    // group has: the types are those of the natural tiles and the exposed melds.
    const unsigned added = TypesOfKinds(h.live);
    const unsigned types = f.types | added;
    // Only types the exposed melds lack are added. With suit 0 exposed and suits 0 and 1
    // concealed, the count goes from 1 to 2.
    c.typeCount = f.typeCount + s_anTypeCount[added & ~f.types];
    c.colour = ListColour(c.typeCount, types >> TILE_TYPE_WIND & 1, types >> TILE_TYPE_DRAGON & 1);
    // Counts natural and exposed tiles only. CountFusedSplit adds the kinds that wild tiles bring
    // to four.
    c.fours = KindCount(KindsAbove(h.counts, f.fourLimits));
    return true;
}

// Runs through one list as a count would, and sums the points by what they depend on. An id it has
// no rule for leaves bMade false, and the counts then hand the case back.
[[gnu::noinline]] void CMahJongJudge::MakeFusedList(int nMode, int nColour, bool bAllMelded, FusedList* pList) const
{
    FusedList& l = *pList;
    l.fixed = l.flush = l.dragonPungs = l.fours = l.waits = 0;
    l.kongs[0] = l.kongs[1] = l.kongs[2] = l.kongs[3] = 0;
    l.bMade = true;
    // Fan 51 is added below only if fan 47 stood before it in the list, so the order of the file
    // is kept.
    bool all1 = false; // fan 47 counted before
    for (int id : m_aCountList[nMode][nColour]) {
        if (!m_aFan[id].evaluator)
            continue;
        const int points = m_aFan[id].points;
        switch (id) {
        case 76:
        case 77:
        case 78:
        case 68:
        case 51:
            if (id == 51) {
                // It sets fan 78's flag when it counts.
                if (!bAllMelded || !all1)
                    break;
                // The points of 51 are settled here. It still takes a place among the waits, with
                // 0 points, because WaitPoints must raise the single-wait flag at that position.
                l.fixed += points;
            }
            // A list with more wait entries than there is room for, through repeated ids for
            // instance, is given up and not cut short.
            if (l.waits == static_cast<int>(std::size(l.waitIds))) {
                l.bMade = false;
                return;
            }
            l.waitIds[l.waits] = static_cast<uint8_t>(id);
            l.waitPoints[l.waits++] = id == 51 ? 0 : points;
            break;
        case 47:
            all1 = true;
            l.fixed += points;
            break;
        case 66:
        case 73:
        case 59:
        case 60:
            // Added up rather than set, since an id listed twice is paid twice by the full count
            // as well.
            l.kongs[id == 66 ? 0 : id == 73 ? 1 : id == 59 ? 2 : 3] += points;
            break;
        case 61:
            l.dragonPungs += points;
            break;
        case 63:
            l.fours += points;
            break;
        case 21:
            l.flush += points;
            break;
        // Their evaluators give 0. What 79 and 100 earn from the win flags is already in
        // flagTotal.
        case 79:
        case 100:
        case 42:
            break;
        default:
            l.bMade = false;
            return;
        }
    }
    // The evaluators' answers do not depend on the flags, which only decide what counts.
    l.listed = 0;
    // Only these bits need working out for a hand. Fan 51 has no bit, as its answer is fixed for
    // the list.
    for (int w = 0; w < l.waits; w++)
        l.listed |= l.waitIds[w] == 51 ? 0 : 1u << WaitBit(l.waitIds[w]);
    for (int& total : l.waitTotal)
        total = INT_MIN; // worked out when first met
}

// Totals one split without writing any groups. It follows the winning tile through the pair and
// the melds, counts pungs and kinds of four on the way, then adds up the folded list. INT_MIN
// means that the split cannot be counted here.
int CMahJongJudge::CountFusedSplit(const CountedHand& h, CountedSetUp* pSetUp, const FusedCandidate& c, int nPairShape,
    int nPair, const handsplit::WildStep* pSteps, int nDepth) const
{
    using namespace handsplit;
    const CountedSetUp& s = *pSetUp;
    const FusedCountStart& f = s.fused;
    // Where the winning tile goes, as WriteWildSplit takes the natural tiles (step -1: the pair):
    // natural tile winIndex of its kind, in the pair, then in the melds in turn. Fan 63's kinds:
    // a kind of fewer than four tiles that the wild tiles bring to four or more passes from three
    // to four as they are added one at a time. And the concealed chows' lowest kinds.
    int left = c.winIndex;
    // Still -2 after the walk means that no group took the winning tile.
    int winStep = -2;
    int winSlot = -1;
    int fours = c.fours;
    uint8_t added[KIND_COUNT] = {};
    // Counts a kind at the moment its total is three and one more comes. A kind already at four
    // was counted in c.fours and does not pass through three again.
    auto addWild = [&](int k) { fours += h.counts[k] + s.exposedTiles.kindTiles[k] + added[k]++ == 3; };
    if (nPair == c.winKind) {
        const int naturals = nPairShape == PAIR_NATURAL ? 2 : 1;
        // With winIndex 1, a natural pair takes copies 0 and 1 and so holds the winning tile. A
        // pair with one wild tile takes copy 0 alone, and left drops to 0 for the melds.
        if (left < naturals) {
            winStep = -1;
            winSlot = left;
        }
        left -= naturals;
    }
    if (nPairShape == PAIR_WITH_WILD)
        addWild(nPair);
    int pungs = f.pungs;
    int dragonPungs = f.dragonPungs;
    // One bit per lowest kind, so two equal chows leave one bit. That suffices, as the waits ask
    // only whether a chow starts somewhere.
    uint64_t chows = 0;
    for (int d = 0; d < nDepth; d++) {
        const WildStep step = pSteps[d];
        const int kind = step.kind;
        unsigned slots = step.wildSlots;
        if (step.shape == STEP_PUNG) {
            pungs++;
            // The three dragon kinds follow the four winds.
            dragonPungs += kind >= HONOUR_FIRST + 4;
            // The natural tiles come first in a pung.
            constexpr uint8_t kNaturals[8] = { 3, 2, 2, 1, 2, 1, 1, 0 };
            // Three less the number of wild slots: mask 5 has two of them and leaves one natural
            // tile.
            const int naturals = kNaturals[slots & 7];
            if (kind == c.winKind && left >= 0) {
                if (left < naturals) {
                    winStep = d;
                    winSlot = left;
                }
                left -= naturals;
            }
            for (int t = naturals; t < 3; t++)
                addWild(kind);
        } else {
            // The shape of a chow step is the distance from its lowest kind to the step's kind.
            const int lowest = kind - step.shape;
            chows |= uint64_t(1) << lowest;
            // Unsigned, so a winning kind below the chow turns into a huge number and fails t < 3
            // like one above it.
            const unsigned t = static_cast<unsigned>(c.winKind - lowest);
            if (left >= 0 && t < 3 && !(slots >> t & 1)) {
                // A chow uses one copy of the kind. If copies are still to be passed over, this
                // one is used up and the search goes on.
                if (left == 0) {
                    winStep = d;
                    winSlot = static_cast<int>(t);
                }
                left--;
            }
            for (; slots; slots &= slots - 1)
                addWild(lowest + __builtin_ctz(slots));
        }
    }
    // Without the winning tile's place the waits cannot be judged.
    if (winStep == -2)
        return INT_MIN;
    // The number of pungs is the mode, as SelectFanList has it for shapes 0 to 4.
    const int mode = pungs;
    int total = 0;
    if (mode >= 0 && mode < FAN_LIST_MODES) {
        FusedList& l = FusedListOf(f, mode, c.colour);
        if (!l.bMade)
            return INT_MIN;
        // Fan 21 needs a single tile type in the whole hand; the fixed points come with the list
        // itself.
        total = l.fixed + (c.typeCount == 1 ? l.flush : 0) + dragonPungs * l.dragonPungs;
        if (f.bKongFans)
            total += KongPoints(l, f);
        // Each kong held is one of the kinds of four but is paid by the kong fans. The floor at 0
        // keeps the points from turning negative.
        if (l.fours)
            total += std::max(fours - f.kongsHeld, 0) * l.fours;
        unsigned bits = 0;
        if (!f.bNoWaits) {
            // The winning tile alone in the pair: the pair's other tile is another.
            if (l.listed & 4)
                bits |= winStep == -1 ? 4 : 0;
            // The edge, closed and terminal waits all need the winning tile in a chow. 11 is their
            // three bits, 1, 2 and 8.
            if (winStep >= 0 && pSteps[winStep].shape != STEP_PUNG && (l.listed & 11)) {
                // The concealed chows' starts in the winning tile's suit.
                const unsigned starts = static_cast<unsigned>(chows >> (c.winType * SUIT_KINDS)) & 0x1FF;
                const int q = c.winRank;
                if (l.listed & 1) {
                    // An edge wait ends 0, 1, 2 on its top tile or 6, 7, 8 on its lowest. A second
                    // chow from 2, or from 4, also holds the winning rank at its end and takes the
                    // wait away.
                    const int other = q == 2 && winSlot == 2 ? 2 : q == 6 && winSlot == 0 ? 4 : -1;
                    bits |= other >= 0 && !(starts >> other & 1) ? 1 : 0;
                }
                if ((l.listed & 2) && winSlot == 1) {
                    // The starts of the other chows that take the wait away.
                    unsigned kill = 0;
                    // For a winning rank of 4 in the chow 3, 4, 5, another chow from 2 or from 4
                    // has the 4 at an end and spoils the closed wait.
                    if (q >= 2 && q <= 6)
                        kill = 1u << (q - 2) | 1u << q;
                    else if (q == 1 || q == 7)
                        kill = 1u << (q == 1 ? 1 : 5);
                    bits |= kill && !(starts & kill) ? 2 : 0;
                }
                // This wait asks for a hand without honours in which the winning tile is the only
                // terminal, so the count below must come to exactly 1.
                if ((l.listed & 8) && (q == 0 || q == 8) && !f.bHonour && nPair < HONOUR_FIRST) {
                    auto isTerminal = [](int k) { return k % SUIT_KINDS == 0 || k % SUIT_KINDS == 8; };
                    int terminals = f.terminals + 2 * isTerminal(nPair);
                    bool honours = false;
                    for (int d = 0; d < nDepth; d++) {
                        const WildStep& step = pSteps[d];
                        honours |= step.kind >= HONOUR_FIRST;
                        if (step.shape == STEP_PUNG)
                            terminals += 3 * isTerminal(step.kind);
                        else
                            terminals += isTerminal(step.kind - step.shape) + isTerminal(step.kind - step.shape + 2);
                    }
                    bits |= !honours && terminals == 1 ? 8 : 0;
                }
            }
        }
        total += WaitTotal(l, bits);
    }
    total += f.flagTotal;
    // A total of 0 is replaced by the no-fan points, as at the end of CountFansOnBlocks.
    return total == 0 ? m_aFan[FAN_NO_FAN].points : total;
}

// For a reading written out as groups, with the shared blocks already filled for it. It asks the
// evaluators themselves and needs no knowledge of the split.
int CMahJongJudge::CountFusedReading(EvalResult* pReading, CountedSetUp* pSetUp)
{
    FusedCountStart& f = pSetUp->fused;
    int mode = -1;
    int colour = -1;
    SelectFanList(pReading, &mode, &colour);
    int total = 0;
    if (mode >= 0 && mode < FAN_LIST_MODES && colour >= 0 && colour < FAN_LIST_COLOURS) {
        FusedList& l = FusedListOf(f, mode, colour);
        if (!l.bMade) {
            // The full count gives the same kind of total but also writes the reading's fan
            // counts, which the path below leaves alone.
            CountFansOnBlocks(pReading);
            return pReading->fanTotal;
        }
        total = l.fixed + (m_FanTiles.typeCount == 1 ? l.flush : 0);
        if (f.bKongFans)
            total += KongPoints(l, f);
        // An evaluator is called only if the list pays for its fan.
        if (l.dragonPungs)
            total += EvalDragonPungs(pReading) * l.dragonPungs;
        if (l.fours)
            total += EvalFourOfAKind(pReading) * l.fours;
        // Only a count reads the flags the evaluators change.
        const unsigned bits = (l.listed & 1 ? EvalEdgeWait(pReading) : 0)
            | (l.listed & 2 ? EvalClosedWait(pReading) << 1 : 0) | (l.listed & 4 ? EvalSingleWait(pReading) << 2 : 0)
            | (l.listed & 8 ? EvalTerminalChowWait(pReading) << 3 : 0);
        // The four answers were put at the positions WaitBit gives, which is how the table of
        // totals is indexed.
        total += WaitTotal(l, bits);
    }
    total += f.flagTotal;
    return total == 0 ? m_aFan[FAN_NO_FAN].points : total;
}

bool CMahJongJudge::PrepareFusedReadings(const EvalResult& w, int nWildAt, const MeldCountBlock& melds,
    const TileCountBlock& tiles, FusedReadings* pReadings) const
{
    // Collects what the groups other than the wild one give, so that each reading of the wild
    // group adds just its own share. False sends the caller to another way of counting.
    FusedReadings& r = *pReadings;
    const int groups = std::min(m_nGroupCount, static_cast<int>(HAND_MAX_MELDS));
    // The winning tile must lie in another group than the wild one, as its wait is judged here
    // once for all readings.
    if (w.shape < 0 || w.shape > 4 || !m_bPlainKindTable || m_nWinGroup < 0 || m_nWinGroup == nWildAt
        || m_nWinGroup >= HAND_MAX_MELDS || nWildAt < 0 || nWildAt >= HAND_MAX_MELDS)
        return false;
    // As CountOneGroup and the evaluators read the groups; a reading changes no tile's code.
    const MeldInfo& wild = w.groups[nWildAt];
    bool bHasTiles = true;
    // Group 4 is the pair and has two tiles, the others three.
    for (int i = 0; i < (nWildAt == 4 ? 2 : 3); i++)
        bHasTiles &= wild.tiles[i].code != 0;
    // A pointer into the caller's block, which must stay unchanged until the readings are counted.
    r.kindTiles = tiles.kindTiles;
    r.pungs = melds.pungCount;
    r.typeCount = tiles.typeCount;
    for (int t = 0; t < 5; t++)
        r.abType[t] = tiles.typeTiles[t] > 0;
    r.fours = KindCount(handsplit::KindsBetween(tiles.kindTiles, 3, 127));
    // When false, the wild group adds nothing to pungs, types or kinds of four, whatever it is
    // read as.
    r.bCounted = nWildAt < groups && bHasTiles;
    const int dragonGroups = std::clamp(w.groupCount, 0, static_cast<int>(HAND_MAX_MELDS));
    r.dragonPungs = 0;
    // The wild group is left out, and a reading as a dragon pung adds itself later.
    for (int i = 0; i < dragonGroups; i++)
        r.dragonPungs += i != nWildAt && w.groups[i].type == MELD_PUNG && w.groups[i].tiles[0].type == TILE_TYPE_DRAGON;
    r.bDragons = nWildAt < dragonGroups;
    // The wait fans, as their evaluators find the winning tile's group and the others.
    r.waits = 0;
    // One bit per chow start in the winning tile's suit: a wild chow read there would take the
    // wait away.
    r.edgeKill = r.closedKill = 0;
    r.bTerminals = false;
    r.terminals = 0;
    const int first = std::clamp(w.meldCount, 0, static_cast<int>(HAND_MAX_MELDS));
    r.bChows = nWildAt >= first && nWildAt < 4;
    const MeldInfo& win = w.groups[m_nWinGroup];
    const int pos = m_nWinPos;
    const int type = win.tiles[pos].type;
    const int q = win.tiles[pos].rank;
    r.waitSuit = type;
    const int code = WinTileCode();
    // No wait fan is given then, so the empty wait fields are already right.
    if (HandWinFlags() & WIN_FIRST_TURN_BANKER)
        return true;
    // Compared by tile code with both tiles of the pair, since the winning tile may be either of
    // them.
    if (code != 0 && (code == w.groups[4].tiles[0].code || code == w.groups[4].tiles[1].code))
        r.waits |= 4;
    if (win.type != MELD_CHOW)
        return true;
    // Whether a chow other than the wild group's, of the winning tile's suit, starts at a or b.
    auto chowStartsAt = [&](int a, int b) {
        for (int i = first; i < 4; i++) {
            const MeldInfo& c = w.groups[i];
            if (i == nWildAt || c.type != MELD_CHOW || c.tiles[0].type != type)
                continue;
            // The lowest rank is taken because the tiles may be in any order.
            const int s = std::min(c.tiles[0].rank, std::min(c.tiles[1].rank, c.tiles[2].rank));
            if (s == a || s == b)
                return true;
        }
        return false;
    };
    const int other = q == 2 && pos == 2 ? 2 : q == 6 && pos == 0 ? 4 : -1;
    // If a fixed chow already spoils the wait, no reading can bring it back, so neither the bit
    // nor the mask is set.
    if (other >= 0 && !chowStartsAt(other, -1)) {
        r.waits |= 1;
        r.edgeKill = 1u << other;
    }
    if (pos == 1 && q >= 1 && q <= 7) {
        // Rank 4 gives starts 2 and 4, rank 1 gives start 1, rank 7 gives start 5. The -1 stands
        // for no second start.
        const int a = q == 1 ? 1 : q == 7 ? 5 : q - 2;
        const int b = q >= 2 && q <= 6 ? q : -1;
        if (!chowStartsAt(a, b)) {
            r.waits |= 2;
            r.closedKill = 1u << a | (b >= 0 ? 1u << b : 0);
        }
    }
    if (q == 0 || q == 8) {
        r.bTerminals = true;
        for (int i = 0; i < groups && r.bTerminals; i++) {
            if (i == nWildAt)
                continue;
            const MeldInfo& g = w.groups[i];
            for (int j = 0; j < (g.type == MELD_PAIR ? 2 : 3); j++) {
                const TileInfo& t = g.tiles[j];
                if (t.type == TILE_TYPE_WIND || t.type == TILE_TYPE_DRAGON) {
                    // Leaves the inner loop only; the condition of the outer loop then ends that
                    // one too.
                    r.bTerminals = false;
                    break;
                }
                r.terminals += t.rank == 0 || t.rank == 8;
            }
        }
        // If the wild group lies beyond the counted groups, no reading changes the answer, so it
        // is settled here.
        if (nWildAt >= groups && r.bTerminals && r.terminals == 1)
            r.waits |= 8;
        // Otherwise the flag stays up to have each reading add its own terminals.
        r.bTerminals &= nWildAt < groups;
    }
    return true;
}

// Totals one reading of the wild group from the prepared facts, changing neither the groups nor
// the blocks. For a chow nKind is its lowest kind.
inline int CMahJongJudge::CountFusedWildReading(
    const FusedReadings& r, CountedSetUp* pSetUp, int nShape, int nKind) const
{
    FusedCountStart& f = pSetUp->fused;
    const int type = KindIndexType(nKind);
    const int rank = KindIndexRank(nKind);
    const bool pung = nShape == MELD_PUNG;
    const bool chow = nShape == MELD_CHOW;
    int pungs = r.pungs;
    int typeCount = r.typeCount;
    bool winds = r.abType[TILE_TYPE_WIND];
    bool dragons = r.abType[TILE_TYPE_DRAGON];
    int fours = r.fours;
    if (r.bCounted) {
        // A type already in the hand leaves the type count as it is. A new one adds one and may
        // bring in the winds or dragons that decide the colour.
        if (!r.abType[type]) {
            typeCount++;
            winds |= type == TILE_TYPE_WIND;
            dragons |= type == TILE_TYPE_DRAGON;
        }
        pungs += pung;
        if (chow) {
            // A chow adds one tile to each of three kinds, so a kind becomes four only from three.
            for (int t = 0; t < 3; t++)
                fours += r.kindTiles[nKind + t] == 3;
        } else {
            const int held = r.kindTiles[nKind];
            // A pung adds three tiles and a pair two, so one held tile is enough for a pung and
            // two for a pair. A kind that had four is in the prepared number already.
            fours += held < 4 && held + (pung ? 3 : 2) >= 4;
        }
    }
    const int mode = pungs;
    const int colour = ListColour(typeCount, winds, dragons);
    int total = 0;
    if (mode >= 0 && mode < FAN_LIST_MODES) {
        FusedList& l = FusedListOf(f, mode, colour);
        if (!l.bMade)
            return INT_MIN;
        total = l.fixed + (typeCount == 1 ? l.flush : 0);
        if (f.bKongFans)
            total += KongPoints(l, f);
        if (l.dragonPungs)
            total += (r.dragonPungs + (pung && type == TILE_TYPE_DRAGON && r.bDragons)) * l.dragonPungs;
        if (l.fours)
            total += std::max(fours - f.kongsHeld, 0) * l.fours;
        unsigned bits = r.waits;
        // Only a wild chow in the winning tile's suit can take a wait away, and then only at a
        // start marked in the masks.
        if (chow && r.bChows && type == r.waitSuit) {
            if (r.edgeKill >> rank & 1)
                bits &= ~1u;
            if (r.closedKill >> rank & 1)
                bits &= ~2u;
        }
        if (r.bTerminals && type < TILE_TYPE_WIND) {
            // A chow from 0 or from 6 brings one terminal, a terminal pung three and a terminal
            // pair two. The wait holds if the whole hand then has exactly one.
            const int terminals = chow ? (rank == 0) + (rank == 6) : (rank == 0 || rank == 8) * (pung ? 3 : 2);
            bits |= r.terminals + terminals == 1 ? 8 : 0;
        }
        // The prepared bits may include waits the list does not pay, so they are masked off before
        // the lookup.
        total += WaitTotal(l, bits & l.listed);
    }
    total += f.flagTotal;
    return total == 0 ? m_aFan[FAN_NO_FAN].points : total;
}

int CMahJongJudge::CountFusedWildReadings(
    const FusedReadings& r, CountedSetUp* pSetUp, const uint8_t (*pReadings)[2], int nReadings, int* pBestAt) const
{
    int best = 0;
    *pBestAt = -1;
    // Each entry is a meld type and a kind. One reading that cannot be fused ends the whole
    // search, and *pBestAt must then be ignored, as it may hold an earlier index.
    for (int i = 0; i < nReadings; i++) {
        const int total = CountFusedWildReading(r, pSetUp, pReadings[i][0], pReadings[i][1]);
        if (total == INT_MIN)
            return INT_MIN;
        // Strictly greater, so the earliest of equal readings wins. If no total is above 0, the
        // result is 0 and the index stays -1.
        if (total > best) {
            best = total;
            *pBestAt = i;
        }
    }
    return best;
}
