#include "host/sys/process.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

namespace {

// Asked on every message, lock and wait: the system is asked once a thread, and again in the
// child of a fork (its one thread is a new one).
thread_local DWORD t_dwThreadId = 0;

[[maybe_unused]] const bool s_bForgetOnFork = [] {
    pthread_atfork(nullptr, nullptr, [] { t_dwThreadId = 0; });
    return true;
}();

} // namespace

DWORD GetCurrentThreadId()
{
    if (!t_dwThreadId)
        t_dwThreadId = static_cast<DWORD>(syscall(SYS_gettid));
    return t_dwThreadId;
}
