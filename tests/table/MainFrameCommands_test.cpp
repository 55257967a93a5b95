// The table window's buttons: the records their commands send as the server receives them, the
// buttons shown during a hand, tooltips, settings, the score window, the link, the auto-play
// answer and the system menu's About entry.
#include "input_fixture.h"

#include "host/user/menu.h"
#include "platform/MessageBox.h"
#include "platform/OpenLink.h"
#include "rules/MahJongPlayer.h"

#include <functional>

namespace {

using namespace input_test;

// Each test drives m_pFrame through WM_COMMAND and compares what it sends, shows or stores.
// Records are laid out as eight header bytes, the message code first, and then four-byte fields.
// The first field therefore stands at offset 8 and the second at 12, the two offsets the tests
// read with IntAt.
class MainFrameCommandsTest : public InputTest {
protected:
    // SendMessage returns only after the frame has handled the command, so state can be checked on
    // the next line. The message goes straight to the frame and not through the button window, so
    // Windows does not stop it for a disabled or hidden button.
    void Command(int nIndex) { ::SendMessage(m_pFrame->m_hWnd, WM_COMMAND, kFirstButtonId + nIndex, 0); }
    // The record the command sends, alone.
    Bytes SentAlone()
    {
        // The tests call this after one command after another and expect one record each time, so
        // they rely on Sent handing over only what came since the last call. A leftover record
        // would fail the next check, not the one that caused it.
        const std::vector<Bytes> sent = Sent();
        EXPECT_EQ(1u, sent.size());
        return sent.empty() ? Bytes() : sent[0];
    }
    // Finds the tooltip entry by the button's window handle, null when the button has none. The
    // pointer goes into the tooltip's own list, so fetch it again after a command that may change
    // the tip, as the toggle test does.
    const ToolTipEntry* Tip(int nIndex)
    {
        for (const ToolTipEntry& t : m_pApp->m_tooltip.m_tools)
            if (t.owner == m_pFrame->m_buttons[nIndex].m_hWnd)
                return &t;
        return nullptr;
    }
    // Expected texts come from the same string resources the program loads, so a test names a
    // string id and does not repeat its wording.
    static CString Text(UINT nId)
    {
        CString s;
        s.LoadString(nId);
        return s;
    }
};

} // namespace

