/*
 * Shows text that can move and hold links over a colour fill or a picture, inside a border. Theme
 * values sit in one table shared by all these controls, and each control copies them when
 * constructed and again on the theme message. Both ways of getting a window end in SetUp, which
 * ties the text and the picture to separate timers of that window. Mouse movement then drives the
 * halting of the text, the cursor, the tip and the link a click opens.
 */
#include "odctrl/ODStatic.h"

#include "host/gdi/brush.h"
#include "host/sys/shell.h"
#include "host/user/msgbox.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"

IMPLEMENT_DYNAMIC(CODStatic, CStatic)


namespace {

const char* const kSection = "ODStatic";
constexpr UINT kTextTimer = 1;
constexpr UINT kPictureTimer = 2;

} // namespace

CODStatic::ThemeValues& CODStatic::Theme()
{
    // Built on first use with system colours as defaults. The fields not set here are zero, which
    // means a plain fill and no normal cursor to load.
    static ThemeValues s_theme = [] {
        ThemeValues t {};
        t.crBorder = RGB(255, 255, 255);
        t.nBorderWidth = 1;
        t.crBkStart = GetSysColor(COLOR_BTNFACE);
        t.crBkEnd = GetSysColor(COLOR_BTNFACE);
        t.bStopOnFocus = 1;
        return t;
    }();
    return s_theme;
}

// Changes only the shared table; a control that already exists keeps its look until the theme
// message makes it call ApplyTheme.
void CODStatic::LoadTheme()
{
    CODTxtMov::LoadTheme();
    ThemeValues& t = Theme();
    t.crBorder = ODGetColor(kSection, "BorderColor", t.crBorder);
    t.nBorderWidth = ODGetInt(kSection, "BorderWidth", t.nBorderWidth);
    t.crBkStart = ODGetColor(kSection, "BkStartColor", t.crBkStart);
    t.crBkEnd = ODGetColor(kSection, "BkEndColor", t.crBkEnd);
    t.bStopOnFocus = ODGetInt(kSection, "TxtMovStopOnFocus", t.bStopOnFocus);
    t.nBkMode = ODGetInt(kSection, "BkMode", t.nBkMode);
    ODReadText(kSection, "BkImg", t.szBkImg, sizeof t.szBkImg);
    t.nNormalCursor = ODGetInt(kSection, "NormalCursor", t.nNormalCursor);
    t.nFocusCursor = ODGetInt(kSection, "FocusCursor", t.nFocusCursor);
}

BEGIN_MESSAGE_MAP(CODStatic, CStatic)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_SETCURSOR()
ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
ON_WM_DESTROY()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

CODStatic::CODStatic()
    : m_rcBorder {}
    , m_hFocusCursor(nullptr)
    , m_hNormalCursor(nullptr)
    , m_bStopOnFocus(TRUE)
    , m_bTipMode(FALSE)
    , m_bMouseInside(FALSE)
    , m_bWasRunning(FALSE)
    , m_bOwnFocusCursor(FALSE)
    , m_bOwnNormalCursor(FALSE)
    , m_bHaltedByMouse(FALSE)
    , m_nBkMode(0)
    , m_crBorder(0)
{
    ApplyTheme();
}

CODStatic::~CODStatic()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// Also runs from the constructor, so nothing here may need a window.
void CODStatic::ApplyTheme()
{
    const ThemeValues& t = Theme();
    m_rcBorder = RECT { t.nBorderWidth, t.nBorderWidth, t.nBorderWidth, t.nBorderWidth };
    m_bStopOnFocus = t.bStopOnFocus;
    m_nBkMode = t.nBkMode;
    m_crBorder = t.crBorder;
    m_fill.SetColors2(t.crBkStart, t.crBkEnd);
    m_text.ApplyTheme();
    ODLoadImageSpec(t.szBkImg, &m_img);
    m_img.SetDrawMode(1);
    // A cursor already held stays, even when the theme now names another one.
    if (!m_hNormalCursor && t.nNormalCursor) {
        m_hNormalCursor = ODLoadCursor(t.nNormalCursor);
        m_bOwnNormalCursor = m_hNormalCursor != nullptr;
    }
}

