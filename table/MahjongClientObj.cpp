/*
 * Keeps the client's copy of the hand in play and draws it. Server records are decoded and
 * checked, then applied to the players, the wall, the last discard and the judge; a record that
 * fails its checks is logged and refused before the table changes. A hand runs from the ready
 * reply and the seat order through the shuffle, whose two chained animations build the walls, to
 * the deal, which a worker thread plays while the message flow is shut off. A snapshot rebuilds
 * the same state in one step. The lock of the table's animations keeps the render thread from
 * seeing half-made changes, and the worker has to be joined before the object goes.
 */
#include "table/MahjongClientObj.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/sys/event.h"
#include "host/sys/thread.h"
#include "host/user/message.h"
#include "platform/LogFile.h"
#include "platform/MsgHeader.h"
#include "platform/PlatformMsg.h"
#include "skin/GifAnimSet.h"
#include "table/GameView.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A payload field, 0 when it lies outside the payload (the callers checked the size first).
int Int(const CGameRecord& r, size_t nOffset)
{
    int v = 0;
    r.ReadInt(nOffset, &v);
    return v;
}

CMahjongClientTile* Client(CMahJongTile* p) { return static_cast<CMahjongClientTile*>(p); }

// Asks just whether DecodeCode accepts the code; the type and rank it fills in are dropped.
BOOL IsTileCode(int nCode)
{
    int type = 0, rank = 0;
    return CMahJongTile::DecodeCode(nCode, &type, &rank);
}

// The wild tile is named by its kind: any copy, 0 or 0xF among them.
BOOL IsKindCode(int nCode)
{
    // The range test comes first: 0, negative values and codes of more than three hex digits are
    // refused before a type and rank are taken from them.
    return nCode > 0 && nCode <= 0xFFF && IsValidTileKind(TileCodeType(nCode), TileCodeRank(nCode));
}

// Takes a cartoon's interval and loop count from the current theme, or the defaults while there is
// no theme, so StartShuffle gets a timing either way.
CartoonTiming Timing(int nCartoon)
{
    CThemeManager* pTheme = TableTheme();
    return pTheme ? pTheme->GetTiming(nCartoon) : CThemeManager::DefaultTiming(nCartoon, TRUE);
}

} // namespace

CMahjongClientObj::CMahjongClientObj()
    : m_abConfig()
    , m_nClientVersion(0)
    , m_nHandNumber(0)
    , m_nRoundWind(0)
    , m_nRoundValue(0)
    , m_nRoundIndex(0)
    , m_nRequestId(0)
    , m_nRequestFlags(0)
    , m_anDealCodes()
    , m_pLastDiscardTile(nullptr)
    , m_nLastDiscardPos(LAST_DISCARD_NONE)
    , m_nWinResult(2)
    , m_evaluation()
    , m_nReadyResult(2)
    , m_nClaimCount(0)
    , m_aClaims()
    , m_anOwnKinds()
    , m_bOwnHandVisible(0)
    , m_nFullHand(14)
    , m_nLargestStacks(0)
    , m_nDealCount(0)
    , m_pWildIndicator(nullptr)
    , m_apWallDisplay()
    , m_hDealThread(nullptr)
    , m_bDealing(0)
    , m_bDealResuming(0)
    , m_bStopDeal(0)
    , m_pSender(nullptr)
{
}

CMahjongClientObj::~CMahjongClientObj()
{
    // The worker runs on this object's players and tiles, so it is told to stop and waited for
    // before anything is taken apart.
    InterlockedExchange(&m_bStopDeal, 1);
    JoinDealWorker();
    // Motions of this object's tiles and walls end with it.
    if (CAnimationMgr* pTable = TableAnimations()) {
        CAnimLock lock(pTable);
        // Going from the last index down keeps the entries still to be visited in place when a
        // removal shifts the later ones.
        for (int i = pTable->GetCount() - 1; i >= 0; --i) {
            AnimEntry* e = pTable->GetAt(i);
            if (!e || !e->pListener)
                continue;
            // The casts matter: the entry holds the address of the IAnimListener base, which can
            // differ from the address of the tile or player object itself.
            bool bMine = e->pListener == this || e->pListener == static_cast<IAnimListener*>(m_pLastDiscardTile);
            for (CMahJongTile* t : m_apTile)
                bMine = bMine || (t && e->pListener == static_cast<IAnimListener*>(Client(t)));
            for (CMahJongPlayer* p : m_apPlayer)
                bMine = bMine
                    || (p && e->pListener == static_cast<IAnimListener*>(static_cast<CMahjongClientPlayer*>(p)));
            if (bMine) {
                // The listener is cleared before the removal, so the removal has nobody to report
                // to and cannot call back into an object that is being destroyed.
                e->pListener = nullptr;
                pTable->Remove(e->nId);
            }
        }
    }
    delete m_pLastDiscardTile;
    m_pLastDiscardTile = nullptr;
}

// A count outside 1 to OBJ_MAX_PLAYERS, 0 for instance, reads as the maximum, so loops over the
// seats stay inside the player array.
int CMahjongClientObj::GetPlayerCount() const
{
    const int n = m_InitParam.nPlayerCount;
    return n >= 1 && n <= OBJ_MAX_PLAYERS ? n : OBJ_MAX_PLAYERS;
}

// Null for a seat outside the table, which the record handlers use as their seat check. For a seat
// inside it the slot is returned as it stands, and the loops here use the result untested: they
// need the first GetPlayerCount() slots to be filled.
CMahjongClientPlayer* CMahjongClientObj::GetClientPlayer(int nSeat)
{
    if (nSeat < 0 || nSeat >= GetPlayerCount())
        return nullptr;
    return static_cast<CMahjongClientPlayer*>(m_apPlayer[nSeat]);
}

// The mask keeps the seat within 0 to 3. Without a table frame seat 0 counts as the own one.
int CMahjongClientObj::GetOwnSeat() const
{
    ITableFrame* pFrame = GetTableFrame();
    return pFrame ? pFrame->GetOwnSeat() & 3 : 0;
}

CMahjongClientPlayer* CMahjongClientObj::GetOwnPlayer() { return GetClientPlayer(GetOwnSeat()); }

// Payload offsets are moved past the 8 header bytes that SetGameConfig stores in front:
// ConfigInt(136) reads bytes 144 to 147 of the kept copy. An offset whose four bytes do not fit in
// the copy gives 0.
int CMahjongClientObj::ConfigInt(int nPayloadOffset) const
{
    const int at = nPayloadOffset + 8;
    return at >= 0 && at + 4 <= GAME_CONFIG_KEPT ? GetInt32(m_abConfig + at) : 0;
}

void CMahjongClientObj::GetMiniHelp(MiniHelpInfo* pInfo)
{
    if (!pInfo)
        return;
    // Nothing to tell before the configuration came.
    pInfo->bShow = GetInt32(m_abConfig) == static_cast<int>(GAMEMSG_GAME_CONFIG);
    // One byte more than the 128-byte text field, so a text that fills its whole width still ends
    // in a zero.
    char szText[129] = {};
    std::memcpy(szText, m_abConfig + 8, 128);
    TerminateInWidth(szText, sizeof szText);
    pInfo->strDescription = szText;
    pInfo->anScore[0] = ConfigInt(136);
    pInfo->anScore[1] = ConfigInt(140);
    pInfo->dwOptions = GetOptions();
    pInfo->nMinFan = ConfigInt(148);
}

// ------------------------------------------------------------------------------ virtuals

void CMahjongClientObj::Reset()
{
    {
        // The display slots and the indicator point at tiles of the base class, so they are
        // dropped in the same locked step as the base reset; the render thread cannot meet a wall
        // that is half gone.
        CAnimLock lock(TableAnimations());
        CMahJongObj::Reset();
        std::fill(std::begin(m_apWallDisplay), std::end(m_apWallDisplay), nullptr);
        m_pWildIndicator = nullptr;
    }
    m_nRequestId = 0;
    m_nRequestFlags = 0;
    {
        CAnimLock lock(TableAnimations());
        m_nLastDiscardPos = LAST_DISCARD_NONE;
    }
    // The kept configuration, the hand number and the round fields are left as they are;
    // OnSeatReady and ApplySnapshot fill the latter after the reset.
    std::fill(std::begin(m_anDealCodes), std::end(m_anDealCodes), 0);
    std::fill(std::begin(m_anOwnKinds), std::end(m_anOwnKinds), 0);
    ResetActionState();
}

// Remembers the table it locked, so that UnlockMoves releases that same one even if
// TableAnimations() gives another answer by then. The pointer is not cleared on release, so calls
// have to come in pairs.
void CMahjongClientObj::LockMoves()
{
    m_pMoveTable = TableAnimations();
    if (m_pMoveTable)
        m_pMoveTable->Lock();
}

