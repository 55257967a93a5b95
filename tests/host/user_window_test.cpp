/*
 * Exercises windows from creation to destruction: message order, coordinates, hit tests, handles,
 * painting, and how the screen is composed from the windows' pixels. A test makes windows with
 * Make, often installs a handler that erases or paints in known colours, and calls PumpUntilIdle
 * so that paints are delivered and the screen is composed before ScreenPixel is read. Set-up
 * messages are pumped and cleared from the log before those under test are counted. The later
 * tests let a bitmap stand in for a window's pixels, partly from a second thread, and use the
 * running counter PixelsCopied to prove exactly how much was composed.
 */
#include "user_fixture.h"

#include "MemCanvas.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/user/message.h"

#include <algorithm>
#include <functional>
#include <thread>

using UserWindow = UserTest;

TEST_F(UserWindow, CreationSendsItsMessagesInOrder)
{
    HWND h = Make(WS_POPUP | WS_VISIBLE, 10, 20, 200, 100);
    ASSERT_TRUE(h);
    // The list serves as both the filter and the expected order. WM_WINDOWPOSCHANGED is in it
    // twice: once from creation, ahead of the size and move, and once from the showing.
    std::vector<UINT> want { WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_WINDOWPOSCHANGED, WM_SIZE,
        WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED };
    EXPECT_EQ(Seen(h, want), want);
    auto changed = Of(WM_WINDOWPOSCHANGED);
    ASSERT_EQ(changed.size(), 2u);
    auto sizes = Of(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // A popup without a frame is all client area, so the size sent is the full 200 x 100.
    EXPECT_EQ(LOWORD(sizes[0].lp), 200);
    EXPECT_EQ(HIWORD(sizes[0].lp), 100);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(GetActiveWindow(), h);
}

TEST_F(UserWindow, ShowAndHideCarryTheVisibilityFlags)
{
    HWND h = Make(WS_POPUP, 0, 0, 50, 50);
    static std::vector<UINT> s_flags;
    s_flags.clear();
    Handler() = [](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
        // A position message with neither flag would add a 0, so the comparison below also proves
        // that hiding a hidden window sends none.
        if (m == WM_WINDOWPOSCHANGED)
            s_flags.push_back(reinterpret_cast<WINDOWPOS*>(l)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW));
        return -12345;
    };
    // ShowWindow answers whether the window was visible before the call, not whether it succeeded.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(ShowWindow(h, SW_HIDE));
    EXPECT_EQ(s_flags, (std::vector<UINT> { SWP_SHOWWINDOW, SWP_HIDEWINDOW }));
    ClearLog();
    MoveWindow(h, 5, 6, 70, 80, TRUE);
    EXPECT_EQ(Seen(h, { WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE }),
        (std::vector<UINT> { WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE }));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 86);
}

TEST_F(UserWindow, CoordinatesFollowParentsAndFrames)
{
    // The caption style gives a frame of 3 pixels on each side and a caption of 18, so the client
    // area starts at (3, 21) of the window and measures 294 x 176.
    HWND top = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 50, 300, 200);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, top);
    RECT rc;
    GetClientRect(top, &rc);
    EXPECT_EQ(rc.right, 300 - 6);
    EXPECT_EQ(rc.bottom, 200 - 6 - 18);
    POINT p { 0, 0 };
    ClientToScreen(child, &p);
    // Screen position of the child's origin: the parent's place, its frame and caption, then the
    // child's offset, giving (113, 91).
    EXPECT_EQ(p.x, 100 + 3 + 10);
    EXPECT_EQ(p.y, 50 + 3 + 18 + 20);
    POINT q { 5, 5 };
    MapWindowPoints(child, top, &q, 1);
    EXPECT_EQ(q.x, 15);
    EXPECT_EQ(q.y, 25);
    EXPECT_EQ(GetParent(child), top);
    // This call takes the parent's client coordinates, WindowFromPoint below takes screen ones.
    // (118, 96) on the screen is (5, 5) in the child.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT { 20, 30 }), child);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT { 200, 100 }), top);
    EXPECT_EQ(WindowFromPoint(POINT { 100 + 3 + 15, 50 + 21 + 25 }), child);
    EnableWindow(child, FALSE);
    // A disabled child is passed over and the point falls to its parent.
    EXPECT_EQ(WindowFromPoint(POINT { 100 + 3 + 15, 50 + 21 + 25 }), top);
    ShowWindow(child, SW_HIDE);
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT { 20, 30 }, CWP_SKIPINVISIBLE), top);
}

// WM_DESTROY travels down from the parent and WM_NCDESTROY comes back up, so a parent can still
// reach its children in the first and has none left in the second. An owned popup goes before its
// owner.
TEST_F(UserWindow, DestructionOrderParentsFirstThenChildrenLast)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    HWND a = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top);
    HWND aa = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
    HWND b = Make(WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, top);
    HWND owned = Make(WS_POPUP | WS_VISIBLE, 50, 50, 20, 20, top);
    static HWND s_top;
    static bool s_childAliveAtParentDestroy;
    s_top = top;
    s_childAliveAtParentDestroy = false;
    Handler() = [](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        // Looks from inside the parent's WM_DESTROY whether its first child is still a window,
        // which code that talks to its children there depends on.
        if (m == WM_DESTROY && h == s_top)
            s_childAliveAtParentDestroy = IsWindow(GetWindow(h, GW_CHILD)) != FALSE;
        return -12345;
    };
    ClearLog();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<HWND> destroy, ncdestroy;
    for (auto& m : Of(WM_DESTROY))
        destroy.push_back(m.hwnd);
    for (auto& m : Of(WM_NCDESTROY))
        ncdestroy.push_back(m.hwnd);
    // Five windows: the top one, its two children, one grandchild and the owned popup, each told
    // once.
    ASSERT_EQ(destroy.size(), 5u);
    EXPECT_EQ(destroy[0], owned);
    EXPECT_EQ(destroy[1], top);
    // Children after their parent; the top of the z-order (the later child) first.
    EXPECT_EQ(destroy[2], b);
    EXPECT_EQ(destroy[3], a);
    EXPECT_EQ(destroy[4], aa);
    ASSERT_EQ(ncdestroy.size(), 5u);
    EXPECT_EQ(ncdestroy.back(), top);
    auto pos = [&](HWND h) { return std::find(ncdestroy.begin(), ncdestroy.end(), h) - ncdestroy.begin(); };
    // Only the relations that matter are checked here: the grandchild before its parent, and the
    // top window last of all.
    EXPECT_LT(pos(aa), pos(a));
    EXPECT_TRUE(s_childAliveAtParentDestroy);
}

