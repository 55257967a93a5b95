/*
 * Shows a finished hand in a popup owned by the main frame, drawing into a back buffer that
 * OnPaint copies to the screen. ShowResult decodes a record into m_result, resets the reveal and
 * digit state and starts timers; OnTimer then advances that state, draws the buffer again and
 * invalidates the window. Create has to succeed before a record can be shown, because OnCreate
 * makes the buffer and the tile objects. Advertisement records come in separately through
 * SetAdInfo, and worker threads show their pages in the order they were started. Those workers use
 * a member control, so the window waits for them before it goes away.
 */
#include "windows/ResultWnd.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"
#include "host/user/message.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "table/GameRecord.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "table/TableFrame.h"
#include "table/ThemeManager.h"
#include "windows/HandLayout.h"
#include "windows/SkinScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kSection[] = "ResultWnd";
constexpr UINT kReadyCommand = 169;
constexpr int kSoundKindUi = 6;
constexpr UINT kAdMessage = WM_USER + 301;

enum {
    // The fan's id is added to this base, so fan 5 takes string 13005. An id of 103 would already
    // land on IDS_POINTS.
    IDS_FAN_NAME_FIRST = 13000,
    IDS_POINTS = 13103,
    IDS_STATE_VALUE = 13624,
    IDS_STATE_DISCARDER = 13625,
    IDS_STATE_FLAG = 13626,
};

// A worker's own parameters. Workers run side by side, but each shows its page only after the
// one started before it did, so the latest record's page is the one left shown.
struct AdJob {
    // Borrowed from the window, which therefore has to outlive the worker.
    CZKAdCtrl* pControl;
    char szPage[CResultWnd::kAdPageBytes];
    std::shared_future<void> before;
    std::promise<void> shown; // kept or broken: either way the next worker goes on
};

// A null or unreadable bitmap gives 0 by 0, so callers can work with the size without testing the
// handle first.
SIZE PictureSize(HBITMAP hbm)
{
    BITMAP bm {};
    if (!hbm || !GetObject(hbm, sizeof bm, &bm))
        return { 0, 0 };
    return { bm.bmWidth, bm.bmHeight };
}

// A name field of 20 bytes, terminated or not.
CString FieldText(const char* psz, size_t nWidth) { return CString(psz, static_cast<int>(strnlen(psz, nWidth))); }

void DrawTextIn(HDC hdc, const CString& text, RECT rc, UINT nFormat, COLORREF cr)
{
    SetTextColor(hdc, cr);
    // DT_NOPREFIX keeps an ampersand in a nickname as a character instead of an underline mark.
    // DT_VCENTER, which the callers pass, works only together with DT_SINGLELINE.
    DrawText(hdc, text, text.GetLength(), &rc, nFormat | DT_SINGLELINE | DT_NOPREFIX);
}

// Half of a two-part picture at a point: the left half or the right one.
void DrawHalf(CThemeManager* pTheme, HDC hdc, HBITMAP hbm, POINT pt, BOOL bRight)
{
    const SIZE s = PictureSize(hbm);
    // This also covers a missing picture, whose width is 0. An odd width loses its last column: 41
    // gives two halves of 20.
    if (s.cx < 2)
        return;
    const int half = s.cx / 2;
    pTheme->DrawBitmap(hdc, pt.x, pt.y, half, s.cy, hbm, bRight ? half : 0, 0, SRCCOPY);
}

} // namespace

