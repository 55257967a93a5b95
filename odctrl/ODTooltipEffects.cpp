// The tooltip's backgrounds: solid, band gradients, noisy patterns rendered into an 8-bit
// surface, or the tool's own picture.
#include "odctrl/ODTooltip.h"

#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The mask keeps rand() to 15 bits whatever RAND_MAX is, giving the 0..32767 range that Noise()
// promises.
int DefaultNoise() { return std::rand() & 0x7FFF; }
// Shared by all tooltips. SetNoiseSource replaces null with DefaultNoise, so Noise() can call
// through it unchecked.
int (*g_pfnNoise)() = &DefaultNoise;

// Bends a 0..255 position into an S-curve offset around zero: 0 gives -125, 255 gives 128, and 102
// to 152 all give 0, so the middle of a pattern stays flat.
int Cube(int t)
{
    const int d = t - 127;
    return ((d * d * d) / 128) / 128;
}

void FillSolid(HDC hdc, const RECT& rc, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(hdc, &rc, b);
    DeleteObject(b);
}

} // namespace

void CODTooltip::SetNoiseSource(int (*source)()) { g_pfnNoise = source ? source : &DefaultNoise; }

// Clamped because RenderEffect derives its divisors from 32767; a larger value from a replacement
// source would spread the noise past its planned width.
int CODTooltip::Noise() { return std::clamp(g_pfnNoise(), 0, 32767); }

// Paints up to 64 solid bands. Band i lies i/64 of the way between the colours, so the last one
// stops just short of the end colour: a channel running from 0 to 255 ends at 251.
void CODTooltip::FillGradient(CDC* dc, RECT rect, COLORREF from, COLORREF to, BOOL horizontal)
{
    if (!dc)
        return;
    const int start = horizontal ? rect.left : rect.top;
    const int extent = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
    auto channel = [](int f, int t, int i) { return (64 * f + i * (t - f)) / 64; };
    for (int i = 0; i < 64; ++i) {
        // Both edges use the same formula, so one band ends where the next starts and rounding
        // leaves no gap: an extent of 100 gives 0-1, 1-3, 3-4 and so on.
        const int a = start + static_cast<int>(static_cast<int64_t>(extent) * i / 64);
        const int b = start + static_cast<int>(static_cast<int64_t>(extent) * (i + 1) / 64);
        // An extent below 64 pixels rounds some bands to zero width.
        if (a == b)
            continue;
        RECT band = rect;
        if (horizontal) {
            band.left = a;
            band.right = b;
        } else {
            band.top = a;
            band.bottom = b;
        }
        FillSolid(dc->m_hDC, band,
            RGB(channel(GetRValue(from), GetRValue(to), i), channel(GetGValue(from), GetGValue(to), i),
                channel(GetBValue(from), GetBValue(to), i)));
    }
}

