/*
 * Connects C++ window objects to host windows and runs the application's message loop. AfxWinMain
 * starts the current application, whose Run pulls messages and dispatches them; AfxWndProc finds
 * the object stored on the window, and OnWndMsg looks the message up in the object's map, derived
 * class first, and calls the handler with unpacked arguments. What no handler takes goes to the
 * window's earlier procedure or ::DefWindowProc. Creation binds object and window through a
 * thread-local pointer that a create hook consumes, and WM_NCDESTROY undoes the binding. Windows
 * without an object get temporary wrappers that live until the next idle pass.
 */
#include "host/user/afxwin.h"

#include "host/user/commctrl.h"

#include "host/base/hostlog.h"
#include "host/display/desktop.h"
#include "host/gdi/font.h"
#include "host/sys/file.h"
#include "host/sys/module.h"
#include "host/user/sysinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

IMPLEMENT_DYNAMIC(CView, CWnd)

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

// The current application: the constructor sets it to the newest one, and the destructor hands it
// back to the latest still alive.
CWinApp* g_pApp = nullptr;
// The object whose window is being created on this thread. CreateEx sets it just before
// ::CreateWindowEx and CreateHook consumes it; being thread-local, creations on two threads cannot
// take each other's object.
thread_local CWnd* t_pWndInit = nullptr;
// The message being handled, for Default().
thread_local MSG t_lastMsg {};

// Owns the wrappers FromHandle makes for windows without an attached object; DeleteTempMap empties
// it.
std::map<HWND, std::unique_ptr<CWnd>>& TempMap()
{
    // Lives to the end: static objects of the program reach it at exit.
    static auto* s_map = new std::map<HWND, std::unique_ptr<CWnd>>;
    return *s_map;
}

// Attaches the object under construction to the window before any message reaches it.
void CreateHook(HWND hwnd, const CREATESTRUCT*)
{
    // Taken and cleared before anything else runs, so a further window created from
    // PreSubclassWindow or a creation handler does not bind to the same object. A null pointer
    // means the window was not made through CWnd::CreateEx and is left alone.
    CWnd* p = t_pWndInit;
    if (!p)
        return;
    t_pWndInit = nullptr;
    p->Attach(hwnd);
    p->PreSubclassWindow();
    WNDPROC old = reinterpret_cast<WNDPROC>(::GetWindowLong(hwnd, GWL_WNDPROC));
    // AfxWndProc must not be recorded as m_pfnSuper: the default handling would then call back
    // into AfxWndProc without end.
    if (old != AfxWndProc) {
        ::SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
        // The class's own procedure stays the default handling.
        p->m_pfnSuper = old == ::DefWindowProc ? nullptr : old;
    }
}

void InstallHook()
{
    static bool s_done = false;
    if (!s_done) {
        s_done = true;
        host::SetCreateHook(CreateHook);
    }
}

// Registers both built-in classes on the first call. It returns the plain one; the frame and view
// code calls it only for the registration and then names "AfxFrameOrView" itself.
LPCSTR DefaultClass()
{
    static bool s_done = false;
    if (!s_done) {
        s_done = true;
        WNDCLASS wc {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "AfxWnd";
        RegisterClass(&wc);
        // The second class reuses the structure and differs only in its name and background. A
        // system colour index plus one stands for a brush in this field, so that index 0 is not
        // mistaken for no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "AfxFrameOrView";
        RegisterClass(&wc);
    }
    return "AfxWnd";
}

// Turns the generic pointer of a map entry back into the member function type T. T has to agree
// with the entry's nSig, since nothing checks it when the handler is called.
template <class T> T Cast(AFX_PMSG p) { return AfxHandler<T>(p); }

// Searches the most derived map first and then its bases, so the first match lets a derived class
// override a base entry. With command set, the notification code must match too and the id must
// lie in nID..nLastID, both ends included: a range 100 to 109 accepts 109 but not 110. Otherwise
// the message number alone decides.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT msg, UINT code, UINT id, bool command)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != msg)
                continue;
            if (command) {
                if (e->nCode == code && id >= e->nID && id <= e->nLastID)
                    return e;
            } else {
                return e;
            }
        }
        // Ends at the root map, and also keeps a map that names itself as its base from looping
        // forever.
        if (!map->pfnGetBaseMap || map->pfnGetBaseMap() == map)
            break;
    }
    return nullptr;
}

