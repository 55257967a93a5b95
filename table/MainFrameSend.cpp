// The table window's sending, timers, dice requests, chat sink and closing.
#include "host/base/time.h"
#include "platform/LogFile.h"
#include "platform/Random.h"
#include "rules/MahJongPlayer.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MainFrame.h"
#include "table/ModalRun.h"
#include "table/ThemeManager.h"

#include <cstdio>
#include <cstring>

namespace {

// The waits of SendMsg grow by 100 ms per retry, so ten failed retries add 100 + 200 + ... + 1000
// = 5500 ms of sleep on the calling thread, besides the requests' own time.
constexpr int kRetries = 10;
constexpr int kWatchdogSeconds = 30;
constexpr UINT kClosePollMs = 100;
constexpr DWORD kLastFrameFlag = 1u << 27;

// Reads four payload bytes at any alignment, hence the memcpy. It checks no length: callers must
// have compared p->len with offset + 4 first.
int PayloadInt(const MsgHeader* p, size_t offset)
{
    int v = 0;
    std::memcpy(&v, MsgPayload(const_cast<MsgHeader*>(p)) + offset, 4);
    return v;
}

// The dice of a bounce record that holds all of them and names a seat of the table, else -1
// with a log line naming the caller.
int BounceDice(const MsgHeader* p, LPCSTR pszCaller)
{
    // The fixed part is 12 bytes: the seat at 0, the options at 4 and the dice count in the low
    // four bits at 8.
    if (!p || p->len < 12) {
        theLog.Printf("【CMainFrame::%s】a bounce request of %u bytes is ignored", pszCaller, p ? p->len : 0);
        return -1;
    }
    const int seat = PayloadInt(p, 0);
    const int n = PayloadInt(p, 8) & 0xF;
    const int players = GetMahJongApp()->m_nPlayerCount;
    // While no player count is set, four seats are accepted.
    const int seats = players > 0 ? players : 4;
    // Two dice need 12 + 4 * 2 = 20 bytes. More than four would overrun the offset arrays in
    // PlayBounceEffect.
    if (n > 4 || p->len < 12 + 4u * static_cast<DWORD>(n) || seat < 0 || seat >= seats) {
        theLog.Printf("【CMainFrame::%s】bounce request for seat %d with %d dice in %u bytes is ignored", pszCaller,
            seat, n, p->len);
        return -1;
    }
    return n;
}

} // namespace

// Returns the first nonzero result of Request. A 0 covers a watcher, a null record, an oversized
// frame, a lost socket and spent retries alike, so the caller can't tell these apart.
int CMainFrame::SendMsg(MsgHeader* pRecord, int)
{
    CMahJongApp* app = GetMahJongApp();
    if (app->m_bWatcher || !pRecord)
        return 0;
    CZKSocket& sock = app->m_socket;
    int r = sock.Request(pRecord, nullptr, 0);
    if (r)
        return r;
    // A frame refused for its size is refused again on every try.
    if (MsgFrameSize(pRecord) > MAX_MSG_SIZE)
        return 0;
    for (int i = 1; i <= kRetries; ++i) {
        // Tested before each wait, so a closed socket ends the retries at once instead of sleeping
        // through the rest.
        if (sock.m_hSocket == INVALID_SOCKET)
            return 0;
        theLog.Printf("【CMainFrame::SendMsg】发送消息(0x%08X)失败！", pRecord->id);
        Sleep(static_cast<DWORD>(100 * i));
        r = sock.Request(pRecord, nullptr, 0);
        if (r)
            return r;
    }
    return 0;
}

int CMainFrame::SendGameMsg(MsgHeader* pRecord) { return static_cast<IMsgSender*>(this)->SendMsg(pRecord, 0); }

