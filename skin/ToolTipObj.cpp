/*
 * Shows a balloon for the tool under the cursor once the mouse has rested there. RelayEvent takes
 * the mouse messages, notes the position in m_ptLast and restarts the show timer; OnTimer checks
 * that the cursor has not moved, runs HitTest again and passes the tool to ShowTool. ShowTool
 * keeps a copy in m_current, which Paint draws later, so the two must agree on margins, font and
 * placement. Create has to succeed before events are relayed, since the timers belong to its
 * window.
 */
#include "skin/ToolTipObj.h"

#include "host/gdi/draw.h"
#include "host/gdi/text.h"
#include "skin/GdiHelpers.h"

#include <algorithm>

namespace {

constexpr const char* kClassName = "ToolTipObjWnd";
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;

bool ValidId(int id) { return id >= 0 && id <= 0xFFFF; }

} // namespace

CToolTipObj::CToolTipObj()
    : m_hOwner(nullptr)
    , m_hFont(nullptr)
    , m_hDesktop(::GetDesktopWindow())
    , m_hWnd(nullptr)
    , m_ptLast { 0, 0 }
    , m_nShowDelay(1000)
    , m_nHideDelay(6000)
    , m_bLeft(FALSE)
    , m_bAbove(FALSE)
    , m_hbrFrame(::CreateSolidBrush(0xD0C0C0))
    , m_hbrFill(::CreateSolidBrush(0xE8E8E8))
    , m_crText(0)
{
}

CToolTipObj::~CToolTipObj()
{
    ::DeleteObject(m_hbrFrame);
    ::DeleteObject(m_hbrFill);
    // The window goes before its class, because a class with a live window cannot be unregistered.
    // DestroyWindow sends WM_DESTROY back into this object, which must still be intact here.
    if (::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    ::UnregisterClass(kClassName, AfxGetInstanceHandle());
}

BOOL CToolTipObj::Create(HWND owner, HFONT font)
{
    // A repeated call changes the owner and font but keeps the existing window. The font is not
    // deleted here, so it must outlive its use by the tooltip.
    m_hOwner = owner;
    m_hFont = font;
    if (::IsWindow(m_hWnd))
        return TRUE;
    WNDCLASS wc {};
    wc.lpfnWndProc = StaticProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kClassName;
    WNDCLASS existing {};
    // Registration fails when another tooltip object has already registered the class; finding the
    // class then counts as success.
    if (!::RegisterClass(&wc) && !::GetClassInfo(wc.hInstance, kClassName, &existing))
        return FALSE;
    m_hWnd = ::CreateWindowEx(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr, wc.hInstance, this);
    return m_hWnd != nullptr;
}

void CToolTipObj::Add(const ToolTipEntry& tool)
{
    // Owner and id together are the key. A known tool is overwritten in place and keeps its
    // position, which matters because HitTest returns the first rectangle that matches.
    for (auto& t : m_tools)
        if (t.owner == tool.owner && t.id == tool.id) {
            t.notify = tool.notify;
            t.rectMode = tool.rectMode;
            t.rect = tool.rect;
            t.placement = tool.placement;
            t.textMode = tool.textMode;
            t.text = tool.text;
            t.imageMode = tool.imageMode;
            t.image = tool.image;
            return;
        }
    m_tools.push_back(tool);
}

void CToolTipObj::AddTool(HWND owner, LPCSTR text, HWND notify)
{
    ToolTipEntry t;
    t.owner = owner;
    t.notify = notify;
    t.id = -1;
    t.rectMode = 0;
    // With a notify window the text is only a default, which ShowTool lets that window replace
    // each time.
    t.textMode = notify ? 2 : 1;
    t.text = text ? text : "";
    Add(t);
}

void CToolTipObj::AddToolRect(HWND owner, int id, const RECT* rect, LPCSTR text, HWND notify)
{
    // The id -1 is kept for whole-window tools, so an id outside 0 to 0xFFFF is dropped without a
    // word.
    if (!ValidId(id))
        return;
    ToolTipEntry t;
    t.owner = owner;
    t.notify = notify;
    t.id = id;
    t.rectMode = 1;
    // Without a rectangle the tool keeps an empty one, which contains no point.
    if (rect)
        t.rect = *rect;
    t.textMode = notify ? 2 : 1;
    t.text = text ? text : "";
    Add(t);
}

void CToolTipObj::AddImageTool(HWND owner, int id, const RECT* rect, HBITMAP image, HWND notify)
{
    if (!ValidId(id))
        return;
    ToolTipEntry t;
    t.owner = owner;
    t.notify = notify;
    t.id = id;
    t.rectMode = 1;
    if (rect)
        t.rect = *rect;
    t.textMode = 0;
    t.imageMode = notify ? 2 : 1;
    t.image = image;
    Add(t);
}

void CToolTipObj::RemoveTools(HWND wnd, int id)
{
    if (id != -1) {
        auto it = std::find_if(
            m_tools.begin(), m_tools.end(), [&](const ToolTipEntry& t) { return t.owner == wnd && t.id == id; });
        if (it != m_tools.end())
            m_tools.erase(it);
        return;
    }
    // Climbs from the tool's window through its parents. For a button inside a panel, removing the
    // panel's tools goes button, panel, match. The comparison with wnd comes before the stop at
    // m_hOwner, so the owner itself can be given as wnd.
    auto below = [&](const ToolTipEntry& t) {
        // A bound on the walk: a chain of windows never runs this deep.
        HWND h = t.owner;
        for (int depth = 0; depth < 1000; ++depth) {
            if (h == wnd)
                return true;
            if (!h || h == m_hOwner || h == m_hDesktop)
                return false;
            h = ::GetParent(h);
        }
        return false;
    };
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(), below), m_tools.end());
}

