/*
 * Formats notices and passes them to one process-wide hook.
 */
#include "host/base/hostlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace host {
namespace {
std::atomic<LogHook> s_logHook { nullptr };
}

void SetLogHook(LogHook hook) { s_logHook.store(hook); }
LogHook GetLogHook() { return s_logHook.load(); }

void HostLog(const char* format, ...)
{
    // Read once, so a hook cleared meanwhile can't turn null between test and call.
    LogHook hook = s_logHook.load();
    if (!hook)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 bytes plus the terminator.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    hook(line);
}

} // namespace host
