/*
 * Presents the server's multiplier offer and returns the player's answer. ShowMultipleChoice
 * passes the packed word to ShowChoice, which sets up the buttons, hint and timer, and then marks
 * an answer as owed in m_bPending. A button click and the end of the countdown both arrive in
 * OnChoose, which sends an owed answer, clears the mark and hides the popup. m_nChoice outlives
 * the popup's showing and becomes the default for the next offer. Drawing goes into a back buffer
 * in Redraw, and OnPaint copies it to the screen.
 */
#include "windows/DlgMultipleScore.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongPlayer.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// A COLORREF holds blue, green, red from the high byte down, so this is red 0x80, green 0xCA, blue
// 0xE9.
constexpr COLORREF kCaptionColour = 0xE9CA80;
constexpr COLORREF kTipColour = 0xE0C79B;
constexpr int kLastIndex = CDlgMultipleScore::BUTTONS - 1;
constexpr int kRegionBand = 20;

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }

RECT ButtonRect(int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "rcButton%d", i);
    return Theme().Rect("MultipleScore", key);
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgMultipleScore, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_COMMAND(CDlgMultipleScore::FIRST_BUTTON_ID, OnBtnMultiple0)
ON_COMMAND(CDlgMultipleScore::FIRST_BUTTON_ID + 1, OnBtnMultiple1)
ON_COMMAND(CDlgMultipleScore::FIRST_BUTTON_ID + 2, OnBtnMultiple2)
ON_COMMAND(CDlgMultipleScore::FIRST_BUTTON_ID + 3, OnBtnMultiple3)
ON_COMMAND(CDlgMultipleScore::FIRST_BUTTON_ID + 4, OnBtnMultiple4)
END_MESSAGE_MAP()

CDlgMultipleScore::Offer CDlgMultipleScore::Unpack(DWORD dwChoice)
{
    Offer o;
    // The cast comes before the shift so that the sign of the base survives: 0xFFFF in the upper
    // half gives -1, not 65535. As a whole, 0x00020403 unpacks to base 2, shown 4, selectable 3.
    o.nBase = static_cast<int>(dwChoice) >> 16;
    o.nShown = std::min(static_cast<int>((dwChoice >> 8) & 0xFF), kLastIndex);
    o.nSelectable = std::min(static_cast<int>(dwChoice & 0xFF), kLastIndex);
    return o;
}

CString CDlgMultipleScore::Caption(int nBase, int nIndex)
{
    // Computed in 64 bits so that a large base can be tested against the int range before it is
    // formatted. Base 3 at index 2 gives "x12".
    const long long v = static_cast<long long>(nBase) * (1LL << std::clamp(nIndex, 0, kLastIndex));
    CString s;
    if (v >= INT_MIN && v <= INT_MAX)
        s.Format("x%d", static_cast<int>(v));
    return s;
}

CDlgMultipleScore::CDlgMultipleScore(CMainFrame* pFrame)
    : m_pFrame(pFrame)
{
}

CDlgMultipleScore::~CDlgMultipleScore()
{
    // The window has to go while this class is still whole: OnDestroy uses its members, and the
    // base destructor would run after they are gone.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDlgMultipleScore::Create()
{
    if (!m_pFrame || !m_pFrame->m_hWnd)
        return FALSE;
    // Created with no size; OnCreate moves it to the theme's rectangle.
    return CreateEx(
        0, AfxRegisterWndClass(CS_SAVEBITS), "MultipleScore", WS_POPUP, 0, 0, 0, 0, m_pFrame->m_hWnd, nullptr);
}

RECT CDlgMultipleScore::ScreenRect() const
{
    // The theme gives the rectangle in the frame's client coordinates, but a popup is placed in
    // screen coordinates.
    RECT rc = Theme().Rect("MultipleScore", "rcWnd");
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->ClientToScreen(&rc);
    return rc;
}

void CDlgMultipleScore::SkinButton(int nIndex)
{
    m_buttons[nIndex].SetBitmap(Theme().GetBitmap("MultipleScoreBtn.bmp"), 4, 0, 250);
}

// Each return of -1 makes the window creation fail, and so Create as well.
int CDlgMultipleScore::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CDlgMultipleScore::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    const RECT rc = ScreenRect();
    MoveWindow(&rc, FALSE);
    Theme().SetWindowRgnFromBitmap(m_hWnd, Theme().GetBitmap("multiplescore.bmp"), kRegionBand, 0xFF00FF);
    const CBackBuffer::Result back = m_back.Create(rc.right - rc.left, rc.bottom - rc.top);
    if (back == CBackBuffer::NO_BITMAP)
        theLog.Printf("CreateCompatibleBitmap Error!");
    if (back != CBackBuffer::OK)
        return -1;
    for (int i = 0; i < BUTTONS; ++i) {
        if (!m_buttons[i].Create("", BS_OWNERDRAW | WS_VISIBLE, ButtonRect(i), this, FIRST_BUTTON_ID + i))
            return -1;
        SkinButton(i);
        // The buttons stay hidden and disabled until ShowChoice decides which of them the offer
        // allows.
        m_buttons[i].EnableWindow(FALSE);
        m_buttons[i].ShowWindow(SW_HIDE);
    }
    // -1 stands for no offer yet: the first offer then takes its highest selectable index, and
    // SendCurrentChoice refuses to send.
    m_nChoice = -1;
    return 0;
}