void CMahjongClientObj::UnlockMoves()
{
    if (m_pMoveTable)
        m_pMoveTable->Unlock();
}

void CMahjongClientObj::ResetActionState()
{
    // The render thread draws the call panel from these.
    CAnimLock lock(TableAnimations());
    m_nRequestId = 0;
    m_nRequestFlags = 0;
    // Both results go back to 2, the value the constructor gives them, and not to 0.
    m_nReadyResult = 2;
    m_nWinResult = 2;
    SetReadyList(nullptr);
    m_nClaimCount = 0;
    std::memset(m_aClaims, 0, sizeof m_aClaims);
}

int CMahjongClientObj::OnInitInstance(MahJongInitParam* pParam)
{
    // The base comes first: what follows reads m_InitParam, not the parameter passed in.
    if (!CMahJongObj::OnInitInstance(pParam)) {
        theLog.Printf("【CMahJongClient::OnInitInstance】call CMahJong::OnInitInstance() failed!");
        return 0;
    }
    // Two tiles a stack for the grab passes, plus the two single tiles RunDeal gives the first
    // seat: 2 stacks a grab in 3 passes make 2 * 2 * 3 + 2 = 14. The 64-bit product lets large
    // parameters fail the comparison instead of wrapping in int, and the sign tests catch two
    // negatives whose product would look valid.
    const long long nFull = 2LL * m_InitParam.nStacksPerGrab * m_InitParam.nGrabPasses + 2;
    if (m_InitParam.nStacksPerGrab < 0 || m_InitParam.nGrabPasses < 0 || nFull > PLAYER_MAX_HAND) {
        theLog.Printf("【CMahjongClientObj::OnInitInstance】a full hand of %lld tiles (%d stacks a grab, %d passes)",
            nFull, m_InitParam.nStacksPerGrab, m_InitParam.nGrabPasses);
        return 0;
    }
    m_nFullHand = static_cast<int>(nFull);
    m_nClientVersion = CLIENT_VERSION;
    m_pSender = m_InitParam.pMsgSender;
    // A repeated initialisation keeps the tile it has. This tile is an extra one for showing the
    // last discard, apart from the wall's tiles in m_apTile; the destructor deletes it.
    if (!m_pLastDiscardTile) {
        m_pLastDiscardTile = new CMahjongClientTile(this);
        m_pLastDiscardTile->SetImageRow(TILE_ROW_LAST_DISCARD);
    }
    ITableFrame* pFrame = GetTableFrame();
    if (pFrame && (pFrame->IsOnlooker() || pFrame->IsSpecialMode()))
        m_bOwnHandVisible = 1;
    for (int i = 0; i < OBJ_MAX_PLAYERS; ++i)
        if (CMahjongClientPlayer* p = static_cast<CMahjongClientPlayer*>(m_apPlayer[i]))
            p->Reset();
    return 1;
}

int CMahjongClientObj::OnExitInstance() { return 1; }

CMahJongTile* CMahjongClientObj::CreateTile(int) { return new CMahjongClientTile(this); }

CMahJongPlayer* CMahjongClientObj::CreatePlayer(int nSeat, int nPlayerCount)
{
    // With nothrow a failed allocation gives null, which is logged and handed on as null instead
    // of being thrown.
    CMahjongClientPlayer* p = new (std::nothrow) CMahjongClientPlayer(nSeat, nPlayerCount);
    if (!p) {
        theLog.Printf("【CMahjongClientObj::CreatePlayer】malloc failed");
        return nullptr;
    }
    p->SetGame(this);
    // Just the own hand starts as known. OnSeatReady and SetSeatHand decide it anew from their
    // records.
    p->m_bHandKnown = nSeat == GetOwnSeat() ? 1 : 0;
    return p;
}

// -------------------------------------------------------------------------- configuration

BOOL CMahjongClientObj::SetGameConfig(const MsgHeader* pRecord)
{
    // Checks the configuration and spreads it over the game's rule fields. The raw bytes are kept
    // as well, because GetMiniHelp reads its text and scores from them later.
    const CGameRecord r(pRecord);
    GameConfigRecord cfg {};
    if (!DecodeGameConfig(r, &cfg)) {
        theLog.Printf("【CMahjongClientObj::SetGameConfig】a configuration of %u bytes", unsigned(r.GetLength()));
        return FALSE;
    }
    // The render thread reads the kept copy for the mini help while it draws.
    CAnimLock lock(TableAnimations());
    // The kept copy: the 8-byte header, then the payload, whatever header the frame came with.
    std::memset(m_abConfig, 0, sizeof m_abConfig);
    std::memcpy(m_abConfig, pRecord, 8);
    // The clearing above leaves zeros behind a payload shorter than the kept size; a longer one is
    // cut at GAME_CONFIG_KEPT - 8 bytes.
    std::memcpy(m_abConfig + 8, r.GetPayload(), std::min(r.GetLength(), static_cast<size_t>(GAME_CONFIG_KEPT - 8)));
    m_nConfigWord = 0;
    m_bConfigFlag = (cfg.nOptions & GAMEOPT_FLAG) ? 1 : 0;
    m_nConfigValue = cfg.nValue;
    m_nAllowancePerHand = cfg.nMoreTimeRequests;
    m_nMinFans = cfg.nMinFans;
    // Just these two game types take the judge's parameter from the configuration; the others keep
    // what initialisation gave them. It is stored in m_InitParam as well, whether or not there is
    // a judge to tell.
    if (m_InitParam.nGameType == 2 || m_InitParam.nGameType == 5) {
        m_InitParam.nJudgeParam = (cfg.nOptions & GAMEOPT_JUDGE_PARAM) ? 1 : 0;
        if (m_pJudge)
            m_pJudge->SetParams(1, m_InitParam.nJudgeParam);
    }
    return TRUE;
}

// Empties the display slots of one player's wall, two a stack from GetWallStart on: a start of 34
// and 17 stacks cover slots 34 to 67. m_apWall is not touched. The slots follow from the player's
// current stack count, so call this before the count is reset or replaced.
void CMahjongClientObj::ClearWallDisplayOf(CMahjongClientPlayer* pPlayer)
{
    if (!pPlayer)
        return;
    CAnimLock lock(TableAnimations());
    const int nStart = GetWallStart(pPlayer);
    for (int i = 0; i < 2 * pPlayer->m_nWallStacks; ++i)
        if (nStart + i >= 0 && nStart + i < OBJ_MAX_TILES)
            m_apWallDisplay[nStart + i] = nullptr;
}

BOOL CMahjongClientObj::OnSeatReady(const MsgHeader* pRecord)
{
    const CGameRecord r(pRecord);
    ReadyReplyRecord rec {};
    const BOOL bOk = DecodeReadyReply(r, &rec);
    if (!bOk || rec.nSeat < 0 || rec.nSeat >= GetPlayerCount() || rec.nBanker < 0 || rec.nBanker >= GetPlayerCount()) {
        theLog.Printf("【CMahjongClientObj::OnSeatReady】a ready reply of %u bytes for seat %d, banker %d",
            unsigned(r.GetLength()), rec.nSeat, rec.nBanker);
        return FALSE;
    }
    // A ready reply of the own seat begins a new hand and resets the whole table; a reply of
    // another seat just clears that seat's wall and marks it ready.
    const int nSeat = rec.nSeat;
    const int nOwn = GetOwnSeat();
    CMahjongClientPlayer* pSeat = GetClientPlayer(nSeat);
    ClearWallDisplayOf(pSeat);
    if (nSeat == nOwn) {
        Reset();
        CAnimLock lock(TableAnimations());
        for (int i = 0; i < GetPlayerCount(); ++i) {
            CMahjongClientPlayer* p = GetClientPlayer(i);
            if (p->m_nStateBits & PLAYER_STATE_READY_MARK)
                p->SetPanelAlpha(FALSE, 0);
            // The run of hands as banker belongs to the banker alone; the other seats go back to
            // 0.
            p->m_nBankerCount = i == rec.nBanker ? rec.nBankerRun : 0;
        }
    }
    pSeat->SetPanelAlpha(FALSE, 0);
    pSeat->SetState(PLAYER_STATE_READY_MARK, 0, r.GetPayload(), r.GetLength());
    m_nBanker = rec.nBanker;
    // RunDeal takes its first seat from m_nCurSeat, so the banker is made the current seat as
    // well.
    m_nCurSeat = rec.nBanker;
    ITableFrame* pFrame = GetTableFrame();
    const BOOL bOnlooker = pFrame && pFrame->IsOnlooker();
    if (nSeat == nOwn) {
        {
            CAnimLock lock(TableAnimations());
            m_pWildIndicator = nullptr;
        }
        m_nHandNumber = rec.nHandNumber;
        m_nRoundWind = rec.nRoundWind;
        m_nRoundValue = rec.nRoundValue;
        m_nRoundIndex = rec.nRoundIndex;
        m_bOwnHandVisible = 1;
    }
    // A player at the table knows the own hand. For an onlooker the record says whether the
    // watched hand may be seen, and the hands of the other seats start unknown.
    pSeat->m_bHandKnown = nSeat == nOwn ? (bOnlooker ? rec.bHandShown : 1) : 0;
    return TRUE;
}

