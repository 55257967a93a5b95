// The fan calculator (GAMEWND_FANHELPER) until CFanHelperWnd is built, on the table's plain
// windows; the file goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateFanHelper(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_FANHELPER, pFrame); }

void CGameWindowSet::EnableFanHelperReset(CWnd* pFanHelper, BOOL bEnable)
{
    Plain()->EnableFanHelperReset(pFanHelper, bEnable);
}

void CGameWindowSet::SetFanHelperResetBlink(CWnd* pFanHelper, BOOL bBlink)
{
    Plain()->SetFanHelperResetBlink(pFanHelper, bBlink);
}

void CGameWindowSet::ShowFanHelperAtLayout(CWnd* pFanHelper) { Plain()->ShowFanHelperAtLayout(pFanHelper); }
