// The built resource libraries against what the program asks of them: the resource library
// "TAVK_Res.dll" (strings, dialog templates with their controls, bitmaps, the link cursor, the
// icon, the accelerators), the owner-draw skin's library and INI, and the dialog skin. Each check
// takes the ids both from a list of what the table and the platform are known to load and from
// the sources' literal uses, so a new use is checked without a change here.
#include "host/base/codepage.h"
#include "host/sys/module.h"
#include "host/sys/profile.h"
#include "host/user/controls.h"
#include "host/user/dialog.h"
#include "host/user/icon.h"
#include "odctrl/ODCtrl.h"
#include "platform/SafeFormat.h"
#include "platform/SkinPaths.h"
#include "skin/ZKBitmap.h"
#include "source_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string BinFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

HMODULE ResLib()
{
    static HMODULE lib = LoadLibrary((BinFolder() + "/TAVK_Res.dll").c_str());
    return lib;
}

std::string Text(UINT id)
{
    char buf[1024];
    const int n = LoadString(ResLib(), id, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
}

// Ids from..to, both included.
void Range(std::vector<UINT>& v, UINT from, UINT to)
{
    for (UINT id = from; id <= to; ++id)
        v.push_back(id);
}

// The strings the platform, the skinned windows and the table load by an id they compute or
// pass on, which the sources' scan cannot see.
std::vector<UINT> KnownStrings()
{
    std::vector<UINT> v;
    Range(v, 13000, 13100); // fan names, 13000 + fan id
    v.insert(
        v.end(), { 29674, 29908, 29910, 29913, 29912, 29914, 29915, 29929, 29930, 29934, 29935, 29931, 29933, 29936 });
    Range(v, 29700, 29706); // box button captions
    Range(v, 29900, 29909); // connection errors by code
    Range(v, 29917, 29922);
    Range(v, 29940, 29947);
    v.insert(v.end(), { 29923, 29924, 29927, 29925, 29926 }); // the chat list's columns
    // The table: start-up and exit, the caption, the mini-help, the chat lines and the boxes.
    v.insert(v.end(),
        { 1, 2, 3, 5, 100, 101, 13102, 13103, 13104, 13105, 13117, 13118, 13140, 13141, 13142, 13143, 13156, 13157,
            13162, 13163, 13191, 13209, 13210, 13233, 13263 });
    Range(v, 13164, 13168);
    Range(v, 13170, 13173);
    v.push_back(13175);
    Range(v, 13228, 13232); // the panel's texts and fonts
    // Button tooltips: the toggles' own pairs, and 13235 + button index for the plain buttons.
    v.insert(
        v.end(), { 13119, 13120, 13121, 13127, 13128, 13129, 13242, 13243, 13244, 13249, 13252, 13253, 13254, 13255 });
    for (UINT index : { 3, 4, 5, 6, 11, 12, 13, 15, 16 })
        v.push_back(13235 + index);
    return v;
}

// Calls whose first argument is a string id of the resource library.
const char* const kStringCalls
    = R"(\b(?:FormatStringId|ShowMessageBoxId|DoMessageBoxId|ShowMessageId|LoadResourceText|LoadText|LoadStr)\(\s*(\w+)\s*[,)])";

TEST(ResourceLibrariesTest, EveryStringTheProgramLoadsIsThere)
{
    ASSERT_NE(nullptr, ResLib());
    for (UINT id : KnownStrings())
        EXPECT_FALSE(Text(id).empty()) << "string " << id;
    std::vector<source_scan::Use> uses = source_scan::Uses(kStringCalls);
    for (const char* pattern :
        { R"(\.LoadString\(\s*(\w+)\s*\))", R"(\bLoadString\(\s*AfxGetResourceHandle\(\)\s*,\s*(\w+))" }) {
        std::vector<source_scan::Use> more = source_scan::Uses(pattern);
        uses.insert(uses.end(), more.begin(), more.end());
    }
    EXPECT_GT(uses.size(), 30u) << "the scan finds the sources' string loads";
    for (const source_scan::Use& u : uses)
        EXPECT_FALSE(Text(static_cast<UINT>(u.nId)).empty()) << "string " << u.nId << " at " << u.strWhere;
}

// A string used as a format takes exactly the arguments its caller passes, or the caller shows
// it as it stands: a changed library never shows a placeholder where a name should be.
TEST(ResourceLibrariesTest, EveryFormatTakesWhatItsCallerPasses)
{
    const std::vector<source_scan::Use> uses = source_scan::Uses(R"(\bFormatStringId\(\s*(\w+)\s*,)");
    EXPECT_GT(uses.size(), 15u);
    const std::regex kinds(R"(^\s*"([sd]*)\")");
    for (const source_scan::Use& u : uses) {
        std::smatch m;
        if (!std::regex_search(u.strRest, m, kinds))
            continue;
        const std::string text = Text(static_cast<UINT>(u.nId));
        EXPECT_TRUE(FormatMatches(text.c_str(), m[1].str().c_str()))
            << "string " << u.nId << " at " << u.strWhere << " does not take \"" << m[1] << "\"";
    }
    // Formats whose callers give their arguments by hand.
    const struct {
        UINT id;
        const char* kinds;
    } hand[] = { { 13105, "s" }, { 13230, "d" }, { 29933, "s" }, { 13103, "d" }, { 13104, "d" } };
    for (const auto& h : hand)
        EXPECT_TRUE(FormatMatches(Text(h.id).c_str(), h.kinds)) << h.id;
}

// A template of the library read into plain values; false when it is missing or malformed.
bool Template(HMODULE lib, UINT id, host::user::DialogTemplate* out)
{
    HRSRC res = FindResource(lib, MAKEINTRESOURCE(id), RT_DIALOG);
    if (!res)
        return false;
    HGLOBAL data = LoadResource(lib, res);
    return data
        && host::user::ParseDialogTemplate(static_cast<const BYTE*>(LockResource(data)), SizeofResource(lib, res), out);
}

TEST(ResourceLibrariesTest, EveryDialogTemplateHoldsTheControlsItsDialogUses)
{
    const struct {
        UINT id;
        std::vector<DWORD> controls;
    } templates[] = {
        { 29810, { 29811, 29812, 29813, 29714, 29715, 29716, 29852, 29853 } }, // plain message box
        { 29733, { 29811, 29812, 29813, 29714, 29715, 29716, 29852, 29853 } }, // skinned message box
        { 29800, { 29802, 29803, 29804 } }, // plain wait notice
        { 29734, { 29802, 29803, 29804 } }, // skinned wait notice
        { 29891, { 29891, 29892, 29893, IDOK } }, // about box
        { 29663, {} }, // tips popup: its browser is made in code
        { 121, { 1003, 1004 } }, // the call set-up panel
    };
    for (const auto& t : templates) {
        host::user::DialogTemplate dlg;
        ASSERT_TRUE(Template(ResLib(), t.id, &dlg)) << "template " << t.id;
        std::set<DWORD> have;
        for (const host::user::DialogItem& item : dlg.vItems)
            have.insert(item.dwId);
        for (DWORD c : t.controls)
            EXPECT_TRUE(have.count(c)) << "template " << t.id << " control " << c;
    }
    // Every template the sources name by a constant.
    const std::vector<source_scan::Use> named = source_scan::Uses(R"(#define\s+(IDD_\w+)\s+\d+)");
    EXPECT_GE(named.size(), 6u);
    for (const source_scan::Use& u : named) {
        host::user::DialogTemplate dlg;
        EXPECT_TRUE(Template(ResLib(), static_cast<UINT>(u.nId), &dlg)) << "template " << u.nId << " at " << u.strWhere;
    }
}

TEST(ResourceLibrariesTest, BitmapsCursorIconAndKeys)
{
    std::vector<UINT> bitmaps;
    Range(bitmaps, 29664, 29673); // the tips popup's frame
    bitmaps.insert(bitmaps.end(), { 29708, 29709, 29712, 29713 }); // avatar badges
    for (UINT id : bitmaps) {
        HBITMAP bmp = LoadResourceImageById(ResLib(), id, 0);
        EXPECT_NE(nullptr, bmp) << "bitmap " << id;
        DeleteObject(bmp);
    }
    // The link cursor: XOR then AND mask of 32 x 32 pixels.
    HRSRC cursor = FindResource(ResLib(), MAKEINTRESOURCE(29710), "HANDCURSOR");
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(256u, SizeofResource(ResLib(), cursor));
    // The program's icon, which the about box and the table window show.
    EXPECT_NE(nullptr, LoadIcon(ResLib(), MAKEINTRESOURCE(122)));
    // The table's keys: F1 the help (173), F2 the score history (184).
    HRSRC keys = FindResource(ResLib(), MAKEINTRESOURCE(116), RT_ACCELERATOR);
    ASSERT_NE(nullptr, keys);
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(ResLib(), keys)));
    std::set<std::pair<int, int>> table;
    for (DWORD at = 0; at + 8 <= SizeofResource(ResLib(), keys); at += 8)
        table.insert({ p[at + 2] | p[at + 3] << 8, p[at + 4] | p[at + 5] << 8 });
    EXPECT_TRUE(table.count({ 0x70, 173 }));
    EXPECT_TRUE(table.count({ 0x71, 184 }));
    // No window of this program plays a wave resource: every cool button is given sound 0.
    EXPECT_TRUE(source_scan::Uses(R"(\bPlayResourceSound\(\s*(\d+))").empty());
}

