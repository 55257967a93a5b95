#include "host/gdi/internal.h"

#include "host/base/error.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

namespace host::gdi {

std::shared_ptr<Bitmap> DibView(const BITMAPINFO* bmi, UINT usage, HDC hdc, const void* bits);

namespace {

enum class Mode { Rop, Key, Alpha };

struct Op {
    Mode mode = Mode::Rop;
    DWORD rop = SRCCOPY;
    uint32_t key = 0; // source raw
    BLENDFUNCTION bf {};
};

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
        for (int i = 0; i < 8; ++i)
            if (code & (1 << i))
                r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        return r;
    }
    }
}

inline bool UsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
inline bool UsesPattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

inline uint32_t BlendConst(uint32_t s, uint32_t d, uint32_t a)
{
    uint32_t na = 255 - a;
    uint32_t rb = (s & 0xFF00FF) * a + (d & 0xFF00FF) * na + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    uint32_t ag = ((s >> 8) & 0xFF00FF) * a + ((d >> 8) & 0xFF00FF) * na + 0x800080;
    ag = (ag + ((ag >> 8) & 0xFF00FF)) & 0xFF00FF00;
    return rb | ag;
}

inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Premultiplied source with its own alpha, scaled by the constant.
inline uint32_t BlendPixelAlpha(uint32_t s, uint32_t d, uint32_t sca)
{
    uint32_t sa = Div255((s >> 24) * sca);
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t sc = Div255(((s >> sh) & 0xFF) * sca);
        uint32_t dc = Div255(((d >> sh) & 0xFF) * (255 - sa));
        out |= std::min<uint32_t>(255, sc + dc) << sh;
    }
    return out;
}

// The same eight pixels at a time where the processor has AVX2.
__attribute__((target("avx2"))) int BlendRowConstAvx2(const uint32_t* src, uint32_t* dst, int n, uint32_t a)
{
    const __m256i va = _mm256_set1_epi16(static_cast<short>(a));
    const __m256i vna = _mm256_set1_epi16(static_cast<short>(255 - a));
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
        __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
        __m256i tlo
            = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(slo, va), _mm256_mullo_epi16(dlo, vna)), half);
        __m256i thi
            = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(shi, va), _mm256_mullo_epi16(dhi, vna)), half);
        tlo = _mm256_srli_epi16(_mm256_add_epi16(tlo, _mm256_srli_epi16(tlo, 8)), 8);
        thi = _mm256_srli_epi16(_mm256_add_epi16(thi, _mm256_srli_epi16(thi, 8)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(tlo, thi));
    }
    return i;
}

