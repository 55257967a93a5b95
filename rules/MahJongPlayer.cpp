/*
 * Holds one seat's side of the game: its hand, melds, discards and flowers, plus scores and status
 * flags, and decodes the server records that fill some of them. Moves go through short methods
 * such as DrawTile and Pung, which update the run counters and leave the lists to the Add and
 * Remove helpers, where the player's lock is taken. The lists hold borrowed tile pointers that are
 * never freed here, and each list's count marks its used part. A hand count that leaves 2 when
 * divided by 3 means one tile is due to be discarded, and this rule decides the current tile
 * throughout. The free functions at the end order a hand and rate how isolated its tiles are.
 */
#include "rules/MahJongPlayer.h"

#include "platform/LogFile.h"
#include "rules/MahJongTile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// The two 20-byte names come first, then four integers at 40, 44, 48 and 52. The names are copied
// raw and may fill all 20 bytes without a terminator, so they must not be read as C strings until
// SetUserInfo has bounded them.
size_t DecodeSeatRecord(const BYTE* buf, size_t size, SeatRecord* rec)
{
    if (!buf || !rec || size < SEAT_RECORD_BYTES)
        return 0;
    memcpy(rec->szUserName, buf, 20);
    memcpy(rec->szNickName, buf + 20, 20);
    rec->nVoiceVariant = GetInt32(buf + 40);
    rec->nPoints = GetInt32(buf + 44);
    rec->nPoints2 = GetInt32(buf + 48);
    rec->nSeatValue = GetInt32(buf + 52);
    return SEAT_RECORD_BYTES;
}

// Both arrays are indexed by seat, 4 bytes apart, so seat 2's score change lies at
// RESULT_SCORE_OFFSET + 8. A frame that is too short leaves the output untouched.
int DecodeHandResult(const BYTE* frame, size_t size, HandResultFields* out)
{
    if (!frame || !out || size < RESULT_MIN_BYTES)
        return 0;
    out->bDrawn = GetInt32(frame + RESULT_DRAWN_OFFSET);
    for (int i = 0; i < 4; i++) {
        out->anScoreChange[i] = GetInt32(frame + RESULT_SCORE_OFFSET + 4 * i);
        out->anSecondValue[i] = GetInt32(frame + RESULT_SECOND_OFFSET + 4 * i);
    }
    return 1;
}

namespace {

// At most 19 characters, always terminated.
void CopyName(char (&dst)[20], const char (&src)[20])
{
    // The scan stops at 19, so a name filling all 20 bytes gives n = 19 and the memset still has
    // one byte to clear. A 3-character name is followed by 17 zeros.
    size_t n = strnlen(src, sizeof(src) - 1);
    memcpy(dst, src, n);
    memset(dst + n, 0, sizeof(dst) - n);
}

} // namespace

// The order runs against the seat numbers: with four players, seat 0 gets order 3 and seat 3 gets
// order 0.
CMahJongPlayer::CMahJongPlayer(int nSeat, int nPlayerCount)
    : m_szUserName()
    , m_szNickName()
    , m_nVoiceVariant(0)
    , m_nVoiceSet(0)
    , m_nSeatValue(0)
    , m_nSeat(nSeat)
    , m_nOrder(nPlayerCount - nSeat - 1)
    , m_nWind(-1)
    , m_nReserved(0)
    , m_apHand()
    , m_nHandCount(0)
    , m_pCurTile(nullptr)
    , m_apMeld()
    , m_anMeldType()
    , m_nMeldCount(0)
    , m_nOpenMeldCount(0)
    , m_apDiscard()
    , m_nDiscardCount(0)
    , m_apFlower()
    , m_nFlowerCount(0)
    , m_nWallStacks(0)
    , m_nAllowance(0)
    , m_nStateValue(0)
    , m_nStateBits(0)
    , m_nStateData()
    , m_bHandKnown(0)
    , m_nClientData()
    , m_nReadyState(0)
    , m_bSelfDrawOnly(0)
    , m_bKongAllowed(0)
    , m_nScore(0)
    , m_nPoints(0)
    , m_nPoints2(0)
    , m_nWins(0)
    , m_nLosses(0)
    , m_nDraws(0)
    , m_nClientIndex(-1)
    , m_nChowRun(0)
    , m_nPungRun(0)
    , m_nKongRun(0)
    , m_nDiscardTotal(0)
{
    InitializeCriticalSection(&m_csLock);
}

