// The table client's application object: the whole start-up, the message filter of the
// user-interface thread, the exit question, the onlooker flags, the game state and the window
// size, and the user settings with the table snapshot. The program defines the one `theApp`
// beside its entry point; tests make their own (a constructed application is the process's).
#pragma once

#include "host/user/afxwin.h"
#include "platform/SoundApp.h"
#include "platform/SoundDll.h"
#include "skin/ToolTipObj.h"
#include "table/MahJongSocket.h"
#include "table/ThemeManager.h"
#include "table/UserSettings.h"

class CSoundManager;
class CSoundEffectManager;
class CMainFrame;

// Strings of start-up and exit.
#define IDS_NET_INIT_FAILED 1
#define IDS_EXIT_QUESTION 3
#define IDS_BAD_LAUNCH 5
#define IDS_TABLE_TITLE 100
#define IDS_EXIT_DURING_HAND 13102
#define IDS_NO_EXIT_DURING_HAND 13209

// The exit dialog of the game windows (countdown in seconds, modal on the frame): IDOK for
// leaving with auto-play. Filled in at start-up; without it the user cannot choose, which
// answers IDCANCEL with a log line.
typedef int (*PFN_RUNEXITDIALOG)(CWnd* pParent, int nSeconds);
void SetExitDialogRunner(PFN_RUNEXITDIALOG pfn);

class CMahJongApp : public CWinApp, public ISoundApp {
    DECLARE_MESSAGE_MAP()
public:
    CMahJongApp();
    ~CMahJongApp() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    int ExitInstance() override;

    BOOL ParseCommandLine();
    // Start-up's box for a file the table cannot load, naming it.
    void ReportUnloadableFile(LPCSTR pszFile);
    // Start-up's box for launch arguments it cannot take, with the reason and the usage on
    // standard error.
    void ReportBadLaunch(LPCSTR pszWhy);
    // The fan-order file beside the program is there and gives the judge its order.
    BOOL CheckFanOrderFile();
    // The dialog skin gives every skinned dialog of the client what it is made from.
    BOOL CheckDialogSkins();
    // The sound set every other set falls back to loads.
    BOOL CheckSoundSet();
    void GetWindowSize(int& cx, int& cy);
    // The size for a screen width and a work-area height.
    static void WindowSizeFor(int nScreenCx, int nWorkCy, int& cx, int& cy);
    BOOL CanExit();
    void SetGameState(int nState, int nSubState);
    static int GetGameId(int nKind);
    BOOL IsOwnPlayerUnattended();
    BOOL IsOwnAutoPlay();
    BOOL CreateSoundObject();

    void LoadSettings(UserSettings* pOut);
    void SaveSettings(const UserSettings* pIn);
    // name receives the file name (260 bytes).
    BOOL SaveSnapshot(char* pszName, int nJpegArg);

    HWND GetMainWindow() override;
    BOOL HasSoundObject() override;

    CMainFrame* GetMainFrame() const;
    // The own seat: the launch seat modulo 4.
    static int GetOwnSeat();

    int m_bWatcher = 0;
    int m_nMode = 0;
    int m_bPlayer = 0;
    int m_nPlayerCount = 0;
    char m_szWatchedName[32] = {};
    int m_nGameState = 0;
    int m_nGameSubState = 1;
    // Set by the server: onlookers keep the score window's rows too.
    int m_bKeepScore = 0;
    CThemeManager m_themeMgr;
    CToolTipObj m_tooltip;
    ISoundObject* m_pSoundObject = nullptr;
    CSoundDll m_soundDll;
    DWORD m_nPlatformVersion = 0;
    CMahJongSocket m_socket;

    // The program's static players, handed over before start-up (tests may leave them null).
    CSoundManager* m_pSoundManager = nullptr;
    CSoundEffectManager* m_pSoundEffects = nullptr;
    // TRUE once InitInstance succeeded: a failed start ends the program with 1.
    BOOL m_bStarted = FALSE;

private:
    BOOL StartUp();
};

// The running application as the table's.
CMahJongApp* GetMahJongApp();