// Relies on the colour messages being numbered consecutively. The same order gives handlers their
// control type as an offset from WM_CTLCOLORMSGBOX, for example 6 for WM_CTLCOLORSTATIC.
bool IsCtlColour(UINT m) { return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC; }

} // namespace

// The root of the map chain: just an end marker and a null base, which is where FindEntry stops.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY s_entries[] = { { 0, 0, 0, 0, AfxSig_end, nullptr } };
    static const AFX_MSGMAP s_map = { nullptr, &s_entries[0] };
    return &s_map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    // Destroying the window normally sends WM_NCDESTROY, whose handling clears m_hWnd; the second
    // test covers a handle that is still set afterwards. The derived parts are already gone here,
    // so virtual calls made during this teardown reach CWnd's versions. A derived class that must
    // see its own destruction messages has to destroy the window earlier.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    if (m_hWnd)
        Detach();
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (!hMenu)
        return nullptr;
    // One wrapper per menu handle, kept for the whole run, so the returned pointer stays valid and
    // the caller must not delete it. The lock covers both lookup and insertion.
    static std::map<HMENU, std::unique_ptr<CMenu>> s_menus;
    static std::mutex s_lock;
    std::lock_guard<std::mutex> g(s_lock);
    auto& p = s_menus[hMenu];
    if (!p) {
        p = std::make_unique<CMenu>();
        p->m_hMenu = hMenu;
    }
    return p.get();
}

// Reads back the pointer that Attach stored on the window, and makes no wrapper when there is
// none.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return static_cast<CWnd*>(host::GetWindowObject(hWnd)); }

// Prefers the attached object and otherwise makes or reuses a temporary wrapper. Such a wrapper
// dies in DeleteTempMap, so callers must not keep the pointer beyond the current message.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd || !::IsWindow(hWnd))
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    auto& m = TempMap();
    auto it = m.find(hWnd);
    if (it == m.end()) {
        // The handle is set directly instead of through Attach, so the window does not point at
        // the wrapper and its messages are not routed to it.
        auto w = std::make_unique<CWnd>();
        w->m_hWnd = hWnd;
        it = m.emplace(hWnd, std::move(w)).first;
    }
    return it->second.get();
}

void CWnd::DeleteTempMap()
{
    // The handles are cleared before the wrappers are deleted; otherwise ~CWnd would destroy the
    // real windows.
    for (auto& [h, w] : TempMap())
        w->m_hWnd = nullptr;
    TempMap().clear();
}

BOOL CWnd::Attach(HWND hWnd)
{
    // An object holds one window at a time, so a second Attach fails until Detach has run.
    if (!hWnd || m_hWnd || !::IsWindow(hWnd))
        return FALSE;
    m_hWnd = hWnd;
    host::SetWindowObject(hWnd, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    // The window's link is cleared only when it points to this object, so letting go of a
    // temporary wrapper does not unlink the real one.
    if (h && FromHandlePermanent(h) == this)
        host::SetWindowObject(h, nullptr);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = DefaultClass();
    return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
    UINT nID, void* pContext)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // Converts edges to a size: left 10 and right 110 become x 10 and width 100. The control id
    // travels in the menu parameter, as Win32 expects for child windows.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// The other creation paths end here. Succeeds only if the create hook attached this object and the
// window still belongs to it on return.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.lpCreateParams = lpParam;
    // An override may change any field of cs or refuse the creation; the values used below are
    // therefore the ones in cs, not the parameters.
    if (!PreCreateWindow(cs))
        return FALSE;
    InstallHook();
    t_pWndInit = this;
    HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
        cs.cy, cs.hwndParent, cs.hMenu, AfxGetInstanceHandle(), cs.lpCreateParams);
    // Needed when creation fails before the hook runs: a pointer left behind would attach this
    // object to the next unrelated window on the thread.
    t_pWndInit = nullptr;
    return h != nullptr && m_hWnd == h;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// FALSE lets the walk go on to the parent and, in the end, the message be dispatched.
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null m_pfnSuper stands for ::DefWindowProc. A subclassed control keeps its built-in
    // behaviour through the other branch.
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the message as AfxWndProc received it, whatever the handler did to its own arguments. It
// is meaningful only while a message is being handled on this thread.
LRESULT CWnd::Default() { return DefWindowProc(t_lastMsg.message, t_lastMsg.wParam, t_lastMsg.lParam); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (!OnWndMsg(message, wParam, lParam, &r))
        r = DefWindowProc(message, wParam, lParam);
    return r;
}

