/*
 * Composes the program's windows into one desktop surface and hands the changed boxes to a
 * backend, SDL or headless. Drawing code marks areas with MarkScreenDirty; the user-interface
 * thread's idle poll runs Compose, which takes the marks, fills the bare background, draws the
 * top-level windows from the bottom up and presents. A render thread can take the shorter way of
 * PresentShown. OpenDisplay runs once and installs the hooks. The window lock guards surface and
 * windows, and the dirty region has its own mutex, taken second where both are held. The end
 * injects input for tests and writes screenshots.
 */
#include "host/display/desktop.h"

#include "host/base/error.h"
#include "host/base/hostlog.h"
#include "host/display/headless.h"
#include "host/gdi/pixregion.h"
#include "host/gdi/rowcopy.h"
#include "host/sys/exithook.h"
#include "host/sys/process.h"
#include "host/user/internal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <time.h>

namespace host::display {
// OpenDisplay passes true when TAVK_DISPLAY names a display and false when sdl is just the
// default. A null result leaves the headless backend in use without an error.
std::unique_ptr<Backend> MakeSdlBackend(bool asked);
} // namespace host::display

namespace host::display {

namespace {

// Composition runs as with a real display and only the presenting is empty, so ScreenPixel and
// SaveScreenPng still read real pixels. PresentsAnywhere is true so that the render thread's path
// works here too.
class HeadlessBackend : public Backend {
public:
    bool Open(int, int) override { return true; }
    void Present(const uint32_t*, int, const RECT*, int) override { }
    bool PresentsAnywhere() override { return true; }
};

struct Desktop {
    std::mutex lock; // the dirty region
    pixman_region32_t dirty;
    // The surface and what the backend presents from it are the window lock's (user::S().lock):
    // besides the user-interface thread, a render thread presents the frames it hands over.
    std::shared_ptr<gdi::Bitmap> surface;
    bool bShownView = false; // the surface lies over the backend's own pixels
    std::unique_ptr<Backend> backend;
    std::string name = "headless";
    // The frame named by SetMainWindow. It may be null or no longer exist, so readers that need a
    // live window go through MainWindow.
    HWND main = nullptr;
    std::string title;
    std::string openError; // why the sdl backend could not open
    // Zero until OpenDisplay has run; until then marks wake nobody and a quit signal posts
    // nothing.
    DWORD uiThread = 0;
    WindowRequests requests;
    Desktop() { pixman_region32_init(&dirty); }
};

Desktop& D()
{
    static Desktop* s_d = new Desktop; // lives to the end: windows may still mark it at exit
    return *s_d;
}

std::once_flag g_once;
std::atomic<uint64_t> g_nCompositions { 0 }; // compositions that changed the screen

// SIGUSR1: the counters a benchmark outside reads, on one line of standard error.
void ReportCounters()
{
    // Processor time of the whole process, all threads together, printed in microseconds: 2 s and
    // 500000000 ns give 2500000.
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr,
        "TAVK counters: cpu %lld us, frames %llu, pixels copied %llu, compositions %llu, ui wake-ups %llu, "
        "at a due timer %llu\n",
        static_cast<long long>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000,
        static_cast<unsigned long long>(gdi::FramesComposed()), static_cast<unsigned long long>(gdi::PixelsCopied()),
        static_cast<unsigned long long>(g_nCompositions.load()),
        static_cast<unsigned long long>(user::UiQueue()->wakeUps.load()),
        static_cast<unsigned long long>(user::UiQueue()->timerWakeUps.load()));
    std::fflush(stderr);
}

// SIGTERM and SIGINT end the user-interface thread's message loop, as closing the session would,
// instead of killing the program under its windows, threads and connection.
void OnQuitSignal(int)
{
    if (DWORD ui = D().uiThread)
        PostThreadMessage(ui, WM_QUIT, 0, 0);
}

// A COLORREF has red in its low byte, a surface pixel has it in bits 16 to 23, so the outer bytes
// swap: 0x112233 becomes 0x332211. The top byte is dropped.
inline uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorref(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

struct Target {
    uint32_t* px;
    int stride; // in pixels
    int w, h;
};

// Copies src, its top-left corner placed at (ox, oy) of the target, inside the region. Each box is
// cut to both bitmaps, so the region may reach past either, and a source without pixels copies
// nothing. With ox 10, a source 100 wide, a target 40 wide and a box from 0 to 50, columns 10 to
// 39 are written from source columns 0 to 29.
void CopyBoxes(const Target& t, const pixman_region32_t* r, const std::shared_ptr<gdi::Bitmap>& src, int ox, int oy)
{
    int sw = 0, sh = 0, ss = 0;
    uint32_t* sp = gdi::SurfacePixels(src, &sw, &sh, &ss);
    if (!sp)
        return;
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(r), &n);
    for (int i = 0; i < n; ++i) {
        int x1 = std::max({ b[i].x1, ox, 0 }), y1 = std::max({ b[i].y1, oy, 0 });
        int x2 = std::min({ b[i].x2, ox + sw, t.w }), y2 = std::min({ b[i].y2, oy + sh, t.h });
        // Tested before counting, because a negative width or height turned into an unsigned
        // number would count as a huge area.
        if (x1 < x2 && y1 < y2)
            gdi::CountPixelsCopied(static_cast<uint64_t>(x2 - x1) * static_cast<uint64_t>(y2 - y1));
        for (int y = y1; y < y2; ++y) {
            // The source stride is in bytes, the target's in pixels, hence the step through a byte
            // pointer.
            const uint32_t* s = reinterpret_cast<const uint32_t*>(
                reinterpret_cast<const uint8_t*>(sp) + static_cast<size_t>(y - oy) * ss);
            CopyRow(t.px + static_cast<size_t>(y) * t.stride + x1, s + (x1 - ox),
                static_cast<size_t>(std::max(0, x2 - x1)) * 4);
        }
    }
}

// Draws a window and its children into the target, the window's top-left corner at (ox, oy),
// inside the region (target coordinates).
void DrawTree(const Target& t, user::Window& w, int ox, int oy, const pixman_region32_t* clip)
{
    // r becomes all that may be drawn of this window: its rectangle cut by the clip and by its
    // window region. A pixman region can own heap memory, so each init here needs its fini, on the
    // early return as well.
    pixman_region32_t r;
    // Sizes are held at zero or more before the cast; a negative one would become an enormous
    // unsigned width.
    pixman_region32_init_rect(
        &r, ox, oy, static_cast<unsigned>(std::max(0, w.Width())), static_cast<unsigned>(std::max(0, w.Height())));
    pixman_region32_intersect(&r, &r, clip);
    if (w.rgn) {
        pixman_region32_t shape;
        pixman_region32_init(&shape);
        gdi::AddRegionTo(w.rgn, &shape, ox, oy);
        pixman_region32_intersect(&r, &r, &shape);
        pixman_region32_fini(&shape);
    }
    if (!pixman_region32_not_empty(&r)) {
        pixman_region32_fini(&r);
        return;
    }
    int cx = ox + w.rcClient.left, cy = oy + w.rcClient.top;
    pixman_region32_t c;
    pixman_region32_init_rect(&c, cx, cy, static_cast<unsigned>(std::max(0L + w.rcClient.right - w.rcClient.left, 0L)),
        static_cast<unsigned>(std::max(0L + w.rcClient.bottom - w.rcClient.top, 0L)));
    // c is the visible part of the client area. It is also the clip handed to the children, so a
    // child cannot paint over its parent's frame or outside the parent's window region.
    pixman_region32_intersect(&c, &c, &r);
    // The frame only where the client surface does not draw over it.
    int csw = 0, csh = 0;
    // The covered part is measured by the client surface, not the client rectangle, because the
    // two can differ in size. With a client area 200 wide and a surface 150 wide, the frame still
    // fills the right 50 columns.
    if (gdi::SurfacePixels(w.client, &csw, &csh, nullptr)) {
        pixman_region32_t covered, frameOnly;
        pixman_region32_init_rect(&covered, cx, cy, static_cast<unsigned>(csw), static_cast<unsigned>(csh));
        pixman_region32_intersect(&covered, &covered, &c);
        pixman_region32_init(&frameOnly);
        pixman_region32_subtract(&frameOnly, &r, &covered);
        CopyBoxes(t, &frameOnly, w.frame, ox, oy);
        pixman_region32_fini(&frameOnly);
        pixman_region32_fini(&covered);
    } else {
        CopyBoxes(t, &r, w.frame, ox, oy);
    }
    if (w.shown) {
        // What the window hands over is shown in place of its own pixels there, not over them.
        const RECT& s = w.rcShown;
        pixman_region32_t shown, own;
        pixman_region32_init_rect(&shown, cx + s.left, cy + s.top,
            static_cast<unsigned>(std::max(0L, 0L + s.right - s.left)),
            static_cast<unsigned>(std::max(0L, 0L + s.bottom - s.top)));
        pixman_region32_intersect(&shown, &shown, &c);
        pixman_region32_init(&own);
        pixman_region32_subtract(&own, &c, &shown);
        CopyBoxes(t, &own, w.client, cx, cy);
        CopyBoxes(t, &shown, w.shown, cx + s.left, cy + s.top);
        pixman_region32_fini(&own);
        pixman_region32_fini(&shown);
    } else {
        CopyBoxes(t, &c, w.client, cx, cy);
    }
    // The list has the topmost child first, so it is walked backwards and the topmost is painted
    // last. WindowPixel searches it forwards for the same reason.
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        auto child = user::WinQuiet(*it);
        if (!child || !(child->style & WS_VISIBLE))
            continue;
        // A child's rectangle is relative to its parent's client area, so its origin is the client
        // corner plus its own left and top.
        DrawTree(t, *child, cx + child->rc.left, cy + child->rc.top, &c);
    }
    pixman_region32_fini(&c);
    pixman_region32_fini(&r);
}