// The steps share one frame and build on each other: each press must leave exactly one record, and
// that record must be taken before the next press.
TEST_F(MainFrameCommandsTest, EachCommandsRecordAsGoldenBytes)
{
    // With this word at 0 the auto-play button only shows a message box, so it must be set before
    // the auto-play step.
    m_pApp->m_socket.m_dwOptionWord = 1;
    FanTreeInfo fan {};
    // The ready record carries the version and byte sum of the fan tree. Reading them from the
    // game keeps the expected bytes right when the tree changes.
    m_pGame->GetFanTreeInfo(&fan);
    // Starting from 1 makes the later BTN_WATCHABLE press switch it off, which is why that record
    // ends in 0.
    m_pFrame->m_settings.Watchable = 1;
    Command(BTN_READY);
    EXPECT_EQ(Golden(GAMEMSG_READY, { 0, 1, 0, fan.nVersion, fan.nByteSum, 1001 }), SentAlone());
    EXPECT_EQ(std::vector<std::string>({ "award reset" }), m_windows.m_vNotes);

    Command(BTN_WATCHABLE);
    EXPECT_EQ(Golden(GAMEMSG_WATCHABLE, { 0, 0 }), SentAlone());

    // A press disables this button again, so the test enables it first and then checks that the
    // press used it up.
    m_pFrame->EnableButton(BTN_MORE_TIME, TRUE);
    Command(BTN_MORE_TIME);
    EXPECT_EQ(Golden(GAMEMSG_MORE_TIME, { 0 }), SentAlone());
    EXPECT_FALSE(Enabled(BTN_MORE_TIME));

    m_pFrame->EnableButton(BTN_AUTOPLAY, TRUE);
    Command(BTN_AUTOPLAY);
    Bytes autoPlay = Golden(PLATMSG_AUTOPLAY_REQUEST, { 1, 0, 0, 0, 0, 0 });
    // The mode fills the first field, at byte 8. The user name begins at byte 12 and lies over the
    // five zero fields, bytes 12 to 31, so everything after "alice" stays zero.
    std::memcpy(autoPlay.data() + 12, "alice", 5);
    EXPECT_EQ(autoPlay, SentAlone());
    EXPECT_FALSE(Enabled(BTN_AUTOPLAY));
    // On auto-play the same button switches it off.
    Own()->SetState(PLAYER_STATE_AUTOPLAY, 1);
    Command(BTN_AUTOPLAY);
    EXPECT_EQ(0, IntAt(SentAlone(), 8));

    // The request number 17 comes back as the second field of the reply, which ties the pass to
    // the request it answers. The button hides once the reply is out.
    Request(ACTION_PUNG, 17);
    m_pFrame->ShowButton(BTN_PASS, TRUE);
    Command(BTN_PASS);
    EXPECT_EQ(Golden(GAMEMSG_ACTION_REPLY, { 0, 17, 0 }, 0), SentAlone());
    EXPECT_FALSE(Visible(BTN_PASS));

    // Sets the language the settings window will answer with. A voice record goes out because 2
    // differs from the frame's current setting, and 2 is its last field.
    m_windows.m_nLanguage = 2;
    Command(BTN_SETTINGS);
    EXPECT_EQ(Golden(GAMEMSG_PLAYER_VOICE, { 0, 3, 2 }), SentAlone());
}

// The button is shown although no request is open. A press must still hide and disable it, so a
// late click leaves no live button behind and no reply without a request.
TEST_F(MainFrameCommandsTest, APassWithoutAPendingRequestSendsNothing)
{
    m_pFrame->ShowButton(BTN_PASS, TRUE);
    Command(BTN_PASS);
    EXPECT_TRUE(Sent(60).empty());
    EXPECT_FALSE(Visible(BTN_PASS));
    EXPECT_FALSE(Enabled(BTN_PASS));
}

// With m_bWatcher set, ShowButton ignores the pass button but still obeys for the score button,
// which an onlooker may use.
TEST_F(MainFrameCommandsTest, AnOnlookersHandButtonsStayAsTheyAre)
{
    m_pApp->m_bWatcher = 1;
    const BOOL wasVisible = Visible(BTN_PASS), wasEnabled = Enabled(BTN_PASS);
    // Asking for the opposite of the present state makes the check meaningful whichever way the
    // button started.
    m_pFrame->ShowButton(BTN_PASS, !wasVisible);
    EXPECT_EQ(wasVisible, Visible(BTN_PASS));
    EXPECT_EQ(wasEnabled, Enabled(BTN_PASS));
    m_pFrame->ShowButton(BTN_SCORE, FALSE);
    EXPECT_FALSE(Visible(BTN_SCORE));
    m_pFrame->ShowButton(BTN_SCORE, TRUE);
    EXPECT_TRUE(Visible(BTN_SCORE));
    EXPECT_TRUE(Enabled(BTN_SCORE));
}

TEST_F(MainFrameCommandsTest, AutoPlayThatTheTableForbidsOnlySaysSo)
{
    // Must exist before the command, because it collects the boxes that open while it is alive.
    CMessageBoxRecorder boxes;
    m_pApp->m_socket.m_dwOptionWord = 0;
    Command(BTN_AUTOPLAY);
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(13210u, boxes.boxes[0].nStringId);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), boxes.boxes[0].nType);
    EXPECT_EQ(10, boxes.boxes[0].nTimeout);
    EXPECT_TRUE(Sent(60).empty());
}