BOOL CMahjongClientObj::SetSeatOrder(const MsgHeader* pRecord)
{
    const CGameRecord r(pRecord);
    const int nCount = GetPlayerCount();
    SeatOrderRecord rec {};
    BOOL bOk = DecodeSeatOrder(r, &rec) && rec.nBanker >= 0 && rec.nBanker < nCount;
    // Holds one bit for each order already given, so that duplicates are found: with 0, 1, 1, 3
    // the third seat finds bit 1 set and the record is refused. The & 31 below keeps the shift
    // defined for an order that has just failed its range test, as that line still runs once after
    // the failure.
    int seen = 0;
    for (int i = 0; bOk && i < nCount; ++i) {
        const int nOrder = rec.anOrder[i];
        bOk = nOrder >= 0 && nOrder < nCount && !(seen & (1 << nOrder));
        seen |= 1 << (nOrder & 31);
    }
    if (!bOk) {
        theLog.Printf("【CMahjongClientObj::SetSeatOrder】not a turn order of %d seats (%u bytes)", nCount,
            unsigned(r.GetLength()));
        return FALSE;
    }
    // The walls and panels the render thread draws are placed by the order.
    CAnimLock lock(TableAnimations());
    for (int i = 0; i < nCount; ++i)
        GetClientPlayer(i)->m_nOrder = rec.anOrder[i];
    m_nBanker = rec.nBanker;
    CMahjongClientPlayer* pOwn = GetOwnPlayer();
    if (pOwn)
        pOwn->m_dwClaimPermission = rec.dwPermission;
    // Screen positions are relative to the own seat's order, so they need a second pass once the
    // new orders are stored. Without an own player order 0 is the base.
    const int nOwnOrder = pOwn ? pOwn->m_nOrder : 0;
    for (int i = 0; i < nCount; ++i)
        GetClientPlayer(i)->SetScreenPos(nOwnOrder);
    return TRUE;
}

BOOL CMahjongClientObj::ApplyWind(const MsgHeader* pRecord)
{
    const CGameRecord r(pRecord);
    int nWind = -1;
    // Checked before anything changes, since SetWind gets the value as it is; the -1 start makes a
    // record without a value fail the range test too.
    if (!DecodeFirstValue(r, &nWind) || nWind < 0 || nWind > 3) {
        theLog.Printf("【CMahjongClientObj::ApplyWind】wind %d (%u bytes)", nWind, unsigned(r.GetLength()));
        return FALSE;
    }
    // The doors' winds and the marks the render thread draws change together.
    CAnimLock lock(TableAnimations());
    SetWind(nWind);
    for (int i = 0; i < GetPlayerCount(); ++i)
        GetClientPlayer(i)->ClearState(PLAYER_STATE_READY_MARK);
    return TRUE;
}

BOOL CMahjongClientObj::SetSeatHand(const MsgHeader* pRecord)
{
    const CGameRecord r(pRecord);
    HandReplyRecord rec {};
    // A failed decode and a seat outside the table both end as a null player, so one test refuses
    // both.
    CMahjongClientPlayer* p = DecodeHandReply(r, &rec) ? GetClientPlayer(rec.nSeat) : nullptr;
    if (!p) {
        theLog.Printf("【CMahjongClientObj::SetSeatHand】seat %d, %d codes in %u bytes", rec.nSeat, rec.hand.nCount,
            unsigned(r.GetLength()));
        return FALSE;
    }
    const int n = rec.hand.nCount;
    int anCodes[PLAYER_MAX_HAND] = {};
    // A count that leaves 2 when divided by 3 includes a drawn tile, which the record puts first.
    // Five codes A B C D E become B C D E A, and A is also passed to SetHand as the drawn tile.
    // With four codes the order stays and the drawn tile is 0.
    for (int i = 0; i < n; ++i)
        anCodes[i] = n % 3 == 2 ? rec.hand.anCode[(i + 1) % n] : rec.hand.anCode[i]; // drawn tile last
    p->m_bHandShown = rec.bShown;
    p->m_bHandKnown = rec.bShown ? 1 : 0;
    {
        // The list lock covers the exchange of the tiles and is released again before the hand is
        // laid out.
        CPlayerListLock lock(p);
        p->SetHand(anCodes, n, n % 3 == 2 ? rec.hand.anCode[0] : 0);
    }
    p->LayOutHand(FALSE, FALSE);
    return TRUE;
}

BOOL CMahjongClientObj::ApplyHandResult(const MsgHeader* pRecord)
{
    const CGameRecord r(pRecord);
    ResultRecord rec {};
    HandResultFields fields {};
    // The same frame is decoded twice, once for the hands to open and once for the scores. Both
    // have to succeed before a player is touched, so no seat gets a score without its opened hand.
    if (!DecodeResultRecord(r, &rec)
        || !DecodeHandResult(reinterpret_cast<const BYTE*>(pRecord), r.GetFrameSize(), &fields)) {
        theLog.Printf("【CMahjongClientObj::ApplyHandResult】a result of %u bytes", unsigned(r.GetLength()));
        return FALSE;
    }
    // The last discard, the scores and the hands the render thread draws change together.
    CAnimLock lock(TableAnimations());
    m_nLastDiscardPos = LAST_DISCARD_NONE;
    for (int i = 0; i < GetPlayerCount(); ++i) {
        CMahjongClientPlayer* p = GetClientPlayer(i);
        p->AddGameResult(&fields);
        p->OpenHandForResult(rec);
    }
    return TRUE;
}

// ------------------------------------------------------------------------ shuffle and walls

void CMahjongClientObj::LayWall()
{
    // Lays the tiles in index order, tile i in slot i, up to the wall's length. The slots behind
    // it are set to null, so a shorter wall keeps nothing of a longer one before it.
    CAnimLock lock(TableAnimations());
    const int n = std::min(m_nWallLength, static_cast<int>(OBJ_MAX_TILES));
    for (int i = 0; i < OBJ_MAX_TILES; ++i)
        m_apWall[i] = i < n ? m_apTile[i] : nullptr;
}

// Checks the wall lengths against the tiles there are. A stack is two tiles, so four walls of 17
// stacks need 136. Negative counts are refused one by one, as they could hide an excess elsewhere
// in the sum. *pOut may be written even when the answer is FALSE.
BOOL CMahjongClientObj::CheckShuffle(const MsgHeader* pRecord, ShuffleRecord* pOut) const
{
    const CGameRecord r(pRecord);
    BOOL bOk = DecodeShuffle(r, pOut);
    long long nSum = 0;
    for (int i = 0; bOk && i < GetPlayerCount(); ++i) {
        bOk = pOut->anStacks[i] >= 0;
        nSum += pOut->anStacks[i];
    }
    if (!bOk || 2 * nSum > m_nWallLength) {
        theLog.Printf("【CMahjongClientObj::CheckShuffle】wall stacks of %lld tiles for a wall of %d (%u bytes)",
            2 * nSum, m_nWallLength, unsigned(r.GetLength()));
        return FALSE;
    }
    return TRUE;
}

