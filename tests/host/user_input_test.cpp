/*
 * Injects mouse and keyboard input into the simulated display and checks which windows receive
 * which messages, and in what order. Injected input takes effect when PumpUntilIdle runs, whereas
 * calls such as SetCapture and ShowWindow are checked straight after they return. The fixture's
 * log records the messages; ClearLog drops those from the setup, so that the counts and sequences
 * cover one step at a time. Window positions are chosen so that screen and client coordinates are
 * easy to tell apart or to convert.
 */
#include "user_fixture.h"

#include "host/user/message.h"

using UserInput = UserTest;

TEST_F(UserInput, CaptureKeepsMouseMessagesUntilReleased)
{
    HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = Make(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    host::display::PumpUntilIdle();
    SetCapture(a);
    EXPECT_EQ(GetCapture(), a);
    ClearLog();
    // The point lies over b, but the capture sends the input to a. The click at the same place
    // adds no second move message.
    host::display::InjectMouseMove(250, 50);
    host::display::InjectClick(250, 50);
    host::display::PumpUntilIdle();
    auto moves = Of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, a);
    // The client area of a starts at screen (0, 0), so the x of 250 is unchanged although it is
    // outside the window.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lp), 250); // a's client coordinates
    EXPECT_EQ(Of(WM_LBUTTONDOWN).at(0).hwnd, a);
    EXPECT_EQ(Of(WM_LBUTTONUP).at(0).hwnd, a);
    ClearLog();
    SetCapture(b);
    // The window losing the capture is told at once, without a pump, and lParam names the new
    // holder.
    auto changed = Of(WM_CAPTURECHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].hwnd, a);
    EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lp), b);
    ReleaseCapture();
    ClearLog();
    // With the capture released, the window under the point gets the move again.
    host::display::InjectMouseMove(50, 50);
    host::display::PumpUntilIdle();
    EXPECT_EQ(Of(WM_MOUSEMOVE).at(0).hwnd, a);
}

TEST_F(UserInput, DoubleClicksOnlyForClassesThatAskForThem)
{
    HWND plain = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND dbl = Make(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, 0, "TestDbl");
    host::display::PumpUntilIdle();
    ClearLog();
    host::display::InjectClick(50, 50);
    host::display::InjectClick(50, 50);
    // The two windows get a pair each. The third click is in another window than the second, so it
    // starts a new pair there.
    host::display::InjectClick(250, 50);
    host::display::InjectClick(250, 50);
    host::display::PumpUntilIdle();
    EXPECT_EQ(
        Seen(plain, { WM_LBUTTONDOWN, WM_LBUTTONDBLCLK }), (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONDOWN }));
    EXPECT_EQ(
        Seen(dbl, { WM_LBUTTONDOWN, WM_LBUTTONDBLCLK }), (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONDBLCLK }));
    // Too slow for a double click.
    ClearLog();
    // This step parts the next click from the earlier pairs. The 600 between the two clicks below
    // exceeds the usual Windows limit of 500 ms, so the second is a plain press.
    host::display::AdvanceClock(1000);
    host::display::InjectClick(250, 50);
    host::AdvanceTestClock(600);
    host::display::InjectClick(250, 50);
    host::display::PumpUntilIdle();
    EXPECT_EQ(Seen(dbl, { WM_LBUTTONDOWN, WM_LBUTTONDBLCLK }), (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONDOWN }));
}

TEST_F(UserInput, OwnedPopupTakesTheFocusAndHidingItActivatesTheOwner)
{
    HWND owner = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    host::display::PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), owner);
    // Created hidden, so the owner stays active until ShowWindow. For an owned popup GetParent
    // gives the owner.
    HWND popup = Make(WS_POPUP, 50, 50, 100, 100, owner);
    EXPECT_EQ(GetParent(popup), owner);
    ClearLog();
    ShowWindow(popup, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetFocus(), popup);
    // WM_KILLFOCUS carries the window gaining the focus in wParam, WM_SETFOCUS the one losing it.
    auto kill = Of(WM_KILLFOCUS);
    ASSERT_EQ(kill.size(), 1u);
    EXPECT_EQ(kill[0].hwnd, owner);
    EXPECT_EQ(reinterpret_cast<HWND>(kill[0].wp), popup);
    auto set = Of(WM_SETFOCUS);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].hwnd, popup);
    EXPECT_EQ(reinterpret_cast<HWND>(set[0].wp), owner);
    EXPECT_EQ(Seen(owner, { WM_NCACTIVATE, WM_ACTIVATE }), (std::vector<UINT> { WM_NCACTIVATE, WM_ACTIVATE }));
    // The owned popup stays above its owner when the owner comes to the top.
    EXPECT_EQ(GetTopWindow(nullptr), popup);
    ClearLog();
    ShowWindow(popup, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), owner);
    // The popup is deactivated first, then the owner is activated with the popup as the other
    // window in lParam.
    auto act = Of(WM_ACTIVATE);
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(act[0].hwnd, popup);
    EXPECT_EQ(LOWORD(act[0].wp), WA_INACTIVE);
    EXPECT_EQ(act[1].hwnd, owner);
    EXPECT_EQ(reinterpret_cast<HWND>(act[1].lp), popup);
}

