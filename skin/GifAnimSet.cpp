/*
 * Turns GIF data into a list of animations whose pixels stay 8-bit indices with 16-bit palettes,
 * and composes them on demand. Loading runs from LoadFile through LoadMemory to AddAnimation,
 * which takes every frame over from the decoder. Drawing then has two paths that share
 * ComposeStep: RenderFrames plays against the tick count on the animation's own work surface,
 * while CreateFrameBitmap replays up to a given frame and keeps some results for later calls. Both
 * leave their state in the work surface, nCurrent and dwLastTick. Methods take the lock and call
 * others that take it again, so it has to be recursive.
 */
#include "skin/GifAnimSet.h"

#include "host/base/time.h"
#include "host/sys/file.h"
#include "skin/GdiHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPaletteEntries = 256;

// The stride counts bytes, not pixels, so the step is made on a byte pointer. y must already be
// clipped to zero or more, because it is converted to an unsigned type.
inline WORD* RowOf(WORD* base, int strideBytes, long long y)
{
    return reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(base) + static_cast<size_t>(y) * strideBytes);
}

// Palette entries and the background colour go through the same conversion, which lets KeyOf
// compare them as plain 16-bit values.
inline WORD From888(BYTE r, BYTE g, BYTE b) { return CDib16::ToRGB565(RGB(r, g, b)); }

// A frame that can be read: its rows lie inside the pixel block the library gave.
bool Drawable(const GifRawFrame& raw)
{
    return raw.pPixels && raw.nWidth > 0 && raw.nHeight > 0 && raw.nStride >= raw.nWidth;
}

// Every pixel of the work surface at (ox, oy) in the output, except the key when it is used.
void CopyOut(const GifAnim* anim, WORD key, bool keyUsed, const WORD* work, int workStride, WORD* out, int outStride,
    int outW, int outH, int ox, int oy)
{
    // Clips in the work surface's coordinates. With ox = -3, outW = 10 and nWidth = 20, c0 is 3
    // and c1 is 13, so ten pixels starting at source column 3 land at output column 0. The sums
    // are 64-bit so that large offsets don't overflow.
    const long long c0 = std::max(0LL, -static_cast<long long>(ox));
    const long long c1 = std::min<long long>(anim->nWidth, static_cast<long long>(outW) - ox);
    const long long r0 = std::max(0LL, -static_cast<long long>(oy));
    const long long r1 = std::min<long long>(anim->nHeight, static_cast<long long>(outH) - oy);
    if (c0 >= c1 || r0 >= r1)
        return;
    for (long long r = r0; r < r1; ++r) {
        const WORD* src = RowOf(const_cast<WORD*>(work), workStride, r) + c0;
        WORD* dst = RowOf(out, outStride, r + oy) + ox + c0;
        const size_t n = static_cast<size_t>(c1 - c0);
        if (!keyUsed) {
            std::memcpy(dst, src, n * sizeof(WORD));
            continue;
        }
        for (size_t i = 0; i < n; ++i)
            if (src[i] != key)
                dst[i] = src[i];
    }
}

void FillArea(WORD* bits, int strideBytes, int width, int height, long long x, long long y, long long cx, long long cy,
    WORD colour)
{
    const long long x0 = std::max(0LL, x), y0 = std::max(0LL, y);
    const long long x1 = std::min<long long>(width, x + cx), y1 = std::min<long long>(height, y + cy);
    for (long long r = y0; r < y1; ++r)
        std::fill(RowOf(bits, strideBytes, r) + x0, RowOf(bits, strideBytes, r) + x1, colour);
}

} // namespace

// The pointer list frees only its array, so the animations themselves have to be released here.
CGifAnimSet::~CGifAnimSet() { RemoveAll(); }

