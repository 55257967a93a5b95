// Apart from the rest of the backend: the X11 headers that SDL_syswm.h brings define names
// (None, Bool, Status, ...) that the host's own headers use.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace host::display {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
bool X11Info(SDL_Window* window, SDL_SysWMinfo* info)
{
    SDL_VERSION(&info->version);
    return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11 && info->info.x11.display;
}
#endif

} // namespace

int SdlX11ConnectionFd(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (X11Info(window, &info))
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

// The pointer on the screen, asked of the X server itself: SDL's global mouse state may be a
// cached one that pointer motion from other clients does not update.
bool SdlX11PointerOnScreen(SDL_Window* window, int* x, int* y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, &info))
        return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, x, y, &wx, &wy, &mask) != 0;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

// The window's pixels in shared memory that the X server reads, put on a connection of our own,
// so that the server's word that it has read them (its completion event) reaches us and not
// SDL's event pump. A put waits for no answer: only before the pixels are written again, and
// then only when that word has not come yet, is there a round trip.
struct ShmPresent {
    Display* pDisplay = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* pImage = nullptr;
    XShmSegmentInfo segment {};
    bool bAttached = false;
    int nCompletion = 0; // the completion event's type
    int nUnread = 0; // puts whose completion has not come
};

namespace {

std::atomic<bool> g_bShmRefused { false }; // the test seam's
std::atomic<bool> g_bAttachFailed { false };

int OnAttachError(Display*, XErrorEvent*)
{
    g_bAttachFailed = true;
    return 0;
}

} // namespace

void CloseShmPresent(ShmPresent* p)
{
    if (!p)
        return;
    if (p->pDisplay) {
        if (p->bAttached) {
            XShmDetach(p->pDisplay, &p->segment);
            XSync(p->pDisplay, False);
        }
        if (p->pImage) {
            p->pImage->data = nullptr; // the segment's, not Xlib's to free
            XDestroyImage(p->pImage);
        }
        if (p->gc)
            XFreeGC(p->pDisplay, p->gc);
        XCloseDisplay(p->pDisplay);
    }
    if (p->segment.shmaddr && p->segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(p->segment.shmaddr);
    delete p;
}

// Null where the server shares no memory with us (a display on another machine, no MIT-SHM) or
// its pixels are not 0x00RRGGBB words: the window surface of SDL's shows the desktop then.
ShmPresent* OpenShmPresent(SDL_Window* window, int width, int height)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (g_bShmRefused || !X11Info(window, &info) || width <= 0 || height <= 0)
        return nullptr;
    const char* name = DisplayString(info.info.x11.display);
    // Shared memory only with a server on this machine.
    if (!name || !(name[0] == ':' || std::strncmp(name, "unix:", 5) == 0))
        return nullptr;
    auto* p = new ShmPresent;
    p->pDisplay = XOpenDisplay(name);
    p->window = info.info.x11.window;
    XWindowAttributes wa {};
    if (!p->pDisplay || !XShmQueryExtension(p->pDisplay) || !XGetWindowAttributes(p->pDisplay, p->window, &wa)
        || !wa.visual || wa.visual->red_mask != 0xFF0000 || wa.visual->green_mask != 0xFF00
        || wa.visual->blue_mask != 0xFF) {
        CloseShmPresent(p);
        return nullptr;
    }
    p->pImage = XShmCreateImage(p->pDisplay, wa.visual, static_cast<unsigned>(wa.depth), ZPixmap, nullptr, &p->segment,
        static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!p->pImage || p->pImage->bits_per_pixel != 32 || p->pImage->byte_order != LSBFirst) {
        CloseShmPresent(p);
        return nullptr;
    }
    p->segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(p->pImage->bytes_per_line) * height, IPC_CREAT | 0600);
    if (p->segment.shmid < 0) {
        CloseShmPresent(p);
        return nullptr;
    }
    p->segment.shmaddr = static_cast<char*>(shmat(p->segment.shmid, nullptr, 0));
    p->segment.readOnly = True;
    if (p->segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(p->segment.shmid, IPC_RMID, nullptr);
        CloseShmPresent(p);
        return nullptr;
    }
    p->pImage->data = p->segment.shmaddr;
    // An attach the server refuses comes back as an error, which must not end the program.
    g_bAttachFailed = false;
    XErrorHandler old = XSetErrorHandler(OnAttachError);
    const Status attached = XShmAttach(p->pDisplay, &p->segment);
    XSync(p->pDisplay, False);
    XSetErrorHandler(old);
    // Gone once both sides have let go of it, whatever way the program ends.
    shmctl(p->segment.shmid, IPC_RMID, nullptr);
    p->bAttached = attached && !g_bAttachFailed;
    if (!p->bAttached) {
        CloseShmPresent(p);
        return nullptr;
    }
    XGCValues values {};
    values.graphics_exposures = False;
    p->gc = XCreateGC(p->pDisplay, p->window, GCGraphicsExposures, &values);
    p->nCompletion = XShmGetEventBase(p->pDisplay) + ShmCompletion;
    std::memset(p->segment.shmaddr, 0, static_cast<size_t>(p->pImage->bytes_per_line) * height);
    return p;
#else
    (void)window;
    (void)width;
    (void)height;
    return nullptr;
#endif
}

uint32_t* ShmPixels(ShmPresent* p, int* stride)
{
    *stride = p->pImage->bytes_per_line;
    return reinterpret_cast<uint32_t*>(p->segment.shmaddr);
}

// Returns once the server has read every put so far: its completion events have come, or a
// round trip shows that the server is through with them (a put it failed sends none).
void AwaitShmRead(ShmPresent* p)
{
    XEvent ev;
    while (p->nUnread > 0 && XCheckTypedEvent(p->pDisplay, p->nCompletion, &ev))
        --p->nUnread;
    if (p->nUnread <= 0)
        return;
    XSync(p->pDisplay, False);
    while (XCheckTypedEvent(p->pDisplay, p->nCompletion, &ev)) { }
    p->nUnread = 0;
}

// Puts the rectangles (x, y, w, h, in the window's pixels); the last one asks for the event
// that says the server has read them all.
void PutShm(ShmPresent* p, const SDL_Rect* rects, int n)
{
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i) {
        const SDL_Rect& r = rects[i];
        XShmPutImage(p->pDisplay, p->window, p->gc, p->pImage, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
            static_cast<unsigned>(r.h), i == n - 1 ? True : False);
    }
    ++p->nUnread;
    XFlush(p->pDisplay);
}

void RefuseShmPresentForTest(bool refuse) { g_bShmRefused = refuse; }

// What the X server shows at a point of the window, read back from it (0x00RRGGBB), or -1.
int64_t ShownOnServer(SDL_Window* window, int x, int y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, &info))
        return -1;
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const int64_t pixel = static_cast<int64_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
#else
    (void)window;
    (void)x;
    (void)y;
    return -1;
#endif
}

} // namespace host::display
