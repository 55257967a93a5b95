// The one sound device: every buffer, PlaySound sound and music file is a voice on a channel of
// one SDL2_mixer device. Nothing here blocks its caller; when no device opens, sounds are
// dropped and the log says once that audio is off.
#pragma once

#include "host/media/wave.h"

#include <string>
#include <vector>

namespace host {

enum class AudioBackend {
    Mixer, // SDL2_mixer on the device SDL picks (SDL_AUDIODRIVER)
    Recorder, // tests: nothing is opened; a voice lasts its clip's length on the clock in force
};

// Closes the device and takes the backend; the next sound opens it again.
void SetAudioBackend(AudioBackend backend);
// Closes the device (its voices end); the next sound opens it again, reading SDL_AUDIODRIVER anew.
void CloseAudio();
// Opens the device on first use; false while audio is off.
bool AudioAvailable();
// True once the device failed to open, until CloseAudio or SetAudioBackend: every sound is
// dropped until then. Never tries to open it.
bool AudioOff();

// A voice of its own for the clip; 0 when the sound is dropped.
int StartVoice(PcmClipPtr clip, bool loop);
// A sound file (Linux path): a PCM WAVE starts at once, any other format the mixer knows is
// decoded on the device's worker thread and starts when ready. 0 when the sound is dropped.
int StartFileVoice(const std::string& linuxPath, bool loop);
void StopVoice(int voice);
// A voice waiting for its decoding counts as playing.
bool VoicePlaying(int voice);
int PlayingVoiceCount();

// A recorder's voice of a file it cannot measure lasts this long.
constexpr uint64_t kRecordedFileMs = 1000;

// The device's mix: 16-bit stereo at kMixRate. Each voice enters at a quarter of its level where
// the channels add up (12 dB of room), the sum is brought back to the voices' own level and a
// limiter holds every sample at or under kMixCeiling (-1 dBFS), so that sounds playing together
// never clip.
constexpr int kMixRate = 44100;
constexpr int kMixVoiceVolume = 32; // of the mixer's 128
constexpr int kMixCeiling = 29204;

// What the recorder played from nFromMs on for nMs, mixed as the device mixes it: interleaved
// left and right samples; nSummedClips counts the samples where the voices' sum went past full
// scale before the limiter (lost detail that no limiter can give back).
struct RecordedMix {
    std::vector<int16_t> vSamples;
    int nSummedClips = 0;
};
RecordedMix RenderRecordedMix(uint64_t nFromMs, uint64_t nMs);

// What started and stopped, in order ("start <name>", "loop <name>", "stop <name>"), for tests;
// taking it empties it.
std::vector<std::string> TakeAudioLog();

} // namespace host
