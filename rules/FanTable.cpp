// The judge's fan table, the fan lists of the fan-order file and the counting loop.
#include "rules/MahJongJudge.h"

#include "host/sys/crt.h"
#include "host/sys/profile.h"
#include "platform/LogFile.h"
#include "rules/MahJongTile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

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

} // namespace

const char* GetFanName(int id) { return id >= 0 && id < 100 ? s_aszFanName[id] : nullptr; }

void CMahJongJudge::BuildFanTable()
{
    for (FanEntry& e : m_aFan)
        e = FanEntry { 0, nullptr, nullptr };
    for (int id = 0; id <= 80; id++)
        m_aFan[id].points = StandardPoints(id);
    const int replaced[][2] = { { 21, 0 }, { 42, 88 }, { 44, 1 }, { 45, 2 }, { 46, 1 }, { 47, 3 }, { 51, 1 }, { 59, 2 },
        { 60, 4 }, { 61, 1 }, { 63, 1 }, { 79, 2 } };
    for (const auto& r : replaced)
        m_aFan[r[0]].points = r[1];
    const int regional[20] = { 168, 168, 158, 108, 88, 88, 32, 32, 6, 4, 4, 2, 2, 2, 2, 1, 1, 1, 1, 1 };
    for (int i = 0; i < 20; i++)
        m_aFan[81 + i].points = regional[i];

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
    BindFanRecorders();
}

int CMahJongJudge::Init()
{
    m_nHandSize = 14;
    m_nGroupCount = 5;
    m_nStdFanCount = 81;
    BuildFanTable();
    for (int k = 0; k < KIND_COUNT; k++) {
        int type = KindIndexType(k);
        int rank = KindIndexRank(k);
        m_aKindTable[k] = TileInfo { MakeTileCode(type, rank, 0xF), type, rank };
    }
    NoteKindTableChanged();
    return LoadFanTree(".\\fans.dat");
}

const char* CMahJongJudge::ParseFanIdToken(const char* pszText, int* pId)
{
    const char* p = pszText;
    while (*p == ' ')
        p++;
    if (*p) {
        errno = 0;
        long v = strtol(p, nullptr, 10);
        if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
            v = -1;
        *pId = static_cast<int>(v);
    }
    while (*p && *p != ' ')
        p++;
    return p;
}

int CMahJongJudge::LoadFanTree(const char* pszPath)
{
    DWORD sum = 0;
    for (int mode = 0; mode < FAN_LIST_MODES; mode++) {
        for (int colour = 0; colour < FAN_LIST_COLOURS; colour++) {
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
            sum += n;
            const char* p = value;
            while (true) {
                while (*p == ' ')
                    p++;
                if (!*p)
                    break;
                int id = -1;
                p = ParseFanIdToken(p, &id);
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
        if (shape == 6) {
            *pColour = 5;
            return;
        }
    } else {
        *pMode = m_FanMelds.pungCount;
    }
    int t = m_FanTiles.typeCount;
    bool winds = m_FanTiles.typeTiles[TILE_TYPE_WIND] > 0;
    bool dragons = m_FanTiles.typeTiles[TILE_TYPE_DRAGON] > 0;
    int honours = winds + dragons;
    int colour = 5;
    switch (t) {
    case 1:
        colour = winds ? 1 : 0;
        break;
    case 2:
        colour = honours == 2 ? 1 : (honours == 0 ? 4 : 2);
        break;
    case 3:
        colour = honours == 2 ? 2 : (honours == 0 ? 4 : 3);
        break;
    case 4:
        colour = 3;
        break;
    default:
        colour = 5;
        break;
    }
    *pColour = colour;
}

int CMahJongJudge::CountFans(EvalResult* pResult)
{
    // Counting from the groups zeroes both blocks itself; the tile block is always refilled.
    int shape = pResult->shape;
    if (shape != 0 && shape != 4 && shape != 8)
        memset(&m_FanMelds, 0, sizeof(m_FanMelds));
    CountForShape(pResult, &m_FanMelds, &m_FanTiles);
    return CountFansOnBlocks(pResult);
}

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
        if (e && e != b.evaluator)
            return false;
    }
    return true;
}

int CMahJongJudge::CountFansOnBlocks(EvalResult* pResult)
{
    pResult->fanTotal = 0;
    // Plain stores: a memset of this size becomes a string instruction slower than the stores,
    // and a count runs for every reading of every decomposition.
#pragma GCC unroll 128
    for (int& count : pResult->fanCount)
        count = 0;
    static_assert(sizeof(s_StartFlags) == sizeof(m_abCountable));
    memcpy(m_abCountable, s_StartFlags.ab, sizeof(m_abCountable));

    int mode = -1;
    int colour = -1;
    SelectFanList(pResult, &mode, &colour);
    if (mode >= 0 && mode < FAN_LIST_MODES && colour >= 0 && colour < FAN_LIST_COLOURS) {
        for (int id : m_aCountList[mode][colour]) {
            if (!m_abCountable[id] || !m_aFan[id].evaluator)
                continue;
            // Through a local: GCC 12 miscompiles a member-pointer call on an indexed element under UBSan.
            FanEvaluator pfnEval = m_aFan[id].evaluator;
            int b = (this->*pfnEval)(pResult);
            if (b != 0) {
                pResult->fanCount[id] = b;
                pResult->fanTotal += b * m_aFan[id].points;
            }
        }
    }

    auto add = [&](int id) {
        pResult->fanCount[id] = 1;
        pResult->fanTotal += m_aFan[id].points;
    };
    int flags = HandWinFlags();
    if ((flags & WIN_WALL_EXHAUSTED) && (flags & WIN_SELF_DRAWN))
        add(44);
    if (flags & WIN_OWN_KONG) {
        add(45);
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
    if (pResult->fanTotal == 0) {
        pResult->fanCount[FAN_NO_FAN] = 1;
        pResult->fanTotal = m_aFan[FAN_NO_FAN].points;
    }
    return 0;
}
