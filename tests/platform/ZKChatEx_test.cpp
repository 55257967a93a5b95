/*
 * Checks the byte blobs that describe the chat list's columns and a user's row, and the calls the
 * chat wrapper passes to its control. ChatBlobTest supplies the row values in a LaunchParams and
 * makes the resource library current, since the column titles are looked up there. InitChatControl
 * builds both blobs from the global g_launchParams and sends them in a fixed order of calls. Tests
 * with a ScopedDouble read those calls from the shared log, while one test uses the built-in
 * control to follow the life of its window.
 */
#include "platform/ZKChatEx.h"

#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "platform/LaunchParams.h"
#include "platform/SkinPaths.h"

#include "control_double.h"
#include "resource_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using testing_platform::Log;

// Reads the low byte first. The top byte is widened before the shift, because 0x80 or more shifted
// by 24 would not fit an int.
DWORD Get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// Stops at the first zero or at the field's width, so a field without a terminator cannot run into
// the next one.
std::string Field(const BYTE* p, int width)
{
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), width));
}

class ChatBlobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        ASSERT_NE(m_hLib, nullptr);
        // This setting outlives the fixture object, so TearDown has to clear it.
        AfxSetResourceHandle(m_hLib);
        m_lp = LaunchParams();
        std::strcpy(m_lp.szUserName, "ann");
        std::strcpy(m_lp.szNickName, "Ann Lee");
        std::memcpy(m_lp.szChatColumn3, "0123456789ABCDEF", 16); // no terminator inside its width
        m_lp.nChatColumn4 = -42;
    }
    void TearDown() override
    {
        // Cleared before the library is freed, so no string lookup can reach an unloaded module.
        AfxSetResourceHandle(nullptr);
        FreeLibrary(m_hLib);
    }
    HMODULE m_hLib = nullptr;
    LaunchParams m_lp;
};

TEST_F(ChatBlobTest, LayoutsOfTwoFourAndFiveColumns)
{
    // A total is 8 bytes for the two leading numbers, 4 per column for its width, and the widths
    // themselves: five columns give 8 + 20 + 92 = 120. A zero id drops its column and a null extra
    // drops the last one, so the columns behind move forward.
    struct Case {
        UINT c3, c4;
        const char* extra;
        int count, total;
        std::vector<int> widths;
    } cases[] = {
        { 0, 0, nullptr, 2, 56, { 20, 20 } },
        { 29920, 29921, nullptr, 4, 96, { 20, 20, 16, 16 } },
        { 29920, 29921, "x", 5, 120, { 20, 20, 16, 16, 20 } },
        { 0, 29921, "x", 4, 100, { 20, 20, 16, 20 } },
    };
    for (const Case& c : cases) {
        BYTE blob[kChatBlobSize];
        EXPECT_EQ(BuildChatColumnBlob(c.c3, c.c4, c.extra, blob), c.total);
        EXPECT_EQ(Get32(blob), static_cast<DWORD>(c.total));
        EXPECT_EQ(Get32(blob + 4), static_cast<DWORD>(c.count));
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(Get32(blob + 8 + 4 * i), static_cast<DWORD>(c.widths[i]));
        // The fields begin behind the width table, at offset 16 for two columns and 28 for five.
        const BYTE* fields = blob + 8 + 4 * c.count;
        EXPECT_EQ(Field(fields, 20), "用户名");
        EXPECT_EQ(Field(fields + 20, 20), "昵称");
        // The fifth field starts at 20 + 20 + 16 + 16 = 72.
        if (c.count == 5) {
            EXPECT_EQ(Field(fields + 72, 20), "状态");
        }
        // The array starts out uninitialized, so the zero just behind the blob must have been
        // written by the builder.
        EXPECT_EQ(blob[c.total], 0);
    }
}

TEST_F(ChatBlobTest, RowValuesAreCutToTheirFields)
{
    BYTE row[kChatBlobSize];
    std::string extra(40, 'e');
    ASSERT_EQ(BuildChatRowBlob(m_lp, 29920, 29921, extra.c_str(), row), 120);
    const BYTE* f = row + 8 + 4 * 5;
    EXPECT_EQ(Field(f, 20), "ann");
    EXPECT_EQ(Field(f + 20, 20), "Ann Lee");
    // The last byte of a field is kept for the terminator, so a 16-character value loses its final
    // F.
    EXPECT_EQ(Field(f + 40, 16), "0123456789ABCDE");
    EXPECT_EQ(f[55], 0);
    // The number travels as decimal text.
    EXPECT_EQ(Field(f + 56, 16), "-42");
    // Of 40 characters 19 fit, with the terminator in byte 91.
    EXPECT_EQ(Field(f + 72, 20), std::string(19, 'e'));
    EXPECT_EQ(f[91], 0);
}

