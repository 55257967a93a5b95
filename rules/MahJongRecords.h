// The records that carry tiles, hands, evaluations and ready hands through the rules engine.
// TileInfo, MeldInfo and EvalResult also travel inside server messages and the win claim:
// their byte form is fixed (little-endian, 32-bit fields) and written by the encoders below.
#pragma once

#include "host/base/types.h"

#include <cstddef>
#include <cstdint>

struct TileInfo {
    int code; // TileCode
    int type;
    int rank;
};

// MeldType
enum {
    MELD_NONE = 0,
    MELD_CHOW = 1,
    MELD_PUNG = 2,
    MELD_PAIR = 3,
    MELD_EXPOSED_KONG = 4, // claimed, or a pung the fourth tile was added to
    MELD_CONCEALED_KONG = 5,
    MELD_KNITTED = 6,
    MELD_WILD_GROUP = 7, // three wild tiles, read later as any chow or pung
};

struct MeldInfo {
    TileInfo tiles[4]; // empty slots are all zero
    int type; // MeldType
};

// WinFlags
enum {
    WIN_OWN_KONG = 0x001,
    WIN_ROB_KONG = 0x002,
    WIN_LAST_OF_KIND = 0x004,
    WIN_WALL_EXHAUSTED = 0x008,
    WIN_SELF_DRAWN = 0x010,
    WIN_FIRST_TURN_BANKER = 0x020,
    WIN_FIRST_TURN_SELF_DRAWN = 0x040,
    WIN_FIRST_TURN_DISCARD = 0x080,
    WIN_READY_STATE_2 = 0x100,
    WIN_READY = 0x400,
    WIN_AFTER_KONG_DRAW = 0x800,
};

enum {
    HAND_MAX_TILES = 17,
    HAND_MAX_MELDS = 6,
    HAND_MAX_FLOWERS = 8,
    FAN_SLOTS = 128,
    KIND_COUNT = 34,
};

struct HandInfo {
    TileInfo tiles[HAND_MAX_TILES]; // tiles[0] is the current (drawn or claimed) tile
    int tileCount;
    MeldInfo melds[HAND_MAX_MELDS];
    int meldCount;
    TileInfo flowers[HAND_MAX_FLOWERS];
    int flowerCount;
    int exposedKongCount;
    int concealedKongCount;
    int winFlags;
    int minFans;
    int prevailingWindCode; // 0x300 + 16 * wind
    int seatWindCode;
};

struct EvalResult {
    int fanTotal;
    int fanCount[FAN_SLOTS];
    int shape; // 0: a pair and four melds
    MeldInfo groups[HAND_MAX_MELDS]; // exposed melds first, the pair last
    TileInfo shapeTiles[HAND_MAX_TILES];
    int groupCount;
    int winTileCode;
    TileInfo flowers[HAND_MAX_FLOWERS];
    int flowerCount;
    int prevailingWindCode;
    int seatWindCode;
    int meldCount; // exposed melds among the groups
    int winFlags;
};

struct FanRecord {
    int fanId;
    int points;
    int tiles[16];
    int tileCount;
};

struct ReadyWin {
    int tileCode; // kind code, copy nibble 0xF
    int fanTotal;
};

struct ReadyInfo {
    int discardCode; // 0xCCCC for a hand without a tile to discard
    int count;
    ReadyWin wins[KIND_COUNT];
};

static_assert(sizeof(TileInfo) == 12);
static_assert(sizeof(MeldInfo) == 52);
static_assert(sizeof(HandInfo) == 648);
static_assert(sizeof(EvalResult) == 1160);
static_assert(sizeof(FanRecord) == 76);
static_assert(sizeof(ReadyInfo) == 280);

static_assert(offsetof(MeldInfo, type) == 48);

static_assert(offsetof(HandInfo, tileCount) == 204);
static_assert(offsetof(HandInfo, melds) == 208);
static_assert(offsetof(HandInfo, meldCount) == 520);
static_assert(offsetof(HandInfo, flowers) == 524);
static_assert(offsetof(HandInfo, flowerCount) == 620);
static_assert(offsetof(HandInfo, winFlags) == 632);
static_assert(offsetof(HandInfo, seatWindCode) == 644);

static_assert(offsetof(EvalResult, fanCount) == 4);
static_assert(offsetof(EvalResult, shape) == 516);
static_assert(offsetof(EvalResult, groups) == 520);
static_assert(offsetof(EvalResult, shapeTiles) == 832);
static_assert(offsetof(EvalResult, groupCount) == 1036);
static_assert(offsetof(EvalResult, winTileCode) == 1040);
static_assert(offsetof(EvalResult, flowers) == 1044);
static_assert(offsetof(EvalResult, flowerCount) == 1140);
static_assert(offsetof(EvalResult, prevailingWindCode) == 1144);
static_assert(offsetof(EvalResult, seatWindCode) == 1148);
static_assert(offsetof(EvalResult, meldCount) == 1152);
static_assert(offsetof(EvalResult, winFlags) == 1156);

static_assert(offsetof(FanRecord, tiles) == 8);
static_assert(offsetof(FanRecord, tileCount) == 72);
static_assert(offsetof(ReadyInfo, wins) == 8);

// Byte sizes of the wire forms.
enum {
    TILEINFO_BYTES = 12,
    MELDINFO_BYTES = 52,
    EVALRESULT_BYTES = 1160,
};

// Little-endian 32-bit fields.
inline void PutInt32(BYTE* p, int v)
{
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<BYTE>(u);
    p[1] = static_cast<BYTE>(u >> 8);
    p[2] = static_cast<BYTE>(u >> 16);
    p[3] = static_cast<BYTE>(u >> 24);
}
inline int GetInt32(const BYTE* p)
{
    return static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
        | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Each encoder writes exactly the record's byte size and returns it, or 0 when the buffer is short;
// each decoder returns the bytes read, or 0 when the buffer is short (the record is then untouched).
size_t EncodeTileInfo(const TileInfo& info, BYTE* buf, size_t size);
size_t DecodeTileInfo(const BYTE* buf, size_t size, TileInfo* info);
size_t EncodeMeldInfo(const MeldInfo& meld, BYTE* buf, size_t size);
size_t DecodeMeldInfo(const BYTE* buf, size_t size, MeldInfo* meld);
size_t EncodeEvalResult(const EvalResult& result, BYTE* buf, size_t size);
size_t DecodeEvalResult(const BYTE* buf, size_t size, EvalResult* result);