void CDlgMultipleScore::OnDestroy()
{
    KillTimer(TIMER_COUNTDOWN);
    m_back.Release();
    m_fontCaption.DeleteObject();
    CWnd::OnDestroy();
}

void CDlgMultipleScore::OnClose()
{
    // A close request is passed to the frame, and the popup itself is not destroyed by it.
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->PostMessage(WM_CLOSE, 0, 0);
}

void CDlgMultipleScore::ShowChoice(DWORD dwChoice, int nSeconds)
{
    if (!m_hWnd)
        return;
    const Offer offer = Unpack(dwChoice);
    // The previous choice is kept as the default while the new offer allows it. With a limit of 3,
    // an earlier 1 stays 1, while an earlier 4 or no choice becomes 3.
    if (m_nChoice == -1 || m_nChoice > offer.nSelectable)
        m_nChoice = offer.nSelectable;
    // Made at the first offer and reused for later ones; OnDestroy deletes it.
    if (!m_fontCaption.m_hObject)
        m_fontCaption.CreateFont(Theme().IsLarge() ? 22 : 18, 0, 0, 0, 1000, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    // Every button carries its multiple; those past this offer's limit stay out of reach, whatever
    // an earlier offer allowed.
    for (int i = 0; i < BUTTONS; ++i) {
        CSkinButton& b = m_buttons[i];
        b.SetText(Caption(offer.nBase, i), static_cast<HFONT>(m_fontCaption.m_hObject), kCaptionColour);
        b.EnableWindow(i <= offer.nSelectable);
        b.ShowWindow(i <= offer.nSelectable ? SW_SHOW : SW_HIDE);
    }
    // The hint names the multiple of the highest shown index, not of the selectable one: base 2
    // with shown 3 gives 16. A 16-bit base times at most 16 fits an int.
    m_strTip = FormatStringId(kHintFormat, "d", offer.nBase * (1 << offer.nShown));
    m_ptTip = Theme().Point("MultipleScore", "ptTip");
    CMahJongPlayer* own = m_pFrame ? m_pFrame->GetOwnPlayer() : nullptr;
    // These buttons were disabled above and are now visible without being clickable. With
    // selectable 2 and shown 4, buttons 3 and 4 appear this way; if shown is not above selectable,
    // the loop does nothing.
    if (own && own->m_nSeatValue < kOwnValueLimit)
        for (int i = offer.nSelectable + 1; i <= offer.nShown; ++i)
            m_buttons[i].ShowWindow(SW_SHOW);
    const RECT rc = ScreenRect();
    MoveWindow(&rc, TRUE);
    ShowWindow(SW_SHOW);
    m_nSeconds = nSeconds;
    // Setting a timer with the same id replaces the running one, so a new offer starts with a full
    // second.
    SetTimer(TIMER_COUNTDOWN, kCountdownMs, nullptr);
    Redraw();
    Invalidate(FALSE);
}

void CDlgMultipleScore::Send(int nIndex)
{
    CGameFrame answer = EncodeMultipleChoice(CMahJongApp::GetOwnSeat(), nIndex);
    if (m_pFrame && answer.GetFrame())
        static_cast<IMsgSender*>(m_pFrame)->SendMsg(answer.GetFrame(), 0);
}

void CDlgMultipleScore::SendCurrentChoice()
{
    // Before any offer there is no choice to answer with: the server would read index -1.
    if (m_nChoice < 0) {
        theLog.Printf("【CDlgMultipleScore::SendCurrentChoice】no offer was shown yet: nothing sent");
        return;
    }
    Send(m_nChoice);
}

// The common end of a click and of a timeout. The answer goes out only while one is owed, and
// clearing m_bPending keeps a second call from sending again.
void CDlgMultipleScore::OnChoose(int nIndex)
{
    if (m_bPending) {
        Send(nIndex);
        m_bPending = 0;
    }
    for (CSkinButton& b : m_buttons)
        if (b.m_hWnd) {
            b.ShowWindow(SW_HIDE);
            b.EnableWindow(FALSE);
        }
    // Kept after hiding, as the default for the next offer.
    m_nChoice = nIndex;
    // A minimised main window is restored without taking the focus from the program the user is
    // working in.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd && main->IsIconic())
        main->ShowWindow(SW_SHOWNOACTIVATE);
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        KillTimer(TIMER_COUNTDOWN);
    }
    if (m_pFrame)
        m_pFrame->ShowPrompt(nullptr, 0, 0, 0);
}

