/*
 * Checks a static control with links, a progress bar, and the wait and message dialogs by feeding
 * them mouse input and a simulated clock, then reading back pixels, cursors, captions and
 * positions. Links that open are caught by a hook that writes to a shared list, so no browser
 * starts. Colours and template ids live in class-wide theme values shared by all tests in the
 * process; the fixtures and SkinValuesGuard save them first and put them back afterwards. The
 * guard has to exist before ODInitialize loads a skin, or it would save the skin's values instead.
 */
#include "odctrl/ODStatic.h"

#include "host/sys/shell.h"
#include "host/user/msgbox.h"
#include "od_fixture.h"
#include "odctrl/ODProgress.h"
#include "odctrl/ODWaitDlg.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The three colours differ from one another so that FirstInk can tell by an exact match which kind
// of item was drawn.
constexpr COLORREF kPlainColour = RGB(0, 0, 160);
constexpr COLORREF kLinkColour = RGB(0, 160, 0);
constexpr COLORREF kVisitedColour = RGB(160, 0, 160);

// The class-wide values a skin load changes, put back when the test ends.
struct SkinValuesGuard {
    // The member initialisers take the copies when the guard is constructed; the destructor writes
    // them back through the same accessors.
    CODStatic::ThemeValues st = CODStatic::Theme();
    CODProgress::ThemeValues pr = CODProgress::Theme();
    CODFill::BlockTheme bl = CODFill::Block();
    CODDialog::ThemeValues dl = CODDialog::Theme();
    CODTitleBar::ThemeValues tb = CODTitleBar::Theme();
    CODWaitDlg::ThemeValues wt = CODWaitDlg::Theme();
    CODMsgDlg::ThemeValues ms = CODMsgDlg::Theme();
    COLORREF txt[CODTxtMov::kColours];
    // A plain array cannot be assigned like the structs above, so it is copied element by element,
    // here and in the destructor.
    SkinValuesGuard() { std::copy(std::begin(CODTxtMov::s_crTheme), std::end(CODTxtMov::s_crTheme), txt); }
    ~SkinValuesGuard()
    {
        CODStatic::Theme() = st;
        CODProgress::Theme() = pr;
        CODFill::Block() = bl;
        CODDialog::Theme() = dl;
        CODTitleBar::Theme() = tb;
        CODWaitDlg::Theme() = wt;
        CODMsgDlg::Theme() = ms;
        std::copy(std::begin(txt), std::end(txt), CODTxtMov::s_crTheme);
    }
};

// The hook is a plain function without a context argument, so its record has to live outside the
// fixture.
std::vector<std::string>& Opened()
{
    static std::vector<std::string> s_v;
    return s_v;
}
void RecordLink(const std::string& url) { Opened().push_back(url); }

// A static at (10, 10) of a parent at (100, 100), 200 x 24: screen (110, 110).
class ODStaticTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        m_saved = CODStatic::Theme();
        // The list outlives a single test, so it starts empty here before the hook is installed.
        Opened().clear();
        host::SetOpenLinkHook(&RecordLink);
        ASSERT_TRUE(m_parent.Make(100, 100, 400, 200));
    }
    void TearDown() override
    {
        m_static.reset();
        m_parent.DestroyWindow();
        // Removes the hook so that later tests do not record into this list.
        host::SetOpenLinkHook(nullptr);
        CODStatic::Theme() = m_saved;
        od_test::ODTest::TearDown();
    }
    // The text "see " and a link item after it.
    CODStatic& Make(const char* link)
    {
        m_static = std::make_unique<CODStatic>();
        EXPECT_TRUE(m_static->Create("", WS_CHILD | WS_VISIBLE, RECT { 10, 10, 210, 34 }, &m_parent, 5));
        CODTxtMov& t = m_static->GetMovingText();
        t.SetColor(CODTxtMov::kNormal, kPlainColour);
        t.SetColor(CODTxtMov::kLink, kLinkColour);
        // The focused link gets the same colour as the idle one, so hovering does not change what
        // FirstInk finds.
        t.SetColor(CODTxtMov::kLinkFocus, kLinkColour);
        t.SetColor(CODTxtMov::kVisited, kVisitedColour);
        // Clearing first makes the new row number 0, the index the tests use for speed and offset.
        t.Clear();
        const int row = t.AddRow(4, 0, 0.0f, 0);
        t.AddItem(row, "see ", "", "plain tip", 0);
        if (link)
            t.AddItem(row, "the link", link, "link tip", 0);
        m_static->Invalidate();
        Pump();
        return *m_static;
    }
    // The screen column where the first pixel of the colour lies in the static.
    static int FirstInk(COLORREF colour)
    {
        for (int x = 110; x < 310; ++x)
            for (int y = 110; y < 134; ++y)
                if (At(x, y) == colour)
                    return x;
        return -1;
    }

    skin_test::CParentWnd m_parent;
    std::unique_ptr<CODStatic> m_static;
    CODStatic::ThemeValues m_saved {};
};

} // namespace

