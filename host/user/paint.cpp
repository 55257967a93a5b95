/*
 * Tracks what each window still has to repaint, turns it into WM_PAINT and hands out the DCs that
 * drawing goes through. Invalidation adds to a window's update region, in client coordinates, and
 * raises a shared change counter that lets FindPaintWindow skip useless searches; UpdateWindow
 * paints without waiting for the pump. BeginPaint takes the region, clears it and clips the DC to
 * it, and ReleaseDC marks what was drawn for the screen to compose again. Invalidation from
 * another thread is queued to the window's own thread. ShowClientBitmap instead puts a caller's
 * bitmap in place of the client surface.
 */
#include "host/base/error.h"
#include "host/gdi/pixregion.h"
#include "host/gdi/rowcopy.h"
#include "host/sys/process.h"
#include "host/user/internal.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace host::user {

namespace {

std::mutex& DcLock()
{
    // These live to the end: static objects of the program reach them at exit.
    static auto* s_lock = new std::mutex;
    return *s_lock;
}
// Which window each DC handed out belongs to, and whether it is the window's own.
struct DcInfo {
    // A handle, not a pointer: the window may be gone before the DC is released, so users look it
    // up again.
    HWND hwnd;
    // True for the lasting DC of a CS_OWNDC or CS_CLASSDC window, which ReleaseDC must not delete.
    bool own;
    bool whole = false; // over the whole window (GetWindowDC)
};
// Read and changed only under DcLock. Desktop DCs are not entered, which is how ReleaseDC tells
// them apart.
std::map<HDC, DcInfo>& Dcs()
{
    static auto* s_dcs = new std::map<HDC, DcInfo>;
    return *s_dcs;
}

void AddRect(pixman_region32_t* r, const RECT& rc)
{
    // Empty and inverted rectangles are dropped here because the sizes are cast to unsigned: left
    // 10 and right 5 would become a width of over four billion.
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    pixman_region32_union_rect(
        r, r, rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left), static_cast<unsigned>(rc.bottom - rc.top));
}

// The region of an HRGN, added to out.
void RegionOf(HRGN h, pixman_region32_t* out) { gdi::AddRegionTo(h, out); }

// The caller owns the new region and has to delete it.
HRGN HrgnOf(const pixman_region32_t* r) { return gdi::CreateRegionOf(r); }

// rcClient is measured from the window's corner; this moves it to start at 0, 0.
RECT ClientBox(const Window& w)
{
    return { 0, 0, w.rcClient.right - w.rcClient.left, w.rcClient.bottom - w.rcClient.top };
}

// A client-coordinate rectangle of the window is to be composed again.
void MarkClientDirty(const Window& w, RECT rc)
{
    const POINT o = ClientOrigin(w);
    OffsetRect(&rc, o.x, o.y);
    MarkScreenDirty(rc);
}

void ClipToClient(Window& w)
{
    RECT c = ClientBox(w);
    // Anything outside the client area would keep the window due for painting with nothing to
    // draw. Sizes are held at 0 or more before the cast to unsigned, and the 0L gives std::max two
    // arguments of one type.
    pixman_region32_intersect_rect(&w.update, &w.update, 0, 0, static_cast<unsigned>(std::max(0L + c.right, 0L)),
        static_cast<unsigned>(std::max(0L + c.bottom, 0L)));
}

