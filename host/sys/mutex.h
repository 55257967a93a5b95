// Mutexes (recursive, owned by a thread) and the class library's CMutex. Names are accepted
// and not shared.
#pragma once

#include "host/base/types.h"
#include "host/sys/sync.h"

struct _SECURITY_ATTRIBUTES;
typedef _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);

class CMutex : public CSyncObject {
public:
    explicit CMutex(
        BOOL bInitiallyOwn = FALSE, LPCTSTR lpszName = nullptr, LPSECURITY_ATTRIBUTES lpsaAttribute = nullptr);

    BOOL Unlock() override;
};
