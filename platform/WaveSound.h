// A short wave file played through DirectSound with up to nine overlapping plays: the buffer
// and eight duplicates that share its samples.
#pragma once

#include "host/media/dsound.h"

class CWaveSound {
public:
    enum { DUPLICATES = 8 };

    CWaveSound();
    virtual ~CWaveSound();
    CWaveSound(const CWaveSound&) = delete;
    CWaveSound& operator=(const CWaveSound&) = delete;

    // The application has a main window and the device took its cooperative level.
    BOOL IsUsable() const { return m_bUsable; }
    // Reads a PCM WAVE file into the buffer and makes the duplicates; the path is kept.
    BOOL Load(LPCSTR path);
    // Plays the buffer, or else the first silent duplicate; nothing when all nine play.
    BOOL Play(DWORD flags);
    // The buffer or any duplicate is playing.
    BOOL IsPlaying();
    LPCSTR GetPath() const { return m_szPath; }

private:
    void ReleaseBuffers();

    IDirectSound* m_pDS = nullptr;
    IDirectSoundBuffer* m_pBuffer = nullptr;
    IDirectSoundBuffer* m_apDuplicates[DUPLICATES] = {};
    BOOL m_bUsable = FALSE;
    BOOL m_bNoDevice = FALSE;
    char m_szPath[1024] = {};
};
