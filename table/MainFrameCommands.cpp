// The table window's 19 buttons: what each command does and sends, showing and hiding them
// during a hand, their tooltips, the settings with the voice pack, the auto-play answer and the
// About entry of the system menu.
#include "host/sys/path.h"
#include "host/user/menu.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/OpenLink.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongPlayer.h"
#include "skin/AboutDlg.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MainFrame.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT IDS_ABOUT_MENU = 2;
// The low four bits are clear because OnSysCommand masks them off before comparing; an id such as
// 17 would be reduced to 16 there and never match itself.
constexpr UINT IDM_ABOUT = 16;
constexpr UINT IDS_SNAPSHOT_SAVED = 13105;
constexpr UINT IDS_NO_AUTOPLAY = 13210;
constexpr UINT IDS_SCORE_TITLE = 13233;
// Tips with a single text have the id 13235 plus the button's index, so the string table has to
// follow the order of FrameButton.
constexpr UINT IDS_FIRST_TIP = 13235;
// The terminator is not counted, so a buffer for GetButtonTip needs 65 bytes.
constexpr int kTipChars = 64;
constexpr int kSnapshotQuality = 80;

BOOL IsShown(CWnd* pWnd) { return pWnd && pWnd->m_hWnd && pWnd->IsWindowVisible(); }

// The buffer starts zeroed, so a string that can't be loaded comes back empty, which AddAboutMenu
// tests for. Longer texts are cut at 255 bytes.
CString LoadText(UINT nId)
{
    char text[256] = {};
    LoadString(AfxGetResourceHandle(), nId, text, sizeof text);
    return text;
}

} // namespace

void CMainFrame::OnButtonCommand(UINT nId)
{
    typedef void (CMainFrame::*Command)();
    // The entries must stand in the order of FrameButton, since the index comes straight from the
    // id: 171 - 169 = 2 runs OnBtnWin. A button added to the enum needs its entry at the same
    // place here.
    static const Command s_commands[BTN_COUNT] = {
        &CMainFrame::OnBtnReady,
        &CMainFrame::OnBtnPass,
        &CMainFrame::OnBtnWin,
        &CMainFrame::OnBtnSnapshot,
        &CMainFrame::OnBtnHelp,
        &CMainFrame::OnBtnMinimize,
        nullptr, // the close button: WM_CLOSE below
        &CMainFrame::OnBtnAnimate,
        &CMainFrame::OnBtnWatchable,
        &CMainFrame::OnBtnSound,
        &CMainFrame::OnBtnCall,
        &CMainFrame::OnBtnExchange,
        &CMainFrame::OnBtnMoreTime,
        &CMainFrame::OnBtnPhrase,
        &CMainFrame::OnBtnAutoPlay,
        &CMainFrame::OnBtnScore,
        &CMainFrame::OnBtnConfig,
        &CMainFrame::OnBtnFanHelper,
        &CMainFrame::OnBtnLink,
    };
    // Both sides are cast to int so that an id below the first button turns negative and fails the
    // range check; unsigned, 168 - 169 would wrap to a huge value.
    const int i = static_cast<int>(nId) - static_cast<int>(kFirstButtonId);
    if (i < 0 || i >= BTN_COUNT)
        return;
    // This test must come before the table call, because the close slot is null. WM_CLOSE is
    // posted, not sent, so the button's command has returned before the window starts closing.
    if (i == BTN_CLOSE) {
        PostMessage(WM_CLOSE);
        return;
    }
    (this->*s_commands[i])();
}

// --- Showing buttons and their tips ---------------------------------------------------------------

