// Windows: classes, creation and destruction, parent, owner and z-order, position and
// visibility, text, coordinates, hit testing, window regions, layered windows, properties.
#pragma once

#include "host/base/geometry.h"
#include "host/base/types.h"
#include "host/gdi/object.h"
#include "host/sys/module.h"
#include "host/user/message.h"

typedef WORD ATOM;
struct HICON__;
// HICON, like HMENU below, points to a struct that is declared but not defined here. The distinct
// pointer types make the compiler reject an icon passed where a menu is expected.
typedef HICON__* HICON;
// This is the same type as HICON, so the compiler does not catch a cursor passed as an icon or the
// reverse.
typedef HICON HCURSOR;
struct HMENU__;
typedef HMENU__* HMENU;

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Equal to WS_BORDER | WS_DLGFRAME (0x00800000 + 0x00400000). Test for a caption with (style &
// WS_CAPTION) == WS_CAPTION, because a plain & is also nonzero for a window that has just a
// border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The meaning depends on the
// window: group and tab stop for controls in a dialog, caption buttons for a window with a system
// menu.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_CHILDWINDOW WS_CHILD
// Comes to 0x00CF0000. WS_OVERLAPPED adds nothing because it is zero, so it cannot be tested for
// with & either.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

// Extended styles.
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOACTIVATE 0x08000000L

// As an int this is the smallest value, -2147483648. Compare a coordinate with it before doing
// arithmetic, since subtracting from it overflows.
#define CW_USEDEFAULT ((int)0x80000000)

// GetWindowLong indices.
#define GWL_WNDPROC (-4)
// The indices are negative so that they stay apart from the offsets, zero and up, that address a
// window's extra bytes (cbWndExtra).
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
// The GWLP_ names are plain aliases, because GetWindowLong and SetWindowLong below already carry a
// LONG_PTR, wide enough for a pointer.
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_USERDATA GWL_USERDATA
#define GWLP_ID GWL_ID
// Class indices are for GetClassLong and SetClassLong. The numbers overlap with the window
// indices: GCL_HCURSOR and GWL_ID are both -12, so an index given to the wrong function still
// compiles and names something else.
#define GCL_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCL_STYLE (-26)
#define GCL_WNDPROC (-24)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
// Same value as SW_SHOWNORMAL, as SW_MAXIMIZE is the same as SW_SHOWMAXIMIZED; a switch can list
// just one name of each pair.
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000
// Null, like HWND_DESKTOP below; the parameter it is passed for decides the meaning. A null
// hWndInsertAfter in SetWindowPos therefore asks for the top of the z-order unless SWP_NOZORDER is
// given too.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
// The values from here to HWND_MESSAGE are markers cast from small integers, not windows. Compare
// with them before using such a handle as a window.
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_DESKTOP ((HWND)0)
#define HWND_MESSAGE ((HWND)-3)

// WM_SIZE.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WM_ACTIVATE.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_MOUSEACTIVATE results.
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// Hit-test codes.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
// The eight sizing codes run from 10 to 17 in the same order as the WMSZ_ edges from 1 to 8, so
// edge = code - 9: HTBOTTOMRIGHT, 17, gives WMSZ_BOTTOMRIGHT, 8. Keep both lists in step.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTREDUCE HTMINBUTTON
#define HTZOOM HTMAXBUTTON
#define HTCLOSE 20

// WM_SYSCOMMAND.
#define SC_SIZE 0xF000
// The low four bits of these commands are zero because WM_SYSCOMMAND uses them internally. Mask
// wParam with 0xFFF0 before comparing: 0xF012 then reads as SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// WM_SIZING edges.
#define WMSZ_LEFT 1
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8

// GetWindow.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
// The GA_ values belong to GetAncestor and the GW_ values to GetWindow. Both sets contain 1, 2 and
// 3, so mixing them up compiles without complaint.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ChildWindowFromPointEx.
#define CWP_ALL 0x0000
// The skip flags combine: CWP_SKIPINVISIBLE | CWP_SKIPDISABLED is 3 and passes over children of
// either sort. CWP_ALL is zero, the absence of a filter.
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004

// SetLayeredWindowAttributes.
#define LWA_COLORKEY 0x00000001
// Says that bAlpha counts, as LWA_COLORKEY says that crKey does; the two may be combined.
#define LWA_ALPHA 0x00000002

// FlashWindowEx is not used; FlashWindow toggles the caption state.

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Bytes reserved in each window of the class, reached through GetWindowLong and SetWindowLong
    // with offsets from zero up.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, *LPWNDCLASS;

// WNDCLASS with a size in front and a small icon at the end. The leading field shifts the others,
// so a pointer to one struct must not be cast to the other.
typedef struct tagWNDCLASSEX {
    // Set to sizeof(WNDCLASSEX) before the struct is passed on.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEX, *LPWNDCLASSEX;

// The members are the parameters of CreateWindowEx in reverse order. That puts cy before cx and y
// before x, which is easy to get wrong in a positional initialiser.
typedef struct tagCREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, although CreateWindowEx takes the style as a DWORD. With a 32-bit LONG, WS_POPUP
    // makes it negative, so test bits with & and do not compare by size.
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT;

// The arguments of SetWindowPos in the same order, gathered so that a message can carry them by
// pointer.
typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
    // On entry to WM_NCCALCSIZE the first rectangle is the proposed window rectangle; the handler
    // shrinks it in place to the client area.
    RECT rgrc[3];
    PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

typedef struct tagWINDOWPLACEMENT {
    // Set to sizeof(WINDOWPLACEMENT) before the call, in the same way as cbSize in WNDCLASSEX.
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
} WINDOWPLACEMENT, *LPWINDOWPLACEMENT;

ATOM RegisterClass(const WNDCLASS* lpWndClass);
ATOM RegisterClassEx(const WNDCLASSEX* lpWndClass);
BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE hInstance);
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASS lpWndClass);
// nMaxCount includes the terminating null, and a longer name is cut to fit. Give the buffer more
// room than the name to be compared, or a cut name could match by mistake.
int GetClassName(HWND hWnd, LPSTR lpClassName, int nMaxCount);
LONG_PTR GetClassLong(HWND hWnd, int nIndex);
// Changes the class, so the effect is not limited to hWnd but reaches other windows of that class.
LONG_PTR SetClassLong(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

// For a child window hMenu is not a menu but the control's id cast to HMENU, the number GetDlgItem
// searches for.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
inline HWND CreateWindow(LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h, HWND parent, HMENU menu,
    HINSTANCE inst, LPVOID param)
{
    return CreateWindowEx(0, cls, name, style, x, y, w, h, parent, menu, inst, param);
}
// Owned windows go first; WM_DESTROY reaches the window and then its children, parent before
// child; WM_NCDESTROY goes children first. FALSE for a window that is not alive.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL IsZoomed(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// uFlags decides which arguments count. With SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER the zeros
// passed for them are ignored, and adding SWP_FRAMECHANGED has the frame worked out again after a
// style change.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL BringWindowToTop(HWND hWnd);
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
// Despite the name this minimises the window; DestroyWindow is the call that ends it.
BOOL CloseWindow(HWND hWnd);

HWND GetParent(HWND hWnd);
HWND SetParent(HWND hWndChild, HWND hWndNewParent);
HWND GetAncestor(HWND hwnd, UINT gaFlags);
HWND GetWindow(HWND hWnd, UINT uCmd);
HWND GetTopWindow(HWND hWnd);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
// The callback returns TRUE to go on and FALSE to stop the enumeration.
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
HWND FindWindow(LPCSTR lpClassName, LPCSTR lpWindowName);
// A null hWndChildAfter starts at the first child, and a null class or title matches anything.
// Pass the last result back as hWndChildAfter to find the next match.
HWND FindWindowEx(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow);
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

BOOL SetWindowText(HWND hWnd, LPCSTR lpString);
int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount);
// Does not count the terminating null, while nMaxCount of GetWindowText does: a title of 4
// characters needs a buffer and a count of 5.
int GetWindowTextLength(HWND hWnd);

