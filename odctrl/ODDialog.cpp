/*
 * Runs a dialog whose frame, caption and client background are painted from skin values instead of
 * by the system. LoadTheme fills class-wide value tables, ApplyTheme copies them into an object's
 * pictures, fills and text, and RecalcLayout derives border widths and a title height from the
 * picture sizes for the sizing, painting, hit-testing and region code. The title bar has no window
 * of its own: the dialog hands it a band in window coordinates, keeps its style, active and zoom
 * flags up to date, and repaints by sending itself WM_NCPAINT. Pictures and title text move on
 * window timers, so they start in OnInitDialog, once the window exists.
 */
#include "odctrl/ODDialog.h"

#include "host/gdi/region.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CODDialog, CDialog)


namespace {

const char* const kDialogSection = "ODDialog";

// Timers of the dialog window.
constexpr UINT kTimerTitle = 60001; // 60001 to 60003: title start, centre and end pictures
// The id ranges must stay apart and in picture order, because OnTimer gets the picture index back
// by subtracting the base of the range.
constexpr UINT kTimerText = 60004;
constexpr UINT kTimerClient = 60005;
constexpr UINT kTimerSysMenu = 60006; // 60006 to 60010: system menu, minimise, maximise, close, zoom
constexpr UINT kTimerFrame = 60011; // 60011 to 60018: left, right, top, bottom, then the corners

// True for the zeroed rectangles GetLayout leaves for absent parts, and for a text rectangle
// turned inside out by a band too narrow for its buttons.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

} // namespace

// ---- title bar

CODTitleBar::ThemeValues& CODTitleBar::Theme()
{
    // Built once, on the first call, with zeroes for whatever is not set here; LoadTheme later
    // writes over the same object.
    static ThemeValues s_theme = [] {
        ThemeValues t {};
        t.crText = RGB(255, 255, 255);
        t.crStart = RGB(0, 0, 255);
        t.crEnd = RGB(0, 0, 255);
        ODCopyText(t.szMove, sizeof t.szMove, "0.0");
        t.pt[kPosSysMenu] = POINT { 14, kCentred };
        t.pt[kPosMin] = POINT { 2, kCentred };
        t.pt[kPosMax] = POINT { 2, kCentred };
        t.pt[kPosClose] = POINT { 4, kCentred };
        t.pt[kPosText] = POINT { 6, kCentred };
        return t;
    }();
    return s_theme;
}

// Each read offers the present value as its default, so a key absent from a newly loaded skin
// keeps what the previous load left, not the built-in value.
void CODTitleBar::LoadTheme(const char* section)
{
    CODTxtMov::LoadTheme();
    ThemeValues& t = Theme();
    t.crText = ODGetColor(section, "TxtMovNormalColor", t.crText);
    t.crStart = ODGetColor(section, "TitleStartColor", t.crStart);
    t.crEnd = ODGetColor(section, "TitleEndColor", t.crEnd);
    t.nBkMode = ODGetInt(section, "TitleBkMode", t.nBkMode);
    t.nAlign = ODGetInt(section, "TitleAlign", t.nAlign);
    ODReadText(section, "TitleMove", t.szMove, sizeof t.szMove);
    // Listed in the order of the picture enum, because the loop stores each text under its own
    // index; the key spellings are looked up exactly as written.
    static const char* const kImages[kPictures] = { "TitleStartImg", "TitleCenterImg", "TitleEndImg", "TitleSyeMenuImg",
        "TitleMinBtnImg", "TitleMaxBtnImg", "TitleExitBtnImg", "TitleZoomBtnImg" };
    for (int i = 0; i < kPictures; ++i)
        ODReadText(section, kImages[i], t.szImg[i], sizeof t.szImg[i]);
    // Same order as the kPos values. ODGetPoint leaves a point untouched when its key is missing,
    // so the result needs no test.
    static const char* const kPoints[kPositions]
        = { "TitleSyeMenuPos", "TitleMinBtnPos", "TitleMaxBtnPos", "TitleExitBtnPos", "TitleTextPos" };
    for (int i = 0; i < kPositions; ++i)
        ODGetPoint(section, kPoints[i], &t.pt[i]);
}

CODTitleBar::CODTitleBar()
    : m_pt {}
    , m_nBkMode(0)
    , m_dwStyle(0)
    , m_anState {}
    , m_bActive(FALSE)
    , m_bMaximized(FALSE)
    , m_bMinimized(FALSE)
{
    ApplyTheme();
}

