/*
 * Runs the table client from launch to exit: it brings up skins, control library, sockets, theme
 * and login, then the main frame, and later decides whether the player may leave. StartUp goes
 * from local checks to the network, so a broken file ends the run before the server sees a login.
 * The free functions at the top are handed to other modules as callbacks and reach the one
 * application object through GetMahJongApp. Seat, mode and watcher flags set while parsing the
 * command line steer the later exit and sound decisions. Settings live in the profile, and
 * snapshots take their folder from there.
 */
#include "table/MahJongApp.h"

#include "host/base/codepage.h"
#include "host/base/time.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/sys/cmdline.h"
#include "host/sys/crt.h"
#include "host/sys/file.h"
#include "host/sys/registry.h"
#include "host/user/sysinfo.h"
#include "odctrl/ODComboBox.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODThemeMgr.h"
#include "platform/LangRsc.h"
#include "platform/LaunchParams.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/ResourceCheck.h"
#include "platform/SkinPaths.h"
#include "platform/SoundManager.h"
#include "platform/Utilities.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "skin/CoolButton.h"
#include "skin/DlgMsgBox.h"
#include "skin/GdiHelpers.h"
#include "skin/ImageDecoder.h"
#include "skin/SkinDialog.h"
#include "skin/SocketWindows.h"
#include "table/GameWindows.h"
#include "table/MainFrame.h"
#include "table/SoundEffectManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Null until SetExitDialogRunner is called; CanExit then only logs, and the answer stays IDCANCEL,
// which keeps the table open.
PFN_RUNEXITDIALOG g_pfnExitDialog = nullptr;

// The platform versions from which a sound object is made: above 2.6.0.12.
constexpr DWORD kLastVersionWithoutSoundObject = 0x0206000C;

// A plain function because it is passed as a pointer; without an application object or sound
// manager the button stays silent.
void PlayButtonSound(UINT id)
{
    CMahJongApp* app = GetMahJongApp();
    if (app && app->m_pSoundManager)
        app->m_pSoundManager->PlayResourceSound(id);
}

// The argument is ignored: the path comes from whatever profile name the application holds at the
// time of the call.
CString ProfilePath(LPCSTR)
{
    CMahJongApp* app = GetMahJongApp();
    return app ? app->GetProfileString("", "Path") : CString();
}

// Profile reads go through m_pszProfileName, so it is switched to "Share" for this one read. It
// must be put back before returning, or all later settings would be read from and written to the
// shared profile.
CString SharePath()
{
    CMahJongApp* app = GetMahJongApp();
    if (!app)
        return CString();
    LPCSTR old = app->m_pszProfileName;
    app->m_pszProfileName = "Share";
    CString path = app->GetProfileString("", "Path");
    app->m_pszProfileName = old;
    return path;
}

// A negative default comes back as its unsigned value, so callers that expect one must cast the
// result to int, as LoadSettings does.
UINT ProfileInt(LPCSTR section, LPCSTR entry, int nDefault)
{
    CMahJongApp* app = GetMahJongApp();
    return app ? app->GetProfileInt(section, entry, nDefault) : static_cast<UINT>(nDefault);
}

} // namespace

void SetExitDialogRunner(PFN_RUNEXITDIALOG pfn) { g_pfnExitDialog = pfn; }

// The cast is unchecked: the application object of this program has to be a CMahJongApp.
CMahJongApp* GetMahJongApp() { return static_cast<CMahJongApp*>(AfxGetApp()); }

BEGIN_MESSAGE_MAP(CMahJongApp, CWinApp)
END_MESSAGE_MAP()

CMahJongApp::CMahJongApp() = default;

// Takes back the pointer that StartUp gave out with SetSoundApp, which would otherwise outlive the
// object.
CMahJongApp::~CMahJongApp() { SetSoundApp(nullptr); }