// OnTimer redraws the background on ticks 1, 3 and 5, that is after 5, 15 and 25 seconds, and then
// stops the timer. A second call starts the count afresh.
void CMainFrame::StartSnapshotRedraws()
{
    m_nSnapshotTicks = 0;
    SetTimer(TIMER_SNAPSHOT, 5000, nullptr);
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    CMahJongSocket& sock = GetMahJongApp()->m_socket;
    switch (nIDEvent) {
    case TIMER_RESUME:
        KillTimer(TIMER_RESUME);
        m_bFlowPause = FALSE;
        ResumeMessagesIfFree();
        break;
    case TIMER_SECOND:
        if (++m_nKeepAliveTicks >= GetIdleSeconds()) {
            m_nKeepAliveTicks = 0;
            sock.SendKeepAlive();
        }
        ++m_nIdleSeconds;
        ++m_nWatchdogTicks;
        // Both counters must pass 30. Only the watchdog count is cleared here, so while the idle
        // count stays above 30 this runs again on every 31st tick.
        if (m_nIdleSeconds > kWatchdogSeconds && m_nWatchdogTicks > kWatchdogSeconds) {
            m_nWatchdogTicks = 0;
            // Nothing holds the messages this long: what is still held was lost on the way.
            if (IsHoldingMessages()) {
                theLog.Printf("【CMainFrame::OnTimer】messages held for %d seconds (%d holds, %d motions, pause %d): "
                              "released",
                    m_nIdleSeconds, m_nFlowHolds, static_cast<int>(m_vFlowMotions.size()), m_bFlowPause);
                // The pending resume would end a pause that is cleared here, so its timer goes
                // with it.
                KillTimer(TIMER_RESUME);
                m_bFlowPause = FALSE;
                m_nFlowHolds = 0;
                m_vFlowMotions.clear();
            }
            sock.SuspendDispatch();
            sock.ResumeDispatch();
        }
        break;
    case TIMER_SNAPSHOT:
        ++m_nSnapshotTicks;
        if (m_nSnapshotTicks == 1 || m_nSnapshotTicks == 3 || m_nSnapshotTicks == 5)
            RedrawTable(LAYER_BACKGROUND);
        if (m_nSnapshotTicks >= 5)
            KillTimer(TIMER_SNAPSHOT);
        break;
    case TIMER_COUNTDOWN:
        KillTimer(TIMER_COUNTDOWN);
        OnCountdownTimeout();
        break;
    case TIMER_BOUNCE:
        // Killed before the replay, because PlayBounceEffect may set this same timer for the next
        // bounce and a later kill would cancel that.
        KillTimer(TIMER_BOUNCE);
        ReplayDeferred();
        break;
    case TIMER_CLOSE_POLL:
        KillTimer(TIMER_CLOSE_POLL);
        // The window may be gone after this: nothing of it is touched again.
        OnCloseWhenReady(0, 0);
        return;
    case TIMER_CALL_DISCARD:
        FinishCall(TRUE);
        break;
    default:
        break;
    }
    CFrameWnd::OnTimer(nIDEvent);
}

// Closes the open choice windows first, then answers for the player with auto-play or a pass. An
// unattended player's windows are closed too, but no answer is sent for him.
void CMainFrame::OnCountdownTimeout()
{
    CMahJongApp* app = GetMahJongApp();
    if (app->m_bWatcher || !m_pItemYesno || !m_pItemMopai)
        return;
    IGameWindows* windows = GetGameWindows();
    if (m_pItemYesno->IsWindowVisible())
        windows->Dismiss(GAMEWND_ITEM_YESNO, m_pItemYesno);
    if (m_pItemMopai->IsWindowVisible())
        windows->Dismiss(GAMEWND_ITEM_MOPAI, m_pItemMopai);
    CMahJongPlayer* own = GetOwnPlayer();
    if (!own || own->IsUnattended())
        return;
    if (auto* client = dynamic_cast<CMahjongClientPlayer*>(own))
        client->ClearTileMarks();
    if (m_pGame && (m_pGame->m_nRequestFlags & 0x20)) {
        // Auto-play on because the time ran out.
        CGameFrame autoPlay = EncodeAutoPlay(2, own->m_szUserName);
        SendAction(autoPlay.GetFrame());
    } else {
        OnBtnPass();
    }
}

