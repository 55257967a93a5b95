/*
 * Translates between the payload bytes of table messages and plain records. The Decode functions
 * read fixed offsets from a CGameRecord and return FALSE when a required field cannot be read or a
 * checked count or index is out of range; the output may be partly written by then, so it counts
 * only after TRUE. Optional fields are preset and their read may fail. The Encode functions go the
 * other way: they append fields in wire order to a CGameFrame, which keeps its header length
 * current and remembers an overflow until GetFrame is asked for the result.
 */
#include "table/GameMsgRecords.h"

#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

// A count at nOffset of at most nRoom codes, followed at nCodes by that many codes.
BOOL ReadCodes(const CGameRecord& rec, size_t nCountOffset, size_t nCodesOffset, int nRoom, int* pCount, int* pCodes)
{
    int n = 0;
    // The count comes from the message and becomes the number of ints written to pCodes, so it
    // must be within nRoom before the next read.
    if (!rec.ReadInt(nCountOffset, &n) || n < 0 || n > nRoom)
        return FALSE;
    if (!rec.ReadInts(nCodesOffset, pCodes, static_cast<size_t>(n)))
        return FALSE;
    // Clears the slots behind the last code: with room for 20 and a count of 13, slots 13 to 19
    // become 0 and no codes of an earlier decode remain.
    for (int i = n; i < nRoom; ++i)
        pCodes[i] = 0;
    *pCount = n;
    return TRUE;
}

// The reference to an array keeps the width part of the type; with a plain char pointer, sizeof
// szName would give the size of the pointer.
BOOL ReadName(const CGameRecord& rec, size_t nOffset, char (&szName)[GAME_NAME_WIDTH])
{
    return rec.ReadText(nOffset, GAME_NAME_WIDTH, szName, sizeof szName);
}

} // namespace

// ---- Set-up -------------------------------------------------------------------------------------

BOOL DecodeBaseInfo(const CGameRecord& rec, BaseInfoRecord* pOut)
{
    int v[9];
    if (!rec.ReadInts(0, v, 9))
        return FALSE;
    const int nCount = v[2];
    const int nSeatBytes = v[8];
    // The message states its own seat record size. A larger one than SEAT_RECORD_BYTES is accepted
    // and used as the stride, a smaller one could not hold the fields.
    if (nCount < 1 || nCount > GAME_MAX_SEATS || nSeatBytes < SEAT_RECORD_BYTES)
        return FALSE;
    if (!rec.Has(36, static_cast<size_t>(nCount) * static_cast<size_t>(nSeatBytes)))
        return FALSE;
    // Seats from nCount on stay zero, with a null apSeatRecord.
    std::memset(pOut, 0, sizeof *pOut);
    pOut->init.nGameType = v[0];
    pOut->init.nGameValue = v[1];
    pOut->init.nPlayerCount = v[2];
    pOut->init.nTileSets = v[3];
    pOut->init.nGameValue2 = v[4];
    pOut->init.nStacksPerGrab = v[5];
    pOut->init.nGrabPasses = v[6];
    pOut->init.nBankerSkip = v[7];
    pOut->nSeatBytes = nSeatBytes;
    for (int i = 0; i < nCount; ++i) {
        const size_t at = 36 + static_cast<size_t>(i) * static_cast<size_t>(nSeatBytes);
        // Points into the payload of rec and is no copy, so it must not be used after that memory
        // is gone.
        pOut->apSeatRecord[i] = rec.GetPayload() + at;
        DecodeSeatRecord(pOut->apSeatRecord[i], static_cast<size_t>(nSeatBytes), &pOut->aSeat[i]);
    }
    return TRUE;
}

BOOL DecodeGameConfig(const CGameRecord& rec, GameConfigRecord* pOut)
{
    // One check covers the whole block, which is why the results of the reads below are not looked
    // at.
    if (!rec.Has(0, GAME_CONFIG_PAYLOAD))
        return FALSE;
    rec.ReadInt(128, &pOut->nOptions);
    rec.ReadInt(132, &pOut->nValue);
    rec.ReadInt(144, &pOut->nMoreTimeRequests);
    rec.ReadInt(148, &pOut->nMinFans);
    rec.ReadInt(160, &pOut->nChargeValue);
    return TRUE;
}

BOOL DecodeReadyReply(const CGameRecord& rec, ReadyReplyRecord* pOut)
{
    // The values are assigned in the order in which ReadyReplyRecord declares its members;
    // reordering the struct would silently shift them.
    int v[10];
    if (!rec.ReadInts(0, v, 10))
        return FALSE;
    *pOut = { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9] };
    return TRUE;
}

BOOL DecodeFanTree(const CGameRecord& rec, FanTreeRecord* pOut)
{
    int v[2];
    // The order of the tests matters: GetLength() - 8 is unsigned and would wrap for a payload
    // under 8 bytes, but the read of two ints has failed by then. The upper limit keeps the cast
    // to int below from turning negative.
    if (!rec.ReadInts(0, v, 2) || rec.GetLength() - 8 > 0x7FFFFFFFu)
        return FALSE;
    pOut->nVersion = v[0];
    pOut->nByteSum = v[1];
    // The tree bytes stay in the payload of rec, so the record is usable only as long as that
    // payload is.
    pOut->pData = rec.GetPayload() + 8;
    pOut->nLength = static_cast<int>(rec.GetLength() - 8);
    return TRUE;
}

