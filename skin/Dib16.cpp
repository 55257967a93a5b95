/*
 * Keeps a 16-bit image in its own memory and copies, blends, tints and draws it, into another such
 * image or onto a GDI device context. Create allocates the pixels together with the header GDI
 * needs. The blits pass through PrepareBlit and ClipRects, which turn a source rectangle and a
 * target point into coordinates that can be indexed directly. Offset and clip rectangle are taken
 * from the object whose method runs: the target in a blit, the image itself in Draw. The image
 * list cuts cells from one strip and builds tinted or keyed ones in a temporary image.
 */
#include "skin/Dib16.h"

#include "host/gdi/blit.h"
#include "host/gdi/rowcopy.h"
#include "skin/GdiHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kMaxPixelBytes = int64_t(256) << 20;
// BI_BITFIELDS needs three DWORD masks right after the 40-byte header: 40 + 12 = 52.
constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD);
static_assert(kHeaderBytes == 52);

// The top bits are repeated in the low ones so that full intensity stays full: red 31 gives 248 |
// 7 = 255, where a bare shift stops at 248. ToRGB565 drops these low bits again, so a value
// survives the round trip.
inline COLORREF Expand565(WORD p)
{
    int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return RGB(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}

inline RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r;
    if (!IntersectRect(&r, &a, &b))
        SetRectEmpty(&r);
    return r;
}

inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// One channel blended alone: D + floor((S - D) * a / 256).
inline int Single(int d, int s, int a) { return d + (((s - d) * a) >> 8); }
// One channel in the biased pair form: D + ((S - D + 64) * a >> 8) - (a >> 2).
inline int Pair(int d, int s, int a) { return d + (((s - d + 64) * a) >> 8) - (a >> 2); }

// Runs F on each channel at its own width. The two roundings can differ by one step: d = 10, s =
// 20, a = 150 gives 10 + (1500 >> 8) = 15 with Single, but 10 + (11100 >> 8) - 37 = 16 with Pair.
template <int (*F)(int, int, int)> inline WORD Mix(WORD d, WORD s, int a)
{
    int r = F((d >> 11) & 31, (s >> 11) & 31, a) & 31;
    int g = F((d >> 5) & 63, (s >> 5) & 63, a) & 63;
    int b = F(d & 31, s & 31, a) & 31;
    return static_cast<WORD>(r << 11 | g << 5 | b);
}

// Two adjacent pixels as one 32-bit word, low half first.
inline uint32_t MixPairWord(uint32_t d, uint32_t s, int a)
{
    WORD lo = Mix<Pair>(static_cast<WORD>(d), static_cast<WORD>(s), a);
    WORD hi = Mix<Pair>(static_cast<WORD>(d >> 16), static_cast<WORD>(s >> 16), a);
    return uint32_t(lo) | (uint32_t(hi) << 16);
}

// Widens a 5- or 6-bit mask channel to 0..255 and fills the low bits in the upper half alone: with
// 5 bits, 15 becomes 120, 16 becomes 128 + 7 = 135 and 31 becomes 255.
inline int Weight(int v, int bits)
{
    int half = 1 << (bits - 1);
    int w = v << (8 - bits);
    return v >= half ? w + ((1 << (8 - bits)) - 1) : w;
}

} // namespace

CDib16::CDib16()
    : m_nWidth(0)
    , m_nHeight(0)
    , m_nStride(0)
    , m_pBits(nullptr)
    , m_pbmi(nullptr)
    , m_rcClip { 0, 0, 0, 0 }
    , m_nOffsetX(0)
    , m_nOffsetY(0)
    , m_crKey(0)
    , m_nKeyMode(0)
{
}

CDib16::~CDib16() { Destroy(); }

