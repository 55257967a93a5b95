/*
 * Finds the platform folder through the registry and reads texts from its language file.
 * GetLangRscString reads the registry itself, so a reader set by SetSharePathReader changes only
 * GetLangRscValue.
 */
#include "platform/LangRsc.h"

#include "host/base/error.h"
#include "host/sys/profile.h"
#include "host/sys/registry.h"

#include <cstdio>
#include <cstring>

namespace {

CString DefaultSharePath() { return GetRegString("Software\\Zekora\\Game\\Share", "Path", ""); }

SharePathFn s_pfnSharePath = &DefaultSharePath;

} // namespace

// Null brings back the registry reader, so the pointer can be called without a test.
void SetSharePathReader(SharePathFn fn) { s_pfnSharePath = fn ? fn : &DefaultSharePath; }

CString GetRegString(LPCSTR subKey, LPCSTR value, LPCSTR lpDefault)
{
    CString result = lpDefault;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return result;
    char buffer[1024 + 1] = {};
    DWORD type = 0;
    DWORD size = 1024;
    // Registry strings need not end in a zero. The size is held to 1024 and the buffer has 1025
    // bytes, so the terminator fits even at buffer[1024].
    if (RegQueryValueEx(hKey, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS
        && (type == REG_SZ || type == REG_EXPAND_SZ) && size <= 1024) {
        buffer[size] = '\0';
        result = buffer;
    }
    RegCloseKey(hKey);
    return result;
}

CString GetLangRscString(int id)
{
    const CString file = GetRegString("Software\\Zekora\\Game\\share", "Path", "") + "\\LangRsc.ini";
    char key[16];
    std::snprintf(key, sizeof(key), "%d", id);
    char text[1024] = "";
    GetPrivateProfileString("String", key, "", text, sizeof(text), file);
    return CString(text);
}

CString GetLangRscValue(LPCSTR key)
{
    const CString file = s_pfnSharePath() + "\\LangRsc.ini";
    char text[256] = "";
    GetPrivateProfileString("URL", key, "", text, sizeof(text), file);
    return CString(text);
}