// The button and its tip go by the state bit, whatever state value came with it: 1 the
// player's own switch, 2 a time-out, 0 a table snapshot.
TEST_F(MainFrameCommandsTest, AutoPlayGoesByTheStateBitWhateverItsValue)
{
    m_pApp->m_socket.m_dwOptionWord = 1;
    // The mode sent is the opposite of the state bit: bit clear sends 1 to switch on, bit set
    // sends 0 to switch off. The last row has value 1 without the bit and still counts as off, so
    // it gets mode 1 and tip 13249.
    const struct {
        int nBits;
        int nValue;
        int nMode; // sent by the button
        UINT nTip;
    } cases[] = {
        { 0, 0, 1, 13249 },
        { PLAYER_STATE_AUTOPLAY, 1, 0, 13255 },
        { PLAYER_STATE_AUTOPLAY, 2, 0, 13255 },
        { PLAYER_STATE_AUTOPLAY, 0, 0, 13255 },
        { 0, 1, 1, 13249 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.nBits << ", value " << c.nValue);
        // The two fields are written directly so that they can disagree, as in the row with no bit
        // but value 1.
        Own()->m_nStateBits = c.nBits;
        Own()->m_nStateValue = c.nValue;
        char text[65] = "";
        ASSERT_TRUE(m_pFrame->GetButtonTip(BTN_AUTOPLAY, text));
        EXPECT_EQ(Text(c.nTip), CString(text));
        // The previous round's press disabled the button, so each round enables it again.
        m_pFrame->EnableButton(BTN_AUTOPLAY, TRUE);
        Command(BTN_AUTOPLAY);
        EXPECT_EQ(c.nMode, IntAt(SentAlone(), 8));
    }
}

// On OK the frame takes over the window's settings, saves them, and sends a voice record only if
// the language changed. On cancel it must drop them all.
TEST_F(MainFrameCommandsTest, SettingsComeBackOnlyOnOkAndTheSameVoicePackSendsNothing)
{
    // Both sides hold language 1, so OK has nothing to tell the server.
    m_pFrame->m_settings.Language = 1;
    m_windows.m_nLanguage = 1;
    Command(BTN_SETTINGS);
    EXPECT_TRUE(Sent(60).empty());
    // Nothing in the test sets 7 beforehand. It arrives with the settings window's answer, and
    // loading it back below shows that it was also saved.
    EXPECT_EQ(7, m_pFrame->m_settings.ShowFlash);
    UserSettings stored;
    m_pApp->LoadSettings(&stored);
    EXPECT_EQ(7, stored.ShowFlash);

    m_windows.m_nSettingsAnswer = IDCANCEL;
    m_windows.m_nLanguage = 3;
    // Set apart from the window's 7, so a cancelled window that still copied its values would show
    // up here. The language must likewise stay 1 and not become 3.
    m_pFrame->m_settings.ShowFlash = 0;
    Command(BTN_SETTINGS);
    EXPECT_TRUE(Sent(60).empty());
    EXPECT_EQ(1, m_pFrame->m_settings.Language);
    EXPECT_EQ(0, m_pFrame->m_settings.ShowFlash);
}

// A toggle has to change four things together: the setting, its stored copy, the button's picture
// cells and its tooltip. Loading the settings anew after each press checks the stored copy and not
// the frame's own.
TEST_F(MainFrameCommandsTest, TogglesSaveTheSettingAndShowItsCellsAndTip)
{
    m_pFrame->m_settings.EnableSound = 1;
    Command(BTN_SOUND);
    UserSettings stored;
    m_pApp->LoadSettings(&stored);
    EXPECT_EQ(0, stored.EnableSound);
    // With sound off the button's cells start at 4; with sound on its four states use cells 0 to
    // 3.
    EXPECT_EQ(4, m_pFrame->m_buttons[BTN_SOUND].m_nFirst[0]);
    ASSERT_NE(nullptr, Tip(BTN_SOUND));
    EXPECT_EQ(Text(13121), Tip(BTN_SOUND)->text);
    Command(BTN_SOUND);
    m_pApp->LoadSettings(&stored);
    EXPECT_EQ(1, stored.EnableSound);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i, m_pFrame->m_buttons[BTN_SOUND].m_nFirst[i]);
    EXPECT_EQ(Text(13129), Tip(BTN_SOUND)->text);

    m_pFrame->m_settings.EnableAnimate = 1;
    Command(BTN_ANIMATE);
    m_pApp->LoadSettings(&stored);
    EXPECT_EQ(0, stored.EnableAnimate);
    EXPECT_EQ(Text(13119), Tip(BTN_ANIMATE)->text);
}

