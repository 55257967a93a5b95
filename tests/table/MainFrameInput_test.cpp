// The table window's mouse: the three input modes over a laid-out own hand, the answers they
// send as the server receives them, the item service's share of clicks and the resync gesture.
#include "input_fixture.h"

#include "host/user/button.h"
#include "host/user/dialog.h"
#include "rules/MahJongPlayer.h"

#include <thread>

namespace {

using namespace input_test;

const std::vector<int> kHand
    = { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x201, 0x221, 0x301, 0x311, 0x321, 0x401, 0x411 };

class MainFrameInputTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        DealOwn(kHand);
        // Normal play as the deal's end installs it.
        ::SendMessage(m_pFrame->m_hWnd, WM_DEAL_ENDED, 0, 0);
        Settle();
    }

    // Plates of these melds shown on the claim of a discard of nClaimed by seat 3.
    void OfferMelds(const std::vector<MeldInfo>& melds, int nClaimed)
    {
        m_pGame->m_nLastDiscarder = 3;
        m_pGame->m_pLastDiscard = Loose(nClaimed);
        m_pFrame->ShowMeldChoices(melds.data(), static_cast<int>(melds.size()));
    }
    static MeldInfo Meld(int nType, std::vector<int> codes)
    {
        MeldInfo m {};
        m.type = nType;
        for (size_t i = 0; i < codes.size() && i < 4; ++i)
            m.tiles[i].code = codes[i];
        return m;
    }
    POINT PlateCentre(int i)
    {
        CMeldChoiceBox* p = m_pFrame->m_pPlates[i];
        return { p->m_nX + p->m_nCx / 2, p->m_nY + p->m_nCy / 2 };
    }
};

} // namespace

// The deal's end installs the normal-play handler of the frame itself.
TEST_F(MainFrameInputTest, TheSevenKindsReachTheirSlotsAndEmptySlotsDoNothing)
{
    const CMainFrame::MouseHandler normal = m_pFrame->m_mouseHandlers[0];
    m_pFrame->SetMouseHandler(nullptr, 0x7F);
    for (int kind = 1; kind <= 64; kind <<= 1)
        EXPECT_EQ(0, m_pFrame->DispatchMouse(kind, 0, 1, 1)) << kind;
    m_pFrame->SetMouseHandler(normal, MOUSE_MOVE | MOUSE_LDOWN);
    // Move and left down only; a kind of several bits goes to its lowest.
    EXPECT_EQ(1, m_pFrame->DispatchMouse(MOUSE_MOVE | MOUSE_RDOWN, 0, 1, 1));
    EXPECT_EQ(1, m_pFrame->DispatchMouse(MOUSE_LDOWN, 0, 1, 1));
    EXPECT_EQ(0, m_pFrame->DispatchMouse(MOUSE_LUP, 0, 1, 1));
    EXPECT_EQ(0, m_pFrame->DispatchMouse(MOUSE_RDOWN, 0, 1, 1));
    EXPECT_NE(nullptr, m_pFrame->m_mouseHandlers[0]);
    EXPECT_EQ(m_pFrame->m_mouseHandlers[0], m_pFrame->m_mouseHandlers[1]);
}

