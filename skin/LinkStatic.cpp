/*
 * Paints a static control's text piece by piece, with web addresses as underlined links that can
 * be clicked. SplitLinkText cuts the text into segments and OnPaint lays them out. The first paint
 * after a text change gathers the links into m_pLinks, and later paints match them by position and
 * refresh their boxes. Hit testing against those boxes starts a hover and captures the mouse, and
 * a click opens the hovered link. Leaving the box, losing the capture or setting a new text ends
 * the hover, which must happen before the link array is freed.
 */
#include "skin/LinkStatic.h"

#include "host/base/codepage.h"
#include "host/sys/module.h"
#include "host/sys/shell.h"
#include "host/user/input.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"
#include "skin/GdiHelpers.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// SplitLinkText clips to this length and OnPaint's buffer holds one byte more, so segment offsets
// stay inside that buffer.
const int kMaxText = 1023;
const int kHandCursorId = 29710;
const int kLinkBuffer = 256;

// Ignores case, and stops at the terminator, so p may have fewer characters left than mark.
bool MarkAt(const char* p, const char* mark)
{
    size_t n = strlen(mark);
    return strncasecmp(p, mark, n) == 0;
}

// A lead byte right before the terminator does not count, which keeps the two-byte steps from
// jumping past the end of the text.
bool IsLead(const char* p) { return IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0'; }

} // namespace

std::vector<LinkSegment> SplitLinkText(LPCSTR text)
{
    std::vector<LinkSegment> out;
    if (!text)
        return out;
    std::string s(text, strnlen(text, kMaxText));
    const char* base = s.c_str();
    const char* p = base;
    // The end pointer is exclusive. Offsets are relative to the clipped copy, which equals the
    // start of the caller's text, so they index that text as well.
    auto push = [&](LinkSegment::Kind kind, const char* start, const char* end, std::string url = {}) {
        out.push_back({ kind, static_cast<int>(start - base), static_cast<int>(end - start), std::move(url) });
    };
    while (*p) {
        if (*p == '\r' || *p == '\n') {
            push(LinkSegment::kBreak, p, p + 1);
            ++p;
            // One following CR or LF is swallowed, so "\r\n" gives a single break; "\n\n" does
            // too.
            if (*p == '\r' || *p == '\n')
                ++p;
        } else if (p[0] == '\\' && p[1] == 'n') {
            push(LinkSegment::kBreak, p, p + 2);
            p += 2;
        } else if (IsLead(p)) {
            // Both bytes are consumed together and ahead of the markup tests, so a trail byte is
            // never read as a backslash or a tag.
            push(LinkSegment::kChar, p, p + 2);
            p += 2;
        } else if (MarkAt(p, "</a>")) {
            // Draws nothing. The anchor branch stops in front of its closing tag, which is then
            // dropped here.
            p += 4;
        } else if (MarkAt(p, "<A href=\"www.") || MarkAt(p, "<A href=\"http://")) {
            const char* a = p + 9;
            const char* e = a;
            while (*e && *e != '"' && *e != ' ' && *e != ',' && *e != ')') {
                // Two-byte characters stay whole inside a quoted address; another byte of 0x80 or
                // above ends it.
                if (IsLead(e)) {
                    e += 2;
                    continue;
                }
                if (static_cast<BYTE>(*e) >= 0x80)
                    break;
                ++e;
            }
            std::string url(a, e);
            // The closing quote and '>' after the address.
            for (int i = 0; i < 2 && *e; ++i)
                ++e;
            const char* t = e;
            while (*t && !MarkAt(t, "</a>"))
                t += IsLead(t) ? 2 : 1;
            push(LinkSegment::kLink, e, t, std::move(url));
            p = t;
        } else if (MarkAt(p, "www.") || MarkAt(p, "http://")) {
            // Here the drawn text and the address are the same. Unlike in an anchor, any byte of
            // 0x80 or above ends it, so double-byte text may follow directly.
            const char* e = p;
            while (*e && *e != ' ' && *e != ',' && *e != ')' && static_cast<BYTE>(*e) < 0x80)
                ++e;
            push(LinkSegment::kLink, p, e, std::string(p, e));
            p = e;
        } else {
            push(LinkSegment::kChar, p, p + 1);
            ++p;
        }
    }
    return out;
}

std::string LinkAddressToOpen(const LinkRect& link)
{
    size_t n = strnlen(link.szUrl, sizeof(link.szUrl));
    // Empty is how AppendLink marks an address that was too long; a full count means the buffer
    // has no terminator. Both yield an empty string, which OnLButtonDown does not open.
    if (n == 0 || n >= sizeof(link.szUrl))
        return {};
    std::string url(link.szUrl, n);
    if (strncasecmp(url.c_str(), "www.", 4) == 0)
        url = "http://" + url;
    return url;
}

