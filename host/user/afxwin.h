// The class library's window classes: CObject, CCmdTarget with message maps (a static table per
// class of pointer-to-member entries chained to the base class's), CWnd, CFrameWnd and CWinApp.
#pragma once

#include "host/base/cstring.h"
#include "host/base/runtime.h"
#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/sys/appprofile.h"
#include "host/sys/thread.h"
#include "host/user/input.h"
#include "host/user/menu.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/timer.h"
#include "host/user/window.h"

#include <cstring>

#define afx_msg

// Owner-draw records the parent receives for its owner-drawn children.
typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

// The parent answers WM_MEASUREITEM by writing itemWidth and itemHeight into this record in place;
// the other fields tell it which control and item are being asked about.
typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

// These follow the order of the WM_CTLCOLOR messages, so each equals its message number less
// WM_CTLCOLORMSGBOX: WM_CTLCOLORBTN is 0x0135, and 0x0135 - 0x0132 gives 3. The UINT argument of
// OnCtlColor takes these values.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Reflected messages reach the child object as this base plus the message number.
#define WM_REFLECT_BASE 0xBC00


// The forward declarations let the member-pointer type and the handler signatures below name these
// classes before they are defined. TOOLINFO stays incomplete here, so code that fills one in needs
// the full definition from elsewhere.
class CCmdTarget;
class CWnd;
struct tagTOOLINFOA;
typedef tagTOOLINFOA TOOLINFO;
class CScrollBar;
// The one type under which a table stores handlers of every signature. It is storage only: calling
// through it directly would pass the wrong arguments, so a stored pointer goes back through
// AfxHandler with its real type first.
typedef void (CCmdTarget::*AFX_PMSG)();

// Each value stands for one handler signature and is the only record of the type that was erased
// when the handler went into the table. The entry macro must pair a value with the matching member
// type in its cast; a mismatch compiles but makes the call use the wrong arguments. A new
// signature needs a new value here, a macro that stores it, and a call site that restores the same
// type.
enum AfxSig : UINT_PTR {
    // Zero marks the closing row that END_MESSAGE_MAP adds, so no real entry may use it; a search
    // that misses it would run off the array.
    AfxSig_end = 0,
    AfxSig_vv, // void ()
    AfxSig_is, // int (LPCREATESTRUCT)
    AfxSig_bD, // BOOL (CDC*)
    AfxSig_vwii, // void (UINT, int, int)
    AfxSig_vii, // void (int, int)
    AfxSig_vt, // void (UINT_PTR)
    AfxSig_vwp, // void (UINT, CPoint)
    AfxSig_bwsp, // BOOL (UINT, short, CPoint)
    AfxSig_bWww, // BOOL (CWnd*, UINT, UINT)
    AfxSig_vwww, // void (UINT, UINT, UINT)
    AfxSig_lp, // LRESULT (CPoint)
    AfxSig_vbp, // void (BOOL, NCCALCSIZE_PARAMS*)
    AfxSig_vwWb, // void (UINT, CWnd*, BOOL)
    AfxSig_vbh, // void (BOOL, DWORD)
    AfxSig_bb, // BOOL (BOOL)
    AfxSig_vW, // void (CWnd*)
    AfxSig_vPOS, // void (WINDOWPOS*)
    AfxSig_vMMI, // void (MINMAXINFO*)
    AfxSig_vbw, // void (BOOL, UINT)
    AfxSig_hDWw, // HBRUSH (CDC*, CWnd*, UINT)
    AfxSig_vOWNER, // void (int, LPDRAWITEMSTRUCT)
    AfxSig_vMEAS, // void (int, LPMEASUREITEMSTRUCT)
    AfxSig_vwl, // void (UINT, LPARAM)
    AfxSig_bWCDS, // BOOL (CWnd*, COPYDATASTRUCT*)
    AfxSig_iWww, // int (CWnd*, UINT, UINT)
    AfxSig_vb, // void (BOOL)
    AfxSig_lwl, // LRESULT (WPARAM, LPARAM)
    AfxSig_vw, // void (UINT): command ranges
    AfxSig_vNMHDRpl, // void (NMHDR*, LRESULT*)
    AfxSig_vDRAW, // void (LPDRAWITEMSTRUCT): reflected owner drawing
    AfxSig_hDw, // HBRUSH (CDC*, UINT): reflected colours
    AfxSig_vwwS, // void (UINT, UINT, CScrollBar*)
    AfxSig_wv, // UINT ()
    AfxSig_vWp, // void (CWnd*, CPoint)
    AfxSig_bv, // BOOL (): reflected notifications the parent may see too
    AfxSig_bNMHDRpl, // BOOL (NMHDR*, LRESULT*): the same for WM_NOTIFY
};

