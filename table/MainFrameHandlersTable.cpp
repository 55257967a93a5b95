// The handlers of the messages that are not moves of a hand: the table's set-up, the hand's
// end, notices, phrases and voices, players, purchases, settings and items. Every record is read
// through its decoder first; a malformed one changes nothing and leaves a log line.
#include "host/sys/process.h"
#include "host/user/message.h"
#include "platform/AvatarWnd.h"
#include "platform/LaunchParams.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/PlatformMsg.h"
#include "platform/ResourceCheck.h"
#include "platform/SafeFormat.h"
#include "platform/ZKAdCtrl.h"
#include "platform/ZKChatEx.h"
#include "rules/MahJongPlayer.h"
#include "skin/GifAnimSet.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Applies the server's records to the table: handlers change the game object, its players or the
// child windows, then ask for a redraw of the layer they touched. OnReqBaseInfo has to come first,
// because it creates the game object, avatars, spare tiles and windows that the later handlers
// reach through the frame's members. Marks, badges and animations are shared with the render
// thread, so they are changed under CAnimLock. Message boxes and the charge dialog go through
// ShowServerBox with their own copies of the data, and cartoons hold back the following messages
// through PauseMessages.
constexpr COLORREF kChatBlue = 0xFF0000;
constexpr int kChatSize = 10;
constexpr int kAdvertKind = 2000110;
constexpr int kFanHelperItem = 11000;
constexpr int kDrawAgainItem = 11005;
// One less than the width, which leaves room for the terminating zero.
constexpr int kUrlChars = EXCHANGE_URL_WIDTH - 1;

// System sounds of the hand's end, the deal and the win.
enum {
    SOUND_HAND_OVER = 11,
    SOUND_DEAL_START = 17,
    SOUND_WIN = 21,
    SOUND_WIN_ON_OWN = 22,
    SOUND_WIN_CONCEALED = 23,
    SOUND_WIN_REFUSED = 24,
    SOUND_WIN_SPECIAL = 25,
    UISOUND_AUTOPLAY_ON = 38,
    UISOUND_AUTOPLAY_OFF = 39,
};

// String ids of the chat lines, tips and boxes.
enum {
    IDS_TIP_WATCHABLE = 13120,
    IDS_TIP_NOT_WATCHABLE = 13128,
    IDS_MORE_TIME_GRANTED = 13156,
    IDS_MORE_TIME_LEFT = 13157,
    IDS_EXCHANGE_DONE = 13162,
    IDS_BUY_DONE = 13163,
    IDS_EXCHANGE_RETRY = 13164,
    IDS_EXCHANGE_SHORT = 13165,
    IDS_EXCHANGE_USED_UP = 13166,
    IDS_EXCHANGE_FAILED = 13167,
    IDS_BUY_FAILED = 13168,
    IDS_BALANCE_CHANGED = 13191,
    IDS_TIP_AUTOPLAY = 13249,
    IDS_TIP_AUTOPLAY_OFF = 13255,
    IDS_ASK_AUTOPLAY_OFF = 13263,
    IDS_CHAT_COLUMN3 = 29925,
    IDS_CHAT_COLUMN4 = 29926,
    IDS_CHAT_COLUMN4_SCORE = 101,
};

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }
bool IsPlayer() { return GetMahJongApp()->m_bPlayer != 0; }

// A seat of the table, or -1.
int CheckSeat(const CMahJongObj* pGame, int nSeat)
{
    // Without a game the count is 0, so each seat gives -1. With four players, seats 0 to 3 pass
    // and 4 fails. The second bound keeps the seat inside arrays sized by GAME_MAX_SEATS even if
    // the player count were larger.
    const int n = pGame ? pGame->m_InitParam.nPlayerCount : 0;
    return nSeat >= 0 && nSeat < n && nSeat < GAME_MAX_SEATS ? nSeat : -1;
}

// A text of the server's cut to what the frame keeps of an address.
CString BoundedUrl(const CString& str)
{
    // A text that fits is returned as it is; a longer one goes through a local buffer of the full
    // width.
    if (str.GetLength() <= kUrlChars)
        return str;
    char sz[EXCHANGE_URL_WIDTH];
    // Copies exactly kUrlChars bytes, so the zero written next lands in the last byte of the
    // buffer.
    std::memcpy(sz, static_cast<LPCSTR>(str), kUrlChars);
    sz[kUrlChars] = '\0';
    TerminateInWidth(sz, sizeof sz);
    return CString(sz);
}

// A name field of 20 bytes as a terminated text.
CString NameText(const char (&sz)[GAME_NAME_WIDTH])
{
    // The field may fill its whole width without a zero. The extra byte, zeroed with the rest,
    // ends the text in that case too.
    char out[GAME_NAME_WIDTH + 1] = {};
    std::memcpy(out, sz, GAME_NAME_WIDTH);
    TerminateInWidth(out, sizeof out);
    return CString(out);
}

// Logs the handler, id and length, but none of the record's content. Handlers call it just before
// they return, so no state has changed by then.
void LogDropped(const char* pszHandler, const CGameRecord& rec)
{
    theLog.Printf("【CMainFrame::%s】malformed record 0x%08X of %u bytes: dropped", pszHandler,
        static_cast<unsigned>(rec.GetId()), static_cast<unsigned>(rec.GetLength()));
}

// The toggle buttons' strips: frames 0 to 3 for the first look, 4 to 7 for the second.
void SetToggleLook(CSkinButton& button, BOOL bFirst)
{
    // Each of the four button states shows a single frame. State 2, for example, uses frame 2 in
    // the first look and frame 6 in the second. A button without a window is skipped.
    static const int kFirst[4] = { 0, 1, 2, 3 }, kSecond[4] = { 4, 5, 6, 7 }, kOne[4] = { 1, 1, 1, 1 };
    if (button.m_hWnd)
        button.SetStateFrames(bFirst ? kFirst : kSecond, kOne);
}

// Replaces the tip of a button. The old tool is removed first, so a toggled button does not
// collect two tips; if the string resource is empty, the button is left without one.
void SetButtonTip(CSkinButton& button, UINT nStringId)
{
    if (!button.m_hWnd)
        return;
    CToolTipObj& tips = GetMahJongApp()->m_tooltip;
    tips.RemoveTools(button.m_hWnd, -1);
    const CString text = LoadResourceText(nStringId);
    if (!text.IsEmpty())
        tips.AddTool(button.m_hWnd, text);
}

} // namespace

// --- Table set-up -----------------------------------------------------------------------------------

