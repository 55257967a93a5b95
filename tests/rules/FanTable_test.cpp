/*
 * Checks the judge's fixed tables, the reading of the fan file and the count that rests on both.
 * The file holds sections for the mode and, in each, lists of fan ids for the colour. CountFans
 * picks one list from the evaluation's shape and groups, runs the listed fans in order, adds those
 * that come from the win flags and falls back to fan 42 when there are no points. The file tests
 * write temporary files and read the log; the count tests build groups and hand themselves and
 * load a list before they count.
 */
#include "rules/MahJongJudge.h"

#include "JudgeTestUtil.h"
#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using judgetest::CTempFanFile;
using judgetest::CTileMaker;
using judgetest::Meld;

// Puts the Info section in front; the body has to open with its own section header, or its keys
// would fall under Info.
std::string Fans(const std::string& body) { return "[Info]\nVersion=1\n" + body; }

TEST(FanTableTest, PointsEvaluatorsAndNames)
{
    CMahJongJudge judge(0);
    judge.Init();
    struct Case {
        int id, points;
    } cases[] = { { 0, 88 }, { 6, 88 }, { 7, 64 }, { 13, 48 }, { 15, 32 }, { 18, 24 }, { 21, 0 }, { 27, 16 },
        { 33, 12 }, { 38, 8 }, { 42, 88 }, { 44, 1 }, { 45, 2 }, { 46, 1 }, { 47, 3 }, { 48, 6 }, { 51, 1 }, { 54, 4 },
        { 58, 2 }, { 59, 2 }, { 60, 4 }, { 61, 1 }, { 63, 1 }, { 67, 2 }, { 68, 1 }, { 79, 2 }, { 80, 1 }, { 81, 168 },
        { 83, 158 }, { 84, 108 }, { 88, 32 }, { 89, 6 }, { 92, 2 }, { 96, 1 }, { 100, 1 }, { 101, 0 }, { 127, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.points, judge.GetFanEntry(c.id).points) << c.id;
    // Points and evaluators are separate: 21 is worth 0 points and has an evaluator, while 83 has
    // 158 points and none.
    for (int id : { 21, 42, 47, 51, 59, 60, 61, 63, 66, 68, 73, 76, 77, 78, 79, 100 })
        EXPECT_NE(nullptr, judge.GetFanEntry(id).evaluator) << id;
    for (int id : { 80, 82, 83, 84, 88, 101 })
        EXPECT_EQ(nullptr, judge.GetFanEntry(id).evaluator) << id;
    EXPECT_STREQ("大四喜", GetFanName(0));
    EXPECT_STREQ("季花杠上炮", GetFanName(99));
    // 100 is a fan with points and an evaluator but without a name, so callers must expect null
    // for a valid id.
    EXPECT_EQ(nullptr, GetFanName(100));
    EXPECT_EQ(nullptr, GetFanName(-1));
    // The kind table.
    EXPECT_EQ(0x00F, judge.GetKindEntry(0).code);
    // Three suits of nine ranks fill 0 to 26, the winds 27 to 30 and the dragons 31 to 33. Entry
    // 26 is thus type 2, rank 8, and its code is 0x28F; the low digit is F in each entry checked
    // here.
    EXPECT_EQ(0x28F, judge.GetKindEntry(26).code);
    EXPECT_EQ(0x30F, judge.GetKindEntry(27).code);
    EXPECT_EQ(0x33F, judge.GetKindEntry(30).code);
    EXPECT_EQ(0x42F, judge.GetKindEntry(33).code);
    EXPECT_EQ(4, judge.GetKindEntry(33).type);
    EXPECT_EQ(2, judge.GetKindEntry(33).rank);
}

// The searches with wild tiles lean on the start fans' own evaluators; another one, not a missing
// one, turns that off.
TEST(FanTableTest, StartFansAsBuiltTellsARebindingOfAStartFan)
{
    CMahJongJudge judge(0);
    judge.Init();
    EXPECT_TRUE(judge.StartFansAsBuilt());
    // The changes pile up on one judge. This one and the next must leave the answer as it is, so
    // the false at the end comes from fan 42 alone.
    judge.m_aFan[61].evaluator = nullptr;
    EXPECT_TRUE(judge.StartFansAsBuilt());
    judge.m_aFan[92].evaluator = &CMahJongJudge::EvalTwoFiveEightPair; // not a start fan
    EXPECT_TRUE(judge.StartFansAsBuilt());
    // 42 does count as a start fan, though it is also the fallback.
    judge.m_aFan[42].evaluator = &CMahJongJudge::EvalNoWild;
    EXPECT_FALSE(judge.StartFansAsBuilt());
}

TEST(FanTableTest, ParseFanIdToken)
{
    struct Case {
        const char* text;
        std::vector<int> ids;
    } cases[] = { { "12  34", { 12, 34 } }, { "x 5", { 0, 5 } }, { "  7", { 7 } }, { "3x4 9", { 3, 9 } }, { "", {} },
        { "   ", {} } };
    for (const Case& c : cases) {
        std::vector<int> ids;
        const char* p = c.text;
        // The loop stands in for the caller: it skips spaces, stops at the end and hands over the
        // start of a token. The parser must move past the whole token, or the loop would not end.
        // "3x4 9" gives 3 and 9, as the rest after the first non-digit is passed over; "x" has no
        // leading digit and gives 0.
        while (true) {
            while (*p == ' ')
                p++;
            if (!*p)
                break;
            // -1 would show in the result if the parser left the id unset.
            int id = -1;
            p = CMahJongJudge::ParseFanIdToken(p, &id);
            ids.push_back(id);
        }
        EXPECT_EQ(c.ids, ids) << c.text;
    }
}

class FanFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log goes to the temporary file's folder, so a test reads only lines written since
        // its own SetUp.
        m_logPath = m_file.Dir() + "/Mahjong.log";
        theLog.SetFileName(m_logPath.c_str());
        m_judge.Init();
    }
    void TearDown() override
    {
        // The log object is shared by the whole program. It has to let go of this path before the
        // file is removed, or later tests would go on writing there.
        theLog.SetFileName(nullptr);
        std::remove(m_logPath.c_str());
    }
    std::string Log()
    {
        // A log that was not written gives an empty string, not an error.
        std::ifstream in(m_logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    CTempFanFile m_file { "" };
    CMahJongJudge m_judge { 0 };
    std::string m_logPath;
};

TEST_F(FanFileTest, ListsAreReadWithTheTokenRules)
{
    std::string longValue;
    // 150 times two characters make 300, more than the 255 that are read.
    for (int i = 0; i < 150; i++)
        longValue += "1 ";
    // 99999999999 does not fit an int and has to be dropped as well, not wrapped into the valid
    // range. The spaces around the ids and the empty value of color2 are part of the test.
    m_file.Write(Fans("[mode0]\ncolor0=12  34\ncolor1=x 5\ncolor2=\n[mode3]\ncolor5=  47 61 79  \n[mode8]\ncolor0="
        + longValue + "\n[mode2]\ncolor4=7 101 -1 99999999999 100\n"));
    ASSERT_NE(0, m_judge.LoadFanTree(m_file.Path()));
    EXPECT_EQ((std::vector<int> { 12, 34 }), m_judge.GetFanList(0, 0));
    EXPECT_EQ((std::vector<int> { 0, 5 }), m_judge.GetFanList(0, 1));
    EXPECT_TRUE(m_judge.GetFanList(0, 2).empty());
    EXPECT_EQ((std::vector<int> { 47, 61, 79 }), m_judge.GetFanList(3, 5));
    // 255 characters count: 127 tokens "1 " and one more "1".
    EXPECT_EQ(128u, m_judge.GetFanList(8, 0).size());
    // Ids outside 0 to 100 are dropped with a log line.
    EXPECT_EQ((std::vector<int> { 7, 100 }), m_judge.GetFanList(2, 4));
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("fan id 101 dropped"));
    EXPECT_NE(std::string::npos, log.find("fan id -1 dropped"));
}

