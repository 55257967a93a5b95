/*
 * Checks the sound layer through raw voices, DirectSound buffers, PlaySound, the music library,
 * the music player and the sound object. Many tests use the recorder backend with a clock moved by
 * hand, so lengths are exact and starts, loops and stops can be compared as log lines. Others run
 * the real mixer on SDL's dummy driver, where voices end in real time and the tests have to poll.
 * Backend, clock and audio log are shared by the whole process, so the fixtures set them up before
 * a test runs.
 */
#include "host/base/hostlog.h"
#include "host/base/time.h"
#include "host/media/audio.h"
#include "host/media/dsound.h"
#include "host/media/musiclib.h"
#include "host/media/musicplayer.h"
#include "host/media/playsound.h"
#include "host/media/soundobject.h"
#include "host/media_fixtures.h"
#include "host/sys/module.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace testing_media;

// Builds the clip by way of the wave parser, so a parser failure shows up in the test that asked
// for the clip. The name is what the audio log prints after start, loop or stop.
host::PcmClipPtr Clip(DWORD ms, const char* name)
{
    auto clip = std::make_shared<host::PcmClip>();
    const Bytes wave = Wave(ms);
    EXPECT_TRUE(host::ParseWave(wave.data(), wave.size(), *clip));
    clip->strName = name;
    return clip;
}

// Runs on the recorder and the test clock.
class MediaRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetAudioBackend(host::AudioBackend::Recorder);
        host::EnableTestClock(true, 1000);
        // The log is read and dropped, so that lines left by an earlier test do not turn up in
        // this one's expected list.
        host::TakeAudioLog();
    }
    void TearDown() override
    {
        // Backend and clock outlive the fixture, so both go back for the tests that follow.
        host::SetAudioBackend(host::AudioBackend::Mixer);
        host::EnableTestClock(false);
    }
};

TEST_F(MediaRecorder, VoicesLastTheirClipOnTheClock)
{
    const int once = host::StartVoice(Clip(100, "once"), false);
    const int looped = host::StartVoice(Clip(100, "looped"), true);
    ASSERT_NE(once, 0);
    ASSERT_NE(looped, 0);
    EXPECT_EQ(host::PlayingVoiceCount(), 2);
    // The clip lasts 100 ms: at 99 it still plays, and at exactly 100 it has ended.
    host::AdvanceTestClock(99);
    EXPECT_TRUE(host::VoicePlaying(once));
    host::AdvanceTestClock(1);
    EXPECT_FALSE(host::VoicePlaying(once));
    host::AdvanceTestClock(10000);
    EXPECT_TRUE(host::VoicePlaying(looped));
    host::StopVoice(looped);
    host::StopVoice(once); // ended already: not logged again
    EXPECT_FALSE(host::VoicePlaying(looped));
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    // A clip that runs out by itself writes no line; only the stop of a voice still playing does.
    EXPECT_EQ(host::TakeAudioLog(), (std::vector<std::string> { "start once", "loop looped", "stop looped" }));
}

