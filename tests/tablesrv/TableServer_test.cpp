// The table server against a small scripted client on loopback that logs in and plays the own
// seat as the table client would: fixed deals make the robots' moves known in advance.
#include "tools/tablesrv/TableServer.h"

#include "platform/LogFile.h"
#include "tablesrv/deals.h"
#include "testserver/program.h"
#include "tools/tablesrv/TableExtraRecords.h"
#include "tools/tablesrv/TableRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavktest;
using testing_ts::Client;

namespace {

using tablesrv_deals::DealOrder;
using tablesrv_deals::NextSeat;
using tablesrv_deals::WinningDeal;

// Reads the payload as 32-bit words in host order. Up to three trailing bytes that fill no word
// are dropped, so the 1612-byte hand result gives 403 words. The empty case is skipped because
// data() of an empty vector may be null, which memcpy must not be given.
std::vector<int> Words(const Bytes& payload)
{
    std::vector<int> w(payload.size() / 4);
    if (!w.empty())
        std::memcpy(w.data(), payload.data(), w.size() * 4);
    return w;
}

// Packs a signed word for a payload. The cast keeps the bit pattern, so -1 goes out as 0xFFFFFFFF.
Bytes I(int v) { return U32(static_cast<uint32_t>(v)); }

// The own turn after a draw, and a claim on another seat's discard.
const int kDrawnTurn = ASK_TURN | ASK_WIN | ASK_KONG | ASK_CALL;
// Chow is left out because it is offered only on seat 1's discards, the seat just before the own
// one in turn. Tests add ASK_CHOW to this mask when they expect a claim on seat 1.
const int kClaim = ASK_PUNG | ASK_KONG | ASK_WIN;

// The own seat's side of the table, reading and answering frames in order.
class TableClient {
public:
    explicit TableClient(uint16_t port)
        : m_client(port)
    {
    }
    bool Ok() const { return m_client.Ok(); }

    // Splits one frame into a header of id and length, an optional status and the payload. It
    // leaves m_status and m_payload alone, as only Expect sets those, so a test that calls Next
    // directly must look at the returned frame.
    WireFrame Next(int ms = 5000)
    {
        WireFrame f;
        f.raw = m_client.ReadFrame(ms);
        // With fewer than the 8 header bytes, as when nothing arrives in time, there is no id to
        // read. The frame goes back undecoded and a caller's check on the id then reports it.
        if (f.raw.size() < 8)
            return f;
        std::memcpy(&f.id, f.raw.data(), 4);
        std::memcpy(&f.len, f.raw.data() + 4, 4);
        // The reply bit in the id decides the layout. With it, four status bytes stand at offset 8
        // and the payload begins at 12; without it, the payload begins at 8.
        f.hasStatus = (f.id & TBL_REPLY) != 0;
        if (f.hasStatus && f.raw.size() >= 12)
            std::memcpy(&f.status, f.raw.data() + 8, 4);
        f.payload = f.raw.substr(f.hasStatus ? 12 : 8);
        EXPECT_NE(f.id, 352u) << "stream filters are never sent";
        m_ids.push_back(f.id);
        return f;
    }
    // The next frame, which must have the id; its payload as words.
    std::vector<int> Expect(uint32_t id, const std::string& what)
    {
        const WireFrame f = Next();
        EXPECT_EQ(f.id, id) << what << ": frame " << std::hex << f.id << " of " << std::dec << f.len << " bytes";
        // Both are stored even when the id is wrong, and they hold until the next Expect. A test
        // that wants a frame's status or raw bytes must read them before expecting another frame.
        m_status = f.status;
        m_payload = f.payload;
        // A wrong id fails softly through EXPECT_EQ, so the test runs on. The sixteen words of -1
        // let callers index the low words of the missing frame without leaving the vector.
        return f.id == id ? Words(f.payload) : std::vector<int>(16, -1);
    }
    void Send(uint32_t id, const Bytes& payload, uint32_t status = 0)
    {
        // A failed ASSERT returns from this function only, not from the test that called it. The
        // same holds for the ASSERTs in LogIn.
        ASSERT_TRUE(m_client.Write(EncodeFrame(id, payload, status)));
    }