// round((s * a + d * (255 - a)) / 255) for every byte, four pixels at a time.
void BlendRowConst(const uint32_t* src, uint32_t* dst, int n, uint32_t a)
{
    static const bool s_bAvx2 = __builtin_cpu_supports("avx2");
    if (s_bAvx2) {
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
    const __m128i mr = _mm_set1_epi32(0xF800), mg = _mm_set1_epi32(0x07E0), mb = _mm_set1_epi32(0x1F);
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i unbias = _mm_set1_epi16(static_cast<short>(0x8000));
    int i = 0;
    auto one = [&](__m128i v) {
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
        bool same = s->m_nBpp == d->m_nBpp
            && (s->m_nBpp == 24 || (s->m_nBpp > 8 && std::memcmp(s->m_aMask, d->m_aMask, sizeof(s->m_aMask)) == 0)
                || (s->m_nBpp <= 8 && s->IsMono() == d->IsMono()
                    && (s->IsMono() || s->m_vColourRgb == d->m_vColourRgb)));
        if (same)
            kind = 0;
        else if (s->IsMono()) {
            kind = 1;
            monoRaw[0] = d->RawOfRgb(RgbFromColorref(dstDc.m_s.crText));
            monoRaw[1] = d->RawOfRgb(RgbFromColorref(dstDc.m_s.crBk));
        } else if (d->IsMono()) {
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
        case 5: {
            uint32_t r = (raw >> 11) & 31, g = (raw >> 5) & 63, b = raw & 31;
            return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
        default:
            return dst->RawOfRgb(src->RgbOfRaw(raw));
        }
    }
};

// Maps destination offsets to source offsets: nearest pixel, mirrored when flipped.
void BuildMap(std::vector<int>& map, int dstLen, int srcStart, int srcLen, bool flip)
{
    map.resize(static_cast<size_t>(dstLen));
    for (int i = 0; i < dstLen; ++i) {
        int m = static_cast<int>((int64_t(2 * i + 1) * srcLen) / (int64_t(2) * dstLen));
        map[i] = flip ? srcStart + srcLen - 1 - m : srcStart + m;
    }
}

bool Transfer(DeviceContext& d, int dx, int dy, int dw, int dh, const Bitmap* srcIn, COLORREF srcBk, int sx, int sy,
    int sw, int sh, const Op& op)
{
    Bitmap* dst = d.Surface();
    if (!dst)
        return false;
    uint8_t code = static_cast<uint8_t>(op.rop >> 16);
    bool needSrc = op.mode != Mode::Rop || UsesSource(code);
    bool flipX = false, flipY = false;
    if (dw < 0) {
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
    // A source that is the destination itself is read from a copy.
    std::shared_ptr<Bitmap> copy;
    const Bitmap* src = srcIn;
    if (needSrc && src == dst) {
        copy = NewBitmap(src->m_nWidth, src->m_nHeight, src->m_nBpp, !src->m_bBottomUp, src->m_bDibSection);
        if (!copy)
            return false;
        std::memcpy(copy->m_pBits, src->m_pBits, static_cast<size_t>(src->m_nStride) * src->m_nHeight);
        std::memcpy(copy->m_aMask, src->m_aMask, sizeof(src->m_aMask));
        std::memcpy(copy->m_aShift, src->m_aShift, sizeof(src->m_aShift));
        std::memcpy(copy->m_aBits, src->m_aBits, sizeof(src->m_aBits));
        copy->SetColours(src->m_vColours.data(), static_cast<int>(src->m_vColours.size()));
        src = copy.get();
    }
    bool identity = !needSrc || (sw == dw && sh == dh && !flipX && !flipY);
    std::vector<int> mapX, mapY;
    if (needSrc && !identity) {
        BuildMap(mapX, dw, sx, sw, flipX);
        BuildMap(mapY, dh, sy, sh, flipY);
    }
    const Brush* brush = UsesPattern(code) && op.mode == Mode::Rop ? d.m_s.brush.get() : nullptr;
    BrushInk ink = InkOf(d, brush);
    if (UsesPattern(code) && op.mode == Mode::Rop && ink.none) {
        // A null brush draws with black, as an empty pattern.
        ink.none = false;
        ink.solid = true;
        ink.solidRaw = 0;
    }
    uint32_t dmask = RawMask(dst);
    std::optional<Converter> conv;
    if (needSrc)
        conv.emplace(src, dst, d, srcBk);
    bool fast32 = needSrc && dst->m_nBpp == 32 && conv->kind == 0;
    RECT D { dx, dy, dx + dw, dy + dh };
    d.ForEachVisible(D, [&](const RECT& part) {
        for (int y = part.top; y < part.bottom; ++y) {
            int syRow = 0;
            if (needSrc) {
                syRow = identity ? sy + (y - dy) : mapY[y - dy];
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
            if (op.mode == Mode::Rop && fast32 && identity && ink.solid) {
                const uint32_t* s = reinterpret_cast<const uint32_t*>(src->Row(syRow)) + (sx + (x0 - dx));
                uint32_t* o = reinterpret_cast<uint32_t*>(dst->Row(y)) + x0;
                int n = x1 - x0;
                switch (code) {
                case 0xCC:
                    std::memcpy(o, s, static_cast<size_t>(n) * 4);
                    continue;
                case 0x88:
                    for (int i = 0; i < n; ++i)
                        o[i] &= s[i];
                    continue;
                case 0xEE:
                    for (int i = 0; i < n; ++i)
                        o[i] |= s[i];
                    continue;
                case 0x66:
                    for (int i = 0; i < n; ++i)
                        o[i] ^= s[i];
                    continue;
                default: {
                    uint32_t p = ink.solidRaw;
                    for (int i = 0; i < n; ++i)
                        o[i] = Ternary(code, p, s[i], o[i]);
                    continue;
                }
                }
            }
            if (op.mode == Mode::Rop && needSrc && identity && conv->kind == 0 && code == 0xCC && dst->m_nBpp >= 8) {
                int bpp = dst->m_nBpp / 8;
                std::memmove(dst->Row(y) + static_cast<size_t>(x0) * bpp,
                    src->Row(syRow) + static_cast<size_t>(sx + (x0 - dx)) * bpp, static_cast<size_t>(x1 - x0) * bpp);
                continue;
            }
            if (op.mode == Mode::Rop && needSrc && identity && conv->kind == 4 && code == 0xCC) {
                const uint32_t* s = reinterpret_cast<const uint32_t*>(src->Row(syRow)) + (sx + (x0 - dx));
                To565(s, reinterpret_cast<uint16_t*>(dst->Row(y)) + x0, x1 - x0);
                continue;
            }
            if (op.mode == Mode::Rop && fast32 && !identity && code == 0xCC) {
                const uint32_t* srow = reinterpret_cast<const uint32_t*>(src->Row(syRow));
                uint32_t* o = reinterpret_cast<uint32_t*>(dst->Row(y));
                const int* m = mapX.data() - dx;
                for (int x = x0; x < x1; ++x) {
                    int sxx = m[x];
                    if (static_cast<unsigned>(sxx) < static_cast<unsigned>(src->m_nWidth))
                        o[x] = srow[sxx];
                }
                continue;
            }
            if (op.mode == Mode::Key && dst->m_nBpp == 32 && src->m_nBpp == 32 && conv->kind == 0) {
                const uint32_t* srow = reinterpret_cast<const uint32_t*>(src->Row(syRow));
                uint32_t* o = reinterpret_cast<uint32_t*>(dst->Row(y));
                uint32_t key = op.key & 0xFFFFFF;
                if (identity) {
                    const uint32_t* sp = srow + (sx + (x0 - dx));
                    uint32_t* op32 = o + x0;
                    for (int i = 0, n = x1 - x0; i < n; ++i) {
                        uint32_t v = sp[i];
                        op32[i] = (v & 0xFFFFFF) != key ? v : op32[i];
                    }
                    continue;
                }
                for (int x = x0; x < x1; ++x) {
                    int sxx = identity ? sx + (x - dx) : mapX[x - dx];
                    if (sxx < 0 || sxx >= src->m_nWidth)
                        continue;
                    uint32_t v = srow[sxx];
                    if ((v & 0xFFFFFF) != key)
                        o[x] = v;
                }
                continue;
            }
            if (op.mode == Mode::Alpha && dst->m_nBpp == 32 && src->m_nBpp == 32 && conv->kind == 0) {
                const uint32_t* srow = reinterpret_cast<const uint32_t*>(src->Row(syRow));
                uint32_t* o = reinterpret_cast<uint32_t*>(dst->Row(y));
                uint32_t a = op.bf.SourceConstantAlpha;
                bool perPixel = op.bf.AlphaFormat & AC_SRC_ALPHA;
                if (identity && !perPixel) {
                    BlendRowConst(srow + (sx + (x0 - dx)), o + x0, x1 - x0, a);
                    continue;
                }
                for (int x = x0; x < x1; ++x) {
                    int sxx = identity ? sx + (x - dx) : mapX[x - dx];
                    if (sxx < 0 || sxx >= src->m_nWidth)
                        continue;
                    o[x] = perPixel ? BlendPixelAlpha(srow[sxx], o[x], a) : BlendConst(srow[sxx], o[x], a);
                }
                continue;
            }
            // Any format, pixel by pixel.
            for (int x = x0; x < x1; ++x) {
                uint32_t s = 0;
                uint32_t srcRaw = 0;
                if (needSrc) {
                    int sxx = identity ? sx + (x - dx) : mapX[x - dx];
                    if (sxx < 0 || sxx >= src->m_nWidth)
                        continue;
                    srcRaw = src->GetRaw(sxx, syRow);
                    if (op.mode == Mode::Key && (srcRaw & RawMask(src)) == op.key)
                        continue;
                    s = (*conv)(srcRaw);
                }
                uint32_t dv = dst->GetRaw(x, y);
                uint32_t out;
                if (op.mode == Mode::Alpha) {
                    uint32_t sp = src->RgbOfRaw(srcRaw) | (src->m_nBpp == 32 ? (srcRaw & 0xFF000000) : 0xFF000000);
                    uint32_t dp = dst->RgbOfRaw(dv) | (dst->m_nBpp == 32 ? (dv & 0xFF000000) : 0);
                    uint32_t a = op.bf.SourceConstantAlpha;
                    uint32_t bl = (op.bf.AlphaFormat & AC_SRC_ALPHA) && src->m_nBpp == 32 ? BlendPixelAlpha(sp, dp, a)
                                                                                          : BlendConst(sp, dp, a);
                    out = dst->m_nBpp == 32 ? bl : dst->RawOfRgb(bl & 0xFFFFFF);
                } else if (op.mode == Mode::Key) {
                    out = s;
                } else {
                    uint32_t p = ink.solid ? ink.solidRaw : ink.RawAt(x, y);
                    out = Ternary(code, p, s, dv);
                }
                dst->PutRaw(x, y, out & dmask);
            }
        }
    });
    return true;
}

struct SrcInfo {
    std::shared_ptr<DeviceContext> dc;
    Bitmap* bitmap = nullptr;
    COLORREF bk = 0;
};

bool LookupSource(HDC src, SrcInfo& out)
{
    out.dc = LookupDC(src);
    if (!out.dc)
        return false;
    out.bitmap = out.dc->Surface();
    out.bk = out.dc->m_s.crBk;
    return out.bitmap != nullptr;
}

} // namespace

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, DWORD rop)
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
    // No mirroring without stretching: a negative extent covers the pixels before the origin.
    int dx = d->DX(x), dy = d->DY(y);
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
    return Transfer(*d, d->DX(x), d->DY(y), cx, cy, s.bitmap, s.bk, srcX, srcY, srcCx, srcCy, op) ? TRUE : FALSE;
}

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
    op.key = s.bitmap->RawOfRgb(RgbFromColorref(key)) & RawMask(s.bitmap);
    if (s.bitmap->m_nBpp == 32)
        op.key = RgbFromColorref(key);
    return Transfer(*d, d->DX(x), d->DY(y), cx, cy, s.bitmap, s.bk, s.dc->DX(srcX), s.dc->DY(srcY), srcCx, srcCy, op)
        ? TRUE
        : FALSE;
}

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
    reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biHeight = h.biHeight < 0 ? -lines : lines;
    auto view = DibView(reinterpret_cast<const BITMAPINFO*>(info.data()), usage, hdc, bits);
    if (!view)
        return 0;
    // Scan s is in the buffer when startScan <= s < startScan + lines; bottom-up scans count from the bottom row.
    int top = fullHeight - srcY - static_cast<int>(cy); // top row of the source rectangle, top first
    int viewTop = h.biHeight < 0 ? static_cast<int>(startScan) : fullHeight - static_cast<int>(startScan) - lines;
    int rowsInView = 0;
    for (int r = 0; r < static_cast<int>(cy); ++r) {
        int row = top + r;
        if (row >= viewTop && row < viewTop + lines)
            ++rowsInView;
    }
    Op op;
    Transfer(*d, d->DX(x), d->DY(y), static_cast<int>(cx), static_cast<int>(cy), view.get(), 0, srcX, top - viewTop,
        static_cast<int>(cx), static_cast<int>(cy), op);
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
    return srcCy < 0 ? -srcCy : srcCy;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    auto d = LookupDC(hdc);
    if (!d || !d->Surface())
        return CLR_INVALID;
    int dx = d->DX(x), dy = d->DY(y);
    const Bitmap* b = d->Surface();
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
    COLORREF result = static_cast<COLORREF>(-1);
    uint32_t raw = b->RawOfRgb(RgbFromColorref(colour));
    d->ForEachVisible(RECT { dx, dy, dx + 1, dy + 1 }, [&](const RECT&) {
        b->PutRaw(dx, dy, raw);
        result = ColorrefFromRgb(b->RgbOfRaw(raw));
    });
    return result;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF colour)
{
    return SetPixel(hdc, x, y, colour) != static_cast<COLORREF>(-1) ? TRUE : FALSE;
}