void CMainFrame::OnReqBaseInfo(MsgHeader* pRecord)
{
    // Builds the table in a fixed order: game object, players and avatars, screen positions, spare
    // tiles and plates, windows, sound, layout. Each step uses what the earlier ones made.
    const CGameRecord rec(pRecord);
    if (m_pGame) {
        // The render thread draws the first table: a second one would pull it away under it.
        theLog.Printf("【CMainFrame::OnReqBaseInfo】the table is set up already: a second set-up is dropped");
        return;
    }
    BaseInfoRecord info {};
    if (!DecodeBaseInfo(rec, &info)) {
        LogDropped("OnReqBaseInfo", rec);
        return;
    }
    CMahJongApp* app = GetMahJongApp();
    // These fields are filled in locally after decoding. The message sender is a pointer to this
    // frame, which a record could not supply.
    info.init.nJudgeParam = 0;
    info.init.pMsgSender = this;
    info.init.nReserved = 0;
    auto* game = new CMahjongClientObj;
    // The frame takes the object only after this call succeeds. On failure it still belongs to
    // this function, which deletes it, and m_pGame stays null.
    if (!game->InitInstance(&info.init)) {
        theLog.Printf("【CMainFrame::OnReqBaseInfo】obj(%p)", static_cast<void*>(game));
        delete game;
        PostQuitMessage(1);
        return;
    }
    SetGameObject(game, game, game);

    const int nPlayers = info.init.nPlayerCount;
    const UINT nGameId = static_cast<UINT>(CMahJongApp::GetGameId(info.init.nGameType));
    for (int i = 0; i < nPlayers; ++i) {
        CMahJongPlayer* player = game->GetPlayer(i);
        if (player)
            player->SetUserInfo(&info.aSeat[i]);
        // The avatar control reads the record as its descriptor text.
        char descriptor[116] = {};
        // At most 115 bytes go into the zeroed buffer of 116, so the descriptor is terminated
        // however long the seat record is. A seat record of 120 bytes loses its last five.
        std::memcpy(descriptor, info.apSeatRecord[i],
            std::min<size_t>(static_cast<size_t>(info.nSeatBytes), sizeof descriptor - 1));
        auto* avatar = new CAvatarWnd;
        // On failure the avatar is not yet in m_pAvatar, so it is deleted here. Avatars of earlier
        // seats stay in the array while the program is told to quit.
        if (!avatar->Create(descriptor, nGameId, this, static_cast<UINT>(i), 0)) {
            delete avatar;
            theLog.Printf("【CMainFrame::OnReqBaseInfo】create no.%d avatar (%s[%s]) failed", i,
                static_cast<LPCSTR>(NameText(info.aSeat[i].szUserName)),
                static_cast<LPCSTR>(NameText(info.aSeat[i].szNickName)));
            PostQuitMessage(1);
            return;
        }
        avatar->ShowWindow(SW_HIDE);
        // Stored only once its window exists, so a non-null entry written here stands for a
        // created avatar.
        m_pAvatar[i] = avatar;
    }
    // Screen positions are set relative to the own player's order, which is why this is a second
    // loop: it starts after each seat has had its user information.
    if (CMahjongClientPlayer* own = game->GetOwnPlayer())
        for (int i = 0; i < nPlayers; ++i)
            if (CMahjongClientPlayer* p = game->GetClientPlayer(i))
                p->SetScreenPos(own->m_nOrder);
    SetTimer(TIMER_SECOND, 1000, nullptr);

    // The tiles and the plates take the game object in their constructors, so they can be made
    // only after it has been initialised.
    for (CMahjongClientTile*& t : m_pCallTiles) {
        t = new CMahjongClientTile(game);
        t->SetImageRow(TILE_ROW_SPARE);
    }
    for (CMeldChoiceBox*& plate : m_pPlates)
        plate = new CMeldChoiceBox(game);

    IGameWindows* windows = GetGameWindows();
    // A missing result window ends the program. A missing score window ends just the set-up, and
    // the handlers that use m_pScoreWnd test it for null.
    m_pResultWnd = windows->Create(GAMEWND_RESULT, this);
    if (!m_pResultWnd) {
        theLog.Printf("【CMainFrame::OnReqBaseInfo】create result wnd failed!");
        PostQuitMessage(1);
        return;
    }
    m_pScoreWnd = windows->Create(GAMEWND_SCORE, this);
    if (!m_pScoreWnd) {
        theLog.Printf("【CMainFrame::OnReqBaseInfo】create score wnd failed!");
        return;
    }
    if (ISoundObject* sound = app->m_pSoundObject) {
        if (app->m_bPlayer) {
            // Seat and voice variant travel in one number, the variant multiplied by 256. Seat 2
            // with variant 3 gives 2 + 768 = 770. Without an own player the variant counts as 0.
            const CMahJongPlayer* own = GetOwnPlayer();
            const int voiceSet = own ? own->m_nVoiceVariant : 0;
            sound->SetOption(4, static_cast<WPARAM>(CMahJongApp::GetOwnSeat() + 256 * voiceSet),
                reinterpret_cast<LPARAM>(&app->m_socket));
        }
        // The inner cast matters: with several base classes the address of the IChatSink part can
        // differ from that of the frame. Casting this straight to an integer could hand over the
        // wrong address.
        sound->SetOption(3, reinterpret_cast<WPARAM>(static_cast<IChatSink*>(this)), 0);
    }
    // Each window goes into the member that its handlers use later. The default branch can only be
    // GAMEWND_FANHELPER, the one kind of the list without a case of its own.
    for (int kind : { GAMEWND_ITEM_FINDINFO, GAMEWND_ITEM_YESNO, GAMEWND_ITEM_MOPAI, GAMEWND_FANHELPER }) {
        CWnd* wnd = windows->Create(kind, this);
        if (!wnd)
            return;
        switch (kind) {
        case GAMEWND_ITEM_FINDINFO:
            m_pItemFindInfo = wnd;
            break;
        case GAMEWND_ITEM_YESNO:
            m_pItemYesno = wnd;
            break;
        case GAMEWND_ITEM_MOPAI:
            m_pItemMopai = wnd;
            break;
        default:
            m_pFanHelper = wnd;
            break;
        }
    }
    // The layout waits until the windows exist, so that it can place the new ones along with the
    // rest.
    LayoutChildren(GetTheme());
    if (app->m_bPlayer)
        SendPlayerVoice(3, m_settings.Language); // the own voice pack
    RedrawTable(LAYER_BACKGROUND);
}

void CMainFrame::OnGameConfig(MsgHeader* pRecord)
{
    // The game object reads the configuration itself. If it refuses the record, nothing below
    // runs, since all of it depends on the options just stored.
    if (!m_pGame->SetGameConfig(pRecord))
        return;
    CMahJongApp* app = GetMahJongApp();
    const DWORD options = m_pGame->GetOptions();
    // The ready button is offered to someone who is not watching, and only while m_nMode is 0.
    if (!app->m_bWatcher && !app->m_nMode)
        ShowButton(BTN_READY, TRUE);
    // The option can only switch deferring off here. When the flag is present, m_bDeferBounce
    // keeps the value it had.
    if (!(options & GAMEOPT_DEFER_BOUNCE))
        m_bDeferBounce = 0;
    // Takes the same command path as a press of the ready button, so automatic readiness needs no
    // code of its own. Button ids are kFirstButtonId plus the button's index.
    if (options & GAMEOPT_AUTO_READY)
        OnButtonCommand(kFirstButtonId + BTN_READY);
    RedrawTable(LAYER_BACKGROUND);
    InitChatControl(&m_chat, IDS_CHAT_COLUMN3,
        (options & GAMEOPT_CHAT_COLUMN) ? IDS_CHAT_COLUMN4_SCORE : IDS_CHAT_COLUMN4, app->m_szWatchedName, 0,
        app->m_bWatcher);
}

void CMainFrame::OnReadyReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ReadyReplyRecord ready {};
    if (!DecodeReadyReply(rec, &ready)) {
        LogDropped("OnReadyReply", rec);
        return;
    }
    // The record is decoded above for the seat number and read again by the game object, which may
    // still refuse it. A refusal leaves the window and the deferred list alone.
    if (!m_pGame->OnSeatReady(pRecord))
        return;
    // Our own readiness also clears what the last hand left on the screen: the result window, the
    // win cartoon, the award window and the items shown at the seats.
    if (ready.nSeat == CMahJongApp::GetOwnSeat()) {
        ShowButton(BTN_READY, FALSE);
        if (IsIconic())
            ShowWindow(SW_RESTORE);
        // Every timer of the result window stops with it: its countdown cannot ready us again; and
        // the score button no longer brings it back.
        if (m_pResultWnd)
            GetGameWindows()->ShowResult(m_pResultWnd, nullptr);
        m_bResultHidden = 0;
        // OnWinReply starts this cartoon in hold mode and keeps its id, so it has to be removed
        // explicitly. Setting the id to zero makes a later ready reply skip the removal.
        if (m_nWinCartoonId) {
            CAnimationMgr* table = m_view.GetAnimationTable();
            CAnimLock lock(table);
            table->Remove(m_nWinCartoonId);
            m_nWinCartoonId = 0;
        }
        GetGameWindows()->ResetAward(m_pAwardWnd);
        if (m_pItem)
            m_pItem->ClearSeatItems();
    }
    // Runs for any seat that becomes ready, not just ours. The counter and the array are cleared
    // together, so no old entry can be counted again.
    m_nDeferred = 0;
    std::memset(m_deferred, 0, sizeof m_deferred);
    RedrawTable(LAYER_BACKGROUND);
}

