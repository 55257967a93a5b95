// The fields of the game messages the table reads and the frames it sends. Every decoder reads
// through CGameRecord, checks that the payload holds each field, count and text it reads and
// that counts fit their rooms, and returns FALSE (output unspecified) otherwise; it logs
// nothing, the handler does. Seats and codes are checked against the table by the handlers.
// Every encoder builds the whole frame, little-endian.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "platform/MsgHeader.h"
#include "rules/MahJongObj.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongRecords.h"
#include "table/GameMsg.h"
#include "table/GameRecord.h"

#include <cstddef>

enum {
    GAME_MAX_SEATS = 4,
    GAME_NAME_WIDTH = 20,
    GAME_CONFIG_PAYLOAD = 164,
    GAME_CONFIG_KEPT = 172, // the kept copy holds the frame's header too
    DEAL_MAX_CODES = 20,
    RESULT_HAND_SLOTS = 20,
    RESULT_RECORD_BYTES = 1620,
    SNAPSHOT_BYTES = 2300,
    BOUNCE_SLOT_BYTES = 64,
    ITEM_NOTIFY_MAX = 4,
    ITEM_SEAT_SLOTS = 6,
    ITEM_COUNTS_BYTES = 112,
    WIN_CLAIM_BYTES = 544,
    EXCHANGE_URL_WIDTH = 256, // 255 characters and the terminator
    USER_SETTINGS_BYTES = 292,
    MULTIPLIER_MAX_INDEX = 30,
    ITEM_MAX_STEPS = 4, // a use reply's step count: 0 to 4
    ITEM_STEP_SLOTS = 5, // picks of a step, and steps a task keeps
    ITEM_STEP_BYTES = 28,
    ITEM_PROMPT_WIDTH = 260,
    ITEM_RESULT_BYTES = 76,
    ITEM_FIND_VALUES = 5,
};

// Game configuration options (0xB002 +128).
enum {
    GAMEOPT_FLAG = 0x001,
    GAMEOPT_JUDGE_READY = 0x002,
    GAMEOPT_AUTO_WIN = 0x004,
    GAMEOPT_JUDGE_PARAM = 0x008,
    GAMEOPT_CHAT_COLUMN = 0x020,
    GAMEOPT_AUTO_READY = 0x040,
    GAMEOPT_MULTIPLIER = 0x080,
    GAMEOPT_DEFER_BOUNCE = 0x200,
};

// Action request flags (0xB014 +8).
enum {
    ACTION_CHOW = 0x01,
    ACTION_PUNG = 0x02,
    ACTION_KONG = 0x04,
    ACTION_CALL = 0x08,
    ACTION_WIN = 0x10,
    ACTION_TURN = 0x20,
    ACTION_FLOWER = 0x40,
    ACTION_MELDS = ACTION_CHOW | ACTION_PUNG | ACTION_KONG,
};

// Table notice sub-codes (0xB021 +0).
enum {
    NOTICE_HAND_OVER = 2,
    NOTICE_DEAL_START = 3,
    NOTICE_SCORE_FLAG = 5,
    NOTICE_CHAT_LINE = 8,
    NOTICE_HELP_PAGE = 9,
    NOTICE_BUY_URL = 10,
    NOTICE_CHARGE_URL = 11,
    NOTICE_SCORE_WINDOW = 12,
    NOTICE_PAUSE = 13,
    NOTICE_LINK = 14,
    NOTICE_MESSAGE_BOX = 15,
};

// ---- Set-up -------------------------------------------------------------------------------------

// 0xB001: the game's values, and one seat record a player.
struct BaseInfoRecord {
    MahJongInitParam init; // the eight values; judge parameter, sender and the last field 0
    int nSeatBytes; // L
    SeatRecord aSeat[GAME_MAX_SEATS];
    const BYTE* apSeatRecord[GAME_MAX_SEATS]; // the whole L-byte records, for the avatars
};
// L of at least 56, a player count of 1 to 4 and every record inside the payload.
BOOL DecodeBaseInfo(const CGameRecord& rec, BaseInfoRecord* pOut);

