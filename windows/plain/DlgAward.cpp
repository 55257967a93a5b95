// The award window (GAMEWND_AWARD) until CDlgAward is built, on the table's plain windows; the file
// goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateAward(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_AWARD, pFrame); }

void CGameWindowSet::ResetAward(CWnd* pAward) { Plain()->ResetAward(pAward); }

void CGameWindowSet::ShowAward(CWnd* pAward, const MsgHeader* pRecord) { Plain()->ShowAward(pAward, pRecord); }

void CGameWindowSet::StartAwardAnimation(CWnd* pAward) { Plain()->StartAwardAnimation(pAward); }
