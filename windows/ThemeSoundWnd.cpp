/*
 * Draws one list of phrase ids, the shown list, into a back buffer, and painting only copies that
 * buffer to the screen. Creation reads the theme's layout first, because the buffer, the scroll
 * bar and the buttons are placed and sized from it. Choosing a tab refills the list and resets the
 * scroll bar. Hovering, the wheel and the bar's message change what is marked or visible, then
 * redraw the buffer and invalidate. A click turns the point into a list index, sends that phrase
 * through the frame and records it in the recent list, which is saved when the window is
 * destroyed.
 */
#include "windows/ThemeSoundWnd.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongPlayer.h"
#include "skin/GdiHelpers.h"
#include "skin/ToolTipObj.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MainFrame.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kSection[] = "ThemeSoundWnd";
// Magenta marks the see-through parts of the window picture, both for the window's region and for
// the keyed copy over the rows.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr int kTextGap = 4; // between the hover mark and the phrase

enum {
    IDS_VOICES_OFF_TIP = 13234,
    IDS_VOICES_ON_TIP = 13235,
};

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// One "History" item as a whole number; FALSE for anything else.
BOOL ParseItem(const std::string& item, int* pOut)
{
    // For a blank item both searches find nothing, so testing the first result is enough.
    size_t b = item.find_first_not_of(" \t");
    size_t e = item.find_last_not_of(" \t");
    if (b == std::string::npos)
        return FALSE;
    const std::string t = item.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    // The whole item must be a number: "12a" stops at the a and is refused. The int limits matter
    // where long is wider than int; elsewhere ERANGE catches the overflow.
    if (errno == ERANGE || end == t.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return FALSE;
    *pOut = static_cast<int>(v);
    return TRUE;
}

} // namespace

BEGIN_MESSAGE_MAP(CThemeSoundWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_RBUTTONDOWN()
ON_WM_CLOSE()
ON_MESSAGE(WM_SKINSCROLL_POS, OnScrollPos)
ON_COMMAND_RANGE(CThemeSoundWnd::IDC_TAB_FIRST, CThemeSoundWnd::IDC_TAB_RECENT, OnTab)
ON_COMMAND(CThemeSoundWnd::IDC_TOGGLE, OnBtnToggle)
END_MESSAGE_MAP()

CThemeSoundWnd::CThemeSoundWnd(CMainFrame* pOwner)
    : m_pOwner(pOwner)
{
}

CThemeSoundWnd::~CThemeSoundWnd()
{
    // The window goes while this object is still whole, so OnDestroy can save the history and free
    // the drawing objects. Left to the base destructor, the message would no longer reach this
    // class.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CThemeSoundWnd::Create()
{
    if (!m_pOwner || !m_pOwner->m_hWnd)
        return FALSE;
    // Created with no size; OnCreate sets it once the window picture has been measured.
    return CreateEx(
        0, AfxRegisterWndClass(CS_SAVEBITS), "ThemeSoundWnd", WS_POPUP, 0, 0, 0, 0, m_pOwner->m_hWnd, nullptr);
}

void CThemeSoundWnd::ReadLayout()
{
    // The theme is used unchecked here, so a caller must have tested it first. The row picture
    // gives only the height; the width of a row is that of the inner rectangle.
    CThemeManager* pTheme = TableTheme();
    m_rcInner = pTheme->Rect(kSection, "rcInnerWnd");
    m_rcSelect = pTheme->Rect(kSection, "rcSelect");
    m_rcScrollBar = pTheme->Rect(kSection, "rcScrollBar");
    GetBitmapSize(pTheme->GetBitmap("ThemeSoundWnd.bmp"), &m_nWidth, &m_nHeight);
    int cx = 0;
    m_nRowHeight = 0;
    GetBitmapSize(pTheme->GetBitmap("ThemeSoundLine01.bmp"), &cx, &m_nRowHeight);
    m_nRowWidth = Width(m_rcInner);
}

int CThemeSoundWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CThemeSoundWnd::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    CThemeManager* pTheme = TableTheme();
    if (!pTheme)
        return -1;
    ReadLayout();
    // The rows are counted by the row picture's height: without it there are no rows to show.
    if (m_nRowHeight <= 0 || m_nWidth <= 0 || m_nHeight <= 0) {
        theLog.Printf("【CThemeSoundWnd::OnCreate】no row height (ThemeSoundLine01.bmp) or window size");
        return -1;
    }
    m_hdcScratch = CreateCompatibleDC(nullptr);
    if (!m_hdcScratch || m_back.Create(m_nWidth, m_nHeight) != CBackBuffer::OK) {
        theLog.Printf("【CThemeSoundWnd::OnCreate】CreateCompatibleBitmap(%d,%d) Error!", m_nWidth, m_nHeight);
        return -1;
    }
    // Colour, background mode and font are set once on the buffer's context and serve every later
    // Redraw. The old font is kept because it must be selected back before the context is
    // released.
    HDC hdc = m_back.GetDC();
    SetTextColor(hdc, kTextColour);
    SetBkMode(hdc, TRANSPARENT);
    m_hOldFont = SelectObject(hdc, pTheme->GetFont(THEMEFONT_NORMAL));
    SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    LoadPhraseTable();
    if (!m_scrollBar.Create(this, m_rcScrollBar, IDC_SCROLLBAR)) {
        theLog.Printf("【CThemeSoundWnd::OnCreate】create the scroll bar failed");
        return -1;
    }
    // SetCounts ignores a count of 0, hence at least 1 even when no phrase was found.
    m_scrollBar.SetCounts(VisibleRows(), std::max(m_nPhrases, 1));
    pTheme->SetWindowRgnFromBitmap(m_hWnd, pTheme->GetBitmap("ThemeSoundWnd.bmp"), kRegionBand, kKey);

    for (int i = 0; i < kTabs; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "ptBtn%d", i);
        const POINT pt = pTheme->Point(kSection, key);
        const RECT rc { pt.x, pt.y, pt.x + 1, pt.y + 1 };
        m_btnTabs[i].Create("", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, rc, this, IDC_TAB_FIRST + i);
    }
    m_btnToggle.Create(
        "", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, pTheme->Rect(kSection, "rcChatSwitch"), this, IDC_TOGGLE);
    // The buttons must exist by now, as both functions skip a button without a window. No tab is
    // chosen yet, so all seven get the plain cell.
    SkinTabs();
    SkinToggle();

    if (CWinApp* app = AfxGetApp())
        m_vRecent = ParseHistory(app->GetProfileString("Settings", "History", ""));
    Redraw();
    return 0;
}

