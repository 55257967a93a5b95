// The judge's sort by kinds, inline where the ready-hand analysis counts the tiles on the way.
#pragma once

#include "rules/HandSplit.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kindsort {

// The selection sort that defines the order (MahJongJudge.cpp).
void SortBySelection(const CMahJongJudge& judge, TileInfo* pTiles, int n);

constexpr int kSortLanes = 16;

// The code of a key's first copy, which a plain tile's code may pass by at most 13.
struct FirstCopies {
    uint16_t code[handsplit::TILE_KEYS_SPAN];
};
inline constexpr FirstCopies kFirstCopies = [] {
    FirstCopies f {};
    for (int key = 0; key < handsplit::TILE_KEYS_SPAN; key++)
        f.code[key] = static_cast<uint16_t>(key << 4 | 1);
    return f;
}();

// Bit kind + 1 of a key's kind (bit 0: no kind).
struct KeyBits {
    uint64_t bit[handsplit::TILE_KEYS_SPAN];
};
inline constexpr KeyBits kKeyBits = [] {
    KeyBits b {};
    for (int key = 0; key < handsplit::TILE_KEYS_SPAN; key++)
        b.bit[key] = uint64_t(1) << handsplit::kTileSlots.kind[key];
    return b;
}();
#if defined(__SSE2__)
// A key's share of the count, 32 bytes: what it adds to the slot keys, slot s in lane s (the slot
// of no kind left out: its tiles show in bit 0 of the kind bits), bit kind + 1 and kind + 1. The
// entry past the keys adds nothing, for the lanes past the tiles.
static_assert(handsplit::SLOT_NO_KIND == 8);
struct KeyEntry {
    uint16_t add[handsplit::SLOT_NO_KIND];
    uint64_t bit;
    uint64_t kind;
};
struct KeyEntries {
    alignas(32) KeyEntry e[handsplit::TILE_KEYS_SPAN + 1];
};
inline constexpr KeyEntries kKeyEntries = [] {
    KeyEntries t {};
    for (int key = 0; key < handsplit::TILE_KEYS_SPAN; key++) {
        KeyEntry& e = t.e[key];
        const int slot = handsplit::kTileSlots.slot[key];
        if (slot != handsplit::SLOT_NO_KIND)
            e.add[slot] = handsplit::kTileSlots.weight[key];
        e.bit = kKeyBits.bit[key];
        e.kind = handsplit::kTileSlots.kind[key];
    }
    return t;
}();
#endif
// The lane value of a tile of the wild kind, above every kind's (kind + 1).
constexpr int kWildLane = KIND_COUNT + 1;

// Bit l set where lanes[l] == v, over all kSortLanes lanes (v at most kWildLane).
inline uint32_t LanesOf(const uint8_t* lanes, int v)
{
#if defined(__SSE2__)
    struct Splats {
        alignas(16) uint8_t v[kWildLane + 1][kSortLanes];
    };
    static constexpr Splats kSplats = [] {
        Splats s {};
        for (int v = 0; v <= kWildLane; v++)
            for (int l = 0; l < kSortLanes; l++)
                s.v[v][l] = static_cast<uint8_t>(v);
        return s;
    }();
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    const __m128i splat = _mm_load_si128(reinterpret_cast<const __m128i*>(kSplats.v[v]));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, splat)));
#else
    uint32_t m = 0;
    for (int l = 0; l < kSortLanes; l++)
        m |= uint32_t(lanes[l] == v) << l;
    return m;
#endif
}

// The swaps of SortOrder (MahJongJudge.cpp) made on the tiles themselves, each as it is found,
// with position i in lane 15 - i (the nearest tile of a kind in the lowest lane): a tile moves
// only when swapped, so no order is kept and nothing is copied twice.
inline void SortKindsFrom(TileInfo* pTiles, int n, uint8_t* kinds, uint64_t present)
{
    // Lanes as wide as pointers, so that they index without widening.
    ptrdiff_t top = kSortLanes - n; // the lane of the highest position not yet sorted
    TileInfo* pTop = pTiles + n - 1; // its tile; lane l's lies l - top places below
    // The lowest kind's tiles are left where they are, in the only places left.
    while (present & (present - 1)) {
        const int k = __builtin_clzll(present) ^ 63;
        present ^= uint64_t(1) << k;
        const uint8_t kind = static_cast<uint8_t>(k + 1);
        uint32_t left = LanesOf(kinds, kind);
        do {
            const ptrdiff_t from = static_cast<unsigned>(__builtin_ctz(left));
            left &= left - 1;
            if (from != top) {
                kinds[from] = kinds[top];
                kinds[top] = kind;
                std::swap(pTop[top - from], *pTop);
            }
            top++;
            pTop--;
        } while (left);
    }
}

} // namespace kindsort