TEST_F(FanFileTest, ReloadReplacesEveryListAndEmptyFilesFail)
{
    m_file.Write(Fans("[mode0]\ncolor0=1 2\n[mode4]\ncolor3=47\n"));
    ASSERT_NE(0, m_judge.LoadFanTree(m_file.Path()));
    EXPECT_EQ(1u, m_judge.GetFanList(4, 3).size());
    CTempFanFile other(Fans("[mode1]\ncolor1=9\n"));
    ASSERT_NE(0, m_judge.LoadFanTree(other.Path()));
    // The second file does not name this list. It has to come out empty rather than keep the ids
    // of the first file.
    EXPECT_TRUE(m_judge.GetFanList(0, 0).empty());
    EXPECT_TRUE(m_judge.GetFanList(4, 3).empty());
    EXPECT_EQ((std::vector<int> { 9 }), m_judge.GetFanList(1, 1));
    // A file whose lists are all empty counts as a failure, but the old lists are gone all the
    // same: a failed load does not bring them back.
    CTempFanFile empty("[Info]\nVersion=3\n[mode0]\ncolor0=\n");
    EXPECT_EQ(0, m_judge.LoadFanTree(empty.Path()));
    EXPECT_TRUE(m_judge.GetFanList(1, 1).empty());
    EXPECT_EQ(0, m_judge.LoadFanTree((m_file.Dir() + "/missing.dat").c_str()));
}

