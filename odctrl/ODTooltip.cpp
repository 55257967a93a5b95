/*
 * Keeps a list of tools, works out from relayed messages which one is under the cursor, and shows
 * a shaped popup for it. Control runs from RelayEvent through StartShow to OnShowTimer, directly
 * or by timer, then to ShowAt, PlaceWindow and OnPaint. m_curTool is a working copy of the list
 * entry with the defaults filled in, and m_nPendingTool becomes m_nShownTool at the first paint.
 * Create has to succeed before tips can appear, since timers and placement need the window. The
 * tool list owns its icons and bitmaps.
 */
#include "odctrl/ODTooltip.h"

#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/gdi/region.h"
#include "host/user/icon.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "platform/LogFile.h"

#include <algorithm>


namespace {

constexpr const char* kClassName = "CODTooltip";
constexpr const char* kSection = "ODToolTip";
// The order has to match COLOR_FG to COLOR_BORDER, because LoadTheme and the colour setters pair
// key, table entry and enum value by position: entry 0 is colour 16, entry 8 is colour 24.
constexpr const char* kThemeKeys[9] = { "ColorFg", "ColorBkBegin", "ColorBkMid", "ColorBkEnd", "ColorLink",
    "ColorVisited", "ColorHover", "ColorShadow", "ColorBorder" };
constexpr COLORREF kFixedColors[16] = { 0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0, 0xFFFFFF };
// Values stand in the order of the SIZE_ enum, so a balloon has margins of 12, a shadow of 4, an
// anchor 12 wide and 16 high, and an anchor offset of 16. A new enum entry needs a value in both
// tables.
constexpr int kBalloonSizes[CODTooltip::SIZE_COUNT] = { 16, 16, 12, 12, 4, 4, 12, 16, 16, 1, 1 };
constexpr int kPlainSizes[CODTooltip::SIZE_COUNT] = { 0, 0, 3, 1, 0, 0, 0, 0, 0, 1, 1 };

// The theme colours take their start values from the system colours at first use.
void EnsureThemeDefaults()
{
    static bool s_done = false;
    if (s_done)
        return;
    // The flag guards loaded theme values: without it the next tooltip constructed would copy the
    // system colours over them.
    s_done = true;
    const COLORREF values[9] = { GetSysColor(COLOR_INFOTEXT), GetSysColor(COLOR_INFOBK), GetSysColor(COLOR_INFOBK),
        GetSysColor(COLOR_INFOBK), 0xEE0000, 0x8B1A55, 0x0000FF, GetSysColor(COLOR_BTNSHADOW),
        GetSysColor(COLOR_INFOTEXT) };
    std::copy(std::begin(values), std::end(values), CODTooltip::s_crTheme);
}

// An inverted rectangle counts as empty too. HitTest reads an empty one as the whole window.
bool IsEmptyRect(const RECT& rc) { return rc.left >= rc.right || rc.top >= rc.bottom; }

} // namespace

COLORREF CODTooltip::s_crTheme[9] = {};

// The result points into a static buffer that the next successful call overwrites, so callers copy
// it, as SetFont does. The query fills a local first, and a failed call therefore leaves an
// earlier result intact.
const LOGFONT* ODGetStatusFont()
{
    static NONCLIENTMETRICS s_ncm;
    NONCLIENTMETRICS ncm {};
    ncm.cbSize = sizeof ncm;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
        return nullptr;
    s_ncm = ncm;
    return &s_ncm.lfStatusFont;
}

BEGIN_MESSAGE_MAP(CODTooltip, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CODTooltip::CODTooltip()
    : m_hNotifyWnd(nullptr)
    , m_pParentWnd(nullptr)
    , m_nDirection(3)
    , m_nPendingTool(-1)
    , m_nShownTool(-1)
    , m_bColorSet {}
    , m_nSizes {}
    , m_dwStyles(39)
    , m_nDefDirection(3)
    , m_nDefEffect(0)
    , m_nDefGranularity(2)
    , m_dwBehaviour(0)
    , m_nAutoPopTime(5000)
    , m_nInitialTime(500)
    , m_ptLastMouse { -1, -1 }
    , m_szIcon { 0, 0 }
    , m_szText { 0, 0 }
    , m_bTipActive(TRUE)
    , m_bMeasured(FALSE)
    , m_logFont(ODDefaultLogFont(-12))
    , m_crColors {}
    , m_szListImage { 0, 0 }
{
    // This has to run before SetDefaultColors copies the shared table into the new object.
    EnsureThemeDefaults();
    SetDelayTime(3, 500);
    SetDelayTime(2, 5000);
    SetDefaultColors(FALSE);
    SetDefaultSizes(TRUE);
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASS wc {};
    // The class is registered by the first tooltip and found by later ones. A failed registration
    // throws, so no object exists without its window class.
    if (!GetClassInfo(instance, kClassName, &wc)) {
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        if (!RegisterClass(&wc)) {
            theLog.Printf("【CODTooltip::CODTooltip】the window class could not be registered");
            AfxThrowResourceException();
        }
    }
}

CODTooltip::~CODTooltip()
{
    // Tools are released while m_curTool is still alive, because ReleaseTool clears matching
    // handles in it.
    RemoveAllTools();
    RemoveAllNamedImages();
    m_arLineWidths.clear();
    m_arLineHeights.clear();
    m_rgnBalloon.DeleteObject();
    m_rgnShadow.DeleteObject();
    // Destroying the window here, and not in the base destructor, lets OnDestroy of this class
    // still run.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CODTooltip::Create(CWnd* parent, BOOL balloon)
{
    m_pParentWnd = parent;
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, nullptr, WS_POPUP, 0, 0, 0, 0,
            parent ? parent->GetSafeHwnd() : nullptr, nullptr)) {
        theLog.Printf("【CODTooltip::Create】the tip window could not be created");
        return FALSE;
    }
    // Index -1 is never a valid tool, so this sets the default behaviour: moving over a tool whose
    // tip was hidden starts the wait again.
    SetBehaviour(BEHAVE_RESTART, -1);
    SetDefaultFont();
    SetDefaultSizes(balloon);
    ODSetWindowProps(m_hWnd, kSection, ODPROP_TOOLTIP);
    return TRUE;
}

