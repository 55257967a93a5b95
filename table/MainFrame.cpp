/*
 * Runs the table's main window: builds the buttons, chat, game windows and view, places them from
 * the theme, paints them and gates the socket's messages. OnCreate hooks the frame into the
 * socket, and OnDestroy unhooks it after the deal worker has stopped. A paint first clips the
 * children out, then lets m_view present the canvas. Message flow is held by a count, by motion
 * ids and by a pause timer, and ResumeMessagesIfFree restarts dispatch when IsHoldingMessages
 * reports no hold. m_pAlive is shared so that code coming back from a modal loop can tell that the
 * window has gone.
 */
#include "table/MainFrame.h"

#include "host/sys/module.h"
#include "host/sys/process.h"
#include "host/user/icon.h"
#include "platform/AvatarWnd.h"
#include "platform/LogFile.h"
#include "rules/MahJongPlayer.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientTile.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

#ifndef ICON_SMALL
#define ICON_SMALL 0
#define ICON_BIG 1
#endif

namespace {

// The key colour handed to the theme when the window's region is cut from mainback.bmp.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr int kRegionBand = 20;
constexpr int kFrameMs = 250;
// Where the purchase site is, unless the profile names another.
constexpr LPCSTR kDefaultBuySite = "https://shop.tavk.invalid";

// The strip of each button: its cells and how its states use them.
enum StateCells { CELLS_DEFAULT, CELLS_ANIMATED, CELLS_TOGGLE };
struct ButtonSpec {
    int nCells;
    StateCells cells;
};
// Indexed by the BTN_ numbers, so the rows must stay in that order. A missing row would still
// compile and leave its button with zero cells.
constexpr ButtonSpec kButtons[BTN_COUNT] = {
    { 4, CELLS_DEFAULT },
    { 5, CELLS_ANIMATED },
    { 5, CELLS_ANIMATED },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
    { 8, CELLS_TOGGLE },
    { 8, CELLS_TOGGLE },
    { 8, CELLS_TOGGLE },
    { 10, CELLS_ANIMATED },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
    { 8, CELLS_TOGGLE },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
    { 4, CELLS_DEFAULT },
};

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }

// What the seat bubbles and the prompt bubble share: dark text, a 12-pixel stem 8 pixels in,
// 150 pixels wide and 60 to 300 high; their opacity and font size differ.
void ConfigureTip(CBalloonTip* pTip, int nAlpha, int nFontSize)
{
    pTip->m_crText = 0x282828;
    pTip->SetAlpha(nAlpha);
    pTip->SetStemSize(12, 8);
    pTip->SetMinSize(150, 60);
    pTip->SetMaxSize(150, 300);
    pTip->SelectFontSize(nFontSize);
}

// Fills the index into the key's pattern: "rcMainButton%d" with 3 reads the key rcMainButton3. A
// key longer than 31 characters would be cut off.
RECT KeyRect(CThemeManager* theme, LPCSTR section, LPCSTR fmt, int i)
{
    char key[32];
    std::snprintf(key, sizeof key, fmt, i);
    return theme->Rect(section, key);
}

bool IsPlayer() { return GetMahJongApp()->m_bPlayer != 0; }

// The game windows the frame keeps, with their kinds, for the walks over all of them.
struct KindSlot {
    // A pointer to member rather than a window, so one table serves to look a window up, to store
    // it and to clear it.
    int nKind;
    CWnd* CMainFrame::*pMember;
};
const KindSlot kSlots[] = {
    { GAMEWND_PHRASE, &CMainFrame::m_pPhraseWnd },
    { GAMEWND_HELP, &CMainFrame::m_pHelpWnd },
    { GAMEWND_CALLSETUP, &CMainFrame::m_pCallSetup },
    { GAMEWND_MULTIPLE, &CMainFrame::m_pMultipleWnd },
    { GAMEWND_AWARD, &CMainFrame::m_pAwardWnd },
    { GAMEWND_WINFAIL, &CMainFrame::m_pWinFailWnd },
    { GAMEWND_EXCHANGE, &CMainFrame::m_pExchangeWnd },
    { GAMEWND_RESULT, &CMainFrame::m_pResultWnd },
    { GAMEWND_SCORE, &CMainFrame::m_pScoreWnd },
    { GAMEWND_FANHELPER, &CMainFrame::m_pFanHelper },
    { GAMEWND_ITEM_FINDINFO, &CMainFrame::m_pItemFindInfo },
    { GAMEWND_ITEM_YESNO, &CMainFrame::m_pItemYesno },
    { GAMEWND_ITEM_MOPAI, &CMainFrame::m_pItemMopai },
};

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_TIMER()
ON_WM_MOUSEACTIVATE()
ON_WM_ACTIVATEAPP()
ON_WM_CLOSE()
ON_WM_SETCURSOR()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_CLOSE_WHEN_READY, OnCloseWhenReady)
ON_MESSAGE(WM_DEAL_ENDED, OnDealEnded)
ON_MESSAGE(WM_PLAYER_RELAYOUT, OnPlayerRelayout)
ON_COMMAND_RANGE(kFirstButtonId, kFirstButtonId + BTN_COUNT - 1, OnButtonCommand)
ON_MESSAGE(WM_MESSAGE_FLOW, OnMessageFlow)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
ON_MESSAGE(WM_PLAY_SOUND_FX, OnPlaySoundMsg)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
    : m_dwUiThread(GetCurrentThreadId())
{
    // The settings stay zero until OnCreate loads them, so animation and sound count as switched
    // off before that.
    std::memset(&m_settings, 0, sizeof m_settings);
    for (CBounceEffect& b : m_bounce)
        b.m_pFrame = this;
}