TEST_F(FanFileTest, InitReadsTheFileInTheCurrentFolder)
{
    char old[4096];
    // The current folder belongs to the whole process, so it is saved here and set back before the
    // results are checked. A failed check then cannot leave later tests in the temporary folder.
    ASSERT_NE(nullptr, getcwd(old, sizeof(old)));
    m_file.Write(Fans("[mode2]\ncolor3=61\n"));
    ASSERT_EQ(0, chdir(m_file.Dir().c_str()));
    // The fixture's judge already ran Init in SetUp, before this file had any lists, so a new one
    // is needed.
    CMahJongJudge judge(0);
    int ok = judge.Init();
    ASSERT_EQ(0, chdir(old));
    EXPECT_NE(0, ok);
    EXPECT_EQ((std::vector<int> { 61 }), judge.GetFanList(2, 3));
}

// Evaluations built by hand; the judge's hand pointer is set as Evaluate would set it.
class CountFansTest : public FanFileTest {
protected:
    // A list elsewhere keeps the file from being empty.
    void Load(const std::string& body)
    {
        // The temporary file lasts until the load has returned, so the judge must have read it all
        // by then. A failed assertion ends only this helper; the calling test goes on.
        ASSERT_NE(0, m_judge.LoadFanTree(CTempFanFile(Fans(body + "[mode8]\ncolor5=1\n")).Path()));
    }
    // Four pungs (one of 红中) and a pair: mode 4, types 0, 1, 2 and dragons: colour 3.
    EvalResult FourPungs(int exposed)
    {
        // The first groups serve as the exposed melds, and the hand gets copies of them. This also
        // clears the whole hand, win flags included, so a test sets its flags after this call and
        // not before.
        EvalResult r;
        memset(&r, 0, sizeof(r));
        r.groups[0] = Meld(MELD_PUNG, m_make("111m"));
        r.groups[1] = Meld(MELD_PUNG, m_make("222s"));
        r.groups[2] = Meld(MELD_PUNG, m_make("333p"));
        r.groups[3] = Meld(MELD_PUNG, m_make("111d"));
        r.groups[4] = Meld(MELD_PAIR, m_make("55s"));
        r.groupCount = 5;
        r.meldCount = exposed;
        memset(&m_hand, 0, sizeof(m_hand));
        // Each meld takes three tiles out of the hand: with one exposed, 14 - 3 = 11 are left.
        m_hand.tileCount = 14 - 3 * exposed;
        // The first tile of the hand is read as the winning tile; here it completes the pair.
        m_hand.tiles[0] = r.groups[4].tiles[1];
        m_hand.meldCount = exposed;
        for (int i = 0; i < exposed; i++)
            m_hand.melds[i] = r.groups[i];
        // The judge keeps a pointer to the fixture's member, so a later change of the win flags is
        // seen without setting it again.
        m_judge.m_pHand = &m_hand;
        return r;
    }

    CTileMaker m_make;
    HandInfo m_hand;
};

