// Whether tile counts split into melds, or into melds and one pair, and how many wild tiles they
// lack for that: the tests the judge makes on counts before it sorts or searches anything.
//
// A suit of nine counts (at most four each) is read as two halves, ranks 0 to 4 and ranks 5 to 8,
// each a base-5 number that indexes a table. Melds that cross from one half into the other are
// chows started at ranks 3 and 4; three equal chows are three pungs, so at most two of each kind
// matter: nine boundary states. Each half's entry holds, per boundary state, whether the half
// splits (with or without the pair) and the fewest wild tiles it then lacks, so a suit's answer is
// a few look-ups and no search.
#pragma once

#include "rules/MahJongRecords.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace handsplit {

enum {
    SUIT_KINDS = 9,
    HONOUR_FIRST = 27, // winds 27 to 30, dragons 31 to 33
    LOW_RANKS = 5, // ranks 0 to 4 are the low half, 5 to 8 the high half
    LOW_KEYS = 3125, // 5^5
    HIGH_KEYS = 625, // 5^4
    STATES = 9, // chows started at rank 4, times 3, plus chows started at rank 3
    NEED_LANES = 16,
    NEED_NONE = 0x7F, // a lane that is no boundary state
};

// Kind index of type << 4 | rank for the kinds of the 34-entry tables, -1 for any other value.
inline int KindOfKey(unsigned key)
{
    static const signed char kKinds[80] = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, //
        9, 10, 11, 12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, //
        18, 19, 20, 21, 22, 23, 24, 25, 26, -1, -1, -1, -1, -1, -1, -1, //
        27, 28, 29, 30, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
        31, 32, 33, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
    };
    return key < 80 ? kKinds[key] : -1;
}

// v % 3 for counts, which are never negative.
inline int Mod3(int v)
{
    static const signed char kMod3[32]
        = { 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1 };
    return static_cast<unsigned>(v) < 32 ? kMod3[v] : v % 3;
}

// One half of a suit. Bit s of melds: the half splits into melds when the boundary state is s;
// of pair: the same with the pair among its tiles.
struct HalfSplit {
    uint16_t melds;
    uint16_t pair;
    uint8_t tiles;
    uint8_t pairable; // bit r: the half's rank r (from its lowest) is held twice or more
    uint8_t held; // bit r: held at all
    uint8_t full; // bit r: held four times
};

// The fewest wild tiles a half lacks per boundary state (lanes past the states hold NEED_NONE):
// need[0] without the pair, need[1] with it in this half.
struct alignas(16) HalfNeed {
    uint8_t need[2][NEED_LANES];
};

// The winds or the dragons, their counts (at most four each) as a base-5 number: honour kinds
// stand alone, so only the counts modulo three matter.
struct HonourSplit {
    uint8_t tiles;
    uint8_t ones; // kinds held 3n + 1 times
    uint8_t twos; // kinds held 3n + 2 times
    uint8_t twoAt; // the last of these, as a rank
};

enum {
    WIND_KEYS = 625,
    DRAGON_KEYS = 125,
    // Up to where the keys of 14 tiles reach when a fifth tile of a kind carries into the next
    // digit; entries past the base-5 keys hold 0xFF tiles, so that a count over them is wrong.
    LOW_SPAN = 14 * 625 + 1,
    HIGH_SPAN = 14 * 125 + 1,
    WIND_SPAN = 14 * 125 + 1,
    DRAGON_SPAN = 14 * 25 + 1,
    NO_TILES = 0xFF,
};

struct SuitTables {
    HalfSplit low[LOW_SPAN];
    HalfSplit high[HIGH_SPAN];
    HonourSplit winds[WIND_SPAN];
    HonourSplit dragons[DRAGON_SPAN];
    HalfNeed lowNeed[LOW_KEYS];
    HalfNeed highNeed[HIGH_KEYS];
};

const SuitTables* BuildTables();
// Built on first use.
inline const SuitTables& Tables()
{
    static const SuitTables* s_pTables = BuildTables();
    return *s_pTables;
}

