/*
 * Runs a popup menu drawn by its own window: columns of items and separators, optional bands along
 * the sides, a skin frame and cascading submenus. The calls go in order: Popup creates the hidden
 * window and empties the columns, AddItem and SetSubMenu fill them, and Track measures, places and
 * shows the menu. Painting, mouse moves and clicks walk the entries through ForEachEntry. Mouse
 * and keyboard share one hot item, given by column and index. Choosing an item posts WM_COMMAND to
 * the notify window and destroys the chain from its root, which may also delete the menu objects.
 */
#include "odctrl/ODMenu.h"

#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/gdi/pen.h"
#include "host/gdi/text.h"
#include "host/sys/shell.h"
#include "host/user/commctrl.h"
#include "host/user/input.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODMemDC.h"
#include "platform/LogFile.h"
#include "skin/Dib16.h"

#include <algorithm>
#include <cstring>


namespace {

constexpr const char* kSection = "ODMenu";
constexpr const char* kClassName = "ODMenu";
// Fills the slots of the item colour table for which SetDefaults has no theme colour.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);
// The order matters: ApplyTheme loads the first four into m_imgEdge and the last four into
// m_imgCorner by index.
constexpr const char* kEdgeKeys[8] = { "EdgeLeftImg", "EdgeRightImg", "EdgeTopImg", "EdgeBottomImg", "EdgeLeftTopImg",
    "EdgeRightTopImg", "EdgeLeftBottomImg", "EdgeRightBottomImg" };
// Read in step with crColors, so the order must be that of the CLR_ constants, as for the defaults
// in SharedTheme.
constexpr const char* kColorKeys[CODMenu::CLR_COUNT]
    = { "TextBkColor", "ImageBkColor", "SepHiLightColor", "SepShadowColor", "ColumnColor", "ItemBkNormalColor",
          "ItemBkMoveColor", "ItemEdgeMoveColor", "ItemTextNormalColor", "ItemTextDisableColor" };

void Fill(HDC hdc, const RECT& rc, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(hdc, &rc, b);
    DeleteObject(b);
}

void HLine(HDC hdc, int x1, int x2, int y, COLORREF c)
{
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x1, y, nullptr);
    // LineTo leaves out its end point, so the line covers x1 to x2 - 1.
    LineTo(hdc, x2, y);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

} // namespace

// One theme serves all menus. It is built on the first call, and the grey text colour is taken
// from the system at that moment.
CODMenu::Theme& CODMenu::SharedTheme()
{
    static Theme s_theme = [] {
        Theme t {};
        const COLORREF defaults[CLR_COUNT] = { RGB(225, 208, 175), RGB(225, 208, 175), RGB(255, 255, 236),
            RGB(121, 82, 59), RGB(255, 0, 0), RGB(225, 208, 175), RGB(156, 125, 93), RGB(156, 125, 93),
            RGB(255, 255, 255), GetSysColor(COLOR_GRAYTEXT) };
        std::copy(std::begin(defaults), std::end(defaults), t.crColors);
        return t;
    }();
    return s_theme;
}

// Changes the shared theme in place. A menu that already exists keeps its own copies until
// ApplyTheme runs in its next Popup.
void CODMenu::LoadTheme()
{
    Theme& t = SharedTheme();
    for (int i = 0; i < 8; ++i)
        ODReadText(kSection, kEdgeKeys[i], t.szEdge[i], sizeof t.szEdge[i]);
    for (int i = 0; i < CLR_COUNT; ++i)
        t.crColors[i] = ODGetColor(kSection, kColorKeys[i], t.crColors[i]);
}

