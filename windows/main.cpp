// The table client's entry point and its static objects: the application, the sound player and
// the sound effects, built in that order and destroyed in reverse, so the effects' worker is
// joined before the player goes. The game windows are installed before the application starts.
#include "host/sys/cmdline.h"
#include "platform/SoundManager.h"
#include "table/MahJongApp.h"
#include "table/SoundEffectManager.h"
#include "windows/GameWindowSet.h"

CMahJongApp theApp;
static CSoundManager s_soundManager;
static CSoundEffectManager s_soundEffects;

int main(int argc, char** argv)
{
    host::SetCommandLine(argc, argv);
    theApp.m_pSoundManager = &s_soundManager;
    theApp.m_pSoundEffects = &s_soundEffects;
    InstallGameWindows();
    const int rc = AfxWinMain();
    return theApp.m_bStarted ? rc : 1;
}
