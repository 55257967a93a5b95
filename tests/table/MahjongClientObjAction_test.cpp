// The action request to the own seat: what is offered, what is answered at once, and the claim.
#include "table/MahjongClientObj.h"

#include "game_fixture.h"
#include "table/GameMsgRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace table_test;

namespace {

// A winning hand beside an exposed chow of 1-2-3 (the judge wins only with an exposed meld):
// two chows, a pung of east and a pair of red drawn last.
const std::vector<int> kWin = { 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401, 0x402 };
// One short of a win on red, which would also be a pung.
const std::vector<int> kWaitRed = { 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x401, 0x402 };
// Nothing near a win.
const std::vector<int> kLoose
    = { 0x001, 0x041, 0x081, 0x101, 0x141, 0x181, 0x201, 0x241, 0x281, 0x301, 0x311, 0x321, 0x331, 0x401 };

// Fixture around a game whose own seat is seat 0. A hand is put together from the game's own
// tiles, a request is fed in, and the outcome is read from the return value, the frame's records
// and the sender. The using declarations make inherited members public because the scenario
// lambdas reach them through a plain ActionRequestTest reference, where protected access would not
// compile.
class ActionRequestTest : public GameTest {
public:
    using GameTest::m_pGame;
    using TableTest::m_pFrame;

    void SetUp() override
    {
        GameTest::SetUp();
        // The permission word has one byte per kind of claim and one bit per source seat, so 0x0F
        // in each byte admits claims from all four seats. A scenario that wants a refusal has to
        // get it from somewhere else.
        Own()->m_dwClaimPermission = 0x0F0F0F0F;
        Config(GAMEOPT_JUDGE_READY, 0);
    }

    CMahjongClientPlayer* Own() { return Player(0); }
    // Field offsets count from the body, behind the 8-byte header: options at 128, minimum fans at
    // 148, in a body of 164 bytes. A failed ASSERT leaves only this helper, so the calling
    // scenario would still go on.
    void Config(int nOptions, int nMinFans)
    {
        ASSERT_TRUE(
            m_pGame->SetGameConfig(Msg(Frame(GAMEMSG_GAME_CONFIG, { { 128, nOptions }, { 148, nMinFans } }, 164))));
    }
    // A tile of the game object that no hand holds yet, with the code.
    CMahJongTile* Take(int nCode)
    {
        // Tiles go out by index, each once per table. SetCode overwrites whatever code the tile
        // had, so the caller alone decides which copies of a kind exist.
        CMahJongTile* p = m_pGame->m_apTile[m_nNext++];
        p->SetCode(nCode);
        return p;
    }
    // The own hand of these codes; the last is the drawn tile when the count % 3 is 2.
    void Hand(const std::vector<int>& codes, bool bDrawn = true)
    {
        for (int c : codes)
            Own()->AddToHand(Take(c));
        // Fourteen tiles, or eleven beside one meld, leave a remainder of 2 and hold a drawn tile;
        // thirteen or ten leave 1 and hold none. The index counts from the start of the hand, so
        // the hand must be empty before the call. Passing false for bDrawn gives the hand as it
        // stands right after a chow: eleven tiles and no current one.
        Own()->m_pCurTile = bDrawn && codes.size() % 3 == 2 ? Own()->m_apHand[codes.size() - 1] : nullptr;
    }
    // The hand of these codes beside the exposed chow of 1-2-3.
    void MeldHand(const std::vector<int>& codes, bool bDrawn = true)
    {
        CMahJongTile* chow[3] = { Take(0x001), Take(0x011), Take(0x021) };
        // The chow fills three of the fourteen places, so the codes passed in number eleven with a
        // drawn tile and ten without.
        Own()->AddMeld(MELD_CHOW, chow, 3);
        Hand(codes, bDrawn);
    }
    void LastDiscard(int nSeat, int nCode)
    {
        // Sets the two members a claim reads. The tile joins no seat's discards, which these
        // requests do not need.
        m_pGame->m_nLastDiscarder = nSeat;
        m_pGame->m_pLastDiscard = Take(nCode);
    }
    int Request(int nSeat, int nFlags, int nId = 7)
    {
        // Returns the handler's own result. In the scenarios below it is 0 when the own seat was
        // prompted or answered through the frame, and 1 for a declared flower, another seat's
        // request or an onlooker.
        return m_pGame->OnActionRequest(
            Msg(Frame(GAMEMSG_ACTION_REQUEST, { { 0, nSeat }, { 4, nId }, { 8, nFlags }, { 12, 15 } })));
    }
    std::vector<std::string>& Prompt() { return m_pFrame->m_vPrompt; }
    // A new table of the same frame, with nothing recorded.
    void Fresh()
    {
        // The new game comes first, because Own() and Config() below act on the players and
        // settings of the current game and would otherwise change the old one.
        MakeGame();
        Own()->m_dwClaimPermission = 0x0F0F0F0F;
        Config(GAMEOPT_JUDGE_READY, 0);
        // Taking tiles from index 0 again is right only because the game and its tiles were just
        // replaced.
        m_nNext = 0;
        // The frame and the sender outlive the game, so their records have to be emptied by hand
        // or one scenario's prompts would be counted in the next.
        m_pFrame->m_bOnlooker = FALSE;
        m_pFrame->m_vPrompt.clear();
        m_pFrame->m_vPlates.clear();
        m_pFrame->m_vActions.clear();
        m_sender.m_vSent.clear();
    }

