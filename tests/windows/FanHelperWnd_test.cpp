// The fan calculator: loading and building the hand, its menus and picker, the options, the
// evaluation against the game's own judge, and a withdrawal while the picker is open.
#include "dialogs_fixture.h"
#include "drawn_fixture.h"

#include "host/display/desktop.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/dc.h"
#include "host/user/menu.h"
#include "platform/MessageBox.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"
#include "table/GameMsg.h"
#include "windows/FanHelperWnd.h"
#include "windows/SkinScrollBar.h"
#include "windows/TilePickerDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using dialogs_test::DialogsTest;

// The game's judge with its calls counted; an evaluation of its own when one is given.
class CCountingJudge : public CMahJongJudge {
public:
    CCountingJudge()
        : CMahJongJudge(0)
    {
        Init();
    }
    int Evaluate(HandInfo* pHand, EvalResult* pResult) override
    {
        ++m_nCalls;
        m_last = *pHand;
        if (m_bFake) {
            *pResult = m_fake;
            return 0;
        }
        return CMahJongJudge::Evaluate(pHand, pResult);
    }
    int m_nCalls = 0;
    HandInfo m_last {};
    BOOL m_bFake = FALSE;
    EvalResult m_fake {};
};

class FanHelperTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        MakeFrameWithGame();
        Game()->Reset();
        delete Game()->m_pJudge;
        m_pJudge = new CCountingJudge;
        Game()->m_pJudge = m_pJudge;
        m_pFrame->m_pFanHelper = GetGameWindows()->Create(GAMEWND_FANHELPER, m_pFrame.get());
        ASSERT_NE(nullptr, Calc());
    }
    CMahjongClientObj* Game() { return m_pFrame->GetMahJongObj(); }
    CMahJongPlayer* Own() { return Game()->GetPlayer(0); }
    CFanHelperWnd* Calc() { return dynamic_cast<CFanHelperWnd*>(m_pFrame->m_pFanHelper); }
    CMahJongTile* Tile(int nCode)
    {
        CMahJongTile* t = Game()->m_apTile[m_nNext++];
        t->SetCode(nCode);
        return t;
    }
    // The own hand of these codes (and melds of these types and codes), loaded by the calculator.
    void Load(
        const std::vector<int>& hand, const std::vector<std::pair<int, std::vector<int>>>& melds = {}, int nWild = 0)
    {
        Own()->Reset();
        m_nNext = 0;
        Game()->m_nWildCode = nWild;
        m_pJudge->SetWildTile(nWild, 0);
        for (const auto& [type, codes] : melds) {
            std::vector<CMahJongTile*> tiles;
            for (int c : codes)
                tiles.push_back(Tile(c));
            Own()->AddMeld(type, tiles.data(), static_cast<int>(tiles.size()));
        }
        for (int c : hand)
            Own()->AddToHand(Tile(c));
        Calc()->ResetHand();
    }
    std::vector<int> HandCodes()
    {
        std::vector<int> v;
        for (int i = 0; i < Calc()->m_nHandCount; ++i)
            v.push_back(Calc()->m_aHand[i].code);
        return v;
    }
    // Every calculator tile of a kind has its own copy, 1 to 4; no kind count leaves 0 to 4. The
    // appended wild tile, counted in no kind, keeps the table's code.
    void ExpectDistinctCopies()
    {
        std::map<int, std::set<int>> copies;
        std::map<int, int> tiles;
        auto note = [&](const TileInfo& t) {
            if (t.code == 0 || CFanHelperWnd::KindIndex(t) < 0 || t.code == Calc()->m_nUncountedCode)
                return;
            const int copy = t.code & 0xF;
            EXPECT_GE(copy, 1) << std::hex << t.code;
            EXPECT_LE(copy, 4) << std::hex << t.code;
            copies[t.code & 0xFF0].insert(copy);
            ++tiles[t.code & 0xFF0];
        };
        for (int i = 0; i < Calc()->m_nHandCount; ++i)
            note(Calc()->m_aHand[i]);
        for (int i = 0; i < Calc()->m_nMeldCount; ++i)
            for (const TileInfo& t : Calc()->m_aMelds[i].tiles)
                note(t);
        for (const auto& [kind, n] : tiles)
            EXPECT_EQ(static_cast<size_t>(n), copies[kind].size()) << std::hex << kind;
        for (int n : Calc()->m_anKindCount) {
            EXPECT_GE(n, 0);
            EXPECT_LE(n, 4);
        }
    }
    // A client point of the calculator on the screen.
    POINT Screen(int x, int y)
    {
        POINT pt { x, y };
        Calc()->ClientToScreen(&pt);
        return pt;
    }
    POINT TilePoint(int i) const
    {
        const CFanHelperWnd* c = const_cast<FanHelperTest*>(this)->Calc();
        return { c->m_rcHandTiles.left + 20 * i + 10, c->m_rcHand.top + 16 };
    }
    void Show() { GetGameWindows()->ShowFanHelperAtLayout(Calc()); }
    // The calculator's back-buffer pixel.
    COLORREF Back(int x, int y) { return GetPixel(Calc()->m_back.GetDC(), x, y); }
    // A pixel of a theme picture.
    COLORREF Picture(const char* name, int x, int y)
    {
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, m_pApp->m_themeMgr.GetBitmap(name));
        const COLORREF c = GetPixel(mem, x, y);
        SelectObject(mem, old);
        DeleteDC(mem);
        return c;
    }
    // The open tile picker, or null.
    static CTilePickerDlg* OpenPicker()
    {
        HWND h = ::GetActiveWindow();
        auto* dlg = dynamic_cast<CTilePickerDlg*>(CWnd::FromHandlePermanent(h));
        return dlg && dlg->IsWindowVisible() ? dlg : nullptr;
    }

    // Once the picker is open: the step first, then a click at that point of the picker.
    static void ClickPickerWhenOpen(int dx, int dy, std::function<void(CTilePickerDlg*)> step = {})
    {
        dialogs_test::PollUntil([=] {
            CTilePickerDlg* p = OpenPicker();
            if (!p)
                return false;
            if (step)
                step(p);
            RECT rc;
            p->GetWindowRect(&rc);
            host::display::InjectClick(rc.left + dx, rc.top + dy);
            return true;
        });
    }

    CCountingJudge* m_pJudge = nullptr;
    int m_nNext = 0;
};

