/*
 * Nests three windows: an outer one that paints the edge, an inner one that clips, and the avatar
 * control inside it, which keeps its fixed size. Create builds them from the outside in. Each
 * later resize fits the inner window, computes the control's offset through Place, moves the
 * control and places the badge again. DrawTo uses the same offset computation to draw into another
 * device context. The border width is static, so all instances use the one given to the latest
 * Create.
 */
#include "platform/AvatarWnd.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/sys/module.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

int CAvatarWnd::s_nBorder = 2;

namespace {

const char kHostClass[] = "ZKAvatarHostWnd";
const char kInnerClass[] = "ZKAvatarInnerWnd";

void RegisterClasses()
{
    // A window class can be registered only once per process under the same name, hence the once
    // flag.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        WNDCLASS wc {};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = kHostClass;
        RegisterClass(&wc);
        wc.lpszClassName = kInnerClass;
        RegisterClass(&wc);
    });
}

// A bitmap of the resource library, from its packed DIB; the size checked before the copy.
HBITMAP LoadBadge(UINT id, SIZE* size)
{
    HMODULE module = AfxGetResourceHandle();
    HRSRC res = FindResource(module, MAKEINTRESOURCE(id), RT_BITMAP);
    const BYTE* data = res ? static_cast<const BYTE*>(LockResource(LoadResource(module, res))) : nullptr;
    const DWORD bytes = res ? SizeofResource(module, res) : 0;
    if (!data || bytes < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFO info {};
    std::memcpy(&info.bmiHeader, data, sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER& h = info.bmiHeader;
    // Only 24-bit pictures are accepted. They need no colour table, so the pixels are taken to
    // start right after the header.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biWidth <= 0 || h.biWidth > 256
        || h.biHeight == 0 || std::abs(h.biHeight) > 256)
        return nullptr;
    // Rows are padded to a multiple of 4 bytes: a width of 14 gives 42 bytes of pixels and a
    // stride of 44.
    const DWORD stride = (static_cast<DWORD>(h.biWidth) * 3 + 3) & ~3u;
    const DWORD pixels = stride * static_cast<DWORD>(std::abs(h.biHeight));
    // The first test must come first, because the subtraction is unsigned and would wrap round if
    // the header were larger than the resource.
    if (h.biSize > bytes || bytes - h.biSize < pixels)
        return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return bitmap;
    std::memcpy(bits, data + h.biSize, pixels);
    size->cx = h.biWidth;
    size->cy = std::abs(h.biHeight);
    return bitmap;
}

} // namespace

