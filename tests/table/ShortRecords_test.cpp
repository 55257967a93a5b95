// Records cut short and fields out of their range, for every game message the table reads: a
// record shorter than what its handler reads is dropped with a log line, and no value of any
// field crashes the table. The records are the fuzzer's seeds, on the fuzzer's table.
#include "fuzz/GameMsgFuzz.h"

#include "TempWorkDir.h"
#include "platform/LogFile.h"
#include "rules/MahJongObj.h"
#include "table/GameMsgRecords.h"
#include "theme_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using Accepts = std::function<bool(const MsgHeader*)>;

// What each handler reads first, as its own decoder reads it: true when the record holds it.
const std::map<DWORD, Accepts>& Readers()
{
    // Turns a decoder that works on a CGameRecord into a yes-or-no question about a frame.
    auto rec = [](auto decode) {
        return [decode](const MsgHeader* m) {
            const CGameRecord r(m);
            return decode(r) != FALSE;
        };
    };
    // The move decoders take the frame itself with its full size and return a number, so they need
    // a wrapper of their own; any nonzero result means accepted.
    auto move = [](auto decode) {
        return [decode](const MsgHeader* m) { return decode(m, static_cast<size_t>(MsgFrameSize(m))) != 0; };
    };
// The decoded values are thrown away: only the decoder's answer matters. The output starts zeroed
// and belongs to a single call, so no record sees what an earlier one left.
#define TAVK_READS(id, Type, fn)                                                                                       \
    {                                                                                                                  \
        id, rec([](const CGameRecord& r) {                                                                             \
            Type out {};                                                                                               \
            return fn(r, &out);                                                                                        \
        })                                                                                                             \
    }
#define TAVK_MOVE(id, Type, fn)                                                                                        \
    {                                                                                                                  \
        id, move([](const MsgHeader* m, size_t n) {                                                                    \
            Type out {};                                                                                               \
            return fn(m, n, &out);                                                                                     \
        })                                                                                                             \
    }
    // Built at the first call and kept, so the returned reference stays valid. Several ids may
    // share a decoder, as chow and pung do, but each id may appear once: a map built from a list
    // silently keeps just one of two equal keys.
    static const std::map<DWORD, Accepts> readers = {
        TAVK_READS(GAMEMSG_REQ_BASE_INFO, BaseInfoRecord, DecodeBaseInfo),
        TAVK_READS(GAMEMSG_READY_REPLY, ReadyReplyRecord, DecodeReadyReply),
        TAVK_READS(GAMEMSG_FAN_TREE, FanTreeRecord, DecodeFanTree),
        TAVK_READS(GAMEMSG_WATCHABLE_REPLY, HandReplyRecord, DecodeHandReply),
        TAVK_READS(GAMEMSG_HAND_RESULT, ResultRecord, DecodeResultRecord),
        TAVK_READS(GAMEMSG_GAME_STATE, ValuePair, DecodeGameState),
        TAVK_READS(GAMEMSG_MULTIPLIER, MultiplierOfferRecord, DecodeMultiplierOffer),
        TAVK_READS(GAMEMSG_MULTIPLIER_REPLY, MultiplierResultRecord, DecodeMultiplierResult),
        TAVK_READS(GAMEMSG_AWARD, AwardRecord, DecodeAward),
        TAVK_READS(GAMEMSG_DEAL, DealRecord, DecodeDeal),
        TAVK_READS(GAMEMSG_ACTION_REQUEST, ActionRequestRecord, DecodeActionRequest),
        TAVK_READS(GAMEMSG_ACTION_REPLY, ActionWithdrawnRecord, DecodeActionWithdrawn),
        TAVK_READS(GAMEMSG_CALL, CallRecord, DecodeCall),
        TAVK_READS(GAMEMSG_WIN_REPLY, WinReplyRecord, DecodeWinReply),
        TAVK_READS(GAMEMSG_TABLE_SNAPSHOT, SnapshotSummary, DecodeSnapshotSummary),
        TAVK_READS(GAMEMSG_PHRASE, PhraseMsg, DecodePhrase),
        TAVK_READS(GAMEMSG_NOTICE, TableNoticeRecord, DecodeTableNotice),
        TAVK_READS(GAMEMSG_PLAYER_VOICE, SeatCodeValue, DecodeSeatCodeValue),
        TAVK_READS(GAMEMSG_SEAT_NOTICE, SeatCodeValue, DecodeSeatNotice),
        TAVK_READS(GAMEMSG_MORE_TIME_REPLY, MoreTimeReplyRecord, DecodeMoreTimeReply),
        TAVK_READS(GAMEMSG_REPLACE_TILES, ReplaceTilesRecord, DecodeReplaceTiles),
        TAVK_READS(GAMEMSG_SEAT_STATE, SeatCodeValue, DecodeSeatCodeValue),
        TAVK_READS(GAMEMSG_ITEM_COUNTS_REPLY, ItemCountsRecord, DecodeItemCounts),
        TAVK_READS(GAMEMSG_ITEM_NOTIFY, ItemNotifyRecord, DecodeItemNotify),
        TAVK_READS(GAMEMSG_ITEM_USE_REPLY, ItemUseReplyRecord, DecodeItemUseReply),
        TAVK_READS(GAMEMSG_ITEM_RESULT_REPLY, ItemResultRecord, DecodeItemResult),
        TAVK_READS(GAMEMSG_SERVER_TEXT, ServerTextRecord, DecodeServerText),
        TAVK_READS(GAMEMSG_SCORE_CHANGE, ScoreChangeRecord, DecodeScoreChange),
        TAVK_READS(PLATMSG_AUTOPLAY, TrustReplyRecord, DecodeTrustReply),
        TAVK_READS(GAMEMSG_EXCHANGE_REPLY, ExchangeReplyRecord, DecodeExchangeReply),
        TAVK_READS(GAMEMSG_BUY_REPLY, BuyReplyRecord, DecodeBuyReply),
        TAVK_MOVE(GAMEMSG_FLOWER, FlowerMove, DecodeFlowerMove),
        TAVK_MOVE(GAMEMSG_DISCARD, DiscardMove, DecodeDiscardMove),
        TAVK_MOVE(GAMEMSG_DRAW, DrawMove, DecodeDrawMove),
        TAVK_MOVE(GAMEMSG_CHOW, ClaimMove, DecodeClaimMove),
        TAVK_MOVE(GAMEMSG_PUNG, ClaimMove, DecodeClaimMove),
        TAVK_MOVE(GAMEMSG_KONG, KongMove, DecodeKongMove),
    };
#undef TAVK_READS
#undef TAVK_MOVE
    return readers;
}

