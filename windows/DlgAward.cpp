/*
 * Turns award records into the panel's picture. ShowAward fills one of the two lines from a record
 * and shows the window, while StartAnimation starts a timer whose ticks advance a sprite counter.
 * Both paths, like a theme change, lead to Redraw, which composes fields and sprites into the back
 * buffer. OnPaint only copies that buffer, so a changed field stays unseen until Redraw and a
 * repaint have followed. The CGameWindowSet functions at the end give the rest of the program
 * access to the panel.
 */
#include "windows/DlgAward.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/text.h"
#include "host/user/paint.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongTile.h"
#include "skin/GifAnimSet.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"
#include "table/ThemeManager.h"

#include <algorithm>
#include <cstdio>

namespace {

// A COLORREF holds blue, green and red from the high byte down: this one is red 0x6A, green 0xEA,
// blue 0xCA.
constexpr COLORREF kTextColour = 0xCAEA6A;
constexpr COLORREF kValueColour = 0x00D2FF;

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }

// Looks up a sprite set by number, or its mask: set 2 is "award2.gif" and its mask "award2_a.gif".
CGifAnimSet* Sprite(int nSet, BOOL bMask)
{
    char name[32];
    std::snprintf(name, sizeof name, bMask ? "award%d_a.gif" : "award%d.gif", nSet);
    return Theme().GetGifSet(name);
}

// A missing set and a negative count both give 0, so callers need only test for a positive number.
int SpriteFrames(int nSet)
{
    CGifAnimSet* set = Sprite(nSet, FALSE);
    return set ? std::max(0, set->GetFrameCount(0)) : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgAward, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgAward::CDlgAward(CMainFrame* pFrame)
    : m_pFrame(pFrame)
{
}

// The window is destroyed here, while the object is still a CDlgAward, so that OnDestroy of this
// class still receives the message.
CDlgAward::~CDlgAward()
{
    if (m_hWnd)
        DestroyWindow();
    if (m_hbmFan)
        ::DeleteObject(m_hbmFan);
}

BOOL CDlgAward::Create()
{
    if (!m_pFrame || !m_pFrame->m_hWnd)
        return FALSE;
    // Created without WS_VISIBLE and with no size; ShowAward gives it its place and size. OnCreate
    // runs within this call, and its -1 makes the creation fail.
    return CreateEx(0, AfxRegisterWndClass(CS_SAVEBITS), "Award", WS_CHILD, 0, 0, 0, 0, m_pFrame->m_hWnd, nullptr);
}

int CDlgAward::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) {
        theLog.Printf("【CDlgAward::OnCreate】call CWnd::OnCreate() failed");
        return -1;
    }
    // The buffer has the largest size the panel may take, so a change of layout never needs a new
    // one.
    return m_back.Create(kBackWidth, kBackHeight) == CBackBuffer::OK ? 0 : -1;
}

void CDlgAward::OnDestroy()
{
    // Timers and tools are tied to the window handle, so they go before the base class finishes
    // the destruction.
    for (UINT_PTR id : { TIMER_FIRST, TIMER_SECOND, TIMER_THIRD })
        KillTimer(id);
    DropFanTool();
    m_back.Release();
    CWnd::OnDestroy();
}

// A close request goes to the frame; the panel does not destroy itself.
void CDlgAward::OnClose()
{
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->PostMessage(WM_CLOSE, 0, 0);
}

// Clamps the layout's size to the back buffer: 200 by 100 becomes 150 by 100, and a reversed
// rectangle becomes 0. Redraw and OnPaint both use it, so they cover the same area.
SIZE CDlgAward::PanelSize() const
{
    const RECT rc = Theme().Rect("Award", "rcWnd");
    return { std::clamp<LONG>(rc.right - rc.left, 0, kBackWidth),
        std::clamp<LONG>(rc.bottom - rc.top, 0, kBackHeight) };
}

CString CDlgAward::TileName(int nCode) const
{
    CMahJongTile tile(m_pFrame ? m_pFrame->GetGameBase() : nullptr);
    if (!tile.SetCode(nCode))
        return CString();
    return CString(tile.m_szName);
}

void CDlgAward::DropFanTool()
{
    CToolTipObj& tips = GetMahJongApp()->m_tooltip;
    // The tool goes first, then a balloon still showing the picture, and the bitmap last, so
    // neither is left with a deleted handle.
    if (m_hWnd)
        tips.RemoveTools(m_hWnd, -1);
    if (m_hbmFan) {
        // The balloon on screen may still show the picture.
        if (tips.m_current.image == m_hbmFan)
            tips.Hide();
        ::DeleteObject(m_hbmFan);
        m_hbmFan = nullptr;
    }
}

