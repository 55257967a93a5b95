/*
 * Checks how the main window sets up, lays out and re-lays its children when the screen, the work
 * area or the user's role changes. Screen overrides the reported display size, and FitToScreen or
 * WM_DISPLAYCHANGE then makes the frame adapt. CountingWindows sits between the frame and its game
 * windows: it passes creation on to the default and records each re-skin, from which the tests
 * tell a mere resize from a theme reload. The overrides and the counting object must be in place
 * before the frame is made, and TearDown removes the frame before them.
 */
#include "frame_fixture.h"

#include "host/gdi/region.h"
#include "host/item_server_double.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <map>

namespace {

using frame_test::FrameTest;

// Plain windows as the default makes them, with every re-skin counted by kind and whether the
// socket was dispatching then.
class CountingWindows : public IGameWindows {
public:
    CWnd* Create(int nKind, CMainFrame* pFrame) override { return GetDefault()->Create(nKind, pFrame); }
    void Destroy(int nKind, CWnd* pWnd) override { GetDefault()->Destroy(nKind, pWnd); }
    // Records the call without passing it on, so the child windows themselves stay as they were.
    // One entry per call goes into dispatchingAtTheme, in call order.
    void ApplyTheme(int nKind, CWnd*) override
    {
        ++themes[nKind];
        dispatchingAtTheme.push_back(GetMahJongApp()->m_socket.IsDispatching() != 0);
    }
    IItemService* CreateItemService(CMainFrame* pFrame) override { return GetDefault()->CreateItemService(pFrame); }
    static IGameWindows* GetDefault() { return GetDefaultGameWindows(); }
    std::map<int, int> themes;
    std::vector<bool> dispatchingAtTheme;
};

class MainFrameTest : public FrameTest {
protected:
    void SetUp() override { FrameTest::SetUp(); }
    void TearDown() override
    {
        // The frame goes first, while the object that made its windows is still installed to
        // destroy them. The pointer is then cleared because m_counting dies with the fixture.
        DestroyFrame();
        SetGameWindows(nullptr);
        host::ClearSystemOverrides();
        FrameTest::TearDown();
    }
    void UseCounting() { SetGameWindows(&m_counting); }
    // Screen and work area as the display would report them.
    static void Screen(int cx, int cy, int workCy)
    {
        host::SetSystemMetricOverride(SM_CXSCREEN, cx);
        host::SetSystemMetricOverride(SM_CYSCREEN, cy);
        // The work area starts at the top left and may be shorter than the screen, as with a
        // taskbar along the bottom: 768 rows with a work height of 740 leave 28 uncovered.
        RECT work { 0, 0, cx, workCy };
        host::SetWorkAreaOverride(&work);
    }
    RECT RegionBox()
    {
        // GetWindowRgn copies into a region that must already exist, hence the empty one. A window
        // without a region yields ERROR and the box stays all zero. The box is in window
        // coordinates, so its bottom can be compared with the window's height.
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        RECT box {};
        if (GetWindowRgn(m_pFrame->m_hWnd, rgn) != ERROR)
            GetRgnBox(rgn, &box);
        DeleteObject(rgn);
        return box;
    }
    CountingWindows m_counting;
};

struct ButtonState {
    bool visible;
    bool enabled;
};

TEST_F(MainFrameTest, ButtonsForAPlayerAndForAnOnlooker)
{
    for (const bool player : { true, false }) {
        SCOPED_TRACE(player ? "player" : "onlooker");
        // Both flags are set before MakeFrame, and the frame is destroyed at the end of each pass,
        // so the second role starts with new buttons.
        m_pApp->m_bPlayer = player;
        m_pApp->m_bWatcher = !player;
        MakeFrame();
        auto state = [&](int i) {
            // IsWindowVisible also needs every parent to be visible, so a true result shows that
            // the frame itself is on screen too.
            return ButtonState { m_pFrame->m_buttons[i].IsWindowVisible() != 0,
                m_pFrame->m_buttons[i].IsWindowEnabled() != 0 };
        };
        for (int i : { BTN_READY, BTN_PASS, BTN_WIN, BTN_CALL, BTN_FAN_HELPER, BTN_LINK })
            EXPECT_FALSE(state(i).visible) << i;
        for (int i : { BTN_WATCHABLE, BTN_EXCHANGE, BTN_PHRASES })
            EXPECT_TRUE(state(i).visible) << i;
        // The fan helper appears in this list and among the hidden ones: for a player it is
        // enabled before it is ever shown.
        for (int i : { BTN_WATCHABLE, BTN_EXCHANGE, BTN_PHRASES, BTN_FAN_HELPER })
            EXPECT_EQ(player, state(i).enabled) << i;
        for (int i : { BTN_PASS, BTN_WIN, BTN_CALL, BTN_MORE_TIME, BTN_AUTOPLAY })
            EXPECT_FALSE(state(i).enabled) << i;
        for (int i :
            { BTN_SNAPSHOT, BTN_HELP, BTN_MINIMIZE, BTN_CLOSE, BTN_ANIMATE, BTN_SOUND, BTN_SCORE, BTN_SETTINGS })
            EXPECT_TRUE(state(i).visible && state(i).enabled) << i;
        DestroyFrame();
    }
}

// Two-row buttons: the pass button animates cells 0 and 1; the toggles show the setting.
TEST_F(MainFrameTest, TheStripsStateCellsFollowTheSettings)
{
    UserSettings s;
    // Loaded first so that saving changes three settings and keeps the rest. They are saved before
    // MakeFrame because the buttons are checked right after it.
    m_pApp->LoadSettings(&s);
    s.EnableAnimate = 0;
    s.Watchable = 1;
    s.EnableSound = 1;
    m_pApp->SaveSettings(&s);
    MakeFrame();
    // For each of a button's four states, the first cell and the number of cells it runs through.
    // The pass button has { 0, 2, 3, 4 } with { 2, 1, 1, 1 }: state 0 alternates cells 0 and 1,
    // the others stand still. Animation is switched off and so uses cells 4 to 7, while sound and
    // watchable are on and use 0 to 3.
    struct Case {
        int button;
        int first[4];
        int count[4];
    } cases[] = {
        { BTN_PASS, { 0, 2, 3, 4 }, { 2, 1, 1, 1 } },
        { BTN_CALL, { 0, 2, 3, 4 }, { 2, 1, 1, 1 } },
        { BTN_ANIMATE, { 4, 5, 6, 7 }, { 1, 1, 1, 1 } },
        { BTN_WATCHABLE, { 0, 1, 2, 3 }, { 1, 1, 1, 1 } },
        { BTN_SOUND, { 0, 1, 2, 3 }, { 1, 1, 1, 1 } },
        { BTN_AUTOPLAY, { 0, 1, 2, 3 }, { 1, 1, 1, 1 } },
        { BTN_HELP, { 0, 1, 2, 3 }, { 1, 1, 1, 1 } },
    };
    for (const Case& c : cases) {
        const CSkinButton& b = m_pFrame->m_buttons[c.button];
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.first[i], b.m_nFirst[i]) << c.button << " state " << i;
            EXPECT_EQ(c.count[i], b.m_nFrames[i]) << c.button << " state " << i;
        }
    }
    // Two rows of five cells, the five being the 2 + 1 + 1 + 1 of the table above.
    EXPECT_EQ(10, m_pFrame->m_buttons[BTN_CALL].m_nStates);
}

