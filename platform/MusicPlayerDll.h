// The platform's music library "ZKMPDll.dll", loaded by bare name on first use.
#pragma once

#include "host/sys/module.h"

class CMusicPlayerDll {
public:
    CMusicPlayerDll() = default;
    virtual ~CMusicPlayerDll();
    CMusicPlayerDll(const CMusicPlayerDll&) = delete;
    CMusicPlayerDll& operator=(const CMusicPlayerDll&) = delete;

    // Loads the library, resolves its exports one by one and initialises it; the result is
    // the initialisation's.
    BOOL Load();
    // The library answers that it is ready; a missing export counts as not ready.
    BOOL IsValid();
    // Plays a copy of the path (at most 259 characters) with the caller's mode.
    void PlayFile(LPCSTR path, int mode);
    void CloseAll();
    void Free();

private:
    typedef BOOL(WINAPI* PFN_VOID)();
    typedef int(WINAPI* PFN_PLAY)(LPCSTR, int);

    HMODULE m_hModule = nullptr;
    PFN_VOID m_pfnInit = nullptr;
    PFN_VOID m_pfnIsValid = nullptr;
    PFN_PLAY m_pfnPlayFile = nullptr;
    FARPROC m_pfnStopPlayName = nullptr;
    FARPROC m_pfnStopPlayID = nullptr;
    PFN_VOID m_pfnCloseAll = nullptr;
    FARPROC m_pfnDeleteMusic = nullptr;
    FARPROC m_pfnSetVolume = nullptr;
    FARPROC m_pfnSetMute = nullptr;
    FARPROC m_pfnGetMute = nullptr;
    FARPROC m_pfnSetVolumeF = nullptr;
    FARPROC m_pfnSetVolumeD = nullptr;
};
