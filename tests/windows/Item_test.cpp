// The item service against the recording item server: creation and release, the server's
// events (a use's 0x2110, a frame to send, the blink, a text, account changes), use results with
// their effects, restriction texts and seat items, and silence without a server.
#include "item_fixture.h"

#include "platform/SafeFormat.h"
#include "table/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using item_test::ItemTest;
using item_test::UseResult;
namespace dbl = item_double;

// The flag is cleared before the base SetUp runs, so the server does not exist yet: the test finds
// nCreated at 0 and feeds GAMEMSG_ITEM_BAR itself.
class ItemCreationTest : public ItemTest {
protected:
    void SetUp() override
    {
        m_bItemBar = false;
        ItemTest::SetUp();
    }
};

TEST_F(ItemCreationTest, CreationAndReleaseCallTheSlotsInOrder)
{
    // At 0xB05B: the game set on the server, the account pushed, then the frame's set-up.
    EXPECT_EQ(0, dbl::S().nCreated);
    Feed(tavktest::EncodeFrame(GAMEMSG_ITEM_BAR, I32(1), 0));
    // The numbers are server slots in call order. Slot 16 is the account push, so its arguments
    // are in calls[1]; UpdateAccount later repeats the run 16, 13, 11.
    EXPECT_EQ(std::vector<int>({ 10, 16, 13, 11, 7, 8, 19, 22 }), Calls());
    const std::string game = dbl::S().calls[0].strArgs;
    EXPECT_EQ(0u, game.find("22032,TAVK,")) << game;
    EXPECT_EQ("0,0,0,0", dbl::S().calls[1].strArgs);
    EXPECT_NE(nullptr, dbl::S().pSink);
    EXPECT_EQ(std::vector<std::string>({ "9:1,0" }), item_test::FlashCalls());
    IItemServer* server = Item()->GetItemServer();
    ASSERT_NE(nullptr, server);
    // Gives back the reference GetItemServer handed out; without this nRefs could not come down to
    // 0 after the frame is destroyed.
    server->Release();

    // Release: the sink unadvised, the flash player closed, every reference given back.
    DestroyFrame();
    EXPECT_EQ(nullptr, dbl::S().pSink);
    EXPECT_EQ(0, dbl::S().nRefs);
    EXPECT_EQ(std::vector<std::string>({ "9:1,0", "8:1" }), item_test::FlashCalls());
}

TEST_F(ItemTest, AUseEventSendsItsDirectUseAndKeepsTheItemAndCursor)
{
    // Only a recognisable value for the comparison below; it is no real cursor.
    HCURSOR cursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x1234));
    ASSERT_EQ(S_OK,
        dbl::Fire(ITEMEVT_USE,
            { dbl::I4(60001), dbl::R8(12345678901.0), dbl::I4(3), dbl::I4(0x1234), dbl::I4(0), dbl::Ref(cursor) }));
    const std::vector<frame_test::SentFrame> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // Numbers are little-endian: 10 21 is the id 0x2110, 40 the length of 64 bytes after the
    // header, 61 ea the item 60001, and 35 1c dc df 02 the double 12345678901 as a 64-bit integer.
    // Of the fourth value, 0x1234, only the low byte 34 is in the frame.
    EXPECT_EQ("10 21 00 00 40 00 00 00 61 ea 00 00 00 00 00 00 35 1c dc df 02 00 00 00 00 34 70 6c 61 79 65 72 30 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 6e 69 63 6b 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00",
        Hex(sent[0]));
    EXPECT_EQ(60001, Item()->m_nCurrentItem);
    EXPECT_EQ(cursor, Item()->m_hPendingCursor);

    // Values that do not fit 64 bits travel as 0; a use without its parameters sends nothing.
    for (double v : { std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity() })
        EXPECT_EQ(0, CItem::DoubleToInt64(v)) << v;
    // The fraction is cut towards zero, so -7.9 gives -7 and not -8.
    EXPECT_EQ(-7, CItem::DoubleToInt64(-7.9));
    // The lowest 64-bit value is exact as a double and still fits, so it must come through instead
    // of turning into 0.
    EXPECT_EQ(std::numeric_limits<long long>::min(), CItem::DoubleToInt64(-9223372036854775808.0));
    // Here the second value is an I4 where the good event carried an R8, and the next event has
    // one value instead of six. Both return S_OK, yet neither sends a frame nor replaces 60001 as
    // the current item.
    ASSERT_EQ(
        S_OK, dbl::Fire(ITEMEVT_USE, { dbl::I4(60002), dbl::I4(5), dbl::I4(1), dbl::I4(0), dbl::I4(0), dbl::I4(0) }));
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_USE, { dbl::I4(1) }));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(60001, Item()->m_nCurrentItem);
}