// 0xB002: the fields the client reads of its 164 bytes.
struct GameConfigRecord {
    int nOptions; // GAMEOPT_*
    int nValue; // +132
    int nMoreTimeRequests; // +144
    int nMinFans; // +148
    int nChargeValue; // +160
};
BOOL DecodeGameConfig(const CGameRecord& rec, GameConfigRecord* pOut);

// 0x8000B003: a seat is ready.
struct ReadyReplyRecord {
    int nSeat;
    int nVoiceSet;
    int bHandShown;
    int nValue;
    int nBanker;
    int nHandNumber;
    int nRoundWind;
    int nRoundValue;
    int nRoundIndex;
    int nBankerRun;
};
BOOL DecodeReadyReply(const CGameRecord& rec, ReadyReplyRecord* pOut);

// 0xB004: the fan-order file.
struct FanTreeRecord {
    int nVersion;
    int nByteSum;
    const BYTE* pData;
    int nLength;
};
BOOL DecodeFanTree(const CGameRecord& rec, FanTreeRecord* pOut);

// 0xB005.
struct SeatOrderRecord {
    int anOrder[GAME_MAX_SEATS];
    int nBanker;
    DWORD dwPermission; // bytes: chow, pung, kong, win; each a mask of source seats
};
BOOL DecodeSeatOrder(const CGameRecord& rec, SeatOrderRecord* pOut);

// 0xB006 +0, 0xB05B +0, 0xB063 +0: one value.
BOOL DecodeFirstValue(const CGameRecord& rec, int* pOut);

// 0x8000B007 (an onlooker's view of the watched hand) and the shape of a hand in other records.
struct HandCodes {
    int nCount; // at most the hand's 17 places
    int anCode[HAND_MAX_TILES];
};
struct HandReplyRecord {
    int nSeat;
    int bShown;
    HandCodes hand; // drawn tile first when the count % 3 == 2
};
BOOL DecodeHandReply(const CGameRecord& rec, HandReplyRecord* pOut);

// 0xB009, and other pairs of values.
struct ValuePair {
    int nFirst;
    int nSecond;
};
BOOL DecodeGameState(const CGameRecord& rec, ValuePair* pOut);

// ---- Hand end -----------------------------------------------------------------------------------

// 0xB008, the 1620-byte hand result.
struct ResultRecord {
    int bDrawn;
    int nWinner; // -1 for a drawn hand
    int nDiscarder;
    int nWinTile;
    int anScoreChange[GAME_MAX_SEATS];
    int anTotal[GAME_MAX_SEATS];
    int anHandCount[GAME_MAX_SEATS]; // each at most the hand's 17 places
    int anHand[GAME_MAX_SEATS][RESULT_HAND_SLOTS];
    int nCountdown;
    int anSeatValue[GAME_MAX_SEATS];
    int anSeatFlag[GAME_MAX_SEATS];
    int nContinueDelay;
    EvalResult eval;
};
enum {
    RESULT_OFFSET_EVAL = 432 - 8, // payload offset of the evaluation
};
BOOL DecodeResultRecord(const CGameRecord& rec, ResultRecord* pOut);

// 0x8000B01C: the win decided (status nonzero) or the claim refused.
struct WinReplyRecord {
    DWORD dwStatus;
    int nClaimer;
    int nSource;
    int nTileCode;
    int nWinFlags;
    int nShowMs;
    HandCodes hand;
};
BOOL DecodeWinReply(const CGameRecord& rec, WinReplyRecord* pOut);