BEGIN_MESSAGE_MAP(CODMenu, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CODMenu::CODMenu(BOOL autoDelete)
    : m_pIconList(nullptr)
    , m_pParentWnd(nullptr)
    , m_pNotify(nullptr)
    , m_szEdge {}
    , m_bEdgeSet {}
    , m_crColors {}
    , m_bColorSet {}
    , m_bAutoDelete(autoDelete)
    , m_bDestroying(FALSE)
    , m_bDeleteAfterDestroy(FALSE)
{
    const Theme& t = SharedTheme();
    std::memcpy(m_szEdge, t.szEdge, sizeof m_szEdge);
    // The colours have to be copied before SetDefaults, which builds the item colour table from
    // m_crColors.
    std::copy(std::begin(t.crColors), std::end(t.crColors), m_crColors);
    SetDefaults();
    // Replaces the 4 that SetDefaults has just set, so it must come after that call.
    m_nLeftMargin = m_nRightMargin = 2;
}

CODMenu::~CODMenu()
{
    // When PostNcDestroy deletes the object, its window is already at its last message and must
    // not be destroyed a second time.
    if (m_hWnd && !m_bDeleteAfterDestroy)
        DestroyWindow();
    ReleaseEntries();
}

// Puts sizes, hot state, font and item colours back to their starting values, for a new menu and
// for one whose window has been destroyed. It also cuts the link to the parent menu, so a submenu
// used again has to be attached again with SetSubMenu.
void CODMenu::SetDefaults()
{
    m_nTextGap = 8;
    m_nLeftMargin = m_nRightMargin = 4;
    m_nVertGap = 2;
    m_nHeightExtra = 2;
    m_nSepHeight = 5;
    m_nColumnSep = 1;
    m_nImageWidth = 16;
    m_nTextWidth = 0;
    m_nRightWidth = 16;
    m_nItemHeight = 20;
    m_nTotalHeight = 0;
    m_nColumnWidth = 0;
    m_lf = ODDefaultLogFont(-12);
    m_pParentMenu = nullptr;
    m_bRoot = TRUE;
    m_nHotItem = m_nHotColumn = -1;
    m_nPendingItem = m_nPendingColumn = -1;
    m_bClosing = FALSE;
    m_bMouseInside = FALSE;
    m_nSubMenuDelay = 500;
    m_bSepIndent = TRUE;
    m_ptSubMenu = POINT { 0, 0 };
    // No point inside the client area equals (-1, -1), so the first real mouse move is not taken
    // for a repeat.
    m_ptLastMouse = POINT { -1, -1 };
    SetColor(GetSysColor(COLOR_BTNSHADOW), 0);
    std::fill(std::begin(m_bBandOn), std::end(m_bBandOn), FALSE);
    for (auto& row : m_crItem)
        std::fill(std::begin(row), std::end(row), kNone);
    m_crItem[CODMenuItem::ROW_BACKGROUND][0] = m_crColors[CLR_ITEMBK_NORMAL];
    m_crItem[CODMenuItem::ROW_BACKGROUND][2] = m_crColors[CLR_ITEMBK_MOVE];
    m_crItem[CODMenuItem::ROW_EDGE][2] = m_crColors[CLR_ITEMEDGE_MOVE];
    m_crItem[CODMenuItem::ROW_TEXT][2] = m_crColors[CLR_ITEMTEXT_NORMAL];
    m_crItem[CODMenuItem::ROW_TEXT][3] = m_crColors[CLR_ITEMTEXT_DISABLE];
}

// Takes from the shared theme whatever is not marked as this menu's own in m_bEdgeSet and
// m_bColorSet, then rebuilds the item colours and loads the pictures. AddItem hands the item
// colours on, so this has to run before the first item is added.
void CODMenu::ApplyTheme()
{
    const Theme& t = SharedTheme();
    for (int i = 0; i < 8; ++i)
        if (!m_bEdgeSet[i])
            std::memcpy(m_szEdge[i], t.szEdge[i], sizeof m_szEdge[i]);
    for (int i = 0; i < CLR_COUNT; ++i)
        if (!m_bColorSet[i])
            m_crColors[i] = t.crColors[i];
    m_crItem[CODMenuItem::ROW_BACKGROUND][0] = m_crColors[CLR_ITEMBK_NORMAL];
    m_crItem[CODMenuItem::ROW_BACKGROUND][2] = m_crColors[CLR_ITEMBK_MOVE];
    m_crItem[CODMenuItem::ROW_EDGE][2] = m_crColors[CLR_ITEMEDGE_MOVE];
    m_crItem[CODMenuItem::ROW_TEXT][2] = m_crColors[CLR_ITEMTEXT_NORMAL];
    m_crItem[CODMenuItem::ROW_TEXT][3] = m_crColors[CLR_ITEMTEXT_DISABLE];
    for (int i = 0; i < 4; ++i) {
        ODLoadImageSpec(m_szEdge[i], &m_imgEdge[i]);
        m_imgEdge[i].SetDrawMode(1);
        // Names 4 to 7 are the corners: i = 1 loads the EdgeRightTopImg picture into
        // m_imgCorner[1].
        ODLoadImageSpec(m_szEdge[4 + i], &m_imgCorner[i]);
        m_imgCorner[i].SetDrawMode(0);
    }
}

void CODMenu::TakeParentFont()
{
    HWND h = m_pParentWnd && m_pParentWnd->GetSafeHwnd() ? m_pParentWnd->GetSafeHwnd() : m_hWnd;
    if (!h || !::IsWindow(h))
        return;
    HFONT font = reinterpret_cast<HFONT>(::SendMessage(h, WM_GETFONT, 0, 0));
    LOGFONT lf {};
    // A window that uses the system font answers WM_GETFONT with null; m_lf then keeps the font it
    // had.
    if (font && GetObject(font, sizeof lf, &lf))
        m_lf = lf;
}

// Creates the window without showing it. Items must be added after this call because it starts
// with fresh, empty columns. A column count of zero is accepted and a negative one is refused.
BOOL CODMenu::Popup(CWnd* parent, int columns, BOOL topMost)
{
    if (columns < 0)
        return FALSE;
    if (m_hWnd)
        DestroyWindow();
    m_pParentWnd = parent;
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASS wc {};
    // The window class is registered once for the module; later menus find it here.
    if (!GetClassInfo(instance, kClassName, &wc)) {
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        RegisterClass(&wc);
    }
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, "ODMenu", WS_POPUP | WS_CHILD, 0, 0, 10, 10,
            parent ? parent->GetSafeHwnd() : nullptr, nullptr)) {
        theLog.Printf("【CODMenu::Popup】the menu window could not be created");
        return FALSE;
    }
    // The window is created topmost, so a caller who does not want that has it lowered here,
    // without moving or activating it.
    if (!topMost)
        ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_strCurTip = m_strDefTip;
    if (m_tooltip.GetSafeHwnd()) {
        m_tooltip.UpdateTipText(m_strCurTip, this, 0);
    } else {
        m_tooltip.Create(this, TRUE);
        m_tooltip.RemoveAllTools(); // those of an earlier window
        // A single tool covers the whole window; its text is exchanged in PreTranslateMessage as
        // the hot item changes.
        m_tooltip.AddTool(this, m_strCurTip);
        m_tooltip.SetActive(TRUE);
        m_tooltip.SendMessage(TTM_SETMAXTIPWIDTH, 0, 300);
    }
    const RECT widths { 1, 1, 1, 1 };
    SetBorderWidths(nullptr, &widths);
    // The two lists run in parallel: the same column and index give an entry and its submenu. A
    // null item is a separator and a null submenu means there is none.
    m_vColumns.assign(static_cast<size_t>(columns), {});
    m_vSubMenus.assign(static_cast<size_t>(columns), {});
    // Every animated picture gets a timer id of its own on this window, and OnTimer turns the id
    // back into the picture. TIMER_EDGE + 5, for example, is m_imgCorner[1].
    m_imgBackground.SetOwner(this, TIMER_BACKGROUND, TRUE);
    for (int i = 0; i < BANDS; ++i) {
        m_bands[i].GetPicture().SetOwner(this, static_cast<UINT>(TIMER_BAND_PICTURE + i), TRUE);
        m_bands[i].GetText().SetOwner(this, static_cast<UINT>(TIMER_BAND_TEXT + i), TRUE);
    }
    for (int i = 0; i < 4; ++i) {
        m_imgEdge[i].SetOwner(this, static_cast<UINT>(TIMER_EDGE + i), TRUE);
        m_imgCorner[i].SetOwner(this, static_cast<UINT>(TIMER_EDGE + 4 + i), TRUE);
    }
    ApplyTheme();
    TakeParentFont();
    m_bClosing = FALSE;
    return TRUE;
}

