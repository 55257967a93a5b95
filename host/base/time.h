// Time: GetTickCount, Sleep, GetLocalTime, and the one test clock that drives them together.
#pragma once

#include "host/base/types.h"

#include <functional>

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

// Milliseconds since an arbitrary start, monotonic, wrapping in 32 bits.
DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);

namespace host {

// Milliseconds on the clock in force (the real monotonic clock, or the test clock), 64 bits.
uint64_t NowMs();

// The test clock: while enabled, GetTickCount and NowMs read it, Sleep advances it,
// and timed waits measure their time-outs on it.
void EnableTestClock(bool enable, uint64_t startMs = 0);
bool TestClockEnabled();
void AdvanceTestClock(uint64_t ms);
// Tests fix what GetLocalTime answers; null gives the real time back.
void SetLocalTimeOverride(const SYSTEMTIME* st);

// Adds a listener called (outside any clock lock) after the test clock moved; the waits and
// the timers listen here.
void AddClockListener(std::function<void()> listener);

// Set by the thread machinery: Sleep first offers its call to the hook, which returns true when
// it dealt with it (a thread abandoned by TerminateThread returns at once; a host thread sleeps
// where abandoning it wakes it) and false to let Sleep proceed as usual. Returns the hook it
// replaces, which a test's own hook calls first.
typedef bool (*PFN_SLEEP_HOOK)(DWORD dwMilliseconds);
PFN_SLEEP_HOOK SetSleepHook(PFN_SLEEP_HOOK hook);

} // namespace host
