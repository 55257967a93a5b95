/*
 * Builds evaluations by hand and checks the fan records a judge makes from them: which counted
 * fans get a record, in what order, with how many points and which tile codes. Most tests fill
 * groups and counts in one zeroed evaluation, ask for the list and compare ids and codes. No
 * evaluator runs here, so a count may disagree with the tiles on purpose. The last tests check the
 * name and points text with its buffer sizes, then feed random evaluations to the listing to hold
 * it to its bounds.
 */
#include "rules/MahJongJudge.h"

#include "JudgeTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

using judgetest::CTileMaker;
using judgetest::Meld;

// The evaluation is shared by the helpers and lives through one test. A test that lists twice has
// to clear the counts it no longer wants.
class FanRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_judge.Init();
        // Zeroed after Init and before each test, so a test sets only the fields it needs; codes,
        // flags and counts it leaves alone read as 0.
        memset(&m_eval, 0, sizeof(m_eval));
        m_eval.groupCount = 5;
    }
    // Groups in order; the pair last.
    void Groups(const std::vector<MeldInfo>& groups, int meldCount = 0)
    {
        // Only the groups passed in are written. The tests pass five, in line with the groupCount
        // of SetUp, and the melds come first because meldCount counts from the front.
        for (size_t i = 0; i < groups.size(); i++)
            m_eval.groups[i] = groups[i];
        m_eval.meldCount = meldCount;
    }
    std::vector<FanRecord> Records()
    {
        // A new list for each call, so a test can change the evaluation and list again without old
        // records in the way.
        std::vector<FanRecord> list;
        m_judge.GetFanRecords(&m_eval, &list);
        return list;
    }
    static std::vector<int> Ids(const std::vector<FanRecord>& list)
    {
        std::vector<int> ids;
        for (const FanRecord& r : list)
            ids.push_back(r.fanId);
        return ids;
    }
    // Takes only the used part of the tile array; a wrong tileCount therefore shows up as a wrong
    // length.
    static std::vector<int> Codes(const FanRecord& r) { return std::vector<int>(r.tiles, r.tiles + r.tileCount); }
    static std::vector<int> CodesOf(const std::vector<MeldInfo>& groups)
    {
        std::vector<int> codes;
        for (const MeldInfo& g : groups) {
            for (const TileInfo& t : g.tiles) {
                // A pung, chow or pair leaves tile slots at 0, and these must not turn up in the
                // expected codes.
                if (t.code)
                    codes.push_back(t.code);
            }
        }
        return codes;
    }

    CMahJongJudge m_judge { 0 };
    CTileMaker m_make;
    EvalResult m_eval;
};

TEST_F(FanRecordsTest, OrderOfAppendedAndInsertedRecords)
{
    MeldInfo kong = Meld(MELD_CONCEALED_KONG, m_make("1111m"));
    Groups({ kong, Meld(MELD_PUNG, m_make("111d")), Meld(MELD_PUNG, m_make("222s")), Meld(MELD_PUNG, m_make("333p")),
               Meld(MELD_PAIR, m_make("55p")) },
        1);
    m_eval.fanCount[47] = 1; // 碰碰和, 3 points, appended
    m_eval.fanCount[61] = 1; // 1 point per count, appended
    m_eval.fanCount[66] = 1; // 2 points, inserted
    std::vector<FanRecord> list = Records();
    // 47 is appended with 3 points and 61 with 1; 66 is worth 2 and is inserted between them, so
    // the list is not in order of id.
    EXPECT_EQ((std::vector<int> { 47, 66, 61 }), Ids(list));
    EXPECT_EQ(3, list[0].points);
    // A record may carry no tiles at all: 碰碰和 has a recorder that gives points only.
    EXPECT_EQ(0, list[0].tileCount);
    EXPECT_EQ(2, list[1].points);
    EXPECT_EQ(CodesOf({ kong }), Codes(list[1]));
    EXPECT_EQ(1, list[2].points);
    // Of the three pungs fan 61 lists the one of 红中.
    EXPECT_EQ(CodesOf({ m_eval.groups[1] }), Codes(list[2]));

    // An inserted record goes after equal points and before the first lower one.
    std::vector<FanRecord> ordered;
    // The ids become 0 to 3 in order, so the id list shows where the new record lands. With points
    // 8, 4, 4, 1 a new 4 goes to index 3, behind both equal ones.
    for (int points : { 8, 4, 4, 1 }) {
        FanRecord r {};
        r.points = points;
        r.fanId = static_cast<int>(ordered.size());
        ordered.push_back(r);
    }
    FanRecord four {};
    four.fanId = 9;
    four.points = 4;
    CMahJongJudge::InsertFanRecord(&ordered, four);
    EXPECT_EQ((std::vector<int> { 0, 1, 2, 9, 3 }), Ids(ordered));
    FanRecord low {};
    low.fanId = 10;
    // No record is lower than 0 points, so this one has to go to the very end.
    low.points = 0;
    CMahJongJudge::InsertFanRecord(&ordered, low);
    EXPECT_EQ(10, ordered.back().fanId);
}

