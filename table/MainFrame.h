// The table window: a borderless popup frame that owns the table canvas (the game view with
// its render thread and animation table), receives every game message through the socket's
// bound callbacks, and pauses the socket's dispatching while the table catches up.
#pragma once

#include "host/user/afxwin.h"
#include "platform/MsgHeader.h"
#include "rules/MahJongObj.h"
#include "table/AnimationMgr.h"
#include "table/GameView.h"
#include "table/SoundEffectManager.h"
#include "table/UserSettings.h"

class CMahjongClientObj;
class CMahJongPlayer;

// The frame's own messages.
#define WM_MESSAGE_FLOW (WM_USER + 1000)
#define WM_PLAY_SOUND (WM_USER + 1001)
#define WM_CLOSE_WHEN_READY (WM_APP + 300)

// The frame's timers.
enum FrameTimer : UINT_PTR {
    TIMER_RESUME = 1, // the end of a pause
    TIMER_SECOND = 2, // keep-alive and watchdog
    TIMER_SNAPSHOT = 3, // redraws after a table snapshot
    TIMER_COUNTDOWN = 4, // the own countdown ran out
    TIMER_BOUNCE = 5, // a deferred bounce's end
};

class CMainFrame : public CFrameWnd, public IMsgSender, public IAnimListener, public IGameViewOwner {
    DECLARE_MESSAGE_MAP()
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CGameView& GetGameView() { return m_view; }
    UserSettings* GetSettings() { return &m_settings; }
    CMahjongClientObj* GetMahJongObj() const { return m_pGame; }
    // The game object as the client's and as the rules' (the same object), and as the view's model.
    void SetGameObject(CMahjongClientObj* pGame, CMahJongObj* pBase, IGameViewModel* pModel);
    CMahJongObj* GetGameBase() const { return m_pGameBase; }
    // The own seat's player, null without a game object.
    CMahJongPlayer* GetOwnPlayer() const;

    BOOL TranslateAccel(MSG* pMsg);

    // Flow control: suspend now and resume ms later; 0 suspends, non-zero resumes (any thread).
    void PauseMessages(int ms);
    void SetMessageFlow(int resume);

    void RedrawTable(DWORD dwLayers);

    // Sound requests (0: nothing played).
    int PlaySoundFx(int nKind, int nId, int nVariant, int nVoiceSet, int nLoop);
    void FillVoiceSet(int nKind, int nId, int* pVoiceSet);

    // The socket's callbacks: the game-message dispatcher and the connection's end.
    void OnGameMessage(MsgHeader* pRecord);
    void OnConnectionClosed(int nReason);

    // IMsgSender
    int SendMsg(MsgHeader* pRecord, int nReserved) override;
    // IAnimListener
    void OnAnimEvent(DWORD dwEvents, AnimEntry* pEntry) override;
    void Draw(HDC hdc, AnimEntry* pEntry) override;
    // IGameViewOwner
    IGameViewModel* GetGameModel() override { return m_pGameModel; }
    void DrawMeldChoices(HDC hdc) override;
    void DrawReadyHints(HDC hdc) override;

    CGameView m_view;
    CMahjongClientObj* m_pGame = nullptr;
    UserSettings m_settings;
    int m_nIdleSeconds = 0;
    int m_cxWnd = 0;
    int m_cyWnd = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnMessageFlow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlaySoundMsg(WPARAM wParam, LPARAM lParam);

    CMahJongObj* m_pGameBase = nullptr;
    IGameViewModel* m_pGameModel = nullptr;
};