void CDlgMultipleScore::OnBtnMultiple0() { OnChoose(0); }
void CDlgMultipleScore::OnBtnMultiple1() { OnChoose(1); }
void CDlgMultipleScore::OnBtnMultiple2() { OnChoose(2); }
void CDlgMultipleScore::OnBtnMultiple3() { OnChoose(3); }
void CDlgMultipleScore::OnBtnMultiple4() { OnChoose(4); }

void CDlgMultipleScore::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_COUNTDOWN) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // A countdown given as 0 or less ends at once: an owed answer always goes out.
    if (m_nSeconds-- <= 1) {
        KillTimer(TIMER_COUNTDOWN);
        OnChoose(m_nChoice);
    }
    Redraw();
    Invalidate(FALSE);
}

void CDlgMultipleScore::ApplyTheme()
{
    // The buttons take their new bitmaps here; nothing else in the popup is redrawn by this call.
    for (int i = 0; i < BUTTONS; ++i)
        if (m_buttons[i].m_hWnd)
            SkinButton(i);
}

void CDlgMultipleScore::Redraw()
{
    const HDC hdc = m_back.GetDC();
    if (!hdc)
        return;
    CThemeManager& theme = Theme();
    const RECT wnd = theme.Rect("MultipleScore", "rcWnd");
    theme.DrawBitmap(
        hdc, 0, 0, wnd.right - wnd.left, wnd.bottom - wnd.top, theme.GetBitmap("multiplescore.bmp"), 0, 0, SRCCOPY);
    const RECT timer = theme.Rect("MultipleScore", "rcTimer");
    const int w = timer.right - timer.left, h = timer.bottom - timer.top;
    // Only two digits are drawn, so the value is held to 0 to 99. The digit bitmap is a row of
    // cells of width w: 47 copies the cells at 4w and 7w.
    const int seconds = std::clamp(m_nSeconds, 0, 99);
    HBITMAP digits = theme.GetBitmap("timernumber.bmp");
    theme.DrawBitmap(hdc, timer.left, timer.top, w, h, digits, w * (seconds / 10), 0, SRCCOPY);
    // rcTimer covers the tens digit alone; the units digit starts at its right edge with the same
    // size.
    theme.DrawBitmap(hdc, timer.right, timer.top, w, h, digits, w * (seconds % 10), 0, SRCCOPY);
    if (m_nChoice >= 0 && m_nChoice <= kLastIndex) {
        // rcFlagDistance is not a place but four offsets, each added to the matching edge of the
        // button. The flag marks the choice that the countdown would send.
        const RECT b = ButtonRect(m_nChoice), d = theme.Rect("MultipleScore", "rcFlagDistance");
        const RECT flag = { b.left + d.left, b.top + d.top, b.right + d.right, b.bottom + d.bottom };
        theme.DrawBitmap(hdc, flag.left, flag.top, flag.right - flag.left, flag.bottom - flag.top,
            theme.GetBitmap("autoflag.bmp"), 0, 0, SRCCOPY);
    }
    HGDIOBJ old = ::SelectObject(hdc, theme.GetFont(THEMEFONT_NORMAL));
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, kTipColour);
    ::TextOut(hdc, m_ptTip.x, m_ptTip.y, m_strTip, m_strTip.GetLength());
    ::SelectObject(hdc, old);
}

void CDlgMultipleScore::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc && m_back.GetDC()) {
        CDC* dc = CDC::FromHandle(hdc);
        // The buttons are cut out of the clip region first, so that copying the background does
        // not paint over them.
        for (CSkinButton& b : m_buttons)
            if (b.m_hWnd)
                b.ExcludeFromParentClip(dc);
        const RECT wnd = Theme().Rect("MultipleScore", "rcWnd");
        ::BitBlt(hdc, 0, 0, wnd.right - wnd.left, wnd.bottom - wnd.top, m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// ---------------------------------------------------------------------------- the set's entry points

CWnd* CGameWindowSet::CreateMultiple(CMainFrame* pFrame) { return Make<CDlgMultipleScore>(pFrame); }

void CGameWindowSet::SetPendingContinue(CWnd* pMultiple)
{
    // A null pointer or a window of another type fails the cast and is ignored, here and in the
    // two functions below.
    if (auto* wnd = dynamic_cast<CDlgMultipleScore*>(pMultiple))
        wnd->m_bPending = 1;
}

void CGameWindowSet::SendCurrentChoice(CWnd* pMultiple)
{
    if (auto* wnd = dynamic_cast<CDlgMultipleScore*>(pMultiple))
        wnd->SendCurrentChoice();
}

void CGameWindowSet::ShowMultipleChoice(CWnd* pMultiple, DWORD dwChoice, int nSeconds)
{
    auto* wnd = dynamic_cast<CDlgMultipleScore*>(pMultiple);
    if (!wnd)
        return;
    // ShowChoice returns early when there is no window; the visibility test below then leaves no
    // answer owed.
    wnd->ShowChoice(dwChoice, nSeconds);
    // The offer is owed an answer once the choice is on screen.
    if (wnd->IsWindowVisible())
        wnd->m_bPending = 1;
}
