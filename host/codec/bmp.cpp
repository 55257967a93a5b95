// DIB headers and BMP files: every offset and size is checked against the buffer before use.
#include "host/codec/codec.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

namespace host::codec {

namespace {

// Assembles the value byte by byte, so p needs no alignment and the result is little-endian on any
// host: 01 02 00 00 gives 513.
DWORD Read32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD Read16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

// One channel of a bitfield pixel scaled to 0..255.
uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    // The mask must not be zero, or the shift below would be by 32 bits, which is undefined.
    // ParseDibInfo refuses zero masks for this reason.
    const int shift = std::countr_zero(mask);
    const uint32_t field = mask >> shift;
    const uint32_t value = (pixel & mask) >> shift;
    // Narrow fields are scaled and wide ones keep their top eight bits. With mask 0x7C00 the field
    // is 31, and a value of 16 becomes 16 * 255 / 31 = 131; a 10-bit field is shifted right by 2.
    return field >= 255 ? (value >> (std::bit_width(field) - 8)) & 0xFF : value * 255 / field;
}

} // namespace

bool SizeAllowed(long long width, long long height, int bytesPerPixel)
{
    // The side limits are tested first, which keeps the product small enough for long long. At 4
    // bytes per pixel 8192 x 8192 just fits the byte limit, while 16384 x 16384 passes the side
    // test and fails on bytes.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide
        && static_cast<unsigned long long>(width * height * bytesPerPixel) <= kMaxBytes;
}

