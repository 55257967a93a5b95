/*
 * Keeps a table of numbered voices and plays each on a mixer channel, or with the recorder backend
 * just times it against the clock. A start opens the device if needed, frees voices that have
 * ended, converts the clip and plays it; files that are not PCM wait for a worker thread to decode
 * them. One mutex guards the table, while the mixer's thread touches only the channel owner
 * entries and the limiter. A voice has ended once its channel's owner entry no longer holds its
 * id. RenderRecordedMix later rebuilds in memory what the recorder's clips would have sounded
 * like.
 */
#include "host/media/audio.h"

#include "host/base/hostlog.h"
#include "host/base/time.h"
#include "host/sys/file.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace host {

namespace {

constexpr int kFirstChannels = 16;
constexpr int kMaxChannels = 256;

// The voice that owns each channel, 0 when free. The mixer's completion callback runs under the
// mixer's own lock and only clears its entry, so no lock of ours is ever taken inside it.
std::atomic<int> s_aOwner[kMaxChannels];

// Clearing the entry is what ends a voice: Ended sees the mismatch, and a later sweep frees the
// chunk outside the callback.
void OnChannelDone(int channel)
{
    if (channel >= 0 && channel < kMaxChannels)
        s_aOwner[channel].store(0);
}

// The level the quartered sum is brought back by, and the limiter's recovery per frame (about
// 80 ms to come back from a cut).
constexpr double kMakeup = 128.0 / kMixVoiceVolume;
// 0.08 * 44100 is 3528 frames, so each frame closes about 1/3528 of the remaining gap to full
// gain; after 80 ms some 37% of a cut is left.
const double kRelease = 1.0 - std::exp(-1.0 / (0.08 * kMixRate));

// Holds the made-up sum under the ceiling: the gain drops at once to what a frame's loudest
// sample allows, so no sample passes the ceiling, and recovers slowly, so the cut is not heard.
class Limiter {
public:
    // Works in place on interleaved stereo, and the gain carries over from one call to the next. A
    // left sample of 10000 is made up to 40000, so the gain drops to 29204 / 40000 = 0.73 and
    // 29204 is written. Both sides share one gain, which keeps the stereo balance.
    void Process(int16_t* p, size_t nFrames)
    {
        for (size_t i = 0; i < nFrames; ++i) {
            const double l = p[2 * i] * kMakeup, r = p[2 * i + 1] * kMakeup;
            const double peak = std::max(std::fabs(l), std::fabs(r));
            // A silent frame has a peak of 0 and never enters the branch, so there is no division
            // by zero.
            if (peak * m_dGain > kMixCeiling)
                m_dGain = kMixCeiling / peak;
            p[2 * i] = static_cast<int16_t>(std::lround(l * m_dGain));
            p[2 * i + 1] = static_cast<int16_t>(std::lround(r * m_dGain));
            // Recovery comes after the frame is written; the next frame is tested against the
            // raised gain before it is used.
            m_dGain += (1.0 - m_dGain) * kRelease;
        }
    }
    void Reset() { m_dGain = 1.0; }

private:
    double m_dGain = 1.0;
};

// Runs on the mixer's thread, after the channels have been added up.
Limiter s_limiter;
// A frame is 4 bytes, two 16-bit samples; this relies on OpenLocked asking for AUDIO_S16SYS stereo
// with no changes allowed.
void OnPostMix(void*, Uint8* stream, int len) { s_limiter.Process(reinterpret_cast<int16_t*>(stream), len / 4); }

// What the recorder played, for its mix: the clip, when it started and stopped.
struct Played {
    PcmClipPtr pClip;
    bool bLoop = false;
    uint64_t nStartMs = 0;
    // The maximum value means the voice was never stopped, and the clip then runs to its end or
    // loops on.
    uint64_t nStopMs = UINT64_MAX;
    int nVoice = 0;
};
// Past this count StartClipLocked drops the oldest entry, so a long recording loses its beginning
// first.
constexpr size_t kMaxPlayed = 512;

// The struct has no destructor that frees the chunk, so it can be moved freely, but FreeVoice has
// to run before a voice with a chunk is dropped.
struct Voice {
    std::string strName;
    bool bLoop = false;
    bool bPending = false; // waiting for the worker's decoding
    // Stays -1 until PlayChunkLocked succeeds; Ended treats a voice that is not pending and has no
    // channel as over.
    int nChannel = -1;
    Mix_Chunk* pChunk = nullptr;
    // Mix_QuickLoad_RAW does not copy, so these bytes must outlive the chunk.
    std::vector<Uint8> vPcm; // the converted samples a quick-loaded chunk points into
    uint64_t nStartMs = 0; // recorder
    uint64_t nLengthMs = 0; // recorder
};

struct Job {
    int nVoice;
    std::string strPath;
};

struct Device {
    std::mutex lock;
    AudioBackend backend = AudioBackend::Mixer;
    // Off records a failed open and sticks until CloseLocked, so later sounds do not try the
    // device again.
    enum class Open { No, Yes, Off } open = Open::No;
    int nChannels = 0;
    int nFreq = 0;
    Uint16 format = 0;
    int nDeviceChannels = 0;
    // Ids start at 1 because 0 means a free channel in s_aOwner and a dropped sound to callers.
    int nNextVoice = 1;
    std::map<int, Voice> mapVoices;
    std::vector<std::string> vLog;
    std::vector<Played> vPlayed; // recorder
    bool bLoggedOff = false;