// Where a tile key (type << 4 | rank) is counted: the kind index plus one (0: no kind of the
// tables), the slot and the weight of the rank in it. Slots 0 to 5 are the low and high halves
// of the three suits, 6 the winds and 7 the dragons, each a base-5 number with a digit per rank;
// slot 8 counts the tiles of no kind.
enum {
    TILE_KEYS = 80,
    TILE_KEYS_SPAN = 128, // the keys of types 5 to 7 too, all of no kind
    SLOTS = 9,
    SLOT_WINDS = 6,
    SLOT_DRAGONS = 7,
    SLOT_NO_KIND = 8,
};
struct TileSlots {
    uint8_t kind[TILE_KEYS_SPAN];
    uint8_t slot[TILE_KEYS_SPAN];
    uint16_t weight[TILE_KEYS_SPAN];
    uint8_t keyOfKind[KIND_COUNT];
};
constexpr TileSlots MakeTileSlots()
{
    TileSlots slots {};
    int kind = 0;
    for (int key = 0; key < TILE_KEYS_SPAN; key++) {
        const int type = key >> 4;
        const int rank = key & 15;
        int slot = SLOT_NO_KIND;
        int digit = 0;
        if (type < 3 && rank < SUIT_KINDS) {
            slot = type * 2 + (rank >= LOW_RANKS);
            digit = rank % LOW_RANKS;
        } else if ((type == 3 && rank < 4) || (type == 4 && rank < 3)) {
            slot = SLOT_WINDS + type - 3;
            digit = rank;
        }
        int weight = 1;
        for (int d = 0; d < digit; d++)
            weight *= 5;
        slots.slot[key] = static_cast<uint8_t>(slot);
        slots.weight[key] = static_cast<uint16_t>(weight);
        if (slot != SLOT_NO_KIND) {
            slots.keyOfKind[kind] = static_cast<uint8_t>(key);
            slots.kind[key] = static_cast<uint8_t>(++kind);
        }
    }
    return slots;
}
inline constexpr TileSlots kTileSlots = MakeTileSlots();

// The same counted per group for the win test: the three suits, the honours and the tiles of no
// kind. A group's word holds its two keys (the low half or the winds from bit 0, the high half or
// the dragons from bit 16) and, from bit 32, its tiles, so that its residue needs no table and a
// key past the tables (a fifth tile of a kind) shows against the tiles.
enum {
    PACKS = 5,
    PACK_HONOURS = 3,
    PACK_NO_KIND = 4,
    PACK_HIGH_SHIFT = 16,
};
struct TilePacks {
    uint8_t pack[TILE_KEYS_SPAN];
    uint64_t add[TILE_KEYS_SPAN];
};
constexpr TilePacks MakeTilePacks()
{
    TilePacks packs {};
    for (int key = 0; key < TILE_KEYS_SPAN; key++) {
        const int slot = kTileSlots.slot[key];
        const int pack = slot == SLOT_NO_KIND ? PACK_NO_KIND : slot / 2;
        const int shift = slot == SLOT_NO_KIND ? 0 : (slot % 2) * PACK_HIGH_SHIFT;
        packs.pack[key] = static_cast<uint8_t>(pack);
        packs.add[key] = uint64_t(slot == SLOT_NO_KIND ? 0 : kTileSlots.weight[key]) << shift | uint64_t(1) << 32;
    }
    return packs;
}
inline constexpr TilePacks kTilePacks = MakeTilePacks();

inline int PackTiles(uint64_t pack) { return static_cast<int>(pack >> 32); }
inline int PackLowKey(uint64_t pack) { return static_cast<int>(pack & 0xFFFF); }
inline int PackHighKey(uint64_t pack) { return static_cast<int>(pack >> PACK_HIGH_SHIFT & 0xFFFF); }

// Tiles counted into the slots.
struct SlotKeys {
    int v[SLOTS];

