// The table window's small effects (the countdown and the wait marker, badges, cartoons, the
// meld-choice plates and the call-choice panel), its chat lines, prompts and the seat positions.
#include "host/com/chatctrl.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongPlayer.h"
#include "skin/GifAnimSet.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "table/SoundEffectManager.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The colour key given to each DrawTransparent call below: pixels of this colour in a theme bitmap
// are left out.
constexpr COLORREF kKey = RGB(255, 0, 255);
// A countdown warns once nFrame + 4 exceeds nFrames: with 15 seconds the first warning comes at
// frame 12 (12 + 4 = 16), while frame 11 gives 15 and stays quiet.
constexpr int kWarnSeconds = 4;
constexpr int kCallButton = BTN_CALL;
// Both CallPanelRect and DrawCallPanel clamp to this limit, so the measured panel and the painted
// one have the same width and the tile index stays below 7.
constexpr int kCallPanelTiles = 7;
// The phrase bubble's text and, two pixels lower right, its shadow.
constexpr COLORREF kPhraseText = 0xFFF4B0;
constexpr COLORREF kPhraseShadow = 0x7C6523;

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }

// Gives 0 by 0 for a null handle or one GetObject can't describe, so callers need no test of their
// own before drawing or measuring.
SIZE SizeOf(HBITMAP hbm)
{
    BITMAP bm {};
    if (!hbm || !GetObject(hbm, sizeof bm, &bm))
        return { 0, 0 };
    return { bm.bmWidth, bm.bmHeight };
}

// Puts the index into the theme key, so "rcArrow%d" with 2 looks up "rcArrow2". The format must
// hold exactly one %d, and the finished key must fit 31 characters or it is cut short.
RECT Indexed(LPCSTR section, LPCSTR fmt, int i)
{
    char key[32];
    std::snprintf(key, sizeof key, fmt, i);
    return Theme().Rect(section, key);
}

POINT IndexedPoint(LPCSTR section, LPCSTR fmt, int i)
{
    char key[32];
    std::snprintf(key, sizeof key, fmt, i);
    return Theme().Point(section, key);
}

HBITMAP Picture(LPCSTR fmt, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, fmt, i);
    return Theme().GetBitmap(name);
}

CGifAnimSet* GifSet(LPCSTR fmt, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, fmt, i);
    return Theme().GetGifSet(name);
}

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

} // namespace

// --- Animations -----------------------------------------------------------------------------------

void CMainFrame::StartCountdown(int nPos, int nSeconds)
{
    // Zero or negative seconds change nothing: a countdown or wait marker already running goes on.
    if (nSeconds <= 0)
        return;
    CAnimationMgr* table = m_view.GetAnimationTable();
    // Held over the whole switch from marker to countdown. StopWaitMark takes the same lock again
    // inside it, so the lock has to allow re-entry by the same thread.
    CAnimLock lock(table);
    // Both effects are painted on the same orb, so the marker must go before the countdown comes
    // up.
    if (m_bWaitMark)
        StopWaitMark();
    // The entry is added once and reused while the table still knows its id; an id the table no
    // longer finds leads to a new entry.
    if (m_nCountdownId && table->FindById(m_nCountdownId)) {
        // Cleared before Stop, because OnAnimEvent takes a stop with this flag set and the frames
        // used up as time having run out.
        m_bCountdown = 0;
        table->Stop(m_nCountdownId);
        // Looked up again after Stop, so that no pointer from before that call is written through.
        if (AnimEntry* e = table->FindById(m_nCountdownId)) {
            e->nFrames = static_cast<UINT>(nSeconds);
            e->nUser = nPos;
        }
    } else {
        AnimParam p;
        p.z = 100;
        // One frame lasts a second, so nFrames is the length in seconds and nFrames - nFrame is
        // the time left that Draw shows.
        p.nPeriod = 1000;
        p.nFrames = static_cast<UINT>(nSeconds);
        p.nMode = ANIMMODE_HOLD;
        p.nKind = ANIMKIND_COUNTDOWN;
        p.nUser = nPos;
        // The step event drives the warning of the last seconds, the stop event the handling of
        // expired time; both arrive in OnAnimEvent.
        p.dwEventMask = ANIMEVT_STOP | ANIMEVT_STEP;
        p.pListener = this;
        m_nCountdownId = table->Add(&p);
    }
    // Set before Start, since Draw paints no countdown while it is 0.
    m_bCountdown = 1;
    table->Start(m_nCountdownId);
}

