// The records of the game messages: golden bytes of every frame the table sends, the decoders'
// limits, and agreement with the local table server's own encoders and decoders.
#include "table/GameMsgRecords.h"

#include "tools/tablesrv/TableRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Turns n bytes into lower-case pairs with one space between them and none at the ends, so the
// bytes 16 b0 become "16 b0" and an empty range gives "". The golden strings below have to keep
// exactly this form.
std::string Hex(const BYTE* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        // The high half goes first: 0xb0 gives 'b' and then '0'. BYTE is unsigned, so the shift
        // brings in no sign bits and the index stays within 0 to 15.
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
// Covers the whole frame, header included, so a golden string also pins the id and the length
// word.
std::string Hex(const CGameFrame& f) { return Hex(f.GetBytes(), f.GetSize()); }

// Goes through uint32_t so that negative counts can be written too: -1 becomes ff ff ff ff.
std::string I32(int v) { return tavktest::U32(static_cast<uint32_t>(v)); }

// Only borrows the string's buffer. A temporary frame inside one expression lives until that
// expression ends, but a record that keeps pointers into the frame needs the frame in a named
// variable.
const MsgHeader* Msg(const std::string& f) { return reinterpret_cast<const MsgHeader*>(f.data()); }

// Wraps a frame of the table in the form the server's decoders take, without a socket: id and
// length come from the header, raw is the whole frame and payload is what follows the header.
tavktest::WireFrame Wire(const CGameFrame& f)
{
    tavktest::WireFrame w;
    const MsgHeader* h = reinterpret_cast<const MsgHeader*>(f.GetBytes());
    w.id = h->id;
    w.len = h->len;
    // Only ids with the reply flag have a status word. In any other frame those four bytes already
    // belong to the payload; for a discard by seat 1 they would read as status 1.
    w.status = (h->id & MSG_REPLY_FLAG) ? h->status : 0;
    const size_t head = MsgHeaderSize(h->id);
    w.raw.assign(reinterpret_cast<const char*>(f.GetBytes()), f.GetSize());
    // The header is 8 bytes, or 12 with a status. A 24-byte discard therefore leaves 16 bytes of
    // payload, the number in its length word.
    w.payload = w.raw.substr(head);
    return w;
}

// Reads one 32-bit value at an offset counted from the payload, not from the frame. In a win
// claim, whose header is 8 bytes, offset 16 means frame bytes 24 to 27.
int Field(const CGameFrame& f, size_t payloadOffset)
{
    const MsgHeader* h = reinterpret_cast<const MsgHeader*>(f.GetBytes());
    return GetInt32(f.GetBytes() + MsgHeaderSize(h->id) + payloadOffset);
}

} // namespace

