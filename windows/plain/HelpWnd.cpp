// The help window (GAMEWND_HELP) until CHelpWnd is built, on the table's plain windows; the file
// goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateHelp(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_HELP, pFrame); }

void CGameWindowSet::ShowHelp(CWnd* pHelp, int nFan) { Plain()->ShowHelp(pHelp, nFan); }

void CGameWindowSet::SetHelpPage(CWnd* pHelp, LPCSTR pszUrl) { Plain()->SetHelpPage(pHelp, pszUrl); }