// The target's (0, 0) is the screen point (dx, dy); clip is in target coordinates.
void DrawTopLevel(const Target& desk, user::Window& w, const pixman_region32_t* clip, int dx = 0, int dy = 0)
{
    if (!(w.style & WS_VISIBLE) || w.bMinimized)
        return;
    const int left = w.rc.left - dx, top = w.rc.top - dy;
    // The style alone is not enough: without an alpha or colour key flag the window is drawn
    // straight into the target like an opaque one.
    bool layered = (w.exStyle & WS_EX_LAYERED) && (w.lwaFlags & (LWA_ALPHA | LWA_COLORKEY));
    if (!layered) {
        DrawTree(desk, w, left, top, clip);
        return;
    }
    int ww = w.Width(), wh = w.Height();
    if (ww <= 0 || wh <= 0)
        return;
    // A layered window is first drawn complete with its children, then merged pixel by pixel.
    // Alpha thus applies once to the finished picture, and the colour key is compared with what
    // would really be seen.
    std::vector<uint32_t> scratch(static_cast<size_t>(ww) * wh, 0);
    Target t { scratch.data(), ww, ww, wh };
    pixman_region32_t local;
    pixman_region32_init(&local);
    pixman_region32_copy(&local, clip);
    // The clip moves into the window's coordinates, since the tree is drawn into the scratch at
    // (0, 0).
    pixman_region32_translate(&local, -left, -top);
    // The window's own shape decides what is drawn; a second pass marks which pixels it covered.
    std::vector<uint8_t> covered(scratch.size(), 0);
    DrawTree(t, w, 0, 0, &local);
    {
        pixman_region32_t shape;
        // Scratch pixels that nothing may draw stay zero, which is also a valid black. The mask
        // built here from clip and window region tells them apart; without it, the corners of a
        // shaped window would turn black on the desktop.
        pixman_region32_init_rect(&shape, 0, 0, static_cast<unsigned>(ww), static_cast<unsigned>(wh));
        pixman_region32_intersect(&shape, &shape, &local);
        if (w.rgn) {
            pixman_region32_t rs;
            pixman_region32_init(&rs);
            gdi::AddRegionTo(w.rgn, &rs);
            pixman_region32_intersect(&shape, &shape, &rs);
            pixman_region32_fini(&rs);
        }
        int n = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&shape, &n);
        for (int i = 0; i < n; ++i)
            for (int y = b[i].y1; y < b[i].y2; ++y)
                std::memset(&covered[static_cast<size_t>(y) * ww + b[i].x1], 1, static_cast<size_t>(b[i].x2 - b[i].x1));
        pixman_region32_fini(&shape);
    }
    uint32_t key = ToPixel(w.crKey) & 0xFFFFFF;
    bool useKey = (w.lwaFlags & LWA_COLORKEY) != 0;
    unsigned a = (w.lwaFlags & LWA_ALPHA) ? w.alpha : 255;
    // Loop bounds in window coordinates, cut to the target. A window 100 wide at left -20 on a
    // desktop 800 wide runs from x 20 to 99, which are desktop columns 0 to 79.
    int x0 = std::max(0, -left), y0 = std::max(0, -top);
    int x1 = std::min(ww, desk.w - left), y1 = std::min(wh, desk.h - top);
    for (int y = y0; y < y1; ++y) {
        uint32_t* d = desk.px + static_cast<size_t>(y + top) * desk.stride + left;
        const uint32_t* s = scratch.data() + static_cast<size_t>(y) * ww;
        const uint8_t* cv = covered.data() + static_cast<size_t>(y) * ww;
        for (int x = x0; x < x1; ++x) {
            if (!cv[x])
                continue;
            uint32_t p = s[x] & 0xFFFFFF;
            if (useKey && p == key)
                continue;
            if (a == 255) {
                d[x] = p;
                continue;
            }
            uint32_t q = d[x];
            uint32_t out = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
                unsigned sc = (p >> sh) & 0xFF, dc = (q >> sh) & 0xFF;
                // Weighted mean of source and destination for one colour channel; the 127 rounds
                // to the nearest value. Source 200 over 100 at alpha 128 gives (25600 + 12700 +
                // 127) / 255 = 150.
                unsigned v = (sc * a + dc * (255 - a) + 127) / 255;
                out |= v << sh;
            }
            d[x] = out;
        }
    }
    pixman_region32_fini(&local);
}