void CMainFrame::OnFanTree(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    FanTreeRecord tree {};
    if (!DecodeFanTree(rec, &tree)) {
        LogDropped("OnFanTree", rec);
        return;
    }
    // Version and byte sum go along with the data, and the game object decides whether to accept
    // the tree. A refusal has no effect here beyond the log line.
    if (!m_pGame->SetFanTree(tree.nVersion, tree.nByteSum, tree.pData, tree.nLength))
        theLog.Printf("【CMainFrame::OnFanTree】fan tree %d of %d bytes refused", tree.nVersion, tree.nLength);
}

void CMainFrame::OnSeatOrder(MsgHeader* pRecord)
{
    // The game object reads the record and reports whether it took it; a redraw is requested only
    // then.
    if (m_pGame->SetSeatOrder(pRecord))
        RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnSetWind(MsgHeader* pRecord)
{
    if (m_pGame->ApplyWind(pRecord))
        RedrawTable(LAYER_BACKGROUND);
}

void CMainFrame::OnHandReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    HandReplyRecord hand {};
    if (!DecodeHandReply(rec, &hand)) {
        LogDropped("OnHandReply", rec);
        return;
    }
    // Only an onlooker sees the watched seat's hand this way.
    if (!GetMahJongApp()->m_bWatcher || hand.nSeat != CMahJongApp::GetOwnSeat())
        return;
    if (m_pGame->SetSeatHand(pRecord))
        RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnGameState(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ValuePair state {};
    if (!DecodeGameState(rec, &state)) {
        LogDropped("OnGameState", rec);
        return;
    }
    GetMahJongApp()->SetGameState(state.nFirst, state.nSecond);
}

// --- Hand end ------------------------------------------------------------------------------------------

void CMainFrame::OnHandResult(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ResultRecord result {};
    if (!DecodeResultRecord(rec, &result)) {
        LogDropped("OnHandResult", rec);
        return;
    }
    CMahJongApp* app = GetMahJongApp();
    // Whatever the hand still offered ends with it (plates, call choice and its panel, the raised
    // tile, the claim buttons): nothing of it may stay over the result or into the next deal.
    EndActionPrompt(TRUE);
    SetMouseHandler(nullptr, 0x7F);
    StopCountdown();
    StopWaitMark();
    FlashIfInactive();
    // Both buttons come back for a player with NOTICE_DEAL_START, the more-time button only if
    // ConfigInt(144) is above zero.
    EnableButton(BTN_MORE_TIME, FALSE);
    EnableButton(BTN_AUTOPLAY, FALSE);

    // Has to come before UpdateChatScores, so that the chat list is refreshed from the scores
    // after the hand and not from those before it.
    m_pGame->ApplyHandResult(pRecord);
    UpdateChatScores();
    RedrawTable(LAYER_OVERLAY);

    {
        // The marks are drawn by the render thread.
        CAnimLock lock(m_view.GetAnimationTable());
        // The pointer has a general tile type, so the cast checks that it really is a client tile
        // with a mark. A null pointer gives null and is skipped.
        if (auto* last = dynamic_cast<CMahjongClientTile*>(static_cast<CMahJongTile*>(m_pLastDiscard)))
            last->m_nMark = 0;
        if (CMahjongClientTile* shown = m_pGame->GetLastDiscardTile())
            shown->m_nMark = 0;
    }
    // Forgotten once its mark is gone, so that the next hand does not start with a pointer to a
    // tile of this one.
    m_pLastDiscard = nullptr;

    IGameWindows* windows = GetGameWindows();
    if (m_pItem)
        m_pItem->DisableAllItems();
    if (m_pFanHelper)
        windows->EnableFanHelperReset(m_pFanHelper, FALSE);
    // Players get a score row for each result. An onlooker gets one only after NOTICE_SCORE_FLAG
    // has set m_bKeepScore.
    if (m_pScoreWnd && (app->m_bPlayer || app->m_bKeepScore))
        windows->AddHandRow(m_pScoreWnd, m_pGame->m_nHandNumber, result.anScoreChange, &result.eval);
    // The frame may be destroyed while the result is being shown. The guard is taken beforehand
    // and asked afterwards; once it reports the frame gone, no member may be touched, so the
    // handler returns without an acknowledgement.
    const CFrameGuard guard = Guard();
    const int value = m_pResultWnd ? windows->ShowResult(m_pResultWnd, pRecord) : 0;
    if (!guard.IsAlive())
        return;
    // The acknowledgement carries the own seat and the value returned by ShowResult, or 0 when
    // there is no result window. It is sent only if encoding produced a frame.
    CGameFrame ack = EncodeHandResultAck(CMahJongApp::GetOwnSeat(), value);
    if (MsgHeader* p = ack.GetFrame())
        SendGameMsg(p);
}

void CMainFrame::OnWinReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    WinReplyRecord win {};
    // Both seats are checked along with the decoding, because they later select a player and are
    // packed into the animation's user value.
    if (!DecodeWinReply(rec, &win) || CheckSeat(m_pGame, win.nClaimer) < 0 || CheckSeat(m_pGame, win.nSource) < 0) {
        LogDropped("OnWinReply", rec);
        return;
    }
    // Asked before the reply moves the tile: a win on the last kong's tile robs the kong.
    const BOOL bRobbedKong = m_pGame->IsKongTile(win.nTileCode);
    if (!m_pGame->ApplyWinReply(pRecord))
        return;
    CMahJongApp* app = GetMahJongApp();
    CMahJongPlayer* claimer = m_pGame->GetPlayer(win.nClaimer);
    // Starts as the sound of a refused win and is replaced below when the status is not zero.
    int sound = SOUND_WIN_REFUSED;
    if (win.dwStatus != 0) {
        int picture = 4;
        sound = SOUND_WIN;
        const BOOL bSelfDrawn = win.nClaimer == win.nSource;
        if (bSelfDrawn) {
            // Chooses among the self-drawn wins. Flag 0x20 gives picture 9, except in game type 1,
            // where the defaults stay. With neither 0x20 nor 0x01 set, picture 5 and the concealed
            // sound are used. Flags of 0 therefore give picture 5, and 0x01 alone keeps picture 4
            // with the plain win sound.
            if ((win.nWinFlags & 0x20) && m_pGame->GetGameType() != 1) {
                picture = 9;
                sound = SOUND_WIN_SPECIAL;
            } else if (!(win.nWinFlags & 0x20) && !(win.nWinFlags & 0x01)) {
                picture = 5;
                sound = SOUND_WIN_CONCEALED;
            }
        } else {
            // A win on another seat's tile shows picture 6 for a robbed kong and 4 otherwise. The
            // player who supplied the tile hears a different sound from the rest of the table.
            picture = bRobbedKong ? 6 : 4;
            if (win.nSource == CMahJongApp::GetOwnSeat() && app->m_bPlayer)
                sound = SOUND_WIN_ON_OWN;
        }
        // Asks the theme how many frames a picture has, for example state6.gif for picture 6. A
        // theme without that picture gives 0, which the lower limit of 1 below makes usable.
        auto frameCount = [](int nPicture) {
            char name[32];
            std::snprintf(name, sizeof name, "state%d.gif", nPicture);
            CGifAnimSet* set = Theme().GetGifSet(name);
            return set ? set->GetFrameCount(0) : 0;
        };
        int frames = frameCount(picture);
        // A win on another seat's tile also takes picture 8 into account, and the animation lasts
        // as long as the longer of the two.
        if (!bSelfDrawn)
            frames = std::max(frames, frameCount(8));
        AnimParam p;
        p.z = 10;
        p.nMode = ANIMMODE_HOLD;
        p.dwEventMask = ANIMEVT_STEP;
        p.pListener = this;
        p.nPeriod = static_cast<UINT>(std::max(1, Theme().GetTiming(CARTOON_WIN).nInterval));
        p.nFrames = static_cast<UINT>(std::max(1, frames));
        p.nKind = ANIMKIND_WIN;
        // Packs three numbers into one for the listener. Picture 6, claimer 2 and source 1 give
        // 393216 + 512 + 1 = 393729. The seats fit because each has a byte to itself.
        p.nUser = picture * 65536 + win.nClaimer * 256 + win.nSource;
        // The id is kept because a held animation does not end by itself; OnReadyReply removes it
        // when the own seat is ready again.
        m_nWinCartoonId = AddAnimation(&p);
        StartAnimation(m_nWinCartoonId);
        // Later messages wait for one full run of the cartoon: 12 frames of 100 ms, for example,
        // hold them for 1200 ms.
        PauseMessages(static_cast<int>(p.nFrames * p.nPeriod));
    } else if (win.nClaimer == CMahJongApp::GetOwnSeat()) {
        // A refused win is explained only to the seat that claimed it, using the evaluation stored
        // in the game object.
        GetGameWindows()->ShowWinFailFans(m_pWinFailWnd, &m_pGame->m_evaluation, 10);
    }
    // The sound plays for accepted and refused wins alike, in the claimer's voice. Without a
    // player object the variant is -1 and the voice set 0.
    PlaySoundFx(
        SOUNDKIND_SYSTEM, sound, claimer ? claimer->m_nVoiceVariant : -1, claimer ? claimer->m_nVoiceSet : 0, 0);
}

