// The game hall's part before a launch: the platform folder, and its path in the registry
// stand-in unless the user has set one. Usage: tavk_hall <platform folder>
#include "host/base/error.h"
#include "host/sys/file.h"
#include "host/sys/path.h"
#include "host/sys/registry.h"
#include "platform/Utilities.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavk_hall <platform folder>\n");
        return 2;
    }
    std::string winPath = host::ToWindowsPath(argv[1]);
    if (!CreateDirectoryTree(winPath.c_str())) {
        std::fprintf(stderr, "tavk_hall: cannot create %s\n", argv[1]);
        return 1;
    }
    HKEY hKey = nullptr;
    if (RegCreateKeyEx(
            HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr)
        != ERROR_SUCCESS) {
        std::fprintf(stderr, "tavk_hall: cannot open the registry\n");
        return 1;
    }
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueEx(hKey, "Path", nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS || size <= 1) {
        rc = RegSetValueEx(hKey, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(winPath.c_str()),
            static_cast<DWORD>(winPath.size() + 1));
    }
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS ? 0 : 1;
}