BEGIN_MESSAGE_MAP(CAvatarWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CAvatarWnd::~CAvatarWnd()
{
    // The control goes first, as it has been given the handle of the badge deleted below.
    m_avatar.DestroyControl();
    if (m_hBadge)
        DeleteObject(m_hBadge);
}

BOOL CAvatarWnd::Create(LPCSTR descriptor, UINT state, CWnd* parent, UINT idBase, int border)
{
    if (!parent || !::IsWindow(parent->GetSafeHwnd()))
        return FALSE;
    // Set before the window is created, since OnSize reads it and can run during creation.
    s_nBorder = border;
    m_nDefaultWidth = 2 * border + 60;
    m_nDefaultHeight = 2 * border + 84;
    RegisterClasses();
    if (!CreateEx(0, kHostClass, "", WS_CHILD, RECT { 0, 0, 150, 150 }, parent, idBase + 27000))
        return FALSE;
    if (!m_wndInner.CreateEx(
            0, kInnerClass, "", WS_CHILD, RECT { border, border, 150 - border, 150 - border }, this, idBase + 27010))
        return FALSE;
    // Equals the side of the inner window: a border of 2 gives 146, the span from 2 to 148. The
    // default size is then 64 x 88.
    const int side = 2 * (75 - border);
    if (!m_avatar.CreateControl(m_wndInner.GetSafeHwnd(), RECT { 0, 0, side, side }, idBase + 27020, WS_VISIBLE))
        return FALSE;
    // Zero-filled and copied to one byte less than its size, so the text stays terminated however
    // long the descriptor is. A null descriptor sends all zeros.
    BYTE block[kAvatarDescriptorSize] = {};
    if (descriptor)
        std::memcpy(block, descriptor, strnlen(descriptor, kAvatarDescriptorSize - 1));
    m_avatar.SetDescriptor(block, kAvatarDescriptorSize);
    m_avatar.Set20(1);
    m_avatar.Set12(1);
    m_avatar.Reset(nullptr);
    m_avatar.SetState(static_cast<LONG>(state));
    // The windows are created hidden and shown only now, when the control has its descriptor and
    // state.
    ShowWindow(SW_SHOW);
    m_wndInner.ShowWindow(SW_SHOW);
    if (HWND control = m_avatar.GetControlWindow())
        ::ShowWindow(control, SW_SHOW);
    return TRUE;
}

void CAvatarWnd::Place(int w, int h)
{
    const POINT pt = AvatarPlacement(w, h);
    m_nOffsetX = pt.x;
    m_nOffsetY = pt.y;
}

void CAvatarWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    const int w = cx - 2 * s_nBorder;
    const int h = cy - 2 * s_nBorder;
    // The outer window can be sized during its own creation, before the inner one exists.
    if (!::IsWindow(m_wndInner.GetSafeHwnd()))
        return;
    m_wndInner.MoveWindow(s_nBorder, s_nBorder, w, h);
    m_nInnerWidth = w;
    m_nInnerHeight = h;
    if (!m_avatar.GetControl())
        return;
    Place(w, h);
    if (HWND control = m_avatar.GetControlWindow())
        ::MoveWindow(control, m_nOffsetX, m_nOffsetY, kAvatarControlWidth, kAvatarControlHeight, TRUE);
    ShowBadge(m_dwBadgeFlags);
}

void CAvatarWnd::ShowBadge(DWORD flags)
{
    const UINT id = AvatarBadgeBitmap(flags);
    SIZE size {};
    HBITMAP badge = id ? LoadBadge(id, &size) : nullptr;
    if (!badge) {
        // An id of 0 means that the flags call for no badge, so only a failed load is logged.
        if (id)
            theLog.Printf("【CAvatarWnd::ShowBadge】bitmap %u could not be loaded", id);
        m_avatar.ShowBadge(0, 0, 14, 14, nullptr);
        return;
    }
    if (m_hBadge)
        DeleteObject(m_hBadge);
    m_hBadge = badge;
    const POINT at = AvatarBadgePlace(m_nInnerWidth, m_nInnerHeight, POINT { m_nOffsetX, m_nOffsetY }, size);
    // Window handles carry only 32 significant bits, so the LONG loses nothing in a 64-bit
    // process.
    LONG handle = HandleToLong32(badge);
    m_avatar.ShowBadge(static_cast<SHORT>(at.x), static_cast<SHORT>(at.y), static_cast<SHORT>(size.cx),
        static_cast<SHORT>(size.cy), &handle);
}

void CAvatarWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc) {
        // The update region is cleared by hand here, or WM_PAINT would be sent again and again.
        theLog.Printf("【CAvatarWnd::OnPaint】no device context: the drawing is skipped");
        ::ValidateRect(m_hWnd, nullptr);
        return;
    }
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    // The bump edge is 2 pixels wide, so growing the rectangle by 3 puts it wholly outside the
    // client area, where it is clipped away.
    if (s_nBorder <= 0) {
        rc.left -= 3;
        rc.top -= 3;
        rc.right += 3;
        rc.bottom += 3;
    }
    ::DrawEdge(dc, &rc, EDGE_BUMP, BF_RECT);
    EndPaint(m_hWnd, &ps);
}

BOOL CAvatarWnd::DrawTo(CDC* dc, int x, int y, int width, int height)
{
    if (width == 0)
        width = 71;
    if (height == 0)
        height = 96;
    Place(width, height);
    // The offset is passed without its sign: -39 becomes 39. TRUE is returned even when there was
    // nothing to draw with.
    if (m_avatar.GetControl() && dc)
        m_avatar.DrawTo(dc->GetSafeHdc(), x, y, std::abs(m_nOffsetX), std::abs(m_nOffsetY), width, height);
    return TRUE;
}