    void LogIn(int seat = 0)
    {
        // The login is 20 + 80 + 2 + 2 + 4 = 108 bytes, with the wanted seat in the u16 at offset
        // 102. All zeros after the name therefore ask for seat 0.
        Send(TBL_LOGIN, Padded("player", 20) + Bytes(80, '\0') + U16(0) + U16(static_cast<uint16_t>(seat)) + I(3));
        const WireFrame reply = Next();
        ASSERT_EQ(reply.id, TBL_REPLY | TBL_LOGIN);
        ASSERT_EQ(reply.status, 1u);
        ASSERT_EQ(reply.payload.size(), 4u + 4 * 48 + 4);
        EXPECT_EQ(reply.payload.substr(0, 4), U16(4) + U16(2));
        // The reply has a 4-byte head and then 48 bytes a seat, with the name 4 bytes into each.
        // Seat 0's name is at byte 8 and seat 1's would be at 56.
        EXPECT_EQ(reply.payload.substr(4 + 48 * seat + 4, 20), Padded("player", 20));
        Send(TBL_STARTUP, "");
        EXPECT_EQ(Next().raw, EncodeFrame(TBL_OPTION_WORD, "", 1)) << "auto-play offered";
        std::vector<int> base = Expect(TBL_BASE_INFO, "base information");
        ASSERT_EQ(base.size(), 9u + 4 * 14);
        EXPECT_EQ(std::vector<int>(base.begin(), base.begin() + 9),
            (std::vector<int> { 0, 0, 4, m_bFull ? 0x7F : 0x1F, 0, 2, 3, 3, 56 }))
            << "flowers and seasons in the full game";
        // Nine words make the 36-byte head and fourteen words the 56 bytes of each seat, whose
        // record begins with the name.
        EXPECT_EQ(m_payload.substr(36 + 56 * seat, 20), Padded("player", 20));
        std::vector<int> config = Expect(TBL_GAME_CONFIG, "configuration");
        ASSERT_EQ(config.size(), 41u);
        // The full game offers wins below the minimum (to refuse them) and holds its dice back.
        EXPECT_EQ(
            config[32], m_bFull ? OPT_JUDGE_READY | OPT_MULTIPLIER | OPT_DEFER_BOUNCE : OPT_JUDGE_READY | OPT_AUTO_WIN)
            << "options";
        EXPECT_EQ(config[36], m_bFull ? 2 : 0) << "more-time requests";
        EXPECT_EQ(config[37], m_bFull ? 1 : 0) << "minimum fans";
        m_order = Expect(TBL_SEAT_ORDER, "seat order");
        Expect(TBL_SET_WIND, "wind");
        // The full game sends two more frames at the end of the set-up. They must be read here, or
        // the next Expect would meet them in place of the frame it wants.
        if (m_bFull) {
            EXPECT_EQ(Expect(TBL_ITEM_BAR, "item bar"), std::vector<int> { 1 });
            Expect(TBL_EXCHANGE_URL, "exchange page");
            EXPECT_EQ(m_payload.rfind("http://127.0.0.1:", 0), 0u) << m_payload;
        }
    }
    // Ready, the seats' replies and the deal; the own dealt codes.
    std::vector<int> Ready(int banker = 0)
    {
        Send(TBL_READY, I(0) + I(0) + I(0) + I(1) + I(0) + I(1001));
        for (int k = 0; k < 4; ++k) {
            std::vector<int> r = Expect(TBL_REPLY | TBL_READY, "ready reply");
            // The replies come in seat order from 0 to 3, so the loop counter is also the seat
            // number.
            EXPECT_EQ(r[0], k) << "the own seat first, then the others";
            EXPECT_EQ(r[4], banker);
            EXPECT_EQ(r[5], 0) << "the hand number counts the hands before this one";
        }
        EXPECT_EQ(Expect(TBL_SEAT_ORDER, "seat order")[4], banker);
        Expect(TBL_SET_WIND, "wind");
        EXPECT_EQ(Expect(TBL_GAME_STATE, "playing"), (std::vector<int> { 1, 0 }));
        // The four 17s add up to 68, which is half of the 136 tiles of the plain deal. With these
        // fixed numbers the helper fits the plain game.
        EXPECT_EQ(Expect(TBL_SHUFFLE, "shuffle"), (std::vector<int> { 0, 0, 17, 17, 17, 17 }));
        std::vector<int> deal = Expect(TBL_DEAL, "deal");
        EXPECT_EQ(deal[0], banker);
        // Kept apart from the returned tiles so that a test can compare the dice as well.
        m_dice = deal[1];
        Send(TBL_REPLY | TBL_DEAL, I(0), 1);
        EXPECT_EQ(Expect(TBL_NOTICE, "deal start"), (std::vector<int> { 3, 0 }));
        // The tiles start at the fourth word. As banker, seat 0 gets 14 of them, so the frame has
        // 17 words. The size check keeps the iterators in range if the deal came without tiles.
        return deal.size() > 3 ? std::vector<int>(deal.begin() + 3, deal.end()) : std::vector<int>();
    }
    // A robot's draw, turn and discard, then the own claim request; the discard and the request.
    std::pair<int, std::vector<int>> RobotTurn(int seat, int claimFlags)
    {
        // The last word would be the tile's code. It is 0 for a robot because the client is not
        // shown what others draw, while the own draw carries the code.
        EXPECT_EQ(Expect(TBL_DRAW, "robot draw"), (std::vector<int> { seat, 0, 1, 0, 0 }));
        const std::vector<int> turn = Expect(TBL_ACTION_REQUEST, "robot turn");
        EXPECT_EQ(turn[0], seat);
        EXPECT_EQ(turn[2], kDrawnTurn);
        const std::vector<int> discard = Expect(TBL_DISCARD, "robot discard");
        EXPECT_EQ(discard[0], seat);
        // The discard carries the number of the request it answers. A claim has a number of its
        // own, in word 1 of the returned request, and the test must put that number in its answer.
        EXPECT_EQ(discard[1], turn[1]);
        const std::vector<int> claim = Expect(TBL_ACTION_REQUEST, "claim request");
        EXPECT_EQ(claim[0], 0);
        EXPECT_EQ(claim[2], claimFlags);
        return { discard[2], claim };
    }
    void Discard(int requestId, int code) { Send(TBL_DISCARD, I(0) + I(requestId) + I(code) + I(0)); }
    // A pass is the request's own id with the reply bit set, the request number, and zero for the
    // chosen action.
    void Pass(int requestId) { Send(TBL_REPLY | TBL_ACTION_REQUEST, I(0) + I(requestId) + I(0), 0); }
    void Meld(uint32_t id, int requestId, int claimed, std::vector<int> codes)
    {
        // The claimed tile is named twice, once by itself and once among the three codes. The
        // vector must hold at least three codes, as they are taken without a check.
        Send(id, I(0) + I(requestId) + I(claimed) + I(codes[0]) + I(codes[1]) + I(codes[2]));
    }
    void ClaimWin(int requestId, int source, int code)
    {
        Send(TBL_WIN, I(0) + I(requestId) + I(source) + I(code) + I(-1) + Bytes(524, '\0'));
    }
    // The end of a hand after its result: the hand-over notice and the state (0, 1).
    void ExpectHandOver()
    {
        EXPECT_EQ(Expect(TBL_NOTICE, "hand over"), (std::vector<int> { 2, 0 }));
        EXPECT_EQ(Expect(TBL_GAME_STATE, "between hands"), (std::vector<int> { 0, 1 }));
    }

