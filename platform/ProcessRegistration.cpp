/*
 * Announces the running client to the game hall through a registry value and a posted window
 * message, and takes the announcement back when the process ends. WriteProcessRegistration works
 * in both directions: a set also stores the name and process id and installs an exit hook, and a
 * removal takes the hook off again. The hook runs the same removal from the stored copy.
 */
#include "platform/ProcessRegistration.h"

#include "host/base/error.h"
#include "host/base/strings.h"
#include "host/sys/exithook.h"
#include "host/sys/file.h"
#include "host/sys/registry.h"
#include "host/user/message.h"
#include "host/user/window.h"
#include "platform/LogFile.h"
#include "platform/PlatformMsg.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// What stands, for the way out: written under the lock, read by the exit hook (which may run
// on the signal watcher's thread).
std::mutex s_lock;
char s_szName[MAX_PATH] = "";
DWORD s_dwProcessId = 0;
// Atomic so that IsProcessRegistrationStanding can read it without the lock.
std::atomic<bool> s_bStanding { false };

void RemoveAtExit()
{
    char name[MAX_PATH];
    DWORD pid;
    bool standing;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        standing = s_bStanding.load();
        std::memcpy(name, s_szName, sizeof name);
        pid = s_dwProcessId;
    }
    // The lock is released by now: WriteProcessRegistration takes the same non-recursive mutex and
    // would deadlock.
    if (standing)
        WriteProcessRegistration(name, pid, FALSE);
}

} // namespace

BOOL WriteProcessRegistration(LPCSTR exeName, DWORD processId, BOOL set)
{
    if (!exeName)
        exeName = "";
    HKEY hKey = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, ZK_MPID_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (rc == ERROR_SUCCESS) {
        if (set)
            rc = RegSetValueEx(
                hKey, exeName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&processId), sizeof processId);
        else
            rc = RegDeleteValue(hKey, exeName);
        RegCloseKey(hKey);
    }
    // A failure is only logged, and the steps below run whatever rc is. Deleting a value that is
    // already gone counts as done.
    if (rc != ERROR_SUCCESS && (set || rc != ERROR_FILE_NOT_FOUND))
        theLog.Printf("【WriteProcessRegistration】%s of %s failed (%ld)", set ? "writing" : "removing", exeName,
            static_cast<long>(rc));

    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (set) {
            lstrcpyn(s_szName, exeName, sizeof s_szName);
            s_dwProcessId = processId;
        }
        s_bStanding = set != FALSE;
    }
    if (set)
        host::AddExitHook(RemoveAtExit);
    else
        host::RemoveExitHook(RemoveAtExit);

    // PostMessage does not wait for the hall to handle the message, so a busy hall does not delay
    // the exit.
    if (HWND hall = FindWindow(nullptr, ZK_SWITCH_WINDOW_TITLE))
        PostMessage(hall, WM_ZK_SWITCH_NOTIFY, set ? 1 : 0, 0);
    return TRUE;
}

CString GetProgramFileName()
{
    char path[MAX_PATH] = "";
    if (!GetModuleFileName(nullptr, path, sizeof path))
        return CString();
    const char* slash = std::strrchr(path, '\\');
    return CString(slash ? slash + 1 : path);
}

BOOL IsProcessRegistrationStanding() { return s_bStanding.load() ? TRUE : FALSE; }