TEST_F(ItemTest, AFrameEventIsSentOnlyWhenItsHeaderTellsItsSize)
{
    std::string frame = tavktest::EncodeFrame(0xB022, I32(1) + I32(3) + I32(2));
    SAFEARRAY array;
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_SEND, { dbl::Bytes(&array, frame.data(), static_cast<ULONG>(frame.size())) }));
    std::vector<frame_test::SentFrame> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0xB022u, sent[0].id);
    EXPECT_EQ(3, sent[0].Word(1));
    // One byte more or fewer than the header says, a pointer without its size, nothing at all.
    std::string longer = frame + "x";
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_SEND, { dbl::Bytes(&array, longer.data(), static_cast<ULONG>(longer.size())) }));
    ASSERT_EQ(
        S_OK, dbl::Fire(ITEMEVT_SEND, { dbl::Bytes(&array, frame.data(), static_cast<ULONG>(frame.size() - 1)) }));
    // Four bytes hold the id alone; the length comes after it, so there is no stated size to
    // compare with.
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_SEND, { dbl::Bytes(&array, frame.data(), 4) }));
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_SEND, { dbl::Ref(frame.data()) }));
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_SEND));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ItemTest, BlinkTextAndUnknownEvents)
{
    ClearCalls();
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_BLINK));
    ASSERT_EQ(2u, item_test::FlashCalls().size());
    // The expected size is taken from the theme, so the check follows the rectangle rather than
    // fixed pixels.
    const RECT bar = m_pApp->m_themeMgr.Rect("MainWnd", "rcMagicBar");
    EXPECT_EQ(
        "12:blink.swf," + std::to_string(bar.right - bar.left) + "x" + std::to_string(bar.bottom - bar.top) + ",5",
        item_test::FlashCalls()[1]);
    // With parentheses this is nine calls of slot 12, not a list of 9 and 12.
    EXPECT_EQ(std::vector<int>(9, 12), Calls());
    EXPECT_EQ("11008,0", dbl::S().calls.back().strArgs);

    CMessageBoxRecorder boxes;
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_TEXT, { dbl::Text(u"道具到期了") }));
    // A number in place of the text opens no box, which is why the count below stays at one.
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_TEXT, { dbl::I4(4) }));
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ("道具到期了", boxes.boxes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), boxes.boxes[0].nType);
    EXPECT_EQ(5, boxes.boxes[0].nTimeout);

    ClearCalls();
    // Events without an action still return S_OK to the server and cause no call back into it.
    ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_IGNORED));
    ASSERT_EQ(S_OK, dbl::Fire(99));
    EXPECT_TRUE(Calls().empty());
    EXPECT_NE(std::string::npos, Log().find("Error Message in CItem::OnEventFiringObjectInvoke"));
}

