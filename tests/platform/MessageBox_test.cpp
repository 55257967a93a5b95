/*
 * Checks who answers a message box: a recorder if one exists, else the installed hooks, else a
 * fixed fallback, and how boxes end when no display is seen. The fixture loads the resource
 * library for boxes named by string id and pretends that a display is present; a single test turns
 * that off. Hooks, resource handle and display setting are shared by the process, so TearDown
 * resets them.
 */
#include "host/display/desktop.h"
#include "platform/MessageBox.h"

#include "host/sys/module.h"
#include "host/user/afxwin.h"
#include "host/user/window.h"
#include "resource_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HookLog {
    std::string text;
    UINT id;
    UINT type;
    int timeout;
};
std::vector<HookLog> s_hookLog;

// Answers Yes whatever the buttons, so IDYES from an MB_OK box can only have come from here. The
// text is copied into the log, which outlives the caller's buffer.
int HookBox(LPCSTR text, UINT id, UINT type, int timeout)
{
    s_hookLog.push_back({ text, id, type, timeout });
    return IDYES;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        AfxSetResourceHandle(m_hLib);
        s_hookLog.clear();
        // The boxes are answered as a person at the screen would.
        host::display::SetDisplaySeenForTest(1);
    }
    void TearDown() override
    {
        host::display::SetDisplaySeenForTest(-1);
        SetMessageBoxHooks(nullptr);
        AfxSetResourceHandle(nullptr);
        if (m_hLib)
            FreeLibrary(m_hLib);
    }
    HMODULE m_hLib = nullptr;
};

TEST_F(MessageBoxTest, FallbackAnswersNoToQuestions)
{
    // With no hook installed a question gets its declining answer: No where there is a No button,
    // even next to Cancel, otherwise Cancel.
    const std::pair<UINT, int> table[] = { { MB_OK | MB_ICONEXCLAMATION, IDOK }, { MB_YESNO | MB_ICONQUESTION, IDNO },
        { MB_YESNOCANCEL, IDNO }, { MB_OKCANCEL, IDCANCEL }, { MB_RETRYCANCEL, IDCANCEL } };
    for (auto& [type, answer] : table) {
        SCOPED_TRACE(type);
        EXPECT_EQ(DoMessageBox("text", type, 0), answer);
        EXPECT_EQ(ShowMessageBoxId(29910, type, 5), answer);
    }
    // Starts as a pointer that is not null, so the null below proves that the call cleared it.
    char* answerText = reinterpret_cast<char*>(1);
    EXPECT_EQ(DoQuestionBox("q", 0, 0, &answerText), IDNO);
    EXPECT_EQ(answerText, nullptr);
}

TEST_F(MessageBoxTest, HookGetsTheTextAndTheStringId)
{
    // Static, so the table is still there for as long as the hooks stay installed, up to TearDown.
    static const MessageBoxHooks hooks = { HookBox, nullptr };
    SetMessageBoxHooks(&hooks);
    EXPECT_EQ(DoMessageBoxId(29674, MB_ICONASTERISK, 0), IDYES);
    EXPECT_EQ(ShowMessageBox("plain", MB_OK, 7), IDYES);
    ASSERT_EQ(s_hookLog.size(), 2u);
    char expected[256];
    // The expected text comes from the same library by the same id, so the test does not depend on
    // its wording. A box given plain text reports id 0.
    ASSERT_GT(LoadString(AfxGetResourceHandle(), 29674, expected, sizeof expected), 0);
    EXPECT_EQ(s_hookLog[0].text, expected);
    EXPECT_EQ(s_hookLog[0].id, 29674u);
    EXPECT_EQ(s_hookLog[0].type, static_cast<UINT>(MB_ICONASTERISK));
    EXPECT_EQ(s_hookLog[1].text, "plain");
    EXPECT_EQ(s_hookLog[1].id, 0u);
    EXPECT_EQ(s_hookLog[1].timeout, 7);
}