// One row of a class's table. nMessage, nCode and the range nID to nLastID are the key, while nSig
// says how pfn must be called. A single command stores its id at both ends of the range, and
// ON_COMMAND_RANGE(100, 109, fn) stores 100 and 109, so one comparison, nID <= id <= nLastID,
// serves both. Plain window messages leave code and ids at 0.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;
};

// A class's table and the link to its base class's. A search that finds nothing in lpEntries goes
// on with the map that pfnGetBaseMap returns, which is how a derived class's entry takes
// precedence over an inherited one.
struct AFX_MSGMAP {
    // A function rather than a pointer to the map: each map is a static local built on the first
    // call, so the chain does not depend on the order in which source files initialise their
    // statics.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The static function names this exact class's map, for derived classes to chain to; the virtual
// one finds the map of the object's real class. The override needs a base that already has
// GetMessageMap, so CCmdTarget declares the pair by hand. The macro ends in a private section, so
// members written after it are private until the class gives another access label.
#define DECLARE_MESSAGE_MAP()                                                                                          \
public:                                                                                                                \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;                                                                  \
                                                                                                                       \
private:

// Opens the table and leaves its initialiser unfinished for the entry macros and END_MESSAGE_MAP.
// Those rely on the two local typedefs: entries name handlers through ThisClass and the end macro
// chains through TheBaseClass. The static_assert holds for any complete class and uses ThisClass
// even when the map has no entries.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        typedef theClass ThisClass;                                                                                    \
        typedef baseClass TheBaseClass;                                                                                \
        static_assert(sizeof(ThisClass) > 0);                                                                          \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the terminating row, closes the array and returns the static map, so it must follow the
// last entry. If baseClass declares no map of its own, name lookup finds the one it inherits: a
// class based on CScrollBar chains straight to CWnd's map.
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        0, 0, 0, 0, AfxSig_end, nullptr                                                                                \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, &_messageEntries[0] };                    \
    return &messageMap;                                                                                                \
    }

// Entry helpers: the handler is converted to the window's member type of its signature.
#define AFX_ENTRY(msg, code, id, last, sig, type, fn) { msg, code, id, last, sig, AfxPmsg(static_cast<type>(fn)) },

// The handlers are not virtual; naming one through ThisClass is what selects the derived version.
// The static_cast checks the signature at compile time and also needs ThisClass to derive from
// CWnd. If the class declares no such handler, the name resolves to CWnd's own, which just runs
// the default handling. A handler without its entry in the map is not called.
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, 0, 0, 0, AfxSig_is, int (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnCreate)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnDestroy)
#define ON_WM_NCDESTROY() AFX_ENTRY(WM_NCDESTROY, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnNcDestroy)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnPaint)
#define ON_WM_NCPAINT() AFX_ENTRY(WM_NCPAINT, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnNcPaint)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnClose)
#define ON_WM_MOUSELEAVE() AFX_ENTRY(WM_MOUSELEAVE, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnMouseLeave)
#define ON_WM_ERASEBKGND() AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, BOOL (CWnd::*)(CDC*), &ThisClass::OnEraseBkgnd)
#define ON_WM_SIZE() AFX_ENTRY(WM_SIZE, 0, 0, 0, AfxSig_vwii, void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)
#define ON_WM_MOVE() AFX_ENTRY(WM_MOVE, 0, 0, 0, AfxSig_vii, void (CWnd::*)(int, int), &ThisClass::OnMove)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, AfxSig_vt, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)
// Client and non-client mouse messages share this signature, but Win32 gives their parameters
// different meanings: wParam holds key flags for client messages and a hit-test code for the WM_NC
// ones, whose point is in screen rather than client coordinates.
#define AFX_MOUSE(msg, fn) AFX_ENTRY(msg, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), &ThisClass::fn)
#define ON_WM_MOUSEMOVE() AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_NCMOUSEMOVE() AFX_MOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() AFX_MOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() AFX_MOUSE(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() AFX_MOUSE(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() AFX_MOUSE(WM_NCRBUTTONDOWN, OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() AFX_MOUSE(WM_NCRBUTTONUP, OnNcRButtonUp)
// The distance is a signed short because the wheel turns both ways; Win32 counts 120 per notch, so
// one notch towards the user is -120. The point that comes with this message is in screen
// coordinates, unlike that of the button messages.
#define ON_WM_MOUSEWHEEL()                                                                                             \
    AFX_ENTRY(WM_MOUSEWHEEL, 0, 0, 0, AfxSig_bwsp, BOOL (CWnd::*)(UINT, short, CPoint), &ThisClass::OnMouseWheel)
