// The login's notice while it connects: the skinned wait dialog when skinned dialogs are on,
// else the plain one, made without text and allowing no cancelling; destroyed with the object.
#pragma once

#include "host/base/types.h"

class CDlgWait;
class CDlgWaitPlain;

class CLoginWait {
public:
    CLoginWait();
    ~CLoginWait();
    CLoginWait(const CLoginWait&) = delete;
    CLoginWait& operator=(const CLoginWait&) = delete;

    void ShowTextId(UINT stringId);
    void Destroy();

private:
    CDlgWait* m_pSkinned = nullptr;
    CDlgWaitPlain* m_pPlain = nullptr;
};