CMainFrame::~CMainFrame()
{
    *m_pAlive = false;
    // The game goes first, while the windows and tiles below still exist. Its two other pointers
    // are cleared with it, because SetGameObject(pGame) stores the same object as the base.
    IGameWindows* windows = GetGameWindows();
    if (m_pGame) {
        m_pGame->ExitInstance();
        delete m_pGame;
    }
    m_pGame = nullptr;
    m_pGameBase = nullptr;
    m_pGameModel = nullptr;
    for (CAvatarWnd*& a : m_pAvatar) {
        delete a;
        a = nullptr;
    }
    for (const KindSlot& s : kSlots) {
        // Kinds numbered from GAMEWND_ITEM_FINDINFO up are left for the second walk, which
        // destroys just the four it lists. A new kind in that range must be added to that list or
        // it is never destroyed here.
        if (s.nKind == GAMEWND_FANHELPER || s.nKind >= GAMEWND_ITEM_FINDINFO)
            continue;
        windows->Destroy(s.nKind, this->*s.pMember);
        this->*s.pMember = nullptr;
    }
    for (CBalloonTip*& t : m_pSeatTips) {
        delete t;
        t = nullptr;
    }
    for (CMahjongClientTile*& t : m_pCallTiles) {
        delete t;
        t = nullptr;
    }
    // These windows go after the tips and call tiles, but before the item service is deleted
    // below.
    for (int kind : { GAMEWND_FANHELPER, GAMEWND_ITEM_FINDINFO, GAMEWND_ITEM_YESNO, GAMEWND_ITEM_MOPAI }) {
        for (const KindSlot& s : kSlots)
            if (s.nKind == kind) {
                windows->Destroy(kind, this->*s.pMember);
                this->*s.pMember = nullptr;
            }
    }
    delete m_pItem;
    m_pItem = nullptr;
    delete m_pPromptTip;
    m_pPromptTip = nullptr;
    for (CMeldChoiceBox*& p : m_pPlates) {
        delete p;
        p = nullptr;
    }
    if (m_hAccel)
        DestroyAcceleratorTable(m_hAccel);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // The base call runs first because it fills in the style and class that are changed next. In
    // MFC it is what adds the client edge, so clearing the bit earlier would have no effect.
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    // Windows sends double-click messages only to a class with CS_DBLCLKS, and the message map
    // relies on them. The class has no background brush, since the view paints the whole client
    // area.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

void CMainFrame::SetGameObject(CMahjongClientObj* pGame, CMahJongObj* pBase, IGameViewModel* pModel)
{
    // The render thread reads them while it draws, under the table's lock.
    CAnimLock lock(m_view.GetAnimationTable());
    // The hot tile belongs to the game being replaced, so the pointer must not outlive the change.
    if (pGame != m_pGame)
        m_pHotTile = nullptr;
    m_pGame = pGame;
    m_pGameBase = pBase;
    m_pGameModel = pModel;
}

CMahJongPlayer* CMainFrame::GetOwnPlayer() const
{
    return m_pGameBase ? m_pGameBase->GetPlayer(CMahJongApp::GetOwnSeat()) : nullptr;
}

// The short form uses the game as its own base and clears the view model.
void CMainFrame::SetGameObject(CMahjongClientObj* pGame) { SetGameObject(pGame, pGame, nullptr); }

CAvatarWnd* CMainFrame::GetAvatarWnd(int nSeat) { return nSeat >= 0 && nSeat < 4 ? m_pAvatar[nSeat] : nullptr; }

CThemeManager* CMainFrame::GetTheme() { return &GetMahJongApp()->m_themeMgr; }

int CMainFrame::GetOwnSeat() { return CMahJongApp::GetOwnSeat(); }

BOOL CMainFrame::IsOnlooker() { return GetMahJongApp()->m_bWatcher; }

BOOL CMainFrame::IsSpecialMode() { return GetMahJongApp()->m_nMode; }

int CMainFrame::GetSeatItems(int nScreenPos, int* pItems, int nMax)
{
    if (!m_pItem || !pItems)
        return 0;
    // The smaller of the two counts limits the copy. A negative count or nMax copies nothing and
    // is returned as 0.
    const int n = std::min(m_pItem->GetSeatItemCount(nScreenPos), nMax);
    for (int i = 0; i < n; ++i)
        pItems[i] = m_pItem->GetSeatItem(nScreenPos, i);
    return std::max(n, 0);
}

int CMainFrame::AddAnimation(AnimParam* pParam)
{
    if (!pParam)
        return 0;
    // A discard or draw whose x and y both lie strictly between -150 and 150 gets half its frames,
    // rounded up: 7 frames become 4, and 1 stays 1. The count is written into the caller's
    // structure.
    if ((pParam->nKind == ANIMKIND_TILE_DISCARD || pParam->nKind == ANIMKIND_TILE_DRAW) && pParam->x > -150
        && pParam->x < 150 && pParam->y > -150 && pParam->y < 150)
        pParam->nFrames = (pParam->nFrames + 1) / 2;
    // The length tested is the one after halving: 10 frames of 40 ms become 5, so 200 ms is
    // compared with the backlog. One frame remains instead of none, so the motion still enters the
    // table and can reach its end.
    if (!m_settings.EnableAnimate || IsCatchingUp(static_cast<int>(pParam->nFrames * pParam->nPeriod)))
        pParam->nFrames = 1;
    return m_view.GetAnimationTable()->Add(pParam);
}

int CMainFrame::StartAnimation(int nId) { return m_view.GetAnimationTable()->Start(nId); }

CWnd* CMainFrame::GetGameWindow(int nKind) const
{
    // Gives null both for a kind that has no slot and for a window that is not created yet, so
    // callers must test the result.
    for (const KindSlot& s : kSlots)
        if (s.nKind == nKind)
            return this->*s.pMember;
    return nullptr;
}

// --- Creation and destruction -----------------------------------------------------------------

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    CMahJongApp* app = GetMahJongApp();
    CThemeManager* theme = &app->m_themeMgr;
    theme->SetWindowRgnFromBitmap(m_hWnd, theme->GetBitmap("mainback.bmp"), kRegionBand, kKey);
    app->m_tooltip.Create(m_hWnd, theme->GetFont(THEMEFONT_NORMAL));
    // FitToScreen compares the wanted size with these two, so they must hold the real size from
    // the start.
    m_cxWnd = lpcs->cx;
    m_cyWnd = lpcs->cy;
    CString title;
    title.LoadString(IDS_TABLE_TITLE);
    SetWindowText(title);

    SetTableFrame(this);
    CMahJongSocket& sock = app->m_socket;
    // The offline, back, auto-play and quit callbacks share OnGameMessage with the ordinary
    // messages. They are called on this target, which OnDestroy clears.
    sock.m_pTarget = this;
    sock.m_onClose = &CMainFrame::OnConnectionClosed;
    sock.m_onMessage = &CMainFrame::OnGameMessage;
    sock.m_onPlayerOffline = &CMainFrame::OnGameMessage;
    sock.m_onPlayerBack = &CMainFrame::OnGameMessage;
    sock.m_onAutoPlay = &CMainFrame::OnGameMessage;
    sock.m_onPlayerQuit = &CMainFrame::OnGameMessage;
    sock.m_bBaseOffline = 0;
    sock.m_bBaseBack = 0;

    StageInit init;
    init.hWnd = m_hWnd;
    init.dwLayers = LAYER_ALL;
    init.nCanvasCx = 1024;
    init.nCanvasCy = 768;
    init.nViewCx = 1024;
    init.nViewCy = 768;
    init.pOwner = static_cast<IGameViewOwner*>(this);
    if (!m_view.Create(&init))
        return -1;
    m_view.Invalidate(LAYER_BACKGROUND);

    // Loaded before SkinButtons, which picks the cells of the animation, watching and sound
    // buttons from these settings.
    app->LoadSettings(&m_settings);

    // The ids run upwards from kFirstButtonId, matching the ON_COMMAND_RANGE entry. A button's
    // index is therefore its id minus kFirstButtonId.
    for (int i = 0; i < BTN_COUNT; ++i) {
        const RECT rc = KeyRect(theme, "MainWnd", "rcMainButton%d", i);
        m_buttons[i].Create("", BS_OWNERDRAW | WS_VISIBLE, rc, this, kFirstButtonId + i);
    }
    SkinButtons(theme);
    for (int i : { BTN_PASS, BTN_WIN, BTN_CALL, BTN_MORE_TIME, BTN_AUTOPLAY })
        EnableButton(i, FALSE);
    for (int i : { BTN_READY, BTN_PASS, BTN_WIN, BTN_CALL, BTN_FAN_HELPER, BTN_LINK })
        SetButtonShown(i, FALSE);

    m_hAccel = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(116));
    IGameWindows* windows = GetGameWindows();
    if (!m_pItem)
        m_pItem = windows->CreateItemService(this);
    // A button without a tip text, or with an empty one, gets no tooltip. The tooltip control has
    // to exist already, which is why it is created near the top.
    for (int i = BTN_SNAPSHOT; i <= BTN_SETTINGS; ++i)
        if (char tip[65]; GetButtonTip(i, tip) && *tip)
            app->m_tooltip.AddTool(m_buttons[i].m_hWnd, tip);

    const RECT rcChat = theme->Rect("MainWnd", "rcChatDlg");
    if (!m_chat.CreateControl(m_hWnd, rcChat, kChatControlId, WS_CHILD | WS_VISIBLE))
        return -1;
    m_chat.Initialize();
    m_chat.SetLimit(200);
    m_chat.SetOption(FALSE);
    m_chat.Refresh();
    sock.m_pChat = &m_chat;

    // Relies on the kinds from GAMEWND_PHRASE to GAMEWND_EXCHANGE being numbered without gaps. One
    // window that cannot be created stops the creation of the frame.
    for (int kind = GAMEWND_PHRASE; kind <= GAMEWND_EXCHANGE; ++kind) {
        CWnd* wnd = windows->Create(kind, this);
        if (!wnd)
            return -1;
        for (const KindSlot& s : kSlots)
            if (s.nKind == kind)
                this->*s.pMember = wnd;
    }
    // Comes after the loop above, because windows that do not exist yet are skipped by the layout.
    LayoutChildren(theme);
    for (int i : { BTN_CALL, BTN_WIN, BTN_PASS, BTN_AUTOPLAY, BTN_MORE_TIME })
        EnableButton(i, FALSE);
    // An onlooker gets these disabled. The fan helper button is enabled for a player here but is
    // hidden again just below.
    for (int i : { BTN_EXCHANGE, BTN_WATCHABLE, BTN_FAN_HELPER })
        EnableButton(i, IsPlayer());
    for (int i : { BTN_READY, BTN_PASS, BTN_CALL, BTN_WIN, BTN_FAN_HELPER })
        SetButtonShown(i, FALSE);

    // Having no sound effects object is accepted, but one that fails to start ends the creation.
    if (app->m_pSoundEffects && !app->m_pSoundEffects->Init())
        return -1;
    if (!app->CreateSoundObject())
        return -1;
    // A missing icon is tolerated. LoadIcon returns a shared icon, so the handle needs no
    // destroying later.
    if (HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(122))) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    AddAboutMenu();
    // Chat bubbles in the big font, kept 8 s; the prompt in the small font, timed by each show.
    for (CBalloonTip*& tip : m_pSeatTips) {
        tip = new CBalloonTip;
        if (!tip->Create(this))
            return -1;
        ConfigureTip(tip, 60, 1);
        tip->SetAutoHideTime(8000);
        tip->SetCloseOnClick(TRUE);
    }
    m_pPromptTip = new CBalloonTip;
    if (!m_pPromptTip->Create(this))
        return -1;
    ConfigureTip(m_pPromptTip, 80, 0);
    m_strBuyUrl = app->GetProfileString("Settings", "PurchaseSite", kDefaultBuySite);
    // Built from whichever site was read, so a profile entry moves both addresses together.
    m_strChargeUrl = m_strBuyUrl + "/getcf.html";
    return 0;
}