TEST_F(MainFrameTest, TheCaptionBandDragsTheWindowAndItsCornerOpensTheMenu)
{
    MakeFrame();
    const RECT caption = m_pApp->m_themeMgr.Rect("MainWnd", "rcCaption");
    // The points probed lie 2 rows above the caption's bottom edge, so the band must be higher
    // than that.
    ASSERT_GT(caption.bottom, 2);
    RECT wr;
    m_pFrame->GetWindowRect(&wr);
    auto hit = [&](int x, int y) {
        // WM_NCHITTEST carries screen coordinates, so the window's corner is added to the
        // client-style offsets.
        return ::SendMessage(m_pFrame->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y));
    };
    EXPECT_EQ(HTCAPTION, hit(30, caption.bottom - 2));
    EXPECT_EQ(HTSYSMENU, hit(10, caption.bottom - 2));
    EXPECT_EQ(HTCLIENT, hit(30, caption.bottom + 40));
}

// 768 to 740 rows: the window follows, the theme stays, and the region's bottom edge moves up.
TEST_F(MainFrameTest, AShorterWorkAreaCutsTheRegionAndKeepsTheTheme)
{
    UseCounting();
    Screen(1024, 768, 768);
    MakeFrame(1024, 768);
    EXPECT_EQ(768, RegionBox().bottom);
    // The handle is kept to compare later: the same handle after the fit means that the theme's
    // bitmaps were not loaded again.
    HBITMAP before = m_pApp->m_themeMgr.GetBitmap("mainbutton0.bmp");
    Screen(1024, 768, 740);
    m_pFrame->FitToScreen();
    RECT wr;
    m_pFrame->GetWindowRect(&wr);
    EXPECT_EQ(740, wr.bottom - wr.top);
    EXPECT_EQ(740, m_pFrame->m_cyWnd);
    EXPECT_EQ(740, RegionBox().bottom);
    EXPECT_TRUE(m_pApp->m_themeMgr.IsLarge());
    EXPECT_EQ(before, m_pApp->m_themeMgr.GetBitmap("mainbutton0.bmp"));
    // A change of height alone must not reach ApplyTheme for any child.
    EXPECT_TRUE(m_counting.themes.empty());
    host::display::SaveScreenPng((startup_test::OutputFolder() + "/table_frame_1024x740.png").c_str());
}

