#include "host/base/handle.h"
#include "host/media/audio.h"
#include "host/media_fixtures.h"
#include "host/sys/program.h"
#include "host/temp_folder.h"
#include "host/user/message.h"
#include "host/user/window.h"
#include "platform/MusicClient.h"
#include "platform/SoundApp.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_media;

TEST(MusicClient, RecordBytesForPlayLoopAndStop)
{
    HWND owner = static_cast<HWND>(host::HandleFromNumber(0x00012345));
    ULONG_PTR data = 0;
    std::vector<BYTE> bytes;

    BuildMusicRecord("C:\\s\\a.mp3", FALSE, TRUE, owner, data, bytes);
    EXPECT_EQ(data, 0x00000001u);
    EXPECT_EQ(bytes, (Bytes { 0x45, 0x23, 0x01, 0x00, 'C', ':', '\\', 's', '\\', 'a', '.', 'm', 'p', '3', 0 }));
    EXPECT_EQ(bytes.size(), std::strlen("C:\\s\\a.mp3") + 5);

    BuildMusicRecord("b.wav", TRUE, TRUE, owner, data, bytes);
    EXPECT_EQ(data, 0x00010001u);
    BuildMusicRecord("b.wav", TRUE, FALSE, owner, data, bytes);
    EXPECT_EQ(data, 0x00110001u);

    BuildMusicRecord(nullptr, FALSE, FALSE, owner, data, bytes);
    EXPECT_EQ(data, 0x00100000u);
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
    EXPECT_EQ(host::PlayingVoiceCount(), 2);
    client.Play(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(host::PlayingVoiceCount(), 0);
    EXPECT_EQ(FindWindow(nullptr, "ZKMusic"), player); // found again, not started twice

    SendMessage(player, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(player));
    SetSoundApp(nullptr);
    host::SetAudioBackend(host::AudioBackend::Mixer);
}

TEST(MusicClient, MissingPlayerIsSilent)
{
    host::HideBuiltinProgram("ZKMusic.exe", true);
    CMusicClient client;
    client.Play("C:\\a.wav", FALSE, TRUE, nullptr);
    EXPECT_EQ(FindWindow(nullptr, "ZKMusic"), nullptr);
    host::HideBuiltinProgram("ZKMusic.exe", false);
}

} // namespace
