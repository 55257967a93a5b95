// "ZKJPG.dll": JPEG reading and writing over TurboJPEG, whose errors come back as results.
#include "host/codec/internal.h"

#include "host/base/error.h"
#include "host/base/hostlog.h"
#include "host/sys/crt.h"
#include "host/sys/file.h"

#include <turbojpeg.h>

#include <algorithm>
#include <new>

namespace host::codec {

namespace {

struct TjHandle {
    tjhandle h;
    explicit TjHandle(tjhandle handle)
        : h(handle)
    {
    }
    ~TjHandle()
    {
        if (h)
            tjDestroy(h);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

} // namespace

bool ReadJpeg(const BYTE* data, size_t size, Image32& out)
{
    if (!data || size == 0 || size > kMaxBytes)
        return false;
    TjHandle tj(tjInitDecompress());
    if (!tj.h)
        return false;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &width, &height, &subsamp, &colorspace) != 0)
        return false;
    if (!SizeAllowed(width, height, 4))
        return false;
    try {
        out.vPixels.assign(static_cast<size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A damaged tail still gives the rows decoded so far; a hopeless file gives an error.
    if (tjDecompress2(tj.h, data, static_cast<unsigned long>(size),
            reinterpret_cast<unsigned char*>(out.vPixels.data()), width, width * 4, height, TJPF_BGRX,
            TJFLAG_LIMITSCANS)
            != 0
        && tjGetErrorCode(tj.h) != TJERR_WARNING)
        return false;
    for (uint32_t& p : out.vPixels)
        p &= 0xFFFFFF;
    out.nWidth = width;
    out.nHeight = height;
    return true;
}

BOOL JpgLoadJpgFromMem(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy)
{
    if (palette)
        *palette = nullptr;
    Image32 image;
    if (!bitmap || size <= 0 || !ReadJpeg(data, static_cast<size_t>(size), image))
        return FALSE;
    HBITMAP h = MakeSection32(image.nWidth, image.nHeight, image.vPixels.data());
    if (!h)
        return FALSE;
    *bitmap = h;
    if (cx)
        *cx = image.nWidth;
    if (cy)
        *cy = image.nHeight;
    return TRUE;
}

BOOL JpgWriteDibToJpeg(HGLOBAL dib, LPCSTR path, int value)
{
    const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
    if (!block || !path) {
        HostLog("【ZKJPG.dll】WriteDibToJpeg: no DIB or path");
        return FALSE;
    }
    const size_t size = GlobalSize(dib);
    DibLayout layout;
    Image32 image;
    const bool parsed = ParseDibInfo(block, size, layout) && layout.nTableEnd <= size
        && size - layout.nTableEnd >= layout.nImageBytes && DibToImage32(layout, block + layout.nTableEnd, image);
    GlobalUnlock(dib);
    if (!parsed) {
        HostLog("【ZKJPG.dll】WriteDibToJpeg: the DIB is not readable");
        return FALSE;
    }
    std::vector<BYTE> rgb;
    try {
        rgb.resize(image.vPixels.size() * 3);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    for (size_t i = 0; i < image.vPixels.size(); ++i) {
        rgb[3 * i] = static_cast<BYTE>(image.vPixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<BYTE>(image.vPixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<BYTE>(image.vPixels[i]);
    }
    TjHandle tj(tjInitCompress());
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int quality = std::clamp(value, 1, 100);
    if (!tj.h
        || tjCompress2(
               tj.h, rgb.data(), image.nWidth, 0, image.nHeight, TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, quality, 0)
            != 0) {
        HostLog("【ZKJPG.dll】WriteDibToJpeg: the picture could not be compressed");
        tjFree(jpeg);
        return FALSE;
    }
    // Whole or not at all: a full disk or a folder that cannot be written leaves no part behind.
    const bool ok = WriteFileAtomic(path, jpeg, jpegSize);
    tjFree(jpeg);
    if (!ok)
        HostLog("【ZKJPG.dll】WriteDibToJpeg: %s could not be written (error %u)", path,
            static_cast<unsigned>(GetLastError()));
    return ok ? TRUE : FALSE;
}

} // namespace host::codec
