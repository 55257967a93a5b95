// Hand after hand end to end: the client with this room's game windows against the local table
// server on fixed walls, the first hand played by clicks to its result, the result window's
// continue button clicked, the second deal looked over for anything the first hand left on the
// table, and the second hand played on by the client's own auto-play into the score history.
#include "tablesrv/deals.h"
#include "tablesrv/play_fixture.h"

#include "platform/SafeFormat.h"
#include "windows/GameWindowSet.h"
#include "windows/ResultWnd.h"
#include "windows/ScoreWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kWallTiles = 136;
constexpr int kDealtTiles = 4 * 13 + 1;

class NextHandTest : public tablesrv_play::PlayTest {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        InstallGameWindows();
    }

    // The server on this wall, the own codes of every deal it sends kept; the first deal played out.
    void PlayOn(std::vector<int> wall)
    {
        tavktest::TableOptions options;
        options.deal = std::move(wall);
        options.outgoing = [this](const tavktest::Bytes& frame) {
            uint32_t id = 0, n = 0;
            if (frame.size() >= 20)
                std::memcpy(&id, frame.data(), 4), std::memcpy(&n, frame.data() + 16, 4);
            if (id == GAMEMSG_DEAL && frame.size() >= 20 + 4 * static_cast<size_t>(n)) {
                std::vector<int> codes(n);
                std::memcpy(codes.data(), frame.data() + 20, 4 * n);
                std::lock_guard<std::mutex> lock(m_dealMutex);
                m_vDeals.push_back(codes);
            }
            return std::vector<tavktest::Bytes> { frame };
        };
        Play(options);
        if (!HasFatalFailure())
            ReadyAndDeal();
    }

    CResultWnd* Result() { return dynamic_cast<CResultWnd*>(m_pFrame->m_pResultWnd); }
    CScoreWnd* Score() { return dynamic_cast<CScoreWnd*>(m_pFrame->m_pScoreWnd); }
    size_t Results() const { return Sent(GAMEMSG_HAND_RESULT | 0x80000000u).size(); }

    // The server's running totals after this hand ("totals a b c d").
    std::vector<int> Totals(int nHand)
    {
        std::vector<std::string> totals;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const std::string& l : m_vLines)
                if (l.rfind("totals ", 0) == 0)
                    totals.push_back(l);
        }
        std::vector<int> v(4, 0);
        if (nHand < 1 || static_cast<size_t>(nHand) > totals.size()
            || std::sscanf(totals[nHand - 1].c_str(), "totals %d %d %d %d", &v[0], &v[1], &v[2], &v[3]) != 4)
            ADD_FAILURE() << "no totals of hand " << nHand << "\n" << Lines();
        return v;
    }

    // The hand's result shown with its continue button on; the button clicked: the ready goes,
    // the own ready reply hides the window and the next deal is played out.
    void Continue(const char* pszPicture)
    {
        CResultWnd* result = Result();
        ASSERT_NE(nullptr, result);
        ASSERT_TRUE(
            PumpUntil([&] { return result->IsWindowVisible() && result->m_btnContinue.IsWindowEnabled(); }, 400))
            << Lines() << Log();
        // The hand is over: it left no prompt, raised tile or mouse handler behind.
        EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
        EXPECT_EQ(0, m_pFrame->m_nPlates);
        EXPECT_FALSE(m_pFrame->m_bCallMode);
        for (auto h : m_pFrame->m_mouseHandlers)
            EXPECT_TRUE(h == nullptr);
        if (pszPicture) {
            // Every fan revealed and every seat's digits rolled in, for a person to look at.
            PumpUntil([&] { return !result->m_bRevealing && result->m_nFansRevealed >= int(result->m_fans.size()); });
            Save(pszPicture);
        }
        const size_t readies = Sent(GAMEMSG_READY).size();
        RECT rc;
        result->m_btnContinue.GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ASSERT_TRUE(PumpUntil([&] { return Sent(GAMEMSG_READY).size() == readies + 1; }, 100)) << Ids() << Log();
        ASSERT_TRUE(PumpUntil([&] { return !result->IsWindowVisible(); }, 200)) << Lines() << Log();
        EXPECT_FALSE(result->m_bRevealing);
        ASSERT_TRUE(PumpUntil([&] {
            return Sent(GAMEMSG_DEAL | 0x80000000u).size() == readies + 1 && !m_pGame->IsDealing();
        })) << Lines()
            << Log();
        EXPECT_EQ(readies + 1, Sent(GAMEMSG_READY).size()) << "one ready a hand";
    }

    // The deal that follows nBefore hands, seen as its last tile is dealt (the deal's start
    // notice still holds the banker's first discard back): nothing of the hands before is left.
    void ExpectFreshDeal(int nBefore, const char* pszPicture)
    {
        std::vector<int> dealt;
        {
            std::lock_guard<std::mutex> lock(m_dealMutex);
            ASSERT_EQ(static_cast<size_t>(nBefore + 1), m_vDeals.size());
            dealt = m_vDeals.back();
        }
        // The hands played before: the score rows label this one nBefore + 1.
        EXPECT_EQ(nBefore, m_pGame->m_nHandNumber);
        // The own hand is the new deal's, every other hand face down again.
        std::vector<int> own;
        for (int i = 0; i < Own()->GetHandCount(); ++i)
            own.push_back(Own()->GetHandTile(i)->m_nCode);
        std::sort(own.begin(), own.end());
        std::sort(dealt.begin(), dealt.end());
        EXPECT_EQ(dealt, own);
        int inHands = 0;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            CMahjongClientPlayer* p = Seat(s);
            EXPECT_EQ(0, p->GetMeldCount());
            EXPECT_EQ(0, p->m_nDiscardCount);
            EXPECT_EQ(0, p->GetFlowerCount());
            EXPECT_EQ(0, p->m_nReadyState);
            EXPECT_EQ(s == m_pGame->m_nBanker ? 14 : 13, p->GetHandCount());
            inHands += p->GetHandCount();
            for (int i = 0; i < p->GetHandCount() && p != Own(); ++i)
                EXPECT_EQ(0, p->GetHandTile(i)->m_nCode) << "a face of the laid-open hand";
        }
        EXPECT_EQ(kDealtTiles, inHands);
        // The walls built again from every tile not dealt, face down.
        int inWalls = 0;
        for (int i = 0; i < OBJ_MAX_TILES; ++i)
            if (CMahJongTile* t = m_pGame->GetWallDisplay()[i]) {
                ++inWalls;
                EXPECT_EQ(0, t->m_nCode);
            }
        EXPECT_EQ(kWallTiles - kDealtTiles, inWalls);
        // No mark, claim arrow or shading of the hand before on any tile; no large last discard.
        for (CMahJongTile* t : m_pGame->m_apTile) {
            auto* c = static_cast<CMahjongClientTile*>(t);
            if (!c)
                continue;
            EXPECT_EQ(0, c->m_nMark);
            EXPECT_EQ(-1, c->m_nArrow);
            EXPECT_TRUE(c->m_bSelectable);
        }
        EXPECT_EQ(LAST_DISCARD_NONE, m_pGame->m_nLastDiscardPos);
        EXPECT_EQ(nullptr, m_pGame->m_pLastDiscard);
        EXPECT_EQ(nullptr, m_pFrame->m_pLastDiscard);
        EXPECT_EQ(0, m_pGame->m_nRequestId);
        // The frame: no raised tile, plate, call choice, claim button, countdown or win cartoon.
        EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
        EXPECT_EQ(0, m_pFrame->m_nPlates);
        EXPECT_FALSE(m_pFrame->m_bCallMode);
        EXPECT_FALSE(m_pFrame->m_bCountdown);
        EXPECT_EQ(0, m_pFrame->m_nWinCartoonId);
        for (int b : { BTN_PASS, BTN_WIN, BTN_CALL })
            EXPECT_FALSE(m_pFrame->m_buttons[b].IsWindowVisible()) << b;
        {
            CAnimationMgr* table = m_pFrame->m_view.GetAnimationTable();
            CAnimLock lock(table);
            for (int i = 0; i < table->GetCount(); ++i) {
                const AnimEntry* e = table->GetAt(i);
                const int kind = e ? e->nKind : 0;
                EXPECT_TRUE(kind != ANIMKIND_WIN && kind != ANIMKIND_SHOW_TILES && kind != ANIMKIND_CALL) << kind;
            }
        }
        for (CBalloonTip* tip : m_pFrame->m_pSeatTips)
            EXPECT_FALSE(tip && tip->m_hWnd && ::IsWindowVisible(tip->m_hWnd));
        EXPECT_FALSE(Result()->IsWindowVisible());
        EXPECT_EQ(static_cast<size_t>(nBefore + 1), Score()->m_rows.size());
        Save(pszPicture); // before the banker's first discard
        // The deal's end hands the mouse to the new hand.
        EXPECT_TRUE(PumpUntil([&] { return m_pFrame->m_mouseHandlers[0] != nullptr; }, 100));
    }

    // The second hand played by the client's own auto-play to its result; the score history then
    // holds both hands' rows and the totals as the server counted them.
    void PlaySecondHandAndCheckTheScores()
    {
        ClickButton(BTN_AUTOPLAY);
        ASSERT_TRUE(PumpUntil([&] { return Results() == 2; }, 6000)) << Lines() << Log();
        const std::string over = ReportedStart("hand 2 over");
        ASSERT_FALSE(over.empty()) << Lines();
        ASSERT_TRUE(PumpUntil([&] { return Result()->IsWindowVisible(); }, 200));
        EXPECT_EQ(over == "hand 2 over: drawn", Result()->m_result.bDrawn != 0) << over;
        const std::vector<int> first = Totals(1), both = Totals(2);
        const std::vector<ScoreRow>& rows = Score()->m_rows;
        ASSERT_EQ(3u, rows.size());
        EXPECT_EQ(FormatStringId(13152, "d", 1), CString(rows[0].szLabel));
        EXPECT_EQ(FormatStringId(13152, "d", 2), CString(rows[1].szLabel));
        EXPECT_EQ(LoadResourceText(13151), CString(rows[2].szLabel));
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(first[s], rows[0].anScore[s]) << s;
            EXPECT_EQ(both[s] - first[s], rows[1].anScore[s]) << s;
            EXPECT_EQ(both[s], rows[2].anScore[s]) << s;
        }
    }

    std::mutex m_dealMutex;
    std::vector<std::vector<int>> m_vDeals;
};

