/*
 * Copies, fills, keys and blends pixels between drawing surfaces, and compares two surfaces block
 * by block. The public blit calls look up the device contexts, turn their arguments into surface
 * coordinates and an Op, and hand over to Transfer. Transfer normalises the rectangles, builds a
 * Converter and a Plan, then picks one row function for the whole job and runs it over the visible
 * parts of the destination. Vector loops take whole groups of pixels and scalar code finishes the
 * remainder with equal results, so a change to one form must be made in the other too. The stretch
 * maps are per-thread scratch that the next transfer overwrites.
 */
#include "host/gdi/internal.h"

#include "host/base/error.h"
#include "host/gdi/rowcopy.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <immintrin.h>

namespace host::gdi {

// Declared by hand here, so this signature has to stay in step with the definition.
std::shared_ptr<Bitmap> DibView(const BITMAPINFO* bmi, UINT usage, HDC hdc, const void* bits);

namespace {

enum class Mode { Rop, Key, Alpha };

struct Op {
    Mode mode = Mode::Rop;
    // Key and Alpha operations leave this default alone. Its code 0xCC involves no pattern, so
    // they don't depend on the selected brush.
    DWORD rop = SRCCOPY;
    uint32_t key = 0; // source raw
    BLENDFUNCTION bf {};
};

// The code is a truth table: bit number (p << 2 | s << 1 | d) holds the result for that
// combination of pattern, source and destination bits. 0xCC has bits 2, 3, 6 and 7 set, exactly
// those with s = 1, so it yields s. The listed cases are shortcuts for the general form in the
// default branch and must agree with it.
inline uint32_t Ternary(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    switch (code) {
    case 0xCC:
        return s;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x66:
        return s ^ d;
    case 0x33:
        return ~s;
    case 0x44:
        return s & ~d;
    case 0x11:
        return ~(s | d);
    case 0xC0:
        return p & s;
    case 0xBB:
        return ~s | d;
    case 0xF0:
        return p;
    case 0xFB:
        return p | ~s | d;
    case 0x5A:
        return p ^ d;
    case 0x55:
        return ~d;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFFFFu;
    case 0xAA:
        return d;
    case 0xB8:
        return (p & ~s) | (s & d);
    case 0xE2:
        return (d & ~s) | (p & s);
    default: {
        uint32_t r = 0;
        // Ors together one term for each set bit of the code. For 0xCA, bits 1 and 3 give d where
        // p is 0, and bits 6 and 7 give s where p is 1, so the pattern selects between source and
        // destination.
        for (int i = 0; i < 8; ++i)
            if (code & (1 << i))
                r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        return r;
    }
    }
}

// An operand matters if flipping it changes some entry of the truth table. Entries that differ
// only in s lie two bits apart, so they are compared after a shift by 2. For 0xCC this is 0x33
// against 0, so the source is used.
inline bool UsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
// Entries that differ only in p lie four bits apart. For 0xCC both halves are 0xC, so no brush is
// needed.
inline bool UsesPattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }
// Entries that differ only in d are neighbours. For 0xCC both sides give 0x44, so the destination
// need not be read.
inline bool UsesDest(uint8_t code) { return ((code >> 1) & 0x55) != (code & 0x55); }

// Blends two channels per multiplication, with 16 bits of room for each. A channel's sum is at
// most 255 * 255 + 128 = 65153, and the correction adds at most 254, so nothing carries into the
// neighbouring channel. With s = 200, d = 100 and a = 128 the sum is 38428, and (38428 + 150) >> 8
// = 150.
inline uint32_t BlendConst(uint32_t s, uint32_t d, uint32_t a)
{
    uint32_t na = 255 - a;
    uint32_t rb = (s & 0xFF00FF) * a + (d & 0xFF00FF) * na + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    // Alpha and green are shifted down for the multiplication. Their result already sits in the
    // high byte of each half, so it is masked in place and not shifted back.
    uint32_t ag = ((s >> 8) & 0xFF00FF) * a + ((d >> 8) & 0xFF00FF) * na + 0x800080;
    ag = (ag + ((ag >> 8) & 0xFF00FF)) & 0xFF00FF00;
    return rb | ag;
}

// Rounded division by 255 without a divide, exact for products of two bytes. For 25400 it computes
// (25528 + 99) >> 8 = 100, where 25400 / 255 is 99.6.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Premultiplied source with its own alpha, scaled by the constant.
inline uint32_t BlendPixelAlpha(uint32_t s, uint32_t d, uint32_t sca)
{
    // The pixel's alpha is scaled by the constant before it weakens the destination. The source
    // channels are scaled too but not multiplied by alpha again, as they are premultiplied.
    uint32_t sa = Div255((s >> 24) * sca);
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t sc = Div255(((s >> sh) & 0xFF) * sca);
        uint32_t dc = Div255(((d >> sh) & 0xFF) * (255 - sa));
        // A channel larger than its pixel's alpha can push the sum past 255. Without the clamp it
        // would spill into the next channel.
        out |= std::min<uint32_t>(255, sc + dc) << sh;
    }
    return out;
}

// The same eight pixels at a time where the processor has AVX2.
__attribute__((target("avx2"))) int BlendRowConstAvx2(const uint32_t* src, uint32_t* dst, int n, uint32_t a)
{
    // Processes whole groups of eight and returns how many pixels it did; the caller finishes the
    // rest. Like the other avx2 functions here it may run only after HasAvx2 has said yes, since
    // the instructions fault on older processors.
    const __m256i va = _mm256_set1_epi16(static_cast<short>(a));
    const __m256i vna = _mm256_set1_epi16(static_cast<short>(255 - a));
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // Widens bytes to 16-bit lanes so that the products fit. Unpacking works within each
        // 128-bit half, and the pack at the end does as well, so the pixels come back in their
        // original order.
        __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
        __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
        __m256i tlo
            = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(slo, va), _mm256_mullo_epi16(dlo, vna)), half);
        __m256i thi
            = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(shi, va), _mm256_mullo_epi16(dhi, vna)), half);
        // The same rounded division by 255 as in BlendConst, done in each lane. The sums use the
        // full unsigned 16 bits, so the shifts must be logical, not arithmetic.
        tlo = _mm256_srli_epi16(_mm256_add_epi16(tlo, _mm256_srli_epi16(tlo, 8)), 8);
        thi = _mm256_srli_epi16(_mm256_add_epi16(thi, _mm256_srli_epi16(thi, 8)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(tlo, thi));
    }
    return i;
}

// round((s * a + d * (255 - a)) / 255) for every byte, four pixels at a time.
void BlendRowConst(const uint32_t* src, uint32_t* dst, int n, uint32_t a)
{
    // The AVX2 part leaves at most 7 pixels, the SSE2 loop takes four more if it can, and
    // BlendConst does the last 3 or fewer. A span of 15 is split as 8 + 4 + 3. Where AVX2 is
    // missing, the SSE2 loop does the bulk.
    if (HasAvx2()) {
        int done = BlendRowConstAvx2(src, dst, n, a);
        src += done;
        dst += done;
        n -= done;
    }
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vna = _mm_set1_epi16(static_cast<short>(255 - a));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        __m128i tlo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(slo, va), _mm_mullo_epi16(dlo, vna)), half);
        __m128i thi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(shi, va), _mm_mullo_epi16(dhi, vna)), half);
        tlo = _mm_srli_epi16(_mm_add_epi16(tlo, _mm_srli_epi16(tlo, 8)), 8);
        thi = _mm_srli_epi16(_mm_add_epi16(thi, _mm_srli_epi16(thi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(tlo, thi));
    }
    for (; i < n; ++i)
        dst[i] = BlendConst(src[i], dst[i], a);
}

// 0x00RRGGBB to RGB565, eight pixels at a time.
void To565(const uint32_t* src, uint16_t* dst, int n)
{
    // SSE2 can narrow 32-bit lanes to 16 bits only with signed saturation, which would clamp
    // values above 0x7FFF. Subtracting 0x8000 first moves 0..0xFFFF into the signed range, and the
    // xor after packing moves it back. Pure red becomes 0xF800, then 0x7800, is packed unchanged,
    // and ends as 0xF800 again.
    const __m128i mr = _mm_set1_epi32(0xF800), mg = _mm_set1_epi32(0x07E0), mb = _mm_set1_epi32(0x1F);
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i unbias = _mm_set1_epi16(static_cast<short>(0x8000));
    int i = 0;
    auto one = [&](__m128i v) {
        // Each channel keeps its top 5, 6 or 5 bits and the rest are cut off, not rounded. The
        // scalar tail and kind 4 of the Converter do the same, so the path taken doesn't change
        // the result.
        __m128i r = _mm_and_si128(_mm_srli_epi32(v, 8), mr);
        __m128i g = _mm_and_si128(_mm_srli_epi32(v, 5), mg);
        __m128i b = _mm_and_si128(_mm_srli_epi32(v, 3), mb);
        return _mm_sub_epi32(_mm_or_si128(_mm_or_si128(r, g), b), bias);
    };
    for (; i + 8 <= n; i += 8) {
        __m128i a = one(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        __m128i b = one(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(_mm_packs_epi32(a, b), unbias));
    }
    for (; i < n; ++i) {
        uint32_t v = src[i];
        dst[i] = static_cast<uint16_t>(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x1F));
    }
}

// Div255 for sixteen lanes at once. The input must be at most 255 * 255, so that neither addition
// overflows 16 bits.
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// Four pixels in 16-bit lanes: s + d * (255 - alpha of s) / 255, s first scaled by the constant.
__attribute__((target("avx2"))) inline __m256i PremulLanesAvx2(__m256i s, __m256i d, uint32_t sca)
{
    // Scaling by 255 gives back the same value after the rounded division, so that common case can
    // skip the work without changing a bit.
    if (sca != 255)
        s = Div255Avx2(_mm256_mullo_epi16(s, _mm256_set1_epi16(static_cast<short>(sca))));
    // Each pixel's alpha (lane 3 of its four) in all four of its lanes.
    __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    // Taken after the scaling above, so the constant also weakens how much of the destination is
    // covered. A lane may reach 510 when it is returned; the caller's saturating pack brings it
    // down to 255.
    __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), sa);
    return _mm256_add_epi16(s, Div255Avx2(_mm256_mullo_epi16(d, na)));
}