TEST_F(UserWindow, DeadHandlesFailCleanly)
{
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    HWND child = Make(WS_CHILD, 0, 0, 5, 5, h);
    // Destroying the parent takes the child with it, so both handles are dead and each call must
    // answer with its failure value.
    ASSERT_TRUE(DestroyWindow(h));
    for (HWND dead : { h, child }) {
        EXPECT_FALSE(IsWindow(dead));
        EXPECT_EQ(GetParent(dead), nullptr);
        EXPECT_EQ(SendMessage(dead, WM_USER, 1, 2), 0);
        EXPECT_FALSE(PostMessage(dead, WM_USER, 1, 2));
        EXPECT_FALSE(DestroyWindow(dead));
        EXPECT_FALSE(ShowWindow(dead, SW_SHOW));
        RECT r;
        EXPECT_FALSE(GetWindowRect(dead, &r));
        EXPECT_FALSE(InvalidateRect(dead, nullptr, TRUE));
        EXPECT_EQ(SetTimer(dead, 1, 100, nullptr), 0u);
        EXPECT_EQ(GetDC(dead), nullptr);
    }
    // A new window never takes an old number.
    HWND again = Make(WS_POPUP, 0, 0, 10, 10);
    // If numbers were used again, a stale handle kept somewhere would silently reach the wrong
    // window.
    EXPECT_NE(again, h);
    EXPECT_NE(again, child);
}

TEST_F(UserWindow, FailedCreateLeavesNoWindow)
{
    // -1 from WM_CREATE cancels the creation. The window already exists by then, so it still gets
    // its WM_NCDESTROY, where a procedure can free what it had attached.
    Handler() = [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : -12345; };
    HWND h = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Of(WM_NCDESTROY).size(), 1u);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(UserWindow, TextUserDataAndProperties)
{
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    SetWindowText(h, "中文标题");
    char buf[8];
    // The title is four characters of two bytes each. A buffer of 8 holds 7 bytes and the
    // terminating null, so the last character is cut in half, while the length call reports all 8
    // bytes.
    EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 7);
    EXPECT_EQ(GetWindowTextLength(h), 8);
    int object = 0;
    SetWindowLong(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLong(h, GWL_USERDATA)), &object);
    // Property names ignore case: the value set as "Key" is found as "KEY" and removed as "key".
    // The removal returns the value, after which the property is gone.
    EXPECT_TRUE(SetProp(h, "Key", reinterpret_cast<HANDLE>(7)));
    EXPECT_EQ(GetProp(h, "KEY"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(RemoveProp(h, "key"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetProp(h, "key"), nullptr);
    EXPECT_EQ(FindWindow("TestWnd", "中文标题"), h);
    // Message names ignore case as well, and registered messages get numbers from 0xC000 up, clear
    // of WM_USER and WM_APP.
    EXPECT_EQ(RegisterWindowMessage("Tavk.Msg"), RegisterWindowMessage("TAVK.MSG"));
    EXPECT_GE(RegisterWindowMessage("Tavk.Msg"), 0xC000u);
}

TEST_F(UserWindow, ClickOnACutOutCornerReachesTheWindowBehind)
{
    HWND back = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    HWND front = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    // The window takes the region over, so it is not deleted here. The circle leaves out the
    // corner at (2, 2) of the window and holds its centre at (100, 100).
    SetWindowRgn(front, CreateEllipticRgn(0, 0, 200, 200), TRUE);
    EXPECT_EQ(WindowFromPoint(POINT { 102, 102 }), back);
    EXPECT_EQ(WindowFromPoint(POINT { 200, 200 }), front);
    host::display::PumpUntilIdle();
    ClearLog();
    // The first click lands in the circle, the second in the cut-out corner, so the log must name
    // the front window and then the one behind.
    host::display::InjectClick(200, 200);
    host::display::InjectClick(102, 102);
    host::display::PumpUntilIdle();
    auto downs = Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].hwnd, front);
    EXPECT_EQ(downs[1].hwnd, back);
}

TEST_F(UserWindow, HitTransparentPassesThrough)
{
    HWND back = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND glass = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    static HWND s_glass;
    s_glass = glass;
    Handler() = [](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        // HTTRANSPARENT makes the search go on with the window underneath in the same thread.
        // Finding a window therefore has to ask each candidate with WM_NCHITTEST and not go by
        // rectangles alone.
        return m == WM_NCHITTEST && h == s_glass ? HTTRANSPARENT : -12345;
    };
    EXPECT_EQ(WindowFromPoint(POINT { 50, 50 }), back);
}

// From now on the window erases to red and every other to blue.
void EraseRedAndBlue(HWND back)
{
    // The brushes stay alive for the whole run because the handler goes on using them after this
    // function has returned.
    static const HBRUSH s_red = CreateSolidBrush(RGB(255, 0, 0));
    static const HBRUSH s_blue = CreateSolidBrush(RGB(0, 0, 255));
    static HWND s_back;
    s_back = back;
    UserWindow::Handler() = [](HWND h, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_ERASEBKGND) {
            // Larger than the windows used here; the DC cuts it to the window, so the handler need
            // not ask for a size.
            RECT r { 0, 0, 1000, 1000 };
            FillRect(reinterpret_cast<HDC>(w), &r, h == s_back ? s_red : s_blue);
            // Tells the caller that the background is done, so no default erasing follows.
            return 1;
        }
        return -12345;
    };
}