// Ends the countdown early, without the expiry handling, and leaves the wait marker in its place.
void CMainFrame::StopCountdown()
{
    CAnimationMgr* table = m_view.GetAnimationTable();
    CAnimLock lock(table);
    if (!m_nCountdownId)
        return;
    // Must come before Stop, so that this stop is not taken for an expiry, and before
    // StartWaitMark, which would otherwise call back into this method.
    m_bCountdown = 0;
    table->Stop(m_nCountdownId);
    // Position -1 lies outside 0 to 3, so DrawTimerArrow paints no arrow: the marker shows that
    // the table waits, but points at nobody.
    if (!m_bWaitMark)
        StartWaitMark(-1);
}

void CMainFrame::StartWaitMark(int nPos)
{
    CAnimationMgr* table = m_view.GetAnimationTable();
    CAnimLock lock(table);
    // StopCountdown may itself start the marker with -1. That inner call finds m_bCountdown
    // already 0, so the recursion ends there; the code below then restarts the same entry with the
    // wanted position.
    if (m_bCountdown)
        StopCountdown();
    if (m_nWaitMarkId && table->FindById(m_nWaitMarkId)) {
        table->Stop(m_nWaitMarkId);
        if (AnimEntry* e = table->FindById(m_nWaitMarkId))
            e->nUser = nPos;
    } else {
        AnimParam p;
        p.z = 100;
        // Fifteen pictures at 250 ms make one turn of the sandglass last 3.75 seconds before it
        // loops.
        p.nPeriod = 250;
        p.nFrames = 15;
        p.nMode = ANIMMODE_LOOP;
        p.nKind = ANIMKIND_WAIT_MARKER;
        p.nUser = nPos;
        p.pListener = this;
        m_nWaitMarkId = table->Add(&p);
    }
    m_bWaitMark = 1;
    table->Start(m_nWaitMarkId);
}

// Hides the marker without starting anything in its place; StartCountdown relies on that when it
// takes over the orb.
void CMainFrame::StopWaitMark()
{
    CAnimationMgr* table = m_view.GetAnimationTable();
    CAnimLock lock(table);
    if (!m_nWaitMarkId)
        return;
    m_bWaitMark = 0;
    table->Stop(m_nWaitMarkId);
}

// The listener for entries added with this frame as pListener. One call may carry several event
// bits, so they are tested one after the other. Window work is posted where it must not run on the
// calling thread.
void CMainFrame::OnAnimEvent(DWORD dwEvents, AnimEntry* pEntry)
{
    if (!pEntry)
        return;
    const int kind = pEntry->nKind;
    if ((dwEvents & ANIMEVT_REMOVE) && kind == ANIMKIND_DEAL_START) {
        // The hand's sort and layout touch what the interface thread owns: posted there.
        ::PostMessage(m_hWnd, WM_DEAL_ENDED, 0, 0);
    }
    if ((dwEvents & ANIMEVT_REMOVE) && kind == ANIMKIND_CALL)
        m_view.AddFrameLayers(LAYER_OVERLAY);
    // During the deal the own hand is laid out anew at each step; OnDealEnded makes the matching
    // call with TRUE once the hand is sorted.
    if ((dwEvents & ANIMEVT_STEP) && kind == ANIMKIND_DEAL_START) {
        if (auto* own = dynamic_cast<CMahjongClientPlayer*>(GetOwnPlayer()))
            own->LayHandOpen(FALSE, TRUE);
        m_view.AddFrameLayers(LAYER_OVERLAY);
    }
    // Position 3 is the own seat, as GetScreenPos computes it: equal orders give (0 + 3) % 4 = 3.
    // Other seats' countdowns give no warning, and neither does the own one unless m_bPlayer is
    // set.
    if ((dwEvents & ANIMEVT_STEP) && kind == ANIMKIND_COUNTDOWN && pEntry->nUser == 3 && GetMahJongApp()->m_bPlayer
        && pEntry->nFrame + kWarnSeconds > pEntry->nFrames) {
        FlashIfInactive();
        ::PostMessage(m_hWnd, WM_PLAY_SOUND_FX, SOUNDKIND_UI, 31);
    }
    if (dwEvents & ANIMEVT_STOP) {
        m_view.AddFrameLayers(LAYER_OVERLAY);
        // An expiry is told from a stop by StartCountdown or StopCountdown in two ways: the flag
        // is still set and the frames are used up.
        if (kind == ANIMKIND_COUNTDOWN && m_bCountdown && pEntry->nFrame >= pEntry->nFrames) {
            // Cleared first, so that StartWaitMark below does not try to stop a countdown that has
            // already ended.
            m_bCountdown = 0;
            // The own seat's expiry goes on through a 10 ms window timer; for another seat the
            // wait marker takes over at the same position.
            if (pEntry->nUser == 3)
                SetTimer(TIMER_COUNTDOWN, 10, nullptr);
            else if (!m_bWaitMark)
                StartWaitMark(pEntry->nUser);
        }
    }
}