CODTitleBar::~CODTitleBar() = default;

void CODTitleBar::ApplyTheme()
{
    const ThemeValues& t = Theme();
    std::memcpy(m_pt, t.pt, sizeof m_pt);
    m_nBkMode = t.nBkMode;
    m_fill.SetColors2(t.crStart, t.crEnd);
    m_text.ApplyTheme();
    // Set after the text's own ApplyTheme, so that the title's colour and alignment win over
    // whatever that call put there.
    m_text.SetColor(CODTxtMov::kNormal, t.crText);
    m_text.SetDefaultRow(0, t.nAlign);
    m_text.SetVertical(1, 0, 0.0f);
    for (int i = 0; i < kPictures; ++i)
        ODLoadImageSpec(t.szImg[i], &m_img[i]);
    // The centre picture is the one drawn into a rectangle whose width follows the window, and it
    // alone gets draw mode 1; the others are drawn at their own frame size.
    for (int i = 0; i < kPictures; ++i)
        m_img[i].SetDrawMode(i == kCenter ? 1 : 0);
}

// Returns the previous state, which lets OnNcLButtonUp clear a button and learn in one call
// whether it was pressed. The states are 0 normal, 1 hover and 2 pressed; a button number out of
// range changes nothing and gives 0.
int CODTitleBar::SetButtonState(int button, int state)
{
    if (button < 0 || button >= kButtons)
        return 0;
    const int old = m_anState[button];
    m_anState[button] = state;
    return old;
}

int CODTitleBar::GetButtonState(int button) const { return button >= 0 && button < kButtons ? m_anState[button] : 0; }

// The zoom picture stands in only when it has at least one state, otherwise the ordinary picture
// stays. A number other than kMax or kMin gives the close picture.
CODImage& CODTitleBar::ButtonPicture(int button)
{
    switch (button) {
    case kMax:
        return m_bMaximized && m_img[kZoomBtn].GetStates() >= 1 ? m_img[kZoomBtn] : m_img[kMaxBtn];
    case kMin:
        return m_bMinimized && m_img[kZoomBtn].GetStates() >= 1 ? m_img[kZoomBtn] : m_img[kMinBtn];
    default:
        return m_img[kCloseBtn];
    }
}

// A button at rest in an active window is drawn with state 3, in an inactive one with 0; hover and
// pressed look the same in both. The button number is not checked here.
int CODTitleBar::ButtonDrawState(int button) const
{
    const int state = m_anState[button];
    return state == 0 && m_bActive ? 3 : state;
}

// In a band from 0 to 30 with a picture 16 high, kCentred gives 7, y = 4 gives 4, and y = -20
// gives 10: a negative y places the picture's top edge, not its bottom, that far above the band's
// end.
int CODTitleBar::PlaceY(const RECT& band, int y, int height) const
{
    if (y == kCentred)
        return band.top + (band.bottom - band.top - height) / 2;
    if (y < 0)
        return band.bottom + y;
    return band.top + y;
}

CODTitleBar::Layout CODTitleBar::GetLayout(const RECT& band)
{
    Layout l {};
    // Takes the right edge and works leftwards by the picture's frame width, which suits the
    // buttons; the system menu, placed from the left, adds its width first.
    auto place = [&](RECT& rc, int right, const CODImage& img, const POINT& pt) {
        const SIZE s = img.GetFrameSize();
        const int top = PlaceY(band, pt.y, s.cy);
        rc = RECT { right - s.cx, top, right, top + s.cy };
    };
    int textLeft = band.left + m_pt[kPosText].x;
    if ((m_dwStyle & WS_SYSMENU) && !m_img[kSysMenu].IsEmpty()) {
        const SIZE s = m_img[kSysMenu].GetFrameSize();
        place(l.rcSysMenu, band.left + m_pt[kPosSysMenu].x + s.cx, m_img[kSysMenu], m_pt[kPosSysMenu]);
        // The text gap now counts from the picture instead of the band: with the default places
        // and a picture 16 wide, the picture covers 14 to 30 and the text starts at 36.
        textLeft = l.rcSysMenu.right + m_pt[kPosText].x;
    }
    // Buttons line up from the right; without a close button the first starts at the band's edge.
    int anchor = band.right;
    if ((m_dwStyle & WS_SYSMENU) && !m_img[kCloseBtn].IsEmpty()) {
        // With a band ending at 400, pictures 20 wide and the default gaps, close covers 376 to
        // 396, maximise 354 to 374 and minimise 332 to 352, so the text ends at 332.
        place(l.rcClose, band.right - m_pt[kPosClose].x, m_img[kCloseBtn], m_pt[kPosClose]);
        anchor = l.rcClose.left;
    }
    // The plain maximise picture decides whether the button exists, but its size comes from the
    // picture shown now, so a zoom picture of another width shifts the minimise button and the end
    // of the text.
    if ((m_dwStyle & WS_MAXIMIZEBOX) && !m_img[kMaxBtn].IsEmpty()) {
        place(l.rcMax, anchor - m_pt[kPosMax].x, ButtonPicture(kMax), m_pt[kPosMax]);
        anchor = l.rcMax.left;
    }
    if ((m_dwStyle & WS_MINIMIZEBOX) && !m_img[kMinBtn].IsEmpty()) {
        place(l.rcMin, anchor - m_pt[kPosMin].x, ButtonPicture(kMin), m_pt[kPosMin]);
        anchor = l.rcMin.left;
    }
    l.rcText = RECT { textLeft, band.top, anchor, band.bottom };
    return l;
}

