// The action request to the own seat and the own-win claim: what the own hand may do, asked of
// the judge and offered through the frame's buttons and plates, with the automatic answers of a
// seat that declared ready and the pass when nothing is possible.
#include "table/MahjongClientObj.h"

#include "platform/LogFile.h"
#include "table/GameMsgRecords.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/TableFrame.h"

#include <cstring>

namespace {

// Frame buttons by index (command id - 169).
enum { BUTTON_PASS = 1, BUTTON_WIN = 2, BUTTON_CALL = 10 };

// The two flags handed to the judge for a ready test on the seat's first turn, and for a request
// that holds nothing but the call in game type 2.
enum { WIN_FLAGS_READY_CHECK = WIN_READY_STATE_2 | WIN_READY };

// States 1 and 2 both count as a declared ready hand. State 3 does not count, and IsClaimAllowed
// refuses it a win.
BOOL IsDeclaredReady(const CMahJongPlayer* p) { return p->m_nReadyState == 1 || p->m_nReadyState == 2; }

// After a chow or pung the own turn comes without a current tile, which leaves the current tile's
// place empty: the judge reads a tile list without the gap.
void CloseCurrentTileGap(HandInfo* pHand)
{
    if (pHand->tiles[0].code != 0 || pHand->tileCount <= 0)
        return;
    // Places 1 and up move down by one, so the tile at place 1 becomes the first one, and the last
    // place is cleared because the move leaves a second copy there. tileCount stays as it was.
    std::memmove(&pHand->tiles[0], &pHand->tiles[1], sizeof(TileInfo) * (HAND_MAX_TILES - 1));
    std::memset(&pHand->tiles[HAND_MAX_TILES - 1], 0, sizeof(TileInfo));
}

} // namespace

