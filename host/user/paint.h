// Painting: update regions, WM_PAINT and WM_ERASEBKGND, BeginPaint/EndPaint, window DCs, redraw control.
// Every window draws into a surface of its own; children are composed over their parent.
#pragma once

#include "host/gdi/dc.h"
#include "host/user/window.h"

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_PARENTCLIP 0x00000020L

// Rectangles and regions are in client coordinates; a null rectangle means the whole client area.
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL ValidateRgn(HWND hWnd, HRGN hRgn);
BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
// Synchronous: WM_PAINT is sent at once when the window has something to paint.
BOOL UpdateWindow(HWND hWnd);
BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// The client area's DC (the desktop's for a null window).
HDC GetDC(HWND hWnd);
HDC GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags);
// The whole window's DC, frame included, origin at the window's top-left corner.
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
HWND WindowFromDC(HDC hDC);
BOOL LockWindowUpdate(HWND hWndLock);
BOOL ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect);

namespace host {

// A painter that keeps its finished frames in memory bitmaps has the window show them without a
// copy: the client area's rectangle (null: the whole client area) shows the bitmap, its top-left
// pixel at the rectangle's, in place of what the window painted there, until the next call. The
// screen reads the bitmap while it composes, so the painter changes it only after handing over
// another one. A null bitmap ends it and leaves the window's own pixels as they were last shown,
// except inside hrgnKeep (client coordinates; a paint under way draws there). FALSE, and the
// window as it was, for a bitmap laid out otherwise than a window surface. Handing over another
// bitmap in the same rectangle, hrgnChanged (client coordinates; null: all of it) is where it
// differs from the one shown until then: only there does the screen change.
BOOL ShowClientBitmap(HWND hwnd, HBITMAP hbm, const RECT* rc, HRGN hrgnKeep = nullptr, HRGN hrgnChanged = nullptr);

// From any thread, right after handing over a bitmap: puts what changed of it (hrgnChanged,
// client coordinates) on the screen at once, where the bitmap lies on top, so that the window's
// thread need not paint for it; that thread is woken only for what else of the screen waits
// (the change under windows over it among it). FALSE, with nothing done, when the window shows
// no bitmap or the display shows the screen only from the window's thread: then the window must
// be painted for the change to show.
BOOL PresentClientBitmap(HWND hwnd, HRGN hrgnChanged);

// While one lives on a thread, what that thread changes of the screen (a bitmap it hands over)
// does not wake the screen's thread: the caller has a window painted right after, or presents
// the change itself (PresentClientBitmap), and that does.
class CQuietScreenMarks {
public:
    CQuietScreenMarks();
    ~CQuietScreenMarks();
    CQuietScreenMarks(const CQuietScreenMarks&) = delete;
    CQuietScreenMarks& operator=(const CQuietScreenMarks&) = delete;
};

} // namespace host

// Plain frame controls and edges of the classic scheme, drawn by the non-client painting.
void DrawCaption(HWND hwnd, HDC hdc, const RECT* rc, UINT flags);
