// The game-message dispatcher of the table window: each id to its handler, the ignored ones,
// the item server's share, the idle counter, and records before the table's game object.
#include "frame_fixture.h"
#include "game_param.h"

#include "host/item_server_double.h"
#include "table/GameMsg.h"
#include "table/GameWindows.h"
#include "table/MahjongClientObj.h"

#include <string>
#include <vector>

namespace {

using frame_test::FrameTest;

// Function-local static so that the plain function Record, which has no fixture to write to, can
// fill it. The list outlives each test in the process, which is why SetUp clears it.
std::vector<std::string>& Reached()
{
    static std::vector<std::string> s_v;
    return s_v;
}

BOOL Record(const char* pszHandler, const MsgHeader*)
{
    // One entry per probe call, in call order: a handler reached twice leaves two names, not one.
    Reached().push_back(pszHandler);
    return FALSE;
}

// A frame of the id with an empty payload (a reply's status word 0).
std::vector<BYTE> Empty(DWORD id)
{
    // The buffer is the header alone, and its size depends on the id.
    std::vector<BYTE> b(MsgHeaderSize(id), 0);
    std::memcpy(b.data(), &id, 4);
    return b;
}

class GameMsgDispatchTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Reached().clear();
        // The probe is set on the class, not on a frame, so it would stay in force for later
        // tests. The previous one is kept for TearDown to put back.
        m_pfnOld = CMainFrame::SetGameMsgProbe(&Record);
    }
    void TearDown() override
    {
        // Restored before the base teardown, so nothing dispatched from there on is recorded.
        CMainFrame::SetGameMsgProbe(m_pfnOld);
        FrameTest::TearDown();
    }
    // Calls the dispatcher directly, without a socket. The record lives only as long as this call.
    void Dispatch(DWORD id)
    {
        std::vector<BYTE> f = Empty(id);
        m_pFrame->OnGameMessage(reinterpret_cast<MsgHeader*>(f.data()));
    }
    // Needs MakeFrame first. The object is handed to the frame as a raw pointer and not deleted
    // here.
    void GiveGame()
    {
        auto* pGame = new CMahjongClientObj;
        MahJongInitParam param = TestGameParam();
        ASSERT_TRUE(pGame->InitInstance(&param));
        m_pFrame->SetGameObject(pGame);
    }

    CMainFrame::PFN_GAMEMSG_PROBE m_pfnOld = nullptr;
};

} // namespace

TEST_F(GameMsgDispatchTest, EveryIdOfTheCatalogueReachesItsHandler)
{
    MakeFrame();
    GiveGame();
    // The top bit is part of the key: 0xB00A goes to OnMultipleScore, 0x8000B00A to
    // OnMultipleResult. Decimal and hexadecimal ids share one range: 0x8000023C is 572 with the
    // top bit set.
    const struct {
        DWORD id;
        const char* handler;
    } routes[] = {
        { 0xB001, "OnReqBaseInfo" },
        { 0xB002, "OnGameConfig" },
        { 0x8000B003, "OnReadyReply" },
        { 0xB004, "OnFanTree" },
        { 0xB005, "OnSeatOrder" },
        { 0xB006, "OnSetWind" },
        { 0x8000B007, "OnHandReply" },
        { 0xB008, "OnHandResult" },
        { 0xB009, "OnGameState" },
        { 0xB00A, "OnMultipleScore" },
        { 0x8000B00A, "OnMultipleResult" },
        { 0xB00B, "OnAward" },
        { 0xB010, "OnShuffle" },
        { 0xB011, "OnBounceMsg" },
        { 0xB012, "OnDeal" },
        { 0xB013, "OnWildTile" },
        { 0xB014, "OnActionRequest" },
        { 0x8000B014, "OnActionWithdrawn" },
        { 0xB015, "OnFlower" },
        { 0xB016, "OnDiscard" },
        { 0xB017, "OnDrawTile" },
        { 0xB018, "OnCall" },
        { 0xB019, "OnChow" },
        { 0xB01A, "OnPung" },
        { 0xB01B, "OnKong" },
        { 0x8000B01C, "OnWinReply" },
        { 0xB01D, "OnTableSnapshot" },
        { 0xB020, "OnPhrase" },
        { 0xB021, "OnNotice" },
        { 0xB022, "OnPlayerVoice" },
        { 0xB023, "OnTimeNotice" },
        { 0x8000B032, "OnMoreTimeReply" },
        { 0xB05B, "OnItemBar" },
        { 0xB05C, "OnItemMessage" },
        { 0xB060, "OnReplaceTiles" },
        { 0x8000B061, "OnItemEffect" },
        { 0xB062, "OnPlayerStateSet" },
        { 0xB063, "OnFanHelperItem" },
        { 0x8000B065, "OnItemCounts" },
        { 0xB093, "OnItemNotify" },
        { 0x8000B094, "OnItemUseReply" },
        { 0x8000B095, "OnItemResult" },
        { 0xB120, "OnExchangeUrl" },
        { 0x66100, "OnSoundObjectMsg" },
        { 517, "OnResultData" },
        { 553, "OnPlayerOffline" },
        { 554, "OnPlayerBack" },
        { 570, "OnQuerySettings" },
        { 571, "OnNoBeans" },
        { 573, "OnServerText" },
        { 574, "OnScoreChange" },
        { 577, "OnCharge" },
        { 0x8000021A, "OnTrustExitReply" },
        { 0x8000021B, "OnTrustReply" },
        { 0x8000023C, "OnExchangeReply" },
        { 0x80000242, "OnBuyReply" },
    };
    for (const auto& r : routes) {
        Reached().clear();
        // Any non-zero start would do; it makes the reset to 0 visible for each id.
        m_pFrame->m_nIdleSeconds = 7;
        Dispatch(r.id);
        // Comparing the whole list catches a missing, a wrong and a repeated handler alike.
        EXPECT_EQ(Reached(), std::vector<std::string> { r.handler }) << std::hex << r.id;
        EXPECT_EQ(m_pFrame->m_nIdleSeconds, 0) << std::hex << r.id;
    }
}