// Adds an entry at the end of a column and returns its index there, separators included. Empty
// text makes a separator, for which the other arguments are ignored. A column out of range adds
// nothing and also returns 0.
int CODMenu::AddItem(const CString& text, UINT id, const CString& tip, BOOL commandAlways, int column)
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    CODMenuItem* item = nullptr;
    if (!text.IsEmpty()) {
        item = new CODMenuItem;
        item->SetText(text);
        item->SetCommandId(id);
        item->SetTip(tip);
        for (int r = 0; r < CODMenuItem::ROWS; ++r)
            for (int s = 0; s < CODMenuItem::STATES; ++s)
                item->SetColor(m_crItem[r][s], r, s);
        item->SetFont(&m_lf);
        item->SetCommandAlways(commandAlways);
        item->SetIconList(m_pIconList);
    }
    m_vColumns[static_cast<size_t>(column)].push_back(item);
    // Added for separators too, so that both lists keep the same length.
    m_vSubMenus[static_cast<size_t>(column)].push_back(nullptr);
    return static_cast<int>(m_vColumns[static_cast<size_t>(column)].size()) - 1;
}

int CODMenu::GetEntryCount(int column) const
{
    return column >= 0 && column < GetColumnCount() ? static_cast<int>(m_vColumns[static_cast<size_t>(column)].size())
                                                    : 0;
}

CODMenuItem* CODMenu::GetItem(int column, int index) const
{
    // GetEntryCount is 0 for a bad column, so this one test covers both arguments. Callers still
    // have to expect null for a valid index, since separators are stored as null.
    if (index < 0 || index >= GetEntryCount(column))
        return nullptr;
    return m_vColumns[static_cast<size_t>(column)][static_cast<size_t>(index)];
}

CODMenu* CODMenu::GetSubMenu(int column, int index) const
{
    if (index < 0 || index >= GetEntryCount(column))
        return nullptr;
    return m_vSubMenus[static_cast<size_t>(column)][static_cast<size_t>(index)];
}

// Succeeds for a separator as well, giving empty text and id 0; FALSE means the position does not
// exist.
BOOL CODMenu::GetEntry(int column, int index, CString* text, UINT* id) const
{
    if (index < 0 || index >= GetEntryCount(column))
        return FALSE;
    const CODMenuItem* item = GetItem(column, index);
    if (text)
        *text = item ? item->GetText() : CString();
    if (id)
        *id = item ? item->GetCommandId() : 0;
    return TRUE;
}

BOOL CODMenu::IsAncestorOrSelf(const CODMenu* menu) const
{
    for (const CODMenu* m = this; m; m = m->m_pParentMenu)
        if (m == menu)
            return TRUE;
    return FALSE;
}

// Hangs a submenu on an item; separators cannot carry one. A menu that is this one or one of its
// ancestors is refused, because the loop it would make in m_pParentMenu would keep Root from
// ending. The submenu needs its own Popup call, as Track does nothing without a window. From here
// on, OnDestroy takes it down with this menu.
BOOL CODMenu::SetSubMenu(int column, int index, CODMenu* sub)
{
    if (!sub || !GetItem(column, index) || IsAncestorOrSelf(sub))
        return FALSE;
    m_vSubMenus[static_cast<size_t>(column)][static_cast<size_t>(index)] = sub;
    sub->m_pParentMenu = this;
    sub->m_bRoot = FALSE;
    return TRUE;
}

// Finds one column width and one row height for the whole menu, from the largest picture and text.
// With image and right widths of 16, margins of 2, a gap of 8 and text 100 wide, a column is 144
// wide.
void CODMenu::CalcLayout()
{
    m_nTextWidth = 0;
    HDC dc = ::GetDC(m_hWnd);
    for (int c = 0; c < GetColumnCount(); ++c) {
        int separators = 0, icons = 0, items = 0;
        for (CODMenuItem* item : m_vColumns[static_cast<size_t>(c)]) {
            if (!item) {
                ++separators;
                continue;
            }
            ++items;
            // A picture of 24 by 24 makes its column at least 25 wide and, with the default extra
            // of 2, the rows at least 28 high.
            auto grow = [&](int& column, int w, int h) {
                column = std::max(column, w + 1);
                m_nItemHeight = std::max(m_nItemHeight, h + m_nHeightExtra + 2);
            };
            if (CODImage* pic = item->GetPicture(0)) {
                grow(m_nImageWidth, pic->GetFrameSize().cx, pic->GetFrameSize().cy);
                ++icons;
            } else if (m_pIconList && item->GetIconIndex(0) != -1) {
                grow(m_nImageWidth, m_pIconList->m_nCellWidth, m_pIconList->m_nCellHeight);
                ++icons;
            }
            if (CODImage* pic = item->GetPicture(2)) {
                grow(m_nRightWidth, pic->GetFrameSize().cx, pic->GetFrameSize().cy);
            } else if (m_pIconList && item->GetIconIndex(2) != -1) {
                grow(m_nRightWidth, m_pIconList->m_nCellWidth, m_pIconList->m_nCellHeight);
                ++icons;
            }
            if (!item->GetText().IsEmpty()) {
                LOGFONT lf {};
                // Text is measured in the item's own font, which may differ from m_lf.
                item->GetFont(&lf);
                HFONT font = CreateFontIndirect(&lf);
                HGDIOBJ old = SelectObject(dc, font);
                SIZE sz {};
                GetTextExtentPoint32(dc, item->GetText(), item->GetText().GetLength(), &sz);
                SelectObject(dc, old);
                DeleteObject(font);
                m_nTextWidth = std::max<int>(m_nTextWidth, sz.cx);
                m_nItemHeight = std::max<int>(m_nItemHeight, sz.cy + m_nHeightExtra + 2);
            }
        }
        if (m_vColumns[static_cast<size_t>(c)].empty() || icons == 0)
            m_nImageWidth = 8;
        m_nColumnWidth = std::max(
            m_nColumnWidth, m_nRightWidth + m_nImageWidth + m_nRightMargin + m_nLeftMargin + m_nTextGap + m_nTextWidth);
        // Two items and a separator at the default sizes give 2 + 22 * 2 + 7 * 1 = 53.
        const int height = m_nVertGap + (m_nItemHeight + m_nVertGap) * items + (m_nSepHeight + m_nVertGap) * separators;
        m_nTotalHeight = std::max(m_nTotalHeight, height);
    }
    ::ReleaseDC(m_hWnd, dc);
}

