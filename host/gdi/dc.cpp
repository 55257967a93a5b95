/*
 * Implements device contexts: a handle is looked up to a DeviceContext, whose m_s holds the
 * selected objects, colours, modes, origins and clip that the calls read or change. SaveDC and
 * RestoreDC copy that state whole, and copies share one clip region until WritableClip splits it.
 * Logical rectangles pass through DeviceRect before they meet the clip, which is kept in device
 * coordinates. The screen size, the desktop surface and the drawing counters are shared by the
 * whole process. CDC, at the end, wraps the handles and keeps temporary wrappers per thread.
 */
#include "host/gdi/internal.h"

#include "host/base/error.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

namespace host::gdi {

namespace {
// Both halves share one atomic so that a reader never sees the width of one choice with the height
// of another.
std::atomic<int64_t> g_chosenScreen { 0 }; // width << 32 | height; 0 until the display chose
} // namespace

bool ParseScreenSize(const char* screen, SIZE* size, std::string* why)
{
    int w = 0, h = 0, end = 0;
    const std::string text = screen ? screen : "";
    // %5d stops at five digits, which keeps the numbers from overflowing, and %n records how far
    // the scan got. For "1024x768" end is 8, the whole length; "1024x768a" also stops at 8 but is
    // 9 long and fails. The last test refuses the spaces and signs that %d would accept.
    if (std::sscanf(text.c_str(), "%5dx%5d%n", &w, &h, &end) != 2 || static_cast<size_t>(end) != text.size()
        || text.find_first_of(" +-") != std::string::npos) {
        *why = "TAVK_SCREEN=" + text + " is no size: give it as WIDTHxHEIGHT, for example 1024x768";
        return false;
    }
    if (w < 800 || h < 600) {
        *why = "TAVK_SCREEN=" + text + " is smaller than the table's smaller layout: it needs at least 800x600";
        return false;
    }
    if (w > 8192 || h > 8192) {
        *why = "TAVK_SCREEN=" + text + " is larger than 8192x8192";
        return false;
    }
    *size = SIZE { w, h };
    return true;
}

SIZE ChooseScreenSize(const char* screen, const SIZE* usable)
{
    SIZE chosen {};
    std::string why;
    // A valid named size wins even when it exceeds the usable area. An invalid one is passed over
    // and its reason dropped.
    if (screen && ParseScreenSize(screen, &chosen, &why))
        return chosen;
    // Falling short either way is enough: a usable area of 1366x728 gives 800x600.
    if (usable && (usable->cx < 1024 || usable->cy < 768))
        return { 800, 600 };
    return { 1024, 768 };
}

void SetScreenSize(SIZE size)
{
    // The cast to uint32_t keeps the height from sign-extending into the width's half. 1024x768 is
    // stored as 0x0000040000000300.
    g_chosenScreen = (static_cast<int64_t>(size.cx) << 32) | static_cast<uint32_t>(size.cy);
}

SIZE ScreenSize()
{
    // Until a size is stored, each call works it out afresh from the environment.
    if (const int64_t chosen = g_chosenScreen.load())
        return { static_cast<LONG>(chosen >> 32), static_cast<LONG>(chosen & 0xFFFFFFFF) };
    return ChooseScreenSize(std::getenv("TAVK_SCREEN"), nullptr);
}

std::shared_ptr<pixman_region32_t> NewClip()
{
    auto* r = new pixman_region32_t;
    pixman_region32_init(r);
    // A pixman region can own heap memory of its own, so it must be finished before the struct is
    // deleted.
    return std::shared_ptr<pixman_region32_t>(r, [](pixman_region32_t* p) {
        pixman_region32_fini(p);
        delete p;
    });
}

RECT DeviceRect(const DeviceContext& dc, int l, int t, int r, int b)
{
    RECT rc { dc.DX(l), dc.DY(t), dc.DX(r), dc.DY(b) };
    // A rectangle given backwards is put in order, so x from 10 to 5 becomes 5 to 10. The clip
    // calls depend on this when they cast the width and height to unsigned.
    if (rc.left > rc.right)
        std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom)
        std::swap(rc.top, rc.bottom);
    return rc;
}

