// The system menu: items, opening from the HTSYSMENU zone or Alt+Space, and the commands chosen.
#include "host/user/afxwin.h"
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

std::string OutputFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    const std::string out = self.substr(0, self.rfind('/')) + "/../test-output";
    mkdir(out.c_str(), 0755);
    return out;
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