BEGIN_MESSAGE_MAP(CResultWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_NCHITTEST()
ON_WM_CLOSE()
ON_COMMAND(CResultWnd::IDC_CONTINUE, OnBtnContinue)
ON_MESSAGE(kAdMessage, OnAdMessage)
ON_MESSAGE(WM_SKINSCROLL_POS, OnScrollPos)
ON_MESSAGE(WM_PRINTCLIENT, OnPrintClient)
END_MESSAGE_MAP()

CResultWnd::CResultWnd(CMainFrame* pOwner)
    : m_pOwner(pOwner)
{
    // StartAdThread takes a zero first DWORD in m_adRecord to mean that no advertisement has
    // arrived, so the buffers must start out cleared.
    std::memset(m_record, 0, sizeof m_record);
    std::memset(m_adRecord, 0, sizeof m_adRecord);
    m_fans.reserve(10);
}

CResultWnd::~CResultWnd()
{
    // Destroyed here, while the members are still alive, because OnDestroy uses the scroll bar,
    // the timers and the worker list.
    if (m_hWnd)
        DestroyWindow();
    // A worker may have been started without a window, or after OnDestroy had waited. m_ctrlWeb
    // must not be torn down while one still uses it.
    WaitForAdWorkers(TRUE);
    for (CMahjongClientTile*& t : m_apSprite) {
        delete t;
        t = nullptr;
    }
    delete m_pWinTile;
    m_pWinTile = nullptr;
    m_back.Release();
    m_ctrlWeb.DestroyControl();
}

BOOL CResultWnd::Create()
{
    if (!m_pOwner || !m_pOwner->m_hWnd)
        return FALSE;
    // Made with no size and without WS_VISIBLE: OnCreate takes the size from the background
    // picture, and ShowResult places and shows the window.
    return CreateEx(0, AfxRegisterWndClass(CS_SAVEBITS), "ResultWnd", WS_POPUP, 0, 0, 0, 0, m_pOwner->m_hWnd, nullptr);
}

int CResultWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CResultWnd::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    CThemeManager* pTheme = TableTheme();
    if (!pTheme)
        return -1;
    HBITMAP hbmBack = pTheme->GetBitmap("ResultWnd.bmp");
    const SIZE size = PictureSize(hbmBack);
    if (hbmBack)
        pTheme->SetWindowRgnFromBitmap(m_hWnd, hbmBack, kRegionBand, RGB(255, 0, 255));
    // The back buffer has the size of the background picture, as the window itself does, so
    // OnPaint can copy it one to one.
    if (m_back.Create(size.cx, size.cy) != CBackBuffer::OK) {
        theLog.Printf("【CResultWnd::OnCreate】CreateCompatibleBitmap(%d,%d) Error!", static_cast<int>(size.cx),
            static_cast<int>(size.cy));
        return -1;
    }
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    m_btnContinue.Create("", BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_CONTINUE);
    m_btnContinue.SetBitmap(pTheme->GetBitmap("ResultWndBtnStart.bmp"), 4, 0, 250);

    m_pScrollBar = new CSkinScrollBar(TRUE);
    if (!m_pScrollBar->Create(this, pTheme->Rect(kSection, "rcScrollBar"), IDC_SCROLLBAR)) {
        theLog.Printf("【CResultWnd::OnCreate】create the scroll bar failed");
        return -1;
    }
    m_pScrollBar->ShowWindow(SW_HIDE);

    const RECT rcAdvert = pTheme->Rect(kSection, "rcAdvert");
    if (!m_ctrlWeb.CreateControl(m_hWnd, rcAdvert, IDC_ADVERT, WS_CHILD | WS_VISIBLE)) {
        theLog.Printf("【CResultWnd::OnCreate】call m_ctrlWeb.Create() failed");
        return -1;
    }
    m_ctrlWeb.Initialize(m_hWnd, kAdOwnerValue);
    if (m_ctrlWeb.m_hWnd)
        m_ctrlWeb.MoveWindow(&rcAdvert);

    const POINT ptBtn = pTheme->Point(kSection, "ptBtn0");
    m_btnContinue.SetWindowPos(nullptr, ptBtn.x, ptBtn.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    CMahJongObj* game = m_pOwner->GetMahJongObj();
    // The tile objects are made once and used again for every hand; LayOutHand gives them new
    // codes and places, and the destructor deletes them.
    for (CMahjongClientTile*& t : m_apSprite)
        t = new CMahjongClientTile(game);
    m_pWinTile = new CMahjongClientTile(game);
    m_pWinTile->SetImageRow(TILE_ROW_SPARE);

    const CString folder = GetRegString("Software\\Zekora\\Game\\Share", "Path", "");
    // The page used when an advertisement record names none. A path too long for the buffer is cut
    // but still terminated.
    std::snprintf(m_szDefaultPage, sizeof m_szDefaultPage, "%s\\gg.htm", static_cast<LPCSTR>(folder));
    Redraw();
    return 0;
}

void CResultWnd::OnDestroy()
{
    StopTimers();
    // The workers must end while the control's window still exists: child windows are destroyed
    // after the parent has handled WM_DESTROY.
    WaitForAdWorkers(TRUE);
    if (m_pScrollBar) {
        if (m_pScrollBar->m_hWnd)
            m_pScrollBar->DestroyWindow();
        delete m_pScrollBar;
        // Other methods test this pointer before using the bar, so it must not be left pointing at
        // the deleted object.
        m_pScrollBar = nullptr;
    }
    CWnd::OnDestroy();
}

void CResultWnd::StopTimers()
{
    // Relies on the timer ids being consecutive from TIMER_COUNTDOWN to TIMER_DIGITS. A new timer
    // with an id outside that range would go on running after the window is hidden.
    for (UINT_PTR id = TIMER_COUNTDOWN; id <= TIMER_DIGITS; ++id)
        KillTimer(id);
    m_bRevealing = 0;
}

int CResultWnd::SeatCount() const
{
    CMahjongClientObj* game = m_pOwner ? m_pOwner->GetMahJongObj() : nullptr;
    // The per-seat arrays have four entries, so a larger player count is cut to 4; without a game
    // there are no seats.
    return game ? std::clamp(game->GetPlayerCount(), 0, 4) : 0;
}

// The tests run from the most specific case for the own seat to the general one. With own seat 2,
// winner 0 and discarder 2 the result is 40; with own seat 1 and the same winner and discarder it
// is 36. Winner and discarder being the same seat picks a different sound for the winner (35) and
// for the others (33).
int CResultWnd::ChooseSound(int bDrawn, int nOwnSeat, int nWinner, int nDiscarder)
{
    if (bDrawn)
        return 34;
    if (nOwnSeat == nWinner)
        return nWinner == nDiscarder ? 35 : 32;
    if (nOwnSeat == nDiscarder)
        return 40;
    return nWinner == nDiscarder ? 33 : 36;
}

// Splits the size of a score change into decimal places and a unit, and sets the rolling digits
// back to 0. The sign is left to StepScoreDigits. 1234567 becomes unit 1 with 123, stored as
// 00000123; 1500000000 becomes unit 2 with 15.
void CResultWnd::SetSeatScore(int nSeat, int nValue)
{
    if (nSeat < 0 || nSeat >= 4)
        return;
    // Widened before the absolute value is taken, because the magnitude of the smallest int does
    // not fit in an int.
    long long magnitude = std::llabs(static_cast<long long>(nValue));
    int unit = 0;
    if (magnitude > 999999999LL) {
        unit = 2;
        magnitude /= 100000000LL;
    } else if (magnitude > 99999LL) {
        unit = 1;
        magnitude /= 10000LL;
    }
    // After scaling, the number has at most five digits, for example 999999999 / 10000 = 99999, so
    // the five places that are shown can hold it.
    m_anUnit[nSeat] = unit;
    for (int i = kDigitPlaces - 1; i >= 0; --i) {
        m_anTarget[nSeat][i] = static_cast<int>(magnitude % 10);
        magnitude /= 10;
        m_anCurrent[nSeat][i] = 0;
    }
}

// Moves each non-zero place one picture further: from 0 to cell 10, then up through the cells from
// 10 on, and finally to its digit. With 18 cells a 3 goes 0, 10, 11, 12, 13, 3. Places whose
// target is 0 stay still.
BOOL CResultWnd::StepScoreDigits(int nSeat)
{
    if (nSeat < 0 || nSeat >= 4)
        return FALSE;
    const int change = m_result.anScoreChange[nSeat];
    // Set here and not in SetSeatScore, so the plus or minus picture appears with the first digit
    // step and not before it.
    if (change != 0)
        m_anSign[nSeat] = change > 0 ? 1 : -1;
    BOOL changed = FALSE;
    for (int i = 0; i < kDigitPlaces; ++i) {
        const int t = m_anTarget[nSeat][i];
        int& c = m_anCurrent[nSeat][i];
        if (t <= 0)
            continue;
        if (c == 0) {
            c = 10;
            changed = TRUE;
        } else if (c > 9 && c - 10 < t) {
            // Digits 8 and 9 run out of cells in an 18-cell strip: after 17 the next cell would be
            // 18, so the place goes straight to its digit.
            c = c + 1 < m_nDigitCells ? c + 1 : t;
            changed = TRUE;
        } else {
            // Reaching the digit this way does not count as a change. When a call returns FALSE,
            // every place of the seat already shows its target, and the timer can stop.
            c = t;
        }
    }
    return changed;
}

// Takes over a new hand in a fixed order: old timers stopped, state cleared, scores set, timers
// started, tiles laid out, buffer drawn, window shown. A record that cannot be decoded hides the
// window just as a null one does.
int CResultWnd::ShowResult(const MsgHeader* pRecord)
{
    if (!m_hWnd)
        return 0;
    if (!pRecord) {
        StopTimers();
        ShowWindow(SW_HIDE);
        return 0;
    }
    const CGameRecord rec(pRecord);
    ResultRecord result {};
    if (!DecodeResultRecord(rec, &result)) {
        theLog.Printf(
            "【CResultWnd::ShowResult】a hand result of %u bytes: not shown", static_cast<unsigned>(rec.GetLength()));
        StopTimers();
        ShowWindow(SW_HIDE);
        return 0;
    }
    // A tick left over from the previous hand would otherwise advance the reveal or the countdown
    // of this one.
    StopTimers();
    CThemeManager* pTheme = TableTheme();
    m_bCountdownShown = 0;
    if (m_pOwner->IsIconic())
        m_pOwner->ShowWindow(SW_SHOWNOACTIVATE);

    std::memset(m_anSign, 0, sizeof m_anSign);
    std::memset(m_anTarget, 0, sizeof m_anTarget);
    std::memset(m_anCurrent, 0, sizeof m_anCurrent);
    std::memset(m_record, 0, sizeof m_record);
    // Copies no more than the buffer holds; a shorter record leaves the rest zero from the memset.
    std::memcpy(m_record, pRecord, std::min<size_t>(rec.GetFrameSize(), sizeof m_record));
    // Has to come before the copy into m_result: LayOutHand uses flowerCount from there as a loop
    // limit without checking it again.
    if (ClampEvalCounts(&result.eval))
        theLog.Printf("【CResultWnd::ShowResult】the evaluation's counts were out of range: cut");
    m_result = result;
    m_bHasResult = 1;
    m_nCountdown = std::max(result.nCountdown, 0);
    for (int s = 0; s < 4; ++s) {
        m_anShownDigits[s] = kShownDigits;
        SetSeatScore(s, result.anScoreChange[s]);
    }
    // Kept at 1 or more because DrawSeats divides the strip's width by it and clamps cell numbers
    // to one less.
    m_nDigitCells = pTheme ? std::max(pTheme->Number(kSection, "nNumber"), 1) : 18;

    const int own = CMahJongApp::GetOwnSeat();
    const int sound = ChooseSound(result.bDrawn, own, result.nWinner, result.nDiscarder);
    const BOOL bPlayed = m_pOwner->PlaySoundFx(kSoundKindUi, sound, -1, 0, 0);

    // A drawn hand has no fans to reveal, so its digits and countdown start at once. For a won
    // hand TIMER_START fires first, and the countdown waits until the last fan has been revealed.
    if (result.bDrawn) {
        SetTimer(TIMER_DIGITS, 100, nullptr);
        if (m_nCountdown > 0) {
            SetTimer(TIMER_COUNTDOWN, 1000, nullptr);
            m_bCountdownShown = 1;
        }
    } else {
        SetTimer(TIMER_START, bPlayed ? 4000 : 1000, nullptr);
    }

    // Must follow the assignment of m_result and m_bHasResult, from which the worker's page gets
    // the winner's names.
    const int value = StartAdThread();

    // The button stays disabled for an onlooker. Otherwise a delay of 8 enables it after 8000 ms
    // and a delay of 0 at once. A delay of 5 is also skipped when the own seat's score did not
    // change.
    const int delay = std::clamp(result.nContinueDelay, 0, static_cast<int>(kMaxContinueDelay));
    if (m_pOwner->IsOnlooker()) {
        KillTimer(TIMER_CONTINUE);
        m_btnContinue.EnableWindow(FALSE);
    } else if (delay == 0 || (delay == 5 && own >= 0 && own < 4 && result.anScoreChange[own] == 0)) {
        EnableContinue();
    } else {
        m_btnContinue.EnableWindow(FALSE);
        SetTimer(TIMER_CONTINUE, static_cast<UINT>(delay) * 1000u, nullptr);
    }

    m_nSprites = 0;
    m_nFirstFan = 0;
    m_nFansRevealed = 0;
    m_nRevealTick = 0;
    m_fans.clear();
    // The reveal counters are reset above for both kinds of hand; only a won one gets tiles and a
    // fan list.
    if (result.bDrawn) {
        if (m_pScrollBar)
            m_pScrollBar->ShowWindow(SW_HIDE);
        m_bShowAll = 0;
    } else {
        m_bShowAll = 1;
        LayOutHand(pTheme);
    }

    Redraw();
    if (pTheme) {
        // The theme gives the place relative to the frame's client area, but a popup is positioned
        // in screen coordinates.
        POINT pt = pTheme->Point(kSection, "ptResultWnd");
        ::ClientToScreen(m_pOwner->m_hWnd, &pt);
        const SIZE size = PictureSize(pTheme->GetBitmap("ResultWnd.bmp"));
        SetWindowPos(nullptr, pt.x, pt.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(SW_SHOW);
    Invalidate(FALSE);
    return value;
}

// Places the winning hand, the flowers, the winning tile and the fan list for m_result. It leaves
// the reveal counters alone, which is why ApplyTheme can call it in the middle of a reveal.
void CResultWnd::LayOutHand(CThemeManager* pTheme)
{
    CMahjongClientObj* game = m_pOwner->GetMahJongObj();
    if (!pTheme || !m_apSprite[0])
        return;
    const TileMetrics& m = pTheme->GetTileMetrics(HAND_LAYOUT_ROW);
    HandTilePlace places[kMaxSprites];
    BOOL cut = FALSE;
    const EvalResult& eval = m_result.eval;
    int n = ::LayOutHand(
        eval, pTheme->Point(kSection, "ptHandTile"), m.nBodyWidth, m.nSpacing, places, kMaxSprites, &cut);
    // The flowers in a row of their own.
    POINT ptFlower = pTheme->Point(kSection, "ptFlowerTile");
    // Flowers go after the hand's tiles in the same array and share its 26 places. A code that
    // cannot be placed is skipped without leaving a gap, since ptFlower moves on only after a tile
    // is added.
    for (int i = 0; i < eval.flowerCount; ++i) {
        if (!IsPlaceableCode(eval.flowers[i].code))
            continue;
        if (n >= kMaxSprites) {
            cut = TRUE;
            break;
        }
        places[n++] = { eval.flowers[i].code, ptFlower.x, ptFlower.y, HAND_LAYOUT_ROW };
        ptFlower.x += m.nBodyWidth;
    }
    if (cut)
        theLog.Printf("【CResultWnd::LayOutHand】the winning hand does not fit: %d tiles drawn", n);
    for (int i = 0; i < n; ++i) {
        CMahjongClientTile* t = m_apSprite[i];
        t->Reset();
        t->SetCode(places[i].nCode);
        t->SetImageRow(places[i].nRow);
        t->SetPos(places[i].x, places[i].y);
    }
    // Limits what DrawTiles paints: sprites from n upwards may still hold tiles of an earlier
    // hand.
    m_nSprites = n;
    m_pWinTile->Reset();
    if (IsPlaceableCode(m_result.nWinTile))
        m_pWinTile->SetCode(m_result.nWinTile);
    m_pWinTile->SetImageRow(TILE_ROW_SPARE);
    const POINT ptWin = pTheme->Point(kSection, "ptWinTile");
    m_pWinTile->SetPos(ptWin.x, ptWin.y);

    m_fans.clear();
    if (game)
        game->GetFanRecords(&eval, &m_fans);
    // Six lines fit without the bar. With seven or more it appears, set to the top.
    if (m_pScrollBar) {
        if (static_cast<int>(m_fans.size()) > kVisibleFans) {
            m_pScrollBar->SetCounts(kVisibleFans, static_cast<int>(m_fans.size()));
            m_pScrollBar->SetPos(0, TRUE);
            m_pScrollBar->ShowWindow(SW_SHOW);
        } else {
            m_pScrollBar->ShowWindow(SW_HIDE);
        }
    }
}

// Draws the whole window into the back buffer and puts nothing on the screen; a caller has to
// invalidate the window for the new picture to be seen. Before the first result it draws just the
// background.
void CResultWnd::Redraw()
{
    CThemeManager* pTheme = TableTheme();
    if (!m_back.GetDC() || !pTheme)
        return;
    ++m_nRedraws;
    // Held until the method returns, so it also covers the painting of the tile sprites in
    // DrawTiles.
    CAnimLock lock(TableAnimations());
    HDC hdc = m_back.GetDC();
    HGDIOBJ oldFont = SelectObject(hdc, pTheme->GetFont(THEMEFONT_BOLD));
    SetBkMode(hdc, TRANSPARENT);
    HBITMAP hbmBack = pTheme->GetBitmap("ResultWnd.bmp");
    const SIZE size = PictureSize(hbmBack);
    pTheme->DrawBitmap(hdc, 0, 0, size.cx, size.cy, hbmBack, 0, 0, SRCCOPY);
    if (!m_bHasResult) {
        // The buffer's DC lives on between calls, so the font it had is selected back on both ways
        // out.
        SelectObject(hdc, oldFont);
        return;
    }
    if (m_result.bDrawn) {
        HBITMAP hbmText = pTheme->GetBitmap("state10.bmp");
        const SIZE t = PictureSize(hbmText);
        const POINT ptText = pTheme->Point(kSection, "ptDrawnText");
        if (hbmText)
            pTheme->DrawTransparent(hdc, ptText.x, ptText.y, t.cx, t.cy, hbmText, 0, 0, RGB(255, 0, 255));
        HBITMAP hbmDrawn = pTheme->GetBitmap("ResultWndDrawn.bmp");
        const SIZE d = PictureSize(hbmDrawn);
        const POINT ptDrawn = pTheme->Point(kSection, "ptDrawn");
        if (hbmDrawn)
            pTheme->DrawBitmap(hdc, ptDrawn.x, ptDrawn.y, d.cx, d.cy, hbmDrawn, 0, 0, SRCCOPY);
    } else {
        DrawTiles(hdc, pTheme);
    }
    SelectObject(hdc, pTheme->GetFont(THEMEFONT_NORMAL));
    DrawSeats(hdc, pTheme);
    DrawCountdown(hdc, pTheme);
    SelectObject(hdc, oldFont);
}

void CResultWnd::DrawTiles(HDC hdc, CThemeManager* pTheme)
{
    for (int i = 0; i < m_nSprites; ++i)
        m_apSprite[i]->Paint(hdc);
    HBITMAP hbmMode = pTheme->GetBitmap("WinMode.BMP");
    const RECT rcMode = pTheme->Rect(kSection, "rcWinMode");
    const POINT ptMode { rcMode.left, rcMode.top };
    CMahjongClientObj* game = m_pOwner->GetMahJongObj();
    // With this flag the right half of the picture is drawn, except in game type 1, and the
    // winning tile is left out. In other hands the left half and the tile are drawn.
    if (m_result.eval.winFlags & WIN_FIRST_TURN_BANKER) {
        if (!game || game->GetGameType() != 1)
            DrawHalf(pTheme, hdc, hbmMode, ptMode, TRUE);
    } else {
        DrawHalf(pTheme, hdc, hbmMode, ptMode, FALSE);
        if (m_pWinTile->m_nCode)
            m_pWinTile->Paint(hdc);
    }

    const RECT rcFans = pTheme->Rect(kSection, "rcFans");
    const int h = rcFans.bottom - rcFans.top;
    if (m_result.eval.fanTotal != 0) {
        // The fan being revealed is drawn with those before it.
        const int count = static_cast<int>(m_fans.size());
        // With 2 of 5 fans revealed and the reveal running, three lines are drawn. The minimum
        // keeps the index inside the list once the last fan is done, or when there are no fans at
        // all.
        const int shown = std::min(count, m_bRevealing ? m_nFansRevealed + 1 : m_nFansRevealed);
        for (int k = 0; k < kVisibleFans; ++k) {
            const int i = m_nFirstFan + k;
            if (i < 0 || i >= shown)
                break;
            RECT rc = rcFans;
            OffsetRect(&rc, 0, k * h);
            CString name;
            name.LoadString(IDS_FAN_NAME_FIRST + m_fans[i].fanId);
            DrawTextIn(hdc, name, rc, DT_LEFT | DT_VCENTER, kNameColour);
            DrawTextIn(
                hdc, FormatStringId(IDS_POINTS, "d", m_fans[i].points), rc, DT_RIGHT | DT_VCENTER, kPointsColour);
        }
    }
    RECT rcTotal = rcFans;
    // Moves the fan line's rectangle down to the height of ptFan, keeping its left and right
    // edges. The total is drawn from the start of the reveal, and also when it is 0.
    OffsetRect(&rcTotal, 0, pTheme->Point(kSection, "ptFan").y - rcFans.top);
    DrawTextIn(
        hdc, FormatStringId(IDS_POINTS, "d", m_result.eval.fanTotal), rcTotal, DT_RIGHT | DT_VCENTER, kPointsColour);
}

// Draws each seat's sign, unit, digits, name and state. The data arrays are indexed by seat s,
// while the theme keys use the seat's place on the screen c, so the same seat can appear at
// different places for different players.
void CResultWnd::DrawSeats(HDC hdc, CThemeManager* pTheme)
{
    CMahjongClientObj* game = m_pOwner->GetMahJongObj();
    const int seats = SeatCount();
    char key[32];
    for (int s = 0; s < seats; ++s) {
        const int c = std::clamp(m_pOwner->GetScreenPos(s), 0, 3);
        std::snprintf(key, sizeof key, "ptSign%d", c);
        const POINT ptSign = pTheme->Point(kSection, key);
        HBITMAP hbmSign = pTheme->GetBitmap(c == 3 ? "resultsign1.bmp" : "resultsign2.bmp");
        if (m_anSign[s] != 0)
            DrawHalf(pTheme, hdc, hbmSign, ptSign, m_anSign[s] < 0);
        std::snprintf(key, sizeof key, "ptDigit%d", c);
        // Unit 1 takes the left half and unit 2 the right half; 0 means the number is shown
        // unscaled.
        if (m_anUnit[s] != 0)
            DrawHalf(pTheme, hdc, pTheme->GetBitmap("digit.bmp"), pTheme->Point(kSection, key), m_anUnit[s] == 2);

        std::snprintf(key, sizeof key, "rcScore%d", c);
        const RECT rcScore = pTheme->Rect(kSection, key);
        HBITMAP hbmDigits = pTheme->GetBitmap(c == 3 ? "resultnumber1.bmp" : "resultnumber2.bmp");
        const SIZE d = PictureSize(hbmDigits);
        const int cell = d.cx / std::max(m_nDigitCells, 1);
        const int shown = std::clamp(m_anShownDigits[s], 0, static_cast<int>(kDigitPlaces));
        // Draws the last places of the number: with 5 of 8 shown, indices 3 to 7, so 00000123
        // appears as 00123. The step between digits is the width of rcScore, not the width of a
        // cell.
        for (int k = 0; k < shown && cell > 0; ++k) {
            const int v = std::clamp(m_anCurrent[s][kDigitPlaces - shown + k], 0, m_nDigitCells - 1);
            pTheme->DrawBitmap(hdc, rcScore.left + k * (rcScore.right - rcScore.left), rcScore.top, cell, d.cy,
                hbmDigits, v * cell, 0, SRCCOPY);
        }

        CMahJongPlayer* p = game ? game->GetPlayer(s) : nullptr;
        std::snprintf(key, sizeof key, "rcNickName%d", c);
        if (p)
            DrawTextIn(hdc, FieldText(p->m_szNickName, sizeof p->m_szNickName), pTheme->Rect(kSection, key),
                DT_CENTER | DT_VCENTER, kNameColour);
        if (m_result.bDrawn)
            continue;
        CString state;
        auto add = [&state](UINT id) {
            CString text;
            text.LoadString(id);
            if (!state.IsEmpty())
                state += " ";
            state += text;
        };
        if (m_result.anSeatValue[s] > 0)
            add(IDS_STATE_VALUE);
        // A discarder equal to the winner means that no other seat gave the tile, so the mark is
        // left out.
        if (s == m_result.nDiscarder && m_result.nDiscarder != m_result.nWinner)
            add(IDS_STATE_DISCARDER);
        if (m_result.anSeatFlag[s])
            add(IDS_STATE_FLAG);
        std::snprintf(key, sizeof key, "rcState%d", c);
        DrawTextIn(hdc, state, pTheme->Rect(kSection, key), DT_CENTER | DT_VCENTER, kStateColour);
    }
}

void CResultWnd::DrawCountdown(HDC hdc, CThemeManager* pTheme)
{
    if (!m_bCountdownShown || m_nCountdown <= 0)
        return;
    const RECT rc = pTheme->Rect(kSection, "rcTimer");
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HBITMAP hbm = pTheme->GetBitmap("timernumber.bmp");
    // Two digits are shown: 7 gives 07, and 125 would give 25.
    const int digits[2] = { (m_nCountdown / 10) % 10, m_nCountdown % 10 };
    for (int k = 0; k < 2; ++k)
        pTheme->DrawBitmap(hdc, rc.left + k * w, rc.top, w, h, hbm, digits[k] * w, 0, SRCCOPY);
}

// Copies the finished buffer and draws nothing itself. The advertisement, the button and a visible
// scroll bar are cut out of the clip region first, so that the copy does not paint over them.
void CResultWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC()) {
        CThemeManager* pTheme = TableTheme();
        if (pTheme) {
            const RECT rc = pTheme->Rect(kSection, "rcAdvert");
            ExcludeClipRect(hdc, rc.left, rc.top, rc.right, rc.bottom);
        }
        m_btnContinue.ExcludeFromParentClip(CDC::FromHandle(hdc));
        if (m_pScrollBar && m_pScrollBar->IsWindowVisible()) {
            CRect rc;
            m_pScrollBar->GetWindowRect(&rc);
            ScreenToClient(&rc);
            ExcludeClipRect(hdc, rc.left, rc.top, rc.right, rc.bottom);
        }
        CRect client;
        GetClientRect(&client);
        BitBlt(hdc, 0, 0, client.Width(), client.Height(), m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased; OnPaint covers the whole client area, and erasing it first
// would flicker.
BOOL CResultWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// The advertisement place shows the window's picture under it while it has no page.
LRESULT CResultWnd::OnPrintClient(WPARAM wParam, LPARAM)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    if (!hdc || !m_back.GetDC())
        return 0;
    CRect client;
    GetClientRect(&client);
    BitBlt(hdc, 0, 0, client.Width(), client.Height(), m_back.GetDC(), 0, 0, SRCCOPY);
    return 1;
}

// Advances the state that belongs to the timer and then repaints at once. TIMER_CONTINUE and
// TIMER_START stop themselves after firing once; the others repeat until their work is done.
void CResultWnd::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_COUNTDOWN:
        // Running out of time does the same as pressing the button, which also stops this timer.
        if (--m_nCountdown <= 0) {
            OnBtnContinue();
            return;
        }
        Redraw();
        break;
    case TIMER_CONTINUE:
        EnableContinue();
        KillTimer(TIMER_CONTINUE);
        break;
    case TIMER_REVEAL:
        ++m_nRevealTick;
        m_bShowAll = 1;
        // Ten ticks of 200 ms make two seconds for each fan.
        if (m_nRevealTick >= kRevealTicks) {
            m_nRevealTick = 0;
            ++m_nFansRevealed;
            // A hand without fan lines ends its reveal too.
            if (m_nFansRevealed >= static_cast<int>(m_fans.size())) {
                KillTimer(TIMER_REVEAL);
                m_bRevealing = 0;
                if (m_nCountdown > 0) {
                    SetTimer(TIMER_COUNTDOWN, 1000, nullptr);
                    m_bCountdownShown = 1;
                }
            } else if (m_nFansRevealed - m_nFirstFan >= kVisibleFans) {
                m_nFirstFan = m_nFansRevealed - (kVisibleFans - 1);
                if (m_pScrollBar)
                    m_pScrollBar->SetPos(m_nFirstFan, TRUE);
            }
        }
        Redraw();
        break;
    case TIMER_START:
        SetTimer(TIMER_REVEAL, 200, nullptr);
        SetTimer(TIMER_DIGITS, 100, nullptr);
        // From here on DrawTiles counts the fan in progress, so the first one appears without
        // waiting for its two seconds.
        m_bRevealing = 1;
        KillTimer(TIMER_START);
        break;
    case TIMER_DIGITS: {
        BOOL changed = FALSE;
        for (int s = 0; s < 4; ++s)
            changed = StepScoreDigits(s) || changed;
        if (!changed)
            KillTimer(TIMER_DIGITS);
        Redraw();
        break;
    }
    default:
        break;
    }
    CWnd::OnTimer(nIDEvent);
    Invalidate(FALSE);
    UpdateWindow();
}

// Every point of the window itself counts as its title bar, so the player can drag it anywhere
// outside the child controls.
LRESULT CResultWnd::OnNcHitTest(CPoint) { return HTCAPTION; }

// The base class is not called, so this window is not destroyed here; the request to close goes to
// the main frame.
void CResultWnd::OnClose()
{
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->PostMessage(WM_CLOSE);
}

void CResultWnd::EnableContinue() { m_btnContinue.EnableWindow(TRUE); }

// Reached from the button and from the end of the countdown. Stopping the timer keeps a press from
// being followed by a second command when the time runs out.
void CResultWnd::OnBtnContinue()
{
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->PostMessage(WM_COMMAND, kReadyCommand, 0);
    KillTimer(TIMER_COUNTDOWN);
}

LRESULT CResultWnd::OnAdMessage(WPARAM wParam, LPARAM lParam)
{
    GetMahJongApp()->m_socket.SendResultAction(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

LRESULT CResultWnd::OnScrollPos(WPARAM wParam, LPARAM)
{
    // Not checked here: DrawTiles stops at an index outside the fans revealed so far.
    m_nFirstFan = static_cast<int>(wParam);
    Redraw();
    Invalidate(FALSE);
    return 0;
}

void CResultWnd::ApplyTheme()
{
    CThemeManager* pTheme = TableTheme();
    if (!m_hWnd || !pTheme)
        return;
    m_btnContinue.SetBitmap(pTheme->GetBitmap("ResultWndBtnStart.bmp"), 4, 0, 250);
    // Laid out again from the new tile width: the groups keep their gaps, the kongs' fourth
    // tiles their place over the middle one, the flowers their row.
    if (m_bHasResult && !m_result.bDrawn) {
        // LayOutHand fills the fan list anew and resets the bar, so the list and the first visible
        // line are saved and put back to keep a running reveal or the player's scrolling in place.
        const int first = m_nFirstFan;
        const std::vector<FanRecord> fans = m_fans;
        LayOutHand(pTheme);
        m_fans = fans;
        m_nFirstFan = first;
        if (m_pScrollBar && m_pScrollBar->IsWindowVisible())
            m_pScrollBar->SetPos(first, TRUE); // the layout put the bar back to the top
    }
    m_pWinTile->SetImageRow(TILE_ROW_SPARE);
    Redraw();
    Invalidate(FALSE);
}

// Stores the latest advertisement record, replacing the one before, and starts a worker at once or
// leaves the record for the next ShowResult.
void CResultWnd::SetAdInfo(const MsgHeader* pRecord)
{
    if (!pRecord)
        return;
    const CGameRecord rec(pRecord);
    const size_t size = std::min(rec.GetFrameSize(), sizeof m_adRecord);
    std::memset(m_adRecord, 0, sizeof m_adRecord);
    std::memcpy(m_adRecord, pRecord, size);
    // A record longer than the buffer keeps what fits: its length says so.
    const size_t head = MsgHeaderSize(pRecord->id);
    // If the header took 12 bytes, a 5000-byte frame would be cut to 4132 and its length stored as
    // 4120.
    const DWORD length = size > head ? static_cast<DWORD>(size - head) : 0;
    std::memcpy(m_adRecord + 4, &length, 4);
    CMahJongApp* app = GetMahJongApp();
    const BOOL bSeated = app && !app->m_bWatcher && !app->m_nMode;
    // The first record for a seated player is shown even while the window is hidden. After that a
    // record starts a worker on arrival only if the window is visible.
    if ((bSeated && !m_bAdShownOnce) || (m_hWnd && IsWindowVisible())) {
        m_bAdShownOnce = 1;
        StartAdThread();
    }
}

// Builds the page for the stored record, passing the winner's names if a won hand is known, and
// hands it to a new thread. ShowResult returns the id it gives back.
int CResultWnd::StartAdThread()
{
    DWORD stored = 0;
    std::memcpy(&stored, m_adRecord, 4);
    if (!stored)
        return 0;
    CString first, second;
    const int winner = m_result.nWinner;
    CMahjongClientObj* game = m_pOwner->GetMahJongObj();
    if (m_bHasResult && !m_result.bDrawn && game && winner >= 0 && winner < SeatCount()) {
        if (CMahJongPlayer* p = game->GetPlayer(winner)) {
            first = FieldText(p->m_szUserName, sizeof p->m_szUserName);
            second = FieldText(p->m_szNickName, sizeof p->m_szNickName);
        }
    }
    AdvertRecord* ad = LoadAdvertRecord(m_adRecord, first, second, m_szDefaultPage);
    if (!ad)
        return 0;
    // Read now because the record is deleted before the method returns.
    const int id = static_cast<int>(ad->dwId);
    // The job takes the previous worker's future, and m_adShown then becomes this job's own, which
    // links the workers in a chain. The page text is copied into the job, so the thread does not
    // depend on the record.
    auto* job = new AdJob { &m_ctrlWeb, {}, m_adShown, {} };
    m_adShown = job->shown.get_future().share();
    std::snprintf(job->szPage, sizeof job->szPage, "%s", ad->szText1[0] ? ad->szText1 : m_szDefaultPage);
    delete ad;
    WaitForAdWorkers(FALSE);
    HANDLE h = CreateThread(nullptr, 0, &CResultWnd::AdThreadProc, job, 0, nullptr);
    if (h)
        m_vAdWorkers.push_back(h);
    else
        delete job;
    return id;
}

// Owns the job and deletes it at the end. It waits for the worker before it, shows the page and
// then releases the next one.
DWORD WINAPI CResultWnd::AdThreadProc(LPVOID pParam)
{
    auto* job = static_cast<AdJob*>(pParam);
    DWORD result = 1;
    // The first worker has no predecessor: a default-made future is not valid, and waiting on it
    // is not allowed.
    if (job->before.valid())
        job->before.wait();
    // An exception must not leave the thread procedure; once caught, it still lets the promise be
    // kept below.
    try {
        job->pControl->ShowPage(0, job->szPage, nullptr, nullptr, 0, 0);
    } catch (...) {
        result = 0;
    }
    job->shown.set_value();
    delete job;
    return result;
}

// Closes and removes the handles of workers that have ended. StartAdThread calls it with FALSE so
// that the list does not grow with every page; teardown calls it with TRUE.
void CResultWnd::WaitForAdWorkers(BOOL bAll)
{
    for (auto it = m_vAdWorkers.begin(); it != m_vAdWorkers.end();) {
        HANDLE h = *it;
        DWORD r = WAIT_TIMEOUT;
        if (bAll) {
            do
                r = MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_SENDMESSAGE);
            while (r == WAIT_OBJECT_0 + 1);
        } else {
            // A wait of zero only asks whether the thread has ended. WAIT_TIMEOUT means it is
            // still running, and its handle stays in the list for a later call.
            r = WaitForSingleObject(h, 0);
        }
        if (r == WAIT_TIMEOUT) {
            ++it;
            continue;
        }
        CloseHandle(h);
        it = m_vAdWorkers.erase(it);
    }
}

// ---- The set's members for GAMEWND_RESULT --------------------------------------------------------

CWnd* CGameWindowSet::CreateResult(CMainFrame* pFrame) { return Make<CResultWnd>(pFrame); }

int CGameWindowSet::ShowResult(CWnd* pResult, const MsgHeader* pRecord)
{
    // The set holds its windows as plain CWnd pointers. A null pointer or a window of another type
    // fails the cast and gives 0, as a hidden result does.
    auto* wnd = dynamic_cast<CResultWnd*>(pResult);
    return wnd ? wnd->ShowResult(pRecord) : 0;
}

void CGameWindowSet::SetAdInfo(CWnd* pResult, const MsgHeader* pRecord)
{
    if (auto* wnd = dynamic_cast<CResultWnd*>(pResult))
        wnd->SetAdInfo(pRecord);
}

CZKAdCtrl* CGameWindowSet::GetAdControl(CWnd* pResult)
{
    auto* wnd = dynamic_cast<CResultWnd*>(pResult);
    return wnd ? wnd->GetAdControl() : nullptr;
}