// A delta applies only while the value stays within 0 and 0xFFFFFFFF; both values are pushed.
TEST_F(ItemTest, AccountDeltasKeepTheValuesInRange)
{
    // The ASSERT inside ends only the lambda, not the test that calls it.
    auto account = [](LONG a, LONG b) {
        ASSERT_EQ(S_OK, dbl::Fire(ITEMEVT_ACCOUNT, { dbl::I4(a), dbl::I4(b), dbl::I4(0) }));
    };
    account(20, 20);
    ClearCalls();
    // Each value is judged on its own: 20 - 30 would fall below 0, so the first stays 20, while 20
    // - 20 is exactly 0 and is taken. A single push then carries both.
    account(-30, -20);
    EXPECT_EQ(20u, CItem::s_adwAccount[0]);
    EXPECT_EQ(0u, CItem::s_adwAccount[1]);
    ASSERT_EQ(std::vector<int>({ 16 }), Calls());
    EXPECT_EQ("0,20,0,0", dbl::S().calls[0].strArgs);

    // 0xFFFFFFF0 + 15 is exactly the upper limit and is accepted. One more would wrap a DWORD to
    // 0, so it is refused and the value is left as it was.
    DWORD v = 0xFFFFFFF0u;
    EXPECT_TRUE(CItem::ApplyDelta(&v, 15));
    EXPECT_EQ(0xFFFFFFFFu, v);
    EXPECT_FALSE(CItem::ApplyDelta(&v, 1));
    EXPECT_EQ(0xFFFFFFFFu, v);
    // The pushed account is what UpdateAccount sends as well.
    ClearCalls();
    Item()->UpdateAccount();
    EXPECT_EQ(std::vector<int>({ 16, 13, 11 }), Calls());
    EXPECT_EQ("0,20,0,0", dbl::S().calls[0].strArgs);
}

TEST_F(ItemTest, ARefusedOwnUseShowsItsRestrictionsInOrder)
{
    CMessageBoxRecorder boxes;
    ClearCalls();
    // 0x43 is 0x40 + 0x02 + 0x01. Text 13262 opens the message, then come 13257 for 0x02, 13261
    // for 0x40 and, last although its bit is the lowest, 13256 for 0x01.
    Feed(UseResult("player0", 0, 1, 11002, 1, 0x43));
    ASSERT_EQ(1u, boxes.boxes.size());
    const CString want
        = LoadResourceText(13262) + LoadResourceText(13257) + LoadResourceText(13261) + LoadResourceText(13256);
    EXPECT_EQ(std::string(static_cast<LPCSTR>(want)), boxes.boxes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), boxes.boxes[0].nType);
    EXPECT_EQ(10, boxes.boxes[0].nTimeout);
    ASSERT_EQ(std::vector<int>({ 18 }), Calls());
    EXPECT_EQ("11002,0", dbl::S().calls[0].strArgs);

    // This own result finishes the item without a box and accounts for the second 18; the refusal
    // of player1 adds neither a box nor a call.
    Feed(UseResult("player0", 0, 1, 11002, 2, 0x10));
    Feed(UseResult("player1", 1, 0, 11002, 1, 0x43)); // another player's refusal
    EXPECT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(std::vector<int>({ 18, 18 }), Calls());

    // Every bit in its place, whatever the others; 0x10 alone says nothing, beside others nothing.
    const struct {
        // The bits 0x02, 0x04, 0x08, 0x20 and 0x40 stand for 13257 to 13261 in that order, and
        // 0x01 for 13256. So 0x54 gives 13258 and 13261, its 0x10 adding nothing.
        DWORD flags;
        std::vector<UINT> texts;
    } cases[] = {
        { 0x6F, { 13257, 13258, 13259, 13260, 13261, 13256 } },
        { 0x28, { 13259, 13260 } },
        { 0x54, { 13258, 13261 } },
        { 0x1, { 13256 } },
        { 0x21, { 13260, 13256 } },
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that box 0 is the one this case opened.
        boxes.boxes.clear();
        Feed(UseResult("player0", 0, 1, 11002, 1, c.flags));
        CString want = LoadResourceText(13262);
        for (UINT id : c.texts)
            want += LoadResourceText(id);
        ASSERT_EQ(1u, boxes.boxes.size()) << c.flags;
        EXPECT_EQ(std::string(static_cast<LPCSTR>(want)), boxes.boxes[0].text) << c.flags;
    }
}