// Shows the menu at a screen point and returns the window that had the focus before, or null if
// Popup has made no window. For a root menu, flag 4 centres it on x and 8 puts its right edge
// there; 0x10 and 0x20 do the same for y and the bottom edge. A submenu ignores the flags.
CWnd* CODMenu::Track(UINT flags, int x, int y, CWnd* notify)
{
    m_pNotify = notify;
    if (!m_hWnd)
        return nullptr;
    if (m_anBorder[0] || m_anBorder[1] || m_anBorder[2] || m_anBorder[3]) {
        // Edge pictures set the border widths: left and right by width, top and bottom by height.
        const int side[4] = { 0, 2, 1, 3 }; // picture order left, right, top, bottom to border order
        for (int i = 0; i < 4; ++i)
            if (!m_imgEdge[i].IsEmpty()) {
                if (m_imgEdge[i].GetDrawMode() == 0)
                    m_imgEdge[i].SetDrawMode(1);
                const SIZE sz = m_imgEdge[i].GetFrameSize();
                m_anBorder[side[i]] = i < 2 ? sz.cx : sz.cy;
            }
    }
    for (int i = 0; i < BANDS; ++i)
        if (m_bBandOn[i] && !m_bands[i].GetPicture().IsEmpty()) {
            const SIZE sz = m_bands[i].GetPicture().GetFrameSize();
            m_bands[i].SetThickness(i < 2 ? sz.cy : sz.cx);
        }
    CalcLayout();
    const int columns = GetColumnCount();
    // Separators stand between columns only: three columns of 144 with a separator of 1 make 434.
    int W = columns * m_nColumnWidth + std::max(0, columns - 1) * m_nColumnSep;
    int H = m_nTotalHeight;
    if (m_bBandOn[BAND_LEFT])
        W += m_bands[BAND_LEFT].GetThickness();
    if (m_bBandOn[BAND_RIGHT])
        W += m_bands[BAND_RIGHT].GetThickness();
    if (m_bBandOn[BAND_TOP])
        H += m_bands[BAND_TOP].GetThickness();
    if (m_bBandOn[BAND_BOTTOM])
        H += m_bands[BAND_BOTTOM].GetThickness();
    W += m_anBorder[0] + m_anBorder[2];
    H += m_anBorder[1] + m_anBorder[3];
    // A menu hidden while an item was hot would otherwise come back with that item still
    // highlighted.
    for (auto& column : m_vColumns)
        for (CODMenuItem* item : column)
            if (item && item->GetState() == CODMenuItem::STATE_HOT)
                item->SetState(CODMenuItem::STATE_NORMAL);
    m_nHotItem = m_nHotColumn = -1;
    if (m_imgBackground.GetDrawMode() == 0)
        m_imgBackground.SetDrawMode(1);

    // The space to fit into is the primary screen less the taskbar. With a height of 1080 and a
    // taskbar 40 high at the bottom, work.bottom becomes 1040.
    RECT work { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
    APPBARDATA abd {};
    abd.cbSize = sizeof abd;
    if (SHAppBarMessage(ABM_GETTASKBARPOS, &abd)) {
        switch (abd.uEdge) {
        case ABE_LEFT:
            work.left = abd.rc.right;
            break;
        case ABE_RIGHT:
            work.right = abd.rc.left;
            break;
        case ABE_TOP:
            work.top = abd.rc.bottom;
            break;
        default:
            work.bottom = abd.rc.top;
            break;
        }
    }
    int left = x, top = y;
    if (m_bRoot) {
        if (flags & 4)
            left = x - W / 2;
        else if (flags & 8)
            left = x - W;
        if (flags & 0x10)
            top = y - H / 2;
        else if (flags & 0x20)
            top = y - H;
        // With either of these bits the menu slides back inside the work area; without them it
        // flips to the other side of the point. For x = 1900, W = 200 and work.right = 1920,
        // sliding gives left = 1720 and flipping gives 1700.
        const bool clamp = (flags & 0xC000) != 0;
        if (left < work.left)
            left = clamp ? work.left : x;
        if (left + W > work.right) {
            left = clamp ? work.right - W : x - W;
            if (!clamp && left < work.left)
                left = work.left;
        }
        if (top < work.top)
            top = clamp ? work.top : y;
        if (top + H > work.bottom) {
            top = clamp ? work.bottom - H : y - H;
            if (!clamp && top < work.top)
                top = work.top;
        }
    } else {
        // A submenu without room on the right goes to the left of its parent, overlapping it by
        // the width of its own right border. With the parent at 1700, a border of 3 and W = 150,
        // left is 1553.
        if (x + W > work.right && m_pParentMenu && m_pParentMenu->m_hWnd) {
            RECT prc {};
            ::GetWindowRect(m_pParentMenu->m_hWnd, &prc);
            left = prc.left + m_anBorder[2] - W;
        }
        if (y + H > work.bottom)
            top = work.bottom - H;
    }
    ::SetActiveWindow(m_hWnd);
    ::SetWindowPos(m_hWnd, nullptr, left, top, W, H, SWP_SHOWWINDOW | SWP_NOZORDER);
    // Each ancestor is placed directly beneath its child, so the deepest menu stays in front along
    // the whole chain.
    HWND below = m_hWnd;
    for (CODMenu* m = m_pParentMenu; m; m = m->m_pParentMenu)
        if (m->m_hWnd) {
            ::SetWindowPos(m->m_hWnd, below, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
            below = m->m_hWnd;
        }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    // Having the focus brings the keys here and lets OnKillFocus notice when the user goes
    // elsewhere.
    return CWnd::FromHandle(::SetFocus(m_hWnd));
}

// The client area less borders and visible bands, used to match mouse positions to entries. With a
// border of 3 and a top band of 20, it starts 23 below the client's top.
RECT CODMenu::ItemArea() const
{
    RECT rc {};
    ::GetClientRect(m_hWnd, &rc);
    rc.left += m_anBorder[0];
    rc.top += m_anBorder[1];
    rc.right -= m_anBorder[2];
    rc.bottom -= m_anBorder[3];
    if (m_bBandOn[BAND_TOP])
        rc.top += m_bands[BAND_TOP].GetThickness();
    if (m_bBandOn[BAND_BOTTOM])
        rc.bottom -= m_bands[BAND_BOTTOM].GetThickness();
    if (m_bBandOn[BAND_LEFT])
        rc.left += m_bands[BAND_LEFT].GetThickness();
    if (m_bBandOn[BAND_RIGHT])
        rc.right -= m_bands[BAND_RIGHT].GetThickness();
    return rc;
}

void CODMenu::OnPaint()
{
    PAINTSTRUCT ps;
    HDC paint = ::BeginPaint(m_hWnd, &ps);
    RECT client {};
    ::GetClientRect(m_hWnd, &client);
    {
        // The inner block makes the buffer end before EndPaint, since its destructor is what
        // copies the picture to the paint context.
        CODMemDC mem(CDC::FromHandle(paint), &client, FALSE);
        CDC* dc = &mem;
        const HDC hdc = dc->m_hDC;
        CODSkinFrame::Draw(dc, &client, 0);
        RECT inner { client.left + m_anBorder[0], client.top + m_anBorder[1], client.right - m_anBorder[2],
            client.bottom - m_anBorder[3] };
        RECT area = inner;
        if (m_bBandOn[BAND_TOP]) {
            RECT b { inner.left, inner.top, inner.right, inner.top + m_bands[BAND_TOP].GetThickness() };
            m_bands[BAND_TOP].Draw(dc, &b);
            area.top = b.bottom - 1;
        }
        if (m_bBandOn[BAND_BOTTOM]) {
            RECT b { inner.left, inner.bottom - m_bands[BAND_BOTTOM].GetThickness(), inner.right, inner.bottom };
            m_bands[BAND_BOTTOM].Draw(dc, &b);
            area.bottom = b.top + 1;
        }
        if (m_bBandOn[BAND_LEFT]) {
            RECT b { inner.left, area.top, inner.left + m_bands[BAND_LEFT].GetThickness(), area.bottom };
            m_bands[BAND_LEFT].Draw(dc, &b);
            area.left = b.right;
        }
        if (m_bBandOn[BAND_RIGHT]) {
            RECT b { inner.right - m_bands[BAND_RIGHT].GetThickness(), area.top, inner.right, area.bottom };
            m_bands[BAND_RIGHT].Draw(dc, &b);
            area.right = b.left;
        }
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int left = area.left + c * (m_nColumnWidth + m_nColumnSep);
            // Each column has two backgrounds: the strip holding the left margin and icon, then
            // the rest for the text.
            const int split = left + m_nLeftMargin + m_nImageWidth;
            Fill(hdc, RECT { left, area.top, split, area.bottom }, m_crColors[CLR_IMAGEBK]);
            Fill(hdc, RECT { split, area.top, left + m_nColumnWidth, area.bottom }, m_crColors[CLR_TEXTBK]);
        }
        // The picture covers the column fills, so it must come after them and before the entries.
        if (!m_imgBackground.IsEmpty())
            m_imgBackground.Draw(dc, &area, 0);
        ForEachEntry(area, [&](int, size_t, CODMenuItem* item, const RECT& row) {
            RECT cell { row.left + m_nLeftMargin, row.top, row.right - m_nRightMargin, row.top + m_nItemHeight };
            if (item) {
                item->Draw(dc, &cell, m_nImageWidth, m_nTextGap, m_nRightWidth);
            } else {
                // A height of 5 puts the dark line at row.top + 2 and the light one just below, at
                // row.top + 3.
                const int y = row.top + m_nSepHeight / 2;
                const int x = cell.left + (m_bSepIndent ? m_nImageWidth + m_nTextGap : 0);
                HLine(hdc, x, cell.right, y, m_crColors[CLR_SEPSHADOW]);
                HLine(hdc, x, cell.right, y + 1, m_crColors[CLR_SEPHILIGHT]);
            }
            return false;
        });
        for (int c = 0; c + 1 < GetColumnCount(); ++c) {
            const int left = area.left + c * (m_nColumnWidth + m_nColumnSep);
            Fill(hdc, RECT { left + m_nColumnWidth, area.top, left + m_nColumnWidth + m_nColumnSep, area.bottom },
                m_crColors[CLR_COLUMN]);
        }
    }
    ::EndPaint(m_hWnd, &ps);
}

// ---- Input --------------------------------------------------------------------------------------

void CODMenu::ResetItem(CODMenuItem* item)
{
    if (!item)
        return;
    // A checked item returns to its checked look rather than to the normal one.
    item->SetState(item->GetChecked() ? CODMenuItem::STATE_CHECKED : CODMenuItem::STATE_NORMAL);
    if (CODImage* pic = item->GetPicture(0))
        pic->StopPlay(TRUE);
}

void CODMenu::OnMouseMove(UINT flags, CPoint point)
{
    // Windows also sends this message when the pointer has not moved, for instance when a window
    // appears under it. Acting on that would take the hot item away from the keyboard.
    if (point.x == m_ptLastMouse.x && point.y == m_ptLastMouse.y)
        return;
    m_ptLastMouse = point;
    // TME_LEAVE reports once and is then used up, so tracking is requested again after each
    // OnMouseLeave.
    if (!m_bMouseInside) {
        TRACKMOUSEEVENT tme {};
        tme.cbSize = sizeof tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        TrackMouseEvent(&tme);
        m_bMouseInside = TRUE;
    }
    const RECT area = ItemArea();
    RECT client {};
    ::GetClientRect(m_hWnd, &client);
    RECT wnd {};
    ::GetWindowRect(m_hWnd, &wnd);
    m_nHotItem = m_nHotColumn = -1;
    // The callback returns false throughout so that the walk reaches every entry: the one left
    // behind has to be reset as well as the new one lit.
    ForEachEntry(area, [&](int c, size_t i, CODMenuItem* item, const RECT& cell) {
        if (!item || !item->GetEnabled())
            return false;
        // the outer columns reach the window's edges
        RECT hit = cell;
        if (c == 0)
            hit.left = client.left;
        if (c + 1 == GetColumnCount())
            hit.right = client.right;
        CODMenu* sub = m_vSubMenus[static_cast<size_t>(c)][i];
        RECT inval = cell;
        InflateRect(&inval, 1, 1);
        if (PtInRect(&hit, point)) {
            m_nHotItem = static_cast<int>(i);
            m_nHotColumn = c;
            m_strCurTip = item->GetTip();
            // Done on entering the item only; otherwise each small move within it would restart
            // the opening delay.
            if (item->GetState() != CODMenuItem::STATE_HOT) {
                item->SetState(CODMenuItem::STATE_HOT);
                ::InvalidateRect(m_hWnd, &inval, FALSE);
                if (CODImage* pic = item->GetPicture(0))
                    pic->Play();
                if (sub) {
                    // The pointer is back on the item whose submenu was due to close, so that
                    // submenu stays.
                    if (m_nPendingColumn == c && m_nPendingItem == static_cast<int>(i)) {
                        KillTimer(TIMER_CLOSE);
                        m_nPendingItem = m_nPendingColumn = -1;
                    }
                    // Kept until TIMER_OPEN fires: the screen point at the right of the column,
                    // level with the item's top.
                    m_ptSubMenu = POINT { wnd.left + hit.left + m_nColumnWidth, wnd.top + hit.top };
                    SetTimer(TIMER_OPEN, static_cast<UINT>(m_nSubMenuDelay), nullptr);
                }
            }
        } else if (item->GetState() == CODMenuItem::STATE_HOT) {
            ResetItem(item);
            ::InvalidateRect(m_hWnd, &inval, FALSE);
            // An open submenu is not hidden at once but after the delay, which leaves time to come
            // back to its item.
            if (sub && sub->m_hWnd && ::IsWindowVisible(sub->m_hWnd)) {
                m_nPendingItem = static_cast<int>(i);
                m_nPendingColumn = c;
                SetTimer(TIMER_CLOSE, static_cast<UINT>(m_nSubMenuDelay), nullptr);
            }
        }
        return false;
    });
    if (m_strCurTip.IsEmpty())
        m_strCurTip = m_strDefTip;
    // With nothing under the pointer, a submenu still waiting to open is called off.
    if (m_nHotItem < 0)
        KillTimer(TIMER_OPEN);
    CWnd::OnMouseMove(flags, point);
}

void CODMenu::OnMouseLeave()
{
    m_bMouseInside = FALSE;
    for (auto& column : m_vColumns)
        for (CODMenuItem* item : column)
            ResetItem(item);
    // An opening timer that is still running then finds no submenu at index -1 and opens none.
    m_nHotItem = m_nHotColumn = -1;
    m_ptLastMouse = POINT { -1, -1 };
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

CODMenu* CODMenu::Root()
{
    CODMenu* m = this;
    while (m->m_pParentMenu)
        m = m->m_pParentMenu;
    return m;
}

// The command is posted, so its handler runs from the message queue after the menu has closed.
// DestroyWindow frees the items and may delete this object, so the id is read before it and
// callers must return without touching the item or the menu.
void CODMenu::Execute(CODMenuItem* item)
{
    if (m_pNotify && ::IsWindow(m_pNotify->GetSafeHwnd()))
        ::PostMessage(m_pNotify->GetSafeHwnd(), WM_COMMAND, item->GetCommandId(), 0);
    Root()->DestroyWindow();
}

void CODMenu::OnLButtonUp(UINT flags, CPoint point)
{
    // The base handler comes first because ClickAt may delete this menu.
    CWnd::OnLButtonUp(flags, point);
    ClickAt(point.x, point.y);
}

void CODMenu::ClickAt(int x, int y)
{
    const RECT area = ItemArea();
    const POINT pt { x, y };
    ForEachEntry(area, [&](int c, size_t i, CODMenuItem* item, const RECT& row) {
        const RECT cell { row.left + m_nLeftMargin, row.top, row.right - m_nRightMargin, row.bottom };
        if (!item || !item->GetEnabled() || !PtInRect(&cell, pt))
            return false;
        // A click on an item with a submenu does nothing unless the item was added with
        // commandAlways.
        if (item->GetCommandAlways() || !m_vSubMenus[static_cast<size_t>(c)][i])
            Execute(item);
        // Stopping the walk is required here: Execute may already have freed the column it runs
        // over.
        return true;
    });
}

// Visits columns from left to right and entries from top to bottom, passing each one's rectangle,
// until the callback returns true. From area.top = 3, an item, a separator and an item at default
// sizes start at 5, 27 and 34. A callback that destroys the menu must return true, since the loop
// holds a reference to the column.
void CODMenu::ForEachEntry(const RECT& area, const std::function<bool(int, size_t, CODMenuItem*, const RECT&)>& fn)
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int left = area.left + c * (m_nColumnWidth + m_nColumnSep);
        int top = area.top + m_nVertGap;
        const auto& column = m_vColumns[static_cast<size_t>(c)];
        for (size_t i = 0; i < column.size(); ++i) {
            const int height = column[i] ? m_nItemHeight : m_nSepHeight;
            if (fn(c, i, column[i], RECT { left, top, left + m_nColumnWidth, top + height }))
                return;
            top += height + m_nVertGap;
        }
    }
}