TEST_F(ChatBlobTest, InitChatControlCallsInOrder)
{
    testing_platform::ScopedDouble chatDouble(ZKCHATEX_CLSID);
    // InitChatControl takes its values from this global. It is reset after the call so that later
    // tests do not see the ticket or host.
    g_launchParams = m_lp;
    std::strcpy(g_launchParams.szChatHost, "chat.example");
    g_launchParams.wChatPort = 6000;
    std::strcpy(g_launchParams.szLoginField2, "ticket");
    CZKChatEx chat;
    ASSERT_TRUE(chat.CreateControl(nullptr, RECT { 0, 0, 10, 10 }, 1, 0));
    // Without a third, fourth or extra column both blobs have two columns, which is the size 56
    // checked below.
    InitChatControl(&chat, 0, 0, nullptr, 0, TRUE);
    g_launchParams = LaunchParams();

    // The control is enabled, given host and port and connected before the columns are set, and
    // the user's row comes after the columns that describe it.
    EXPECT_EQ(testing_platform::CallIds(), (std::vector<DISPID> { 57, 18, 19, 35, 49, 47 }));
    const auto& calls = Log().calls;
    EXPECT_EQ(calls[0].args[0].nValue, TRUE);
    EXPECT_EQ(calls[1].flags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(calls[1].args[0].str, "chat.example");
    // The port has to go out as a 16-bit argument.
    EXPECT_EQ(calls[2].args[0].nKind, host::DispArg::kI2);
    EXPECT_EQ(calls[2].args[0].nValue, 6000);
    EXPECT_EQ(calls[4].args[1].nValue, 56);
    const auto& add = calls[5].args;
    ASSERT_EQ(add.size(), 7u);
    EXPECT_EQ(add[1].nValue, 56);
    EXPECT_EQ(add[2].str, "ticket");
    EXPECT_TRUE(add[3].bNullStr);
    EXPECT_TRUE(add[4].bNullStr);
    EXPECT_EQ(add[5].nValue, g_skinPaths.nLoginValue);
    EXPECT_EQ(add[6].nValue, 0);
}

TEST(ZKChatExTest, WithoutAControlCallsAnswerNothing)
{
    // This switch is global, so it is turned off again right after the failed creation.
    host::FailControlCreation(ZKCHATEX_CLSID, true);
    CZKChatEx chat;
    EXPECT_FALSE(chat.CreateControl(nullptr, RECT { 0, 0, 10, 10 }, 1, 0));
    host::FailControlCreation(ZKCHATEX_CLSID, false);
    EXPECT_FALSE(chat.CanClose());
    EXPECT_EQ(chat.GetUserListWnd(), nullptr);
    // Nothing is compared here: the call just has to return although there is no control.
    InitChatControl(&chat, 1, 2, "x");
}

// With the program's own control the wrapper is the window object of the control's window.
TEST(ZKChatExTest, TheWrapperIsTheControlWindowsObject)
{
    host::display::EnsureDisplay();
    WNDCLASS wc {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ChatTestParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(0, "ChatTestParent", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Declared outside the inner scope, so the handle can still be tested after the wrapper is
    // gone.
    HWND window = nullptr;
    {
        CZKChatEx chat;
        ASSERT_TRUE(chat.CreateControl(parent, RECT { 0, 0, 200, 100 }, 5, 0));
        window = chat.GetControlWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(chat.GetSafeHwnd(), window);
        EXPECT_EQ(CWnd::FromHandlePermanent(window), &chat);
        EXPECT_TRUE(chat.CanClose());
        // A move through the wrapper's own window methods must reach the control's window.
        chat.MoveWindow(0, 0, 120, 80);
        RECT rc;
        ::GetClientRect(window, &rc);
        EXPECT_EQ(rc.right, 120);
        chat.DestroyControl();
        EXPECT_EQ(chat.GetSafeHwnd(), nullptr);
        EXPECT_FALSE(IsWindow(window));
        // A destroyed wrapper can create a control again. This second window is left for the
        // destructor to remove.
        ASSERT_TRUE(chat.CreateControl(parent, RECT { 0, 0, 200, 100 }, 5, 0));
        window = chat.GetSafeHwnd();
    }
    EXPECT_FALSE(IsWindow(window)); // the control's window goes with the wrapper
    DestroyWindow(parent);
    host::display::PumpUntilIdle();
}

} // namespace

// Every wrapper call reaches its dispatch id, with the call kind and argument kinds the control
// expects, and hands back the control's answer.
TEST(ZKChatExTest, EachCallReachesItsDispatchIdWithItsArgumentKinds)
{
    using K = host::DispArg::Kind;
    using host::DispArg;
    testing_platform::ScopedDouble chatDouble(ZKCHATEX_CLSID);
    CZKChatEx chat;
    ASSERT_TRUE(chat.CreateControl(nullptr, RECT { 0, 0, 10, 10 }, 1, 0));
    const BYTE blob[4] = { 1, 2, 3, 4 };
    // Wrappers that return nothing are made to yield 0 through the comma operator, so one table
    // can hold them with the others. A null string still counts as kStr, as the third string of
    // AddUser shows.
    struct Case {
        DISPID id;
        WORD flags;
        std::vector<K> kinds;
        std::function<LONG()> call; // the wrapper's answer
        LONG expected; // with the control answering 7
    } cases[] = {
        { 18, DISPATCH_PROPERTYPUT, { K::kStr }, [&] { return chat.SetServerHost("h"), 0L; }, 0 },
        { 19, DISPATCH_PROPERTYPUT, { K::kI2 }, [&] { return chat.SetServerPort(80), 0L; }, 0 },
        { 35, DISPATCH_METHOD, {}, [&] { return static_cast<LONG>(chat.Connect()); }, TRUE },
        { 41, DISPATCH_METHOD, {}, [&] { return chat.Refresh(), 0L; }, 0 },
        { 44, DISPATCH_METHOD, {}, [&] { return HandleToLong32(chat.GetUserListWnd()); }, 7 },
        { 47, DISPATCH_METHOD, { K::kPtr, K::kI4, K::kStr, K::kStr, K::kStr, K::kI4, K::kI4 },
            [&] { return static_cast<LONG>(chat.AddUser(blob, 4, "a", "b", nullptr, 5, 6)); }, TRUE },
        { 49, DISPATCH_METHOD, { K::kPtr, K::kI4 }, [&] { return static_cast<LONG>(chat.SetColumns(blob, 4)); }, TRUE },
        { 50, DISPATCH_METHOD, { K::kI2 }, [&] { return static_cast<LONG>(chat.SetLimit(200)); }, TRUE },
        { 53, DISPATCH_METHOD, {}, [&] { return chat.Initialize(), 0L; }, 0 },
        { 56, DISPATCH_METHOD, {}, [&] { return static_cast<LONG>(chat.CanClose()); }, TRUE },
        { 57, DISPATCH_METHOD, { K::kBool }, [&] { return chat.EnableControl(TRUE), 0L; }, 0 },
        { 64, DISPATCH_METHOD, { K::kStr, K::kI4 }, [&] { return chat.SetUserStatus("ann", 3); }, 7 },
        { 66, DISPATCH_METHOD, { K::kStr, K::kI4 }, [&] { return chat.SetUserScore("ann", -40); }, 7 },
        { 70, DISPATCH_METHOD, { K::kBool }, [&] { return chat.SetOption(FALSE), 0L; }, 0 },
        { 75, DISPATCH_METHOD, { K::kStr }, [&] { return chat.AddText("x"), 0L; }, 0 },
    };
    for (const Case& c : cases) {
        // Cleared for each case, so exactly one recorded call is expected.
        Log().calls.clear();
        // 7 tells the kinds of answer apart: BOOL wrappers must turn it into TRUE, while those
        // returning a number or handle pass it on unchanged.
        Log().results[c.id] = 7;
        EXPECT_EQ(c.expected, c.call()) << c.id;
        ASSERT_EQ(1u, Log().calls.size()) << c.id;
        const auto& call = Log().calls[0];
        EXPECT_EQ(c.id, call.id);
        EXPECT_EQ(c.flags, call.flags) << c.id;
        std::vector<K> kinds;
        for (const DispArg& a : call.args)
            kinds.push_back(a.nKind);
        EXPECT_EQ(c.kinds, kinds) << c.id;
    }
    // The log still holds the final case, AddText("x").
    const auto& last = Log().calls[0].args;
    EXPECT_EQ("x", last[0].str);
}