// Adds a client-coordinate region to the window's update region; children that lie under it follow
// when the parent does not clip them, as their pixels there are part of what the caller sees.
void Invalidate(Window& w, const pixman_region32_t* area, bool erase, bool children)
{
    pixman_region32_union(&w.update, &w.update, area);
    ClipToClient(w);
    if (erase)
        w.bErase = true;
    // Comes after the region and the flag are written: a pump that sees the new count must also
    // find the change behind it.
    NotePaintChange();
    if (!children)
        return;
    for (HWND c : w.children) {
        auto cw = WinQuiet(c);
        if (!cw || !(cw->style & WS_VISIBLE))
            continue;
        pixman_region32_t sub;
        pixman_region32_init(&sub);
        pixman_region32_copy(&sub, area);
        // From the parent's client coordinates to the child's: for a child at (10, 20) with a
        // frame 2 pixels wide, the point (15, 30) becomes (3, 8).
        pixman_region32_translate(&sub, -(cw->rc.left + cw->rcClient.left), -(cw->rc.top + cw->rcClient.top));
        RECT cb = ClientBox(*cw);
        pixman_region32_intersect_rect(
            &sub, &sub, 0, 0, static_cast<unsigned>(cb.right), static_cast<unsigned>(cb.bottom));
        // The recursion passes true whatever the child's own WS_CLIPCHILDREN says, so visible
        // descendants under the area follow at every depth.
        if (pixman_region32_not_empty(&sub))
            Invalidate(*cw, &sub, erase, true);
        // The frame of a child under the area is redrawn as well.
        RECT cr = cw->rc;
        pixman_region32_t frame;
        pixman_region32_init_rect(&frame, cr.left, cr.top, static_cast<unsigned>(cr.right - cr.left),
            static_cast<unsigned>(cr.bottom - cr.top));
        pixman_region32_intersect(&frame, &frame, area);
        // Tested against the child's whole rectangle, so an area that touches only its frame still
        // gets the frame redrawn. A child whose client area starts at its corner is left out.
        if (pixman_region32_not_empty(&frame) && (cw->rcClient.left > 0 || cw->rcClient.top > 0)) {
            cw->bNcPaint = true;
            NotePaintChange();
        }
        pixman_region32_fini(&frame);
        pixman_region32_fini(&sub);
    }
}

// Redrawing switched off on a window holds back its children too, so the chain is followed up to
// the first window that is not a child. A parent that no longer exists counts as switched off.
bool RedrawOn(const Window& w)
{
    if (!w.bRedraw)
        return false;
    HWND p = w.IsChild() ? w.parent : nullptr;
    while (p) {
        auto pw = WinQuiet(p);
        if (!pw || !pw->bRedraw)
            return false;
        p = pw->IsChild() ? pw->parent : nullptr;
    }
    return true;
}

// Depth first, a window before its children, so a parent's background is painted before what lies
// on it. A hidden or minimized window rules out its whole subtree. A window of another thread is
// passed over but its children are still searched, as they may belong to this thread.
HWND SearchPaint(const std::vector<HWND>& list, DWORD threadId)
{
    for (HWND h : list) {
        auto w = WinQuiet(h);
        if (!w || !(w->style & WS_VISIBLE) || w->bMinimized)
            continue;
        if (w->threadId == threadId && NeedsPaint(*w))
            return h;
        if (HWND c = SearchPaint(w->children, threadId))
            return c;
    }
    return nullptr;
}

// A window's DC notes what its drawing reaches: the screen recomposes only that when it is released.
HDC MakeDC(Window& w, bool whole)
{
    // Only the client DC is lasting; a DC over the whole window is made anew each time.
    if (!whole && (w.cls->style & (CS_OWNDC | CS_CLASSDC))) {
        if (!w.ownDC) {
            w.ownDC = gdi::CreateSurfaceDC(w.client);
            // Bounds must be collected from the start, or the release would have no record of what
            // was drawn.
            SetBoundsRect(w.ownDC, nullptr, DCB_RESET | DCB_ENABLE);
            std::lock_guard<std::mutex> g(DcLock());
            Dcs()[w.ownDC] = { w.hwnd, true };
        }
        // Takes off the clip that an earlier BeginPaint or GetDCEx left, as the same DC serves
        // each use.
        SelectClipRgn(w.ownDC, nullptr);
        return w.ownDC;
    }
    HDC dc = gdi::CreateSurfaceDC(whole ? w.frame : w.client);
    if (dc) {
        SetBoundsRect(dc, nullptr, DCB_RESET | DCB_ENABLE);
        std::lock_guard<std::mutex> g(DcLock());
        Dcs()[dc] = { w.hwnd, false, whole };
    }
    return dc;
}

} // namespace

