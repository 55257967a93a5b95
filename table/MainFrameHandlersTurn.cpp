// The handlers of the messages that move a hand forward: shuffle, deal, wild tile, action
// request, and every seat's flower, discard, draw, ready declaration, chow, pung and kong.
//
// The game object checks that a move fits the table (the seat holds the tiles, the lists have
// room); the handlers check what it takes on trust: every seat is one of the table's and every
// code a tile's, so that a bad record changes nothing and no known hand gets a blank tile.
#include "platform/LogFile.h"
#include "rules/MahJongTile.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kUnattendedBits = 0x04 | 0x20 | 0x40;
constexpr int kBadgeMs = 1000;
constexpr UINT kCallDiscardDelayMs = 500;

enum {
    ACTION_VOICE_CHOW = 1,
    ACTION_VOICE_PUNG = 2,
    ACTION_VOICE_KONG = 4,
    ACTION_VOICE_CALL = 8,
    ACTION_VOICE_FLOWER = 64,
    BADGE_CHOW = 1,
    BADGE_PUNG = 2,
    BADGE_KONG = 3,
};

BOOL IsCode(int nCode) { return CMahJongTile::DecodeCode(nCode, nullptr, nullptr) != 0; }

// m_pLastDiscard keeps the rules' tile.
CMahjongClientTile* ClientTile(void* p) { return dynamic_cast<CMahjongClientTile*>(static_cast<CMahJongTile*>(p)); }

} // namespace

CMahjongClientPlayer* CMainFrame::SeatPlayer(int nSeat, const char* pszHandler)
{
    CMahjongClientPlayer* p
        = m_pGame && nSeat >= 0 && nSeat < m_pGame->GetPlayerCount() ? m_pGame->GetClientPlayer(nSeat) : nullptr;
    if (!p)
        theLog.Printf("【CMainFrame::%s】seat %d is not a seat of the table: record dropped", pszHandler, nSeat);
    return p;
}

// The game object takes the last discard for a claim whatever code the record names.
BOOL CMainFrame::IsLastDiscard(int nCode, const char* pszHandler)
{
    const CMahJongTile* pLast = m_pGame->m_pLastDiscard;
    if (pLast && pLast->IsCode(nCode))
        return TRUE;
    theLog.Printf("【CMainFrame::%s】claimed tile 0x%X is not the last discard (0x%X): dropped", pszHandler,
        unsigned(nCode), pLast ? unsigned(pLast->m_nCode) : 0u);
    return FALSE;
}

int CMainFrame::PlaySeatVoice(CMahJongPlayer* pPlayer, int nKind, int nId)
{
    return pPlayer ? PlaySoundFx(nKind, nId, pPlayer->m_nVoiceVariant, pPlayer->m_nVoiceSet, 0) : 0;
}