CMahJongPlayer::~CMahJongPlayer() { DeleteCriticalSection(&m_csLock); }

// ChooseDiscard reads the state, and IsActionAllowed reads the two flags. Reset clears all three.
void CMahJongPlayer::SetReadyState(int nState, int bSelfDrawOnly, int bKongAllowed)
{
    m_nReadyState = nState;
    m_bSelfDrawOnly = bSelfDrawOnly;
    m_bKongAllowed = bKongAllowed;
}

// Clears what belongs to a single hand. Names, points, the running score, the win, loss and draw
// counts, the state bits and m_bHandKnown are kept. Tiles are only dropped from the lists, not
// destroyed.
void CMahJongPlayer::Reset()
{
    CAutoCriticalSection lock(&m_csLock);
    std::fill(std::begin(m_apHand), std::end(m_apHand), nullptr);
    m_nHandCount = 0;
    m_pCurTile = nullptr;
    for (auto& meld : m_apMeld)
        std::fill(std::begin(meld), std::end(meld), nullptr);
    std::fill(std::begin(m_anMeldType), std::end(m_anMeldType), 0);
    m_nMeldCount = 0;
    m_nOpenMeldCount = 0;
    std::fill(std::begin(m_apDiscard), std::end(m_apDiscard), nullptr);
    m_nDiscardCount = 0;
    std::fill(std::begin(m_apFlower), std::end(m_apFlower), nullptr);
    m_nFlowerCount = 0;
    m_nAllowance = 0;
    m_nClientData[1] = 0;
    m_nReadyState = 0;
    m_bSelfDrawOnly = 0;
    m_bKongAllowed = 0;
    m_nChowRun = 0;
    m_nPungRun = 0;
    m_nKongRun = 0;
    m_nDiscardTotal = 0;
    m_nClientIndex = -1;
}

int CMahJongPlayer::IsAutoPlay() { return 0; }

CMahJongTile* CMahJongPlayer::ChooseDiscard()
{
    CAutoCriticalSection lock(&m_csLock);
    CMahJongTile* pTile = m_pCurTile;
    if (!pTile && m_nHandCount > 0)
        pTile = m_apHand[m_nHandCount - 1];
    if (!pTile)
        return nullptr;
    // In these two states the candidate goes out even when it is wild; the search for a substitute
    // below is skipped.
    if (m_nReadyState == 1 || m_nReadyState == 2)
        return pTile;
    if (!pTile->IsWild())
        return pTile;
    // A wild tile is held back while an ordinary one exists. In a hand ordered by SortHand the
    // wild tiles come first, so this finds the ordinary tile with the lowest code.
    for (int i = 0; i < m_nHandCount; i++) {
        if (!m_apHand[i]->IsWild())
            return m_apHand[i];
    }
    return m_nHandCount > 0 ? m_apHand[m_nHandCount - 1] : pTile;
}

void CMahJongPlayer::AddFlower(CMahJongTile* pTile)
{
    RemoveFromHand(pTile);
    AddFlowerTile(pTile);
}

void CMahJongPlayer::DrawTile(CMahJongTile* pTile, int nDrawKind)
{
    AddToHand(pTile);
    m_nChowRun = 0;
    m_nPungRun = 0;
    // Kind 4 is DRAW_KIND_KONG, the draw that follows a kong. It keeps the run alive, so kong,
    // draw, kong gives m_nKongRun 2, while a draw of another kind starts again from 0.
    if (nDrawKind != 4)
        m_nKongRun = 0;
}

