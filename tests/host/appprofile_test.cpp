/*
 * Checks the profile store, which keeps a program's settings as registry values, through defaults,
 * value types, key paths, deletion and a missing registry key. The fixture gives the tests a
 * temporary folder for the registry's data and a store set up for one profile. Where the place of
 * a value matters, the tests go around the store and use the registry calls directly, or reset the
 * registry first so that the value has to be read back.
 */
#include "host/sys/appprofile.h"

#include "host/base/error.h"
#include "host/sys/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/proftest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // The folder is set before the reset, so what the registry loads next comes from the new,
        // empty folder.
        setenv("ZEKORA_CONFIG_DIR", m_dir.c_str(), 1);
        host::ResetRegistryForTest();
        m_store.SetRegistryKey("Zekora\\Game");
        m_store.SetProfileName("TAVK");
    }
    void TearDown() override
    {
        // Reset while the variable and the folder still exist; only then are they taken away.
        host::ResetRegistryForTest();
        unsetenv("ZEKORA_CONFIG_DIR");
        std::filesystem::remove_all(m_dir);
    }

    // Reads a string around the store. The two markers tell a missing key from a value that is
    // missing or not REG_SZ, so a test can see whether the key itself is gone.
    static std::string RawSz(const char* path, const char* name)
    {
        HKEY h = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return "<no key>";
        char buf[256] = {};
        // One byte less than the zeroed buffer, so the text stays terminated whatever was stored.
        DWORD size = sizeof(buf) - 1;
        DWORD type = 0;
        LONG r = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(h);
        return r == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : "<no value>";
    }

    std::string m_dir;
    host::CProfileStore m_store;
};

TEST_F(ProfileStoreTest, MissingValuesGiveTheDefaults)
{
    EXPECT_EQ("fallback", m_store.GetProfileString("Settings", "History", "fallback"));
    EXPECT_EQ("", m_store.GetProfileString("Settings", "History"));
    EXPECT_EQ(7u, m_store.GetProfileInt("Settings", "PlayMusicMode", 7));
    // Starts as a non-null pointer and a nonzero size, so the checks below show that a failed read
    // clears both.
    BYTE* data = reinterpret_cast<BYTE*>(1);
    UINT bytes = 9;
    EXPECT_FALSE(m_store.GetProfileBinary("Settings", "UserSettings", &data, &bytes));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, bytes);

    // A value of another type reads as missing.
    ASSERT_TRUE(m_store.WriteProfileString("Settings", "Mode", "3"));
    EXPECT_EQ(5u, m_store.GetProfileInt("Settings", "Mode", 5));
    ASSERT_TRUE(m_store.WriteProfileInt("Settings", "Count", 3));
    EXPECT_EQ("d", m_store.GetProfileString("Settings", "Count", "d"));
}

TEST_F(ProfileStoreTest, ValuesLiveUnderTheProfileKey)
{
    // An empty section is the profile key itself.
    ASSERT_TRUE(m_store.WriteProfileInt("", "KeyValue1", 2000108));
    ASSERT_TRUE(m_store.WriteProfileInt("Settings", "PlayMusicMode", -1));
    ASSERT_TRUE(m_store.WriteProfileString("Settings", "History", "温馨提示"));
    // The leading 0 shows that the blob is kept by its length and not as text.
    const BYTE blob[] = { 0, 1, 2, 0xFE };
    ASSERT_TRUE(m_store.WriteProfileBinary("Settings", "UserSettings", blob, sizeof(blob)));

    // Drops the registry's loaded state, so the reads below depend on what was stored. They also
    // change the case of sections and names, which must not matter.
    host::ResetRegistryForTest();
    // A null section means the same as the empty one used for writing.
    EXPECT_EQ(2000108u, m_store.GetProfileInt(nullptr, "keyvalue1", 0));
    // Integers come back unsigned: the stored -1 reads as 4294967295.
    EXPECT_EQ(UINT(-1), m_store.GetProfileInt("SETTINGS", "PlayMusicMode", 0));
    EXPECT_EQ("温馨提示", m_store.GetProfileString("settings", "history"));
    BYTE* data = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(m_store.GetProfileBinary("Settings", "UserSettings", &data, &bytes));
    ASSERT_EQ(sizeof(blob), bytes);
    EXPECT_EQ(0, std::memcmp(blob, data, bytes));
    // A successful read hands the caller a new[] buffer to free.
    delete[] data;

    HKEY h = nullptr;
    // The full path is "Software", the registry key, the profile name and, for named sections, the
    // section.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\TAVK", 0, KEY_READ, &h));
    DWORD v = 0, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, "KeyValue1", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
    EXPECT_EQ(2000108u, v);
    RegCloseKey(h);
    EXPECT_EQ("温馨提示", RawSz("Software\\Zekora\\Game\\TAVK\\Settings", "History"));
}

TEST_F(ProfileStoreTest, SwitchedProfileNameReadsTheSharedKey)
{
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\share", &h));
    const char path[] = "C:\\home\\ann\\platform";
    // sizeof counts the terminating NUL, which a REG_SZ value includes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof(path)));
    RegCloseKey(h);

    // Changing the name redirects the same store at once. "Share" finds the key made as "share",
    // and going back to "TAVK" no longer sees its Path.
    m_store.SetProfileName("Share");
    EXPECT_EQ(path, m_store.GetProfileString("", "Path"));
    m_store.SetProfileName("TAVK");
    EXPECT_EQ("", m_store.GetProfileString("", "Path"));
}

TEST_F(ProfileStoreTest, NullValueDeletesTheEntryAndNullEntryTheSection)
{
    ASSERT_TRUE(m_store.WriteProfileString("Settings", "A", "1"));
    ASSERT_TRUE(m_store.WriteProfileString("Settings", "B", "2"));
    ASSERT_TRUE(m_store.WriteProfileString("Settings", "A", nullptr));
    EXPECT_EQ("gone", m_store.GetProfileString("Settings", "A", "gone"));
    EXPECT_EQ("2", m_store.GetProfileString("Settings", "B"));

    ASSERT_TRUE(m_store.WriteProfileString("Settings", nullptr, nullptr));
    // The key itself must be gone, not just its values; a leftover empty key would give "<no
    // value>".
    EXPECT_EQ("<no key>", RawSz("Software\\Zekora\\Game\\TAVK\\Settings", "B"));
    EXPECT_EQ("gone", m_store.GetProfileString("Settings", "B", "gone"));
}

TEST_F(ProfileStoreTest, WithoutARegistryKeyNothingIsStored)
{
    // SetRegistryKey is left out on purpose: writes then report failure and reads fall back to the
    // default.
    host::CProfileStore bare;
    bare.SetProfileName("TAVK");
    EXPECT_FALSE(bare.WriteProfileInt("Settings", "A", 1));
    EXPECT_FALSE(bare.WriteProfileString("Settings", "A", "x"));
    EXPECT_EQ(4u, bare.GetProfileInt("Settings", "A", 4));
    EXPECT_EQ("d", bare.GetProfileString("Settings", "A", "d"));
}

} // namespace
