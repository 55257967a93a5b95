// The system menu: items, opening from the HTSYSMENU zone or Alt+Space, and the commands chosen.
#include "host/user/afxwin.h"
#include "host/user/dialog.h"
#include "host/user/menu.h"
#include "host/user/sysinfo.h"
#include "user_fixture.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test windows keep a system-menu zone at their top-left corner, as the table's frame does.
LRESULT SysMenuZone(HWND h, UINT m, WPARAM, LPARAM l)
{
    if (m != WM_NCHITTEST)
        return -12345;
    RECT r;
    GetWindowRect(h, &r);
    return (GET_X_LPARAM(l) - r.left < 20 && GET_Y_LPARAM(l) - r.top < 20) ? HTSYSMENU : HTCLIENT;
}

std::vector<WPARAM> Commands()
{
    std::vector<WPARAM> ids;
    for (const LoggedMessage& m : UserTest::Of(WM_SYSCOMMAND))
        ids.push_back(m.wp & 0xFFF0);
    return ids;
}

RECT MenuRect()
{
    RECT r {};
    GetWindowRect(host::display::GetOpenMenu(), &r);
    return r;
}

} // namespace

class UserMenu : public UserTest { };

TEST_F(UserMenu, TheSystemMenuTakesSeparatorsAndStringsAndReverts)
{
    HWND h = Make(WS_POPUP | WS_SYSMENU | WS_VISIBLE, 100, 100, 300, 200);
    HMENU m = GetSystemMenu(h, FALSE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetSystemMenu(h, FALSE), m);
    const int n = GetMenuItemCount(m);
    EXPECT_GT(n, 0);
    EXPECT_NE(GetMenuString(m, SC_CLOSE, nullptr, 0, MF_BYCOMMAND), 0);

    CMenu* menu = CWnd::FromHandle(h)->GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_hMenu, m);
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, 16, "关于(&A)..."));
    EXPECT_FALSE(AppendMenu(m, MF_STRING, 17, nullptr));
    EXPECT_FALSE(AppendMenu(m, 0x10 /* a pop-up */, 17, "x"));
    ASSERT_EQ(GetMenuItemCount(m), n + 2);
    EXPECT_EQ(GetMenuItemID(m, n), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuItemID(m, n + 1), 16u);
    char text[32];
    EXPECT_EQ(GetMenuString(m, 16, text, sizeof text, MF_BYCOMMAND), 11);
    EXPECT_STREQ(text, "关于(&A)...");

    EXPECT_EQ(GetSystemMenu(h, TRUE), nullptr);
    EXPECT_EQ(GetMenuItemCount(m), -1); // the old handle is gone
    HMENU fresh = GetSystemMenu(h, FALSE);
    EXPECT_EQ(GetMenuItemCount(fresh), n);
    DestroyWindow(h);
    EXPECT_EQ(GetMenuItemCount(fresh), -1);
}