// Linked as the client is, a reload of the owner-draw skin runs every control family's loader,
// also those of classes the client never makes.
TEST(ResourceLibrariesTest, EverySkinLoaderOfTheOwnerDrawLibraryIsInTheProgram)
{
    for (int slot = 1; slot <= ODSLOT_COUNT; ++slot) {
        const ODThemeLoader loader = ODSetThemeLoader(slot, nullptr);
        ODSetThemeLoader(slot, loader);
        EXPECT_NE(nullptr, loader) << ODThemeSlotSection(slot) << " (slot " << slot << ")";
    }
}

// The owner-draw skin: every picture number its INI names is in its resource library, and the
// wait and message dialogs' templates hold the controls their sections name.
TEST(ResourceLibrariesTest, TheOwnerDrawSkinFindsItsPicturesAndTemplates)
{
    const std::string dir = TAVK_OD_SKIN_DIR;
    HMODULE lib = LoadLibrary((dir + "/ODCtrlRes.dll").c_str());
    ASSERT_NE(nullptr, lib);
    const std::string ini = dir + "/TAVK_skn.ini";
    char sections[8192];
    const DWORD n = GetPrivateProfileString(nullptr, nullptr, "", sections, sizeof sections, ini.c_str());
    ASSERT_GT(n, 0u);
    int pictures = 0, dialogs = 0;
    for (const char* s = sections; *s; s += std::strlen(s) + 1) {
        char keys[8192];
        GetPrivateProfileString(s, nullptr, "", keys, sizeof keys, ini.c_str());
        // A dialog's section names its template and the template's controls.
        const UINT dialog = GetPrivateProfileInt(s, "DialogID", 0, ini.c_str());
        std::set<DWORD> controls;
        if (dialog) {
            ++dialogs;
            host::user::DialogTemplate dlg;
            EXPECT_TRUE(Template(lib, dialog, &dlg)) << "[" << s << "] template " << dialog;
            for (const host::user::DialogItem& item : dlg.vItems)
                controls.insert(item.dwId);
        }
        for (const char* k = keys; *k; k += std::strlen(k) + 1) {
            const int number = static_cast<int>(GetPrivateProfileInt(s, k, 0, ini.c_str()));
            const std::string key = k;
            if (dialog && key != "DialogID" && key.ends_with("ID")) {
                EXPECT_TRUE(controls.count(static_cast<DWORD>(number))) << "[" << s << "] " << k << "=" << number;
                continue;
            }
            if (!std::strstr(k, "Image") || number <= 0)
                continue;
            ++pictures;
            bool found = FindResource(lib, MAKEINTRESOURCE(number), RT_BITMAP) != nullptr;
            for (const char* type : { "GIF", "ZKImage" })
                found = found || FindResource(lib, MAKEINTRESOURCE(number), type);
            EXPECT_TRUE(found) << "[" << s << "] " << k << "=" << number;
        }
    }
    EXPECT_EQ(2, dialogs);
    EXPECT_GE(pictures, 3);
    FreeLibrary(lib);
}

