#include "host/sys/exithook.h"

#include "host/base/hostlog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace host {
namespace {

constexpr int kSlots = 8;
std::atomic<ExitHook> s_hooks[kSlots];
int s_wakeFds[2] = { -1, -1 };
const int kSignals[] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT };
std::atomic<QuitSignalHandler> s_quitHandler { nullptr };
std::atomic<ReportSignalHandler> s_reportHandler { nullptr };
std::atomic<bool> s_quitAsked { false };

// Only async-signal-safe work here: the number goes to the watcher.
void OnSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (write(s_wakeFds[1], &b, 1) < 0) {
        // Nothing can be done in a handler; the watcher simply never hears of it.
    }
    errno = saved;
}

void Watch()
{
    for (;;) {
        unsigned char b = 0;
        const ssize_t r = read(s_wakeFds[0], &b, 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r != 1)
            return;
        if (b == SIGUSR1) {
            if (ReportSignalHandler h = s_reportHandler.load())
                h();
            continue;
        }
        if (b == SIGTERM || b == SIGINT) {
            QuitSignalHandler h = s_quitHandler.load();
            if (h && !s_quitAsked.exchange(true)) {
                h(b);
                continue;
            }
        }
        RunExitHooks();
        // As it would have ended without us.
        std::signal(b, SIG_DFL);
        kill(getpid(), b);
    }
}

void AtExit() { RunExitHooks(); }

// The signal goes to the watcher.
void Catch(int sig)
{
    struct sigaction sa { };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// A forked child has no watcher thread and must not share the parent's pipe: the parent's
// watcher would read the child's signal and end the parent.
void StartWatcher()
{
    if (pipe2(s_wakeFds, O_CLOEXEC) != 0) {
        s_wakeFds[0] = s_wakeFds[1] = -1;
        return;
    }
    std::thread(Watch).detach();
}

void AfterFork()
{
    close(s_wakeFds[0]);
    close(s_wakeFds[1]);
    StartWatcher();
}

void Install()
{
    std::atexit(AtExit);
    StartWatcher();
    if (s_wakeFds[1] < 0) {
        HostLog("【AddExitHook】no pipe for the signal watcher: hooks run at exit only");
        return;
    }
    pthread_atfork(nullptr, nullptr, AfterFork);
    for (int sig : kSignals) {
        struct sigaction old { };
        if (sigaction(sig, nullptr, &old) != 0)
            continue;
        // A signal someone handles (or ignores) stays theirs; an exit it leads to runs the hooks.
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        Catch(sig);
    }
}

} // namespace

namespace {
std::once_flag s_installOnce;
} // namespace

BOOL AddExitHook(ExitHook hook)
{
    if (!hook)
        return FALSE;
    std::call_once(s_installOnce, Install);
    for (auto& slot : s_hooks)
        if (slot.load() == hook)
            return TRUE;
    for (auto& slot : s_hooks) {
        ExitHook empty = nullptr;
        if (slot.compare_exchange_strong(empty, hook))
            return TRUE;
    }
    return FALSE;
}

void RemoveExitHook(ExitHook hook)
{
    for (auto& slot : s_hooks) {
        ExitHook h = hook;
        slot.compare_exchange_strong(h, nullptr);
    }
}

void SetQuitSignalHandler(QuitSignalHandler handler)
{
    std::call_once(s_installOnce, Install);
    s_quitHandler.store(handler);
    s_quitAsked.store(false);
}

void SetReportSignalHandler(ReportSignalHandler handler)
{
    std::call_once(s_installOnce, Install);
    s_reportHandler.store(handler);
    if (handler && s_wakeFds[1] >= 0)
        Catch(SIGUSR1);
}

void RunExitHooks()
{
    for (auto& slot : s_hooks)
        if (ExitHook h = slot.exchange(nullptr))
            h();
}

} // namespace host