// Null until StartUp has assigned m_pMainWnd, so callers test the result first.
CMainFrame* CMahJongApp::GetMainFrame() const { return static_cast<CMainFrame*>(m_pMainWnd); }

// Onlookers in seats 4 to 7 map to the player they watch: seat 6 gives 6 % 4 = 2, and seat 2 gives
// 2 as well.
int CMahJongApp::GetOwnSeat() { return g_launchParams.nSeat % 4; }

BOOL CMahJongApp::InitInstance()
{
    m_bStarted = StartUp();
    return m_bStarted;
}

// Until the frame exists a failure may simply return. Between its construction and Create, each
// failure has to detach the theme manager and delete the frame by hand.
BOOL CMahJongApp::StartUp()
{
    SetSoundApp(this);
    SetButtonSoundPlayer(&PlayButtonSound);
    SetProfilePathReader(&ProfilePath);
    SetSharePathReader(&SharePath);
    if (m_pSoundEffects) {
        m_pSoundEffects->SetSoundManager(m_pSoundManager);
        m_pSoundEffects->SetProfileReader(&ProfileInt);
    }

    AfxEnableControlContainer();
    HKEY key = nullptr;
    // Read with the raw registry calls because the value lies directly in the Share key and
    // SetRegistryKey has not run yet. When the key or value is missing, m_nPlatformVersion keeps
    // what it had.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char version[16] = "";
        DWORD size = sizeof version, type = 0;
        // A value longer than the 16 bytes makes the query fail, and the version is then not taken
        // at all rather than cut.
        if (RegQueryValueEx(key, "version", nullptr, &type, reinterpret_cast<BYTE*>(version), &size) == ERROR_SUCCESS
            && type == REG_SZ) {
            // The registry may hold a string without its terminator, so the last byte is forced to
            // null before parsing.
            version[sizeof version - 1] = '\0';
            m_nPlatformVersion = ParseVersionString(version);
        }
        RegCloseKey(key);
    }
    // Has to precede the profile calls below: until it is set, MFC keeps the profile in an INI
    // file instead of the registry.
    SetRegistryKey("Zekora\\Game");
    if (!SetSkinPaths("TAVK", FALSE)) {
        theLog.Printf("【CMahJongApp::InitInstance】SetSkinPaths failed");
        return FALSE;
    }
    WriteProfileInt("", "KeyValue1", 2000108);
    WriteProfileInt("", "KeyValue2", 2000109);
    WriteProfileInt("", "KeyValue3", 2000110);
    if (!CheckResourceDll("TAVK"))
        return FALSE;
    InstallSkinMessageBoxes();
    InstallSkinSocketWindows();
    if (!CheckDialogSkins())
        return FALSE;

    // The same switch of profile name as in SharePath, restored at once for the calls that follow.
    LPCSTR oldProfile = m_pszProfileName;
    m_pszProfileName = "Share";
    CString platform = GetProfileString("", "Path");
    m_pszProfileName = oldProfile;
    // The skin the library could not load whole, and one without what the game windows' owner-draw
    // controls draw with, end start-up: the library alone would run on its defaults.
    CString failed;
    if (!ODInitialize(platform + "\\odctrls\\TAVK_skn.ini", 1) || !CODComboBox::CheckTheme(&failed)) {
        // CheckTheme runs only when ODInitialize succeeded, so an empty name here sends the
        // question to the theme manager, which knows the file that failed.
        ReportUnloadableFile(failed.IsEmpty() ? ODThemeMgr().GetFailedFile() : static_cast<LPCSTR>(failed));
        return FALSE;
    }

    CMahJongObj::RemoveStaleFanTemps();
    if (!CZKSocket::SocketInit()) {
        theLog.Printf("call CZKSocket::SocketInit() failed!");
        ShowMessageBoxId(IDS_NET_INIT_FAILED, MB_ICONHAND, 10);
        return FALSE;
    }
    // The table's own files load before the connection, so that a broken one ends start-up
    // with its name instead of the table vanishing after the login.
    CMainFrame* frame = new CMainFrame;
    int cx = 0, cy = 0;
    // One size serves both the theme and the Create call below; the two must stay the same.
    GetWindowSize(cx, cy);
    if (!m_themeMgr.Init(frame->GetGameView(), cx, cy)) {
        theLog.Printf("Theme initial failed!");
        ReportUnloadableFile(m_themeMgr.GetFailedFile());
        // Init was given the frame's game view, so the manager has to let go of it before the
        // frame is deleted.
        m_themeMgr.ForgetView();
        delete frame;
        return FALSE;
    }
    // The order matters: ParseCommandLine logs in to the server, so it comes after both file
    // checks.
    if (!CheckFanOrderFile() || !CheckSoundSet() || !ParseCommandLine()) {
        m_themeMgr.ForgetView();
        delete frame;
        return FALSE;
    }
    // Dispatching is held back while the window is being made. It resumes, and SendReady goes out,
    // only after Create has succeeded.
    m_socket.SuspendDispatch();
    // Assigned before Create so that code running during the creation already finds the frame
    // through GetMainFrame.
    m_pMainWnd = frame;
    // A creation that fails destroys the window, and the frame goes with it.
    if (!frame->Create(
            nullptr, "TAVK", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, CRect(0, 0, cx, cy), nullptr, nullptr)) {
        m_socket.m_pTarget = nullptr;
        return FALSE;
    }
    m_socket.ResumeDispatch();
    m_socket.SendReady();
    frame->CenterWindow();
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    // The same condition as m_bPlayer: onlookers and launches with a nonzero mode start without
    // this sound.
    if (!m_bWatcher && !m_nMode)
        frame->PlaySoundFx(SOUND_UI, 37, -1, 0, 0);
    return TRUE;
}