// Offers a control's notification to the control's own object before the parent handles it. The
// entry is looked up under WM_REFLECT_BASE plus the message, so it cannot be confused with one for
// messages the control receives as a parent. FALSE sends the caller on to the parent's map.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The colour messages share one reflected entry, that of WM_CTLCOLORBTN.
    UINT reflected = WM_REFLECT_BASE + (IsCtlColour(message) ? WM_CTLCOLORBTN : message);
    const AFX_MSGMAP* map = GetMessageMap();
    switch (message) {
    case WM_COMMAND: {
        // The id is passed as 0, so a reflected entry must have 0 within its id range to match.
        const AFX_MSGMAP_ENTRY* e = FindEntry(map, reflected, HIWORD(wParam), 0, true);
        if (!e)
            return FALSE;
        // A handler of this signature decides by its return value whether the parent sees the
        // command as well; a void handler ends the routing.
        if (e->nSig == AfxSig_bv)
            return (this->*Cast<BOOL (CWnd::*)()>(e->pfn))();
        (this->*Cast<void (CWnd::*)()>(e->pfn))();
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        const AFX_MSGMAP_ENTRY* e = nm ? FindEntry(map, reflected, nm->code, 0, true) : nullptr;
        if (!e)
            return FALSE;
        LRESULT r = 0;
        // Only the BOOL signature can decline. The result is stored in either case, but on FALSE
        // the parent's handler may overwrite it.
        BOOL handled = TRUE;
        if (e->nSig == AfxSig_bNMHDRpl)
            handled = (this->*Cast<BOOL (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, &r);
        else
            (this->*Cast<void (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, &r);
        if (pResult)
            *pResult = r;
        return handled;
    }
    case WM_DRAWITEM: {
        const AFX_MSGMAP_ENTRY* e = FindEntry(map, reflected, 0, 0, false);
        if (!e)
            return FALSE;
        (this->*Cast<void (CWnd::*)(LPDRAWITEMSTRUCT)>(e->pfn))(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    default:
        if (IsCtlColour(message)) {
            const AFX_MSGMAP_ENTRY* e = FindEntry(map, reflected, 0, 0, false);
            if (!e)
                return FALSE;
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            HBRUSH b = (this->*Cast<HBRUSH (CWnd::*)(CDC*, UINT)>(e->pfn))(dc, message - WM_CTLCOLORMSGBOX);
            // No brush counts as declined, so the parent's own colour handler gets its turn.
            if (!b)
                return FALSE;
            if (pResult)
                *pResult = reinterpret_cast<LRESULT>(b);
            return TRUE;
        }
    }
    return FALSE;
}

// Tries the sending control's object first, then this window's map. FALSE leaves the command to
// the default handling.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    HWND ctl = reinterpret_cast<HWND>(lParam);
    if (ctl) {
        if (CWnd* child = FromHandlePermanent(ctl)) {
            LRESULT r = 0;
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
    }
    // Without a control the high word only tells a menu (0) from an accelerator (1). Forcing it to
    // 0 lets both reach the same map entry: an accelerator for id 100 arrives as (100, 1) and is
    // looked up with code 0.
    UINT code = ctl ? HIWORD(wParam) : 0;
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, code, LOWORD(wParam), true);
    if (!e)
        return FALSE;
    // This signature receives the id, so one handler can serve a whole id range.
    if (e->nSig == AfxSig_vw)
        (this->*Cast<void (CWnd::*)(UINT)>(e->pfn))(LOWORD(wParam));
    else
        (this->*Cast<void (CWnd::*)()>(e->pfn))();
    return TRUE;
}

// Routes like OnCommand: the child's object first, then this window's map by notification code and
// control id. Unlike a reflected handler, one found here cannot decline.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm)
        return FALSE;
    if (CWnd* child = FromHandlePermanent(nm->hwndFrom))
        if (child->OnChildNotify(WM_NOTIFY, 0, lParam, pResult))
            return TRUE;
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), true);
    if (!e)
        return FALSE;
    LRESULT r = 0;
    (this->*Cast<void (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, &r);
    if (pResult)
        *pResult = r;
    return TRUE;
}