#define ON_WM_SETCURSOR()                                                                                              \
    AFX_ENTRY(WM_SETCURSOR, 0, 0, 0, AfxSig_bWww, BOOL (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnSetCursor)
#define ON_WM_KEYDOWN()                                                                                                \
    AFX_ENTRY(WM_KEYDOWN, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() AFX_ENTRY(WM_KEYUP, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyUp)
#define ON_WM_CHAR() AFX_ENTRY(WM_CHAR, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnChar)
#define ON_WM_SYSKEYDOWN()                                                                                             \
    AFX_ENTRY(WM_SYSKEYDOWN, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnSysKeyDown)
#define ON_WM_NCHITTEST()                                                                                              \
    AFX_ENTRY(WM_NCHITTEST, 0, 0, 0, AfxSig_lp, LRESULT (CWnd::*)(CPoint), &ThisClass::OnNcHitTest)
// When the BOOL is FALSE, Win32 passes a plain RECT instead of the full structure. The RECT lines
// up with rgrc[0], the first member, so a handler may use that element in both cases but must
// leave the rest alone unless the flag is TRUE.
#define ON_WM_NCCALCSIZE()                                                                                             \
    AFX_ENTRY(WM_NCCALCSIZE, 0, 0, 0, AfxSig_vbp, void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*), &ThisClass::OnNcCalcSize)
#define ON_WM_ACTIVATE()                                                                                               \
    AFX_ENTRY(WM_ACTIVATE, 0, 0, 0, AfxSig_vwWb, void (CWnd::*)(UINT, CWnd*, BOOL), &ThisClass::OnActivate)
#define ON_WM_ACTIVATEAPP()                                                                                            \
    AFX_ENTRY(WM_ACTIVATEAPP, 0, 0, 0, AfxSig_vbh, void (CWnd::*)(BOOL, DWORD), &ThisClass::OnActivateApp)
#define ON_WM_NCACTIVATE() AFX_ENTRY(WM_NCACTIVATE, 0, 0, 0, AfxSig_bb, BOOL (CWnd::*)(BOOL), &ThisClass::OnNcActivate)
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), &ThisClass::OnKillFocus)
#define ON_WM_CAPTURECHANGED()                                                                                         \
    AFX_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), &ThisClass::OnCaptureChanged)
#define ON_WM_WINDOWPOSCHANGED()                                                                                       \
    AFX_ENTRY(WM_WINDOWPOSCHANGED, 0, 0, 0, AfxSig_vPOS, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanged)
#define ON_WM_WINDOWPOSCHANGING()                                                                                      \
    AFX_ENTRY(WM_WINDOWPOSCHANGING, 0, 0, 0, AfxSig_vPOS, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanging)
#define ON_WM_GETMINMAXINFO()                                                                                          \
    AFX_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, AfxSig_vMMI, void (CWnd::*)(MINMAXINFO*), &ThisClass::OnGetMinMaxInfo)
#define ON_WM_SHOWWINDOW()                                                                                             \
    AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, AfxSig_vbw, void (CWnd::*)(BOOL, UINT), &ThisClass::OnShowWindow)
// One entry stands for the whole WM_CTLCOLOR family under the button's number, so a lookup for the
// edit, static or other variants has to use WM_CTLCOLORBTN to match. The handler tells them apart
// by its last argument, a CTLCOLOR_ value.
#define ON_WM_CTLCOLOR()                                                                                               \
    AFX_ENTRY(WM_CTLCOLORBTN, 0, 0, 0, AfxSig_hDWw, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), &ThisClass::OnCtlColor)
#define ON_WM_DRAWITEM()                                                                                               \
    AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, AfxSig_vOWNER, void (CWnd::*)(int, LPDRAWITEMSTRUCT), &ThisClass::OnDrawItem)
#define ON_WM_MEASUREITEM()                                                                                            \
    AFX_ENTRY(                                                                                                         \
        WM_MEASUREITEM, 0, 0, 0, AfxSig_vMEAS, void (CWnd::*)(int, LPMEASUREITEMSTRUCT), &ThisClass::OnMeasureItem)