// A mono tone at the mixer's rate, its peak the given part of full scale.
host::PcmClipPtr Tone(double level, int ms, double hz = 440)
{
    auto clip = std::make_shared<host::PcmClip>();
    clip->nChannels = 1;
    clip->nSamplesPerSec = host::kMixRate;
    clip->wBitsPerSample = 16;
    clip->strName = "tone";
    // Multiplying before dividing keeps lengths under a second: 200 / 1000 alone would be 0 in
    // integers.
    const int n = host::kMixRate * ms / 1000;
    for (int i = 0; i < n; ++i) {
        const int16_t v
            = static_cast<int16_t>(std::lround(level * 32767 * std::sin(2 * M_PI * hz * i / host::kMixRate)));
        // Sixteen-bit PCM is stored low byte first. The masks work for negative samples too: -2
        // gives 0xFE, then 0xFF.
        clip->vData.push_back(static_cast<BYTE>(v & 0xFF));
        clip->vData.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
    return clip;
}

// The largest magnitude, taken as an int because that of -32768 does not fit in 16 bits. No
// samples give 0.
int Peak(const std::vector<int16_t>& v)
{
    int peak = 0;
    for (int16_t s : v)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// One voice plays at its own level; voices that add up past full scale are held under the
// ceiling, with room where they add for four at full scale.
TEST_F(MediaRecorder, TheMixKeepsOneVoiceAsItIsAndHoldsManyUnderTheCeiling)
{
    // Taken before the voice starts, so the rendered window begins with its first sample.
    const uint64_t t0 = host::NowMs();
    ASSERT_NE(host::StartVoice(Tone(0.5, 200), false), 0);
    host::RecordedMix one = host::RenderRecordedMix(t0, 200);
    EXPECT_EQ(one.nSummedClips, 0);
    // Half of 32767 is about 16384. The margin of 8 leaves room for rounding and for samples that
    // fall just beside the top of the sine.
    EXPECT_NEAR(Peak(one.vSamples), 16384, 8);

    struct Case {
        int voices;
        double level;
        bool summedClips;
    };
    // The tones of a case are identical and start at the same moment, so their peaks add up: four
    // reach 3.96 times full scale and must fit the sum unclipped, eight reach 7.92 and must be
    // clipped in it.
    for (const Case& c : { Case { 4, 0.99, false }, Case { 8, 0.99, true } }) {
        // The test does not move the clock between cases, so voices kept from the case before
        // would sound in the same window. Choosing the recorder again has to leave none of them.
        host::SetAudioBackend(host::AudioBackend::Recorder);
        const uint64_t t = host::NowMs();
        for (int i = 0; i < c.voices; ++i)
            ASSERT_NE(host::StartVoice(Tone(c.level, 300), false), 0);
        const host::RecordedMix mix = host::RenderRecordedMix(t, 300);
        EXPECT_EQ(mix.nSummedClips > 0, c.summedClips) << c.voices;
        EXPECT_LE(Peak(mix.vSamples), host::kMixCeiling) << c.voices;
        // The lower bound catches a mix that stays under the ceiling only by turning everything
        // down too far.
        EXPECT_GT(Peak(mix.vSamples), host::kMixCeiling * 9 / 10) << c.voices;
    }

    // A voice stopped early leaves the mix there; a looped one goes on.
    host::SetAudioBackend(host::AudioBackend::Recorder);
    // The looped tone sounds from t to t + 300 and the other from t to t + 100. The window from t
    // + 150 to t + 250 therefore holds one tone at half scale, and the one from t + 300 holds
    // silence. The looped clip is 44 whole cycles long (440 Hz for 100 ms), so its repeats join
    // without a jump.
    const uint64_t t = host::NowMs();
    const int looped = host::StartVoice(Tone(0.5, 100), true);
    const int stopped = host::StartVoice(Tone(0.5, 1000, 880), false);
    host::AdvanceTestClock(100);
    host::StopVoice(stopped);
    host::AdvanceTestClock(200);
    host::StopVoice(looped);
    const host::RecordedMix tail = host::RenderRecordedMix(t + 150, 100);
    EXPECT_NEAR(Peak(tail.vSamples), 16384, 8);
    EXPECT_EQ(Peak(host::RenderRecordedMix(t + 300, 100).vSamples), 0);
}

TEST_F(MediaRecorder, DirectSoundBuffersAndDuplicatesAreVoices)
{
    LPDIRECTSOUND ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    HWND window = HiddenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ds->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);
    DestroyWindow(window);
    // The handle is not null but its window is gone, so the call has to look the window up rather
    // than test for null.
    EXPECT_EQ(ds->SetCooperativeLevel(window, DSSCL_NORMAL), DSERR_INVALIDPARAM);

    // The first two rows are accepted. The next five each spoil one part of the format: a tag
    // other than PCM's 1 (twice), 24 bits, six channels, a rate of 50. The last has a good format
    // and only 2 bytes, which is reported as a bad parameter instead.
    struct FormatCase {
        WORD tag, channels, bits;
        DWORD rate, bytes;
        HRESULT expected;
    } formats[] = {
        { 1, 1, 16, 8000, 1600, DS_OK },
        { 1, 2, 8, 44100, 1600, DS_OK },
        { 2, 1, 16, 8000, 1600, DSERR_BADFORMAT },
        { 0xFFFE, 2, 16, 8000, 1600, DSERR_BADFORMAT },
        { 1, 1, 24, 8000, 1600, DSERR_BADFORMAT },
        { 1, 6, 16, 8000, 1600, DSERR_BADFORMAT },
        { 1, 1, 16, 50, 1600, DSERR_BADFORMAT },
        { 1, 1, 16, 8000, 2, DSERR_INVALIDPARAM },
    };
    for (const FormatCase& f : formats) {
        // Block alignment and bytes per second stay zero, so the accepted rows also show that a
        // buffer can be made without them.
        WAVEFORMATEX wfx {};
        wfx.wFormatTag = f.tag;
        wfx.nChannels = f.channels;
        wfx.wBitsPerSample = f.bits;
        wfx.nSamplesPerSec = f.rate;
        DSBUFFERDESC desc { sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, f.bytes, 0, &wfx };
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), f.expected) << f.tag << " " << f.bits;
        EXPECT_EQ(buffer != nullptr, f.expected == DS_OK);
        if (buffer)
            buffer->Release();
    }

    // 100 ms of 16-bit mono at 8000 Hz.
    WAVEFORMATEX wfx { 1, 1, 8000, 16000, 2, 16, 0 };
    // 1600 bytes at 16000 bytes a second last 100 ms, which is how far the clock is moved below to
    // end the buffer's voice.
    DSBUFFERDESC desc { sizeof(DSBUFFERDESC), 0xE0, 1600, 0, &wfx };
    LPDIRECTSOUNDBUFFER buffer = nullptr, dup = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 1600u);
    EXPECT_EQ(n2, 0u);
    // From offset 1000 there are 1600 - 1000 = 600 bytes to the end; the other 400 come through
    // the second pointer.
    EXPECT_EQ(buffer->Lock(1000, 1000, &p1, &n1, &p2, &n2, 0), DS_OK); // wraps to the start
    EXPECT_EQ(n1, 600u);
    EXPECT_EQ(n2, 400u);
    // Offset 1600 is one past the last byte, so even a single byte is refused there.
    EXPECT_EQ(buffer->Lock(1600, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    buffer->Unlock(p1, n1, p2, n2);
    ASSERT_EQ(ds->DuplicateSoundBuffer(buffer, &dup), DS_OK);

    // Starts at 1 so that the 0 read below must have been written by the call.
    DWORD status = 1;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    buffer->Play(0, 0, 0);
    buffer->Play(0, 0, 0); // playing already: no second voice
    dup->Play(0, 0, DSBPLAY_LOOPING);
    // One voice for the buffer, though it was played twice, and one for the duplicate, which plays
    // and loops independently of the buffer it was made from.
    EXPECT_EQ(host::PlayingVoiceCount(), 2);
    dup->GetStatus(&status);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    host::AdvanceTestClock(100);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(host::PlayingVoiceCount(), 1);
    dup->Release(); // a released buffer stops
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    buffer->Release();
    ds->Release();
}

TEST_F(MediaRecorder, PlaySoundPlaysOneResourceAtATime)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string lib = dir / "sounds.dll";
    // Resource 103 has the format tag 0xFFFE and is there to be refused; 101 and 102 are ordinary
    // waves.
    ASSERT_TRUE(WriteFile(lib,
        ResourceImage({ { 101, Wave(500) }, { 102, Wave(200) },
            { 103, Riff({ { "fmt ", Fmt(0xFFFE, 2, 16, 8000, 40) }, { "data", Pcm(10) } }) } })));
    HMODULE h = LoadLibrary(lib.c_str());
    ASSERT_NE(h, nullptr);

    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(101), h, SND_RESOURCE | SND_ASYNC));
    EXPECT_EQ(host::PlayingVoiceCount(), 1);
    // The clock has not moved, so 101 would still be sounding; starting 102 has to stop it first,
    // as the order of the log lines confirms.
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(102), h, SND_RESOURCE | SND_ASYNC));
    EXPECT_EQ(host::PlayingVoiceCount(), 1);
    EXPECT_TRUE(PlaySound(nullptr, h, SND_PURGE));
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    // An unsupported format, an id the library does not hold and a file name instead of a resource
    // each return false, and none of them leaves a line in the log.
    EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(103), h, SND_RESOURCE | SND_ASYNC));
    EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(999), h, SND_RESOURCE | SND_ASYNC));
    EXPECT_FALSE(PlaySound("C:\\a.wav", nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_EQ(host::TakeAudioLog(),
        (std::vector<std::string> {
            "start resource 101", "stop resource 101", "start resource 102", "stop resource 102" }));
    FreeLibrary(h);
}

TEST_F(MediaRecorder, MusicLibraryPlaysFilesUntilClosed)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(WriteFile(dir / "a.wav", Wave(300)));
    ASSERT_TRUE(WriteFile(dir / "b.mp3", SilentMp3(4)));
    // The test writes no file of this name; registering is what lets LoadLibrary find the module,
    // so it has to come first.
    host::RegisterMediaModules();
    HMODULE h = LoadLibrary("ZKMPDll.dll");
    ASSERT_NE(h, nullptr);
    // These are the names a program binds to at run time. The calls further down go straight to
    // the host's functions, so the exports are checked separately here.
    for (const char* name :
        { "ZKMPInit", "ZKMPIsValid", "ZKMPPlayFile", "ZKMPStopPlayName", "ZKMPStopPlayID", "ZKMPCloseAll",
            "ZKMPDeleteMusic", "ZKMPSetVolume", "ZKMPSetMute", "ZKMPGetMute", "ZKMPSetVolumeF", "ZKMPSetVolumeD" })
        EXPECT_NE(GetProcAddress(h, name), nullptr) << name;
    EXPECT_TRUE(host::ZKMPInit());
    EXPECT_TRUE(host::ZKMPIsValid());
    // The second argument is 1 to repeat and 0 to play once. A result of 0 means nothing was
    // started, as for the missing file.
    EXPECT_NE(host::ZKMPPlayFile((dir / "a.wav").c_str(), 1), 0);
    EXPECT_NE(host::ZKMPPlayFile((dir / "b.mp3").c_str(), 0), 0);
    EXPECT_EQ(host::ZKMPPlayFile((dir / "missing.mp3").c_str(), 0), 0);
    host::AdvanceTestClock(host::kRecordedFileMs);
    EXPECT_EQ(host::PlayingVoiceCount(), 1); // the repeating one
    host::ZKMPCloseAll();
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    FreeLibrary(h);
}

