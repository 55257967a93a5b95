/*
 * Paints a tab control and its scroll arrows from colours and picture numbers held in class-wide
 * statics, which LoadTheme fills from the skin. A paint goes through a buffer: background, main
 * frame, unselected tabs, then the selected tab over its neighbours, with one DRAWITEMSTRUCT
 * carrying the DC, rectangle and state to the virtual drawing steps. The arrows are a child window
 * that the tab control makes itself, so the size, insert and font handlers run the default
 * handling first and then look for it.
 */
#include "odctrl/ODTabCtrl.h"

#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"

#include <cstring>

COLORREF CODTabCtrl::s_crBorder = RGB(87, 48, 20);
COLORREF CODTabCtrl::s_crSelTab = RGB(255, 243, 220);
COLORREF CODTabCtrl::s_crBackTab = RGB(226, 209, 181);
COLORREF CODTabCtrl::s_crTabText = RGB(0, 0, 0);
COLORREF CODTabCtrl::s_crBackTabText = RGB(0, 0, 0);
// Zero or less means no picture: DrawPicture refuses it and the drawing falls back to plain
// colours.
int CODTabCtrl::s_nDefBkImage = 0;
int CODTabCtrl::s_anFlipImage[8] = {};


namespace {

void Fill(CDC* dc, const RECT& rc, COLORREF colour) { dc->FillSolidRect(&rc, colour); }

void Frame(CDC* dc, const RECT& rc, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    ::FrameRect(dc->m_hDC, &rc, b);
    DeleteObject(b);
}

// A skin picture stretched over the rectangle; FALSE when the skin has none.
BOOL DrawPicture(CDC* dc, const RECT& rc, int number, int mode)
{
    if (number <= 0)
        return FALSE;
    HBITMAP bmp = ODLoadBitmap(number, "ZKImage");
    if (!bmp)
        return FALSE;
    // The loaded bitmap belongs to this function and is deleted after drawing; TRUE tells the
    // caller to leave out its own fallback.
    DrawBitmapRect(dc, &rc, bmp, mode);
    DeleteObject(bmp);
    return TRUE;
}

} // namespace

// ---- The up-down arrows ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODTabUpDown, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

void CODTabUpDown::OnLButtonDown(UINT, CPoint point)
{
    RECT rc;
    GetClientRect(&rc);
    const bool horz = (GetStyle() & UDS_HORZ) != 0;
    // The client area is split in half along the control's direction: at a width of 36, x = 17
    // presses the left arrow and x = 18 the right one.
    m_nPressed = horz ? (point.x < rc.right / 2 ? -1 : 1) : (point.y < rc.bottom / 2 ? -1 : 1);
    Invalidate(FALSE);
    // Hands the same message on to the up-down's own procedure, which does the scrolling; without
    // it the arrow would only look pressed.
    Default();
}

void CODTabUpDown::OnLButtonUp(UINT, CPoint)
{
    m_nPressed = 0;
    Invalidate(FALSE);
    Default();
}

// Capture can be lost without a button-up, as when another window takes it, and the arrow would
// then stay drawn as pressed. A null window means that nobody holds the capture now.
void CODTabUpDown::OnCaptureChanged(CWnd* wnd)
{
    if (!wnd || wnd->m_hWnd != m_hWnd) {
        m_nPressed = 0;
        Invalidate(FALSE);
    }
    Default();
}

// The picture argument is the index of the normal picture, with its pressed twin right after it:
// FLIP_RIGHT_OUT is 2, so a pressed right arrow reads entry 3.
void CODTabUpDown::DrawArrow(CDC* dc, const RECT& rc, int picture, int direction, BOOL pressed)
{
    if (DrawPicture(dc, rc, CODTabCtrl::s_anFlipImage[picture + (pressed ? 1 : 0)], 2))
        return;
    // No picture: a tab-coloured button with a triangle, darker while pressed.
    Fill(dc, rc, pressed ? CODTabCtrl::s_crBackTab : CODTabCtrl::s_crSelTab);
    Frame(dc, rc, CODTabCtrl::s_crBorder);
    const int cx = (rc.left + rc.right) / 2 + (pressed ? 1 : 0), cy = (rc.top + rc.bottom) / 2 + (pressed ? 1 : 0);
    HBRUSH b = CreateSolidBrush(CODTabCtrl::s_crTabText);
    // Four one-pixel strips build the triangle from tip to base, i pixels to each side of the
    // centre line, so they are 1, 3, 5 and 7 pixels long. FillRect leaves out the right and bottom
    // edges, hence the extra 1 in those coordinates.
    for (int i = 0; i < 4; ++i) {
        RECT line;
        switch (direction) {
        case 0: // left
            line = RECT { cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1 };
            break;
        case 1: // right
            line = RECT { cx + 1 - i, cy - i, cx + 2 - i, cy + i + 1 };
            break;
        case 2: // up
            line = RECT { cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i };
            break;
        default: // down
            line = RECT { cx - i, cy + 1 - i, cx + i + 1, cy + 2 - i };
            break;
        }
        ::FillRect(dc->m_hDC, &line, b);
    }
    DeleteObject(b);
}