void CThemeSoundWnd::LoadPhraseTable()
{
    m_nPhrases = 0;
    // Ids are probed upwards until the first one without a type, so the phrase ids must run
    // without a gap: any after a gap would not be listed. PHRASE_MAX is the array's size.
    for (int id = PHRASE_FIRST_ID; m_nPhrases < PHRASE_MAX; ++id) {
        const int type = GetPhraseType(id, 0);
        if (type == -1)
            break;
        m_aPhrases[m_nPhrases++] = { id, type };
    }
    // Groups the phrases by category for the tab of all phrases; a stable sort keeps the ids
    // ascending within each category.
    std::stable_sort(
        m_aPhrases, m_aPhrases + m_nPhrases, [](const Phrase& a, const Phrase& b) { return a.nType < b.nType; });
}

void CThemeSoundWnd::OnDestroy()
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString("Settings", "History", FormatHistory(m_vRecent).c_str());
    GetMahJongApp()->m_tooltip.RemoveTools(m_hWnd, -1);
    // The buffer's own font goes back in before the buffer is released, so the theme's font is not
    // left selected in a context being deleted.
    if (m_back.GetDC() && m_hOldFont)
        SelectObject(m_back.GetDC(), m_hOldFont);
    m_hOldFont = nullptr;
    m_back.Release();
    if (m_hdcScratch)
        DeleteDC(m_hdcScratch);
    m_hdcScratch = nullptr;
    CWnd::OnDestroy();
}

// Counts whole rows only: an inner height of 100 with rows of 24 gives 4, while Redraw also draws
// the part of a fifth.
int CThemeSoundWnd::VisibleRows() const { return m_nRowHeight > 0 ? Height(m_rcInner) / m_nRowHeight : 0; }

void CThemeSoundWnd::SkinTabs()
{
    CThemeManager* pTheme = TableTheme();
    for (int i = 0; i < kTabs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ThemeSoundBtn%d.bmp", i + 1);
        if (!m_btnTabs[i].m_hWnd)
            continue;
        // The strip has two cells, 0 for a plain tab and 1 for the selected one.
        m_btnTabs[i].SetBitmap(pTheme->GetBitmap(name), 2, 0, 0);
        SetTabCells(IDC_TAB_FIRST + i, IDC_TAB_FIRST + i == m_nTab);
    }
}

