/*
 * Passes a web address to the desktop's browser and answers the taskbar query from a stored
 * rectangle. ShellExecute filters the verb and parameters, has CheckOutsideLink validate and
 * convert the GBK address, then gives the UTF-8 result to the hook if one is set, else to a
 * spawned xdg-open. An empty string from the check is what signals refusal, so nothing is launched
 * for it.
 */
#include "host/sys/shell.h"

#include "host/base/codepage.h"
#include "host/base/hostlog.h"

#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

extern char** environ;

namespace host {
namespace {

std::atomic<OpenLinkHook> s_openHook { nullptr };

bool HasScheme(const std::string& s, const char* scheme)
{
    size_t n = strlen(scheme);
    return s.size() > n && strncasecmp(s.c_str(), scheme, n) == 0;
}

void SpawnBrowser(const std::string& url)
{
    // The address is a single argument and never begins with '-' (it begins with the scheme).
    std::string prog = "xdg-open";
    char* argv[] = { prog.data(), const_cast<char*>(url.c_str()), nullptr };
    pid_t pid = 0;
    // posix_spawnp returns an error number, so any nonzero result means no child exists to wait
    // for.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        HostLog("【ShellExecute】xdg-open could not be started");
        return;
    }
    // Reap the child without making the caller wait for the browser.
    std::thread([pid] {
        // The pid is captured by value because the detached thread outlives this call. Without the
        // wait, a finished child would stay a zombie.
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

} // namespace

std::string CheckOutsideLink(LPCSTR gbkUrl)
{
    if (!gbkUrl)
        return {};
    std::string gbk = gbkUrl;
    if (!HasScheme(gbk, "http://") && !HasScheme(gbk, "https://")) {
        HostLog("【ShellExecute】refused an address that is not http: %.64s", gbk.c_str());
        return {};
    }
    // Bytes are taken as unsigned; as signed chars, GBK bytes from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : gbk)
        if (c <= 0x20 || c == 0x7F) {
            HostLog("【ShellExecute】refused an address with a space or control character");
            return {};
        }
    std::string utf8;
    if (!GbkToUtf8(gbk, utf8, false)) {
        HostLog("【ShellExecute】refused an address that does not convert");
        return {};
    }
    return utf8;
}

void SetOpenLinkHook(OpenLinkHook hook) { s_openHook.store(hook); }

} // namespace host

HINSTANCE ShellExecute(HWND, LPCSTR lpVerb, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR, int)
{
    auto refused = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(2));
    if ((lpVerb && strcasecmp(lpVerb, "open") != 0) || (lpParameters && *lpParameters)) {
        host::HostLog("【ShellExecute】refused a verb or parameters other than a plain open");
        return refused;
    }
    std::string url = host::CheckOutsideLink(lpFile);
    if (url.empty())
        return refused;
    if (host::OpenLinkHook hook = host::s_openHook.load())
        hook(url);
    else
        host::SpawnBrowser(url);
    return reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(42));
}

namespace {
struct Taskbar {
    bool bSet = false;
    RECT rc {};
    UINT nEdge = ABE_BOTTOM;
};
Taskbar& TheTaskbar()
{
    static Taskbar s_bar;
    return s_bar;
}
} // namespace

UINT_PTR SHAppBarMessage(DWORD dwMessage, PAPPBARDATA pData)
{
    if (dwMessage != ABM_GETTASKBARPOS || !pData || !TheTaskbar().bSet)
        return 0;
    pData->rc = TheTaskbar().rc;
    pData->uEdge = TheTaskbar().nEdge;
    return TRUE;
}

void host::SetTaskbarOverride(const RECT* rc, UINT edge)
{
    // Null only clears the flag; the old rectangle stays stored but is no longer reported.
    TheTaskbar().bSet = rc != nullptr;
    if (rc)
        TheTaskbar().rc = *rc;
    TheTaskbar().nEdge = edge;
}