TEST_F(CountFansTest, ListedFansAndTheWinFlags)
{
    // Only this list matters to FourPungs: four pungs give mode 4, and the mixture of types gives
    // colour 3.
    Load("[mode4]\ncolor3=47 61 79\n");
    EvalResult r = FourPungs(1);
    m_hand.winFlags = WIN_SELF_DRAWN;
    EXPECT_EQ(0, m_judge.CountFans(&r));
    EXPECT_EQ(1, r.fanCount[47]);
    EXPECT_EQ(1, r.fanCount[61]);
    EXPECT_EQ(1, r.fanCount[79]); // from the win flags, not its always-0 evaluator
    EXPECT_EQ(3 + 1 + 2, r.fanTotal);

    m_hand.winFlags = 0;
    // Counted again on the same evaluation, 79 has to fall from 1 to 0 and the total from 6 to 4,
    // so nothing may carry over.
    m_judge.CountFans(&r);
    EXPECT_EQ(0, r.fanCount[79]);
    EXPECT_EQ(4, r.fanTotal);
}

TEST_F(CountFansTest, WinSituationFans)
{
    // The list names 47 alone, worth 3 points. Whatever is counted beyond that comes from the win
    // flags without being listed.
    Load("[mode4]\ncolor3=47\n");
    // Fan 45 shuts out 79: 3 + 2, without another 2 for the self-drawn win. Fan 44 needs
    // WIN_SELF_DRAWN beside the exhausted wall, where 79 counts too and makes 3 + 1 + 2.
    struct Case {
        int flags;
        std::vector<int> counted;
        std::vector<int> absent;
        int total;
    } cases[] = {
        { WIN_OWN_KONG | WIN_SELF_DRAWN, { 45 }, { 79 }, 3 + 2 },
        { WIN_ROB_KONG, { 46 }, { 57, 79 }, 3 + 1 },
        { WIN_WALL_EXHAUSTED | WIN_SELF_DRAWN, { 44, 79 }, {}, 3 + 1 + 2 },
        { WIN_WALL_EXHAUSTED, {}, { 44 }, 3 },
        { WIN_AFTER_KONG_DRAW, { 100 }, {}, 3 + 1 },
    };
    for (const Case& c : cases) {
        // Built anew for each case, and before the flags, because FourPungs clears the hand.
        EvalResult r = FourPungs(1);
        m_hand.winFlags = c.flags;
        m_judge.CountFans(&r);
        for (int id : c.counted)
            EXPECT_EQ(1, r.fanCount[id]) << std::hex << c.flags << " fan " << std::dec << id;
        for (int id : c.absent)
            EXPECT_EQ(0, r.fanCount[id]) << std::hex << c.flags << " fan " << std::dec << id;
        EXPECT_EQ(c.total, r.fanTotal) << std::hex << c.flags;
    }
}

TEST_F(CountFansTest, FallbackFanAndListCases)
{
    // The fallback works by points, not by counts: a list that adds nothing to the total ends with
    // fan 42 and its 88 points. "47 47" runs the evaluator twice and gives 2 x 3 = 6.
    struct Case {
        const char* name;
        const char* list;
        int total;
    } cases[] = {
        { "empty list", "", 88 },
        { "only a fan that does not count", "66 73", 88 },
        { "only a zero-point fan", "21 42", 88 },
        { "an id listed twice counts twice", "47 47", 6 },
        { "uncountable fans are never evaluated", "48 50 0 1", 88 },
    };
    for (const Case& c : cases) {
        Load(std::string("[mode4]\ncolor3=") + c.list + "\n");
        EvalResult r = FourPungs(1);
        m_judge.CountFans(&r);
        EXPECT_EQ(c.total, r.fanTotal) << c.name;
        if (c.total == 88) {
            EXPECT_EQ(1, r.fanCount[42]) << c.name;
        }
    }
    // Without a hand the win flags read as 0.
    Load("[mode4]\ncolor3=47\n");
    EvalResult r = FourPungs(1);
    m_hand.winFlags = WIN_SELF_DRAWN;
    // The self-drawn flag is still set in the hand, but the judge no longer sees it. Fan 47 gives
    // its 3 points from the groups alone, and 79 adds nothing.
    m_judge.m_pHand = nullptr;
    m_judge.CountFans(&r);
    EXPECT_EQ(3, r.fanTotal);
    // A shape above 8 uses no list.
    r.shape = 9;
    // The list with 47 is still loaded and the groups still fit it, so the 88 shows that the list
    // was not used.
    m_judge.CountFans(&r);
    EXPECT_EQ(88, r.fanTotal);
}