BOOL CMahjongClientObj::StartShuffle(const MsgHeader* pRecord)
{
    const int nCount = GetPlayerCount();
    ShuffleRecord rec {};
    if (!CheckShuffle(pRecord, &rec))
        return FALSE;
    // The table is touched from here on, after the record has passed; a refused shuffle leaves the
    // old wall standing.
    LayWall();
    m_nLargestStacks = 0;
    {
        CAnimLock lock(TableAnimations());
        std::fill(std::begin(m_apWallDisplay), std::end(m_apWallDisplay), nullptr);
        for (int i = 0; i < nCount; ++i) {
            CMahjongClientPlayer* p = GetClientPlayer(i);
            p->m_nWallStacks = rec.anStacks[i];
            p->SetPanelAlpha(TRUE, 0);
            m_nLargestStacks = std::max(m_nLargestStacks, p->m_nWallStacks);
        }
    }
    ITableFrame* pFrame = GetTableFrame();
    // Without a frame the record still counts as applied; the walls have their sizes and just the
    // animations are left out.
    if (!pFrame)
        return TRUE;
    const CartoonTiming push = Timing(CARTOON_PUSHTILE);
    const CartoonTiming shuffle = Timing(CARTOON_SHUFFLE);
    AnimParam build;
    build.z = 10;
    build.nMode = ANIMMODE_REMOVE;
    build.dwEventMask = ANIMEVT_REMOVE | ANIMEVT_STEP;
    build.pListener = this;
    build.nKind = ANIMKIND_WALL_BUILD;
    build.nUser = m_nLargestStacks;
    build.nPeriod = push.nInterval;
    build.nFrames = push.nLoops;
    AnimParam shuf = build;
    shuf.nKind = ANIMKIND_SHUFFLE;
    shuf.nUser = 0;
    shuf.nPeriod = shuffle.nInterval;
    shuf.nFrames = shuffle.nLoops;
    // The wall build is added first to get its id, which travels in the x of the shuffle's entry.
    // Just the shuffle is started; when it is removed, OnAnimEvent starts the build with that id.
    // Until then the build waits in the added state, which WallsDrawnAbove takes as not drawing.
    const int nBuild = pFrame->AddAnimation(&build);
    shuf.x = nBuild;
    const int nShuffle = pFrame->AddAnimation(&shuf);
    pFrame->StartAnimation(nShuffle);
    // The server's messages wait for both animations: 20 frames of 50 ms and 10 of 40 ms make 1400
    // ms. A player at the table whose frame defers messages is not paused here; the end of the
    // wall build replays what was deferred.
    if (!(pFrame->IsDeferBounce() && !pFrame->IsOnlooker()))
        pFrame->PauseMessages(static_cast<int>(build.nFrames * build.nPeriod + shuf.nFrames * shuf.nPeriod));
    return TRUE;
}

// Adds the rectangles of one wall's displayed tiles to *pBox, which keeps what it already held.
// With bShown it takes the places where the tiles lay last, otherwise those where they will end.
// FALSE means that a tile has no end place, so the box cannot be relied on for a partial redraw.
BOOL CMahjongClientObj::GetWallBox(CMahjongClientPlayer* p, BOOL bShown, RECT* pBox)
{
    const int nStart = GetWallStart(p);
    for (int nSlot = std::max(0, nStart); nSlot < nStart + 2 * p->m_nWallStacks && nSlot < OBJ_MAX_TILES; ++nSlot) {
        CMahjongClientTile* pTile = Client(m_apWallDisplay[nSlot]);
        if (!pTile)
            continue;
        const RECT rc = bShown ? pTile->m_rcRest : pTile->EndRect();
        if (!bShown && IsRectEmpty(&rc))
            return FALSE;
        UnionRect(pBox, pBox, &rc);
    }
    return TRUE;
}

// Runs a change to the walls under the lock and redraws as little as it can. The boxes are taken
// before and after fn and joined wall by wall, so that both the old and the new places are
// painted. The whole overlay is redrawn when an end place is unknown or when there are more walls
// than the four boxes hold.
template <class Fn> void CMahjongClientObj::StepWalls(Fn fn)
{
    CAnimLock lock(TableAnimations());
    RECT arc[4] = {};
    const int nCount = std::min(GetPlayerCount(), 4);
    for (int i = 0; i < nCount; ++i)
        GetWallBox(GetClientPlayer(i), TRUE, &arc[i]);
    fn();
    BOOL bKnown = TRUE;
    for (int i = 0; i < nCount; ++i)
        bKnown = GetWallBox(GetClientPlayer(i), FALSE, &arc[i]) && bKnown;
    for (int i = 0; i < nCount && bKnown; ++i)
        if (!IsRectEmpty(&arc[i]))
            AddTableFrameLayers(LAYER_OVERLAY, &arc[i]);
    if (!bKnown || nCount < GetPlayerCount())
        AddTableFrameLayers(LAYER_OVERLAY);
}

// Drives the walls from the animation's clock: steps move the stacks, and a removal starts what
// comes next. Other events are ignored.
void CMahjongClientObj::OnAnimEvent(DWORD dwEvent, AnimEntry* pEntry)
{
    if (!pEntry)
        return;
    const int f = static_cast<int>(pEntry->nFrame);
    if (dwEvent == ANIMEVT_STEP) {
        if (pEntry->nKind == ANIMKIND_SHUFFLE) {
            StepWalls([&] {
                for (int i = 0; i < GetPlayerCount(); ++i)
                    GetClientPlayer(i)->StepShuffleStacks(f, static_cast<int>(pEntry->nFrames));
            });
            // Sounds on odd frames, so on half the steps.
            if (f % 2)
                PostSoundToTableFrame(SOUNDKIND_SYSTEM, SYSSOUND_SHUFFLE);
        } else if (pEntry->nKind == ANIMKIND_WALL_BUILD) {
            StepWalls([&] {
                for (int i = 0; i < GetPlayerCount(); ++i)
                    GetClientPlayer(i)->SlideWall(f);
            });
        }
        return;
    }
    if (dwEvent != ANIMEVT_REMOVE)
        return;
    switch (pEntry->nKind) {
    case ANIMKIND_SHUFFLE:
        // The x of the shuffle's entry holds the id of the wall build that StartShuffle left
        // waiting.
        if (CAnimationMgr* pTable = TableAnimations())
            pTable->Start(pEntry->x);
        PostSoundToTableFrame(SOUNDKIND_SYSTEM, SYSSOUND_WALL_BUILT);
        break;
    case ANIMKIND_WALL_BUILD: {
        // Puts the stacks in their final places, whatever frame the slide had reached.
        StepWalls([&] {
            for (int i = 0; i < GetPlayerCount(); ++i)
                GetClientPlayer(i)->PlaceAllStacks();
        });
        ITableFrame* pFrame = GetTableFrame();
        if (pFrame && pFrame->IsDeferBounce() && !pFrame->IsOnlooker())
            pFrame->ReplayDeferred();
        break;
    }
    case ANIMKIND_SHOW_TILES: {
        // The entry's nUser is the seat of the claimer that ApplyWinReply showed.
        CMahjongClientPlayer* p = GetClientPlayer(pEntry->nUser);
        if (!p)
            break;
        // The time for showing the won hand is over and it is laid back. A hand this client does
        // not know is then set without codes, so what the reply revealed does not stay.
        p->LayOutHand(FALSE, FALSE);
        if (!p->m_bHandKnown)
            p->SetHand(nullptr, 0, 0);
        AddTableFrameLayers(LAYER_OVERLAY);
        break;
    }
    default:
        break;
    }
}

void CMahjongClientObj::Draw(HDC hdc, AnimEntry* pEntry)
{
    if (!hdc || !pEntry)
        return;
    // An exception while drawing costs this one picture and does not reach the caller.
    try {
        if (pEntry->nKind == ANIMKIND_SHUFFLE || pEntry->nKind == ANIMKIND_WALL_BUILD) {
            DrawWalls(hdc);
        } else if (pEntry->nKind == ANIMKIND_SHOW_TILES) {
            CThemeManager* pTheme = TableTheme();
            CMahjongClientPlayer* p = GetClientPlayer(pEntry->nUser);
            if (!pTheme || !p)
                return;
            const POINT pt = p->ThemePoint("ptWinCartoon");
            // Frames 0 and 1 both show the first picture; frame 5 shows picture 4.
            const int nFrame = std::max(0, static_cast<int>(pEntry->nFrame) - 1);
            pTheme->DrawSpriteFrame(
                hdc, pTheme->GetGifSet("state7.gif"), pTheme->GetGifSet("state7_a.gif"), nFrame, pt.x, pt.y);
        }
    } catch (...) {
    }
}

// ------------------------------------------------------------------------------- the deal

BOOL CMahjongClientObj::IsDealing() const
{
    // Exchanging 0 for 0 leaves the value as it is, which makes this an atomic read. The cast is
    // there because the function takes a non-const pointer.
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_bDealing), 0, 0) != 0;
}