BOOL DecodeSeatOrder(const CGameRecord& rec, SeatOrderRecord* pOut)
{
    int v[6];
    if (!rec.ReadInts(0, v, 6))
        return FALSE;
    for (int i = 0; i < GAME_MAX_SEATS; ++i)
        pOut->anOrder[i] = v[i];
    // The four seats of the order fill v[0] to v[3], so the banker follows at byte 16 and the
    // permission bits at byte 20.
    pOut->nBanker = v[4];
    pOut->dwPermission = static_cast<DWORD>(v[5]);
    return TRUE;
}

BOOL DecodeFirstValue(const CGameRecord& rec, int* pOut) { return rec.ReadInt(0, pOut); }

// The code count is at 8 with the codes right behind it at 12; ReadCodes refuses a count above
// HAND_MAX_TILES.
BOOL DecodeHandReply(const CGameRecord& rec, HandReplyRecord* pOut)
{
    return rec.ReadInt(0, &pOut->nSeat) && rec.ReadInt(4, &pOut->bShown)
        && ReadCodes(rec, 8, 12, HAND_MAX_TILES, &pOut->hand.nCount, pOut->hand.anCode);
}

BOOL DecodeGameState(const CGameRecord& rec, ValuePair* pOut)
{
    return rec.ReadInt(0, &pOut->nFirst) && rec.ReadInt(4, &pOut->nSecond);
}

// ---- Hand end -----------------------------------------------------------------------------------

BOOL DecodeResultRecord(const CGameRecord& rec, ResultRecord* pOut)
{
    // The size is checked once for all fixed offsets below, so only the hand counts and the
    // evaluation can still make the decode fail.
    if (!rec.Has(0, RESULT_RECORD_BYTES - 8))
        return FALSE;
    rec.ReadInt(0, &pOut->bDrawn);
    rec.ReadInt(4, &pOut->nWinner);
    rec.ReadInt(8, &pOut->nDiscarder);
    rec.ReadInt(12, &pOut->nWinTile);
    rec.ReadInts(16, pOut->anScoreChange, GAME_MAX_SEATS);
    rec.ReadInts(32, pOut->anTotal, GAME_MAX_SEATS);
    rec.ReadInts(48, pOut->anHandCount, GAME_MAX_SEATS);
    for (int s = 0; s < GAME_MAX_SEATS; ++s) {
        // Checked here because the count is later a limit for reading anHand. A bad count in one
        // seat rejects the whole record, with the earlier fields already written.
        if (pOut->anHandCount[s] < 0 || pOut->anHandCount[s] > HAND_MAX_TILES)
            return FALSE;
        // Each seat has a full row of RESULT_HAND_SLOTS ints on the wire, whatever its count;
        // slots beyond anHandCount[s] hold whatever was sent.
        rec.ReadInts(64 + static_cast<size_t>(s) * RESULT_HAND_SLOTS * 4, pOut->anHand[s], RESULT_HAND_SLOTS);
    }
    rec.ReadInt(384, &pOut->nCountdown);
    rec.ReadInts(388, pOut->anSeatValue, GAME_MAX_SEATS);
    rec.ReadInts(404, pOut->anSeatFlag, GAME_MAX_SEATS);
    rec.ReadInt(420, &pOut->nContinueDelay);
    return DecodeEvalResult(rec.GetPayload() + RESULT_OFFSET_EVAL, EVALRESULT_BYTES, &pOut->eval) ? TRUE : FALSE;
}

BOOL DecodeWinReply(const CGameRecord& rec, WinReplyRecord* pOut)
{
    // The status comes from the frame and not from the payload, so it is set even when the
    // function returns FALSE.
    pOut->dwStatus = rec.GetStatus();
    return rec.ReadInt(0, &pOut->nClaimer) && rec.ReadInt(4, &pOut->nSource) && rec.ReadInt(8, &pOut->nTileCode)
        && rec.ReadInt(12, &pOut->nWinFlags) && rec.ReadInt(20, &pOut->nShowMs)
        && ReadCodes(rec, 16, 24, HAND_MAX_TILES, &pOut->hand.nCount, pOut->hand.anCode);
}

// Picks four parts out of the snapshot, but still requires all SNAPSHOT_BYTES, so a cut-off
// snapshot is refused as a whole.
BOOL DecodeSnapshotSummary(const CGameRecord& rec, SnapshotSummary* pOut)
{
    if (!rec.Has(0, SNAPSHOT_BYTES))
        return FALSE;
    rec.ReadInt(0, &pOut->nPhase);
    rec.ReadInt(4, &pOut->nHandNumber);
    rec.ReadInt(SNAPSHOT_OFFSET_SHOWN, &pOut->bOwnHandShown);
    rec.ReadInts(SNAPSHOT_OFFSET_SCORES, pOut->anLastScore, GAME_MAX_SEATS);
    return TRUE;
}

