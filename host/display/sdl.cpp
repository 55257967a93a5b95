#include "host/display/sdl.h"

#include "host/base/codepage.h"
#include "host/base/hostlog.h"
#include "host/sys/process.h"
#include "host/user/clipboard.h"
#include "host/user/internal.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace host::display {

int SdlX11ConnectionFd(SDL_Window* window); // -1 when the window is not on X11
bool SdlX11PointerOnScreen(SDL_Window* window, int* x, int* y);
struct ShmPresent;
ShmPresent* OpenShmPresent(SDL_Window* window, int width, int height);
void CloseShmPresent(ShmPresent* p);
uint32_t* ShmPixels(ShmPresent* p, int* stride);
void AwaitShmRead(ShmPresent* p);
void PutShm(ShmPresent* p, const SDL_Rect* rects, int n);
void RefuseShmPresentForTest(bool refuse);
int64_t ShownOnServer(SDL_Window* window, int x, int y);

UINT VirtualKeyOfSdl(int k)
{
    if (k >= 'a' && k <= 'z')
        return static_cast<UINT>(k - 'a' + 'A');
    if (k >= '0' && k <= '9')
        return static_cast<UINT>(k);
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<UINT>(VK_F1 + (k - SDLK_F1));
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
        return VK_LSHIFT;
    case SDLK_RSHIFT:
        return VK_RSHIFT;
    case SDLK_LCTRL:
        return VK_LCONTROL;
    case SDLK_RCTRL:
        return VK_RCONTROL;
    case SDLK_LALT:
        return VK_LMENU;
    case SDLK_RALT:
        return VK_RMENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    }
    return 0;
}