// The old image goes first, so after a failure the object is empty, not unchanged. The colour key
// goes with it and must be set again; offset and clip rectangle stay. The new pixels have no
// defined values until something is drawn into them.
BOOL CDib16::Create(int cx, int cy)
{
    Destroy();
    if (cx < 1 || cy < 1)
        return FALSE;
    // Rows are padded to four bytes as GDI expects: 3 pixels take 6 bytes and get 8. In 64 bits
    // neither this nor the product with cy can overflow.
    int64_t stride = (2 * int64_t(cx) + 3) & ~int64_t(3);
    if (stride * cy > kMaxPixelBytes)
        return FALSE;
    auto* header = reinterpret_cast<BITMAPINFO*>(new (std::nothrow) BYTE[kHeaderBytes]());
    WORD* bits = new (std::nothrow) WORD[static_cast<size_t>(stride * cy / 2)];
    if (!header || !bits) {
        delete[] reinterpret_cast<BYTE*>(header);
        delete[] bits;
        return FALSE;
    }
    BITMAPINFOHEADER& h = header->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = cx;
    // A negative height makes the DIB top-down, so Row(0) is the top row for GDI too.
    h.biHeight = -cy;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    h.biSizeImage = static_cast<DWORD>(stride * cy);
    h.biClrUsed = 3;
    const DWORD masks[3] = { 0xF800, 0x07E0, 0x001F };
    std::memcpy(reinterpret_cast<BYTE*>(header) + sizeof(BITMAPINFOHEADER), masks, sizeof(masks));
    m_pbmi = header;
    m_pBits = bits;
    m_nWidth = cx;
    m_nHeight = cy;
    m_nStride = static_cast<int>(stride);
    return TRUE;
}

void CDib16::Destroy()
{
    delete[] m_pBits;
    delete[] reinterpret_cast<BYTE*>(m_pbmi);
    m_pBits = nullptr;
    m_pbmi = nullptr;
    m_nWidth = m_nHeight = m_nStride = 0;
    m_crKey = 0;
    m_nKeyMode = 0;
}

void CDib16::SetColorKey(COLORREF key)
{
    m_nKeyMode = 1;
    m_crKey = key;
}

// Stores no colour: pixel (0, 0) is read when the key is used, so drawing over that pixel changes
// the key. SetColorKeyAt, in contrast, fixes the colour the pixel has at the call.
void CDib16::SetColorKeyTopLeft() { m_nKeyMode = 2; }

void CDib16::SetColorKeyAt(int x, int y)
{
    if (m_pBits && x >= 0 && x < m_nWidth && y >= 0 && y < m_nHeight)
        SetColorKey(GetPixel(x, y));
}

BOOL CDib16::GetColorKey(COLORREF* out) const
{
    if (m_nKeyMode == 0)
        return FALSE;
    if (out)
        *out = m_nKeyMode == 1 ? m_crKey : GetPixel(0, 0);
    return TRUE;
}

COLORREF CDib16::GetPixel(int x, int y) const
{
    if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    return Expand565(Row(y)[x]);
}

WORD CDib16::GetPixel565(int x, int y) const
{
    if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    return Row(y)[x];
}

WORD CDib16::ToRGB565(COLORREF c)
{
    return static_cast<WORD>((GetRValue(c) >> 3) << 11 | (GetGValue(c) >> 2) << 5 | (GetBValue(c) >> 3));
}

bool CDib16::Key565(WORD* key) const
{
    if (m_nKeyMode == 1)
        *key = ToRGB565(m_crKey);
    else if (m_nKeyMode == 2)
        *key = m_pBits ? Row(0)[0] : 0;
    else
        return false;
    return true;
}