TEST_F(ODStaticTest, WithoutALinkTheNormalCursorEverywhereAndNothingOpens)
{
    Make(nullptr);
    const int x = FirstInk(kPlainColour);
    ASSERT_GT(x, 0);
    // Starts from a different cursor, so that finding the arrow afterwards proves the control set
    // it.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    Move(x + 2, 122);
    Move(x + 3, 122);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    host::display::InjectClick(x + 3, 122);
    Pump();
    // Neither route may be taken: no link opened and no error box shown.
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(od_test::Boxes().empty());
}

TEST_F(ODStaticTest, StopOnFocusHaltsAMovingTextUntilTheMouseLeaves)
{
    CODStatic& s = Make(nullptr);
    s.GetMovingText().SetRowSpeed(0, 1.0f, 0);
    s.GetMovingText().SetRunning(TRUE);
    // Two ticks of 25 ms at a speed of 1.0 give an offset of 2.0. After the mouse enters, another
    // 50 ms must leave it at 2.0.
    host::display::AdvanceClock(25 * 2);
    EXPECT_EQ(s.GetMovingText().GetRowOffset(0), 2.0f);
    Move(150, 122);
    EXPECT_FALSE(s.GetMovingText().IsRunning());
    host::display::AdvanceClock(25 * 2);
    EXPECT_EQ(s.GetMovingText().GetRowOffset(0), 2.0f);
    // This point is below the static but still inside the parent, so it counts as the mouse
    // leaving.
    Move(150, 190);
    EXPECT_TRUE(s.GetMovingText().IsRunning());

    // a control told not to stop goes on moving
    s.SetStopOnFocus(FALSE);
    Move(150, 122);
    EXPECT_TRUE(s.GetMovingText().IsRunning());
}

TEST_F(ODStaticTest, AnHttpLinkOpensThroughTheBrowserAndTurnsVisited)
{
    CODStatic& s = Make("http://example.com/");
    s.SetTipMode(TRUE);
    s.SetDefaultTip("default");
    const int x = FirstInk(kLinkColour);
    ASSERT_GT(x, 0);
    Move(x + 2, 122);
    Move(x + 4, 122);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    EXPECT_STREQ(s.GetTip(), "link tip");
    // The beep counter is a running total, so the test compares against its value just before the
    // click.
    const int beeps = host::MessageBeepCount();
    host::display::InjectClick(x + 4, 122);
    Pump();
    EXPECT_EQ(Opened(), std::vector<std::string> { "http://example.com/" });
    // The first visited pixel lies in the same column as the first link pixel did: the colour
    // changes while the text stays in place.
    EXPECT_EQ(FirstInk(kVisitedColour), x);
    EXPECT_EQ(host::MessageBeepCount(), beeps);
    // off the link: the normal cursor and the plain item's tip
    Move(FirstInk(kPlainColour) + 1, 122);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    EXPECT_STREQ(s.GetTip(), "plain tip");
}