TEST_F(UserInput, ClickActivatesAndTypingGivesGbkBytes)
{
    HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = Make(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    host::display::PumpUntilIdle();
    // The visible window made last is the active one, so the click on a has something to change.
    EXPECT_EQ(GetActiveWindow(), b);
    ClearLog();
    host::display::InjectClick(50, 50);
    host::display::PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(Seen(a, { WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN }),
        (std::vector<UINT> { WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN }));
    ClearLog();
    // One character of three UTF-8 bytes becomes two GBK bytes, 0xD6 and 0xD0, each in its own
    // WM_CHAR with the lead byte first. Return adds the third.
    host::display::InjectText(reinterpret_cast<const char*>(u8"中"));
    host::display::InjectKey(VK_RETURN, true);
    host::display::InjectKey(VK_RETURN, false);
    host::display::PumpUntilIdle();
    auto chars = Of(WM_CHAR);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].hwnd, a);
    EXPECT_EQ(chars[0].wp, 0xD6u);
    EXPECT_EQ(chars[1].wp, 0xD0u);
    EXPECT_EQ(chars[2].wp, static_cast<WPARAM>('\r'));
    // The single pair comes from Return; the injected text makes no key messages.
    EXPECT_EQ(Seen(a, { WM_KEYDOWN, WM_KEYUP }), (std::vector<UINT> { WM_KEYDOWN, WM_KEYUP }));
    host::display::InjectKey(VK_SHIFT, true);
    host::display::PumpUntilIdle();
    // The high bit tells that the key is down. GetKeyState follows the input already processed,
    // hence the pump before it.
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
    host::display::InjectKey(VK_SHIFT, false);
    host::display::PumpUntilIdle();
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

TEST_F(UserInput, CaptionDragMovesTheWindowByTheMouseMotion)
{
    HWND h = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 150);
    host::display::PumpUntilIdle();
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(150, 110)), HTCAPTION);
    host::display::InjectMouseButton(0, true, 150, 110);
    // The drag goes from (150, 110) to (180, 140), so the window moves by 30 both ways, from 100
    // to 130. Its width must stay, and the capture must be free after the release.
    host::display::InjectMouseMove(170, 130);
    host::display::InjectMouseMove(180, 140);
    host::display::InjectMouseButton(0, false, 180, 140);
    host::display::PumpUntilIdle();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 130);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UserInput, MouseLeaveAndCursors)
{
    HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // The pointer has to be inside the window before leaving it can be tracked.
    host::display::InjectMouseMove(50, 50);
    host::display::PumpUntilIdle();
    TRACKMOUSEEVENT t { sizeof t, TME_LEAVE, a, 0 };
    EXPECT_TRUE(TrackMouseEvent(&t));
    ClearLog();
    host::display::InjectMouseMove(500, 500);
    host::display::PumpUntilIdle();
    EXPECT_EQ(Of(WM_MOUSELEAVE).size(), 1u);
    // A row of 16 pixels takes 2 bytes, so 4 bytes make the two rows. In the first byte the high
    // four bits give AND 0, XOR 1 and the low four AND 1, XOR 0, which is why pixels 0 and 4 are
    // checked.
    BYTE andMask[4] = { 0x0F, 0xFF, 0xFF, 0xFF }, xorMask[4] = { 0xF0, 0x00, 0x00, 0x00 };
    HCURSOR c = CreateCursor(nullptr, 1, 1, 16, 2, andMask, xorMask);
    ASSERT_TRUE(c);
    host::CursorImage img;
    ASSERT_TRUE(host::GetCursorImage(c, &img));
    EXPECT_EQ(img.vPixels[0], 2); // AND 0 XOR 1: white
    EXPECT_EQ(img.vPixels[4], 0); // AND 1 XOR 0: the screen
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_ARROW));
    SetCursor(c);
    EXPECT_EQ(GetCursor(), c);
    // The arrow replaces c first, so that the cursor destroyed is not the current one. A second
    // destroy of the same handle must fail.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    EXPECT_TRUE(DestroyCursor(c));
    EXPECT_FALSE(DestroyCursor(c));
}

