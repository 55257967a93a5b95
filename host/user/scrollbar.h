// A window's own standard scroll bars: WS_HSCROLL and WS_VSCROLL take their strip of the window
// beside the client area, each bar keeps its model (range, page, position) and is drawn in the
// classic look with the frame. Nothing clicks them here: they have no input of their own.
#pragma once

#include "host/base/geometry.h"
#include "host/base/handle.h"

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// Scroll-bar control style.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

// The wheel setting that scrolls a page per notch.
#define WHEEL_PAGESCROLL 0xFFFFFFFFu

typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// Bars SB_HORZ and SB_VERT of the window. The page is kept within the range + 1 and the position
// within min to max - page + 1; the result is the position.
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO lpsi, BOOL bRedraw);
BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO lpsi);
// The previous position.
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
// SB_HORZ, SB_VERT or SB_BOTH: sets or clears WS_HSCROLL and WS_VSCROLL, so the client area
// changes (WM_SIZE follows when its size did).
BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