// Premultiplied source alpha scaled by the constant, eight pixels at a time; the same sums as
// BlendPixelAlpha in 16-bit lanes (every intermediate stays below 65536).
__attribute__((target("avx2"))) int BlendRowPremulAvx2(const uint32_t* src, uint32_t* dst, int n, uint32_t sca)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i lo = PremulLanesAvx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), sca);
        __m256i hi = PremulLanesAvx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), sca);
        // Sums above 255 saturate, as the per-pixel form's min does.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// Handles up to 7 leftover pixels, or the entire span without AVX2, through the scalar form. A
// half-covered premultiplied channel of 64 with alpha 128 over 200 gives 64 + 100 = 164.
void BlendRowPremul(const uint32_t* src, uint32_t* dst, int n, uint32_t sca)
{
    int i = HasAvx2() ? BlendRowPremulAvx2(src, dst, n, sca) : 0;
    for (; i < n; ++i)
        dst[i] = BlendPixelAlpha(src[i], dst[i], sca);
}

// Source pixels whose colour bits are not the key replace the destination's.
__attribute__((target("avx2"))) int KeyRow32Avx2(const uint32_t* src, uint32_t* dst, int n, uint32_t key, uint32_t mask)
{
    // The key is expected to be masked already. A key with bits outside the mask would match no
    // pixel at all.
    const __m256i vkey = _mm256_set1_epi32(static_cast<int>(key));
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(mask));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i keyed = _mm256_cmpeq_epi32(_mm256_and_si256(s, vmask), vkey);
        // Lanes that matched the key take the old destination value and the others take the source
        // value whole, including the byte outside the mask. Keyed pixels are thus rewritten with
        // what was there.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(s, d, keyed));
    }
    return i;
}

void KeyRow32(const uint32_t* src, uint32_t* dst, int n, uint32_t key, uint32_t mask)
{
    int i = HasAvx2() ? KeyRow32Avx2(src, dst, n, key, mask) : 0;
    for (; i < n; ++i)
        if ((src[i] & mask) != key)
            dst[i] = src[i];
}

// Repeats the top bits in the freed low bits so that full scale stays full scale: a 5-bit 31
// becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would turn white into a light
// grey.
inline uint32_t Expand565(uint32_t v)
{
    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Sixteen RGB565 pixels to 0x00RRGGBB in two vectors of eight (in order), each channel widened
// by repeating its top bits. The work is done in 16-bit lanes.
__attribute__((target("avx2"))) inline void Expand565Avx2(__m256i v, __m256i* lo, __m256i* hi)
{
    __m256i r = _mm256_srli_epi16(v, 11);
    __m256i g = _mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(63));
    __m256i b = _mm256_and_si256(v, _mm256_set1_epi16(31));
    r = _mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2));
    g = _mm256_or_si256(_mm256_slli_epi16(g, 2), _mm256_srli_epi16(g, 4));
    b = _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2));
    // Green and blue form the low 16 bits of a pixel and red the high 16, so interleaving the two
    // vectors gives 0x00RRGGBB without further shifts.
    __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
    *lo = _mm256_unpacklo_epi16(gb, r);
    *hi = _mm256_unpackhi_epi16(gb, r);
}

// Sixteen pixels with their quarters ordered so that the in-lane unpacking gives pixels 0-7 and 8-15.
__attribute__((target("avx2"))) inline __m256i Load565Avx2(const uint16_t* p)
{
    // Control 0xD8 orders the 64-bit quarters as 0, 2, 1, 3. The low unpack then takes quarters 0
    // and 1, pixels 0 to 7, and the high unpack takes quarters 2 and 3. Without it the two outputs
    // would hold pixels 0-3 with 8-11, and 4-7 with 12-15.
    return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 0xD8);
}

__attribute__((target("avx2"))) int From565Avx2(const uint16_t* src, uint32_t* dst, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i lo, hi;
        Expand565Avx2(Load565Avx2(src + i), &lo, &hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), hi);
    }
    return i;
}

// Sixteen pixels at a time where possible, with up to 15 left for Expand565. The upper byte of the
// output is zero.
void From565(const uint16_t* src, uint32_t* dst, int n)
{
    int i = HasAvx2() ? From565Avx2(src, dst, n) : 0;
    for (; i < n; ++i)
        dst[i] = Expand565(src[i]);
}

__attribute__((target("avx2"))) int KeyFrom565Avx2(
    const uint16_t* src, uint32_t* dst, int n, uint32_t key, uint32_t mask)
{
    // The comparison is made on the 16-bit source values, before they are widened, with key and
    // mask cut to 16 bits.
    const __m256i vkey = _mm256_set1_epi16(static_cast<short>(key));
    const __m256i vmask = _mm256_set1_epi16(static_cast<short>(mask));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = Load565Avx2(src + i);
        __m256i keyed = _mm256_cmpeq_epi16(_mm256_and_si256(v, vmask), vkey);
        __m256i lo, hi;
        Expand565Avx2(v, &lo, &hi);
        auto* d = reinterpret_cast<__m256i*>(dst + i);
        // Pairing the 16-bit match mask with itself stretches it to 32 bits per pixel. It comes
        // from the same reordered vector as the colours, so mask and pixels stay aligned.
        _mm256_storeu_si256(d, _mm256_blendv_epi8(lo, _mm256_loadu_si256(d), _mm256_unpacklo_epi16(keyed, keyed)));
        _mm256_storeu_si256(
            d + 1, _mm256_blendv_epi8(hi, _mm256_loadu_si256(d + 1), _mm256_unpackhi_epi16(keyed, keyed)));
    }
    return i;
}

void KeyFrom565(const uint16_t* src, uint32_t* dst, int n, uint32_t key, uint32_t mask)
{
    int i = HasAvx2() ? KeyFrom565Avx2(src, dst, n, key, mask) : 0;
    for (; i < n; ++i)
        if ((src[i] & mask) != key)
            dst[i] = Expand565(src[i]);
}

// o[i] = s[cols[i]]. Where eight neighbouring columns lie within eight source pixels (any
// enlargement), one load and one permutation serve all eight.
__attribute__((target("avx2"))) int GatherRow32Avx2(const uint32_t* s, const int* cols, uint32_t* o, int n, int srcW)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Columns come from a map that only rises or only falls, so the two end entries bound the
        // six between them. A mirrored stretch has a > b, hence the ordering below.
        int a = cols[i], b = cols[i + 7];
        int lo = a < b ? a : b, hi = a < b ? b : a;
        // The second test keeps the eight-pixel load inside the source row. With srcW = 10 and lo
        // = 4 the load would read up to pixel 11, so those columns are fetched one by one.
        if (hi - lo < 8 && lo + 8 <= srcW) {
            __m256i idx = _mm256_sub_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)), _mm256_set1_epi32(lo));
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + lo));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_permutevar8x32_epi32(v, idx));
        } else {
            for (int k = 0; k < 8; ++k)
                o[i + k] = s[cols[i + k]];
        }
    }
    return i;
}

// The columns are not checked here: each listed one must lie in [0, srcW). Transfer ensures this
// by trimming the drawn range with MappedRun.
void GatherRow32(const uint32_t* s, const int* cols, uint32_t* o, int n, int srcW)
{
    int i = HasAvx2() ? GatherRow32Avx2(s, cols, o, n, srcW) : 0;
    for (; i < n; ++i)
        o[i] = s[cols[i]];
}

// Source pixels converted to the destination's raw values.
struct Converter {
    const Bitmap* src;
    Bitmap* dst;
    int kind = 0; // 0 same raw, 1 mono to colour, 2 colour to mono, 3 through colours, 4 32 to 565, 5 565 to 32
    uint32_t monoRaw[2] = { 0, 0 };
    uint32_t srcBkRaw = 0;
    uint32_t srcMask = 0;

    Converter(const Bitmap* s, Bitmap* d, const DeviceContext& dstDc, COLORREF srcBk)
        : src(s)
        , dst(d)
    {
        srcMask = RawMask(s);
        // Raw values may be copied unchanged if they mean the same on both sides: 24-bit pairs,
        // deeper formats with equal masks, palette formats with equal tables, and two monochrome
        // bitmaps whatever their colours. This has to be tested first, or two monochrome bitmaps
        // would fall into kind 1.
        bool same = s->m_nBpp == d->m_nBpp
            && (s->m_nBpp == 24 || (s->m_nBpp > 8 && std::memcmp(s->m_aMask, d->m_aMask, sizeof(s->m_aMask)) == 0)
                || (s->m_nBpp <= 8 && s->IsMono() == d->IsMono()
                    && (s->IsMono() || s->m_vColourRgb == d->m_vColourRgb)));
        if (same)
            kind = 0;
        else if (s->IsMono()) {
            // A 0 bit is drawn in the destination context's text colour and a 1 bit in its
            // background colour. Both are turned into raw values once, so that a pixel costs one
            // table lookup.
            kind = 1;
            monoRaw[0] = d->RawOfRgb(RgbFromColorref(dstDc.m_s.crText));
            monoRaw[1] = d->RawOfRgb(RgbFromColorref(dstDc.m_s.crBk));
        } else if (d->IsMono()) {
            // Pixels in the source context's background colour become 1 and the others 0. The
            // background is converted to a source raw value and masked, so the comparison leaves
            // out bits that carry nothing.
            kind = 2;
            srcBkRaw = const_cast<Bitmap*>(s)->RawOfRgb(RgbFromColorref(srcBk)) & srcMask;
        } else if (s->m_nBpp == 32 && d->m_nBpp == 16 && s->m_aMask[0] == 0xFF0000 && d->m_aMask[0] == 0xF800
            && d->m_aMask[1] == 0x07E0 && d->m_aMask[2] == 0x1F && s->m_aMask[2] == 0xFF)
            kind = 4;
        else if (s->m_nBpp == 16 && d->m_nBpp == 32 && d->m_aMask[0] == 0xFF0000 && d->m_aMask[2] == 0xFF
            && s->m_aMask[0] == 0xF800 && s->m_aMask[1] == 0x07E0 && s->m_aMask[2] == 0x1F)
            kind = 5;
        else
            kind = 3;
    }

    // Converts a single raw value. Span must give the same answers, because PixelRow uses this
    // form and the buffered row paths use Span.
    uint32_t operator()(uint32_t raw) const
    {
        switch (kind) {
        case 0:
            return raw;
        case 1:
            return monoRaw[raw & 1];
        case 2:
            return (raw & srcMask) == srcBkRaw ? 1 : 0;
        case 4:
            return ((raw >> 8) & 0xF800) | ((raw >> 5) & 0x07E0) | ((raw >> 3) & 0x1F);
        case 5:
            return Expand565(raw);
        default:
            return dst->RawOfRgb(src->RgbOfRaw(raw));
        }
    }