void InvalidateAll(Window& w, bool erase, bool frame, bool children)
{
    RECT c = ClientBox(w);
    pixman_region32_t all;
    pixman_region32_init_rect(&all, 0, 0, static_cast<unsigned>(std::max(0L + c.right, 0L)),
        static_cast<unsigned>(std::max(0L + c.bottom, 0L)));
    // Children are left out of this call because the loop below takes each one whole. Unlike
    // Invalidate it also reaches hidden children, whose areas stay pending until NeedsPaint finds
    // them visible.
    Invalidate(w, &all, erase, false);
    pixman_region32_fini(&all);
    if (frame) {
        w.bNcPaint = true;
        NotePaintChange();
    }
    if (children)
        for (HWND h : w.children)
            if (auto cw = WinQuiet(h))
                InvalidateAll(*cw, erase, frame, true);
}

bool NeedsPaint(const Window& w)
{
    // The cast only suits the library's parameter type; the region is not changed. A window that
    // is hidden or has redrawing off keeps its pending state and becomes due once that ends.
    bool pending
        = pixman_region32_not_empty(const_cast<pixman_region32_t*>(&w.update)) || w.bNcPaint || w.bInternalPaint;
    return pending && ReallyVisible(w) && RedrawOn(w);
}

// A counter rather than a flag, because each queue compares it with the count of its own last
// search: one thread's search does not use up the change for another.
void NotePaintChange() { S().paintChanges.fetch_add(1, std::memory_order_release); }

HWND FindPaintWindow(Queue& q)
{
    // The pump asks on every queue check; nothing changed since its last search found nothing,
    // there is still nothing.
    const uint64_t changes = S().paintChanges.load(std::memory_order_acquire);
    // After a search at count 7 found nothing, calls return at once until an invalidation makes it
    // 8. The count is read before the search, so a change that arrives during it is noticed at the
    // next call.
    if (q.paintSearched.load(std::memory_order_relaxed) == changes)
        return nullptr;
    // Every thread's pump searches all windows: their styles, children and update regions are
    // read under the lock their owners write them under.
    std::lock_guard<std::recursive_mutex> g(S().lock);
    HWND found = SearchPaint(S().topLevels, q.threadId);
    // Stored only when nothing was found. While a window is still due, each call searches again
    // and returns it.
    if (!found)
        q.paintSearched.store(changes, std::memory_order_relaxed);
    return found;
}

} // namespace host::user

using namespace host;
using namespace host::user;

namespace {

// A call from another thread only changes state: it goes to the window's thread without waiting.
bool Elsewhere(const std::shared_ptr<Window>& w) { return w->threadId != GetCurrentThreadId(); }

} // namespace

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    if (!hWnd) {
        std::vector<HWND> tops;
        {
            // The list is copied under the lock and walked without it, so the calls below cannot
            // disturb the iteration.
            std::lock_guard<std::recursive_mutex> g(S().lock);
            tops = S().topLevels;
        }
        for (HWND h : tops)
            InvalidateRect(h, nullptr, bErase);
        return TRUE;
    }
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    // The rectangle is copied because the caller's may be gone when the queued call runs. A null
    // one stays null, so the whole client area is taken at its size then.
    if (Elsewhere(w)) {
        RECT r {};
        bool has = lpRect != nullptr;
        if (has)
            r = *lpRect;
        RunOnWindowThread(hWnd, [=] { InvalidateRect(hWnd, has ? &r : nullptr, bErase); });
        return TRUE;
    }
    pixman_region32_t area;
    pixman_region32_init(&area);
    AddRect(&area, lpRect ? *lpRect : ClientBox(*w));
    // A parent that clips its children draws nothing over them, so they need not be painted again.
    Invalidate(*w, &area, bErase != FALSE, !(w->style & WS_CLIPCHILDREN));
    pixman_region32_fini(&area);
    return TRUE;
}

BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    if (!hRgn)
        return InvalidateRect(hWnd, nullptr, bErase);
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    pixman_region32_t area;
    pixman_region32_init(&area);
    // The region is read before the threads are compared, so the queued call works on a copy of
    // its own and the caller may delete hRgn on return.
    RegionOf(hRgn, &area);
    if (Elsewhere(w)) {
        HRGN copy = HrgnOf(&area);
        pixman_region32_fini(&area);
        RunOnWindowThread(hWnd, [=] {
            InvalidateRgn(hWnd, copy, bErase);
            DeleteObject(copy);
        });
        return TRUE;
    }
    Invalidate(*w, &area, bErase != FALSE, !(w->style & WS_CLIPCHILDREN));
    pixman_region32_fini(&area);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    if (!lpRect) {
        // Validating everything also drops a pending erase and internal paint, while a pending
        // frame paint stays. The change counter is left alone: taking work away cannot make an
        // earlier search that found nothing wrong.
        pixman_region32_clear(&w->update);
        w->bErase = false;
        w->bInternalPaint = false;
        return TRUE;
    }
    pixman_region32_t cut;
    pixman_region32_init(&cut);
    AddRect(&cut, *lpRect);
    pixman_region32_subtract(&w->update, &w->update, &cut);
    pixman_region32_fini(&cut);
    return TRUE;
}

BOOL ValidateRgn(HWND hWnd, HRGN hRgn)
{
    if (!hRgn)
        return ValidateRect(hWnd, nullptr);
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    pixman_region32_t cut;
    pixman_region32_init(&cut);
    RegionOf(hRgn, &cut);
    pixman_region32_subtract(&w->update, &w->update, &cut);
    pixman_region32_fini(&cut);
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    pixman_box32_t* b = pixman_region32_extents(&w->update);
    bool any = pixman_region32_not_empty(&w->update);
    // The bounding box, not the exact region: dirty corners at (0, 0, 10, 10) and (90, 90, 100,
    // 100) give (0, 0, 100, 100). GetUpdateRgn gives the exact shape.
    if (lpRect)
        *lpRect = any ? RECT { b->x1, b->y1, b->x2, b->y2 } : RECT { 0, 0, 0, 0 };
    return any ? TRUE : FALSE;
}

int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL)
{
    auto w = Win(hWnd);
    if (!w || !hRgn)
        return ERROR;
    // hRgn must already exist, as CombineRgn only replaces its contents; the result tells the kind
    // of region it now holds.
    HRGN copy = HrgnOf(&w->update);
    int r = CombineRgn(hRgn, copy, nullptr, RGN_COPY);
    DeleteObject(copy);
    return r;
}