void CODStatic::SetUp()
{
    // A static passes the mouse through to its parent unless it notifies.
    ModifyStyle(0, SS_NOTIFY);
    // The text given at creation does not arrive as WM_SETTEXT, so OnSetText has not seen it and
    // it is fetched here.
    CString text;
    GetWindowText(text);
    m_text.SetText(text);
    m_text.SetOwner(this, kTextTimer, TRUE);
    m_img.SetOwner(this, kPictureTimer, TRUE);
    m_img.Play();
}

BOOL CODStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CStatic::Create(text, style | SS_NOTIFY, rect, parent, id))
        return FALSE;
    SetUp();
    return TRUE;
}

BOOL CODStatic::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!CWnd::SubclassDlgItem(id, parent))
        return FALSE;
    SetUp();
    return TRUE;
}

// The control takes ownership and destroys the cursor later, so pass neither a shared cursor nor
// the one already held. After null, the next link the mouse meets loads the theme's cursor again.
void CODStatic::SetFocusCursor(HCURSOR cursor)
{
    if (m_hFocusCursor && m_bOwnFocusCursor)
        DestroyCursor(m_hFocusCursor);
    m_hFocusCursor = cursor;
    m_bOwnFocusCursor = cursor != nullptr;
}

LRESULT CODStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message number is only known from a call at run time, so it is compared here and not
    // listed in the message map. The base still receives the message.
    if (message == ODGetThemeMessage()) {
        ApplyTheme();
        Invalidate(TRUE);
    }
    return CStatic::DefWindowProc(message, wParam, lParam);
}

// ---- painting