// Runs on the interface thread after the post from OnAnimEvent. The hand is sorted before it is
// laid out, since the layout follows the tiles' order.
LRESULT CMainFrame::OnDealEnded(WPARAM, LPARAM)
{
    if (auto* own = dynamic_cast<CMahjongClientPlayer*>(GetOwnPlayer())) {
        own->SortHand();
        own->LayOutHand(FALSE, TRUE);
        own->LayHandOpen(TRUE, TRUE);
    }
    // A request answered on plates or in call choice keeps the handler it installed meanwhile.
    if (!m_nPlates && !m_bCallMode)
        SetMouseHandler(&CMainFrame::OnTableMouse, MOUSE_MOVE | MOUSE_LDOWN);
    RedrawTable(LAYER_OVERLAY);
    return 0;
}

// A seat's follow-up flight has ended on the render thread; its hand is laid out again here.
LRESULT CMainFrame::OnPlayerRelayout(WPARAM wParam, LPARAM)
{
    if (m_pGame)
        m_pGame->OnPlayerRelayout(static_cast<int>(wParam));
    return 0;
}

// Paints the pointer to one seat's side. The arrows lie side by side in one bitmap, so with a 40
// pixel wide rectangle position 2 is read from x = 80. Positions outside 0 to 3 paint nothing.
void CMainFrame::DrawTimerArrow(HDC hdc, int nPos)
{
    if (nPos < 0 || nPos > 3)
        return;
    HBITMAP arrows = Theme().GetBitmap("timer1.bmp");
    const RECT rc = Indexed("Timer", "rcArrow%d", nPos);
    Theme().DrawTransparent(hdc, rc.left, rc.top, Width(rc), Height(rc), arrows, nPos * Width(rc), 0, kKey);
}