BOOL DecodeActionWithdrawn(const CGameRecord& rec, ActionWithdrawnRecord* pOut)
{
    return rec.ReadInt(0, &pOut->nSeat) && rec.ReadInt(4, &pOut->nRequestId) && rec.ReadInt(8, &pOut->nFlags);
}

// ---- Choices and awards ---------------------------------------------------------------------------

BOOL DecodeMultiplierOffer(const CGameRecord& rec, MultiplierOfferRecord* pOut)
{
    return rec.ReadDword(4, &pOut->dwChoice) && rec.ReadInt(8, &pOut->nSeconds);
}

BOOL DecodeMultiplierResult(const CGameRecord& rec, MultiplierResultRecord* pOut)
{
    if (!rec.ReadInts(0, pOut->anIndex, GAME_MAX_SEATS) || !rec.ReadInt(16, &pOut->nBase))
        return FALSE;
    // The indexes are used as shift counts by ComputeMultiplier, so one outside 0 to
    // MULTIPLIER_MAX_INDEX rejects the message.
    for (int i : pOut->anIndex)
        if (i < 0 || i > MULTIPLIER_MAX_INDEX)
            return FALSE;
    return TRUE;
}

BOOL ComputeMultiplier(int nBase, int nIndex, int* pOut)
{
    if (nIndex < 0 || nIndex > MULTIPLIER_MAX_INDEX)
        return FALSE;
    // The factor is a power of two: base 5 with index 2 gives 5 * 4 = 20. The wider type lets a
    // result beyond int be noticed: 1073741824 with index 1 gives 2147483648, which is refused,
    // and *pOut keeps its value.
    const long long v = static_cast<long long>(nBase) * (1LL << nIndex);
    if (v < INT_MIN || v > INT_MAX)
        return FALSE;
    *pOut = static_cast<int>(v);
    return TRUE;
}

BOOL DecodeAward(const CGameRecord& rec, AwardRecord* pOut)
{
    return rec.ReadInt(0, &pOut->nSeat) && rec.ReadInt(8, &pOut->nKind) && rec.ReadInt(12, &pOut->nPauseMode);
}

BOOL DecodeAwardPanel(const CGameRecord& rec, AwardPanelRecord* pOut)
{
    // Here offset 8 is the value and offset 12 the kind, while DecodeAward takes the kind from 8;
    // the two records cannot be swapped.
    if (!rec.ReadInt(8, &pOut->nValue) || !rec.ReadInt(12, &pOut->nKind))
        return FALSE;
    pOut->nArgument = 0;
    // The argument is optional: without it the decode still succeeds, with bHasArgument FALSE and
    // the 0 set above.
    pOut->bHasArgument = rec.ReadInt(16, &pOut->nArgument);
    return TRUE;
}

// ---- Notices, phrases and voices ------------------------------------------------------------------

BOOL DecodePhrase(const CGameRecord& rec, PhraseMsg* pOut)
{
    // The smallest payload is 36 bytes: seat at 0, name at 4, then three ints at 24, 28 and 32.
    // EncodePhrase writes the same order.
    return rec.Has(0, 36) && rec.ReadInt(0, &pOut->nSeat) && ReadName(rec, 4, pOut->szName)
        && rec.ReadInt(24, &pOut->nVoiceSet) && rec.ReadInt(28, &pOut->nVoiceVariant)
        && rec.ReadInt(32, &pOut->nPhraseId);
}

BOOL DecodeTableNotice(const CGameRecord& rec, TableNoticeRecord* pOut)
{
    if (!rec.ReadInt(0, &pOut->nSubCode))
        return FALSE;
    pOut->nNumber = 0;
    // The bytes from 4 on are read twice, here as a number and below as text, and the record
    // offers both. Neither is required, so a message with the sub-code alone is valid.
    rec.ReadInt(4, &pOut->nNumber);
    pOut->strText.Empty();
    pOut->bHasText = rec.ReadTrailingText(4, &pOut->strText);
    return TRUE;
}

BOOL DecodeSeatCodeValue(const CGameRecord& rec, SeatCodeValue* pOut)
{
    return rec.ReadInt(0, &pOut->nSeat) && rec.ReadInt(4, &pOut->nCode) && rec.ReadInt(8, &pOut->nValue);
}

BOOL DecodeSeatNotice(const CGameRecord& rec, SeatCodeValue* pOut)
{
    // The notice shares its record type with DecodeSeatCodeValue but has no third int, so the
    // unused field gets a fixed 0.
    pOut->nValue = 0;
    return rec.ReadInt(0, &pOut->nSeat) && rec.ReadInt(4, &pOut->nCode);
}

