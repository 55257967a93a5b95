/*
 * Looks up texts by number and by key in LangRsc.ini, found through the Path value in the
 * registry, and reads registry strings with a default to fall back on. Every test starts on an
 * empty temporary folder that also holds the registry's files, so a value exists only if the test
 * stored it through SetShareValue. The environment variable and the registry are shared by the
 * whole process, which is why the fixture puts both back afterwards.
 */
#include "host/base/error.h"
#include "host/sys/registry.h"
#include "platform/LangRsc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callback for nftw; a failed remove returns non-zero, which ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A registry of its own whose platform folder holds a language file.
class LangRscTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tavk_langrsc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strFolder = tmpl;
        const char* old = getenv("ZEKORA_CONFIG_DIR");
        // Keeps an unset variable apart from one set to an empty string, so TearDown can restore
        // either.
        m_bHadConfig = old != nullptr;
        m_strOldConfig = old ? old : "";
        setenv("ZEKORA_CONFIG_DIR", (m_strFolder + "/config").c_str(), 1);
        host::ResetRegistryForTest();
        SetSharePathReader(nullptr);
    }
    void TearDown() override
    {
        if (m_bHadConfig)
            setenv("ZEKORA_CONFIG_DIR", m_strOldConfig.c_str(), 1);
        else
            unsetenv("ZEKORA_CONFIG_DIR");
        host::ResetRegistryForTest();
        // FTW_DEPTH reports a folder after its contents, which remove needs since it fails on a
        // folder that is not empty. FTW_PHYS keeps the walk from following symbolic links out of
        // the folder.
        nftw(m_strFolder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    }
    void SetShareValue(const char* name, const std::string& value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // The size counts the terminating zero, as REG_SZ data should: "abc" is stored as 4 bytes.
        ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void WriteLangFile()
    {
        SetShareValue("Path", "C:" + m_strFolder);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a test reads it.
        std::ofstream(m_strFolder + "/LangRsc.ini")
            << "[String]\n12=\xB7\xFE\xCE\xF1\xC6\xF7\xCD\xA8\xD6\xAA\n[URL]\nhelp=http://example.org/help\n";
    }
    std::string m_strFolder;
    bool m_bHadConfig = false;
    std::string m_strOldConfig;
};

TEST_F(LangRscTest, ReadsNoticesAndAddressesFromThePlatformFolder)
{
    WriteLangFile();
    EXPECT_EQ(GetLangRscString(12), "\xB7\xFE\xCE\xF1\xC6\xF7\xCD\xA8\xD6\xAA");
    EXPECT_EQ(GetLangRscString(13), "");
    EXPECT_EQ(GetLangRscValue("help"), "http://example.org/help");
    EXPECT_EQ(GetLangRscValue("HELP"), "http://example.org/help");
    EXPECT_EQ(GetLangRscValue("none"), "");
}

TEST_F(LangRscTest, MissingFolderOrFileGivesEmptyTexts)
{
    // No Path value exists yet; further down it exists but names a folder that does not.
    EXPECT_EQ(GetLangRscString(12), "");
    EXPECT_EQ(GetLangRscValue("help"), "");
    SetShareValue("Path", "C:" + m_strFolder + "/nowhere");
    EXPECT_EQ(GetLangRscString(12), "");
    EXPECT_EQ(GetLangRscValue("help"), "");
}

TEST_F(LangRscTest, RegistryStringsAreBoundedByTheirBuffer)
{
    SetShareValue("Short", "abc");
    SetShareValue("Long", std::string(1500, 'x'));
    EXPECT_EQ(GetRegString("Software\\Zekora\\Game\\share", "short", "def"), "abc");
    // A text too long for the buffer gives the whole default, not its first part. The lookup above
    // also shows that the case of key and value names does not matter.
    EXPECT_EQ(GetRegString("Software\\Zekora\\Game\\Share", "Long", "def"), "def");
    EXPECT_EQ(GetRegString("Software\\Zekora\\Game\\Share", "None", "def"), "def");
    EXPECT_EQ(GetRegString("Software\\Nothing", "Path", ""), "");
}

} // namespace