TEST(MediaMusicRecord, DecodesThePlayerRecord)
{
    // Four bytes of owner, lowest first, so 78 56 34 12 reads as 0x12345678; then the path with
    // its closing null.
    const BYTE play[] = { 0x78, 0x56, 0x34, 0x12, 'C', ':', '\\', 'a', '.', 'm', 'p', '3', 0 };
    host::MusicRecord r;
    // The lowest bit of the flag word says that a path follows. It comes back as bHasPath and not
    // in dwFlags, which is left with the loop flag alone.
    ASSERT_TRUE(host::DecodeMusicRecord(0x00010001, play, sizeof play, r)); // loop, option on
    EXPECT_EQ(r.dwOwner, 0x12345678u);
    EXPECT_TRUE(r.bHasPath);
    EXPECT_EQ(r.strPath, "C:\\a.mp3");
    EXPECT_EQ(r.dwFlags, host::kMusicLoop);

    const BYTE stop[] = { 0x78, 0x56, 0x34, 0x12 };
    // The record object still holds the path from the decode above, so decoding must also reset
    // what the new record lacks.
    ASSERT_TRUE(host::DecodeMusicRecord(0x00100000, stop, sizeof stop, r)); // option off, no path
    EXPECT_FALSE(r.bHasPath);
    EXPECT_EQ(r.dwFlags, host::kMusicOptionOff);

    // Three bytes are too few for the owner, which every record needs.
    EXPECT_FALSE(host::DecodeMusicRecord(0, stop, 3, r));
    EXPECT_FALSE(host::DecodeMusicRecord(1, stop, 4, r)); // a path flag with no path
    EXPECT_FALSE(host::DecodeMusicRecord(1, play, sizeof play - 1, r)); // no terminator
    EXPECT_FALSE(host::DecodeMusicRecord(0, nullptr, 4, r));
}

