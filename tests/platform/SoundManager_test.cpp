/*
 * Drives CSoundManager with a recording audio backend and a clock that the tests advance, so
 * nothing depends on a sound device or on real time. The fixture writes the wave files and
 * supplies a hidden main window through the sound application. The tests compare two numbers: the
 * wave objects the manager keeps and the voices that are playing. These differ, because a finished
 * sound stays in the manager until a later PlayWave sweeps it out.
 */
#include "host/base/time.h"
#include "host/media/audio.h"
#include "host/media_fixtures.h"
#include "host/sys/module.h"
#include "host/temp_folder.h"
#include "platform/SoundApp.h"
#include "platform/SoundManager.h"
#include "platform/sound_app.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_media;

// Sets up host-wide state, namely the sound application, the audio backend and the clock, and puts
// it back in TearDown so that other tests are not affected.
class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        host::SetAudioBackend(host::AudioBackend::Recorder);
        host::EnableTestClock(true, 5000);
        // Discards entries left by earlier tests, since one test compares the complete log.
        host::TakeAudioLog();
        // The handle is held twice: tests replace m_app.hMain, while m_hWindow still names the
        // window to destroy.
        m_hWindow = m_app.hMain = HiddenWindow();
        ASSERT_NE(m_hWindow, nullptr);
        SetSoundApp(&m_app);
        ASSERT_TRUE(WriteFile(m_dir / "ding.wav", Wave(200)));
        ASSERT_TRUE(WriteFile(m_dir / "dong.wav", Wave(100, 2, 8, 11025)));
        // A well-formed file with format tag 3, floating-point samples, which can be read but is
        // not PCM.
        ASSERT_TRUE(WriteFile(m_dir / "float.wav", Riff({ { "fmt ", Fmt(3, 1, 32, 8000) }, { "data", Pcm(10) } })));
    }
    void TearDown() override
    {
        SetSoundApp(nullptr);
        host::SetAudioBackend(host::AudioBackend::Mixer);
        host::EnableTestClock(false);
        DestroyWindow(m_hWindow);
    }

    testing_host::TempFolder m_dir;
    MainWindowApp m_app;
    HWND m_hWindow = nullptr;
};

// Ten plays of one path share one object with nine voices; the tenth play is dropped.
TEST_F(SoundManagerTest, OneFileOverlapsNineTimesAndIsSweptOnceSilent)
{
    CSoundManager sounds;
    const std::string ding = m_dir / "ding.wav";
    for (int i = 0; i < 10; ++i)
        sounds.PlayWave(ding.c_str(), 0);
    EXPECT_EQ(sounds.GetWaveCount(), 1);
    EXPECT_EQ(host::PlayingVoiceCount(), 9);

    // The same file under another case is the same sound; all nine play, so it is dropped.
    std::string upper = ding;
    // "ding.wav" is 8 characters long, so just the file name changes its case and the folder stays
    // as it is.
    upper.replace(upper.size() - 8, 8, "DING.WAV");
    sounds.PlayWave(upper.c_str(), 0);
    EXPECT_EQ(host::PlayingVoiceCount(), 9);

    host::AdvanceTestClock(200);
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    EXPECT_EQ(sounds.GetWaveCount(), 1); // kept until the next play looks
    // The play of another file sweeps the silent object out, so the count is 1 and not 2.
    sounds.PlayWave((m_dir / "dong.wav").c_str(), 0);
    ASSERT_EQ(sounds.GetWaveCount(), 1);
    EXPECT_STREQ(sounds.GetWave(0)->GetPath(), (m_dir / "dong.wav").c_str());
    EXPECT_EQ(host::PlayingVoiceCount(), 1);
}

