/*
 * Keeps timers as plain entries in the queue of the thread that receives them, guarded by the
 * queue's mutex. Setting and killing only edit that list. No WM_TIMER waits anywhere:
 * NextTimerMessage makes one on demand from the timer that is longest overdue, then starts its
 * next period, while NextTimerDue tells how long there is nothing to do.
 */
#include "host/base/error.h"
#include "host/sys/process.h"
#include "host/user/internal.h"

#include <algorithm>

namespace host::user {

namespace {

// Finding a free id, looking for an existing timer and adding the new one happen under one lock,
// so two callers cannot end up with the same fresh id.
UINT_PTR AddTimer(Queue& q, HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (elapse < 10)
        elapse = 10;
    std::lock_guard<std::mutex> g(q.m);
    if (!hwnd && id == 0) {
        // Thread timers take a fresh id.
        UINT_PTR next = 1;
        // One above the highest id in use by thread timers: 1, 2 and 5 give 6.
        for (auto& t : q.timers)
            if (!t.hwnd && t.id >= next)
                next = t.id + 1;
        id = next;
    }
    for (auto& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.due = NowMs() + elapse;
            t.proc = proc;
            t.seq = ++q.timerSeq;
            // Zero means failure to the caller, so a window timer with id 0 is reported as 1,
            // though it stays stored, and is killed, as 0.
            return hwnd ? (id ? id : 1) : id;
        }
    }
    Timer t;
    t.hwnd = hwnd;
    t.id = id;
    t.elapse = elapse;
    t.due = NowMs() + elapse;
    t.proc = proc;
    t.seq = ++q.timerSeq;
    q.timers.push_back(t);
    return hwnd ? (id ? id : 1) : id;
}

bool RemoveTimer(Queue& q, HWND hwnd, UINT_PTR id)
{
    std::lock_guard<std::mutex> g(q.m);
    auto it
        = std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end())
        return false;
    q.timers.erase(it);
    return true;
}

} // namespace

bool NextTimerMessage(Queue& q, HWND filter, UINT min, UINT max, bool remove, MSG* out)
{
    (void)min;
    (void)max;
    uint64_t now = NowMs();
    std::lock_guard<std::mutex> g(q.m);
    Timer* best = nullptr;
    for (auto& t : q.timers) {
        if (t.due > now)
            continue;
        // With a filter, thread timers are passed over too, since a null window is nobody's child.
        if (filter && t.hwnd != filter && !IsChild(filter, t.hwnd))
            continue;
        // The earliest deadline wins, and among equal deadlines the timer armed first. Re-arming
        // hands out a new seq, so a timer goes behind its equals.
        if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq))
            best = &t;
    }
    if (!best)
        return false;
    *out = MSG {};
    out->hwnd = best->hwnd;
    out->message = WM_TIMER;
    out->wParam = best->id;
    out->lParam = reinterpret_cast<LPARAM>(best->proc);
    out->time = static_cast<DWORD>(now);
    // With a period of 50, a timer due at 100 but fetched at 270 is next due at 320. A mere peek
    // leaves it due.
    if (remove) {
        // The next period counts from now: a late timer does not fire several times in a row.
        best->due = now + best->elapse;
        best->seq = ++q.timerSeq;
    }
    return true;
}

// WM_TIMER carries its callback as a bare pointer in lParam. This tells whether such a timer is
// still set, with the same window, id and callback.
bool IsTimerProc(Queue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    std::lock_guard<std::mutex> g(q.m);
    return std::any_of(q.timers.begin(), q.timers.end(),
        [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

// The result may already lie in the past; UINT64_MAX means that no timer is set.
uint64_t NextTimerDue(Queue& q)
{
    std::lock_guard<std::mutex> g(q.m);
    uint64_t due = UINT64_MAX;
    for (auto& t : q.timers)
        due = std::min(due, t.due);
    return due;
}

// Must run while the window is still alive, because a dead handle no longer leads to its queue.
void RemoveWindowTimers(HWND hwnd)
{
    auto w = WinQuiet(hwnd);
    if (!w)
        return;
    std::lock_guard<std::mutex> g(w->queue->m);
    auto& v = w->queue->timers;
    v.erase(std::remove_if(v.begin(), v.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }), v.end());
}

} // namespace host::user

using namespace host;
using namespace host::user;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (!hWnd)
        return AddTimer(*CurrentQueue(), nullptr, nIDEvent, uElapse, lpTimerFunc);
    auto w = Win(hWnd);
    if (!w)
        return 0;
    auto q = w->queue;
    w.reset();
    UINT_PTR r = AddTimer(*q, hWnd, nIDEvent, uElapse, lpTimerFunc);
    // The queue may belong to another thread that is sleeping towards a later deadline. A thread
    // timer goes to the caller's own queue, so it needs no waking.
    q->Wake();
    return r;
}

// With a null window only timers of the calling thread can be found. A timer that does not exist
// gives FALSE.
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    std::shared_ptr<Queue> q;
    if (!hWnd) {
        q = CurrentQueue();
    } else {
        auto w = Win(hWnd);
        if (!w)
            return FALSE;
        q = w->queue;
    }
    return RemoveTimer(*q, hWnd, uIDEvent) ? TRUE : FALSE;
}