// A null or empty name is shown as "?", and a very long one is cut to the buffer by snprintf.
void CMahJongApp::ReportUnloadableFile(LPCSTR pszFile)
{
    const char* file = pszFile && *pszFile ? pszFile : "?";
    theLog.Printf("【CMahJongApp::InitInstance】%s cannot be loaded", file);
    char text[MAX_PATH + 64];
    std::snprintf(text, sizeof text, "文件 %s 无法载入，游戏不能启动。", file);
    ShowMessageBox(text, MB_ICONHAND, 10);
}

void CMahJongApp::ReportBadLaunch(LPCSTR pszWhy)
{
    // Whoever started the client by hand reads why on the terminal, with the forms it takes.
    std::string why;
    // The reasons are GBK text, while the terminal output is written as UTF-8.
    host::GbkToUtf8(pszWhy ? pszWhy : "", why, true);
    std::fprintf(stderr, "TAVK: %s\n%s", why.c_str(), LaunchUsage());
    // Flushed first because the message box holds this function until it is closed.
    std::fflush(stderr);
    ShowMessageBoxId(IDS_BAD_LAUNCH, MB_ICONHAND, 10);
}

BOOL CMahJongApp::CheckFanOrderFile()
{
    // The judge of every hand reads it: a missing file ends the table at its first hand.
    CMahJongJudge judge(0);
    // The path is relative, so the file is looked for in the current directory. Its presence is
    // tested first, and Init runs only when it is there.
    if (GetFileAttributes(".\\fans.dat") != INVALID_FILE_ATTRIBUTES && judge.Init())
        return TRUE;
    ReportUnloadableFile(".\\fans.dat");
    return FALSE;
}

