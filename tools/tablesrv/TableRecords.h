// The records of the local table server, encoded and decoded here from their layouts and not
// through the client's code, so that each side checks the other. Every field is a 32-bit
// little-endian integer unless said otherwise; an encoder returns the whole frame.
#pragma once

#include "rules/MahJongRecords.h"
#include "tools/testserver/ScriptedServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavktest {

enum : uint32_t {
    TBL_REPLY = 0x80000000u,
    TBL_LOGIN = 512,
    TBL_KEEPALIVE = 513,
    TBL_LEAVE = 514,
    TBL_STARTUP = 520,
    TBL_QUIT = 538,
    TBL_AUTOPLAY_REQUEST = 539,
    TBL_QUIT_REPLY = 0x8000021Au,
    TBL_AUTOPLAY_REPORT = 0x8000021Bu,
    TBL_OPTION_WORD = 0x8000021Cu,
    TBL_BASE_INFO = 0xB001,
    TBL_GAME_CONFIG = 0xB002,
    TBL_READY = 0xB003,
    TBL_SEAT_ORDER = 0xB005,
    TBL_SET_WIND = 0xB006,
    TBL_HAND_RESULT = 0xB008,
    TBL_GAME_STATE = 0xB009,
    TBL_MULTIPLIER = 0xB00A,
    TBL_SHUFFLE = 0xB010,
    TBL_DEAL = 0xB012,
    TBL_WILD_TILE = 0xB013,
    TBL_ACTION_REQUEST = 0xB014,
    TBL_FLOWER = 0xB015,
    TBL_DISCARD = 0xB016,
    TBL_DRAW = 0xB017,
    TBL_CALL = 0xB018,
    TBL_CHOW = 0xB019,
    TBL_PUNG = 0xB01A,
    TBL_KONG = 0xB01B,
    TBL_WIN = 0xB01C,
    TBL_PHRASE = 0xB020,
    TBL_NOTICE = 0xB021,
    TBL_PLAYER_VOICE = 0xB022,
};

// Action request flags.
enum {
    ASK_CHOW = 0x01,
    ASK_PUNG = 0x02,
    ASK_KONG = 0x04,
    ASK_CALL = 0x08,
    ASK_WIN = 0x10,
    ASK_TURN = 0x20,
    ASK_FLOWER = 0x40,
};

// Game configuration options (0xB002 +128) the server sets.
enum {
    OPT_JUDGE_READY = 0x002, // the client asks its judge whether a hand is ready
    OPT_AUTO_WIN = 0x004, // a win below the minimum fans is not offered
    OPT_MULTIPLIER = 0x080, // the panels show each seat's multiplier
};

// Kong kinds of 0xB01B +12.
enum {
    KONG_EXPOSED = 0,
    KONG_CONCEALED = 1,
    KONG_ADDED = 2,
};

// Draw kinds of 0xB017 +4.
enum {
    DRAW_NORMAL = 0,
    DRAW_AFTER_KONG = 4,
};

enum {
    NOTICE_HAND_OVER = 2,
    NOTICE_DEAL_START = 3,
    GAME_CONFIG_BYTES = 164,
    SEAT_BYTES = 56,
    RESULT_FRAME_BYTES = 1620,
    RESULT_HAND_SLOTS = 20,
    DEAL_MAX_CODES = 20,
    WIN_CLAIM_BYTES = 544,
    NAME_BYTES = 20,
};

// Field helpers of the encoders and decoders: a signed word, a signed word read at an offset
// that the caller has checked, a name padded to its width with its last byte always NUL (so a
// long name stays terminated), and a name read up to its NUL within its width.
Bytes I32(int v);
int ReadI32(const Bytes& b, size_t at);
Bytes Name(const std::string& text, size_t width);
std::string ReadName(const Bytes& b, size_t at, size_t width);

// The login reply 0x80000200: status 1, the seat count, a kept value, one 48-byte entry a seat
// {u32 id; char[20] user name; char[20] second name; u32 0} and an empty first block.
struct LoginSeat {
    uint32_t id = 0;
    std::string userName;
    std::string secondName;
};
Bytes EncodeLoginReply(const std::vector<LoginSeat>& seats, uint16_t value);

