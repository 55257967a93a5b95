/*
 * Plays waves, resource sounds and music. Wave objects are owned by a list that PlayWave prunes of
 * finished ones before it reuses a match or loads a new file, so a sound lives as long as its
 * entry. The sound switch gates waves and resource sounds, while music has its own player, loaded
 * on first use.
 */
#include "platform/SoundManager.h"

#include "host/media/musiclib.h"
#include "host/media/playsound.h"
#include "host/sys/module.h"
#include "host/user/window.h"
#include "platform/SoundApp.h"

#include "host/base/strings.h"

CSoundManager::CSoundManager() { host::RegisterMediaModules(); }

CSoundManager::~CSoundManager()
{
    for (CWaveSound* wave : m_vWaves)
        delete wave;
    m_vWaves.clear();
}

CWaveSound* CSoundManager::GetWave(int index) const
{
    return index >= 0 && index < GetWaveCount() ? m_vWaves[static_cast<size_t>(index)] : nullptr;
}

void CSoundManager::PlayWave(LPCSTR path, int flags)
{
    // This runs even with the sound off. Going backwards, an erase moves only entries already
    // visited.
    for (size_t i = m_vWaves.size(); i-- > 0;)
        if (!m_vWaves[i]->IsPlaying()) {
            delete m_vWaves[i];
            m_vWaves.erase(m_vWaves.begin() + static_cast<std::ptrdiff_t>(i));
        }
    if (!m_bSoundOn || !path)
        return;
    for (size_t i = 0; i < m_vWaves.size(); ++i) {
        CWaveSound* wave = m_vWaves[i];
        // What is left is still playing, so a match overlaps itself through the wave's duplicates
        // instead of reading the file again.
        if (lstrcmpi(wave->GetPath(), path) != 0)
            continue;
        const HWND main = SoundAppMainWindow();
        m_bLastUsable = main && IsWindow(main);
        if (m_bLastUsable) {
            wave->Play(static_cast<DWORD>(flags));
        } else {
            delete wave;
            m_vWaves.erase(m_vWaves.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    CWaveSound* wave = new CWaveSound;
    m_bLastUsable = wave->IsUsable();
    if (!m_bLastUsable) {
        delete wave;
        return;
    }
    if (!wave->Load(path)) {
        delete wave;
        return;
    }
    m_vWaves.push_back(wave);
    wave->Play(static_cast<DWORD>(flags));
}

void CSoundManager::PlayResourceSound(UINT id)
{
    if (!m_bSoundOn)
        return;
    HINSTANCE res = AfxGetResourceHandle();
    // A null name stops the sound still playing before the next one starts.
    PlaySound(nullptr, res, SND_PURGE);
    PlaySound(MAKEINTRESOURCE(id), res, SND_RESOURCE | SND_ASYNC);
}

void CSoundManager::PlayMusic(LPCSTR path, int mode)
{
    if (!m_musicPlayer.IsValid())
        m_musicPlayer.Load();
    if (m_musicPlayer.IsValid())
        m_musicPlayer.PlayFile(path, mode);
}

void CSoundManager::StopMusic()
{
    if (m_musicPlayer.IsValid())
        m_musicPlayer.CloseAll();
}