TEST_F(ODStaticTest, AnotherAddressBeepsOnceAndShowsTheBoxWithTheLinkAsText)
{
    // The placeholders in the address must reach the message as they stand; used as a format
    // string, they would ask for arguments that are not there.
    Make("ftp://host/%s%d");
    const int x = FirstInk(kLinkColour);
    Move(x + 2, 122);
    Move(x + 4, 122);
    const int beeps = host::MessageBeepCount();
    host::display::InjectClick(x + 4, 122);
    Pump();
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(host::MessageBeepCount(), beeps + 1);
    ASSERT_EQ(od_test::Boxes().size(), 1u);
    EXPECT_EQ(od_test::Boxes()[0], "Unable to execute file ftp://host/%s%d\n");
    // No pixel in the visited colour: a link that could not be opened keeps its unvisited look.
    EXPECT_EQ(FirstInk(kVisitedColour), -1);
}

TEST_F(ODStaticTest, TheLoaderReadsTheStaticsSectionAfterTheMovingTexts)
{
    // ODSetThemeLoader returns the loader that was in the slot, so setting the same one checks the
    // registration and leaves the slot unchanged.
    EXPECT_EQ(ODSetThemeLoader(ODSLOT_STATIC, &CODStatic::LoadTheme), &CODStatic::LoadTheme);
    EXPECT_EQ(ODSetThemeLoader(ODSLOT_PROGRESS, &CODProgress::LoadTheme), &CODProgress::LoadTheme);
    SkinValuesGuard guard;
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    EXPECT_EQ(CODStatic::Theme().crBorder, RGB(26, 104, 84));
    EXPECT_EQ(CODTxtMov::s_crTheme[CODTxtMov::kLink], RGB(26, 104, 84));
    EXPECT_EQ(CODProgress::Theme().crBarStart, RGB(26, 104, 84));
    EXPECT_EQ(CODFill::Block().crFace, RGB(58, 150, 122));
    EXPECT_EQ(CODFill::Block().nCount, 20); // not in the skin: the default stays
}

// ---- progress bar

namespace {

// Logs the position after each reported move, which shows both the clamped value and the calls
// that caused no move. The bar needs no window for this.
class CountingProgress : public CODProgress {
public:
    std::vector<int> m_vMoves;
    void OnPosChanged(int pos) override { m_vMoves.push_back(pos); }
};

} // namespace

// SetPos, SetStep and OffsetPos return the previous value. 150 is cut to 100, and the later 100
// and 180 then change nothing, so they leave no entry. From 0, two steps of 30 reach 60, and an
// offset of -7 gives 53.
TEST(ODProgress, PositionsStopAtTheBoundsAndTheSamePositionChangesNothing)
{
    CountingProgress p;
    p.SetRange(0, 100);
    EXPECT_EQ(p.SetPos(150), 0);
    EXPECT_EQ(p.GetPos(), 100);
    EXPECT_EQ(p.SetPos(100), 100);
    EXPECT_EQ(p.SetPos(180), 100);
    EXPECT_EQ(p.m_vMoves, std::vector<int> { 100 });
    p.SetPos(-5);
    EXPECT_EQ(p.GetPos(), 0);
    EXPECT_EQ(p.SetStep(30), 10);
    p.StepIt();
    p.StepIt();
    EXPECT_EQ(p.OffsetPos(-7), 60);
    EXPECT_EQ(p.m_vMoves, (std::vector<int> { 100, 0, 30, 60, 53 }));
}