// Paints one entry by its kind. What nUser means depends on the kind: a screen position for the
// timer, a seat for a call, a picture number for a badge or award, packed fields for a win.
void CMainFrame::Draw(HDC hdc, AnimEntry* pEntry)
{
    if (!pEntry)
        return;
    CThemeManager& theme = Theme();
    switch (pEntry->nKind) {
    case ANIMKIND_COUNTDOWN: {
        // The entry can outlive the countdown, because StopCountdown stops it without removing it;
        // the flag decides whether it shows.
        if (!m_bCountdown)
            return;
        const RECT orb = theme.Rect("Timer", "rcOrb");
        theme.DrawTransparent(
            hdc, orb.left, orb.top, Width(orb), Height(orb), theme.GetBitmap("timer0.bmp"), 0, 0, kKey);
        // Both are cast to signed first: a frame past the end then gives a negative number that is
        // clamped to 0, instead of wrapping to a huge one.
        const int r = static_cast<int>(pEntry->nFrames) - static_cast<int>(pEntry->nFrame);
        const RECT num = theme.Rect("Timer", "rcNumber");
        const int w = Width(num), h = Height(num);
        // Tens and units: 7 seconds give 0 and 7, and 120 seconds show as 99 until the rest drops
        // below that.
        const int digits[2] = { std::clamp(r, 0, 99) / 10, std::clamp(r, 0, 99) % 10 };
        HBITMAP strip = theme.GetBitmap("timer2.bmp");
        theme.DrawTransparent(hdc, num.left, num.top, w, h, strip, digits[0] * w, 0, kKey);
        // The tens come from the strip's upper row and the units from the row below it, hence the
        // source y of h here.
        theme.DrawTransparent(hdc, num.left + w, num.top, w, h, strip, digits[1] * w, h, kKey);
        m_nDrawnDigits[0] = digits[0];
        m_nDrawnDigits[1] = digits[1];
        DrawTimerArrow(hdc, pEntry->nUser);
        break;
    }
    case ANIMKIND_WAIT_MARKER: {
        if (!m_bWaitMark)
            return;
        const RECT orb = theme.Rect("Timer", "rcOrb");
        theme.DrawTransparent(
            hdc, orb.left, orb.top, Width(orb), Height(orb), theme.GetBitmap("timer0.bmp"), 0, 0, kKey);
        const RECT glass = theme.Rect("Timer", "rcSandglass");
        theme.DrawTransparent(hdc, glass.left, glass.top, Width(glass), Height(glass), theme.GetBitmap("timer3.bmp"),
            static_cast<int>(pEntry->nFrame % 15) * Width(glass), 0, kKey);
        DrawTimerArrow(hdc, pEntry->nUser);
        break;
    }
    case ANIMKIND_ACTION_BADGE: {
        HBITMAP pic = Picture("state%d.bmp", pEntry->nUser);
        const SIZE s = SizeOf(pic);
        theme.DrawTransparent(hdc, pEntry->x, pEntry->y, s.cx, s.cy, pic, 0, 0, kKey);
        break;
    }
    case ANIMKIND_CALL: {
        // nUser holds a seat, which is turned into a screen position only when painting.
        const POINT pt = IndexedPoint("MainWnd", "ptCallCartoon%d", GetScreenPos(pEntry->nUser));
        // Frames 0 and 1 both show the first picture, as the index is one less than the frame and
        // held at 0.
        const int f = std::max(0, static_cast<int>(pEntry->nFrame) - 1);
        theme.DrawSpriteFrame(hdc, GifSet("state%d.gif", 0), GifSet("state%d_a.gif", 0), f, pt.x, pt.y);
        break;
    }
    case ANIMKIND_WIN: {
        // The low byte is the seat the win came from, the next byte the winner, the rest the
        // picture: 0x50201 means from seat 1, winner 2, picture 5.
        const int from = pEntry->nUser & 0xFF, winner = (pEntry->nUser >> 8) & 0xFF, pic = pEntry->nUser >> 16;
        const int w = GetScreenPos(winner), d = GetScreenPos(from);
        const int f = std::max(0, static_cast<int>(pEntry->nFrame) - 1);
        const POINT pw = IndexedPoint("MainWnd", "ptWinCartoon%d", w);
        theme.DrawSpriteFrame(hdc, GifSet("state%d.gif", pic), GifSet("state%d_a.gif", pic), f, pw.x, pw.y);
        // When both are the same position there is no second seat to mark, and the winner's
        // cartoon stands alone.
        if (d != w) {
            const POINT pd = IndexedPoint("MainWnd", "ptPaoCartoon%d", d);
            theme.DrawSpriteFrame(hdc, GifSet("state%d.gif", 8), GifSet("state%d_a.gif", 8), f, pd.x, pd.y);
        }
        break;
    }
    case ANIMKIND_PHRASE: {
        const CString text = GetPhraseText(pEntry->nUser, 0);
        if (text.IsEmpty())
            return;
        HBITMAP tip = theme.GetBitmap("ThemeSoundTip.bmp");
        const SIZE s = SizeOf(tip);
        theme.DrawTransparent(hdc, pEntry->x, pEntry->y, s.cx, s.cy, tip, 0, 0, kKey);
        RECT rc = theme.Rect("ThemeSoundWnd", "rcTipWnd");
        // The theme gives the text area relative to the bubble's corner, so it is moved to where
        // the bubble stands.
        OffsetRect(&rc, pEntry->x, pEntry->y);
        HGDIOBJ oldFont = SelectObject(hdc, theme.GetFont(THEMEFONT_NORMAL));
        const int oldMode = SetBkMode(hdc, TRANSPARENT);
        const COLORREF oldColour = SetTextColor(hdc, kPhraseShadow);
        // The shadow is drawn first so that the text, moved two pixels up and left, covers it.
        DrawText(hdc, text, text.GetLength(), &rc, DT_WORDBREAK | DT_NOPREFIX);
        OffsetRect(&rc, -2, -2);
        SetTextColor(hdc, kPhraseText);
        DrawText(hdc, text, text.GetLength(), &rc, DT_WORDBREAK | DT_NOPREFIX);
        // The DC belongs to the caller, so colour, mode and font are put back for whatever is
        // painted next.
        SetTextColor(hdc, oldColour);
        SetBkMode(hdc, oldMode);
        if (oldFont)
            SelectObject(hdc, oldFont);
        break;
    }
    case ANIMKIND_PLAYER_STATE: {
        CGifAnimSet* set = GifSet("award%d.gif", pEntry->nUser);
        const int frames = set ? set->GetFrameCount(0) : 0;
        // Besides having nothing to show, a missing or empty set would make the modulo below
        // divide by zero.
        if (frames <= 0)
            return;
        // Repeats the cartoon over the loops ShowAwardCartoon asked for: with 6 pictures, frame 13
        // gives (13 - 1) % 6 = 0, the start of the third loop.
        const int f = std::max(0, static_cast<int>(pEntry->nFrame) - 1) % frames;
        theme.DrawSpriteFrame(hdc, set, GifSet("award%d_a.gif", pEntry->nUser), f, pEntry->x, pEntry->y);
        break;
    }
    default:
        break;
    }
}