std::optional<ToolTipEntry> CToolTipObj::HitTest(POINT screen)
{
    HWND under = ::WindowFromPoint(screen);
    // WindowFromPoint passes over disabled windows, and ChildWindowFromPointEx looks just one
    // level down. The loop therefore descends step by step, skipping hidden children, and also
    // reaches disabled controls.
    for (HWND h = under; h && ::IsWindowVisible(h);) {
        under = h;
        POINT local = screen;
        ::ScreenToClient(h, &local);
        HWND child = ::ChildWindowFromPointEx(h, local, CWP_SKIPINVISIBLE);
        if (!child || child == h)
            break;
        h = child;
    }
    if (!under)
        return std::nullopt;
    POINT pt = screen;
    ::ScreenToClient(under, &pt);
    std::optional<ToolTipEntry> whole;
    // By index: a notify window may add or remove tools while it answers.
    for (size_t i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i].owner != under)
            continue;
        // A whole-window tool is a fallback: it is remembered, and a matching rectangle of the
        // same window wins wherever it stands in the list.
        if (m_tools[i].id == -1) {
            whole = m_tools[i];
            continue;
        }
        if (m_tools[i].rectMode == 2) {
            // The notify window gets a copy, because a change to m_tools during SendMessage could
            // move or erase the entry.
            ToolTipEntry asked = m_tools[i];
            if (asked.notify)
                ::SendMessage(asked.notify, TTO_GETRECT, 0, reinterpret_cast<LPARAM>(&asked));
            // The slot may now hold another tool, so the new rectangle is stored only if owner and
            // id still match.
            if (i < m_tools.size() && m_tools[i].owner == asked.owner && m_tools[i].id == asked.id)
                m_tools[i].rect = asked.rect;
            if (::PtInRect(&asked.rect, pt))
                return asked;
            continue;
        }
        if (m_tools[i].rectMode == 1 && ::PtInRect(&m_tools[i].rect, pt))
            return m_tools[i];
    }
    return whole;
}

