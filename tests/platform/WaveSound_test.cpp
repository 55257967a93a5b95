/*
 * Tests a single CWaveSound: which files it loads, how many voices it plays at once, and when it
 * is unusable. The fixture supplies a recording backend, a clock under test control and a hidden
 * main window, which the sound object needs on construction. The last test takes the window and
 * then the audio device away, and has to leave the host-wide audio state fit for later tests.
 */
#include "host/base/time.h"
#include "host/media/audio.h"
#include "host/media_fixtures.h"
#include "host/temp_folder.h"
#include "platform/SoundApp.h"
#include "platform/WaveSound.h"
#include "platform/sound_app.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_media;

// TearDown destroys whatever m_app.hMain holds, so a test that changes the handle has to put the
// live one back.
class WaveSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        host::SetAudioBackend(host::AudioBackend::Recorder);
        host::EnableTestClock(true, 100);
        m_app.hMain = HiddenWindow();
        ASSERT_NE(m_app.hMain, nullptr);
        SetSoundApp(&m_app);
    }
    void TearDown() override
    {
        SetSoundApp(nullptr);
        host::SetAudioBackend(host::AudioBackend::Mixer);
        host::EnableTestClock(false);
        DestroyWindow(m_app.hMain);
    }
    testing_host::TempFolder m_dir;
    MainWindowApp m_app;
};

// The refused files each break one condition: a format tag other than 1 (even the extensible
// 0xFFFE), 24-bit samples, and a data chunk that is absent, empty or declares more bytes than the
// file has. An unknown chunk of odd length must be skipped together with its padding byte.
TEST_F(WaveSoundTest, LoadsPcmOnlyAndPlaysNineAtOnce)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    } cases[] = {
        { "pcm16", Wave(100), true },
        { "pcm8 stereo", Wave(100, 2, 8, 22050), true },
        { "fmt of 16 bytes, odd chunk first",
            Riff({ { "fmt ", Fmt(1, 1, 16, 8000) }, { "junk", Bytes(5, 1) }, { "data", Pcm(20) } }), true },
        { "extensible", Riff({ { "fmt ", Fmt(0xFFFE, 2, 16, 8000, 40) }, { "data", Pcm(20) } }), false },
        { "24 bits", Riff({ { "fmt ", Fmt(1, 1, 24, 8000) }, { "data", Pcm(20) } }), false },
        { "no data", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) } }), false },
        { "data past the end", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) }, { "data", Pcm(20), 1 << 20 } }), false },
        { "empty data", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) }, { "data", Bytes {} } }), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(m_dir / "t.wav", c.bytes));
        CWaveSound wave;
        ASSERT_TRUE(wave.IsUsable());
        EXPECT_EQ(wave.Load((m_dir / "t.wav").c_str()), c.ok);
        if (!c.ok) {
            // After a failed load there is nothing to play, so Play has to refuse as well.
            EXPECT_FALSE(wave.Play(0));
            continue;
        }
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(wave.Play(0)) << i;
        // Nine voices is the limit for one object; the tenth play fails and leaves the others
        // running.
        EXPECT_FALSE(wave.Play(0));
        EXPECT_EQ(host::PlayingVoiceCount(), 9);
        EXPECT_TRUE(wave.IsPlaying());
        host::AdvanceTestClock(100);
        EXPECT_FALSE(wave.IsPlaying());
        // Once the voices have run out, they can be used again.
        EXPECT_TRUE(wave.Play(0)); // from the start again
    }
    CWaveSound wave;
    EXPECT_FALSE(wave.Load((m_dir / "missing.wav").c_str()));
    EXPECT_FALSE(wave.Load(std::string(1100, 'a').c_str()));
}

TEST_F(WaveSoundTest, UnusableWithoutMainWindowOrDevice)
{
    SetSoundApp(nullptr); // no application: no main window
    CWaveSound noWindow;
    EXPECT_FALSE(noWindow.IsUsable());
    HWND gone = HiddenWindow();
    DestroyWindow(gone);
    // Gives the application the dead handle and keeps the live window in `gone`; the second swap
    // reverses this, so that TearDown destroys the right one.
    std::swap(gone, m_app.hMain);
    SetSoundApp(&m_app);
    CWaveSound deadWindow; // the device refuses a window that is gone
    EXPECT_FALSE(deadWindow.IsUsable());
    std::swap(gone, m_app.hMain);

    SetSoundApp(&m_app);
    // The Mixer backend opens a real SDL device, so a driver name that doesn't exist makes the
    // opening fail.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    CWaveSound noDevice;
    EXPECT_FALSE(noDevice.IsUsable());
    EXPECT_FALSE(noDevice.Load((m_dir / "t.wav").c_str()));
    // Switches to SDL's dummy driver and closes the audio, so that the next opening doesn't meet
    // the broken name.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::CloseAudio();
}

} // namespace