TEST_F(FanRecordsTest, FourKongsListSixteenCodes)
{
    // Exposed and concealed kongs alternate, so that a recorder which picks one sort cannot pass
    // by taking neighbours.
    std::vector<MeldInfo> kongs
        = { Meld(MELD_EXPOSED_KONG, m_make("1111m")), Meld(MELD_CONCEALED_KONG, m_make("2222s")),
              Meld(MELD_EXPOSED_KONG, m_make("3333p")), Meld(MELD_CONCEALED_KONG, m_make("4444z")) };
    std::vector<MeldInfo> groups = kongs;
    groups.push_back(Meld(MELD_PAIR, m_make("11d")));
    Groups(groups, 4);
    // Four kongs of four tiles make 16 codes, the most a record holds.
    m_eval.fanCount[4] = 1;
    m_eval.fanCount[0] = 1; // every group but the pair: still 16 codes, the record is full
    std::vector<FanRecord> list = Records();
    ASSERT_EQ((std::vector<int> { 0, 4 }), Ids(list));
    EXPECT_EQ(16, list[1].tileCount);
    EXPECT_EQ(CodesOf(kongs), Codes(list[1]));
    EXPECT_EQ(16, list[0].tileCount);
    // 门风刻 and 圈风刻: the concealed and the exposed kongs, points times count, placed by points.
    memset(m_eval.fanCount, 0, sizeof(m_eval.fanCount));
    // 59 is worth 2 points and gives 2 x 2 = 4; 60 is worth 4 and gives 4 x 3 = 12, so it comes
    // first. The count of 3 is taken as it stands, though only two concealed kongs are there.
    m_eval.fanCount[59] = 2;
    m_eval.fanCount[60] = 3;
    list = Records();
    ASSERT_EQ((std::vector<int> { 60, 59 }), Ids(list));
    EXPECT_EQ(12, list[0].points);
    EXPECT_EQ(CodesOf({ kongs[1], kongs[3] }), Codes(list[0]));
    EXPECT_EQ(4, list[1].points);
    EXPECT_EQ(CodesOf({ kongs[0], kongs[2] }), Codes(list[1]));
}