// 1024 to 800 columns: the small theme, and every game window re-skinned.
TEST_F(MainFrameTest, ANarrowerScreenReloadsTheThemeAndReskinsEveryChild)
{
    UseCounting();
    Screen(1024, 768, 768);
    MakeFrame(1024, 768);
    Screen(800, 600, 600);
    m_pFrame->FitToScreen();
    EXPECT_EQ(800, m_pFrame->m_cxWnd);
    EXPECT_FALSE(m_pApp->m_themeMgr.IsLarge());
    // The call set-up dialog keeps its template's look.
    for (int kind = GAMEWND_PHRASE; kind <= GAMEWND_EXCHANGE; ++kind)
        EXPECT_EQ(kind == GAMEWND_CALLSETUP ? 0 : 1, m_counting.themes[kind]) << kind;
    // Read after the fit, so this is the small theme's rectangle. The button's own is converted
    // from screen to client coordinates before the two are compared.
    const RECT rc = m_pApp->m_themeMgr.Rect("MainWnd", "rcMainButton3");
    RECT br;
    m_pFrame->m_buttons[BTN_SNAPSHOT].GetWindowRect(&br);
    m_pFrame->ScreenToClient(&br);
    EXPECT_EQ(rc.left, br.left);
    EXPECT_EQ(rc.top, br.top);
    // Repeated short pumps let the pending painting happen before the picture is saved.
    for (int i = 0; i < 60; ++i)
        testing_zk::PumpFor(10);
    host::display::SaveScreenPng((startup_test::OutputFolder() + "/table_frame_800x600.png").c_str());
}