inline int CMahJongJudge::SortByKinds(TileInfo* pTiles, int n, handsplit::SlotKeys* pKeys, uint64_t* pHeld)
{
    // The same swaps as the selection sort, found without its scans (SortOrder). For the kinds
    // of the 34-entry tables the kind index orders as the key does; other tiles and wild-kind
    // tiles take the selection sort itself.
    static_assert(KIND_COUNT < 64);
    if (n > kindsort::kSortLanes) {
        kindsort::SortBySelection(*this, pTiles, n);
        return SORTED_BY_SELECTION;
    }
    alignas(16) uint8_t kinds[kindsort::kSortLanes] = {}; // kind + 1, position i in lane 15 - i
    uint64_t present = 0;
    unsigned odd = 0;
    if (pKeys) {
        // Counted on the way: types and ranks out of the tables' range by their bits, a tile of
        // no kind by bit 0 of the kinds held, all told after the loop; and whether every tile is
        // plain (IsPlainTile: a code naming the kind of the type and rank, its copy 1 to 14).
        uint64_t held = 0; // bit kind + 1
#if defined(__SSE2__)
        // Four tiles at a time, their codes, types and ranks taken apart into lanes; the tiles
        // past n in the last four are read but left out.
        __m128i slots = _mm_setzero_si128();
        __m128i range = _mm_setzero_si128(); // type | rank >> 1, above 7 for a type or rank past the keys
        __m128i notPlain = _mm_setzero_si128();
        const char* entries = reinterpret_cast<const char*>(kindsort::kKeyEntries.e);
        const __m128i tiles = _mm_set1_epi32(n);
        __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        for (int i = 0; i < n; i += 4) {
            const float* p = reinterpret_cast<const float*>(pTiles + i);
            const __m128 a = _mm_loadu_ps(p); // c0 t0 r0 c1
            const __m128 b = _mm_loadu_ps(p + 4); // t1 r1 c2 t2
            const __m128 c = _mm_loadu_ps(p + 8); // r2 c3 t3 r3
            const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 1, 2)); // r0 t0 r1 t1
            const __m128 y = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 2, 2, 3)); // t2 c2 t3 c3
            const __m128i rank = _mm_castps_si128(_mm_shuffle_ps(x, c, _MM_SHUFFLE(3, 0, 2, 0)));
            const __m128i type = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 3, 1)));
            const __m128i code = _mm_castps_si128(_mm_shuffle_ps(a, y, _MM_SHUFFLE(3, 1, 3, 0)));
            const __m128i live = _mm_cmpgt_epi32(tiles, lane);
            lane = _mm_add_epi32(lane, _mm_set1_epi32(4));
            range = _mm_or_si128(range, _mm_and_si128(live, _mm_or_si128(type, _mm_srli_epi32(rank, 1))));
            // The key times 16, and the code past it: a copy of 1 to 14 when the tile is plain.
            const __m128i key16
                = _mm_and_si128(_mm_or_si128(_mm_slli_epi32(type, 8), _mm_slli_epi32(rank, 4)), _mm_set1_epi32(0x7F0));
            const __m128i copy = _mm_sub_epi32(_mm_and_si128(code, _mm_set1_epi32(0xFFF)), key16);
            notPlain = _mm_or_si128(notPlain,
                _mm_and_si128(live,
                    _mm_or_si128(_mm_cmpgt_epi32(copy, _mm_set1_epi32(14)), _mm_cmplt_epi32(copy, _mm_set1_epi32(1)))));
            // Where each lane's entry starts.
            const __m128i past = _mm_set1_epi32(handsplit::TILE_KEYS_SPAN * 16);
            alignas(16) uint32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at),
                _mm_slli_epi32(_mm_or_si128(_mm_and_si128(live, key16), _mm_andnot_si128(live, past)), 1));
            // Read back from memory, a load a lane, not taken apart in registers.
            asm("" : "+m"(at));
            for (int j = 0; j < 4; j++) {
                const auto& e = *reinterpret_cast<const kindsort::KeyEntry*>(entries + size_t(at[j]));
                slots = _mm_add_epi16(slots, _mm_load_si128(reinterpret_cast<const __m128i*>(e.add)));
                held |= e.bit;
                kinds[kindsort::kSortLanes - 1 - i - j] = static_cast<uint8_t>(e.kind);
            }
        }
        const __m128i outOfRange = _mm_and_si128(range, _mm_set1_epi32(~7));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(outOfRange, _mm_setzero_si128())) != 0xFFFF || (held & 1)) {
            kindsort::SortBySelection(*this, pTiles, n);
            return SORTED_BY_SELECTION;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pKeys->v), _mm_unpacklo_epi16(slots, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pKeys->v + 4), _mm_unpackhi_epi16(slots, _mm_setzero_si128()));
        pKeys->v[handsplit::SLOT_NO_KIND] = 0;
        odd = _mm_movemask_epi8(notPlain) != 0;