// 0xB001: eight game values, the seat record length and the records
// {char[20] name; char[20] second name; voice set; two balances; a player value}.
struct TableSeat {
    std::string userName;
    std::string secondName;
    int voiceSet = 0;
    int balance = 0;
    int balance2 = 0;
    int value = 0;
};
struct BaseInfo {
    int gameType = 0;
    int gameValue = 0;
    int tileSets = 0;
    int gameValue2 = 0;
    int stacksPerGrab = 0;
    int grabPasses = 0;
    int bankerSkip = 0;
    std::vector<TableSeat> seats;
};
Bytes EncodeBaseInfo(const BaseInfo& info);
// 0xB002: 164 bytes, options at +128, the more-time requests a hand at +144, minimum fans at
// +148, the table fee the charge dialog shows at +160, the rest 0.
Bytes EncodeGameConfig(int options, int minFans, int moreTimeRequests = 0, int tableFee = 0);
// 0xB005: turn-order position of seats 0 to 3, banker, the own claim-permission word
// (bytes: chow, pung, kong, win; each a mask of source seats).
Bytes EncodeSeatOrder(const int order[4], int banker, uint32_t permission);
Bytes EncodeSetWind(int wind); // 0xB006
// 0x8000B003, status 1: one seat is ready.
struct ReadyReply {
    int seat = 0;
    int voiceSet = 0;
    int handShown = 0;
    int value = 0;
    int banker = 0;
    int handNumber = 0;
    int roundWind = 0;
    int roundValue = 0;
    int roundIndex = 0;
    int bankerRun = 0;
};
Bytes EncodeReadyReply(const ReadyReply& reply);
Bytes EncodeGameState(int first, int second); // 0xB009
Bytes EncodeShuffle(const int stacks[4]); // 0xB010: two unread words, then the stacks
Bytes EncodeDeal(int banker, int dice, const std::vector<int>& codes); // 0xB012, at most 20 codes
Bytes EncodeNotice(int subCode, int value); // 0xB021
Bytes EncodeActionRequest(int seat, int requestId, int flags, int seconds); // 0xB014
Bytes EncodeDraw(int seat, int kind, int fromFront, int skip, int code); // 0xB017
Bytes EncodeDiscard(int seat, int requestId, int code, int mark); // 0xB016, both ways
// 0xB019 or 0xB01A, both ways: the claimed code and the meld's three codes.
Bytes EncodeMeld(uint32_t id, int seat, int requestId, int claimed, const int codes[3]);
// 0x8000B01C: status 0 refuses the claim; the claimer's hand codes follow.
struct WinReply {
    uint32_t status = 0;
    int claimer = 0;
    int source = 0;
    int tileCode = 0;
    int winFlags = 0;
    int durationMs = 0;
    std::vector<int> handCodes;
};
Bytes EncodeWinReply(const WinReply& reply);
// 0xB015 to every seat: a flower or season laid out.
Bytes EncodeFlower(int seat, int requestId, int code);
// 0xB013: the indicator from the wall (from-front flag, skip), an unread word and the wild kind.
Bytes EncodeWildTile(int fromFront, int skip, int indicator, int wild);
// 0xB01B, both ways: the kong's code, its kind and four codes.
Bytes EncodeKong(int seat, int requestId, int code, int kind, const int codes[4]);
// 0xB018 to every seat: a ready declaration with its discard (0: none), the two permissions, the
// ready state (1, or 2 on the first turn) and the discard's mark.
struct CallNotice {
    int seat = 0;
    int requestId = 0;
    int discard = 0;
    int selfDrawOnly = 0;
    int kongAllowed = 0;
    int readyState = 1;
    int mark = 1;
};
Bytes EncodeCall(const CallNotice& call);
// 0xB00A: the offer to one seat: base << 16 | highest shown index << 8 | highest selectable index.
Bytes EncodeMultiplierOffer(int seat, int base, int shown, int selectable, int seconds);
// 0x8000B00A, status 1: every seat's choice index and the base.
Bytes EncodeMultiplierResult(const int index[4], int base);
// 0x8000021B, status 1: a seat's auto-play went on (kind 1 by its own choice, 2 on a time-out) or
// off (0), with its user name.
Bytes EncodeAutoPlayReport(int kind, const std::string& userName);
// 0x8000021A, status 1: the user left with auto-play (the own user: the leave is confirmed).
Bytes EncodeQuitReply(const std::string& userName);
// 0x8000021C: the option word in the status (bit 0: auto-play and a leave with it are offered).
Bytes EncodeOptionWord(uint32_t word);