BOOL CMahJongApp::CheckDialogSkins()
{
    // The boxes, with every button set a box may show, the wait dialog and the about dialog.
    std::vector<LPCSTR> boxButtons;
    // The button styles are consecutive from MB_OK (0) to MB_RETRYCANCEL (5), so the loop passes
    // through six sets.
    for (UINT type = 0; type <= MB_RETRYCANCEL; ++type) {
        const MsgBoxButtons set = MsgBoxButtonSet(type);
        for (int i = 0; i < set.nButtons; ++i)
            if (std::find(boxButtons.begin(), boxButtons.end(), set.szKey[i]) == boxButtons.end())
                boxButtons.push_back(set.szKey[i]);
    }
    const LPCSTR cancel[] = { "IDCANCEL" }, ok[] = { "IDOK" };
    CString failed;
    // The chain stops at the first skin that fails, so the name reported belongs to that one.
    if (CheckDialogSkin("MsgBox", boxButtons.data(), static_cast<int>(boxButtons.size()), &failed)
        && CheckDialogSkin("Wait", cancel, 1, &failed) && CheckDialogSkin("About", ok, 1, &failed)
        && GetGameWindows()->CheckDialogSkin(&failed))
        return TRUE;
    ReportUnloadableFile(failed);
    return FALSE;
}

BOOL CMahJongApp::CheckSoundSet()
{
    CString missing;
    if (CSoundEffectManager::CheckSoundSet(0, &missing))
        return TRUE;
    ReportUnloadableFile(missing);
    return FALSE;
}

// Turns the launch arguments into a login and then into the role at the table. Seat 2 with mode 0
// is a player; seat 6 is an onlooker whose watched name comes from login entry 2.
BOOL CMahJongApp::ParseCommandLine()
{
    CString why;
    // With no arguments the parser is not run and leaves no reason, hence the fixed text below.
    if (__argc < 2 || !ParseLaunchParams(&why)) {
        ReportBadLaunch(__argc < 2 ? CString("no launch arguments") : why);
        return FALSE;
    }
    LaunchParams& lp = g_launchParams;
    // Four players and four onlookers: any other seat is refused before the server sees a login.
    if (lp.nSeat > 7 || lp.nSeat < 0) {
        // Seats count from 0 inside and from 1 in messages: nSeat 8 is reported as seat 9.
        why.Format("launch seat %d: the table has seats 1 to 8", lp.nSeat + 1);
        theLog.Printf("【CMahJongApp::ParseCommandLine】%s", static_cast<LPCSTR>(why));
        ReportBadLaunch(why);
        return FALSE;
    }
    // The login runs with the seat counted from 1. It is set back before the result is looked at,
    // so a failed login leaves the parameter unchanged too.
    lp.nSeat += 1;
    const BOOL ok = m_socket.LoginFromLaunchParams();
    lp.nSeat -= 1;
    if (!ok)
        return FALSE;
    // The count comes from the login reply and is brought into 0 to 4 before the table uses it.
    m_nPlayerCount = m_socket.m_nSeatCount;
    if (m_nPlayerCount > 4) {
        theLog.Printf(
            "【CMahJongApp::ParseCommandLine】%d seats in the login reply: the table holds 4", m_nPlayerCount);
        m_nPlayerCount = 4;
    }
    if (m_nPlayerCount < 0)
        m_nPlayerCount = 0;
    m_bWatcher = lp.nSeat > 3;
    m_nMode = lp.nMode != 0;
    m_bPlayer = !m_bWatcher && !m_nMode;
    if (m_bWatcher) {
        const int entry = lp.nSeat % 4;
        // Compared with the socket's own count, not the limited one, since that is the count
        // belonging to the entry array.
        if (m_socket.m_pSeatEntries && entry < m_socket.m_nSeatCount) {
            const LoginSeatEntry& e = m_socket.m_pSeatEntries[entry];
            // A name may fill its field without a terminator, so the length is bounded.
            // m_szWatchedName therefore needs one byte more than szUserName.
            const size_t n = strnlen(e.szUserName, sizeof e.szUserName);
            std::memcpy(m_szWatchedName, e.szUserName, n);
            m_szWatchedName[n] = '\0';
        }
    }
    return TRUE;
}