void CMainFrame::OnTableSnapshot(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    SnapshotSummary summary {};
    if (!DecodeSnapshotSummary(rec, &summary)) {
        LogDropped("OnTableSnapshot", rec);
        return;
    }
    StartSnapshotRedraws();
    if (!m_pGame->ApplySnapshot(pRecord))
        return;
    CMahJongApp* app = GetMahJongApp();
    // Compares the two as yes or no, since either may hold any non-zero number. When they differ
    // the server's value wins, and the setting, the button's look and its tip change together.
    if (app->m_bPlayer && (m_settings.Watchable != 0) != (summary.bOwnHandShown != 0)) {
        m_settings.Watchable = summary.bOwnHandShown ? 1 : 0;
        SetToggleLook(m_buttons[BTN_WATCHABLE], m_settings.Watchable);
        SetButtonTip(m_buttons[BTN_WATCHABLE], m_settings.Watchable ? IDS_TIP_NOT_WATCHABLE : IDS_TIP_WATCHABLE);
    }
    // A hand number of 0 or less adds no row. The snapshot brings the last scores without an
    // evaluation, hence the null argument.
    if (m_pScoreWnd && summary.nHandNumber > 0)
        GetGameWindows()->AddHandRow(m_pScoreWnd, summary.nHandNumber, summary.anLastScore, nullptr);
    if (app->m_bPlayer) {
        if (summary.nPhase == 1)
            EnableButton(BTN_PHRASES, FALSE);
        // Gives the button the look and tip that OnTrustReply uses while autoplay is on. The box
        // at the end then offers to switch it off, and OK does so by way of the button's own
        // command.
        EnableButton(BTN_AUTOPLAY, TRUE);
        SetToggleLook(m_buttons[BTN_AUTOPLAY], FALSE);
        SetButtonTip(m_buttons[BTN_AUTOPLAY], IDS_TIP_AUTOPLAY_OFF);
    }
    RedrawTable(LAYER_BACKGROUND);
    if (app->m_bPlayer)
        ShowServerBox([] { return ShowMessageBoxId(IDS_ASK_AUTOPLAY_OFF, MB_OKCANCEL | MB_ICONEXCLAMATION, 0); },
            [this](int answer) {
                if (answer == IDOK)
                    OnButtonCommand(kFirstButtonId + BTN_AUTOPLAY);
            });
}

void CMainFrame::OnActionWithdrawn(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ActionWithdrawnRecord gone {};
    if (!DecodeActionWithdrawn(rec, &gone)) {
        LogDropped("OnActionWithdrawn", rec);
        return;
    }
    // A withdrawal that belongs to another request than the current one is ignored, so a late
    // record cannot cancel a newer offer.
    if (gone.nRequestId != m_pGame->m_nRequestId)
        return;
    // Collects what the player is still being offered as a set of bits, read from the win button
    // and the visible plates rather than from a stored list.
    int offered = 0;
    if (m_buttons[BTN_WIN].m_hWnd && m_buttons[BTN_WIN].IsWindowEnabled())
        offered |= ACTION_WIN;
    // The count is limited to the size of the plate array, and hidden or missing plates add
    // nothing.
    for (int i = 0; i < std::min(m_nPlates, static_cast<int>(kPlates)); ++i) {
        const CMeldChoiceBox* plate = m_pPlates[i];
        if (!plate || !plate->m_bVisible)
            continue;
        if (plate->m_nKind == MELD_CHOW)
            offered |= ACTION_CHOW;
        else if (plate->m_nKind == MELD_PUNG)
            offered |= ACTION_PUNG;
        else if (plate->m_nKind == MELD_EXPOSED_KONG || plate->m_nKind == MELD_CONCEALED_KONG)
            offered |= ACTION_KONG;
    }
    // Passes only if everything on offer has been withdrawn. With a win and a pung offered and
    // only the pung withdrawn, the prompt stays open. If nothing is on offer, the comparison holds
    // too and the pass is made.
    if ((gone.nFlags & offered) == offered)
        OnBtnPass();
}

// --- Choices and awards -------------------------------------------------------------------------------

void CMainFrame::OnMultipleScore(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    MultiplierOfferRecord offer {};
    if (!DecodeMultiplierOffer(rec, &offer)) {
        LogDropped("OnMultipleScore", rec);
        return;
    }
    GetGameWindows()->ShowMultipleChoice(m_pMultipleWnd, offer.dwChoice, offer.nSeconds);
    FlashIfInactive();
}

void CMainFrame::OnMultipleResult(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    MultiplierResultRecord result {};
    if (!DecodeMultiplierResult(rec, &result)) {
        LogDropped("OnMultipleResult", rec);
        return;
    }
    // All multipliers are worked out before a single player is changed, so one value out of range
    // leaves the whole table as it was. A base of 5 with index 3 gives 5 x 8 = 40.
    int values[GAME_MAX_SEATS] = {};
    const int n = std::min<int>(m_pGame->m_InitParam.nPlayerCount, GAME_MAX_SEATS);
    for (int i = 0; i < n; ++i)
        if (!ComputeMultiplier(result.nBase, result.anIndex[i], &values[i])) {
            theLog.Printf("【CMainFrame::OnMultipleResult】seat %d: %d x 2^%d is out of range: dropped", i,
                result.nBase, result.anIndex[i]);
            return;
        }
    {
        CAnimLock lock(m_view.GetAnimationTable()); // the panels are drawn by the render thread
        for (int i = 0; i < n; ++i)
            if (CMahjongClientPlayer* p = m_pGame->GetClientPlayer(i))
                p->m_nMultiplier = values[i];
    }
    RedrawTable(LAYER_BACKGROUND);
}

void CMainFrame::OnAward(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    AwardRecord award {};
    // Seat -1 is allowed here and stands for an award without a seat, which goes to the award
    // window. Other values must be a seat of this table.
    if (!DecodeAward(rec, &award) || (award.nSeat != -1 && CheckSeat(m_pGame, award.nSeat) < 0)) {
        LogDropped("OnAward", rec);
        return;
    }
    IGameWindows* windows = GetGameWindows();
    if (award.nSeat == -1) {
        windows->ShowAward(m_pAwardWnd, pRecord);
        return;
    }
    // Kind 0 gives the seat a sparkle and starts the award animation without holding back
    // messages.
    if (award.nKind == 0) {
        if (CMahjongClientPlayer* p = m_pGame->GetClientPlayer(award.nSeat))
            p->PlayAwardSparkle();
        windows->StartAwardAnimation(m_pAwardWnd, pRecord);
        return;
    }
    windows->StartAwardAnimation(m_pAwardWnd, pRecord);
    // The cartoon reports how long it runs, and the messages wait that long for pause modes 0 and
    // 1. In other modes they go on while it plays.
    const int ms = ShowAwardCartoon(award.nSeat, 1, 2);
    if (award.nPauseMode == 0 || award.nPauseMode == 1)
        PauseMessages(ms);
}