#else
        uint64_t anyKey = 0;
        unsigned anyRank = 0;
        unsigned worst = 0;
        *pKeys = handsplit::SlotKeys {};
        for (int i = 0; i < n; i++) {
            const TileInfo& t = pTiles[i];
            const unsigned rank = static_cast<unsigned>(t.rank);
            const uint64_t wide = uint64_t(static_cast<unsigned>(t.type)) << 4 | rank;
            anyKey |= wide;
            anyRank |= rank;
            const unsigned key = static_cast<unsigned>(wide) & (handsplit::TILE_KEYS_SPAN - 1);
            kinds[kindsort::kSortLanes - 1 - i] = handsplit::kTileSlots.kind[key];
            held |= kindsort::kKeyBits.bit[key];
            pKeys->AddKey(key);
            worst = std::max(worst, static_cast<unsigned>(t.code & 0xFFF) - kindsort::kFirstCopies.code[key]);
        }
        if (anyKey >= handsplit::TILE_KEYS_SPAN || anyRank > 15 || (held & 1)) {
            kindsort::SortBySelection(*this, pTiles, n);
            return SORTED_BY_SELECTION;
        }
        odd = worst >= 14;
#endif
        present = held >> 1;
        *pHeld = present;
    } else {
        for (int i = 0; i < n; i++) {
            const TileInfo& t = pTiles[i];
            const unsigned type = static_cast<unsigned>(t.type);
            const unsigned rank = static_cast<unsigned>(t.rank);
            const unsigned kind
                = type <= TILE_TYPE_DRAGON && rank < 16 ? handsplit::kTileSlots.kind[type << 4 | rank] : 0;
            if (kind == 0) {
                kindsort::SortBySelection(*this, pTiles, n);
                return SORTED_BY_SELECTION;
            }
            kinds[kindsort::kSortLanes - 1 - i] = static_cast<uint8_t>(kind);
            present |= uint64_t(1) << (kind - 1);
        }
    }
    // Tiles of the wild kind by their type and rank: the selection sort first moves the first
    // tile, when it is one, to the end, then takes them as above every kind, the nearest first,
    // which is a kind of their own past the others. The keys hold them as naturals.
    const int wildCode = m_nWildCode;
    const int wildKey = (wildCode & TILE_KIND_MASK) >> 4;
    if (wildKey < handsplit::TILE_KEYS && wildCode != 0 && wildCode != WILD_NONE) {
        const unsigned wildKind = handsplit::kTileSlots.kind[wildKey];
        if (wildKind && (present >> (wildKind - 1) & 1)) {
            if (kinds[kindsort::kSortLanes - 1] == wildKind) {
                const TileInfo first = pTiles[0];
                memmove(pTiles, pTiles + 1, sizeof(TileInfo) * (n - 1));
                pTiles[n - 1] = first;
                memmove(kinds + kindsort::kSortLanes - n + 1, kinds + kindsort::kSortLanes - n, n - 1);
                kinds[kindsort::kSortLanes - n] = static_cast<uint8_t>(wildKind);
            }
            for (int l = kindsort::kSortLanes - n; l < kindsort::kSortLanes; l++) {
                if (kinds[l] == wildKind)
                    kinds[l] = kindsort::kWildLane;
            }
            present = (present & ~(uint64_t(1) << (wildKind - 1))) | uint64_t(1) << (kindsort::kWildLane - 1);
            kindsort::SortKindsFrom(pTiles, n, kinds, present);
            return SORTED_BY_SELECTION;
        }
    }
    kindsort::SortKindsFrom(pTiles, n, kinds, present);
    return odd ? SORTED_BY_KINDS : SORTED_PLAIN;
}