// Finds the handler for a message and unpacks wParam and lParam as the entry's signature demands.
// TRUE means handled, with the result in *pResult; FALSE leaves the message to the caller's
// default handling. pResult must not be null.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY)
        return OnNotify(wParam, lParam, pResult);
    // Owner drawing and colours go to the child object first.
    if (message == WM_DRAWITEM && lParam) {
        if (CWnd* child = FromHandlePermanent(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem))
            if (child->OnChildNotify(message, wParam, lParam, pResult))
                return TRUE;
    }
    // For these messages lParam is the control's window and wParam its device context.
    if (IsCtlColour(message) && lParam) {
        if (CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam)))
            if (child->OnChildNotify(message, wParam, lParam, pResult))
                return TRUE;
    }
    // One entry under WM_CTLCOLORBTN serves the whole colour family; the handler learns the actual
    // kind from its last argument.
    UINT look = IsCtlColour(message) ? WM_CTLCOLORBTN : message;
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), look, 0, 0, false);
    if (!e)
        return FALSE;
    // The words are read as signed, so positions left of or above the origin survive: a low word
    // of 0xFFF6 becomes -10. Only the cases that take a point use it.
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Each case must cast to the exact handler type that its signature code stands for. Void
    // handlers leave r at 0 unless the case sets it.
    switch (e->nSig) {
    case AfxSig_vv:
        (this->*Cast<void (CWnd::*)()>(e->pfn))();
        break;
    case AfxSig_is:
        r = (this->*Cast<int (CWnd::*)(LPCREATESTRUCT)>(e->pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case AfxSig_bD:
        r = (this->*Cast<BOOL (CWnd::*)(CDC*)>(e->pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        break;
    case AfxSig_vwii:
        (this->*Cast<void (CWnd::*)(UINT, int, int)>(e->pfn))(
            static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        break;
    case AfxSig_vii:
        (this->*Cast<void (CWnd::*)(int, int)>(e->pfn))(pt.x, pt.y);
        break;
    case AfxSig_vt:
        (this->*Cast<void (CWnd::*)(UINT_PTR)>(e->pfn))(wParam);
        break;
    case AfxSig_vwp:
        (this->*Cast<void (CWnd::*)(UINT, CPoint)>(e->pfn))(static_cast<UINT>(wParam), pt);
        break;
    case AfxSig_bwsp:
        r = (this->*Cast<BOOL (CWnd::*)(UINT, short, CPoint)>(e->pfn))(
            LOWORD(wParam), static_cast<short>(HIWORD(wParam)), pt);
        break;
    // The low word is sign-extended before it becomes a UINT, so negative hit-test codes still
    // compare equal: 0xFFFE arrives as -2, not 65534.
    case AfxSig_bWww:
        r = (this->*Cast<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(e->pfn))(
            FromHandle(reinterpret_cast<HWND>(wParam)), static_cast<short>(LOWORD(lParam)), HIWORD(lParam));
        break;
    case AfxSig_vwww:
        (this->*Cast<void (CWnd::*)(UINT, UINT, UINT)>(e->pfn))(
            static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_lp:
        r = (this->*Cast<LRESULT (CWnd::*)(CPoint)>(e->pfn))(pt);
        break;
    case AfxSig_vbp:
        (this->*Cast<void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*)>(e->pfn))(
            static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        break;
    case AfxSig_vwWb:
        (this->*Cast<void (CWnd::*)(UINT, CWnd*, BOOL)>(e->pfn))(
            LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
        break;
    case AfxSig_vbh:
        (this->*Cast<void (CWnd::*)(BOOL, DWORD)>(e->pfn))(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam));
        break;
    case AfxSig_bb:
        r = (this->*Cast<BOOL (CWnd::*)(BOOL)>(e->pfn))(static_cast<BOOL>(wParam));
        break;
    // WM_CAPTURECHANGED names the other window in lParam; the other messages with this signature
    // carry it in wParam.
    case AfxSig_vW:
        (this->*Cast<void (CWnd::*)(CWnd*)>(e->pfn))(
            FromHandle(reinterpret_cast<HWND>(message == WM_CAPTURECHANGED ? static_cast<WPARAM>(lParam) : wParam)));
        break;
    case AfxSig_vPOS:
        (this->*Cast<void (CWnd::*)(WINDOWPOS*)>(e->pfn))(reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case AfxSig_vMMI:
        (this->*Cast<void (CWnd::*)(MINMAXINFO*)>(e->pfn))(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case AfxSig_vbw:
        (this->*Cast<void (CWnd::*)(BOOL, UINT)>(e->pfn))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        break;
    case AfxSig_hDWw:
        r = reinterpret_cast<LRESULT>(
            (this->*Cast<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(e->pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX));
        break;
    case AfxSig_vOWNER:
        (this->*Cast<void (CWnd::*)(int, LPDRAWITEMSTRUCT)>(e->pfn))(
            static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // The handler returns nothing, so TRUE is supplied here to tell the sender that the item
        // was handled.
        r = TRUE;
        break;
    case AfxSig_vMEAS:
        (this->*Cast<void (CWnd::*)(int, LPMEASUREITEMSTRUCT)>(e->pfn))(
            static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        r = TRUE;
        break;
    case AfxSig_vwl:
        (this->*Cast<void (CWnd::*)(UINT, LPARAM)>(e->pfn))(static_cast<UINT>(wParam), lParam);
        break;
    case AfxSig_bWCDS:
        r = (this->*Cast<BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*)>(e->pfn))(
            FromHandle(reinterpret_cast<HWND>(wParam)), reinterpret_cast<COPYDATASTRUCT*>(lParam));
        break;
    case AfxSig_iWww:
        r = (this->*Cast<int (CWnd::*)(CWnd*, UINT, UINT)>(e->pfn))(
            FromHandle(reinterpret_cast<HWND>(wParam)), static_cast<short>(LOWORD(lParam)), HIWORD(lParam));
        break;
    case AfxSig_vb:
        (this->*Cast<void (CWnd::*)(BOOL)>(e->pfn))(static_cast<BOOL>(wParam));
        break;
    // The handler gets a scroll bar only when the control has an attached CScrollBar object.
    // Otherwise the pointer is null, and handlers must allow for that.
    case AfxSig_vwwS:
        (this->*Cast<void (CWnd::*)(UINT, UINT, CScrollBar*)>(e->pfn))(LOWORD(wParam), HIWORD(wParam),
            dynamic_cast<CScrollBar*>(FromHandlePermanent(reinterpret_cast<HWND>(lParam))));
        break;
    case AfxSig_wv:
        r = static_cast<LRESULT>((this->*Cast<UINT (CWnd::*)()>(e->pfn))());
        break;
    case AfxSig_lwl:
        r = (this->*Cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(e->pfn))(wParam, lParam);
        break;
    case AfxSig_vWp:
        (this->*Cast<void (CWnd::*)(CWnd*, CPoint)>(e->pfn))(FromHandle(reinterpret_cast<HWND>(wParam)), pt);
        break;
    // An unknown signature counts as unhandled, so the message still gets its default processing.
    default:
        return FALSE;
    }
    *pResult = r;
    return TRUE;
}

void CWnd::OnNcDestroy()
{
    // Runs first, while the handle and m_pfnSuper are still in place, so the original procedure
    // can release what it holds.
    Default();
    CWinApp* app = AfxGetApp();
    // Losing the main window ends the program: the posted quit makes PumpMessage return FALSE and
    // Run finish.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    // The object lets go of the window: a later DestroyWindow through it does nothing.
    HWND h = m_hWnd;
    if (m_pfnSuper && ::IsWindow(h))
        ::SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    Detach();
    // Must stay last, because an override may delete the object, as CView's does; no member may be
    // touched after it.
    PostNcDestroy();
}

// The procedure of each window tied to an object. A window without an attached object gets plain
// default handling.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* p = CWnd::FromHandlePermanent(hWnd);
    if (!p)
        return ::DefWindowProc(hWnd, nMsg, wParam, lParam);
    host::user::FilterToolTipMessage(p, nMsg, wParam, lParam);
    // Handlers can send messages that re-enter this function on the same thread. Saving and
    // restoring keeps Default() in the outer handler on its own message.
    MSG saved = t_lastMsg;
    t_lastMsg = MSG { hWnd, nMsg, wParam, lParam, 0, {} };
    LRESULT r;
    if (nMsg == WM_NCDESTROY) {
        // Handled here whether or not the map names it, so the object always lets go.
        LRESULT ignored = 0;
        // After a mapped handler the object may already be deleted, so the window is asked whether
        // it still points to p before p is used again.
        if (!p->OnWndMsg(nMsg, wParam, lParam, &ignored))
            p->OnNcDestroy();
        else if (CWnd::FromHandlePermanent(hWnd) == p)
            p->Detach();
        r = 0;
    } else {
        r = p->WindowProc(nMsg, wParam, lParam);
    }
    t_lastMsg = saved;
    return r;
}

// Takes over an existing window. The object is attached before the procedure is swapped, so the
// first message through AfxWndProc already finds it.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLong(hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    if (old != AfxWndProc)
        m_pfnSuper = old == ::DefWindowProc ? nullptr : old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent)
        return FALSE;
    HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return h ? SubclassWindow(h) : FALSE;
}

// Puts the earlier procedure back before letting go and returns the handle; the window itself
// lives on. The order matters, since Detach clears m_hWnd.
HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd)
        return nullptr;
    ::SetWindowLong(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper ? m_pfnSuper : ::DefWindowProc));
    m_pfnSuper = nullptr;
    return Detach();
}

// Offers the message to the target window's object and then to each parent's, up to and including
// hWndStop. Windows without an attached object are skipped, and a null stop walks to the topmost
// parent. The first TRUE consumes the message.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        CWnd* p = FromHandlePermanent(h);
        if (p && p->PreTranslateMessage(pMsg))
            return TRUE;
        if (h == hWndStop)
            break;
    }
    return FALSE;
}

// Treats the rectangle as two points, (left, top) and (right, bottom), which depends on the field
// order of RECT.
void CWnd::ClientToScreen(LPRECT rc) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rc));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rc) + 1);
}