// Plays the bounce at once or queues a copy for ReplayDeferred. The record is checked before
// either path, so a slot holds only records that passed BounceDice.
void CMainFrame::OnBounceMsg(MsgHeader* pRecord)
{
    if (BounceDice(pRecord, "OnBounceMsg") < 0)
        return;
    if (GetMahJongApp()->m_bWatcher || !m_bDeferBounce) {
        PlayBounceEffect(pRecord);
        return;
    }
    if (m_nDeferred >= 2) {
        theLog.Printf("【CMainFrame::OnBounceMsg】two bounces are held already: this one is dropped");
        return;
    }
    // A cut copy would replay other dice than the server's.
    if (pRecord->len > kDeferredSize - 8) {
        theLog.Printf(
            "【CMainFrame::OnBounceMsg】a bounce of %u bytes does not fit its slot: dropped", pRecord->len);
        return;
    }
    std::memset(m_deferred[m_nDeferred], 0, kDeferredSize);
    std::memcpy(m_deferred[m_nDeferred], pRecord, 8 + pRecord->len);
    ++m_nDeferred;
}

void CMainFrame::PlayBounceEffect(MsgHeader* pRecord)
{
    const int n = BounceDice(pRecord, "PlayBounceEffect");
    if (n < 0)
        return;
    const int seat = PayloadInt(pRecord, 0);
    const DWORD options = static_cast<DWORD>(PayloadInt(pRecord, 4));
    CMahJongApp* app = GetMahJongApp();
    CRandom random;
    const int c = random.Random(5) + 6;
    const int d = random.Random(2) + 4;
    int xs[4], ys[4];
    // Running sums give each die a larger offset than the one before. With c = 8, d = 4 and draws
    // of 3 and 5, the first two are 3 + 8 = 11 and 11 + 5 + 4 = 20.
    xs[0] = random.Random(c) + c;
    for (int i = 1; i < 4; ++i)
        xs[i] = xs[i - 1] + random.Random(c) + d;
    ys[0] = random.Random(c) + c;
    for (int i = 1; i < 4; ++i)
        ys[i] = ys[i - 1] + random.Random(c) + d;
    // Dice 0 and 3 take negative x and positive y, dice 1 and 2 the reverse; the growing offsets
    // keep apart the two that share a direction.
    static const int sx[4] = { -1, 1, 1, -1 }, sy[4] = { 1, -1, -1, 1 };
    const POINT start = BounceStart(seat);
    int length = 0;
    for (int i = 0; i < n; ++i)
        length = m_bounce[i].Start(start.x, start.y, static_cast<double>(sx[i] * xs[i]),
            static_cast<double>(sy[i] * ys[i]), PayloadInt(pRecord, 12 + 4 * static_cast<size_t>(i)),
            (options & kLastFrameFlag) != 0);
    // When deferring, the timer leads to ReplayDeferred, which plays the next bounce or releases
    // the choice. A record without dice leaves length at 0; the 1 still sets the timer, so the
    // chain goes on.
    if (!app->m_bWatcher && m_bDeferBounce)
        SetTimer(TIMER_BOUNCE, static_cast<UINT>(length > 0 ? length : 1), nullptr);
    else
        PauseMessages(length);
}

// The corner of the discard area depends on the screen position, not the seat: position 0 starts
// at the bottom left, 1 at the top left, 2 at the top right and the rest at the bottom right.
POINT CMainFrame::BounceStart(int nSeat)
{
    const int p = GetScreenPos(nSeat);
    char key[32];
    std::snprintf(key, sizeof key, "rcDiscardTile%d", p);
    const RECT rc = GetMahJongApp()->m_themeMgr.Rect("MainWnd", key);
    switch (p) {
    case 0:
        return { rc.left, rc.bottom };
    case 1:
        return { rc.left, rc.top };
    case 2:
        return { rc.right, rc.top };
    default:
        return { rc.right, rc.bottom };
    }
}