TEST(ODProgress, WithTheWrappingBitTheBlockRunsOffTheEndAndStartsAgain)
{
    CountingProgress p;
    p.SetRange(0, 100);
    p.SetBlockLength(20);
    // The first argument names the bits to remove and the second the bits to add.
    p.SetStyle(0, CODProgress::kWrap);
    // a value past block length + upper wraps to lower + the overflow, toggling 0x4000 each time
    p.SetPos(125);
    EXPECT_EQ(p.GetPos(), 5);
    EXPECT_TRUE(p.GetStyleBits() & CODProgress::kWrapped);
    EXPECT_EQ(p.GetBlockStart(), 0);
    // 130 - 120 = 10, and this second wrap switches the toggle bit off again.
    p.SetPos(130);
    EXPECT_EQ(p.GetPos(), 10);
    EXPECT_FALSE(p.GetStyleBits() & CODProgress::kWrapped);
    p.SetPos(120); // exactly the limit: no wrap; the block trails the position
    EXPECT_EQ(p.GetPos(), 100);
    EXPECT_EQ(p.GetBlockStart(), 100);
    // stepping on at the upper end: the block's tail moves on until it has left, then it wraps
    p.SetPos(95);
    // From 95 the steps lead to 105, 115 and 125. The position shows 100 for the first two while
    // the block starts at 85 and then 95; 125 exceeds 120 and wraps to 5.
    p.SetStep(10);
    p.StepIt(); // 105: the position stays at the end, the block starts at 85
    EXPECT_EQ(p.GetPos(), 100);
    EXPECT_EQ(p.GetBlockStart(), 85);
    p.StepIt(); // the block's end (105) + 10
    EXPECT_EQ(p.GetBlockStart(), 95);
    EXPECT_FALSE(p.GetStyleBits() & CODProgress::kWrapped);
    p.StepIt(); // 125: past the limit
    EXPECT_TRUE(p.GetStyleBits() & CODProgress::kWrapped);
    EXPECT_EQ(p.GetPos(), 5);

    // without the bit nothing wraps
    p.SetStyle(CODProgress::kWrap, 0);
    // WrapPos reports whether a value wrapped; without the bit, 150 is handled as an ordinary
    // overshoot and cut to 100.
    EXPECT_FALSE(p.WrapPos(150, FALSE));
    p.SetPos(150);
    EXPECT_EQ(p.GetPos(), 100);
}

TEST_F(ODStaticTest, TheBarCoversTheShareOfThePosition)
{
    CODProgress::ThemeValues saved = CODProgress::Theme();
    // Equal start and end colours make the bar one flat colour, so single pixels can be compared
    // exactly.
    CODProgress::Theme().crBarStart = CODProgress::Theme().crBarEnd = RGB(0, 100, 0);
    CODProgress::Theme().crBkgnd = RGB(230, 230, 230);
    CODProgress::Theme().crBorder = RGB(0, 0, 0);
    CODProgress bar;
    // The bar is 202 wide with a border of one pixel on each side, which leaves 200 inside. At
    // position 50 the bar fills 100 of them, screen x 111 to 210, and 211 is the first background
    // pixel.
    ASSERT_TRUE(bar.Create(WS_VISIBLE, RECT { 10, 50, 212, 62 }, &m_parent, 9));
    bar.SetPos(50);
    Pump();
    // inner 200 pixels from screen 111: half of them in the bar's colour
    EXPECT_EQ(At(111, 156), RGB(0, 100, 0));
    EXPECT_EQ(At(210, 156), RGB(0, 100, 0));
    EXPECT_EQ(At(211, 156), RGB(230, 230, 230));
    EXPECT_EQ(At(110, 156), RGB(0, 0, 0));
    EXPECT_TRUE(skin_test::SaveShot("od_progress.png"));
    CODProgress::Theme() = saved;
}

// ---- wait and message dialogs

namespace {

// The dialogs' templates from the default skin's resource library, its ids in the class values.
class ODSkinDialogTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        // Saved before the assertion below can end SetUp, so TearDown has real values to write
        // back even then.
        m_wait = CODWaitDlg::Theme();
        m_msg = CODMsgDlg::Theme();
        // Loaded once per process and kept loaded; every test of the fixture uses the same handle.
        static HMODULE s_lib = LoadLibrary(od_test::WinPath(od_test::DefaultSkinDir() + "/ODCtrlRes.dll").c_str());
        m_lib = s_lib;
        ASSERT_NE(m_lib, nullptr);
        CODWaitDlg::ThemeValues& w = CODWaitDlg::Theme();
        // No skin is loaded in SetUp, so the ids that a skin would supply are entered by hand to
        // match the library's templates.
        w.nDialogId = 1200, w.nImageId = 1201, w.nTextId = 1202, w.nProgressId = 1203, w.nBtnId = 2;
        CODMsgDlg::Theme().nDialogId = 1210, CODMsgDlg::Theme().nImageId = 1211, CODMsgDlg::Theme().nTextId = 1212;
    }
    void TearDown() override
    {
        CODWaitDlg::Theme() = m_wait;
        CODMsgDlg::Theme() = m_msg;
        od_test::ODTest::TearDown();
    }
    HMODULE m_lib = nullptr;
    CODWaitDlg::ThemeValues m_wait {};
    CODMsgDlg::ThemeValues m_msg {};
};

} // namespace