void CODTitleBar::Draw(CDC* dc, const RECT* band)
{
    if (!dc || !band)
        return;
    const RECT& b = *band;
    const int state = m_bActive ? 1 : 0;
    // Without a centre picture the gradient is used whatever the mode; MakeRegion makes the same
    // test, so a gradient caption is never cut out.
    if (m_nBkMode == 0 || m_img[kCenter].IsEmpty()) {
        m_fill.Draw(dc, b.left, b.top, b.right, b.bottom, 0, -1, 0);
    } else {
        const SIZE s = m_img[kStart].GetFrameSize(), c = m_img[kCenter].GetFrameSize(), e = m_img[kEnd].GetFrameSize();
        const RECT start { b.left, b.top, b.left + s.cx, b.top + s.cy };
        const RECT end { b.right - e.cx, b.top, b.right, b.top + e.cy };
        const RECT centre { start.right, b.top, end.left, b.top + c.cy };
        m_img[kCenter].Draw(dc, &centre, state);
        m_img[kStart].Draw(dc, &start, state);
        m_img[kEnd].Draw(dc, &end, state);
    }
    const Layout l = GetLayout(b);
    if (!IsEmpty(l.rcSysMenu))
        m_img[kSysMenu].Draw(dc, &l.rcSysMenu, state);
    if (!IsEmpty(l.rcClose))
        m_img[kCloseBtn].Draw(dc, &l.rcClose, ButtonDrawState(kClose));
    if (!IsEmpty(l.rcMax))
        ButtonPicture(kMax).Draw(dc, &l.rcMax, ButtonDrawState(kMax));
    if (!IsEmpty(l.rcMin))
        ButtonPicture(kMin).Draw(dc, &l.rcMin, ButtonDrawState(kMin));
    if (!IsEmpty(l.rcText)) {
        CODMemDC mem(dc, &l.rcText, TRUE);
        m_text.Draw(&mem, &l.rcText);
    }
}

// Works from the same GetLayout as Draw, so the hit areas follow what is painted for the same
// band. Absent parts are empty rectangles, which PtInRect never matches, and the title text counts
// as kHitNone so that it can be used for dragging.
int CODTitleBar::HitTest(const RECT* band, const POINT* point)
{
    if (!band || !point)
        return kHitNone;
    const Layout l = GetLayout(*band);
    if (PtInRect(&l.rcSysMenu, *point))
        return kHitSysMenu;
    if (PtInRect(&l.rcClose, *point))
        return kHitClose;
    if (PtInRect(&l.rcMax, *point))
        return kHitMax;
    if (PtInRect(&l.rcMin, *point))
        return kHitMin;
    return kHitNone;
}

// The caller owns the region returned and must delete it. Null means that nothing is to be cut
// out.
HRGN CODTitleBar::MakeRegion(const RECT* band)
{
    if (!band || m_nBkMode == 0 || m_img[kCenter].IsEmpty())
        return nullptr;
    const int width = band->right - band->left;
    const int state = m_bActive ? 1 : 0;
    const SIZE s = m_img[kStart].GetFrameSize(), c = m_img[kCenter].GetFrameSize(), e = m_img[kEnd].GetFrameSize();
    // The parts are laid out from a zero origin, and the joined region is moved to the band's
    // corner at the end.
    const RECT start { 0, 0, s.cx, s.cy };
    const RECT end { width - e.cx, 0, width, e.cy };
    const RECT centre { s.cx, 0, width - e.cx, c.cy };
    HRGN all = nullptr;
    ODJoinRegion(all, m_img[kStart].GetRegion(&start, state));
    ODJoinRegion(all, m_img[kCenter].GetRegion(&centre, state));
    ODJoinRegion(all, m_img[kEnd].GetRegion(&end, state));
    if (all)
        OffsetRgn(all, band->left, band->top);
    return all;
}