// A tool's own picture wins over the effect number, which then merely selects tiling, plain copy
// or stretching. The picture copies and the rendered surface are placed at 0,0 and take no offset
// from the rectangle.
void CODTooltip::DrawBackground(CDC* dc, const RECT& rect)
{
    if (!dc)
        return;
    const HDC hdc = dc->m_hDC;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int effect = m_curTool.nEffect;
    if (HBITMAP bmp = m_curTool.hBkBitmap) {
        if (effect == 18) {
            HBRUSH brush = CreatePatternBrush(bmp);
            FillRect(hdc, &rect, brush);
            // Deleting a pattern brush leaves its bitmap alive, so the tool keeps its picture.
            DeleteObject(brush);
            return;
        }
        BITMAP bm {};
        GetObject(bmp, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, bmp);
        if (effect == 16) {
            BitBlt(hdc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        } else {
            SetStretchBltMode(hdc, COLORONCOLOR);
            StretchBlt(hdc, 0, 0, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        }
        // The bitmap must leave the memory DC before that DC goes, since a bitmap can be selected
        // into one DC at a time.
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    const COLORREF c17 = m_crColors[COLOR_BK_BEGIN], c18 = m_crColors[COLOR_BK_MID], c19 = m_crColors[COLOR_BK_END];
    // The halves share one edge, so an odd size loses no pixel: a width of 101 splits into 50 and
    // 51. Effects 3 to 6 use them.
    RECT first = rect, second = rect;
    const bool across = effect == 3 || effect == 5;
    if (across)
        first.right = second.left = rect.left + w / 2;
    else
        first.bottom = second.top = rect.top + h / 2;
    switch (effect) {
    case 1:
    case 2:
        FillGradient(dc, rect, c17, c19, effect == 1);
        break;
    case 3:
    case 4:
        FillGradient(dc, first, c17, c19, across);
        FillGradient(dc, second, c19, c17, across);
        break;
    case 5:
    case 6:
        FillGradient(dc, first, c17, c18, across);
        FillGradient(dc, second, c18, c19, across);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        // Copies what RenderEffect drew earlier, so that call has to come first, with the same
        // effect and size.
        m_dibEffect.Draw(hdc, 0, 0);
        break;
    default:
        FillSolid(hdc, rect, c17);
        break;
    }
}

// Fills an 8-bit surface in two stages: a 256-colour palette running from end through middle to
// begin colour, then a pattern of palette indexes with noise added. Nothing is drawn on screen
// here; DrawBackground copies the result.
void CODTooltip::RenderEffect(RECT rect, int effect, BYTE granularity, BYTE blendPercent, COLORREF blendColour)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w < 1 || h < 1 || !m_dibEffect.Create(w, h, 8))
        return;
    const COLORREF B = m_curTool.crBegin, M = m_curTool.crMid, E = m_curTool.crEnd;
    auto mix = [](int a, int b, int k) { return static_cast<BYTE>((a * (128 - k) + b * k) / 128); };
    // Index 0 is exactly the end colour and 255 exactly the begin colour; the k - 127 in the upper
    // half makes the last weight 128 of 128.
    for (int k = 0; k < 256; ++k) {
        if (k < 128)
            m_dibEffect.SetPaletteIndex(static_cast<BYTE>(k), mix(GetRValue(E), GetRValue(M), k),
                mix(GetGValue(E), GetGValue(M), k), mix(GetBValue(E), GetBValue(M), k));
        else
            m_dibEffect.SetPaletteIndex(static_cast<BYTE>(k), mix(GetRValue(M), GetRValue(B), k - 127),
                mix(GetGValue(M), GetGValue(B), k - 127), mix(GetBValue(M), GetBValue(B), k - 127));
    }
    m_dibEffect.BlendPalette(blendColour, blendPercent);

    const int g = granularity;
    // Makes N() run from 0 to about twice the granularity: 10 gives a divisor of 1638 and noise of
    // 0..20. The max avoids dividing by zero at granularity 0.
    const int D = 32767 / std::max(2 * g, 1);
    auto N = [D]() { return Noise() / D; };
    BYTE* bits = m_dibEffect.GetBits();
    const int stride = m_dibEffect.GetStride();
    auto px = [&](int x, int r) -> BYTE& { return bits[static_cast<size_t>(r) * stride + x]; };
    // The cast keeps the low eight bits, so a sum outside 0..255 wraps to the other end of the
    // palette instead of stopping there.
    auto each = [&](auto f) {
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                px(x, r) = static_cast<BYTE>(f(x, r));
    };
    // Positions along the surface scaled to 0..255, in 64 bits so that wide surfaces cannot overflow.
    auto across = [w](int x) { return static_cast<int>(255LL * (w - x) / w); };
    auto up = [h](int r) { return static_cast<int>(255LL * r / h); };
    auto ramp = [](int a, int num, int den) { return static_cast<int>(static_cast<int64_t>(a) * num / den); };

    switch (effect) {
    case 7:
        each([&](int, int) { return 128 - g + N(); });
        break;
    case 8: {
        // Two ramps plus noise share the 255 steps: granularity 20 gives 107 for each ramp, and
        // 107 + 107 + 40 is 254.
        const int a = (255 - 2 * g) / 2;
        each([&](int x, int r) { return ramp(a, w - x, w) + ramp(a, r, h) + N(); });
        break;
    }
    case 9: {
        const int b = 255 - 2 * g;
        each([&](int, int r) { return ramp(b, r, h) + N(); });
        break;
    }
    case 10: {
        const int b = 255 - 2 * g;
        each([&](int x, int) { return ramp(b, w - x, w) + N(); });
        break;
    }
    case 11:
        each([&](int, int r) { return 128 + Cube(up(r)) * (128 - g) / 128 + N() - g; });
        break;
    case 12:
        each([&](int x, int) { return 128 + Cube(across(x)) * (128 - g) / 128 + N() - g; });
        break;
    case 13:
        each([&](int x, int r) {
            int v = 128 + (Cube(across(x)) + Cube(up(r))) * (128 - g) / 128;
            // The two curves can add up to far more than the palette holds, so the sum is cut to
            // leave room for noise. Taking min and max keeps the bounds in order, as clamp
            // requires, when the granularity exceeds 127.
            v = std::clamp(v, std::min(g, 255 - g), std::max(g, 255 - g));
            return v + N() - g;
        });
        break;
    case 14: {
        each([&](int, int r) { return 128 + Cube(up(r)) * (64 - g) * 2 / 128 + N() - g; });
        // Width of the shaded side edges. Below 6 pixels it is 0, which would be a divisor further
        // down, so the plain vertical pattern stays.
        const int s = std::min(w / 6, 16);
        if (s == 0)
            break;
        const int hh = h / 2, hw = w / 2;
        const int64_t q = static_cast<int64_t>(h) * h / 4;
        for (int r = 0; r < h; ++r) {
            // A parabola that bows the edges inward at mid-height. For 120 by 40, s is 16: row 0
            // gives L = 60, the full half width, and row 20 gives 44, so shading starts 16 pixels
            // in. A height of 1 makes q zero.
            const int64_t p = q ? s * static_cast<int64_t>(r - hh) * (r - hh) / q : 0;
            const int64_t L = p - s + hw;
            for (int x = 0; x < w; ++x) {
                const int d = x - hw;
                int v = px(x, r);
                if (d > L)
                    v = 128 * (w - x) / s + g;
                if (L + d < 0)
                    v = (255 - g) - 128 * x / s;
                px(x, r) = static_cast<BYTE>(v + N() - g);
            }
        }
        break;
    }
    case 15: {
        // The last pass reads these pixels back and adds to them, so they need a known start.
        m_dibEffect.Clear(0);
        const int sx = 32767 / w, sy = 32767 / h, sm = 32767 / std::min(w, h);
        // A side longer than 32767 makes its divisor zero; the streaks are then left out and the
        // ramps still drawn.
        if (sx > 0 && sy > 0 && sm > 0)
            for (int k = 0; k < 200; ++k) {
                const int x0 = Noise() / sx;
                const int y0 = Noise() / sy;
                const int n = (Noise() / sm) / 2;
                const BYTE v = static_cast<BYTE>(Noise() / 819);
                for (int i = 0; i < n; ++i) {
                    if (x0 - i > 0 && y0 + i < h)
                        m_dibEffect.SetPixelIndex(x0 - i, y0 + i, v);
                    if (x0 + i < w && y0 - i > 0)
                        m_dibEffect.SetPixelIndex(w - x0 + i, y0 - i, v);
                }
            }
        // Starting from 215 leaves room for the streak indexes, which reach 40.
        const int a = (215 - 2 * g) / 2;
        each([&](int x, int r) { return px(x, r) + ramp(a, w - x, w) + ramp(a, r, h) + N() - g; });
        break;
    }
    default:
        break;
    }
}