// The width picks the size class and the work area's height is fitted into its range. On a 1024
// wide screen a work height of 738 gives 740, 750 stays 750 and 1040 gives 768. Below 800 the
// result is 800 x 600 even if the screen is smaller.
void CMahJongApp::WindowSizeFor(int nScreenCx, int nWorkCy, int& cx, int& cy)
{
    if (nScreenCx >= 1024) {
        cx = 1024;
        cy = std::clamp(nWorkCy, 740, 768);
    } else if (nScreenCx >= 800) {
        cx = 800;
        cy = std::clamp(nWorkCy, 572, 600);
    } else {
        cx = 800;
        cy = 600;
    }
}

void CMahJongApp::GetWindowSize(int& cx, int& cy)
{
    // Zeroed so that a failed query yields a height of 0, which WindowSizeFor raises to its
    // minimum.
    RECT work {};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    WindowSizeFor(GetSystemMetrics(SM_CXSCREEN), work.bottom - work.top, cx, cy);
}

// TRUE lets the caller close the table. Without a connection, or for an onlooker, nothing is
// asked; otherwise game state, the option word and the player's answer decide.
BOOL CMahJongApp::CanExit()
{
    if (m_socket.m_hSocket == INVALID_SOCKET)
        return TRUE;
    if (m_bWatcher)
        return TRUE;
    if (m_nGameState == 0 && m_nGameSubState != 0) {
        // A player already marked unattended is not asked.
        if (IsOwnPlayerUnattended())
            return TRUE;
        CString text;
        text.LoadString(IDS_EXIT_QUESTION);
        return ShowMessageBox(text, MB_YESNO | MB_DEFBUTTON2, 10) == IDYES;
    }
    // Bit 0 of the option word permits leaving during a hand; without it the request ends with a
    // notice.
    if (!(m_socket.m_dwOptionWord & 1)) {
        ShowMessageBoxId(IDS_NO_EXIT_DURING_HAND, MB_ICONEXCLAMATION, 10);
        return FALSE;
    }
    // Only sub-state 0 asks this first question; the others go straight to the exit dialog.
    if (m_nGameSubState == 0 && ShowMessageBoxId(IDS_EXIT_DURING_HAND, MB_YESNO | MB_DEFBUTTON2, 10) != IDYES)
        return FALSE;
    int answer = IDCANCEL;
    if (g_pfnExitDialog)
        answer = g_pfnExitDialog(m_pMainWnd, 10);
    else
        theLog.Printf("【CMahJongApp::CanExit】no exit dialog: the table stays");
    if (answer == IDOK)
        m_socket.Quit();
    // FALSE even after IDOK: leaving during a hand goes through the socket's Quit, not through the
    // caller closing the window.
    return FALSE;
}

void CMahJongApp::SetGameState(int nState, int nSubState)
{
    m_nGameState = nState;
    m_nGameSubState = nSubState;
}

int CMahJongApp::GetGameId(int nKind) { return nKind == 1 ? 20031 : 22032; }

// Without a frame or own player the answer is FALSE, so CanExit still asks.
BOOL CMahJongApp::IsOwnPlayerUnattended()
{
    CMainFrame* frame = GetMainFrame();
    CMahJongPlayer* player = frame ? frame->GetOwnPlayer() : nullptr;
    return player ? player->IsUnattended() != 0 : FALSE;
}

BOOL CMahJongApp::IsOwnAutoPlay()
{
    CMainFrame* frame = GetMainFrame();
    CMahJongPlayer* player = frame ? frame->GetOwnPlayer() : nullptr;
    // The state bit, whatever switched it on (the player, a time-out, a snapshot).
    return player && (player->m_nStateBits & PLAYER_STATE_AUTOPLAY) ? TRUE : FALSE;
}