// Windows uses the low four bits of this message's wParam itself, so a command is compared after
// masking with 0xFFF0; a plain comparison with SC_MOVE can miss a move started with the mouse.
#define ON_WM_SYSCOMMAND()                                                                                             \
    AFX_ENTRY(WM_SYSCOMMAND, 0, 0, 0, AfxSig_vwl, void (CWnd::*)(UINT, LPARAM), &ThisClass::OnSysCommand)
// The data block belongs to the sender and is valid only while the message is being handled; a
// handler that needs it later must copy it.
#define ON_WM_COPYDATA()                                                                                               \
    AFX_ENTRY(WM_COPYDATA, 0, 0, 0, AfxSig_bWCDS, BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*), &ThisClass::OnCopyData)
#define ON_WM_MOUSEACTIVATE()                                                                                          \
    AFX_ENTRY(WM_MOUSEACTIVATE, 0, 0, 0, AfxSig_iWww, int (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnMouseActivate)
#define ON_WM_ENABLE() AFX_ENTRY(WM_ENABLE, 0, 0, 0, AfxSig_vb, void (CWnd::*)(BOOL), &ThisClass::OnEnable)
// The CScrollBar is the control that sent the message. Win32 gives no control handle when the
// window's own standard bar is scrolled, so a handler must not count on having one.
#define ON_WM_HSCROLL()                                                                                                \
    AFX_ENTRY(WM_HSCROLL, 0, 0, 0, AfxSig_vwwS, void (CWnd::*)(UINT, UINT, CScrollBar*), &ThisClass::OnHScroll)
#define ON_WM_VSCROLL()                                                                                                \
    AFX_ENTRY(WM_VSCROLL, 0, 0, 0, AfxSig_vwwS, void (CWnd::*)(UINT, UINT, CScrollBar*), &ThisClass::OnVScroll)
#define ON_WM_GETDLGCODE() AFX_ENTRY(WM_GETDLGCODE, 0, 0, 0, AfxSig_wv, UINT (CWnd::*)(), &ThisClass::OnGetDlgCode)
#define ON_WM_CONTEXTMENU()                                                                                            \
    AFX_ENTRY(WM_CONTEXTMENU, 0, 0, 0, AfxSig_vWp, void (CWnd::*)(CWnd*, CPoint), &ThisClass::OnContextMenu)
#define ON_WM_CANCELMODE() AFX_ENTRY(WM_CANCELMODE, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnCancelMode)
// For messages with no macro of their own, including private and registered ones. The handler gets
// wParam and lParam undecoded and its LRESULT is the answer.
#define ON_MESSAGE(msg, fn) AFX_ENTRY(msg, 0, 0, 0, AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::fn)
// The code is 0, which is what menu commands carry and also the value of BN_CLICKED, so ON_COMMAND
// and ON_BN_CLICKED for the same id produce identical rows. Within one map the two cannot be told
// apart.
#define ON_COMMAND(id, fn)                                                                                             \
    AFX_ENTRY(WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, void (CWnd::*)(), &ThisClass::fn)
// Both ends are included, and the handler takes a UINT so that one function can tell which id of
// the range was chosen.
#define ON_COMMAND_RANGE(id, last, fn)                                                                                 \
    AFX_ENTRY(WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(last), AfxSig_vw, void (CWnd::*)(UINT),          \
        &ThisClass::fn)
#define ON_CONTROL(code, id, fn)                                                                                       \
    AFX_ENTRY(WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv,            \
        void (CWnd::*)(), &ThisClass::fn)
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
// Common-control codes are negative numbers, while NMHDR holds its code as a UINT. The cast stores
// them in the same form: NM_CLICK, -2, becomes 0xFFFFFFFE and compares equal.
#define ON_NOTIFY(code, id, fn)                                                                                        \
    AFX_ENTRY(WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vNMHDRpl,       \
        void (CWnd::*)(NMHDR*, LRESULT*), &ThisClass::fn)
// Goes in the child control's own map. The message is 0xBC00 + 0x0111 = 0xBD11, so it cannot be
// confused with a WM_COMMAND that the control receives as a parent. The ids are 0 because the
// control is handling its own notification and has no one to tell apart.
#define ON_CONTROL_REFLECT(code, fn)                                                                                   \
    AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, AfxSig_vv, void(CWnd::*)(), &ThisClass::fn)
// The handler's FALSE lets the parent's own map see the notification as well.
#define ON_CONTROL_REFLECT_EX(code, fn)                                                                                \
    AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, AfxSig_bv, BOOL(CWnd::*)(), &ThisClass::fn)