// The screen area that a top-level window's frame surface is sure to cover when drawn, into
// cover (initialised here): only for windows drawn opaque (false for the others). A window
// region cuts it to its shape, as drawing the window does.
bool OpaqueArea(const user::Window& w, pixman_region32_t* cover)
{
    // When the answer is false, cover has not been initialised, so a caller may use it and call
    // fini on it only after true, as Compose does.
    if (!(w.style & WS_VISIBLE) || w.bMinimized)
        return false;
    if ((w.exStyle & WS_EX_LAYERED) && (w.lwaFlags & (LWA_ALPHA | LWA_COLORKEY)))
        return false;
    int fw = 0, fh = 0;
    if (!gdi::SurfacePixels(w.frame, &fw, &fh, nullptr))
        return false;
    // A frame surface smaller than the window covers only its own size; claiming more would leave
    // the rest without background in Compose.
    const int cx = std::min(w.Width(), fw), cy = std::min(w.Height(), fh);
    if (cx <= 0 || cy <= 0)
        return false;
    pixman_region32_init_rect(cover, w.rc.left, w.rc.top, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    if (w.rgn) {
        pixman_region32_t shape;
        pixman_region32_init(&shape);
        gdi::AddRegionTo(w.rgn, &shape, w.rc.left, w.rc.top);
        pixman_region32_intersect(cover, cover, &shape);
        pixman_region32_fini(&shape);
    }
    return true;
}

// What the screen shows below a top-level window (the desktop and the windows after it in the
// z-order), put into its frame and client surfaces.
void Backdrop(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> g(user::S().lock);
    auto w = user::WinQuiet(hwnd);
    if (!w || w->Width() <= 0 || w->Height() <= 0)
        return;
    const int ww = w->Width(), wh = w->Height();
    // Starts as plain desktop colour, which is also what remains if no window lies beneath or the
    // window is not a top-level one.
    std::vector<uint32_t> below(static_cast<size_t>(ww) * wh, ToPixel(GetSysColor(COLOR_BACKGROUND)));
    Target t { below.data(), ww, ww, wh };
    pixman_region32_t all;
    pixman_region32_init_rect(&all, 0, 0, static_cast<unsigned>(ww), static_cast<unsigned>(wh));
    const auto& tops = user::S().topLevels;
    auto self = std::find(tops.begin(), tops.end(), hwnd);
    if (self != tops.end()) {
        // The z-order list has the topmost window first, so those after this one are below it.
        // They are drawn from the far end forward, shifted so that this window's corner is (0, 0).
        std::vector<HWND> under(self + 1, tops.end());
        for (auto it = under.rbegin(); it != under.rend(); ++it)
            if (auto win = user::WinQuiet(*it))
                DrawTopLevel(t, *win, &all, w->rc.left, w->rc.top);
    }
    pixman_region32_fini(&all);
    // Copies the matching part of the picture into one surface, limited by the surface and by the
    // window. With a window 300 wide, an offset of 4 and a surface 310 wide, 296 pixels a row are
    // copied.
    auto put = [&](const std::shared_ptr<gdi::Bitmap>& surface, int ox, int oy) {
        int sw = 0, sh = 0, ss = 0;
        uint32_t* sp = gdi::SurfacePixels(surface, &sw, &sh, &ss);
        if (!sp)
            return;
        for (int y = 0; y < sh && y + oy < wh; ++y)
            CopyRow(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(sp) + static_cast<size_t>(y) * ss),
                below.data() + static_cast<size_t>(y + oy) * ww + ox,
                static_cast<size_t>(std::max(0, std::min(sw, ww - ox))) * 4);
    };
    put(w->frame, 0, 0);
    put(w->client, w->rcClient.left, w->rcClient.top);
}

