// What the table's game object, players and tiles ask of the table window. The main frame
// implements it and installs itself when it is created (SetTableFrame); until then, and in
// tests, whoever installs one answers. Names are the frame's own.
#pragma once

#include "host/base/types.h"
#include "host/user/message.h"
#include "table/AnimationMgr.h"

class CGameView;
class CThemeManager;
class CAvatarWnd;
struct MsgHeader;
struct MeldInfo;
class CMahJongTile;

// Messages the render thread and the deal worker send or post to the frame.
// wParam: 1 resume the server's messages, 0 suspend; lParam: 0, or the id of the draw motion that
// holds them
#define WM_MESSAGE_FLOW (WM_USER + 1000)
#define WM_PLAY_SOUND_FX (WM_USER + 1001) // wParam: sound kind, lParam: id
// wParam: the seat whose hand is laid out again with motion (CMahjongClientObj::OnPlayerRelayout)
#define WM_PLAYER_RELAYOUT (WM_USER + 1002)
// Posted by the deal animation's end on the render thread: the own hand is sorted on the UI thread.
#define WM_DEAL_ENDED (WM_USER + 1003)

// Sound kinds of a sound request.
enum {
    SOUNDKIND_PHRASE = 1,
    SOUNDKIND_TILE = 2,
    SOUNDKIND_ACTION = 4,
    SOUNDKIND_SYSTEM = 5,
    SOUNDKIND_UI = 6,
};

// System sounds the table plays.
enum {
    SYSSOUND_SHUFFLE = 12,
    SYSSOUND_DRAW = 14,
    SYSSOUND_DISCARD = 15,
    SYSSOUND_WALL_BUILT = 19,
};

class ITableFrame {
public:
    // The game view whose table holds every animation of the table, and the theme.
    virtual CGameView* GetGameView() = 0;
    virtual CThemeManager* GetTheme() = 0;
    // The window the render thread posts to.
    virtual HWND GetFrameHwnd() = 0;

    // Adds an entry to the game view's table; short discard and draw moves take half their
    // frames and every animation one frame while animations are off. The id, or 0.
    virtual int AddAnimation(AnimParam* pParam) = 0;
    // The table's Start result.
    virtual int StartAnimation(int nId) = 0;
    virtual void RedrawTable(DWORD dwLayers) = 0;

    // Flow of the server's messages: a pause of ms (restarting any running one), and the switch
    // itself (a sent message: safe from any thread but the render thread). Every suspension
    // holds the messages until the one that took it resumes them: the switch is counted.
    virtual void PauseMessages(int nMs) = 0;
    virtual void SetMessageFlow(int bResume) = 0;
    // Holds the messages until the draw motion of this id ends: its landing posts the release.
    virtual void HoldMessagesForMotion(int nMotionId) = 0;
    virtual int PlaySoundFx(int nKind, int nId, int nVariant, int nVoiceSet, int bLoop) = 0;

    // Bounce effects kept back during the shuffle, and their replay.
    virtual BOOL IsDeferBounce() = 0;
    virtual void ReplayDeferred() = 0;

    // The own seat (launch seat modulo 4), the onlooker's and the special mode's flags.
    virtual int GetOwnSeat() = 0;
    virtual BOOL IsOnlooker() = 0;
    virtual BOOL IsSpecialMode() = 0;
    // The avatar window of a seat, or null.
    virtual CAvatarWnd* GetAvatarWnd(int nSeat) = 0;
    // The items the item service shows at a screen position; the number written.
    virtual int GetSeatItems(int nScreenPos, int* pItems, int nMax) = 0;

    // The own seat's action prompt: the buttons by index (command id - 169: 1 pass, 2 win,
    // 10 call), the call set-up, the meld plates and the answers, each ending the prompt.
    // Frames without a prompt keep the defaults, which do nothing.
    virtual void ShowButton(int, BOOL) { }
    virtual void ShowCallSetup(BOOL) { }
    virtual void ShowMeldChoices(const MeldInfo*, int) { }
    virtual void ChooseMeld(int) { }
    virtual int SendDiscard(CMahJongTile*) { return 0; }
    virtual int SendAction(MsgHeader*) { return 0; }
    // Flashes the window when it is not the foreground one.
    virtual void FlashIfInactive() { }
    // TRUE while the server's record in hand came too late for an animation of nMs (it waited
    // longer than that and a grace): the animation is left out and the table shows its end at
    // once (the frame's catch-up; only on its thread).
    virtual BOOL IsCatchingUp(int) { return FALSE; }
    // TRUE while a sound request would play nothing whatever it asks (the sound device is off):
    // a request from another thread is then not posted. Any thread.
    virtual BOOL DropsSoundRequests() { return FALSE; }

protected:
    ~ITableFrame() = default;
};

// The installed frame, or null.
ITableFrame* GetTableFrame();
ITableFrame* SetTableFrame(ITableFrame* pFrame);

// Through the installed frame; null or nothing while none is installed.
CAnimationMgr* TableAnimations();
CThemeManager* TableTheme();
// Listeners run inside the table's lock on the render thread: they tell the frame by posting.
void PostToTableFrame(UINT nMsg, WPARAM wParam, LPARAM lParam);
// A sound request (WM_PLAY_SOUND_FX) posted to the frame, unless the frame drops sound requests:
// a tile dealt or drawn asks for one each, and a wake-up of the frame's thread for nothing costs.
void PostSoundToTableFrame(int nKind, int nId);
// The game view's layers for this frame (render thread) or the next; prcArea: where alone the
// overlay changes (CRenderStage::AddFrameLayers).
void AddTableFrameLayers(DWORD dwLayers, const RECT* prcArea = nullptr);
