// Modules: resource-only libraries read as data, the built-in stand-ins of the platform DLLs,
// resources by type, name and language, strings, and version blocks.
#pragma once

#include "host/base/types.h"

#include <cstddef>
#include <memory>

// Callers cast it to the export's own type; void (*)() is the one type that casts without a warning.
typedef void (*FARPROC)();
struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;

#define MAKEINTRESOURCE(i) ((LPSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_CHINESE 0x04
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02

HMODULE LoadLibrary(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Null names the program's own module; otherwise a loaded module by file name.
HMODULE GetModuleHandle(LPCSTR lpModuleName);

HRSRC FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HRSRC FindResourceEx(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);
// Copies the text (code page 936) and returns its length; 0 when the id has no text.
// A buffer size of 0 stores a pointer to the read-only text in the buffer and returns its length.
int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// The class library's resource module: where its string, dialog and icon loads look.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
HINSTANCE AfxGetInstanceHandle();

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VFT_UNKNOWN 0
#define VFT_APP 1
#define VFT_DLL 2

DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\" gives the fixed information, "\VarFileInfo\Translation" the language and code-page
// words, "\StringFileInfo\<lang><cp>\<name>" a text in code page 936 (length with terminator).
BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFO* LPOSVERSIONINFO;
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
// Windows XP: 5.1, build 2600, platform 2.
BOOL GetVersionEx(LPOSVERSIONINFO lpVersionInformation);

namespace host {

class PeImage;

// A platform DLL built into the program: its file name and its exports by name.
struct BuiltinExport {
    const char* pszName;
    FARPROC pfn;
};
struct BuiltinModule {
    const char* pszName;
    const BuiltinExport* pExports;
    size_t nExports;
};

// Adds a built-in module after the ones the host defines ("codecvt.dll" first).
void RegisterBuiltinModule(const BuiltinModule* module);
// Tests hide a built-in module so that loading it fails as a missing file does.
void HideBuiltinModule(const char* name, bool hidden);

// The program's own version block comes from a version-only image linked into the program.
bool SetProgramVersionImage(const void* data, size_t size);
// File names under which the program's own file is asked for (its module name, argv[0] with
// and without ".exe"); compared without regard to ASCII case.
void AddProgramFileName(const char* name);
void ClearProgramFileNames();

// Tests make GetVersionEx report another system (Windows 98 is platform 1, version 4.10, build
// 1998) to reach the paths the client keeps for older systems; ResetVersion goes back to XP.
void SetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild);
void ResetVersion();

// Points CString::LoadString at the resource module and GetModuleFileName at this registry;
// done at start-up, and again by tests that replaced a hook.
void InstallModuleHooks();

// The image behind a data module (the program's own included), null for built-ins and bad handles.
std::shared_ptr<const PeImage> ModuleImage(HMODULE module);

} // namespace host