// Works in two stages: it checks the source header, masks and table against size, then builds the
// uniform header in out.vInfo. Use out only after a true result, since a failed allocation leaves
// it partly filled.
bool ParseDibInfo(const BYTE* info, size_t size, DibLayout& out)
{
    if (!info || size < sizeof(BITMAPINFOHEADER))
        return false;
    const DWORD headerSize = Read32(info);
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
        return false;
    if (size < headerSize)
        return false;
    // Held in 64 bits so that a height of -2147483648 can be negated below; the result then fails
    // the side limit.
    const long long width = static_cast<int32_t>(Read32(info + 4));
    const long long height = static_cast<int32_t>(Read32(info + 8));
    const int bpp = Read16(info + 14);
    const DWORD compression = Read32(info + 16);
    const DWORD clrUsed = Read32(info + 32);
    const long long rows = height < 0 ? -height : height;
    if (width <= 0 || rows <= 0 || width > kMaxSide || rows > kMaxSide)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    size_t pos = headerSize;
    DWORD masks[3] = { 0, 0, 0 };
    if (compression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32)
            return false;
        // After a 40-byte header the masks follow it; the longer headers hold them.
        if (headerSize == 40) {
            if (size < 52)
                return false;
            // The 40-byte header plus three 4-byte masks.
            pos = 52;
        }
        for (int i = 0; i < 3; ++i) {
            // Offset 40 serves both layouts, because the longer headers keep their mask fields at
            // the same place.
            masks[i] = Read32(info + 40 + 4 * i);
            // A zero mask would break the shift in Channel, and a mask above 0xFFFF would select
            // bits that a 16-bit pixel does not have.
            if (masks[i] == 0 || (bpp == 16 && masks[i] > 0xFFFF))
                return false;
        }
    } else if (compression != BI_RGB) {
        return false;
    }
    const size_t full = bpp <= 8 ? size_t(1) << bpp : 0;
    // A zero count means the full table: 256 entries at 8 bits, none above 8 bits. A stated count
    // is honoured at higher depths too, since those entries still take up room before the pixels.
    const size_t entries = clrUsed ? clrUsed : full;
    // Dividing the remaining bytes avoids multiplying a count from the file. pos is at most size
    // here, so the subtraction cannot wrap.
    if (entries > (size - pos) / 4)
        return false;
    // Rows are padded to 4 bytes. Five pixels at 24 bits are 120 bits, and (120 + 31) / 32 = 4
    // units, or 16 bytes.
    const size_t stride = static_cast<size_t>((width * bpp + 31) / 32) * 4;
    if (stride * static_cast<size_t>(rows) > kMaxBytes)
        return false;

    out.nTableEnd = pos + entries * 4;
    out.nImageBytes = stride * static_cast<size_t>(rows);
    out.nColors = static_cast<int>(entries);
    try {
        // Zero filling makes the colours that a short table lacks black.
        out.vInfo.assign(sizeof(BITMAPINFOHEADER) + (bpp <= 8 ? full * 4 : 12), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    BITMAPINFOHEADER h {};
    std::memcpy(&h, info, sizeof(h));
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biSizeImage = static_cast<DWORD>(out.nImageBytes);
    h.biClrUsed = static_cast<DWORD>(full);
    h.biClrImportant = 0;
    std::memcpy(out.vInfo.data(), &h, sizeof(h));
    BYTE* tail = out.vInfo.data() + sizeof(BITMAPINFOHEADER);
    // With 300 entries in an 8-bit file 256 are copied, while nTableEnd still counts all 300. With
    // 16 entries the other 240 stay black.
    if (bpp <= 8)
        std::memcpy(tail, info + pos, std::min(entries, full) * 4);
    else if (compression == BI_BITFIELDS)
        std::memcpy(tail, masks, sizeof(masks));
    return true;
}

// The layout should come from ParseDibInfo, whose checks on depth, masks and size are relied on
// here. The length of bits is not checked; the caller guarantees nImageBytes.
bool DibToImage32(const DibLayout& layout, const BYTE* bits, Image32& out)
{
    if (layout.vInfo.size() < sizeof(BITMAPINFOHEADER) || !bits)
        return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, layout.vInfo.data(), sizeof(h));
    const BYTE* tail = layout.vInfo.data() + sizeof(h);
    const int width = h.biWidth;
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const int bpp = h.biBitCount;
    const size_t stride = static_cast<size_t>((static_cast<long long>(width) * bpp + 31) / 32) * 4;
    uint32_t masks[3] = { 0, 0, 0 };
    if (h.biCompression == BI_BITFIELDS)
        std::memcpy(masks, tail, sizeof(masks));
    else if (bpp == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else if (bpp == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    try {
        out.vPixels.assign(static_cast<size_t>(width) * rows, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.nWidth = width;
    out.nHeight = rows;
    for (int y = 0; y < rows; ++y) {
        // A positive height means the bottom row is stored first: with 3 rows, output row 0 reads
        // stored row 2.
        const BYTE* row = bits + stride * static_cast<size_t>(h.biHeight > 0 ? rows - 1 - y : y);
        uint32_t* dst = out.vPixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            uint32_t c = 0;
            if (bpp <= 8) {
                const int perByte = 8 / bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0, both within byte 0.
                const int index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * bpp)) & ((1 << bpp) - 1);
                const BYTE* q = tail + index * 4; // the table is full: 2^bpp entries
                c = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            } else if (bpp == 24) {
                const BYTE* q = row + x * 3;
                // Pixels are stored blue, green, red, so the third byte supplies the red.
                c = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            } else {
                const uint32_t v = bpp == 16 ? Read16(row + x * 2) : Read32(row + x * 4);
                c = Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
            }
            dst[x] = c;
        }
    }
    return true;
}

HBITMAP DecodeBmp(const BYTE* data, size_t size)
{
    if (!data || size < sizeof(BITMAPFILEHEADER) || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    DibLayout layout;
    // The sizes passed exclude the file header, so nTableEnd counts from the info header, and the
    // test below adds the file header back.
    if (!ParseDibInfo(data + sizeof(BITMAPFILEHEADER), size - sizeof(BITMAPFILEHEADER), layout))
        return nullptr;
    const size_t offset = Read32(data + 10);
    // offset is compared with size before the subtraction, which could otherwise wrap. A gap
    // between the table and the pixels is accepted, an overlap is not.
    if (offset < sizeof(BITMAPFILEHEADER) + layout.nTableEnd || offset > size || size - offset < layout.nImageBytes)
        return nullptr;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(
        nullptr, reinterpret_cast<const BITMAPINFO*>(layout.vInfo.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section)
            DeleteObject(section);
        return nullptr;
    }
    // One copy is enough because the section was created from the same header and so has the same
    // depth, row order and padding.
    std::memcpy(bits, data + offset, layout.nImageBytes);
    return section;
}

HBITMAP MakeSection32(int width, int height, const uint32_t* pixels)
{
    if (!SizeAllowed(width, height, 4))
        return nullptr;
    BITMAPINFO bmi {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // Negative height makes the section top-down, matching the order of pixels.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section)
            DeleteObject(section);
        return nullptr;
    }
    // Rows of 32-bit pixels need no padding, so the picture is one block. Null pixels leave the
    // section as it was created.
    if (pixels)
        std::memcpy(bits, pixels, static_cast<size_t>(width) * height * 4);
    return section;
}

} // namespace host::codec
