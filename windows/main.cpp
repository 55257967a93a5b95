// The table client's entry point and its static objects: the application, the sound player and
// the sound effects, built in that order and destroyed in reverse, so the effects' worker is
// joined before the player goes. The game windows are installed before the application starts.
#include "host/com/itemserver.h"
#include "host/sys/cmdline.h"
#include "host/sys/profile.h"
#include "platform/SoundManager.h"
#include "table/MahJongApp.h"
#include "table/SoundEffectManager.h"
#include "windows/GameWindowSet.h"

#include <string>

CMahJongApp theApp;
static CSoundManager s_soundManager;
static CSoundEffectManager s_soundEffects;

// The platform's item server is the host's stand-in here; its bar draws with the item pictures
// of the table's theme (a theme name is a folder beside the program, nothing more).
static void InstallItemBar()
{
    char theme[64] = {};
    GetPrivateProfileString("theme", "theme", "default", theme, sizeof theme, ".\\TAVK.ini");
    std::string folder = theme;
    if (folder.empty() || folder.find_first_of("\\/:.") != std::string::npos)
        folder = "default";
    host::InstallItemServer({ ".\\" + folder + "\\LItemBar.bmp", ".\\" + folder + "\\MItemBar.bmp" });
}

int main(int argc, char** argv)
{
    host::SetCommandLine(argc, argv);
    theApp.m_pSoundManager = &s_soundManager;
    theApp.m_pSoundEffects = &s_soundEffects;
    InstallGameWindows();
    InstallItemBar();
    const int rc = AfxWinMain();
    return theApp.m_bStarted ? rc : 1;
}
