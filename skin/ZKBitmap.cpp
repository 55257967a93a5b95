/*
 * Loads pictures from files, resources or DIBs in memory into a screen-compatible bitmap, and
 * draws them plain, tiled, stretched, centred or through a mask. The DIB paths run in a fixed
 * order: DeleteAll clears the old picture, CreatePaletteFromDib sets m_nColors and perhaps
 * m_hPalette, and CreateFromDibBits converts the bits with that palette selected. Draw does the
 * painting for DrawNineSlice as well. The free functions at the end return a bitmap handle that
 * they do not keep, so the caller has to delete it.
 */
#include "skin/ZKBitmap.h"

#include "host/codec/codec.h"
#include "host/sys/file.h"
#include "host/sys/module.h"
#include "platform/Utilities.h"

#include <algorithm>
#include <new>
#include <vector>

IMPLEMENT_DYNAMIC(CZKBitmap, CBitmap)

namespace {

// Puts the little-endian value together byte by byte, so the pointer needs no alignment.
DWORD Read32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// Reads length bytes from offset (length 0: to the end of the file).
bool ReadFilePart(LPCSTR path, int offset, int length, std::vector<BYTE>& out)
{
    if (!path || offset < 0 || length < 0)
        return false;
    HANDLE file
        = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    const DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE && static_cast<DWORD>(offset) <= size) {
        // In a file of 1000 bytes, offset 200 with length 0 reads 800 bytes. Length 900 from there
        // comes up short and fails, as does an offset right at the end. After a failure the
        // contents of out mean nothing.
        const size_t wanted = length ? static_cast<size_t>(length) : size - static_cast<DWORD>(offset);
        if (wanted > 0 && wanted <= host::codec::kMaxBytes
            && SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
            // Caught here so that a failed allocation still reaches CloseHandle and becomes a
            // plain FALSE for the callers.
            try {
                out.resize(wanted);
                DWORD read = 0;
                ok = ReadFile(file, out.data(), static_cast<DWORD>(wanted), &read, nullptr) && read == wanted;
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    CloseHandle(file);
    return ok;
}

// A screen-compatible bitmap from a checked packed DIB: the bits start at bitsOffset.
HBITMAP DibToBitmap(const host::codec::DibLayout& layout, const BYTE* bits)
{
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen)
        return nullptr;
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(layout.vInfo.data());
    HBITMAP h = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, bits, bmi, DIB_RGB_COLORS);
    DeleteDC(screen);
    return h;
}

HBITMAP PictureFromResource(HINSTANCE module, LPCSTR name, LPCSTR type)
{
    if (!module)
        module = AfxGetResourceHandle();
    HRSRC res = FindResource(module, name, type);
    if (!res)
        return nullptr;
    // Resource memory belongs to the module and is not freed.
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
    const DWORD size = SizeofResource(module, res);
    return bytes ? host::LoadPictureBitmap(bytes, size) : nullptr;
}

} // namespace

CZKBitmap::CZKBitmap()
    : m_dwRop(SRCCOPY)
    , m_bBackgroundPalette(TRUE)
    , m_hPalette(nullptr)
    , m_nColors(0)
{
}

CZKBitmap::~CZKBitmap()
{
    // Just the palette needs deleting here; the CBitmap base deletes the bitmap.
    if (m_hPalette)
        ::DeleteObject(m_hPalette);
    m_hPalette = nullptr;
}

void CZKBitmap::DeleteAll()
{
    // m_nColors is left alone, because CreatePaletteFromDib sets it again for the next DIB.
    DeleteObject();
    if (m_hPalette)
        ::DeleteObject(m_hPalette);
    m_hPalette = nullptr;
}