// Clips to the source image, the destination and m_rcClip, and carries the cuts over to the other
// rectangle so that pixels stay paired. Example without an offset: src -2..8 in a source 8 wide, x
// = 5, destination 10 wide. S1 is 0..8, D becomes 7..15, D1 is 7..10 and S1 ends as 0..3. The
// results are written on success alone; on FALSE the arguments are as they came.
BOOL CDib16::ClipRects(RECT* src, int srcW, int srcH, int* x, int* y, int dstW, int dstH) const
{
    if (!src || !x || !y)
        return FALSE;
    RECT S = *src;
    RECT D { *x, *y, *x + (S.right - S.left), *y + (S.bottom - S.top) };
    OffsetRect(&D, m_nOffsetX, m_nOffsetY);
    const RECT srcBounds { 0, 0, srcW, srcH };
    const RECT dstBounds { 0, 0, dstW, dstH };
    RECT S1 = Intersect(S, srcBounds);
    if (Empty(S1))
        return FALSE;
    if (Empty(Intersect(D, dstBounds)))
        return FALSE;
    D.left += S1.left - S.left;
    D.top += S1.top - S.top;
    D.right += S1.right - S.right;
    D.bottom += S1.bottom - S.bottom;
    RECT D1 = Intersect(D, dstBounds);
    if (Empty(D1))
        return FALSE;
    // An empty m_rcClip means no clipping. The rectangle is in destination coordinates with the
    // draw offset already added.
    if (!Empty(m_rcClip)) {
        D1 = Intersect(D1, m_rcClip);
        if (Empty(D1))
            return FALSE;
    }
    S1.left += D1.left - D.left;
    S1.top += D1.top - D.top;
    S1.right += D1.right - D.right;
    S1.bottom += D1.bottom - D.bottom;
    S1 = Intersect(S1, srcBounds);
    if (Empty(S1))
        return FALSE;
    *src = S1;
    *x = D1.left;
    *y = D1.top;
    return TRUE;
}

// The return value says whether to draw, and *result what the caller returns if not: FALSE when an
// image is missing, TRUE when the area is clipped away, as drawing nothing is a success.
bool CDib16::PrepareBlit(const CDib16* src, const RECT* srcRect, int* x, int* y, RECT* s, BOOL* result) const
{
    if (!src || !src->m_pBits || !m_pBits) {
        *result = FALSE;
        return false;
    }
    *s = srcRect ? *srcRect : RECT { 0, 0, src->m_nWidth, src->m_nHeight };
    if (!ClipRects(s, src->m_nWidth, src->m_nHeight, x, y, m_nWidth, m_nHeight)) {
        *result = TRUE;
        return false;
    }
    return true;
}

BOOL CDib16::Blt(const CDib16* src, const RECT* srcRect, int x, int y)
{
    RECT s;
    BOOL result;
    if (!PrepareBlit(src, srcRect, &x, &y, &s, &result))
        return result;
    size_t bytes = size_t(s.right - s.left) * 2;
    for (int r = 0; r < s.bottom - s.top; ++r)
        host::CopyRow(Row(y + r) + x, src->Row(s.top + r) + s.left, bytes);
    return TRUE;
}

BOOL CDib16::BltKeyed(const CDib16* src, const RECT* srcRect, int x, int y)
{
    WORD key = 0;
    // The key is the source's, not this image's. Without one this is a plain copy; a null source
    // goes the same way and gets its FALSE from Blt.
    if (!src || !src->Key565(&key))
        return Blt(src, srcRect, x, y);
    RECT s;
    BOOL result;
    if (!PrepareBlit(src, srcRect, &x, &y, &s, &result))
        return result;
    size_t w = size_t(s.right - s.left);
    for (int r = 0; r < s.bottom - s.top; ++r) {
        const WORD* in = src->Row(s.top + r) + s.left;
        WORD* out = Row(y + r) + x;
        // The host routine takes copies between two images. Within one image the pixels go one at
        // a time from left to right, so in an overlap a later read sees what an earlier step
        // wrote.
        if (src != this) {
            host::CopyRowKeyed16(out, in, w, key);
            continue;
        }
        for (size_t i = 0; i < w; ++i) {
            WORD v = in[i];
            out[i] = v != key ? v : out[i];
        }
    }
    return TRUE;
}