int CMahjongClientObj::OnActionRequest(const MsgHeader* pRecord)
{
    ActionRequestRecord req {};
    if (!DecodeActionRequest(CGameRecord(pRecord), &req) || req.nSeat < 0 || req.nSeat >= GetPlayerCount()) {
        theLog.Printf("【CMahjongClientObj::OnActionRequest】bad request (seat %d): dropped", req.nSeat);
        return 1;
    }
    ITableFrame* pFrame = GetTableFrame();
    // Every seat's own turn names the seat to discard, also for an onlooker.
    if (req.nFlags & ACTION_TURN)
        SetDiscarder(req.nSeat);
    // Tested after SetDiscarder, so that an onlooker still follows whose turn it is.
    if (!pFrame || pFrame->IsOnlooker())
        return 1;
    const int nOwn = GetOwnSeat();
    if (req.nSeat != nOwn) {
        ResetActionState();
        return 1;
    }
    CMahjongClientPlayer* pOwn = GetOwnPlayer();
    if (!pOwn)
        return 1;
    // Stored before the hand is built: BuildHandInfo and EvaluateWinClaim read the flags and the
    // id from these members, not from the record.
    m_nRequestId = req.nRequestId;
    m_nRequestFlags = req.nFlags;
    const BOOL bTurn = (req.nFlags & ACTION_TURN) != 0;
    const BOOL bReady = IsDeclaredReady(pOwn);

    // A flower in the hand is declared at once and nothing else of the request is looked at.
    // Without one the request goes on to the other choices.
    if (req.nFlags & ACTION_FLOWER) {
        if (CMahJongTile* pFlower = pOwn->FindFlowerInHand()) {
            CGameFrame f = EncodeFlower(nOwn, req.nRequestId, pFlower->m_nCode);
            SendMsg(f.GetFrame());
            ResetActionState();
            return 1;
        }
    }

    HandInfo hand;
    BuildHandInfo(&hand);

    BOOL bWinOffered = FALSE;
    if (req.nFlags & ACTION_WIN) {
        if (IsClaimAllowed(ACTION_WIN, m_nLastDiscarder)) {
            // Works on a copy, because EvaluateWinClaim may add the kong tile and sets the win
            // flags, while the ready and claim tests below need the hand as it was built.
            HandInfo claimHand = hand;
            CGameFrame claim(GAMEMSG_WIN);
            const int nResult = EvaluateWinClaim(&claimHand, &claim);
            if (nResult == 0 && bReady) {
                pFrame->SendAction(claim.GetFrame());
                return 0;
            }
            // A hand below the minimum fans (result 1) still gets the button, unless the auto-win
            // option is set or the seat has declared ready.
            bWinOffered = nResult == 0 || (nResult == 1 && !(GetOptions() & GAMEOPT_AUTO_WIN) && !bReady);
            if (bWinOffered) {
                pFrame->ShowButton(BUTTON_WIN, TRUE);
                if (!bTurn)
                    pFrame->ShowButton(BUTTON_PASS, TRUE);
            }
        } else {
            m_nWinResult = 2;
        }
    }

    BOOL bCallOffered = FALSE;
    if ((req.nFlags & ACTION_CALL) && !bReady) {
        if (GetOptions() & GAMEOPT_JUDGE_READY) {
            // When a win is already on offer the judge is not asked for the ready list: the call
            // is possible (0) unless the hand is down to one to four tiles, all of them wild (2).
            if (bWinOffered) {
                CMahJongTile* apTiles[HAND_MAX_TILES] = {};
                int n = 0;
                {
                    CAutoCriticalSection lock(&pOwn->m_csLock);
                    n = pOwn->m_nHandCount;
                    for (int i = 0; i < n && i < HAND_MAX_TILES; ++i)
                        apTiles[i] = pOwn->m_apHand[i];
                }
                SetReadyResult(IsAllWild(apTiles, n) ? 2 : 0);
            } else {
                HandInfo ready = hand;
                if (bTurn && req.nFlags == (ACTION_TURN | ACTION_CALL))
                    CloseCurrentTileGap(&ready);
                const BOOL bFirstTurn = m_nCurSeat == nOwn && m_abFirstTurn[nOwn];
                if ((GetGameType() == 2 && req.nFlags == ACTION_CALL) || bFirstTurn)
                    ready.winFlags = WIN_FLAGS_READY_CHECK;
                else
                    ready.winFlags = 0;
                std::vector<ReadyInfo> list;
                // Without a judge the result is 2, which offers no call.
                SetReadyResult(m_pJudge ? m_pJudge->GetReadyInfo(&ready, &list) : 2);
                SetReadyList(&list);
            }
        } else if (pOwn->m_nReadyState != 3) {
            SetReadyResult(GetGameType() == 1 ? 2 : 0);
        }
        if (m_nReadyResult == 0) {
            bCallOffered = TRUE;
            pFrame->ShowButton(BUTTON_CALL, TRUE);
            if (!bTurn) {
                pFrame->ShowButton(BUTTON_PASS, TRUE);
                pFrame->ShowCallSetup(TRUE);
            }
        }
    }

    BOOL bPlates = FALSE;
    if (req.nFlags & ACTION_MELDS) {
        int nKinds = 0;
        if (bTurn) {
            // On the own turn a kong is the one meld possible, and its permission bit is looked up
            // with the own seat as the source.
            if ((req.nFlags & ACTION_KONG) && IsClaimAllowed(ACTION_KONG, nOwn))
                nKinds = ACTION_KONG;
        } else {
            for (int kind : { ACTION_CHOW, ACTION_PUNG, ACTION_KONG })
                if ((req.nFlags & kind) && IsClaimAllowed(kind, m_nLastDiscarder))
                    nKinds |= kind;
        }
        // With the wall exhausted no meld is offered, whatever the permission bits say.
        if (m_bWallExhausted)
            nKinds = 0;
        m_nClaimCount = 0;
        if (nKinds && m_pJudge) {
            HandInfo claims = hand;
            m_nClaimCount = m_pJudge->FindClaims(&claims, nKinds, m_aClaims, CLAIM_ROOM);
        }
        if (m_nClaimCount > 0) {
            bPlates = TRUE;
            pFrame->ShowMeldChoices(m_aClaims, m_nClaimCount);
            // A declared hand has no choice to make: the first claim is taken automatically, after
            // ShowMeldChoices has handed the frame the list it is chosen from.
            if (bReady) {
                pFrame->ChooseMeld(0);
                return 0;
            }
        }
    }

    // Reached by a declared hand that neither won nor took a kong: the tile just drawn goes out
    // again.
    if (bTurn && bReady) {
        CMahJongTile* pDrawn = nullptr;
        {
            CAutoCriticalSection lock(&pOwn->m_csLock);
            pDrawn = pOwn->m_pCurTile;
        }
        pFrame->SendDiscard(pDrawn);
        return 0;
    }
    // The own turn counts even with nothing offered, because a discard is still due; a pass
    // answers only a request on another seat's tile.
    if (bWinOffered || bCallOffered || bPlates || bTurn) {
        pFrame->FlashIfInactive();
        return 0;
    }
    CGameFrame pass = EncodePass(nOwn, req.nRequestId);
    pFrame->SendAction(pass.GetFrame());
    return 0;
}

void CMahjongClientObj::BuildHandInfo(HandInfo* pHand)
{
    std::memset(pHand, 0, sizeof *pHand);
    if (CMahjongClientPlayer* pOwn = GetOwnPlayer())
        pOwn->GetHandInfo(pHand);
    // Wind 0 gives 48 * 16 = 0x300 and wind 1 gives 0x310: the kind sits above the lowest four
    // bits, as in the mask IsAllWild uses.
    pHand->prevailingWindCode = (m_nPrevailingWind + 48) * 16;
    pHand->minFans = ConfigInt(148);
    // On a claim request the last discard takes place 0, the current tile's place, and is counted.
    // On the own turn that place belongs to the hand itself.
    if (!(m_nRequestFlags & ACTION_TURN) && (m_nRequestFlags & ACTION_MELDS) && m_pLastDiscard
        && pHand->tileCount < HAND_MAX_TILES) {
        m_pLastDiscard->GetInfo(&pHand->tiles[0]);
        ++pHand->tileCount;
    }
}