BOOL CZKBitmap::LoadFile(LPCSTR path, BOOL unused, int offset, int length)
{
    (void)unused;
    if (!path)
        return FALSE;
    // A path without ".bmp" in it is read whole by LoadPicture, so offset and length have no
    // effect on it.
    if (!StrStrNoCase(path, ".bmp"))
        return LoadPicture(path);
    std::vector<BYTE> block;
    if (!ReadFilePart(path, offset, length, block) || block.size() < sizeof(BITMAPFILEHEADER) || block[0] != 'B'
        || block[1] != 'M')
        return FALSE;
    // Up to here a failure keeps the old picture; from here on it leaves the object empty.
    DeleteAll();
    const BYTE* info = block.data() + sizeof(BITMAPFILEHEADER);
    host::codec::DibLayout layout;
    if (!host::codec::ParseDibInfo(info, block.size() - sizeof(BITMAPFILEHEADER), layout))
        return FALSE;
    // The bits at the file's pixel offset when that lies past the colour table and inside the
    // block, else right after the table.
    const size_t tableEnd = sizeof(BITMAPFILEHEADER) + layout.nTableEnd;
    const size_t offBits = Read32(block.data() + 10);
    size_t bits = 0;
    // The offset is compared with the block size before the subtraction, which would otherwise
    // wrap around.
    if (offBits >= tableEnd && offBits <= block.size() && block.size() - offBits >= layout.nImageBytes)
        bits = offBits;
    else if (tableEnd <= block.size() && block.size() - tableEnd >= layout.nImageBytes)
        bits = tableEnd;
    else
        return FALSE;
    // The header sits at an odd offset in the block: it is read from an aligned copy.
    std::vector<BYTE> header(info, info + layout.nTableEnd);
    // The palette has to exist before the bits are converted, since CreateFromDibBits selects it.
    CreatePaletteFromDib(reinterpret_cast<BITMAPINFO*>(header.data()));
    return CreateFromDibBits(reinterpret_cast<const BITMAPINFO*>(layout.vInfo.data()), block.data() + bits);
}

BOOL CZKBitmap::LoadPicture(LPCSTR path)
{
    std::vector<BYTE> bytes;
    if (!ReadFilePart(path, 0, 0, bytes))
        return FALSE;
    DeleteObject();
    HBITMAP h = host::LoadPictureBitmap(bytes.data(), bytes.size());
    return h ? Attach(h) : FALSE;
}

BOOL CZKBitmap::CreateFromDib(BITMAPINFO* bmi)
{
    if (!bmi)
        return FALSE;
    DeleteAll();
    CreatePaletteFromDib(bmi);
    // The bits are taken to follow the header and table directly: 40 + 4 * 256 = 1064 for 8 bits
    // with a full table, 40 for 24 bits without one. No length is passed, so the caller must
    // supply a complete DIB.
    const BYTE* bits = reinterpret_cast<const BYTE*>(bmi) + bmi->bmiHeader.biSize + 4 * static_cast<size_t>(m_nColors);
    return CreateFromDibBits(bmi, bits);
}

BOOL CZKBitmap::CreateFromDibBits(const BITMAPINFO* bmi, const void* bits)
{
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen)
        return FALSE;
    // On a palette display the conversion maps colours to the palette realized in this DC. The old
    // palette goes back before the DC is deleted.
    HPALETTE old = m_hPalette ? SelectPalette(screen, m_hPalette, FALSE) : nullptr;
    if (m_hPalette)
        RealizePalette(screen);
    HBITMAP h = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, bits, bmi, DIB_RGB_COLORS);
    if (old)
        SelectPalette(screen, old, FALSE);
    DeleteDC(screen);
    return h ? Attach(h) : FALSE;
}

void CZKBitmap::CreatePaletteFromDib(BITMAPINFO* bmi)
{
    if (!bmi)
        return;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // Set before the early returns, because CreateFromDib needs the count even when no palette is
    // made. A count of zero stands for the full table up to 8 bits, so 4 bits give 16 colours.
    m_nColors = static_cast<int>(h.biClrUsed);
    if (m_nColors == 0 && h.biBitCount <= 8)
        m_nColors = 1 << h.biBitCount;
    if (h.biBitCount > 8 || m_nColors <= 0)
        return;
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen)
        return;
    // A palette is of use just on a display with 8 bits per pixel or fewer; elsewhere m_hPalette
    // stays null and drawing skips the palette steps.
    const bool palettized = GetDeviceCaps(screen, BITSPIXEL) <= 8;
    DeleteDC(screen);
    if (!palettized)
        return;
    const int n = std::min(m_nColors, 256);
    std::vector<BYTE> buffer(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(n);
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(bmi) + 40);
    // RGBQUAD stores blue first and PALETTEENTRY red first, so the fields are copied one by one.
    for (int i = 0; i < n; ++i)
        lp->palPalEntry[i] = { table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0 };
    m_hPalette = ::CreatePalette(lp);
}

// With a null out this just tells whether there is a picture.
BOOL CZKBitmap::GetSize(SIZE* out) const
{
    BITMAP bm {};
    if (!m_hObject || !GetBitmap(&bm))
        return FALSE;
    if (out)
        *out = SIZE { bm.bmWidth, bm.bmHeight };
    return TRUE;
}