TEST_F(MainFrameInputTest, HoverRaisesOneTileAndAClickDiscardsOnlyOnTheOwnTurn)
{
    const int base = Hand(4)->m_nY;
    Mouse(MOUSE_MOVE, At(4));
    Settle();
    EXPECT_EQ(Hand(4), m_pFrame->m_pHotTile);
    EXPECT_EQ(base - TILE_LIFT_HEIGHT, Hand(4)->m_nY);
    Mouse(MOUSE_MOVE, At(6));
    Settle();
    EXPECT_EQ(Hand(6), m_pFrame->m_pHotTile);
    EXPECT_EQ(base, Hand(4)->m_nY);
    EXPECT_EQ(base - TILE_LIFT_HEIGHT, Hand(6)->m_nY);

    // A claim request (no own-turn flag) takes no discard.
    Request(ACTION_PUNG | ACTION_WIN);
    Mouse(MOUSE_LDOWN, At(6));
    EXPECT_TRUE(Sent(60).empty());

    // Open item windows and a pick under way keep the click too.
    Request(ACTION_TURN | ACTION_WIN, 9);
    m_pFrame->m_pItemMopai->ShowWindow(SW_SHOW);
    Mouse(MOUSE_LDOWN, At(6));
    m_pFrame->m_pItemMopai->ShowWindow(SW_HIDE);
    Items()->m_bSelecting = TRUE;
    Mouse(MOUSE_LDOWN, At(6));
    Items()->m_bSelecting = FALSE;
    EXPECT_TRUE(Sent(60).empty());

    m_pFrame->ShowButton(BTN_WIN, TRUE);
    Mouse(MOUSE_LDOWN, At(6));
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_DISCARD, { 0, 9, 0x201, 0 }), sent[0]);
    // The prompt ended: nothing raised, the buttons gone, the request forgotten, the hand as it was.
    EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
    EXPECT_FALSE(Visible(BTN_WIN));
    EXPECT_EQ(0, m_pGame->m_nRequestId);
    EXPECT_EQ(14, Own()->GetHandCount());
}

TEST_F(MainFrameInputTest, AnOnlookerRaisesAndDiscardsNothing)
{
    Request(ACTION_TURN);
    m_pApp->m_bWatcher = 1;
    Mouse(MOUSE_MOVE, At(2));
    Mouse(MOUSE_LDOWN, At(2));
    EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
    m_pApp->m_bWatcher = 0;
    EXPECT_TRUE(Sent(60).empty());
}

TEST_F(MainFrameInputTest, PlatesOfAClaimHoverTheLaterOfTwoAndSendTheirMeld)
{
    Request(ACTION_CHOW | ACTION_PUNG, 11);
    OfferMelds({ Meld(MELD_CHOW, { 0x301, 0x311, 0x321 }), Meld(MELD_PUNG, { 0x201, 0x201, 0x201 }) }, 0x201);
    EXPECT_EQ(2, m_pFrame->m_nPlates);
    EXPECT_TRUE(Visible(BTN_PASS));
    // The second plate laid over the first: the point on both hovers the second.
    CMeldChoiceBox* first = m_pFrame->m_pPlates[0];
    m_pFrame->m_pPlates[1]->MoveTo(first->m_nX + 4, first->m_nY + 4);
    Mouse(MOUSE_MOVE, { first->m_nX + 6, first->m_nY + 6 });
    EXPECT_EQ(1, m_pFrame->m_nHoverPlate);
    // Only the pung's tiles stay selectable.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Hand(i)->m_nCode == 0x201 ? 1 : 0, Hand(i)->m_bSelectable) << i;
    Mouse(MOUSE_MOVE, { 2, 2 });
    EXPECT_EQ(PLATE_NONE, m_pFrame->m_nHoverPlate);
    EXPECT_EQ(1, Hand(0)->m_bSelectable);

    // The first plate's corner outside the second.
    Mouse(MOUSE_MOVE, { first->m_nX + 1, first->m_nY + 1 });
    EXPECT_EQ(0, m_pFrame->m_nHoverPlate);
    Mouse(MOUSE_LDOWN, { first->m_nX + 1, first->m_nY + 1 });
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_CHOW, { 0, 11, 0x201, 0x301, 0x311, 0x321 }), sent[0]);
    EXPECT_EQ(0, m_pFrame->m_nPlates);
    EXPECT_EQ(PLATE_NONE, m_pFrame->m_nHoverPlate);
    EXPECT_FALSE(m_pFrame->m_pPlates[0]->m_bVisible);
    EXPECT_FALSE(Visible(BTN_PASS));
}