BOOL CDib16::AlphaBlt(const CDib16* src, const RECT* srcRect, int x, int y, BYTE alpha)
{
    RECT s;
    BOOL result;
    if (!PrepareBlit(src, srcRect, &x, &y, &s, &result))
        return result;
    int w = s.right - s.left;
    for (int r = 0; r < s.bottom - s.top; ++r) {
        const WORD* in = src->Row(s.top + r) + s.left;
        WORD* out = Row(y + r) + x;
        int i = 0;
        // Pairs are counted from the clipped left edge. With width 5, columns 0 to 3 take the pair
        // rounding and column 4 takes Single, so clipping can change how a pixel is rounded.
        for (; i + 1 < w; i += 2) {
            uint32_t d = uint32_t(out[i]) | (uint32_t(out[i + 1]) << 16);
            uint32_t sv = uint32_t(in[i]) | (uint32_t(in[i + 1]) << 16);
            uint32_t m = MixPairWord(d, sv, alpha);
            out[i] = static_cast<WORD>(m);
            out[i + 1] = static_cast<WORD>(m >> 16);
        }
        if (i < w)
            out[i] = Mix<Single>(out[i], in[i], alpha);
    }
    return TRUE;
}

BOOL CDib16::MaskBlend(const CDib16* weights, const CDib16* src, const RECT* srcRect, int x, int y)
{
    if (!weights || !weights->m_pBits)
        return FALSE;
    RECT s;
    BOOL result;
    if (!PrepareBlit(src, srcRect, &x, &y, &s, &result))
        return result;
    // The weights are read at the source coordinates: only where the weight image has pixels.
    RECT inWeights = Intersect(s, RECT { 0, 0, weights->m_nWidth, weights->m_nHeight });
    if (Empty(inWeights))
        return TRUE;
    // The destination moves by what the weight image cut off at the left and top, or the source
    // would land shifted.
    x += inWeights.left - s.left;
    y += inWeights.top - s.top;
    s = inWeights;
    int w = s.right - s.left;
    for (int r = 0; r < s.bottom - s.top; ++r) {
        const WORD* in = src->Row(s.top + r) + s.left;
        const WORD* wt = weights->Row(s.top + r) + s.left;
        WORD* out = Row(y + r) + x;
        for (int i = 0; i < w; ++i) {
            WORD d = out[i], sv = in[i], m = wt[i];
            int wr = Weight((m >> 11) & 31, 5), wg = Weight((m >> 5) & 63, 6), wb = Weight(m & 31, 5);
            // Single stays between d and s for weights 0 to 255, so the channels are joined
            // without masking. Weight 255 takes 0 towards 31 as far as 7905 >> 8 = 30, and takes
            // 31 down to 0.
            int cr = Single((d >> 11) & 31, (sv >> 11) & 31, wr);
            int cg = Single((d >> 5) & 63, (sv >> 5) & 63, wg);
            int cb = Single(d & 31, sv & 31, wb);
            out[i] = static_cast<WORD>(cr << 11 | cg << 5 | cb);
        }
    }
    return TRUE;
}

void CDib16::FillRect(int x, int y, int cx, int cy, WORD color565)
{
    if (!m_pBits)
        return;
    x += m_nOffsetX;
    y += m_nOffsetY;
    // The draw offset is in x and y by now; m_rcClip is not used here. What lies above or left of
    // the image comes off the size: x = -3 with cx = 10 leaves x = 0 and cx = 7.
    if (y < 0) {
        cy += y;
        y = 0;
    }
    if (x < 0) {
        cx += x;
        x = 0;
    }
    cy = std::min(cy, m_nHeight - y);
    cx = std::min(cx, m_nWidth - x);
    if (cx <= 0 || cy <= 0)
        return;
    for (int r = 0; r < cy; ++r)
        std::fill_n(Row(y + r) + x, cx, color565);
}

