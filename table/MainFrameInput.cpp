// The table window's mouse: the seven mouse kinds and their handlers, the three input modes
// (normal play, meld choice, call choice), the answers they send, and the end of every action
// prompt. Values the render thread reads while drawing (plates, the call mode, the raised tile)
// change only under the animation table's lock.
#include "host/user/button.h"
#include "platform/LogFile.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "table/PtInRectIncl.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The key is built from the screen position, not the seat: position 2 reads "rcAvatar2" from the
// theme's "MainWnd" section. Callers holding a seat must convert it with GetScreenPos first.
RECT AvatarRect(int nPos)
{
    char key[32];
    std::snprintf(key, sizeof key, "rcAvatar%d", nPos);
    return GetMahJongApp()->m_themeMgr.Rect("MainWnd", key);
}

// A null pointer or a window not yet created counts as hidden, so callers need no checks of their
// own.
BOOL IsShown(CWnd* pWnd) { return pWnd && pWnd->m_hWnd && pWnd->IsWindowVisible(); }

} // namespace

// --- Handlers and dispatch ------------------------------------------------------------------------

void CMainFrame::SetMouseHandler(MouseHandler pfn, int nKinds)
{
    // Bit i of nKinds fills slot i, and slots whose bit is clear keep their old handler. Switching
    // modes with MOUSE_MOVE | MOUSE_LDOWN therefore leaves an earlier right-button handler in
    // place.
    for (int i = 0; i < 7; ++i)
        if (nKinds & (1 << i))
            m_mouseHandlers[i] = pfn;
}

int CMainFrame::DispatchMouse(int nKind, UINT nFlags, int x, int y)
{
    // Only the lowest set bit is served. The handler receives that single bit, which is why the
    // handlers can compare nKind with == instead of masking it.
    for (int i = 0; i < 7; ++i)
        if (nKind & (1 << i)) {
            if (!m_mouseHandlers[i])
                return 0;
            (this->*m_mouseHandlers[i])(1 << i, nFlags, x, y);
            return 1;
        }
    return 0;
}

void CMainFrame::OnMouseMove(UINT nFlags, CPoint point)
{
    // While an item of kind 1 waits for its target, the avatar under the cursor is marked. Marks
    // are indexed by screen position and players by seat, so the two indexes must not be swapped.
    if (m_pItem && m_pGame && m_pItem->IsSelecting() && m_pItem->GetCurrentKind() == 1) {
        for (int s = 0; s < 4 && s < m_pGame->GetPlayerCount(); ++s) {
            const int p = GetScreenPos(s);
            const BOOL bIn = PtInRectIncl(point.x, point.y, AvatarRect(p));
            // Only a change of state goes further, so moving about inside one avatar costs no
            // redraw.
            if (bIn == (m_aSeatMarked[p] != 0))
                continue;
            m_aSeatMarked[p] = bIn ? 1 : 0;
            if (CMahjongClientPlayer* player = m_pGame->GetClientPlayer(s))
                player->SetPanelAlpha(bIn ? 0 : 1, 1);
            RedrawTable(LAYER_BACKGROUND);
            // One change is handled per move. If the cursor jumps from seat 0's avatar to seat
            // 2's, this move unmarks seat 0 and the next one marks seat 2.
            break;
        }
    }
    DispatchMouse(MOUSE_MOVE, nFlags, point.x, point.y);
    CFrameWnd::OnMouseMove(nFlags, point);
}

void CMainFrame::OnLButtonDown(UINT nFlags, CPoint point)
{
    DispatchMouse(MOUSE_LDOWN, nFlags, point.x, point.y);
    CFrameWnd::OnLButtonDown(nFlags, point);
}

void CMainFrame::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    DispatchMouse(MOUSE_LDBLCLK, nFlags, point.x, point.y);
    CFrameWnd::OnLButtonDblClk(nFlags, point);
}