    // Must be set before LogIn, which picks the expected option values and the number of set-up
    // frames by it.
    bool m_bFull = false; // the server plays the full game
    uint32_t m_status = 0;
    Bytes m_payload;
    std::vector<int> m_order;
    std::vector<uint32_t> m_ids;
    int m_dice = 0;
    Client m_client;
};

// Each test runs in a folder of its own that holds the fan-order file, as the program's does.
class TableServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array and not a string constant, because mkdtemp puts the folder's real name
        // over the six X's in place.
        char dir[] = "/tmp/tavk_tablesrv_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // The old folder is saved before chdir so that TearDown can go back. The fan file is also
        // copied before the change, so a relative source path would still be found.
        ASSERT_NE(getcwd(m_old, sizeof m_old), nullptr);
        std::ifstream in(TAVK_FANS_FILE, std::ios::binary);
        std::ofstream(m_dir + "/fans.dat", std::ios::binary) << in.rdbuf();
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        // The log gets an absolute path, and Log reads it back from the same place.
        theLog.SetFileName((m_dir + "/server.log").c_str());
    }
    void TearDown() override
    {
        // The client goes first, so its connection is closed before the server is destroyed. The
        // log is then let go of before its file is removed.
        m_client.reset();
        m_server.reset();
        theLog.SetFileName(nullptr);
        // The process must leave the folder before it is deleted. rmdir takes only an empty
        // folder, hence the removals by name; a file that was never made just makes std::remove
        // fail, which is ignored.
        EXPECT_EQ(chdir(m_old), 0);
        for (const char* f : { "/fans.dat", "/server.log", "/Mahjong.log" })
            std::remove((m_dir + f).c_str());
        rmdir(m_dir.c_str());
    }
    std::string Log()
    {
        std::ifstream in(m_dir + "/server.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A server on the deal and the own seat logged in at seat 0.
    TableClient& Open(const std::vector<int>& deal, TableOptions options = TableOptions())
    {
        // The deal given as the argument replaces any deal in the options, which were passed by
        // value, so the caller's copy is unchanged.
        options.deal = deal;
        m_server = std::make_unique<TableServer>(options);
        EXPECT_TRUE(m_server->Start());
        // The port is asked for after Start, when the server is listening.
        m_client = std::make_unique<TableClient>(m_server->Port());
        EXPECT_TRUE(m_client->Ok());
        m_client->LogIn();
        return *m_client;
    }
    // The client leaves; the server ends with it.
    void Leave()
    {
        m_client->m_client.Close();
        // Finish returning true within five seconds is part of every test that calls this. It also
        // means that a log read afterwards covers the whole run.
        EXPECT_TRUE(m_server->Finish(5000)) << m_server->Report();
    }

    std::string m_dir;
    char m_old[4096] = {};
    // Declared before m_client, so if TearDown did not run, member destruction in reverse order
    // would still drop the client first.
    std::unique_ptr<TableServer> m_server;
    std::unique_ptr<TableClient> m_client;
};

// Seat 0 is banker and play runs 0, 3, 2, 1. The fixed deal makes each robot discard known, so the
// test can name every tile: a pung on seat 3's first discard, two passes, then a win on seat 1's.
TEST_F(TableServerTest, PlaysAHandOfDiscardsPassesAPungAndAWin)
{
    WinningDeal d;
    TableClient& c = Open(DealOrder(0, d.hands, d.draws));
    // The last word holds one mask of seats per byte, from the low end: 0x02 is seat 1 for chow,
    // 0x0E is seats 1 to 3 for pung, and the two 0x0F bytes are all four seats for kong and win.
    EXPECT_EQ(c.m_order, (std::vector<int> { 3, 2, 1, 0, 0, 0x0F0F0E02 }))
        << "turn order, banker, and chow from seat 1, pung from the others, kong and win from all";
    EXPECT_EQ(c.Ready(), d.hands[0]) << "the own tiles in the order the deal takes them";

    std::vector<int> turn = c.Expect(TBL_ACTION_REQUEST, "the banker's turn");
    EXPECT_EQ(turn, (std::vector<int> { 0, 1, kDrawnTurn, 0 }));
    // A voice phrase comes back to the table as it was said.
    const Bytes phrase = I(0) + Padded("player", 20) + I(1) + I(0) + I(10003);
    c.Send(0xB020, phrase);
    c.Expect(0xB020, "the phrase said to the table");
    EXPECT_EQ(phrase, c.m_payload);
    c.Discard(1, 0x301);
    EXPECT_EQ(c.Expect(TBL_DISCARD, "own discard echoed"), (std::vector<int> { 0, 1, 0x301, 0 }));

    auto [nine, claim] = c.RobotTurn(3, kClaim);
    // In a code the top digit is the suit, the middle digit the rank less one and the low digit
    // the copy. So 0x083 is the third copy of the 9 in suit 0, and 0x061 further on is a 7.
    EXPECT_EQ(nine, 0x083) << "the robot throws its most isolated tile";
    // The hand holds 0x081 and 0x082; the claimed 0x083 goes between them. The echo must keep this
    // order.
    c.Meld(TBL_PUNG, claim[1], 0x083, { 0x081, 0x083, 0x082 });
    EXPECT_EQ(c.Expect(TBL_PUNG, "pung echoed"), (std::vector<int> { 0, claim[1], 0x083, 0x081, 0x083, 0x082 }));
    turn = c.Expect(TBL_ACTION_REQUEST, "discard after the pung");
    EXPECT_EQ(turn[0], 0);
    EXPECT_EQ(turn[2], ASK_TURN | ASK_CALL) << "no draw, no win or kong check";
    c.Discard(turn[1], 0x331);
    EXPECT_EQ(c.Expect(TBL_DISCARD, "own discard echoed")[2], 0x331);

    // Seat 3 plays again, not seat 2: the pung brought the turn back to seat 0, and play goes on
    // from there.
    auto [seven, claim2] = c.RobotTurn(3, kClaim);
    EXPECT_EQ(seven, 0x061);
    c.Pass(claim2[1]);
    auto [red, claim3] = c.RobotTurn(2, kClaim);
    EXPECT_EQ(red, 0x421);
    c.Pass(claim3[1]);
    // Seat 1 sits just before the own seat, so here the request offers a chow too.
    auto [ninep, claim4] = c.RobotTurn(1, ASK_CHOW | kClaim);
    EXPECT_EQ(ninep, 0x281);
    c.ClaimWin(claim4[1], 1, 0x281);

    const std::vector<int> win = c.Expect(TBL_REPLY | TBL_WIN, "win decided");
    EXPECT_EQ(c.m_status, 1u);
    EXPECT_EQ(std::vector<int>(win.begin(), win.begin() + 3), (std::vector<int> { 0, 1, 0x281 }));
    // Thirteen tiles less the three laid out in the pung leave 10.
    EXPECT_EQ(win[4], 10) << "the winner's concealed tiles before the winning one";
    const std::vector<int> result = c.Expect(TBL_HAND_RESULT, "hand result");
    ASSERT_EQ(c.m_payload.size(), 1612u);
    EXPECT_EQ(std::vector<int>(result.begin(), result.begin() + 4), (std::vector<int> { 0, 0, 1, 0x281 }));
    const int fans = result[106];
    EXPECT_GT(fans, 0);
    // A win on a discard pays the base of 8 from each loser, and the discarder adds the fans. With
    // 10 fans the winner gets 10 + 24 = 34 and the others pay 18, 8 and 8, so the four figures sum
    // to zero.
    EXPECT_EQ(std::vector<int>(result.begin() + 4, result.begin() + 8),
        (std::vector<int> { fans + 24, -(fans + 8), -8, -8 }));
    // The winner's count is the 10 concealed tiles and the winning one. The hands themselves begin
    // at word 16 with seat 0, so its eleventh tile is at 16 + 10.
    EXPECT_EQ(std::vector<int>(result.begin() + 12, result.begin() + 16), (std::vector<int> { 11, 13, 13, 13 }));
    EXPECT_EQ(result[16 + 10], 0x281) << "the winning tile last in the winner's hand";
    // The evaluation begins at word 106 with the fans. The group count is 1036 bytes further on,
    // which is 259 words, so word 365 is read.
    EXPECT_EQ(result[106 + 1036 / 4], 5) << "the evaluation's five groups";
    c.ExpectHandOver();

    // The acknowledgement is taken; a ready deals the next hand with the next banker.
    c.Send(TBL_REPLY | TBL_HAND_RESULT, I(0) + I(0), 1);
    c.Send(TBL_READY, I(0) + I(0) + I(0) + I(1) + I(0) + I(1001));
    const std::vector<int> next = c.Expect(TBL_REPLY | TBL_READY, "next hand");
    EXPECT_EQ(next[4], 3) << "the deal passes on in turn";
    EXPECT_EQ(next[5], 1) << "one hand before it";
    Leave();
}

// Every robot holds one tile of a kind at most, so nobody claims and the wall runs out.
TEST_F(TableServerTest, DrawnHandWhenTheWallRunsOut)
{
    const tablesrv_deals::DrawnDeal drawn;
    const std::vector<int>* hands = drawn.hands;
    const std::vector<int> deal = drawn.Order();
    ASSERT_EQ(deal.size(), 136u);
    TableClient& c = Open(deal);
    c.Ready();

    int drawsSeen = 0;
    // The banker begins with 14 tiles and no draw, so the last dealt tile stands in for the first
    // one to throw. From then on the own seat throws what it has just drawn and its other 13 tiles
    // never change.
    int lastDraw = hands[0].back();
    int lastClaimFlags = 0;
    WireFrame f;
    // Plays until a frame comes that is no draw, request or discard. For a hand nobody wins, that
    // must be the hand result.
    for (;;) {
        f = c.Next();
        if (f.id == TBL_DRAW) {
            ++drawsSeen;
            if (Words(f.payload)[0] == 0)
                lastDraw = Words(f.payload)[4];
        } else if (f.id == TBL_ACTION_REQUEST) {
            const std::vector<int> w = Words(f.payload);
            // Requests for robots are seen as well, so the seat is checked first. ASK_TURN then
            // tells the own turn, which needs a discard, from a claim, which is passed.
            if (w[0] == 0 && (w[2] & ASK_TURN)) {
                c.Discard(w[1], lastDraw);
            } else if (w[0] == 0) {
                // Overwritten on each claim, so after the loop it holds what was offered on the
                // hand's final discard.
                lastClaimFlags = w[2];
                c.Pass(w[1]);
            }
        } else if (f.id != TBL_DISCARD) {
            break;
        }
    }
    ASSERT_EQ(f.id, TBL_HAND_RESULT) << std::hex << f.id;
    const std::vector<int> result = Words(f.payload);
    // A first word of 1 marks a hand without a winner. Winner and discarder are then -1, and there
    // is no winning tile and no payment.
    EXPECT_EQ(std::vector<int>(result.begin(), result.begin() + 8), (std::vector<int> { 1, -1, -1, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(std::vector<int>(result.begin() + 12, result.begin() + 16), (std::vector<int> { 13, 13, 13, 13 }));
    // 53 tiles are dealt, 14 to the banker and 13 to each of the others, and 16 stay in the wall:
    // 136 - 16 - 53 = 67 draws.
    EXPECT_EQ(drawsSeen, 136 - 16 - 53) << "every tile but the last eight stacks is drawn";
    EXPECT_EQ(lastClaimFlags, ASK_WIN) << "after the last tile only a win is asked";
    c.ExpectHandOver();
    Leave();
}

// Seat 2 pungs the own 1m and throws its lone wind; when the own seat then throws 9s, seat 3
// could pung it but seat 2 wins on it: a win goes first.
TEST_F(TableServerTest, RobotsPungAndAWinGoesBeforeAPung)
{
    // Seat 2 holds 0x001 and 0x002 to pung 0x003. After throwing 0x321 it has 2-3-4 and 7-8 in
    // suit 1, 5-6-7 in suit 2 and a pair of 0x04x, so 0x183 completes 7-8-9. Seat 3 holds 0x181
    // and 0x182, a pung on the same tile. Changing one of these tiles undoes the contest.
    const std::vector<int> hands[4] = {
        { 0x003, 0x183, 0x012, 0x022, 0x032, 0x052, 0x072, 0x112, 0x122, 0x132, 0x202, 0x212, 0x232, 0x242 },
        { 0x021, 0x061, 0x081, 0x111, 0x201, 0x221, 0x281, 0x301, 0x311, 0x331, 0x401, 0x411, 0x421 },
        { 0x001, 0x002, 0x113, 0x123, 0x133, 0x243, 0x253, 0x262, 0x161, 0x171, 0x041, 0x042, 0x321 },
        { 0x181, 0x182, 0x011, 0x051, 0x071, 0x121, 0x141, 0x211, 0x231, 0x261, 0x271, 0x302, 0x322 },
    };
    // Two draws are enough: 0x031 for seat 1, which plays after seat 2's discard, and 0x252 for
    // the own seat.
    TableClient& c = Open(DealOrder(0, hands, { 0x031, 0x252 }));
    c.Ready();
    c.Discard(c.Expect(TBL_ACTION_REQUEST, "the banker's turn")[1], 0x003);
    c.Expect(TBL_DISCARD, "own discard echoed");
    const std::vector<int> pung = c.Expect(TBL_PUNG, "seat 2 pungs");
    EXPECT_EQ(pung[0], 2);
    EXPECT_EQ(std::vector<int>(pung.begin() + 2, pung.end()), (std::vector<int> { 0x003, 0x001, 0x003, 0x002 }));
    std::vector<int> turn = c.Expect(TBL_ACTION_REQUEST, "seat 2 discards");
    EXPECT_EQ(turn[0], 2);
    EXPECT_EQ(turn[2], ASK_TURN | ASK_CALL);
    EXPECT_EQ(c.Expect(TBL_DISCARD, "seat 2's discard"), (std::vector<int> { 2, turn[1], 0x321, 0 }));
    std::vector<int> claim = c.Expect(TBL_ACTION_REQUEST, "claim request");
    EXPECT_EQ(claim[2], kClaim);
    c.Pass(claim[1]);
    auto [red, claim2] = c.RobotTurn(1, ASK_CHOW | kClaim);
    EXPECT_EQ(red, 0x421);
    c.Pass(claim2[1]);
    EXPECT_EQ(c.Expect(TBL_DRAW, "own draw"), (std::vector<int> { 0, 0, 1, 0, 0x252 }));
    // Both claims rest on this one discard. The win reply must be the very next table frame after
    // the echo, so a pung by seat 3 would fail the test.
    c.Discard(c.Expect(TBL_ACTION_REQUEST, "own turn")[1], 0x183);
    c.Expect(TBL_DISCARD, "own discard echoed");
    const std::vector<int> win = c.Expect(TBL_REPLY | TBL_WIN, "seat 2 wins");
    EXPECT_EQ(c.m_status, 1u);
    EXPECT_EQ(std::vector<int>(win.begin(), win.begin() + 3), (std::vector<int> { 2, 0, 0x183 }));
    const std::vector<int> result = c.Expect(TBL_HAND_RESULT, "hand result");
    EXPECT_EQ(std::vector<int>(result.begin(), result.begin() + 4), (std::vector<int> { 0, 2, 0, 0x183 }));
    // Word 4 is seat 0's own payment, which is negative because it threw the winning tile.
    EXPECT_EQ(result[4], -(result[106] + 8)) << "the discarder pays the fans and the base";
    c.ExpectHandOver();
    Leave();
}

// A meld the judge refuses is a pass, and so is a refused win, which is answered with status 0.
TEST_F(TableServerTest, RefusedMeldsArePassesAndARefusedWinGetsStatus0)
{
    WinningDeal d;
    TableClient& c = Open(DealOrder(0, d.hands, d.draws));
    c.Ready();
    c.Expect(TBL_ACTION_REQUEST, "the banker's turn");
    // Request 1 is open, so an answer to 7 fits nothing. It must neither move the hand on nor
    // cause a new request, unlike the tile not held below, which is answered by asking again.
    c.Discard(7, 0x301);
    EXPECT_EQ(c.m_client.Readable(300), false) << "a discard for another request is dropped";
    c.Discard(1, 0x084);
    const std::vector<int> again = c.Expect(TBL_ACTION_REQUEST, "asked again after a tile not held");
    EXPECT_EQ(again[0], 0);
    c.Discard(again[1], 0x301);
    c.Expect(TBL_DISCARD, "own discard echoed");

    auto [nine, claim] = c.RobotTurn(3, kClaim);
    c.Meld(TBL_PUNG, claim[1], 0x083, { 0x081, 0x083, 0x084 }); // 0x084 is not held
    // Seat 2's draw shows that the refused pung counted as a pass; an accepted one would have
    // given the turn to seat 0.
    auto [second, claim2] = c.RobotTurn(2, kClaim);
    // Adding 0x10 goes up one rank, so the three codes form a run. The claim fails already because
    // seat 2 is not the seat before the own one.
    c.Meld(TBL_CHOW, claim2[1], second, { second, second + 0x10, second + 0x20 }); // not the seat before
    auto [third, claim3] = c.RobotTurn(1, ASK_CHOW | kClaim);
    c.ClaimWin(claim3[1], 1, third);
    const std::vector<int> refused = c.Expect(TBL_REPLY | TBL_WIN, "refused win");
    EXPECT_EQ(c.m_status, 0u);
    EXPECT_EQ(std::vector<int>(refused.begin(), refused.begin() + 3), (std::vector<int> { 0, 1, third }));
    EXPECT_EQ(refused[4], 13);
    EXPECT_EQ(refused[5], 2000) << "the hand is shown for a while";
    // Six words come before the tiles, and all 13 are concealed since no meld was accepted.
    EXPECT_EQ(refused.size(), 6u + 13);

    // The hand goes on with the own draw.
    const std::vector<int> draw = c.Expect(TBL_DRAW, "own draw");
    EXPECT_EQ(draw[0], 0);
    // This is the fourth draw of the same fixed deal. In the test with the pung, seat 3 drew twice
    // and the fourth draw fell to seat 1, which threw 0x281; here each seat has drawn once before
    // and it falls to seat 0.
    EXPECT_EQ(draw[4], 0x281) << "the own draw shows its code";
    EXPECT_EQ(c.Expect(TBL_ACTION_REQUEST, "own turn")[2], ASK_TURN) << "out of the hand: nothing but the discard";
    Leave();
    const std::string log = Log();
    EXPECT_NE(log.find("refused, a pass"), std::string::npos) << log;
    EXPECT_NE(log.find("win claim on 0x"), std::string::npos) << log;
}

// Moves the own turn does not allow are logged and the turn is asked again; frames too short
// for their layout, or auto-play for another user, are dropped without an answer.
TEST_F(TableServerTest, UnlawfulOwnMovesAreAskedAgainAndShortFramesDropped)
{
    WinningDeal d;
    TableClient& c = Open(DealOrder(0, d.hands, d.draws));
    c.Ready();
    int id = c.Expect(TBL_ACTION_REQUEST, "the banker's turn")[1];
    // The four copies of one tile, for a kong that the hand cannot make.
    const int four[4] = { 0x081, 0x082, 0x083, 0x084 };
    struct Case {
        const char* what;
        uint32_t frameId;
        Bytes payload;
    };
    // The second word of each payload is a placeholder for the request number, which is known only
    // when the case runs.
    const Case cases[] = {
        { "a flower that is a suit tile", TBL_FLOWER, I(0) + I(0) + I(0x101) },
        { "ready while not ready", TBL_CALL, I(0) + I(0) + I(0x301) + I(0) + I(0) + I(0) + I(0) },
        { "a kong of tiles not held", TBL_KONG,
            I(0) + I(0) + I(0x081) + I(1) + I(four[0]) + I(four[1]) + I(four[2]) + I(four[3]) },
        { "an added kong without its pung", TBL_KONG, I(0) + I(0) + I(0x081) + I(2) + Bytes(16, '\0') },
        { "a flower (the turn offers none)", TBL_FLOWER, I(0) + I(0) + I(0x501) },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes p = k.payload;
        // Bytes 4 to 7 are the second word. The number must be that of the open request, or the
        // frame would be dropped as stale and the refusal under test never reached.
        p.replace(4, 4, I(id));
        c.Send(k.frameId, p);
        const std::vector<int> again = c.Expect(TBL_ACTION_REQUEST, "asked again");
        EXPECT_EQ(again[0], 0);
        EXPECT_GT(again[1], id);
        // Each refusal opens a new request with a higher number, so the next case has to answer
        // that one.
        id = again[1];
    }
    // Two words where a discard has four, and further down three where a ready call has seven.
    c.Send(TBL_DISCARD, I(0) + I(id));
    c.Send(TBL_AUTOPLAY_REQUEST, I(1) + Padded("someone", 20));
    c.Send(TBL_CALL, I(0) + I(id) + I(0x301));
    EXPECT_FALSE(c.m_client.Readable(300)) << "short frames and another user's auto-play get no answer";
    // The same number still works because the dropped frames did not close the request or open
    // another.
    c.Discard(id, 0x301);
    EXPECT_EQ(c.Expect(TBL_DISCARD, "own discard echoed")[2], 0x301);
    Leave();
    const std::string log = Log();
    for (const char* line :
        { "is no flower of the hand", "not ready after 0x301", "(kind 1) refused", "auto-play request refused" })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Auto-play: the server reports each switch and confirms a leave with it; on a time-out it plays
// the own seat itself.
TEST_F(TableServerTest, AutoPlayIsReportedAndATimeOutHandsTheSeatToTheServer)
{
    TableClient& c = Open(tablesrv_deals::DrawnDeal().Order());
    c.Ready();
    const int id = c.Expect(TBL_ACTION_REQUEST, "the banker's turn")[1];
    // The request is a switch value and the 20-byte name of the player. The report repeats the
    // value as a u16 with the same name.
    c.Send(TBL_AUTOPLAY_REQUEST, I(1) + Padded("player", 20));
    EXPECT_EQ(c.Next().raw, EncodeFrame(TBL_AUTOPLAY_REPORT, U16(1) + U16(0) + Padded("player", 20), 1));
    c.Send(TBL_AUTOPLAY_REQUEST, I(0) + Padded("player", 20));
    EXPECT_EQ(c.Next().raw, EncodeFrame(TBL_AUTOPLAY_REPORT, U16(0) + U16(0) + Padded("player", 20), 1));
    EXPECT_FALSE(c.m_client.Readable(200)) << "the turn still waits for the client";
    c.Send(TBL_QUIT, Bytes());
    EXPECT_EQ(c.Next().raw, EncodeFrame(TBL_QUIT_REPLY, Padded("player", 20), 1)) << "a leave with auto-play confirmed";
    // The value 2 stands for the time-out. Unlike 1, which left the turn waiting, it makes the
    // server answer the open request itself, under the number that request already had.
    c.Send(TBL_AUTOPLAY_REQUEST, I(2) + Padded("player", 20));
    EXPECT_EQ(c.Next().raw, EncodeFrame(TBL_AUTOPLAY_REPORT, U16(2) + U16(0) + Padded("player", 20), 1));
    const std::vector<int> discard = c.Expect(TBL_DISCARD, "the server discards for the own seat");
    EXPECT_EQ(discard[0], 0);
    EXPECT_EQ(discard[1], id);
    Leave();
}

// The robots alone: every hand ends, and with the full game they win at least one in three.
TEST(TableRobots, FullGamesEndAndTheRobotsWinOften)
{
    char dir[] = "/tmp/tavk_robots_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    {
        std::ifstream in(TAVK_FANS_FILE, std::ios::binary);
        std::ofstream(std::string(dir) + "/fans.dat", std::ios::binary) << in.rdbuf();
    }
    ASSERT_EQ(chdir(dir), 0);
    theLog.SetFileName((std::string(dir) + "/server.log").c_str());
    for (bool full : { false, true }) {
        TableOptions options = full ? TableOptions::Full() : TableOptions();
        // The loop covers the plain game and then the full one, with the same seed for both, so
        // the figures can be repeated.
        options.robots = TableOptions::Robots::Sensible;
        options.seed = 11;
        RobotFigures f;
        std::string why;
        ASSERT_TRUE(PlayRobotHands(options, 24, &f, why)) << why;
        EXPECT_EQ(f.hands, 24);
        EXPECT_EQ(f.won + f.drawn, 24);
        // Multiplying avoids integer division: with 24 hands at least 8 must be won, in the plain
        // game as well as the full one.
        EXPECT_GE(3 * f.won, f.hands) << (full ? "full" : "plain");
        EXPECT_GT(f.pungs + f.chows, 0);
        EXPECT_GT(f.calls, 0);
        EXPECT_EQ(f.flowers > 0, full);
    }
    theLog.SetFileName(nullptr);
    EXPECT_EQ(chdir(old), 0);
    std::remove((std::string(dir) + "/fans.dat").c_str());
    std::remove((std::string(dir) + "/server.log").c_str());
    rmdir(dir);
}

// The seed alone repeats the wall and the dice; the fault hook sees and replaces every frame.
TEST_F(TableServerTest, SeedRepeatsAHandAndTheHookSeesEveryFrame)
{
    // Runs a server of its own up to the deal and returns the dealt tiles with the dice added.
    // With ids it also installs the hook, which stores the id of each frame; with null the server
    // sends its frames untouched.
    auto deal = [](uint32_t seed, std::vector<uint32_t>* ids) {
        TableOptions options;
        options.seed = seed;
        if (ids) {
            options.outgoing = [ids](const Bytes& frame) {
                uint32_t id = 0;
                std::memcpy(&id, frame.data(), 4);
                ids->push_back(id);
                // The id is added before this check. The first wind is the sixth frame, after the
                // login reply, option word, base information, configuration and seat order, so the
                // size is then 6. The wind sent again in Ready finds more and passes unchanged.
                if (id != TBL_SET_WIND || ids->size() > 6) // the first wind only
                    return std::vector<Bytes> { frame };
                // What the hook returns is sent in place of the frame, in this order, so the real
                // wind has to be in the list too.
                return std::vector<Bytes> { EncodeFrame(TBL_SET_WIND, "x"), frame };
            };
        }
        TableServer server(options);
        EXPECT_TRUE(server.Start());
        TableClient c(server.Port());
        // The set-up is done by hand because LogIn reads a single wind frame, and the one added by
        // the hook would be left over to upset Ready. The payload has LogIn's 108 bytes and asks
        // for seat 0.
        c.Send(TBL_LOGIN, Padded("player", 20) + Bytes(88, '\0'));
        c.Next();
        c.Send(TBL_STARTUP, "");
        for (uint32_t id : { TBL_OPTION_WORD, TBL_BASE_INFO, TBL_GAME_CONFIG, TBL_SEAT_ORDER })
            c.Expect(id, "set-up");
        if (ids) {
            EXPECT_EQ(c.Next().raw, EncodeFrame(TBL_SET_WIND, "x")) << "the hook's frame goes first";
        }
        c.Expect(TBL_SET_WIND, "wind");
        std::vector<int> dealt = c.Ready();
        dealt.push_back(c.m_dice);
        c.m_client.Close();
        EXPECT_TRUE(server.Finish(5000)) << server.Report();
        return dealt;
    };
    std::vector<uint32_t> ids;
    const std::vector<int> first = deal(42, &ids);
    // The banker's 14 tiles and the dice.
    EXPECT_EQ(first.size(), 15u);
    EXPECT_EQ(deal(42, nullptr), first);
    EXPECT_NE(deal(43, nullptr), first);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), TBL_REPLY | TBL_LOGIN);
    EXPECT_NE(std::find(ids.begin(), ids.end(), TBL_DEAL), ids.end());
}

// The exchange page on loopback: a browser's visit exchanges coins for beans while they last and
// offers a charge, whose confirmation the table answers; no other path is the page.
TEST_F(TableServerTest, TheExchangePageAnswersOnTheGameConnection)
{
    TableOptions options;
    options.extras.exchange = true;
    TableClient& c = Open(WinningDeal().Order(), options);
    // The page is switched on in the plain game, where LogIn does not read this frame, so it is
    // read here.
    c.Expect(TBL_EXCHANGE_URL, "the page's address");
    const std::string url = c.m_payload.substr(0, c.m_payload.find('\0'));
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    // atoi stops at the slash after the port number.
    const uint16_t port = static_cast<uint16_t>(std::atoi(url.c_str() + prefix.size()));
    ASSERT_EQ(url.substr(url.find('/', prefix.size())), "/exchange");
    auto visit = [port](const std::string& path) {
        testing_ts::Client browser(port);
        EXPECT_TRUE(browser.Write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        return browser.Read(4096);
    };
    // 50 coins: an exchange, a purchase, three exchanges of 10 coins each for 100 beans; then none.
    int beans = 1000, coins = 50;
    // One visit to the page causes two frames on the game connection, the answer and a charge
    // offer, and the offer comes even when the exchange is refused. beans and coins are captured
    // by reference and must hold the expected balance before the call.
    auto exchange = [&](uint32_t status) {
        EXPECT_EQ(visit("/exchange").rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
        const std::vector<int> reply = c.Expect(TBL_EXCHANGE_REPLY, "the exchange's answer");
        EXPECT_EQ(c.m_status, status);
        // The explicit length of 7 keeps the closing zero byte in the comparison; without it the
        // string would end after six letters.
        EXPECT_EQ(c.m_payload.substr(0, 7), std::string("player\0", 7));
        EXPECT_EQ(reply[5], beans);
        EXPECT_EQ(reply[6], coins);
        // The third word is two u16 values of 100 packed together.
        EXPECT_EQ(c.Expect(TBL_CHARGE, "the charge offer"), (std::vector<int> { 10, 10, 100 | 100 << 16, 0 }));
    };
    // The balance runs from 1000 beans and 50 coins to 1100 and 40, then 1200 and 30 by the
    // purchase, and by three more exchanges to 1500 and 0. The last exchange and purchase must
    // leave it there.
    beans += 100, coins -= 10;
    exchange(1);
    c.Send(TBL_CHARGE_CONFIRMED, "");
    const std::vector<int> bought = c.Expect(TBL_BUY_REPLY, "the purchase");
    // The two replies count differently: a purchase that succeeds has status 0, an exchange that
    // succeeds has 1.
    EXPECT_EQ(c.m_status, 0u);
    EXPECT_EQ(bought[8], beans += 100);
    // The word spans two u16 fields, so 100 means the low one is 100 and the high one 0.
    EXPECT_EQ(bought[10], 100) << "bought now, and none in the u16 beside it";
    coins -= 10;
    for (int k = 0; k < 3; ++k) {
        beans += 100, coins -= 10;
        exchange(1);
    }
    exchange(4);
    c.Send(TBL_CHARGE_CONFIRMED, "");
    c.Expect(TBL_BUY_REPLY, "no coins left");
    EXPECT_EQ(c.m_status, 2u);
    EXPECT_EQ(visit("/elsewhere").rfind("HTTP/1.0 404", 0), 0u);
    EXPECT_EQ(c.m_client.ReadFrame(300), "") << "no answer for another page";
    Leave();
}

TEST_F(TableServerTest, StartNeedsTheFanFileAndEndsWithoutAClient)
{
    TableOptions options;
    options.connectTimeoutMs = 200;
    {
        TableServer quiet(options);
        ASSERT_TRUE(quiet.Start());
        const long long start = testing_ts::NowMs();
        EXPECT_FALSE(quiet.Finish(3000));
        // Finish would wait up to 3000 ms. Ending in under 2000 shows that the 200 ms connect
        // time-out stopped the server, not the limit given to Finish.
        EXPECT_LT(testing_ts::NowMs() - start, 2000);
        EXPECT_NE(quiet.Report().find("no client connected"), std::string::npos) << quiet.Report();
    }
    options.deal = { 0x011, 0x011 };
    EXPECT_FALSE(TableServer(options).Start()) << "a code twice";
    // The relative name works because SetUp made the test's folder the current one.
    std::remove("fans.dat");
    // Without the bad deal, the missing fan file is what is left to make Start fail.
    options.deal.clear();
    EXPECT_FALSE(TableServer(options).Start());
    EXPECT_NE(Log().find("fans.dat"), std::string::npos);
}

// The program: its first line names the port; it reports the table set up and ends with its client.
TEST(TableServerProgram, ListensSetsUpTheTableAndEndsWithItsClient)
{
    // Port 0 lets the system choose a free port, so the test must take the number from the
    // program's first line, after the last colon.
    testing_ts::Program program(
        TAVK_TABLESRV, { "--port", "0", "--seed", "5", "--pace", "0", "--full", "--countdown", "0" });
    const std::string line = program.Line();
    ASSERT_EQ(line.rfind("tavk_tablesrv: listening on 127.0.0.1:", 0), 0u) << line;
    const uint16_t port = static_cast<uint16_t>(std::atoi(line.c_str() + line.rfind(':') + 1));
    EXPECT_EQ(program.Line(), "tavk_tablesrv: seed 5");
    TableClient c(port);
    // Set before LogIn because --full changes the option values and adds frames to the set-up.
    c.m_bFull = true;
    c.LogIn();
    EXPECT_EQ(program.Line(), "tavk_tablesrv: logged in player at seat 0");
    c.Send(TBL_PLAYER_VOICE, I(0) + I(3) + I(0));
    EXPECT_EQ(program.Line(), "tavk_tablesrv: table set up");
    // A client that leaves ends the table; one that only loses its connection would be waited for.
    c.Send(TBL_LEAVE, "");
    c.m_client.Close();
    EXPECT_EQ(program.Line(), "tavk_tablesrv: the client closed");
    EXPECT_EQ(program.Wait(), 0) << program.Errors();

    // A port that is no number, a countdown of 100, an option without its value and a negative
    // minimum must each end the program with exit code 2 and the usage text.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> {
             { "--port", "x" }, { "--countdown", "100" }, { "--full", "--hands" }, { "--min-fans", "-1" } }) {
        testing_ts::Program bad(TAVK_TABLESRV, args);
        EXPECT_EQ(bad.Wait(), 2) << args[0];
        EXPECT_NE(bad.Errors().find("usage:"), std::string::npos);
    }
}

} // namespace