// Shows a short-lived picture beside a seat. The own seat gets none unless the user is a watcher.
void CMainFrame::ShowActionBadge(int nSeat, int nPicture, int nPeriod)
{
    CMahJongApp* app = GetMahJongApp();
    if (nSeat == CMahJongApp::GetOwnSeat() && !app->m_bWatcher)
        return;
    const RECT rc = Indexed("MainWnd", "rcShowCartoon%d", GetScreenPos(nSeat));
    AnimParam p;
    p.x = rc.left;
    p.y = rc.top;
    p.z = 80;
    p.nPeriod = static_cast<UINT>(std::max(1, nPeriod));
    p.nFrames = 2;
    // The entry leaves the table by itself after its frames, so no id needs to be kept.
    p.nMode = ANIMMODE_REMOVE;
    p.nKind = ANIMKIND_ACTION_BADGE;
    p.nUser = nPicture;
    p.dwEventMask = ANIMEVT_REMOVE | ANIMEVT_STEP;
    p.pListener = this;
    CAnimationMgr* table = m_view.GetAnimationTable();
    table->Start(table->Add(&p));
}

// Plays an award over a seat's avatar and returns how long it runs in milliseconds, so the caller
// can time what follows: 3 loops of 5 pictures at 200 ms give 3000.
int CMainFrame::ShowAwardCartoon(int nSeat, int nAward, int nLoops)
{
    const RECT rc = Indexed("MainWnd", "rcAvatar%d", GetScreenPos(nSeat));
    CGifAnimSet* set = GifSet("award%d.gif", nAward);
    const int frames = set ? set->GetFrameCount(0) : 0;
    const SIZE gif = set ? SIZE { set->m_nWidth, set->m_nHeight } : SIZE { 0, 0 };
    AnimParam p;
    // Centres the cartoon on the avatar: a 60 pixel picture over a 100 pixel avatar starts 20
    // pixels in. A wider picture gives a negative offset and sticks out equally on both sides.
    p.x = rc.left + (Width(rc) - gif.cx) / 2;
    p.y = rc.top;
    p.z = 9;
    p.nPeriod = 200;
    // At least one frame, so a missing picture set still yields a valid entry and a duration of
    // 200 ms.
    p.nFrames = static_cast<UINT>(std::max(1, nLoops * frames));
    p.nMode = ANIMMODE_REMOVE;
    p.nKind = ANIMKIND_PLAYER_STATE;
    p.nUser = nAward;
    p.pListener = this;
    const int id = AddAnimation(&p);
    StartAnimation(id);
    return static_cast<int>(p.nFrames * p.nPeriod);
}

// --- Plates and the call panel -------------------------------------------------------------------

void CMainFrame::ShowMeldChoices(const MeldInfo* pMelds, int n)
{
    if (n <= 0 || !pMelds)
        return;
    // More melds than there are plates are cut off, which keeps the count within m_pPlates.
    n = std::min(n, kPlates);
    {
        // The plates and their count change together under the lock; it is let go before the
        // window work below.
        CAnimLock lock(m_view.GetAnimationTable());
        m_nPlates = CMeldChoiceBox::ShowPlates(m_pPlates, pMelds, n);
    }
    // Clicks now go to the plates. OnDealEnded leaves this handler alone as long as m_nPlates is
    // not 0.
    SetMouseHandler(&CMainFrame::OnTableMouseMeld, MOUSE_MOVE | MOUSE_LDOWN);
    // Request flag 0x20 holds the pass button back; without a game object the button is shown.
    if (!(m_pGame && (m_pGame->m_nRequestFlags & 0x20)))
        ShowButton(BTN_PASS, TRUE);
    RedrawTable(LAYER_OVERLAY);
}