void CMainFrame::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_pItemYesno || !m_pItemMopai)
        return;
    // While an item is being aimed or an item prompt is open, the release belongs to the item
    // window alone: neither the mode handler nor the frame window sees it.
    if ((m_pItem && m_pItem->IsSelecting()) || IsShown(m_pItemYesno) || IsShown(m_pItemMopai)) {
        if (m_pItem)
            m_pItem->OnTableClick(point);
        return;
    }
    DispatchMouse(MOUSE_LUP, nFlags, point.x, point.y);
    CFrameWnd::OnLButtonUp(nFlags, point);
}

void CMainFrame::OnRButtonDown(UINT nFlags, CPoint point)
{
    DispatchMouse(MOUSE_RDOWN, nFlags, point.x, point.y);
    // A right click passes.
    CSkinButton& pass = m_buttons[BTN_PASS];
    if (pass.m_hWnd && pass.IsWindowVisible() && pass.IsWindowEnabled())
        OnBtnPass();
    CFrameWnd::OnRButtonDown(nFlags, point);
}

void CMainFrame::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (!m_pItemYesno)
        return;
    // A right click closes one thing at a time, in this order: the yes/no prompt, the item
    // selection, the exchange window. Each return uses up the click, so the mode handler gets it
    // only when none of the three is open.
    if (IsShown(m_pItemYesno)) {
        GetGameWindows()->Dismiss(GAMEWND_ITEM_YESNO, m_pItemYesno);
        return;
    }
    if (m_pItem && m_pItem->IsSelecting()) {
        if (m_pItem->GetCurrentKind() == 1 && m_pGame) {
            for (int s = 0; s < 4 && s < m_pGame->GetPlayerCount(); ++s) {
                const int p = GetScreenPos(s);
                if (!PtInRectIncl(point.x, point.y, AvatarRect(p)))
                    continue;
                // The mark goes before the selection is cancelled. Once IsSelecting is false,
                // OnMouseMove no longer looks at the avatars and would leave this one marked.
                m_aSeatMarked[p] = 0;
                if (CMahjongClientPlayer* player = m_pGame->GetClientPlayer(s))
                    player->SetPanelAlpha(1, 1);
                RedrawTable(LAYER_BACKGROUND);
                break;
            }
        }
        m_pItem->CancelSelection(point);
        return;
    }
    if (IsShown(m_pExchangeWnd)) {
        m_pExchangeWnd->ShowWindow(SW_HIDE);
        return;
    }
    DispatchMouse(MOUSE_RUP, nFlags, point.x, point.y);
    CFrameWnd::OnRButtonUp(nFlags, point);
}

// Ctrl with a right double click asks the server for the table again.
void CMainFrame::OnRButtonDblClk(UINT nFlags, CPoint point)
{
    if (nFlags & MK_CONTROL) {
        // An exception during the resync is logged and goes no further, so the double click still
        // reaches the mode handler and the frame window below.
        try {
            // During the own turn the hand is left as it lies; otherwise it is laid out again
            // before the server is asked.
            if (m_pGame && !(m_pGame->m_nRequestFlags & ACTION_TURN))
                if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer())
                    own->LayOutHand(FALSE, TRUE);
            CMahJongSocket& sock = GetMahJongApp()->m_socket;
            if (sock.IsDispatching()) {
                sock.SuspendDispatch();
                sock.ResumeDispatch();
            }
            CGameFrame resync = EncodeResync();
            sock.Request(resync.GetFrame(), nullptr, 0);
            RedrawTable(LAYER_BACKGROUND);
        } catch (...) {
            theLog.Printf("[exception]CMainFrame::OnRButtonDblClk");
        }
    }
    DispatchMouse(MOUSE_RDBLCLK, nFlags, point.x, point.y);
    CFrameWnd::OnRButtonDblClk(nFlags, point);
}

// --- The three modes ------------------------------------------------------------------------------