// The key is 0xBC00 + 0x004E = 0xBC4E plus the notification code. This form returns nothing, so it
// has no way to ask for the parent to see the notification; the _EX form below has one.
#define ON_NOTIFY_REFLECT(code, fn)                                                                                    \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, AfxSig_vNMHDRpl,                             \
        void(CWnd::*)(NMHDR*, LRESULT*), &ThisClass::fn)
// The handler's FALSE lets the parent's own map see the notification as well.
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                                                 \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, AfxSig_bNMHDRpl,                             \
        BOOL(CWnd::*)(NMHDR*, LRESULT*), &ThisClass::fn)
// CWnd declares no DrawItem, so a class using this entry must supply one that takes just the
// record. The parent's version, OnDrawItem, also takes a control id, which a control drawing
// itself does not need.
#define ON_WM_DRAWITEM_REFLECT()                                                                                       \
    AFX_ENTRY(                                                                                                         \
        WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0, AfxSig_vDRAW, void(CWnd::*)(LPDRAWITEMSTRUCT), &ThisClass::DrawItem)
// Like the parent's entry, this uses the button's number for the whole family: 0xBC00 + 0x0135 =
// 0xBD35. The class must declare CtlColor itself; it takes no CWnd, since the control is the
// object being called.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLORBTN, 0, 0, 0, AfxSig_hDw, HBRUSH(CWnd::*)(CDC*, UINT), &ThisClass::CtlColor)

// A handler of the window's member type kept as the table's one member type, and back.
template <class T> AFX_PMSG AfxPmsg(T fn)
{
    // The size of a member pointer can depend on the compiler and on how the class inherits. If
    // the two differed, the copy below would lose part of the pointer, so the build stops here
    // instead.
    static_assert(sizeof(T) == sizeof(AFX_PMSG));
    AFX_PMSG r;
    // The bytes are copied because the two types differ in both class and signature, which
    // static_cast does not convert. The result means something again only after AfxHandler has
    // copied it back into the very same T.
    std::memcpy(static_cast<void*>(&r), static_cast<const void*>(&fn), sizeof r);
    return r;
}
// T appears only in the return type, so it cannot be deduced and the caller must name it. It has
// to be the type the entry macro used for that row's nSig; the size check cannot catch a wrong
// signature, since such pointers usually have equal sizes.
template <class T> T AfxHandler(AFX_PMSG p)
{
    static_assert(sizeof(T) == sizeof(AFX_PMSG));
    T r;
    std::memcpy(static_cast<void*>(&r), static_cast<const void*>(&p), sizeof r);
    return r;
}

// The root of the message-map chain. It declares the map functions by hand because
// DECLARE_MESSAGE_MAP would mark GetMessageMap as an override, and there is nothing above to
// override.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// A menu handle's object; one lives for each handle asked for, for the whole run.
class CMenu {
public:
    // The object refers to the menu without owning it: there is no destructor to destroy the
    // handle, so the menu's lifetime is managed elsewhere.
    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU hMenu);
    // nIDNewItem is pointer-sized because with MF_POPUP it carries a submenu's handle instead of a
    // command id.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr)
    {
        return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
    }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    // Positions count from 0. In Win32 an item that opens a submenu has no id and yields (UINT)-1,
    // so check for that before treating the result as a command.
    UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
};

// Ties a C++ object to a window handle. Messages can be changed at two levels: by overriding the
// virtual functions such as WindowProc, OnWndMsg or OnCommand, or by giving a derived class an On
// handler together with its map entry. Most other members pass m_hWnd straight to the Win32
// function of the same name without checking it, so they expect an attached window.
class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
    DECLARE_MESSAGE_MAP()
