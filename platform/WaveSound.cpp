/*
 * Loads a PCM wave file into a DirectSound buffer and plays it, with duplicates for overlapping
 * plays. The constructor opens the device and notes whether it can be used; Load walks the RIFF
 * chunks in file order, fills the buffer and then clones it, and a failure on the way releases the
 * buffers made so far. Play and IsPlaying ask the buffers for their live status, so no playing
 * state is stored.
 */
#include "platform/WaveSound.h"

#include "host/media/mmio.h"
#include "platform/LogFile.h"
#include "platform/SoundApp.h"

#include <cstring>

namespace {

BOOL IsBufferPlaying(IDirectSoundBuffer* buffer)
{
    DWORD status = 0;
    // A missing buffer or a failed status query counts as not playing.
    return buffer && buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
}

} // namespace

CWaveSound::CWaveSound()
{
    const HWND main = SoundAppMainWindow();
    // Without a main window the device may still be created, but the object stays unusable.
    m_bUsable = main != nullptr;
    if (DirectSoundCreate(nullptr, &m_pDS, nullptr) != DS_OK) {
        m_pDS = nullptr;
        m_bUsable = FALSE;
        m_bNoDevice = TRUE;
        return;
    }
    if (m_pDS->SetCooperativeLevel(main, DSSCL_NORMAL) != DS_OK)
        m_bUsable = FALSE;
}

CWaveSound::~CWaveSound()
{
    // The buffers belong to the device, so they go first.
    ReleaseBuffers();
    if (m_pDS && !m_bNoDevice)
        m_pDS->Release();
    m_pDS = nullptr;
}

void CWaveSound::ReleaseBuffers()
{
    // Taken by reference, so the array entry itself is cleared and a second release finds nothing.
    for (IDirectSoundBuffer*& dup : m_apDuplicates) {
        if (dup)
            dup->Release();
        dup = nullptr;
    }
    if (m_pBuffer)
        m_pBuffer->Release();
    m_pBuffer = nullptr;
}

BOOL CWaveSound::Load(LPCSTR path)
{
    if (!m_pDS || !path)
        return FALSE;
    // A path that does not fit is refused rather than cut.
    if (std::strlen(path) >= sizeof(m_szPath)) {
        theLog.Printf("【CWaveSound::Load】path too long: %.64s...", path);
        return FALSE;
    }
    // The path is stored before the file is opened, so GetPath names the last path accepted even
    // when loading fails.
    std::strcpy(m_szPath, path);
    ReleaseBuffers();
    HMMIO file = mmioOpen(m_szPath, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file)
        return FALSE;
    MMCKINFO riff {};
    MMCKINFO chunk {};
    WAVEFORMATEX format {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    BOOL ok = mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR;
    if (ok) {
        chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
        ok = mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && chunk.cksize >= 16;
    }
    if (ok) {
        // The record is read only as far as the chunk holds it: a 16-byte chunk has no cbSize.
        const LONG want = static_cast<LONG>(std::min<DWORD>(chunk.cksize, sizeof(format)));
        ok = mmioRead(file, reinterpret_cast<HPSTR>(&format), want) == want && format.wFormatTag == WAVE_FORMAT_PCM;
        // Leaves the format chunk wherever the read ended, so the search for the data chunk starts
        // at the next chunk.
        ok = ok && mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR;
    }
    if (ok) {
        chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
        ok = mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
    }
    if (ok) {
        // PCM carries no extra format bytes, so a size found in the file is not passed on.
        format.cbSize = 0;
        DSBUFFERDESC desc {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
        desc.dwBufferBytes = chunk.cksize;
        desc.lpwfxFormat = &format;
        ok = m_pDS->CreateSoundBuffer(&desc, &m_pBuffer, nullptr) == DS_OK;
    }
    if (ok) {
        LPVOID p1 = nullptr, p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ok = m_pBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) == DS_OK;
        if (ok) {
            // The buffer keeps whole frames only, so it may be a little shorter than the chunk.
            ok = mmioRead(file, static_cast<HPSTR>(p1), static_cast<LONG>(n1)) == static_cast<LONG>(n1)
                && (n2 == 0 || mmioRead(file, static_cast<HPSTR>(p2), static_cast<LONG>(n2)) == static_cast<LONG>(n2));
            // Unlocked even after a short read, since Lock succeeded.
            m_pBuffer->Unlock(p1, n1, p2, n2);
        }
    }
    mmioClose(file, 0);
    for (int i = 0; ok && i < DUPLICATES; ++i)
        ok = m_pDS->DuplicateSoundBuffer(m_pBuffer, &m_apDuplicates[i]) == DS_OK;
    if (!ok)
        ReleaseBuffers();
    return ok;
}

BOOL CWaveSound::Play(DWORD flags)
{
    if (!m_pBuffer)
        return FALSE;
    // While the buffer and the first duplicate play, a third start lands on m_apDuplicates[1].
    if (!IsBufferPlaying(m_pBuffer))
        return m_pBuffer->Play(0, 0, flags) == DS_OK;
    for (IDirectSoundBuffer* dup : m_apDuplicates)
        if (dup && !IsBufferPlaying(dup))
            return dup->Play(0, 0, flags) == DS_OK;
    return FALSE;
}

BOOL CWaveSound::IsPlaying()
{
    if (IsBufferPlaying(m_pBuffer))
        return TRUE;
    for (IDirectSoundBuffer* dup : m_apDuplicates)
        if (IsBufferPlaying(dup))
            return TRUE;
    return FALSE;
}