// The deal's end that comes after a request's plates or call choice leaves the request's
// handler in place: the plate still takes the click; after the answer it installs normal play.
TEST_F(MainFrameInputTest, TheDealsEndKeepsTheHandlerOfARequestMadeMeanwhile)
{
    const CMainFrame::MouseHandler normal = m_pFrame->m_mouseHandlers[0];
    Request(ACTION_PUNG, 8);
    OfferMelds({ Meld(MELD_PUNG, { 0x201, 0x201, 0x201 }) }, 0x201);
    const CMainFrame::MouseHandler meld = m_pFrame->m_mouseHandlers[0];
    ASSERT_NE(normal, meld);
    ::SendMessage(m_pFrame->m_hWnd, WM_DEAL_ENDED, 0, 0);
    EXPECT_EQ(meld, m_pFrame->m_mouseHandlers[0]);
    EXPECT_EQ(meld, m_pFrame->m_mouseHandlers[1]);
    Mouse(MOUSE_MOVE, PlateCentre(0));
    EXPECT_EQ(0, m_pFrame->m_nHoverPlate);
    Mouse(MOUSE_LDOWN, PlateCentre(0));
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_PUNG, { 0, 8, 0x201, 0x201, 0x201, 0x201 }), sent[0]);

    Request(ACTION_TURN | ACTION_CALL | ACTION_WIN, 9);
    m_pFrame->OnBtnCall();
    const CMainFrame::MouseHandler call = m_pFrame->m_mouseHandlers[0];
    ASSERT_NE(normal, call);
    ::SendMessage(m_pFrame->m_hWnd, WM_DEAL_ENDED, 0, 0);
    EXPECT_EQ(call, m_pFrame->m_mouseHandlers[0]);
    EXPECT_EQ(call, m_pFrame->m_mouseHandlers[4]);
    m_pFrame->OnBtnCall();
    // Without a request's prompt the deal's end installs normal play.
    m_pFrame->SetMouseHandler(nullptr, 0x7F);
    ::SendMessage(m_pFrame->m_hWnd, WM_DEAL_ENDED, 0, 0);
    EXPECT_EQ(normal, m_pFrame->m_mouseHandlers[0]);
    EXPECT_EQ(normal, m_pFrame->m_mouseHandlers[1]);
}

TEST_F(MainFrameInputTest, KongKindsFollowTheMeldsType)
{
    const struct {
        const char* what;
        int nType;
        int nFlags;
        int nKind;
    } cases[] = {
        { "concealed kong on the own turn", MELD_CONCEALED_KONG, ACTION_TURN | ACTION_KONG, 1 },
        { "added kong on the own turn", MELD_EXPOSED_KONG, ACTION_TURN | ACTION_KONG, 2 },
        { "kong of a discard", MELD_EXPOSED_KONG, ACTION_KONG, 0 },
    };
    for (const auto& c : cases) {
        Request(c.nFlags, 5);
        OfferMelds({ Meld(c.nType, { 0x401, 0x401, 0x401, 0x401 }) }, 0x401);
        m_pFrame->ChooseMeld(0);
        const std::vector<Bytes> sent = Sent();
        ASSERT_EQ(1u, sent.size()) << c.what;
        EXPECT_EQ(Golden(GAMEMSG_KONG, { 0, 5, 0x401, c.nKind, 0x401, 0x401, 0x401, 0x401 }), sent[0]) << c.what;
    }
    // A plate that is not shown sends nothing.
    Request(ACTION_KONG, 5);
    m_pFrame->ChooseMeld(3);
    EXPECT_TRUE(Sent(60).empty());
}