// An edge wait clears 单钓将; 全求人 gives its flag back only when it comes between them.
TEST_F(CountFansTest, AllMeldedGivesSingleWaitItsFlagBack)
{
    EvalResult r;
    memset(&r, 0, sizeof(r));
    std::vector<TileInfo> chow = m_make("123m");
    r.groups[0] = Meld(MELD_CHOW, chow);
    r.groups[1] = Meld(MELD_PUNG, m_make("222s"));
    r.groups[2] = Meld(MELD_PUNG, m_make("333p"));
    r.groups[3] = Meld(MELD_PUNG, m_make("111d"));
    // The winning tile's code also stands in the pair, so both waits find it.
    r.groups[4] = Meld(MELD_PAIR, { chow[2], m_make("3m")[0] });
    r.groupCount = 5;
    // Four melds and two tiles in the hand, as 全求人 asks for.
    r.meldCount = 4;
    memset(&m_hand, 0, sizeof(m_hand));
    m_hand.tileCount = 2;
    // A copy of the chow's third tile, with the same code, so 76 finds it in 1-2-3.
    m_hand.tiles[0] = chow[2];
    m_judge.m_pHand = &m_hand;
    // One chow and three pungs: mode 3, colour 3.
    Load("[mode3]\ncolor3=47 76 51 78\n");
    m_judge.CountFans(&r);
    EXPECT_EQ(1, r.fanCount[76]);
    EXPECT_EQ(1, r.fanCount[51]);
    EXPECT_EQ(1, r.fanCount[78]);
    Load("[mode3]\ncolor3=47 76 78\n");
    // Without 51 between them, the flag cleared by 76 stays cleared when the walk comes to 78.
    m_judge.CountFans(&r);
    EXPECT_EQ(1, r.fanCount[76]);
    EXPECT_EQ(0, r.fanCount[78]);
    // 全求人 needs 碰碰和 counted before it.
    Load("[mode3]\ncolor3=51 47\n");
    m_judge.CountFans(&r);
    EXPECT_EQ(0, r.fanCount[51]);
}

