// The keyed device copy against the device's own way (the mask method) on every kind of device
// and key, and its keyed transfer allocating nothing.
#include "skin/Dib16.h"

#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/user/paint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_bCountNew { false };
std::atomic<int> g_nNew { 0 };

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps its own operator new, which checks every delete: its allocation hook counts.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*)(const volatile void*, std::size_t), void (*)(const volatile void*));

namespace {

void CountAllocation(const volatile void*, std::size_t)
{
    if (g_bCountNew.load(std::memory_order_relaxed))
        g_nNew.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) { }
const int g_nHooks = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);

} // namespace
#else
void* operator new(std::size_t n)
{
    if (g_bCountNew.load(std::memory_order_relaxed))
        g_nNew.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// This operator new takes its blocks from malloc, so free is their match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kW = 37;
constexpr int kH = 23;

// A device of one pixel format, its pixels seeded alike for both paths.
class Target {
public:
    // bpp 0: a bitmap compatible with the screen; -1: a monochrome device bitmap.
    Target(int bpp, DWORD compression, const DWORD* masks, unsigned seed)
    {
        HDC screen = GetDC(nullptr);
        m_hdc = CreateCompatibleDC(screen);
        if (bpp == 0) {
            m_bmp = CreateCompatibleBitmap(screen, kW, kH);
        } else if (bpp < 0) {
            m_bmp = CreateBitmap(kW, kH, 1, 1, nullptr);
        } else {
            std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
            auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
            bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bi->bmiHeader.biWidth = kW;
            bi->bmiHeader.biHeight = seed % 2 ? kH : -kH;
            bi->bmiHeader.biPlanes = 1;
            bi->bmiHeader.biBitCount = static_cast<WORD>(bpp);
            bi->bmiHeader.biCompression = compression;
            if (masks)
                memcpy(bi->bmiColors, masks, 3 * sizeof(DWORD));
            if (bpp <= 8) {
                for (int i = 0; i < (1 << bpp); i++) {
                    // Colours with the table's own near-magenta and near-teal entries.
                    bi->bmiColors[i] = RGBQUAD { static_cast<BYTE>(i * 37), static_cast<BYTE>(i * 91),
                        static_cast<BYTE>(255 - i * 13), 0 };
                }
                bi->bmiColors[1] = RGBQUAD { 255, 0, 255, 0 };
                if (bpp > 1)
                    bi->bmiColors[2] = RGBQUAD { 250, 4, 250, 0 };
                bi->bmiHeader.biClrUsed = 1u << bpp;
            }
            void* bits = nullptr;
            m_bmp = CreateDIBSection(m_hdc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        }
        ReleaseDC(nullptr, screen);
        m_old = SelectObject(m_hdc, m_bmp);
        std::mt19937 rng(seed);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                SetPixel(m_hdc, x, y, RGB(rng() % 256, rng() % 256, rng() % 256));
    }
    ~Target()
    {
        SelectObject(m_hdc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_hdc);
    }
    HDC m_hdc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_old = nullptr;
};

struct Format {
    const char* name;
    int bpp;
    DWORD compression;
    DWORD masks[3];
};

const Format kFormats[] = {
    { "screen-compatible", 0, BI_RGB, {} },
    { "monochrome device", -1, BI_RGB, {} },
    { "32", 32, BI_RGB, {} },
    { "32 bitfields 8-8-8", 32, BI_BITFIELDS, { 0xFF0000, 0xFF00, 0xFF } },
    { "32 bitfields 10-10-10", 32, BI_BITFIELDS, { 0x3FF00000, 0xFFC00, 0x3FF } },
    { "32 bitfields 5-5-5", 32, BI_BITFIELDS, { 0x7C00, 0x3E0, 0x1F } },
    { "24", 24, BI_RGB, {} },
    { "16 5-6-5", 16, BI_BITFIELDS, { 0xF800, 0x7E0, 0x1F } },
    { "16 5-5-5", 16, BI_RGB, {} },
    { "8", 8, BI_RGB, {} },
    { "4", 4, BI_RGB, {} },
    { "1", 1, BI_RGB, {} },
};

// Magenta in runs, values one step from it, teal and its neighbours, the rest at random.
void Paint(CDib16& d, unsigned seed)
{
    static const WORD kNear[] = { 0xF81F, 0xF81E, 0xF83F, 0xF01F, 0xF81F, 0x0410, 0x0430, 0x0411, 0x0000, 0xFFFF };
    std::mt19937 rng(seed);
    for (int y = 0; y < d.m_nHeight; y++)
        for (int x = 0; x < d.m_nWidth; x++)
            d.Row(y)[x] = rng() % 3 ? static_cast<WORD>(rng()) : kNear[rng() % 10];
    d.FillRect(2, 3, 9, 2, 0xF81F);
}

// The picture of Paint keyed on magenta.
void MakeMagentaKeyed(CDib16& image, unsigned seed)
{
    ASSERT_TRUE(image.Create(29, 21));
    Paint(image, seed);
    image.SetColorKey(RGB(255, 0, 255));
}

struct Key {
    const char* name;
    int mode; // 1 the colour, 2 the top-left pixel
    COLORREF colour;
    RECT area; // the source drawn; right 0: the whole image
};

const Key kKeys[] = {
    { "magenta", 1, RGB(255, 0, 255), {} },
    { "magenta not in the area", 1, RGB(255, 0, 255), { 12, 8, 30, 20 } },
    { "teal, no exact value", 1, RGB(0, 128, 128), {} },
    { "near black", 1, RGB(1, 2, 3), { 0, 0, 19, 9 } },
    { "top-left pixel", 2, 0, {} },
};

// Each pixel as the device gives it back.
std::vector<COLORREF> Pixels(HDC hdc)
{
    std::vector<COLORREF> v;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            v.push_back(GetPixel(hdc, x, y));
    return v;
}

TEST(Dib16TransparentTest, EveryDeviceAndKeyGetsThePixelsOfTheMaskMethod)
{
    static const POINT kAt[] = { { 3, 2 }, { -5, -4 }, { kW - 7, kH - 3 } };
    unsigned seed = 1;
    for (const Format& f : kFormats) {
        for (const Key& k : kKeys) {
            for (const POINT& at : kAt) {
                seed++;
                CDib16 image;
                ASSERT_TRUE(image.Create(29, 21));
                Paint(image, seed);
                if (k.mode == 1)
                    image.SetColorKey(k.colour);
                else
                    image.SetColorKeyTopLeft();
                const RECT* area = k.area.right ? &k.area : nullptr;
                const std::string what = std::string(f.name) + ", " + k.name + " at " + std::to_string(at.x);
                Target fast(f.bpp, f.compression, f.masks, seed);
                Target masked(f.bpp, f.compression, f.masks, seed);
                ASSERT_EQ(Pixels(fast.m_hdc), Pixels(masked.m_hdc)) << what;
                EXPECT_TRUE(image.DrawTransparent(fast.m_hdc, area, at.x, at.y)) << what;
                EXPECT_TRUE(image.DrawTransparentMasked(masked.m_hdc, area, at.x, at.y)) << what;
                EXPECT_EQ(Pixels(fast.m_hdc), Pixels(masked.m_hdc)) << what;
            }
        }
    }
}

TEST(Dib16TransparentTest, TheScreenGetsThePixelsOfTheMaskMethod)
{
    CDib16 image;
    MakeMagentaKeyed(image, 7);
    HDC screen = GetDC(nullptr);
    Target saved(0, BI_RGB, nullptr, 3);
    BitBlt(saved.m_hdc, 0, 0, kW, kH, screen, 0, 0, SRCCOPY);
    EXPECT_TRUE(image.DrawTransparentMasked(screen, nullptr, 4, 1));
    const std::vector<COLORREF> want = Pixels(screen);
    BitBlt(screen, 0, 0, kW, kH, saved.m_hdc, 0, 0, SRCCOPY);
    EXPECT_TRUE(image.DrawTransparent(screen, nullptr, 4, 1));
    EXPECT_EQ(Pixels(screen), want);
    ReleaseDC(nullptr, screen);
}

// The draw offset moves the destination; the source is read where the area says.
TEST(Dib16TransparentTest, TheOffsetMovesWhereTheImageLands)
{
    CDib16 image;
    MakeMagentaKeyed(image, 11);
    Target moved(32, BI_RGB, nullptr, 5);
    Target plain(32, BI_RGB, nullptr, 5);
    image.m_nOffsetX = 3;
    image.m_nOffsetY = -2;
    EXPECT_TRUE(image.DrawTransparent(moved.m_hdc, nullptr, 1, 4));
    image.m_nOffsetX = image.m_nOffsetY = 0;
    EXPECT_TRUE(image.DrawTransparentMasked(plain.m_hdc, nullptr, 4, 2));
    EXPECT_EQ(Pixels(moved.m_hdc), Pixels(plain.m_hdc));
}

TEST(Dib16TransparentTest, AKeyedDrawAllocatesNothing)
{
    CDib16 image;
    MakeMagentaKeyed(image, 13);
    Target dst(0, BI_RGB, nullptr, 9);
    EXPECT_TRUE(image.DrawTransparent(dst.m_hdc, nullptr, 1, 1)); // anything made once is made now
    g_nNew = 0;
    g_bCountNew = true;
    for (int i = 0; i < 10; i++)
        image.DrawTransparent(dst.m_hdc, nullptr, i, 2);
    g_bCountNew = false;
    EXPECT_EQ(0, g_nNew.load());
    // The mask method, for comparison, makes its bitmaps and DCs every time.
    g_bCountNew = true;
    image.DrawTransparentMasked(dst.m_hdc, nullptr, 1, 1);
    g_bCountNew = false;
    EXPECT_GT(g_nNew.load(), 0);
}

} // namespace
