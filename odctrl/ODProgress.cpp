/*
 * Keeps a position within a range and draws it as a bar. LoadTheme fills one set of values shared
 * by the controls, and ApplyTheme copies it into a control on construction, on creation and on the
 * theme message. SetPos and OffsetPos go through WrapPos in wrapping mode and otherwise straight
 * to MovePos, which clamps, asks CanMove, stores the position and invalidates the window. OnPaint
 * turns the position into pixels with BarRect and draws background, bar and frame in that order on
 * a memory DC.
 */
#include "odctrl/ODProgress.h"

#include "host/gdi/brush.h"
#include "host/gdi/region.h"
#include "host/gdi/text.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"

#include <algorithm>
#include <cstdlib>


namespace {

const char* const kSection = "ODProgress";
// Timers of the four pictures: background, bar, growing edge, blocks.
constexpr UINT kTimers[4] = { 1, 3, 4, 5 };

} // namespace

CODProgress::ThemeValues& CODProgress::Theme()
{
    // The lambda runs once, on the first call. Fields it does not name start at zero, which means
    // both modes 0 and empty picture names.
    static ThemeValues s_theme = [] {
        ThemeValues t {};
        t.crBkgnd = GetSysColor(COLOR_BTNFACE);
        t.crText = GetSysColor(COLOR_BTNTEXT);
        t.crTextOnBar = GetSysColor(COLOR_CAPTIONTEXT);
        t.crBarStart = RGB(0, 0, 255);
        t.crBarEnd = RGB(0, 0, 255);
        t.crBorder = RGB(255, 255, 255);
        t.nBorderWidth = 1;
        return t;
    }();
    return s_theme;
}

// Changes the shared values alone; a control takes them over at its next ApplyTheme.
void CODProgress::LoadTheme()
{
    CODFill::LoadBlockTheme(kSection);
    ThemeValues& t = Theme();
    t.crBkgnd = ODGetColor(kSection, "BkgndColor", t.crBkgnd);
    t.crText = ODGetColor(kSection, "TextColor", t.crText);
    t.crTextOnBar = ODGetColor(kSection, "TextOnBarColor", t.crTextOnBar);
    t.crBarStart = ODGetColor(kSection, "BarStartColor", t.crBarStart);
    t.crBarEnd = ODGetColor(kSection, "BarEndColor", t.crBarEnd);
    t.nBkMode = ODGetInt(kSection, "BkMode", t.nBkMode);
    t.nPrgMode = ODGetInt(kSection, "PrgMode", t.nPrgMode);
    t.crBorder = ODGetColor(kSection, "BorderColor", t.crBorder);
    t.nBorderWidth = ODGetInt(kSection, "BorderWidth", t.nBorderWidth);
    static const char* const kKeys[kImages]
        = { "BkImg", "VertBkImg", "BarImg", "VertBarImg", "GrowImg", "VertGrowImg" };
    for (int i = 0; i < kImages; ++i)
        ODReadText(kSection, kKeys[i], t.szImg[i], sizeof t.szImg[i]);
}

BEGIN_MESSAGE_MAP(CODProgress, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CODProgress::CODProgress()
    : m_rcBorder {}
    , m_dwStyle(0)
    , m_nPos(0)
    , m_nLower(0)
    , m_nUpper(100)
    , m_nStep(10)
    , m_nBlockStart(0)
    , m_nBlockLength(20)
    , m_bMouseInside(FALSE)
    , m_nBkMode(0)
    , m_nPrgMode(0)
    , m_crBkgnd(0)
    , m_crText(0)
    , m_crTextOnBar(0)
    , m_crBorder(0)
{
    // m_dwStyle is still 0 here, so the horizontal pictures are chosen. Create applies the theme
    // again once the real style is known.
    ApplyTheme();
    ODRegisterWndClass("ODProgress", CS_HREDRAW | CS_VREDRAW);
}

CODProgress::~CODProgress()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CODProgress::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    m_dwStyle = style;
    ApplyTheme();
    if (!CWnd::Create("ODProgress", nullptr, style | WS_CHILD, rect, parent, id))
        return FALSE;
    for (int i = 0; i < 4; ++i) {
        // Picture i is tied to timer kTimers[i], and OnTimer steps it by the same index, so the
        // two loops must agree. The window has to exist first, as it receives the timer messages.
        m_img[i].SetOwner(this, kTimers[i], TRUE);
        m_img[i].Play();
    }
    return TRUE;
}