void CMahJongPlayer::Discard(CMahJongTile* pTile, int nFlag)
{
    (void)nFlag;
    RemoveFromHand(pTile);
    AddDiscard(pTile);
    // Counts discards made, so unlike m_nDiscardCount it does not drop when PopLastDiscard takes a
    // tile away.
    m_nDiscardTotal++;
}

// Only the meld and the run counters change here. AddMeld does not touch the hand list, so tiles
// that came from the hand have to leave it through RemoveFromHand. The same holds for Pung and
// Kong.
void CMahJongPlayer::Chow(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat)
{
    (void)pClaimed;
    (void)nFromSeat;
    m_nChowRun++;
    m_nPungRun = 0;
    m_nKongRun = 0;
    AddMeld(MELD_CHOW, ppTiles, 3);
}

void CMahJongPlayer::Pung(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nFromSeat)
{
    (void)pClaimed;
    (void)nFromSeat;
    m_nPungRun++;
    m_nChowRun = 0;
    m_nKongRun = 0;
    AddMeld(MELD_PUNG, ppTiles, 3);
}

// A null pClaimed is what marks the kong as concealed. Adding a fourth tile to an existing pung
// therefore needs a non-null pClaimed together with nCount 1, which leads AddMeld to its upgrade
// branch.
void CMahJongPlayer::Kong(CMahJongTile* pClaimed, CMahJongTile** ppTiles, int nCount, int nFromSeat)
{
    (void)nFromSeat;
    m_nKongRun++;
    m_nChowRun = 0;
    m_nPungRun = 0;
    AddMeld(pClaimed ? MELD_EXPOSED_KONG : MELD_CONCEALED_KONG, ppTiles, nCount);
}

int CMahJongPlayer::ReplaceHandCodes(const int* pOldCodes, const int* pNewCodes, int n)
{
    if (!pOldCodes || !pNewCodes)
        return 0;
    CAutoCriticalSection lock(&m_csLock);
    // Each pair recodes at most one tile, the first match. Pairs apply in turn, so a later one can
    // match a code just written: with old codes A, B and new codes B, C, a hand holding one A and
    // no B ends with C.
    for (int k = 0; k < n; k++) {
        for (int i = 0; i < m_nHandCount; i++) {
            if (m_apHand[i]->m_nCode == pOldCodes[k]) {
                m_apHand[i]->SetCode(pNewCodes[k]);
                break;
            }
        }
    }
    return 0;
}

void CMahJongPlayer::SetUserInfo(const SeatRecord* pRecord)
{
    if (!pRecord)
        return;
    Reset();
    // Names from the wire need not be terminated.
    CopyName(m_szUserName, pRecord->szUserName);
    CopyName(m_szNickName, pRecord->szNickName);
    m_nVoiceVariant = pRecord->nVoiceVariant;
    m_nPoints = pRecord->nPoints;
    m_nPoints2 = pRecord->nPoints2;
    m_nSeatValue = pRecord->nSeatValue;
}

void CMahJongPlayer::AddGameResult(const HandResultFields* pResult)
{
    if (!pResult || m_nSeat < 0 || m_nSeat > 3)
        return;
    int nChange = pResult->anScoreChange[m_nSeat];
    // The server's change is added at the int's bounds, not past them.
    m_nScore = static_cast<int>(std::clamp<long long>(static_cast<long long>(m_nScore) + nChange, INT_MIN, INT_MAX));
    // The second value replaces the points outright, whereas the score change above is
    // accumulated.
    m_nPoints = pResult->anSecondValue[m_nSeat];
    // A zero change counts as a draw only if the hand itself was drawn; a seat that neither gained
    // nor lost in a won hand is counted nowhere.
    if (nChange > 0)
        m_nWins++;
    else if (nChange < 0)
        m_nLosses++;
    else if (pResult->bDrawn)
        m_nDraws++;
}

