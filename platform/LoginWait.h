// The login's notice while it connects: the skinned wait notice when skinned dialogs are on,
// else the plain one, made without text and allowing no cancelling; destroyed with the object.
// Without installed socket windows there is none, and the login goes on without it.
#pragma once

#include "host/base/types.h"

class IWaitNotice;

class CLoginWait {
public:
    CLoginWait();
    ~CLoginWait();
    CLoginWait(const CLoginWait&) = delete;
    CLoginWait& operator=(const CLoginWait&) = delete;

    void ShowTextId(UINT stringId);
    void Destroy();

private:
    IWaitNotice* m_pNotice = nullptr;
};