void CMainFrame::OnTableMouse(int nKind, UINT, int x, int y)
{
    if (!IsForeground() || IsOnlooker() || !m_pGame)
        return;
    CMahjongClientPlayer* own = m_pGame->GetOwnPlayer();
    if (!own)
        return;
    const POINT pt { x, y };
    if (nKind == MOUSE_MOVE) {
        CMahjongClientTile* t = own->HitTestHand(&pt);
        // This also covers null against null, so moves away from the hand take no lock.
        if (t == m_pHotTile)
            return;
        CAnimLock lock(m_view.GetAnimationTable());
        // The two tiles are known to differ here, so lowering the old one cannot undo the raising
        // of the new one.
        if (t)
            t->Lift(TRUE);
        if (m_pHotTile)
            m_pHotTile->Lift(FALSE);
        m_pHotTile = t;
    } else if (nKind == MOUSE_LDOWN) {
        if (!m_pItemYesno || !m_pItemMopai || (m_pItem && m_pItem->IsSelecting()) || IsShown(m_pItemYesno)
            || IsShown(m_pItemMopai))
            return;
        // The tile is looked up again at the point of the press instead of taken from m_pHotTile.
        // A press beside the hand gives null, which SendDiscard refuses, as it does any press
        // outside the own turn.
        SendDiscard(own->HitTestHand(&pt));
    }
}

void CMainFrame::OnTableMouseMeld(int nKind, UINT nFlags, int x, int y)
{
    if (!IsForeground() || IsOnlooker() || !m_pGame)
        return;
    // The hand stays playable while the plates of the own turn are shown.
    if (m_pGame->m_nRequestFlags & ACTION_TURN)
        OnTableMouse(nKind, nFlags, x, y);
    if (nKind == MOUSE_LDOWN) {
        // When the press above has just discarded a tile, SendDiscard has ended the prompt and
        // ClearPlates has reset m_nHoverPlate, so the same press cannot also choose a meld.
        if (m_nHoverPlate != PLATE_NONE)
            ChooseMeld(m_nHoverPlate);
        return;
    }
    if (nKind != MOUSE_MOVE)
        return;
    const POINT pt { x, y };
    int nHover = PLATE_NONE;
    // The loop does not stop at the first hit: where plates overlap, the highest index wins.
    for (int i = 0; i < kPlates; ++i)
        if (m_pPlates[i] && m_pPlates[i]->HitTest(&pt))
            nHover = i;
    if (nHover == m_nHoverPlate)
        return;
    {
        CAnimLock lock(m_view.GetAnimationTable());
        m_nHoverPlate = nHover;
    }
    // The hand follows the plate: the tiles of the plate under the cursor are selected, and a null
    // list selects the whole hand again when the cursor leaves the plates.
    if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer()) {
        if (nHover != PLATE_NONE) {
            int codes[4] = {};
            const int n = m_pPlates[nHover]->GetTiles(codes);
            own->SelectByCodes(codes, n);
        } else {
            own->SelectByCodes(nullptr, 0);
        }
    }
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnTableMouseCall(int nKind, UINT, int x, int y)
{
    if (!IsForeground() || IsOnlooker() || !m_pGame)
        return;
    CMahjongClientPlayer* own = m_pGame->GetOwnPlayer();
    if (!own)
        return;
    const POINT pt { x, y };
    if (nKind == MOUSE_MOVE) {
        CMahjongClientTile* t = own->HitTestHand(&pt);
        if (t == m_pHotTile)
            return;
        BOOL bRaised = FALSE;
        {
            CAnimLock lock(m_view.GetAnimationTable());
            if (m_pHotTile)
                m_pHotTile->Lift(FALSE);
            m_pHotTile = nullptr;
            // Only a selectable tile is raised, so in this mode a non-null m_pHotTile is a tile
            // the player may call with. Over any other tile the pointer stays null and the press
            // below does nothing.
            if (t && t->m_bSelectable) {
                t->Lift(TRUE);
                m_pHotTile = t;
                bRaised = TRUE;
            }
        }
        if (bRaised)
            RedrawTable(LAYER_OVERLAY);
    } else if (nKind == MOUSE_LDOWN) {
        if (!m_pHotTile || !m_pItemYesno || !m_pItemMopai)
            return;
        IGameWindows* windows = GetGameWindows();
        if (IsShown(m_pItemMopai))
            windows->Dismiss(GAMEWND_ITEM_MOPAI, m_pItemMopai);
        if (IsShown(m_pItemYesno))
            windows->Dismiss(GAMEWND_ITEM_YESNO, m_pItemYesno);
        int o1 = 0, o2 = 0;
        // The options and the raised tile's code are read into the frame before SendAction,
        // because EndActionPrompt closes the call setup and sets m_pHotTile to null.
        windows->GetCallSetupOptions(m_pCallSetup, &o1, &o2);
        CGameFrame call = EncodeCall(GetOwnSeat(), m_pGame->m_nRequestId, m_pHotTile->m_nCode, o1, o2);
        SendAction(call.GetFrame());
        own->ClearTileMarks();
        ShowPrompt(nullptr, 0, 0, 0);
        RedrawTable(LAYER_OVERLAY);
    } else if (nKind == MOUSE_RDOWN) {
        // This handler stays in the right-button slot after call choice ends, since the other
        // modes replace only the move and left-button slots. Without the test, a later right click
        // would open call choice again.
        if (m_bCallMode)
            OnBtnCall();
    }
}