BOOL DecodeMoreTimeReply(const CGameRecord& rec, MoreTimeReplyRecord* pOut)
{
    pOut->dwStatus = rec.GetStatus();
    return rec.ReadInt(0, &pOut->nSeat) && rec.ReadInt(4, &pOut->nSeconds) && rec.ReadInt(8, &pOut->nRequestsLeft);
}

// ---- Items ----------------------------------------------------------------------------------------

BOOL DecodeReplaceTiles(const CGameRecord& rec, ReplaceTilesRecord* pOut)
{
    int n = 0;
    if (!rec.ReadInt(0, &n) || n < 0 || n > HAND_MAX_TILES)
        return FALSE;
    const size_t nCount = static_cast<size_t>(n);
    // The new tiles start right behind the old ones, at an offset that depends on the count: with
    // 3 tiles the old ones are at 4 to 15 and the new ones start at 16. A count of 0 is valid and
    // reads nothing.
    if (!rec.ReadInts(4, pOut->anOld, nCount) || !rec.ReadInts(4 + nCount * 4, pOut->anNew, nCount))
        return FALSE;
    pOut->nCount = n;
    return TRUE;
}

BOOL DecodeItemCounts(const CGameRecord& rec, ItemCountsRecord* pOut)
{
    // The length must match exactly; a longer payload is refused too, unlike in the decoders that
    // only ask for a minimum.
    if (rec.GetLength() != ITEM_COUNTS_BYTES)
        return FALSE;
    for (int s = 0; s < GAME_MAX_SEATS; ++s)
        rec.ReadInts(static_cast<size_t>(s) * ITEM_SEAT_SLOTS * 4, pOut->anItem[s], ITEM_SEAT_SLOTS);
    rec.ReadInts(96, pOut->anCount, GAME_MAX_SEATS);
    // The counts are limits for the rows of anItem, so one larger than a row rejects the message.
    for (int n : pOut->anCount)
        if (n < 0 || n > ITEM_SEAT_SLOTS)
            return FALSE;
    return TRUE;
}

BOOL DecodeItemNotify(const CGameRecord& rec, ItemNotifyRecord* pOut)
{
    int n = 0;
    if (!rec.ReadInt(16, &n) || n < 0 || n > ITEM_NOTIFY_MAX)
        return FALSE;
    // All ITEM_NOTIFY_MAX values are read whatever the count says, so only the first nCount are
    // meant to be used.
    rec.ReadInts(0, pOut->anValue, ITEM_NOTIFY_MAX);
    pOut->nCount = n;
    pOut->strPrompt.Empty();
    // The prompt is optional; without one strPrompt stays empty and the result is still TRUE.
    rec.ReadTrailingText(20, &pOut->strPrompt);
    return TRUE;
}

BOOL DecodeItemUseReply(const CGameRecord& rec, ItemUseReplyRecord* pOut)
{
    if (!rec.ReadInts(0, pOut->anDrawValue, 3) || !rec.ReadInt(12, &pOut->nStepKind)
        || !rec.ReadInt(20, &pOut->nSeconds) || !ReadName(rec, 24, pOut->szName) || !rec.ReadInt(64, &pOut->nPassOn))
        return FALSE;
    // An optional field behind the required ones; a shorter message leaves it 0.
    pOut->nYesNoValue = 0;
    rec.ReadInt(72, &pOut->nYesNoValue);
    return TRUE;
}

namespace {

// The low half comes first, the same order PutItemHead writes. Low 5 and high 1 give 4294967296 +
// 5 = 4294967301. The high half is widened before the shift, since shifting a 32-bit value by 32
// is undefined.
BOOL ReadInt64(const CGameRecord& rec, size_t nOffset, long long* pOut)
{
    DWORD lo = 0, hi = 0;
    if (!rec.ReadDword(nOffset, &lo) || !rec.ReadDword(nOffset + 4, &hi))
        return FALSE;
    *pOut = static_cast<long long>(static_cast<unsigned long long>(hi) << 32 | lo);
    return TRUE;
}

} // namespace

