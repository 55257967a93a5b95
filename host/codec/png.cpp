// "ZKPNG.dll": PNG reading over libpng's simplified reader. Alpha is dropped and the stored
// colour kept, since the skins key on the colour (magenta) rather than on transparency.
#include "host/codec/internal.h"

#include <png.h>

#include <new>

namespace host::codec {

bool ReadPng(const BYTE* data, size_t size, Image32& out)
{
    if (!data || size == 0 || size > kMaxBytes)
        return false;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    if (!SizeAllowed(image.width, image.height, 4)) {
        png_image_free(&image);
        return false;
    }
    // Read with alpha so that libpng does not composite; the alpha byte is then dropped.
    image.format = PNG_FORMAT_BGRA;
    try {
        out.vPixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return false;
    }
    if (!png_image_finish_read(
            &image, nullptr, out.vPixels.data(), static_cast<png_int_32>(image.width * 4), nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (uint32_t& p : out.vPixels)
        p &= 0xFFFFFF;
    out.nWidth = static_cast<int>(image.width);
    out.nHeight = static_cast<int>(image.height);
    return true;
}

BOOL PngLoadPNGFromMem(const BYTE* data, int size, HBITMAP* bitmap, HPALETTE* palette, int* cx, int* cy)
{
    if (palette)
        *palette = nullptr;
    Image32 image;
    if (!bitmap || size <= 0 || !ReadPng(data, static_cast<size_t>(size), image))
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

} // namespace host::codec
