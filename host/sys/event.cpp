/*
 * Implements events on the shared wait lock and condition. SetEvent, ResetEvent and PulseEvent go
 * through Change, which finds the object, alters it under the lock and wakes the waiters; these
 * test IsSignalled with the ticket BeginWait gave them and take the signal with Acquire.
 */
#include "host/sys/event.h"

#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/sys/wait.h"

#include <memory>

namespace host {
namespace {

// The event's state, changed under WaitLock. A steady signal and a pulse are kept apart, so that a
// pulse reaches only the threads already waiting.
class EventObject : public Waitable {
public:
    EventObject(bool bManualReset, bool bSignalled)
        : m_bManualReset(bManualReset)
        , m_bSignalled(bSignalled)
    {
    }

    // A pulse moves the generation on; a waiter that arrived before it (its ticket is an older
    // generation) is released, all of them for a manual-reset event, one for an auto-reset one.
    uint64_t BeginWait() override
    {
        ++m_nWaiters;
        // The ticket is the pulse count on arrival. A waiter with ticket 3 is released when a
        // pulse makes the count 4; one that arrives afterwards holds 4, which is not below 4, and
        // keeps waiting.
        return m_nPulse;
    }
    void EndWait() override { --m_nWaiters; }
    bool IsSignalled(DWORD, uint64_t ticket) const override
    {
        return m_bSignalled || (ticket < m_nPulse && (m_bManualReset || m_bPulseToken));
    }
    void Acquire(DWORD, uint64_t ticket) override
    {
        if (m_bManualReset)
            return;
        // A steady signal is used up before the pulse token, which stays for a waiter that was
        // there at the pulse.
        if (m_bSignalled)
            m_bSignalled = false;
        else if (ticket < m_nPulse)
            m_bPulseToken = false;
    }

    void Pulse()
    {
        m_bSignalled = false;
        // A pulse with nobody waiting leaves no trace except the reset.
        if (m_nWaiters == 0)
            return;
        ++m_nPulse;
        m_bPulseToken = true;
    }

    const bool m_bManualReset;
    bool m_bSignalled;
    // The one release that a pulse grants on an auto-reset event; a manual-reset event ignores it.
    bool m_bPulseToken = false;
    int m_nWaiters = 0;
    uint64_t m_nPulse = 0;
};

template <class F> BOOL Change(HANDLE hEvent, F change)
{
    auto event = LookupHandleAs<EventObject>(hEvent, HandleKind::Event);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        change(*event);
    }
    // The condition is shared by different objects, so waking a single thread could pick one that
    // waits for something else. Each woken thread has to test its own object again.
    WaitCond().notify_all();
    return TRUE;
}

} // namespace
} // namespace host

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR)
{
    HANDLE h = host::IssueHandle(
        host::HandleKind::Event, std::make_shared<host::EventObject>(bManualReset != FALSE, bInitialState != FALSE));
    if (!h)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

BOOL SetEvent(HANDLE hEvent)
{
    return host::Change(hEvent, [](host::EventObject& e) { e.m_bSignalled = true; });
}

BOOL ResetEvent(HANDLE hEvent)
{
    return host::Change(hEvent, [](host::EventObject& e) { e.m_bSignalled = false; });
}

BOOL PulseEvent(HANDLE hEvent)
{
    return host::Change(hEvent, [](host::EventObject& e) { e.Pulse(); });
}

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCTSTR lpszName, LPSECURITY_ATTRIBUTES lpsaAttribute)
{
    // The argument orders differ: bInitiallyOwn is the event's initial state and goes third, after
    // bManualReset.
    m_hObject = ::CreateEvent(lpsaAttribute, bManualReset, bInitiallyOwn, lpszName);
}

// The :: is needed: inside the class the bare name finds the member, which takes no handle.
BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }

int host::EventWaiters(HANDLE hEvent)
{
    auto event = LookupHandleAs<EventObject>(hEvent, HandleKind::Event);
    if (!event)
        return -1;
    std::lock_guard<std::mutex> guard(WaitLock());
    return event->m_nWaiters;
}