    std::thread worker;
    std::condition_variable cv;
    std::deque<Job> jobs;
    bool bStopWorker = false;
};

// The object is never deleted: destroying it at exit with a worker still joinable would end the
// process through std::terminate.
Device& Dev()
{
    static Device* d = new Device;
    return *d;
}

void FreeVoice(Voice& v)
{
    if (v.pChunk)
        Mix_FreeChunk(v.pChunk);
    v.pChunk = nullptr;
}

// A pending voice is alive whatever the backend. For the recorder, a clip of 500 ms started at
// 1000 has ended from 1500 on, and a loop never ends by itself.
bool Ended(const Device& d, int id, const Voice& v)
{
    if (v.bPending)
        return false;
    if (d.backend == AudioBackend::Recorder)
        return !v.bLoop && NowMs() >= v.nStartMs + v.nLengthMs;
    // Compared with the id rather than with 0, because the channel may already belong to a newer
    // voice.
    return v.nChannel < 0 || s_aOwner[v.nChannel].load() != id;
}

// Frees voices that have ended; the caller holds the lock.
void SweepLocked(Device& d)
{
    // Ended voices keep their chunk and samples until a start or a count comes through here.
    for (auto it = d.mapVoices.begin(); it != d.mapVoices.end();) {
        if (Ended(d, it->first, it->second)) {
            FreeVoice(it->second);
            it = d.mapVoices.erase(it);
        } else {
            ++it;
        }
    }
}

// Teardown goes from users to device: the worker first, then the channels, then the chunks they
// read, then the hooks and the device. The log and the id counter survive, so ids handed out
// before a close are not reused straight after it.
void CloseLocked(Device& d, std::unique_lock<std::mutex>& guard)
{
    if (d.worker.joinable()) {
        d.bStopWorker = true;
        d.cv.notify_all();
        // The thread is moved out and joined with the lock released, since WorkerLoop must take
        // the lock again to see the stop flag; joining under the lock would deadlock.
        std::thread worker = std::move(d.worker);
        guard.unlock();
        worker.join();
        guard.lock();
        d.bStopWorker = false;
        d.jobs.clear();
    }
    if (d.open == Device::Open::Yes && d.backend == AudioBackend::Mixer) {
        // Halting comes before FreeVoice so that no channel is still reading samples that are
        // about to go.
        Mix_HaltChannel(-1);
        for (auto& kv : d.mapVoices)
            FreeVoice(kv.second);
        d.mapVoices.clear();
        Mix_ChannelFinished(nullptr);
        Mix_SetPostMix(nullptr, nullptr);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Also covers the recorder, whose voices hold no chunk and skip the branch above.
    d.mapVoices.clear();
    d.vPlayed.clear();
    for (auto& owner : s_aOwner)
        owner.store(0);
    d.open = Device::Open::No;
    d.bLoggedOff = false;
    d.nChannels = 0;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) { }

// The ALSA library writes its own errors to the terminal (eight lines on a machine without a
// sound card); its error handler is replaced by a silent one. The library is the one SDL loads
// (loaded here first, and kept, so that the handler stays).
void SilenceAlsa()
{
    static std::once_flag s_once;
    // Tried once per process, so reopening the device does not repeat it; a missing library or
    // symbol just leaves the handler alone.
    std::call_once(s_once, [] {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!lib)
            return;
        typedef void (*ErrorHandler)(const char* file, int line, const char* function, int err, const char* fmt, ...);
        typedef int (*SetHandlerFn)(ErrorHandler);
        auto set = reinterpret_cast<SetHandlerFn>(dlsym(lib, "snd_lib_error_set_handler"));
        if (set)
            set(IgnoreAlsaError);
    });
}

// Answers from the stored state unless it is No, so the real work happens once between closes. The
// recorder counts as open without touching SDL.
bool OpenLocked(Device& d)
{
    if (d.open != Device::Open::No)
        return d.open == Device::Open::Yes;
    if (d.backend == AudioBackend::Recorder) {
        d.open = Device::Open::Yes;
        return true;
    }
    const char* why = nullptr;
    // SDL must not take the termination signals (host/sys/exithook.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = "no audio driver";
    } else if (Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        why = "the audio device did not open";
        // Balances the successful SDL_InitSubSystem above, since CloseLocked shuts SDL audio down
        // only when the state is Yes.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (why) {
        d.open = Device::Open::Off;
        if (!d.bLoggedOff) {
            d.bLoggedOff = true;
            // One line on the terminal; the log has the reason.
            std::fprintf(stderr, "TAVK: no sound device: sound is off\n");
            HostLog("【Audio】no sound device: sound is off, sounds are dropped (%s: %s)", why, SDL_GetError());
        }
        return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // MakeChunk converts every clip to the values read here.
    Mix_QuerySpec(&d.nFreq, &d.format, &d.nDeviceChannels);
    for (auto& owner : s_aOwner)
        owner.store(0);
    d.nChannels = Mix_AllocateChannels(kFirstChannels);
    Mix_ChannelFinished(&OnChannelDone);
    // The limiter has no lock, so it is reset before the hook lets the mixer's thread use it.
    s_limiter.Reset();
    Mix_SetPostMix(&OnPostMix, nullptr);
    d.open = Device::Open::Yes;
    return true;
}

// A free channel, growing the mixer's count when every one is taken; -1 when none is left.
int FreeChannelLocked(Device& d)
{
    // Both tests are needed: the owner entry tells whether a voice holds the channel, Mix_Playing
    // whether the mixer is still busy with it.
    for (int i = 0; i < d.nChannels; ++i)
        if (s_aOwner[i].load() == 0 && !Mix_Playing(i))
            return i;
    if (d.nChannels >= kMaxChannels)
        return -1;
    // The count doubles from 16 through 32, 64 and 128 to 256, and the cap keeps indexes inside
    // s_aOwner. The old count is the index of the first new channel, so growing from 16 returns
    // 16.
    const int first = d.nChannels;
    d.nChannels = Mix_AllocateChannels(std::min(kMaxChannels, d.nChannels * 2));
    return d.nChannels > first ? first : -1;
}

// Starts a made chunk on a channel for voice id; the caller holds the lock.
bool PlayChunkLocked(Device& d, int id, Voice& v)
{
    const int channel = FreeChannelLocked(d);
    if (channel < 0) {
        HostLog("【Audio】every channel is playing: %s dropped", v.strName.c_str());
        return false;
    }
    // The owner is set before playing because a very short sound can finish on the mixer's thread
    // at once; set afterwards, it would overwrite the callback's clear and the voice would never
    // end.
    s_aOwner[channel].store(id);
    Mix_Volume(channel, kMixVoiceVolume);
    // A loop count of -1 repeats until halted, and 0 plays once.
    if (Mix_PlayChannel(channel, v.pChunk, v.bLoop ? -1 : 0) < 0) {
        s_aOwner[channel].store(0);
        HostLog("【Audio】%s not played: %s", v.strName.c_str(), Mix_GetError());
        return false;
    }
    v.nChannel = channel;
    return true;
}

// Converts the clip to the device's format inside v.vPcm and wraps that memory in a chunk. On
// failure v.pChunk stays null, so the caller's FreeVoice is harmless.
bool MakeChunk(const Device& d, const PcmClip& clip, Voice& v)
{
    const SDL_AudioFormat from = clip.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, from, static_cast<Uint8>(clip.nChannels), static_cast<int>(clip.nSamplesPerSec),
            d.format, static_cast<Uint8>(d.nDeviceChannels), d.nFreq)
        < 0)
        return false;
    if (clip.vData.empty())
        return false;
    // SDL converts in place, so the buffer needs room for the largest stage. Going from 8-bit mono
    // at 22050 to 16-bit stereo at 44100 grows the data eight times: twice each for width,
    // channels and rate.
    v.vPcm.assign(clip.vData.size() * static_cast<size_t>(cvt.len_mult), 0);
    std::memcpy(v.vPcm.data(), clip.vData.data(), clip.vData.size());
    cvt.buf = v.vPcm.data();
    cvt.len = static_cast<int>(clip.vData.size());
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0)
        return false;
    const Uint32 len = static_cast<Uint32>(cvt.needed ? cvt.len_cvt : cvt.len);
    // Trimmed before the chunk takes the pointer and length; the vector must not be resized after
    // that.
    v.vPcm.resize(len);
    v.pChunk = len ? Mix_QuickLoad_RAW(v.vPcm.data(), len) : nullptr;
    return v.pChunk != nullptr;
}