// --- Notices, phrases and voices ----------------------------------------------------------------------

void CMainFrame::OnNotice(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    TableNoticeRecord notice {};
    if (!DecodeTableNotice(rec, &notice)) {
        LogDropped("OnNotice", rec);
        return;
    }
    CMahJongApp* app = GetMahJongApp();
    IGameWindows* windows = GetGameWindows();
    // A sub-code without a case is ignored. Cases that need a text do nothing when the record has
    // none, so an earlier address is kept.
    switch (notice.nSubCode) {
    case NOTICE_HAND_OVER:
        PlaySoundFx(SOUNDKIND_SYSTEM, SOUND_HAND_OVER, -1, 0, 0);
        PauseMessages(2000);
        // An open phrase list is hidden as well as its button disabled; otherwise phrases could
        // still be picked from it. The close and phrase buttons are enabled again at the deal's
        // start.
        if (app->m_bPlayer) {
            EnableButton(BTN_CLOSE, FALSE);
            EnableButton(BTN_PHRASES, FALSE);
            if (m_pPhraseWnd && m_pPhraseWnd->m_hWnd)
                m_pPhraseWnd->ShowWindow(SW_HIDE);
        }
        break;
    case NOTICE_DEAL_START: {
        // The game object is tested here before its configuration is read. OnTrustReply also
        // requires ConfigInt(144) to be above zero before it enables this button.
        if (app->m_bPlayer && m_pGame && m_pGame->ConfigInt(144) > 0)
            EnableButton(BTN_MORE_TIME, TRUE);
        RedrawTable(LAYER_BACKGROUND);
        AnimParam p;
        p.z = 100;
        p.nPeriod = 300;
        p.nFrames = 2;
        // The animation removes itself after its last frame, so its id does not have to be
        // remembered.
        p.nMode = ANIMMODE_REMOVE;
        p.nKind = ANIMKIND_DEAL_START;
        p.dwEventMask = ANIMEVT_REMOVE | ANIMEVT_STEP;
        p.pListener = this;
        StartAnimation(AddAnimation(&p));
        PlaySoundFx(SOUNDKIND_SYSTEM, SOUND_DEAL_START, -1, 0, 0);
        // Matches the animation above: 2 frames of 300 ms make 600 ms. A change to one has to be
        // made to the other.
        PauseMessages(600);
        if (app->m_bPlayer)
            for (int i : { BTN_CLOSE, BTN_PHRASES, BTN_AUTOPLAY })
                EnableButton(i, TRUE);
        // Takes back the disabling done by OnHandResult, so the calculator can be reset for the
        // new hand.
        if (m_pFanHelper) {
            windows->SetFanHelperResetBlink(m_pFanHelper, TRUE);
            windows->EnableFanHelperReset(m_pFanHelper, TRUE);
        }
        break;
    }
    case NOTICE_SCORE_FLAG:
        // Read by OnHandResult, which from then on adds score rows for an onlooker too.
        app->m_bKeepScore = 1;
        break;
    case NOTICE_CHAT_LINE:
        if (notice.bHasText)
            AddChatText(notice.strText, kChatBlue, kChatSize);
        break;
    case NOTICE_HELP_PAGE:
        if (notice.bHasText)
            windows->SetHelpPage(m_pHelpWnd, BoundedUrl(notice.strText));
        break;
    case NOTICE_BUY_URL:
        if (notice.bHasText)
            m_strBuyUrl = BoundedUrl(notice.strText);
        break;
    case NOTICE_CHARGE_URL:
        if (notice.bHasText)
            m_strChargeUrl = BoundedUrl(notice.strText);
        break;
    case NOTICE_SCORE_WINDOW:
        if (m_pScoreWnd)
            windows->ShowScoreAtLayout(m_pScoreWnd);
        break;
    case NOTICE_PAUSE:
        PauseMessages(notice.nNumber);
        break;
    case NOTICE_LINK:
        // The address is stored before the button is enabled, so a press finds it in place.
        if (notice.bHasText) {
            m_strLinkUrl = BoundedUrl(notice.strText);
            EnableButton(BTN_LINK, TRUE);
            ShowButton(BTN_LINK, TRUE);
        }
        break;
    case NOTICE_MESSAGE_BOX:
        // The text is copied into the callback, because the box may open after this handler has
        // returned and its local record is gone.
        if (notice.bHasText)
            ShowServerBox([text = notice.strText] { return ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION, 10); });
        break;
    default:
        break;
    }
}

void CMainFrame::OnPhrase(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    PhraseMsg phrase {};
    if (!DecodePhrase(rec, &phrase) || CheckSeat(m_pGame, phrase.nSeat) < 0) {
        LogDropped("OnPhrase", rec);
        return;
    }
    char key[16];
    // The theme keeps one point for each screen position, not for each seat. A seat shown at
    // position 2 reads ptTip2.
    std::snprintf(key, sizeof key, "ptTip%d", GetScreenPos(phrase.nSeat));
    const POINT pt = Theme().Point("ThemeSoundWnd", key);
    AnimParam p;
    p.x = pt.x;
    p.y = pt.y;
    p.z = 60;
    // 6 frames of 500 ms keep the phrase on the table for three seconds, after which it removes
    // itself.
    p.nPeriod = 500;
    p.nFrames = 6;
    p.nMode = ANIMMODE_REMOVE;
    p.nKind = ANIMKIND_PHRASE;
    p.nUser = phrase.nPhraseId;
    p.pListener = this;
    CAnimationMgr* table = m_view.GetAnimationTable();
    table->Start(table->Add(&p));
    // The setting silences only the voice; the phrase's picture is shown either way.
    if (m_settings.ThemeSound)
        PlaySoundFx(SOUNDKIND_PHRASE, phrase.nPhraseId, phrase.nVoiceVariant, phrase.nVoiceSet, 0);
}

void CMainFrame::OnPlayerVoice(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    SeatCodeValue voice {};
    if (!DecodeSeatCodeValue(rec, &voice) || CheckSeat(m_pGame, voice.nSeat) < 0) {
        LogDropped("OnPlayerVoice", rec);
        return;
    }
    // Only code 3 is handled, the same code OnReqBaseInfo passes when it sends the own voice pack.
    if (voice.nCode != 3)
        return;
    // Kept with the player, because later sounds such as the one in OnWinReply take the variant
    // from there.
    if (CMahJongPlayer* p = m_pGame->GetPlayer(voice.nSeat))
        p->m_nVoiceVariant = voice.nValue;
}

void CMainFrame::OnTimeNotice(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    SeatCodeValue notice {};
    if (!DecodeSeatNotice(rec, &notice) || CheckSeat(m_pGame, notice.nSeat) < 0) {
        LogDropped("OnTimeNotice", rec);
        return;
    }
    // Codes 6 to 8 show a cartoon at the seat and hold the messages for its length. Others are
    // well formed but have no effect here.
    if (notice.nCode >= 6 && notice.nCode <= 8)
        PauseMessages(ShowAwardCartoon(notice.nSeat, 0, 2));
}