void CODTabUpDown::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    {
        // The inner scope destroys the buffer while the paint DC is still valid, before EndPaint
        // gives it back.
        CODBufferDC buffer(CDC::FromHandle(hdc));
        RECT rc;
        GetClientRect(&rc);
        RECT a = rc, b = rc;
        if (GetStyle() & UDS_HORZ) {
            // An odd width leaves its extra pixel to the second arrow: 35 splits into 17 and 18.
            a.right = b.left = rc.right / 2;
            DrawArrow(&buffer, a, CODTabCtrl::FLIP_LEFT_OUT, 0, m_nPressed < 0);
            DrawArrow(&buffer, b, CODTabCtrl::FLIP_RIGHT_OUT, 1, m_nPressed > 0);
        } else {
            a.bottom = b.top = rc.bottom / 2;
            DrawArrow(&buffer, a, CODTabCtrl::FLIP_TOP_OUT, 2, m_nPressed < 0);
            DrawArrow(&buffer, b, CODTabCtrl::FLIP_BOTTOM_OUT, 3, m_nPressed > 0);
        }
    }
    ::EndPaint(m_hWnd, &ps);
}

// ---- The tab control -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CODTabCtrl, CTabCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_MESSAGE(TCM_INSERTITEMA, OnInsertItem)
ON_MESSAGE(WM_SETFONT, OnSetFont)
END_MESSAGE_MAP()

CODTabCtrl::CODTabCtrl()
    : m_crBackground(GetSysColor(COLOR_BTNFACE))
{
    // Gives m_lf a usable font for paints that come before any WM_SETFONT.
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_lf, &m_lf);
}

CODTabCtrl::~CODTabCtrl()
{
    // Destroyed here, while the m_wndUpDown member still exists, because the arrows' child window
    // goes down together with its parent.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// Passes each static as its own default, so a key that yields the default leaves the value in
// force, be it the initial one or one from an earlier load.
void CODTabCtrl::LoadTheme()
{
    const char* s = "ODTabCtrl";
    s_crBorder = ODGetColor(s, "ColorBorder", s_crBorder);
    s_crSelTab = ODGetColor(s, "ColorSelTab", s_crSelTab);
    s_crBackTab = ODGetColor(s, "ColorBackTab", s_crBackTab);
    s_crTabText = ODGetColor(s, "ColorTabText", s_crTabText);
    s_crBackTabText = ODGetColor(s, "ColorBackTabText", s_crBackTabText);
    s_nDefBkImage = static_cast<int>(ODGetColor(s, "DefBkImage", static_cast<COLORREF>(s_nDefBkImage)));
    // The order must match the FLIP_ enum, since the position in this table becomes the index into
    // s_anFlipImage.
    static const char* const keys[8] = { "FlipLeftOutImage", "FlipLeftInImage", "FlipRightOutImage", "FlipRightInImage",
        "FlipTopOutImage", "FlipTopInImage", "FlipBottomOutImage", "FlipBottomInImage" };
    for (int i = 0; i < 8; ++i)
        s_anFlipImage[i] = static_cast<int>(ODGetColor(s, keys[i], static_cast<COLORREF>(s_anFlipImage[i])));
}

void CODTabCtrl::SubclassUpDown()
{
    // The flag keeps a second call from subclassing the same child again; the handlers call this
    // repeatedly because the arrows appear only when the tabs no longer fit.
    if (m_bUpDownSubclassed || !m_hWnd)
        return;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char cls[64] = "";
        ::GetClassName(child, cls, sizeof cls);
        if (std::strcmp(cls, UPDOWN_CLASS) == 0) {
            if (m_wndUpDown.SubclassWindow(child)) {
                m_bUpDownSubclassed = TRUE;
                m_wndUpDown.Invalidate(FALSE);
            }
            return;
        }
    }
}

void CODTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CTabCtrl::OnSize(type, cx, cy);
    SubclassUpDown();
}

LRESULT CODTabCtrl::OnInsertItem(WPARAM, LPARAM)
{
    LRESULT r = Default();
    SubclassUpDown();
    return r;
}

LRESULT CODTabCtrl::OnSetFont(WPARAM wParam, LPARAM)
{
    LRESULT r = Default();
    // A null font handle leaves the previous m_lf in place.
    if (wParam)
        GetObject(reinterpret_cast<HGDIOBJ>(wParam), sizeof m_lf, &m_lf);
    SubclassUpDown();
    return r;
}