TEST_F(NextHandTest, AWonHandThenTheContinueButtonThenAFreshDeal)
{
    CMessageBoxRecorder boxes;
    PlayOn(tablesrv_deals::WinningDeal().Order());
    if (HasFatalFailure())
        return;
    // The own seat pungs the third seat's tile on its plate and wins on the first seat's.
    Discard(0x301);
    ASSERT_TRUE(AwaitRequest(ACTION_PUNG)) << Lines() << Log();
    ClickPlate(MELD_PUNG);
    Discard(0x331);
    WinByButton();
    ASSERT_TRUE(OwnWinAcknowledged()) << Lines() << Log();
    EXPECT_FALSE(Result()->m_fans.empty());
    Continue("next_hand_result.png");
    if (HasFatalFailure())
        return;
    ExpectFreshDeal(1, "next_hand_second_deal.png");
    EXPECT_TRUE(boxes.boxes.empty()); // the auto-play that follows reports itself in one
    PlaySecondHandAndCheckTheScores();
    // The score button shows both hands and the totals.
    ClickButton(BTN_SCORE);
    EXPECT_TRUE(PumpUntil([&] { return Score()->IsWindowVisible(); }, 100));
    Save("next_hand_scores.png");
}

TEST_F(NextHandTest, ADrawnHandThenTheContinueButtonThenAFreshDeal)
{
    CMessageBoxRecorder boxes;
    PlayOn(tablesrv_deals::DrawnDeal().Order());
    if (HasFatalFailure())
        return;
    EXPECT_EQ(17, DiscardUntilResults(1, 20)) << "the banker's first discard and its sixteen draws";
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Reported("hand 1 over: drawn")) << Lines();
    ASSERT_TRUE(PumpUntil([&] { return Result()->IsWindowVisible(); }, 200));
    EXPECT_TRUE(Result()->m_result.bDrawn);
    EXPECT_EQ(0, Result()->m_nSprites);
    Continue(nullptr);
    if (HasFatalFailure())
        return;
    ExpectFreshDeal(1, "next_hand_second_deal_after_drawn.png");
    EXPECT_TRUE(boxes.boxes.empty());
    PlaySecondHandAndCheckTheScores();
}

} // namespace
