/*
 * Wraps a music library loaded at run time: Load fetches the module and its entry points, the
 * other calls go through those pointers, and Free drops both. A call whose pointer is null does
 * nothing or reports not ready, so the object can be used before Load and after Free.
 */
#include "platform/MusicPlayerDll.h"

#include "host/media/musiclib.h"
#include "host/sys/module.h"

#include <cstring>

CMusicPlayerDll::~CMusicPlayerDll() { Free(); }

void CMusicPlayerDll::Free()
{
    // May be called repeatedly: the handle and pointers are nulled, so a second call frees nothing
    // and no call can reach unloaded code.
    if (m_hModule)
        FreeLibrary(m_hModule);
    m_hModule = nullptr;
    m_pfnInit = m_pfnIsValid = m_pfnCloseAll = nullptr;
    m_pfnPlayFile = nullptr;
    m_pfnStopPlayName = m_pfnStopPlayID = m_pfnDeleteMusic = m_pfnSetVolume = m_pfnSetMute = m_pfnGetMute
        = m_pfnSetVolumeF = m_pfnSetVolumeD = nullptr;
}

BOOL CMusicPlayerDll::Load()
{
    host::RegisterMediaModules();
    // A library that did not become ready is let go before it is loaded again.
    Free();
    m_hModule = LoadLibrary("ZKMPDll.dll");
    if (!m_hModule)
        return FALSE;
    m_pfnInit = reinterpret_cast<PFN_VOID>(GetProcAddress(m_hModule, "ZKMPInit"));
    m_pfnIsValid = reinterpret_cast<PFN_VOID>(GetProcAddress(m_hModule, "ZKMPIsValid"));
    m_pfnPlayFile = reinterpret_cast<PFN_PLAY>(GetProcAddress(m_hModule, "ZKMPPlayFile"));
    m_pfnStopPlayName = GetProcAddress(m_hModule, "ZKMPStopPlayName");
    m_pfnStopPlayID = GetProcAddress(m_hModule, "ZKMPStopPlayID");
    m_pfnCloseAll = reinterpret_cast<PFN_VOID>(GetProcAddress(m_hModule, "ZKMPCloseAll"));
    m_pfnDeleteMusic = GetProcAddress(m_hModule, "ZKMPDeleteMusic");
    m_pfnSetVolume = GetProcAddress(m_hModule, "ZKMPSetVolume");
    m_pfnSetMute = GetProcAddress(m_hModule, "ZKMPSetMute");
    m_pfnGetMute = GetProcAddress(m_hModule, "ZKMPGetMute");
    m_pfnSetVolumeF = GetProcAddress(m_hModule, "ZKMPSetVolumeF");
    m_pfnSetVolumeD = GetProcAddress(m_hModule, "ZKMPSetVolumeD");
    // A missing export does not stop the loading; only the initialiser decides the result. On
    // FALSE the module may stay loaded until the next Load, Free or the destructor.
    return m_pfnInit ? m_pfnInit() : FALSE;
}

BOOL CMusicPlayerDll::IsValid() { return m_pfnIsValid && m_pfnIsValid(); }

void CMusicPlayerDll::PlayFile(LPCSTR path, int mode)
{
    if (!m_pfnPlayFile || !path)
        return;
    char copy[260];
    // strncpy writes no terminator when the path fills the space, so the last byte is set by hand:
    // of a 300-character path the first 259 are passed on.
    std::strncpy(copy, path, sizeof(copy) - 1);
    copy[sizeof(copy) - 1] = 0;
    m_pfnPlayFile(copy, mode);
}

void CMusicPlayerDll::CloseAll()
{
    if (m_pfnCloseAll)
        m_pfnCloseAll();
}
