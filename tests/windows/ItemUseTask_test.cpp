// An item use walked through its steps: a seat pick sending at once, own tiles picked in the
// yes/no window, five picks and one taken out, the draw-again window's tries, the tile picker
// cancelled or overtaken, an onlooker's use, replies refused; and pictures of the item windows
// and of a light ball in flight.
#include "drawn_fixture.h"
#include "item_fixture.h"

#include "platform/SafeFormat.h"
#include "table/ThemeManager.h"

#include <gtest/gtest.h>

namespace {

using item_test::ItemTest;
using item_test::UseReply;
namespace dbl = item_double;

// The table drawn and presented: the render thread runs on the test clock.
void ShowTableOf(CMainFrame* pFrame)
{
    pFrame->RedrawTable(LAYER_BACKGROUND);
    for (int i = 0; i < 10; ++i) {
        host::display::AdvanceClock(40);
        host::display::PumpUntilIdle();
    }
}

TEST_F(ItemTest, ASeatPickOfOneSendsTheRequestAtOnce)
{
    StartUse(11004);
    Feed(UseReply(11004, 5, 0, -1, { { 1, 1 } }));
    ASSERT_TRUE(Item()->IsSelecting());
    EXPECT_EQ(1, Item()->GetCurrentKind());
    Click({ 2, 2 }); // no avatar
    EXPECT_TRUE(Sent().empty());
    Click(AvatarAt(m_pFrame->GetScreenPos(2)));
    const std::vector<frame_test::SentFrame> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("94 b0 00 00 5c 00 00 00 fc 2a 00 00 00 00 00 00 05 00 00 00 00 00 00 00 00 00 70 6c 61 79 65 72 30 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 6e 69 63 6b 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "01 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff",
        Hex(sent[0]));
    EXPECT_FALSE(Item()->IsSelecting());
    EXPECT_EQ(0, m_pFrame->m_aSeatMarked[m_pFrame->GetScreenPos(2)]);
}

TEST_F(ItemTest, TheYesNoWindowTakesOwnTilesUntilOK)
{
    DealOwn({ 0x111, 0x121, 0x131, 0x141 });
    StartUse(11002);
    Feed(UseReply(11002, 0, 1, 30, { { 3, 2 } }));
    ASSERT_TRUE(Yesno()->IsWindowVisible());
    EXPECT_EQ(2, Yesno()->m_nRequired);
    EXPECT_FALSE(Yesno()->m_btnOK.IsWindowEnabled());
    Click(HandAt(0));
    Click(HandAt(2));
    EXPECT_EQ(0x111, Yesno()->m_anCode[0]);
    EXPECT_EQ(0x131, Yesno()->m_anCode[1]);
    EXPECT_TRUE(Yesno()->m_btnOK.IsWindowEnabled());
    EXPECT_EQ(1, Own()->GetHandTile(2)->m_nMark);
    Click(HandAt(1)); // a third is not taken
    EXPECT_EQ(2, Item()->m_task.m_nPicks);
    EXPECT_TRUE(Sent().empty()); // a yes/no use waits for OK
    Click(HandAt(0));
    EXPECT_EQ(-1, Yesno()->m_anCode[0]);
    EXPECT_EQ(0, Own()->GetHandTile(0)->m_nMark);
    Click(HandAt(3));
    EXPECT_EQ(0x141, Yesno()->m_anCode[0]);

    Yesno()->SendMessage(WM_COMMAND, CItemDlgYesno::IDC_OK, 0);
    const std::vector<frame_test::SentFrame> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(GAMEMSG_ITEM_USE, sent[0].id);
    EXPECT_EQ(11002, sent[0].Word(0));
    EXPECT_EQ(0, sent[0].Word(15)); // the current step
    EXPECT_EQ(3, sent[0].Word(16)); // kind
    EXPECT_EQ(2, sent[0].Word(17)); // picks made
    EXPECT_EQ(0x131, sent[0].Word(18));
    EXPECT_EQ(0x141, sent[0].Word(19));
    EXPECT_FALSE(Yesno()->IsWindowVisible());
    EXPECT_FALSE(Item()->IsSelecting());
    EXPECT_EQ(0, Own()->GetHandTile(3)->m_nMark);
    EXPECT_EQ(0, Item()->m_nCurrentItem);

    // Cancel sends nothing and ends the item.
    StartUse(11002);
    Feed(UseReply(11002, 0, 1, 30, { { 3, 2 } }));
    Click(HandAt(1));
    ClearCalls();
    Yesno()->SendMessage(WM_COMMAND, CItemDlgYesno::IDC_CANCEL, 0);
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(std::vector<int>({ 18 }), Calls());
    EXPECT_EQ("11002,0", dbl::S().calls[0].strArgs);
    EXPECT_FALSE(Yesno()->IsWindowVisible());
    EXPECT_EQ(0, Own()->GetHandTile(1)->m_nMark);
}

TEST_F(ItemTest, OfFivePicksTheOneClickedAgainIsTakenOut)
{
    DealOwn({ 0x111, 0x121, 0x131, 0x141, 0x151, 0x161 });
    Feed(UseReply(11003, 0, 1, -1, { { 3, 5 } }));
    for (int i = 0; i < 5; ++i)
        Click(HandAt(i));
    const int* picks = Item()->m_task.m_aSteps[0].anPick;
    EXPECT_EQ(std::vector<int>({ 0x111, 0x121, 0x131, 0x141, 0x151 }), std::vector<int>(picks, picks + 5));
    Click(HandAt(5)); // full
    Click(HandAt(2));
    EXPECT_EQ(4, Item()->m_task.m_nPicks);
    EXPECT_EQ(std::vector<int>({ 0x111, 0x121, 0x141, 0x151, -1 }), std::vector<int>(picks, picks + 5));
    EXPECT_EQ(4, Yesno()->m_nPicks); // three shown, four counted
}

TEST_F(ItemTest, TheDrawAgainWindowSpendsItsTries)
{
    StartUse(11005);
    Feed(UseReply(11005, 7, 3, 20, {}));
    ASSERT_TRUE(Mopai()->IsWindowVisible());
    EXPECT_EQ(2, Mopai()->m_nTries);
    Mopai()->SendMessage(WM_COMMAND, CItemDlgMopai::IDC_AGAIN, 0);
    std::vector<frame_test::SentFrame> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("94 b0 00 00 40 00 00 00 fd 2a 00 00 00 00 00 00 07 00 00 00 00 00 00 00 00 00 70 6c 61 79 65 72 30 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 6e 69 63 6b 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00",
        Hex(sent[0]));
    EXPECT_TRUE(Mopai()->IsWindowVisible());
    // The server's result for the draw says the item stays: reported active at the last try.
    Feed(item_test::UseResult("player0", 0, 0, 11005, 0, 0, 0));
    EXPECT_EQ(0, Mopai()->m_nResultFlag);
    ClearCalls();
    Mopai()->SendMessage(WM_COMMAND, CItemDlgMopai::IDC_AGAIN, 0);
    EXPECT_EQ(1u, Sent().size());
    EXPECT_FALSE(Mopai()->IsWindowVisible());
    ASSERT_EQ(std::vector<int>({ 18 }), Calls());
    EXPECT_EQ("11005,1", dbl::S().calls[0].strArgs);
    EXPECT_EQ(1, Mopai()->m_nResultFlag);

    // Cancelled before any try: the use is abandoned.
    Feed(UseReply(11005, 7, 3, 20, {}));
    ClearCalls();
    Mopai()->Dismiss();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(std::vector<int>({ 18 }), Calls());
    EXPECT_EQ("11005,0", dbl::S().calls[0].strArgs);
}

TEST_F(ItemTest, TheTilePickerPicksCancelsOrIsOvertaken)
{
    static int s_answer = IDOK;
    static int s_code = 0;
    static decltype(this) s_test = nullptr;
    s_test = this;
    CItem::SetTilePicker([](const RECT& rc, int* code) {
        EXPECT_EQ(s_test->m_pApp->m_themeMgr.Rect("Item", "rcItemSelStone").left, rc.left);
        *code = s_code;
        return s_answer;
    });
    StartUse(11007);
    s_code = 0x420;
    Feed(UseReply(11007, 0, 0, -1, { { 7, 1 } }));
    std::vector<frame_test::SentFrame> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1, sent[0].Word(15));
    EXPECT_EQ(0x420, sent[0].Word(18));

