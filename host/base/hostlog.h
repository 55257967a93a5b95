// The host's own notices (a path matched by case, a thread abandoned...). The host sits below the
// program's log, so the log installs itself here when it is made; until then notices are dropped.
#pragma once

namespace host {

typedef void (*LogHook)(const char* line);
void SetLogHook(LogHook hook);
LogHook GetLogHook();

// Formats one GBK line and hands it to the hook.
void HostLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace host