TEST_F(FanRecordsTest, RecordsPerOccurrence)
{
    // 幺九刻: one record per terminal pung; 四归一: four 5饼 over a pung and a chow.
    MeldInfo one = Meld(MELD_PUNG, m_make("111m"));
    MeldInfo nine = Meld(MELD_PUNG, m_make("999s"));
    MeldInfo fives = Meld(MELD_PUNG, m_make("555p"));
    MeldInfo chow = Meld(MELD_CHOW, m_make("456p"));
    MeldInfo pair = Meld(MELD_PAIR, m_make("11d"));
    Groups({ one, nine, fives, chow, pair }, 1);
    // A count of 2 for 72 gives two records of 1 point each, not one record of 2 points.
    m_eval.fanCount[72] = 2;
    m_eval.fanCount[63] = 1;
    std::vector<FanRecord> list = Records();
    ASSERT_EQ((std::vector<int> { 63, 72, 72 }), Ids(list));
    // The codes follow the order of the groups: three from the pung, then the middle tile of
    // 4-5-6.
    EXPECT_EQ((std::vector<int> { fives.tiles[0].code, fives.tiles[1].code, fives.tiles[2].code, chow.tiles[1].code }),
        Codes(list[0]));
    EXPECT_EQ(CodesOf({ one }), Codes(list[1]));
    EXPECT_EQ(CodesOf({ nine }), Codes(list[2]));
    EXPECT_EQ(1, list[1].points);
    // Four 5饼 as a kong give no 四归一 record.
    m_eval.groups[2] = Meld(MELD_CONCEALED_KONG, m_make("5555p"));
    // The chow changes as well, since 4-5-6 would add a fifth 5饼 beside the kong.
    m_eval.groups[3] = Meld(MELD_CHOW, m_make("123p"));
    m_eval.fanCount[72] = 0;
    // Fan 63 still has its count of 1 here. A count is not enough for a record when the recorder
    // finds no matching tiles.
    EXPECT_TRUE(Records().empty());
}

TEST_F(FanRecordsTest, ListedTilesOfSomeFans)
{
    // 三同刻 with 1万, 1条, 1饼 and 东风: every pung of rank 0, the wind included.
    std::vector<MeldInfo> pungs = { Meld(MELD_PUNG, m_make("111m")), Meld(MELD_PUNG, m_make("111s")),
        Meld(MELD_PUNG, m_make("111p")), Meld(MELD_PUNG, m_make("111z")) };
    std::vector<MeldInfo> groups = pungs;
    groups.push_back(Meld(MELD_PAIR, m_make("22d")));
    Groups(groups, 1);
    m_eval.fanCount[31] = 1;
    // The win-tile fans list winTileCode, 0 when the caller left it so.
    for (int id : { 68, 76, 77, 78 })
        m_eval.fanCount[id] = 1;
    // Fan 96 lists the pair, which is the fifth group.
    m_eval.fanCount[96] = 1;
    std::vector<FanRecord> list = Records();
    ASSERT_EQ((std::vector<int> { 31, 68, 76, 77, 78, 96 }), Ids(list));
    EXPECT_EQ(CodesOf(pungs), Codes(list[0]));
    for (int i = 1; i <= 4; i++) {
        EXPECT_EQ(1, list[i].tileCount);
        // A zero code still takes up a slot here, so the record holds one tile and not none.
        EXPECT_EQ(0, list[i].tiles[0]);
    }
    EXPECT_EQ(CodesOf({ groups[4] }), Codes(list[5]));
    // Flowers of each type; the seat wind's rank for 99, worth points times count.
    m_eval.flowers[0] = { 0x511, 5, 1 };
    // The fields are code, type and rank. The code repeats them: 0x601 has type 6 and rank 0.
    m_eval.flowers[1] = { 0x601, 6, 0 };
    m_eval.flowers[2] = { 0x521, 5, 2 };
    m_eval.flowers[3] = { 0x611, 6, 1 };
    m_eval.flowerCount = 4;
    // Rank 1, so fan 99 lists 0x511 and 0x611, one flower of each type.
    m_eval.seatWindCode = 0x310;
    // The fans of the first half must go, or their records would mix with those of the flowers.
    memset(m_eval.fanCount, 0, sizeof(m_eval.fanCount));
    m_eval.fanCount[97] = 1;
    m_eval.fanCount[98] = 1;
    // Two counts of 1 point make one record of 2 points, which puts 99 ahead of 97 and 98.
    m_eval.fanCount[99] = 2;
    list = Records();
    ASSERT_EQ((std::vector<int> { 99, 97, 98 }), Ids(list));
    EXPECT_EQ(2, list[0].points);
    EXPECT_EQ((std::vector<int> { 0x511, 0x611 }), Codes(list[0]));
    EXPECT_EQ((std::vector<int> { 0x511, 0x521 }), Codes(list[1]));
    EXPECT_EQ((std::vector<int> { 0x601, 0x611 }), Codes(list[2]));
}