    // The same for a span, in place; the kind is decided once.
    void Span(uint32_t* v, int n) const
    {
        switch (kind) {
        case 0:
            return;
        case 1:
            for (int i = 0; i < n; ++i)
                v[i] = monoRaw[v[i] & 1];
            return;
        case 2:
            for (int i = 0; i < n; ++i)
                v[i] = (v[i] & srcMask) == srcBkRaw ? 1 : 0;
            return;
        case 4:
            for (int i = 0; i < n; ++i)
                v[i] = ((v[i] >> 8) & 0xF800) | ((v[i] >> 5) & 0x07E0) | ((v[i] >> 3) & 0x1F);
            return;
        case 5:
            for (int i = 0; i < n; ++i)
                v[i] = Expand565(v[i]);
            return;
        default: {
            // Runs of one colour are common, and a palette destination searches its colours.
            uint32_t lastIn = 0, lastOut = (*this)(0);
            for (int i = 0; i < n; ++i) {
                if (v[i] != lastIn) {
                    lastIn = v[i];
                    lastOut = (*this)(v[i]);
                }
                v[i] = lastOut;
            }
            return;
        }
        }
    }
};

// Maps destination offsets to source offsets: nearest pixel, mirrored when flipped.
void BuildMap(std::vector<int>& map, int dstLen, int srcStart, int srcLen, bool flip)
{
    // Samples at pixel centres: offset i takes source pixel (2i + 1) * srcLen / (2 * dstLen).
    // Shrinking 6 to 3 picks 1, 3, 5, and enlarging 2 to 4 picks 0, 0, 1, 1. The 64-bit arithmetic
    // keeps large extents from overflowing. Entries may lie outside the bitmap when the source
    // rectangle does, so users must check them or trim with MappedRun.
    map.resize(static_cast<size_t>(dstLen));
    for (int i = 0; i < dstLen; ++i) {
        int m = static_cast<int>((int64_t(2 * i + 1) * srcLen) / (int64_t(2) * dstLen));
        map[i] = flip ? srcStart + srcLen - 1 - m : srcStart + m;
    }
}

// The offsets [*from, *to) whose mapped source index lies in [0, limit). A map is monotonic, so
// they are one run.
void MappedRun(const std::vector<int>& map, int limit, int* from, int* to)
{
    int a = 0, b = static_cast<int>(map.size());
    // Read as unsigned, a negative index is larger than any limit, so one comparison covers both
    // ends. If no entry is in range, both results are equal and the run is empty.
    while (a < b && static_cast<unsigned>(map[a]) >= static_cast<unsigned>(limit))
        ++a;
    while (b > a && static_cast<unsigned>(map[b - 1]) >= static_cast<unsigned>(limit))
        --b;
    *from = a;
    *to = b;
}

// Tells whether a raw value is already 0xAARRGGBB, in which case the blend functions can work on
// the row without conversion.
bool IsStd32(const Bitmap* b)
{
    return b->m_nBpp == 32 && b->m_aMask[0] == 0xFF0000 && b->m_aMask[1] == 0xFF00 && b->m_aMask[2] == 0xFF;
}

// The bits of a raw value that carry colour: what a key colour is compared with.
uint32_t ColourBits(const Bitmap* b)
{
    // For masked formats the union of the channel masks leaves out the spare bit of 555 and the
    // top byte of an 8-8-8 layout in 32 bits. A pixel thus matches the key whatever those bits
    // hold.
    if (b->m_nBpp == 16 || b->m_nBpp == 32)
        return b->m_aMask[0] | b->m_aMask[1] | b->m_aMask[2];
    return b->m_nBpp == 24 ? 0xFFFFFFu : RawMask(b);
}