BOOL CMahjongClientObj::StartDeal(const MsgHeader* pRecord)
{
    const CGameRecord r(pRecord);
    DealRecord rec {};
    if (!DecodeDeal(r, &rec) || rec.nBanker < 0 || rec.nBanker >= GetPlayerCount() || rec.nDice < 0) {
        theLog.Printf("【CMahjongClientObj::StartDeal】banker %d, dice %d, %d codes in %u bytes", rec.nBanker,
            rec.nDice, rec.nCount, unsigned(r.GetLength()));
        return FALSE;
    }
    // A deal record handled by the last worker's own resume must not wait for that worker.
    if (IsDealing() || InterlockedCompareExchange(&m_bDealResuming, 0, 0)) {
        theLog.Printf("【CMahjongClientObj::StartDeal】a deal while the last one runs");
        return FALSE;
    }
    // The last worker is done by now; joining it closes its handle before the member is
    // overwritten. The stop flag is cleared after that, so an old worker cannot miss its stop.
    JoinDealWorker();
    InterlockedExchange(&m_bStopDeal, 0);
    SetWallBreak(rec.nBanker, rec.nDice);
    // Places beyond the record's codes stay 0, and DealTo gives such a tile the code 0.
    std::fill(std::begin(m_anDealCodes), std::end(m_anDealCodes), 0);
    for (int i = 0; i < rec.nCount; ++i)
        m_anDealCodes[i] = rec.anCode[i];
    m_nDealCount = 0;
    ITableFrame* pFrame = GetTableFrame();
    if (pFrame)
        pFrame->SetMessageFlow(0);
    // Raised before the thread exists. Were it set afterwards, a worker that ended at once would
    // clear it first, it would stay at 1, and later deals would be refused.
    InterlockedExchange(&m_bDealing, 1);
    m_hDealThread = CreateThread(nullptr, 0, DealThreadProc, this, 0, nullptr);
    if (!m_hDealThread) {
        // Both steps taken for the worker are undone here, otherwise the messages would stay held
        // back with no worker to release them.
        InterlockedExchange(&m_bDealing, 0);
        theLog.Printf("【CMahjongClientObj::StartDeal】the deal worker could not start");
        if (pFrame)
            pFrame->SetMessageFlow(1);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI CMahjongClientObj::DealThreadProc(LPVOID pParam)
{
    CMahjongClientObj* pThis = static_cast<CMahjongClientObj*>(pParam);
    // An exception must not leave the thread function, and the flags and the message flow below
    // have to be put right after a broken deal too.
    try {
        pThis->RunDeal();
    } catch (...) {
        theLog.Printf("【CMahjongClientObj::DealThreadProc】the deal ended early");
    }
    // The deal is over before the records it held back are handled (they run inside the resume).
    InterlockedExchange(&pThis->m_bDealResuming, 1);
    // Falls after m_bDealResuming has risen. StartDeal reads the two flags in this same order, so
    // it finds one of them set until the worker has finished resuming.
    InterlockedExchange(&pThis->m_bDealing, 0);
    // A stopped deal's frame is going: nothing is resumed there.
    if (!pThis->IsDealStopped())
        if (ITableFrame* pFrame = GetTableFrame())
            pFrame->SetMessageFlow(1);
    InterlockedExchange(&pThis->m_bDealResuming, 0);
    return 0;
}

BOOL CMahjongClientObj::IsDealStopped() const
{
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_bStopDeal), 0, 0) != 0;
}

// For a frame that is about to go. DealTo looks at the flag before it deals a group, so the worker
// finishes the group in hand, with its pause, and then leaves without sending the acknowledgement
// unless that is already out.
void CMahjongClientObj::StopDealWorker()
{
    InterlockedExchange(&m_bStopDeal, 1);
    JoinDealWorker();
}

// Takes a tile from the wall and from the display in one locked step, so it is not drawn in the
// wall once it has been dealt. ForgetWallTile locks again while the lock is held here, so the lock
// has to allow nesting. Null when the wall has no tile to give.
CMahJongTile* CMahjongClientObj::TakeShownWallTile(int bFromFront, int nSkip)
{
    CAnimLock lock(TableAnimations());
    CMahJongTile* pTile = TakeWallTile(bFromFront, nSkip);
    ForgetWallTile(pTile);
    return pTile;
}

void CMahjongClientObj::ForgetWallTile(CMahJongTile* pTile)
{
    if (!pTile)
        return;
    CAnimLock lock(TableAnimations());
    for (CMahJongTile*& p : m_apWallDisplay)
        if (p == pTile)
            p = nullptr;
}

// Deals one group to a player: nTiles and, with bBankerExtra, one more that is taken after
// skipping nBankerSkip. The arrays hold eight tiles, which is also the limit of the loop. After a
// stop it does nothing, which is how the worker runs out quickly.
void CMahjongClientObj::DealTo(CMahjongClientPlayer* pPlayer, int nTiles, BOOL bBankerExtra)
{
    if (IsDealStopped())
        return;
    CMahJongTile* apTiles[8] = {};
    RECT arcWall[8] = {}; // where the overlay last showed each tile in the wall, if it did
    int n = 0;
    const BOOL bOwn = pPlayer->m_nSeat == GetOwnSeat();
    for (int i = 0; i < nTiles + (bBankerExtra ? 1 : 0) && n < 8; ++i) {
        const BOOL bExtra = bBankerExtra && i == nTiles;
        CMahJongTile* pTile;
        {
            // Before its flight starts, which forgets that place.
            CAnimLock lock(TableAnimations());
            pTile = TakeShownWallTile(1, bExtra ? m_InitParam.nBankerSkip : 0);
            if (pTile)
                arcWall[n] = Client(pTile)->m_rcRest;
        }
        if (!pTile)
            continue;
        if (bOwn) {
            // The record's codes are those of the own hand, in the order the tiles are taken, so
            // the index moves just for the own seat and just for a tile the wall really gave. When
            // the codes run out, the tile gets 0.
            const int nCode = m_nDealCount < DEAL_MAX_CODES ? m_anDealCodes[m_nDealCount] : 0;
            ++m_nDealCount;
            pTile->SetCode(nCode);
        }
        apTiles[n++] = pTile;
    }
    pPlayer->AddDealtTiles(apTiles, n);
    PostSoundToTableFrame(SOUNDKIND_SYSTEM, SYSSOUND_DRAW);
    // The overlay changes where the tiles left the wall and where they come to rest in the hand
    // (a flight that caught up at once lies there already), each place on its own: their
    // bounding box would span the table.
    if (ITableFrame* pFrame = GetTableFrame())
        if (CGameView* pView = pFrame->GetGameView()) {
            RECT arcHand[8] = {};
            {
                CAnimLock lock(TableAnimations());
                for (int i = 0; i < n; ++i)
                    arcHand[i] = Client(apTiles[i])->EndRect();
            }
            // A tile without an end place passes null instead of an empty rectangle.
            for (int i = 0; i < n; ++i) {
                if (!IsRectEmpty(&arcWall[i]))
                    pView->Invalidate(LAYER_OVERLAY, &arcWall[i]);
                pView->Invalidate(LAYER_OVERLAY, IsRectEmpty(&arcHand[i]) ? nullptr : &arcHand[i]);
            }
            if (n == 0)
                pView->Invalidate(LAYER_OVERLAY);
        }
    // Sets the pace of the deal. No lock is held here, so the table goes on being drawn.
    Sleep(DEAL_PAUSE_MS);
}

// Plays the deal on the worker thread. With four seats, 2 stacks a grab and 3 passes, a seat gets
// 4 tiles a pass and has 12 after the passes; the last round gives one more to the seats, and a
// second one to the first seat, so that seat holds 14 and the others 13.
void CMahjongClientObj::RunDeal()
{
    const int nCount = GetPlayerCount();
    const int nGrab = 2 * std::max(0, m_InitParam.nStacksPerGrab);
    const int nBanker = m_nCurSeat >= 0 && m_nCurSeat < nCount ? m_nCurSeat : 0;
    for (int pass = 0; pass < m_InitParam.nGrabPasses; ++pass) {
        int nSeat = nBanker;
        for (int i = 0; i < nCount; ++i, nSeat = GetNextSeat(nSeat))
            DealTo(GetClientPlayer(nSeat), std::min(nGrab, 8), FALSE);
    }
    if (IsDealStopped())
        return;
    // The acknowledgement goes out after the passes and before the single tiles, and not at all
    // for a deal stopped by then.
    CGameFrame ack = EncodeDealAck(GetOwnSeat());
    SendMsg(ack.GetFrame());
    int nSeat = nBanker;
    for (int i = 0; i < nCount; ++i, nSeat = GetNextSeat(nSeat))
        DealTo(GetClientPlayer(nSeat), 1, i == 0);
}

// Waits for the worker and closes its handle; with no worker it returns at once. It must not run
// on the worker itself, which would then wait for its own end.
void CMahjongClientObj::JoinDealWorker()
{
    if (!m_hDealThread)
        return;
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjects(1, &m_hDealThread, FALSE, INFINITE, QS_SENDMESSAGE);
        // This result reports a waiting message and not the end of the thread, so the wait goes
        // on. Other results, a failure among them, end it.
        if (r != WAIT_OBJECT_0 + 1)
            break;
    }
    CloseHandle(m_hDealThread);
    m_hDealThread = nullptr;
}

