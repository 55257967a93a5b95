// The window manager's own records. Only the user and display sources include this.
#pragma once

#include "host/base/handle.h"
#include "host/gdi/dc.h"
#include "host/user/input.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/timer.h"
#include "host/user/window.h"

#include <pixman.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host::user {

struct WindowClass {
    std::string strName;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HICON hIconSm = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    ATOM atom = 0;
};

struct Queue;

struct Window : HandleObject {
    Window() { pixman_region32_init(&update); }
    ~Window() override;

    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children; // top of the z-order first
    // A top-level window's visible children and the drawn top-level windows above it, by their
    // rectangles, as they were at treeChanges == nCoverBoxesAt (the lock's): a render thread's
    // present cuts them out of every frame.
    std::vector<RECT> vChildBoxes;
    std::vector<RECT> vAboveBoxes;
    uint64_t nCoverBoxesAt = 0;
    RECT rc {}; // screen coordinates for a top-level window, the parent's client ones for a child
    RECT rcClient {}; // the client area in window coordinates
    std::string text;
    WNDPROC proc = nullptr;
    HINSTANCE hInstance = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    std::vector<BYTE> extra;
    std::map<std::string, HANDLE> props;
    HRGN rgn = nullptr; // owned, window coordinates
    BYTE alpha = 255;
    COLORREF crKey = 0;
    DWORD lwaFlags = 0;
    std::shared_ptr<gdi::Bitmap> frame; // the whole window
    std::shared_ptr<gdi::Bitmap> client; // the client area, composed over the frame
    std::shared_ptr<gdi::Bitmap> shown; // shown in rcShown instead of the client surface (ShowClientBitmap)
    RECT rcShown {}; // client coordinates
    HDC ownDC = nullptr;
    pixman_region32_t update; // client coordinates
    bool bErase = false;
    bool bNcPaint = false;
    bool bInternalPaint = false;
    bool bRedraw = true;
    bool bMinimized = false;
    bool bMaximized = false;
    RECT rcRestore {};
    bool bDestroying = false;
    std::atomic<bool> alive { true };
    bool bFlash = false;
    bool bActiveCaption = false;
    HICON hIconBig = nullptr;
    HICON hIconSmall = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<Queue> queue;
    void* object = nullptr;
    // The models of the window's own bars, SB_HORZ and SB_VERT.
    struct ScrollModel {
        int nMin = 0;
        int nMax = 100;
        UINT nPage = 0;
        int nPos = 0;
    } scroll[2];

    // WS_POPUP with WS_CHILD is a top-level popup owned by its parent's top-level window.
    bool IsChild() const { return (style & WS_CHILD) != 0 && (style & WS_POPUP) == 0; }
    int Width() const { return rc.right - rc.left; }
    int Height() const { return rc.bottom - rc.top; }
};

struct SentItem {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    std::function<void()> call; // a state change queued from another thread
    LRESULT result = 0;
    bool done = false;
    bool wait = true;
    std::shared_ptr<Queue> sender;
};

struct InputEvent {
    enum Kind { Move, Button, Wheel, Key, Char } kind = Move;
    int button = 0; // 0 left, 1 right, 2 middle
    bool down = false;
    POINT pt {};
    int delta = 0;
    UINT vk = 0;
    BYTE ch = 0;
    DWORD time = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
    uint64_t seq = 0;
};

struct Source {
    UINT id = 0;
    int fd = -1;
    short events = 0;
    WaitSourceCallback cb;
};

struct Queue {
    Queue();
    ~Queue();
    DWORD threadId = 0;
    std::mutex m;
    std::condition_variable cv; // a sender waiting for its reply waits here
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::deque<InputEvent> input;
    std::vector<Timer> timers;
    uint64_t timerSeq = 0;
    std::vector<Source> sources;
    bool quit = false;
    int quitCode = 0;
    int wakeFd = -1;
    std::atomic<uint64_t> serial { 0 };
    std::atomic<int> kernelWaiters { 0 }; // MsgWaitForMultipleObjects waiting on kernel objects
    std::atomic<uint64_t> wakeUps { 0 }; // how often the pump's sleep ended
    std::atomic<uint64_t> timerWakeUps { 0 }; // of them, at a timer that fell due
    std::atomic<uint64_t> paintSearched { 0 }; // the paint changes when its search last found none
    int sendDepth = 0;
    // GetMessage's sleep just found no wait source ready: the check right after it need not
    // ask again (the queue's own thread alone).
    bool bSourcesIdle = false;
    MSG current {};
    void Wake();
};

// The queue of a thread; created on first use for the calling thread.
std::shared_ptr<Queue> CurrentQueue();
std::shared_ptr<Queue> QueueOfThread(DWORD threadId);
// Wakes every queue (the test clock moved, the display has input).
void WakeAllQueues();