void CMainFrame::OnMoreTimeReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    MoreTimeReplyRecord reply {};
    if (!DecodeMoreTimeReply(rec, &reply) || CheckSeat(m_pGame, reply.nSeat) < 0) {
        LogDropped("OnMoreTimeReply", rec);
        return;
    }
    if (!reply.dwStatus)
        return;
    CMahJongPlayer* p = m_pGame->GetPlayer(reply.nSeat);
    if (!p)
        return;
    // Uses up one of the seat's requests. OnTrustReply reads the remaining allowance when it
    // decides whether the more-time button may return.
    p->AddAllowance(-1);
    {
        CAnimationMgr* table = m_view.GetAnimationTable();
        CAnimLock lock(table);
        // Looked up by id under the lock, since the entry may have ended already. The id alone
        // does not prove that it still exists.
        AnimEntry* e = m_nCountdownId ? table->FindById(m_nCountdownId) : nullptr;
        // Extends the running countdown only if it belongs to the seat that got the time. Seconds
        // are added directly as frames, so 15 frames and 10 more seconds make 25. A seconds value
        // of 0 or less changes nothing.
        if (e && m_bCountdown && e->nUser == GetScreenPos(reply.nSeat) && reply.nSeconds > 0)
            e->nFrames += static_cast<UINT>(reply.nSeconds);
    }
    // The temporary name strings live until the whole statement ends, so the pointers passed for
    // formatting stay valid during the call.
    AddChatText(FormatStringId(IDS_MORE_TIME_GRANTED, "ssd", static_cast<LPCSTR>(NameText(p->m_szNickName)),
                    static_cast<LPCSTR>(NameText(p->m_szUserName)), reply.nSeconds),
        kChatBlue, kChatSize);
    if (reply.nSeat == CMahJongApp::GetOwnSeat() && GetMahJongApp()->m_bPlayer) {
        // The button follows the number of requests left as the server reports it, and is disabled
        // when that reaches 0.
        EnableButton(BTN_MORE_TIME, reply.nRequestsLeft > 0);
        AddChatText(FormatStringId(IDS_MORE_TIME_LEFT, "d", reply.nRequestsLeft), kChatBlue, kChatSize);
    }
}

void CMainFrame::OnSoundObjectMsg(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    // Hands on the record from its start with the size of the whole frame, unlike the decoders,
    // which are given the record wrapper.
    if (ISoundObject* sound = GetMahJongApp()->m_pSoundObject)
        sound->OnRecord(reinterpret_cast<const BYTE*>(pRecord), static_cast<int>(rec.GetFrameSize()));
}

// --- Players, settings and purchases ------------------------------------------------------------------

void CMainFrame::OnTrustReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    TrustReplyRecord trust {};
    if (!DecodeTrustReply(rec, &trust)) {
        LogDropped("OnTrustReply", rec);
        return;
    }
    if (!trust.dwStatus)
        return;
    // The record names the player instead of giving a seat. A name that is not at the table is
    // ignored.
    CMahJongPlayer* p = GetPlayerByName(NameText(trust.szName));
    if (!p)
        return;
    const BOOL bOn = trust.wKind != 0;
    {
        CAnimLock lock(m_view.GetAnimationTable()); // the badge is drawn by the render thread
        if (bOn) {
            // The bit and its value change under one lock, so the badge cannot be drawn with the
            // new bit and the old value.
            p->m_nStateBits |= 0x20;
            p->m_nStateValue = trust.wKind;
        } else {
            p->m_nStateBits &= ~0x20;
            p->m_nStateValue = 0;
        }
    }
    PlaySoundFx(SOUNDKIND_UI, bOn ? UISOUND_AUTOPLAY_ON : UISOUND_AUTOPLAY_OFF, -1, 0, 0);
    CMahJongApp* app = GetMahJongApp();
    if (app->m_bPlayer && p->m_nSeat == CMahJongApp::GetOwnSeat()) {
        EnableButton(BTN_AUTOPLAY, TRUE);
        // The first look stands for autoplay off and the second for on, while the tip is chosen by
        // the new state.
        SetToggleLook(m_buttons[BTN_AUTOPLAY], !bOn);
        SetButtonTip(m_buttons[BTN_AUTOPLAY], bOn ? IDS_TIP_AUTOPLAY_OFF : IDS_TIP_AUTOPLAY);
        // More time can be asked for only with autoplay off, the configuration value above zero
        // and some allowance left. Switching autoplay on therefore disables the button even with
        // requests remaining.
        EnableButton(BTN_MORE_TIME, !bOn && m_pGame->ConfigInt(144) > 0 && p->m_nAllowance > 0);
        // Autoplay may be switched on while the player is being asked for something, so AutoAnswer
        // is called at once and not left until the next message.
        if (bOn)
            AutoAnswer();
    }
    RedrawTable(LAYER_OVERLAY);
}

// 0x8000021A, 553 and 554: the named player's state bits.
static void SetNamedState(
    CMainFrame* pFrame, MsgHeader* pRecord, const char* pszHandler, int nSet, int nClear, int nStateValue)
{
    // Shared by the three handlers below, which differ only in the bits and the value they pass.
    const CGameRecord rec(pRecord);
    char name[GAME_NAME_WIDTH] = {};
    if (!DecodePlayerName(rec, name)) {
        LogDropped(pszHandler, rec);
        return;
    }
    CMahJongPlayer* p = pFrame->GetPlayerByName(NameText(name));
    if (!p)
        return;
    {
        CAnimLock lock(TableAnimations()); // the badge is drawn by the render thread
        // Clears before it sets, so a bit given in both masks ends up set. Bits 0x24 with 0x04
        // cleared become 0x20; bits outside the two masks are kept.
        p->m_nStateBits = (p->m_nStateBits & ~nClear) | nSet;
        // A negative value means that the stored state value is left alone.
        if (nStateValue >= 0)
            p->m_nStateValue = nStateValue;
    }
    pFrame->RedrawTable(LAYER_OVERLAY);
}

// Sets bit 0x40 and the state value 4, and clears nothing.
void CMainFrame::OnTrustExitReply(MsgHeader* pRecord) { SetNamedState(this, pRecord, "OnTrustExitReply", 0x40, 0, 4); }

// Sets bit 0x04 and leaves the state value as it is; OnPlayerBack below clears the same bit.
void CMainFrame::OnPlayerOffline(MsgHeader* pRecord) { SetNamedState(this, pRecord, "OnPlayerOffline", 0x04, 0, -1); }

void CMainFrame::OnPlayerBack(MsgHeader* pRecord) { SetNamedState(this, pRecord, "OnPlayerBack", 0, 0x04, -1); }

void CMainFrame::OnPlayerStateSet(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    SeatCodeValue state {};
    if (!DecodeSeatCodeValue(rec, &state) || CheckSeat(m_pGame, state.nSeat) < 0) {
        LogDropped("OnPlayerStateSet", rec);
        return;
    }
    if (state.nCode != 0)
        return;
    CMahJongPlayer* p = m_pGame->GetPlayer(state.nSeat);
    // Acts only when the record and the player disagree. A value of 1 for a player in ready state
    // 0 calls SetReadyState, while the same value in state 3 does nothing.
    if (p && (state.nValue != 0) != (p->m_nReadyState == 3))
        p->SetReadyState(0, 0, 0);
    RedrawTable(LAYER_BACKGROUND);
}

void CMainFrame::OnResultData(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    int kind = 0;
    // The first number of the record is its kind, and it is all that is read here; the windows get
    // the record itself.
    if (!rec.ReadInt(0, &kind)) {
        LogDropped("OnResultData", rec);
        return;
    }
    IGameWindows* windows = GetGameWindows();
    // A record of the advert kind goes to the advert control of the result window, if there is
    // one. The result window then gets the record whatever its kind.
    if (kind == kAdvertKind)
        if (CZKAdCtrl* ad = windows->GetAdControl(m_pResultWnd))
            ShowAdvert(pRecord, nullptr, nullptr, ad);
    if (m_pResultWnd)
        windows->SetAdInfo(m_pResultWnd, pRecord);
}