// The log line is written here, so a clip that fails to convert or find a channel leaves none,
// while a file queued for decoding is logged before its outcome is known.
int NewVoiceLocked(Device& d, Voice v)
{
    const int id = d.nNextVoice++;
    if (d.nNextVoice <= 0)
        d.nNextVoice = 1;
    d.vLog.push_back((v.bLoop ? "loop " : "start ") + v.strName);
    d.mapVoices.emplace(id, std::move(v));
    return id;
}

int StartClipLocked(Device& d, const PcmClipPtr& clip, bool loop)
{
    Voice v;
    v.strName = clip->strName;
    v.bLoop = loop;
    if (d.backend == AudioBackend::Recorder) {
        v.nStartMs = NowMs();
        v.nLengthMs = clip->DurationMs();
        const int id = NewVoiceLocked(d, std::move(v));
        if (d.vPlayed.size() >= kMaxPlayed)
            d.vPlayed.erase(d.vPlayed.begin());
        // The entry shares the clip and outlives the voice, so a mix can still be rendered after
        // the voice is swept.
        d.vPlayed.push_back(Played { clip, loop, NowMs(), UINT64_MAX, id });
        return id;
    }
    if (!MakeChunk(d, *clip, v)) {
        FreeVoice(v);
        return 0;
    }
    // The id is read ahead because the channel needs its owner before the voice is in the table;
    // NewVoiceLocked hands out the same number since the lock is held throughout.
    const int id = d.nNextVoice;
    if (!PlayChunkLocked(d, id, v)) {
        FreeVoice(v);
        return 0;
    }
    // Moving the voice moves the vector's buffer without changing its address, so the chunk
    // already playing stays valid.
    return NewVoiceLocked(d, std::move(v));
}

