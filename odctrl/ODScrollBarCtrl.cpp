/*
 * Runs a scroll bar as a window of its own, painted from a picture cut into cells or with system
 * drawing calls. m_nHighest holds the greatest position, and the setters keep range, page,
 * position and slider size in step with it. ArrowRect, ChannelRect and ThumbRect work out the
 * layout from the client area on demand, for HitTest and Redraw alike. Presses, repeat timers and
 * drags send scroll messages to the parent, which moves the bar by calling SetPos. The input
 * handlers record their state in flags, and Redraw paints from those.
 */
#include "odctrl/ODScrollBarCtrl.h"

#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/user/dialog.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"
#include "skin/GdiHelpers.h"

#include <algorithm>

// -1 means no fixed size, so the slider follows the page. The value is shared by the controls, and
// ApplyTheme copies it into each.
int CODScrollBarCtrl::s_nFixedSliderSize = -1;


namespace {

// A press scrolls at once. The start timer then does nothing but set the repeat timer, so the
// second step comes about 430 + 50 = 480 ms after the first.
constexpr UINT_PTR kRepeatStartTimer = 5;
constexpr UINT_PTR kRepeatTimer = 3;
constexpr UINT kRepeatStartMs = 430;
constexpr UINT kRepeatMs = 50;
// Notification code of the WM_COMMAND that OnKillFocus sends to the parent.
constexpr WORD kLostFocus = 10;

// Range sums are made in long long and brought back here, so extreme ranges stop at the int limits
// and do not wrap.
int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

} // namespace

BEGIN_MESSAGE_MAP(CODScrollBarCtrl, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_WM_MOUSEWHEEL()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
ON_WM_CAPTURECHANGED()
ON_WM_ERASEBKGND()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CODScrollBarCtrl::CODScrollBarCtrl()
    : m_bVisible(FALSE)
    , m_nSliderMode(0)
    , m_nMinSlider(8)
    , m_nSliderValue(0)
    , m_crChannel(GetSysColor(COLOR_SCROLLBAR))
    , m_crThumb(GetSysColor(COLOR_BTNFACE))
    , m_crThumbHot(GetSysColor(COLOR_BTNSHADOW))
    , m_bHotTracking(FALSE)
    , m_bPagePressed(FALSE)
    , m_nHorizontal(-1)
    , m_nMin(0)
    , m_nHighest(101)
    , m_nPage(10)
    , m_nPos(0)
    , m_nTrackPos(0)
    , m_abArrowPressed { FALSE, FALSE }
    , m_bDragging(FALSE)
    , m_bTracking(FALSE)
    , m_bHoverRegistered(FALSE)
    , m_bCursorInside(FALSE)
    , m_nPressedPart(ODSB_HIT_NONE)
    , m_nDragOffset(0)
    , m_nFixedSlider(s_nFixedSliderSize)
    , m_nArrowSize(18)
    , m_nLastHover(ODSB_HIT_NONE)
    , m_bRedraw(TRUE)
    , m_hPicture(nullptr)
    , m_aCells {}
    , m_aSizeBox {}
    , m_anCellSize {}
    , m_anCellHalf {}
{
    ODRegisterWndClass("ODScrollBarCtrl", CS_HREDRAW | CS_VREDRAW);
    SetCellSizes(11, 11, 11, 11);
}

CODScrollBarCtrl::~CODScrollBarCtrl()
{
    if (m_hPicture)
        DeleteObject(m_hPicture);
    if (m_hWnd)
        DestroyWindow();
}

BOOL CODScrollBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The orientation is taken from the style once, here. The two scroll styles are removed
    // because they would give this window standard scroll bars of its own.
    m_nHorizontal = (style & SBS_VERT) ? 0 : 1;
    style &= ~(WS_HSCROLL | WS_VSCROLL);
    return CWnd::CreateEx(0, "ODScrollBarCtrl", "", style, rect, parent, id);
}

// MFC calls this for created and for subclassed windows, so theme and window property are set on
// either path.
void CODScrollBarCtrl::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    ApplyTheme();
    ODSetWindowProps(m_hWnd, "ScrollBarEx", ODPROP_SCROLLBAREX);
}

void CODScrollBarCtrl::LoadTheme()
{
    s_nFixedSliderSize
        = static_cast<int>(ODGetColor("ScrollBarEx", "FixedSliderSize", static_cast<COLORREF>(s_nFixedSliderSize)));
}

void CODScrollBarCtrl::ApplyTheme()
{
    m_nFixedSlider = s_nFixedSliderSize;
    // A fixed size switches to mode 1, pixels. With -1 the present mode and value stay as they are
    // until SetSliderForRange chooses again.
    if (m_nFixedSlider != -1)
        SetSliderSize(1, m_nFixedSlider);
}