void VisibleRegion(const DeviceContext& dc, pixman_region32_t* out)
{
    const Bitmap* b = dc.Surface();
    int w = b ? b->m_nWidth : 0, h = b ? b->m_nHeight : 0;
    // The caller must pass an initialised region, because its old contents are released here
    // before it is built anew. With no surface the result is empty.
    pixman_region32_fini(out);
    pixman_region32_init_rect(out, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (dc.m_s.bClip)
        pixman_region32_intersect(out, out, dc.m_s.clip.get());
}

namespace {

// Handles and the objects behind them are stored in pairs and must be changed together. The bitmap
// is left to the caller.
void InitState(DcState& s)
{
    s.hBrush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    s.brush = LookupBrush(s.hBrush);
    s.hPen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    s.pen = LookupPen(s.hPen);
    s.hFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    s.font = LookupHandleAs<GdiObject>(s.hFont, HandleKind::GdiFont);
}

HDC IssueDC(std::shared_ptr<DeviceContext> dc) { return static_cast<HDC>(IssueHandle(HandleKind::DC, std::move(dc))); }

std::mutex& DesktopLock()
{
    static std::mutex s_lock;
    return s_lock;
}

// Reach this only with DesktopLock held, as SetDesktopSurface and CreateDC do.
std::shared_ptr<Bitmap>& Desktop()
{
    static std::shared_ptr<Bitmap> s_desktop;
    return s_desktop;
}

// The clip made private to the current state before it changes.
pixman_region32_t* WritableClip(DeviceContext& dc)
{
    // A count above 1 means another state, such as one pushed by SaveDC, holds the same region.
    // Changing it in place would alter what RestoreDC brings back, so this state gets its own copy
    // first.
    if (!dc.m_s.clip || dc.m_s.clip.use_count() > 1) {
        auto fresh = NewClip();
        if (dc.m_s.clip)
            pixman_region32_copy(fresh.get(), dc.m_s.clip.get());
        dc.m_s.clip = fresh;
    }
    return dc.m_s.clip.get();
}

// The clip as it stands: the whole surface when none is set.
pixman_region32_t* CurrentClip(DeviceContext& dc)
{
    bool had = dc.m_s.bClip;
    pixman_region32_t* c = WritableClip(dc);
    // With no clip set, the region starts as the whole surface. Left empty, an intersection or
    // subtraction would yield nothing at all.
    if (!had) {
        const Bitmap* b = dc.Surface();
        pixman_region32_fini(c);
        pixman_region32_init_rect(
            c, 0, 0, static_cast<unsigned>(b ? b->m_nWidth : 0), static_cast<unsigned>(b ? b->m_nHeight : 0));
    }
    dc.m_s.bClip = true;
    return c;
}

int ClipType(const DeviceContext& dc)
{
    pixman_region32_t v;
    pixman_region32_init(&v);
    // The type describes the clip cut to the surface, so a clip lying wholly outside the surface
    // counts as empty.
    VisibleRegion(dc, &v);
    int t = RegionType(&v);
    pixman_region32_fini(&v);
    return t;
}

} // namespace

std::shared_ptr<Bitmap> CreateSurface(int width, int height) { return NewBitmap(width, height, 32, true, false); }

std::shared_ptr<Bitmap> SurfaceOver(void* pixels, int width, int height, int stride)
{
    // Rows are later handed out as uint32_t, so the stride must be a multiple of 4 and hold the
    // full width. A width of 10 needs at least 40 bytes; 42 is refused.
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || stride % 4)
        return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->m_pBits = static_cast<uint8_t*>(pixels);
    b->m_nWidth = width;
    b->m_nHeight = height;
    b->m_nBpp = 32;
    b->m_nStride = stride;
    b->SetMasks(0xFF0000, 0xFF00, 0xFF);
    return b;
}