bool Drawn(const user::Window& w) { return (w.style & WS_VISIBLE) && !w.bMinimized; }

// Hands the backend the composed pixels inside the region.
void PresentRegion(Desktop& d, const uint32_t* px, int stride, const pixman_region32_t* r)
{
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(r), &n);
    thread_local std::vector<RECT> t_rects; // kept, so that a frame allocates nothing
    t_rects.clear();
    for (int i = 0; i < n; ++i)
        t_rects.push_back(RECT { b[i].x1, b[i].y1, b[i].x2, b[i].y2 });
    d.backend->Present(px, stride, t_rects.data(), n);
}

// A render thread's frame: what changed of the bitmap a top-level window shows (client
// coordinates) is composed and presented on the calling thread where the bitmap lies on top of
// the screen, under no child and no window above; whatever else of the screen waits is left to
// the user-interface thread, woken for it. Nothing of another window's pixels is read here: the
// threads that draw them draw without the window lock. False, with nothing done, where the
// backend presents only on its own thread or the window shows no bitmap.
bool PresentShown(HWND hwnd, const pixman_region32_t* changed)
{
    Desktop& d = D();
    if (!d.backend || !d.backend->PresentsAnywhere())
        return false;
    bool bRest = false;
    {
        std::lock_guard<std::recursive_mutex> g(user::S().lock);
        // The window and its bitmap are looked up under the lock, since they may have changed
        // since the frame was made. Layered windows are turned away because blending needs the
        // pixels beneath, which this path does not read.
        auto w = user::WinQuiet(hwnd);
        if (!w || w->IsChild() || !w->shown || !Drawn(*w)
            || ((w->exStyle & WS_EX_LAYERED) && (w->lwaFlags & (LWA_ALPHA | LWA_COLORKEY))))
            return false;
        const auto& tops = user::S().topLevels;
        const auto self = std::find(tops.begin(), tops.end(), hwnd);
        int sw = 0, sh = 0, stride = 0;
        uint32_t* px = gdi::SurfacePixels(d.surface, &sw, &sh, &stride);
        if (self == tops.end() || !px)
            return false;
        // The screen position of the client area's corner. With the window at (100, 100) and the
        // client area at (4, 20) in it, a changed box from (0, 0) to (50, 50) becomes (104, 120)
        // to (154, 170).
        const int cx = w->rc.left + w->rcClient.left, cy = w->rc.top + w->rcClient.top;
        const RECT& s = w->rcShown;
        // From here on the region only shrinks: to the shown rectangle, the client area, the
        // window, the screen, the window region, and last by whatever lies on top. What is left
        // can be copied from the bitmap with no other window involved.
        pixman_region32_t on;
        pixman_region32_init(&on);
        pixman_region32_copy(&on, const_cast<pixman_region32_t*>(changed));
        pixman_region32_translate(&on, cx, cy);
        pixman_region32_intersect_rect(&on, &on, cx + s.left, cy + s.top,
            static_cast<unsigned>(std::max(0L, 0L + s.right - s.left)),
            static_cast<unsigned>(std::max(0L, 0L + s.bottom - s.top)));
        pixman_region32_intersect_rect(&on, &on, cx, cy,
            static_cast<unsigned>(std::max(0L, 0L + w->rcClient.right - w->rcClient.left)),
            static_cast<unsigned>(std::max(0L, 0L + w->rcClient.bottom - w->rcClient.top)));
        pixman_region32_intersect_rect(&on, &on, w->rc.left, w->rc.top, static_cast<unsigned>(std::max(0, w->Width())),
            static_cast<unsigned>(std::max(0, w->Height())));
        pixman_region32_intersect_rect(&on, &on, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh));
        if (w->rgn && pixman_region32_not_empty(&on)) {
            pixman_region32_t shape;
            pixman_region32_init(&shape);
            gdi::AddRegionTo(w->rgn, &shape, w->rc.left, w->rc.top);
            pixman_region32_intersect(&on, &on, &shape);
            pixman_region32_fini(&shape);
        }
        // Children and the windows above, by their boxes: what their shapes leave of them is
        // composed by the user-interface thread with the rest. The boxes are looked up again
        // only after the window tree changed: frames come far more often.
        const uint64_t nTree = user::S().treeChanges.load(std::memory_order_relaxed);
        // The child boxes are kept in client coordinates and shifted at use; those of the windows
        // above are already screen coordinates. Both lists belong to the tree count stored with
        // them, so a change to the window tree that does not raise treeChanges would leave them
        // stale.
        if (w->nCoverBoxesAt != nTree) {
            w->vChildBoxes.clear();
            for (HWND c : w->children) {
                auto child = user::WinQuiet(c);
                if (child && (child->style & WS_VISIBLE) && child->rc.right > child->rc.left
                    && child->rc.bottom > child->rc.top)
                    w->vChildBoxes.push_back(child->rc);
            }
            w->vAboveBoxes.clear();
            for (auto it = tops.begin(); it != self; ++it) {
                auto above = user::WinQuiet(*it);
                if (above && Drawn(*above) && above->Width() > 0 && above->Height() > 0)
                    w->vAboveBoxes.push_back(above->rc);
            }
            w->nCoverBoxesAt = nTree;
        }
        for (const RECT& rc : w->vChildBoxes) {
            pixman_box32_t box { cx + rc.left, cy + rc.top, cx + rc.right, cy + rc.bottom };
            // A cheap test first: a child that does not touch the region costs no subtraction.
            if (pixman_region32_contains_rectangle(&on, &box) != PIXMAN_REGION_OUT) {
                pixman_region32_t cut;
                pixman_region32_init_rect(&cut, box.x1, box.y1, static_cast<unsigned>(box.x2 - box.x1),
                    static_cast<unsigned>(box.y2 - box.y1));
                pixman_region32_subtract(&on, &on, &cut);
                pixman_region32_fini(&cut);
            }
        }
        for (const RECT& rc : w->vAboveBoxes) {
            if (!pixman_region32_not_empty(&on))
                break;
            pixman_region32_t cut;
            pixman_region32_init_rect(&cut, rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left),
                static_cast<unsigned>(rc.bottom - rc.top));
            pixman_region32_subtract(&on, &on, &cut);
            pixman_region32_fini(&cut);
        }
        if (pixman_region32_not_empty(&on)) {
            g_nCompositions.fetch_add(1, std::memory_order_relaxed);
            // Needed only when the surface lies over the backend's own pixels, and then before the
            // first write to them.
            if (d.bShownView)
                d.backend->BeginCompose();
            CopyBoxes(Target { px, stride / 4, sw, sh }, &on, w->shown, cx + s.left, cy + s.top);
            PresentRegion(d, px, stride, &on);
        }
        std::lock_guard<std::mutex> gd(d.lock);
        // Only what was just put on the screen leaves the dirty region. Marks elsewhere, such as
        // under a child or a window above, stay for Compose.
        pixman_region32_subtract(&d.dirty, &d.dirty, &on);
        bRest = pixman_region32_not_empty(&d.dirty);
        pixman_region32_fini(&on);
    }
    // Done after both locks are released, so the woken thread does not run straight into them. On
    // the user-interface thread no wake-up is needed, as its own idle poll composes the rest.
    if (bRest && GetCurrentThreadId() != d.uiThread)
        user::UiQueue()->Wake();
    // Also true when nothing of the bitmap was visible; false is kept for the cases where this
    // path cannot be used.
    return true;
}