// Mixes one colour over the area; alpha 0 changes nothing. The rectangle is in image coordinates,
// and offset and clip rectangle play no part. On an image without a key skipKey has no effect.
BOOL CDib16::Blend(COLORREF color, const RECT* rect, BYTE alpha, BOOL skipKey)
{
    if (!m_pBits)
        return FALSE;
    RECT whole { 0, 0, m_nWidth, m_nHeight };
    RECT area = rect ? Intersect(*rect, whole) : whole;
    if (Empty(area))
        return TRUE;
    WORD c = ToRGB565(color);
    WORD key = 0;
    bool protect = skipKey && Key565(&key);
    int w = area.right - area.left;
    for (int y = area.top; y < area.bottom; ++y) {
        WORD* p = Row(y) + area.left;
        int i = 0;
        for (; i + 1 < w; i += 2) {
            // A pair with one key pixel is split: the other pixel takes the single rounding, and
            // the key pixel keeps its exact value so that it still matches the key later.
            bool k0 = protect && p[i] == key, k1 = protect && p[i + 1] == key;
            if (!k0 && !k1) {
                uint32_t d = uint32_t(p[i]) | (uint32_t(p[i + 1]) << 16);
                uint32_t m = MixPairWord(d, uint32_t(c) | (uint32_t(c) << 16), alpha);
                p[i] = static_cast<WORD>(m);
                p[i + 1] = static_cast<WORD>(m >> 16);
            } else if (!k0) {
                p[i] = Mix<Single>(p[i], c, alpha);
            } else if (!k1) {
                p[i + 1] = Mix<Single>(p[i + 1], c, alpha);
            }
        }
        if (i < w && !(protect && p[i] == key))
            p[i] = Mix<Single>(p[i], c, alpha);
    }
    return TRUE;
}

BOOL CDib16::Draw(HDC hdc, const RECT* srcRect, int x, int y)
{
    if (!m_pBits)
        return FALSE;
    RECT s = srcRect ? *srcRect : RECT { 0, 0, m_nWidth, m_nHeight };
    // The device's size is not asked for: the bound of 65535 leaves the right and bottom edges to
    // GDI, while negative positions are cut here. Nothing left to draw counts as success.
    if (!ClipRects(&s, m_nWidth, m_nHeight, &x, &y, 65535, 65535))
        return TRUE;
    int h = s.bottom - s.top;
    // The source row is counted from the bottom: with height 100 and s.bottom 30 it is 70.
    int rows = SetDIBitsToDevice(hdc, x, y, static_cast<DWORD>(s.right - s.left), static_cast<DWORD>(h), s.left,
        m_nHeight - s.bottom, 0, static_cast<UINT>(m_nHeight), m_pBits, m_pbmi, DIB_RGB_COLORS);
    return rows == h ? TRUE : FALSE;
}

WORD CDib16::DeviceKey565(const RECT& s) const
{
    WORD key = 0;
    Key565(&key);
    if (m_nKeyMode != 1)
        return key;
    // The colour nearest to the key as a device of full colour shows it, searched in the drawn
    // area: the key's own value when it is there and shows as the key exactly.
    const int w = s.right - s.left;
    if (Expand565(key) == m_crKey) {
        for (int r = s.top; r < s.bottom; ++r) {
            const WORD* row = Row(r) + s.left;
            if (std::find(row, row + w, key) != row + w)
                return key;
        }
    }
    int64_t best = -1;
    for (int r = s.top; r < s.bottom; ++r) {
        const WORD* row = Row(r) + s.left;
        for (int c = 0; c < w; ++c) {
            // The distance is taken between whole COLORREF numbers, so a step of one in blue
            // counts 65536, in green 256 and in red 1. On a tie the first pixel in row order
            // stays. As best starts at -1, some value of the area is chosen even when none is
            // close to the key.
            const int64_t dist = std::llabs(int64_t(Expand565(row[c])) - int64_t(m_crKey));
            if (best < 0 || dist < best) {
                best = dist;
                key = row[c];
            }
        }
    }
    return key;
}