BOOL CMahjongClientObj::IsClaimAllowed(int nKind, int nSource)
{
    CMahjongClientPlayer* pOwn = GetOwnPlayer();
    if (!pOwn || nSource < 0 || nSource >= OBJ_MAX_PLAYERS)
        return FALSE;
    const DWORD dwWord = pOwn->m_dwClaimPermission;
    const BOOL bReady = IsDeclaredReady(pOwn);
    // One byte a kind, one bit a source seat within it: a pung from seat 2 is bit 8 * 1 + 2 = 10.
    auto bit = [&](int nByte) { return (dwWord >> (8 * nByte + nSource) & 1) ? TRUE : FALSE; };
    switch (nKind) {
    case ACTION_CHOW:
        return bReady ? FALSE : bit(0);
    case ACTION_PUNG:
        return bReady ? FALSE : bit(1);
    case ACTION_KONG:
        return bReady && !pOwn->m_bKongAllowed ? FALSE : bit(2);
    case ACTION_WIN:
        if (pOwn->m_nReadyState == 3)
            return FALSE;
        // A ready hand bound to self-draw may win on its own tile but not on another seat's.
        if (bReady && pOwn->m_bSelfDrawOnly && nSource != GetOwnSeat())
            return FALSE;
        return bit(3);
    default:
        // Any other kind asks whether one of the four bytes permits the source: for seat 1 the
        // mask is 0x02020202.
        return (dwWord & (0x01010101u << nSource)) ? TRUE : FALSE;
    }
}

int CMahjongClientObj::EvaluateWinClaim(HandInfo* pHand, CGameFrame* pClaim)
{
    const int nOwn = GetOwnSeat();
    int nSource = nOwn;
    int nCode = 0;
    if (m_nRequestFlags & ACTION_TURN) {
        nCode = pHand->tiles[0].code;
    } else if (m_nRequestFlags & ACTION_MELDS) {
        nSource = m_nLastDiscarder;
        nCode = m_pLastDiscard ? m_pLastDiscard->m_nCode : 0;
    } else {
        // A kong being added, which the claim may rob.
        nSource = m_nKongSeat;
        if (m_pKongTile && pHand->tileCount < HAND_MAX_TILES) {
            nCode = m_pKongTile->m_nCode;
            m_pKongTile->GetInfo(&pHand->tiles[0]);
            ++pHand->tileCount;
        }
    }
    // Set once the source and the tile are settled, since both go into the flags.
    pHand->winFlags = GetWinFlags(nOwn, nSource, nCode);
    std::memset(&m_evaluation, 0, sizeof m_evaluation);
    int nResult = m_pJudge ? m_pJudge->Evaluate(pHand, &m_evaluation) : 2;
    // The judge answers win or no win; a win below the minimum fans is told apart here.
    if (nResult == 0 && m_pJudge && m_pJudge->WeighWin(&m_evaluation, pHand) < pHand->minFans)
        nResult = 1;
    m_nWinResult = nResult;
    // The frame is filled for every result, but carries the evaluation only for a win that reaches
    // the minimum fans.
    if (pClaim)
        *pClaim = EncodeWinClaim(nOwn, m_nRequestId, nSource, nCode, nResult == 0 ? &m_evaluation : nullptr);
    return nResult;
}

int CMahjongClientObj::GetCallReadyInfo()
{
    HandInfo hand;
    std::memset(&hand, 0, sizeof hand);
    const int nOwn = GetOwnSeat();
    if (CMahjongClientPlayer* pOwn = GetOwnPlayer())
        pOwn->GetHandInfo(&hand);
    // Whether the hand was sorted again after a chow or pung, which makes its last tile the
    // current one, depends on how far the meld's motion got.
    CloseCurrentTileGap(&hand);
    hand.prevailingWindCode = (m_nPrevailingWind + 48) * 16;
    hand.minFans = ConfigInt(148);
    if (m_nCurSeat == nOwn && m_abFirstTurn[nOwn])
        hand.winFlags |= WIN_FLAGS_READY_CHECK;
    // The test asks what the hand waits for, so the self-drawn mark is taken off before the judge
    // sees it.
    hand.winFlags &= ~WIN_SELF_DRAWN;
    std::vector<ReadyInfo> list;
    SetReadyResult(m_pJudge ? m_pJudge->GetReadyInfo(&hand, &list) : 2);
    SetReadyList(&list);
    return m_nReadyResult;
}

BOOL CMahjongClientObj::IsAllWild(CMahJongTile* const* ppTiles, int n) const
{
    if (!ppTiles || n < 1 || n > 4 || !m_nWildCode)
        return FALSE;
    // The lowest four bits are ignored: 0x121 and 0x123 are the same kind. An empty place or a
    // tile without a code makes the answer FALSE.
    for (int i = 0; i < n; ++i)
        if (!ppTiles[i] || !ppTiles[i]->m_nCode || (ppTiles[i]->m_nCode & 0xFF0) != (m_nWildCode & 0xFF0))
            return FALSE;
    return TRUE;
}