void CODMenu::OnTimer(UINT_PTR id)
{
    CWnd::OnTimer(id);
    if (id >= TIMER_BAND_PICTURE && id < TIMER_BAND_PICTURE + BANDS) {
        const int b = static_cast<int>(id - TIMER_BAND_PICTURE);
        if (m_bBandOn[b] && !m_bands[b].GetPicture().IsEmpty())
            m_bands[b].GetPicture().Step();
    } else if (id >= TIMER_BAND_TEXT && id < TIMER_BAND_TEXT + BANDS) {
        const int b = static_cast<int>(id - TIMER_BAND_TEXT);
        if (m_bBandOn[b] && !m_bands[b].GetPicture().IsEmpty())
            m_bands[b].GetText().Step();
    } else if (id == TIMER_BACKGROUND) {
        m_imgBackground.Step();
    } else if (id >= TIMER_EDGE && id < TIMER_EDGE + 8) {
        const int e = static_cast<int>(id - TIMER_EDGE);
        (e < 4 ? m_imgEdge[e] : m_imgCorner[e - 4]).Step();
    } else if (id == TIMER_OPEN) {
        // A window timer repeats until killed; this one is meant to fire once.
        KillTimer(TIMER_OPEN);
        // Submenus opened from other entries are hidden first, so one branch is open at a time.
        for (auto& subs : m_vSubMenus)
            for (CODMenu* sub : subs)
                if (sub)
                    sub->HideAll();
        CODMenu* sub = GetSubMenu(m_nHotColumn, m_nHotItem);
        if (sub && ::IsWindowVisible(m_hWnd))
            sub->Track(0, m_ptSubMenu.x, m_ptSubMenu.y, m_pNotify);
    } else if (id == TIMER_CLOSE) {
        KillTimer(TIMER_CLOSE);
        if (CODMenu* sub = GetSubMenu(m_nPendingColumn, m_nPendingItem))
            sub->HideAll();
        m_nPendingItem = m_nPendingColumn = -1;
        // The hidden submenu may have held the focus, and the keys should come back to this menu.
        SetFocus();
    }
}