BOOL CDib16::DrawTransparent(HDC hdc, const RECT* srcRect, int x, int y)
{
    if (m_nKeyMode == 0)
        return Draw(hdc, srcRect, x, y);
    if (!m_pBits)
        return FALSE;
    RECT s = srcRect ? *srcRect : RECT { 0, 0, m_nWidth, m_nHeight };
    // ClipRects changes the point it is given. The copies keep x and y as they came for
    // DrawTransparentMasked, which clips again and would otherwise add the offset twice.
    int dx = x, dy = y;
    if (!ClipRects(&s, m_nWidth, m_nHeight, &dx, &dy, 65535, 65535))
        return TRUE;
    // On a device that keeps every 16-bit colour apart the mask method leaves out exactly the
    // pixels of the key as the device shows it: one keyed transfer does the same.
    if (GetDeviceCaps(hdc, BITSPIXEL) != 16
        && host::gdi::TransparentBits565(hdc, dx, dy, s.right - s.left, s.bottom - s.top, m_pBits, m_nWidth, m_nHeight,
            m_nStride, s.left, s.top, DeviceKey565(s)))
        return TRUE;
    return DrawTransparentMasked(hdc, srcRect, x, y);
}

BOOL CDib16::DrawTransparentMasked(HDC hdc, const RECT* srcRect, int x, int y)
{
    if (m_nKeyMode == 0)
        return Draw(hdc, srcRect, x, y);
    if (!m_pBits)
        return FALSE;
    RECT s = srcRect ? *srcRect : RECT { 0, 0, m_nWidth, m_nHeight };
    if (!ClipRects(&s, m_nWidth, m_nHeight, &x, &y, 65535, 65535))
        return TRUE;
    int w = s.right - s.left, h = s.bottom - s.top;
    WORD key565 = 0;
    Key565(&key565);
    if (GetDeviceCaps(hdc, BITSPIXEL) == 16) {
        void* bits = nullptr;
        HBITMAP section = CreateDibSection(w, h, 16, &bits);
        if (!section)
            return FALSE;
        HDC mem = CreateCompatibleDC(hdc);
        if (!mem) {
            DeleteObject(section);
            return FALSE;
        }
        HGDIOBJ old = SelectObject(mem, section);
        BitBlt(mem, 0, 0, w, h, hdc, x, y, SRCCOPY);
        // The section is as wide as the clipped area, not the image, so it has its own padded row
        // length.
        int stride = (2 * w + 3) & ~3;
        for (int r = 0; r < h; ++r) {
            WORD* out = reinterpret_cast<WORD*>(static_cast<BYTE*>(bits) + size_t(r) * stride);
            const WORD* in = Row(s.top + r) + s.left;
            for (int i = 0; i < w; ++i)
                if (in[i] != key565)
                    out[i] = in[i];
        }
        BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCCOPY);
        // A bitmap still selected in a DC cannot be deleted, so the old one goes back first.
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(section);
        return TRUE;
    }
    // When a monochrome bitmap is copied to a colour DC, 1 bits take the background colour and 0
    // bits the text colour. White and black are what the AND with the mask needs; the old colours
    // return at the end, on failure too.
    COLORREF oldBk = SetBkColor(hdc, RGB(255, 255, 255));
    COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0));
    BOOL ok = FALSE;
    HDC imageDC = CreateCompatibleDC(hdc);
    HDC maskDC = CreateCompatibleDC(hdc);
    HBITMAP image = CreateCompatibleBitmap(hdc, m_nWidth, m_nHeight);
    // The :: is needed, since inside the class the name finds the member CreateBitmap.
    HBITMAP mask = ::CreateBitmap(m_nWidth, m_nHeight, 1, 1, nullptr);
    if (imageDC && maskDC && image && mask) {
        HGDIOBJ oldImage = SelectObject(imageDC, image);
        HGDIOBJ oldMask = SelectObject(maskDC, mask);
        Draw(imageDC, nullptr, 0, 0);
        COLORREF key;
        // The key is read back from the device bitmap, because the mask is made by comparing
        // device colours, which can differ from the stored ones.
        if (m_nKeyMode == 2) {
            key = ::GetPixel(imageDC, 0, 0);
        } else {
            // The colour nearest to the key as the device shows it, searched in the drawn area.
            key = ::GetPixel(imageDC, s.left, s.top);
            int64_t best = -1;
            for (int r = s.top; r < s.bottom && best != 0; ++r)
                for (int c = s.left; c < s.right; ++c) {
                    COLORREF v = ::GetPixel(imageDC, c, r);
                    int64_t dist = std::llabs(int64_t(v) - int64_t(m_crKey));
                    if (best < 0 || dist < best) {
                        best = dist;
                        key = v;
                        if (dist == 0)
                            break;
                    }
                }
        }
        SetMapMode(imageDC, MM_TEXT);
        SetMapMode(maskDC, MM_TEXT);
        SetBkColor(imageDC, key);
        SetTextColor(imageDC, RGB(0, 0, 0));
        // Copying colour to monochrome sets 1 where a pixel equals the source DC's background
        // colour, here the key. The swapped colours below then make the mask read inverted, so
        // that the AND blackens the key pixels in the image.
        BitBlt(maskDC, 0, 0, m_nWidth, m_nHeight, imageDC, 0, 0, SRCCOPY);
        SetBkColor(imageDC, RGB(0, 0, 0));
        SetTextColor(imageDC, RGB(255, 255, 255));
        BitBlt(imageDC, 0, 0, m_nWidth, m_nHeight, maskDC, 0, 0, SRCAND);
        // The AND blackens the target where the image will show, and the OR puts the image there.
        // Key pixels are white in the mask and black in the image, so the target shows through.
        BitBlt(hdc, x, y, w, h, maskDC, s.left, s.top, SRCAND);
        BitBlt(hdc, x, y, w, h, imageDC, s.left, s.top, SRCPAINT);
        SelectObject(imageDC, oldImage);
        SelectObject(maskDC, oldMask);
        ok = TRUE;
    }
    if (image)
        DeleteObject(image);
    if (mask)
        DeleteObject(mask);
    if (imageDC)
        DeleteDC(imageDC);
    if (maskDC)
        DeleteDC(maskDC);
    SetBkColor(hdc, oldBk);
    SetTextColor(hdc, oldText);
    return ok;
}