// Fills the first line for a fan and ties a tooltip to its name. An id outside 0..100 leaves an
// empty name and an empty rectangle, though the value is still kept.
void CDlgAward::FillFan(int nFan, int nValue)
{
    DropFanTool();
    m_nFirstValue = nValue;
    if (nFan < kFirstFan || nFan > kLastFan) {
        theLog.Printf("【CDlgAward::ShowAward】fan %d is not a fan: no name", nFan);
        m_nFanId = -1;
        m_strFirst.Empty();
        ::SetRectEmpty(&m_rcFanName);
        return;
    }
    m_nFanId = nFan;
    // Fan 7 takes its name from string 13007 and its picture from fan_007.gif.
    m_strFirst = LoadResourceText(kFanNames + static_cast<UINT>(nFan));
    char path[64];
    std::snprintf(path, sizeof path, ".\\help\\fan_%03d.gif", nFan);
    m_hbmFan = Theme().LoadPicture(path);
    const POINT at = Theme().Point("Award", "ptRequest1");
    SIZE ext {};
    const HDC hdc = m_back.GetDC();
    HGDIOBJ old = ::SelectObject(hdc, Theme().GetFont(THEMEFONT_NORMAL));
    ::GetTextExtentPoint32(hdc, m_strFirst, m_strFirst.GetLength(), &ext);
    ::SelectObject(hdc, old);
    // The area of the tooltip and of the click that opens the help. A name at (10, 20) that
    // measures 48 by 12 gives 10, 20, 58, 32.
    m_rcFanName = { at.x, at.y, at.x + ext.cx, at.y + ext.cy };
    CToolTipObj& tips = GetMahJongApp()->m_tooltip;
    // With a picture the balloon shows it; without one a fixed text takes its place.
    if (m_hbmFan)
        tips.AddCallbackTool(m_hWnd, kFanTool, &m_rcFanName, m_hbmFan);
    else
        tips.AddToolRect(m_hWnd, kFanTool, &m_rcFanName, LoadResourceText(kFanTip));
}

// Kinds 0 and 1 write the first line, 2 to 7 the second. The line not written keeps its content,
// so two records can fill the panel together until Reset clears it. Other kinds change no text,
// but the panel is still shown.
void CDlgAward::ShowAward(const MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    AwardPanelRecord award {};
    if (!m_hWnd || !DecodeAwardPanel(rec, &award) || !award.bHasArgument) {
        theLog.Printf("【CDlgAward::ShowAward】award of %u bytes without its argument: dropped",
            static_cast<unsigned>(rec.GetLength()));
        return;
    }
    const RECT rc = Theme().Rect("Award", "rcWnd");
    MoveWindow(&rc);
    const int kind = award.nKind;
    if (kind == 0) {
        FillFan(award.nArgument, award.nValue);
    } else if (kind == 1) {
        m_strFirst = TileName(award.nArgument);
        GetMahJongApp()->m_tooltip.RemoveTools(m_hWnd, -1);
        m_nFirstValue = award.nValue;
    } else if (kind >= 2 && kind <= 4) {
        // Kinds 2 to 4 take strings 13212 to 13214 as the text and join it to the argument through
        // the common format 13211.
        const CString what = LoadResourceText(kAwardTexts + static_cast<UINT>(kind));
        m_strSecond = FormatStringId(kCountFormat, "sd", static_cast<LPCSTR>(what), award.nArgument);
        m_nSecondValue = award.nValue;
    } else if (kind >= 5 && kind <= 7) {
        // Two tile codes share the argument: 0x00120005 holds 0x12 in the high half and 5 in the
        // low. Unsigned, so the shift brings in no sign bits.
        const unsigned arg = static_cast<unsigned>(award.nArgument);
        const CString high = TileName(static_cast<int>(arg >> 16)), low = TileName(static_cast<int>(arg & 0xFFFF));
        m_strSecond = FormatStringId(
            kAwardTexts + static_cast<UINT>(kind), "ss", static_cast<LPCSTR>(high), static_cast<LPCSTR>(low));
        m_nSecondValue = award.nValue;
    }
    ShowWindow(SW_SHOW);
    Redraw();
    // Without erasing, since the back buffer covers the panel and an erase would only flicker.
    Invalidate(FALSE);
}

// Unlike ShowAward, this accepts a record without an argument, because only the kind and the value
// matter here.
void CDlgAward::StartAnimation(const MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    AwardPanelRecord award {};
    if (!DecodeAwardPanel(rec, &award)) {
        theLog.Printf(
            "【CDlgAward::StartAnimation】award of %u bytes: dropped", static_cast<unsigned>(rec.GetLength()));
        return;
    }
    StartFrameTimer(award.nValue != 0 ? award.nKind : -1);
}

void CDlgAward::StartFrameTimer(int nKind)
{
    if (!m_hWnd)
        return;
    const int which = nKind == -1 ? 2 : (nKind == 0 || nKind == 1) ? 0 : 1;
    m_anCounter[which] = 0;
    // Setting a timer that already runs replaces it, so a repeated award starts its sprite over.
    SetTimer(static_cast<UINT_PTR>(TIMER_FIRST + which), kFrameMs, nullptr);
}