BOOL DecodeItemUseSteps(const CGameRecord& rec, ItemUseStepsRecord* pOut)
{
    // Also empties each prompt, which matters below where a step may have no text.
    std::memset(pOut, 0, sizeof *pOut);
    if (!rec.ReadInt(0, &pOut->nItemId) || !ReadInt64(rec, 4, &pOut->llValue) || !rec.ReadInt(12, &pOut->nWindowKind)
        || !rec.ReadInt(20, &pOut->nSeconds) || !ReadName(rec, 24, pOut->szName) || !rec.ReadInt(64, &pOut->nSteps))
        return FALSE;
    if (pOut->nSteps < 0 || pOut->nSteps > ITEM_MAX_STEPS)
        return FALSE;
    // Presets all steps, including those beyond nSteps, with -1 as the empty pick, because the 0
    // left by memset could be taken for a real one.
    for (ItemUseStep& step : pOut->aSteps) {
        step.nKind = 0;
        step.nCount = 0;
        for (int& pick : step.anPick)
            pick = -1;
    }
    // The steps follow the step count at 64. The variable outlives the loop on purpose: afterwards
    // it stands on the first byte behind the steps, where the texts begin.
    size_t at = 68;
    for (int i = 0; i < pOut->nSteps; ++i, at += ITEM_STEP_BYTES) {
        ItemUseStep& step = pOut->aSteps[i];
        if (!rec.ReadInt(at, &step.nKind) || !rec.ReadInt(at + 4, &step.nCount)
            || !rec.ReadInts(at + 8, step.anPick, ITEM_STEP_SLOTS))
            return FALSE;
        // The count limits the use of anPick, so a step that claims more picks than it has slots
        // rejects the message.
        if (step.nCount < 0 || step.nCount > ITEM_STEP_SLOTS)
            return FALSE;
    }
    // Texts are read only for window kind 0; for other kinds the record is complete here and the
    // prompts stay empty.
    if (pOut->nWindowKind != 0)
        return TRUE;
    // One text per step after the steps, each to its terminator or the payload's end.
    const BYTE* p = rec.GetPayload();
    const size_t len = rec.GetLength();
    // Ends at the payload's end as well, so a message with fewer texts than steps is accepted and
    // the later prompts stay empty.
    for (int i = 0; i < pOut->nSteps && at < len; ++i) {
        const void* nul = std::memchr(p + at, 0, len - at);
        const size_t n = nul ? static_cast<size_t>(static_cast<const BYTE*>(nul) - (p + at)) : len - at;
        rec.ReadText(at, n + 1, pOut->aszPrompt[i], ITEM_PROMPT_WIDTH);
        // Moves past the terminator too: a text of 4 characters takes 5 bytes. An empty text
        // therefore still uses up one byte and one step.
        at += n + 1;
    }
    return TRUE;
}

BOOL DecodeItemUseResult(const CGameRecord& rec, ItemUseResultRecord* pOut)
{
    DWORD flags = 0;
    // The size test comes first, so a short message fails before any field of pOut is written.
    if (!rec.Has(0, ITEM_RESULT_BYTES) || !ReadName(rec, 0, pOut->szName) || !rec.ReadInt(40, &pOut->nSource)
        || !rec.ReadInt(44, &pOut->nTarget) || !rec.ReadInt(48, &pOut->nItemId) || !rec.ReadInt(52, &pOut->nNoEffect)
        || !rec.ReadInt(56, &pOut->nResult) || !rec.ReadDword(60, &flags) || !rec.ReadInt(64, &pOut->nEffects)
        || !rec.ReadInts(68, pOut->anEffect, 2))
        return FALSE;
    pOut->dwRestriction = flags;
    return TRUE;
}

BOOL DecodeItemFindInfo(const CGameRecord& rec, ItemFindInfoRecord* pOut)
{
    return rec.ReadInt(0, &pOut->nTile) && rec.ReadInts(4, pOut->anValue, ITEM_FIND_VALUES);
}

// Takes just the item and the result, from the same offsets 48 and 56 that DecodeItemUseResult
// uses, and needs no more of the payload than that.
BOOL DecodeItemResult(const CGameRecord& rec, ItemResultRecord* pOut)
{
    return rec.ReadInt(48, &pOut->nItemId) && rec.ReadInt(56, &pOut->nResult);
}

BOOL DecodeExchangeUrl(const CGameRecord& rec, char (&szUrl)[EXCHANGE_URL_WIDTH])
{
    szUrl[0] = '\0';
    // An empty payload is valid and gives an empty string with TRUE.
    return rec.GetLength() == 0 || rec.ReadText(0, rec.GetLength(), szUrl, sizeof szUrl);
}

// ---- Platform messages of the table ---------------------------------------------------------------

BOOL DecodePlayerName(const CGameRecord& rec, char (&szName)[GAME_NAME_WIDTH]) { return ReadName(rec, 0, szName); }

BOOL DecodeServerText(const CGameRecord& rec, ServerTextRecord* pOut)
{
    if (!rec.ReadInt(0, &pOut->nNumber))
        return FALSE;
    // Emptied before the optional read, so that a reused record does not keep the text of an
    // earlier message.
    pOut->strText.Empty();
    pOut->bHasText = rec.ReadTrailingText(4, &pOut->strText);
    return TRUE;
}

BOOL DecodeScoreChange(const CGameRecord& rec, ScoreChangeRecord* pOut)
{
    return rec.Has(0, 24) && ReadName(rec, 0, pOut->szName) && rec.ReadInt(20, &pOut->nBalance);
}

BOOL DecodeTrustReply(const CGameRecord& rec, TrustReplyRecord* pOut)
{
    pOut->dwStatus = rec.GetStatus();
    // The kind is a 16-bit word and the name starts at 4, so bytes 2 and 3 are passed over.
    return rec.Has(0, 24) && rec.ReadWord(0, &pOut->wKind) && ReadName(rec, 4, pOut->szName);
}

BOOL DecodeExchangeReply(const CGameRecord& rec, ExchangeReplyRecord* pOut)
{
    pOut->dwStatus = rec.GetStatus();
    return rec.Has(0, 28) && ReadName(rec, 0, pOut->szName) && rec.ReadInt(20, &pOut->nBalance)
        && rec.ReadInt(24, &pOut->nBalance2);
}