// Takes one job at a time. The stop flag is tested before the queue, so a close abandons the jobs
// still waiting.
void WorkerLoop()
{
    Device& d = Dev();
    std::unique_lock<std::mutex> guard(d.lock);
    for (;;) {
        d.cv.wait(guard, [&] { return d.bStopWorker || !d.jobs.empty(); });
        if (d.bStopWorker)
            return;
        Job job = std::move(d.jobs.front());
        d.jobs.pop_front();
        // Decoding runs without the lock so that callers can start and stop other voices
        // meanwhile.
        guard.unlock();
        Mix_Chunk* chunk = Mix_LoadWAV(job.strPath.c_str());
        const std::string error = chunk ? std::string() : Mix_GetError();
        guard.lock();
        auto it = d.mapVoices.find(job.nVoice);
        // The voice may have been stopped during decoding; nobody owns the chunk then, so it is
        // freed here.
        if (it == d.mapVoices.end() || d.bStopWorker) {
            if (chunk)
                Mix_FreeChunk(chunk);
            if (d.bStopWorker)
                return;
            continue;
        }
        Voice& v = it->second;
        v.bPending = false;
        v.pChunk = chunk;
        if (!chunk)
            HostLog("【Audio】%s not decoded: %s", v.strName.c_str(), error.c_str());
        // A failed decode and a failed play both remove the voice, after which VoicePlaying
        // reports false for its id.
        if (!chunk || !PlayChunkLocked(d, job.nVoice, v)) {
            FreeVoice(v);
            d.mapVoices.erase(it);
        }
    }
}

