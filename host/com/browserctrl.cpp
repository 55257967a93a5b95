#include "host/com/browserctrl.h"

#include "host/base/hostlog.h"
#include "host/base/strings.h"
#include "host/codec/codec.h"
#include "host/com/builtin.h"
#include "host/com/dispatch.h"
#include "host/com/htmlpage.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/gdi/object.h"
#include "host/gdi/text.h"
#include "host/sys/path.h"
#include "host/sys/shell.h"
#include "host/user/input.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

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
constexpr COLORREF kBodyColour = 0x00202020;
constexpr COLORREF kHeadingColour = RGB(150, 40, 20);
constexpr COLORREF kTrackColour = RGB(232, 232, 232);
constexpr COLORREF kThumbColour = RGB(168, 168, 168);
const int kMargin = 12;
const int kBarWidth = 12;
const int kMinThumb = 16;
const int kLineStep = 16;
const int kWheelLines = 3;
const size_t kMaxPageBytes = 4u << 20;

bool IsWebAddress(const char* address)
{
    return _strnicmp(address, "http://", 7) == 0 || _strnicmp(address, "https://", 8) == 0;
}

// A file's real path when it lies inside the program's real folder, else empty.
std::string InsideProgramFolder(const std::string& linuxPath)
{
    char real[PATH_MAX], folder[PATH_MAX];
    if (!realpath(linuxPath.c_str(), real) || !realpath(ProgramFolder().c_str(), folder))
        return {};
    const size_t n = std::strlen(folder);
    if (std::strncmp(real, folder, n) != 0 || real[n] != '/')
        return {};
    struct stat st { };
    if (stat(real, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return real;
}

bool ReadWhole(const std::string& path, std::string* pOut)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<size_t>(size) > kMaxPageBytes)
        return false;
    in.seekg(0);
    pOut->assign(static_cast<size_t>(size), '\0');
    return static_cast<bool>(in.read(pOut->data(), size));
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class BrowserControl : public IControlDispatch, private IHtmlMeasure {
public:
    ~BrowserControl() override
    {
        FreePage();
        for (auto& f : m_mFonts)
            DeleteObject(f.second);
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

    RECT LinkRect() const { return m_page.bLink && !m_bLocal ? m_rcLink : RECT {}; }
    int ScrollPos() const { return m_bLocal ? m_nScroll : 0; }
    bool AnchorTop(const std::string& name, int* pTop) const
    {
        auto it = m_bLocal ? m_layout.mAnchors.find(name) : m_layout.mAnchors.end();
        if (it == m_layout.mAnchors.end())
            return false;
        *pTop = it->second - m_nScroll;
        return true;
    }
    std::string LinkAt(POINT pt) const
    {
        const int link = LocalLinkAt(pt);
        return link >= 0 ? m_doc.vLinks[static_cast<size_t>(link)] : std::string();
    }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            if (m_bLocal)
                PaintLocal(dc);
            else
                Paint(dc);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_SIZE:
            if (m_bLocal) {
                LayOutLocal();
                ScrollTo(m_nScroll);
            } else {
                Layout();
            }
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT && OverLink()) {
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN: {
            SetFocus(m_hWnd);
            const POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
            if (m_bLocal && m_bBar && PtInRect(&m_rcBar, pt)) {
                const RECT thumb = ThumbRect();
                if (PtInRect(&thumb, pt)) {
                    m_bDragging = true;
                    m_nGrab = pt.y - thumb.top;
                    SetCapture(m_hWnd);
                } else {
                    ScrollTo(m_nScroll + (pt.y < thumb.top ? -1 : 1) * ViewHeight());
                }
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_bDragging) {
                const int track = (m_rcBar.bottom - m_rcBar.top) - (ThumbRect().bottom - ThumbRect().top);
                const int y = GET_Y_LPARAM(lp) - m_nGrab - m_rcBar.top;
                if (track > 0)
                    ScrollTo(static_cast<int>(static_cast<long long>(y) * MaxScroll() / track));
            }
            return 0;
        case WM_LBUTTONUP: {
            const POINT pt { GET_X_LPARAM(lp), GET_Y_LPARAM(lp) };
            if (m_bDragging) {
                m_bDragging = false;
                if (GetCapture() == m_hWnd)
                    ReleaseCapture();
                return 0;
            }
            if (m_bLocal) {
                const int link = LocalLinkAt(pt);
                if (link >= 0)
                    Follow(m_doc.vLinks[static_cast<size_t>(link)]);
                return 0;
            }
            // Opened only when the user clicks it; ShellExecute refuses anything but plain web addresses.
            if (m_page.bLink && PtInRect(&m_rcLink, pt))
                ShellExecute(m_hWnd, "open", m_strUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return 0;
        }
        case WM_CAPTURECHANGED:
            m_bDragging = false;
            return 0;
        case WM_MOUSEWHEEL:
            if (m_bLocal) {
                const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
                ScrollTo(m_nScroll - notches * kWheelLines * kLineStep);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (m_bLocal) {
                switch (wp) {
                case VK_UP:
                    ScrollTo(m_nScroll - kLineStep);
                    return 0;
                case VK_DOWN:
                    ScrollTo(m_nScroll + kLineStep);
                    return 0;
                case VK_PRIOR:
                    ScrollTo(m_nScroll - ViewHeight());
                    return 0;
                case VK_NEXT:
                    ScrollTo(m_nScroll + ViewHeight());
                    return 0;
                case VK_HOME:
                    ScrollTo(0);
                    return 0;
                case VK_END:
                    ScrollTo(MaxScroll());
                    return 0;
                default:
                    break;
                }
            }
            break;
        default:
            break;
        }
        return DefWindowProc(m_hWnd, msg, wp, lp);
    }

private:
    void FreePage()
    {
        for (auto& p : m_mPictures)
            if (p.second)
                DeleteObject(p.second);
        m_mPictures.clear();
        m_doc = HtmlDocument();
        m_layout = HtmlLayout();
        m_bLocal = false;
        m_nScroll = 0;
        m_bDragging = false;
    }

    void SetPage(const std::string& address)
    {
        FreePage();
        m_strUrl = address;
        std::string path, anchor, text;
        if (LocalPageFile(address.c_str(), &path, &anchor) && ReadWhole(path, &text)) {
            m_bLocal = true;
            m_doc = ParseHtml(text);
            m_strFolder = Folder(path);
            LoadPictures();
            m_page = BrowserPage();
            m_page.strAddress = address;
            m_page.strTitle = m_doc.strTitle.empty() ? path.substr(path.rfind('/') + 1) : m_doc.strTitle;
            LayOutLocal();
            ScrollToAnchor(anchor);
        } else {
            m_page = DescribeBrowserPage(address.c_str());
            Layout();
        }
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }

    // A page's own file name (a picture, another page) in Windows form beside the page.
    std::string Beside(const std::string& name) const { return ToWindowsPath(m_strFolder) + "\\" + name; }

    void LoadPictures()
    {
        for (const HtmlBlock& block : m_doc.vBlocks)
            for (const HtmlInline& item : block.vItems) {
                if (item.kind != HtmlInline::kPicture || m_mPictures.count(item.str))
                    continue;
                HBITMAP hbm = nullptr;
                std::string lpath, bytes;
                if (item.str.find(':') == std::string::npos && ToLinuxPath(Beside(item.str).c_str(), lpath)) {
                    const std::string real = InsideProgramFolder(lpath);
                    if (!real.empty() && ReadWhole(real, &bytes))
                        hbm = LoadPictureBitmap(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
                }
                m_mPictures[item.str] = hbm;
            }
    }

    void Follow(const std::string& href)
    {
        if (href.empty())
            return;
        if (href[0] == '#') {
            const size_t hash = m_strUrl.find('#');
            m_strUrl = (hash == std::string::npos ? m_strUrl : m_strUrl.substr(0, hash)) + href;
            ScrollToAnchor(href.substr(1));
            return;
        }
        if (IsWebAddress(href.c_str())) {
            ShellExecute(m_hWnd, "open", href.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return;
        }
        if (href.find(':') != std::string::npos) {
            HostLog("【WebBrowser】a link of a local page that is neither a page nor a web address: not followed");
            return;
        }
        SetPage("file://" + Beside(href));
    }

    HFONT Font(int nHeading, bool bBold, bool bUnderline)
    {
        const int key = nHeading * 4 + (bBold ? 2 : 0) + (bUnderline ? 1 : 0);
        auto it = m_mFonts.find(key);
        if (it != m_mFonts.end())
            return it->second;
        static const int kSize[4] = { 12, 20, 16, 14 };
        HFONT font = CreateFont(-kSize[std::clamp(nHeading, 0, 3)], 0, 0, 0, bBold ? FW_BOLD : FW_NORMAL, 0,
            bUnderline ? 1 : 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        m_mFonts[key] = font;
        return font;
    }

    SIZE MeasureText(const std::string& text, int nHeading, bool bBold) override
    {
        HDC dc = GetDC(m_hWnd);
        HGDIOBJ old = SelectObject(dc, Font(nHeading, bBold, false));
        SIZE sz {};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(m_hWnd, dc);
        return sz;
    }

    SIZE MeasurePicture(const std::string& src) override
    {
        auto it = m_mPictures.find(src);
        BITMAP bm {};
        if (it == m_mPictures.end() || !it->second || !GetObject(it->second, sizeof bm, &bm))
            return { 0, 0 };
        return { bm.bmWidth, bm.bmHeight };
    }

    int ViewHeight() const
    {
        RECT client;
        GetClientRect(m_hWnd, &client);
        return client.bottom;
    }
    int MaxScroll() const { return std::max(0, m_layout.nHeight - ViewHeight()); }

    // Laid out to the control's width, again narrower when the page needs the scroll bar.
    void LayOutLocal()
    {
        RECT client;
        GetClientRect(m_hWnd, &client);
        m_layout = LayOutHtml(m_doc, client.right - 2 * kMargin, *this);
        m_bBar = m_layout.nHeight > client.bottom;
        if (m_bBar)
            m_layout = LayOutHtml(m_doc, client.right - 2 * kMargin - kBarWidth, *this);
        m_rcBar = m_bBar ? RECT { client.right - kBarWidth, 0, client.right, client.bottom } : RECT {};
    }

    void ScrollTo(int y)
    {
        const int pos = std::clamp(y, 0, MaxScroll());
        if (pos == m_nScroll)
            return;
        m_nScroll = pos;
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }

    // The anchor's line at the top of the view, as far as the page reaches.
    void ScrollToAnchor(const std::string& name)
    {
        auto it = m_layout.mAnchors.find(name);
        m_nScroll = 0;
        ScrollTo(it == m_layout.mAnchors.end() ? 0 : it->second - BROWSER_ANCHOR_GAP);
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }

    RECT ThumbRect() const
    {
        const int track = m_rcBar.bottom - m_rcBar.top;
        if (!m_bBar || m_layout.nHeight <= 0)
            return RECT {};
        const int thumb = std::clamp(static_cast<int>(static_cast<long long>(track) * ViewHeight() / m_layout.nHeight),
            std::min(kMinThumb, track), track);
        const int max = MaxScroll();
        const int top = max > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * m_nScroll / max) : 0;
        return RECT { m_rcBar.left, m_rcBar.top + top, m_rcBar.right, m_rcBar.top + top + thumb };
    }

    int LocalLinkAt(POINT pt) const
    {
        if (!m_bLocal)
            return -1;
        for (const HtmlBox& b : m_layout.vBoxes) {
            RECT rc = b.rc;
            OffsetRect(&rc, 0, -m_nScroll);
            if (b.nLink >= 0 && PtInRect(&rc, pt) && static_cast<size_t>(b.nLink) < m_doc.vLinks.size())
                return b.nLink;
        }
        return -1;
    }

    // The page's background over the whole control; its client rectangle.
    RECT FillBackground(HDC dc) const
    {
        RECT client;
        GetClientRect(m_hWnd, &client);
        HBRUSH back = CreateSolidBrush(kPageBackground);
        FillRect(dc, &client, back);
        DeleteObject(back);
        return client;
    }

    void PaintLocal(HDC dc)
    {
        const RECT client = FillBackground(dc);
        SetBkMode(dc, TRANSPARENT);
        HDC mem = CreateCompatibleDC(dc);
        for (const HtmlBox& b : m_layout.vBoxes) {
            RECT rc = b.rc;
            OffsetRect(&rc, 0, -m_nScroll);
            if (rc.bottom < 0 || rc.top > client.bottom)
                continue;
            if (b.kind == HtmlBox::kPicture) {
                auto it = m_mPictures.find(b.str);
                if (it != m_mPictures.end() && it->second && mem) {
                    HGDIOBJ old = SelectObject(mem, it->second);
                    BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, SRCCOPY);
                    SelectObject(mem, old);
                }
                continue;
            }
            const bool link = b.nLink >= 0;
            HGDIOBJ old = SelectObject(dc, Font(b.nHeading, b.bBold, link));
            SetTextColor(dc, link ? kLinkColour : b.nHeading > 0 ? kHeadingColour : kBodyColour);
            TextOut(dc, rc.left, rc.top, b.str.c_str(), static_cast<int>(b.str.size()));
            SelectObject(dc, old);
        }
        if (mem)
            DeleteDC(mem);
        if (m_bBar) {
            HBRUSH track = CreateSolidBrush(kTrackColour), thumb = CreateSolidBrush(kThumbColour);
            FillRect(dc, &m_rcBar, track);
            RECT rc = ThumbRect();
            InflateRect(&rc, -2, 0);
            FillRect(dc, &rc, thumb);
            DeleteObject(track);
            DeleteObject(thumb);
        }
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
        if (m_bLocal)
            return LocalLinkAt(pt) >= 0;
        return m_page.bLink && PtInRect(&m_rcLink, pt);
    }

    void Paint(HDC dc)
    {
        const RECT rc = FillBackground(dc);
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
    // The local page: its document, layout, folder, pictures by source and the view.
    bool m_bLocal = false;
    HtmlDocument m_doc;
    HtmlLayout m_layout;
    std::string m_strFolder;
    std::map<std::string, HBITMAP> m_mPictures;
    std::map<int, HFONT> m_mFonts;
    int m_nScroll = 0;
    bool m_bBar = false;
    RECT m_rcBar {};
    bool m_bDragging = false;
    int m_nGrab = 0;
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

bool LocalPageFile(const char* address, std::string* pPath, std::string* pAnchor)
{
    if (!address || _strnicmp(address, "file://", 7) != 0)
        return false;
    std::string rest = address + 7;
    std::string anchor;
    const size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        anchor = rest.substr(hash + 1);
        rest.erase(hash);
    }
    std::string lpath;
    if (rest.empty() || !ToLinuxPath(rest.c_str(), lpath))
        return false;
    const std::string real = InsideProgramFolder(lpath);
    if (real.empty())
        return false;
    if (pPath)
        *pPath = real;
    if (pAnchor)
        *pAnchor = anchor;
    return true;
}

bool BrowserAnchorTop(HWND hwndBrowser, const char* anchor, int* pTop)
{
    BrowserControl* control = ControlOf(hwndBrowser);
    int top = 0;
    const bool found = control && anchor && control->AnchorTop(anchor, &top);
    if (pTop)
        *pTop = found ? top : 0;
    return found;
}

int BrowserScrollPos(HWND hwndBrowser)
{
    BrowserControl* control = ControlOf(hwndBrowser);
    return control ? control->ScrollPos() : 0;
}

std::string BrowserLinkAt(HWND hwndBrowser, POINT pt)
{
    BrowserControl* control = ControlOf(hwndBrowser);
    return control ? control->LinkAt(pt) : std::string();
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
