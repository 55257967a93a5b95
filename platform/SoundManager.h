// The application's sound player: wave files through DirectSound, wave resources of the
// resource library through PlaySound, and music through the platform's music library.
#pragma once

#include "platform/MusicPlayerDll.h"
#include "platform/WaveSound.h"

#include <vector>

class CSoundManager {
public:
    CSoundManager();
    virtual ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // flags go to the buffer's Play (1 = loop).
    void PlayWave(LPCSTR path, int flags);
    void PlayResourceSound(UINT id);
    void PlayMusic(LPCSTR path, int mode);
    void StopMusic();

    void SetSoundOn(BOOL on) { m_bSoundOn = on; }
    BOOL IsSoundOn() const { return m_bSoundOn; }
    // The wave objects kept, first played first.
    int GetWaveCount() const { return static_cast<int>(m_vWaves.size()); }
    CWaveSound* GetWave(int index) const;

private:
    BOOL m_bSoundOn = TRUE;
    BOOL m_bLastUsable = FALSE;
    std::vector<CWaveSound*> m_vWaves;
    CMusicPlayerDll m_musicPlayer;
};