// Raw values of n pixels of one row: columns x, x + 1, ... or the columns listed.
template <class Col> void FetchRawAt(const Bitmap& b, const uint8_t* row, Col col, int n, uint32_t* out)
{
    switch (b.m_nBpp) {
    case 32: {
        const auto* r = reinterpret_cast<const uint32_t*>(row);
        for (int i = 0; i < n; ++i)
            out[i] = r[col(i)];
        return;
    }
    case 24:
        for (int i = 0; i < n; ++i) {
            // Blue is the first byte in memory, so the value assembled is 0xRRGGBB.
            const uint8_t* p = row + size_t(3) * col(i);
            out[i] = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
        return;
    case 16: {
        const auto* r = reinterpret_cast<const uint16_t*>(row);
        for (int i = 0; i < n; ++i)
            out[i] = r[col(i)];
        return;
    }
    case 8:
        for (int i = 0; i < n; ++i)
            out[i] = row[col(i)];
        return;
    case 4:
        for (int i = 0; i < n; ++i) {
            int c = col(i);
            // The even column sits in the high half of the byte. For column 5 this is byte 2, low
            // four bits.
            out[i] = (row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15;
        }
        return;
    case 2:
        for (int i = 0; i < n; ++i) {
            int c = col(i);
            // Four pixels to a byte, leftmost highest: column 0 is shifted by 6 and column 3 by 0.
            out[i] = (row[c >> 2] >> (6 - 2 * (c & 3))) & 3;
        }
        return;
    default:
        for (int i = 0; i < n; ++i) {
            int c = col(i);
            out[i] = (row[c >> 3] >> (7 - (c & 7))) & 1;
        }
        return;
    }
}

// One bit a pixel, a byte (eight pixels) at a time where the run covers it.
void FetchBits(const uint8_t* row, int x, int n, uint32_t* out)
{
    int i = 0;
    // Runs up to the next byte boundary pixel by pixel, then whole bytes, then the rest. For x = 5
    // and n = 20 this means 3 pixels, two bytes (16 pixels) and 1 pixel.
    for (; i < n && ((x + i) & 7); ++i)
        out[i] = (row[(x + i) >> 3] >> (7 - ((x + i) & 7))) & 1;
    for (; i + 8 <= n; i += 8) {
        uint32_t v = row[(x + i) >> 3];
        for (int k = 0; k < 8; ++k)
            out[i + k] = (v >> (7 - k)) & 1;
    }
    for (; i < n; ++i)
        out[i] = (row[(x + i) >> 3] >> (7 - ((x + i) & 7))) & 1;
}

// A null cols means consecutive columns from x; otherwise x is ignored and the list rules. The
// choice is made once for the span, and passing a lambda to the template lets the compiler build a
// separate loop for each case. Columns and row must lie inside the bitmap.
void FetchRaw(const Bitmap& b, int y, int x, const int* cols, int n, uint32_t* out)
{
    if (!cols && b.m_nBpp == 1)
        FetchBits(b.Row(y), x, n, out);
    else if (cols)
        FetchRawAt(
            b, b.Row(y), [cols](int i) { return cols[i]; }, n, out);
    else
        FetchRawAt(
            b, b.Row(y), [x](int i) { return x + i; }, n, out);
}

// Writes consecutive raw values and is the counterpart of FetchRaw. Values are cut to the pixel
// size, and neighbours that share a byte with the span keep their bits.
void StoreRaw(Bitmap& b, int y, int x, int n, const uint32_t* in)
{
    uint8_t* row = b.Row(y);
    switch (b.m_nBpp) {
    case 32:
        std::memcpy(reinterpret_cast<uint32_t*>(row) + x, in, size_t(n) * 4);
        return;
    case 24:
        for (int i = 0; i < n; ++i) {
            uint8_t* p = row + size_t(3) * (x + i);
            p[0] = uint8_t(in[i]);
            p[1] = uint8_t(in[i] >> 8);
            p[2] = uint8_t(in[i] >> 16);
        }
        return;
    case 16: {
        auto* r = reinterpret_cast<uint16_t*>(row) + x;
        for (int i = 0; i < n; ++i)
            r[i] = uint16_t(in[i]);
        return;
    }
    case 8:
        for (int i = 0; i < n; ++i)
            row[x + i] = uint8_t(in[i]);
        return;
    case 1: {
        int i = 0;
        // Bytes at the edges are shared with pixels outside the span, so they go through PutRaw.
        // Bytes covered in full are assembled and written in one store.
        for (; i < n && ((x + i) & 7); ++i)
            b.PutRaw(x + i, y, in[i]);
        for (; i + 8 <= n; i += 8) {
            uint32_t v = 0;
            for (int k = 0; k < 8; ++k)
                v |= (in[i + k] & 1) << (7 - k);
            row[(x + i) >> 3] = uint8_t(v);
        }
        for (; i < n; ++i)
            b.PutRaw(x + i, y, in[i]);
        return;
    }
    default: {
        // 2 or 4 bits, the leftmost pixel in the high bits; bytes only partly covered keep their other pixels.
        const int bpp = b.m_nBpp, perByte = 8 / bpp;
        const uint32_t pixMask = (1u << bpp) - 1;
        int i = 0;
        // Each turn fills the part of one byte that the span covers. At 2 bits with x = 5, first
        // is 1 and three pixels fit; their shifts are 4, 2 and 0, and keep ends as 0xC0, which
        // preserves the pixel at column 4.
        while (i < n) {
            int c = x + i;
            uint8_t* p = row + c / perByte;
            int first = c % perByte, count = std::min(perByte - first, n - i);
            uint32_t bits = 0, keep = 0xFF;
            for (int k = 0; k < count; ++k) {
                int sh = 8 - bpp * (first + k + 1);
                bits |= (in[i + k] & pixMask) << sh;
                keep &= ~(pixMask << sh);
            }
            *p = uint8_t((*p & keep) | bits);
            i += count;
        }
        return;
    }
    }
}

// Raw values to 0xAARRGGBB, in place: 32-bit pixels keep their alpha byte, others get noAlpha.
void ArgbSpan(const Bitmap& b, uint32_t* v, int n, uint32_t noAlpha)
{
    // The row is 0xAARRGGBB already, and its alpha byte stays as stored instead of being replaced
    // by noAlpha.
    if (IsStd32(&b))
        return;
    if (b.m_nBpp == 32) {
        for (int i = 0; i < n; ++i)
            v[i] = b.RgbOfRaw(v[i]) | (v[i] & 0xFF000000);
        return;
    }
    for (int i = 0; i < n; ++i)
        v[i] = b.RgbOfRaw(v[i]) | noAlpha;
}

// 0x00RRGGBB to the bitmap's raw values, in place.
void RawSpan(Bitmap& b, uint32_t* v, int n)
{
    // Uses the same one-colour memory as Converter::Span. The top byte is removed before the
    // comparison, so pixels that differ only in alpha don't cause another conversion.
    uint32_t mask = RawMask(&b), lastIn = 0, lastOut = b.RawOfRgb(0) & mask;
    for (int i = 0; i < n; ++i) {
        uint32_t rgb = v[i] & 0xFFFFFF;
        if (rgb != lastIn) {
            lastIn = rgb;
            lastOut = b.RawOfRgb(rgb) & mask;
        }
        v[i] = lastOut;
    }
}

// One ternary raster operation over a span: d = op(p, s, d) & mask.
using TernaryRowFn
    = void (*)(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t solid, int n, uint32_t mask);

// The loop of both row functions, inlined into each so that each is compiled for its own lanes.
__attribute__((always_inline)) inline void TernaryLoop(
    uint8_t c, uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t solid, int n, uint32_t mask)
{
    // A null p means a solid brush whose raw value is in solid. The branch sits outside the loops
    // so that they stay simple enough to vectorise. The source pointer is read in both, even for
    // operations that ignore it, so it must point to n values.
    if (p) {
        for (int i = 0; i < n; ++i)
            d[i] = Ternary(c, p[i], s[i], d[i]) & mask;
    } else {
        for (int i = 0; i < n; ++i)
            d[i] = Ternary(c, solid, s[i], d[i]) & mask;
    }
}

template <int C>
void TernaryRowOf(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t solid, int n, uint32_t mask)
{
    // With a constant code the switch in Ternary folds to a single expression after inlining. C =
    // -1 keeps the run-time code, for operations without an instance of their own.
    TernaryLoop(C < 0 ? code : static_cast<uint8_t>(C), d, s, p, solid, n, mask);
}

// The same in eight lanes: the masks and sprites of every tile go through 0x88 and 0xEE.
template <int C>
__attribute__((target("avx2"))) void TernaryRowAvx2Of(
    uint8_t, uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t solid, int n, uint32_t mask)
{
    TernaryLoop(static_cast<uint8_t>(C), d, s, p, solid, n, mask);
}

// Chosen once per transfer. Four frequent codes have AVX2 versions, the listed codes get a loop
// compiled for that one operation, and the rest use the general loop, which evaluates the truth
// table for each pixel.
TernaryRowFn TernaryRowFor(uint8_t code)
{
    if (HasAvx2()) {
        switch (code) {
        case 0x88:
            return &TernaryRowAvx2Of<0x88>;
        case 0xEE:
            return &TernaryRowAvx2Of<0xEE>;
        case 0x66:
            return &TernaryRowAvx2Of<0x66>;
        case 0xCC:
            return &TernaryRowAvx2Of<0xCC>;
        default:
            break;
        }
    }
    switch (code) {
#define TAVK_TERNARY(c)                                                                                                \
    case c:                                                                                                            \
        return &TernaryRowOf<c>;
        TAVK_TERNARY(0xCC)
        TAVK_TERNARY(0x88)
        TAVK_TERNARY(0xEE)
        TAVK_TERNARY(0x66)
        TAVK_TERNARY(0x33)
        TAVK_TERNARY(0x44)
        TAVK_TERNARY(0x11)
        TAVK_TERNARY(0xC0)
        TAVK_TERNARY(0xBB)
        TAVK_TERNARY(0xF0)
        TAVK_TERNARY(0xFB)
        TAVK_TERNARY(0x5A)
        TAVK_TERNARY(0x55)
        TAVK_TERNARY(0x00)
        TAVK_TERNARY(0xFF)
        TAVK_TERNARY(0xAA)
        TAVK_TERNARY(0xB8)
        TAVK_TERNARY(0xE2)
#undef TAVK_TERNARY
    default:
        return &TernaryRowOf<-1>;
    }
}

// Chooses between the row functions and PixelRow. Relaxed order is enough, as no other data is
// published through the flag, and Transfer reads it once so that one transfer doesn't mix the two.
std::atomic<bool> g_bRowPaths { true };

// Scratch maps, kept per thread so that a stretch allocates only when it is larger than any before.
struct Maps {
    std::vector<int> x, y;
};
// The returned maps belong to the calling thread and are overwritten by its next stretched
// transfer. A Plan that refers to them is valid only until then.
Maps& ScratchMaps()
{
    thread_local Maps t_maps;
    return t_maps;
}

// What one transfer needs at every row, fixed before the first.
struct Plan {
    // The Plan holds references and raw pointers to things that live in Transfer or with its
    // caller. It must not outlive the call that built it.
    DeviceContext& d;
    Bitmap* dst;
    const Bitmap* src;
    const Op& op;
    uint8_t code;
    bool needSrc;
    bool identity;
    int dx, dy, sx, sy;
    const std::vector<int>& mapX;
    const std::vector<int>& mapY;
    // Null when the operation takes no source, so it may be used only where needSrc is set.
    const Converter* conv;
    const BrushInk& ink;
    // The bits that mean something in a raw destination value. Operations that invert, such as ~d,
    // would otherwise set bits outside the pixel format.
    uint32_t dmask;
    // For the row paths.
    TernaryRowFn ternary = nullptr;
    bool patterned = false; // a pattern brush: the pattern differs from pixel to pixel
    bool readsDst = true; // the raster operation reads the destination
    uint32_t keyMask = 0;

    // Meaningful for unstretched transfers: with sx = 3 and dx = 10, destination column 12 reads
    // source column 5.
    int SrcCol(int x) const { return sx + (x - dx); }
    // The map starts at destination offset 0, so a column clipped in from the left is looked up by
    // its distance from dx. Null tells the fetch functions to take consecutive columns.
    const int* Cols(int x) const { return needSrc && !identity ? mapX.data() + (x - dx) : nullptr; }
    uint32_t* Dst32(int y, int x) const { return reinterpret_cast<uint32_t*>(dst->Row(y)) + x; }
    const uint32_t* Src32(int y) const { return reinterpret_cast<const uint32_t*>(src->Row(y)); }
};

// The general path, one pixel at a time through GetRaw and PutRaw: what every row path must match.
void PixelRow(const Plan& pl, int y, int syRow, int x0, int x1)
{
    const Bitmap* src = pl.src;
    Bitmap* dst = pl.dst;
    const Op& op = pl.op;
    for (int x = x0; x < x1; ++x) {
        uint32_t s = 0;
        uint32_t srcRaw = 0;
        if (pl.needSrc) {
            int sxx = pl.identity ? pl.sx + (x - pl.dx) : pl.mapX[x - pl.dx];
            // Columns without a source pixel leave the destination untouched. The row paths get
            // the same effect from a range that was trimmed beforehand.
            if (sxx < 0 || sxx >= src->m_nWidth)
                continue;
            srcRaw = src->GetRaw(sxx, syRow);
            // The key is tested on the source's own raw value. After conversion to a format with
            // fewer colours, other colours could become equal to the key.
            if (op.mode == Mode::Key && (srcRaw & ColourBits(src)) == op.key)
                continue;
            s = (*pl.conv)(srcRaw);
        }
        uint32_t dv = dst->GetRaw(x, y);
        uint32_t out;
        if (op.mode == Mode::Alpha) {
            // A source without an alpha byte counts as opaque, while a destination without one
            // starts from alpha 0.
            uint32_t sp = src->RgbOfRaw(srcRaw) | (src->m_nBpp == 32 ? (srcRaw & 0xFF000000) : 0xFF000000);
            uint32_t dp = dst->RgbOfRaw(dv) | (dst->m_nBpp == 32 ? (dv & 0xFF000000) : 0);
            uint32_t a = op.bf.SourceConstantAlpha;
            uint32_t bl = (op.bf.AlphaFormat & AC_SRC_ALPHA) && src->m_nBpp == 32 ? BlendPixelAlpha(sp, dp, a)
                                                                                  : BlendConst(sp, dp, a);
            out = dst->m_nBpp == 32 ? bl : dst->RawOfRgb(bl & 0xFFFFFF);
        } else if (op.mode == Mode::Key) {
            out = s;
        } else {
            uint32_t p = pl.ink.solid ? pl.ink.solidRaw : pl.ink.RawAt(x, y);
            out = Ternary(pl.code, p, s, dv);
        }
        dst->PutRaw(x, y, out & pl.dmask);
    }
}

// The row paths. Each draws one row [x0, x1) whose every column has a source pixel; which one a
// transfer uses is decided once (RowPathFor).
using RowPath = void (*)(const Plan& pl, int y, int syRow, int x0, int x1);

// Pixels handled per round by the buffered row paths. It bounds their stack use: RowRop and RowKey
// hold three buffers of 256 * 4 bytes.
constexpr int kChunk = 256;

// Whole rows in one format.
void RowCopy(const Plan& pl, int y, int syRow, int x0, int x1)
{
    // Works in bytes, so it needs a pixel size of at least 8 bits; RowPathFor and Transfer test
    // for that before they use this path.
    size_t bpp = size_t(pl.dst->m_nBpp / 8);
    CopyRow(pl.dst->Row(y) + x0 * bpp, pl.src->Row(syRow) + pl.SrcCol(x0) * bpp, size_t(x1 - x0) * bpp);
}

void RowTo565(const Plan& pl, int y, int syRow, int x0, int x1)
{
    To565(pl.Src32(syRow) + pl.SrcCol(x0), reinterpret_cast<uint16_t*>(pl.dst->Row(y)) + x0, x1 - x0);
}

void RowFrom565(const Plan& pl, int y, int syRow, int x0, int x1)
{
    From565(reinterpret_cast<const uint16_t*>(pl.src->Row(syRow)) + pl.SrcCol(x0), pl.Dst32(y, x0), x1 - x0);
}

// Reached for stretched or mirrored copies, where Cols gives a map. x0 and x1 have already been
// trimmed so that the listed columns exist in the source.
void RowGather(const Plan& pl, int y, int syRow, int x0, int x1)
{
    GatherRow32(pl.Src32(syRow), pl.Cols(x0), pl.Dst32(y, x0), x1 - x0, pl.src->m_nWidth);
}

// A raster operation between two 32-bit rows of one layout, in place.
void RowRopDirect(const Plan& pl, int y, int syRow, int x0, int x1)
{
    // Passes a null pattern because RowPathFor sends pattern brushes elsewhere. A solid brush
    // still works through solidRaw.
    pl.ternary(pl.code, pl.Dst32(y, x0), pl.Src32(syRow) + pl.SrcCol(x0), nullptr, pl.ink.solidRaw, x1 - x0, pl.dmask);
}

// Monochrome pixels as the two colours, eight at a time from each whole byte. Written in whole
// vectors: the raster operation reads them so, and would stall on many narrow stores.
__attribute__((target("avx2"))) int FetchMonoAvx2(
    const uint8_t* row, int x, int n, const uint32_t colours[2], uint32_t* out)
{
    int i = 0;
    // A start inside a byte isn't handled: 0 is returned and the caller then converts the entire
    // run itself.
    if (x & 7)
        return 0;
    // One bit per lane, with the leftmost pixel's bit in the first lane. A source byte of 0xA0
    // sets lanes 0 and 2, which take colours[1], while the other six take colours[0].
    const __m256i bits = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    const __m256i c0 = _mm256_set1_epi32(static_cast<int>(colours[0]));
    const __m256i c1 = _mm256_set1_epi32(static_cast<int>(colours[1]));
    for (; i + 8 <= n; i += 8) {
        __m256i v = _mm256_and_si256(_mm256_set1_epi32(row[(x + i) >> 3]), bits);
        __m256i clear = _mm256_cmpeq_epi32(v, _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(c1, c0, clear));
    }
    return i;
}

// Source pixels of n columns converted to the destination's raw values.
void FetchSource(const Plan& pl, int syRow, int x, int n, uint32_t* out)
{
    // The mono shortcut joins the fetch and the conversion, and it needs consecutive columns.
    // Other cases fetch raw values first and convert them in place.
    const int* cols = pl.Cols(x);
    if (HasAvx2() && !cols && pl.conv->kind == 1) {
        const uint8_t* row = pl.src->Row(syRow);
        int done = FetchMonoAvx2(row, pl.SrcCol(x), n, pl.conv->monoRaw, out);
        for (int i = done; i < n; ++i) {
            int c = pl.SrcCol(x) + i;
            out[i] = pl.conv->monoRaw[(row[c >> 3] >> (7 - (c & 7))) & 1];
        }
        return;
    }
    FetchRaw(*pl.src, syRow, pl.SrcCol(x), cols, n, out);
    pl.conv->Span(out, n);
}

// Any raster operation, any formats.
void RowRop(const Plan& pl, int y, int syRow, int x0, int x1)
{
    // Stands in for the source of operations such as a pattern fill, since the row functions read
    // s in any case. Its length must be at least kChunk.
    static const uint32_t kNoSource[kChunk] = {};
    const bool dst32 = pl.dst->m_nBpp == 32;
    uint32_t sbuf[kChunk], dbuf[kChunk], pbuf[kChunk];
    for (int x = x0; x < x1; x += kChunk) {
        int m = std::min(kChunk, x1 - x);
        const uint32_t* s = kNoSource;
        if (pl.needSrc) {
            FetchSource(pl, syRow, x, m, sbuf);
            s = sbuf;
        }
        // A 32-bit destination is changed in place. Narrower formats are widened into dbuf, worked
        // on, and written back after the operation.
        uint32_t* d = dst32 ? pl.Dst32(y, x) : dbuf;
        // The read is skipped if the operation ignores the destination. The buffer is zeroed
        // instead, so the loop doesn't work on uninitialised values.
        if (!dst32 && pl.readsDst)
            FetchRaw(*pl.dst, y, x, nullptr, m, dbuf);
        else if (!dst32)
            std::fill_n(dbuf, m, 0u);
        // A pattern depends on the position on the surface, so it is evaluated for each pixel with
        // destination coordinates, not with offsets into the chunk.
        if (pl.patterned)
            for (int i = 0; i < m; ++i)
                pbuf[i] = pl.ink.RawAt(x + i, y);
        pl.ternary(pl.code, d, s, pl.patterned ? pbuf : nullptr, pl.ink.solidRaw, m, pl.dmask);
        if (!dst32)
            StoreRaw(*pl.dst, y, x, m, dbuf);
    }
}

// Needs a 32-bit pair with equal masks and no stretching, so source values can be stored as they
// are.
void RowKeyDirect(const Plan& pl, int y, int syRow, int x0, int x1)
{
    KeyRow32(pl.Src32(syRow) + pl.SrcCol(x0), pl.Dst32(y, x0), x1 - x0, pl.op.key, pl.keyMask);
}

void RowKeyFrom565(const Plan& pl, int y, int syRow, int x0, int x1)
{
    KeyFrom565(reinterpret_cast<const uint16_t*>(pl.src->Row(syRow)) + pl.SrcCol(x0), pl.Dst32(y, x0), x1 - x0,
        pl.op.key, pl.keyMask);
}

// Keyed copy for any pair of formats, stretched or not. The raw source pixels are kept in rbuf for
// the comparison while sbuf holds their converted form; testing the converted value could drop
// colours that merely convert to the same result as the key.
void RowKey(const Plan& pl, int y, int syRow, int x0, int x1)
{
    const bool dst32 = pl.dst->m_nBpp == 32;
    const uint32_t key = pl.op.key, keyMask = pl.keyMask, dmask = pl.dmask;
    uint32_t rbuf[kChunk], sbuf[kChunk], dbuf[kChunk];
    for (int x = x0; x < x1; x += kChunk) {
        int m = std::min(kChunk, x1 - x);
        FetchRaw(*pl.src, syRow, pl.SrcCol(x), pl.Cols(x), m, rbuf);
        std::memcpy(sbuf, rbuf, size_t(m) * 4);
        pl.conv->Span(sbuf, m);
        uint32_t* d = dst32 ? pl.Dst32(y, x) : dbuf;
        // The destination must be read first, because StoreRaw writes the full chunk and the keyed
        // pixels have to get their old values back.
        if (!dst32)
            FetchRaw(*pl.dst, y, x, nullptr, m, dbuf);
        for (int i = 0; i < m; ++i)
            d[i] = (rbuf[i] & keyMask) != key ? sbuf[i] & dmask : d[i];
        if (!dst32)
            StoreRaw(*pl.dst, y, x, m, dbuf);
    }
}

// Per-pixel alpha applies only if the caller asks for it and the source has 32 bits. Otherwise the
// constant alone decides, the same choice as in PixelRow.
void BlendSpan(const Plan& pl, const uint32_t* s, uint32_t* d, int n)
{
    uint32_t a = pl.op.bf.SourceConstantAlpha;
    if ((pl.op.bf.AlphaFormat & AC_SRC_ALPHA) && pl.src->m_nBpp == 32)
        BlendRowPremul(s, d, n, a);
    else
        BlendRowConst(s, d, n, a);
}

void RowAlphaDirect(const Plan& pl, int y, int syRow, int x0, int x1)
{
    BlendSpan(pl, pl.Src32(syRow) + pl.SrcCol(x0), pl.Dst32(y, x0), x1 - x0);
}

// Brings the source, and where needed the destination, to 0xAARRGGBB so that one blend function
// serves many formats. Source pixels without alpha are given 255 and destination pixels 0, as in
// PixelRow.
void RowAlpha(const Plan& pl, int y, int syRow, int x0, int x1)
{
    const bool dst32 = pl.dst->m_nBpp == 32;
    uint32_t sbuf[kChunk], dbuf[kChunk];
    for (int x = x0; x < x1; x += kChunk) {
        int m = std::min(kChunk, x1 - x);
        FetchRaw(*pl.src, syRow, pl.SrcCol(x), pl.Cols(x), m, sbuf);
        ArgbSpan(*pl.src, sbuf, m, 0xFF000000);
        uint32_t* d = dst32 && IsStd32(pl.dst) ? pl.Dst32(y, x) : dbuf;
        if (d == dbuf) {
            FetchRaw(*pl.dst, y, x, nullptr, m, dbuf);
            ArgbSpan(*pl.dst, dbuf, m, 0);
        }
        BlendSpan(pl, sbuf, d, m);
        if (d == dbuf) {
            if (!dst32)
                RawSpan(*pl.dst, dbuf, m);
            StoreRaw(*pl.dst, y, x, m, dbuf);
        }
    }
}

// Picks the row function once, from the most specialised to the most general. The order matters:
// plain unstretched copies leave first, so RowGather sees only stretched ones and RowRopDirect no
// plain copies. The last return of each mode accepts any formats.
RowPath RowPathFor(const Plan& pl)
{
    const Bitmap* src = pl.src;
    const Bitmap* dst = pl.dst;
    // -1 matches none of the conversions, so an operation without a source can't select a path
    // that reads one.
    const int kind = pl.needSrc ? pl.conv->kind : -1;
    const bool dst32 = dst->m_nBpp == 32;
    // A 32-bit source whose raw values the destination takes as they are.
    const bool direct = pl.needSrc && dst32 && src->m_nBpp == 32 && kind == 0;
    switch (pl.op.mode) {
    case Mode::Rop:
        if (pl.needSrc && pl.code == 0xCC && pl.identity) {
            if (kind == 0 && dst->m_nBpp >= 8)
                return RowCopy;
            if (kind == 4)
                return RowTo565;
            if (kind == 5)
                return RowFrom565;
        }
        if (pl.code == 0xCC && direct)
            return RowGather;
        if (direct && pl.identity && !pl.patterned)
            return RowRopDirect;
        return RowRop;
    case Mode::Key:
        if (direct && pl.identity)
            return RowKeyDirect;
        if (kind == 5 && pl.identity)
            return RowKeyFrom565;
        return RowKey;
    default:
        if (direct && pl.identity && IsStd32(src) && IsStd32(dst))
            return RowAlphaDirect;
        return RowAlpha;
    }
}

// The one route by which the blit calls reach the surface. Takes rectangles in surface
// coordinates, where a negative extent mirrors, and returns false if there is no destination, no
// needed source, or no memory for the overlap copy. Empty or fully clipped rectangles succeed
// without drawing. Source positions outside the bitmap are allowed: the destination pixels they
// belong to are left as they were.
bool Transfer(DeviceContext& d, int dx, int dy, int dw, int dh, const Bitmap* srcIn, COLORREF srcBk, int sx, int sy,
    int sw, int sh, const Op& op)
{
    Bitmap* dst = d.Surface();
    if (!dst)
        return false;
    uint8_t code = static_cast<uint8_t>(op.rop >> 16);
    // Keyed and blended transfers need the source whatever the raster code says.
    bool needSrc = op.mode != Mode::Rop || UsesSource(code);
    bool flipX = false, flipY = false;
    if (dw < 0) {
        // A negative width runs left from dx and includes dx itself. With dx = 10 and dw = -4 the
        // columns are 7 to 10, mirrored. A negative source width toggles the flag again, so two
        // mirrorings cancel.
        dx += dw + 1;
        dw = -dw;
        flipX = !flipX;
    }
    if (dh < 0) {
        dy += dh + 1;
        dh = -dh;
        flipY = !flipY;
    }
    if (needSrc) {
        if (!srcIn)
            return false;
        if (sw < 0) {
            sx += sw + 1;
            sw = -sw;
            flipX = !flipX;
        }
        if (sh < 0) {
            sy += sh + 1;
            sh = -sh;
            flipY = !flipY;
        }
        if (sw == 0 || sh == 0)
            return true;
    }
    if (dw == 0 || dh == 0)
        return true;
    // Wholly clipped away: nothing to set up.
    if (!d.Meets(RECT { dx, dy, dx + dw, dy + dh }))
        return true;
    // A source that is the destination itself is read from a copy where the two areas meet.
    std::shared_ptr<Bitmap> copy;
    const Bitmap* src = srcIn;
    RECT srcArea { sx, sy, sx + sw, sy + sh }, dstArea { dx, dy, dx + dw, dy + dh }, meet;
    // The areas are compared unclipped, after both have been made positive. Without the copy, rows
    // written early would be read again as source further on. Disjoint areas of one bitmap need no
    // copy.
    if (needSrc && src == dst && IntersectRect(&meet, &srcArea, &dstArea)) {
        copy = NewBitmap(src->m_nWidth, src->m_nHeight, src->m_nBpp, !src->m_bBottomUp, src->m_bDibSection);
        if (!copy)
            return false;
        std::memcpy(copy->m_pBits, src->m_pBits, static_cast<size_t>(src->m_nStride) * src->m_nHeight);
        // Masks, shifts, bit counts and colours go along with the pixels so that the copy has the
        // same raw format as its original. Otherwise the Converter could take the two for
        // different formats.
        std::memcpy(copy->m_aMask, src->m_aMask, sizeof(src->m_aMask));
        std::memcpy(copy->m_aShift, src->m_aShift, sizeof(src->m_aShift));
        std::memcpy(copy->m_aBits, src->m_aBits, sizeof(src->m_aBits));
        copy->SetColours(src->m_vColours.data(), static_cast<int>(src->m_vColours.size()));
        src = copy.get();
    }
    // Operations without a source count as unstretched, so they use no map.
    bool identity = !needSrc || (sw == dw && sh == dh && !flipX && !flipY);
    Maps& maps = ScratchMaps();
    int colFrom = 0, colTo = dw; // destination offsets that have a source column
    if (needSrc && !identity) {
        BuildMap(maps.x, dw, sx, sw, flipX);
        BuildMap(maps.y, dh, sy, sh, flipY);
        MappedRun(maps.x, src->m_nWidth, &colFrom, &colTo);
    } else if (needSrc) {
        // Trims to the source's columns by arithmetic. With sx = -3, dw = 10 and a source 5 wide,
        // offsets 3 to 7 remain and read columns 0 to 4.
        colFrom = std::max(0, -sx);
        colTo = std::min(dw, src->m_nWidth - sx);
    }
    // The brush is left out when the pattern can't affect the result, so a plain copy doesn't
    // depend on what is selected.
    const Brush* brush = UsesPattern(code) && op.mode == Mode::Rop ? d.m_s.brush.get() : nullptr;
    BrushInk ink = InkOf(d, brush);
    if (UsesPattern(code) && op.mode == Mode::Rop && ink.none) {
        // A null brush draws with black, as an empty pattern.
        ink.none = false;
        ink.solid = true;
        ink.solidRaw = 0;
    }
    std::optional<Converter> conv;
    // Built after the overlap copy, because it keeps a pointer to the bitmap that is really read.
    if (needSrc)
        conv.emplace(src, dst, d, srcBk);
    Plan pl { d, dst, src, op, code, needSrc, identity, dx, dy, sx, sy, maps.x, maps.y, conv ? &*conv : nullptr, ink,
        RawMask(dst) };
    pl.ternary = TernaryRowFor(code);
    pl.patterned = UsesPattern(code) && !ink.solid;
    // Operations of their own row function that ignore the destination never read it.
    pl.readsDst = UsesDest(code) || pl.ternary == &TernaryRowOf<-1>;
    pl.keyMask = needSrc ? ColourBits(src) : 0;
    const bool rowPaths = g_bRowPaths.load(std::memory_order_relaxed);
    const RowPath rowPath = rowPaths ? RowPathFor(pl) : nullptr;
    // A stretched copy repeats a destination row whenever two rows take the same source row.
    const bool repeatRows = needSrc && !identity && op.mode == Mode::Rop && code == 0xCC && dst->m_nBpp >= 8;
    RECT D { dx, dy, dx + dw, dy + dh };
    // Runs once per visible piece of the rectangle. What is set up above is shared by the pieces,
    // so the body must not change it.
    d.ForEachVisible(D, [&](const RECT& part) {
        if (needSrc)
            CountPixelsCopied(
                static_cast<uint64_t>(part.right - part.left) * static_cast<uint64_t>(part.bottom - part.top));
        if (!rowPaths) {
            for (int y = part.top; y < part.bottom; ++y) {
                int syRow = 0;
                if (needSrc) {
                    syRow = identity ? sy + (y - dy) : maps.y[y - dy];
                    if (syRow < 0 || syRow >= src->m_nHeight)
                        continue;
                }
                int x0 = part.left, x1 = part.right;
                if (needSrc && identity) {
                    // Only the columns the source has.
                    x0 = std::max<int>(x0, dx + (0 - sx));
                    x1 = std::min<int>(x1, dx + (src->m_nWidth - sx));
                    if (x0 >= x1)
                        continue;
                }
                PixelRow(pl, y, syRow, x0, x1);
            }
            return;
        }
        // The map range or the source width was worked out as offsets, so dx is added to compare
        // it with the clipped piece.
        int x0 = std::max<int>(part.left, dx + colFrom), x1 = std::min<int>(part.right, dx + colTo);
        if (x0 >= x1)
            return;
        int top = part.top, bottom = part.bottom;
        if (needSrc && identity) {
            // Drops the rows above and below the source at once. For stretched transfers each
            // row's map entry is checked in the loop instead.
            top = std::max<int>(top, dy - sy);
            bottom = std::min<int>(bottom, dy + src->m_nHeight - sy);
        }
        // Whole rows without padding, one after the other in both: one copy.
        size_t rowBytes = static_cast<size_t>(dst->m_nWidth) * (dst->m_nBpp / 8);
        if (needSrc && identity && op.mode == Mode::Rop && code == 0xCC && conv->kind == 0 && dst->m_nBpp >= 8
            && x0 == 0 && x1 == dst->m_nWidth && sx + (x0 - dx) == 0 && src->m_nWidth == dst->m_nWidth
            && rowBytes == static_cast<size_t>(dst->m_nStride) && src->m_nStride == dst->m_nStride
            && src->m_bBottomUp == dst->m_bBottomUp && top < bottom) {
            int last = bottom - 1;
            // In a bottom-up bitmap the last row has the lowest address, so the block starts
            // there. Both bitmaps must run the same way, or the single copy would turn the picture
            // upside down.
            uint8_t* to = dst->m_bBottomUp ? dst->Row(last) : dst->Row(top);
            const uint8_t* from = src->m_bBottomUp ? src->Row(sy + (last - dy)) : src->Row(sy + (top - dy));
            CopyRow(to, from, rowBytes * static_cast<size_t>(bottom - top));
            return;
        }
        if (rowPath == RowCopy) {
            // Row after row with no set-up between: tile-sized copies are mostly set-up.
            size_t bpp = static_cast<size_t>(dst->m_nBpp / 8), n = static_cast<size_t>(x1 - x0) * bpp;
            // Moving one row down the picture moves backwards in memory for a bottom-up bitmap.
            // The two bitmaps may differ in direction, so each has its own step.
            ptrdiff_t dstStep = dst->m_bBottomUp ? -dst->m_nStride : dst->m_nStride;
            ptrdiff_t srcStep = src->m_bBottomUp ? -src->m_nStride : src->m_nStride;
            uint8_t* to = dst->Row(top) + x0 * bpp;
            const uint8_t* from = src->Row(sy + (top - dy)) + static_cast<size_t>(sx + (x0 - dx)) * bpp;
            for (int y = top; y < bottom; ++y, to += dstStep, from += srcStep)
                CopyRow(to, from, n);
            return;
        }
        // -1 equals no valid source row, so the first row of each piece is really drawn. It is
        // reset after a skipped row as well, since the row above then holds nothing to repeat.
        int prevSy = -1;
        for (int y = top; y < bottom; ++y) {
            int syRow = 0;
            if (needSrc) {
                syRow = identity ? sy + (y - dy) : maps.y[y - dy];
                if (syRow < 0 || syRow >= src->m_nHeight) {
                    prevSy = -1;
                    continue;
                }
            }
            // Enlarging 2 rows to 4 uses source rows 0, 0, 1, 1, so the second and fourth are
            // copied from the row above. That row was written for the same x0 and x1, which makes
            // it complete.
            if (repeatRows && syRow == prevSy) {
                size_t bpp = static_cast<size_t>(dst->m_nBpp / 8);
                CopyRow(dst->Row(y) + x0 * bpp, dst->Row(y - 1) + x0 * bpp, static_cast<size_t>(x1 - x0) * bpp);
                continue;
            }
            rowPath(pl, y, syRow, x0, x1);
            prevSy = syRow;
        }
    });
    return true;
}

// What a source handle resolves to. bitmap is a plain pointer into dc or view, so this struct must
// stay alive until the transfer has ended.
struct SrcInfo {
    std::shared_ptr<DeviceContext> dc;
    Bitmap* bitmap = nullptr;
    std::shared_ptr<Bitmap> view; // what the provider gave, kept for the copy
    COLORREF bk = 0;
};

std::atomic<SourceViewProvider> g_pfnSourceView { nullptr };

// A registered provider may replace the surface of a display context; if it returns nothing, the
// context's own surface is used. The pointer is loaded once, so the null test and the call see the
// same function even if another thread changes it.
bool LookupSource(HDC src, SrcInfo& out)
{
    out.dc = LookupDC(src);
    if (!out.dc)
        return false;
    out.bitmap = out.dc->Surface();
    if (SourceViewProvider pfn = g_pfnSourceView.load(); pfn && out.dc->m_bDisplay) {
        out.view = pfn(src);
        if (out.view)
            out.bitmap = out.view.get();
    }
    out.bk = out.dc->m_s.crBk;
    return out.bitmap != nullptr;
}

// Every 5-6-5 colour keeps a raw value of its own: 24 bits, or masks at least as wide.
bool KeepsColours565(const Bitmap& b)
{
    if (b.m_nBpp == 24)
        return true;
    return (b.m_nBpp == 16 || b.m_nBpp == 32) && b.m_aBits[0] >= 5 && b.m_aBits[1] >= 6 && b.m_aBits[2] >= 5;
}

} // namespace

bool TransparentBits565(HDC hdc, int x, int y, int cx, int cy, const uint16_t* bits, int width, int height, int stride,
    int srcX, int srcY, uint16_t key)
{
    // False means that nothing was drawn: no surface, an empty or missing picture, a negative
    // extent, or a destination that can't tell the 5-6-5 colours apart.
    auto d = LookupDC(hdc);
    const Bitmap* dst = d ? d->Surface() : nullptr;
    if (!dst || !bits || width <= 0 || height <= 0 || cx < 0 || cy < 0 || !KeepsColours565(*dst))
        return false;
    // A view of the caller's pixels on the stack: nothing is allocated.
    Bitmap view;
    view.m_nWidth = width;
    view.m_nHeight = height;
    view.m_nBpp = 16;
    view.m_nStride = stride;
    view.m_bDibSection = true;
    // The const is cast away only to fill the field; the view is passed to Transfer as a const
    // source. stride is in bytes, and the caller's pixels must stay valid during the call.
    view.m_pBits = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(bits));
    view.SetMasks(0xF800, 0x07E0, 0x001F);
    Op op;
    op.mode = Mode::Key;
    // The three masks together cover 16 bits, so the key is compared with the full pixel value.
    op.key = key;
    Transfer(*d, d->DX(x), d->DY(y), cx, cy, &view, 0, srcX, srcY, cx, cy, op);
    return true;
}

