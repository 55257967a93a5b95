/*
 * Checks what the avatar window sends to its hosted control and what it draws. The fixture puts a
 * recording double in place of ZKAVATAR_CLSID, so logged dispatch ids and arguments show the
 * effect of creation, resizing and badge changes; the last test has no double and reads pixels of
 * the built-in control's drawing. Both setups need the display first, then a parent window wrapped
 * in a CWnd, and the avatar is gone before that parent is destroyed.
 */
#include "platform/AvatarWnd.h"

#include "host/com/avatarctrl.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/sys/module.h"

#include "control_double.h"
#include "resource_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testing_platform::Log;

class AvatarWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::display::EnsureDisplay();
        WNDCLASS wc {};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "AvatarTestParent";
        // The same class is registered by each setup and never unregistered, so the result goes
        // unchecked: a repeat is refused, but the earlier registration still serves.
        RegisterClass(&wc);
        m_hParent
            = CreateWindowEx(0, "AvatarTestParent", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hParent, nullptr);
        m_parent.Attach(m_hParent);
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        AfxSetResourceHandle(m_hLib);
    }
    void TearDown() override
    {
        // Reset before the library is freed, so that no resource lookup goes to an unloaded
        // module.
        AfxSetResourceHandle(nullptr);
        FreeLibrary(m_hLib);
        // The wrapper lets go of the handle first, so its destructor has no window left to deal
        // with.
        m_parent.Detach();
        DestroyWindow(m_hParent);
        host::display::PumpUntilIdle();
    }
    // As a member it is in place before SetUp runs and stays until after TearDown.
    testing_platform::ScopedDouble m_double { ZKAVATAR_CLSID };
    HWND m_hParent = nullptr;
    CWnd m_parent;
    HMODULE m_hLib = nullptr;
};

TEST_F(AvatarWndTest, CreateSendsTheDescriptorThenTheSettings)
{
    CAvatarWnd avatar;
    const std::string descriptor(130, 'd');
    ASSERT_TRUE(avatar.Create(descriptor.c_str(), 1234, &m_parent, 2, 0));
    EXPECT_EQ(testing_platform::CallIds(), (std::vector<DISPID> { 8, 20, 12, 1, 14 }));
    // This refers to the log's own list, so after each clear below index 0 is the first call of
    // the next step.
    const auto& calls = Log().calls;
    // The 130 characters are cut to 115 and a terminator is added, which makes the length sent
    // 116.
    EXPECT_EQ(calls[0].args[1].nValue, 116);
    EXPECT_EQ(calls[0].blob, std::string(115, 'd') + '\0');
    EXPECT_EQ(calls[3].args[0].pI2, nullptr);
    EXPECT_EQ(calls[4].args[0].nValue, 1234);
    EXPECT_EQ(avatar.GetDefaultSize().cx, 60);
    EXPECT_EQ(avatar.GetDefaultSize().cy, 84);
    EXPECT_EQ(GetDlgCtrlID(avatar.GetSafeHwnd()), 27002);
    EXPECT_EQ(GetDlgCtrlID(avatar.GetInner().GetSafeHwnd()), 27012);

    // Resizing places the control and clears the badge.
    Log().calls.clear();
    avatar.MoveWindow(0, 0, 71, 96);
    EXPECT_EQ(avatar.GetControlOffset().x, -39);
    EXPECT_EQ(avatar.GetControlOffset().y, -26);
    ASSERT_EQ(testing_platform::CallIds(), std::vector<DISPID> { 10 });
    EXPECT_EQ(calls[0].args[2].nValue, 14);
    EXPECT_EQ(calls[0].args[4].pI4, nullptr);

    Log().calls.clear();
    avatar.ShowBadge(0x40);
    ASSERT_EQ(testing_platform::CallIds(), std::vector<DISPID> { 10 });
    // The badge position is in the control's coordinates, which start 39 left of and 26 above the
    // window: the right edge 71 becomes 110, less 14 gives 96, and the bottom 96 becomes 122, less
    // 14 gives 108.
    EXPECT_EQ(calls[0].args[0].nValue, 71 + 39 - 14);
    EXPECT_EQ(calls[0].args[1].nValue, 96 + 26 - 14);
    EXPECT_NE(calls[0].args[4].pI4, nullptr);

    Log().calls.clear();
    CDC* dc = nullptr;
    EXPECT_TRUE(avatar.DrawTo(dc, 5, 6, 0, 0));
    EXPECT_TRUE(Log().calls.empty());
}

TEST_F(AvatarWndTest, FailsWithoutParentOrControl)
{
    CAvatarWnd avatar;
    EXPECT_FALSE(avatar.Create("x", 1, nullptr, 0, 0));
    // The refusal is set by class id and not for one window, so it must be lifted below or later
    // creations would fail too.
    host::FailControlCreation(ZKAVATAR_CLSID, true);
    CAvatarWnd other;
    EXPECT_FALSE(other.Create("x", 1, &m_parent, 1, 2));
    host::FailControlCreation(ZKAVATAR_CLSID, false);
}

// Without a double the program's own control is there, so that the main frame's avatars exist.
TEST(AvatarWndBuiltInTest, CreatesWithTheBuiltInControlAndDrawsItsFigure)
{
    host::display::EnsureDisplay();
    WNDCLASS wc {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "AvatarTestParent";
    RegisterClass(&wc);
    HWND hParent
        = CreateWindowEx(0, "AvatarTestParent", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hParent, nullptr);
    CWnd parent;
    parent.Attach(hParent);
    {
        CAvatarWnd avatar;
        ASSERT_TRUE(avatar.Create("seat", 1234, &parent, 0, 0));
        ASSERT_NE(avatar.GetAvatar().GetControlWindow(), nullptr);
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 71;
        // A negative height makes the bitmap top-down, with row 0 at the top.
        info.bmiHeader.biHeight = -96;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        CDC dc;
        dc.Attach(CreateCompatibleDC(nullptr));
        HGDIOBJ old = SelectObject(dc.GetSafeHdc(), bitmap);
        EXPECT_TRUE(avatar.DrawTo(&dc, 0, 0, 0, 0));
        // The default 71 x 96 shows the picture from (39, 26): the head's centre lands at (36, 29).
        const RECT& head = host::kAvatarHead;
        EXPECT_EQ(GetPixel(dc.GetSafeHdc(), (head.left + head.right) / 2 - 39, (head.top + head.bottom) / 2 - 26),
            host::kAvatarFigure);
        EXPECT_EQ(GetPixel(dc.GetSafeHdc(), 2, 2), host::kAvatarBackground);
        // The bitmap has to be out of the DC before it can be deleted.
        SelectObject(dc.GetSafeHdc(), old);
        DeleteDC(dc.Detach());
        DeleteObject(bitmap);
    }
    parent.Detach();
    DestroyWindow(hParent);
    host::display::PumpUntilIdle();
}

} // namespace
