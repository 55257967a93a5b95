// A registry of its own for the proxy tests, with writers for the values the hall keeps.
#pragma once

#include "host/base/error.h"
#include "host/sys/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_proxy {

// Gives each test a registry of its own by pointing ZEKORA_CONFIG_DIR at a folder under a fresh
// temporary directory. SetUp saves the variable and TearDown puts it back, each resetting the
// host's registry after the change. A derived fixture calls this SetUp before its own work and
// this TearDown after it, and uses the static writers in between.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/tavk_proxy_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strFolder = tmpl;
        const char* old = getenv("ZEKORA_CONFIG_DIR");
        // Tells an unset variable from one set to an empty string, since m_strOldConfig is empty
        // for both.
        m_bHadConfig = old != nullptr;
        m_strOldConfig = old ? old : "";
        setenv("ZEKORA_CONFIG_DIR", (m_strFolder + "/config").c_str(), 1);
        host::ResetRegistryForTest();
    }
    void TearDown() override
    {
        if (m_bHadConfig)
            setenv("ZEKORA_CONFIG_DIR", m_strOldConfig.c_str(), 1);
        else
            unsetenv("ZEKORA_CONFIG_DIR");
        host::ResetRegistryForTest();
        // FTW_DEPTH visits a folder's contents before the folder, which remove() needs empty;
        // FTW_PHYS keeps the walk from following symbolic links.
        nftw(m_strFolder.c_str(), Remove, 8, FTW_DEPTH | FTW_PHYS);
    }
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

    static void SetString(const char* key, const char* name, const std::string& value)
    {
        HKEY h = nullptr;
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
        // The size counts the terminating null: "abc" is stored as 4 bytes.
        ASSERT_EQ(RegSetValueEx(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
        RegCloseKey(h);
    }
    static void SetDword(const char* key, const char* name, DWORD value)
    {
        HKEY h = nullptr;
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(
            RegSetValueEx(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value), ERROR_SUCCESS);
        RegCloseKey(h);
    }
    static void Delete(const char* key, const char* name)
    {
        HKEY h = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
            RegDeleteValue(h, name);
            RegCloseKey(h);
        }
    }

    std::string m_strFolder;
    bool m_bHadConfig = false;
    std::string m_strOldConfig;
};

} // namespace testing_proxy
