// Work that must be done however the process ends: at exit() and the return from main, and at
// the usual termination signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) where nobody else handles
// them. A signal's hooks run on a watcher thread, never inside the signal handler, and the
// signal then ends the process as it would have without them.
#pragma once

#include "host/base/types.h"

namespace host {

typedef void (*ExitHook)();
// Each hook runs at most once; adding one twice keeps one. FALSE when all eight slots are taken.
BOOL AddExitHook(ExitHook hook);
void RemoveExitHook(ExitHook hook);
// Runs and forgets the hooks now (what exit and the signals do).
void RunExitHooks();

// Asks the program to end its own way on SIGTERM or SIGINT instead of being killed: the first
// such signal calls the handler on the watcher thread (the hooks then run at the exit it leads
// to); a later one, or one while no handler is set, ends the process as above. Null removes it.
typedef void (*QuitSignalHandler)(int sig);
void SetQuitSignalHandler(QuitSignalHandler handler);

// SIGUSR1 calls the handler on the watcher thread, and the program goes on: how a benchmark
// outside asks the program for its counters.
typedef void (*ReportSignalHandler)();
void SetReportSignalHandler(ReportSignalHandler handler);

} // namespace host
