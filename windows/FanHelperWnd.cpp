/*
 * Works out what the player's own hand would score: it copies melds, hand and flowers from the
 * table, lets the user swap tiles, lay or dissolve melds and tick ways of winning, then has the
 * table's judge evaluate the result. The model (hand, melds, kind counts) and the picture are
 * separate: handlers change the model, redraw into the back buffer and invalidate, and painting
 * only copies that buffer. The background wipes the whole buffer, so it is drawn first and the
 * hand and texts after it. The last hand tile is the winning tile, with its own place on screen
 * and in the data given to the judge.
 */
#include "windows/FanHelperWnd.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "host/user/menu.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"
#include "table/AnimationMgr.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MainFrame.h"
#include "table/ModalRun.h"
#include "table/PtInRectIncl.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"
#include "windows/SkinScrollBar.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kSection[] = "FanHelper";
constexpr COLORREF kKeyColour = RGB(255, 0, 255);
constexpr int kHandWidth = 285;
constexpr int kHandHeight = 32;
constexpr int kFaceHeight = 23;
// Row pitch in the picture of tile faces. It is one more than kFaceHeight, so the last pixel row
// of each cell is not drawn.
constexpr int kCellHeight = 24;
constexpr int kEdgeHeight = 9;
constexpr int kOptionSize = 10;

// The option boxes in the order of the option flags, their WinFlags bits and the boxes a click
// on each clears.
struct OptionDef {
    // Unused places in anClears hold 0; OnOption skips an id that OptionIndex does not find.
    UINT nId;
    int nFlag;
    UINT anClears[3];
};
// An entry's place here is its index in m_anOption, but not in m_abtnOption, whose boxes are
// numbered by id from IDC_SELF_DRAWN. Go through OptionIndex to get from an id to a flag. Every
// exclusion is entered on both sides, for example self-drawn clears kong draw and kong draw clears
// self-drawn; a new one needs both entries too, or the result would depend on the order of the
// clicks.
const OptionDef kOptionDefs[CFanHelperWnd::kOptions] = {
    { CFanHelperWnd::IDC_KONG_DRAW, WIN_OWN_KONG, { CFanHelperWnd::IDC_SELF_DRAWN, CFanHelperWnd::IDC_ROB_KONG, 0 } },
    { CFanHelperWnd::IDC_LAST_OF_KIND, WIN_LAST_OF_KIND, { CFanHelperWnd::IDC_ROB_KONG, 0, 0 } },
    { CFanHelperWnd::IDC_SELF_DRAWN, WIN_SELF_DRAWN,
        { CFanHelperWnd::IDC_LAST_OF_WALL, CFanHelperWnd::IDC_KONG_DRAW, CFanHelperWnd::IDC_ROB_KONG } },
    { CFanHelperWnd::IDC_LAST_OF_WALL, WIN_WALL_EXHAUSTED, { CFanHelperWnd::IDC_SELF_DRAWN, 0, 0 } },
    { CFanHelperWnd::IDC_ROB_KONG, WIN_ROB_KONG,
        { CFanHelperWnd::IDC_SELF_DRAWN, CFanHelperWnd::IDC_LAST_OF_KIND, CFanHelperWnd::IDC_KONG_DRAW } },
};

int OptionIndex(UINT nId)
{
    for (int i = 0; i < CFanHelperWnd::kOptions; ++i)
        if (kOptionDefs[i].nId == nId)
            return i;
    return -1;
}

TileInfo TileOf(const CMahJongTile* t) { return TileInfo { t->m_nCode, t->m_nType, t->m_nRank }; }
// A tile code holds the type in bits 8 to 11, the rank in bits 4 to 7 and the copy number in the
// low four bits: 0x123 is type 1, rank 2, copy 3. Code 0 gives the empty tile, which also reads as
// type 0, rank 0.
TileInfo TileOfCode(int nCode) { return TileInfo { nCode, (nCode >> 8) & 0xF, (nCode >> 4) & 0xF }; }
// The copy number is ignored. An empty tile compares equal to type 0, rank 0, so callers that may
// meet one must test its code as well.
BOOL SameKind(const TileInfo& a, const TileInfo& b) { return a.type == b.type && a.rank == b.rank; }
int SortKey(const TileInfo& t) { return t.type * 16 + t.rank; }

void DrawLine(HDC hdc, LPCSTR pszText, RECT rc, UINT nFormat, COLORREF crText)
{
    ::SetTextColor(hdc, crText);
    ::DrawText(hdc, pszText, -1, &rc, nFormat | DT_NOPREFIX);
}

} // namespace

// The four meld commands of the context menu have no entry here; OnCommand takes them before the
// map is searched.
BEGIN_MESSAGE_MAP(CFanHelperWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_RBUTTONUP()
ON_WM_DESTROY()
ON_WM_WINDOWPOSCHANGED()
ON_COMMAND(IDC_CALCULATE, Calculate)
ON_COMMAND(IDC_RESET, OnBtnReset)
ON_COMMAND(IDC_CLOSE, OnBtnClose)
ON_COMMAND_RANGE(IDC_SELF_DRAWN, IDC_ROB_KONG, OnOptionCommand)
ON_COMMAND(IDC_CLEAR, OnBtnClearResult)
ON_WM_NCHITTEST()
ON_WM_CLOSE()
ON_MESSAGE(WM_SKINSCROLL_POS, OnScrollPos)
END_MESSAGE_MAP()

CFanHelperWnd::CFanHelperWnd(CMainFrame* pFrame)
    : m_pFrame(pFrame)
{
}

// The window is destroyed here, while the object is still a CFanHelperWnd, so that OnDestroy still
// runs through this class's message map. The delete afterwards finds a null pointer in that case
// and matters when there was no window to destroy.
CFanHelperWnd::~CFanHelperWnd()
{
    if (m_hWnd)
        DestroyWindow();
    delete m_pScrollBar;
    m_pScrollBar = nullptr;
    m_back.Release();
}

// The popup starts with no size and hidden; OnCreate sizes it from the theme and ShowAtLayout
// places it.
BOOL CFanHelperWnd::Create()
{
    if (!m_pFrame || !m_pFrame->m_hWnd)
        return FALSE;
    return CreateEx(0, AfxRegisterWndClass(CS_SAVEBITS), "FanHelper", WS_POPUP, 0, 0, 0, 0, m_pFrame->m_hWnd, nullptr);
}

CThemeManager* CFanHelperWnd::Theme() const { return TableTheme(); }

// Each return of -1 makes the creation fail, and with it Create. The back buffer and the controls
// have to exist before the closing OnBtnReset, which draws into the buffer and sets the state of
// the reset button.
int CFanHelperWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CFanHelperWnd::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    CThemeManager* pTheme = Theme();
    if (!pTheme)
        return -1;
    // The key colour in the picture gives the popup its outline. With no picture the window stays
    // a plain rectangle.
    if (HBITMAP hbm = pTheme->GetBitmap("FanHelperWnd.bmp"))
        pTheme->SetWindowRgnFromBitmap(m_hWnd, hbm, kRegionBand, kKeyColour);
    const RECT rc = pTheme->Rect(kSection, "rcWnd");
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (m_back.Create(cx, cy) != CBackBuffer::OK) {
        theLog.Printf("【CFanHelperWnd::OnCreate】CreateCompatibleBitmap(%d,%d) Error!", cx, cy);
        return -1;
    }
    // Same size as the back buffer, because OnPaint copies the client area one to one.
    SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CSkinButton* buttons[] = { &m_btnCalculate, &m_btnReset, &m_btnClose, &m_btnClear };
    const UINT ids[] = { IDC_CALCULATE, IDC_RESET, IDC_CLOSE, IDC_CLEAR };
    for (int i = 0; i < 4; ++i)
        buttons[i]->Create("", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, ids[i]);
    for (int i = 0; i < kOptions; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "ptWinStyle%d", i);
        const POINT pt = pTheme->Point(kSection, key);
        // The ids must run without a gap from IDC_SELF_DRAWN to IDC_ROB_KONG, the range the
        // message map hands to OnOptionCommand. BS_CHECKBOX does not tick itself on a click, so
        // OnOption has to set the mark.
        m_abtnOption[i].Create("", BS_CHECKBOX | WS_CHILD | WS_VISIBLE,
            CRect(pt.x, pt.y, pt.x + kOptionSize, pt.y + kOptionSize), this, IDC_SELF_DRAWN + i);
    }
    SkinButtons(pTheme);
    m_pScrollBar = new CSkinScrollBar(TRUE);
    if (!m_pScrollBar->Create(this, pTheme->Rect(kSection, "rcScrollBar"), IDC_SCROLLBAR)) {
        theLog.Printf("【CFanHelperWnd::OnCreate】create the scroll bar failed");
        return -1;
    }
    m_pScrollBar->ShowWindow(SW_HIDE);
    PlaceHandRects();
    OnBtnReset();
    return 0;
}