// 0xB008, the 1620-byte hand result, header included.
struct HandResult {
    int drawn = 0;
    int winner = -1;
    int discarder = -1;
    int tileCode = 0;
    int scoreChange[4] = {};
    int total[4] = {};
    std::vector<int> hands[4]; // at most 20 codes a seat
    int countdown = 0;
    int seatValue[4] = {};
    int seatFlag[4] = {};
    int continueDelay = 0;
    EvalResult eval {};
};
Bytes EncodeHandResult(const HandResult& result);

// What the client sends. Each decoder returns false when the payload is shorter than its layout.
struct LoginRequest {
    std::string userName;
    int seat = 0; // the u16 at +102
};
bool DecodeLoginRequest(const WireFrame& f, LoginRequest* out);
// 0xB003: own seat, Watchable, 0, fan-tree version, byte sum, client version.
struct ReadyRequest {
    int seat = 0;
    int watchable = 0;
    int fanVersion = 0;
    int fanSum = 0;
    int clientVersion = 0;
};
bool DecodeReadyRequest(const WireFrame& f, ReadyRequest* out);
// 0xB016 (16 bytes), 0xB019 and 0xB01A (24 bytes), 0x8000B014 (12 bytes): seat and request id
// first; a discard's code, or a meld's claimed code and three codes.
struct MoveRequest {
    int seat = 0;
    int requestId = 0;
    int code = 0;
    int codes[3] = {};
};
bool DecodeDiscardRequest(const WireFrame& f, MoveRequest* out);
bool DecodeMeldRequest(const WireFrame& f, MoveRequest* out);
bool DecodePassReply(const WireFrame& f, MoveRequest* out);
// 0xB01C (544 bytes): seat, request id, source seat, tile code, shape (-1: no win found).
struct WinClaim {
    int seat = 0;
    int requestId = 0;
    int source = 0;
    int tileCode = 0;
    int shape = 0;
};
bool DecodeWinClaim(const WireFrame& f, WinClaim* out);
// 0xB015 (12 bytes): seat, request id, the flower's code (in MoveRequest::code).
bool DecodeFlowerRequest(const WireFrame& f, MoveRequest* out);
// 0xB01B (32 bytes): seat, request id, code, kind, four codes.
struct KongRequest {
    int seat = 0;
    int requestId = 0;
    int code = 0;
    int kind = 0;
    int codes[4] = {};
};
bool DecodeKongRequest(const WireFrame& f, KongRequest* out);
// 0xB018 (20 bytes): seat, request id, the discard's code, the call set-up's two options.
struct CallRequest {
    int seat = 0;
    int requestId = 0;
    int code = 0;
    int option1 = 0;
    int option2 = 0;
};
bool DecodeCallRequest(const WireFrame& f, CallRequest* out);
// 0xB00A (12 bytes): seat, the chosen index, 0.
struct MultiplierChoice {
    int seat = 0;
    int index = 0;
};
bool DecodeMultiplierChoice(const WireFrame& f, MultiplierChoice* out);
// 539 (24 bytes): mode (1 on, 0 off, 2 on because the time ran out) and the user name.
struct AutoPlayRequest {
    int mode = 0;
    std::string userName;
};
bool DecodeAutoPlayRequest(const WireFrame& f, AutoPlayRequest* out);
// The first word of a payload (0x8000B012 and 0x8000B008 start with the own seat).
bool DecodeSeat(const WireFrame& f, int* seat);

} // namespace tavktest