BOOL CODTooltip::PreTranslateMessage(MSG* pMsg)
{
    RelayEvent(pMsg);
    return CWnd::PreTranslateMessage(pMsg);
}

// ---- Tools ------------------------------------------------------------------------------------

BOOL CODTooltip::AddTool(CWnd* wnd, CString text, HICON icon, LPCRECT rect, UINT id, HBITMAP bkBitmap)
{
    ODTooltipTool tool;
    tool.hWnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    tool.nId = id;
    if (rect)
        tool.rect = *rect;
    tool.hIcon = icon;
    tool.hBkBitmap = bkBitmap;
    tool.strText = text;
    return SetTool(tool);
}

BOOL CODTooltip::AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, UINT id)
{
    return AddTool(wnd, CString(text ? text : ""), nullptr, rect, id, nullptr);
}

// Destroys the tool's icon and bitmap unless keep holds the same handle, which is how a tool can
// be replaced by an edited copy of itself. m_curTool shares handles with the list, so a destroyed
// one is cleared there as well and cannot be drawn later. One handle must not be given to two
// tools, as each would destroy it.
void CODTooltip::ReleaseTool(ODTooltipTool& tool, const ODTooltipTool* keep)
{
    if (tool.hIcon && (!keep || keep->hIcon != tool.hIcon)) {
        if (m_curTool.hIcon == tool.hIcon)
            m_curTool.hIcon = nullptr;
        DestroyIcon(tool.hIcon);
    }
    if (tool.hBkBitmap && (!keep || keep->hBkBitmap != tool.hBkBitmap)) {
        if (m_curTool.hBkBitmap == tool.hBkBitmap)
            m_curTool.hBkBitmap = nullptr;
        DeleteObject(tool.hBkBitmap);
    }
    tool.hIcon = nullptr;
    tool.hBkBitmap = nullptr;
}

// The window handle is the key: a second tool for the same window replaces the first, with its
// rectangle, text and masks, and keeps its index. Tools with a null window also share one entry.
// The list takes over the icon and bitmap of the tool passed in.
BOOL CODTooltip::SetTool(const ODTooltipTool& tool)
{
    for (auto& t : m_arTools)
        if (t.hWnd == tool.hWnd) {
            ReleaseTool(t, &tool);
            t = tool;
            return TRUE;
        }
    m_arTools.push_back(tool);
    return TRUE;
}

// The first tool with this id gets the text; with the default id 0 that is the first one added
// without an id. A tip on screen keeps its old text, because m_curTool is copied only in
// StartShow.
void CODTooltip::UpdateTipText(LPCSTR text, CWnd*, UINT id)
{
    for (auto& t : m_arTools)
        if (t.nId == id) {
            t.strText = text ? text : "";
            return;
        }
}

BOOL CODTooltip::GetTool(int index, ODTooltipTool& tool) const
{
    if (!IsValidTool(index))
        return FALSE;
    // The copy shares the icon and bitmap handles with the list, so the caller must not destroy
    // them.
    tool = m_arTools[static_cast<size_t>(index)];
    return TRUE;
}

void CODTooltip::SetToolAt(int index, const ODTooltipTool& tool)
{
    if (!IsValidTool(index))
        return;
    ReleaseTool(m_arTools[static_cast<size_t>(index)], &tool);
    m_arTools[static_cast<size_t>(index)] = tool;
}

int CODTooltip::FindTool(CWnd* wnd) const
{
    const HWND h = wnd ? wnd->GetSafeHwnd() : nullptr;
    for (size_t i = 0; i < m_arTools.size(); ++i)
        if (m_arTools[i].hWnd == h)
            return static_cast<int>(i);
    return -1;
}

int CODTooltip::FindToolById(UINT id) const
{
    for (size_t i = 0; i < m_arTools.size(); ++i)
        if (m_arTools[i].nId == id)
            return static_cast<int>(i);
    return -1;
}

