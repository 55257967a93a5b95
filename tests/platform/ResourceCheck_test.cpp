/*
 * Runs the start-up check of the resource library against a temporary program folder, into which
 * each test copies the library it wants. CheckResourceDll compares the version block of the
 * program with that of the library, then either fills g_versionInfo and leaves the library as the
 * resource handle, or shows one text and returns false. Hooks at file scope catch that text and
 * stand in for the profile folder. The skin paths depend on the module folder, so the fixture sets
 * the folder first. A last test works on the built library alone and checks the strings in it.
 */
#include "host/base/cstring.h"
#include "host/base/error.h"
#include "host/display/desktop.h"
#include "host/sys/cmdline.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/registry.h"
#include "host/user/button.h"
#include "host/user/msgbox.h"
#include "platform/CodePageLib.h"
#include "platform/ResourceCheck.h"
#include "platform/SkinPaths.h"

#include "resource_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that can't be opened gives an empty vector, which Copy reports as a failure.
std::vector<BYTE> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty or missing source counts as a failure, although the target file has been created by
// then.
bool Copy(const std::string& from, const std::string& to)
{
    const std::vector<BYTE> b = ReadAll(from);
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return !b.empty() && out.good();
}

using testing_platform::Variant;

// The hook is a plain function pointer and can't carry the fixture, so the caught texts live at
// file scope and SetUp clears them.
std::vector<std::string> s_vBoxes;
void CaptureBox(LPCSTR text) { s_vBoxes.emplace_back(text); }

// Empty in the tests that use this reader, so the profile offers no other folder to find a library
// in.
std::string s_strProfileFolder;
CString ProfileFolder(LPCSTR) { return CString(s_strProfileFolder.c_str()); }

// Called by nftw for each entry; a result other than 0 ends the walk there.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A program folder of its own, with the program's block and a library chosen by the test.
class ResourceCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it can't be a string literal.
        char tmpl[] = "/tmp/tavk_rescheck_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strFolder = tmpl;
        // Must come before SetSkinPaths, which builds its paths from the module folder.
        host::SetModuleFolderForTest(m_strFolder.c_str());
        char arg0[] = "tavk";
        char* argv[] = { arg0, nullptr };
        host::SetCommandLine(1, argv);
        ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
        UseProgram(testing_platform::VersionImage());
        s_vBoxes.clear();
        SetResourceCheckBox(&CaptureBox);
        s_strProfileFolder.clear();
        SetProfilePathReader(&ProfileFolder);
        // Cleared so that texts left by an earlier test can't satisfy the comparisons of this one.
        g_versionInfo = ProgramVersionInfo();
    }
    void TearDown() override
    {
        // A successful check leaves the library loaded as the resource handle. It is freed here,
        // but never when the handle is the program's own.
        HINSTANCE h = AfxGetResourceHandle();
        if (h != AfxGetInstanceHandle())
            FreeLibrary(h);
        AfxSetResourceHandle(nullptr);
        SetResourceCheckBox(nullptr);
        SetProfilePathReader(nullptr);
        UseProgram(testing_platform::VersionImage());
        host::SetModuleFolderForTest(nullptr);
        // FTW_DEPTH hands over a folder after its contents, so remove finds it empty. FTW_PHYS
        // keeps the walk from following links out of the folder.
        nftw(m_strFolder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    }
    // Puts another version block in place of the program's. The setting is global, so TearDown
    // puts the usual one back.
    void UseProgram(const std::string& image)
    {
        const std::vector<BYTE> b = ReadAll(image);
        ASSERT_TRUE(host::SetProgramVersionImage(b.data(), b.size())) << image;
    }
    void UseLibrary(const std::string& file) { ASSERT_TRUE(Copy(file, m_strFolder + "/TAVK_Res.dll")) << file; }
    // Gives the text only if exactly one box came up. None gives "<0>" and two give "<2>", which
    // match no expected text, so a doubled box fails too.
    std::string Box() const { return s_vBoxes.size() == 1 ? s_vBoxes[0] : "<" + std::to_string(s_vBoxes.size()) + ">"; }

    std::string m_strFolder;
};