TEST_F(ODSkinDialogTest, TheWaitDialogRunsItsBarByItsMode)
{
    struct Case {
        int mode;
        int step;
        int ticks;
        std::vector<int> expected;
    };
    // Mode 2 moves by one unit per tick: 1 to 100, then 99 down to 0, then 1 again, 201 ticks in
    // all.
    std::vector<int> backAndForth;
    for (int i = 1; i <= 100; ++i)
        backAndForth.push_back(i);
    for (int i = 99; i >= 0; --i)
        backAndForth.push_back(i);
    backAndForth.push_back(1);
    // Mode 0 moves by the bar's step. After 100 the next tick already shows 10, so 0 is never seen
    // between two rounds.
    std::vector<int> upward;
    for (int i = 10; i <= 100; i += 10)
        upward.push_back(i);
    upward.push_back(10);
    const Case cases[] = { { 2, 10, static_cast<int>(backAndForth.size()), backAndForth },
        { 0, 10, static_cast<int>(upward.size()), upward } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CODWaitDlg dlg("请稍候");
        dlg.SetTemplateModule(m_lib);
        dlg.SetMode(c.mode);
        ASSERT_TRUE(dlg.Create(MAKEINTRESOURCE(1200)));
        CODProgress& bar = dlg.GetProgress();
        ASSERT_TRUE(bar.m_hWnd);
        // The step of 10 is set in both cases, but the expected positions show that mode 2 does
        // not use it.
        bar.SetStep(c.step);
        std::vector<int> seen;
        for (int i = 0; i < c.ticks; ++i) {
            // One tick of the dialog's timer is 50 ms; the position is read after each one.
            host::display::AdvanceClock(50);
            seen.push_back(bar.GetPos());
        }
        EXPECT_EQ(seen, c.expected);
        dlg.DestroyWindow();
    }
}

TEST_F(ODSkinDialogTest, TheMessageDialogCountsDownInItsCaptionAndEndsWithMinusOne)
{
    // The last argument is the countdown in seconds, which the caption shows in front of the
    // title. The percent sign in the title must come out unchanged.
    CODMsgDlg dlg("内容", "提示 100%s", MB_OKCANCEL, 3);
    dlg.SetTemplateModule(m_lib);
    ASSERT_TRUE(dlg.Create(MAKEINTRESOURCE(1210)));
    dlg.ShowWindow(SW_SHOW);
    Pump();
    // The caption is read from the title bar's own text, row 0, item 0.
    auto caption = [&dlg] {
        TxtMovItem item;
        dlg.GetTitleBar().m_text.GetItem(0, 0, item);
        return std::string(static_cast<const char*>(item.strText));
    };
    EXPECT_EQ(caption(), "3 提示 100%s");
    host::display::AdvanceClock(1000);
    EXPECT_EQ(caption(), "2 提示 100%s");
    host::display::AdvanceClock(1000);
    EXPECT_EQ(caption(), "1 提示 100%s");
    EXPECT_TRUE(dlg.IsWindowVisible());
    host::display::AdvanceClock(1000);
    // The dialog was made with Create, so there is no modal loop to return the answer; it is read
    // from the member.
    EXPECT_EQ(dlg.m_nModalResult, -1);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetCountdown(), 0);
    // Three more seconds must not push the countdown below zero.
    host::display::AdvanceClock(3000);
    EXPECT_EQ(dlg.GetCountdown(), 0);

    // the type's buttons with their answers: OK and Cancel shown, Yes and No hidden
    CODMsgDlg ask("问题", "提示", MB_YESNO);
    ask.SetTemplateModule(m_lib);
    ASSERT_TRUE(ask.Create(MAKEINTRESOURCE(1210)));
    ask.ShowWindow(SW_SHOW);
    Pump();
    char text[16] = "";
    ::GetWindowText(::GetDlgItem(ask.m_hWnd, 1), text, sizeof text);
    // With MB_YESNO the first two buttons are reused: the one with id 1 shows the text for yes.
    EXPECT_STREQ(text, "是");
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(ask.m_hWnd, 2)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(ask.m_hWnd, 6)));
    ::SendMessage(::GetDlgItem(ask.m_hWnd, 2), BM_CLICK, 0, 0);
    Pump();
    // The button has id 2, which is IDCANCEL, yet it answers IDNO: the answer depends on the
    // dialog's type and not on the button's id.
    EXPECT_EQ(ask.m_nModalResult, IDNO);
}