void CODProgress::ApplyTheme()
{
    const ThemeValues& t = Theme();
    m_crBkgnd = t.crBkgnd;
    m_crText = t.crText;
    m_crTextOnBar = t.crTextOnBar;
    m_crBorder = t.crBorder;
    m_nBkMode = t.nBkMode;
    m_nPrgMode = t.nPrgMode;
    // The four fields are border widths for each side, not corners; InnerRect takes them off the
    // client area.
    m_rcBorder = RECT { t.nBorderWidth, t.nBorderWidth, t.nBorderWidth, t.nBorderWidth };
    const bool vertical = (m_dwStyle & kVertical) != 0;
    m_fillBar.SetColors2(t.crBarStart, t.crBarEnd);
    m_fillBar.SetDirection(vertical ? 3 : 0);
    const char* specs[4] = { t.szImg[vertical ? kVertBkImg : kBkImg], t.szImg[vertical ? kVertBarImg : kBarImg],
        t.szImg[vertical ? kVertGrowImg : kGrowImg], vertical ? CODFill::Block().szVertImg : CODFill::Block().szImg };
    for (int i = 0; i < 4; ++i) {
        ODLoadImageSpec(specs[i], &m_img[i]);
        m_img[i].SetDrawMode(i == 2 ? 0 : 1);
    }
}

LRESULT CODProgress::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message number comes from a function at run time, so it is compared here and not listed
    // in the message map.
    if (message == ODGetThemeMessage()) {
        ApplyTheme();
        Invalidate(TRUE);
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---- the model

void CODProgress::SetStyle(DWORD remove, DWORD add)
{
    // The bits of remove go before those of add come in, so a bit named in both ends up set.
    // WrapPos relies on this to toggle kWrapped.
    m_dwStyle = add | (m_dwStyle & ~remove);
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ModifyStyle(remove, add);
        Invalidate(TRUE);
    }
}

void CODProgress::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    // std::clamp needs ordered bounds, hence the min and max for a reversed range. With position
    // 80, a new range of 0 to 50 moves it to 50 without asking CanMove or calling OnPosChanged.
    m_nPos = std::clamp(m_nPos, std::min(lower, upper), std::max(lower, upper));
    m_nBlockStart = std::max(m_nBlockStart, lower);
    if (m_hWnd)
        Invalidate(TRUE);
}

void CODProgress::GetRange(int* lower, int* upper) const
{
    if (lower)
        *lower = m_nLower;
    if (upper)
        *upper = m_nUpper;
}

void CODProgress::OnPosChanged(int) { }

BOOL CODProgress::CanMove(int, int) { return TRUE; }

BOOL CODProgress::MovePos(int pos, BOOL force)
{
    pos = std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    if (pos == m_nPos)
        return FALSE;
    // CanMove is asked even for a forced move; force merely overrules a refusal.
    if (!CanMove(m_nPos, pos) && !force)
        return FALSE;
    m_nPos = pos;
    OnPosChanged(pos);
    if (m_hWnd && ::IsWindow(m_hWnd))
        Invalidate(TRUE);
    return TRUE;
}

// value is the block's leading end, which may run a block length past the upper end although
// m_nPos is clamped there. With range 0 to 100, block length 20 and step 10, position 100 and
// block start 90 restore a leading end of 110. The step makes it 120, and the block start becomes
// 100. The next step gives 130, beyond the limit of 120, so the position restarts at 10 with block
// start 0.
BOOL CODProgress::WrapPos(int value, BOOL relative)
{
    if (!(m_dwStyle & kWrap))
        return FALSE;
    if (relative) {
        // The block runs on past the upper end before it starts again from the lower one.
        if (m_nPos == m_nUpper && m_nPos - m_nBlockStart < m_nBlockLength)
            m_nPos = m_nBlockStart + m_nBlockLength;
        // The absolute value makes a negative delta travel forward too.
        value = std::abs(value) + m_nPos;
    }
    const int limit = m_nBlockLength + m_nUpper;
    if (value > limit) {
        SetStyle(kWrapped, (m_dwStyle & kWrapped) ? 0 : kWrapped);
        value = std::min(limit, value + m_nLower - limit);
    }
    // The tail follows a block length behind but not below the lower end, so after a wrap the
    // block grows from nothing.
    m_nBlockStart = std::max(value - m_nBlockLength, m_nLower);
    MovePos(value, TRUE);
    return TRUE;
}