// The first-paint flag starts set so that the first OnPaint gathers the links. The default link
// colour is blue, since a COLORREF keeps blue in its high byte.
CLinkStatic::CLinkStatic()
    : m_crText(0)
    , m_crLink(0xFF0000)
    , m_bFirstPaint(1)
    , m_nLinks(0)
    , m_pLinks(nullptr)
    , m_hHandCursor(nullptr)
    , m_hOldCursor(nullptr)
    , m_pFont(nullptr)
    , m_bHover(0)
    , m_pHoverLink(nullptr)
{
}

CLinkStatic::~CLinkStatic()
{
    FreeLinks();
    if (m_hHandCursor)
        ::DestroyCursor(m_hHandCursor);
}

// Also drops m_pHoverLink, which points into the freed array. It leaves m_bHover alone, so
// EndHover has to run first when a hover is active.
void CLinkStatic::FreeLinks()
{
    free(m_pLinks);
    m_pLinks = nullptr;
    m_nLinks = 0;
    m_pHoverLink = nullptr;
}

BOOL CLinkStatic::AppendLink(const std::string& url, BOOL* pCut)
{
    // realloc may move the array, so a pointer to an element is good only until the next call. On
    // failure the old array and its count stay valid.
    auto* grown = static_cast<LinkRect*>(realloc(m_pLinks, sizeof(LinkRect) * static_cast<size_t>(m_nLinks + 1)));
    if (!grown)
        return FALSE;
    m_pLinks = grown;
    LinkRect& l = m_pLinks[m_nLinks++];
    l.rc = RECT { 0, 0, 0, 0 };
    memset(l.szUrl, 0, sizeof(l.szUrl));
    // At most 255 bytes are copied, and the cleared buffer supplies the terminator. An address of
    // 255 bytes fits; one of 256 is cut.
    size_t n = url.size() < kLinkBuffer - 1 ? url.size() : kLinkBuffer - 1;
    memcpy(l.szUrl, url.data(), n);
    *pCut = url.size() > kLinkBuffer - 1;
    if (*pCut) {
        // A cut address would open somewhere else: keep the box, open nothing.
        l.szUrl[0] = '\0';
        theLog.Printf(
            "【CLinkStatic::AppendLink】an address of %d characters is too long to open", static_cast<int>(url.size()));
    }
    return TRUE;
}

// On failure the cursor stays null and links still work, just without a cursor change.
void CLinkStatic::MakeHandCursor()
{
    HMODULE mod = AfxGetResourceHandle();
    HRSRC res = ::FindResource(mod, MAKEINTRESOURCE(kHandCursorId), "HANDCURSOR");
    if (!res)
        return;
    HGLOBAL data = ::LoadResource(mod, res);
    const BYTE* bits = data ? static_cast<const BYTE*>(::LockResource(data)) : nullptr;
    // Two 32 by 32 masks at one bit per pixel take 128 bytes each, 256 together.
    if (!bits || ::SizeofResource(mod, res) < 256) {
        theLog.Printf("【CLinkStatic::MakeHandCursor】the hand cursor resource is short");
        return;
    }
    // CreateCursor takes the AND mask before the XOR mask, while the resource holds them the other
    // way round, hence bits + 128 first.
    m_hHandCursor = ::CreateCursor(nullptr, 6, 0, 32, 32, bits + 128, bits);
}

