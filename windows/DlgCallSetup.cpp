/*
 * Runs the panel with the two call options. CreateCallSetup makes the dialog once and hides it;
 * ShowCallSetupAtLayout then places it, resets its boxes and shows it, and GetCallSetupOptions
 * reads the boxes back. The choice lives only in the check boxes, so it must be read before the
 * next showing clears it. Windows of another class are passed on to Plain().
 */
#include "windows/DlgCallSetup.h"

#include "host/user/button.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MainFrame.h"
#include "windows/GameWindowSet.h"

namespace {

// The game configuration's value that makes the first option compulsory (frame offset 140).
constexpr int kForcedOptionOffset = 132;

} // namespace

BEGIN_MESSAGE_MAP(CDlgCallSetup, CSkinDialog)
ON_WM_CREATE()
END_MESSAGE_MAP()

CDlgCallSetup::CDlgCallSetup(CWnd* pParent)
    : CSkinDialog(IDD_CALLSETUP, pParent)
{
    SetSkinName("CallSetup");
}

int CDlgCallSetup::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CSkinDialog::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_SysButtons.ShowButton(SW_HIDE, 0);
    return 0;
}

void CDlgCallSetup::ShowAtLayout(BOOL bShow)
{
    if (!m_hWnd)
        return;
    if (!bShow) {
        ShowWindow(SW_HIDE);
        return;
    }
    auto* frame = dynamic_cast<CMainFrame*>(m_pParentWnd);
    // A minimised frame has no useful client position, so it is restored before ClientToScreen
    // below, without taking the activation.
    if (frame && frame->m_hWnd && frame->IsIconic())
        frame->ShowWindow(SW_SHOWNOACTIVATE);
    POINT pt = GetMahJongApp()->m_themeMgr.Point("CallSetupWnd", "ptWnd");
    // The layout's point is relative to the frame's client area; with no frame window it is used
    // as a screen position.
    if (frame && frame->m_hWnd)
        frame->ClientToScreen(&pt);
    SetWindowPos(nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CheckDlgButton(m_hWnd, IDC_CALLSETUP_OPTION1, BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_CALLSETUP_OPTION2, BST_UNCHECKED);
    CMahjongClientObj* game = frame ? frame->GetMahJongObj() : nullptr;
    // Comes after both boxes are cleared, or the forced tick would be lost. Disabling keeps the
    // player from removing it, and GetOptions still reports it as 1.
    if (game && game->ConfigInt(kForcedOptionOffset) != 0) {
        CheckDlgButton(m_hWnd, IDC_CALLSETUP_OPTION1, BST_CHECKED);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CALLSETUP_OPTION1), FALSE);
    }
    ShowWindow(SW_SHOW);
}

// Either pointer may be null when that option is not wanted. With no dialog window both options
// read as 0.
void CDlgCallSetup::GetOptions(int* pOption1, int* pOption2) const
{
    if (pOption1)
        *pOption1 = m_hWnd && IsDlgButtonChecked(m_hWnd, IDC_CALLSETUP_OPTION1) == BST_CHECKED ? 1 : 0;
    if (pOption2)
        *pOption2 = m_hWnd && IsDlgButtonChecked(m_hWnd, IDC_CALLSETUP_OPTION2) == BST_CHECKED ? 1 : 0;
}

CWnd* CGameWindowSet::CreateCallSetup(CMainFrame* pFrame)
{
    auto* dlg = new CDlgCallSetup(pFrame);
    // On failure the object is deleted here and the caller gets null.
    if (!dlg->Create(IDD_CALLSETUP, pFrame)) {
        delete dlg;
        return nullptr;
    }
    dlg->ShowWindow(SW_HIDE);
    return dlg;
}

void CGameWindowSet::ShowCallSetupAtLayout(CWnd* pCallSetup, BOOL bShow)
{
    if (auto* dlg = dynamic_cast<CDlgCallSetup*>(pCallSetup))
        dlg->ShowAtLayout(bShow);
    else
        Plain()->ShowCallSetupAtLayout(pCallSetup, bShow);
}

void CGameWindowSet::GetCallSetupOptions(CWnd* pCallSetup, int* pOption1, int* pOption2)
{
    if (auto* dlg = dynamic_cast<CDlgCallSetup*>(pCallSetup))
        dlg->GetOptions(pOption1, pOption2);
    else
        Plain()->GetCallSetupOptions(pCallSetup, pOption1, pOption2);
}