TEST_F(ODSkinDialogTest, TheDefaultSkinNamesTheTemplatesAndTheirControls)
{
    // Two layers of restoring nest here: the guard first returns the ids entered by SetUp, then
    // TearDown returns the values from before the test.
    SkinValuesGuard guard;
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    EXPECT_EQ(CODWaitDlg::Theme().nDialogId, 1200);
    EXPECT_EQ(CODWaitDlg::Theme().nProgressId, 1203);
    EXPECT_EQ(CODWaitDlg::Theme().nMode, 2);
    EXPECT_EQ(CODMsgDlg::Theme().nDialogId, 1210);
    EXPECT_EQ(CODMsgDlg::Theme().anBtnId[3], 7);
    EXPECT_STREQ(CODMsgDlg::Theme().szText[CODMsgDlg::kYesNoCancel], "是,否,取消");
    // the dialogs find their templates in the skin's library without the resource handle
    const HINSTANCE before = AfxGetResourceHandle();
    CODWaitDlg wait("等待");
    ASSERT_TRUE(wait.Create(nullptr));
    EXPECT_EQ(AfxGetResourceHandle(), before);
    char text[32] = "";
    ::GetWindowText(::GetDlgItem(wait.m_hWnd, 1202), text, sizeof text);
    EXPECT_STREQ(text, "等待");
    wait.DestroyWindow();
}

TEST_F(ODSkinDialogTest, Screenshot)
{
    SkinValuesGuard guard;
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    CODMsgDlg ask("要保存对局记录吗？", "提示", MB_YESNOCANCEL, 9);
    ASSERT_TRUE(ask.Create(nullptr));
    ask.SetWindowPos(nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ask.ShowWindow(SW_SHOW);
    CODWaitDlg wait("正在连接服务器……");
    ASSERT_TRUE(wait.Create(nullptr));
    wait.SetWindowText("请稍候");
    wait.SetWindowPos(nullptr, 380, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    wait.ShowWindow(SW_SHOW);
    // 2000 ms are 40 ticks of the wait dialog. The skin selects mode 2, one unit per tick, so the
    // picture shows a bar at 40; the message dialog's countdown falls from 9 to 7 meanwhile.
    host::display::AdvanceClock(50 * 40);
    CODStatic link;
    skin_test::CParentWnd parent;
    ASSERT_TRUE(parent.Make(60, 200, 560, 60));
    ASSERT_TRUE(link.Create("访问 ", WS_CHILD | WS_VISIBLE, RECT { 10, 10, 300, 40 }, &parent, 3));
    // Row 0 already exists here, made from the text given to Create, so the link follows that
    // text.
    link.GetMovingText().AddItem(0, "官方网站", "http://example.com/", "", 0);
    link.Invalidate();
    Pump();
    EXPECT_TRUE(skin_test::SaveShot("od_dialogs.png"));
}