void CMainFrame::OnDestroy()
{
    // Handlers that wait in a modal loop return without touching the frame; the boxes still
    // waiting are not shown (the one up went with the window, whose owned windows go first).
    *m_pAlive = false;
    // Holders of the old flag keep seeing false, while guards taken between here and the
    // destructor get a flag of their own.
    m_pAlive = std::make_shared<bool>(true);
    m_serverBoxes.clear();
    // The deal worker reaches the frame, its view and its lookups: it ends before they go.
    if (m_pGame)
        m_pGame->StopDealWorker();
    KillTimer(TIMER_SECOND);
    m_view.Uninit();
    // The pointers are cleared as well, so the destructor's loop over the same plates finds
    // nothing left to delete.
    for (CMeldChoiceBox*& p : m_pPlates) {
        delete p;
        p = nullptr;
    }
    GetGameWindows()->Destroy(GAMEWND_FANHELPER, m_pFanHelper);
    // Cleared so that the destructor does not hand the same window over for destruction a second
    // time.
    m_pFanHelper = nullptr;
    CMahJongApp* app = GetMahJongApp();
    // The application's pointers below are cleared only where they still name this frame, so a
    // frame registered in the meantime keeps its own.
    app->SaveSettings(&m_settings);
    // A close that the leave brings arrives after the window: nothing of the frame is called then.
    if (app->m_socket.m_pTarget == this)
        app->m_socket.m_pTarget = nullptr;
    if (app->m_socket.m_pChat == &m_chat)
        app->m_socket.m_pChat = nullptr;
    if (GetTableFrame() == this)
        SetTableFrame(nullptr);
    CFrameWnd::OnDestroy();
}