// The option flags' slot of a box: 157, 156, 154, 155, 158.
int OptionSlot(UINT nId)
{
    static const UINT kOrder[5] = { 157, 156, 154, 155, 158 };
    for (int i = 0; i < 5; ++i)
        if (kOrder[i] == nId)
            return i;
    return -1;
}

const std::vector<int> kThirteen
    = { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401 };

// A 13-tile hand in a game with a wild tile shows 14, the last the wild tile with its overlay,
// counted in no kind.
TEST_F(FanHelperTest, AShortHandGetsTheWildTileWithItsOverlay)
{
    Load(kThirteen, {}, 0x130);
    ASSERT_EQ(14, Calc()->m_nHandCount);
    EXPECT_EQ(0x130, Calc()->m_aHand[13].code);
    EXPECT_EQ(1, Calc()->m_aHand[13].type);
    EXPECT_EQ(3, Calc()->m_aHand[13].rank);
    EXPECT_EQ(0, Calc()->GetKindCount(1, 3));
    EXPECT_EQ(3, Calc()->GetKindCount(3, 0));
    // The last tile stands 265 pixels on, its face blended with the overlay.
    const int x = Calc()->m_rcHand.left + 265, y = Calc()->m_rcHand.top;
    const COLORREF face = Picture("FanHelperTile.bmp", 3 * 20 + 10, 1 * 24 + 4);
    EXPECT_NE(face, Back(x + 10, y + 8 + 4));
    Game()->m_nWildCode = 0;
    Calc()->ApplyTheme();
    EXPECT_EQ(face, Back(x + 10, y + 8 + 4));
    // Without a wild tile in the game the place is empty, drawn as a back; a hand of 3k + 2 gets
    // nothing.
    Load(kThirteen, {}, 0);
    ASSERT_EQ(14, Calc()->m_nHandCount);
    EXPECT_EQ(0, Calc()->m_aHand[13].code);
    EXPECT_EQ(Picture("FanHelperTile.bmp", 8 * 20 + 10, 4 * 24 + 4), Back(x + 10, y + 8 + 4));
    std::vector<int> fourteen = kThirteen;
    fourteen.push_back(0x402);
    Load(fourteen, {}, 0x130);
    EXPECT_EQ(14, Calc()->m_nHandCount);
    EXPECT_EQ(0x402, Calc()->m_aHand[13].code);
}