void CMainFrame::OnBtnCall()
{
    if (!m_pGame)
        return;
    // No request is waiting for an answer, so the button is a leftover and is only hidden.
    if (m_pGame->m_nRequestId == 0) {
        ShowButton(BTN_CALL, FALSE);
        return;
    }
    IGameWindows* windows = GetGameWindows();
    if (!(m_pGame->m_nRequestFlags & ACTION_TURN)) {
        // A call on another seat's discard comes without a discard of its own.
        int o1 = 0, o2 = 0;
        windows->GetCallSetupOptions(m_pCallSetup, &o1, &o2);
        CGameFrame call = EncodeCall(GetOwnSeat(), m_pGame->m_nRequestId, 0, o1, o2);
        SendAction(call.GetFrame());
        return;
    }
    CMahjongClientPlayer* own = m_pGame->GetOwnPlayer();
    // During the own turn the button is a toggle: the first press enters call choice, the second
    // leaves it without sending anything.
    if (!m_bCallMode) {
        {
            CAnimLock lock(m_view.GetAnimationTable());
            m_bCallMode = 1;
        }
        SetCallButtonCells(TRUE);
        // What call choice hides comes back as it was when it is left.
        m_bCallHidWin = m_buttons[BTN_WIN].m_hWnd && m_buttons[BTN_WIN].IsWindowVisible();
        m_bCallHidPass = m_buttons[BTN_PASS].m_hWnd && m_buttons[BTN_PASS].IsWindowVisible();
        ShowButton(BTN_WIN, FALSE);
        ShowButton(BTN_PASS, FALSE);
        SetMouseHandler(&CMainFrame::OnTableMouseCall, MOUSE_MOVE | MOUSE_LDOWN | MOUSE_RDOWN);
        // FALSE keeps the call mode that was set a few lines above. The raised tile is dropped
        // because it was raised without regard to whether it can be called with.
        DropHotTile(FALSE);
        ShowCallSetup(TRUE);
        // Without this option the selection is not narrowed here, and the player may try any tile
        // that is selectable already.
        if (m_pGame->GetOptions() & GAMEOPT_JUDGE_READY) {
            if (m_pGame->m_nWinResult != 0)
                m_pGame->GetCallReadyInfo();
            m_pGame->CountOwnHandKinds();
            std::vector<int> codes;
            {
                // The call panel reads the list on the render thread.
                CAnimLock lock(m_view.GetAnimationTable());
                for (ReadyInfo& r : m_pGame->m_vReadyInfo) {
                    // The count is clamped first because it bounds the sort. Sorting comes before
                    // the cut to kCallTiles so that the highest totals survive: 2, 8, 5 becomes 8,
                    // 5, 2, and equal totals keep their order.
                    r.count = std::clamp(r.count, 0, static_cast<int>(KIND_COUNT));
                    std::stable_sort(r.wins, r.wins + r.count,
                        [](const ReadyWin& a, const ReadyWin& b) { return a.fanTotal > b.fanTotal; });
                    r.count = std::min(r.count, kCallTiles);
                    // An entry with this code names no tile to select: three entries of which one
                    // carries it give two codes.
                    if (r.discardCode != 0xCCCC)
                        codes.push_back(r.discardCode);
                }
            }
            // An empty list leaves no tile to call with (a null list would select them all).
            static const int kNoCode = 0;
            if (own)
                own->SelectByCodes(codes.empty() ? &kNoCode : codes.data(), static_cast<int>(codes.size()));
        }
        if (IsShown(m_pItemYesno))
            windows->Dismiss(GAMEWND_ITEM_YESNO, m_pItemYesno);
        // The yes/no prompt is dismissed, but this one stays open with its OK disabled until call
        // choice is left.
        if (IsShown(m_pItemMopai))
            windows->EnableItemOk(GAMEWND_ITEM_MOPAI, m_pItemMopai, FALSE);
    } else {
        {
            CAnimLock lock(m_view.GetAnimationTable());
            m_bCallMode = 0;
        }
        SetCallButtonCells(FALSE);
        if (m_bCallHidWin)
            ShowButton(BTN_WIN, TRUE);
        if (m_bCallHidPass)
            ShowButton(BTN_PASS, TRUE);
        m_bCallHidWin = m_bCallHidPass = FALSE;
        // With plates still on the table the player returns to meld choice, otherwise to normal
        // play.
        SetMouseHandler(
            m_nPlates ? &CMainFrame::OnTableMouseMeld : &CMainFrame::OnTableMouse, MOUSE_MOVE | MOUSE_LDOWN);
        if (own)
            own->SelectByCodes(nullptr, 0);
        ShowCallSetup(FALSE);
        if (IsShown(m_pItemYesno))
            windows->EnableItemOk(GAMEWND_ITEM_YESNO, m_pItemYesno, TRUE);
        if (IsShown(m_pItemMopai))
            windows->EnableItemOk(GAMEWND_ITEM_MOPAI, m_pItemMopai, TRUE);
    }
    RedrawTable(LAYER_OVERLAY);
}