    // Cancelled: the selection ends and the item is finished.
    s_answer = IDCANCEL;
    ClearCalls();
    Feed(UseReply(11007, 0, 0, -1, { { 7, 1 } }));
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(Item()->IsSelecting());
    ASSERT_EQ(std::vector<int>({ 18 }), Calls());
    EXPECT_EQ("11007,0", dbl::S().calls[0].strArgs);

    // A reply dispatched while the picker is open voids its pick.
    s_answer = IDOK;
    CItem::SetTilePicker([](const RECT&, int* code) {
        s_test->Feed(UseReply(11004, 0, 0, -1, { { 1, 1 } }));
        *code = 0x111;
        return IDOK;
    });
    Feed(UseReply(11007, 0, 0, -1, { { 7, 1 } }));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(1, Item()->GetCurrentKind());
    EXPECT_EQ(-1, Item()->m_task.m_aSteps[0].anPick[0]);
}

TEST_F(ItemTest, AnOnlookerCancelsAPickerStepAndNeverPicksOwnTiles)
{
    DealOwn({ 0x111, 0x121 });
    m_pApp->m_bWatcher = 1;
    static int s_runs = 0;
    CItem::SetTilePicker([](const RECT&, int*) { return ++s_runs, IDOK; });
    EXPECT_EQ(-1, Item()->UseReply([] {
        ItemUseStepsRecord r {};
        r.nItemId = 11007;
        r.nSteps = 1;
        r.aSteps[0] = { 7, 1, { -1, -1, -1, -1, -1 } };
        return r;
    }()));
    EXPECT_EQ(0, s_runs);
    EXPECT_FALSE(Item()->IsSelecting());
    Feed(UseReply(11003, 0, 0, -1, { { 3, 1 } }));
    ASSERT_TRUE(Item()->IsSelecting());
    EXPECT_FALSE(Item()->PickOwnTile(HandAt(0)));
    m_pApp->m_bWatcher = 0;
}

