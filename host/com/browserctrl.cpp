#include "host/com/browserctrl.h"

#include "host/base/hostlog.h"
#include "host/base/strings.h"
#include "host/com/builtin.h"
#include "host/com/dispatch.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/gdi/object.h"
#include "host/gdi/text.h"
#include "host/sys/shell.h"
#include "host/user/input.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"

#include <cstring>
#include <mutex>

namespace host {

namespace {

const char kBrowserClass[] = "HostWebBrowserWnd";
constexpr DISPID kNavigate = 104;
constexpr DISPID kLocationName = 210;
constexpr DISPID kLocationUrl = 211;
constexpr DISPID kWindowClosing = 263;
constexpr COLORREF kPageBackground = 0x00FFFFFF;
constexpr COLORREF kTitleColour = 0x00303030;
constexpr COLORREF kLinkColour = 0x00FF0000; // blue
constexpr COLORREF kTextColour = 0x00606060;
const int kMargin = 12;

bool IsWebAddress(const char* address)
{
    return _strnicmp(address, "http://", 7) == 0 || _strnicmp(address, "https://", 8) == 0;
}

class BrowserControl : public IControlDispatch {
public:
    ~BrowserControl() override
    {
        if (IsWindow(m_hWnd)) {
            SetWindowLong(m_hWnd, GWLP_USERDATA, 0);
            DestroyWindow(m_hWnd);
        }
    }

    bool Create(const ControlCreateParams& params)
    {
        m_hWnd = CreateControlWindow(kBrowserClass, 0, params, this);
        return m_hWnd != nullptr;
    }

    HWND GetControlWindow() const override { return m_hWnd; }
    void SetEventSink(IControlEvents* sink) override { m_pSink = sink; }

    BOOL Invoke(DISPID id, WORD flags, const std::vector<DispArg>& args, DispArg* result) override
    {
        DispArg answer;
        switch (id) {
        case kNavigate:
            // The address, then flags, target frame, post data and headers, which are not used.
            if (args.empty() || args.size() > 5 || args[0].nKind != DispArg::kStr || args[0].bNullStr)
                return FALSE;
            SetPage(args[0].str);
            break;
        case kLocationName:
        case kLocationUrl:
            if (!(flags & DISPATCH_PROPERTYGET) || !args.empty())
                return FALSE;
            answer = DispArg::Str(id == kLocationUrl ? m_strUrl.c_str() : m_page.strTitle.c_str());
            break;
        default:
            return FALSE;
        }
        if (result)
            *result = answer;
        return TRUE;
    }

    bool RaiseWindowClosing(bool isChild)
    {
        SHORT cancel = 0;
        if (m_pSink)
            m_pSink->OnControlEvent(kWindowClosing, { DispArg::Bool(isChild), DispArg::I2Ref(&cancel) });
        return cancel != 0;
    }

    RECT LinkRect() const { return m_page.bLink ? m_rcLink : RECT {}; }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            Paint(dc);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT && OverLink()) {
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_LBUTTONUP: {
            POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
            // Opened only when the user clicks it; ShellExecute refuses anything but plain web addresses.
            if (m_page.bLink && PtInRect(&m_rcLink, pt))
                ShellExecute(m_hWnd, "open", m_strUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return 0;
        }
        default:
            break;
        }
        return DefWindowProc(m_hWnd, msg, wp, lp);
    }

private:
    void SetPage(const std::string& address)
    {
        m_strUrl = address;
        m_page = DescribeBrowserPage(address.c_str());
        Layout();
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }

