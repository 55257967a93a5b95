// "ZKGIFTGA.dll": GIF pictures over giflib, read frame by frame. The TGA entry points exist for
// the loader's look-up and do nothing.
#include "host/codec/internal.h"

#include "host/base/handle.h"
#include "host/base/hostlog.h"
#include "host/sys/crt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace host::codec {

// Finds the size by seeking to the end, then reads everything in one go. Empty files and files
// above kMaxBytes fail. After a false result out may hold an incomplete read.
bool ReadWholeFile(LPCSTR path, std::vector<BYTE>& out)
{
    if (!path)
        return false;
    FILE* f = WinFopen(path, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // The sign is tested before the cast, so the -1 of a failed ftell does not turn into a huge
    // size.
    ok = ok && size > 0 && static_cast<size_t>(size) <= kMaxBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        // Catching the exception here lets control reach fclose, so the file is closed on this
        // path too.
        try {
            out.resize(static_cast<size_t>(size));
            ok = std::fread(out.data(), 1, out.size(), f) == out.size();
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    std::fclose(f);
    return ok;
}

GifDecoder::~GifDecoder()
{
    if (m_pGif) {
        int error = 0;
        DGifCloseFile(m_pGif, &error);
    }
}

// The callback through which giflib pulls its input. UserData is the decoder that Open passed to
// DGifOpen. Near the end it returns fewer bytes than asked: with 10 left and len 256 it gives 10,
// then 0.
int GifDecoder::Read(GifFileType* gif, GifByteType* buf, int len)
{
    auto* self = static_cast<GifDecoder*>(gif->UserData);
    if (len <= 0)
        return 0;
    // m_nPos grows by no more than what is left, so this subtraction does not wrap.
    const size_t n = std::min(static_cast<size_t>(len), self->m_vData.size() - self->m_nPos);
    std::memcpy(buf, self->m_vData.data() + self->m_nPos, n);
    self->m_nPos += n;
    return static_cast<int>(n);
}

// Prepares a decoder once; a second call is refused while m_pGif is set. Frames are read later by
// NextFrame.
bool GifDecoder::Open(const BYTE* data, size_t size)
{
    if (m_pGif || !data || size < 6 || size > kMaxBytes)
        return false;
    try {
        // giflib keeps reading during later NextFrame calls, when the caller's buffer may be gone,
        // hence the copy.
        m_vData.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int error = 0;
    // giflib stores this address, so the decoder must stay where it is for as long as the file is
    // open.
    m_pGif = DGifOpen(this, &GifDecoder::Read, &error);
    if (!m_pGif)
        return false;
    m_nWidth = m_pGif->SWidth;
    m_nHeight = m_pGif->SHeight;
    // On failure m_pGif stays set and the destructor closes it. The callers here drop the decoder
    // when Open returns false.
    if (!SizeAllowed(m_nWidth, m_nHeight, 4))
        return false;
    m_nColorResolution = m_pGif->SColorResolution;
    if (const ColorMapObject* map = m_pGif->SColorMap; map && map->Colors && map->ColorCount > 0)
        m_vGlobalColors.assign(map->Colors, map->Colors + map->ColorCount);
    const int bg = m_pGif->SBackGroundColor;
    // The index comes from the file and may lie outside the table, or there may be no table; the
    // background then keeps its initial value.
    if (bg >= 0 && static_cast<size_t>(bg) < m_vGlobalColors.size())
        m_crBackground = RGB(m_vGlobalColors[bg].Red, m_vGlobalColors[bg].Green, m_vGlobalColors[bg].Blue);
    return true;
}

// Reads past the compressed data of one image until giflib returns a null block. Without this the
// next record type would be read from the middle of that data.
bool GifDecoder::SkipCode()
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(m_pGif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block)
        if (DGifGetCodeNext(m_pGif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Goes forward through the records until one complete image is read. The trailer, a read error or
// a refused size leaves the loop and sets m_bDone, so later calls return false without touching
// the stream. Frames returned earlier remain valid; after false, frame may be partly filled.
bool GifDecoder::NextFrame(GifFrame& frame)
{
    if (!m_pGif || m_bDone || m_nFrames >= kMaxFrames)
        return false;
    // Starts afresh on each call, since a graphics control extension applies to the image that
    // follows it.
    GraphicsControlBlock control {};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(m_pGif, &type) == GIF_ERROR)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(m_pGif, &code, &ext) == GIF_ERROR)
                break;
            // ext[0] is the block's length and its data starts at ext + 1.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext)
                DGifExtensionToGCB(ext[0], ext + 1, &control);
            bool ok = true;
            // The remaining sub-blocks must be read up to the null that ends them before another
            // record can be asked for.
            while (ok && ext)
                ok = DGifGetExtensionNext(m_pGif, &ext) != GIF_ERROR;
            if (!ok)
                break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            break; // the trailer, or a record giflib does not know
        if (DGifGetImageDesc(m_pGif) == GIF_ERROR)
            break;
        const GifImageDesc& desc = m_pGif->Image;
        if (desc.Width <= 0 || desc.Height <= 0) {
            // Nothing to show; its code blocks are skipped.
            if (!SkipCode())
                break;
            // The extension belonged to the image just skipped; its delay and transparency must
            // not pass to the next one.
            control = GraphicsControlBlock {};
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            continue;
        }
        const size_t area = static_cast<size_t>(desc.Width) * static_cast<size_t>(desc.Height);
        // The second test limits the sum over all frames, because a small file can hold many large
        // ones. Four frames of 8192 x 8192 use up the allowance exactly, and a fifth frame ends
        // the reading.
        if (!SizeAllowed(desc.Width, desc.Height, 4) || m_nPixelsRead + area > kMaxBytes)
            break;
        m_nPixelsRead += area;
        // Clears what the caller's frame held before, such as a previous local colour table.
        frame = GifFrame {};
        try {
            frame.vPixels.assign(area, 0);
            if (const ColorMapObject* map = desc.ColorMap; map && map->Colors && map->ColorCount > 0) {
                frame.bLocalColors = true;
                frame.vLocalColors.assign(map->Colors, map->Colors + map->ColorCount);
            }
        } catch (const std::bad_alloc&) {
            break;
        }
        frame.nLeft = desc.Left;
        frame.nTop = desc.Top;
        frame.nWidth = desc.Width;
        frame.nHeight = desc.Height;
        frame.bTransparent = control.TransparentColor != NO_TRANSPARENT_COLOR;
        frame.nTransparentIndex = control.TransparentColor;
        // GIF delays are in hundredths of a second, so 7 becomes 70 milliseconds.
        frame.nDelay = control.DelayTime * 10;
        frame.nDisposal = control.DisposalMode;
        bool ok = true;
        if (desc.Interlace) {
            // Interlaced rows arrive in four passes. For a height of 10 they are 0 and 8, then 4,
            // then 2 and 6, then the odd rows 1 to 9, so each line is stored at its final place.
            static const int kStart[4] = { 0, 4, 2, 1 };
            static const int kStep[4] = { 8, 8, 4, 2 };
            for (int pass = 0; pass < 4 && ok; ++pass)
                for (int y = kStart[pass]; y < desc.Height && ok; y += kStep[pass])
                    ok = DGifGetLine(m_pGif, &frame.vPixels[static_cast<size_t>(y) * desc.Width], desc.Width) == GIF_OK;
        } else {
            for (int y = 0; y < desc.Height && ok; ++y)
                ok = DGifGetLine(m_pGif, &frame.vPixels[static_cast<size_t>(y) * desc.Width], desc.Width) == GIF_OK;
        }
        // An image cut short is not handed out; it ends the sequence.
        if (!ok)
            break;
        ++m_nFrames;
        return true;
    }
    m_bDone = true;
    return false;
}

// A local table replaces the global one entirely. An index beyond the table in use gives black, so
// damaged pixel data cannot read outside it.
uint32_t GifDecoder::ColorOf(const GifFrame& frame, int index) const
{
    const std::vector<GifColorType>& colours = frame.bLocalColors ? frame.vLocalColors : m_vGlobalColors;
    if (index < 0 || static_cast<size_t>(index) >= colours.size())
        return 0;
    const GifColorType& c = colours[index];
    return uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
}

bool ReadGifFirstFrame(const BYTE* data, size_t size, Image32& out)
{
    GifDecoder gif;
    GifFrame frame;
    if (!gif.Open(data, size) || !gif.NextFrame(frame))
        return false;
    try {
        out.vPixels.assign(static_cast<size_t>(gif.Width()) * gif.Height(), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.nWidth = gif.Width();
    out.nHeight = gif.Height();
    // The part of the frame inside the logical screen.
    const int x0 = std::max(0, frame.nLeft), y0 = std::max(0, frame.nTop);
    // Clips the frame to the screen: at left 90 and width 20 on a screen 100 wide, columns 90 to
    // 99 are drawn. A frame wholly outside leaves the loops empty and the picture black.
    const int x1 = std::min(out.nWidth, frame.nLeft + frame.nWidth);
    const int y1 = std::min(out.nHeight, frame.nTop + frame.nHeight);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // x and y are screen positions, so the frame's own corner is subtracted to find its
            // pixel.
            const int index = frame.vPixels[static_cast<size_t>(y - frame.nTop) * frame.nWidth + (x - frame.nLeft)];
            if (!(frame.bTransparent && index == frame.nTransparentIndex))
                out.vPixels[static_cast<size_t>(y) * out.nWidth + x] = gif.ColorOf(frame, index);
        }
    return true;
}

namespace {

// Keeps the decoder, and with it the reading position, alive between calls on one handle.
class GifHandleObject : public HandleObject {
public:
    GifDecoder decoder;
};

// The shared pointer held by the caller keeps the decoder alive until its call ends, even if the
// handle is released meanwhile.
std::shared_ptr<GifHandleObject> LookupGif(HANDLE h) { return LookupHandleAs<GifHandleObject>(h, HandleKind::Other); }

HANDLE IssueGif(const BYTE* data, size_t size)
{
    auto obj = std::make_shared<GifHandleObject>();
    // If opening fails, obj is destroyed on return and its decoder closes whatever giflib had
    // opened; no handle is issued.
    if (!obj->decoder.Open(data, size))
        return nullptr;
    return IssueHandle(HandleKind::Other, obj);
}

} // namespace

HANDLE GifLoadGifFromMem(const BYTE* data, int size, int flag)
{
    (void)flag; // the data is always copied
    if (!data || size <= 0)
        return nullptr;
    return IssueGif(data, static_cast<size_t>(size));
}

HANDLE GifLoadGifFile(LPCSTR path)
{
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes))
        return nullptr;
    // bytes may end with this function because Open makes its own copy.
    return IssueGif(bytes.data(), bytes.size());
}

// Each output pointer may be null, and an unknown handle leaves all of them untouched.
int GifGetImageSize(HANDLE gif, int* width, int* height, COLORREF* background)
{
    auto obj = LookupGif(gif);
    if (!obj)
        return 0;
    if (width)
        *width = obj->decoder.Width();
    if (height)
        *height = obj->decoder.Height();
    if (background)
        *background = obj->decoder.Background();
    return 1;
}

int GifGetGlobalColorIndexTotal(HANDLE gif, int* value)
{
    auto obj = LookupGif(gif);
    if (!obj)
        return 0;
    if (value)
        *value = obj->decoder.ColorResolution();
    return static_cast<int>(obj->decoder.GlobalColors().size());
}

int GifGetGlobalColorIndexData(HANDLE gif, BYTE* rgb, int bytes)
{
    auto obj = LookupGif(gif);
    if (!obj || !rgb || bytes <= 0)
        return 0;
    const auto& colours = obj->decoder.GlobalColors();
    // Whole colours only: 100 bytes hold 33, and the last byte is left alone.
    const size_t n = std::min(colours.size(), static_cast<size_t>(bytes) / 3);
    for (size_t i = 0; i < n; ++i) {
        rgb[3 * i] = colours[i].Red;
        rgb[3 * i + 1] = colours[i].Green;
        rgb[3 * i + 2] = colours[i].Blue;
    }
    return static_cast<int>(n);
}

// Advances the same decoder as GifGetNextImage, so mixing the two calls on one handle divides the
// frames between them. A frame whose allocation fails below has already been read and is not
// offered again.
GifRawFrame* GifGetNextRawFrameData(HANDLE gif)
{
    auto obj = LookupGif(gif);
    GifFrame frame;
    if (!obj || !obj->decoder.NextFrame(frame))
        return nullptr;
    auto* raw = new (std::nothrow) GifRawFrame;
    // Allocated with malloc because the caller gives the pixels back with free().
    BYTE* pixels = static_cast<BYTE*>(std::malloc(frame.vPixels.size()));
    // Either allocation may have failed; delete and free both accept null, so one path cleans up
    // both cases.
    if (!raw || !pixels) {
        delete raw;
        std::free(pixels);
        return nullptr;
    }
    std::memcpy(pixels, frame.vPixels.data(), frame.vPixels.size());
    raw->nLeft = frame.nLeft;
    raw->nTop = frame.nTop;
    raw->nWidth = frame.nWidth;
    raw->nHeight = frame.nHeight;
    raw->nStride = frame.nWidth;
    raw->bTransparent = frame.bTransparent;
    raw->nTransparentIndex = frame.nTransparentIndex;
    raw->nDelay = frame.nDelay;
    raw->nDisposal = frame.nDisposal;
    raw->pPixels = pixels;
    if (frame.bLocalColors) {
        const int n = static_cast<int>(std::min<size_t>(frame.vLocalColors.size(), 256));
        // LOGPALETTE already contains one entry, so this leaves room for one more than needed.
        std::vector<BYTE> buffer(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(n);
        for (int i = 0; i < n; ++i)
            lp->palPalEntry[i]
                = { frame.vLocalColors[i].Red, frame.vLocalColors[i].Green, frame.vLocalColors[i].Blue, 0 };
        raw->hPalette = CreatePalette(lp);
        // The count follows the palette: if creating it failed, the record reports no local
        // colours.
        raw->nLocalColors = raw->hPalette ? n : 0;
    }
    return raw;
}

int GifGetNextImage(HANDLE gif, int* left, int* top, int* width, int* height, HBITMAP* bitmap, int* transparent,
    int* transparentIndex, HGDIOBJ* extra, int* disposal, int* delay)
{
    auto obj = LookupGif(gif);
    GifFrame frame;
    if (!obj || !obj->decoder.NextFrame(frame))
        return 0;
    const GifDecoder& d = obj->decoder;
    const COLORREF bg = d.Background();
    // A COLORREF keeps red in its lowest byte and the pixels keep it in bits 16 to 23, so RGB(1,
    // 2, 3) changes from 0x030201 to 0x010203.
    const uint32_t background = uint32_t(GetRValue(bg)) << 16 | uint32_t(GetGValue(bg)) << 8 | GetBValue(bg);
    std::vector<uint32_t> pixels;
    try {
        pixels.resize(frame.vPixels.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int index = frame.vPixels[i];
        pixels[i] = frame.bTransparent && index == frame.nTransparentIndex ? background : d.ColorOf(frame, index);
    }
    HBITMAP h = MakeSection32(frame.nWidth, frame.nHeight, pixels.data());
    if (!h)
        return 0;
    // The bitmap passes to the caller. If no place was given for it, it is deleted here, as no one
    // else would hold the handle.
    if (bitmap)
        *bitmap = h;
    else
        DeleteObject(h);
    // Outputs are written after everything that can fail, so a result of 0 leaves the caller's
    // variables as they were.
    if (left)
        *left = frame.nLeft;
    if (top)
        *top = frame.nTop;
    if (width)
        *width = frame.nWidth;
    if (height)
        *height = frame.nHeight;
    if (transparent)
        *transparent = frame.bTransparent;
    if (transparentIndex)
        *transparentIndex = frame.nTransparentIndex;
    if (extra)
        *extra = nullptr;
    if (disposal)
        *disposal = frame.nDisposal;
    if (delay)
        *delay = frame.nDelay;
    return 1;
}

void GifCloseGifHandle(HANDLE gif)
{
    // A handle that LookupGif does not resolve, such as one already closed, is ignored. The
    // temporary pointer is gone before the release, so it does not prolong the decoder's life.
    if (LookupGif(gif))
        ReleaseHandle(gif, HandleKind::Other);
}

} // namespace host::codec
