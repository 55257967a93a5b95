// Writes the picture generators' files: 24-bit BMPs, and .ico files of one or more square 32-bit
// images with alpha, each with its AND mask (set where the image is fully transparent).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace picwriter {

struct Image {
    int nSize = 0; // width and height
    std::vector<uint32_t> argb; // 0xAARRGGBB, top row first
};

inline void Put(std::vector<uint8_t>& v, uint32_t n, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& v)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
    return std::fclose(f) == 0 && ok;
}

// A w x h 24-bit BMP; rgb(x, y) gives 0xRRGGBB, y counted from the top.
template <class Pixel> bool WriteBmp24(const std::string& path, int w, int h, Pixel rgb)
{
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t size = static_cast<uint32_t>(stride * h);
    std::vector<uint8_t> v { 'B', 'M' };
    Put(v, 54 + size, 4);
    Put(v, 0, 4);
    Put(v, 54, 4);
    Put(v, 40, 4);
    Put(v, static_cast<uint32_t>(w), 4);
    Put(v, static_cast<uint32_t>(h), 4);
    Put(v, 1, 2);
    Put(v, 24, 2);
    Put(v, 0, 4);
    Put(v, size, 4);
    Put(v, 2835, 4);
    Put(v, 2835, 4);
    Put(v, 0, 4);
    Put(v, 0, 4);
    for (int y = h - 1; y >= 0; --y) { // bottom-up
        for (int x = 0; x < w; ++x)
            Put(v, static_cast<uint32_t>(rgb(x, y)) & 0xFFFFFF, 3);
        for (int k = w * 3; k < stride; ++k)
            v.push_back(0);
    }
    return WriteBytes(path, v);
}

inline std::vector<uint8_t> ImageBytes(const Image& img)
{
    const int n = img.nSize;
    const int maskStride = ((n + 31) / 32) * 4;
    std::vector<uint8_t> v;
    Put(v, 40, 4);
    Put(v, static_cast<uint32_t>(n), 4);
    Put(v, static_cast<uint32_t>(2 * n), 4); // the colour image and the mask
    Put(v, 1, 2);
    Put(v, 32, 2);
    Put(v, 0, 4);
    Put(v, static_cast<uint32_t>(n * n * 4 + maskStride * n), 4);
    for (int i = 0; i < 4; ++i)
        Put(v, 0, 4);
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
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const Image& img : images) {
        bodies.push_back(ImageBytes(img));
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
    for (const auto& b : bodies)
        v.insert(v.end(), b.begin(), b.end());
    return WriteBytes(path, v);
}

} // namespace picwriter
