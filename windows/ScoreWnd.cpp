/*
 * Keeps one row per hand played and shows the rows as a popup grid, with the tiles of the selected
 * hand beneath. m_rows always ends with the totals row once OnCreate has run, and new hands go in
 * just before it. Redraw composes the whole picture in the back buffer m_back, and OnPaint merely
 * copies it, so code that changes rows, selection, scroll position or layout calls Redraw first
 * and Invalidate after. The scroll bar reports a new first row through WM_SKINSCROLL_POS. Row
 * indices in m_nSelected count from the start of m_rows, not from the top of the visible page.
 */
#include "windows/ScoreWnd.h"

#include "host/base/codepage.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/text.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "skin/GdiHelpers.h"
#include "skin/ToolTipObj.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"
#include "windows/HandLayout.h"
#include "windows/SkinScrollBar.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kSection[] = "ScoreWnd";
// The tooltip's text request, and a wild override that marks no tile.
constexpr UINT kToolTipText = WM_USER + 34;
constexpr int kNoWild = 0xFFFF;

enum {
    IDS_TOTALS = 13151,
    IDS_HAND_LABEL = 13152,
    IDS_HANDS_LABEL = 13153,
    IDS_TOTAL_TIP = 13206,
};

// The bytes of a text that fit n bytes, cut before a character that would not fit whole.
size_t WholeCharacters(const char* psz, size_t nLength, size_t nMax)
{
    size_t i = 0;
    while (i < nLength) {
        // A lead byte that is the last byte of the text counts as a single byte, so the scan never
        // reads past nLength.
        const size_t step = IsDBCSLeadByte(static_cast<BYTE>(psz[i])) && i + 1 < nLength ? 2 : 1;
        // With nMax 9 and a two-byte character starting at byte 8, 8 + 2 exceeds 9, so the result
        // is 8 and the character is dropped whole.
        if (i + step > nMax)
            break;
        i += step;
    }
    return i;
}

void CopyLabel(char (&out)[16], const CString& text)
{
    // At most 15 bytes are copied, which leaves the sixteenth for the terminator.
    const size_t n = WholeCharacters(text, static_cast<size_t>(text.GetLength()), sizeof out - 1);
    std::memcpy(out, static_cast<LPCSTR>(text), n);
    out[n] = '\0';
}

// Server scores add as 32-bit two's complement.
int Wrapped(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }

void CentredText(HDC hdc, const CString& text, int left, int top, int width, int height)
{
    RECT rc { left, top, left + width, top + height };
    // DT_NOPREFIX keeps an ampersand in a player's name from being taken as an underline mark.
    DrawText(hdc, text, text.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

int Positive(int n, int nDefault) { return n > 0 ? n : nDefault; }

} // namespace

BEGIN_MESSAGE_MAP(CScoreWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_NCHITTEST()
ON_WM_CLOSE()
ON_COMMAND(CScoreWnd::IDC_CLOSE, OnBtnClose)
ON_MESSAGE(WM_SKINSCROLL_POS, OnScrollPos)
ON_MESSAGE(kToolTipText, OnGetToolTipText)
END_MESSAGE_MAP()

CScoreWnd::CScoreWnd(CMainFrame* pOwner)
    : m_pOwner(pOwner)
{
}

CScoreWnd::~CScoreWnd()
{
    // The window has to go while this is still a CScoreWnd: in the base destructor the message map
    // would no longer lead to OnDestroy, which frees the brushes, tiles and scroll bar.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CScoreWnd::Create()
{
    if (!m_pOwner || !m_pOwner->m_hWnd)
        return FALSE;
    // The popup starts hidden and with no size, because its measures come from the theme and are
    // read in OnCreate. If OnCreate returns -1 the creation fails as a whole.
    return CreateEx(0, AfxRegisterWndClass(CS_SAVEBITS), "ScoreWnd", WS_POPUP, 0, 0, 0, 0, m_pOwner->m_hWnd, nullptr);
}

void CScoreWnd::ReadLayout()
{
    CThemeManager* pTheme = TableTheme();
    if (!pTheme)
        return;
    m_rcWnd = pTheme->Rect(kSection, "rcWnd");
    m_ptList = pTheme->Point(kSection, "ptList");
    m_ptTile = pTheme->Point(kSection, "ptTile");
    // These numbers must stay above zero. The row height is a divisor in HitCell, and the others
    // set the grid's extent, so a value of 0 or below is replaced by its default.
    m_nRowHeight = Positive(pTheme->Number(kSection, "nRowHeigt"), 16);
    m_nFirstColWidth = Positive(pTheme->Number(kSection, "cnFirstColWidth"), 73);
    m_nColWidth = Positive(pTheme->Number(kSection, "nColWidth"), 80);
    m_nMaxRow = Positive(pTheme->Number(kSection, "cnMaxRow"), 9);
    m_rcScrollBar = pTheme->Rect(kSection, "rcScrollBar");
    m_rcOkBtn = pTheme->Rect(kSection, "rcOkBtn");
    m_ptDefault = pTheme->Point(kSection, "ptDefault");
}

int CScoreWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CScoreWnd::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    CThemeManager* pTheme = TableTheme();
    if (!pTheme)
        return -1;
    // The layout comes first: the buffer, the bar, the button and the tooltip areas below are all
    // placed with it.
    ReadLayout();
    if (HBITMAP hbmBack = pTheme->GetBitmap("ScoreWnd.bmp"))
        pTheme->SetWindowRgnFromBitmap(m_hWnd, hbmBack, kRegionBand, RGB(255, 0, 255));
    const int cx = m_rcWnd.right - m_rcWnd.left, cy = m_rcWnd.bottom - m_rcWnd.top;
    const CBackBuffer::Result back = m_back.Create(cx, cy);
    if (back == CBackBuffer::NO_BITMAP)
        theLog.Printf("【CScoreWnd::OnCreate】CreateCompatibleBitmap(%d,%d) Error!", cx, cy);
    if (back != CBackBuffer::OK)
        return -1;
    // Only the size is set here. The position depends on where the frame stands and is worked out
    // at each ShowAtLayout.
    SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    m_rows.reserve(kReservedRows);
    ScoreRow totals {};
    CopyLabel(totals.szLabel, LoadResourceText(IDS_TOTALS));
    // From here on m_rows.back() is the totals row. AddHandRow refuses to work while the vector is
    // empty, since it relies on this row.
    m_rows.push_back(totals);

    m_pScrollBar = new CSkinScrollBar(TRUE);
    if (!m_pScrollBar->Create(this, m_rcScrollBar, IDC_SCROLLBAR)) {
        theLog.Printf("【CScoreWnd::OnCreate】create the scroll bar failed");
        return -1;
    }
    // The bar creates itself visible, so it is hidden until AddHandRow finds more rows than the
    // grid can show.
    m_pScrollBar->ShowWindow(SW_HIDE);

    m_btnClose.Create("", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, m_rcOkBtn, this, IDC_CLOSE);
    m_btnClose.SetBitmap(pTheme->GetBitmap("OKBtn.bmp"), 4, 0, 250);

    m_hbrHighlight = CreateSolidBrush(kHighlight);
    m_hbrOwnColumn = CreateSolidBrush(kOwnColumn);
    CMahJongObj* game = m_pOwner->GetMahJongObj();
    // One pool of tile objects serves every hand. DrawHand resets and reuses them instead of
    // allocating at each redraw.
    for (CMahjongClientTile*& t : m_apSprite)
        t = new CMahjongClientTile(game);

    CToolTipObj& tooltip = GetMahJongApp()->m_tooltip;
    for (int i = 0; i < SeatCount(); ++i) {
        // Each seat gets a tooltip area over its name, one row height above the list. With the
        // default widths 73 and 80, seat 2 covers 233 to 313 pixels right of m_ptList.x. The
        // tool's id is the seat number, which OnGetToolTipText uses as an index.
        const int left = m_ptList.x + m_nFirstColWidth + i * m_nColWidth;
        const RECT rc { left, m_ptList.y - m_nRowHeight, left + m_nColWidth, m_ptList.y };
        tooltip.AddToolRect(m_hWnd, i, &rc, "", m_hWnd);
    }
    // Fills the buffer now, so that a paint has a picture to copy even before any hand is added.
    Redraw();
    return 0;
}

void CScoreWnd::OnDestroy()
{
    GetMahJongApp()->m_tooltip.RemoveTools(m_hWnd, -1);
    for (HBRUSH* b : { &m_hbrHighlight, &m_hbrOwnColumn }) {
        if (*b)
            DeleteObject(*b);
        *b = nullptr;
    }
    for (CMahjongClientTile*& t : m_apSprite) {
        delete t;
        t = nullptr;
    }
    m_nSprites = 0;
    m_back.Release();
    if (m_pScrollBar) {
        // Child windows still exist while their parent handles WM_DESTROY, so the bar's window is
        // destroyed before its object is deleted.
        if (m_pScrollBar->m_hWnd)
            m_pScrollBar->DestroyWindow();
        delete m_pScrollBar;
        m_pScrollBar = nullptr;
    }
    CWnd::OnDestroy();
}

int CScoreWnd::SeatCount() const
{
    CMahjongClientObj* game = m_pOwner ? m_pOwner->GetMahJongObj() : nullptr;
    // The clamp keeps each seat index inside the four scores of a ScoreRow. Without a game the
    // count is 0, and the loops over seats do nothing.
    return game ? std::clamp(game->GetPlayerCount(), 0, 4) : 0;
}

// With an evaluation, nHand counts from zero and is shown plus one, so 4 is labelled 5. Without
// one it is shown unchanged, with a separate string for the value 1. anScore must hold at least
// SeatCount() values.
void CScoreWnd::AddHandRow(int nHand, const int* anScore, const EvalResult* pEval)
{
    if (m_rows.empty() || !anScore)
        return;
    // Zeroing matters: seats beyond SeatCount() keep a score of 0, and an untouched eval is how
    // DrawHand recognises a row with no hand to draw.
    ScoreRow row {};
    if (pEval) {
        row.eval = *pEval;
        CMahjongClientObj* game = m_pOwner->GetMahJongObj();
        row.nWildCode = game ? game->m_nWildCode : 0;
        CopyLabel(row.szLabel, FormatStringId(IDS_HAND_LABEL, "d", Wrapped(nHand, 1)));
    } else {
        CopyLabel(row.szLabel, FormatStringId(nHand == 1 ? IDS_HAND_LABEL : IDS_HANDS_LABEL, "d", nHand));
    }
    // This reference is good only until the insert below, which moves the totals row and may
    // reallocate the vector, so the sums are updated first.
    ScoreRow& totals = m_rows.back();
    for (int s = 0; s < SeatCount(); ++s) {
        row.anScore[s] = anScore[s];
        totals.anScore[s] = Wrapped(totals.anScore[s], anScore[s]);
    }
    // Earlier hands keep their indices, so a selected hand stays selected. If the totals row was
    // selected, its index now belongs to the new hand.
    m_rows.insert(m_rows.end() - 1, row);

    const int rows = static_cast<int>(m_rows.size());
    if (rows > m_nMaxRow && m_pScrollBar) {
        // SetCounts puts the bar back to position 0, so SetPos has to follow it. The row count
        // includes the totals.
        m_pScrollBar->SetCounts(m_nMaxRow, rows);
        // The style bit is tested because IsWindowVisible would report FALSE for the bar whenever
        // this popup itself is hidden.
        if (!(m_pScrollBar->GetStyle() & WS_VISIBLE))
            m_pScrollBar->ShowWindow(SW_SHOW);
        // Brings the newest hand and the totals into view: with 10 rows, 9 visible and first row
        // 0, the first row becomes 1.
        if (rows - m_nFirstRow > m_nMaxRow)
            m_nFirstRow = rows - m_nMaxRow;
        m_pScrollBar->SetPos(m_nFirstRow, FALSE);
    }
    // A hidden window needs no new picture, as ShowAtLayout redraws before it shows the window.
    if (m_hWnd && IsWindowVisible()) {
        Redraw();
        Invalidate(FALSE);
    }
}

int CScoreWnd::ShowAtLayout()
{
    if (!m_hWnd || !m_pOwner->IsWindowVisible() || IsWindowVisible())
        return 0;
    m_nSprites = 0;
    // The last hand stands just before the totals: with 3 rows the index is 1. With the totals
    // alone it comes out as -1, and the default picture is drawn.
    m_nSelected = static_cast<int>(m_rows.size()) - 2;
    if (m_nSelected < 0)
        m_nSelected = -1;
    Redraw();
    // The theme gives the position relative to the frame's client area, but a popup is placed in
    // screen coordinates.
    POINT pt { m_rcWnd.left, m_rcWnd.top };
    ::ClientToScreen(m_pOwner->m_hWnd, &pt);
    SetWindowPos(
        nullptr, pt.x, pt.y, m_rcWnd.right - m_rcWnd.left, m_rcWnd.bottom - m_rcWnd.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pScrollBar && m_pScrollBar->IsWindowVisible())
        m_pScrollBar->Invalidate(FALSE);
    ShowWindow(SW_SHOW);
    Invalidate(FALSE);
    return 1;
}

CString CScoreWnd::ShortenName(const char* pszName, size_t nWidth, BOOL bShorten)
{
    // The scan is bounded by the field's width, so a name that fills its array without a
    // terminator is still read correctly.
    const size_t length = strnlen(pszName, nWidth);
    if (!bShorten || length <= 12)
        return CString(pszName, static_cast<int>(length));
    // A name of 12 bytes stays whole. One of 13 becomes 9 bytes and three dots, so the shortened
    // form is never longer than 12 bytes.
    CString name(pszName, static_cast<int>(WholeCharacters(pszName, length, 9)));
    return name + "...";
}

CString CScoreWnd::GetPlayerName(int nSeat, BOOL bShorten) const
{
    CMahjongClientObj* game = m_pOwner ? m_pOwner->GetMahJongObj() : nullptr;
    CMahJongPlayer* p = game && nSeat >= 0 && nSeat < SeatCount() ? game->GetPlayer(nSeat) : nullptr;
    return p ? ShortenName(p->m_szUserName, sizeof p->m_szUserName, bShorten) : CString();
}

int CScoreWnd::HitCell(POINT pt) const
{
    const int dx = pt.x - m_ptList.x, dy = pt.y - m_ptList.y;
    // Negative distances are turned away before the division, which rounds toward zero and would
    // turn a point 5 pixels above the list into row 0.
    if (dx < 0 || dy < 0 || dx > m_rcScrollBar.left)
        return -1;
    // With rows of 16 pixels, a point 40 pixels below the list's top gives 2. This is an offset on
    // the visible page; the caller adds m_nFirstRow.
    const int r = dy / m_nRowHeight;
    return r <= m_nMaxRow ? r : -1;
}

// Paints back to front: background, own column, the selected row's highlight, texts, then the
// hand. A later step covers an earlier one, so the order decides what stays visible. Nothing
// reaches the screen until the caller invalidates the window.
void CScoreWnd::Redraw()
{
    CThemeManager* pTheme = TableTheme();
    if (!m_back.GetDC() || !pTheme)
        return;
    HDC hdc = m_back.GetDC();
    const int cx = m_rcWnd.right - m_rcWnd.left, cy = m_rcWnd.bottom - m_rcWnd.top;
    {
        CAnimLock lock(TableAnimations());
        pTheme->DrawBitmap(hdc, 0, 0, cx, cy, pTheme->GetBitmap("ScoreWnd.bmp"), 0, 0, SRCCOPY);
    }
    const int own = CMahJongApp::GetOwnSeat();
    const RECT column { m_ptList.x + m_nFirstColWidth + own * m_nColWidth, m_ptList.y,
        m_ptList.x + m_nFirstColWidth + (own + 1) * m_nColWidth, m_rcScrollBar.bottom };
    FillRect(hdc, &column, m_hbrOwnColumn);

    HGDIOBJ oldFont = SelectObject(hdc, pTheme->GetFont(THEMEFONT_NORMAL));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kTextColour);
    const int rows = static_cast<int>(m_rows.size());
    const int seats = SeatCount();
    // The totals row scrolls like the others. The loop ends at a full page or at the last row,
    // whichever comes first.
    for (int k = 0; k < m_nMaxRow && m_nFirstRow + k < rows; ++k) {
        const int r = m_nFirstRow + k;
        const int top = m_ptList.y + k * m_nRowHeight;
        if (r == m_nSelected) {
            const RECT rc { m_ptList.x, top, m_rcScrollBar.right, top + m_nRowHeight };
            FillRect(hdc, &rc, m_hbrHighlight);
        }
        CentredText(hdc, m_rows[r].szLabel, m_ptList.x, top, m_nFirstColWidth, m_nRowHeight);
        for (int s = 0; s < seats; ++s) {
            CString score;
            score.Format("%d", m_rows[r].anScore[s]);
            CentredText(hdc, score, m_ptList.x + m_nFirstColWidth + s * m_nColWidth, top, m_nColWidth, m_nRowHeight);
        }
    }
    // The names stand above the list and do not depend on m_nFirstRow, so they stay put while the
    // rows scroll.
    for (int s = 0; s < seats; ++s)
        CentredText(hdc, GetPlayerName(s, TRUE), m_ptList.x + m_nFirstColWidth + s * m_nColWidth,
            m_ptList.y - m_nRowHeight, m_nColWidth, m_nRowHeight);
    // The theme's font must not remain selected in the buffer's DC, which lives on after this
    // call.
    SelectObject(hdc, oldFont);

    if (m_nSelected < 0 || m_nSelected >= rows)
        DrawDefault(hdc);
    else
        DrawHand(hdc, m_rows[m_nSelected]);
}

void CScoreWnd::DrawDefault(HDC hdc)
{
    // Reached only by way of Redraw, which has already checked that a theme exists.
    m_nSprites = 0;
    CThemeManager* pTheme = TableTheme();
    HBITMAP hbm = pTheme->GetBitmap("ScoreDefault.bmp");
    int cx = 0, cy = 0;
    if (hbm && GetBitmapSize(hbm, &cx, &cy))
        pTheme->DrawBitmap(hdc, m_ptDefault.x + kDefaultOffset, m_ptDefault.y, cx, cy, hbm, 0, 0, SRCCOPY);
}

void CScoreWnd::DrawHand(HDC hdc, const ScoreRow& row)
{
    // True for the totals row and for hands added without an evaluation.
    if (row.eval.fanTotal == 0 && row.eval.winTileCode == 0) {
        DrawDefault(hdc);
        return;
    }
    CThemeManager* pTheme = TableTheme();
    const TileMetrics& m = pTheme->GetTileMetrics(HAND_LAYOUT_ROW);
    HandTilePlace places[kMaxSprites];
    BOOL cut = FALSE;
    const int n = LayOutHand(row.eval, m_ptTile, m.nBodyWidth, m.nSpacing, places, kMaxSprites, &cut);
    // Redraw runs at every new selection and scroll step, so the message is logged once per window
    // to keep the log short.
    if (cut && !m_bCutLogged) {
        m_bCutLogged = TRUE;
        theLog.Printf("【CScoreWnd::DrawHand】a row's hand does not fit its counts: %d tiles drawn", n);
    }
    m_nSprites = 0;
    for (int i = 0; i < n && m_apSprite[i]; ++i) {
        CMahjongClientTile* t = m_apSprite[i];
        // The tile still carries the state of the hand drawn before, so it is reset before the new
        // values are set.
        t->Reset();
        t->SetCode(places[i].nCode);
        // Wild tiles are marked as they were in that hand.
        t->m_nWildOverride = row.nWildCode ? row.nWildCode : kNoWild;
        t->SetImageRow(places[i].nRow);
        t->SetPos(places[i].x, places[i].y);
        m_nSprites = i + 1;
    }
    for (int i = 0; i < m_nSprites; ++i)
        m_apSprite[i]->Paint(hdc);
}

void CScoreWnd::OnPaint()
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a buffer. They validate the update region;
    // otherwise Windows would keep sending WM_PAINT.
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC()) {
        // The button and the bar paint themselves, so their areas are cut out of the copy, which
        // would otherwise overwrite them and make them flicker.
        m_btnClose.ExcludeFromParentClip(CDC::FromHandle(hdc));
        if (m_pScrollBar && m_pScrollBar->IsWindowVisible())
            ExcludeClipRect(hdc, m_rcScrollBar.left, m_rcScrollBar.top, m_rcScrollBar.right, m_rcScrollBar.bottom);
        BitBlt(hdc, 0, 0, m_rcWnd.right - m_rcWnd.left, m_rcWnd.bottom - m_rcWnd.top, m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, because OnPaint covers it and a separate erase would flicker.
BOOL CScoreWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CScoreWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    int r = HitCell(point);
    if (r != -1) {
        // Turns the page offset into a row index: offset 2 with first row 3 selects row 5. A click
        // outside the grid or below the last row clears the selection, which brings back the
        // default picture.
        r += m_nFirstRow;
        if (r >= static_cast<int>(m_rows.size()))
            r = -1;
    }
    if (r != m_nSelected) {
        m_nSelected = r;
        Redraw();
        Invalidate(FALSE);
    }
    CWnd::OnLButtonDown(nFlags, point);
}

LRESULT CScoreWnd::OnNcHitTest(CPoint point)
{
    POINT pt = point;
    ::ScreenToClient(m_hWnd, &pt);
    // The popup has no title bar, so whatever lies outside the names and the rows answers as a
    // caption and lets the user drag the window. Inside the grid the normal answer lets clicks
    // reach OnLButtonDown.
    const RECT grid { m_ptList.x, m_ptList.y - m_nRowHeight, m_rcScrollBar.right,
        m_ptList.y + m_nRowHeight * m_nMaxRow };
    if (PtInRect(&grid, pt))
        return CWnd::OnNcHitTest(point);
    return HTCAPTION;
}

void CScoreWnd::OnClose()
{
    // A close request here is passed to the frame. The base handler is not called, so this window
    // is not destroyed by it.
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->PostMessage(WM_CLOSE);
}

// The rows survive hiding, and AddHandRow goes on collecting hands for the next time the window is
// shown.
void CScoreWnd::OnBtnClose() { ShowWindow(SW_HIDE); }

LRESULT CScoreWnd::OnScrollPos(WPARAM wParam, LPARAM)
{
    // The bar has already clamped this value and moved its own thumb, so it is not told again.
    m_nFirstRow = static_cast<int>(wParam);
    Redraw();
    Invalidate(FALSE);
    return 0;
}

LRESULT CScoreWnd::OnGetToolTipText(WPARAM, LPARAM lParam)
{
    auto* tool = reinterpret_cast<ToolTipEntry*>(lParam);
    if (!tool || tool->id < 0 || tool->id >= SeatCount() || m_rows.empty())
        return 0;
    // The text is built at each request and so shows the current total. The temporary CString
    // lives until the whole statement ends, which keeps the pointer valid during the formatting.
    tool->text = FormatStringId(
        IDS_TOTAL_TIP, "sd", static_cast<LPCSTR>(GetPlayerName(tool->id, FALSE)), m_rows.back().anScore[tool->id]);
    return 0;
}

void CScoreWnd::ApplyTheme()
{
    CThemeManager* pTheme = TableTheme();
    // Before creation there is nothing to update, as OnCreate reads the layout itself.
    if (!m_hWnd || !pTheme)
        return;
    ReadLayout();
    m_btnClose.SetBitmap(pTheme->GetBitmap("OKBtn.bmp"), 4, 0, 250);
    Redraw();
    Invalidate(FALSE);
}

// ---- The set's members for GAMEWND_SCORE ----------------------------------------------------------

CWnd* CGameWindowSet::CreateScore(CMainFrame* pFrame) { return Make<CScoreWnd>(pFrame); }

void CGameWindowSet::AddHandRow(CWnd* pScore, int nHand, const int* anScoreChange, const EvalResult* pEval)
{
    // The cast gives null for a null pointer or another kind of window, and the call is then
    // ignored.
    if (auto* wnd = dynamic_cast<CScoreWnd*>(pScore))
        wnd->AddHandRow(nHand, anScoreChange, pEval);
}

void CGameWindowSet::ShowScoreAtLayout(CWnd* pScore)
{
    if (auto* wnd = dynamic_cast<CScoreWnd*>(pScore))
        wnd->ShowAtLayout();
}