int CODTitleBar::TallestPicture() const
{
    int tallest = 0;
    for (int i = 0; i < kPictures; ++i)
        tallest = std::max(tallest, static_cast<int>(m_img[i].GetFrameSize().cy));
    return tallest;
}

// ---- dialog

CODDialog::ThemeValues& CODDialog::Theme()
{
    static ThemeValues s_theme = [] {
        ThemeValues t {};
        t.crBorder = RGB(0, 0, 255);
        // The system's button-face colour is read at the first call and then stays until a skin
        // value replaces it.
        t.crClientStart = GetSysColor(COLOR_BTNFACE);
        t.crClientEnd = GetSysColor(COLOR_BTNFACE);
        return t;
    }();
    return s_theme;
}

void CODDialog::LoadTheme()
{
    CODTitleBar::LoadTheme(kDialogSection);
    ThemeValues& t = Theme();
    ODReadText(kDialogSection, "ClientBkImg", t.szClientImg, sizeof t.szClientImg);
    t.crBorder = ODGetColor(kDialogSection, "BorderColor", t.crBorder);
    t.crClientStart = ODGetColor(kDialogSection, "ClientStartColor", t.crClientStart);
    t.crClientEnd = ODGetColor(kDialogSection, "ClientEndColor", t.crClientEnd);
    t.nClientBkMode = ODGetInt(kDialogSection, "ClientBkMode", t.nClientBkMode);
    // Joined with a prefix these give keys such as "EdgeLeftImg" and "BorderLeftImg". The four
    // edges must come before the four corners, since ApplyTheme splits the list at index 4.
    static const char* const kParts[kFramePictures] = { "LeftImg", "RightImg", "TopImg", "BottomImg", "LeftTopImg",
        "RightTopImg", "LeftBottomImg", "RightBottomImg" };
    for (int i = 0; i < kFramePictures; ++i)
        ODReadText(kDialogSection, (std::string("Edge") + kParts[i]).c_str(), t.szEdge[i], sizeof t.szEdge[i]);
    for (int i = 0; i < kFramePictures; ++i)
        ODReadText(kDialogSection, (std::string("Border") + kParts[i]).c_str(), t.szBorder[i], sizeof t.szBorder[i]);
}

BEGIN_MESSAGE_MAP(CODDialog, CDialog)
ON_WM_PAINT()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_TIMER()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCMOUSEMOVE()
ON_WM_NCLBUTTONUP()
ON_WM_ERASEBKGND()
ON_WM_NCACTIVATE()
ON_WM_MOUSEMOVE()
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

CODDialog::CODDialog()
    : m_nClientBkMode(0)
    , m_nTitleHeight(0)
    , m_dwStyle(0)
    , m_nStdClientWidth(0)
    , m_nStdClientHeight(0)
{
    // There is no window yet and the stored style is 0, so this loads the border set; WindowProc
    // repeats it once the real style is known. A call from a constructor does not reach a derived
    // class's override.
    ApplyTheme();
}

CODDialog::CODDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd)
    , m_nClientBkMode(0)
    , m_nTitleHeight(0)
    , m_dwStyle(0)
    , m_nStdClientWidth(0)
    , m_nStdClientHeight(0)
{
    ApplyTheme();
}

