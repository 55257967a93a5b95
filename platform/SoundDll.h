// The platform sound library "ZKSound.dll" of the platform folder and the sound object it makes.
#pragma once

#include "host/media/soundobject.h"

class CSoundDll {
public:
    CSoundDll();
    ~CSoundDll();
    CSoundDll(const CSoundDll&) = delete;
    CSoundDll& operator=(const CSoundDll&) = delete;

    // Loads the library on first use and asks it for an object; null on any failure.
    ISoundObject* CreateSoundObject(LPCSTR product, int flags, HWND owner);
    // Clears the caller's pointer first, then releases the object.
    static void ReleaseSoundObject(ISoundObject** ppObject);
    void Unload();

private:
    HMODULE m_hModule = nullptr;
};
