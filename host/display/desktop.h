// The screen: one desktop surface on which the top-level windows are composed in z-order, with
// their window regions and layered alpha and key colour, recomposed only where something changed;
// and the backend that shows it (TAVK_DISPLAY=sdl, the default, or headless).
#pragma once

#include "host/base/colour.h"
#include "host/base/geometry.h"
#include "host/base/types.h"
#include "host/user/window.h"

#include <string>

namespace host::display {

// The backend a display reads its input from and shows the desktop through.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool Open(int width, int height) = 0;
    // The host display's usable area, false when it is not known (may start the backend).
    virtual bool UsableArea(SIZE* area)
    {
        (void)area;
        return false;
    }
    // Why the backend could not start or open.
    virtual std::string Error() { return {}; }
    // The desktop's pixels (0x00RRGGBB rows) changed inside the n rectangles.
    virtual void Present(const uint32_t* pixels, int stride, const RECT* rects, int n) = 0;
    // Pixels of the desktop's size and layout that the backend shows from as they stand, for
    // the desktop to compose into (null: none); they may move between calls.
    virtual uint32_t* ShownPixels(int* stride)
    {
        (void)stride;
        return nullptr;
    }
    // Compose is about to write the pixels ShownPixels gave: returns once the window system no
    // longer reads them.
    virtual void BeginCompose() { }
    // Whether Present and BeginCompose may be called from any thread (one at a time, under the
    // window lock), not only from the user-interface thread.
    virtual bool PresentsAnywhere() { return false; }
    // Whether a person can see what it shows (a window on a real screen).
    virtual bool Seen() { return false; }
    // Turns the backend's pending input into window input; never blocks.
    virtual void Poll() { }
    // The longest the pump may sleep before polling again (ms), -1 for no limit.
    virtual int SleepLimit() { return -1; }
    virtual void SetTitle(const std::string& title) { (void)title; }
    virtual void SetCursor(HCURSOR cursor) { (void)cursor; }
    virtual void Minimise() { }
    virtual void Restore() { }
    virtual void Flash() { }
    // A caption drag of the main frame moves the system window with the cursor on the user's
    // screen; without a window system that moves windows these do nothing.
    virtual void BeginMove() { }
    virtual void MoveStep() { }
    virtual void EndMove(bool cancel) { (void)cancel; }
};

// Opens the display once, before any window exists: the backend named by TAVK_DISPLAY ("sdl" by
// default) and the desktop size chosen from its usable area (TAVK_SCREEN overrides). False, with
// the reason on stderr and in the log, when the sdl backend cannot open; the desktop is then
// headless. Later calls give the first answer.
bool OpenDisplay();
// The same for callers that go on either way.
void EnsureDisplay();
const char* BackendName();
// Whether a person can see the display: false headless and on SDL's offscreen and dummy drivers.
bool DisplaySeen();
// Test seam: 1 or 0 is DisplaySeen's answer (tests that answer boxes as a person would), -1
// the display's own again.
void SetDisplaySeenForTest(int seen);
// Recomposes what changed and presents it. Runs on the user-interface thread.
void Compose();
// The screen's pixel, after composing what is pending.
COLORREF ScreenPixel(int x, int y);
// A window's pixel in its client coordinates, its visible children over it (CLR_INVALID when outside).
COLORREF WindowPixel(HWND hwnd, int x, int y);
// Writes the composed screen as a PNG file; false when the file cannot be written.
bool SaveScreenPng(const char* path);

// The main frame, which receives the backend's close request and gives the backend its title.
void SetMainWindow(HWND hwnd);
HWND MainWindow();

// How often the main frame's minimise, restore, FlashWindow and caption drags were passed on to
// the system window.
struct WindowRequests {
    int nMinimise = 0;
    int nFlash = 0;
    int nRestore = 0;
    int nMove = 0; // caption drags of the main frame, each a move of the system window
};
WindowRequests GetWindowRequests();

} // namespace host::display

#ifndef CLR_INVALID
#define CLR_INVALID 0xFFFFFFFF
#endif