HDC CreateSurfaceDC(std::shared_ptr<Bitmap> surface)
{
    if (!surface || surface->m_nBpp != 32)
        return nullptr;
    auto dc = std::make_shared<DeviceContext>();
    dc->m_bDisplay = true;
    InitState(dc->m_s);
    // Only the surface object is set, not hBitmap: the surface comes without a bitmap handle.
    dc->m_s.bitmap = std::move(surface);
    return IssueDC(dc);
}

void SetDesktopSurface(std::shared_ptr<Bitmap> surface)
{
    // Contexts made earlier hold their own reference to the old surface and go on drawing there;
    // the new one reaches later CreateDC calls.
    std::lock_guard<std::mutex> guard(DesktopLock());
    Desktop() = std::move(surface);
}

namespace {
std::atomic<uint64_t> g_nPixelsCopied { 0 };
} // namespace

// Relaxed order is enough because the count guards no other data.
uint64_t PixelsCopied() { return g_nPixelsCopied.load(std::memory_order_relaxed); }

void CountPixelsCopied(uint64_t n) { g_nPixelsCopied.fetch_add(n, std::memory_order_relaxed); }

namespace {
std::atomic<uint64_t> g_nFramesComposed { 0 };
} // namespace

uint64_t FramesComposed() { return g_nFramesComposed.load(std::memory_order_relaxed); }

void CountFrameComposed() { g_nFramesComposed.fetch_add(1, std::memory_order_relaxed); }

bool TakeDrawnBounds(HDC hdc, RECT* device)
{
    auto dc = LookupDC(hdc);
    if (!dc || !device)
        return false;
    *device = dc->m_rcBounds;
    // The caller's copy is taken before this clears the bounds, and the result is judged from that
    // copy. The output is written even when the answer is false.
    SetRectEmpty(&dc->m_rcBounds);
    return !IsRectEmpty(device);
}

std::shared_ptr<Bitmap> SurfaceOfBitmap(HBITMAP hbm)
{
    std::shared_ptr<Bitmap> b = LookupBitmap(hbm);
    if (!b || b->m_nBpp != 32 || b->m_bBottomUp || !b->m_pBits || b->m_aMask[0] != 0xFF0000 || b->m_aMask[1] != 0xFF00
        || b->m_aMask[2] != 0xFF)
        return nullptr;
    return b;
}

uint32_t* SurfacePixels(const std::shared_ptr<Bitmap>& surface, int* width, int* height, int* stride)
{
    if (!surface)
        return nullptr;
    if (width)
        *width = surface->m_nWidth;
    if (height)
        *height = surface->m_nHeight;
    if (stride)
        *stride = surface->m_nStride;
    // The stride handed back is in bytes while this pointer steps in pixels, so advance by stride
    // / 4 per row. With a null surface the outputs are left untouched.
    return reinterpret_cast<uint32_t*>(surface->m_pBits);
}

} // namespace host::gdi

using namespace host;
using namespace host::gdi;

