#include "host/sys/sync.h"

#include "host/sys/wait.h"

// The mutex lives inside the structure, so initialising and deleting have nothing to do.
void InitializeCriticalSection(LPCRITICAL_SECTION) { }
void DeleteCriticalSection(LPCRITICAL_SECTION) { }
void EnterCriticalSection(LPCRITICAL_SECTION cs) { cs->m_mutex.lock(); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { cs->m_mutex.unlock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return cs->m_mutex.try_lock() ? TRUE : FALSE; }

CSyncObject::~CSyncObject()
{
    if (m_hObject)
        CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD dwTimeout)
{
    return WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0 ? TRUE : FALSE;
}