void CThemeSoundWnd::SetTabCells(int nTab, BOOL bSelected)
{
    // Before the first selection m_nTab is 0, and SelectTab passes it here to be unmarked; without
    // this test the index would be -140.
    if (nTab < IDC_TAB_FIRST || nTab > IDC_TAB_RECENT)
        return;
    CSkinButton& b = m_btnTabs[nTab - IDC_TAB_FIRST];
    const int cell = bSelected ? 1 : 0;
    // All four button states show the same cell, so a tab's look depends only on whether it is
    // selected.
    const int first[4] = { cell, cell, cell, cell }, count[4] = { 1, 1, 1, 1 };
    if (!b.m_hWnd)
        return;
    b.SetStateFrames(first, count);
    b.Invalidate();
}

void CThemeSoundWnd::SkinToggle()
{
    if (!m_btnToggle.m_hWnd)
        return;
    const BOOL on = m_pOwner->GetSettings()->ThemeSound != 0;
    // Cells 0 to 3 of the strip are the button's states with the voices on, 4 to 7 those with them
    // off.
    static const int kOn[4] = { 0, 1, 2, 3 }, kOff[4] = { 4, 5, 6, 7 }, kOne[4] = { 1, 1, 1, 1 };
    m_btnToggle.SetBitmap(TableTheme()->GetBitmap("ChatSwitch.bmp"), 8, 0, 250);
    m_btnToggle.SetStateFrames(on ? kOn : kOff, kOne);
    m_btnToggle.Invalidate();
    GetMahJongApp()->m_tooltip.AddTool(
        m_btnToggle.m_hWnd, LoadResourceText(on ? IDS_VOICES_ON_TIP : IDS_VOICES_OFF_TIP));
}

void CThemeSoundWnd::ShowAtLayout()
{
    if (!m_hWnd || !m_pOwner->IsWindowVisible())
        return;
    m_nHover = -1;
    // The recent tab is selected again because the shown list is a copy, which phrases sent since
    // then have not changed. A category tab, or the tab of all phrases once opened, keeps its list
    // and scroll position.
    if (m_nTab == 0)
        SelectTab(IDC_TAB_ALL);
    else if (m_nTab == IDC_TAB_RECENT)
        SelectTab(IDC_TAB_RECENT);
    else
        Redraw();
    // The theme's point is relative to the frame's client area, but a popup is placed in screen
    // coordinates.
    POINT pt = TableTheme()->Point(kSection, "ptWnd");
    ::ClientToScreen(m_pOwner->m_hWnd, &pt);
    SetWindowPos(nullptr, pt.x, pt.y, m_nWidth, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOW);
    Invalidate(FALSE);
}