void CMahJongPlayer::ClearState(int nBits)
{
    m_nStateBits &= ~nBits;
    // The state value is cleared whenever the autoplay bit is named in nBits, even if that bit was
    // not set.
    if (nBits & PLAYER_STATE_AUTOPLAY)
        m_nStateValue = 0;
}

int CMahJongPlayer::IsUnattended() const
{
    return (m_nStateBits & (PLAYER_STATE_OFFLINE | PLAYER_STATE_AUTOPLAY | PLAYER_STATE_LEFT)) ? 1 : 0;
}

int CMahJongPlayer::AddAllowance(int n)
{
    // The allowance may come from the server: it stays at the int range's ends.
    m_nAllowance = static_cast<int>(std::clamp<long long>(static_cast<long long>(m_nAllowance) + n, INT_MIN, INT_MAX));
    return m_nAllowance;
}

// For kind 16, nSeat is compared with the player's own seat: under m_bSelfDrawOnly, seat 2 gets 1
// for nSeat 2 and 0 for nSeat 0. Kinds other than 4 and 16 are refused.
int CMahJongPlayer::IsActionAllowed(int nKind, int nSeat) const
{
    if (nKind == 4)
        return m_bKongAllowed;
    if (nKind == 16)
        return (!m_bSelfDrawOnly || nSeat == m_nSeat) ? 1 : 0;
    return 0;
}

CMahJongTile* CMahJongPlayer::FindFlowerInHand()
{
    CAutoCriticalSection lock(&m_csLock);
    for (int i = 0; i < m_nHandCount; i++) {
        if (m_apHand[i]->IsFlower())
            return m_apHand[i];
    }
    return nullptr;
}

CMahJongTile* CMahJongPlayer::FindHandTile(int nCode, int bFromEnd)
{
    CAutoCriticalSection lock(&m_csLock);
    if (m_nHandCount <= 0)
        return nullptr;
    // With an unknown hand the codes cannot be matched, so a tile at one end stands in for the
    // requested one. In a known hand bFromEnd has no effect and the first match is returned.
    if (!m_bHandKnown)
        return bFromEnd ? m_apHand[m_nHandCount - 1] : m_apHand[0];
    for (int i = 0; i < m_nHandCount; i++) {
        if (m_apHand[i]->IsCode(nCode))
            return m_apHand[i];
    }
    return nullptr;
}

CMahJongTile* CMahJongPlayer::FindDiscardTile(int nCode)
{
    CAutoCriticalSection lock(&m_csLock);
    for (int i = 0; i < m_nDiscardCount; i++) {
        if (m_apDiscard[i]->IsCode(nCode))
            return m_apDiscard[i];
    }
    return nullptr;
}

CMahJongTile* CMahJongPlayer::FindMeldTile(int nCode)
{
    CAutoCriticalSection lock(&m_csLock);
    for (int i = 0; i < m_nMeldCount; i++) {
        for (CMahJongTile* pTile : m_apMeld[i]) {
            // The fourth slot is null in a three-tile meld, hence the test before the tile is
            // used.
            if (pTile && pTile->IsCode(nCode))
                return pTile;
        }
    }
    return nullptr;
}

// Covers exposed kongs laid down whole as well as those upgraded from a pung, since both keep a
// tile in slot 3. Concealed kongs are passed over.
CMahJongTile* CMahJongPlayer::FindKongFourthTile(int nCode)
{
    CAutoCriticalSection lock(&m_csLock);
    for (int i = 0; i < m_nMeldCount; i++) {
        CMahJongTile* pFourth = m_apMeld[i][3];
        if (m_anMeldType[i] == MELD_EXPOSED_KONG && pFourth && pFourth->IsCode(nCode))
            return pFourth;
    }
    return nullptr;
}

