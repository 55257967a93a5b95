// A registry of its own for a test, whose "Share" path names a folder.
#pragma once

#include "host/base/error.h"
#include "host/sys/registry.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testing_platform {

// Swaps in a temporary registry for as long as the object lives: the constructor redirects
// ZEKORA_CONFIG_DIR into a new folder, and the destructor restores the variable, then deletes the
// folder. The environment is shared by the whole process, so nested objects must end in reverse
// order.
class ScopedRegistry {
public:
    ScopedRegistry()
    {
        char tmpl[] = "/tmp/tavk_wrappers_XXXXXX";
        if (mkdtemp(tmpl))
            m_strFolder = tmpl;
        const char* old = getenv("ZEKORA_CONFIG_DIR");
        m_bHadConfig = old != nullptr;
        m_strOldConfig = old ? old : "";
        setenv("ZEKORA_CONFIG_DIR", (m_strFolder + "/config").c_str(), 1);
        host::ResetRegistryForTest();
    }
    ~ScopedRegistry()
    {
        if (m_bHadConfig)
            setenv("ZEKORA_CONFIG_DIR", m_strOldConfig.c_str(), 1);
        else
            unsetenv("ZEKORA_CONFIG_DIR");
        host::ResetRegistryForTest();
        std::string cmd = "rm -rf '" + m_strFolder + "'";
        if (std::system(cmd.c_str()) != 0)
            return;
    }
    // A copy would restore the variable and delete the folder a second time.
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    const std::string& Folder() const { return m_strFolder; }

    // Static, so it writes to whichever registry is current; call it while a ScopedRegistry lives.
    // If the key can't be created, it returns without a report.
    static void SetShare(const char* name, const std::string& value)
    {
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                &key, nullptr)
            != ERROR_SUCCESS)
            return;
        RegSetValueEx(
            key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }

private:
    std::string m_strFolder;
    bool m_bHadConfig = false;
    std::string m_strOldConfig;
};

} // namespace testing_platform