public:
    CWnd() = default;
    ~CWnd() override;
    // Copying is barred because two objects would then hold the same handle, while a window has
    // one attached object.
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Null until a window is attached. The conversion below lets a CWnd object be passed where an
    // HWND is wanted; a CWnd pointer does not convert and needs GetSafeHwnd or m_hWnd.
    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to the window, else a temporary one that lives until the next idle time.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Ends the temporary objects that FromHandle made, so a CWnd pointer for a window without an
    // attached object must not be kept in a member or across the message loop. Keep the HWND and
    // ask again.
    static void DeleteTempMap();
    BOOL Attach(HWND hWnd);
    HWND Detach();

    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
        UINT nID, void* pContext = nullptr);
    // nIDorHMenu has two meanings, as in Win32: for a child window it is the control id cast to a
    // handle, for other windows it is a menu.
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
        int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    // Not virtual, unlike the overload above. A derived class that overrides the virtual one hides
    // this one unless it brings it back with a using declaration.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    // The structure is passed by reference so that an override can change class, style or size
    // before the window exists. An override should normally call its base class's version too,
    // since CView and CFrameWnd have their own.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow() { }
    // The place for an object to delete itself once its window is gone. It does nothing here, so a
    // CWnd on the stack or inside another object outlives its window; CFrameWnd overrides it with
    // delete this.
    virtual void PostNcDestroy() { }
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The return value says whether the message was handled, and the message's own answer goes
    // through pResult. The two must be kept apart because 0 is a valid answer to a handled
    // message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Messages a parent reflects to its child object first; TRUE when the child handled them.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();
    // Walks PreTranslateMessage from the message's window up through its parents and owners.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // Takes no arguments because it works on the message now being handled. The On handlers below
    // ignore their parameters and call it, so an override that passes changed values to the base
    // handler does not change what the default handling sees.
    LRESULT Default();
    // Returns after the window has handled the message, so lParam may point to a local variable.
    // PostMessage below returns at once, and anything its lParam points to must still exist when
    // the message is taken from the queue.
    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessage(m_hWnd, m, w, l); }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessage(m_hWnd, m, w, l); }

    BOOL ShowWindow(int n) { return ::ShowWindow(m_hWnd, n); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL b = TRUE) { return ::EnableWindow(m_hWnd, b); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
    // A RECT holds edges where the window call wants a size: {10, 20, 110, 70} becomes x 10, y 20,
    // width 100, height 50. For a child window the position is relative to the parent's client
    // area, so a rectangle from GetWindowRect has to be converted first.
    void MoveWindow(LPCRECT rc, BOOL repaint = TRUE)
    {
        ::MoveWindow(m_hWnd, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
    }
    // A null after becomes a null handle, which Win32 reads as HWND_TOP and not as "leave the
    // order alone". Pass SWP_NOZORDER in flags to keep the window's place.
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    void GetWindowRect(LPRECT rc) const { ::GetWindowRect(m_hWnd, rc); }
    void GetClientRect(LPRECT rc) const { ::GetClientRect(m_hWnd, rc); }
    void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
    void ClientToScreen(LPRECT rc) const;
    void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(LPRECT rc) const;
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rc, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rc, erase); }
    // A null region is passed on as a null handle, which invalidates the whole client area. The
    // test must come first because the conversion to HRGN dereferences the pointer.
    void InvalidateRgn(CRgn* rgn, BOOL erase = TRUE)
    {
        ::InvalidateRgn(m_hWnd, rgn ? static_cast<HRGN>(*rgn) : nullptr, erase);
    }
    void ValidateRect(LPCRECT rc) { ::ValidateRect(m_hWnd, rc); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    // With the defaults the whole client area is invalidated, erased and painted before the call
    // returns, whereas Invalidate leaves the painting to a later WM_PAINT. When both are given,
    // Win32 uses the region and ignores the rectangle.
    BOOL RedrawWindow(
        LPCRECT rc = nullptr, CRgn* rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, rc, rgn ? static_cast<HRGN>(*rgn) : nullptr, flags);
    }
    // Turning redraw back on does not by itself repaint what changed meanwhile, so a caller
    // normally follows SetRedraw(TRUE) with Invalidate.
    void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw, 0); }
    // With a null fn the ticks arrive as WM_TIMER and reach OnTimer through the map; otherwise the
    // callback gets them. Setting an id already in use on this window replaces that timer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC fn) { return ::SetTimer(m_hWnd, id, elapse, fn); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    // Each DC obtained here or from GetWindowDC must be given back with ReleaseDC on the same
    // window.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);
    // Returns the window that had the capture before, not this one. As with the other functions
    // here that go through FromHandle, the object may be temporary.
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    // For a popup, Win32's GetParent returns the owner instead of a parent. GetOwner below asks
    // for the owner alone, and GetTopLevelParent climbs real parents without passing to owners.
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CMenu* GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }
    CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
    void SetWindowText(LPCSTR s) { ::SetWindowText(m_hWnd, s); }
    // n counts the terminating null, so a buffer for the full text needs GetWindowTextLength() + 1
    // characters; longer text is cut to fit.
    int GetWindowText(LPSTR s, int n) const { return ::GetWindowText(m_hWnd, s, n); }
    void GetWindowText(CString& s) const;
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    // GetWindowLong returns a signed value and WS_POPUP is its top bit, so the cast keeps a
    // popup's style from being treated as a negative number.
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    // Once the call succeeds the system owns the region; the caller must neither use nor delete
    // the handle afterwards. A CRgn that made it therefore has to give it up first.
    int SetWindowRgn(HRGN rgn, BOOL redraw) { return ::SetWindowRgn(m_hWnd, rgn, redraw); }
    BOOL FlashWindow(BOOL invert) { return ::FlashWindow(m_hWnd, invert); }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    // The window is told of the font but does not take it over, so the CFont must live as long as
    // the window uses it.
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    static CWnd* FindWindow(LPCSTR cls, LPCSTR name) { return FromHandle(::FindWindow(cls, name)); }
    static CWnd* WindowFromPoint(POINT pt) { return FromHandle(::WindowFromPoint(pt)); }

    // Returning -1 from an override stops the window from being created. An override normally
    // calls this base version first, so that the window's previous procedure has done its own
    // set-up before children are added.
    afx_msg int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
    afx_msg void OnDestroy() { Default(); }
    // Unlike its neighbours it is not an inline call to Default(), as WM_NCDESTROY is the last
    // message a window gets and leads to PostNcDestroy. An override must call it, as its last
    // step: an object that deletes itself there no longer exists when the call returns.
    afx_msg void OnNcDestroy();
    // An override must either call this or open a paint DC, because WM_PAINT keeps coming until
    // the update area has been validated.
    afx_msg void OnPaint() { Default(); }
    afx_msg void OnNcPaint() { Default(); }
    afx_msg void OnClose() { Default(); }
    afx_msg void OnMouseLeave() { Default(); }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    afx_msg void OnSize(UINT, int, int) { Default(); }
    afx_msg void OnMove(int, int) { Default(); }
    afx_msg void OnTimer(UINT_PTR) { Default(); }
    afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonDblClk(UINT, CPoint) { Default(); }
    afx_msg void OnMButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnMButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnNcMouseMove(UINT, CPoint) { Default(); }
    afx_msg void OnNcLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnNcLButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnNcLButtonDblClk(UINT, CPoint) { Default(); }
    afx_msg void OnNcRButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnNcRButtonUp(UINT, CPoint) { Default(); }
    afx_msg BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
    afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
    afx_msg void OnKeyUp(UINT, UINT, UINT) { Default(); }
    afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
    afx_msg void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
    afx_msg LRESULT OnNcHitTest(CPoint) { return Default(); }
    afx_msg void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
    afx_msg void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    afx_msg void OnActivateApp(BOOL, DWORD) { Default(); }
    afx_msg BOOL OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
    afx_msg void OnSetFocus(CWnd*) { Default(); }
    afx_msg void OnKillFocus(CWnd*) { Default(); }
    afx_msg void OnCaptureChanged(CWnd*) { Default(); }
    afx_msg void OnWindowPosChanged(WINDOWPOS*) { Default(); }
    afx_msg void OnWindowPosChanging(WINDOWPOS*) { Default(); }
    afx_msg void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
    // The default's LRESULT is the brush handle itself. The caller does not delete the brush, so
    // an override should return one kept in a member or a stock brush, not one made on each call.
    afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
    afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
    afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
    afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
    afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
    afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
    afx_msg void OnEnable(BOOL) { Default(); }
    // The window under the click and the screen point; (-1, -1) from the keyboard.
    afx_msg void OnContextMenu(CWnd*, CPoint) { Default(); }
    afx_msg void OnCancelMode() { Default(); }

    // Tool tips: while enabled, a pointer resting over a tool that OnToolHitTest names shows a
    // tip, whose text a callback tool asks for with TTN_NEEDTEXT. The base names child windows.
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    BOOL m_bToolTips = FALSE;
    // Virtual so that a window can offer tools that are not child windows, such as areas it draws
    // itself. By the class library's convention -1 means that no tool lies under the point.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;

    // The procedure the window had before the object took it: its default handling.
    WNDPROC m_pfnSuper = nullptr;
};

