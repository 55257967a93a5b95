#include "host/gdi/fontengine.h"

#include "host/base/codepage.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace host::gdi {
namespace {

// A text pixel of coverage c (1 to 254) over the device's colour, channel by channel.
inline uint32_t BlendText(uint32_t text, uint32_t under, uint32_t c)
{
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t t = (text >> sh) & 0xFF, v = (under >> sh) & 0xFF;
        out |= ((t * c + v * (255 - c) + 127) / 255) << sh;
    }
    return out;
}

// A glyph where it lands: its bitmap's top-left on the device and its box there, cut by the
// output's clipping rectangle.
struct Placed {
    const GlyphBits* g;
    int gx0, gy0; // the glyph bitmap's top-left
    RECT box;
};

// The glyph's part inside one visible rectangle, pixel by pixel in any format: the reference
// that the row paths must match.
void BlendPixels(Bitmap& b, const Placed& p, const RECT& part, uint32_t textRgb, uint32_t textRaw)
{
    const GlyphBits& g = *p.g;
    for (int y = part.top; y < part.bottom; ++y) {
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y - p.gy0) * g.width;
        for (int x = part.left; x < part.right; ++x) {
            uint8_t c = cov[x - p.gx0];
            if (!c)
                continue;
            if (c == 255) {
                b.PutRaw(x, y, textRaw);
                continue;
            }
            b.PutRaw(x, y, b.RawOfRgb(BlendText(textRgb, b.Get(x, y), c)));
        }
    }
}

// The same on a 32-bit surface of 8-bit channels, a row at a time: two-level glyphs from the
// set bits of their rows, the others from their coverage.
void BlendRows32(Bitmap& b, const Placed& p, const RECT& part, uint32_t textRgb)
{
    const GlyphBits& g = *p.g;
    const int w = part.right - part.left, c0 = part.left - p.gx0;
    for (int y = part.top; y < part.bottom; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(b.Row(y)) + part.left;
        const size_t r = static_cast<size_t>(y - p.gy0);
        if (!g.rowBits.empty()) {
            uint64_t m = (uint64_t(g.rowBits[r]) >> c0) & ((uint64_t(1) << w) - 1);
            for (; m; m &= m - 1)
                d[std::countr_zero(m)] = textRgb;
            continue;
        }
        const uint8_t* cov = g.coverage.data() + r * g.width + c0;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = cov[x];
            if (c == 255)
                d[x] = textRgb;
            else if (c)
                d[x] = BlendText(textRgb, d[x], c);
        }
    }
}

#define TAVK_VECTORS __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))

// Coverage blended sixteen pixels at a time, exactly as BlendText does. Channels are taken as
// signed bytes less 128, so that one multiply-add of the byte pairs (255 - c, c) and
// (v - 128, t - 128) gives BlendText's sum s less 32640, which with its top bit flipped is
// s + 128; (s + 128) * 257 >> 16 is (s + 127) / 255 as BlendText rounds. The fourth byte's pair
// is (255, 0) over (-128, -128), which comes to 0. Pixels without coverage are never written.
struct CoverageBlend {
    __m512i pairsLo, pairsHi; // where each byte of a pair comes from: c, or past 63, 255 - c
    __m512i text, rgb, less128, flip, by257, ones;

    // The byte unpacking takes pixels 0, 1, 4, 5, 8, 9, 12 and 13 low, the others high.
    TAVK_VECTORS explicit CoverageBlend(uint32_t textRgb)
    {
        alignas(64) static const uint8_t s_lo[64] = { 64, 0, 64, 0, 64, 0, 80, 16, 65, 1, 65, 1, 65, 1, 80, 16, 68, 4,
            68, 4, 68, 4, 80, 16, 69, 5, 69, 5, 69, 5, 80, 16, 72, 8, 72, 8, 72, 8, 80, 16, 73, 9, 73, 9, 73, 9, 80, 16,
            76, 12, 76, 12, 76, 12, 80, 16, 77, 13, 77, 13, 77, 13, 80, 16 };
        alignas(64) static const uint8_t s_hi[64] = { 66, 2, 66, 2, 66, 2, 80, 16, 67, 3, 67, 3, 67, 3, 80, 16, 70, 6,
            70, 6, 70, 6, 80, 16, 71, 7, 71, 7, 71, 7, 80, 16, 74, 10, 74, 10, 74, 10, 80, 16, 75, 11, 75, 11, 75, 11,
            80, 16, 78, 14, 78, 14, 78, 14, 80, 16, 79, 15, 79, 15, 79, 15, 80, 16 };
        pairsLo = _mm512_load_si512(s_lo);
        pairsHi = _mm512_load_si512(s_hi);
        text = _mm512_set1_epi32(static_cast<int>((textRgb & 0xFFFFFF) ^ 0x80808080u));
        rgb = _mm512_set1_epi32(0xFFFFFF);
        less128 = _mm512_set1_epi32(static_cast<int>(0x80808080u));
        flip = _mm512_set1_epi16(static_cast<short>(0x8000));
        by257 = _mm512_set1_epi16(257);
        ones = _mm512_set1_epi8(-1);
    }

