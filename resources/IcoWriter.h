// Writes .ico files for the picture generators: one or more square 32-bit images with alpha,
// each with its AND mask (set where the image is fully transparent).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace icowriter {

// argb must hold nSize * nSize entries; ImageBytes indexes it without checking.
struct Image {
    int nSize = 0; // width and height
    std::vector<uint32_t> argb; // 0xAARRGGBB, top row first
};

// Appends the low bytes of n, lowest first, as the format requires: Put(v, 0x0128, 2) adds 0x28,
// then 0x01. Higher bytes are dropped.
inline void Put(std::vector<uint8_t>& v, uint32_t n, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

inline std::vector<uint8_t> ImageBytes(const Image& img)
{
    const int n = img.nSize;
    // Mask rows have one bit per pixel, rounded up to 4 bytes: 16 pixels take 4 bytes, 48 take 8.
    const int maskStride = ((n + 31) / 32) * 4;
    std::vector<uint8_t> v;
    Put(v, 40, 4);
    Put(v, static_cast<uint32_t>(n), 4);
    Put(v, static_cast<uint32_t>(2 * n), 4); // the colour image and the mask
    Put(v, 1, 2);
    Put(v, 32, 2);
    Put(v, 0, 4);
    Put(v, static_cast<uint32_t>(n * n * 4 + maskStride * n), 4);
    // Resolution and colour counts, unused here, complete the 40 header bytes.
    for (int i = 0; i < 4; ++i)
        Put(v, 0, 4);
    // Lowest byte first turns 0xAARRGGBB into the blue, green, red, alpha order of the file.
    for (int y = n - 1; y >= 0; --y) // bottom-up
        for (int x = 0; x < n; ++x)
            Put(v, img.argb[static_cast<size_t>(y) * n + x], 4);
    for (int y = n - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
        for (int x = 0; x < n; ++x)
            if ((img.argb[static_cast<size_t>(y) * n + x] >> 24) == 0)
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

inline bool WriteIco(const std::string& path, const std::vector<Image>& images)
{
    std::vector<uint8_t> v;
    Put(v, 0, 2);
    Put(v, 1, 2);
    Put(v, static_cast<uint32_t>(images.size()), 2);
    std::vector<std::vector<uint8_t>> bodies;
    // The first image follows the 6-byte header and the 16-byte entries, so with two images it
    // starts at 38.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const Image& img : images) {
        bodies.push_back(ImageBytes(img));
        // One byte cannot hold 256; it becomes 0, which the format reads as 256.
        Put(v, static_cast<uint32_t>(img.nSize & 0xFF), 1);
        Put(v, static_cast<uint32_t>(img.nSize & 0xFF), 1);
        Put(v, 0, 1);
        Put(v, 0, 1);
        Put(v, 1, 2);
        Put(v, 32, 2);
        Put(v, static_cast<uint32_t>(bodies.back().size()), 4);
        Put(v, offset, 4);
        offset += static_cast<uint32_t>(bodies.back().size());
    }
    // Must keep the order of the entries, whose offsets are already fixed.
    for (const auto& b : bodies)
        v.insert(v.end(), b.begin(), b.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace icowriter
