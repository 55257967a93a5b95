// WAVE files: the format record and the reader that every sound path uses. Only PCM is taken.
#pragma once

#include "host/base/types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#define WAVE_FORMAT_PCM 1

#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

namespace host {

// Sample rates a buffer accepts.
constexpr DWORD kMinSampleRate = 100;
constexpr DWORD kMaxSampleRate = 200000;

// What a voice plays: PCM samples (8-bit unsigned or 16-bit signed little-endian, one or two
// channels) and a name for the log and the recorder.
struct PcmClip {
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    WORD wBitsPerSample = 0;
    std::vector<BYTE> vData;
    std::string strName;

    DWORD FrameBytes() const { return static_cast<DWORD>(nChannels) * (wBitsPerSample / 8u); }
    // Playing time in milliseconds, rounded up.
    uint64_t DurationMs() const;
};
typedef std::shared_ptr<const PcmClip> PcmClipPtr;

// True for a PCM format the mixer plays: tag 1, 8 or 16 bits, 1 or 2 channels, a rate in range.
// The block size is taken from channels and bits, whatever the record says.
bool IsPlayablePcm(const WAVEFORMATEX& format);

// Reads a whole RIFF WAVE image: "fmt " (16 bytes or more) and "data" chunks at the top level
// of the form, odd chunks padded. Fails, with the reason in *why, for another format tag, a
// missing chunk, or a chunk that runs past its parent. The data is cut to whole frames.
bool ParseWave(const BYTE* image, size_t size, PcmClip& clip, std::string* why = nullptr);

} // namespace host