// --- Buttons ------------------------------------------------------------------------------------

void CMainFrame::SkinButtons(CThemeManager* pTheme)
{
    // The animated layout runs cells 0 and 1 in state 0 and holds cells 2, 3 and 4 for states 1 to
    // 3. That is five cells in total; the ten-cell strip also uses just its first five.
    static const int kAnimFirst[4] = { 0, 2, 3, 4 }, kAnimCount[4] = { 2, 1, 1, 1 };
    // A toggle's strip holds two sets of four states: cells 0 to 3 when on and 4 to 7 when off.
    // State 2 of a button that is off therefore shows cell 6.
    static const int kOnFirst[4] = { 0, 1, 2, 3 }, kOffFirst[4] = { 4, 5, 6, 7 }, kOne[4] = { 1, 1, 1, 1 };
    CMahJongApp* app = GetMahJongApp();
    for (int i = 0; i < BTN_COUNT; ++i) {
        CSkinButton& b = m_buttons[i];
        if (!b.m_hWnd)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "mainbutton%d.bmp", i);
        b.SetBitmap(pTheme->GetBitmap(name), kButtons[i].nCells, 0, kFrameMs);
        if (kButtons[i].cells == CELLS_ANIMATED) {
            b.SetStateFrames(kAnimFirst, kAnimCount);
        } else if (kButtons[i].cells == CELLS_TOGGLE) {
            // The first set stands for a setting that is on, except for auto-play. There it shows
            // while auto-play is not running, and always for an onlooker.
            bool on = true;
            if (i == BTN_ANIMATE)
                on = m_settings.EnableAnimate != 0;
            else if (i == BTN_WATCHABLE)
                on = m_settings.Watchable != 0;
            else if (i == BTN_SOUND)
                on = m_settings.EnableSound != 0;
            else if (i == BTN_AUTOPLAY)
                on = !(app->m_bPlayer && app->IsOwnAutoPlay());
            b.SetStateFrames(on ? kOnFirst : kOffFirst, kOne);
        }
    }
    // Runs again on each new skin, so a player's four buttons here are enabled afresh whatever
    // state they were in.
    for (int i : { BTN_WATCHABLE, BTN_EXCHANGE, BTN_PHRASES, BTN_FAN_HELPER })
        EnableButton(i, IsPlayer());
}