// The common window procedure for windows with an attached object. Win32 calls a plain function
// that knows just the handle, so the object has to be looked up from hWnd before its WindowProc
// can run.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// The class library's scroll-bar control, as the scroll handlers name their sender.
class CScrollBar : public CWnd { };

// The class library's exceptions that its callers catch (by reference here).
class CException {
public:
    virtual ~CException() = default;
};
// Both derive publicly from CException, so a handler for the base catches either; a handler for
// one of these must stand before it to be reached.
class CMemoryException : public CException { };
class CResourceException : public CException { };
// The noreturn mark lets a function that returns a value end with this call without a return
// statement after it.
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowResourceException();

// A view: a child window of a frame that draws its document in OnDraw and is set up by
// OnInitialUpdate when the frame sends WM_INITIALUPDATE. Views live on the heap and go with
// their window.
#define WM_INITIALUPDATE 0x0364
#define AFX_IDW_PANE_FIRST 0xE900
// WS_VISIBLE makes the view appear with its frame, with no separate ShowWindow call on the view.
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)
class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
    DECLARE_MESSAGE_MAP()
public:
    // Does nothing by default. It runs from a message the frame sends and not from creation, so an
    // override can count on the window existing already.
    virtual void OnInitialUpdate() { }
    virtual void OnDraw(CDC*) { }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    // Hides CWnd's handler and is reached through CView's own map entry. A derived view normally
    // overrides the virtual OnDraw; declaring another OnPaint has no effect until that class adds
    // ON_WM_PAINT to its map.
    afx_msg void OnPaint();
    // Has the WPARAM and LPARAM form because WM_INITIALUPDATE has no entry macro of its own and
    // goes through ON_MESSAGE.
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
};