// Takes one step per call. With two bounces held, the first two calls play them in order of
// arrival and the third, finding none, deals with the player's choice.
void CMainFrame::ReplayDeferred()
{
    if (m_nDeferred < 0 || m_nDeferred > 2)
        return;
    IGameWindows* windows = GetGameWindows();
    if (m_nDeferred == 0) {
        if (m_pMultipleWnd && m_pMultipleWnd->IsWindowVisible())
            windows->SetPendingContinue(m_pMultipleWnd);
        else
            windows->SendCurrentChoice(m_pMultipleWnd);
        return;
    }
    --m_nDeferred;
    // Slot 0 is copied out before slot 1 moves over it. PlayBounceEffect gets the local copy, so
    // the queue is already in order while it runs.
    BYTE first[kDeferredSize];
    std::memcpy(first, m_deferred[0], kDeferredSize);
    std::memcpy(m_deferred[0], m_deferred[1], kDeferredSize);
    PlayBounceEffect(reinterpret_cast<MsgHeader*>(first));
}

int CMainFrame::OnChatEvent(int nKind, int, ChatEvent* pEvent, int)
{
    if (!pEvent)
        return 0;
    // Kind 1 shows a balloon at the seat's screen position, and only when bit 0 of the flags is
    // set and there is text.
    if (nKind == 1) {
        if (!(pEvent->nFlags & 1) || !pEvent->pszText)
            return 0;
        const int p = GetScreenPos(pEvent->nSeat);
        CBalloonTip* tip = m_pSeatTips[p];
        if (!tip)
            return 0;
        char show[16], tail[16];
        std::snprintf(show, sizeof show, "ptShow%d", p);
        std::snprintf(tail, sizeof tail, "ptTail%d", p);
        CThemeManager& theme = GetMahJongApp()->m_themeMgr;
        const POINT a = theme.Point("MainWnd", show), t = theme.Point("MainWnd", tail);
        tip->ShowTip(pEvent->pszText, a.x, a.y, t.x, t.y, p == 2 ? 1 : 0);
    } else if (nKind == 2) {
        // For kind 2 the pointer is taken as a message record, and no ChatEvent field is read.
        SendGameMsg(reinterpret_cast<MsgHeader*>(pEvent));
    }
    return 0;
}

void CMainFrame::OnClose()
{
    CMahJongApp* app = GetMahJongApp();
    CMahJongSocket& sock = app->m_socket;
    if (!sock.m_bMayClose)
        return;
    // A close already requested leaves without asking the player through CanExit.
    if (sock.m_bCloseRequested) {
        sock.Leave();
        PostMessage(WM_CLOSE_WHEN_READY);
        return;
    }
    if (sock.m_hSocket == INVALID_SOCKET || sock.m_bQuitConfirmed) {
        PostMessage(WM_CLOSE_WHEN_READY);
        return;
    }
    // Its boxes, its dialog and the leave's request all wait in modal loops.
    const CFrameGuard guard = Guard();
    // The guard must be tested after CanExit returns, since the window can be destroyed while its
    // loops run; then no member may be used.
    if (!app->CanExit() || !guard.IsAlive())
        return;
    sock.Leave();
    PostMessage(WM_CLOSE_WHEN_READY);
}

LRESULT CMainFrame::OnCloseWhenReady(WPARAM, LPARAM)
{
    // A dialog, box or menu still runs its loop over the table and returns into it: the window
    // goes once the loop has returned.
    if (!CModalRun::IsAnyRunning() && m_chat.CanClose()) {
        CFrameWnd::OnClose();
        return 1;
    }
    // Asked again after a pause of its own: a message that posts itself again would starve
    // painting, timers and input.
    SetTimer(TIMER_CLOSE_POLL, kClosePollMs, nullptr);
    return 1;
}
