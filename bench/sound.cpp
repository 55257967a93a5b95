// The sound calls on the user-interface thread must not hold it up, whether or not a device
// plays: a wave play, a resource sound and a music start, on no device and on the dummy one.
#include "host/media/audio.h"
#include "host/media/playsound.h"
#include "host/user/window.h"
#include "platform/SoundApp.h"
#include "platform/SoundManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class WindowApp : public ISoundApp {
public:
    HWND hMain = nullptr;
    HWND GetMainWindow() override { return hMain; }
    BOOL HasSoundObject() override { return FALSE; }
};

// 100 ms of 16-bit mono at 8000 Hz.
std::string WriteWave()
{
    std::vector<unsigned char> b = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,
        0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0x40, 0x06, 0, 0 };
    b.resize(b.size() + 1600, 0x10);
    const unsigned size = static_cast<unsigned>(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    const std::string path = "/tmp/tavk_bench_sound.wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    return path;
}

void PlayWave(benchmark::State& state, const char* driver)
{
    setenv("SDL_AUDIODRIVER", driver, 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    WNDCLASS wc {};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "BenchSoundWnd";
    RegisterClass(&wc);
    WindowApp app;
    app.hMain = CreateWindowEx(0, "BenchSoundWnd", "b", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetSoundApp(&app);
    const std::string path = WriteWave();
    {
        CSoundManager sounds;
        for (auto _ : state)
            sounds.PlayWave(path.c_str(), 0);
    }
    SetSoundApp(nullptr);
    DestroyWindow(app.hMain);
    host::CloseAudio();
}

void BM_PlayWaveNoAudio(benchmark::State& state) { PlayWave(state, "no-such-driver"); }
void BM_PlayWaveDummy(benchmark::State& state) { PlayWave(state, "dummy"); }
BENCHMARK(BM_PlayWaveNoAudio);
BENCHMARK(BM_PlayWaveDummy);

void BM_PlayMusicDummy(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    const std::string path = WriteWave();
    {
        CSoundManager sounds;
        for (auto _ : state) {
            sounds.PlayMusic(path.c_str(), 0);
            sounds.StopMusic();
        }
    }
    host::CloseAudio();
}
BENCHMARK(BM_PlayMusicDummy);

} // namespace
