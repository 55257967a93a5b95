// The platform object library's picture loader as the client uses it: BMP, GIF and JPEG.
#include "host/codec/codec.h"

#include <cstring>

namespace host {

HBITMAP LoadPictureBitmap(const BYTE* data, size_t size)
{
    if (!data || size < 6)
        return nullptr;
    codec::Image32 image;
    bool ok = false;
    if (data[0] == 'B' && data[1] == 'M') {
        codec::DibLayout layout;
        const size_t offset
            = size > sizeof(BITMAPFILEHEADER) ? data[10] | data[11] << 8 | data[12] << 16 | size_t(data[13]) << 24 : 0;
        ok = size > sizeof(BITMAPFILEHEADER)
            && codec::ParseDibInfo(data + sizeof(BITMAPFILEHEADER), size - sizeof(BITMAPFILEHEADER), layout)
            && offset >= sizeof(BITMAPFILEHEADER) + layout.nTableEnd && offset <= size
            && size - offset >= layout.nImageBytes && codec::DibToImage32(layout, data + offset, image);
    } else if (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0) {
        ok = codec::ReadGifFirstFrame(data, size, image);
    } else if (data[0] == 0xFF && data[1] == 0xD8) {
        ok = codec::ReadJpeg(data, size, image);
    }
    return ok ? codec::MakeSection32(image.nWidth, image.nHeight, image.vPixels.data()) : nullptr;
}

} // namespace host