TEST_F(ResourceCheckTest, AcceptsTheBuiltLibraryAndKeepsItsTexts)
{
    UseLibrary(testing_platform::ResDll());
    ASSERT_TRUE(CheckResourceDll("TAVK")) << Box();
    EXPECT_TRUE(s_vBoxes.empty());
    EXPECT_NE(AfxGetResourceHandle(), AfxGetInstanceHandle());
    // The high and low words hold two parts each: 0x00010000 is 1 and 0, 0x000000FF is 0 and 255,
    // together 1.00.0.255.
    EXPECT_EQ(g_versionInfo.dwProgramVersionMS, 0x00010000u);
    EXPECT_EQ(g_versionInfo.dwLibraryVersionLS, 0x000000FFu);
    EXPECT_STREQ(g_versionInfo.szProgramVersion, "1.00.0.255");
    EXPECT_STREQ(g_versionInfo.szLibraryVersion, "1.00.0.255");
    EXPECT_STREQ(g_versionInfo.szShortVersion, "1.00");
    EXPECT_STREQ(g_versionInfo.szProgramInternalName, "TAVK");
    EXPECT_STREQ(g_versionInfo.szLibraryInternalName, "TAVKResource");
    EXPECT_STREQ(g_versionInfo.szProductName, "TAVK");
    EXPECT_STREQ(g_versionInfo.szCompanyName, "Zekora");
    // The texts the about box shows are Chinese, in the client's code page.
    EXPECT_STREQ(g_versionInfo.szFileDescription, "国标麻将游戏");
    EXPECT_STREQ(g_versionInfo.szLegalCopyright, "版权所有 (C) Zekora");
    // 0x0804 is the language id of Chinese as used in mainland China, and 936 the code page that
    // goes with it.
    EXPECT_EQ(g_versionInfo.wLanguage, 0x0804);
    EXPECT_EQ(g_versionInfo.wCodePage, 936);
    EXPECT_EQ(g_versionInfo.osVersion.dwMajorVersion, 5u);
    EXPECT_EQ(g_skinPaths.nLocalCodePage, 936);
    EXPECT_TRUE(IsCodePageLibraryLoaded());
}

TEST_F(ResourceCheckTest, EachBrokenRuleShowsItsText)
{
    const std::string missing = "TAVK_Res.dll not found !";
    const std::string invalid = "TAVK_Res.dll is not a valid resource file !";
    const std::string version = "Incorrect version of TAVK_Res.dll !";
    // One pairing of program block and library with the text it must bring up. A file that is no
    // image can't be loaded and so gives the same text as a missing one.
    struct Case {
        const char* name;
        std::string program;
        std::string library; // empty: none; "text": a file that is no image
        std::string text;
    };
    const std::vector<Case> cases = {
        { "missing", testing_platform::VersionImage(), "", missing },
        { "not an image", testing_platform::VersionImage(), "text", missing },
        { "library block of an application", testing_platform::VersionImage(), Variant("lib_app.dll"), invalid },
        { "program block of a library", Variant("prog_dll.img"), testing_platform::ResDll(), invalid },
        { "other version", testing_platform::VersionImage(), Variant("lib_v7.dll"), version },
        { "internal name in lower case", testing_platform::VersionImage(), Variant("lib_lower.dll"), version },
        { "internal name without Resource", testing_platform::VersionImage(), Variant("lib_bare.dll"), version },
    };
    // The library of the previous case is removed first, otherwise the "missing" kind of case
    // would depend on the order of the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_vBoxes.clear();
        ::remove((m_strFolder + "/TAVK_Res.dll").c_str());
        if (c.library == "text") {
            std::ofstream(m_strFolder + "/TAVK_Res.dll") << "just text";
        } else if (!c.library.empty()) {
            UseLibrary(c.library);
        }
        UseProgram(c.program);
        EXPECT_FALSE(CheckResourceDll("TAVK"));
        EXPECT_EQ(Box(), c.text);
        // Frees a library that a refused check may have left as the handle, before the next case
        // replaces the file.
        HINSTANCE h = AfxGetResourceHandle();
        if (h != AfxGetInstanceHandle())
            FreeLibrary(h);
        AfxSetResourceHandle(nullptr);
    }
}