TEST_F(MediaRecorder, MusicPlayerPlaysAndStopsPerOwner)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(WriteFile(dir / "a.wav", Wave(300)));
    host::MusicRecord r;
    r.bHasPath = true;
    r.strPath = dir / "a.wav";
    r.dwOwner = 7;
    r.dwFlags = host::kMusicLoop;
    EXPECT_TRUE(host::PlayMusicRecord(r));
    r.dwFlags = 0;
    EXPECT_TRUE(host::PlayMusicRecord(r)); // overlaps the first
    r.dwOwner = 8;
    EXPECT_TRUE(host::PlayMusicRecord(r));
    EXPECT_EQ(host::PlayingVoiceCount(), 3);
    // A record without a path stops its owner's music: both voices of owner 7 end, looping or not,
    // and the one of owner 8 plays on.
    host::MusicRecord stop;
    stop.dwOwner = 7;
    EXPECT_TRUE(host::PlayMusicRecord(stop));
    EXPECT_EQ(host::PlayingVoiceCount(), 1);
    host::StopAllMusic();
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
}

// A burst of files for one owner keeps its newest few and the owner's repeating one.
TEST_F(MediaRecorder, AMusicPlayerBurstKeepsAFewVoicesPerOwner)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(WriteFile(dir / "loop.wav", Wave(300)));
    ASSERT_TRUE(WriteFile(dir / "b.wav", Wave(300)));
    host::MusicRecord r;
    r.bHasPath = true;
    r.dwOwner = 7;
    r.strPath = dir / "loop.wav";
    r.dwFlags = host::kMusicLoop;
    ASSERT_TRUE(host::PlayMusicRecord(r));
    r.strPath = dir / "b.wav";
    r.dwFlags = 0;
    // With the looping file this makes 21 starts. The clock stands still, so no voice ends by
    // itself and each one over the limit must have been stopped: a limit of 4, say, would mean 17
    // stop lines.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(host::PlayMusicRecord(r));
    EXPECT_EQ(host::PlayingVoiceCount(), static_cast<int>(host::kMusicVoicesPerOwner));
    int stopped = 0;
    for (const std::string& line : host::TakeAudioLog()) {
        EXPECT_EQ(std::string::npos, line.find("stop " + (dir / "loop.wav"))) << "the repeating one plays on";
        // Searching backwards from position 0 matches only at the start of a line, so a path
        // containing the same text is not counted.
        stopped += line.rfind("stop ", 0) == 0;
    }
    EXPECT_EQ(21 - static_cast<int>(host::kMusicVoicesPerOwner), stopped);
    host::StopAllMusic();
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
}

