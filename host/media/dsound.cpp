/*
 * Implements the DirectSound device and buffer interfaces on top of the host's voices. A device
 * makes buffers of PCM samples; the program writes them between Lock and Unlock, and Play hands a
 * snapshot to StartVoice and keeps the voice id for status and stopping. Duplicates share the
 * samples but have a voice of their own. Unlock drops the snapshot, so the next play that starts
 * copies the new contents.
 */
#include "host/media/dsound.h"

#include "host/media/audio.h"
#include "host/user/window.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace {

// The samples of a buffer, shared with its duplicates. A play takes a snapshot, so a later
// write through Lock never changes a sound already playing.
struct Samples {
    // Held while the snapshot is made, taken or dropped.
    std::mutex lock;
    host::PcmClip clip;
    // Null means the clip has to be copied again at the next play.
    host::PcmClipPtr pSnapshot;
};

std::atomic<int> s_nNextBuffer { 1 };

// Starts with one reference, which belongs to the creator. The destructor is private, so a buffer
// goes away through Release.
class SoundBuffer final : public IDirectSoundBuffer {
public:
    explicit SoundBuffer(std::shared_ptr<Samples> samples)
        : m_pSamples(std::move(samples))
    {
    }

    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG n = --m_nRefs;
        if (n == 0) {
            // The voice would otherwise play on, a loop without end; an id of 0 matches no voice
            // and is ignored.
            host::StopVoice(m_nVoice);
            delete this;
        }
        return n;
    }

    HRESULT GetStatus(LPDWORD pdwStatus) override
    {
        if (!pdwStatus)
            return DSERR_INVALIDPARAM;
        *pdwStatus = 0;
        // A sound that ran out by itself is noticed here by asking the host, as m_nVoice keeps its
        // old id.
        if (m_nVoice && host::VoicePlaying(m_nVoice))
            *pdwStatus = DSBSTATUS_PLAYING | (m_bLoop ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD, DWORD dwFlags) override
    {
        // A buffer already playing is not restarted, and the new flags are ignored, so a one-shot
        // does not turn into a loop.
        if (m_nVoice && host::VoicePlaying(m_nVoice))
            return DS_OK;
        host::PcmClipPtr snapshot;
        {
            std::lock_guard<std::mutex> guard(m_pSamples->lock);
            // The copy is made once and reused, so repeated plays and duplicates share it until
            // Unlock.
            if (!m_pSamples->pSnapshot)
                m_pSamples->pSnapshot = std::make_shared<host::PcmClip>(m_pSamples->clip);
            snapshot = m_pSamples->pSnapshot;
        }
        m_bLoop = (dwFlags & DSBPLAY_LOOPING) != 0;
        // No device or no free channel: the sound is dropped, which is not an error of the call.
        m_nVoice = host::StartVoice(snapshot, m_bLoop);
        return DS_OK;
    }

    HRESULT Stop() override
    {
        host::StopVoice(m_nVoice);
        m_nVoice = 0;
        return DS_OK;
    }

    // Hands out pointers straight into the shared samples, which stay valid because the vector is
    // not resized after creation.
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1, LPVOID* ppvAudioPtr2,
        LPDWORD pdwAudioBytes2, DWORD dwFlags) override
    {
        if (!ppvAudioPtr1 || !pdwAudioBytes1)
            return DSERR_INVALIDPARAM;
        std::vector<BYTE>& data = m_pSamples->clip.vData;
        const DWORD size = static_cast<DWORD>(data.size());
        if (dwFlags & DSBLOCK_ENTIREBUFFER) {
            dwOffset = 0;
            dwBytes = size;
        }
        // The offset must lie inside the buffer and the length between 1 and its size, so a region
        // wraps at most once.
        if (dwOffset >= size || dwBytes == 0 || dwBytes > size)
            return DSERR_INVALIDPARAM;
        // With 1000 bytes, an offset of 900 and a length of 300, the first part is 100 bytes at
        // 900 and the second 200 bytes from the start.
        const DWORD first = std::min(dwBytes, size - dwOffset);
        *ppvAudioPtr1 = data.data() + dwOffset;
        *pdwAudioBytes1 = first;
        if (ppvAudioPtr2)
            *ppvAudioPtr2 = first < dwBytes ? data.data() : nullptr;
        if (pdwAudioBytes2)
            *pdwAudioBytes2 = dwBytes - first;
        else if (first < dwBytes)
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override
    {
        // The arguments are not needed: any unlock invalidates the whole snapshot. Voices already
        // started are not affected.
        std::lock_guard<std::mutex> guard(m_pSamples->lock);
        m_pSamples->pSnapshot.reset();
        return DS_OK;
    }

    const std::shared_ptr<Samples>& SharedSamples() const { return m_pSamples; }

private:
    ~SoundBuffer() override = default;

    std::atomic<ULONG> m_nRefs { 1 };
    std::shared_ptr<Samples> m_pSamples;
    // 0 when nothing was started, the sound was dropped or Stop was called.
    int m_nVoice = 0;
    bool m_bLoop = false;
};