TEST_F(MainFrameInputTest, CallChoiceRaisesOnlyReadyDiscardsAndSendsTheCall)
{
    Configure(GAMEOPT_JUDGE_READY);
    Request(ACTION_TURN | ACTION_CALL | ACTION_WIN, 21);
    // A ready list already there (a win result keeps the judge out): discarding 0x411 is ready,
    // with nine winning tiles in no order.
    m_pGame->m_nWinResult = 0;
    ReadyInfo r {};
    r.discardCode = 0x411;
    r.count = 9;
    for (int i = 0; i < 9; ++i)
        r.wins[i] = { 0x10F + 0x10 * i, (i * 5) % 9 };
    m_pGame->m_vReadyInfo = { r };
    m_pFrame->ShowButton(BTN_WIN, TRUE);
    m_pFrame->ShowButton(BTN_CALL, TRUE);
    CheckDlgButton(m_pFrame->m_pCallSetup->m_hWnd, 1004, BST_CHECKED);

    m_pFrame->OnBtnCall();
    EXPECT_EQ(1, m_pFrame->m_bCallMode);
    EXPECT_FALSE(Visible(BTN_WIN));
    EXPECT_EQ(5, m_pFrame->m_buttons[BTN_CALL].m_nFirst[0]);
    ASSERT_EQ(1u, m_pGame->m_vReadyInfo.size());
    EXPECT_EQ(7, m_pGame->m_vReadyInfo[0].count);
    for (int i = 1; i < 7; ++i)
        EXPECT_GE(m_pGame->m_vReadyInfo[0].wins[i - 1].fanTotal, m_pGame->m_vReadyInfo[0].wins[i].fanTotal);

    // A tile whose discard leaves no ready hand raises nothing and forgets the raised one.
    Mouse(MOUSE_MOVE, At(13));
    EXPECT_EQ(Hand(13), m_pFrame->m_pHotTile);
    Mouse(MOUSE_MOVE, At(2));
    EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
    Settle();
    {
        CAnimLock lock(TableAnimations());
        EXPECT_EQ(Hand(2)->m_nY, Hand(13)->m_nY);
    }

    Mouse(MOUSE_MOVE, At(13));
    Settle();
    // The tiles that leave no ready hand are shaded: a fifth or more darker than the one that does.
    auto brightness = [&](int i) {
        RECT wr;
        m_pFrame->GetWindowRect(&wr);
        POINT pt;
        {
            CAnimLock lock(TableAnimations());
            pt = { wr.left + Hand(i)->m_nX + 6, wr.top + Hand(i)->m_nY + 64 };
        }
        const COLORREF c = host::display::ScreenPixel(pt.x, pt.y);
        return GetRValue(c) + GetGValue(c) + GetBValue(c);
    };
    for (int i : { 0, 2, 12 })
        EXPECT_LE(brightness(i) * 5, brightness(13) * 4) << i;
    host::display::SaveScreenPng((startup_test::OutputFolder() + "/table_call_choice.png").c_str());
    Mouse(MOUSE_LDOWN, At(13));
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_CALL, { 0, 21, 0x411, 1, 0, 0, 0 }), sent[0]);
    EXPECT_EQ(0, m_pFrame->m_bCallMode);
    EXPECT_EQ(0, m_pFrame->m_buttons[BTN_CALL].m_nFirst[0]);
    EXPECT_EQ(1, Hand(2)->m_bSelectable);
}

// With a win held the judge is not asked and the ready list stays empty: no tile may go with a
// call then, and a click on the hand sends nothing.
TEST_F(MainFrameInputTest, CallChoiceWithAnEmptyReadyListSelectsNoTile)
{
    Configure(GAMEOPT_JUDGE_READY);
    Request(ACTION_TURN | ACTION_CALL | ACTION_WIN, 22);
    m_pGame->m_nWinResult = 0;
    m_pGame->m_vReadyInfo.clear();
    m_pFrame->OnBtnCall();
    ASSERT_EQ(1, m_pFrame->m_bCallMode);
    for (int i = 0; Hand(i); ++i)
        EXPECT_EQ(0, Hand(i)->m_bSelectable) << i;
    Mouse(MOUSE_MOVE, At(13));
    EXPECT_EQ(nullptr, m_pFrame->m_pHotTile);
    Mouse(MOUSE_LDOWN, At(13));
    EXPECT_TRUE(Sent(60).empty());
}