    void AddKey(unsigned key) { v[kTileSlots.slot[key]] += kTileSlots.weight[key]; }
    void AddKind(int k) { AddKey(kTileSlots.keyOfKind[k]); }
    void RemoveKind(int k)
    {
        const unsigned key = kTileSlots.keyOfKind[k];
        v[kTileSlots.slot[key]] -= kTileSlots.weight[key];
    }
};

// Bit per kind index of the kinds counted more than nAbove times and at most nMost (counts below 128).
inline uint64_t KindsBetween(const int* c, int nAbove, int nMost)
{
    uint64_t kinds = 0;
    int k = 0;
#if defined(__SSE2__)
    // Counts as bytes, 16 kinds a compare.
    const __m128i above = _mm_set1_epi8(static_cast<char>(nAbove));
    const __m128i most = _mm_set1_epi8(static_cast<char>(nMost));
    for (; k < 32; k += 16) {
        const __m128i* p = reinterpret_cast<const __m128i*>(c + k);
        const __m128i lo = _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
        const __m128i hi = _mm_packs_epi32(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3));
        const __m128i v = _mm_packs_epi16(lo, hi);
        const __m128i in = _mm_andnot_si128(_mm_cmpgt_epi8(v, most), _mm_cmpgt_epi8(v, above));
        kinds |= uint64_t(static_cast<unsigned>(_mm_movemask_epi8(in))) << k;
    }
#endif
    for (; k < KIND_COUNT; k++)
        kinds |= uint64_t(c[k] > nAbove && c[k] <= nMost) << k;
    return kinds;
}

// 5^rank within the rank's half.
inline int RankWeight(int rank)
{
    static const int kWeights[SUIT_KINDS] = { 1, 5, 25, 125, 625, 1, 5, 25, 125 };
    return kWeights[rank];
}

struct SuitKey {
    int low;
    int high;
};
inline SuitKey SuitOf(const SlotKeys& keys, int g) { return SuitKey { keys.v[2 * g], keys.v[2 * g + 1] }; }

// Whether keys of this many tiles (at most 14, none of them of no kind) hold every tile, at most
// four of a kind: a fifth carries into the next digit and leaves fewer tiles in the digits.
inline bool InTables(const SuitTables& t, const SlotKeys& keys, int tiles)
{
    int sum = t.winds[keys.v[SLOT_WINDS]].tiles + t.dragons[keys.v[SLOT_DRAGONS]].tiles;
    for (int g = 0; g < 3; g++)
        sum += t.low[keys.v[2 * g]].tiles + t.high[keys.v[2 * g + 1]].tiles;
    return sum == tiles;
}

// A suit's two keys, or false when a count is above four (the tables do not reach it).
inline bool KeyOfSuit(const int* c, SuitKey* pKey)
{
    if (static_cast<unsigned>(c[0] | c[1] | c[2] | c[3] | c[4] | c[5] | c[6] | c[7] | c[8]) > 4) {
        for (int r = 0; r < SUIT_KINDS; r++) {
            if (static_cast<unsigned>(c[r]) > 4)
                return false;
        }
    }
    pKey->low = c[0] + 5 * (c[1] + 5 * (c[2] + 5 * (c[3] + 5 * c[4])));
    pKey->high = c[5] + 5 * (c[6] + 5 * (c[7] + 5 * c[8]));
    return true;
}