// Returns false only when the file does not open. Reading stops once about 256 MiB are held, and
// what was read so far is returned.
bool ReadWhole(const std::string& path, std::vector<BYTE>& bytes)
{
    FILE* f = host::OpenDataStream(path, "rb", "PlaySound");
    if (!f)
        return false;
    BYTE buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (256u << 20))
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

} // namespace

void SetAudioBackend(AudioBackend backend)
{
    Device& d = Dev();
    std::unique_lock<std::mutex> guard(d.lock);
    // Must come before the backend changes, since CloseLocked looks at the old one to decide what
    // to tear down.
    CloseLocked(d, guard);
    d.backend = backend;
}

void CloseAudio()
{
    Device& d = Dev();
    std::unique_lock<std::mutex> guard(d.lock);
    CloseLocked(d, guard);
}

bool AudioAvailable()
{
    Device& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    return OpenLocked(d);
}

bool AudioOff()
{
    Device& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.open == Device::Open::Off;
}

int StartVoice(PcmClipPtr clip, bool loop)
{
    if (!clip)
        return 0;
    Device& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!OpenLocked(d))
        return 0;
    SweepLocked(d);
    return StartClipLocked(d, clip, loop);
}

int StartFileVoice(const std::string& linuxPath, bool loop)
{
    Device& d = Dev();
    {
        // A first check that spares reading the file while audio is off; the lock is then released
        // for the slow read.
        std::lock_guard<std::mutex> guard(d.lock);
        if (!OpenLocked(d))
            return 0;
    }
    std::vector<BYTE> bytes;
    if (!ReadWhole(linuxPath, bytes)) {
        HostLog("【Audio】%s not found", linuxPath.c_str());
        return 0;
    }
    auto clip = std::make_shared<PcmClip>();
    clip->strName = linuxPath;
    // A RIFF header has its tag at byte 0 and the form type at byte 8, hence at least 12 bytes. A
    // WAVE that ParseWave refuses goes on to the mixer's decoder.
    const bool isWave = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0
        && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
    const bool pcm = isWave && ParseWave(bytes.data(), bytes.size(), *clip);
    std::lock_guard<std::mutex> guard(d.lock);
    // Checked again because another thread may have closed the device during the read.
    if (!OpenLocked(d))
        return 0;
    SweepLocked(d);
    if (pcm)
        return StartClipLocked(d, clip, loop);
    Voice v;
    v.strName = linuxPath;
    v.bLoop = loop;
    // Such a voice gets no Played entry, so RenderRecordedMix leaves it out.
    if (d.backend == AudioBackend::Recorder) {
        v.nStartMs = NowMs();
        v.nLengthMs = kRecordedFileMs;
        return NewVoiceLocked(d, std::move(v));
    }
    v.bPending = true;
    const int id = NewVoiceLocked(d, std::move(v));
    d.jobs.push_back(Job { id, linuxPath });
    // The worker is created with the first job; it waits on the lock until this function returns.
    if (!d.worker.joinable())
        d.worker = std::thread(&WorkerLoop);
    d.cv.notify_all();
    return id;
}

// An unknown id, 0 included, does nothing.
void StopVoice(int voice)
{
    Device& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.mapVoices.find(voice);
    if (it == d.mapVoices.end())
        return;
    Voice& v = it->second;
    // A voice that had already run out is removed without a stop entry in the log.
    if (!Ended(d, voice, v))
        d.vLog.push_back("stop " + v.strName);
    // The owner test keeps a stale voice from halting a newer one on the same channel. Halting
    // runs OnChannelDone, which takes no lock of ours, so holding the lock here is fine.
    if (d.backend == AudioBackend::Mixer && v.nChannel >= 0 && s_aOwner[v.nChannel].load() == voice)
        Mix_HaltChannel(v.nChannel);
    for (Played& p : d.vPlayed)
        if (p.nVoice == voice && p.nStopMs == UINT64_MAX)
            p.nStopMs = NowMs();
    FreeVoice(v);
    d.mapVoices.erase(it);
}