void CWnd::ScreenToClient(LPRECT rc) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rc));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rc) + 1);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    RECT me;
    GetWindowRect(&me);
    RECT area;
    HWND over = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
    bool child = (GetStyle() & WS_CHILD) != 0 && (GetStyle() & WS_POPUP) == 0;
    // A child is positioned in its parent's client coordinates, so the client rectangle serves as
    // the area. Other windows need screen coordinates, and a hidden or minimized owner is no use
    // as a reference.
    if (child && over) {
        ::GetClientRect(over, &area);
    } else if (over && ::IsWindowVisible(over) && !::IsIconic(over)) {
        ::GetWindowRect(over, &area);
    } else {
        ::SystemParametersInfo(0x0030, 0, &area, 0);
    }
    int w = me.right - me.left, h = me.bottom - me.top;
    // Half of the leftover space goes on each side: an area from 0 to 800 and a width of 200 give
    // x = 300.
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    if (!child) {
        // A window centred over a small owner near the edge stays on the screen.
        RECT work;
        ::SystemParametersInfo(0x0030, 0, &work, 0);
        // The left and top limits are applied last, so they win when the window is too large. With
        // a work area from 0 to 1024 and a width of 1100, the right limit gives -76 and the left
        // one brings it back to 0.
        x = std::max(std::min(x, static_cast<int>(work.right) - w), static_cast<int>(work.left));
        y = std::max(std::min(y, static_cast<int>(work.bottom) - h), static_cast<int>(work.top));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each device context taken here or by GetWindowDC has to go back through ReleaseDC of the same
// window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

void CWnd::GetWindowText(CString& s) const
{
    int n = GetWindowTextLength();
    // One extra character for the terminator, from which ReleaseBuffer then works out the string's
    // length.
    LPSTR buf = s.GetBuffer(n + 1);
    ::GetWindowText(m_hWnd, buf, n + 1);
    s.ReleaseBuffer();
}

// A bit in both remove and add ends up set, since add is applied last: style 6 with remove 2 and
// add 1 becomes 5. FALSE means that nothing changed, not that something failed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD old = GetStyle(), now = (old & ~remove) | add;
    if (old == now)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(now));
    // Extra SetWindowPos flags, such as SWP_FRAMECHANGED, are applied without moving, sizing,
    // reordering or activating the window.
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