void CMainFrame::OnQuerySettings(MsgHeader*)
{
    // The settings are packed into an image of fixed size and sent together with the program's
    // version word. The incoming record has no content that is used.
    BYTE image[USER_SETTINGS_SIZE];
    EncodeUserSettings(m_settings, image);
    CGameFrame reply = EncodeSettingsReply(
        ClientVersionWord(g_versionInfo.dwProgramVersionMS, g_versionInfo.dwProgramVersionLS), image);
    if (MsgHeader* p = reply.GetFrame())
        SendGameMsg(p);
}

void CMainFrame::OnNoBeans(MsgHeader*)
{
    ShowServerBox(
        [] {
            return ShowMessageBox(
                "您的麻将豆不足，必须退出游戏，请兑换麻将豆后重新游戏", MB_OK | MB_ICONEXCLAMATION, 10);
        },
        [this](int) {
            GetMahJongApp()->m_socket.Leave();
            PostMessage(WM_CLOSE_WHEN_READY);
        });
}

void CMainFrame::OnServerText(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ServerTextRecord text {};
    if (!DecodeServerText(rec, &text)) {
        LogDropped("OnServerText", rec);
        return;
    }
    // The number is replaced by each valid record, but the text only when the record brings one.
    // Number and text can therefore come from different records.
    m_nServerNumber = text.nNumber;
    if (text.bHasText)
        m_strServerText = text.strText;
}

void CMainFrame::OnScoreChange(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ScoreChangeRecord change {};
    if (!DecodeScoreChange(rec, &change)) {
        LogDropped("OnScoreChange", rec);
        return;
    }
    const CString name = NameText(change.szName);
    CMahJongPlayer* p = GetPlayerByName(name);
    if (!p)
        return;
    // The record holds the new balance, not the difference, so it replaces the points. It is
    // stored before UpdateChatScores, which shows it in the list.
    p->m_nPoints = change.nBalance;
    UpdateChatScores();
    AddChatText(
        FormatStringId(IDS_BALANCE_CHANGED, "sd", static_cast<LPCSTR>(name), change.nBalance), kChatBlue, kChatSize);
}

void CMainFrame::OnCharge(MsgHeader* pRecord)
{
    // A modal dialog that a record opens waits its turn with the boxes; the record is the socket's.
    const BYTE* p = reinterpret_cast<const BYTE*>(pRecord);
    // Copies the whole frame, header included, into a vector. The vector moves into the callback
    // and keeps the bytes alive while the dialog waits its turn.
    std::vector<BYTE> copy(p, p + CGameRecord(pRecord).GetFrameSize());
    // The callback is mutable because RunCharge takes a record pointer that is not const, into the
    // copy held by the callback itself.
    ShowServerBox([this, copy = std::move(copy)]() mutable {
        return GetGameWindows()->RunCharge(this, reinterpret_cast<MsgHeader*>(copy.data()));
    });
}

void CMainFrame::OnExchangeReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ExchangeReplyRecord reply {};
    if (!DecodeExchangeReply(rec, &reply)) {
        LogDropped("OnExchangeReply", rec);
        return;
    }
    // Statuses 1 and 2 are the successful ones. They update both balances of the named player, who
    // need not be the own one, and are announced by a cartoon and a chat line instead of a box.
    if (reply.dwStatus == 1 || reply.dwStatus == 2) {
        const CString name = NameText(reply.szName);
        CMahJongPlayer* p = GetPlayerByName(name);
        if (!p)
            return;
        p->m_nPoints = reply.nBalance;
        p->m_nPoints2 = reply.nBalance2;
        UpdateChatScores();
        UpdateChatStates();
        ShowAwardCartoon(p->m_nSeat, 1, 2);
        AddChatText(
            FormatStringId(IDS_EXCHANGE_DONE, "sdd", static_cast<LPCSTR>(name), reply.nBalance, reply.nBalance2),
            kChatBlue, kChatSize);
        return;
    }
    CString text;
    // Each failure has its own text, and only status 4 puts the balance into it. A status without
    // a case gets the general failure text.
    switch (reply.dwStatus) {
    case 4:
        text = FormatStringId(IDS_EXCHANGE_SHORT, "d", reply.nBalance);
        break;
    case 0:
        text = LoadResourceText(IDS_EXCHANGE_RETRY);
        break;
    case 5:
        text = LoadResourceText(IDS_EXCHANGE_USED_UP);
        break;
    default:
        text = LoadResourceText(IDS_EXCHANGE_FAILED);
        break;
    }
    ShowServerBox([text] { return ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION, 0); });
}

void CMainFrame::OnBuyReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    BuyReplyRecord reply {};
    if (!DecodeBuyReply(rec, &reply)) {
        LogDropped("OnBuyReply", rec);
        return;
    }
    // Here 0 means success, unlike in the exchange reply, where 0 is one of the failures. The two
    // status sets must not be mixed up.
    if (reply.dwStatus == 0) {
        const CString name = NameText(reply.szName);
        CMahJongPlayer* p = GetPlayerByName(name);
        if (!p)
            return;
        p->m_nPoints = reply.nBalance;
        UpdateChatScores();
        ShowAwardCartoon(p->m_nSeat, 1, 2);
        // The amount shown comes from one of two fields, chosen by wValue42. With wValue28 at 5
        // and wValue30 at 9, a wValue42 of 0 shows 9 and any other value shows 5.
        const int bought = reply.wValue42 ? reply.wValue28 : reply.wValue30;
        AddChatText(FormatStringId(IDS_BUY_DONE, "sddd", static_cast<LPCSTR>(name), reply.nBalance,
                        static_cast<int>(reply.wValue40), bought),
            kChatBlue, kChatSize);
        return;
    }
    // The general failure text stays in place for a status that has no case below.
    UINT id = IDS_BUY_FAILED;
    switch (reply.dwStatus) {
    case 2:
        id = 13170;
        break;
    case 3:
        id = 13171;
        break;
    case 4:
        id = 13172;
        break;
    case 5:
        id = 13175;
        break;
    case 11:
        id = 13173;
        break;
    default:
        break;
    }
    ShowServerBox([id] { return ShowMessageBoxId(id, MB_OK | MB_ICONEXCLAMATION, 0); });
}

// --- Items ---------------------------------------------------------------------------------------------