BOOL UpdateWindow(HWND hWnd)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    if (Elsewhere(w)) {
        // Waits, as the caller expects the window painted when it returns; what this thread
        // queued for the window before (an invalidation) is served first.
        w.reset();
        // The time-out keeps a window thread that does not answer from blocking the caller for
        // good; TRUE is returned either way.
        CallOnWindowThread(
            hWnd, [hWnd] { UpdateWindow(hWnd); }, 5000);
        return TRUE;
    }
    std::vector<HWND> order { hWnd };
    // The list grows while it is walked, hence the index instead of an iterator. Parents come
    // before their children, and siblings in reverse of the children list: A with children B and
    // C, and D under B, gives A, C, B, D.
    for (size_t i = 0; i < order.size(); ++i) {
        auto cw = WinQuiet(order[i]);
        if (!cw)
            continue;
        order.insert(order.end(), cw->children.rbegin(), cw->children.rend());
    }
    w.reset();
    for (HWND h : order) {
        // Each handle is looked up afresh, as an earlier paint handler may have destroyed the
        // window or already had it painted.
        auto cw = WinQuiet(h);
        if (!cw || !NeedsPaint(*cw))
            continue;
        // The reference is let go before the window procedure runs, so it does not keep alive a
        // window the handler destroys.
        cw.reset();
        CallProc(h, WM_PAINT, 0, 0);
        auto after = WinQuiet(h);
        // A handler that did not call BeginPaint leaves the area pending, and the pump would offer
        // WM_PAINT again and again. An empty paint in its place takes the area and erases the
        // background if that was due.
        if (after && NeedsPaint(*after)) {
            PAINTSTRUCT ps;
            after.reset();
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
        }
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags)
{
    if (!hWnd) {
        std::vector<HWND> tops;
        {
            std::lock_guard<std::recursive_mutex> g(S().lock);
            tops = S().topLevels;
        }
        for (HWND h : tops)
            RedrawWindow(h, lprcUpdate, hrgnUpdate, flags);
        return TRUE;
    }
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    if (Elsewhere(w)) {
        RECT r {};
        bool has = lprcUpdate != nullptr;
        if (has)
            r = *lprcUpdate;
        HRGN copy = nullptr;
        if (hrgnUpdate) {
            // An empty region is made first because CombineRgn needs an existing one to write to.
            // The queued call owns the copy and deletes it.
            copy = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(copy, hrgnUpdate, nullptr, RGN_COPY);
        }
        RunOnWindowThread(hWnd, [=] {
            RedrawWindow(hWnd, has ? &r : nullptr, copy, flags);
            if (copy)
                DeleteObject(copy);
        });
        // The empty message makes the caller wait for the window's thread, for 5000 ms at most.
        if (flags & RDW_UPDATENOW)
            SendMessageTimeout(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
        return TRUE;
    }
    pixman_region32_t area;
    pixman_region32_init(&area);
    // When both are given the region counts and the rectangle is ignored; with neither, the whole
    // client area is meant.
    if (hrgnUpdate)
        RegionOf(hrgnUpdate, &area);
    else
        AddRect(&area, lprcUpdate ? *lprcUpdate : ClientBox(*w));
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN, and with neither flag the window's WS_CLIPCHILDREN
    // decides.
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) {
        Invalidate(*w, &area, (flags & RDW_ERASE) != 0, children);
        if (flags & RDW_FRAME)
            w->bNcPaint = true;
        if (flags & RDW_INTERNALPAINT)
            w->bInternalPaint = true;
        NotePaintChange();
        // With no area given, all descendants become due in full, hidden ones and those outside
        // the client area included, which Invalidate alone would leave out.
        if ((flags & RDW_ALLCHILDREN) && !hrgnUpdate && !lprcUpdate)
            InvalidateAll(*w, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0, true);
    }
    // Runs after the invalidation, so when both flags are given the area ends up validated.
    if (flags & RDW_VALIDATE) {
        pixman_region32_subtract(&w->update, &w->update, &area);
        if (flags & RDW_NOFRAME)
            w->bNcPaint = false;
        if (flags & RDW_NOERASE)
            w->bErase = false;
        if (flags & RDW_NOINTERNALPAINT)
            w->bInternalPaint = false;
    }
    pixman_region32_fini(&area);
    // UpdateWindow runs window procedures that may destroy this window, so no reference is held
    // across it.
    w.reset();
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hWnd);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps)
{
    auto w = Win(hWnd);
    if (!w || !ps)
        return nullptr;
    *ps = PAINTSTRUCT {};
    if (w->bNcPaint) {
        // Cleared before the call, so a frame invalidated again by the handler stays due. The 1
        // passed as wParam stands for the whole frame.
        w->bNcPaint = false;
        CallProc(hWnd, WM_NCPAINT, 1, 0);
        // The handler may have destroyed the window.
        if (!WinQuiet(hWnd))
            return nullptr;
    }
    HDC dc = MakeDC(*w, false);
    if (!dc) {
        // Painted or not, the area is no longer due: a window that cannot get a DC is not
        // asked again and again.
        pixman_region32_clear(&w->update);
        w->bErase = false;
        w->bInternalPaint = false;
        return nullptr;
    }
    pixman_region32_t area;
    pixman_region32_init(&area);
    // The region is copied and cleared before any drawing, so what is invalidated during the erase
    // or the painting is kept for the next WM_PAINT instead of being lost.
    pixman_region32_copy(&area, &w->update);
    bool erase = w->bErase;
    pixman_region32_clear(&w->update);
    w->bErase = false;
    w->bInternalPaint = false;
    pixman_box32_t* b = pixman_region32_extents(&area);
    // The bounding box of the area; the clip set below has its exact shape, so drawing the whole
    // of rcPaint touches only what was due.
    ps->rcPaint = { b->x1, b->y1, b->x2, b->y2 };
    if (pixman_region32_not_empty(&area)) {
        // SelectClipRgn copies the region, so this one can be deleted at once.
        HRGN clip = HrgnOf(&area);
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
    } else {
        // With nothing due the clip is empty and drawing has no effect; without it the DC would be
        // open to the whole client area.
        HRGN none = CreateRectRgn(0, 0, 0, 0);
        SelectClipRgn(dc, none);
        DeleteObject(none);
    }
    pixman_region32_fini(&area);
    ps->hdc = dc;
    ps->fErase = FALSE;
    if (erase) {
        w.reset();
        // The DC is already clipped, so the erase reaches only the due area. A handler that
        // returns 0 did not erase, and fErase then tells the painter to do it.
        ps->fErase = CallProc(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps)
{
    if (!ps)
        return FALSE;
    ReleaseDC(hWnd, ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd) { return GetDCEx(hWnd, nullptr, 0); }

HDC GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags)
{
    if (!hWnd) {
        // This DC is not entered in Dcs, so ReleaseDC simply deletes it.
        HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
        return dc;
    }
    auto w = Win(hWnd);
    if (!w)
        return nullptr;
    // Of the flags only DCX_WINDOW matters here. For a client DC of a CS_OWNDC window this returns
    // the same handle each time.
    HDC dc = MakeDC(*w, (flags & DCX_WINDOW) != 0);
    if (dc && hrgnClip)
        SelectClipRgn(dc, hrgnClip);
    return dc;
}

HDC GetWindowDC(HWND hWnd)
{
    if (!hWnd)
        return GetDC(nullptr);
    return GetDCEx(hWnd, nullptr, DCX_WINDOW);
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    (void)hWnd;
    DcInfo info {};
    {
        std::lock_guard<std::mutex> g(DcLock());
        auto it = Dcs().find(hDC);
        if (it == Dcs().end()) {
            // A desktop DC or a stranger: deleting is what a release means for them.
            return DeleteDC(hDC) ? 1 : 0;
        }
        info = it->second;
        // The entry goes before the DC is deleted, so WindowFromDC does not answer for a handle
        // that no longer exists. An own DC keeps its entry for the next use.
        if (!info.own)
            Dcs().erase(it);
    }
    RECT drawn {};
    // Has to come before DeleteDC, as the bounds are kept with the DC.
    const bool any = gdi::TakeDrawnBounds(hDC, &drawn);
    if (!info.own)
        DeleteDC(hDC);
    if (!any)
        return 1;
    if (auto w = WinQuiet(info.hwnd)) {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        // Drawing is measured from the frame's corner for a whole-window DC and from the client
        // corner otherwise. With a client origin of (100, 50), drawn bounds of (0, 0, 10, 10) mark
        // (100, 50, 110, 60).
        const POINT o = info.whole ? WindowOrigin(*w) : ClientOrigin(*w);
        OffsetRect(&drawn, o.x, o.y);
        MarkScreenDirty(drawn);
    }
    return 1;
}

HWND WindowFromDC(HDC hDC)
{
    std::lock_guard<std::mutex> g(DcLock());
    auto it = Dcs().find(hDC);
    return it == Dcs().end() ? nullptr : it->second.hwnd;
}

namespace host::user {
// Null for client DCs too: only a DC over the whole window gets an answer.
HWND WholeWindowOfDC(HDC hDC)
{
    std::lock_guard<std::mutex> g(DcLock());
    auto it = Dcs().find(hDC);
    return it == Dcs().end() || !it->second.whole ? nullptr : it->second.hwnd;
}

// Forgets the window's DCs when it goes.
void ForgetWindowDCs(HWND hwnd)
{
    std::lock_guard<std::mutex> g(DcLock());
    for (auto it = Dcs().begin(); it != Dcs().end();) {
        // Only the lasting DC's entry goes. A DC still borrowed keeps its entry, so its ReleaseDC
        // finds it, deletes the DC and skips the marking because the window is gone.
        if (it->second.hwnd == hwnd && it->second.own)
            it = Dcs().erase(it);
        else
            ++it;
    }
}
} // namespace host::user

BOOL host::ShowClientBitmap(HWND hwnd, HBITMAP hbm, const RECT* rc, HRGN hrgnKeep, HRGN hrgnChanged)
{
    std::shared_ptr<gdi::Bitmap> bm;
    // A null hbm is the request to stop showing a bitmap; a handle without a surface fails before
    // anything is changed.
    if (hbm && !(bm = gdi::SurfaceOfBitmap(hbm)))
        return FALSE;
    // shown and rcShown belong together and are changed under this one lock.
    std::lock_guard<std::recursive_mutex> g(S().lock);
    auto w = WinQuiet(hwnd);
    if (!w)
        return FALSE;
    if (!bm) {
        if (!w->shown)
            return TRUE;
        // The window keeps showing the last frame, now from its own surface.
        int sw = 0, sh = 0, ss = 0, cw = 0, ch = 0, cs = 0;
        const uint32_t* sp = gdi::SurfacePixels(w->shown, &sw, &sh, &ss);
        uint32_t* cp = gdi::SurfacePixels(w->client, &cw, &ch, &cs);
        const RECT& r = w->rcShown;
        pixman_region32_t back;
        pixman_region32_init(&back);
        AddRect(&back, r);
        // Cut to the client surface, so the row copies below stay inside the destination.
        pixman_region32_intersect_rect(&back, &back, 0, 0, static_cast<unsigned>(cw), static_cast<unsigned>(ch));
        // Pixels in hrgnKeep are left as they are on the client surface instead of being
        // overwritten by the last frame.
        if (hrgnKeep) {
            pixman_region32_t keep;
            pixman_region32_init(&keep);
            RegionOf(hrgnKeep, &keep);
            pixman_region32_subtract(&back, &back, &keep);
            pixman_region32_fini(&keep);
        }
        int n = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&back, &n);
        for (int i = 0; i < n && sp && cp; ++i) {
            // Boxes are in client coordinates, while the bitmap starts at the corner of rcShown:
            // with that corner at (20, 10), a box at (25, 12) reads from column 5 of row 2. Pixels
            // take 4 bytes and the strides count bytes.
            gdi::CountPixelsCopied(static_cast<uint64_t>(b[i].x2 - b[i].x1) * static_cast<uint64_t>(b[i].y2 - b[i].y1));
            for (int y = b[i].y1; y < b[i].y2; ++y)
                CopyRow(reinterpret_cast<uint8_t*>(cp) + static_cast<size_t>(y) * cs + static_cast<size_t>(b[i].x1) * 4,
                    reinterpret_cast<const uint8_t*>(sp) + static_cast<size_t>(y - r.top) * ss
                        + static_cast<size_t>(b[i].x1 - r.left) * 4,
                    static_cast<size_t>(b[i].x2 - b[i].x1) * 4);
        }
        pixman_region32_fini(&back);
        // Released only after the copy, which reads from its pixels.
        w->shown.reset();
        MarkClientDirty(*w, r);
        return TRUE;
    }
    int bw = 0, bh = 0;
    gdi::SurfacePixels(bm, &bw, &bh, nullptr);
    RECT r = rc ? *rc : ClientBox(*w);
    // The shown area never exceeds the bitmap: one of 150 by 80 at the corner of a 200 by 100
    // client area covers (0, 0, 150, 80).
    r.right = std::min(0L + r.right, 0L + r.left + bw);
    r.bottom = std::min(0L + r.bottom, 0L + r.top + bh);
    // The old place and rectangle are read before both are replaced below.
    const bool bSame = w->shown && EqualRect(&r, &w->rcShown);
    const RECT was = w->shown ? w->rcShown : RECT {};
    w->shown = std::move(bm);
    w->rcShown = r;
    // In the same place only where the two bitmaps differ does the screen change.
    pixman_region32_t changed;
    pixman_region32_init(&changed);
    // The caller's region is trusted only when the place is unchanged, and is cut to it.
    if (bSame && hrgnChanged) {
        RegionOf(hrgnChanged, &changed);
        pixman_region32_intersect_rect(&changed, &changed, r.left, r.top, static_cast<unsigned>(r.right - r.left),
            static_cast<unsigned>(r.bottom - r.top));
    } else {
        AddRect(&changed, r);
        // The old place is composed again too, so what the bitmap no longer covers does not linger
        // on the screen. With no bitmap before, the rectangle is empty and adds nothing.
        AddRect(&changed, was);
    }
    const POINT o = ClientOrigin(*w);
    pixman_region32_translate(&changed, o.x, o.y);
    MarkScreenDirty(&changed);
    pixman_region32_fini(&changed);
    return TRUE;
}

BOOL host::PresentClientBitmap(HWND hwnd, HRGN hrgnChanged)
{
    // FALSE means nothing was presented, here because no display hook is set or no region was
    // given.
    if (!g_displayPresentShown || !hrgnChanged)
        return FALSE;
    pixman_region32_t changed;
    pixman_region32_init(&changed);
    RegionOf(hrgnChanged, &changed);
    const bool bShown = g_displayPresentShown(hwnd, &changed);
    pixman_region32_fini(&changed);
    return bShown ? TRUE : FALSE;
}

namespace {
// A depth per thread, so the guard objects can nest and do not quiet the marks of other threads.
// Each one must be destroyed on the thread that made it.
thread_local int t_nQuietMarks = 0;
} // namespace

host::CQuietScreenMarks::CQuietScreenMarks() { ++t_nQuietMarks; }

host::CQuietScreenMarks::~CQuietScreenMarks() { --t_nQuietMarks; }

bool host::user::ScreenMarksQuiet() { return t_nQuietMarks > 0; }

BOOL LockWindowUpdate(HWND) { return TRUE; }

// No pixels are moved: the area is invalidated with its background, and the window draws it anew
// from its new position.
BOOL ScrollWindow(HWND hWnd, int, int, const RECT* lpRect, const RECT*) { return InvalidateRect(hWnd, lpRect, TRUE); }

void host::user::PaintNonClient(HWND hwnd)
{
    auto w = WinQuiet(hwnd);
    if (!w)
        return;
    RECT ins = NonClientInsets(w->style, w->exStyle);
    // A window with neither insets nor scroll bars has no frame to paint.
    if (ins.left == 0 && ins.top == 0 && ins.right == 0 && ins.bottom == 0 && !(w->style & (WS_HSCROLL | WS_VSCROLL)))
        return;
    HDC dc = MakeDC(*w, true);
    if (!dc)
        return;
    RECT all { 0, 0, w->Width(), w->Height() };
    // The client area is a surface of its own; the frame is everything around it.
    ExcludeClipRect(dc, w->rcClient.left, w->rcClient.top, w->rcClient.right, w->rcClient.bottom);
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    RECT r = all;
    // Only the first style that matches draws its border. From here on r shrinks from the outside
    // in, so each later part lands inside the one before: the raised edge takes 2 pixels a side
    // and the thick frame 2 more, leaving 4 to 196 of a width of 200.
    if (w->style & WS_THICKFRAME) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        InflateRect(&r, -2, -2);
    } else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        InflateRect(&r, -1, -1);
    } else if (w->style & WS_BORDER) {
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&r, -1, -1);
    }
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so both are compared; testing for any
    // bit would give every bordered window a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        int h = (w->exStyle & WS_EX_TOOLWINDOW) ? 15 : 18;
        // The bar is one row lower than the space it takes, so a line of face colour stays beneath
        // it.
        RECT cap { r.left, r.top, r.right, r.top + h - 1 };
        // Flashing inverts the state: an active window that flashes gets the inactive colours, and
        // an inactive one the active.
        bool active = w->bActiveCaption != w->bFlash;
        FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT tr = cap;
        tr.left += 4;
        DrawText(dc, w->text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        r.top += h;
    }
    if (w->exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    PaintScrollBars(*w, dc);
    {
        std::lock_guard<std::mutex> g(DcLock());
        // The DC is taken off the list by hand instead of through ReleaseDC, because the whole
        // window is marked below and the drawn bounds are not needed.
        Dcs().erase(dc);
    }
    DeleteDC(dc);
    MarkWindowDirty(*w);
}

// The DC, rectangle and flags are ignored; the whole frame is painted again through a DC of its
// own.
void DrawCaption(HWND hwnd, HDC, const RECT*, UINT) { host::user::PaintNonClient(hwnd); }
