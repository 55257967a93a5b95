// Critical sections (recursive, as on Windows) and the class library's lock classes.
#pragma once

#include "host/base/handle.h"
#include "host/base/types.h"

#include <mutex>

// Recursive: the thread that holds it may enter again, and other threads get in only after as many
// leaves as enters.
typedef struct _CRITICAL_SECTION {
    std::recursive_mutex m_mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
// FALSE means another thread holds the section. TRUE counts as an enter and needs its own
// LeaveCriticalSection.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

// The class library's synchronisation objects. The kernel-object kinds (CEvent, CMutex)
// keep their handle in m_hObject, which the destructor closes; Lock waits on it.
class CSyncObject {
public:
    CSyncObject() = default;
    virtual ~CSyncObject();
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    // The default time-out is INFINITE. A time-out and a failed wait both come back as FALSE;
    // GetLastError is not a reliable way to tell them apart.
    virtual BOOL Lock(DWORD dwTimeout = 0xFFFFFFFF);
    virtual BOOL Unlock() = 0;
    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject = nullptr;
};

// Works without a kernel object: m_hObject stays null, so the HANDLE conversion yields nothing to
// wait on.
class CCriticalSection : public CSyncObject {
public:
    CCriticalSection() { InitializeCriticalSection(&m_sect); }
    ~CCriticalSection() override { DeleteCriticalSection(&m_sect); }

    // The time-out is ignored; the call blocks until the section is entered.
    BOOL Lock(DWORD dwTimeout = 0xFFFFFFFF) override
    {
        (void)dwTimeout;
        EnterCriticalSection(&m_sect);
        return TRUE;
    }
    BOOL Unlock() override
    {
        LeaveCriticalSection(&m_sect);
        return TRUE;
    }
    operator CRITICAL_SECTION*() { return &m_sect; }

    CRITICAL_SECTION m_sect;
};

// Holds at most one lock on an object it does not own, so that object must outlive it.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE)
        : m_pObject(pObject)
    {
        if (bInitialLock)
            Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD dwTimeout = 0xFFFFFFFF)
    {
        // A second Lock while holding returns TRUE without locking again, so a single Unlock still
        // balances it.
        if (!m_pObject || m_bAcquired)
            return m_bAcquired;
        m_bAcquired = m_pObject->Lock(dwTimeout);
        return m_bAcquired;
    }
    BOOL Unlock()
    {
        // If the object's Unlock fails, the lock still counts as held and FALSE is returned; with
        // nothing held the result is TRUE.
        if (m_pObject && m_bAcquired)
            m_bAcquired = !m_pObject->Unlock();
        return !m_bAcquired;
    }
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};

// Scoped entry of a plain critical section, for the client's own code.
class CAutoCriticalSection {
public:
    explicit CAutoCriticalSection(LPCRITICAL_SECTION cs)
        : m_pcs(cs)
    {
        EnterCriticalSection(m_pcs);
    }
    ~CAutoCriticalSection() { LeaveCriticalSection(m_pcs); }
    CAutoCriticalSection(const CAutoCriticalSection&) = delete;
    CAutoCriticalSection& operator=(const CAutoCriticalSection&) = delete;

private:
    LPCRITICAL_SECTION m_pcs;
};