void CODTooltip::RemoveAllTools()
{
    for (auto& t : m_arTools)
        ReleaseTool(t, nullptr);
    m_arTools.clear();
}

void CODTooltip::RemoveAllNamedImages() { m_arNamedImages.clear(); }

void CODTooltip::AddNamedImage(LPCSTR name, UINT id, BYTE kind, COLORREF mask)
{
    ODTooltipNamedImage image;
    image.strName = name ? name : "";
    image.nId = id;
    image.nKind = kind;
    image.crMask = mask;
    m_arNamedImages.push_back(image);
}

void CODTooltip::SetListImages(HIMAGELIST list, SIZE size)
{
    // The previous list is deleted and the new one attached, so the caller hands over ownership. A
    // null list leaves the tag images without a source.
    m_imageList.DeleteImageList();
    if (list)
        m_imageList.Attach(list);
    m_szListImage = size;
}

// WindowFromPoint passes over disabled child windows and reports the parent. The second look
// through the parent's children skips disabled ones as well, unless STYLE_HIT_ALL_CHILDREN asks
// for all of them, which lets a disabled control have a tip.
HWND CODTooltip::WindowUnderPoint(POINT screen) const
{
    HWND hwnd = ::WindowFromPoint(screen);
    HWND parent = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    if (hwnd && hwnd == parent) {
        POINT client = screen;
        ::ScreenToClient(parent, &client);
        HWND child = ::ChildWindowFromPointEx(
            parent, client, (m_dwStyles & STYLE_HIT_ALL_CHILDREN) ? CWP_ALL : CWP_SKIPDISABLED);
        if (child)
            hwnd = child;
    }
    return hwnd;
}

// Takes the point in the parent's client coordinates and leaves it in screen coordinates, so
// callers must not reuse it as a client point. Without a parent window the point is taken as
// screen coordinates from the start. Returns -1 when no tool matches.
int CODTooltip::HitTest(POINT& pt) const
{
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd())
        ::ClientToScreen(m_pParentWnd->GetSafeHwnd(), &pt);
    HWND hwnd = WindowUnderPoint(pt);
    if (!hwnd)
        return -1;
    for (size_t i = 0; i < m_arTools.size(); ++i) {
        const ODTooltipTool& t = m_arTools[i];
        if (t.hWnd != hwnd)
            continue;
        POINT local = pt;
        ::ScreenToClient(hwnd, &local);
        if (IsEmptyRect(t.rect) || PtInRect(&t.rect, local))
            return static_cast<int>(i);
    }
    return -1;
}

// ---- Settings -----------------------------------------------------------------------------------

void CODTooltip::ModifyStyles(DWORD add, DWORD remove, int tool)
{
    if (IsValidTool(tool)) {
        ODTooltipTool& t = m_arTools[static_cast<size_t>(tool)];
        // The first change to a tool starts from the defaults, and the mask bit then cuts it off
        // from later default changes. With defaults of 39, adding 0x10 and removing 0x02 gives 37
        // and then 53. SetStyles removes all bits, so only the added ones remain.
        const DWORD old = (t.dwMask & MASK_STYLES) ? t.dwStyles : m_dwStyles;
        t.dwStyles = add | (old & ~remove);
        t.dwMask |= MASK_STYLES;
    } else {
        m_dwStyles = add | (m_dwStyles & ~remove);
    }
}

DWORD CODTooltip::GetStyles(int tool) const
{
    if (IsValidTool(tool) && (m_arTools[static_cast<size_t>(tool)].dwMask & MASK_STYLES))
        return m_arTools[static_cast<size_t>(tool)].dwStyles;
    return m_dwStyles;
}

void CODTooltip::SetDirection(UINT direction, int tool)
{
    // Bit 0 selects right over left and bit 1 below over above: 0 is above left, 1 above right, 2
    // below left, 3 below right. The unsigned parameter makes this one test reject negative values
    // too.
    if (direction >= 4)
        return;
    if (IsValidTool(tool)) {
        m_arTools[static_cast<size_t>(tool)].nDirection = static_cast<int>(direction);
        m_arTools[static_cast<size_t>(tool)].dwMask |= MASK_DIRECTION;
    } else {
        m_nDefDirection = static_cast<int>(direction);
    }
}

int CODTooltip::GetDirection(int tool) const
{
    if (IsValidTool(tool) && (m_arTools[static_cast<size_t>(tool)].dwMask & MASK_DIRECTION))
        return m_arTools[static_cast<size_t>(tool)].nDirection;
    return m_nDefDirection;
}

void CODTooltip::SetBehaviour(DWORD flags, int tool)
{
    if (IsValidTool(tool)) {
        m_arTools[static_cast<size_t>(tool)].dwBehaviour = flags;
        m_arTools[static_cast<size_t>(tool)].dwMask |= MASK_BEHAVIOUR;
    } else {
        m_dwBehaviour = flags;
    }
}