void CDlgAward::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent < TIMER_FIRST || nIDEvent > TIMER_THIRD) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    const int which = static_cast<int>(nIDEvent - TIMER_FIRST);
    // The first two run twice through set 0, the third three times through set 2; a set without
    // frames stops at its first tick.
    const int limit = which == 2 ? 3 * SpriteFrames(2) : 2 * SpriteFrames(0);
    // With 5 frames in set 0 the limit is 10: ticks 1 to 10 draw frames 1, 2, 3, 4, 0 and the same
    // again. The 11th sets the counter to -1, stops the timer, and the redraw below removes the
    // sprite.
    if (++m_anCounter[which] > limit) {
        m_anCounter[which] = -1;
        KillTimer(nIDEvent);
    }
    Redraw();
    Invalidate(FALSE);
}

void CDlgAward::Reset()
{
    m_strFirst.Empty();
    m_strSecond.Empty();
    m_nFirstValue = 0;
    m_nSecondValue = 0;
    ::SetRectEmpty(&m_rcFanName);
    m_nFanId = -1;
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

void CDlgAward::ApplyTheme() { Redraw(); }

void CDlgAward::Redraw()
{
    const HDC hdc = m_back.GetDC();
    // There is no surface before OnCreate or after OnDestroy, and a theme change may come then.
    if (!hdc)
        return;
    CThemeManager& theme = Theme();
    const SIZE size = PanelSize();
    // The background goes first and wipes the old texts and sprites; everything after it is drawn
    // on top.
    theme.DrawBitmap(hdc, 0, 0, size.cx, size.cy, theme.GetBitmap("Award.bmp"), 0, 0, SRCCOPY);
    HGDIOBJ oldFont = ::SelectObject(hdc, theme.GetFont(THEMEFONT_SMALLBOLD));
    ::SetBkMode(hdc, TRANSPARENT);
    const POINT request1 = theme.Point("Award", "ptRequest1"), award1 = theme.Point("Award", "ptAward1");
    const POINT request2 = theme.Point("Award", "ptRequest2"), award2 = theme.Point("Award", "ptAward2");
    auto text = [&](POINT at, COLORREF cr, const CString& s) {
        ::SetTextColor(hdc, cr);
        ::TextOut(hdc, at.x, at.y, s, s.GetLength());
    };
    CString value;
    value.Format("%d", m_nFirstValue);
    text(request1, kTextColour, m_strFirst);
    text(award1, kValueColour, value);
    text(request2, kTextColour, m_strSecond);
    text(award2, kValueColour, FormatStringId(kValueFormat, "d", m_nSecondValue));
    ::SelectObject(hdc, oldFont);

    // Draws the current frame of a running sprite, centred vertically on its value's point: y 60
    // and a height of 24 put the top at 48. A counter of -1 means not running.
    auto sprite = [&](int nCounter, int nSet, int y) {
        CGifAnimSet* set = Sprite(nSet, FALSE);
        const int frames = SpriteFrames(nSet);
        if (nCounter < 0 || !set || frames <= 0)
            return;
        theme.DrawSpriteFrame(hdc, set, Sprite(nSet, TRUE), nCounter % frames, award1.x, y - set->m_nHeight / 2);
    };
    sprite(m_anCounter[0], 0, award1.y);
    // The second counter plays set 0 too, only beside the second value. All three sprites share
    // the first value's x.
    sprite(m_anCounter[1], 0, award2.y);
    sprite(m_anCounter[2], 2, award2.y);
}

void CDlgAward::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    // BeginPaint and EndPaint run even without a surface; otherwise the window would stay invalid
    // and keep getting paint messages.
    if (hdc && m_back.GetDC()) {
        const SIZE size = PanelSize();
        ::BitBlt(hdc, 0, 0, size.cx, size.cy, m_back.GetDC(), 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CDlgAward::OnLButtonDown(UINT nFlags, CPoint point)
{
    // An empty rectangle contains no point, so after Reset or a rejected fan no click opens the
    // help.
    if (m_pFrame && ::PtInRect(&m_rcFanName, point))
        m_pFrame->ShowFanHelp(m_nFanId);
    CWnd::OnLButtonDown(nFlags, point);
}

// ---------------------------------------------------------------------------- the set's entry points

CWnd* CGameWindowSet::CreateAward(CMainFrame* pFrame) { return Make<CDlgAward>(pFrame); }

void CGameWindowSet::ResetAward(CWnd* pAward)
{
    // A null pointer or a window of another class fails the cast and the call does nothing; the
    // two functions below work the same way.
    if (auto* wnd = dynamic_cast<CDlgAward*>(pAward))
        wnd->Reset();
}

void CGameWindowSet::ShowAward(CWnd* pAward, const MsgHeader* pRecord)
{
    if (auto* wnd = dynamic_cast<CDlgAward*>(pAward))
        wnd->ShowAward(pRecord);
}

void CGameWindowSet::StartAwardAnimation(CWnd* pAward, const MsgHeader* pRecord)
{
    if (auto* wnd = dynamic_cast<CDlgAward*>(pAward))
        wnd->StartAnimation(pRecord);
}
