/*
 * Keeps an uncompressed bitmap as a packed DIB and puts it on a device context. Create lays out
 * one heap block of header, colour table and pixel rows, and the accessors find each part by
 * offset from the block's start. The palette and pixel methods write into that block, and Draw
 * copies its pixels into a GDI section and blits from there. Create begins with Free, so a surface
 * can be remade in place, but pointers taken from the earlier one die with it.
 */
#include "odctrl/ODDib.h"

#include "host/gdi/blit.h"
#include "host/gdi/object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {
constexpr uint64_t kMaxDibBytes = 256ull << 20;
}

CODDib::CODDib()
    : m_pBuffer(nullptr)
    , m_header {}
    , m_nStride(0)
    , m_wPaletteEntries(0)
    , m_hSection(nullptr)
    , m_hMemDC(nullptr)
    , m_pSectionBits(nullptr)
{
}

CODDib::~CODDib() { Free(); }

void CODDib::Free()
{
    // The DC goes before the section and the block after both. With all fields back at zero or
    // null, a second Free does nothing and the getters report an empty surface.
    if (m_hMemDC)
        DeleteDC(m_hMemDC);
    if (m_hSection)
        DeleteObject(m_hSection);
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_hMemDC = nullptr;
    m_hSection = nullptr;
    m_pSectionBits = nullptr;
    m_header = BITMAPINFOHEADER {};
    m_nStride = 0;
    m_wPaletteEntries = 0;
}

BYTE* CODDib::Create(int width, int height, WORD bits)
{
    Free();
    if (width <= 0 || height <= 0 || bits == 0 || bits > 32)
        return nullptr;
    // Rows are padded to whole 32-bit words: 5 pixels at 8 bits give (40 + 31) / 32 = 2 words, so
    // 8 bytes. The 64-bit arithmetic keeps large sizes from wrapping before the limit is tested.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    const uint64_t image = stride * static_cast<uint64_t>(height);
    const WORD entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const uint64_t total = sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD) + image;
    // Passing this test also guarantees that the later casts to int, DWORD and size_t lose
    // nothing.
    if (total > kMaxDibBytes)
        return nullptr;
    m_pBuffer = new (std::nothrow) BYTE[static_cast<size_t>(total)];
    if (!m_pBuffer)
        return nullptr;
    m_nStride = static_cast<int>(stride);
    m_wPaletteEntries = entries;
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biWidth = width;
    m_header.biHeight = height;
    m_header.biPlanes = 1;
    m_header.biBitCount = bits;
    m_header.biCompression = BI_RGB;
    m_header.biSizeImage = static_cast<DWORD>(image);
    // The block needs its own header because Draw hands it to GDI as a BITMAPINFO; m_header serves
    // the getters.
    std::memcpy(m_pBuffer, &m_header, sizeof m_header);
    return m_pBuffer;
}

size_t CODDib::GetSize() const
{
    return m_pBuffer ? sizeof(BITMAPINFOHEADER) + GetPaletteSize() + m_header.biSizeImage : 0;
}

BYTE* CODDib::GetBits() const { return m_pBuffer ? m_pBuffer + sizeof(BITMAPINFOHEADER) + GetPaletteSize() : nullptr; }

BOOL CODDib::SetPaletteIndex(BYTE index, BYTE red, BYTE green, BYTE blue)
{
    if (!m_pBuffer || index >= m_wPaletteEntries)
        return FALSE;
    // RGBQUAD stores blue first, hence the reversed order.
    RGBQUAD q { blue, green, red, 0 };
    std::memcpy(m_pBuffer + sizeof(BITMAPINFOHEADER) + index * sizeof(RGBQUAD), &q, sizeof q);
    return TRUE;
}

RGBQUAD CODDib::GetPaletteEntry(int index) const
{
    RGBQUAD q {};
    if (m_pBuffer && index >= 0 && index < m_wPaletteEntries)
        std::memcpy(&q, m_pBuffer + sizeof(BITMAPINFOHEADER) + index * sizeof(RGBQUAD), sizeof q);
    return q;
}

void CODDib::SetPixelIndex(int x, int y, BYTE value)
{
    if (!m_pBuffer || m_wPaletteEntries == 0 || m_header.biBitCount != 8 || x < 0 || y < 0 || x >= GetWidth()
        || y >= GetHeight())
        return;
    // Rows are stored bottom-up, so in a surface 10 high y = 0 lands in stored row 9.
    GetBits()[static_cast<size_t>(GetHeight() - 1 - y) * m_nStride + x] = value;
}

BYTE CODDib::GetPixelIndex(int x, int r) const
{
    if (!m_pBuffer || m_header.biBitCount != 8 || x < 0 || r < 0 || x >= GetWidth() || r >= GetHeight())
        return 0;
    return GetBits()[static_cast<size_t>(r) * m_nStride + x];
}

void CODDib::BlendPalette(COLORREF colour, int percent)
{
    if (!m_pBuffer)
        return;
    percent = std::clamp(percent, 0, 100);
    // Weighted mean per channel: colour 200 over palette 100 at 25 percent gives (5000 + 7500) /
    // 100 = 125. At 0 the palette stays as it is.
    auto mix = [percent](int c, int p) { return static_cast<BYTE>((c * percent + p * (100 - percent)) / 100); };
    for (int i = 0; i < m_wPaletteEntries; ++i) {
        RGBQUAD q = GetPaletteEntry(i);
        SetPaletteIndex(static_cast<BYTE>(i), mix(GetRValue(colour), q.rgbRed), mix(GetGValue(colour), q.rgbGreen),
            mix(GetBValue(colour), q.rgbBlue));
    }
}

void CODDib::Clear(BYTE value)
{
    if (m_pBuffer)
        std::memset(GetBits(), value, m_header.biSizeImage);
}

BOOL CODDib::Draw(HDC hdc, int x, int y)
{
    if (!m_pBuffer)
        return FALSE;
    if (!m_hSection) {
        void* bits = nullptr;
        // The section takes its colour table from the block here, and later draws refresh only its
        // pixels.
        m_hSection
            = CreateDIBSection(hdc, reinterpret_cast<const BITMAPINFO*>(m_pBuffer), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!m_hSection)
            return FALSE;
        if (!bits) {
            DeleteObject(m_hSection);
            m_hSection = nullptr;
            return FALSE;
        }
        m_pSectionBits = bits;
    }
    std::memcpy(m_pSectionBits, GetBits(), m_header.biSizeImage);
    if (!m_hMemDC) {
        m_hMemDC = CreateCompatibleDC(hdc);
        if (!m_hMemDC)
            return FALSE;
    }
    HGDIOBJ old = SelectObject(m_hMemDC, m_hSection);
    BOOL ok = BitBlt(hdc, x, y, GetWidth(), GetHeight(), m_hMemDC, 0, 0, SRCCOPY);
    // Deselecting the section leaves it free to be deleted by Free.
    SelectObject(m_hMemDC, old);
    return ok;
}