TEST(MediaSoundObject, BuiltInLibraryMakesASilentObjectFromAnyFolder)
{
    host::RegisterMediaModules();
    // The test creates no such folder, so the library has to be found by its file name, whatever
    // path stands before it.
    HMODULE h = LoadLibrary("D:\\Platform\\ZKSound\\ZKSound.dll");
    ASSERT_NE(h, nullptr);
    auto create = reinterpret_cast<PFN_CREATESOUNDOBJECT>(GetProcAddress(h, "CreateSoundObject"));
    ASSERT_NE(create, nullptr);
    ISoundObject* object = create("TAVK", 0x1000000, nullptr);
    ASSERT_NE(object, nullptr);
    // The object plays nothing but must still accept its calls. It reports the message as not
    // handled, so the caller goes on with it.
    object->SetOption(4, 0x102, 0);
    BYTE record[3] = { 1, 2, 3 };
    object->OnRecord(record, 3);
    EXPECT_FALSE(object->PreTranslateMessage(nullptr));
    object->Release();
    FreeLibrary(h);

    // While hidden, the module fails to load as if it were not installed. The setting outlasts
    // this test, so it is undone at the end.
    host::HideBuiltinModule("ZKSound.dll", true);
    EXPECT_EQ(LoadLibrary("ZKSound.dll"), nullptr);
    host::HideBuiltinModule("ZKSound.dll", false);
}