TEST_F(UserWindow, ScreenComposesRegionsAndLayeredAlpha)
{
    HWND back = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    EraseRedAndBlue(back);
    // Covers x from 50 to 149: over the red window up to 99 and over the bare desktop beyond.
    HWND glass = Make(WS_POPUP | WS_VISIBLE, 50, 0, 100, 100, nullptr, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(glass, 0, 128, LWA_ALPHA));
    HWND keyed = Make(WS_POPUP | WS_VISIBLE, 0, 200, 50, 50, nullptr, WS_EX_LAYERED);
    // The handler erases this window to blue, which is the key colour, so nothing of it should
    // remain visible.
    ASSERT_TRUE(SetLayeredWindowAttributes(keyed, RGB(0, 0, 255), 255, LWA_COLORKEY));
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, back);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(20, 50), RGB(255, 0, 0));
    // Blue at opacity 128 over red: red keeps 255 * 127 / 255 = 127 and blue brings 128. The
    // tolerance of 1 leaves room for rounding.
    COLORREF mix = host::display::ScreenPixel(70, 50);
    EXPECT_NEAR(GetRValue(mix), 127, 1);
    EXPECT_EQ(GetGValue(mix), 0);
    EXPECT_NEAR(GetBValue(mix), 128, 1);
    COLORREF bg = GetSysColor(COLOR_BACKGROUND);
    // The same mix, but with the desktop colour below instead of the red window.
    COLORREF over = host::display::ScreenPixel(120, 50);
    EXPECT_NEAR(GetRValue(over), GetRValue(bg) * 127 / 255, 1);
    EXPECT_NEAR(GetBValue(over), (255 * 128 + GetBValue(bg) * 127) / 255, 1);
    // The key colour shows the desktop through.
    EXPECT_EQ(host::display::ScreenPixel(10, 210), GetSysColor(COLOR_BACKGROUND));
    // A parent's drawing never shows over its child.
    HDC dc = GetDC(back);
    RECT all { 0, 0, 100, 100 };
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, green);
    ReleaseDC(back, dc);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(5, 5), RGB(0, 255, 0));
    // (15, 15) lies in the child, which covers (10, 10) to (30, 30), so it keeps its blue although
    // the fill took in the parent's whole area.
    EXPECT_EQ(host::display::ScreenPixel(15, 15), RGB(0, 0, 255));
    EXPECT_EQ(host::display::WindowPixel(back, 15, 15), RGB(0, 0, 255));
    (void)child;
    DeleteObject(green);
}

// A window region is all that the window covers: the desktop is drawn again in its cut-out
// corners when what lay there goes.
TEST_F(UserWindow, ACutOutCornerShowsTheDesktopOnceTheWindowBehindGoes)
{
    HWND back = Make(WS_POPUP | WS_VISIBLE, 300, 300, 100, 100);
    EraseRedAndBlue(back);
    HWND front = Make(WS_POPUP | WS_VISIBLE, 300, 300, 100, 100);
    SetWindowRgn(front, CreateEllipticRgn(0, 0, 100, 100), TRUE);
    host::display::PumpUntilIdle();
    // (302, 302) is in the corner outside the circle and shows the red window behind; (350, 350)
    // is its centre and shows the front one.
    EXPECT_EQ(host::display::ScreenPixel(302, 302), RGB(255, 0, 0));
    EXPECT_EQ(host::display::ScreenPixel(350, 350), RGB(0, 0, 255));
    // The two rectangles are the same, so a composer that took the front window's rectangle as
    // covered would leave the red corner on the screen.
    ShowWindow(back, SW_HIDE);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(302, 302), GetSysColor(COLOR_BACKGROUND));
    EXPECT_EQ(host::display::ScreenPixel(350, 350), RGB(0, 0, 255));
}

// Turning the layered style off drops the opacity; on again, the window shows opaque until it is set.
TEST_F(UserWindow, ALayeredWindowMadeLayeredAgainStartsOpaque)
{
    HWND glass = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(glass, 0, 128, LWA_ALPHA));
    // The style is taken off and put back with no pump between, so the opacity has to be dropped
    // at the style change and not at the next composing.
    const LONG_PTR ex = GetWindowLong(glass, GWL_EXSTYLE);
    SetWindowLong(glass, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    SetWindowLong(glass, GWL_EXSTYLE, ex);
    BYTE alpha = 0;
    // Starts at 1 so that a call which wrote nothing would be noticed. 0 means that neither
    // opacity nor a key colour is set.
    DWORD flags = 1;
    ASSERT_TRUE(GetLayeredWindowAttributes(glass, nullptr, &alpha, &flags));
    EXPECT_EQ(0u, flags);
}

TEST_F(UserWindow, TheBackgroundReturnsWhereAnOpaqueWindowWas)
{
    static HBRUSH s_red;
    s_red = CreateSolidBrush(RGB(255, 0, 0));
    Handler() = [](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_ERASEBKGND) {
            RECT r { 0, 0, 1000, 1000 };
            FillRect(reinterpret_cast<HDC>(w), &r, s_red);
            return 1;
        }
        return -12345;
    };
    HWND h = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(50, 50), RGB(255, 0, 0));
    // Moving by 60 uncovers x from 0 to 59, where the desktop must return, while (70, 50) lies in
    // the window both before and after.
    MoveWindow(h, 60, 0, 100, 100, TRUE);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(30, 50), GetSysColor(COLOR_BACKGROUND));
    EXPECT_EQ(host::display::ScreenPixel(70, 50), RGB(255, 0, 0));
    ShowWindow(h, SW_HIDE);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(70, 50), GetSysColor(COLOR_BACKGROUND));
    DeleteObject(s_red);
}