LONG_PTR GetWindowLong(HWND hWnd, int nIndex);
LONG_PTR SetWindowLong(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
// An object-like macro replaces the bare name wherever it appears, members and qualified calls
// included.
#define GetWindowLongPtr GetWindowLong
#define SetWindowLongPtr SetWindowLong
BOOL SetProp(HWND hWnd, LPCSTR lpString, HANDLE hData);
HANDLE GetProp(HWND hWnd, LPCSTR lpString);
HANDLE RemoveProp(HWND hWnd, LPCSTR lpString);

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
// Client coordinates, so left and top are zero. GetWindowRect answers in screen coordinates;
// convert before combining the two.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
// Converts in place. Passing { 0, 0 } yields the screen position of the client area's corner.
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// cPoints counts points, not structs: a RECT is converted as 2 points. A null window stands for
// the screen.
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
// Turns a wanted client rectangle into the window rectangle around it, in place, so pass a copy if
// the client size is still needed.
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
inline BOOL AdjustWindowRect(LPRECT rc, DWORD style, BOOL menu) { return AdjustWindowRectEx(rc, style, menu, 0); }

// Hidden and disabled windows, window regions and HTTRANSPARENT answers are looked through.
HWND WindowFromPoint(POINT Point);
// The point is in the parent's client coordinates; the parent itself when no child holds it.
HWND ChildWindowFromPoint(HWND hWndParent, POINT Point);
HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags);

// The window takes ownership of the region (it is deleted with the window or the next region);
// null removes it. The region is in window coordinates and clips painting and hit testing.
int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw);
// Copies the window's region into hRgn; ERROR when it has none.
int GetWindowRgn(HWND hWnd, HRGN hRgn);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags);

LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

BOOL FlashWindow(HWND hWnd, BOOL bInvert);
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();

namespace host {

// Called for every window right after its handle exists and before any message reaches it;
// the class library attaches the object under construction here.
typedef void (*CreateHook)(HWND hwnd, const CREATESTRUCT* cs);
void SetCreateHook(CreateHook hook);

// The class library's object of a window, kept by the window (null when none).
void SetWindowObject(HWND hwnd, void* object);
// The type is lost in the void pointer. Cast the result to exactly the pointer type given to
// SetWindowObject; with several base classes another type can mean another address.
void* GetWindowObject(HWND hwnd);

// Frame sizes a window of that style has around its client area.
RECT NonClientInsets(DWORD style, DWORD exStyle);

// Where a control reports: its owner window, else its parent.
inline HWND OwnerOrParent(HWND hwnd)
{
    // The owner is asked for first because GetParent reports an owner just for popup windows and
    // would return null for an owned overlapped window. A child window has no owner and falls
    // through to its parent; a window with neither gives null.
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    return owner ? owner : ::GetParent(hwnd);
}

} // namespace host