TEST_F(MainFrameInputTest, CallChoiceLeftAgainGivesBackTheHandAndTheButtons)
{
    Request(ACTION_TURN | ACTION_CALL | ACTION_WIN, 4);
    m_pFrame->ShowButton(BTN_WIN, TRUE);
    m_pFrame->ShowButton(BTN_CALL, TRUE);
    m_pFrame->OnBtnCall();
    m_pFrame->OnBtnCall();
    EXPECT_EQ(0, m_pFrame->m_bCallMode);
    EXPECT_TRUE(Visible(BTN_WIN));
    // The pass was not offered on the own turn, and leaving call choice does not offer it.
    EXPECT_FALSE(Visible(BTN_PASS));
    EXPECT_EQ(0, m_pFrame->m_buttons[BTN_CALL].m_nFirst[0]);
    EXPECT_TRUE(Sent(60).empty());
    // On another seat's discard the call goes at once, without a discard.
    Request(ACTION_CALL | ACTION_PUNG, 6);
    m_pFrame->OnBtnCall();
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_CALL, { 0, 6, 0, 0, 0, 0, 0 }), sent[0]);
    // Without a request the button goes.
    m_pFrame->ShowButton(BTN_CALL, TRUE);
    m_pFrame->OnBtnCall();
    EXPECT_FALSE(Visible(BTN_CALL));
}

TEST_F(MainFrameInputTest, ARightClickPassesAndInCallChoiceAlsoLeavesIt)
{
    Request(ACTION_PUNG, 3);
    m_pFrame->ShowButton(BTN_PASS, TRUE);
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONDOWN, 0, MAKELPARAM(300, 300));
    std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_ACTION_REPLY, { 0, 3, 0 }, 0), sent[0]);

    // In call choice with the pass offered: the right click leaves call choice, then passes.
    Request(ACTION_TURN | ACTION_CALL, 8);
    m_pFrame->ShowButton(BTN_PASS, TRUE);
    m_pFrame->ShowButton(BTN_CALL, TRUE);
    m_pFrame->OnBtnCall();
    ASSERT_EQ(1, m_pFrame->m_bCallMode);
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONDOWN, 0, MAKELPARAM(300, 300));
    EXPECT_EQ(0, m_pFrame->m_bCallMode);
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_ACTION_REPLY, { 0, 8, 0 }, 0), sent[0]);

    // A disabled pass button takes no right click.
    Request(ACTION_PUNG, 2);
    m_pFrame->ShowButton(BTN_PASS, TRUE);
    m_pFrame->EnableButton(BTN_PASS, FALSE);
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONDOWN, 0, MAKELPARAM(300, 300));
    EXPECT_TRUE(Sent(60).empty());
}

TEST_F(MainFrameInputTest, ReleasesGoToTheItemWindowsFirst)
{
        m_pFrame->SetMouseHandler(
        static_cast<CMainFrame::MouseHandler>(&frame_test::RecordingFrame::RecordMouse), MOUSE_LUP | MOUSE_RUP | MOUSE_RDBLCLK);
    const LPARAM at = MAKELPARAM(200, 250);

    // Before the table's base information (no item windows) a left release does nothing.
    CWnd* yesno = m_pFrame->m_pItemYesno;
    CWnd* mopai = m_pFrame->m_pItemMopai;
    m_pFrame->m_pItemMopai = nullptr;
    ::SendMessage(m_pFrame->m_hWnd, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(m_pFrame->m_vMouseKinds.empty());
    EXPECT_TRUE(Items()->m_vClicks.empty());
    m_pFrame->m_pItemMopai = mopai;

    // An open item window takes the left release.
    mopai->ShowWindow(SW_SHOW);
    ::SendMessage(m_pFrame->m_hWnd, WM_LBUTTONUP, 0, at);
    mopai->ShowWindow(SW_HIDE);
    EXPECT_EQ(1u, Items()->m_vClicks.size());
    EXPECT_TRUE(m_pFrame->m_vMouseKinds.empty());
    ::SendMessage(m_pFrame->m_hWnd, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(std::vector<int>({ MOUSE_LUP }), m_pFrame->m_vMouseKinds);

    // With the yes/no window open a right release only closes it.
    yesno->ShowWindow(SW_SHOW);
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONUP, 0, at);
    EXPECT_FALSE(yesno->IsWindowVisible());
    EXPECT_EQ(std::vector<std::string>({ "dismiss " + std::to_string(GAMEWND_ITEM_YESNO) }), m_windows.m_vNotes);
    EXPECT_EQ(std::vector<int>({ MOUSE_LUP }), m_pFrame->m_vMouseKinds);

    // A seat pick: the right release on a marked seat clears it and ends the pick.
    Items()->m_bSelecting = TRUE;
    Items()->m_nKind = 1;
    const RECT avatar = m_pApp->m_themeMgr.Rect("MainWnd", "rcAvatar1");
    const LPARAM onSeat = MAKELPARAM(avatar.right, avatar.bottom); // the border counts
    ::SendMessage(m_pFrame->m_hWnd, WM_MOUSEMOVE, 0, onSeat);
    const int seat = 2; // screen position 1 with seat 0 at the bottom
    ASSERT_EQ(1, m_pFrame->GetScreenPos(seat));
    EXPECT_EQ(1, m_pFrame->m_aSeatMarked[1]);
    EXPECT_EQ(PANEL_ALPHA_HIGHLIGHT, m_pGame->GetClientPlayer(seat)->m_nPanelAlpha);
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONUP, 0, onSeat);
    EXPECT_EQ(0, m_pFrame->m_aSeatMarked[1]);
    EXPECT_NE(PANEL_ALPHA_HIGHLIGHT, m_pGame->GetClientPlayer(seat)->m_nPanelAlpha);
    EXPECT_EQ(1u, Items()->m_vCancels.size());
    EXPECT_EQ(std::vector<int>({ MOUSE_LUP }), m_pFrame->m_vMouseKinds);

    // The exchange panel closes on a right release; then releases reach the handlers again.
    m_pFrame->m_pExchangeWnd->ShowWindow(SW_SHOW);
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONUP, 0, at);
    EXPECT_FALSE(m_pFrame->m_pExchangeWnd->IsWindowVisible());
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONUP, 0, at);
    EXPECT_EQ(std::vector<int>({ MOUSE_LUP, MOUSE_RUP }), m_pFrame->m_vMouseKinds);
}