CODDialog::~CODDialog()
{
    // The window goes while the title, frame and pictures still exist, because messages sent
    // during its destruction can still reach this class's handlers. Overrides in derived classes
    // no longer take part by then.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CODDialog::HasCaption() const
{
    const DWORD style = m_hWnd ? GetStyle() : m_dwStyle;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so a plain non-zero test would take a
    // merely bordered dialog for a captioned one.
    return (style & WS_CAPTION) == WS_CAPTION;
}

void CODDialog::ApplyTheme()
{
    const ThemeValues& t = Theme();
    m_title.ApplyTheme();
    m_nClientBkMode = t.nClientBkMode;
    ODLoadImageSpec(t.szClientImg, &m_imgClient);
    m_imgClient.SetDrawMode(1);
    m_fillClient.SetColors2(t.crClientStart, t.crClientEnd);
    m_frame.SetColor(t.crBorder, 0);
    // The frame of a captioned dialog takes the edge pictures, a bordered one the border pictures.
    const auto& specs = HasCaption() ? t.szEdge : t.szBorder;
    for (int i = 0; i < 4; ++i)
        ODLoadImageSpec(specs[i], &m_frame.m_imgEdge[i]);
    for (int i = 0; i < 4; ++i)
        ODLoadImageSpec(specs[4 + i], &m_frame.m_imgCorner[i]);
    // Must come last, because it measures the pictures loaded just above.
    RecalcLayout();
}

// The widths go in as left, top, right, bottom, the order in which m_anBorder is read later, while
// the pictures are kept as left, right, top, bottom. New values reach the client rectangle only at
// the next WM_NCCALCSIZE.
void CODDialog::RecalcLayout()
{
    // An edge without a picture keeps the frame's default width.
    const RECT widths {
        m_frame.m_imgEdge[CODSkinFrame::kLeft].IsEmpty() ? 2 : m_frame.m_imgEdge[CODSkinFrame::kLeft].GetFrameSize().cx,
        m_frame.m_imgEdge[CODSkinFrame::kTop].IsEmpty() ? 2 : m_frame.m_imgEdge[CODSkinFrame::kTop].GetFrameSize().cy,
        m_frame.m_imgEdge[CODSkinFrame::kRight].IsEmpty() ? 2
                                                          : m_frame.m_imgEdge[CODSkinFrame::kRight].GetFrameSize().cx,
        m_frame.m_imgEdge[CODSkinFrame::kBottom].IsEmpty() ? 2
                                                           : m_frame.m_imgEdge[CODSkinFrame::kBottom].GetFrameSize().cy,
    };
    m_frame.SetBorderWidths(nullptr, &widths);
    // The caption holds the system's caption height and the tallest of its pictures.
    m_nTitleHeight = std::max(GetSystemMetrics(SM_CYCAPTION), m_title.TallestPicture());
}

BOOL CODDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_dwStyle = GetStyle();
    m_title.SetStyle(m_dwStyle);
    // The title bar draws from its own copy of the text, so the window's present text is fetched
    // once here; OnSetText handles later changes.
    CString text;
    GetWindowText(text);
    m_title.m_text.SetText(text);
    StartAnimations();
    UpdateRegion();
    RepaintTitle();
    return TRUE;
}

LRESULT CODDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The style is known from the first message on: the frame takes the picture set of its kind.
    if (message == WM_NCCREATE) {
        // Done before the message goes on, because WM_NCCALCSIZE follows during creation and needs
        // the border widths and title height of the right picture set.
        m_dwStyle = GetStyle();
        ApplyTheme();
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

LRESULT CODDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ODGetThemeMessage()) {
        ApplyTheme();
        m_title.SetStyle(GetStyle());
        // Moves and sizes nothing, but SWP_FRAMECHANGED forces a WM_NCCALCSIZE, so the client area
        // takes the new skin's widths before the repaint.
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        UpdateRegion();
        RepaintTitle();
        Invalidate(TRUE);
    }
    return CDialog::DefWindowProc(message, wParam, lParam);
}

void CODDialog::StartAnimations()
{
    for (int i = 0; i < 3; ++i)
        m_title.m_img[i].SetOwner(this, kTimerTitle + static_cast<UINT>(i), FALSE);
    // Ids follow the enum from kSysMenu on: the close picture is three places after it and gets
    // 60009.
    for (int i = CODTitleBar::kSysMenu; i <= CODTitleBar::kZoomBtn; ++i)
        m_title.m_img[i].SetOwner(this, kTimerSysMenu + static_cast<UINT>(i - CODTitleBar::kSysMenu), FALSE);
    for (int i = 0; i < 4; ++i) {
        m_frame.m_imgEdge[i].SetOwner(this, kTimerFrame + static_cast<UINT>(i), FALSE);
        m_frame.m_imgCorner[i].SetOwner(this, kTimerFrame + 4 + static_cast<UINT>(i), FALSE);
    }
    m_imgClient.SetOwner(this, kTimerClient, TRUE);
    for (auto& img : m_title.m_img)
        img.Play();
    for (int i = 0; i < 4; ++i) {
        m_frame.m_imgEdge[i].Play();
        m_frame.m_imgCorner[i].Play();
    }
    m_imgClient.Play();
    m_title.m_text.SetOwner(this, kTimerText, FALSE);
    // A text that does not start with a number reads as 0, which, like the default "0.0", leaves
    // the title standing still.
    const float speed = static_cast<float>(std::atof(CODTitleBar::Theme().szMove));
    if (speed != 0.0f) {
        for (int r = 0; r < m_title.m_text.GetRowCount(); ++r)
            m_title.m_text.SetRowSpeed(r, speed, 0);
        m_title.m_text.SetRunning(TRUE);
    }
}