void CMainFrame::EnableButton(int nIndex, BOOL bEnable)
{
    // An index out of range or a button without a window is ignored, so callers need not know how
    // far creation has come.
    if (nIndex >= 0 && nIndex < BTN_COUNT && m_buttons[nIndex].m_hWnd)
        m_buttons[nIndex].EnableWindow(bEnable);
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is read as signed, so a negative command id matches too: 0xFFFF compares equal
    // to -1. The command ends here and does not reach the base class.
    if (static_cast<short>(LOWORD(wParam)) == CMD_CHAT_REFRESH) {
        UpdateChatScores();
        UpdateChatStates();
        return TRUE;
    }
    // A side button gives the keyboard back once pressed, so that a later Space or Return
    // presses nothing.
    for (CSkinButton& button : m_buttons)
        if (button.m_hWnd && reinterpret_cast<HWND>(lParam) == button.m_hWnd && ::GetFocus() == button.m_hWnd) {
            SetFocus();
            break;
        }
    return CFrameWnd::OnCommand(wParam, lParam);
}

// --- Painting and layout ------------------------------------------------------------------------

void CMainFrame::ExcludeChildRect(CDC* pDC, CWnd* pWnd)
{
    // Tests the window's own visible style, so a hidden child leaves its area to be painted by the
    // view.
    if (!pDC || !pWnd || !::IsWindow(pWnd->m_hWnd) || !(pWnd->GetStyle() & WS_VISIBLE))
        return;
    RECT rc;
    pWnd->GetWindowRect(&rc);
    CWnd* parent = pWnd->GetParent();
    HWND owner = parent ? parent->m_hWnd : nullptr;
    // The rectangle moves from screen to the parent's client coordinates, which match the paint's
    // only for direct children of the frame. Without a parent it stays in screen coordinates.
    POINT tl { rc.left, rc.top }, br { rc.right, rc.bottom };
    if (owner) {
        ::ScreenToClient(owner, &tl);
        ::ScreenToClient(owner, &br);
    }
    pDC->ExcludeClipRect(tl.x, tl.y, br.x, br.y);
}

void CMainFrame::ExcludeChildren(CDC* pDC)
{
    for (CSkinButton& b : m_buttons) {
        if (!b.m_hWnd)
            continue;
        // A button outside what this paint draws has nothing to take from it: its shape's
        // region need not be copied, which most frames' small paints would do for every button.
        RECT rc;
        ::GetWindowRect(b.m_hWnd, &rc);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rc), 2);
        if (::RectVisible(pDC->m_hDC, &rc))
            b.ExcludeFromParentClip(pDC);
    }
    if (HWND chat = m_chat.GetControlWindow()) {
        CWnd* wnd = CWnd::FromHandle(chat);
        ExcludeChildRect(pDC, wnd);
    }
    if (m_pItem && m_bItemBar) {
        // The bar draws itself into this device context here, before the view is presented. A
        // failure is only logged so that the rest of the paint goes on, and the interface obtained
        // must be released on either path.
        if (IItemServer2* bar = m_pItem->GetItemServer2()) {
            const HRESULT hr = bar->Draw(pDC->m_hDC);
            if (FAILED(hr))
                theLog.Printf("【CMainFrame::ExcludeChildren】the item bar's drawing failed (0x%08X), "
                              "{A0CF19C0-6087-4E28-B328-99FCD4295ACA}",
                    static_cast<unsigned>(hr));
            bar->Release();
        }
    }
    ExcludeChildRect(pDC, m_pAwardWnd);
}

void CMainFrame::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    if (!hdc)
        return;
    CDC* dc = CDC::FromHandle(hdc);
    // Must come before Present, which would otherwise draw the canvas over the buttons and the
    // chat.
    ExcludeChildren(dc);
    m_view.Present(hdc, 0, 0, 0, 0);
    EndPaint(m_hWnd, &ps);
}

// Reporting the background as erased keeps Windows from filling it before each paint, which would
// flicker.
BOOL CMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainFrame::OnSize(UINT nType, int cx, int cy)
{
    CFrameWnd::OnSize(nType, cx, cy);
    m_view.SetViewSize(cx, cy);
    CMahJongApp* app = GetMahJongApp();
    // A minimised window reports a size of zero and is passed over. The theme's point is in client
    // coordinates and is converted, so it has to be sent again after a resize.
    if (cx > 0 && cy > 0 && app->m_pSoundObject) {
        POINT pt = app->m_themeMgr.Point("ThemeSoundWnd", "ptWnd");
        ClientToScreen(&pt);
        app->m_pSoundObject->SetOption(1, 0, reinterpret_cast<LPARAM>(&pt));
    }
}