TEST_F(UserWindow, AWindowWithoutABackgroundBrushStartsWithWhatLiesBelowIt)
{
    static HBRUSH s_green;
    s_green = CreateSolidBrush(RGB(0, 160, 0));
    static HWND s_under;
    Handler() = [](HWND h, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_ERASEBKGND && h == s_under) {
            RECT r { 0, 0, 1000, 1000 };
            FillRect(reinterpret_cast<HDC>(w), &r, s_green);
            return 1;
        }
        return -12345;
    };
    // A window class lasts as long as the process, so a repeated run of the test must not register
    // it again.
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        // Zeroed, so the class has no background brush and default erasing draws nothing. What the
        // surface starts with then stays visible.
        WNDCLASS wc {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "TestBare";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    s_under = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    host::display::PumpUntilIdle();
    // Half over the green window, half over the desktop; then moved to lie wholly on the window.
    HWND bare = Make(WS_POPUP, 80, 10, 40, 20, nullptr, 0, "TestBare");
    // The window spans x from 80 to 119 and the green one ends at 100, so its columns 0 to 19
    // start green and 20 to 39 start in the desktop colour.
    ShowWindow(bare, SW_SHOWNA);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(bare, 5, 5), RGB(0, 160, 0));
    EXPECT_EQ(host::display::WindowPixel(bare, 30, 5), GetSysColor(COLOR_BACKGROUND));
    EXPECT_EQ(host::display::ScreenPixel(110, 15), GetSysColor(COLOR_BACKGROUND));
    HDC dc = GetDC(bare);
    // A pixel of a colour found nowhere else, to show later that the surface was kept.
    SetPixel(dc, 1, 1, RGB(1, 2, 3));
    ReleaseDC(bare, dc);
    // Moved to lie wholly on the green window, it keeps what it had.
    SetWindowPos(bare, nullptr, 10, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(bare, 1, 1), RGB(1, 2, 3));
    // Still the desktop colour although green now lies beneath: the picture from below is taken
    // when the window is first shown, not at each move.
    EXPECT_EQ(host::display::WindowPixel(bare, 30, 5), GetSysColor(COLOR_BACKGROUND));
    // A window with a brush keeps its own pixels.
    HWND brushed = Make(WS_POPUP, 20, 20, 10, 10);
    HDC bdc = GetDC(brushed);
    SetPixel(bdc, 1, 1, RGB(1, 2, 3));
    ReleaseDC(brushed, bdc);
    // SWP_NOREDRAW shows the window without painting it, so the marked pixel can be lost only if
    // showing it fills the surface from below. That filling must be left to windows without a
    // brush.
    SetWindowPos(brushed, nullptr, 0, 0, 0, 0,
        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOREDRAW);
    EXPECT_EQ(host::display::WindowPixel(brushed, 1, 1), RGB(1, 2, 3));
    DeleteObject(s_green);
}