void SetRowPaths(bool on) { g_bRowPaths.store(on, std::memory_order_relaxed); }
bool RowPathsOn() { return g_bRowPaths.load(std::memory_order_relaxed); }

void SetSourceViewProvider(SourceViewProvider pfn) { g_pfnSourceView.store(pfn); }

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

// Copies without stretching. The source handle is looked up only if the raster operation uses it,
// so it may be null for pattern and constant operations.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, DWORD rop)
{
    auto d = LookupDC(dst);
    if (!d)
        return FALSE;
    Op op;
    // Keeps the raster operation and drops flags in the top byte, such as CAPTUREBLT.
    op.rop = rop & 0x00FFFFFF;
    uint8_t code = static_cast<uint8_t>(op.rop >> 16);
    SrcInfo s;
    if (UsesSource(code)) {
        if (!LookupSource(src, s))
            return FALSE;
        srcX = s.dc->DX(srcX);
        srcY = s.dc->DY(srcY);
    }
    // No mirroring without stretching: a negative extent covers the pixels before the origin.
    int dx = d->DX(x), dy = d->DY(y);
    // With x = 10 and cx = -4 the columns are 6 to 9, one to the left of what Transfer would take
    // for a negative extent. The source origin moves along, and the positive extents passed on
    // prevent mirroring.
    if (cx < 0) {
        dx += cx;
        srcX += cx;
        cx = -cx;
    }
    if (cy < 0) {
        dy += cy;
        srcY += cy;
        cy = -cy;
    }
    return Transfer(*d, dx, dy, cx, cy, s.bitmap, s.bk, srcX, srcY, cx, cy, op) ? TRUE : FALSE;
}