namespace {

std::atomic<ShmPresent*> g_pShmPresent { nullptr }; // the open backend's, for the test seams
std::mutex g_usableLock;
bool g_bUsableForTest = false;
SIZE g_usableForTest { 0, 0 };

// The desktop's clipboard text, which the host clipboard converts to and from GBK.
bool DesktopClipboardText(std::string* utf8)
{
    if (!SDL_HasClipboardText())
        return false;
    char* text = SDL_GetClipboardText();
    if (!text)
        return false;
    *utf8 = text;
    SDL_free(text);
    return true;
}

void SetDesktopClipboardText(const std::string& utf8) { SDL_SetClipboardText(utf8.c_str()); }

bool ShowsNothing(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

class SdlBackend : public Backend {
public:
    explicit SdlBackend(bool asked)
        : m_bAsked(asked)
    {
    }

    ~SdlBackend() override
    {
        if (m_nWaitSource)
            host::RemoveWaitSource(m_nWaitSource);
        if (m_pWindow)
            host::SetClipboardBridge({});
        for (auto& [id, c] : m_cursors)
            SDL_FreeCursor(c);
        if (m_pSource)
            SDL_FreeSurface(m_pSource);
        // Before the window it puts on goes.
        if (m_pShm)
            g_pShmPresent = nullptr;
        CloseShmPresent(m_pShm);
        if (m_pWindow)
            SDL_DestroyWindow(m_pWindow);
        if (m_bInit)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool UsableArea(SIZE* area) override
    {
        {
            std::lock_guard<std::mutex> g(g_usableLock);
            if (g_bUsableForTest) {
                *area = g_usableForTest;
                return true;
            }
        }
        SDL_Rect usable {};
        if (!Start() || SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
            return false;
        *area = SIZE { usable.w, usable.h };
        return true;
    }

    bool Open(int width, int height) override
    {
        if (!Start())
            return false;
        m_nWidth = width;
        m_nHeight = height;
        SIZE usable { 0, 0 };
        m_nScale = 1;
        if (UsableArea(&usable))
            m_nScale = std::max(1, std::min(usable.cx / width, usable.cy / height));
        // Borderless from the start: the frame draws its own caption, and a window manager told
        // before the window is mapped adds no title bar above it (it still raises, minimises
        // and lists the window).
        m_pWindow = SDL_CreateWindow("TAVK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * m_nScale,
            height * m_nScale, SDL_WINDOW_BORDERLESS);
        if (!m_pWindow) {
            m_strError = SDL_GetError();
            return false;
        }
        SDL_StartTextInput();
        // One to one on a server of this machine, the desktop is composed into memory the
        // server reads, and shown without waiting on it each frame.
        if (m_nScale == 1)
            m_pShm = OpenShmPresent(m_pWindow, width, height);
        g_pShmPresent = m_pShm;
        host::HostLog(m_pShm ? "the window shows the desktop through memory shared with the X server"
                             : "the window shows the desktop through its window surface");
        // On X11 the pump sleeps until the display's connection has something to read;
        // elsewhere it polls every SleepLimit.
        const int fd = SdlX11ConnectionFd(m_pWindow);
        if (fd >= 0 && user::UiQueue()->threadId == GetCurrentThreadId())
            m_nWaitSource = host::AddWaitSource(fd, POLLIN, [this](int, short) { m_bPump = true; });
        host::ClipboardBridge bridge;
        bridge.get = DesktopClipboardText;
        bridge.set = SetDesktopClipboardText;
        host::SetClipboardBridge(bridge);
        return true;
    }

    std::string Error() override { return m_strError; }

    bool Seen() override { return m_pWindow && !ShowsNothing(SDL_GetCurrentVideoDriver()); }

    // Only the changed rectangles are copied to the window surface and handed to the window
    // system.
    void Present(const uint32_t* pixels, int stride, const RECT* rects, int n) override
    {
        if (m_pShm) {
            PresentShm(pixels, stride, rects, n);
            return;
        }
        m_bPump = true; // its round trip may read input
        SDL_Surface* s = SDL_GetWindowSurface(m_pWindow);
        if (!s || n <= 0)
            return;
        // Composed into the window surface itself, it has nothing to copy.
        const bool bInPlace = s->pixels == pixels;
        if (!bInPlace && (!m_pSource || m_pSource->pixels != pixels || m_pSource->pitch != stride)) {
            if (m_pSource)
                SDL_FreeSurface(m_pSource);
            m_pSource = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<uint32_t*>(pixels), m_nWidth, m_nHeight, 32, stride, SDL_PIXELFORMAT_RGB888);
            if (!m_pSource)
                return;
        }
        m_vRects.clear();
        for (int i = 0; i < n; ++i) {
            const RECT& rc = rects[i];
            SDL_Rect from { rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top };
            SDL_Rect to { rc.left * m_nScale, rc.top * m_nScale, from.w * m_nScale, from.h * m_nScale };
            if (from.w <= 0 || from.h <= 0)
                continue;
            if (!bInPlace && m_nScale == 1)
                SDL_BlitSurface(m_pSource, &from, s, &to);
            else if (!bInPlace)
                SDL_BlitScaled(m_pSource, &from, s, &to);
            m_vRects.push_back(to);
        }
        if (!m_vRects.empty())
            SDL_UpdateWindowSurfaceRects(m_pWindow, m_vRects.data(), static_cast<int>(m_vRects.size()));
    }

    // One to one, the window surface has the desktop's layout.
    uint32_t* ShownPixels(int* stride) override
    {
        if (m_pShm)
            return ShmPixels(m_pShm, stride);
        SDL_Surface* s = m_nScale == 1 ? SDL_GetWindowSurface(m_pWindow) : nullptr;
        if (!s || s->format->format != SDL_PIXELFORMAT_RGB888 || s->w != m_nWidth || s->h != m_nHeight)
            return nullptr;
        *stride = s->pitch;
        return static_cast<uint32_t*>(s->pixels);
    }

    void BeginCompose() override
    {
        if (m_pShm)
            AwaitShmRead(m_pShm);
    }

    // The present of our own is on a connection of its own; SDL's window surface is SDL's, whose
    // calls belong to the user-interface thread.
    bool PresentsAnywhere() override { return m_pShm != nullptr; }

    // On X11 the connection is read only when it has something to read or a call of ours may
    // have read input from it; SDL's own queue is always emptied.
    void Poll() override
    {
        if (m_bPump.exchange(false) || !m_nWaitSource)
            SDL_PumpEvents();
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            user::InputEvent e;
            e.time = GetTickCount();
            switch (ev.type) {
            case SDL_QUIT:
            case SDL_WINDOWEVENT:
                if (ev.type == SDL_QUIT || ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                    if (HWND main = MainWindow())
                        PostMessage(main, WM_CLOSE, 0, 0);
                } else if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SHOWN) {
                    RestoreMainFrame();
                    user::MarkScreenDirty(RECT { 0, 0, m_nWidth, m_nHeight });
                } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED
                    || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    user::MarkScreenDirty(RECT { 0, 0, m_nWidth, m_nHeight });
                }
                break;
            case SDL_MOUSEMOTION:
                e.kind = user::InputEvent::Move;
                e.pt = { ev.motion.x / m_nScale, ev.motion.y / m_nScale };
                user::PushInput(e);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // A click on a window whose frame was minimised brings the frame back, where no
                // window manager does it.
                if (ev.type == SDL_MOUSEBUTTONDOWN && RestoreMainFrame()) {
                    m_bSwallowUp = true;
                    break;
                }
                if (ev.type == SDL_MOUSEBUTTONUP && m_bSwallowUp) {
                    m_bSwallowUp = false;
                    break;
                }
                int b = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                static const UINT vk[3] = { VK_LBUTTON, VK_RBUTTON, VK_MBUTTON };
                user::NoteAsyncKey(vk[b], ev.type == SDL_MOUSEBUTTONDOWN);
                e.kind = user::InputEvent::Button;
                e.button = b;
                e.down = ev.type == SDL_MOUSEBUTTONDOWN;
                e.pt = { ev.button.x / m_nScale, ev.button.y / m_nScale };
                user::PushInput(e);
                break;
            }
            case SDL_MOUSEWHEEL:
                e.kind = user::InputEvent::Wheel;
                e.delta = ev.wheel.y * WHEEL_DELTA;
                user::PushInput(e);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                UINT vk = VirtualKeyOfSdl(ev.key.keysym.sym);
                if (!vk)
                    break;
                user::NoteAsyncKey(vk, ev.type == SDL_KEYDOWN);
                e.kind = user::InputEvent::Key;
                e.vk = vk;
                e.down = ev.type == SDL_KEYDOWN;
                user::PushInput(e);
                break;
            }
            case SDL_TEXTINPUT: {
                std::string gbk;
                host::Utf8ToGbk(ev.text.text, gbk, true);
                for (unsigned char c : gbk) {
                    e.kind = user::InputEvent::Char;
                    e.ch = c;
                    user::PushInput(e);
                }
                break;
            }
            }
        }
    }

    // On X11 the pump sleeps on the connection itself; elsewhere nothing tells it of input.
    int SleepLimit() override { return m_nWaitSource ? -1 : 10; }

    void SetTitle(const std::string& title) override
    {
        m_bPump = true;
        std::string utf8;
        host::GbkToUtf8(title, utf8, true);
        SDL_SetWindowTitle(m_pWindow, utf8.c_str());
    }

    void SetCursor(HCURSOR cursor) override
    {
        m_bPump = true;
        CursorImage img;
        if (!cursor || !GetCursorImage(cursor, &img)) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_ShowCursor(SDL_ENABLE);
        auto it = m_cursors.find(cursor);
        if (it == m_cursors.end()) {
            SDL_Cursor* c = nullptr;
            if (img.nStandard) {
                SDL_SystemCursor sc = SDL_SYSTEM_CURSOR_ARROW;
                switch (img.nStandard) {
                case 32513:
                    sc = SDL_SYSTEM_CURSOR_IBEAM;
                    break;
                case 32514:
                    sc = SDL_SYSTEM_CURSOR_WAIT;
                    break;
                case 32515:
                    sc = SDL_SYSTEM_CURSOR_CROSSHAIR;
                    break;
                case 32642:
                    sc = SDL_SYSTEM_CURSOR_SIZENWSE;
                    break;
                case 32643:
                    sc = SDL_SYSTEM_CURSOR_SIZENESW;
                    break;
                case 32644:
                    sc = SDL_SYSTEM_CURSOR_SIZEWE;
                    break;
                case 32645:
                    sc = SDL_SYSTEM_CURSOR_SIZENS;
                    break;
                case 32646:
                    sc = SDL_SYSTEM_CURSOR_SIZEALL;
                    break;
                case 32648:
                    sc = SDL_SYSTEM_CURSOR_NO;
                    break;
                case 32649:
                    sc = SDL_SYSTEM_CURSOR_HAND;
                    break;
                case 32650:
                    sc = SDL_SYSTEM_CURSOR_WAITARROW;
                    break;
                }
                c = SDL_CreateSystemCursor(sc);
            } else if (img.cx % 8 == 0) {
                // SDL's masks: data 1 mask 1 black, data 0 mask 1 white, 0 0 clear, 1 0 inverted.
                int stride = img.cx / 8;
                std::vector<Uint8> data(static_cast<size_t>(stride) * img.cy), mask(data.size());
                for (int y = 0; y < img.cy; ++y)
                    for (int x = 0; x < img.cx; ++x) {
                        BYTE v = img.vPixels[static_cast<size_t>(y) * img.cx + x];
                        Uint8 bit = static_cast<Uint8>(0x80 >> (x % 8));
                        size_t i = static_cast<size_t>(y) * stride + x / 8;
                        if (v == 1 || v == 3)
                            data[i] |= bit;
                        if (v == 1 || v == 2)
                            mask[i] |= bit;
                    }
                c = SDL_CreateCursor(data.data(), mask.data(), img.cx, img.cy, img.xHot, img.yHot);
            }
            if (!c)
                return;
            it = m_cursors.emplace(cursor, c).first;
        }
        SDL_SetCursor(it->second);
    }

    void Minimise() override
    {
        m_bPump = true;
        SDL_MinimizeWindow(m_pWindow);
    }
    void Restore() override
    {
        m_bPump = true;
        if (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(m_pWindow);
        user::MarkScreenDirty(RECT { 0, 0, m_nWidth, m_nHeight });
    }
    void Flash() override
    {
        m_bPump = true;
        SDL_FlashWindow(m_pWindow, SDL_FLASH_BRIEFLY);
    }

    // The window follows the cursor's travel on the screen since the drag began.
    void BeginMove() override
    {
        m_bPump = true;
        PointerOnScreen(&m_ptGrab);
        SDL_GetWindowPosition(m_pWindow, &m_ptWindow.x, &m_ptWindow.y);
    }
    void MoveStep() override
    {
        m_bPump = true;
        SDL_Point pt { 0, 0 };
        PointerOnScreen(&pt);
        const SDL_Point want { m_ptWindow.x + pt.x - m_ptGrab.x, m_ptWindow.y + pt.y - m_ptGrab.y };
        SDL_SetWindowPosition(m_pWindow, want.x + m_ptBias.x, want.y + m_ptBias.y);
        // A window manager that tells no frame sizes puts its frame, not the window, where it
        // is asked: the difference is learnt, so that the window keeps under the cursor.
        SDL_Point got { want.x, want.y };
        SDL_GetWindowPosition(m_pWindow, &got.x, &got.y);
        if (std::abs(want.x - got.x) < 100 && std::abs(want.y - got.y) < 100) {
            m_ptBias.x += want.x - got.x;
            m_ptBias.y += want.y - got.y;
        }
    }
    void EndMove(bool cancel) override
    {
        m_bPump = true;
        if (cancel)
            SDL_SetWindowPosition(m_pWindow, m_ptWindow.x + m_ptBias.x, m_ptWindow.y + m_ptBias.y);
    }

private:
    bool Start()
    {
        if (m_bInit)
            return true;
        if (!m_strError.empty())
            return false; // tried once
        // The termination signals are the display's own (host/sys/exithook.h), not SDL's.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // A plain software window surface: no OpenGL renderer behind it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Without a Wayland display or a runtime folder the Wayland library can only complain
        // on the terminal: it is not tried (SDL_VIDEODRIVER, when set, still decides).
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if ((!wayland || !*wayland) && (!runtime || !*runtime))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            m_strError = SDL_GetError();
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!m_bAsked && ShowsNothing(driver)) {
            m_strError
                = std::string("no X11 or Wayland display to show a window on (SDL chose its ") + driver + " driver)";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        m_bInit = true;
        return true;
    }

    // Composed elsewhere (before the desktop took these pixels), the rectangles are copied in first.
    void PresentShm(const uint32_t* pixels, int stride, const RECT* rects, int n)
    {
        int shownStride = 0;
        uint32_t* shown = ShmPixels(m_pShm, &shownStride);
        m_vRects.clear();
        for (int i = 0; i < n; ++i) {
            const RECT& rc = rects[i];
            const int x = std::max(0, static_cast<int>(rc.left)), y = std::max(0, static_cast<int>(rc.top));
            const int w = std::min(m_nWidth, static_cast<int>(rc.right)) - x;
            const int h = std::min(m_nHeight, static_cast<int>(rc.bottom)) - y;
            if (w <= 0 || h <= 0)
                continue;
            if (shown != pixels) {
                AwaitShmRead(m_pShm);
                for (int row = y; row < y + h; ++row)
                    std::memcpy(reinterpret_cast<uint8_t*>(shown) + static_cast<size_t>(row) * shownStride + x * 4,
                        reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * stride + x * 4,
                        static_cast<size_t>(w) * 4);
            }
            m_vRects.push_back(SDL_Rect { x, y, w, h });
        }
        PutShm(m_pShm, m_vRects.data(), static_cast<int>(m_vRects.size()));
    }

    void PointerOnScreen(SDL_Point* pt)
    {
        if (!SdlX11PointerOnScreen(m_pWindow, &pt->x, &pt->y))
            SDL_GetGlobalMouseState(&pt->x, &pt->y);
    }

    // Restores the main frame when it is minimised; true then.
    bool RestoreMainFrame()
    {
        HWND main = MainWindow();
        if (!main || !IsIconic(main))
            return false;
        PostMessage(main, WM_SYSCOMMAND, SC_RESTORE, 0);
        return true;
    }

    std::string m_strError;
    bool m_bAsked = false;
    bool m_bInit = false;
    bool m_bSwallowUp = false;
    std::atomic<bool> m_bPump { true }; // the connection may have input for SDL to read
    UINT m_nWaitSource = 0;
    SDL_Surface* m_pSource = nullptr; // the desktop's pixels as an SDL surface
    std::vector<SDL_Rect> m_vRects;
    SDL_Point m_ptGrab { 0, 0 };
    SDL_Point m_ptWindow { 0, 0 };
    SDL_Point m_ptBias { 0, 0 }; // what the window manager's placement adds
    SDL_Window* m_pWindow = nullptr;
    ShmPresent* m_pShm = nullptr; // the present of our own, when the server shares memory with us
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nScale = 1;
    std::map<HCURSOR, SDL_Cursor*> m_cursors;
};

} // namespace

bool SdlPresentsThroughSharedMemory() { return g_pShmPresent != nullptr; }

void RefuseSharedMemoryPresentForTest(bool refuse) { RefuseShmPresentForTest(refuse); }

COLORREF ShownOnDisplayForTest(int x, int y)
{
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 16 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    // Once the server has taken every put so far (the user-interface thread's and a render
    // thread's, which put under the window lock).
    if (ShmPresent* shm = g_pShmPresent) {
        std::lock_guard<std::recursive_mutex> g(user::S().lock);
        AwaitShmRead(shm);
    }
    const int64_t p = window ? ShownOnServer(window, x, y) : -1;
    return p < 0 ? CLR_INVALID : RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

std::unique_ptr<Backend> MakeSdlBackend(bool asked) { return std::make_unique<SdlBackend>(asked); }

void SetUsableAreaForTest(const SIZE* area)
{
    std::lock_guard<std::mutex> g(g_usableLock);
    g_bUsableForTest = area != nullptr;
    if (area)
        g_usableForTest = *area;
}

} // namespace host::display