    // The pixels of ink among sixteen whose coverage c8 holds.
    TAVK_VECTORS __attribute__((always_inline)) void Pixels(uint32_t* d, __m128i c8, __mmask16 ink) const
    {
        const __m512i c = _mm512_zextsi128_si512(c8), rest = _mm512_xor_si512(c, ones);
        const __m512i v = _mm512_ternarylogic_epi32(_mm512_maskz_loadu_epi32(ink, d), rgb, less128, 0x6A);
        const __m512i lo
            = _mm512_maddubs_epi16(_mm512_permutex2var_epi8(c, pairsLo, rest), _mm512_unpacklo_epi8(v, text));
        const __m512i hi
            = _mm512_maddubs_epi16(_mm512_permutex2var_epi8(c, pairsHi, rest), _mm512_unpackhi_epi8(v, text));
        const __m512i outLo = _mm512_mulhi_epu16(_mm512_xor_si512(lo, flip), by257);
        const __m512i outHi = _mm512_mulhi_epu16(_mm512_xor_si512(hi, flip), by257);
        _mm512_mask_storeu_epi32(d, ink, _mm512_packus_epi16(outLo, outHi));
    }

    // Sixteen pixels of coverage c8, those without ink left alone.
    TAVK_VECTORS __attribute__((always_inline)) void Chunk(uint32_t* d, __m128i c8) const
    {
        const __mmask16 ink = _mm_test_epi8_mask(c8, c8);
        if (ink)
            Pixels(d, c8, ink);
    }
};

// Where each glyph of a run lands: from the baseline origin (ox, oy) along the font's angle;
// without one, the origin is a whole pixel.
struct Pens {
    double ox, oy, ux, uy;
    bool straight;
    int sx, sy;
    Pens(const Font& font, double x, double y)
        : ox(x)
        , oy(y)
        , ux(font.m_dAngle == 0 ? 1.0 : std::cos(font.m_dAngle))
        , uy(font.m_dAngle == 0 ? -0.0 : -std::sin(font.m_dAngle))
        , straight(font.m_dAngle == 0)
        , sx(static_cast<int>(std::lround(x)))
        , sy(static_cast<int>(std::lround(y)))
    {
    }
    POINT At(long long pen) const
    {
        if (straight)
            return POINT { static_cast<LONG>(sx + pen), sy };
        return POINT { static_cast<LONG>(std::lround(ox + pen * ux)), static_cast<LONG>(std::lround(oy + pen * uy)) };
    }
};

// Where a glyph with its pen at `at` lands, cut by the output's clipping rectangle; false when
// nothing of it is left.
inline bool Place(const GlyphBits& g, POINT at, const RECT* extraClip, Placed& p)
{
    if (g.width <= 0 || g.rows <= 0)
        return false;
    p = Placed { &g, at.x + g.left, at.y - g.top, {} };
    p.box = RECT { p.gx0, p.gy0, p.gx0 + g.width, p.gy0 + g.rows };
    return !extraClip || Intersect(&p.box, p.box, *extraClip);
}

// Where a run's glyphs land, each cut by the output's clipping rectangle; those left, in a list
// the thread keeps.
const std::vector<Placed>& PlaceGlyphs(
    const RunGlyph* glyphs, const std::vector<int>& advances, const Pens& pens, const RECT* extraClip)
{
    thread_local std::vector<Placed> t_placed;
    t_placed.clear();
    long long pen = 0;
    for (size_t i = 0; i < advances.size(); pen += advances[i++])
        if (Placed p; Place(*glyphs[i].bits, pens.At(pen), extraClip, p))
            t_placed.push_back(p);
    return t_placed;
}

// Where a run's glyphs land, cut to what can be seen: how many can (the first of placed, which
// is only ever grown), and the box that holds them.
size_t PlaceRun(const RunGlyph* glyphs, const std::vector<int>& advances, const Pens& pens, const RECT& seen,
    std::vector<Placed>& placed, RECT& box)
{
    const size_t n = advances.size();
    const int* adv = advances.data();
    if (placed.size() < n)
        placed.resize(n);
    Placed* out = placed.data();
    const int sl = seen.left, st = seen.top, sr = seen.right, sb = seen.bottom;
    int bl = sr, bt = sb, br = sl, bb = st;
    long long pen = 0;
    for (size_t i = 0; i < n; ++i) {
        const GlyphBits& g = *glyphs[i].bits;
        const POINT at = pens.At(pen);
        pen += adv[i];
        const int x0 = at.x + g.left, y0 = at.y - g.top;
        const int l = std::max(x0, sl), t = std::max(y0, st), r = std::min(x0 + g.width, sr),
                  b = std::min(y0 + g.rows, sb);
        if (l >= r || t >= b)
            continue;
        bl = std::min(bl, l);
        bt = std::min(bt, t);
        br = std::max(br, r);
        bb = std::max(bb, b);
        *out++ = Placed { &g, x0, y0, RECT { l, t, r, b } };
    }
    box = RECT { bl, bt, br, bb };
    return static_cast<size_t>(out - placed.data());
}

// A run of grey glyphs: their coverage gathered over the run's box, then blended a device row at
// a time, so that each device pixel is loaded and stored once however the glyphs' boxes meet.
// Per pixel the result is that of the glyphs drawn one after another: where two glyphs meet, full
// coverage wins either way (text over text is text), and where both cover a pixel in part, what
// is gathered goes to the device before the later glyph goes in.
class Gathering {
public:
    TAVK_VECTORS Gathering(Bitmap& b, const RECT& box, uint32_t textRgb)
        : m_b(b)
        , m_box(box)
        , m_nStride(static_cast<size_t>(box.right - box.left + 127) & ~size_t(63))
        , m_blend(textRgb)
    {
        // Zero but where glyphs went in since the last flush; past each row's width, 64 bytes
        // that stay zero.
        thread_local std::vector<uint8_t> t_cover;
        const size_t size = m_nStride * static_cast<size_t>(box.bottom - box.top);
        if (t_cover.size() < size)
            t_cover.assign(size, 0);
        m_pCover = t_cover.data();
    }

