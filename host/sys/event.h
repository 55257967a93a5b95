// Events (manual and auto reset) and the class library's CEvent. Names are accepted and
// not shared: every CreateEvent makes an object of its own.
#pragma once

#include "host/base/types.h"
#include "host/sys/sync.h"

struct _SECURITY_ATTRIBUTES;
typedef _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting at the time (one for an auto-reset event) and leaves the event reset.
BOOL PulseEvent(HANDLE hEvent);

class CEvent : public CSyncObject {
public:
    explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCTSTR lpszName = nullptr,
        LPSECURITY_ATTRIBUTES lpsaAttribute = nullptr);

    BOOL SetEvent();
    BOOL ResetEvent();
    BOOL PulseEvent();
    BOOL Unlock() override { return TRUE; }
};

namespace host {

// The threads inside a wait on the event now, -1 for a handle that is not an event. A waiter
// counted here has fixed its time-out already, so a test may move the test clock past it.
int EventWaiters(HANDLE hEvent);

} // namespace host