void CODDialog::DrawClient(CDC*) { }

// Non-client mouse messages carry screen coordinates: with the window at (100, 200), the point
// (130, 215) becomes (30, 15), which can be compared with the caption band.
POINT CODDialog::WindowPoint(CPoint screen) const
{
    RECT rc;
    GetWindowRect(&rc);
    return POINT { screen.x - rc.left, screen.y - rc.top };
}

// The band spans the full window width from its top-left corner, so it also covers the columns
// above the side borders. The origin matches that of the window DC used in OnNcPaint.
RECT CODDialog::CaptionBand() const
{
    RECT rc;
    GetWindowRect(&rc);
    return RECT { 0, 0, rc.right - rc.left, m_nTitleHeight };
}

// Sent rather than posted, so the new look is on screen when the call returns. OnNcPaint does not
// look at an update region and redraws the whole frame as well as the caption.
void CODDialog::RepaintTitle()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        SendMessage(WM_NCPAINT, 0, 0);
}

BOOL CODDialog::ResetButtons()
{
    BOOL changed = FALSE;
    for (int b = 0; b < CODTitleBar::kButtons; ++b)
        if (m_title.SetButtonState(b, 0) != 0)
            changed = TRUE;
    return changed;
}

// ---- non-client area

void CODDialog::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params)
{
    if (!params) {
        Default();
        return;
    }
    // With the flag set the parameter is a structure whose first rectangle is the proposed window;
    // without it the parameter is that single rectangle.
    RECT* r = calcValidRects ? &params->rgrc[0] : reinterpret_cast<RECT*>(params);
    // The default handling overwrites the rectangle with the client area a system frame would
    // leave. Only its size is kept, and the proposed rectangle is put back so that the skin's
    // widths are taken from the full window.
    const RECT proposed = *r;
    Default();
    m_nStdClientWidth = r->right - r->left;
    m_nStdClientHeight = r->bottom - r->top;
    *r = proposed;
    const DWORD style = GetStyle();
    if ((style & WS_CAPTION) == WS_CAPTION) {
        r->left += m_frame.m_anBorder[0];
        r->right -= m_frame.m_anBorder[2];
        r->bottom -= m_frame.m_anBorder[3];
        // The title height takes the place of the top border: a 400 by 300 window with borders of
        // 2 and a title of 30 keeps a client area of 396 by 268.
        r->top += m_nTitleHeight;
    } else if (style & WS_BORDER) {
        r->left += m_frame.m_anBorder[0];
        r->top += m_frame.m_anBorder[1];
        r->right -= m_frame.m_anBorder[2];
        r->bottom -= m_frame.m_anBorder[3];
    }
    // A window smaller than its frame gets an empty client area instead of an inverted one.
    r->right = std::max(r->left, r->right);
    r->bottom = std::max(r->top, r->bottom);
    // Posted, because the new size is not yet in force while this message is being answered.
    PostMessage(WM_NCPAINT, 0, 0);
}

void CODDialog::OnNcPaint()
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return;
    const DWORD style = GetStyle();
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    if (!caption && !(style & WS_BORDER))
        return;
    RECT win;
    GetWindowRect(&win);
    const RECT all { 0, 0, win.right - win.left, win.bottom - win.top };
    CDC* dc = GetWindowDC();
    if (!dc)
        return;
    {
        // The inner block ends the life of the memory DCs, which are built on dc, before dc is
        // released.
        const RECT band = CaptionBand();
        if (IsIconic()) {
            if (caption) {
                CODMemDC mem(dc, &band);
                m_title.Draw(&mem, &band);
            }
        } else {
            // Must use the same arithmetic as OnNcCalcSize, or the excluded area would not match
            // the real client area.
            RECT client = all;
            client.left += m_frame.m_anBorder[0];
            client.right -= m_frame.m_anBorder[2];
            client.bottom -= m_frame.m_anBorder[3];
            client.top += caption ? m_nTitleHeight : m_frame.m_anBorder[1];
            // The buffer covers the whole window, so the client area is clipped out to keep its
            // contents from being painted over.
            dc->ExcludeClipRect(&client);
            CODMemDC mem(dc, &all);
            // The frame goes first, so the caption covers its top edge and upper corners.
            m_frame.Draw(&mem, &all, 0);
            if (caption)
                m_title.Draw(&mem, &band);
        }
    }
    ReleaseDC(dc);
}