// Signs of the extents are passed through, so Transfer mirrors where source and destination signs
// differ. Apart from the averaging case it takes the nearest pixel.
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, int srcCx, int srcCy, DWORD rop)
{
    auto d = LookupDC(dst);
    if (!d)
        return FALSE;
    Op op;
    op.rop = rop & 0x00FFFFFF;
    uint8_t code = static_cast<uint8_t>(op.rop >> 16);
    SrcInfo s;
    if (UsesSource(code)) {
        if (!LookupSource(src, s))
            return FALSE;
        srcX = s.dc->DX(srcX);
        srcY = s.dc->DY(srcY);
    }
    // HALFTONE: a reduced copy averages the source pixels under each destination pixel.
    if (code == 0xCC && d->m_s.nStretchMode == HALFTONE && s.bitmap && s.bitmap->m_nBpp >= 8 && cx > 0 && cy > 0
        && srcCx >= cx && srcCy >= cy && (srcCx > cx || srcCy > cy)) {
        std::shared_ptr<Bitmap> avg = NewBitmap(cx, cy, 32, true, false);
        if (!avg)
            return FALSE;
        for (int j = 0; j < cy; ++j) {
            // The boxes meet without gaps or overlap, as each end is computed like the next start.
            // For 10 columns reduced to 4 they are 0-1, 2-4, 5-6 and 7-9. The source is at least
            // as large as the target on both axes, so no box is empty by itself.
            const int y0 = srcY + static_cast<int>(static_cast<int64_t>(j) * srcCy / cy);
            const int y1 = srcY + static_cast<int>(static_cast<int64_t>(j + 1) * srcCy / cy);
            for (int i = 0; i < cx; ++i) {
                const int x0 = srcX + static_cast<int>(static_cast<int64_t>(i) * srcCx / cx);
                const int x1 = srcX + static_cast<int>(static_cast<int64_t>(i + 1) * srcCx / cx);
                uint32_t r = 0, g = 0, b = 0, n = 0;
                // Cuts the box to the bitmap, so n counts just the pixels that exist and the
                // average isn't darkened by missing ones.
                for (int yy = std::max(y0, 0); yy < std::min(y1, s.bitmap->m_nHeight); ++yy)
                    for (int xx = std::max(x0, 0); xx < std::min(x1, s.bitmap->m_nWidth); ++xx) {
                        const uint32_t rgb = s.bitmap->Get(xx, yy);
                        r += (rgb >> 16) & 0xFF;
                        g += (rgb >> 8) & 0xFF;
                        b += rgb & 0xFF;
                        ++n;
                    }
                // Adding n / 2 rounds to the nearest value, and the test avoids a division by zero
                // for boxes outside the source.
                if (n)
                    avg->PutRaw(
                        i, j, avg->RawOfRgb(((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | (b + n / 2) / n));
            }
        }
        // The average already has the target size, so this is a 1:1 copy from its origin that
        // still gets clipping and format conversion.
        return Transfer(*d, d->DX(x), d->DY(y), cx, cy, avg.get(), s.bk, 0, 0, cx, cy, op) ? TRUE : FALSE;
    }
    return Transfer(*d, d->DX(x), d->DY(y), cx, cy, s.bitmap, s.bk, srcX, srcY, srcCx, srcCy, op) ? TRUE : FALSE;
}

// Fills with the current brush. Operations that need a source are refused, because there is none
// to give to Transfer. Negative extents cover the pixels before the origin, as in BitBlt.
BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop)
{
    auto d = LookupDC(hdc);
    if (!d)
        return FALSE;
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    if (UsesSource(code))
        return FALSE;
    Op op;
    op.rop = rop & 0x00FFFFFF;
    int dx = d->DX(x), dy = d->DY(y);
    if (cx < 0) {
        dx += cx;
        cx = -cx;
    }
    if (cy < 0) {
        dy += cy;
        cy = -cy;
    }
    return Transfer(*d, dx, dy, cx, cy, nullptr, 0, 0, 0, 0, 0, op) ? TRUE : FALSE;
}

// Copies the pixels that differ from the key colour. Mirroring isn't offered: negative extents
// fail with ERROR_INVALID_PARAMETER, just like an unknown context.
BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, int srcCx, int srcCy, UINT key)
{
    auto d = LookupDC(dst);
    SrcInfo s;
    if (!d || !LookupSource(src, s) || cx < 0 || cy < 0 || srcCx < 0 || srcCy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Op op;
    op.mode = Mode::Key;
    // The key is translated into the raw format of the bitmap that is read, and masked with the
    // same bits that Transfer will use as keyMask. The comparison can then be done on raw pixels.
    op.key = s.bitmap->RawOfRgb(RgbFromColorref(key)) & ColourBits(s.bitmap);
    return Transfer(*d, d->DX(x), d->DY(y), cx, cy, s.bitmap, s.bk, s.dc->DX(srcX), s.dc->DY(srcY), srcCx, srcCy, op)
        ? TRUE
        : FALSE;
}

// Unlike the other calls, a source rectangle that reaches outside the bitmap is an error here and
// not trimmed. The blend settings travel unchanged in op.bf.
BOOL AlphaBlend(
    HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, int srcCx, int srcCy, BLENDFUNCTION blend)
{
    auto d = LookupDC(dst);
    SrcInfo s;
    if (!d || !LookupSource(src, s) || blend.BlendOp != AC_SRC_OVER || cx < 0 || cy < 0 || srcCx < 0 || srcCy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int sx = s.dc->DX(srcX), sy = s.dc->DY(srcY);
    // The source rectangle must lie within the source.
    if (sx < 0 || sy < 0 || sx + srcCx > s.bitmap->m_nWidth || sy + srcCy > s.bitmap->m_nHeight) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Op op;
    op.mode = Mode::Alpha;
    op.bf = blend;
    return Transfer(*d, d->DX(x), d->DY(y), cx, cy, s.bitmap, s.bk, sx, sy, srcCx, srcCy, op) ? TRUE : FALSE;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD cx, DWORD cy, int srcX, int srcY, UINT startScan, UINT scanLines,
    const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    auto d = LookupDC(hdc);
    if (!d || !bmi)
        return 0;
    // The buffer holds scanLines scans from startScan; the source origin counts from the bottom.
    BITMAPINFOHEADER h = bmi->bmiHeader;
    // Height may be negative for top-down data, so its absolute value is the picture's size. The
    // scans are limited to what remains above startScan: in a picture of 100 rows, 30 scans from
    // 90 count as 10.
    int fullHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    int lines = std::min<int>(static_cast<int>(scanLines), fullHeight - static_cast<int>(startScan));
    if (lines <= 0)
        return 0;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount == 0 || h.biBitCount > 32)
        return 0;
    size_t table = 0;
    if (h.biBitCount <= 8)
        table = (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : (1u << h.biBitCount))
            * (usage == DIB_PAL_COLORS ? sizeof(WORD) : sizeof(RGBQUAD));
    else if (h.biCompression == BI_BITFIELDS)
        table = 3 * sizeof(DWORD);
    std::vector<uint8_t> info(h.biSize + 256 * sizeof(RGBQUAD));
    std::memcpy(info.data(), bmi, h.biSize + table);
    // The copied header is given the number of scans in the buffer, with the original sign, so
    // that the view doesn't reach beyond the rows the caller supplied.
    reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biHeight = h.biHeight < 0 ? -lines : lines;
    auto view = DibView(reinterpret_cast<const BITMAPINFO*>(info.data()), usage, hdc, bits);
    if (!view)
        return 0;
    // Scan s is in the buffer when startScan <= s < startScan + lines; bottom-up scans count from the bottom row.
    int top = fullHeight - srcY - static_cast<int>(cy); // top row of the source rectangle, top first
    // The picture row at which the view begins. For 100 bottom-up rows with startScan 20 and 30
    // scans it is 100 - 20 - 30 = 50, so the buffer holds rows 50 to 79.
    int viewTop = h.biHeight < 0 ? static_cast<int>(startScan) : fullHeight - static_cast<int>(startScan) - lines;
    int rowsInView = 0;
    for (int r = 0; r < static_cast<int>(cy); ++r) {
        int row = top + r;
        if (row >= viewTop && row < viewTop + lines)
            ++rowsInView;
    }
    Op op;
    // top - viewTop is negative if the rectangle starts above the buffer. Transfer skips such
    // rows, so a picture can be sent in bands that each draw their own part.
    Transfer(*d, d->DX(x), d->DY(y), static_cast<int>(cx), static_cast<int>(cy), view.get(), 0, srcX, top - viewTop,
        static_cast<int>(cx), static_cast<int>(cy), op);
    // Counts the source rows found in the buffer, not the rows that survived clipping on the
    // destination.
    return rowsInView;
}

int StretchDIBits(HDC hdc, int x, int y, int cx, int cy, int srcX, int srcY, int srcCx, int srcCy, const void* bits,
    const BITMAPINFO* bmi, UINT usage, DWORD rop)
{
    auto d = LookupDC(hdc);
    auto view = DibView(bmi, usage, hdc, bits);
    if (!d || !view)
        return 0;
    // The source origin counts from the bottom row.
    int top = view->m_nHeight - srcY - srcCy;
    Op op;
    op.rop = rop & 0x00FFFFFF;
    if (!Transfer(*d, d->DX(x), d->DY(y), cx, cy, view.get(), 0, srcX, top, srcCx, srcCy, op))
        return 0;
    // The count of source scans asked for, without regard to clipping.
    return srcCy < 0 ? -srcCy : srcCy;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    auto d = LookupDC(hdc);
    if (!d || !d->Surface())
        return CLR_INVALID;
    int dx = d->DX(x), dy = d->DY(y);
    const Bitmap* b = d->Surface();
    // The surface bounds are checked before the pixel is read. PtVisible is given the caller's own
    // coordinates, not the converted ones.
    if (dx < 0 || dy < 0 || dx >= b->m_nWidth || dy >= b->m_nHeight || !PtVisible(hdc, x, y))
        return CLR_INVALID;
    return ColorrefFromRgb(b->Get(dx, dy));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour)
{
    auto d = LookupDC(hdc);
    if (!d || !d->Surface())
        return static_cast<COLORREF>(-1);
    Bitmap* b = d->Surface();
    int dx = d->DX(x), dy = d->DY(y);
    // Stays -1 if clipping hides the pixel, since the callback then doesn't run.
    COLORREF result = static_cast<COLORREF>(-1);
    uint32_t raw = b->RawOfRgb(RgbFromColorref(colour));
    d->ForEachVisible(RECT { dx, dy, dx + 1, dy + 1 }, [&](const RECT&) {
        b->PutRaw(dx, dy, raw);
        // Reports the colour the surface can hold, converted back from the raw value, which may
        // differ from the one requested in formats with few colours.
        result = ColorrefFromRgb(b->RgbOfRaw(raw));
    });
    return result;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF colour)
{
    // Succeeds only if the pixel was really drawn; a clipped one counts as a failure.
    return SetPixel(hdc, x, y, colour) != static_cast<COLORREF>(-1) ? TRUE : FALSE;
}

namespace host::gdi {

namespace {

// From one row to the next in memory.
ptrdiff_t RowStep(const Bitmap& b) { return b.m_bBottomUp ? -b.m_nStride : b.m_nStride; }

// Whether a block's rows differ: bytes of each row, a step apart in each picture.
__attribute__((target("avx2"))) bool BlockDiffersAvx2(
    const uint8_t* a, ptrdiff_t strideA, const uint8_t* b, ptrdiff_t strideB, size_t bytes, int rows)
{
    // Ors the differences of a row together and tests once at its end, so the loop over the bytes
    // has no branch. The last bytes % 32 go to memcmp, as a full load could read past the row.
    for (int y = 0; y < rows; ++y, a += strideA, b += strideB) {
        __m256i any = _mm256_setzero_si256();
        size_t i = 0;
        for (; i + 32 <= bytes; i += 32)
            any = _mm256_or_si256(any,
                _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
        if (!_mm256_testz_si256(any, any) || (i < bytes && std::memcmp(a + i, b + i, bytes - i) != 0))
            return true;
    }
    return false;
}

bool BlockDiffers(const uint8_t* a, ptrdiff_t strideA, const uint8_t* b, ptrdiff_t strideB, size_t bytes, int rows)
{
    if (HasAvx2())
        return BlockDiffersAvx2(a, strideA, b, strideB, bytes, rows);
    for (int y = 0; y < rows; ++y, a += strideA, b += strideB)
        if (std::memcmp(a, b, bytes) != 0)
            return true;
    return false;
}

} // namespace

// Writes to hrgnOut the blocks of rc in which the two 32-bit surfaces differ. False with rc as the
// result means they couldn't be compared, so the caller may treat the area as changed. hrgnOut is
// cleared before hrgnWithin is read, so the two must be different regions.
bool DiffRegion(HDC hdcA, HDC hdcB, const RECT& rc, HRGN hrgnWithin, HRGN hrgnOut)
{
    auto out = LookupRegion(hrgnOut);
    if (!out)
        return false;
    auto within = hrgnWithin ? LookupRegion(hrgnWithin) : nullptr;
    auto a = LookupDC(hdcA);
    auto b = LookupDC(hdcB);
    const Bitmap* pa = a ? a->Surface() : nullptr;
    const Bitmap* pb = b ? b->Surface() : nullptr;
    // The last condition treats a given but unknown hrgnWithin as not comparable, instead of as no
    // restriction.
    const bool bComparable = pa && pb && pa->m_nBpp == 32 && pb->m_nBpp == 32 && rc.left >= 0 && rc.top >= 0
        && rc.right <= std::min(pa->m_nWidth, pb->m_nWidth) && rc.bottom <= std::min(pa->m_nHeight, pb->m_nHeight)
        && (within || !hrgnWithin);
    pixman_region32_clear(&out->m_rgn);
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return true;
    if (!bComparable) {
        pixman_region32_union_rect(&out->m_rgn, &out->m_rgn, rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left),
            static_cast<unsigned>(rc.bottom - rc.top));
        return false;
    }
    // Blocks counted from the rectangle's corner; per band of rows, which blocks to look at.
    const int nBlocks = (rc.right - rc.left + kDiffBlockCx - 1) / kDiffBlockCx;
    thread_local std::vector<uint8_t> t_look;
    thread_local std::vector<pixman_box32_t> t_boxes; // kept, so that a frame allocates nothing
    t_look.resize(static_cast<size_t>(nBlocks));
    t_boxes.clear();
    int nWithin = 0;
    const pixman_box32_t* aWithin = within ? pixman_region32_rectangles(&within->m_rgn, &nWithin) : nullptr;
    for (int y0 = rc.top; y0 < rc.bottom; y0 += kDiffBlockCy) {
        const int y1 = std::min<int>(rc.bottom, y0 + kDiffBlockCy);
        if (aWithin) {
            // Marks are made afresh for each band, or blocks from the band above would be compared
            // again.
            std::fill(t_look.begin(), t_look.end(), 0);
            bool bAny = false;
            for (int k = 0; k < nWithin; ++k) {
                const pixman_box32_t& w = aWithin[k];
                if (w.y2 <= y0 || w.y1 >= y1)
                    continue;
                const int x1 = std::max<int>(w.x1, rc.left), x2 = std::min<int>(w.x2, rc.right);
                // Marks each block that the limiting box touches, even in part. Blocks are
                // compared whole, so the result can include pixels outside hrgnWithin.
                for (int i = (x1 - rc.left) / kDiffBlockCx; x1 < x2 && i <= (x2 - 1 - rc.left) / kDiffBlockCx; ++i)
                    t_look[static_cast<size_t>(i)] = 1;
                bAny |= x1 < x2;
            }
            if (!bAny)
                continue;
        } else {
            std::fill(t_look.begin(), t_look.end(), 1);
        }
        int runFrom = -1; // the first differing block of the run under way
        // Goes one step past the last block. That step never differs, so it closes a run that
        // reaches the right edge.
        for (int i = 0; i <= nBlocks; ++i) {
            const int x0 = rc.left + i * kDiffBlockCx;
            bool bDiffers = false;
            if (i < nBlocks && t_look[static_cast<size_t>(i)]) {
                // Four bytes a pixel, so a difference in the top byte alone counts as a change.
                const size_t bytes = static_cast<size_t>(std::min<int>(rc.right, x0 + kDiffBlockCx) - x0) * 4;
                bDiffers = BlockDiffers(pa->Row(y0) + static_cast<size_t>(x0) * 4, RowStep(*pa),
                    pb->Row(y0) + static_cast<size_t>(x0) * 4, RowStep(*pb), bytes, y1 - y0);
            }
            // Neighbouring differing blocks of a band are joined into one box, which keeps the
            // list short. rc.left isn't negative here, so -1 can't be mistaken for a column.
            if (bDiffers && runFrom < 0)
                runFrom = x0;
            if (!bDiffers && runFrom >= 0) {
                t_boxes.push_back(pixman_box32_t { runFrom, y0, std::min<int>(rc.right, x0), y1 });
                runFrom = -1;
            }
        }
    }
    if (!t_boxes.empty()) {
        // The region is released before it is initialised again, because init_rects sets it up
        // from nothing and would leak any storage it held.
        pixman_region32_fini(&out->m_rgn);
        pixman_region32_init_rects(&out->m_rgn, t_boxes.data(), static_cast<int>(t_boxes.size()));
    }
    return true;
}

// Stores just the pointer, so the vector must stay alive until another call replaces it; null
// clears it. An unknown context is ignored.
void CollectDrawnRects(HDC hdc, std::vector<RECT>* pSink)
{
    if (auto dc = LookupDC(hdc))
        dc->m_pvDrawn = pSink;
}

} // namespace host::gdi