// Members are built before SetUp runs, so m_dir is already there when fans.dat is written.
class ShortRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TempWorkDir::WriteFile("fans.dat", TempWorkDir::ReadFile(theme_test::BinFolder() + "/fans.dat"));
        // A null table ends the set-up here and the test body is not run; the next statement uses
        // the table without asking again.
        ASSERT_NE(nullptr, gamemsg_fuzz::Table());
        // Item notices are read only while their tips are on.
        gamemsg_fuzz::Table()->GetSettings()->ShowItemTip = 1;
    }
    static long LogSize()
    {
        // A log that does not exist yet counts as 0 bytes, so the very first line also shows as
        // growth. The path is relative, so the working folder must not change between two
        // readings.
        struct stat st;
        return ::stat("Mahjong.log", &st) == 0 ? static_cast<long>(st.st_size) : 0;
    }
    TempWorkDir m_dir;
};

// One input of one record.
std::string Input(const gamemsg_fuzz::Record& r) { return gamemsg_fuzz::Input(r.id, r.status, r.payload); }

// The bytes only have to last for the call, since the string belongs to the caller.
void Feed(const std::string& input) { gamemsg_fuzz::Run(reinterpret_cast<const uint8_t*>(input.data()), input.size()); }

// Each seed cut at every length its reader refuses: the handler says so in the log.
TEST_F(ShortRecordsTest, ARecordShorterThanItsHandlerReadsIsDroppedWithALogLine)
{
    // Counts the cuts that were really refused and checked, not those tried.
    int cuts = 0;
    std::set<DWORD> seen;
    // A seed may hold several records, so it is split and each one is cut by itself.
    for (const std::string& seed : gamemsg_fuzz::Seeds()) {
        for (const gamemsg_fuzz::Record& whole :
            gamemsg_fuzz::Records(reinterpret_cast<const uint8_t*>(seed.data()), seed.size())) {
            // Records without a row in the table above are passed over, because nothing here can
            // tell which lengths their handler refuses.
            auto reader = Readers().find(whole.id);
            if (reader == Readers().end())
                continue;
            seen.insert(whole.id);
            // The length runs from 0 to one less than the whole: a payload of 8 bytes is tried
            // with 0 to 7. The uncut record is never tried.
            for (size_t keep = 0; keep < whole.payload.size(); ++keep) {
                gamemsg_fuzz::Record cut = whole;
                cut.payload.resize(keep);
                MsgHeader* frame = gamemsg_fuzz::NewFrame(cut);
                ASSERT_NE(nullptr, frame);
                // The decoder is asked about the same cut frame first. A length it accepts is
                // still a good record, for which no log line can be demanded, so it is skipped.
                const bool refused = !reader->second(frame);
                // The frame served that question only and is freed on both paths, before the skip.
                // Feed gets the cut record as a new input of its own.
                std::free(frame);
                if (!refused)
                    continue;
                ++cuts;
                // Measured after the decoder was asked and right before the record is fed, so that
                // growth comes from handling this one record.
                const long before = LogSize();
                Feed(Input(cut));
                EXPECT_GT(LogSize(), before) << std::hex << "id 0x" << whole.id << std::dec << " cut to " << keep
                                             << " of " << whole.payload.size() << " bytes";
            }
        }
    }
    // Only ids that have a reader get into the set, so equal sizes mean that every reader was met.
    // A new row in Readers therefore needs a seed with that id.
    EXPECT_EQ(Readers().size(), seen.size()) << "every reader has a seed";
    // Without a lower bound the test would also pass if the seeds were empty or the decoders
    // refused nothing.
    EXPECT_GT(cuts, 300);
}

