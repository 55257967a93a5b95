/*
 * Turns a WAVE image in memory into a clip of PCM samples and judges which formats can be played.
 * The parser checks the RIFF header, walks the chunks to pick up the format and the data, and then
 * checks the format before it copies the samples. Every size is compared with the bytes left
 * before it is used.
 */
#include "host/media/wave.h"

#include <cstring>

namespace host {

namespace {

DWORD Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

bool Fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

uint64_t PcmClip::DurationMs() const
{
    const uint64_t perSecond = static_cast<uint64_t>(FrameBytes()) * nSamplesPerSec;
    // A clip without a format has no byte rate, and this avoids the division by zero.
    if (perSecond == 0)
        return 0;
    // Rounds up, so a clip is not reported shorter than it is: at 8000 bytes a second, 8001 bytes
    // give 1001 ms.
    return (static_cast<uint64_t>(vData.size()) * 1000 + perSecond - 1) / perSecond;
}

bool IsPlayablePcm(const WAVEFORMATEX& format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2)
        && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) && format.nSamplesPerSec >= kMinSampleRate
        && format.nSamplesPerSec <= kMaxSampleRate;
}

// The clip is written after the last check, so a failed parse leaves it as it was; the reason is
// set on failure and may be null.
bool ParseWave(const BYTE* image, size_t size, PcmClip& clip, std::string* why)
{
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return Fail(why, "not a RIFF WAVE file");
    const DWORD riffSize = Le32(image + 4);
    // At least 4 for the "WAVE" type, which makes end 12 or more and keeps end - pos below from
    // wrapping. Bytes after the form are ignored.
    if (riffSize < 4 || riffSize > size - 8)
        return Fail(why, "RIFF chunk runs past the end of the file");
    const size_t end = 8 + static_cast<size_t>(riffSize);
    WAVEFORMATEX format {};
    bool haveFormat = false;
    const BYTE* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (end - pos >= 8) {
        const BYTE* header = image + pos;
        const size_t chunkSize = Le32(header + 4);
        pos += 8;
        if (chunkSize > end - pos)
            return Fail(why, "chunk runs past the end of its form");
        // The first format chunk and the first data chunk count, in either order; later ones and
        // unknown chunks are skipped.
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            // The six fields read below take 16 bytes; a longer chunk is accepted and its rest
            // ignored.
            if (chunkSize < 16)
                return Fail(why, "short format chunk");
            const BYTE* f = image + pos;
            format.wFormatTag = Le16(f);
            format.nChannels = Le16(f + 2);
            format.nSamplesPerSec = Le32(f + 4);
            format.nAvgBytesPerSec = Le32(f + 8);
            format.nBlockAlign = Le16(f + 12);
            format.wBitsPerSample = Le16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !data) {
            data = image + pos;
            dataSize = chunkSize;
        }
        // The pad byte of an odd chunk may be missing at the very end.
        pos += chunkSize;
        if ((chunkSize & 1) && pos < end)
            ++pos;
    }
    if (!haveFormat)
        return Fail(why, "no format chunk");
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return Fail(why, "not PCM");
    if (!IsPlayablePcm(format))
        return Fail(why, "unsupported PCM layout");
    if (!data)
        return Fail(why, "no data chunk");
    clip.nChannels = format.nChannels;
    clip.nSamplesPerSec = format.nSamplesPerSec;
    clip.wBitsPerSample = format.wBitsPerSample;
    const size_t frame = clip.FrameBytes();
    // Drops a partial last frame: with 4-byte frames, 1002 bytes become 1000. The format check
    // above keeps the divisor from being zero.
    clip.vData.assign(data, data + dataSize / frame * frame);
    return true;
}

} // namespace host