// --- Answers --------------------------------------------------------------------------------------

int CMainFrame::SendDiscard(CMahJongTile* pTile)
{
    // A discard is an answer to the own turn only; a null tile or a request without ACTION_TURN
    // sends nothing and leaves the prompt standing.
    if (!pTile || !m_pGame || !(m_pGame->m_nRequestFlags & ACTION_TURN))
        return 0;
    // The request id goes into the frame before SendAction resets the action state.
    CGameFrame discard = EncodeDiscard(GetOwnSeat(), m_pGame->m_nRequestId, pTile->m_nCode);
    if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer())
        own->ClearTileMarks();
    ShowPrompt(nullptr, 0, 0, 0);
    // The hand changes when the server's discard comes back.
    return SendAction(discard.GetFrame());
}

void CMainFrame::ChooseMeld(int nPlate)
{
    StopCountdown();
    if (!m_pItemYesno || !m_pItemMopai)
        return;
    IGameWindows* windows = GetGameWindows();
    if (IsShown(m_pItemYesno))
        windows->Dismiss(GAMEWND_ITEM_YESNO, m_pItemYesno);
    if (IsShown(m_pItemMopai))
        windows->Dismiss(GAMEWND_ITEM_MOPAI, m_pItemMopai);
    // The boxes outlive a prompt, so a non-null box is not enough: the index must also be below
    // m_nPlates, which ClearPlates sets to 0. By now the countdown has stopped and the item
    // prompts are gone even if the plate is refused.
    if (!m_pGame || nPlate < 0 || nPlate >= kPlates || !m_pPlates[nPlate] || nPlate >= m_nPlates) {
        theLog.Printf("【CMainFrame::ChooseMeld】no plate %d of %d", nPlate, m_nPlates);
        return;
    }
    CMeldChoiceBox* plate = m_pPlates[nPlate];
    int codes[4] = {};
    plate->GetTiles(codes);
    const int nSeat = GetOwnSeat(), nId = m_pGame->m_nRequestId;
    // The kong frame is only a starting value; both branches below assign the real record.
    CGameFrame meld(GAMEMSG_KONG);
    if (plate->m_nKind == MELD_CHOW || plate->m_nKind == MELD_PUNG) {
        // The claimed code comes from the table's last discard, not from the plate, and is 0 when
        // there is none.
        const int nClaimed = m_pGame->m_pLastDiscard ? m_pGame->m_pLastDiscard->m_nCode : 0;
        meld = EncodeMeld(plate->m_nKind == MELD_CHOW ? GAMEMSG_CHOW : GAMEMSG_PUNG, nSeat, nId, nClaimed, codes);
    } else {
        if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer())
            own->ClearTileMarks();
        // By the meld's type: an exposed kong during the own turn is an added one.
        int nKind = 0;
        // A concealed kong is 1 even during the own turn, so it is tested first. Any other kong is
        // 2 during the own turn and 0 when it claims another seat's discard.
        if (plate->m_nKind == MELD_CONCEALED_KONG)
            nKind = 1;
        else if (m_pGame->m_nRequestFlags & ACTION_TURN)
            nKind = 2;
        meld = EncodeKong(nSeat, nId, codes[0], nKind, codes);
    }
    SendAction(meld.GetFrame());
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::ClearPlates()
{
    // The boxes are hidden and kept for the next prompt. Hover and count change under the same
    // lock, so the render thread cannot see a hover on a plate that is already gone.
    CAnimLock lock(m_view.GetAnimationTable());
    for (CMeldChoiceBox* p : m_pPlates)
        if (p)
            p->SetVisible(FALSE);
    m_nHoverPlate = PLATE_NONE;
    m_nPlates = 0;
}