bool VoicePlaying(int voice)
{
    Device& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.mapVoices.find(voice);
    return it != d.mapVoices.end() && !Ended(d, voice, it->second);
}

int PlayingVoiceCount()
{
    Device& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    // After the sweep the table holds just live voices, those waiting for decoding included.
    SweepLocked(d);
    return static_cast<int>(d.mapVoices.size());
}

std::vector<std::string> TakeAudioLog()
{
    Device& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    std::vector<std::string> out;
    out.swap(d.vLog);
    return out;
}

namespace {

// A clip in the device's format, converted as a chunk is.
bool DeviceSamples(const PcmClip& clip, std::vector<int16_t>& out)
{
    // The target is the fixed mix format rather than the device fields, which the recorder never
    // fills in.
    const SDL_AudioFormat from = clip.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    SDL_AudioCVT cvt;
    if (clip.vData.empty()
        || SDL_BuildAudioCVT(&cvt, from, static_cast<Uint8>(clip.nChannels), static_cast<int>(clip.nSamplesPerSec),
               AUDIO_S16SYS, 2, kMixRate)
            < 0)
        return false;
    std::vector<Uint8> buf(clip.vData.size() * static_cast<size_t>(cvt.len_mult));
    std::memcpy(buf.data(), clip.vData.data(), clip.vData.size());
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(clip.vData.size());
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0)
        return false;
    const size_t len = static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len);
    out.resize(len / 2);
    std::memcpy(out.data(), buf.data(), out.size() * 2);
    return true;
}

} // namespace

// Copies the play list under the lock, then converts and mixes without it; the shared clips stay
// alive through the copy.
RecordedMix RenderRecordedMix(uint64_t nFromMs, uint64_t nMs)
{
    std::vector<Played> played;
    {
        Device& d = Dev();
        std::lock_guard<std::mutex> guard(d.lock);
        played = d.vPlayed;
    }
    RecordedMix mix;
    const size_t nFrames = static_cast<size_t>(nMs * kMixRate / 1000);
    std::vector<int> sum(2 * nFrames, 0);
    std::vector<int16_t> samples;
    for (const Played& p : played) {
        // Less than one stereo frame is skipped, which also keeps the loop's modulo from dividing
        // by zero.
        if (!p.pClip || !DeviceSamples(*p.pClip, samples) || samples.size() < 2)
            continue;
        // Where it starts and stops in the rendered span, in frames (negative: before it).
        const long long start
            = (static_cast<long long>(p.nStartMs) - static_cast<long long>(nFromMs)) * kMixRate / 1000;
        // With nFromMs 1000, a clip started at 1500 and stopped at 1600 covers frames 22050 up to
        // 26460.
        const long long stop = p.nStopMs == UINT64_MAX
            ? LLONG_MAX
            : (static_cast<long long>(p.nStopMs) - static_cast<long long>(nFromMs)) * kMixRate / 1000;
        const long long length = static_cast<long long>(samples.size() / 2);
        // A clip begun half a second before the span has start -22050, so frame 0 takes its frame
        // 22050. A loop of 44100 frames wraps position 50000 to 5900.
        for (long long f = std::max(0LL, start); f < static_cast<long long>(nFrames) && f < stop; ++f) {
            long long at = f - start;
            if (at >= length) {
                if (!p.bLoop)
                    break;
                at %= length;
            }
            for (int c = 0; c < 2; ++c) {
                // As the mixer adds a channel: the voice at its volume, the sum held to 16 bits.
                int& s = sum[2 * static_cast<size_t>(f) + c];
                // A full-scale sample enters as 32767 * 32 / 128 = 8191. Four such voices reach
                // 32764 and still fit; a fifth makes 40955, which is held to 32767 and counted.
                const int v = s + samples[2 * static_cast<size_t>(at) + c] * kMixVoiceVolume / 128;
                s = std::clamp(v, -32768, 32767);
                mix.nSummedClips += s != v;
            }
        }
    }
    mix.vSamples.resize(sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        mix.vSamples[i] = static_cast<int16_t>(sum[i]);
    // A fresh limiter starts at full gain, so a render depends neither on the live device nor on
    // earlier renders.
    Limiter limiter;
    limiter.Process(mix.vSamples.data(), nFrames);
    return mix;
}

} // namespace host