void CMainFrame::OnItemBar(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    int on = 0;
    if (!DecodeFirstValue(rec, &on)) {
        LogDropped("OnItemBar", rec);
        return;
    }
    // Stored before the checks, so the frame knows whether the bar is wanted even when there is no
    // item object to build it.
    m_bItemBar = on;
    if (!on || !m_pItem)
        return;
    if (!m_pItem->CreateItemServer())
        return;
    m_pItem->UpdateAccount();
    // The pointer comes with a reference that this function gives back by Release at the end.
    // Between here and there no path returns once the pointer is known to be non-null.
    IItemServer* server = m_pItem->GetItemServer();
    if (!server)
        return;
    const RECT rc = Theme().Rect("MainWnd", "rcMagicBar");
    // Each step runs only if the one before succeeded, so hr ends up with the first failure and
    // the log shows that code.
    HRESULT hr = server->Attach(m_hWnd, 0, 0, 0, 0, m_hWnd);
    if (SUCCEEDED(hr))
        hr = server->Place(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    // The server takes a position and a size, not two corners. A rectangle from 10, 20 to 110, 60
    // is passed as 10, 20, 100, 40.
    if (SUCCEEDED(hr))
        hr = server->Call19(5);
    if (SUCCEEDED(hr))
        hr = server->SetSeatKind(IsPlayer() ? 2 : 3);
    if (FAILED(hr))
        theLog.Printf("【CMainFrame::OnItemBar】the item server refused its set-up (0x%08X), "
                      "{86922E03-9D70-4574-8A00-9C0F80CA469E}",
            static_cast<unsigned>(hr));
    server->Release();
}

void CMainFrame::OnItemMessage(MsgHeader* pRecord)
{
    if (m_pItem)
        m_pItem->SetItemStates(pRecord);
}

void CMainFrame::OnReplaceTiles(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ReplaceTilesRecord replace {};
    if (!DecodeReplaceTiles(rec, &replace)) {
        LogDropped("OnReplaceTiles", rec);
        return;
    }
    // All new codes are checked before the hand is touched. A single bad one drops the whole
    // record, so no hand is left half replaced.
    for (int i = 0; i < replace.nCount; ++i)
        if (!CMahJongTile::DecodeCode(replace.anNew[i], nullptr, nullptr)) {
            theLog.Printf(
                "【CMainFrame::OnReplaceTiles】0x%X is no tile: dropped", static_cast<unsigned>(replace.anNew[i]));
            return;
        }
    CMahJongApp* app = GetMahJongApp();
    // For an onlooker who is not shown the hand, there are no visible tiles to replace.
    if (app->m_bWatcher && !m_pGame->m_bOwnHandVisible)
        return;
    CMahjongClientPlayer* own = m_pGame->GetOwnPlayer();
    if (!own)
        return;
    {
        // The lock covers both the replacement and the new layout, so others that take it do not
        // meet the hand between the two steps.
        CPlayerListLock lock(own);
        own->ReplaceHandCodes(replace.anOld, replace.anNew, replace.nCount);
        own->LayOutHand(FALSE, FALSE);
        // Only a player gets the new tiles marked. They are looked up by their new codes, which
        // works because the replacement has already been made.
        if (app->m_bPlayer)
            for (int i = 0; i < replace.nCount; ++i)
                if (auto* t = dynamic_cast<CMahjongClientTile*>(own->FindHandTile(replace.anNew[i], FALSE)))
                    t->m_nMark = 2;
    }
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnItemEffect(MsgHeader* pRecord)
{
    if (!IsPlayer() || !m_pItemFindInfo)
        return;
    GetGameWindows()->ShowFindInfo(m_pItemFindInfo, pRecord, 20);
}

void CMainFrame::OnFanHelperItem(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    int open = 0;
    if (!DecodeFirstValue(rec, &open)) {
        LogDropped("OnFanHelperItem", rec);
        return;
    }
    if (!IsPlayer())
        return;
    IGameWindows* windows = GetGameWindows();
    if (!open) {
        // The pointer is cleared along with the window. Other handlers then skip the calculator,
        // and the next opening sees that it has to create one.
        windows->Destroy(GAMEWND_FANHELPER, m_pFanHelper);
        m_pFanHelper = nullptr;
        return;
    }
    // A calculator closed by an earlier item is made again.
    if (!m_pFanHelper) {
        m_pFanHelper = windows->Create(GAMEWND_FANHELPER, this);
        if (!m_pFanHelper)
            return;
        // A window made after the set-up has missed the layout done there, so the children are
        // laid out again before it is shown.
        LayoutChildren(GetTheme());
    }
    const CMahJongPlayer* own = GetOwnPlayer();
    // With no own player or an empty hand there is nothing to reset the calculator to, so its
    // reset button is disabled before it appears.
    if (!own || own->m_nHandCount == 0)
        windows->EnableFanHelperReset(m_pFanHelper, FALSE);
    windows->ShowFanHelperAtLayout(m_pFanHelper);
    if (m_pItem) {
        m_pItem->ActivateItem(kFanHelperItem);
        m_pItem->SetItemState(kFanHelperItem, 0);
    }
}

void CMainFrame::OnItemCounts(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ItemCountsRecord counts {};
    if (!DecodeItemCounts(rec, &counts)) {
        LogDropped("OnItemCounts", rec);
        return;
    }
    if (!m_pItem)
        return;
    // The record replaces the earlier items instead of adding to them. Without this step,
    // receiving the same record twice would show each item twice.
    m_pItem->ClearSeatItems();
    const int n = std::min<int>(m_pGame->m_InitParam.nPlayerCount, GAME_MAX_SEATS);
    for (int s = 0; s < n; ++s) {
        // Items are filed by screen position, while the record lists them by seat, so the seat is
        // converted once for all of its items.
        const int pos = GetScreenPos(s);
        for (int i = 0; i < counts.anCount[s]; ++i)
            m_pItem->AddSeatItem(pos, counts.anItem[s][i]);
    }
}

void CMainFrame::OnItemNotify(MsgHeader* pRecord)
{
    // Tested before decoding, so with the tips switched off even a malformed record leaves no log
    // line.
    if (!m_settings.ShowItemTip)
        return;
    const CGameRecord rec(pRecord);
    ItemNotifyRecord notify {};
    if (!DecodeItemNotify(rec, &notify)) {
        LogDropped("OnItemNotify", rec);
        return;
    }
    if (IItemServer2* sink = m_pItem ? m_pItem->GetItemServer2() : nullptr) {
        for (int i = 0; i < notify.nCount; ++i) {
            // The first refusal ends the handler: the remaining notices and the prompt are
            // skipped. The reference is released on this way out as well as after the full loop.
            const HRESULT hr = sink->ShowTip(notify.anValue[i]);
            if (FAILED(hr)) {
                theLog.Printf("【CMainFrame::OnItemNotify】the item server refused notice %d (0x%08X), "
                              "{A0CF19C0-6087-4E28-B328-99FCD4295ACA}",
                    notify.anValue[i], static_cast<unsigned>(hr));
                sink->Release();
                return;
            }
        }
        sink->Release();
    }
    if (!notify.strPrompt.IsEmpty())
        ShowPrompt(notify.strPrompt, 0, 0, 1);
}

void CMainFrame::OnItemUseReply(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ItemUseReplyRecord reply {};
    if (!DecodeItemUseReply(rec, &reply)) {
        LogDropped("OnItemUseReply", rec);
        return;
    }
    const CMahJongPlayer* own = GetOwnPlayer();
    // Without an own player, the user name from the launch parameters takes its place, so the
    // reply can still be matched.
    const CString ownName = own ? NameText(own->m_szUserName) : CString(g_launchParams.szUserName);
    // Replies to other users' items end here, before any window or item state is changed.
    if (!SameUserName(NameText(reply.szName), ownName))
        return;
    IGameWindows* windows = GetGameWindows();
    if (IsPlayer() && (reply.nStepKind == 1 || reply.nStepKind == 3)) {
        // The command switches call choice over, so the mode is tested first; sending it with the
        // mode off would enter call choice instead of leaving it.
        if (m_bCallMode)
            OnButtonCommand(kFirstButtonId + BTN_CALL); // leaves call choice
        if (reply.nStepKind == 1) {
            // The previous result is cleared before the new question appears, so an old answer
            // cannot be taken for the new one.
            if (m_pItem)
                m_pItem->ClearUseResult();
            windows->ShowYesnoRequest(m_pItemYesno, reply.nSeconds, reply.nYesNoValue);
        } else {
            windows->ShowMopaiRequest(m_pItemMopai, reply.nSeconds, reply.anDrawValue, 2);
        }
    }
    // Independent of the step kind above: an onlooker's reply, or one that opens no window, is
    // still passed on when the record asks for it.
    if (reply.nPassOn && m_pItem)
        m_pItem->OnUseReply(pRecord);
}

void CMainFrame::OnItemResult(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ItemResultRecord result {};
    if (!DecodeItemResult(rec, &result)) {
        LogDropped("OnItemResult", rec);
        return;
    }
    // This item has its own window, which is given the result first. The item object gets the
    // record for any item, this one included.
    if (result.nItemId == kDrawAgainItem)
        GetGameWindows()->SetMopaiResult(m_pItemMopai, result.nResult);
    if (m_pItem)
        m_pItem->OnUseResult(pRecord);
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnExchangeUrl(MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    char url[EXCHANGE_URL_WIDTH] = {};
    if (!DecodeExchangeUrl(rec, url)) {
        LogDropped("OnExchangeUrl", rec);
        return;
    }
    // The address was decoded into a local buffer, so the stored one is overwritten in a single
    // step and only with a complete address.
    std::memcpy(m_szExchangeUrl, url, sizeof m_szExchangeUrl);
}