LRESULT CODScrollBarCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ODGetThemeMessage()) {
        // The shared value must be renewed first, since ApplyTheme copies it.
        LoadTheme();
        ApplyTheme();
        Invalidate(TRUE);
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CODScrollBarCtrl::ShowBar(int show)
{
    m_bVisible = show != 0;
    if (m_hWnd)
        ShowWindow(show);
}

void CODScrollBarCtrl::Enable(BOOL enable)
{
    if (m_hWnd)
        EnableWindow(enable);
    Redraw(FALSE);
}

void CODScrollBarCtrl::SetChannelColor(COLORREF colour)
{
    m_crChannel = colour;
    if (m_hWnd)
        Redraw(FALSE);
}

void CODScrollBarCtrl::SetThumbColor(COLORREF colour)
{
    m_crThumb = colour;
    if (m_hWnd)
        Redraw(FALSE);
}

void CODScrollBarCtrl::SetHotColors(COLORREF thumbHot, BOOL hotTracking)
{
    m_crThumbHot = thumbHot;
    m_bHotTracking = hotTracking;
}

// Mode 1 takes the value as pixels and mode 2 as a percentage of the channel; SliderLength uses
// the system thumb width for other modes. The value is stored as a short, so it has to stay within
// 32767.
void CODScrollBarCtrl::SetSliderSize(int mode, int value)
{
    m_nSliderMode = mode;
    m_nSliderValue = static_cast<short>(value);
}

// A null bitmap removes the picture and returns FALSE. With own set the bitmap is handed over and
// deleted here even if the conversion fails. The cached GDI bitmap has to go as well, or
// PictureBitmap would keep returning the old picture.
BOOL CODScrollBarCtrl::SetImage(BOOL own, HBITMAP bitmap)
{
    m_img.Destroy();
    if (m_hPicture) {
        DeleteObject(m_hPicture);
        m_hPicture = nullptr;
    }
    const BOOL ok = bitmap && m_img.CreateFromBitmap(bitmap);
    if (own && bitmap)
        DeleteObject(bitmap);
    return ok;
}

// Made on first use and kept until SetImage or the destructor deletes it, so callers must not
// delete the handle.
HBITMAP CODScrollBarCtrl::PictureBitmap()
{
    if (!m_hPicture && m_img.m_pBits)
        m_hPicture = m_img.CreateBitmap();
    return m_hPicture;
}

// Cuts the picture into source rectangles by orientation, band and cell. a and b size the
// horizontal bar's cells, c and d the vertical one's, which take up the first 4 * c columns. Cells
// 0 and 1 are the arrows, 2 is a page strip one pixel thick, and 3 to 5 are the thumb's first
// half, its one-pixel middle and its last half. With 11 for each size, the horizontal arrows start
// at x 44 and 55, the thumb at 66 and the page strip at 77.
void CODScrollBarCtrl::SetCellSizes(int a, int b, int c, int d)
{
    m_anCellSize[0] = a;
    m_anCellSize[1] = b;
    m_anCellSize[2] = c;
    m_anCellSize[3] = d;
    // Rounded up, so the two halves of an odd cell leave no gap: 11 gives 6.
    for (int i = 0; i < 4; ++i)
        m_anCellHalf[i] = (m_anCellSize[i] + 1) / 2;
    auto cell = [](int x, int y, int w, int h) { return RECT { x, y, x + w, y + h }; };
    for (int band = 0; band < 3; ++band) {
        const int yh = band * b, yv = band * d;
        m_aCells[0][band][0] = cell(4 * c, yh, a, b);
        m_aCells[0][band][1] = cell(4 * c + a, yh, a, b);
        m_aCells[0][band][2] = cell(4 * c + 3 * a, yh, 1, b);
        m_aCells[0][band][3] = cell(4 * c + 2 * a, yh, a / 2, b);
        m_aCells[0][band][4] = cell(4 * c + 2 * a + a / 2, yh, 1, b);
        m_aCells[0][band][5] = cell(4 * c + 2 * a + a / 2, yh, a / 2, b);
        m_aCells[1][band][0] = cell(0, yv, c, d);
        m_aCells[1][band][1] = cell(c, yv, c, d);
        m_aCells[1][band][2] = cell(3 * c, yv, c, 1);
        m_aCells[1][band][3] = cell(2 * c, yv, c, d / 2);
        m_aCells[1][band][4] = cell(2 * c, yv + d / 2, c, 1);
        m_aCells[1][band][5] = cell(2 * c, yv + d / 2, c, d / 2);
    }
    m_aSizeBox[0] = cell(4 * (a + c), 0, c, b);
    m_aSizeBox[1] = cell(4 * (a + c), b, c, b);
}

// A page larger than the range pushes m_nHighest below m_nMin. Raising it here leaves one valid
// position and keeps the bounds for std::clamp in order.
int CODScrollBarCtrl::Highest() const { return std::max(m_nHighest, m_nMin); }

void CODScrollBarCtrl::SetSliderForRange()
{
    // This sum is the number of units in the range: 0 to 99 with page 10 has m_nHighest 90, so 10
    // + 90 - 0 = 100 units and a slider of 10 percent.
    const long long range = static_cast<long long>(m_nPage) + m_nHighest - m_nMin;
    if (range <= 0)
        return;
    if (m_nFixedSlider != -1) {
        SetSliderSize(1, m_nFixedSlider);
        return;
    }
    const unsigned long long percent = static_cast<unsigned long long>(static_cast<unsigned>(m_nPage)) * 100
        / static_cast<unsigned long long>(range);
    SetSliderSize(2, static_cast<int>(std::min<unsigned long long>(percent, 100)));
}

void CODScrollBarCtrl::SetRange(int min, int max, BOOL redraw)
{
    m_nMin = min;
    // At the greatest position the page just reaches the range's end: for 0 to 99 and page 10 that
    // is 90, showing 90 to 99.
    m_nHighest = ClampInt(static_cast<long long>(max) - m_nPage + 1);
    m_nPos = std::clamp(m_nPos, m_nMin, Highest());
    // A range of one unit or less hides and disables the bar and drops the page, whether or not
    // redraw is set.
    if (max <= min) {
        m_nPage = 0;
        ShowBar(0);
        Enable(FALSE);
        return;
    }
    if (redraw) {
        ShowBar(1);
        Enable(TRUE);
    }
    SetSliderForRange();
    if (redraw)
        Redraw(FALSE);
}

void CODScrollBarCtrl::SetPage(int page, BOOL redraw)
{
    // Adding the old page and taking off the new one keeps the range's upper end fixed, so this
    // must come before m_nPage changes. Over 0 to 99, going from page 10 to 25 lowers the limit
    // from 90 to 75, and a position of 90 follows it.
    m_nHighest = ClampInt(static_cast<long long>(m_nHighest) + m_nPage - page);
    m_nPos = std::min(m_nPos, Highest());
    m_nPage = page;
    SetSliderForRange();
    if (redraw && m_hWnd)
        Redraw(FALSE);
}

// Sends the parent no message, so the parent can call it while handling a scroll message without
// starting a loop.
int CODScrollBarCtrl::SetPos(int pos, BOOL redraw)
{
    const int old = m_nPos;
    m_nPos = std::clamp(pos, m_nMin, Highest());
    if (redraw)
        Redraw(FALSE);
    return old;
}

// Moves the thumb as shown during a drag and leaves m_nPos alone.
int CODScrollBarCtrl::SetTrackPos(int pos, BOOL redraw)
{
    const int old = m_nTrackPos;
    m_nTrackPos = std::clamp(pos, m_nMin, Highest());
    if (redraw)
        Redraw(TRUE);
    return old;
}

int CODScrollBarCtrl::GetPos() const { return std::max(m_nPos, m_nMin); }

void CODScrollBarCtrl::GetRange(int* min, int* max) const
{
    if (min)
        *min = m_nMin;
    // Reverses the sum in SetRange: 10 + 90 - 1 gives 99 back.
    if (max)
        *max = ClampInt(static_cast<long long>(m_nPage) + m_nHighest - 1);
}

BOOL CODScrollBarCtrl::SetScrollInfo(const SCROLLINFO* si, BOOL redraw)
{
    if (!si)
        return FALSE;
    // Range and page go first because both shift the limit to which the positions are clamped.
    if (si->fMask & SIF_RANGE)
        SetRange(si->nMin, si->nMax, redraw);
    if (si->fMask & SIF_PAGE)
        SetPage(static_cast<int>(si->nPage), redraw);
    if (si->fMask & SIF_POS)
        SetPos(si->nPos, redraw);
    if (si->fMask & SIF_TRACKPOS)
        SetTrackPos(si->nTrackPos, redraw);
    return (si->fMask & (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)) != 0;
}

// The mask argument selects the fields; si->fMask is not read, and fields not selected keep their
// values.
BOOL CODScrollBarCtrl::GetScrollInfo(SCROLLINFO* si, UINT mask)
{
    if (!si)
        return FALSE;
    if (mask & SIF_RANGE)
        GetRange(&si->nMin, &si->nMax);
    if (mask & SIF_PAGE)
        si->nPage = static_cast<UINT>(m_nPage);
    if (mask & SIF_POS)
        si->nPos = m_nPos;
    if (mask & SIF_TRACKPOS)
        si->nTrackPos = m_nTrackPos;
    return (mask & (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)) != 0;
}

int CODScrollBarCtrl::Length() const
{
    RECT rc {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    return IsHorizontal() ? rc.right : rc.bottom;
}

RECT CODScrollBarCtrl::ArrowRect(int which) const
{
    RECT rc {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    const int len = IsHorizontal() ? rc.right : rc.bottom;
    const int start = which == 0 ? 0 : len - m_nArrowSize;
    if (IsHorizontal())
        return RECT { start, 0, start + m_nArrowSize, rc.bottom };
    return RECT { 0, start, rc.right, start + m_nArrowSize };
}

RECT CODScrollBarCtrl::ChannelRect() const
{
    RECT rc {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    const int len = IsHorizontal() ? rc.right : rc.bottom;
    // In a window shorter than two arrows the end is raised to the start, so the channel is empty
    // and not inverted: length 30 with 18-pixel arrows gives 18 to 18.
    const int start = m_nArrowSize, end = std::max(start, len - m_nArrowSize);
    if (IsHorizontal())
        return RECT { start, 0, end, rc.bottom };
    return RECT { 0, start, rc.right, end };
}

int CODScrollBarCtrl::SliderLength() const
{
    const RECT ch = ChannelRect();
    const int len = IsHorizontal() ? ch.right - ch.left : ch.bottom - ch.top;
    int length;
    switch (m_nSliderMode) {
    case 1:
        length = m_nSliderValue;
        break;
    case 2:
        // A bar of 200 pixels has a channel of 200 - 36 = 164, and 10 percent of that gives a
        // thumb of 16.
        length = static_cast<int>(static_cast<float>(len) * static_cast<float>(m_nSliderValue) * 0.01f);
        break;
    default:
        length = GetSystemMetrics(SM_CXHTHUMB);
        break;
    }
    return std::max(length, m_nMinSlider);
}

// The thumb's start travels over the channel less the thumb's own length. With a channel of 164
// and a thumb of 16 that is 148 pixels, so position 45 of 0 to 90 puts the start at 18 + 74 = 92.
RECT CODScrollBarCtrl::ThumbRect(BOOL tracked) const
{
    RECT ch = ChannelRect();
    const int chStart = IsHorizontal() ? ch.left : ch.top;
    const int chLen = IsHorizontal() ? ch.right - ch.left : ch.bottom - ch.top;
    const int thumb = SliderLength();
    const int high = Highest();
    int start = chStart;
    // With a single position the division below would be by zero, so the thumb rests at the start
    // of the channel.
    if (high > m_nMin) {
        const long long p = tracked ? m_nTrackPos : m_nPos;
        float ratio = static_cast<float>(p - m_nMin) / static_cast<float>(static_cast<long long>(high) - m_nMin);
        // SetRange and SetPage leave m_nTrackPos as it was, so it can lie outside a new range.
        ratio = std::clamp(ratio, 0.0f, 1.0f);
        start += static_cast<int>(ratio * static_cast<float>(std::max(0, chLen - thumb)));
    }
    if (IsHorizontal())
        return RECT { start, ch.top, start + thumb, ch.bottom };
    return RECT { ch.left, start, ch.right, start + thumb };
}

// The thumb lies within the channel, so it must be tested before it; the rest of the channel is
// split at the thumb's start. In a vertical bar the codes for arrows and page areas carry
// ODSB_HIT_VERTICAL, which callers strip with a modulo. The thumb is taken at m_nPos, even during
// a drag.
int CODScrollBarCtrl::HitTest(int x, int y) const
{
    const POINT pt { x, y };
    const int v = IsHorizontal() ? 0 : ODSB_HIT_VERTICAL;
    RECT first = ArrowRect(0), second = ArrowRect(1), thumb = ThumbRect(FALSE), ch = ChannelRect();
    if (PtInRect(&first, pt))
        return ODSB_HIT_FIRST + v;
    if (PtInRect(&second, pt))
        return ODSB_HIT_SECOND + v;
    if (PtInRect(&thumb, pt))
        return ODSB_HIT_THUMB;
    if (PtInRect(&ch, pt))
        return (Along(x, y) >= (IsHorizontal() ? thumb.left : thumb.top) ? ODSB_HIT_AFTER : ODSB_HIT_BEFORE) + v;
    return ODSB_HIT_NONE;
}

// Asks for the cursor itself, because Redraw also runs from timers and setters that have no mouse
// point to pass on.
bool CODScrollBarCtrl::CursorOver(int hit) const
{
    POINT pt;
    if (!m_hWnd || !::GetCursorPos(&pt))
        return false;
    ::ScreenToClient(m_hWnd, &pt);
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    return PtInRect(&rc, pt) && HitTest(pt.x, pt.y) == hit;
}

// Paints the whole bar from back to front: channel, pressed page area, arrows, thumb. In the
// state, bit 1 means pressed, 2 hot and 4 disabled.
void CODScrollBarCtrl::Redraw(BOOL tracked)
{
    if (!m_hWnd || !IsWindowVisible() || !m_bRedraw)
        return;
    RECT rc;
    GetClientRect(&rc);
    CDC* dc = GetDC();
    if (!dc)
        return;
    {
        // The enclosing block ends the memory DC before ReleaseDC gives up the DC it was started
        // on.
        CODLazyMemDC mem;
        mem.Begin(dc, rc);
        const int disabled = IsWindowEnabled() ? 0 : 4;
        const int v = IsHorizontal() ? 0 : ODSB_HIT_VERTICAL;
        ScrollBarPart part { &mem, rc, 8, disabled };
        DrawPart(&part);
        const RECT thumb = ThumbRect(tracked);
        const RECT ch = ChannelRect();
        if (m_bPagePressed) {
            RECT before = ch, after = ch;
            if (IsHorizontal()) {
                before.right = thumb.left;
                after.left = thumb.right;
            } else {
                before.bottom = thumb.top;
                after.top = thumb.bottom;
            }
            if (m_nPressedPart == ODSB_HIT_BEFORE + v && !IsRectEmpty(&before)) {
                part = ScrollBarPart { &mem, before, 2, 1 | disabled };
                DrawPart(&part);
            }
            if (m_nPressedPart == ODSB_HIT_AFTER + v && !IsRectEmpty(&after)) {
                part = ScrollBarPart { &mem, after, 3, 1 | disabled };
                DrawPart(&part);
            }
        }
        for (int i = 0; i < 2; ++i) {
            int state = m_abArrowPressed[i] ? 1 : 0;
            // i serves as part number, array index and hit code at once, so the arrows' hit codes
            // have to stay 0 and 1.
            if (m_bHotTracking && !m_abArrowPressed[i] && CursorOver(i + v))
                state |= 2;
            part = ScrollBarPart { &mem, ArrowRect(i), i, state | disabled };
            DrawPart(&part);
        }
        // Without hot tracking a dragged thumb keeps its normal look.
        int state = m_bDragging && m_bHotTracking ? 1 : 0;
        if (m_bHotTracking && CursorOver(ODSB_HIT_THUMB))
            state |= 2;
        part = ScrollBarPart { &mem, thumb, 5, state | disabled };
        DrawPart(&part);
        mem.End(TRUE);
    }
    ReleaseDC(dc);
}

void CODScrollBarCtrl::DrawPart(ScrollBarPart* p)
{
    if (!p || !p->dc)
        return;
    CDC* dc = p->dc;
    if (HasPicture()) {
        // With a picture the channel is drawn as two page areas around the thumb, and the thumb,
        // drawn later, fills the space between them.
        if (p->part == 8) {
            const RECT thumb = ThumbRect(m_bDragging);
            const RECT ch = ChannelRect();
            RECT before = ch, after = ch;
            if (IsHorizontal()) {
                before.right = thumb.left;
                after.left = thumb.right;
            } else {
                before.bottom = thumb.top;
                after.top = thumb.bottom;
            }
            ScrollBarPart page { dc, before, 2, p->state };
            DrawImagePart(&page);
            page = ScrollBarPart { dc, after, 3, p->state };
            DrawImagePart(&page);
        } else {
            DrawImagePart(p);
        }
        return;
    }
    RECT r = p->rect;
    switch (p->part) {
    case 0:
    case 1: {
        UINT kind = IsHorizontal() ? (p->part == 0 ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT)
                                   : (p->part == 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN);
        if (p->state & 1)
            kind |= DFCS_PUSHED;
        if (p->state & 4)
            kind |= DFCS_INACTIVE;
        DrawFrameControl(dc->m_hDC, &r, DFC_SCROLL, kind);
        break;
    }
    case 2:
    case 3:
        // Inverts what part 8 has already painted, so the channel must be drawn first.
        dc->InvertRect(&r);
        break;
    case 5: {
        const COLORREF face = (p->state & 2) ? m_crThumbHot : m_crThumb;
        dc->FillSolidRect(&r, face);
        dc->Draw3dRect(&r, face, RGB(0, 0, 0));
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
        dc->Draw3dRect(&inner, hi, sh);
        const int mid = IsHorizontal() ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
        // Four ridges two pixels thick with a pixel between them, from mid - 6 to mid + 5.
        for (int off : { -6, -3, 0, 3 }) {
            const RECT grip = IsHorizontal() ? RECT { mid + off, r.top + 2, mid + off + 2, r.bottom - 2 }
                                             : RECT { r.left + 2, mid + off, r.right - 2, mid + off + 2 };
            dc->Draw3dRect(&grip, hi, sh);
        }
        break;
    }
    case 6:
    case 7:
        DrawFrameControl(dc->m_hDC, &r, DFC_SCROLL, p->part == 6 ? DFCS_SCROLLSIZEGRIP : DFCS_SCROLLSIZEGRIPRIGHT);
        break;
    case 8:
        if (p->state & 4) {
            dc->FillSolidRect(&r, m_crChannel);
        } else {
            // an 8 x 8 checkerboard of the channel colour and grey, grey at (0, 0)
            const COLORREF grey = RGB(0x7F, 0x7F, 0x7F);
            std::vector<COLORREF> px;
            void* bits = nullptr;
            HBITMAP bmp = CreateDibSection(8, 8, 32, &bits);
            if (bmp && bits) {
                auto* p32 = static_cast<uint32_t*>(bits);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const COLORREF c = (x + y) % 2 == 0 ? grey : m_crChannel;
                        // A 32-bit DIB pixel is 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so red
                        // and blue change places.
                        p32[y * 8 + x] = static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
                    }
                HBRUSH brush = CreatePatternBrush(bmp);
                FillRect(dc->m_hDC, &r, brush);
                DeleteObject(brush);
            }
            if (bmp)
                DeleteObject(bmp);
        }
        break;
    default:
        break;
    }
}

void CODScrollBarCtrl::DrawImagePart(ScrollBarPart* p)
{
    HBITMAP pic = PictureBitmap();
    if (!p || !p->dc || !pic)
        return;
    // Pressed wins over hot. The disabled bit selects no band of its own, so such a part is drawn
    // from band 0.
    const int band = (p->state & 1) ? 2 : (p->state & 2) ? 1 : 0;
    const int o = IsHorizontal() ? 0 : 1;
    CDC mem;
    if (!mem.CreateCompatibleDC(p->dc))
        return;
    HGDIOBJ old = mem.SelectObject(pic);
    const RECT& r = p->rect;
    auto stretch = [&](const RECT& dst, const RECT& src) {
        // Empty targets are skipped, and so are inverted ones, which StretchBlt would draw
        // mirrored.
        if (dst.right > dst.left && dst.bottom > dst.top)
            p->dc->StretchBlt(dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, &mem, src.left, src.top,
                src.right - src.left, src.bottom - src.top, SRCCOPY);
    };
    switch (p->part) {
    case 0:
    case 1:
        stretch(r, m_aCells[o][band][p->part]);
        break;
    case 2:
    case 3: // both page areas stretch the one page cell
        stretch(r, m_aCells[o][band][2]);
        break;
    case 5: {
        const int cellAlong = IsHorizontal() ? m_anCellSize[0] : m_anCellSize[3];
        const int half = IsHorizontal() ? m_anCellHalf[0] : m_anCellHalf[3];
        const int start = IsHorizontal() ? r.left : r.top, end = IsHorizontal() ? r.right : r.bottom;
        // Both ends keep their size and the middle stretches. With 11-pixel cells a thumb from 30
        // to 50 gets its first end at 30 to 36, a middle of 9 at 36 to 45 and its last end at 44
        // to 50, which covers the shared pixel because it is drawn last.
        const int middle = (end - start) - cellAlong;
        auto slice = [&](int from, int to) {
            return IsHorizontal() ? RECT { from, r.top, to, r.bottom } : RECT { r.left, from, r.right, to };
        };
        stretch(slice(start, start + half), m_aCells[o][band][3]);
        if (middle > 0)
            stretch(slice(start + half, start + half + middle), m_aCells[o][band][4]);
        stretch(slice(end - half, end), m_aCells[o][band][5]);
        break;
    }
    case 6:
    case 7:
        stretch(r, m_aSizeBox[p->part - 6]);
        break;
    default:
        break;
    }
    // m_hPicture outlives this DC and can be selected into one DC at a time, so it is released
    // before mem is destroyed.
    mem.SelectObject(old);
}

// SendMessage waits, so the parent may already have called SetPos when this returns. The position
// travels in 16 bits: 70000 arrives as 4464, and GetScrollInfo gives the full value. lParam is 0,
// as it is for a window's standard scroll bar.
void CODScrollBarCtrl::Notify(int code, int pos)
{
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, IsHorizontal() ? WM_HSCROLL : WM_VSCROLL,
            MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
}

void CODScrollBarCtrl::OnPaint()
{
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
    // The pair above only validates the window, without which WM_PAINT would keep coming. Redraw
    // follows it on a DC of its own, no longer clipped to the update region.
    Redraw(m_bDragging);
}

BOOL CODScrollBarCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CODScrollBarCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    Default();
    SetFocus();
    const int hit = HitTest(point.x, point.y);
    if (hit == ODSB_HIT_NONE)
        return;
    // The thumb's code has no vertical offset, so the modulo is kept away from it. For the arrows,
    // base is also the index of the pressed flag.
    const int base = hit == ODSB_HIT_THUMB ? hit : hit % ODSB_HIT_VERTICAL;
    if (base == ODSB_HIT_FIRST || base == ODSB_HIT_SECOND)
        m_abArrowPressed[base] = TRUE;
    else if (base == ODSB_HIT_BEFORE || base == ODSB_HIT_AFTER)
        m_bPagePressed = TRUE;
    else
        m_bDragging = TRUE;
    m_bTracking = TRUE;
    m_nPressedPart = hit;
    // Capture keeps the move and release messages coming after the cursor has left the window.
    SetCapture();
    if (m_bDragging) {
        const RECT thumb = ThumbRect(FALSE);
        // Keeps the grabbed point of the thumb under the cursor: a press at 100 on a thumb that
        // starts at 92 stores 8.
        m_nDragOffset = Along(point.x, point.y) - (IsHorizontal() ? thumb.left : thumb.top);
        m_nTrackPos = m_nPos;
    } else {
        m_bCursorInside = TRUE;
        SetTimer(kRepeatStartTimer, kRepeatStartMs, nullptr);
        ScrollStep();
    }
    Redraw(m_bDragging);
}

void CODScrollBarCtrl::OnTimer(UINT_PTR id)
{
    if (id == kRepeatStartTimer) {
        KillTimer(kRepeatStartTimer);
        SetTimer(kRepeatTimer, kRepeatMs, nullptr);
    } else if (id == kRepeatTimer) {
        ScrollStep();
    } else {
        Default();
    }
}

// Runs on the press and at each repeat, and notifies the parent while the cursor is over the
// pressed part. Off that part the timer keeps running, so coming back resumes the scrolling. In a
// page area the paging halts once the thumb has moved under the cursor, since the hit code then
// changes.
void CODScrollBarCtrl::ScrollStep()
{
    POINT pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    const int base = m_nPressedPart % ODSB_HIT_VERTICAL;
    const bool arrow = base == ODSB_HIT_FIRST || base == ODSB_HIT_SECOND;
    if (HitTest(pt.x, pt.y) == m_nPressedPart) {
        if (arrow)
            m_abArrowPressed[base] = TRUE;
        else
            m_bPagePressed = TRUE;
        Redraw(FALSE);
        // base doubles as the scroll code. The position is not changed here; that is left to the
        // parent.
        Notify(base, m_nPos);
    } else {
        if (arrow)
            m_abArrowPressed[base] = FALSE;
        else
            m_bPagePressed = FALSE;
        Redraw(FALSE);
    }
}

void CODScrollBarCtrl::OnMouseMove(UINT, CPoint point)
{
    if (!m_bTracking) {
        TrackHover(TRUE, point.x, point.y);
    } else if (m_bDragging) {
        const RECT ch = ChannelRect();
        const int chLen = IsHorizontal() ? ch.right - ch.left : ch.bottom - ch.top;
        // Reverses ThumbRect: with an offset of 8, a cursor at 100 gives 100 - 8 - 18 = 74 of 148
        // free pixels, a ratio of 0.5 and, over 0 to 90, track position 45.
        const int free = chLen - SliderLength();
        const int high = Highest();
        int track = m_nMin;
        if (free > 0) {
            float ratio
                = static_cast<float>(Along(point.x, point.y) - m_nDragOffset - m_nArrowSize) / static_cast<float>(free);
            ratio = std::clamp(ratio, 0.0f, 1.0f);
            track = ClampInt(
                m_nMin + static_cast<long long>(ratio * static_cast<float>(static_cast<long long>(high) - m_nMin)));
            // A float cannot hold large ranges exactly, so the result may have been rounded past
            // the end.
            track = std::clamp(track, m_nMin, high);
        }
        SCROLLINFO si { sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, track };
        // Stores the track position before the parent is told, so the parent can read it with
        // GetScrollInfo; m_nPos stays where it was.
        SetScrollInfo(&si, TRUE);
        Notify(SB_THUMBTRACK, m_nTrackPos);
    } else if (m_bPagePressed || m_nPressedPart != ODSB_HIT_NONE) {
        RECT rc;
        GetClientRect(&rc);
        const BOOL inside = PtInRect(&rc, point);
        if (inside != m_bCursorInside) {
            m_bCursorInside = inside;
            Redraw(FALSE);
        }
    }
    Default();
}

void CODScrollBarCtrl::OnLButtonUp(UINT, CPoint)
{
    if (m_bTracking) {
        // The flags are cleared before ReleaseCapture, because that sends WM_CAPTURECHANGED at
        // once and OnCaptureChanged repaints from them. The thumb is then drawn at m_nPos, so it
        // jumps back unless the parent has taken over the tracked position.
        m_nPressedPart = ODSB_HIT_NONE;
        m_bTracking = FALSE;
        KillTimer(kRepeatStartTimer);
        KillTimer(kRepeatTimer);
        m_abArrowPressed[0] = m_abArrowPressed[1] = FALSE;
        m_bPagePressed = FALSE;
        m_bDragging = FALSE;
        ReleaseCapture();
        Redraw(FALSE);
    }
    Default();
}

void CODScrollBarCtrl::TrackHover(BOOL inside, int x, int y)
{
    // When the registration already matches inside, a repaint is needed just when the part under
    // the cursor has changed. Otherwise the leave request is made or cancelled first.
    if ((inside && m_bHoverRegistered) || (!inside && !m_bHoverRegistered)) {
        const int hit = inside ? HitTest(x, y) : ODSB_HIT_NONE;
        if (hit != m_nLastHover) {
            m_nLastHover = hit;
            Redraw(FALSE);
        }
        return;
    }
    TRACKMOUSEEVENT tme { sizeof tme, inside ? TME_LEAVE : static_cast<DWORD>(TME_LEAVE | TME_CANCEL), m_hWnd, 0 };
    TrackMouseEvent(&tme);
    m_bHoverRegistered = inside;
    m_nLastHover = inside ? HitTest(x, y) : ODSB_HIT_NONE;
    Redraw(FALSE);
}

void CODScrollBarCtrl::OnMouseLeave() { TrackHover(FALSE, 0, 0); }

BOOL CODScrollBarCtrl::OnMouseWheel(UINT, short delta, CPoint)
{
    // The size of delta does not count: 120 and 240 each send a single SB_PAGEUP.
    if (delta != 0)
        Notify(delta > 0 ? SB_PAGEUP : SB_PAGEDOWN, m_nPos);
    return static_cast<BOOL>(Default());
}

BOOL CODScrollBarCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    // TRUE ends the processing of the message, so the arrow set here stays.
    return TRUE;
}

void CODScrollBarCtrl::OnSetFocus(CWnd*) { }

void CODScrollBarCtrl::OnKillFocus(CWnd*)
{
    Default();
    Redraw(FALSE);
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(m_hWnd)), kLostFocus),
            reinterpret_cast<LPARAM>(m_hWnd));
}

UINT CODScrollBarCtrl::OnGetDlgCode()
{
    // Claims the arrow keys from the dialog manager, and Tab as well if the window is a tab stop.
    UINT code = DLGC_WANTARROWS;
    if (::GetWindowLong(m_hWnd, GWL_STYLE) & WS_TABSTOP)
        code |= DLGC_WANTTAB;
    return code;
}

void CODScrollBarCtrl::OnKeyDown(UINT key, UINT, UINT)
{
    Default();
    int next = m_nPos, code = -1;
    if (key == VK_HOME) {
        next = m_nMin;
        code = SB_TOP;
    } else if (key == VK_END) {
        next = Highest();
        code = SB_BOTTOM;
    }
    // Other keys, and Home or End at a position already reached, send nothing.
    if (code < 0 || next == m_nPos)
        return;
    // Unlike the mouse path, the keyboard moves the position itself before the parent is told.
    m_nPos = next;
    Redraw(FALSE);
    Notify(code, m_nPos);
}

void CODScrollBarCtrl::OnCaptureChanged(CWnd*)
{
    Default();
    Redraw(FALSE);
}
