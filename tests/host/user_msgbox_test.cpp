// The system's own box on the headless display: its buttons, its default, the keys and the
// close box, answered by the shown hook from inside the modal loop.
#include "host/user/msgbox.h"

#include "user_fixture.h"

#include "host/user/afxwin.h"
#include "host/user/button.h"
#include "host/user/controls.h"
#include "host/user/icon.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::string caption;
    std::string text;
    std::vector<std::pair<int, std::string>> buttons; // id and caption, in tab order
    int focusId = 0;
    bool hasIcon = false;
};

Seen g_seen;
std::function<void(HWND)> g_answer;

std::string TextOf(HWND h)
{
    char buf[512] = "";
    GetWindowText(h, buf, sizeof buf);
    return buf;
}

void OnShown(HWND box)
{
    g_seen = Seen {};
    g_seen.caption = TextOf(box);
    for (int id = IDOK; id <= IDNO; ++id)
        if (HWND b = GetDlgItem(box, id))
            g_seen.buttons.push_back({ id, TextOf(b) });
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32] = "";
        GetClassName(c, cls, sizeof cls);
        if (std::string(cls) == "Static") {
            if (SendMessage(c, STM_GETICON, 0, 0))
                g_seen.hasIcon = true;
            else if (!TextOf(c).empty())
                g_seen.text = TextOf(c);
        }
    }
    g_seen.focusId = GetDlgCtrlID(GetFocus());
    if (g_answer)
        g_answer(box);
}

class MessageBoxTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        // As on a screen a person sees: the box runs until the hook answers it.
        host::display::SetDisplaySeenForTest(1);
        host::SetMessageBoxShownHook(&OnShown);
    }
    void TearDown() override
    {
        host::SetMessageBoxShownHook(nullptr);
        host::display::SetDisplaySeenForTest(-1);
        g_answer = nullptr;
        UserTest::TearDown();
    }
};

void PressKey(UINT vk)
{
    host::display::InjectKey(vk, true);
    host::display::InjectKey(vk, false);
}

TEST_F(MessageBoxTest, EachTypeHasItsButtonsAndItsDefault)
{
    struct Case {
        UINT type;
        std::vector<int> ids;
        int defaultId;
    };
    const Case cases[] = {
        { MB_OK, { IDOK }, IDOK }, { MB_OKCANCEL | MB_DEFBUTTON2, { IDOK, IDCANCEL }, IDCANCEL },
        { MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, { IDABORT, IDRETRY, IDIGNORE }, IDIGNORE },
        { MB_YESNOCANCEL, { IDYES, IDNO, IDCANCEL }, IDYES }, { MB_YESNO | MB_DEFBUTTON2, { IDYES, IDNO }, IDNO },
        { MB_RETRYCANCEL | MB_DEFBUTTON3, { IDRETRY, IDCANCEL }, IDRETRY }, // past the last: the first
    };
    for (const Case& c : cases) {
        // Return presses the default button.
        g_answer = [](HWND) { PressKey(VK_RETURN); };
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.defaultId) << c.type;
        std::vector<int> ids;
        for (auto& b : g_seen.buttons)
            ids.push_back(b.first);
        std::sort(ids.begin(), ids.end());
        std::vector<int> want = c.ids;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ids, want) << c.type;
        EXPECT_EQ(g_seen.focusId, c.defaultId) << c.type;
    }
}

TEST_F(MessageBoxTest, ShowsTheTextCaptionAndIconAndAClickAnswers)
{
    g_answer = [](HWND box) { SendMessage(GetDlgItem(box, IDNO), BM_CLICK, 0, 0); };
    EXPECT_EQ(MessageBox(nullptr, "TAVK_Res.dll not found !", "TAVK", MB_YESNO | MB_ICONHAND), IDNO);
    EXPECT_EQ(g_seen.caption, "TAVK");
    EXPECT_EQ(g_seen.text, "TAVK_Res.dll not found !");
    EXPECT_TRUE(g_seen.hasIcon);

    g_answer = [](HWND) { PressKey(VK_RETURN); };
    MessageBox(nullptr, "没有图标", "提示", MB_OK);
    EXPECT_EQ(g_seen.text, "没有图标");
    EXPECT_FALSE(g_seen.hasIcon);
}