int CODDialog::CaptionHit(CPoint screen)
{
    const RECT band = CaptionBand();
    const POINT p = WindowPoint(screen);
    return m_title.HitTest(&band, &p);
}

void CODDialog::OnNcLButtonDown(UINT hit, CPoint point)
{
    if (!HasCaption()) {
        Default();
        return;
    }
    switch (CaptionHit(point)) {
    case CODTitleBar::kHitClose:
        m_title.SetButtonState(CODTitleBar::kClose, 2);
        break;
    case CODTitleBar::kHitMax:
        m_title.SetButtonState(CODTitleBar::kMax, 2);
        break;
    case CODTitleBar::kHitMin:
        m_title.SetButtonState(CODTitleBar::kMin, 2);
        break;
    case CODTitleBar::kHitNone:
        // on no part the window can be dragged, unless it is zoomed
        if (!IsZoomed()) {
            (void)hit;
            // Presses outside the caption's parts arrive here too, including those on the frame,
            // and the default handling does the moving or sizing. Presses on the skin's buttons
            // are kept from it, so the system does not start its own button tracking.
            Default();
        }
        break;
    default:
        break;
    }
    RepaintTitle();
}

void CODDialog::OnNcMouseMove(UINT, CPoint point)
{
    if (!HasCaption()) {
        Default();
        return;
    }
    const int hit = CaptionHit(point);
    // Hit codes and button numbers are different enums: close is hit 1 but button 0.
    const int under = hit == CODTitleBar::kHitClose ? CODTitleBar::kClose
        : hit == CODTitleBar::kHitMax               ? CODTitleBar::kMax
        : hit == CODTitleBar::kHitMin               ? CODTitleBar::kMin
                                                    : -1;
    BOOL changed = FALSE;
    for (int b = 0; b < CODTitleBar::kButtons; ++b) {
        const int state = m_title.GetButtonState(b);
        if (b == under) {
            // Only a button at rest turns to hover, so a pressed one stays pressed while the
            // pointer moves over it.
            if (state == 0) {
                m_title.SetButtonState(b, 1);
                changed = TRUE;
            }
        } else if (state != 0) {
            // Leaving a button also drops a press: sliding off and back gives hover, and the
            // release then does nothing.
            m_title.SetButtonState(b, 0);
            changed = TRUE;
        }
    }
    if (changed)
        RepaintTitle();
    if (hit == CODTitleBar::kHitNone)
        Default();
}

void CODDialog::OnNcLButtonUp(UINT, CPoint point)
{
    if (!HasCaption()) {
        Default();
        return;
    }
    const int hit = CaptionHit(point);
    // A button acts only when the press was on it.
    switch (hit) {
    case CODTitleBar::kHitClose:
        // Posted, so that this handler and its repaint finish before the dialog begins to close.
        if (m_title.SetButtonState(CODTitleBar::kClose, 0) == 2)
            PostMessage(WM_CLOSE);
        break;
    case CODTitleBar::kHitMax:
        if (m_title.SetButtonState(CODTitleBar::kMax, 0) == 2) {
            // Read before ShowWindow, which changes the answer.
            const BOOL zoomed = IsZoomed();
            ShowWindow(zoomed ? SW_RESTORE : SW_MAXIMIZE);
            m_title.SetMaximized(!zoomed);
        }
        break;
    case CODTitleBar::kHitMin:
        if (m_title.SetButtonState(CODTitleBar::kMin, 0) == 2) {
            const BOOL iconic = IsIconic();
            ShowWindow(iconic ? SW_RESTORE : SW_MINIMIZE);
            m_title.SetMinimized(!iconic);
        }
        break;
    case CODTitleBar::kHitNone:
        Default();
        break;
    default:
        break;
    }
    RepaintTitle();
}

BOOL CODDialog::OnNcActivate(BOOL active)
{
    m_title.SetActive(active);
    RepaintTitle();
    // The default handling is left out because it would draw the system's caption; TRUE lets the
    // change of activation go ahead.
    return TRUE;
}

void CODDialog::OnMouseMove(UINT, CPoint)
{
    // A move in the client area means the pointer has left the caption, so a hover or press left
    // behind is cleared here.
    if (ResetButtons())
        RepaintTitle();
    Default();
}