// The context menu is asked for by a right-button release (the screen point) and by Shift+F10
// (no point), first of the window itself and, unhandled, of its parent.
TEST_F(UserInput, RightReleaseAndShiftF10AskForTheContextMenu)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 50, 50, top);
    host::display::PumpUntilIdle();
    // Keyboard input goes to the focus window, so Shift+F10 starts at the child. The mouse point
    // (130, 140) is inside it too, as it covers (110, 120) to (160, 170) on the screen.
    SetFocus(child);
    ClearLog();
    host::display::InjectMouseButton(1, true, 130, 140);
    host::display::InjectMouseButton(1, false, 130, 140);
    host::display::PumpUntilIdle();
    auto menus = Of(WM_CONTEXTMENU);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].hwnd, child);
    EXPECT_EQ(menus[1].hwnd, top);
    // The message passed on to the parent still names the child in wParam, and the point stays in
    // screen coordinates.
    for (const auto& m : menus) {
        EXPECT_EQ(reinterpret_cast<HWND>(m.wp), child);
        EXPECT_EQ(GET_X_LPARAM(m.lp), 130);
        EXPECT_EQ(GET_Y_LPARAM(m.lp), 140);
    }

    ClearLog();
    host::display::InjectKey(VK_SHIFT, true);
    host::display::InjectKey(VK_F10, true);
    host::display::InjectKey(VK_F10, false);
    host::display::PumpUntilIdle();
    // Shift is let go only after F10 has been pumped, so it is still down when F10 is handled.
    host::display::InjectKey(VK_SHIFT, false);
    host::display::PumpUntilIdle();
    menus = Of(WM_CONTEXTMENU);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].hwnd, child);
    EXPECT_EQ(menus[0].lp, -1);

    // F10 alone and a left click ask for nothing.
    ClearLog();
    host::display::InjectKey(VK_F10, true);
    host::display::InjectKey(VK_F10, false);
    host::display::InjectMouseButton(0, true, 130, 140);
    host::display::InjectMouseButton(0, false, 130, 140);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(Of(WM_CONTEXTMENU).empty());
}

// The caption is the band from the edge down to the client area that WM_NCCALCSIZE gave: a
// window that keeps a taller title band of its own is dragged from all of it.
TEST_F(UserInput, CaptionBandReachesDownToTheClientArea)
{
    HWND plain = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 150);
    // Set before the window is made, because WM_NCCALCSIZE arrives during creation, and removed
    // afterwards so that it shapes only the tall window.
    Handler() = [](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_NCCALCSIZE)
            return -12345;
        // With a nonzero wParam the message carries NCCALCSIZE_PARAMS, whose first rectangle is
        // the one to change; otherwise lParam is the rectangle itself.
        RECT* r = w ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0] : reinterpret_cast<RECT*>(l);
        // For the window at (400, 100) of 200 x 150 the client area becomes (402, 140) to (598,
        // 248).
        r->left += 2, r->right -= 2, r->bottom -= 2, r->top += 40;
        return 0;
    };
    HWND tall = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 400, 100, 200, 150);
    Handler() = nullptr;
    host::display::PumpUntilIdle();
    RECT client;
    GetClientRect(plain, &client);
    POINT top { 0, 0 };
    ClientToScreen(plain, &top);
    // The client origin is the first row below the caption, so the row above it is the caption's
    // last.
    EXPECT_EQ(SendMessage(plain, WM_NCHITTEST, 0, MAKELPARAM(150, top.y - 1)), HTCAPTION);
    EXPECT_EQ(SendMessage(plain, WM_NCHITTEST, 0, MAKELPARAM(150, top.y)), HTCLIENT);
    EXPECT_EQ(SendMessage(tall, WM_NCHITTEST, 0, MAKELPARAM(500, 100 + 39)), HTCAPTION);
    EXPECT_EQ(SendMessage(tall, WM_NCHITTEST, 0, MAKELPARAM(500, 100 + 40)), HTCLIENT);
    // One row below the top edge is still the border, not the caption.
    EXPECT_EQ(SendMessage(tall, WM_NCHITTEST, 0, MAKELPARAM(500, 100 + 1)), HTBORDER);

    // A point 30 rows down, well inside the 40-row band. The drag of (20, 20) takes the corner
    // from (400, 100) to (420, 120).
    host::display::InjectMouseButton(0, true, 500, 130);
    host::display::InjectMouseMove(520, 150);
    host::display::InjectMouseButton(0, false, 520, 150);
    host::display::PumpUntilIdle();
    RECT r;
    GetWindowRect(tall, &r);
    EXPECT_EQ(r.left, 420);
    EXPECT_EQ(r.top, 120);
}