int CODProgress::SetPos(int pos)
{
    const int old = m_nPos;
    if (!WrapPos(pos, FALSE))
        MovePos(pos, TRUE);
    return old;
}

int CODProgress::OffsetPos(int delta)
{
    // Taken before WrapPos, which may overwrite m_nPos while it restores the leading end.
    const int old = m_nPos;
    if (!WrapPos(delta, TRUE))
        MovePos(m_nPos + delta, TRUE);
    return old;
}

int CODProgress::SetStep(int step)
{
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

// ---- painting

RECT CODProgress::InnerRect() const
{
    RECT rc {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    return ODDeflateRect(rc, m_rcBorder);
}

// Maps positions to pixels in long long, because distance times length can exceed an int. Over 200
// pixels and a range of 0 to 100, position 50 ends the bar at 100; in wrapping mode a block start
// of 30 makes it begin at 60. A vertical bar measures from the bottom edge upwards.
RECT CODProgress::BarRect(const RECT& inner) const
{
    const long long range = static_cast<long long>(m_nUpper) - m_nLower;
    if (range <= 0)
        return RECT { inner.left, inner.top, inner.left, inner.top };
    const bool vertical = (m_dwStyle & kVertical) != 0;
    const int from = (m_dwStyle & kWrap) ? m_nBlockStart : m_nLower;
    const long long length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    auto at = [&](int v) { return static_cast<int>((static_cast<long long>(v) - m_nLower) * length / range); };
    if (vertical)
        return RECT { inner.left, inner.bottom - at(m_nPos), inner.right, inner.bottom - at(from) };
    return RECT { inner.left + at(from), inner.top, inner.left + at(m_nPos), inner.bottom };
}

void CODProgress::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    CDC* dc = CDC::FromHandle(hdc);
    if (dc->RectVisible(&client)) {
        if (m_rgnClip.m_hObject) {
            dc->SelectClipRgn(&m_rgnClip);
            dc->OffsetClipRgn(client.left, client.top);
        }
        // mem is destroyed at the end of this block, before EndPaint gives up the DC it was built
        // on.
        CODMemDC mem(dc, &client);
        const RECT inner = InnerRect();
        DrawBackground(&mem, &inner);
        DrawBar(&mem, &inner);
        DrawFrame(&mem, &ps);
    }
    ::EndPaint(m_hWnd, &ps);
}

// Claiming the erase as done leaves the old picture in place until OnPaint covers it, which avoids
// flicker.
BOOL CODProgress::OnEraseBkgnd(CDC*) { return TRUE; }

void CODProgress::DrawBackground(CDC* dc, const RECT* inner)
{
    if (m_nBkMode != 0 && !m_img[0].IsEmpty())
        m_img[0].Draw(dc, inner, m_bMouseInside ? 1 : 0);
    else
        dc->FillSolidRect(inner, m_crBkgnd);
}

void CODProgress::DrawBar(CDC* dc, const RECT* inner)
{
    const RECT bar = BarRect(*inner);
    if (bar.right <= bar.left || bar.bottom <= bar.top)
        return;
    const bool vertical = (m_dwStyle & kVertical) != 0;
    // Block mode comes before the bar picture, and the gradient serves when neither applies. The
    // growing edge is then laid over the result, inside the bar at the position reached.
    if (CODFill::Block().nMode != 0) {
        DrawBlocks(dc, *inner, bar);
    } else if (!m_img[1].IsEmpty()) {
        m_img[1].Draw(dc, &bar, m_bMouseInside ? 1 : 0);
    } else {
        // the gradient spans the whole bar length and shows the part the position reaches
        const int from = vertical ? inner->bottom - bar.bottom : bar.left - inner->left;
        const int to = vertical ? inner->bottom - bar.top : bar.right - inner->left;
        m_fillBar.Draw(dc, inner->left, inner->top, inner->right, inner->bottom, from, to, 0);
    }
    if (!m_img[2].IsEmpty()) {
        const SIZE s = m_img[2].GetFrameSize();
        const RECT edge = vertical ? RECT { bar.left, bar.top, bar.right, bar.top + s.cy }
                                   : RECT { bar.right - s.cx, bar.top, bar.right, bar.bottom };
        m_img[2].Draw(dc, &edge, 0);
    }
}

void CODProgress::DrawBlocks(CDC* dc, const RECT& inner, const RECT& bar)
{
    const CODFill::BlockTheme& b = CODFill::Block();
    const bool vertical = (m_dwStyle & kVertical) != 0;
    const int count = std::max(1, b.nCount);
    const int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    const COLORREF edge = m_bMouseInside ? b.crEdgeHI : b.crEdge;
    const COLORREF face = m_bMouseInside ? b.crFaceHI : b.crFace;
    for (int i = 0; i < count; ++i) {
        // Both borders are computed from i, so rounding does not add up: length 100 with 3 blocks
        // and a gap of 2 gives 0 to 31, 33 to 64 and 66 to 98.
        const int start = length * i / count, end = length * (i + 1) / count - std::max(0, b.nSpace);
        if (end <= start)
            continue;
        RECT cell = vertical ? RECT { inner.left, inner.bottom - end, inner.right, inner.bottom - start }
                             : RECT { inner.left + start, inner.top, inner.left + end, inner.bottom };
        RECT shown {};
        if (!IntersectRect(&shown, &cell, &bar))
            continue;
        // without BlockFill only whole blocks are drawn
        if (!b.nFill && !EqualRect(&shown, &cell))
            continue;
        if (!m_img[3].IsEmpty()) {
            m_img[3].Draw(dc, &shown, m_bMouseInside ? 1 : 0);
            continue;
        }
        dc->FillSolidRect(&shown, face);
        CBrush frame;
        frame.CreateSolidBrush(edge);
        dc->FrameRect(&shown, &frame);
    }
}

void CODProgress::DrawFrame(CDC* dc, const PAINTSTRUCT*)
{
    RECT client;
    GetClientRect(&client);
    ODFillBorder(dc, client, m_rcBorder, m_crBorder);
    if (m_nPrgMode != 1)
        return;
    // the share reached, in the text colour beside the bar and the bar's text colour over it
    const long long range = static_cast<long long>(m_nUpper) - m_nLower;
    CString text;
    // The share is rounded down, so 2 of 3 shows 66%. An empty or reversed range shows 0%.
    text.Format("%d%%", range > 0 ? static_cast<int>((static_cast<long long>(m_nPos) - m_nLower) * 100 / range) : 0);
    RECT inner = InnerRect();
    const RECT bar = BarRect(inner);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    HGDIOBJ oldFont = dc->SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    const COLORREF oldColour = dc->SetTextColor(m_crText);
    dc->DrawText(text, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The second pass draws the same text in the same place, clipped to the bar, so a digit that
    // straddles the bar's end changes colour at that pixel. RestoreDC then lifts the clip again.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&bar);
    dc->SetTextColor(m_crTextOnBar);
    dc->DrawText(text, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->RestoreDC(saved);
    dc->SetTextColor(oldColour);
    dc->SelectObject(oldFont);
    dc->SetBkMode(oldMode);
}

// ---- input and timers

void CODProgress::OnTimer(UINT_PTR id)
{
    for (int i = 0; i < 4; ++i)
        if (id == kTimers[i])
            m_img[i].Step();
    Default();
}

void CODProgress::OnMouseMove(UINT, CPoint)
{
    // TrackMouseEvent gives one WM_MOUSELEAVE per request, so it is asked for on entry and again
    // after OnMouseLeave has cleared the flag.
    if (!m_bMouseInside) {
        TRACKMOUSEEVENT t { sizeof t, TME_LEAVE, m_hWnd, 0 };
        TrackMouseEvent(&t);
        m_bMouseInside = TRUE;
        Invalidate(TRUE);
    }
    Default();
}

void CODProgress::OnMouseLeave()
{
    m_bMouseInside = FALSE;
    Invalidate(TRUE);
}