void CMahJongPlayer::SetHand(const int* pCodes, int nCount, int nCurCode)
{
    CAutoCriticalSection lock(&m_csLock);
    // A null list blanks the hand: every tile stays in place with code 0, and the current tile is
    // not changed.
    if (!pCodes) {
        for (int i = 0; i < m_nHandCount; i++)
            m_apHand[i]->SetCode(0);
        return;
    }
    // The count comes from the server: codes beyond the tiles in hand have no tile to go to.
    int n = std::max(0, nCount);
    if (n > m_nHandCount) {
        theLog.Printf("【CMahJongPlayer::SetHand】%d codes for %d tiles", nCount, m_nHandCount);
        n = m_nHandCount;
    }
    for (int i = 0; i < n; i++)
        m_apHand[i]->SetCode(pCodes[i]);
    // A count of 14 leaves 2, so a current tile is looked up; 13 leaves 1 and m_pCurTile stays as
    // it was. FindHandTile enters the lock again, which a critical section allows to the thread
    // that already owns it.
    if (nCount % 3 == 2)
        m_pCurTile = FindHandTile(nCurCode, 1);
}

CMahJongTile* CMahJongPlayer::SortHand()
{
    CAutoCriticalSection lock(&m_csLock);
    if (!m_bHandKnown || m_nHandCount <= 0)
        return m_pCurTile;
    std::stable_sort(m_apHand, m_apHand + m_nHandCount,
        [](const CMahJongTile* a, const CMahJongTile* b) { return CompareHandTiles(a, b) < 0; });
    // The current tile becomes the last in sorted order, whichever tile was drawn. At 13 tiles
    // there is none.
    m_pCurTile = (m_nHandCount % 3 == 2) ? m_apHand[m_nHandCount - 1] : nullptr;
    return m_pCurTile;
}

void CMahJongPlayer::GetHandInfo(HandInfo* pInfo)
{
    if (!pInfo)
        return;
    CAutoCriticalSection lock(&m_csLock);
    pInfo->tileCount = m_nHandCount;
    // The current tile goes to slot 0 and is left out of the loop below, so it is not reported
    // twice.
    CMahJongTile* pCur = (m_pCurTile && m_nHandCount % 3 == 2) ? m_pCurTile : nullptr;
    if (pCur) {
        pCur->GetInfo(&pInfo->tiles[0]);
        pInfo->winFlags |= WIN_SELF_DRAWN;
    }
    // Slot 0 stays reserved even without a current tile: 13 tiles fill slots 1 to 13 and leave
    // slot 0 as the caller set it. winFlags is likewise only added to, so the caller must
    // initialise the structure first.
    int k = 1;
    for (int i = 0; i < m_nHandCount && k < HAND_MAX_TILES; i++) {
        if (m_apHand[i] != pCur)
            m_apHand[i]->GetInfo(&pInfo->tiles[k++]);
    }
    pInfo->meldCount = m_nMeldCount;
    pInfo->exposedKongCount = 0;
    pInfo->concealedKongCount = 0;
    for (int i = 0; i < m_nMeldCount; i++) {
        MeldInfo& meld = pInfo->melds[i];
        for (int j = 0; j < 4 && m_apMeld[i][j]; j++)
            m_apMeld[i][j]->GetInfo(&meld.tiles[j]);
        meld.type = m_anMeldType[i];
        if (meld.type == MELD_EXPOSED_KONG)
            pInfo->exposedKongCount++;
        else if (meld.type == MELD_CONCEALED_KONG)
            pInfo->concealedKongCount++;
    }
    pInfo->flowerCount = m_nFlowerCount;
    for (int i = 0; i < m_nFlowerCount; i++)
        m_apFlower[i]->GetInfo(&pInfo->flowers[i]);
    // Wind 0 gives 0x300 and wind 1 gives 0x310. The constructor's -1, before a wind is assigned,
    // gives 0x2F0.
    pInfo->seatWindCode = (m_nWind + 48) << 4;
}

