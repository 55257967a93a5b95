/*
 * Starts built-in programs in place of real processes: a table maps lower-case file names to main
 * functions, and CreateProcess looks the command's possible names up in it. The main it finds runs
 * on a detached thread, and the caller gets a handle to a ProgramProcess object. The program
 * reports that it takes input through the callback it is given, which sets bIdle and wakes
 * WaitForInputIdle. The table has its own mutex, while bIdle is shared under WaitLock(). A program
 * must be registered before the call that starts it.
 */
#include "host/sys/program.h"

#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/base/strings.h"
#include "host/base/time.h"
#include "host/sys/wait.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace host {

namespace {

class ProgramProcess : public Waitable {
public:
    bool bIdle = false; // under WaitLock()
    bool IsSignalled(DWORD, uint64_t) const override { return false; }
};

struct Programs {
    std::mutex lock;
    std::map<std::string, BuiltinProgramMain> mapMains; // lower-case file name
    std::set<std::string> setHidden;
};

Programs& State()
{
    // Allocated once and never destroyed, so threads still running while the process exits find
    // the table intact.
    static Programs* p = new Programs;
    return *p;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = AsciiLower(c);
    return s;
}

// The last path component, lower case; a GBK trail byte is never taken for a separator.
std::string FileName(const std::string& path)
{
    // Skipping both bytes of a GBK pair matters because a trail byte can equal a backslash.
    // "C:\Games\Patch.EXE" gives "patch.exe".
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < path.size())
            ++i;
        else if (c == '\\' || c == '/' || c == ':')
            start = i + 1;
    }
    return Lower(path.substr(start));
}

// The file names a command may name, in the order Windows tries them: the application name;
// else the quoted first word, or each run of the unquoted line up to a blank and the whole line.
std::vector<std::string> ProgramNames(LPCSTR app, LPCSTR command)
{
    std::vector<std::string> names;
    if (app && *app) {
        names.push_back(FileName(app));
        return names;
    }
    if (!command)
        return names;
    const char* p = command;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '"') {
        const char* end = std::strchr(p + 1, '"');
        names.push_back(FileName(std::string(p + 1, end ? end : p + std::strlen(p))));
        return names;
    }
    const std::string line(p);
    // For C:\Program Files\a.exe -x the names are "program", "a.exe" and "a.exe -x", tried in that
    // order.
    for (size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == ' ' || line[i] == '\t')
            names.push_back(FileName(line.substr(0, i)));
    return names;
}

} // namespace

void RegisterBuiltinProgram(const char* name, BuiltinProgramMain main)
{
    if (!name || !main)
        return;
    Programs& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.mapMains[Lower(name)] = main;
}

// The hidden names are kept apart from the mains, so a program can be hidden before or after it is
// registered.
void HideBuiltinProgram(const char* name, bool hidden)
{
    Programs& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (hidden)
        s.setHidden.insert(Lower(name));
    else
        s.setHidden.erase(Lower(name));
}

} // namespace host

using namespace host;

BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine, _SECURITY_ATTRIBUTES*, _SECURITY_ATTRIBUTES*, BOOL,
    DWORD, LPVOID, LPCSTR, LPSTARTUPINFO, LPPROCESS_INFORMATION lpProcessInformation)
{
    if (!lpProcessInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BuiltinProgramMain main = nullptr;
    {
        // The block ends the table's lock before the thread starts, so a program's main may itself
        // call CreateProcess.
        Programs& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        for (const std::string& name : ProgramNames(lpApplicationName, lpCommandLine)) {
            auto it = s.mapMains.find(name);
            if (it != s.mapMains.end() && !s.setHidden.count(name)) {
                main = it->second;
                break;
            }
        }
    }
    if (!main) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    auto process = std::make_shared<ProgramProcess>();
    HANDLE h = IssueHandle(HandleKind::Process, process);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The thread holds only a weak pointer: it does not keep the object alive, and an idle call
    // after the object is gone does nothing.
    std::weak_ptr<ProgramProcess> weak = process;
    std::thread([main, weak] {
        main([weak] {
            if (auto p = weak.lock()) {
                std::lock_guard<std::mutex> guard(WaitLock());
                p->bIdle = true;
                WaitCond().notify_all();
            }
        });
    }).detach();
    lpProcessInformation->hProcess = h;
    lpProcessInformation->hThread = nullptr;
    lpProcessInformation->dwProcessId = HandleNumber(h);
    lpProcessInformation->dwThreadId = 0;
    return TRUE;
}

DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds)
{
    auto process = LookupHandleAs<ProgramProcess>(hProcess, HandleKind::Process);
    if (!process)
        return WAIT_FAILED;
    std::unique_lock<std::mutex> guard(WaitLock());
    const uint64_t deadline = NowMs() + dwMilliseconds;
    // Idle wins over closed: a program that reported ready gives 0 even if its handle was closed
    // meanwhile. With a timeout of 0 the state is tested once and WAIT_TIMEOUT follows at once.
    while (!process->bIdle && !process->m_bClosed) {
        if (dwMilliseconds != INFINITE && NowMs() >= deadline)
            return WAIT_TIMEOUT;
        // The short wait releases WaitLock() and bounds the time until the deadline and m_bClosed
        // are looked at again.
        WaitCond().wait_for(guard, std::chrono::milliseconds(5));
    }
    return process->bIdle ? 0 : WAIT_FAILED;
}
