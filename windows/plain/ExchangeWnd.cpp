// The exchange panel (GAMEWND_EXCHANGE) until CExchangeWnd is built, on the table's plain windows;
// the file goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreateExchange(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_EXCHANGE, pFrame); }

void CGameWindowSet::ShowExchangeAtLayout(CWnd* pExchange) { Plain()->ShowAtLayout(GAMEWND_EXCHANGE, pExchange); }