// FALSE means that there is no picture; a null dc or a failed memory DC still gives TRUE.
BOOL CZKBitmap::Draw(
    CDC* dc, int x, int y, int cx, int cy, UINT flags, const POINT* src, const POINT* mask, const SIZE* size)
{
    BITMAP bm {};
    if (!m_hObject || !GetBitmap(&bm))
        return FALSE;
    if (!dc)
        return TRUE;
    bool masked = (flags & ZKB_MASKED) != 0;
    int sx = 0, sy = 0, pw = bm.bmWidth, ph = bm.bmHeight, mx = 0, my = 0;
    if (src) {
        sx = src->x;
        sy = src->y;
        pw = size ? size->cx : bm.bmWidth - sx;
        ph = size ? size->cy : bm.bmHeight - sy;
        if (mask) {
            mx = mask->x;
            my = mask->y;
        } else {
            masked = false; // no mask given for the part
        }
    } else if (masked) {
        pw = bm.bmWidth / 2;
        mx = bm.bmWidth / 2;
    }

    CDC mem;
    if (!mem.CreateCompatibleDC(dc))
        return TRUE;
    HGDIOBJ oldBitmap = mem.SelectObject(m_hObject);
    HPALETTE oldDstPalette = nullptr, oldMemPalette = nullptr;
    if (m_hPalette) {
        oldDstPalette = SelectPalette(dc->m_hDC, m_hPalette, m_bBackgroundPalette);
        oldMemPalette = SelectPalette(mem.m_hDC, m_hPalette, m_bBackgroundPalette);
        dc->RealizePalette();
        mem.RealizePalette();
    }
    int saved = 0;
    // Clips tiles and oversized pictures to the target. If either extent is zero there is no
    // clipping, and the picture is drawn at its own size.
    if (cx != 0 && cy != 0) {
        saved = dc->SaveDC();
        dc->IntersectClipRect(x, y, x + cx, y + cy);
    }

    CDC scratch;
    CBitmap scratchBitmap;
    HGDIOBJ oldScratch = nullptr;
    if (masked) {
        // The bitmap is made compatible with dc and not with scratch, because a new memory DC
        // holds a monochrome bitmap. If either creation fails, the picture is drawn without its
        // mask.
        if (scratch.CreateCompatibleDC(dc)
            && scratchBitmap.CreateCompatibleBitmap(dc, std::max(cx, pw), std::max(cy, ph)))
            oldScratch = scratch.SelectObject(scratchBitmap.m_hObject);
        else
            masked = false;
    }
    // One masked copy: the destination into the scratch bitmap, the mask ANDed, the picture ORed.
    auto maskedCopy = [&](int tx, int ty) {
        // White in the mask keeps the destination and black clears it for the picture, which must
        // itself be black where the mask is white. The target sees just the finished result.
        scratch.BitBlt(0, 0, pw, ph, dc, tx, ty, SRCCOPY);
        scratch.BitBlt(0, 0, pw, ph, &mem, mx, my, SRCAND);
        scratch.BitBlt(0, 0, pw, ph, &mem, sx, sy, SRCPAINT);
        dc->BitBlt(tx, ty, pw, ph, &scratch, 0, 0, SRCCOPY);
    };

    if (flags & ZKB_TILE) {
        // An empty cell would never advance the loops. With cx = 100 and pw = 30 tiles start at 0,
        // 30, 60 and 90, and the clip cuts the last one at 100.
        if (pw > 0 && ph > 0)
            for (int oy = 0; oy < cy; oy += ph)
                for (int ox = 0; ox < cx; ox += pw) {
                    const RECT tile { x + ox, y + oy, x + ox + pw, y + oy + ph };
                    if (!dc->RectVisible(&tile))
                        continue;
                    if (masked)
                        maskedCopy(tile.left, tile.top);
                    else
                        dc->BitBlt(tile.left, tile.top, pw, ph, &mem, sx, sy, m_dwRop);
                }
    } else if (flags & ZKB_STRETCH) {
        if (masked) {
            dc->StretchBlt(x, y, cx, cy, &mem, mx, my, pw, ph, SRCAND);
            dc->StretchBlt(x, y, cx, cy, &mem, sx, sy, pw, ph, SRCPAINT);
        } else {
            dc->StretchBlt(x, y, cx, cy, &mem, sx, sy, pw, ph, m_dwRop);
        }
    } else {
        // A picture larger than the area gets a negative shift and is cut on both sides; with cx =
        // 0 it is centred on x itself.
        if (flags & ZKB_CENTER_X)
            x += (cx - pw) / 2;
        if (flags & ZKB_CENTER_Y)
            y += (cy - ph) / 2;
        if (masked)
            maskedCopy(x, y);
        else
            dc->BitBlt(x, y, pw, ph, &mem, sx, sy, m_dwRop);
    }

    if (oldScratch)
        scratch.SelectObject(oldScratch);
    // RestoreDC must come before the palettes are put back, because SaveDC recorded the state with
    // m_hPalette selected.
    if (saved)
        dc->RestoreDC(saved);
    if (m_hPalette) {
        SelectPalette(mem.m_hDC, oldMemPalette, m_bBackgroundPalette);
        SelectPalette(dc->m_hDC, oldDstPalette, m_bBackgroundPalette);
    }
    // The bitmap must leave the memory DC, since it can be selected into just one DC at a time.
    mem.SelectObject(oldBitmap);
    return TRUE;
}