// A window without a background brush, painted once and then moved without a change of size,
// shows its own picture at its new place at once, over another window, and is not painted again.
TEST_F(UserWindow, AMovedWindowKeepsItsPicture)
{
    static HBRUSH s_green, s_red, s_blue;
    static HWND s_under, s_bare;
    static int s_paints;
    s_green = CreateSolidBrush(RGB(0, 160, 0));
    s_red = CreateSolidBrush(RGB(200, 0, 0));
    s_blue = CreateSolidBrush(RGB(0, 0, 200));
    Handler() = [](HWND h, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_ERASEBKGND && h == s_under) {
            RECT r { 0, 0, 1000, 1000 };
            FillRect(reinterpret_cast<HDC>(w), &r, s_green);
            return 1;
        }
        if (m == WM_PAINT && h == s_bare) {
            ++s_paints;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            // Two halves of different colour, so that a picture shifted or copied from the wrong
            // place is noticed and not just a missing one.
            RECT left { 0, 0, 20, 20 }, right { 20, 0, 40, 20 };
            FillRect(dc, &left, s_red);
            FillRect(dc, &right, s_blue);
            EndPaint(h, &ps);
            return 0;
        }
        return -12345;
    };
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        WNDCLASS wc {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "TestBarePainted";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    s_under = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    host::display::PumpUntilIdle();
    // The handler counts in a static, which has to start from zero in a repeated run. The single
    // paint expected below is the one for the first showing.
    s_paints = 0;
    s_bare = Make(WS_POPUP, 300, 300, 40, 20, nullptr, 0, "TestBarePainted");
    ShowWindow(s_bare, SW_SHOWNA);
    host::display::PumpUntilIdle();
    ASSERT_EQ(s_paints, 1);
    struct Case {
        int x, y;
        bool bMoveWindow;
    };
    // Both ways of moving are tried, the second with its repaint argument TRUE, which must still
    // not lead to a paint. The second case starts where the first one ended.
    for (const Case c : { Case { 50, 60, false }, Case { 120, 30, true } }) {
        SCOPED_TRACE(c.x);
        RECT old;
        GetWindowRect(s_bare, &old);
        if (c.bMoveWindow)
            MoveWindow(s_bare, c.x, c.y, 40, 20, TRUE);
        else
            SetWindowPos(s_bare, nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        host::display::PumpUntilIdle();
        EXPECT_EQ(s_paints, 1);
        // (2, 2) is in the left, red half and (37, 17) in the right, blue half of the 40 x 20
        // picture.
        EXPECT_EQ(host::display::ScreenPixel(c.x + 2, c.y + 2), RGB(200, 0, 0));
        EXPECT_EQ(host::display::ScreenPixel(c.x + 37, c.y + 17), RGB(0, 0, 200));
        EXPECT_EQ(host::display::WindowPixel(s_bare, 25, 5), RGB(0, 0, 200));
        // The place it left shows what lies there.
        const COLORREF below = old.left < 200 ? RGB(0, 160, 0) : GetSysColor(COLOR_BACKGROUND);
        // The first move leaves (300, 300), outside the 200 x 200 window below, so the desktop
        // returns. The second leaves (50, 60), inside it, so green does. The sampled point lies
        // clear of the window's new place in both cases.
        EXPECT_EQ(host::display::ScreenPixel(old.left + 30, old.top + 18), below);
    }
    for (HBRUSH b : { s_green, s_red, s_blue })
        DeleteObject(b);
}

TEST_F(UserWindow, PaintOnlyForInvalidAreasAndNeverWhileRedrawIsOff)
{
    HWND h = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    static RECT s_paint;
    Handler() = [](HWND hw, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(hw, &ps);
            s_paint = ps.rcPaint;
            EndPaint(hw, &ps);
            return 0;
        }
        return -12345;
    };
    host::display::PumpUntilIdle();
    ClearLog();
    // Nothing has become invalid since the last pump, so this one must not paint.
    host::display::PumpUntilIdle();
    EXPECT_TRUE(Of(WM_PAINT).empty());
    RECT r { 10, 10, 20, 30 };
    InvalidateRect(h, &r, FALSE);
    host::display::PumpUntilIdle();
    ASSERT_EQ(Of(WM_PAINT).size(), 1u);
    // The paint rectangle is just what was invalidated, and since FALSE was passed, no background
    // is erased for it.
    EXPECT_TRUE(EqualRect(&s_paint, &r));
    EXPECT_TRUE(Of(WM_ERASEBKGND).empty());
    ClearLog();
    // While redraw is off neither the pump nor UpdateWindow may paint, yet the invalid area has to
    // be kept for later.
    SendMessage(h, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(h, nullptr, TRUE);
    host::display::PumpUntilIdle();
    UpdateWindow(h);
    EXPECT_TRUE(Of(WM_PAINT).empty());
    SendMessage(h, WM_SETREDRAW, TRUE, 0);
    // The held-back area now comes as one paint, with an erase because it was invalidated with
    // TRUE.
    UpdateWindow(h);
    EXPECT_EQ(Of(WM_PAINT).size(), 1u);
    EXPECT_EQ(Of(WM_ERASEBKGND).size(), 1u);
    ClearLog();
    InvalidateRect(h, nullptr, FALSE);
    // Validating before the pump takes the invalid area away, so the paint that was due never
    // comes.
    ValidateRect(h, nullptr);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(Of(WM_PAINT).empty());
}

TEST_F(UserWindow, MainFrameMinimiseAndFlashReachTheSystemWindow)
{
    HWND main = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100);
    HWND other = Make(WS_POPUP | WS_VISIBLE, 300, 10, 50, 50);
    host::display::SetMainWindow(main);
    // The counters keep running across tests, so only differences from this reading are compared.
    auto before = host::display::GetWindowRequests();
    // Only the window registered as the main one stands for the program towards the system; the
    // same calls on another window must not be counted.
    FlashWindow(other, TRUE);
    ShowWindow(other, SW_MINIMIZE);
    FlashWindow(main, FALSE); // back to normal: nothing to flash
    auto mid = host::display::GetWindowRequests();
    EXPECT_EQ(mid.nFlash, before.nFlash);
    EXPECT_EQ(mid.nMinimise, before.nMinimise);
    FlashWindow(main, TRUE);
    ShowWindow(main, SW_MINIMIZE);
    // A request is counted when the state changes, so minimising twice adds one.
    ShowWindow(main, SW_MINIMIZE); // already minimised
    auto after = host::display::GetWindowRequests();
    EXPECT_EQ(after.nFlash, before.nFlash + 1);
    EXPECT_EQ(after.nMinimise, before.nMinimise + 1);
    EXPECT_TRUE(IsIconic(main));
    // The main window is shared state of the display; without this it would still name this window
    // in the tests that follow.
    host::display::SetMainWindow(nullptr);
}

namespace {

// A copy from a top-level window's DC holds what the screen shows of it: its client area and
// its children, not the frame surface alone.
TEST_F(UserTest, WindowDcCopiesTheWindowAsShownWithItsChildren)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 10, 10, 120, 80);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 40, 20, top);
    host::display::PumpUntilIdle();
    auto fill = [](HWND h, COLORREF c) {
        HDC dc = GetDC(h);
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        ReleaseDC(h, dc);
    };
    // Each client DC draws to its own window. The colours differ so that the copy shows which
    // window each pixel came from.
    fill(top, RGB(0, 0, 200));
    fill(child, RGB(200, 0, 0));
    HDC wdc = GetWindowDC(top);
    HDC mem = CreateCompatibleDC(wdc);
    // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and one
    // compatible with it would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(wdc, 120, 80);
    HGDIOBJ old = SelectObject(mem, bmp);
    ASSERT_TRUE(BitBlt(mem, 0, 0, 120, 80, wdc, 0, 0, SRCCOPY));
    EXPECT_EQ(RGB(0, 0, 200), GetPixel(mem, 5, 5));
    // (25, 35) lies in the child, which covers (20, 30) to (60, 50); (65, 35) is just to the right
    // of it.
    EXPECT_EQ(RGB(200, 0, 0), GetPixel(mem, 25, 35));
    EXPECT_EQ(RGB(0, 0, 200), GetPixel(mem, 65, 35));
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(top, wdc);
}

// The screen composes again only what a window's drawing reached: releasing a DC that drew a
// small square copies that square's pixels, one that drew nothing copies none.
TEST_F(UserTest, OnlyWhatAWindowsDrawingReachedIsComposedAgain)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 20, 20, 300, 200);
    host::display::PumpUntilIdle();
    // A running total of pixels copied anywhere, so it is read after the pump and only the
    // difference is used.
    uint64_t from = host::gdi::PixelsCopied();
    HDC dc = GetDC(top);
    RECT rc { 50, 40, 60, 50 };
    HBRUSH b = CreateSolidBrush(RGB(0, 120, 240));
    FillRect(dc, &rc, b);
    DeleteObject(b);
    ReleaseDC(top, dc);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(20 + 55, 20 + 45), RGB(0, 120, 240));
    // The square is 10 x 10, so exactly 100 pixels; the window's full area would be 60000.
    EXPECT_EQ(host::gdi::PixelsCopied() - from, 100u);
    from = host::gdi::PixelsCopied();
    // Taking and releasing a DC without drawing must mark nothing for composing, and neither must
    // a paint that leaves the pixels alone.
    ReleaseDC(top, GetDC(top));
    InvalidateRect(top, nullptr, FALSE); // a paint that draws nothing
    UpdateWindow(top);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::gdi::PixelsCopied() - from, 0u);
}

