#include "host/com/avatarctrl.h"

#include "host/base/hostlog.h"
#include "host/com/builtin.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/gdi/object.h"
#include "host/gdi/pen.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"

#include <algorithm>
#include <mutex>

namespace host {

namespace {

const char kAvatarClass[] = "ZKAvatarCtrlWnd";

template <class H> H FromLong32(LONG n) { return reinterpret_cast<H>(static_cast<ULONG_PTR>(static_cast<DWORD>(n))); }

class AvatarControl : public IControlDispatch {
public:
    ~AvatarControl() override
    {
        if (IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
        if (m_hPictureDC) {
            SelectObject(m_hPictureDC, m_hOldBitmap);
            DeleteDC(m_hPictureDC);
        }
        if (m_hPicture)
            DeleteObject(m_hPicture);
    }

    bool Create(const ControlCreateParams& params)
    {
        if (!MakePicture())
            return false;
        m_hWnd = CreateControlWindow(kAvatarClass, 0, params, this);
        return m_hWnd != nullptr;
    }

    HWND GetControlWindow() const override { return m_hWnd; }

    BOOL Invoke(DISPID id, WORD, const std::vector<DispArg>& args, DispArg* result) override
    {
        LONG answer = TRUE;
        switch (id) {
        case 1:
            if (!ArgsAre(args, { DispArg::kI2Ref }))
                return FALSE;
            if (args[0].pI2)
                *args[0].pI2 = 0;
            break;
        case 8:
            if (!ArgsAre(args, { DispArg::kPtr, DispArg::kI4 }))
                return FALSE;
            break; // the seat record: the plain figure is the same for everyone
        case 10:
            if (!ArgsAre(args, { DispArg::kI2, DispArg::kI2, DispArg::kI2, DispArg::kI2, DispArg::kI4Ref }))
                return FALSE;
            SetBadge(args);
            break;
        case 12:
        case 14:
        case 20:
            if (!ArgsAre(args, { DispArg::kI4 }))
                return FALSE;
            break; // settings the plain figure does not show
        case 23:
            if (args.size() != 9)
                return FALSE;
            for (const DispArg& a : args)
                if (a.nKind != DispArg::kI4)
                    return FALSE;
            answer = DrawTo(FromLong32<HDC>(args[0].nValue), args[1].nValue, args[2].nValue, args[3].nValue,
                args[4].nValue, args[5].nValue, args[6].nValue);
            break;
        default:
            return FALSE;
        }
        if (result)
            *result = DispArg::I4(answer);
        return TRUE;
    }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_ERASEBKGND)
            return 1;
        if (msg != WM_PAINT)
            return DefWindowProc(m_hWnd, msg, wp, lp);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        RECT rc;
        GetClientRect(m_hWnd, &rc);
        DrawTo(dc, 0, 0, 0, 0, rc.right, rc.bottom);
        EndPaint(m_hWnd, &ps);
        return 0;
    }

private:
    bool MakePicture()
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kAvatarPictureWidth;
        info.bmiHeader.biHeight = -kAvatarPictureHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_hPicture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_hPictureDC = m_hPicture ? CreateCompatibleDC(nullptr) : nullptr;
        if (!m_hPictureDC)
            return false;
        m_hOldBitmap = SelectObject(m_hPictureDC, m_hPicture);
        PaintFigure();
        return true;
    }

    // The figure alone; the badge goes on top of it.
    void PaintFigure()
    {
        const RECT all = { 0, 0, kAvatarPictureWidth, kAvatarPictureHeight };
        HBRUSH back = CreateSolidBrush(kAvatarBackground);
        FillRect(m_hPictureDC, &all, back);
        DeleteObject(back);
        HBRUSH figure = CreateSolidBrush(kAvatarFigure);
        HGDIOBJ oldBrush = SelectObject(m_hPictureDC, figure);
        HGDIOBJ oldPen = SelectObject(m_hPictureDC, GetStockObject(NULL_PEN));
        const RECT& s = kAvatarShoulders;
        // Shoulders: the upper half of a wide ellipse, cut flat at the bottom.
        IntersectClipRect(m_hPictureDC, s.left, s.top, s.right, s.bottom);
        Ellipse(m_hPictureDC, s.left, s.top, s.right, s.top + 2 * (s.bottom - s.top));
        SelectClipRgn(m_hPictureDC, nullptr);
        const RECT& h = kAvatarHead;
        Ellipse(m_hPictureDC, h.left, h.top, h.right, h.bottom);
        SelectObject(m_hPictureDC, oldPen);
        SelectObject(m_hPictureDC, oldBrush);
        DeleteObject(figure);
    }

    // The badge is copied into the picture: the caller keeps and may delete its bitmap.
    void SetBadge(const std::vector<DispArg>& args)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            PaintFigure();
            HBITMAP badge = args[4].pI4 ? FromLong32<HBITMAP>(*args[4].pI4) : nullptr;
            BITMAP bm {};
            if (badge && GetObject(badge, sizeof(bm), &bm)) {
                HDC dc = CreateCompatibleDC(nullptr);
                HGDIOBJ old = SelectObject(dc, badge);
                const int w = std::min<int>(args[2].nValue, bm.bmWidth);
                const int h = std::min<int>(args[3].nValue, bm.bmHeight);
                if (old && w > 0 && h > 0)
                    BitBlt(m_hPictureDC, args[0].nValue, args[1].nValue, w, h, dc, 0, 0, SRCCOPY);
                SelectObject(dc, old);
                DeleteDC(dc);
            } else if (badge) {
                HostLog("【ZKAvatar】badge bitmap is not a bitmap");
            }
        }
        InvalidateRect(m_hWnd, nullptr, FALSE); // queued when called from another thread
    }

    LONG DrawTo(HDC dc, LONG x, LONG y, LONG xOffset, LONG yOffset, LONG width, LONG height)
    {
        if (!dc || width <= 0 || height <= 0)
            return FALSE;
        // Beyond the picture the background shows.
        const RECT target = { x, y, x + width, y + height };
        HBRUSH back = CreateSolidBrush(kAvatarBackground);
        FillRect(dc, &target, back);
        DeleteObject(back);
        const LONG left = std::max<LONG>(xOffset, 0);
        const LONG top = std::max<LONG>(yOffset, 0);
        const LONG right = std::min<LONG>(xOffset + width, kAvatarPictureWidth);
        const LONG bottom = std::min<LONG>(yOffset + height, kAvatarPictureHeight);
        if (right <= left || bottom <= top)
            return TRUE;
        std::lock_guard<std::mutex> guard(m_lock);
        return BitBlt(
            dc, x + left - xOffset, y + top - yOffset, right - left, bottom - top, m_hPictureDC, left, top, SRCCOPY);
    }

    HWND m_hWnd = nullptr;
    std::mutex m_lock; // the picture: painted on the interface thread, drawn from the render thread
    HBITMAP m_hPicture = nullptr;
    HDC m_hPictureDC = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
};

LRESULT CALLBACK AvatarWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* control = reinterpret_cast<AvatarControl*>(GetWindowLong(hwnd, GWLP_USERDATA));
    return control ? control->Proc(msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

std::unique_ptr<IControlDispatch> MakeAvatarControl(const ControlCreateParams& params)
{
    static std::once_flag s_class;
    std::call_once(s_class, [] { RegisterControlWindowClass(kAvatarClass, AvatarWndProc); });
    return CreateWindowedControl<AvatarControl>(params, "ZKAvatar");
}

void RegisterAvatarControl() { RegisterControlClass(HOST_AVATAR_CLSID, &MakeAvatarControl); }

} // namespace host
