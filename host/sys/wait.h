// Waits on kernel objects (events, mutexes, threads). Every object's state lives under one
// lock with one condition variable, so a wait on several objects needs no registration
// dance; time-outs are measured on host::NowMs(), so the test clock drives them.
#pragma once

#include "host/base/handle.h"
#include "host/base/types.h"

#include <condition_variable>
#include <mutex>

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 ((DWORD)0x00000000)
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED 0xFFFFFFFF
#define MAXIMUM_WAIT_OBJECTS 64

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

namespace host {

// The one lock over every waitable object's state, and the one condition variable that
// every change of that state (and every move of the test clock) wakes.
std::mutex& WaitLock();
std::condition_variable& WaitCond();

// A kernel object that a wait can end on. Every member below runs under WaitLock().
// Closing the object's handle ends the waits on it with WAIT_FAILED.
class Waitable : public HandleObject {
public:
    // A waiter arrives and leaves; the ticket returned is handed back to the calls below
    // (an event's pulse releases only the waiters present when it came).
    virtual uint64_t BeginWait() { return 0; }
    virtual void EndWait() { }
    virtual bool IsSignalled(DWORD threadId, uint64_t ticket) const = 0;
    // The wait ended on this object: an auto-reset event resets, a mutex is taken.
    virtual void Acquire(DWORD threadId, uint64_t ticket)
    {
        (void)threadId;
        (void)ticket;
    }

    void OnClose() override;
    bool m_bClosed = false;
};

// The calling thread's id, cached per thread.
DWORD CachedThreadId();

} // namespace host