// The frame's calculator button shows the calculator and hides itself.
TEST_F(FanHelperTest, TheFramesButtonShowsTheCalculator)
{
    Calc()->ShowWindow(SW_HIDE);
    m_pFrame->ShowFanHelperButton(SW_SHOW);
    m_pFrame->SendMessage(WM_COMMAND, kFirstButtonId + BTN_FAN_HELPER);
    EXPECT_TRUE(Calc()->IsWindowVisible());
    EXPECT_FALSE(m_pFrame->m_buttons[BTN_FAN_HELPER].IsWindowVisible());
}

// Picking a fifth copy of a kind is refused with its box and changes nothing; a click past the
// 14th place opens the picker to its left and replaces the last tile.
TEST_F(FanHelperTest, ThePickerReplacesATileButNeverAFifthCopy)
{
    Load({ 0x001, 0x002, 0x003, 0x004, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311 });
    Show();
    ASSERT_EQ(14, Calc()->m_nHandCount);
    CMessageBoxRecorder rec;
    const std::vector<int> before = HandCodes();
    // The face of the first suit's rank 0 at the picker's top-left.
    ClickPickerWhenOpen(5, 5);
    const POINT at = Screen(TilePoint(6).x, TilePoint(6).y);
    host::display::InjectClick(at.x, at.y);
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return !rec.boxes.empty(); }));
    EXPECT_EQ("同样的牌不能超过四张", rec.boxes[0].text);
    EXPECT_EQ(before, HandCodes());

    // More than 260 pixels right of the hand tiles' left edge is the last tile; the picker opens
    // with its right edge at the click, its bottom on the hand.
    const CFanHelperWnd* c = Calc();
    EXPECT_EQ(13, c->HitHandTile(c->m_rcHandTiles.left + 261));
    EXPECT_EQ(13, c->HitHandTile(c->m_rcHandTiles.left + 285));
    EXPECT_EQ(12, c->HitHandTile(c->m_rcHandTiles.left + 259));
    RECT placed {};
    // The third dragon, at the honour row's last face.
    ClickPickerWhenOpen(130, 80, [&](CTilePickerDlg* p) { p->GetWindowRect(&placed); });
    const POINT far = Screen(c->m_rcHandTiles.left + 270, c->m_rcHand.top + 10);
    host::display::InjectClick(far.x, far.y);
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return Calc()->m_aHand[13].code == 0x421; }));
    EXPECT_EQ(far.x - 179, placed.left);
    EXPECT_EQ(Screen(0, c->m_rcHand.top).y, placed.bottom);
    EXPECT_EQ(95, placed.bottom - placed.top);
    EXPECT_EQ(1, Calc()->GetKindCount(4, 2));
    EXPECT_EQ(0, Calc()->GetKindCount(3, 1));
    ExpectDistinctCopies();
}

// The picker opens 179 x 95 with its bottom on the hand's top: from the click rightwards for a
// click less than 140 pixels into the hand, leftwards from it beyond.
TEST_F(FanHelperTest, ThePickerOpensAboveTheHandBesideTheClick)
{
    Load({ 0x001, 0x002, 0x003, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311, 0x321 });
    Show();
    const CFanHelperWnd* c = Calc();
    ASSERT_EQ(c->m_rcHand.left, c->m_rcHandTiles.left) << "no meld yet";
    for (const int dx : { 0, 75, 139, 140, 210 }) {
        RECT placed {};
        // A click past the honour row's last face closes it.
        ClickPickerWhenOpen(150, 80, [&](CTilePickerDlg* p) { p->GetWindowRect(&placed); });
        const POINT at = Screen(c->m_rcHand.left + dx, c->m_rcHand.top + 12);
        host::display::InjectClick(at.x, at.y);
        ASSERT_TRUE(testing_zk::PumpUntil([&] { return placed.right != 0 && !OpenPicker(); })) << dx;
        EXPECT_EQ(dx < 140 ? at.x : at.x - 179, placed.left) << dx;
        EXPECT_EQ(179, placed.right - placed.left) << dx;
        EXPECT_EQ(Screen(0, c->m_rcHand.top).y, placed.bottom) << dx;
        EXPECT_EQ(95, placed.bottom - placed.top) << dx;
    }
}