DWORD CODTooltip::GetBehaviour(int tool) const
{
    if (IsValidTool(tool) && (m_arTools[static_cast<size_t>(tool)].dwMask & MASK_BEHAVIOUR))
        return m_arTools[static_cast<size_t>(tool)].dwBehaviour;
    return m_dwBehaviour;
}

void CODTooltip::SetEffect(int effect, int granularity, int tool)
{
    if (IsValidTool(tool)) {
        m_arTools[static_cast<size_t>(tool)].nEffect = effect;
        m_arTools[static_cast<size_t>(tool)].nGranularity = granularity;
        m_arTools[static_cast<size_t>(tool)].dwMask |= MASK_EFFECT;
    } else {
        m_nDefEffect = effect;
        m_nDefGranularity = granularity;
    }
}

void CODTooltip::SetColor(int index, COLORREF colour)
{
    if (index < 0 || index >= COLOR_COUNT)
        return;
    m_crColors[index] = colour;
    m_bColorSet[index] = TRUE;
}

// The 16 fixed colours are marked as set in either case. For the theme colours keep decides: FALSE
// lets the theme message replace them later, TRUE holds the present values.
void CODTooltip::SetDefaultColors(BOOL keep)
{
    EnsureThemeDefaults();
    for (int i = 0; i < COLOR_COUNT; ++i) {
        m_crColors[i] = i < COLOR_FG ? kFixedColors[i] : s_crTheme[i - COLOR_FG];
        m_bColorSet[i] = i < COLOR_FG ? TRUE : keep;
    }
}

void CODTooltip::SetSize(int index, int value)
{
    if (index >= 0 && index < SIZE_COUNT)
        m_nSizes[index] = value;
}

void CODTooltip::SetDefaultSizes(BOOL balloon)
{
    std::copy(
        std::begin(balloon ? kBalloonSizes : kPlainSizes), std::end(balloon ? kBalloonSizes : kPlainSizes), m_nSizes);
}

// The selectors follow the common-controls numbers: 2 is the time a tip stays, 3 the wait before
// it appears. Other values are ignored. An auto-pop time of 0 means the tip gets no closing timer.
void CODTooltip::SetDelayTime(int which, int ms)
{
    if (which == 2)
        m_nAutoPopTime = ms;
    else if (which == 3)
        m_nInitialTime = ms;
}

BOOL CODTooltip::SetFont(const LOGFONT* lf)
{
    if (lf) {
        m_logFont = *lf;
        // The line tables were laid out with the old font, so the next measurement must not reuse
        // them.
        m_bMeasured = FALSE;
    }
    return TRUE;
}

void CODTooltip::SetDefaultFont()
{
    if (const LOGFONT* lf = ODGetStatusFont())
        SetFont(lf);
}

// The parent's handle is read at the time of the call, so this has an effect only after Create
// with a parent. Without one, notification is switched off.
void CODTooltip::SetNotify(BOOL notify)
{
    m_hNotifyWnd = notify && m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
}

void CODTooltip::LoadTheme()
{
    // The defaults must be in place before the loop, or the first tooltip constructed afterwards
    // would overwrite the loaded colours. Only the shared table changes here; existing tooltips
    // copy it when the theme message reaches DefWindowProc.
    EnsureThemeDefaults();
    for (int i = 0; i < 9; ++i)
        s_crTheme[i] = ODGetColor(kSection, kThemeKeys[i], s_crTheme[i]);
}

