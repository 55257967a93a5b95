// The table window: a borderless popup frame that owns the table canvas (the game view with its
// render thread and animation table), the 19 skinned buttons, the chat control, the game windows
// (through the interface the game windows' room installs), the meld-choice plates, the bubbles,
// the dice and the client game object. It receives every game message through the socket's
// bound callbacks, every mouse action on the table, every button command and every timer.
#pragma once

#include "host/user/accel.h"
#include "host/user/afxwin.h"
#include "platform/MsgHeader.h"
#include "platform/ZKChatEx.h"
#include "rules/MahJongObj.h"
#include "rules/MahJongRecords.h"
#include "skin/SkinButton.h"
#include "table/AnimationMgr.h"
#include "table/BalloonTip.h"
#include "table/BounceEffect.h"
#include "table/GameView.h"
#include "table/GameWindows.h"
#include "table/MeldChoiceBox.h"
#include "table/SoundEffectManager.h"
#include "table/TableFrame.h"
#include "table/UserSettings.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CAvatarWnd;
class CMahjongClientObj;
class CMahjongClientPlayer;
class CMahjongClientTile;
class CMahJongPlayer;
class CThemeManager;

// The frame's own messages besides the flow switch and the sound request (TableFrame.h).
#define WM_CLOSE_WHEN_READY (WM_APP + 300)
#ifndef WM_DISPLAYCHANGE
#define WM_DISPLAYCHANGE 0x007E
#endif
// WM_COMMAND of the chat control: refresh its user list.
#define CMD_CHAT_REFRESH (-100)

// The frame's timers.
enum FrameTimer : UINT_PTR {
    TIMER_RESUME = 1, // the end of a pause
    TIMER_SECOND = 2, // keep-alive and watchdog
    TIMER_SNAPSHOT = 3, // redraws after a table snapshot
    TIMER_COUNTDOWN = 4, // the own countdown ran out
    TIMER_BOUNCE = 5, // a deferred bounce's end
    TIMER_CLOSE_POLL = 6, // asks the chat control again whether the window may close
    TIMER_CALL_DISCARD = 7, // the discard of a ready declaration falls after the call voice
};

// Button commands: index = id - 169.
enum FrameButton {
    BTN_READY,
    BTN_PASS,
    BTN_WIN,
    BTN_SNAPSHOT,
    BTN_HELP,
    BTN_MINIMIZE,
    BTN_CLOSE,
    BTN_ANIMATE,
    BTN_WATCHABLE,
    BTN_SOUND,
    BTN_CALL,
    BTN_EXCHANGE,
    BTN_MORE_TIME,
    BTN_PHRASES,
    BTN_AUTOPLAY,
    BTN_SCORE,
    BTN_SETTINGS,
    BTN_FAN_HELPER,
    BTN_LINK,
    BTN_COUNT
};
constexpr UINT kFirstButtonId = 169;
constexpr UINT kChatControlId = 29741;
constexpr int kPlates = 5;
constexpr int kCallTiles = 7;
constexpr int kDeferredSize = 64;

// The mouse kinds, one bit each in slot order.
enum MouseKind {
    MOUSE_MOVE = 1,
    MOUSE_LDOWN = 2,
    MOUSE_LUP = 4,
    MOUSE_LDBLCLK = 8,
    MOUSE_RDOWN = 16,
    MOUSE_RUP = 32,
    MOUSE_RDBLCLK = 64,
};

// The chat sink the platform sound object calls (kind 1 a text in a seat's bubble, kind 2 a
// record to send).
struct ChatEvent {
    int nSeat;
    int nFlags; // bit 0: show the text in the seat's bubble
    char* pszText;
};
class IChatSink {
public:
    virtual int OnChatEvent(int nKind, int nReserved, ChatEvent* pEvent, int nReserved2) = 0;

protected:
    ~IChatSink() = default;
};

// Whether a frame outlived a call that may run a modal loop (a box, a dialog, a request that
// waits for its reply): the socket goes on dispatching there, and a record may end the table.
// Taken before the call, asked after it.
class CFrameGuard {
public:
    explicit CFrameGuard(const std::shared_ptr<bool>& alive)
        : m_pAlive(alive)
    {
    }
    BOOL IsAlive() const { return *m_pAlive; }

private:
    std::shared_ptr<const bool> m_pAlive;
};

