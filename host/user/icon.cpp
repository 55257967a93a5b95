/*
 * Turns icon resources, .ico files, raw pixels and a few drawn standard signs into one in-memory
 * pixel form, and serves the Win32 icon calls from it. The loaders pick the best directory entry,
 * decode its DIB to ARGB and wrap the result in a host handle; each later call looks that handle
 * up again and works on the pixels. Drawing builds a temporary premultiplied DIB section and
 * alpha-blends it, so colour depth and AND mask matter only while decoding. The state shared
 * between calls in this code is the table of standard icons, guarded by a mutex. LoadImage also
 * reads BMP files, which yield an ordinary bitmap rather than an icon.
 */
#include "host/user/icon.h"

#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/base/hostlog.h"
#include "host/codec/codec.h"
#include "host/sys/file.h"
#include "host/sys/module.h"
#include "host/user/controls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Pixels are 0xAARRGGBB with straight (not premultiplied) alpha; DrawIconEx premultiplies when it
// draws. argb must hold exactly cx * cy entries, because the drawing and export code indexes it by
// those two sizes without further checks.
struct Icon : host::HandleObject {
    int cx = 0, cy = 0;
    std::vector<uint32_t> argb; // top row first
    // Set for standard icons, whose handle is handed to every caller; DestroyIcon then reports
    // success but keeps the handle.
    bool bShared = false;
};

HICON Issue(std::shared_ptr<Icon> icon)
{
    return static_cast<HICON>(host::IssueHandle(host::HandleKind::Icon, std::move(icon)));
}

// Null when the lookup finds no such icon, which callers must test. The returned shared_ptr keeps
// the pixels alive for as long as the caller holds it.
std::shared_ptr<Icon> Find(HICON h) { return host::LookupHandleAs<Icon>(h, host::HandleKind::Icon); }

// Little-endian reads, byte by byte, so the pointer needs no alignment. Neither reader checks
// bounds: the caller must have proved that the bytes exist.
uint32_t Rd32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Rd16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One icon image: a DIB of twice the height (colours, then the AND mask), bottom row first.
std::shared_ptr<Icon> DecodeDib(const BYTE* p, size_t n)
{
    // The 40 bytes cover the fields read below, and the header's own size must fit because the
    // colour table is located by it. A PNG-compressed entry ends here too: its signature, read as
    // a header size, is far larger than the data.
    if (n < 40 || Rd32(p) < 40 || Rd32(p) > n)
        return nullptr;
    const int w = static_cast<int>(Rd32(p + 4));
    const int h2 = static_cast<int>(Rd32(p + 8));
    const int bpp = Rd16(p + 14);
    const uint32_t compression = Rd32(p + 16);
    uint32_t used = Rd32(p + 32);
    // Only uncompressed images with positive sizes pass, so top-down DIBs are refused. The height
    // limit is 512 because it counts colours and mask together, 256 rows each.
    if (w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || compression != 0)
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return nullptr;
    const int h = h2 / 2;
    // A count of zero in the header means a full table: 2, 16 or 256 entries for 1, 4 or 8 bits.
    // Deeper images are taken to have no table.
    size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
    if (colours > 256)
        return nullptr;
    size_t at = Rd32(p);
    const BYTE* table = p + at;
    at += colours * 4;
    // Rows are padded to 32 bits. For a width of 20 at 4 bits, (80 + 31) / 32 = 3 words give 12
    // bytes, while the mask row needs (20 + 31) / 32 = 1 word, 4 bytes.
    const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    // Covers the colour table as well as the pixels, since the table lies before this end; the
    // table reads below rely on it.
    if (at + stride * h > n)
        return nullptr;
    const BYTE* bits = p + at;
    // The mask is optional: when the data stops before its end, the pointer stays null and the
    // mask pass leaves every pixel opaque.
    const BYTE* mask = at + stride * h + maskStride * h <= n ? bits + stride * h : nullptr;
    auto icon = std::make_shared<Icon>();
    icon->cx = w;
    icon->cy = h;
    icon->argb.resize(static_cast<size_t>(w) * h);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const BYTE* row = bits + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t c = 0;
            if (bpp == 32) {
                c = Rd32(row + x * 4);
                // One non-zero alpha byte anywhere makes the whole image count as having real
                // alpha. If all are zero, the fourth byte is taken as unused and the mask decides
                // instead.
                anyAlpha = anyAlpha || (c >> 24) != 0;
            } else if (bpp == 24) {
                c = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
            } else {
                // The leftmost pixel sits in the highest bits. At 4 bits x = 5 is the low half of
                // byte 2; at 1 bit x = 10 is bit 5 of byte 1.
                size_t idx = bpp == 8 ? row[x]
                    : bpp == 4        ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                      : (row[x / 8] >> (7 - x % 8)) & 1;
                // An index past a shortened table leaves the pixel black instead of reading beyond
                // the table.
                if (idx < colours)
                    c = table[idx * 4] | (table[idx * 4 + 1] << 8) | (table[idx * 4 + 2] << 16);
            }
            icon->argb[static_cast<size_t>(y) * w + x] = c;
        }
    }
    // Needs a second pass, because anyAlpha is known only after all colours have been read.
    for (int y = 0; y < h; ++y) {
        const BYTE* mrow = mask ? mask + static_cast<size_t>(h - 1 - y) * maskStride : nullptr;
        for (int x = 0; x < w; ++x) {
            uint32_t& c = icon->argb[static_cast<size_t>(y) * w + x];
            if (anyAlpha)
                continue;
            bool clear = mrow && ((mrow[x / 8] >> (7 - x % 8)) & 1);
            // A set mask bit means transparent, and the colour is dropped with it, so pixels meant
            // to invert the screen become plain transparent ones.
            c = clear ? 0 : (c | 0xFF000000u);
        }
    }
    return icon;
}