// Without a catcher the text goes to the system's box, captioned with the program's name.
std::string s_strShown;
// Runs while the box is up. It takes the first child other than the OK button that has a text,
// which passes over one without any, such as an icon, and notes caption and text for the test.
void AnswerShownBox(HWND box)
{
    char caption[64] = "", text[256] = "";
    GetWindowText(box, caption, sizeof caption);
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) != IDOK && GetWindowText(c, text, sizeof text) > 0)
            break;
    std::string name = caption;
    // Lower case makes the comparison independent of how the caption is spelled. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    for (char& ch : name)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    s_strShown = name + ": " + text;
    // Ends the modal box; without the click CheckResourceDll would wait for an answer and the test
    // would hang.
    SendMessage(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

TEST_F(ResourceCheckTest, WithoutACatcherTheSystemBoxShowsTheText)
{
    // No library has been copied into the folder, so the check fails with the "not found" text and
    // has to use the system's box for it.
    SetResourceCheckBox(nullptr);
    host::display::SetDisplaySeenForTest(1);
    host::SetMessageBoxShownHook(&AnswerShownBox);
    s_strShown.clear();
    EXPECT_FALSE(CheckResourceDll("TAVK"));
    host::SetMessageBoxShownHook(nullptr);
    host::display::SetDisplaySeenForTest(-1);
    EXPECT_EQ(s_strShown, "tavk: TAVK_Res.dll not found !");
}

TEST_F(ResourceCheckTest, FindsTheLibraryThroughTheProfileFolder)
{
    // The library goes into this subfolder only, so it can be found through the profile and not
    // beside the program.
    const std::string other = m_strFolder + "/platform";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_TRUE(Copy(testing_platform::ResDll(), other + "/TAVK_Res.dll"));
    // The profile's "Path" under the registry key the application sets.
    const std::string config = m_strFolder + "/config";
    const char* oldConfig = getenv("ZEKORA_CONFIG_DIR");
    // Copied because the setenv below may make the pointer from getenv invalid.
    const std::string restore = oldConfig ? oldConfig : "";
    setenv("ZEKORA_CONFIG_DIR", config.c_str(), 1);
    // Drops what the registry holds in memory, so that the key below is made under the new
    // configuration folder.
    host::ResetRegistryForTest();
    SetProfilePathReader(nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\TAVK", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr),
        ERROR_SUCCESS);
    const std::string folder = "C:" + other;
    // The size counts the terminating null, as REG_SZ data should.
    ASSERT_EQ(RegSetValueEx(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                  static_cast<DWORD>(folder.size() + 1)),
        ERROR_SUCCESS);
    RegCloseKey(key);

    CString path;
    HMODULE h = LoadResourceDll("TAVK", path);
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(path, CString((folder + "\\TAVK_Res.dll").c_str()));
    if (h)
        FreeLibrary(h);
    EXPECT_TRUE(CheckResourceDll("TAVK")) << Box();
    if (oldConfig)
        setenv("ZEKORA_CONFIG_DIR", restore.c_str(), 1);
    else
        unsetenv("ZEKORA_CONFIG_DIR");
    // Done after the variable is restored, so later tests don't see the key made here.
    host::ResetRegistryForTest();
}

TEST_F(ResourceCheckTest, BetaBuildsCarryTheirNumberInTheShortText)
{
    UseLibrary(Variant("lib_beta.dll"));
    UseProgram(Variant("prog_beta.img"));
    ASSERT_TRUE(CheckResourceDll("TAVK")) << Box();
    EXPECT_STREQ(g_versionInfo.szProgramVersion, "1.02.3.7");
    EXPECT_STREQ(g_versionInfo.szShortVersion, "1.02 Beta7");

    char text[60];
    FormatShortVersionText(0x00020003, 0x000400FF, text, sizeof text);
    EXPECT_STREQ(text, "2.03");
}

// Every string id that the platform and the rules engine take from the library, with the
// placeholders their callers format into them.
TEST(ResourceLibraryTest, HoldsEveryStringIdItsCallersName)
{
    HMODULE h = LoadLibrary(testing_platform::ResDll().c_str());
    ASSERT_NE(h, nullptr);
    std::vector<UINT> ids = { 1, 5, 29674, 29908, 29910, 29912, 29913, 29914, 29915, 29923, 29924, 29927, 29929, 29930,
        29931, 29933, 29934, 29935, 29936 };
    for (UINT id = 13000; id <= 13100; ++id)
        ids.push_back(id);
    for (UINT id = 29700; id <= 29706; ++id)
        ids.push_back(id);
    for (UINT id = 29900; id <= 29909; ++id)
        ids.push_back(id);
    for (UINT id = 29917; id <= 29922; ++id)
        ids.push_back(id);
    for (UINT id = 29940; id <= 29947; ++id)
        ids.push_back(id);
    char text[1024];
    // LoadString returns the number of characters copied, so 0 means the id is missing or its text
    // is empty.
    for (UINT id : ids)
        EXPECT_GT(LoadString(h, id, text, sizeof text), 0) << "string " << id;

    struct Format {
        UINT id;
        const char* placeholders;
    };
    // The callers pass arguments to match, so a translated text with another kind or number of
    // placeholders would make the formatting read wrong arguments.
    for (const Format& f : { Format { 29919, "%s" }, Format { 29920, "%s" }, Format { 29921, "%s" },
             Format { 29929, "%s" }, Format { 29930, "%s" }, Format { 29933, "%s" }, Format { 29935, "%s" },
             Format { 29942, "%d" }, Format { 29943, "%d%d" }, Format { 29946, "%d%d" }, Format { 29947, "%d%d" },
             Format { 29674, "" }, Format { 29945, "" } }) {
        ASSERT_GT(LoadString(h, f.id, text, sizeof text), 0);
        std::string found;
        for (const char* p = text; *p; ++p)
            if (*p == '%' && p[1]) {
                // Takes the % and the one character after it, then steps past both. "%d" twice
                // gives "%d%d", while a width as in "%5d" would give "%5" and fail.
                found += std::string("%") + p[1];
                ++p;
            }
        EXPECT_EQ(found, f.placeholders) << "string " << f.id;
    }
    ASSERT_GT(LoadString(h, 29936, text, sizeof text), 0);
    EXPECT_STREQ(text, "936");
    FreeLibrary(h);
}

} // namespace
