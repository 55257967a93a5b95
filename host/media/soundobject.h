// "ZKSound.dll": the platform sound object and the library's export that makes it.
#pragma once

#include "host/base/types.h"

struct tagMSG;

// The platform sound object, in the order of its operations; the client calls 1, 2, 6 and 7.
class ISoundObject {
public:
    virtual void Reserved0() = 0;
    virtual void Release() = 0;
    // Settings by kind: 1, lParam points to the screen POINT of the sound window; 3, wParam is
    // the frame's chat sink; 4, wParam is the own seat + 256 x the voice set, lParam the game
    // connection.
    virtual void SetOption(int nKind, WPARAM wParam, LPARAM lParam) = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    // Non-zero: the message was consumed and goes no further.
    virtual BOOL PreTranslateMessage(tagMSG* pMsg) = 0;
    // A record the game server sent for the sound object.
    virtual void OnRecord(const BYTE* pData, int nLength) = 0;

protected:
    ~ISoundObject() = default;
};

typedef ISoundObject*(WINAPI* PFN_CREATESOUNDOBJECT)(LPCSTR pszProduct, int nFlags, HWND hOwner);

namespace host {

// The built-in library's object does nothing and consumes no message.
ISoundObject* WINAPI ZKSoundCreateSoundObject(LPCSTR pszProduct, int nFlags, HWND hOwner);

} // namespace host