// --------------------------------------------------------------------------- the wild tile

void CMahjongClientObj::PlaceWildIndicator()
{
    CThemeManager* pTheme = TableTheme();
    if (!m_pWildIndicator)
        return;
    const POINT pt = pTheme ? pTheme->Point("MainWnd", "ptDecideHunTile") : POINT { 0, 0 };
    // Ends a flight still under way before the tile is placed, as its next step would carry the
    // tile off again. RelayoutAfterTheme calls this too, so a theme change also stops the flight.
    m_pWildIndicator->CancelMove();
    m_pWildIndicator->SetImageRow(TILE_ROW_SPARE);
    m_pWildIndicator->SetPos(pt.x, pt.y);
}

// Takes the indicator out of the wall, shows it and makes the wild tile known to the game and the
// judge. ShowWildTile animates it and holds the messages back for as long as that takes; a
// snapshot has it placed at once. When the wall gives no tile, the wild code stays unset as well.
void CMahjongClientObj::TakeWildIndicator(int bFromFront, int nSkip, int nIndicator, int nWild, BOOL bAnimate)
{
    CMahjongClientTile* pTile = Client(TakeShownWallTile(bFromFront, nSkip));
    if (!pTile) {
        theLog.Printf("【CMahjongClientObj::TakeWildIndicator】no wall tile for the indicator");
        return;
    }
    pTile->SetCode(nIndicator);
    pTile->SetImageRow(TILE_ROW_SPARE);
    {
        CAnimLock lock(TableAnimations());
        m_pWildIndicator = pTile;
    }
    ITableFrame* pFrame = GetTableFrame();
    if (bAnimate) {
        const int nMs = pTile->ShowWild();
        if (pFrame)
            pFrame->PauseMessages(nMs);
    } else {
        PlaceWildIndicator();
    }
    {
        // The render thread asks each tile it draws whether it is wild.
        CAnimLock lock(TableAnimations());
        m_nWildCode = nWild;
    }
    if (m_pJudge)
        m_pJudge->SetWildTile(nWild, 0);
    // The indicator lies open on the table, so one copy of its kind counts as shown.
    AddShownTiles(nIndicator, 1);
}

BOOL CMahjongClientObj::ShowWildTile(const MsgHeader* pRecord)
{
    const CGameRecord r(pRecord);
    WildTileRecord rec {};
    // The indicator has to name a real tile, since a wall tile takes its code; for the wild tile a
    // kind is enough.
    if (!DecodeWildTile(r, &rec) || !IsTileCode(rec.nIndicatorCode) || !IsKindCode(rec.nWildCode) || rec.nSkip < 0) {
        theLog.Printf("【CMahjongClientObj::ShowWildTile】indicator 0x%X, wild 0x%X in %u bytes",
            unsigned(rec.nIndicatorCode), unsigned(rec.nWildCode), unsigned(r.GetLength()));
        return FALSE;
    }
    TakeWildIndicator(rec.bFromFront, rec.nSkip, rec.nIndicatorCode, rec.nWildCode, TRUE);
    return TRUE;
}

// ------------------------------------------------------------------------------- snapshot

BOOL CMahjongClientObj::ApplySnapshot(const MsgHeader* pRecord)
{
    // Rebuilds the table from one record, for a client that joins or returns during a hand. The
    // payload is checked first, seat by seat and then for the phase, so a refused snapshot leaves
    // the table as it was.
    const CGameRecord r(pRecord);
    const int nCount = GetPlayerCount();
    const int nPhase = Int(r, 0);
    // There is a wall in the phases after 0, and in phase 0 once the hand number at offset 4 is
    // above 0. Reading before the size check is harmless, as Int gives 0 beyond the payload.
    const BOOL bWall = nPhase > 0 || (nPhase == 0 && Int(r, 4) > 0);
    BOOL bOk = r.Has(0, SNAPSHOT_BYTES);
    long long nStacks = 0;
    for (int i = 0; bOk && i < nCount; ++i) {
        bOk = CMahjongClientPlayer::CheckSnapshotSeat(r.GetPayload(), r.GetLength(), i) && Int(r, 60 + 4 * i) >= 0;
        nStacks += Int(r, 60 + 4 * i);
    }
    // Offsets 52 and 56 are the seat and the dice that SetWallBreak gets. An indicator of 0 at
    // offset 76 means there is none, and then the wild code is not checked.
    if (bOk && bWall)
        bOk = 2 * nStacks <= m_nWallLength && Int(r, 52) >= 0 && Int(r, 52) < nCount && Int(r, 56) >= 0
            && (Int(r, 76) == 0 || (IsTileCode(Int(r, 76)) && IsKindCode(Int(r, 80))));
    // In phase 4 a current seat is required, while the seat of the kong may be -1 for none.
    if (bOk && nPhase == 4)
        bOk = Int(r, 28) >= 0 && Int(r, 28) < nCount && Int(r, 36) >= -1 && Int(r, 36) < nCount;
    if (!bOk) {
        theLog.Printf("【CMahjongClientObj::ApplySnapshot】a snapshot of %u bytes, phase %d, refused",
            unsigned(r.GetLength()), nPhase);
        return FALSE;
    }
    // The whole table changes at once under the render thread's lock.
    CAnimLock lock(TableAnimations());
    Reset();
    m_nHandNumber = Int(r, 4);
    m_nRoundWind = Int(r, 8);
    m_nRoundValue = Int(r, 12);
    m_nRoundIndex = Int(r, 16);
    m_anClientWords[0] = Int(r, 20);
    m_anClientWords[1] = Int(r, 24);
    for (int i = 0; i < nCount; ++i)
        m_abFirstTurn[i] = Int(r, 116 + 4 * i);
    const int nOwn = GetOwnSeat();
    if (bWall) {
        // The stack counts come before the walls are placed, since they give the length of each
        // wall. The indicator is taken out last, so that its slot in the displayed wall is emptied
        // too.
        for (int i = 0; i < nCount; ++i)
            GetClientPlayer(i)->m_nWallStacks = Int(r, 60 + 4 * i);
        LayWall();
        SetWallBreak(Int(r, 52), Int(r, 56));
        for (int i = 0; i < nCount; ++i)
            GetClientPlayer(i)->PlaceAllStacks();
        if (Int(r, 76))
            TakeWildIndicator(1, 0, Int(r, 76), Int(r, 80), FALSE);
    }
    for (int i = 0; i < nCount; ++i) {
        CMahjongClientPlayer* p = GetClientPlayer(i);
        p->RestoreFromSnapshot(r.GetPayload(), r.GetLength(), nOwn);
        // A seat that is ready for the next hand has cleared its wall, as OnSeatReady does.
        if (p->m_nStateBits & PLAYER_STATE_READY_MARK)
            ClearWallDisplayOf(p);
    }
    ITableFrame* pFrame = GetTableFrame();
    CMahjongClientPlayer* pOwn = GetOwnPlayer();
    if (nPhase == 0 && pOwn && (pOwn->m_nStateBits & PLAYER_STATE_READY_MARK)) {
        {
            CAnimLock lock(TableAnimations());
            m_pWildIndicator = nullptr;
        }
        for (int i = 0; i < nCount; ++i) {
            CMahjongClientPlayer* p = GetClientPlayer(i);
            if (i == nOwn)
                continue;
            // Comes before the player's reset, because the slots are found from the stack count.
            ClearWallDisplayOf(p);
            p->Reset();
            if (p->m_nStateBits & PLAYER_STATE_READY_MARK)
                p->SetPanelAlpha(FALSE, 0);
        }
    } else if (nPhase == 1) {
        // The snapshot stands in for the deal, so the acknowledgement that RunDeal would have sent
        // is sent from here. An onlooker sends none.
        if (pFrame && !pFrame->IsOnlooker()) {
            CGameFrame ack = EncodeDealAck(nOwn);
            SendMsg(ack.GetFrame());
        }
    } else if (nPhase == 4) {
        m_nCurSeat = Int(r, 28);
        if (CMahJongTile* pDiscard = FindDiscard(Int(r, 32))) {
            for (int i = 0; i < nCount; ++i) {
                CMahjongClientPlayer* p = GetClientPlayer(i);
                // The tile is marked as the last discard just where it is the newest one of its
                // player. One found further back in a row is left unmarked.
                if (p->m_nDiscardCount > 0 && p->m_apDiscard[p->m_nDiscardCount - 1] == pDiscard) {
                    m_nLastDiscarder = i;
                    m_pLastDiscard = pDiscard;
                    ShowLastDiscard(i, pDiscard->m_nCode, 0);
                }
            }
        }
        m_nKongSeat = Int(r, 36);
        // A code of 0 means that no kong tile is open to a claim, and the pointer is cleared.
        m_pKongTile = Int(r, 40) ? FindMeldTile(Int(r, 40)) : nullptr;
    }
    return TRUE;
}