// With a text of 80 x 13 and an image of 16 x 16, placement 3 gives 96 x 16 and placement 4 gives
// 80 x 29. Placement 0 takes the image's size if there is a usable image, else the text's.
SIZE CToolTipObj::Measure(const ToolTipEntry& tool)
{
    int tw = 0, th = 0, bw = 0, bh = 0;
    if (tool.textMode != 0) {
        HDC dc = ::GetDC(m_hWnd);
        if (dc) {
            HGDIOBJ old = m_hFont ? ::SelectObject(dc, m_hFont) : nullptr;
            RECT rc { 0, 0, 0, 0 };
            ::DrawText(dc, tool.text, -1, &rc, DT_CALCRECT);
            tw = rc.right - rc.left;
            th = rc.bottom - rc.top;
            if (old)
                ::SelectObject(dc, old);
            ::ReleaseDC(m_hWnd, dc);
        } else {
            SkipPaint(m_hWnd, "CToolTipObj::Measure", false);
        }
    }
    BITMAP bm {};
    bool image = tool.imageMode != 0 && tool.image && ::GetObject(tool.image, sizeof bm, &bm);
    if (image) {
        bw = bm.bmWidth;
        bh = bm.bmHeight;
    }
    switch (tool.placement) {
    case 0:
        return image ? SIZE { bw, bh } : SIZE { tw, th };
    case 1:
    case 3:
        return SIZE { tw + bw, std::max(th, bh) };
    case 2:
    case 4:
        return SIZE { std::max(tw, bw), th + bh };
    }
    return SIZE { 0, 0 };
}