// A top-level window that can hold views. It must be made with new, because PostNcDestroy deletes
// it, and its pointer must not be used or deleted once the window has been destroyed.
class CFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CFrameWnd)
    DECLARE_MESSAGE_MAP()
public:
    // Hides CWnd::Create and orders its parameters differently: the menu name and extended style
    // come after the parent, and there is no child id. Only the class and window names have to be
    // given.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
        const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCSTR lpszMenuName = nullptr, DWORD dwExStyle = 0,
        void* pContext = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Frames live on the heap and go with their window.
    void PostNcDestroy() override { delete this; }
    static const RECT rectDefault;
    afx_msg void OnClose();
    // A view made by the factory (a class's CreateObject) over the whole client area; null when
    // its window cannot be made. InitialUpdateFrame sends WM_INITIALUPDATE to every child view.
    CView* CreateView(CView* (*pfnCreateObject)(), UINT nID = AFX_IDW_PANE_FIRST, DWORD dwStyle = AFX_WS_DEFAULT_VIEW);
    // Call it after the views have been created; a view added later misses the message and so its
    // OnInitialUpdate, unless this is called again.
    void InitialUpdateFrame();
};

// The application object, which runs the thread's message loop and keeps its settings. It derives
// from CCmdTarget but not from CWnd, so the entry macros above, which cast handlers to CWnd
// members, do not compile in its map.
class CWinApp : public CCmdTarget, public CWinThread {
    DECLARE_MESSAGE_MAP()
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // The usual override creates the main window and stores it in m_pMainWnd. Returning FALSE
    // skips Run and goes on to ExitInstance.
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // lCount tells how many times it has been called in the present idle spell, and TRUE asks for
    // another call. Long work here holds up the message loop, so it should be split over several
    // calls.
    virtual BOOL OnIdle(LONG lCount);
    // One message through PreTranslateMessage, TranslateMessage and DispatchMessage; FALSE at WM_QUIT.
    BOOL PumpMessage();

    // The profile then lives under HKCU "Software\<key>\<profile name>", the profile name being
    // the application's name (the module's file name without ".exe" when none was given).
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    // Each call reads m_pszProfileName as it stands, so a caller may switch it for one call.
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    // The default goes in as an int but comes out as a UINT: -1 returns as 0xFFFFFFFF, so compare
    // after casting back to int.
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    // The size of the data is not known beforehand, so the call supplies the buffer through ppData
    // and its length through pBytes. In the class library's contract the caller frees it with
    // delete[].
    BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes);

    CWnd* m_pMainWnd = nullptr;
    // These three are bare pointers that own nothing. Code that points m_pszProfileName at another
    // name must keep that text alive while it is set and then restore the old pointer.
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    MSG m_msgCur {};

private:
    // Access to the store goes through this function, not m_profile directly, because the public
    // name pointers may have changed since the last call.
    host::CProfileStore& Profile();
    host::CProfileStore m_profile;
    // These strings own text, which the public LPCSTR members cannot do. Assigning to one may move
    // its characters, so a pointer taken from it earlier has to be set again.
    std::string m_strRegistryKey;
    std::string m_strProfileName;
};

CWinApp* AfxGetApp();
// Hosted controls need no container set-up here.
inline void AfxEnableControlContainer() { }
CWnd* AfxGetMainWnd();
// A window class of the default window procedure with these attributes, registered once and
// named after them; the name stays valid for the rest of the run.
LPCSTR AfxRegisterWndClass(
    UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);
// The class library's main routine: InitInstance, then Run, or ExitInstance when it fails.
int AfxWinMain();