// Index of the directory entry nearest the wanted size (32 x 32 when none is asked).
template <class Size> size_t Nearest(size_t count, int cx, int cy, Size sizeOf)
{
    size_t best = 0;
    // Scores go below zero (an exact size scores minus its depth): the first entry seeds them.
    long bestScore = 0;
    for (size_t i = 0; i < count; ++i) {
        int w, h, bits;
        sizeOf(i, &w, &h, &bits);
        long score = std::labs(w - (cx ? cx : 32)) + std::labs(h - (cy ? cy : 32));
        // Size outweighs depth: one pixel of difference costs 64, more than a 32-bit depth can win
        // back. Asked for 32 x 32, a 32 x 32 entry scores -8 at 8 bits and -32 at 32 bits, so the
        // deeper one wins; 48 x 48 at 32 bits scores 32 * 64 - 32 = 2016.
        score = score * 64 - bits;
        if (i == 0 || score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Nearest-pixel scaling. With no size asked, or the size it already has, the same object comes
// back uncopied; a single missing dimension is taken from the source, so 16 by 0 on a 32 x 32 icon
// gives 16 x 32. Halving 32 rows to 16 makes row 5 read source row 5 * 32 / 16 = 10.
std::shared_ptr<Icon> Scaled(std::shared_ptr<Icon> src, int cx, int cy)
{
    if (!src || (cx <= 0 && cy <= 0) || (cx == src->cx && cy == src->cy))
        return src;
    if (cx <= 0)
        cx = src->cx;
    if (cy <= 0)
        cy = src->cy;
    auto out = std::make_shared<Icon>();
    out->cx = cx;
    out->cy = cy;
    out->argb.resize(static_cast<size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            out->argb[static_cast<size_t>(y) * cx + x]
                = src->argb[static_cast<size_t>(y * src->cy / cy) * src->cx + x * src->cx / cx];
    return out;
}

// The sizes only choose among the images in the group; the result keeps the size of the chosen
// image, and scaling is left to the caller.
std::shared_ptr<Icon> FromResource(HINSTANCE inst, LPCSTR name, int cx, int cy)
{
    HRSRC grp = FindResource(inst, name, RT_GROUP_ICON);
    if (!grp)
        return nullptr;
    const BYTE* g = static_cast<const BYTE*>(LockResource(LoadResource(inst, grp)));
    DWORD gn = SizeofResource(inst, grp);
    if (!g || gn < 6)
        return nullptr;
    size_t count = Rd16(g + 4);
    // The group is a 6-byte header followed by 14-byte entries, and all of them must fit before
    // Nearest walks them. A size byte of 0 stands for 256.
    if (6 + count * 14 > gn || count == 0)
        return nullptr;
    size_t i = Nearest(count, cx, cy, [&](size_t k, int* w, int* h, int* bits) {
        const BYTE* e = g + 6 + k * 14;
        *w = e[0] ? e[0] : 256;
        *h = e[1] ? e[1] : 256;
        *bits = Rd16(e + 6);
    });
    // The last two bytes of a group entry give the id of the RT_ICON resource that holds the
    // image.
    WORD id = Rd16(g + 6 + i * 14 + 12);
    HRSRC one = FindResource(inst, MAKEINTRESOURCE(id), RT_ICON);
    if (!one)
        return nullptr;
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(inst, one)));
    return p ? DecodeDib(p, SizeofResource(inst, one)) : nullptr;
}

// The whole file, or empty when it cannot be read or is larger than limit bytes.
std::vector<BYTE> ReadWhole(LPCSTR path, DWORD limit)
{
    HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return {};
    DWORD size = GetFileSize(f, nullptr);
    std::vector<BYTE> b(size <= limit ? size : 0);
    DWORD got = 0;
    // A short read counts as failure, so callers see either the complete file or nothing. An empty
    // file looks the same as an unreadable one.
    bool ok = !b.empty() && ReadFile(f, b.data(), size, &got, nullptr) && got == size;
    CloseHandle(f);
    if (!ok)
        b.clear();
    return b;
}

std::shared_ptr<Icon> FromFile(LPCSTR path, int cx, int cy)
{
    std::vector<BYTE> b = ReadWhole(path, 4u << 20);
    const size_t size = b.size();
    if (size < 6 || Rd16(b.data() + 2) != 1)
        return nullptr;
    size_t count = Rd16(b.data() + 4);
    if (count == 0 || 6 + count * 16 > size)
        return nullptr;
    // File entries are 16 bytes, not 14: they end in a 32-bit length and a 32-bit offset instead
    // of a resource id.
    size_t i = Nearest(count, cx, cy, [&](size_t k, int* w, int* h, int* bits) {
        const BYTE* e = b.data() + 6 + k * 16;
        *w = e[0] ? e[0] : 256;
        *h = e[1] ? e[1] : 256;
        *bits = Rd16(e + 6);
    });
    const BYTE* e = b.data() + 6 + i * 16;
    uint32_t len = Rd32(e + 8), off = Rd32(e + 12);
    // The offset is tested first so that size - off cannot wrap. With 1000 bytes, offset 900 and
    // length 200, 200 > 100 refuses the entry, with no sum that could overflow.
    if (off > size || len > size - off)
        return nullptr;
    return DecodeDib(b.data() + off, len);
}

// The standard icons: a coloured disc or triangle with its sign, drawn once.
std::shared_ptr<Icon> Standard(int id)
{
    const int n = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = n;
    // Negative height makes the section top-down, so its pixels can be copied in order into argb.
    bi.bmiHeader.biHeight = -n;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // Marks the background: pixels still in this exact colour after drawing become transparent, so
    // neither the shapes nor the signs may use it.
    const COLORREF key = RGB(255, 0, 255);
    RECT all { 0, 0, n, n };
    HBRUSH kb = CreateSolidBrush(key);
    FillRect(dc, &all, kb);
    DeleteObject(kb);
    // The defaults serve 32516, which no branch below names: a blue disc with "i".
    COLORREF fill = RGB(40, 100, 200);
    const char* sign = "i";
    if (id == 32513) {
        fill = RGB(200, 30, 30);
        sign = "X";
    } else if (id == 32514) {
        sign = "?";
    } else if (id == 32515) {
        fill = RGB(240, 200, 30);
        sign = "!";
    } else if (id == 32512 || id == 32517) {
        fill = RGB(90, 130, 90);
        sign = "";
    }
    HBRUSH b = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(60, 60, 60));
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
    if (id == 32515) {
        POINT tri[3] = { { 16, 2 }, { 30, 28 }, { 2, 28 } };
        Polygon(dc, tri, 3);
    } else {
        Ellipse(dc, 2, 2, 30, 30);
    }
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(pen);
    HFONT font = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Liberation Sans");
    HGDIOBJ of = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, id == 32515 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    RECT tr { 0, id == 32515 ? 6 : 4, n, n };
    DrawText(dc, sign, -1, &tr, DT_CENTER | DT_SINGLELINE | DT_TOP | DT_NOPREFIX);
    SelectObject(dc, of);
    DeleteObject(font);
    auto icon = std::make_shared<Icon>();
    icon->cx = icon->cy = n;
    icon->argb.resize(n * n);
    const uint32_t* px = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < n * n; ++i) {
        // The top byte is dropped before the comparison, so the key test depends on colour alone;
        // alpha is then set explicitly.
        uint32_t c = px[i] & 0xFFFFFF;
        icon->argb[i] = c == 0xFF00FF ? 0 : (c | 0xFF000000u);
    }
    // The pixels belong to the bitmap, so it is released only after the copy, and it is taken out
    // of the DC before being deleted.
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    icon->bShared = true;
    return icon;
}

} // namespace

HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!hInstance) {
        if (!IS_INTRESOURCE(lpIconName)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        int id = static_cast<int>(reinterpret_cast<uintptr_t>(lpIconName));
        if (id < 32512 || id > 32517) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        static std::mutex s_lock;
        static std::map<int, HICON> s_std;
        // Held while drawing too, so two threads asking for the same icon at once get one handle.
        // A failure is not stored, and the next call tries again.
        std::lock_guard<std::mutex> g(s_lock);
        auto it = s_std.find(id);
        if (it != s_std.end())
            return it->second;
        auto icon = Standard(id);
        HICON h = icon ? Issue(icon) : nullptr;
        if (h)
            s_std[id] = h;
        return h;
    }
    // 32 x 32 is a preference, not a promise: a module with only a 48 x 48 image yields that size.
    // Each call issues a new, unshared handle.
    auto icon = FromResource(hInstance, lpIconName, 32, 32);
    if (!icon) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return Issue(icon);
}

HANDLE LoadImage(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
    // A bitmap request that names no file or asks for a size skips this branch and fails the type
    // test below with ERROR_INVALID_PARAMETER.
    if (type == IMAGE_BITMAP && name && (fuLoad & LR_LOADFROMFILE) && cx == 0 && cy == 0) {
        // A BMP file as a DIB section of its own depth (LR_CREATEDIBSECTION or not: every
        // bitmap of the host keeps its pixels in memory).
        std::vector<BYTE> b = ReadWhole(name, static_cast<DWORD>(host::codec::kMaxBytes));
        HBITMAP bmp = b.empty() ? nullptr : host::codec::DecodeBmp(b.data(), b.size());
        if (!bmp) {
            host::HostLog("【LoadImage】no bitmap in %s", name);
            SetLastError(ERROR_FILE_NOT_FOUND);
        }
        return bmp;
    }
    if (type != IMAGE_ICON || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without this flag, 0 by 0 still prefers the entry nearest 32 x 32 but keeps that image's own
    // size, since Scaled then changes nothing.
    if ((fuLoad & LR_DEFAULTSIZE) && cx == 0 && cy == 0)
        cx = cy = 32;
    std::shared_ptr<Icon> icon
        = (fuLoad & LR_LOADFROMFILE) ? FromFile(name, cx, cy) : FromResource(hInst, name, cx, cy);
    if (!icon) {
        host::HostLog("【LoadImage】no icon in %s", IS_INTRESOURCE(name) ? "the module" : name);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return Issue(Scaled(icon, cx, cy));
}

// The unnamed parameters (animation step, background brush and flags) have no effect. A width or
// height of zero or less means the icon's own.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH, UINT)
{
    auto icon = Find(hIcon);
    if (!icon || !hdc)
        return FALSE;
    if (cx <= 0)
        cx = icon->cx;
    if (cy <= 0)
        cy = icon->cy;
    HDC mem = CreateCompatibleDC(hdc);
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = icon->cx;
    bi.bmiHeader.biHeight = -icon->cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        DeleteDC(mem);
        return FALSE;
    }
    auto* px = static_cast<uint32_t*>(bits);
    for (size_t i = 0; i < icon->argb.size(); ++i) {
        uint32_t c = icon->argb[i], a = c >> 24;
        // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by alpha. A red of 200
        // at alpha 128 becomes 200 * 128 / 255 = 100.
        uint32_t r = ((c >> 16) & 255) * a / 255, g = ((c >> 8) & 255) * a / 255, b = (c & 255) * a / 255;
        px[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
    BOOL ok = AlphaBlend(hdc, x, y, cx, cy, mem, 0, 0, icon->cx, icon->cy, bf);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return ok;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) { return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL DestroyIcon(HICON hIcon)
{
    auto icon = Find(hIcon);
    if (!icon)
        return FALSE;
    // Standard handles stay in LoadIcon's table, so releasing one would leave later callers with a
    // dead handle.
    if (icon->bShared)
        return TRUE;
    return host::ReleaseHandle(hIcon, host::HandleKind::Icon) ? TRUE : FALSE;
}

BOOL GetIconInfo(HICON hIcon, PICONINFO info)
{
    auto icon = Find(hIcon);
    if (!icon || !info) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // CreateBitmap wants rows padded to 16 bits, unlike the 32 bits of a DIB: a width of 33 takes
    // (33 + 15) / 16 = 3 words, 6 bytes.
    const int stride = ((icon->cx + 15) / 16) * 2;
    std::vector<BYTE> mask(static_cast<size_t>(stride) * icon->cy, 0);
    // Rebuilds an AND mask from alpha: only fully transparent pixels set a bit, so partly
    // transparent ones count as opaque in the mask.
    for (int y = 0; y < icon->cy; ++y)
        for (int x = 0; x < icon->cx; ++x)
            if ((icon->argb[static_cast<size_t>(y) * icon->cx + x] >> 24) == 0)
                mask[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    HBITMAP colour = CreateBitmap(icon->cx, icon->cy, 1, 32, icon->argb.data());
    HBITMAP mono = CreateBitmap(icon->cx, icon->cy, 1, 1, mask.data());
    // Either bitmap may have been made when the other failed, so both are deleted and info stays
    // untouched.
    if (!colour || !mono) {
        DeleteObject(colour);
        DeleteObject(mono);
        return FALSE;
    }
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(icon->cx / 2);
    info->yHotspot = static_cast<DWORD>(icon->cy / 2);
    // Both bitmaps are fresh copies that are not kept here; the caller has to delete them.
    info->hbmMask = mono;
    info->hbmColor = colour;
    return TRUE;
}

BOOL DrawState(HDC hdc, HBRUSH, DRAWSTATEPROC, LPARAM lData, WPARAM, int x, int y, int cx, int cy, UINT uFlags)
{
    // The low four bits select the kind of image, and only icons are handled; lData then carries
    // the icon handle.
    if ((uFlags & 0x000F) != DST_ICON) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(lData), cx, cy, 0, nullptr, DI_NORMAL);
}

HICON host::CreateIconFromPixels(int cx, int cy, const uint32_t* argb)
{
    // The same 256-pixel limit as for decoded icons. The caller must supply cx * cy straight-alpha
    // pixels, top row first; they are copied, so its buffer may go afterwards.
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !argb)
        return nullptr;
    auto icon = std::make_shared<Icon>();
    icon->cx = cx;
    icon->cy = cy;
    icon->argb.assign(argb, argb + static_cast<size_t>(cx) * cy);
    return Issue(icon);
}

// Each output may be null when it is not wanted. The pixels are a copy, so changing them does not
// alter the icon, and on failure the outputs are left as they were.
bool host::GetIconPixels(HICON hIcon, int* cx, int* cy, std::vector<uint32_t>* argb)
{
    auto icon = Find(hIcon);
    if (!icon)
        return false;
    if (cx)
        *cx = icon->cx;
    if (cy)
        *cy = icon->cy;
    if (argb)
        *argb = icon->argb;
    return true;
}