// Works as ModifyStyle does, on the extended style.
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    DWORD old = GetExStyle(), now = (old & ~remove) | add;
    if (old == now)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(now));
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

// Null when the window reports no font of its own.
CFont* CWnd::GetFont() const
{
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
    return h ? CFont::FromHandle(static_cast<HFONT>(h)) : nullptr;
}

// --- CFrameWnd ---------------------------------------------------------------------------------

const RECT CFrameWnd::rectDefault = { CW_USEDEFAULT, CW_USEDEFAULT, 0, 0 };

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) {
        // Called for the registration alone; the class it returns is not the one frames use.
        DefaultClass();
        cs.lpszClass = "AfxFrameOrView";
    }
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
    LPCSTR, DWORD dwExStyle, void* pContext)
{
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // A default position also means a default size, since rectDefault carries no size of its own.
    if (rect.left == CW_USEDEFAULT)
        w = h = CW_USEDEFAULT;
    BOOL ok = CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, w, h,
        pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, pContext);
    if (ok) {
        CWinApp* app = AfxGetApp();
        // The application usually learns its main window only after Create returns, so a frame
        // made while none is set counts as the main one. Later frames leave the display's choice
        // alone.
        if (app && (!app->m_pMainWnd || app->m_pMainWnd == this))
            host::display::SetMainWindow(m_hWnd);
    }
    return ok;
}