// TRUE does not promise an object: on platform versions up to the limit, doing without one counts
// as success. Use HasSoundObject to learn whether it exists.
BOOL CMahJongApp::CreateSoundObject()
{
    if (m_nPlatformVersion <= kLastVersionWithoutSoundObject) {
        m_pSoundObject = nullptr;
        return TRUE;
    }
    // An object already made is kept, so repeated calls are harmless. Before the main window
    // exists the object is made with a null window handle.
    if (!m_pSoundObject)
        m_pSoundObject = m_soundDll.CreateSoundObject("TAVK", 0x1000000, m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr);
    return m_pSoundObject != nullptr;
}

BOOL CMahJongApp::PreTranslateMessage(MSG* pMsg)
{
    // Accelerators come first, then the sound object; the tooltip sees only messages that neither
    // has consumed.
    if (CMainFrame* frame = GetMainFrame(); frame && frame->TranslateAccel(pMsg))
        return TRUE;
    if (m_pSoundObject && m_pSoundObject->PreTranslateMessage(pMsg))
        return TRUE;
    m_tooltip.RelayEvent(pMsg);
    return CWinApp::PreTranslateMessage(pMsg);
}

int CMahJongApp::ExitInstance()
{
    // MFC calls ExitInstance after a failed InitInstance as well, so this may run when the control
    // library was never initialised and the sound object is null.
    ODUninitialize();
    CSoundDll::ReleaseSoundObject(&m_pSoundObject);
    return CWinApp::ExitInstance();
}

HWND CMahJongApp::GetMainWindow() { return m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr; }

BOOL CMahJongApp::HasSoundObject() { return m_pSoundObject != nullptr; }

// --- Settings and snapshots ---------------------------------------------------------------------

void CMahJongApp::LoadSettings(UserSettings* pOut)
{
    if (!pOut)
        return;
    std::memset(pOut, 0, sizeof *pOut);
    pOut->EnableAnimate = static_cast<int>(GetProfileInt("Settings", "EnableAnimate", 1));
    pOut->EnableSound = static_cast<int>(GetProfileInt("Settings", "EnableSound", 1));
    pOut->Watchable = static_cast<int>(GetProfileInt("Settings", "Watchable", 0));
    pOut->ThemeSound = static_cast<int>(GetProfileInt("Settings", "ThemeSound", 1));
    pOut->Language = static_cast<int>(GetProfileInt("Settings", "Language", 0));
    pOut->ListenMode = static_cast<int>(GetProfileInt("Settings", "ListenMode", 1));
    pOut->ShowItemTip = static_cast<int>(GetProfileInt("Settings", "ShowItemTip", 1));
    pOut->ShowFlash = static_cast<int>(GetProfileInt("Settings", "ShowFlash", 1));
    char exeDir[MAX_PATH] = "";
    GetExeDir(exeDir);
    char folder[MAX_PATH + 16];
    std::snprintf(folder, sizeof folder, "%s\\snapshot", exeDir);
    CString path = GetProfileString("Settings", "SnapshotPath", folder);
    // A path that does not fit with its terminator is replaced as a whole, since a cut one would
    // name a different folder.
    if (path.GetLength() >= static_cast<int>(sizeof pOut->SnapshotPath)) {
        theLog.Printf(
            "【CMahJongApp::LoadSettings】SnapshotPath of %d bytes is too long: the default is used", path.GetLength());
        path = folder;
    }
    // The bound still matters after the check above, because the default folder itself can be
    // longer than the field.
    const size_t n = std::min(std::strlen(path), sizeof pOut->SnapshotPath - 1);
    std::memcpy(pOut->SnapshotPath, static_cast<LPCSTR>(path), n);
    pOut->SnapshotPath[n] = '\0';
}