// 0xB01D: what the frame reads of the snapshot (its 2300 bytes are required).
struct SnapshotSummary {
    int nPhase;
    int nHandNumber;
    int bOwnHandShown; // also the own Watchable setting
    int anLastScore[GAME_MAX_SEATS];
};
enum {
    SNAPSHOT_OFFSET_SHOWN = 132,
    SNAPSHOT_OFFSET_SCORES = 2024,
};
BOOL DecodeSnapshotSummary(const CGameRecord& rec, SnapshotSummary* pOut);

// 0x8000B014 from the server: the offered actions are void.
struct ActionWithdrawnRecord {
    int nSeat;
    int nRequestId;
    int nFlags;
};
BOOL DecodeActionWithdrawn(const CGameRecord& rec, ActionWithdrawnRecord* pOut);

// ---- Choices and awards ---------------------------------------------------------------------------

// 0xB00A: the offer of a multiplier choice.
struct MultiplierOfferRecord {
    DWORD dwChoice; // base << 16, two counts
    int nSeconds;
};
BOOL DecodeMultiplierOffer(const CGameRecord& rec, MultiplierOfferRecord* pOut);

// 0x8000B00A: each seat's choice index (0 to 30) and the base; the multiplier of a seat is
// base x 2^index when that fits an int.
struct MultiplierResultRecord {
    int anIndex[GAME_MAX_SEATS];
    int nBase;
};
BOOL DecodeMultiplierResult(const CGameRecord& rec, MultiplierResultRecord* pOut);
// FALSE when the product leaves the int range.
BOOL ComputeMultiplier(int nBase, int nIndex, int* pOut);

// 0xB00B.
struct AwardRecord {
    int nSeat; // -1: the award window
    int nKind; // 0: the sparkle over the seat's hand
    int nPauseMode;
};
BOOL DecodeAward(const CGameRecord& rec, AwardRecord* pOut);
// 0xB00B as the award window reads the same two fields, and the argument after them.
struct AwardPanelRecord {
    int nValue; // first value for kinds 0 and 1, second value for the others; 0: no animation
    int nKind; // 0 a fan, 1 a tile, 2 to 4 a number, 5 to 7 two tiles
    BOOL bHasArgument; // FALSE when the payload ends before it
    int nArgument; // fan id, tile code, number, or two tile codes (high and low 16 bits)
};
BOOL DecodeAwardPanel(const CGameRecord& rec, AwardPanelRecord* pOut);

// ---- Notices, phrases and voices ------------------------------------------------------------------

// 0xB020, laid out as the phrase picker sends it.
struct PhraseMsg {
    int nSeat;
    char szName[GAME_NAME_WIDTH];
    int nVoiceSet;
    int nVoiceVariant;
    int nPhraseId;
};
BOOL DecodePhrase(const CGameRecord& rec, PhraseMsg* pOut);

// 0xB021: a sub-code and a number or a text.
struct TableNoticeRecord {
    int nSubCode;
    int nNumber; // 0 when the payload ends at the sub-code
    BOOL bHasText; // the payload holds at least one byte of text (5 bytes or more)
    CString strText;
};
BOOL DecodeTableNotice(const CGameRecord& rec, TableNoticeRecord* pOut);

// 0xB022 and 0xB062: a seat, a code and a value.
struct SeatCodeValue {
    int nSeat;
    int nCode;
    int nValue;
};
BOOL DecodeSeatCodeValue(const CGameRecord& rec, SeatCodeValue* pOut);
// 0xB023: a seat and a code.
BOOL DecodeSeatNotice(const CGameRecord& rec, SeatCodeValue* pOut);

// 0x8000B032: granted when the status is nonzero.
struct MoreTimeReplyRecord {
    DWORD dwStatus;
    int nSeat;
    int nSeconds;
    int nRequestsLeft;
};
BOOL DecodeMoreTimeReply(const CGameRecord& rec, MoreTimeReplyRecord* pOut);

// ---- Items ----------------------------------------------------------------------------------------

