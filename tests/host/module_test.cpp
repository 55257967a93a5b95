/*
 * Tests the host layer's Win32-style calls for loading modules, finding resources, reading version
 * blocks and reporting the system version. Plain tests work on modules built into the host, while
 * the DataModuleTest fixture opens the DLL named by TAVK_RES_DLL for each of its tests and frees
 * it afterwards. Module hiding, the resource handle and the reported version are shared by the
 * whole process, so a test that changes one of them puts it back before it ends.
 */
#include "host/base/cstring.h"
#include "host/base/error.h"
#include "host/sys/codecvt.h"
#include "host/sys/file.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/user32.h"
#include "host/user/window.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode and stream-buffer iterators keep each byte as it is, zeros and line ends included. A
// file that cannot be opened gives an empty vector, not an error.
std::vector<BYTE> ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ModuleTest, BuiltinModulesLoadByLastComponentWhateverTheFolder)
{
    HMODULE a = LoadLibrary("codecvt.dll");
    ASSERT_NE(a, nullptr);
    // The folder does not exist and the letter case differs, so an equal handle shows that just
    // the last path component is compared, without regard to case.
    HMODULE b = LoadLibrary("C:\\no\\such\\folder\\CodeCvt.DLL");
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetModuleHandle("CODECVT.dll"), a);
    for (const char* name : { "TranCodePage", "TranDatCodePage", "TranStrCodePage" })
        EXPECT_NE(GetProcAddress(a, name), nullptr) << name;
    // Export names, unlike module names, are matched with case.
    EXPECT_EQ(GetProcAddress(a, "trancodepage"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    char name[MAX_PATH];
    ASSERT_GT(GetModuleFileName(a, name, sizeof name), 0u);
    EXPECT_STREQ(std::strrchr(name, '\\') + 1, "codecvt.dll");

    // Two loads of one module took two references on the same handle, so two frees succeed and the
    // third finds nothing left to release.
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_FALSE(FreeLibrary(a)); // gone: a stale handle fails
    EXPECT_EQ(GetProcAddress(a, "TranStrCodePage"), nullptr);
}

TEST(ModuleTest, HiddenAndUnknownModulesFailAsMissingFiles)
{
    // The hidden mark outlives this test unless it is cleared, and later loads of the module would
    // then fail. The successful load further down proves that clearing works.
    host::HideBuiltinModule("codecvt.dll", true);
    EXPECT_EQ(LoadLibrary("codecvt.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    host::HideBuiltinModule("codecvt.dll", false);
    HMODULE h = LoadLibrary("codecvt.dll");
    EXPECT_NE(h, nullptr);
    FreeLibrary(h);

    EXPECT_EQ(LoadLibrary("no_such_module.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    testing_host::TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    // The file exists and starts with the right two letters but has no headers behind them, so the
    // error is a bad format and not a missing module.
    ASSERT_TRUE(testing_host::TempFolder::WriteText(tmp / "plain.dll", "MZ but nothing else"));
    EXPECT_EQ(LoadLibrary((tmp / "plain.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST(ModuleTest, User32OffersTheLayeredWindowCall)
{
    host::RegisterUser32Module();
    HMODULE h = LoadLibrary("user32.dll");
    ASSERT_NE(h, nullptr);
    // The export has to be the very function the program links to directly, so a caller that looks
    // it up at run time gets the same behaviour.
    EXPECT_EQ(GetProcAddress(h, "SetLayeredWindowAttributes"), reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(ModuleTest, CodecvtConvertsWithinTheSourceLength)
{
    char out[32];
    // 中文 in 936 is D6 D0 CE C4, in 950 A4 A4 A4 E5.
    EXPECT_EQ(host::CodecvtTranStrCodePage("\xD6\xD0\xCE\xC4", out, 936, 950, 0x5F5F), 4);
    EXPECT_STREQ(out, "\xA4\xA4\xA4\xE5");
    // In place, and a lone lead byte at the end is dropped.
    char inPlace[] = "\xA4\xA4\xA4\xE5x\xA4";
    // Source and destination are one buffer. That works here because each two-byte character
    // becomes another two-byte character and x stays one byte, so the output never overtakes the
    // input.
    host::CodecvtTranStrCodePage(inPlace, inPlace, 950, 936, 0x5F5F);
    EXPECT_STREQ(inPlace, "\xD6\xD0\xCE\xC4x");
}

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hLib = LoadLibrary(TAVK_RES_DLL);
        ASSERT_NE(m_hLib, nullptr) << GetLastError();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when the assertion in SetUp has failed, and the handle is
        // still null then.
        if (m_hLib)
            FreeLibrary(m_hLib);
    }
    HMODULE m_hLib = nullptr;
};

TEST_F(DataModuleTest, FindsLoadsAndSizesResources)
{
    EXPECT_EQ(GetProcAddress(m_hLib, "DllMain"), nullptr);
    HRSRC r = FindResource(m_hLib, MAKEINTRESOURCE(1), RT_VERSION);
    ASSERT_NE(r, nullptr);
    // FindResourceEx takes the type before the name, the reverse of FindResource. The text "#1"
    // means the same as the integer id 1, and a request for either language ends at the same
    // entry.
    EXPECT_EQ(FindResourceEx(m_hLib, RT_VERSION, MAKEINTRESOURCE(1), 0), r);
    EXPECT_EQ(FindResourceEx(m_hLib, RT_VERSION, "#1", MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)), r);
    const DWORD size = SizeofResource(m_hLib, r);
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(m_hLib, r)));
    ASSERT_NE(p, nullptr);
    // A version block begins with its own length as a little-endian 16-bit word. Bytes 34 03, for
    // example, would mean 0x0334, or 820 bytes.
    EXPECT_EQ(static_cast<DWORD>(p[0] | p[1] << 8), size);
    // A custom type: the links' hand cursor is there, an id beside it is not.
    HRSRC hand = FindResource(m_hLib, MAKEINTRESOURCE(29710), "HANDCURSOR");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(SizeofResource(m_hLib, hand), 256u);
    EXPECT_EQ(FindResource(m_hLib, MAKEINTRESOURCE(29711), "HANDCURSOR"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(DataModuleTest, LoadStringCutsAtACharacterBoundary)
{
    char buf[64];
    EXPECT_EQ(LoadString(m_hLib, 29936, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "936");
    // 大四喜: six bytes; a buffer of 4 holds one character, of 1 nothing.
    EXPECT_EQ(LoadString(m_hLib, 13000, buf, sizeof buf), 6);
    // One of the 4 bytes goes to the terminator, leaving 3. The first character takes 2 and the
    // second does not fit in the last one, so the call returns 2 and not 3.
    EXPECT_EQ(LoadString(m_hLib, 13000, buf, 4), 2);
    EXPECT_STREQ(buf, "\xB4\xF3");
    EXPECT_EQ(LoadString(m_hLib, 13000, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadString(m_hLib, 29911, buf, sizeof buf), 0); // no such id
    // String tables hold 16 entries to a block, so id 12 is in the first block. An empty entry and
    // an unknown id give the same result, 0.
    EXPECT_EQ(LoadString(m_hLib, 12, buf, sizeof buf), 0); // a block that exists, an empty entry
}

TEST_F(DataModuleTest, ResourceHandleFeedsTheClassLibrary)
{
    host::InstallModuleHooks(); // other tests put their own loader in
    HINSTANCE old = AfxGetResourceHandle();
    EXPECT_EQ(old, AfxGetInstanceHandle());
    // CString::LoadString looks in the module set here, which is how id 29936 is found without
    // naming the DLL.
    AfxSetResourceHandle(m_hLib);
    EXPECT_EQ(AfxGetResourceHandle(), m_hLib);
    CString text;
    EXPECT_TRUE(text.LoadString(29936));
    EXPECT_EQ(text, "936");
    EXPECT_FALSE(text.LoadString(29911));
    // This has to happen before TearDown frees the DLL, or the class library would keep a stale
    // handle. The checks above are EXPECT and not ASSERT, so a failure still reaches this line.
    AfxSetResourceHandle(old);
}

TEST_F(DataModuleTest, VersionBlockAnswersFixedInfoTranslationAndTexts)
{
    // Starts at 1 so that the later check for 0 proves the call wrote to it.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSize(TAVK_RES_DLL, &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    // VerQueryValue hands out pointers into this buffer, so it has to outlive fixed, tr and text.
    std::vector<BYTE> block(size);
    // A buffer one byte too short is refused rather than filled with a cut block.
    EXPECT_FALSE(GetFileVersionInfo(TAVK_RES_DLL, 0, size - 1, block.data()));
    ASSERT_TRUE(GetFileVersionInfo(TAVK_RES_DLL, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // Each half of the version packs two 16-bit numbers: 0x00010000 is 1.0 and 0x000000FF is
    // 0.255, together 1.0.0.255.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x000000FFu);

    WORD* tr = nullptr;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&tr), &len));
    EXPECT_EQ(len, 4u);
    // The pair is language, then code page. Since 936 is 0x03A8, the two words spell the table
    // name 080403a8 used in the text queries below.
    EXPECT_EQ(tr[0], 0x0804);
    EXPECT_EQ(tr[1], 936);

    char* text = nullptr;
    ASSERT_TRUE(VerQueryValue(
        block.data(), "\\StringFileInfo\\080403a8\\InternalName", reinterpret_cast<LPVOID*>(&text), &len));
    EXPECT_STREQ(text, "TAVKResource");
    // For texts the length counts the terminator: 12 letters and one zero byte.
    EXPECT_EQ(len, 13u);
    // Neither the hex digits of the table name nor the key depend on letter case.
    ASSERT_TRUE(
        VerQueryValue(block.data(), "\\StringFileInfo\\080403A8\\productname", reinterpret_cast<LPVOID*>(&text), &len));
    EXPECT_STREQ(text, "TAVK");
    // There is no fallback to another language: a missing table fails, just as a missing key in an
    // existing table does.
    EXPECT_FALSE(VerQueryValue(
        block.data(), "\\StringFileInfo\\04090000\\InternalName", reinterpret_cast<LPVOID*>(&text), &len));
    EXPECT_FALSE(
        VerQueryValue(block.data(), "\\StringFileInfo\\080403a8\\Nothing", reinterpret_cast<LPVOID*>(&text), &len));

    EXPECT_EQ(GetFileVersionInfoSize("C:\\no\\such\\file.dll", &handle), 0u);
}

TEST(ProgramVersionTest, OwnFileAnswersWithTheLinkedBlock)
{
    const std::vector<BYTE> image = ReadAll(TAVK_VERSION_IMAGE);
    ASSERT_TRUE(host::SetProgramVersionImage(image.data(), image.size()));
    const std::string self = host::ModuleFileName();
    ASSERT_GT(self.size(), 4u);
    // Cuts the four characters of ".exe". The length check above keeps the subtraction from
    // wrapping round.
    const std::string bare = self.substr(0, self.size() - 4);
    host::ClearProgramFileNames();
    host::AddProgramFileName("C:\\started\\as\\tavk");
    // The program's block has to answer to its full name, to that name without the extension, and
    // to an added start name written in other case.
    for (const std::string& name : { self, bare, std::string("c:\\STARTED\\as\\TAVK") }) {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSize(name.c_str(), &handle);
        ASSERT_GT(size, 0u) << name;
        std::vector<BYTE> block(size);
        ASSERT_TRUE(GetFileVersionInfo(name.c_str(), 0, size, block.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValue(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
        // VFT_APP tells the program's own block from that of the resource DLL, which reports
        // VFT_DLL.
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
        char* text = nullptr;
        ASSERT_TRUE(VerQueryValue(
            block.data(), "\\StringFileInfo\\080403a8\\InternalName", reinterpret_cast<LPVOID*>(&text), &len));
        EXPECT_STREQ(text, "TAVK");
    }
    EXPECT_EQ(GetFileVersionInfoSize("C:\\started\\as\\other.exe", nullptr), 0u);
    host::ClearProgramFileNames();
    // The program module holds the same block.
    EXPECT_NE(FindResource(nullptr, MAKEINTRESOURCE(1), RT_VERSION), nullptr);
}

TEST(VersionTest, ReportsWindowsXp)
{
    OSVERSIONINFO info = {};
    // The caller has to fill in the structure size first; with the zero left by the initializer
    // the call is refused.
    EXPECT_FALSE(GetVersionEx(&info));
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
}

TEST(VersionTest, TestsCanReportWindows98AndGoBack)
{
    host::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
    OSVERSIONINFO info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 10u);
    EXPECT_EQ(info.dwBuildNumber, 1998u);
    EXPECT_STREQ(info.szCSDVersion, "");
    host::ResetVersion();
    // The same structure is used again, so the empty service pack text from the first call has to
    // be overwritten.
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 3");
}

} // namespace