// Paints the plates set up by ShowMeldChoices. They stay hidden in call mode, where the call panel
// is used instead.
void CMainFrame::DrawMeldChoices(HDC hdc)
{
    if (m_bCallMode)
        return;
    for (int i = 0; i < m_nPlates && i < kPlates; ++i)
        if (m_pPlates[i])
            m_pPlates[i]->Draw(hdc);
}

void CMainFrame::DrawReadyHints(HDC hdc) { DrawCallPanel(hdc); }

// Works out where the call panel goes for a given number of tiles. Returns FALSE, leaving the
// rectangle untouched, when the picture or the output pointer is missing.
BOOL CMainFrame::CallPanelRect(int nTileX, int nTiles, RECT* pRect)
{
    CThemeManager& theme = Theme();
    HBITMAP pic = theme.GetBitmap("calltip.bmp");
    const SIZE s = SizeOf(pic);
    const RECT first = theme.Rect("Calltip", "rcFirstTip");
    // The bitmap holds two equal halves, picture and mask, so one cell is half its width.
    const int cell = s.cx / 2, cw = Width(first);
    if (!pic || cell <= 0 || !pRect)
        return FALSE;
    nTiles = std::clamp(nTiles, 0, kCallPanelTiles);
    // The panel is a left border, one column per tile and a right border. With a cell of 60 and
    // the first tile from 10 to 40, the borders are 10 and 20 and three tiles need 10 + 90 + 20 =
    // 120.
    const int left = first.left, right = cell - first.right;
    const int w = left + nTiles * cw + right;
    RECT btn {};
    // The button's real place is preferred; before its window exists the theme's rectangle stands
    // in.
    if (m_buttons[kCallButton].m_hWnd) {
        m_buttons[kCallButton].GetWindowRect(&btn);
        ScreenToClient(&btn);
    } else {
        btn = theme.Rect("MainWnd", "rcMainButton10");
    }
    // Centred on the tile, then pushed left to end at the button: width 120, tile at 500 and
    // button at 520 give 440, then 400. The window's left edge is applied last and so wins over
    // the button.
    int x = nTileX - w / 2;
    if (x + w > btn.left)
        x = btn.left - w;
    x = std::max(0, x);
    *pRect = { x, btn.bottom - s.cy, x + w, btn.bottom };
    return TRUE;
}

// Shows which tiles would complete the hand if the tile under the mouse were discarded, with the
// fan total and remaining count for each. It needs call mode, a hot tile and option 0x002.
void CMainFrame::DrawCallPanel(HDC hdc)
{
    if (!m_bCallMode || !m_pHotTile || !m_pGame || !(m_pGame->GetOptions() & 0x002))
        return;
    // Must live until the end of the method, as info points into it.
    std::vector<ReadyInfo> ready;
    m_pGame->GetReadyResult(&ready);
    const int code = m_pHotTile->m_nCode;
    const ReadyInfo* info = nullptr;
    for (const ReadyInfo& r : ready)
        if (r.discardCode == code)
            info = &r;
    if (!info)
        return;
    const int n = std::clamp(info->count, 0, kCallPanelTiles);
    int tileX = 0, tileY = 0;
    m_pHotTile->GetPos(&tileX, &tileY);
    RECT panel;
    if (!CallPanelRect(tileX, n, &panel))
        return;
    CThemeManager& theme = Theme();
    HBITMAP pic = theme.GetBitmap("calltip.bmp");
    const SIZE s = SizeOf(pic);
    const RECT first = theme.Rect("Calltip", "rcFirstTip");
    const int cell = s.cx / 2, cw = Width(first), h = s.cy;
    const int left = first.left, right = cell - first.right;
    HDC scratch = theme.GetScratchDC();
    HDC mem = theme.GetMemDC();
    const int w = Width(panel);
    // The scratch surface has a fixed size, so a larger panel is not painted at all.
    if (!scratch || !mem || w > CThemeManager::kScratchWidth || h > CThemeManager::kScratchHeight)
        return;
    // The scratch and memory DCs come from the theme and are not this call's own, so the lock is
    // held while they are in use.
    CAnimLock lock(theme.GetAnimationTable());
    // The background is copied first, so that the masked picture is put together over what is
    // already there.
    BitBlt(scratch, 0, 0, w, h, hdc, panel.left, panel.top, SRCCOPY);
    HGDIOBJ old = SelectObject(mem, pic);
    // Copies one vertical slice in two steps: AND with the mask half blacks out the shape and
    // keeps the background where the mask is white, then OR with the picture half fills the shape
    // in.
    auto part = [&](int dx, int srcX, int cx) {
        BitBlt(scratch, dx, 0, cx, h, mem, cell + srcX, 0, SRCAND);
        BitBlt(scratch, dx, 0, cx, h, mem, srcX, 0, SRCPAINT);
    };
    part(0, 0, left);
    // The single tile column of the bitmap is repeated for each tile, between the two borders.
    for (int j = 0; j < n; ++j)
        part(left + j * cw, first.left, cw);
    part(left + n * cw, first.right, right);
    SelectObject(mem, old);
    // Constant alpha of 180 out of 255 lets about 30 percent of the table show through.
    BLENDFUNCTION bf { AC_SRC_OVER, 0, 180, 0 };
    AlphaBlend(hdc, panel.left, panel.top, w, h, scratch, 0, 0, w, h, bf);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(255, 255, 255));
    HGDIOBJ oldFont = SelectObject(hdc, theme.GetFont(THEMEFONT_NORMAL));
    const POINT fans = theme.Point("Calltip", "ptFansInfo"), left2 = theme.Point("Calltip", "ptLeftTileInfo");
    for (int j = 0; j < n; ++j) {
        const int x = panel.left + first.left + j * cw, y = panel.top + first.top;
        // The tile objects are kept and reused, so code and position are set just before painting.
        // An empty slot still gets its two texts.
        if (CMahjongClientTile* t = m_pCallTiles[j]) {
            t->SetCode(info->wins[j].tileCode);
            t->SetPos(x, y);
            t->Paint(hdc);
        }
        const CString a = FormatStringId(13103, "d", info->wins[j].fanTotal);
        const CString b = FormatStringId(13104, "d", m_pGame->GetRemainingCount(info->wins[j].tileCode));
        TextOut(hdc, x + fans.x, y + fans.y, a, a.GetLength());
        TextOut(hdc, x + left2.x, y + left2.y, b, b.GetLength());
    }
    if (oldFont)
        SelectObject(hdc, oldFont);
}