// 0xB060: n own tiles replaced by n others.
struct ReplaceTilesRecord {
    int nCount; // at most the hand's 17 places
    int anOld[HAND_MAX_TILES];
    int anNew[HAND_MAX_TILES];
};
BOOL DecodeReplaceTiles(const CGameRecord& rec, ReplaceTilesRecord* pOut);

// 0x8000B065: the item ids each seat holds; exactly its 112 bytes.
struct ItemCountsRecord {
    int anItem[GAME_MAX_SEATS][ITEM_SEAT_SLOTS];
    int anCount[GAME_MAX_SEATS]; // 0 to 6
};
BOOL DecodeItemCounts(const CGameRecord& rec, ItemCountsRecord* pOut);

// 0xB093: up to four notification values and a prompt.
struct ItemNotifyRecord {
    int anValue[ITEM_NOTIFY_MAX];
    int nCount;
    CString strPrompt; // empty when the payload ends before it
};
BOOL DecodeItemNotify(const CGameRecord& rec, ItemNotifyRecord* pOut);

// 0x8000B094: what the frame reads of an item-use step.
struct ItemUseReplyRecord {
    int anDrawValue[3];
    int nStepKind; // 1 yes/no window, 3 draw-again window
    int nSeconds;
    char szName[GAME_NAME_WIDTH];
    int nPassOn; // nonzero: the record goes to the item service
    int nYesNoValue; // 0 when the payload ends before it
};
BOOL DecodeItemUseReply(const CGameRecord& rec, ItemUseReplyRecord* pOut);

// 0x8000B095: what the frame reads of an item-use result.
struct ItemResultRecord {
    int nItemId;
    int nResult;
};
BOOL DecodeItemResult(const CGameRecord& rec, ItemResultRecord* pOut);

// One step of an item use: its kind (1 a seat, 3 own hand tiles, 7 a tile kind from the picker;
// 2, 4 and 5 take no clicks; 0 none), the picks required in a reply or made in a request, and
// the picks (-1 empty).
struct ItemUseStep {
    int nKind;
    int nCount;
    int anPick[ITEM_STEP_SLOTS];
};

// 0x8000B094 whole, as the item service reads it: refused with more than four steps or a step
// requiring more picks than its slots; the prompts (one per step, read only for window kind 0)
// are cut to their width and empty where the payload ends first.
struct ItemUseStepsRecord {
    int nItemId;
    long long llValue;
    int nWindowKind; // 1 yes/no window, 3 draw-again window
    int nSeconds; // -1 none
    char szName[GAME_NAME_WIDTH];
    int nSteps;
    ItemUseStep aSteps[ITEM_STEP_SLOTS];
    char aszPrompt[ITEM_STEP_SLOTS][ITEM_PROMPT_WIDTH];
};
BOOL DecodeItemUseSteps(const CGameRecord& rec, ItemUseStepsRecord* pOut);

// 0x8000B095 whole, its 76 bytes: who used which item on whom, and how it went.
struct ItemUseResultRecord {
    char szName[GAME_NAME_WIDTH];
    int nSource;
    int nTarget;
    int nItemId;
    int nNoEffect; // 1: no effect shown
    int nResult; // 0 success, 1 and 2 refused
    DWORD dwRestriction;
    int nEffects;
    int anEffect[2];
};
BOOL DecodeItemUseResult(const CGameRecord& rec, ItemUseResultRecord* pOut);

// 0x8000B061: the tile the find window shows (its code less one) and the five values.
struct ItemFindInfoRecord {
    int nTile;
    int anValue[ITEM_FIND_VALUES];
};
BOOL DecodeItemFindInfo(const CGameRecord& rec, ItemFindInfoRecord* pOut);

// 0xB120: the exchange panel's address, kept within its 256 bytes.
BOOL DecodeExchangeUrl(const CGameRecord& rec, char (&szUrl)[EXCHANGE_URL_WIDTH]);

// ---- Platform messages of the table ---------------------------------------------------------------

