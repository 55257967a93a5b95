/*
 * Finds a product's resource library, makes it the module for resource lookups and accepts it only
 * when its version block agrees with the program's. CheckResourceDll drives the steps: load, read
 * both blocks, compare file types, version numbers and internal names, then publish the collected
 * texts in g_versionInfo. Each rejection goes through Fail, which logs, shows the text and returns
 * FALSE. The box and the profile reader are replaceable function pointers, so a replacement has to
 * be set before the check runs.
 */
#include "platform/ResourceCheck.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/sys/cmdline.h"
#include "host/sys/crt.h"
#include "host/user/msgbox.h"
#include "platform/CodePageLib.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

ProgramVersionInfo g_versionInfo;

namespace {

// The library's own texts are what failed: the system's box, which needs none of them.
void DefaultBox(LPCSTR text) { AfxMessageBox(text ? text : "", MB_ICONHAND); }

CString DefaultProfilePath(LPCSTR product)
{
    CString key;
    key.Format("Software\\Zekora\\Game\\%s", product);
    return GetRegString(key, "Path", "");
}

ResourceCheckBoxFn s_pfnBox = &DefaultBox;
ProfilePathFn s_pfnProfilePath = &DefaultProfilePath;

// The format may hold one %s at most, for the product; a text without it simply ignores the
// argument. Returning FALSE lets the caller reject in a single statement.
BOOL Fail(LPCSTR format, LPCSTR product)
{
    char text[256];
    _snprintf(text, sizeof(text), format, product);
    theLog.Printf("【CheckResourceDll】%s", text);
    s_pfnBox(text);
    return FALSE;
}

// Copies a version text of the block into a field of 60 bytes.
void QueryText(const BYTE* block, WORD lang, WORD cp, LPCSTR name, char (&out)[60])
{
    char path[128];
    // Language and code page form the block's key as four hex digits each: 0x0804 and 0x04B0 give
    // "080404b0".
    _snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\%s", lang, cp, name);
    LPVOID value = nullptr;
    UINT len = 0;
    // Emptied first, so a name the block lacks leaves an empty text.
    out[0] = '\0';
    if (!VerQueryValue(block, path, &value, &len) || !value)
        return;
    const char* text = static_cast<const char*>(value);
    size_t n = 0;
    while (text[n] && n < sizeof(out) - 1) {
        // A two-byte GBK character is taken whole or not at all. With 58 bytes taken, another pair
        // would need 60 and the limit is 59, so the copy ends at 58.
        const size_t step = host::IsGbkLead(static_cast<unsigned char>(text[n])) && text[n + 1] ? 2 : 1;
        if (n + step > sizeof(out) - 1)
            break;
        n += step;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool FirstTranslation(const BYTE* block, WORD* lang, WORD* cp)
{
    LPVOID value = nullptr;
    UINT len = 0;
    if (!VerQueryValue(block, "\\VarFileInfo\\Translation", &value, &len) || !value || len < 4)
        return false;
    // Each translation is two 16-bit words, low byte first: the bytes 04 08 B0 04 give language
    // 0x0804 and code page 0x04B0. Later pairs are ignored.
    const BYTE* p = static_cast<const BYTE*>(value);
    *lang = static_cast<WORD>(p[0] | p[1] << 8);
    *cp = static_cast<WORD>(p[2] | p[3] << 8);
    return true;
}

// The last path component has no dot.
bool HasNoExtension(const char* name)
{
    const char* last = name;
    for (const char* p = name; *p; ++p) {
        // The second byte of a GBK character can have the value of a backslash, so both bytes are
        // stepped over before separators are looked for.
        if (host::IsGbkLead(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/')
            last = p + 1;
    }
    // "C:\v1.2\Game" leaves last at "Game", so the dot in the folder name does not count.
    return std::strchr(last, '.') == nullptr;
}

// The library's internal name must be the program's followed by something that ends in
// "Resource"; both compared byte for byte, the suffix starting on a character boundary.
bool InternalNameMatches(const char* program, const char* library)
{
    const size_t np = std::strlen(program), nl = std::strlen(library);
    // The test for 8 also keeps the unsigned nl - 8 below from wrapping round.
    if (nl < np || std::strncmp(library, program, np) != 0 || nl < 8)
        return false;
    size_t pos = 0;
    // For "Chess" and "ChessResource" the walk stops at 5 = 13 - 8 and the suffix matches. If
    // position nl - 8 falls inside a GBK pair, pos jumps past it and the equality below fails.
    while (pos < nl - 8)
        pos += host::IsGbkLead(static_cast<unsigned char>(library[pos])) && library[pos + 1] ? 2 : 1;
    return pos == nl - 8 && std::strcmp(library + pos, "Resource") == 0;
}

} // namespace

// Null restores the default, so Fail can call the pointer without a test.
void SetResourceCheckBox(ResourceCheckBoxFn fn) { s_pfnBox = fn ? fn : &DefaultBox; }
void SetProfilePathReader(ProfilePathFn fn) { s_pfnProfilePath = fn ? fn : &DefaultProfilePath; }

void FormatVersionText(DWORD ms, DWORD ls, char* out, size_t size)
{
    _snprintf(out, size, "%d.%02d.%d.%d", static_cast<int>(HIWORD(ms)), static_cast<int>(LOWORD(ms)),
        static_cast<int>(HIWORD(ls)), static_cast<int>(LOWORD(ls)));
}

void FormatShortVersionText(DWORD ms, DWORD ls, char* out, size_t size)
{
    char suffix[32] = "";
    // A fourth part of 3 gives "1.02 Beta3", while 255 gives plain "1.02".
    if (LOWORD(ls) != 255)
        _snprintf(suffix, sizeof(suffix), " Beta%d", static_cast<int>(LOWORD(ls)));
    _snprintf(out, size, "%d.%02d%s", static_cast<int>(HIWORD(ms)), static_cast<int>(LOWORD(ms)), suffix);
}

// Uses the program folder in g_skinPaths, so SetSkinPaths has to run first. The caller needs path
// as well as the handle, because the version block is read by file name.
HMODULE LoadResourceDll(LPCSTR product, CString& path)
{
    path.Format("%s\\%s_Res.dll", g_skinPaths.szProgramFolder, product);
    HMODULE h = LoadLibrary(path);
    if (h)
        return h;
    const CString folder = s_pfnProfilePath(product);
    path = folder + "\\" + product + "_Res.dll";
    h = LoadLibrary(path);
    // The error code logged belongs to the second attempt; the first one's is lost.
    if (!h)
        theLog.Printf(
            "【LoadResourceDll】%s_Res.dll not loaded, error %u", product, static_cast<unsigned>(GetLastError()));
    return h;
}

BOOL CheckResourceDll(LPCSTR product)
{
    CString libPath;
    HMODULE hLib = LoadResourceDll(product, libPath);
    if (!hLib)
        return Fail("%s_Res.dll not found !", product);
    // From here AfxGetResourceHandle gives this library, which is where LoadResourceText takes its
    // strings from.
    AfxSetResourceHandle(hLib);

    CString programFile = __argc > 0 && __argv[0] ? __argv[0] : "";
    // A program started as "Game" may get just that as its first argument, but the version
    // functions need the real file name.
    if (HasNoExtension(programFile))
        programFile += ".exe";

    DWORD handle = 0;
    const DWORD progSize = GetFileVersionInfoSize(programFile, &handle);
    const DWORD libSize = GetFileVersionInfoSize(libPath, &handle);
    // A size of 0 means that the file has no readable version information.
    if (progSize == 0 || libSize == 0)
        return Fail("%s_Res.dll is not a valid resource file !", product);

    // The nothrow form yields null instead of an exception, so running out of memory ends in Fail
    // like the other errors.
    std::unique_ptr<BYTE[]> progBlock(new (std::nothrow) BYTE[progSize + 2]);
    std::unique_ptr<BYTE[]> libBlock(new (std::nothrow) BYTE[libSize + 2]);
    if (!progBlock || !libBlock)
        return Fail("Out off memory when version compare!", product);
    if (!GetFileVersionInfo(programFile, 0, progSize + 2, progBlock.get())
        || !GetFileVersionInfo(libPath, 0, libSize + 2, libBlock.get()))
        return Fail("%s_Res.dll is not a valid resource file !", product);

    // Both pointers lead into the blocks above and are valid only while those live, so the numbers
    // are copied into info.
    VS_FIXEDFILEINFO* progFixed = nullptr;
    VS_FIXEDFILEINFO* libFixed = nullptr;
    UINT len = 0;
    if (!VerQueryValue(progBlock.get(), "\\", reinterpret_cast<LPVOID*>(&progFixed), &len) || !progFixed
        || !VerQueryValue(libBlock.get(), "\\", reinterpret_cast<LPVOID*>(&libFixed), &len) || !libFixed)
        return Fail("%s_Res.dll is not a valid resource file !", product);
    if (progFixed->dwFileType != VFT_APP || libFixed->dwFileType != VFT_DLL)
        return Fail("%s_Res.dll is not a valid resource file !", product);
    if (progFixed->dwFileVersionMS != libFixed->dwFileVersionMS
        || progFixed->dwFileVersionLS != libFixed->dwFileVersionLS)
        return Fail("Incorrect version of %s_Res.dll !", product);

    // Filled locally, so a check that fails further down leaves g_versionInfo as it was.
    ProgramVersionInfo info;
    info.dwProgramVersionMS = progFixed->dwFileVersionMS;
    info.dwProgramVersionLS = progFixed->dwFileVersionLS;
    info.dwLibraryVersionMS = libFixed->dwFileVersionMS;
    info.dwLibraryVersionLS = libFixed->dwFileVersionLS;
    FormatVersionText(
        info.dwProgramVersionMS, info.dwProgramVersionLS, info.szProgramVersion, sizeof(info.szProgramVersion));
    FormatVersionText(
        info.dwLibraryVersionMS, info.dwLibraryVersionLS, info.szLibraryVersion, sizeof(info.szLibraryVersion));
    FormatShortVersionText(
        info.dwProgramVersionMS, info.dwProgramVersionLS, info.szShortVersion, sizeof(info.szShortVersion));

    // Each file's texts are looked up under its own first translation; only the library's pair is
    // kept in info.
    WORD progLang = 0, progCp = 0;
    if (!FirstTranslation(progBlock.get(), &progLang, &progCp)
        || !FirstTranslation(libBlock.get(), &info.wLanguage, &info.wCodePage))
        return Fail("Incorrect version of %s_Res.dll !", product);
    QueryText(progBlock.get(), progLang, progCp, "InternalName", info.szProgramInternalName);
    QueryText(libBlock.get(), info.wLanguage, info.wCodePage, "InternalName", info.szLibraryInternalName);
    if (!InternalNameMatches(info.szProgramInternalName, info.szLibraryInternalName))
        return Fail("Incorrect version of %s_Res.dll !", product);

    // These texts are informative: a missing one stays empty and does not reject the library.
    QueryText(libBlock.get(), info.wLanguage, info.wCodePage, "FileDescription", info.szFileDescription);
    QueryText(libBlock.get(), info.wLanguage, info.wCodePage, "ProductName", info.szProductName);
    QueryText(libBlock.get(), info.wLanguage, info.wCodePage, "CompanyName", info.szCompanyName);
    QueryText(libBlock.get(), info.wLanguage, info.wCodePage, "LegalCopyright", info.szLegalCopyright);
    QueryText(libBlock.get(), info.wLanguage, info.wCodePage, "Comments", info.szComments);
    QueryText(progBlock.get(), progLang, progCp, "SpecialBuild", info.szSpecialBuild);
    g_versionInfo = info;
    LoadCodePageLibrary();
    // The structure's size must be set before GetVersionEx, which uses it to tell which layout it
    // was given. This follows the assignment of info, which would overwrite the result.
    g_versionInfo.osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    GetVersionEx(&g_versionInfo.osVersion);
    return TRUE;
}