// ShowFlash off: 60000 to 69998 still play, 69999 does not.
TEST_F(ItemTest, EffectsOfAlwaysShownItemsPlayWithShowFlashOff)
{
    m_pFrame->GetSettings()->ShowFlash = 0;
    dbl::S().strItemText = "flash";
    for (int item : { 60000, 69998, 69999 }) {
        ClearCalls();
        Feed(UseResult("player1", 1, 2, item, 0));
        if (item == 69999) {
            EXPECT_TRUE(Calls().empty());
            continue;
        }
        // Slot 20 supplies the item's text and slot 15 plays the effect with it.
        ASSERT_EQ(std::vector<int>({ 20, 15 }), Calls()) << item;
        EXPECT_EQ("5," + std::to_string(item) + ",128", dbl::S().calls[0].strArgs);
        POINT pt
            = m_pApp->m_themeMgr.Point("Item", ("ptItemFlash" + std::to_string(m_pFrame->GetScreenPos(2))).c_str());
        // The theme's point is relative to the frame, but the server is given screen coordinates.
        m_pFrame->ClientToScreen(&pt);
        EXPECT_EQ(std::to_string(item) + "," + std::to_string(pt.x) + "," + std::to_string(pt.y) + ",5,6,flash",
            dbl::S().calls[1].strArgs);
    }
}

TEST_F(ItemTest, AFlightRunsOnlyBetweenTwoSeatsAndAnEmptyTextPlaysNothing)
{
    auto flights = [this] {
        CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
        // Held for the whole walk, so that the entries cannot change between GetCount and GetAt.
        CAnimLock lock(table);
        std::vector<int> users;
        for (int i = 0; i < table->GetCount(); ++i)
            if (table->GetAt(i)->nKind == ANIMKIND_ITEM_FLIGHT)
                users.push_back(table->GetAt(i)->nUser);
        return users;
    };
    ClearCalls();
    Feed(UseResult("player1", 1, 2, 60000, 0));
    EXPECT_EQ(std::vector<int>({ 20 }), Calls()); // no text: no effect, no flight
    EXPECT_TRUE(flights().empty());

    dbl::S().strItemText = std::string(300, 'x'); // cut to the buffer
    ClearCalls();
    // From a seat to itself the effect plays, but there is no path to fly.
    Feed(UseResult("player1", 1, 1, 60000, 0));
    ASSERT_EQ(std::vector<int>({ 20, 15 }), Calls());
    // The text is the last field of the recorded arguments. The buffer of 128 passed to slot 20
    // leaves 127 characters and the terminator.
    EXPECT_EQ(std::string(127, 'x'), dbl::S().calls[1].strArgs.substr(dbl::S().calls[1].strArgs.rfind(',') + 1));
    EXPECT_TRUE(flights().empty());

    Feed(UseResult("player1", 1, 2, 60000, 0));
    // nUser packs the source's screen place into the high 16 bits and the target's into the low:
    // places 1 and 3 would give 0x10003.
    EXPECT_EQ(std::vector<int>({ (m_pFrame->GetScreenPos(1) << 16) + m_pFrame->GetScreenPos(2) }), flights());
    // No effect count, or the no-effect flag: nothing.
    ClearCalls();
    // The long text is still set, so the silence comes from these arguments and not from an empty
    // text.
    Feed(UseResult("player1", 1, 2, 60000, 0, 0, 0));
    Feed(UseResult("player1", 1, 2, 60000, 0, 0, 1, 1));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ItemTest, SuccessfulUsesRecordTheSourcesItemsAndSeatsOutsideTheTableNothing)
{
    dbl::S().strItemText = "x";
    ClearCalls();
    Feed(UseResult("player2", 2, 0, 11004, 0));
    // The item is kept under the user's screen place, not the target's; an index past the count
    // reads as -1.
    ASSERT_EQ(1, Item()->GetSeatItemCount(m_pFrame->GetScreenPos(2)));
    EXPECT_EQ(11004, Item()->GetSeatItem(m_pFrame->GetScreenPos(2), 0));
    EXPECT_EQ(-1, Item()->GetSeatItem(m_pFrame->GetScreenPos(2), 1));
    EXPECT_EQ(std::vector<int>({ 20, 15 }), Calls()); // another's use: nothing activated

    ClearCalls();
    Feed(UseResult("player0", 0, 2, 11006, 0));
    EXPECT_EQ(std::vector<int>({ 18, 12, 20, 15 }), Calls()); // the own use is active again
    ASSERT_EQ(1, Item()->GetSeatItemCount(m_pFrame->GetScreenPos(0)));
    // The draw-again item is left to its window.
    ClearCalls();
    Feed(UseResult("player0", 0, 0, 11005, 0, 0, 0));
    EXPECT_TRUE(Calls().empty());

    ClearCalls();
    // Seats run from 0 to 3, and each pair has one end outside. The own use is still finished and
    // set active, one 18 and 12 per message.
    for (auto [from, to] : { std::pair { 4, 0 }, { 0, 4 }, { -1, 0 }, { 0, 1000 } })
        Feed(UseResult("player0", from, to, 11004, 0));
    EXPECT_EQ(std::vector<int>({ 18, 12, 18, 12, 18, 12, 18, 12 }), Calls()); // activated, no effect
    for (int p = 0; p < 4; ++p)
        EXPECT_LE(Item()->GetSeatItemCount(p), 1) << p;

    // A seventh item for one place is dropped with a line.
    for (int i = 0; i < 6; ++i)
        Feed(UseResult("player2", 2, 0, 11006, 0));
    // 11004 from the start of the test holds index 0, so five of the six 11006 fill 1 to 5 and the
    // last finds no room.
    EXPECT_EQ(6, Item()->GetSeatItemCount(m_pFrame->GetScreenPos(2)));
    EXPECT_EQ(11006, Item()->GetSeatItem(m_pFrame->GetScreenPos(2), 5));
    EXPECT_NE(std::string::npos, Log().find("holds six items"));
}