// Every 32-bit field of every seed set to the values a hostile server would try first: the table
// takes or drops each record and carries on.
TEST_F(ShortRecordsTest, NoFieldValueCrashesTheTable)
{
    // Read as signed numbers, the first three are -1, the largest and the smallest 32-bit value.
    // They try signs and overflow, while the small ones can pass as plausible counts or indexes.
    static const uint32_t values[] = { 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 4, 64, 1000, 0x10000 };
    // Fields are taken at offsets 0, 4, 8 and so on up to 252. Four whole bytes must remain, so a
    // payload of 10 bytes has fields at 0 and 4, and its last two bytes stay as they are.
    int records = 0;
    for (const std::string& seed : gamemsg_fuzz::Seeds())
        for (const gamemsg_fuzz::Record& whole :
            gamemsg_fuzz::Records(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()))
            for (size_t at = 0; at + 4 <= whole.payload.size() && at < 256; at += 4)
                for (uint32_t v : values) {
                    // Starts from the untouched record each time, so exactly one field differs
                    // from the seed and a failure points to that field and value.
                    gamemsg_fuzz::Record r = whole;
                    // Four bytes replace four, in the machine's own byte order. The length stays
                    // the same, so the record is not refused merely for being short.
                    r.payload.replace(at, 4, reinterpret_cast<const char*>(&v), 4);
                    Feed(Input(r));
                    ++records;
                }
    // Guards against loops that ran over too few records to show anything.
    EXPECT_GT(records, 2000);
    // After all the records the table still has to hold its game object.
    EXPECT_NE(nullptr, gamemsg_fuzz::Table()->GetMahJongObj());
}

} // namespace