void CMainFrame::SetButtonShown(int nIndex, BOOL bShow)
{
    // Unlike ShowButton this leaves the enabled state alone. A button that has not been created
    // yet is skipped.
    if (nIndex >= 0 && nIndex < BTN_COUNT && m_buttons[nIndex].m_hWnd)
        m_buttons[nIndex].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

// For an onlooker the indexes 0 to 10 (BTN_READY to BTN_CALL) are left untouched, while those from
// BTN_EXCHANGE on still change.
void CMainFrame::ShowButton(int nIndex, BOOL bShow)
{
    if (nIndex < 0 || nIndex >= BTN_COUNT || !m_buttons[nIndex].m_hWnd)
        return;
    // An onlooker's hand buttons stay as they are.
    if (IsOnlooker() && nIndex <= BTN_CALL)
        return;
    m_buttons[nIndex].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    // Visibility and enabling go together: AutoAnswer reads the enabled state of the win and pass
    // buttons to learn what it may answer, so a hidden button must not stay enabled.
    m_buttons[nIndex].EnableWindow(bShow);
}

void CMainFrame::ShowFanHelperButton(int nShowCmd)
{
    if (m_buttons[BTN_FAN_HELPER].m_hWnd)
        m_buttons[BTN_FAN_HELPER].ShowWindow(nShowCmd);
}

// The text is emptied before the button is looked up, so a caller that ignores FALSE still reads
// an empty string and not old contents.
BOOL CMainFrame::GetButtonTip(int nIndex, char* pszText)
{
    if (!pszText)
        return FALSE;
    *pszText = 0;
    UINT nId = 0;
    switch (nIndex) {
    case BTN_SNAPSHOT:
    case BTN_HELP:
    case BTN_MINIMIZE:
    case BTN_CLOSE:
    case BTN_EXCHANGE:
    case BTN_MORE_TIME:
    case BTN_PHRASES:
    case BTN_SCORE:
    case BTN_SETTINGS:
        // For example BTN_SNAPSHOT is index 3 and gives 13238; BTN_SETTINGS is index 16 and gives
        // 13251.
        nId = IDS_FIRST_TIP + static_cast<UINT>(nIndex);
        break;
    case BTN_ANIMATE:
        // Buttons with two states choose their text at the time of the call, so the tip follows
        // the current setting.
        nId = m_settings.EnableAnimate ? 13242 : 13252;
        break;
    case BTN_WATCHABLE:
        nId = m_settings.Watchable ? 13243 : 13253;
        break;
    case BTN_SOUND:
        nId = m_settings.EnableSound ? 13244 : 13254;
        break;
    case BTN_AUTOPLAY:
        nId = GetMahJongApp()->IsOwnAutoPlay() ? 13255 : 13249;
        break;
    default:
        return FALSE;
    }
    return LoadString(AfxGetResourceHandle(), nId, pszText, kTipChars + 1) > 0;
}

void CMainFrame::ShowToggle(int nIndex, BOOL bOn, UINT nTipOn, UINT nTipOff)
{
    // The strip holds eight cells, one per button state: 0 to 3 for on, 4 to 7 for off.
    static const int kOnFirst[4] = { 0, 1, 2, 3 }, kOffFirst[4] = { 4, 5, 6, 7 }, kOne[4] = { 1, 1, 1, 1 };
    CSkinButton& b = m_buttons[nIndex];
    if (!b.m_hWnd)
        return;
    b.SetStateFrames(bOn ? kOnFirst : kOffFirst, kOne);
    b.Invalidate();
    GetMahJongApp()->m_tooltip.AddTool(b.m_hWnd, LoadText(bOn ? nTipOn : nTipOff));
}

void CMainFrame::SetCallButtonCells(BOOL bCallMode)
{
    // The first state has two cells and the other three have one each, so a mode takes five: 0 to
    // 4 normally, 5 to 9 in call choice. That is why the second state starts at 2 or 7.
    static const int kCallFirst[4] = { 5, 7, 8, 9 }, kFirst[4] = { 0, 2, 3, 4 }, kCount[4] = { 2, 1, 1, 1 };
    CSkinButton& b = m_buttons[BTN_CALL];
    if (!b.m_hWnd)
        return;
    b.SetStateFrames(bCallMode ? kCallFirst : kFirst, kCount);
    b.Invalidate();
    // Paints the new cells at once instead of waiting for the next paint message.
    b.UpdateWindow();
}

// --- Commands -------------------------------------------------------------------------------------

void CMainFrame::OnBtnReady()
{
    // These values go out unchanged when there is no game object: zero version and byte sum, with
    // this client's own version.
    FanTreeInfo fan { 0, 0, CLIENT_VERSION };
    if (m_pGame)
        m_pGame->GetFanTreeInfo(&fan);
    CGameFrame ready = EncodeReady(GetOwnSeat(), m_settings.Watchable, fan.nVersion, fan.nByteSum, fan.nClientVersion);
    SendGameMsg(ready.GetFrame());
    GetGameWindows()->ResetAward(m_pAwardWnd);
}

void CMainFrame::OnBtnPass()
{
    if (!m_pGame)
        return;
    // With no request pending there is nothing to pass on, so the leftover button is only hidden
    // and no record is sent.
    if (m_pGame->m_nRequestId == 0) {
        ShowButton(BTN_PASS, FALSE);
        return;
    }
    CGameFrame pass = EncodePass(GetOwnSeat(), m_pGame->m_nRequestId);
    SendAction(pass.GetFrame());
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnBtnWin()
{
    // The claim needs both item windows and the game object; if one is missing, nothing is sent.
    if (!m_pItemYesno || !m_pItemMopai || !m_pGame)
        return;
    IGameWindows* windows = GetGameWindows();
    if (IsShown(m_pItemYesno))
        windows->Dismiss(GAMEWND_ITEM_YESNO, m_pItemYesno);
    if (IsShown(m_pItemMopai))
        windows->Dismiss(GAMEWND_ITEM_MOPAI, m_pItemMopai);
    if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer())
        own->ClearTileMarks();
    HandInfo hand;
    m_pGame->BuildHandInfo(&hand);
    CGameFrame claim(GAMEMSG_WIN);
    // The record is created empty first and handed over together with the hand, so the evaluation
    // has to run before SendAction.
    m_pGame->EvaluateWinClaim(&hand, &claim);
    SendAction(claim.GetFrame());
}

void CMainFrame::OnBtnSnapshot()
{
    char name[MAX_PATH] = {};
    // A snapshot that failed says nothing of a file.
    if (!GetMahJongApp()->SaveSnapshot(name, kSnapshotQuality))
        return;
    // The notice names the file where the player finds it on this machine.
    const std::string shown = host::ShownPath(name);
    AddChatText(FormatStringId(IDS_SNAPSHOT_SAVED, "s", shown.c_str()), RGB(0, 0, 255), 10);
}

void CMainFrame::OnBtnHelp()
{
    if (IsShown(m_pHelpWnd))
        m_pHelpWnd->ShowWindow(SW_HIDE);
    else if (m_pHelpWnd)
        GetGameWindows()->ShowHelp(m_pHelpWnd, -1);
}

void CMainFrame::OnBtnMinimize() { ShowWindow(SW_SHOWMINIMIZED); }

void CMainFrame::OnBtnAnimate()
{
    // The setting is flipped first, so the saved settings and the button's cells both show the new
    // value.
    m_settings.EnableAnimate = !m_settings.EnableAnimate;
    GetMahJongApp()->SaveSettings(&m_settings);
    ShowToggle(BTN_ANIMATE, m_settings.EnableAnimate, 13127, 13119);
}

void CMainFrame::OnBtnWatchable()
{
    m_settings.Watchable = !m_settings.Watchable;
    GetMahJongApp()->SaveSettings(&m_settings);
    ShowToggle(BTN_WATCHABLE, m_settings.Watchable, 13128, 13120);
    // The server is told as well, since this setting concerns who may watch; OnBtnReady sends the
    // same value again with each ready record.
    CGameFrame watchable = EncodeWatchable(GetOwnSeat(), m_settings.Watchable);
    SendGameMsg(watchable.GetFrame());
}

void CMainFrame::OnBtnSound()
{
    m_settings.EnableSound = !m_settings.EnableSound;
    GetMahJongApp()->SaveSettings(&m_settings);
    ShowToggle(BTN_SOUND, m_settings.EnableSound, 13129, 13121);
}

void CMainFrame::OnBtnExchange()
{
    if (IsShown(m_pExchangeWnd))
        m_pExchangeWnd->ShowWindow(SW_HIDE);
    else if (m_pExchangeWnd)
        GetGameWindows()->ShowAtLayout(GAMEWND_EXCHANGE, m_pExchangeWnd);
}

void CMainFrame::OnBtnMoreTime()
{
    CGameFrame more = EncodeMoreTime(GetOwnSeat());
    SendGameMsg(more.GetFrame());
    // Disabled right after sending, so a second click can't ask again while the button stays off.
    EnableButton(BTN_MORE_TIME, FALSE);
}

void CMainFrame::OnBtnPhrase()
{
    if (IsShown(m_pPhraseWnd))
        m_pPhraseWnd->ShowWindow(SW_HIDE);
    else if (m_pPhraseWnd)
        GetGameWindows()->ShowAtLayout(GAMEWND_PHRASE, m_pPhraseWnd);
}

void CMainFrame::OnBtnAutoPlay()
{
    if (!m_pGame)
        return;
    CMahJongApp* app = GetMahJongApp();
    // Bit 0 of the socket's option word permits auto-play. Without it the player gets a message
    // box and no record is sent.
    if (!(app->m_socket.m_dwOptionWord & 1)) {
        ShowMessageBoxId(IDS_NO_AUTOPLAY, MB_ICONEXCLAMATION, 10);
        return;
    }
    CMahJongPlayer* own = GetOwnPlayer();
    // The mode is the state asked for: 1 switches auto-play on, 0 switches it off.
    const int nMode = app->IsOwnAutoPlay() ? 0 : 1;
    CGameFrame autoPlay = EncodeAutoPlay(nMode, own ? own->m_szUserName : "");
    // The prompt stays: the server's answer decides.
    SendGameMsg(autoPlay.GetFrame());
    // Only switching on closes the open item questions, which the player would otherwise have to
    // answer by hand.
    if (nMode == 1 && m_pItemYesno && m_pItemMopai) {
        IGameWindows* windows = GetGameWindows();
        if (IsShown(m_pItemYesno))
            windows->Dismiss(GAMEWND_ITEM_YESNO, m_pItemYesno);
        if (IsShown(m_pItemMopai))
            windows->Dismiss(GAMEWND_ITEM_MOPAI, m_pItemMopai);
    }
    EnableButton(BTN_AUTOPLAY, FALSE);
}

void CMainFrame::OnBtnScore()
{
    if (!m_pScoreWnd || !m_pScoreWnd->m_hWnd)
        return;
    // Looked up before anything is shown or hidden; the result steers both the hiding of the
    // result window and the raising at the end.
    const HWND titled = ::FindWindow(nullptr, LoadText(IDS_SCORE_TITLE));
    if (m_pScoreWnd->IsWindowVisible()) {
        m_pScoreWnd->ShowWindow(SW_HIDE);
        // The flag records that this button hid the result window, so closing the scores brings
        // back only a window hidden that way.
        if (m_bResultHidden == 1) {
            if (m_pResultWnd && m_pResultWnd->m_hWnd)
                m_pResultWnd->ShowWindow(SW_SHOW);
            m_bResultHidden = 0;
        }
    } else {
        GetGameWindows()->ShowScoreAtLayout(m_pScoreWnd);
        if (IsShown(m_pResultWnd)) {
            // With no window of that title found, the result window stays visible beside the
            // scores and the flag stays 0.
            if (!titled)
                return;
            m_pResultWnd->ShowWindow(SW_HIDE);
            m_bResultHidden = 1;
        }
    }
    if (titled)
        ::SetWindowPos(titled, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMainFrame::OnBtnConfig()
{
    // The dialog works on a copy, so cancelling leaves the settings in use untouched.
    UserSettings copy = m_settings;
    // Taken before the modal dialog, during which a record may end the table. The guard shares
    // ownership of the flag, so it can be read even after the frame is gone; no member may be
    // touched until it has been asked.
    const CFrameGuard guard = Guard();
    if (GetGameWindows()->RunSettingsDialog(this, &copy) != IDOK || !guard.IsAlive())
        return;
    // Compared before the copy is taken over, as afterwards both languages would be equal and the
    // server would never hear of the change.
    if (copy.Language != m_settings.Language)
        SendPlayerVoice(3, copy.Language);
    m_settings = copy;
    GetMahJongApp()->SaveSettings(&m_settings);
}

void CMainFrame::OnBtnFanHelper()
{
    if (m_pFanHelper && m_pFanHelper->m_hWnd)
        GetGameWindows()->ShowFanHelperAtLayout(m_pFanHelper);
    // The button goes away even when there is no helper window to show.
    ShowFanHelperButton(SW_HIDE);
}

void CMainFrame::OnBtnLink()
{
    // A server text: only plain web addresses leave the program.
    if (!OpenServerLink(m_strLinkUrl))
        theLog.Printf("【CMainFrame::OnBtnLink】the link is not opened");
}

void CMainFrame::SendPlayerVoice(int nKind, int nValue)
{
    CGameFrame voice = EncodePlayerVoice(GetOwnSeat(), nKind, nValue);
    SendGameMsg(voice.GetFrame());
}

// --- Auto-play ------------------------------------------------------------------------------------

void CMainFrame::AutoAnswer()
{
    // Tries the answers in a fixed order: a win if allowed, a discard on the own turn, else a
    // pass. Without request flags nothing is sent.
    if (!m_pGame || !m_pGame->m_nRequestFlags)
        return;
    const CSkinButton& win = m_buttons[BTN_WIN];
    // An enabled win button stands for a claim being open; the option must also allow winning
    // automatically.
    if ((m_pGame->GetOptions() & GAMEOPT_AUTO_WIN) && win.m_hWnd && win.IsWindowEnabled()) {
        OnBtnWin();
        return;
    }
    if (m_pGame->m_nRequestFlags & ACTION_TURN) {
        if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer())
            SendDiscard(own->ChooseDiscard());
        // The own turn ends here even without a player object, so it never falls through to a
        // pass.
        return;
    }
    const CSkinButton& pass = m_buttons[BTN_PASS];
    if (pass.m_hWnd && pass.IsWindowEnabled())
        OnBtnPass();
}

// --- The system menu ------------------------------------------------------------------------------

BOOL CMainFrame::AddAboutMenu()
{
    const CString text = LoadText(IDS_ABOUT_MENU);
    if (text.IsEmpty())
        return FALSE;
    // FALSE asks for this window's own copy of the system menu, which may be changed; TRUE would
    // reset it to the default.
    HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
    if (!menu)
        return FALSE;
    ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenu(menu, MF_STRING, IDM_ABOUT, text);
    return TRUE;
}

int CMainFrame::RunAboutBox()
{
    CAboutDlg about(122);
    return static_cast<int>(about.DoModal());
}

void CMainFrame::OnSysCommand(UINT nId, LPARAM lParam)
{
    // Windows uses the low four bits of a system command internally, so they are masked first:
    // 0x0012 still counts as 0x0010, the About item.
    if ((nId & 0xFFF0) == IDM_ABOUT) {
        RunAboutBox();
        return;
    }
    // Everything else must reach the base class, or moving, minimizing and closing through the
    // system menu would stop working.
    CFrameWnd::OnSysCommand(nId, lParam);
}
