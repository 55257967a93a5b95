// The hand result window (GAMEWND_RESULT) until CResultWnd is built, on the table's plain windows;
// the file goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateResult(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_RESULT, pFrame); }

int CGameWindowSet::ShowResult(CWnd* pResult, const MsgHeader* pRecord)
{
    return Plain()->ShowResult(pResult, pRecord);
}

void CGameWindowSet::SetAdInfo(CWnd* pResult, const MsgHeader* pRecord) { Plain()->SetAdInfo(pResult, pRecord); }

CZKAdCtrl* CGameWindowSet::GetAdControl(CWnd* pResult) { return Plain()->GetAdControl(pResult); }