// 553, 554, 0x8000021A: a player name at +0.
BOOL DecodePlayerName(const CGameRecord& rec, char (&szName)[GAME_NAME_WIDTH]);

// 573: a number, and a text when the payload has 5 bytes or more.
struct ServerTextRecord {
    int nNumber;
    BOOL bHasText;
    CString strText;
};
BOOL DecodeServerText(const CGameRecord& rec, ServerTextRecord* pOut);

// 574: a player's new first balance.
struct ScoreChangeRecord {
    char szName[GAME_NAME_WIDTH];
    int nBalance;
};
BOOL DecodeScoreChange(const CGameRecord& rec, ScoreChangeRecord* pOut);

// 0x8000021B: a player's auto-play went on (kind nonzero) or off; a report when the status is
// nonzero.
struct TrustReplyRecord {
    DWORD dwStatus;
    WORD wKind;
    char szName[GAME_NAME_WIDTH];
};
BOOL DecodeTrustReply(const CGameRecord& rec, TrustReplyRecord* pOut);

// 0x8000023C: an exchange's result (status 1 or 2 success).
struct ExchangeReplyRecord {
    DWORD dwStatus;
    char szName[GAME_NAME_WIDTH];
    int nBalance;
    int nBalance2;
};
BOOL DecodeExchangeReply(const CGameRecord& rec, ExchangeReplyRecord* pOut);

// 0x80000242: a purchase's result (status 0 success).
struct BuyReplyRecord {
    DWORD dwStatus;
    char szName[GAME_NAME_WIDTH];
    WORD wValue28;
    WORD wValue30;
    int nBalance;
    WORD wValue40;
    WORD wValue42;
};
BOOL DecodeBuyReply(const CGameRecord& rec, BuyReplyRecord* pOut);

// ---- Deal, turn and claims ------------------------------------------------------------------------

// 0xB010: wall stacks of each seat at +8.
struct ShuffleRecord {
    int anStacks[GAME_MAX_SEATS];
};
BOOL DecodeShuffle(const CGameRecord& rec, ShuffleRecord* pOut);

// 0xB012: the wall break and the own dealt codes.
struct DealRecord {
    int nBanker;
    int nDice;
    int nCount; // at most 20
    int anCode[DEAL_MAX_CODES];
};
BOOL DecodeDeal(const CGameRecord& rec, DealRecord* pOut);

// 0xB013: the wild-tile indicator from the wall.
struct WildTileRecord {
    int bFromFront;
    int nSkip;
    int nIndicatorCode;
    int nWildCode;
};
BOOL DecodeWildTile(const CGameRecord& rec, WildTileRecord* pOut);

// 0xB014.
struct ActionRequestRecord {
    int nSeat;
    int nRequestId;
    int nFlags; // ACTION_*
    int nSeconds; // 0: no countdown
};
BOOL DecodeActionRequest(const CGameRecord& rec, ActionRequestRecord* pOut);

// 0xB018 from the server: a seat declares ready, with an optional discard.
struct CallRecord {
    int nSeat;
    int nRequestId;
    int nDiscardCode; // 0: none
    int bSelfDrawOnly;
    int bKongAllowed;
    int nReadyState; // 1 or 2
    int nMark;
};
BOOL DecodeCall(const CGameRecord& rec, CallRecord* pOut);

// ---- Frames the table sends -----------------------------------------------------------------------

// A frame under construction in a buffer of its own; fields are appended in order.
class CGameFrame {
public:
    enum { ROOM = 1024 };
    explicit CGameFrame(DWORD dwId, DWORD dwStatus = 0);
    CGameFrame(const CGameFrame& other);
    CGameFrame& operator=(const CGameFrame& other);

    void PutInt(int n);
    void PutBytes(const void* p, size_t n);
    void PutZeros(size_t n);
    // A text in a zero-filled field of nWidth bytes, cut to leave its terminator.
    void PutText(const char* psz, size_t nWidth);

