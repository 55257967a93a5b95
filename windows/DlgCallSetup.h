// The call set-up panel: the two options of a declare-ready discard (check boxes 1004 and 1003),
// a modeless skinned dialog that lives as long as the table window and is shown where the
// layout puts it whenever the player chooses a ready discard.
#pragma once

#include "skin/SkinDialog.h"

class CMainFrame;

#define IDD_CALLSETUP 121
#define IDC_CALLSETUP_OPTION1 1004
#define IDC_CALLSETUP_OPTION2 1003

class CDlgCallSetup : public CSkinDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgCallSetup(CWnd* pParent);

    // Hidden for 0; else at the layout's point with both options cleared (the first ticked and
    // disabled for good when the configuration forces it) and shown.
    void ShowAtLayout(BOOL bShow);
    // 1 into each option whose box is ticked, else 0.
    void GetOptions(int* pOption1, int* pOption2) const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
};