TEST_F(FanRecordsTest, OnlyCountedFansWithARecorder)
{
    Groups({ Meld(MELD_PUNG, m_make("111m")), Meld(MELD_PUNG, m_make("222m")), Meld(MELD_PUNG, m_make("333m")),
               Meld(MELD_PUNG, m_make("444m")), Meld(MELD_PAIR, m_make("55m")) },
        1);
    // A total with no count lists nothing; neither do 清一色, 花牌, ids above 100 or negative counts.
    m_eval.fanTotal = 88;
    EXPECT_TRUE(Records().empty());
    // Fan 21 has a recorder, as the loop below shows, and still adds no record; 80 has none.
    m_eval.fanCount[21] = 1;
    m_eval.fanCount[80] = 3;
    // This fan has a recorder and points, so only the sign of the count keeps it out.
    m_eval.fanCount[47] = -1;
    for (int id = 101; id < FAN_SLOTS; id++)
        m_eval.fanCount[id] = 1;
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(nullptr, m_judge.GetFanEntry(80).recorder);
    for (int id = 0; id <= FAN_ID_MAX; id++) {
        if (id != 80) {
            EXPECT_NE(nullptr, m_judge.GetFanEntry(id).recorder) << id;
        }
    }
    for (int id = 101; id < FAN_SLOTS; id++)
        EXPECT_EQ(nullptr, m_judge.GetFanEntry(id).recorder) << id;
    // The fallback fan, once counted, is listed.
    m_eval.fanCount[FAN_NO_FAN] = 1;
    // The counts set above are still in place, so this also shows that they go on listing nothing.
    EXPECT_EQ((std::vector<int> { FAN_NO_FAN }), Ids(Records()));
    // Points times a count from the server do not overflow.
    memset(m_eval.fanCount, 0, sizeof(m_eval.fanCount));
    // 60 is worth 4 points, and 4 x INT_MAX does not fit an int. The product is held at INT_MAX
    // instead of wrapping to a negative value.
    m_eval.fanCount[60] = INT_MAX;
    std::vector<FanRecord> list = Records();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(INT_MAX, list[0].points);
}

TEST_F(FanRecordsTest, FanText)
{
    // A name takes two bytes a character, so five characters need 10 bytes and one for the zero.
    char name[16];
    char points[16];
    ASSERT_EQ(1, m_judge.GetFanText(0, name, sizeof(name), points, sizeof(points)));
    EXPECT_STREQ("大四喜", name);
    EXPECT_STREQ("88番", points);
    ASSERT_EQ(1, m_judge.GetFanText(99, name, sizeof(name), points, sizeof(points)));
    EXPECT_STREQ("季花杠上炮", name); // the longest: 10 bytes and the zero
    EXPECT_STREQ("1番", points);
    // 11 bytes are just enough for the longest name. A fan of 0 points still gets its text.
    ASSERT_EQ(1, m_judge.GetFanText(21, name, 11, points, sizeof(points)));
    EXPECT_STREQ("0番", points);
    // 100 is a valid fan id but has no name, so it fails like the ids out of range. A failed call
    // must leave both buffers as they were.
    for (int id : { 100, 101, -1, 127, 128 }) {
        strcpy(name, "keep");
        strcpy(points, "keep");
        EXPECT_EQ(0, m_judge.GetFanText(id, name, sizeof(name), points, sizeof(points))) << id;
        EXPECT_STREQ("keep", name);
        EXPECT_STREQ("keep", points);
    }
    // Buffers too small for the name or the text: nothing is written.
    strcpy(name, "keep");
    EXPECT_EQ(0, m_judge.GetFanText(99, name, 10, points, sizeof(points)));
    EXPECT_STREQ("keep", name);
    // The text for 88 points needs two digits, a two-byte character and the zero, 5 bytes in all.
    EXPECT_EQ(0, m_judge.GetFanText(0, name, sizeof(name), points, 4));
    EXPECT_EQ(0, m_judge.GetFanText(0, nullptr, 16, points, sizeof(points)));
}

