// Apart from the rest of the backend: the X11 headers that SDL_syswm.h brings define names
// (None, Bool, Status, ...) that the host's own headers use.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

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
    typedef Bool (*QueryPointerFn)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);
    // The library SDL loaded; nothing is loaded here.
    static QueryPointerFn s_pfnQuery = [] {
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return lib ? reinterpret_cast<QueryPointerFn>(dlsym(lib, "XQueryPointer")) : nullptr;
    }();
    SDL_SysWMinfo info;
    if (!s_pfnQuery || !X11Info(window, &info))
        return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    return s_pfnQuery(info.info.x11.display, info.info.x11.window, &root, &child, x, y, &wx, &wy, &mask) != 0;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

} // namespace host::display