    static HFONT MakeFont(int weight, bool underline)
    {
        return CreateFont(-12, 0, 0, 0, weight, 0, underline ? 1 : 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    }

    // The link's box: under the title line, as wide as the address (cut at the control's width).
    void Layout()
    {
        m_rcLink = RECT {};
        if (!m_page.bLink)
            return;
        HDC dc = GetDC(m_hWnd);
        HFONT font = MakeFont(FW_NORMAL, true);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE sz {};
        GetTextExtentPoint32(dc, m_page.strAddress.c_str(), static_cast<int>(m_page.strAddress.size()), &sz);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(m_hWnd, dc);
        RECT client;
        GetClientRect(m_hWnd, &client);
        const int top = kMargin + 12 + 10;
        const int right = kMargin + sz.cx < client.right - kMargin ? kMargin + sz.cx : client.right - kMargin;
        m_rcLink = RECT { kMargin, top, right > kMargin ? right : kMargin, top + sz.cy + 2 };
    }

    bool OverLink() const
    {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(m_hWnd, &pt);
        return m_page.bLink && PtInRect(&m_rcLink, pt);
    }

    void Paint(HDC dc)
    {
        RECT rc;
        GetClientRect(m_hWnd, &rc);
        HBRUSH back = CreateSolidBrush(kPageBackground);
        FillRect(dc, &rc, back);
        DeleteObject(back);
        if (m_page.strTitle.empty())
            return;
        SetBkMode(dc, TRANSPARENT);
        HFONT bold = MakeFont(FW_BOLD, false);
        HGDIOBJ old = SelectObject(dc, bold);
        SetTextColor(dc, kTitleColour);
        RECT title { kMargin, kMargin, rc.right - kMargin, kMargin + 16 };
        DrawText(dc, m_page.strTitle.c_str(), static_cast<int>(m_page.strTitle.size()), &title,
            DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
        DeleteObject(bold);
        HFONT font = MakeFont(FW_NORMAL, m_page.bLink);
        old = SelectObject(dc, font);
        SetTextColor(dc, m_page.bLink ? kLinkColour : kTextColour);
        RECT line = m_page.bLink ? m_rcLink : RECT { kMargin, kMargin + 22, rc.right - kMargin, rc.bottom - kMargin };
        DrawText(dc, m_page.strAddress.c_str(), static_cast<int>(m_page.strAddress.size()), &line,
            (m_page.bLink ? DT_SINGLELINE | DT_END_ELLIPSIS : DT_WORDBREAK) | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(font);
    }

    HWND m_hWnd = nullptr;
    IControlEvents* m_pSink = nullptr;
    std::string m_strUrl;
    BrowserPage m_page;
    RECT m_rcLink {};
};

BrowserControl* ControlOf(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    char cls[64] = {};
    GetClassName(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, kBrowserClass) != 0)
        return nullptr;
    return reinterpret_cast<BrowserControl*>(GetWindowLong(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK BrowserWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* control = reinterpret_cast<BrowserControl*>(GetWindowLong(hwnd, GWLP_USERDATA));
    return control ? control->Proc(msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

BrowserPage DescribeBrowserPage(const char* address)
{
    BrowserPage page;
    if (!address || !*address || _stricmp(address, "about:blank") == 0)
        return page;
    page.strAddress = address;
    page.strTitle = address;
    if (IsWebAddress(address)) {
        // The same check as the one the click goes through: what it refuses is not a link.
        page.bLink = !CheckOutsideLink(address).empty();
        const char* hostStart = std::strstr(address, "://") + 3;
        size_t n = std::strcspn(hostStart, "/?#:");
        if (n > 0)
            page.strTitle.assign(hostStart, n);
    }
    return page;
}

RECT BrowserLinkRect(HWND hwndBrowser)
{
    BrowserControl* control = ControlOf(hwndBrowser);
    return control ? control->LinkRect() : RECT {};
}

bool RaiseBrowserWindowClosing(HWND hwndBrowser, bool isChildWindow, bool* cancelled)
{
    BrowserControl* control = ControlOf(hwndBrowser);
    if (!control)
        return false;
    const bool cancel = control->RaiseWindowClosing(isChildWindow);
    if (cancelled)
        *cancelled = cancel;
    return true;
}

std::unique_ptr<IControlDispatch> MakeBrowserControl(const ControlCreateParams& params)
{
    static std::once_flag s_class;
    std::call_once(s_class, [] { RegisterControlWindowClass(kBrowserClass, BrowserWndProc); });
    return CreateWindowedControl<BrowserControl>(params, "WebBrowser");
}

void RegisterBrowserControl() { RegisterControlClass(HOST_BROWSER_CLSID, &MakeBrowserControl); }

} // namespace host
