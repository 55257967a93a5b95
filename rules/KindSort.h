// The judge's sort by kinds, inline where the ready-hand analysis counts the tiles on the way.
#pragma once

#include "rules/HandSplit.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongRecords.h"

#include <algorithm>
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
// with position i in lane i (the nearest tile of a kind in the highest lane): a tile moves only
// when swapped, so no order is kept and nothing is copied twice.
inline void SortKindsFrom(TileInfo* pTiles, int n, uint8_t* kinds, uint64_t present)
{
    int top = n - 1;
    // The lowest kind's tiles are left where they are, in the only places left.
    while (present & (present - 1)) {
        const int k = __builtin_clzll(present) ^ 63;
        present ^= uint64_t(1) << k;
        const uint8_t kind = static_cast<uint8_t>(k + 1);
        uint32_t left = LanesOf(kinds, kind);
        do {
            const int from = __builtin_clz(left) ^ 31;
            left &= ~(uint32_t(1) << from);
            if (from != top) {
                kinds[from] = kinds[top];
                kinds[top] = kind;
                std::swap(pTiles[from], pTiles[top]);
            }
            top--;
        } while (left);
    }
}

} // namespace kindsort

inline int CMahJongJudge::SortByKinds(TileInfo* pTiles, int n, int* pCounts, handsplit::SlotKeys* pKeys)
{
    // The same swaps as the selection sort, found without its scans (SortOrder). For the kinds
    // of the 34-entry tables the kind index orders as the key does; other tiles and wild-kind
    // tiles take the selection sort itself.
    static_assert(KIND_COUNT < 64);
    if (n > kindsort::kSortLanes) {
        kindsort::SortBySelection(*this, pTiles, n);
        return SORTED_BY_SELECTION;
    }
    alignas(16) uint8_t kinds[kindsort::kSortLanes] = {}; // kind + 1, position i in lane i
    uint64_t present = 0;
    unsigned odd = 0;
    if (pCounts) {
        // Counted on the way: a tile of no kind into pCounts[-1] and the keys' last slot, types
        // and ranks out of the tables' range by their bits, all told after the loop; and whether
        // every tile is plain (IsPlainTile: a code naming the kind of the type and rank, its copy
        // 1 to 14).
        unsigned anyType = 0;
        unsigned anyRank = 0;
        unsigned worst = 0;
        uint64_t held = 0; // bit kind + 1
#pragma GCC unroll 2
        for (int i = 0; i < n; i++) {
            const TileInfo& t = pTiles[i];
            const unsigned type = static_cast<unsigned>(t.type);
            const unsigned rank = static_cast<unsigned>(t.rank);
            anyType |= type;
            anyRank |= rank;
            const unsigned key = (type << 4 | rank) & (handsplit::TILE_KEYS_SPAN - 1);
            const unsigned kind = handsplit::kTileSlots.kind[key];
            kinds[i] = static_cast<uint8_t>(kind);
            held |= kindsort::kKeyBits.bit[key];
            pCounts[static_cast<int>(kind) - 1]++;
            pKeys->AddKey(key);
            worst = std::max(worst, static_cast<unsigned>(t.code & 0xFFF) - kindsort::kFirstCopies.code[key]);
        }
        if (anyType > 7 || anyRank > 15 || pKeys->v[handsplit::SLOT_NO_KIND]) {
            kindsort::SortBySelection(*this, pTiles, n);
            return SORTED_BY_SELECTION;
        }
        present = held >> 1;
        odd = worst >= 14;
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
            kinds[i] = static_cast<uint8_t>(kind);
            present |= uint64_t(1) << (kind - 1);
        }
    }
    // Tiles of the wild kind by their type and rank: the selection sort first moves the first
    // tile, when it is one, to the end, then takes them as above every kind, the nearest first,
    // which is a kind of their own past the others. The counts hold them as naturals.
    const int wildKey = (m_nWildCode & TILE_KIND_MASK) >> 4;
    if (m_nWildCode != 0 && m_nWildCode != WILD_NONE && wildKey < handsplit::TILE_KEYS) {
        const unsigned wildKind = handsplit::kTileSlots.kind[wildKey];
        if (wildKind && (present >> (wildKind - 1) & 1)) {
            if (kinds[0] == wildKind) {
                const TileInfo first = pTiles[0];
                memmove(pTiles, pTiles + 1, sizeof(TileInfo) * (n - 1));
                pTiles[n - 1] = first;
                memmove(kinds, kinds + 1, n - 1);
                kinds[n - 1] = static_cast<uint8_t>(wildKind);
            }
            for (int l = 0; l < n; l++) {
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