// Destroying the main frame leads through OnNcDestroy to the quit message, so closing it ends the
// program.
void CFrameWnd::OnClose() { DestroyWindow(); }

// --- CWinApp ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

// The applications alive, latest last: one that ends gives the process back to the latest left
// (tests make their own beside one that lives for the whole run).
namespace {
// Made on first use and never freed, so application objects with static lifetime can use it in
// their constructors and in their destructors at exit.
std::vector<CWinApp*>& LiveApps()
{
    static auto* s_apps = new std::vector<CWinApp*>;
    return *s_apps;
}
} // namespace

// Construction alone makes the object current, so an application defined as a global is found by
// AfxWinMain.
CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pszAppName(lpszAppName)
{
    LiveApps().push_back(this);
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    std::vector<CWinApp*>& apps = LiveApps();
    apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
    if (g_pApp == this)
        g_pApp = apps.empty() ? nullptr : apps.back();
}

// After a normal run the last message is WM_QUIT, whose wParam is the value given to
// PostQuitMessage.
int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    return CWnd::WalkPreTranslateTree(stop, pMsg);
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    // Temporary wrappers are dropped once per idle period, on its first call. No handler of a
    // dispatched message is running then on the loop's own stack, so none still holds one.
    if (lCount <= 0)
        CWnd::DeleteTempMap();
    return FALSE;
}