// Opens a submenu from the keyboard, at once and without the timer. The arguments are item then
// column, the reverse of GetItem and GetSubMenu.
void CODMenu::OpenSubMenu(int item, int column)
{
    CODMenuItem* it = GetItem(column, item);
    CODMenu* sub = GetSubMenu(column, item);
    if (!it || !it->GetEnabled() || !sub)
        return;
    RECT rc {};
    ::GetWindowRect(m_hWnd, &rc);
    rc.left += m_anBorder[0];
    rc.top += m_anBorder[1];
    if (m_bBandOn[BAND_TOP])
        rc.top += m_bands[BAND_TOP].GetThickness();
    if (m_bBandOn[BAND_LEFT])
        rc.left += m_bands[BAND_LEFT].GetThickness();
    int x = rc.left + column * (m_nColumnWidth + m_nColumnSep);
    if (column == 0)
        x -= m_anBorder[0];
    int y = rc.top;
    // For index 2 after an item and a separator, this adds 22 + 7 = 29 at the default sizes.
    for (int i = 0; i < item; ++i)
        y += (GetItem(column, i) ? m_nItemHeight : m_nSepHeight) + m_nVertGap;
    sub->Track(0, x + m_nColumnWidth, y, m_pNotify);
    if (sub->GetEntryCount(0) > 0) {
        // Set after Track, which clears the hot item. It gives the arrow keys a place to start
        // from.
        sub->m_nHotItem = 0;
        sub->m_nHotColumn = 0;
        if (CODMenuItem* first = sub->GetItem(0, 0))
            first->SetState(CODMenuItem::STATE_HOT);
        ::InvalidateRect(sub->m_hWnd, nullptr, TRUE);
    }
}