// Over a run of picks the copies of every kind stay 1 to 4 and distinct, and the counts within
// 0 to 4, whatever the picked face.
TEST_F(FanHelperTest, CopiesStayDistinctOverARunOfPicks)
{
    Load(kThirteen, {}, 0x230);
    std::mt19937 random(1234);
    for (int step = 0; step < 400; ++step) {
        PickedTile t;
        t.nType = static_cast<int>(random() % 5);
        t.nRank = static_cast<int>(random() % (t.nType == 3 ? 4 : t.nType == 4 ? 3 : 9));
        t.nCode = (t.nType * 16 + t.nRank) * 16 + (t.nType < 3 ? 1 : 0);
        BOOL fifth = FALSE;
        const int index = static_cast<int>(random() % static_cast<unsigned>(Calc()->m_nHandCount));
        const BOOL replaced = Calc()->ReplaceTile(index, t, &fifth);
        EXPECT_NE(replaced, fifth) << step;
        if (step % 40 == 0 && Calc()->MenuItemsFor(0) & CFanHelperWnd::MENU_CONCEALED_KONG)
            Calc()->BuildMeld(ID_FANHELPER_CONCEALED_KONG);
        ExpectDistinctCopies();
    }
}

// A right click on a pung of the wild kind offers only the concealed kong, drawn as three backs
// with its fourth tile face up above them.
TEST_F(FanHelperTest, AWildPungOffersOnlyTheConcealedKong)
{
    Load({ 0x131, 0x132, 0x133, 0x001, 0x011, 0x021, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401 }, {}, 0x130);
    Show();
    ASSERT_EQ(0x131, Calc()->m_aHand[0].code);
    EXPECT_EQ(static_cast<UINT>(CFanHelperWnd::MENU_CONCEALED_KONG), Calc()->MenuItemsFor(0));
    bool offered = false;
    dialogs_test::PollUntil([&] {
        if (!host::user::GetOpenMenuWindow())
            return false;
        host::display::PumpUntilIdle();
        EXPECT_TRUE(host::display::SaveScreenPng(Shot("fanhelper_menu.png").c_str()));
        offered = !host::user::ChooseOpenMenuItem(ID_FANHELPER_CHOW)
            && !host::user::ChooseOpenMenuItem(ID_FANHELPER_PUNG) && !host::user::ChooseOpenMenuItem(ID_FANHELPER_KONG);
        EXPECT_TRUE(host::user::ChooseOpenMenuItem(ID_FANHELPER_CONCEALED_KONG));
        return true;
    });
    const POINT at = Screen(TilePoint(0).x, TilePoint(0).y);
    host::display::InjectClick(at.x, at.y, 1);
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return Calc()->m_nMeldCount == 1; }));
    EXPECT_TRUE(offered);
    const MeldInfo& kong = Calc()->m_aMelds[0];
    EXPECT_EQ(MELD_CONCEALED_KONG, kong.type);
    EXPECT_EQ(0x134, kong.tiles[3].code);
    EXPECT_EQ(11, Calc()->m_nHandCount);
    const int x = Calc()->m_rcHand.left, y = Calc()->m_rcHand.top;
    const COLORREF back = Picture("FanHelperTile.bmp", 8 * 20 + 10, 4 * 24 + 12);
    // The fourth tile lies over the middle back.
    EXPECT_EQ(back, Back(x + 10, y + 12));
    EXPECT_EQ(back, Back(x + 40 + 10, y + 12));
    EXPECT_NE(back, Back(x + 20 + 10, y - 9 + 12));
}

// A pung built from the menu leaves the hand; a right click on its place dissolves it, and its
// tiles return sorted.
TEST_F(FanHelperTest, APungIsBuiltAndDissolved)
{
    Load({ 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x211, 0x212, 0x213, 0x301, 0x302, 0x303, 0x401 });
    Show();
    std::vector<int> codes = HandCodes();
    ASSERT_EQ(0x211, codes[6]);
    EXPECT_TRUE(Calc()->MenuItemsFor(6) & CFanHelperWnd::MENU_PUNG);
    Calc()->SendMessage(WM_COMMAND, ID_FANHELPER_PUNG);
    ASSERT_EQ(1, Calc()->m_nMeldCount);
    EXPECT_EQ(MELD_PUNG, Calc()->m_aMelds[0].type);
    EXPECT_EQ(11, Calc()->m_nHandCount);
    EXPECT_EQ(Calc()->m_rcHand.left + 63, Calc()->m_rcHandTiles.left);

    const POINT at = Screen(Calc()->m_rcHand.left + 30, Calc()->m_rcHand.top + 16);
    host::display::InjectClick(at.x, at.y, 1);
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return Calc()->m_nMeldCount == 0; }));
    EXPECT_EQ(14, Calc()->m_nHandCount);
    EXPECT_EQ(Calc()->m_rcHand.left, Calc()->m_rcHandTiles.left);
    codes = HandCodes();
    for (size_t k = 1; k < codes.size(); ++k)
        EXPECT_LE(codes[k - 1] & 0xFF0, codes[k] & 0xFF0) << k;
    ExpectDistinctCopies();
}