TEST_F(CountFansTest, SelectFanListClasses)
{
    struct Case {
        const char* name;
        std::vector<const char*> groups; // four melds as pungs or chows ("p:" pung, "c:" chow), then the pair
        // For a standard hand the mode is the number of pungs: three chows and one pung give 1,
        // four pungs give 4.
        int mode;
        // The colour follows from which tile types occur, the pair included. One suit gives 0,
        // honours alone 1, one suit with honours 2, suits without honours 4. Two suits with
        // honours give 3, and so do three suits with winds only; all three suits with winds and
        // dragons give 5.
        int colour;
    } cases[] = {
        { "one suit", { "c:123m", "c:456m", "c:789m", "p:111m", "22m" }, 1, 0 },
        { "winds only", { "p:111z", "p:222z", "p:333z", "p:444z", "11z" }, 4, 1 },
        { "one suit and winds", { "c:123m", "c:456m", "c:789m", "p:111z", "22m" }, 1, 2 },
        { "two suits", { "c:123m", "c:456m", "c:789s", "c:123s", "22m" }, 0, 4 },
        { "winds and dragons", { "p:111z", "p:222z", "p:111d", "p:222d", "33d" }, 4, 1 },
        { "two suits and dragons", { "p:111m", "c:456m", "c:789s", "p:111d", "22m" }, 2, 3 },
        { "one suit, winds and dragons", { "p:111m", "p:222z", "c:789m", "p:111d", "22m" }, 3, 2 },
        { "two suits, winds and dragons", { "p:111m", "p:222z", "c:789s", "p:111d", "22m" }, 3, 3 },
        { "three suits and a wind", { "p:111m", "p:222z", "c:789s", "c:123p", "22m" }, 2, 3 },
        { "three suits, winds and dragons", { "p:111m", "p:222z", "c:789s", "p:111d", "22p" }, 3, 5 },
        { "three suits", { "p:111m", "p:222s", "c:789s", "p:111p", "22p" }, 3, 4 },
    };
    for (const Case& c : cases) {
        EvalResult r;
        memset(&r, 0, sizeof(r));
        for (int i = 0; i < 5; i++) {
            std::string g = c.groups[i];
            // The pair carries no prefix, so its first character is a digit and it falls through
            // to MELD_PAIR. The other entries lose two characters before their tiles are made.
            int type = g[0] == 'p' ? MELD_PUNG : g[0] == 'c' ? MELD_CHOW : MELD_PAIR;
            r.groups[i] = Meld(type, m_make(type == MELD_PAIR ? g : g.substr(2)));
        }
        r.groupCount = 5;
        // SelectFanList is not handed these counts, so the judge's own have to be filled for this
        // evaluation first.
        m_judge.CountForShape(&r, &m_judge.m_FanMelds, &m_judge.m_FanTiles);
        int mode = -1;
        int colour = -1;
        m_judge.SelectFanList(&r, &mode, &colour);
        EXPECT_EQ(c.mode, mode) << c.name;
        EXPECT_EQ(c.colour, colour) << c.name;
    }
    EvalResult r;
    memset(&r, 0, sizeof(r));
    int mode = 0;
    int colour = 0;
    // A special shape becomes the mode itself, with colour 5 whatever the tiles are; the groups
    // are all zero here.
    r.shape = 6;
    m_judge.SelectFanList(&r, &mode, &colour);
    EXPECT_EQ(6, mode);
    EXPECT_EQ(5, colour);
    // Beyond the last shape there is no list, and a mode of -1 tells the caller so.
    r.shape = 12;
    m_judge.SelectFanList(&r, &mode, &colour);
    EXPECT_EQ(-1, mode);
}

TEST_F(CountFansTest, KongAndDragonEvaluators)
{
    CTileMaker make;
    EvalResult r;
    memset(&r, 0, sizeof(r));
    // Two dragon kongs, one exposed and one concealed, and two suit kongs split the same way. Each
    // of the kong fans thus has something to find, while no pung is left for 61.
    r.groups[0] = Meld(MELD_EXPOSED_KONG, make("1111d"));
    r.groups[1] = Meld(MELD_CONCEALED_KONG, make("2222d"));
    r.groups[2] = Meld(MELD_EXPOSED_KONG, make("9999m"));
    r.groups[3] = Meld(MELD_CONCEALED_KONG, make("1111s"));
    r.groups[4] = Meld(MELD_PAIR, make("55p"));
    r.groupCount = 5;
    r.meldCount = 4;
    memset(&m_hand, 0, sizeof(m_hand));
    m_hand.tileCount = 2;
    m_hand.meldCount = 4;
    // The hand needs the melds and the kong counts as well as the groups. The two kong counts have
    // to agree with the types above, two of each.
    for (int i = 0; i < 4; i++)
        m_hand.melds[i] = r.groups[i];
    m_hand.exposedKongCount = 2;
    m_hand.concealedKongCount = 2;
    m_judge.m_pHand = &m_hand;
    Load("[mode4]\ncolor3=59 60 66 73 63 61\n");
    m_judge.CountFans(&r);
    EXPECT_EQ(1, r.fanCount[59]);
    EXPECT_EQ(1, r.fanCount[60]);
    EXPECT_EQ(1, r.fanCount[66]);
    EXPECT_EQ(1, r.fanCount[73]);
    EXPECT_EQ(0, r.fanCount[63]); // four kinds of four, all held as kongs
    EXPECT_EQ(0, r.fanCount[61]); // kongs are not pungs here
    // 59 gives 2, 60 gives 4, 66 gives 2 and 73 gives 1; 63 and 61 are in the list but add
    // nothing.
    EXPECT_EQ(2 + 4 + 2 + 1, r.fanTotal);
}

} // namespace
