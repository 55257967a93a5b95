// The exit confirmation during a hand: leave and let the computer play on (IDOK), or stay
// (IDCANCEL), which it answers by itself when its seconds run out.
#pragma once

#include "skin/CoolButton.h"
#include "skin/SkinDialog.h"

#define IDD_EXIT 114
#define IDC_EXIT_SECONDS 131
#define TIMER_EXIT_TICK 1

class CDlgExit : public CSkinDialog {
    DECLARE_MESSAGE_MAP()
public:
    // Seconds of 0 or less give 10.
    CDlgExit(int nSeconds, CWnd* pParent);

    BOOL OnInitDialog() override;

    int m_nSeconds;
    CCoolButton m_btnLeave;
    CCoolButton m_btnStay;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
};

// The application's exit dialog (SetExitDialogRunner): modal, without a parent.
int RunExitDialog(CWnd* pParent, int nSeconds);