    TAVK_VECTORS void Add(const Placed& p)
    {
        const GlyphBits& g = *p.g;
        const int c0 = p.box.left - p.gx0, w = p.box.right - p.box.left;
        const int r0 = p.box.top - p.gy0, n = p.box.bottom - p.box.top;
        uint8_t* at = m_pCover + static_cast<size_t>(p.box.top - m_box.top) * m_nStride + (p.box.left - m_box.left);
        if (!g.rowBits.empty()) {
            // Full coverage only: it wins wherever it meets another glyph.
            const uint32_t* bits = g.rowBits.data() + r0;
            const uint32_t within = static_cast<uint32_t>((uint64_t(1) << w) - 1);
            const __m256i full = _mm256_set1_epi8(-1);
            for (int i = 0; i < n; ++i, at += m_nStride)
                _mm256_mask_storeu_epi8(at, (bits[i] >> c0) & within, full);
            Gathered(p.box);
            return;
        }
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(r0) * g.width + c0;
        if (Apart(p.box)) {
            if (w <= 32) {
                const __mmask32 in = static_cast<__mmask32>((uint64_t(1) << w) - 1);
                for (int i = 0; i < n; ++i, at += m_nStride, cov += g.width)
                    _mm256_mask_storeu_epi8(at, in, _mm256_maskz_loadu_epi8(in, cov));
            } else {
                for (int i = 0; i < n; ++i, at += m_nStride, cov += g.width)
                    for (int k = 0; k < w; k += 64) {
                        const __mmask64 in = w - k >= 64 ? ~__mmask64(0) : (__mmask64(1) << (w - k)) - 1;
                        _mm512_mask_storeu_epi8(at + k, in, _mm512_maskz_loadu_epi8(in, cov + k));
                    }
            }
            Gathered(p.box);
            return;
        }
        const __m512i one = _mm512_set1_epi8(1), part = _mm512_set1_epi8(-2);
        for (int i = 0; i < n; ++i, at += m_nStride, cov += g.width) {
            for (int k = 0; k < w; k += 64) {
                const __mmask64 in = w - k >= 64 ? ~__mmask64(0) : (__mmask64(1) << (w - k)) - 1;
                const __m512i add = _mm512_maskz_loadu_epi8(in, cov + k);
                __m512i old = _mm512_maskz_loadu_epi8(in, at + k);
                // In part: 1 to 254, that is c - 1 below 254.
                if (_mm512_cmplt_epu8_mask(_mm512_sub_epi8(old, one), part)
                    & _mm512_cmplt_epu8_mask(_mm512_sub_epi8(add, one), part)) {
                    Flush();
                    old = _mm512_setzero_si512();
                }
                _mm512_mask_storeu_epi8(at + k, in, _mm512_max_epu8(old, add));
            }
            Gathered(RECT { p.box.left, p.box.top + i, p.box.right, p.box.top + i + 1 });
        }
    }

    // Blends what is gathered onto the device, and empties it.
    TAVK_VECTORS void Flush()
    {
        const RECT r = m_gathered;
        if (r.left >= r.right)
            return;
        m_gathered = RECT {};
        const int from = r.left - m_box.left, to = r.right - m_box.left;
        uint8_t* cover = m_pCover + static_cast<size_t>(r.top - m_box.top) * m_nStride;
        for (int y = r.top; y < r.bottom; ++y, cover += m_nStride) {
            uint32_t* row = reinterpret_cast<uint32_t*>(m_b.Row(y)) + m_box.left;
            int x = from;
            for (; x + 16 <= to; x += 16)
                m_blend.Chunk(row + x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + x)));
            if (x < to)
                m_blend.Chunk(row + x, _mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << (to - x)) - 1), cover + x));
            for (x = from; x < to; x += 64)
                _mm512_storeu_si512(cover + x, _mm512_setzero_si512());
        }
    }

private:
    bool Apart(const RECT& r) const
    {
        const RECT& g = m_gathered;
        return g.left >= g.right || r.left >= g.right || r.right <= g.left || r.top >= g.bottom || r.bottom <= g.top;
    }

    void Gathered(const RECT& r)
    {
        if (m_gathered.left >= m_gathered.right) {
            m_gathered = r;
            return;
        }
        m_gathered.left = std::min(m_gathered.left, r.left);
        m_gathered.top = std::min(m_gathered.top, r.top);
        m_gathered.right = std::max(m_gathered.right, r.right);
        m_gathered.bottom = std::max(m_gathered.bottom, r.bottom);
    }

    Bitmap& m_b;
    const RECT m_box; // the run's, on the device
    const size_t m_nStride; // bytes from one row of coverage to the next
    const CoverageBlend m_blend;
    uint8_t* m_pCover = nullptr; // the box's coverage, row by row
    RECT m_gathered {}; // what holds coverage, on the device
};

// A glyph's part inside one visible rectangle: its width and rows, the device row of its top and
// the step from one device row to the next.
struct GlyphPart {
    int w, c0, r0, n;
    uint8_t* row;
    ptrdiff_t step;
    GlyphPart(Bitmap& b, const Placed& p, const RECT& part)
        : w(part.right - part.left)
        , c0(part.left - p.gx0)
        , r0(part.top - p.gy0)
        , n(part.bottom - part.top)
        , row(b.Row(part.top) + static_cast<size_t>(part.left) * 4)
        , step(b.m_bBottomUp ? -b.m_nStride : b.m_nStride)
    {
    }
    // The set bits of the part's row i of a two-level glyph.
    uint64_t Bits(const GlyphBits& g, int i) const
    {
        return (uint64_t(g.rowBits[static_cast<size_t>(r0 + i)]) >> c0) & ((uint64_t(1) << w) - 1);
    }
    // The coverage of the part's first row.
    const uint8_t* Coverage(const GlyphBits& g) const
    {
        return g.coverage.data() + static_cast<size_t>(r0) * g.width + c0;
    }
};