void CMahJongApp::SaveSettings(const UserSettings* pIn)
{
    if (!pIn)
        return;
    // The caller's path may lack a terminator and is const, so a copy is terminated and written.
    // The entry names must match those in LoadSettings.
    char path[sizeof pIn->SnapshotPath];
    std::memcpy(path, pIn->SnapshotPath, sizeof path);
    path[sizeof path - 1] = '\0';
    WriteProfileInt("Settings", "EnableAnimate", pIn->EnableAnimate);
    WriteProfileInt("Settings", "EnableSound", pIn->EnableSound);
    WriteProfileInt("Settings", "Watchable", pIn->Watchable);
    WriteProfileString("Settings", "SnapshotPath", path);
    WriteProfileInt("Settings", "ThemeSound", pIn->ThemeSound);
    WriteProfileInt("Settings", "Language", pIn->Language);
    WriteProfileInt("Settings", "ListenMode", pIn->ListenMode);
    WriteProfileInt("Settings", "ShowItemTip", pIn->ShowItemTip);
    WriteProfileInt("Settings", "ShowFlash", pIn->ShowFlash);
}

BOOL CMahJongApp::SaveSnapshot(char* pszName, int nJpegArg)
{
    CWnd* wnd = AfxGetMainWnd();
    if (!wnd || !::IsWindow(wnd->m_hWnd))
        return FALSE;
    RECT rc {};
    wnd->GetWindowRect(&rc);
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    // The window DC covers the title and borders too, matching the size taken from GetWindowRect.
    HDC wdc = ::GetWindowDC(wnd->m_hWnd);
    HDC mem = CreateCompatibleDC(wdc);
    HBITMAP bmp = CreateCompatibleBitmap(wdc, cx, cy);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, cx, cy, wdc, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before it is read out below: GDI does not allow GetDIBits on a
    // selected bitmap.
    SelectObject(mem, old);
    DeleteDC(mem);
    ::ReleaseDC(wnd->m_hWnd, wdc);
    // The clipboard keeps its own copy.
    CopyBitmapToClipboard(bmp);
    // From here each way out has to free the DIB. The picture is already on the clipboard, so a
    // failure to write the file does not lose it.
    HGLOBAL dib = BitmapToPackedDib(bmp, BI_RGB, nullptr);
    DeleteObject(bmp);
    if (!dib)
        return FALSE;

    UserSettings settings;
    LoadSettings(&settings);
    if (!IsDirectory(settings.SnapshotPath))
        CreateDirectoryTree(settings.SnapshotPath);
    // Whether the folder exists now decides, not what the creation call returned.
    if (!IsDirectory(settings.SnapshotPath)) {
        theLog.Printf("【CMahJongApp::SaveSnapshot】the folder %s cannot be made", settings.SnapshotPath);
        GlobalFree(dib);
        return FALSE;
    }
    SYSTEMTIME t {};
    GetLocalTime(&t);
    char name[MAX_PATH];
    // The milliseconds keep two snapshots within the same second apart.
    const int n = std::snprintf(name, sizeof name, "%s\\%04d年%02d月%02d日%02d时%02d分%02d秒%03d.jpg",
        settings.SnapshotPath, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    // snprintf returns the length it needed, so a value of at least the buffer size means the name
    // was cut.
    if (n < 0 || n >= static_cast<int>(sizeof name)) {
        theLog.Printf("【CMahJongApp::SaveSnapshot】no room for the file name in %s", settings.SnapshotPath);
        GlobalFree(dib);
        return FALSE;
    }
    // A stale file of that name must not pass for this one.
    DeleteFile(name);
    const BOOL written = WriteDibToJpegFile(dib, name, nJpegArg);
    GlobalFree(dib);
    struct _stat st { };
    // Success needs the writer's word and a file on disk that is not empty.
    if (!written || _stat(name, &st) != 0 || st.st_size <= 0) {
        theLog.Printf("【CMahJongApp::SaveSnapshot】%s was not written", name);
        return FALSE;
    }
    // The caller's buffer must hold n + 1 bytes, at most MAX_PATH; it is left untouched on every
    // failure.
    if (pszName)
        std::memcpy(pszName, name, static_cast<size_t>(n) + 1);
    return TRUE;
}