TEST_F(ItemTest, RepliesOfTooManyStepsOrPicksAreRefused)
{
    Feed(UseReply(11003, 0, 0, -1, { { 3, 6 } }));
    EXPECT_FALSE(Item()->IsSelecting());
    Feed(UseReply(11003, 0, 0, -1, { { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 } }));
    EXPECT_FALSE(Item()->IsSelecting());
    EXPECT_NE(std::string::npos, Log().find("【CItem::OnUseReply】item-use reply"));
    // A reply for someone else never reaches the task.
    Feed(UseReply(11003, 0, 0, -1, { { 1, 1 } }, "player1"));
    EXPECT_FALSE(Item()->IsSelecting());
    // Step prompts show in the prompt tip as each step begins.
    Feed(
        UseReply(11003, 0, 0, -1, { { 1, 1 }, { 1, 1 } }, "player0", std::string("选一家") + '\0' + "再选一家" + '\0'));
    EXPECT_STREQ("选一家", m_pFrame->m_pPromptTip->m_strText);
    Click(AvatarAt(m_pFrame->GetScreenPos(1)));
    EXPECT_STREQ("再选一家", m_pFrame->m_pPromptTip->m_strText);
    EXPECT_TRUE(m_pFrame->m_pPromptTip->IsWindowVisible());
    Click(AvatarAt(m_pFrame->GetScreenPos(3)));
    EXPECT_FALSE(m_pFrame->m_pPromptTip->IsWindowVisible());
    EXPECT_EQ(1u, Sent().size());
}

// The yes/no window with two of three tiles picked, the draw-again window with two tries of the
// item 11005, and the find window of the tile 0x251 with the values 3, 5, 7, 9 and 13.
class ItemWindowsTest : public ItemTest {
protected:
    void ShowTheThreeWindows()
    {
        DealOwn({ 0x111, 0x231, 0x421, 0x341 });
        Feed(UseReply(11002, 0, 1, 30, { { 3, 3 } }));
        Click(HandAt(1));
        Click(HandAt(2));
        Feed(UseReply(11005, 7, 3, 20, {}));
        Feed(tavktest::EncodeFrame(
            GAMEMSG_ITEM_FIND_INFO_REPLY, I32(0x250) + I32(3) + I32(5) + I32(7) + I32(9) + I32(13), 1));
    }
};