void CMainFrame::OnShuffle(MsgHeader* pRecord)
{
    // Checked before the table is cleared for it.
    ShuffleRecord rec {};
    if (!m_pGame->CheckShuffle(pRecord, &rec))
        return;
    m_pGame->Reset();
    {
        CAnimLock lock(m_view.GetAnimationTable());
        m_pHotTile = nullptr;
    }
    m_pGame->StartShuffle(pRecord);
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnDeal(MsgHeader* pRecord)
{
    DealRecord rec {};
    BOOL bOk = DecodeDeal(CGameRecord(pRecord), &rec);
    // An onlooker of a hidden hand gets no codes: 0 stands for a face-down tile.
    for (int i = 0; bOk && i < rec.nCount; ++i)
        bOk = rec.anCode[i] == 0 || IsCode(rec.anCode[i]);
    if (!bOk) {
        theLog.Printf("【CMainFrame::OnDeal】a deal record with bad codes or of the wrong length: dropped");
        return;
    }
    m_pGame->StartDeal(pRecord);
}

void CMainFrame::OnWildTile(MsgHeader* pRecord)
{
    if (m_pGame->ShowWildTile(pRecord))
        RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnActionRequest(MsgHeader* pRecord)
{
    ActionRequestRecord req {};
    if (!DecodeActionRequest(CGameRecord(pRecord), &req)) {
        theLog.Printf("【CMainFrame::OnActionRequest】a short action request: dropped");
        return;
    }
    CMahjongClientPlayer* p = SeatPlayer(req.nSeat, "OnActionRequest");
    if (!p)
        return;
    CMahJongApp* app = GetMahJongApp();
    const BOOL bOwn = req.nSeat == CMahJongApp::GetOwnSeat();
    // The server answers for an own seat that is away unless the player handed it to auto-play.
    if (bOwn && (p->m_nStateBits & kUnattendedBits) && !p->IsAutoPlay())
        return;
    if (req.nSeconds > 0) {
        if (app->m_bWatcher && !(req.nFlags & ACTION_TURN))
            StartWaitMark(-1);
        else
            StartCountdown(GetScreenPos(req.nSeat), req.nSeconds);
    }
    if (m_pGame->OnActionRequest(pRecord))
        return;
    if (bOwn && !app->m_bWatcher && p->m_nReadyState != 1 && p->m_nReadyState != 2 && p->IsAutoPlay())
        AutoAnswer();
}

void CMainFrame::OnFlower(MsgHeader* pRecord)
{
    FlowerMove m {};
    if (!DecodeFlowerMove(pRecord, CGameRecord(pRecord).GetFrameSize(), &m) || !IsCode(m.nCode)) {
        theLog.Printf("【CMainFrame::OnFlower】a short flower record or a bad code (0x%X): dropped", unsigned(m.nCode));
        return;
    }
    CMahjongClientPlayer* p = SeatPlayer(m.nSeat, "OnFlower");
    if (!p)
        return;
    CMahJongTile* pTile = m_pGame->ApplyFlower(pRecord, CGameRecord(pRecord).GetFrameSize());
    if (!pTile)
        return;
    PlaySeatVoice(p, SOUNDKIND_ACTION, ACTION_VOICE_FLOWER);
    if (!p->m_bHandKnown)
        m_pGame->CountSeenTile(pTile);
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnDiscard(MsgHeader* pRecord)
{
    const size_t nSize = CGameRecord(pRecord).GetFrameSize();
    DiscardMove m {};
    if (!DecodeDiscardMove(pRecord, nSize, &m) || !IsCode(m.nCode)) {
        theLog.Printf(
            "【CMainFrame::OnDiscard】a short discard record or a bad code (0x%X): dropped", unsigned(m.nCode));
        return;
    }
    CMahjongClientPlayer* p = SeatPlayer(m.nSeat, "OnDiscard");
    if (!p)
        return;
    // The record is the socket's: the own discard's mark is cleared in a copy.
    const BYTE* pBytes = reinterpret_cast<const BYTE*>(pRecord);
    std::vector<BYTE> frame(pBytes, pBytes + nSize);
    if (m.nSeat == CMahJongApp::GetOwnSeat()) {
        if (GetMahJongApp()->m_bWatcher)
            StopCountdown();
        m.nFlag = 0;
        PutInt32(frame.data() + MOVE_FRAME_HEADER + 12, 0);
    } else if (CMahjongClientPlayer* own = m_pGame->GetOwnPlayer()) {
        // The raised tile goes down with the rest: the pointer goes with it, or the tile would
        // stay down under the cursor.
        CAnimLock lock(m_view.GetAnimationTable());
        if (own->ResetHandSlots())
            m_pHotTile = nullptr;
    }
    CMahJongTile* pTile = m_pGame->ApplyDiscard(frame.data(), frame.size());
    if (!pTile)
        return;
    if (CMahjongClientTile* pLast = ClientTile(m_pLastDiscard)) {
        CAnimLock lock(m_view.GetAnimationTable()); // the mark is drawn by the render thread
        pLast->m_nMark = 0;
    }
    m_pLastDiscard = nullptr;
    if (m.nFlag)
        m_pLastDiscard = pTile;
    else
        PlaySeatVoice(p, SOUNDKIND_TILE, pTile->m_nCode);
    m_pGame->ShowLastDiscard(m.nSeat, pTile->m_nCode, m.nFlag);
    if (!p->m_bHandKnown)
        m_pGame->CountSeenTile(pTile);
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnDrawTile(MsgHeader* pRecord)
{
    const size_t nSize = CGameRecord(pRecord).GetFrameSize();
    DrawMove m {};
    if (!DecodeDrawMove(pRecord, nSize, &m)) {
        theLog.Printf("【CMainFrame::OnDrawTile】a short draw record: dropped");
        return;
    }
    CMahjongClientPlayer* p = SeatPlayer(m.nSeat, "OnDrawTile");
    if (!p)
        return;
    // Only a hidden hand draws a tile without a face.
    if (!(IsCode(m.nCode) || (m.nCode == 0 && !p->m_bHandKnown))) {
        theLog.Printf("【CMainFrame::OnDrawTile】seat %d draws a bad code (0x%X): dropped", m.nSeat, unsigned(m.nCode));
        return;
    }
    CMahJongTile* pTile = m_pGame->ApplyDraw(pRecord, nSize);
    if (!pTile)
        return;
    if (p->m_bHandKnown)
        m_pGame->CountSeenTile(pTile);
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnCall(MsgHeader* pRecord)
{
    CallRecord rec {};
    if (!DecodeCall(CGameRecord(pRecord), &rec) || (rec.nReadyState != 1 && rec.nReadyState != 2)
        || !(rec.nDiscardCode == 0 || IsCode(rec.nDiscardCode))) {
        theLog.Printf("【CMainFrame::OnCall】a short declaration, ready state %d or discard 0x%X: dropped",
            rec.nReadyState, unsigned(rec.nDiscardCode));
        return;
    }
    CMahjongClientPlayer* p = SeatPlayer(rec.nSeat, "OnCall");
    if (!p)
        return;
    p->SetReadyState(rec.nReadyState, rec.bSelfDrawOnly, rec.bKongAllowed);
    const int nPlayed = PlaySeatVoice(p, SOUNDKIND_ACTION, ACTION_VOICE_CALL);
    CGameFrame discard(MSG_MOVE_DISCARD);
    discard.PutInt(rec.nSeat);
    discard.PutInt(0);
    discard.PutInt(rec.nDiscardCode);
    discard.PutInt(rec.nMark);
    m_nCallSeat = rec.nSeat;
    m_bCallDiscard = rec.nDiscardCode != 0;
    std::memcpy(m_callDiscard, discard.GetBytes(), sizeof m_callDiscard);
    static_assert(sizeof m_callDiscard == MOVE_FRAME_HEADER + 16);
    if (m_bCallDiscard && nPlayed && !IsCatchingUp(static_cast<int>(kCallDiscardDelayMs))) {
        // The voice is heard before the tile falls; the table keeps working meanwhile.
        SetMessageFlow(0);
        SetTimer(TIMER_CALL_DISCARD, kCallDiscardDelayMs, nullptr);
        return;
    }
    FinishCall(FALSE);
}

void CMainFrame::FinishCall(BOOL bResume)
{
    KillTimer(TIMER_CALL_DISCARD);
    if (m_bCallDiscard && m_pGame) {
        m_bCallDiscard = 0;
        OnDiscard(reinterpret_cast<MsgHeader*>(m_callDiscard));
    }
    CMahjongClientPlayer* p = m_pGame ? SeatPlayer(m_nCallSeat, "OnCall") : nullptr;
    if (p) {
        CThemeManager* pTheme = GetTheme();
        const CartoonTiming& timing = pTheme->GetTiming(CARTOON_CALL);
        AnimParam a;
        a.z = 10;
        a.nPeriod = static_cast<UINT>(std::max(1, timing.nInterval));
        a.nFrames = static_cast<UINT>(std::max(1, timing.nLoops));
        a.nMode = ANIMMODE_REMOVE;
        a.nKind = ANIMKIND_CALL;
        a.nUser = m_nCallSeat;
        a.dwEventMask = ANIMEVT_REMOVE;
        a.pListener = this;
        StartAnimation(AddAnimation(&a));
        // The discards before the declaration are shaded.
        CPlayerListLock lock(p);
        for (int i = 0; i + 1 < p->m_nDiscardCount; ++i)
            if (CMahjongClientTile* t = p->GetDiscardTile(i))
                t->m_bSelectable = 0;
    }
    RedrawTable(LAYER_OVERLAY);
    // The voice's hold ends; a discard that flies holds the messages by its own pause.
    if (bResume)
        SetMessageFlow(1);
}

void CMainFrame::OnMeld(MsgHeader* pRecord, BOOL bPung)
{
    const char* pszHandler = bPung ? "OnPung" : "OnChow";
    const size_t nSize = CGameRecord(pRecord).GetFrameSize();
    ClaimMove m {};
    BOOL bOk = DecodeClaimMove(pRecord, nSize, &m) && IsCode(m.nClaimed);
    for (int i = 0; bOk && i < 3; ++i)
        bOk = IsCode(m.anCodes[i]);
    if (!bOk) {
        theLog.Printf("【CMainFrame::%s】a short meld record or a bad code: dropped", pszHandler);
        return;
    }
    CMahjongClientPlayer* p = SeatPlayer(m.nSeat, pszHandler);
    if (!p || !IsLastDiscard(m.nClaimed, pszHandler))
        return;
    CMahJongTile* pClaimed = bPung ? m_pGame->ApplyPung(pRecord, nSize) : m_pGame->ApplyChow(pRecord, nSize);
    if (!pClaimed)
        return;
    ShowActionBadge(m.nSeat, bPung ? BADGE_PUNG : BADGE_CHOW, kBadgeMs);
    PlaySeatVoice(p, SOUNDKIND_ACTION, bPung ? ACTION_VOICE_PUNG : ACTION_VOICE_CHOW);
    if (!p->m_bHandKnown) {
        const int nMeld = p->GetMeldCount() - 1;
        for (int i = 0; i < 3; ++i) {
            CMahjongClientTile* t = p->GetMeldTile(nMeld, i);
            if (t && t != pClaimed)
                m_pGame->CountSeenTile(t);
        }
    }
    RedrawTable(LAYER_OVERLAY);
}

void CMainFrame::OnChow(MsgHeader* pRecord) { OnMeld(pRecord, FALSE); }

void CMainFrame::OnPung(MsgHeader* pRecord) { OnMeld(pRecord, TRUE); }

void CMainFrame::OnKong(MsgHeader* pRecord)
{
    const size_t nSize = CGameRecord(pRecord).GetFrameSize();
    KongMove m {};
    if (!DecodeKongMove(pRecord, nSize, &m) || !IsCode(m.nCode)) {
        theLog.Printf("【CMainFrame::OnKong】a short kong record or a bad code (0x%X): dropped", unsigned(m.nCode));
        return;
    }
    CMahjongClientPlayer* p = SeatPlayer(m.nSeat, "OnKong");
    if (!p)
        return;
    const BOOL bAdded = (m.nFlags & KONG_FLAG_ADDED) != 0;
    const BOOL bConcealed = !bAdded && (m.nFlags & KONG_FLAG_CONCEALED);
    // An added kong reads only the kong code; a hidden hand's concealed kong may hide its faces.
    BOOL bOk = TRUE;
    for (int i = 0; !bAdded && bOk && i < 4; ++i)
        bOk = IsCode(m.anCodes[i]) || (bConcealed && m.anCodes[i] == 0 && !p->m_bHandKnown);
    if (!bOk) {
        theLog.Printf("【CMainFrame::OnKong】seat %d melds a bad code: dropped", m.nSeat);
        return;
    }
    if (!bAdded && !bConcealed && !IsLastDiscard(m.nCode, "OnKong"))
        return;
    // Every kong the game object accepts sets its kong tile; a refused one leaves it null.
    CMahJongTile* pOldKong = m_pGame->m_pKongTile;
    m_pGame->m_pKongTile = nullptr;
    m_pGame->ApplyKong(pRecord, nSize);
    if (!m_pGame->m_pKongTile) {
        m_pGame->m_pKongTile = pOldKong;
        return;
    }
    ShowActionBadge(m.nSeat, BADGE_KONG, kBadgeMs);
    PlaySeatVoice(p, SOUNDKIND_ACTION, ACTION_VOICE_KONG);
    if (!p->m_bHandKnown && bConcealed) {
        const int nMeld = p->GetMeldCount() - 1;
        for (int i = 0; i < 4; ++i)
            m_pGame->CountSeenTile(p->GetMeldTile(nMeld, i));
    }
    RedrawTable(LAYER_OVERLAY);
}