HDC CreateCompatibleDC(HDC hdc)
{
    // The given context is only checked for being valid; none of its state is taken over. Null is
    // accepted.
    if (hdc && !LookupDC(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto dc = std::make_shared<DeviceContext>();
    InitState(dc->m_s);
    // A new memory context starts on the stock monochrome bitmap; select another bitmap to draw in
    // colour.
    dc->m_s.hBitmap = StockMonoBitmapHandle();
    dc->m_s.bitmap = StockMonoBitmap();
    return IssueDC(dc);
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData)
{
    (void)device;
    (void)output;
    (void)initData;
    if (!driver || std::strcmp(driver, "DISPLAY") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Bitmap> desk;
    {
        // The lock covers both the test and the creation, so two threads cannot each make a
        // desktop. If creation fails the slot stays null and the next call tries again.
        std::lock_guard<std::mutex> guard(DesktopLock());
        if (!Desktop()) {
            SIZE s = ScreenSize();
            Desktop() = CreateSurface(s.cx, s.cy);
        }
        desk = Desktop();
    }
    return CreateSurfaceDC(desk);
}

BOOL DeleteDC(HDC hdc) { return ReleaseHandle(hdc, HandleKind::DC) ? TRUE : FALSE; }

int GetDeviceCaps(HDC hdc, int index)
{
    // Any valid context, a memory one included, gets the answers for the screen.
    if (!LookupDC(hdc))
        return 0;
    SIZE s = ScreenSize();
    switch (index) {
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
        return s.cx;
    case VERTRES:
        return s.cy;
    case HORZSIZE:
        // Millimetres at 96 pixels per inch: 254 / 960 is 25.4 / 96 kept in integers. A width of
        // 1024 gives 270, rounded down.
        return s.cx * 254 / 960;
    case VERTSIZE:
        return s.cy * 254 / 960;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case SIZEPALETTE:
    case NUMRESERVED:
        return 0;
    case COLORRES:
        return 24;
    default:
        return 0;
    }
}

// Declares dc in the calling function and returns fail when the handle does not resolve. It needs
// a parameter named hdc and must stand as a statement of its own, not under an if.
#define DC_OR(fail)                                                                                                    \
    auto dc = LookupDC(hdc);                                                                                           \
    if (!dc)                                                                                                           \
        return fail;

COLORREF SetBkColor(HDC hdc, COLORREF colour)
{
    DC_OR(CLR_INVALID);
    COLORREF old = dc->m_s.crBk;
    // Stored colours keep 24 bits, so an old colour can never be mistaken for CLR_INVALID.
    dc->m_s.crBk = colour & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->m_s.crBk;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour)
{
    DC_OR(CLR_INVALID);
    COLORREF old = dc->m_s.crText;
    dc->m_s.crText = colour & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->m_s.crText;
}

int SetBkMode(HDC hdc, int mode)
{
    DC_OR(0);
    // Both accepted modes are nonzero, so 0 can only mean failure.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    int old = dc->m_s.nBkMode;
    dc->m_s.nBkMode = mode;
    return old;
}

int GetBkMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_s.nBkMode;
}

int SetMapMode(HDC hdc, int mode)
{
    DC_OR(0);
    // Only the text mapping is drawn in.
    if (mode != MM_TEXT)
        return 0;
    return dc->m_s.nMapMode;
}

int GetMapMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_s.nMapMode;
}

int SetROP2(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    int old = dc->m_s.nRop2;
    dc->m_s.nRop2 = mode;
    return old;
}

int GetROP2(HDC hdc)
{
    DC_OR(0);
    return dc->m_s.nRop2;
}

int SetPolyFillMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    int old = dc->m_s.nPolyFill;
    dc->m_s.nPolyFill = mode;
    return old;
}

int SetStretchBltMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    int old = dc->m_s.nStretchMode;
    dc->m_s.nStretchMode = mode;
    return old;
}

int GetStretchBltMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_s.nStretchMode;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    DC_OR(FALSE);
    if (old)
        *old = dc->m_s.ptBrushOrg;
    dc->m_s.ptBrushOrg = { x, y };
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt)
{
    DC_OR(FALSE);
    if (pt)
        *pt = dc->m_s.ptCur;
    return TRUE;
}