TEST_F(MainFrameCommandsTest, TooltipsOfTheButtons)
{
    // Fixed first, so that the expected tip of the animate button does not hang on whatever
    // setting was loaded.
    m_pFrame->m_settings.EnableAnimate = 0;
    const struct {
        int nIndex;
        UINT nString; // 0: none
    } cases[] = {
        { BTN_READY, 0 },
        { BTN_SNAPSHOT, 13238 },
        { BTN_CLOSE, 13241 },
        { BTN_ANIMATE, 13252 },
        { BTN_CALL, 0 },
        { BTN_AUTOPLAY, 13249 },
        { BTN_SETTINGS, 13251 },
        { BTN_FAN_HELPER, 0 },
    };
    for (const auto& c : cases) {
        // The buffer starts as "x" to prove that a button without a tip returns false and also
        // empties the text.
        char text[65] = "x";
        EXPECT_EQ(c.nString != 0, m_pFrame->GetButtonTip(c.nIndex, text) != 0) << c.nIndex;
        EXPECT_EQ(c.nString ? Text(c.nString) : CString(), CString(text)) << c.nIndex;
    }
    // The same button changes its tip from 13249 to 13255 once the own player is on auto-play.
    Own()->SetState(PLAYER_STATE_AUTOPLAY, 1);
    char text[65];
    ASSERT_TRUE(m_pFrame->GetButtonTip(BTN_AUTOPLAY, text));
    EXPECT_EQ(Text(13255), CString(text));
    // The creation gave the buttons their tips.
    ASSERT_NE(nullptr, Tip(BTN_HELP));
    EXPECT_EQ(Text(13239), Tip(BTN_HELP)->text);
}

// The first press shows the score window. If a visible window titled with string 13233 exists, it
// also hides the result window and notes that in m_bResultHidden. The second press hides the score
// window, shows the result window again only if the flag is set, and clears the flag.
TEST_F(MainFrameCommandsTest, TheScoreButtonRestoresTheResultWindowOnlyWhenItHidIt)
{
    m_pFrame->m_pScoreWnd = m_windows.Create(GAMEWND_SCORE, m_pFrame.get());
    m_pFrame->m_pResultWnd = m_windows.Create(GAMEWND_RESULT, m_pFrame.get());
    for (const bool titled : { false, true }) {
        SCOPED_TRACE(titled ? "with the titled window" : "without it");
        CWnd title;
        if (titled) {
            // The window is recognised by its title, so it has to carry exactly string 13233 and
            // exist before the first press.
            ASSERT_TRUE(title.CreateEx(0, AfxRegisterWndClass(0), Text(13233), WS_POPUP | WS_VISIBLE, 0, 0, 20, 20,
                nullptr, nullptr));
        }
        m_pFrame->m_pResultWnd->ShowWindow(SW_SHOW);
        Command(BTN_SCORE);
        EXPECT_TRUE(m_pFrame->m_pScoreWnd->IsWindowVisible());
        EXPECT_EQ(titled, m_pFrame->m_pResultWnd->IsWindowVisible() == FALSE);
        EXPECT_EQ(titled ? 1 : 0, m_pFrame->m_bResultHidden);
        // Hidden by hand meanwhile: the second press shows it again only when the first hid it.
        m_pFrame->m_pResultWnd->ShowWindow(SW_HIDE);
        // With the title window the flag is 1, so the result window returns. Without it the flag
        // is 0, so a window the user closed stays closed.
        Command(BTN_SCORE);
        EXPECT_FALSE(m_pFrame->m_pScoreWnd->IsWindowVisible());
        EXPECT_EQ(titled, m_pFrame->m_pResultWnd->IsWindowVisible() != FALSE);
        EXPECT_EQ(0, m_pFrame->m_bResultHidden);
        if (titled)
            title.DestroyWindow();
    }
}