// The box the skinned boxes fall back to counts down as they do: the seconds beside the
// buttons, the default button's answer when they run out, a press ending the count.
TEST_F(MessageBoxTest, ACountdownShowsItsSecondsAndEndsWithTheDefaultAnswer)
{
    static std::vector<std::string> s_counts;
    s_counts.clear();
    auto countText = [](HWND box) {
        std::string shown;
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            const std::string t = TextOf(c);
            if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos)
                shown = t;
        }
        return shown;
    };
    g_answer = [&](HWND box) {
        s_counts.push_back(countText(box));
        host::display::AdvanceClock(1000);
        s_counts.push_back(countText(box));
        host::display::AdvanceClock(2000);
    };
    EXPECT_EQ(host::MessageBoxCountdown(nullptr, "leave?", "TAVK", MB_YESNO | MB_DEFBUTTON2, 3), IDNO);
    EXPECT_EQ(s_counts, (std::vector<std::string> { "3", "2" }));
    EXPECT_EQ(host::MessageBoxCountdown(nullptr, "gone", "TAVK", MB_OK, 2), IDOK);

    // A press stops the count: the box's answer is the button's, and no timer of it is left.
    g_answer = [](HWND box) {
        host::display::AdvanceClock(1000);
        SendMessage(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(host::MessageBoxCountdown(nullptr, "leave?", "TAVK", MB_YESNO | MB_DEFBUTTON2, 3), IDYES);
    // Without a countdown nothing ends the box but a button.
    g_answer = [&](HWND box) {
        s_counts.assign(1, countText(box));
        host::display::AdvanceClock(5000);
        ASSERT_TRUE(IsWindowVisible(box));
        SendMessage(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(MessageBox(nullptr, "x", "c", MB_OK), IDOK);
    EXPECT_EQ(s_counts, (std::vector<std::string> { "" }));
}

TEST_F(MessageBoxTest, EscapeAndTheCloseBoxAnswerCancelOrOkOnly)
{
    g_answer = [](HWND) { PressKey(VK_ESCAPE); };
    EXPECT_EQ(MessageBox(nullptr, "x", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "x", "c", MB_OK), IDOK);
    // Yes/No has no cancel: Escape and the close box do nothing, a button still answers.
    g_answer = [](HWND box) {
        PressKey(VK_ESCAPE);
        SendMessage(box, WM_CLOSE, 0, 0);
        host::display::PumpUntilIdle();
        ASSERT_TRUE(IsWindowVisible(box));
        SendMessage(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(MessageBox(nullptr, "x", "c", MB_YESNO), IDYES);
}

TEST_F(MessageBoxTest, TheOwnerIsDisabledWhileTheBoxRuns)
{
    HWND owner = CreateWindowEx(
        0, "TestWnd", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    bool disabled = false;
    g_answer = [&](HWND) {
        disabled = !IsWindowEnabled(owner);
        PressKey(VK_RETURN);
    };
    EXPECT_EQ(MessageBox(owner,
                  "a longer text that the box wraps over more than one line, since it is wider "
                  "than the widest line the box allows for its text",
                  "c", MB_OK),
        IDOK);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

} // namespace

// Where nobody can see the screen the system's box (the owner-draw library's and the resource
// check's boxes among its callers) is written out, caption and text on standard error in UTF-8,
// and ends by itself: at once with its default button's answer while there is no main window,
// by its countdown once there is one. Without the rule it waited for a press nobody could make.
TEST_F(MessageBoxTest, WhereNobodySeesItTheBoxIsWrittenOutAndEndsByItself)
{
    host::display::SetDisplaySeenForTest(0);
    bool shown = false;
    // A person's press would be the other button: a box that runs answers wrong.
    g_answer = [&](HWND box) {
        shown = true;
        SendMessage(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    };
    struct Case {
        UINT type;
        int seconds;
        int answer;
    };
    const Case cases[] = { { MB_OK | MB_ICONSTOP, 0, IDOK }, { MB_YESNO | MB_DEFBUTTON2, 0, IDNO },
        { MB_YESNO | MB_DEFBUTTON2, 10, IDNO }, { MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL } };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(host::MessageBoxCountdown(nullptr, "无法找到配置文件", "TAVK", c.type, c.seconds), c.answer)
            << c.type;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(reinterpret_cast<const char*>(u8"TAVK: 无法找到配置文件")), std::string::npos) << err;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox("无法找到资源文件", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(reinterpret_cast<const char*>(u8"无法找到资源文件")),
        std::string::npos);
    EXPECT_FALSE(shown);

    // Once the program's window is up a box that counts down runs, and its countdown ends it.
    CWinApp app;
    CWnd main;
    main.Attach(CreateWindowEx(0, "TestWnd", "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr));
    app.m_pMainWnd = &main;
    g_answer = [&](HWND) {
        shown = true;
        host::display::AdvanceClock(3000);
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::AfxMessageBoxCountdown("leave?", MB_YESNO | MB_DEFBUTTON2, 3), IDNO);
    EXPECT_EQ(AfxMessageBox("no countdown", MB_YESNO), IDYES);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown);
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}
