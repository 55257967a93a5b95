// The win-or-fail window (GAMEWND_WINFAIL) until CDlgWinFail is built, on the table's plain
// windows; the file goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateWinFail(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_WINFAIL, pFrame); }

void CGameWindowSet::ShowWinFailFans(CWnd* pWinFail, const EvalResult* pEval, int nSeconds)
{
    Plain()->ShowWinFailFans(pWinFail, pEval, nSeconds);
}