// A glyph's part inside one visible rectangle with vector stores: a two-level row is one masked
// store of its set bits (text holds the text's colour in every pixel), coverage goes through the
// blend.
TAVK_VECTORS __attribute__((always_inline)) inline void BlendRowsVector(
    Bitmap& b, const Placed& p, const RECT& part, __m512i text, const CoverageBlend& blend)
{
    const GlyphBits& g = *p.g;
    GlyphPart at(b, p, part);
    const int w = at.w, n = at.n;
    if (!g.rowBits.empty()) {
        for (int i = 0; i < n; ++i, at.row += at.step) {
            const uint64_t m = at.Bits(g, i);
            _mm512_mask_storeu_epi32(at.row, static_cast<__mmask16>(m), text);
            if (w > 16)
                _mm512_mask_storeu_epi32(at.row + 64, static_cast<__mmask16>(m >> 16), text);
        }
        return;
    }
    uint8_t* row = at.row;
    const uint8_t* cov = at.Coverage(g);
    for (int i = 0; i < n; ++i, row += at.step, cov += g.width)
        for (int x = 0; x < w; x += 16)
            blend.Chunk(reinterpret_cast<uint32_t*>(row) + x,
                _mm_maskz_loadu_epi8(static_cast<__mmask16>(w - x >= 16 ? 0xFFFF : (1u << (w - x)) - 1), cov + x));
}

// A run on the vector paths, in one call. Two-level glyphs go in glyph by glyph, a few masked
// stores to a glyph; grey ones are gathered for each visible rectangle.
TAVK_VECTORS void DrawRunVector(Bitmap& b, const RunGlyph* glyphs, const std::vector<int>& advances, const Pens& pens,
    const RECT* extraClip, const std::vector<RECT>& visible, uint32_t textRgb, bool twoLevel)
{
    if (twoLevel) {
        const __m512i text = _mm512_set1_epi32(static_cast<int>(textRgb));
        const CoverageBlend blend(textRgb);
        const std::vector<Placed>& placed = PlaceGlyphs(glyphs, advances, pens, extraClip);
        for (const Placed& p : placed)
            for (const RECT& v : visible)
                if (RECT part; Intersect(&part, p.box, v))
                    BlendRowsVector(b, p, part, text, blend);
        return;
    }
    thread_local std::vector<Placed> t_placed;
    for (const RECT& v : visible) {
        RECT seen = v, box;
        if (extraClip && !Intersect(&seen, v, *extraClip))
            continue;
        const size_t n = PlaceRun(glyphs, advances, pens, seen, t_placed, box);
        if (!n)
            continue;
        Gathering run(b, box, textRgb);
        for (size_t i = 0; i < n; ++i)
            run.Add(t_placed[i]);
        run.Flush();
    }
}

#define TAVK_AVX2 __attribute__((target("avx2")))

// Coverage blended eight pixels at a time with AVX2 alone, by the same sums as CoverageBlend:
// the byte pairs (255 - c, c) come from one table look-up within each half.
struct CoverageBlend8 {
    __m256i text, rgb, less128, flip, by257, pairsLo, pairsHi, ink; // ink: the text's colour

    TAVK_AVX2 explicit CoverageBlend8(uint32_t textRgb)
    {
        constexpr char Z = static_cast<char>(0x80); // a zero byte
        // Byte k of the look-up is c of pixel k (0 to 7), byte 8 + k is 255 - c. The low unpacking
        // takes pixels 0 and 1 (4 and 5 in the high half), the high one 2 and 3 (6 and 7).
        pairsLo = _mm256_setr_epi8(8, 0, 8, 0, 8, 0, Z, Z, 9, 1, 9, 1, 9, 1, Z, Z, 12, 4, 12, 4, 12, 4, Z, Z, 13, 5,
            13, 5, 13, 5, Z, Z);
        pairsHi = _mm256_setr_epi8(10, 2, 10, 2, 10, 2, Z, Z, 11, 3, 11, 3, 11, 3, Z, Z, 14, 6, 14, 6, 14, 6, Z, Z, 15,
            7, 15, 7, 15, 7, Z, Z);
        text = _mm256_set1_epi32(static_cast<int>((textRgb & 0xFFFFFF) ^ 0x80808080u));
        rgb = _mm256_set1_epi32(0xFFFFFF);
        less128 = _mm256_set1_epi32(static_cast<int>(0x80808080u));
        flip = _mm256_set1_epi16(static_cast<short>(0x8000));
        by257 = _mm256_set1_epi16(257);
        ink = _mm256_set1_epi32(static_cast<int>(textRgb));
    }

