/*
 * Works out where a product's program, settings and theme files lie, and reads colours and number
 * pairs from INI files. SetSkinPaths starts from the running module's folder, picks the shared
 * theme or a private one, and publishes the result in g_skinPaths in one assignment, so a failure
 * leaves the old paths in force. The two readers do not use that state: the caller passes them the
 * INI path.
 */
#include "platform/SkinPaths.h"

#include "host/base/codepage.h"
#include "host/base/cstring.h"
#include "host/sys/crt.h"
#include "host/sys/file.h"
#include "host/sys/profile.h"
#include "platform/LogFile.h"
#include "platform/Utilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

SkinPaths g_skinPaths;

namespace {

// Formats into a path field; FALSE (field untouched) when the path would not fit.
template <size_t N> bool FormatPath(char (&field)[N], const CString& text)
{
    // GetLength leaves out the terminator, so a field of 260 takes at most 259 bytes.
    if (text.GetLength() >= static_cast<int>(N))
        return false;
    std::memcpy(field, static_cast<LPCSTR>(text), static_cast<size_t>(text.GetLength()) + 1);
    return true;
}

} // namespace

BOOL SetSkinPaths(LPCSTR product, BOOL sharedTheme, const SkinPathsOwner* owner)
{
    if (!product)
        return FALSE;
    char module[MAX_PATH];
    if (GetModuleFileName(nullptr, module, sizeof(module)) == 0) {
        theLog.Printf("【SetSkinPaths】GetModuleFileName failed");
        return FALSE;
    }
    // Cut at the last backslash or colon, never at a trail byte.
    size_t cut = 0;
    for (size_t i = 0; module[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(module[i]);
        if (host::IsGbkLead(c) && module[i + 1]) {
            ++i;
            continue;
        }
        if (c == '\\' || c == ':')
            cut = i;
    }
    // "C:\Game\Chess\Chess.exe" is cut at 13 and gives "C:\Game\Chess", without the trailing
    // backslash.
    const CString folder(module, static_cast<int>(cut));
    // Starting from a copy keeps the members not set here, such as the library folder and the code
    // page.
    SkinPaths paths = g_skinPaths;
    CString productIni, skinFolder, skinIni;
    productIni.Format("%s\\%s.ini", static_cast<LPCSTR>(folder), product);
    bool sharedFound = false;
    if (sharedTheme) {
        CString lower = folder;
        lower.MakeLower();
        CString wanted;
        wanted.Format("game\\%s", product);
        wanted.MakeLower();
        // Both sides are in lower case, so the search ignores case, and the position found is then
        // applied to the original spelling. For "C:\Game\Chess" and product "Chess" it is 3, which
        // makes shared "C:\Game\Share\".
        const int at = lower.Find(wanted);
        if (at >= 0) {
            const CString shared = folder.Left(at) + "Game\\Share\\";
            skinFolder.Format("%sTheme\\share\\", static_cast<LPCSTR>(shared));
            skinIni.Format("%sTheme\\%s.thm", static_cast<LPCSTR>(shared), product);
            sharedFound = true;
        } else {
            theLog.Printf("【SetSkinPaths】no shared theme folder above %s", static_cast<LPCSTR>(folder));
        }
    }
    // Reached when no shared theme was asked for and also when its folder was not found; an
    // owner's non-empty folder then goes before the program's.
    if (!sharedFound) {
        const CString base = owner && owner->szFolder[0] ? CString(owner->szFolder) : folder;
        skinFolder.Format("%s\\Theme\\", static_cast<LPCSTR>(base));
        skinIni.Format("%s\\%s.thm", static_cast<LPCSTR>(base), product);
    }
    if (!FormatPath(paths.szProgramFolder, folder) || !FormatPath(paths.szProductIni, productIni)
        || !FormatPath(paths.szProductName, CString(product)) || !FormatPath(paths.szSkinFolder, skinFolder)
        || !FormatPath(paths.szSkinIni, skinIni)) {
        theLog.Printf("【SetSkinPaths】path too long");
        return FALSE;
    }
    paths.bSkinnedDialogs = TRUE;
    g_skinPaths = paths;
    return TRUE;
}

COLORREF ReadIniColor(LPCSTR section, LPCSTR key, COLORREF crDefault, LPCSTR iniPath)
{
    char text[64] = "";
    GetPrivateProfileString(section, key, "", text, sizeof(text), iniPath);
    if (text[0] == '\0')
        return crDefault;
    if (std::strlen(text) < 2)
        return static_cast<COLORREF>(SaturatingAtoi(text));
    const char* comma = std::strchr(text, ',');
    if (!comma) {
        const DWORD v = static_cast<DWORD>(ParseIntAuto(text));
        // COLORREF keeps red in the lowest byte, so the outer bytes change places: 0x112233
        // becomes 0x332211.
        return ((v & 0xFF) << 16) + (v >> 16) + (v & 0xFF00);
    }
    // A channel past its range saturates (a skin may carry any number there).
    auto channel = [](const char* p) { return static_cast<COLORREF>(std::clamp(SaturatingAtoi(p), 0, 255)); };
    const COLORREF r = channel(text);
    const COLORREF g = channel(comma + 1);
    const char* second = std::strchr(comma + 1, ',');
    const COLORREF b = second ? channel(second + 1) : 0;
    // "255,128,0" gives 255 + 32768 + 0 = 33023, which is 0x0080FF.
    return r + g * 256 + b * 65536;
}

void ReadIniPair(LPCSTR section, LPCSTR key, int out[2], LPCSTR iniPath)
{
    char text[64] = "";
    GetPrivateProfileString(section, key, "", text, sizeof(text), iniPath);
    if (text[0] == '\0' || !out)
        return;
    out[0] = SaturatingAtoi(text);
    // Without a comma out[1] keeps the caller's value, so the caller sets its defaults before the
    // call.
    if (const char* comma = std::strchr(text, ','))
        out[1] = SaturatingAtoi(comma + 1);
}