// Returns the index of the meld written. Bad input, or a fourth tile with no matching pung,
// returns the index of the last existing meld, and a full list returns -1, so the result alone
// does not prove that something was added.
int CMahJongPlayer::AddMeld(int nType, CMahJongTile** ppTiles, int nCount)
{
    CAutoCriticalSection lock(&m_csLock);
    // A claim leaves no drawn tile to act on, while a concealed kong is made on the player's own
    // draw and keeps it. This happens before the checks, so a refused meld clears it too.
    if (nType != MELD_CONCEALED_KONG)
        m_pCurTile = nullptr;
    if (!ppTiles || nCount < 1 || nCount > 4) {
        theLog.Printf("【CMahJongPlayer::AddMeld】bad meld: type %d, %d tiles", nType, nCount);
        return m_nMeldCount - 1;
    }
    for (int i = 0; i < nCount; i++) {
        if (!ppTiles[i]) {
            theLog.Printf("【CMahJongPlayer::AddMeld】tile %d of a type %d meld is null", i, nType);
            return m_nMeldCount - 1;
        }
    }
    // The pung is upgraded in place and keeps its index. Neither count changes because the pung
    // was already counted as open: with a chow and then the matching pung, the call returns 1 and
    // both counts stay at 2.
    if (nType == MELD_EXPOSED_KONG && nCount == 1) {
        for (int i = 0; i < m_nMeldCount; i++) {
            CMahJongTile* pFirst = m_apMeld[i][0];
            if (m_anMeldType[i] == MELD_PUNG && pFirst && IsSameTileKind(pFirst->m_nCode, ppTiles[0]->m_nCode)) {
                m_anMeldType[i] = MELD_EXPOSED_KONG;
                m_apMeld[i][3] = ppTiles[0];
                return i;
            }
        }
        return m_nMeldCount - 1;
    }
    if (m_nMeldCount >= PLAYER_MAX_MELDS) {
        theLog.Printf("【CMahJongPlayer::AddMeld】meld list full, type %d refused", nType);
        return -1;
    }
    int n = m_nMeldCount;
    // All four slots are written, so a chow or pung has a null fourth slot, which the readers use
    // to find the end of the meld.
    for (int i = 0; i < 4; i++)
        m_apMeld[n][i] = i < nCount ? ppTiles[i] : nullptr;
    m_anMeldType[n] = nType;
    m_nMeldCount++;
    if (nType != MELD_CONCEALED_KONG)
        m_nOpenMeldCount++;
    return n;
}

void CMahJongPlayer::AddToHand(CMahJongTile* pTile)
{
    CAutoCriticalSection lock(&m_csLock);
    if (!pTile)
        return;
    if (m_nHandCount >= PLAYER_MAX_HAND) {
        theLog.Printf(
            "【CMahJongPlayer::AddToHand】hand full (%d tiles), tile 0x%03X refused", m_nHandCount, pTile->m_nCode);
        return;
    }
    m_apHand[m_nHandCount++] = pTile;
    // Going from 13 to 14 tiles makes the new tile current, as does 7 to 8 with melds laid down;
    // going from 12 to 13 clears it.
    m_pCurTile = (m_nHandCount % 3 == 2) ? pTile : nullptr;
}

// Matches the tile object, not its code, so a duplicate of the same kind is not taken by mistake.
// The gap is closed in order, which keeps a sorted hand sorted. A tile that is not in the hand
// changes nothing.
void CMahJongPlayer::RemoveFromHand(CMahJongTile* pTile)
{
    CAutoCriticalSection lock(&m_csLock);
    for (int i = 0; i < m_nHandCount; i++) {
        if (m_apHand[i] == pTile) {
            for (int j = i; j + 1 < m_nHandCount; j++)
                m_apHand[j] = m_apHand[j + 1];
            m_apHand[--m_nHandCount] = nullptr;
            return;
        }
    }
}

void CMahJongPlayer::AddDiscard(CMahJongTile* pTile)
{
    CAutoCriticalSection lock(&m_csLock);
    if (!pTile)
        return;
    if (m_nDiscardCount >= PLAYER_MAX_DISCARDS) {
        theLog.Printf("【CMahJongPlayer::AddDiscard】discard list full, tile 0x%03X refused", pTile->m_nCode);
        return;
    }
    m_apDiscard[m_nDiscardCount++] = pTile;
}