TEST_F(MainFrameInputTest, TheResyncGestureSendsTwelveZeroBytesAlsoForAnOnlooker)
{
        m_pFrame->SetMouseHandler(static_cast<CMainFrame::MouseHandler>(&frame_test::RecordingFrame::RecordMouse), MOUSE_RDBLCLK);
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONDBLCLK, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(Sent(60).empty());
    m_pApp->m_bWatcher = 1;
    ::SendMessage(m_pFrame->m_hWnd, WM_RBUTTONDBLCLK, MK_CONTROL, MAKELPARAM(10, 10));
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Golden(GAMEMSG_RESYNC, { 0, 0, 0 }), sent[0]);
    EXPECT_EQ(std::vector<int>({ MOUSE_RDBLCLK, MOUSE_RDBLCLK }), m_pFrame->m_vMouseKinds);
    EXPECT_TRUE(m_pApp->m_socket.IsDispatching());
}

TEST_F(MainFrameInputTest, ClearingThePromptKeepsTheRaisedTileAndEndsTheRequest)
{
    Request(ACTION_TURN | ACTION_KONG, 12);
    OfferMelds({ Meld(MELD_CONCEALED_KONG, { 0x401, 0x401, 0x401, 0x401 }) }, 0x401);
    m_pFrame->ShowButton(BTN_WIN, TRUE);
    Mouse(MOUSE_MOVE, At(1));
    ASSERT_EQ(Hand(1), m_pFrame->m_pHotTile);
    m_pFrame->ClearActionPrompt();
    EXPECT_EQ(Hand(1), m_pFrame->m_pHotTile);
    EXPECT_EQ(0, m_pFrame->m_nPlates);
    EXPECT_FALSE(Visible(BTN_WIN));
    EXPECT_EQ(0, m_pGame->m_nRequestId);
    EXPECT_TRUE(Sent(60).empty());
    // A seat pick's end lights the seat's panel as it was.
    m_pFrame->m_aSeatMarked[1] = 1;
    m_pFrame->SetHandDim(2, 1);
    EXPECT_EQ(0, m_pFrame->m_aSeatMarked[1]);
}

// The render thread draws plates, the call panel and the raised tile while the user-interface
// thread shows and clears them.
class MainFrameInputConcurrency : public MainFrameInputTest { };