void CThemeSoundWnd::SelectTab(int nTab)
{
    if (nTab < IDC_TAB_FIRST || nTab > IDC_TAB_RECENT)
        return;
    if (m_nTab != nTab)
        SetTabCells(m_nTab, FALSE);
    SetTabCells(nTab, TRUE);
    m_vShown.clear();
    if (nTab == IDC_TAB_RECENT) {
        // Copied oldest first, so sending a phrase from this tab does not reorder the rows on
        // display.
        m_vShown = m_vRecent;
    } else {
        for (int i = 0; i < m_nPhrases; ++i)
            if (nTab == IDC_TAB_ALL || m_aPhrases[i].nType == nTab - (IDC_TAB_FIRST - 1))
                m_vShown.push_back(m_aPhrases[i].nId);
    }
    // An empty list is counted as one row, so the bar still goes back to the top.
    if (m_scrollBar.m_hWnd) {
        // Must come before Redraw, which reads the first row from the bar; SetCounts has put it
        // back to 0.
        m_scrollBar.SetCounts(VisibleRows(), std::max(static_cast<int>(m_vShown.size()), 1));
        m_scrollBar.Invalidate(FALSE);
    }
    m_nTab = nTab;
    m_nHover = -1;
    Redraw();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CThemeSoundWnd::AddRecent(int nPhraseId)
{
    // A repeated phrase is only moved, so a full list loses nothing. A new one in a list of 15
    // drops the first entry, leaving 14 before it is appended.
    auto it = std::find(m_vRecent.begin(), m_vRecent.end(), nPhraseId);
    if (it != m_vRecent.end())
        m_vRecent.erase(it);
    else if (m_vRecent.size() >= kRecentMax)
        m_vRecent.erase(m_vRecent.begin());
    m_vRecent.push_back(nPhraseId);
}

std::vector<int> CThemeSoundWnd::ParseHistory(const char* pszText)
{
    std::vector<int> ids;
    const std::string text = pszText ? pszText : "";
    size_t at = 0;
    while (at < text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        int id = 0;
        // With "3,x,5,0,7" the x is skipped and the 0 stops the reading, so 3 and 5 remain if both
        // have a phrase.
        if (ParseItem(text.substr(at, comma - at), &id)) {
            if (id == 0)
                break;
            if (GetPhraseType(id, 0) != -1)
                ids.push_back(id);
        }
        // After the last item this lies past the end of the text, which ends the loop.
        at = comma + 1;
    }
    // The newest ids stand at the end, so the surplus is cut from the front.
    if (ids.size() > kRecentMax)
        ids.erase(ids.begin(), ids.end() - kRecentMax);
    return ids;
}

std::string CThemeSoundWnd::FormatHistory(const std::vector<int>& vIds)
{
    std::string text;
    for (int id : vIds) {
        // The longest item, "-2147483648,", takes 13 bytes with its terminator.
        char item[16];
        std::snprintf(item, sizeof item, "%d,", id);
        // Stops before the first item that would not fit whole, so no id is cut into a different
        // number. The recent list's 15 items need at most 180 bytes.
        if (text.size() + std::strlen(item) > kHistoryBytes - 1)
            break;
        text += item;
    }
    return text;
}

int CThemeSoundWnd::RowAt(POINT pt) const
{
    if (!PtInRect(&m_rcInner, pt) || m_nRowHeight <= 0)
        return -1;
    // With the inner top at 40, rows of 20 and first row 6, a point at y 85 gives 6 + 45 / 20 = 8.
    // A point below the last phrase yields -1, although a striped row is drawn there.
    const int r = GetFirstRow() + (pt.y - m_rcInner.top) / m_nRowHeight;
    return r < static_cast<int>(m_vShown.size()) ? r : -1;
}

void CThemeSoundWnd::Copy(LPCSTR pszPicture, int x, int y, int cx, int cy, BOOL bKeyed)
{
    HBITMAP hbm = TableTheme()->GetBitmap(pszPicture);
    if (!hbm || !m_hdcScratch)
        return;
    // A bitmap can be selected into only one context at a time, so the picture is held just for
    // the copy and then released for other users.
    HGDIOBJ old = SelectObject(m_hdcScratch, hbm);
    if (bKeyed)
        TransparentBlt(m_back.GetDC(), x, y, cx, cy, m_hdcScratch, 0, 0, cx, cy, kKey);
    else
        BitBlt(m_back.GetDC(), x, y, cx, cy, m_hdcScratch, 0, 0, SRCCOPY);
    SelectObject(m_hdcScratch, old);
}

void CThemeSoundWnd::Redraw()
{
    HDC hdc = m_back.GetDC();
    if (!hdc || !TableTheme() || m_nRowHeight <= 0)
        return;
    const int first = GetFirstRow();
    const int shown = static_cast<int>(m_vShown.size());
    // Runs until the inner rectangle is covered, so the last row may reach below it; the window
    // picture drawn at the end goes over that overhang.
    for (int slot = 0, top = m_rcInner.top; top < m_rcInner.bottom; ++slot, top += m_nRowHeight) {
        const int i = first + slot;
        // The stripe follows the list index, not the slot, so a phrase keeps its background while
        // scrolling. Rows past the end of the list still get theirs.
        Copy(i % 2 == 0 ? "ThemeSoundLine01.bmp" : "ThemeSoundLine02.bmp", m_rcInner.left, top, m_nRowWidth,
            m_nRowHeight, FALSE);
        if (i >= shown)
            continue;
        // The hover is a list index too, so the mark moves with its phrase. Its rectangle is
        // relative to the row's top left corner.
        if (i == m_nHover)
            Copy("ThemeSoundSelect.bmp", m_rcInner.left + m_rcSelect.left, top + m_rcSelect.top, Width(m_rcSelect),
                Height(m_rcSelect), FALSE);
        const CString text = GetPhraseText(m_vShown[i], 0);
        RECT rc { m_rcInner.left + m_rcSelect.right + kTextGap, top, m_rcInner.right, top + m_nRowHeight };
        DrawText(hdc, text, text.GetLength(), &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // Comes last: the rows show through its magenta parts and the rest covers them.
    Copy("ThemeSoundWnd.bmp", 0, 0, m_nWidth, m_nHeight, TRUE);
}

void CThemeSoundWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        // The window has no WS_CLIPCHILDREN style, so the copy would paint over the bar and the
        // buttons if they were not cut out of the clip region.
        if (m_scrollBar.m_hWnd && m_scrollBar.IsWindowVisible())
            CMainFrame::ExcludeChildRect(dc, &m_scrollBar);
        for (CSkinButton& b : m_btnTabs)
            b.ExcludeFromParentClip(dc);
        m_btnToggle.ExcludeFromParentClip(dc);
        BitBlt(hdc, 0, 0, m_nWidth, m_nHeight, m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// Reporting the background as erased avoids flicker, since OnPaint fills the client area itself.
BOOL CThemeSoundWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CThemeSoundWnd::SendPhrase(int nPhraseId)
{
    CMahjongClientObj* game = m_pOwner->GetMahJongObj();
    // Without a game the phrase is neither sent nor recorded as used.
    if (!game)
        return;
    CMahJongPlayer* own = m_pOwner->GetOwnPlayer();
    CGameFrame phrase
        = EncodePhrase(CMahJongApp::GetOwnSeat(), own ? own->m_szUserName : "", own ? own->m_nVoiceSet : 0, nPhraseId);
    m_pOwner->SendGameMsg(phrase.GetFrame());
    AddRecent(nPhraseId);
}

void CThemeSoundWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    const int r = RowAt(point);
    if (r != -1)
        SendPhrase(m_vShown[r]);
    // Any left click closes the picker, whether or not it hit a phrase.
    ShowWindow(SW_HIDE);
    CWnd::OnLButtonDown(nFlags, point);
}

void CThemeSoundWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    const int r = RowAt(point);
    // Redraws only when another row is entered. Off the rows the last mark stays.
    if (r != -1 && r != m_nHover) {
        m_nHover = r;
        Redraw();
        Invalidate(FALSE);
    }
    CWnd::OnMouseMove(nFlags, point);
}

BOOL CThemeSoundWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint point)
{
    // A turn away from the user (a positive delta) scrolls up.
    int rows = 0;
    // Only the direction of the turn counts, not its size: three rows on the tab of all phrases,
    // one on the others. At the top of the full list an upward turn goes to the base class.
    if (m_nTab == IDC_TAB_ALL) {
        if (zDelta < 0)
            rows = kWheelRowsAll;
        else if (zDelta > 0 && GetFirstRow() > 0)
            rows = -kWheelRowsAll;
    } else if (zDelta != 0) {
        rows = zDelta < 0 ? 1 : -1;
    }
    if (rows == 0 || !m_scrollBar.m_hWnd)
        return CWnd::OnMouseWheel(nFlags, zDelta, point);
    m_scrollBar.ScrollBy(rows, TRUE, 0, 0);
    // Drawn at once for a prompt response; the position the bar posts leads to the same drawing
    // again in OnScrollPos.
    Redraw();
    Invalidate(FALSE);
    return TRUE;
}

void CThemeSoundWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    ShowWindow(SW_HIDE);
    CWnd::OnRButtonDown(nFlags, point);
}

