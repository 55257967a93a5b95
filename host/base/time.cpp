/*
 * Supplies time from the real monotonic clock or from a counter that tests move by hand. NowMs
 * picks the source, GetTickCount cuts its result to 32 bits, and Sleep advances the counter
 * instead of waiting while the test clock is on. Changes to the test clock end in NotifyListener,
 * so waiting code can look at the time again. GetLocalTime stands apart: it reads the system clock
 * or a fixed override and does not follow the counter.
 */
#include "host/base/time.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread> // brings the clocks; <chrono> itself has a literal outside GBK
#include <thread>
#include <vector>

namespace host {
namespace {

std::atomic<bool> s_bTestClock { false };
std::atomic<uint64_t> s_nTestMs { 0 };
std::mutex s_listenerLock;
std::vector<std::function<void()>> s_listeners;
std::atomic<bool (*)(DWORD)> s_sleepHook { nullptr };

void NotifyListener()
{
    // The list is copied under the lock and called without it, so a listener may itself call
    // AddClockListener without deadlocking. One added meanwhile is first called at the next
    // change.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard<std::mutex> lock(s_listenerLock);
        listeners = s_listeners;
    }
    for (auto& listener : listeners)
        listener();
}

} // namespace

uint64_t NowMs()
{
    if (s_bTestClock.load())
        return s_nTestMs.load();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void EnableTestClock(bool enable, uint64_t startMs)
{
    // The start value goes in before the flag, so a thread that sees the test clock newly enabled
    // does not read the earlier count.
    s_nTestMs.store(startMs);
    s_bTestClock.store(enable);
    NotifyListener();
}

bool TestClockEnabled() { return s_bTestClock.load(); }

void AdvanceTestClock(uint64_t ms)
{
    s_nTestMs.fetch_add(ms);
    NotifyListener();
}

void AddClockListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(s_listenerLock);
    s_listeners.push_back(std::move(listener));
}

PFN_SLEEP_HOOK SetSleepHook(PFN_SLEEP_HOOK hook) { return s_sleepHook.exchange(hook); }

} // namespace host

DWORD GetTickCount() { return static_cast<DWORD>(host::NowMs()); }

void Sleep(DWORD dwMilliseconds)
{
    // A hook that returns true ends the call here, and the test clock is then not advanced by this
    // function.
    if (auto hook = host::s_sleepHook.load(); hook && hook(dwMilliseconds))
        return;
    if (host::TestClockEnabled()) {
        host::AdvanceTestClock(dwMilliseconds);
        // Gives threads that the listeners woke a chance to run at the new time.
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

namespace {
std::mutex g_localTimeLock;
bool g_bLocalTimeFixed = false;
SYSTEMTIME g_localTime {};
} // namespace

void host::SetLocalTimeOverride(const SYSTEMTIME* st)
{
    std::lock_guard<std::mutex> g(g_localTimeLock);
    // The structure is copied, so the caller's may go away after the call. GetLocalTime returns it
    // as given, without working out wDayOfWeek from the date.
    g_bLocalTimeFixed = st != nullptr;
    if (st)
        g_localTime = *st;
}

void GetLocalTime(LPSYSTEMTIME st)
{
    if (!st)
        return;
    {
        std::lock_guard<std::mutex> g(g_localTimeLock);
        if (g_bLocalTimeFixed) {
            *st = g_localTime;
            return;
        }
    }
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    // Taken from the same instant as secs, so the milliseconds belong to that second.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tmv {};
    localtime_r(&secs, &tmv);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    st->wYear = static_cast<WORD>(tmv.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tmv.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tmv.tm_wday);
    st->wDay = static_cast<WORD>(tmv.tm_mday);
    st->wHour = static_cast<WORD>(tmv.tm_hour);
    st->wMinute = static_cast<WORD>(tmv.tm_min);
    st->wSecond = static_cast<WORD>(tmv.tm_sec);
    // The remainder is negative for times before 1970, which a WORD cannot hold.
    st->wMilliseconds = static_cast<WORD>(ms < 0 ? 0 : ms);
}