namespace {
// Shared by the window and viewport origins, with the member pointer choosing which. The old value
// is written out before the change: offsetting (10, 20) by (5, -5) reports (10, 20) and stores
// (15, 15).
BOOL SetPoint(HDC hdc, POINT DcState::*member, int x, int y, LPPOINT old, bool offset)
{
    DC_OR(FALSE);
    POINT& p = dc->m_s.*member;
    if (old)
        *old = p;
    if (offset)
        p = { p.x + x, p.y + y };
    else
        p = { x, y };
    return TRUE;
}
BOOL GetPoint(HDC hdc, POINT DcState::*member, LPPOINT pt)
{
    DC_OR(FALSE);
    if (pt)
        *pt = dc->m_s.*member;
    return TRUE;
}
} // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, &DcState::ptWinOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT pt) { return GetPoint(hdc, &DcState::ptWinOrg, pt); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old)
{
    return SetPoint(hdc, &DcState::ptWinOrg, dx, dy, old, true);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, &DcState::ptVpOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt) { return GetPoint(hdc, &DcState::ptVpOrg, pt); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old)
{
    return SetPoint(hdc, &DcState::ptVpOrg, dx, dy, old, true);
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count)
{
    DC_OR(FALSE);
    // A null array is passed over and still reports success.
    for (int i = 0; points && i < count; ++i)
        points[i] = { dc->DX(points[i].x), dc->DY(points[i].y) };
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count)
{
    DC_OR(FALSE);
    for (int i = 0; points && i < count; ++i)
        points[i] = { points[i].x + dc->m_s.ptWinOrg.x - dc->m_s.ptVpOrg.x,
            points[i].y + dc->m_s.ptWinOrg.y - dc->m_s.ptVpOrg.y };
    return TRUE;
}

int SaveDC(HDC hdc)
{
    DC_OR(0);
    // The whole state is copied, but the bounds rectangle and its switch lie outside m_s and are
    // not saved. The returned depth is the level to give RestoreDC, counted from 1.
    dc->m_vSaved.push_back(dc->m_s);
    return static_cast<int>(dc->m_vSaved.size());
}

BOOL RestoreDC(HDC hdc, int saved)
{
    DC_OR(FALSE);
    int n = static_cast<int>(dc->m_vSaved.size());
    // With three saves, -1 means level 3 and -3 means level 1; -4 gives 0 and is refused, as is a
    // plain 0.
    int level = saved < 0 ? n + saved + 1 : saved;
    if (level < 1 || level > n)
        return FALSE;
    // The state must be copied out before the resize, which discards this level and all later
    // ones.
    dc->m_s = dc->m_vSaved[level - 1];
    dc->m_vSaved.resize(level - 1);
    return TRUE;
}

namespace {

UINT BoundsState(const DeviceContext& dc)
{
    // DCB_SET contains the DCB_RESET bit, so a caller must compare both bits to tell the cases
    // apart: enabled with bounds is 7, enabled and empty is 5.
    return (dc.m_bBounds ? DCB_ENABLE : DCB_DISABLE) | (IsRectEmpty(&dc.m_rcBounds) ? DCB_RESET : DCB_SET);
}

} // namespace

UINT SetBoundsRect(HDC hdc, const RECT* rc, UINT flags)
{
    DC_OR(0);
    const UINT was = BoundsState(*dc);
    // Reset comes before accumulate, so passing both flags replaces the old bounds with the new
    // rectangle.
    if (flags & DCB_RESET)
        SetRectEmpty(&dc->m_rcBounds);
    if ((flags & DCB_ACCUMULATE) && rc) {
        const RECT d = DeviceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
        UnionRect(&dc->m_rcBounds, &dc->m_rcBounds, &d);
    }
    // Enable wins when both switches are passed; with neither, the setting stays as it was.
    if (flags & DCB_ENABLE)
        dc->m_bBounds = true;
    else if (flags & DCB_DISABLE)
        dc->m_bBounds = false;
    return was;
}

