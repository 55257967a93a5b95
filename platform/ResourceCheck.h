// The outside resource library "<product>_Res.dll": found beside the program or in the
// profile's folder, checked against the program's own version block, and made the class
// library's resource module. Its texts cannot be used for its own failures, so those are English.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "host/sys/module.h"

// The version texts and numbers kept for the whole run once the library is accepted.
struct ProgramVersionInfo {
    DWORD dwProgramVersionMS = 0;
    DWORD dwProgramVersionLS = 0;
    DWORD dwLibraryVersionMS = 0;
    DWORD dwLibraryVersionLS = 0;
    char szProgramVersion[60] = {}; // "%d.%02d.%d.%d"
    char szLibraryVersion[60] = {};
    char szShortVersion[60] = {}; // "%d.%02d" and " Beta%d" unless the fourth part is 255
    char szProgramInternalName[60] = {};
    char szLibraryInternalName[60] = {};
    char szFileDescription[60] = {};
    char szProductName[60] = {};
    char szCompanyName[60] = {};
    char szLegalCopyright[60] = {};
    char szComments[60] = {};
    char szSpecialBuild[60] = {};
    WORD wLanguage = 0; // the library's first translation
    WORD wCodePage = 0;
    OSVERSIONINFO osVersion = {};
};

extern ProgramVersionInfo g_versionInfo;

// "%s\%s_Res.dll" in the program folder, else in the profile's "Path" folder; path holds the
// last name tried.
HMODULE LoadResourceDll(LPCSTR product, CString& path);

// Loads, installs and checks the library, then loads the code-page library. On failure the
// text goes to the failure box (MB_ICONHAND) and the log, and FALSE is returned.
BOOL CheckResourceDll(LPCSTR product);

// The version texts of the check: "%d.%02d.%d.%d" and the short "%d.%02d%s".
void FormatVersionText(DWORD ms, DWORD ls, char* out, size_t size);
void FormatShortVersionText(DWORD ms, DWORD ls, char* out, size_t size);

// Where the check's failure texts are shown (tests catch them here). The default is the
// system's message box, MB_ICONHAND.
typedef void (*ResourceCheckBoxFn)(LPCSTR text);
void SetResourceCheckBox(ResourceCheckBoxFn fn);

// The class library's profile value "Path" under the empty section; the application installs
// its profile reader. The default reads HKCU "Software\Zekora\Game\<product>" "Path".
typedef CString (*ProfilePathFn)(LPCSTR product);
void SetProfilePathReader(ProfilePathFn fn);