    int m_nNext = 0;
};

} // namespace

TEST_F(ActionRequestTest, ScenariosOfTheOwnSeat)
{
    // One scenario: the preparation, the request, and the outcome. Prompt entries are compared
    // whole and in order, so an extra entry fails as surely as a missing one.
    struct Case {
        const char* what;
        std::function<void(ActionRequestTest&)> setUp;
        int nSeat;
        int nFlags;
        int nReturn;
        std::vector<std::string> prompt;
        std::vector<DWORD> sent; // through the game object's own sender
    };
    const std::vector<Case> cases = {
        { "a flower is declared",
            [](ActionRequestTest& t) {
                // Fourteen tiles, so the flower 0x521 at the end is the drawn tile. It goes out
                // through the game object's sender and nothing is prompted.
                t.Hand({ 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401,
                    0x521 });
            },
            0, ACTION_TURN | ACTION_FLOWER, 1, {}, { GAMEMSG_FLOWER } },
        { "a ready seat's win is sent at once",
            [](ActionRequestTest& t) {
                t.MeldHand(kWin);
                // The same hand without a ready state gets a button in the next scenario; here the
                // claim leaves through the frame with no button shown.
                t.Own()->m_nReadyState = 1;
            },
            0, ACTION_TURN | ACTION_WIN, 0, { "action 0xB01C" }, {} },
        { "a win is offered on the own turn", [](ActionRequestTest& t) { t.MeldHand(kWin); }, 0,
            ACTION_TURN | ACTION_WIN, 0, { "button 2 on", "flash" }, {} },
        { "below the minimum with auto-play's win option: no win",
            [](ActionRequestTest& t) {
                // A minimum of 1000 is far above what this hand weighs.
                t.Config(GAMEOPT_JUDGE_READY | GAMEOPT_AUTO_WIN, 1000);
                t.MeldHand(kWin);
            },
            0, ACTION_TURN | ACTION_WIN, 0, { "flash" }, {} },
        { "below the minimum without it: offered",
            [](ActionRequestTest& t) {
                t.Config(GAMEOPT_JUDGE_READY, 1000);
                t.MeldHand(kWin);
            },
            0, ACTION_TURN | ACTION_WIN, 0, { "button 2 on", "flash" }, {} },
        { "below the minimum for a ready seat: never claimed",
            [](ActionRequestTest& t) {
                t.Config(GAMEOPT_JUDGE_READY, 1000);
                t.MeldHand(kWin);
                // The win falls through to the ready seat's ordinary move, discarding the drawn
                // tile, which is 0x402 as the last code of kWin.
                t.Own()->m_nReadyState = 2;
            },
            0, ACTION_TURN | ACTION_WIN, 0, { "discard 0x402" }, {} },
        { "a ready seat discards its drawn tile",
            [](ActionRequestTest& t) {
                t.Hand(kLoose);
                t.Own()->m_nReadyState = 1;
            },
            0, ACTION_TURN | ACTION_WIN, 0, { "discard 0x401" }, {} },
        { "the ready check after a chow reads a tile list without its gap",
            [](ActionRequestTest& t) {
                t.MeldHand({ 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401, 0x411 }, false);
            },
            0, ACTION_TURN | ACTION_CALL, 0, { "button 10 on", "flash" }, {} },
        { "without the judge's ready check every hand is ready",
            [](ActionRequestTest& t) {
                // Clears the option that Fresh() had set, so the judge is not asked and even this
                // loose hand gets the call button.
                t.Config(0, 0);
                t.Hand(kLoose);
            },
            0, ACTION_TURN | ACTION_CALL, 0, { "button 10 on", "flash" }, {} },
        { "except in game type 1",
            [](ActionRequestTest& t) {
                t.Config(0, 0);
                t.m_pGame->m_InitParam.nGameType = 1;
                t.Hand(kLoose);
            },
            0, ACTION_TURN | ACTION_CALL, 0, { "flash" }, {} },
        { "a claim request with nothing possible passes",
            [](ActionRequestTest& t) {
                // Leaving out the last tile gives thirteen and no drawn tile, as fits a claim on
                // another's discard. The hand holds a single tile of the 0x33x kind, too few for a
                // pung with 0x332.
                t.Hand(std::vector<int>(kLoose.begin(), kLoose.end() - 1));
                t.LastDiscard(1, 0x332);
            },
            0, ACTION_CHOW | ACTION_PUNG | ACTION_WIN, 0, { "action 0x8000B014" }, {} },
        { "a discard that wins and pungs",
            [](ActionRequestTest& t) {
                // The hand already has 0x401 and 0x402, so the discard 0x403 makes a triple that
                // both completes the hand and can be claimed as a pung. Hence two buttons and one
                // plate.
                t.MeldHand(kWaitRed);
                t.LastDiscard(1, 0x403);
            },
            0, ACTION_PUNG | ACTION_WIN, 0, { "button 2 on", "button 1 on", "plates 1", "flash" }, {} },
        { "an exhausted wall shows no plates but checks the win",
            [](ActionRequestTest& t) {
                t.MeldHand(kWaitRed);
                t.LastDiscard(1, 0x403);
                // Against the scenario before, only the plates entry disappears; both buttons
                // stay.
                t.m_pGame->m_bWallExhausted = 1;
            },
            0, ACTION_PUNG | ACTION_WIN, 0, { "button 2 on", "button 1 on", "flash" }, {} },
        { "a ready seat allowed to kong takes its first plate at once",
            [](ActionRequestTest& t) {
                // Three reds in hand and the fourth discarded make a kong. A ready seat is
                // normally refused one, and m_bKongAllowed lifts that; with the seat ready, plate
                // 0 is chosen without waiting for the player.
                t.Hand({ 0x001, 0x041, 0x081, 0x101, 0x141, 0x181, 0x201, 0x241, 0x281, 0x301, 0x401, 0x402, 0x403 });
                t.LastDiscard(1, 0x404);
                t.Own()->m_nReadyState = 1;
                t.Own()->m_bKongAllowed = 1;
            },
            0, ACTION_KONG, 0, { "plates 1", "choose 0" }, {} },
        { "another seat's request only resets", [](ActionRequestTest& t) { t.MeldHand(kWin); }, 2,
            ACTION_TURN | ACTION_WIN, 1, {}, {} },
        { "an onlooker never answers",
            [](ActionRequestTest& t) {
                t.MeldHand(kWin);
                t.m_pFrame->m_bOnlooker = TRUE;
            },
            0, ACTION_TURN | ACTION_WIN, 1, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        c.setUp(*this);
        // Cleared again after the preparation, so that only what the request itself sends is
        // compared.
        m_sender.m_vSent.clear();
        EXPECT_EQ(Request(c.nSeat, c.nFlags), c.nReturn);
        EXPECT_EQ(Prompt(), c.prompt);
        std::vector<DWORD> sent;
        // The first four bytes of a sent message are its code.
        for (const Bytes& b : m_sender.Sent())
            sent.push_back(static_cast<DWORD>(GetInt32(b.data())));
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(ActionRequestTest, TheFlowerTheClaimAndThePassCarryTheRequest)
{
    Hand({ 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401, 0x521 });
    EXPECT_EQ(Request(0, ACTION_TURN | ACTION_FLOWER, 21), 1);
    ASSERT_EQ(m_sender.Sent().size(), 1u);
    const Bytes flower = m_sender.Sent()[0];
    // Twenty bytes: the 8-byte header, then seat, request id and tile code.
    ASSERT_EQ(flower.size(), 20u);
    EXPECT_EQ(GetInt32(flower.data() + 8), 0);
    EXPECT_EQ(GetInt32(flower.data() + 12), 21);
    EXPECT_EQ(GetInt32(flower.data() + 16), 0x521);
    // The flower answers the request, so its id is no longer kept.
    EXPECT_EQ(m_pGame->m_nRequestId, 0);

    // A win on another seat's discard: the source and the tile are the discard's.
    Fresh();
    MeldHand(kWaitRed);
    LastDiscard(3, 0x403);
    Own()->m_nReadyState = 2;
    // The request also allows a pung, yet ready state 2 makes the win go out at once, leaving
    // exactly one action.
    EXPECT_EQ(Request(0, ACTION_PUNG | ACTION_WIN, 22), 0);
    ASSERT_EQ(m_pFrame->m_vActions.size(), 1u);
    const std::vector<BYTE>& win = m_pFrame->m_vActions[0];
    ASSERT_EQ(win.size(), 8u + WIN_CLAIM_BYTES);
    EXPECT_EQ(GetInt32(win.data() + 8 + 4), 22);
    EXPECT_EQ(GetInt32(win.data() + 8 + 8), 3);
    EXPECT_EQ(GetInt32(win.data() + 8 + 12), 0x403);
    // A claim below the minimum carries -1 in this place, as the weighing test further down shows.
    EXPECT_NE(GetInt32(win.data() + 8 + 16), -1);
    // The exposed chow, two chows in hand, the pair of east and the pung of red completed by the
    // discard.
    EXPECT_EQ(GetInt32(win.data() + 8 + 20), 5); // five groups

    // Nothing possible: the pass with the request's id.
    Fresh();
    Hand(std::vector<int>(kLoose.begin(), kLoose.end() - 1));
    LastDiscard(1, 0x332);
    EXPECT_EQ(Request(0, ACTION_CHOW | ACTION_WIN, 23), 0);
    ASSERT_EQ(m_pFrame->m_vActions.size(), 1u);
    const std::vector<BYTE>& pass = m_pFrame->m_vActions[0];
    ASSERT_EQ(pass.size(), 24u);
    // The pass has a 16-byte body. The request id sits at body offset 8, between two fields that
    // are 0.
    EXPECT_EQ(GetInt32(pass.data() + 12), 0);
    EXPECT_EQ(GetInt32(pass.data() + 16), 23);
    EXPECT_EQ(GetInt32(pass.data() + 20), 0);
}

TEST_F(ActionRequestTest, AnOnlookerRecordsTheSeatToDiscard)
{
    m_pFrame->m_bOnlooker = TRUE;
    LastDiscard(1, 0x332);
    EXPECT_EQ(Request(2, ACTION_TURN), 1);
    // The earlier discard of seat 1 is forgotten: the seat whose turn it is takes its place with
    // no tile yet, while nothing is prompted or sent.
    EXPECT_EQ(m_pGame->m_nLastDiscarder, 2);
    EXPECT_EQ(m_pGame->m_pLastDiscard, nullptr);
    EXPECT_TRUE(Prompt().empty());
    EXPECT_TRUE(m_sender.Sent().empty());
}

TEST_F(ActionRequestTest, TheBelowMinimumWinIsWeighedAndClaimedAsNone)
{
    Config(GAMEOPT_JUDGE_READY, 0);
    MeldHand(kWin);
    // Set by hand because EvaluateWinClaim is called directly here, without the request handler
    // that would have stored the flags.
    m_pGame->m_nRequestFlags = ACTION_TURN | ACTION_WIN;
    HandInfo hand;
    m_pGame->BuildHandInfo(&hand);
    HandInfo copy = hand;
    CGameFrame claim(GAMEMSG_WIN);
    ASSERT_EQ(m_pGame->EvaluateWinClaim(&copy, &claim), 0);
    // Weighs the evaluation held by the game object, so it has to follow the successful
    // EvaluateWinClaim and use the same hand record.
    const long long weight = m_pGame->m_pJudge->WeighWin(&m_pGame->m_evaluation, &copy);
    ASSERT_GT(weight, 0);

    // One fan more than the hand weighs: below the minimum, and the claim carries no evaluation.
    Config(GAMEOPT_JUDGE_READY, static_cast<int>(weight) + 1);
    // The minimum is copied into the hand record when that is built, so a changed configuration
    // takes effect only after building it anew.
    m_pGame->BuildHandInfo(&hand);
    EXPECT_EQ(hand.minFans, weight + 1);
    EXPECT_EQ(m_pGame->EvaluateWinClaim(&hand, &claim), 1);
    EXPECT_EQ(m_pGame->m_nWinResult, 1);
    const BYTE* p = claim.GetBytes();
    EXPECT_EQ(GetInt32(p + 8 + 16), -1);
    // The claim frame is the one used for the valid win above, so this also shows that nothing of
    // that evaluation stays behind.
    for (size_t i = 8 + 20; i < claim.GetSize(); ++i)
        ASSERT_EQ(p[i], 0) << i;
    // A hand weighing exactly the minimum is accepted; the limit is inclusive.
    Config(GAMEOPT_JUDGE_READY, static_cast<int>(weight));
    m_pGame->BuildHandInfo(&hand);
    EXPECT_EQ(m_pGame->EvaluateWinClaim(&hand, &claim), 0);
}

TEST_F(ActionRequestTest, ClaimsFollowThePermissionBytesAndTheReadyState)
{
    struct Case {
        int nReady;
        int bSelfDrawOnly;
        int bKongAllowed;
        int nKind;
        int nSource;
        BOOL bAllowed;
    } cases[] = {
        { 0, 0, 0, ACTION_CHOW, 3, TRUE }, // byte 0 = 0x08
        { 0, 0, 0, ACTION_CHOW, 2, FALSE },
        { 1, 0, 0, ACTION_CHOW, 3, FALSE },
        { 0, 0, 0, ACTION_PUNG, 2, TRUE }, // byte 1 = 0x04
        { 0, 0, 0, ACTION_PUNG, 3, FALSE },
        { 2, 0, 0, ACTION_PUNG, 2, FALSE },
        { 0, 0, 0, ACTION_KONG, 1, TRUE }, // byte 2 = 0x02
        { 1, 0, 0, ACTION_KONG, 1, FALSE },
        { 1, 0, 1, ACTION_KONG, 1, TRUE },
        { 0, 0, 0, ACTION_WIN, 0, TRUE }, // byte 3 = 0x01
        { 0, 0, 0, ACTION_WIN, 1, FALSE },
        { 3, 0, 0, ACTION_WIN, 0, FALSE },
        { 1, 1, 0, ACTION_WIN, 0, TRUE },
        { 0, 0, 0, 0x100, 3, TRUE }, // any other kind: the seat's bit in any byte
        { 0, 0, 0, 0x100, 0, TRUE },
    };
    for (const Case& c : cases) {
        // Each byte admits a different seat: 0x08 is seat 3 for a chow, 0x04 seat 2 for a pung,
        // 0x02 seat 1 for a kong, 0x01 seat 0 for a win. Reading the wrong byte would therefore
        // turn a result round. Together the bytes give 0x0F, which is why the unknown kind 0x100
        // passes from seat 3 and seat 0 alike.
        Own()->m_dwClaimPermission = 0x01020408;
        Own()->m_nReadyState = c.nReady;
        Own()->m_bSelfDrawOnly = c.bSelfDrawOnly;
        Own()->m_bKongAllowed = c.bKongAllowed;
        EXPECT_EQ(m_pGame->IsClaimAllowed(c.nKind, c.nSource), c.bAllowed)
            << "kind " << c.nKind << " from " << c.nSource << " in ready state " << c.nReady;
    }
    // A ready seat that only wins on its own draw may not win on a discard.
    Own()->m_dwClaimPermission = 0x0F000000;
    // The permission allows a win from all four seats, so the refusal of seat 1 comes from the
    // ready state and the self-draw flag together.
    Own()->m_nReadyState = 2;
    Own()->m_bSelfDrawOnly = 1;
    EXPECT_FALSE(m_pGame->IsClaimAllowed(ACTION_WIN, 1));
    EXPECT_TRUE(m_pGame->IsClaimAllowed(ACTION_WIN, 0));
    // Bit 4 is not set in 0x0F, so a source past the last seat is refused.
    EXPECT_FALSE(m_pGame->IsClaimAllowed(ACTION_WIN, 4));
}

TEST_F(ActionRequestTest, AllWildIsOneToFourTilesOfTheWildKind)
{
    m_pGame->m_nWildCode = 0x240;
    // The last digit numbers the copy and does not affect the kind. The fifth tile is wild as
    // well, so five are refused for their number and not for a stranger among them.
    CMahJongTile* wild[5] = { Take(0x241), Take(0x242), Take(0x243), Take(0x244), Take(0x241) };
    CMahJongTile* mixed[2] = { Take(0x241), Take(0x251) };
    CMahJongTile* blank[1] = { Take(0) };
    EXPECT_TRUE(m_pGame->IsAllWild(wild, 1));
    EXPECT_TRUE(m_pGame->IsAllWild(wild, 4));
    EXPECT_FALSE(m_pGame->IsAllWild(wild, 5));
    EXPECT_FALSE(m_pGame->IsAllWild(wild, 0));
    EXPECT_FALSE(m_pGame->IsAllWild(mixed, 2));
    EXPECT_FALSE(m_pGame->IsAllWild(blank, 1));
    // A wild code of 0 matches nothing, not even tiles that were wild a moment ago.
    m_pGame->m_nWildCode = 0;
    EXPECT_FALSE(m_pGame->IsAllWild(wild, 1));
}

TEST_F(ActionRequestTest, TheReadyCheckAfterAChowSeesEveryHandTile)
{
    // Eleven tiles without a drawn one after the chow: the red 0x411 is the discard that leaves
    // a hand waiting on red, and it is the last tile of the hand record.
    MeldHand({ 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401, 0x411 }, false);
    EXPECT_EQ(Request(0, ACTION_TURN | ACTION_CALL), 0);
    // The result 0 means the hand can be called; the discards that make it so are in m_vReadyInfo.
    EXPECT_EQ(m_pGame->m_nReadyResult, 0);
    std::vector<int> discards;
    for (const ReadyInfo& r : m_pGame->m_vReadyInfo)
        discards.push_back(r.discardCode);
    EXPECT_NE(std::find(discards.begin(), discards.end(), 0x411), discards.end());
    // The two dragons are single tiles beside complete groups, so throwing either one leaves a
    // wait on the other.
    EXPECT_NE(std::find(discards.begin(), discards.end(), 0x401), discards.end());
    // The call choice asks again, before the hand is sorted (no current tile) and after (its last
    // tile the current one): the same discards each time.
    for (bool bSorted : { false, true }) {
        SCOPED_TRACE(bSorted);
        Own()->m_pCurTile = bSorted ? Own()->m_apHand[Own()->m_nHandCount - 1] : nullptr;
        // Fills m_vReadyInfo again from the hand as it stands, which is why the earlier discards
        // were copied out first. The comparison includes their order.
        EXPECT_EQ(m_pGame->GetCallReadyInfo(), 0);
        std::vector<int> again;
        for (const ReadyInfo& r : m_pGame->m_vReadyInfo)
            again.push_back(r.discardCode);
        EXPECT_EQ(again, discards);
    }
}