// Used at creation and again at each change of theme, so it only sets pictures and places on
// buttons that already exist.
void CFanHelperWnd::SkinButtons(CThemeManager* pTheme)
{
    // The reset button's picture has five frames where the others have four. Frame 1 is the second
    // blink picture of the first state, so the remaining states start at 2, 3 and 4.
    static const int kFirst[4] = { 0, 2, 3, 4 }, kOne[4] = { 1, 1, 1, 1 };
    CSkinButton* buttons[] = { &m_btnCalculate, &m_btnReset, &m_btnClose, &m_btnClear };
    for (int i = 0; i < 4; ++i) {
        if (!buttons[i]->m_hWnd)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "FanHelperBtn%d.bmp", i);
        POINT pt;
        if (i < 3) {
            char key[32];
            std::snprintf(key, sizeof key, "ptBtn%d", i);
            pt = pTheme->Point(kSection, key);
        } else {
            const RECT rc = pTheme->Rect(kSection, "rcBtn3");
            pt = { rc.left, rc.top };
        }
        if (i == 1) {
            buttons[i]->SetBitmap(pTheme->GetBitmap(name), 5, 0, 500);
            buttons[i]->SetStateFrames(kFirst, kOne);
        } else {
            buttons[i]->SetBitmap(pTheme->GetBitmap(name), 4, 0, 250);
        }
        buttons[i]->SetWindowPos(nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        buttons[i]->ShowWindow(SW_SHOW);
    }
    // SetStateFrames above has put the reset button back to one frame per state; a blink that was
    // running is restored from the stored flag.
    SetResetBlink(m_bResetBlink);
}

// The pointer is cleared after the delete because the destructor deletes it too, and because other
// methods take a null scroll bar to mean there is none.
void CFanHelperWnd::OnDestroy()
{
    m_back.Release();
    if (m_pScrollBar) {
        if (m_pScrollBar->m_hWnd)
            m_pScrollBar->DestroyWindow();
        delete m_pScrollBar;
        m_pScrollBar = nullptr;
    }
    CWnd::OnDestroy();
}

// The base class is deliberately not called: Windows sends WM_SIZE and WM_MOVE from the default
// handling of this message, so this window receives neither of them.
void CFanHelperWnd::OnWindowPosChanged(WINDOWPOS*) { }

// Closing the panel, with Alt+F4 for instance, is passed on as a request to close the main frame.
// The base class is not called, so the panel itself is not destroyed here.
void CFanHelperWnd::OnClose()
{
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->PostMessage(WM_CLOSE);
}

// Everything outside the hand strip counts as a caption, so the user can drag the popup by its
// background. Only points inside m_rcHand stay client area and reach OnLButtonDown and
// OnContextMenu as client clicks, so that rectangle must also cover the laid melds.
LRESULT CFanHelperWnd::OnNcHitTest(CPoint point)
{
    CPoint pt = point;
    ScreenToClient(&pt);
    if (PtInRectIncl(pt.x, pt.y, m_rcHand))
        return CWnd::OnNcHitTest(point);
    return HTCAPTION;
}