// GDI converts the bitmap by drawing it into a section. If its size cannot be read the old image
// stays; a later failure leaves the object empty.
BOOL CDib16::CreateFromBitmap(HBITMAP bitmap)
{
    int cx = 0, cy = 0;
    if (!GetBitmapSize(bitmap, &cx, &cy))
        return FALSE;
    if (!Create(cx, cy))
        return FALSE;
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen) {
        Destroy();
        return FALSE;
    }
    void* bits = nullptr;
    // Made from m_pbmi, so the section has the row order, padding and masks of m_pBits and one
    // memcpy can take it over.
    HBITMAP section = CreateDIBSection(screen, m_pbmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC srcDC = CreateCompatibleDC(screen);
    HDC dstDC = CreateCompatibleDC(screen);
    BOOL ok = FALSE;
    if (section && srcDC && dstDC) {
        HGDIOBJ oldSrc = SelectObject(srcDC, bitmap);
        HGDIOBJ oldDst = SelectObject(dstDC, section);
        if (oldSrc && oldDst && BitBlt(dstDC, 0, 0, cx, cy, srcDC, 0, 0, SRCCOPY)) {
            std::memcpy(m_pBits, bits, size_t(m_nHeight) * m_nStride);
            ok = TRUE;
        }
        SelectObject(srcDC, oldSrc);
        SelectObject(dstDC, oldDst);
    }
    if (srcDC)
        DeleteDC(srcDC);
    if (dstDC)
        DeleteDC(dstDC);
    if (section)
        DeleteObject(section);
    DeleteDC(screen);
    if (!ok)
        Destroy();
    return ok;
}