void CODDialog::OnSize(UINT type, int, int)
{
    // The flags come before the repaint because they choose between the ordinary and zoom
    // pictures. Setting them here also covers size changes not made with the skin's buttons.
    m_title.SetMinimized(type == SIZE_MINIMIZED);
    m_title.SetMaximized(type == SIZE_MAXIMIZED);
    RepaintTitle();
    // The region is built for one window size and has to be rebuilt for each new one.
    UpdateRegion();
    Default();
}

void CODDialog::UpdateRegion()
{
    const DWORD style = GetStyle();
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    if (!caption && !(style & WS_BORDER))
        return;
    RECT win;
    GetWindowRect(&win);
    const RECT all { 0, 0, win.right - win.left, win.bottom - win.top };
    // Starts from the full window rectangle and takes away the cut-outs of caption and frame; when
    // neither has one, the window stays rectangular.
    HRGN region = CreateRectRgnIndirect(&all);
    HRGN frame = m_frame.GetWindowRegion(&all);
    if (caption) {
        const RECT band = CaptionBand();
        if (HRGN title = m_title.MakeRegion(&band)) {
            CombineRgn(region, region, title, RGN_DIFF);
            DeleteObject(title);
        }
        if (frame) {
            // the frame's cut-outs count only below the caption
            HRGN below = CreateRectRgn(0, m_nTitleHeight, all.right, all.bottom);
            CombineRgn(frame, frame, below, RGN_AND);
            DeleteObject(below);
        }
    }
    if (frame) {
        CombineRgn(region, region, frame, RGN_DIFF);
        DeleteObject(frame);
    }
    // The system owns the region from here on, so it must not be used or deleted afterwards,
    // unlike the title and frame regions above.
    SetWindowRgn(region, TRUE);
}

// ---- client area, timers and text

void CODDialog::OnPaint()
{
    // The pair marks the window as painted, without which WM_PAINT would keep coming. BeginPaint
    // sends WM_ERASEBKGND when an erase is due, and OnEraseBkgnd does the drawing, so changed
    // content needs an invalidation that asks for erasing.
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CODDialog::OnEraseBkgnd(CDC* dc)
{
    RECT rc;
    GetClientRect(&rc);
    // Background and DrawClient share one buffer, so the bare background does not flash up before
    // the dialog's own drawing.
    CODMemDC mem(dc, &rc);
    if (m_nClientBkMode != 0 && !m_imgClient.IsEmpty())
        m_imgClient.Draw(&mem, &rc, 0);
    else
        m_fillClient.Draw(&mem, rc.left, rc.top, rc.right, rc.bottom, 0, -1, 0);
    DrawClient(&mem);
    return TRUE;
}

void CODDialog::OnTimer(UINT_PTR id)
{
    if (id >= kTimerTitle && id < kTimerTitle + 3)
        m_title.m_img[id - kTimerTitle].Step();
    else if (id == kTimerText)
        m_title.m_text.Step();
    else if (id == kTimerClient)
        m_imgClient.Step();
    else if (id >= kTimerSysMenu && id <= kTimerSysMenu + 4)
        m_title.m_img[CODTitleBar::kSysMenu + (id - kTimerSysMenu)].Step();
    else if (id >= kTimerFrame && id < kTimerFrame + 4)
        m_frame.m_imgEdge[id - kTimerFrame].Step();
    else if (id >= kTimerFrame + 4 && id < kTimerFrame + 8)
        m_frame.m_imgCorner[id - kTimerFrame - 4].Step();
    // Reached for every id, so timers outside these ranges still get their default handling.
    Default();
}

LRESULT CODDialog::OnSetText(WPARAM, LPARAM text)
{
    try {
        // A null text gives an empty title.
        m_title.m_text.SetText(text ? reinterpret_cast<const char*>(text) : "");
        const float speed = static_cast<float>(std::atof(CODTitleBar::Theme().szMove));
        // Speed is set row by row, so the rows of the new text need it again.
        for (int r = 0; r < m_title.m_text.GetRowCount(); ++r)
            m_title.m_text.SetRowSpeed(r, speed, 0);
        // Lets the window store the text as well, so that GetWindowText agrees with the title
        // drawn.
        Default();
    } catch (const CException&) {
        // A class library exception ends here and is reported to the sender as a failed
        // WM_SETTEXT.
        return FALSE;
    }
    // The default handling draws the system's caption; the skin's goes over it again.
    RepaintTitle();
    return TRUE;
}