TEST_F(GameMsgDispatchTest, IgnoredIdsEndAtTheDispatcherAndOthersGoToTheItemServerOnce)
{
    item_double::ScopedItemServer server;
    MakeFrame();
    GiveGame();
    auto* pItems = static_cast<CDefaultItemService*>(m_pFrame->m_pItem);
    ASSERT_NE(pItems, nullptr);
    ASSERT_TRUE(pItems->CreateItemServer());
    item_double::S().calls.clear();
    // Taken after the server is created, so references held from then on belong to the baseline.
    const LONG refs = item_double::S().nRefs;

    for (DWORD id : { 0xB030u, 0x8000B031u, 0x8000B088u, 0x8000B090u, 0x80000202u }) {
        m_pFrame->m_nIdleSeconds = 7;
        Dispatch(id);
        EXPECT_EQ(m_pFrame->m_nIdleSeconds, 0) << std::hex << id;
    }
    // Neither list is cleared inside the loop above, so one check covers all five ids.
    EXPECT_TRUE(Reached().empty());
    EXPECT_TRUE(item_double::S().calls.empty());

    for (DWORD id : { 0xB0FFu, 0xFFFFFFFFu, 0x2110u }) {
        item_double::S().calls.clear();
        m_pFrame->m_nIdleSeconds = 7;
        Dispatch(id);
        EXPECT_EQ(m_pFrame->m_nIdleSeconds, 0);
        // Asserted, because the next lines index the first call.
        ASSERT_EQ(item_double::S().calls.size(), 1u) << std::hex << id;
        EXPECT_EQ(item_double::S().calls[0].nPosition, 9);
        char want[16];
        // Unpadded upper-case hex, so 0xB0FF is expected as "0xB0FF", while the log line below
        // pads it to 0x0000B0FF. The longest, "0xFFFFFFFF", takes 11 bytes with its terminator.
        std::snprintf(want, sizeof want, "0x%X", id);
        EXPECT_EQ(item_double::S().calls[0].strArgs, want);
    }
    EXPECT_TRUE(Reached().empty());
    EXPECT_EQ(item_double::S().nRefs, refs); // each interface asked for is given back

    // A refusal is logged and the record dropped; the process goes on.
    item_double::S().bFailAll = true;
    Dispatch(0xB0FF);
    EXPECT_NE(Log().find("the item server refused record 0x0000B0FF"), std::string::npos);
    // The count must balance on the refused path too.
    EXPECT_EQ(item_double::S().nRefs, refs);
    item_double::S().bFailAll = false;
    // The server double is local to this body and ends before TearDown runs, so the frame is
    // destroyed while it still exists.
    DestroyFrame();
}

TEST_F(GameMsgDispatchTest, WithoutAnItemServerAnUnknownIdIsDroppedSilently)
{
    MakeFrame();
    GiveGame();
    // A copy of the whole log, so that any added line makes the comparison fail.
    const std::string before = Log();
    Dispatch(0xB0FF);
    Dispatch(0xFFFFFFFF);
    EXPECT_EQ(Log(), before);
    EXPECT_TRUE(Reached().empty());
}

TEST_F(GameMsgDispatchTest, BeforeTheGameObjectOnlyTheBaseInformationAndHandlersWithoutItRun)
{
    MakeFrame();
    ASSERT_EQ(m_pFrame->GetMahJongObj(), nullptr);
    // The handlers of these ids need the game object. Their records are dropped before the probe
    // is reached, yet still reset the idle counter.
    for (DWORD id : { 0xB016u, 0xB014u, 0x8000B003u, 553u }) {
        m_pFrame->m_nIdleSeconds = 5;
        Dispatch(id);
        EXPECT_EQ(m_pFrame->m_nIdleSeconds, 0);
    }
    EXPECT_TRUE(Reached().empty());
    EXPECT_NE(Log().find("【CMainFrame::OnDiscard】no game object yet: record 0x0000B016 dropped"), std::string::npos);
    Dispatch(0xB001);
    Dispatch(570);
    EXPECT_EQ(Reached(), (std::vector<std::string> { "OnReqBaseInfo", "OnQuerySettings" }));
}