RECT CODStatic::InnerRect() const
{
    RECT rc {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    return ODDeflateRect(rc, m_rcBorder);
}

void CODStatic::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    CDC* dc = CDC::FromHandle(hdc);
    if (dc->RectVisible(&client)) {
        // The buffer's scope closes before EndPaint, while the window's device context is still
        // valid. The border is drawn last, over the text and background.
        CODMemDC mem(dc, &client);
        const RECT inner = InnerRect();
        DrawBackground(&mem, &inner);
        DrawText(&mem, &inner);
        DrawBorder(&mem, &ps);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL CODStatic::OnEraseBkgnd(CDC*) { return TRUE; }

void CODStatic::DrawBackground(CDC* dc, const RECT* inner)
{
    // A picture mode without a loaded picture falls back to the colour fill, so the background is
    // painted either way; OnEraseBkgnd leaves that to this code.
    if (m_nBkMode != 0 && !m_img.IsEmpty())
        m_img.Draw(dc, inner, 0);
    else
        m_fill.Draw(dc, inner->left, inner->top, inner->right, inner->bottom, 0, -1, 0);
}

void CODStatic::DrawText(CDC* dc, const RECT* inner) { m_text.Draw(dc, inner); }

void CODStatic::DrawBorder(CDC* dc, const PAINTSTRUCT*)
{
    RECT client;
    GetClientRect(&client);
    ODFillBorder(dc, client, m_rcBorder, m_crBorder);
}

// ---- mouse and cursor

void CODStatic::OnTimer(UINT_PTR id)
{
    if (id == kTextTimer)
        m_text.Step();
    else if (id == kPictureTimer)
        m_img.Step();
    Default();
}

void CODStatic::OnMouseMove(UINT, CPoint point)
{
    // The first movement after entering only notes the state, halts the text and asks for the
    // leave message; links are looked up from the second one on. The request has to be made at
    // each entry, because Windows drops it once WM_MOUSELEAVE has been sent.
    if (!m_bMouseInside) {
        m_bWasRunning = m_text.IsRunning();
        m_bHaltedByMouse = m_bStopOnFocus && m_bWasRunning;
        if (m_bHaltedByMouse)
            m_text.SetRunning(FALSE);
        TRACKMOUSEEVENT t { sizeof t, TME_LEAVE, m_hWnd, 0 };
        TrackMouseEvent(&t);
        m_bMouseInside = TRUE;
    } else {
        m_text.SetMouse(TRUE, &point);
        CString link;
        if (m_text.GetHotText(link, 1) && !link.IsEmpty()) {
            // The focus cursor is loaded once and kept; a skin without one gets the hand.
            if (!m_hFocusCursor) {
                m_hFocusCursor = ODLoadCursor(Theme().nFocusCursor);
                // Ownership is settled before the fallback: the hand is a shared system cursor and
                // must not be destroyed.
                m_bOwnFocusCursor = m_hFocusCursor != nullptr;
                if (!m_hFocusCursor)
                    m_hFocusCursor = LoadCursor(nullptr, IDC_HAND);
            }
            if (GetCursor() != m_hFocusCursor)
                SetCursor(m_hFocusCursor);
        } else {
            HCURSOR normal = m_hNormalCursor ? m_hNormalCursor : LoadCursor(nullptr, IDC_ARROW);
            if (GetCursor() != normal)
                SetCursor(normal);
        }
        UpdateTip();
    }
    Default();
}

void CODStatic::OnMouseLeave()
{
    m_bMouseInside = FALSE;
    // The text forgets the mouse first, so that UpdateTip no longer goes by the last position.
    m_text.SetMouse(FALSE, nullptr);
    UpdateTip();
    // a movement the mouse halted starts again
    if (m_bHaltedByMouse && !m_text.IsRunning())
        m_text.SetRunning(TRUE);
    m_bHaltedByMouse = FALSE;
}

// TRUE stops the default handling, which would put the class cursor back over the one OnMouseMove
// has set.
BOOL CODStatic::OnSetCursor(CWnd*, UINT, UINT) { return TRUE; }

void CODStatic::UpdateTip()
{
    if (!m_bTipMode)
        return;
    CString tip;
    if (m_text.GetHotText(tip, 2) && !tip.IsEmpty())
        m_strTip = tip;
    else
        m_strTip = m_strDefaultTip;
}

void CODStatic::OnClicked()
{
    CString link;
    if (!m_text.GetHotText(link, 1) || link.IsEmpty())
        return;
    const HINSTANCE result = ShellExecute(m_hWnd, "open", link, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32. A link that failed to open returns early
    // and is not marked visited.
    if (reinterpret_cast<UINT_PTR>(result) <= 32) {
        MessageBeep(0);
        CString text;
        text.Format("Unable to execute file %s\n", static_cast<const char*>(link));
        AfxMessageBox(text, MB_OK);
        return;
    }
    m_text.MarkHotVisited();
    Invalidate(TRUE);
}

void CODStatic::OnDestroy()
{
    Default();
    m_text.SetRunning(FALSE);
    // Only cursors the control owns are destroyed, not the shared hand. Clearing handles and flags
    // afterwards keeps a later call from destroying them twice.
    if (m_hNormalCursor && m_bOwnNormalCursor)
        DestroyCursor(m_hNormalCursor);
    if (m_hFocusCursor && m_bOwnFocusCursor)
        DestroyCursor(m_hFocusCursor);
    m_hNormalCursor = m_hFocusCursor = nullptr;
    m_bOwnNormalCursor = m_bOwnFocusCursor = FALSE;
}

LRESULT CODStatic::OnSetText(WPARAM, LPARAM text)
{
    try {
        // The text object takes the new text before the window does, so if it throws, the window
        // keeps its old caption and the sender gets FALSE. A null pointer counts as empty text.
        m_text.SetText(text ? reinterpret_cast<const char*>(text) : "");
        Default();
    } catch (const CException&) {
        return FALSE;
    }
    Invalidate(TRUE);
    return TRUE;
}