// The options clear each other as their table says; the ready flag goes with them until a meld
// is built.
TEST_F(FanHelperTest, OptionsAndTheReadyFlag)
{
    struct Case {
        std::vector<UINT> clicks;
        int flags;
    } cases[] = {
        { { 154, 155 }, WIN_WALL_EXHAUSTED },
        { { 157, 154 }, WIN_SELF_DRAWN },
        { { 156, 158 }, WIN_ROB_KONG },
        { { 158, 156 }, WIN_LAST_OF_KIND },
        { { 157, 156 }, WIN_OWN_KONG | WIN_LAST_OF_KIND },
        { { 154, 154 }, 0 },
    };
    std::vector<int> fourteen = kThirteen;
    fourteen.push_back(0x402);
    Load(fourteen);
    Show();
    for (const Case& c : cases) {
        for (UINT id : c.clicks)
            Calc()->SendMessage(WM_COMMAND, id);
        EXPECT_EQ(c.flags, Calc()->GetWinFlags()) << c.clicks[0] << "," << c.clicks[1];
        for (int k = 0; k < 5; ++k) {
            const UINT id = 154 + k;
            const bool set = Calc()->m_anOption[OptionSlot(id)] != 0;
            EXPECT_EQ(set, IsDlgButtonChecked(Calc()->m_hWnd, static_cast<int>(id)) == BST_CHECKED) << id;
        }
        for (UINT id = 154; id <= 158; ++id)
            if (IsDlgButtonChecked(Calc()->m_hWnd, static_cast<int>(id)) == BST_CHECKED)
                Calc()->SendMessage(WM_COMMAND, id);
    }
    Own()->m_nReadyState = 1;
    Calc()->SendMessage(WM_COMMAND, 154);
    Calc()->SendMessage(WM_COMMAND, 151);
    EXPECT_EQ(WIN_SELF_DRAWN | WIN_READY, m_pJudge->m_last.winFlags);
    ASSERT_TRUE(Calc()->MenuItemsFor(0) & CFanHelperWnd::MENU_CHOW);
    Calc()->SendMessage(WM_COMMAND, ID_FANHELPER_CHOW);
    ASSERT_EQ(1, Calc()->m_nMeldCount);
    Calc()->SendMessage(WM_COMMAND, 151);
    EXPECT_EQ(WIN_SELF_DRAWN, m_pJudge->m_last.winFlags);
}

// A flower among the hand tiles, an empty place or more tiles than the record holds: "没有和牌"
// without the judge.
TEST_F(FanHelperTest, AHandTheJudgeCannotTakeShowsNoWin)
{
    const COLORREF green = RGB(0, 255, 0);
    auto greenInResult = [&] {
        const RECT rc = m_pApp->m_themeMgr.Rect("FanHelper", "rcResult");
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                if (Back(x, y) == 0x00FF00 || Back(x, y) == green)
                    return true;
        return false;
    };
    Load({ 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x501, 0x401 });
    Calc()->SendMessage(WM_COMMAND, 151);
    EXPECT_EQ(0, m_pJudge->m_nCalls);
    EXPECT_TRUE(greenInResult());

    Load(kThirteen, {}, 0); // the empty place of a game without a wild tile
    Calc()->OnBtnClearResult();
    EXPECT_FALSE(greenInResult());
    Calc()->SendMessage(WM_COMMAND, 151);
    EXPECT_EQ(0, m_pJudge->m_nCalls);
    EXPECT_TRUE(greenInResult());

    Load({});
    Calc()->m_nHandCount = 18;
    for (int i = 0; i < 18; ++i)
        Calc()->m_aHand[i] = TileInfo { 0x001 + 0x10 * (i % 9), 0, i % 9 };
    HandInfo hand;
    EXPECT_FALSE(Calc()->MakeHandInfo(&hand));
    Calc()->SendMessage(WM_COMMAND, 151);
    EXPECT_EQ(0, m_pJudge->m_nCalls);
}