// Input is read at each call on the user-interface thread, but composing waits for idle, so many
// marks made between two idle moments cost a single composition.
void Poll(bool idle)
{
    Desktop& d = D();
    // The backend's input is read on the thread it goes to.
    if (GetCurrentThreadId() != d.uiThread)
        return;
    if (d.backend)
        d.backend->Poll();
    if (idle) {
        Compose();
        // Presenting may have read input from the display's connection: it is taken now, before
        // the pump sleeps on that connection.
        if (d.backend)
            d.backend->Poll();
    }
}

int SleepLimit()
{
    Desktop& d = D();
    return d.backend ? d.backend->SleepLimit() : -1;
}

// The main frame's minimise, restore, flash and caption drags reach the system window.
bool WindowRequest(HWND hwnd, int request)
{
    Desktop& d = D();
    // MainWindow may fall back to the first visible window without an owner, so a window can pass
    // this test without being the one named in d.main. That is why the start of a move tests
    // d.main again.
    if (!hwnd || hwnd != MainWindow())
        return false;
    switch (request) {
    case user::kDisplayMinimise:
        // Requests are counted before the backend is asked and even if there is none, so
        // GetWindowRequests reports them in a headless run as well.
        ++d.requests.nMinimise;
        if (d.backend)
            d.backend->Minimise();
        return true;
    case user::kDisplayRestore:
        ++d.requests.nRestore;
        if (d.backend)
            d.backend->Restore();
        return true;
    case user::kDisplayFlash:
        ++d.requests.nFlash;
        if (d.backend)
            d.backend->Flash();
        return true;
    case user::kDisplayMoveBegin:
        // Only the frame the program named: other top-level windows move on the desktop.
        if (hwnd != d.main)
            return false;
        ++d.requests.nMove;
        if (d.backend)
            d.backend->BeginMove();
        return true;
    case user::kDisplayMoveStep:
        if (d.backend)
            d.backend->MoveStep();
        return true;
    case user::kDisplayMoveEnd:
    case user::kDisplayMoveCancel:
        if (d.backend)
            d.backend->EndMove(request == user::kDisplayMoveCancel);
        return true;
    }
    return false;
}

void CursorChanged(HCURSOR c)
{
    if (D().backend)
        D().backend->SetCursor(c);
}

// What a copy from a window DC reads: the window with its visible children, as it is shown,
// not the frame surface alone.
std::shared_ptr<gdi::Bitmap> WindowAsShown(HDC hdc)
{
    HWND hwnd = user::WholeWindowOfDC(hdc);
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(user::S().lock);
    auto w = user::WinQuiet(hwnd);
    if (!w || w->Width() <= 0 || w->Height() <= 0)
        return nullptr;
    std::shared_ptr<gdi::Bitmap> view = gdi::CreateSurface(w->Width(), w->Height());
    int vw = 0, vh = 0, vs = 0;
    uint32_t* px = gdi::SurfacePixels(view, &vw, &vh, &vs);
    if (!px)
        return nullptr;
    Target t { px, vs / 4, vw, vh };
    pixman_region32_t all;
    pixman_region32_init_rect(&all, 0, 0, static_cast<unsigned>(vw), static_cast<unsigned>(vh));
    // DrawTree rather than DrawTopLevel: the copy holds the window's own pixels, without layered
    // alpha or colour key and without any window that lies above it.
    DrawTree(t, *w, 0, 0, &all);
    pixman_region32_fini(&all);
    return view;
}

} // namespace