void CODTabCtrl::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    {
        CODBufferDC buffer(CDC::FromHandle(hdc));
        CDC* dc = &buffer;
        RECT rc;
        GetClientRect(&rc);
        dc->FillSolidRect(&rc, m_crBackground);
        LOGFONT lf = m_lf;
        const bool vertical = (GetStyle() & TCS_VERTICAL) != 0;
        UINT oldAlign = dc->GetTextAlign();
        // Escapement counts tenths of a degree, so 900 turns the text a quarter turn to run
        // upwards; the font is made from a copy to leave m_lf unturned.
        if (vertical) {
            dc->SetTextAlign(TA_RIGHT);
            lf.lfEscapement = 900;
        }
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ oldFont = dc->SelectObject(font);

        DRAWITEMSTRUCT dis {};
        dis.CtlType = ODT_TAB;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = m_hWnd;
        dis.hDC = dc->m_hDC;

        RECT area = rc;
        AdjustRect(FALSE, &area);
        dis.rcItem = rc;
        // AdjustRect has turned the client rectangle into the display area; the frame starts 2
        // pixels above it, so a display area at 24 gives a frame at 22. It is drawn before the
        // tabs so that they can cover its top edge.
        dis.rcItem.top = area.top - 2;
        DrawMainFrame(&dis);

        const int cur = GetCurSel();
        for (int i = GetItemCount() - 1; i >= 0; --i) {
            if (i == cur)
                continue;
            dis.itemID = static_cast<UINT>(i);
            dis.itemState = 0;
            GetItemRect(i, &dis.rcItem);
            DrawTabItem(&dis);
            DrawTabBorder(&dis);
        }
        // Drawn last because it is enlarged and would otherwise be overlapped by its neighbours.
        // With no selection the index is -1, and the loop above has already drawn all the tabs.
        if (cur >= 0 && cur < GetItemCount()) {
            dis.itemID = static_cast<UINT>(cur);
            dis.itemState = ODS_SELECTED;
            GetItemRect(cur, &dis.rcItem);
            DrawTabItem(&dis);
            DrawTabBorder(&dis);
        }
        dc->SetTextAlign(oldAlign);
        // A font cannot be deleted properly while it is selected into a DC, so the old one goes
        // back first.
        dc->SelectObject(oldFont);
        DeleteObject(font);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CODTabCtrl::DrawMainFrame(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    RECT rc = dis->rcItem;
    if (!DrawPicture(dc, rc, s_nDefBkImage, 3))
        Fill(dc, rc, s_crSelTab);
    Frame(dc, rc, s_crBorder);
}

void CODTabCtrl::DrawTabItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    RECT rc = dis->rcItem;
    if (selected) {
        // The selected tab stands a little larger and joins the frame below it.
        InflateRect(&rc, 2, 2);
        // A tab from 2 to 20 grows to 0 to 22 and is then filled only down to 21, one row short of
        // the rectangle DrawTabBorder uses.
        rc.bottom -= 1;
    }
    Fill(dc, rc, selected ? s_crSelTab : s_crBackTab);
    char text[256] = "";
    TCITEM it {};
    it.mask = TCIF_TEXT;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    GetItem(static_cast<int>(dis->itemID), &it);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    COLORREF oldColour = dc->SetTextColor(selected ? s_crTabText : s_crBackTabText);
    const int len = static_cast<int>(std::strlen(text));
    if (GetStyle() & TCS_VERTICAL) {
        // Turned text runs upwards from the bottom; right-aligned, it ends at the tab's top.
        TEXTMETRIC tm {};
        dc->GetTextMetrics(&tm);
        // The line height of turned text lies across the tab, so it centres the x position: a tab
        // from 0 to 24 with a height of 12 starts at 6.
        dc->TextOut((rc.left + rc.right - tm.tmHeight) / 2, rc.top + 4, text, len);
    } else {
        dc->DrawText(text, len, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}

void CODTabCtrl::DrawTabBorder(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    RECT rc = dis->rcItem;
    if (selected)
        InflateRect(&rc, 2, 2);
    HPEN pen = CreatePen(PS_SOLID, 1, s_crBorder);
    HGDIOBJ old = dc->SelectObject(pen);
    // LineTo leaves out its end point, so the last line may aim at rc.bottom and still stop on the
    // row where the first one began.
    dc->MoveTo(rc.left, rc.bottom - 1);
    dc->LineTo(rc.left, rc.top);
    dc->LineTo(rc.right - 1, rc.top);
    dc->LineTo(rc.right - 1, rc.bottom);
    dc->SelectObject(old);
    DeleteObject(pen);
    // The gap lies between the two side lines and leaves them whole: an enlarged tab from 8 to 62
    // has lines at 8 and 61, and the fill covers 9 to 60.
    if (selected) {
        // Open towards the display area.
        RECT gap { rc.left + 1, rc.bottom - 3, rc.right - 1, rc.bottom - 1 };
        Fill(dc, gap, s_crSelTab);
    }
}