// A display change keeps only the countdown and the wait marker, and the socket holds arriving
// frames until the re-layout is done.
TEST_F(MainFrameTest, ADisplayChangeKeepsTheTimersAndHoldsMessagesUntilTheLayoutIsDone)
{
    UseCounting();
    Screen(1024, 768, 768);
    MakeFrame(1024, 768);
    Connect();
    CAnimationMgr* table = m_pFrame->GetGameView()->GetAnimationTable();
    // Two kinds that must survive the change and two that must go.
    for (int kind : { ANIMKIND_COUNTDOWN, ANIMKIND_TILE_DISCARD, ANIMKIND_WAIT_MARKER, ANIMKIND_DEAL_START }) {
        AnimParam p;
        p.nKind = kind;
        p.nFrames = 100;
        p.nPeriod = 1000;
        p.nMode = ANIMMODE_HOLD;
        table->Start(table->Add(&p));
    }
    Screen(800, 600, 600);
    ::SendMessage(m_pFrame->m_hWnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
    std::vector<int> kinds;
    {
        // The table is walked under its lock, because drawing can use it from another thread.
        CAnimLock lock(table);
        for (int i = 0; i < table->GetCount(); ++i)
            kinds.push_back(table->GetAt(i)->nKind);
    }
    // Sorted so that the comparison does not depend on the order in which the table holds its
    // entries.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, std::vector<int>({ ANIMKIND_COUNTDOWN, ANIMKIND_WAIT_MARKER }));
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(m_counting.dispatchingAtTheme.empty());
    for (bool on : m_counting.dispatchingAtTheme)
        EXPECT_FALSE(on);
    EXPECT_TRUE(m_pApp->m_socket.IsDispatching());
    const auto flows = m_pFrame->Seen_(WM_MESSAGE_FLOW);
    // One pair, in this order: 0 stops the flow and 1 starts it again. A missing second message
    // would leave arriving frames held.
    ASSERT_EQ(2u, flows.size());
    EXPECT_EQ(0u, flows[0].wParam);
    EXPECT_EQ(1u, flows[1].wParam);
}

// An item server that fails every call: the frame still paints and lays out, and logs both.
TEST_F(MainFrameTest, AFailingItemServerIsLoggedAndSkipped)
{
    item_double::ScopedItemServer reg;
    // Set before the frame is made, so that no call to the double succeeds first.
    item_double::S().bFailAll = true;
    MakeFrame();
    auto* items = dynamic_cast<CDefaultItemService*>(m_pFrame->m_pItem);
    ASSERT_NE(nullptr, items);
    ASSERT_TRUE(items->CreateItemServer());
    m_pFrame->m_bItemBar = 1;
    m_pFrame->LayoutChildren(&m_pApp->m_themeMgr);
    m_pFrame->RedrawTable(LAYER_BACKGROUND);
    // UpdateWindow paints at once instead of waiting for the message loop, so the calls and log
    // lines of painting are there to be read below.
    m_pFrame->UpdateWindow();
    const std::vector<int> calls = item_double::Positions();
    // Both calls were attempted even though each fails: one failure does not stop the later use of
    // the server.
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), 8));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), 103));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("【CMainFrame::LayoutChildren】"));
    EXPECT_NE(std::string::npos, log.find("【CMainFrame::ExcludeChildren】"));
    // The button row is still laid out where the theme says.
    const RECT rc = m_pApp->m_themeMgr.Rect("MainWnd", "rcMainButton15");
    RECT br;
    m_pFrame->m_buttons[BTN_SCORE].GetWindowRect(&br);
    m_pFrame->ScreenToClient(&br);
    EXPECT_EQ(rc.left, br.left);
}

TEST_F(MainFrameTest, F1AsksForTheHelpThroughTheAcceleratorTable)
{
    MakeFrame();
    ASSERT_NE(nullptr, m_pFrame->m_hAccel);
    // The messages are built by hand and never queued. F1 is taken by the table; 'A' is not in it,
    // so the false result leaves it for normal handling.
    MSG m { m_pFrame->m_hWnd, WM_KEYDOWN, VK_F1, 0, 0, {} };
    EXPECT_TRUE(m_pFrame->TranslateAccel(&m));
    MSG other { m_pFrame->m_hWnd, WM_KEYDOWN, 'A', 0, 0, {} };
    EXPECT_FALSE(m_pFrame->TranslateAccel(&other));
}

} // namespace