// The real mixer on SDL's dummy driver, which consumes samples in real time.
class MediaMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads this variable when its audio starts, so it is set before anything can open the
        // device.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        host::SetAudioBackend(host::AudioBackend::Mixer);
        host::TakeAudioLog();
    }
    void TearDown() override { host::CloseAudio(); }

    // Looks every 10 ms, up to 500 times, so a voice that never ends fails the test after about
    // five seconds instead of hanging it.
    static bool WaitUntilSilent(int voice)
    {
        for (int i = 0; i < 500 && host::VoicePlaying(voice); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !host::VoicePlaying(voice);
    }
};

TEST_F(MediaMixer, DummyDevicePlaysToTheEnd)
{
    ASSERT_TRUE(host::AudioAvailable());
    // Half a second is long enough for the voice to be still playing when it is checked right
    // after the start.
    const int voice = host::StartVoice(Clip(500, "short"), false);
    ASSERT_NE(voice, 0);
    EXPECT_TRUE(host::VoicePlaying(voice)); // returned before the sound ended
    EXPECT_TRUE(WaitUntilSilent(voice));
    EXPECT_EQ(host::PlayingVoiceCount(), 0);

    const int looped = host::StartVoice(Clip(20, "looped"), true);
    // Five times the clip's 20 ms, so a voice that did not loop would have ended by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(host::VoicePlaying(looped));
    host::StopVoice(looped);
    EXPECT_FALSE(host::VoicePlaying(looped));
    EXPECT_EQ(host::TakeAudioLog(), (std::vector<std::string> { "start short", "loop looped", "stop looped" }));
}

TEST_F(MediaMixer, ManyVoicesGrowTheChannels)
{
    // Looped, so that none ends on the device's real clock before all forty are counted.
    std::vector<int> voices;
    for (int i = 0; i < 40; ++i)
        voices.push_back(host::StartVoice(Clip(200, "v"), true));
    // An id of 0 is a refused start, so this shows that all forty found a channel.
    for (int v : voices)
        EXPECT_NE(v, 0);
    EXPECT_EQ(host::PlayingVoiceCount(), 40);
    for (int v : voices)
        host::StopVoice(v);
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
}

// Lines may be logged from a decoding thread while the test thread counts them, so both sides take
// this lock.
std::mutex s_logLock;
std::vector<std::string> s_vLogLines;
void KeepLine(const char* line)
{
    std::lock_guard<std::mutex> guard(s_logLock);
    s_vLogLines.push_back(line);
}
// Counts the lines that contain both texts, in any order. Lines are kept from one test to the
// next, so a test has to look for text that no earlier one could have caused.
int LinesWith(const std::string& a, const std::string& b)
{
    std::lock_guard<std::mutex> guard(s_logLock);
    int n = 0;
    for (const std::string& line : s_vLogLines)
        n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    return n;
}