// Gives a screen-compatible bitmap that the caller owns and must delete, or null without pixels or
// when a GDI object cannot be made.
HBITMAP CDib16::CreateBitmap()
{
    if (!m_pBits)
        return nullptr;
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen)
        return nullptr;
    HBITMAP bmp = CreateCompatibleBitmap(screen, m_nWidth, m_nHeight);
    HDC mem = CreateCompatibleDC(screen);
    if (bmp && mem) {
        HGDIOBJ old = SelectObject(mem, bmp);
        Draw(mem, nullptr, 0, 0);
        SelectObject(mem, old);
    } else if (bmp) {
        DeleteObject(bmp);
        bmp = nullptr;
    }
    if (mem)
        DeleteDC(mem);
    DeleteDC(screen);
    return bmp;
}

// The list owns m_pImage. Cell size and blend colour stay; with the count at 0 Draw refuses.
void CDibImageList::Release()
{
    if (m_pImage) {
        m_pImage->Destroy();
        delete m_pImage;
    }
    m_pImage = nullptr;
    m_dwReserved1 = 0;
    m_dwReserved2 = 0;
    m_nCount = 0;
}

BOOL CDibImageList::Draw(CDC* dc, int cell, int x, int y, UINT flags)
{
    if (!m_pImage || cell < 0 || cell >= m_nCount || !dc)
        return FALSE;
    RECT R { cell * m_nCellWidth, 0, (cell + 1) * m_nCellWidth, m_nCellHeight };
    RECT whole { 0, 0, m_nCellWidth, m_nCellHeight };
    HDC hdc = dc->m_hDC;
    if (flags & 1) {
        int leftX = R.left, rightX = R.right - 1;
        WORD tl = m_pImage->GetPixel565(leftX, 0), tr = m_pImage->GetPixel565(rightX, 0);
        // The top corner whose 16-bit value is nearer to 0x0410 gives the key, by plain
        // difference: left 0x0000 and right 0x0400 are 0x410 and 0x10 away, so the right one wins.
        // A tie takes the left.
        bool useRight = std::abs(int(tr) - 0x0410) < std::abs(int(tl) - 0x0410);
        m_pImage->SetColorKeyAt(useRight ? rightX : leftX, 0);
        CDib16 temp;
        if (!temp.Create(m_nCellWidth, m_nCellHeight))
            return FALSE;
        // Blt copies pixels but not the key, so temp needs its own. It is set before Blend, which
        // then leaves the key pixels alone and the background stays transparent.
        temp.Blt(m_pImage, &R, 0, 0);
        if (useRight)
            temp.SetColorKeyAt(m_nCellWidth - 1, 0);
        else
            temp.SetColorKeyTopLeft();
        // The tint gets 150/256 or 220/256, about 59 or 86 percent. Flag 2 wins when both are set.
        if (flags & 2)
            temp.Blend(m_crBlend, &whole, 150, TRUE);
        else if (flags & 4)
            temp.Blend(m_crBlend, &whole, 220, TRUE);
        return temp.DrawTransparent(hdc, &whole, x, y);
    }
    if (flags & (2 | 4)) {
        CDib16 temp;
        if (!temp.Create(m_nCellWidth, m_nCellHeight))
            return FALSE;
        // Here the tint is the ground and the cell is laid over it with 25/256 or 50/256, so about
        // a tenth or a fifth of the cell shows.
        temp.FillRect(0, 0, m_nCellWidth, m_nCellHeight, CDib16::ToRGB565(m_crBlend));
        temp.AlphaBlt(m_pImage, &R, 0, 0, (flags & 2) ? 25 : 50);
        return temp.Draw(hdc, &whole, x, y);
    }
    return m_pImage->Draw(hdc, &R, x, y);
}