BOOL DecodeBuyReply(const CGameRecord& rec, BuyReplyRecord* pOut)
{
    pOut->dwStatus = rec.GetStatus();
    return rec.Has(0, 44) && ReadName(rec, 0, pOut->szName) && rec.ReadWord(28, &pOut->wValue28)
        && rec.ReadWord(30, &pOut->wValue30) && rec.ReadInt(32, &pOut->nBalance) && rec.ReadWord(40, &pOut->wValue40)
        && rec.ReadWord(42, &pOut->wValue42);
}

// ---- Deal, turn and claims ------------------------------------------------------------------------

BOOL DecodeShuffle(const CGameRecord& rec, ShuffleRecord* pOut)
{
    // The stacks start at 8; the two ints before them are not read.
    return rec.ReadInts(8, pOut->anStacks, GAME_MAX_SEATS);
}

BOOL DecodeDeal(const CGameRecord& rec, DealRecord* pOut)
{
    return rec.ReadInt(0, &pOut->nBanker) && rec.ReadInt(4, &pOut->nDice)
        && ReadCodes(rec, 8, 12, DEAL_MAX_CODES, &pOut->nCount, pOut->anCode);
}

BOOL DecodeWildTile(const CGameRecord& rec, WildTileRecord* pOut)
{
    // The int at 12 is passed over, so the wild tile's code comes from 16 and not from right
    // behind the indicator.
    return rec.ReadInt(0, &pOut->bFromFront) && rec.ReadInt(4, &pOut->nSkip) && rec.ReadInt(8, &pOut->nIndicatorCode)
        && rec.ReadInt(16, &pOut->nWildCode);
}

BOOL DecodeActionRequest(const CGameRecord& rec, ActionRequestRecord* pOut)
{
    int v[4];
    if (!rec.ReadInts(0, v, 4))
        return FALSE;
    *pOut = { v[0], v[1], v[2], v[3] };
    return TRUE;
}

BOOL DecodeCall(const CGameRecord& rec, CallRecord* pOut)
{
    int v[7];
    if (!rec.ReadInts(0, v, 7))
        return FALSE;
    *pOut = { v[0], v[1], v[2], v[3], v[4], v[5], v[6] };
    return TRUE;
}

// ---- Frames the table sends -----------------------------------------------------------------------

CGameFrame::CGameFrame(DWORD dwId, DWORD dwStatus)
    : m_ab {}
    , m_nSize(MsgHeaderSize(dwId))
    , m_nHead(MsgHeaderSize(dwId))
    , m_bOverflow(FALSE)
{
    // The header lies at the start of the same buffer as the payload. Its size depends on the id,
    // and m_nSize starts behind it, so the first Put lands on the first payload byte.
    MsgHeader* p = reinterpret_cast<MsgHeader*>(m_ab);
    p->id = dwId;
    p->len = 0;
    // Only the 12-byte header has a status field; with a shorter one, writing it would hit payload
    // bytes, so dwStatus is dropped.
    if (m_nHead == 12)
        p->status = dwStatus;
}

CGameFrame::CGameFrame(const CGameFrame& other) { *this = other; }

// Copies each member by hand, and the copy constructor relies on it, so a new member has to be
// added here too. The self test avoids a memcpy onto itself.
CGameFrame& CGameFrame::operator=(const CGameFrame& other)
{
    if (this != &other) {
        std::memcpy(m_ab, other.m_ab, sizeof m_ab);
        m_nSize = other.m_nSize;
        m_nHead = other.m_nHead;
        m_bOverflow = other.m_bOverflow;
    }
    return *this;
}

void CGameFrame::Reserve(size_t n)
{
    // Compares with the room left and not with m_nSize + n, which could wrap for a huge n. The
    // flag is never cleared by a Put, so after one field is refused all later ones are too and no
    // frame with a gap can arise.
    if (n > ROOM - m_nSize)
        m_bOverflow = TRUE;
}

// The header length counts the payload only: a 12-byte header and one int make m_nSize 16 and len
// 4.
void CGameFrame::SetLength() { reinterpret_cast<MsgHeader*>(m_ab)->len = static_cast<DWORD>(m_nSize - m_nHead); }

void CGameFrame::PutInt(int n)
{
    BYTE b[4];
    PutInt32(b, n);
    PutBytes(b, 4);
}

void CGameFrame::PutBytes(const void* p, size_t n)
{
    Reserve(n);
    if (m_bOverflow)
        return;
    // memcpy must not get a null pointer even for 0 bytes, so an empty block skips it.
    if (n)
        std::memcpy(m_ab + m_nSize, p, n);
    m_nSize += n;
    SetLength();
}

void CGameFrame::PutZeros(size_t n)
{
    Reserve(n);
    if (m_bOverflow)
        return;
    std::memset(m_ab + m_nSize, 0, n);
    m_nSize += n;
    SetLength();
}