// Eleven fans: four rows of two, a bar of positions 0 to 2 that shows the lines from twice its
// position, and a total that scrolling leaves alone.
TEST_F(FanHelperTest, ElevenFansScrollTwoToARow)
{
    Load({ 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302, 0x303, 0x401, 0x402 });
    // Fans that list no tiles, one line each.
    static const int kIds[] = { 47, 48, 50, 51, 54, 55, 57, 58, 62, 75, 76 };
    m_pJudge->m_bFake = TRUE;
    for (int id : kIds)
        m_pJudge->m_fake.fanCount[id] = 1;
    m_pJudge->m_fake.fanTotal = 66;
    std::vector<FanRecord> direct;
    Game()->GetFanRecords(&m_pJudge->m_fake, &direct);
    ASSERT_EQ(11u, direct.size());
    Show();
    Calc()->SendMessage(WM_COMMAND, 151);
    EXPECT_EQ(1, m_pJudge->m_nCalls);
    ASSERT_EQ(11u, Calc()->m_vFanLines.size());
    CSkinScrollBar* bar = Calc()->m_pScrollBar;
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_EQ(4, bar->m_nVisible);
    EXPECT_EQ(6, bar->m_nTotal);
    bar->SetPos(9, FALSE);
    EXPECT_EQ(2, bar->GetPos());
    const POINT sun = m_pApp->m_themeMgr.Point("FanHelper", "ptSun");
    std::vector<COLORREF> total;
    for (int dx = 0; dx < 40; ++dx)
        total.push_back(Back(sun.x + dx, sun.y + 7));
    Calc()->SendMessage(WM_SKINSCROLL_POS, 2);
    EXPECT_EQ(4, Calc()->m_nFirstLine);
    for (int dx = 0; dx < 40; ++dx)
        EXPECT_EQ(total[static_cast<size_t>(dx)], Back(sun.x + dx, sun.y + 7)) << dx;
    // Eight lines or fewer hide the bar.
    m_pJudge->m_fake.fanCount[kIds[10]] = 0;
    m_pJudge->m_fake.fanCount[kIds[9]] = 0;
    m_pJudge->m_fake.fanCount[kIds[8]] = 0;
    Calc()->SendMessage(WM_COMMAND, 151);
    EXPECT_FALSE(bar->IsWindowVisible());
}

