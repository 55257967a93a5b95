// The voice-phrase picker (GAMEWND_PHRASE) until CThemeSoundWnd is built, on the table's plain
// windows; the file goes when it is (windows/GameWindowSet.h).
#include "windows/GameWindowSet.h"

CWnd* CGameWindowSet::CreatePhrase(CMainFrame* pFrame) { return Plain()->Create(GAMEWND_PHRASE, pFrame); }

void CGameWindowSet::ShowPhraseAtLayout(CWnd* pPhrase) { Plain()->ShowAtLayout(GAMEWND_PHRASE, pPhrase); }