void CODMenu::CloseSubMenu()
{
    if (m_bRoot)
        return;
    // The parent gets the focus before this window is hidden. OnKillFocus sees that the focus
    // stays within the menus and leaves them open.
    if (m_pParentMenu && m_pParentMenu->m_hWnd)
        m_pParentMenu->SetFocus();
    ShowWindow(SW_HIDE);
}

// Hides the deepest menus first. The windows and their items stay, so Track can show them again.
void CODMenu::HideAll()
{
    for (auto& subs : m_vSubMenus)
        for (CODMenu* sub : subs)
            if (sub && sub->m_hWnd && ::IsWindowVisible(sub->m_hWnd))
                sub->HideAll();
    if (m_hWnd && ::IsWindowVisible(m_hWnd))
        ShowWindow(SW_HIDE);
}

// Moves the hot index off a separator in the direction of travel. In a column of item, separator,
// item, index 1 goes to 0 when moving up and to 2 when moving down. It stops at the column's first
// or last entry even if that is a separator.
int CODMenu::SkipSeparators(BOOL up)
{
    const int count = GetEntryCount(m_nHotColumn);
    if (up) {
        while (m_nHotItem >= 1 && (m_nHotItem >= count || !GetItem(m_nHotColumn, m_nHotItem)))
            --m_nHotItem;
    } else {
        while (!GetItem(m_nHotColumn, m_nHotItem) && m_nHotItem < count - 1)
            ++m_nHotItem;
    }
    return m_nHotItem;
}