TEST_F(SoundManagerTest, LoopingPlayKeepsItsObject)
{
    CSoundManager sounds;
    sounds.PlayWave((m_dir / "ding.wav").c_str(), DSBPLAY_LOOPING);
    // Far beyond the 200 of the file, yet the looping voice still plays, and the sweep in the next
    // play has to spare it.
    host::AdvanceTestClock(10000);
    sounds.PlayWave((m_dir / "dong.wav").c_str(), 0);
    EXPECT_EQ(sounds.GetWaveCount(), 2);
    EXPECT_EQ(host::PlayingVoiceCount(), 2);
}

TEST_F(SoundManagerTest, WhatCannotPlayIsNotKept)
{
    CSoundManager sounds;
    sounds.PlayWave((m_dir / "float.wav").c_str(), 0);
    sounds.PlayWave((m_dir / "missing.wav").c_str(), 0);
    EXPECT_EQ(sounds.GetWaveCount(), 0);

    sounds.PlayWave((m_dir / "ding.wav").c_str(), 0);
    ASSERT_EQ(sounds.GetWaveCount(), 1);
    // Makes a handle value that was valid once and no longer names a window.
    HWND gone = HiddenWindow();
    DestroyWindow(gone);
    m_app.hMain = gone; // the main window went away: the kept object goes too
    sounds.PlayWave((m_dir / "ding.wav").c_str(), 0);
    EXPECT_EQ(sounds.GetWaveCount(), 0);
    m_app.hMain = nullptr;
    sounds.PlayWave((m_dir / "dong.wav").c_str(), 0);
    EXPECT_EQ(sounds.GetWaveCount(), 0);

    // With a valid window again, the switched-off sound is the one reason left for nothing to
    // play.
    m_app.hMain = m_hWindow;
    sounds.SetSoundOn(FALSE);
    sounds.PlayWave((m_dir / "ding.wav").c_str(), 0);
    sounds.PlayResourceSound(1);
    EXPECT_EQ(sounds.GetWaveCount(), 0);
    EXPECT_EQ(host::PlayingVoiceCount(), 0); // the deleted object's play stopped with it
}

TEST_F(SoundManagerTest, SecondResourceSoundPurgesTheFirst)
{
    const std::string lib = m_dir / "TAVK_Res.dll";
    ASSERT_TRUE(WriteFile(lib, ResourceImage({ { 7, Wave(300) }, { 8, Wave(300) } })));
    HMODULE h = LoadLibrary(lib.c_str());
    ASSERT_NE(h, nullptr);
    // The resource handle is global. It is put back before FreeLibrary, so it doesn't name an
    // unloaded module.
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(h);
    CSoundManager sounds;
    sounds.PlayResourceSound(7);
    sounds.PlayResourceSound(8);
    EXPECT_EQ(host::PlayingVoiceCount(), 1);
    // The order matters: the first sound is stopped before the second one starts.
    EXPECT_EQ(
        host::TakeAudioLog(), (std::vector<std::string> { "start resource 7", "stop resource 7", "start resource 8" }));
    host::AdvanceTestClock(300);
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    AfxSetResourceHandle(old);
    FreeLibrary(h);
}

TEST_F(SoundManagerTest, MusicGoesThroughTheMusicLibrary)
{
    CSoundManager sounds;
    sounds.PlayMusic((m_dir / "ding.wav").c_str(), 1);
    sounds.PlayMusic((m_dir / "dong.wav").c_str(), 0);
    // The second piece does not replace the first: both play until StopMusic silences them
    // together.
    EXPECT_EQ(host::PlayingVoiceCount(), 2);
    sounds.StopMusic();
    EXPECT_EQ(host::PlayingVoiceCount(), 0);

    // Without the library music is silent.
    host::HideBuiltinModule("ZKMPDll.dll", true);
    // A new manager is needed, because the first one has already played through the library.
    CSoundManager silent;
    silent.PlayMusic((m_dir / "ding.wav").c_str(), 0);
    silent.StopMusic();
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    host::HideBuiltinModule("ZKMPDll.dll", false);
}

} // namespace