// --- Chat, prompts, positions ---------------------------------------------------------------------

CString CMainFrame::ChatLine(LPCSTR pszText, COLORREF crColour, int nSize)
{
    char prefix[64];
    // Starts a new line and puts the style tag before the text: size 12 and RGB(255, 0, 128) give
    // "<s=12,c=#FF#00#80,b>".
    std::snprintf(prefix, sizeof prefix, "\r\n<s=%d,c=#%02X#%02X#%02X,b>", nSize, GetRValue(crColour),
        GetGValue(crColour), GetBValue(crColour));
    CString line(prefix);
    line += pszText ? pszText : "";
    return line;
}

void CMainFrame::AddChatText(LPCSTR pszText, COLORREF crColour, int nSize)
{
    m_chat.InvokeVoid(kChatAddText, { host::DispArg::Str(ChatLine(pszText, crColour, nSize)) });
}

// Brings the scores in the chat's user list up to date, matching players to rows by name. It does
// nothing until both the chat control and a game object exist.
void CMainFrame::UpdateChatScores()
{
    if (!m_chat.GetControlWindow() || !m_pGameBase)
        return;
    CMahJongApp* app = GetMahJongApp();
    for (int i = 0; i < app->m_nPlayerCount; ++i) {
        CMahJongPlayer* p = m_pGameBase->GetPlayer(i);
        if (!p)
            continue;
        // The name is copied as a fixed-length field; the zero-filled buffer supplies the
        // terminator, so m_szUserName must stay shorter than 24 bytes.
        char name[24] = {};
        std::memcpy(name, p->m_szUserName, sizeof p->m_szUserName);
        // With option 0x020 the score is written straight into the list's cell; otherwise the
        // control is asked to do it.
        if (m_pGame && (m_pGame->GetOptions() & 0x020)) {
            HWND list = m_chat.GetUserListWnd();
            LVFINDINFO find {};
            find.flags = LVFI_STRING;
            find.psz = name;
            // Starting at -1 searches from the top. A missing list gives -1 too, the same as a
            // name not found, and the player is skipped.
            const int row = list ? static_cast<int>(::SendMessage(
                                list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)))
                                 : -1;
            if (row >= 0) {
                char score[16];
                std::snprintf(score, sizeof score, "%d", p->m_nScore);
                LVITEM item {};
                item.iSubItem = 3;
                item.pszText = score;
                ::SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            }
        } else {
            m_chat.SetUserScore(name, p->m_nScore);
        }
    }
}

