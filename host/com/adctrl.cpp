#include "host/com/adctrl.h"

#include "host/base/hostlog.h"
#include "host/base/strings.h"
#include "host/codec/codec.h"
#include "host/com/builtin.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/gdi/font.h"
#include "host/gdi/object.h"
#include "host/gdi/text.h"
#include "host/sys/crt.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace host {

namespace {

const char kAdClass[] = "ZKAdCtrlWnd";

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() > n && _stricmp(text.c_str() + text.size() - n, tail) == 0;
}

HBITMAP LoadLocalPicture(const std::string& path)
{
    FILE* f = WinFopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    std::vector<BYTE> data;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size > 0 && size <= kAdMaxPictureBytes && std::fseek(f, 0, SEEK_SET) == 0) {
        data.resize(static_cast<size_t>(size));
        if (std::fread(data.data(), 1, data.size(), f) != data.size())
            data.clear();
    } else if (size > kAdMaxPictureBytes) {
        HostLog("【ZKAdCtrl】picture %s is too large to show", path.c_str());
    }
    std::fclose(f);
    return data.empty() ? nullptr : LoadPictureBitmap(data.data(), data.size());
}

class AdControl : public IControlDispatch {
public:
    ~AdControl() override
    {
        if (IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
        if (m_hPicture)
            DeleteObject(m_hPicture);
    }

    bool Create(const ControlCreateParams& params)
    {
        m_hWnd = CreateControlWindow(kAdClass, WS_VISIBLE, params, this);
        return m_hWnd != nullptr;
    }

    HWND GetControlWindow() const override { return m_hWnd; }

    // Safe from any thread: the exchange is plain arithmetic, the rest runs on the window's thread.
    BOOL Invoke(DISPID id, WORD, const std::vector<DispArg>& args, DispArg* result) override
    {
        using K = DispArg::Kind;
        constexpr K I4 = DispArg::kI4;
        constexpr K S = DispArg::kStr;
        LONG answer = 0;
        switch (id) {
        case 3:
        case 5:
            if (!ArgsAre(args, { I4 }))
                return FALSE;
            break; // the owner and the value: nothing here reports back to them
        case 7:
            if (!ArgsAre(args, { I4 }))
                return FALSE;
            m_dwFirst = static_cast<DWORD>(args[0].nValue);
            break;
        case 8:
            if (!ArgsAre(args, { I4 }))
                return FALSE;
            answer = static_cast<LONG>(AdHandshakeAnswer(m_dwFirst, static_cast<DWORD>(args[0].nValue)));
            break;
        case 9:
            if (!ArgsAre(args, { I4, S, S, S, I4, I4 }))
                return FALSE;
            Show(args[1].str);
            break;
        case 10:
        case 11:
        case 12: {
            // Popups show in the control itself: nothing opens outside the program.
            const bool ok = id == 10 ? ArgsAre(args, { I4, S, I4, I4, I4 })
                : id == 11           ? ArgsAre(args, { I4, S, I4, I4, I4, I4, I4, I4 })
                                     : ArgsAre(args, { I4, S, I4, I4, I4, I4, I4 });
            if (!ok)
                return FALSE;
            Show(args[1].str);
            break;
        }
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
        Paint(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }

    // On the window's thread.
    void SetPage(const std::string& page)
    {
        m_strPage = page;
        if (m_hPicture)
            DeleteObject(m_hPicture);
        m_hPicture = nullptr;
        const std::string path = AdPicturePath(page.c_str());
        if (!path.empty())
            m_hPicture = LoadLocalPicture(path);
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }

private:
    void Show(const std::string& page)
    {
        const HWND hwnd = m_hWnd;
        RunOnWindowThread(hwnd, [hwnd, page] {
            // The control may have gone before a queued call arrives: its window went with it.
            if (auto* control = reinterpret_cast<AdControl*>(GetWindowLong(hwnd, GWLP_USERDATA)))
                control->SetPage(page);
        });
    }

    // Where no page is shown the place shows what its window draws under it: the window prints
    // its client area into the control's DC, else its class's ground (the face colour without one).
    void PaintGround(HDC dc, const RECT& rc)
    {
        const HWND parent = GetParent(m_hWnd);
        POINT at { 0, 0 };
        if (parent)
            MapWindowPoints(m_hWnd, parent, &at, 1);
        POINT old {};
        OffsetViewportOrgEx(dc, -at.x, -at.y, &old);
        const LRESULT printed
            = parent ? SendMessage(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT) : 0;
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
        if (printed)
            return;
        HBRUSH ground = parent ? reinterpret_cast<HBRUSH>(GetClassLong(parent, GCL_HBRBACKGROUND)) : nullptr;
        const uintptr_t v = reinterpret_cast<uintptr_t>(ground);
        if (v > 0 && v <= 31) // COLOR_x + 1
            ground = GetSysColorBrush(static_cast<int>(v - 1));
        FillRect(dc, &rc, ground ? ground : GetSysColorBrush(COLOR_BTNFACE));
    }

    void Paint(HDC dc)
    {
        RECT rc;
        GetClientRect(m_hWnd, &rc);
        if (m_strPage.empty()) {
            PaintGround(dc, rc);
            return;
        }
        HBRUSH back = CreateSolidBrush(kAdBackground);
        FillRect(dc, &rc, back);
        DeleteObject(back);
        HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kAdTextColour);
        RECT text = { rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2 };
        BITMAP bm {};
        if (m_hPicture && GetObject(m_hPicture, sizeof(bm), &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
            // The address on one line above the picture, the picture fitted into the rest.
            DrawText(dc, m_strPage.c_str(), static_cast<int>(m_strPage.size()), &text,
                DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            const int top = rc.top + 18;
            HDC pic = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(pic, m_hPicture);
            StretchBlt(
                dc, rc.left, top, rc.right - rc.left, rc.bottom - top, pic, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
            SelectObject(pic, old);
            DeleteDC(pic);
        } else {
            DrawText(
                dc, m_strPage.c_str(), static_cast<int>(m_strPage.size()), &text, DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        }
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }

    HWND m_hWnd = nullptr;
    std::atomic<DWORD> m_dwFirst { 0 };
    // Only the window's thread reads or writes these.
    std::string m_strPage;
    HBITMAP m_hPicture = nullptr;
};

LRESULT CALLBACK AdWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* control = reinterpret_cast<AdControl*>(GetWindowLong(hwnd, GWLP_USERDATA));
    return control ? control->Proc(msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

std::string AdPicturePath(const char* address)
{
    if (!address || _strnicmp(address, "file://", 7) != 0)
        return std::string();
    std::string path = address + 7;
    if (path.find_first_of("?#") != std::string::npos)
        return std::string();
    if (!EndsWithNoCase(path, ".bmp") && !EndsWithNoCase(path, ".gif") && !EndsWithNoCase(path, ".jpg")
        && !EndsWithNoCase(path, ".jpeg"))
        return std::string();
    // A ".." component, looked for lead-byte aware: a trail byte is never a separator.
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        const unsigned char c = i < path.size() ? static_cast<unsigned char>(path[i]) : '\\';
        if (c == '\\' || c == '/') {
            if (i - start == 2 && path.compare(start, 2, "..") == 0)
                return std::string();
            start = i + 1;
        } else if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
            ++i;
        }
    }
    return path;
}

std::unique_ptr<IControlDispatch> MakeAdControl(const ControlCreateParams& params)
{
    static std::once_flag s_class;
    std::call_once(s_class, [] { RegisterControlWindowClass(kAdClass, AdWndProc); });
    return CreateWindowedControl<AdControl>(params, "ZKAdCtrl");
}

void RegisterAdControl() { RegisterControlClass(HOST_AD_CLSID, &MakeAdControl); }

} // namespace host
