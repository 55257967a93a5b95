// The call set-up (GAMEWND_CALLSETUP), charge and settings dialogs until they are built, on the
// table's plain windows; the file goes when they are (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateCallSetup(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_CALLSETUP, pFrame); }

void CGameWindowSet::ShowCallSetupAtLayout(CWnd* pCallSetup, BOOL bShow)
{
    Plain()->ShowCallSetupAtLayout(pCallSetup, bShow);
}

void CGameWindowSet::GetCallSetupOptions(CWnd* pCallSetup, int* pOption1, int* pOption2)
{
    Plain()->GetCallSetupOptions(pCallSetup, pOption1, pOption2);
}

int CGameWindowSet::RunCharge(CMainFrame* pFrame, const MsgHeader* pRecord)
{
    return Plain()->RunCharge(pFrame, pRecord);
}

int CGameWindowSet::RunSettingsDialog(CMainFrame* pFrame, UserSettings* pSettings)
{
    return Plain()->RunSettingsDialog(pFrame, pSettings);
}