// The result area as the calculator draws it, against the area drawn alone on its background:
// the hint five rows high before a calculation; then two lines to a row, each name in 0xEEE0CD
// and its points in 0x00BFFF, the first line's from the row's start and its third, the second's
// from its half and five sixths; and an exposed kong's fourth tile standing out above the meld.
TEST_F(FanHelperTest, TheResultAreaAndAKongAreDrawnInTheirPlaces)
{
    Load({ 0x001, 0x011, 0x021, 0x111, 0x121, 0x131, 0x331, 0x332, 0x333, 0x421, 0x422 },
        { { MELD_EXPOSED_KONG, { 0x241, 0x242, 0x243, 0x244 } } });
    Show();
    CThemeManager& theme = m_pApp->m_themeMgr;
    CAnimationMgr* anim = m_pFrame->GetGameView()->GetAnimationTable();
    const RECT result = theme.Rect("FanHelper", "rcResult");
    const int width = result.right - result.left, height = result.bottom - result.top;
    RECT hint = result;
    hint.bottom = hint.top + 5 * height;
    EXPECT_EQ(0, drawn_test::Differs(theme, anim, Calc()->m_back.GetDC(), "FanHelperWnd.bmp", hint, [&](HDC dc) {
        SelectObject(dc, theme.GetFont(THEMEFONT_BOLD));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, CFanHelperWnd::kHintColour);
        RECT at = hint;
        const CString text = LoadResourceText(13237);
        DrawText(dc, text, -1, &at, DT_VCENTER | DT_NOPREFIX);
    })) << "the hint";

    static const int kIds[] = { 47, 48, 50 };
    m_pJudge->m_bFake = TRUE;
    m_pJudge->m_fake = EvalResult {};
    for (int id : kIds)
        m_pJudge->m_fake.fanCount[id] = 1;
    m_pJudge->m_fake.fanTotal = 15;
    Calc()->SendMessage(WM_COMMAND, 151);
    const std::vector<FanRecord>& lines = Calc()->m_vFanLines;
    ASSERT_EQ(3u, lines.size());
    for (int row = 0; row < 2; ++row) {
        RECT rc = result;
        OffsetRect(&rc, 0, row * height);
        EXPECT_EQ(0,
            drawn_test::Differs(theme, anim, Calc()->m_back.GetDC(), "FanHelperWnd.bmp", rc,
                [&](HDC dc) {
                    SelectObject(dc, theme.GetFont(THEMEFONT_BOLD));
                    auto line = [&](const FanRecord& f, int nameAt, int pointsAt) {
                        RECT at = rc;
                        at.left = rc.left + nameAt;
                        drawn_test::Text(dc, LoadResourceText(13000 + static_cast<UINT>(f.fanId)), at, DT_LEFT,
                            CFanHelperWnd::kNameColour);
                        at.left = rc.left + pointsAt;
                        drawn_test::Text(
                            dc, FormatStringId(13103, "d", f.points), at, DT_LEFT, CFanHelperWnd::kPointsColour);
                    };
                    line(lines[static_cast<size_t>(2 * row)], 0, width / 3);
                    if (2 * row + 1 < 3)
                        line(lines[static_cast<size_t>(2 * row + 1)], width / 2, 5 * width / 6);
                }))
            << "row " << row;
    }
    // The total at ptSun in the points' colour.
    const CString sum = FormatStringId(13103, "d", 15);
    const POINT sun = theme.Point("FanHelper", "ptSun");
    HGDIOBJ bold = theme.GetFont(THEMEFONT_BOLD);
    EXPECT_EQ(0,
        drawn_test::Differs(theme, anim, Calc()->m_back.GetDC(), "FanHelperWnd.bmp",
            drawn_test::TextPlace(bold, sun, sum),
            [&](HDC dc) { drawn_test::TextAt(dc, bold, sun, sum, CFanHelperWnd::kPointsColour); }))
        << "the total";
    // Above the meld's tiles only the fourth one shows, over the middle.
    const RECT& hand = Calc()->m_rcHand;
    const RECT above { hand.left + 20, hand.top - 9, hand.left + 40, hand.top };
    EXPECT_GT(
        drawn_test::Differs(theme, anim, Calc()->m_back.GetDC(), "FanHelperWnd.bmp", above, [](HDC) {}), 20 * 9 / 2);
    const RECT beside { hand.left, hand.top - 9, hand.left + 20, hand.top };
    EXPECT_EQ(0, drawn_test::Differs(theme, anim, Calc()->m_back.GetDC(), "FanHelperWnd.bmp", beside, [](HDC) {}));
    // A laid tile ends in the lower edge (cell 1), a standing hand tile starts with the top one (cell 0).
    auto edge = [&](int x, int y, int nCell) {
        const RECT rc { x, y, x + 20, y + 9 };
        return drawn_test::Differs(theme, anim, Calc()->m_back.GetDC(), "FanHelperWnd.bmp", rc, [&](HDC dc) {
            CAnimLock lock(anim);
            theme.DrawBitmap(dc, x, y, 20, 9, theme.GetBitmap("FanHelperHead.bmp"), 20 * nCell, 0, SRCCOPY);
        });
    };
    EXPECT_EQ(0, edge(hand.left, hand.top + 22, 1)) << "the meld's first tile";
    EXPECT_EQ(0, edge(Calc()->m_rcHandTiles.left, hand.top, 0)) << "the first hand tile";
}