// Nothing is erased, since OnPaint covers the area from the buffer; erasing first would flicker.
BOOL CFanHelperWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CFanHelperWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    // The popup is created without WS_CLIPCHILDREN, so the copy would paint over the child
    // controls unless they are cut out of the clip region first.
    if (hdc && m_back.GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        for (CSkinButton* b : { &m_btnCalculate, &m_btnReset, &m_btnClose, &m_btnClear })
            b->ExcludeFromParentClip(dc);
        // Hidden controls must not be cut out: the place of a hidden scroll bar would otherwise
        // never be repainted and would keep its old pixels.
        auto exclude = [&](CWnd* w) {
            if (!w || !w->m_hWnd || !w->IsWindowVisible())
                return;
            CRect rc;
            w->GetWindowRect(&rc);
            ScreenToClient(&rc);
            ::ExcludeClipRect(hdc, rc.left, rc.top, rc.right, rc.bottom);
        };
        exclude(m_pScrollBar);
        for (CButton& b : m_abtnOption)
            exclude(&b);
        CRect client;
        GetClientRect(&client);
        ::BitBlt(hdc, 0, 0, client.Width(), client.Height(), m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// ---- Showing, the own hand and the buttons --------------------------------------------------------

void CFanHelperWnd::ShowAtLayout(int nShowCmd)
{
    // A panel already on screen is left alone, so a second call does not throw away the changes
    // the user has made to the hand.
    if (!m_hWnd || !m_pFrame || !m_pFrame->m_hWnd || !m_pFrame->IsWindowVisible() || IsWindowVisible())
        return;
    CThemeManager* pTheme = Theme();
    if (!pTheme)
        return;
    // The theme gives the place relative to the frame's client area; the popup needs screen
    // coordinates.
    RECT rc = pTheme->Rect(kSection, "rcWnd");
    m_pFrame->ClientToScreen(&rc);
    SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(nShowCmd);
    // Only SW_SHOW takes a fresh copy of the table's hand; another show command keeps the model as
    // it was.
    if (nShowCmd == SW_SHOW)
        OnBtnReset();
}

// The background comes first because it wipes the buffer; ResetHand then draws the hand and
// DrawHint the text. The ticked options are not touched by a reset.
void CFanHelperWnd::OnBtnReset()
{
    SetResetBlink(FALSE);
    DrawBackground();
    ResetHand();
    DrawHint();
}

// The window is only hidden and keeps its model. The frame's button is shown again so that the
// user has a way back.
void CFanHelperWnd::OnBtnClose()
{
    ShowWindow(SW_HIDE);
    if (m_pFrame)
        m_pFrame->ShowFanHelperButton(SW_SHOW);
}

void CFanHelperWnd::EnableReset(BOOL bEnable)
{
    if (m_btnReset.m_hWnd)
        m_btnReset.EnableWindow(bEnable);
}

// The flag is stored even without a button, and SkinButtons applies it later. While blinking, the
// first state plays frames 0 and 1; the other states keep one frame each.
void CFanHelperWnd::SetResetBlink(BOOL bBlink)
{
    m_bResetBlink = bBlink ? 1 : 0;
    if (!m_btnReset.m_hWnd)
        return;
    const int first[4] = { 0, 2, 3, 4 }, count[4] = { bBlink ? 2 : 1, 1, 1, 1 };
    m_btnReset.SetStateFrames(first, count);
    m_btnReset.Invalidate(FALSE);
}

// The hand being edited survives a change of theme. PlaceHandRects goes back to the layout without
// melds, so the shift for all melds has to be applied again after it.
void CFanHelperWnd::ApplyTheme()
{
    CThemeManager* pTheme = Theme();
    if (!pTheme || !m_hWnd)
        return;
    if (HBITMAP hbm = pTheme->GetBitmap("FanHelperWnd.bmp"))
        pTheme->SetWindowRgnFromBitmap(m_hWnd, hbm, kRegionBand, kKeyColour);
    SkinButtons(pTheme);
    PlaceHandRects();
    MoveHandRects(m_nMeldCount);
    DrawBackground();
    DrawHand(m_back.GetDC(), m_rcHand.left, m_rcHand.top);
    Invalidate(FALSE);
}

// Gives the rectangles for a hand with no melds. Whoever calls this with melds laid must follow it
// with MoveHandRects(m_nMeldCount).
void CFanHelperWnd::PlaceHandRects()
{
    CThemeManager* pTheme = Theme();
    const POINT pt = pTheme ? pTheme->Point(kSection, "ptFirstTile") : POINT {};
    m_rcHand = { pt.x, pt.y, pt.x + kHandWidth, pt.y + kHandHeight };
    m_rcHandTiles = m_rcHand;
}

// Adds to the present rectangles, so nMelds is the number of melds added since the last call, not
// the total. Two new melds move the left edge of the standing tiles by 2 * kMeldWidth and the
// right edges by 6 pixels, matching the 3 pixels per meld by which DrawHand moves the last tile.
void CFanHelperWnd::MoveHandRects(int nMelds)
{
    m_rcHandTiles.left += kMeldWidth * nMelds;
    m_rcHandTiles.right += 3 * nMelds;
    m_rcHand.right += 3 * nMelds;
}

// Everything is cleared before the copy, so without an own player the panel ends up with an empty
// hand instead of the previous one.
void CFanHelperWnd::ResetHand()
{
    std::fill(std::begin(m_anKindCount), std::end(m_anKindCount), 0);
    for (MeldInfo& m : m_aMelds)
        m = MeldInfo {};
    for (TileInfo& t : m_aHand)
        t = TileInfo {};
    for (TileInfo& t : m_aFlowers)
        t = TileInfo {};
    m_anSelect[0] = m_anSelect[1] = m_anSelect[2] = 0;
    m_vFanLines.clear();
    if (m_pScrollBar && m_pScrollBar->m_hWnd)
        m_pScrollBar->ShowWindow(SW_HIDE);
    m_nMeldCount = 0;
    m_nHandCount = 0;
    m_nFlowerCount = 0;
    m_nUncountedCode = 0;
    m_bMeldBuilt = FALSE;
    PlaceHandRects();

    CMahJongPlayer* own = m_pFrame ? m_pFrame->GetOwnPlayer() : nullptr;
    CMahJongObj* game = m_pFrame ? m_pFrame->GetGameBase() : nullptr;
    if (own) {
        // The player is locked while its tiles are copied. The counts are clamped to the smaller
        // of the two array sizes, so neither the source nor the target is overrun.
        own->Lock();
        const int melds = std::clamp(own->m_nMeldCount, 0, std::min<int>(kMeldMax, PLAYER_MAX_MELDS));
        for (int i = 0; i < melds; ++i) {
            MeldInfo& m = m_aMelds[m_nMeldCount];
            m.type = own->m_anMeldType[i];
            const int tiles = m.type == MELD_EXPOSED_KONG || m.type == MELD_CONCEALED_KONG ? 4 : 3;
            for (int j = 0; j < tiles; ++j)
                if (const CMahJongTile* t = own->m_apMeld[i][j]) {
                    // A null pointer in a meld leaves an empty tile in that place, and it adds
                    // nothing to the kind counts.
                    m.tiles[j] = TileOf(t);
                    RaiseKind(t->m_nType, t->m_nRank);
                }
            ++m_nMeldCount;
        }
        const int hand = std::clamp(own->m_nHandCount, 0, std::min<int>(kHandMax, PLAYER_MAX_HAND));
        for (int i = 0; i < hand; ++i)
            if (const CMahJongTile* t = own->m_apHand[i]) {
                // Missing tiles are skipped and the count follows, so the hand has no gaps.
                // Flowers stay in the hand but are not counted as a kind.
                m_aHand[m_nHandCount++] = TileOf(t);
                if (!t->IsFlower())
                    RaiseKind(t->m_nType, t->m_nRank);
            }
        const int flowers = std::clamp(own->m_nFlowerCount, 0, std::min<int>(kFlowerMax, PLAYER_MAX_FLOWERS));
        for (int i = 0; i < flowers; ++i)
            if (const CMahJongTile* t = own->m_apFlower[i])
                m_aFlowers[m_nFlowerCount++] = TileOfCode(t->m_nCode);
        // Same layout as a tile code, with the wind as rank and copy 1: wind 2 gives 2 * 16 + 1 =
        // 33, or 0x21.
        m_nSeatWind = own->m_nWind * 16 + 1;
        own->Unlock();
    }
    MoveHandRects(m_nMeldCount);
    // A hand short of its winning tile gets the wild tile (none: an empty tile to pick).
    if (m_nHandCount > 0 && m_nHandCount % 3 != 2 && m_nHandCount < kHandMax) {
        // A complete hand leaves 2 when divided by 3, with or without melds, as each meld takes
        // three tiles: 14 tiles or 11 beside one meld are complete, while 13 or 10 leave 1 and get
        // a tile here.
        const int wild = game && game->m_nWildCode != WILD_NONE ? game->m_nWildCode : 0;
        m_aHand[m_nHandCount++] = TileOfCode(wild);
        // The added tile does not go through RaiseKind, so its code is remembered and ReplaceTile
        // will not lower a count for it. With no wild tile this is 0, meaning nothing to remember.
        m_nUncountedCode = wild;
    }
    m_nRoundWind = (game ? game->m_nPrevailingWind : 0) * 16 + 1;
    DrawHand(m_back.GetDC(), m_rcHand.left, m_rcHand.top);
    if (m_hWnd)
        Invalidate(FALSE);
}

// ---- The hand model --------------------------------------------------------------------------------

int CFanHelperWnd::KindIndex(int nType, int nRank)
{
    // Three suits of nine take 0 to 26, type 3 takes 27 to 30 and type 4 takes 31 to 33; type 1,
    // rank 4 gives 13. Anything else, flowers included, gives -1, which the counting methods
    // ignore.
    if (nType >= 0 && nType <= 2 && nRank >= 0 && nRank <= 8)
        return nType * 9 + nRank;
    if (nType == 3 && nRank >= 0 && nRank <= 3)
        return 27 + nRank;
    if (nType == 4 && nRank >= 0 && nRank <= 2)
        return 31 + nRank;
    return -1;
}

BOOL CFanHelperWnd::IsWildKind(const TileInfo& t) const
{
    const CMahJongObj* game = m_pFrame ? m_pFrame->GetGameBase() : nullptr;
    const int wild = game ? game->m_nWildCode : 0;
    // The mask drops the copy number, so all copies of the wild kind match: type 1, rank 2 gives
    // 18 << 4 = 0x120, equal to 0x123 & 0xFF0. An empty tile never counts as wild.
    return t.code != 0 && wild != 0 && wild != WILD_NONE && ((t.type * 16 + t.rank) << 4) == (wild & 0xFF0);
}

int CFanHelperWnd::GetKindCount(int nType, int nRank) const
{
    const int k = KindIndex(nType, nRank);
    return k >= 0 ? m_anKindCount[k] : 0;
}

// Counts are held between 0 and 4 here and in LowerKind. They cover hand and melds together, so a
// tile moving from one to the other must not change them.
void CFanHelperWnd::RaiseKind(int nType, int nRank)
{
    const int k = KindIndex(nType, nRank);
    if (k >= 0 && m_anKindCount[k] < 4)
        ++m_anKindCount[k];
}

void CFanHelperWnd::LowerKind(int nType, int nRank)
{
    const int k = KindIndex(nType, nRank);
    if (k >= 0 && m_anKindCount[k] > 0)
        --m_anKindCount[k];
}

// A selection sort by type and rank, then the wild tiles are brought to the front. Indices into
// the hand taken before the call may no longer fit.
void CFanHelperWnd::SortTiles(TileInfo* pTiles, int n) const
{
    for (int i = 0; i < n - 1; ++i) {
        int least = i;
        for (int j = i + 1; j < n; ++j)
            if (SortKey(pTiles[j]) < SortKey(pTiles[least]))
                least = j;
        std::swap(pTiles[i], pTiles[least]);
    }
    for (int i = 0, front = 0; i < n; ++i)
        if (IsWildKind(pTiles[i])) {
            // The rotation moves tile i to the front and shifts those before it by one, keeping
            // their order: A, B, wild becomes wild, A, B.
            std::rotate(pTiles + front, pTiles + i, pTiles + i + 1);
            ++front;
        }
}

// The last tile stands apart from the row, so any point right of the row, the gap included,
// belongs to it. With 14 tiles, 13 stand in the row and anything beyond them gives index 13.
int CFanHelperWnd::HitHandTile(int x) const
{
    if (m_nHandCount <= 0)
        return -1;
    if (x > m_rcHandTiles.left + kTileWidth * (m_nHandCount - 1))
        return m_nHandCount - 1;
    return std::clamp((x - m_rcHandTiles.left) / kTileWidth, 0, m_nHandCount - 1);
}

// Not limited to the melds present; DissolveMeld refuses an index out of range.
int CFanHelperWnd::HitMeld(int x) const { return (x - m_rcHand.left) / kMeldWidth; }

// Gives the lowest copy number from 1 to 4 that neither hand nor melds hold: with copies 1 and 3
// present it is 2, and with all four it is 0. pExcept is compared by address, so it must point
// into the hand itself; that tile's copy then counts as free.
int CFanHelperWnd::FreeCopy(int nType, int nRank, const TileInfo* pExcept) const
{
    BOOL held[5] = {};
    auto note = [&](const TileInfo& t) {
        const int copy = t.code & 0xF;
        if (&t != pExcept && t.code != 0 && t.type == nType && t.rank == nRank && copy >= 1 && copy <= 4)
            held[copy] = TRUE;
    };
    for (int i = 0; i < m_nHandCount; ++i)
        note(m_aHand[i]);
    for (int i = 0; i < m_nMeldCount; ++i)
        for (const TileInfo& t : m_aMelds[i].tiles)
            note(t);
    for (int c = 1; c <= 4; ++c)
        if (!held[c])
            return c;
    return 0;
}

// FALSE with *pFifth set means four of the kind are already there; FALSE alone means a bad index
// or a kind that is not counted, such as a flower. The hand is unchanged in both cases.
BOOL CFanHelperWnd::ReplaceTile(int nIndex, const PickedTile& picked, BOOL* pFifth)
{
    if (pFifth)
        *pFifth = FALSE;
    if (nIndex < 0 || nIndex >= m_nHandCount || KindIndex(picked.nType, picked.nRank) < 0)
        return FALSE;
    TileInfo& t = m_aHand[nIndex];
    const int copy = FreeCopy(picked.nType, picked.nRank, &t);
    if (GetKindCount(picked.nType, picked.nRank) >= 4 || copy == 0) {
        if (pFifth)
            *pFifth = TRUE;
        return FALSE;
    }
    // The tile ResetHand added was never counted, so there is no count to lower. Once it has been
    // replaced the new tile is counted like the others, so the mark is cleared.
    const BOOL uncounted = m_nUncountedCode != 0 && t.code == m_nUncountedCode;
    if (uncounted)
        m_nUncountedCode = 0;
    else if (t.code != 0 && !IsFlowerTile(t))
        LowerKind(t.type, t.rank);
    t = TileInfo { picked.nType << 8 | picked.nRank << 4 | copy, picked.nType, picked.nRank };
    RaiseKind(picked.nType, picked.nRank);
    // The winning tile is left out of the sort and keeps the last place. After this call t may
    // refer to a different tile.
    SortTiles(m_aHand, m_nHandCount - 1);
    return TRUE;
}

// Tells which melds can start at this tile and, as a side effect, stores the places of the tiles
// in m_anSelect for BuildMeld. The tile is taken as the leftmost of its meld, so at least two more
// must follow it.
UINT CFanHelperWnd::MenuItemsFor(int nIndex)
{
    m_anSelect[0] = nIndex;
    m_anSelect[1] = m_anSelect[2] = -1;
    if (nIndex < 0 || nIndex > m_nHandCount - 3 || !IsHandTile(m_aHand[nIndex]))
        return 0;
    const TileInfo& t = m_aHand[nIndex];
    const BOOL wild = IsWildKind(t);
    UINT items = 0;
    // The hand is sorted, so equal tiles are neighbours. The codes are tested because two empty
    // tiles would otherwise pass as type 0, rank 0.
    if (SameKind(t, m_aHand[nIndex + 1]) && SameKind(t, m_aHand[nIndex + 2]) && m_aHand[nIndex + 1].code
        && m_aHand[nIndex + 2].code) {
        if (!wild)
            items |= MENU_PUNG;
        // Three tiles are enough to offer a kong, since BuildMeld adds the fourth. A count of 4
        // means that fourth tile already stands elsewhere in the hand or in a meld.
        if (GetKindCount(t.type, t.rank) < 4) {
            if (!wild)
                items |= MENU_KONG;
            items |= MENU_CONCEALED_KONG;
        }
    }
    // Chows are runs of a numbered suit: the last partners of the same-suit run are taken.
    if (t.type <= 2) {
        // For ranks 2, 3, 3, 4 starting at the first, the second 3 (index 2) and the 4 (index 3)
        // are stored, as later matches overwrite earlier ones.
        for (int j = nIndex + 1; j < m_nHandCount && m_aHand[j].type == t.type; ++j) {
            if (!IsHandTile(m_aHand[j]))
                continue;
            if (m_aHand[j].rank == t.rank + 1)
                m_anSelect[1] = j;
            else if (m_aHand[j].rank == t.rank + 2)
                m_anSelect[2] = j;
        }
        if (m_anSelect[1] >= 0 && m_anSelect[2] >= 0 && !wild)
            items |= MENU_CHOW;
    }
    return items;
}

// The remaining tiles close up in their old order and the freed places are emptied. Kind counts
// are left alone, because the removed tiles live on in a meld.
void CFanHelperWnd::RemoveHandTiles(const int* anIndex, int n)
{
    int kept = 0;
    for (int i = 0; i < m_nHandCount; ++i) {
        if (std::find(anIndex, anIndex + n, i) != anIndex + n)
            continue;
        m_aHand[kept++] = m_aHand[i];
    }
    for (int i = kept; i < m_nHandCount; ++i)
        m_aHand[i] = TileInfo {};
    m_nHandCount = kept;
}

BOOL CFanHelperWnd::BuildMeld(UINT nCommand)
{
    const int i = m_anSelect[0];
    // The menu's answer is not relied on: the choice arrives later as a command, so the possible
    // melds are worked out again from the hand as it is now, which also refreshes the partners in
    // m_anSelect.
    const UINT items = MenuItemsFor(i);
    static const struct {
        UINT nCommand;
        UINT nItem;
        int nType;
    } kMelds[] = { { ID_FANHELPER_CHOW, MENU_CHOW, MELD_CHOW }, { ID_FANHELPER_PUNG, MENU_PUNG, MELD_PUNG },
        { ID_FANHELPER_KONG, MENU_KONG, MELD_EXPOSED_KONG },
        { ID_FANHELPER_CONCEALED_KONG, MENU_CONCEALED_KONG, MELD_CONCEALED_KONG } };
    const auto* kind
        = std::find_if(std::begin(kMelds), std::end(kMelds), [&](const auto& k) { return k.nCommand == nCommand; });
    if (kind == std::end(kMelds) || !(items & kind->nItem) || m_nMeldCount >= kMeldMax)
        return FALSE;
    MeldInfo m {};
    m.type = kind->nType;
    // A chow takes the partners found by MenuItemsFor, which need not be neighbours; the other
    // melds take three tiles in a row.
    const int taken[3]
        = { i, kind->nType == MELD_CHOW ? m_anSelect[1] : i + 1, kind->nType == MELD_CHOW ? m_anSelect[2] : i + 2 };
    for (int j = 0; j < 3; ++j)
        m.tiles[j] = m_aHand[taken[j]];
    if (m.type == MELD_EXPOSED_KONG || m.type == MELD_CONCEALED_KONG) {
        const TileInfo& third = m.tiles[2];
        // The fourth tile is not in the hand and is made up with a free copy number. This check
        // comes before any change, so a refusal leaves hand and melds as they were.
        const int copy = FreeCopy(third.type, third.rank, nullptr);
        if (copy == 0)
            return FALSE;
        m.tiles[3] = TileInfo { third.type << 8 | third.rank << 4 | copy, third.type, third.rank };
        // Only the added tile raises the count; the other three were counted while in the hand.
        RaiseKind(third.type, third.rank);
    }
    m_aMelds[m_nMeldCount++] = m;
    RemoveHandTiles(taken, 3);
    // One meld was added, so the shift is for one, not for m_nMeldCount.
    MoveHandRects(1);
    // From here on the hand is no longer the one on the table, and OwnFlagApplies stops reporting
    // the player's ready state until the next reset.
    m_bMeldBuilt = TRUE;
    return TRUE;
}

BOOL CFanHelperWnd::DissolveMeld(int nMeld)
{
    if (nMeld < 0 || nMeld >= m_nMeldCount || m_nHandCount + 3 > kHandMax)
        return FALSE;
    const MeldInfo m = m_aMelds[nMeld];
    // Only three tiles return to the hand. The fourth tile of a kong is dropped, so its count goes
    // down.
    if (m.type == MELD_EXPOSED_KONG || m.type == MELD_CONCEALED_KONG)
        LowerKind(m.tiles[0].type, m.tiles[0].rank);
    for (int j = 0; j < 3; ++j)
        m_aHand[m_nHandCount++] = m.tiles[j];
    for (int k = nMeld; k + 1 < m_nMeldCount; ++k)
        m_aMelds[k] = m_aMelds[k + 1];
    m_aMelds[--m_nMeldCount] = MeldInfo {};
    // Unlike ReplaceTile this sorts the whole hand, so the winning place may hold a different tile
    // afterwards.
    SortTiles(m_aHand, m_nHandCount);
    // The reverse of MoveHandRects(1).
    m_rcHandTiles.left -= kMeldWidth;
    m_rcHandTiles.right -= 3;
    m_rcHand.right -= 3;
    return TRUE;
}

BOOL CFanHelperWnd::OwnFlagApplies() const
{
    const CMahJongPlayer* own = m_pFrame ? m_pFrame->GetOwnPlayer() : nullptr;
    return !m_bMeldBuilt && own && (own->m_nReadyState == 1 || own->m_nReadyState == 2);
}

int CFanHelperWnd::GetWinFlags() const
{
    int flags = OwnFlagApplies() ? WIN_READY : 0;
    for (int i = 0; i < kOptions; ++i)
        if (m_anOption[i])
            flags |= kOptionDefs[i].nFlag;
    return flags;
}

// All checks come before the filling, so on FALSE a given pHand is left cleared, not half filled.
BOOL CFanHelperWnd::MakeHandInfo(HandInfo* pHand) const
{
    if (!pHand)
        return FALSE;
    *pHand = HandInfo {};
    const int n = m_nHandCount;
    if (n <= 0 || n > HAND_MAX_TILES)
        return FALSE;
    for (int i = 0; i < n; ++i)
        if (!IsHandTile(m_aHand[i]))
            return FALSE;
    // The last tile is the current one, in the first place; the others follow in order.
    pHand->tiles[0] = m_aHand[n - 1];
    // Hand A, B, C with C as the winning tile becomes C, A, B.
    for (int i = 0; i + 1 < n; ++i)
        pHand->tiles[i + 1] = m_aHand[i];
    pHand->tileCount = n;
    for (int i = 0; i < m_nMeldCount; ++i) {
        pHand->melds[i] = m_aMelds[i];
        pHand->exposedKongCount += m_aMelds[i].type == MELD_EXPOSED_KONG;
        pHand->concealedKongCount += m_aMelds[i].type == MELD_CONCEALED_KONG;
    }
    pHand->meldCount = m_nMeldCount;
    for (int i = 0; i < m_nFlowerCount; ++i)
        pHand->flowers[i] = m_aFlowers[i];
    pHand->flowerCount = m_nFlowerCount;
    pHand->winFlags = GetWinFlags();
    pHand->minFans = 0;
    pHand->prevailingWindCode = m_nRoundWind;
    pHand->seatWindCode = m_nSeatWind;
    return TRUE;
}

// ---- Input -------------------------------------------------------------------------------------------

void CFanHelperWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_nHandCount > 0 && PtInRectIncl(point.x, point.y, m_rcHandTiles)) {
        const int index = HitHandTile(point.x);
        // The picker opens above the hand strip, to the right of the click, or to its left when
        // the click is far enough right in the strip.
        const int left = point.x - m_rcHand.left >= kPickerFlip ? point.x - kPickerShownWidth : point.x;
        RECT rc { left, m_rcHand.top - kPickerHeight, left + kPickerShownWidth, m_rcHand.top };
        ClientToScreen(&rc);
        CTilePickerDlg picker(rc);
        CModalRun run(this);
        const INT_PTR r = picker.DoModal();
        // When the run reports its starter withdrawn, the handler leaves at once without touching
        // a member or calling the base class. The message box below follows the same rule.
        if (run.IsStarterWithdrawn())
            return;
        const PickedTile picked { picker.m_nPickedCode, picker.m_nPickedType, picker.m_nPickedRank };
        BOOL fifth = FALSE;
        if (r == IDOK && ReplaceTile(index, picked, &fifth)) {
            DrawBackground();
            DrawHand(m_back.GetDC(), m_rcHand.left, m_rcHand.top);
            Invalidate(FALSE);
        } else if (fifth) {
            CModalRun box(this);
            ShowMessageBox("同样的牌不能超过四张", MB_OK | MB_ICONEXCLAMATION, 0);
            if (box.IsStarterWithdrawn())
                return;
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

// The base call is needed: the default handling of a right button release is what sends
// WM_CONTEXTMENU.
void CFanHelperWnd::OnRButtonUp(UINT nFlags, CPoint point) { CWnd::OnRButtonUp(nFlags, point); }

// A right click on a standing tile offers the melds that can start there; one on a laid meld
// dissolves it without a menu. The point comes in screen coordinates, which the menu needs as they
// are and the hit tests need converted.
void CFanHelperWnd::OnContextMenu(CWnd* pWnd, CPoint point)
{
    if (m_nHandCount <= 0)
        return;
    CPoint pt = point;
    ScreenToClient(&pt);
    if (PtInRectIncl(pt.x, pt.y, m_rcHandTiles)) {
        HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_FANHELPER_MENU));
        HMENU sub = menu ? ::GetSubMenu(menu, 0) : nullptr;
        if (sub) {
            static const struct {
                UINT nItem;
                UINT nCommand;
            } kItems[] = { { MENU_CHOW, ID_FANHELPER_CHOW }, { MENU_PUNG, ID_FANHELPER_PUNG },
                { MENU_KONG, ID_FANHELPER_KONG }, { MENU_CONCEALED_KONG, ID_FANHELPER_CONCEALED_KONG } };
            // Items are only ever enabled here, so those not on offer keep the state the menu
            // resource gives them.
            const UINT items = MenuItemsFor(HitHandTile(pt.x));
            for (const auto& k : kItems)
                if (items & k.nItem)
                    ::EnableMenuItem(sub, k.nCommand, MF_BYCOMMAND | MF_ENABLED);
            // The menu returns no choice here; it is sent as a WM_COMMAND and handled in
            // OnCommand.
            CModalRun run(this);
            ::TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_LEFTBUTTON, point.x, point.y, 0,
                pWnd && pWnd->m_hWnd ? pWnd->m_hWnd : m_hWnd, nullptr);
            if (run.IsStarterWithdrawn()) {
                ::DestroyMenu(menu);
                return;
            }
            Invalidate(FALSE);
        }
        if (menu)
            ::DestroyMenu(menu);
    }
    // With no melds this strip has no width. A hit on its right edge gives an index equal to the
    // meld count, which DissolveMeld refuses.
    const RECT melds { m_rcHand.left, m_rcHand.top, m_rcHandTiles.left, m_rcHand.bottom };
    if (PtInRectIncl(pt.x, pt.y, melds) && DissolveMeld(HitMeld(pt.x))) {
        DrawBackground();
        DrawHand(m_back.GetDC(), m_rcHand.left, m_rcHand.top);
        Invalidate(FALSE);
    }
}