TEST_F(MediaMixer, Mp3FilesDecodeOffTheCallersThread)
{
    host::LogHook old = host::GetLogHook();
    host::SetLogHook(&KeepLine);
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(WriteFile(dir / "s.mp3", SilentMp3(8)));
    // An MP3 frame begins with a byte of 0xFF, which a run of 0x55 never contains, so there is
    // nothing to decode.
    ASSERT_TRUE(WriteFile(dir / "bad.mp3", Bytes(100, 0x55)));
    const int voice = host::StartFileVoice(dir / "s.mp3", false);
    ASSERT_NE(voice, 0);
    // The id is not checked, because decoding happens on another thread: a bad file shows itself
    // by a voice that ends and by one log line. A missing file, below, is refused at once with 0.
    const int bad = host::StartFileVoice(dir / "bad.mp3", false);
    EXPECT_TRUE(WaitUntilSilent(voice));
    EXPECT_TRUE(WaitUntilSilent(bad));
    EXPECT_EQ(host::StartFileVoice(dir / "none.mp3", false), 0);
    host::SetLogHook(old);
    EXPECT_EQ(LinesWith("s.mp3", "not decoded"), 0);
    EXPECT_EQ(LinesWith("bad.mp3", "not decoded"), 1);
}

class MediaMixerConcurrency : public MediaMixer { };

// The player's thread and the user-interface thread share the device.
TEST_F(MediaMixerConcurrency, VoicesFromSeveralThreads)
{
    host::PcmClipPtr clip = Clip(30, "c");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([clip] {
            for (int i = 0; i < 25; ++i) {
                // Rounds 0, 5, 10, 15 and 20 loop, and even rounds are stopped again. Rounds 5 and
                // 15 are left looping, which makes two a thread and eight in all.
                const int v = host::StartVoice(clip, i % 5 == 0);
                host::VoicePlaying(v);
                if (i % 2 == 0)
                    host::StopVoice(v);
                host::PlayingVoiceCount();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 500 && host::PlayingVoiceCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The looping ones never end by themselves.
        if (i == 20)
            host::CloseAudio();
    }
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
}

TEST(MediaNoAudio, CallsReturnAndPlayNothing)
{
    host::LogHook old = host::GetLogHook();
    host::SetLogHook(&KeepLine);
    const char* before = getenv("SDL_AUDIODRIVER");
    // The value is copied because setenv may replace the storage that getenv pointed to; the
    // pointer itself is used later only to tell whether the variable was set.
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    host::TakeAudioLog();

    // Asking whether audio is off does not try the device.
    EXPECT_FALSE(host::AudioOff());
    EXPECT_EQ(LinesWith("no sound device: sound is off", ""), 0);
    // This call does try the device. Its failure is remembered, so AudioOff answers true from here
    // on.
    EXPECT_FALSE(host::AudioAvailable());
    EXPECT_TRUE(host::AudioOff());
    EXPECT_EQ(host::StartVoice(Clip(100, "x"), false), 0);
    LPDIRECTSOUND ds = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    testing_host::TempFolder dir;
    ASSERT_TRUE(WriteFile(dir / "a.wav", Wave(100)));
    EXPECT_EQ(host::StartFileVoice(dir / "a.wav", false), 0);
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    EXPECT_TRUE(host::TakeAudioLog().empty());
    // Several sounds were asked for after the failure, yet the message appears once and not for
    // each of them.
    EXPECT_EQ(LinesWith("no sound device: sound is off", ""), 1);

    host::SetLogHook(old);
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    // Closing forgets the failure. The driver variable is put back before it, so that a later
    // attempt uses the restored setting.
    host::CloseAudio();
    EXPECT_FALSE(host::AudioOff()); // the next sound tries again
}

} // namespace