void CThemeSoundWnd::OnClose()
{
    // Closing the picker, as with Alt+F4, is passed on as closing the frame. The base handler is
    // not called, so the picker is not destroyed here.
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->PostMessage(WM_CLOSE);
}

LRESULT CThemeSoundWnd::OnScrollPos(WPARAM, LPARAM)
{
    // The message's position is not needed, because Redraw asks the bar for the current one.
    Redraw();
    Invalidate(FALSE);
    return 0;
}

void CThemeSoundWnd::OnTab(UINT nId)
{
    // A click on the current tab changes nothing, so the list keeps its scroll position.
    if (static_cast<int>(nId) != m_nTab)
        SelectTab(static_cast<int>(nId));
}

void CThemeSoundWnd::OnBtnToggle()
{
    UserSettings* settings = m_pOwner->GetSettings();
    settings->ThemeSound = !settings->ThemeSound;
    GetMahJongApp()->SaveSettings(settings);
    // Reads the setting back, so it must follow the change.
    SkinToggle();
}

void CThemeSoundWnd::ApplyTheme()
{
    if (!m_hWnd || !TableTheme())
        return;
    // The strips are the theme's own pictures: a theme loaded again has new ones.
    SkinToggle();
    SkinTabs();
    Redraw();
    Invalidate(FALSE);
}

// ---- The set's members for GAMEWND_PHRASE ---------------------------------------------------------

CWnd* CGameWindowSet::CreatePhrase(CMainFrame* pFrame) { return Make<CThemeSoundWnd>(pFrame); }

void CGameWindowSet::ShowPhraseAtLayout(CWnd* pPhrase)
{
    // A null pointer or a window of another class is ignored.
    if (auto* wnd = dynamic_cast<CThemeSoundWnd*>(pPhrase))
        wnd->ShowAtLayout();
}