// Only the first call does the work; later ones repeat its result. False means that an error was
// recorded, yet the headless backend then stands in, so surface, hooks and composition work all
// the same. EnsureDisplay relies on this and ignores the result.
bool OpenDisplay()
{
    std::call_once(g_once, [] {
        Desktop& d = D();
        d.uiThread = user::UiQueue()->threadId;
        const char* want = std::getenv("TAVK_DISPLAY");
        const std::string name = want && *want ? want : "sdl";
        const char* screen = std::getenv("TAVK_SCREEN");
        // A setting the program does not understand is refused, not taken for another.
        SIZE asked {};
        if (name != "sdl" && name != "headless")
            d.openError = "TAVK_DISPLAY=" + name + " is no display: use sdl (the default) or headless";
        else if (screen && *screen)
            gdi::ParseScreenSize(screen, &asked, &d.openError);
        // Not even created when a setting was refused, so a mistyped TAVK_SCREEN ends in the
        // headless backend with its message and not in a window of some other size.
        std::unique_ptr<Backend> sdl = name == "sdl" && d.openError.empty() ? MakeSdlBackend(want && *want) : nullptr;
        SIZE usable { 0, 0 };
        // Asked before Open, because the order is fixed: the usable area helps to choose the
        // desktop size, and the surface and the opened display both take that size.
        const bool known = sdl && sdl->UsableArea(&usable);
        const SIZE s = gdi::ChooseScreenSize(screen, known ? &usable : nullptr);
        gdi::SetScreenSize(s);
        if (known)
            host::HostLog("the desktop is %d x %d; the display's usable area is %d x %d", static_cast<int>(s.cx),
                static_cast<int>(s.cy), static_cast<int>(usable.cx), static_cast<int>(usable.cy));
        else
            host::HostLog("the desktop is %d x %d", static_cast<int>(s.cx), static_cast<int>(s.cy));
        d.surface = gdi::CreateSurface(s.cx, s.cy);
        if (sdl) {
            if (sdl->Open(s.cx, s.cy)) {
                d.backend = std::move(sdl);
                d.name = "sdl";
            } else {
                d.openError
                    = "cannot open a display: " + sdl->Error() + "; set TAVK_DISPLAY=headless to run without one";
            }
        }
        if (!d.openError.empty()) {
            std::fprintf(stderr, "TAVK: %s\n", d.openError.c_str());
            host::HostLog("【Display::Open】%s", d.openError.c_str());
        }
        if (!d.backend) {
            d.backend = std::make_unique<HeadlessBackend>();
            d.backend->Open(s.cx, s.cy);
            d.name = "headless";
        }
        {
            // The whole screen starts dirty, so the first Compose paints everything.
            std::lock_guard<std::mutex> g(d.lock);
            pixman_region32_union_rect(
                &d.dirty, &d.dirty, 0, 0, static_cast<unsigned>(s.cx), static_cast<unsigned>(s.cy));
        }
        // Installed last: once the other modules can call in through these pointers, the surface
        // and the backend already exist.
        user::g_displayPoll = Poll;
        user::g_displaySleepLimit = SleepLimit;
        user::g_displayWindowRequest = WindowRequest;
        user::g_displayBackdrop = Backdrop;
        user::g_displayPresentShown = PresentShown;
        user::SetCursorChangedHook(CursorChanged);
        gdi::SetSourceViewProvider(WindowAsShown);
        host::SetQuitSignalHandler(OnQuitSignal);
        host::SetReportSignalHandler(ReportCounters);
    });
    return D().openError.empty();
}

void EnsureDisplay() { OpenDisplay(); }

const char* BackendName()
{
    EnsureDisplay();
    return D().name.c_str();
}

namespace {
// At -1 the backend is asked; 0 or more overrides it, with 0 meaning not seen.
std::atomic<int> g_nSeenForTest { -1 };
} // namespace

bool DisplaySeen()
{
    if (const int seen = g_nSeenForTest.load(); seen >= 0)
        return seen != 0;
    EnsureDisplay();
    return D().backend && D().backend->Seen();
}

void SetDisplaySeenForTest(int seen) { g_nSeenForTest.store(seen); }