namespace {
// Takes a size instead of a right and bottom edge. The size may exceed the window, as some callers
// do; the DC cuts off the rest.
void FillBox(HDC dc, int x, int y, int cx, int cy, COLORREF c)
{
    RECT rc { x, y, x + cx, y + cy };
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &rc, b);
    DeleteObject(b);
}
} // namespace

// A handed-over bitmap stands in the window's place on the screen, in a window DC's copy and in
// its pixels, under the window's children; ending it leaves the last picture in the window
// except where a paint under way keeps its own.
TEST_F(UserTest, AShownBitmapStandsInPlaceOfTheWindowsPixelsUntilHandedBack)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 10, 10, 120, 80);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 10, 10, top);
    host::display::PumpUntilIdle();
    HDC dc = GetDC(top);
    FillBox(dc, 0, 0, 120, 80, RGB(0, 0, 200));
    ReleaseDC(top, dc);
    dc = GetDC(child);
    FillBox(dc, 0, 0, 10, 10, RGB(200, 0, 0));
    ReleaseDC(child, dc);
    const CMemCanvas shown(50, 50, RGB(0, 150, 0)); // shorter than the rectangle
    HDC mem = shown.hdc;
    HBITMAP frame = shown.hbm;
    // Reaches past the window's bottom and is larger than the bitmap. The bitmap is not stretched:
    // it fills client (10, 20) to (60, 70), and the window's own pixels show in the rest.
    const RECT rc { 10, 20, 110, 120 };
    ASSERT_TRUE(host::ShowClientBitmap(top, frame, &rc));
    host::display::PumpUntilIdle();
    struct Seen {
        POINT at;
        COLORREF want;
    };
    // Points around the bitmap's edges: its last pixel at (59, 69), the first column past it at
    // 60, a place outside the rectangle, and one in the child, which stays on top.
    const Seen seen[] = {
        { { 12, 22 }, RGB(0, 150, 0) },
        { { 59, 69 }, RGB(0, 150, 0) },
        { { 60, 22 }, RGB(0, 0, 200) },
        { { 5, 5 }, RGB(0, 0, 200) },
        { { 25, 35 }, RGB(200, 0, 0) },
    };
    HDC wdc = GetWindowDC(top);
    HDC copy = CreateCompatibleDC(wdc);
    HBITMAP shot = CreateCompatibleBitmap(wdc, 120, 80);
    HGDIOBJ oldShot = SelectObject(copy, shot);
    BitBlt(copy, 0, 0, 120, 80, wdc, 0, 0, SRCCOPY);
    ReleaseDC(top, wdc);
    for (const Seen& s : seen) {
        SCOPED_TRACE(std::to_string(s.at.x) + "," + std::to_string(s.at.y));
        // The screen, the window's pixels and the copy from the window DC must agree; the screen
        // adds the window's place at (10, 10).
        EXPECT_EQ(host::display::ScreenPixel(10 + s.at.x, 10 + s.at.y), s.want);
        EXPECT_EQ(host::display::WindowPixel(top, s.at.x, s.at.y), s.want);
        EXPECT_EQ(GetPixel(copy, s.at.x, s.at.y), s.want);
    }
    // Handed over again with where it changed: the screen shows it as it is there, and only there
    // does it compose again.
    FillBox(mem, 0, 0, 50, 50, RGB(150, 150, 0));
    HRGN changed = CreateRectRgn(0, 0, 30, 30);
    ASSERT_TRUE(host::ShowClientBitmap(top, frame, &rc, nullptr, changed));
    DeleteObject(changed);
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(22, 32), RGB(150, 150, 0));
    // The bitmap has the new colour here as well, but this point is outside the stated change and
    // still shows the old one. A caller therefore has to name all it has changed.
    EXPECT_EQ(host::display::ScreenPixel(10 + 40, 10 + 60), RGB(0, 150, 0)) << "composed again outside the change";
    // Without a changed region the whole bitmap is composed again, so the point left out above
    // catches up.
    ASSERT_TRUE(host::ShowClientBitmap(top, frame, &rc));
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(10 + 40, 10 + 60), RGB(150, 150, 0));
    // Handed back, the window's own pixels keep the picture, but for the kept region.
    HRGN keep = CreateRectRgn(10, 20, 20, 30);
    ASSERT_TRUE(host::ShowClientBitmap(top, nullptr, nullptr, keep));
    DeleteObject(keep);
    // Drawn after the hand-back to prove that the window took a copy: this colour must not turn up
    // on the screen.
    FillBox(mem, 0, 0, 50, 50, RGB(9, 9, 9));
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::ScreenPixel(10 + 15, 10 + 25), RGB(0, 0, 200));
    EXPECT_EQ(host::display::ScreenPixel(10 + 40, 10 + 60), RGB(150, 150, 0));
    EXPECT_EQ(host::display::WindowPixel(top, 40, 60), RGB(150, 150, 0));
    // Only surface-like bitmaps are shown.
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 20;
    // A positive height stores the rows bottom-up, unlike a surface, so the bitmap is refused. The
    // refused calls must leave the window's picture as it was.
    bi.bmiHeader.biHeight = 20; // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_FALSE(host::ShowClientBitmap(top, dib, nullptr));
    EXPECT_FALSE(host::ShowClientBitmap(nullptr, frame, nullptr));
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(top, 40, 60), RGB(150, 150, 0));
    DeleteObject(dib);
    SelectObject(copy, oldShot);
    DeleteObject(shot);
    DeleteDC(copy);
}

class UserConcurrency : public UserTest { };