    // Eight pixels d blended with the coverage in c8's low eight bytes.
    TAVK_AVX2 __attribute__((always_inline)) __m256i Blend(__m256i d, __m128i c8) const
    {
        const __m256i v = _mm256_xor_si256(_mm256_and_si256(d, rgb), less128);
        const __m256i c = _mm256_broadcastsi128_si256(_mm_unpacklo_epi64(c8, _mm_xor_si128(c8, _mm_set1_epi8(-1))));
        const __m256i lo = _mm256_maddubs_epi16(_mm256_shuffle_epi8(c, pairsLo), _mm256_unpacklo_epi8(v, text));
        const __m256i hi = _mm256_maddubs_epi16(_mm256_shuffle_epi8(c, pairsHi), _mm256_unpackhi_epi8(v, text));
        // The fourth byte's pair is (0, 0), which comes to 128: it is cleared at the end.
        return _mm256_and_si256(_mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_xor_si256(lo, flip), by257),
                                    _mm256_mulhi_epu16(_mm256_xor_si256(hi, flip), by257)),
            rgb);
    }

    // The lanes of the set bits of an 8-bit mask, from a table: one load, not four steps.
    TAVK_AVX2 __attribute__((always_inline)) static __m256i Lanes(unsigned bits)
    {
        struct Table {
            alignas(32) int32_t lanes[256][8];
            constexpr Table()
                : lanes()
            {
                for (unsigned m = 0; m < 256; ++m)
                    for (unsigned j = 0; j < 8; ++j)
                        lanes[m][j] = m >> j & 1 ? -1 : 0;
            }
        };
        static constexpr Table s_table;
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(s_table.lanes[bits & 0xFF]));
    }

    // Eight pixels at d, n of them on the device (n below 8: the rest is not touched), those in
    // lanes set to pixels. A short piece goes four and then one at a time: masked stores are
    // slow on some processors.
    TAVK_AVX2 __attribute__((always_inline)) static void Put(uint32_t* d, int n, __m256i lanes, __m256i pixels)
    {
        __m256i* at = reinterpret_cast<__m256i*>(d);
        if (n >= 8) {
            _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), pixels, lanes));
            return;
        }
        __m128i four = _mm256_castsi256_si128(lanes), put = _mm256_castsi256_si128(pixels);
        if (n >= 4) {
            __m128i* at4 = reinterpret_cast<__m128i*>(d);
            _mm_storeu_si128(at4, _mm_blendv_epi8(_mm_loadu_si128(at4), put, four));
            four = _mm256_extracti128_si256(lanes, 1);
            put = _mm256_extracti128_si256(pixels, 1);
            d += 4;
            n -= 4;
        }
        unsigned m = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(four)));
        for (int j = 0; j < n; ++j, m >>= 1, put = _mm_srli_si128(put, 4))
            if (m & 1)
                d[j] = static_cast<uint32_t>(_mm_cvtsi128_si32(put));
    }
};

// Eight bytes of coverage from p, the n (1 to 8) there and zeros past them; end: where the
// coverage ends, which no read passes.
inline uint64_t CoverageAt(const uint8_t* p, int n, const uint8_t* end)
{
    uint64_t eight = 0;
    if (end - p >= 8) {
        std::memcpy(&eight, p, 8);
        return n >= 8 ? eight : eight & ((uint64_t(1) << (8 * n)) - 1);
    }
    for (int j = n - 1; j >= 0; --j)
        eight = eight << 8 | p[j];
    return eight;
}

// A glyph's part inside one visible rectangle with AVX2: eight pixels to a store.
TAVK_AVX2 void BlendRowsAvx2(Bitmap& b, const Placed& p, const RECT& part, const CoverageBlend8& k)
{
    const GlyphBits& g = *p.g;
    GlyphPart at(b, p, part);
    const int w = at.w, n = at.n;
    if (!g.rowBits.empty()) {
        for (int i = 0; i < n; ++i, at.row += at.step) {
            const uint64_t m = at.Bits(g, i);
            for (int x = 0; m >> x; x += 8)
                if (const unsigned set = static_cast<unsigned>(m >> x) & 0xFF)
                    CoverageBlend8::Put(reinterpret_cast<uint32_t*>(at.row) + x, w - x, k.Lanes(set), k.ink);
        }
        return;
    }
    uint8_t* row = at.row;
    const uint8_t* cov = at.Coverage(g);
    const uint8_t* const end = g.coverage.data() + g.coverage.size();
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < n; ++i, row += at.step, cov += g.width) {
        for (int x = 0; x < w; x += 8) {
            const uint64_t eight = CoverageAt(cov + x, w - x, end);
            if (!eight)
                continue;
            const __m128i c8 = _mm_cvtsi64_si128(static_cast<long long>(eight));
            uint32_t* d = reinterpret_cast<uint32_t*>(row) + x;
            const __m256i lanes = _mm256_cvtepi8_epi32(_mm_xor_si128(_mm_cmpeq_epi8(c8, zero), _mm_set1_epi8(-1)));
            const __m256i under = w - x >= 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d))
                                             : _mm256_maskload_epi32(reinterpret_cast<const int*>(d), lanes);
            CoverageBlend8::Put(d, w - x, lanes, k.Blend(under, c8));
        }
    }
}