// Pins the wire format byte by byte, low byte first. A string opens with the id and the payload
// length, then the status if the id's top bit is set. In "discard", 10 00 00 00 is a length of 16,
// followed by seat 1, request 7, tile 0x113 and a zero word. Changing an encoder's layout means
// changing its string here.
TEST(GameMsgRecordsTest, FramesTheTableSendsAsGoldenBytes)
{
    // The three codes differ, so a swapped or repeated entry shows in the bytes. The encoder gets
    // the claimed tile 0x131 separately and sends it before the three.
    const int meld[3] = { 0x122, 0x131, 0x141 };
    const int kong[4] = { 0x211, 0x212, 0x213, 0x214 };
    // The frames are built while the array is initialised, so all encoders have run before the
    // first comparison.
    struct Case {
        const char* what;
        CGameFrame frame;
        const char* hex;
    } cases[] = {
        { "discard", EncodeDiscard(1, 7, 0x113),
            "16 b0 00 00 10 00 00 00 01 00 00 00 07 00 00 00 13 01 00 00 00 00 00 00" },
        { "call", EncodeCall(2, 9, 0x241, 1, 0),
            "18 b0 00 00 1c 00 00 00 02 00 00 00 09 00 00 00 41 02 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00" },
        { "chow", EncodeMeld(GAMEMSG_CHOW, 0, 3, 0x131, meld),
            "19 b0 00 00 18 00 00 00 00 00 00 00 03 00 00 00 31 01 00 00 22 01 00 00 31 01 00 00 41 01 00 00" },
        { "kong", EncodeKong(3, 4, 0x211, 1, kong),
            "1b b0 00 00 20 00 00 00 03 00 00 00 04 00 00 00 11 02 00 00 01 00 00 00 11 02 00 00 12 02 00 00 13 02 "
            "00 00 14 02 00 00" },
        { "multiple choice", EncodeMultipleChoice(2, 3),
            "0a b0 00 00 0c 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00" },
        { "resync", EncodeResync(), "90 b0 00 00 0c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" },
        { "pass", EncodePass(2, 11), "14 b0 00 80 0c 00 00 00 00 00 00 00 02 00 00 00 0b 00 00 00 00 00 00 00" },
        { "flower", EncodeFlower(1, 5, 0x521), "15 b0 00 00 0c 00 00 00 01 00 00 00 05 00 00 00 21 05 00 00" },
        { "hand result ack", EncodeHandResultAck(3, 12345),
            "08 b0 00 80 08 00 00 00 01 00 00 00 03 00 00 00 39 30 00 00" },
        { "deal ack", EncodeDealAck(2), "12 b0 00 80 04 00 00 00 00 00 00 00 02 00 00 00" },
        { "ready", EncodeReady(1, 1, 3, 0x1234, 1001),
            "03 b0 00 00 18 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00 34 12 00 00 e9 03 00 00" },
        { "watchable", EncodeWatchable(0, 1), "07 b0 00 00 08 00 00 00 00 00 00 00 01 00 00 00" },
        { "more time", EncodeMoreTime(3), "32 b0 00 00 04 00 00 00 03 00 00 00" },
        { "voice pack", EncodePlayerVoice(1, 3, 2), "22 b0 00 00 0c 00 00 00 01 00 00 00 03 00 00 00 02 00 00 00" },
        { "auto-play", EncodeAutoPlay(2, "Ann"),
            "1b 02 00 00 18 00 00 00 02 00 00 00 41 6e 6e 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" },
        { "phrase", EncodePhrase(2, "Ann", 3, 10007),
            "20 b0 00 00 24 00 00 00 02 00 00 00 41 6e 6e 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "03 00 00 00 00 00 00 00 17 27 00 00" },
    };
    // Comparing text rather than raw memory makes a failure print both frames, and c.what tells
    // which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.frame), c.hex) << c.what;

    // A 20-byte user name keeps its terminator.
    CGameFrame longName = EncodeAutoPlay(1, "abcdefghijklmnopqrstuvwxyz");
    // 32 is the 8-byte header, 4 bytes of seat and 20 bytes of name. A longer name must not make
    // the frame grow.
    ASSERT_EQ(longName.GetSize(), 32u);
    // The name starts at byte 12, after header and seat. The string is built up to the first zero,
    // so this also fails if the terminator is lost; 'a' to 's' are the 19 characters that fit
    // before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(longName.GetBytes()) + 12), "abcdefghijklmnopqrs");
}

TEST(GameMsgRecordsTest, TheSettingsReplyCarriesItsSizeTheVersionAndTheSettingsImage)
{
    // The word takes the low byte of each of the four 16-bit halves: 0001, 0002, 0103 and 0104
    // give 01 02 03 04. The second case has other high bytes, 12, 56, 9A and DE, and they are
    // dropped.
    EXPECT_EQ(ClientVersionWord(0x00010002, 0x01030104), 0x01020304u);
    EXPECT_EQ(ClientVersionWord(0x12345678, 0x9ABCDEF0), 0x3478BCF0u);
    BYTE settings[USER_SETTINGS_BYTES];
    // Steps of 7 modulo 256 do not repeat within 256 bytes, so an image copied from a slightly
    // wrong offset cannot pass the comparison below.
    for (size_t i = 0; i < sizeof settings; ++i)
        settings[i] = static_cast<BYTE>(i * 7);
    CGameFrame f = EncodeSettingsReply(0x01020304, settings);
    // 312 is a 12-byte reply header, the size word, the version word and 292 bytes of settings.
    ASSERT_EQ(f.GetSize(), 312u);
    // The length 2c 01 is 300, all that follows the header, while 24 01 is 292, the settings
    // alone. Between them stands the status 1, and the version goes out low byte first.
    EXPECT_EQ(Hex(f.GetBytes(), 20), "3a 02 00 80 2c 01 00 00 01 00 00 00 24 01 00 00 04 03 02 01");
    EXPECT_EQ(std::memcmp(f.GetBytes() + 20, settings, sizeof settings), 0);
}

TEST(GameMsgRecordsTest, TheWinClaimCarriesTheEvaluationOrMinusOneAndZeros)
{
    // A null evaluation is allowed and does not shorten the claim: the length 20 02 is 544 bytes,
    // the same as with an evaluation.
    CGameFrame none = EncodeWinClaim(1, 6, 2, 0x341, nullptr);
    ASSERT_EQ(none.GetSize(), 8u + WIN_CLAIM_BYTES);
    EXPECT_EQ(Hex(none.GetBytes(), 28),
        "1c b0 00 00 20 02 00 00 01 00 00 00 06 00 00 00 02 00 00 00 41 03 00 00 ff ff ff ff");
    // Byte 28 is the first one after the shape word, so the -1 is the only mark of a missing
    // evaluation. The index is printed to show where a stray byte lies.
    for (size_t i = 28; i < none.GetSize(); ++i)
        ASSERT_EQ(none.GetBytes()[i], 0) << i;

    // Starts from zeros and fills only the first and last entry of each array. If those land at
    // the right offsets, the start and the stride of the array are right as well.
    EvalResult eval {};
    eval.shape = 8;
    eval.groupCount = 5;
    eval.meldCount = 1;
    eval.fanTotal = 40; // not part of the claim
    eval.groups[0] = { { { 0x111, 1, 1 }, { 0x121, 1, 2 }, { 0x131, 1, 3 }, {} }, MELD_CHOW };
    // Index 5 is the sixth group although groupCount is 5. It is still expected in the frame, so
    // the groups are sent whatever the count says.
    eval.groups[5] = { { { 0x431, 4, 3 }, { 0x432, 4, 3 }, {}, {} }, MELD_PAIR };
    eval.shapeTiles[0] = { 0x111, 1, 1 };
    eval.shapeTiles[16] = { 0x642, 6, 4 };
    CGameFrame win = EncodeWinClaim(0, 9, 0, 0x131, &eval);
    ASSERT_EQ(win.GetSize(), 8u + WIN_CLAIM_BYTES);
    EXPECT_EQ(Field(win, 16), 8);
    EXPECT_EQ(Field(win, 20), 5);
    EXPECT_EQ(Field(win, 24), 1);
    // Groups from +28, 52 bytes each: tiles {code, type, rank} x 4, then the type.
    EXPECT_EQ(Field(win, 28), 0x111);
    // A tile takes 12 bytes, so +12 is the code of the second tile.
    EXPECT_EQ(Field(win, 28 + 12), 0x121);
    // The third tile begins at +24 and its rank is the third word in it, at +8.
    EXPECT_EQ(Field(win, 28 + 24 + 8), 3);
    // Four tiles take 48 bytes, used or not, so the group's type sits at +48 and the group is 52
    // bytes long.
    EXPECT_EQ(Field(win, 28 + 48), MELD_CHOW);
    // The last group starts at 28 + 260 = 288 and its type is at 336. The six groups thus end at
    // 340, where the tiles begin.
    EXPECT_EQ(Field(win, 28 + 5 * 52), 0x431);
    EXPECT_EQ(Field(win, 28 + 5 * 52 + 48), MELD_PAIR);
    // Seventeen tiles from +340.
    EXPECT_EQ(Field(win, 340), 0x111);
    EXPECT_EQ(Field(win, 340 + 16 * 12), 0x642);
    // 340 + 192 + 8 is 540, the last word of the 544-byte claim.
    EXPECT_EQ(Field(win, 340 + 16 * 12 + 8), 4);

    // The table server reads the claim as we write it.
    tavktest::WinClaim claim;
    // One claim object takes both decodes. The shape goes from -1 to 8, so a value left over from
    // the first decode would be noticed.
    ASSERT_TRUE(tavktest::DecodeWinClaim(Wire(none), &claim));
    EXPECT_EQ(claim.seat, 1);
    EXPECT_EQ(claim.requestId, 6);
    EXPECT_EQ(claim.source, 2);
    EXPECT_EQ(claim.tileCode, 0x341);
    EXPECT_EQ(claim.shape, -1);
    ASSERT_TRUE(tavktest::DecodeWinClaim(Wire(win), &claim));
    EXPECT_EQ(claim.shape, 8);
}

// Sends the table's encoders through the server's decoders, so the two sides must agree on the
// order of the fields. Golden bytes alone would not show a server that reads them differently.
TEST(GameMsgRecordsTest, TheTableServerReadsWhatTheTableSends)
{
    // Reused by the three decodes below. The values checked after a decode differ from those
    // before it, so a field the decoder failed to write would not pass.
    tavktest::MoveRequest move;
    ASSERT_TRUE(tavktest::DecodeDiscardRequest(Wire(EncodeDiscard(2, 17, 0x242)), &move));
    EXPECT_EQ(move.seat, 2);
    EXPECT_EQ(move.requestId, 17);
    EXPECT_EQ(move.code, 0x242);
    const int codes[3] = { 0x121, 0x131, 0x141 };
    // The codes need not form a real pung: they are only carried, and three different values show
    // that their order is kept.
    ASSERT_TRUE(tavktest::DecodeMeldRequest(Wire(EncodeMeld(GAMEMSG_PUNG, 1, 4, 0x131, codes)), &move));
    EXPECT_EQ(move.code, 0x131);
    EXPECT_EQ(move.codes[2], 0x141);
    // A pass is a reply, so its seat comes after the status word, at frame byte 12 instead of 8.
    ASSERT_TRUE(tavktest::DecodePassReply(Wire(EncodePass(3, 8)), &move));
    EXPECT_EQ(move.seat, 3);
    EXPECT_EQ(move.requestId, 8);
    tavktest::ReadyRequest ready;
    // The payload has one zero word after the watchable flag, as the golden "ready" frame shows.
    // The fan version is therefore the fourth word, and an encoder that skipped the zero would
    // shift the last three values.
    ASSERT_TRUE(tavktest::DecodeReadyRequest(Wire(EncodeReady(1, 1, 5, 77, 1001)), &ready));
    EXPECT_EQ(ready.watchable, 1);
    EXPECT_EQ(ready.fanVersion, 5);
    EXPECT_EQ(ready.fanSum, 77);
    EXPECT_EQ(ready.clientVersion, 1001);
    int seat = -1;
    // One decoder serves both acknowledgements because each has the seat as the first payload
    // word. The time that follows it in a hand result ack is not looked at.
    ASSERT_TRUE(tavktest::DecodeSeat(Wire(EncodeDealAck(2)), &seat));
    EXPECT_EQ(seat, 2);
    ASSERT_TRUE(tavktest::DecodeSeat(Wire(EncodeHandResultAck(3, 0)), &seat));
    EXPECT_EQ(seat, 3);
    tavktest::MultiplierChoice choice;
    ASSERT_TRUE(tavktest::DecodeMultiplierChoice(Wire(EncodeMultipleChoice(1, 2)), &choice));
    EXPECT_EQ(choice.seat, 1);
    EXPECT_EQ(choice.index, 2);
}

// The opposite direction: the server's encoders build the frames and the table's decoders read
// them. The blocks are independent, so a new message can be added as one more block.
TEST(GameMsgRecordsTest, WhatTheTableServerSendsDecodes)
{
    using namespace tavktest;
    {
        // The fields are set to mostly different values, and those of the seats grow with the seat
        // number, so a decoder that reads a neighbouring field or seat fails here.
        BaseInfo info;
        info.gameType = 2;
        info.tileSets = 0x1F;
        info.stacksPerGrab = 2;
        info.grabPasses = 3;
        info.bankerSkip = 3;
        for (int s = 0; s < 4; ++s)
            info.seats.push_back({ "user" + std::to_string(s), "nick", s, 1000 + s, 5, 10 + s });
        // Kept in a named variable because the decoded record points into these bytes, as the
        // check of apSeatRecord below relies on.
        const Bytes f = EncodeBaseInfo(info);
        BaseInfoRecord r;
        ASSERT_TRUE(DecodeBaseInfo(CGameRecord(Msg(f)), &r));
        EXPECT_EQ(r.init.nGameType, 2);
        // No player count was set above: the number comes from the four seats pushed into the
        // list.
        EXPECT_EQ(r.init.nPlayerCount, 4);
        EXPECT_EQ(r.init.nTileSets, 0x1F);
        EXPECT_EQ(r.init.nStacksPerGrab, 2);
        EXPECT_EQ(r.init.nGrabPasses, 3);
        EXPECT_EQ(r.init.nBankerSkip, 3);
        EXPECT_EQ(r.init.nJudgeParam, 0);
        EXPECT_EQ(r.init.pMsgSender, nullptr);
        // A seat record is 40 bytes of names and four 32-bit values, 56 in all. The size travels
        // in the message, so a longer record can still be stepped over.
        EXPECT_EQ(r.nSeatBytes, 56);
        EXPECT_STREQ(r.aSeat[3].szUserName, "user3");
        EXPECT_EQ(r.aSeat[3].nPoints, 1003);
        EXPECT_EQ(r.aSeat[3].nSeatValue, 13);
        // Record 1 lies after the 8-byte header, 36 bytes of fixed fields and one 56-byte record,
        // at byte 100. Equal addresses show that the pointer leads into the frame and not to a
        // copy, so it is valid only while the frame is.
        EXPECT_EQ(r.apSeatRecord[1], reinterpret_cast<const BYTE*>(f.data()) + 8 + 36 + 56);
    }
    {
        const Bytes f = EncodeGameConfig(0x206, 8);
        GameConfigRecord r;
        ASSERT_TRUE(DecodeGameConfig(CGameRecord(Msg(f)), &r));
        EXPECT_EQ(r.nOptions, 0x206);
        EXPECT_EQ(r.nMinFans, 8);
    }
    {
        // A reversed order keeps the seat at each place different from its index; with 0, 1, 2, 3
        // an index taken for a value would go unnoticed.
        const int order[4] = { 3, 2, 1, 0 };
        const Bytes f = EncodeSeatOrder(order, 2, 0x0F00020Eu);
        SeatOrderRecord r;
        ASSERT_TRUE(DecodeSeatOrder(CGameRecord(Msg(f)), &r));
        EXPECT_EQ(r.anOrder[0], 3);
        EXPECT_EQ(r.anOrder[3], 0);
        EXPECT_EQ(r.nBanker, 2);
        EXPECT_EQ(r.dwPermission, 0x0F00020Eu);
    }
    {
        ReadyReply in;
        in.seat = 1;
        in.voiceSet = 2;
        in.handShown = 1;
        in.banker = 3;
        in.handNumber = 4;
        in.roundWind = 1;
        in.roundIndex = 2;
        in.bankerRun = 5;
        const Bytes f = EncodeReadyReply(in);
        ReadyReplyRecord r;
        ASSERT_TRUE(DecodeReadyReply(CGameRecord(Msg(f)), &r));
        EXPECT_EQ(r.nSeat, 1);
        EXPECT_EQ(r.nVoiceSet, 2);
        EXPECT_EQ(r.bHandShown, 1);
        EXPECT_EQ(r.nBanker, 3);
        EXPECT_EQ(r.nHandNumber, 4);
        EXPECT_EQ(r.nRoundIndex, 2);
        EXPECT_EQ(r.nBankerRun, 5);
    }
    {
        int wind = -1;
        // Reads just the first payload word into a plain int, so nothing refers to the temporary
        // frame after this statement.
        ASSERT_TRUE(DecodeFirstValue(CGameRecord(Msg(EncodeSetWind(2))), &wind));
        EXPECT_EQ(wind, 2);
        ValuePair state;
        ASSERT_TRUE(DecodeGameState(CGameRecord(Msg(EncodeGameState(1, 0))), &state));
        EXPECT_EQ(state.nFirst, 1);
        EXPECT_EQ(state.nSecond, 0);
    }
    {
        // 18 occurs only once, so reading an element too early or too late cannot give the
        // expected value.
        const int stacks[4] = { 17, 16, 18, 17 };
        ShuffleRecord r;
        ASSERT_TRUE(DecodeShuffle(CGameRecord(Msg(EncodeShuffle(stacks))), &r));
        EXPECT_EQ(r.anStacks[2], 18);
    }
    {
        DealRecord r;
        // The count of 3 is taken from the length of the list. Entries past it must read as zero,
        // which the check of anCode[3] covers.
        ASSERT_TRUE(DecodeDeal(CGameRecord(Msg(EncodeDeal(1, 7, { 0x111, 0x112, 0x641 }))), &r));
        EXPECT_EQ(r.nBanker, 1);
        EXPECT_EQ(r.nDice, 7);
        EXPECT_EQ(r.nCount, 3);
        EXPECT_EQ(r.anCode[2], 0x641);
        EXPECT_EQ(r.anCode[3], 0);
    }
    {
        TableNoticeRecord r;
        ASSERT_TRUE(DecodeTableNotice(CGameRecord(Msg(EncodeNotice(3, 0))), &r));
        EXPECT_EQ(r.nSubCode, 3);
        EXPECT_EQ(r.nNumber, 0);
    }
    {
        ActionRequestRecord r;
        ASSERT_TRUE(DecodeActionRequest(CGameRecord(Msg(EncodeActionRequest(2, 9, 0x30, 15))), &r));
        EXPECT_EQ(r.nSeat, 2);
        EXPECT_EQ(r.nRequestId, 9);
        EXPECT_EQ(r.nFlags, 0x30);
        EXPECT_EQ(r.nSeconds, 15);
    }
    {
        // The moves go to the rules' own decoders.
        const Bytes draw = EncodeDraw(3, 4, 0, 2, 0x341);
        // These decoders take the frame's bytes and full size, header included, where the others
        // take a CGameRecord.
        DrawMove d;
        ASSERT_TRUE(DecodeDrawMove(draw.data(), draw.size(), &d));
        EXPECT_EQ(d.nSeat, 3);
        EXPECT_EQ(d.nKind, 4);
        EXPECT_EQ(d.nSkip, 2);
        EXPECT_EQ(d.nCode, 0x341);
        // The prefix is needed: the table has an encoder of the same name that returns a
        // CGameFrame, while this test wants the server's frame with its fourth value, the flag.
        const Bytes discard = tavktest::EncodeDiscard(1, 5, 0x213, 1);
        DiscardMove m;
        ASSERT_TRUE(DecodeDiscardMove(discard.data(), discard.size(), &m));
        EXPECT_EQ(m.nCode, 0x213);
        EXPECT_EQ(m.nFlag, 1);
        const int codes[3] = { 0x211, 0x212, 0x213 };
        const Bytes pung = tavktest::EncodeMeld(TBL_PUNG, 2, 6, 0x213, codes);
        ClaimMove c;
        ASSERT_TRUE(DecodeClaimMove(pung.data(), pung.size(), &c));
        EXPECT_EQ(c.nClaimed, 0x213);
        EXPECT_EQ(c.anCodes[1], 0x212);
    }
    {
        WinReply in;
        in.status = 1;
        in.claimer = 0;
        in.source = 3;
        in.tileCode = 0x291;
        in.winFlags = 0x10;
        in.durationMs = 2000;
        // The hand's length is not set anywhere else; nCount must come out as 3 from this list.
        in.handCodes = { 0x111, 0x112, 0x113 };
        WinReplyRecord r;
        ASSERT_TRUE(DecodeWinReply(CGameRecord(Msg(EncodeWinReply(in))), &r));
        // The status comes from the reply header and not from the payload, which begins with the
        // claimer.
        EXPECT_EQ(r.dwStatus, 1u);
        EXPECT_EQ(r.nSource, 3);
        EXPECT_EQ(r.nTileCode, 0x291);
        EXPECT_EQ(r.nWinFlags, 0x10);
        EXPECT_EQ(r.nShowMs, 2000);
        EXPECT_EQ(r.hand.nCount, 3);
        EXPECT_EQ(r.hand.anCode[2], 0x113);
    }
    {
        HandResult in;
        in.winner = 2;
        in.discarder = 1;
        in.tileCode = 0x291;
        // A negative change checks that the sign survives the trip through four unsigned bytes.
        in.scoreChange[1] = -16;
        in.scoreChange[2] = 32;
        in.total[2] = 132;
        in.hands[2] = { 0x111, 0x112, 0x291 };
        in.countdown = 15;
        in.seatValue[3] = 4;
        in.seatFlag[0] = 1;
        in.continueDelay = 3;
        in.eval.fanTotal = 24;
        in.eval.meldCount = 2;
        in.eval.winFlags = 0x20;
        const Bytes f = EncodeHandResult(in);
        // The constant is the size of the whole frame with its header. It stays the same for a
        // hand of three tiles, because the hands lie in fixed rooms.
        ASSERT_EQ(f.size(), static_cast<size_t>(RESULT_RECORD_BYTES));
        ResultRecord r;
        ASSERT_TRUE(DecodeResultRecord(CGameRecord(Msg(f)), &r));
        // Nothing was set for a drawn hand, so the flag must read as zero when there is a winner.
        EXPECT_EQ(r.bDrawn, 0);
        EXPECT_EQ(r.nWinner, 2);
        EXPECT_EQ(r.nDiscarder, 1);
        EXPECT_EQ(r.nWinTile, 0x291);
        EXPECT_EQ(r.anScoreChange[1], -16);
        EXPECT_EQ(r.anTotal[2], 132);
        EXPECT_EQ(r.anHandCount[2], 3);
        // The first index is the seat and the second the tile. Three tiles at seat 2 put the
        // winning tile last, at index 2.
        EXPECT_EQ(r.anHand[2][2], 0x291);
        EXPECT_EQ(r.nCountdown, 15);
        EXPECT_EQ(r.anSeatValue[3], 4);
        EXPECT_EQ(r.anSeatFlag[0], 1);
        EXPECT_EQ(r.nContinueDelay, 3);
        EXPECT_EQ(r.eval.fanTotal, 24);
        EXPECT_EQ(r.eval.meldCount, 2);
        EXPECT_EQ(r.eval.winFlags, 0x20);
    }
}

namespace {

// A frame of the id whose payload is n bytes of the fill pattern.
std::string Payload(DWORD id, std::string payload, DWORD status = 0)
{
    // Uses the server's framing, so the length word always matches the payload that is passed in.
    // The tests below can thus vary the contents without a contradicting header.
    return tavktest::EncodeFrame(id, payload, status);
}

} // namespace

// Each decoder reads its fields at the payload's exact length and refuses one byte less.
TEST(GameMsgRecordsTest, EveryDecoderRefusesAPayloadOneByteShort)
{
    // The decoders write to different record types. Each lambda keeps its own record inside and
    // returns only the verdict, which lets one loop run them all.
    struct Case {
        const char* what;
        DWORD id;
        std::string payload;
        std::function<BOOL(const CGameRecord&)> decode;
    };
    // 40 bytes of names without any terminator, then four values: a decoder must not need a zero
    // in the names to accept the record.
    const std::string seat56 = std::string(40, 'n') + I32(1) + I32(2) + I32(3) + I32(4);
    // Each payload is the shortest its decoder accepts. Where a count is inside, it is set so that
    // the last listed item ends at the last byte. A new decoder belongs here with its shortest
    // payload.
    const std::vector<Case> cases = {
        { "base info", 0xB001,
            I32(0) + I32(0) + I32(1) + I32(0x1F) + I32(0) + I32(2) + I32(3) + I32(3) + I32(56) + seat56,
            [](const CGameRecord& r) {
                // Nine words come first: the third is the seat count 1 and the ninth the record
                // size 56. With one record that makes 36 + 56 = 92 bytes.
                BaseInfoRecord o;
                return DecodeBaseInfo(r, &o);
            } },
        { "game config", 0xB002, std::string(164, '\0'),
            [](const CGameRecord& r) {
                GameConfigRecord o;
                return DecodeGameConfig(r, &o);
            } },
        { "ready reply", 0x8000B003, std::string(40, '\0'),
            [](const CGameRecord& r) {
                ReadyReplyRecord o;
                return DecodeReadyReply(r, &o);
            } },
        { "fan tree", 0xB004, std::string(8, '\0'),
            [](const CGameRecord& r) {
                FanTreeRecord o;
                return DecodeFanTree(r, &o);
            } },
        { "seat order", 0xB005, std::string(24, '\0'),
            [](const CGameRecord& r) {
                SeatOrderRecord o;
                return DecodeSeatOrder(r, &o);
            } },
        { "wind", 0xB006, I32(1),
            [](const CGameRecord& r) {
                int o;
                return DecodeFirstValue(r, &o);
            } },
        { "hand reply", 0x8000B007, I32(1) + I32(1) + I32(2) + I32(0x111) + I32(0x112),
            [](const CGameRecord& r) {
                // The third word is the count 2, so two codes are needed: 12 + 8 = 20 bytes, and
                // with 19 the second code is incomplete.
                HandReplyRecord o;
                return DecodeHandReply(r, &o);
            } },
        { "hand result", 0xB008, std::string(1612, '\0'),
            [](const CGameRecord& r) {
                ResultRecord o;
                return DecodeResultRecord(r, &o);
            } },
        { "game state", 0xB009, std::string(8, '\0'),
            [](const CGameRecord& r) {
                ValuePair o;
                return DecodeGameState(r, &o);
            } },
        { "multiplier offer", 0xB00A, std::string(12, '\0'),
            [](const CGameRecord& r) {
                MultiplierOfferRecord o;
                return DecodeMultiplierOffer(r, &o);
            } },
        { "multiplier result", 0x8000B00A, std::string(20, '\0'),
            [](const CGameRecord& r) {
                MultiplierResultRecord o;
                return DecodeMultiplierResult(r, &o);
            } },
        { "award", 0xB00B, std::string(16, '\0'),
            [](const CGameRecord& r) {
                AwardRecord o;
                return DecodeAward(r, &o);
            } },
        { "award panel", 0xB00B, std::string(16, '\0'),
            [](const CGameRecord& r) {
                // The same id and length as the row above: two decoders read this message, and
                // both have to check its size themselves.
                AwardPanelRecord o;
                return DecodeAwardPanel(r, &o);
            } },
        { "withdrawn", 0x8000B014, std::string(12, '\0'),
            [](const CGameRecord& r) {
                ActionWithdrawnRecord o;
                return DecodeActionWithdrawn(r, &o);
            } },
        { "win reply", 0x8000B01C, I32(0) + I32(1) + I32(0x111) + I32(0) + I32(1) + I32(2000) + I32(0x111),
            [](const CGameRecord& r) {
                // The fifth word is the number of codes and the sixth the show time. One code
                // after these 24 bytes makes 28.
                WinReplyRecord o;
                return DecodeWinReply(r, &o);
            } },
        { "snapshot", 0xB01D, std::string(2300, '\0'),
            [](const CGameRecord& r) {
                SnapshotSummary o;
                return DecodeSnapshotSummary(r, &o);
            } },
        { "phrase", 0xB020, std::string(36, '\0'),
            [](const CGameRecord& r) {
                PhraseMsg o;
                return DecodePhrase(r, &o);
            } },
        { "notice", 0xB021, I32(3),
            [](const CGameRecord& r) {
                // Sub-code 3 is complete with four bytes, so the number that may follow is not
                // required for it.
                TableNoticeRecord o;
                return DecodeTableNotice(r, &o);
            } },
        { "voice", 0xB022, std::string(12, '\0'),
            [](const CGameRecord& r) {
                SeatCodeValue o;
                return DecodeSeatCodeValue(r, &o);
            } },
        { "seat notice", 0xB023, std::string(8, '\0'),
            [](const CGameRecord& r) {
                // Fills the same record type as the voice message, but from 8 bytes instead of 12.
                // The shorter layout has a decoder of its own, so the two must not be exchanged.
                SeatCodeValue o;
                return DecodeSeatNotice(r, &o);
            } },
        { "more time", 0x8000B032, std::string(12, '\0'),
            [](const CGameRecord& r) {
                MoreTimeReplyRecord o;
                return DecodeMoreTimeReply(r, &o);
            } },
        { "replace tiles", 0xB060, I32(2) + I32(0x111) + I32(0x112) + I32(0x211) + I32(0x212),
            [](const CGameRecord& r) {
                // The count 2 stands for two old and two new codes, so four words follow it and
                // the payload is 20 bytes.
                ReplaceTilesRecord o;
                return DecodeReplaceTiles(r, &o);
            } },
        { "item counts", 0x8000B065, std::string(112, '\0'),
            [](const CGameRecord& r) {
                ItemCountsRecord o;
                return DecodeItemCounts(r, &o);
            } },
        { "item notify", 0xB093, std::string(20, '\0'),
            [](const CGameRecord& r) {
                ItemNotifyRecord o;
                return DecodeItemNotify(r, &o);
            } },
        { "item use", 0x8000B094, std::string(68, '\0'),
            [](const CGameRecord& r) {
                // 68 bytes are the fixed part, ending in the step count. With a count of zero
                // nothing has to follow.
                ItemUseReplyRecord o;
                return DecodeItemUseReply(r, &o);
            } },
        { "item result", 0x8000B095, std::string(60, '\0'),
            [](const CGameRecord& r) {
                ItemResultRecord o;
                return DecodeItemResult(r, &o);
            } },
        { "player name", 553, "A",
            [](const CGameRecord& r) {
                // One character is enough and no terminator is needed. One byte less is an empty
                // payload, and an empty name is refused.
                char o[20];
                return DecodePlayerName(r, o);
            } },
        { "server text", 573, I32(1),
            [](const CGameRecord& r) {
                ServerTextRecord o;
                return DecodeServerText(r, &o);
            } },
        { "score change", 574, std::string(24, '\0'),
            [](const CGameRecord& r) {
                ScoreChangeRecord o;
                return DecodeScoreChange(r, &o);
            } },
        { "trust", 0x8000021B, std::string(24, '\0'),
            [](const CGameRecord& r) {
                TrustReplyRecord o;
                return DecodeTrustReply(r, &o);
            } },
        { "exchange", 0x8000023C, std::string(28, '\0'),
            [](const CGameRecord& r) {
                ExchangeReplyRecord o;
                return DecodeExchangeReply(r, &o);
            } },
        { "buy", 0x80000242, std::string(44, '\0'),
            [](const CGameRecord& r) {
                BuyReplyRecord o;
                return DecodeBuyReply(r, &o);
            } },
        { "shuffle", 0xB010, std::string(24, '\0'),
            [](const CGameRecord& r) {
                ShuffleRecord o;
                return DecodeShuffle(r, &o);
            } },
        { "deal", 0xB012, I32(0) + I32(5) + I32(1) + I32(0x111),
            [](const CGameRecord& r) {
                DealRecord o;
                return DecodeDeal(r, &o);
            } },
        { "wild tile", 0xB013, std::string(20, '\0'),
            [](const CGameRecord& r) {
                WildTileRecord o;
                return DecodeWildTile(r, &o);
            } },
        { "action request", 0xB014, std::string(16, '\0'),
            [](const CGameRecord& r) {
                ActionRequestRecord o;
                return DecodeActionRequest(r, &o);
            } },
        { "call", 0xB018, std::string(28, '\0'),
            [](const CGameRecord& r) {
                CallRecord o;
                return DecodeCall(r, &o);
            } },
    };
    for (const Case& c : cases) {
        // The status is 1 for all rows, including those whose ids have no status word.
        const std::string whole = Payload(c.id, c.payload, 1);
        // The record gets only a pointer to the header, so the length word there is all it has to
        // judge the payload's size by.
        EXPECT_TRUE(c.decode(CGameRecord(Msg(whole)))) << c.what;
        // The frame is built again instead of being cut, so its length word is also one lower.
        // That lower number is what the decoder has to notice.
        const std::string shorter = Payload(c.id, c.payload.substr(0, c.payload.size() - 1), 1);
        EXPECT_FALSE(c.decode(CGameRecord(Msg(shorter)))) << c.what;
    }
}

// Counts and values past their rooms are refused even when the payload would hold them.
TEST(GameMsgRecordsTest, CountsAndValuesOutsideTheirRoomsAreRefused)
{
    const std::string seat56 = std::string(40, 'n') + std::string(16, '\0');
    // Builds a base info message in which the stated count, the stated record size and the number
    // of records really present can be chosen apart from one another.
    auto base = [&](int count, int len, int records) {
        std::string p = I32(0) + I32(0) + I32(count) + std::string(20, '\0') + I32(len);
        // Records longer than 56 bytes are padded, so a size of 60 adds 4 bytes. For 55 the full
        // 56 bytes are still sent, so that case is refused for its size and not for missing data.
        for (int i = 0; i < records; ++i)
            p += seat56 + std::string(static_cast<size_t>(len > 56 ? len - 56 : 0), '\0');
        BaseInfoRecord o;
        return DecodeBaseInfo(CGameRecord(Msg(Payload(0xB001, p))), &o);
    };
    // Records longer than the known 56 bytes are accepted as long as all of them are there, here 4
    // x 60 = 240 bytes.
    EXPECT_TRUE(base(4, 60, 4));
    EXPECT_FALSE(base(0, 56, 0));
    EXPECT_FALSE(base(5, 56, 5));
    EXPECT_FALSE(base(2, 55, 2));
    // Four records are announced but only 180 of the 240 bytes are present.
    EXPECT_FALSE(base(4, 60, 3));

    // Puts n into the last word of the head and adds room for n codes and 24 bytes more. For n =
    // 18 that is 12 + 72 + 24 bytes, so a refusal can only come from the limit on n and not from
    // the payload's end.
    auto codes = [](DWORD id, int n, size_t head) {
        std::string p(head, '\0');
        p.replace(head - 4, 4, I32(n));
        p += std::string(static_cast<size_t>(n > 0 ? n : 0) * 4 + 24, '\0');
        return Payload(id, p, 1);
    };
    HandReplyRecord hand;
    // 17 codes are the most a hand holds. The values on both sides, 18 and -1, must fail; a
    // negative count has to be caught before it is used as a size.
    EXPECT_TRUE(DecodeHandReply(CGameRecord(Msg(codes(0x8000B007, 17, 12))), &hand));
    EXPECT_FALSE(DecodeHandReply(CGameRecord(Msg(codes(0x8000B007, 18, 12))), &hand));
    EXPECT_FALSE(DecodeHandReply(CGameRecord(Msg(codes(0x8000B007, -1, 12))), &hand));
    DealRecord deal;
    // The deal has a larger room than the hand: 20 codes pass and 21 do not.
    EXPECT_TRUE(DecodeDeal(CGameRecord(Msg(codes(0xB012, 20, 12))), &deal));
    EXPECT_FALSE(DecodeDeal(CGameRecord(Msg(codes(0xB012, 21, 12))), &deal));

    // The fifth word asks for 18 codes and all 72 bytes of them are present, so it is the hand's
    // limit of 17 that refuses the reply.
    std::string winReply = I32(0) + I32(0) + I32(0) + I32(0) + I32(18) + I32(0) + std::string(18 * 4, '\0');
    WinReplyRecord win;
    EXPECT_FALSE(DecodeWinReply(CGameRecord(Msg(Payload(0x8000B01C, winReply, 1))), &win));

    ReplaceTilesRecord replace;
    // 36 codes are present, enough for 18 old and 18 new ones, so the count itself is what fails.
    EXPECT_FALSE(DecodeReplaceTiles(CGameRecord(Msg(Payload(0xB060, I32(18) + std::string(36 * 4, '\0')))), &replace));
    // n old and n new codes must both be there.
    EXPECT_FALSE(DecodeReplaceTiles(CGameRecord(Msg(Payload(0xB060, I32(2) + std::string(12, '\0')))), &replace));

    std::string result(1612, '\0');
    // Offset 48 + 8 is the third word of the array at 48, a hand's tile count. The payload keeps
    // its 1612 bytes, so only the 18 can be the reason for refusing it.
    result.replace(48 + 8, 4, I32(18));
    ResultRecord r;
    EXPECT_FALSE(DecodeResultRecord(CGameRecord(Msg(Payload(0xB008, result))), &r));

    ItemNotifyRecord notify;
    // The word at offset 16 may be at most 4. The prompt starts at byte 20 and needs no
    // terminator: the end of the payload ends it.
    EXPECT_TRUE(DecodeItemNotify(CGameRecord(Msg(Payload(0xB093, std::string(16, '\0') + I32(4) + "hi"))), &notify));
    EXPECT_STREQ(notify.strPrompt, "hi");
    EXPECT_FALSE(DecodeItemNotify(CGameRecord(Msg(Payload(0xB093, std::string(16, '\0') + I32(5)))), &notify));

    std::string counts(112, '\0');
    ItemCountsRecord items;
    // This message must be exactly 112 bytes; one byte more is refused just as one less is.
    EXPECT_FALSE(DecodeItemCounts(CGameRecord(Msg(Payload(0x8000B065, counts + "x", 1))), &items));
    // The word at 104 accepts 6 but not 7. The same string is overwritten for both tries, so
    // nothing else differs between the refused and the accepted payload.
    counts.replace(96 + 8, 4, I32(7));
    EXPECT_FALSE(DecodeItemCounts(CGameRecord(Msg(Payload(0x8000B065, counts, 1))), &items));
    counts.replace(96 + 8, 4, I32(6));
    EXPECT_TRUE(DecodeItemCounts(CGameRecord(Msg(Payload(0x8000B065, counts, 1))), &items));

    std::string mult = I32(0) + I32(30) + I32(2) + I32(0) + I32(1);
    MultiplierResultRecord m;
    EXPECT_TRUE(DecodeMultiplierResult(CGameRecord(Msg(Payload(0x8000B00A, mult, 1))), &m));
    // Offset 4 is the second word, the exponent. 30 passed above and 31 is one too many, since a
    // shift by 31 reaches the sign bit of an int.
    mult.replace(4, 4, I32(31));
    EXPECT_FALSE(DecodeMultiplierResult(CGameRecord(Msg(Payload(0x8000B00A, mult, 1))), &m));
    int product = 0;
    // The result is the first value times two to the power of the second: 1 x 2^30 is 1073741824,
    // which still fits an int.
    EXPECT_TRUE(ComputeMultiplier(1, 30, &product));
    EXPECT_EQ(product, 1 << 30);
    EXPECT_TRUE(ComputeMultiplier(-2, 30, &product));
    // -2 x 2^30 is the lowest int and has to be accepted. It is written as a difference because
    // 2147483648 does not fit an int literal.
    EXPECT_EQ(product, -2147483647 - 1);
    // 2 x 2^30 is 2147483648, one more than an int can hold, so the call fails instead of
    // wrapping. A negative exponent fails too.
    EXPECT_FALSE(ComputeMultiplier(2, 30, &product));
    EXPECT_FALSE(ComputeMultiplier(3, -1, &product));
}

TEST(GameMsgRecordsTest, TextsOfTheRecordsStayInsideTheirFields)
{
    // The exchange address keeps 255 characters and its terminator.
    char url[EXCHANGE_URL_WIDTH];
    ASSERT_TRUE(DecodeExchangeUrl(CGameRecord(Msg(Payload(0xB120, std::string(300, 'u')))), url));
    EXPECT_EQ(std::string(url), std::string(255, 'u'));
    // An empty payload is accepted here, unlike for a player name. The buffer still holds 255
    // letters from the call before, so the check shows that it is really emptied.
    ASSERT_TRUE(DecodeExchangeUrl(CGameRecord(Msg(Payload(0xB120, ""))), url));
    EXPECT_STREQ(url, "");

    // A notice's text begins after the sub-code; sub-code 8 with 4 bytes has none.
    TableNoticeRecord n;
    // The text has no terminator in the payload, so its end has to come from the length: 9 bytes
    // less the 4 of the sub-code leave "hello".
    ASSERT_TRUE(DecodeTableNotice(CGameRecord(Msg(Payload(0xB021, I32(8) + "hello"))), &n));
    EXPECT_TRUE(n.bHasText);
    EXPECT_STREQ(n.strText, "hello");
    // For sub-code 13 the same place holds a number instead of text, so the sub-code decides how
    // the bytes after it are read.
    ASSERT_TRUE(DecodeTableNotice(CGameRecord(Msg(Payload(0xB021, I32(13) + I32(1500)))), &n));
    EXPECT_EQ(n.nNumber, 1500);

    // Names are cut inside their 20 bytes; the next field is not part of them.
    TrustReplyRecord t;
    // The length 4 is given explicitly because a literal with zeros in it would otherwise end at
    // the first one. The 20 letters fill the name completely and leave no terminator.
    const std::string trust = std::string("\x01\0\0\0", 4) + std::string(20, 'z');
    ASSERT_TRUE(DecodeTrustReply(CGameRecord(Msg(Payload(0x8000021B, trust, 1))), &t));
    // This 1 comes from the status in the header and the one below from the payload's first 16
    // bits.
    EXPECT_EQ(t.dwStatus, 1u);
    EXPECT_EQ(t.wKind, 1);
    EXPECT_EQ(std::string(t.szName), std::string(19, 'z'));
    BuyReplyRecord b;
    // "Bob" and 25 zeros fill 28 bytes. Then come 16-bit values at 28 and 30, the balance at 32, a
    // zero word at 36 and two more 16-bit values at 40 and 42, which makes 44 bytes.
    std::string buy = std::string("Bob") + std::string(25, '\0') + std::string("\x02\0\x03\0", 4) + I32(500) + I32(0)
        + std::string("\x04\0\x01\0", 4);
    ASSERT_TRUE(DecodeBuyReply(CGameRecord(Msg(Payload(0x80000242, buy, 0))), &b));
    EXPECT_STREQ(b.szName, "Bob");
    EXPECT_EQ(b.wValue28, 2);
    EXPECT_EQ(b.wValue30, 3);
    EXPECT_EQ(b.nBalance, 500);
    EXPECT_EQ(b.wValue40, 4);
    EXPECT_EQ(b.wValue42, 1);
}

// The item frames: the use request with no step and with one, the item server's own use.
TEST(GameMsgRecordsTest, ItemFramesAsGoldenBytes)
{
    // One step is a kind, a count and five picks, 28 bytes. Unused picks are -1, seen as the run
    // of sixteen ff at the end of the second frame.
    const ItemUseStep seat { 1, 1, { 2, -1, -1, -1, -1 } };
    // The low half is 1 and the high half 2, so the frame shows 01 00 00 00 02 00 00 00; cut to 32
    // bits, the 2 would be lost.
    const long long value = 0x200000001LL;
    // With no steps a null pointer is passed and the payload is 64 bytes, ending in a step count
    // of zero. The value 2 goes out as two equal bytes in front of the names.
    EXPECT_EQ(Hex(EncodeItemUseRequest(11005, value, 2, "Ann", "Bo", 0, nullptr, 0)),
        "94 b0 00 00 40 00 00 00 fd 2a 00 00 00 00 00 00 01 00 00 00 02 00 00 00 02 02 41 6e 6e 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 42 6f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // The length 5c is 92: the same 64 bytes and one step of 28. The count before the step is now
    // 1.
    EXPECT_EQ(Hex(EncodeItemUseRequest(11005, value, 6, "Ann", "Bo", 1, &seat, 1)),
        "94 b0 00 00 5c 00 00 00 fd 2a 00 00 00 00 00 00 01 00 00 00 02 00 00 00 06 06 41 6e 6e 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 42 6f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 "
        "01 00 00 00 01 00 00 00 02 00 00 00 ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff");
    // -2 has to fill all eight bytes, so ff runs on to the end of the field. 0x1FF goes into a
    // single byte and leaves ff.
    EXPECT_EQ(Hex(EncodeItemDirectUse(60001, -2, 3, 0x1FF, "Ann", "Bo")),
        "10 21 00 00 40 00 00 00 61 ea 00 00 00 00 00 00 fe ff ff ff ff ff ff ff 03 ff 41 6e 6e 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 42 6f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

namespace {

// An item-use reply's payload: item 7, value 9, the window kind, 30 seconds, "Ann", then the
// steps (kind, count, no picks) and what follows them.
std::string UseReply(int nWindow, std::vector<std::pair<int, int>> steps, const std::string& tail = "")
{
    // The words 9 and 0 are the two halves of one 64-bit value, low half first. The name's field
    // takes 40 bytes, so the step count is at 64 and the steps begin at 68.
    std::string p = I32(7) + I32(9) + I32(0) + I32(nWindow) + I32(0) + I32(30) + "Ann" + std::string(37, '\0')
        + I32(static_cast<int>(steps.size()));
    for (auto [kind, count] : steps) {
        // A step takes 28 bytes however many picks it asks for, because the five pick words are
        // always written.
        p += I32(kind) + I32(count);
        for (int i = 0; i < 5; ++i)
            p += I32(-1);
    }
    return Payload(GAMEMSG_ITEM_USE_REPLY, p + tail, 1);
}

} // namespace

// The use reply's steps and prompts stay inside their rooms and the payload; the result and the
// find information are read whole or not at all.
TEST(GameMsgRecordsTest, ItemRepliesAreReadWithinTheirRooms)
{
    ItemUseStepsRecord r;
    ASSERT_TRUE(DecodeItemUseSteps(CGameRecord(Msg(UseReply(1, { { 3, 2 } }))), &r));
    EXPECT_EQ(r.nItemId, 7);
    EXPECT_EQ(r.llValue, 9);
    EXPECT_EQ(r.nWindowKind, 1);
    EXPECT_EQ(r.nSeconds, 30);
    EXPECT_STREQ(r.szName, "Ann");
    EXPECT_EQ(r.nSteps, 1);
    EXPECT_EQ(r.aSteps[0].nKind, 3);
    EXPECT_EQ(r.aSteps[0].nCount, 2);
    // Only one step was sent, so the rest of the array must read as zero and not as bytes from
    // beyond the payload.
    EXPECT_EQ(r.aSteps[1].nKind, 0);

    // Four steps at most, each of at most five picks.
    EXPECT_TRUE(DecodeItemUseSteps(CGameRecord(Msg(UseReply(0, { { 1, 1 }, { 3, 5 }, { 7, 1 }, { 2, 0 } }))), &r));
    // All five steps are present in the payload, so this is refused for their number alone.
    EXPECT_FALSE(DecodeItemUseSteps(CGameRecord(Msg(UseReply(0, { { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 } }))), &r));
    EXPECT_FALSE(DecodeItemUseSteps(CGameRecord(Msg(UseReply(0, { { 3, 6 } }))), &r));
    EXPECT_FALSE(DecodeItemUseSteps(CGameRecord(Msg(UseReply(0, { { 3, -1 } }))), &r));
    // The reply is 12 + 68 + 28 = 108 bytes. Taking 95 from byte 12 drops the header and the last
    // byte, leaving one step of which the final pick is incomplete.
    const std::string cut = UseReply(0, { { 1, 1 } });
    EXPECT_FALSE(DecodeItemUseSteps(CGameRecord(Msg(Payload(GAMEMSG_ITEM_USE_REPLY, cut.substr(12, cut.size() - 13), 1))), &r));

    // Prompts, one per step, only without a window: cut to 259 bytes, ended by the payload.
    const std::string longPrompt(300, 'p');
    // The second prompt has 300 letters and no terminator, so it is limited by its room and ends
    // with the payload. Nothing is left for the third step, whose prompt must be empty and not a
    // reason to refuse the reply.
    ASSERT_TRUE(DecodeItemUseSteps(
        CGameRecord(Msg(UseReply(0, { { 1, 1 }, { 3, 1 }, { 7, 1 } }, "first" + std::string(1, '\0') + longPrompt))), &r));
    EXPECT_STREQ(r.aszPrompt[0], "first");
    EXPECT_EQ(std::string(r.aszPrompt[1]), std::string(259, 'p'));
    EXPECT_STREQ(r.aszPrompt[2], "");
    // Window kind 1 means the trailing text is not a prompt. The record still holds "first" from
    // the decode before, so the empty string shows that old prompts are cleared.
    ASSERT_TRUE(DecodeItemUseSteps(CGameRecord(Msg(UseReply(1, { { 1, 1 } }, "shown" + std::string(1, '\0')))), &r));
    EXPECT_STREQ(r.aszPrompt[0], "");

    ItemUseResultRecord result;
    // 40 bytes of names and nine words, 76 in all. The first name has no terminator and is cut to
    // 19 letters.
    const std::string whole = std::string(20, 'n') + std::string(20, '\0') + I32(1) + I32(2) + I32(11004) + I32(0)
        + I32(0) + I32(0x43) + I32(1) + I32(5) + I32(6);
    ASSERT_TRUE(DecodeItemUseResult(CGameRecord(Msg(Payload(GAMEMSG_ITEM_RESULT_REPLY, whole, 1))), &result));
    EXPECT_EQ(std::string(result.szName), std::string(19, 'n'));
    EXPECT_EQ(result.nSource, 1);
    EXPECT_EQ(result.nTarget, 2);
    EXPECT_EQ(result.nItemId, 11004);
    EXPECT_EQ(result.dwRestriction, 0x43u);
    // The second effect is the payload's last word, so the shortened payload below breaks exactly
    // this field.
    EXPECT_EQ(result.anEffect[1], 6);
    EXPECT_FALSE(DecodeItemUseResult(
        CGameRecord(Msg(Payload(GAMEMSG_ITEM_RESULT_REPLY, whole.substr(0, whole.size() - 1), 1))), &result));

    ItemFindInfoRecord find;
    // A tile and five values make 24 bytes. The last value is checked below, and 23 bytes must be
    // refused.
    const std::string info = I32(0x120) + I32(1) + I32(2) + I32(3) + I32(4) + I32(5);
    ASSERT_TRUE(DecodeItemFindInfo(CGameRecord(Msg(Payload(GAMEMSG_ITEM_FIND_INFO_REPLY, info, 1))), &find));
    EXPECT_EQ(find.nTile, 0x120);
    EXPECT_EQ(find.anValue[4], 5);
    EXPECT_FALSE(DecodeItemFindInfo(CGameRecord(Msg(Payload(GAMEMSG_ITEM_FIND_INFO_REPLY, info.substr(0, 23), 1))), &find));
}