struct State {
    std::recursive_mutex lock;
    std::vector<HWND> topLevels; // top of the z-order first
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND track = nullptr; // TrackMouseEvent
    DWORD trackFlags = 0;
    HWND lastMouse = nullptr;
    POINT cursor { 0, 0 };
    bool bClip = false; // ClipCursor
    RECT rcClip {};
    HCURSOR hCursor = nullptr;
    int showCursor = 0;
    bool appActive = false;
    // Double clicks.
    HWND lastClickWnd = nullptr;
    int lastClickButton = -1;
    int lastClickHit = 0;
    DWORD lastClickTime = 0;
    POINT lastClickPt {};
    BYTE keys[256] {}; // thread key state: 0x80 down, 0x01 toggled
    BYTE asyncKeys[256] {}; // async state
    BYTE asyncPressed[256] {};
    int moveLoop = 0;
    HWND menu = nullptr; // the open menu: keys go to it
    // Counts the changes that may leave a window needing a paint, so that a pump's paint search
    // walks the windows only when something changed since it last found none.
    std::atomic<uint64_t> paintChanges { 1 };
    // Counts the changes of where windows lie: made, linked, unlinked, moved, sized, shown,
    // hidden, restyled or gone, each under the lock.
    std::atomic<uint64_t> treeChanges { 1 };
};
State& S();
// After a change of the window tree or of a window's place, visibility or style (under the lock).
void NoteTreeChange();
// After a change that may make a window need painting: a grown update region, a frame or internal
// paint asked, a window shown, restored, redrawn again or moved in the window tree.
void NotePaintChange();

// A live window, else null (and ERROR_INVALID_WINDOW_HANDLE).
std::shared_ptr<Window> Win(HWND hwnd);
std::shared_ptr<Window> WinQuiet(HWND hwnd);

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Screen position of the window's top-left corner and of its client area.
POINT WindowOrigin(const Window& w);
POINT ClientOrigin(const Window& w);
// Visible and every ancestor visible.
bool ReallyVisible(const Window& w);
HWND TopLevelOf(HWND hwnd);
// Surfaces follow the window's size; the old pixels are kept where they still fit.
void ResizeSurfaces(Window& w);
// The screen area the window covers changed or its pixels did: the desktop recomposes it.
void MarkScreenDirty(const RECT& screen);
void MarkScreenDirty(const pixman_region32_t* screen);
// The calling thread's marks wake the screen's thread no more (CQuietScreenMarks).
bool ScreenMarksQuiet();
void MarkWindowDirty(const Window& w);

// Painting.
void InvalidateAll(Window& w, bool erase, bool frame, bool children);
bool NeedsPaint(const Window& w);
// The first window of the thread that waits for WM_PAINT, in z-order, parents before children.
HWND FindPaintWindow(Queue& q);
void PaintNonClient(HWND hwnd);
// The strips WS_HSCROLL and WS_VSCROLL take from the client area, and their drawing in window
// coordinates on the frame's DC.
RECT ScrollBarInsets(DWORD style, DWORD exStyle);
void PaintScrollBars(const Window& w, HDC dc);

// Input, from the raw events of the display.
bool TranslateInput(Queue& q, const InputEvent& e, MSG* out);
void WindowHidden(HWND hwnd);
void WindowDestroyed(HWND hwnd);
// Drops the window's system menu.
void ForgetSystemMenu(HWND hwnd);
// Activation with the cause (WA_ACTIVE or WA_CLICKACTIVE).
void Activate(HWND hwnd, int how);

// Timers.
bool NextTimerMessage(Queue& q, HWND filter, UINT min, UINT max, bool remove, MSG* out);
// Whether a live timer of the queue has this window, id and procedure.
bool IsTimerProc(Queue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc);
uint64_t NextTimerDue(Queue& q);
void RemoveWindowTimers(HWND hwnd);

// The thread the display's input goes to: the first that made a window, unless set before.
void NoteUiQueue(const std::shared_ptr<Queue>& q);
std::shared_ptr<Queue> UiQueue();
void PushInput(const InputEvent& e);
void NoteAsyncKey(UINT vk, bool down);
void SetCursorChangedHook(void (*hook)(HCURSOR));
HWND HitTestScreen(POINT pt, int* hit);
void ForgetWindowDCs(HWND hwnd);
// The window of a DC made by GetWindowDC, else null.
HWND WholeWindowOfDC(HDC hDC);
bool OnWindow(const Window& w, POINT screen);

// The display's part of the pump: reading the backend's input (and, when idle, presenting the
// desktop), and the longest sleep it allows (ms, -1 for no limit).
extern void (*g_displayPoll)(bool idle);
extern int (*g_displaySleepLimit)();
// What a window asks of the system window; the display passes it on when the window is the main
// frame. A caption drag of the main frame moves the system window instead of the frame: the
// move begin answers true then, and the loop sends steps (the cursor moved), an end or a cancel.
enum DisplayRequest {
    kDisplayMinimise = 0,
    kDisplayFlash = 1,
    kDisplayRestore = 2,
    kDisplayMoveBegin = 3,
    kDisplayMoveStep = 4,
    kDisplayMoveEnd = 5,
    kDisplayMoveCancel = 6,
};
extern bool (*g_displayWindowRequest)(HWND hwnd, int request);
// A top-level window whose class has no background brush was shown or moved: the display puts
// what the screen shows below it into its surfaces, as it starts out on Windows.
extern void (*g_displayBackdrop)(HWND hwnd);
// PresentClientBitmap's work (the change in client coordinates); false when the display cannot.
extern bool (*g_displayPresentShown)(HWND hwnd, const pixman_region32_t* changed);

// Move and size loops, entered from the default handling of WM_SYSCOMMAND.
void RunMoveSizeLoop(HWND hwnd, int hit);

} // namespace host::user