TEST_F(UserMenu, AClickOnTheSystemMenuZoneOpensItAndAnItemSendsItsCommand)
{
    HWND h = Make(WS_POPUP | WS_SYSMENU | WS_VISIBLE, 100, 100, 300, 200);
    AppendMenu(GetSystemMenu(h, FALSE), MF_SEPARATOR, 0, nullptr);
    AppendMenu(GetSystemMenu(h, FALSE), MF_STRING, 16, "关于(&A)...");
    Handler() = SysMenuZone;
    host::display::PumpUntilIdle();
    ClearLog();

    host::display::InjectClick(110, 110);
    host::display::PumpUntilIdle();
    ASSERT_NE(host::display::GetOpenMenu(), nullptr);
    EXPECT_EQ(Commands(), (std::vector<WPARAM> { SC_MOUSEMENU }));
    const RECT r = MenuRect();
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 110);
    // Drawn in the classic scheme's menu colour, in front of the window.
    EXPECT_EQ(host::display::ScreenPixel(r.right - 6, r.top + 6), GetSysColor(COLOR_MENU));
    host::display::InjectMouseMove(r.left + 30, r.bottom - 3 - 9);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(r.right - 6, r.bottom - 12), GetSysColor(COLOR_HIGHLIGHT));
    host::display::SaveScreenPng((OutputFolder() + "/system_menu.png").c_str());

    // The last item is the one added: a click on it sends 16 and closes the menu.
    ClearLog();
    host::display::InjectClick(r.left + 30, r.bottom - 3 - 9);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::GetOpenMenu(), nullptr);
    EXPECT_EQ(Commands(), (std::vector<WPARAM> { 16 }));
    EXPECT_TRUE(IsWindow(h));

    // A click outside closes it and sends nothing.
    host::display::InjectClick(110, 110);
    host::display::PumpUntilIdle();
    ASSERT_NE(host::display::GetOpenMenu(), nullptr);
    ClearLog();
    host::display::InjectClick(350, 280);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::GetOpenMenu(), nullptr);
    EXPECT_TRUE(Commands().empty());

    // Tests choose by id; a grayed item (restore, on a window neither minimised nor maximised)
    // cannot be chosen; closing goes on to the default handling.
    host::display::InjectClick(110, 110);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(host::display::ChooseMenuItem(SC_RESTORE));
    EXPECT_FALSE(host::display::ChooseMenuItem(99));
    EXPECT_TRUE(host::display::ChooseMenuItem(SC_CLOSE));
    host::display::PumpUntilIdle();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(host::display::ChooseMenuItem(SC_CLOSE));

    // Without the style there is no menu to open: the zone only reaches the window.
    HWND plain = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    host::display::PumpUntilIdle();
    ClearLog();
    host::display::InjectClick(110, 110);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::GetOpenMenu(), nullptr);
    EXPECT_EQ(Seen(plain, { WM_NCLBUTTONDOWN }), (std::vector<UINT> { WM_NCLBUTTONDOWN }));
}

TEST_F(UserMenu, AltSpaceOpensTheMenuAndTheKeysWalkIt)
{
    HWND h = Make(WS_POPUP | WS_SYSMENU | WS_VISIBLE, 100, 100, 300, 200);
    AppendMenu(GetSystemMenu(h, FALSE), MF_STRING, 16, "关于(&A)...");
    host::display::InjectClick(200, 200); // the window is active and has the focus
    host::display::PumpUntilIdle();
    ClearLog();
    auto altSpace = [] {
        host::display::InjectKey(VK_MENU, true);
        host::display::InjectKey(VK_SPACE, true);
        host::display::InjectKey(VK_SPACE, false);
        host::display::InjectKey(VK_MENU, false);
        host::display::PumpUntilIdle();
    };
    altSpace();
    ASSERT_NE(host::display::GetOpenMenu(), nullptr);
    EXPECT_EQ(MenuRect().left, 100);
    EXPECT_EQ(MenuRect().top, 100);
    host::display::InjectKey(VK_ESCAPE, true);
    host::display::InjectKey(VK_ESCAPE, false);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::GetOpenMenu(), nullptr);
    EXPECT_EQ(Commands(), (std::vector<WPARAM> { SC_KEYMENU }));

    // Up from nothing reaches the last item; Return chooses it.
    ClearLog();
    altSpace();
    host::display::InjectKey(VK_UP, true);
    host::display::InjectKey(VK_UP, false);
    host::display::InjectKey(VK_RETURN, true);
    host::display::InjectKey(VK_RETURN, false);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::GetOpenMenu(), nullptr);
    EXPECT_EQ(Commands(), (std::vector<WPARAM> { SC_KEYMENU, 16 }));
    // No key reached the window while the menu was open.
    for (const LoggedMessage& m : Of(WM_KEYDOWN))
        EXPECT_NE(m.wp, static_cast<WPARAM>(VK_UP));
}