TEST_F(MainFrameCommandsTest, WindowButtonsShowOrHideTheirWindows)
{
    Command(BTN_HELP);
    EXPECT_TRUE(m_pFrame->m_pHelpWnd->IsWindowVisible());
    Command(BTN_HELP);
    EXPECT_FALSE(m_pFrame->m_pHelpWnd->IsWindowVisible());
    Command(BTN_EXCHANGE);
    EXPECT_TRUE(m_pFrame->m_pExchangeWnd->IsWindowVisible());
    Command(BTN_EXCHANGE);
    EXPECT_FALSE(m_pFrame->m_pExchangeWnd->IsWindowVisible());
    Command(BTN_PHRASES);
    EXPECT_TRUE(m_pFrame->m_pPhraseWnd->IsWindowVisible());
    // The frame has no fan helper at this point, so the test makes the window and shows its button
    // first. Pressing the button opens the helper and hides the button.
    m_pFrame->m_pFanHelper = m_windows.Create(GAMEWND_FANHELPER, m_pFrame.get());
    m_pFrame->ShowFanHelperButton(SW_SHOW);
    Command(BTN_FAN_HELPER);
    EXPECT_TRUE(m_pFrame->m_pFanHelper->IsWindowVisible());
    EXPECT_FALSE(Visible(BTN_FAN_HELPER));
    // Six presses leave four notes, because a press that hides a window writes none.
    EXPECT_EQ(std::vector<std::string>({ "help -1", "show " + std::to_string(GAMEWND_EXCHANGE),
                  "show " + std::to_string(GAMEWND_PHRASE), "show " + std::to_string(GAMEWND_FANHELPER) }),
        m_windows.m_vNotes);
    Command(BTN_MINIMIZE);
    EXPECT_TRUE(m_pFrame->IsIconic());
}

TEST_F(MainFrameCommandsTest, OnlyWebLinksLeaveTheProgram)
{
    CLinkOpenRecorder links;
    // The scheme decides: the file and javascript links are refused, the https link is accepted.
    // Refused links are recorded too, hence three entries.
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "https://news.tavk.invalid/a?b=1" }) {
        m_pFrame->m_strLinkUrl = url;
        Command(BTN_LINK);
    }
    ASSERT_EQ(3u, links.links.size());
    EXPECT_FALSE(links.links[0].bAccepted);
    EXPECT_FALSE(links.links[1].bAccepted);
    EXPECT_TRUE(links.links[2].bAccepted);
}

TEST_F(MainFrameCommandsTest, TheCloseButtonAsksTheWindowToClose)
{
    Command(BTN_CLOSE);
    // Pumping first lets the check hold whether the button sends the close message at once or
    // posts it for later.
    host::display::PumpUntilIdle();
    EXPECT_FALSE(m_pFrame->Seen_(WM_CLOSE).empty());
}