class NoItemServerTest : public ItemTest {
protected:
    // The order matters: the base builds the recording server, which must be gone before the item
    // bar message makes the frame look for one.
    void SetUp() override
    {
        m_bItemBar = false;
        ItemTest::SetUp();
        m_pServer.reset(); // nothing registered
        Feed(tavktest::EncodeFrame(GAMEMSG_ITEM_BAR, I32(1), 0));
    }
};

TEST_F(NoItemServerTest, EveryOperationIsSilent)
{
    CMessageBoxRecorder boxes;
    CItem* item = Item();
    // The service object exists even so; only its server is missing, and each call below has to
    // cope with that.
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(nullptr, item->GetItemServer());
    EXPECT_FALSE(item->CreateItemServer());
    item->UpdateAccount();
    item->DisableAllItems();
    item->ActivateItem(11000);
    EXPECT_EQ(0, item->SetItemState(11000, 1));
    item->FinishItem(11000, 1);
    Feed(tavktest::EncodeFrame(GAMEMSG_ITEM_STATES, I32(1) + I32(2) + I32(11000) + I32(11001), 0));
    Feed(UseResult("player0", 0, 1, 11002, 1, 0x43));
    Feed(UseResult("player1", 1, 2, 60000, 0));
    Feed(item_test::UseReply(11004, 0, 0, -1, { { 1, 1 } }));
    EXPECT_FALSE(item->IsSelecting());
    // Called directly, since there is no server to fire the event.
    item->OnEventFiringObjectInvoke(ITEMEVT_BLINK, nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(item_test::FlashCalls().empty());
    // The record is not cleared in this test, so the item bar message from SetUp is covered too.
    EXPECT_TRUE(dbl::S().calls.empty());
}

} // namespace