// A run of two-level glyphs in one visible rectangle seen: their bits gathered over the run's box
// (text over text is text), then put on the device a row at a time.
TAVK_AVX2 void DrawBitsAvx2(Bitmap& b, const RunGlyph* glyphs, const std::vector<int>& advances, const Pens& pens,
    const RECT& seen, const CoverageBlend8& k)
{
    thread_local std::vector<Placed> t_placed;
    thread_local std::vector<uint64_t> t_bits;
    RECT box;
    const size_t n = PlaceRun(glyphs, advances, pens, seen, t_placed, box);
    if (!n)
        return;
    const int width = box.right - box.left, height = box.bottom - box.top;
    const size_t words = static_cast<size_t>(width) / 64 + 2;
    t_bits.assign(words * static_cast<size_t>(height), 0);
    for (size_t i = 0; i < n; ++i) {
        const Placed& p = t_placed[i];
        const int at = p.box.left - box.left, sh = at & 63;
        uint64_t* row = t_bits.data() + static_cast<size_t>(p.box.top - box.top) * words + (at >> 6);
        const GlyphPart part(b, p, p.box);
        for (int r = 0; r < part.n; ++r, row += words) {
            const uint64_t m = part.Bits(*p.g, r);
            row[0] |= m << sh;
            if (sh)
                row[1] |= m >> (64 - sh);
        }
    }
    const uint64_t* row = t_bits.data();
    for (int y = box.top; y < box.bottom; ++y, row += words) {
        uint32_t* d = reinterpret_cast<uint32_t*>(b.Row(y)) + box.left;
        int x = 0;
        for (; x + 8 <= width; x += 8)
            if (const unsigned set = static_cast<unsigned>(row[x >> 6] >> (x & 63)) & 0xFF) {
                __m256i* at = reinterpret_cast<__m256i*>(d + x);
                _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), k.ink, k.Lanes(set)));
            }
        if (const unsigned set = x < width ? static_cast<unsigned>(row[x >> 6] >> (x & 63)) & 0xFF : 0)
            CoverageBlend8::Put(d + x, width - x, k.Lanes(set), k.ink);
    }
}

// A run with AVX2 alone: two-level glyphs gathered, grey ones glyph by glyph.
TAVK_AVX2 void DrawRunAvx2(Bitmap& b, const RunGlyph* glyphs, const std::vector<int>& advances, const Pens& pens,
    const RECT* extraClip, const std::vector<RECT>& visible, uint32_t textRgb)
{
    const CoverageBlend8 blend(textRgb);
    bool bits = true;
    for (size_t i = 0; bits && i < advances.size(); ++i)
        bits = !glyphs[i].bits->rowBits.empty() || glyphs[i].bits->width <= 0 || glyphs[i].bits->rows <= 0;
    if (bits) {
        for (const RECT& v : visible)
            if (RECT seen = v; !extraClip || Intersect(&seen, v, *extraClip))
                DrawBitsAvx2(b, glyphs, advances, pens, seen, blend);
        return;
    }
    for (const Placed& p : PlaceGlyphs(glyphs, advances, pens, extraClip))
        for (const RECT& v : visible)
            if (RECT part; Intersect(&part, p.box, v))
                BlendRowsAvx2(b, p, part, blend);
}

std::atomic<int> g_nVectors { 2 };

// The vector paths this processor has, and the tests allow: 2 with AVX-512, 1 with AVX2 alone.
int VectorLevel()
{
    static const int s_n = !__builtin_cpu_supports("avx2") ? 0
        : __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
            && __builtin_cpu_supports("avx512vbmi")
        ? 2
        : 1;
    return std::min(s_n, g_nVectors.load(std::memory_order_relaxed));
}

bool RowsOf32(const Bitmap& b)
{
    return b.m_nBpp == 32 && b.m_aMask[0] == 0xFF0000 && b.m_aMask[1] == 0xFF00 && b.m_aMask[2] == 0xFF;
}

// Draws a run of characters with its baseline origin at device (ox, oy), along the font's angle.
void DrawRun(DeviceContext& dc, Font& font, const RunGlyph* glyphs, const std::vector<int>& advances, double ox,
    double oy, const RECT* extraClip)
{
    Bitmap* b = dc.Surface();
    if (!b)
        return;
    const uint32_t textRgb = RgbFromColorref(dc.m_s.crText), textRaw = b->RawOfRgb(textRgb);
    const bool rows = RowPathsOn() && RowsOf32(*b);
    const Pens pens(font, ox, oy);
    if (const int level = rows ? VectorLevel() : 0) {
        thread_local std::vector<RECT> t_visible;
        t_visible.clear();
        dc.ForEachVisible(RECT { 0, 0, b->m_nWidth, b->m_nHeight }, [](const RECT& r) { t_visible.push_back(r); });
        if (level >= 2)
            DrawRunVector(*b, glyphs, advances, pens, extraClip, t_visible, textRgb, font.m_bMono);
        else
            DrawRunAvx2(*b, glyphs, advances, pens, extraClip, t_visible, textRgb);
        return;
    }
    long long pen = 0;
    for (size_t i = 0; i < advances.size(); pen += advances[i++]) {
        Placed p;
        if (!Place(*glyphs[i].bits, pens.At(pen), extraClip, p))
            continue;
        dc.ForEachVisible(p.box, [&](const RECT& part) {
            if (rows)
                BlendRows32(*b, p, part, textRgb);
            else
                BlendPixels(*b, p, part, textRgb, textRaw);
        });
    }
}

// The run's advances (with the DC's character extra) and their sum; with renders, its glyphs too,
// valid while the hold lives.
int Advances(DeviceContext& dc, Font& font, const std::vector<Char936>& chars, std::vector<int>& out,
    std::vector<RunGlyph>& glyphs, bool renders, GlyphHold& hold)
{
    glyphs.resize(chars.size());
    GlyphsOf(font, chars.data(), chars.size(), glyphs.data(), renders, hold);
    out.resize(chars.size());
    int total = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        out[i] = glyphs[i].advance + dc.m_s.nCharExtra;
        total += out[i];
    }
    return total;
}

int Advances(DeviceContext& dc, Font& font, const std::vector<Char936>& chars, std::vector<int>& out)
{
    thread_local std::vector<RunGlyph> t_glyphs;
    GlyphHold hold;
    return Advances(dc, font, chars, out, t_glyphs, false, hold);
}