// Menu 131 of the resource library: one popup whose four items start disabled; the bar destroys
// its popup with it.
TEST_F(UserMenu, AMenuResourceLoadsWithItsPopup)
{
    static HMODULE s_lib = LoadLibrary(TAVK_RES_DLL);
    ASSERT_NE(nullptr, s_lib);
    HMENU bar = LoadMenu(s_lib, MAKEINTRESOURCE(131));
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(1, GetMenuItemCount(bar));
    EXPECT_EQ(static_cast<UINT>(-1), GetMenuItemID(bar, 0));
    HMENU popup = GetSubMenu(bar, 0);
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(nullptr, GetSubMenu(popup, 0));
    ASSERT_EQ(4, GetMenuItemCount(popup));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<UINT>(40004 + i), GetMenuItemID(popup, i));
        EXPECT_TRUE(GetMenuState(popup, 40004 + i, MF_BYCOMMAND) & MF_GRAYED) << i;
        char text[32] = "";
        EXPECT_GT(GetMenuString(popup, 40004 + i, text, sizeof text, MF_BYCOMMAND), 0) << i;
    }
    // Enabling by command reaches into the popup and answers the state before.
    EXPECT_EQ(static_cast<UINT>(MF_GRAYED), EnableMenuItem(bar, 40005, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_EQ(0u, GetMenuState(popup, 40005, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
    EXPECT_EQ(static_cast<UINT>(MF_ENABLED), EnableMenuItem(popup, 1, MF_BYPOSITION | MF_GRAYED));
    EXPECT_EQ(static_cast<UINT>(-1), EnableMenuItem(popup, 40099, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_EQ(nullptr, LoadMenu(s_lib, MAKEINTRESOURCE(4242)));
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(-1, GetMenuItemCount(popup));
}

namespace {

// What a step inside a tracked popup's loop does and sees.
struct TrackStep {
    UINT choose; // 0: closed without a choice
    bool chosen;
};
TrackStep g_trackStep;
int g_nTrackDepth = 0;
RECT g_rcTracked {};

LRESULT TrackInsideTheLoop(HWND, UINT m, WPARAM, LPARAM)
{
    if (m != WM_APP)
        return -12345;
    g_nTrackDepth = host::user::GetModalLoopDepth();
    g_rcTracked = MenuRect();
    if (g_trackStep.choose) {
        EXPECT_EQ(g_trackStep.chosen, host::user::ChooseOpenMenuItem(g_trackStep.choose) != 0);
    }
    if (host::user::GetOpenMenuWindow())
        host::user::CloseOpenMenu();
    return 0;
}

} // namespace

// A tracked popup runs a modal loop; the item chosen reaches the owner as WM_COMMAND once the
// loop has returned, and a menu closed without a choice sends nothing.
TEST_F(UserMenu, ATrackedPopupSendsTheChosenItemToItsOwner)
{
    HWND owner = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 7001, "吃");
    AppendMenu(popup, MF_STRING | MF_GRAYED, 7002, "碰");
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenu(popup, MF_STRING, 7003, "杠");
    Handler() = TrackInsideTheLoop;
    for (const TrackStep s : { TrackStep { 7003, true }, TrackStep { 7002, false }, TrackStep { 0, false } }) {
        ClearLog();
        g_trackStep = s;
        g_nTrackDepth = 0;
        PostMessage(owner, WM_APP, 0, 0);
        EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, 300, 200, 0, owner, nullptr));
        EXPECT_EQ(1, g_nTrackDepth);
        EXPECT_EQ(300, g_rcTracked.left);
        EXPECT_EQ(200, g_rcTracked.top);
        EXPECT_EQ(nullptr, host::user::GetOpenMenuWindow());
        EXPECT_EQ(0, host::user::GetModalLoopDepth());
        EXPECT_TRUE(Of(WM_COMMAND).empty());
        host::display::PumpUntilIdle();
        const std::vector<LoggedMessage> commands = Of(WM_COMMAND);
        if (s.chosen) {
            ASSERT_EQ(1u, commands.size());
            EXPECT_EQ(s.choose, LOWORD(commands[0].wp));
            EXPECT_EQ(0, HIWORD(commands[0].wp));
        } else {
            EXPECT_TRUE(commands.empty());
        }
    }
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(TrackPopupMenu(nullptr, 0, 0, 0, 0, owner, nullptr));
    DestroyMenu(popup);
}
