/*
 * Keeps palettes behind handles and answers questions about their colours. CreatePalette copies
 * the caller's entries into a Palette object and issues a handle for it; reading, changing and
 * matching colours look that object up again from the handle and fail when the lookup does.
 * Selecting a palette only records its handle in the DC's state. The system palette has no object
 * behind it: its entries are computed from the shared table of static colours.
 */
#include "host/gdi/internal.h"

#include <algorithm>
#include <cstring>

namespace host::gdi {

// Built once on first use and returned by reference. GetSystemPaletteEntries indexes it up to 19,
// so it must keep all twenty entries in this order.
const std::vector<PALETTEENTRY>& DefaultPaletteEntries()
{
    // The twenty static colours.
    static const std::vector<PALETTEENTRY> s_entries = {
        { 0, 0, 0, 0 },
        { 128, 0, 0, 0 },
        { 0, 128, 0, 0 },
        { 128, 128, 0, 0 },
        { 0, 0, 128, 0 },
        { 128, 0, 128, 0 },
        { 0, 128, 128, 0 },
        { 192, 192, 192, 0 },
        { 192, 220, 192, 0 },
        { 166, 202, 240, 0 },
        { 255, 251, 240, 0 },
        { 160, 160, 164, 0 },
        { 128, 128, 128, 0 },
        { 255, 0, 0, 0 },
        { 0, 255, 0, 0 },
        { 255, 255, 0, 0 },
        { 0, 0, 255, 0 },
        { 255, 0, 255, 0 },
        { 0, 255, 255, 0 },
        { 255, 255, 255, 0 },
    };
    return s_entries;
}

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp)
{
    if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0)
        return nullptr;
    auto p = std::make_shared<Palette>();
    // palPalEntry is declared with one element but runs on for palNumEntries, so the caller must
    // have allocated that many. The entries are copied, so lp may be freed afterwards.
    p->m_vEntries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return static_cast<HPALETTE>(IssueHandle(HandleKind::GdiPalette, p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground)
{
    (void)forceBackground;
    auto dc = LookupDC(hdc);
    if (!dc || !LookupPalette(palette))
        return nullptr;
    // With nothing selected yet the stock palette is reported, because null already means failure.
    // This must be read before the new handle overwrites it.
    HPALETTE old = dc->m_s.hPalette ? dc->m_s.hPalette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    dc->m_s.hPalette = palette;
    return old;
}

// The screen has no palette: nothing is ever mapped.
UINT RealizePalette(HDC hdc) { return LookupDC(hdc) ? 0 : static_cast<UINT>(-1); }

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries)
{
    auto p = LookupPalette(palette);
    if (!p)
        return 0;
    UINT size = static_cast<UINT>(p->m_vEntries.size());
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    // start is below size here, so the subtraction cannot wrap; a count past the end is cut, not
    // refused.
    UINT n = std::min(count, size - start);
    std::memcpy(entries, p->m_vEntries.data() + start, n * sizeof(PALETTEENTRY));
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    auto p = LookupPalette(palette);
    // Stock palettes are shared, so they are read-only here.
    if (!p || p->m_bStock || !entries)
        return 0;
    UINT size = static_cast<UINT>(p->m_vEntries.size());
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    std::memcpy(p->m_vEntries.data() + start, entries, n * sizeof(PALETTEENTRY));
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF c)
{
    auto p = LookupPalette(palette);
    if (!p)
        return CLR_INVALID;
    UINT best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, well below this start value, so the
    // first entry is always taken. The strict comparison below keeps the lowest index on a tie.
    int bestD = 1 << 30;
    for (size_t i = 0; i < p->m_vEntries.size(); ++i) {
        const auto& e = p->m_vEntries[i];
        int dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries)
{
    if (!LookupDC(hdc))
        return 0;
    if (!entries)
        return 256;
    // A fixed table: the static colours at both ends, black between.
    const auto& def = DefaultPaletteEntries();
    UINT n = 0;
    // Index 246 maps to static colour 10 and 255 to 19. With start 250 and count 20 only six
    // entries are written, and a start of 256 or more gives 0.
    for (UINT i = start; i < 256 && n < count; ++i, ++n) {
        PALETTEENTRY e { 0, 0, 0, 0 };
        if (i < 10)
            e = def[i];
        else if (i >= 246)
            e = def[i - 236];
        entries[n] = e;
    }
    return n;
}