BOOL CFanHelperWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A menu's choice comes after the menu has gone: the selection is checked again, and a
    // calculator the table withdrew meanwhile takes none.
    if (id >= ID_FANHELPER_CHOW && id <= ID_FANHELPER_CONCEALED_KONG && IsWindowVisible() && BuildMeld(id)) {
        DrawBackground();
        DrawHand(m_back.GetDC(), m_rcHand.left, m_rcHand.top);
        Invalidate(FALSE);
    }
    // The base class is called for every command, as it is what leads the buttons and option boxes
    // to their map entries.
    return CWnd::OnCommand(wParam, lParam);
}

void CFanHelperWnd::OnOptionCommand(UINT nId) { OnOption(nId); }

void CFanHelperWnd::OnOption(UINT nId)
{
    const int k = OptionIndex(nId);
    if (k < 0)
        return;
    auto setBox = [&](UINT id, BOOL bChecked) {
        if (m_hWnd)
            CheckDlgButton(m_hWnd, static_cast<int>(id), bChecked ? BST_CHECKED : BST_UNCHECKED);
    };
    m_anOption[k] = !m_anOption[k];
    // The box does not change by itself, so the new mark is the opposite of the one it shows. Flag
    // and mark are switched together here and in the loop below, which keeps them in step.
    setBox(nId, m_hWnd ? IsDlgButtonChecked(m_hWnd, static_cast<int>(nId)) != BST_CHECKED : m_anOption[k]);
    for (UINT c : kOptionDefs[k].anClears) {
        const int j = OptionIndex(c);
        if (j < 0)
            continue;
        m_anOption[j] = 0;
        setBox(c, FALSE);
    }
}