UINT GetBoundsRect(HDC hdc, LPRECT rc, UINT flags)
{
    DC_OR(0);
    if (!rc)
        return 0;
    // Taken before any reset below, so the result describes the bounds being returned.
    const UINT state = BoundsState(*dc);
    if (IsRectEmpty(&dc->m_rcBounds)) {
        SetRectEmpty(rc);
    } else {
        POINT pts[2] = { { dc->m_rcBounds.left, dc->m_rcBounds.top }, { dc->m_rcBounds.right, dc->m_rcBounds.bottom } };
        DPtoLP(hdc, pts, 2);
        SetRect(rc, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    }
    if (flags & DCB_RESET)
        SetRectEmpty(&dc->m_rcBounds);
    return state;
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode)
{
    DC_OR(ERROR);
    if (!rgn) {
        // A null region means "no clip" and makes sense only as a copy; there is nothing to
        // combine in the other modes.
        if (mode != RGN_COPY)
            return ERROR;
        dc->m_s.bClip = false;
        dc->m_s.clip.reset();
        return ClipType(*dc);
    }
    auto r = LookupRegion(rgn);
    if (!r || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    if (mode == RGN_COPY) {
        // The old contents are about to be overwritten, so CurrentClip is not needed, but a region
        // shared with a saved state must still be split off.
        pixman_region32_t* c = WritableClip(*dc);
        pixman_region32_copy(c, &r->m_rgn);
        dc->m_s.bClip = true;
        return ClipType(*dc);
    }
    pixman_region32_t* c = CurrentClip(*dc);
    switch (mode) {
    case RGN_AND:
        pixman_region32_intersect(c, c, &r->m_rgn);
        break;
    case RGN_OR:
        pixman_region32_union(c, c, &r->m_rgn);
        break;
    case RGN_DIFF:
        pixman_region32_subtract(c, c, &r->m_rgn);
        break;
    case RGN_XOR: {
        pixman_region32_t both;
        pixman_region32_init(&both);
        // The overlap has to be taken before the union overwrites c. Spans 0-10 and 5-15 overlap
        // in 5-10, leaving 0-5 and 10-15.
        pixman_region32_intersect(&both, c, &r->m_rgn);
        pixman_region32_union(c, c, &r->m_rgn);
        pixman_region32_subtract(c, c, &both);
        pixman_region32_fini(&both);
        break;
    }
    default:
        break;
    }
    return ClipType(*dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DC_OR(ERROR);
    RECT d = DeviceRect(*dc, left, top, right, bottom);
    // If no clip was set, this turns one on that covers the surface, and the rectangle then
    // narrows it.
    pixman_region32_t* c = CurrentClip(*dc);
    pixman_region32_t r;
    pixman_region32_init_rect(
        &r, d.left, d.top, static_cast<unsigned>(d.right - d.left), static_cast<unsigned>(d.bottom - d.top));
    pixman_region32_intersect(c, c, &r);
    pixman_region32_fini(&r);
    return ClipType(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DC_OR(ERROR);
    RECT d = DeviceRect(*dc, left, top, right, bottom);
    pixman_region32_t* c = CurrentClip(*dc);
    pixman_region32_t r;
    pixman_region32_init_rect(
        &r, d.left, d.top, static_cast<unsigned>(d.right - d.left), static_cast<unsigned>(d.bottom - d.top));
    // Without an earlier clip the rectangle is cut out of the whole surface.
    pixman_region32_subtract(c, c, &r);
    pixman_region32_fini(&r);
    return ClipType(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    DC_OR(ERROR);
    // With no clip there is nothing to move, and only the type is reported.
    if (dc->m_s.bClip)
        pixman_region32_translate(WritableClip(*dc), dx, dy);
    return ClipType(*dc);
}

int GetClipBox(HDC hdc, LPRECT rc)
{
    DC_OR(ERROR);
    if (!rc)
        return ERROR;
    pixman_region32_t v;
    pixman_region32_init(&v);
    VisibleRegion(*dc, &v);
    int type = RegionType(&v);
    // An empty region reports an all-zero rectangle; converting its extents would shift them by
    // the origins.
    if (type == NULLREGION) {
        SetRectEmpty(rc);
    } else {
        const pixman_box32_t* e = pixman_region32_extents(&v);
        POINT pts[2] = { { e->x1, e->y1 }, { e->x2, e->y2 } };
        DPtoLP(hdc, pts, 2);
        SetRect(rc, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    }
    pixman_region32_fini(&v);
    return type;
}

int GetClipRgn(HDC hdc, HRGN rgn)
{
    DC_OR(-1);
    // The target region is checked first, so a bad handle gives -1 even when no clip is set. On 0
    // the region is left as it was.
    auto r = LookupRegion(rgn);
    if (!r)
        return -1;
    if (!dc->m_s.bClip)
        return 0;
    pixman_region32_copy(&r->m_rgn, dc->m_s.clip.get());
    return 1;
}

BOOL RectVisible(HDC hdc, const RECT* rc)
{
    DC_OR(FALSE);
    if (!rc)
        return FALSE;
    RECT d = DeviceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
    return dc->Meets(d) ? TRUE : FALSE;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    DC_OR(FALSE);
    pixman_region32_t v;
    pixman_region32_init(&v);
    VisibleRegion(*dc, &v);
    BOOL in = pixman_region32_contains_point(&v, dc->DX(x), dc->DY(y), nullptr) ? TRUE : FALSE;
    pixman_region32_fini(&v);
    return in;
}

// The class library's wrapper.

namespace {
thread_local std::map<HDC, std::unique_ptr<CDC>> t_tempDC;
thread_local size_t t_nTempDCPruneAt = host::gdi::kTempPruneMin;
} // namespace

HDC CDC::GetSafeHdc() const
{
    const void* self = this;
    return self ? m_hDC : nullptr;
}

CDC* CDC::FromHandle(HDC hdc)
{
    if (!hdc)
        return nullptr;
    // Drops wrappers whose handles no longer resolve. Their handles are cleared first because the
    // CDC destructor deletes any context it still holds, and a temporary wrapper does not own its
    // one.
    host::gdi::PruneTempMap(
        t_tempDC, t_nTempDCPruneAt, [](HDC h) { return host::gdi::LookupDC(h) != nullptr; },
        [](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
    // Within a thread, the same handle gives the same wrapper until it is pruned or DeleteTempMap
    // runs, so callers should not keep the pointer for long.
    auto& slot = t_tempDC[hdc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->m_hDC = slot->m_hAttribDC = hdc;
    }
    return slot.get();
}

void CDC::DeleteTempMap()
{
    // Clearing the handles keeps the wrappers' destructors from deleting contexts that belong to
    // others.
    for (auto& [h, dc] : t_tempDC)
        dc->m_hDC = dc->m_hAttribDC = nullptr;
    t_tempDC.clear();
}

BOOL CDC::Attach(HDC hdc)
{
    if (!hdc)
        return FALSE;
    // A handle already held is overwritten, not released, so detach or delete it first.
    m_hDC = m_hAttribDC = hdc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    // The returned wrapper stands for the object that was selected before, so the caller can
    // select it back. The typed overloads below work the same way and differ only in the cast.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}
CPen* CDC::SelectObject(CPen* pen)
{
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush)
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font)
{
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CFont* CDC::GetCurrentFont() const
{
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CPalette* CDC::SelectPalette(CPalette* palette, BOOL background)
{
    return CPalette::FromHandle(
        ::SelectPalette(m_hDC, palette ? static_cast<HPALETTE>(palette->m_hObject) : nullptr, background));
}
CBitmap* CDC::GetCurrentBitmap() const
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF colour)
{
    // A null rectangle leaves everything alone. Otherwise the background colour is changed as well
    // and stays changed after the fill.
    if (!rc)
        return;
    ::SetBkColor(m_hDC, colour);
    auto dc = LookupDC(m_hDC);
    if (dc)
        FillSolid(*dc, *rc, colour);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    RECT rc { x, y, x + cx, y + cy };
    FillSolidRect(&rc, colour);
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    // The top and left edges stop one pixel short, so the top right and bottom left corners take
    // the bottomRight colour. For 10 by 5 at the origin, the top covers x 0-8 and the left y 0-3,
    // while the right column x 9 and the bottom row y 4 run full length.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}