void FillDev(DeviceContext& dc, RECT r, COLORREF c, const RECT* extraClip)
{
    if (extraClip && !IntersectRect(&r, &r, extraClip))
        return;
    Bitmap* b = dc.Surface();
    if (!b)
        return;
    BrushInk ink;
    ink.none = false;
    ink.solidRaw = b->RawOfRgb(RgbFromColorref(c));
    dc.ForEachVisible(r, [&](const RECT& part) { FillSpanRect(dc, part, ink, R2_COPYPEN); });
}

// The text at a logical point with the DC's alignment; widths given per byte, or the font's.
bool Output(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR str, int count, const INT* dx)
{
    auto dc = LookupDC(hdc);
    if (!dc || count < 0 || (count > 0 && !str))
        return false;
    auto font = FontOfDC(*dc);
    if (!font)
        return false;
    RECT clip {};
    const RECT* extraClip = nullptr;
    if (rc) {
        clip = DeviceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
        if (options & ETO_OPAQUE)
            FillDev(*dc, clip, dc->m_s.crBk, nullptr);
        if (options & ETO_CLIPPED)
            extraClip = &clip;
    }
    // Scratch kept per thread: a string drawn allocates only when it is longer than any before.
    thread_local std::vector<Char936> t_chars;
    thread_local std::vector<int> t_adv;
    thread_local std::vector<RunGlyph> t_glyphs;
    std::vector<Char936>& chars = t_chars;
    std::vector<int>& adv = t_adv;
    Decode936(str, count, chars);
    GlyphHold hold;
    int width = Advances(*dc, *font, chars, adv, t_glyphs, dc->Surface() != nullptr, hold);
    if (dx) {
        width = 0;
        size_t byte = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            adv[i] = dx[byte] + (chars[i].bytes == 2 ? dx[byte + 1] : 0);
            byte += static_cast<size_t>(chars[i].bytes);
            width += adv[i];
        }
    }
    const TEXTMETRIC& tm = font->m_tm;
    UINT align = dc->m_s.nTextAlign;
    int lx = x, ly = y;
    if (align & TA_UPDATECP) {
        lx = dc->m_s.ptCur.x;
        ly = dc->m_s.ptCur.y;
    }
    const bool turned = font->m_dAngle != 0;
    const double ux = turned ? std::cos(font->m_dAngle) : 1.0, uy = turned ? -std::sin(font->m_dAngle) : -0.0;
    double vx = -uy, vy = ux; // down from the baseline
    double shift = 0;
    if ((align & TA_CENTER) == TA_CENTER)
        shift = -width / 2;
    else if (align & TA_RIGHT)
        shift = -width;
    double down = (align & TA_BASELINE) == TA_BASELINE ? 0 : ((align & TA_BOTTOM) ? -tm.tmDescent : tm.tmAscent);
    double ox = dc->DX(lx) + shift * ux + down * vx;
    double oy = dc->DY(ly) + shift * uy + down * vy;
    if (font->m_dAngle == 0) {
        int left = static_cast<int>(std::lround(ox)), base = static_cast<int>(std::lround(oy));
        if (dc->m_s.nBkMode == OPAQUE && !(options & ETO_OPAQUE))
            FillDev(*dc, RECT { left, base - tm.tmAscent, left + width, base + tm.tmDescent }, dc->m_s.crBk, extraClip);
        DrawRun(*dc, *font, t_glyphs.data(), adv, ox, oy, extraClip);
        hold.Release();
        int thick = std::max(1, font->m_nEm / 16);
        if (font->m_lf.lfUnderline)
            FillDev(*dc, RECT { left, base + 1, left + width, base + 1 + thick }, dc->m_s.crText, extraClip);
        if (font->m_lf.lfStrikeOut) {
            int mid = base - tm.tmAscent / 3;
            FillDev(*dc, RECT { left, mid, left + width, mid + thick }, dc->m_s.crText, extraClip);
        }
    } else {
        DrawRun(*dc, *font, t_glyphs.data(), adv, ox, oy, extraClip);
    }
    if (align & TA_UPDATECP)
        dc->m_s.ptCur.x += (align & TA_RIGHT) ? -width : width;
    return true;
}

struct Line {
    std::string text;
    int width;
};

int Measure(DeviceContext& dc, Font& font, const std::string& s)
{
    std::vector<Char936> chars;
    Decode936(s.data(), static_cast<int>(s.size()), chars);
    std::vector<int> adv;
    return Advances(dc, font, chars, adv);
}

