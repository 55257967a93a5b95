/*
 * Asks for confirmation in a modal dialog that counts down once a second. The constructor fixes
 * the seconds, OnInitDialog shows them and starts the timer, and OnTimer ends the dialog as a
 * cancel when they are used up. RunExitDialog hands the button's or the timer's result to its
 * caller.
 */
#include "windows/DlgExit.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CDlgExit, CSkinDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgExit::CDlgExit(int nSeconds, CWnd* pParent)
    : CSkinDialog(IDD_EXIT, pParent)
    , m_nSeconds(nSeconds > 0 ? nSeconds : 10)
{
    SetSkinName("exit");
}

BOOL CDlgExit::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_btnLeave.AttachSkin(this, IDOK, m_szSkinSection, "IDCTRUSTEXIT", 0, 0, TRUE);
    m_btnStay.AttachSkin(this, IDCANCEL, m_szSkinSection, "IDCANCEL", 0, 0, TRUE);
    // Enter and the initial focus both go to staying, so leaving takes a deliberate choice.
    SendMessage(DM_SETDEFID, IDCANCEL);
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)), TRUE);
    SetDlgItemInt(m_hWnd, IDC_EXIT_SECONDS, static_cast<UINT>(m_nSeconds), TRUE);
    SetTimer(TIMER_EXIT_TICK, 1000, nullptr);
    m_SysButtons.ShowButton(SW_HIDE, 0);
    // The focus is on the stay button already.
    return FALSE;
}

void CDlgExit::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_EXIT_TICK) {
        CSkinDialog::OnTimer(nIDEvent);
        return;
    }
    // Tested before the decrement, so 0 stays visible for one tick: 10 seconds close the dialog on
    // the eleventh tick.
    if (m_nSeconds <= 0) {
        EndDialog(IDCANCEL);
        return;
    }
    --m_nSeconds;
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_nSeconds);
    SetDlgItemText(IDC_EXIT_SECONDS, text);
}

void CDlgExit::OnDestroy()
{
    CSkinDialog::OnDestroy();
    KillTimer(TIMER_EXIT_TICK);
}

int RunExitDialog(CWnd*, int nSeconds)
{
    CDlgExit dlg(nSeconds, nullptr);
    return static_cast<int>(dlg.DoModal());
}