BOOL CWinApp::PumpMessage()
{
    // GetMessage waits for a message and returns 0 for WM_QUIT.
    if (!::GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    // A consumed message is neither translated nor dispatched, so its target window does not see
    // it.
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

// Alternates between idle work and messages. OnIdle is called with a rising count while the queue
// is empty, until it returns FALSE or a message arrives; PumpMessage then waits if need be.
// Messages are drained before idle work is tried again.
int CWinApp::Run()
{
    LONG idle = 0;
    while (true) {
        MSG peek;
        while (!::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idle++))
                break;
        }
        do {
            if (!PumpMessage()) {
                // A quit that left the main window standing (a termination signal) takes it down
                // first, so that its own teardown joins what it started before the application's.
                if (m_pMainWnd && ::IsWindow(m_pMainWnd->m_hWnd))
                    m_pMainWnd->DestroyWindow();
                return ExitInstance();
            }
            // Restarts the count, so the next quiet spell begins with OnIdle(0) and its cleanup.
            idle = 0;
        } while (::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
    // The raw pointers point into the member strings, so they have to be refreshed after each
    // assignment.
    m_pszRegistryKey = m_strRegistryKey.c_str();
    if (m_pszAppName && *m_pszAppName) {
        m_strProfileName = m_pszAppName;
    } else {
        char path[MAX_PATH] = "";
        GetModuleFileName(nullptr, path, sizeof path);
        const char* slash = std::strrchr(path, '\\');
        std::string name = slash ? slash + 1 : path;
        // With no application name, the program's file name without its extension is used:
        // "C:\Dir\Game.EXE" gives "Game". The length test keeps a bare ".exe" from becoming an
        // empty name.
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
            name.resize(name.size() - 4);
        m_strProfileName = name;
    }
    m_pszProfileName = m_strProfileName.c_str();
}

// Passes the current names to the store on each access, so a program that assigns m_pszRegistryKey
// or m_pszProfileName directly is followed too.
host::CProfileStore& CWinApp::Profile()
{
    m_profile.SetRegistryKey(m_pszRegistryKey);
    m_profile.SetProfileName(m_pszProfileName);
    return m_profile;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    return CString(Profile().GetProfileString(lpszSection, lpszEntry, lpszDefault).c_str());
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    return Profile().GetProfileInt(lpszSection, lpszEntry, nDefault);
}

BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes)
{
    return Profile().GetProfileBinary(lpszSection, lpszEntry, ppData, pBytes);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    return Profile().WriteProfileString(lpszSection, lpszEntry, lpszValue);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    return Profile().WriteProfileInt(lpszSection, lpszEntry, nValue);
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes)
{
    return Profile().WriteProfileBinary(lpszSection, lpszEntry, pData, nBytes);
}

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

// Returns -1 without an application object and 1 when the display or the fonts are not usable;
// otherwise the exit code comes from ExitInstance.
int AfxWinMain()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    // The program's screen (TAVK_DISPLAY) opens with it, on the user-interface thread, before its
    // first window; without it the program does not start.
    if (!host::display::OpenDisplay())
        return 1;
    // Without its fonts every text of the table would be missing.
    if (std::string why; !host::gdi::CjkFontsUsable(&why)) {
        std::fprintf(stderr, "TAVK: %s\n", why.c_str());
        host::HostLog("【AfxWinMain】%s", why.c_str());
        return 1;
    }
    // When start-up is refused the message loop does not run, so a main window already made is
    // destroyed here before ExitInstance.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

// Builds the class name from the arguments, so equal arguments share one class. The returned
// pointer stays valid for the run: the set keeps its strings in place, and none is removed.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    static std::mutex s_lock;
    static std::set<std::string> s_names;
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), nClassStyle,
        static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    // Held from lookup to insertion, so two threads asking for the same class do not both register
    // it.
    std::lock_guard<std::mutex> lock(s_lock);
    auto it = s_names.find(name);
    if (it != s_names.end())
        return it->c_str();
    WNDCLASS wc {};
    wc.style = nClassStyle;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = name;
    WNDCLASS existing {};
    // A failed registration is acceptable if a class of that name already exists, because the name
    // encodes the same style and handles.
    if (!RegisterClass(&wc) && !GetClassInfo(wc.hInstance, name, &existing))
        return nullptr;
    return s_names.insert(name).first->c_str();
}

// Thrown by value, so it is caught by reference; a handler for a pointer type would not match.
void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowResourceException() { throw CResourceException(); }

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) {
        DefaultClass();
        cs.lpszClass = "AfxFrameOrView";
    }
    // A view is a child window even if the caller's style leaves the bit out.
    cs.style |= WS_CHILD;
    return TRUE;
}

namespace {
// The view that deleted itself last on this thread, so that a failed creation is not deleted twice.
thread_local const CView* t_pDeletedView = nullptr;
} // namespace

// The window's end deletes the view, so views must be allocated with new. The address is kept only
// for comparison in CreateView and must not be dereferenced.
void CView::PostNcDestroy()
{
    t_pDeletedView = this;
    delete this;
}

void CView::OnPaint()
{
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as drawn; without the pair the system would keep sending
    // WM_PAINT.
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    OnDraw(CDC::FromHandle(hdc));
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

// Creates a view filling the frame's client area. On success the view belongs to its window and
// the caller must not delete it.
CView* CFrameWnd::CreateView(CView* (*pfnCreateObject)(), UINT nID, DWORD dwStyle)
{
    if (!pfnCreateObject || !m_hWnd)
        return nullptr;
    CView* view = pfnCreateObject();
    if (!view)
        return nullptr;
    RECT rc;
    GetClientRect(&rc);
    t_pDeletedView = nullptr;
    if (!view->Create(nullptr, nullptr, dwStyle, rc, this, nID)) {
        // Creation can fail before or after the window exists. In the second case its destruction
        // has already run PostNcDestroy and deleted the view, so deleting it here is right only
        // when that did not happen.
        if (t_pDeletedView != view)
            delete view;
        return nullptr;
    }
    return view;
}

// Reaches direct children that have an attached CView object; deeper windows are not visited. The
// next sibling is looked up from the child after its update, so a view must not destroy its window
// in OnInitialUpdate.
void CFrameWnd::InitialUpdateFrame()
{
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (dynamic_cast<CView*>(FromHandlePermanent(child)))
            ::SendMessage(child, WM_INITIALUPDATE, 0, 0);
}