// The old content goes first, so a failed load leaves the set empty. The size is checked before
// the buffer is allocated, and a short read counts as failure.
BOOL CGifAnimSet::LoadFile(LPCSTR path, int flag)
{
    CSingleLock lock(&m_cs, TRUE);
    RemoveAll();
    HANDLE file
        = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    const DWORD size = GetFileSize(file, nullptr);
    std::vector<BYTE> buffer;
    bool ok = size != INVALID_FILE_SIZE && size > 0 && size <= host::codec::kMaxBytes;
    if (ok) {
        try {
            buffer.resize(size);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    DWORD read = 0;
    ok = ok && ReadFile(file, buffer.data(), size, &read, nullptr) && read == size;
    CloseHandle(file);
    return ok ? LoadMemory(buffer.data(), static_cast<int>(size), flag) : FALSE;
}

// SetSize empties the set, so it has to run before AddAnimation. The set takes the size of the
// GIF's logical screen, with the animation at its origin. AddAnimation fetches the frames while
// the handle is open, and they belong to the set once it is closed.
BOOL CGifAnimSet::LoadMemory(const BYTE* data, int size, int flag)
{
    CSingleLock lock(&m_cs, TRUE);
    RemoveAll();
    CGifHandle gif;
    if (!data || size <= 0 || gif.Open(data, size, flag) != 0)
        return FALSE;
    int cx = 0, cy = 0;
    COLORREF background = 0;
    if (!gif.GetImageSize(&cx, &cy, &background))
        return FALSE;
    SetSize(cx, cy);
    const BOOL added = AddAnimation(0, &gif, 0, 0);
    gif.Close();
    return added;
}

BOOL CGifAnimSet::SetSize(int cx, int cy)
{
    CSingleLock lock(&m_cs, TRUE);
    RemoveAll();
    // Row bytes must fit an int.
    if (cx < 0 || cy < 0 || cx > (INT32_MAX - 3) / 2)
        cx = cy = 0;
    m_nWidth = cx;
    m_nHeight = cy;
    // Rows are padded to a multiple of four bytes: a width of 5 gives 10 bytes of pixels and a
    // stride of 12.
    m_nStride = (2 * cx + 3) & ~3;
    return TRUE;
}

// Also resets the size, so SetSize must be called again before animations added by hand can be
// rendered.
void CGifAnimSet::RemoveAll()
{
    CSingleLock lock(&m_cs, TRUE);
    for (int i = 0; i < m_anims.GetCount(); ++i)
        FreeAnimation(m_anims[i]);
    m_anims.RemoveAll();
    m_nWidth = m_nHeight = m_nStride = 0;
}

// Builds the whole animation before it enters the list. Up to that point each failure hands the
// partly filled object to FreeAnimation, which copes with members that are still null.
BOOL CGifAnimSet::AddAnimation(int index, CGifHandle* gif, int x, int y)
{
    if (!gif)
        return FALSE;
    CSingleLock lock(&m_cs, TRUE);
    auto* anim = new (std::nothrow) GifAnim;
    if (!anim)
        return FALSE;
    COLORREF background = 0;
    if (!gif->GetImageSize(&anim->nWidth, &anim->nHeight, &background)) {
        FreeAnimation(anim);
        return FALSE;
    }
    anim->wBackground = CDib16::ToRGB565(background);
    anim->nX = x;
    anim->nY = y;

    // The palettes hold every index a byte can name, so that drawing never looks past them.
    anim->pGlobal565 = new (std::nothrow) WORD[kPaletteEntries]();
    if (!anim->pGlobal565) {
        FreeAnimation(anim);
        return FALSE;
    }
    const int total = gif->GetGlobalColorCount(&anim->nColorValue);
    if (total > 0) {
        BYTE rgb[3 * kPaletteEntries] = {};
        const int n = std::min(total, kPaletteEntries);
        // The returned count is clamped to what was asked for. Entries that were not delivered
        // keep the zero they were allocated with, which is black.
        const int got = std::clamp(gif->GetGlobalColors(rgb, 3 * n), 0, n);
        for (int i = 0; i < got; ++i)
            anim->pGlobal565[i] = From888(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        anim->nGlobalCount = n;
    } else {
        // Without a global colour table the display's system palette stands in. A display that has
        // no palette yields no entries, and the colours then stay black.
        PALETTEENTRY entries[kPaletteEntries] = {};
        UINT got = 0;
        if (HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr)) {
            got = std::min<UINT>(GetSystemPaletteEntries(screen, 0, kPaletteEntries, entries), kPaletteEntries);
            DeleteDC(screen);
        }
        for (UINT i = 0; i < got; ++i)
            anim->pGlobal565[i] = From888(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
        anim->nGlobalCount = static_cast<int>(got);
    }

    anim->pWork = new (std::nothrow) CDib16;
    if (!anim->pWork || !anim->pWork->Create(anim->nWidth, anim->nHeight)) {
        FreeAnimation(anim);
        return FALSE;
    }

    // Each record handed out here is owned by this loop. If it can't be stored, its pixels,
    // palette and the record itself are freed, and the animation goes on with the frames gathered
    // so far.
    while (GifRawFrame* raw = gif->GetNextRawFrame()) {
        auto* frame = new (std::nothrow) GifFrame;
        if (!frame || !anim->frames.Add(frame)) {
            delete frame;
            std::free(raw->pPixels);
            if (raw->hPalette)
                DeleteObject(raw->hPalette);
            delete raw;
            break;
        }
        // Copies the record's members, so the pixel block now belongs to the frame. Only the
        // record is deleted, and FreeAnimation frees the pixels later.
        frame->raw = *raw;
        delete raw;
        GifRawFrame& r = frame->raw;
        // The GDI palette is needed only to fill the 16-bit table. It is deleted and set to null
        // so that FreeAnimation doesn't delete it a second time. If the table can't be allocated,
        // the frame is drawn with the global palette.
        if (r.hPalette && r.nLocalColors > 0) {
            PALETTEENTRY entries[kPaletteEntries] = {};
            const UINT want = static_cast<UINT>(std::min(r.nLocalColors, kPaletteEntries));
            const UINT got = std::min(GetPaletteEntries(r.hPalette, 0, want, entries), want);
            if (got > 0) {
                frame->pLocal565 = new (std::nothrow) WORD[kPaletteEntries]();
                if (frame->pLocal565) {
                    for (UINT i = 0; i < got; ++i)
                        frame->pLocal565[i] = From888(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
                    frame->nLocalCount = static_cast<int>(got);
                }
            }
            DeleteObject(r.hPalette);
            r.hPalette = nullptr;
        }
    }
    anim->nFrameCount = anim->frames.GetCount();
    anim->nCurrent = 0;
    anim->dwLastTick = GetTickCount();

    if (index < 0 || index > m_anims.GetCount())
        index = m_anims.GetCount();
    if (!m_anims.InsertAt(index, anim)) {
        FreeAnimation(anim);
        return FALSE;
    }
    return TRUE;
}

// Works on a partly built animation too. The pixel blocks are released with free, the palettes
// with delete[], and the two must not be mixed.
void CGifAnimSet::FreeAnimation(GifAnim* anim)
{
    if (!anim)
        return;
    delete[] anim->pGlobal565;
    if (anim->pWork) {
        anim->pWork->Destroy();
        delete anim->pWork;
    }
    for (int i = 0; i < anim->frames.GetCount(); ++i) {
        GifFrame* frame = anim->frames[i];
        delete[] frame->pLocal565;
        std::free(frame->raw.pPixels);
        if (frame->raw.hPalette)
            DeleteObject(frame->raw.hPalette);
        delete frame;
    }
    delete anim;
}

int CGifAnimSet::GetFrameCount(int anim)
{
    CSingleLock lock(&m_cs, TRUE);
    if (anim < 0 || anim >= m_anims.GetCount() || !m_anims[anim])
        return 0;
    return m_anims[anim]->nFrameCount;
}

// Moves on by at most one frame a call, however late the call comes, because a frame is drawn over
// what the one before it left. The first delay counts from the moment the animation was added.
int CGifAnimSet::NextFrame(GifAnim* anim)
{
    CSingleLock lock(&m_cs, TRUE);
    if (!anim || anim->nFrameCount <= 0)
        return 0;
    if (anim->nCurrent < 0 || anim->nCurrent >= anim->nFrameCount)
        anim->nCurrent = anim->nFrameCount - 1;
    const DWORD now = GetTickCount();
    const DWORD delay = static_cast<DWORD>(std::max(anim->frames[anim->nCurrent]->raw.nDelay, 0));
    // The unsigned difference stays right when the tick count wraps past its maximum. A delay of 0
    // advances as soon as the tick count has changed.
    if (now - anim->dwLastTick > delay) {
        if (++anim->nCurrent >= anim->nFrameCount)
            anim->nCurrent = 0;
        anim->dwLastTick = now;
    }
    return anim->nCurrent;
}

// The first frame alone decides the key for the whole animation. The key is a colour, not an
// index, so CopyOut treats every work pixel of that value as see-through.
CGifAnimSet::Key CGifAnimSet::KeyOf(const GifAnim* anim, int position) const
{
    Key key;
    key.wColour = anim->wBackground;
    if (anim->nFrameCount <= 0)
        return key;
    const GifFrame* first = anim->frames[0];
    if (first->raw.bTransparent) {
        const WORD* palette = first->pLocal565 ? first->pLocal565 : anim->pGlobal565;
        const int index = first->raw.nTransparentIndex;
        key.wColour = index >= 0 && index < kPaletteEntries ? palette[index] : 0;
        key.bUsed = true;
    }
    // At position 0 a key equal to the background is switched off, so the background is copied out
    // as an ordinary colour. The result depends on the position, so inserting an animation in
    // front can change the key of the others.
    if (position == 0 && key.wColour == anim->wBackground)
        key.bUsed = false;
    return key;
}

void CGifAnimSet::DrawFrameInto(GifAnim* anim, WORD* out, int ox, int oy, int outStride, int fx, int fy, int width,
    int height, int frame, BOOL opaque)
{
    CSingleLock lock(&m_cs, TRUE);
    if (!anim || !out || frame < 0 || frame >= anim->frames.GetCount())
        return;
    const GifFrame* f = anim->frames[frame];
    const GifRawFrame& raw = f->raw;
    const WORD* palette = f->pLocal565 ? f->pLocal565 : anim->pGlobal565;
    if (!palette || !Drawable(raw))
        return;
    fx = std::max(fx, 0);
    fy = std::max(fy, 0);
    const long long x0 = static_cast<long long>(ox) + raw.nLeft;
    const long long y0 = static_cast<long long>(oy) + raw.nTop;
    // c0 and c1 are columns counted from fx. With x0 = -4, nWidth = 20, fx = 0 and a wide output,
    // c0 is 4 and c1 is 20, so sixteen pixels are written from output column 0.
    const long long c0 = std::max(0LL, -x0), c1 = std::min<long long>(raw.nWidth - fx, width - x0);
    const long long r0 = std::max(0LL, -y0), r1 = std::min<long long>(raw.nHeight - fy, height - y0);
    if (c0 >= c1 || r0 >= r1)
        return;
    const bool skip = raw.bTransparent && !opaque;
    const int transparent = raw.nTransparentIndex;
    for (long long r = r0; r < r1; ++r) {
        const BYTE* src = raw.pPixels + static_cast<size_t>(fy + r) * raw.nStride + fx + c0;
        WORD* dst = RowOf(out, outStride, y0 + r) + (x0 + c0);
        for (long long c = 0; c < c1 - c0; ++c) {
            const BYTE index = src[c];
            // No range check is needed on the index, because both kinds of palette hold 256
            // entries.
            if (!(skip && index == transparent))
                dst[c] = palette[index];
        }
    }
}

// Frame 0 starts a new round by filling the work surface with the key colour, so places no frame
// has drawn are see-through when the key is used.
void CGifAnimSet::ComposeStep(GifAnim* anim, int f, const Key& key, WORD* work, int workStride, WORD* out,
    int outStride, int outW, int outH, int ox, int oy)
{
    if (f == 0)
        FillArea(work, workStride, anim->nWidth, anim->nHeight, 0, 0, anim->nWidth, anim->nHeight, key.wColour);
    const GifRawFrame& raw = anim->frames[f]->raw;
    if (raw.nDisposal == 3) {
        // The frame shows in this step only; the work surface keeps the picture before it.
        CopyOut(anim, key.wColour, key.bUsed, work, workStride, out, outStride, outW, outH, ox, oy);
        DrawFrameInto(anim, out, ox, oy, outStride, 0, 0, outW, outH, f, FALSE);
        return;
    }
    DrawFrameInto(anim, work, 0, 0, workStride, 0, 0, anim->nWidth, anim->nHeight, f, FALSE);
    CopyOut(anim, key.wColour, key.bUsed, work, workStride, out, outStride, outW, outH, ox, oy);
    // The area is cleared only after the copy, so the frame is still seen in this step and gone
    // from the surface the next one draws on.
    if (raw.nDisposal == 2)
        FillArea(work, workStride, anim->nWidth, anim->nHeight, raw.nLeft, raw.nTop, raw.nWidth, raw.nHeight,
            anim->wBackground);
}

// With a negative anim the animations are drawn in list order, so later ones cover earlier ones.
// Animations without frames or without a work surface are skipped.
WORD* CGifAnimSet::RenderFrames(WORD* bits, int anim)
{
    CSingleLock lock(&m_cs, TRUE);
    if (!bits || anim >= m_anims.GetCount())
        return nullptr;
    const int first = anim < 0 ? 0 : anim;
    const int last = anim < 0 ? m_anims.GetCount() : anim + 1;
    for (int i = first; i < last; ++i) {
        GifAnim* a = m_anims[i];
        if (!a || a->nFrameCount <= 0 || !a->pWork || !a->pWork->m_pBits)
            continue;
        const Key key = KeyOf(a, i);
        const int f = NextFrame(a);
        ComposeStep(
            a, f, key, a->pWork->m_pBits, a->pWork->m_nStride, bits, m_nStride, m_nWidth, m_nHeight, a->nX, a->nY);
    }
    return bits;
}

void CGifAnimSet::DropComposed(GifAnim* anim)
{
    std::vector<GifComposedFrame>().swap(anim->vComposed);
    anim->nComposedBytes = 0;
}

HBITMAP CGifAnimSet::CreateFrameBitmap(int anim, int frame)
{
    CSingleLock lock(&m_cs, TRUE);
    if (frame < 0 || anim < 0 || anim >= m_anims.GetCount())
        return nullptr;
    GifAnim* a = m_anims[anim];
    if (!a || a->nFrameCount <= 0 || !a->pWork || !a->pWork->m_pBits)
        return nullptr;
    const int n = a->nFrameCount, w = a->nWidth, h = a->nHeight;
    const size_t area = static_cast<size_t>(w) * static_cast<size_t>(h);
    const Key key = KeyOf(a, anim);
    // Kept frames contain the key colour and the choice of skipping it, so they are useless once
    // either has changed.
    if (key.wColour != a->wComposedKey || key.bUsed != a->bComposedKeyUsed) {
        DropComposed(a);
        a->wComposedKey = key.wColour;
        a->bComposedKeyUsed = key.bUsed;
    }
    std::vector<WORD> work;
    try {
        if (a->vComposed.size() < static_cast<size_t>(n))
            a->vComposed.resize(static_cast<size_t>(n));
        work.resize(area);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    void* pv = nullptr;
    HBITMAP section = CreateDibSection(w, h, 16, &pv);
    if (!section)
        return nullptr;
    WORD* bits = static_cast<WORD*>(pv);
    const int stride = (2 * w + 3) & ~3;
    // The bitmap's rows are padded while the work and kept pixels are not: at width 5 that is 12
    // bytes against 10. Hence the copies row by row.
    const int packed = 2 * w;

    // Start from the nearest frame at or before the one asked for that was kept.
    long long done = std::min(frame, n - 1);
    // A frame number past the end starts its search at the last frame. An empty vOut marks a slot
    // that was not kept.
    while (done >= 0 && a->vComposed[static_cast<size_t>(done)].vOut.empty())
        --done;
    if (done >= 0) {
        const GifComposedFrame& kept = a->vComposed[static_cast<size_t>(done)];
        std::copy(kept.vWork.begin(), kept.vWork.end(), work.begin());
        for (int r = 0; r < h; ++r)
            std::memcpy(RowOf(bits, stride, r), kept.vOut.data() + static_cast<size_t>(r) * w, packed);
    } else {
        // Places that the key leaves untouched show as zero, which is black.
        std::memset(bits, 0, static_cast<size_t>(stride) * h);
    }
    // Kept frames lie evenly apart, as many as the budget holds.
    const size_t keepBytes = 2 * area * sizeof(WORD);
    const size_t all = keepBytes * static_cast<size_t>(n);
    // Rounds up. For 30 frames of 100 x 100 pixels each kept frame takes 40000 bytes, 1200000 in
    // all; with a budget of 524288 the spacing is 3, so frames 0, 3 to 27 are kept in 400000
    // bytes. A budget of 0 avoids the division and keeps nothing.
    const long long spacing
        = m_nComposedBudget ? static_cast<long long>((all + m_nComposedBudget - 1) / m_nComposedBudget) : 1;
    // A frame number past the end wraps: with 5 frames, asking for 7 composes 0, 1 and 2 after
    // frame 4. Those later rounds are not kept, since their output still holds pixels of the round
    // before.
    for (long long i = done + 1; i <= frame; ++i) {
        ComposeStep(a, static_cast<int>(i % n), key, work.data(), packed, bits, stride, w, h, a->nX, a->nY);
        if (i >= n || i % spacing != 0 || a->nComposedBytes + keepBytes > m_nComposedBudget)
            continue;
        GifComposedFrame& slot = a->vComposed[static_cast<size_t>(i)];
        try {
            slot.vWork = work;
            slot.vOut.resize(area);
        } catch (const std::bad_alloc&) {
            // Clears both halves, so a copy that failed midway is not taken for a kept frame. The
            // byte count grows only after both are filled.
            slot = GifComposedFrame {};
            continue;
        }
        for (int r = 0; r < h; ++r)
            std::memcpy(slot.vOut.data() + static_cast<size_t>(r) * w, RowOf(bits, stride, r), packed);
        a->nComposedBytes += keepBytes;
    }

    // The animation is left where replaying it up to this frame leaves it.
    for (int r = 0; r < h; ++r)
        std::memcpy(a->pWork->Row(r), work.data() + static_cast<size_t>(r) * w, packed);
    // RenderFrames can go on from this frame, with its full delay still ahead.
    a->nCurrent = frame % n;
    a->dwLastTick = GetTickCount();
    return section;
}