// A render thread puts its handed-over frame on the screen itself, but only where the bitmap lies
// on top: under a child and under a window above, the screen's thread composes it, and those
// keep their own pixels.
TEST_F(UserConcurrency, AShownBitmapPresentedFromAnotherThreadLeavesWhatLiesOverItToTheScreensThread)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 10, 10, 120, 80);
    Make(WS_CHILD | WS_VISIBLE, 20, 30, 10, 10, top); // client (20, 30) - (30, 40)
    HWND box = Make(WS_POPUP | WS_VISIBLE, 70, 50, 30, 30); // client (60, 40) - (90, 70)
    host::display::PumpUntilIdle();
    const struct {
        HWND hwnd;
        COLORREF c;
    } own[] = { { top, RGB(0, 0, 200) }, { GetWindow(top, GW_CHILD), RGB(200, 0, 0) }, { box, RGB(200, 200, 0) } };
    for (const auto& o : own) {
        HDC dc = GetDC(o.hwnd);
        FillBox(dc, 0, 0, 120, 80, o.c);
        ReleaseDC(o.hwnd, dc);
    }
    const CMemCanvas shown(100, 60, RGB(0, 150, 0));
    HDC mem = shown.hdc;
    HBITMAP frame = shown.hbm;
    const RECT rc { 0, 0, 100, 60 };
    ASSERT_TRUE(host::ShowClientBitmap(top, frame, &rc));
    host::display::PumpUntilIdle();
    // This window was handed no bitmap, so there is nothing to present.
    EXPECT_FALSE(host::PresentClientBitmap(box, nullptr));

    // Redrawn before the other thread starts, so the two never use the bitmap at the same time.
    FillBox(mem, 0, 0, 100, 60, RGB(150, 0, 150));
    const uint64_t from = host::gdi::PixelsCopied();
    BOOL bPresented = FALSE;
    std::thread render([&] {
        host::CQuietScreenMarks quiet;
        HRGN changed = CreateRectRgn(0, 0, 100, 60);
        // The frame is handed over first and then presented for the same region; presenting makes
        // sense only if the handing over succeeded.
        if (host::ShowClientBitmap(top, frame, &rc, nullptr, changed))
            bPresented = host::PresentClientBitmap(top, changed);
        DeleteObject(changed);
    });
    render.join();
    ASSERT_TRUE(bPresented);
    // All of the bitmap but the child's 10 x 10 and the 30 x 20 under the box.
    EXPECT_EQ(host::gdi::PixelsCopied() - from, 100u * 60 - 100 - 600);
    const struct {
        POINT at; // client
        COLORREF want;
    } seen[] = {
        { { 0, 0 }, RGB(150, 0, 150) },
        { { 99, 59 }, RGB(150, 0, 150) },
        { { 25, 35 }, RGB(200, 0, 0) },
        { { 65, 45 }, RGB(200, 200, 0) },
        { { 65, 65 }, RGB(200, 200, 0) },
        { { 105, 65 }, RGB(0, 0, 200) },
    };
    // There is no pump after the join, so the new colour on the screen can only have been put
    // there by the render thread.
    for (const auto& s : seen) {
        SCOPED_TRACE(std::to_string(s.at.x) + "," + std::to_string(s.at.y));
        EXPECT_EQ(host::display::ScreenPixel(10 + s.at.x, 10 + s.at.y), s.want);
    }
    // Ends the showing before the canvas that owns the bitmap goes out of scope.
    ASSERT_TRUE(host::ShowClientBitmap(top, nullptr, nullptr));
}