// The dialog skin: each skin a dialog names has its section, a background and a close strip
// that load, and every picture the skin names loads.
TEST(ResourceLibrariesTest, TheDialogSkinHasEverySkinTheDialogsName)
{
    const SkinPaths saved = g_skinPaths;
    ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
    const std::string ini = g_skinPaths.szSkinIni;
    const std::string folder = g_skinPaths.szSkinFolder;
    auto value = [&](const std::string& section, const char* key) {
        char buf[260];
        GetPrivateProfileString(section.c_str(), key, "", buf, sizeof buf, ini.c_str());
        if (!*buf && section != "ZKDLG")
            GetPrivateProfileString("ZKDLG", key, "", buf, sizeof buf, ini.c_str());
        return std::string(buf);
    };
    auto loads = [&](const std::string& file) {
        CZKBitmap bmp;
        return !file.empty() && bmp.LoadFile((folder + file).c_str());
    };
    std::set<std::string> skins = source_scan::Literals(R"(\bSetSkinName\([^;{}]*?"([^"]+)\")");
    EXPECT_TRUE(skins.count("MsgBox") && skins.count("Wait") && skins.count("About"));
    for (const std::string& skin : skins) {
        const std::string section = "ZKDLG_" + skin;
        char keys[4096];
        EXPECT_GT(GetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, ini.c_str()), 0u)
            << "[" << section << "]";
        EXPECT_TRUE(loads(value(section, "backgrdbmp"))) << section;
        EXPECT_TRUE(loads(value(section, "titleclose"))) << section;
    }
    // The skinned message box's buttons, set by set.
    for (const char* key : { "IDOK", "IDCANCEL", "IDABORT", "IDRETRY", "IDIGNORE", "IDYES", "IDNO" })
        EXPECT_TRUE(loads(value("ZKDLG_MsgBox", key))) << key;
    EXPECT_TRUE(loads(value("ZKDLG_Wait", "IDCANCEL")));
    // Every picture the skin names, in every section.
    char sections[4096];
    GetPrivateProfileString(nullptr, nullptr, "", sections, sizeof sections, ini.c_str());
    for (const char* s = sections; *s; s += std::strlen(s) + 1) {
        char keys[4096];
        GetPrivateProfileString(s, nullptr, "", keys, sizeof keys, ini.c_str());
        for (const char* k = keys; *k; k += std::strlen(k) + 1) {
            char v[260];
            GetPrivateProfileString(s, k, "", v, sizeof v, ini.c_str());
            const std::string file = v;
            if (file.ends_with(".bmp") || file.ends_with(".jpg") || file.ends_with(".gif")) {
                EXPECT_TRUE(loads(file)) << "[" << s << "] " << k << "=" << file;
            } else if (file.ends_with(".ico")) {
                EXPECT_NE(nullptr, LoadImage(nullptr, (folder + file).c_str(), IMAGE_ICON, 64, 64, LR_LOADFROMFILE))
                    << "[" << s << "] " << k;
            }
        }
    }
    g_skinPaths = saved;
}

} // namespace
