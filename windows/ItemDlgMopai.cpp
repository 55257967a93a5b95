/*
 * Runs the window in which a player may repeat an item draw a limited number of times. ShowRequest
 * stores the item, its 64-bit value in two halves and the number of tries. Each press of the again
 * button sends one request built from them and counts a try. When the tries run out, or the player
 * cancels after using one, End hides the window, reports to the item service and clears the state.
 */
#include "windows/ItemDlgMopai.h"

#include "platform/LaunchParams.h"
#include "table/GameMsgRecords.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"
#include "windows/Item.h"

BEGIN_MESSAGE_MAP(CItemDlgMopai, CItemWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_COMMAND(CItemDlgMopai::IDC_AGAIN, OnBtnAgain)
ON_COMMAND(CItemDlgMopai::IDC_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

CItemDlgMopai::CItemDlgMopai(CMainFrame* pFrame)
    : CItemWnd(pFrame, "ItemDlgMopai", "ItemDlgMoPai", "ItemDlgMopai.bmp")
{
}

int CItemDlgMopai::OnCreate(LPCREATESTRUCT lpcs)
{
    // Returning -1 from here makes the creation of the window fail, so it does not exist without
    // both buttons.
    if (CreateBase(lpcs, "CItemDlgMopai") == -1)
        return -1;
    if (!MakeButton(m_btnAgain, IDC_AGAIN, "rcBtnAgain", "ItemDlgMopaiAgainBtn.bmp")
        || !MakeButton(m_btnCancel, IDC_CANCEL, "rcBtnOK", "ItemDlgMopaiOKBtn.bmp"))
        return -1;
    return 0;
}

void CItemDlgMopai::ApplyTheme()
{
    // The keys and bitmaps must match those in OnCreate, or a theme change would give the buttons
    // another look or place.
    SkinButton(m_btnAgain, "rcBtnAgain", "ItemDlgMopaiAgainBtn.bmp");
    SkinButton(m_btnCancel, "rcBtnOK", "ItemDlgMopaiOKBtn.bmp");
    Redraw();
}

void CItemDlgMopai::ShowRequest(int nSeconds, int nItem, int nValueLow, int nValueHigh, int nTries)
{
    if (!m_hWnd)
        return;
    m_nSeconds = nSeconds;
    m_nItem = nItem;
    m_anValue[0] = nValueLow;
    m_anValue[1] = nValueHigh;
    m_nTries = nTries;
    m_nUsed = 0;
    MoveToLayout();
    m_btnAgain.EnableWindow(TRUE);
    m_btnCancel.EnableWindow(TRUE);
    ShowWindow(SW_SHOW);
    Redraw();
    // The timer of an earlier request is stopped first; -1 seconds then leaves the window without
    // one.
    KillTimer(TIMER_SECOND);
    if (nSeconds != -1)
        SetTimer(TIMER_SECOND, kSecondMs, nullptr);
}

void CItemDlgMopai::EnableOk(BOOL bEnable)
{
    if (m_btnAgain.m_hWnd)
        m_btnAgain.EnableWindow(bEnable);
}

// Shows the tries left: with 3 allowed and 1 used it draws 2.
void CItemDlgMopai::Compose(HDC hdc) { DrawNumber(hdc, m_nTries - m_nUsed, kNumberColour, LayoutPoint("ptBuffer")); }

void CItemDlgMopai::Hide()
{
    KillTimer(TIMER_SECOND);
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

void CItemDlgMopai::Forget()
{
    m_nItem = 0;
    m_anValue[0] = m_anValue[1] = 0;
    m_nTries = m_nUsed = 0;
    // Back to 1, so that the next End reports the item as finished unless SetMopaiResult sets
    // another value.
    m_nResultFlag = 1;
}

void CItemDlgMopai::End()
{
    Hide();
    // Must come before Forget, which resets the flag passed here.
    if (CItem* item = ItemService())
        item->FinishItem(CItem::ITEM_DRAW_AGAIN, m_nResultFlag);
    Forget();
}

void CItemDlgMopai::OnBtnAgain()
{
    ++m_nUsed;
    if (m_pFrame)
        m_pFrame->ClearActionPrompt();
    // The halves go through DWORD so that a negative low half does not spread its sign: high 1 and
    // low -1 give 0x1FFFFFFFF.
    const long long value = static_cast<long long>(
        static_cast<unsigned long long>(static_cast<DWORD>(m_anValue[1])) << 32 | static_cast<DWORD>(m_anValue[0]));
    CGameFrame request = EncodeItemUseRequest(
        m_nItem, value, CMahJongApp::GetOwnSeat(), g_launchParams.szUserName, g_launchParams.szNickName, 0, nullptr, 0);
    if (m_pFrame && request.GetFrame())
        static_cast<IMsgSender*>(m_pFrame)->SendMsg(request.GetFrame(), 0);
    // Makes the frame choose its cursor again without waiting for the mouse to move.
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->PostMessage(
            WM_SETCURSOR, reinterpret_cast<WPARAM>(m_pFrame->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Redraw();
    if (m_nUsed >= m_nTries)
        End();
}

void CItemDlgMopai::OnBtnCancel()
{
    if (m_nUsed >= 1) {
        End();
        return;
    }
    // No try used: the use is abandoned.
    CItem* item = ItemService();
    if (item && item->m_nCurrentItem)
        item->FinishItem(item->m_nCurrentItem, 1);
    Hide();
    Forget();
}

void CItemDlgMopai::OnTimer(UINT_PTR nIDEvent)
{
    // The window does not time out: the server ends the use.
    if (nIDEvent != TIMER_SECOND)
        CWnd::OnTimer(nIDEvent);
}

// ---------------------------------------------------------------------------- the set's entry points

CWnd* CGameWindowSet::CreateMopai(CMainFrame* pFrame) { return Make<CItemDlgMopai>(pFrame); }

// anValue must hold three integers: the item, then the low and high halves of the value. nMode
// becomes the number of tries.
void CGameWindowSet::ShowMopaiRequest(CWnd* pMopai, int nSeconds, const int* anValue, int nMode)
{
    auto* wnd = dynamic_cast<CItemDlgMopai*>(pMopai);
    if (wnd && anValue)
        wnd->ShowRequest(nSeconds, anValue[0], anValue[1], anValue[2], nMode);
}

void CGameWindowSet::SetMopaiResult(CWnd* pMopai, int nResult)
{
    if (auto* wnd = dynamic_cast<CItemDlgMopai*>(pMopai))
        wnd->SetResultFlag(nResult);
}

void CGameWindowSet::DismissMopai(CWnd* pMopai)
{
    if (auto* wnd = dynamic_cast<CItemDlgMopai*>(pMopai))
        wnd->Dismiss();
}

void CGameWindowSet::EnableMopaiOk(CWnd* pMopai, BOOL bEnable)
{
    if (auto* wnd = dynamic_cast<CItemDlgMopai*>(pMopai))
        wnd->EnableOk(bEnable);
}