LRESULT CFanHelperWnd::OnScrollPos(WPARAM wParam, LPARAM)
{
    m_nFirstLine = 2 * static_cast<int>(wParam);
    DrawResults();
    Invalidate(FALSE);
    return 0;
}

// ---- Evaluation ------------------------------------------------------------------------------------

void CFanHelperWnd::Calculate()
{
    if (m_nHandCount <= 0)
        return;
    HandInfo hand;
    if (!MakeHandInfo(&hand)) {
        DrawNoWin(m_back.GetDC());
        Invalidate(FALSE);
        return;
    }
    Evaluate(&hand);
}

void CFanHelperWnd::Evaluate(HandInfo* pHand)
{
    m_eval = EvalResult {};
    // Stays -1 when there is no table object or judge, which DrawResults shows as no win.
    m_nResult = -1;
    m_vFanLines.clear();
    CMahjongClientObj* game = m_pFrame ? m_pFrame->GetMahJongObj() : nullptr;
    if (game && game->m_pJudge && pHand)
        m_nResult = game->m_pJudge->Evaluate(pHand, &m_eval);
    if (m_nResult == 0) {
        // Flowers and winds are entered after the judge has filled the result and before
        // GetFanRecords reads it. A result of 0 also proves that game is not null, since only the
        // judge call can have set it.
        for (int i = 0; i < kFlowerMax; ++i)
            m_eval.flowers[i] = m_aFlowers[i];
        m_eval.flowerCount = m_nFlowerCount;
        m_eval.prevailingWindCode = m_nRoundWind;
        m_eval.seatWindCode = m_nSeatWind;
        game->GetFanRecords(&m_eval, &m_vFanLines);
        m_nFirstLine = 0;
    }
    const int lines = static_cast<int>(m_vFanLines.size());
    if (m_pScrollBar && m_pScrollBar->m_hWnd) {
        if (lines > kLinesShown) {
            // Both numbers are in rows of two fans, with an odd last fan taking a row of its own:
            // 11 lines make (11 + 1) / 2 = 6 rows.
            m_pScrollBar->SetCounts(kLinesShown / 2, (lines + 1) / 2);
            m_pScrollBar->SetPos(0, TRUE);
            m_pScrollBar->ShowWindow(SW_SHOW);
        } else {
            m_pScrollBar->ShowWindow(SW_HIDE);
        }
    }
    DrawResults();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CFanHelperWnd::OnBtnClearResult()
{
    DrawBackground();
    DrawHint();
    DrawHand(m_back.GetDC(), m_rcHand.left, m_rcHand.top);
}

// Wipes hand, results and hint from the buffer alike; the caller has to draw again whatever should
// remain.
void CFanHelperWnd::DrawBackground()
{
    CThemeManager* pTheme = Theme();
    HDC dc = m_back.GetDC();
    if (!pTheme || !dc)
        return;
    const RECT rc = pTheme->Rect(kSection, "rcWnd");
    pTheme->DrawBitmap(
        dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, pTheme->GetBitmap("FanHelperWnd.bmp"), 0, 0, SRCCOPY);
}

void CFanHelperWnd::DrawNoWin(HDC hdc)
{
    CThemeManager* pTheme = Theme();
    if (!pTheme || !hdc)
        return;
    // The previous font is selected again at the end, so the theme's font does not stay selected
    // in the long-lived buffer.
    HGDIOBJ old = ::SelectObject(hdc, pTheme->GetFont(THEMEFONT_BOLD));
    ::SetBkMode(hdc, TRANSPARENT);
    DrawLine(hdc, "没有和牌", pTheme->Rect(kSection, "rcResult"), DT_CENTER | DT_VCENTER | DT_SINGLELINE, kNoWinColour);
    ::SelectObject(hdc, old);
}

void CFanHelperWnd::DrawResults()
{
    CThemeManager* pTheme = Theme();
    HDC dc = m_back.GetDC();
    if (!pTheme || !dc)
        return;
    DrawBackground();
    if (m_nResult != 0) {
        DrawNoWin(dc);
    } else {
        HGDIOBJ old = ::SelectObject(dc, pTheme->GetFont(THEMEFONT_BOLD));
        ::SetBkMode(dc, TRANSPARENT);
        const int total = static_cast<int>(m_vFanLines.size());
        const int first = std::max(0, m_nFirstLine);
        const int last = std::min(total, first + kLinesShown);
        // The theme's rectangle describes one row only; it is moved down by its own height after
        // each pair of fans.
        RECT row = pTheme->Rect(kSection, "rcResult");
        const int width = row.right - row.left, height = row.bottom - row.top;
        const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        // Draws one fan into the current row, name and points at the given offsets. For a row 300
        // wide the left fan uses 0 and 100, the right one 150 and 250. A fan id outside the table
        // gets no name but still shows its points.
        auto line = [&](int k, int nameAt, int pointsAt) {
            const FanRecord& f = m_vFanLines[static_cast<size_t>(k)];
            RECT at = row;
            at.left = row.left + nameAt;
            if (f.fanId >= 0 && f.fanId < FAN_SLOTS)
                DrawLine(
                    dc, LoadResourceText(IDS_FAN_NAME_FIRST + static_cast<UINT>(f.fanId)), at, format, kNameColour);
            at.left = row.left + pointsAt;
            DrawLine(dc, FormatStringId(IDS_FANHELPER_POINTS, "d", f.points), at, format, kPointsColour);
        };
        for (int k = first; k < last; k += 2) {
            line(k, 0, width / 3);
            if (k + 1 < last)
                line(k + 1, width / 2, 5 * width / 6);
            ::OffsetRect(&row, 0, height);
        }
        const POINT sun = pTheme->Point(kSection, "ptSun");
        ::SetTextColor(dc, kPointsColour);
        const CString sum = FormatStringId(IDS_FANHELPER_POINTS, "d", m_eval.fanTotal);
        ::TextOut(dc, sun.x, sun.y, sum, sum.GetLength());
        ::SelectObject(dc, old);
    }
    // DrawBackground above removed the hand, so it is drawn again in both cases.
    DrawHand(dc, m_rcHand.left, m_rcHand.top);
}

void CFanHelperWnd::DrawHint()
{
    CThemeManager* pTheme = Theme();
    HDC dc = m_back.GetDC();
    if (!pTheme || !dc)
        return;
    RECT rc = pTheme->Rect(kSection, "rcResult");
    // The hint takes five result rows: a row 20 pixels high gives a field of 100.
    rc.bottom = rc.top + 5 * (rc.bottom - rc.top);
    HGDIOBJ old = ::SelectObject(dc, pTheme->GetFont(THEMEFONT_BOLD));
    ::SetBkMode(dc, TRANSPARENT);
    DrawLine(dc, LoadResourceText(IDS_FANHELPER_HINT), rc, DT_VCENTER, kHintColour);
    ::SelectObject(dc, old);
    if (m_hWnd)
        Invalidate(FALSE);
}

// ---- Drawing the hand ------------------------------------------------------------------------------

void CFanHelperWnd::DrawHand(HDC hdc, int x, int y)
{
    if (!hdc)
        return;
    for (int i = 0; i < m_nMeldCount; ++i) {
        const MeldInfo& m = m_aMelds[i];
        const int base = x + kMeldWidth * i;
        // A concealed kong shows three backs; its fourth tile is laid face up on top, so the kind
        // can still be read.
        const int style = m.type == MELD_CONCEALED_KONG ? STYLE_BACK : STYLE_LAID;
        for (int j = 0; j < 3; ++j)
            DrawTile(hdc, base + kTileWidth * j, y, m.tiles[j], style);
        // The fourth tile of a kong lies over the middle one, raised by kEdgeHeight.
        if ((m.type == MELD_EXPOSED_KONG || m.type == MELD_CONCEALED_KONG) && m.tiles[3].code)
            DrawTile(hdc, base + kTileWidth, y - kEdgeHeight, m.tiles[3], STYLE_LAID);
    }
    const int start = x + kMeldWidth * m_nMeldCount;
    for (int i = 0; i + 1 < m_nHandCount; ++i)
        DrawTile(hdc, start + kTileWidth * i, y, m_aHand[i], STYLE_STANDING);
    // This place does not depend on the number of standing tiles, since each meld takes the room
    // of the three it replaced plus 3 pixels.
    if (m_nHandCount > 0)
        DrawTile(hdc, x + 3 * m_nMeldCount + kLastTileGap, y, m_aHand[m_nHandCount - 1], STYLE_STANDING);
}

// Finds the cell of the face picture; on FALSE the outputs are untouched and DrawTile draws
// nothing. Types 0 to 3 use their own row, type 4 follows type 3 in row 3, and types 5 and 6 share
// row 4: type 4, rank 1 is column 5, row 3, and type 6, rank 2 is column 6, row 4.
BOOL CFanHelperWnd::TileImageCell(const TileInfo& t, int nStyle, int* pColumn, int* pRow)
{
    const int type = t.type, rank = t.rank;
    if (type < 0 || type > 6 || rank < 0 || rank > 8 || (type == 3 && rank > 3) || (type == 4 && rank > 2)
        || (type >= 5 && rank > 3))
        return FALSE;
    // The back: a concealed kong, and an empty place the player is still to pick.
    if (nStyle == STYLE_BACK || t.code == 0) {
        *pColumn = 8;
        *pRow = 4;
    } else if (type <= 3) {
        *pColumn = rank;
        *pRow = type;
    } else if (type == 4) {
        *pColumn = rank + 4;
        *pRow = 3;
    } else {
        *pColumn = type == 5 ? rank : rank + 4;
        *pRow = 4;
    }
    return TRUE;
}

void CFanHelperWnd::BlitFromTheme(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc)
{
    if (CThemeManager* pTheme = Theme())
        pTheme->DrawBitmap(hdc, x, y, cx, cy, hbm, xSrc, ySrc, SRCCOPY);
}

void CFanHelperWnd::DrawTile(HDC hdc, int x, int y, const TileInfo& t, int nStyle)
{
    CThemeManager* pTheme = Theme();
    int column = 0, row = 0;
    if (!pTheme || !TileImageCell(t, nStyle, &column, &row))
        return;
    HBITMAP faces = pTheme->GetBitmap("FanHelperTile.bmp"), edges = pTheme->GetBitmap("FanHelperHead.bmp");
    const int fx = kTileWidth * column, fy = kCellHeight * row;
    // Face and edge overlap by one pixel row, and the one drawn later covers it, so the order
    // matters. Standing, the edge fills rows 0 to 8 and the face 8 to 30; laid or turned over, the
    // face fills 0 to 22 and the edge 22 to 30. All styles stay within kHandHeight.
    switch (nStyle) {
    case STYLE_STANDING:
        BlitFromTheme(hdc, x, y + 8, kTileWidth, kFaceHeight, faces, fx, fy);
        BlitFromTheme(hdc, x, y, kTileWidth, kEdgeHeight, edges, 0, 0);
        break;
    case STYLE_LAID:
        BlitFromTheme(hdc, x, y, kTileWidth, kFaceHeight, faces, fx, fy);
        BlitFromTheme(hdc, x, y + 22, kTileWidth, kEdgeHeight, edges, kTileWidth, 0);
        break;
    default:
        BlitFromTheme(hdc, x, y + 22, kTileWidth, kEdgeHeight, edges, 0, 0);
        BlitFromTheme(hdc, x, y, kTileWidth, kFaceHeight, faces, fx, fy);
        break;
    }
    CAnimLock lock(pTheme->GetAnimationTable());
    // The wild overlay goes only on tiles whose face is shown; on a back it would give the tile
    // away.
    if (nStyle == STYLE_BACK || !IsWildKind(t))
        return;
    HBITMAP overlay = pTheme->GetBitmap("huntile.bmp");
    HDC src = overlay ? ::CreateCompatibleDC(hdc) : nullptr;
    if (!src)
        return;
    // The old bitmap is selected back before the DC is deleted, which releases the overlay. The
    // overlay comes from the theme and is not deleted here.
    HGDIOBJ old = ::SelectObject(src, overlay);
    pTheme->DrawAlpha(hdc, x, y, kTileWidth, kHandHeight, src, kOverlayAlpha, FALSE);
    ::SelectObject(src, old);
    ::DeleteDC(src);
}

// ---- The set's entry points ------------------------------------------------------------------------

CWnd* CGameWindowSet::CreateFanHelper(CMainFrame* pFrame) { return Make<CFanHelperWnd>(pFrame); }

// These entry points take a plain CWnd, so callers need not know the class; the cast makes a null
// pointer or another kind of window a silent no-op.
void CGameWindowSet::EnableFanHelperReset(CWnd* pFanHelper, BOOL bEnable)
{
    if (auto* wnd = dynamic_cast<CFanHelperWnd*>(pFanHelper))
        wnd->EnableReset(bEnable);
}

void CGameWindowSet::SetFanHelperResetBlink(CWnd* pFanHelper, BOOL bBlink)
{
    if (auto* wnd = dynamic_cast<CFanHelperWnd*>(pFanHelper))
        wnd->SetResetBlink(bBlink);
}

// SW_SHOW makes a hidden panel start from the current table hand; a visible one keeps its state.
void CGameWindowSet::ShowFanHelperAtLayout(CWnd* pFanHelper)
{
    if (auto* wnd = dynamic_cast<CFanHelperWnd*>(pFanHelper))
        wnd->ShowAtLayout(SW_SHOW);
}
