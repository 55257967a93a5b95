/*
 * Runs the popup in which the tiles picked for an item are shown and confirmed. AddTile and
 * RemoveTile keep two records, the pick count and the codes held by the three sprites, and Compose
 * draws from both. OK and cancel each pass the outcome to the item service, then empty both
 * records and hide the window, so the next ShowRequest starts clean. The CGameWindowSet functions
 * at the end let callers that hold just a CWnd pointer reach it.
 */
#include "windows/ItemDlgYesno.h"

#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "windows/Item.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CItemDlgYesno, CItemWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_COMMAND(CItemDlgYesno::IDC_OK, OnBtnOK)
ON_COMMAND(CItemDlgYesno::IDC_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

CItemDlgYesno::CItemDlgYesno(CMainFrame* pFrame)
    : CItemWnd(pFrame, "ItemDlgYesno", "ItemDlgYesNo", "ItemDlgYesno.bmp")
{
}

CItemDlgYesno::~CItemDlgYesno()
{
    // The window goes while this class is still whole, so messages sent during destruction are
    // handled by its own map.
    if (m_hWnd)
        DestroyWindow();
    for (CMahjongClientTile*& t : m_apTile) {
        delete t;
        t = nullptr;
    }
}

int CItemDlgYesno::OnCreate(LPCREATESTRUCT lpcs)
{
    // Create refuses to run without a frame, so m_pFrame can be used below unchecked. A return of
    // -1 makes the window creation fail and leaves the tile pointers null, hence the null tests
    // elsewhere.
    if (CreateBase(lpcs, "CItemDlgYesno") == -1)
        return -1;
    if (!MakeButton(m_btnOK, IDC_OK, "rcBtnOK", "ItemDlgYesnoOKBtn.bmp")
        || !MakeButton(m_btnCancel, IDC_CANCEL, "rcBtnCancel", "ItemDlgYesnoCancelBtn.bmp"))
        return -1;
    CMahJongObj* game = m_pFrame->GetMahJongObj();
    for (CMahjongClientTile*& t : m_apTile) {
        t = new CMahjongClientTile(game);
        t->SetImageRow(TILE_ROW_SPARE);
    }
    PlaceTiles();
    return 0;
}

void CItemDlgYesno::PlaceTiles()
{
    for (int i = 0; i < TILES; ++i) {
        char key[24];
        // Builds the layout keys ptTile0, ptTile1 and ptTile2.
        std::snprintf(key, sizeof key, "ptTile%d", i);
        const POINT pt = LayoutPoint(key);
        if (m_apTile[i])
            m_apTile[i]->SetPos(pt.x, pt.y);
    }
}

void CItemDlgYesno::ApplyTheme()
{
    SkinButton(m_btnOK, "rcBtnOK", "ItemDlgYesnoOKBtn.bmp");
    SkinButton(m_btnCancel, "rcBtnCancel", "ItemDlgYesnoCancelBtn.bmp");
    // Positions come before Redraw, which composes the sprites where they stand at that moment.
    PlaceTiles();
    Redraw();
}

// Picks and codes are not reset here: this relies on OnBtnOK or OnBtnCancel having emptied them
// after the previous request.
void CItemDlgYesno::ShowRequest(int nSeconds, int nRequired)
{
    if (!m_hWnd)
        return;
    m_nSeconds = nSeconds;
    m_nRequired = nRequired;
    MoveToLayout();
    m_btnOK.EnableWindow(FALSE);
    m_btnCancel.EnableWindow(TRUE);
    ShowWindow(SW_SHOW);
    Redraw();
    // A request with -1 starts no timer, so one left from an earlier request has to be stopped
    // first.
    KillTimer(TIMER_SECOND);
    if (nSeconds != -1)
        SetTimer(TIMER_SECOND, kSecondMs, nullptr);
}

void CItemDlgYesno::AddTile(int nCode)
{
    for (int i = 0; i < TILES; ++i)
        if (m_anCode[i] == -1) {
            m_anCode[i] = nCode;
            if (m_apTile[i])
                m_apTile[i]->SetCode(nCode);
            break;
        }
    ++m_nPicks;
    Redraw();
}

// The slot is emptied in place and the others do not move up: with 12, 15, 20 shown, removing 15
// leaves 12, -1, 20, and the next AddTile fills the middle. A code without a sprite still lowers
// the count, matching AddTile, which counts picks beyond the third.
void CItemDlgYesno::RemoveTile(int nCode)
{
    for (int i = 0; i < TILES; ++i)
        if (m_anCode[i] == nCode) {
            m_anCode[i] = -1;
            if (m_apTile[i])
                m_apTile[i]->SetCode(0);
            break;
        }
    if (m_nPicks > 0)
        --m_nPicks;
    Redraw();
}

void CItemDlgYesno::EnableOk(BOOL bEnable)
{
    if (m_btnOK.m_hWnd)
        m_btnOK.EnableWindow(bEnable);
}

void CItemDlgYesno::Compose(HDC hdc)
{
    // The number is what remains to pick: 3 required and 1 picked draws 2.
    DrawNumber(hdc, m_nRequired - m_nPicks, kNumberColour, LayoutPoint("ptBuffer"));
    for (int i = 0; i < TILES && i < m_nRequired; ++i)
        if (m_anCode[i] != -1 && m_apTile[i])
            m_apTile[i]->Paint(hdc);
}

void CItemDlgYesno::ClearTiles()
{
    CMahjongClientObj* game = m_pFrame ? m_pFrame->GetMahJongObj() : nullptr;
    CMahjongClientPlayer* own = game ? game->GetOwnPlayer() : nullptr;
    for (int i = 0; i < TILES; ++i) {
        if (m_anCode[i] == -1)
            continue;
        // The mark is cleared before the slot is overwritten, because the stored code is what
        // names the tile. Without an own player the slots are still emptied.
        if (own)
            own->SetTileMark(m_anCode[i], 0);
        m_anCode[i] = -1;
        if (m_apTile[i])
            m_apTile[i]->SetCode(0);
    }
}

void CItemDlgYesno::OnBtnOK()
{
    if (m_pFrame)
        m_pFrame->ClearActionPrompt();
    // Both calls run before ClearTiles, while the codes and the marks in the hand are still in
    // place.
    if (CItem* item = ItemService()) {
        item->FinishSelection();
        item->AbortSelection();
    }
    m_nPicks = 0;
    ClearTiles();
    KillTimer(TIMER_SECOND);
    ShowWindow(SW_HIDE);
}

void CItemDlgYesno::OnBtnCancel()
{
    m_nPicks = 0;
    if (CItem* item = ItemService())
        item->AbortSelection();
    ClearTiles();
    KillTimer(TIMER_SECOND);
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    if (m_pFrame)
        m_pFrame->RedrawTable(LAYER_BACKGROUND);
}

void CItemDlgYesno::OnTimer(UINT_PTR nIDEvent)
{
    // The window does not time out: the server ends the use.
    if (nIDEvent != TIMER_SECOND)
        CWnd::OnTimer(nIDEvent);
}

// ---------------------------------------------------------------------------- the set's entry points

CWnd* CGameWindowSet::CreateYesno(CMainFrame* pFrame) { return Make<CItemDlgYesno>(pFrame); }

void CGameWindowSet::ShowYesnoRequest(CWnd* pYesno, int nSeconds, int nValue)
{
    // The cast turns a null pointer or a window of another class into a call that does nothing.
    if (auto* wnd = dynamic_cast<CItemDlgYesno*>(pYesno))
        wnd->ShowRequest(nSeconds, nValue);
}

void CGameWindowSet::DismissYesno(CWnd* pYesno)
{
    if (auto* wnd = dynamic_cast<CItemDlgYesno*>(pYesno))
        wnd->Dismiss();
}

void CGameWindowSet::EnableYesnoOk(CWnd* pYesno, BOOL bEnable)
{
    if (auto* wnd = dynamic_cast<CItemDlgYesno*>(pYesno))
        wnd->EnableOk(bEnable);
}
