/*
 * Checks the record a music request is packed into, then plays through CMusicClient, which starts
 * the built-in player when no "ZKMusic" window exists and finds that window again on later calls.
 * One test uses a recorder that logs requests, another the real mixer on a silent driver. The
 * player's window, the audio backend and the log hook outlive a test, so each test closes or
 * restores what it used; the last one relies on no player being left.
 */
#include "host/base/handle.h"
#include "host/base/hostlog.h"
#include "host/media/audio.h"
#include "host/media_fixtures.h"
#include "host/sys/program.h"
#include "host/temp_folder.h"
#include "host/user/message.h"
#include "host/user/window.h"
#include "platform/MusicClient.h"
#include "platform/SoundApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace testing_media;

TEST(MusicClient, RecordBytesForPlayLoopAndStop)
{
    HWND owner = static_cast<HWND>(host::HandleFromNumber(0x00012345));
    ULONG_PTR data = 0;
    std::vector<BYTE> bytes;

    BuildMusicRecord("C:\\s\\a.mp3", FALSE, TRUE, owner, data, bytes);
    // Bit 0 says that a path follows. Further down, bit 16 appears when the second argument is
    // TRUE and bit 20 when the third is FALSE, so TRUE with FALSE gives 0x00110001.
    EXPECT_EQ(data, 0x00000001u);
    EXPECT_EQ(bytes, (Bytes { 0x45, 0x23, 0x01, 0x00, 'C', ':', '\\', 's', '\\', 'a', '.', 'm', 'p', '3', 0 }));
    // Four bytes of owner handle, low byte first, then the path and its zero: 4 + 10 + 1 = 15
    // bytes.
    EXPECT_EQ(bytes.size(), std::strlen("C:\\s\\a.mp3") + 5);

    BuildMusicRecord("b.wav", TRUE, TRUE, owner, data, bytes);
    EXPECT_EQ(data, 0x00010001u);
    BuildMusicRecord("b.wav", TRUE, FALSE, owner, data, bytes);
    EXPECT_EQ(data, 0x00110001u);

    BuildMusicRecord(nullptr, FALSE, FALSE, owner, data, bytes);
    EXPECT_EQ(data, 0x00100000u);
    // Without a path the record is the owner alone, with no terminator. An empty path is treated
    // like null.
    EXPECT_EQ(bytes, (Bytes { 0x45, 0x23, 0x01, 0x00 }));
    BuildMusicRecord("", TRUE, TRUE, nullptr, data, bytes);
    EXPECT_EQ(data, 0x00010000u); // bit 0 of the low word clear: no path
    EXPECT_EQ(bytes, (Bytes { 0, 0, 0, 0 }));
}

class NoSoundObjectApp : public ISoundApp {
public:
    HWND GetMainWindow() override { return static_cast<HWND>(host::HandleFromNumber(0x777)); }
    BOOL HasSoundObject() override { return FALSE; }
};

// The built-in player started on demand, on the recorder.
TEST(MusicClient, StartsThePlayerAndPlaysAtOnce)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(WriteFile(dir / "a.wav", Wave(200)));
    host::SetAudioBackend(host::AudioBackend::Recorder);
    // Taking the log empties it, so entries from earlier tests do not reach the comparisons below.
    host::TakeAudioLog();
    NoSoundObjectApp app;
    SetSoundApp(&app);

    CMusicClient client;
    const std::string path = dir / "a.wav";
    client.Play(path.c_str(), TRUE, TRUE, nullptr);
    HWND player = FindWindow(nullptr, "ZKMusic");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(host::TakeAudioLog(), (std::vector<std::string> { "loop " + path }));
    client.Play(path.c_str(), FALSE, TRUE, nullptr);
    EXPECT_EQ(host::TakeAudioLog(), (std::vector<std::string> { "start " + path }));
    // The second sound joins the loop instead of replacing it; the null path that follows stops
    // both.
    EXPECT_EQ(host::PlayingVoiceCount(), 2);
    client.Play(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    EXPECT_EQ(FindWindow(nullptr, "ZKMusic"), player); // found again, not started twice

    SendMessage(player, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(player));
    SetSoundApp(nullptr);
    host::SetAudioBackend(host::AudioBackend::Mixer);
}

std::mutex s_lock;
int s_nDecodeFailures = 0;
void CountDecodeFailures(const char* line)
{
    // The hook may be called from a thread other than the test's, hence the lock around the
    // counter.
    std::lock_guard<std::mutex> guard(s_lock);
    s_nDecodeFailures += std::strstr(line, "not decoded") != nullptr;
}

// Every table sound effect takes this path: an MP3 through SDL2_mixer, here on the dummy driver.
TEST(MusicClient, Mp3PlaysThroughTheMixerWithoutBlocking)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(WriteFile(dir / "tile.mp3", SilentMp3(8)));
    // Has to be set before SDL opens its audio, which picks the driver then; "dummy" needs no
    // sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    host::LogHook old = host::GetLogHook();
    host::SetLogHook(&CountDecodeFailures);

    CMusicClient client;
    client.Play((dir / "tile.mp3").c_str(), FALSE, TRUE, nullptr);
    EXPECT_EQ(host::PlayingVoiceCount(), 1); // returned while it decodes or plays
    // Waits up to 500 times 10 ms, about 5 seconds, and stops as soon as the voice ends.
    for (int i = 0; i < 500 && host::PlayingVoiceCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    host::SetLogHook(old);
    // A voice could also end because its file failed to decode, so the count of zero above is not
    // enough by itself.
    EXPECT_EQ(s_nDecodeFailures, 0);

    HWND player = FindWindow(nullptr, "ZKMusic");
    SendMessage(player, WM_CLOSE, 0, 0);
    host::CloseAudio();
}

TEST(MusicClient, MissingPlayerIsSilent)
{
    // The setting lasts beyond this test, so it is undone at the end; the check before that is an
    // EXPECT, which carries on after a failure.
    host::HideBuiltinProgram("ZKMusic.exe", true);
    CMusicClient client;
    client.Play("C:\\a.wav", FALSE, TRUE, nullptr);
    EXPECT_EQ(FindWindow(nullptr, "ZKMusic"), nullptr);
    host::HideBuiltinProgram("ZKMusic.exe", false);
}

} // namespace