TEST_F(MainFrameInputConcurrency, PlatesAndTheRaisedTileChangeUnderTheTablesLock)
{
    Configure(GAMEOPT_JUDGE_READY);
    m_pGame->m_nWinResult = 0;
    ReadyInfo r {};
    r.discardCode = 0x411;
    r.count = 2;
    for (int round = 0; round < 30; ++round) {
        Request(ACTION_TURN | ACTION_KONG | ACTION_CALL, round + 1);
        std::vector<ReadyInfo> list = { r };
        m_pGame->SetReadyList(&list);
        OfferMelds({ Meld(MELD_CONCEALED_KONG, { 0x401, 0x401, 0x401, 0x401 }),
                       Meld(MELD_PUNG, { 0x201, 0x201, 0x201 }) },
            0x201);
        Mouse(MOUSE_MOVE, PlateCentre(round % 2));
        m_pFrame->RedrawTable(LAYER_OVERLAY);
        m_pFrame->OnBtnCall();
        Mouse(MOUSE_MOVE, At(13));
        testing_zk::PumpFor(5);
        m_pFrame->ClearActionPrompt();
        m_pFrame->OnBtnCall();
        Mouse(MOUSE_MOVE, At(round % 13));
        testing_zk::PumpFor(5);
    }
    Request(ACTION_TURN, 99);
    Mouse(MOUSE_LDOWN, At(0));
    EXPECT_FALSE(Sent().empty());
}

// A person's clicks on the screen: the own discard, a chow and a pung on their plates, a ready
// declaration through the call button and the win button.
TEST_F(MainFrameInputTest, ClicksOnTheScreenAnswerTheServer)
{
    RECT frame;
    m_pFrame->GetWindowRect(&frame);
    auto click = [&](POINT pt) {
        host::display::InjectMouseMove(frame.left + pt.x, frame.top + pt.y);
        host::display::PumpUntilIdle();
        host::display::InjectClick(frame.left + pt.x, frame.top + pt.y);
        host::display::PumpUntilIdle();
    };
    auto button = [&](int i) {
        RECT rc;
        m_pFrame->m_buttons[i].GetWindowRect(&rc);
        host::display::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        host::display::PumpUntilIdle();
    };
    auto sentId = [&] {
        const std::vector<Bytes> sent = Sent();
        return sent.size() == 1 ? static_cast<DWORD>(IntAt(sent[0], 0)) : 0u;
    };

    Request(ACTION_TURN, 1);
    click(At(9));
    EXPECT_EQ(static_cast<DWORD>(GAMEMSG_DISCARD), sentId());

    Request(ACTION_CHOW | ACTION_PUNG, 2);
    OfferMelds({ Meld(MELD_CHOW, { 0x211, 0x221, 0x231 }), Meld(MELD_PUNG, { 0x201, 0x201, 0x201 }) }, 0x201);
    Mouse(MOUSE_MOVE, PlateCentre(1));
    Settle();
    host::display::SaveScreenPng((startup_test::OutputFolder() + "/table_meld_plates.png").c_str());
    click(PlateCentre(0));
    EXPECT_EQ(static_cast<DWORD>(GAMEMSG_CHOW), sentId());

    Request(ACTION_PUNG, 3);
    OfferMelds({ Meld(MELD_PUNG, { 0x201, 0x201, 0x201 }) }, 0x201);
    click(PlateCentre(0));
    EXPECT_EQ(static_cast<DWORD>(GAMEMSG_PUNG), sentId());

    Request(ACTION_TURN | ACTION_CALL, 4);
    m_pFrame->ShowButton(BTN_CALL, TRUE);
    button(BTN_CALL);
    ASSERT_EQ(1, m_pFrame->m_bCallMode);
    click(At(13));
    Settle();
    EXPECT_EQ(static_cast<DWORD>(GAMEMSG_CALL), sentId());

    Request(ACTION_TURN | ACTION_WIN, 5);
    m_pFrame->ShowButton(BTN_WIN, TRUE);
    button(BTN_WIN);
    EXPECT_EQ(static_cast<DWORD>(GAMEMSG_WIN), sentId());
}