void CLinkStatic::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (!hdc) {
        SkipPaint(m_hWnd, "CLinkStatic::OnPaint", true);
        return;
    }
    HWND hFontWnd = ::GetParent(m_hWnd) ? ::GetParent(m_hWnd) : m_hWnd;
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessage(hFontWnd, WM_GETFONT, 0, 0));
    m_pFont = hFont ? CFont::FromHandle(hFont) : nullptr;
    if (m_bFirstPaint && !m_hHandCursor)
        MakeHandCursor();

    RECT rcBack;
    ::GetClientRect(m_hWnd, &rcBack);
    // The background is the parent's control brush, as a static's own paint would use.
    HWND hParent = ::GetParent(m_hWnd);
    // The parent may change the DC's colours while answering, so the text colour and background
    // mode are set after this call.
    HBRUSH back = hParent ? reinterpret_cast<HBRUSH>(::SendMessage(
                      hParent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(m_hWnd)))
                          : nullptr;
    ::FillRect(hdc, &rcBack, back ? back : ::GetSysColorBrush(COLOR_BTNFACE));
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, m_crText);
    HGDIOBJ oldFont = hFont ? ::SelectObject(hdc, hFont) : nullptr;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);

    char text[kMaxText + 1] = {};
    ::GetWindowText(m_hWnd, text, sizeof(text));
    std::vector<LinkSegment> segs = SplitLinkText(text);

    int x = 0, y = 0, lineHeight = 0, linkIndex = 0;
    for (const LinkSegment& seg : segs) {
        if (seg.kind == LinkSegment::kBreak) {
            x = 0;
            // Uses the height of the last drawn piece: 12 pixels move y by 14, while a break
            // before any text moves it by 2.
            y += lineHeight + 2;
            continue;
        }
        SIZE sz { 0, 0 };
        ::GetTextExtentPoint32(hdc, text + seg.nStart, seg.nLength, &sz);
        // Below the control the text is not drawn and its links are not gathered.
        if (y + sz.cy + 2 > rc.bottom)
            break;
        LinkRect* link = nullptr;
        if (seg.kind == LinkSegment::kLink) {
            if (m_bFirstPaint) {
                BOOL cut = FALSE;
                // Taken after the append, because that may have moved the array, and used only
                // within this pass of the loop.
                if (AppendLink(seg.strUrl, &cut))
                    link = &m_pLinks[m_nLinks - 1];
            } else if (linkIndex < m_nLinks) {
                // Later paints pair links by their order in the text, which holds because
                // WM_SETTEXT discards the list.
                link = &m_pLinks[linkIndex++];
            }
        }
        lineHeight = sz.cy;
        // A piece moves down whole: with a right edge of 100, x at 90 and a width of 16, it starts
        // the next line. A link is one piece, so it is never split.
        if (x + sz.cx > rc.right) {
            x = 0;
            y += sz.cy + 2;
        }
        if (seg.kind == LinkSegment::kLink) {
            // The box reaches two pixels below the text, so the underline belongs to the clickable
            // area.
            if (link)
                link->rc = RECT { x, y, x + sz.cx, y + sz.cy + 2 };
            ::SetTextColor(hdc, m_crLink);
            ::TextOut(hdc, x, y, text + seg.nStart, seg.nLength);
            RECT line { x, y + sz.cy, x + sz.cx, y + sz.cy + 1 };
            HBRUSH br = ::CreateSolidBrush(m_crLink);
            ::FillRect(hdc, &line, br);
            ::DeleteObject(br);
            ::SetTextColor(hdc, m_crText);
        } else {
            ::TextOut(hdc, x, y, text + seg.nStart, seg.nLength);
        }
        x += sz.cx;
    }
    if (oldFont)
        ::SelectObject(hdc, oldFont);
    m_bFirstPaint = 0;
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CLinkStatic::OnNcHitTest(LPARAM lParam)
{
    LRESULT r = DefWindowProc(WM_NCHITTEST, 0, lParam);
    // An active hover is left to OnMouseMove to end; searching again would save the hand cursor as
    // the old one.
    if (m_bHover || m_nLinks <= 0)
        return r;
    // Hit-test messages carry screen coordinates, unlike WM_MOUSEMOVE, so only this handler
    // converts them. The capture set below keeps mouse moves coming once the pointer is outside
    // the control.
    POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    ::ScreenToClient(m_hWnd, &pt);
    for (int i = 0; i < m_nLinks; ++i) {
        if (!::PtInRect(&m_pLinks[i].rc, pt))
            continue;
        m_pHoverLink = &m_pLinks[i];
        m_bHover = 1;
        if (m_hHandCursor)
            m_hOldCursor = ::SetCursor(m_hHandCursor);
        ::SetCapture(m_hWnd);
        break;
    }
    return r;
}

void CLinkStatic::EndHover(BOOL releaseCapture)
{
    if (!m_bHover)
        return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window; the nested
    // EndHover then returns at once.
    m_bHover = 0;
    m_pHoverLink = nullptr;
    if (m_hHandCursor && m_hOldCursor)
        ::SetCursor(m_hOldCursor);
    m_hOldCursor = nullptr;
    if (releaseCapture && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void CLinkStatic::OnMouseMove(LPARAM lParam)
{
    if (!m_bHover || !m_pHoverLink)
        return;
    POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    if (!::PtInRect(&m_pHoverLink->rc, pt))
        EndHover(TRUE);
}

void CLinkStatic::OnLButtonDown()
{
    if (m_bHover && m_pHoverLink) {
        std::string url = LinkAddressToOpen(*m_pHoverLink);
        if (url.empty())
            theLog.Printf("【CLinkStatic::OnLButtonDown】the link has no address that can be opened");
        else
            ::ShellExecute(m_hWnd, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

LRESULT CLinkStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // The base class is not called, since OnPaint draws the background and the text itself.
        OnPaint();
        return 0;
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_MOUSEMOVE: {
        LRESULT r = CStatic::WindowProc(message, wParam, lParam);
        OnMouseMove(lParam);
        return r;
    }
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        return CStatic::WindowProc(message, wParam, lParam);
    case WM_CAPTURECHANGED:
        // The hover ends with the capture; the capture is already gone.
        EndHover(FALSE);
        return CStatic::WindowProc(message, wParam, lParam);
    case WM_SETTEXT: {
        // A new text has new links: gather them again at the next paint.
        EndHover(TRUE);
        LRESULT r = CStatic::WindowProc(message, wParam, lParam);
        FreeLinks();
        m_bFirstPaint = 1;
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return r;
    }
    default:
        return CStatic::WindowProc(message, wParam, lParam);
    }
}
