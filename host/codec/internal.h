// What the codec modules share inside the host: the GIF decoder behind "ZKGIFTGA.dll" and the
// picture loader, and the files read whole.
#pragma once

#include "host/codec/codec.h"

#include <gif_lib.h>

#include <string>

namespace host::codec {

// Reads a whole file through the host's path translation; false when it cannot be read or is
// larger than the picture limit.
bool ReadWholeFile(LPCSTR path, std::vector<BYTE>& out);

struct GifFrame {
    int nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
    bool bTransparent = false;
    int nTransparentIndex = -1;
    int nDelay = 0;
    int nDisposal = 0;
    bool bLocalColors = false;
    std::vector<GifColorType> vLocalColors;
    std::vector<BYTE> vPixels; // width x height indices
};

// Frames are read one at a time from a private copy of the file. Frames are bounded in size,
// in number and in their total pixels, so a hostile file cannot exhaust memory.
class GifDecoder {
public:
    GifDecoder() = default;
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    bool Open(const BYTE* data, size_t size);
    // False after the last frame and at the first damaged one.
    bool NextFrame(GifFrame& frame);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    COLORREF Background() const { return m_crBackground; }
    int ColorResolution() const { return m_nColorResolution; }
    const std::vector<GifColorType>& GlobalColors() const { return m_vGlobalColors; }
    // The colour of an index in the frame's palette as 0x00RRGGBB; black past its end.
    uint32_t ColorOf(const GifFrame& frame, int index) const;

    static constexpr int kMaxFrames = 10000;

private:
    static int Read(GifFileType* gif, GifByteType* buf, int len);
    bool SkipCode();

    std::vector<BYTE> m_vData;
    size_t m_nPos = 0;
    GifFileType* m_pGif = nullptr;
    bool m_bDone = false;
    int m_nFrames = 0;
    size_t m_nPixelsRead = 0;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nColorResolution = 0;
    COLORREF m_crBackground = 0;
    std::vector<GifColorType> m_vGlobalColors;
};

// The exports of the three modules.
PFN_LoadGifFromMem GifLoadGifFromMem;
PFN_LoadGifFile GifLoadGifFile;
PFN_GetImageSize GifGetImageSize;
PFN_GetGlobalColorIndexTotal GifGetGlobalColorIndexTotal;
PFN_GetGlobalColorIndexData GifGetGlobalColorIndexData;
PFN_GetNextRawFrameData GifGetNextRawFrameData;
PFN_GetNextImage GifGetNextImage;
PFN_CloseGifHandle GifCloseGifHandle;
PFN_LoadJpgFromMem JpgLoadJpgFromMem;
PFN_WriteDibToJpeg JpgWriteDibToJpeg;
PFN_LoadPNGFromMem PngLoadPNGFromMem;

} // namespace host::codec
