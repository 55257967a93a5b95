/*
 * Keeps the objects behind GDI handles and answers the calls that treat every kind alike: stock
 * objects, delete, type, description and selection. Each call first reads the kind from the
 * handle, then looks the object up as that kind, so a dead or foreign handle ends in a null, zero
 * or FALSE result. Fonts are passed on to functions of their own. The class wrappers at the end
 * hold a handle and forward to these calls. Temporary wrappers sit in a map per thread and let go
 * of their handles before they are destroyed.
 */
#include "host/gdi/internal.h"

#include <cstring>
#include <map>

IMPLEMENT_DYNAMIC(CGdiObject, CObject)

namespace host::gdi {
namespace {

// Indexed by the stock object number. Slots left null, the font numbers among them, have no object
// here; GetStockObject serves fonts before it reaches this table.
struct StockTable {
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
    HBITMAP hMono = nullptr;
    std::shared_ptr<Bitmap> mono;
};

HBRUSH StockBrush(UINT style, COLORREF c)
{
    auto b = std::make_shared<Brush>();
    // Marked before the handle is issued, so DeleteObject can't meet this brush unmarked.
    b->m_bStock = true;
    b->m_lb = { style, c, 0 };
    return static_cast<HBRUSH>(IssueHandle(HandleKind::GdiBrush, b));
}

HPEN StockPen(UINT style, COLORREF c)
{
    auto p = std::make_shared<Pen>();
    p->m_bStock = true;
    p->m_lp = { style, { 1, 0 }, c };
    return static_cast<HPEN>(IssueHandle(HandleKind::GdiPen, p));
}

// Built on first use, once even when threads race, and never freed, so the stock objects last as
// long as the process. Nothing called while it is being built may call Stock() again, since the
// static is not yet initialised.
StockTable& Stock()
{
    static StockTable* s_pStock = [] {
        auto* t = new StockTable();
        t->objects[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
        t->objects[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
        t->objects[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
        t->objects[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
        t->objects[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
        t->objects[NULL_BRUSH] = StockBrush(BS_NULL, 0);
        t->objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
        t->objects[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
        t->objects[NULL_PEN] = StockPen(PS_NULL, 0);
        auto pal = std::make_shared<Palette>();
        pal->m_bStock = true;
        pal->m_vEntries = DefaultPaletteEntries();
        t->objects[DEFAULT_PALETTE] = IssueHandle(HandleKind::GdiPalette, pal);
        // One bit deep and not a DIB section, so IsMono() holds for it and blits map its bits to
        // the text and background colours.
        t->mono = NewBitmap(1, 1, 1, true, false);
        t->mono->m_bStock = true;
        t->hMono = static_cast<HBITMAP>(IssueHandle(HandleKind::GdiBitmap, t->mono));
        return t;
    }();
    return *s_pStock;
}

} // namespace

std::shared_ptr<Bitmap> StockMonoBitmap() { return Stock().mono; }
HBITMAP StockMonoBitmapHandle() { return Stock().hMono; }

namespace {
// Each of these kinds is issued for objects of one class alone, so the kind check stands for a
// type check: every blit looks up two DCs, and a selection its bitmap.
template <class T> std::shared_ptr<T> LookupOnly(const void* h, HandleKind kind)
{
    // The cast is unchecked and passes null through. Issuing a second class under one of these
    // kinds would make it undefined behaviour.
    return std::static_pointer_cast<T>(LookupHandle(h, kind));
}
} // namespace

std::shared_ptr<Bitmap> LookupBitmap(HGDIOBJ h) { return LookupOnly<Bitmap>(h, HandleKind::GdiBitmap); }
std::shared_ptr<Region> LookupRegion(HGDIOBJ h) { return LookupOnly<Region>(h, HandleKind::GdiRegion); }
std::shared_ptr<Brush> LookupBrush(HGDIOBJ h) { return LookupOnly<Brush>(h, HandleKind::GdiBrush); }
std::shared_ptr<Pen> LookupPen(HGDIOBJ h) { return LookupOnly<Pen>(h, HandleKind::GdiPen); }
std::shared_ptr<Palette> LookupPalette(HGDIOBJ h) { return LookupOnly<Palette>(h, HandleKind::GdiPalette); }
std::shared_ptr<DeviceContext> LookupDC(HDC hdc) { return LookupOnly<DeviceContext>(hdc, HandleKind::DC); }

// Font stock objects and GetObject for fonts live with the fonts.
HGDIOBJ StockFont(int index);
int GetFontObject(HGDIOBJ object, int size, LPVOID out);
HGDIOBJ SelectFont(DeviceContext& dc, HGDIOBJ font);

namespace {
// The maker is part of the key because one handle may be wrapped as different classes, for example
// as CFont and as CGdiObject, and each needs a wrapper of its own.
struct TempKey {
    HGDIOBJ h;
    CGdiObject* (*make)();
    bool operator<(const TempKey& o) const { return h != o.h ? h < o.h : make < o.make; }
};
thread_local std::map<TempKey, std::unique_ptr<CGdiObject>> t_temp;
thread_local size_t t_nTempPruneAt = kTempPruneMin;
} // namespace

// Gives the same wrapper for the same handle and maker on one thread. The pointer is borrowed: it
// dies with the thread, at DeleteTempMap, or at a prune after the handle has gone.
CGdiObject* TempWrapper(HGDIOBJ object, CGdiObject* (*make)())
{
    if (!object)
        return nullptr;
    // Pruning comes before the slot is taken, so the new, still empty entry is not met by it. With
    // 64 entries of which 40 are live, 24 go and the next prune waits for 80; with 20 live it
    // waits for 64 again.
    PruneTempMap(
        t_temp, t_nTempPruneAt, [](const TempKey& k) { return GetObjectType(k.h) != 0; },
        [](CGdiObject& o) { o.m_hObject = nullptr; });
    auto& slot = t_temp[TempKey { object, make }];
    if (!slot) {
        slot.reset(make());
        slot->m_hObject = object;
    }
    return slot.get();
}

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

HGDIOBJ GetStockObject(int object)
{
    // The number indexes the table below, so it is checked at both ends first.
    if (object < 0 || object > DEFAULT_GUI_FONT)
        return nullptr;
    switch (object) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT:
        return StockFont(object);
    default:
        return Stock().objects[object];
    }
}

BOOL DeleteObject(HGDIOBJ object)
{
    HandleKind kind = KindOfHandle(object);
    switch (kind) {
    case HandleKind::GdiBitmap:
    case HandleKind::GdiBrush:
    case HandleKind::GdiPen:
    case HandleKind::GdiFont:
    case HandleKind::GdiRegion:
    case HandleKind::GdiPalette: {
        auto obj = LookupHandleAs<GdiObject>(object, kind);
        if (!obj)
            return FALSE;
        // Deleting a stock object reports success but leaves it in place, as the whole process
        // shares it.
        if (obj->m_bStock)
            return TRUE;
        return ReleaseHandle(object, kind) ? TRUE : FALSE;
    }
    default:
        return FALSE;
    }
}

DWORD GetObjectType(HGDIOBJ object)
{
    HandleKind kind = KindOfHandle(object);
    if (kind == HandleKind::DC) {
        auto dc = LookupDC(static_cast<HDC>(object));
        return dc ? (dc->m_bDisplay ? OBJ_DC : OBJ_MEMDC) : 0;
    }
    // A kind alone doesn't prove that the object still exists. TempWrapper's pruning relies on 0
    // for a handle whose object is gone.
    if (!LookupHandle(object, kind))
        return 0;
    switch (kind) {
    case HandleKind::GdiBitmap:
        return OBJ_BITMAP;
    case HandleKind::GdiBrush:
        return OBJ_BRUSH;
    case HandleKind::GdiPen:
        return OBJ_PEN;
    case HandleKind::GdiFont:
        return OBJ_FONT;
    case HandleKind::GdiRegion:
        return OBJ_REGION;
    case HandleKind::GdiPalette:
        return OBJ_PAL;
    default:
        return 0;
    }
}

namespace {
// With no buffer it returns the size needed. A buffer too small gets nothing and 0; a larger one
// is filled only up to the size of the value.
template <class T> int CopyOut(const T& value, int size, LPVOID out)
{
    if (!out)
        return sizeof(T);
    if (size < static_cast<int>(sizeof(T)))
        return 0;
    std::memcpy(out, &value, sizeof(T));
    return sizeof(T);
}
} // namespace

int GetObject(HGDIOBJ object, int size, LPVOID out)
{
    switch (KindOfHandle(object)) {
    case HandleKind::GdiBitmap: {
        auto b = LookupBitmap(object);
        if (!b)
            return 0;
        DIBSECTION ds {};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = b->m_nWidth;
        ds.dsBm.bmHeight = b->m_nHeight;
        // Device bitmaps report rows rounded to 2 bytes, though storage rounds to 4: 10 pixels at
        // 1 bit give (10 + 15) / 16 * 2 = 2 bytes here, against a stride of 4. A DIB section
        // exposes its bits, so it must report the real stride.
        ds.dsBm.bmWidthBytes = b->m_bDibSection ? b->m_nStride : ((b->m_nWidth * b->m_nBpp + 15) / 16) * 2;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(b->m_nBpp);
        ds.dsBm.bmBits = b->m_bDibSection ? b->m_pBits : nullptr;
        // A DIB section is described in full only when the caller's size has room; otherwise the
        // plain BITMAP part is returned, as for a device bitmap.
        if (b->m_bDibSection && (size >= static_cast<int>(sizeof(DIBSECTION)))) {
            BITMAPINFOHEADER& h = ds.dsBmih;
            h.biSize = sizeof(BITMAPINFOHEADER);
            h.biWidth = b->m_nWidth;
            // The sign carries the row order: positive for bottom-up, negative for top-down.
            h.biHeight = b->m_bBottomUp ? b->m_nHeight : -b->m_nHeight;
            h.biPlanes = 1;
            h.biBitCount = static_cast<WORD>(b->m_nBpp);
            bool fields = b->m_nBpp == 16 || b->m_nBpp == 32;
            h.biCompression = fields ? BI_BITFIELDS : BI_RGB;
            h.biSizeImage = static_cast<DWORD>(b->m_nStride * b->m_nHeight);
            h.biClrUsed = static_cast<DWORD>(b->m_vColours.size());
            if (fields)
                std::memcpy(ds.dsBitfields, b->m_aMask, sizeof(ds.dsBitfields));
            return CopyOut(ds, size, out);
        }
        return CopyOut(ds.dsBm, size, out);
    }
    case HandleKind::GdiBrush: {
        auto b = LookupBrush(object);
        return b ? CopyOut(b->m_lb, size, out) : 0;
    }
    case HandleKind::GdiPen: {
        auto p = LookupPen(object);
        return p ? CopyOut(p->m_lp, size, out) : 0;
    }
    case HandleKind::GdiPalette: {
        auto p = LookupPalette(object);
        // A palette is described by its entry count alone, as a WORD.
        return p ? CopyOut(static_cast<WORD>(p->m_vEntries.size()), size, out) : 0;
    }
    case HandleKind::GdiFont:
        return GetFontObject(object, size, out);
    default:
        return 0;
    }
}

// The state keeps the handle, to return it at the next selection, and a shared pointer, which
// keeps the object alive while selected even if its handle is released. Both must change together.
// A failed lookup leaves the old selection as it was.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return nullptr;
    DcState& s = dc->m_s;
    switch (KindOfHandle(object)) {
    case HandleKind::GdiBitmap: {
        // A display DC draws on a surface its owner keeps, so its bitmap can't be exchanged.
        if (dc->m_bDisplay)
            return nullptr;
        auto b = LookupBitmap(object);
        if (!b)
            return nullptr;
        HGDIOBJ old = s.hBitmap;
        s.hBitmap = static_cast<HBITMAP>(object);
        s.bitmap = std::move(b);
        return old;
    }
    case HandleKind::GdiBrush: {
        auto b = LookupBrush(object);
        if (!b)
            return nullptr;
        HGDIOBJ old = s.hBrush;
        s.hBrush = static_cast<HBRUSH>(object);
        s.brush = std::move(b);
        return old;
    }
    case HandleKind::GdiPen: {
        auto p = LookupPen(object);
        if (!p)
            return nullptr;
        HGDIOBJ old = s.hPen;
        s.hPen = static_cast<HPEN>(object);
        s.pen = std::move(p);
        return old;
    }
    case HandleKind::GdiFont:
        return SelectFont(*dc, object);
    case HandleKind::GdiRegion: {
        int type = SelectClipRgn(hdc, static_cast<HRGN>(object));
        // For a region the result is the clip's type cast to a pointer, not the previous object,
        // so it must not be selected back or deleted.
        return type == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->m_s.hBitmap;
    case OBJ_BRUSH:
        return dc->m_s.hBrush;
    case OBJ_PEN:
        return dc->m_s.hPen;
    case OBJ_FONT:
        return dc->m_s.hFont;
    case OBJ_PAL:
        return dc->m_s.hPalette;
    default:
        return nullptr;
    }
}

HGDIOBJ CGdiObject::GetSafeHandle() const
{
    const void* self = this;
    return self ? m_hObject : nullptr;
}

// A null handle is refused and the present one kept, so a failed create call passed straight in
// comes back as FALSE.
BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detaching first leaves the wrapper empty even when the global call fails, so the handle
    // can't be deleted twice through it.
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return TempWrapperOf<CGdiObject>(object); }

// Clears only the calling thread's map; pointers that FromHandle gave on this thread are invalid
// afterwards. The handles are nulled first so that destroying the wrappers leaves the GDI objects
// alone.
void CGdiObject::DeleteTempMap()
{
    for (auto& [key, wrapper] : t_temp)
        wrapper->m_hObject = nullptr;
    t_temp.clear();
}