inline bool SuitMelds(const SuitTables& t, SuitKey k) { return (t.low[k.low].melds & t.high[k.high].melds) != 0; }
inline bool SuitPairMelds(const SuitTables& t, SuitKey k)
{
    const HalfSplit& lo = t.low[k.low];
    const HalfSplit& hi = t.high[k.high];
    return ((lo.pair & hi.melds) | (lo.melds & hi.pair)) != 0;
}
inline int SuitTiles(const SuitTables& t, SuitKey k) { return t.low[k.low].tiles + t.high[k.high].tiles; }
// Bit per rank of the suit.
inline unsigned SuitHeld(const SuitTables& t, SuitKey k)
{
    return t.low[k.low].held | t.high[k.high].held << LOW_RANKS;
}
inline unsigned SuitFull(const SuitTables& t, SuitKey k)
{
    return t.low[k.low].full | t.high[k.high].full << LOW_RANKS;
}
inline unsigned SuitPairable(const SuitTables& t, SuitKey k)
{
    return t.low[k.low].pairable | t.high[k.high].pairable << LOW_RANKS;
}
// The ranks within two of a held rank: the only ones a tile can join without wild tiles.
inline unsigned SuitNear(const SuitTables& t, SuitKey k)
{
    const unsigned held = SuitHeld(t, k);
    return (held | held << 1 | held << 2 | held >> 1 | held >> 2) & 0x1FF;
}

// The same key with one more tile at a rank (whose count must be below four) or one less.
inline SuitKey WithRank(SuitKey k, int rank, int delta)
{
    if (rank < LOW_RANKS)
        k.low += delta * RankWeight(rank);
    else
        k.high += delta * RankWeight(rank);
    return k;
}

// Fewest wild tiles that turn a suit into melds, and into melds and a pair.
struct Need {
    int melds;
    int pair;
};

inline Need SuitNeed(const SuitTables& t, SuitKey k)
{
    const HalfNeed& lo = t.lowNeed[k.low];
    const HalfNeed& hi = t.highNeed[k.high];
#if defined(__SSE2__)
    const __m128i l0 = _mm_load_si128(reinterpret_cast<const __m128i*>(lo.need[0]));
    const __m128i l1 = _mm_load_si128(reinterpret_cast<const __m128i*>(lo.need[1]));
    const __m128i h0 = _mm_load_si128(reinterpret_cast<const __m128i*>(hi.need[0]));
    const __m128i h1 = _mm_load_si128(reinterpret_cast<const __m128i*>(hi.need[1]));
    __m128i m = _mm_adds_epu8(l0, h0);
    __m128i p = _mm_min_epu8(_mm_adds_epu8(l1, h0), _mm_adds_epu8(l0, h1));
    // Nine lanes into eight, then both minima at once, each within its own 64 bits.
    m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
    p = _mm_min_epu8(p, _mm_srli_si128(p, 8));
    __m128i v = _mm_unpacklo_epi64(m, p);
    v = _mm_min_epu8(v, _mm_srli_epi64(v, 32));
    v = _mm_min_epu8(v, _mm_srli_epi64(v, 16));
    v = _mm_min_epu8(v, _mm_srli_epi64(v, 8));
    return Need { _mm_cvtsi128_si32(v) & 0xFF, _mm_extract_epi16(v, 4) & 0xFF };
#else
    int melds = 255;
    int pair = 255;
    for (int s = 0; s < STATES; s++) {
        const int m = lo.need[0][s] + hi.need[0][s];
        const int p = lo.need[1][s] + hi.need[0][s];
        const int q = lo.need[0][s] + hi.need[1][s];
        melds = m < melds ? m : melds;
        pair = p < pair ? p : pair;
        pair = q < pair ? q : pair;
    }
    return Need { melds, pair };
#endif
}

// SuitNeed's melds alone, for the searches that ask only that.
inline int SuitMeldNeed(const SuitTables& t, SuitKey k)
{
    const HalfNeed& lo = t.lowNeed[k.low];
    const HalfNeed& hi = t.highNeed[k.high];
#if defined(__SSE2__)
    __m128i m = _mm_adds_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(lo.need[0])),
        _mm_load_si128(reinterpret_cast<const __m128i*>(hi.need[0])));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_min_epu8(m, _mm_srli_epi64(m, 32));
    m = _mm_min_epu8(m, _mm_srli_epi64(m, 16));
    m = _mm_min_epu8(m, _mm_srli_epi64(m, 8));
    return _mm_cvtsi128_si32(m) & 0xFF;
#else
    return SuitNeed(t, k).melds;
#endif
}

} // namespace handsplit