// Writes a field of fixed width, so the fields behind it keep their offsets: "Ann" in a width of
// 20 takes 3 bytes and 17 zeros. A null pointer gives a field of zeros.
void CGameFrame::PutText(const char* psz, size_t nWidth)
{
    Reserve(nWidth);
    if (m_bOverflow || nWidth == 0)
        return;
    char* field = reinterpret_cast<char*>(m_ab + m_nSize);
    std::memset(field, 0, nWidth);
    if (psz) {
        const size_t n = BoundedLength(reinterpret_cast<const BYTE*>(psz), nWidth);
        std::memcpy(field, psz, n);
        TerminateInWidth(field, nWidth);
    }
    m_nSize += nWidth;
    SetLength();
}

// Null tells the caller that something did not fit. Otherwise the pointer leads into this object,
// so the CGameFrame must outlive its use; one taken from a temporary dangles after the statement.
MsgHeader* CGameFrame::GetFrame() { return m_bOverflow ? nullptr : reinterpret_cast<MsgHeader*>(m_ab); }

namespace {

// Each value takes four bytes in list order, so the order in the braces of the callers below is
// the wire layout.
CGameFrame Ints(DWORD dwId, DWORD dwStatus, std::initializer_list<int> values)
{
    CGameFrame f(dwId, dwStatus);
    for (int v : values)
        f.PutInt(v);
    return f;
}

} // namespace

CGameFrame EncodeHandResultAck(int nSeat, int nValue)
{
    return Ints(GameMsgReply(GAMEMSG_HAND_RESULT), 1, { nSeat, nValue });
}

DWORD ClientVersionWord(DWORD dwVersionMS, DWORD dwVersionLS)
{
    return (dwVersionMS >> 16 & 0xFF) << 24 | (dwVersionMS & 0xFF) << 16 | (dwVersionLS >> 16 & 0xFF) << 8
        | (dwVersionLS & 0xFF);
}

CGameFrame EncodeSettingsReply(DWORD dwClientVersion, const BYTE* pSettings)
{
    CGameFrame f(GameMsgReply(GAMEMSG_QUERY_SETTINGS), 1);
    f.PutInt(USER_SETTINGS_BYTES);
    f.PutInt(static_cast<int>(dwClientVersion));
    if (pSettings)
        f.PutBytes(pSettings, USER_SETTINGS_BYTES);
    else
        f.PutZeros(USER_SETTINGS_BYTES);
    return f;
}

CGameFrame EncodeDealAck(int nSeat) { return Ints(GameMsgReply(GAMEMSG_DEAL), 0, { nSeat }); }

CGameFrame EncodeFlower(int nSeat, int nRequestId, int nCode)
{
    return Ints(GAMEMSG_FLOWER, 0, { nSeat, nRequestId, nCode });
}

// Has the same id and three-int layout that DecodeActionWithdrawn reads, with the flags sent as 0.
CGameFrame EncodePass(int nSeat, int nRequestId)
{
    return Ints(GameMsgReply(GAMEMSG_ACTION_REQUEST), 0, { nSeat, nRequestId, 0 });
}

CGameFrame EncodeWinClaim(int nSeat, int nRequestId, int nSource, int nTileCode, const EvalResult* pEval)
{
    CGameFrame f = Ints(GAMEMSG_WIN, 0, { nSeat, nRequestId, nSource, nTileCode });
    if (!pEval) {
        f.PutInt(-1);
        // Fills up to WIN_CLAIM_BYTES: four ints from the list and the -1 in the place of the
        // shape are the 20 bytes already written.
        f.PutZeros(WIN_CLAIM_BYTES - 20);
        return f;
    }
    f.PutInt(pEval->shape);
    f.PutInt(pEval->groupCount);
    f.PutInt(pEval->meldCount);
    // The buffer is sized for a meld and used again for the tiles, so TILEINFO_BYTES must not
    // exceed MELDINFO_BYTES.
    BYTE b[MELDINFO_BYTES];
    // Runs over the whole of groups and not just the first groupCount, so unused entries are sent
    // as well.
    for (const MeldInfo& m : pEval->groups) {
        EncodeMeldInfo(m, b, sizeof b);
        f.PutBytes(b, sizeof b);
    }
    for (const TileInfo& t : pEval->shapeTiles) {
        EncodeTileInfo(t, b, TILEINFO_BYTES);
        f.PutBytes(b, TILEINFO_BYTES);
    }
    return f;
}

CGameFrame EncodeDiscard(int nSeat, int nRequestId, int nCode)
{
    return Ints(GAMEMSG_DISCARD, 0, { nSeat, nRequestId, nCode, 0 });
}

CGameFrame EncodeCall(int nSeat, int nRequestId, int nCode, int nOption1, int nOption2)
{
    // Seven ints, the number DecodeCall expects; the last two are sent as 0.
    return Ints(GAMEMSG_CALL, 0, { nSeat, nRequestId, nCode, nOption1, nOption2, 0, 0 });
}

