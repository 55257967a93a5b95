// The records the server's own encoders build for flowers, the wild tile, kongs, ready
// declarations, multipliers and auto-play, read by the table's decoders, and what the table sends
// for them read by the server's decoders.
#include "table/GameMsg.h"
#include "table/GameMsgRecords.h"
#include "tools/tablesrv/TableExtraRecords.h"
#include "tools/tablesrv/TableRecords.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tavktest;

namespace {

// The result points into f's own buffer and owns nothing. A temporary passed here lives until the
// end of the full expression, so encoding and decoding in one statement works, but a pointer kept
// past that statement would dangle.
const MsgHeader* Msg(const Bytes& f) { return reinterpret_cast<const MsgHeader*>(f.data()); }

// Turns a frame built by the table into the form the server's decoders take. The header's size
// depends on the id, so the payload is cut from the raw bytes at MsgHeaderSize. The status is read
// for reply ids alone and is 0 otherwise.
WireFrame Wire(const CGameFrame& f)
{
    WireFrame w;
    const MsgHeader* h = reinterpret_cast<const MsgHeader*>(f.GetBytes());
    w.id = h->id;
    w.len = h->len;
    w.status = (h->id & MSG_REPLY_FLAG) ? h->status : 0;
    w.raw.assign(reinterpret_cast<const char*>(f.GetBytes()), f.GetSize());
    w.payload = w.raw.substr(MsgHeaderSize(h->id));
    return w;
}

// Each record is encoded with values that mostly differ from field to field, so two fields swapped
// between encoder and decoder would show up.
TEST(TableRecordsAgree, WhatTheServerSendsTheTableReads)
{
    WildTileRecord wild {};
    ASSERT_TRUE(DecodeWildTile(CGameRecord(Msg(EncodeWildTile(0, 2, 0x121, 0x13F))), &wild));
    EXPECT_EQ(wild.bFromFront, 0);
    EXPECT_EQ(wild.nSkip, 2);
    EXPECT_EQ(wild.nIndicatorCode, 0x121);
    EXPECT_EQ(wild.nWildCode, 0x13F);

    // Neither a kong permission nor a mark is set here, yet the checks below expect 0 and 1 for
    // them.
    CallNotice in;
    in.seat = 2;
    in.requestId = 7;
    in.discard = 0x331;
    in.selfDrawOnly = 1;
    in.readyState = 2;
    CallRecord call {};
    ASSERT_TRUE(DecodeCall(CGameRecord(Msg(EncodeCall(in))), &call));
    EXPECT_EQ(call.nSeat, 2);
    EXPECT_EQ(call.nDiscardCode, 0x331);
    EXPECT_EQ(call.bSelfDrawOnly, 1);
    EXPECT_EQ(call.bKongAllowed, 0);
    EXPECT_EQ(call.nReadyState, 2);
    EXPECT_EQ(call.nMark, 1);

    MultiplierOfferRecord offer {};
    // The arguments 1, 4 and 2 land in one word, a byte each: 1 << 16 | 4 << 8 | 2 is 0x10402. The
    // last two are powers of two, 4 for x16 and 2 for x4.
    ASSERT_TRUE(DecodeMultiplierOffer(CGameRecord(Msg(EncodeMultiplierOffer(0, 1, 4, 2, 10))), &offer));
    EXPECT_EQ(offer.dwChoice, 0x10402u) << "base 1, x16 shown, x4 chosen at most";
    EXPECT_EQ(offer.nSeconds, 10);
    const int index[4] = { 0, 2, 1, 0 };
    MultiplierResultRecord result {};
    ASSERT_TRUE(DecodeMultiplierResult(CGameRecord(Msg(EncodeMultiplierResult(index, 1))), &result));
    EXPECT_EQ(result.anIndex[1], 2);
    EXPECT_EQ(result.nBase, 1);

    TrustReplyRecord trust {};
    ASSERT_TRUE(DecodeTrustReply(CGameRecord(Msg(EncodeAutoPlayReport(2, "player"))), &trust));
    EXPECT_EQ(trust.dwStatus, 1u) << "a report, not an answer";
    EXPECT_EQ(trust.wKind, 2);
    EXPECT_STREQ(trust.szName, "player");
    EXPECT_EQ(static_cast<DWORD>(GAMEMSG_FAN_HELPER_ITEM), Msg(EncodeFanHelperItem(true))->id);
    // The option travels in the header's status, so the record has a status of 1 and a payload
    // length of 0.
    const Bytes word = EncodeOptionWord(1);
    EXPECT_EQ(Msg(word)->status, 1u);
    EXPECT_EQ(Msg(word)->len, 0u);

    // The moves go to the rules' own decoders.
    const Bytes flower = tavktest::EncodeFlower(3, 5, 0x511);
    FlowerMove f {};
    ASSERT_TRUE(DecodeFlowerMove(flower.data(), flower.size(), &f));
    EXPECT_EQ(f.nSeat, 3);
    EXPECT_EQ(f.nCode, 0x511);
    const int four[4] = { 0x301, 0x302, 0x303, 0x304 };
    const Bytes kong = tavktest::EncodeKong(1, 4, 0x301, 1, four);
    KongMove k {};
    ASSERT_TRUE(DecodeKongMove(kong.data(), kong.size(), &k));
    EXPECT_EQ(k.nSeat, 1);
    EXPECT_EQ(k.nCode, 0x301);
    EXPECT_EQ(k.nFlags, 1);
    EXPECT_EQ(k.anCodes[3], 0x304);
}

TEST(TableRecordsAgree, WhatTheTableSendsTheServerReads)
{
    MoveRequest flower;
    // Both sides have encoders of the same name. With the using directive a bare EncodeFlower
    // would be ambiguous, so the leading :: picks the table's and tavktest:: the server's.
    ASSERT_TRUE(DecodeFlowerRequest(Wire(::EncodeFlower(2, 9, 0x531)), &flower));
    EXPECT_EQ(flower.seat, 2);
    EXPECT_EQ(flower.requestId, 9);
    EXPECT_EQ(flower.code, 0x531);

    const int four[4] = { 0x411, 0x412, 0x413, 0x414 };
    KongRequest kong;
    ASSERT_TRUE(DecodeKongRequest(Wire(::EncodeKong(0, 3, 0x411, 2, four)), &kong));
    EXPECT_EQ(kong.code, 0x411);
    EXPECT_EQ(kong.kind, 2);
    EXPECT_EQ(kong.codes[3], 0x414);

    CallRequest call;
    ASSERT_TRUE(DecodeCallRequest(Wire(::EncodeCall(1, 6, 0x281, 1, 0)), &call));
    EXPECT_EQ(call.seat, 1);
    EXPECT_EQ(call.requestId, 6);
    EXPECT_EQ(call.code, 0x281);
    EXPECT_EQ(call.option1, 1);
    EXPECT_EQ(call.option2, 0);

    AutoPlayRequest autoPlay;
    ASSERT_TRUE(DecodeAutoPlayRequest(Wire(EncodeAutoPlay(2, "player")), &autoPlay));
    EXPECT_EQ(autoPlay.mode, 2);
    EXPECT_EQ(autoPlay.userName, "player");

    // The multiplier window's answer: the own seat, the index, 0.
    CGameFrame choice(GAMEMSG_MULTIPLIER);
    for (int v : { 3, 2, 0 })
        choice.PutInt(v);
    MultiplierChoice c;
    ASSERT_TRUE(DecodeMultiplierChoice(Wire(choice), &c));
    EXPECT_EQ(c.seat, 3);
    EXPECT_EQ(c.index, 2);

    // Each refuses a payload one byte short.
    WireFrame cut = Wire(::EncodeCall(1, 6, 0x281, 1, 0));
    // The call is five 4-byte ints, 20 bytes. Only the payload is shortened here while len and raw
    // keep their old values, so the decoder must measure the payload itself.
    cut.payload.resize(19);
    EXPECT_FALSE(DecodeCallRequest(cut, &call));
    cut = Wire(::EncodeKong(0, 3, 0x411, 2, four));
    // Seat, request, code, kind and four tile codes make eight ints, 32 bytes.
    cut.payload.resize(31);
    EXPECT_FALSE(DecodeKongRequest(cut, &kong));
    cut = Wire(EncodeAutoPlay(1, "player"));
    // The mode takes 4 of the 24 bytes and the name field the other 20.
    cut.payload.resize(23);
    EXPECT_FALSE(DecodeAutoPlayRequest(cut, &autoPlay));
    cut = Wire(::EncodeFlower(2, 9, 0x531));
    // Three ints, 12 bytes.
    cut.payload.resize(11);
    EXPECT_FALSE(DecodeFlowerRequest(cut, &flower));
}

} // namespace