void CMainFrame::DropHotTile(BOOL bLeaveCallMode)
{
    // The tile is lowered before the pointer is forgotten, or it would stay raised with nothing
    // left to lower it. The call mode changes under the same lock, so a frame shows both or
    // neither.
    CAnimLock lock(m_view.GetAnimationTable());
    if (m_pHotTile)
        m_pHotTile->Lift(FALSE);
    m_pHotTile = nullptr;
    if (bLeaveCallMode)
        m_bCallMode = 0;
}

// With bWhole the prompt ends as after an answer: raised tile, call mode, call setup and hand
// selection are all undone. Without it those four stay, and only the countdown, plates, buttons,
// mouse handlers and action state are reset.
void CMainFrame::EndActionPrompt(BOOL bWhole)
{
    StopCountdown();
    ClearPlates();
    if (bWhole) {
        DropHotTile(TRUE);
        ShowCallSetup(FALSE);
    }
    ShowButton(BTN_WIN, FALSE);
    ShowButton(BTN_PASS, FALSE);
    if (bWhole)
        SetCallButtonCells(FALSE);
    ShowButton(BTN_CALL, FALSE);
    // An onlooker's ShowButton leaves these alone.
    for (int i : { BTN_PASS, BTN_WIN, BTN_CALL })
        if (m_buttons[i].m_hWnd)
            m_buttons[i].ShowWindow(SW_HIDE);
    // The buttons belonged to the prompt that has ended; leaving call choice later must not bring
    // them back.
    m_bCallHidWin = m_bCallHidPass = FALSE;
    if (bWhole && m_pGame)
        if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer())
            own->SelectByCodes(nullptr, 0);
    SetMouseHandler(&CMainFrame::OnTableMouse, MOUSE_MOVE | MOUSE_LDOWN);
    // This comes last and drops the request's state, so whatever an answer needs from the request
    // must be read before this method is called.
    if (m_pGame)
        m_pGame->ResetActionState();
}

int CMainFrame::SendAction(MsgHeader* pRecord)
{
    // The prompt ends before the record is sent, whether or not the sending succeeds. The record
    // must be complete by then, and the caller's frame must live until this returns.
    EndActionPrompt(TRUE);
    return SendGameMsg(pRecord);
}

void CMainFrame::ClearActionPrompt() { EndActionPrompt(FALSE); }

void CMainFrame::SetHandDim(int nSeat, int nValue)
{
    const int p = GetScreenPos(nSeat);
    // Clearing the mark keeps OnMouseMove in step with the new alpha: if the cursor is over the
    // avatar during a selection, the next move marks it afresh.
    if (p >= 0 && p < 4)
        m_aSeatMarked[p] = 0;
    if (CMahjongClientPlayer* player = m_pGame ? m_pGame->GetClientPlayer(nSeat) : nullptr)
        player->SetPanelAlpha(nValue, 1);
    RedrawTable(LAYER_BACKGROUND);
}
