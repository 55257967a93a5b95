/*
 * Shows the result of a finding item for a limited time. ShowFindInfo decodes the record through
 * SetInfo and opens the window only if that succeeds. ShowInfo then starts the countdown, and each
 * timer tick lowers it and composes the window again until it hides.
 */
#include "windows/ItemFindInfo.h"

#include "platform/LogFile.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"

#include <algorithm>
#include <cstdio>

BEGIN_MESSAGE_MAP(CItemFindInfo, CItemWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_COMMAND(CItemFindInfo::IDC_CLOSE, OnBtnClose)
END_MESSAGE_MAP()

CItemFindInfo::CItemFindInfo(CMainFrame* pFrame)
    : CItemWnd(pFrame, "ItemFindInfo", "ItemFindInfo", "ItemFindWnd.bmp")
{
}

CItemFindInfo::~CItemFindInfo()
{
    if (m_hWnd)
        DestroyWindow();
    delete m_pTile;
}

int CItemFindInfo::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CreateBase(lpcs, "CItemFindInfo") == -1)
        return -1;
    if (!MakeButton(m_btnClose, IDC_CLOSE, "rcBtnOK", "ItemFindBtn.bmp"))
        return -1;
    m_pTile = new CMahjongClientTile(m_pFrame->GetMahJongObj());
    m_pTile->SetImageRow(TILE_ROW_SPARE);
    const POINT pt = LayoutPoint("ptTile");
    m_pTile->SetPos(pt.x, pt.y);
    return 0;
}

void CItemFindInfo::ApplyTheme()
{
    SkinButton(m_btnClose, "rcBtnOK", "ItemFindBtn.bmp");
    if (m_pTile) {
        const POINT pt = LayoutPoint("ptTile");
        m_pTile->SetPos(pt.x, pt.y);
    }
    Redraw();
}

// Decodes into a local record first, so a malformed one leaves the values and tile of the previous
// result untouched. The sprite's code is one above the record's: tile 0 becomes code 1, and -1
// becomes 0.
BOOL CItemFindInfo::SetInfo(const MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    ItemFindInfoRecord info {};
    if (!DecodeItemFindInfo(rec, &info)) {
        theLog.Printf("【CItemFindInfo::SetInfo】malformed find information of %u bytes: dropped",
            static_cast<unsigned>(rec.GetLength()));
        return FALSE;
    }
    std::copy(info.anValue, info.anValue + VALUES, m_anValue);
    // A code that is no tile leaves the sprite blank.
    if (m_pTile)
        m_pTile->SetCode(info.nTile + 1);
    return TRUE;
}

void CItemFindInfo::ShowInfo(int nSeconds)
{
    if (!m_hWnd)
        return;
    m_nCountdown = nSeconds;
    MoveToLayout();
    ShowWindow(SW_SHOW);
    m_btnClose.ShowWindow(SW_SHOW);
    Redraw();
    // With -1 no new timer is set, so an earlier countdown must be stopped here or it would hide
    // the window.
    KillTimer(TIMER_SECOND);
    if (nSeconds != -1)
        SetTimer(TIMER_SECOND, kSecondMs, nullptr);
}

void CItemFindInfo::EnableOk(BOOL bEnable)
{
    if (m_btnClose.m_hWnd)
        m_btnClose.EnableWindow(bEnable);
}

void CItemFindInfo::Compose(HDC hdc)
{
    CMahjongClientObj* game = m_pFrame ? m_pFrame->GetMahJongObj() : nullptr;
    // Seats are limited to 4 because the fifth slot of m_anValue is not a seat but the number for
    // the own place.
    const int seats = game ? std::min(game->GetPlayerCount(), 4) : 0;
    const int own = CMahJongApp::GetOwnSeat();
    char key[16];
    for (int s = 0; s < seats; ++s) {
        // The own seat's slot is skipped. With four players and own seat 1, slots 0, 2 and 3 are
        // drawn at their seats' sides and slot 4 at ptCount3.
        if (s == own)
            continue;
        std::snprintf(key, sizeof key, "ptCount%d", m_pFrame->GetScreenPos(s));
        DrawNumber(hdc, m_anValue[s], kValueColour, LayoutPoint(key));
    }
    DrawNumber(hdc, m_anValue[4], kValueColour, LayoutPoint("ptCount3"));
    // A window shown until closed has a countdown of -1 and so draws no time.
    if (m_nCountdown > 0)
        DrawNumber(hdc, m_nCountdown, kNumberColour, LayoutPoint("ptTime"));
    if (m_pTile)
        m_pTile->Paint(hdc);
}

void CItemFindInfo::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_SECOND) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // Started at 3, the window shows 3, 2 and 1 for a second each and hides on the third tick.
    if (--m_nCountdown >= 1) {
        Redraw();
        return;
    }
    ShowWindow(SW_HIDE);
    KillTimer(TIMER_SECOND);
}

// The timer is left running: its remaining ticks count down on the hidden window until OnTimer
// stops it, or ShowInfo restarts it.
void CItemFindInfo::OnBtnClose() { ShowWindow(SW_HIDE); }

// ---------------------------------------------------------------------------- the set's entry points

CWnd* CGameWindowSet::CreateFindInfo(CMainFrame* pFrame) { return Make<CItemFindInfo>(pFrame); }

void CGameWindowSet::ShowFindInfo(CWnd* pFindInfo, const MsgHeader* pRecord, int nSeconds)
{
    if (auto* wnd = dynamic_cast<CItemFindInfo*>(pFindInfo); wnd && wnd->SetInfo(pRecord))
        wnd->ShowInfo(nSeconds);
}

void CGameWindowSet::EnableFindInfoOk(CWnd* pFindInfo, BOOL bEnable)
{
    if (auto* wnd = dynamic_cast<CItemFindInfo*>(pFindInfo))
        wnd->EnableOk(bEnable);
}