void CToolTipObj::ShowTool(const ToolTipEntry& tool, POINT cursor)
{
    // The notify window changes this copy and not the stored tool, so it is asked anew at the next
    // showing.
    m_current = tool;
    if ((m_current.textMode == 2 || m_current.imageMode == 2) && m_current.notify)
        ::SendMessage(m_current.notify, TTO_GETCONTENT, 0, reinterpret_cast<LPARAM>(&m_current));
    if (!::IsWindow(m_hWnd))
        return;
    SIZE content = Measure(m_current);
    // The content gets margins of 12 at the sides and 10 above and below; the tail takes 10 more
    // rows of the window. Content of 80 x 13 gives W = 104, H = 33 and a window of 104 x 43.
    int W = content.cx + 24, H = content.cy + 20;
    // The balloon goes left of and above the cursor when it fits there, else to the right or
    // below.
    m_bLeft = cursor.x >= W;
    m_bAbove = cursor.y >= H;

    HRGN body = m_bAbove ? ::CreateRoundRectRgn(0, 0, W, H, 12, 10) : ::CreateRoundRectRgn(0, 10, W, H + 10, 12, 10);
    int tipX = m_bLeft ? W - 12 : 12;
    int tipY = m_bAbove ? H + 10 : 0;
    // In the upper position the tail starts one row inside the body, so the joined region has no
    // gap.
    int baseY = m_bAbove ? H - 1 : 10;
    POINT tail[3] = { { tipX, tipY }, { tipX, baseY }, { m_bLeft ? W - 24 : 24, baseY } };
    // The tail is copied into body and can be freed, but body belongs to the system after
    // SetWindowRgn and must not be deleted here.
    HRGN tailRgn = ::CreatePolygonRgn(tail, 3, ALTERNATE);
    ::CombineRgn(body, body, tailRgn, RGN_OR);
    ::DeleteObject(tailRgn);
    ::SetWindowRgn(m_hWnd, body, FALSE);

    // Puts the tail's tip on the cursor. For W = 104, H = 33 and a cursor at 500, 400 the window
    // starts at 408, 357, and the tip at 92, 43 inside it lands on 500, 400.
    int x = m_bLeft ? cursor.x - W + 12 : cursor.x - 12;
    int y = m_bAbove ? cursor.y - H - 10 : cursor.y;
    ::SetWindowPos(m_hWnd, nullptr, x, y, W, H + 10, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    // A delay of zero or less leaves the balloon up until something else hides it.
    if (m_nHideDelay > 0)
        ::SetTimer(m_hWnd, kHideTimer, static_cast<UINT>(m_nHideDelay), nullptr);
}

void CToolTipObj::Hide()
{
    if (::IsWindow(m_hWnd) && ::IsWindowVisible(m_hWnd))
        ::ShowWindow(m_hWnd, SW_HIDE);
}

void CToolTipObj::RelayEvent(const MSG* msg)
{
    if (!msg)
        return;
    switch (msg->message) {
    case WM_MOUSEMOVE: {
        POINT pt;
        // Windows also sends WM_MOUSEMOVE when windows change under a resting cursor. Without this
        // test the balloon's own appearance could hide it again.
        if (!::GetCursorPos(&pt) || (pt.x == m_ptLast.x && pt.y == m_ptLast.y))
            return;
        if (HitTest(pt)) {
            m_ptLast = pt;
            Hide();
            ::KillTimer(m_hWnd, kShowTimer);
            ::KillTimer(m_hWnd, kHideTimer);
            ::SetTimer(m_hWnd, kShowTimer, static_cast<UINT>(m_nShowDelay), nullptr);
        } else {
            // The show timer may still run, but m_ptLast keeps the old position, so OnTimer finds
            // the cursor elsewhere and shows nothing.
            Hide();
        }
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        Hide();
        return;
    }
}

void CToolTipObj::OnTimer(UINT_PTR id)
{
    ::KillTimer(m_hWnd, id);
    // Window timers repeat, so the kill above makes each of them fire once.
    if (id == kShowTimer) {
        POINT pt;
        if (!::GetCursorPos(&pt) || pt.x != m_ptLast.x || pt.y != m_ptLast.y)
            return;
        // Tools or windows may have changed during the pause, so the hit is looked up afresh.
        if (auto tool = HitTest(pt))
            ShowTool(*tool, pt);
    } else if (id == kHideTimer) {
        Hide();
    }
}

void CToolTipObj::Paint(HWND hWnd)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hWnd, &ps);
    if (!dc) {
        SkipPaint(hWnd, "CToolTipObj::Paint", true);
        return;
    }
    ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = m_hFont ? ::SelectObject(dc, m_hFont) : nullptr;
    ::SetTextColor(dc, m_crText);
    RECT client;
    ::GetClientRect(hWnd, &client);
    ::FillRect(dc, &client, m_hbrFill);
    // GetWindowRgn copies into a region that must already exist; the copy is ours to delete.
    HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
    if (::GetWindowRgn(hWnd, shape) != ERROR)
        ::FrameRgn(dc, shape, m_hbrFrame, 2, 2);
    ::DeleteObject(shape);

    // Undoes ShowTool's margins, with the tail's 10 rows added on its side. A client of 104 x 43
    // above the cursor leaves 12, 10 to 92, 23, which is the measured 80 x 13.
    RECT content { client.left + 12, client.top + (m_bAbove ? 10 : 20), client.right - 12,
        client.bottom - (m_bAbove ? 20 : 10) };
    int bw = 0, bh = 0;
    BITMAP bm {};
    if (m_current.imageMode != 0 && m_current.image && ::GetObject(m_current.image, sizeof bm, &bm)) {
        bw = bm.bmWidth;
        bh = bm.bmHeight;
        int x = content.left, y = content.top;
        if (m_current.placement == 1)
            x = content.right - bw;
        else if (m_current.placement == 2)
            y = content.bottom - bh;
        if (m_current.placement <= 4) {
            HDC mem = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(mem, m_current.image);
            ::BitBlt(dc, x, y, bw, bh, mem, 0, 0, SRCCOPY);
            ::SelectObject(mem, old);
            ::DeleteDC(mem);
        }
    }
    if (m_current.textMode != 0) {
        // Text moves aside just for an image on its left or above it; in placements 1 and 2 the
        // image was moved instead.
        RECT rc = content;
        if (m_current.placement == 3)
            rc.left += bw;
        else if (m_current.placement == 4)
            rc.top += bh;
        ::DrawText(dc, m_current.text, -1, &rc, 0);
    }
    if (oldFont)
        ::SelectObject(dc, oldFont);
    ::EndPaint(hWnd, &ps);
}

LRESULT CALLBACK CToolTipObj::StaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The object pointer arrives with WM_NCCREATE. Messages before that find none and get the
    // default handling.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        ::SetWindowLong(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CToolTipObj*>(::GetWindowLong(hWnd, GWL_USERDATA));
    if (!self)
        return ::DefWindowProc(hWnd, msg, wParam, lParam);
    return self->WindowProc(hWnd, msg, wParam, lParam);
}

LRESULT CToolTipObj::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Handled messages go on to DefWindowProc too; after Paint the window is already validated, so
    // the default painting has nothing left to draw.
    switch (msg) {
    case WM_DESTROY:
        ::KillTimer(hWnd, kShowTimer);
        ::KillTimer(hWnd, kHideTimer);
        break;
    case WM_PAINT:
        Paint(hWnd);
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    }
    return ::DefWindowProc(hWnd, msg, wParam, lParam);
}
