// The records of the server's extras, built by its own encoders and read by the table's decoders,
// and what the table sends for them read by the server's decoders.
#include "table/GameMsgRecords.h"
#include "table/MahjongClientPlayer.h"
#include "tools/tablesrv/TableExtraRecords.h"

#include <gtest/gtest.h>

using namespace tavktest;

namespace {

// Passes frames from encoder to decoder in memory, with no socket or window involved. Rec presents
// the server's bytes to the table's decoders, starting at the message header; Wire splits a table
// frame into the id, length, raw bytes and payload that the server's decoders take. The tests
// assert that a decode succeeded before they look at the fields it filled. Several records are
// reused from one decode to the next, so the order of the steps inside a test matters.
CGameRecord Rec(const Bytes& f) { return CGameRecord(reinterpret_cast<const MsgHeader*>(f.data())); }

WireFrame Wire(const CGameFrame& f)
{
    WireFrame w;
    const MsgHeader* h = reinterpret_cast<const MsgHeader*>(f.GetBytes());
    w.id = h->id;
    w.len = h->len;
    // The explicit size keeps zero bytes inside the frame, at which a plain C string would end.
    w.raw.assign(reinterpret_cast<const char*>(f.GetBytes()), f.GetSize());
    // The header's size depends on the message id, so the payload's start is looked up for each
    // frame and not fixed.
    w.payload = w.raw.substr(MsgHeaderSize(h->id));
    return w;
}

TEST(TableExtraRecordsAgree, WhatTheServerSendsTheTableReads)
{
    // An award is one record that the frame and the panel read differently.
    const Bytes panel = EncodeAward(-1, 88, 0, 42);
    AwardRecord award {};
    AwardPanelRecord fill {};
    ASSERT_TRUE(DecodeAward(Rec(panel), &award));
    ASSERT_TRUE(DecodeAwardPanel(Rec(panel), &fill));
    EXPECT_EQ(-1, award.nSeat);
    EXPECT_EQ(88, fill.nValue);
    EXPECT_EQ(0, fill.nKind);
    EXPECT_EQ(42, fill.nArgument);
    // The third argument, which the panel reads as its kind, is the pause mode to the frame: 1
    // here.
    ASSERT_TRUE(DecodeAward(Rec(EncodeAward(2, 3, 1, 3)), &award));
    EXPECT_EQ(3, award.nKind) << "not the sparkle: the cartoon";
    EXPECT_EQ(1, award.nPauseMode);

    MoreTimeReplyRecord more {};
    ASSERT_TRUE(DecodeMoreTimeReply(Rec(EncodeMoreTimeReply(true, 1, 10, 1)), &more));
    EXPECT_EQ(1u, more.dwStatus);
    EXPECT_EQ(10, more.nSeconds);
    EXPECT_EQ(1, more.nRequestsLeft);

    // The snapshot: its length, a seat's counts and melds within their bounds.
    TableSnapshot t;
    t.phase = 4;
    t.handNumber = 2;
    t.handShown = 1;
    t.seats[1].handCount = 10;
    SnapshotMeld m;
    m.type = MELD_PUNG;
    // The three codes differ only in their lowest digit, and the claimed one repeats the middle
    // code.
    m.codes[0] = 0x401;
    m.codes[1] = 0x402;
    m.codes[2] = 0x403;
    m.claimed = 0x402;
    m.source = 2;
    t.seats[1].melds.push_back(m);
    t.seats[1].discards = { 0x011, 0x021 };
    // A negative score shows that the sign survives the trip.
    t.seats[1].lastScore = -16;
    const Bytes snap = EncodeTableSnapshot(t);
    SnapshotSummary summary {};
    ASSERT_TRUE(DecodeSnapshotSummary(Rec(snap), &summary));
    // The length is fixed: it holds although only seat 1 has melds and discards.
    EXPECT_EQ(size_t(TBL_SNAPSHOT_BYTES), Rec(snap).GetLength());
    EXPECT_EQ(4, summary.nPhase);
    EXPECT_EQ(2, summary.nHandNumber);
    EXPECT_EQ(1, summary.bOwnHandShown);
    EXPECT_EQ(-16, summary.anLastScore[1]);
    const CGameRecord r = Rec(snap);
    // The seats left at their defaults are checked too, so empty counts have to pass as within
    // bounds.
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(CMahjongClientPlayer::CheckSnapshotSeat(r.GetPayload(), r.GetLength(), s)) << s;

    // An item's steps, as the frame reads them and as the use task does.
    ItemUseReply use;
    use.item = 11002;
    // The value needs more than 32 bits; cut to 32 it would come back as 2.
    use.value = 0x100000002LL;
    use.window = 1;
    use.seconds = 30;
    use.userName = "player";
    ItemStep step;
    step.kind = 3;
    step.count = 2;
    use.steps.push_back(step);
    const Bytes reply = EncodeItemUseReply(use);
    ItemUseReplyRecord frame {};
    ItemUseStepsRecord task {};
    ASSERT_TRUE(DecodeItemUseReply(Rec(reply), &frame));
    ASSERT_TRUE(DecodeItemUseSteps(Rec(reply), &task));
    EXPECT_EQ(1, frame.nStepKind) << "the yes/no window";
    EXPECT_EQ(30, frame.nSeconds);
    EXPECT_STREQ("player", frame.szName);
    EXPECT_NE(0, frame.nPassOn);
    EXPECT_EQ(2, frame.nYesNoValue) << "the first step's picks";
    EXPECT_EQ(11002, task.nItemId);
    EXPECT_EQ(0x100000002LL, task.llValue);
    ASSERT_EQ(1, task.nSteps);
    EXPECT_EQ(3, task.aSteps[0].nKind);
    // The step was encoded without picks, and a slot without one reads as -1.
    EXPECT_EQ(-1, task.aSteps[0].anPick[0]);
    // Without a window the prompts follow the steps.
    use.window = 0;
    use.prompts = { "seat" };
    ASSERT_TRUE(DecodeItemUseSteps(Rec(EncodeItemUseReply(use)), &task));
    EXPECT_STREQ("seat", task.aszPrompt[0]);

    ItemUseResult done;
    done.userName = "player";
    done.source = 0;
    done.target = 1;
    done.item = 11004;
    done.effects = 1;
    done.effect[0] = 10;
    const Bytes result = EncodeItemUseResult(done);
    ItemUseResultRecord full {};
    ItemResultRecord brief {};
    ASSERT_TRUE(DecodeItemUseResult(Rec(result), &full));
    ASSERT_TRUE(DecodeItemResult(Rec(result), &brief));
    EXPECT_EQ(size_t(TBL_ITEM_RESULT_BYTES), Rec(result).GetLength());
    EXPECT_EQ(1, full.nTarget);
    EXPECT_EQ(11004, full.nItemId);
    EXPECT_EQ(1, full.nEffects);
    EXPECT_EQ(10, full.anEffect[0]);
    EXPECT_EQ(11004, brief.nItemId);
    EXPECT_EQ(0, brief.nResult);

    ReplaceTilesRecord swap {};
    ASSERT_TRUE(DecodeReplaceTiles(Rec(EncodeReplaceTiles({ 0x011, 0x021 }, { 0x301, 0x411 })), &swap));
    ASSERT_EQ(2, swap.nCount);
    // Old and new tiles pair up by index, so 0x021 becomes 0x411. Checking the second pair also
    // covers the step from one entry to the next.
    EXPECT_EQ(0x021, swap.anOld[1]);
    EXPECT_EQ(0x411, swap.anNew[1]);

    ExchangeReplyRecord exchange {};
    ASSERT_TRUE(DecodeExchangeReply(Rec(EncodeExchangeReply(1, "player", 1100, 40)), &exchange));
    EXPECT_EQ(1u, exchange.dwStatus);
    EXPECT_EQ(1100, exchange.nBalance);
    EXPECT_EQ(40, exchange.nBalance2);
    BuyReplyRecord buy {};
    // Three different amounts would reveal swapped fields: 1200 is the balance, 100 goes to
    // wValue40 and 200 to wValue30.
    ASSERT_TRUE(DecodeBuyReply(Rec(EncodeBuyReply(0, "player", 1200, 100, 200)), &buy));
    EXPECT_EQ(1200, buy.nBalance);
    EXPECT_EQ(100, buy.wValue40) << "bought";
    EXPECT_EQ(0, buy.wValue42);
    EXPECT_EQ(200, buy.wValue30) << "in all";
    char url[EXCHANGE_URL_WIDTH];
    ASSERT_TRUE(DecodeExchangeUrl(Rec(EncodeExchangeUrl("http://127.0.0.1:7/exchange")), url));
    EXPECT_STREQ("http://127.0.0.1:7/exchange", url);
    int open = 0;
    ASSERT_TRUE(DecodeFirstValue(Rec(EncodeFanHelperItem(true)), &open));
    EXPECT_EQ(1, open);
}

TEST(TableExtraRecordsAgree, WhatTheTableSendsTheServerReads)
{
    ItemUse use;
    // The two names differ only in their capital, and the comparison below heeds case, so a mix-up
    // of the two would show.
    ASSERT_TRUE(DecodeItemDirectUse(Wire(EncodeItemDirectUse(11004, 7, 2, 1, "player", "Player")), &use));
    EXPECT_EQ(11004, use.item);
    EXPECT_EQ(7, use.value);
    EXPECT_EQ(2, use.seat);
    EXPECT_EQ("player", use.userName);

    ::ItemUseStep steps[1] = {};
    steps[0].nKind = 1;
    steps[0].nCount = 1;
    // The empty initializer leaves zeros, so each slot is set to -1, the mark for no pick, before
    // the first one gets its 3.
    for (int& p : steps[0].anPick)
        p = -1;
    steps[0].anPick[0] = 3;
    ASSERT_TRUE(DecodeItemUseRequest(Wire(EncodeItemUseRequest(11004, 7, 0, "player", "Player", 1, steps, 1)), &use));
    EXPECT_EQ(1, use.currentStep);
    ASSERT_EQ(1u, use.steps.size());
    EXPECT_EQ(1, use.steps[0].kind);
    EXPECT_EQ(3, use.steps[0].picks[0]);
    // The draw again's request carries no step.
    ASSERT_TRUE(DecodeItemUseRequest(Wire(EncodeItemUseRequest(11005, 0, 0, "player", "Player", 0, nullptr, 0)), &use));
    // The record still held one step from the decode before, so this also shows that the old list
    // is cleared.
    EXPECT_TRUE(use.steps.empty());
    // A request whose length holds no whole step is refused.
    WireFrame cut = Wire(EncodeItemUseRequest(11004, 7, 0, "player", "Player", 1, steps, 1));
    // One byte less leaves the only step incomplete. Just the payload shrinks; len and raw keep
    // the full frame, so the refusal has to come from the payload's own size.
    cut.payload.resize(cut.payload.size() - 1);
    EXPECT_FALSE(DecodeItemUseRequest(cut, &use));

    // Starting at -1 makes a decoder that succeeds without writing the seat fail the check for 3.
    int seat = -1;
    ASSERT_TRUE(DecodeSeat(Wire(EncodeMoreTime(3)), &seat));
    EXPECT_EQ(3, seat);
}

} // namespace