// For winning hands the calculator lists the fans and the total that the judge gives the same
// hand record directly.
TEST_F(FanHelperTest, WinningHandsListWhatTheJudgeFinds)
{
    // The judge takes a hand with an open meld, all three suits, a pung or a dragon, and a
    // terminal or an honour.
    struct Case {
        const char* name;
        std::vector<int> hand;
        int meldType;
        std::vector<int> meld;
        UINT option;
    } cases[] = {
        { "runs", { 0x031, 0x041, 0x051, 0x101, 0x111, 0x121, 0x261, 0x271, 0x281, 0x401, 0x402 }, MELD_CHOW,
            { 0x001, 0x011, 0x021 }, 0 },
        { "pungs", { 0x081, 0x082, 0x083, 0x141, 0x142, 0x143, 0x211, 0x212, 0x213, 0x301, 0x302 }, MELD_PUNG,
            { 0x001, 0x002, 0x003 }, 154 },
        { "kong", { 0x001, 0x011, 0x021, 0x111, 0x121, 0x131, 0x331, 0x332, 0x333, 0x421, 0x422 }, MELD_EXPOSED_KONG,
            { 0x241, 0x242, 0x243, 0x244 }, 157 },
    };
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.hand, { { c.meldType, c.meld } });
        if (c.option)
            Calc()->SendMessage(WM_COMMAND, c.option);
        Calc()->SendMessage(WM_COMMAND, 151);
        ASSERT_EQ(0, Calc()->m_nResult);
        HandInfo hand;
        ASSERT_TRUE(Calc()->MakeHandInfo(&hand));
        EvalResult eval {};
        CMahJongJudge judge(0);
        ASSERT_TRUE(judge.Init());
        ASSERT_EQ(0, judge.Evaluate(&hand, &eval));
        std::vector<FanRecord> direct;
        judge.GetFanRecords(&eval, &direct);
        EXPECT_EQ(eval.fanTotal, Calc()->m_eval.fanTotal);
        ASSERT_EQ(direct.size(), Calc()->m_vFanLines.size());
        for (size_t k = 0; k < direct.size(); ++k) {
            EXPECT_EQ(direct[k].fanId, Calc()->m_vFanLines[k].fanId) << k;
            EXPECT_EQ(direct[k].points, Calc()->m_vFanLines[k].points) << k;
        }
        if (c.option)
            Calc()->SendMessage(WM_COMMAND, c.option);
    }
}

// A winning hand with a pung built in the calculator and its fans listed, on the screen.
TEST_F(FanHelperTest, TheScreenWithAWinningHandAndItsFans)
{
    Load({ 0x001, 0x011, 0x021, 0x031, 0x041, 0x051, 0x201, 0x211, 0x221, 0x141, 0x142, 0x143, 0x401, 0x402 });
    Show();
    const std::vector<int> codes = HandCodes();
    const int pung = static_cast<int>(std::find(codes.begin(), codes.end(), 0x141) - codes.begin());
    ASSERT_TRUE(Calc()->MenuItemsFor(pung) & CFanHelperWnd::MENU_PUNG);
    Calc()->SendMessage(WM_COMMAND, ID_FANHELPER_PUNG);
    Calc()->SendMessage(WM_COMMAND, 154);
    Calc()->SendMessage(WM_COMMAND, 151);
    ASSERT_EQ(0, Calc()->m_nResult);
    EXPECT_FALSE(Calc()->m_vFanLines.empty());
    host::display::PumpUntilIdle();
    ASSERT_TRUE(host::display::SaveScreenPng(Shot("fanhelper_fans.png").c_str()));
}

// The server withdraws the calculator while its picker is open: it is hidden at once and gone
// once the picker has returned.
TEST_F(FanHelperTest, AWithdrawalDuringThePickerWaitsForIt)
{
    Load(kThirteen, {}, 0x130);
    Show();
    const HWND calc = Calc()->m_hWnd;
    bool hiddenWhileOpen = false, aliveWhileOpen = false;
    ClickPickerWhenOpen(5, 5, [&](CTilePickerDlg*) {
        std::vector<BYTE> f(12, 0);
        const DWORD id = GAMEMSG_FAN_HELPER_ITEM, len = 4;
        std::memcpy(f.data(), &id, 4);
        std::memcpy(f.data() + 4, &len, 4);
        m_pFrame->OnGameMessage(reinterpret_cast<MsgHeader*>(f.data()));
        hiddenWhileOpen = !::IsWindowVisible(calc);
        aliveWhileOpen = ::IsWindow(calc) != FALSE;
    });
    const POINT at = Screen(TilePoint(3).x, TilePoint(3).y);
    host::display::InjectClick(at.x, at.y);
    ASSERT_TRUE(testing_zk::PumpUntil([&] { return !::IsWindow(calc); }));
    EXPECT_TRUE(hiddenWhileOpen);
    EXPECT_TRUE(aliveWhileOpen);
    EXPECT_EQ(nullptr, m_pFrame->m_pFanHelper);
}

} // namespace
