/*
 * Implements a recursive mutex as a waitable object made of an owner thread id and a depth count,
 * with owner 0 meaning free. ReleaseMutex changes both under WaitLock, then notifies WaitCond so
 * that waiting threads can look again.
 */
#include "host/sys/mutex.h"

#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/sys/wait.h"

#include <memory>

namespace host {
namespace {

class MutexObject : public Waitable {
public:
    bool IsSignalled(DWORD threadId, uint64_t) const override { return m_dwOwner == 0 || m_dwOwner == threadId; }
    void Acquire(DWORD threadId, uint64_t) override
    {
        // Ownership is not checked here, so IsSignalled must have been true for this thread. Two
        // acquisitions by one thread give a count of 2 and need two ReleaseMutex calls.
        m_dwOwner = threadId;
        ++m_nCount;
    }

    DWORD m_dwOwner = 0;
    DWORD m_nCount = 0;
};

} // namespace
} // namespace host

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR)
{
    auto mutex = std::make_shared<host::MutexObject>();
    if (bInitialOwner)
        mutex->Acquire(host::CachedThreadId(), 0); // not shared yet
    HANDLE h = host::IssueHandle(host::HandleKind::Mutex, std::move(mutex));
    if (!h)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    auto mutex = host::LookupHandleAs<host::MutexObject>(hMutex, host::HandleKind::Mutex);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(host::WaitLock());
        if (mutex->m_dwOwner != host::CachedThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--mutex->m_nCount == 0)
            mutex->m_dwOwner = 0;
    }
    // Notified after the lock is dropped, so a woken thread does not run straight into it.
    host::WaitCond().notify_all();
    return TRUE;
}

CMutex::CMutex(BOOL bInitiallyOwn, LPCTSTR lpszName, LPSECURITY_ATTRIBUTES lpsaAttribute)
{
    m_hObject = ::CreateMutex(lpsaAttribute, bInitiallyOwn, lpszName);
}

BOOL CMutex::Unlock() { return ::ReleaseMutex(m_hObject); }