class CMainFrame : public CFrameWnd,
                   public IMsgSender,
                   public IAnimListener,
                   public IChatSink,
                   public IGameViewOwner,
                   public ITableFrame {
    DECLARE_DYNAMIC(CMainFrame)
    DECLARE_MESSAGE_MAP()
public:
    typedef void (CMainFrame::*MouseHandler)(int nKind, UINT nFlags, int x, int y);

    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UserSettings* GetSettings() { return &m_settings; }
    CMahjongClientObj* GetMahJongObj() const { return m_pGame; }
    // The game object as the client's and as the rules' (the same object), and as the view's model.
    void SetGameObject(CMahjongClientObj* pGame, CMahJongObj* pBase, IGameViewModel* pModel);
    void SetGameObject(CMahjongClientObj* pGame);
    CMahJongObj* GetGameBase() const { return m_pGameBase; }
    // The own seat's player, null without a game object.
    CMahJongPlayer* GetOwnPlayer() const;
    CWnd* GetGameWindow(int nKind) const;

    // Layout and skin.
    void LayoutChildren(CThemeManager* pTheme);
    void ReloadSkin(CThemeManager* pTheme);
    void FitToScreen();
    void ExcludeChildren(CDC* pDC);
    static void ExcludeChildRect(CDC* pDC, CWnd* pWnd);
    BOOL TranslateAccel(MSG* pMsg);
    // The button strips and state cells of the current theme; the enabled states for a player.
    void SkinButtons(CThemeManager* pTheme);
    void ShowButton(int nIndex, BOOL bShow) override;
    void EnableButton(int nIndex, BOOL bEnable);
    // A button's tooltip (at most 64 characters into pszText); FALSE for a button without one.
    BOOL GetButtonTip(int nIndex, char* pszText);
    // The separator and the About item of the system menu; FALSE when string 2 is empty.
    BOOL AddAboutMenu();
    void ShowFanHelperButton(int nShowCmd);
    CWnd* GetItemDlgYesno() const { return m_pItemYesno; }
    void SendPlayerVoice(int nKind, int nValue);

    // Mouse dispatch: the handler for the kinds (bits), null empties them; a kind's lowest bit
    // picks the slot.
    void SetMouseHandler(MouseHandler pfn, int nKinds);
    int DispatchMouse(int nKind, UINT nFlags, int x, int y);
    // The action prompt's answers and its end.
    int SendDiscard(CMahJongTile* pTile) override;
    void ChooseMeld(int nPlate) override;
    void ClearActionPrompt();
    void SetHandDim(int nSeat, int nValue);
    // The foreground window belongs to this process.
    BOOL IsForeground();
    // The answer of the own seat on auto-play to the pending request.
    void AutoAnswer();
    // The button commands (ids 169 to 187).
    void OnBtnReady();
    void OnBtnWin();
    void OnBtnSnapshot();
    void OnBtnHelp();
    void OnBtnMinimize();
    void OnBtnAnimate();
    void OnBtnWatchable();
    void OnBtnSound();
    void OnBtnCall();
    void OnBtnExchange();
    void OnBtnMoreTime();
    void OnBtnPhrase();
    void OnBtnAutoPlay();
    void OnBtnScore();
    void OnBtnConfig();
    void OnBtnFanHelper();
    void OnBtnLink();
    // The About box, run modally (IDOK or IDCANCEL).
    virtual int RunAboutBox();

    void FillVoiceSet(int nKind, int nId, int* pVoiceSet);

    // Effects.
    void StartCountdown(int nPos, int nSeconds);
    void StopCountdown();
    void StartWaitMark(int nPos);
    void StopWaitMark();
    void ShowActionBadge(int nSeat, int nPicture, int nPeriod);
    int ShowAwardCartoon(int nSeat, int nAward, int nLoops);
    void ShowMeldChoices(const MeldInfo* pMelds, int n) override;
    void DrawCallPanel(HDC hdc);
    // Where the call-choice panel of n tiles goes for a raised tile at x (client coordinates).
    BOOL CallPanelRect(int nTileX, int nTiles, RECT* pRect);

    // Chat, prompts, positions.
    static CString ChatLine(LPCSTR pszText, COLORREF crColour, int nSize);
    void AddChatText(LPCSTR pszText, COLORREF crColour, int nSize);
    void UpdateChatScores();
    void UpdateChatStates();
    CMahJongPlayer* GetPlayerByName(LPCSTR pszName);
    void ShowPrompt(LPCSTR pszText, int bAtCursor, int ms, int bCloseOnClick);
    void FlashIfInactive() override;
    // 0 to 3 (3 the own place at the bottom); 0 without a game object.
    int GetScreenPos(int nSeat);
    void ShowCallSetup(BOOL bShow) override;
    void ShowFanHelp(int nFan);

    // The guard of this frame's life (CFrameGuard).
    CFrameGuard Guard() const { return CFrameGuard(m_pAlive); }
    // A box that a server record opens: up at once when no other such box is, else it waits
    // its turn (at most kServerBoxesWaiting wait; past that the oldest goes, with a log line).
    // pfnThen gets the answer when the box ends, while the frame lives and no quit waits.
    void ShowServerBox(std::function<int()> pfnShow, std::function<void(int)> pfnThen = nullptr);
    static constexpr size_t kServerBoxesWaiting = 32;
    size_t GetServerBoxesWaiting() const { return m_serverBoxes.size(); }
    // A quit waits in the thread's queue: the program is ending.
    static BOOL IsQuitting();
    // Catch-up: the record in dispatch waited unread longer than nMs and the grace, so an
    // animation (or a pause) that long is left out (user-interface thread only; FALSE elsewhere).
    // The grace covers what a table holds back in normal play: a deal, a cartoon, a pause.
    BOOL IsCatchingUp(int nMs) override;
    static constexpr DWORD kCatchUpGraceMs = 5000;

    // The socket's callbacks: the game-message dispatcher and the connection's end.
    void OnGameMessage(MsgHeader* pRecord);
    void OnConnectionClosed(int nReason);

    // The game-message handlers, one per id of the catalogue; OnGameMessage routes the records
    // (MainFrameGameMsg.cpp), and every record the dispatcher takes resets m_nIdleSeconds.
    typedef void (CMainFrame::*GameMsgHandler)(MsgHeader* pRecord);
    // Tests see which handler a record reaches; FALSE keeps the handler from running.
    typedef BOOL (*PFN_GAMEMSG_PROBE)(const char* pszHandler, const MsgHeader* pRecord);
    static PFN_GAMEMSG_PROBE SetGameMsgProbe(PFN_GAMEMSG_PROBE pfn);
    // The name of the handler of an id, or null when the item server takes it.
    static const char* GetGameMsgHandlerName(DWORD dwId);
    // Set-up, hand end, notices, players and items.
    void OnReqBaseInfo(MsgHeader* pRecord); void OnGameConfig(MsgHeader* pRecord); void OnReadyReply(MsgHeader* pRecord); void OnFanTree(MsgHeader* pRecord);
    void OnSeatOrder(MsgHeader* pRecord); void OnSetWind(MsgHeader* pRecord); void OnHandReply(MsgHeader* pRecord); void OnHandResult(MsgHeader* pRecord);
    void OnGameState(MsgHeader* pRecord); void OnMultipleScore(MsgHeader* pRecord); void OnMultipleResult(MsgHeader* pRecord); void OnAward(MsgHeader* pRecord);
    void OnActionWithdrawn(MsgHeader* pRecord); void OnWinReply(MsgHeader* pRecord); void OnTableSnapshot(MsgHeader* pRecord); void OnPhrase(MsgHeader* pRecord);
    void OnNotice(MsgHeader* pRecord); void OnPlayerVoice(MsgHeader* pRecord); void OnTimeNotice(MsgHeader* pRecord); void OnMoreTimeReply(MsgHeader* pRecord);
    void OnItemBar(MsgHeader* pRecord); void OnItemMessage(MsgHeader* pRecord); void OnReplaceTiles(MsgHeader* pRecord); void OnItemEffect(MsgHeader* pRecord);
    void OnPlayerStateSet(MsgHeader* pRecord); void OnFanHelperItem(MsgHeader* pRecord); void OnItemCounts(MsgHeader* pRecord); void OnItemNotify(MsgHeader* pRecord);
    void OnItemUseReply(MsgHeader* pRecord); void OnItemResult(MsgHeader* pRecord); void OnExchangeUrl(MsgHeader* pRecord); void OnSoundObjectMsg(MsgHeader* pRecord);
    void OnResultData(MsgHeader* pRecord); void OnPlayerOffline(MsgHeader* pRecord); void OnPlayerBack(MsgHeader* pRecord); void OnQuerySettings(MsgHeader* pRecord);
    void OnNoBeans(MsgHeader* pRecord); void OnServerText(MsgHeader* pRecord); void OnScoreChange(MsgHeader* pRecord); void OnCharge(MsgHeader* pRecord);
    void OnTrustExitReply(MsgHeader* pRecord); void OnTrustReply(MsgHeader* pRecord); void OnExchangeReply(MsgHeader* pRecord); void OnBuyReply(MsgHeader* pRecord);
    // What 573 left: nothing in the table reads it.
    int m_nServerNumber = 0;
    CString m_strServerText;
    // Deal, turn and claims.
    void OnShuffle(MsgHeader* pRecord); void OnDeal(MsgHeader* pRecord); void OnWildTile(MsgHeader* pRecord);
    void OnActionRequest(MsgHeader* pRecord); void OnFlower(MsgHeader* pRecord); void OnDiscard(MsgHeader* pRecord); void OnDrawTile(MsgHeader* pRecord);
    void OnCall(MsgHeader* pRecord); void OnChow(MsgHeader* pRecord); void OnPung(MsgHeader* pRecord); void OnKong(MsgHeader* pRecord);
    // The seat's player, or null (logged) for a seat that is not the table's.
    CMahjongClientPlayer* SeatPlayer(int nSeat, const char* pszHandler);
    int PlaySeatVoice(CMahJongPlayer* pPlayer, int nKind, int nId);
    BOOL IsLastDiscard(int nCode, const char* pszHandler);
    void OnMeld(MsgHeader* pRecord, BOOL bPung);
    // The ready declaration's discard, cartoon and shading; resumes the messages it held back.
    void FinishCall(BOOL bResume);
    alignas(4) BYTE m_callDiscard[8 + 16] = {};
    int m_bCallDiscard = 0;
    int m_nCallSeat = 0;

    // Sending, and the timers' work.
    int SendGameMsg(MsgHeader* pRecord);
    // The commands' sending path and the pass; the commands come with the buttons' handlers.
    int SendAction(MsgHeader* pRecord) override;
    virtual void OnBtnPass();
    void OnCountdownTimeout();
    void StartSnapshotRedraws();
    // 0xB011: played at once for an onlooker or while bounces are not kept back, else kept
    // (at most two).
    void OnBounceMsg(MsgHeader* pRecord);
    void PlayBounceEffect(MsgHeader* pRecord);
    // Where the dice of a seat start: a corner of its discard area.
    POINT BounceStart(int nSeat);

    // IMsgSender
    int SendMsg(MsgHeader* pRecord, int nReserved) override;
    // IAnimListener
    void OnAnimEvent(DWORD dwEvents, AnimEntry* pEntry) override;
    void Draw(HDC hdc, AnimEntry* pEntry) override;
    // IChatSink
    int OnChatEvent(int nKind, int nReserved, ChatEvent* pEvent, int nReserved2) override;
    // IGameViewOwner
    IGameViewModel* GetGameModel() override { return m_pGameModel; }
    void DrawMeldChoices(HDC hdc) override;
    void DrawReadyHints(HDC hdc) override;
    // ITableFrame
    CGameView* GetGameView() override { return &m_view; }
    CThemeManager* GetTheme() override;
    HWND GetFrameHwnd() override { return m_hWnd; }
    int AddAnimation(AnimParam* pParam) override;
    int StartAnimation(int nId) override;
    void RedrawTable(DWORD dwLayers) override;
    // Flow control: suspend now and resume ms later; 0 suspends, non-zero resumes (any thread).
    void PauseMessages(int ms) override;
    void SetMessageFlow(int resume) override;
    void HoldMessagesForMotion(int nMotionId) override;
    // Sound requests (0: nothing played).
    int PlaySoundFx(int nKind, int nId, int nVariant, int nVoiceSet, int nLoop) override;
    BOOL DropsSoundRequests() override;
    BOOL IsDeferBounce() override { return m_bDeferBounce; }
    void ReplayDeferred() override;
    int GetOwnSeat() override;
    BOOL IsOnlooker() override;
    BOOL IsSpecialMode() override;
    CAvatarWnd* GetAvatarWnd(int nSeat) override;
    int GetSeatItems(int nScreenPos, int* pItems, int nMax) override;

    // Members, as the design lists them.
    CGameView m_view;
    MouseHandler m_mouseHandlers[7] = {};
    CBounceEffect m_bounce[4];
    HACCEL m_hAccel = nullptr;
    BYTE m_bResultHidden = 0;
    CZKChatEx m_chat;
    CMahjongClientObj* m_pGame = nullptr;
    CSkinButton m_buttons[BTN_COUNT];
    CAvatarWnd* m_pAvatar[4] = {};
    CMeldChoiceBox* m_pPlates[kPlates] = {};
    int m_nPlates = 0;
    int m_nHoverPlate = 255;
    UserSettings m_settings;
    CMahjongClientTile* m_pHotTile = nullptr;
    int m_nCountdownId = 0;
    int m_nWaitMarkId = 0;
    int m_bCountdown = 0;
    int m_bWaitMark = 0;
    int m_bCallMode = 0;
    CMahjongClientTile* m_pCallTiles[kCallTiles] = {};
    CWnd* m_pResultWnd = nullptr;
    int m_nWinCartoonId = 0;
    CWnd* m_pPhraseWnd = nullptr;
    CWnd* m_pHelpWnd = nullptr;
    CWnd* m_pScoreWnd = nullptr;
    CWnd* m_pCallSetup = nullptr;
    CWnd* m_pMultipleWnd = nullptr;
    CWnd* m_pAwardWnd = nullptr;
    CWnd* m_pWinFailWnd = nullptr;
    CBalloonTip* m_pSeatTips[4] = {};
    int m_nIdleSeconds = 0;
    int m_cxWnd = 0;
    int m_cyWnd = 0;
    IItemService* m_pItem = nullptr;
    CWnd* m_pFanHelper = nullptr;
    CBalloonTip* m_pPromptTip = nullptr;
    CWnd* m_pItemFindInfo = nullptr;
    CWnd* m_pItemYesno = nullptr;
    CWnd* m_pItemMopai = nullptr;
    void* m_pLastDiscard = nullptr;
    CString m_strBuyUrl;
    CString m_strChargeUrl;
    CString m_strLinkUrl;
    CWnd* m_pExchangeWnd = nullptr;
    int m_aSeatMarked[4] = {};
    int m_bItemBar = 0;
    BYTE m_deferred[2][kDeferredSize] = {};
    int m_nDeferred = 0;
    int m_bDeferBounce = 1;
    char m_szExchangeUrl[256] = {};
    // What holds the server's messages back; each is released only by the one that took it, and
    // dispatching runs again once none is left: the pause of timer 1, the counted holds of
    // SetMessageFlow (the deal worker, a display change, a ready declaration's voice) and the
    // draw motions of drawn tiles, by their ids.
    BOOL m_bFlowPause = FALSE;
    int m_nFlowHolds = 0;
    std::vector<int> m_vFlowMotions;
    BOOL IsHoldingMessages() const { return m_bFlowPause || m_nFlowHolds > 0 || !m_vFlowMotions.empty(); }
    void ResumeMessagesIfFree();
    // The second timer's counts and the snapshot redraws.
    int m_nKeepAliveTicks = 0;
    int m_nWatchdogTicks = 0;
    int m_nSnapshotTicks = 0;
    // The two digits the countdown last drew.
    int m_nDrawnDigits[2] = {};
    // The win and pass buttons that call choice hid.
    BOOL m_bCallHidWin = FALSE;
    BOOL m_bCallHidPass = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    afx_msg LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMessageFlow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlaySoundMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnButtonCommand(UINT nId);
    afx_msg void OnClose();
    afx_msg LRESULT OnCloseWhenReady(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnDealEnded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerRelayout(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSysCommand(UINT nId, LPARAM lParam);
    void OnTableMouse(int nKind, UINT nFlags, int x, int y);
    void OnTableMouseMeld(int nKind, UINT nFlags, int x, int y);
    void OnTableMouseCall(int nKind, UINT nFlags, int x, int y);
    void DrawTimerArrow(HDC hdc, int nPos);
    // The toggles of animation, onlookers and sound: the button's cells and tooltip.
    void ShowToggle(int nIndex, BOOL bOn, UINT nTipOn, UINT nTipOff);
    // The call button's cells: those of call choice, or the normal ones.
    void SetCallButtonCells(BOOL bCallMode);
    // The plates hidden and forgotten, under the animation table's lock.
    void ClearPlates();
    // The raised tile lowered and forgotten (and call choice left), under the lock.
    void DropHotTile(BOOL bLeaveCallMode);
    // The end of an action prompt: all of it when an answer is sent, else the buttons, the
    // plates, the mode and the request.
    void EndActionPrompt(BOOL bWhole);
    // Buttons shown or hidden whoever watches (the creation's and the prompt's own hiding).
    void SetButtonShown(int nIndex, BOOL bShow);
    // The window's region from the main background picture, its bottom cut at the window's height.
    void SetFrameRegion(CThemeManager* pTheme, int cyWindow);

    // A handler that has no body yet logs the record it drops.
    void LogStandIn(const char* pszHandler, const MsgHeader* pRecord);

    CMahJongObj* m_pGameBase = nullptr;
    IGameViewModel* m_pGameModel = nullptr;

private:
    // Set false when the window goes; a frame that is made again gets a new one.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
    struct ServerBox {
        std::function<int()> pfnShow;
        std::function<void(int)> pfnThen;
    };
    std::deque<ServerBox> m_serverBoxes;
    BOOL m_bServerBoxUp = FALSE;
    // The thread the frame works on, and the records in dispatch there with the last one's wait.
    DWORD m_dwUiThread = 0;
    int m_nRecordDepth = 0;
    DWORD m_dwRecordWait = 0;
};