// The yes/no window with two picked tiles, the draw-again window and the find window side by
// side over the table, saved as a picture.
TEST_F(ItemWindowsTest, TheItemWindowsOnTheScreen)
{
    ShowTheThreeWindows();
    ASSERT_TRUE(Yesno()->IsWindowVisible());
    ASSERT_TRUE(Mopai()->IsWindowVisible());
    ASSERT_TRUE(FindInfo()->IsWindowVisible());
    EXPECT_EQ(20, FindInfo()->m_nCountdown);
    // The find window shows the tile after the record's first value, and the five values after it.
    ASSERT_NE(nullptr, FindInfo()->m_pTile);
    EXPECT_EQ(0x251, FindInfo()->m_pTile->m_nCode);
    EXPECT_EQ((std::vector<int> { 3, 5, 7, 9, 13 }),
        std::vector<int>(FindInfo()->m_anValue, FindInfo()->m_anValue + CItemFindInfo::VALUES));
    EXPECT_EQ(2, Mopai()->m_nTries);
    // Three windows share the table's middle: spread them out for the picture.
    RECT yr;
    Yesno()->GetWindowRect(&yr);
    const int w = yr.right - yr.left;
    Yesno()->SetWindowPos(nullptr, 40, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Mopai()->SetWindowPos(nullptr, 60 + w, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FindInfo()->SetWindowPos(nullptr, 80 + 2 * w, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (CWnd* wnd : { static_cast<CWnd*>(Yesno()), static_cast<CWnd*>(Mopai()), static_cast<CWnd*>(FindInfo()) })
        wnd->Invalidate(FALSE);
    ShowTableOf(m_pFrame.get());
    // The screen shows each window's back buffer; the picked tiles differ from the background.
    const POINT tile = m_pApp->m_themeMgr.Point("ItemDlgYesNo", "ptTile1");
    EXPECT_EQ(::GetPixel(Yesno()->m_back.GetDC(), tile.x + 10, tile.y + 10),
        host::display::ScreenPixel(40 + tile.x + 10, 200 + tile.y + 10));
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/item_windows.png").c_str()));
}

// The three windows' numbers in the item face (22 high, light, face 13232) at their points, each
// against the number drawn alone on the window's picture: the picks still to make, the tries
// left, the find window's value of every other seat at that seat's side, the own place's value
// and the seconds left.
TEST_F(ItemWindowsTest, TheItemWindowsShowTheirNumbersAtTheirPoints)
{
    ShowTheThreeWindows();
    ASSERT_TRUE(FindInfo()->IsWindowVisible());
    CFont face;
    face.CreateFont(22, 0, 0, 0, 300, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, DEFAULT_PITCH, LoadResourceText(13232));
    CThemeManager& theme = m_pApp->m_themeMgr;
    auto shows = [&](CItemWnd* w, const char* picture, const char* section, const char* key, int value, COLORREF cr) {
        CString text;
        text.Format("%d", value);
        const POINT at = theme.Point(section, key);
        return drawn_test::Differs(theme, m_pFrame->GetGameView()->GetAnimationTable(), w->m_back.GetDC(), picture,
            drawn_test::TextPlace(face.m_hObject, at, text),
            [&](HDC dc) { drawn_test::TextAt(dc, face.m_hObject, at, text, cr); });
    };
    EXPECT_EQ(0, shows(Yesno(), "ItemDlgYesno.bmp", "ItemDlgYesNo", "ptBuffer", 1, CItemWnd::kNumberColour));
    EXPECT_EQ(0, shows(Mopai(), "ItemDlgMopai.bmp", "ItemDlgMoPai", "ptBuffer", 2, CItemWnd::kNumberColour));
    const int own = CMahJongApp::GetOwnSeat();
    for (int s = 0; s < 4; ++s) {
        if (s == own)
            continue;
        char key[16];
        std::snprintf(key, sizeof key, "ptCount%d", m_pFrame->GetScreenPos(s));
        EXPECT_EQ(0, shows(FindInfo(), "ItemFindWnd.bmp", "ItemFindInfo", key, 3 + 2 * s, CItemFindInfo::kValueColour))
            << s;
    }
    EXPECT_EQ(0, shows(FindInfo(), "ItemFindWnd.bmp", "ItemFindInfo", "ptCount3", 13, CItemFindInfo::kValueColour));
    EXPECT_EQ(0, shows(FindInfo(), "ItemFindWnd.bmp", "ItemFindInfo", "ptTime", 20, CItemWnd::kNumberColour));
    // The two picked tiles are painted over the yes/no window's picture.
    for (int i = 0; i < 2; ++i) {
        const CMahjongClientTile* t = Yesno()->m_apTile[i];
        ASSERT_NE(nullptr, t);
        const RECT rc { t->m_nX, t->m_nY, t->m_nX + t->m_nCx, t->m_nY + t->m_nCy };
        EXPECT_GT(drawn_test::Differs(theme, m_pFrame->GetGameView()->GetAnimationTable(), Yesno()->m_back.GetDC(),
                      "ItemDlgYesno.bmp", rc, [](HDC) {}),
            t->m_nCx * t->m_nCy / 4)
            << i;
    }
}

TEST_F(ItemTest, ALightBallInFlight)
{
    dbl::S().strItemText = "flash";
    Feed(item_test::UseResult("player1", 1, 3, 60000, 0));
    CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
    int id = 0;
    UINT frames = 0;
    AnimEntry flight {};
    {
        CAnimLock lock(table);
        for (int i = 0; i < table->GetCount(); ++i)
            if (table->GetAt(i)->nKind == ANIMKIND_ITEM_FLIGHT) {
                id = table->GetAt(i)->nId;
                frames = table->GetAt(i)->nFrames;
            }
        ASSERT_NE(0, id);
        ASSERT_GT(frames, 2u);
        // Halfway, held there for the picture.
        AnimEntry* e = table->FindById(id);
        e->nFrame = frames / 2 + 1;
        table->SetState(id, ANIMSTATE_PAUSED);
        flight = *e;
    }
    // The flight's frame drawn by the item service over the felt, shown in a window of the
    // table's size in front of it.
    CBackBuffer back;
    ASSERT_EQ(CBackBuffer::OK, back.Create(1024, 768));
    HBRUSH felt = ::CreateSolidBrush(RGB(20, 90, 50));
    const RECT all { 0, 0, 1024, 768 };
    ::FillRect(back.GetDC(), &all, felt);
    ::DeleteObject(felt);
    Item()->Draw(back.GetDC(), &flight);
    // The ball lies between the two avatars' middles.
    const RECT from
        = m_pApp->m_themeMgr.Rect("MainWnd", ("rcAvatar" + std::to_string(m_pFrame->GetScreenPos(1))).c_str());
    const RECT to
        = m_pApp->m_themeMgr.Rect("MainWnd", ("rcAvatar" + std::to_string(m_pFrame->GetScreenPos(3))).c_str());
    const int f = static_cast<int>(frames / 2);
    const int x = (from.left + from.right) / 2 + (to.left - from.left) * f / static_cast<int>(frames);
    const int y = (from.top + from.bottom) / 2 + (to.top - from.top) * f / static_cast<int>(frames);
    int lit = 0;
    for (int dy = 0; dy < 32; ++dy)
        for (int dx = 0; dx < 32; ++dx) {
            const COLORREF c = ::GetPixel(back.GetDC(), x + dx, y + dy);
            lit += GetRValue(c) + GetGValue(c) + GetBValue(c) > 450;
        }
    EXPECT_GT(lit, 20);
    static HDC s_shown = nullptr;
    s_shown = back.GetDC();
    WNDCLASS wc {};
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg != WM_PAINT)
            return DefWindowProc(h, msg, w, l);
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(h, &ps);
        ::BitBlt(dc, 0, 0, 1024, 768, s_shown, 0, 0, SRCCOPY);
        ::EndPaint(h, &ps);
        return 0;
    };
    wc.lpszClassName = "ItemFlightPicture";
    RegisterClass(&wc);
    HWND shown = CreateWindowEx(
        0, "ItemFlightPicture", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, shown);
    ::InvalidateRect(shown, nullptr, FALSE);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(host::display::SaveScreenPng((startup_test::OutputFolder() + "/item_light_ball.png").c_str()));
    ::DestroyWindow(shown);
    // A flight of no frames draws nothing.
    AnimEntry none {};
    none.nKind = ANIMKIND_ITEM_FLIGHT;
    none.nFrames = 0;
    HDC dc = ::CreateCompatibleDC(nullptr);
    Item()->Draw(dc, &none);
    ::DeleteDC(dc);
}

} // namespace