LRESULT CODTooltip::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The test for 0 keeps WM_NULL from counting as a theme change should ODGetThemeMessage return
    // 0. Colours set through SetColor are left alone.
    if (message != 0 && message == ODGetThemeMessage()) {
        for (int i = COLOR_FG; i < COLOR_COUNT; ++i)
            if (!m_bColorSet[i])
                m_crColors[i] = s_crTheme[i - COLOR_FG];
        m_bMeasured = FALSE;
        // A shown tip is shown again, so that its copy of what lies below is fresh and the
        // shadow is not darkened twice.
        if (::IsWindowVisible(m_hWnd)) {
            ::SetWindowPos(
                m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
            ::SetWindowPos(
                m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---- Events ---------------------------------------------------------------------------------------

void CODTooltip::RelayEvent(const MSG* msg)
{
    if (!msg)
        return;
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HideTip();
        return;
    case WM_MOUSEMOVE:
        break;
    default:
        return;
    }
    // The message's own point is used, in screen coordinates. Repeated moves at one spot are
    // dropped, since Windows also sends WM_MOUSEMOVE when the window arrangement changes under a
    // still mouse, and such a message would hide or restart the tip.
    POINT pt = msg->pt;
    if (pt.x == m_ptLastMouse.x && pt.y == m_ptLastMouse.y)
        return;
    if (!(m_dwStyles & STYLE_NO_ACTIVE_CHECK) && !::GetActiveWindow())
        return;
    // Stored only after the activation test, so a move ignored while inactive can still be handled
    // later at the same spot. OnShowTimer compares the cursor with this point.
    m_ptLastMouse = pt;
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd())
        ::ScreenToClient(m_pParentWnd->GetSafeHwnd(), &pt);
    const int tool = HitTest(pt);
    const BOOL visible = m_hWnd && ::IsWindowVisible(m_hWnd);
    if (tool < 0) {
        // The mouse may have left the tool onto the tip itself; with BEHAVE_STAY_ON_TOOL that does
        // not close it.
        if (IsCursorOverTip() && (m_curTool.dwBehaviour & BEHAVE_STAY_ON_TOOL))
            return;
        HideTip();
        m_nPendingTool = -1;
        m_nShownTool = -1;
    } else if (tool != m_nShownTool) {
        // With a tip already visible the next tool's tip follows without the delay. While a tool
        // is still waiting m_nShownTool is -1, so each move over it lands here and restarts the
        // wait: with 500 ms, the tip comes 500 ms after the last move.
        StartShow(tool, !visible);
    } else if (visible && (m_curTool.dwBehaviour & BEHAVE_STAY_ON_TOOL)) {
        return;
    } else if (m_curTool.dwBehaviour & BEHAVE_RESTART) {
        StartShow(tool, TRUE);
    } else {
        HideTip();
    }
}

// Copies the list entry into m_curTool afresh, which drops what ShowAt or a notification handler
// changed for the previous show. An index that is not valid only hides the tip.
void CODTooltip::StartShow(int tool, BOOL delayed)
{
    m_nShownTool = -1;
    HideTip();
    if (!IsValidTool(tool))
        return;
    m_curTool = m_arTools[static_cast<size_t>(tool)];
    m_nPendingTool = tool;
    if (delayed)
        SetTimer(TIMER_SHOW, static_cast<UINT>(m_nInitialTime), nullptr);
    else
        OnShowTimer();
}

void CODTooltip::OnTimer(UINT_PTR id)
{
    if (id == TIMER_SHOW) {
        OnShowTimer();
    } else if (id == TIMER_POP) {
        // The timer is not killed when the tip stays, so it fires again after the same interval
        // and closes the tip once the cursor has left.
        if (!(IsCursorOverTip() && (m_curTool.dwBehaviour & BEHAVE_STAY_UNDER_CURSOR)))
            HideTip();
    }
    CWnd::OnTimer(id);
}

void CODTooltip::OnShowTimer()
{
    // Hiding also kills TIMER_SHOW, which makes the repeating timer a one-shot.
    HideTip();
    POINT cursor {};
    ::GetCursorPos(&cursor);
    POINT pt = cursor;
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd())
        ::ScreenToClient(m_pParentWnd->GetSafeHwnd(), &pt);
    // The tool is tested again because windows may have moved or closed during the wait. The check
    // for a negative index is needed as well, since a miss gives -1, which equals an empty pending
    // index.
    if (HitTest(pt) != m_nPendingTool || m_nPendingTool < 0)
        return;
    if (cursor.x != m_ptLastMouse.x || cursor.y != m_ptLastMouse.y)
        return;
    POINT anchor = cursor;
    const int direction = GetDirection(m_nPendingTool);
    // Directions 2 and 3 open below the point, so the anchor moves down 20 pixels to clear the
    // cursor.
    if (direction == 2 || direction == 3)
        anchor.y += 20;
    ShowAt(anchor);
    // ShowAt can return without showing anything, for example when tips are inactive or there is
    // no content, and then no closing timer may start.
    if (m_nAutoPopTime != 0 && !(m_curTool.dwBehaviour & BEHAVE_NO_AUTOPOP) && ::IsWindowVisible(m_hWnd))
        SetTimer(TIMER_POP, static_cast<UINT>(m_nAutoPopTime), nullptr);
}

void CODTooltip::HideTip()
{
    if (!m_hWnd)
        return;
    // Both timers stop before the window goes, so a waiting tip is cancelled too. The pending and
    // shown indices stay as they are; RelayEvent relies on that to recognise the same tool again.
    KillTimer(TIMER_SHOW);
    KillTimer(TIMER_POP);
    ShowWindow(SW_HIDE);
}

BOOL CODTooltip::IsCursorOverTip() const
{
    if (!m_hWnd || !::IsWindowVisible(m_hWnd))
        return FALSE;
    POINT cursor {};
    RECT rc {};
    ::GetCursorPos(&cursor);
    ::GetWindowRect(m_hWnd, &rc);
    return PtInRect(&rc, cursor);
}

// Lets the notify window change the anchor and the tool before the size is computed. The handler
// works on a copy whose rectangle is mapped to the parent's client area; afterwards everything but
// the rectangle is taken over, as the tool's own is relative to its window.
BOOL CODTooltip::NotifyShow(POINT& anchor, ODTooltipTool& tool)
{
    ODTooltipTool copy = tool;
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd() && tool.hWnd)
        ::MapWindowPoints(tool.hWnd, m_pParentWnd->GetSafeHwnd(), reinterpret_cast<POINT*>(&copy.rect), 2);
    POINT pt = anchor;
    ODTooltipNotify n {};
    n.hdr.hwndFrom = m_hWnd;
    n.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
    n.hdr.code = NOTIFY_SHOW;
    n.pt = &pt;
    n.ti = &copy;
    ::SendMessage(m_hNotifyWnd, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    const RECT rect = tool.rect;
    tool = copy;
    tool.rect = rect;
    anchor = pt;
    return TRUE;
}

void CODTooltip::ShowAt(POINT& anchor)
{
    if (!m_bTipActive)
        return;
    ODTooltipTool& t = m_curTool;
    // Groups the tool does not set itself are filled from the defaults. The mask bits stay clear,
    // and since only the working copy is written, the list entry goes on following the defaults.
    if (!(t.dwMask & MASK_STYLES))
        t.dwStyles = m_dwStyles;
    if (!(t.dwMask & MASK_EFFECT)) {
        t.nEffect = m_nDefEffect;
        t.nGranularity = m_nDefGranularity;
    }
    if (!(t.dwMask & MASK_COLORS)) {
        t.crBegin = m_crColors[COLOR_BK_BEGIN];
        t.crMid = m_crColors[COLOR_BK_MID];
        t.crEnd = m_crColors[COLOR_BK_END];
    }
    if (!(t.dwMask & MASK_DIRECTION))
        t.nDirection = m_nDefDirection;
    if (!(t.dwMask & MASK_BEHAVIOUR))
        t.dwBehaviour = m_dwBehaviour;
    if (m_hWnd && m_hNotifyWnd)
        NotifyShow(anchor, t);
    // Tested after the notification, so a handler can supply the text or icon of an empty tool, or
    // suppress the tip by clearing both.
    if (!t.hIcon && t.strText.IsEmpty())
        return;
    m_szText = MeasureText(t.strText);
    m_szIcon = GetIconSize(t.hIcon);
    int width = m_szText.cx, height = m_szText.cy;
    // With balloon sizes, text of 100 x 13 and an icon of 16 x 16 give 128 x 16 including the gap.
    // Margins and anchor make it 152 x 56, and the shadow 156 x 60. The gap is left out when there
    // is no text.
    if (m_szIcon.cx != 0 || m_szIcon.cy != 0) {
        width = m_szText.cx + m_szIcon.cx + (m_szText.cx != 0 ? m_nSizes[SIZE_MARGIN_X] : 0);
        height = std::max(m_szIcon.cy, m_szText.cy);
    }
    width += 2 * m_nSizes[SIZE_MARGIN_X];
    height += m_nSizes[SIZE_ANCHOR_HEIGHT] + 2 * m_nSizes[SIZE_MARGIN_Y];
    if (t.dwStyles & STYLE_SHADOW) {
        width += m_nSizes[SIZE_SHADOW_X];
        height += m_nSizes[SIZE_SHADOW_Y];
    }
    if (t.nEffect >= 7 && t.nEffect <= 15)
        RenderEffect(RECT { 0, 0, width, height }, t.nEffect, static_cast<BYTE>(t.nGranularity), 5, t.crBegin);
    PlaceWindow(anchor, RECT { 0, 0, width, height });
}

// Places the tip sideways for m_nDirection. The rectangle is written only on success, so
// CalcTipRect can flip and try again with the same size. At x = 1910 on a 1920 wide screen, a tip
// of 200 with offset 16 would span 1894 to 2094 and fails; flipped, it spans 1720 to 1920.
BOOL CODTooltip::FitHorz(int x, int width, RECT& rect) const
{
    HDC screen = ::GetDC(nullptr);
    const int cx = ::GetDeviceCaps(screen, HORZRES);
    ::ReleaseDC(nullptr, screen);
    RECT r = rect;
    if (m_nDirection == 0 || m_nDirection == 2) {
        r.right = std::min(x + m_nSizes[SIZE_ANCHOR_OFFSET], cx);
        r.left = r.right - width;
    } else {
        r.left = x < m_nSizes[SIZE_ANCHOR_OFFSET] ? 0 : x - m_nSizes[SIZE_ANCHOR_OFFSET];
        r.right = r.left + width;
    }
    if (r.left < 0 || r.right > cx)
        return FALSE;
    rect = r;
    return TRUE;
}

BOOL CODTooltip::FitVert(int y, int height, RECT& rect) const
{
    HDC screen = ::GetDC(nullptr);
    const int cy = ::GetDeviceCaps(screen, VERTRES);
    ::ReleaseDC(nullptr, screen);
    RECT r = rect;
    if (m_nDirection == 0 || m_nDirection == 1) {
        r.bottom = std::min(y, cy);
        r.top = r.bottom - height;
    } else {
        r.top = std::max(y, 0);
        r.bottom = r.top + height;
    }
    if (r.top < 0 || r.bottom > cy)
        return FALSE;
    rect = r;
    return TRUE;
}

void CODTooltip::CalcTipRect(POINT anchor, RECT& rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The wish starts from the tool's direction, and the flips change only m_nDirection. The
    // region and the drawing read that member, so the anchor triangle ends up on the side really
    // used.
    m_nDirection = m_curTool.nDirection;
    if (!FitHorz(anchor.x, width, rect)) {
        m_nDirection = FlipHorz(m_nDirection);
        FitHorz(anchor.x, width, rect);
    }
    if (!FitVert(anchor.y, height, rect)) {
        m_nDirection = FlipVert(m_nDirection);
        FitVert(anchor.y, height, rect);
    }
    // For tips opening to the left the right edge includes the shadow. Shifting by the shadow's
    // width puts the balloon's own edge at the anchor offset instead.
    if ((m_curTool.dwStyles & STYLE_SHADOW) && (m_nDirection == 0 || m_nDirection == 2))
        OffsetRect(&rect, m_nSizes[SIZE_SHADOW_X], m_nSizes[SIZE_SHADOW_Y]);
}

void CODTooltip::PlaceWindow(POINT anchor, RECT rect)
{
    CalcTipRect(anchor, rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, width + 2, height + 2,
        SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOCOPYBITS);
    if (m_curTool.dwStyles & STYLE_SHADOW) {
        width -= m_nSizes[SIZE_SHADOW_X];
        height -= m_nSizes[SIZE_SHADOW_Y];
    }
    // Has to follow SetWindowPos, because the anchor is converted to client coordinates of the
    // window's new position.
    MakeBalloonRgn(width, height, anchor);
    // The system takes over the region given to SetWindowRgn, so a separate copy is passed and
    // m_rgnBalloon and m_rgnShadow stay available for painting.
    HRGN window = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(window, m_rgnBalloon, nullptr, RGN_COPY);
    if (m_curTool.dwStyles & STYLE_SHADOW) {
        m_rgnShadow.CreateRectRgn(0, 0, 0, 0);
        m_rgnShadow.CopyRgn(&m_rgnBalloon);
        m_rgnShadow.OffsetRgn(m_nSizes[SIZE_SHADOW_X], m_nSizes[SIZE_SHADOW_Y]);
        ::CombineRgn(window, window, m_rgnShadow, RGN_OR);
    }
    ::SetWindowRgn(m_hWnd, window, FALSE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CODTooltip::MakeBalloonRgn(int width, int height, POINT anchor)
{
    m_rgnBalloon.DeleteObject();
    // Dropping the shadow region here matters when the next tip has none: DrawShadow takes a
    // missing region as nothing to draw.
    m_rgnShadow.DeleteObject();
    ::ScreenToClient(m_hWnd, &anchor);
    RECT body { 0, 0, width, height };
    int baseY = 0;
    const int d = m_nDirection;
    // The anchor strip is kept free on the side facing the mouse even without STYLE_ANCHOR. With a
    // height of 56 and an anchor of 16, the body runs from 0 to 40 above the mouse, or from 16 to
    // 56 below it.
    if (d == 0 || d == 1) {
        body.bottom -= m_nSizes[SIZE_ANCHOR_HEIGHT];
        baseY = body.bottom;
    } else {
        body.top += m_nSizes[SIZE_ANCHOR_HEIGHT];
        baseY = body.top;
    }
    // Regions leave out their right and bottom edges, hence the added 1.
    if (m_curTool.dwStyles & STYLE_ROUNDED)
        m_rgnBalloon.CreateRoundRectRgn(
            body.left, body.top, body.right + 1, body.bottom + 1, m_nSizes[SIZE_ROUND_X], m_nSizes[SIZE_ROUND_Y]);
    else
        m_rgnBalloon.CreateRectRgn(body.left, body.top, body.right + 1, body.bottom + 1);
    if (m_curTool.dwStyles & STYLE_ANCHOR) {
        POINT tri[3];
        tri[0] = anchor;
        // The triangle's base lies on the body's edge, near the corner closest to the anchor. For
        // direction 3 with the mouse at x = 100 and offset 16, the window starts at 84, so the
        // apex is at client x 16, and the base runs from 16 to 28.
        if (d == 0 || d == 2) {
            tri[1] = POINT { body.right - m_nSizes[SIZE_ANCHOR_OFFSET], baseY };
            tri[2] = POINT { tri[1].x - m_nSizes[SIZE_ANCHOR_WIDTH], baseY };
        } else {
            tri[1] = POINT { body.left + m_nSizes[SIZE_ANCHOR_OFFSET], baseY };
            tri[2] = POINT { tri[1].x + m_nSizes[SIZE_ANCHOR_WIDTH], baseY };
        }
        HRGN triangle = ::CreatePolygonRgn(tri, 3, ALTERNATE);
        ::CombineRgn(m_rgnBalloon, m_rgnBalloon, triangle, RGN_OR);
        ::DeleteObject(triangle);
    }
}

// ---- Painting -------------------------------------------------------------------------------------

BOOL CODTooltip::OnEraseBkgnd(CDC*) { return FALSE; }

void CODTooltip::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    HideTip();
}

void CODTooltip::OnDestroy()
{
    KillTimer(TIMER_SHOW);
    KillTimer(TIMER_POP);
    // The handles are only forgotten, not destroyed, because they belong to the tool list.
    m_curTool.hIcon = nullptr;
    m_curTool.hBkBitmap = nullptr;
    CWnd::OnDestroy();
}

void CODTooltip::OnPaint()
{
    PAINTSTRUCT ps;
    HDC paint = ::BeginPaint(m_hWnd, &ps);
    PaintTip(paint);
    ::EndPaint(m_hWnd, &ps);
}

void CODTooltip::PaintTip(HDC paint)
{
    if (IsValidTool(m_nPendingTool)) {
        // Only here does a waiting tool count as shown, so GetShownTool lags behind ShowAt until
        // the first paint. The index is checked first because tools may have been removed in
        // between.
        m_nShownTool = m_nPendingTool;
        m_nPendingTool = -1;
    }
    // A paint with nothing pending (uncovered, or a theme change) draws the shown tip again.
    if (!::IsWindowVisible(m_hWnd) || !m_rgnBalloon.GetSafeHandle())
        return;
    RECT rc {};
    GetClientRect(&rc);
    rc.right -= 1;
    rc.bottom -= 1;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return;
    HDC mem = ::CreateCompatibleDC(paint);
    HBITMAP bmp = ::CreateCompatibleBitmap(paint, w, h);
    // What is on screen is copied into the bitmap before drawing, since the shadow blends with it.
    // OnEraseBkgnd leaves those pixels untouched for the same reason. Drawing off screen also
    // avoids flicker.
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ::BitBlt(mem, 0, 0, w, h, paint, 0, 0, SRCCOPY);
    DrawTip(CDC::FromHandle(mem), rc);
    ::BitBlt(paint, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
}

void CODTooltip::DrawShadow(CDC* dc)
{
    if (!m_rgnShadow.GetSafeHandle())
        return;
    HBRUSH brush = ::CreateSolidBrush(m_crColors[COLOR_SHADOW]);
    // R2_MASKPEN combines the brush with the pixels below by AND, so it can only darken: 0x808080
    // over white gives 0x808080, and black stays black.
    const int old = ::SetROP2(dc->m_hDC, R2_MASKPEN);
    ::FillRgn(dc->m_hDC, m_rgnShadow, brush);
    ::SetROP2(dc->m_hDC, old);
    ::DeleteObject(brush);
}

void CODTooltip::DrawTip(CDC* dc, RECT rect)
{
    const HDC hdc = dc->m_hDC;
    ::SetBkMode(hdc, TRANSPARENT);
    const DWORD styles = m_curTool.dwStyles;
    // The shadow is drawn before the clip region is selected, as it lies partly outside the
    // balloon. The rectangle then shrinks to the balloon's share.
    if (styles & STYLE_SHADOW) {
        DrawShadow(dc);
        rect.right -= m_nSizes[SIZE_SHADOW_X];
        rect.bottom -= m_nSizes[SIZE_SHADOW_Y];
    }
    ::SelectClipRgn(hdc, m_rgnBalloon);
    DrawBackground(dc, rect);
    HBRUSH border = ::CreateSolidBrush(m_crColors[COLOR_BORDER]);
    ::FrameRgn(hdc, m_rgnBalloon, border, m_nSizes[SIZE_BORDER_X], m_nSizes[SIZE_BORDER_Y]);
    ::DeleteObject(border);
    ::InflateRect(&rect, -m_nSizes[SIZE_MARGIN_X], -m_nSizes[SIZE_MARGIN_Y]);
    // Takes the anchor strip off the content area, on the same side as MakeBalloonRgn left it
    // free.
    if (m_nDirection == 2 || m_nDirection == 3)
        rect.top += m_nSizes[SIZE_ANCHOR_HEIGHT];
    else
        rect.bottom -= m_nSizes[SIZE_ANCHOR_HEIGHT];
    if (m_curTool.hIcon) {
        int y = rect.top;
        // Vertical centring wins when both icon styles are set, whereas for the text below the
        // bottom style wins. An icon of 16 in a content height of 40 starts 12 below the top.
        if (styles & STYLE_ICON_VCENTER)
            y = rect.top + (rect.bottom - rect.top - m_szIcon.cy) / 2;
        else if (styles & STYLE_ICON_BOTTOM)
            y = rect.bottom - m_szIcon.cy;
        ::DrawState(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_curTool.hIcon), 0, m_nSizes[SIZE_MARGIN_X], y,
            m_szIcon.cx, m_szIcon.cy, DST_ICON);
        // Moves the text past the icon and one margin, the same gap that ShowAt added to the
        // width.
        rect.left += m_nSizes[SIZE_MARGIN_X] + m_szIcon.cx;
    }
    int top = rect.top;
    if (styles & STYLE_TEXT_BOTTOM)
        top = rect.bottom - m_szText.cy;
    else if (styles & STYLE_TEXT_VCENTER)
        top = rect.top + (rect.bottom - rect.top - m_szText.cy) / 2;
    DrawMarkup(dc, rect.left, top, rect.right, rect.bottom, m_curTool.strText, FALSE);
    ::SelectClipRgn(hdc, nullptr);
}
