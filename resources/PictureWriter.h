// Writes the picture generators' files: 24-bit BMPs, and .ico files of one or more square 32-bit
// images with alpha, each with its AND mask (set where the image is fully transparent).
#pragma once

#include <cmath>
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

// The generators' pictures: 8-bit channels in ints, rows top first, magenta (the key colour of
// every skin picture) where nothing is drawn.
struct Rgb {
    int r, g, b;
};
const Rgb kKey { 255, 0, 255 };

struct Picture {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Picture(int width, int height)
        : w(width)
        , h(height)
        , px(static_cast<size_t>(width) * height, kKey)
    {
    }
    Rgb& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Rgb& At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

inline Rgb Mix(Rgb a, Rgb b, double t)
{
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return { m(a.r, b.r), m(a.g, b.g), m(a.b, b.b) };
}

inline uint32_t Argb(Rgb c, int a = 255)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8
        | static_cast<uint32_t>(c.b);
}

// Whether the pixel's centre lies in a w x h box with rounded corners (radius rTop above,
// rBottom below); pixels outside the box are not.
inline bool InsideRounded(int x, int y, int w, int h, int rTop, int rBottom)
{
    const double px = x + 0.5, py = y + 0.5;
    auto corner = [&](double cx, double cy, int r) {
        const double dx = px - cx, dy = py - cy;
        return dx * dx + dy * dy <= static_cast<double>(r) * r;
    };
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;
    if (py < rTop && px < rTop)
        return corner(rTop, rTop, rTop);
    if (py < rTop && px > w - rTop)
        return corner(w - rTop, rTop, rTop);
    if (py > h - rBottom && px < rBottom)
        return corner(rBottom, h - rBottom, rBottom);
    if (py > h - rBottom && px > w - rBottom)
        return corner(w - rBottom, h - rBottom, rBottom);
    return true;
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

inline bool WriteBmp(const std::string& path, const Picture& p)
{
    return WriteBmp24(path, p.w, p.h, [&](int x, int y) { return Argb(p.At(x, y), 0); });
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
