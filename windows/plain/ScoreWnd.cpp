// The score history (GAMEWND_SCORE) until CScoreWnd is built, on the table's plain windows; the
// file goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateScore(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_SCORE, pFrame); }

void CGameWindowSet::AddHandRow(CWnd* pScore, int nHand, const int* anScoreChange, const EvalResult* pEval)
{
    Plain()->AddHandRow(pScore, nHand, anScoreChange, pEval);
}

void CGameWindowSet::ShowScoreAtLayout(CWnd* pScore) { Plain()->ShowScoreAtLayout(pScore); }