// The movement keys change the hot column and index in the switch, and the code after it moves the
// highlight. Keys that run an item, open a submenu or close menus return from within the switch,
// as this object may no longer exist.
void CODMenu::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    CWnd::OnKeyDown(key, repeat, flags);
    const int columns = GetColumnCount();
    // A menu without columns, or an empty hot column, has nothing to move to.
    const bool moves = key == VK_UP || key == VK_BACK || key == VK_DOWN || key == VK_TAB || key == VK_HOME
        || key == VK_END || (key >= '0' && key <= '9');
    // Before anything is hot the column is -1, and the keys then start in column 0.
    const int column = m_nHotColumn >= 0 && m_nHotColumn < columns ? m_nHotColumn : 0;
    if (moves && (columns == 0 || GetEntryCount(column) == 0))
        return;
    const int oldItem = m_nHotItem, oldColumn = m_nHotColumn;
    auto fixColumn = [&]() {
        if (m_nHotColumn < 0 || m_nHotColumn >= columns)
            m_nHotColumn = 0;
    };
    auto lastOf = [&](int c) { return GetEntryCount(c) - 1; };
    switch (key) {
    case VK_UP:
    case VK_BACK:
        fixColumn();
        if (m_nHotItem > 0) {
            --m_nHotItem;
        } else {
            // Going up from the first entry continues at the end of the column to the left. With
            // three columns, column 0 leads to (0 + 2) % 3 = 2.
            m_nHotColumn = (m_nHotColumn + columns - 1) % columns;
            m_nHotItem = lastOf(m_nHotColumn);
        }
        SkipSeparators(TRUE);
        break;
    case VK_DOWN:
    case VK_TAB:
        fixColumn();
        if (m_nHotItem < lastOf(m_nHotColumn)) {
            ++m_nHotItem;
        } else {
            m_nHotColumn = (m_nHotColumn + 1) % columns;
            m_nHotItem = 0;
        }
        SkipSeparators(FALSE);
        break;
    case VK_HOME:
        m_nHotColumn = 0;
        m_nHotItem = 0;
        SkipSeparators(FALSE);
        break;
    case VK_END:
        m_nHotColumn = columns - 1;
        m_nHotItem = lastOf(m_nHotColumn);
        SkipSeparators(TRUE);
        break;
    case VK_RETURN: {
        CODMenuItem* item = GetItem(m_nHotColumn, m_nHotItem);
        // Enter runs an item without a submenu; for an item that has one it opens the submenu
        // instead.
        if (item && item->GetEnabled() && !GetSubMenu(m_nHotColumn, m_nHotItem)) {
            Execute(item);
            return;
        }
        OpenSubMenu(m_nHotItem, m_nHotColumn);
        return;
    }
    case VK_RIGHT:
        OpenSubMenu(m_nHotItem, m_nHotColumn);
        return;
    case VK_ESCAPE:
        Root()->DestroyWindow();
        return;
    case VK_LEFT:
        CloseSubMenu();
        return;
    default:
        if (key >= '0' && key <= '9') {
            const int ordinal = key == '0' ? 10 : static_cast<int>(key - '1');
            fixColumn();
            // Digits count items and skip separators: in a column of item, separator, item, the
            // key 2 looks for ordinal 1 and finds index 2.
            int n = -1, found = -1;
            for (int i = 0; i < GetEntryCount(m_nHotColumn); ++i)
                if (GetItem(m_nHotColumn, i) && ++n == ordinal) {
                    found = i;
                    break;
                }
            if (found < 0) {
                // fixColumn may have turned -1 into 0, so a digit that finds nothing puts the old
                // column back.
                m_nHotColumn = oldColumn;
                return;
            }
            m_nHotItem = found;
            if (GetAsyncKeyState(VK_CONTROL) & 0x8000) {
                CODMenuItem* item = GetItem(m_nHotColumn, found);
                // With Ctrl held, an enabled item added with commandAlways and without a submenu
                // runs directly; any other is just highlighted.
                if (item->GetEnabled() && item->GetCommandAlways() && !GetSubMenu(m_nHotColumn, found)) {
                    Execute(item);
                    return;
                }
            } else {
                SkipSeparators(FALSE);
                OpenSubMenu(m_nHotItem, m_nHotColumn);
            }
        } else {
            return;
        }
        break;
    }
    // The old item is reset before the new one is lit, so that an item which is both ends up hot.
    CODMenuItem* before = GetItem(oldColumn, oldItem);
    if (before && before->GetEnabled())
        ResetItem(before);
    CODMenuItem* now = GetItem(m_nHotColumn, m_nHotItem);
    if (now && now->GetEnabled()) {
        now->SetState(CODMenuItem::STATE_HOT);
        if (CODImage* pic = now->GetPicture(0))
            pic->Play();
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- Closing ------------------------------------------------------------------------------------

BOOL CODMenu::IsMenuWindow(CWnd* wnd) const
{
    if (!wnd)
        return FALSE;
    const HWND h = wnd->GetSafeHwnd();
    // The tooltip counts as part of the menu, so giving it the focus does not close anything.
    if (h && (h == m_hWnd || h == m_tooltip.GetSafeHwnd()))
        return TRUE;
    for (const auto& subs : m_vSubMenus)
        for (const CODMenu* sub : subs)
            if (sub && sub->IsMenuWindow(wnd))
                return TRUE;
    return FALSE;
}

void CODMenu::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    // A menu that loses the focus because it is already hidden must not bring down the whole tree.
    if (!::IsWindowVisible(m_hWnd))
        return;
    CODMenu* root = Root();
    // Focus may move among the root's menus freely; going to another window, or to none, closes
    // them all. m_bClosing keeps the focus change made in OnDestroy from destroying the root
    // again.
    if (!root->m_bClosing && !root->IsMenuWindow(newWnd))
        root->DestroyWindow();
}

LRESULT CODMenu::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    // A zero wParam means another application is being activated. The window is tested again
    // because the default handling may have ended it, and after DestroyWindow only the local r is
    // used, since the menu may be deleted.
    if (message == WM_ACTIVATEAPP && !wParam && m_hWnd)
        DestroyWindow();
    return r;
}

BOOL CODMenu::PreTranslateMessage(MSG* pMsg)
{
    if (m_tooltip.GetSafeHwnd()) {
        // The text is brought up to date before the event is relayed, so the tip shown belongs to
        // the current hot item.
        m_tooltip.UpdateTipText(m_strCurTip, this, 0);
        m_tooltip.RelayEvent(pMsg);
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// Frees the items but only forgets the submenu pointers; OnDestroy is where submenus are
// destroyed.
void CODMenu::ReleaseEntries()
{
    for (auto& column : m_vColumns)
        for (CODMenuItem* item : column)
            delete item;
    m_vColumns.clear();
    m_vSubMenus.clear();
}

void CODMenu::OnDestroy()
{
    // Set before the focus is handed back below, because that sends WM_KILLFOCUS to this menu
    // while it is closing.
    m_bClosing = TRUE;
    if (m_bDestroying)
        return;
    m_bDestroying = TRUE;
    KillTimer(TIMER_OPEN);
    KillTimer(TIMER_CLOSE);
    m_imgBackground.StopPlay(FALSE);
    // A submenu does not give the focus back; the root does this once for the chain.
    if (m_bRoot && m_pParentWnd && ::IsWindow(m_pParentWnd->GetSafeHwnd()))
        m_pParentWnd->SetFocus();
    for (int i = 0; i < BANDS; ++i)
        if (m_bBandOn[i]) {
            if (!m_bands[i].GetPicture().IsEmpty())
                m_bands[i].GetPicture().StopPlay(FALSE);
            m_bands[i].GetText().SetRunning(FALSE);
        }
    for (auto& column : m_vColumns)
        for (CODMenuItem* item : column)
            delete item;
    // Emptied before the submenus are destroyed, so messages arriving meanwhile find no freed
    // items.
    m_vColumns.clear();
    for (auto& subs : m_vSubMenus)
        for (CODMenu* sub : subs)
            if (sub) {
                // The window goes before the object. A submenu is not a root at that moment, so
                // its own OnDestroy does not arrange its deletion, and the delete below is the
                // only one.
                if (sub->m_hWnd)
                    sub->DestroyWindow();
                if (sub->m_bAutoDelete)
                    delete sub;
            }
    m_vSubMenus.clear();
    if (m_tooltip.GetSafeHwnd())
        m_tooltip.DestroyWindow();
    CWnd::OnDestroy();
    m_bDestroying = FALSE;
    if (m_bRoot && m_bAutoDelete) {
        // Deleted after the window's last message (PostNcDestroy), never inside this handler.
        m_bDeleteAfterDestroy = TRUE;
        return;
    }
    const Theme& t = SharedTheme();
    // The object may be given another Popup. The theme colours come back first because SetDefaults
    // builds the item colours from them.
    std::copy(std::begin(t.crColors), std::end(t.crColors), m_crColors);
    SetDefaults();
}

// The last call for the window, after which nothing uses the object. A menu built with autoDelete
// must therefore come from new.
void CODMenu::PostNcDestroy()
{
    if (m_bDeleteAfterDestroy)
        delete this;
}
