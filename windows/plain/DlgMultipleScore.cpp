// The multiplier choice (GAMEWND_MULTIPLE) until CDlgMultipleScore is built, on the table's plain
// windows; the file goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateMultiple(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_MULTIPLE, pFrame); }

void CGameWindowSet::SetPendingContinue(CWnd* pMultiple) { Plain()->SetPendingContinue(pMultiple); }

void CGameWindowSet::SendCurrentChoice(CWnd* pMultiple) { Plain()->SendCurrentChoice(pMultiple); }

void CGameWindowSet::ShowMultipleChoice(CWnd* pMultiple, DWORD dwChoice, int nSeconds)
{
    Plain()->ShowMultipleChoice(pMultiple, dwChoice, nSeconds);
}