void CMahJongPlayer::AddFlowerTile(CMahJongTile* pTile)
{
    CAutoCriticalSection lock(&m_csLock);
    if (!pTile)
        return;
    if (m_nFlowerCount >= PLAYER_MAX_FLOWERS) {
        theLog.Printf("【CMahJongPlayer::AddFlowerTile】flower list full, tile 0x%03X refused", pTile->m_nCode);
        return;
    }
    m_apFlower[m_nFlowerCount++] = pTile;
}

CMahJongTile* CMahJongPlayer::PopLastDiscard()
{
    CAutoCriticalSection lock(&m_csLock);
    if (m_nDiscardCount <= 0)
        return nullptr;
    CMahJongTile* pTile = m_apDiscard[--m_nDiscardCount];
    m_apDiscard[m_nDiscardCount] = nullptr;
    return pTile;
}

// A small result means the tiles go together: 1 for the same kind, 10 per rank step within a suit,
// so ranks 3 and 5 give 20. From TILE_TYPE_WIND upward ranks form no runs, so different ranks
// count as unrelated, 500.
int TileDistance(const CMahJongTile* a, const CMahJongTile* b)
{
    if (!a || !b || a->m_nType != b->m_nType)
        return 500;
    if (a->m_nRank == b->m_nRank)
        return 1;
    if (a->m_nType >= TILE_TYPE_WIND)
        return 500;
    return 10 * std::abs(a->m_nRank - b->m_nRank);
}

int CompareHandTiles(const CMahJongTile* a, const CMahJongTile* b)
{
    int wa = a->IsWild() ? 1 : 0;
    int wb = b->IsWild() ? 1 : 0;
    // A wild tile sorts before an ordinary one: wa = 1 and wb = 0 give -1. Both pointers must be
    // non-null.
    if (wa != wb)
        return wb - wa;
    // Compared, not subtracted: a code from outside may lie anywhere in the int range.
    return a->m_nCode < b->m_nCode ? -1 : (a->m_nCode > b->m_nCode ? 1 : 0);
}

CMahJongTile* ChooseDiscardTile(CMahJongTile* const* ppTiles, int nCount, CMahJongTile* pDrawn)
{
    if (!ppTiles || nCount < 2 || nCount > PLAYER_MAX_HAND || nCount % 3 != 2)
        return nullptr;
    // Sorting a copy leaves the caller's order alone, which the fallback at the end relies on for
    // its last tile.
    CMahJongTile* sorted[PLAYER_MAX_HAND];
    for (int i = 0; i < nCount; i++) {
        if (!ppTiles[i])
            return nullptr;
        sorted[i] = ppTiles[i];
    }
    std::stable_sort(sorted, sorted + nCount,
        [](const CMahJongTile* a, const CMahJongTile* b) { return CompareHandTiles(a, b) < 0; });
    CMahJongTile* pBest = nullptr;
    int nBest = 0;
    for (int i = 0; i < nCount; i++) {
        int score = 0;
        // The score adds the distances to both sorted neighbours, with 500 for a missing side. One
        // suit with ranks 1, 2, 3, 7, 7 scores 510, 20, 50, 41 and 501, so the 1 is chosen.
        if (!sorted[i]->IsWild()) {
            score = (i == 0 ? 500 : TileDistance(sorted[i], sorted[i - 1]))
                + (i == nCount - 1 ? 500 : TileDistance(sorted[i], sorted[i + 1]));
        }
        // Wild tiles keep score 0 and are excluded by the lower bound. On a tie the later tile
        // wins, so of two lone tiles scoring 1000 the one with the higher code goes.
        if (score >= 1 && score >= nBest) {
            nBest = score;
            pBest = sorted[i];
        }
    }
    if (pBest)
        return pBest;
    // Reached when every tile is wild, since an ordinary tile scores at least 2.
    return pDrawn ? pDrawn : ppTiles[nCount - 1];
}