void CMainFrame::LayoutChildren(CThemeManager* pTheme)
{
    if (!pTheme)
        return;
    // Child windows take the theme's rectangles as they are, since these are already in the
    // frame's client coordinates.
    if (HWND chat = m_chat.GetControlWindow()) {
        const RECT rc = pTheme->Rect("MainWnd", "rcChatDlg");
        ::MoveWindow(chat, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    }
    for (int i = 0; i < BTN_COUNT; ++i)
        if (m_buttons[i].m_hWnd) {
            const RECT rc = KeyRect(pTheme, "MainWnd", "rcMainButton%d", i);
            m_buttons[i].MoveWindow(&rc);
        }
    if (m_pAwardWnd && m_pAwardWnd->m_hWnd) {
        const RECT rc = pTheme->Rect("Award", "rcWnd");
        m_pAwardWnd->MoveWindow(&rc);
    }
    CMeldChoiceBox::MovePlates(m_pPlates, m_nPlates);
    // Popups take their places in screen coordinates.
    auto moveTo = [&](CWnd* wnd, POINT pt) {
        if (!wnd || !wnd->m_hWnd)
            return;
        ClientToScreen(&pt);
        // Keeps the popup's size and changes only its place, unlike placeAt below. Neither touches
        // the stacking order or the activation, which matters because FitToScreen runs while the
        // program is being activated.
        wnd->SetWindowPos(nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    auto placeAt = [&](CWnd* wnd, RECT rc) {
        if (!wnd || !wnd->m_hWnd)
            return;
        ClientToScreen(&rc);
        wnd->SetWindowPos(
            nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    moveTo(m_pResultWnd, pTheme->Point("ResultWnd", "ptResultWnd"));
    placeAt(m_pScoreWnd, pTheme->Rect("ScoreWnd", "rcWnd"));
    moveTo(m_pHelpWnd, pTheme->Point("HelpWnd", "ptWnd"));
    placeAt(m_pMultipleWnd, pTheme->Rect("MultipleScore", "rcWnd"));
    moveTo(m_pPhraseWnd, pTheme->Point("ThemeSoundWnd", "ptWnd"));
    placeAt(m_pFanHelper, pTheme->Rect("FanHelper", "rcWnd"));
    placeAt(m_pItemYesno, pTheme->Rect("ItemDlgYesNo", "rcWnd"));
    placeAt(m_pItemMopai, pTheme->Rect("ItemDlgMoPai", "rcWnd"));
    if (m_pItem) {
        if (IItemServer* bar = m_pItem->GetItemServer()) {
            const RECT rc = pTheme->Rect("MainWnd", "rcMagicBar");
            const HRESULT hr = bar->Place(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
            if (FAILED(hr))
                theLog.Printf("【CMainFrame::LayoutChildren】the item bar's placement failed (0x%08X), "
                              "{86922E03-9D70-4574-8A00-9C0F80CA469E}",
                    static_cast<unsigned>(hr));
            bar->Release();
        }
    }
}

void CMainFrame::SetFrameRegion(CThemeManager* pTheme, int cyWindow)
{
    HBITMAP back = pTheme->GetBitmap("mainback.bmp");
    pTheme->SetWindowRgnFromBitmap(m_hWnd, back, kRegionBand, kKey);
    BITMAP bm {};
    // Without the picture, or with a window at least as high as it, the region just set from the
    // bitmap stands.
    if (!back || !GetObject(back, sizeof bm, &bm) || cyWindow >= bm.bmHeight)
        return;
    // The picture's cut-out bottom edge moves up to the window's height.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(m_hWnd, rgn) == ERROR) {
        DeleteObject(rgn);
        return;
    }
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(moved, rgn, nullptr, RGN_COPY);
    // For a picture 768 high and a window of 700, the copy moves up by 68, so the picture's last
    // row 767 lands on row 699. The intersection keeps what lies in both: the original top and
    // sides with the shaped bottom edge.
    OffsetRgn(moved, 0, -(bm.bmHeight - cyWindow));
    CombineRgn(rgn, rgn, moved, RGN_AND);
    DeleteObject(moved);
    // Windows owns the region after this call, so only the moved copy is deleted.
    SetWindowRgn(rgn, TRUE);
}

void CMainFrame::ReloadSkin(CThemeManager* pTheme)
{
    if (!pTheme)
        return;
    // Uses the stored height, so FitToScreen must update m_cyWnd before it calls here.
    SetFrameRegion(pTheme, m_cyWnd);
    SkinButtons(pTheme);
    IGameWindows* windows = GetGameWindows();
    for (int kind : { GAMEWND_SCORE, GAMEWND_RESULT, GAMEWND_HELP })
        if (CWnd* wnd = GetGameWindow(kind))
            windows->ApplyTheme(kind, wnd);
    if (m_pGame)
        m_pGame->RelayoutAfterTheme();
    // 19 is TILE_ROW_SPARE, the picture row of the spare tiles.
    for (CMahjongClientTile* t : m_pCallTiles)
        if (t)
            t->SetImageRow(19);
    for (CMeldChoiceBox* p : m_pPlates)
        if (p)
            p->ApplyTheme();
    for (int kind : { GAMEWND_MULTIPLE, GAMEWND_AWARD, GAMEWND_WINFAIL, GAMEWND_PHRASE, GAMEWND_ITEM_FINDINFO,
             GAMEWND_ITEM_YESNO, GAMEWND_ITEM_MOPAI, GAMEWND_EXCHANGE, GAMEWND_FANHELPER })
        if (CWnd* wnd = GetGameWindow(kind))
            windows->ApplyTheme(kind, wnd);
    if (HWND chat = m_chat.GetControlWindow())
        ::UpdateWindow(chat);
}

void CMainFrame::FitToScreen()
{
    CMahJongApp* app = GetMahJongApp();
    int cx = 0, cy = 0;
    app->GetWindowSize(cx, cy);
    // Returning early keeps this cheap enough to run on each mouse activation.
    if (cx == m_cxWnd && cy == m_cyWnd)
        return;
    CThemeManager* theme = &app->m_themeMgr;
    const BOOL wasLarge = m_cxWnd > 800;
    // The theme is resized before the window, because MoveWindow sends WM_SIZE at once and OnSize
    // already reads a point from the theme.
    theme->Resize(cx, cy);
    MoveWindow(0, 0, cx, cy, TRUE);
    SetFrameRegion(theme, cy);
    CenterWindow();
    m_cxWnd = cx;
    m_cyWnd = cy;
    // The skin is reloaded only when the width crosses 800, and 800 itself counts as small. Going
    // from 1024 to 800 reloads; going from 1280 to 1024 only changes the region and the layout.
    if (wasLarge != (cx > 800))
        ReloadSkin(theme);
    LayoutChildren(theme);
    m_view.Invalidate(LAYER_BACKGROUND);
    Invalidate(TRUE);
    UpdateWindow();
}

void CMainFrame::RedrawTable(DWORD dwLayers)
{
    m_view.Invalidate(dwLayers);
    InvalidateRect(nullptr, TRUE);
}

int CMainFrame::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    FitToScreen();
    return CFrameWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

void CMainFrame::OnActivateApp(BOOL bActive, DWORD dwThreadID)
{
    CFrameWnd::OnActivateApp(bActive, dwThreadID);
    if (bActive)
        FitToScreen();
    m_view.SetActive(bActive);
    RedrawTable(LAYER_SPRITE);
}

LRESULT CMainFrame::OnDisplayChange(WPARAM, LPARAM)
{
    // Messages are held while the display changes, so none is handled against a half-changed
    // layout. The hold is counted, so the release at the end must be reached.
    SetMessageFlow(0);
    // The countdown and the wait marker outlast the change; the other animations are removed.
    static const int kKeep[] = { ANIMKIND_COUNTDOWN, ANIMKIND_WAIT_MARKER };
    m_view.GetAnimationTable()->RemoveExcept(kKeep, 2);
    ShowWindow(SW_SHOWMAXIMIZED);
    FitToScreen();
    SetMessageFlow(1);
    return 1;
}

LRESULT CMainFrame::OnNcHitTest(CPoint point)
{
    POINT pt = point;
    ScreenToClient(&pt);
    const RECT caption = Theme().Rect("MainWnd", "rcCaption");
    // Anything above the caption's bottom edge drags the window, except the leftmost 20 pixels,
    // which act as the system menu.
    if (pt.y < caption.bottom)
        return pt.x < 20 ? HTSYSMENU : HTCAPTION;
    return CFrameWnd::OnNcHitTest(point);
}

BOOL CMainFrame::TranslateAccel(MSG* pMsg)
{
    if (!m_hAccel || !m_hWnd || !::IsWindow(m_hWnd))
        return FALSE;
    return TranslateAccelerator(m_hWnd, m_hAccel, pMsg) != 0;
}

// --- Flow control, timers, sounds -----------------------------------------------------------------

void CMainFrame::PauseMessages(int ms)
{
    // No pause is made for a length of zero or less, or while the frame is too far behind to
    // afford it.
    if (ms <= 0 || IsCatchingUp(ms))
        return;
    // A new pause replaces the running one and does not add to it: 200 ms asked for during a pause
    // of 500 ms ends 200 ms from now.
    KillTimer(TIMER_RESUME);
    m_bFlowPause = TRUE;
    GetMahJongApp()->m_socket.SuspendDispatch();
    SetTimer(TIMER_RESUME, static_cast<UINT>(ms), nullptr);
}

BOOL CMainFrame::IsCatchingUp(int nMs)
{
    // The thread test comes first, so another thread gets FALSE without reading the record fields.
    // With nMs at 300 the wait must exceed 300 ms plus the grace, and a negative length counts as
    // 0.
    return GetCurrentThreadId() == m_dwUiThread && m_nRecordDepth > 0
        && m_dwRecordWait > static_cast<DWORD>(std::max(0, nMs)) + kCatchUpGraceMs;
}

BOOL CMainFrame::IsQuitting() { return host::IsQuitPending() ? TRUE : FALSE; }

void CMainFrame::ShowServerBox(std::function<int()> pfnShow, std::function<void(int)> pfnThen)
{
    // A call that arrives while a box is up only queues its box and returns. The loop of the first
    // call, further up the stack, shows it later.
    if (m_bServerBoxUp) {
        if (m_serverBoxes.size() >= kServerBoxesWaiting) {
            // When the queue is full the oldest waiting box is dropped, and its pfnThen is never
            // called.
            m_serverBoxes.pop_front();
            theLog.Printf("【CMainFrame::ShowServerBox】%d boxes of the server wait already: the oldest dropped",
                static_cast<int>(kServerBoxesWaiting));
        }
        m_serverBoxes.push_back(ServerBox { std::move(pfnShow), std::move(pfnThen) });
        return;
    }
    // One after the other from here, never one inside another's modal loop.
    m_bServerBoxUp = TRUE;
    const CFrameGuard guard = Guard();
    ServerBox box { std::move(pfnShow), std::move(pfnThen) };
    for (;;) {
        // A box without a show function answers 0. Both callbacks may run messages that destroy
        // the frame, so the guard is asked after each before any member is touched.
        const int answer = box.pfnShow ? box.pfnShow() : 0;
        if (!guard.IsAlive())
            return;
        // When the program is quitting, the answer is not passed on and no further box is opened.
        if (IsQuitting())
            break;
        if (box.pfnThen)
            box.pfnThen(answer);
        if (!guard.IsAlive())
            return;
        if (m_serverBoxes.empty() || IsQuitting())
            break;
        box = std::move(m_serverBoxes.front());
        m_serverBoxes.pop_front();
    }
    if (!m_serverBoxes.empty())
        theLog.Printf("【CMainFrame::ShowServerBox】the program ends: boxes of the server not shown: %d",
            static_cast<int>(m_serverBoxes.size()));
    m_serverBoxes.clear();
    // Lowered only on the paths where the frame is still alive. Until then, new boxes keep going
    // into the queue.
    m_bServerBoxUp = FALSE;
}

// Sent, not posted, so the hold or release has been handled when the call returns, even when it
// comes from another thread.
void CMainFrame::SetMessageFlow(int resume) { ::SendMessage(m_hWnd, WM_MESSAGE_FLOW, static_cast<WPARAM>(resume), 0); }

void CMainFrame::HoldMessagesForMotion(int nMotionId)
{
    // Id 0 means that no motion started. Passing it on would be taken for a counted hold, which no
    // landing would release.
    if (nMotionId)
        ::SendMessage(m_hWnd, WM_MESSAGE_FLOW, 0, static_cast<LPARAM>(nMotionId));
}

// lParam 0: a counted hold or its release; otherwise the id of the draw motion whose landing
// releases the hold it took. A landing that took none, or a release without a hold, changes nothing.
LRESULT CMainFrame::OnMessageFlow(WPARAM wParam, LPARAM lParam)
{
    const int nMotion = static_cast<int>(lParam);
    if (!wParam) {
        // Counted holds add up: two need two releases. A motion's id is stored once however often
        // it is held, so a single landing releases it.
        if (!nMotion)
            ++m_nFlowHolds;
        else if (std::find(m_vFlowMotions.begin(), m_vFlowMotions.end(), nMotion) == m_vFlowMotions.end())
            m_vFlowMotions.push_back(nMotion);
        GetMahJongApp()->m_socket.SuspendDispatch();
        return 1;
    }
    if (nMotion) {
        const auto it = std::find(m_vFlowMotions.begin(), m_vFlowMotions.end(), nMotion);
        // A motion that holds nothing returns before the resume step, so a stray landing cannot
        // restart the dispatch.
        if (it == m_vFlowMotions.end())
            return 1;
        m_vFlowMotions.erase(it);
    } else if (m_nFlowHolds > 0) {
        --m_nFlowHolds;
    } else {
        theLog.Printf("【CMainFrame::OnMessageFlow】a resume without a hold: ignored");
        return 1;
    }
    ResumeMessagesIfFree();
    return 1;
}

void CMainFrame::ResumeMessagesIfFree()
{
    if (!IsHoldingMessages())
        GetMahJongApp()->m_socket.ResumeDispatch();
}

BOOL CMainFrame::IsForeground()
{
    DWORD pid = 0;
    HWND fg = GetForegroundWindow();
    // Any window of this process counts, so a box in front of the table does not silence it. No
    // foreground window at all gives FALSE.
    return fg && (GetWindowThreadProcessId(fg, &pid), pid == GetCurrentProcessId());
}

int CMainFrame::PlaySoundFx(int nKind, int nId, int nVariant, int nVoiceSet, int nLoop)
{
    CMahJongApp* app = GetMahJongApp();
    // Nothing is played, and 0 is returned, with sound switched off, with another program in front
    // or without a connection.
    if (!m_settings.EnableSound || !app->m_pSoundEffects)
        return 0;
    if (!IsForeground())
        return 0;
    if (app->m_socket.m_hSocket == INVALID_SOCKET)
        return 0;
    FillVoiceSet(nKind, nId, &nVoiceSet);
    const SoundRequest req { nKind, nId, nVariant, nVoiceSet, nLoop };
    return app->m_pSoundEffects->PlayNow(&req);
}

BOOL CMainFrame::DropsSoundRequests()
{
    CMahJongApp* app = GetMahJongApp();
    return app && app->m_pSoundEffects && app->m_pSoundEffects->DropsRequests();
}

void CMainFrame::FillVoiceSet(int nKind, int nId, int* pVoiceSet)
{
    if (!pVoiceSet || !m_settings.ListenMode)
        return;
    // With ListenMode on, these sounds take the set chosen in Language. Action 8 is replaced, for
    // example, while action 16 keeps the caller's set.
    const bool own = nKind == SOUND_TILE
        || (nKind == SOUND_ACTION && (nId == 1 || nId == 2 || nId == 4 || nId == 8 || nId == 64))
        || (nKind == SOUND_SYSTEM && nId >= 21 && nId <= 25);
    if (own)
        *pVoiceSet = m_settings.Language;
}

LRESULT CMainFrame::OnPlaySoundMsg(WPARAM wParam, LPARAM lParam)
{
    // The message has room for the kind and the id only, so the variant is -1, the voice set
    // starts at 0 and the sound does not loop.
    return PlaySoundFx(static_cast<int>(wParam), static_cast<int>(lParam), -1, 0, 0);
}

// --- Chat -------------------------------------------------------------------------------------------

// --- Messages ----------------------------------------------------------------------------------------

void CMainFrame::OnConnectionClosed(int)
{
    KillTimer(TIMER_SECOND);
    GetMahJongApp()->SetGameState(0, 1);
    // Posted so that the socket's callback returns before the closing of the window begins.
    PostMessage(WM_CLOSE);
}