// Evaluations from the server may hold anything: the listing stays within its records.
TEST_F(FanRecordsTest, RandomEvaluationsStayInBounds)
{
    // The fixed seed gives the same evaluations in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    // A value that stands more than once in the list is drawn more often: shape 0 comes up in
    // three of eight draws.
    auto pick = [&](std::initializer_list<int> values) { return *(values.begin() + rng() % values.size()); };
    std::vector<FanRecord> list;
    list.reserve(256);
    size_t records = 0;
    for (int n = 0; n < 100000; n++) {
        EvalResult e;
        memset(&e, 0, sizeof(e));
        for (int i = 0; i < 12; i++)
            e.fanCount[rng() % FAN_SLOTS] = pick({ 1, 2, 4, -1, INT_MAX, INT_MIN, 100000 });
        e.shape = pick({ 0, 0, 0, 4, 7, 8, 9, -1 });
        // Sizes below zero and far above the arrays are meant: the listing has to limit them
        // itself before it loops over groups, melds or flowers.
        e.groupCount = pick({ 5, 5, 14, 0, 6, 7, -3, 1000 });
        e.meldCount = pick({ 0, 1, 4, 5, 6, 9, -2 });
        e.flowerCount = pick({ 0, 4, 8, 9, -1, 1000 });
        for (MeldInfo& g : e.groups) {
            // Types and ranks run from -1 to past the valid end, so a recorder may not use them as
            // an index unchecked.
            g.type = static_cast<int>(rng() % 9) - 1;
            for (TileInfo& t : g.tiles) {
                // About one code in four is 0, as in an unused slot.
                t.code = rng() % 4 ? static_cast<int>(rng() & 0xFFF) : 0;
                t.type = static_cast<int>(rng() % 9) - 1;
                t.rank = static_cast<int>(rng() % 12) - 1;
            }
        }
        for (TileInfo& t : e.shapeTiles)
            t = { static_cast<int>(rng() & 0xFFF), static_cast<int>(rng() % 8) - 1, static_cast<int>(rng() % 11) - 1 };
        for (TileInfo& t : e.flowers)
            t = { static_cast<int>(rng() & 0xFFF), static_cast<int>(rng() % 8), static_cast<int>(rng() % 6) - 1 };
        e.winTileCode = static_cast<int>(rng() & 0xFFF);
        e.seatWindCode = static_cast<int>(rng());
        e.prevailingWindCode = static_cast<int>(rng());
        e.winFlags = static_cast<int>(rng());
        list.clear();
        m_judge.GetFanRecords(&e, &list);
        // Each record needs a valid id, a positive count behind it, at most 16 tiles and zeros in
        // the slots after them.
        for (const FanRecord& r : list) {
            ASSERT_GE(r.tileCount, 0);
            ASSERT_LE(r.tileCount, 16);
            ASSERT_GE(r.fanId, 0);
            ASSERT_LE(r.fanId, FAN_ID_MAX);
            ASSERT_GT(e.fanCount[r.fanId], 0);
            for (int i = r.tileCount; i < 16; i++)
                ASSERT_EQ(0, r.tiles[i]);
        }
        records += list.size();
    }
    // Guards against a loop that checks nothing: on average each evaluation has to give more than
    // one record.
    EXPECT_GT(records, 100000u);
}

} // namespace