// AutoAnswer picks by the pending request and the buttons on show: a discard on the own turn, a
// pass on a claim if the pass button is visible, otherwise nothing. A win is claimed only where
// the table option allows it.
TEST_F(MainFrameCommandsTest, AutoPlayAnswersTheRequest)
{
    const std::vector<int> hand
        = { 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x311, 0x321, 0x401, 0x411 };
    DealOwn(hand);
    // The fourteenth tile, index 13, stands as the one just drawn, so the hand is complete for a
    // discard.
    Own()->m_pCurTile = Hand(13);
    // Asked before AutoAnswer runs, so the record can be compared with the player's own choice on
    // the same hand.
    const int chosen = Own()->ChooseDiscard()->m_nCode;
    const struct {
        const char* what;
        int nFlags;
        BOOL bPassOn;
        // The second row offers a win as well, yet a discard is expected, because GAMEOPT_AUTO_WIN
        // is not configured until after this loop.
        DWORD dwSent; // 0: nothing
    } cases[] = {
        { "a request without flags", 0, TRUE, 0 },
        { "the own turn discards the player's own choice", ACTION_TURN | ACTION_WIN, TRUE, GAMEMSG_DISCARD },
        { "a claim passes", ACTION_PUNG, TRUE, GAMEMSG_ACTION_REPLY },
        { "no pass offered, nothing", ACTION_PUNG, FALSE, 0 },
    };
    for (const auto& c : cases) {
        Request(c.nFlags, 30);
        m_pFrame->ShowButton(BTN_PASS, c.bPassOn);
        m_pFrame->AutoAnswer();
        const std::vector<Bytes> sent = Sent(c.dwSent ? 150 : 60);
        ASSERT_EQ(c.dwSent ? 1u : 0u, sent.size()) << c.what;
        if (!c.dwSent)
            continue;
        EXPECT_EQ(c.dwSent, static_cast<DWORD>(IntAt(sent[0], 0))) << c.what;
        if (c.dwSent == GAMEMSG_DISCARD) {
            EXPECT_EQ(Golden(GAMEMSG_DISCARD, { 0, 30, chosen, 0 }), sent[0]);
        }
    }
    // A table whose auto-play may win claims through the win button when it is offered.
    Configure(GAMEOPT_AUTO_WIN);
    // These are the same flags as in the discard row, so only the table option and the visible win
    // button account for the different answer.
    Request(ACTION_TURN | ACTION_WIN, 31);
    m_pFrame->ShowButton(BTN_WIN, TRUE);
    m_pFrame->AutoAnswer();
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(static_cast<int>(GAMEMSG_WIN), IntAt(sent[0], 0));
    // Offset 12 is the second field, the request number, here 31.
    EXPECT_EQ(31, IntAt(sent[0], 12));
}