// What a render thread's present leaves to the screen's thread follows the windows over the
// bitmap as they move, show, hide, come and go between its frames.
TEST_F(UserConcurrency, APresentFromAnotherThreadFollowsTheWindowsOverItBetweenFrames)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 10, 10, 120, 80);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 10, 10, top);
    HWND box = Make(WS_POPUP | WS_VISIBLE, 70, 50, 30, 30); // 30 x 20 of it over the bitmap
    HWND second = nullptr;
    const CMemCanvas shown(100, 60, RGB(0, 150, 0));
    const RECT rc { 0, 0, 100, 60 };
    ASSERT_TRUE(host::ShowClientBitmap(top, shown.hbm, &rc));
    host::display::PumpUntilIdle();
    // Each step changes what the one before left behind, so the order matters. The child covers
    // 100 pixels at first and 200 once it is 20 x 10, also when it is shown again later; the box
    // covers 600 while it lies over the bitmap.
    const struct {
        const char* what;
        std::function<void()> change;
        uint64_t copied; // of the bitmap's 100 x 60
    } steps[] = {
        { "as made", [] {}, 6000 - 100 - 600 },
        { "the child moved and sized",
            [&] { SetWindowPos(child, nullptr, 0, 0, 20, 10, SWP_NOZORDER | SWP_NOACTIVATE); }, 6000 - 200 - 600 },
        { "the child hidden", [&] { ShowWindow(child, SW_HIDE); }, 6000 - 600 },
        { "a second child", [&] { second = Make(WS_CHILD | WS_VISIBLE, 40, 0, 10, 10, top); }, 6000 - 100 - 600 },
        { "the window above moved away",
            [&] { SetWindowPos(box, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
            6000 - 100 },
        { "the second child gone", [&] { DestroyWindow(second); }, 6000 },
        { "the child shown again", [&] { ShowWindow(child, SW_SHOWNA); }, 6000 - 200 },
        { "the window above back",
            [&] { SetWindowPos(box, nullptr, 70, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
            6000 - 200 - 600 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Lets this thread finish composing after the change before the counter is read, so that
        // what is counted is the render thread's present alone.
        host::display::PumpUntilIdle();
        const uint64_t from = host::gdi::PixelsCopied();
        BOOL bPresented = FALSE;
        std::thread render([&] {
            host::CQuietScreenMarks quiet;
            HRGN changed = CreateRectRgn(0, 0, 100, 60);
            if (host::ShowClientBitmap(top, shown.hbm, &rc, nullptr, changed))
                bPresented = host::PresentClientBitmap(top, changed);
            DeleteObject(changed);
        });
        render.join();
        EXPECT_TRUE(bPresented);
        EXPECT_EQ(host::gdi::PixelsCopied() - from, step.copied);
        // Leaves no composing behind from this frame that could be counted in the next step.
        host::display::PumpUntilIdle();
    }
    ASSERT_TRUE(host::ShowClientBitmap(top, nullptr, nullptr));
}

// A window without a frame has one surface: what its window DC draws is its client area, also
// once the window was sized; a frame given to it later is drawn around its client area.
TEST_F(UserTest, AFramelessWindowsWindowDcDrawsItsClientArea)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 10, 10, 60, 40);
    host::display::PumpUntilIdle();
    // The first size is the one the window already has, the second makes it grow, so the shared
    // surface is tested before and after a resize.
    for (const SIZE size : { SIZE { 60, 40 }, SIZE { 90, 50 } }) {
        SetWindowPos(top, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        HDC wdc = GetWindowDC(top);
        // The last pixel of the new size: it fails if the surface kept its old size or if the
        // window DC were offset from the client area.
        ASSERT_TRUE(SetPixel(wdc, size.cx - 1, size.cy - 1, RGB(0, 200, 0)) != CLR_INVALID);
        ReleaseDC(top, wdc);
        HDC dc = GetDC(top);
        EXPECT_EQ(RGB(0, 200, 0), GetPixel(dc, size.cx - 1, size.cy - 1)) << size.cx;
        ReleaseDC(top, dc);
    }
    SetWindowLong(top, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_BORDER);
    // A new style alone does not move the client area; SWP_FRAMECHANGED makes the window work out
    // its frame again.
    SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    host::display::PumpUntilIdle();
    HDC dc = GetDC(top);
    RECT rc;
    GetClientRect(top, &rc);
    // The window is 90 wide and the border takes one pixel on each side.
    EXPECT_EQ(88, rc.right);
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    FillRect(dc, &rc, red);
    DeleteObject(red);
    ReleaseDC(top, dc);
    host::display::PumpUntilIdle();
    EXPECT_EQ(RGB(0, 0, 0), host::display::ScreenPixel(10, 10)) << "the border";
    EXPECT_EQ(RGB(200, 0, 0), host::display::ScreenPixel(11, 11)) << "the client area inside it";
}

} // namespace

TEST_F(UserWindow, APopupWithTheChildStyleIsATopLevelWindowOwnedByItsParentsTopLevel)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 50, 300, 200);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, top);
    // With both styles set the popup one decides: the window is placed in screen coordinates and
    // is not in the child's list of children.
    HWND pop = Make(WS_POPUP | WS_CHILD | WS_VISIBLE, 400, 300, 60, 30, child);
    ASSERT_TRUE(pop);
    RECT rc;
    GetWindowRect(pop, &rc);
    EXPECT_EQ(rc.left, 400); // screen coordinates, not the child's
    EXPECT_EQ(rc.top, 300);
    // A child cannot own a window, so ownership goes to the top-level window above the given
    // parent.
    EXPECT_EQ(GetWindow(pop, GW_OWNER), top);
    EXPECT_EQ(GetAncestor(pop, GA_ROOT), pop);
    EXPECT_FALSE(IsChild(child, pop));
    EXPECT_EQ(GetWindow(child, GW_CHILD), nullptr);
    // Without a parent it is a plain popup, not a failed child.
    HWND alone = Make(WS_POPUP | WS_CHILD, 0, 0, 10, 10);
    EXPECT_TRUE(alone);
}

// A paint the pump could not deliver comes as soon as the window may be painted, whichever change
// allows it: the pump's search must not keep answering that nothing is to be painted.
TEST_F(UserWindow, AHeldBackPaintComesOnceTheWindowMayBePainted)
{
    struct Case {
        const char* name;
        std::function<HWND()> hold; // leaves a window with something to paint that cannot be painted
        std::function<void(HWND)> allow;
    };
    // Shared between the two functions of the second case: hold makes this window and allow moves
    // the child to it.
    HWND shown = nullptr;
    auto childOfHidden = [this] {
        HWND hidden = Make(WS_POPUP, 0, 0, 100, 100);
        HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, hidden);
        host::display::PumpUntilIdle();
        // The child has the visible style but its parent is hidden, so this area stays invalid and
        // cannot be painted yet.
        InvalidateRect(child, nullptr, FALSE);
        return child;
    };
    const Case cases[] = {
        { "parent shown without a redraw", childOfHidden,
            [](HWND child) {
                // SWP_NOREDRAW keeps the showing from invalidating anything itself, so the paint
                // that follows must be the one held back.
                SetWindowPos(GetParent(child), nullptr, 0, 0, 0, 0,
                    SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            } },
        { "moved to a shown parent",
            [&] {
                shown = Make(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
                return childOfHidden();
            },
            [&](HWND child) { SetParent(child, shown); } },
        { "redraw turned on again",
            [this] {
                HWND h = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
                host::display::PumpUntilIdle();
                SendMessage(h, WM_SETREDRAW, FALSE, 0);
                InvalidateRect(h, nullptr, FALSE);
                return h;
            },
            [](HWND h) { SendMessage(h, WM_SETREDRAW, TRUE, 0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = c.hold();
        host::display::PumpUntilIdle();
        ClearLog();
        // The first pump may still paint other new windows. This second one finds nothing to
        // deliver, so the search has settled on that answer before the change that must overturn
        // it.
        host::display::PumpUntilIdle();
        ASSERT_TRUE(Of(WM_PAINT).empty());
        c.allow(h);
        host::display::PumpUntilIdle();
        auto paints = Of(WM_PAINT);
        // Only this window's paint is asked for, as the change may bring paints for other windows
        // too.
        EXPECT_TRUE(std::any_of(paints.begin(), paints.end(), [h](const LoggedMessage& m) { return m.hwnd == h; }));
    }
}