// The caller supplies the id, so one layout can serve more than one kind of claim. The 3 in the
// parameter is not enforced by the compiler; the array must really have three codes.
CGameFrame EncodeMeld(DWORD dwId, int nSeat, int nRequestId, int nClaimed, const int anCode[3])
{
    return Ints(dwId, 0, { nSeat, nRequestId, nClaimed, anCode[0], anCode[1], anCode[2] });
}

CGameFrame EncodeKong(int nSeat, int nRequestId, int nCode, int nKind, const int anCode[4])
{
    // Four codes are sent for each kind of kong, so anCode must have four readable entries.
    return Ints(GAMEMSG_KONG, 0, { nSeat, nRequestId, nCode, nKind, anCode[0], anCode[1], anCode[2], anCode[3] });
}

CGameFrame EncodeMultipleChoice(int nSeat, int nIndex) { return Ints(GAMEMSG_MULTIPLIER, 0, { nSeat, nIndex, 0 }); }

CGameFrame EncodeResync() { return Ints(GAMEMSG_RESYNC, 0, { 0, 0, 0 }); }

CGameFrame EncodeReady(int nSeat, int nWatchable, int nFanVersion, int nFanSum, int nClientVersion)
{
    return Ints(GAMEMSG_READY, 0, { nSeat, nWatchable, 0, nFanVersion, nFanSum, nClientVersion });
}

CGameFrame EncodeWatchable(int nSeat, int nWatchable) { return Ints(GAMEMSG_WATCHABLE, 0, { nSeat, nWatchable }); }

CGameFrame EncodeMoreTime(int nSeat) { return Ints(GAMEMSG_MORE_TIME, 0, { nSeat }); }

CGameFrame EncodePlayerVoice(int nSeat, int nKind, int nValue)
{
    return Ints(GAMEMSG_PLAYER_VOICE, 0, { nSeat, nKind, nValue });
}

CGameFrame EncodeAutoPlay(int nMode, const char* pszUserName)
{
    CGameFrame f = Ints(PLATMSG_AUTOPLAY_REQUEST, 0, { nMode });
    f.PutText(pszUserName, GAME_NAME_WIDTH);
    return f;
}

namespace {

// The head both item frames share: item, a zero, the value, two bytes, the own names.
void PutItemHead(CGameFrame& f, int nItemId, long long llValue, int nByte1, int nByte2, const char* pszName,
    const char* pszSecondName)
{
    f.PutInt(nItemId);
    f.PutInt(0);
    // Made unsigned so that the shift below is well defined for negative values too. 4294967301 is
    // sent as 5, then 1, the order ReadInt64 expects.
    const unsigned long long v = static_cast<unsigned long long>(llValue);
    f.PutInt(static_cast<int>(static_cast<DWORD>(v)));
    f.PutInt(static_cast<int>(static_cast<DWORD>(v >> 32)));
    const BYTE bytes[2] = { static_cast<BYTE>(nByte1), static_cast<BYTE>(nByte2) };
    // After these two bytes the names start at offset 18, which is not a multiple of four.
    f.PutBytes(bytes, 2);
    f.PutText(pszName, GAME_NAME_WIDTH);
    f.PutText(pszSecondName, GAME_NAME_WIDTH);
}

} // namespace

CGameFrame EncodeItemUseRequest(int nItemId, long long llValue, int nSeatByte, const char* pszName,
    const char* pszSecondName, int nCurrentStep, const ItemUseStep* pSteps, int nSteps)
{
    CGameFrame f(GAMEMSG_ITEM_USE);
    PutItemHead(f, nItemId, llValue, nSeatByte, nSeatByte, pszName, pszSecondName);
    // Together with the head's two single bytes these make four, so the step number lies on a
    // four-byte boundary again if the name width is a multiple of four.
    f.PutZeros(2);
    f.PutInt(nCurrentStep);
    // A null pSteps is allowed and sends the frame without steps.
    for (int i = 0; pSteps && i < nSteps && i < ITEM_STEP_SLOTS; ++i) {
        f.PutInt(pSteps[i].nKind);
        f.PutInt(pSteps[i].nCount);
        for (int pick : pSteps[i].anPick)
            f.PutInt(pick);
    }
    return f;
}

CGameFrame EncodeItemDirectUse(
    int nItemId, long long llValue, int nSeat, int nByte, const char* pszName, const char* pszSecondName)
{
    CGameFrame f(GAMEMSG_ITEM_DIRECT_USE);
    PutItemHead(f, nItemId, llValue, nSeat, nByte, pszName, pszSecondName);
    f.PutZeros(6);
    return f;
}

CGameFrame EncodePhrase(int nSeat, const char* pszUserName, int nVoiceSet, int nPhraseId)
{
    CGameFrame f = Ints(GAMEMSG_PHRASE, 0, { nSeat });
    f.PutText(pszUserName, GAME_NAME_WIDTH);
    f.PutInt(nVoiceSet);
    // Stands where DecodePhrase reads the voice variant, so the client's own phrase carries 0
    // there.
    f.PutInt(0);
    f.PutInt(nPhraseId);
    return f;
}