TEST_F(MainFrameCommandsTest, TheSystemMenusAboutItemOpensTheAboutBox)
{
    HMENU menu = ::GetSystemMenu(m_pFrame->m_hWnd, FALSE);
    const int n = GetMenuItemCount(menu);
    ASSERT_GE(n, 2);
    // Windows uses the low four bits of a system command itself, so an added item needs a multiple
    // of 16, and 16 is the smallest above zero. The entry before it has no command id, which is
    // why -1 is expected there.
    EXPECT_EQ(16u, GetMenuItemID(menu, n - 1));
    EXPECT_EQ(static_cast<UINT>(-1), GetMenuItemID(menu, n - 2));
    char text[64] = {};
    GetMenuString(menu, 16, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(Text(2), CString(text));

    // The caption's icon, a right click on the caption and Alt+Space open the menu; a right
    // click on the table does not.
    RECT rc;
    m_pFrame->GetWindowRect(&rc);
    // Click points are taken from the theme's caption rectangle, so they follow the theme: three
    // pixels above its bottom edge is still caption, 200 below is the table.
    const RECT caption = m_pApp->m_themeMgr.Rect("MainWnd", "rcCaption");
    const struct {
        const char* what;
        int x, y, button; // button -1: Alt+Space
        bool opens;
    } ways[] = {
        { "a click on the icon", 5, 5, 0, true },
        { "a right click on the caption", 300, caption.bottom - 3, 1, true },
        { "a right click on the icon", 10, 5, 1, true },
        { "Alt+Space", 0, 0, -1, true },
        { "a right click on the table", 300, caption.bottom + 200, 1, false },
    };
    for (const auto& way : ways) {
        if (way.button < 0) {
            // Injected keys go to the window with the focus, so the frame needs it before
            // Alt+Space.
            m_pFrame->SetFocus();
            host::display::InjectKey(VK_MENU, true);
            host::display::InjectKey(VK_SPACE, true);
            host::display::InjectKey(VK_SPACE, false);
            host::display::InjectKey(VK_MENU, false);
        } else {
            host::display::InjectClick(rc.left + way.x, rc.top + way.y, way.button);
        }
        host::display::PumpUntilIdle();
        const HWND open = host::display::GetOpenMenu();
        EXPECT_EQ(way.opens, open != nullptr) << way.what;
        // Alt+Space has no click point, so the position is compared for mouse clicks only.
        if (open && way.button >= 0) {
            RECT at {};
            GetWindowRect(open, &at);
            EXPECT_EQ(rc.left + way.x, at.left) << way.what << ": the menu opens where the click was";
        }
        // A menu left open would be found again in the next round and make that way look as if it
        // had worked.
        if (open)
            host::user::CloseOpenMenu();
        host::display::PumpUntilIdle();
    }
    EXPECT_EQ(0, m_pFrame->m_nAboutBoxes);

    host::display::InjectClick(rc.left + 5, rc.top + 5);
    host::display::PumpUntilIdle();
    ASSERT_NE(nullptr, host::display::GetOpenMenu());
    // The box must open through the menu item itself. The opened and closed menus above left the
    // counter at 0, so the 1 comes from this choice.
    ASSERT_TRUE(host::display::ChooseMenuItem(16));
    host::display::PumpUntilIdle();
    EXPECT_EQ(1, m_pFrame->m_nAboutBoxes);
    // Every other item has the default handling.
    ::SendMessage(m_pFrame->m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(m_pFrame->IsIconic());
    EXPECT_EQ(1, m_pFrame->m_nAboutBoxes);
}

// A pressed side button gives the keyboard back: Space and Return press nothing afterwards; keys
// typed into the chat's input line stay there.
TEST_F(MainFrameCommandsTest, ASideButtonKeepsNoKeyboardAndTheChatLineKeepsItsKeys)
{
    // Gives the point in screen coordinates, which the injected clicks expect.
    auto centre = [](HWND h) {
        RECT rc {};
        ::GetWindowRect(h, &rc);
        return POINT { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    };
    auto keys = [] {
        for (UINT vk : { VK_SPACE, VK_RETURN }) {
            host::display::InjectKey(vk, true);
            host::display::InjectKey(vk, false);
        }
        host::display::InjectText(" x ");
        host::display::PumpUntilIdle();
    };
    const HWND button = m_pFrame->m_buttons[BTN_ANIMATE].m_hWnd;
    // Every press flips this setting. The click moves it away from the old value, and one further
    // press by a key would bring it back.
    const int before = m_pFrame->m_settings.EnableAnimate;
    const POINT at = centre(button);
    host::display::InjectClick(at.x, at.y);
    host::display::PumpUntilIdle();
    ASSERT_NE(before, m_pFrame->m_settings.EnableAnimate) << "the click pressed the button";
    EXPECT_NE(button, ::GetFocus());
    keys();
    EXPECT_NE(before, m_pFrame->m_settings.EnableAnimate) << "a key pressed the button again";

    // In the chat line the same keys must be ordinary typing: the focus stays, the animate setting
    // does not move, and no record goes to the server.
    const HWND chat = m_pFrame->m_chat.GetControlWindow();
    ASSERT_TRUE(::IsWindow(chat));
    const POINT in = centre(chat);
    host::display::InjectClick(in.x, in.y);
    host::display::PumpUntilIdle();
    EXPECT_EQ(chat, ::GetFocus());
    keys();
    EXPECT_EQ(chat, ::GetFocus());
    EXPECT_NE(before, m_pFrame->m_settings.EnableAnimate);
    EXPECT_TRUE(Sent().empty());
}