// Lines of the text: broken at line ends and, with word breaking, at spaces and around
// double-byte characters where a line would pass the width.
std::vector<Line> Layout(DeviceContext& dc, Font& font, std::string text, UINT format, int maxWidth)
{
    if (format & DT_EXPANDTABS) {
        std::string out;
        for (char c : text)
            out += c == '\t' ? std::string(8, ' ') : std::string(1, c);
        text = out;
    }
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char c : text)
            if (c != '\r' && c != '\n')
                one += c;
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (host::IsGbkLead(c) && i + 1 < text.size()) {
                cur += text[i];
                cur += text[++i];
                continue;
            }
            if (c == '\r') {
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                paragraphs.push_back(cur);
                cur.clear();
            } else if (c == '\n') {
                paragraphs.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        paragraphs.push_back(cur);
    }
    std::vector<Line> lines;
    bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    for (const std::string& p : paragraphs) {
        if (!wrap) {
            lines.push_back({ p, Measure(dc, font, p) });
            continue;
        }
        std::vector<Char936> chars;
        Decode936(p.data(), static_cast<int>(p.size()), chars);
        std::vector<int> adv;
        Advances(dc, font, chars, adv);
        size_t start = 0; // char index
        size_t startByte = 0;
        while (start < chars.size()) {
            int w = 0;
            size_t i = start, byte = startByte;
            size_t breakAt = 0, breakByte = 0;
            bool haveBreak = false;
            for (; i < chars.size(); ++i) {
                if (w + adv[i] > maxWidth && i > start)
                    break;
                w += adv[i];
                byte += static_cast<size_t>(chars[i].bytes);
                if (chars[i].cp == U' ' || chars[i].bytes == 2 || (i + 1 < chars.size() && chars[i + 1].bytes == 2)) {
                    breakAt = i + 1;
                    breakByte = byte;
                    haveBreak = true;
                }
            }
            size_t end = i, endByte = byte;
            if (i < chars.size() && haveBreak) {
                end = breakAt;
                endByte = breakByte;
            }
            std::string piece = p.substr(startByte, endByte - startByte);
            while (!piece.empty() && piece.back() == ' ')
                piece.pop_back();
            lines.push_back({ piece, Measure(dc, font, piece) });
            start = end;
            startByte = endByte;
            while (start < chars.size() && chars[start].cp == U' ') {
                startByte += 1;
                ++start;
            }
        }
        if (chars.empty())
            lines.push_back({ std::string(), 0 });
    }
    return lines;
}

std::string StripPrefixes(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (host::IsGbkLead(c) && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
            continue;
        }
        if (c == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&')
                out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

} // namespace

void SetTextVectors(int nMost) { g_nVectors.store(nMost, std::memory_order_relaxed); }

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

BOOL TextOut(HDC hdc, int x, int y, LPCSTR str, int count)
{
    return Output(hdc, x, y, 0, nullptr, str, count, nullptr);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR str, UINT count, const INT* dx)
{
    return Output(hdc, x, y, options, rc, str ? str : "", str ? static_cast<int>(count) : 0, dx);
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR str, int count, LPSIZE size)
{
    auto dc = LookupDC(hdc);
    if (!dc || !size || count < 0 || (count && !str))
        return FALSE;
    auto font = FontOfDC(*dc);
    if (!font)
        return FALSE;
    std::vector<Char936> chars;
    Decode936(str, count, chars);
    std::vector<int> adv;
    size->cx = Advances(*dc, *font, chars, adv);
    size->cy = font->m_tm.tmHeight;
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR str, int count, LPSIZE size)
{
    return GetTextExtentPoint32(hdc, str, count, size);
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font || !tm)
        return FALSE;
    *tm = font->m_tm;
    return TRUE;
}

int GetTextFace(HDC hdc, int count, LPSTR face)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font)
        return 0;
    int len = static_cast<int>(font->m_strFace.size());
    if (!face)
        return len + 1;
    if (count <= 0)
        return 0;
    int n = std::min(len, count - 1);
    std::memcpy(face, font->m_strFace.data(), static_cast<size_t>(n));
    face[n] = 0;
    return n;
}

BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT widths)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font || !widths || last < first)
        return FALSE;
    for (UINT c = first; c <= last; ++c) {
        char bytes[2] = { static_cast<char>(c >> 8), static_cast<char>(c & 0xFF) };
        std::vector<Char936> chars;
        if (c > 0xFF)
            Decode936(bytes, 2, chars);
        else
            Decode936(bytes + 1, 1, chars);
        widths[c - first] = chars.empty() ? 0 : AdvanceOf(*font, chars[0].cp);
    }
    return TRUE;
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return static_cast<UINT>(-1);
    UINT old = dc->m_s.nTextAlign;
    dc->m_s.nTextAlign = align;
    return old;
}

UINT GetTextAlign(HDC hdc)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->m_s.nTextAlign : static_cast<UINT>(-1);
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return static_cast<int>(0x80000000);
    int old = dc->m_s.nCharExtra;
    dc->m_s.nCharExtra = extra;
    return old;
}

int GetTextCharacterExtra(HDC hdc)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->m_s.nCharExtra : static_cast<int>(0x80000000);
}

int DrawText(HDC hdc, LPCSTR str, int count, LPRECT rc, UINT format)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font || !rc || !str)
        return 0;
    if (count < 0)
        count = static_cast<int>(std::strlen(str));
    std::string text(str, static_cast<size_t>(count));
    if (!(format & DT_NOPREFIX))
        text = StripPrefixes(text);
    int lineHeight = font->m_tm.tmHeight + ((format & DT_EXTERNALLEADING) ? font->m_tm.tmExternalLeading : 0);
    int boxWidth = rc->right - rc->left;
    std::vector<Line> lines = Layout(*dc, *font, text, format, std::max(boxWidth, 1));
    int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, l.width);
        // wrapped text too: the box narrows to its widest line, or widens for a word that does not fit
        rc->right = rc->left + widest;
        rc->bottom = rc->top + height;
        return height;
    }
    int top = rc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rc->bottom - lineHeight;
    }
    int saved = SaveDC(hdc);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(hdc, rc->left, rc->top, rc->right, rc->bottom);
    UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        int x = rc->left;
        if (format & DT_CENTER)
            x = rc->left + (boxWidth - l.width) / 2;
        else if (format & DT_RIGHT)
            x = rc->right - l.width;
        Output(hdc, x, top + static_cast<int>(i) * lineHeight, 0, nullptr, l.text.data(),
            static_cast<int>(l.text.size()), nullptr);
    }
    SetTextAlign(hdc, oldAlign);
    RestoreDC(hdc, saved);
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rc->top + lineHeight : height;
}