// The desktop is composed straight into what the backend shows from, when it has such pixels:
// then presenting copies nothing more. When they move (the old ones may be gone already), the
// whole screen is composed again into the new ones.
void FollowShownPixels(Desktop& d)
{
    int stride = 0;
    uint32_t* shown = d.backend ? d.backend->ShownPixels(&stride) : nullptr;
    int w = 0, h = 0;
    uint32_t* px = gdi::SurfacePixels(d.surface, &w, &h, nullptr);
    // Nothing changes while the surface already lies over the backend's pixels, or while the
    // backend has none and the surface is the desktop's own. If the backend had pixels and now
    // gives null, the code goes on and creates an own surface, so that nothing is drawn into
    // memory the backend has given up.
    if (shown == px || (!shown && !d.bShownView))
        return;
    auto surface = shown ? gdi::SurfaceOver(shown, w, h, stride) : gdi::CreateSurface(w, h);
    if (!surface)
        return;
    d.surface = std::move(surface);
    d.bShownView = shown != nullptr;
    std::lock_guard<std::mutex> g(d.lock);
    pixman_region32_union_rect(&d.dirty, &d.dirty, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// Redraws what was marked since the last time and presents just that. It holds the window lock
// throughout, so the window tree stays put, but other threads can go on marking: their areas land
// in the emptied region and wait for the next call.
void Compose()
{
    EnsureDisplay();
    Desktop& d = D();
    std::lock_guard<std::recursive_mutex> g(user::S().lock);
    // Comes before the marks are taken, since a change of pixels marks the whole screen and that
    // must be part of this same composition.
    FollowShownPixels(d);
    pixman_region32_t dirty;
    pixman_region32_init(&dirty);
    {
        std::lock_guard<std::mutex> g(d.lock);
        pixman_region32_copy(&dirty, &d.dirty);
        pixman_region32_clear(&d.dirty);
    }
    int w = 0, h = 0, stride = 0;
    uint32_t* px = gdi::SurfacePixels(d.surface, &w, &h, &stride);
    // Marks may lie partly off the screen. The background fill below writes by box without
    // checking bounds, so the region has to be cut to the surface here.
    pixman_region32_intersect_rect(&dirty, &dirty, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!px || !pixman_region32_not_empty(&dirty)) {
        pixman_region32_fini(&dirty);
        return;
    }
    g_nCompositions.fetch_add(1, std::memory_order_relaxed);
    if (d.backend && d.bShownView)
        d.backend->BeginCompose();
    Target t { px, stride / 4, w, h };
    uint32_t bg = ToPixel(GetSysColor(COLOR_BACKGROUND));
    thread_local std::vector<HWND> t_tops; // kept, so that a frame allocates nothing
    {
        t_tops = user::S().topLevels;
        // The background only where no opaque window is about to be drawn.
        pixman_region32_t bare;
        // Starts as the dirty region and loses the area of each opaque window. Layered windows
        // take nothing away, because the background must be there for them to blend with.
        pixman_region32_init(&bare);
        pixman_region32_copy(&bare, &dirty);
        for (HWND top : t_tops) {
            pixman_region32_t cover;
            auto win = user::WinQuiet(top);
            if (win && OpaqueArea(*win, &cover)) {
                pixman_region32_subtract(&bare, &bare, &cover);
                pixman_region32_fini(&cover);
            }
        }
        int n = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&bare, &n);
        for (int i = 0; i < n; ++i)
            for (int y = b[i].y1; y < b[i].y2; ++y)
                std::fill(px + static_cast<size_t>(y) * t.stride + b[i].x1,
                    px + static_cast<size_t>(y) * t.stride + b[i].x2, bg);
        pixman_region32_fini(&bare);
        // From the bottom window to the top one, so that later drawing covers earlier.
        for (auto it = t_tops.rbegin(); it != t_tops.rend(); ++it)
            if (auto win = user::WinQuiet(*it))
                DrawTopLevel(t, *win, &dirty);
    }
    if (d.backend)
        PresentRegion(d, px, stride, &dirty);
    // Reached only after something was drawn, so a new title goes out with the next composition,
    // and only if it differs from the last one sent.
    HWND main = MainWindow();
    if (auto mw = user::WinQuiet(main)) {
        if (mw->text != d.title) {
            d.title = mw->text;
            if (d.backend)
                d.backend->SetTitle(d.title);
        }
    }
    pixman_region32_fini(&dirty);
}

// Composes first, so the answer includes marks still waiting. A point outside the screen gives
// CLR_INVALID.
COLORREF ScreenPixel(int x, int y)
{
    Compose();
    std::lock_guard<std::recursive_mutex> g(user::S().lock);
    int w = 0, h = 0, stride = 0;
    uint32_t* px = gdi::SurfacePixels(D().surface, &w, &h, &stride);
    if (!px || x < 0 || y < 0 || x >= w || y >= h)
        return CLR_INVALID;
    return ToColorref(px[static_cast<size_t>(y) * (stride / 4) + x]);
}

// Reads a point in client coordinates from the windows' own surfaces, without composing. Windows
// that cover this one on the screen therefore make no difference; its children do, and the first
// visible child hit in z-order decides.
COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    auto w = user::WinQuiet(hwnd);
    if (!w)
        return CLR_INVALID;
    int cw = w->rcClient.right - w->rcClient.left, ch = w->rcClient.bottom - w->rcClient.top;
    if (x < 0 || y < 0 || x >= cw || y >= ch)
        return CLR_INVALID;
    for (HWND c : w->children) {
        auto cwin = user::WinQuiet(c);
        if (!cwin || !(cwin->style & WS_VISIBLE))
            continue;
        RECT r = cwin->rc;
        POINT p { x, y };
        if (!PtInRect(&r, p))
            continue;
        // A point outside the child's window region belongs to whatever lies below, so the search
        // goes on with the next child.
        if (cwin->rgn && !PtInRegion(cwin->rgn, x - r.left, y - r.top))
            continue;
        // From the parent's client area into the child's: x 50 with the child at 30 and its client
        // area starting at 2 gives 18. Inside the client area the search repeats one level down;
        // otherwise the point is on the child's frame.
        int lx = x - r.left - cwin->rcClient.left, ly = y - r.top - cwin->rcClient.top;
        if (lx >= 0 && ly >= 0 && lx < cwin->rcClient.right - cwin->rcClient.left
            && ly < cwin->rcClient.bottom - cwin->rcClient.top)
            return WindowPixel(c, lx, ly);
        int fw = 0, fh = 0, fs = 0;
        uint32_t* fp = gdi::SurfacePixels(cwin->frame, &fw, &fh, &fs);
        int fx = x - r.left, fy = y - r.top;
        if (fp && fx < fw && fy < fh)
            return ToColorref(fp[static_cast<size_t>(fy) * (fs / 4) + fx]);
        // The child was hit but has no pixel there. The search ends here, as a deeper window would
        // not be what shows at this point.
        return CLR_INVALID;
    }
    {
        // A render thread may hand over another bitmap meanwhile, so the bitmap and its rectangle
        // are read together under the lock. As in DrawTree, they take precedence over the client
        // surface.
        std::lock_guard<std::recursive_mutex> g(user::S().lock);
        const RECT& s = w->rcShown;
        int sw = 0, sh = 0, ss = 0;
        const POINT p { x, y };
        // The rectangle never reaches past the bitmap.
        if (const uint32_t* sp = gdi::SurfacePixels(w->shown, &sw, &sh, &ss); sp && PtInRect(&s, p))
            return ToColorref(sp[static_cast<size_t>(y - s.top) * (ss / 4) + (x - s.left)]);
    }
    int sw = 0, sh = 0, ss = 0;
    uint32_t* sp = gdi::SurfacePixels(w->client, &sw, &sh, &ss);
    if (!sp || x >= sw || y >= sh)
        return CLR_INVALID;
    return ToColorref(sp[static_cast<size_t>(y) * (ss / 4) + x]);
}

namespace {

// The CRC-32 that PNG uses, a byte at a time through a table built once. The text "123456789"
// gives 0xCBF43926. Passing an earlier result as c continues that sum, because the inversion at
// the start undoes the one at the end.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t c = 0)
{
    static uint32_t table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i;
            for (int k = 0; k < 8; ++k)
                v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
            table[i] = v;
        }
    });
    c ^= 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG numbers go high byte first: 0x01020304 is written as 01 02 03 04.
void Be32(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x >> 24));
    v.push_back(static_cast<uint8_t>(x >> 16));
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

// The length counts the data alone, while the checksum covers type and data. An empty chunk such
// as IEND thus has length 0 but still a checksum over its four letters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Be32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Be32(out, Crc(body.data(), body.size()));
}

} // namespace