// Nobody sees a headless box: its caption and text go to standard error (UTF-8) and the log,
// and it ends at once with its default answer, or by its countdown once a main window exists.
TEST_F(MessageBoxTest, WithoutADisplaySeenABoxIsWrittenOutAndEndsByItself)
{
    static const MessageBoxHooks hooks = { HookBox, nullptr };
    SetMessageBoxHooks(&hooks);
    host::display::SetDisplaySeenForTest(0);
    struct Case {
        UINT type;
        int timeout;
        int answer;
    };
    // The default button decides, counted from the left: MB_DEFBUTTON2 on Yes/No gives No,
    // MB_DEFBUTTON3 on Yes/No/Cancel gives Cancel, and no flag gives the first. The rows with a
    // timeout of 10 end at once too.
    const Case cases[] = {
        { MB_OK | MB_ICONHAND, 10, IDOK }, { MB_YESNO | MB_DEFBUTTON2, 10, IDNO }, { MB_YESNO, 0, IDYES },
        { MB_OKCANCEL | MB_DEFBUTTON2, 0, IDCANCEL }, { MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL },
        { MB_RETRYCANCEL | MB_DEFBUTTON3, 0, IDRETRY }, // no third button: the first
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(DoMessageBox("离开游戏？", c.type, c.timeout), c.answer) << c.type;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(reinterpret_cast<const char*>(u8"离开游戏？")), std::string::npos) << err;
    }
    // No main window yet (start-up): nothing was waited for, the hook was never called.
    EXPECT_TRUE(s_hookLog.empty());

    // With a main window a box that counts down runs as it would on a screen.
    CWinApp app;
    CWnd main;
    HWND hMain = CreateWindowEx(0, "Static", "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hMain, nullptr);
    main.Attach(hMain);
    app.m_pMainWnd = &main;
    testing::internal::CaptureStderr();
    // Yes is both the default and the hook's answer, so the result alone does not show who gave
    // it; the single hook entry checked below does.
    EXPECT_EQ(DoMessageBox("countdown", MB_YESNO, 10), IDYES);
    EXPECT_EQ(DoMessageBox("no countdown", MB_YESNO | MB_DEFBUTTON2, 0), IDNO);
    // Ends the capture and drops the text, which was checked above.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(s_hookLog.size(), 1u);
    EXPECT_EQ(s_hookLog[0].text, "countdown");
    // The app and the wrapper let go of the window before it is destroyed, so neither is left
    // holding a dead handle.
    app.m_pMainWnd = nullptr;
    main.Detach();
    DestroyWindow(hMain);
}

TEST_F(MessageBoxTest, RecorderTakesPrecedenceAndCountsClosedMenus)
{
    static const MessageBoxHooks hooks = { HookBox, nullptr };
    SetMessageBoxHooks(&hooks);
    // Constructing the recorder is enough to put it ahead of the hooks. Its answer function sees
    // each box and can choose by string id.
    CMessageBoxRecorder rec;
    rec.answer = [](const CMessageBoxRecorder::Box& b) { return b.nStringId == 29910 ? IDYES : IDOK; };
    EXPECT_EQ(DoMessageBoxId(29910, MB_YESNO, 0), IDYES);
    // DoMessageBoxId leaves open menus alone, while ShowMessageBox and DoQuestionBox each add one
    // to the count.
    EXPECT_EQ(rec.nCancelModes, 0);
    EXPECT_EQ(ShowMessageBox("x", MB_OK, 0), IDOK);
    EXPECT_EQ(rec.nCancelModes, 1);
    EXPECT_EQ(DoQuestionBox("q", -1, 3, nullptr), IDOK);
    EXPECT_EQ(rec.nCancelModes, 2);
    ASSERT_EQ(rec.boxes.size(), 3u);
    EXPECT_TRUE(rec.boxes[2].bQuestionBox);
    EXPECT_EQ(rec.boxes[2].nTimeout, 3);
    EXPECT_TRUE(s_hookLog.empty());
}

} // namespace