void CMainFrame::UpdateChatStates()
{
    if (!m_chat.GetControlWindow() || !m_pGameBase)
        return;
    CMahJongApp* app = GetMahJongApp();
    for (int i = 0; i < app->m_nPlayerCount; ++i)
        if (CMahJongPlayer* p = m_pGameBase->GetPlayer(i)) {
            char name[24] = {};
            std::memcpy(name, p->m_szUserName, sizeof p->m_szUserName);
            m_chat.SetUserStatus(name, p->m_nStateValue);
        }
}

// Compares without regard to case and returns the first match in seat order, or null.
CMahJongPlayer* CMainFrame::GetPlayerByName(LPCSTR pszName)
{
    if (!m_pGameBase || !pszName)
        return nullptr;
    CMahJongApp* app = GetMahJongApp();
    for (int i = 0; i < app->m_nPlayerCount; ++i) {
        CMahJongPlayer* p = m_pGameBase->GetPlayer(i);
        char name[24] = {};
        if (p)
            std::memcpy(name, p->m_szUserName, sizeof p->m_szUserName);
        if (p && CString(name).CompareNoCase(pszName) == 0)
            return p;
    }
    return nullptr;
}

// Shows a tip, or hides the current one when the text is null. The text, place and closing
// behaviour are set anew with each showing.
void CMainFrame::ShowPrompt(LPCSTR pszText, int bAtCursor, int ms, int bCloseOnClick)
{
    if (!m_pPromptTip || !m_pPromptTip->m_hWnd)
        return;
    if (!pszText) {
        m_pPromptTip->HideTip();
        return;
    }
    // Zero stands for the default of 6000 ms.
    m_pPromptTip->SetAutoHideTime(ms ? ms : 6000);
    POINT pt;
    // Only the value 1 places the tip at the cursor, whose screen position is converted to the
    // window's; other values use the theme's place.
    if (bAtCursor == 1) {
        GetCursorPos(&pt);
        ScreenToClient(&pt);
    } else {
        pt = Theme().Point("Item", "ptTipPos");
    }
    m_pPromptTip->SetCloseOnClick(bCloseOnClick);
    m_pPromptTip->ShowTip(pszText, pt.x, pt.y, pt.x, pt.y, 0);
}

void CMainFrame::FlashIfInactive()
{
    CWnd* main = AfxGetMainWnd();
    if (main && ::GetForegroundWindow() != main->m_hWnd)
        ::FlashWindow(main->m_hWnd, TRUE);
}

// A cursor set by the item side takes precedence; returning TRUE keeps the default handling from
// replacing it.
BOOL CMainFrame::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_pItem && m_pItem->ApplyCursor())
        return TRUE;
    return CFrameWnd::OnSetCursor(pWnd, nHitTest, message);
}

// Turns a seat into a place on screen from 0 to 3, which callers put into theme keys. The own seat
// comes out as 3 by the order formula. A bad seat or a missing player gives 0.
int CMainFrame::GetScreenPos(int nSeat)
{
    if (!m_pGameBase)
        return 0;
    const int count = m_pGameBase->m_InitParam.nPlayerCount;
    if (nSeat < 0 || nSeat >= std::max(count, 1) || nSeat >= 4) {
        theLog.Printf("【CMainFrame::GetScreenPos】seat %d is not a seat of the table", nSeat);
        return 0;
    }
    CMahJongPlayer* p = m_pGameBase->GetPlayer(nSeat);
    // A client player knows its own position; the mask keeps it within 0 to 3.
    if (auto* client = dynamic_cast<CMahjongClientPlayer*>(p))
        return client->GetScreenPos() & 3;
    CMahJongPlayer* own = GetOwnPlayer();
    if (!p || !own)
        return 0;
    // With own order 0, orders 1, 2 and 3 land on 2, 1 and 0. The added 4 and second modulo keep
    // the result positive, as C++ remainders take the sign of the left operand.
    return ((own->m_nOrder - p->m_nOrder + 3) % 4 + 4) % 4;
}

void CMainFrame::ShowCallSetup(BOOL bShow) { GetGameWindows()->ShowCallSetupAtLayout(m_pCallSetup, bShow); }

void CMainFrame::ShowFanHelp(int nFan)
{
    if (m_pHelpWnd)
        GetGameWindows()->ShowHelp(m_pHelpWnd, nFan);
}