BOOL CZKBitmap::DrawNineSlice(CDC* dc, const RECT* rect, int inflate, BOOL centre)
{
    BITMAP bm {};
    if (!m_hObject || !dc || !rect || !GetBitmap(&bm) || bm.bmWidth < 3 || bm.bmHeight < 3)
        return TRUE;
    RECT r = *rect;
    ::InflateRect(&r, inflate, inflate);
    const int W = r.right - r.left, H = r.bottom - r.top;
    // A picture of 30 x 30 has cells of 10 x 10. In a rectangle of 100 x 50 the corners keep that
    // size, the top and bottom edges tile 80 x 10 and the sides 10 x 30. Columns or rows left over
    // by the division are not drawn.
    const int w = bm.bmWidth / 3, h = bm.bmHeight / 3;
    const SIZE cell { w, h };
    auto piece = [&](int col, int row, int x, int y, int cx, int cy, UINT flags) {
        const POINT src { col * w, row * h };
        Draw(dc, r.left + x, r.top + y, cx, cy, flags, &src, nullptr, &cell);
    };
    piece(0, 0, 0, 0, w, h, 0);
    piece(2, 0, W - w, 0, w, h, 0);
    piece(0, 2, 0, H - h, w, h, 0);
    piece(2, 2, W - w, H - h, w, h, 0);
    // In a rectangle narrower than two cells the width here is negative, and the tile loops do not
    // run.
    piece(1, 0, w, 0, W - 2 * w, h, ZKB_TILE);
    piece(1, 2, w, H - h, W - 2 * w, h, ZKB_TILE);
    piece(0, 1, 0, h, w, H - 2 * h, ZKB_TILE);
    piece(2, 1, W - w, h, w, H - 2 * h, ZKB_TILE);
    if (centre)
        piece(1, 1, w, h, W - 2 * w, H - 2 * h, ZKB_TILE);
    return TRUE;
}

HBITMAP LoadResourceImage(HINSTANCE module, LPCSTR name, int type)
{
    switch (type) {
    case 0: {
        HRSRC res = FindResource(module, name, RT_BITMAP);
        if (!res)
            return nullptr;
        const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
        const DWORD size = SizeofResource(module, res);
        host::codec::DibLayout layout;
        if (!bytes || !host::codec::ParseDibInfo(bytes, size, layout) || size - layout.nTableEnd < layout.nImageBytes)
            return nullptr;
        // A bitmap resource has no file header, so its bits start right after the colour table.
        return DibToBitmap(layout, bytes + layout.nTableEnd);
    }
    // The remaining types differ just in the resource type searched; the same decoder reads them
    // all.
    case 1:
        return PictureFromResource(module, name, "JPG");
    case 2:
        return PictureFromResource(module, name, "JPEG");
    case 3:
        return PictureFromResource(module, name, "GIF");
    default:
        return nullptr;
    }
}

HBITMAP LoadResourceImageById(HINSTANCE module, UINT id, int type)
{
    // Integer resource names have 16 bits, so the upper half is cut off: 0x10065 looks up 0x65.
    return LoadResourceImage(module, MAKEINTRESOURCE(id & 0xFFFF), type);
}

HBITMAP LoadResourcePicture(HINSTANCE module, LPCSTR name, LPCSTR type)
{
    return PictureFromResource(module, name, type);
}