class SoundDevice final : public IDirectSound {
public:
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* ppDSBuffer, LPUNKNOWN pUnkOuter) override
    {
        if (!ppDSBuffer)
            return DSERR_INVALIDPARAM;
        *ppDSBuffer = nullptr;
        // Primary buffers are refused along with bad sizes; the output pointer is already null by
        // then.
        if (!desc || desc->dwSize < sizeof(DSBUFFERDESC) || pUnkOuter || (desc->dwFlags & DSBCAPS_PRIMARYBUFFER)
            || !desc->lpwfxFormat || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        if (!host::IsPlayablePcm(*desc->lpwfxFormat))
            return DSERR_BADFORMAT;
        auto samples = std::make_shared<Samples>();
        samples->clip.nChannels = desc->lpwfxFormat->nChannels;
        samples->clip.nSamplesPerSec = desc->lpwfxFormat->nSamplesPerSec;
        samples->clip.wBitsPerSample = desc->lpwfxFormat->wBitsPerSample;
        // The size is rounded down to whole frames: 1003 bytes with 4-byte frames become 1000. A
        // request smaller than one frame leaves nothing and is refused below.
        const DWORD frame = samples->clip.FrameBytes();
        // 8-bit silence is the middle value.
        samples->clip.vData.assign(desc->dwBufferBytes / frame * frame, samples->clip.wBitsPerSample == 8 ? 0x80 : 0);
        if (samples->clip.vData.empty())
            return DSERR_INVALIDPARAM;
        // This name shows up in the audio log; duplicates carry the same one because it lives in
        // the shared clip.
        samples->clip.strName = "buffer " + std::to_string(s_nNextBuffer++);
        *ppDSBuffer = new (std::nothrow) SoundBuffer(std::move(samples));
        return *ppDSBuffer ? DS_OK : DSERR_OUTOFMEMORY;
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* ppDSBufferDuplicate) override
    {
        if (!ppDSBufferDuplicate)
            return DSERR_INVALIDPARAM;
        *ppDSBufferDuplicate = nullptr;
        // The cast gives null for a null pointer or another implementation's buffer, and both are
        // refused.
        auto* source = dynamic_cast<SoundBuffer*>(original);
        if (!source)
            return DSERR_INVALIDPARAM;
        *ppDSBufferDuplicate = new (std::nothrow) SoundBuffer(source->SharedSamples());
        return *ppDSBufferDuplicate ? DS_OK : DSERR_OUTOFMEMORY;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) override
    {
        (void)dwLevel;
        // The level has no effect here; the call just checks that the window exists.
        return IsWindow(hwnd) ? DS_OK : DSERR_INVALIDPARAM;
    }

private:
    ~SoundDevice() override = default;
    std::atomic<ULONG> m_nRefs { 1 };
};

} // namespace

HRESULT DirectSoundCreate(LPCGUID pcGuidDevice, LPDIRECTSOUND* ppDS, LPUNKNOWN pUnkOuter)
{
    // Only the default device, asked for with a null GUID, is accepted.
    if (!ppDS || pcGuidDevice || pUnkOuter)
        return DSERR_INVALIDPARAM;
    *ppDS = nullptr;
    // This opens the device, so a machine without sound is reported here; later plays that are
    // dropped still return DS_OK.
    if (!host::AudioAvailable())
        return DSERR_NODRIVER;
    *ppDS = new (std::nothrow) SoundDevice;
    return *ppDS ? DS_OK : DSERR_OUTOFMEMORY;
}