    // The frame, or null when a field did not fit the room.
    MsgHeader* GetFrame();
    const BYTE* GetBytes() const { return m_ab; }
    size_t GetSize() const { return m_nSize; }

private:
    void Reserve(size_t n);
    void SetLength();

    alignas(8) BYTE m_ab[ROOM];
    size_t m_nSize;
    size_t m_nHead;
    BOOL m_bOverflow;
};

// 0x8000B008, status 1: the hand result acknowledged with the result window's value.
CGameFrame EncodeHandResultAck(int nSeat, int nValue);
// 0x8000023A, status 1: {292, client version, the 292-byte settings image}.
CGameFrame EncodeSettingsReply(DWORD dwClientVersion, const BYTE* pSettings);
// The client version of 0x8000023A: the low byte of each part of the program's file version.
DWORD ClientVersionWord(DWORD dwVersionMS, DWORD dwVersionLS);
// 0x8000B012: the own seat took its dealt tiles.
CGameFrame EncodeDealAck(int nSeat);
// 0xB015: a flower or season declared from the hand.
CGameFrame EncodeFlower(int nSeat, int nRequestId, int nCode);
// 0x8000B014, status 0: the pass.
CGameFrame EncodePass(int nSeat, int nRequestId);
// 0xB01C: the win claim; the evaluation's fields when pEval is given, else -1 and zeros.
CGameFrame EncodeWinClaim(int nSeat, int nRequestId, int nSource, int nTileCode, const EvalResult* pEval);
// 0xB016: the own discard.
CGameFrame EncodeDiscard(int nSeat, int nRequestId, int nCode);
// 0xB018: the ready declaration with its discard (0 for none) and the call set-up's two options.
CGameFrame EncodeCall(int nSeat, int nRequestId, int nCode, int nOption1, int nOption2);
// 0xB019 or 0xB01A: the claimed tile and the meld's three codes.
CGameFrame EncodeMeld(DWORD dwId, int nSeat, int nRequestId, int nClaimed, const int anCode[3]);
// 0xB01B: the meld's first code, the kong kind and its four codes.
CGameFrame EncodeKong(int nSeat, int nRequestId, int nCode, int nKind, const int anCode[4]);
// 0xB00A: the own multiplier choice, an index 0 to 4 (base x 2^index).
CGameFrame EncodeMultipleChoice(int nSeat, int nIndex);
// 0xB090: twelve zero bytes.
CGameFrame EncodeResync();
// 0xB003: ready for the next hand.
CGameFrame EncodeReady(int nSeat, int nWatchable, int nFanVersion, int nFanSum, int nClientVersion);
// 0xB007.
CGameFrame EncodeWatchable(int nSeat, int nWatchable);
// 0xB032.
CGameFrame EncodeMoreTime(int nSeat);
// 0xB022.
CGameFrame EncodePlayerVoice(int nSeat, int nKind, int nValue);
// 539: auto-play on (1), off (0) or on because the time ran out (2), with the own user name.
CGameFrame EncodeAutoPlay(int nMode, const char* pszUserName);
// 0xB094: an item use's choices: the item and its value, the seat byte twice, the own names, the
// current step and n steps (at most ITEM_STEP_SLOTS).
CGameFrame EncodeItemUseRequest(int nItemId, long long llValue, int nSeatByte, const char* pszName,
    const char* pszSecondName, int nCurrentStep, const ItemUseStep* pSteps, int nSteps);
// 0x2110: the item server's own start of a use: the item and its value, the own seat, the low
// byte of the server's integer, the own names.
CGameFrame EncodeItemDirectUse(
    int nItemId, long long llValue, int nSeat, int nByte, const char* pszName, const char* pszSecondName);
// 0xB020: the own voice phrase, laid out as PhraseMsg with the variant 0.
CGameFrame EncodePhrase(int nSeat, const char* pszUserName, int nVoiceSet, int nPhraseId);