// ------------------------------------------------------------------------------- win reply

BOOL CMahjongClientObj::ApplyWinReply(const MsgHeader* pRecord)
{
    // Handles two kinds of reply. With a status other than 0 the claimed tile moves from the
    // source to the claimer's hand; with status 0 the claimer's hand is laid open for a time and
    // nothing is taken from the source.
    const CGameRecord r(pRecord);
    WinReplyRecord rec {};
    const BOOL bOk = DecodeWinReply(r, &rec);
    const int nClaimer = rec.nClaimer;
    const int nSource = rec.nSource;
    const int nCode = rec.nTileCode;
    const int n = rec.hand.nCount;
    CMahjongClientPlayer* pClaimer = bOk ? GetClientPlayer(nClaimer) : nullptr;
    CMahjongClientPlayer* pSource = bOk ? GetClientPlayer(nSource) : nullptr;
    if (!pClaimer || !pSource) {
        theLog.Printf("【CMahjongClientObj::ApplyWinReply】claimer %d, source %d, %d codes in %u bytes", nClaimer,
            nSource, n, unsigned(r.GetLength()));
        return FALSE;
    }
    ITableFrame* pFrame = GetTableFrame();
    if (rec.dwStatus != 0) {
        if (nClaimer == nSource)
            return TRUE; // a self-drawn win moves nothing
        // The tile leaves the source's melds or discards for the claimer's hand, as drawn.
        CAnimLock lock(TableAnimations());
        CMahJongTile* pTile = nullptr;
        if (IsKongTile(nCode)) {
            CPlayerListLock lock(pSource);
            for (int m = 0; m < pSource->m_nMeldCount && !pTile; ++m) {
                CMahJongTile* pFourth = pSource->m_apMeld[m][3];
                // A tile claimed from a kong is the fourth of an exposed one. Taking it turns the
                // kong back into a pung, so the type changes together with the slot.
                if (pFourth && pFourth->IsCode(nCode) && pSource->m_anMeldType[m] == MELD_EXPOSED_KONG) {
                    pTile = pFourth;
                    pSource->m_apMeld[m][3] = nullptr;
                    pSource->m_anMeldType[m] = MELD_PUNG;
                }
            }
            if (pTile)
                m_nLastDiscardPos = LAST_DISCARD_NONE;
        } else if (m_pLastDiscard && m_nLastDiscarder == nSource) {
            // Taken just when the last discard came from the source named in the record; otherwise
            // a tile that belongs to another claim would be moved.
            pTile = pSource->PopLastDiscard();
        }
        // The record itself was valid, so a missing tile is logged and still answers TRUE.
        if (!pTile) {
            theLog.Printf(
                "【CMahjongClientObj::ApplyWinReply】seat %d has no tile 0x%X to give", nSource, unsigned(nCode));
            return TRUE;
        }
        pClaimer->AddToHand(pTile);
        pClaimer->LayOutHand(FALSE, FALSE);
        return TRUE;
    }
    const int* anCodes = rec.hand.anCode;
    {
        CPlayerListLock lock(pClaimer);
        pClaimer->m_nReadyState = 3;
        // For a self-drawn win the winning code is passed as the drawn tile; for a claimed one
        // there is none.
        pClaimer->SetHand(anCodes, n, nClaimer == nSource ? nCode : 0);
    }
    pClaimer->LayOutHand(FALSE, FALSE);
    pClaimer->LayHandOpen(FALSE, TRUE);
    const int nShowMs = std::max(0, rec.nShowMs);
    if (pFrame) {
        AnimParam p;
        p.z = 10;
        p.nMode = ANIMMODE_REMOVE;
        p.dwEventMask = ANIMEVT_REMOVE;
        p.pListener = this;
        p.nKind = ANIMKIND_SHOW_TILES;
        p.nPeriod = 200;
        // The time is cut into frames of 200 ms: 3000 ms give 15. Less than 200 ms still gives one
        // frame, so that the removal event that lays the hand back does come.
        p.nFrames = std::max(1, nShowMs / 200);
        p.nUser = nClaimer;
        pFrame->StartAnimation(pFrame->AddAnimation(&p));
        pFrame->PauseMessages(nShowMs);
        pFrame->RedrawTable(LAYER_OVERLAY);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------- last discard

void CMahjongClientObj::ShowLastDiscard(int nSeat, int nCode, int nMark)
{
    CMahjongClientPlayer* p = GetClientPlayer(nSeat);
    if (!m_pLastDiscardTile || !p)
        return;
    CAnimLock lock(TableAnimations());
    // Just the code is copied to the separate tile; the discard itself stays in its row. The
    // screen position picks the place where DrawLastDiscard shows it.
    m_pLastDiscardTile->SetCode(nCode);
    m_pLastDiscardTile->SetImageRow(TILE_ROW_LAST_DISCARD);
    m_pLastDiscardTile->m_nMark = nMark;
    m_nLastDiscardPos = p->m_nScreenPos;
}

void CMahjongClientObj::CountSeenTile(CMahJongTile* pTile)
{
    // A tile with code 0 has no known face and is not counted.
    if (!pTile || !pTile->m_nCode)
        return;
    if (TileKindRow* pRow = GetTileKind(pTile->m_nType, pTile->m_nRank))
        pRow->nUsed++;
}

void CMahjongClientObj::GetFanTreeInfo(FanTreeInfo* pOut) const
{
    if (!pOut)
        return;
    pOut->nVersion = m_nFanTreeVersion;
    pOut->nByteSum = m_nFanTreeSum;
    pOut->nClientVersion = m_nClientVersion;
}

void CMahjongClientObj::OnPlayerRelayout(int nSeat)
{
    if (CMahjongClientPlayer* p = GetClientPlayer(nSeat))
        p->LayOutHand(TRUE, TRUE);
}

int CMahjongClientObj::GetWinResult(EvalResult* pOut) const
{
    if (pOut)
        *pOut = m_evaluation;
    return m_nWinResult;
}

void CMahjongClientObj::SetReadyResult(int nResult)
{
    CAnimLock lock(TableAnimations());
    m_nReadyResult = nResult;
}

// Takes the new list by swapping, so nothing is copied while the lock is held; the caller's vector
// comes back with the old entries. Null empties the list.
void CMahjongClientObj::SetReadyList(std::vector<ReadyInfo>* pList)
{
    CAnimLock lock(TableAnimations());
    if (pList)
        m_vReadyInfo.swap(*pList);
    else
        m_vReadyInfo.clear();
}

int CMahjongClientObj::GetReadyResult(std::vector<ReadyInfo>* pOut) const
{
    if (pOut)
        *pOut = m_vReadyInfo;
    return m_nReadyResult;
}

// Of four copies, those in the own hand and those shown are taken off: 1 held and 2 shown leave 1.
// The result does not fall below 0. The own share is as fresh as the last CountOwnHandKinds, which
// has to run after the hand changes. An unknown kind gives 0.
int CMahjongClientObj::GetRemainingCount(int nCode) const
{
    const int k = GetKindIndex(nCode);
    if (k < 0 || k >= OBJ_SHOWN_KINDS)
        return 0;
    return std::max(0, 4 - m_anOwnKinds[k] - m_anShown[k]);
}

void CMahjongClientObj::CountOwnHandKinds()
{
    std::fill(std::begin(m_anOwnKinds), std::end(m_anOwnKinds), 0);
    if (CMahjongClientPlayer* p = GetOwnPlayer())
        p->CountHandKinds(m_anOwnKinds);
}

void CMahjongClientObj::GetFanRecords(const EvalResult* pResult, std::vector<FanRecord>* pList)
{
    if (m_pJudge && pResult && pList)
        m_pJudge->GetFanRecords(pResult, pList);
}

// Answers 0 without a sender or a record, so callers need not test for either.
int CMahjongClientObj::SendMsg(MsgHeader* pRecord) { return m_pSender && pRecord ? m_pSender->SendMsg(pRecord, 0) : 0; }

// ------------------------------------------------------------------------------ the theme

void CMahjongClientObj::RelayoutAfterTheme()
{
    {
        CAnimLock lock(TableAnimations());
        for (int i = 0; i < GetPlayerCount(); ++i) {
            CMahjongClientPlayer* p = GetClientPlayer(i);
            const int nStart = GetWallStart(p);
            for (int j = 0; j < 2 * p->m_nWallStacks; ++j) {
                const int nSlot = nStart + j;
                if (nSlot < 0 || nSlot >= OBJ_MAX_TILES || !m_apWallDisplay[nSlot])
                    continue;
                POINT pt;
                // Two slots make a stack, the even one being the upper tile: j = 5 is the lower
                // tile of stack 2. Slots that are already empty were skipped above, so dealt tiles
                // are not put back into the wall.
                if (p->GetWallSlotPos(j / 2, j % 2 == 0, &pt)) {
                    CMahjongClientTile* pTile = Client(m_apWallDisplay[nSlot]);
                    pTile->SetImageRow(p->m_nScreenPos + TILE_ROW_WALL);
                    pTile->SetPos(pt.x, pt.y);
                }
            }
        }
    }
    // The players lay out their own tiles after the lock on the walls has been released.
    for (int i = 0; i < GetPlayerCount(); ++i)
        GetClientPlayer(i)->RelayoutAfterTheme();
    PlaceWildIndicator();
    if (m_pLastDiscardTile)
        m_pLastDiscardTile->SetImageRow(TILE_ROW_LAST_DISCARD);
}

// -------------------------------------------------------------------------------- drawing

void CMahjongClientObj::DrawWalls(HDC hdc)
{
    CAnimLock lock(TableAnimations());
    // The walls grow and slide in from behind the hands: only the table shows them.
    CTableAreaClip clip(hdc, TableTheme());
    for (int i = 0; i < GetPlayerCount(); ++i) {
        CMahjongClientPlayer* p = GetClientPlayer(i);
        const int nStart = GetWallStart(p);
        const int n = p->m_nWallStacks;
        // The lower tiles of a wall are painted before the upper ones, which then cover them.
        for (int upper = 0; upper <= 1; ++upper) {
            for (int k = 0; k < n; ++k) {
                // The left wall is painted from its far end, so five stacks go 4, 3, 2, 1, 0 and
                // the neighbours overlap the right way round.
                const int j = p->m_nScreenPos == SCREEN_LEFT ? n - 1 - k : k;
                const int nSlot = nStart + 2 * j + (upper ? 0 : 1);
                if (nSlot < 0 || nSlot >= OBJ_MAX_TILES)
                    continue;
                CMahjongClientTile* pTile = Client(m_apWallDisplay[nSlot]);
                // A tile in flight is not at rest in the wall and is left out here.
                if (pTile && !pTile->IsMoving())
                    pTile->PaintAtRest(hdc);
            }
        }
    }
}

void CMahjongClientObj::DrawLastDiscard(HDC hdc)
{
    CThemeManager* pTheme = TableTheme();
    // The theme is asked for one rectangle per screen position, 0 to 3; with a larger value
    // nothing is shown.
    if (!pTheme || !m_pLastDiscardTile || m_nLastDiscardPos > 3)
        return;
    char key[32];
    std::snprintf(key, sizeof key, "rcDiscardTileShadow%d", m_nLastDiscardPos);
    const RECT rc = pTheme->Rect("MainWnd", key);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (HBITMAP hbmShadow = pTheme->GetBitmap("discardtileshadow.bmp")) {
        HDC hdcSrc = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(hdcSrc, hbmShadow);
        pTheme->DrawAlpha(hdc, rc.left, rc.top, w, h, hdcSrc, 200, FALSE);
        // The theme keeps the bitmap, so it is taken out of the device context before that is
        // deleted.
        SelectObject(hdcSrc, old);
        DeleteDC(hdcSrc);
    }
    // Centres the tile on its shadow: a tile 40 wide in a rectangle of 60 starts 10 from the left.
    m_pLastDiscardTile->SetPos(
        rc.left + (w - m_pLastDiscardTile->m_nCx) / 2, rc.top + (h - m_pLastDiscardTile->m_nCy) / 2);
    m_pLastDiscardTile->Paint(hdc);
}

BOOL CMahjongClientObj::WallsDrawnAbove() const
{
    CAnimationMgr* pTable = TableAnimations();
    CAnimLock lock(pTable);
    for (int i = 0; pTable && i < pTable->GetCount(); ++i) {
        // Looks for a shuffle or a wall build of this object that has been started. An entry still
        // in the added state, such as the build waiting behind the shuffle, draws no walls yet, so
        // it does not count.
        const AnimEntry* e = pTable->GetAt(i);
        if (e && e->pListener == static_cast<const IAnimListener*>(this) && e->nState != ANIMSTATE_ADDED
            && (e->nKind == ANIMKIND_SHUFFLE || e->nKind == ANIMKIND_WALL_BUILD))
            return TRUE;
    }
    return FALSE;
}

void CMahjongClientObj::DrawPlayers(HDC hdc)
{
    if (!hdc)
        return;
    try {
        for (int i = 0; i < GetPlayerCount(); ++i)
            GetClientPlayer(i)->DrawTiles(hdc);
        // The sprite's walls, drawn later in the same frame, would cover these pixel for pixel:
        // what lies below a wall tile shows only where its mask keeps it, in both.
        if (!WallsDrawnAbove())
            DrawWalls(hdc);
        // Comes after the hands and the walls, so that it lies on top of them.
        DrawLastDiscard(hdc);
    } catch (...) {
    }
}

void CMahjongClientObj::DrawRoundPictures(HDC hdc)
{
    CThemeManager* pTheme = TableTheme();
    HBITMAP hbm = pTheme ? pTheme->GetBitmap("RoundWind.bmp") : nullptr;
    if (!hbm)
        return;
    // The strip holds the winds in frames 0 to 3 and the round index from frame 4 on. The double
    // modulo brings a negative wind into range, -1 becoming 3. The index is not wrapped, so one
    // above 3 passes frame 7 and its picture is left out below.
    const int anFrame[2] = { ((m_nRoundWind % 4) + 4) % 4, m_nRoundIndex + 4 };
    for (int i = 0; i < 2; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "rcRoundWind%d", i);
        const RECT rc = pTheme->Rect("MainWnd", key);
        const int w = rc.right - rc.left;
        if (anFrame[i] < 0 || anFrame[i] > 7 || w <= 0)
            continue;
        // A frame is as wide as the theme's rectangle, so frame 5 starts at 5 * w in the strip.
        // Magenta is the transparent colour.
        pTheme->DrawTransparent(hdc, rc.left, rc.top, w, rc.bottom - rc.top, hbm, anFrame[i] * w, 0, RGB(255, 0, 255));
    }
}

void CMahjongClientObj::DrawTable(HDC hdc)
{
    if (!hdc)
        return;
    try {
        // The panels go first, because the indicator below is blended with what has already been
        // painted.
        for (int i = 0; i < GetPlayerCount(); ++i)
            GetClientPlayer(i)->DrawPanel(hdc);
        CAnimLock lock(TableAnimations());
        if (m_pWildIndicator && !m_pWildIndicator->IsMoving()) {
            // The indicator lies in the table: painted into a copy of what is under it and blended.
            CMahjongClientTile* t = m_pWildIndicator;
            const int w = t->m_nCx, h = t->m_nCy;
            HDC hdcTemp = CreateCompatibleDC(hdc);
            HBITMAP hbmTemp = CreateCompatibleBitmap(hdc, w, h);
            if (hdcTemp && hbmTemp && w > 0 && h > 0) {
                HGDIOBJ old = SelectObject(hdcTemp, hbmTemp);
                BitBlt(hdcTemp, 0, 0, w, h, hdc, t->m_nX, t->m_nY, SRCCOPY);
                const int x = t->m_nX, y = t->m_nY;
                // Paint draws at the tile's own position, so the tile is moved to the corner of
                // the small bitmap for a moment and then put back. The lock held here hides the
                // move from other threads.
                t->m_nX = t->m_nY = 0;
                t->Paint(hdcTemp);
                t->m_nX = x;
                t->m_nY = y;
                // A constant alpha of 150 out of 255 shows the tile at about 59 percent over the
                // table.
                const BLENDFUNCTION bf { AC_SRC_OVER, 0, 150, 0 };
                AlphaBlend(hdc, x, y, w, h, hdcTemp, 0, 0, w, h, bf);
                // A bitmap cannot be deleted while it is selected, so the old one goes back first.
                // The two deletions stand outside the block because one object may exist when the
                // other failed.
                SelectObject(hdcTemp, old);
            }
            if (hbmTemp)
                DeleteObject(hbmTemp);
            if (hdcTemp)
                DeleteDC(hdcTemp);
        }
        DrawRoundPictures(hdc);
    } catch (...) {
    }
}