bool SaveScreenPng(const char* path)
{
    if (!path)
        return false;
    Compose();
    int w = 0, h = 0, stride = 0;
    // Rows with filter 0, kept in stored (uncompressed) deflate blocks.
    std::vector<uint8_t> raw;
    {
        std::lock_guard<std::recursive_mutex> g(user::S().lock);
        uint32_t* px = gdi::SurfacePixels(D().surface, &w, &h, &stride);
        if (!px)
            return false;
        // Each row takes three bytes a pixel and one filter byte: 800 x 600 makes 2401 * 600 =
        // 1440600 bytes.
        raw.reserve(static_cast<size_t>(w * 3 + 1) * h);
        for (int y = 0; y < h; ++y) {
            raw.push_back(0);
            const uint32_t* row = px + static_cast<size_t>(y) * (stride / 4);
            for (int x = 0; x < w; ++x) {
                raw.push_back(static_cast<uint8_t>(row[x] >> 16));
                raw.push_back(static_cast<uint8_t>(row[x] >> 8));
                raw.push_back(static_cast<uint8_t>(row[x]));
            }
        }
    }
    // The zlib header for deflate; the two bytes read as one number, 0x7801, must be a multiple of
    // 31, and they are (31 * 991).
    std::vector<uint8_t> z { 0x78, 0x01 };
    size_t pos = 0;
    do {
        // A stored block has a 16-bit length, so it holds at most 65535 bytes. The 1440600 bytes
        // of an 800 x 600 screen take 22 blocks, the last with 64365. Each block has its
        // last-block flag, then the length and its complement, low byte first.
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
            raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The Adler-32 sum that ends a zlib stream, taken over the uncompressed rows and not the
    // blocks. For the bytes 97 and 98, a goes 98, 196 and b goes 98, 294, giving 0x012600C4.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, (b << 16) | a);
    std::vector<uint8_t> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> ihdr;
    Be32(ihdr, static_cast<uint32_t>(w));
    Be32(ihdr, static_cast<uint32_t>(h));
    // Eight bits a channel, colour type 2 (RGB without alpha), then the standard compression and
    // filter methods and no interlacing. It must agree with the three bytes a pixel written above.
    ihdr.insert(ihdr.end(), { 8, 2, 0, 0, 0 });
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. It stands on
    // the left of the && so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

void SetMainWindow(HWND hwnd) { D().main = hwnd; }

WindowRequests GetWindowRequests() { return D().requests; }

// The named window as long as it exists, even if hidden; otherwise the topmost visible top-level
// window without an owner, or null if there is none.
HWND MainWindow()
{
    if (user::WinQuiet(D().main))
        return D().main;
    std::lock_guard<std::recursive_mutex> g(user::S().lock);
    for (HWND h : user::S().topLevels)
        if (auto w = user::WinQuiet(h))
            if (!w->owner && (w->style & WS_VISIBLE))
                return h;
    return nullptr;
}

} // namespace host::display

namespace host::user {

void MarkScreenDirty(const RECT& screen)
{
    // Empty and inverted rectangles end here; the casts below would turn a negative size into a
    // huge one.
    if (screen.right <= screen.left || screen.bottom <= screen.top)
        return;
    pixman_region32_t r;
    pixman_region32_init_rect(&r, screen.left, screen.top, static_cast<unsigned>(screen.right - screen.left),
        static_cast<unsigned>(screen.bottom - screen.top));
    MarkScreenDirty(&r);
    pixman_region32_fini(&r);
}

// Only collects the area; drawing happens later in Compose. It takes just the region's mutex and
// not the window lock, so a thread can mark while another composes. Marks made before the display
// opens are kept as well.
void MarkScreenDirty(const pixman_region32_t* screen)
{
    if (!pixman_region32_not_empty(const_cast<pixman_region32_t*>(screen)))
        return;
    auto& d = display::D();
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(d.lock);
        pixman_region32_union(&d.dirty, &d.dirty, const_cast<pixman_region32_t*>(screen));
        // The user-interface thread needs no wake-up for its own marks, since it composes when
        // idle; another thread's marks would wait until it next woke. The decision is made under
        // the mutex, the wake-up after it.
        wake = d.uiThread && d.uiThread != GetCurrentThreadId() && !ScreenMarksQuiet();
    }
    if (wake)
        UiQueue()->Wake();
}

} // namespace host::user

// --- The test side ------------------------------------------------------------------------------

namespace host::display {

namespace {

void Push(user::InputEvent e)
{
    EnsureDisplay();
    e.time = GetTickCount();
    user::PushInput(e);
}

// The last injected position. It starts off the screen, so the first button press at a real point
// sends a move before it.
POINT g_ptLast { -1, -1 };

} // namespace

void InjectMouseMove(int x, int y)
{
    user::InputEvent e;
    e.kind = user::InputEvent::Move;
    e.pt = { x, y };
    g_ptLast = e.pt;
    Push(e);
}

void InjectMouseButton(int button, bool down, int x, int y)
{
    // A press somewhere new is preceded by a move, as with a real mouse, so windows see the
    // pointer arrive before the button.
    if (g_ptLast.x != x || g_ptLast.y != y)
        InjectMouseMove(x, y);
    static const UINT vk[3] = { VK_LBUTTON, VK_RBUTTON, VK_MBUTTON };
    // The key state is noted before the event is queued, so code that handles the event and asks
    // for the state already finds it. InjectKey keeps the same order.
    user::NoteAsyncKey(vk[button % 3], down);
    user::InputEvent e;
    e.kind = user::InputEvent::Button;
    e.button = button % 3;
    e.down = down;
    e.pt = { x, y };
    Push(e);
}

void InjectClick(int x, int y, int button)
{
    InjectMouseButton(button, true, x, y);
    InjectMouseButton(button, false, x, y);
}

void InjectWheel(int delta)
{
    user::InputEvent e;
    e.kind = user::InputEvent::Wheel;
    e.delta = delta;
    Push(e);
}

void InjectKey(UINT vk, bool down)
{
    user::NoteAsyncKey(vk, down);
    user::InputEvent e;
    e.kind = user::InputEvent::Key;
    e.vk = vk;
    e.down = down;
    Push(e);
}

} // namespace host::display
